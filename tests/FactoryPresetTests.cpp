/*
 * Checks the preset files on disk in two independent passes over the same list. The first parses
 * each file as XML and checks its structure, name and category folder without running the
 * processor. The second loads each one through the preset manager, renders two reference
 * programmes and holds peak and RMS within limits.
 */
#include "ProcessorHarness.h"

#include "ReferenceProgramme.h"
#include "presets/PresetCatalogue.h"

#include <gtest/gtest.h>

namespace
{
// An empty list is caught by the first test's lower bound on the count; the loudness test would
// simply loop over nothing.
juce::Array<juce::File> factoryPresets()
{
    juce::Array<juce::File> files;
    varnock::collectAllPresets(juce::File(VARNOCK_FACTORY_PRESETS), ".rcp", files);
    return files;
}

struct Level
{
    double rmsDb, peakDb;
};

// Pools every channel into one RMS, so a stereo buffer with 0.5 throughout on one side and silence
// on the other gives sqrt(0.125) = 0.354, with a peak of 0.5. The buffer must hold at least one
// sample, as the sum is divided by the sample count.
Level levelOf(const juce::AudioBuffer<float>& b)
{
    double sum = 0, peak = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            sum += (double)b.getSample(ch, i) * b.getSample(ch, i);
            peak = std::max(peak, (double)std::abs(b.getSample(ch, i)));
        }
    return {signals::toDb(std::sqrt(sum / (b.getNumChannels() * b.getNumSamples()))), signals::toDb(peak)};
}
} // namespace

TEST(FactoryPresets, LibraryHasSixCategoriesOfRealPresets)
{
    const auto files = factoryPresets();
    EXPECT_GE(files.size(), 24);
    EXPECT_LE(files.size(), 40);

    juce::StringArray categories;
    for (const auto& f : files)
    {
        categories.addIfNotAlreadyThere(f.getParentDirectory().getFileName());
        // Each is a preset file in the program's own format, named after itself.
        const auto xml = juce::parseXML(f);
        // Stops the whole test here, because the checks below dereference the parsed document.
        ASSERT_NE(xml, nullptr) << f.getFullPathName();
        EXPECT_EQ(xml->getTagName(), "VarnockV2");
        EXPECT_EQ(xml->getStringAttribute("Current_Selected_Preset"), f.getFileNameWithoutExtension());
        EXPECT_EQ(xml->getNumChildElements(), 17);
        // Exactly one TYPE on, so the window lights the one that sounds and no other.
        int typesOn = 0;
        // A missing value attribute reads as 0 and so counts as off.
        for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
            if (param->getStringAttribute("id").startsWith("Type") &&
                param->getDoubleAttribute("value") >= 0.5)
                ++typesOn;
        EXPECT_EQ(typesOn, 1) << f.getFullPathName();
    }
    // Order matters in this comparison: categories are listed as first met, so the files must
    // arrive grouped by folder in this sequence.
    EXPECT_EQ(categories, juce::StringArray({"Bass", "Drums", "Guitars", "Keys", "Mix Bus", "Vocals"}));
}

TEST(FactoryPresets, NoneClipsOrJumpsInLoudnessOnReferenceProgrammes)
{
    const double rate = 48000.0;
    const juce::AudioBuffer<float> programmes[] = {varnock::reference::drums(rate),
                                                   varnock::reference::sustained(rate)};

    for (const auto& file : factoryPresets())
    {
        ProcessorHarness h(rate, 512);
        ASSERT_TRUE(h.processor().presetManager->loadPreset(file)) << file.getFileName();
        EXPECT_EQ(h.processor().presetManager->getCurrentPresetName(), file.getFileNameWithoutExtension());

        double meanChange = 0;
        for (const auto& programme : programmes)
        {
            // A fresh processor for each programme keeps the first one's envelopes and tails out
            // of the second measurement.
            ProcessorHarness run(rate, 512);
            run.processor().presetManager->loadPreset(file);
            run.settle(0.25);
            const auto level = levelOf(run.render(programme));
            EXPECT_LT(level.peakDb, -0.5) << file.getFileName();
            // Halving each signed deviation from -18 dB makes the sum a mean over the two
            // programmes; the divisor must match their number. Levels of -16 and -21 dB give 1.0 -
            // 1.5 = -0.5, which passes.
            meanChange += (level.rmsDb + 18.0) / 2.0;
            // A band-limited telephone sound loses the kick's weight on the drum loop: that is its point.
            const double allowed = file.getFileName().startsWith("Telephone") ? 7.0 : 4.0;
            EXPECT_LT(std::abs(level.rmsDb + 18.0), allowed) << file.getFileName();
        }
        EXPECT_LT(std::abs(meanChange), 1.0) << file.getFileName();
    }
}
