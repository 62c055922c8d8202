// The window's controls driven as a user drives them: mouse events through a real window on the
// virtual display, and the host moving parameters behind the window's back.

#include "EditorFixture.h"

using namespace guitest;
using varnock::ParamIndex;

namespace
{
const juce::Point<float> barePanel(20.0f, 300.0f); // no control there at any scale

size_t undoCount(const TessaroAudioProcessorEditor& e)
{
    return e.undoHistory().undoSteps().size();
}

size_t redoCount(const TessaroAudioProcessorEditor& e)
{
    return e.undoHistory().redoSteps().size();
}

juce::Slider& knob(juce::Component& editor, int number)
{
    auto* k = dynamic_cast<juce::Slider*>(childNamed(editor, "Knob" + juce::String(number)));
    EXPECT_NE(k, nullptr) << number;
    return *k;
}

juce::Button& named(juce::Component& editor, const juce::String& name)
{
    auto* b = dynamic_cast<juce::Button*>(childNamed(editor, name));
    EXPECT_NE(b, nullptr) << name;
    return *b;
}

juce::Label& statusLine(juce::Component& editor)
{
    return *findChild<juce::Label>(editor);
}

// Up when there is room above the value, down otherwise.
juce::Point<float> dragTarget(juce::Point<float> from, const juce::Slider& k)
{
    return from.translated(0.0f, k.getValue() < k.getMaximum() ? -60.0f : 60.0f);
}
} // namespace

TEST_F(EditorWindow, KnobsMoveByMouseFollowTheHostAndReturnToTheirDefaults)
{
    for (int i = 0; i < 8; ++i)
    {
        auto editor = openOnDesktop(); // a fresh history per knob
        SyntheticMouse mouse(*editor);
        const auto index = (ParamIndex)i;
        const auto& row = varnock::parameterTable[(size_t)i];
        auto& k = knob(*editor, i + 1);
        const auto centre = centreOf(*editor, k);
        const auto steps = undoCount(*editor);

        mouse.drag(centre, dragTarget(centre, k));
        EXPECT_NE(plain(index), row.defaultValue) << row.id << ": a drag moves the parameter";
        EXPECT_NEAR(k.getValue(), plain(index), 1e-3) << row.id;
        EXPECT_EQ(undoCount(*editor), steps + 1) << row.id << ": one drag, one undo step";

        mouse.doubleClick(centre);
        EXPECT_NEAR(plain(index), row.defaultValue, 1e-3) << row.id << ": double-click";
        EXPECT_EQ(undoCount(*editor), steps + 2) << row.id;

        mouse.drag(centre, dragTarget(centre, k));
        ASSERT_NE(plain(index), row.defaultValue) << row.id;
        mouse.click(centre, juce::ModifierKeys(juce::ModifierKeys::altModifier));
        EXPECT_NEAR(plain(index), row.defaultValue, 1e-3) << row.id << ": Alt-click";

        // The host moves the knob; that is not a change of the user's to undo.
        const auto before = undoCount(*editor);
        const float hostValue = row.start + 0.25f * (row.end - row.start);
        varnock::setPlainValue(*processor->parameters, row.id, hostValue);
        EXPECT_NEAR(k.getValue(), plain(index), 1e-3) << row.id;
        EXPECT_NEAR(plain(index), hostValue, 0.06f) << row.id;
        EXPECT_EQ(undoCount(*editor), before) << row.id;
    }

    // A click that does not move a knob is no step.
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    const auto steps = undoCount(*editor);
    mouse.click(centreOf(*editor, knob(*editor, 1)));
    EXPECT_EQ(undoCount(*editor), steps);
}

TEST_F(EditorWindow, ValueTextsFollowTheHost)
{
    auto editor = open();
    struct Case
    {
        const char* id;
        float value;
        size_t text;
        const char* expected;
    };
    const Case cases[] = {
        {"knob3", 250.5f, 0, "250 Hz"},   {"knob4", 3000.0f, 1, "3.0 kHz"}, {"knob5", 120.0f, 2, "120 Hz"},
        {"knob6", 1000.0f, 3, "1.0 kHz"}, {"knob7", 98.5f, 4, "98 %"},      {"knob8", -12.0f, 5, "-12.0 dB"},
    };
    for (const auto& c : cases)
    {
        varnock::setPlainValue(*processor->parameters, c.id, c.value);
        // The editor's timer picks it up.
        pumpUntil([&] { return editor->valueTexts()[c.text] == c.expected; });
        EXPECT_EQ(editor->valueTexts()[c.text], juce::String(c.expected)) << c.id;
    }
}

TEST_F(EditorWindow, SwitchesMoveTheirParametersAndFollowTheHostWithoutUndoSteps)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);

    struct Case
    {
        const char* name;
        ParamIndex index;
    };
    const Case cases[] = {
        {"AttacK Button", varnock::pAttackFast},
        {"phasE Button", varnock::pPhase},
        {"AG", varnock::pAutoGain},
    };
    for (const auto& c : cases)
    {
        auto& b = named(*editor, c.name);
        const float before = plain(c.index);
        const auto steps = undoCount(*editor);

        mouse.click(centreOf(*editor, b));
        EXPECT_EQ(plain(c.index), 1.0f - before) << c.name;
        EXPECT_EQ(b.getToggleState(), plain(c.index) > 0.5f) << c.name;
        EXPECT_EQ(undoCount(*editor), steps + 1) << c.name;

        // Automation flips it back: the switch shows it, and no step appears.
        parameter(c.index).setValueNotifyingHost(before);
        EXPECT_EQ(b.getToggleState(), before > 0.5f) << c.name;
        editor->timerCallback(); // whatever the window's timer would do about it
        EXPECT_EQ(undoCount(*editor), steps + 1) << c.name;
    }

    // OVX: a choice from its menu, and automation.
    auto* box = findChild<juce::ComboBox>(*editor);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "off");
    ASSERT_EQ(box->getNumItems(), 4);
    const char* choices[] = {"off", "2x", "4x", "8x"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(box->getItemText(i), juce::String(choices[i]));

    auto steps = undoCount(*editor);
    box->setSelectedItemIndex(2); // what a choice in the menu does
    pumpUntil([&] { return plain(varnock::pOversampling) == 2.0f; });
    EXPECT_EQ(plain(varnock::pOversampling), 2.0f);
    EXPECT_EQ(undoCount(*editor), steps + 1);
    varnock::setPlainValue(*processor->parameters, "os", 3.0f);
    pumpUntil([&] { return box->getText() == "8x"; });
    EXPECT_EQ(box->getText(), "8x");
    EXPECT_EQ(undoCount(*editor), steps + 1);
}

TEST_F(EditorWindow, UndoAndRedoStepThroughEachChangeAndRestoresRecordNothing)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto* undo = findChild<UndoIconButton>(*editor);
    auto* redo = findChild<RedoIconButton>(*editor);
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    const auto undoAt = centreOf(*editor, *undo), redoAt = centreOf(*editor, *redo);

    // Nothing to step to yet.
    const auto opened = state();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    mouse.click(undoAt);
    mouse.click(redoAt);
    EXPECT_EQ(state(), opened);

    auto& crust = knob(*editor, 1);
    mouse.drag(centreOf(*editor, crust), centreOf(*editor, crust).translated(0.0f, -50.0f));
    const float draggedCrust = plain(varnock::pCrust);
    mouse.click(centreOf(*editor, named(*editor, "AttacK Button")));
    mouse.click(centreOf(*editor, named(*editor, "TypeC Button")));
    ASSERT_EQ(undoCount(*editor), 3u);
    EXPECT_TRUE(undo->isEnabled());

    struct Step
    {
        bool back;
        float crust, attack, typeC;
        size_t undos, redos;
    };
    const Step steps[] = {
        {true, draggedCrust, 0.0f, 0.0f, 2, 1}, // TYPE III undone
        {true, draggedCrust, 1.0f, 0.0f, 1, 2}, // then ATK
        {true, -11.0f, 1.0f, 0.0f, 0, 3},       // then the drag: back to the opening state
        {false, draggedCrust, 1.0f, 0.0f, 1, 2}, {false, draggedCrust, 0.0f, 0.0f, 2, 1},
    };
    for (const auto& s : steps)
    {
        mouse.click(s.back ? undoAt : redoAt);
        pump(20);
        EXPECT_NEAR(plain(varnock::pCrust), s.crust, 1e-3);
        EXPECT_EQ(plain(varnock::pAttackFast), s.attack);
        EXPECT_EQ(plain(varnock::pTypeC), s.typeC);
        EXPECT_EQ(plain(varnock::pTypeA), 1.0f - s.typeC);
        // The restore moved switches and knobs, and none of that became a step or emptied REDO.
        EXPECT_EQ(undoCount(*editor), s.undos);
        EXPECT_EQ(redoCount(*editor), s.redos);
        EXPECT_EQ(undo->isEnabled(), s.undos > 0);
        EXPECT_EQ(redo->isEnabled(), s.redos > 0);
    }

    // A new change empties REDO.
    mouse.click(centreOf(*editor, named(*editor, "phasE Button")));
    EXPECT_EQ(redoCount(*editor), 0u);
    EXPECT_FALSE(redo->isEnabled());

    // Twenty changes keep the last fifteen; undoing them all stops at the fifth change.
    for (int i = 0; i < 20; ++i)
        mouse.click(centreOf(*editor, named(*editor, "phasE Button")));
    ASSERT_EQ(undoCount(*editor), varnock::UndoHistory::maxUndoSteps);
    for (size_t i = 0; i < varnock::UndoHistory::maxUndoSteps; ++i)
        mouse.click(undoAt);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(redoCount(*editor), varnock::UndoHistory::maxUndoSteps);
    mouse.click(undoAt);
    EXPECT_EQ(plain(varnock::pPhase), 0.0f) << "the state after the fifth of the twenty clicks";
    EXPECT_NEAR(plain(varnock::pCrust), draggedCrust, 1e-3) << "older steps are gone";

    // Automation between two changes is not undone with the next one.
    varnock::setPlainValue(*processor->parameters, "knob7", 50.0f);
    mouse.click(centreOf(*editor, named(*editor, "phasE Button")));
    mouse.click(undoAt);
    EXPECT_EQ(plain(varnock::pPhase), 0.0f);
    EXPECT_NEAR(plain(varnock::pMix), 50.0f, 0.1f);
}

TEST_F(EditorWindow, AFlickOfTheWheelIsOneUndoStep)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto& smash = knob(*editor, 2);
    const auto at = centreOf(*editor, smash);

    for (int notch = 0; notch < 6; ++notch)
        mouse.wheel(at);
    const float afterFlick = plain(varnock::pSmash);
    EXPECT_GT(afterFlick, 0.0f);
    EXPECT_EQ(undoCount(*editor), 1u);

    // A notch after a pause is a change of its own.
    pump(600);
    mouse.wheel(at);
    EXPECT_EQ(undoCount(*editor), 2u);

    auto* undo = findChild<UndoIconButton>(*editor);
    mouse.click(centreOf(*editor, *undo));
    EXPECT_NEAR(plain(varnock::pSmash), afterFlick, 1e-4);
    mouse.click(centreOf(*editor, *undo));
    EXPECT_EQ(plain(varnock::pSmash), 0.0f);

    // Wheeled up and straight back down: nothing left to undo.
    mouse.click(centreOf(*editor, *findChild<RedoIconButton>(*editor)));
    pump(600);
    const auto steps = undoCount(*editor);
    mouse.wheel(at);
    mouse.wheel(at, -50.0f / 256.0f);
    EXPECT_EQ(undoCount(*editor), steps);
}

TEST_F(EditorWindow, CompareSlotsSwapSettingsAndShowTheLiveOne)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto& a = *textButton(*editor, "A");
    auto& b = *textButton(*editor, "B");
    auto lookOf = [](juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds()); };
    auto sameImage = [](const juce::Image& x, const juce::Image& y)
    {
        for (int py = 0; py < x.getHeight(); ++py)
            for (int px = 0; px < x.getWidth(); ++px)
                if (x.getPixelAt(px, py) != y.getPixelAt(px, py))
                    return false;
        return true;
    };

    const auto aLiveLook = lookOf(a), bIdleLook = lookOf(b);
    EXPECT_EQ(editor->liveCompareSlot(), varnock::CompareSlots::Slot::a);
    EXPECT_TRUE(a.getToggleState());
    EXPECT_FALSE(b.getToggleState());

    const auto opened = state();
    mouse.click(centreOf(*editor, a)); // A is live: nothing happens
    EXPECT_EQ(state(), opened);

    mouse.click(centreOf(*editor, b)); // the first B keeps the settings of the moment
    EXPECT_EQ(state(), opened);
    EXPECT_EQ(editor->liveCompareSlot(), varnock::CompareSlots::Slot::b);
    EXPECT_FALSE(sameImage(lookOf(a), aLiveLook)) << "A no longer lit";
    EXPECT_FALSE(sameImage(lookOf(b), bIdleLook)) << "B lit";

    auto& mix = knob(*editor, 7);
    mouse.drag(centreOf(*editor, mix), centreOf(*editor, mix).translated(0.0f, 60.0f));
    mouse.click(centreOf(*editor, named(*editor, "TypeD Button")));
    const float changedMix = plain(varnock::pMix);
    ASSERT_LT(changedMix, 100.0f);
    const auto steps = undoCount(*editor);

    mouse.click(centreOf(*editor, a));
    EXPECT_EQ(plain(varnock::pMix), 100.0f);
    EXPECT_EQ(plain(varnock::pTypeA), 1.0f);
    EXPECT_EQ(plain(varnock::pTypeD), 0.0f);
    EXPECT_TRUE(a.getToggleState());
    EXPECT_TRUE(sameImage(lookOf(a), aLiveLook));

    mouse.click(centreOf(*editor, b));
    EXPECT_NEAR(plain(varnock::pMix), changedMix, 1e-3);
    EXPECT_EQ(plain(varnock::pTypeD), 1.0f);

    // Switching is no step and leaves the history alone.
    EXPECT_EQ(undoCount(*editor), steps);
    EXPECT_EQ(redoCount(*editor), 0u);
}

TEST_F(EditorWindow, StatusLineExplainsTheControlUnderTheMouse)
{
    prepare(96000.0);
    varnock::setPlainValue(*processor->parameters, "os", 2.0f);
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto& line = statusLine(*editor);
    // The framework's mouse keeps the last test's position, which may lie over a control of this
    // window; the default shows wherever the pointer is over no control.
    mouse.moveTo(barePanel);
    EXPECT_EQ(line.getText(), "SR: 96k | Oversampling: 4x") << "opens showing the default";

    struct Case
    {
        juce::Component* control;
        const char* hint;
    };
    const Case cases[] = {
        {&knob(*editor, 1), "CRUST: Controls input drive/saturation intensity (0 to 10)"},
        {&knob(*editor, 6), "POST LP: Low-pass filter after saturation (1-20 kHz)"},
        {&named(*editor, "TypeB Button"), "TYPE II: Warm saturation mode"},
        {findChild<juce::ComboBox>(*editor), "OVX: Oversampling multiplier (1x / 2x / 4x / 8x)"},
        {findChild<RedoIconButton>(*editor), "REDO: Restore last undone change"},
        {textButton(*editor, "B"), "A/B COMPARE: Switch to state B"},
        {findChild<QMLogoButton>(*editor), "Click for About and Plugin Info"},
    };
    for (const auto& c : cases)
    {
        mouse.moveTo(centreOf(*editor, *c.control));
        EXPECT_EQ(line.getText(), juce::String(c.hint));
        mouse.moveTo(barePanel);
        EXPECT_EQ(line.getText(), "SR: 96k | Oversampling: 4x");
    }

    // Straight from one control onto the next: the exit of the first comes before the enter.
    mouse.moveTo(centreOf(*editor, knob(*editor, 1)));
    mouse.moveTo(centreOf(*editor, knob(*editor, 2)));
    EXPECT_EQ(line.getText(), "SMASH: Compression amount (0 to 10)");

    // Automation of OVX shows in the default text.
    mouse.moveTo(barePanel);
    varnock::setPlainValue(*processor->parameters, "os", 0.0f);
    pumpUntil([&] { return line.getText() == "SR: 96k | Oversampling: OFF"; });
    EXPECT_EQ(line.getText(), "SR: 96k | Oversampling: OFF");
}

TEST_F(EditorWindow, TheTipWindowIsMadeOnlyOverSomethingWithATip)
{
    // The framework's tip window polls the pointer and has the framework look at it ten times a second
    // more for its global mouse listener, each look a wake-up of two threads: over a window where
    // nothing under the pointer has a tip, that is work for nothing.
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto* undo = findChild<UndoIconButton>(*editor);
    ASSERT_NE(undo, nullptr);
    mouse.moveTo(barePanel);
    mouse.moveTo(centreOf(*editor, *undo));
    pump(50);
    EXPECT_EQ(editor->getTooltipWindow(), nullptr) << "made over a control without a tip";

    undo->setTooltip("Undo");
    // Tips show only while the process is in front.
    editor->toFront(true);
    ASSERT_TRUE(pumpUntil([] { return juce::Process::isForegroundProcess(); }));
    mouse.moveTo(barePanel);
    mouse.moveTo(centreOf(*editor, *undo));
    ASSERT_NE(editor->getTooltipWindow(), nullptr) << "none over a control with a tip";
    EXPECT_TRUE(pumpUntil([&] { return editor->getTooltipWindow()->isOnDesktop(); }))
        << "the tip never showed";

    mouse.moveTo({-20.0f, -20.0f}); // off the window
    EXPECT_TRUE(pumpUntil([&] { return editor->getTooltipWindow() == nullptr; }))
        << "the tip window stayed after the pointer left";
}

TEST_F(EditorWindow, HintSwitchClearsTheLineAndSurvivesReopening)
{
    {
        auto editor = openOnDesktop();
        SyntheticMouse mouse(*editor);
        auto& line = statusLine(*editor);
        auto* hints = findChild<juce::TextButton>(
            *editor,
            [](juce::TextButton& b) { return b.getButtonText().isEmpty() && b.getClickingTogglesState(); });
        ASSERT_NE(hints, nullptr);
        ASSERT_TRUE(hints->getToggleState());

        mouse.click(centreOf(*editor, *hints));
        EXPECT_FALSE(hints->getToggleState());
        EXPECT_EQ(line.getText(), "");
        mouse.moveTo(centreOf(*editor, knob(*editor, 1)));
        mouse.moveTo(barePanel);
        EXPECT_EQ(line.getText(), "") << "hovering changes nothing";

        mouse.click(centreOf(*editor, *hints));
        EXPECT_EQ(line.getText(), "") << "empty until the next hover";
        mouse.moveTo(centreOf(*editor, knob(*editor, 1)));
        EXPECT_TRUE(line.getText().startsWith("CRUST"));

        mouse.click(centreOf(*editor, *hints)); // off again, and the window closes
    }
    {
        juce::PropertiesFile file(commonSettings, PluginPreferences::makeOptions(true));
        EXPECT_FALSE(file.getBoolValue("tooltipsEnabled", true)) << "stored at once";
    }
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    EXPECT_EQ(statusLine(*editor).getText(), "");
    mouse.moveTo(centreOf(*editor, knob(*editor, 2)));
    EXPECT_EQ(statusLine(*editor).getText(), "");
}

TEST_F(EditorWindow, ValuePopupShowsOverCrustAndSmashOnlyWhileTheyMove)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto* popup = findChild<FadeValuePopup>(*editor);
    ASSERT_NE(popup, nullptr);

    // A real drag of each kind of knob: CRUST and SMASH show their value over their title plates
    // (design units); the small knobs have texts of their own.
    struct Case
    {
        int knob;
        bool shows;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {1, true, {260 + 91 - 70, 122, 140, 34}},
        {2, true, {657 + 90 - 70, 122, 140, 34}},
        {3, false, {}},
        {8, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.knob);
        auto& k = knob(*editor, c.knob);
        const auto at = centreOf(*editor, k);
        mouse.press(at);
        mouse.dragTo(at.translated(0.0f, -20.0f));
        EXPECT_EQ(popup->isVisible(), c.shows);
        if (c.shows)
        {
            EXPECT_EQ(popup->getBounds(), c.bounds);
            EXPECT_EQ(popup->text, formatSliderValue(k));
            mouse.dragTo(at.translated(0.0f, -60.0f));
            EXPECT_EQ(popup->text, formatSliderValue(k)) << "follows the drag";
            pumpUntil([&] { return popup->getAlpha() == 1.0f; }); // faded in
            EXPECT_FLOAT_EQ(popup->getAlpha(), 1.0f);
        }
        mouse.release(at.translated(0.0f, -60.0f));
        EXPECT_FALSE(popup->isVisible());
    }

    // The wheel: the popup stays up over the notches and goes once the wheel has rested.
    auto& smash = knob(*editor, 2);
    for (int notch = 0; notch < 3; ++notch)
    {
        mouse.wheel(centreOf(*editor, smash));
        pump(5);
        EXPECT_TRUE(popup->isVisible()) << notch;
        EXPECT_EQ(popup->text, formatSliderValue(smash));
        if (notch == 0)
            pumpUntil([&] { return popup->getAlpha() == 1.0f; });
        else
            EXPECT_EQ(popup->getAlpha(), 1.0f) << "faded in once, not again at every notch";
    }
    pumpUntil([&] { return !popup->isVisible(); });
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(EditorWindow, OpeningOnChangedSettingsRecordsNothing)
{
    // Every switch away from its default, so the controls must move when the window syncs them, and two
    // TYPEs on at once, as automation can leave them: the window must not switch one off.
    for (const auto* id : {"AttacK power", "phasE power", "autoGain"})
        varnock::setPlainValue(*processor->parameters, id,
                               1.0f - processor->parameters->getParameter(id)->getValue());
    varnock::setPlainValue(*processor->parameters, "TypeD power", 1.0f);
    varnock::setPlainValue(*processor->parameters, "os", 2.0f);
    varnock::setPlainValue(*processor->parameters, "knob1", 4.0f);
    const auto before = state();

    auto editor = openOnDesktop();
    editor->timerCallback(); // whatever the window's timer would do about it
    pump(20);
    EXPECT_EQ(undoCount(*editor), 0u);
    EXPECT_FALSE(findChild<UndoIconButton>(*editor)->isEnabled());
    EXPECT_EQ(state(), before) << "opening the window writes no parameter";
    EXPECT_FALSE(named(*editor, "AttacK Button").getToggleState());
    EXPECT_FALSE(named(*editor, "TypeA Button").getToggleState()) << "only the TYPE that sounds is lit";
    EXPECT_TRUE(named(*editor, "TypeD Button").getToggleState());
    EXPECT_EQ(findChild<juce::ComboBox>(*editor)->getText(), "4x");
}

TEST_F(EditorWindow, AHostSidePresetLoadMovesTheControlsWithoutAnUndoStep)
{
    // A preset saved from other settings, loaded while the window is open.
    varnock::setPlainValue(*processor->parameters, "knob8", -6.0f);
    varnock::setPlainValue(*processor->parameters, "os", 1.0f);
    varnock::setPlainValue(*processor->parameters, "phasE power", 1.0f);
    const auto preset = scratch / "Loud.rcp";
    ASSERT_TRUE(processor->presetManager->savePresetInternal(preset));
    varnock::setPlainValue(*processor->parameters, "knob8", 0.0f);
    varnock::setPlainValue(*processor->parameters, "os", 0.0f);
    varnock::setPlainValue(*processor->parameters, "phasE power", 0.0f);

    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    mouse.click(centreOf(*editor, named(*editor, "AttacK Button"))); // one change of the user's
    mouse.moveTo(barePanel);
    ASSERT_EQ(undoCount(*editor), 1u);

    ASSERT_TRUE(processor->presetManager->loadPreset(preset));
    pumpUntil([&] { return editor->valueTexts()[5] == "-6.0 dB"; }); // the timer's value texts
    EXPECT_EQ(knob(*editor, 8).getValue(), -6.0);
    EXPECT_EQ(editor->valueTexts()[5], "-6.0 dB");
    EXPECT_TRUE(named(*editor, "phasE Button").getToggleState());
    EXPECT_EQ(findChild<juce::ComboBox>(*editor)->getText(), "2x");
    EXPECT_EQ(statusLine(*editor).getText(), "SR: 48k | Oversampling: 2x");
    EXPECT_EQ(undoCount(*editor), 1u);
    EXPECT_EQ(redoCount(*editor), 0u);
}
