#include "presets/FavoritesManager.h"

#include "engine/Utf8.h"
#include "presets/FileReplacement.h"

#include <cstring>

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

    // Lines may end in CR LF, LF or CR; blank lines are dropped, duplicates kept. The lines are cut from
    // the raw text (the file is read as UTF-8 unless a byte-order mark says UTF-16), and a line that is
    // not UTF-8 text, which no preset path is, is dropped before any string function steps through it.
    // A byte-order mark is never part of a path: a list once saved in UTF-16 reads back the same.
    const auto text = favoritesFile.loadFileAsString();
    const char* p = text.toRawUTF8();
    while (*p != 0)
    {
        const auto length = std::strcspn(p, "\r\n");
        if (varnock::isWellFormedUtf8(p, length))
        {
            const auto entry = juce::String::fromUTF8(p, (int)length)
                                   .removeCharacters(juce::String::charToString(0xfeff))
                                   .trim();
            if (entry.isNotEmpty())
                entries.add(entry);
        }
        p += length;
        while (*p == '\r' || *p == '\n')
            ++p;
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
