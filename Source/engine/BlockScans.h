#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The passes every block makes over the whole of the host's buffer, whatever the settings: the input made
// safe for the chain, and the output's peaks for the meters, which also tell whether anything in it went
// non-finite.
namespace varnock::blockscan
{

// Clips each sample to +-ceiling, zeroes what is not a finite number, then scales it by gain. Written
// without branches so the loop vectorises.
inline void sanitise(float* x, int numSamples, float ceiling, float gain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float v = x[i];
        const float clipped = std::min(std::max(v, -ceiling), ceiling);
        x[i] = (std::fabs(v) <= std::numeric_limits<float>::max() ? clipped : 0.0f) * gain;
    }
}

// The peak magnitude of a channel; clears finite when a sample is not a finite number.
inline float peak(const float* x, int numSamples, bool& finite) noexcept
{
    int i = 0;
    float peak = 0.0f;
#if defined(__SSE2__)
    // |x| by clearing the sign bit; a NaN or infinity fails the compare with the largest float.
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 peaks = _mm_setzero_ps(), allFinite = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 magnitude = _mm_and_ps(_mm_loadu_ps(x + i), magnitudeBits);
        peaks = _mm_max_ps(peaks, magnitude);
        allFinite = _mm_and_ps(allFinite, _mm_cmple_ps(magnitude, largest));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peaks);
    peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    finite = finite && _mm_movemask_ps(allFinite) == 0xf;
#endif
    for (; i < numSamples; ++i)
    {
        const float magnitude = std::fabs(x[i]);
        peak = std::max(peak, magnitude);
        finite = finite && magnitude <= std::numeric_limits<float>::max();
    }
    return peak;
}

// Both channels of a stereo block in one pass, with one reduction at the end: at small host blocks the
// set-up and the reduction cost as much as the samples.
// With scale, each sample is first multiplied by gain (and stored), then measured.
template <bool scale>
inline void stereoPeaks(float* left, float* right, int numSamples, float gain, float& peakLeft,
                        float& peakRight, bool& finite) noexcept
{
    int i = 0;
    float peakL = 0.0f, peakR = 0.0f;
#if defined(__SSE2__)
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 peaksL = _mm_setzero_ps(), peaksR = _mm_setzero_ps();
    __m128 allFinite = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128 g = _mm_set1_ps(gain);
    for (; i + 4 <= numSamples; i += 4)
    {
        __m128 rawL = _mm_loadu_ps(left + i), rawR = _mm_loadu_ps(right + i);
        if constexpr (scale)
        {
            rawL = _mm_mul_ps(rawL, g);
            rawR = _mm_mul_ps(rawR, g);
            _mm_storeu_ps(left + i, rawL);
            _mm_storeu_ps(right + i, rawR);
        }
        const __m128 l = _mm_and_ps(rawL, magnitudeBits);
        const __m128 r = _mm_and_ps(rawR, magnitudeBits);
        peaksL = _mm_max_ps(peaksL, l);
        peaksR = _mm_max_ps(peaksR, r);
        allFinite = _mm_and_ps(allFinite, _mm_and_ps(_mm_cmple_ps(l, largest), _mm_cmple_ps(r, largest)));
    }
    // {L0 L1 R0 R1} and {L2 L3 R2 R3}, then the maximum of each pair.
    const __m128 halves = _mm_max_ps(_mm_shuffle_ps(peaksL, peaksR, _MM_SHUFFLE(1, 0, 1, 0)),
                                     _mm_shuffle_ps(peaksL, peaksR, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m128 pairs = _mm_max_ps(halves, _mm_shuffle_ps(halves, halves, _MM_SHUFFLE(2, 3, 0, 1)));
    peakL = _mm_cvtss_f32(pairs);
    peakR = _mm_cvtss_f32(_mm_movehl_ps(pairs, pairs));
    finite = finite && _mm_movemask_ps(allFinite) == 0xf;
#endif
    for (; i < numSamples; ++i)
    {
        if constexpr (scale)
        {
            left[i] *= gain;
            right[i] *= gain;
        }
        const float l = std::fabs(left[i]), r = std::fabs(right[i]);
        peakL = std::max(peakL, l);
        peakR = std::max(peakR, r);
        finite = finite && l <= std::numeric_limits<float>::max() && r <= std::numeric_limits<float>::max();
    }
    peakLeft = peakL;
    peakRight = peakR;
}

} // namespace varnock::blockscan
