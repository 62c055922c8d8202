// What the strictest plug-in validators ask of a plug-in, put to the built VST3 and LV2 through the
// framework's hosting: every sample rate and block size a host may choose, automation between small
// blocks, blocks longer than prepared, state that survives a round trip to the byte, and the message
// thread and the audio thread at work together.
//
// The amount of audio is kept small for every run; VARNOCK_VALIDATOR_SECONDS sets the seconds of audio
// each automation configuration runs (default 60; a soak is 600 or more).

#include "../../tools/BareDisplay.h"
#include "../../tools/MessagePump.h"
#include "../AllocationCounter.h"
#include "../ScratchFolder.h"
#include "PluginLoading.h"
#include "engine/ParameterTable.h"
#include "engine/TessaroAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <iostream>
#include <link.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <thread>

using varnock::hosting::Format;
using varnock::hosting::formatName;

namespace
{
// A format and a channel count a host may use it with: the LV2 has stereo ports only.
struct Target
{
    Format format;
    int channels;
};

const Target targets[] = {{Format::vst3, 2}, {Format::vst3, 1}, {Format::lv2, 2}};

std::string describe(const Target& t)
{
    return formatName(t.format) + (t.channels == 1 ? " mono" : " stereo");
}

double automationSeconds()
{
    if (const char* s = std::getenv("VARNOCK_VALIDATOR_SECONDS"))
        return std::max(0.1, std::atof(s));
    return 60.0;
}

std::unique_ptr<juce::AudioPluginInstance> load(const Target& t, double rate, int block)
{
    auto plugin = varnock::hosting::loadPlugin(t.format, rate, block);
    if (plugin == nullptr)
        return nullptr;
    juce::AudioProcessor::BusesLayout layout;
    const auto set = t.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    EXPECT_TRUE(plugin->setBusesLayout(layout)) << describe(t);
    return plugin;
}

// Our parameters as the host shows them (the wrapper's own bypass left out), in our table's order.
std::vector<juce::AudioProcessorParameter*> ourParameters(juce::AudioProcessor& hosted)
{
    std::vector<juce::AudioProcessorParameter*> out;
    for (const auto& row : varnock::parameterTable)
        for (auto* p : hosted.getParameters())
            if (p->getName(100) == row.name)
                out.push_back(p);
    EXPECT_EQ(out.size(), varnock::parameterTable.size());
    return out;
}

float normalisedChoice(int index, int count)
{
    return (float)index / (float)(count - 1);
}

void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
}

// The first sample that is not a normal number or zero, described; empty when all are.
std::string firstBadSample(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = buffer.getSample(ch, i);
            const auto kind = std::fpclassify(x);
            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
            {
                std::ostringstream text;
                text << "channel " << ch << " sample " << i << " is " << x;
                return text.str();
            }
        }
    return {};
}

// Processes blocks of full-scale noise of the given sizes; returns the first fault, or nothing. With a
// reference, each block must also come out as the reference makes it (to 1e-4).
std::string processNoise(juce::AudioProcessor& plugin, int channels, const std::vector<int>& sizes,
                         juce::Random& random, juce::AudioProcessor* reference = nullptr)
{
    int largest = 1;
    for (auto s : sizes)
        largest = std::max(largest, s);
    juce::AudioBuffer<float> buffer(channels, largest);
    juce::MidiBuffer midi;
    for (const int size : sizes)
    {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), channels, size);
        fillNoise(block, random);
        juce::AudioBuffer<float> expected;
        if (reference != nullptr)
        {
            expected.makeCopyOf(block);
            reference->processBlock(expected, midi);
        }
        {
            // Under the callback lock, as the framework's own players and graphs call it: its LV2 host
            // keeps a restore from running beside the plug-in's run with that lock, as LV2 asks. Its VST3
            // host restores without it, so there the restores still meet the audio thread.
            const juce::ScopedLock lock(plugin.getCallbackLock());
            plugin.processBlock(block, midi);
        }
        midi.clear();
        if (auto bad = firstBadSample(block, size); !bad.empty())
            return bad + " in a block of " + std::to_string(size);
        for (int ch = 0; reference != nullptr && ch < channels; ++ch)
            for (int i = 0; i < size; ++i)
                if (std::abs(block.getSample(ch, i) - expected.getSample(ch, i)) > 1.0e-4f)
                    return "channel " + std::to_string(ch) + " sample " + std::to_string(i) +
                           " of a block of " + std::to_string(size) + " is " +
                           std::to_string(block.getSample(ch, i)) + ", the processor's " +
                           std::to_string(expected.getSample(ch, i));
    }
    return {};
}

// What the audio thread found wrong: a flag the message thread may watch while the audio thread runs,
// and the words, which only the audio thread writes and which are read only after it is joined.
struct AudioFault
{
    std::atomic<bool> seen{false};
    std::string text;

    void record(std::string found)
    {
        if (found.empty())
            return;
        text = std::move(found);
        seen = true;
    }
};

// The latency the host reads once the plug-in's report has reached it: hosts learn of a change through
// their message thread, so a busy machine may take a moment.
int settledLatency(juce::AudioProcessor& plugin, int expected)
{
    for (int waited = 0; waited < 2000 && plugin.getLatencySamples() != expected; waited += 10)
        varnock::runMessageLoopFor(10);
    return plugin.getLatencySamples();
}

// A reference processor prepared like the hosted one, for the latency each factor must report.
int expectedLatency(double rate, int block, int channels, int os)
{
    ScratchFolder presets;
    TessaroAudioProcessor reference(presets.dir);
    reference.setPlayConfigDetails(channels, channels, rate, block);
    reference.prepareToPlay(rate, block);
    return reference.latencyForIndex(os);
}
} // namespace

// What a normalised value set on a hosted parameter means to the plug-in, as a normalised value of our
// own parameter: VST3 hands the value over as it is; the framework's LV2 host turns it into the plain
// value between the parameter's linear minimum and maximum, which the plug-in then normalises with its own
// (skewed) range.
float asOurNormalised(const Target& target, juce::RangedAudioParameter& ours, float hostedValue)
{
    if (target.format == Format::vst3)
        return hostedValue;
    const auto& range = ours.getNormalisableRange();
    return ours.convertTo0to1(range.start + hostedValue * (range.end - range.start));
}

// Every rate a host offers, every block size from one sample to 4096 and sizes that change every block,
// mono and stereo, each oversampling factor in turn, with and without a release before the next
// prepare: full-scale noise never brings a NaN, an infinity or a subnormal out, what comes out is what the
// processor run in this process makes of the same blocks, and the latency the host reads is always the
// selected factor's.
TEST(Validator, AudioOnEveryRateAndBlockSize)
{
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const int blocks[] = {1, 7, 64, 512, 1024, 4096, -1}; // -1: a random size up to 1024 every block
    for (const auto& target : targets)
    {
        int config = 0;
        for (int rateIndex = 0; rateIndex < (int)std::size(rates); ++rateIndex)
        {
            const double rate = rates[rateIndex];
            std::map<int, int> latencies;
            for (int os = 0; os < 4; ++os)
                latencies[os] = expectedLatency(rate, 1024, target.channels, os);

            auto plugin = load(target, rate, 1024);
            ASSERT_NE(plugin, nullptr) << describe(target);
            const auto params = ourParameters(*plugin);
            ScratchFolder presets;
            TessaroAudioProcessor reference(presets.dir);
            reference.setPlayConfigDetails(target.channels, target.channels, rate, 1024);
            auto& oversampling =
                dynamic_cast<juce::RangedAudioParameter&>(*reference.getParameters()[varnock::pOversampling]);
            for (int blockIndex = 0; blockIndex < (int)std::size(blocks); ++blockIndex)
            {
                // Over the five rates every block size meets every factor.
                const int block = blocks[blockIndex], os = (blockIndex + rateIndex) % 4;
                SCOPED_TRACE(describe(target) + " at " + std::to_string((int)rate) + " Hz, block " +
                             std::to_string(block) + ", OVX index " + std::to_string(os));
                juce::Random random(config * 7919 + (int)rate);
                params[(size_t)varnock::pOversampling]->setValueNotifyingHost(normalisedChoice(os, 4));
                oversampling.setValueNotifyingHost(
                    asOurNormalised(target, oversampling, normalisedChoice(os, 4)));
                if (config % 2 == 1)
                {
                    plugin->releaseResources();
                    reference.releaseResources();
                }
                const int prepared = block > 0 ? block : 1024;
                plugin->prepareToPlay(rate, prepared);
                reference.setPlayConfigDetails(target.channels, target.channels, rate, prepared);
                reference.prepareToPlay(rate, prepared);

                std::vector<int> sizes;
                for (int total = 0; total < (int)(rate * 0.1) || sizes.size() < 4;)
                {
                    sizes.push_back(block > 0 ? block : 1 + random.nextInt(1024));
                    total += sizes.back();
                }
                EXPECT_EQ(processNoise(*plugin, target.channels, sizes, random, &reference), "");
                EXPECT_EQ(settledLatency(*plugin, latencies[os]), latencies[os]);
                ++config;
            }
        }
    }
}

// A host that automates: every block cut into 32-sample pieces, up to ten parameters (oversampling and
// power among them) moved to random values before each piece, at two rates. The output is the processor's
// run in this process on the same pieces and the same automation, only normal numbers come out, and the
// latency the host reads settles on the last factor chosen.
TEST(Validator, AutomationBetweenPiecesOf32Samples)
{
    const auto seconds = automationSeconds();
    for (const auto& target : targets)
        for (const double rate : {44100.0, 96000.0})
        {
            SCOPED_TRACE(describe(target) + " at " + std::to_string((int)rate) + " Hz");
            auto plugin = load(target, rate, 512);
            ASSERT_NE(plugin, nullptr);
            const auto params = ourParameters(*plugin);
            plugin->prepareToPlay(rate, 512);
            ScratchFolder presets;
            TessaroAudioProcessor reference(presets.dir);
            reference.setPlayConfigDetails(target.channels, target.channels, rate, 512);
            reference.prepareToPlay(rate, 512);
            auto& ours = reference.getParameters();

            juce::Random random((juce::int64)rate + target.channels);
            juce::AudioBuffer<float> block(target.channels, 32), expected(target.channels, 32);
            juce::MidiBuffer midi;
            const int pieces = (int)(seconds * rate / 32.0);
            double largest = 0.0;
            int lastFactor = 0;
            for (int piece = 0; piece < pieces; ++piece)
            {
                for (int n = random.nextInt(11); --n >= 0;)
                {
                    const int index = random.nextInt((int)params.size());
                    const float value = random.nextFloat();
                    params[(size_t)index]->setValueNotifyingHost(value);
                    auto& own = dynamic_cast<juce::RangedAudioParameter&>(*ours[index]);
                    own.setValueNotifyingHost(asOurNormalised(target, own, value));
                    if (index == varnock::pOversampling)
                        lastFactor = juce::roundToInt(own.convertFrom0to1(own.getValue()));
                }
                fillNoise(block, random);
                expected.makeCopyOf(block, true);
                plugin->processBlock(block, midi);
                reference.processBlock(expected, midi);
                if (auto bad = firstBadSample(block, 32); !bad.empty())
                {
                    ADD_FAILURE() << bad << " in piece " << piece;
                    break;
                }
                for (int ch = 0; ch < target.channels; ++ch)
                    for (int i = 0; i < 32; ++i)
                        largest = std::max(
                            largest, (double)std::abs(block.getSample(ch, i) - expected.getSample(ch, i)));
                if (piece % 512 == 0)
                    varnock::runMessageLoopFor(0);
            }
            EXPECT_LT(largest, 1.0e-4) << "the hosted output differs from the processor's";
            EXPECT_EQ(settledLatency(*plugin, reference.latencyForIndex(lastFactor)),
                      reference.latencyForIndex(lastFactor));
        }
}

// LV2 hosts may hand over more samples than they prepared for: the whole block is processed, exactly as
// the same audio in prepared-size blocks is. (A VST3 host may not: the format forbids it, and the
// framework's VST3 wrapper copies each block into a buffer of the prepared size.)
TEST(Validator, BlocksLongerThanPreparedAreProcessedWhole)
{
    constexpr double rate = 48000.0;
    constexpr int prepared = 256;
    const std::vector<int> sizes = {4096, 257, 1000, 256, 3000};
    int total = 0;
    for (auto n : sizes)
        total += n;

    ScratchFolder presets;
    struct Case
    {
        const char* what;
        int channels;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
    };
    const Case cases[] = {
        {"LV2", 2,
         [] {
             return load({Format::lv2, 2}, rate, prepared);
         }},
        {"the processor, stereo", 2, [&] { return std::make_unique<TessaroAudioProcessor>(presets.dir); }},
        {"the processor, mono", 1,
         [&]
         {
             auto p = std::make_unique<TessaroAudioProcessor>(presets.dir);
             juce::AudioProcessor::BusesLayout mono;
             mono.inputBuses.add(juce::AudioChannelSet::mono());
             mono.outputBuses.add(juce::AudioChannelSet::mono());
             EXPECT_TRUE(p->setBusesLayout(mono));
             return p;
         }},
    };
    for (const auto& c : cases)
        for (const int os : {0, 2})
        {
            SCOPED_TRACE(std::string(c.what) + ", OVX index " + std::to_string(os));
            juce::AudioBuffer<float> input(c.channels, total);
            juce::Random random(11);
            fillNoise(input, random);
            input.applyGain(0.5f);

            const auto render = [&](bool oversized)
            {
                auto out = input;
                auto plugin = c.make();
                EXPECT_NE(plugin, nullptr);
                if (plugin == nullptr)
                    return out;
                const auto params = ourParameters(*plugin);
                params[(size_t)varnock::pOversampling]->setValueNotifyingHost(normalisedChoice(os, 4));
                params[(size_t)varnock::pSmash]->setValueNotifyingHost(0.6f);
                if (dynamic_cast<juce::AudioPluginInstance*>(plugin.get()) == nullptr)
                    plugin->setRateAndBufferSizeDetails(rate, prepared);
                plugin->prepareToPlay(rate, prepared);
                juce::MidiBuffer midi;
                int start = 0;
                for (const int size : sizes)
                {
                    for (int done = 0; done < size;)
                    {
                        const int n = oversized ? size : std::min(prepared, size - done);
                        juce::AudioBuffer<float> piece(out.getArrayOfWritePointers(), c.channels,
                                                       start + done, n);
                        plugin->processBlock(piece, midi);
                        done += n;
                    }
                    start += size;
                }
                return out;
            };
            const auto whole = render(true);
            const auto cut = render(false);
            EXPECT_EQ(firstBadSample(whole, total), "");
            float largest = 0.0f;
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < total; ++i)
                    largest = std::max(largest, std::abs(whole.getSample(ch, i) - cut.getSample(ch, i)));
            EXPECT_LT(largest, 1.0e-5f);
            EXPECT_GT(whole.getMagnitude(0, total), 0.05f);
        }
}

namespace
{
juce::MemoryBlock stateOf(juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void setRandomValues(juce::AudioProcessor& plugin, juce::Random& random)
{
    for (auto* p : ourParameters(plugin))
        p->setValueNotifyingHost(random.nextFloat());
}
} // namespace

// Random settings saved by the host, restored into a fresh instance and saved again: the same bytes.
// Also restores on the message thread while the audio thread processes: nothing but normal numbers
// out, and afterwards the state saved is the last one restored, to the byte.
TEST(Validator, StateRoundTripsToTheByte)
{
    constexpr double rate = 48000.0;
    for (const auto& target : targets)
    {
        for (int seed = 1; seed <= 5; ++seed)
        {
            SCOPED_TRACE(describe(target) + ", seed " + std::to_string(seed));
            juce::Random random(seed);
            auto source = load(target, rate, 512);
            ASSERT_NE(source, nullptr);
            setRandomValues(*source, random);
            source->prepareToPlay(rate, 512);
            ASSERT_EQ(processNoise(*source, target.channels, {512, 512}, random), "");
            varnock::runMessageLoopFor(5);
            const auto saved = stateOf(*source);

            auto fresh = load(target, rate, 512);
            ASSERT_NE(fresh, nullptr);
            fresh->setStateInformation(saved.getData(), (int)saved.getSize());
            fresh->prepareToPlay(rate, 512);
            ASSERT_EQ(processNoise(*fresh, target.channels, {512}, random), "");
            varnock::runMessageLoopFor(5);
            const auto again = stateOf(*fresh);
            EXPECT_EQ(again.toBase64Encoding(), saved.toBase64Encoding());
        }

        SCOPED_TRACE(describe(target) + ", restored while processing");
        juce::Random random(99);
        auto source = load(target, rate, 32);
        auto live = load(target, rate, 32);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(live, nullptr);
        live->prepareToPlay(rate, 32);
        std::atomic<bool> stop{false};
        AudioFault fault;
        std::thread audio(
            [&]
            {
                juce::Random noise(3);
                while (!stop && !fault.seen)
                    fault.record(processNoise(*live, target.channels, {32}, noise));
            });
        juce::MemoryBlock last;
        for (int i = 0; i < 40; ++i)
        {
            setRandomValues(*source, random);
            varnock::runMessageLoopFor(1);
            last = stateOf(*source);
            live->setStateInformation(last.getData(), (int)last.getSize());
            varnock::runMessageLoopFor(2);
        }
        stop = true;
        audio.join();
        EXPECT_EQ(fault.text, "");
        ASSERT_EQ(processNoise(*live, target.channels, {32, 32}, random), "");
        varnock::runMessageLoopFor(10);
        EXPECT_EQ(stateOf(*live).toBase64Encoding(), last.toBase64Encoding())
            << "the last restore is in force";
    }
}

// The message thread sets every parameter through the host 500 times while the audio thread processes
// 32-sample blocks: only normal numbers come out, nothing hangs, and the last values set are the ones
// the plug-in reports afterwards.
TEST(Validator, ParametersSetWhileTheAudioThreadProcesses)
{
    constexpr double rate = 48000.0;
    for (const auto& target : targets)
    {
        SCOPED_TRACE(describe(target));
        auto plugin = load(target, rate, 32);
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(rate, 32);
        const auto params = ourParameters(*plugin);
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        AudioFault fault;
        std::thread audio(
            [&]
            {
                juce::Random noise(5);
                while (!stop && !fault.seen)
                {
                    fault.record(processNoise(*plugin, target.channels, {32}, noise));
                    ++blocks;
                }
            });
        juce::Random random(17);
        std::vector<float> last(params.size());
        for (int round = 0; round < 500; ++round)
        {
            for (size_t i = 0; i < params.size(); ++i)
                params[i]->setValueNotifyingHost(last[i] = random.nextFloat());
            if (round % 50 == 0)
                varnock::runMessageLoopFor(1);
        }
        const int target_blocks = blocks + 4;
        while (blocks < target_blocks && !fault.seen)
            std::this_thread::yield();
        stop = true;
        audio.join();
        EXPECT_EQ(fault.text, "");
        EXPECT_GT(blocks.load(), 4);
        varnock::runMessageLoopFor(10);
        for (size_t i = 0; i < params.size(); ++i)
        {
            // Stepped parameters report their nearest step.
            const auto steps = params[i]->getNumSteps();
            const auto tolerance =
                params[i]->isDiscrete() && steps > 1 ? 0.51f / (float)(steps - 1) : 1.0e-4f;
            EXPECT_NEAR(params[i]->getValue(), last[i], tolerance) << varnock::parameterTable[i].id;
        }
    }
}

// Locks taken by the current thread while a counter is armed: this executable's pthread_mutex_lock
// stands in front of the C library's, for the framework, the loaded plug-ins and the C++ runtime alike.
// A sanitizer brings its own, which must see every call: there the counting tests skip.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VARNOCK_COUNTS_LOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VARNOCK_COUNTS_LOCKS 0
#endif
#endif
#ifndef VARNOCK_COUNTS_LOCKS
#define VARNOCK_COUNTS_LOCKS 1
#endif

namespace
{
thread_local bool countingLocks = false;
thread_local std::size_t locksTaken = 0;
thread_local std::size_t pluginLocksTaken = 0;

// Where the loaded plug-in binaries' code lies, so a lock can be told apart as the plug-in's own (its
// framework wrapper included) or the host's. Filled before counting starts, only read while it runs.
struct CodeRange
{
    std::uintptr_t begin, end;
};
std::vector<CodeRange> pluginCode;

void findPluginCode()
{
    pluginCode.clear();
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*)
        {
            if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "VarnockV3.so") == nullptr)
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                {
                    const auto begin = (std::uintptr_t)(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                    pluginCode.push_back({begin, begin + info->dlpi_phdr[i].p_memsz});
                }
            return 0;
        },
        nullptr);
}

using LockFunction = int (*)(pthread_mutex_t*);
LockFunction realMutexLock()
{
    static const auto real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}
[[maybe_unused]] const auto resolvedAtStart = realMutexLock();

struct LockCounter
{
    LockCounter()
    {
        locksTaken = pluginLocksTaken = 0;
        countingLocks = true;
    }
    ~LockCounter() { countingLocks = false; }
    std::size_t locks() const { return locksTaken; }
    // Those taken by code inside a loaded plug-in binary.
    std::size_t pluginLocks() const { return pluginLocksTaken; }
};
} // namespace

#if VARNOCK_COUNTS_LOCKS
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (countingLocks)
    {
        ++locksTaken;
        const auto caller = (std::uintptr_t)__builtin_return_address(0);
        for (const auto& range : pluginCode)
            if (caller >= range.begin && caller < range.end)
                ++pluginLocksTaken;
    }
    return realMutexLock()(mutex);
}
#endif

// The counter itself: a mutex locked while armed counts, here and inside the framework.
TEST(Validator, TheLockCounterSeesMutexes)
{
    if (!VARNOCK_COUNTS_LOCKS)
        GTEST_SKIP() << "a sanitizer build counts no locks";
    juce::CriticalSection section;
    std::mutex standard;
    std::size_t counted = 0;
    {
        LockCounter counter;
        section.enter();
        section.exit();
        standard.lock();
        standard.unlock();
        counted = counter.locks();
    }
    EXPECT_EQ(counted, 2u);
    section.enter();
    section.exit();
    EXPECT_EQ(locksTaken, 2u) << "a disarmed counter counts nothing";
}

// Once prepared, processing allocates nothing and takes no lock: host blocks of the prepared size and
// smaller, and for the processor the host's bypass and random automation of up to ten parameters between
// 32-sample pieces, oversampling and power included. Through the formats the hosting side (the
// framework's VST3 and LV2 hosts) allocates and locks on its own; what counts there is the locks taken by
// code in the plug-in binary, which must be the wrapper's callback lock alone, taken once a block.
TEST(Validator, ProcessingAllocatesNothingAndTakesNoLock)
{
    if (!VARNOCK_COUNTS_LOCKS)
        GTEST_SKIP() << "a sanitizer build counts no locks or allocations";
    constexpr double rate = 48000.0;
    ScratchFolder presets;
    struct Case
    {
        std::string what;
        int channels;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        bool hosted;
    };
    std::vector<Case> cases = {
        {"the processor", 2, [&] { return std::make_unique<TessaroAudioProcessor>(presets.dir); }, false},
    };
    for (const auto& t : targets)
        cases.push_back({describe(t), t.channels, [t] { return load(t, rate, 512); }, true});

    for (const auto& c : cases)
        for (const bool automate : {false, true})
        {
            // Automation through a host reaches the framework's parameter objects on the audio thread,
            // and they notify their listeners under a lock of their own.
            if (automate && c.hosted)
                continue;
            SCOPED_TRACE(c.what + (automate ? ", automated" : ""));
            auto plugin = c.make();
            ASSERT_NE(plugin, nullptr);
            findPluginCode();
            if (c.hosted)
            {
                ASSERT_FALSE(pluginCode.empty());
            }
            const auto params = ourParameters(*plugin);
            if (!c.hosted)
                plugin->setRateAndBufferSizeDetails(rate, 512);
            plugin->prepareToPlay(rate, 512);
            juce::Random random(23);
            juce::AudioBuffer<float> buffer(c.channels, 512);
            juce::MidiBuffer midi;
            // Warm up: the first blocks of every factor.
            for (int os = 0; os < 4; ++os)
            {
                params[(size_t)varnock::pOversampling]->setValueNotifyingHost(normalisedChoice(os, 4));
                for (int i = 0; i < 4; ++i)
                {
                    fillNoise(buffer, random);
                    plugin->processBlock(buffer, midi);
                }
                varnock::runMessageLoopFor(5);
            }

            std::size_t allocations = 0, locks = 0, blocks = 0;
            for (int piece = 0; piece < 3000; ++piece)
            {
                for (int n = automate ? random.nextInt(11) : 0; --n >= 0;)
                    params[(size_t)random.nextInt((int)params.size())]->setValueNotifyingHost(
                        random.nextFloat());
                const int size = piece % 3 == 0 ? 512 : 32;
                juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), c.channels, size);
                fillNoise(block, random);
                {
                    AllocationCounter heap;
                    LockCounter mutexes;
                    // A VST3 host bypasses through a parameter, so only the processor is bypassed here.
                    if (piece % 50 == 7 && !c.hosted)
                        plugin->processBlockBypassed(block, midi);
                    else
                        plugin->processBlock(block, midi);
                    allocations += heap.allocations();
                    locks += c.hosted ? mutexes.pluginLocks() : mutexes.locks();
                }
                ++blocks;
                if (piece % 100 == 0)
                    varnock::runMessageLoopFor(0);
            }
            if (!c.hosted)
            {
                EXPECT_EQ(allocations, 0u);
            }
            EXPECT_EQ(locks, c.hosted ? blocks : 0u);
        }
}

// The plug-in's window opened and closed 100 times through the host while the audio thread processes
// 32-sample blocks: no crash or hang, only normal numbers out, and the plug-in still answers afterwards.
// Needs a display (CTest runs it under a virtual one).
TEST(ValidatorWindow, OpensAndClosesWhileProcessing)
{
    if (!varnock::createWindowManagerAtoms())
        GTEST_SKIP() << "no display";
    constexpr double rate = 48000.0;
    for (const Target target : {Target{Format::vst3, 2}, Target{Format::lv2, 2}})
    {
        SCOPED_TRACE(describe(target));
        auto plugin = load(target, rate, 32);
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(rate, 32);
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        AudioFault fault;
        std::thread audio(
            [&]
            {
                juce::Random noise(8);
                while (!stop && !fault.seen)
                {
                    fault.record(processNoise(*plugin, target.channels, {32}, noise));
                    ++blocks;
                }
            });
        const auto params = ourParameters(*plugin);
        juce::Random random(41);
        for (int round = 0; round < 100 && !fault.seen; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditor());
            // Not an ASSERT: leaving with the audio thread still running would end the whole program.
            if (editor == nullptr)
            {
                ADD_FAILURE() << "no editor in round " << round;
                break;
            }
            editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible(true);
            params[(size_t)random.nextInt((int)params.size())]->setValueNotifyingHost(random.nextFloat());
            varnock::runMessageLoopFor(round % 10 == 0 ? 60 : 8);
            editor.reset();
            varnock::runMessageLoopFor(2);
        }
        const int seen = blocks;
        for (int waited = 0; blocks < seen + 4 && waited < 2000; ++waited)
            varnock::runMessageLoopFor(1);
        stop = true;
        audio.join();
        EXPECT_EQ(fault.text, "");
        EXPECT_GE(blocks.load(), seen + 4) << "the audio thread stalled";
        EXPECT_GT(stateOf(*plugin).getSize(), 0u);
    }
}
