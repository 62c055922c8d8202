// The value popup of CRUST and SMASH, the two knobs without a value text of their own.
#include "editor/TessaroAudioProcessorEditor.h"

#include "editor/EditorHelpers.h"
#include "editor/EditorLayout.h"
#include "editor/ValueTexts.h"
#include "engine/TessaroAudioProcessor.h"

using namespace varnock::editor;
namespace layout = varnock::layout;

//==============================================================================
// The value popup, for the two knobs without a value text of their own.

void TessaroAudioProcessorEditor::sliderDragStarted(juce::Slider* s)
{
    if (s != crustKnob.get() && s != smashKnob.get())
        return;

    // Further notches of the wheel on the knob whose popup already shows: it stays, no new fade.
    if (s == popupSlider && valuePopup.isVisible())
    {
        popupHideTime = 0;
        sliderValueChanged(s);
        return;
    }
    if (popupSlider != nullptr)
        hideValuePopup();

    popupSlider = s;
    popupHideTime = 0;
    valuePopup.text = formatSliderValue(*s);
    const auto knob = s->getBounds();
    // Exactly over the knob's title plate: the value stands in for the name while the knob moves,
    // rather than half covering it.
    valuePopup.setBounds(knob.getX() + knob.getWidth() / 2 - layout::valuePopupWidth / 2,
                         layout::titlePlateTop, layout::valuePopupWidth, layout::valuePopupHeight);
    valuePopup.setAlpha(0.0f);
    valuePopup.setVisible(true);
    juce::Desktop::getInstance().getAnimator().animateComponent(&valuePopup, valuePopup.getBounds(), 1.0f,
                                                                150, false, 1.0, 1.0);
    valuePopup.toFront(false);
    valuePopup.repaint();
    repaint(scaled(s == crustKnob.get() ? layout::crustTitle : layout::smashTitle));
}

void TessaroAudioProcessorEditor::sliderValueChanged(juce::Slider* s)
{
    // Every change of a small knob, by the user, automation or a restore, reaches its value text here.
    if (s != crustKnob.get() && s != smashKnob.get())
        updateFilterValueLabels();

    if (s != popupSlider || !valuePopup.isVisible())
        return;
    valuePopup.text = formatSliderValue(*s);
    valuePopup.repaint();
}

void TessaroAudioProcessorEditor::sliderDragEnded(juce::Slider* s)
{
    if (s != popupSlider)
        return;

    // Every wheel notch is a drag of its own: the popup stays until the wheel has rested a moment.
    if (auto* knob = dynamic_cast<KnobSlider*>(s); knob != nullptr && knob->isMovingByWheel())
    {
        popupHideTime = juce::Time::getMillisecondCounter() + wheelPopupMilliseconds;
        return;
    }
    hideValuePopup();
}

void TessaroAudioProcessorEditor::hideValuePopup()
{
    auto* s = popupSlider;
    popupHideTime = 0;
    if (valuePopup.isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut(&valuePopup, 200);
    valuePopup.setVisible(false);
    popupSlider = nullptr;
    repaint(scaled(s == crustKnob.get() ? layout::crustTitle : layout::smashTitle));
}
