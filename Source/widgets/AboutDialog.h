#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The in-window About panel the logo opens; its content comes with the logo's click.
class AboutDialog : public juce::Component
{
public:
    std::function<void()> onClose;
};

// Half-transparent black behind the About panel; a click on it only lifts the dimming.
class DimmingOverlay : public juce::Component
{
public:
    void mouseDown(const juce::MouseEvent&) override { setVisible(false); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0x80000000)); }
};
