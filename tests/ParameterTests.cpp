/*
 * Pins down the parameter set a host sees on a newly constructed processor: IDs, order, display
 * names, labels, ranges, defaults and value text. Every test builds its own processor and reads it
 * without changing a parameter, so no state passes between them and they can run in any order.
 * Values appear in two scales: plain units such as dB or Hz, and the host's normalised 0 to 1,
 * with each parameter's own conversion linking the two.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

TEST(Parameters, FreshProcessorHoldsTheDefaults)
{
    TessaroAudioProcessor p;
    const std::pair<const char*, float> expected[] = {
        {"knob1", -11.0f},      {"knob2", 0.0f},       {"knob3", 20.0f},      {"knob4", 20000.0f},
        {"knob5", 20.0f},       {"knob6", 20000.0f},   {"knob7", 100.0f},     {"knob8", 0.0f},
        {"AttacK power", 1.0f}, {"poweR power", 1.0f}, {"phasE power", 0.0f}, {"TypeA power", 1.0f},
        {"TypeB power", 0.0f},  {"TypeC power", 0.0f}, {"TypeD power", 0.0f}, {"autoGain", 1.0f},
        {"os", 0.0f},
    };
    // The raw value is in plain units, not normalised: a switch reads 0 or 1, and the oversampling
    // choice reads as its index.
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ(p.parameters->getRawParameterValue(id)->load(), value) << id;
}

TEST(Parameters, HostSeesSeventeenInTheFixedOrder)
{
    TessaroAudioProcessor p;
    const auto& params = p.getParameters();
    // Fatal on purpose: the loop below indexes the parameters and three 17-entry tables by the
    // same position, so a different count would make every later comparison meaningless.
    ASSERT_EQ(params.size(), 17);

    const char* ids[] = {"knob1",       "knob2",       "knob3",       "knob4",        "knob5",
                         "knob6",       "knob7",       "knob8",       "AttacK power", "poweR power",
                         "phasE power", "TypeA power", "TypeB power", "TypeC power",  "TypeD power",
                         "autoGain",    "os"};
    const char* names[] = {
        "Crust (dB)",      "Smash",          "Pre LoCut (Hz)", "Pre HiCut (Hz)",    "Post LoCut (Hz)",
        "Post HiCut (Hz)", "Dry/Wet (%)",    "Output (dB)",    "Attack Mode",       "Power",
        "Phase Invert",    "Type I (Clean)", "Type II (Mild)", "Type III (Medium)", "Type IV (Heavy)",
        "Auto Gain",       "Oversampling"};
    const char* labels[] = {"Crust",        "Smash",   "Pre LoCut", "Pre HiCut",   "Post LoCut",
                            "Post HiCut",   "Dry/Wet", "Output",    "Attack Mode", "Power",
                            "Phase Invert", "Type I",  "Type II",   "Type III",    "Type IV",
                            "Auto Gain",    ""};
    for (int i = 0; i < 17; ++i)
    {
        // The host's list holds base-class pointers; the ID exists only on the derived type, hence
        // the cast.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->paramID, juce::String(ids[i])) << i;
        EXPECT_EQ(withId->getName(100), juce::String(names[i])) << i;
        EXPECT_EQ(withId->getLabel(), juce::String(labels[i])) << i;
        EXPECT_TRUE(withId->isAutomatable()) << i;
        EXPECT_EQ(withId->getCategory(), juce::AudioProcessorParameter::genericParameter) << i;
    }
}

// Pinned to literal values rather than to the table that builds the parameters: a typo there would remap
// every saved project and automation lane.
TEST(Parameters, RangesStepsSkewsAndDefaults)
{
    struct Case
    {
        const char* id;
        // With a skew s, travel p lands at start + (end - start) * p^(1/s), so 0.2 gives the fifth
        // power and spends most of the travel on low frequencies. For knob5, half travel gives 20
        // + 780 * 0.03125 = 44.375, which snaps to 44.4.
        float start, end, step, skew, defaultValue;
        float plainAtHalfTravel; // where the host's 0.5 lands, after snapping to the step
    };
    const Case cases[] = {
        {"knob1", -24.0f, 10.0f, 0.1f, 1.0f, -11.0f, -7.0f},
        {"knob2", 0.0f, 25.0f, 0.0001f, 1.0f, 0.0f, 12.5f},
        {"knob3", 20.0f, 500.0f, 0.1f, 1.0f, 20.0f, 260.0f},
        {"knob4", 3000.0f, 20000.0f, 0.1f, 1.0f, 20000.0f, 11500.0f},
        {"knob5", 20.0f, 800.0f, 0.1f, 0.2f, 20.0f, 44.4f},          // 20 + 780 * 0.5^5
        {"knob6", 1000.0f, 20000.0f, 0.1f, 0.2f, 20000.0f, 1593.8f}, // 1000 + 19000 * 0.5^5
        {"knob7", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, 50.0f},
        {"knob8", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, 0.0f},
    };
    TessaroAudioProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto* f = dynamic_cast<juce::AudioParameterFloat*>(p.parameters->getParameter(c.id));
        ASSERT_NE(f, nullptr);
        EXPECT_FLOAT_EQ(f->range.start, c.start);
        EXPECT_FLOAT_EQ(f->range.end, c.end);
        EXPECT_FLOAT_EQ(f->range.interval, c.step);
        EXPECT_FLOAT_EQ(f->range.skew, c.skew);
        // getDefaultValue() is normalised, so it is converted back before comparing: knob1's -11
        // is held as 13/34, about 0.382.
        EXPECT_FLOAT_EQ(f->convertFrom0to1(p.parameters->getParameter(c.id)->getDefaultValue()),
                        c.defaultValue);
        // The tolerance is far finer than a 0.1 step, so a missing snap shows: knob6 would give
        // 1593.75 instead of 1593.8.
        EXPECT_NEAR(f->convertFrom0to1(0.5f), c.plainAtHalfTravel, 1.0e-3f);
    }

    struct Switch
    {
        const char* id;
        bool defaultOn;
    };
    const Switch switches[] = {{"AttacK power", true}, {"poweR power", true},  {"phasE power", false},
                               {"TypeA power", true},  {"TypeB power", false}, {"TypeC power", false},
                               {"TypeD power", false}, {"autoGain", true}};
    for (const auto& sw : switches)
    {
        auto* b = dynamic_cast<juce::AudioParameterBool*>(p.parameters->getParameter(sw.id));
        ASSERT_NE(b, nullptr) << sw.id;
        // A switch's normalised default is exactly 0 or 1, so no tolerance is needed.
        EXPECT_EQ(p.parameters->getParameter(sw.id)->getDefaultValue(), sw.defaultOn ? 1.0f : 0.0f) << sw.id;
    }

    auto* os = dynamic_cast<juce::AudioParameterChoice*>(p.parameters->getParameter("os"));
    ASSERT_NE(os, nullptr);
    // Order matters as much as wording, because the parameter's value is an index into this list:
    // 2 means "4x".
    EXPECT_EQ(os->choices, juce::StringArray({"off", "2x", "4x", "8x"}));
    EXPECT_EQ(p.parameters->getParameter("os")->getDefaultValue(), 0.0f);
    // The processor keeps its own list of choices, which has to stay identical to the parameter's.
    EXPECT_EQ(p.osChoices, os->choices);
    EXPECT_TRUE(os->isAutomatable());
}

TEST(Parameters, ValueTextUsesTheDecimalsOfTheStep)
{
    TessaroAudioProcessor p;
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // knob2 moves in steps of 0.0001, so 12.34567 shows four decimals, rounded to 12.3457; the
    // 0.1-step knobs show one, even for whole numbers.
    const Case cases[] = {
        {"knob1", -11.0f, "-11.0"}, {"knob2", 12.34567f, "12.3457"}, {"knob3", 120.0f, "120.0"},
        {"knob7", 55.5f, "55.5"},   {"knob8", 0.0f, "0.0"},          {"os", 2.0f, "4x"},
    };
    for (const auto& c : cases)
    {
        auto* param = p.parameters->getParameter(c.id);
        // getText() takes a normalised value, so index 2 of the four choices goes in as 2/3. The
        // length limit of 1024 keeps truncation out of the result.
        EXPECT_EQ(param->getText(param->convertTo0to1(c.value), 1024), juce::String(c.text)) << c.id;
    }
}
