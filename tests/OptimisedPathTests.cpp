// The optimised processor must sound exactly like the plain chain (every stage on every block, sample by
// sample): music-like signals through both at every factor, both ATK modes and every TYPE must null.
#include "CpuFeatures.h"
#include "ProcessorHarness.h"

#include "engine/FastMath.h"
#include "engine/PolyphaseOversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Drum-like hits, a bass line, a chord and noise, with quiet passages so the compressor both works and
// releases, stereo with different content per side.
juce::AudioBuffer<float> musicLikeSignal(int length)
{
    juce::AudioBuffer<float> b(2, length);
    juce::Random random(11);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double beat = std::fmod(t, 0.5);
        const double kick =
            std::exp(-beat * 18.0) * std::sin(twoPi * (50.0 + 90.0 * std::exp(-beat * 30.0)) * t);
        const double bass = 0.3 * std::sin(twoPi * (t < 1.0 ? 55.0 : 73.4) * t);
        const double chord = 0.12 * (std::sin(twoPi * 261.6 * t) + std::sin(twoPi * 329.6 * t) +
                                     std::sin(twoPi * 392.0 * t + 0.3));
        const double hat = std::fmod(t, 0.125) < 0.02 ? 0.15 * (random.nextDouble() * 2.0 - 1.0) : 0.0;
        const double gate = (t > 1.4 && t < 1.7) ? 0.02 : 1.0; // a quiet passage
        b.setSample(0, i, (float)(gate * (0.7 * kick + bass + chord + hat)));
        b.setSample(1, i, (float)(gate * (0.6 * kick + 0.8 * bass - chord + 0.5 * hat)));
    }
    return b;
}

double peakDifferenceDb(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start = 0,
                        int end = -1)
{
    double worst = 0.0;
    end = end < 0 ? a.getNumSamples() : end;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            worst = std::max(worst, (double)std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    return worst > 0.0 ? 20.0 * std::log10(worst) : -400.0;
}

struct Pair
{
    ProcessorHarness optimised, reference;
    explicit Pair(double sampleRate = rate) : optimised(sampleRate), reference(sampleRate)
    {
        reference.processor().usePlainChain(true);
    }
    void set(const char* id, float value)
    {
        optimised.set(id, value);
        reference.set(id, value);
    }
};

double peakDb(const juce::AudioBuffer<float>& b, int start = 0, int end = -1)
{
    end = end < 0 ? b.getNumSamples() : end;
    double worst = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        worst = std::max(worst, (double)b.getMagnitude(ch, start, end - start));
    return worst > 0.0 ? 20.0 * std::log10(worst) : -400.0;
}

// Programmes that hold the chain in one state for long: a sustained bass that keeps the compressor and the
// side chain's high-pass working hard, DC, and a square wave's edges.
struct Programme
{
    const char* name;
    double (*sample)(double t);
    bool sustainedBass;
};
const Programme heldProgrammes[] = {
    {"bass 45 Hz at 0.85",
     [](double t) { return 0.85 * std::sin(juce::MathConstants<double>::twoPi * 45.0 * t); }, true},
    {"bass 55 Hz at 0.9",
     [](double t) { return 0.9 * std::sin(juce::MathConstants<double>::twoPi * 55.0 * t); }, true},
    {"DC 0.5", [](double) { return 0.5; }, false},
    {"square 100 Hz at 0.5", [](double t) { return std::fmod(t * 100.0, 1.0) < 0.5 ? 0.5 : -0.5; }, false},
};

// How far below the output the two chains' difference must stay. Everywhere -100 dB, except for a sustained
// bass in ATK SLOW: the side chain's ladder rounds differently from the framework's (its arithmetic is
// reordered for speed), and a 24 dB/octave high-pass 2.5 octaves above the bass leaves a residue of about
// 2e-3 of its input, so the rounding is a larger share of what reaches the detector. The gain then differs
// by about 0.003 dB: measured -69.7 dB relative at worst (45 Hz at 0.85, SMASH 25, 96 kHz).
double allowedDb(const Programme& p, bool fast)
{
    return p.sustainedBass && !fast ? -65.0 : -100.0;
}

juce::AudioBuffer<float> render(const Programme& p, double sampleRate, double seconds)
{
    juce::AudioBuffer<float> b(2, (int)(seconds * sampleRate));
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample(ch, i, (float)p.sample(i / sampleRate));
    return b;
}
} // namespace

TEST(OptimisedPath, NullsAgainstThePlainChain)
{
    const auto input = musicLikeSignal((int)(2.0 * rate));
    const char* types[] = {"TypeA power", "TypeB power", "TypeC power", "TypeD power"};

    for (int os = 0; os < 4; ++os)
        for (const float fast : {1.0f, 0.0f})
            for (int type = 0; type < 4; ++type)
                for (const float mix : {100.0f, 70.0f})
                {
                    SCOPED_TRACE("os " + juce::String(os) + " fast " + juce::String(fast) + " type " +
                                 juce::String(type + 1) + " mix " + juce::String(mix));
                    Pair pair;
                    pair.set("os", (float)os);
                    pair.set("AttacK power", fast);
                    pair.set(types[type], 1.0f);
                    pair.set("knob1", 4.0f);
                    pair.set("knob2", 14.0f);
                    pair.set("knob7", mix);
                    pair.set("knob3", 40.0f);
                    pair.set("knob6", 12000.0f);
                    const auto a = pair.optimised.render(input);
                    const auto b = pair.reference.render(input);
                    EXPECT_LT(peakDifferenceDb(a, b), -100.0);
                    // The side chain's ladder rounds differently from the framework's (its own test holds
                    // it to 1e-5), which moves the needle in the sixth decimal at most.
                    EXPECT_NEAR(pair.optimised.processor().gainReductionNeedle.load(),
                                pair.reference.processor().gainReductionNeedle.load(), 1e-5);
                }
}

TEST(OptimisedPath, NullsOnHeldProgrammes)
{
    for (const auto& programme : heldProgrammes)
        for (const double sampleRate : {48000.0, 96000.0})
            for (int os = 0; os < 4; ++os)
                for (const float fast : {1.0f, 0.0f})
                {
                    SCOPED_TRACE(juce::String(programme.name) + " at " + juce::String(sampleRate) + " os " +
                                 juce::String(os) + (fast > 0.5f ? " FAST" : " SLOW"));
                    Pair pair(sampleRate);
                    pair.set("os", (float)os);
                    pair.set("AttacK power", fast);
                    pair.set("knob2", 25.0f);
                    pair.set("TypeD power", 1.0f);
                    const auto input = render(programme, sampleRate, 1.0);
                    const auto a = pair.optimised.render(input);
                    const auto b = pair.reference.render(input);
                    EXPECT_LT(peakDifferenceDb(a, b) - peakDb(b), allowedDb(programme, fast > 0.5f))
                        << "against an output at " << peakDb(b) << " dBFS";
                }
}

// Stages that stop while their output is unused (the side chain in FAST, the dry path at MIX 100 %) restart
// from rest when they are needed again, in both chains alike: the plain chain runs them all the time but
// restarts them at the same moments, so the two null through the switch too.
TEST(OptimisedPath, AStageRestartingFromRestNullsThroughTheSwitch)
{
    struct Switch
    {
        const char* name;
        const char* id;
        float before, after;
    };
    const Switch switches[] = {
        {"FAST to SLOW (side chain restarts)", "AttacK power", 1.0f, 0.0f},
        {"mix 100 % to 60 % (dry path restarts)", "knob7", 100.0f, 60.0f},
    };
    const int length = (int)(1.5 * rate), switchAt = (int)(0.75 * rate);
    const Programme music{"music", nullptr, false};
    for (const auto* programme : {&music, &heldProgrammes[0], &heldProgrammes[2]})
    {
        const auto input =
            programme->sample == nullptr ? musicLikeSignal(length) : render(*programme, rate, 1.5);
        juce::AudioBuffer<float> first(2, switchAt), second(2, length - switchAt);
        for (int ch = 0; ch < 2; ++ch)
        {
            first.copyFrom(ch, 0, input, ch, 0, switchAt);
            second.copyFrom(ch, 0, input, ch, switchAt, second.getNumSamples());
        }
        for (const auto& sw : switches)
            for (int os = 0; os < 4; ++os)
            {
                SCOPED_TRACE(juce::String(programme->name) + ", " + sw.name + " os " + juce::String(os));
                Pair pair;
                for (auto* h : {&pair.optimised, &pair.reference})
                    h->set({{"os", (float)os}, {"knob2", 25.0f}, {sw.id, sw.before}});
                EXPECT_LT(peakDifferenceDb(pair.optimised.render(first), pair.reference.render(first)),
                          -100.0);
                pair.set(sw.id, sw.after);
                const auto a = pair.optimised.render(second);
                const auto b = pair.reference.render(second);
                const bool endsFast = juce::String(sw.id) == "AttacK power" ? sw.after > 0.5f : true;
                EXPECT_LT(peakDifferenceDb(a, b) - peakDb(b), allowedDb(*programme, endsFast))
                    << "against an output at " << peakDb(b) << " dBFS";
            }
    }
}

// The inline functions the block loops use agree with the library's to a few units in the last place.
TEST(InlineMaths, AgreeWithTheLibraryToFloatRounding)
{
    struct Case
    {
        const char* name;
        float (*inlineForm)(float);
        float (*library)(float);
        float from, to;
    };
    const Case cases[] = {
        {"atan", varnock::fastmath::atan, [](float x) { return std::atan(x); }, -1.0e4f, 1.0e4f},
        {"atan near 0", varnock::fastmath::atan, [](float x) { return std::atan(x); }, -3.0f, 3.0f},
        {"tanh", varnock::fastmath::tanh, [](float x) { return std::tanh(x); }, -2.0f, 2.0f},
        {"exp", varnock::fastmath::exp, [](float x) { return std::exp(x); }, -80.0f, 80.0f},
        {"exp near 0", varnock::fastmath::exp, [](float x) { return std::exp(x); }, -2.0f, 2.0f},
        {"log", varnock::fastmath::log, [](float x) { return std::log(x); }, 1.0e-30f, 1.0e30f},
        {"log near 1", varnock::fastmath::log, [](float x) { return std::log(x); }, 0.25f, 4.0f},
    };
    for (const auto& c : cases)
    {
        double worst = 0.0;
        constexpr int steps = 200000;
        const bool logarithmic = c.from > 0.0f && c.to / c.from > 1.0e6f;
        for (int i = 0; i <= steps; ++i)
        {
            const double t = (double)i / steps;
            const float x = logarithmic ? (float)(c.from * std::pow((double)c.to / c.from, t))
                                        : (float)(c.from + (c.to - c.from) * t);
            const double expected = c.library(x);
            const double error = std::abs(c.inlineForm(x) - expected);
            // Relative error, measured against at least the float spacing near 1 for results near 0.
            worst = std::max(worst, error / std::max(std::abs(expected), 1.0e-6));
        }
        EXPECT_LT(worst, 5.0e-7) << c.name;
    }

    // The compressor relies on a zero envelope giving a gain of exactly one.
    EXPECT_EQ(varnock::fastmath::exp(0.0f), 1.0f);
    EXPECT_EQ(varnock::fastmath::exp(-0.0f), 1.0f);
}

// The oversampler that runs both channels together gives the framework's samples exactly, going up and
// coming down, for every factor, mono and stereo, over blocks of changing length and across a reset. The
// first blocks are shorter than the cascade is deep, so its stages start and finish within one block.
TEST(OptimisedPath, OversamplerMatchesTheFrameworkSampleForSample)
{
    using Framework = juce::dsp::Oversampling<float>;
    for (int stages = 1; stages <= 3; ++stages)
        for (int channels = 1; channels <= 2; ++channels)
        {
            SCOPED_TRACE("stages " + juce::String(stages) + " channels " + juce::String(channels));
            Framework framework((size_t)channels, (size_t)stages, Framework::filterHalfBandPolyphaseIIR, true,
                                false);
            framework.initProcessing(512);
            varnock::PolyphaseOversampler ours(channels, stages, 512);
            EXPECT_EQ(ours.getLatencyInSamples(), framework.getLatencyInSamples());

            juce::Random random(stages * 10 + channels);
            const int shortLengths[] = {1, 2, 3, 1};
            for (int round = 0; round < 16; ++round)
            {
                if (round == 7)
                {
                    framework.reset();
                    ours.reset();
                }
                const int length =
                    round < (int)std::size(shortLengths) ? shortLengths[round] : 1 + random.nextInt(512);
                juce::AudioBuffer<float> a(channels, length), b(channels, length);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                        a.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
                b.makeCopyOf(a);
                juce::dsp::AudioBlock<float> blockA(a), blockB(b);

                auto upA = framework.processSamplesUp(blockA);
                auto upB = ours.processSamplesUp(blockB);
                ASSERT_EQ(upA.getNumSamples(), upB.getNumSamples());
                for (size_t ch = 0; ch < (size_t)channels; ++ch)
                    for (size_t i = 0; i < upA.getNumSamples(); ++i)
                    {
                        ASSERT_EQ(upA.getSample((int)ch, (int)i), upB.getSample((int)ch, (int)i)) << i;
                        // Something non-linear in between, as the core does.
                        upA.setSample((int)ch, (int)i, std::tanh(3.0f * upA.getSample((int)ch, (int)i)));
                        upB.setSample((int)ch, (int)i, std::tanh(3.0f * upB.getSample((int)ch, (int)i)));
                    }
                framework.processSamplesDown(blockA);
                ours.processSamplesDown(blockB);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << i;
            }
        }
}

// A follower over a block ends where stepping it sample by sample would, up to rounding: blocks of every
// length around the four quarters the block path splits them into, over a loud start that then releases, a
// swell, silence and a lone spike.
TEST(OptimisedPath, AFollowerOverABlockEndsWhereSampleBySampleSteppingDoes)
{
    const auto signal = [](int shape, size_t i)
    {
        const float t = (float)i;
        switch (shape)
        {
        // Loud samples now and then with long releases between, a swell, silence, and lone spikes: every
        // shape but silence moves within the two blocks at every length, the shortest included.
        case 0:
            return i % 97 == 0 ? 0.9f : 0.001f * std::sin(0.3f * t);
        case 1:
            return (0.6f + 0.5f * std::sin(0.01f * t)) * std::sin(0.2f * t);
        case 2:
            return 0.0f;
        default:
            return i % 37 == 1 ? -0.7f : 0.0f;
        }
    };
    for (const float rate : {48000.0f, 384000.0f})
        for (int shape = 0; shape < 4; ++shape)
            for (const size_t length : {1u, 3u, 4u, 5u, 16u, 17u, 32u, 63u, 64u, 511u, 512u, 700u})
            {
                varnock::LevelFollower block, stepped;
                block.prepare(rate);
                stepped.prepare(rate);
                std::vector<float> x(length);
                if (shape != 2)
                {
                    bool moves = false;
                    for (size_t i = 1; i < 2 * length; ++i)
                        moves = moves || signal(shape, i) != signal(shape, 0);
                    ASSERT_TRUE(moves) << "shape " << shape << " is constant over two blocks of " << length;
                }
                // Two blocks, so the second starts from a non-zero envelope.
                for (int pass = 0; pass < 2; ++pass)
                {
                    for (size_t i = 0; i < length; ++i)
                        x[i] = signal(shape, i + (size_t)pass * length);
                    block.processBlock(x.data(), length);
                    for (const float v : x)
                        stepped.process(v);
                    // Rounding accumulates along the steps in two different orders: a few parts in a
                    // hundred thousand over hundreds of steps, where the meter shows tenths of a dB (1 %).
                    EXPECT_NEAR(block.getEnvelope(), stepped.getEnvelope(), 1.0e-4f * stepped.getEnvelope())
                        << "rate " << rate << " shape " << shape << " length " << length << " pass " << pass;
                }
            }
}

// The output level followers of a stereo pair, run together, end where each alone would: over quiet,
// loud, rising and falling stretches and blocks of every length, the last of them empty.
TEST(OptimisedPath, FollowersRunAsAPairMatchEachAlone)
{
    varnock::LevelFollower pairLeft, pairRight, aloneLeft, aloneRight;
    for (auto* f : {&pairLeft, &pairRight, &aloneLeft, &aloneRight})
        f->prepare(384000.0f);
    juce::Random random(3);
    std::vector<float> left(700), right(700);
    for (const size_t length : {1u, 3u, 64u, 700u, 0u})
    {
        for (size_t i = 0; i < length; ++i)
        {
            const float swell = 0.6f + 0.5f * std::sin(0.01f * (float)i);
            left[i] = swell * (random.nextFloat() - 0.5f);
            right[i] = -0.3f * swell * swell + 0.01f * random.nextFloat();
        }
        varnock::LevelFollower::processPair(pairLeft, pairRight, left.data(), right.data(), length);
        aloneLeft.processBlock(left.data(), length);
        aloneRight.processBlock(right.data(), length);
        EXPECT_EQ(pairLeft.getEnvelope(), aloneLeft.getEnvelope()) << length;
        EXPECT_EQ(pairRight.getEnvelope(), aloneRight.getEnvelope()) << length;
        EXPECT_GT(pairLeft.getEnvelope(), 0.0f);
    }
}

#if QMCOMP_WIDE_VECTORS
// The saturation curves' 256-bit build gives the same samples, to the bit, as the 128-bit one, for every
// TYPE and at every factor (the compressor's wide loops switch with it).
TEST(OptimisedPath, TheWideSaturationGivesTheSameSamples)
{
    if (!QMCompEngine::processorHasWideVectors())
    {
        ASSERT_FALSE(cpuInfoReportsAvx2())
            << "the processor reports AVX2, yet the 256-bit loops are not used";
        GTEST_SKIP() << "this processor has no 256-bit vectors";
    }
    using Fet = QMCompEngine::Compressor::Fet<float>;
    const bool before = Fet::useWideVectors;
    const auto input = musicLikeSignal((int)(0.5 * rate));
    const char* types[] = {"TypeB power", "TypeC power", "TypeD power"};
    for (const auto* type : types)
        for (const int os : {0, 3})
        {
            SCOPED_TRACE(juce::String(type) + " os " + juce::String(os));
            juce::AudioBuffer<float> out[2];
            for (const bool wide : {false, true})
            {
                Fet::useWideVectors = wide;
                ProcessorHarness h(rate);
                h.set({{type, 1.0f}, {"os", (float)os}, {"knob1", 12.0f}, {"knob2", 8.0f}});
                out[wide] = h.render(input);
            }
            Fet::useWideVectors = before;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ(out[0].getSample(ch, i), out[1].getSample(ch, i)) << ch << " " << i;
        }
}
#endif

// Work whose output would be multiplied away is not done, and the wide loops run where the processor has
// them: for a table of settings, exactly the listed stages run in a block once every gain is at rest.
TEST(OptimisedPath, RunsExactlyTheStagesItsSettingsNeed)
{
    using Stage = TessaroAudioProcessor::Stage;
    const std::pair<Stage, const char*> everyStage[] = {
        {Stage::sideChain, "side chain"},
        {Stage::dryPath, "dry path"},
        {Stage::drivePass, "drive pass"},
        {Stage::preFilters, "pre filters"},
        {Stage::saturation, "saturation"},
        {Stage::saturationWide, "wide saturation"},
        {Stage::compressorWide, "wide compressor"},
        {Stage::followersInCompressor, "followers in the compressor"},
        {Stage::oversampling, "oversampling"},
        {Stage::postFilters, "post filters"},
        {Stage::wetGainPass, "wet gain pass"},
        {Stage::outputGainPass, "output gain pass"},
    };
    // Where the processor has 256-bit registers, the block loops must use them.
    const bool wide = cpuInfoReportsAvx2();
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<Stage> ran;
        int channels = 2;
        bool plain = false;
    };
    const std::vector<Stage> fastCore = {Stage::compressorWide, Stage::followersInCompressor};
    auto with = [&](std::vector<Stage> stages)
    {
        stages.insert(stages.end(), fastCore.begin(), fastCore.end());
        return stages;
    };
    const Case cases[] = {
        // Drive and output gain ride on passes that run anyway; FAST reads no side chain; MIX 100 % no dry.
        {"defaults", {}, with({})},
        {"ATK SLOW", {{"AttacK power", 0.0f}}, with({Stage::sideChain, Stage::drivePass})},
        {"MIX 50 %", {{"knob7", 50.0f}}, with({Stage::dryPath, Stage::drivePass, Stage::wetGainPass})},
        {"MIX 0 %", {{"knob7", 0.0f}}, with({Stage::dryPath, Stage::drivePass, Stage::wetGainPass})},
        {"SMASH 20, output -6 dB, auto gain off",
         {{"knob2", 20.0f}, {"knob8", -6.0f}, {"autoGain", 0.0f}},
         with({})},
        {"pre LoCut 100 Hz", {{"knob3", 100.0f}}, with({Stage::preFilters})},
        {"pre HiCut 8 kHz", {{"knob4", 8000.0f}}, with({Stage::preFilters})},
        {"post LoCut 100 Hz", {{"knob5", 100.0f}}, with({Stage::postFilters})},
        {"post HiCut 5 kHz", {{"knob6", 5000.0f}}, with({Stage::postFilters})},
        {"polarity", {{"phasE power", 1.0f}}, with({Stage::postFilters})},
        {"TYPE II", {{"TypeB power", 1.0f}}, with({Stage::saturation, Stage::saturationWide})},
        {"TYPE IV", {{"TypeD power", 1.0f}}, with({Stage::saturation, Stage::saturationWide})},
        {"2x", {{"os", 1.0f}}, with({Stage::oversampling})},
        {"8x, TYPE IV, ATK SLOW",
         {{"os", 3.0f}, {"TypeD power", 1.0f}, {"AttacK power", 0.0f}},
         with({Stage::oversampling, Stage::saturation, Stage::saturationWide, Stage::sideChain,
               Stage::drivePass})},
        // Mono: no pair of followers to run inside the loop, and no stereo peak scan to carry the gain.
        {"mono", {}, {Stage::compressorWide, Stage::outputGainPass}, 1},
        // The reference chain runs every gain stage and both copies, and none of the wide loops.
        {"plain chain, TYPE IV",
         {{"TypeD power", 1.0f}},
         {Stage::sideChain, Stage::dryPath, Stage::drivePass, Stage::saturation, Stage::wetGainPass,
          Stage::outputGainPass},
         2,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProcessorHarness h(rate, 512, c.channels);
        h.processor().usePlainChain(c.plain);
        for (const auto& [id, value] : c.settings)
            h.set(id, value);
        // Long enough for every gain to come to rest.
        h.render(signals::noise((int)(0.5 * rate), 0.25f, c.channels, 3));
        auto block = signals::noise(512, 0.25f, c.channels, 4);
        h.processBlock(block);
        for (const auto& [stage, name] : everyStage)
        {
            const bool wideStage = stage == Stage::saturationWide || stage == Stage::compressorWide;
            const bool listed = std::find(c.ran.begin(), c.ran.end(), stage) != c.ran.end();
            const bool expected = listed && (wide || !wideStage);
            EXPECT_EQ(h.processor().stageRanInLastBlock(stage), expected) << name;
        }
    }
}
