/*
 * Turns browser and button requests into a file from a freshly walked preset list and hands it to
 * the manager, which does the loading and knows the current preset. The navigator keeps nothing
 * but that reference, so the manager must outlive it.
 */
#include "presets/PresetNavigator.h"

PresetNavigator::PresetNavigator(ProcessorPresetManager& m) : manager(m) {}

juce::Array<juce::File> PresetNavigator::flatList() const
{
    juce::Array<juce::File> files;
    varnock::collectAllPresets(manager.presetRoot, manager.extension, files);
    return files;
}

juce::String PresetNavigator::displayName() const
{
    return varnock::displayNameFor(manager.getCurrentPresetName(), manager.isModified());
}

PresetNavigator::Scan PresetNavigator::scan() const
{
    Scan result;
    // Counting from 0 makes the catalogue's positions equal the indexes in flatList(), which
    // selectIndex() takes.
    int counter = 0;
    varnock::scanPresetDirectory(manager.presetRoot, manager.extension, manager.favorites.get(),
                                 result.catalogue, counter, result.currentIndex, displayName(),
                                 manager.getCurrentPresetFile());
    return result;
}

juce::File PresetNavigator::getCurrentPresetFile() const
{
    return manager.getCurrentPresetFile();
}

int PresetNavigator::getCurrentPresetIndex() const
{
    const auto current = getCurrentPresetFile();
    if (current == juce::File())
        return -1;
    // Also -1 when the current file is not in the list.
    return flatList().indexOf(current);
}

bool PresetNavigator::selectFile(const juce::File& file)
{
    // A file that went since the list was shown loads nothing; no chooser opens for it.
    return file.existsAsFile() && manager.loadPreset(file);
}

bool PresetNavigator::selectIndex(int index)
{
    const auto files = flatList();
    if (!juce::isPositiveAndBelow(index, files.size()))
        return false;
    return manager.loadPreset(files.getReference(index));
}

bool PresetNavigator::step(int direction)
{
    const auto files = flatList();
    if (files.isEmpty())
        return false;

    // With five presets, NEXT from 4 gives 5 % 5 = 0, and PREV from 0 gives 4. An index of -1
    // needs no special case: NEXT gives 0, PREV 4.
    const int count = files.size();
    const int current = getCurrentPresetIndex();
    int target = 0;
    if (direction > 0)
        target = (current + 1) % count;
    else
        target = current > 0 ? current - 1 : count - 1;

    return manager.loadPreset(files.getReference(target));
}

bool PresetNavigator::toggleCurrentFavorite()
{
    const auto file = getCurrentPresetFile();
    if (!file.existsAsFile())
        return false;
    manager.favorites->toggleFavorite(file);
    return true;
}

bool PresetNavigator::isCurrentFavorite() const
{
    const auto file = getCurrentPresetFile();
    // isFavorite() looks in the list held in memory; toggling reads it from disk again, this query
    // does not.
    return file.existsAsFile() && manager.favorites->isFavorite(file);
}
