#pragma once

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>

// The block path's vectorised loops also come in a build for 256-bit registers, chosen at run time where
// the processor has them.
#if defined(__GNUC__) && defined(__x86_64__)
#define QMCOMP_WIDE_VECTORS 1
#else
#define QMCOMP_WIDE_VECTORS 0
#endif

// A small per-sample compressor engine: a feed-forward, hard-knee FET-style compressor with a
// decibel-domain envelope, asymmetric attack/release, optional external side chain, a
// gain-dependent soft saturation and smoothed input, make-up and side-chain gains.
namespace QMCompEngine
{

// Decibels from a natural logarithm and back: 20 log10 x = (20 / ln 10) ln x.
template <typename T> constexpr T decibelsPerNeper = T(8.685889638065035);
template <typename T> constexpr T nepersPerDecibel = T(0.11512925464970229);

#if QMCOMP_WIDE_VECTORS
inline bool processorHasWideVectors() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

// A one-pole smoother that snaps onto its target once float arithmetic stops moving it,
// so a settled value is exactly the target instead of creeping towards it forever.
template <typename T> struct OnePoleSmoother
{
    T target, current, coefficient, previous;

    // Puts the smoother at rest on its target.
    void settle() noexcept
    {
        current = target;
        previous = target;
    }

    T step() noexcept
    {
        const T next = current + (target - current) * coefficient;
        if (next == previous)
        {
            current = target;
            previous = target;
        }
        else
        {
            previous = current;
            current = next;
        }
        return current;
    }
};

// One-pole coefficient that covers 99 % of a step in the given time.
template <typename T> inline T coefficientForTime(T sampleRate, T milliseconds) noexcept
{
    constexpr T ln100 = static_cast<T>(4.6051702);
    return T(1) - std::exp(-ln100 / (sampleRate * static_cast<T>(0.001) * milliseconds));
}

namespace Compressor
{

template <typename T> class Fet
{
public:
    struct State
    {
        T sampleRate = T(44100);
        T ratio = T(1);
        T gainReductionDb = T(0);
        T thresholdDb = T(-12);
        bool sideChainEnabled = false;
        T saturation = T(0);
        T attackCoeff = T(0.9945996);
        T releaseCoeff = T(0.00026100874);
        T envelopeDb = T(0);
        OnePoleSmoother<T> ratioSmoother{T(1), T(1), T(0.0034748316), T(1)};
        OnePoleSmoother<T> thresholdSmoother{T(-12), T(-12), T(0.0034748316), T(-12)};
        OnePoleSmoother<T> inputGainSmoother{T(1), T(1), T(0.0052076578), T(1)};
        OnePoleSmoother<T> outputGainSmoother{T(1), T(1), T(0.0052076578), T(1)};
        OnePoleSmoother<T> sideChainGainSmoother{T(1), T(1), T(0.0052076578), T(1)};
        T floorDb = T(-96);
        T floorGain = T(1.5848926e-05);
    };

    Fet() : state(std::make_unique<State>()) {}

#if QMCOMP_WIDE_VECTORS
    // Whether the block path uses the 256-bit build of its loops: where the processor has them, unless a
    // test switches it off to compare. Both builds give the same samples.
    static inline bool useWideVectors = processorHasWideVectors();
#endif

    void init(T sampleRate)
    {
        auto& s = *state;
        s.sampleRate = sampleRate;
        const T gainCoeff = coefficientForTime(sampleRate, T(20));
        const T slowCoeff = coefficientForTime(sampleRate, T(30));
        s.inputGainSmoother.coefficient = gainCoeff;
        s.outputGainSmoother.coefficient = gainCoeff;
        s.sideChainGainSmoother.coefficient = gainCoeff;
        s.ratioSmoother.coefficient = slowCoeff;
        s.thresholdSmoother.coefficient = slowCoeff;
        restingConstants.valid = false;
    }

    void setSideChain(bool enabled)
    {
        state->sideChainEnabled = enabled;
        restingConstants.valid = false;
    }

    void setRatio(T r) noexcept
    {
        state->ratio = r;
        state->ratioSmoother.target = r;
        restingConstants.valid = false;
    }
    void setThreshold(T dB) noexcept
    {
        state->thresholdDb = dB;
        state->thresholdSmoother.target = dB;
        restingConstants.valid = false;
    }
    void setAttack(T ms) noexcept
    {
        state->attackCoeff = coefficientForTime(state->sampleRate, ms);
    }
    void setRelease(T ms) noexcept
    {
        state->releaseCoeff = coefficientForTime(state->sampleRate, ms);
    }
    void setInputGain(T g) noexcept
    {
        state->inputGainSmoother.target = g;
        restingConstants.valid = false;
    }
    void setOutputGain(T g) noexcept
    {
        state->outputGainSmoother.target = g;
        restingConstants.valid = false;
    }
    void setSideChainGain(T g) noexcept
    {
        state->sideChainGainSmoother.target = g;
        restingConstants.valid = false;
    }
    void setSaturation(T amount) noexcept
    {
        state->saturation = amount;
    }

    // Clears the envelope and puts every smoother at rest on its target; settings stay as they are.
    void reset() noexcept
    {
        auto& s = *state;
        s.envelopeDb = T(0);
        s.gainReductionDb = T(0);
        for (auto* smoother : {&s.ratioSmoother, &s.thresholdSmoother, &s.inputGainSmoother,
                               &s.outputGainSmoother, &s.sideChainGainSmoother})
            smoother->settle();
        restingConstants.valid = false;
    }

    // False once a non-finite value has entered the running state (it would never leave on its own).
    bool isStateFinite() const noexcept
    {
        const auto& s = *state;
        // At rest every smoother sits on its target, which the block path found finite (a NaN target never
        // counts as reached): only the envelope moves.
        if (restingConstants.valid)
            return std::isfinite(s.envelopeDb);
        return std::isfinite(s.envelopeDb) && std::isfinite(s.inputGainSmoother.current) &&
               std::isfinite(s.outputGainSmoother.current) &&
               std::isfinite(s.sideChainGainSmoother.current) && std::isfinite(s.ratioSmoother.current) &&
               std::isfinite(s.thresholdSmoother.current);
    }

    const State& getState() const noexcept
    {
        return *state;
    }
    T getGainReductionDb() const noexcept
    {
        return state->gainReductionDb;
    }

    void processMono(T& sample, T sideChain)
    {
        T right = sample;
        processStereo(sample, right, sideChain);
    }

    void processStereo(T& left, T& right, T sideChain)
    {
        auto& s = *state;
        restingConstants.valid = false; // the smoothers step

        if (s.sideChainEnabled)
            sideChain *= s.sideChainGainSmoother.step();

        const T inputGain = s.inputGainSmoother.step();
        left *= inputGain;
        right *= inputGain;

        const T detector =
            s.sideChainEnabled ? std::abs(sideChain) : (std::abs(left) + std::abs(right)) * T(0.5);
        // 20 log10(d), through the natural logarithm, which the C library computes considerably faster.
        const T levelDb = s.floorGain > detector ? s.floorDb : decibelsPerNeper<T> * std::log(detector);

        const T threshold = s.thresholdSmoother.step();
        const T ratio = s.ratioSmoother.step();
        const T target = levelDb > threshold ? (levelDb - threshold) * (T(1) - T(1) / ratio) : T(0);

        if (target != s.envelopeDb)
            s.envelopeDb +=
                (target - s.envelopeDb) * (target > s.envelopeDb ? s.attackCoeff : s.releaseCoeff);
        s.gainReductionDb = -s.envelopeDb;

        if (s.saturation > T(0))
            saturate<false>(s, left, right);

        // 10^(-env/20), written as an exponential because it is cheaper per sample.
        const T reduction = std::exp(s.envelopeDb * -nepersPerDecibel<T>);
        left *= reduction;
        right *= reduction;

        const T makeUp = s.outputGainSmoother.step();
        left *= makeUp;
        right *= makeUp;
    }

    // A block of stereo samples (mono when right is null), with the same result as processStereo (or
    // processMono) sample by sample. While every
    // smoother rests on its target (the usual case between setting changes) the per-block constants are
    // hoisted, the logarithm is skipped for levels clearly under the threshold, and the gain stage is
    // skipped while the envelope is exactly zero.
    // Whether the last block ran the 256-bit loops (for the tests that check they are used).
    bool lastBlockRanWide() const noexcept
    {
        return ranWide;
    }

    void processStereoBlock(T* left, T* right, const T* sideChain, size_t numSamples)
    {
        NoCompanion none;
        processStereoBlock(left, right, sideChain, numSamples, none);
    }

    // Something that follows the output as it is made, one chunk behind, and whose steps are recursions
    // too (the processor's level followers). Its steps over the chunk before run in the same loop as the
    // envelope of this one: two chains of dependent steps side by side instead of one after the other.
    // It is told of each chunk once that chunk's output is final (follow; being told of a new chunk
    // finishes the one before) and can finish it at any time (finish); the caller finishes the last chunk.
    // Single steps through the chunk it was told of last go through a copy of its state (begin, then
    // Steps::step, then end), which the loop keeps in registers: stepping the companion itself would put
    // a store and a load into each step, as the compiler cannot tell its state from the samples.
    struct NoCompanion
    {
        struct Steps
        {
            size_t remaining() const noexcept { return 0; }
            void step() noexcept {}
        };
        void follow(const T*, const T*, size_t) noexcept {}
        Steps begin() const noexcept { return {}; }
        void end(const Steps&) noexcept {}
        void finish() noexcept {}
    };

    template <typename Companion>
    void processStereoBlock(T* left, T* right, const T* sideChain, size_t numSamples, Companion& companion)
    {
        auto& s = *state;
        if (numSamples == 0)
            return;

        if (!restingConstants.valid && !isSettled())
        {
            for (size_t i = 0; i < numSamples; ++i)
            {
                const T sc = sideChain != nullptr ? sideChain[i] : T(0);
                if (right != nullptr)
                    processStereo(left[i], right[i], sc);
                else
                    processMono(left[i], sc);
            }
            companion.follow(left, right, numSamples);
            return;
        }

        // The constants of the last block are still good unless a setting or a per-sample step came since.
        const bool cameToRest = !restingConstants.valid;
        if (cameToRest)
        {
            if (s.thresholdSmoother.target != gainComputer.threshold ||
                s.ratioSmoother.target != gainComputer.ratio)
            {
                gainComputer.threshold = s.thresholdSmoother.target;
                gainComputer.ratio = s.ratioSmoother.target;
                gainComputer.slope = T(1) - T(1) / gainComputer.ratio;
                // Below this detector level the level in dB is under the threshold by far more than the
                // logarithm's rounding, so the target is zero whatever the logarithm would give.
                gainComputer.quietBelow = std::exp(gainComputer.threshold * nepersPerDecibel<T>) * T(0.9999);
            }
            restingConstants.k = Settled{
                s.sideChainGainSmoother.target, s.inputGainSmoother.target, s.outputGainSmoother.target,
                gainComputer.threshold,         gainComputer.slope,         gainComputer.quietBelow};
        }
        const Settled k = restingConstants.k;
        const bool saturating = s.saturation > T(0);
        T envelope = s.envelopeDb;
        ranWide = false;
#if QMCOMP_WIDE_VECTORS
        if (useWideVectors)
        {
            envelope =
                saturating
                    ? runChunksWide<true>(s, k, left, right, sideChain, numSamples, envelope, companion)
                    : runChunksWide<false>(s, k, left, right, sideChain, numSamples, envelope, companion);
            ranWide = true;
        }
        else
#endif
            envelope = saturating
                           ? runChunks<true>(s, k, left, right, sideChain, numSamples, envelope, companion)
                           : runChunks<false>(s, k, left, right, sideChain, numSamples, envelope, companion);

        // Under flush-to-zero a release stops about 1e-36 dB short of zero for good (its last steps flush to
        // nothing), which would keep quiet chunks from the short path for as long as the plug-in runs once
        // it has compressed. Below 1e-20 dB the gain is exactly 1 and the saturation blend silent, so that
        // rest is zero.
        if (std::abs(envelope) < T(1e-20))
            envelope = T(0);
        s.envelopeDb = envelope;
        s.gainReductionDb = -envelope;
        if (cameToRest)
        {
            for (auto* smoother :
                 {&s.ratioSmoother, &s.thresholdSmoother, &s.inputGainSmoother, &s.outputGainSmoother})
                smoother->previous = smoother->target;
            if (s.sideChainEnabled)
                s.sideChainGainSmoother.previous = s.sideChainGainSmoother.target;
            restingConstants.valid = true;
        }
    }

private:
    static constexpr size_t chunk = 64;

    // What the block path holds constant while every smoother rests.
    struct Settled
    {
        T sideChainGain, inputGain, makeUp, threshold, slope, quietBelow;
    };

    // The constants the block path last used, valid while the smoothers stay at rest on the same targets:
    // every setter, a reset and every per-sample step drop them, so only the first block after a change
    // looks at the smoothers.
    struct RestingConstants
    {
        bool valid = false;
        Settled k{};
    } restingConstants;

    // The gain computer: the reduction each detector level asks for, in dB. Branch-free, so it vectorises;
    // a chunk that stays clearly under the threshold skips the logarithm. Returns false for such a chunk,
    // whose targets are all zero.
    [[gnu::always_inline]] static bool computeTargetsBody(const State& s, const Settled& k, const T* detector,
                                                          T* target, size_t n) noexcept
    {
        int loud = 0;
        for (size_t i = 0; i < n; ++i)
            loud += detector[i] > k.quietBelow ? 1 : 0;
        if (loud == 0)
        {
            std::fill(target, target + n, T(0));
            return false;
        }
        // Locals, so that no load in the loop depends on a condition.
        const T floorGain = s.floorGain, floorDb = s.floorDb, threshold = k.threshold, slope = k.slope,
                quietBelow = k.quietBelow;
        for (size_t i = 0; i < n; ++i)
        {
            const T d = detector[i];
            // Computed for every sample, used only above the floor.
            const T logD = varnock::fastmath::log(d);
            const T levelDb = floorGain > d ? floorDb : decibelsPerNeper<T> * logD;
            const T over = levelDb > threshold ? (levelDb - threshold) * slope : T(0);
            target[i] = d > quietBelow ? over : T(0);
        }
        return true;
    }

    // Input and make-up gain only: the envelope rests at zero.
    static void applyGains(T* samples, const Settled& k, size_t n) noexcept
    {
        const T inputGain = k.inputGain, makeUp = k.makeUp;
        for (size_t i = 0; i < n; ++i)
            samples[i] = samples[i] * inputGain * makeUp;
    }

    // A chunk whose gain stage is still to run: its envelopes, and its output as far as worked out.
    struct PendingChunk
    {
        T* left = nullptr;
        T* right = nullptr;
        const T* envelopes = nullptr;
        size_t length = 0, done = 0;
        int outOfRange = 0;
        T outLeft[chunk], outRight[chunk];
    };

    // How many samples of the pending chunk's gain stage run between two runs of envelope steps.
    static constexpr size_t group = 16;

#if QMCOMP_WIDE_VECTORS
    // The same loops compiled for 256-bit registers. No fused multiply-add: lane by lane these are the
    // same operations, so the results are the same to the bit.
    template <bool saturating, typename Companion>
    __attribute__((target("avx2"))) static T runChunksWide(State& s, const Settled& k, T* left, T* right,
                                                           const T* sideChain, size_t numSamples, T envelope,
                                                           Companion& companion) noexcept
    {
        return runChunks<saturating>(s, k, left, right, sideChain, numSamples, envelope, companion);
    }
#endif

    // The block at rest, in chunks: the gain computer for every sample of a chunk (independent samples, so
    // the compiler runs several at a time), the envelope (the only recursion), then the gain stage (again
    // sample by sample independent). Each sample sees the same arithmetic as in processStereo. The gain
    // stage of a chunk with reduction runs one chunk late, in groups between the envelope steps of the next
    // chunk: its independent arithmetic fills the time that the envelope's dependent steps leave idle.
    // Returns the envelope at the end of the block.
    template <bool saturating, typename Companion>
    [[gnu::always_inline]] static T runChunks(State& s, const Settled& k, T* left, T* right,
                                              const T* sideChain, size_t numSamples, T envelope,
                                              Companion& companion) noexcept
    {
        const bool useSideChain = s.sideChainEnabled && sideChain != nullptr;
        PendingChunk pending;
        T envelopes[2][chunk];
        size_t current = 0;
        for (size_t start = 0; start < numSamples; start += chunk)
        {
            const size_t n = std::min(chunk, numSamples - start);
            T* l = left + start;
            T* r = right != nullptr ? right + start : nullptr;

            T detector[chunk];
            if (useSideChain)
                for (size_t i = 0; i < n; ++i)
                    detector[i] = std::abs(sideChain[start + i] * k.sideChainGain);
            else if (s.sideChainEnabled)
                std::fill(detector, detector + n, T(0));
            else if (r != nullptr)
                for (size_t i = 0; i < n; ++i)
                    detector[i] = (std::abs(l[i] * k.inputGain) + std::abs(r[i] * k.inputGain)) * T(0.5);
            else
                for (size_t i = 0; i < n; ++i)
                    detector[i] = (std::abs(l[i] * k.inputGain) + std::abs(l[i] * k.inputGain)) * T(0.5);

            T target[chunk];
            if (!computeTargetsBody(s, k, detector, target, n) && envelope == T(0))
            {
                // Quiet, with the envelope at rest: it stays at zero through the chunk, so only the gains
                // act.
                applyGains(l, k, n);
                if (r != nullptr)
                    applyGains(r, k, n);
                finishPending<saturating>(s, k, pending, companion);
                companion.follow(l, r, n);
                continue;
            }

            T* const envs = envelopes[current];
            bool anyReduction = false;
            auto steps = companion.begin();
            const size_t together = std::min(n, steps.remaining());
            // processStereo's step without its test for t == envelope: there (t - envelope) is exactly 0 and
            // the envelope stays as it is all the same. Selects instead of branches, which a programme that
            // crosses its envelope often would mispredict.
            const T attack = s.attackCoeff, release = s.releaseCoeff;
            size_t i = 0;
            while (i < n)
            {
                const size_t end = std::min(n, i + group);
                for (; i < end; ++i)
                {
                    const T t = target[i];
                    const T coefficient = t > envelope ? attack : release;
                    envelope += (t - envelope) * coefficient;
                    envs[i] = envelope;
                    anyReduction |= envelope != T(0);
                    if (i < together)
                        steps.step();
                }
                if (pending.done < pending.length)
                    reduceGroup<saturating>(s, k, pending);
            }
            companion.end(steps);
            finishPending<saturating>(s, k, pending, companion);

            if (anyReduction)
            {
                pending.left = l;
                pending.right = r;
                pending.envelopes = envs;
                pending.length = n;
                pending.done = 0;
                pending.outOfRange = 0;
                current ^= 1;
            }
            else
            {
                applyGains(l, k, n);
                if (r != nullptr)
                    applyGains(r, k, n);
                companion.follow(l, r, n);
            }
        }
        finishPending<saturating>(s, k, pending, companion);
        return envelope;
    }

    // The next group of the pending chunk's gain stage.
    template <bool saturating>
    [[gnu::always_inline]] static void reduceGroup(const State& s, const Settled& k, PendingChunk& p) noexcept
    {
        const size_t at = p.done, m = std::min(group, p.length - at);
        const T* rightIn = p.right != nullptr ? p.right + at : p.left + at; // mono reads its channel twice
        if (m == group)
            p.outOfRange += reduceRange<saturating>(s, k, p.envelopes + at, p.left + at, rightIn,
                                                    p.outLeft + at, p.outRight + at, group);
        else
            p.outOfRange += reduceRange<saturating>(s, k, p.envelopes + at, p.left + at, rightIn,
                                                    p.outLeft + at, p.outRight + at, m);
        p.done = at + m;
    }

    // The rest of the pending chunk's gain stage, its output written back, and the companion told.
    template <bool saturating, typename Companion>
    [[gnu::always_inline]] static void finishPending(State& s, const Settled& k, PendingChunk& p,
                                                     Companion& companion) noexcept
    {
        if (p.length == 0)
            return;
        while (p.done < p.length)
            reduceGroup<saturating>(s, k, p);
        if (p.outOfRange != 0)
        {
            // A sample beyond the saturation polynomial's range (never met with the settings the processor
            // uses): the chunk again, one sample at a time on the general form.
            for (size_t j = 0; j < p.length; ++j)
                reduceSample(s, k, p.envelopes[j], p.left[j], p.right != nullptr ? p.right[j] : p.left[j],
                             p.right != nullptr);
        }
        else
        {
            std::copy(p.outLeft, p.outLeft + p.length, p.left);
            if (p.right != nullptr)
                std::copy(p.outRight, p.outRight + p.length, p.right);
        }
        companion.follow(p.left, p.right, p.length);
        p.length = 0;
    }

    // The gain stage of samples with some reduction, branch-free so it vectorises, into the out arrays.
    // Returns how many samples fell outside the saturation polynomial's range.
    template <bool saturating>
    [[gnu::always_inline]] static int reduceRange(const State& s, const Settled& k, const T* envelopes,
                                                  const T* left, const T* rightIn, T* outLeft, T* outRight,
                                                  size_t n) noexcept
    {
        int outOfRange = 0;
        // Locals, so that no load in the loop depends on a condition.
        const T saturation = s.saturation, inputGain = k.inputGain, makeUp = k.makeUp;
        for (size_t i = 0; i < n; ++i)
        {
            const T e = envelopes[i];
            T l = left[i] * inputGain;
            T r = rightIn[i] * inputGain;
            if constexpr (saturating)
                outOfRange += blendInPlace(saturation, e, l, r);
            // At a zero envelope this is exactly 1, as if the stage were skipped.
            const T reduction = varnock::fastmath::exp(e * -nepersPerDecibel<T>);
            outLeft[i] = l * reduction * makeUp;
            outRight[i] = r * reduction * makeUp;
        }
        return outOfRange;
    }

    // One sample of the gain stage on the general form (any saturation argument).
    static void reduceSample(State& s, const Settled& k, T envelope, T& left, T& right, bool stereo) noexcept
    {
        T l = left * k.inputGain;
        T r = stereo ? right * k.inputGain : l;
        if (envelope != T(0))
        {
            if (s.saturation > T(0))
            {
                s.envelopeDb = envelope;
                saturateInline(s, l, r);
            }
            const T reduction = varnock::fastmath::exp(envelope * -nepersPerDecibel<T>);
            l *= reduction;
            r *= reduction;
        }
        left = l * k.makeUp;
        if (stereo)
            right = r * k.makeUp;
    }

    // True when every smoother the signal path steps rests on its target, so each of its steps would give
    // the target exactly.
    bool isSettled() const noexcept
    {
        const auto& s = *state;
        for (const auto* smoother :
             {&s.ratioSmoother, &s.thresholdSmoother, &s.inputGainSmoother, &s.outputGainSmoother})
            if (smoother->current != smoother->target)
                return false;
        // The side-chain gain only moves while the side chain is in use.
        return !s.sideChainEnabled || s.sideChainGainSmoother.current == s.sideChainGainSmoother.target;
    }

    // Blends in a tanh-shaped copy normalised to the mean level; it grows with the gain
    // reduction up to 12 dB and is silent while the compressor is idle.
    // The block path uses the inline tanh (its arguments stay far inside the polynomial's range here).
    template <bool inlineTanh> static void saturate(const State& s, T& left, T& right) noexcept
    {
        const auto tanh = [](T x) { return inlineTanh ? varnock::fastmath::tanh(x) : std::tanh(x); };
        const T mean = (std::abs(left) + std::abs(right)) * T(0.5);
        if (!(mean > T(1e-10)))
            return;

        const T a = s.saturation * std::min(T(1), s.envelopeDb / T(12));
        const T b = std::sqrt(std::max(T(0), a));
        const T k = tanh(a * b / T(20));
        if (!(std::abs(k) > T(1e-10)))
            return;

        const T scale = b * mean / k;
        const T invMean = T(1) / mean;
        left = left * (T(1) - b) + scale * tanh(k * left * invMean);
        right = right * (T(1) - b) + scale * tanh(k * right * invMean);
    }

    // The block path's form of the same blend. With x = k v / mean the tanh-shaped copy scale tanh(x) is
    // b v tanh(x) / x, and for the small x met here (|x| <= 2k <= 0.1) tanh(x) / x = 1 + x^2 Q(x^2), so the
    // blend v (1 - b) + scale tanh(x) is v + b v x^2 Q(x^2): one division per sample instead of two. One
    // form for the per-sample steps and the vectorised loop: written without branches, so the loop
    // vectorises, with what the caller needs to know to fall back to the general form.
    // Blends one stereo sample in place where the level and the copy's slope are above the floor (else it
    // stays as it is). Returns 1 when an argument lies outside the polynomial's range, where the caller
    // must take the general form from the sample as it was, and 0 otherwise.
    [[gnu::always_inline]] static int blendInPlace(T saturation, T envelopeDb, T& l, T& r) noexcept
    {
        const T mean = (std::abs(l) + std::abs(r)) * T(0.5);
        const T a = saturation * std::min(T(1), envelopeDb * T(1.0 / 12.0));
        const T b = std::sqrt(std::max(T(0), a));
        const T x = a * b * T(0.05);
        const T k = x + x * varnock::fastmath::tanhOverXMinusOne(x * x);
        const bool active = (mean > T(1e-10)) & (std::abs(k) > T(1e-10));
        const T kOverMean = k / (active ? mean : T(1));
        const T xl = kOverMean * l, xr = kOverMean * r;
        const bool fits = (std::abs(x) < T(0.625)) & (std::abs(xl) < T(0.625)) & (std::abs(xr) < T(0.625));
        const T sl = l + b * l * varnock::fastmath::tanhOverXMinusOne(xl * xl);
        const T sr = r + b * r * varnock::fastmath::tanhOverXMinusOne(xr * xr);
        l = active ? sl : l;
        r = active ? sr : r;
        return (active & !fits) ? 1 : 0;
    }

    static void saturateInline(const State& s, T& left, T& right) noexcept
    {
        T l = left, r = right;
        if (blendInPlace(s.saturation, s.envelopeDb, l, r) != 0)
        {
            saturate<true>(s, left, right); // outside the polynomial's range (never with these settings)
            return;
        }
        left = l;
        right = r;
    }

    std::unique_ptr<State> state;
    bool ranWide = false;

    // The block path's gain-computer constants and the threshold and ratio they were worked out for.
    struct GainComputer
    {
        T threshold = std::numeric_limits<T>::quiet_NaN(), ratio = T(1), slope = T(0), quietBelow = T(0);
    } gainComputer;
};

} // namespace Compressor
} // namespace QMCompEngine
