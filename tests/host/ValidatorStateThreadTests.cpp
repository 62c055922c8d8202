// A host saves its state on a thread of its own (autosave, a project saved during playback) while the
// producer steps through presets in the window and the audio runs. The formats add nothing between the
// host's save and the processor here, so the processor is driven directly.

#include "../../tools/MessagePump.h"
#include "../ScratchFolder.h"
#include "PluginLoading.h"
#include "engine/TessaroAudioProcessor.h"
#include "presets/PresetCatalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace
{
std::string stateBytes(juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}
} // namespace

// Every state the worker thread saves is whole: byte for byte the state of the plug-in before the first
// load or after one of the presets, never a mix of two, never a half-replaced tree.
TEST(Validator, StateSavedOnAWorkerThreadWhilePresetsLoad)
{
    ScratchFolder root;
    ASSERT_TRUE(juce::File(VARNOCK_FACTORY_PRESETS).copyDirectoryTo(root.dir));
    TessaroAudioProcessor processor(root.dir);
    constexpr double rate = 48000.0;
    constexpr int block = 32;
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);

    juce::Array<juce::File> presets;
    varnock::collectAllPresets(root.dir, ".rcp", presets);
    ASSERT_GT(presets.size(), 20);

    // The whole states there can be: the one before any load, and each preset's, taken one at a time.
    std::set<std::string> whole{stateBytes(processor)};
    for (const auto& preset : presets)
    {
        ASSERT_TRUE(processor.presetManager->loadPreset(preset)) << preset.getFullPathName();
        whole.insert(stateBytes(processor));
    }
    ASSERT_TRUE(processor.presetManager->loadPreset(root.dir.getChildFile("Default.rcp")));
    const auto first = stateBytes(processor);

    std::atomic<bool> stop{false};
    std::atomic<bool> badAudio{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, block);
            juce::MidiBuffer midi;
            juce::Random noise(11);
            while (!stop)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample(ch, i, noise.nextFloat() * 2.0f - 1.0f);
                processor.processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        if (!std::isfinite(buffer.getSample(ch, i)))
                            badAudio = true;
            }
        });
    std::vector<std::string> saved;
    saved.reserve(100000);
    std::thread worker(
        [&]
        {
            while (!stop && saved.size() < saved.capacity())
                saved.push_back(stateBytes(processor));
        });

    int loads = 0;
    for (int round = 0; round < 5; ++round)
        for (const auto& preset : presets)
        {
            EXPECT_TRUE(processor.presetManager->loadPreset(preset));
            ++loads;
            if (loads % 10 == 0)
                varnock::runMessageLoopFor(0);
        }
    stop = true;
    worker.join();
    audio.join();

    EXPECT_FALSE(badAudio);
    ASSERT_GT(saved.size(), 10u) << "the worker must have saved while the loads ran";
    int mixed = 0;
    for (const auto& s : saved)
        if (s != first && whole.count(s) == 0)
            ++mixed;
    EXPECT_EQ(mixed, 0) << "of " << saved.size() << " states saved during " << loads << " preset loads";
}

// A host reads the latency as soon as it restores a project, before it activates the plug-in (Ardour
// does). The VST3 used to report 0 until activation and the new figure only afterwards, from its
// message thread, and Ardour then re-activated the plug-in in the middle of an export. A restored
// state's factor is reported at once.
TEST(Validator, ARestoredStateReportsItsLatencyBeforeActivation)
{
    using varnock::hosting::Format;
    for (int os = 1; os < 4; ++os)
    {
        SCOPED_TRACE("OVX index " + std::to_string(os));
        auto source = varnock::hosting::loadPlugin(Format::vst3, 48000.0, 512);
        ASSERT_NE(source, nullptr);
        for (auto* p : source->getParameters())
            if (p->getName(100) == "Oversampling")
                p->setValueNotifyingHost((float)os / 3.0f);
        varnock::runMessageLoopFor(5);
        juce::MemoryBlock state;
        source->getStateInformation(state);

        auto restored = varnock::hosting::loadPlugin(Format::vst3, 48000.0, 512);
        ASSERT_NE(restored, nullptr);
        restored->setStateInformation(state.getData(), (int)state.getSize());
        const int expected = TessaroAudioProcessor::latencyForIndex(os);
        for (int waited = 0; waited < 2000 && restored->getLatencySamples() != expected; waited += 10)
            varnock::runMessageLoopFor(10);
        EXPECT_EQ(restored->getLatencySamples(), expected) << "before any prepare";
    }
}
