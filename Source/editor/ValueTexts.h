#pragma once

#include <juce_core/juce_core.h>

namespace varnock
{

// The texts under the small knobs. Rounding goes halves-to-even, as the display always has.

// 1000 Hz and up in kHz with one decimal; below that whole hertz (999.6 reads "1000 Hz").
juce::String filterValueText(double hz);
juce::String mixValueText(double percent);
juce::String outputValueText(double dB);

} // namespace varnock
