#pragma once

// Window-free maths of the editor's displays: which film-strip frame a knob or the needle shows, and
// the output meter's ballistics and geometry. The components and the tests both call these.
namespace varnock
{

// Every film strip of the knobs and the needle holds this many frames, frame 0 at the top.
inline constexpr int filmStripFrames = 129;

// How a knob picture follows its value.
enum class KnobMapping
{
    linear,
    // ln 0.2 / ln(lo / (hi - lo)): twice the minimum lands at one fifth of the travel, so the
    // picture of a post filter moves where the ear hears the change.
    powerCurve
};

// Exponent of the power-curve mapping for a range, in single precision as the picture uses it.
float knobPowerCurveSkew(double lo, double hi) noexcept;

// Frame for a knob value: the proportion (curved when asked) times 128, rounded up, so only the exact
// minimum shows frame 0. Not clamped: a value outside the range gives a frame outside the strip.
int knobFrameIndex(double value, double lo, double hi, KnobMapping mapping) noexcept;

// Frame for a display value 0..1 over numFrames frames: nearest frame (halves to even), clamped.
int needleFrameIndex(float value, int numFrames) noexcept;

// One channel of the output meter, advanced once per 33 ms tick.
struct MeterBallistics
{
    static constexpr float barFall = 0.85f;  // about 1.41 dB per tick
    static constexpr float peakFall = 0.97f; // once the hold has run out
    static constexpr int holdTicks = 20;     // about 0.66 s

    float displayLevel = 0.0f; // linear amplitude, 1 = full scale
    float peak = 0.0f;
    int hold = 0;

    void tick(float level) noexcept;
};

// Where one channel's bar ends and its peak marker sits, in pixels of a meter of the given inner width.
struct MeterBar
{
    float length = 0.0f;
    float peakPosition = 0.0f;
    bool showsPeak = false; // the marker disappears once it is 2 pixels or less from the start

    bool operator==(const MeterBar& o) const noexcept
    {
        return length == o.length && peakPosition == o.peakPosition && showsPeak == o.showsPeak;
    }
    bool operator!=(const MeterBar& o) const noexcept { return !(*this == o); }
};

struct MeterLayout
{
    float innerWidth = 0.0f;
    float topBarY = 0.0f, bottomBarY = 0.0f;
};

MeterLayout meterLayout(float width, float height) noexcept;
MeterBar meterBar(const MeterBallistics& channel, float innerWidth) noexcept;

} // namespace varnock
