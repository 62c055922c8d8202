/*
 * Drives a TessaroAudioProcessor without a host, and makes and measures the signals that tests
 * send through it. The constructor fixes the layout and prepares the processor; after that, set
 * changes parameters and render or settle pushes audio through the same instance, so filter and
 * ramp state carries over from one call to the next. A test that needs steady values calls set,
 * then settle, then render. The functions in signals keep no state: some build buffers, others
 * read a level, tone amplitude or delay from a window of one.
 */
#include "ProcessorHarness.h"

#include <cmath>

ProcessorHarness::ProcessorHarness(double sampleRate, int blockSize, int channels)
    : proc(std::make_unique<TessaroAudioProcessor>()), rate(sampleRate), block(blockSize),
      numChannels(channels)
{
    // The count must be 1 or 2: anything but 1 selects a stereo layout, while numChannels keeps
    // the number as passed.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    const bool accepted = proc->setBusesLayout(layout);
    jassert(accepted);
    // jassert drops out of release builds, which would leave accepted unused and draw a warning.
    juce::ignoreUnused(accepted);
    // prepareToPlay does not store these values in the base class, so they are set first for code
    // that asks getSampleRate() or getBlockSize().
    proc->setRateAndBufferSizeDetails(sampleRate, blockSize);
    proc->prepareToPlay(sampleRate, blockSize);
}

void ProcessorHarness::set(const juce::String& id, float plainValue)
{
    varnock::setPlainValue(*proc->parameters, id, plainValue);
}

void ProcessorHarness::set(std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        set(id, value);
}

float ProcessorHarness::get(const juce::String& id) const
{
    // An unknown id yields a null pointer here, so the id must name an existing parameter.
    return proc->parameters->getRawParameterValue(id)->load();
}

void ProcessorHarness::processBlock(juce::AudioBuffer<float>& b)
{
    proc->processBlock(b, midi);
}

juce::AudioBuffer<float> ProcessorHarness::render(const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output(input.getNumChannels(), input.getNumSamples());
    juce::AudioBuffer<float> chunk(numChannels, block);

    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        const int n = juce::jmin(block, input.getNumSamples() - start);
        // Shrinks the last chunk without reallocating: 30000 samples in blocks of 512 give 58 full
        // blocks and one of 304.
        chunk.setSize(numChannels, n, false, false, true);
        // Clamping the channel repeats the last input channel, so a mono input feeds both sides of
        // a stereo processor. The input needs at least one channel.
        for (int ch = 0; ch < numChannels; ++ch)
            chunk.copyFrom(ch, 0, input, juce::jmin(ch, input.getNumChannels() - 1), start, n);
        proc->processBlock(chunk, midi);
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            output.copyFrom(ch, start, chunk, juce::jmin(ch, numChannels - 1), 0, n);
    }
    return output;
}

void ProcessorHarness::settle(double seconds)
{
    // The default 0.2 s at 48 kHz is 9600 samples, rendered as 18 blocks of 512 and one of 384;
    // the output is dropped.
    juce::AudioBuffer<float> silence(numChannels, (int)(seconds * rate));
    silence.clear(); // a new buffer's contents are undefined
    render(silence);
}

namespace signals
{
juce::AudioBuffer<float> sine(double frequency, double sampleRate, int length, float amplitude, int channels)
{
    juce::AudioBuffer<float> b(channels, length);
    for (int i = 0; i < length; ++i)
    {
        // The phase comes from the index in double precision, so it does not drift, and it is 0 at
        // sample 0, which toneDelay relies on.
        const auto v =
            (float)(amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
        for (int ch = 0; ch < channels; ++ch)
            b.setSample(ch, i, v);
    }
    return b;
}

juce::AudioBuffer<float> noise(int length, float amplitude, int channels, int seed)
{
    // A fixed seed repeats the same samples on each run; one generator fills the channels in turn,
    // so they differ from each other.
    juce::Random random(seed);
    juce::AudioBuffer<float> b(channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample(ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

juce::AudioBuffer<float> impulse(int length, int position, float amplitude, int channels)
{
    juce::AudioBuffer<float> b(channels, length);
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        b.setSample(ch, position, amplitude);
    return b;
}

juce::AudioBuffer<float> constant(int length, float value, int channels)
{
    juce::AudioBuffer<float> b(channels, length);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill(b.getWritePointer(ch), value, length);
    return b;
}

double rms(const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    // The length must be above zero, or the division below gives NaN.
    for (int i = start; i < start + length; ++i)
        sum += (double)b.getSample(channel, i) * b.getSample(channel, i);
    return std::sqrt(sum / length);
}

double peak(const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    return b.getMagnitude(channel, start, length);
}

double toDb(double linear)
{
    // The floor keeps log10 away from zero: silence reads as -240 dB.
    return 20.0 * std::log10(juce::jmax(1.0e-12, linear));
}

double toneAmplitude(const juce::AudioBuffer<float>& b, int channel, int start, int length, double frequency,
                     double sampleRate)
{
    double sc = 0, ss = 0, cc = 0, xs = 0, xc = 0;
    for (int i = start; i < start + length; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate;
        const double s = std::sin(w), c = std::cos(w), x = b.getSample(channel, i);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x * s;
        xc += x * c;
    }
    // Solves the normal equations for x = a sin + bb cos. The cross term sc keeps the fit right
    // when the window is not a whole number of cycles. At 0 Hz or half the sample rate the sines
    // vanish and det is zero.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double bb = (xc * ss - xs * sc) / det;
    return std::sqrt(a * a + bb * bb);
}
} // namespace signals

namespace signals
{
double toneDelay(const juce::AudioBuffer<float>& b, int channel, int start, int length, double frequency,
                 double sampleRate)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (int i = start; i < start + length; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate;
        const double s = std::sin(w), c = std::cos(w), x = b.getSample(channel, i);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x * s;
        xc += x * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;  // amplitude * cos(w d)
    const double bb = (xc * ss - xs * sc) / det; // -amplitude * sin(w d)
    double phase = std::atan2(-bb, a);
    // atan2 gives -pi to pi, and a delay over half a period comes out negative. At 1 kHz and 48
    // kHz, 40 samples read as -1.047, become 5.236 and convert back to 40.
    if (phase < 0)
        phase += 2.0 * juce::MathConstants<double>::pi;
    return phase * sampleRate / (2.0 * juce::MathConstants<double>::pi * frequency);
}
} // namespace signals
