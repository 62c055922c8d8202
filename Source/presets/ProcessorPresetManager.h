#pragma once

#include "presets/FactoryPrograms.h"

#include "presets/FavoritesManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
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

    // Writes the whole state, named after the file and marked unmodified, as a preset file, which
    // becomes the current preset's file. Returns whether the file was written; when it was not, the
    // current name, modified flag and file stay as they were.
    bool savePresetInternal(const juce::File& file);

    // Applies a preset file (XML, or the binary state form) to the state. Returns true when the state
    // was replaced. A file that holds neither form, whose root is not this plug-in's state, that holds
    // none of its parameters, nests deeper than a preset or is far larger than one changes nothing and
    // returns false. A parameter the file lacks, or holds no finite number for, keeps its value.
    bool loadPreset(const juce::File& file);
    // Loads a factory preset compiled into the plug-in (a host's program), with exactly the effect of
    // loading its file: the same tree, its name, and PREV/NEXT taking up from its installed file when
    // there is one. Reads no file.
    bool loadFactoryProgram(const varnock::FactoryProgram& program);
    // The "Default" program: every parameter at its default, named "Default", as a new instance starts
    // (and as Default.rcp holds unless it was changed).
    void loadDefaultProgram();

    // SAVE: asks for a name (the current one offered) and saves into the "User" folder. Returns
    // whether a preset was saved.
    bool saveAction();
    // DELETE: asks for confirmation and deletes the current preset's file.
    bool deleteAction();

    enum class SaveOutcome
    {
        saved,
        refusedName, // nothing that can name a file is left of what was typed
        writeFailed  // the file could not be written; nothing changed
    };
    // Saves the current settings as "User/<name>.rcp", the typed name made a legal file name.
    SaveOutcome savePresetNamed(const juce::String& typedName);
    // The file name a typed preset name is saved under (without extension): control characters and
    // characters a file name cannot hold removed, no leading dots or surrounding spaces (no hidden files),
    // cut to a length in bytes the file system takes with the temporary suffix of a safe save. Empty:
    // refused.
    static juce::String legalPresetName(const juce::String& typedName);

    // Deletes a preset file. When it is the current preset's file the name goes ("Init"); the settings
    // stay. Returns whether the file was deleted.
    bool deletePresetFile(const juce::File& file);

    juce::String getCurrentPresetName() const;
    bool isModified() const;

    // The file the current settings came from: of the files loaded or saved in this instance, the last
    // one that had the current name (so UNDO and A/B across presets keep their copy). Otherwise (a state
    // restored into a fresh instance, or that file has gone) the first preset of the current name in
    // flat-list order (root, "User", then the category folders, each sorted). No file when the name is
    // empty or no preset has it.
    juce::File getCurrentPresetFile() const;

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
    // A program's tree into the state, as a loaded file would go; PREV/NEXT take up from installedFile.
    void loadProgramTree(const juce::ValueTree& tree, const juce::File& installedFile);
    // After any load: PREV/NEXT take up from the file, the host hears the latency and every value.
    void announceLoad(const juce::File& file);
    void rememberFile(const juce::File& file);

    // The last file loaded or saved under each name; message thread only, like every file operation here.
    std::map<juce::String, juce::File> filesByName;
};
