#include "editor/TessaroAudioProcessorEditor.h"

#include "editor/DesktopScale.h"
#include "editor/EditorHelpers.h"
#include "editor/EditorLayout.h"
#include "editor/StatusTexts.h"
#include "editor/ValueTexts.h"
#include "engine/ChannelDsp.h"
#include "engine/TessaroAudioProcessor.h"
#include "widgets/EditorFonts.h"

using varnock::ArtImage;
using varnock::makeFont;

using namespace varnock::editor;
namespace layout = varnock::layout;
using R = juce::Rectangle<int>;

//==============================================================================
TessaroAudioProcessorEditor::TessaroAudioProcessorEditor(TessaroAudioProcessor& p)
    : juce::AudioProcessorEditor(p), audioProcessor(p), compare(stateOf(p)), topBarMeter(p),
      needleStrip(p.gainReductionNeedle, 1.0f)
{
    heartButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    saveButton.setButtonText("+");
    deleteButton.setButtonText(juce::String::charToString((juce::juce_wchar)0x2212));
    prevButton.setButtonText("<");
    nextButton.setButtonText(">");
    attackButton.setName("AttacK Button");
    phaseButton.setName("phasE Button");
    const char* typeNames[] = {"TypeA Button", "TypeB Button", "TypeC Button", "TypeD Button"};
    for (size_t i = 0; i < typeButtons.size(); ++i)
        typeButtons[i].setName(typeNames[i]);

    autoGainButton.setLookAndFeel(&autoGainLookAndFeel);
    bypassButton.setLookAndFeel(&bypassButtonLookAndFeel);
    buttonA.setName("A");
    buttonB.setName("B");
    autoGainButton.setName("AG");

    logoButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    logoButton.logo = (*art)[ArtImage::logo];
    undoButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    redoButton.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    undoButton.icon = juce::Drawable::createFromImageData(varnock::undoIconSvg().toRawUTF8(),
                                                          varnock::undoIconSvg().getNumBytesAsUTF8());
    redoButton.icon = juce::Drawable::createFromImageData(varnock::redoIconSvg().toRawUTF8(),
                                                          varnock::redoIconSvg().getNumBytesAsUTF8());

    valuePopup.setVisible(false);

    // The tooltip window polls the pointer eight times a second and keeps a global mouse listener, for
    // which the framework looks at the pointer ten times a second more: each look wakes the timer
    // thread and the message thread. It exists only once the pointer has entered something with a tip
    // and goes on the first tick after the pointer has left the window.
    pointerWatch.onEnter = [this](juce::Component& entered) { showTooltipWindowFor(entered); };
    addMouseListener(&pointerWatch, true);

    createKnobs();
    setUpNeedle();
    updateFilterValueLabels();
    setUpPresetControls();
    setUpCompareButtons();
    setUpHistoryButtons();
    setUpTopBarDisplays();
    setUpSwitches();
    setUpTypeButtons();
    setUpOversamplingAndAutoGain();
    createAttachments();
    setUpWindowSize();
    setUpStatusLine();
    setUpHintSwitch();
    addHoverListeners();
    restoreHintSetting();

    bypassed = audioProcessor.rawParameters[varnock::pPower]->load() < 0.5f;

    // Most Linux hosts give a plug-in window no scale: on a desktop scaled to 200 % it would open at half
    // the size of everything around it.
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        desktopScale = varnock::desktopScaleFactor();
    if (desktopScale != 1.0f)
        applyWindowScale();

    startTimer(displayPeriodMs);
}

void TessaroAudioProcessorEditor::setScaleFactor(float newScale)
{
    hostScale = newScale;
    applyWindowScale();
}

void TessaroAudioProcessorEditor::setWhetherHostGivesScale(bool gives)
{
    hostGivesScale = gives;
    applyWindowScale();
}

void TessaroAudioProcessorEditor::applyWindowScale()
{
    AudioProcessorEditor::setScaleFactor(
        varnock::effectiveWindowScale(hostScale, desktopScale, hostGivesScale));
}

void varnock::noteWhetherHostGaveScale(juce::AudioProcessorEditor& editor, bool gave)
{
    if (auto* ours = dynamic_cast<TessaroAudioProcessorEditor*>(&editor))
        ours->setWhetherHostGivesScale(gave);
}

TessaroAudioProcessorEditor::~TessaroAudioProcessorEditor()
{
    // Timers and callbacks first: the display clock base outlives every member.
    stopTimer();
    removeMouseListener(&pointerWatch);
    if (tooltipWindow != nullptr)
        tooltipWindow->setLookAndFeel(nullptr);
    tooltipWindow.reset();
    presetSelector->stopTimer();
    presetSelector->heartCallback = nullptr;
    presetSelector->onFavoritesChanged = nullptr;
    presetSelector->getNameBox().hideMenu();
    // The processor outlives the window: nothing of ours may stay behind in its preset manager, and an
    // open question goes without an answer.
    audioProcessor.presetManager->onPresetsChanged = nullptr;
    closePresetDialog();
    juce::Desktop::getInstance().getAnimator().cancelAnimation(&valuePopup, false);
    if (aboutDialog != nullptr)
        aboutDialog->onClose = nullptr;

    for (auto* knob : knobsInLayoutOrder())
        knob->removeListener(this);
    const auto targets = hoverTargets();
    for (int i = 0; i < tooltipListeners.size(); ++i)
        targets[(size_t)i].control->removeMouseListener(tooltipListeners[i]);

    // Every look-and-feel comes off its control before any look-and-feel object is destroyed.
    for (auto* knob : knobsInLayoutOrder())
        knob->setLookAndFeel(nullptr);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &attackButton, &phaseButton, &oversamplingBox, &typeButtons[0], &typeButtons[1], &typeButtons[2],
             &typeButtons[3], &autoGainButton, &bypassButton, &tooltipsButton, &prevButton, &nextButton,
             &saveButton, &deleteButton, &buttonA, &buttonB})
        c->setLookAndFeel(nullptr);

    // The window size is kept when the window closes, not only after the save delay.
    settings->get().settings().saveIfNeeded();

    for (int i = tooltipListeners.size(); --i >= 0;)
        tooltipListeners.remove(i);
}

//==============================================================================
// Construction steps

std::array<TessaroAudioProcessorEditor::KnobRow, 8> TessaroAudioProcessorEditor::knobRows() noexcept
{
    return {{
        {crustKnob, "Knob1", crustLookAndFeel, "", varnock::pCrust, layout::crust},
        {smashKnob, "Knob2", smashLookAndFeel, "", varnock::pSmash, layout::smash},
        {preHpKnob, "Knob3", preHpLookAndFeel, " Hz", varnock::pPreLoCut, layout::preHp},
        {preLpKnob, "Knob4", preLpLookAndFeel, " Hz ", varnock::pPreHiCut, layout::preLp},
        {postLpKnob, "Knob6", postLpLookAndFeel, " Hz ", varnock::pPostHiCut, layout::postLp},
        {postHpKnob, "Knob5", postHpLookAndFeel, " Hz ", varnock::pPostLoCut, layout::postHp},
        {mixKnob, "Knob7", smallKnobLookAndFeel, " %", varnock::pMix, layout::mix},
        {outputKnob, "Knob8", smallKnobLookAndFeel, " dB", varnock::pOutput, layout::output},
    }};
}

void TessaroAudioProcessorEditor::createKnobs()
{
    for (const auto& s : knobRows())
    {
        s.knob = std::make_unique<KnobSlider>(s.name);
        addAndMakeVisible(*s.knob);
        s.knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        s.knob->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        s.knob->setLookAndFeel(&s.look);
        s.knob->setTextValueSuffix(s.suffix);
        // Every knob: the small ones for their value texts, CRUST and SMASH for the value popup (they
        // have no text of their own).
        s.knob->addListener(this);
        // The undo step is taken when the change is complete, so it holds the state the drag left.
        auto& knob = *s.knob;
        knob.onDragStart = [this] { refreshUndoBaseline(); };
        knob.onDragEnd = [this, &knob] { knobChangeEnded(knob); };
    }
}

void TessaroAudioProcessorEditor::setUpNeedle()
{
    needleStrip.filmStrip = (*art)[ArtImage::needle];
    needleStrip.frameCount = varnock::filmStripFrames;
    needleStrip.activity = &windowActivity;
    addAndMakeVisible(needleStrip);
}

void TessaroAudioProcessorEditor::setUpTopBarDisplays()
{
    logoButton.onClick = [this] { openAboutDialog(); };
    addAndMakeVisible(logoButton);
    addAndMakeVisible(topBarMeter);
    topBarMeter.activity = &windowActivity;
}

void TessaroAudioProcessorEditor::setUpSwitches()
{
    attackButton.image = (*art)[ArtImage::switchAttack];
    attackButton.setToggleState(true, juce::dontSendNotification);
    addAndMakeVisible(attackButton);

    bypassButton.setButtonText("BYPASS");
    bypassButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    bypassButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    bypassButton.onClick = [this]
    {
        refreshUndoBaseline();
        flipPower();
        saveUndoState();
    };
    addAndMakeVisible(bypassButton);

    phaseButton.image = (*art)[ArtImage::switchPhase];
    phaseButton.setToggleState(true, juce::dontSendNotification);
    addAndMakeVisible(phaseButton);
}

void TessaroAudioProcessorEditor::setUpTypeButtons()
{
    const ArtImage images[] = {ArtImage::type1, ArtImage::type2, ArtImage::type3, ArtImage::type4};
    for (size_t i = 0; i < typeButtons.size(); ++i)
    {
        auto& b = typeButtons[i];
        b.image = (*art)[images[i]];
        // No framework radio group: it would switch the old TYPE off before the new one on (a block
        // with no TYPE at all) and make an open window write three parameters whenever one is
        // automated. A click sets all four itself.
        b.setClickingTogglesState(false);
        b.onClick = [this, i] { selectType((int)i); };
        addAndMakeVisible(b);
    }
}

void TessaroAudioProcessorEditor::setUpOversamplingAndAutoGain()
{
    oversamplingBox.addItemList(audioProcessor.osChoices, 1);
    oversamplingBox.setJustificationType(juce::Justification::centred);
    // Only a choice the user makes reaches here: the attachment sets the box without notification.
    oversamplingBox.onChange = [this]
    {
        if (const int choice = oversamplingBox.getSelectedItemIndex(); choice >= 0)
            changeParameterByUser(*oversamplingAttachment, (float)choice);
    };
    addAndMakeVisible(oversamplingBox);
    oversamplingBox.setLookAndFeel(&presetLookAndFeel);

    autoGainButton.setClickingTogglesState(true);
    addAndMakeVisible(autoGainButton);

    addAndMakeVisible(valuePopup);
}

void TessaroAudioProcessorEditor::createAttachments()
{
    auto& state = *audioProcessor.parameters;
    for (const auto& row : knobRows())
        knobAttachments[(size_t)row.parameter] =
            std::make_unique<SliderAttachment>(state, varnock::paramId(row.parameter), *row.knob);

    attachSwitch(attackButton, varnock::pAttackFast, attackAttachment);
    attachSwitch(phaseButton, varnock::pPhase, phaseAttachment);
    oversamplingAttachment = std::make_unique<juce::ParameterAttachment>(
        *state.getParameter(varnock::paramId(varnock::pOversampling)),
        [this](float choice)
        {
            oversamplingBox.setSelectedItemIndex((int)std::lround(choice), juce::dontSendNotification);
            // The value comes with the call: the raw value may be updated after this listener.
            showDefaultStatus(choice);
        });
    oversamplingAttachment->sendInitialUpdate();
    // The TYPE buttons only show their parameters: a framework button attachment would make every
    // parameter change a click, and a click here sets all four.
    for (size_t i = 0; i < typeAttachments.size(); ++i)
    {
        auto& parameter =
            *state.getParameter(varnock::paramId((varnock::ParamIndex)(varnock::pTypeA + (int)i)));
        typeAttachments[i] =
            std::make_unique<juce::ParameterAttachment>(parameter, [this](float) { showSoundingType(); });
    }
    showSoundingType();
    attachSwitch(autoGainButton, varnock::pAutoGain, autoGainAttachment);
    // The switched-off cover follows the power switch as soon as it changes, whatever the display
    // timer's pace; the value comes with the call (the raw value may be updated after this listener).
    powerAttachment =
        std::make_unique<juce::ParameterAttachment>(*state.getParameter(varnock::paramId(varnock::pPower)),
                                                    [this](float on) { showPowerState(on < 0.5f); });
}

void TessaroAudioProcessorEditor::showSoundingType()
{
    // The parameters' own values: the raw values the audio thread reads are updated by a listener that
    // may run after this one.
    auto on = [this](int i)
    {
        return isSwitchOn(*audioProcessor.parameters->getParameter(
            varnock::paramId((varnock::ParamIndex)(varnock::pTypeA + i))));
    };
    // The engine's own choice among them, so the window can never light another one than it plays.
    const int sounding = (int)varnock::selectSaturation(on(1), on(2), on(3));
    for (int i = 0; i < (int)typeButtons.size(); ++i)
        typeButtons[(size_t)i].setToggleState(i == sounding, juce::dontSendNotification);
}

void TessaroAudioProcessorEditor::attachSwitch(juce::Button& button, varnock::ParamIndex index,
                                               std::unique_ptr<juce::ParameterAttachment>& attachment)
{
    auto& parameter = *audioProcessor.parameters->getParameter(varnock::paramId(index));
    attachment = std::make_unique<juce::ParameterAttachment>(
        parameter, [&button](float v) { button.setToggleState(v >= 0.5f, juce::dontSendNotification); });
    attachment->sendInitialUpdate();

    // The button has toggled already; the parameter follows it.
    button.onClick = [this, &button, &a = *attachment]
    { changeParameterByUser(a, button.getToggleState() ? 1.0f : 0.0f); };
}

void TessaroAudioProcessorEditor::setUpWindowSize()
{
    // The stored ratio is read before the limits exist: setting them lays the window out at once.
    const double ratio = settings->get().getSizeRatio();

    getConstrainer()->setFixedAspectRatio((double)designWidth / (double)designHeight);
    setResizeLimits(designWidth / 2, designHeight / 2, designWidth * 3 / 2, designHeight * 3 / 2);
    setResizable(true, true);

    mayStoreSizeRatio = true;
    // The ratio is the width over the design's, stored at full precision: rounding brings back exactly
    // the width the window closed at, and the height follows from it as the resize corner sets it.
    const auto size = PluginPreferences::windowSizeFor(ratio, getConstrainer()->getFixedAspectRatio());
    setSize(size.width, size.height);
}

//==============================================================================
std::array<juce::Slider*, 8> TessaroAudioProcessorEditor::knobsInLayoutOrder() noexcept
{
    std::array<juce::Slider*, 8> knobs{};
    const auto rows = knobRows();
    for (size_t i = 0; i < rows.size(); ++i)
        knobs[i] = rows[i].knob.get();
    return knobs;
}

juce::Rectangle<int> TessaroAudioProcessorEditor::scaled(juce::Rectangle<int> d) const noexcept
{
    const float r = scale();
    return {(int)((float)d.getX() * r), (int)((float)d.getY() * r), (int)((float)d.getWidth() * r),
            (int)((float)d.getHeight() * r)};
}

void TessaroAudioProcessorEditor::resized()
{
    const float r = scale();
    if (mayStoreSizeRatio)
        settings->get().setSizeRatio(PluginPreferences::sizeRatioForWidth(getWidth()));

    const auto transform = juce::AffineTransform::scale(r);
    auto place = [&transform](juce::Component& c, juce::Rectangle<int> bounds)
    {
        c.setBounds(bounds);
        c.setTransform(transform);
    };

    place(logoButton, layout::logo);
    place(topBarMeter, layout::meter);
    place(undoButton, layout::undo);
    place(redoButton, layout::redo);
    place(heartButton, layout::heart);
    place(*presetSelector, layout::presetSelector);
    place(prevButton, layout::prev);
    place(nextButton, layout::next);
    place(saveButton, layout::save);
    place(deleteButton, layout::remove);
    place(buttonA, layout::buttonA);
    place(buttonB, layout::buttonB);
    place(oversamplingBox, layout::oversampling);
    place(autoGainButton, layout::autoGain);

    for (const auto& row : knobRows())
        place(*row.knob, row.bounds);

    place(attackButton, layout::attack);
    place(phaseButton, layout::phase);
    for (size_t i = 0; i < typeButtons.size(); ++i)
        place(typeButtons[i], layout::types[i]);
    place(needleStrip, layout::needle);
    place(bypassButton, layout::bypass);
    place(tooltipsButton, layout::hintSwitch);

    // The status line is laid out in pixels so its text is set at the window's own resolution.
    statusLabel.setBounds(scaled(layout::statusLine));
    statusLabel.setFont(makeFont(19.2f * r));

    valuePopup.setTransform(transform);

    if (presetDialog != nullptr)
        placePresetDialog();
    // The browser was placed for the old size; a resize closes it rather than leave it astray.
    if (presetSelector != nullptr)
        presetSelector->getNameBox().hideMenu();

    // An open About dialog stays centred and the dimming keeps covering the window.
    if (aboutDialog != nullptr && dimmingOverlay != nullptr)
        placeAboutDialog();

    prepareDrawing();
}

void TessaroAudioProcessorEditor::prepareDrawing()
{
    const float r = scale();
    ovxFont = makeFont(15.0f * r, juce::Font::plain, 0.1f);
    labelFont = makeFont(24.0f * r, juce::Font::bold);
    valueFont = makeFont(16.0f * r);
    titleFont = makeFont(32.5f * r, juce::Font::bold);
    phaseFont = makeFont(16.0f * r, juce::Font::bold);

    const int top = (int)(topBarHeight * r);
    const auto& panel = (*art)[ArtImage::panel];
    backgroundImage = panel;
    // Scaled once to the pixels the display really shows (twice the window's size on a high-density
    // screen), so the texture is never enlarged a second time when it is drawn.
    const float density = std::max(1.0f, juce::Component::getApproximateScaleFactorForComponent(this));
    const int w = juce::roundToInt((float)getWidth() * density),
              h = juce::roundToInt((float)(getHeight() - top) * density);
    // Painted over black at once and kept without an alpha channel: the window always draws it over
    // black, so the pixels are the same, and the renderer copies opaque pixels instead of blending them.
    if (panel.isValid() && w > 0 && h > 0)
        scaledPanel =
            panel.rescaled(w, h, juce::Graphics::highResamplingQuality).convertedToFormat(juce::Image::RGB);
    else
        scaledPanel = {};
    preparedDensity = density;
}

//==============================================================================
void TessaroAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The host may show the window on a display of another density than it was laid out for.
    if (std::max(1.0f, juce::Component::getApproximateScaleFactorForComponent(this)) != preparedDensity)
        prepareDrawing();
    ++windowActivity.framesPainted;

    const float r = scale();
    const int top = (int)(topBarHeight * r);

    g.fillAll(juce::Colours::black);

    g.setFont(ovxFont);
    g.setColour(juce::Colour(0xb2ffffff));
    g.drawText("OVX", scaled(layout::ovxLabel), juce::Justification::centred, true);

    g.setOpacity(1.0f);
    if (scaledPanel.isValid())
    {
        // Only the part of the panel under the area being painted (with a margin for the resampling at
        // other densities): given the whole image, the renderer intersects its full size with the clip
        // on every small repaint of the needle or the meter.
        const auto toWindow =
            juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
                .getTransformToFit(scaledPanel.getBounds().toFloat(),
                                   juce::Rectangle<int>(0, top, getWidth(), getHeight() - top).toFloat());
        const auto area = g.getClipBounds()
                              .toFloat()
                              .transformedBy(toWindow.inverted())
                              .getSmallestIntegerContainer()
                              .expanded(4)
                              .getIntersection(scaledPanel.getBounds());
        if (!area.isEmpty())
            g.drawImageTransformed(scaledPanel.getClippedImage(area),
                                   juce::AffineTransform::translation((float)area.getX(), (float)area.getY())
                                       .followedBy(toWindow));
    }

    g.setColour(juce::Colours::black);
    // The needle and the meter repaint thirty times a second; texts outside their small areas are
    // not laid out at all.
    auto draw = [&](const juce::String& text, const juce::Font& font, R area)
    {
        const auto pixels = scaled(area);
        if (!g.clipRegionIntersects(pixels))
            return;
        g.setFont(font);
        g.drawText(text, pixels, juce::Justification::centred, true);
    };

    for (const auto& t : layout::labelTexts)
        draw(t.text, t.inValueFont ? valueFont : labelFont, t.area);

    const juce::String* values[] = {&preHpText, &preLpText, &postHpText, &postLpText, &mixText, &outputText};
    for (size_t i = 0; i < layout::valueAreas.size(); ++i)
        draw(*values[i], valueFont, layout::valueAreas[i]);

    // While the value popup covers a title plate, the name would show through its translucent face.
    if (popupSlider != crustKnob.get())
        draw("CRUST", titleFont, layout::crustTitle);
    if (popupSlider != smashKnob.get())
        draw("SMASH", titleFont, layout::smashTitle);
    draw("PH", phaseFont, layout::phaseTitle);
}

void TessaroAudioProcessorEditor::paintOverChildren(juce::Graphics& g)
{
    if (!bypassed)
        return;

    const float r = scale();
    g.fillAll(juce::Colour(0xcc000000));

    const auto bounds = getLocalBounds().toFloat();
    g.setColour(juce::Colours::white);
    g.setFont(makeFont(60.0f * r, juce::Font::bold));
    g.drawText("BYPASSED", bounds.translated(0.0f, -20.0f * r), juce::Justification::centred, true);

    g.setColour(juce::Colour(0x99ffffff));
    g.setFont(makeFont(20.0f * r));
    g.drawText("Click anywhere to activate", bounds.translated(0.0f, 30.0f * r), juce::Justification::centred,
               true);
}

//==============================================================================
void TessaroAudioProcessorEditor::mouseDown(const juce::MouseEvent&)
{
    // Only presses on the bare window reach here; a control under the mouse works as usual. Switching
    // back on is a change of its own, so it is an undo step like BYPASS.
    if (!bypassed)
        return;
    refreshUndoBaseline();
    setAsGesture(*audioProcessor.parameters->getParameter(varnock::paramId(varnock::pPower)), 1.0f);
    saveUndoState();
}

void TessaroAudioProcessorEditor::flipPower()
{
    auto& power = *audioProcessor.parameters->getParameter(varnock::paramId(varnock::pPower));
    setAsGesture(power, isSwitchOn(power) ? 0.0f : 1.0f);
}

void TessaroAudioProcessorEditor::selectType(int typeIndex)
{
    auto& state = *audioProcessor.parameters;
    auto typeParameter = [&state](int i)
    { return state.getParameter(varnock::paramId((varnock::ParamIndex)(varnock::pTypeA + i))); };

    refreshUndoBaseline();
    // The new TYPE comes on before the others go off, so no block runs without one.
    if (!isSwitchOn(*typeParameter(typeIndex)))
        setAsGesture(*typeParameter(typeIndex), 1.0f);
    for (int i = 0; i < 4; ++i)
        if (i != typeIndex && isSwitchOn(*typeParameter(i)))
            setAsGesture(*typeParameter(i), 0.0f);
    saveUndoState();
}

void TessaroAudioProcessorEditor::showPowerState(bool nowBypassed)
{
    if (nowBypassed == bypassed)
        return;
    bypassed = nowBypassed;
    // The switched-off cover would hide an open browser while its dimming still took the clicks.
    if (bypassed)
        presetSelector->getNameBox().hideMenu();
    repaint();
}

void TessaroAudioProcessorEditor::timerCallback()
{
    ++windowActivity.ticks;

    // The needle and the meter follow the audio; each repaints only when what it shows has moved.
    const auto repaintsBefore = windowActivity.repaintsAsked;
    if (needleStrip.tick())
        ticksSinceNeedleMoved = 0;
    else if (ticksSinceNeedleMoved < needleSettleTicks)
        ++ticksSinceNeedleMoved;
    const bool meterLive = topBarMeter.tick();

    // The preset name may change behind the window's back (a host restore, automation).
    if (const auto now = juce::Time::getMillisecondCounter(); now - lastPresetPoll >= presetPollMs)
    {
        lastPresetPoll = now;
        presetSelector->timerCallback();
    }

    if (tooltipWindow != nullptr && !isMouseOverOrDragging(true))
    {
        tooltipWindow->setLookAndFeel(nullptr);
        tooltipWindow.reset();
    }

    // The power parameter's attachment shows a change at once; this catches one whose notification
    // has not arrived yet.
    showPowerState(audioProcessor.rawParameters[varnock::pPower]->load() < 0.5f);

    if (popupHideTime != 0 && (juce::int32)(juce::Time::getMillisecondCounter() - popupHideTime) >= 0)
        hideValuePopup();

    // A host that changes the sample rate shows in the default text (OVX shows through its attachment).
    showDefaultStatus(audioProcessor.rawParameters[varnock::pOversampling]->load());

    // Thirty ticks a second while anything on screen moves or may move; with everything at rest (no
    // output, the needle settled, no popup waiting to go) a few a second are enough to notice audio
    // coming back, and the window stops waking the host thirty times a second for nothing.
    const bool live = meterLive || ticksSinceNeedleMoved < needleSettleTicks || popupHideTime != 0;
    const int period = live ? displayPeriodMs : restingPeriodMs;
    if (getTimerInterval() != period)
        startTimer(period);

    // Their frame is painted in this wake-up rather than on the window's next refresh tick, one
    // wake-up of the message thread later.
    if (windowActivity.repaintsAsked != repaintsBefore)
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
}

void TessaroAudioProcessorEditor::updateFilterValueLabels()
{
    const std::array<juce::String, 6> texts{
        varnock::filterValueText(preHpKnob->getValue()),  varnock::filterValueText(preLpKnob->getValue()),
        varnock::filterValueText(postHpKnob->getValue()), varnock::filterValueText(postLpKnob->getValue()),
        varnock::mixValueText(mixKnob->getValue()),       varnock::outputValueText(outputKnob->getValue())};
    juce::String* fields[] = {&preHpText, &preLpText, &postHpText, &postLpText, &mixText, &outputText};

    for (size_t i = 0; i < texts.size(); ++i)
    {
        if (*fields[i] == texts[i])
            continue;
        *fields[i] = texts[i];
        ++windowActivity.repaintsAsked;
        repaint(scaled(layout::valueAreas[i]).expanded(1));
    }
}
