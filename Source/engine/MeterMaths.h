#pragma once

#include <array>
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
        setSampleRate(newSampleRate);
        envelope = 0.0f;
    }

    // The rate it is stepped at (the core loop's, oversampled or not), so the release takes its time at
    // every factor; the envelope carries on.
    void setSampleRate(float newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        releasePole = std::exp(-1.0f / (releaseTime * sampleRate));
        releaseCoeff = 1.0f - releasePole;
    }

    // One step. A louder sample is taken at once; a quieter one is blended in, pole env + (1 - pole) |x|.
    // The blend lies above |x| exactly when env does, so the step is the larger of the two: no compare
    // on the chain from one sample's envelope to the next (two multiplies' and an add's latency instead
    // of a compare, two selects, a subtraction, a multiply and an add), which at 8x runs eight times per
    // host frame.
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

    // A block, ending where process() sample by sample would, up to rounding (see Quarters).
    void processBlock(const float* x, size_t numSamples) noexcept
    {
        Quarters<1>({this}, {x}, numSamples).finish();
    }

    // Two followers (a stereo pair) over their channels at once: each ends exactly where processBlock
    // would take it, the two channels' steps side by side.
    static void processPair(LevelFollower& first, LevelFollower& second, const float* x, const float* y,
                            size_t numSamples) noexcept
    {
        Quarters<2>({&first, &second}, {x, y}, numSamples).finish();
    }

#if defined(__SSE2__)
    // A stereo pair's state in registers, stepped sample by sample, for loops that run other work beside
    // the followers' steps. Hand it back with store(); reload() takes it up again after a block elsewhere.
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
        void step(float x, float y) noexcept
        {
            stepMagnitudes(_mm_and_ps(_mm_setr_ps(x, y, 0.0f, 0.0f), magnitudeBits()));
        }

        void reload() noexcept { env = _mm_setr_ps(first.envelope, second.envelope, 0.0f, 0.0f); }

        // Takes up where a copy of this pair, stepped since, has got to.
        void continueFrom(const Pair& copy) noexcept { env = copy.env; }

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

    float getEnvelope() const noexcept
    {
        return envelope;
    }

    void resetIfBroken() noexcept
    {
        if (!std::isfinite(envelope))
            envelope = 0.0f;
    }

private:
    // Only the envelope at the end of a block is ever read, so the block need not be stepped through in
    // order. A run of steps composes to e -> max(A, P e + B): the blend with a positive pole and the
    // larger-of commute, so A and B follow recurrences of their own from A = B = 0 (A the same step as the
    // envelope's, B the blend alone) and P is the pole to the run's length. The block's four quarters run
    // side by side in one register, a quarter of the dependent steps (each a multiply's, an add's and a
    // compare's latency, which bounds the followers' time per sample), and are then applied to the envelope
    // in order; the last few samples step as usual. The end state differs from stepping sample by sample
    // only in rounding, and a follower alone and in a pair take the same operations.
    template <size_t numChannels> class Quarters
    {
    public:
        Quarters(std::array<LevelFollower*, numChannels> followers,
                 std::array<const float*, numChannels> input, size_t n) noexcept
            : follower(followers), x(input), length(n), quarter(n / 4)
        {
#if defined(__SSE2__)
            for (size_t c = 0; c < numChannels; ++c)
            {
                a[c] = b[c] = _mm_setzero_ps();
                p[c] = _mm_set1_ps(1.0f);
                pole[c] = _mm_set1_ps(follower[c]->releasePole);
                coeff[c] = _mm_set1_ps(follower[c]->releaseCoeff);
            }
#else
            quarter = 0;
#endif
        }

        // Runs the block and leaves each follower at its end; once.
        void finish() noexcept
        {
#if defined(__SSE2__)
            // Four samples of each quarter per load, turned into four {q0, q1, q2, q3} rows.
            for (; next + 4 <= quarter; next += 4)
                for (size_t c = 0; c < numChannels; ++c)
                {
                    const float* q = x[c] + next;
                    __m128 r0 = _mm_loadu_ps(q), r1 = _mm_loadu_ps(q + quarter);
                    __m128 r2 = _mm_loadu_ps(q + 2 * quarter), r3 = _mm_loadu_ps(q + 3 * quarter);
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    stepLanes(c, r0);
                    stepLanes(c, r1);
                    stepLanes(c, r2);
                    stepLanes(c, r3);
                }
            while (next < quarter)
                step();
#endif
            for (size_t c = 0; c < numChannels; ++c)
            {
                auto& f = *follower[c];
                float env = f.envelope;
#if defined(__SSE2__)
                if (quarter > 0)
                {
                    alignas(16) float as[4], bs[4], ps[4];
                    _mm_store_ps(as, a[c]);
                    _mm_store_ps(bs, b[c]);
                    _mm_store_ps(ps, p[c]);
                    for (size_t q = 0; q < 4; ++q)
                    {
                        const float blend = env * ps[q] + bs[q];
                        env = blend > as[q] ? blend : as[q];
                    }
                }
#endif
                for (size_t i = 4 * quarter; i < length; ++i)
                    env = LevelFollower::step(env, std::abs(x[c][i]), f.releasePole, f.releaseCoeff);
                f.envelope = env;
            }
        }

    private:
        void step() noexcept
        {
#if defined(__SSE2__)
            for (size_t c = 0; c < numChannels; ++c)
            {
                const float* q = x[c] + next;
                stepLanes(c, _mm_setr_ps(q[0], q[quarter], q[2 * quarter], q[3 * quarter]));
            }
            ++next;
#endif
        }

#if defined(__SSE2__)
        // One sample of each quarter, {q0, q1, q2, q3}.
        void stepLanes(size_t c, __m128 samples) noexcept
        {
            const __m128 magnitudes = _mm_and_ps(samples, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
            const __m128 released = _mm_mul_ps(magnitudes, coeff[c]);
            a[c] = _mm_max_ps(_mm_add_ps(_mm_mul_ps(a[c], pole[c]), released), magnitudes);
            b[c] = _mm_add_ps(_mm_mul_ps(b[c], pole[c]), released);
            p[c] = _mm_mul_ps(p[c], pole[c]);
        }

        __m128 a[numChannels], b[numChannels], p[numChannels], pole[numChannels], coeff[numChannels];
#endif
        std::array<LevelFollower*, numChannels> follower;
        std::array<const float*, numChannels> x;
        size_t length, quarter, next = 0;
    };

    float sampleRate = 44100.0f;
    float envelope = 0.0f;
    float releaseCoeff = 0.0f;
    float releasePole = 0.0f;
    float releaseTime = 0.1f;
};

#if defined(__SSE2__)
// The output followers as the compressor's companion (see Fet::processStereoBlock): they step through each
// chunk of its output, once final, sample by sample beside the compressor's envelope over the next chunk,
// two chains of dependent steps side by side. What the envelope loops leave (the last chunk, and chunks the
// compressor passes without an envelope, gathered while they are contiguous) goes through processPair,
// whose quarters take a quarter of the dependent steps.
struct FollowerCompanion
{
    LevelFollower& left;
    LevelFollower& right;
    LevelFollower::Pair pair{left, right};
    const float* l = nullptr;
    const float* r = nullptr;
    size_t length = 0, next = 0;

    void follow(const float* newLeft, const float* newRight, size_t n) noexcept
    {
        if (next == 0 && length > 0 && newLeft == l + length && newRight == r + length)
        {
            length += n;
            return;
        }
        finishChunk();
        l = newLeft;
        r = newRight;
        length = n;
        next = 0;
    }
    struct Steps
    {
        LevelFollower::Pair pair;
        const float* l;
        const float* r;
        size_t next, length;

        size_t remaining() const noexcept { return length - next; }
        void step() noexcept
        {
            pair.step(l[next], r[next]);
            ++next;
        }
    };
    Steps begin() const noexcept { return {pair, l, r, next, length}; }
    void end(const Steps& steps) noexcept
    {
        pair.continueFrom(steps.pair);
        next = steps.next;
    }
    // After the compressor's block: the followers end where the block does.
    void finish() noexcept
    {
        finishChunk();
        pair.store();
    }

private:
    void finishChunk() noexcept
    {
        if (next < length)
        {
            pair.store();
            LevelFollower::processPair(left, right, l + next, r + next, length - next);
            pair.reload();
        }
        next = length;
    }
};
#endif

} // namespace varnock
