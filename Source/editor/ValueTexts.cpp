#include "editor/ValueTexts.h"

#include <cmath>

namespace varnock
{

namespace
{
juce::String oneDecimal(double v)
{
    // Through nearbyint so that the one decimal also rounds halves to even, and no "-0.0" appears.
    const double tenths = std::nearbyint(v * 10.0);
    return juce::String(tenths == 0.0 ? 0.0 : tenths / 10.0, 1);
}
} // namespace

juce::String filterValueText(double hz)
{
    if (hz >= 1000.0)
        return oneDecimal(hz / 1000.0) + " kHz";
    return juce::String((juce::int64)std::nearbyint(hz)) + " Hz";
}

juce::String mixValueText(double percent)
{
    return juce::String((juce::int64)std::nearbyint(percent)) + " %";
}

juce::String outputValueText(double dB)
{
    return oneDecimal(dB) + " dB";
}

} // namespace varnock
