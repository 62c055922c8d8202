#pragma once

#include "editor/PluginPreferences.h"

// The one preferences object of the process, shared by every open window through a
// juce::SharedResourcePointer: two instances with their own copies would overwrite each other's keys.
class EditorPreferences
{
public:
    EditorPreferences();

    PluginPreferences& get() noexcept { return *preferences; }

    // Tools and tests point every window opened afterwards at their own files, so they never read or
    // write the user's settings. Only takes effect while no window is open.
    static void useFiles(const juce::File& commonFile, const juce::File& userFile);
    // Back to the standard locations.
    static void useStandardFiles();

private:
    std::unique_ptr<PluginPreferences> preferences;
};
