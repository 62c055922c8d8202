// The window's logic that needs no window: undo history, A/B slots, status texts, tooltip sizing.

#include "editor/EditorHistory.h"
#include "editor/StatusTexts.h"
#include "widgets/CustomLookAndFeelTT.h"
#include "widgets/EditorFonts.h"

#include <gtest/gtest.h>

using varnock::CompareSlots;
using varnock::UndoHistory;

namespace
{
// A distinct "processor state" per number.
juce::MemoryBlock snapshot(int n)
{
    const juce::String text = "state " + juce::String(n);
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

int numberOf(const juce::MemoryBlock& m)
{
    return m.toString().fromFirstOccurrenceOf("state ", false, false).getIntValue();
}

std::vector<int> numbers(const std::vector<juce::MemoryBlock>& stack)
{
    std::vector<int> n;
    for (const auto& m : stack)
        n.push_back(numberOf(m));
    return n;
}
} // namespace

TEST(UndoHistory, EachRecordedChangeIsOneStepBoundedToFifteen)
{
    UndoHistory h;
    h.setCurrentState(snapshot(0));
    EXPECT_FALSE(h.canUndo());
    EXPECT_FALSE(h.canRedo());

    EXPECT_FALSE(h.record(snapshot(0))) << "a change that changed nothing is no step";
    EXPECT_FALSE(h.canUndo());

    for (int i = 1; i <= 16; ++i)
        EXPECT_TRUE(h.record(snapshot(i)));
    // Sixteen changes: the states before each of the last fifteen; the starting state fell off.
    std::vector<int> expected;
    for (int i = 1; i <= 15; ++i)
        expected.push_back(i);
    EXPECT_EQ(numbers(h.undoSteps()), expected);
    EXPECT_EQ(numberOf(h.getCurrentState()), 16);

    // Fifteen steps back reach the state after the first change, and no further.
    for (int i = 15; i >= 1; --i)
    {
        auto back = h.stepBack(snapshot(i + 1));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(numberOf(*back), i);
        h.setCurrentState(*back);
    }
    EXPECT_FALSE(h.stepBack(snapshot(1)).has_value());
    EXPECT_EQ(h.redoSteps().size(), 15u);
}

TEST(UndoHistory, RedoReturnsUntilANewStepEmptiesIt)
{
    struct Step
    {
        const char* action; // "record n", "undo", "redo"
        int n;
        std::vector<int> undo, redo;
        int current;
    };
    // Live state = current state whenever nothing else moved the processor.
    const Step steps[] = {
        {"record", 1, {0}, {}, 1},
        {"record", 2, {0, 1}, {}, 2},
        {"undo", 0, {0}, {2}, 1},
        {"undo", 0, {}, {2, 1}, 0},
        {"undo", 0, {}, {2, 1}, 0}, // nothing left: nothing moves
        {"redo", 0, {0}, {2}, 1},
        {"record", 3, {0, 1}, {}, 3}, // a new step after an undo: the redo side
                                      // is gone
        {"redo", 0, {0, 1}, {}, 3},
    };

    UndoHistory h;
    h.setCurrentState(snapshot(0));
    for (const auto& s : steps)
    {
        const juce::String action(s.action);
        if (action == "record")
            h.record(snapshot(s.n));
        else
        {
            const auto live = h.getCurrentState();
            const auto target = action == "undo" ? h.stepBack(live) : h.stepForward(live);
            if (target)
                h.setCurrentState(*target); // the restore, as the editor does it
        }
        EXPECT_EQ(numbers(h.undoSteps()), s.undo) << action << " " << s.n;
        EXPECT_EQ(numbers(h.redoSteps()), s.redo) << action << " " << s.n;
        EXPECT_EQ(numberOf(h.getCurrentState()), s.current) << action << " " << s.n;
        EXPECT_EQ(h.canUndo(), !s.undo.empty());
        EXPECT_EQ(h.canRedo(), !s.redo.empty());
    }
}

TEST(UndoHistory, SetCurrentStateRecordsNothingAndKeepsRedo)
{
    UndoHistory h;
    h.setCurrentState(snapshot(0));
    h.record(snapshot(1));
    h.setCurrentState(*h.stepBack(snapshot(1)));
    h.setCurrentState(snapshot(7)); // a restore or automation moved the processor
    EXPECT_TRUE(h.undoSteps().empty());
    EXPECT_EQ(numbers(h.redoSteps()), std::vector<int>{1});

    // The next change is measured from there.
    h.record(snapshot(8));
    EXPECT_EQ(numbers(h.undoSteps()), std::vector<int>{7});
}

TEST(UndoHistory, AmendingTheLastStepMergesAFlickAndDropsItWhenItCameBack)
{
    UndoHistory h;
    h.setCurrentState(snapshot(0));
    h.record(snapshot(1));
    EXPECT_TRUE(h.amendLast(snapshot(2)));
    EXPECT_TRUE(h.amendLast(snapshot(3)));
    EXPECT_EQ(numbers(h.undoSteps()), std::vector<int>{0});
    EXPECT_EQ(numberOf(h.getCurrentState()), 3);

    // Wheeled back to where it started: no step is left that would undo nothing.
    EXPECT_FALSE(h.amendLast(snapshot(0)));
    EXPECT_TRUE(h.undoSteps().empty());
    EXPECT_EQ(numberOf(h.getCurrentState()), 0);
    EXPECT_FALSE(h.amendLast(snapshot(5))) << "nothing to amend";
}

TEST(CompareSlots, SwitchingKeepsTheLeftSettingsAndBringsTheOthers)
{
    using Slot = CompareSlots::Slot;
    struct Step
    {
        Slot to;
        int live;    // the processor's settings at the switch
        int applied; // -1: nothing applied
        Slot liveAfter;
    };
    const Step steps[] = {
        {Slot::a, 0, -1, Slot::a}, // A is live already
        {Slot::b, 0, -1, Slot::b}, // the first B starts from the settings of the moment
        {Slot::b, 5, -1, Slot::b}, // B is live already
        {Slot::a, 5, 0, Slot::a},  // back to the settings before the first switch
        {Slot::b, 0, 5, Slot::b},  // and the changes come back
        {Slot::a, 6, 0, Slot::a},  {Slot::b, 0, 6, Slot::b},
    };

    CompareSlots slots(snapshot(0));
    EXPECT_EQ(slots.liveSlot(), Slot::a);
    for (const auto& s : steps)
    {
        const auto applied = slots.switchTo(s.to, snapshot(s.live));
        EXPECT_EQ(applied ? numberOf(*applied) : -1, s.applied);
        EXPECT_EQ(slots.liveSlot(), s.liveAfter);
    }
}

TEST(StatusTexts, DefaultTextPerSampleRateAndOversampling)
{
    struct Case
    {
        double rate;
        float os;
        const char* text;
    };
    const Case cases[] = {
        {48000.0, 0.0f, "SR: 48k | Oversampling: OFF"},    {96000.0, 2.0f, "SR: 96k | Oversampling: 4x"},
        {0.0, 1.0f, "SR: 44.1k | Oversampling: 2x"}, // not prepared yet
        {32000.0, 3.0f, "SR: 44.1k | Oversampling: 8x"},   {44100.0, 0.0f, "SR: 44.1k | Oversampling: OFF"},
        {44100.5, 0.0f, "SR: 48k | Oversampling: OFF"},    {88200.0, 0.0f, "SR: 88.2k | Oversampling: OFF"},
        {96000.1, 0.0f, "SR: 176.4k | Oversampling: OFF"}, {176400.0, 0.0f, "SR: 176.4k | Oversampling: OFF"},
        {192000.0, 0.0f, "SR: 192k | Oversampling: OFF"},  {384000.0, 0.0f, "SR: 192k | Oversampling: OFF"},
        {48000.0, 1.4f, "SR: 48k | Oversampling: 2x"}, // the raw choice to the nearest index
        {48000.0, 1.6f, "SR: 48k | Oversampling: 4x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnock::defaultStatusText(c.rate, c.os), juce::String(c.text)) << c.rate << " " << c.os;
}

TEST(TooltipLook, SizeAndPlaceOfTheTipWindow)
{
    CustomLookAndFeelTT look;
    const auto font = varnock::makeFont(20.0f);
    const juce::Point<int> mouse(1000, 700);
    const juce::Rectangle<int> screen(0, 0, 1024, 768);

    struct Case
    {
        juce::String text;
        bool wraps;
    };
    const Case cases[] = {
        {"Short", false},
        {"A tip of a few words", false},
        {"A tip long enough that it no longer fits on a single line of the window", true},
        {juce::String::repeatedString("a very long tip that goes on and on ", 40), true},
    };
    for (const auto& c : cases)
    {
        const int measured = (int)std::ceil(font.getStringWidthFloat(c.text));
        ASSERT_EQ(measured >= 255, c.wraps) << c.text;

        const auto bounds = look.getTooltipBounds(c.text, mouse, screen);
        // Below and left of the mouse, never pushed back inside the screen.
        EXPECT_EQ(bounds.getPosition(), juce::Point<int>(950, 750)) << c.text;
        if (!c.wraps)
        {
            EXPECT_EQ(bounds.getWidth(), measured + 20) << c.text;
            EXPECT_EQ(bounds.getHeight(), 40) << c.text;
        }
        else
        {
            EXPECT_EQ(bounds.getWidth(), 275) << c.text;
            EXPECT_GT(bounds.getHeight(), 40) << c.text;
            EXPECT_LE(bounds.getHeight(), 200) << c.text; // however long the text
        }
    }
    EXPECT_EQ(look.getTooltipBounds(cases[3].text, mouse, screen).getHeight(), 200);
}
