#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace varnock
{

// Every embedded picture of the window, by role.
enum class ArtImage
{
    knobCrust,
    knobSmash,
    knobPreHp,
    knobPreLp,
    knobPostLp,
    knobPostHp,
    knobSmall, // MIX and OUTPUT
    needle,
    panel,
    switchAttack,
    switchPhase,
    type1,
    type2,
    type3,
    type4,
    logo,
    count
};

// Where a picture lives in the binary and the exact size the drawing code relies on.
struct ArtImageInfo
{
    const char* fileName;
    const char* data;
    int dataSize;
    int width, height;
};

const ArtImageInfo& artImageInfo(ArtImage which);

// The picture through the framework's image cache, so every user shares one decoded copy.
juce::Image loadArtImage(ArtImage which);

// The undo and redo icons as SVG text.
juce::String undoIconSvg();
juce::String redoIconSvg();

// Holds every decoded picture while any window is open. The strips are about 47 MB decoded and the
// image cache lets go of an image seconds after its last user, so without this every reopening of the
// window would decode them again. Editors reach it through a juce::SharedResourcePointer.
class EditorArt
{
public:
    EditorArt();
    const juce::Image& operator[](ArtImage which) const { return images[(size_t)which]; }

private:
    std::array<juce::Image, (size_t)ArtImage::count> images;
};

} // namespace varnock
