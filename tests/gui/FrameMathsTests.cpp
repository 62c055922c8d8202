/*
 * Checks the arithmetic that turns parameter values and levels into what the editor draws: knob
 * and needle frame numbers, meter movement, bar geometry and value texts. Most tests keep their
 * cases in a table and run them through one loop, so a new case is a new row. Only the meter has
 * state: tick changes a MeterBallistics, and meterBar reads its displayLevel and peak to place the
 * bar and the marker.
 */
#include "editor/ValueTexts.h"
#include "widgets/FrameMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace varnock;

// The expected frames are the value's share of the travel times 128, rounded up, so frame 0 is
// left to the exact minimum. SMASH at 12.6 of 25 gives 0.504 x 128 = 64.512, hence 65. On the
// power curve the share is first raised to the skew: 40 Hz gives (20 / 780) ^ 0.43931 = 0.2, and
// 0.2 x 128 = 25.6, hence 26.
TEST(KnobFrames, LinearAndPowerCurveMappings)
{
    struct Case
    {
        const char* what;
        double lo, hi;
        KnobMapping mapping;
        double value;
        int frame;
    };
    const auto linear = KnobMapping::linear, curve = KnobMapping::powerCurve;
    const Case cases[] = {
        {"CRUST at its minimum", -24.0, 10.0, linear, -24.0, 0},
        {"CRUST a hair above the minimum", -24.0, 10.0, linear, -24.0 + 1e-9, 1},
        {"CRUST at its maximum", -24.0, 10.0, linear, 10.0, 128},
        {"SMASH half way", 0.0, 25.0, linear, 12.5, 64},
        {"SMASH just past half way rounds up", 0.0, 25.0, linear, 12.6, 65},
        {"MIX one percent", 0.0, 100.0, linear, 1.0, 2}, // 1.28 goes up, not to the nearest
        {"PRE LP at its maximum", 3000.0, 20000.0, linear, 20000.0, 128},
        {"POST HP at its minimum", 20.0, 800.0, curve, 20.0, 0},
        {"POST HP at 20.1 Hz", 20.0, 800.0, curve, 20.1, 3},
        {"POST HP at 40 Hz", 20.0, 800.0, curve, 40.0, 26},
        {"POST HP at 410 Hz", 20.0, 800.0, curve, 410.0, 95},
        {"POST HP a hair above the minimum", 20.0, 800.0, curve, 20.0001, 1},
        {"POST HP at its maximum", 20.0, 800.0, curve, 800.0, 128},
        {"POST LP at its minimum", 1000.0, 20000.0, curve, 1000.0, 0},
        {"POST LP at 1000.1 Hz", 1000.0, 20000.0, curve, 1000.1, 1},
        {"POST LP at 2 kHz", 1000.0, 20000.0, curve, 2000.0, 26},
        {"POST LP at 10.5 kHz", 1000.0, 20000.0, curve, 10500.0, 88},
        {"POST LP at its maximum", 1000.0, 20000.0, curve, 20000.0, 128},
    };
    for (const auto& c : cases)
        EXPECT_EQ(knobFrameIndex(c.value, c.lo, c.hi, c.mapping), c.frame) << c.what;
}

TEST(KnobFrames, PowerCurveSkewOfThePostFilters)
{
    // The skew solves (lo / (hi - lo)) ^ skew = 0.2, so it is ln 0.2 / ln(20 / 780) = -1.60944 /
    // -3.66356 = 0.43931.
    EXPECT_NEAR(knobPowerCurveSkew(20.0, 800.0), 0.43931f, 1e-5f);
    EXPECT_NEAR(knobPowerCurveSkew(1000.0, 20000.0), 0.54660f, 1e-5f);
    // Twice the minimum lands at one fifth of the travel.
    const double p = std::pow((40.0 - 20.0) / 780.0, (double)knobPowerCurveSkew(20.0, 800.0));
    EXPECT_NEAR(p, 0.2, 1e-6);
}

// Needles round to the nearest frame where knobs round up. The value is scaled by numFrames - 1,
// so 0.25 over 5 frames gives 0.25 x 4 = 1. NaN and an empty strip both have to give 0.
TEST(NeedleFrames, NearestFrameClampedToTheStrip)
{
    struct Case
    {
        float value;
        int numFrames, frame;
    };
    const Case cases[] = {
        {0.0f, 129, 0},
        {-0.5f, 129, 0},
        {1.0f, 129, 128},
        {1.5f, 129, 128},
        {0.5f, 129, 64},
        {0.004f, 129, 1},        // 0.512 rounds up
        {0.0039f, 129, 0},       // 0.4992 rounds down
        {0.5f / 128.0f, 129, 0}, // exactly half a frame: to the even frame
        {1.5f / 128.0f, 129, 2}, // and again
        {0.25f, 5, 1},
        {std::numeric_limits<float>::quiet_NaN(), 129, 0},
        {0.7f, 0, 0}, // no frames yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(needleFrameIndex(c.value, c.numFrames), c.frame) << c.value << " over " << c.numFrames;
}

TEST(MeterBallistics, RiseFallAndPeakHold)
{
    struct Case
    {
        const char* what;
        std::vector<float> levels; // one per tick
        float display, peak;
        int hold;
    };
    // Takes the levels by value, so it appends to its own copy: silence(2, {1.0f}) returns {1, 0,
    // 0}.
    const auto silence = [](int ticks, std::vector<float> before)
    {
        before.insert(before.end(), (size_t)ticks, 0.0f);
        return before;
    };
    // The expected levels use the class's own fall rates, so retuning those leaves the table
    // alone. The hold counts are written out and follow a 20-tick hold.
    const float fall = MeterBallistics::barFall, decay = MeterBallistics::peakFall;
    const Case cases[] = {
        {"instant rise", {0.5f}, 0.5f, 0.5f, 20},
        {"geometric fall", {0.5f, 0.0f}, 0.5f * fall, 0.5f, 19},
        {"an equal level also falls", {0.5f, 0.5f}, 0.5f * fall, 0.5f, 19},
        {"an equal peak does not restart the hold", {0.8f, 0.2f, 0.8f}, 0.8f, 0.8f, 18},
        {"a higher peak restarts the hold", {0.5f, 0.0f, 0.6f}, 0.6f, 0.6f, 20},
        {"held for twenty ticks", silence(20, {1.0f}), std::pow(fall, 20.0f), 1.0f, 0},
        {"then decays", silence(22, {1.0f}), std::pow(fall, 22.0f), decay * decay, 0},
        {"silence stays at zero", {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0},
        {"levels above full scale are kept", {1.5f}, 1.5f, 1.5f, 20},
    };
    for (const auto& c : cases)
    {
        // Each case needs a fresh meter because state carries over from tick to tick. With {0.8,
        // 0.2, 0.8} the hold runs 20, 19, 18, since only a level above the peak sets it back to
        // 20. With 22 silent ticks the first 20 use up the hold and the last two each multiply the
        // peak by peakFall.
        MeterBallistics m;
        for (float level : c.levels)
            m.tick(level);
        // A tolerance is needed because repeated float multiplication and a single std::pow round
        // differently.
        EXPECT_NEAR(m.displayLevel, c.display, 1e-6f) << c.what;
        EXPECT_NEAR(m.peak, c.peak, 1e-6f) << c.what;
        EXPECT_EQ(m.hold, c.hold) << c.what;
        EXPECT_GE(m.displayLevel, 0.0f) << c.what;
    }
}

TEST(MeterBallistics, GeometryOfBarsAndMarkers)
{
    const auto topBar = meterLayout(120.0f, 38.0f);
    EXPECT_FLOAT_EQ(topBar.innerWidth, 118.0f);
    EXPECT_FLOAT_EQ(topBar.topBarY, 12.0f);
    EXPECT_FLOAT_EQ(topBar.bottomBarY, 21.0f);
    // The inner width is the width less 2 and stops at 0, so a component 1 pixel wide gives 0 and
    // not -1.
    EXPECT_FLOAT_EQ(meterLayout(1.0f, 1.0f).innerWidth, 0.0f);

    struct Case
    {
        float display, peak, innerWidth;
        float length, peakPosition;
        bool showsPeak;
    };
    // Level and peak are each limited to 0..1 and then scaled by the inner width: 0.5 x 118 = 59,
    // while a peak of 3.0 ends at 118.
    const Case cases[] = {
        {1.0f, 1.0f, 118.0f, 118.0f, 118.0f, true},
        {0.5f, 0.5f, 118.0f, 59.0f, 59.0f, true},         // linear in amplitude: -6 dB fills half
        {2.0f, 3.0f, 118.0f, 118.0f, 118.0f, true},       // above full scale draws as full
        {-0.1f, -0.1f, 118.0f, 0.0f, 0.0f, false},        // never a negative width
        {0.0f, 2.0f / 118.0f, 118.0f, 0.0f, 2.0f, false}, // a marker 2 pixels in is gone
        {0.0f, 2.1f / 118.0f, 118.0f, 0.0f, 2.1f, true},
        {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, false}, // no room at all
    };
    for (const auto& c : cases)
    {
        MeterBallistics m;
        // The fields are set directly, without tick, so that level and peak can be chosen
        // independently, such as an empty bar with a marker.
        m.displayLevel = c.display;
        m.peak = c.peak;
        const auto bar = meterBar(m, c.innerWidth);
        EXPECT_NEAR(bar.length, c.length, 1e-4f);
        EXPECT_NEAR(bar.peakPosition, c.peakPosition, 1e-4f);
        EXPECT_EQ(bar.showsPeak, c.showsPeak) << c.peak;
    }
}

TEST(ValueTexts, FiltersMixAndOutput)
{
    struct Case
    {
        // The text is already made while the table is built, which lets three different functions
        // share one loop.
        juce::String text, expected;
    };
    const Case cases[] = {
        {filterValueText(20000.0), "20.0 kHz"},
        {filterValueText(3000.0), "3.0 kHz"},
        {filterValueText(1000.0), "1.0 kHz"},
        {filterValueText(999.6), "1000 Hz"}, // the kHz test comes before the rounding
        {filterValueText(20.0), "20 Hz"},
        {filterValueText(250.5), "250 Hz"}, // halves to even
        {mixValueText(98.5), "98 %"},
        {mixValueText(99.5), "100 %"},
        {mixValueText(100.0), "100 %"},
        {outputValueText(12.0), "12.0 dB"},
        {outputValueText(-12.0), "-12.0 dB"},
        {outputValueText(0.0), "0.0 dB"},
        {outputValueText(-0.04), "0.0 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
}
