#pragma once

#include "presets/FavoritesManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

class TessaroAudioProcessor;

// Knows where presets live, writes the current state into preset files, applies preset files to the
// state, and owns the favourites. Message thread only.
class ProcessorPresetManager
{
public:
    // The questions the Save and Delete actions ask, and the file chooser a load of a missing file
    // opens. The editor plugs in real dialogs; without them the actions end with no effect.
    struct Dialogs
    {
        // Returns the typed name, or nothing when the user cancelled.
        std::function<std::optional<juce::String>(const juce::String& initialName)> askPresetName;
        // Returns true when the user confirmed deleting the named preset.
        std::function<bool(const juce::String& presetName)> confirmDelete;
        // Returns the chosen preset file, or no file when cancelled.
        std::function<juce::File(const juce::File& startFolder, const juce::String& pattern)>
            choosePresetFile;
    };

    ProcessorPresetManager(TessaroAudioProcessor& processor, juce::AudioProcessorValueTreeState& state,
                           const juce::File& presetRoot = defaultPresetRoot());

    // (user application data) / "Application Support" / "QM Presets" / "VarnockV3"
    static juce::File defaultPresetRoot();

    // Writes the whole state, named after the file and marked unmodified, as a preset file.
    // Returns whether the file was written.
    bool savePresetInternal(const juce::File& file);

    // Applies a preset file (XML, or the binary state form) to the state. Returns true when the state
    // was replaced. A file that holds neither form, whose root is not this plug-in's state, that holds
    // none of its parameters, nests deeper than a preset or is far larger than one changes nothing and
    // returns false. A parameter the file lacks, or holds no finite number for, keeps its value.
    bool loadPreset(const juce::File& file);

    // SAVE: asks for a name (the current one offered) and saves into the "User" folder.
    bool saveAction();
    // DELETE: asks for confirmation and deletes the current preset's file.
    bool deleteAction();

    juce::String getCurrentPresetName() const;
    bool isModified() const;

    // Far larger than any preset (they are a few kilobytes); bigger files are not read at all.
    static constexpr juce::int64 maxPresetFileSize = 1 << 20;

    TessaroAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    const juce::Identifier modifiedId{"Preset_Has_Been_Modified"};
    const juce::Identifier currentPresetId{"Current_Selected_Preset"};
    const juce::File presetRoot;
    const juce::String extension{".rcp"};
    std::unique_ptr<FavoritesManager> favorites;

    Dialogs dialogs;
    // Called after Save and Delete changed what is on disk, so the browser can rescan.
    std::function<void()> onPresetsChanged;

private:
    bool loadXmlPreset(const juce::File& file);
    bool loadBinaryPreset(const juce::File& file);
    bool isPresetTree(const juce::ValueTree& tree) const;
    void copyIntoState(const juce::ValueTree& source);
};
