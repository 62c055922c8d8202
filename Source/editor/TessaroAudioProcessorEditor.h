#pragma once

#include "browser/ModernPresetSelectorWrapper.h"
#include "browser/PresetLookAndFeel.h"
#include "editor/EditorPreferences.h"
#include "widgets/AboutDialog.h"
#include "widgets/ButtonLookAndFeels.h"
#include "widgets/CustomLookAndFeelTT.h"
#include "widgets/DarkAlertLookAndFeel.h"
#include "widgets/EditorArt.h"
#include "widgets/FadeValuePopup.h"
#include "widgets/FilmStripComponent.h"
#include "widgets/IconButtons.h"
#include "widgets/ImageToggleButtons.h"
#include "widgets/KnobLookAndFeels.h"
#include "widgets/TopBarMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class TessaroAudioProcessor;

// The plug-in window: a fixed 1100 x 522 design drawn at 0.5 to 1.5 times its size through one scale
// transform. It creates, places and wires its children; the children draw themselves.
class TessaroAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Slider::Listener,
                                    public juce::Timer
{
public:
    static constexpr int designWidth = 1100, designHeight = 522, topBarHeight = 78;

    explicit TessaroAudioProcessorEditor(TessaroAudioProcessor&);
    ~TessaroAudioProcessorEditor() override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    void timerCallback() override;

    // Rebuilds the six value texts under the small knobs; repaints only the texts that changed.
    void updateFilterValueLabels();

    // The scale of the design at the current width.
    float scale() const noexcept { return (float)getWidth() / (float)designWidth; }

    bool isShowingBypassOverlay() const noexcept { return bypassed; }

    // Hover listener of the status line: one per control, owned by the editor.
    class TooltipMouseListener : public juce::MouseListener
    {
    public:
        TooltipMouseListener(TessaroAudioProcessorEditor* e, juce::String text)
            : editor(e), hintText(std::move(text))
        {
        }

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

    void flipPower();
    void selectType(int typeIndex);
    std::array<juce::Slider*, 8> knobsInLayoutOrder() const noexcept;
    // A design rectangle in the editor's own pixels, each coordinate scaled and truncated.
    juce::Rectangle<int> scaled(juce::Rectangle<int> design) const noexcept;
    void prepareDrawing();

    // Held first and released last: the decoded strips stay while any window of the process is open.
    juce::SharedResourcePointer<varnock::EditorArt> art;

    juce::Image backgroundImage;
    TessaroAudioProcessor& audioProcessor;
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
    juce::TooltipWindow tooltipWindow;

    bool bypassed = false;

    std::unique_ptr<juce::Slider> crustKnob, smashKnob, preHpKnob, preLpKnob, postHpKnob, postLpKnob, mixKnob,
        outputKnob;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    std::array<std::unique_ptr<SliderAttachment>, 8> knobAttachments;
    std::unique_ptr<ButtonAttachment> attackAttachment, phaseAttachment;
    std::unique_ptr<ComboBoxAttachment> oversamplingAttachment;
    std::array<std::unique_ptr<juce::ParameterAttachment>, 4> typeAttachments;
    std::unique_ptr<ButtonAttachment> autoGainAttachment;

    juce::String preHpText, preLpText, postHpText, postLpText, mixText, outputText;

    juce::TextButton autoGainButton{"AG"};
    AutoGainLookAndFeel autoGainLookAndFeel;
    juce::TextButton bypassButton;
    BypassButtonLookAndFeel bypassButtonLookAndFeel;

    juce::MemoryBlock stateA;
    bool hasStateA = false;
    juce::MemoryBlock stateB;
    bool hasStateB = false;
    bool stateAActive = true;
    juce::TextButton buttonA{"A"}, buttonB{"B"};

    QMLogoButton logoButton;
    std::unique_ptr<AboutDialog> aboutDialog;
    std::unique_ptr<DimmingOverlay> dimmingOverlay;
    TopBarMeter topBarMeter;
    UndoIconButton undoButton;
    RedoIconButton redoButton;
    std::vector<juce::MemoryBlock> undoStack, redoStack;
    juce::MemoryBlock currentState;

    FilmStripComponent needleStrip;
    FadeValuePopup valuePopup;
    juce::Slider* popupSlider = nullptr;

    juce::SharedResourcePointer<EditorPreferences> settings;
    // Until construction has ended a layout stores nothing: setting the limits lays the window out at
    // the minimum size before the stored ratio has been applied.
    bool mayStoreSizeRatio = false;

    juce::Label statusLabel;
    juce::TextButton tooltipsButton;
    bool showTooltips = true;
    InfoButtonLookAndFeel infoButtonLookAndFeel;
    DarkAlertLookAndFeel darkAlertLookAndFeel;
    juce::OwnedArray<TooltipMouseListener> tooltipListeners;

    // Drawing prepared once per size, so paint only blits and draws text.
    juce::Image scaledPanel;
    juce::Font ovxFont, labelFont, valueFont, titleFont, phaseFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessaroAudioProcessorEditor)
};
