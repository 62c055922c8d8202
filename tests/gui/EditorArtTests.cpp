/*
 * Checks the editor's embedded artwork and the controls that draw from it, first as data and then
 * as pixels. The early tests hold the decoded images against artImageInfo and the frame sizes of
 * the knob looks. The later ones put a control into a known value or state, take a snapshot of it
 * and compare that with the frame cut from its strip. Both kinds rest on one layout: frames are
 * stacked from top to bottom, so frame n starts n frame heights down.
 */
#include "widgets/EditorArt.h"
#include "widgets/FrameMaths.h"
#include "widgets/ImageToggleButtons.h"
#include "widgets/KnobLookAndFeels.h"

#include <gtest/gtest.h>

using varnock::ArtImage;

// Decoded straight from the embedded bytes, not through the cache, so a broken file cannot hide
// behind an earlier decode.
static juce::Image decode(ArtImage which)
{
    const auto& info = varnock::artImageInfo(which);
    return juce::ImageFileFormat::loadFrom(info.data, (size_t)info.dataSize);
}

TEST(EditorArt, EveryEmbeddedImageDecodesAtItsExactSize)
{
    // Walking the enum by number needs its values to run from 0 without gaps, with count last; an
    // image added before count is then covered without touching this test.
    for (int i = 0; i < (int)ArtImage::count; ++i)
    {
        const auto& info = varnock::artImageInfo((ArtImage)i);
        const auto image = decode((ArtImage)i);
        // An invalid image would only add misleading size failures, so the test stops here and
        // names the file.
        ASSERT_TRUE(image.isValid()) << info.fileName;
        EXPECT_EQ(image.getWidth(), info.width) << info.fileName;
        EXPECT_EQ(image.getHeight(), info.height) << info.fileName;
    }
}

TEST(EditorArt, EachKnobStripHoldsExactly129FramesOfItsLooksFrameSize)
{
    struct Case
    {
        ArtImage strip;
        int frameWidth, frameHeight;
    };
    // The needle's frame size is written out, while the knob strips take theirs from the look that
    // draws them, so a strip and its look cannot drift apart unnoticed.
    const Case cases[] = {
        {ArtImage::knobCrust, CustomLookAndFeel::frameWidth, CustomLookAndFeel::frameHeight},
        {ArtImage::knobSmash, CustomLookAndFeelb::frameWidth, CustomLookAndFeelb::frameHeight},
        {ArtImage::knobPreHp, CustomLookAndFeel2::frameWidth, CustomLookAndFeel2::frameHeight},
        {ArtImage::knobPreLp, CustomLookAndFeel2b::frameWidth, CustomLookAndFeel2b::frameHeight},
        {ArtImage::knobPostLp, CustomLookAndFeel2c::frameWidth, CustomLookAndFeel2c::frameHeight},
        {ArtImage::knobPostHp, CustomLookAndFeel2d::frameWidth, CustomLookAndFeel2d::frameHeight},
        {ArtImage::knobSmall, CustomLookAndFeel3::frameWidth, CustomLookAndFeel3::frameHeight},
        {ArtImage::needle, 56, 56},
    };
    for (const auto& c : cases)
    {
        const auto& info = varnock::artImageInfo(c.strip);
        EXPECT_EQ(info.width, c.frameWidth) << info.fileName;
        // The last frame's source rectangle ends exactly at the bottom of the strip.
        EXPECT_EQ(info.height, varnock::filmStripFrames * c.frameHeight) << info.fileName;
    }
}

TEST(EditorArt, StripsDifferFromFrameToFrame)
{
    // A strip whose frames were all alike would leave a knob frozen whatever its value.
    for (auto which : {ArtImage::knobCrust, ArtImage::knobSmall, ArtImage::needle})
    {
        const auto image = decode(which);
        const int frameHeight = image.getHeight() / varnock::filmStripFrames;
        const auto first = image.getClippedImage({0, 0, image.getWidth(), frameHeight});
        // Frames count from 0, so 128 is the last one. Only the two ends of the travel are
        // compared, not each neighbouring pair.
        const auto last = image.getClippedImage({0, 128 * frameHeight, image.getWidth(), frameHeight});
        int differing = 0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                differing += first.getPixelAt(x, y) != last.getPixelAt(x, y) ? 1 : 0;
        // Asking for more than 20 changed pixels keeps a few stray ones from passing as movement.
        EXPECT_GT(differing, 20) << varnock::artImageInfo(which).fileName;
    }
}

TEST(EditorArt, UndoAndRedoIconsParseIntoDrawables)
{
    for (const auto& svg : {varnock::undoIconSvg(), varnock::redoIconSvg()})
    {
        auto drawable = juce::Drawable::createFromImageData(svg.toRawUTF8(), svg.getNumBytesAsUTF8());
        ASSERT_NE(drawable, nullptr);
        // An SVG can parse and still hold nothing to draw; empty bounds reveal that.
        EXPECT_FALSE(drawable->getDrawableBounds().isEmpty());
    }
}

TEST(EditorArt, SharedWhileHeldAndReleasedAfterwards)
{
    juce::SharedResourcePointer<varnock::EditorArt> a;
    juce::SharedResourcePointer<varnock::EditorArt> b;
    EXPECT_EQ(&a.getObject(), &b.getObject());
    // The count is shared by the whole process, so 2 also requires that no other holder is alive
    // when this test runs.
    EXPECT_EQ(a.getReferenceCount(), 2);
    // The cache and the holder share one decoded copy.
    EXPECT_EQ((*a)[ArtImage::panel].getPixelData(), varnock::loadArtImage(ArtImage::panel).getPixelData());
}

namespace
{
// Largest difference of any channel between two images of the same size.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            // The channels are bytes but are promoted to int before subtracting, so 3 - 5 gives -2
            // and then 2 instead of wrapping round.
            worst = std::max({worst, std::abs(p.getAlpha() - q.getAlpha()), std::abs(p.getRed() - q.getRed()),
                              std::abs(p.getGreen() - q.getGreen()), std::abs(p.getBlue() - q.getBlue())});
        }
    return worst;
}
} // namespace

TEST(KnobLooks, EachDrawsTheFrameItsValueSelects)
{
    CustomLookAndFeel crust;
    CustomLookAndFeelb smash;
    CustomLookAndFeel2 preHp;
    CustomLookAndFeel2b preLp;
    CustomLookAndFeel2c postLp;
    CustomLookAndFeel2d postHp;
    CustomLookAndFeel3 small;

    struct Case
    {
        const char* what;
        FilmStripKnobLookAndFeel& look;
        int frameWidth, frameHeight;
        double lo, hi, value;
        int frame;
    };
    // These sliders have plain linear ranges, so the curved cases test the look's own mapping:
    // 2000 in 1000 to 20000 would be about frame 7 in proportion, yet 26 is expected. MIX pins the
    // rounding: 1 of 100 is 1.28 frames along, and the expected frame is 2, not 1.
    const Case cases[] = {
        {"CRUST minimum", crust, 182, 175, -24.0, 10.0, -24.0, 0},
        {"CRUST maximum", crust, 182, 175, -24.0, 10.0, 10.0, 128},
        {"SMASH half way", smash, 180, 179, 0.0, 25.0, 12.5, 64},
        {"PRE HP", preHp, 79, 77, 20.0, 500.0, 260.0, 64},
        {"PRE LP", preLp, 80, 81, 3000.0, 20000.0, 20000.0, 128},
        {"POST LP on its curve", postLp, 80, 79, 1000.0, 20000.0, 2000.0, 26},
        {"POST HP on its curve", postHp, 80, 78, 20.0, 800.0, 40.0, 26},
        {"MIX", small, 53, 54, 0.0, 100.0, 1.0, 2},
        {"OUTPUT", small, 53, 54, -12.0, 12.0, 12.0, 128},
    };
    for (const auto& c : cases)
    {
        juce::Slider slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange(c.lo, c.hi);
        slider.setValue(c.value, juce::dontSendNotification);
        slider.setLookAndFeel(&c.look);
        // Bounds of exactly one frame give a snapshot of the same size as the expected image, so
        // pixels can be compared one to one.
        slider.setBounds(0, 0, c.frameWidth, c.frameHeight);
        const auto drawn = slider.createComponentSnapshot(slider.getLocalBounds());
        slider.setLookAndFeel(nullptr);

        const auto expected =
            c.look.filmStrip.getClippedImage({0, c.frame * c.frameHeight, c.frameWidth, c.frameHeight});
        // The tolerance of 2 per channel leaves room for rounding when the frame is blended into
        // the snapshot.
        EXPECT_LE(largestDifference(drawn, expected), 2) << c.what;
    }
}

TEST(SwitchLooks, EachShowsTheFrameOfItsState)
{
    struct Case
    {
        const char* what;
        ArtImage strip;
        // In the cases below the bottom frame is expected when on and inverted differ.
        bool inverted, on, showsBottomFrame;
    };
    const Case cases[] = {
        {"PHASE off", ArtImage::switchPhase, false, false, false},
        {"PHASE on", ArtImage::switchPhase, false, true, true},
        {"TYPE III on", ArtImage::type3, false, true, true},
        {"ATK fast (on) shows the top frame", ArtImage::switchAttack, true, true, false},
        {"ATK slow", ArtImage::switchAttack, true, false, true},
    };
    for (const auto& c : cases)
    {
        Retrotogglebutton plain;
        RetrotoggleInverted inverted;
        // With one arm cast to the base class, the other converts to it too, so button refers to
        // one of the two objects above and nothing is copied.
        juce::ToggleButton& button = c.inverted ? static_cast<juce::ToggleButton&>(inverted) : plain;
        const auto strip = varnock::loadArtImage(c.strip);
        plain.image = inverted.image = strip;
        button.setToggleState(c.on, juce::dontSendNotification);
        // A switch strip holds two frames, so the bottom one starts at half the height: row 40 in
        // a strip 80 pixels high.
        const int frameHeight = strip.getHeight() / 2;
        button.setBounds(0, 0, strip.getWidth(), frameHeight);

        const auto drawn = button.createComponentSnapshot(button.getLocalBounds());
        const auto expected =
            strip.getClippedImage({0, c.showsBottomFrame ? frameHeight : 0, strip.getWidth(), frameHeight});
        EXPECT_LE(largestDifference(drawn, expected), 2) << c.what;
    }
}
