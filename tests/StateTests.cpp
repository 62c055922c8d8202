/*
 * Checks that a processor's settings survive a round trip through the host's byte block and
 * through preset files, that damaged data changes nothing, and that the editor preferences persist
 * in a settings file. The state tests mostly follow one path: a source processor is moved off its
 * defaults and saved to bytes, a second one reads them, and the two are compared. That comparison
 * covers the live parameter values and, in a snapshot, also the preset name and modified flag kept
 * as tree properties. Tests that write files do so under a scratch folder. The preference tests
 * close the writing object's scope before a second object reads, because destruction is what
 * saves.
 */
#include "ProcessorHarness.h"
#include "ScratchFolder.h"

#include "editor/PluginPreferences.h"
#include "engine/StateSerialisation.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Goes through getStateInformation, the call a host makes, so whatever the processor does before
// writing is part of what is tested.
juce::MemoryBlock saveState(TessaroAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Takes the value in the parameter's own units, not the normalised 0 to 1 a host uses: -11 for
// "knob1", or 3 for the fourth "os" choice.
void setPlain(TessaroAudioProcessor& p, const char* id, float value)
{
    varnock::setPlainValue(*p.parameters, id, value);
}

// Reads the live values, not the tree, which can lag behind them. The order is that of the
// parameter table, so vectors taken from two processors can be compared index by index.
std::vector<float> allValues(TessaroAudioProcessor& p)
{
    std::vector<float> values;
    for (const auto& row : varnock::parameterTable)
        values.push_back(p.parameters->getRawParameterValue(row.id)->load());
    return values;
}

// Equality is exact, with no tolerance on the floats: a restored value has to come back as the
// same float, not merely close to it.
struct Snapshot
{
    std::vector<float> values;
    juce::var name, modified;
    bool operator==(const Snapshot& o) const
    {
        return values == o.values && name == o.name && modified == o.modified;
    }
};

// Combines both places where settings live: parameter values from the processor, preset name and
// modified flag from the tree's properties. A property missing from the tree reads as a void var,
// so losing one makes the snapshots differ.
Snapshot snapshot(TessaroAudioProcessor& p)
{
    return {allValues(p), p.parameters->state.getProperty("Current_Selected_Preset"),
            p.parameters->state.getProperty("Preset_Has_Been_Modified")};
}

// A processor with every parameter away from its default, a preset name and the modified flag set.
void makeEverythingNonDefault(TessaroAudioProcessor& p)
{
    // Has to name each of the 17 parameters with a value other than its default. One left at its
    // default would look restored even if the restore had skipped it, so a new parameter needs an
    // entry here too.
    const std::pair<const char*, float> values[] = {
        {"knob1", 3.4f},        {"knob2", 17.1234f},   {"knob3", 145.5f},     {"knob4", 7654.3f},
        {"knob5", 300.2f},      {"knob6", 2500.0f},    {"knob7", 63.5f},      {"knob8", -4.5f},
        {"AttacK power", 0.0f}, {"poweR power", 0.0f}, {"phasE power", 1.0f}, {"TypeA power", 0.0f},
        {"TypeB power", 1.0f},  {"TypeC power", 1.0f}, {"TypeD power", 1.0f}, {"autoGain", 0.0f},
        {"os", 2.0f},
    };
    for (const auto& [id, value] : values)
        setPlain(p, id, value);
    // These two are not parameters, so they are written straight to the tree; the null argument
    // means that no undo manager records the change.
    p.parameters->state.setProperty("Current_Selected_Preset", "Lead Vox Glue", nullptr);
    p.parameters->state.setProperty("Preset_Has_Been_Modified", true, nullptr);
}
} // namespace

TEST(State, FreshTreeHasTheTypePropertiesAndSortedParamChildren)
{
    TessaroAudioProcessor p;
    const auto& tree = p.parameters->state;
    EXPECT_EQ(tree.getType().toString(), "VarnockV2");
    ASSERT_EQ(tree.getNumProperties(), 3);
    EXPECT_EQ(tree.getPropertyName(0).toString(), "State_Version");
    EXPECT_EQ(tree.getPropertyName(1).toString(), "Current_Selected_Preset");
    EXPECT_EQ(tree.getPropertyName(2).toString(), "Preset_Has_Been_Modified");
    EXPECT_EQ((int)tree.getProperty("State_Version"), 1);
    EXPECT_EQ(tree.getProperty("Current_Selected_Preset").toString(), "Default");
    EXPECT_FALSE((bool)tree.getProperty("Preset_Has_Been_Modified"));

    // The order is case-sensitive, capitals first: "AttacK power" and the "Type" entries precede
    // "autoGain", and "phasE power" precedes "poweR power".
    const char* order[] = {"AttacK power", "TypeA power", "TypeB power", "TypeC power", "TypeD power",
                           "autoGain",     "knob1",       "knob2",       "knob3",       "knob4",
                           "knob5",        "knob6",       "knob7",       "knob8",       "os",
                           "phasE power",  "poweR power"};
    ASSERT_EQ(tree.getNumChildren(), 17);
    for (int i = 0; i < 17; ++i)
    {
        const auto child = tree.getChild(i);
        EXPECT_EQ(child.getType().toString(), "PARAM");
        EXPECT_EQ(child["id"].toString(), order[i]);
        // Looked up by id, so the parameter table need not be in the tree's sorted order.
        const auto* row = std::find_if(varnock::parameterTable.begin(), varnock::parameterTable.end(),
                                       [&](const auto& s) { return juce::String(s.id) == order[i]; });
        EXPECT_FLOAT_EQ((float)child["value"], row->defaultValue) << order[i];
    }
}

TEST(State, RestoreInAFreshInstanceGivesIdenticalValuesAndPresetName)
{
    TessaroAudioProcessor source;
    makeEverythingNonDefault(source);
    const auto saved = saveState(source);

    TessaroAudioProcessor restored;
    restored.setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_EQ(snapshot(restored), snapshot(source));
    // Equal snapshots alone would also pass if both sides had lost the name, so the literal text
    // is checked as well.
    EXPECT_EQ(restored.parameters->state.getProperty("Current_Selected_Preset").toString(), "Lead Vox Glue");

    // The host's bytes are the framework's binary tree form, nothing else.
    const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
    EXPECT_EQ(tree.getType().toString(), "VarnockV2");
    EXPECT_EQ(tree.getNumChildren(), 17);
}

TEST(State, AChangeMadeJustBeforeSavingIsInTheSavedState)
{
    // No message loop runs here, so the framework's periodic copy into the tree never happens: the save
    // itself must pick the new value up.
    TessaroAudioProcessor source;
    setPlain(source, "knob1", 7.5f);
    setPlain(source, "os", 3.0f);
    const auto saved = saveState(source);

    TessaroAudioProcessor restored;
    restored.setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_FLOAT_EQ(restored.parameters->getRawParameterValue("knob1")->load(), 7.5f);
    EXPECT_FLOAT_EQ(restored.parameters->getRawParameterValue("os")->load(), 3.0f);
}

TEST(State, EmptyGarbageAndDamagedDataChangeNothing)
{
    TessaroAudioProcessor p;
    // Starting away from the defaults makes a partial restore visible: a parameter missing from an
    // accepted tree goes to its default, which a fresh processor would hide.
    makeEverythingNonDefault(p);
    const auto before = snapshot(p);
    const auto good = saveState(p);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();                                 // empty
    bad.emplace_back("hello, this is not a state", 26); // text
    // Fixed seeds make a failure repeatable. The blocks are 1 to 400 bytes long, since
    // nextInt(400) gives 0 to 399.
    for (int seed = 1; seed <= 50; ++seed)              // random bytes
    {
        juce::Random r(seed);
        juce::MemoryBlock m((size_t)(1 + r.nextInt(400)));
        r.fillBitsRandomly(m.getData(), m.getSize());
        bad.push_back(m);
    }
    // The longest cut drops only the last byte, so nearly all of the data is valid and the loss
    // shows only at the very end.
    for (size_t cut : {(size_t)1, (size_t)10, good.getSize() / 2, good.getSize() - 1}) // truncated
        bad.emplace_back(good.getData(), cut);

    for (const auto& m : bad)
    {
        p.setStateInformation(m.getData(), (int)m.getSize());
        // One processor takes all the blocks in turn, so the first one that changes anything ends
        // the test; later comparisons would fail for that same reason.
        ASSERT_EQ(snapshot(p), before) << "size " << m.getSize();
    }
    p.setStateInformation(nullptr, 0);
    EXPECT_EQ(snapshot(p), before);
}

// Every state and preset written carries the format's version. A state from before there was one, and a
// state from a later version with things this one does not know, are read for everything this version
// knows, through the host's state and through a preset file alike; what is written back is this version's.
TEST(State, TheVersionIsWrittenAndOlderAndNewerStatesAreRead)
{
    ScratchFolder presets;
    {
        TessaroAudioProcessor p(presets.dir);
        const auto saved = saveState(p);
        EXPECT_EQ(
            (int)juce::ValueTree::readFromData(saved.getData(), saved.getSize()).getProperty("State_Version"),
            1);
        ASSERT_EQ(p.presetManager->savePresetNamed("Versioned"), ProcessorPresetManager::SaveOutcome::saved);
        const auto xml = juce::parseXML(presets.dir.getChildFile("User").getChildFile("Versioned.rcp"));
        ASSERT_NE(xml, nullptr);
        // The fallback of -1 makes a missing attribute fail instead of passing as some version.
        EXPECT_EQ(xml->getIntAttribute("State_Version", -1), 1);
    }

    // A state of every parameter set away from its default, as this version writes it.
    TessaroAudioProcessor source(presets.dir);
    makeEverythingNonDefault(source);
    // Matches the name of the preset file written below, so both routes must end with the same
    // preset name. It has to be set before the save that follows.
    source.parameters->state.setProperty("Current_Selected_Preset", "Far Away", nullptr);
    const auto saved = saveState(source);
    const auto written = juce::ValueTree::readFromData(saved.getData(), saved.getSize());

    struct Case
    {
        const char* what;
        // Edits the given tree in place.
        std::function<void(juce::ValueTree&)> change;
    };
    const Case cases[] = {
        {"written before there was a version",
         [](juce::ValueTree& t) { t.removeProperty("State_Version", nullptr); }},
        {"written by a later version",
         [](juce::ValueTree& t)
         {
             t.setProperty("State_Version", 7, nullptr);
             t.setProperty("Future_Setting", "kept", nullptr);
             t.appendChild(juce::ValueTree("FUTURE_PART").setProperty("x", 1, nullptr), nullptr);
             // "knob9" is not among the 17 parameters, so this child is well formed but unknown.
             t.appendChild(juce::ValueTree("PARAM")
                               .setProperty("id", "knob9", nullptr)
                               .setProperty("value", 3.0, nullptr),
                           nullptr);
         }},
    };
    for (const auto& c : cases)
        for (const bool asPreset : {false, true})
        {
            SCOPED_TRACE(juce::String(c.what) + (asPreset ? ", as a preset file" : ", as host state"));
            // A ValueTree is a handle to shared data, so without a deep copy one case's edits
            // would reach the next through the shared original.
            auto tree = written.createCopy();
            c.change(tree);
            TessaroAudioProcessor restored(presets.dir);
            if (asPreset)
            {
                const auto file = presets.dir.getChildFile("User").getChildFile("Far Away.rcp");
                ASSERT_TRUE(file.replaceWithText(tree.createXml()->toString()));
                ASSERT_TRUE(restored.presetManager->loadPreset(file));
            }
            else
            {
                juce::MemoryOutputStream out;
                tree.writeToStream(out);
                restored.setStateInformation(out.getData(), (int)out.getDataSize());
            }
            // Exact equality here also requires the preset's XML text to carry each value without
            // rounding it.
            EXPECT_EQ(allValues(restored), allValues(source));
            EXPECT_EQ(restored.parameters->state.getProperty("Current_Selected_Preset").toString(),
                      "Far Away");
            EXPECT_EQ((int)restored.parameters->state.getProperty("State_Version"), 1);
            // The later version's tree goes in with 19 children, 17 known and two unknown, and 17
            // remain.
            EXPECT_EQ(restored.parameters->state.getNumChildren(), 17);
            // Only the later version's tree has this property. Unknown properties are kept on the
            // tree, whereas unknown children are dropped.
            if (tree.hasProperty("Future_Setting"))
            {
                EXPECT_EQ(restored.parameters->state.getProperty("Future_Setting").toString(), "kept");
            }
        }
}

TEST(State, ForeignTreesAreAccepted)
{
    // Another type, one known child, one unknown child: the known parameter follows, the unknown child is
    // ignored, the rest take the framework's answer to a missing child (their defaults).
    juce::ValueTree foreign("SomethingElse");
    foreign.appendChild(
        juce::ValueTree("PARAM").setProperty("id", "knob8", nullptr).setProperty("value", 6.5, nullptr),
        nullptr);
    foreign.appendChild(
        juce::ValueTree("PARAM").setProperty("id", "nope", nullptr).setProperty("value", 1.0, nullptr),
        nullptr);
    juce::MemoryOutputStream out;
    foreign.writeToStream(out);

    TessaroAudioProcessor p;
    // Moved off its default of -11 first, so that falling back to the default is a visible change.
    setPlain(p, "knob1", 5.0f);
    p.setStateInformation(out.getData(), (int)out.getDataSize());
    EXPECT_FLOAT_EQ(p.parameters->getRawParameterValue("knob8")->load(), 6.5f);
    EXPECT_FLOAT_EQ(p.parameters->getRawParameterValue("knob1")->load(), -11.0f);
    // A fresh tree has this property, so its absence shows that the incoming tree replaced the old
    // one whole instead of being merged into it.
    EXPECT_FALSE(p.parameters->state.hasProperty("Current_Selected_Preset"));
}

TEST(State, WellFormedCheckAcceptsRealTreesAndRefusesDamagedOnes)
{
    juce::ValueTree tree("T");
    // The properties cover int, double, string, bool and array, and the child below adds a 64-bit
    // integer: 1 shifted by 40 does not fit in 32 bits.
    tree.setProperty("i", 3, nullptr).setProperty("d", 2.5, nullptr).setProperty("s", "text", nullptr);
    tree.setProperty("b", true, nullptr).setProperty("a", juce::Array<juce::var>{1, "two", 3.0}, nullptr);
    tree.appendChild(juce::ValueTree("C").setProperty("x", juce::int64(1) << 40, nullptr), nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    const juce::MemoryBlock bytes(out.getData(), out.getDataSize());

    EXPECT_TRUE(varnock::isWellFormedBinaryTree(bytes.getData(), bytes.getSize()));
    EXPECT_TRUE(varnock::readBinaryTree(bytes.getData(), bytes.getSize()).isEquivalentTo(tree));
    // Covers each shorter length, from no bytes at all to one byte missing.
    for (size_t cut = 0; cut < bytes.getSize(); ++cut)
        EXPECT_FALSE(varnock::isWellFormedBinaryTree(bytes.getData(), cut)) << cut;

    // A child count far beyond the data would make the framework's reader reserve gigabytes.
    const unsigned char hugeCount[] = {'T', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f};
    EXPECT_FALSE(varnock::isWellFormedBinaryTree(hugeCount, sizeof(hugeCount)));
}

TEST(Preferences, DefaultsWhenNoFileExistsAndAStoredRatio)
{
    ScratchFolder scratch;
    const auto dir = scratch.dir;
    const auto commonFile = dir.getChildFile("common/VarnockV3.settings");
    const auto userFile = dir.getChildFile("user/VarnockV3.settings");
    {
        PluginPreferences prefs(commonFile, userFile);
        EXPECT_DOUBLE_EQ(prefs.getSizeRatio(), 0.75);
        EXPECT_TRUE(prefs.getTooltipsEnabled());
        // Both values differ from the defaults just checked, so the second object can only have
        // got them from the file.
        prefs.setSizeRatio(1.0);
        prefs.setTooltipsEnabled(false);
    } // saved when destroyed
    PluginPreferences again(commonFile, userFile);
    EXPECT_DOUBLE_EQ(again.getSizeRatio(), 1.0);
    EXPECT_FALSE(again.getTooltipsEnabled());

    // Stored in the framework's XML properties form, in the machine-wide file since it is writable.
    const auto xml = juce::parseXML(commonFile);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByAttribute("name", "sizeRatio");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getTagName(), "VALUE");
    EXPECT_DOUBLE_EQ(value->getDoubleAttribute("val"), 1.0);
}

TEST(Preferences, PerUserFileWhenTheMachineWideOneCannotBeWritten)
{
    ScratchFolder scratch;
    const auto dir = scratch.dir;
    // A regular file where the machine-wide folder would have to be: that file can never be written.
    const auto blocker = dir.getChildFile("blocked");
    blocker.replaceWithText("x");
    // A path beneath a regular file cannot be created even by an administrator, whereas a folder
    // made read-only through its permissions would still let root write.
    const auto commonFile = blocker.getChildFile("VarnockV3.settings");
    const auto userFile = dir.getChildFile("user/VarnockV3.settings");
    {
        PluginPreferences prefs(commonFile, userFile);
        prefs.setSizeRatio(1.25);
    }
    EXPECT_TRUE(userFile.existsAsFile());
    // Given the same two paths, the second object has to find the per-user file by itself.
    PluginPreferences again(commonFile, userFile);
    EXPECT_DOUBLE_EQ(again.getSizeRatio(), 1.25);
}

TEST(Preferences, OptionsAndTheirLinuxLocations)
{
    const auto o = PluginPreferences::makeOptions(true);
    EXPECT_EQ(o.applicationName, "VarnockV3");
    EXPECT_EQ(o.filenameSuffix, "settings");
    EXPECT_EQ(o.folderName, "");
    EXPECT_EQ(o.osxLibrarySubFolder, "Application Support");
    // A change is written only after this delay or on destruction, which is why the tests above
    // end the writer's scope before reading.
    EXPECT_EQ(o.millisecondsBeforeSaving, 3000);
    // With the folder name empty, the framework on Linux uses the application name with a leading
    // dot, under /var for the machine-wide file and under the home folder for the per-user one.
    EXPECT_EQ(o.getDefaultFile().getFullPathName(), "/var/.VarnockV3/VarnockV3.settings");
    EXPECT_EQ(PluginPreferences::makeOptions(false).getDefaultFile(),
              juce::File("~/.VarnockV3/VarnockV3.settings"));
}
