// Which preset file the current settings belong to when several presets share a name, and what Save,
// Delete, the heart and NEXT/PREV do with it; favourites shared by several instances; names typed
// into Save.

#include "ProcessorHarness.h"

#include "PresetRootFixture.h"
#include "ScratchFolder.h"
#include "presets/PresetNavigator.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Two presets share the name Room, so a lookup by name and a lookup by loaded file give different
// answers and the tests can tell which one ran. Without writeTree() the root holds just the
// Default preset that the first start creates.
class SharedNames : public PresetRootFixture
{
protected:
    // Flat order: Default, User/Mine, User/Room, Drums/Glue, Drums/Room, Drums/Snap.
    void writeTree()
    {
        const std::pair<const char*, float> files[] = {{"User/Mine.rcp", 1.0f},
                                                       {"User/Room.rcp", 2.0f},
                                                       {"Drums/Glue.rcp", 3.0f},
                                                       {"Drums/Room.rcp", 4.0f},
                                                       {"Drums/Snap.rcp", 5.0f}};
        // Each write makes its file the current preset, so Drums/Snap is current when the loop
        // ends; loading Default below gives the tests one known starting point.
        for (const auto& [path, level] : files)
            writePreset(at(path), level);
        setOutput(0.0f);
        ASSERT_TRUE(manager().loadPreset(at("Default.rcp")));
    }

    // Changes the name in the state tree directly and loads nothing, so the manager's record of
    // the loaded file is left as it was.
    void setName(const juce::String& name)
    {
        processor->parameters->state.setProperty("Current_Selected_Preset", name, nullptr);
    }
};
} // namespace

TEST_F(SharedNames, TheLoadedFileIsTheCurrentOneAndAKnownNameResolvesToTheFirstInFlatOrder)
{
    writeTree();
    PresetNavigator nav(manager());

    ASSERT_TRUE(manager().loadPreset(at("Drums/Room.rcp")));
    EXPECT_EQ(manager().getCurrentPresetFile(), at("Drums/Room.rcp"));
    // Counted from zero in flat order, Drums/Room is 4. Looking up its name alone would give
    // User/Room at 2.
    EXPECT_EQ(nav.getCurrentPresetIndex(), 4);
    EXPECT_EQ(nav.scan().currentIndex, 4) << "the browser ticks the copy that was loaded";

    // UNDO or A/B back across a preset change restores the name alone: the copy loaded under it stays.
    setName("Snap");
    EXPECT_EQ(manager().getCurrentPresetFile(), at("Drums/Snap.rcp"));
    setName("Room");
    // The detour through Snap must not forget that Drums/Room was loaded, or the name would now
    // lead to User/Room.
    EXPECT_EQ(manager().getCurrentPresetFile(), at("Drums/Room.rcp"));

    // A host restoring its project into a fresh instance knows only the name: the first of that name
    // in flat order, the same one every time.
    juce::MemoryBlock hostState;
    processor->getStateInformation(hostState);
    TessaroAudioProcessor restored(root);
    restored.setStateInformation(hostState.getData(), (int)hostState.getSize());
    EXPECT_EQ(restored.presetManager->getCurrentPresetName(), "Room");
    EXPECT_EQ(restored.presetManager->getCurrentPresetFile(), at("User/Room.rcp"));
    EXPECT_EQ(PresetNavigator(*restored.presetManager).scan().currentIndex, 2);

    // The loaded file gone: its name resolves like any other.
    ASSERT_TRUE(at("Drums/Room.rcp").deleteFile());
    // Nothing told the manager about the deletion, so the loaded file counts only as long as it
    // still exists on disk.
    EXPECT_EQ(manager().getCurrentPresetFile(), at("User/Room.rcp"));

    setName("");
    // A default-constructed juce::File means no current file; an empty name and a name without a
    // file both give it.
    EXPECT_EQ(manager().getCurrentPresetFile(), juce::File());
    setName("Nowhere");
    EXPECT_EQ(manager().getCurrentPresetFile(), juce::File());
}

// Stepping has to go by the loaded file's position. By name alone, NEXT from Drums/Room (4) would
// start at User/Room (2), reach Drums/Glue (3), then Drums/Room again, and circle between those
// two without getting to Drums/Snap.
TEST_F(SharedNames, NextAndPrevVisitEveryFileOnceBeforeWrapping)
{
    writeTree();
    PresetNavigator nav(manager());
    const auto flat = nav.flatList();
    ASSERT_EQ(flat.size(), 6);

    for (const int direction : {+1, -1})
        for (const auto& start : flat)
        {
            SCOPED_TRACE(start.getFullPathName() + (direction > 0 ? " NEXT" : " PREV"));
            ASSERT_TRUE(manager().loadPreset(start));
            std::set<juce::String> visited;
            for (int i = 0; i < flat.size(); ++i)
            {
                ASSERT_TRUE(nav.step(direction));
                visited.insert(manager().getCurrentPresetFile().getFullPathName());
            }
            EXPECT_EQ((int)visited.size(), flat.size());
            EXPECT_EQ(manager().getCurrentPresetFile(), start) << "back where it started after a full round";
        }
}

TEST_F(SharedNames, TheHeartAndDeleteActOnTheLoadedFile)
{
    writeTree();
    PresetNavigator nav(manager());

    ASSERT_TRUE(manager().loadPreset(at("Drums/Room.rcp")));
    ASSERT_TRUE(nav.toggleCurrentFavorite());
    // Entries are paths relative to the root, which is what keeps the two Rooms apart in the list.
    EXPECT_EQ(manager().favorites->getEntries(), juce::StringArray("Drums/Room.rcp"));
    EXPECT_TRUE(nav.isCurrentFavorite());
    ASSERT_TRUE(manager().loadPreset(at("User/Room.rcp")));
    EXPECT_FALSE(nav.isCurrentFavorite()) << "the other copy is not a favourite";

    ASSERT_TRUE(manager().loadPreset(at("Drums/Room.rcp")));
    juce::String asked;
    manager().dialogs.confirmDelete = [&asked](const juce::String& name)
    {
        asked = name;
        return true;
    };
    ASSERT_TRUE(manager().deleteAction());
    EXPECT_EQ(asked, "Room");
    EXPECT_FALSE(at("Drums/Room.rcp").exists());
    EXPECT_TRUE(at("User/Room.rcp").existsAsFile());
    // User/Room still exists, but the name is cleared, so the current preset does not slip over to
    // the other copy.
    EXPECT_EQ(manager().getCurrentPresetName(), "");
}

TEST_F(SharedNames, DeletingAFileThatIsNoLongerCurrentKeepsTheCurrentName)
{
    writeTree();
    ASSERT_TRUE(manager().loadPreset(at("Drums/Glue.rcp")));
    // Held as a file, not a name, so the later load cannot change what the answer applies to.
    const auto asked = manager().getCurrentPresetFile();
    // The host loads another preset while the question is open.
    ASSERT_TRUE(manager().loadPreset(at("Drums/Snap.rcp")));

    EXPECT_TRUE(manager().deletePresetFile(asked));
    EXPECT_FALSE(at("Drums/Glue.rcp").exists());
    EXPECT_TRUE(at("Drums/Snap.rcp").existsAsFile());
    // The name is cleared when the deleted file is the current one, as in the test above, and kept
    // when it is another.
    EXPECT_EQ(manager().getCurrentPresetName(), "Snap");
    EXPECT_FALSE(manager().deletePresetFile(asked)) << "gone already: nothing to report as deleted";
}

TEST_F(SharedNames, AFailedSaveKeepsTheNameTheFlagAndTheFile)
{
    writeTree();
    ASSERT_TRUE(manager().loadPreset(at("Drums/Snap.rcp")));
    // Set beforehand because a save that wrongly went through its success steps would clear it.
    processor->parameters->state.setProperty("Preset_Has_Been_Modified", true, nullptr);

    // A folder (not empty) where the file should go: the write cannot succeed, even for root.
    at("User/Blocked.rcp/keep").create();
    EXPECT_EQ(manager().savePresetNamed("Blocked"), ProcessorPresetManager::SaveOutcome::writeFailed);
    EXPECT_EQ(manager().getCurrentPresetName(), "Snap");
    EXPECT_TRUE(manager().isModified());
    EXPECT_EQ(manager().getCurrentPresetFile(), at("Drums/Snap.rcp"));

    manager().dialogs.askPresetName = [](const juce::String&)
    { return std::optional<juce::String>("Blocked"); };
    EXPECT_FALSE(manager().saveAction()) << "a failed write is not reported as a save";
}

TEST(PresetNames, TypedNamesBecomeFileNamesInsideTheUserFolder)
{
    const auto cjk = juce::String::repeatedString(juce::CharPointer_UTF8("\xe9\x9f\xb3"), 83); // 3 bytes each
    struct Case
    {
        juce::String typed, expected;
    };
    // Separators are dropped, not replaced, and leading dots and outer spaces go too: "../../etc"
    // loses its slashes and dots, leaving "etc". Text made up of nothing else comes out empty,
    // which savePresetNamed() refuses.
    const Case cases[] = {
        {"Fresh", "Fresh"},
        {"a/b", "ab"},
        {"  spaced  ", "spaced"},
        {"///", ""},
        {"", ""},
        {"   ", ""},
        {"..", ""},
        {"../../etc", "etc"},
        {".hidden", "hidden"},
        {juce::CharPointer_UTF8("Caf\xc3\xa9"), juce::CharPointer_UTF8("Caf\xc3\xa9")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessorPresetManager::legalPresetName(c.typed), c.expected) << c.typed;

    // Long names are cut in whole characters to what a file name holds with the safe save's suffix.
    const auto cut = ProcessorPresetManager::legalPresetName(cjk);
    EXPECT_TRUE(cjk.startsWith(cut));
    EXPECT_GT(cut.length(), 60);
    // The bound leaves 255 - 6 - 4 - 14 = 231 bytes, or 77 of these characters, so the 249 bytes
    // typed have to be shortened. The check before it rules out cutting far more than needed.
    EXPECT_LE(cut.getNumBytesAsUTF8() + 4 + 14, (size_t)255 - 6);
}

TEST_F(SharedNames, SaveRefusesEmptyNamesAndSavesLongOnes)
{
    const auto before = root.findChildFiles(juce::File::findFiles, true).size();
    for (const auto* typed : {"///", "", " ", ".."})
    {
        EXPECT_EQ(manager().savePresetNamed(typed), ProcessorPresetManager::SaveOutcome::refusedName)
            << typed;
        EXPECT_EQ(manager().getCurrentPresetName(), "Default");
    }
    EXPECT_EQ(root.findChildFiles(juce::File::findFiles, true).size(), before) << "nothing written";

    // At 3 bytes a character these are 240, 249 and 360 bytes, all above the 231 that fit, so each
    // has to be cut before it can be saved.
    for (const int length : {80, 83, 120})
    {
        const auto typed = juce::String::repeatedString(juce::CharPointer_UTF8("\xe9\x9f\xb3"), length);
        ASSERT_EQ(manager().savePresetNamed(typed), ProcessorPresetManager::SaveOutcome::saved) << length;
        EXPECT_TRUE(manager().getCurrentPresetFile().existsAsFile());
        EXPECT_TRUE(manager().getCurrentPresetFile().isAChildOf(root.getChildFile("User")));
        EXPECT_TRUE(typed.startsWith(manager().getCurrentPresetName()));
    }
}

// Each toggle has to start from the list on disk, not from the one read at start-up. The file goes
// from A to A, B, then A, B, C, and the last click finds A there and removes it. Working from its
// own old list, the second instance would have written B alone.
TEST(SharedFavorites, AHeartInOneInstanceKeepsTheOthersFavourites)
{
    ScratchFolder scratch;
    const auto root = scratch.dir.getChildFile("presets");
    TessaroAudioProcessor first(root), second(root);
    const auto a = root.getChildFile("Drums/A.rcp"), b = root.getChildFile("Drums/B.rcp"),
               c = root.getChildFile("Drums/C.rcp");
    for (const auto& f : {a, b, c})
    {
        f.getParentDirectory().createDirectory();
        ASSERT_TRUE(first.presetManager->savePresetInternal(f));
    }

    // Both instances started before any heart was clicked; each then clicks its own.
    first.presetManager->favorites->toggleFavorite(a);
    second.presetManager->favorites->toggleFavorite(b);
    first.presetManager->favorites->toggleFavorite(c);
    second.presetManager->favorites->toggleFavorite(a); // removes the first instance's A

    FavoritesManager onDisk(root);
    EXPECT_EQ(onDisk.getEntries(), juce::StringArray("Drums/B.rcp", "Drums/C.rcp"));
}
