#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace varnock
{

// The editor's undo history: whole processor states (the bytes getStateInformation writes), never
// looked into. Every recorded step holds the state right after one user change, so one UNDO steps
// back exactly one change.
class UndoHistory
{
public:
    static constexpr size_t maxUndoSteps = 15;

    // The state the next change is measured against. Records nothing and keeps the redo stack:
    // used when the window opens and after every restore.
    void setCurrentState(juce::MemoryBlock state);

    // A user change has just left the processor in `after`. The state before it goes onto the undo
    // stack (the oldest falls off beyond the bound) and the redo stack empties. A "change" that left
    // everything as it was (a knob clicked without moving) records nothing and returns false.
    bool record(juce::MemoryBlock after);
    // A further part of the change recorded last (the notches of one flick of the mouse wheel): the
    // state it left is replaced, no step is added. When the change has come back to where it began its
    // step goes as well, and false says there is no step left to amend.
    bool amendLast(juce::MemoryBlock after);

    // The state UNDO returns to, or nothing when there is none; steps equal to `live` are passed over
    // and dropped. `live` is the processor's state now; it is what REDO comes back to. The caller applies the
    // result, then sets the current state afresh.
    std::optional<juce::MemoryBlock> stepBack(juce::MemoryBlock live);
    // The same towards the redo side. The undo stack may hold one more than the bound until the next
    // recorded step trims it.
    std::optional<juce::MemoryBlock> stepForward(juce::MemoryBlock live);

    // Steps that would bring back exactly the live settings go from the top of both stacks, so an
    // enabled UNDO or REDO always changes something.
    void dropStepsEqualTo(const juce::MemoryBlock& live);

    bool canUndo() const noexcept { return !undoStack.empty(); }
    bool canRedo() const noexcept { return !redoStack.empty(); }
    const std::vector<juce::MemoryBlock>& undoSteps() const noexcept { return undoStack; }
    const std::vector<juce::MemoryBlock>& redoSteps() const noexcept { return redoStack; }
    const juce::MemoryBlock& getCurrentState() const noexcept { return currentState; }

private:
    std::vector<juce::MemoryBlock> undoStack, redoStack; // oldest first
    juce::MemoryBlock currentState;
};

// The A/B compare: two remembered settings, one of them live.
class CompareSlots
{
public:
    enum class Slot
    {
        a,
        b
    };

    // The window opens with its settings in A, A live and B empty.
    explicit CompareSlots(juce::MemoryBlock initialState);

    // Switching to `slot`: the live settings (`live`) are kept in the slot being left and the state to
    // apply is returned; nothing when the slot is live already or holds nothing yet (the first switch
    // to B keeps the settings as they are).
    std::optional<juce::MemoryBlock> switchTo(Slot slot, juce::MemoryBlock live);

    Slot liveSlot() const noexcept { return stateAActive ? Slot::a : Slot::b; }

private:
    juce::MemoryBlock stateA;
    bool hasStateA = false;
    juce::MemoryBlock stateB;
    bool hasStateB = false;
    bool stateAActive = true;
};

} // namespace varnock
