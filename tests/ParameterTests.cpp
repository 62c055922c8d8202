#include "ProcessorHarness.h"

#include <gtest/gtest.h>

using varnock::parameterTable;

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
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ(p.parameters->getRawParameterValue(id)->load(), value) << id;
}

TEST(Parameters, HostSeesSeventeenInTheFixedOrder)
{
    TessaroAudioProcessor p;
    const auto& params = p.getParameters();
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
    for (int i = 0; i < 17; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->paramID, juce::String(ids[i])) << i;
        EXPECT_EQ(withId->getName(100), juce::String(names[i])) << i;
        EXPECT_EQ(withId->getLabel(), juce::String(parameterTable[(size_t)i].label)) << i;
        EXPECT_TRUE(withId->isAutomatable()) << i;
        EXPECT_EQ(withId->getCategory(), juce::AudioProcessorParameter::genericParameter) << i;
    }
}

TEST(Parameters, RangesStepsAndSkews)
{
    TessaroAudioProcessor p;
    for (int i = 0; i < 8; ++i)
    {
        const auto& row = parameterTable[(size_t)i];
        auto* f = dynamic_cast<juce::AudioParameterFloat*>(p.getParameters()[i]);
        ASSERT_NE(f, nullptr) << row.id;
        EXPECT_FLOAT_EQ(f->range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ(f->range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ(f->range.interval, row.step) << row.id;
        EXPECT_FLOAT_EQ(f->range.skew, row.skew) << row.id;
    }
    // Skew 0.2 spends most of the travel on low frequencies: half-way is far below the arithmetic middle.
    auto* postLoCut = p.parameters->getParameter("knob5");
    EXPECT_NEAR(postLoCut->convertFrom0to1(0.5f), 20.0f + 780.0f * std::pow(0.5f, 5.0f), 0.1f);

    auto* os = dynamic_cast<juce::AudioParameterChoice*>(p.parameters->getParameter("os"));
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(os->choices, juce::StringArray({"off", "2x", "4x", "8x"}));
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
    const Case cases[] = {
        {"knob1", -11.0f, "-11.0"}, {"knob2", 12.34567f, "12.3457"}, {"knob3", 120.0f, "120.0"},
        {"knob7", 55.5f, "55.5"},   {"knob8", 0.0f, "0.0"},          {"os", 2.0f, "4x"},
    };
    for (const auto& c : cases)
    {
        auto* param = p.parameters->getParameter(c.id);
        EXPECT_EQ(param->getText(param->convertTo0to1(c.value), 1024), juce::String(c.text)) << c.id;
    }
}
