#pragma once

// Loads the built VST3 or LV2 the way a DAW does, through the framework's plug-in hosting.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

namespace varnock::hosting
{
enum class Format
{
    vst3,
    lv2
};

inline std::string formatName(Format f)
{
    return f == Format::vst3 ? "VST3" : "LV2";
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin(Format format, double rate, int blockSize)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> types;
    juce::String error;

    for (auto* f : manager.getFormats())
    {
        if (format == Format::vst3 && f->getName() == "VST3")
            f->findAllTypesForFile(types, VARNOCK_VST3_PATH);
        if (format == Format::lv2 && f->getName() == "LV2")
        {
            // The LV2 host finds plug-ins by URI once it has been told where the bundle is.
            f->searchPathsForPlugins(
                juce::FileSearchPath(juce::File(VARNOCK_LV2_PATH).getParentDirectory().getFullPathName()),
                true, false);
            f->findAllTypesForFile(types, VARNOCK_LV2_URI);
        }
    }
    if (types.isEmpty())
        return nullptr;

    auto instance = manager.createPluginInstance(*types[0], rate, blockSize, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}
} // namespace varnock::hosting
