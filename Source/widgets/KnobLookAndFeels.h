#pragma once

#include "editor/EditorLayout.h"
#include "widgets/EditorArt.h"
#include "widgets/FrameMaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The knobs are plain rotary sliders; each of these looks draws one frame of its film strip. The frame
// size is a constant of each look, never measured from the image, and each knob has its own pair.
class FilmStripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Image filmStrip;

protected:
    FilmStripKnobLookAndFeel(varnock::ArtImage strip, int frameWidth, int frameHeight,
                             varnock::KnobMapping mapping);

private:
    const int stripFrameWidth, stripFrameHeight;
    const varnock::KnobMapping mapping;
};

// CRUST
class CustomLookAndFeel : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = varnock::layout::crust.width,
                         frameHeight = varnock::layout::crust.height;
    CustomLookAndFeel();
};

// SMASH
class CustomLookAndFeelb : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = varnock::layout::smash.width,
                         frameHeight = varnock::layout::smash.height;
    CustomLookAndFeelb();
};

// PRE HP
class CustomLookAndFeel2 : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = varnock::layout::preHp.width,
                         frameHeight = varnock::layout::preHp.height;
    CustomLookAndFeel2();
};

// PRE LP
class CustomLookAndFeel2b : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = varnock::layout::preLp.width,
                         frameHeight = varnock::layout::preLp.height;
    CustomLookAndFeel2b();
};

// POST LP, on the power curve
class CustomLookAndFeel2c : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = varnock::layout::postLp.width,
                         frameHeight = varnock::layout::postLp.height;
    CustomLookAndFeel2c();
};

// POST HP, on the power curve
class CustomLookAndFeel2d : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = varnock::layout::postHp.width,
                         frameHeight = varnock::layout::postHp.height;
    CustomLookAndFeel2d();
};

// MIX and OUTPUT share one instance: the look keeps no per-slider state.
class CustomLookAndFeel3 : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = varnock::layout::output.width,
                         frameHeight = varnock::layout::output.height;
    CustomLookAndFeel3();
};
