#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The small dark label that shows a knob's value while it is dragged. Never takes the mouse.
class FadeValuePopup : public juce::Component
{
public:
    FadeValuePopup();
    void paint(juce::Graphics&) override;

    juce::String text;
};

// The popup text for a slider: two decimals and its unit; hertz from 1000 up as kHz.
juce::String formatSliderValue(const juce::Slider&);
