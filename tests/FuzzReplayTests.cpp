// Every stored fuzzer input, the seeds and each input that ever made a fuzzer fail, replayed through the
// fuzzers' own entry points: a fault once found stays found.

#include "ScratchFolder.h"
#include "engine/TessaroAudioProcessor.h"
#include "fuzz/FuzzEntries.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace varnock::fuzz
{
// The entry's name in test names and messages.
void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << entry.name;
}
} // namespace varnock::fuzz

namespace
{
const juce::File inputs(VARNOCK_FUZZ_INPUTS);

juce::Array<juce::File> storedInputs(const char* entry)
{
    juce::Array<juce::File> files;
    for (const auto* kind : {"corpus", "regressions"})
        files.addArray(
            inputs.getChildFile(kind).getChildFile(entry).findChildFiles(juce::File::findFiles, false));
    files.sort();
    return files;
}

class StoredFuzzInputs : public ::testing::TestWithParam<varnock::fuzz::Entry>
{
};
} // namespace

TEST_P(StoredFuzzInputs, KeepEveryPromise)
{
    const auto entry = GetParam();
    const auto files = storedInputs(entry.name);
    ASSERT_FALSE(files.isEmpty()) << "no seeds for " << entry.name;
    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE(file.loadFileAsData(data));
        EXPECT_EQ(entry.run(static_cast<const uint8_t*>(data.getData()), data.getSize()), "")
            << file.getFullPathName();
    }
}

std::string entryName(const ::testing::TestParamInfo<varnock::fuzz::Entry>& entry)
{
    return juce::String(entry.param.name).removeCharacters("-").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fuzzers, StoredFuzzInputs, ::testing::ValuesIn(varnock::fuzz::entries), entryName);

// The state seeds are what the plug-in itself saves (made by tests/fuzz/make-seeds.py), so the fuzzer
// starts from real states: restored and saved again, each gives back its own bytes.
TEST(FuzzSeeds, StateSeedsAreStatesThePluginSaves)
{
    ScratchFolder presets;
    for (const auto& file :
         inputs.getChildFile("corpus/host-state").findChildFiles(juce::File::findFiles, false, "preset-*"))
    {
        juce::MemoryBlock seed, saved;
        ASSERT_TRUE(file.loadFileAsData(seed));
        TessaroAudioProcessor processor(presets.dir);
        processor.setStateInformation(seed.getData(), (int)seed.getSize());
        processor.getStateInformation(saved);
        EXPECT_EQ(saved.toBase64Encoding(), seed.toBase64Encoding()) << file.getFileName();
    }
}
