/*
 * Runs a processor with its preset manager, or the favourites and listing code by itself, against
 * real files in a scratch folder and checks what lands on disk, in the parameters and in the state
 * tree's name and modified properties. The fixtures set parameters in plain units, answer the
 * manager's dialogs with lambdas and save or load through the manager. A dialog answer stays
 * installed until replaced, and a save makes its file current, so steps within a test build on
 * earlier ones. The listing tests check that flat list, catalogue and search by name agree on the
 * same files.
 */
#include "ProcessorHarness.h"

#include "FailingWrites.h"
#include "PresetRootFixture.h"
#include "ScratchFolder.h"
#include "presets/PresetNavigator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// A processor whose preset root is a fresh temporary folder.
class PresetFixture : public PresetRootFixture
{
protected:
    // A ValueTree is a handle to shared data, so a property set on the returned copy changes the
    // processor's live state.
    juce::ValueTree tree() { return processor->parameters->state; }
    juce::String name() { return manager().getCurrentPresetName(); }

    void set(const char* id, float plain) { varnock::setPlainValue(*processor->parameters, id, plain); }
    float get(const char* id) { return processor->parameters->getRawParameterValue(id)->load(); }

    // One value per row of the parameter table, in table order, so comparing two results shows a
    // change in any parameter.
    std::vector<float> values()
    {
        std::vector<float> v;
        for (const auto& row : varnock::parameterTable)
            v.push_back(get(row.id));
        return v;
    }

    // Replaces the Save dialog. No value means cancelled, an empty string means confirmed with
    // nothing typed, and "<keep>" returns the text the dialog was offered. The answer is captured
    // by value because the lambda outlives this call.
    void answerSaveWith(std::optional<juce::String> answer)
    {
        manager().dialogs.askPresetName = [answer, this](const juce::String& initial)
        {
            offeredName = initial;
            return answer.has_value() && *answer == "<keep>" ? std::optional<juce::String>(initial) : answer;
        };
    }

    juce::String offeredName;
};

// Makes the parent folders first and hands the file back, so a call can stand as the argument of a
// load, as with Broken.rcp.
juce::File writeFile(const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText(text);
    return f;
}
} // namespace

TEST_F(PresetFixture, FirstStartCreatesTheRootAndTheDefaultPresetButNoFavourites)
{
    EXPECT_TRUE(root.isDirectory());
    EXPECT_TRUE(root.getChildFile("Default.rcp").existsAsFile());
    EXPECT_FALSE(root.getChildFile("Favorites.txt").exists());
    EXPECT_FALSE(root.getChildFile("User").exists());
    EXPECT_EQ(name(), "Default");
    EXPECT_FALSE(manager().isModified());
    const auto xml = juce::parseXML(root.getChildFile("Default.rcp"));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("Current_Selected_Preset"), "Default");
    EXPECT_DOUBLE_EQ(xml->getChildByAttribute("id", "knob1")->getDoubleAttribute("value"), -11.0);

    // A second start leaves an existing default preset alone.
    root.getChildFile("Default.rcp").replaceWithText("<VarnockV2 Current_Selected_Preset=\"Mine\"/>");
    // A second processor on the same root finds Default.rcp already there; writing it afresh would
    // replace a user's own version, which the text "Mine" stands for here.
    TessaroAudioProcessor again(root);
    EXPECT_TRUE(root.getChildFile("Default.rcp").loadFileAsString().contains("Mine"));
}

TEST_F(PresetFixture, PresetFileMatchesTheFormatByteForByte)
{
    // A known state under a long name: the checked-in file shows the exact format (declaration, blank
    // line, CR LF everywhere, two-space indent, attributes wrapped once a line passes 60 characters).
    set("knob1", 2.5f);
    set("knob2", 7.25f);
    set("knob6", 8000.0f);
    set("os", 3.0f);
    set("TypeC power", 1.0f);
    const auto file = root.getChildFile("A Rather Long Preset Name For Wrapping.rcp");
    ASSERT_TRUE(manager().savePresetInternal(file));

    juce::MemoryBlock written, expected;
    file.loadFileAsData(written);
    // The golden file is checked in; a missing one fails rather than being written from this very output.
    const auto golden = juce::File(VARNOCK_TEST_DATA).getChildFile("FormatCheck.rcp");
    ASSERT_TRUE(golden.existsAsFile()) << "missing golden file " << golden.getFullPathName();
    ASSERT_TRUE(golden.loadFileAsData(expected));
    // Compared first as text, which prints a readable difference, then as raw bytes, which also
    // catches what the conversion to text can hide.
    EXPECT_EQ(written.toString(), expected.toString());
    EXPECT_TRUE(written == expected);
}

// A loaded preset is announced to the host as a program change, on which the LV2 client sends the host
// every value again (a host showing generic controls would otherwise keep the ones the preset did not
// change as it had them); a load that fails announces nothing.
TEST_F(PresetFixture, ALoadedPresetIsAnnouncedAsAProgramChange)
{
    // Counts just the changes marked as program changes, so other notices to the host do not
    // disturb the total.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            programChanges += details.programChanged ? 1 : 0;
        }
        int programChanges = 0;
    } listener;
    processor->addListener(&listener);
    set("knob1", 3.0f);
    ASSERT_TRUE(manager().savePresetInternal(root.getChildFile("Loud.rcp")));
    EXPECT_EQ(listener.programChanges, 0);
    EXPECT_TRUE(manager().loadPreset(root.getChildFile("Loud.rcp")));
    EXPECT_EQ(listener.programChanges, 1);
    // The file exists, so no file question is opened; the load fails at the malformed XML.
    EXPECT_FALSE(
        manager().loadPreset(writeFile(root.getChildFile("User").getChildFile("Broken.rcp"), "<nope")));
    EXPECT_EQ(listener.programChanges, 1);
    // The listener is a local variable and the processor lives on in the fixture, so it has to be
    // unregistered before the test returns.
    processor->removeListener(&listener);
}

TEST_F(PresetFixture, SaveActionWritesIntoUserAndReplacesWithoutAsking)
{
    set("knob1", 4.0f);
    tree().setProperty("Preset_Has_Been_Modified", true, nullptr);
    answerSaveWith(juce::String("Bright"));
    ASSERT_TRUE(manager().saveAction());
    EXPECT_EQ(offeredName, "Default");

    const auto file = root.getChildFile("User/Bright.rcp");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(name(), "Bright");
    EXPECT_FALSE(manager().isModified());
    auto xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("Current_Selected_Preset"), "Bright");
    // The flag is 0 in the file too, so it has to be cleared in what is written, not just
    // afterwards in memory.
    EXPECT_EQ(xml->getStringAttribute("Preset_Has_Been_Modified"), "0");

    // Same name again: replaced, no question about overwriting.
    set("knob1", -7.0f);
    ASSERT_TRUE(manager().saveAction());
    xml = juce::parseXML(file);
    EXPECT_NEAR(xml->getChildByAttribute("id", "knob1")->getDoubleAttribute("value"), -7.0, 1e-6);
    EXPECT_EQ(root.getChildFile("User").getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST_F(PresetFixture, AFailedSaveLeavesTheOldPresetAndFavouritesIntact)
{
    const auto file = root.getChildFile("Keeper.rcp");
    set("knob1", 5.0f);
    ASSERT_TRUE(manager().savePresetInternal(file));
    manager().favorites->toggleFavorite(file);
    manager().favorites->toggleFavorite(root.getChildFile("Default.rcp"));
    const auto presetBefore = file.loadFileAsString();
    const auto favouritesBefore = root.getChildFile("Favorites.txt").loadFileAsString();

    set("knob1", -5.0f);
    {
        FailingWrites diskFull;
        EXPECT_FALSE(manager().savePresetInternal(file));
        // Default is already in the list, so this click would remove it; the old file must still
        // hold it afterwards.
        manager().favorites->toggleFavorite(root.getChildFile("Default.rcp"));
    }
    EXPECT_EQ(file.loadFileAsString(), presetBefore);
    EXPECT_EQ(root.getChildFile("Favorites.txt").loadFileAsString(), favouritesBefore);
    // No temporary files are left behind either.
    EXPECT_EQ(root.findChildFiles(juce::File::findFiles, false, "*").size(), 3);
}

TEST_F(PresetFixture, SaveWithTheOfferedNameGoesToUserEvenForAFactoryPreset)
{
    const auto factory = root.getChildFile("Drums/Kick Punch.rcp");
    factory.getParentDirectory().createDirectory();
    set("knob2", 9.0f);
    ASSERT_TRUE(manager().savePresetInternal(factory));
    const auto factoryText = factory.loadFileAsString();

    set("knob2", 3.0f);
    answerSaveWith(juce::String("<keep>"));
    ASSERT_TRUE(manager().saveAction());
    EXPECT_EQ(offeredName, "Kick Punch");
    EXPECT_TRUE(root.getChildFile("User/Kick Punch.rcp").existsAsFile());
    // knob2 was 9 in the first save and 3 in the second, so a factory file that had been
    // overwritten would differ.
    EXPECT_EQ(factory.loadFileAsString(), factoryText);
}

TEST_F(PresetFixture, CancelEmptyAndOddNamesInTheSaveDialog)
{
    for (auto answer : {std::optional<juce::String>(), std::optional<juce::String>(juce::String())})
    {
        answerSaveWith(answer);
        EXPECT_FALSE(manager().saveAction());
        // The User folder appears with the first real save, so its absence shows that nothing was
        // begun.
        EXPECT_FALSE(root.getChildFile("User").exists());
        EXPECT_EQ(name(), "Default");
    }

    // Path separators cannot take the file out of the user folder.
    answerSaveWith(juce::String("../../escape/me"));
    ASSERT_TRUE(manager().saveAction());
    const auto files = root.getChildFile("User").findChildFiles(juce::File::findFiles, false);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].getParentDirectory(), root.getChildFile("User"));
    // Read literally from User, "../../" leads to the folder above the root, which is where escape
    // would have appeared.
    EXPECT_FALSE(root.getParentDirectory().getChildFile("escape").exists());
}

TEST_F(PresetFixture, LoadingXmlRestoresValuesAndTheStoredNameEvenAfterARename)
{
    set("knob7", 35.0f);
    set("TypeD power", 1.0f);
    const auto original = root.getChildFile("Parallel.rcp");
    ASSERT_TRUE(manager().savePresetInternal(original));
    const auto saved = values();
    const auto renamed = root.getChildFile("Renamed On Disk.rcp");
    ASSERT_TRUE(original.moveFileTo(renamed));

    set("knob7", 100.0f);
    set("TypeD power", 0.0f);
    // Both properties are set to wrong values first, so the checks below pass only if the load
    // replaces them.
    tree().setProperty("Current_Selected_Preset", "Other", nullptr);
    tree().setProperty("Preset_Has_Been_Modified", true, nullptr);

    ASSERT_TRUE(manager().loadPreset(renamed));
    EXPECT_EQ(values(), saved);
    // The name comes from the property stored in the file, "Parallel", and not from the file name,
    // "Renamed On Disk".
    EXPECT_EQ(name(), "Parallel");
    EXPECT_FALSE(manager().isModified());
}

TEST_F(PresetFixture, LoadingXmlWithoutThePropertiesLeavesNoName)
{
    const auto file = writeFile(
        root.getChildFile("Bare.rcp"),
        "<?xml version=\"1.0\"?>\n<VarnockV2>\n  <PARAM id=\"knob1\" value=\"2.5\"/>\n</VarnockV2>\n");
    ASSERT_TRUE(manager().loadPreset(file));
    // The name was "Default" before the load. A property the file lacks has to be cleared, not
    // left over from the preset before.
    EXPECT_EQ(name(), "");
    EXPECT_FALSE(manager().isModified());
    // An empty name is shown as Init; the substitution is made for display alone, since the name
    // itself stays empty.
    EXPECT_EQ(varnock::shownName(PresetNavigator(manager()).displayName()), "Init");
    EXPECT_FLOAT_EQ(get("knob1"), 2.5f);
}

TEST_F(PresetFixture, LoadingABinaryStateRaisesTheOutputByTenDecibelsClamped)
{
    struct Case
    {
        float storedOutput, expectedOutput;
    };
    // -6 + 10 gives 4; 5 + 10 gives 15, which is held to the upper limit of 12.
    for (const auto& c : {Case{-6.0f, 4.0f}, Case{5.0f, 12.0f}})
    {
        set("knob8", c.storedOutput);
        set("knob2", 13.0f);
        tree().setProperty("Current_Selected_Preset", "Binary One", nullptr);
        juce::MemoryBlock state;
        processor->getStateInformation(state);
        const auto file = root.getChildFile("binary.rcp");
        // The state block is stored unchanged under the usual .rcp suffix, so the load has to
        // recognise it by its content.
        file.replaceWithData(state.getData(), state.getSize());

        set("knob8", 0.0f);
        set("knob2", 0.0f);
        tree().setProperty("Current_Selected_Preset", "Something", nullptr);
        ASSERT_TRUE(manager().loadPreset(file));
        EXPECT_FLOAT_EQ(get("knob2"), 13.0f);
        EXPECT_NEAR(get("knob8"), c.expectedOutput, 1e-4f);
        EXPECT_EQ(name(), "Binary One");
    }
}

TEST_F(PresetFixture, AMissingFileAsksForOneAndLoadsTheChoice)
{
    set("knob3", 222.0f);
    const auto chosen = root.getChildFile("Chosen.rcp");
    ASSERT_TRUE(manager().savePresetInternal(chosen));
    set("knob3", 20.0f);

    juce::String pattern;
    manager().dialogs.choosePresetFile = [&](const juce::File& start, const juce::String& p)
    {
        EXPECT_EQ(start, root);
        pattern = p;
        return chosen;
    };
    // A default-constructed file does not exist, so it takes the same route as a path whose file
    // is gone.
    ASSERT_TRUE(manager().loadPreset(juce::File()));
    EXPECT_EQ(pattern, "*.rcp");
    EXPECT_FLOAT_EQ(get("knob3"), 222.0f);

    // An empty file as the answer means the chooser was cancelled, and then the load reports
    // failure.
    manager().dialogs.choosePresetFile = [](const juce::File&, const juce::String&) { return juce::File(); };
    EXPECT_FALSE(manager().loadPreset(root.getChildFile("gone.rcp")));
}

TEST_F(PresetFixture, DeleteAsksThenRemovesTheFileAndClearsTheName)
{
    set("knob1", 3.3f);
    root.getChildFile("User").createDirectory();
    ASSERT_TRUE(manager().savePresetInternal(root.getChildFile("User/Doomed.rcp")));
    const auto before = values();

    juce::String asked;
    manager().dialogs.confirmDelete = [&](const juce::String& n)
    {
        asked = n;
        return false;
    };
    EXPECT_FALSE(manager().deleteAction());
    EXPECT_EQ(asked, "Doomed");
    EXPECT_TRUE(root.getChildFile("User/Doomed.rcp").existsAsFile());

    manager().dialogs.confirmDelete = [](const juce::String&) { return true; };
    ASSERT_TRUE(manager().deleteAction());
    EXPECT_FALSE(root.getChildFile("User/Doomed.rcp").exists());
    EXPECT_EQ(name(), "");
    EXPECT_FALSE(manager().isModified());
    EXPECT_EQ(values(), before);

    // No current name: nothing to ask about.
    asked = {};
    // This answer would agree to a deletion, so the false below comes from there being no current
    // preset, not from a refusal.
    manager().dialogs.confirmDelete = [&](const juce::String& n)
    {
        asked = n;
        return true;
    };
    EXPECT_FALSE(manager().deleteAction());
    EXPECT_TRUE(asked.isEmpty());
}

//==============================================================================
TEST(Favorites, ToggleTwiceRestoresTheFileAndWritesCrLf)
{
    ScratchFolder scratch;
    const auto root = scratch.dir;
    const auto favFile = root.getChildFile("Favorites.txt");
    favFile.replaceWithText("Drums/Kick.rcp\r\nUser/Bright.rcp\r\n");

    FavoritesManager favs(root);
    const auto original = favFile.loadFileAsString();
    favs.toggleFavorite(root.getChildFile("Keys/Pad.rcp"));
    // New entries go to the end and the lines before them keep their text and order, which is why
    // a second click can restore the file exactly.
    EXPECT_EQ(favFile.loadFileAsString(), original + "Keys/Pad.rcp\r\n");
    favs.toggleFavorite(root.getChildFile("Keys/Pad.rcp"));
    EXPECT_EQ(favFile.loadFileAsString(), original);
}

TEST(Favorites, MessyFilesLoadTrimmedDuplicatesGoTogetherAndCaseMatters)
{
    ScratchFolder scratch;
    const auto root = scratch.dir;
    const auto favFile = root.getChildFile("Favorites.txt");
    // LF, CR LF and a lone CR each end a line here. After trimming, the lines with text are A.rcp,
    // Drums/Kick.rcp and A.rcp; blank ones are dropped.
    const char messy[] = "  A.rcp \n\n\r\nDrums/Kick.rcp\rA.rcp\r\n   \n";
    favFile.replaceWithData(messy, sizeof(messy) - 1);

    FavoritesManager favs(root);
    EXPECT_EQ(favs.getEntries(), juce::StringArray({"A.rcp", "Drums/Kick.rcp", "A.rcp"}));
    EXPECT_TRUE(favs.isFavorite(root.getChildFile("A.rcp")));
    EXPECT_FALSE(favs.isFavorite(root.getChildFile("a.rcp")));
    EXPECT_FALSE(favs.isFavorite(root.getChildFile("drums/Kick.rcp")));

    favs.toggleFavorite(root.getChildFile("A.rcp")); // removes both copies
    EXPECT_EQ(favFile.loadFileAsString(), "Drums/Kick.rcp\r\n");
    favs.toggleFavorite(root.getChildFile("Drums/Kick.rcp"));
    EXPECT_TRUE(favFile.existsAsFile());
    // Taking out the last entry leaves an empty file rather than deleting it.
    EXPECT_EQ(favFile.getSize(), 0);
}

TEST(Favorites, MissingOrFolderFileGivesAnEmptyList)
{
    ScratchFolder scratch;
    const auto root = scratch.dir;
    EXPECT_TRUE(FavoritesManager(root).getEntries().isEmpty());
    root.getChildFile("Favorites.txt").createDirectory();
    EXPECT_TRUE(FavoritesManager(root).getEntries().isEmpty());
}

//==============================================================================
namespace
{
// root: A, b, Default; "user" (lower case) with Zed, alpha.RCP; "bass.v2" (dotted) with Sub;
// Drums with Kick, snare; Keys with only a deeper folder Deep/Pad; and a favourites list that holds a
// missing preset and one two levels deep.
class CatalogueFixture : public PresetFixture
{
protected:
    void SetUp() override
    {
        // Must come first: it makes the root folder and the processor that the saves below go
        // through.
        PresetFixture::SetUp();
        for (const char* path : {"A.rcp", "b.rcp", "user/Zed.rcp", "user/alpha.RCP", "bass.v2/Sub.rcp",
                                 "Drums/Kick.rcp", "Drums/snare.rcp", "Keys/Deep/Pad.rcp", "Drums/notes.txt"})
        {
            const auto f = root.getChildFile(path);
            f.getParentDirectory().createDirectory();
            // notes.txt gets real preset content as well, so its suffix alone keeps it out of the
            // lists.
            manager().savePresetInternal(f);
        }
        root.getChildFile("Favorites.txt")
            .replaceWithText("Drums/Kick.rcp\r\nMissing.rcp\r\nKeys/Deep/Pad.rcp\r\nA.rcp\r\n");
        processor = std::make_unique<TessaroAudioProcessor>(root); // reads the favourites
        tree().setProperty("Current_Selected_Preset", "Default", nullptr);
    }

    juce::StringArray flatNames()
    {
        juce::StringArray names;
        for (const auto& f : PresetNavigator(manager()).flatList())
            names.add(f.getRelativePathFrom(root));
        return names;
    }
};
} // namespace

TEST_F(CatalogueFixture, FlatListOrder)
{
    // Root files come first, then the user folder whatever its letter case, then the other folders
    // by name. Case is ignored throughout: alpha before Zed, bass.v2 before Drums, and .RCP counts
    // as a preset suffix.
    EXPECT_EQ(flatNames(), juce::StringArray({"A.rcp", "b.rcp", "Default.rcp", "user/alpha.RCP",
                                              "user/Zed.rcp", "bass.v2/Sub.rcp", "Drums/Kick.rcp",
                                              "Drums/snare.rcp", "Keys/Deep/Pad.rcp"}));
}

TEST_F(CatalogueFixture, CatalogueOrderAndAgreementWithTheFlatList)
{
    tree().setProperty("Current_Selected_Preset", "Kick", nullptr);
    tree().setProperty("Preset_Has_Been_Modified", true, nullptr);
    PresetNavigator nav(manager());
    const auto scan = nav.scan();

    juce::StringArray categories;
    for (const auto& c : scan.catalogue)
        categories.add(c.name + ":" + c.presetNames.joinIntoString(","));
    // Favorites keeps the order of its file and leaves out Missing.rcp. Each preset in the root
    // forms a category of its own, "bass.v2" is cut at the dot, and Pad is listed under the top
    // folder Keys although it lies in Keys/Deep.
    EXPECT_EQ(categories, juce::StringArray({"Favorites:Kick,Pad,A", "A:A", "b:b", "Default:Default",
                                             "user:alpha,Zed", "bass:Sub", "Drums:Kick,snare", "Keys:Pad"}));

    // Every entry's position loads exactly the file that was shown.
    const auto flat = nav.flatList();
    for (const auto& c : scan.catalogue)
    {
        ASSERT_EQ(c.presetNames.size(), c.presetIndices.size());
        ASSERT_EQ(c.presetNames.size(), c.presetFiles.size());
        for (int i = 0; i < c.presetIndices.size(); ++i)
            EXPECT_EQ(flat[c.presetIndices[i]], c.presetFiles[i]) << c.name << " " << c.presetNames[i];
    }
    // Kick is 6, counted from zero in the flat order. The favourites repeat it but refer to the
    // same position.
    EXPECT_EQ(scan.currentIndex, flat.indexOf(root.getChildFile("Drums/Kick.rcp")));
    EXPECT_EQ(nav.displayName(), "Kick*");

    // A browser selection loads the preset at that position.
    ASSERT_TRUE(nav.selectIndex(scan.catalogue[0].presetIndices[1]));
    // Category 0 is Favorites and its entry 1 is Pad, at position 8 of the flat list.
    EXPECT_EQ(name(), "Pad");
    EXPECT_FALSE(nav.selectIndex(flat.size()));
    EXPECT_FALSE(nav.selectIndex(-1));
}

TEST_F(CatalogueFixture, PrevAndNextWrapAndStartAtTheEndsWhenNotFound)
{
    PresetNavigator nav(manager());
    const auto flat = nav.flatList();
    struct Case
    {
        const char* current;
        int direction;
        const char* expected;
    };
    // With nine presets, A is 0 and Pad 8, which gives the two wraps. Default at 2 leads to alpha
    // (3) or b (1). A name without a file has index -1, where NEXT reaches 0 by plain addition,
    // but PREV would give -2 and needs the last position, 8, chosen for it.
    const Case cases[] = {
        {"A", -1, "Pad"},     {"Pad", +1, "A"},  {"Default", +1, "alpha"},
        {"Default", -1, "b"}, {"Nope", +1, "A"}, {"Nope", -1, "Pad"},
        {"", +1, "A"},
    };
    for (const auto& c : cases)
    {
        tree().setProperty("Current_Selected_Preset", c.current, nullptr);
        ASSERT_TRUE(nav.step(c.direction)) << c.current;
        EXPECT_EQ(name(), c.expected) << c.current << " " << c.direction;
    }
}

TEST_F(CatalogueFixture, FavoriteButtonAndHeartFollowTheCurrentFile)
{
    PresetNavigator nav(manager());
    tree().setProperty("Current_Selected_Preset", "snare", nullptr);
    EXPECT_FALSE(nav.isCurrentFavorite());
    ASSERT_TRUE(nav.toggleCurrentFavorite());
    EXPECT_TRUE(nav.isCurrentFavorite());
    EXPECT_TRUE(root.getChildFile("Favorites.txt").loadFileAsString().endsWith("Drums/snare.rcp\r\n"));

    tree().setProperty("Current_Selected_Preset", "Nope", nullptr);
    EXPECT_FALSE(nav.isCurrentFavorite());
    EXPECT_FALSE(nav.toggleCurrentFavorite());
    EXPECT_EQ(nav.getCurrentPresetIndex(), -1);
    EXPECT_EQ(nav.getCurrentPresetFile(), juce::File());
}

namespace
{
// Sets the C library's locale as a host may have left it, and restores the previous one.
struct ScopedLocale
{
    // Declared before the next member: members are initialised in declaration order, and the old
    // locale has to be saved before the next one sets another. It is copied into a string because
    // setlocale may reuse its buffer on a later call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool available;
    explicit ScopedLocale(const char* name) : available(std::setlocale(LC_ALL, name) != nullptr) {}
    // The C locale belongs to the whole process, so leaving it changed would affect the tests that
    // follow.
    ~ScopedLocale() { std::setlocale(LC_ALL, previous.c_str()); }
};
} // namespace

TEST(Catalogue, LetterCaseIsIgnoredAlikeInEveryLocale)
{
    // Pairs in their case-ignoring order; raw code points put each accented pair the other way round,
    // and so did the "C" locale (hosts that never set one, and the renderer), which upper-cases ASCII only.
    const std::pair<const char*, const char*> ordered[] = {
        {"apple", "Banana"},
        {u8"\u00e9a", u8"\u00c9b"},           // e acute upper-cases to E acute
        {u8"\u0100b", u8"\u00ffa"},           // y diaeresis upper-cases to U+0178, past A macron
        {u8"\u039ca", u8"\u00b5b"},           // the micro sign upper-cases to Greek capital mu
        {u8"\u03c9a", u8"\u03a9b"},           // Greek omega
        {u8"\u0436\u0430", u8"\u0416\u0431"}, // Cyrillic zhe
        {u8"Kick", u8"Kick 2"},               // a prefix first
    };
    ScratchFolder scratch;
    juce::StringArray missing;
    for (const char* locale : {"C", "C.UTF-8", "en_US.UTF-8"})
    {
        ScopedLocale scoped(locale);
        if (!scoped.available)
        {
            missing.add(locale);
            continue;
        }
        // For the first accented pair, raw code points would put U+00C9 before U+00E9. With case
        // ignored both are the same letter, and the a or b after it decides.
        for (const auto& [first, second] : ordered)
        {
            const auto a = scratch.dir.getChildFile(juce::String::fromUTF8(first));
            const auto b = scratch.dir.getChildFile(juce::String::fromUTF8(second));
            EXPECT_TRUE(varnock::pathLess(a, b)) << locale << ": " << first << " < " << second;
            // The reverse must be false, since a sort needs a strict order in which two paths
            // cannot both come first.
            EXPECT_FALSE(varnock::pathLess(b, a)) << locale << ": " << first << " < " << second;
        }
    }
    // A locale the machine lacks is reported, not passed over in silence (scripts/setup generates them).
    if (!missing.isEmpty())
        GTEST_SKIP() << "locale not installed, not checked: " << missing.joinIntoString(", ");
}

namespace
{
juce::StringArray relativePaths(const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add(f.getRelativePathFrom(root));
    return paths;
}
} // namespace

TEST(Catalogue, SymbolicLinksAreFollowedButEachRealFolderIsVisitedOnce)
{
    struct Case
    {
        const char* what;
        // A relative target is read from the folder that holds the link: "." in root/Drums is
        // Drums itself, ".." there is root, and "../outside" in root is its neighbour.
        std::vector<std::pair<const char*, const char*>> links; // link (in the scratch folder) -> target
        juce::StringArray flat;
    };
    const Case cases[] = {
        {"a folder linked to itself", {{"root/Drums/Again", "."}}, {"A.rcp", "Drums/Kick.rcp"}},
        {"a folder linked to its parent", {{"root/Drums/Up", ".."}}, {"A.rcp", "Drums/Kick.rcp"}},
        {"two loops", {{"root/Drums/Again", "."}, {"root/Drums/Up", ".."}}, {"A.rcp", "Drums/Kick.rcp"}},
        {"a link out of the root",
         {{"root/Linked", "../outside"}},
         {"A.rcp", "Drums/Kick.rcp", "Linked/Ext.rcp"}},
        {"a link out of the root and one back in",
         {{"root/Linked", "../outside"}, {"outside/Back", "../root"}},
         {"A.rcp", "Drums/Kick.rcp", "Linked/Ext.rcp"}},
    };
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const auto root = scratch / "root";
        for (const char* path : {"root/A.rcp", "root/Drums/Kick.rcp", "outside/Ext.rcp"})
            writeFile(scratch / path, "<VarnockV2/>");
        for (const auto& [at, target] : c.links)
        {
            // With an error_code the call does not throw, so a failure is reported with the name
            // of its case.
            std::error_code error;
            std::filesystem::create_directory_symlink(target, (scratch / at).getFullPathName().toStdString(),
                                                      error);
            ASSERT_FALSE(error) << c.what << ": " << at;
        }

        juce::Array<juce::File> flat;
        // Followed without a record of visited folders, root/Drums/Again would list Kick.rcp a
        // second time as Drums/Again/Kick.rcp, and so on down. In the last case Linked/Back leads
        // to the root, already visited, so outside adds Ext.rcp and nothing more.
        varnock::collectAllPresets(root, ".rcp", flat);
        EXPECT_EQ(relativePaths(flat, root), c.flat)
            << c.what << ": " << relativePaths(flat, root).joinIntoString(", ");

        // The catalogue numbers the same files, and the search by name finds each of them.
        varnock::Catalogue catalogue;
        // The scan counts up from 0 with each preset and puts the matching one's position in
        // current, which stays at -1 when none matches.
        int counter = 0, current = -1;
        varnock::scanPresetDirectory(root, ".rcp", nullptr, catalogue, counter, current, "Kick");
        EXPECT_EQ(counter, flat.size()) << c.what;
        EXPECT_EQ(current, flat.indexOf(root.getChildFile("Drums/Kick.rcp"))) << c.what;
        for (const auto& category : catalogue)
            for (int i = 0; i < category.presetIndices.size(); ++i)
                EXPECT_EQ(flat[category.presetIndices[i]], category.presetFiles[i]) << c.what;
        for (const auto& f : flat)
            EXPECT_EQ(varnock::findPresetFile(root, f.getFileNameWithoutExtension(), ".rcp"), f) << c.what;
        EXPECT_EQ(varnock::findPresetFile(root, "Nope", ".rcp"), juce::File()) << c.what;
    }
}

namespace
{
// The files made in a folder while an action runs. inotify queues the events, so nothing here depends
// on timing.
juce::Array<juce::File> filesCreatedIn(const juce::File& folder, const std::function<void()>& action)
{
    juce::Array<juce::File> created;
    // Non-blocking, so a read on an empty queue fails at once and ends the loop below instead of
    // waiting.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch covers files made directly in the folder; files made in subfolders, or renamed
    // into place, give no such event. It has to be set before the action runs, or the events are
    // lost.
    if (fd < 0 || inotify_add_watch(fd, folder.getFullPathName().toRawUTF8(), IN_CREATE) < 0)
        ADD_FAILURE() << "inotify: " << std::strerror(errno);
    action();
    alignas(inotify_event) char buffer[8192];
    // One read can fill the buffer with several events, each of its own length, so the inner loop
    // walks them one at a time.
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
        for (const char* p = buffer; p < buffer + n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len > 0)
                created.add(folder.getChildFile(juce::String::fromUTF8(event->name)));
            // len counts the name with its padding zeros, so header plus len is where the next
            // event starts.
            p += sizeof(inotify_event) + event->len;
        }
    if (fd >= 0)
        close(fd);
    return created;
}
} // namespace

TEST_F(PresetFixture, WhatASaveWritesOnTheWayNeverListsAsAPreset)
{
    // A scan during a save, or after a crash or a full disk stopped one, finds the save's temporary file
    // beside the preset (and the favourites' beside theirs).
    const auto user = root.getChildFile("User");
    user.createDirectory();
    auto leftovers =
        filesCreatedIn(user, [&] { manager().savePresetInternal(user.getChildFile("Bright.rcp")); });
    leftovers.addArray(
        filesCreatedIn(root, [&] { manager().favorites->toggleFavorite(root.getChildFile("Default.rcp")); }));
    // An empty list would let the loops below pass without checking anything.
    ASSERT_FALSE(leftovers.isEmpty());
    for (const auto& f : leftovers)
    {
        EXPECT_FALSE(f.exists()) << f.getFileName();
        // Real preset content under the temporary name leaves the name as the only reason not to
        // list it.
        ASSERT_TRUE(root.getChildFile("Default.rcp").copyFileTo(f)) << f.getFileName();
    }

    const auto listed = relativePaths(PresetNavigator(manager()).flatList(), root);
    EXPECT_EQ(listed, juce::StringArray({"Default.rcp", "User/Bright.rcp"})) << listed.joinIntoString(", ");
    for (const auto& f : leftovers)
        EXPECT_EQ(varnock::findPresetFile(root, f.getFileNameWithoutExtension(), ".rcp"), juce::File())
            << f.getFileName();
}

TEST_F(CatalogueFixture, EmptyTreeAndEmptyUserFolder)
{
    const auto empty = root.getSiblingFile("Empty");
    empty.createDirectory();
    empty.getChildFile("User").createDirectory();
    varnock::Catalogue catalogue;
    int counter = 0, current = -1;
    varnock::scanPresetDirectory(empty, ".rcp", nullptr, catalogue, counter, current, "x");
    // A folder without presets, even User, makes no category.
    EXPECT_TRUE(catalogue.empty());
    EXPECT_EQ(current, -1);
    juce::Array<juce::File> flat;
    varnock::collectAllPresets(empty, ".rcp", flat);
    EXPECT_TRUE(flat.isEmpty());
}
