#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace signals;
using varnock::FirstOrderFilter;
using varnock::SaturationType;

TEST(Saturation, CurvesMatchTheirFormulasAndCeilings)
{
    struct Case
    {
        SaturationType type;
        float x, expected;
    };
    const Case cases[] = {
        {SaturationType::clean, 0.7f, 0.7f},        {SaturationType::clean, -3.0f, -3.0f},
        {SaturationType::mild, 1.0f, 0.7048327f},   // 2/pi * atan(2)
        {SaturationType::mild, -1.0f, -0.7048327f}, // odd symmetry
        {SaturationType::medium, 1.0f, 0.4371670f}, // 1/pi * atan(5)
        {SaturationType::heavy, 1.0f, 0.2341372f},  // 0.5/pi * atan(10)
        {SaturationType::mild, 1.0e6f, 1.0f},       // ceilings
        {SaturationType::medium, 1.0e6f, 0.5f},     {SaturationType::heavy, -1.0e6f, -0.25f},
        {SaturationType::heavy, 0.0f, 0.0f}, // no offset
    };
    for (const auto& c : cases)
        EXPECT_NEAR(varnock::saturate(c.type, c.x), c.expected, 2.0e-6f) << (int)c.type << " x=" << c.x;

    // Small-signal slopes: 4/pi, 5/pi, 5/pi.
    const float dx = 1.0e-4f;
    EXPECT_NEAR(varnock::saturate(SaturationType::mild, dx) / dx, 4.0f / 3.1415927f, 1e-3f);
    EXPECT_NEAR(varnock::saturate(SaturationType::medium, dx) / dx, 5.0f / 3.1415927f, 1e-3f);
    EXPECT_NEAR(varnock::saturate(SaturationType::heavy, dx) / dx, 5.0f / 3.1415927f, 1e-3f);
}

TEST(Saturation, TypeIIThenIIIThenIVWinsAndTypeIIsNeverRead)
{
    struct Case
    {
        bool b, c, d;
        SaturationType expected;
    };
    const Case cases[] = {
        {false, false, false, SaturationType::clean}, {true, true, true, SaturationType::mild},
        {false, true, true, SaturationType::medium},  {false, false, true, SaturationType::heavy},
        {true, false, true, SaturationType::mild},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnock::selectSaturation(c.b, c.c, c.d), c.expected) << c.b << c.c << c.d;

    // Through the processor: TYPE I off with nothing else on is still clean, and I + III gives III.
    auto renderWith = [](std::initializer_list<std::pair<const char*, float>> types)
    {
        ProcessorHarness h(48000.0, 512);
        h.set({{"knob1", 6.0f}, {"autoGain", 0.0f}});
        h.set(types);
        return h.render(sine(200.0, 48000.0, 8192, 0.8f));
    };
    const auto clean = renderWith({});
    const auto typeAOff = renderWith({{"TypeA power", 0.0f}});
    const auto typeC = renderWith({{"TypeC power", 1.0f}, {"TypeA power", 0.0f}});
    const auto typeAC = renderWith({{"TypeC power", 1.0f}});
    for (int i = 0; i < clean.getNumSamples(); ++i)
    {
        ASSERT_EQ(clean.getSample(0, i), typeAOff.getSample(0, i));
        ASSERT_EQ(typeC.getSample(0, i), typeAC.getSample(0, i));
    }
    float largestDifference = 0.0f;
    for (int i = 0; i < clean.getNumSamples(); ++i)
        largestDifference =
            std::max(largestDifference, std::abs(clean.getSample(0, i) - typeC.getSample(0, i)));
    EXPECT_GT(largestDifference, 0.01f);
}

TEST(CutFilters, FirstOrderDesignsAreThreeDecibelsDownAtTheCutoff)
{
    const double fs = 48000.0;
    for (float cutoff : {100.0f, 1000.0f, 5000.0f})
    {
        for (bool lowPass : {true, false})
        {
            FirstOrderFilter f;
            if (lowPass)
                f.setLowPass(cutoff, (float)fs);
            else
                f.setHighPass(cutoff, (float)fs);

            const int length = 48000;
            auto b = sine(cutoff, fs, length, 1.0f, 1);
            for (int i = 0; i < length; ++i)
                b.setSample(0, i, f.process(b.getSample(0, i)));
            EXPECT_NEAR(toDb(toneAmplitude(b, 0, length / 2, length / 2, cutoff, fs)), -3.0103, 0.01)
                << (lowPass ? "low-pass " : "high-pass ") << cutoff;
        }
    }
}

TEST(CutFilters, SwitchOffAtTheirThresholds)
{
    // A bypassed filter leaves the output bit-identical to the fully open setting; one step inside the
    // range it runs and changes it.
    struct Case
    {
        const char* id;
        float openValue, bypassedValue, runningValue;
    };
    const Case cases[] = {
        {"knob4", 20000.0f, 19999.0f, 19998.9f},
        {"knob3", 20.0f, 20.1f, 20.2f},
        {"knob6", 20000.0f, 19999.0f, 19998.9f},
        {"knob5", 20.0f, 20.1f, 20.2f},
    };
    const auto input = noise(4096, 0.3f);
    auto renderWith = [&](const char* id, float value)
    {
        ProcessorHarness h(48000.0, 512);
        h.set(id, value);
        return h.render(input);
    };
    for (const auto& c : cases)
    {
        const auto open = renderWith(c.id, c.openValue);
        const auto bypassed = renderWith(c.id, c.bypassedValue);
        const auto running = renderWith(c.id, c.runningValue);
        bool runningDiffers = false;
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_EQ(open.getSample(0, i), bypassed.getSample(0, i)) << c.id << " sample " << i;
            runningDiffers = runningDiffers || open.getSample(0, i) != running.getSample(0, i);
        }
        EXPECT_TRUE(runningDiffers) << c.id;
    }
}

TEST(CutFilters, ResponseInTheChainIsTheSameAtEveryOversamplingFactor)
{
    // The cut filters run at the host rate, so oversampling must not move them.
    const double fs = 48000.0;
    for (int os = 0; os < 4; ++os)
    {
        ProcessorHarness h(fs, 512);
        h.set({{"os", (float)os}, {"knob4", 4000.0f}, {"autoGain", 0.0f}, {"knob1", 0.0f}});
        const int length = 24000;
        const auto out = h.render(sine(4000.0, fs, length, 0.05f));
        const auto reference = 0.05 * std::pow(10.0, -1.0 / 20.0); // the compressor's -1 dB input trim
        EXPECT_NEAR(toDb(toneAmplitude(out, 0, length / 2, length / 2, 4000.0, fs) / reference), -3.01, 0.05)
            << "os " << os;
    }
}

// CRUST scales the programme before the saturation: with auto gain off and the clean type the output level
// follows the drive decibel for decibel (less the compressor's 1 dB input trim at SMASH 0), and with a
// saturating type the drive decides how hard the curve is hit.
TEST(Drive, ScalesTheSignalIntoTheSaturation)
{
    const double fs = 48000.0;
    const int length = 24000;
    const auto input = sine(1000.0, fs, length, 0.03f);
    for (const float driveDb : {-24.0f, -11.0f, 0.0f, 6.0f, 10.0f})
    {
        ProcessorHarness h(fs, 512);
        h.set({{"knob1", driveDb}, {"autoGain", 0.0f}});
        const auto out = h.render(input);
        EXPECT_NEAR(toDb(rms(out, 0, length / 2, length / 2) / rms(input, 0, length / 2, length / 2)),
                    driveDb - 1.0, 0.01)
            << "drive " << driveDb;
    }

    // TYPE IV: a quiet drive stays nearly linear, a hot one squares the sine off (odd harmonics); the
    // compressor stays idle throughout (the curve's ceiling is 0.25).
    auto thirdHarmonicDb = [&](float driveDb)
    {
        ProcessorHarness h(fs, 512);
        h.set({{"knob1", driveDb}, {"TypeD power", 1.0f}, {"autoGain", 0.0f}});
        const auto out = h.render(sine(1000.0, fs, length, 0.5f));
        return toDb(toneAmplitude(out, 0, length / 2, length / 2, 3000.0, fs) /
                    toneAmplitude(out, 0, length / 2, length / 2, 1000.0, fs));
    };
    // At -24 dB the curve sees u = 10 * 0.5 * 10^(-24/20) = 0.315 at the peaks, and atan(u) ~ u - u^3/3 puts
    // the third harmonic u^2/12 below the fundamental: -41.6 dB.
    EXPECT_NEAR(thirdHarmonicDb(-24.0f), -41.6, 1.0);
    EXPECT_GT(thirdHarmonicDb(10.0f), -20.0);
}

TEST(Drive, DefaultsEndOneDecibelBelowTheInput)
{
    // Defaults: drive -11 dB, clean, filters open, compressor idle at -1 dB input trim, auto gain +11 dB.
    ProcessorHarness h(48000.0, 512);
    const auto input = sine(1000.0, 48000.0, 24000, 0.03f);
    const auto out = h.render(input);
    EXPECT_NEAR(toDb(rms(out, 0, 12000, 12000) / rms(input, 0, 12000, 12000)), -1.0, 0.01);
}
