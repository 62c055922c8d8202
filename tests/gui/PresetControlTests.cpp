// The preset controls of the window (name box, PREV, NEXT, the heart) on a preset tree of the test's
// own, driven with the real window's mouse.

#include "EditorFixture.h"

#include "presets/ProcessorPresetManager.h"

using namespace guitest;

namespace
{
class PresetControls : public EditorWindow
{
protected:
    juce::File root() const { return processor->presetManager->presetRoot; }

    // A preset whose OUTPUT is its own, so a load shows which one came.
    void writePreset(const juce::String& relativePath, float output)
    {
        const auto before = plain(varnock::pOutput);
        varnock::setPlainValue(*processor->parameters, "knob8", output);
        const auto file = root().getChildFile(relativePath);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(processor->presetManager->savePresetInternal(file));
        varnock::setPlainValue(*processor->parameters, "knob8", before);
    }

    // Flat order: Default, Zeta (root), User/Mine, Bass/Deep, Bass/Round, Keys/Soft.
    void writeTree()
    {
        writePreset("Zeta.rcp", 2.0f);
        writePreset("User/Mine.rcp", 3.0f);
        writePreset("Bass/Deep.rcp", 4.0f);
        writePreset("Bass/Round.rcp", 5.0f);
        writePreset("Keys/Soft.rcp", 6.0f);
        setCurrentName("Default"); // each save made its preset the current one
    }

    void setCurrentName(const juce::String& name, bool modified = false)
    {
        processor->parameters->state.setProperty("Current_Selected_Preset", name, nullptr);
        processor->parameters->state.setProperty("Preset_Has_Been_Modified", modified, nullptr);
    }

    static ModernPresetSelector& nameBox(TessaroAudioProcessorEditor& e)
    {
        return e.getPresetSelector().getNameBox();
    }
    static juce::Component& heart(TessaroAudioProcessorEditor& e) { return *findChild<HeartFavButton>(e); }
    static size_t undoCount(TessaroAudioProcessorEditor& e) { return e.undoHistory().undoSteps().size(); }
};
} // namespace

TEST_F(PresetControls, TheNameBoxFollowsTheCurrentPresetWithinHalfASecond)
{
    writeTree();
    auto editor = openOnDesktop();
    EXPECT_EQ(nameBox(*editor).getDisplayText(), "Default");

    struct Case
    {
        const char* name;
        bool modified;
        const char* shown;
    };
    for (const auto& c : {Case{"Round", false, "Round"}, Case{"Round", true, "Round*"}, Case{"", false, "Init"},
                          Case{"Soft", false, "Soft"}})
    {
        SCOPED_TRACE(c.shown);
        setCurrentName(c.name, c.modified);
        pump(650);
        EXPECT_EQ(nameBox(*editor).getDisplayText(), c.shown);
    }

    // The catalogue came along: Default and Zeta as their own categories, then User, Bass and Keys,
    // and the current position is that of Soft.
    juce::StringArray names;
    for (const auto& category : nameBox(*editor).getCategories())
        names.add(category.name);
    EXPECT_EQ(names.joinIntoString(","), "Default,Zeta,User,Bass,Keys");
    EXPECT_EQ(nameBox(*editor).getCurrentIndex(), 5);
}

TEST_F(PresetControls, PrevAndNextStepThroughTheFlatListAndWrapEachAsOneUndoStep)
{
    writeTree();
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto* prev = textButton(*editor, "<");
    auto* next = textButton(*editor, ">");
    ASSERT_NE(prev, nullptr);
    ASSERT_NE(next, nullptr);

    struct Step
    {
        juce::TextButton* button;
        const char* expectedName;
        float expectedOutput;
    };
    // From Default: forward through all, around the end, then back around the start.
    const Step steps[] = {{next, "Zeta", 2.0f}, {next, "Mine", 3.0f},    {next, "Deep", 4.0f},
                          {next, "Round", 5.0f}, {next, "Soft", 6.0f},   {next, "Default", 0.0f},
                          {prev, "Soft", 6.0f},  {prev, "Round", 5.0f}};
    size_t undoSteps = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.expectedName);
        mouse.click(centreOf(*editor, *s.button));
        EXPECT_EQ(processor->presetManager->getCurrentPresetName(), s.expectedName);
        EXPECT_EQ(plain(varnock::pOutput), s.expectedOutput);
        EXPECT_EQ(nameBox(*editor).getDisplayText(), s.expectedName) << "shown at once, not at the next poll";
        // A step that changes the settings is one undo step; Default -> Soft etc. all differ.
        EXPECT_EQ(undoCount(*editor), std::min(++undoSteps, (size_t)15));
    }

    // UNDO goes back to the settings the last step started from.
    mouse.click(centreOf(*editor, *findChild<UndoIconButton>(*editor)));
    EXPECT_EQ(plain(varnock::pOutput), 6.0f);
}

TEST_F(PresetControls, WithoutAFileForTheCurrentNameNextLoadsTheFirstAndPrevTheLast)
{
    writeTree();
    struct Case
    {
        const char* button;
        const char* expected;
    };
    for (const auto& c : {Case{">", "Default"}, Case{"<", "Soft"}})
    {
        SCOPED_TRACE(c.button);
        setCurrentName("Gone");
        auto editor = openOnDesktop();
        SyntheticMouse mouse(*editor);
        mouse.click(centreOf(*editor, *textButton(*editor, c.button)));
        EXPECT_EQ(processor->presetManager->getCurrentPresetName(), c.expected);
    }
}

TEST_F(PresetControls, TheHeartTogglesTheCurrentPresetsFavouriteAndFollowsLoads)
{
    writeTree();
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto& favorites = *processor->presetManager->favorites;
    const auto round = root().getChildFile("Bass/Round.rcp");

    ASSERT_TRUE(processor->presetManager->loadPreset(round));
    pump(650);
    EXPECT_FALSE(editor->isHeartFilled());

    mouse.click(centreOf(*editor, heart(*editor)));
    EXPECT_TRUE(favorites.isFavorite(round));
    EXPECT_TRUE(editor->isHeartFilled());
    EXPECT_EQ(nameBox(*editor).getCategories().front().name, "Favorites") << "listed at once";
    EXPECT_EQ(undoCount(*editor), 0u) << "a favourite is no change of the settings";

    // Another preset: hollow; back to Round (behind the window): filled again at the next poll.
    mouse.click(centreOf(*editor, *textButton(*editor, ">")));
    EXPECT_FALSE(editor->isHeartFilled());
    ASSERT_TRUE(processor->presetManager->loadPreset(round));
    pump(650);
    EXPECT_TRUE(editor->isHeartFilled());

    mouse.click(centreOf(*editor, heart(*editor)));
    EXPECT_FALSE(favorites.isFavorite(round));
    EXPECT_FALSE(editor->isHeartFilled());

    // A name with no file: the heart does nothing.
    setCurrentName("Gone");
    pump(650);
    const auto entries = favorites.getEntries();
    mouse.click(centreOf(*editor, heart(*editor)));
    EXPECT_EQ(favorites.getEntries(), entries);
    EXPECT_FALSE(editor->isHeartFilled());
}

TEST_F(PresetControls, ASelectionByPositionLoadsThatPresetWithoutAnUndoStep)
{
    writeTree();
    auto editor = openOnDesktop();
    auto& box = nameBox(*editor);

    box.onPresetSelected(3);
    EXPECT_EQ(processor->presetManager->getCurrentPresetName(), "Deep");
    EXPECT_EQ(plain(varnock::pOutput), 4.0f);
    EXPECT_EQ(box.getDisplayText(), "Deep");
    EXPECT_EQ(box.getCurrentIndex(), 3);

    for (int outside : {-1, 6, 100})
    {
        box.onPresetSelected(outside);
        EXPECT_EQ(processor->presetManager->getCurrentPresetName(), "Deep");
    }
    EXPECT_EQ(undoCount(*editor), 0u);
}

namespace
{
// The Save and Delete questions, answered through their own buttons and text field.
class PresetDialogs : public PresetControls
{
protected:
    juce::AlertWindow& openDialog(TessaroAudioProcessorEditor& e, SyntheticMouse& mouse, const juce::String& button)
    {
        auto* opener = textButton(e, button);
        EXPECT_NE(opener, nullptr);
        mouse.click(centreOf(e, *opener));
        pump(20);
        auto* dialog = e.getPresetDialog();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isShowing());
        EXPECT_EQ(dialog->getParentComponent(), &e) << "a child of the window, drawn at its scale";
        EXPECT_TRUE(dynamic_cast<DarkAlertLookAndFeel*>(&dialog->getLookAndFeel()) != nullptr);
        return *dialog;
    }

    void answer(TessaroAudioProcessorEditor& e, SyntheticMouse& mouse, juce::AlertWindow& dialog,
                const juce::String& buttonText)
    {
        auto* button = textButton(dialog, buttonText);
        ASSERT_NE(button, nullptr) << buttonText;
        mouse.click(centreOf(e, *button));
        pump(50); // the answer comes through the message loop
    }
};
} // namespace

TEST_F(PresetDialogs, SaveAsksForANameAndSavesIntoTheUserFolder)
{
    writeTree();
    ASSERT_TRUE(processor->presetManager->loadPreset(root().getChildFile("Bass/Deep.rcp")));
    varnock::setPlainValue(*processor->parameters, "knob8", -3.0f);

    struct Case
    {
        const char* typed; // nullptr: the offered name as it stands
        const char* button;
        const char* expectedFile; // nullptr: nothing saved
        const char* expectedName;
    };
    const Case cases[] = {
        {"Fresh", "Cancel", nullptr, "Deep"},
        {"", "Save", nullptr, "Deep"},
        {"Fresh", "Save", "User/Fresh.rcp", "Fresh"},
        {"Mine", "Save", "User/Mine.rcp", "Mine"}, // replaces, without a question
        {nullptr, "Save", "User/Mine.rcp", "Mine"},
        {"a/b", "Save", "User/ab.rcp", "ab"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.typed == nullptr ? "(offered)" : c.typed) + " " + c.button);
        auto editor = openOnDesktop();
        SyntheticMouse mouse(*editor);
        const auto nameBefore = processor->presetManager->getCurrentPresetName();
        const auto filesBefore = root().findChildFiles(juce::File::findFiles, true, "*.rcp").size();

        auto& dialog = openDialog(*editor, mouse, "+");
        EXPECT_EQ(dialog.getName(), "Save Preset");
        ASSERT_NE(dialog.getTextEditor("name"), nullptr);
        EXPECT_EQ(dialog.getTextEditorContents("name"), nameBefore) << "the current name is offered";
        if (c.typed != nullptr)
            dialog.getTextEditor("name")->setText(c.typed);
        answer(*editor, mouse, dialog, c.button);

        EXPECT_EQ(editor->getPresetDialog(), nullptr) << "closed after the answer";
        EXPECT_EQ(processor->presetManager->getCurrentPresetName(), c.expectedName);
        if (c.expectedFile == nullptr)
        {
            EXPECT_EQ(root().findChildFiles(juce::File::findFiles, true, "*.rcp").size(), filesBefore);
            continue;
        }
        const auto saved = root().getChildFile(c.expectedFile);
        EXPECT_TRUE(saved.existsAsFile());
        EXPECT_EQ(nameBox(*editor).getDisplayText(), c.expectedName) << "shown at once";
        EXPECT_TRUE(nameBox(*editor).getCategories()[2].presetNames.contains(c.expectedName))
            << "listed under User at once";
        // What was saved are the settings of the moment.
        varnock::setPlainValue(*processor->parameters, "knob8", 9.0f);
        ASSERT_TRUE(processor->presetManager->loadPreset(saved));
        EXPECT_EQ(plain(varnock::pOutput), -3.0f);
    }
    EXPECT_TRUE(root().getChildFile("Bass/Deep.rcp").existsAsFile()) << "the factory file stays";
}

TEST_F(PresetDialogs, DeleteAsksBeforeRemovingTheCurrentPresetsFile)
{
    writeTree();
    const auto round = root().getChildFile("Bass/Round.rcp");
    ASSERT_TRUE(processor->presetManager->loadPreset(round));

    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    const auto minus = juce::String::charToString((juce::juce_wchar)0x2212);

    auto& asked = openDialog(*editor, mouse, minus);
    EXPECT_EQ(asked.getName(), "Delete Preset");
    answer(*editor, mouse, asked, "Cancel");
    EXPECT_TRUE(round.existsAsFile());
    EXPECT_EQ(nameBox(*editor).getDisplayText(), "Round");

    answer(*editor, mouse, openDialog(*editor, mouse, minus), "Delete");
    EXPECT_FALSE(round.existsAsFile());
    EXPECT_EQ(plain(varnock::pOutput), 5.0f) << "the settings stay";
    EXPECT_EQ(nameBox(*editor).getDisplayText(), "Init") << "shown at once";
    EXPECT_FALSE(nameBox(*editor).getCategories()[3].presetNames.contains("Round"));

    // With no current name there is nothing to ask.
    mouse.click(centreOf(*editor, *textButton(*editor, minus)));
    pump(20);
    EXPECT_EQ(editor->getPresetDialog(), nullptr);
}

TEST_F(PresetDialogs, ClosingTheWindowWithADialogOpenAnswersNothing)
{
    writeTree();
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto& dialog = openDialog(*editor, mouse, "+");
    dialog.getTextEditor("name")->setText("Late");
    editor.reset();
    pump(100);
    EXPECT_FALSE(root().getChildFile("User/Late.rcp").exists());
    EXPECT_FALSE(processor->presetManager->onPresetsChanged) << "no hook left behind";
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
