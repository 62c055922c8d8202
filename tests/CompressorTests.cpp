#include "CpuFeatures.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>

using Fet = QMCompEngine::Compressor::Fet<float>;
using Smoother = QMCompEngine::OnePoleSmoother<float>;

namespace
{
// The fixed settings the processor gives the compressor when it is prepared.
void prepareLikeTheProcessor(Fet& c, float rate)
{
    c.init(rate);
    c.setRatio(16.0f);
    c.setSaturation(1.0f);
    c.setAttack(0.02f);
    c.setRelease(925.0f);
    c.setInputGain(1.0f);
    c.setSideChainGain(1.0f);
}
} // namespace

TEST(Compressor, ConstructionValuesAreTheTimesAt44100)
{
    Fet c;
    const auto& s = c.getState();
    // 1 - exp(-ln 100 / (44.1 * ms)) for 0.02, 400, 30 and 20 ms, computed in single precision (where the
    // release's 1 - exp(...) near 1 rounds to 0.00026100874 rather than 0.00026103); the function the setters
    // use gives the same.
    EXPECT_FLOAT_EQ(s.attackCoeff, 0.9945996f);
    EXPECT_FLOAT_EQ(s.releaseCoeff, 0.00026100874f);
    EXPECT_FLOAT_EQ(s.ratioSmoother.coefficient, 0.0034748316f);
    EXPECT_FLOAT_EQ(s.inputGainSmoother.coefficient, 0.0052076578f);
    EXPECT_FLOAT_EQ(QMCompEngine::coefficientForTime(44100.0f, 0.02f), 0.9945996f);
    EXPECT_FLOAT_EQ(QMCompEngine::coefficientForTime(44100.0f, 400.0f), 0.00026100874f);
    EXPECT_FLOAT_EQ(QMCompEngine::coefficientForTime(44100.0f, 30.0f), 0.0034748316f);
    EXPECT_FLOAT_EQ(QMCompEngine::coefficientForTime(44100.0f, 20.0f), 0.0052076578f);
    EXPECT_FLOAT_EQ(s.thresholdDb, -12.0f);
    EXPECT_FLOAT_EQ(s.floorGain, std::pow(10.0f, -96.0f / 20.0f));
}

TEST(Compressor, SettlesAtTheStaticCurveForMinusTwoDbfs)
{
    // Threshold -12 dB, ratio 16: a steady -2 dBFS mean level settles at 10 * (1 - 1/16) = 9.375 dB.
    Fet c;
    prepareLikeTheProcessor(c, 48000.0f);
    c.setSaturation(0.0f); // keep the waveform untouched so the level stays constant
    const float level = std::pow(10.0f, -2.0f / 20.0f);
    for (int i = 0; i < 48000 * 2; ++i)
    {
        float l = level, r = -level; // the detector averages magnitudes
        c.processStereo(l, r, 0.0f);
    }
    EXPECT_NEAR(c.getGainReductionDb(), -9.375f, 1e-3f);

    float l = level, r = level;
    c.processStereo(l, r, 0.0f);
    EXPECT_NEAR(20.0f * std::log10(l / level), -9.375f, 1e-3f);
}

TEST(Compressor, SilenceAndLowLevelsGiveNoReduction)
{
    Fet c;
    prepareLikeTheProcessor(c, 48000.0f);
    for (float x : {0.0f, 0.05f})
    {
        float l = x, r = x;
        for (int i = 0; i < 1000; ++i)
        {
            l = x;
            r = x;
            c.processStereo(l, r, 0.0f);
        }
        EXPECT_EQ(c.getGainReductionDb(), 0.0f) << x;
        EXPECT_EQ(l, x) << x; // below threshold the sample passes unchanged (gains all 1)
    }
}

TEST(Compressor, SmootherSnapsExactlyOntoItsTarget)
{
    Smoother s{1.0f, 0.0f, QMCompEngine::coefficientForTime(48000.0f, 20.0f), 0.0f};
    int steps = 0;
    while (s.current != s.target && steps < 1000000)
    {
        s.step();
        ++steps;
    }
    EXPECT_EQ(s.current, 1.0f);
    EXPECT_EQ(s.previous, 1.0f);
    EXPECT_LT(steps, 1000000);
    // Once there it stays there.
    s.step();
    EXPECT_EQ(s.current, 1.0f);
}

TEST(Compressor, MonoIsStereoWithBothInputsEqual)
{
    Fet mono, stereo;
    for (auto* c : {&mono, &stereo})
    {
        prepareLikeTheProcessor(*c, 48000.0f);
        c->setInputGain(4.0f);
        c->setAttack(0.54f);
        c->setRelease(225.0f);
    }
    juce::Random random(3);
    for (int i = 0; i < 20000; ++i)
    {
        const float x = random.nextFloat() * 2.0f - 1.0f;
        float m = x, l = x, r = x;
        mono.processMono(m, 0.0f);
        stereo.processStereo(l, r, 0.0f);
        ASSERT_EQ(m, l) << i;
    }
    EXPECT_LT(mono.getGainReductionDb(), -3.0f);
}

TEST(Compressor, SaturationOnlyActsWhileReducingGain)
{
    // With no reduction the saturation stage leaves samples alone; with 12 dB or more it is the pure
    // tanh-shaped term, which differs from plain gain reduction.
    Fet withSat, without;
    for (auto* c : {&withSat, &without})
        prepareLikeTheProcessor(*c, 48000.0f);
    without.setSaturation(0.0f);

    float a = 0.1f, b = 0.1f, c = 0.1f, d = 0.1f;
    withSat.processStereo(a, b, 0.0f);
    without.processStereo(c, d, 0.0f);
    EXPECT_EQ(a, c);

    // A mean level of 1.2 (+1.6 dBFS) settles at 12.7 dB of reduction, so the blend is fully shaped.
    for (int i = 0; i < 48000; ++i)
    {
        float l = 1.8f, r = 0.6f, l2 = 1.8f, r2 = 0.6f;
        withSat.processStereo(l, r, 0.0f);
        without.processStereo(l2, r2, 0.0f);
        a = l;
        c = l2;
    }
    EXPECT_GT(withSat.getState().envelopeDb, 12.0f);
    const float m = 1.2f, k = std::tanh(1.0f / 20.0f);
    const float shaped = m * std::tanh(k * 1.8f / m) / k;
    EXPECT_NE(a, c);
    EXPECT_NEAR(a / c, shaped / 1.8f, 1e-4f);
}

TEST(Compressor, ProcessorSetsFastAndSlowModesFromSmash)
{
    struct Case
    {
        bool fast;
        float smash;
        float inputDb, makeUpDb, attackMs, releaseMs;
        bool sideChain;
    };
    const Case cases[] = {
        {true, 0.0f, -1.0f, 0.0f, 0.02f, 50.0f, false},
        {true, 10.0f, 19.0f, 10.0f / 96.0f, 0.02f, 50.0f, false},
        {false, 0.0f, -1.0f, 0.0f, 0.54f, 225.0f, true},
        {false, 25.0f, 24.0f, 25.0f / 1.5f, 0.54f, 225.0f, true},
    };
    for (const auto& c : cases)
    {
        for (int os : {0, 2})
        {
            ProcessorHarness h(48000.0, 256);
            h.set({{"AttacK power", c.fast ? 1.0f : 0.0f}, {"knob2", c.smash}, {"os", (float)os}});
            juce::AudioBuffer<float> block(2, 256);
            block.clear();
            h.processBlock(block);

            const auto& s = h.processor().compressor.getState();
            const float rate = 48000.0f * (float)(1 << os);
            EXPECT_NEAR(s.inputGainSmoother.target, std::pow(10.0f, c.inputDb / 20.0f), 1e-4f);
            EXPECT_NEAR(s.sideChainGainSmoother.target, std::pow(10.0f, c.inputDb / 20.0f), 1e-4f);
            EXPECT_NEAR(s.outputGainSmoother.target, std::pow(10.0f, c.makeUpDb / 20.0f), 1e-4f);
            EXPECT_FLOAT_EQ(s.attackCoeff, QMCompEngine::coefficientForTime(rate, c.attackMs));
            EXPECT_FLOAT_EQ(s.releaseCoeff, QMCompEngine::coefficientForTime(rate, c.releaseMs));
            EXPECT_EQ(s.sideChainEnabled, c.sideChain);
            EXPECT_FLOAT_EQ(s.ratio, 16.0f);
            EXPECT_FLOAT_EQ(s.thresholdDb, -12.0f);
            EXPECT_FLOAT_EQ(s.saturation, 1.0f);
        }
    }
}

// The real attack and release, measured on the compressor as the processor sets it up for each mode and
// factor: the time the gain reduction takes to cover a share of a step, against times worked out by hand.
// FAST attacks in 0.02 ms and releases in 50 ms, SLOW in 0.54 ms and 225 ms, each the time to 99 % of the
// step; an exponential covers half of it in ln 2 / ln 100 = 0.1505 of that: 7.526 ms for 50 ms,
// 0.0813 ms for 0.54 ms, 33.87 ms for 225 ms. FAST's attack is under one sample at 48 kHz, so it is timed at
// 8x, where it spans 7.7 samples.
TEST(Compressor, AttackAndReleaseTakeTheirTimesInFastAndSlow)
{
    struct Case
    {
        const char* what;
        bool fast;
        int os;
        bool attack;
        double share, expectedMs;
    };
    const Case cases[] = {
        {"FAST attack at 8x", true, 3, true, 0.99, 0.02},
        {"FAST release", true, 0, false, 0.99, 50.0},
        {"FAST release, half way", true, 0, false, 0.5, 7.526},
        {"FAST release at 8x", true, 3, false, 0.99, 50.0},
        {"SLOW attack", false, 0, true, 0.99, 0.54},
        {"SLOW attack, half way", false, 0, true, 0.5, 0.0813},
        {"SLOW attack at 4x", false, 2, true, 0.99, 0.54},
        {"SLOW release", false, 0, false, 0.99, 225.0},
        {"SLOW release, half way", false, 0, false, 0.5, 33.87},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProcessorHarness h(48000.0, 256);
        h.set({{"AttacK power", c.fast ? 1.0f : 0.0f}, {"os", (float)c.os}});
        juce::AudioBuffer<float> block(2, 256);
        block.clear();
        h.processBlock(block); // the processor sets the compressor up for this mode and factor

        auto& comp = h.processor().compressor;
        const double rate = comp.getState().sampleRate;
        ASSERT_EQ(rate, 48000.0 * (1 << c.os));

        // A full-scale level (the detector sees it 1 dB down, SMASH 0) steps in or out; in SLOW the
        // detector reads the side-chain input, so the same level goes there.
        auto run = [&](float level)
        {
            float l = level, r = level, sc = level;
            comp.processStereoBlock(&l, &r, c.fast ? nullptr : &sc, 1);
            return -comp.getGainReductionDb();
        };
        comp.reset();
        float full = 0.0f;
        for (int i = 0; i < (int)(2.0 * rate); ++i)
            full = run(1.0f);
        ASSERT_GT(full, 10.0f); // (-1 - -12) * (1 - 1/16) = 10.3 dB

        if (c.attack)
            comp.reset();
        const float target = c.attack ? (float)(c.share * full) : (float)((1.0 - c.share) * full);
        int samples = 0;
        for (bool done = false; !done && samples < (int)rate; ++samples)
        {
            const float reduction = run(c.attack ? 1.0f : 0.0f);
            done = c.attack ? reduction >= target : reduction <= target;
        }
        const double measuredMs = 1000.0 * samples / rate;
        EXPECT_NEAR(measuredMs, c.expectedMs, 1000.0 / rate + 0.001 * c.expectedMs)
            << samples << " samples at " << rate << " Hz";
    }
}

TEST(Compressor, SlowModeSideChainIsSilentAtSmashZeroAndWorksAboveIt)
{
    struct Case
    {
        float smash;
        bool expectReduction;
    };
    for (const auto& c : {Case{0.0f, false}, Case{10.0f, true}})
    {
        ProcessorHarness h(48000.0, 512);
        h.set({{"AttacK power", 0.0f}, {"knob2", c.smash}, {"knob1", 10.0f}});
        h.render(signals::noise(24000, 0.9f));
        const float reduction = h.processor().compressor.getGainReductionDb();
        if (c.expectReduction)
            EXPECT_LT(reduction, -3.0f);
        else
            EXPECT_EQ(reduction, 0.0f);
    }
}

TEST(Compressor, SlowSideChainIgnoresLowFrequencies)
{
    // The side chain is high-passed at 250 Hz, so a 40 Hz tone drives the detector far less than 2 kHz.
    auto reductionFor = [](double frequency)
    {
        ProcessorHarness h(48000.0, 512);
        h.set({{"AttacK power", 0.0f}, {"knob2", 8.0f}});
        h.render(signals::sine(frequency, 48000.0, 48000, 0.5f));
        return h.processor().compressor.getGainReductionDb();
    };
    EXPECT_GT(reductionFor(40.0), reductionFor(2000.0) + 6.0f);
}

// The block path against processStereo/processMono sample by sample, from the same settings: stereo, mono,
// an external side chain, no saturation, the processor's saturation and one far beyond the inline
// polynomial's range (which takes the chunk again on the general form), over blocks of odd lengths that
// cross the chunks, with each setting changed in turn after the block path has been at rest for a while
// (it keeps its constants between blocks at rest, so each change must reach it at once).
TEST(Compressor, TheBlockPathFollowsTheSampleBySamplePath)
{
    struct Case
    {
        const char* name;
        bool stereo, sideChain;
        float saturation;
    };
    const Case cases[] = {
        {"stereo, processor's saturation", true, false, 1.0f},
        {"stereo, no saturation", true, false, 0.0f},
        {"stereo, saturation beyond the polynomial", true, false, 40.0f},
        {"mono", false, false, 1.0f},
        {"side chain", true, true, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fet block, single;
        for (auto* f : {&block, &single})
        {
            prepareLikeTheProcessor(*f, 48000.0f);
            f->setSaturation(c.saturation);
            f->setThreshold(-20.0f);
            f->setOutputGain(1.5f);
            f->setSideChain(c.sideChain);
            f->reset();
        }

        struct Change
        {
            int at; // applied before the first block that starts here or later
            std::function<void(Fet&)> apply;
        };
        const Change changes[] = {
            {6000, [](Fet& f) { f.setThreshold(-30.0f); }},
            {12000, [](Fet& f) { f.setInputGain(2.0f); }},
            {18000, [](Fet& f) { f.setOutputGain(0.7f); }},
            {24000, [](Fet& f) { f.setRatio(4.0f); }},
            {30000, [](Fet& f) { f.setSideChainGain(3.0f); }},
            {36000, [sideChain = c.sideChain](Fet& f) { f.setSideChain(!sideChain); }},
        };
        std::vector<int> lengths{1, 63, 64, 65, 200, 511, 512, 3, 1000, 777, 4096};
        for (int i = 0; i < 16; ++i)
            lengths.insert(lengths.end(), {512, 333, 1024, 32, 700});

        juce::Random random(11);
        double worst = 0.0, loudest = 0.0;
        float deepest = 0.0f;
        int position = 0;
        size_t nextChange = 0;
        for (const int length : lengths)
        {
            if (nextChange < std::size(changes) && position >= changes[nextChange].at)
            {
                for (auto* f : {&block, &single})
                    changes[nextChange].apply(*f); // a smoother moves: the block path goes sample by sample
                ++nextChange;
            }
            std::vector<float> left((size_t)length), right((size_t)length), side((size_t)length);
            for (int i = 0; i < length; ++i, ++position)
            {
                const float burst = (position / 900) % 3 == 0 ? 0.9f : 0.02f; // loud, quiet, quiet
                left[(size_t)i] = burst * (2.0f * random.nextFloat() - 1.0f);
                right[(size_t)i] = burst * std::sin(0.05f * (float)position);
                side[(size_t)i] = 0.5f * left[(size_t)i];
            }
            auto singleLeft = left, singleRight = right;
            block.processStereoBlock(left.data(), c.stereo ? right.data() : nullptr,
                                     c.sideChain ? side.data() : nullptr, (size_t)length);
            for (size_t i = 0; i < (size_t)length; ++i)
            {
                const float sc = c.sideChain ? side[i] : 0.0f;
                if (c.stereo)
                    single.processStereo(singleLeft[i], singleRight[i], sc);
                else
                    single.processMono(singleLeft[i], sc);
                worst = std::max(worst, (double)std::abs(left[i] - singleLeft[i]));
                loudest = std::max(loudest, (double)std::abs(singleLeft[i]));
                if (c.stereo)
                    worst = std::max(worst, (double)std::abs(right[i] - singleRight[i]));
                deepest = std::min(deepest, single.getGainReductionDb());
            }
        }
        ASSERT_EQ(nextChange, std::size(changes)) << "every change was made";
        EXPECT_LT(deepest, -3.0f) << "the compressor really worked";
        EXPECT_GT(loudest, 0.1);
        // The block path's inline logarithm and exponential agree with the library's to float rounding.
        EXPECT_LT(worst, 1.0e-5 * loudest);
        EXPECT_NEAR(block.getGainReductionDb(), single.getGainReductionDb(), 1.0e-3f);
    }
}

#if QMCOMP_WIDE_VECTORS
// The 256-bit build of the block path's loops gives the same samples, to the bit, as the 128-bit one.
TEST(Compressor, TheWideBuildGivesTheSameSamples)
{
    if (!QMCompEngine::processorHasWideVectors())
    {
        ASSERT_FALSE(cpuInfoReportsAvx2())
            << "the processor reports AVX2, yet the 256-bit loops are not used";
        GTEST_SKIP() << "this processor has no 256-bit vectors";
    }
    const bool before = Fet::useWideVectors;
    std::vector<float> out[2][2];
    for (const bool wide : {false, true})
    {
        Fet::useWideVectors = wide;
        Fet c;
        prepareLikeTheProcessor(c, 48000.0f);
        c.setThreshold(-24.0f);
        c.setOutputGain(2.0f);
        c.reset();
        juce::Random random(5);
        auto& left = out[wide][0];
        auto& right = out[wide][1];
        for (int block = 0; block < 40; ++block)
        {
            std::vector<float> l(300), r(300);
            for (size_t i = 0; i < l.size(); ++i)
            {
                const float level = block % 4 == 0 ? 0.01f : 0.8f;
                l[i] = level * (2.0f * random.nextFloat() - 1.0f);
                r[i] = level * (2.0f * random.nextFloat() - 1.0f);
            }
            c.processStereoBlock(l.data(), r.data(), nullptr, l.size());
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }
        EXPECT_LT(c.getGainReductionDb(), -3.0f);
    }
    Fet::useWideVectors = before;
    EXPECT_EQ(out[0][0], out[1][0]);
    EXPECT_EQ(out[0][1], out[1][1]);
}
#endif

// After a release into silence the envelope comes to rest at exactly zero, so that silent chunks take the
// short path again (under flush-to-zero the release alone would stop about 1e-36 dB short of it for good),
// at every factor and in both modes.
TEST(Compressor, AReleaseIntoSilenceComesToRestAtExactlyZero)
{
    for (const int os : {0, 3})
        for (const float fast : {1.0f, 0.0f})
        {
            SCOPED_TRACE("os " + juce::String(os) + " fast " + juce::String(fast));
            ProcessorHarness h(48000.0, 512);
            h.set({{"knob2", 15.0f}, {"os", (float)os}, {"AttacK power", fast}});
            h.render(signals::noise(24000, 0.9f));
            ASSERT_LT(h.processor().compressor.getGainReductionDb(), -3.0f) << "the compressor really worked";
            h.settle(3.0);
            EXPECT_EQ(h.processor().compressor.getState().envelopeDb, 0.0f);
            EXPECT_EQ(h.processor().compressor.getGainReductionDb(), 0.0f);
        }
}
