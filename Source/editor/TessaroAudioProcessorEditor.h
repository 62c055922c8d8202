#pragma once

#include "browser/ModernPresetSelectorWrapper.h"
#include "browser/PresetLookAndFeel.h"
#include "editor/EditorHistory.h"
#include "editor/EditorPreferences.h"
#include "engine/ParameterTable.h"
#include "widgets/AboutDialog.h"
#include "widgets/ButtonLookAndFeels.h"
#include "widgets/CustomLookAndFeelTT.h"
#include "widgets/DarkAlertLookAndFeel.h"
#include "widgets/DisplayClock.h"
#include "widgets/EditorArt.h"
#include "widgets/FadeValuePopup.h"
#include "widgets/FilmStripComponent.h"
#include "widgets/IconButtons.h"
#include "widgets/ImageToggleButtons.h"
#include "widgets/KnobLookAndFeels.h"
#include "widgets/KnobSlider.h"
#include "widgets/TopBarMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TessaroAudioProcessor;

// The plug-in window: a fixed 1100 x 522 design drawn at 0.5 to 1.5 times its size through one scale
// transform. It creates, places and wires its children; the children draw themselves.
class TessaroAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Slider::Listener,
                                    public DisplayClock
{
public:
    static constexpr int designWidth = 1100, designHeight = 522, topBarHeight = 78;

    explicit TessaroAudioProcessorEditor(TessaroAudioProcessor&);
    ~TessaroAudioProcessorEditor() override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;
    // A scale the host gives; with none (the wrappers pass 1) the window follows the desktop's scale.
    void setScaleFactor(float newScale) override;
    // Whether the host gave a scale, where the wrapper knows (then an explicit 1 is the host's).
    void setWhetherHostGivesScale(bool gives);

    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    // The display timer: ticks the needle and the meter, and runs what the window polls. Thirty times a
    // second while they move, a few times a second once everything on screen is at rest.
    void timerCallback() override;
    static constexpr int displayPeriodMs = 33, restingPeriodMs = 200;

    // Rebuilds the six value texts under the small knobs; repaints only the texts that changed.
    void updateFilterValueLabels();

    // The scale of the design at the current width.
    float scale() const noexcept { return (float)getWidth() / (float)designWidth; }
    // The prepared panel image, at the display's own pixels.
    const juce::Image& preparedPanel() const noexcept { return scaledPanel; }

    bool isShowingBypassOverlay() const noexcept { return bypassed; }
    // The framework's tip window: made once the pointer enters something that has a tip, let go on the
    // first tick after the pointer has left the window.
    const juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }
    // What the window has done since it opened (ticks, repaints asked, frames painted).
    const varnock::WindowActivity& activity() const noexcept { return windowActivity; }
    // The texts under PRE HP, PRE LP, POST HP, POST LP, MIX and OUTPUT, as painted.
    std::array<juce::String, 6> valueTexts() const
    {
        return {preHpText, preLpText, postHpText, postLpText, mixText, outputText};
    }

    // The status line: a hint, or (for an empty text) the sample rate and oversampling. Does nothing
    // while hints are switched off.
    void updateTooltip(const juce::String& text);

    // Undo history. A user change first takes the state it starts from, then records the state it
    // left; restores (UNDO, REDO, A/B) record nothing.
    void refreshUndoBaseline();
    void saveUndoState();
    const varnock::UndoHistory& undoHistory() const noexcept { return history; }
    varnock::CompareSlots::Slot liveCompareSlot() const noexcept { return compare.liveSlot(); }

    // The heart follows the current preset: filled while it is a favourite.
    void updateHeartButton();
    bool isHeartFilled() const noexcept { return heartButton.isFavorite; }
    ModernPresetSelectorWrapper& getPresetSelector() noexcept { return *presetSelector; }

    // SAVE and DELETE ask first, in a dialog modal to this window only.
    void openSaveDialog();
    void openDeleteDialog();
    juce::AlertWindow* getPresetDialog() const noexcept { return presetDialog.get(); }

    // The logo's action: the About dialog over the dimmed window.
    void openAboutDialog();
    AboutDialog* getAboutDialog() const noexcept { return aboutDialog.get(); }
    DimmingOverlay* getDimmingOverlay() const noexcept { return dimmingOverlay.get(); }

    // Hover listener of the status line: one per control, owned by the editor.
    class TooltipMouseListener : public juce::MouseListener
    {
    public:
        TooltipMouseListener(TessaroAudioProcessorEditor* e, juce::String text)
            : editor(e), hintText(std::move(text))
        {
        }

        void mouseEnter(const juce::MouseEvent&) override { editor->updateTooltip(hintText); }
        void mouseExit(const juce::MouseEvent&) override { editor->updateTooltip({}); }

    private:
        TessaroAudioProcessorEditor* editor;
        juce::String hintText;
    };

private:
    // Construction, step by step.
    void createKnobs();
    void setUpNeedle();
    void setUpPresetControls();
    void setUpCompareButtons();
    void setUpHistoryButtons();
    void setUpTopBarDisplays();
    void setUpSwitches();
    void setUpTypeButtons();
    void setUpOversamplingAndAutoGain();
    void createAttachments();
    void setUpWindowSize();
    void setUpStatusLine();
    void setUpHintSwitch();
    void addHoverListeners();
    void restoreHintSetting();
    struct HoverTarget
    {
        juce::Component* control;
        const char* hint;
    };
    // Every control that explains itself in the status line, with its hint.
    std::vector<HoverTarget> hoverTargets();

    // One user change of a switch: the parameter takes the new value as one host gesture, then the
    // change becomes one undo step.
    void changeParameterByUser(juce::ParameterAttachment&, float plainValue);
    void attachSwitch(juce::Button&, varnock::ParamIndex, std::unique_ptr<juce::ParameterAttachment>&);
    void knobChangeEnded(KnobSlider&);
    void restoreState(const juce::MemoryBlock&);
    void stepHistory(bool back);
    void selectCompareSlot(varnock::CompareSlots::Slot);
    void showLiveCompareSlot();
    void placeAboutDialog();
    void hideValuePopup();
    void updateHistoryButtons();
    juce::String defaultStatusText() const;
    // The default status text for this OVX choice and the current sample rate, while it is shown.
    void showDefaultStatus(float oversampling);

    // PREV and NEXT: the load is one undo step.
    void stepPreset(bool forward);
    void toggleFavorite();
    // Shows a Save or Delete question; onResult runs with the answer while the window still exists.
    void showPresetDialog(std::unique_ptr<juce::AlertWindow>,
                          std::function<void(int, juce::AlertWindow&)> onResult);
    void placePresetDialog();
    void closePresetDialog();
    // A save that could not be written says so, in the same look, and names nothing as saved.
    void showSaveFailure(const juce::String& name);
    // Lights the TYPE that sounds: with several on (an older preset, a host, automation) the engine
    // hears II, III, IV in that order, and I when none of them is on.
    void showSoundingType();
    // Shows or takes away the switched-off cover when the power parameter has changed.
    void showPowerState(bool nowBypassed);
    void flipPower();
    void selectType(int typeIndex);
    // Every knob once, in layout order (CRUST, SMASH, the pre and post filters, MIX, OUTPUT): the one list
    // that creating, attaching and placing them read.
    struct KnobRow
    {
        std::unique_ptr<KnobSlider>& knob;
        const char* name;
        juce::LookAndFeel& look;
        const char* suffix;
        varnock::ParamIndex parameter;
        juce::Rectangle<int> bounds; // in design units
    };
    std::array<KnobRow, 8> knobRows() noexcept;
    std::array<juce::Slider*, 8> knobsInLayoutOrder() noexcept;
    // A design rectangle in the editor's own pixels, each coordinate scaled and truncated.
    juce::Rectangle<int> scaled(juce::Rectangle<int> design) const noexcept;
    void prepareDrawing();

    varnock::WindowActivity windowActivity;

    // Held first and released last: the decoded strips stay while any window of the process is open.
    juce::SharedResourcePointer<varnock::EditorArt> art;

    juce::Image backgroundImage;
    TessaroAudioProcessor& audioProcessor;
    // True while a restore moves the controls: nothing of it is an undo step.
    bool restoring = false;
    std::unique_ptr<ModernPresetSelectorWrapper> presetSelector;
    HeartFavButton heartButton;

    CustomLookAndFeel crustLookAndFeel;
    CustomLookAndFeelb smashLookAndFeel;
    CustomLookAndFeel2 preHpLookAndFeel;
    CustomLookAndFeel2b preLpLookAndFeel;
    CustomLookAndFeel2c postLpLookAndFeel;
    CustomLookAndFeel2d postHpLookAndFeel;
    CustomLookAndFeel3 smallKnobLookAndFeel;

    PresetLookAndFeel presetLookAndFeel;

    LargeButtonLookAndFeel largeButtonLookAndFeel;
    PresetNavButtonLookAndFeel presetNavButtonLookAndFeel;
    ABButtonLookAndFeel abButtonLookAndFeel;

    juce::TextButton saveButton, deleteButton, prevButton, nextButton;
    RetrotoggleInverted attackButton;
    Retrotogglebutton phaseButton;
    std::array<Retrotogglebutton, 4> typeButtons;
    juce::ComboBox oversamplingBox;

    CustomLookAndFeelTT tooltipLookAndFeel;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    struct PointerWatch : juce::MouseListener
    {
        std::function<void(juce::Component&)> onEnter;
        void mouseEnter(const juce::MouseEvent& e) override { onEnter(*e.eventComponent); }
    } pointerWatch;
    void showTooltipWindowFor(juce::Component& entered);

    bool bypassed = false;

    std::unique_ptr<KnobSlider> crustKnob, smashKnob, preHpKnob, preLpKnob, postHpKnob, postLpKnob, mixKnob,
        outputKnob;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::array<std::unique_ptr<SliderAttachment>, 8> knobAttachments;
    // The switches and OVX only show their parameters: a framework button or combo-box attachment
    // turns every parameter change (automation, a restore) into a click that would record an undo step.
    // Their click and change handlers, run only by the user, set the parameters.
    std::unique_ptr<juce::ParameterAttachment> attackAttachment, phaseAttachment;
    std::unique_ptr<juce::ParameterAttachment> oversamplingAttachment;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 4> typeAttachments;
    std::unique_ptr<juce::ParameterAttachment> autoGainAttachment;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;

    // Ticks since the needle last moved; the display timer slows down once it has settled.
    static constexpr int needleSettleTicks = 15;
    int ticksSinceNeedleMoved = 0;
    static constexpr juce::uint32 presetPollMs = 500;
    juce::uint32 lastPresetPoll = 0;
    // What the default status text was last built from.
    double statusRate = -1.0;
    float statusOversampling = -1.0f;

    juce::String preHpText, preLpText, postHpText, postLpText, mixText, outputText;

    juce::TextButton autoGainButton{"AG"};
    AutoGainLookAndFeel autoGainLookAndFeel;
    juce::TextButton bypassButton;
    BypassButtonLookAndFeel bypassButtonLookAndFeel;

    varnock::CompareSlots compare; // stateA, stateB and which is live
    juce::TextButton buttonA{"A"}, buttonB{"B"};

    QMLogoButton logoButton;
    std::unique_ptr<AboutDialog> aboutDialog;
    std::unique_ptr<DimmingOverlay> dimmingOverlay;
    TopBarMeter topBarMeter;
    UndoIconButton undoButton;
    RedoIconButton redoButton;
    varnock::UndoHistory history; // undoStack, redoStack, currentState
    // The knob whose mouse-wheel notches are being merged into one step, and when the last came.
    KnobSlider* wheelKnob = nullptr;
    juce::uint32 lastWheelNotch = 0;

    FilmStripComponent needleStrip;
    FadeValuePopup valuePopup;
    juce::Slider* popupSlider = nullptr;
    // When the popup goes after the mouse wheel moved its knob (milliseconds counter; 0 while dragged).
    juce::uint32 popupHideTime = 0;

    juce::SharedResourcePointer<EditorPreferences> settings;
    // Until construction has ended a layout stores nothing: setting the limits lays the window out at
    // the minimum size before the stored ratio has been applied.
    bool mayStoreSizeRatio = false;
    // The host's scale (1: none given) and the desktop's, read as the window opens (1 in the
    // Standalone, whose windows the framework scales with the display itself).
    float hostScale = 1.0f, desktopScale = 1.0f;
    std::optional<bool> hostGivesScale; // unknown unless the wrapper says
    void applyWindowScale();

    juce::Label statusLabel;
    // The line shows the default text, which follows sample rate and oversampling.
    bool statusShowsDefault = false;
    juce::TextButton tooltipsButton;
    bool showTooltips = true;
    InfoButtonLookAndFeel infoButtonLookAndFeel;
    DarkAlertLookAndFeel darkAlertLookAndFeel;
    std::unique_ptr<juce::AlertWindow> presetDialog;
    juce::OwnedArray<TooltipMouseListener> tooltipListeners;

    // Drawing prepared once per size, so paint only blits and draws text.
    juce::Image scaledPanel;
    float preparedDensity = 0.0f;
    juce::Font ovxFont, labelFont, valueFont, titleFont, phaseFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessaroAudioProcessorEditor)
};
