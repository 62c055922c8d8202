// Loads the built VST3 and LV2 the way a DAW does, through the framework's plug-in hosting, and checks
// them against the processor run directly in this process.

#include "../../tools/MessagePump.h"
#include "PluginLoading.h"
#include "engine/TessaroAudioProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

using varnock::hosting::Format;
using varnock::hosting::formatName;

void pumpMessages(int ms = 50)
{
    varnock::runMessageLoopFor(ms);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(Format format)
{
    return varnock::hosting::loadPlugin(format, rate, blockSize);
}

// The hosted parameter that stands for one of ours. VST3 keeps our order; LV2 hosts list controls by
// port symbol (after the wrapper's own bypass port), so parameters are matched by name.
juce::AudioProcessorParameter* hostedParam(juce::AudioProcessor& hosted, int index)
{
    for (auto* p : hosted.getParameters())
        if (p->getName(100) == varnock::parameterTable[(size_t)index].name)
            return p;
    ADD_FAILURE() << "no hosted parameter " << varnock::parameterTable[(size_t)index].name;
    return nullptr;
}

void setPlain(juce::AudioProcessor& hosted, int index, float plain)
{
    const auto& row = varnock::parameterTable[(size_t)index];
    // An LV2 parameter carries its plain value between linear minimum and maximum; VST3 normalises
    // with the plug-in's own (skewed) ranges.
    const bool linear =
        dynamic_cast<juce::AudioPluginInstance&>(hosted).getPluginDescription().pluginFormatName == "LV2";
    float normalised = 0.0f;
    if (row.kind == varnock::ParamKind::floating && !linear)
        normalised =
            juce::NormalisableRange<float>(row.start, row.end, row.step, row.skew).convertTo0to1(plain);
    else
        normalised = (plain - row.start) / (row.end - row.start);
    hostedParam(hosted, index)->setValueNotifyingHost(normalised);
}

// Settings that exercise the whole chain.
const std::vector<std::pair<int, float>> busySettings = {
    {varnock::pCrust, 3.0f},        {varnock::pSmash, 11.0f},       {varnock::pPreLoCut, 60.0f},
    {varnock::pPostHiCut, 9000.0f}, {varnock::pMix, 80.0f},         {varnock::pTypeB, 1.0f},
    {varnock::pAttackFast, 0.0f},   {varnock::pOversampling, 2.0f},
};

juce::AudioBuffer<float> testSignal(int length)
{
    juce::AudioBuffer<float> b(2, length);
    juce::Random r(5);
    for (int i = 0; i < length; ++i)
    {
        const float tone =
            0.5f * std::sin(2.0f * juce::MathConstants<float>::pi * 110.0f * (float)i / (float)rate);
        b.setSample(0, i, tone + 0.2f * (r.nextFloat() * 2.0f - 1.0f));
        b.setSample(1, i, -tone + 0.2f * (r.nextFloat() * 2.0f - 1.0f));
    }
    return b;
}

juce::AudioBuffer<float> renderThrough(juce::AudioProcessor& p, const juce::AudioBuffer<float>& input,
                                       int length = blockSize)
{
    juce::AudioBuffer<float> out(2, input.getNumSamples()), block(2, length);
    out.clear();
    juce::MidiBuffer midi;
    for (int start = 0; start + length <= input.getNumSamples(); start += length)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, input, ch, start, length);
        p.processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, start, block, ch, 0, length);
    }
    return out;
}

class HostedPlugin : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P(HostedPlugin, ShowsItsNameAndSeventeenParametersInOrder)
{
    auto plugin = loadPlugin(GetParam());
    ASSERT_NE(plugin, nullptr) << "could not load the " << formatName(GetParam());
    EXPECT_EQ(plugin->getName(), "VarnockV3");

    const auto& params = plugin->getParameters();
    juce::StringArray names;
    for (auto* p : params)
        names.add(p->getName(100));

    if (GetParam() == Format::vst3)
    {
        // VST3 hosts address parameters by index: ours, in our order, come first.
        ASSERT_GE(params.size(), 17);
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(names[i], juce::String(varnock::parameterTable[(size_t)i].name)) << i;
    }
    // Every one of ours is there exactly once; the only extras are the wrapper's own host bypass and, in
    // VST3, the parameter through which a host selects a program.
    for (const auto& row : varnock::parameterTable)
    {
        const int first = names.indexOf(row.name);
        EXPECT_GE(first, 0) << row.name;
        EXPECT_EQ(names.indexOf(row.name, false, first + 1), -1) << row.name;
    }
    for (const auto& row : varnock::parameterTable)
        names.removeString(row.name);
    if (GetParam() == Format::vst3)
    {
        EXPECT_TRUE(names.contains("Program")) << names.joinIntoString(", ").toStdString();
        names.removeString("Program");
    }
    EXPECT_LE(names.size(), 1) << names.joinIntoString(", ").toStdString();
}

TEST_P(HostedPlugin, AcceptsStereoAndRejectsMismatchedLayouts)
{
    auto plugin = loadPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    juce::AudioProcessor::BusesLayout stereo, stereoToMono;
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    stereoToMono.inputBuses.add(juce::AudioChannelSet::stereo());
    stereoToMono.outputBuses.add(juce::AudioChannelSet::mono());
    EXPECT_TRUE(plugin->checkBusesLayoutSupported(stereo));
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(stereoToMono));

    if (GetParam() == Format::vst3)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add(juce::AudioChannelSet::mono());
        mono.outputBuses.add(juce::AudioChannelSet::mono());
        EXPECT_TRUE(plugin->checkBusesLayoutSupported(mono));
    }
}

TEST_P(HostedPlugin, ReportsTheLatencyOfEachOversamplingSetting)
{
    TessaroAudioProcessor reference;
    reference.setRateAndBufferSizeDetails(rate, blockSize);
    reference.prepareToPlay(rate, blockSize);

    auto plugin = loadPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    for (int os : {0, 1, 2, 3, 0})
    {
        setPlain(*plugin, varnock::pOversampling, (float)os);
        plugin->prepareToPlay(rate, blockSize);
        for (int i = 0; i < 3; ++i)
        {
            block.clear();
            plugin->processBlock(block, midi);
            pumpMessages(20);
        }
        EXPECT_EQ(plugin->getLatencySamples(), reference.latencyForIndex(os))
            << formatName(GetParam()) << " os " << os;
    }
}

// The real binary sounds like the processor run in this process, at the rates and block sizes hosts use
// and with settings that take different paths through the chain (the defaults; drive, filters, mix and ATK
// SLOW at 4x; TYPE IV hard into SMASH at 8x).
TEST_P(HostedPlugin, ProcessesAudioLikeTheProcessorRunDirectly)
{
    const std::vector<std::pair<int, float>> heavy = {{varnock::pTypeD, 1.0f},
                                                      {varnock::pCrust, 6.0f},
                                                      {varnock::pSmash, 20.0f},
                                                      {varnock::pOversampling, 3.0f},
                                                      {varnock::pOutput, -6.0f}};
    struct Setting
    {
        const char* name;
        const std::vector<std::pair<int, float>>* values;
    };
    const std::vector<std::pair<int, float>> none;
    const Setting settings[] = {{"defaults", &none}, {"busy", &busySettings}, {"heavy", &heavy}};
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
        for (const int block : {64, 256, 1024})
            for (const auto& setting : settings)
            {
                SCOPED_TRACE(formatName(GetParam()) + " at " + std::to_string((int)sampleRate) +
                             " Hz, block " + std::to_string(block) + ", " + setting.name);
                TessaroAudioProcessor reference;
                auto plugin = varnock::hosting::loadPlugin(GetParam(), sampleRate, block);
                ASSERT_NE(plugin, nullptr);
                for (auto [index, value] : *setting.values)
                {
                    setPlain(*plugin, index, value);
                    auto* p = reference.getParameters()[index];
                    p->setValueNotifyingHost(
                        dynamic_cast<juce::RangedAudioParameter*>(p)->convertTo0to1(value));
                }
                reference.setRateAndBufferSizeDetails(sampleRate, block);
                reference.prepareToPlay(sampleRate, block);
                plugin->prepareToPlay(sampleRate, block);

                const auto input = testSignal(block * (int)std::ceil(0.2 * sampleRate / block));
                const auto expected = renderThrough(reference, input, block);
                const auto hosted = renderThrough(*plugin, input, block);

                double largest = 0.0;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < input.getNumSamples(); ++i)
                        largest = std::max(
                            largest, (double)std::abs(expected.getSample(ch, i) - hosted.getSample(ch, i)));
                EXPECT_LT(largest, 1.0e-4);
                EXPECT_GT(expected.getMagnitude(0, 0, input.getNumSamples()), 0.05f);
                pumpMessages(); // a hosted VST3's latency reaches its host through the message thread
                EXPECT_EQ(plugin->getLatencySamples(), reference.getLatencySamples());
            }
}

// Bypassed by the host, the real plug-in still delays the audio by the latency it reports, which the host
// goes on compensating for: the bypassed track stays in time with the rest.
TEST_P(HostedPlugin, BypassedByTheHostTheAudioKeepsTheReportedLatency)
{
    TessaroAudioProcessor reference;
    reference.setRateAndBufferSizeDetails(rate, blockSize);
    reference.prepareToPlay(rate, blockSize);

    auto plugin = loadPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(plugin->getBypassParameter(), nullptr);
    for (auto [index, value] : busySettings)
        setPlain(*plugin, index, value);
    plugin->prepareToPlay(rate, blockSize);
    const auto input = testSignal(blockSize * 24);
    renderThrough(*plugin, input); // processed first, as a track plays before it is bypassed
    pumpMessages();
    const int latency = plugin->getLatencySamples();
    ASSERT_EQ(latency, reference.latencyForIndex(2));
    ASSERT_GT(latency, 0);

    // The VST3 host sets the plug-in's bypass itself in processBlockBypassed; for LV2 the host's bypass
    // parameter (the plug-in's "enabled" port, inverted) has to be set.
    auto* bypass = plugin->getBypassParameter();
    if (GetParam() == Format::lv2)
    {
        ASSERT_EQ(bypass->getValue(), 0.0f) << "not bypassed to begin with";
        bypass->setValueNotifyingHost(1.0f);
    }

    juce::AudioBuffer<float> out(2, input.getNumSamples()), block(2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start + blockSize <= input.getNumSamples(); start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, input, ch, start, blockSize);
        plugin->processBlockBypassed(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, start, block, ch, 0, blockSize);
    }
    EXPECT_EQ(plugin->getLatencySamples(), latency);
    // Once the 10 ms crossfade into the bypass is over, counted from the second bypassed block, whenever the
    // wrapper takes the host's bypass in.
    const int crossfadeEnd = blockSize + (int)std::lround(0.01 * rate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = crossfadeEnd; i < input.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(ch, i), input.getSample(ch, i - latency))
                << formatName(GetParam()) << " channel " << ch << " sample " << i;
}

// The plug-in's own bytes inside what the hosting saves: the component's state for VST3 (ours first, then
// the wrapper's), the state string in the LV2 state's text.
juce::MemoryBlock pluginStateInside(juce::AudioPluginInstance& hosted, Format format)
{
    juce::MemoryBlock saved, ours;
    hosted.getStateInformation(saved);
    if (format == Format::vst3)
    {
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize()))
            if (auto* component = xml->getChildByName("IComponent"))
                ours.fromBase64Encoding(component->getAllSubText());
        return ours;
    }
    const auto text = saved.toString();
    const auto key = text.indexOf("StateString>");
    const auto start = text.indexOfChar(key, '"') + 1, end = text.indexOfChar(start, '"');
    if (key >= 0 && start > 0 && end > start)
        ours.fromBase64Encoding(text.substring(start, end));
    return ours;
}

// The factory presets reach a host's own preset menu as the plug-in's programs: "Default" (the state a new
// instance starts in), then the 31 factory presets named "Category: Name" in the order of the window's
// flat list; each one selected gives exactly the state that loading its file in the window gives, name
// included, and "Default" the state of a new instance. The first factory preset can be chosen at once.

TEST_P(HostedPlugin, TheFactoryPresetsAreTheHostsProgramList)
{
    const juce::File presets(VARNOCK_FACTORY_PRESETS);
    juce::Array<juce::File> files;
    auto categories = presets.findChildFiles(juce::File::findDirectories, false);
    const auto byName = [](const juce::File& a, const juce::File& b)
    { return a.getFileName().compareIgnoreCase(b.getFileName()) < 0; };
    std::sort(categories.begin(), categories.end(), byName);
    for (const auto& category : categories)
    {
        auto inside = category.findChildFiles(juce::File::findFiles, false, "*.rcp");
        std::sort(inside.begin(), inside.end(), byName);
        files.addArray(inside);
    }
    ASSERT_EQ(files.size(), 31);

    auto plugin = loadPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    plugin->prepareToPlay(rate, blockSize);
    pumpMessages();
    ASSERT_EQ(plugin->getNumPrograms(), 1 + files.size()) << formatName(GetParam());
    files.insert(0, juce::File()); // "Default"

    // The VST3 host keeps the plug-in's order; the framework's LV2 host lists the bundle's presets in the
    // order of their URIs, so there each name is looked up.
    juce::StringArray expectedNames;
    for (const auto& file : files)
        expectedNames.add(file == juce::File() ? juce::String("Default")
                                               : file.getParentDirectory().getFileName() + ": " +
                                                     file.getFileNameWithoutExtension());
    for (int i = 0; i < files.size(); ++i)
    {
        const auto name = plugin->getProgramName(i);
        const int at = GetParam() == Format::vst3 ? i : expectedNames.indexOf(name);
        ASSERT_TRUE(juce::isPositiveAndBelow(at, files.size())) << "no factory preset named " << name;
        EXPECT_EQ(name, expectedNames[at]);
        const auto& file = files.getReference(at);
        SCOPED_TRACE(file.getFullPathName());

        TessaroAudioProcessor reference;
        if (file != juce::File())
        {
            ASSERT_TRUE(reference.presetManager->loadPreset(file));
        }
        juce::MemoryBlock expected;
        reference.getStateInformation(expected);

        plugin->setCurrentProgram(i);
        pumpMessages(20);
        const auto state = pluginStateInside(*plugin, GetParam());
        ASSERT_GE(state.getSize(), expected.getSize());
        EXPECT_EQ(juce::MemoryBlock(state.getData(), expected.getSize()).toBase64Encoding(),
                  expected.toBase64Encoding())
            << "program " << i << " differs from loading " << file.getFileName() << ":\n"
            << juce::ValueTree::readFromData(state.getData(), state.getSize()).toXmlString() << "\nagainst\n"
            << juce::ValueTree::readFromData(expected.getData(), expected.getSize()).toXmlString();
    }
    EXPECT_EQ(plugin->getNumPrograms(), files.size()) << "the count never changes";
    // Back to the first factory preset after the last one, then "Default" again.
    for (const int i : {1, 0})
    {
        plugin->setCurrentProgram(i);
        pumpMessages(20);
        EXPECT_EQ(plugin->getCurrentProgram(), i);
    }
}

TEST_P(HostedPlugin, StateRoundTripsThroughTheHost)
{
    auto source = loadPlugin(GetParam());
    ASSERT_NE(source, nullptr);
    for (auto [index, value] : busySettings)
        setPlain(*source, index, value);
    source->prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    block.clear();
    source->processBlock(block, midi);
    pumpMessages();

    juce::MemoryBlock state;
    source->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    auto restored = loadPlugin(GetParam());
    ASSERT_NE(restored, nullptr);
    restored->prepareToPlay(rate, blockSize);
    restored->setStateInformation(state.getData(), (int)state.getSize());
    block.clear();
    restored->processBlock(block, midi);
    pumpMessages();
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR(hostedParam(*restored, i)->getValue(), hostedParam(*source, i)->getValue(), 1e-5f)
            << formatName(GetParam()) << " " << varnock::parameterTable[(size_t)i].id;
}

// Hosts file plug-ins by these words, so they must be the VST3 sub-categories alone.
TEST(HostedVst3, ReportsItsSubCategories)
{
    auto hosted = loadPlugin(Format::vst3);
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(hosted->getPluginDescription().category, "Fx|Dynamics|Distortion");
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin, ::testing::Values(Format::vst3, Format::lv2),
                         [](const auto& testInfo) { return formatName(testInfo.param); });

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
