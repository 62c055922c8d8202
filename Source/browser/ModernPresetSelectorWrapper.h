#pragma once

#include "browser/ModernPresetSelector.h"
#include "presets/PresetNavigator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ProcessorPresetManager;

// The preset name box of the top bar with what stands behind it: it rescans the preset folders into the
// box's catalogue, follows the current preset's name, and carries out PREV, NEXT, FAVORITE and the
// browser's selections.
class ModernPresetSelectorWrapper : public juce::Component, public juce::Timer
{
public:
    explicit ModernPresetSelectorWrapper(ProcessorPresetManager&);
    ~ModernPresetSelectorWrapper() override;

    void resized() override;
    // Every 500 ms: the name may change behind the window's back (host restore, automation).
    void timerCallback() override;

    // Rebuilds the catalogue from disk and shows the current display name.
    void refresh();

    // The name, then "*" while modified (empty when there is no name).
    juce::String displayName() const;

    juce::File getCurrentPresetFile() const;
    int getCurrentPresetIndex() const;

    // A choice by flat-list position in the catalogue the box lists (none outside it).
    void selectPresetByIndex(int index);
    // A browser choice: the file of the row shown. One that has gone loads nothing; either way the
    // lists are rescanned.
    void selectPresetFile(const juce::File& file);
    // PREV and NEXT: wrap around the flat list. Return whether a preset was loaded.
    bool loadPreviousPreset();
    bool loadNextPreset();
    // FAVORITE: toggles the current preset in the favourites when its file exists.
    bool toggleCurrentFavorite();
    // Heart state: the current preset's file exists and is a favourite.
    bool isCurrentFavorite() const;

    ModernPresetSelector& getNameBox() noexcept { return nameBox; }

    // The editor's heart update, run when the timer sees a new name.
    std::function<void()> heartCallback;

    // Run after a heart in the browser changed a favourite (the editor's heart may be that preset).
    std::function<void()> onFavoritesChanged;

private:
    // Hearts in the browser toggle favourites; installed when the browser is first built.
    void setupHeartClickHandler();

    ModernPresetSelector nameBox;
    ProcessorPresetManager* manager;
    PresetNavigator navigator;
    juce::String lastDisplayName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModernPresetSelectorWrapper)
};
