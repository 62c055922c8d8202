#pragma once

#include "widgets/WindowActivity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Shows a value 0..1 that the processor publishes as one frame of a vertical film strip, stretched to
// the component's bounds. Passive: no mouse handling, owns no value, no timer of its own: the window's
// display timer ticks it.
class FilmStripComponent : public juce::Component
{
public:
    // The value lives in the processor, written by the audio thread; it must outlive this component.
    FilmStripComponent(const std::atomic<float>& valueSource, float opacity);

    void paint(juce::Graphics&) override;
    // Repaints only when the frame to show has changed, so a resting needle costs nothing. Returns
    // whether it asked for a repaint.
    bool tick();

    juce::Image filmStrip;
    int frameCount = 0;

    // The frame the current value selects (0 while there is no strip).
    int currentFrame() const noexcept;

    // Where its ticks and repaints are counted (none: not counted).
    varnock::WindowActivity* activity = nullptr;

private:
    const std::atomic<float>& value;
    const float opacity;
    int paintedFrame = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FilmStripComponent)
};
