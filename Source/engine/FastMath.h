#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Inline forms of the transcendental functions the per-sample core calls, accurate to a few units in the
// last place of a float (relative error under 3e-7), so the sound is the same to float rounding. Written
// without branches where the core runs them over whole blocks, so the compiler can vectorise those loops.
namespace varnock::fastmath
{

// Arctangent: reduction to |x| <= tan(pi/8) and a minimax polynomial.
inline float atan(float v) noexcept
{
    const float x = std::fabs(v);
    // One division, whichever range x is in, and only selects besides: the loop stays vectorisable.
    const bool middle = x > 0.4142135623730950f;           // tan(pi / 8)
    const bool large = x > 2.414213562373095f;             // tan(3 pi / 8)
    const float xMinusOne = x - 1.0f, xPlusOne = x + 1.0f; // computed always, so only values are selected
    float numerator = middle ? xMinusOne : x;
    float denominator = middle ? xPlusOne : 1.0f;
    float offset = middle ? 0.7853981633974483f : 0.0f;
    numerator = large ? -1.0f : numerator;
    denominator = large ? x : denominator;
    offset = large ? 1.5707963267948966f : offset;
    const float reduced = numerator / denominator;
    const float z = reduced * reduced;
    const float p =
        (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z *
            reduced +
        reduced;
    return std::copysign(offset + p, v);
}

// tanh(x) / x - 1 as a function of s = x * x, for |x| < 0.625: the minimax polynomial of the tanh below.
inline float tanhOverXMinusOne(float s) noexcept
{
    return ((((-5.70498872745e-3f * s + 2.06390887954e-2f) * s - 5.37397155531e-2f) * s + 1.33314422036e-1f) *
                s -
            3.33332819422e-1f) *
           s;
}

// Hyperbolic tangent: the polynomial for |x| < 0.625, the library function beyond.
inline float tanh(float x) noexcept
{
    if (!(std::fabs(x) < 0.625f))
        return std::tanh(x);
    return x + x * tanhOverXMinusOne(x * x);
}

// e^x for -87 <= x <= 88 (arguments outside are clamped): Cody-Waite reduction by ln 2 and a minimax
// polynomial, scaled by a power of two built from its exponent bits. e^0 is exactly 1.
inline float exp(float x) noexcept
{
    x = x < -87.0f ? -87.0f : x;
    x = 88.0f < x ? 88.0f : x;
    // n = floor(t) from a truncating conversion, written so that loops vectorise at any register width.
    const float t = x * 1.44269504088896341f + 0.5f;
    std::int32_t exponent = static_cast<std::int32_t>(t);
    exponent -= static_cast<float>(exponent) > t ? 1 : 0;
    const auto n = static_cast<float>(exponent);
    float r = x - n * 0.693359375f;
    r -= n * -2.12194440e-4f;
    const float z = r * r;
    const float y =
        (((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r + 4.1665795894e-2f) * r +
          1.6666665459e-1f) *
             r +
         5.0000001201e-1f) *
            z +
        r + 1.0f;
    const auto bits = static_cast<std::uint32_t>(exponent + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return y * scale;
}

// Natural logarithm of a positive, finite, normal x: split into mantissa and exponent, then a minimax
// polynomial around 1.
inline float log(float x) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    int e = static_cast<int>((bits >> 23) & 0xffu) - 126;
    bits = (bits & 0x807fffffu) | 0x3f000000u; // mantissa in [0.5, 1)
    float m;
    std::memcpy(&m, &bits, sizeof(m));
    // Below 1/sqrt(2) the mantissa doubles and the exponent drops by one (selects, so loops vectorise).
    const bool low = m < 0.707106781186547524f;
    e -= low ? 1 : 0;
    m = low ? m + m - 1.0f : m - 1.0f;
    const float z = m * m;
    float y =
        ((((((((7.0376836292e-2f * m - 1.1514610310e-1f) * m + 1.1676998740e-1f) * m - 1.2420140846e-1f) * m +
             1.4249322787e-1f) *
                m -
            1.6668057665e-1f) *
               m +
           2.0000714765e-1f) *
              m -
          2.4999993993e-1f) *
             m +
         3.3333331174e-1f) *
        m * z;
    const auto fe = static_cast<float>(e);
    y += -2.12194440e-4f * fe;
    y += -0.5f * z;
    return m + y + 0.693359375f * fe;
}

} // namespace varnock::fastmath
