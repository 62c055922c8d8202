#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The tooltip window's size, place and paint: a dark box below and left of the mouse.
class CustomLookAndFeelTT : public juce::LookAndFeel_V2
{
public:
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;
};
