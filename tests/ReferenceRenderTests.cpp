// "My project sounds the same after an update": every factory preset, at 1x and 8x, on a short reference
// programme, against the render kept in tests/data/reference-renders. Any change of the sound beyond
// -90 dBFS fails here. A deliberate change of sound renders them again, in the same commit, with
//   VARNOCK_UPDATE_REFERENCE_RENDERS=1 build/tests/VarnockEngineTests --gtest_filter='ReferenceRenders.*'
// and says why in its message.
#include "ProcessorHarness.h"
#include "ReferenceProgramme.h"
#include "ScratchFolder.h"

#include "presets/PresetCatalogue.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Stored as 24-bit FLAC at a quarter of the level: 12 dB of headroom for presets that peak above full
// scale, with the storage's rounding (3e-7) far below the -90 dB allowed.
constexpr float storedGain = 0.25f;
const float allowed = std::pow(10.0f, -90.0f / 20.0f);

juce::AudioBuffer<float> renderPreset(const juce::File& preset, int os)
{
    ScratchFolder presets;
    TessaroAudioProcessor p(presets.dir);
    EXPECT_TRUE(p.presetManager->loadPreset(preset)) << preset.getFullPathName();
    varnock::setPlainValue(*p.parameters, "os", (float)os);
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    auto buffer = varnock::reference::drums(rate, 0.1);
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, start,
                                       juce::jmin(blockSize, buffer.getNumSamples() - start));
        p.processBlock(block, midi);
    }
    return buffer;
}

juce::File referenceFor(const juce::File& preset, int os)
{
    return juce::File(VARNOCK_TEST_DATA)
        .getChildFile("reference-renders")
        .getChildFile(preset.getParentDirectory().getFileName())
        .getChildFile(preset.getFileNameWithoutExtension() + (os == 0 ? "-1x" : "-8x") + ".flac");
}

bool write(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FlacAudioFormat flac;
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(flac.createWriterFor(stream.get(), rate, 2, 24, {}, 8));
    if (writer == nullptr)
        return false;
    stream.release();
    juce::AudioBuffer<float> scaled(audio);
    scaled.applyGain(storedGain);
    return writer->writeFromAudioSampleBuffer(scaled, 0, scaled.getNumSamples());
}

juce::AudioBuffer<float> read(const juce::File& file)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader(
        flac.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    audio.applyGain(1.0f / storedGain);
    return audio;
}
} // namespace

TEST(ReferenceRenders, EveryFactoryPresetSoundsAsItDid)
{
    juce::Array<juce::File> presets;
    varnock::collectAllPresets(juce::File(VARNOCK_FACTORY_PRESETS), ".rcp", presets);
    ASSERT_EQ(presets.size(), 31);
    const bool update = std::getenv("VARNOCK_UPDATE_REFERENCE_RENDERS") != nullptr;
    for (const auto& preset : presets)
        for (const int os : {0, 3})
        {
            SCOPED_TRACE(preset.getFileName() + (os == 0 ? " at 1x" : " at 8x"));
            const auto rendered = renderPreset(preset, os);
            const auto file = referenceFor(preset, os);
            if (update)
            {
                ASSERT_LT(rendered.getMagnitude(0, rendered.getNumSamples()), 1.0f / storedGain)
                    << "louder than the stored form holds";
                ASSERT_TRUE(write(file, rendered)) << file.getFullPathName();
                continue;
            }
            ASSERT_TRUE(file.existsAsFile()) << "no reference render " << file.getFullPathName()
                                             << " (VARNOCK_UPDATE_REFERENCE_RENDERS=1 makes it)";
            const auto stored = read(file);
            ASSERT_EQ(stored.getNumChannels(), 2);
            ASSERT_EQ(stored.getNumSamples(), rendered.getNumSamples());
            ASSERT_GT(rendered.getMagnitude(0, rendered.getNumSamples()), 0.01f) << "the render is silent";
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < rendered.getNumSamples(); ++i)
                    worst = std::max(worst, std::abs(rendered.getSample(ch, i) - stored.getSample(ch, i)));
            EXPECT_LT(worst, allowed) << "differs from the reference render by "
                                      << juce::Decibels::gainToDecibels(worst, -400.0f) << " dBFS";
        }
}
