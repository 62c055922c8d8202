#pragma once

#include "browser/ScrollingRows.h"
#include "presets/PresetCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class FavoritesManager;

// The dimming over the window while the browser is open; a press anywhere on it closes the browser.
class DimmedOverlay2 : public juce::Component
{
public:
    ~DimmedOverlay2() override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<void()> onClick;
    float alpha = 0.6f;
};

// The preset list of one category.
class PresetSubMenu : public varnock::rows::ScrollingRowList, public juce::Timer
{
public:
    struct MenuItem
    {
        juce::String name;
        int presetIndex = -1;
        bool isCurrent = false;
        juce::File file;
        bool isFavorite = false;
    };

    PresetSubMenu();
    ~PresetSubMenu() override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;
    void timerCallback() override;

    // A newly filled list: scrolled to the top (the current preset brought into view), nothing hovered.
    void setItems(juce::Array<MenuItem> rows);
    // The same list again with fresh hearts: scroll position and keyboard row kept, hover taken afresh.
    void updateItems(juce::Array<MenuItem> rows);
    // Hover (row and heart) taken from where the mouse is now.
    void hoverUnderMouse();
    const juce::Array<MenuItem>& getItems() const noexcept { return items; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    // Where a row's heart sits, in the list's own coordinates.
    juce::Rectangle<int> heartBox(int row) const;
    juce::Rectangle<int> rowBounds(int row) const;

    std::function<void(int)> onItemSelected;
    std::function<void()> onBack;
    std::function<void()> onCloseAll;
    std::function<void(const juce::File&)> onHeartClicked;
    const FavoritesManager* favorites = nullptr;

    static constexpr int rowHeight = 32, padding = 7, maxHeight = 300, listWidth = 270;

private:
    varnock::rows::Geometry geometry() const override;
    int numRows() const override { return items.size(); }
    juce::Rectangle<int> scrollBarBounds() const override;
    void scrollBarLaidOut() override { background = {}; } // the noise and shade follow the row width
    void hoverUnder(juce::Point<int> p);
    void chooseKeyboardRow(bool onlyIfNotCurrent);

    juce::Array<MenuItem> items;
    int hoveredIndex = -1, selectedIndex = -1, timerTicks = 0, heartHoveredIndex = -1;
    juce::Font font;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetSubMenu)
};

// The category list; its preset list opens beside it.
class ModernPresetMenu : public varnock::rows::ScrollingRowList
{
public:
    ModernPresetMenu();
    ~ModernPresetMenu() override;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;

    void setOnPresetSelected(std::function<void(int)> callback);
    // A new opening: the catalogue as the name box holds it; nothing hovered, selected or open.
    void setCategories(varnock::Catalogue newCategories, int newCurrentIndex);
    // The catalogue rescanned while the browser is open (a heart clicked): the open category stays open
    // and both lists keep their scroll positions.
    void updateCategories(varnock::Catalogue newCategories, int newCurrentIndex);
    void showSubMenu(int category);
    void positionSubMenu(int category);
    void selectRowAndScroll(int row);
    // Hides the preset list and forgets which category was open.
    void closeSubMenu();

    PresetSubMenu& getSubMenu() noexcept { return *subMenu; }
    const varnock::Catalogue& getCategories() const noexcept { return categories; }
    int getExpandedIndex() const noexcept { return expandedIndex; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    juce::Rectangle<int> rowBounds(int row) const;

    std::function<void()> onClose;
    const FavoritesManager* favorites = nullptr;

    static constexpr int headerHeight = 36, rowHeight = 38, padding = 7, maxHeight = 350, listWidth = 270;
    // Space kept between a list and the window's edge.
    static constexpr int edgeGap = 5;

private:
    int visibleHeight() const { return getHeight() - headerHeight; }
    juce::Array<PresetSubMenu::MenuItem> rowsOf(int category) const;
    int bottomOfParent() const;
    // The rows start below the header: rowAt gives -1 on it, as below the last row.
    varnock::rows::Geometry geometry() const override;
    int numRows() const override { return (int)categories.size(); }
    juce::Rectangle<int> scrollBarBounds() const override;
    // The open category's preset list moves with its row.
    void scrolled() override;
    void scrollBarLaidOut() override { background = {}; } // the noise follows the row width
    void onBackFromSubMenu();

    std::unique_ptr<PresetSubMenu> subMenu;
    varnock::Catalogue categories;
    int currentIndex = -1;
    int hoveredIndex = -1, selectedIndex = -1, expandedIndex = -1;
    juce::Font font;
    std::function<void(int)> onPresetSelected;
    bool keyboardMode = false;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModernPresetMenu)
};
