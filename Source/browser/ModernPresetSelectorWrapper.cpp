#include "browser/ModernPresetSelectorWrapper.h"

#include "presets/ProcessorPresetManager.h"

ModernPresetSelectorWrapper::ModernPresetSelectorWrapper(ProcessorPresetManager& m)
    : manager(&m), navigator(m)
{
    addAndMakeVisible(nameBox);
    nameBox.onPresetSelected = [this](int index) { selectPresetByIndex(index); };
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
    navigator.selectIndex(index);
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
        auto* m = nameBox.getMenu();
        if (m == nullptr || m->getExpandedIndex() < 0)
            return;
        // The open list is rebuilt with its new hearts. Favorites may come or go and shift the rows, so
        // the same category is found again by its name.
        const int open = m->getExpandedIndex();
        const auto openName = m->getCategories()[(size_t)open].name;
        // The box's own catalogue too, so the next opening lists the change.
        refresh();
        m->setCategories(nameBox.getCategories(), nameBox.getCurrentIndex());
        int reopen = open;
        for (size_t i = 0; i < m->getCategories().size(); ++i)
            if (m->getCategories()[i].name == openName)
            {
                reopen = (int)i;
                break;
            }
        if (juce::isPositiveAndBelow(reopen, (int)m->getCategories().size()))
        {
            m->selectRowAndScroll(reopen);
            m->showSubMenu(reopen);
        }
        if (onFavoritesChanged)
            onFavoritesChanged();
    };
}
