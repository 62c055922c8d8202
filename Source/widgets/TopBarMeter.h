#pragma once

#include "widgets/FrameMaths.h"
#include "widgets/WindowActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class TessaroAudioProcessor;

// The stereo output meter of the top bar: two thin bars, left above right, each with a peak-hold
// marker; vector drawing only. No timer of its own: the window's display timer ticks it every 33 ms
// for as long as it says it is live.
class TopBarMeter : public juce::Component
{
public:
    explicit TopBarMeter(TessaroAudioProcessor&);

    void paint(juce::Graphics&) override;
    // Takes the loudest output since the last tick, advances the ballistics and repaints when a bar or
    // a marker has moved. Returns whether the meter is live: output came since the last tick, or a bar
    // or a marker still shows and so has yet to fall away.
    bool tick();

    const varnock::MeterBallistics& channel(int index) const noexcept { return index == 0 ? left : right; }

    // Where its ticks and repaints are counted (none: not counted).
    varnock::WindowActivity* activity = nullptr;

private:
    TessaroAudioProcessor& processor;
    varnock::MeterBallistics left, right;
    std::array<int, 4> paintedPositions{-1, -1, -1, -1};
    // Both bars empty, no marker: what the meter shows once everything has fallen away.
    static constexpr std::array<int, 4> restingPositions{0, -1, 0, -1};

    std::array<int, 4> quantisedPositions() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TopBarMeter)
};
