/*
 * Paints rotary sliders by copying one frame of a film strip into the slider's area. The base
 * class loads the strip and does the drawing; the derived looks supply just the picture, its frame
 * size and the mapping from value to frame.
 */
#include "widgets/KnobLookAndFeels.h"

using varnock::ArtImage;
using varnock::KnobMapping;

FilmStripKnobLookAndFeel::FilmStripKnobLookAndFeel(ArtImage strip, int frameW, int frameH, KnobMapping m)
    : filmStrip(varnock::loadArtImage(strip)), stripFrameWidth(frameW), stripFrameHeight(frameH), mapping(m)
{
}

void FilmStripKnobLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float,
                                                float, float, juce::Slider& slider)
{
    if (!filmStrip.isValid())
        return;

    // The picture follows the slider's own value and range, not the proportional position the
    // framework passes: the post filters' picture curve differs from the parameter's skew.
    const auto range = slider.getRange();
    const int frame = varnock::knobFrameIndex(slider.getValue(), range.getStart(), range.getEnd(), mapping);

    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // The source row is the frame number times the frame height: frame 64 of a 175-high strip
    // starts at row 11200. The height constant must therefore match the strip, or the picture
    // drifts further off with each frame.
    g.drawImage(filmStrip, x, y, width, height, 0, frame * stripFrameHeight, stripFrameWidth,
                stripFrameHeight);
}

CustomLookAndFeel::CustomLookAndFeel()
    : FilmStripKnobLookAndFeel(ArtImage::knobCrust, frameWidth, frameHeight, KnobMapping::linear)
{
}

CustomLookAndFeelb::CustomLookAndFeelb()
    : FilmStripKnobLookAndFeel(ArtImage::knobSmash, frameWidth, frameHeight, KnobMapping::linear)
{
}

CustomLookAndFeel2::CustomLookAndFeel2()
    : FilmStripKnobLookAndFeel(ArtImage::knobPreHp, frameWidth, frameHeight, KnobMapping::linear)
{
}

CustomLookAndFeel2b::CustomLookAndFeel2b()
    : FilmStripKnobLookAndFeel(ArtImage::knobPreLp, frameWidth, frameHeight, KnobMapping::linear)
{
}

CustomLookAndFeel2c::CustomLookAndFeel2c()
    : FilmStripKnobLookAndFeel(ArtImage::knobPostLp, frameWidth, frameHeight, KnobMapping::powerCurve)
{
}

CustomLookAndFeel2d::CustomLookAndFeel2d()
    : FilmStripKnobLookAndFeel(ArtImage::knobPostHp, frameWidth, frameHeight, KnobMapping::powerCurve)
{
}

CustomLookAndFeel3::CustomLookAndFeel3()
    : FilmStripKnobLookAndFeel(ArtImage::knobSmall, frameWidth, frameHeight, KnobMapping::linear)
{
}
