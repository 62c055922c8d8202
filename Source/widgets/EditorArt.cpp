/*
 * Ties each picture role to its embedded bytes and hands out decoded images and icon text. A role
 * is an index into one constant table; loadArtImage passes that entry's bytes to the image cache,
 * and EditorArt does so for all roles at construction, so its references keep the decoded copies
 * alive.
 */
#include "widgets/EditorArt.h"

#include <BinaryData.h>

namespace varnock
{

namespace
{
// One symbol yields three fields: its name as text, the data pointer and, with Size pasted on, the
// byte count.
#define VARNOCK_ART(symbol, w, h)                                                                            \
    {                                                                                                        \
#symbol, BinaryData::symbol, BinaryData::symbol##Size, w, h                                          \
    }

// Rows must stand in the order of ArtImage, since the role is cast straight to the index. Knob and
// needle heights are 129 frames: 129 * 175 = 22575 for the first.
const std::array<ArtImageInfo, (size_t)ArtImage::count> artTable{{
    VARNOCK_ART(knob_crust_png, 182, 22575),
    VARNOCK_ART(knob_smash_png, 180, 23091),
    VARNOCK_ART(knob_prehp_png, 79, 9933),
    VARNOCK_ART(knob_prelp_png, 80, 10449),
    VARNOCK_ART(knob_postlp_png, 80, 10191),
    VARNOCK_ART(knob_posthp_png, 80, 10062),
    VARNOCK_ART(knob_small_png, 53, 6966),
    VARNOCK_ART(needle_png, 56, 7224),
    VARNOCK_ART(panel_png, 1100, 444),
    VARNOCK_ART(switch_atk_png, 50, 52),
    VARNOCK_ART(switch_phase_png, 30, 38),
    VARNOCK_ART(type_1_png, 60, 118),
    VARNOCK_ART(type_2_png, 61, 122),
    VARNOCK_ART(type_3_png, 62, 124),
    VARNOCK_ART(type_4_png, 62, 122),
    VARNOCK_ART(logo_png, 92, 86),
}};

#undef VARNOCK_ART
} // namespace

const ArtImageInfo& artImageInfo(ArtImage which)
{
    return artTable[(size_t)which];
}

juce::Image loadArtImage(ArtImage which)
{
    const auto& info = artImageInfo(which);
    return juce::ImageCache::getFromMemory(info.data, info.dataSize);
}

juce::String undoIconSvg()
{
    return juce::String::fromUTF8(BinaryData::icon_undo_svg, BinaryData::icon_undo_svgSize);
}

juce::String redoIconSvg()
{
    return juce::String::fromUTF8(BinaryData::icon_redo_svg, BinaryData::icon_redo_svgSize);
}

EditorArt::EditorArt()
{
    for (size_t i = 0; i < images.size(); ++i)
        images[i] = loadArtImage((ArtImage)i);
}

} // namespace varnock
