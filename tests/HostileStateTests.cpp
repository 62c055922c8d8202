// Preset files and host state that are partial, foreign, damaged or hostile, and state calls from two
// threads at once.
#include "ProcessorHarness.h"
#include "ScratchFolder.h"

#include "engine/StateSerialisation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
class HostileStateFixture : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    juce::File root = scratch.dir.getChildFile("QM Presets").getChildFile("VarnockV3");
    std::unique_ptr<TessaroAudioProcessor> processor = std::make_unique<TessaroAudioProcessor>(root);

    ProcessorPresetManager& manager() { return *processor->presetManager; }
    void set(const char* id, float plain) { varnock::setPlainValue(*processor->parameters, id, plain); }
    float get(const char* id) { return processor->parameters->getRawParameterValue(id)->load(); }

    std::vector<float> values()
    {
        std::vector<float> v;
        for (const auto& row : varnock::parameterTable)
            v.push_back(get(row.id));
        return v;
    }

    juce::File write(const char* name, const juce::String& text)
    {
        auto f = root.getChildFile(name);
        f.replaceWithText(text);
        return f;
    }

    juce::MemoryBlock hostSave()
    {
        juce::MemoryBlock m;
        processor->getStateInformation(m);
        return m;
    }

    // Every parameter has exactly one child in the live tree, and that child is the one the framework
    // keeps in step with the parameter.
    void expectEveryParameterLinked()
    {
        auto& state = *processor->parameters;
        for (const auto& row : varnock::parameterTable)
        {
            int count = 0;
            for (const auto& child : state.state)
                count += child.getProperty("id").toString() == row.id ? 1 : 0;
            EXPECT_EQ(count, 1) << row.id;
            const auto child = state.state.getChildWithProperty("id", juce::String(row.id));
            EXPECT_FLOAT_EQ((float)child.getProperty("value"), get(row.id)) << row.id;
        }
    }
};

juce::String presetText(const juce::String& params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VarnockV2 Current_Selected_Preset=\"Part\" "
           "Preset_Has_Been_Modified=\"0\">\n" +
           params + "</VarnockV2>\n";
}

juce::String param(const char* id, const char* value)
{
    return juce::String("  <PARAM id=\"") + id + "\" value=\"" + value + "\"/>\n";
}
} // namespace

// A preset holding only some parameters: the others keep what the controls show, all seventeen stay linked
// to the tree, and a host save and restore afterwards brings back exactly what was showing.
TEST_F(HostileStateFixture, APartialPresetKeepsTheOtherParametersAndTheirLinks)
{
    set("knob1", 5.0f);
    set("knob8", 6.0f);
    set("TypeB power", 1.0f);
    const auto file = write("Partial.rcp", presetText(param("knob2", "9") + param("knob7", "40")));

    ASSERT_TRUE(manager().loadPreset(file));
    EXPECT_FLOAT_EQ(get("knob2"), 9.0f);
    EXPECT_FLOAT_EQ(get("knob7"), 40.0f);
    EXPECT_FLOAT_EQ(get("knob1"), 5.0f);
    EXPECT_FLOAT_EQ(get("knob8"), 6.0f);
    EXPECT_FLOAT_EQ(get("TypeB power"), 1.0f);
    EXPECT_EQ(manager().getCurrentPresetName(), "Part");
    expectEveryParameterLinked();

    // Moving a control after the load must still reach the tree, and so the host's save.
    set("knob3", 250.0f);
    const auto saved = values();
    const auto state = hostSave();
    TessaroAudioProcessor restored(root);
    restored.setStateInformation(state.getData(), (int)state.getSize());
    for (size_t i = 0; i < varnock::parameterTable.size(); ++i)
        EXPECT_FLOAT_EQ(restored.parameters->getRawParameterValue(varnock::parameterTable[i].id)->load(),
                        saved[i])
            << varnock::parameterTable[i].id;
}

// Values that are not finite numbers are ignored (the parameter keeps its value); finite values out of
// range are clamped.
TEST_F(HostileStateFixture, PresetValuesThatAreNotFiniteNumbersAreIgnored)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"knob7", "nan", 63.0f},  {"knob7", "abc", 63.0f},  {"knob7", "", 63.0f},    {"knob1", "inf", -3.0f},
        {"knob2", "-inf", 4.0f},  {"knob8", "1e999", 2.0f}, {"knob8", "3 dB", 2.0f}, {"knob7", "250", 100.0f},
        {"knob1", "-99", -24.0f}, {"knob8", " 4.5 ", 4.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " = \"" + c.text + "\"");
        set("knob7", 63.0f);
        set("knob1", -3.0f);
        set("knob2", 4.0f);
        set("knob8", 2.0f);
        const auto file = write("Odd.rcp", presetText(param(c.id, c.text) + param("knob3", "100")));
        ASSERT_TRUE(manager().loadPreset(file));
        EXPECT_FLOAT_EQ(get(c.id), c.expected);
        EXPECT_FLOAT_EQ(get("knob3"), 100.0f);
    }

    // And the audio stays finite and audible.
    ProcessorHarness h;
    const auto file = write("Nan Mix.rcp", presetText(param("knob7", "nan") + param("knob1", "nan") +
                                                      param("knob2", "nan") + param("knob8", "nan")));
    ASSERT_TRUE(h.processor().presetManager->loadPreset(file));
    const auto out = h.render(signals::noise(4800, 0.25f));
    EXPECT_GT(signals::rms(out, 0, 2400, 2400), 0.01);
}

TEST_F(HostileStateFixture, NonFiniteValuesInHostStateAreIgnored)
{
    set("knob7", 63.0f);
    set("knob2", 7.0f);
    juce::ValueTree tree("VarnockV2");
    tree.appendChild(juce::ValueTree("PARAM")
                         .setProperty("id", "knob7", nullptr)
                         .setProperty("value", std::numeric_limits<double>::quiet_NaN(), nullptr),
                     nullptr);
    tree.appendChild(juce::ValueTree("PARAM")
                         .setProperty("id", "knob2", nullptr)
                         .setProperty("value", std::numeric_limits<double>::infinity(), nullptr),
                     nullptr);
    tree.appendChild(
        juce::ValueTree("PARAM").setProperty("id", "knob8", nullptr).setProperty("value", 3.0, nullptr),
        nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);

    processor->setStateInformation(out.getData(), (int)out.getDataSize());
    EXPECT_FLOAT_EQ(get("knob7"), 63.0f);
    EXPECT_FLOAT_EQ(get("knob2"), 7.0f);
    EXPECT_FLOAT_EQ(get("knob8"), 3.0f);
    expectEveryParameterLinked();
}

// A file that is not this plug-in's preset, or that no preset could ever be, changes nothing (values, name,
// modified flag) and is reported as a failure: text, noise, an empty or missing file, a cut-off state,
// well-formed XML or binary trees of something else, and files refused before anything parses them (deep
// nesting would overflow the stack inside the parser, a huge file would be read whole).
TEST_F(HostileStateFixture, AFileThatIsNoPresetChangesNothingAndIsRefused)
{
    set("knob1", 2.0f);
    set("knob8", -3.0f);
    processor->parameters->state.setProperty("Preset_Has_Been_Modified", true, nullptr);
    manager().dialogs.choosePresetFile = [](const juce::File&, const juce::String&) { return juce::File(); };

    auto binaryFile = [this](const char* name, const void* data, size_t size)
    {
        const auto f = root.getChildFile(name);
        f.replaceWithData(data, size);
        return f;
    };
    auto binaryTree = [&](const char* name, const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream(out);
        return binaryFile(name, out.getData(), out.getDataSize());
    };
    const auto ownState = hostSave();
    juce::MemoryBlock noise(300);
    juce::Random(4).fillBitsRandomly(noise.getData(), noise.getSize());
    juce::ValueTree foreignTree("Other");
    foreignTree.appendChild(
        juce::ValueTree("PARAM").setProperty("id", "knob1", nullptr).setProperty("value", 4.0, nullptr),
        nullptr);
    std::string deep;
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";
    for (int i = 0; i < 30000; ++i)
        deep += "</a>";

    struct Case
    {
        const char* what;
        std::function<juce::File()> make;
    };
    const Case cases[] = {
        {"text", [&] { return write("text.rcp", "this is neither XML nor a state"); }},
        {"empty", [&] { return write("empty.rcp", ""); }},
        {"noise", [&] { return binaryFile("noise.rcp", noise.getData(), noise.getSize()); }},
        {"a state cut short",
         [&] { return binaryFile("short.rcp", ownState.getData(), ownState.getSize() - 7); }},
        {"missing", [&] { return root.getChildFile("missing.rcp"); }},
        {"another root element", [&] { return write("a.rcp", "<a/>"); }},
        {"a web page",
         [&] {
             return write("page.rcp",
                          "<html><head><title>Hi</title></head><body><p>not a preset</p></body></html>");
         }},
        {"our root with no parameter",
         [&] { return write("empty-root.rcp", "<VarnockV2 Current_Selected_Preset=\"Empty\"/>"); }},
        {"only unknown parameters",
         [&] { return write("unknown.rcp", "<VarnockV2><PARAM id=\"unknown\" value=\"1\"/></VarnockV2>"); }},
        {"our parameters under another root",
         [&]
         {
             return write("other.rcp",
                          "<Other Current_Selected_Preset=\"X\"><PARAM id=\"knob1\" value=\"4\"/></Other>");
         }},
        {"a binary tree of another type", [&] { return binaryTree("foreign-binary.rcp", foreignTree); }},
        {"deep nesting",
         [&] { return write("deep.rcp", "<VarnockV2>" + juce::String(deep) + "</VarnockV2>"); }},
        {"a real preset padded far beyond any preset's size",
         [&]
         {
             const auto huge = root.getChildFile("huge.rcp");
             juce::FileOutputStream out(huge);
             out.setPosition(0);
             out.truncate();
             out.writeText(presetText(param("knob1", "4")), false, false, nullptr);
             out.writeRepeatedByte(' ', (size_t)ProcessorPresetManager::maxPresetFileSize);
             return huge;
         }},
    };

    const auto before = values();
    const auto nameBefore = manager().getCurrentPresetName();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(manager().loadPreset(c.make()));
        EXPECT_EQ(values(), before);
        EXPECT_EQ(manager().getCurrentPresetName(), nameBefore);
        EXPECT_TRUE(manager().isModified());
    }
}

// Nesting as a real preset has it (comments, declarations, quoted '>' and '/') loads.
TEST_F(HostileStateFixture, OrdinaryMarkupAroundAPresetLoads)
{
    const auto normal = write("Normal.rcp", "<?xml version=\"1.0\"?>\n<!-- <a><b><c><d><e><f><g><h><i> -->\n"
                                            "<VarnockV2 Current_Selected_Preset='a/b > c'>\n" +
                                                param("knob1", "4") + "</VarnockV2>\n");
    EXPECT_TRUE(manager().loadPreset(normal));
    EXPECT_FLOAT_EQ(get("knob1"), 4.0f);
    EXPECT_EQ(manager().getCurrentPresetName(), "a/b > c");
}

TEST(XmlNesting, CountsElementDepth)
{
    struct Case
    {
        const char* text;
        int maxDepth;
        bool within;
    };
    const Case cases[] = {
        {"<a/>", 1, true},
        {"<a><b/></a>", 1, false},
        {"<a><b/></a>", 2, true},
        {"<a><b></b><c><d/></c></a>", 2, false},
        {"<a x=\"/>\"><b y='<c>'/></a>", 2, true},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a><!-- <b><c> --><![CDATA[<b><c>]]></a>", 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnock::xmlNestingWithin(c.text, c.maxDepth), c.within) << c.text;
}

// The guarded reader accepts every well-formed tree the framework writes, and still refuses damage.
TEST(BinaryState, EveryTreeTheFrameworkWritesIsAccepted)
{
    juce::ValueTree tree("VarnockV2");
    tree.setProperty("Current_Selected_Preset", "", nullptr);
    tree.setProperty("empty", juce::var(), nullptr); // written with length 0
    tree.appendChild(
        juce::ValueTree("PARAM").setProperty("id", "knob1", nullptr).setProperty("value", 2.0, nullptr),
        nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    const juce::MemoryBlock bytes(out.getData(), out.getDataSize());

    juce::MemoryBlock padded(bytes);
    padded.append("\0\0\0\0\0\0\0\0", 8);
    juce::MemoryBlock junkAfter(bytes);
    junkAfter.append("xyz", 3);

    for (const juce::MemoryBlock* m :
         {&bytes, (const juce::MemoryBlock*)&padded, (const juce::MemoryBlock*)&junkAfter})
    {
        ASSERT_TRUE(varnock::isWellFormedBinaryTree(m->getData(), m->getSize())) << m->getSize();
        EXPECT_TRUE(varnock::readBinaryTree(m->getData(), m->getSize()).isEquivalentTo(tree));
    }

    TessaroAudioProcessor p;
    p.setStateInformation(padded.getData(), (int)padded.getSize());
    EXPECT_FLOAT_EQ(p.parameters->getRawParameterValue("knob1")->load(), 2.0f);

    // A packed integer of INT_MIN (size byte 0x84, magnitude 0x80000000) is refused, not negated.
    const unsigned char intMinCount[] = {'T', 0, 0x84, 0, 0, 0, 0x80, 0};
    EXPECT_FALSE(varnock::isWellFormedBinaryTree(intMinCount, sizeof(intMinCount)));
}

// A host may save or restore on a thread of its own while the message thread loads and saves presets. Both
// threads start together behind a barrier and run until each has done a good share of its work while the
// other was running; only then are they joined, and only then is anything asserted.
TEST_F(HostileStateFixture, HostStateCallsAndPresetLoadsOnTwoThreads)
{
    set("knob1", 1.0f);
    const auto a = root.getChildFile("A.rcp");
    ASSERT_TRUE(manager().savePresetInternal(a));
    set("knob1", -7.0f);
    const auto b = root.getChildFile("B.rcp");
    ASSERT_TRUE(manager().savePresetInternal(b));
    const auto hostState = hostSave();

    constexpr int wantedLoads = 300, wantedHostRounds = 100;
    std::atomic<int> arrived{0};
    std::atomic<bool> stop{false};
    std::atomic<int> hostRounds{0};
    int badSaves = 0; // written by the host thread only, read after the join
    std::thread host(
        [&]
        {
            ++arrived;
            while (arrived.load() < 2)
                std::this_thread::yield();
            while (!stop.load())
            {
                juce::MemoryBlock m;
                processor->getStateInformation(m);
                const auto tree = varnock::readBinaryTree(m.getData(), m.getSize());
                if (tree.getNumChildren() != (int)varnock::parameterTable.size())
                    ++badSaves;
                processor->setStateInformation(hostState.getData(), (int)hostState.getSize());
                ++hostRounds;
            }
        });

    ++arrived;
    while (arrived.load() < 2)
        std::this_thread::yield();
    int loads = 0, failedLoads = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while ((loads < wantedLoads || hostRounds.load() < wantedHostRounds) &&
           juce::Time::getMillisecondCounter() < deadline)
    {
        if (!manager().loadPreset(loads % 2 == 0 ? a : b))
            ++failedLoads;
        juce::ignoreUnused(manager().getCurrentPresetName());
        ++loads;
    }
    const int roundsWhileLoading = hostRounds.load();
    stop = true;
    host.join();

    EXPECT_GE(loads, wantedLoads);
    EXPECT_GE(roundsWhileLoading, wantedHostRounds) << "the host thread barely ran beside the loads";
    EXPECT_EQ(failedLoads, 0);
    EXPECT_EQ(badSaves, 0);
    expectEveryParameterLinked();
}
