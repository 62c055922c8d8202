#pragma once

#include "browser/PresetBrowserPopups.h"
#include "presets/PresetCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The preset name box of the top bar: shows the current preset's display name and holds the catalogue
// and current position that the wrapper's refresh hands it.
class ModernPresetSelector : public juce::Component, public juce::Timer
{
public:
    ModernPresetSelector();
    ~ModernPresetSelector() override;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    // While the browser is open: a press outside the window closes it.
    void timerCallback() override;

    // Opens the browser over the dimmed window, its current category open beside it.
    void showMenu();
    void hideMenu();
    bool isMenuShowing() const noexcept { return menu != nullptr && menu->isVisible(); }
    ModernPresetMenu* getMenu() const noexcept { return menu.get(); }
    DimmedOverlay2* getOverlay() const noexcept { return overlay.get(); }

    void setCategories(varnock::Catalogue newCategories, int newCurrentIndex);
    void setDisplayText(const juce::String& text);

    const juce::String& getDisplayText() const noexcept { return displayText; }
    const varnock::Catalogue& getCategories() const noexcept { return categories; }
    int getCurrentIndex() const noexcept { return currentIndex; }

    // Selection by flat-list position, in the catalogue this box holds.
    std::function<void(int)> onPresetSelected;
    // A choice in the browser: the file of the row that was shown (positions may have moved on disk
    // since). Falls back on onPresetSelected when not set.
    std::function<void(const juce::File&)> onPresetFileSelected;
    // Just before the browser opens: the catalogue may be rescanned here.
    std::function<void()> onAboutToOpen;
    // Called once, when the browser is first built.
    std::function<void()> onMenuCreated;

    // The component the browser's dimming covers (the editor).
    juce::Component* overlayParent = nullptr;

private:
    // The file the open browser lists at a flat position (none when it lists none there).
    juce::File fileShownAt(int position) const;

    std::unique_ptr<ModernPresetMenu> menu;
    juce::String displayText{"Init"};
    juce::Path arrowPath;
    juce::Font font;
    std::unique_ptr<DimmedOverlay2> overlay;
    varnock::Catalogue categories;
    int currentIndex = -1;
    bool buttonWasDown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModernPresetSelector)
};
