#pragma once

#include "ScratchFolder.h"
#include "engine/ParameterTable.h"
#include "engine/TessaroAudioProcessor.h"
#include "presets/ProcessorPresetManager.h"

#include <gtest/gtest.h>

#include <memory>

// A processor whose preset root is a fresh folder of the test's own, with presets that each set OUTPUT
// to a level of their own, so a load shows which file came.
class PresetRootFixture : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    juce::File root = scratch.dir.getChildFile("QM Presets").getChildFile("VarnockV3");
    std::unique_ptr<TessaroAudioProcessor> processor;

    void SetUp() override { processor = std::make_unique<TessaroAudioProcessor>(root); }

    ProcessorPresetManager& manager() { return *processor->presetManager; }
    juce::File at(const juce::String& relative) { return root.getChildFile(relative); }
    float output() { return processor->parameters->getRawParameterValue("knob8")->load(); }
    void setOutput(float level) { varnock::setPlainValue(*processor->parameters, "knob8", level); }

    // Saves the settings with OUTPUT at `level` as a preset file (which becomes the current preset).
    void writePreset(const juce::File& file, float level)
    {
        setOutput(level);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(manager().savePresetInternal(file)) << file.getFullPathName();
    }
};
