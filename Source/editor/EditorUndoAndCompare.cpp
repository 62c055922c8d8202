// The editor's undo and redo, and the A/B compare.
#include "editor/TessaroAudioProcessorEditor.h"

#include "editor/EditorHelpers.h"
#include "engine/TessaroAudioProcessor.h"

using namespace varnock::editor;
namespace layout = varnock::layout;

// Undo, redo and A/B compare all work on snapshots of the whole processor state taken with
// stateOf(). A user change is bracketed by refreshUndoBaseline() before it and saveUndoState()
// after it, while a step or a slot switch goes through restoreState(). During a restore the
// restoring flag keeps the callbacks it sets off from being recorded as changes. Afterwards the
// history's current state is taken afresh, before the arrows are updated.
void TessaroAudioProcessorEditor::setUpCompareButtons()
{
    for (auto* b : {&buttonA, &buttonB})
    {
        b->setLookAndFeel(&abButtonLookAndFeel);
        addAndMakeVisible(*b);
    }
    showLiveCompareSlot();
    buttonA.onClick = [this] { selectCompareSlot(varnock::CompareSlots::Slot::a); };
    buttonB.onClick = [this] { selectCompareSlot(varnock::CompareSlots::Slot::b); };
}

void TessaroAudioProcessorEditor::setUpHistoryButtons()
{
    for (auto* b : std::initializer_list<HistoryIconButton*>{&undoButton, &redoButton})
    {
        // Nothing can be undone yet; updateHistoryButtons() enables each arrow when there is a
        // step for it.
        b->setEnabled(false);
        addAndMakeVisible(*b);
    }
    undoButton.onClick = [this] { stepHistory(true); };
    redoButton.onClick = [this] { stepHistory(false); };
    history.setCurrentState(stateOf(audioProcessor));
}

//==============================================================================
// Undo/redo and A/B compare

void TessaroAudioProcessorEditor::refreshUndoBaseline()
{
    // The state just before a user change: automation since the last step is not undone with it.
    if (!restoring)
        history.setCurrentState(stateOf(audioProcessor));
}

void TessaroAudioProcessorEditor::saveUndoState()
{
    if (restoring)
        return;
    // Any recorded change ends a wheel flick, so a notch that follows, say, a button click becomes
    // a step of its own.
    wheelKnob = nullptr;
    history.record(stateOf(audioProcessor));
    updateHistoryButtons();
}

void TessaroAudioProcessorEditor::knobChangeEnded(KnobSlider& knob)
{
    if (restoring)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    const bool byWheel = knob.isMovingByWheel();
    // Each notch arrives as a complete drag. Notches on the same knob are merged into one step,
    // and the time limit runs from the previous notch, so a long flick stays one step while no
    // pause reaches the limit.
    if (byWheel && wheelKnob == &knob && now - lastWheelNotch < wheelFlickMilliseconds)
    {
        if (!history.amendLast(stateOf(audioProcessor)))
            wheelKnob = nullptr; // back where the flick began: the next notch is a new step
        updateHistoryButtons();
    }
    else
    {
        saveUndoState();
        // Must follow saveUndoState(), which clears wheelKnob.
        wheelKnob = byWheel ? &knob : nullptr;
    }
    lastWheelNotch = now;
}

void TessaroAudioProcessorEditor::changeParameterByUser(juce::ParameterAttachment& attachment,
                                                        float plainValue)
{
    // Taken before the parameter moves; afterwards the baseline would already contain the change.
    refreshUndoBaseline();
    attachment.setValueAsCompleteGesture(plainValue);
    saveUndoState();
}

void TessaroAudioProcessorEditor::restoreState(const juce::MemoryBlock& state)
{
    // Reset on every way out of this method. While it is true, refreshUndoBaseline(),
    // saveUndoState() and knobChangeEnded() do nothing.
    const juce::ScopedValueSetter<bool> duringRestore(restoring, true);
    wheelKnob = nullptr;
    audioProcessor.setStateInformation(state.getData(), (int)state.getSize());
    updateFilterValueLabels();
}

void TessaroAudioProcessorEditor::stepHistory(bool back)
{
    auto live = stateOf(audioProcessor);
    // `live` is moved from in either branch and must not be read below. An empty result means
    // there is no step that way, and nothing is restored.
    const auto target = back ? history.stepBack(std::move(live)) : history.stepForward(std::move(live));
    if (!target)
        return;
    restoreState(*target);
    // Read back from the processor, so updateHistoryButtons() compares the steps with what is
    // really live.
    history.setCurrentState(stateOf(audioProcessor));
    updateHistoryButtons();
}

void TessaroAudioProcessorEditor::updateHistoryButtons()
{
    // The current state is the live one wherever the arrows are updated: no need to take it again.
    history.dropStepsEqualTo(history.getCurrentState());
    // Asked after equal steps are dropped, so an arrow does not light for a step that would change
    // nothing.
    undoButton.setEnabled(history.canUndo());
    redoButton.setEnabled(history.canRedo());
    undoButton.repaint();
    redoButton.repaint();
}

void TessaroAudioProcessorEditor::selectCompareSlot(varnock::CompareSlots::Slot slot)
{
    if (const auto target = compare.switchTo(slot, stateOf(audioProcessor)))
    {
        restoreState(*target);
        // The switch moves the baseline but records no undo step itself.
        history.setCurrentState(stateOf(audioProcessor));
        updateHistoryButtons();
    }
    showLiveCompareSlot();
}

void TessaroAudioProcessorEditor::showLiveCompareSlot()
{
    const bool aLive = compare.liveSlot() == varnock::CompareSlots::Slot::a;
    buttonA.setColour(juce::TextButton::buttonColourId, juce::Colour(aLive ? 0xff4a4a4a : 0xff2a2a2a));
    buttonB.setColour(juce::TextButton::buttonColourId, juce::Colour(aLive ? 0xff2a2a2a : 0xff4a4a4a));
    // The look draws the toggle state: the live slot is lit.
    buttonA.setToggleState(aLive, juce::dontSendNotification);
    // The opposite of A, so exactly one button is lit. Without notification, setting the state
    // does not run onClick and switch slots again.
    buttonB.setToggleState(!aLive, juce::dontSendNotification);
}
