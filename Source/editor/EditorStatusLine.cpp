// The editor's status line and its hints, the hint switch, and the About dialog.
#include "editor/TessaroAudioProcessorEditor.h"

#include "editor/EditorHelpers.h"
#include "editor/EditorLayout.h"
#include "editor/StatusTexts.h"
#include "engine/TessaroAudioProcessor.h"

using namespace varnock::editor;
namespace layout = varnock::layout;

// The status line shows either the hint of the control under the mouse or a default text with the
// sample rate and the oversampling. Both are written only while showTooltips is on, and
// statusShowsDefault records which of the two is up, so that showDefaultStatus(), called on each
// timer tick and on each OVX change, does not overwrite a hint. Setup has an order: the knobs must
// exist before hoverTargets() is read, and restoreHintSetting() puts the stored choice over the
// switch's initial one. The About dialog and its dimming are built on first opening, kept, and
// placed again by resized().
void TessaroAudioProcessorEditor::setUpStatusLine()
{
    // The font is the layout's (19.2 x scale), set in resized(), from the first paint on.
    statusLabel.setColour(juce::Label::textColourId, juce::Colour(0xb2ffffff));
    statusLabel.setJustificationType(juce::Justification::centredLeft);
    // Presses pass through the label to the editor, so a click here still reaches mouseDown() and
    // can switch a bypassed plug-in back on.
    statusLabel.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(statusLabel);
}

void TessaroAudioProcessorEditor::setUpHintSwitch()
{
    tooltipsButton.setClickingTogglesState(true);
    // Only a starting value, which restoreHintSetting() replaces. No notification is sent, so the
    // handler below does not store it.
    tooltipsButton.setToggleState(true, juce::dontSendNotification);
    tooltipsButton.setLookAndFeel(&infoButtonLookAndFeel);
    tooltipsButton.onClick = [this]
    {
        showTooltips = tooltipsButton.getToggleState();
        // Switched back on, the line stays empty until the mouse next enters or leaves a control.
        if (!showTooltips)
        {
            // With the flag cleared as well, showDefaultStatus() leaves the line empty until
            // updateTooltip() is next called with the switch on.
            statusLabel.setText({}, juce::dontSendNotification);
            statusShowsDefault = false;
        }
        settings->get().setTooltipsEnabled(showTooltips); // stored at once
    };
    addAndMakeVisible(tooltipsButton);
}

// The order is part of the contract: the destructor calls this again and pairs entry i with
// tooltipListeners[i] to remove each listener. The same controls must therefore come back in the
// same order for as long as the window lives.
std::vector<TessaroAudioProcessorEditor::HoverTarget> TessaroAudioProcessorEditor::hoverTargets()
{
    return {
        {crustKnob.get(), "CRUST: Controls input drive/saturation intensity (0 to 10)"},
        {smashKnob.get(), "SMASH: Compression amount (0 to 10)"},
        {preHpKnob.get(), "PRE HP: High-pass filter before saturation (20-500 Hz)"},
        {preLpKnob.get(), "PRE LP: Low-pass filter before saturation (3-20 kHz)"},
        {postHpKnob.get(), "POST HP: High-pass filter after saturation (20-800 Hz)"},
        {postLpKnob.get(), "POST LP: Low-pass filter after saturation (1-20 kHz)"},
        {mixKnob.get(), "MIX: Dry/wet blend (0-100%)"},
        {outputKnob.get(), "OUTPUT: Output level (-12 to +12 dB)"},
        {&attackButton, "ATK: Toggle compressor attack speed (Fast / Slow)"},
        {&phaseButton, "PHASE: Toggle output phase inversion"},
        {&typeButtons[0], "TYPE I: Clean saturation mode"},
        {&typeButtons[1], "TYPE II: Warm saturation mode"},
        {&typeButtons[2], "TYPE III: Aggressive saturation mode"},
        {&typeButtons[3], "TYPE IV: Heavy saturation mode"},
        {&autoGainButton, "AUTO GAIN: Toggle automatic level compensation"},
        {&bypassButton, "BYPASS: Toggle plugin bypass on/off"},
        {&oversamplingBox, "OVX: Oversampling multiplier (1x / 2x / 4x / 8x)"},
        {&undoButton, "UNDO: Revert last parameter change"},
        {&redoButton, "REDO: Restore last undone change"},
        {&heartButton, "FAVORITE: Toggle favorite for current preset"},
        {&prevButton, "PREV: Load previous preset"},
        {&nextButton, "NEXT: Load next preset"},
        {&saveButton, "SAVE: Save current settings as preset"},
        {&deleteButton, "DELETE: Delete current preset"},
        {&buttonA, "A/B COMPARE: Switch to state A"},
        {&buttonB, "A/B COMPARE: Switch to state B"},
        {&logoButton, "Click for About and Plugin Info"},
    };
}

void TessaroAudioProcessorEditor::restoreHintSetting()
{
    // Set before updateTooltip() below, which returns at once while this is false: with hints
    // stored as off, the line stays empty.
    showTooltips = settings->get().getTooltipsEnabled();
    tooltipsButton.setToggleState(showTooltips, juce::dontSendNotification);
    updateTooltip({}); // with hints on, the window opens showing the default status
}

void TessaroAudioProcessorEditor::addHoverListeners()
{
    for (const auto& target : hoverTargets())
    {
        // Added in list order, one listener per target, because the destructor finds each
        // listener's control by its index.
        auto* listener = tooltipListeners.add(std::make_unique<TooltipMouseListener>(this, target.hint));
        // The OVX box is covered by its own text label, which takes the mouse in its place.
        target.control->addMouseListener(listener, target.control == &oversamplingBox);
    }
}

void TessaroAudioProcessorEditor::showTooltipWindowFor(juce::Component& entered)
{
    // One window serves all controls. timerCallback() removes it once the pointer has left the
    // editor, and the next entry onto something with a tip builds it again.
    if (tooltipWindow != nullptr)
        return;
    auto* client = dynamic_cast<juce::TooltipClient*>(&entered);
    if (client == nullptr || client->getTooltip().isEmpty())
        return;
    // Without a parent component the tip is a desktop window of its own, shown after 100 ms. Its
    // look must be taken off again before it is deleted, as timerCallback() and the destructor do.
    tooltipWindow = std::make_unique<juce::TooltipWindow>(nullptr, 100);
    tooltipWindow->setLookAndFeel(&tooltipLookAndFeel);
}

//==============================================================================
// Status line

juce::String TessaroAudioProcessorEditor::defaultStatusText() const
{
    return varnock::defaultStatusText(audioProcessor.getSampleRate(),
                                      audioProcessor.rawParameters[varnock::pOversampling]->load());
}

// The OVX value is passed in because the attachment may call this before the raw value has been
// updated; the timer passes the raw value.
void TessaroAudioProcessorEditor::showDefaultStatus(float oversampling)
{
    // Built again only when the sample rate or OVX has changed since it was last built.
    if (!statusShowsDefault || !showTooltips)
        return;
    const double rate = audioProcessor.getSampleRate();
    if (rate == statusRate && oversampling == statusOversampling)
        return;
    statusRate = rate;
    statusOversampling = oversampling;
    // Different rates can give the same text: going from 0 to 44100 Hz leaves "44.1k" standing, so
    // the label is not touched.
    if (const auto text = varnock::defaultStatusText(rate, oversampling); text != statusLabel.getText())
        statusLabel.setText(text, juce::dontSendNotification);
}

// An empty text means that the mouse is over no control and brings the default back; any other
// text is a hint and holds the line until the next call.
void TessaroAudioProcessorEditor::updateTooltip(const juce::String& text)
{
    if (!showTooltips)
        return;
    statusShowsDefault = text.isEmpty();
    statusLabel.setText(statusShowsDefault ? defaultStatusText() : text, juce::dontSendNotification);
}

//==============================================================================
// About dialog

void TessaroAudioProcessorEditor::openAboutDialog()
{
    if (aboutDialog == nullptr)
    {
        aboutDialog = std::make_unique<AboutDialog>();
        // The handler captures the editor, so the destructor clears it before the members go.
        aboutDialog->onClose = [this]
        {
            if (dimmingOverlay != nullptr)
                dimmingOverlay->setVisible(false);
        };
    }
    if (dimmingOverlay == nullptr)
        dimmingOverlay = std::make_unique<DimmingOverlay>();

    // Needs both objects, so it comes after their creation, and before they are shown so that they
    // appear in the right place.
    placeAboutDialog();
    addAndMakeVisible(*dimmingOverlay);
    // The dimming is raised first and the dialog after it, which leaves the dialog on top. Only
    // the dialog takes the keyboard focus.
    dimmingOverlay->toFront(false);
    addAndMakeVisible(*aboutDialog);
    aboutDialog->toFront(true);
}

void TessaroAudioProcessorEditor::placeAboutDialog()
{
    dimmingOverlay->setBounds(getLocalBounds());

    // Centred in the window's own pixels. A window lower than the panel (the smallest sizes) shrinks
    // it to fit, so the link at its foot stays on screen.
    const int w = AboutDialog::dialogWidth, h = AboutDialog::dialogHeight;
    // Leaves 8 pixels free on each side and never enlarges. For a panel 400 high in a window 336
    // high, the height allows (336 - 16) / 400 = 0.8.
    const float fit =
        std::min({1.0f, (float)(getWidth() - 16) / (float)w, (float)(getHeight() - 16) / (float)h});
    if (fit >= 1.0f)
    {
        // Clears the scale left from a smaller window, which would otherwise shrink these bounds
        // too.
        aboutDialog->setTransform({});
        aboutDialog->setBounds(getWidth() / 2 - w / 2, getHeight() / 2 - h / 2, w, h);
    }
    else
    {
        // At the origin the scale does not shift the panel, so the translation alone centres it:
        // 400 x 0.8 = 320, and (336 - 320) / 2 puts its top at 8.
        aboutDialog->setBounds(0, 0, w, h);
        aboutDialog->setTransform(juce::AffineTransform::scale(fit).translated(
            ((float)getWidth() - (float)w * fit) * 0.5f, ((float)getHeight() - (float)h * fit) * 0.5f));
    }
}
