#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The text buttons of the top bar and the bottom row: plain vector shapes and fixed fonts.

// SAVE "+" and DELETE "−"; the base of the family.
class LargeButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
};

// PREV "<" and NEXT ">"
class PresetNavButtonLookAndFeel : public LargeButtonLookAndFeel
{
public:
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
};

// A and B: the live slot (toggle state on) is lit with the panel's orange along its foot.
class ABButtonLookAndFeel : public LargeButtonLookAndFeel
{
public:
    static constexpr juce::uint32 liveColour = 0xffff9944;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
};

// BYPASS: an outline only; the window's overlay shows the state.
class BypassButtonLookAndFeel : public LargeButtonLookAndFeel
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
};

// AUTO GAIN: always reads "AG", bright when on.
class AutoGainLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
};

// The hint switch: an "i" in a circle, drawn whole by the background.
class InfoButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override {}
};
