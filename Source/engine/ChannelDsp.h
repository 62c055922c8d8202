#pragma once

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace varnock
{

// First-order IIR section (transposed direct form II), the same structure and designs as the
// framework's first-order filters, but with coefficients held by value so redesigning it once per
// block costs no allocation or reference counting.
struct FirstOrderFilter
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    float s = 0.0f;

    // Highest cutoff as a share of the sample rate. At and above half the rate the pre-warped design turns
    // unstable, so low host rates (where a 20 kHz setting lies beyond the band) get the highest stable
    // cutoff instead; from 40.8 kHz up every setting of the knobs lies below it and is designed as set.
    static constexpr float maxCutoffRatio = 0.49f;

    // Bilinear transform with pre-warping; pi is taken in single precision.
    static float prewarp(float cutoff, float sampleRate) noexcept
    {
        return std::tan(3.1415927f * std::min(cutoff, maxCutoffRatio * sampleRate) / sampleRate);
    }

    void setLowPass(float cutoff, float sampleRate) noexcept
    {
        const float t = prewarp(cutoff, sampleRate);
        const float n = 1.0f / (1.0f + t);
        b0 = b1 = t * n;
        a1 = (t - 1.0f) * n;
    }

    void setHighPass(float cutoff, float sampleRate) noexcept
    {
        const float t = prewarp(cutoff, sampleRate);
        const float n = 1.0f / (1.0f + t);
        b0 = n;
        b1 = -n;
        a1 = (t - 1.0f) * n;
    }

    float process(float x) noexcept
    {
        const float y = b0 * x + s;
        s = b1 * x - a1 * y;
        return y;
    }

    void reset() noexcept { s = 0.0f; }

    // A state that went non-finite would stay so for good; put it back at rest.
    void resetIfBroken() noexcept
    {
        if (!std::isfinite(s))
            s = 0.0f;
    }
};

// A left and a right instance sharing one design.
struct StereoFirstOrderFilter
{
    FirstOrderFilter left, right;

    void setLowPass(float cutoff, float sampleRate) noexcept
    {
        left.setLowPass(cutoff, sampleRate);
        copyDesign();
    }
    void setHighPass(float cutoff, float sampleRate) noexcept
    {
        left.setHighPass(cutoff, sampleRate);
        copyDesign();
    }
    void reset() noexcept
    {
        left.reset();
        right.reset();
    }
    void resetIfBroken() noexcept
    {
        left.resetIfBroken();
        right.resetIfBroken();
    }

private:
    void copyDesign() noexcept
    {
        right.b0 = left.b0;
        right.b1 = left.b1;
        right.a1 = left.a1;
    }
};

// The four saturation characters. Odd-symmetric and memoryless; the heavier ones also lower the level.
enum class SaturationType
{
    clean,  // TYPE I
    mild,   // TYPE II
    medium, // TYPE III
    heavy   // TYPE IV
};

// TYPE II wins over III, III over IV; TYPE I is what remains when none of them is on.
inline SaturationType selectSaturation(bool typeB, bool typeC, bool typeD) noexcept
{
    if (typeB)
        return SaturationType::mild;
    if (typeC)
        return SaturationType::medium;
    if (typeD)
        return SaturationType::heavy;
    return SaturationType::clean;
}

template <SaturationType type> inline float saturate(float x) noexcept
{
    constexpr float k = 0.63661975f; // 2 / pi
    if constexpr (type == SaturationType::mild)
        return k * std::atan(2.0f * x);
    else if constexpr (type == SaturationType::medium)
        return 0.5f * k * std::atan(5.0f * x);
    else if constexpr (type == SaturationType::heavy)
        return 0.25f * k * std::atan(10.0f * x);
    else
        return x;
}

// The same curves through the inline arctangent, for the block loops of the optimised path.
template <SaturationType type> inline float saturateInline(float x) noexcept
{
    constexpr float k = 0.63661975f; // 2 / pi
    if constexpr (type == SaturationType::mild)
        return k * fastmath::atan(2.0f * x);
    else if constexpr (type == SaturationType::medium)
        return 0.5f * k * fastmath::atan(5.0f * x);
    else if constexpr (type == SaturationType::heavy)
        return 0.25f * k * fastmath::atan(10.0f * x);
    else
        return x;
}

inline float saturate(SaturationType type, float x) noexcept
{
    switch (type)
    {
    case SaturationType::mild:
        return saturate<SaturationType::mild>(x);
    case SaturationType::medium:
        return saturate<SaturationType::medium>(x);
    case SaturationType::heavy:
        return saturate<SaturationType::heavy>(x);
    case SaturationType::clean:
        break;
    }
    return x;
}

} // namespace varnock
