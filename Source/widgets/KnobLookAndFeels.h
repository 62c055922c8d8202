#pragma once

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
    static constexpr int frameWidth = 182, frameHeight = 175;
    CustomLookAndFeel();
};

// SMASH
class CustomLookAndFeelb : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 180, frameHeight = 179;
    CustomLookAndFeelb();
};

// PRE HP
class CustomLookAndFeel2 : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 79, frameHeight = 77;
    CustomLookAndFeel2();
};

// PRE LP
class CustomLookAndFeel2b : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 80, frameHeight = 81;
    CustomLookAndFeel2b();
};

// POST LP, on the power curve
class CustomLookAndFeel2c : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 80, frameHeight = 79;
    CustomLookAndFeel2c();
};

// POST HP, on the power curve
class CustomLookAndFeel2d : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 80, frameHeight = 78;
    CustomLookAndFeel2d();
};

// MIX and OUTPUT share one instance: the look keeps no per-slider state.
class CustomLookAndFeel3 : public FilmStripKnobLookAndFeel
{
public:
    static constexpr int frameWidth = 53, frameHeight = 54;
    CustomLookAndFeel3();
};
