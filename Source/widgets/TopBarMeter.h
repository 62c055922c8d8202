#pragma once

#include "widgets/FrameMaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TessaroAudioProcessor;

// The stereo output meter of the top bar: two thin bars, left above right, each with a peak-hold
// marker; vector drawing only.
class TopBarMeter : public juce::Component, public juce::Timer
{
public:
    explicit TopBarMeter(TessaroAudioProcessor&);

    void paint(juce::Graphics&) override;
    // Takes the loudest output since the last tick, advances the ballistics and repaints when a bar or
    // a marker has moved.
    void timerCallback() override;

    const varnock::MeterBallistics& channel(int index) const noexcept { return index == 0 ? left : right; }

private:
    TessaroAudioProcessor& processor;
    varnock::MeterBallistics left, right;
    std::array<int, 4> paintedPositions{-1, -1, -1, -1};

    std::array<int, 4> quantisedPositions() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TopBarMeter)
};
