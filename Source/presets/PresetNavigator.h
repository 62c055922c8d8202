#pragma once

#include "presets/PresetCatalogue.h"
#include "presets/ProcessorPresetManager.h"

// The preset operations behind the name box and the PREV, NEXT and FAVORITE buttons, free of any
// window so the browser components stay thin. Everything is rebuilt from disk on each call: the
// preset tree is small and files may change behind our back.
class PresetNavigator
{
public:
    explicit PresetNavigator(ProcessorPresetManager& manager);

    juce::Array<juce::File> flatList() const;
    // The current preset name, with "*" when modified.
    juce::String displayName() const;

    struct Scan
    {
        varnock::Catalogue catalogue;
        int currentIndex = -1;
    };
    Scan scan() const;

    juce::File getCurrentPresetFile() const;
    int getCurrentPresetIndex() const;

    // Loads the preset at a flat-list position; a position outside the list loads nothing.
    bool selectIndex(int index);
    // Loads a preset file the browser showed; one that has gone since loads nothing.
    bool selectFile(const juce::File& file);
    // NEXT (+1) and PREV (-1), wrapping around; with no current preset NEXT goes to the first and PREV
    // to the last.
    bool step(int direction);
    // Toggles the current preset in the favourites when its file exists.
    bool toggleCurrentFavorite();
    // Heart state: the current preset's file exists and is a favourite.
    bool isCurrentFavorite() const;

private:
    ProcessorPresetManager& manager;
};
