#pragma once

#include <juce_core/juce_core.h>

namespace varnock
{

// What the status line shows while the mouse is over no control: "SR: 48k | Oversampling: OFF".

// The nearest standard rate at or above `hz`, as the line writes it; anything below 44.1 kHz
// (an unprepared processor reads 0) shows as "44.1k", anything above 176.4 kHz as "192k".
juce::String sampleRateLabel(double hz);
// The raw `os` choice index: "OFF", "2x", "4x", otherwise "8x".
juce::String oversamplingLabel(float osChoice);
juce::String defaultStatusText(double sampleRate, float osChoice);

} // namespace varnock
