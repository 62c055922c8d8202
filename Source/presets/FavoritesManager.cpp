#include "presets/FavoritesManager.h"

#include "presets/FileReplacement.h"

FavoritesManager::FavoritesManager(const juce::File& root)
    : presetRoot(root), favoritesFile(root.getChildFile("Favorites.txt"))
{
    reload();
}

void FavoritesManager::reload()
{
    entries.clear();
    if (!favoritesFile.existsAsFile())
        return;

    // Lines may end in CR LF, LF or CR; blank lines are dropped, duplicates kept.
    juce::StringArray lines;
    lines.addLines(favoritesFile.loadFileAsString().replace("\r\n", "\n").replaceCharacter('\r', '\n'));
    for (const auto& line : lines)
    {
        const auto entry = line.trim();
        if (entry.isNotEmpty())
            entries.add(entry);
    }
}

juce::String FavoritesManager::entryFor(const juce::File& presetFile) const
{
    return presetFile.getRelativePathFrom(presetRoot).replaceCharacter('\\', '/');
}

bool FavoritesManager::isFavorite(const juce::File& presetFile) const
{
    return entries.contains(entryFor(presetFile), false);
}

void FavoritesManager::toggleFavorite(const juce::File& presetFile)
{
    reload();
    const auto entry = entryFor(presetFile);
    // The list holds one entry a line, read back trimmed: a path that would not read back as itself is
    // not written, since it would split into, or stand for, other entries.
    if (entry.containsAnyOf("\r\n") || entry != entry.trim())
        return;
    if (entries.contains(entry, false))
    {
        for (int i = entries.size(); --i >= 0;)
            if (entries[i] == entry)
                entries.remove(i);
    }
    else
    {
        entries.add(entry);
    }
    saveFavorites();
}

void FavoritesManager::saveFavorites()
{
    juce::String text;
    for (const auto& entry : entries)
        text << entry << "\r\n";

    // A failed write never loses or truncates the list on disk; the list in memory stays as it is.
    varnock::replaceFileAtomically(favoritesFile, text);
}
