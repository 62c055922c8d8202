#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark dress of the save and delete dialogs.
class DarkAlertLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DarkAlertLookAndFeel();

    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
};
