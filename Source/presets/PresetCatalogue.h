#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class FavoritesManager;

namespace varnock
{

// One category of the preset browser: its name and, in parallel, its presets' display names,
// flat-list positions and files.
struct CategoryItem
{
    juce::String name;
    juce::StringArray presetNames;
    juce::Array<int> presetIndices;
    juce::Array<juce::File> presetFiles;
};

using Catalogue = std::vector<CategoryItem>;

// Orders paths without regard to letter case (code points upper-cased by Unicode, whatever the
// locale; a prefix first).
bool pathLess(const juce::File& a, const juce::File& b);

// Preset files directly inside a folder (extension matched without regard to case), sorted.
juce::Array<juce::File> presetFilesIn(const juce::File& folder, const juce::String& extension);

// The sub-folders of a folder: those named "User" (any case) first, then the others, each group sorted.
juce::Array<juce::File> subFoldersUserFirst(const juce::File& folder);

// The flat list: the folder's own presets, then those of its sub-folders ("User" first), at any depth.
// A category folder's deeper presets therefore sit right after its own, and the catalogue files them
// under that same category, so browser positions and the flat list always agree. Links to folders are
// followed, but each real folder is listed once, so a link loop ends.
void collectAllPresets(const juce::File& folder, const juce::String& extension, juce::Array<juce::File>& out);

// Builds the catalogue: Favorites (when any), one category per root preset, "User", then the other
// folders. currentIndex is set to the flat position of currentFile when one is given; without one, to
// that of the last preset whose name is the display name without its trailing "*".
void scanPresetDirectory(const juce::File& root, const juce::String& extension,
                         const FavoritesManager* favorites, Catalogue& catalogue, int& counter,
                         int& currentIndex, const juce::String& displayName,
                         const juce::File& currentFile = {});

// The file a catalogue lists at a flat-list position (none when it lists none there).
juce::File fileAtPosition(const Catalogue& catalogue, int position);

// The first preset file anywhere under root, in the file system's own order, whose base name is name.
// Like the flat list, it walks each real folder once.
juce::File findPresetFile(const juce::File& root, const juce::String& name, const juce::String& extension);

// The name box text for a preset name and modified flag: the name with "*" when modified, "Init" when empty.
juce::String displayNameFor(const juce::String& presetName, bool modified);
juce::String shownName(const juce::String& displayName);

} // namespace varnock
