#pragma once

#include <juce_core/juce_core.h>

// The user's favourite presets: paths relative to the preset root, kept in "Favorites.txt" there.
class FavoritesManager
{
public:
    explicit FavoritesManager(const juce::File& presetRoot);

    bool isFavorite(const juce::File& presetFile) const;
    // Reads the file again first: several instances (one per track) share it, and a change made in
    // another's window must not be lost by this one's write.
    void toggleFavorite(const juce::File& presetFile);
    void saveFavorites();
    // Takes the list as it is on disk now.
    void reload();

    const juce::StringArray& getEntries() const { return entries; }
    const juce::File& getFavoritesFile() const { return favoritesFile; }

    // The entry that stands for a preset file: its path from the root, "/" between folders.
    juce::String entryFor(const juce::File& presetFile) const;

private:
    juce::File presetRoot;
    juce::File favoritesFile;
    juce::StringArray entries;
};
