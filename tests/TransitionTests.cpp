// The sound at the edges of a change: a factor taken up again, power coming back, a fresh start, and the
// meters and latency as the factor changes.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace signals;

namespace
{
constexpr double fs = 48000.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

const char* factorName(int os)
{
    static const char* names[] = {"1x", "2x", "4x", "8x"};
    return names[juce::jlimit(0, 3, os)];
}

juce::AudioBuffer<float> silence(int length, int channels = 2)
{
    juce::AudioBuffer<float> b(channels, length);
    b.clear();
    return b;
}

// Noise with most of its energy low down, as music has, at about the given RMS.
juce::AudioBuffer<float> pinkish(int length, float rmsLevel, int seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> b(2, length);
    for (int ch = 0; ch < 2; ++ch)
    {
        float b0 = 0, b1 = 0, b2 = 0;
        for (int i = 0; i < length; ++i)
        {
            const float white = 2.0f * random.nextFloat() - 1.0f;
            b0 = 0.99765f * b0 + white * 0.0990460f;
            b1 = 0.96300f * b1 + white * 0.2965164f;
            b2 = 0.57000f * b2 + white * 1.0526913f;
            b.setSample(ch, i, b0 + b1 + b2 + white * 0.1848f);
        }
    }
    const double level = rms(b, 0, 0, length);
    b.applyGain((float)(rmsLevel / level));
    return b;
}

juce::AudioBuffer<float> join(std::initializer_list<const juce::AudioBuffer<float>*> parts)
{
    int length = 0;
    for (auto* p : parts)
        length += p->getNumSamples();
    juce::AudioBuffer<float> out(2, length);
    int at = 0;
    for (auto* p : parts)
    {
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, at, *p, ch, 0, p->getNumSamples());
        at += p->getNumSamples();
    }
    return out;
}

juce::AudioBuffer<float> slice(const juce::AudioBuffer<float>& b, int start, int length)
{
    juce::AudioBuffer<float> out(b.getNumChannels(), length);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        out.copyFrom(ch, 0, b, ch, start, length);
    return out;
}

double peakDb(const juce::AudioBuffer<float>& b, int start = 0, int length = -1)
{
    length = length < 0 ? b.getNumSamples() - start : length;
    double worst = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        worst = std::max(worst, (double)b.getMagnitude(ch, start, length));
    return worst > 0.0 ? 20.0 * std::log10(worst) : -400.0;
}

double differenceDb(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    double worst = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            worst = std::max(worst, (double)std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    return worst > 0.0 ? 20.0 * std::log10(worst) : -400.0;
}

double steepestStep(const juce::AudioBuffer<float>& b, int start, int end)
{
    double steepest = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = juce::jmax(1, start); i < end; ++i)
            steepest = std::max(steepest, (double)std::abs(b.getSample(ch, i) - b.getSample(ch, i - 1)));
    return steepest;
}

// The two ways out of the chain: the plug-in's own power switch and the host's bypass.
enum class Way
{
    powerSwitch,
    hostBypass
};

// Renders in host blocks, bypassed the given way or not.
juce::AudioBuffer<float> renderAs(ProcessorHarness& h, const juce::AudioBuffer<float>& input, Way way,
                                  bool bypassed)
{
    if (way == Way::powerSwitch)
    {
        h.set("poweR power", bypassed ? 0.0f : 1.0f);
        return h.render(input);
    }
    if (!bypassed)
        return h.render(input);
    juce::AudioBuffer<float> out(input.getNumChannels(), input.getNumSamples());
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += h.blockSize())
    {
        const int n = juce::jmin(h.blockSize(), input.getNumSamples() - start);
        auto block = slice(input, start, n);
        h.processor().processBlockBypassed(block, midi);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            out.copyFrom(ch, start, block, ch, 0, n);
    }
    return out;
}
} // namespace

// A factor's oversamplers hold the programme from when the factor was last used. Coming back to it after
// another factor (or none) and a stretch of silence must stay silent, not play a burst of that old audio,
// with the dry path alone as with the processed one, in both chains.
TEST(FactorChange, AFactorTakenUpAgainPlaysNothingOfItsOldAudio)
{
    const auto loud = pinkish((int)(0.3 * fs), 0.5f, 3);
    const auto quiet = silence((int)(0.3 * fs));
    for (const bool plain : {false, true})
        for (const float mix : {100.0f, 0.0f})
            for (int back = 0; back < 4; ++back)
                for (int away = 0; away < 4; ++away)
                {
                    if (away == back)
                        continue;
                    SCOPED_TRACE(juce::String(plain ? "plain" : "optimised") + " mix " + juce::String(mix) +
                                 ": " + factorName(back) + " -> " + factorName(away) + " -> " +
                                 factorName(back));
                    ProcessorHarness h(fs, 256);
                    h.processor().usePlainChain(plain);
                    h.set({{"knob7", mix}, {"knob2", 10.0f}, {"os", (float)back}});
                    h.render(loud);
                    h.set("os", (float)away);
                    h.render(quiet);
                    h.set("os", (float)back);
                    EXPECT_LT(peakDb(h.render(quiet)), -120.0);
                }
}

// Power (or the host's bypass) coming back starts the chain as a fresh instance would start it from that
// moment: a compressor clamped down by the loud passage before the bypass would duck a quiet passage after
// it, and the oversamplers would replay that passage's tail. After the crossfade the output is exactly
// what a fresh instance makes of the same audio.
TEST(BypassSwitch, BackOnTheChainStartsAsAFreshInstance)
{
    const int fade = (int)std::lround(0.01 * fs);
    const auto loud = pinkish((int)(0.5 * fs), 0.5f, 5);
    const auto during = pinkish((int)(0.3 * fs), 0.3f, 6);
    const int after = (int)(0.4 * fs);
    const auto tone = sine(1000.0, fs, after, 0.01f); // -40 dBFS
    for (const auto way : {Way::powerSwitch, Way::hostBypass})
        for (int os = 0; os < 4; ++os)
            for (const float fast : {1.0f, 0.0f})
            {
                SCOPED_TRACE(juce::String(way == Way::powerSwitch ? "power switch" : "host bypass") + " " +
                             factorName(os) + (fast > 0.5f ? " FAST" : " SLOW"));
                const std::initializer_list<std::pair<const char*, float>> settings = {
                    {"os", (float)os}, {"AttacK power", fast}, {"knob2", 20.0f},
                    {"knob3", 60.0f},  {"knob6", 14000.0f},    {"TypeC power", 1.0f}};
                ProcessorHarness switched(fs, 256), fresh(fs, 256);
                switched.set(settings);
                switched.render(loud);
                renderAs(switched, during, way, true);
                const auto resumed = renderAs(switched, tone, way, false);

                fresh.set(settings);
                const auto reference = fresh.render(tone);
                const int settled = fade + switched.latency() + 1;
                EXPECT_LT(differenceDb(resumed, reference, settled, after), -100.0)
                    << "against an output at " << peakDb(reference) << " dBFS";
            }
}

// The switch in either direction is a crossfade between the delayed input and the processed signal: no
// sample-to-sample step is steeper than the signal's own steepest, on a sine, a drum hit and DC (faded in,
// so that its own steps are small).
TEST(BypassSwitch, EachDirectionCrossfadesWithoutAClick)
{
    const int length = (int)(0.6 * fs), switchAt = (int)(0.3 * fs), fade = (int)std::lround(0.01 * fs);
    struct Programme
    {
        const char* name;
        std::function<float(int)> sample;
    };
    const Programme programmes[] = {
        {"sine 1 kHz", [](int i) { return (float)(0.5 * std::sin(twoPi * 1000.0 * i / fs)); }},
        {"drum hit in the crossfade",
         [switchAt](int i)
         {
             const int t = i - switchAt - 100;
             if (t < 0)
                 return 0.0f;
             const double s = t / fs;
             return (float)(0.8 * std::exp(-s * 25.0) *
                            std::sin(twoPi * (60.0 + 140.0 * std::exp(-s * 40.0)) * s));
         }},
        {"DC",
         [](int i)
         {
             return (float)(0.5 * (i < 2400
                                       ? 0.5 - 0.5 * std::cos(juce::MathConstants<double>::pi * i / 2400.0)
                                       : 1.0));
         }},
    };
    for (const auto& programme : programmes)
        for (const auto way : {Way::powerSwitch, Way::hostBypass})
            for (const bool on : {true, false}) // switching the chain on, or off
                for (int os : {0, 3})
                {
                    SCOPED_TRACE(juce::String(programme.name) +
                                 (way == Way::powerSwitch ? ", power" : ", host") + (on ? " on " : " off ") +
                                 factorName(os));
                    juce::AudioBuffer<float> input(2, length);
                    for (int i = 0; i < length; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            input.setSample(ch, i, programme.sample(i));
                    ProcessorHarness h(fs, 128), unswitched(fs, 128);
                    for (auto* p : {&h, &unswitched})
                        p->set({{"os", (float)os}, {"knob2", 10.0f}, {"TypeD power", 1.0f}});
                    const auto before = renderAs(h, slice(input, 0, switchAt), way, on);
                    const auto afterSwitch = renderAs(h, slice(input, switchAt, length - switchAt), way, !on);
                    const auto output = join({&before, &afterSwitch});
                    const auto processed = unswitched.render(input);

                    const double own =
                        std::max(steepestStep(input, 0, length), steepestStep(processed, 0, length));
                    const double duringFade = steepestStep(output, switchAt - 1, switchAt + fade + 10);
                    EXPECT_LE(duringFade, own);
                    // The fade's end: all processed when switching on, all delayed input when switching off.
                    const int end = switchAt + fade + h.latency() + 1;
                    if (on)
                    {
                        EXPECT_GT(differenceDb(output, input, end, length), -60.0);
                    }
                    for (int i = end; i < length && !on; ++i)
                        ASSERT_EQ(output.getSample(0, i), input.getSample(0, i - h.latency())) << i;
                }
}

// The latency told to the host is the oversamplers' delay to the nearest whole sample, so that after the
// host's compensation the processed track lands within half a sample of where it belongs, and a bypass
// (which delays by the whole samples told) meets the processed signal closely enough not to be heard.
TEST(Latency, TheReportedLatencyIsTheNearestWholeSampleOfTheMeasuredDelay)
{
    const int length = 24000;
    for (int os = 1; os < 4; ++os)
    {
        SCOPED_TRACE(factorName(os));
        ProcessorHarness probe(fs, 512);
        probe.set("os", (float)os);
        probe.settle(0.01);
        const int reported = probe.latency();
        ASSERT_EQ(reported, TessaroAudioProcessor::latencyForIndex(os));

        for (const double f : {50.0, 200.0})
        {
            ProcessorHarness h(fs, 512);
            h.set({{"os", (float)os}, {"knob7", 0.0f}}); // the dry path: the oversamplers' delay alone
            const auto out = h.render(sine(f, fs, length, 0.5f));
            EXPECT_NEAR(toneDelay(out, 0, length / 2, length / 2, f, fs), reported, 0.5) << f << " Hz";
        }

        // Bypassed against processed at MIX 0 %: what a toggle of POWER changes. With a whole sample less
        // (what truncating the delay gives at 8x) it changes more.
        for (const double f : {1000.0, 10000.0})
        {
            const auto input = sine(f, fs, length, 0.5f);
            ProcessorHarness h(fs, 512);
            h.set({{"os", (float)os}, {"knob7", 0.0f}});
            const auto processed = h.render(input);
            auto mismatchDb = [&](int delay)
            {
                juce::AudioBuffer<float> difference(1, length / 2);
                for (int i = 0; i < length / 2; ++i)
                {
                    const int at = length / 2 + i;
                    difference.setSample(0, i, processed.getSample(0, at) - input.getSample(0, at - delay));
                }
                return toDb(peak(difference, 0, 0, length / 2) / 0.5);
            };
            const double atReported = mismatchDb(reported);
            // Low down the nearest whole sample is the best a whole-sample bypass can do; at 8x truncating
            // (4 samples) was almost a sample off, audible even at 10 kHz.
            if (f < 2000.0)
            {
                EXPECT_LT(atReported, mismatchDb(reported - 1)) << f << " Hz";
                EXPECT_LT(atReported, mismatchDb(reported + 1)) << f << " Hz";
            }
            if (os == 3)
            {
                EXPECT_LT(atReported, mismatchDb(4) - 3.0) << f << " Hz";
            }
        }
    }
}

// A fresh instance starts at its parameters' gains: what plays first after the plug-in is inserted or a
// project opened keeps its attack. The first 5 ms come out at the steady level.
TEST(FreshStart, TheFirstSamplesComeOutAtTheSteadyLevel)
{
    const int length = (int)(0.3 * fs), window = (int)(0.005 * fs);
    for (int os : {0, 3})
        for (const float autoGain : {1.0f, 0.0f})
            for (const float mix : {100.0f, 50.0f})
                for (const float fast : {1.0f, 0.0f})
                {
                    SCOPED_TRACE(juce::String(factorName(os)) + " auto gain " + juce::String(autoGain) +
                                 " mix " + juce::String(mix) + (fast > 0.5f ? " FAST" : " SLOW"));
                    TessaroAudioProcessor p;
                    for (const auto& [id, value] :
                         {std::pair{"os", (float)os}, std::pair{"autoGain", autoGain},
                          std::pair{"knob7", mix}, std::pair{"AttacK power", fast}, std::pair{"knob2", 5.0f}})
                        varnock::setPlainValue(*p.parameters, id, value);
                    p.setRateAndBufferSizeDetails(fs, 512);
                    p.prepareToPlay(fs, 512);
                    auto buffer = sine(1000.0, fs, length, 0.1f); // -20 dBFS from the first sample
                    juce::MidiBuffer midi;
                    for (int start = 0; start < length; start += 512)
                    {
                        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, start,
                                                       juce::jmin(512, length - start));
                        p.processBlock(block, midi);
                    }
                    const int latency = p.getLatencySamples();
                    const double first = toDb(rms(buffer, 0, latency, window));
                    const double steady = toDb(rms(buffer, 0, length - window, window));
                    EXPECT_NEAR(first, steady, 1.0);
                }
}

// The output followers and the needle move alike at every factor: the published envelope takes a tone at
// once and releases in the same time, and the needle rises and falls in the same time.
TEST(Meters, TheBallisticsAreTheSameAtEveryFactor)
{
    const int toneLength = (int)(0.3 * fs), tail = (int)(0.6 * fs), block = 8;
    struct Times
    {
        double envelopeAttack, envelopeRelease, needleAttack, needleRelease;
    };
    std::vector<Times> times;
    for (int os = 0; os < 4; ++os)
    {
        ProcessorHarness h(fs, block);
        h.set({{"os", (float)os}, {"knob2", 12.0f}, {"autoGain", 0.0f}});
        const auto tone = sine(1000.0, fs, toneLength, 0.5f);
        const auto quiet = silence(tail);
        const auto input = join({&tone, &quiet});
        std::vector<float> envelope, needle;
        auto& p = h.processor();
        for (int start = 0; start < input.getNumSamples(); start += block)
        {
            auto b = slice(input, start, block);
            h.processBlock(b);
            envelope.push_back(p.outputLeft.envelope.load());
            needle.push_back(p.gainReductionNeedle.load());
        }
        const int toneBlocks = toneLength / block;
        const float envelopeTop = envelope[(size_t)toneBlocks - 1],
                    needleTop = needle[(size_t)toneBlocks - 1];
        ASSERT_GT(needleTop, 0.3f) << "the tone must move the needle";
        auto firstAtOrAbove = [](const std::vector<float>& v, size_t from, float level)
        {
            for (size_t i = from; i < v.size(); ++i)
                if (v[i] >= level)
                    return (double)(i - from);
            return (double)v.size();
        };
        auto firstBelow = [](const std::vector<float>& v, size_t from, float level)
        {
            for (size_t i = from; i < v.size(); ++i)
                if (v[i] < level)
                    return (double)(i - from);
            return (double)v.size();
        };
        const double ms = 1000.0 * block / fs; // one block
        times.push_back({firstAtOrAbove(envelope, 0, 0.9f * envelopeTop) * ms,
                         firstBelow(envelope, (size_t)toneBlocks, 0.1f * envelopeTop) * ms,
                         firstAtOrAbove(needle, 0, 0.9f * needleTop) * ms,
                         firstBelow(needle, (size_t)toneBlocks, 0.5f * needleTop) * ms});
    }
    for (int os = 1; os < 4; ++os)
    {
        SCOPED_TRACE(factorName(os));
        const auto& t = times[(size_t)os];
        const auto& one = times[0];
        // Taking the tone at once: within the first millisecond (the oversamplers' delay) at every factor.
        EXPECT_LE(t.envelopeAttack, 1.0);
        EXPECT_LE(one.envelopeAttack, 1.0);
        EXPECT_NEAR(t.envelopeRelease, one.envelopeRelease, 0.05 * one.envelopeRelease);
        EXPECT_NEAR(t.needleAttack, one.needleAttack, std::max(0.05 * one.needleAttack, 1.0));
        EXPECT_NEAR(t.needleRelease, one.needleRelease, 0.05 * one.needleRelease);
    }
    // The follower releases over 100 ms per 1/e: 230 ms to -20 dB.
    EXPECT_NEAR(times[0].envelopeRelease, 230.0, 10.0);
}
