#include "ProcessorHarness.h"

#include <gtest/gtest.h>

TEST(Meters, NeedleFollowsTheVuTable)
{
    const std::pair<float, float> table[] = {
        {0.0f, 0.0f},     {-1.0f, 0.0f},    {-2.0f, 0.106f},  {-3.0f, 0.241f},  {-6.0f, 0.524f},
        {-10.0f, 0.736f}, {-15.0f, 0.871f}, {-20.0f, 0.935f}, {-30.0f, 0.982f}, {-40.0f, 0.994f},
    };
    for (const auto& [db, needle] : table)
        EXPECT_NEAR(varnock::needleFromGainReduction(db), needle, 0.0015f) << db;

    // The curve leaves rest at about 1.3 dB of reduction and never passes full scale.
    EXPECT_EQ(varnock::needleFromGainReduction(-1.2f), 0.0f);
    EXPECT_GT(varnock::needleFromGainReduction(-1.4f), 0.0f);
    EXPECT_LE(varnock::needleFromGainReduction(-200.0f), 1.0f);
}

TEST(Meters, AutoGainCompensation)
{
    struct Case
    {
        float output, drive, smash, wet;
        bool on;
        float expected;
    };
    const Case cases[] = {
        {0.0f, -11.0f, 0.0f, 1.0f, true, 11.0f},  // defaults
        {0.0f, 10.0f, 25.0f, 1.0f, true, -20.0f}, // drive and full Smash
        {3.0f, 10.0f, 25.0f, 0.0f, true, 3.0f},   // fully dry: nothing to compensate
        {0.0f, 10.0f, 25.0f, 0.5f, true, -10.0f}, // scaled by the wet share
        {-2.0f, 10.0f, 25.0f, 1.0f, false, -2.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(varnock::compensatedOutputDb(c.output, c.drive, c.smash, c.wet, c.on), c.expected);
}

TEST(Meters, ProcessorPublishesPeaksEnvelopesAndNeedle)
{
    ProcessorHarness h(48000.0, 512);
    auto& p = h.processor();

    // Left loud, right quiet: the peaks are the final output's per channel.
    auto input = signals::sine(1000.0, 48000.0, 512, 0.5f);
    input.applyGain(1, 0, 512, 0.1f);
    auto block = input;
    h.processBlock(block);
    EXPECT_FLOAT_EQ(p.outputLeft.peak.load(), block.getMagnitude(0, 0, 512));
    EXPECT_FLOAT_EQ(p.outputRight.peak.load(), block.getMagnitude(1, 0, 512));
    EXPECT_GT(p.outputLeft.envelope.load(), p.outputRight.envelope.load());

    // Hard compression moves the needle towards full scale; silence brings it back to rest.
    h.set({{"knob2", 20.0f}, {"knob1", 6.0f}});
    h.render(signals::noise(24000, 0.9f));
    EXPECT_GT(p.gainReductionNeedle.load(), 0.8f);
    h.settle(3.0);
    EXPECT_EQ(p.gainReductionNeedle.load(), 0.0f);
    EXPECT_EQ(p.outputLeft.peak.load(), 0.0f);
}
