#include "ProcessorHarness.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
constexpr double fs = 48000.0;
// The crossfade between the processed and the bypassed signal, in samples at fs.
constexpr int bypassFade = 480;

void expectIdentical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float sign = 1.0f)
{
    ASSERT_EQ(a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(ch, i), sign * b.getSample(ch, i)) << "channel " << ch << " sample " << i;
}

// Something that exercises every stage: drive, both filter pairs, saturation and the compressor.
void setBusySettings(ProcessorHarness& h)
{
    h.set({{"knob1", 4.0f},
           {"knob2", 12.0f},
           {"knob3", 80.0f},
           {"knob4", 12000.0f},
           {"knob5", 40.0f},
           {"knob6", 15000.0f},
           {"TypeC power", 1.0f}});
}

// The two ways out of the chain: the plug-in's own power switch and the host's bypass.
enum class Bypass
{
    powerSwitch,
    hostBypass
};

const char* describe(Bypass way)
{
    return way == Bypass::powerSwitch ? "power switch" : "host bypass";
}

// Feeds a signal through in blocks of the given lengths, in turn, bypassed the given way.
juce::AudioBuffer<float> renderBypassed(ProcessorHarness& h, const juce::AudioBuffer<float>& input,
                                        Bypass way, std::initializer_list<int> lengths)
{
    juce::AudioBuffer<float> output(input.getNumChannels(), input.getNumSamples());
    juce::MidiBuffer midi;
    auto length = lengths.begin();
    for (int start = 0; start < input.getNumSamples();)
    {
        const int n = juce::jmin(*length, input.getNumSamples() - start);
        if (++length == lengths.end())
            length = lengths.begin();
        juce::AudioBuffer<float> block(input.getNumChannels(), n);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            block.copyFrom(ch, 0, input, ch, start, n);
        if (way == Bypass::hostBypass)
            h.processor().processBlockBypassed(block, midi);
        else
            h.processBlock(block);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            output.copyFrom(ch, start, block, ch, 0, n);
        start += n;
    }
    return output;
}
} // namespace

// Bypassed, the audio comes out as it went in, delayed by exactly the latency the plug-in reports: the host
// keeps compensating for that latency, so undelayed audio would arrive early and comb-filter against any
// parallel path. Once the crossfade from the processed signal is over (its own tests), that holds whatever
// the block lengths, and the meters are parked.
TEST(Bypass, OutputIsTheInputDelayedByTheReportedLatencyAndTheMetersAreParked)
{
    for (const auto way : {Bypass::powerSwitch, Bypass::hostBypass})
        for (int os = 0; os < 4; ++os)
            for (int channels : {1, 2})
            {
                SCOPED_TRACE(juce::String(describe(way)) + " os " + juce::String(os) + " channels " +
                             juce::String(channels));
                ProcessorHarness h(fs, 256, channels);
                setBusySettings(h);
                h.set("os", (float)os);
                const auto before = noise(4096, 0.5f, channels, 2);
                h.render(before); // every stage takes some state
                if (way == Bypass::powerSwitch)
                    h.set("poweR power", 0.0f);

                const auto input = noise(3000, 0.7f, channels, 9);
                const auto output = renderBypassed(h, input, way, {256, 1, 100, 0, 700, 37});

                auto& p = h.processor();
                const int latency = h.latency();
                EXPECT_EQ(latency, p.latencyForIndex(os));
                if (os > 0)
                {
                    EXPECT_GT(latency, 0);
                }
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = bypassFade; i < input.getNumSamples(); ++i)
                        ASSERT_EQ(output.getSample(ch, i), input.getSample(ch, i - latency))
                            << "channel " << ch << " sample " << i;

                EXPECT_EQ(p.gainReductionNeedle.load(), 1.0f);
                for (auto* level : {&p.outputLeft, &p.outputRight})
                {
                    EXPECT_EQ(level->peak.load(), 0.0f);
                    EXPECT_EQ(level->envelope.load(), 0.0f);
                }
            }
}

// A factor chosen while bypassed changes the reported latency, and the delay follows it at once.
TEST(Bypass, TheDelayFollowsAFactorChosenWhileBypassed)
{
    for (const auto way : {Bypass::powerSwitch, Bypass::hostBypass})
    {
        SCOPED_TRACE(describe(way));
        ProcessorHarness h(fs, 256);
        h.set({{"os", 1.0f}, {"poweR power", way == Bypass::powerSwitch ? 0.0f : 1.0f}});
        const auto input = noise(4096, 0.6f, 2, 4);
        const auto first = renderBypassed(h, input, way, {256});
        ASSERT_GT(h.latency(), 0);

        h.set("os", 3.0f);
        const auto next = noise(2048, 0.6f, 2, 5);
        const auto second = renderBypassed(h, next, way, {256});
        const int latency = h.latency();
        ASSERT_EQ(latency, h.processor().latencyForIndex(3));
        for (int i = 0; i < next.getNumSamples(); ++i)
        {
            const float expected = i >= latency ? next.getSample(0, i - latency)
                                                : input.getSample(0, input.getNumSamples() - latency + i);
            ASSERT_EQ(second.getSample(0, i), expected) << i;
        }
    }
}

// With no latency to cover, processed blocks are not kept for a bypass. A bypass that starts together with a
// latency (a factor chosen in the same block) then opens with silence for the latency, as the processed
// path does when a factor is chosen, and never with audio kept from before the unoversampled stretch: it
// comes out exactly as if that audio had been silence.
TEST(Bypass, ABypassStartingWithALatencyNeverPlaysAudioFromBeforeTheUnoversampledStretch)
{
    for (const auto way : {Bypass::powerSwitch, Bypass::hostBypass})
    {
        SCOPED_TRACE(describe(way));
        ProcessorHarness h(fs, 256), reference(fs, 256);
        for (auto* p : {&h, &reference})
        {
            p->set("os", 3.0f);
            p->render(p == &h ? noise(2048, 0.8f, 2, 6)
                              : constant(2048, 0.0f)); // kept: there is latency at 8x
            p->set("os", 0.0f);
            p->render(noise(48000, 0.5f, 2, 7)); // long enough for the chain to forget what came before
            p->set({{"os", 3.0f}, {"poweR power", way == Bypass::powerSwitch ? 0.0f : 1.0f}});
        }
        const auto next = noise(1024, 0.6f, 2, 8);
        const auto output = renderBypassed(h, next, way, {256});
        ASSERT_GT(h.latency(), 0);
        expectIdentical(output, renderBypassed(reference, next, way, {256}));
        // Past the crossfade it is the input delayed.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = bypassFade; i < next.getNumSamples(); ++i)
                ASSERT_EQ(output.getSample(ch, i), next.getSample(ch, i - h.latency())) << ch << "/" << i;
    }
}

TEST(Mix, DryOnlyAtHostRateIsTheInputTimesTheOutputGain)
{
    ProcessorHarness h(fs, 512);
    setBusySettings(h);
    h.set({{"knob7", 0.0f}, {"knob8", 6.0f}, {"phasE power", 1.0f}});
    h.settle();

    const auto input = noise(4096, 0.5f);
    const auto output = h.render(input);
    const float gain = std::pow(10.0f, 0.05f * h.get("knob8"));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(output.getSample(ch, i), input.getSample(ch, i) * gain) << ch << "/" << i;
}

TEST(Mix, DryOnlyWhenOversampledIsDelayedByTheReportedLatencyAndFlat)
{
    for (int os = 1; os < 4; ++os)
    {
        ProcessorHarness h(fs, 512);
        h.set({{"os", (float)os}, {"knob7", 0.0f}});
        h.render(signals::constant(512, 0.0f));
        const int latency = h.latency();
        EXPECT_GT(latency, 0) << os;
        EXPECT_EQ(latency, h.processor().latencyForIndex(os));

        for (double f : {100.0, 1000.0, 5000.0, 10000.0, 15000.0})
        {
            ProcessorHarness run(fs, 512);
            run.set({{"os", (float)os}, {"knob7", 0.0f}});
            const int length = 24000;
            const auto out = run.render(sine(f, fs, length, 0.5f));
            const double level = toneAmplitude(out, 0, length / 2, length / 2, f, fs);
            EXPECT_NEAR(toDb(level / 0.5), 0.0, 0.05) << "os " << os << " f " << f;
            if (f <= 1000.0)
            {
                EXPECT_NEAR(toneDelay(out, 1, length / 2, length / 2, f, fs), latency, 1.0)
                    << "os " << os << " f " << f;
            }
        }
    }
}

TEST(Mix, HalfWetWithALinearWetPathShowsNoCombFiltering)
{
    // Type I, SMASH 0 and a quiet signal keep the wet path linear; any misalignment between dry and
    // wet would show up as a frequency-dependent level.
    for (int os = 0; os < 4; ++os)
    {
        std::vector<double> levels;
        for (double f : {100.0, 1000.0, 4000.0, 8000.0, 12000.0, 16000.0})
        {
            ProcessorHarness h(fs, 512);
            h.set({{"os", (float)os}, {"knob7", 50.0f}, {"autoGain", 0.0f}, {"knob1", 0.0f}});
            const int length = 24000;
            const auto out = h.render(sine(f, fs, length, 0.05f));
            levels.push_back(toDb(toneAmplitude(out, 0, length / 2, length / 2, f, fs) / 0.05));
        }
        for (double level : levels)
            EXPECT_NEAR(level, levels.front(), 0.1) << "os " << os;
        // The compressor's -1 dB input gain at SMASH 0 makes the half-and-half sum a little quieter than
        // unity.
        EXPECT_NEAR(levels.front(), toDb(0.5 + 0.5 * std::pow(10.0, -1.0 / 20.0)), 0.05) << "os " << os;
    }
}

TEST(Phase, InvertsOnlyTheWetSignal)
{
    struct Case
    {
        float mix;
        float sign; // output with phase on = sign * output with phase off
    };
    for (const auto& c : {Case{0.0f, 1.0f}, Case{100.0f, -1.0f}})
    {
        for (int os : {0, 3})
        {
            ProcessorHarness normal(fs, 512), inverted(fs, 512);
            for (auto* h : {&normal, &inverted})
            {
                setBusySettings(*h);
                h->set({{"knob7", c.mix}, {"os", (float)os}});
            }
            inverted.set("phasE power", 1.0f);
            const auto input = noise(6000, 0.4f);
            expectIdentical(inverted.render(input), normal.render(input), c.sign);
        }
    }
}

TEST(Layouts, MonoAndStereoAreAcceptedOthersRejected)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::mono(), Set::stereo(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::disabled(), Set::stereo(), false},
    };
    TessaroAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    EXPECT_EQ(p.getTotalNumInputChannels(), 2);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
}

TEST(Layouts, MonoRunsTheFullChainOnChannelZero)
{
    // With both stereo channels equal, the stereo chain's left output is exactly the mono chain's output.
    for (bool fast : {true, false})
    {
        ProcessorHarness mono(fs, 512, 1), stereo(fs, 512, 2);
        for (auto* h : {&mono, &stereo})
        {
            setBusySettings(*h);
            h->set({{"AttacK power", fast ? 1.0f : 0.0f}, {"os", 1.0f}, {"knob7", 70.0f}});
        }
        const auto input = noise(8000, 0.6f, 1, 11);
        const auto monoOut = mono.render(input);
        const auto stereoOut = stereo.render(input);
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(monoOut.getSample(0, i), stereoOut.getSample(0, i)) << i;

        auto& p = mono.processor();
        EXPECT_GT(p.outputLeft.peak.load(), 0.0f);
        EXPECT_EQ(p.outputRight.peak.load(), p.outputLeft.peak.load());
        EXPECT_EQ(p.outputRight.envelope.load(), 0.0f); // the right follower never runs in mono
    }
}

TEST(Oversampling, SwitchingWhilePlayingReportsTheNewLatencyAndRetimesTheCompressor)
{
    ProcessorHarness h(fs, 256);
    auto& p = h.processor();
    EXPECT_EQ(h.latency(), 0);
    EXPECT_FLOAT_EQ(p.compressor.getState().sampleRate, 48000.0f);

    juce::AudioBuffer<float> block(2, 256);
    for (int os : {2, 3, 1, 0, 2})
    {
        h.set("os", (float)os);
        block.clear();
        h.processBlock(block);
        EXPECT_EQ(h.latency(), p.latencyForIndex(os)) << os;
        EXPECT_EQ(p.currentOversamplingIndex, os);
        EXPECT_FLOAT_EQ(p.compressor.getState().sampleRate, 48000.0f * (float)(1 << os)) << os;
    }
    // The latencies never shrink with the factor (4x and 8x truncate to the same whole samples).
    EXPECT_LT(p.latencyForIndex(1), p.latencyForIndex(2));
    EXPECT_LE(p.latencyForIndex(2), p.latencyForIndex(3));
}

TEST(Oversampling, PrepareReportsTheLatencyOfTheSelectedFactor)
{
    TessaroAudioProcessor p;
    varnock::setPlainValue(*p.parameters, "os", 3.0f);
    p.setRateAndBufferSizeDetails(44100.0, 128);
    p.prepareToPlay(44100.0, 128);
    EXPECT_EQ(p.getLatencySamples(), p.latencyForIndex(3));
    EXPECT_GT(p.getLatencySamples(), 0);
    EXPECT_FLOAT_EQ(p.compressor.getState().sampleRate, 8.0f * 44100.0f);
}

// A host reads the latency as soon as a project's state is restored, before it activates the plug-in;
// a figure that changed at activation made it re-activate the plug-in in the middle of an export. So a
// restored state and a loaded preset report their factor's latency at once, and preparing at any rate
// or block size then changes nothing.
TEST(Oversampling, TheLatencyIsKnownBeforeTheFirstPrepare)
{
    ScratchFolder presets;
    for (int os = 0; os < 4; ++os)
    {
        SCOPED_TRACE(os);
        TessaroAudioProcessor source(presets.dir);
        varnock::setPlainValue(*source.parameters, "os", (float)os);
        juce::MemoryBlock state;
        source.getStateInformation(state);
        const auto preset = presets.dir.getChildFile("User").getChildFile("Os" + juce::String(os) + ".rcp");
        ASSERT_EQ(source.presetManager->savePresetNamed("Os" + juce::String(os)),
                  ProcessorPresetManager::SaveOutcome::saved);

        TessaroAudioProcessor restored(presets.dir), loaded(presets.dir);
        restored.setStateInformation(state.getData(), (int)state.getSize());
        ASSERT_TRUE(loaded.presetManager->loadPreset(preset));
        for (auto* p : {&restored, &loaded})
        {
            EXPECT_EQ(p->getLatencySamples(), TessaroAudioProcessor::latencyForIndex(os));
            for (const auto& [rate, block] : {std::pair{44100.0, 64}, std::pair{192000.0, 4096}})
            {
                p->setRateAndBufferSizeDetails(rate, block);
                p->prepareToPlay(rate, block);
                EXPECT_EQ(p->getLatencySamples(), TessaroAudioProcessor::latencyForIndex(os)) << rate;
            }
        }
    }
    EXPECT_GT(TessaroAudioProcessor::latencyForIndex(1), 0);
}

// A host may hand over more samples than it announced: such a block sounds exactly like the same audio
// handed over in blocks of the announced size, sample for sample.
TEST(Processing, ABlockLongerThanPreparedSoundsLikeTheSameAudioInPreparedBlocks)
{
    constexpr int prepared = 64;
    const int lengths[] = {1000, 129, 64, 700, 507};
    for (int os : {0, 3})
    {
        SCOPED_TRACE("os " + juce::String(os));
        ProcessorHarness whole(fs, prepared), pieces(fs, prepared);
        for (auto* h : {&whole, &pieces})
        {
            setBusySettings(*h);
            h->set("os", (float)os);
        }
        const auto input = noise(2400, 0.5f);
        int start = 0;
        for (const int length : lengths)
        {
            juce::AudioBuffer<float> big(2, length);
            for (int ch = 0; ch < 2; ++ch)
                big.copyFrom(ch, 0, input, ch, start, length);
            whole.processBlock(big);

            for (int offset = 0; offset < length; offset += prepared)
            {
                const int n = juce::jmin(prepared, length - offset);
                juce::AudioBuffer<float> piece(2, n);
                for (int ch = 0; ch < 2; ++ch)
                    piece.copyFrom(ch, 0, input, ch, start + offset, n);
                pieces.processBlock(piece);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(big.getSample(ch, offset + i), piece.getSample(ch, i))
                            << "block of " << length << ", channel " << ch << " sample " << offset + i;
            }
            EXPECT_GT(big.getMagnitude(0, length), 0.01f);
            start += length;
        }
    }
}

TEST(Processing, AnEmptyBlockIsHandled)
{
    ProcessorHarness h(fs, 64);
    setBusySettings(h);
    h.set("os", 3.0f);
    h.render(noise(1000, 0.5f));
    juce::AudioBuffer<float> empty(2, 0);
    h.processBlock(empty);
    EXPECT_EQ(h.processor().outputLeft.peak.load(), 0.0f);
}

TEST(Processing, DenormalInputCountsAsZero)
{
    // Denormals are flushed inside the block, so they can neither slow the chain down nor come out.
    for (float mix : {0.0f, 100.0f})
    {
        ProcessorHarness h(fs, 256);
        h.set("knob7", mix);
        h.settle();
        const auto out = h.render(constant(1024, 1.0e-40f));
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(0, i), 0.0f) << "mix " << mix << " sample " << i;
    }
}

// CRUST, OUTPUT, MIX and AUTO GAIN move the level through 20 ms linear ramps: a step in any of them while
// audio runs moves the output no faster than its ramps allow, and is complete once they end. With a steady
// input x, clean type, open filters, SMASH 0 (the compressor idle at its -1 dB input trim c) and no
// oversampling, the output is x * O * (w * d * c + (1 - w)) for drive d, wet share w and output gain O;
// over a ramp of N samples each of those moves by at most its change / N per sample.
// A host moves a parameter between two small blocks, as the format wrappers do (notifying the host, or
// setting the value and then telling the listeners); the very next block must follow it.
TEST(Automation, AChangeBetweenSmallBlocksActsOnTheNextBlock)
{
    struct Case
    {
        const char* id;
        float plainValue;
        const char* what;
    };
    const Case cases[] = {
        {"poweR power", 0.0f, "power off: the crossfade to the input starts (no latency at 1x)"},
        {"phasE power", 1.0f, "phase: the unchanged chain's block inverted"},
        {"os", 2.0f, "oversampling: the new latency reported"}};
    constexpr int block = 32;
    const auto input = noise(block * 40, 0.4f);
    for (const auto& c : cases)
        for (const bool notifyHost : {false, true})
        {
            SCOPED_TRACE(juce::String(c.what) +
                         (notifyHost ? ", notifying the host" : ", set, then the listeners told"));
            ProcessorHarness changed(fs, block), unchanged(fs, block);
            juce::AudioBuffer<float> a(2, block), b(2, block);
            for (int start = 0; start < input.getNumSamples(); start += block)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    a.copyFrom(ch, 0, input, ch, start, block);
                    b.copyFrom(ch, 0, input, ch, start, block);
                }
                const bool changeNow = start == block * 30;
                if (changeNow)
                {
                    auto* param = changed.processor().parameters->getParameter(c.id);
                    const float normalised = param->convertTo0to1(c.plainValue);
                    if (notifyHost)
                        param->setValueNotifyingHost(normalised);
                    else
                    {
                        param->setValue(normalised);
                        param->sendValueChangedMessageToListeners(normalised);
                    }
                }
                changed.processBlock(a);
                unchanged.processBlock(b);
                if (!changeNow)
                    continue;
                if (juce::String(c.id) == "os")
                {
                    EXPECT_EQ(changed.latency(), TessaroAudioProcessor::latencyForIndex(2));
                    continue;
                }
                const bool powerOff = juce::String(c.id) == "poweR power";
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        if (!powerOff)
                        {
                            ASSERT_EQ(a.getSample(ch, i), -b.getSample(ch, i))
                                << "channel " << ch << " sample " << i;
                            continue;
                        }
                        // Between the processed signal and the input, and moving towards the input.
                        const float processed = b.getSample(ch, i), dry = input.getSample(ch, start + i);
                        ASSERT_GE(a.getSample(ch, i), std::min(processed, dry) - 1.0e-6f) << ch << "/" << i;
                        ASSERT_LE(a.getSample(ch, i), std::max(processed, dry) + 1.0e-6f) << ch << "/" << i;
                        if (i == block - 1 && std::abs(processed - dry) > 1.0e-3f)
                        {
                            ASSERT_LT(std::abs(a.getSample(ch, i) - dry), std::abs(processed - dry)) << ch;
                        }
                    }
            }
        }
}

// A change made while the host bypasses the plug-in is heard from the first block it processes again,
// exactly as if it had been made just before that block: the chain starts from rest on its settings then.
TEST(Automation, AChangeMadeWhileHostBypassedActsOnTheFirstProcessedBlock)
{
    struct Case
    {
        const char* id;
        float plainValue;
    };
    // A gain target, a filter design and a switch read by the chain directly.
    const Case cases[] = {{"knob1", 4.0f}, {"knob6", 2000.0f}, {"phasE power", 1.0f}};
    constexpr int block = 32;
    // Bypassed long enough for the crossfade into the bypass (480 samples) to end, so the chain has stopped.
    constexpr int bypassedFrom = 30, resumeAt = 50;
    const auto input = noise(block * 70, 0.4f);
    juce::MidiBuffer midi;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        ProcessorHarness whileBypassed(fs, block), afterwards(fs, block), unchanged(fs, block);
        juce::AudioBuffer<float> a(2, block), b(2, block), u(2, block);
        bool heard = false;
        const auto change = [&c](ProcessorHarness& h)
        {
            auto* param = h.processor().parameters->getParameter(c.id);
            param->setValueNotifyingHost(param->convertTo0to1(c.plainValue));
        };
        for (int start = 0, n = 0; start < input.getNumSamples(); start += block, ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                a.copyFrom(ch, 0, input, ch, start, block);
                b.copyFrom(ch, 0, input, ch, start, block);
                u.copyFrom(ch, 0, input, ch, start, block);
            }
            if (n == bypassedFrom)
                change(whileBypassed);
            if (n >= bypassedFrom && n < resumeAt)
            {
                whileBypassed.processor().processBlockBypassed(a, midi);
                afterwards.processor().processBlockBypassed(b, midi);
                unchanged.processor().processBlockBypassed(u, midi);
                continue;
            }
            if (n == resumeAt)
                change(afterwards);
            whileBypassed.processBlock(a);
            afterwards.processBlock(b);
            unchanged.processBlock(u);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i))
                        << "block " << n << " channel " << ch << " sample " << i;
                    heard = heard || (n == resumeAt && a.getSample(ch, i) != u.getSample(ch, i));
                }
        }
        EXPECT_TRUE(heard) << "the change must already be heard in the first block processed again";
    }
}

TEST(Ramps, AStepInALevelControlMovesTheOutputNoFasterThanItsRamp)
{
    struct Levels
    {
        double drive, wet, output;
    };
    // The gains the parameters ask for, in linear terms.
    auto levelsFor = [](double driveDb, double mix, double outputDb, bool autoGain)
    {
        const double w = mix / 100.0;
        const double o = outputDb - (autoGain ? driveDb * w : 0.0);
        return Levels{std::pow(10.0, driveDb / 20.0), w, std::pow(10.0, o / 20.0)};
    };
    struct Setting
    {
        double driveDb = -11.0, mix = 100.0, outputDb = 0.0;
        bool autoGain = true;
    };
    struct Case
    {
        const char* what;
        Setting before, after;
    };
    const Case cases[] = {
        {"CRUST up", {-11.0, 100.0, 0.0, false}, {4.0, 100.0, 0.0, false}},
        {"CRUST down with auto gain", {4.0, 100.0, 0.0, true}, {-20.0, 100.0, 0.0, true}},
        {"OUTPUT up", {-11.0, 100.0, -12.0, true}, {-11.0, 100.0, 12.0, true}},
        {"MIX down", {-11.0, 100.0, 0.0, true}, {-11.0, 30.0, 0.0, true}},
        {"MIX up", {0.0, 0.0, 0.0, false}, {0.0, 100.0, 0.0, false}},
        {"AUTO GAIN off", {-11.0, 100.0, 0.0, true}, {-11.0, 100.0, 0.0, false}},
    };

    const int rampLength = (int)(0.02 * fs); // 960 samples
    const float x = 0.05f;
    const double c = std::pow(10.0, -1.0 / 20.0);
    auto apply = [](ProcessorHarness& h, const Setting& s)
    {
        h.set({{"knob1", (float)s.driveDb},
               {"knob7", (float)s.mix},
               {"knob8", (float)s.outputDb},
               {"autoGain", s.autoGain ? 1.0f : 0.0f}});
    };

    for (const auto& cs : cases)
    {
        SCOPED_TRACE(cs.what);
        ProcessorHarness h(fs, 480);
        apply(h, cs.before);
        h.render(constant((int)(0.2 * fs), x)); // settle at the old setting
        const auto before = h.render(constant(480, x));
        apply(h, cs.after);
        const auto after = h.render(constant((int)(0.1 * fs), x));

        const auto a = levelsFor(cs.before.driveDb, cs.before.mix, cs.before.outputDb, cs.before.autoGain);
        const auto b = levelsFor(cs.after.driveDb, cs.after.mix, cs.after.outputDb, cs.after.autoGain);
        auto level = [&](const Levels& l) { return x * l.output * (l.wet * l.drive * c + (1.0 - l.wet)); };
        ASSERT_NEAR(before.getSample(0, 479), level(a), 1.0e-4 * level(a)) << "steady before";
        EXPECT_NEAR(after.getSample(0, after.getNumSamples() - 1), level(b), 1.0e-4 * level(b))
            << "steady after";

        // The fastest the product of the ramps can move in one sample.
        const double maxWet = std::max(a.wet, b.wet), maxOutput = std::max(a.output, b.output);
        double maxMix = 0.0, maxDryWetSlope = 0.0;
        for (const double w : {a.wet, b.wet})
            for (const double d : {a.drive, b.drive})
            {
                maxMix = std::max(maxMix, std::abs(w * d * c + (1.0 - w)));
                maxDryWetSlope = std::max(maxDryWetSlope, std::abs(d * c - 1.0));
            }
        const double allowed =
            x / rampLength *
            (std::abs(b.output - a.output) * maxMix + maxOutput * (std::abs(b.wet - a.wet) * maxDryWetSlope +
                                                                   std::abs(b.drive - a.drive) * c * maxWet));

        double largestStep = std::abs(after.getSample(0, 0) - before.getSample(0, 479));
        for (int i = 1; i < after.getNumSamples(); ++i)
            largestStep =
                std::max(largestStep, (double)std::abs(after.getSample(0, i) - after.getSample(0, i - 1)));
        EXPECT_LE(largestStep, allowed * 1.01 + 1.0e-7);
        // Moved at all, and done when the ramps end.
        EXPECT_GT(largestStep, 0.0);
        EXPECT_NEAR(after.getSample(0, rampLength + 1), level(b), 1.0e-4 * level(b));
    }
}

// Preparing again at another rate (a project's rate changed, with another factor chosen meanwhile) leaves
// the processor exactly as a fresh one prepared at that rate: cut filters, compressor times, side chain,
// followers and latency all follow. Both start from silence so only the rate-dependent state can differ.
TEST(Preparation, AgainAtAnotherRateMatchesAFreshInstanceAtThatRate)
{
    for (const bool fast : {true, false})
    {
        SCOPED_TRACE(fast ? "FAST" : "SLOW");
        ProcessorHarness moved(44100.0, 512), fresh(96000.0, 512);
        for (auto* h : {&moved, &fresh})
        {
            setBusySettings(*h);
            h->set({{"AttacK power", fast ? 1.0f : 0.0f}, {"os", 1.0f}, {"knob7", 70.0f}});
        }
        moved.render(noise(44100, 0.5f)); // a second of work at the old rate

        moved.set("os", 2.0f);
        fresh.set("os", 2.0f);
        auto& p = moved.processor();
        p.setRateAndBufferSizeDetails(96000.0, 512);
        p.prepareToPlay(96000.0, 512);
        fresh.processor().prepareToPlay(96000.0, 512);
        EXPECT_EQ(moved.latency(), fresh.latency());
        EXPECT_EQ(moved.latency(), p.latencyForIndex(2));

        // The gain ramps of the fresh instance start from zero: let both settle on silence first.
        juce::AudioBuffer<float> silence(2, 512);
        for (int i = 0; i < 100; ++i)
            for (auto* h : {&moved, &fresh})
            {
                silence.clear();
                h->processBlock(silence);
            }

        const auto input = noise(48000, 0.6f, 2, 8);
        const auto a = moved.render(input);
        const auto b = fresh.render(input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << "channel " << ch << " sample " << i;
        EXPECT_EQ(p.compressor.getState().sampleRate, 4.0f * 96000.0f);
        EXPECT_LT(p.compressor.getGainReductionDb(), -3.0f); // the compressor really worked
        EXPECT_EQ(p.compressor.getGainReductionDb(), fresh.processor().compressor.getGainReductionDb());
        EXPECT_EQ(p.outputLeft.envelope.load(), fresh.processor().outputLeft.envelope.load());
        EXPECT_EQ(p.gainReductionNeedle.load(), fresh.processor().gainReductionNeedle.load());
    }
}
