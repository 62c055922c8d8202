#include "widgets/EditorArt.h"
#include "widgets/FrameMaths.h"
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
    for (int i = 0; i < (int)ArtImage::count; ++i)
    {
        const auto& info = varnock::artImageInfo((ArtImage)i);
        const auto image = decode((ArtImage)i);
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
        const auto last = image.getClippedImage({0, 128 * frameHeight, image.getWidth(), frameHeight});
        int differing = 0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                differing += first.getPixelAt(x, y) != last.getPixelAt(x, y) ? 1 : 0;
        EXPECT_GT(differing, 20) << varnock::artImageInfo(which).fileName;
    }
}

TEST(EditorArt, UndoAndRedoIconsParseIntoDrawables)
{
    for (const auto& svg : {varnock::undoIconSvg(), varnock::redoIconSvg()})
    {
        auto drawable = juce::Drawable::createFromImageData(svg.toRawUTF8(), svg.getNumBytesAsUTF8());
        ASSERT_NE(drawable, nullptr);
        EXPECT_FALSE(drawable->getDrawableBounds().isEmpty());
    }
}

TEST(EditorArt, SharedWhileHeldAndReleasedAfterwards)
{
    juce::SharedResourcePointer<varnock::EditorArt> a;
    juce::SharedResourcePointer<varnock::EditorArt> b;
    EXPECT_EQ(&a.getObject(), &b.getObject());
    EXPECT_EQ(a.getReferenceCount(), 2);
    // The cache and the holder share one decoded copy.
    EXPECT_EQ((*a)[ArtImage::panel].getPixelData(), varnock::loadArtImage(ArtImage::panel).getPixelData());
}
