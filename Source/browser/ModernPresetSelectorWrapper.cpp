#include "browser/ModernPresetSelectorWrapper.h"

#include "presets/ProcessorPresetManager.h"

ModernPresetSelectorWrapper::ModernPresetSelectorWrapper(ProcessorPresetManager& m)
    : manager(&m), navigator(m)
{
    addAndMakeVisible(nameBox);
    nameBox.onPresetSelected = [this](int index) { selectPresetByIndex(index); };
    nameBox.onPresetFileSelected = [this](const juce::File& file) { selectPresetFile(file); };
    nameBox.onAboutToOpen = [this]
    {
        if (manager->favorites != nullptr)
            manager->favorites->reload();
        refresh();
    };
    nameBox.onMenuCreated = [this] { setupHeartClickHandler(); };
    refresh();
    startTimer(500);
}

ModernPresetSelectorWrapper::~ModernPresetSelectorWrapper()
{
    stopTimer();
}

void ModernPresetSelectorWrapper::resized()
{
    nameBox.setBounds(getLocalBounds());
}

juce::String ModernPresetSelectorWrapper::displayName() const
{
    return navigator.displayName();
}

void ModernPresetSelectorWrapper::refresh()
{
    const auto name = displayName();
    // What the box shows is what the poll compares with: after PREV or NEXT, a load behind the window
    // back to the previous name still counts as a change, and the heart follows it.
    lastDisplayName = name;
    auto scan = navigator.scan();
    nameBox.setCategories(std::move(scan.catalogue), scan.currentIndex);
    nameBox.setDisplayText(varnock::shownName(name));
}

void ModernPresetSelectorWrapper::timerCallback()
{
    const auto name = displayName();
    if (name == lastDisplayName)
        return;

    refresh();
    if (heartCallback)
        heartCallback();
}

juce::File ModernPresetSelectorWrapper::getCurrentPresetFile() const
{
    return navigator.getCurrentPresetFile();
}

int ModernPresetSelectorWrapper::getCurrentPresetIndex() const
{
    return navigator.getCurrentPresetIndex();
}

void ModernPresetSelectorWrapper::selectPresetByIndex(int index)
{
    // The position as the box lists it: the files on disk may have moved on since. None there: nothing
    // loads, and the lists are rescanned.
    selectPresetFile(varnock::fileAtPosition(nameBox.getCategories(), index));
}

void ModernPresetSelectorWrapper::selectPresetFile(const juce::File& file)
{
    navigator.selectFile(file);
    refresh();
}

bool ModernPresetSelectorWrapper::loadPreviousPreset()
{
    const bool loaded = navigator.step(-1);
    refresh();
    return loaded;
}

bool ModernPresetSelectorWrapper::loadNextPreset()
{
    const bool loaded = navigator.step(+1);
    refresh();
    return loaded;
}

bool ModernPresetSelectorWrapper::toggleCurrentFavorite()
{
    if (!navigator.toggleCurrentFavorite())
        return false;
    refresh();
    return true;
}

bool ModernPresetSelectorWrapper::isCurrentFavorite() const
{
    return navigator.isCurrentFavorite();
}

void ModernPresetSelectorWrapper::setupHeartClickHandler()
{
    auto* menu = nameBox.getMenu();
    if (menu == nullptr || manager->favorites == nullptr)
        return;
    menu->favorites = manager->favorites.get();
    menu->getSubMenu().favorites = manager->favorites.get();
    menu->getSubMenu().onHeartClicked = [this](const juce::File& file)
    {
        manager->favorites->toggleFavorite(file);
        // The box's own catalogue too, so the next opening lists the change; the open lists take the
        // new hearts where they stand, scrolled as the user left them.
        refresh();
        if (auto* m = nameBox.getMenu(); m != nullptr && m->isVisible())
            m->updateCategories(nameBox.getCategories(), nameBox.getCurrentIndex());
        if (onFavoritesChanged)
            onFavoritesChanged();
    };
}
