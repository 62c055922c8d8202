/*
 * Keeps undo, redo and A/B settings as whole state blocks, compared only for equality. A recorded
 * change pushes the state before it; a step moves the live state onto the opposite stack and hands
 * back the target. Nothing here applies a state: the caller does, then calls setCurrentState, or
 * the next record would push an outdated one.
 */
#include "editor/EditorHistory.h"

namespace varnock
{

void UndoHistory::setCurrentState(juce::MemoryBlock state)
{
    currentState = std::move(state);
}

bool UndoHistory::record(juce::MemoryBlock after)
{
    if (after == currentState)
        return false;

    // With no baseline yet, `after` just becomes it: no step is added and redo stays, yet the
    // result is true.
    if (!currentState.isEmpty())
    {
        undoStack.push_back(std::move(currentState));
        while (undoStack.size() > maxUndoSteps)
            undoStack.erase(undoStack.begin());
        redoStack.clear();
    }
    currentState = std::move(after);
    return true;
}

bool UndoHistory::amendLast(juce::MemoryBlock after)
{
    if (undoStack.empty())
        return false;
    currentState = std::move(after);
    // With A on the stack and B current, amending to C keeps the step back to A; amending to A
    // removes it.
    if (currentState != undoStack.back())
        return true;
    undoStack.pop_back();
    return false;
}

namespace
{
// One step from one stack to the other: the live settings go onto `to`, the top of `from` comes back.
std::optional<juce::MemoryBlock> step(std::vector<juce::MemoryBlock>& from,
                                      std::vector<juce::MemoryBlock>& to, juce::MemoryBlock live)
{
    // A step back to the settings as they are would change nothing (A/B may have brought them back).
    while (!from.empty() && from.back() == live)
        from.pop_back();
    // Tested after the dropping, so a stack of nothing but live copies leaves the opposite stack
    // untouched.
    if (from.empty())
        return std::nullopt;

    to.push_back(std::move(live));
    auto target = std::move(from.back());
    from.pop_back();
    return target;
}
} // namespace

void UndoHistory::dropStepsEqualTo(const juce::MemoryBlock& live)
{
    for (auto* stack : {&undoStack, &redoStack})
        while (!stack->empty() && stack->back() == live)
            stack->pop_back();
}

std::optional<juce::MemoryBlock> UndoHistory::stepBack(juce::MemoryBlock live)
{
    return step(undoStack, redoStack, std::move(live));
}

std::optional<juce::MemoryBlock> UndoHistory::stepForward(juce::MemoryBlock live)
{
    return step(redoStack, undoStack, std::move(live));
}

//==============================================================================
CompareSlots::CompareSlots(juce::MemoryBlock initialState) : stateA(std::move(initialState)), hasStateA(true)
{
}

std::optional<juce::MemoryBlock> CompareSlots::switchTo(Slot slot, juce::MemoryBlock live)
{
    if (slot == liveSlot())
        return std::nullopt;

    const bool toA = slot == Slot::a;
    auto& leaving = toA ? stateB : stateA;
    auto& hasLeaving = toA ? hasStateB : hasStateA;
    const auto& entering = toA ? stateA : stateB;
    const bool hasEntering = toA ? hasStateA : hasStateB;

    // A slot's copy is not updated while it is live, so leaving it must store the settings.
    leaving = std::move(live);
    hasLeaving = true;
    stateAActive = toA;

    if (!hasEntering)
        return std::nullopt;
    return entering;
}

} // namespace varnock
