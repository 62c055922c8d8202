#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Small clickable icons that track hover themselves and call onClick when the mouse is released over
// them. What the callbacks do belongs to the editor.

// What the three icon buttons share: hover tracking and a click on a release inside the bounds.
class IconButtonBase : public juce::Component, public juce::SettableTooltipClient
{
public:
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    std::function<void()> onClick;

protected:
    bool hovered = false;
};

// FAVORITE: an outlined heart, filled red when the current preset is a favourite.
class HeartFavButton : public IconButtonBase
{
public:
    void paint(juce::Graphics&) override;

    bool isFavorite = false;
};

// The maker's logo; opens the About dialog.
class QMLogoButton : public IconButtonBase
{
public:
    void paint(juce::Graphics&) override;

    juce::Image logo;
};

// UNDO and REDO: an SVG arrow recoloured white, grey while there is nothing to step to.
class HistoryIconButton : public IconButtonBase
{
public:
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::unique_ptr<juce::Drawable> icon;

private:
    // The two recoloured copies, made once per icon rather than on every paint.
    const juce::Drawable* colouredFrom = nullptr;
    std::unique_ptr<juce::Drawable> enabledIcon, disabledIcon;
};

class UndoIconButton : public HistoryIconButton
{
};

class RedoIconButton : public HistoryIconButton
{
};
