#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Small clickable icons that track hover themselves and call onClick when the mouse is released over
// them. What the callbacks do belongs to the editor.

// FAVORITE: an outlined heart, filled red when the current preset is a favourite.
class HeartFavButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<void()> onClick;
    bool isFavorite = false;

private:
    bool hovered = false;
};

// The maker's logo; opens the About dialog.
class QMLogoButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<void()> onClick;
    juce::Image logo;

private:
    bool hovered = false;
};

// UNDO and REDO: an SVG arrow recoloured white, grey while there is nothing to step to.
class HistoryIconButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

    std::function<void()> onClick;
    std::unique_ptr<juce::Drawable> icon;

private:
    bool hovered = false;
};

class UndoIconButton : public HistoryIconButton
{
};

class RedoIconButton : public HistoryIconButton
{
};
