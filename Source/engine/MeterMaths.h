#pragma once

#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace varnock
{

// Needle position (0 = rest, 1 = full scale) for a gain reduction in dB (0 or negative),
// shaped like the scale of an analogue VU meter.
float needleFromGainReduction(float gainReductionDb) noexcept;

// Output level in dB after automatic gain compensation: cancels the drive and 0.4 dB per unit
// of Smash, scaled by the wet share, so turning CRUST and SMASH does not simply get louder.
inline float compensatedOutputDb(float outputDb, float driveDb, float smash, float wetShare,
                                 bool autoGainOn) noexcept
{
    return autoGainOn ? outputDb - (smash / 2.5f + driveDb) * wetShare : outputDb;
}

// dB to linear, with -100 dB and below counting as silence.
inline float decibelsToGain(float dB) noexcept
{
    return dB > -100.0f ? std::pow(10.0f, 0.05f * dB) : 0.0f;
}

// Instant-attack, exponential-release follower of a channel's compressed signal.
class LevelFollower
{
public:
    explicit LevelFollower(float releaseSeconds = 0.1f) : releaseTime(releaseSeconds) {}

    void prepare(float newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        envelope = 0.0f;
        releasePole = std::exp(-1.0f / (releaseTime * sampleRate));
        releaseCoeff = 1.0f - releasePole;
    }

    // One step. A louder sample is taken at once; a quieter one is blended in, pole env + (1 - pole) |x|.
    // The blend lies above |x| exactly when env does, so the step is the larger of the two: no compare
    // on the chain from one sample's envelope to the next (two multiplies' and an add's latency instead
    // of a compare, two selects, a subtraction, a multiply and an add), which at 8x runs eight times per
    // host frame. processPair takes the same operations in the same order.
    static float step(float env, float magnitude, float pole, float coeff) noexcept
    {
        const float blend = env * pole + magnitude * coeff;
        return blend > magnitude ? blend : magnitude;
    }

    float process(float x) noexcept
    {
        envelope = step(envelope, std::abs(x), releasePole, releaseCoeff);
        return envelope;
    }

    // The same as process() sample by sample, with the state held in registers for the block.
    void processBlock(const float* x, size_t numSamples) noexcept
    {
        float env = envelope;
        for (size_t i = 0; i < numSamples; ++i)
            env = step(env, std::abs(x[i]), releasePole, releaseCoeff);
        envelope = env;
    }

    // Two followers (a stereo pair, prepared alike) over their channels at once: each the same steps as
    // processBlock, side by side in one register.
    static void processPair(LevelFollower& first, LevelFollower& second, const float* x, const float* y,
                            size_t numSamples) noexcept
    {
#if defined(__SSE2__)
        if (numSamples == 0)
            return;
        Pair pair(first, second);
        pair.run(x, y, numSamples);
        pair.store();
#else
        first.processBlock(x, numSamples);
        second.processBlock(y, numSamples);
#endif
    }

#if defined(__SSE2__)
    // A stereo pair's state in registers while a block runs, for processPair and for loops that run
    // other work beside the followers' steps. Hand it back with store().
    class Pair
    {
    public:
        Pair(LevelFollower& firstFollower, LevelFollower& secondFollower) noexcept
            : first(firstFollower), second(secondFollower),
              pole(_mm_setr_ps(first.releasePole, second.releasePole, 0.0f, 0.0f)),
              release(_mm_setr_ps(first.releaseCoeff, second.releaseCoeff, 0.0f, 0.0f)),
              env(_mm_setr_ps(first.envelope, second.envelope, 0.0f, 0.0f))
        {
        }

        // One sample of each channel.
        void step(float x, float y) noexcept { stepMagnitudes(_mm_and_ps(_mm_setr_ps(x, y, 0.0f, 0.0f), magnitudeBits())); }

        void run(const float* x, const float* y, size_t numSamples) noexcept
        {
            size_t i = 0;
            // Four frames per load, left and right interleaved into {left, right} pairs.
            for (; i + 4 <= numSamples; i += 4)
            {
                const __m128 l = _mm_and_ps(_mm_loadu_ps(x + i), magnitudeBits());
                const __m128 r = _mm_and_ps(_mm_loadu_ps(y + i), magnitudeBits());
                const __m128 low = _mm_unpacklo_ps(l, r), high = _mm_unpackhi_ps(l, r);
                stepMagnitudes(low);
                stepMagnitudes(_mm_movehl_ps(low, low));
                stepMagnitudes(high);
                stepMagnitudes(_mm_movehl_ps(high, high));
            }
            for (; i < numSamples; ++i)
                step(x[i], y[i]);
        }

        void store() noexcept
        {
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, env);
            first.envelope = lanes[0];
            second.envelope = lanes[1];
        }

    private:
        static __m128 magnitudeBits() noexcept { return _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)); }

        // step() on both lanes (_mm_max_ps(a, b) is a > b ? a : b, as there). The lanes above the first
        // two carry whatever the loads put there and are never read.
        void stepMagnitudes(__m128 magnitudes) noexcept
        {
            const __m128 blend = _mm_add_ps(_mm_mul_ps(env, pole), _mm_mul_ps(magnitudes, release));
            env = _mm_max_ps(blend, magnitudes);
        }

        LevelFollower &first, &second;
        __m128 pole, release, env;
    };
#endif

    float getEnvelope() const noexcept { return envelope; }

    void resetIfBroken() noexcept
    {
        if (!std::isfinite(envelope))
            envelope = 0.0f;
    }

private:
    float sampleRate = 44100.0f;
    float envelope = 0.0f;
    float releaseCoeff = 0.0f;
    float releasePole = 0.0f;
    float releaseTime = 0.1f;
};

} // namespace varnock
