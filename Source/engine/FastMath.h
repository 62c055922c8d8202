#pragma once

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
    const bool large = x > 2.414213562373095f;   // tan(3 pi / 8)
    const bool middle = x > 0.4142135623730950f; // tan(pi / 8)
    // Division by a value that is never zero, whichever branch is taken.
    const float reduced = large ? -1.0f / (x + 1.0e-30f) : middle ? (x - 1.0f) / (x + 1.0f) : x;
    const float offset = large ? 1.5707963267948966f : middle ? 0.7853981633974483f : 0.0f;
    const float z = reduced * reduced;
    const float p =
        (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z *
            reduced +
        reduced;
    const float result = offset + p;
    return v < 0.0f ? -result : result;
}

// Hyperbolic tangent: a minimax polynomial for |x| < 0.625, the library function beyond.
inline float tanh(float x) noexcept
{
    if (!(std::fabs(x) < 0.625f))
        return std::tanh(x);
    const float s = x * x;
    return ((((-5.70498872745e-3f * s + 2.06390887954e-2f) * s - 5.37397155531e-2f) * s + 1.33314422036e-1f) *
                s -
            3.33332819422e-1f) *
               s * x +
           x;
}

} // namespace varnock::fastmath
