#pragma once

#include "engine/TessaroAudioProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

// A processor prepared at a rate, block size and layout, with parameters set by id and signals
// rendered through it block by block, the way a host drives it.
class ProcessorHarness
{
public:
    explicit ProcessorHarness(double sampleRate = 48000.0, int blockSize = 512, int channels = 2);

    void set(const juce::String& id, float plainValue);
    void set(std::initializer_list<std::pair<const char*, float>> values);
    float get(const juce::String& id) const;

    // Renders the whole signal in host blocks and returns the output.
    juce::AudioBuffer<float> render(const juce::AudioBuffer<float>& input);
    // Renders silence for the given time so ramps and smoothers settle.
    void settle(double seconds = 0.2);
    void processBlock(juce::AudioBuffer<float>& block);

    TessaroAudioProcessor& processor() { return *proc; }
    double sampleRate() const { return rate; }
    int blockSize() const { return block; }
    int latency() const { return proc->getLatencySamples(); }

private:
    std::unique_ptr<TessaroAudioProcessor> proc;
    double rate;
    int block;
    int numChannels;
    juce::MidiBuffer midi;
};

namespace signals
{
juce::AudioBuffer<float> sine(double frequency, double sampleRate, int length, float amplitude = 0.25f,
                              int channels = 2);
juce::AudioBuffer<float> noise(int length, float amplitude = 0.25f, int channels = 2, int seed = 1);
juce::AudioBuffer<float> impulse(int length, int position = 0, float amplitude = 1.0f, int channels = 2);
juce::AudioBuffer<float> constant(int length, float value, int channels = 2);

// RMS of one channel over [start, start + length).
double rms(const juce::AudioBuffer<float>& b, int channel, int start, int length);
double peak(const juce::AudioBuffer<float>& b, int channel, int start, int length);
double toDb(double linear);
// Amplitude of a known-frequency sinusoid in a window (least-squares fit).
double toneAmplitude(const juce::AudioBuffer<float>& b, int channel, int start, int length, double frequency,
                     double sampleRate);
} // namespace signals

namespace signals
{
// Delay in samples of a sinusoid of known frequency that started at phase 0 at sample 0,
// measured from its phase in a window (valid for delays shorter than one period).
double toneDelay(const juce::AudioBuffer<float>& b, int channel, int start, int length, double frequency,
                 double sampleRate);
} // namespace signals
