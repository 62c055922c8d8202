/*
 * Synthesises two stereo test signals in memory, so level measurements need no audio files. Each
 * generator writes its raw waveform into a buffer and then passes it through normaliseToRms, which
 * is why the amplitudes inside them matter only relative to each other. The noise comes from a
 * fixed seed, so the same rate and length give the same signal on each run.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Two short reference programmes at -18 dBFS RMS, used to level-match the factory presets and to check
// them: a drum-like loop (transient, wide dynamics) and a sustained harmonic line (voice, bass, keys).
namespace varnock::reference
{
// Scales the buffer by one gain, worked out over all channels together, so the left-right balance
// is kept. The buffer must not be empty or silent, as its RMS is the divisor. For -18 dB the
// target is about 0.126, so a measured 0.25 gives a gain near 0.5.
inline void normaliseToRms(juce::AudioBuffer<float>& b, double targetDb)
{
    double sum = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += (double)b.getSample(ch, i) * b.getSample(ch, i);
    const double rms = std::sqrt(sum / (double)(b.getNumChannels() * b.getNumSamples()));
    b.applyGain((float)(std::pow(10.0, targetDb / 20.0) / rms));
}

inline juce::AudioBuffer<float> drums(double rate, double seconds = 4.0)
{
    const int n = (int)(rate * seconds);
    juce::AudioBuffer<float> b(2, n);
    b.clear();
    // Snare and hat draw from this one sequence, so an added or removed draw changes all the noise
    // after it.
    juce::Random random(1234);
    const int step = (int)(rate * 0.125); // sixteenths at 120 BPM
    for (int s = 0; s * step < n; ++s)
    {
        const int start = s * step;
        const int pos = s % 16;
        // A hit lasts up to 0.4 s, longer than the 0.125 s step, so hits overlap; hence the
        // cleared buffer and addSample.
        for (int i = 0; start + i < n && i < (int)(rate * 0.4); ++i)
        {
            const double t = i / rate;
            float v = 0.0f;
            if (pos == 0 || pos == 6 || pos == 10) // kick
                v += (float)(0.9 *
                             std::sin(2 * juce::MathConstants<double>::pi * (50 + 90 * std::exp(-t * 30)) *
                                      t) *
                             std::exp(-t * 8));
            if (pos == 4 || pos == 12) // snare
                v += (float)((0.5 * (random.nextFloat() * 2 - 1) +
                              0.3 * std::sin(2 * juce::MathConstants<double>::pi * 190 * t)) *
                             std::exp(-t * 18));
            v += (float)(0.12 * (random.nextFloat() * 2 - 1) * std::exp(-t * 60)); // hat
            b.addSample(0, start + i, v);
            // Odd steps are quieter on the right, so the channels differ.
            b.addSample(1, start + i, v * (pos % 2 ? 0.8f : 1.0f));
        }
    }
    normaliseToRms(b, -18.0);
    return b;
}

inline juce::AudioBuffer<float> sustained(double rate, double seconds = 4.0)
{
    const int n = (int)(rate * seconds);
    juce::AudioBuffer<float> b(2, n);
    const double notes[] = {110.0, 146.8, 130.8, 98.0};
    double phase = 0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        // Four equal notes; the modulo keeps the index within the array.
        const int note = (int)(t / (seconds / 4)) % 4;
        const double f =
            notes[note] * (1.0 + 0.004 * std::sin(2 * juce::MathConstants<double>::pi * 5.5 * t));
        // Summing the phase keeps the wave continuous while vibrato and note changes move the
        // frequency.
        phase += 2 * juce::MathConstants<double>::pi * f / rate;
        const double local = std::fmod(t, seconds / 4);
        // Rises over 50 ms, while a decay from 1.0 towards 0.6 runs from the note's start.
        const double env = std::min(1.0, local * 20) * (0.6 + 0.4 * std::exp(-local * 3));
        double v = 0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(phase * h) / (h * (h % 2 ? 1.0 : 1.6));
        b.setSample(0, i, (float)(env * v));
        b.setSample(1, i, (float)(env * v * 0.9));
    }
    normaliseToRms(b, -18.0);
    return b;
}
} // namespace varnock::reference
