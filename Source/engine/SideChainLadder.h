#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

namespace varnock
{

// The side chain's 24 dB/octave ladder high-pass: the framework's ladder filter (juce::dsp::LadderFilter in
// HPF24 mode at its default drive of 1.2, one channel) with the same table of its saturation, the same
// coefficients, smoothing and states, run on a shorter schedule. The framework's step goes through its
// four one-pole stages one after another, each waiting on the one before, then through the table lookup
// of the feedback: about seventy cycles of dependent arithmetic a sample. Each stage's output is the
// previous states' weighted sum plus a power of its gain times the new input stage, so all four follow
// from the feedback at once, and the last stage's share of the lookup comes from tables scaled in
// advance. The arithmetic is reordered, so the output differs from the framework's in rounding only
// (a few 1e-6 of full scale; a test holds it to 1e-5 of the framework's filter). The side chain's cutoff
// and resonance are fixed, so a new setting takes effect at once rather than gliding there as the
// framework's filter does: it is set before the filter starts (prepare, reset).
class SideChainLadder
{
public:
    SideChainLadder() noexcept
    {
        for (int j = 0; j < numPoints; ++j)
        {
            // The framework's table: tanh at evenly spaced points of [-5, 5], the last point repeated.
            const auto x = juce::jlimit(lutMin, lutMax,
                                        juce::jmap((float)j, 0.0f, (float)(numPoints - 1), lutMin, lutMax));
            table[(size_t)j] = std::tanh(x);
        }
        table[(size_t)numPoints] = table[(size_t)numPoints - 1];
        for (int j = 0; j < numPoints; ++j)
            slope[(size_t)j] = table[(size_t)j + 1] - table[(size_t)j];

        setSampleRate(1000.0f); // as the framework's filter starts, until prepared
        setResonance(0.0f);
    }

    void prepare(double sampleRate) noexcept
    {
        setSampleRate((float)sampleRate);
        reset();
    }

    void reset() noexcept { state = {}; }

    void setCutoffFrequencyHz(float hz) noexcept
    {
        cutoffHz = hz;
        updateCutoff();
    }

    void setResonance(float resonance) noexcept
    {
        // The framework maps resonance 0..1 to a feedback scale of 0.1..1.
        scaledResonance = juce::jmap(resonance, 0.1f, 1.0f);
    }

    // Filters n samples in place.
    void process(float* samples, int n) noexcept
    {
        const float a1 = cutoffTransform, r = scaledResonance;
        if (!(a1 == steady.a1 && r == steady.scaledResonance))
        {
            steady = design(a1, r);
            for (size_t j = 0; j < (size_t)numPoints; ++j)
            {
                lastStageTable[j] = steady.lastStageFeedback * table[j];
                lastStageSlope[j] = steady.lastStageFeedback * slope[j];
            }
        }
        // The states are stepped in a local copy the loop keeps in registers: stepped in place they would
        // be stored and loaded again on every sample's chain.
        const Coefficients c = steady;
        auto s = state;
        for (int i = 0; i < n; ++i)
            samples[i] = step(c, samples[i], s);
        state = s;
    }

private:
    static constexpr int numPoints = 128;
    static constexpr float lutMin = -5.0f, lutMax = 5.0f;
    static constexpr float lutScaler = (float)(numPoints - 1) / (lutMax - lutMin);
    static constexpr float lutOffset = -lutMin * lutScaler;
    // The framework's default drive and the gains it derives from it.
    static constexpr float drive = 1.2f;
    static constexpr float drive2 = drive * 0.04f + 0.96f;
    // HPF24's output mix, with the framework's output gain of 1.2.
    static constexpr float mix0 = 1.2f, mix1 = -4.0f * 1.2f, mix2 = 6.0f * 1.2f, mix3 = -4.0f * 1.2f,
                           mix4 = 1.2f;

    struct Coefficients
    {
        float a1 = -1.0f, scaledResonance = -1.0f; // what it was designed for
        float b0 = 0, b02 = 0, b03 = 0, b04 = 0;
        // The previous states' weights in each stage's output before the new input stage's share.
        float wb0 = 0, wb1 = 0;
        float wc0 = 0, wc1 = 0, wc2 = 0;
        float wd0 = 0, wd1 = 0, wd2 = 0, wd3 = 0;
        float we0 = 0, we1 = 0, we2 = 0, we3 = 0, we4 = 0;
        float feedback = 0;          // the input stage's weight on the saturated last stage
        float lastStageFeedback = 0; // the same carried through to the last stage
    };

    static Coefficients design(float a1, float scaledRes) noexcept
    {
        Coefficients c;
        c.a1 = a1;
        c.scaledResonance = scaledRes;
        const float g = a1 * -1.0f + 1.0f;
        const float b0 = g * 0.76923076923f, b1 = g * 0.23076923076f;
        c.b0 = b0;
        c.b02 = b0 * b0;
        c.b03 = c.b02 * b0;
        c.b04 = c.b03 * b0;
        // stage k = b1 s[k-1] + a1 s[k] + b0 stage(k-1), unrolled down to the input stage
        c.wb0 = b1;
        c.wb1 = a1;
        c.wc0 = b0 * b1;
        c.wc1 = b1 + b0 * a1;
        c.wc2 = a1;
        c.wd0 = c.b02 * b1;
        c.wd1 = b0 * b1 + c.b02 * a1;
        c.wd2 = b1 + b0 * a1;
        c.wd3 = a1;
        c.we0 = c.b03 * b1;
        c.we1 = c.b02 * b1 + c.b03 * a1;
        c.we2 = b0 * b1 + c.b02 * a1;
        c.we3 = b1 + b0 * a1;
        c.we4 = a1;
        c.feedback = scaledRes * -4.0f * gain2();
        c.lastStageFeedback = c.b04 * c.feedback;
        return c;
    }

    static float gain() noexcept { return std::pow(drive, -2.642f) * 0.6103f + 0.3903f; }
    static float gain2() noexcept { return std::pow(drive2, -2.642f) * 0.6103f + 0.3903f; }

    // The table position of x * inputScale, reached as the framework reaches it (the product clamped to
    // [-5, 5], then scaled), so both quantise the position alike. A NaN lands on the first point rather
    // than outside the table.
    static float tablePosition(float x, float inputScale) noexcept
    {
        float v = inputScale * x;
        v = v > lutMin ? v : lutMin;
        v = v < lutMax ? v : lutMax;
        return lutScaler * v + lutOffset;
    }

    float lookup(float position, int& index, float& fraction) const noexcept
    {
        index = (int)position;
        fraction = position - (float)index;
        return table[(size_t)index] + fraction * slope[(size_t)index];
    }

    // One sample. The last stage takes the feedback's share straight from the scaled tables, a few cycles
    // sooner than through the lookup's result.
    float step(const Coefficients& c, float x, std::array<float, 5>& s) const noexcept
    {
        int ix;
        float fx;
        const float dx = gainValue * lookup(tablePosition(x, drive), ix, fx);

        int iv;
        float fv;
        const float saturated = lookup(tablePosition(s[4], drive2), iv, fv);

        const float pb = c.wb0 * s[0] + c.wb1 * s[1];
        const float pc = (c.wc0 * s[0] + c.wc1 * s[1]) + c.wc2 * s[2];
        const float pd = (c.wd0 * s[0] + c.wd1 * s[1]) + (c.wd2 * s[2] + c.wd3 * s[3]);
        const float pe = ((c.we0 * s[0] + c.we1 * s[1]) + (c.we2 * s[2] + c.we3 * s[3])) + c.we4 * s[4];

        const float a = dx + c.feedback * saturated;
        const float rest = pe + c.b04 * dx;
        const float e = (rest + lastStageTable[(size_t)iv]) + fv * lastStageSlope[(size_t)iv];
        const float b = pb + c.b0 * a;
        const float cc = pc + c.b02 * a;
        const float d = pd + c.b03 * a;

        s = {a, b, cc, d, e};
        return a * mix0 + b * mix1 + cc * mix2 + d * mix3 + e * mix4;
    }

    void setSampleRate(float sampleRate) noexcept
    {
        cutoffScaler = (float)(-2.0 * juce::MathConstants<double>::pi) / sampleRate;
        updateCutoff();
    }

    void updateCutoff() noexcept { cutoffTransform = std::exp(cutoffHz * cutoffScaler); }

    std::array<float, numPoints + 1> table{};
    std::array<float, numPoints> slope{}, lastStageTable{}, lastStageSlope{};
    std::array<float, 5> state{};
    float cutoffTransform = 1.0f, scaledResonance = 0.1f;
    float cutoffHz = 200.0f, cutoffScaler = 0.0f;
    float gainValue = gain();
    Coefficients steady;
};

} // namespace varnock
