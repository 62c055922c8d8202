#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace
{
struct alignas(64) WideAligned
{
    float lanes[16];
};

// The heap calls an action makes on this thread, read before anything else (a failing check's message
// allocates too) can add to them.
template <typename Action> std::pair<std::size_t, std::size_t> countHeapCalls(Action&& action)
{
    AllocationCounter counter;
    action();
    return {counter.allocations(), counter.frees()};
}

// Keeps the optimiser from eliding an allocation whose result is never used.
template <typename T> T* escape(T* p)
{
    asm volatile("" : : "r"(p) : "memory");
    return p;
}
} // namespace

// The counter sees every way the framework and the C++ runtime reach the heap, on this thread only, and
// nothing once disarmed; otherwise the test below could pass with an allocating processBlock.
TEST(RealtimeSafety, TheCounterSeesEveryWayToTheHeap)
{
    if (!VARNOCK_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "a sanitizer build counts no allocations";
    struct Case
    {
        const char* what;
        void (*call)();
        bool allocates, frees;
    };
    const Case cases[] = {
        {"a framework buffer growing",
         []
         {
             juce::AudioBuffer<float> b(2, 64);
             b.setSize(2, 4096, true);
         },
         true, true},
        {"a framework array growing",
         []
         {
             juce::Array<int> a;
             a.add(1);
             escape(a.getRawDataPointer());
         },
         true, true},
        {"operator new", [] { delete escape(new int(3)); }, true, true},
        {"aligned operator new", [] { delete escape(new WideAligned()); }, true, true},
        {"malloc and free", [] { std::free(escape(std::malloc(32))); }, true, true},
        {"calloc", [] { std::free(escape(std::calloc(4, 8))); }, true, true},
        {"realloc", [] { std::free(escape(std::realloc(nullptr, 16))); }, true, true},
        {"aligned_alloc", [] { std::free(escape(std::aligned_alloc(64, 128))); }, true, true},
        {"posix_memalign",
         []
         {
             void* p = nullptr;
             if (posix_memalign(&p, 64, 128) == 0)
                 std::free(escape(p));
         },
         true, true},
        {"a vector that fits its reserve",
         []
         {
             static std::vector<int> v = std::vector<int>(8);
             v.assign(4, 1);
         },
         false, false},
    };
    for (const auto& c : cases)
    {
        c.call(); // any first-use set-up outside the counter
        const auto [allocations, frees] = countHeapCalls(c.call);
        EXPECT_EQ(allocations > 0, c.allocates) << c.what;
        EXPECT_EQ(frees > 0, c.frees) << c.what;
    }

    // Another thread's calls are not this thread's. Its creation and joining (which allocate and free on
    // this thread) stay outside the counter.
    std::atomic<int> phase{0};
    std::thread other(
        [&]
        {
            while (phase.load() != 1)
                std::this_thread::yield();
            for (int i = 0; i < 100; ++i)
                std::free(escape(std::malloc(32)));
            phase = 2;
        });
    const auto [allocations, frees] = countHeapCalls(
        [&]
        {
            phase = 1;
            while (phase.load() != 2)
                std::this_thread::yield();
        });
    other.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
}

// Once prepared, processBlock must not touch the heap, whatever the settings, factor switches,
// automation, host bypass or block sizes the host throws at it.
TEST(RealtimeSafety, ProcessBlockAllocatesNothingOncePrepared)
{
    if (!VARNOCK_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "a sanitizer build counts no allocations";
    for (int channels : {1, 2})
    {
        ProcessorHarness h(48000.0, 512, channels);
        auto input = signals::noise(512, 0.8f, channels);
        juce::AudioBuffer<float> block(channels, 512);
        juce::MidiBuffer midi;

        // Every setting is first visited once (outside the counter) so framework-side lazily created
        // objects, such as the host notification of a new latency, are not charged to processBlock.
        struct Step
        {
            std::vector<std::pair<const char*, float>> settings;
            bool hostBypass;
        };
        const std::vector<Step> steps = {
            {{{"os", 1.0f}}, false},
            {{{"os", 3.0f}, {"knob2", 15.0f}, {"TypeD power", 1.0f}}, false},
            {{{"AttacK power", 0.0f}, {"knob3", 200.0f}, {"knob4", 8000.0f}}, false},
            {{{"knob5", 100.0f}, {"knob6", 5000.0f}, {"phasE power", 1.0f}, {"knob7", 40.0f}}, false},
            {{{"os", 2.0f}, {"poweR power", 0.0f}}, false},
            {{{"poweR power", 1.0f}}, true},
            {{{"os", 1.0f}}, true},
            {{{"os", 0.0f}, {"autoGain", 0.0f}, {"knob8", -6.0f}}, false},
        };

        for (int pass = 0; pass < 2; ++pass)
        {
            for (const auto& step : steps)
            {
                for (const auto& [id, value] : step.settings)
                    h.set(id, value);

                for (int size : {512, 100, 1, 0, 1500})
                {
                    block.setSize(channels, size, false, false, true);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int start = 0; start < size; start += 512)
                            block.copyFrom(ch, start, input, ch, 0, juce::jmin(512, size - start));

                    auto run = [&]
                    {
                        if (step.hostBypass)
                            h.processor().processBlockBypassed(block, midi);
                        else
                            h.processBlock(block);
                    };
                    if (pass == 0)
                    {
                        run();
                        continue;
                    }
                    const auto [allocations, frees] = countHeapCalls(run);
                    EXPECT_EQ(allocations, 0u) << "channels " << channels << " block " << size;
                    EXPECT_EQ(frees, 0u) << "channels " << channels << " block " << size;
                }
            }
        }
    }
}
