/*
 * Builds the idle status text from the sample rate and the oversampling choice.
 */
#include "editor/StatusTexts.h"

#include <cmath>

namespace varnock
{

juce::String sampleRateLabel(double hz)
{
    struct Bound
    {
        double upTo;
        const char* label;
    };
    static constexpr Bound bounds[] = {
        {44100.0, "44.1k"}, {48000.0, "48k"}, {88200.0, "88.2k"}, {96000.0, "96k"}, {176400.0, "176.4k"},
    };
    // Bounds must stay ascending because the first match wins: 50000 Hz passes 48000 and gives
    // "88.2k".
    for (const auto& b : bounds)
        if (hz <= b.upTo)
            return b.label;
    return "192k";
}

juce::String oversamplingLabel(float osChoice)
{
    // Rounded, not truncated, so 1.9 counts as 2 and gives "4x"; negative values reach the
    // default.
    switch ((int)std::lround(osChoice))
    {
    case 0:
        return "OFF";
    case 1:
        return "2x";
    case 2:
        return "4x";
    default:
        return "8x";
    }
}

juce::String defaultStatusText(double sampleRate, float osChoice)
{
    return "SR: " + sampleRateLabel(sampleRate) + " | Oversampling: " + oversamplingLabel(osChoice);
}

} // namespace varnock
