#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Switches drawn from a two-frame strip stacked top to bottom; hover and press do not change them.

// PHASE and TYPE I..IV: off shows the top frame, on the bottom one.
class Retrotogglebutton : public juce::ToggleButton
{
public:
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    juce::Image image;
};

// ATK: on (fast) shows the top frame, so the lever points at "F".
class RetrotoggleInverted : public juce::ToggleButton
{
public:
    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    juce::Image image;
};

namespace varnock
{
// Source row of the frame a two-frame switch shows.
int switchFrameTop(const juce::Image& strip, bool showBottomFrame) noexcept;
} // namespace varnock
