// The preset controls of the window (name box, PREV, NEXT, the heart) on a preset tree of the test's
// own, driven with the real window's mouse.

#include "EditorFixture.h"
#include "RealPointer.h"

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
    for (const auto& c : {Case{"Round", false, "Round"}, Case{"Round", true, "Round*"},
                          Case{"", false, "Init"}, Case{"Soft", false, "Soft"}})
    {
        SCOPED_TRACE(c.shown);
        setCurrentName(c.name, c.modified);
        // The box's half-second poll.
        pumpUntil([&] { return nameBox(*editor).getDisplayText() == c.shown; });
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
    const Step steps[] = {{next, "Zeta", 2.0f},  {next, "Mine", 3.0f}, {next, "Deep", 4.0f},
                          {next, "Round", 5.0f}, {next, "Soft", 6.0f}, {next, "Default", 0.0f},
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
    pumpUntil([&] { return nameBox(*editor).getDisplayText() == "Round"; }); // the box's poll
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
    pumpUntil([&] { return editor->isHeartFilled(); });
    EXPECT_TRUE(editor->isHeartFilled());

    mouse.click(centreOf(*editor, heart(*editor)));
    EXPECT_FALSE(favorites.isFavorite(round));
    EXPECT_FALSE(editor->isHeartFilled());

    // A name with no file: the heart does nothing.
    setCurrentName("Gone");
    pumpUntil([&] { return nameBox(*editor).getDisplayText() == "Gone"; });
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
    juce::AlertWindow& openDialog(TessaroAudioProcessorEditor& e, SyntheticMouse& mouse,
                                  const juce::String& button)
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
        const juce::Component::SafePointer<juce::AlertWindow> asked(&dialog);
        mouse.click(centreOf(e, *button));
        // The answer comes through the message loop, and the question goes once it is handled.
        pumpUntil([&] { return asked == nullptr; });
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
        EXPECT_EQ(dialog.getDescription(), "Save Preset. Enter preset name:");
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
    EXPECT_EQ(asked.getDescription(), "Delete Preset. Delete \"Round\"?") << "title and question";
    EXPECT_EQ(asked.getNumButtons(), 2);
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

namespace
{
// The browser, opened by a press on the name box and driven like a user would.
class PresetBrowser : public PresetControls
{
protected:
    std::unique_ptr<TessaroAudioProcessorEditor> editor;
    std::unique_ptr<SyntheticMouse> mouse;

    void openWindow()
    {
        // The display's own pointer away from where the lists open: they follow it for a moment after
        // they fill, and a test before may have left it anywhere.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        moveRealPointer(screen.getRight() - 20, screen.getBottom() - 20);
        editor = openOnDesktop();
        mouse = std::make_unique<SyntheticMouse>(*editor);
    }

    ModernPresetMenu& openBrowser()
    {
        mouse->click(centreOf(*editor, nameBox(*editor)));
        pump(60);
        auto* menu = nameBox(*editor).getMenu();
        EXPECT_NE(menu, nullptr);
        EXPECT_TRUE(nameBox(*editor).isMenuShowing());
        return *menu;
    }

    juce::Point<float> at(juce::Component& list, juce::Rectangle<int> area)
    {
        return editor->getLocalArea(&list, area).toFloat().getCentre();
    }
    juce::Point<float> categoryRow(ModernPresetMenu& m, int row) { return at(m, m.rowBounds(row)); }
    juce::Point<float> presetRow(PresetSubMenu& s, int row)
    {
        // Left of the heart and the badge: the name.
        return at(s, s.rowBounds(row).withWidth(120));
    }

    void key(juce::Component& target, int code)
    {
        target.keyPressed(juce::KeyPress(code));
        pump(30);
    }
};
} // namespace

TEST_F(PresetBrowser, OpensDimmedBelowTheNameBoxWithTheCurrentCategoryOpen)
{
    writeTree();
    ASSERT_TRUE(processor->presetManager->loadPreset(root().getChildFile("Bass/Round.rcp")));
    openWindow();
    auto& menu = openBrowser();

    auto* overlay = nameBox(*editor).getOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getBounds(), editor->getLocalBounds());
    EXPECT_EQ(menu.getParentComponent(), editor.get()) << "inside the window, at its scale";
    const auto boxArea = editor->getLocalArea(&nameBox(*editor), nameBox(*editor).getLocalBounds());
    const auto menuArea = editor->getLocalArea(&menu, menu.getLocalBounds());
    EXPECT_EQ(menuArea.getX(), boxArea.getX());
    EXPECT_NEAR(menuArea.getY(), boxArea.getBottom() + 5 * editor->scale(), 2);
    EXPECT_EQ(menu.getHeight(), 2 * 7 + 36 + 5 * 38);

    // Auto-expansion: Bass selected, its list beside it with Round current and keyboard-selected.
    EXPECT_EQ(menu.getSelectedIndex(), 3);
    EXPECT_EQ(menu.getExpandedIndex(), 3);
    auto& sub = menu.getSubMenu();
    ASSERT_TRUE(sub.isShowing());
    ASSERT_EQ(sub.getItems().size(), 2);
    EXPECT_TRUE(sub.getItems()[1].isCurrent);
    EXPECT_EQ(sub.getSelectedIndex(), 1);
    const auto subArea = editor->getLocalArea(&sub, sub.getLocalBounds());
    EXPECT_NEAR(subArea.getX(), menuArea.getRight() + 5 * editor->scale(), 2);
    EXPECT_NEAR(subArea.getY() + 7 * editor->scale(), editor->getLocalArea(&menu, menu.rowBounds(3)).getY(),
                2)
        << "first row beside its category";
}

TEST_F(PresetBrowser, ClosesOnOverlayNameBoxHeaderEscapeAndAChoice)
{
    writeTree();
    openWindow();
    struct Case
    {
        const char* how;
        std::function<void(ModernPresetMenu&)> close;
        const char* expectedPreset;
    };
    const Case cases[] = {
        {"overlay",
         [this](ModernPresetMenu&) {
             mouse->click({(float)editor->getWidth() * 0.95f, (float)editor->getHeight() * 0.9f});
         },
         "Default"},
        {"name box", [this](ModernPresetMenu&) { mouse->click(centreOf(*editor, nameBox(*editor))); },
         "Default"},
        {"header",
         [this](ModernPresetMenu& m) {
             mouse->click(at(m, {0, 0, 200, 36}));
         },
         "Default"},
        {"escape", [this](ModernPresetMenu& m) { key(m, juce::KeyPress::escapeKey); }, "Default"},
        {"escape in presets",
         [this](ModernPresetMenu& m)
         {
             mouse->click(categoryRow(m, 4));
             key(m.getSubMenu(), juce::KeyPress::escapeKey);
         },
         "Default"},
        {"choice",
         [this](ModernPresetMenu& m)
         {
             mouse->click(categoryRow(m, 3));
             pump(30);
             mouse->click(presetRow(m.getSubMenu(), 0));
         },
         "Deep"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        auto& menu = openBrowser();
        c.close(menu);
        pump(60);
        EXPECT_FALSE(nameBox(*editor).isMenuShowing());
        EXPECT_EQ(nameBox(*editor).getOverlay(), nullptr);
        EXPECT_FALSE(menu.getSubMenu().isVisible());
        EXPECT_EQ(processor->presetManager->getCurrentPresetName(), c.expectedPreset);
    }
    EXPECT_EQ(nameBox(*editor).getDisplayText(), "Deep");
    EXPECT_EQ(undoCount(*editor), 0u) << "a browser choice records no undo step";
}

TEST_F(PresetBrowser, AHeartTogglesOnlyThatFavouriteAndKeepsTheBrowserOpen)
{
    writeTree();
    openWindow();
    auto& menu = openBrowser();
    mouse->click(categoryRow(menu, 3)); // Bass
    pump(30);
    auto& sub = menu.getSubMenu();
    mouse->click(at(sub, sub.heartBox(1)));
    pump(30);

    auto& favorites = *processor->presetManager->favorites;
    EXPECT_TRUE(favorites.isFavorite(root().getChildFile("Bass/Round.rcp")));
    EXPECT_FALSE(favorites.isFavorite(root().getChildFile("Bass/Deep.rcp")));
    EXPECT_TRUE(nameBox(*editor).isMenuShowing());
    EXPECT_EQ(processor->presetManager->getCurrentPresetName(), "Default") << "nothing loaded";
    // Favorites came first and moved Bass one row down; Bass stays open, its hearts redrawn.
    EXPECT_EQ(menu.getCategories().front().name, "Favorites");
    ASSERT_TRUE(sub.isShowing());
    EXPECT_EQ(menu.getExpandedIndex(), 4);
    ASSERT_EQ(sub.getItems().size(), 2);
    EXPECT_FALSE(sub.getItems()[0].isFavorite);
    EXPECT_TRUE(sub.getItems()[1].isFavorite);

    // Closed and opened again: the new favourite is still listed.
    key(menu, juce::KeyPress::escapeKey);
    auto& again = openBrowser();
    ASSERT_FALSE(again.getCategories().empty());
    EXPECT_EQ(again.getCategories().front().name, "Favorites");
    EXPECT_EQ(again.getCategories().front().presetNames, juce::StringArray("Round"));

    // A resize of the window closes the browser rather than leave it where the old size put it.
    editor->setSize(editor->getWidth() + 110, editor->getHeight() + 52);
    EXPECT_FALSE(nameBox(*editor).isMenuShowing());
    EXPECT_EQ(nameBox(*editor).getOverlay(), nullptr);

    // So does the host switching the plug-in off: the switched-off cover would hide it.
    openBrowser();
    varnock::setPlainValue(*processor->parameters, "poweR power", 0.0f);
    pumpUntil([&] { return !nameBox(*editor).isMenuShowing(); }); // the window's timer
    EXPECT_FALSE(nameBox(*editor).isMenuShowing());
    EXPECT_EQ(nameBox(*editor).getOverlay(), nullptr);
}

TEST_F(PresetBrowser, KeyboardAndWheelMoveThroughLongLists)
{
    for (int i = 0; i < 12; ++i)
        writePreset("Long/P" + juce::String(i).paddedLeft('0', 2) + ".rcp", 1.0f);
    for (int i = 0; i < 9; ++i)
        writePreset("Cat" + juce::String(i) + "/A.rcp", 1.0f);
    setCurrentName("P11");
    openWindow();
    auto& menu = openBrowser();

    // Default, Cat0..Cat8 and Long: 11 categories, 350 tall, scrolling.
    const auto window = editor->getLocalBounds();
    EXPECT_EQ(menu.getHeight(), 350);
    EXPECT_TRUE(menu.getScrollBar().isVisible());
    EXPECT_EQ(menu.getSelectedIndex(), 10) << "Long, scrolled into view";
    EXPECT_GT(menu.getScrollOffset(), 0);
    EXPECT_EQ(menu.rowBounds(10).getBottom(), menu.getHeight()) << "the last row whole, at the bottom";
    auto& sub = menu.getSubMenu();
    EXPECT_EQ(sub.getHeight(), 300);
    EXPECT_TRUE(sub.getScrollBar().isVisible());
    // Beside the low row Long, the preset list moves up just enough to end inside the window too.
    const auto subArea = editor->getLocalArea(&sub, sub.getLocalBounds());
    EXPECT_NEAR(subArea.getBottom(), window.getBottom() - 5 * editor->scale(), 2 * editor->scale());
    EXPECT_LT(subArea.getY(), editor->getLocalArea(&menu, menu.rowBounds(10)).getY());
    EXPECT_EQ(sub.getSelectedIndex(), 11);
    EXPECT_EQ(sub.getScrollOffset(), 11 * 32 + 7 + 32 - 300) << "the current preset at the bottom";

    key(sub, juce::KeyPress::upKey);
    EXPECT_EQ(sub.getSelectedIndex(), 10);
    key(sub, juce::KeyPress::returnKey);
    EXPECT_EQ(processor->presetManager->getCurrentPresetName(), "P10");
    EXPECT_FALSE(nameBox(*editor).isMenuShowing());

    // Wheel: one Linux notch moves about ten pixels, and never past the ends.
    auto& again = openBrowser();
    const int before = again.getSubMenu().getScrollOffset();
    mouse->wheel(presetRow(again.getSubMenu(), 5), 50.0f / 256.0f);
    EXPECT_EQ(again.getSubMenu().getScrollOffset(), before - 10);
    const auto nearTop = at(again.getSubMenu(), {20, 20, 100, 20});
    for (int i = 0; i < 40; ++i)
    {
        mouse->wheel(nearTop, 50.0f / 256.0f);
        pump(2);
    }
    EXPECT_EQ(again.getSubMenu().getScrollOffset(), 0);

    // Left goes back to the categories with Long selected; Down stops at the last row.
    key(again.getSubMenu(), juce::KeyPress::leftKey);
    EXPECT_FALSE(again.getSubMenu().isVisible());
    EXPECT_EQ(again.getSelectedIndex(), 10);
    key(again, juce::KeyPress::downKey);
    EXPECT_EQ(again.getSelectedIndex(), 10);
    key(again, juce::KeyPress::upKey);
    EXPECT_EQ(again.getSelectedIndex(), 9);
    key(again, juce::KeyPress::rightKey);
    EXPECT_EQ(again.getExpandedIndex(), 9);
}

TEST_F(PresetBrowser, ClosingTheWindowWithTheBrowserOpenLeavesNothingBehind)
{
    writeTree();
    setCurrentName("Soft");
    const auto before = state();
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    openWindow();
    mouse->click(centreOf(*editor, nameBox(*editor)));
    ASSERT_TRUE(nameBox(*editor).isMenuShowing());
    // The auto-expansion and the focus grab are still queued when the window goes.
    mouse.reset();
    editor.reset();
    pump(100);

    EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), windowsBefore)
        << "no list, dimming or window of ours left on the screen";
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE(processor->presetManager->onPresetsChanged) << "no hook left behind";
    EXPECT_EQ(state(), before) << "the queued steps ran into nothing: no preset was loaded";
    EXPECT_EQ(processor->presetManager->getCurrentPresetName(), "Soft");
}

TEST_F(PresetBrowser, HoverFollowsTheMouseAndTheWindowsHeartFollowsTheCurrentPresetsFavourite)
{
    writeTree();
    ASSERT_TRUE(processor->presetManager->loadPreset(root().getChildFile("Bass/Round.rcp")));
    openWindow();
    auto& menu = openBrowser();
    auto& sub = menu.getSubMenu();
    // Rows that appear under a resting mouse follow it for a moment; the test's moves come after.
    pumpUntil([&] { return !sub.isTimerRunning(); });

    mouse->moveTo(categoryRow(menu, 1));
    mouse->moveTo(categoryRow(menu, 2));
    EXPECT_EQ(menu.getHoveredIndex(), 2);
    EXPECT_EQ(menu.getSelectedIndex(), -1) << "the mouse takes over from the keyboard row";
    EXPECT_EQ(menu.getExpandedIndex(), 3) << "hovering alone opens nothing";

    mouse->moveTo(presetRow(sub, 0));
    EXPECT_EQ(sub.getHoveredIndex(), 0);
    EXPECT_EQ(sub.getSelectedIndex(), -1);
    mouse->moveTo(at(sub, sub.heartBox(1)));
    EXPECT_EQ(sub.getHoveredIndex(), 1);
    EXPECT_EQ(sub.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));

    // The current preset's heart in the browser: the window's heart follows at once.
    EXPECT_FALSE(editor->isHeartFilled());
    mouse->click(at(sub, sub.heartBox(1)));
    pump(30);
    EXPECT_TRUE(editor->isHeartFilled());
    EXPECT_TRUE(menu.getSubMenu().getItems()[1].isFavorite);
}

TEST_F(PresetBrowser, TheCategoryScrollBarScrollsTheRowsAndTheOpenListFollows)
{
    for (int i = 0; i < 12; ++i)
        writePreset("Cat" + juce::String(i).paddedLeft('0', 2) + "/A.rcp", 1.0f);
    setCurrentName("Default");
    openWindow();
    auto& menu = openBrowser();
    auto& bar = menu.getScrollBar();
    ASSERT_TRUE(bar.isVisible());
    EXPECT_EQ(menu.getScrollOffset(), 0);

    mouse->click(categoryRow(menu, 1)); // Cat00
    pump(30);
    auto& sub = menu.getSubMenu();
    const auto subTop = editor->getLocalArea(&sub, sub.getLocalBounds()).getY();

    // Drag the thumb down by a third of the bar.
    const auto barArea = editor->getLocalArea(&bar, bar.getLocalBounds()).toFloat();
    const juce::Point<float> thumb{barArea.getCentreX(), barArea.getY() + 10.0f};
    mouse->drag(thumb, thumb.translated(0.0f, barArea.getHeight() / 3.0f));
    pump(30);
    EXPECT_GT(menu.getScrollOffset(), 0);
    EXPECT_TRUE(nameBox(*editor).isMenuShowing());
    EXPECT_LT(editor->getLocalArea(&sub, sub.getLocalBounds()).getY(), subTop) << "beside its row still";

    // The wheel takes it back to the top and no further.
    for (int i = 0; i < 60; ++i)
    {
        mouse->wheel(at(menu, {20, 100, 100, 20}), 50.0f / 256.0f);
        pump(2);
    }
    EXPECT_EQ(menu.getScrollOffset(), 0);
}

TEST_F(PresetBrowser, APressInAnotherProgramsWindowClosesItButTheOpeningPressDoesNot)
{
    writeTree();
    openWindow();
    // A point of the screen that none of our windows covers.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const juce::Point<int> elsewhere{screen.getRight() - 20, screen.getBottom() - 20};
    ASSERT_FALSE(editor->getScreenBounds().contains(elsewhere)) << "the virtual screen is too small";
    ASSERT_TRUE(moveRealPointer(elsewhere.x, elsewhere.y)) << "the display has no test extension";

    openBrowser();
    pressRealButton(true);
    // The 50 ms poll, however late a busy machine runs it.
    EXPECT_TRUE(pumpUntil([&] { return !nameBox(*editor).isMenuShowing(); }));
    pressRealButton(false);
    EXPECT_FALSE(nameBox(*editor).isMenuShowing());
    EXPECT_EQ(nameBox(*editor).getOverlay(), nullptr);

    // From here the poll runs by hand, so what it sees does not depend on when its timer fires.
    auto poll = [this] { nameBox(*editor).timerCallback(); };

    // A press that comes before the first poll has run (a busy message thread) still counts.
    mouse->click(centreOf(*editor, nameBox(*editor)));
    ASSERT_TRUE(nameBox(*editor).isMenuShowing());
    pressRealButton(true);
    poll();
    pressRealButton(false);
    EXPECT_FALSE(nameBox(*editor).isMenuShowing());
    pump(60);

    // The button already down when the browser opens is the opening press, not an outside one.
    pressRealButton(true);
    openBrowser();
    poll();
    poll();
    EXPECT_TRUE(nameBox(*editor).isMenuShowing());
    pressRealButton(false);
    poll();
    EXPECT_TRUE(nameBox(*editor).isMenuShowing());
    pressRealButton(true);
    poll();
    pressRealButton(false);
    EXPECT_FALSE(nameBox(*editor).isMenuShowing());
}

TEST_F(PresetDialogs, AQuestionNeverOpensUnderTheAboutPanelAndTheMouseAloneAnswersIt)
{
    writeTree();
    ASSERT_TRUE(processor->presetManager->loadPreset(root().getChildFile("Bass/Round.rcp")));
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    const auto minus = juce::String::charToString((juce::juce_wchar)0x2212);

    for (const auto& opener : {juce::String("+"), minus})
    {
        SCOPED_TRACE(opener);
        mouse.click(centreOf(*editor, *findChild<QMLogoButton>(*editor)));
        ASSERT_NE(editor->getAboutDialog(), nullptr);
        ASSERT_TRUE(editor->getAboutDialog()->isVisible());
        // A click beside the panel lifts the dimming and leaves the panel up.
        mouse.click({5.0f, (float)editor->getHeight() - 5.0f});
        ASSERT_FALSE(editor->getDimmingOverlay()->isVisible());
        ASSERT_TRUE(editor->getAboutDialog()->isVisible());

        auto& dialog = openDialog(*editor, mouse, opener);
        EXPECT_FALSE(editor->getAboutDialog()->isVisible()) << "the panel went before the question came";
        answer(*editor, mouse, dialog, "Cancel");
        EXPECT_EQ(editor->getPresetDialog(), nullptr) << "answered with the mouse";
    }
    EXPECT_TRUE(root().getChildFile("Bass/Round.rcp").existsAsFile());
}

TEST_F(PresetDialogs, DeleteRemovesTheFileItNamedEvenWhenThePresetChangedMeanwhile)
{
    writeTree();
    ASSERT_TRUE(processor->presetManager->loadPreset(root().getChildFile("Bass/Round.rcp")));
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);

    auto& asked = openDialog(*editor, mouse, juce::String::charToString((juce::juce_wchar)0x2212));
    EXPECT_EQ(asked.getDescription(), "Delete Preset. Delete \"Round\"?");
    // The host loads another preset while the question is open.
    ASSERT_TRUE(processor->presetManager->loadPreset(root().getChildFile("Bass/Deep.rcp")));
    answer(*editor, mouse, asked, "Delete");

    EXPECT_FALSE(root().getChildFile("Bass/Round.rcp").exists()) << "the file the question named";
    EXPECT_TRUE(root().getChildFile("Bass/Deep.rcp").existsAsFile());
    EXPECT_EQ(processor->presetManager->getCurrentPresetName(), "Deep");
}

TEST_F(PresetDialogs, AFailedSaveSaysSoAndNamesNothingAsSaved)
{
    writeTree();
    ASSERT_TRUE(processor->presetManager->loadPreset(root().getChildFile("Bass/Deep.rcp")));
    // A folder (not empty) where the file should go: no write can succeed, even for root.
    root().getChildFile("User/Blocked.rcp/keep").create();
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);

    auto& dialog = openDialog(*editor, mouse, "+");
    dialog.getTextEditor("name")->setText("Blocked");
    answer(*editor, mouse, dialog, "Save");
    pump(50);

    auto* failure = editor->getPresetDialog();
    ASSERT_NE(failure, nullptr) << "the failure is shown";
    EXPECT_TRUE(failure->getDescription().contains("could not be saved")) << failure->getDescription();
    EXPECT_TRUE(dynamic_cast<DarkAlertLookAndFeel*>(&failure->getLookAndFeel()) != nullptr);
    EXPECT_EQ(processor->presetManager->getCurrentPresetName(), "Deep");
    EXPECT_EQ(nameBox(*editor).getDisplayText(), "Deep");
    answer(*editor, mouse, *failure, "OK");
    EXPECT_EQ(editor->getPresetDialog(), nullptr);

    // A name that is nothing once made a legal file name is refused like an empty one.
    auto& again = openDialog(*editor, mouse, "+");
    again.getTextEditor("name")->setText("///");
    answer(*editor, mouse, again, "Save");
    pump(50);
    EXPECT_EQ(editor->getPresetDialog(), nullptr);
    EXPECT_EQ(processor->presetManager->getCurrentPresetName(), "Deep");
    EXPECT_FALSE(root().getChildFile("User/.rcp").exists());
}

TEST_F(PresetBrowser, AClickLoadsTheRowThatWasShownWhateverChangedOnDisk)
{
    writeTree();
    openWindow();
    auto& menu = openBrowser();
    mouse->click(categoryRow(menu, 3)); // Bass: Deep, Round
    pump(30);
    ASSERT_EQ(menu.getSubMenu().getItems()[0].name, "Deep");

    // Another instance saves a preset that sorts before Bass: every later flat position moves on.
    ASSERT_TRUE(root().getChildFile("Bass/Round.rcp").copyFileTo(root().getChildFile("User/Another.rcp")));
    mouse->click(presetRow(menu.getSubMenu(), 0));
    pump(30);
    EXPECT_EQ(processor->presetManager->getCurrentPresetFile(), root().getChildFile("Bass/Deep.rcp"));
    EXPECT_EQ(plain(varnock::pOutput), 4.0f) << "Deep's settings";

    // The browser lists what is on disk when it opens.
    auto& again = openBrowser();
    EXPECT_EQ(again.getCategories()[2].presetNames, juce::StringArray("Another", "Mine"));

    // A row whose file went after the list was shown loads nothing, and the lists are rescanned.
    mouse->click(categoryRow(again, 4)); // Keys: Soft
    pump(30);
    ASSERT_TRUE(root().getChildFile("Keys/Soft.rcp").deleteFile());
    const auto before = state();
    mouse->click(presetRow(again.getSubMenu(), 0));
    pump(30);
    EXPECT_EQ(state(), before) << "nothing loaded";
    EXPECT_EQ(processor->presetManager->getCurrentPresetName(), "Deep");
    for (const auto& category : nameBox(*editor).getCategories())
        EXPECT_NE(category.name, "Keys") << "no longer listed";
}

TEST_F(PresetBrowser, KeyboardIntoAnotherCategoryStartsAtItsCurrentPresetOrItsFirstRow)
{
    for (const auto* path :
         {"Bass/A.rcp", "Bass/B.rcp", "Bass/C.rcp", "Keys/X.rcp", "Keys/Y.rcp", "Keys/Z.rcp"})
        writePreset(path, 1.0f);
    ASSERT_TRUE(processor->presetManager->loadPreset(root().getChildFile("Bass/C.rcp")));
    openWindow();
    auto& menu = openBrowser(); // Default, Bass, Keys
    auto& sub = menu.getSubMenu();
    ASSERT_EQ(menu.getExpandedIndex(), 1);
    EXPECT_EQ(sub.getSelectedIndex(), 2) << "C, the current preset";

    key(sub, juce::KeyPress::leftKey);
    key(menu, juce::KeyPress::downKey);
    key(menu, juce::KeyPress::rightKey);
    ASSERT_EQ(menu.getExpandedIndex(), 2);
    EXPECT_EQ(sub.getSelectedIndex(), 0) << "Keys has no current preset: its first row, not C's row";
    key(sub, juce::KeyPress::returnKey);
    EXPECT_EQ(processor->presetManager->getCurrentPresetFile(), root().getChildFile("Keys/X.rcp"));

    // Into a list that holds the current preset: that row.
    auto& again = openBrowser();
    ASSERT_EQ(again.getExpandedIndex(), 2);
    key(again.getSubMenu(), juce::KeyPress::downKey);
    key(again.getSubMenu(), juce::KeyPress::leftKey);
    key(again, juce::KeyPress::upKey);
    key(again, juce::KeyPress::rightKey);
    ASSERT_EQ(again.getExpandedIndex(), 1);
    EXPECT_EQ(again.getSubMenu().getSelectedIndex(), 0) << "Bass holds no current preset now: its first row";
}

TEST_F(PresetBrowser, AHeartKeepsTheListWhereItWasAndTheHoverOnTheRowUnderTheMouse)
{
    for (int i = 0; i < 12; ++i)
        writePreset("Long/P" + juce::String(i).paddedLeft('0', 2) + ".rcp", 1.0f);
    setCurrentName("P11");
    openWindow();
    auto& menu = openBrowser();
    auto& sub = menu.getSubMenu();
    ASSERT_TRUE(sub.getScrollBar().isVisible());

    // Scrolled by the user to somewhere in the middle.
    for (int i = 0; i < 6; ++i)
        mouse->wheel(presetRow(sub, 8), 50.0f / 256.0f);
    const int offset = sub.getScrollOffset();
    ASSERT_GT(offset, 0);
    ASSERT_LT(offset, 11 * 32 + 7 + 32 - 300);

    const int row = sub.rowAt(150);
    const auto heart = at(sub, sub.heartBox(row));
    // The display's own pointer goes there too: the lists ask it where the mouse is.
    const auto onScreen = editor->localPointToGlobal(heart).roundToInt();
    ASSERT_TRUE(moveRealPointer(onScreen.x, onScreen.y)) << "the display has no test extension";
    mouse->moveTo(heart);
    mouse->click(heart);
    pump(50);
    ASSERT_EQ(menu.getCategories().front().name, "Favorites");
    EXPECT_EQ(menu.getCategories()[(size_t)menu.getExpandedIndex()].name, "Long") << "still open";
    EXPECT_EQ(sub.getScrollOffset(), offset) << "not jumped to the top or to the current preset";
    EXPECT_TRUE(sub.getItems()[row].isFavorite);
    // Favorites came in above Long and moved the list down a row: the hover is on what is under the
    // mouse now.
    const auto underMouse = sub.getLocalPoint(editor.get(), heart).toInt();
    ASSERT_TRUE(sub.getLocalBounds().contains(underMouse));
    EXPECT_EQ(sub.getHoveredIndex(), sub.rowAt(underMouse.y)) << "the hover is on the row under the mouse";
    EXPECT_NE(sub.getHoveredIndex(), row);

    // Over the padding above the first row nothing answers a click, and nothing is lit.
    for (int i = 0; i < 40; ++i)
        mouse->wheel(presetRow(sub, 2), 50.0f / 256.0f);
    ASSERT_EQ(sub.getScrollOffset(), 0);
    mouse->moveTo(presetRow(sub, 0));
    EXPECT_EQ(sub.getHoveredIndex(), 0);
    mouse->moveTo(at(sub, {40, 1, 100, 4}));
    EXPECT_EQ(sub.getHoveredIndex(), -1);
}
