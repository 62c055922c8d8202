/*
 * Opens the preferences on the standard files, or on a pair chosen beforehand and held in one
 * process-wide static.
 */
#include "editor/EditorPreferences.h"

namespace
{
struct FileOverride
{
    bool active = false;
    juce::File common, user;
};

FileOverride& fileOverride()
{
    static FileOverride o;
    return o;
}
} // namespace

EditorPreferences::EditorPreferences()
{
    // Read only during construction, so a later override leaves an existing object on its files.
    const auto& o = fileOverride();
    preferences = o.active ? std::make_unique<PluginPreferences>(o.common, o.user)
                           : std::make_unique<PluginPreferences>();
}

void EditorPreferences::useFiles(const juce::File& commonFile, const juce::File& userFile)
{
    fileOverride() = {true, commonFile, userFile};
}

void EditorPreferences::useStandardFiles()
{
    fileOverride() = {};
}
