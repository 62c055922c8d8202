#pragma once

#include "presets/PresetCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The preset name box of the top bar: shows the current preset's display name and holds the catalogue
// and current position that the wrapper's refresh hands it.
class ModernPresetSelector : public juce::Component
{
public:
    ModernPresetSelector();
    ~ModernPresetSelector() override;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    void setCategories(varnock::Catalogue newCategories, int newCurrentIndex);
    void setDisplayText(const juce::String& text);

    const juce::String& getDisplayText() const noexcept { return displayText; }
    const varnock::Catalogue& getCategories() const noexcept { return categories; }
    int getCurrentIndex() const noexcept { return currentIndex; }

    // Selection by flat-list position.
    std::function<void(int)> onPresetSelected;

    // The component the browser's dimming covers (the editor).
    juce::Component* overlayParent = nullptr;

private:
    juce::String displayText{"Init"};
    juce::Path arrowPath;
    juce::Font font;
    varnock::Catalogue categories;
    int currentIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModernPresetSelector)
};
