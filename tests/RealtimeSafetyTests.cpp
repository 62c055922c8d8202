#include "AllocationCounter.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

// Once prepared, processBlock must not touch the heap, whatever the settings, factor switches,
// automation or block sizes the host throws at it.
TEST(RealtimeSafety, ProcessBlockAllocatesNothingOncePrepared)
{
    for (int channels : {1, 2})
    {
        ProcessorHarness h(48000.0, 512, channels);
        auto input = signals::noise(512, 0.8f, channels);
        juce::AudioBuffer<float> block(channels, 512);

        // Every setting is first visited once (outside the counter) so framework-side lazily created
        // objects, such as the host notification of a new latency, are not charged to processBlock.
        const std::vector<std::vector<std::pair<const char*, float>>> steps = {
            {{"os", 1.0f}},
            {{"os", 3.0f}, {"knob2", 15.0f}, {"TypeD power", 1.0f}},
            {{"AttacK power", 0.0f}, {"knob3", 200.0f}, {"knob4", 8000.0f}},
            {{"knob5", 100.0f}, {"knob6", 5000.0f}, {"phasE power", 1.0f}, {"knob7", 40.0f}},
            {{"os", 2.0f}, {"poweR power", 0.0f}},
            {{"poweR power", 1.0f}, {"os", 0.0f}, {"autoGain", 0.0f}, {"knob8", -6.0f}},
        };

        for (int pass = 0; pass < 2; ++pass)
        {
            for (const auto& step : steps)
            {
                for (const auto& [id, value] : step)
                    h.set(id, value);

                for (int size : {512, 100, 1, 0})
                {
                    block.setSize(channels, size, false, false, true);
                    for (int ch = 0; ch < channels; ++ch)
                        block.copyFrom(ch, 0, input, ch, 0, size);

                    if (pass == 0)
                    {
                        h.processBlock(block);
                        continue;
                    }
                    AllocationCounter counter;
                    h.processBlock(block);
                    EXPECT_EQ(counter.count(), 0u) << "channels " << channels << " block " << size;
                }
            }
        }
    }
}
