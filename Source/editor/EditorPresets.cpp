// The editor's preset controls: the name box, stepping, the favourite heart, and the save and delete dialogs.
#include "editor/TessaroAudioProcessorEditor.h"

#include "editor/EditorHelpers.h"
#include "editor/EditorLayout.h"
#include "engine/TessaroAudioProcessor.h"

using namespace varnock::editor;
namespace layout = varnock::layout;

void TessaroAudioProcessorEditor::setUpPresetControls()
{
    presetSelector = std::make_unique<ModernPresetSelectorWrapper>(*audioProcessor.presetManager);
    presetSelector->getNameBox().overlayParent = this;
    presetSelector->heartCallback = [this] { updateHeartButton(); };
    presetSelector->onFavoritesChanged = [this] { updateHeartButton(); };
    addAndMakeVisible(*presetSelector);
    // Its poll of the current preset's name runs on the display timer instead of a timer of its own.
    presetSelector->stopTimer();

    addAndMakeVisible(heartButton);
    heartButton.onClick = [this] { toggleFavorite(); };
    prevButton.onClick = [this] { stepPreset(false); };
    saveButton.onClick = [this] { openSaveDialog(); };
    deleteButton.onClick = [this] { openDeleteDialog(); };
    // Save, Delete and the browser's hearts change what is on disk: the box lists it at once.
    audioProcessor.presetManager->onPresetsChanged = [safeThis = juce::Component::SafePointer(this)]
    {
        if (safeThis != nullptr)
        {
            safeThis->presetSelector->refresh();
            safeThis->updateHeartButton();
        }
    };
    nextButton.onClick = [this] { stepPreset(true); };
    updateHeartButton();

    prevButton.setLookAndFeel(&presetNavButtonLookAndFeel);
    nextButton.setLookAndFeel(&presetNavButtonLookAndFeel);
    saveButton.setLookAndFeel(&largeButtonLookAndFeel);
    deleteButton.setLookAndFeel(&largeButtonLookAndFeel);
    for (auto* b : {&prevButton, &nextButton, &saveButton, &deleteButton})
        addAndMakeVisible(*b);
}

void TessaroAudioProcessorEditor::stepPreset(bool forward)
{
    refreshUndoBaseline();
    {
        // The load moves every control; only the whole step is one undo step.
        const juce::ScopedValueSetter<bool> duringLoad(restoring, true);
        if (forward)
            presetSelector->loadNextPreset();
        else
            presetSelector->loadPreviousPreset();
        updateFilterValueLabels();
    }
    saveUndoState();
    updateHeartButton();
}

void TessaroAudioProcessorEditor::toggleFavorite()
{
    presetSelector->toggleCurrentFavorite();
    updateHeartButton();
}

void TessaroAudioProcessorEditor::updateHeartButton()
{
    const bool favorite = presetSelector->isCurrentFavorite();
    if (favorite == heartButton.isFavorite)
        return;
    heartButton.isFavorite = favorite;
    heartButton.repaint();
}

void TessaroAudioProcessorEditor::openSaveDialog()
{
    auto& manager = *audioProcessor.presetManager;
    auto dialog = std::make_unique<juce::AlertWindow>("Save Preset",
                                                      "Enter preset name:", juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor("name", manager.getCurrentPresetName(), "Preset name:");
    dialog->addButton("Save", 1);
    dialog->addButton("Cancel", 0);
    showPresetDialog(std::move(dialog),
                     [this](int result, juce::AlertWindow& dialogShown)
                     {
                         if (result != 1)
                             return;
                         // The typed text as it stands; the manager refuses what cannot name a file.
                         const auto typed = dialogShown.getTextEditorContents("name");
                         using Outcome = ProcessorPresetManager::SaveOutcome;
                         if (audioProcessor.presetManager->savePresetNamed(typed) == Outcome::writeFailed)
                             showSaveFailure(ProcessorPresetManager::legalPresetName(typed));
                     });
}

void TessaroAudioProcessorEditor::showSaveFailure(const juce::String& name)
{
    // Posted: the question that led here is still closing.
    juce::MessageManager::callAsync(
        [safeThis = juce::Component::SafePointer(this), name]
        {
            if (safeThis == nullptr)
                return;
            auto dialog = std::make_unique<juce::AlertWindow>(
                "Save Preset",
                "\"" + name + "\" could not be saved: the User preset folder cannot be written.",
                juce::MessageBoxIconType::NoIcon);
            dialog->addButton("OK", 0);
            safeThis->showPresetDialog(std::move(dialog), [](int, juce::AlertWindow&) {});
        });
}

void TessaroAudioProcessorEditor::openDeleteDialog()
{
    auto& manager = *audioProcessor.presetManager;
    const auto name = manager.getCurrentPresetName();
    // The file is settled now: a load or a host restore while the question is open must not make the
    // answer delete another preset than the one it named.
    const auto file = manager.getCurrentPresetFile();
    if (name.isEmpty() || !file.existsAsFile())
        return;

    auto dialog = std::make_unique<juce::AlertWindow>("Delete Preset", "Delete \"" + name + "\"?",
                                                      juce::MessageBoxIconType::NoIcon);
    dialog->addButton("Delete", 1);
    dialog->addButton("Cancel", 0);
    showPresetDialog(std::move(dialog),
                     [this, file](int result, juce::AlertWindow&)
                     {
                         if (result == 1)
                             audioProcessor.presetManager->deletePresetFile(file);
                     });
}

void TessaroAudioProcessorEditor::showPresetDialog(std::unique_ptr<juce::AlertWindow> dialog,
                                                   std::function<void(int, juce::AlertWindow&)> onResult)
{
    closePresetDialog();
    // The About panel stays on top of everything else: a question under it could not be answered.
    if (aboutDialog != nullptr && aboutDialog->isVisible())
        aboutDialog->close();
    presetDialog = std::move(dialog);
    presetDialog->setLookAndFeel(&darkAlertLookAndFeel);
    addAndMakeVisible(*presetDialog);
    placePresetDialog();

    // A plug-in may not run a modal loop of its own: the dialog is modal to the window only, and its
    // answer comes back through the message loop, after the window may have closed.
    presetDialog->enterModalState(
        true,
        juce::ModalCallbackFunction::create(
            [safeThis = juce::Component::SafePointer(this),
             shown = juce::Component::SafePointer<juce::AlertWindow>(presetDialog.get()),
             onResult = std::move(onResult)](int result)
            {
                if (safeThis == nullptr || shown == nullptr ||
                    safeThis->presetDialog.get() != shown.getComponent())
                    return;
                onResult(result, *shown);
                safeThis->closePresetDialog();
            }),
        false);
}

void TessaroAudioProcessorEditor::placePresetDialog()
{
    // Centred in the window's own pixels, like the About dialog.
    presetDialog->setTopLeftPosition(getWidth() / 2 - presetDialog->getWidth() / 2,
                                     getHeight() / 2 - presetDialog->getHeight() / 2);
}

void TessaroAudioProcessorEditor::closePresetDialog()
{
    if (presetDialog == nullptr)
        return;
    auto dialog = std::move(presetDialog);
    if (dialog->isCurrentlyModal(false))
        dialog->exitModalState(0);
    dialog->setLookAndFeel(nullptr);
}
