#pragma once

#include <cmath>
#include <cstddef>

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
        attackCoeff = 1.0f;
        releasePole = std::exp(-1.0f / (releaseTime * sampleRate));
        releaseCoeff = 1.0f - releasePole;
    }

    float process(float x) noexcept
    {
        lastInput = std::abs(x);
        lastCoeff = lastInput > envelope ? attackCoeff : releaseCoeff;
        envelope += (lastInput - envelope) * lastCoeff;
        return envelope;
    }

    // The same as process() sample by sample, with the state held in registers for the block.
    void processBlock(const float* x, size_t numSamples) noexcept
    {
        if (numSamples == 0)
            return;
        float env = envelope, input = 0.0f, coeff = lastCoeff;
        for (size_t i = 0; i < numSamples; ++i)
        {
            input = std::abs(x[i]);
            coeff = input > env ? attackCoeff : releaseCoeff;
            env += (input - env) * coeff;
        }
        envelope = env;
        lastInput = input;
        lastCoeff = coeff;
    }

    float getEnvelope() const noexcept { return envelope; }

    void resetIfBroken() noexcept
    {
        if (!std::isfinite(envelope))
            envelope = 0.0f;
    }

private:
    float sampleRate = 44100.0f;
    float lastInput = 0.0f;
    float envelope = 0.0f;
    float attackCoeff = 1.0f;
    float releaseCoeff = 0.0f;
    float lastCoeff = 0.0f;
    float releasePole = 0.0f;
    float releaseTime = 0.1f;
};

} // namespace varnock
