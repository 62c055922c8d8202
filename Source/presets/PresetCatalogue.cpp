#include "presets/PresetCatalogue.h"

#include "presets/FavoritesManager.h"
#include "presets/UnicodeUpperCase.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>

namespace varnock
{

bool pathLess(const juce::File& a, const juce::File& b)
{
    // Not String::toUpperCase(): that goes through the locale.
    const auto pa = a.getFullPathName(), pb = b.getFullPathName();
    auto ca = pa.getCharPointer(), cb = pb.getCharPointer();
    for (;;)
    {
        const auto x = toUpperCodePoint(ca.getAndAdvance()), y = toUpperCodePoint(cb.getAndAdvance());
        if (x != y)
            return x < y; // the terminating zero sorts a prefix first
        if (x == 0)
            return false;
    }
}

namespace
{
void sortPaths(juce::Array<juce::File>& files)
{
    std::sort(files.begin(), files.end(), pathLess);
}

bool hasPresetExtension(const juce::File& f, const juce::String& extension)
{
    return f.getFileExtension().equalsIgnoreCase(extension);
}

// Real folders already walked, by canonical path. Links to folders are followed, but one that leads
// back into the walk would list the same presets again: endlessly deep for a loop, and exponentially
// often for two.
using VisitedFolders = std::set<std::string>;

bool firstVisit(const juce::File& folder, VisitedFolders& visited)
{
    const auto path = folder.getFullPathName().toStdString();
    std::error_code error;
    const auto real = std::filesystem::canonical(path, error);
    return visited.insert(error ? path : real.string()).second;
}

void collectPresets(const juce::File& folder, const juce::String& extension, juce::Array<juce::File>& out,
                    VisitedFolders& visited)
{
    if (!firstVisit(folder, visited))
        return;
    out.addArray(presetFilesIn(folder, extension));
    for (const auto& sub : subFoldersUserFirst(folder))
        collectPresets(sub, extension, out, visited);
}

juce::File findPresetFileIn(const juce::File& folder, const juce::String& name, const juce::String& extension,
                            VisitedFolders& visited)
{
    if (!firstVisit(folder, visited))
        return {};
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto f = entry.getFile();
        if (entry.isDirectory())
        {
            if (auto found = findPresetFileIn(f, name, extension, visited); found != juce::File())
                return found;
        }
        else if (hasPresetExtension(f, extension) && f.getFileNameWithoutExtension() == name)
        {
            return f;
        }
    }
    return {};
}
} // namespace

// The files and the folders directly inside a folder, links followed. The folder's own listing says
// what most entries are, so only links and entries of unknown kind cost a look-up: the framework's
// iterator asks for every entry's size, times and permissions, which for a folder of thousands of
// presets takes most of the browser's opening time.
static void listFolder(const juce::File& folder, juce::Array<juce::File>* files,
                       juce::Array<juce::File>* folders)
{
    const auto path = folder.getFullPathName();
    DIR* dir = opendir(path.toRawUTF8());
    if (dir == nullptr)
        return;
    const auto prefix = path.endsWithChar('/') ? path : path + "/";
    while (const dirent* entry = readdir(dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        auto type = entry->d_type;
        const auto file = juce::File::createFileWithoutCheckingPath(prefix + juce::String::fromUTF8(name));
        if (type == DT_LNK || type == DT_UNKNOWN)
        {
            struct stat info;
            if (stat(file.getFullPathName().toRawUTF8(), &info) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR && folders != nullptr)
            folders->add(file);
        else if (type == DT_REG && files != nullptr)
            files->add(file);
    }
    closedir(dir);
}

juce::Array<juce::File> presetFilesIn(const juce::File& folder, const juce::String& extension)
{
    juce::Array<juce::File> all, files;
    listFolder(folder, &all, nullptr);
    for (const auto& f : all)
        if (hasPresetExtension(f, extension))
            files.add(f);
    sortPaths(files);
    return files;
}

juce::Array<juce::File> subFoldersUserFirst(const juce::File& folder)
{
    juce::Array<juce::File> all, user, others;
    listFolder(folder, nullptr, &all);
    for (const auto& f : all)
        (f.getFileName().equalsIgnoreCase("User") ? user : others).add(f);
    sortPaths(user);
    sortPaths(others);
    user.addArray(others);
    return user;
}

void collectAllPresets(const juce::File& folder, const juce::String& extension, juce::Array<juce::File>& out)
{
    VisitedFolders visited;
    collectPresets(folder, extension, out, visited);
}

void scanPresetDirectory(const juce::File& root, const juce::String& extension,
                         const FavoritesManager* favorites, Catalogue& catalogue, int& counter,
                         int& currentIndex, const juce::String& displayName, const juce::File& currentFile)
{
    auto wanted = displayName;
    while (wanted.endsWithChar('*'))
        wanted = wanted.dropLastCharacters(1);

    // Numbering, in flat-list order (the same walk, so links are skipped exactly as there).
    std::map<juce::String, int> positions;
    VisitedFolders visited;
    firstVisit(root, visited);
    const auto rootPresets = presetFilesIn(root, extension);
    const auto folders = subFoldersUserFirst(root);
    std::vector<juce::Array<juce::File>> folderPresets;

    for (const auto& f : rootPresets)
        positions[f.getFullPathName()] = counter++;
    for (const auto& folder : folders)
    {
        collectPresets(folder, extension, folderPresets.emplace_back(), visited);
        for (const auto& f : folderPresets.back())
            positions[f.getFullPathName()] = counter++;
    }

    auto add = [&](CategoryItem& category, const juce::File& file, int position)
    {
        const auto name = file.getFileNameWithoutExtension();
        category.presetNames.add(name);
        category.presetIndices.add(position);
        category.presetFiles.add(file);
        if (currentFile == juce::File() ? name == wanted : file == currentFile)
            currentIndex = position;
    };

    if (favorites != nullptr)
    {
        CategoryItem favs;
        favs.name = "Favorites";
        for (const auto& entry : favorites->getEntries())
        {
            // Only an entry written the way the heart writes it: "Drums/Kick.rcp/" or "./Kick.rcp" reach a
            // preset too, but its heart would show empty and a click would add a second line for it.
            const auto file = root.getChildFile(entry);
            const auto it = positions.find(file.getFullPathName());
            if (file.existsAsFile() && it != positions.end() && favorites->entryFor(file) == entry)
                add(favs, file, it->second);
        }
        if (!favs.presetNames.isEmpty())
            catalogue.push_back(std::move(favs));
    }

    for (const auto& f : rootPresets)
    {
        CategoryItem single;
        single.name = f.getFileNameWithoutExtension();
        add(single, f, positions[f.getFullPathName()]);
        catalogue.push_back(std::move(single));
    }

    for (int i = 0; i < folders.size(); ++i)
    {
        CategoryItem category;
        category.name = folders[i].getFileNameWithoutExtension();
        for (const auto& f : folderPresets[(size_t)i])
            add(category, f, positions[f.getFullPathName()]);
        if (!category.presetNames.isEmpty())
            catalogue.push_back(std::move(category));
    }
}

juce::File fileAtPosition(const Catalogue& catalogue, int position)
{
    for (const auto& category : catalogue)
        if (const int i = category.presetIndices.indexOf(position); i >= 0)
            return category.presetFiles[i];
    return {};
}

juce::File findPresetFile(const juce::File& root, const juce::String& name, const juce::String& extension)
{
    VisitedFolders visited;
    return findPresetFileIn(root, name, extension, visited);
}

juce::String displayNameFor(const juce::String& presetName, bool modified)
{
    return modified ? presetName + "*" : presetName;
}

juce::String shownName(const juce::String& displayName)
{
    return displayName.isEmpty() ? "Init" : displayName;
}

} // namespace varnock
