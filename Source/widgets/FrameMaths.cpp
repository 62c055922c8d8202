/*
 * Turns values into frame numbers and meter levels into bar positions, with no drawing or shared
 * state. MeterBallistics carries the levels from tick to tick, and meterBar scales them to pixels.
 */
#include "widgets/FrameMaths.h"

#include <algorithm>
#include <cmath>

namespace varnock
{

float knobPowerCurveSkew(double lo, double hi) noexcept
{
    return (float)(std::log(0.2) / std::log(lo / (hi - lo)));
}

int knobFrameIndex(double value, double lo, double hi, KnobMapping mapping) noexcept
{
    if (!(hi > lo))
        return 0;

    double p = (value - lo) / (hi - lo);

    // A negative base has no real power; it can only come from a value below the range.
    if (mapping == KnobMapping::powerCurve && p > 0.0)
        p = std::pow(p, (double)knobPowerCurveSkew(lo, hi));

    // Converting a NaN or an infinity to int is undefined, so those show frame 0.
    if (!std::isfinite(p))
        return 0;

    return (int)std::ceil(p * (double)(filmStripFrames - 1));
}

int needleFrameIndex(float value, int numFrames) noexcept
{
    if (numFrames <= 0 || !std::isfinite(value))
        return 0;

    // nearbyint rounds halves to even under the default rounding mode.
    const float scaled = std::clamp(value, -1.0f, 2.0f) * (float)(numFrames - 1);
    return std::clamp((int)std::nearbyint(scaled), 0, numFrames - 1);
}

void MeterBallistics::tick(float level) noexcept
{
    if (displayLevel < level)
        displayLevel = level;
    else
        displayLevel *= barFall;

    // After a peak, 20 lower ticks use up the hold and the 21st is the first to shrink it. A level
    // equal to the peak does not renew the hold.
    if (level > peak)
    {
        peak = level;
        hold = holdTicks;
    }
    else if (hold > 0)
    {
        --hold;
    }
    else
    {
        peak *= peakFall;
    }
}

MeterLayout meterLayout(float width, float height) noexcept
{
    MeterLayout m;
    m.innerWidth = std::max(0.0f, width - 2.0f);
    // At height 20 the bars start at 3 and 12.
    m.topBarY = 1.0f + std::max(0.0f, height - 2.0f) * 0.5f - 7.0f;
    m.bottomBarY = m.topBarY + 9.0f;
    return m;
}

MeterBar meterBar(const MeterBallistics& channel, float innerWidth) noexcept
{
    MeterBar b;
    b.length = std::clamp(channel.displayLevel, 0.0f, 1.0f) * innerWidth;
    b.peakPosition = std::clamp(channel.peak, 0.0f, 1.0f) * innerWidth;
    b.showsPeak = b.peakPosition > 2.0f;
    return b;
}

} // namespace varnock
