// Signals and settings a host can throw at the processor that a producer never should: non-finite and
// absurd samples, sample rates where the cut filters' settings lie beyond the band, non-finite parameter
// values.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
bool allFinite(const juce::AudioBuffer<float>& b, int start = 0)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(ch, i)))
                return false;
    return true;
}

bool metersAreSane(TessaroAudioProcessor& p)
{
    for (const float v : {p.gainReductionNeedle.load(), p.outputLeft.peak.load(), p.outputRight.peak.load(),
                          p.outputLeft.envelope.load(), p.outputRight.envelope.load()})
        if (!std::isfinite(v) || v < 0.0f)
            return false;
    return p.gainReductionNeedle.load() <= 1.0f;
}

struct Poison
{
    const char* name;
    float sample;
    bool hotSettings; // CRUST and SMASH at their maximum
};

const Poison poisons[] = {
    {"+inf", std::numeric_limits<float>::infinity(), false},
    {"-inf", -std::numeric_limits<float>::infinity(), false},
    {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
    {"1e36 driven hard", 1.0e36f, true},
};
} // namespace

// One bad sample must not silence the plug-in for good: once the input is finite again the output is
// finite within 100 ms, at every factor and in both ATK modes, with cut filters engaged, and the slow
// side chain still compresses as it did before.
TEST(HostileInput, ASingleBadSampleIsForgottenWithin100Milliseconds)
{
    constexpr double rate = 48000.0;
    const int length = (int)(0.6 * rate);
    const int poisonAt = (int)(0.2 * rate) + 17;
    const int recovered = poisonAt + (int)(0.1 * rate);
    const auto noise = signals::noise(length, 0.3f, 2, 7);

    for (const auto& poison : poisons)
        for (int os = 0; os < 4; ++os)
            for (const float fast : {1.0f, 0.0f})
            {
                SCOPED_TRACE(juce::String(poison.name) + " os " + juce::String(os) + " fast " +
                             juce::String(fast));
                const std::initializer_list<std::pair<const char*, float>> settings = {
                    {"os", (float)os},
                    {"AttacK power", fast},
                    {"knob2", poison.hotSettings ? 25.0f : 12.0f},
                    {"knob1", poison.hotSettings ? 10.0f : 0.0f},
                    {"knob4", 8000.0f},
                    {"knob5", 120.0f},
                    {"TypeC power", 1.0f}};

                ProcessorHarness clean(rate), hit(rate);
                clean.set(settings);
                hit.set(settings);
                clean.settle();
                hit.settle();

                auto poisoned = noise;
                poisoned.setSample(0, poisonAt, poison.sample);
                const auto reference = clean.render(noise);
                const auto out = hit.render(poisoned);

                EXPECT_TRUE(allFinite(out, recovered));
                EXPECT_TRUE(metersAreSane(hit.processor()));
                // Both compress alike again by the end: the same level within a decibel.
                const int tail = (int)(0.1 * rate);
                EXPECT_NEAR(signals::toDb(signals::rms(out, 0, length - tail, tail)),
                            signals::toDb(signals::rms(reference, 0, length - tail, tail)), 1.0);
                EXPECT_NEAR(hit.processor().gainReductionNeedle.load(),
                            clean.processor().gainReductionNeedle.load(), 0.05f);
            }
}

// However the last run ended, a new preparation starts the compressor from rest.
TEST(HostileInput, ANewPreparationStartsFromRest)
{
    ProcessorHarness h;
    h.set({{"knob2", 25.0f}, {"knob1", 10.0f}});
    h.render(signals::noise(48000, 0.9f));
    ASSERT_LT(h.processor().compressor.getGainReductionDb(), -10.0f);

    // Hosts may prepare again without releasing first.
    h.processor().prepareToPlay(48000.0, 512);
    EXPECT_EQ(h.processor().compressor.getGainReductionDb(), 0.0f);
    EXPECT_EQ(h.processor().compressor.getState().envelopeDb, 0.0f);
}

// Every cut filter at both ends of its range, at rates from 8 to 192 kHz: stable output whose level stays
// in proportion to the input, even where a setting lies above half the host rate.
TEST(CutFilters, StayStableAtEveryHostRate)
{
    struct Setting
    {
        const char* id;
        float value;
    };
    const Setting settings[] = {{"knob3", 20.0f}, {"knob3", 500.0f}, {"knob4", 3000.0f}, {"knob4", 19998.0f},
                                {"knob5", 20.0f}, {"knob5", 800.0f}, {"knob6", 1000.0f}, {"knob6", 19998.0f}};

    for (const double rate : {8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 96000.0, 192000.0})
        for (const auto& s : settings)
        {
            SCOPED_TRACE(juce::String(s.id) + " = " + juce::String(s.value) + " at " + juce::String(rate));
            ProcessorHarness h(rate, 256);
            h.set(s.id, s.value);
            h.set("knob1", 0.0f);
            h.settle(0.05);
            const auto in = signals::noise((int)(0.25 * rate), 0.25f);
            const auto out = h.render(in);
            ASSERT_TRUE(allFinite(out));
            const int n = in.getNumSamples();
            EXPECT_LT(signals::rms(out, 0, n / 2, n / 2), 2.0 * signals::rms(in, 0, n / 2, n / 2));
        }
}

// The case that used to blow up: a low-pass set well above half the host rate, switched in, out and in again.
TEST(CutFilters, ALowPassBeyondTheBandNeverBringsABrokenStateBack)
{
    ProcessorHarness h(16000.0, 256);
    h.set({{"knob1", 0.0f}, {"knob6", 12000.0f}});
    const auto in = signals::sine(440.0, 16000.0, 4000, 0.5f);
    const auto first = h.render(in);
    h.set("knob6", 20000.0f);
    h.render(in);
    h.set("knob6", 12000.0f);
    const auto again = h.render(in);
    EXPECT_TRUE(allFinite(first));
    EXPECT_TRUE(allFinite(again));
    EXPECT_GT(signals::rms(again, 0, 2000, 2000), 0.1);
}

// A parameter value that is not a finite number (a host or a damaged state can deliver one) is ignored in
// favour of the last good value; the audio never turns to NaN or silence. Each parameter first moves away
// from its default, to a value that sounds different, so falling back to the default would show.
TEST(HostileParameters, NonFiniteRawValuesAreIgnored)
{
    struct Case
    {
        const char* id;
        float lastGood;
    };
    const Case cases[] = {{"knob1", 4.0f},  {"knob2", 9.0f},    {"knob7", 60.0f},
                          {"knob8", -4.5f}, {"knob4", 6000.0f}, {"os", 2.0f}};
    const auto in = signals::noise(9600, 0.25f);
    for (const auto& c : cases)
        for (const float bad :
             {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        {
            SCOPED_TRACE(juce::String(c.id) + " = " + juce::String(bad));
            ProcessorHarness atDefault, reference, h;
            for (auto* harness : {&reference, &h})
                harness->set(c.id, c.lastGood);
            for (auto* harness : {&atDefault, &reference, &h})
                harness->settle();
            h.processor().parameters->getRawParameterValue(c.id)->store(bad);
            const auto expected = reference.render(in);
            const auto out = h.render(in);
            const auto defaultOut = atDefault.render(in);
            ASSERT_TRUE(allFinite(out));
            bool differsFromDefault = false;
            for (int i = 0; i < in.getNumSamples(); ++i)
            {
                ASSERT_EQ(out.getSample(0, i), expected.getSample(0, i)) << i;
                differsFromDefault = differsFromDefault || out.getSample(0, i) != defaultOut.getSample(0, i);
            }
            EXPECT_TRUE(differsFromDefault) << "the last good value must sound unlike the default";
        }
}
