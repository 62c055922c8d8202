// The side chain's ladder high-pass reorders the framework's ladder arithmetic to shorten its chain of
// dependent steps; it must give the framework filter's output to rounding, through new cutoffs and
// resonances taken at a reset, and every host block length, from a whisper to input far past the
// saturation table.
#include "engine/SideChainLadder.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct Case
{
    const char* name;
    double sampleRate;
    float level; // peak of the test signal
};

// A kick-like thump, a bass line and noise bursts: low content the high-pass removes, high content it keeps.
float testSignal(int i, double rate, juce::Random& random)
{
    const double t = i / rate;
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double beat = std::fmod(t, 0.25);
    const double kick = std::exp(-beat * 20.0) * std::sin(twoPi * (45.0 + 80.0 * std::exp(-beat * 40.0)) * t);
    const double bass = 0.4 * std::sin(twoPi * 61.0 * t);
    const double noise = std::fmod(t, 0.1) < 0.03 ? 0.3 * (random.nextDouble() * 2.0 - 1.0) : 0.0;
    return (float)((kick + bass + noise) / 1.7);
}
} // namespace

TEST(SideChainLadder, FollowsTheFrameworksLadderToRounding)
{
    const Case cases[] = {
        {"whisper", 48000.0, 0.01f},
        {"programme", 48000.0, 0.9f},
        {"into the saturation", 44100.0, 3.0f},
        {"far past the table", 96000.0, 12.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::dsp::LadderFilter<float> framework;
        framework.prepare({c.sampleRate, 512, 1});
        framework.setMode(juce::dsp::LadderFilterMode::HPF24);
        varnock::SideChainLadder ours;
        ours.prepare(c.sampleRate);

        juce::Random random(7), lengths(3);
        double worst = 0.0, loudest = 0.0;
        int position = 0;
        for (int block = 0; block < 400; ++block)
        {
            // Two settings, each set before a fresh start as the processor sets the side chain's: ours takes
            // a setting at once, where the framework's filter glides to it (its reset ends the glide).
            if (block == 0 || block == 150 || block == 300)
            {
                const float cutoff = block < 150 ? 250.0f : 1200.0f, resonance = block < 150 ? 0.1f : 0.6f;
                framework.setCutoffFrequencyHz(cutoff);
                framework.setResonance(resonance);
                ours.setCutoffFrequencyHz(cutoff);
                ours.setResonance(resonance);
                framework.reset();
                ours.reset();
            }

            const int length = block < 4 ? block + 1 : 1 + lengths.nextInt(512);
            std::vector<float> a((size_t)length), b((size_t)length);
            for (int i = 0; i < length; ++i)
                a[(size_t)i] = b[(size_t)i] = c.level * testSignal(position + i, c.sampleRate, random);
            position += length;

            float* channel = a.data();
            juce::dsp::AudioBlock<float> frameworkBlock(&channel, 1, (size_t)length);
            framework.process(juce::dsp::ProcessContextReplacing<float>(frameworkBlock));
            ours.process(b.data(), length);

            for (int i = 0; i < length; ++i)
            {
                worst = std::max(worst, (double)std::abs(a[(size_t)i] - b[(size_t)i]));
                loudest = std::max(loudest, (double)std::abs(a[(size_t)i]));
            }
        }
        // The saturation bounds the states whatever the input, and the output is a difference of five of
        // them, so rounding shows as an absolute floor (a few 1e-6 measured; the feedback's table position
        // flips by one step of its last bit where the two round differently).
        EXPECT_GT(loudest, 0.5 * std::min(1.0f, c.level)); // the filter really ran
        EXPECT_LT(worst, 1e-5);
    }
}

// A non-finite sample must not carry the filter outside its saturation table: it comes out finite and the
// filter goes on filtering.
TEST(SideChainLadder, ANonFiniteInputNeitherEscapesTheTableNorStopsTheFilter)
{
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()})
    {
        varnock::SideChainLadder ladder;
        ladder.prepare(48000.0);
        ladder.setCutoffFrequencyHz(250.0f);
        ladder.setResonance(0.1f);
        std::vector<float> block(4800);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = std::sin(0.2f * (float)i);
        block[100] = bad;
        ladder.process(block.data(), (int)block.size());
        double late = 0.0;
        for (size_t i = 0; i < block.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(block[i])) << i;
            if (i > block.size() / 2)
                late = std::max(late, (double)std::abs(block[i]));
        }
        EXPECT_GT(late, 0.5); // a high tone still passes
    }
}
