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

// The envelope the processor publishes is its output followed sample by sample, up to rounding, however the
// host cuts the blocks and whatever the compressor does: the followers step beside its envelope, and what
// that leaves (the last chunk, stretches without reduction, blocks longer than prepared) runs in quarters.
// With the output trim at 0 dB, no auto gain, full wet and no post stage, the output is what they follow.
TEST(Meters, ThePublishedEnvelopeFollowsEveryOutputSample)
{
    for (const float smash : {0.0f, 15.0f})
    {
        SCOPED_TRACE("smash " + juce::String(smash));
        ProcessorHarness h(48000.0, 512);
        h.set({{"autoGain", 0.0f}, {"knob8", 0.0f}, {"knob1", 0.0f}, {"knob2", smash}});
        h.settle();
        auto& p = h.processor();
        varnock::LevelFollower left(0.1f), right(0.1f);
        left.prepare(48000.0f);
        right.prepare(48000.0f);
        // settle() left the followers at silence: both start from zero.
        ASSERT_EQ(p.outputLeft.envelope.load(), 0.0f);

        juce::Random random(5);
        const int lengths[] = {512, 32, 1, 64, 65, 700, 130, 3, 511, 1024, 2, 200};
        size_t b = 0;
        for (int position = 0; position < 250000; ++b)
        {
            const int length = lengths[b % std::size(lengths)];
            juce::AudioBuffer<float> block(2, length);
            for (int i = 0; i < length; ++i, ++position)
            {
                // Loud bursts, then silence long enough for the compressor's envelope to come to rest (about
                // a second), so that it passes whole chunks without reduction while the followers release.
                const float level = position % 120000 < 3000 ? 0.8f : 0.0f;
                block.setSample(0, i, level * (2.0f * random.nextFloat() - 1.0f));
                block.setSample(1, i, 0.5f * level * std::sin(0.07f * (float)position));
            }
            h.processBlock(block);
            for (int i = 0; i < length; ++i)
            {
                left.process(block.getSample(0, i));
                right.process(block.getSample(1, i));
            }
            // Rounding gathers along tens of thousands of release steps taken in another order: up to a
            // part in ten thousand here, against 0.1 % allowed (0.01 dB); losing even one chunk's steps of a
            // release changes the value by over 1 %.
            ASSERT_NEAR(p.outputLeft.envelope.load(), left.getEnvelope(), 1.0e-3f * left.getEnvelope())
                << "block of " << length << " ending at " << position;
            ASSERT_NEAR(p.outputRight.envelope.load(), right.getEnvelope(), 1.0e-3f * right.getEnvelope())
                << "block of " << length << " ending at " << position;
        }
    }
}
