// Renders every image of the editor (knob and needle film strips, the panel, the switches, the logo)
// and the two history icons into a folder. The output is committed under Assets/, so a normal build
// never runs this. Everything is drawn with JUCE's own renderer at four times the final size and
// box-filtered down; every texture comes from a fixed seed, so two runs give the same bytes.
//
//   cmake --build build -j2 --target varnock-art
//   build/varnock-art_artefacts/Release/varnock-art Assets [--preview /tmp/art.png]
//
// --preview also writes the panel with every control and label in place (at full and half size) and
// magnified sheets of single frames, for looking at the art; tools/check-art.sh checks that two runs
// agree and that Assets/ is current.

#include "editor/EditorLayout.h"
#include "engine/MeterMaths.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <tuple>
#include <vector>

using namespace juce;

namespace
{
// Builds a map from file name to in-memory image, then writes the PNG files and two generated SVG
// texts from main. Drawing code works in final pixels: render hands a callback a canvas enlarged
// by superSample and averages the result down, and strip functions stack such pictures from top to
// bottom, one frame below the other. Knob wells, the meter bezel and the previews take their
// places from the same layout constants as the editor, less panelTop where panel coordinates are
// needed. The optional previews read the finished map, so they come after the images and change
// none of them.
constexpr int superSample = 4;
// 129 frames make 128 equal steps, so a strip holds both stops and an exact middle: frame 0, frame
// 64 and frame 128. An even number of frames would have no frame at the centre position.
constexpr int framesPerStrip = 129;
// Angles here are measured from straight up and grow clockwise. The sweep from -150 to 150 degrees
// covers 300 and leaves a gap of 60 at the bottom. The knob frames and the printed scales both use
// these two constants, which keeps the pointer on its tick.
constexpr float knobStartAngle = -150.0f * MathConstants<float>::pi / 180.0f;
constexpr float knobEndAngle = 150.0f * MathConstants<float>::pi / 180.0f;
// Subtracting this turns an editor y into a panel y. renderPreview places the panel with its own
// literal 78, and the panel's 444 rows are the window's 522 less 78, so the three must change
// together.
constexpr float panelTop = 78.0f; // the panel starts below the editor's black top bar

const Colour pointerOrange(0xffff9944);
const Colour plateLight(0xffd9d3c7);
const Colour plateDark(0xffc2bbad);
const Colour panelInk(0xffd2c9ba); // light silk-screen on the dark panel

// Dividing by 128 steps, not by 129 frames, puts the last frame exactly on the end stop: frame 0
// gives -150 degrees, frame 32 gives -75, frame 64 gives 0 and frame 128 gives 150.
float knobAngleForFrame(int frame)
{
    return knobStartAngle + (knobEndAngle - knobStartAngle) * (float)frame / (float)(framesPerStrip - 1);
}

// Sine goes to x and cosine is subtracted from y because y grows downwards: angle 0 points up and
// a quarter turn points right. From centre (0, 0) with radius 10, an angle of pi / 2 gives (10,
// 0). polarTexture measures its angles the same way, so shading and shapes agree.
Point<float> polar(Point<float> centre, float radius, float angle)
{
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

//==============================================================================
// Rendering helpers

Image newImage(int w, int h)
{
    // The image starts fully transparent, which lets strips and overlays keep clear corners. The
    // ARGB format is what downsample relies on when it casts pixel pointers to PixelARGB, and the
    // software image type keeps the pixels in plain memory, drawn by JUCE's own renderer.
    return Image(Image::ARGB, w, h, true, SoftwareImageType());
}

// Averages ss x ss blocks of premultiplied pixels: a clean box filter, exact and repeatable.
Image downsample(const Image& big, int ss)
{
    // Integer division drops right or bottom pixels that do not fill a whole block. Sizes are
    // expected to be multiples of ss, as they are in render (4) and for the 1100 x 522 preview,
    // which becomes 550 x 261.
    const int w = big.getWidth() / ss, h = big.getHeight() / ss;
    auto small = newImage(w, h);
    const Image::BitmapData src(big, Image::BitmapData::readOnly);
    Image::BitmapData dst(small, Image::BitmapData::writeOnly);
    const int n = ss * ss;

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            int a = 0, r = 0, g = 0, b = 0;
            for (int dy = 0; dy < ss; ++dy)
            {
                for (int dx = 0; dx < ss; ++dx)
                {
                    auto* p =
                        reinterpret_cast<const PixelARGB*>(src.getPixelPointer(x * ss + dx, y * ss + dy));
                    // Colours are summed premultiplied, so a transparent pixel adds nothing to any
                    // channel. Averaging plain colours instead would let the hidden colour of
                    // clear pixels bleed into the edges.
                    a += p->getAlpha();
                    r += p->getRed();
                    g += p->getGreen();
                    b += p->getBlue();
                }
            }
            auto* q = reinterpret_cast<PixelARGB*>(dst.getPixelPointer(x, y));
            // Adding n / 2 before dividing rounds to the nearest value instead of down. With 16
            // samples, a sum of 39 gives 47 / 16 = 2 and a sum of 40 gives 48 / 16 = 3. setARGB
            // stores the channels as they are, so the already premultiplied averages must not be
            // multiplied by alpha again.
            q->setARGB((uint8)((a + n / 2) / n), (uint8)((r + n / 2) / n), (uint8)((g + n / 2) / n),
                       (uint8)((b + n / 2) / n));
        }
    }
    return small;
}

// Draws in final-pixel coordinates onto a canvas ss times larger, then filters it down.
Image render(int w, int h, const std::function<void(Graphics&)>& draw)
{
    auto big = newImage(w * superSample, h * superSample);
    {
        Graphics g(big);
        // The scale is set before the callback runs, so callbacks give coordinates in final
        // pixels. A transform that a callback adds itself, as renderAttackSwitch does, then works
        // inside those coordinates. The enclosing block ends the graphics context before the
        // pixels are read back.
        g.addTransform(AffineTransform::scale((float)superSample));
        draw(g);
    }
    return downsample(big, superSample);
}

// A procedural texture is computed at the supersampled resolution over a square of the given
// radius (in final pixels) around its centre; the shader gets polar coordinates in final pixels.
Image polarTexture(float radius, const std::function<Colour(float r, float angle)>& shader)
{
    // Two spare pixels keep the rim of the circle from touching the image border. A radius of 25
    // gives 200 + 2 = 202 pixels a side, with the centre at 101.
    const int size = (int)std::ceil(radius * 2.0f * superSample) + 2;
    auto img = newImage(size, size);
    Image::BitmapData bd(img, Image::BitmapData::writeOnly);
    const float c = (float)size * 0.5f;

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            // The half pixel samples at the middle of each texture pixel, and the division brings
            // the distance back to final pixels. With the centre at 101, x = 100 gives (100.5 -
            // 101) / 4 = -0.125.
            const float dx = ((float)x + 0.5f - c) / (float)superSample;
            const float dy = ((float)y + 0.5f - c) / (float)superSample;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Pixels well outside the circle stay transparent and cost no shader call. The extra
            // unit of radius still colours the pixels that the smoothed edge of the clip partly
            // covers, so the rim does not fade into nothing.
            if (r > radius + 1.0f)
                continue;
            // The swapped arguments give an angle that is 0 straight up and grows clockwise, the
            // same as polar uses. It runs from -pi to pi, so a shader should be periodic over a
            // full turn or a seam shows at the bottom.
            bd.setPixelColour(x, y, shader(r, std::atan2(dx, -dy)));
        }
    }
    return img;
}

// Draws a polar texture clipped to a circle (or any path), centred on the given point.
void drawTexture(Graphics& g, const Image& tex, Point<float> centre, const Path& clip)
{
    Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(clip);
    // This is half the texture's width in final pixels, spare pixels included: 202 / 2 / 4 = 25.25
    // for a radius of 25. Taking it from the image and not from the radius keeps the texture's
    // centre on the given point. The quarter scale cancels the fourfold one of render, so a
    // texture pixel keeps the size of a canvas pixel.
    const float half = (float)tex.getWidth() * 0.5f / (float)superSample;
    g.drawImageTransformed(
        tex, AffineTransform::scale(1.0f / (float)superSample).translated(centre.x - half, centre.y - half));
}

Path circle(Point<float> c, float r)
{
    Path p;
    p.addEllipse(c.x - r, c.y - r, r * 2.0f, r * 2.0f);
    return p;
}

Path roundedRect(Rectangle<float> r, float corner)
{
    Path p;
    p.addRoundedRectangle(r, corner);
    return p;
}

void fillCircle(Graphics& g, Point<float> c, float r)
{
    g.fillEllipse(c.x - r, c.y - r, r * 2.0f, r * 2.0f);
}

Font sans(float height, bool bold)
{
    return Font(height, bold ? Font::bold : Font::plain);
}

// Fixed-seed smooth noise: values on a lattice, linearly interpolated.
struct Noise1D
{
    // The seed alone decides the values, which lie from -1 up to, but not including, 1. The size
    // must be at least 1, because at() takes remainders by it.
    Noise1D(int64 seed, int size) : values((size_t)size)
    {
        Random rnd(seed);
        for (auto& v : values)
            v = rnd.nextFloat() * 2.0f - 1.0f;
    }

    float at(float x) const
    {
        const int n = (int)values.size();
        const float fx = x - std::floor(x);
        // The lattice repeats for ever in both directions. A remainder in C++ can be negative,
        // hence the added n and the second remainder. With 97 values, x = -0.25 has floor -1 and
        // fraction 0.75; the index becomes 96, its neighbour wraps to 0, and the result is a
        // quarter of the former plus three quarters of the latter.
        const int i = ((int)std::floor(x) % n + n) % n;
        return values[(size_t)i] * (1.0f - fx) + values[(size_t)((i + 1) % n)] * fx;
    }

    std::vector<float> values;
};

//==============================================================================
// Glyphs drawn as paths, so the legends do not depend on the fonts installed.

// A serif roman numeral of I and V strokes, centred on (cx, cy), cap height h.
Path romanNumeral(const String& numeral, float cx, float cy, float h)
{
    const float stem = h * 0.16f, serif = h * 0.09f, vWidth = h * 0.74f, gap = h * 0.09f;
    const float iWidth = stem + serif * 2.0f;
    float total = 0.0f;
    for (auto ch : numeral)
        total += (ch == 'V' ? vWidth : iWidth) + gap;
    // A gap is counted after each letter, so the last one is taken off. For "IV" at height 10 the
    // widths are 3.4 and 7.4 with one gap of 0.9, 11.7 in all, and drawing starts 5.85 to the left
    // of cx.
    total -= gap;

    Path p;
    float x = cx - total * 0.5f;
    const float top = cy - h * 0.5f, bottom = cy + h * 0.5f, bar = h * 0.085f;

    for (auto ch : numeral)
    {
        if (ch == 'I')
        {
            p.addRectangle(x + serif, top, stem, h);
            p.addRectangle(x, top, iWidth, bar);
            p.addRectangle(x, bottom - bar, iWidth, bar);
            x += iWidth + gap;
        }
        else
        {
            // The V is cut with a thick left arm (0.168 h) and a thin right one (0.072 h). Its
            // outline runs along the left arm's top, down to the inner notch 0.22 h above the
            // base, up to the right arm and back through the narrow tip. The arms start at the
            // underside of the serif bars, which are added afterwards.
            const float thick = stem * 1.05f, thin = stem * 0.45f;
            Path v;
            v.startNewSubPath(x + serif * 0.4f, top + bar);
            v.lineTo(x + serif * 0.4f + thick, top + bar);
            v.lineTo(x + vWidth * 0.5f + thin * 0.3f, bottom - h * 0.22f);
            v.lineTo(x + vWidth - serif * 0.4f - thin, top + bar);
            v.lineTo(x + vWidth - serif * 0.4f, top + bar);
            v.lineTo(x + vWidth * 0.5f + thin * 0.5f, bottom);
            v.lineTo(x + vWidth * 0.5f - thin * 0.5f, bottom);
            v.closeSubPath();
            p.addPath(v);
            p.addRectangle(x - serif * 0.2f, top, thick + serif * 1.6f, bar);
            p.addRectangle(x + vWidth - thin - serif * 1.3f, top, thin + serif * 1.5f, bar);
            x += vWidth + gap;
        }
    }
    // Stems and serif bars overlap. Non-zero winding fills the shared areas, where the even-odd
    // rule would leave holes in them.
    p.setUsingNonZeroWinding(true);
    return p;
}

// The phase-invert sign: a ring crossed by a slash.
Path phaseGlyph(float cx, float cy, float h)
{
    Path ring;
    // With a stroke of 0.12 h the ring reaches out to 0.42 h, while each end of the slash lies
    // about 0.65 h from the centre, so the slash sticks out on both sides. At h = 8.5 that is
    // about 3.6 against 5.6 pixels.
    const float r = h * 0.36f;
    ring.addEllipse(cx - r, cy - r, r * 2.0f, r * 2.0f);
    Path out;
    // Both strokes are turned into outlines, because drawLitButton takes a legend as one path to
    // fill, shift and use for a glow. Plain lines would have no area to fill.
    PathStrokeType(h * 0.12f).createStrokedPath(out, ring);
    Path slash;
    slash.startNewSubPath(cx - h * 0.42f, cy + h * 0.5f);
    slash.lineTo(cx + h * 0.42f, cy - h * 0.5f);
    Path slashOut;
    PathStrokeType(h * 0.11f, PathStrokeType::mitered, PathStrokeType::butt)
        .createStrokedPath(slashOut, slash);
    out.addPath(slashOut);
    out.setUsingNonZeroWinding(true);
    return out;
}

//==============================================================================
// Knobs: a black fluted cap with a machined top face, sitting on a brushed metal skirt.

struct KnobStyle
{
    // The frame size in final pixels. main takes it from the editor's layout and fills this struct
    // by position, so a changed order of the fields would quietly give radii the wrong meaning.
    // The drawing expects the skirt to be larger than the body and the body larger than the face.
    int frameW, frameH;
    float skirtRadius; // outer edge of the metal skirt
    float bodyRadius;  // outer edge of the black fluted body
    float faceRadius;  // the flat machined top face
    // Each flute takes an equal share of the turn and is drawn as two wedges. The count also sets
    // how finely the body's outline is sampled, at eight points a flute.
    int flutes;
    float pointerWidth;
    // This sets blur and offset of two shadows. A value of 12 gives the skirt a blur of 12 shifted
    // down by round(4.2) = 4, and the body a blur of 6 shifted down by round(2.4) + 1 = 3.
    float shadowRadius;
};

// Green and blue are held slightly below red, which makes a warm grey: 0.5 becomes 0.5, 0.4925 and
// 0.4775. The limits keep each channel within 0 to 1, so shaders may add up their terms freely.
Colour grey(float v, float alpha = 1.0f)
{
    return Colour::fromFloatRGBA(jlimit(0.0f, 1.0f, v), jlimit(0.0f, 1.0f, v * 0.985f),
                                 jlimit(0.0f, 1.0f, v * 0.955f), alpha);
}

// The two metal textures are made once and drawn unturned in each frame, since the light stays
// still while the knob moves; only shapes built from the frame's angle rotate. Layers go from back
// to front: shadow, skirt, skirt pointer, fluted body, chamfer, top face, face pointer, gloss.
// Frame n lands at y = n * frameH in the strip.
Image renderKnobStrip(const KnobStyle& s, int64 seed)
{
    // One lattice serves both textures. The skirt reads it up to about 63 * 9 = 567 at the largest
    // radius, while the face starts at 977 and ends near 1537, so they never share a stretch and
    // never wrap round the 4096 values.
    const Noise1D rings(seed, 4096);
    const float light = -0.75f; // light from the upper left

    // Brushed skirt: concentric grain with two broad reflections that stay put as the knob turns.
    auto skirtTex = polarTexture(s.skirtRadius,
                                 [&](float r, float a)
                                 {
                                     // Doubling the angle gives two peaks in a turn, one towards
                                     // the light and one opposite it, as on metal with circular
                                     // brushing. The cube on the next line narrows them: 45
                                     // degrees off the peak the sheen is 0.5 and counts as only
                                     // 0.125.
                                     const float sheen = 0.5f + 0.5f * std::cos(2.0f * (a - light));
                                     const float v = 0.50f + 0.30f * std::pow(sheen, 3.0f) +
                                                     0.05f * std::cos(6.0f * a + 0.4f) +
                                                     0.05f * rings.at(r * 9.0f) - 0.10f * (r / s.skirtRadius);
                                     return grey(v);
                                 });

    // Machined top face: near-black with fine turning rings and a faint bow-tie reflection.
    auto faceTex =
        polarTexture(s.faceRadius,
                     [&](float r, float a)
                     {
                         // The sixth power makes these reflections much narrower than those of the
                         // skirt: 45 degrees off the peak leaves under 2 percent. They also grow
                         // stronger from the centre to the rim, which gives the bow-tie shape.
                         const float sheen = std::pow(0.5f + 0.5f * std::cos(2.0f * (a - light)), 6.0f);
                         const float v = 0.085f + 0.11f * sheen * (0.4f + 0.6f * r / s.faceRadius) +
                                         0.025f * rings.at(r * 14.0f + 977.0f);
                         return grey(v);
                     });

    const Point<float> c((float)s.frameW * 0.5f, (float)s.frameH * 0.5f);
    auto strip = newImage(s.frameW, s.frameH * framesPerStrip);
    Graphics out(strip);

    for (int frame = 0; frame < framesPerStrip; ++frame)
    {
        const float angle = knobAngleForFrame(frame);

        auto img = render(
            s.frameW, s.frameH,
            [&](Graphics& g)
            {
                // Shadow cast on the panel.
                DropShadow(Colours::black.withAlpha(0.75f), (int)s.shadowRadius,
                           {0, (int)std::round(s.shadowRadius * 0.35f)})
                    .drawForPath(g, circle(c, s.skirtRadius));

                // Skirt.
                drawTexture(g, skirtTex, c, circle(c, s.skirtRadius));
                {
                    ColourGradient rim(Colours::white.withAlpha(0.55f), c.x - s.skirtRadius * 0.5f,
                                       c.y - s.skirtRadius, Colours::black.withAlpha(0.5f),
                                       c.x + s.skirtRadius * 0.4f, c.y + s.skirtRadius, false);
                    g.setGradientFill(rim);
                    // A line one pixel wide is centred on its path, so the ellipse is drawn half a
                    // pixel further in to keep the rim within the skirt's radius.
                    g.drawEllipse(c.x - s.skirtRadius + 0.5f, c.y - s.skirtRadius + 0.5f,
                                  s.skirtRadius * 2.0f - 1.0f, s.skirtRadius * 2.0f - 1.0f, 1.0f);
                }

                // Pointer line printed on the skirt.
                {
                    Path line;
                    // The line starts one pixel inside the body's radius. The body is drawn later
                    // and covers that end, so no gap shows between the two, even where the outline
                    // dips into a groove by less than that.
                    line.startNewSubPath(polar(c, s.bodyRadius - 1.0f, angle));
                    line.lineTo(polar(c, s.skirtRadius - 1.5f, angle));
                    g.setColour(Colours::black.withAlpha(0.35f));
                    g.strokePath(line, PathStrokeType(s.pointerWidth + 1.2f, PathStrokeType::curved,
                                                      PathStrokeType::rounded));
                    g.setColour(pointerOrange);
                    g.strokePath(line, PathStrokeType(s.pointerWidth, PathStrokeType::curved,
                                                      PathStrokeType::rounded));
                }

                // Fluted black body with its shadow on the skirt.
                Path body;
                // The loop includes the last index, which returns to the starting angle and closes
                // the ring. With 44 flutes there are 352 steps of 360 / 352 degrees.
                for (int i = 0; i <= s.flutes * 8; ++i)
                {
                    const float a = angle + MathConstants<float>::twoPi * (float)i / (float)(s.flutes * 8);
                    // The half count with the absolute value gives one bump per flute. The ripple
                    // is 1 at i = 0 and falls to 0 four points later, where the outline dips by
                    // 3.5 percent of the radius, about 1.6 pixels at 47. Measuring from the
                    // frame's angle makes the flutes turn with the pointer.
                    const float ripple =
                        std::pow(std::abs(std::cos((float)s.flutes * 0.5f * (a - angle))), 0.6f);
                    const auto p = polar(c, s.bodyRadius - (1.0f - ripple) * s.bodyRadius * 0.035f, a);
                    if (i == 0)
                        body.startNewSubPath(p);
                    else
                        body.lineTo(p);
                }
                body.closeSubPath();
                DropShadow(Colours::black.withAlpha(0.8f), (int)(s.shadowRadius * 0.5f),
                           {0, (int)std::round(s.shadowRadius * 0.2f) + 1})
                    .drawForPath(g, body);
                g.setGradientFill(ColourGradient(Colour(0xff2b2a29), c.x, c.y - s.bodyRadius,
                                                 Colour(0xff070707), c.x, c.y + s.bodyRadius, false));
                g.fillPath(body);

                // The tapered sides of the flutes: each groove has one wall towards the light and one
                // away from it, and the whole cone is brighter on the lit side.
                {
                    Graphics::ScopedSaveState save(g);
                    // The wedges below reach one pixel beyond the body's radius, and this clip
                    // trims them to the fluted outline. It ends with the block, so the chamfer and
                    // the face are drawn without it.
                    g.reduceClipRegion(body);
                    const float half = MathConstants<float>::pi / (float)s.flutes;
                    const float outerR = s.bodyRadius + 1.0f;
                    for (int i = 0; i < s.flutes; ++i)
                    {
                        const float a0 = angle + MathConstants<float>::twoPi * (float)i / (float)s.flutes;
                        const float facing = jmax(0.0f, std::cos(a0 - light));
                        const float side = std::sin(a0 - light);
                        // The two walls of a flute differ by the sign of side. For a flute a
                        // quarter turn clockwise from the light, facing is 0 and side is 1, giving
                        // 0.27 and 0.07; for one pointing straight at the light both are 0.17. The
                        // values are worked out anew in each frame, so the lit side stays put
                        // while the flutes pass through it.
                        const float lit[2] = {0.07f + 0.10f * facing + 0.20f * jmax(0.0f, side),
                                              0.07f + 0.10f * facing + 0.20f * jmax(0.0f, -side)};
                        for (int k = 0; k < 2; ++k)
                        {
                            // Each wedge is widened by 0.004 radians at both edges. Neighbours
                            // then overlap by a fraction of a pixel, which hides the thin dark
                            // seams that smoothed edges would otherwise leave between them.
                            const float from = a0 + (k == 0 ? -half : 0.0f) - 0.004f;
                            const float to = a0 + (k == 0 ? 0.0f : half) + 0.004f;
                            Path wedge;
                            // The last argument is the inner radius as a share of the outer one:
                            // (39 - 0.5) / 48 is about 0.80. The wedge starts half a pixel under
                            // the top face, which is drawn later and covers the join.
                            wedge.addPieSegment(c.x - outerR, c.y - outerR, outerR * 2.0f, outerR * 2.0f,
                                                from, to, (s.faceRadius - 0.5f) / outerR);
                            g.setColour(grey(lit[k]));
                            g.fillPath(wedge);
                        }
                        // A fine bright line on each land.
                        Path land;
                        land.startNewSubPath(polar(c, s.faceRadius + 0.5f, a0 - half));
                        land.lineTo(polar(c, s.bodyRadius, a0 - half));
                        g.setColour(Colours::white.withAlpha(0.04f + 0.22f * facing));
                        // The floor of half a pixel keeps the line visible on small knobs: a
                        // radius of 47 gives 0.66, but 13.5 would give only 0.19.
                        g.strokePath(land, PathStrokeType(jmax(0.5f, s.bodyRadius * 0.014f)));
                    }
                    // Darker towards the foot of the cone.
                    ColourGradient foot(Colours::transparentBlack, c.x, c.y, Colours::black.withAlpha(0.35f),
                                        c.x + s.bodyRadius, c.y, true);
                    // The extra stop holds the gradient clear up to the edge of the face, at 39 /
                    // 47 or about 0.83 of the way on a large knob. The darkening is thus confined
                    // to the sloping part between face and foot.
                    foot.addColour(s.faceRadius / s.bodyRadius, Colours::transparentBlack);
                    g.setGradientFill(foot);
                    fillCircle(g, c, s.bodyRadius + 1.0f);
                }

                // Bright chamfer around the top face.
                {
                    const float r = s.faceRadius + 0.6f;
                    g.setGradientFill(ColourGradient(Colour(0xff9a9790), c.x - r * 0.6f, c.y - r * 0.8f,
                                                     Colour(0xff141414), c.x + r * 0.5f, c.y + r * 0.9f,
                                                     false));
                    g.drawEllipse(c.x - r, c.y - r, r * 2.0f, r * 2.0f, jmax(0.8f, s.faceRadius * 0.03f));
                }

                // Top face.
                drawTexture(g, faceTex, c, circle(c, s.faceRadius));
                g.setColour(Colours::black.withAlpha(0.6f));
                g.drawEllipse(c.x - s.faceRadius, c.y - s.faceRadius, s.faceRadius * 2.0f,
                              s.faceRadius * 2.0f, 0.7f);

                // Pointer on the face.
                {
                    Path line;
                    line.startNewSubPath(polar(c, s.faceRadius * 0.32f, angle));
                    // Rounded caps add half the pointer's width beyond the line's end, so it stops
                    // 0.9 widths short. On a face of 39 with a width of 3.6 the line ends at 35.76
                    // and its cap at 37.56, still inside the face.
                    line.lineTo(polar(c, s.faceRadius - s.pointerWidth * 0.9f, angle));
                    // Three strokes of the same line, from wide to narrow: a faint glow, the solid
                    // colour and a pale core. In another order the wider ones would cover the
                    // narrower.
                    g.setColour(pointerOrange.withAlpha(0.22f));
                    g.strokePath(line, PathStrokeType(s.pointerWidth * 2.6f, PathStrokeType::curved,
                                                      PathStrokeType::rounded));
                    g.setColour(pointerOrange);
                    g.strokePath(line, PathStrokeType(s.pointerWidth, PathStrokeType::curved,
                                                      PathStrokeType::rounded));
                    g.setColour(Colour(0xffffd3a8).withAlpha(0.7f));
                    g.strokePath(line, PathStrokeType(s.pointerWidth * 0.35f, PathStrokeType::curved,
                                                      PathStrokeType::rounded));
                }

                // Soft gloss over the face.
                {
                    ColourGradient gloss(Colours::white.withAlpha(0.10f), c.x - s.faceRadius * 0.45f,
                                         c.y - s.faceRadius * 0.55f, Colours::transparentWhite,
                                         c.x - s.faceRadius * 0.45f + s.faceRadius * 0.9f,
                                         c.y - s.faceRadius * 0.55f, true);
                    g.setGradientFill(gloss);
                    fillCircle(g, c, s.faceRadius);
                }
            });

        out.drawImageAt(img, 0, frame * s.frameH);
    }
    return strip;
}

//==============================================================================
// The gain-reduction meter: a small lit VU face whose needle rests at 0 and falls left.

// The pivot sits below the visible face, under a black shroud, as in a full-size VU meter.
constexpr float vuHalfArc = 0.52f; // radians each side of vertical
const Point<float> vuPivot(28.0f, 66.0f);
// With the pivot at y = 66 the arc's top lies at y = 22. At 0.52 radians to either side it reaches
// about 21.9 pixels left and right, x = 6.1 to 49.9, which fits inside the face from 1 to 55. A
// change to any of the three values needs this check again.
constexpr float vuScaleRadius = 44.0f;

// The face's scale runs left to right; the needle at rest sits at 0.597 of it, and gain
// reduction swings it towards the left stop.
float vuAngle(float needle)
{
    // The needle value runs from 0 at rest to 1 at the left stop. At 0 the angle is -0.52 + 1.04 *
    // 0.597, about 0.10 radians right of vertical; at 0.5 it is about -0.21; at 1 it is -0.52. The
    // face's marks and the moving needle both go through this function, so they cannot drift
    // apart.
    const float scalePos = 0.597f * (1.0f - needle);
    return -vuHalfArc + 2.0f * vuHalfArc * scalePos;
}

// The face with its scale is the same in each frame and is rendered once. Each frame then takes a
// copy and lays a freshly rendered overlay on it, holding needle, shroud and glass.
Image renderNeedleStrip()
{
    const int w = 56, h = 56;
    const Rectangle<float> face(1.0f, 1.0f, 54.0f, 54.0f);
    const Colour ink(0xff1f1b16);

    auto faceImg = render(
        w, h,
        [&](Graphics& g)
        {
            // Cream face with a warm lamp glow from below.
            g.setGradientFill(ColourGradient(Colour(0xfff7eed6), face.getCentreX(), face.getY(),
                                             Colour(0xffe4d2a6), face.getCentreX(), face.getBottom(), false));
            g.fillRoundedRectangle(face, 2.5f);
            g.setGradientFill(ColourGradient(Colour(0x50ffc860), face.getCentreX(), face.getBottom(),
                                             Colour(0x00ffc860), face.getCentreX(), face.getY() + 8.0f,
                                             true));
            g.fillRoundedRectangle(face, 2.5f);

            // Scale arc: dark over the working range, red beyond the rest mark.
            const float restAngle = vuAngle(0.0f);
            Path arc, red;
            arc.addCentredArc(vuPivot.x, vuPivot.y, vuScaleRadius, vuScaleRadius, 0.0f, -vuHalfArc, restAngle,
                              true);
            // The red band is 3.2 wide around a radius larger by 1.6, so it spans 44 to 47.2: its
            // inner edge sits on the line of the dark arc. Butt ends stop it exactly at the rest
            // angle instead of running over into the working range.
            red.addCentredArc(vuPivot.x, vuPivot.y, vuScaleRadius + 1.6f, vuScaleRadius + 1.6f, 0.0f,
                              restAngle, vuHalfArc, true);
            g.setColour(ink);
            g.strokePath(arc, PathStrokeType(0.8f));
            g.setColour(Colour(0xffc4301c));
            g.strokePath(red, PathStrokeType(3.2f, PathStrokeType::curved, PathStrokeType::butt));

            // Ticks at the gain reductions the needle really shows (the processor's own needle curve),
            // numbered where there is room.
            struct Mark
            {
                double db;
                const char* text;
            };
            // The dB values are negative because the needle curve takes gain change, while the
            // printed numbers drop the sign. An empty text leaves a long tick without a number.
            // Since the angles come from the engine's curve, a change to that curve needs a new
            // run of this tool.
            const Mark marks[] = {{0.0, "0"}, {-3.0, "3"}, {-6.0, "6"}, {-10.0, ""}, {-20.0, "20"}};
            g.setFont(sans(7.0f, true));
            for (const auto& m : marks)
            {
                const float a = vuAngle(varnock::needleFromGainReduction((float)m.db));
                Path tick;
                tick.startNewSubPath(polar(vuPivot, vuScaleRadius - 0.4f, a));
                tick.lineTo(polar(vuPivot, vuScaleRadius + 3.6f, a));
                g.setColour(ink);
                g.strokePath(tick, PathStrokeType(0.9f));
                auto t = polar(vuPivot, vuScaleRadius + 8.0f, a);
                // A number near a stop would hang over the edge, so its centre is kept 5 pixels
                // inside the face. At the left stop the unlimited x would be 28 - 52 * sin(0.52),
                // about 2.2, and becomes 6.
                t.x = jlimit(face.getX() + 5.0f, face.getRight() - 5.0f, t.x);
                g.drawText(m.text, Rectangle<float>(t.x - 8.0f, t.y - 4.0f, 16.0f, 8.0f),
                           Justification::centred, false);
            }
            for (double db : {-1.8, -2.0, -2.5, -4.0, -5.0, -8.0, -13.0, -16.0})
            {
                const float a = vuAngle(varnock::needleFromGainReduction((float)db));
                Path tick;
                tick.startNewSubPath(polar(vuPivot, vuScaleRadius, a));
                tick.lineTo(polar(vuPivot, vuScaleRadius + 2.0f, a));
                g.setColour(ink.withAlpha(0.85f));
                g.strokePath(tick, PathStrokeType(0.6f));
            }

            g.setColour(ink.withAlpha(0.85f));
            g.setFont(sans(6.5f, true).withExtraKerningFactor(0.1f));
            g.drawText("GR", Rectangle<float>(14.0f, 32.0f, 28.0f, 8.0f), Justification::centred, false);
        });

    auto strip = newImage(w, h * framesPerStrip);
    Graphics out(strip);

    for (int frame = 0; frame < framesPerStrip; ++frame)
    {
        // Frame 0 shows the needle at rest and frame 128 shows it at the left stop, so a higher
        // index means more gain reduction.
        const float a = vuAngle((float)frame / (float)(framesPerStrip - 1));

        // An Image is a shared handle, and plain assignment would share the pixels. Without the
        // copy each frame would be drawn over the one before, and the needles would pile up.
        auto img = faceImg.createCopy();
        auto overlay = render(
            w, h,
            [&](Graphics& g)
            {
                Graphics::ScopedSaveState save(g);
                // Needle and shroud both run beyond the face, towards a pivot below it. The clip
                // cuts them at the face's rounded border.
                g.reduceClipRegion(roundedRect(face, 2.5f));

                Path needle;
                needle.startNewSubPath(vuPivot);
                needle.lineTo(polar(vuPivot, vuScaleRadius + 5.0f, a));
                g.setColour(Colours::black.withAlpha(0.16f));
                g.strokePath(needle, PathStrokeType(1.2f), AffineTransform::translation(1.0f, 1.6f));
                g.setColour(Colour(0xff0e0e0e));
                g.strokePath(needle, PathStrokeType(0.9f, PathStrokeType::curved, PathStrokeType::rounded));

                // Shroud over the pivot.
                Path shroud;
                // The shroud comes after the needle so that it hides its lower part. A radius of
                // 22 around the pivot puts its top at y = 44, where its gradient starts. The arc's
                // ends fall below the face, and the two corner points close the shape there, out
                // of sight.
                shroud.addCentredArc(vuPivot.x, vuPivot.y, 22.0f, 22.0f, 0.0f, -1.2f, 1.2f, true);
                shroud.lineTo(face.getRight(), face.getBottom());
                shroud.lineTo(face.getX(), face.getBottom());
                shroud.closeSubPath();
                g.setGradientFill(
                    ColourGradient(Colour(0xff3b3834), 0.0f, 44.0f, Colour(0xff0c0c0c), 0.0f, 55.0f, false));
                g.fillPath(shroud);
                g.setColour(Colours::white.withAlpha(0.18f));
                Path shroudEdge;
                shroudEdge.addCentredArc(vuPivot.x, vuPivot.y, 22.0f, 22.0f, 0.0f, -1.2f, 1.2f, true);
                g.strokePath(shroudEdge, PathStrokeType(0.6f));

                // Glass: a recessed edge and a faint diagonal reflection.
                ColourGradient inner(Colours::black.withAlpha(0.3f), 0.0f, face.getY(),
                                     Colours::transparentBlack, 0.0f, face.getY() + 6.0f, false);
                g.setGradientFill(inner);
                g.fillRect(face);
                Path glare;
                glare.startNewSubPath(face.getX(), face.getY());
                glare.lineTo(face.getRight(), face.getY());
                glare.lineTo(face.getRight(), face.getY() + 6.0f);
                glare.quadraticTo(face.getCentreX(), face.getY() + 14.0f, face.getX(), face.getY() + 22.0f);
                glare.closeSubPath();
                g.setGradientFill(ColourGradient(Colours::white.withAlpha(0.18f), 0.0f, face.getY(),
                                                 Colours::white.withAlpha(0.0f), 0.0f, face.getY() + 20.0f,
                                                 false));
                g.fillPath(glare);
            });
        Graphics(img).drawImageAt(overlay, 0, 0);
        {
            Graphics g(img);
            g.setColour(Colours::black.withAlpha(0.6f));
            // The dark outline is drawn last, over face and overlay, so it covers the edge where
            // the clipped overlay ends. Pulled in by half a pixel, a line one pixel wide stays
            // within the face.
            g.drawRoundedRectangle(face.reduced(0.5f), 2.5f, 1.0f);
        }

        out.drawImageAt(img, 0, frame * h);
    }
    return strip;
}

//==============================================================================
// Illuminated push buttons (TYPE and PHASE): a dark bezel around a lens, lit orange when on.

void drawLitButton(Graphics& g, Rectangle<float> area, bool on, const Path& legend, float corner)
{
    // The margin leaves room for the shadow, with one pixel more at the bottom because the shadow
    // is shifted down. The bezel's centre therefore lies half a pixel above that of the area, and
    // callers must place the legend to match: a 30 x 19 area gives a bezel of 26 x 14 centred on
    // (15, 9).
    const auto bezel = area.reduced(2.0f).withTrimmedBottom(1.0f);
    DropShadow(Colours::black.withAlpha(0.55f), 3, {0, 1})
        .drawForPath(g,
                     [&]
                     {
                         Path p;
                         p.addRoundedRectangle(bezel, corner);
                         return p;
                     }());

    g.setGradientFill(ColourGradient(Colour(0xff4a4845), bezel.getX(), bezel.getY(), Colour(0xff121212),
                                     bezel.getX(), bezel.getBottom(), false));
    g.fillRoundedRectangle(bezel, corner);
    g.setColour(Colours::white.withAlpha(0.16f));
    g.drawRoundedRectangle(bezel.reduced(0.5f), corner, 0.8f);

    // The ring around the lens grows with the button but is at least 2 pixels wide. A bezel 26
    // wide gives 2.34 and one 40 wide gives 3.6.
    const float inset = jmax(2.0f, bezel.getWidth() * 0.09f);
    const auto lens = bezel.reduced(inset);
    const float lensCorner = corner * 0.6f;

    // Recess around the lens.
    g.setColour(Colours::black.withAlpha(0.8f));
    g.fillRoundedRectangle(lens.expanded(0.9f), lensCorner + 0.6f);

    if (on)
    {
        ColourGradient lit(Colour(0xffffd09a), lens.getCentreX(), lens.getCentreY() - lens.getHeight() * 0.1f,
                           Colour(0xffe0661e), lens.getRight(), lens.getBottom(), true);
        lit.addColour(0.55, pointerOrange);
        g.setGradientFill(lit);
        g.fillRoundedRectangle(lens, lensCorner);

        // Legend glows through the lit lens.
        DropShadow(Colour(0xffffe8c8).withAlpha(0.9f), jmax(2, (int)(lens.getHeight() * 0.12f)), {})
            .drawForPath(g, legend);
        // The glow goes down first and the legend is filled on top, so its own edges stay sharp.
        g.setColour(Colour(0xfffffbf2));
        g.fillPath(legend);

        // Light spilling onto the bezel.
        g.setColour(pointerOrange.withAlpha(0.35f));
        g.drawRoundedRectangle(lens.expanded(1.6f), lensCorner + 1.2f, 1.2f);
    }
    else
    {
        g.setGradientFill(ColourGradient(Colour(0xff3a3128), lens.getCentreX(), lens.getY(),
                                         Colour(0xff1c1713), lens.getCentreX(), lens.getBottom(), false));
        g.fillRoundedRectangle(lens, lensCorner);
        g.setColour(Colours::black.withAlpha(0.5f));
        // A dark copy 0.6 pixels higher goes under the legend. What shows along its upper edges
        // reads as an inner shadow, so the unlit legend looks cut into the lens.
        g.fillPath(legend, AffineTransform::translation(0.0f, -0.6f));
        g.setColour(Colour(0xffa89a88));
        g.fillPath(legend);
    }

    // Lens gloss.
    Path gloss;
    // The gloss covers the upper 45 percent of the lens and is drawn after the legend, which
    // thereby appears to lie behind the glass.
    gloss.addRoundedRectangle(lens.getX(), lens.getY(), lens.getWidth(), lens.getHeight() * 0.45f,
                              lensCorner);
    g.setGradientFill(ColourGradient(Colours::white.withAlpha(on ? 0.30f : 0.14f), 0.0f, lens.getY(),
                                     Colours::white.withAlpha(0.0f), 0.0f,
                                     lens.getY() + lens.getHeight() * 0.45f, false));
    g.fillPath(gloss);
}

Image renderTypeButton(int w, int h, const String& numeral)
{
    auto strip = newImage(w, h * 2);
    Graphics out(strip);
    for (int state = 0; state < 2; ++state) // top frame off, bottom frame on
    {
        auto img = render(
            w, h,
            [&](Graphics& g)
            {
                // The button is the largest square that fits, centred in the frame: 60 x 59 gives
                // a side of 59 with half a pixel left free at each side. The legend sits half a
                // pixel above the centre because the bezel does too.
                const float side = (float)jmin(w, h);
                const Rectangle<float> area(((float)w - side) * 0.5f, ((float)h - side) * 0.5f, side, side);
                const auto legend =
                    romanNumeral(numeral, area.getCentreX(), area.getCentreY() - 0.5f, side * 0.30f);
                drawLitButton(g, area, state == 1, legend, side * 0.11f);
            });
        out.drawImageAt(img, 0, state * h);
    }
    return strip;
}

Image renderPhaseSwitch()
{
    const int w = 30, h = 19;
    auto strip = newImage(w, h * 2);
    Graphics out(strip);
    for (int state = 0; state < 2; ++state) // top frame: normal polarity; bottom: inverted, lit
    {
        auto img = render(w, h,
                          [&](Graphics& g)
                          {
                              const Rectangle<float> area(0.0f, 0.0f, (float)w, (float)h);
                              drawLitButton(g, area, state == 1, phaseGlyph(15.0f, 9.0f, 8.5f), 3.0f);
                          });
        out.drawImageAt(img, 0, state * h);
    }
    return strip;
}

//==============================================================================
// ATK: a chrome bat lever in a slotted plate. The editor draws the top frame when the switch is
// on (fast attack, lever thrown left towards "F") and the bottom one when off (slow, right, "S").

Image renderAttackSwitch()
{
    const int w = 50, h = 26;
    // The editor shows this 50 x 26 image in a 57 x 32 box; drawing it slightly squashed keeps
    // the round parts round on screen.
    const float squash = (57.0f / 50.0f) / (32.0f / 26.0f);

    auto strip = newImage(w, h * 2);
    Graphics out(strip);
    for (int state = 0; state < 2; ++state)
    {
        // The sign places the tip at x = 25 - 16.5 = 8.5 in the top frame and at 41.5 in the
        // bottom one. With the rounded tip the lever spans 5.1 to 44.9 at most, within the plate's
        // 3 to 47.
        const float dir = state == 0 ? -1.0f : 1.0f;
        auto img = render(
            w, h,
            [&](Graphics& g)
            {
                g.addTransform(AffineTransform::scale(1.0f, squash, 25.0f, 13.0f));

                // Escutcheon plate with a slot for the lever.
                const Rectangle<float> plate(3.0f, 4.0f, 44.0f, 18.0f);
                Path platePath;
                platePath.addRoundedRectangle(plate, 9.0f);
                DropShadow(Colours::black.withAlpha(0.6f), 3, {0, 1}).drawForPath(g, platePath);
                g.setGradientFill(ColourGradient(Colour(0xff4d4b48), 0.0f, plate.getY(), Colour(0xff161616),
                                                 0.0f, plate.getBottom(), false));
                g.fillPath(platePath);
                g.setColour(Colours::white.withAlpha(0.2f));
                g.strokePath(roundedRect(plate.reduced(0.4f), 8.6f), PathStrokeType(0.7f));

                const Rectangle<float> slot(7.0f, 10.6f, 36.0f, 4.8f);
                g.setColour(Colour(0xff050505));
                g.fillRoundedRectangle(slot, 2.4f);
                g.setColour(Colours::white.withAlpha(0.14f));
                g.drawLine(slot.getX() + 2.0f, slot.getBottom() + 0.4f, slot.getRight() - 2.0f,
                           slot.getBottom() + 0.4f, 0.6f);

                // Threaded bushing with a hex nut.
                const Point<float> pivot(25.0f, 13.0f);
                // Corners start at 30 degrees and follow every 60, so two of them point left and
                // right along the slot while the nut's flat sides face up and down.
                Path hex;
                for (int i = 0; i < 6; ++i)
                {
                    const auto p =
                        polar(pivot, 6.2f,
                              MathConstants<float>::pi / 6.0f + (float)i * MathConstants<float>::pi / 3.0f);
                    if (i == 0)
                        hex.startNewSubPath(p);
                    else
                        hex.lineTo(p);
                }
                hex.closeSubPath();
                DropShadow(Colours::black.withAlpha(0.7f), 2, {0, 1}).drawForPath(g, hex);
                g.setGradientFill(ColourGradient(Colour(0xffd9d5ce), pivot.x - 4.0f, pivot.y - 5.0f,
                                                 Colour(0xff45433f), pivot.x + 3.0f, pivot.y + 6.0f, false));
                g.fillPath(hex);
                g.setColour(Colours::black.withAlpha(0.45f));
                g.strokePath(hex, PathStrokeType(0.5f));
                g.setGradientFill(ColourGradient(Colour(0xff2a2927), pivot.x, pivot.y - 3.5f,
                                                 Colour(0xffa9a59e), pivot.x, pivot.y + 3.5f, false));
                fillCircle(g, pivot, 3.4f);

                // The bat: a chrome taper that grows towards its rounded tip, which leans out of the
                // panel towards the viewer.
                const float tipX = pivot.x + dir * 16.5f;
                Path lever;
                lever.startNewSubPath(pivot.x, pivot.y - 1.6f);
                lever.lineTo(tipX, pivot.y - 3.3f);
                lever.lineTo(tipX, pivot.y + 3.3f);
                lever.lineTo(pivot.x, pivot.y + 1.6f);
                lever.closeSubPath();
                lever.addEllipse(tipX - 3.4f, pivot.y - 3.6f, 6.8f, 7.2f);
                lever.setUsingNonZeroWinding(true);
                DropShadow(Colours::black.withAlpha(0.75f), 3, {1, 2}).drawForPath(g, lever);
                ColourGradient chrome(Colour(0xff6b6863), 0.0f, pivot.y - 3.6f, Colour(0xff3a3835), 0.0f,
                                      pivot.y + 3.6f, false);
                chrome.addColour(0.22, Colours::white);
                chrome.addColour(0.45, Colour(0xffc8c4bd));
                chrome.addColour(0.8, Colour(0xff7d7973));
                g.setGradientFill(chrome);
                g.fillPath(lever);
                g.setColour(Colours::black.withAlpha(0.4f));
                g.strokePath(lever, PathStrokeType(0.45f));
                ColourGradient cap(Colours::white.withAlpha(0.9f), tipX - dir * 0.8f, pivot.y - 1.6f,
                                   Colours::white.withAlpha(0.0f), tipX + dir * 2.0f, pivot.y + 2.0f, true);
                g.setGradientFill(cap);
                fillCircle(g, {tipX, pivot.y}, 3.2f);
            });
        out.drawImageAt(img, 0, state * h);
    }
    return strip;
}

//==============================================================================
// Logo: a two-stroke V monogram, cream and orange, on transparent ground.

Image renderLogo()
{
    return render(92, 86,
                  [](Graphics& g)
                  {
                      // A thick cream stroke and a thin orange one, the way a serif V is cut.
                      Path left, right;
                      left.startNewSubPath(12.0f, 10.0f);
                      left.lineTo(33.0f, 10.0f);
                      left.lineTo(49.0f, 56.0f);
                      left.lineTo(42.5f, 76.0f);
                      left.lineTo(38.0f, 76.0f);
                      left.closeSubPath();

                      right.startNewSubPath(52.0f, 60.0f);
                      right.lineTo(69.0f, 10.0f);
                      right.lineTo(80.0f, 10.0f);
                      right.lineTo(56.0f, 76.0f);
                      right.lineTo(46.5f, 76.0f);
                      right.closeSubPath();

                      // One shadow is cast from both strokes together and drawn before either. Two
                      // separate ones would let the second stroke throw its shadow onto the first
                      // across the gap of 4 pixels at the foot.
                      DropShadow(Colours::black.withAlpha(0.6f), 4, {0, 2})
                          .drawForPath(g,
                                       [&]
                                       {
                                           Path both(left);
                                           both.addPath(right);
                                           return both;
                                       }());

                      g.setGradientFill(ColourGradient(Colour(0xfff4efe6), 0.0f, 10.0f, Colour(0xffb9b2a6),
                                                       0.0f, 76.0f, false));
                      g.fillPath(left);
                      g.setGradientFill(ColourGradient(Colour(0xffffb877), 0.0f, 10.0f, Colour(0xffe8702a),
                                                       0.0f, 76.0f, false));
                      g.fillPath(right);

                      // A fine bevel on the top edges.
                      g.setColour(Colours::white.withAlpha(0.5f));
                      g.drawLine(12.5f, 10.5f, 32.5f, 10.5f, 1.0f);
                      g.drawLine(69.5f, 10.5f, 79.5f, 10.5f, 1.0f);
                  });
}

//==============================================================================
// Panel

struct KnobSpot
{
    Rectangle<float> editorBounds; // where the editor puts the knob, in design units
    // This has to equal the skirt radius that main gives the same knob's strip (62, 25 or 17). The
    // well and ticks are drawn around it, so a larger skirt in the strip would cover them.
    float skirtRadius;
    // A numbered knob gets 31 longer ticks and the figures 0 to 10; the others get 11 short ticks
    // and no figures.
    bool numbered;
};

Point<float> panelCentre(Rectangle<float> editorBounds)
{
    // Editor y values count from the top of the window and panel ones from below the bar: a centre
    // at 200 becomes 122. The x values are the same in both.
    return {editorBounds.getCentreX(), editorBounds.getCentreY() - panelTop};
}

Rectangle<float> toPanel(float x, float y, float w, float h)
{
    // Size and x pass through unchanged: the editor box at y = 372 with a height of 69 starts at
    // panel y = 294.
    return {x, y - panelTop, w, h};
}

void drawPlate(Graphics& g, const Path& shape, int64 seed)
{
    DropShadow(Colours::black.withAlpha(0.7f), 4, {0, 2}).drawForPath(g, shape);

    const auto b = shape.getBounds();
    g.setGradientFill(ColourGradient(plateLight, 0.0f, b.getY(), plateDark, 0.0f, b.getBottom(), false));
    g.fillPath(shape);

    // Fine horizontal brushing.
    {
        Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(shape);
        // Each plate has its own generator, so changing the height of one, and with it the count
        // of numbers drawn, leaves the grain of the others as it was. Different seeds keep the
        // plates from looking like copies.
        Random rnd(seed);
        // Steps of half a pixel are two whole rows on the enlarged canvas. Each step draws two
        // random numbers, first the strength and then light or dark; swapping them would change
        // the resulting bytes.
        for (float y = b.getY(); y < b.getBottom(); y += 0.5f)
        {
            const float alpha = rnd.nextFloat() * 0.05f;
            g.setColour((rnd.nextBool() ? Colours::white : Colours::black).withAlpha(alpha));
            g.fillRect(b.getX(), y, b.getWidth(), 0.5f);
        }
    }

    g.setColour(Colours::white.withAlpha(0.55f));
    g.strokePath(shape, PathStrokeType(0.8f), AffineTransform::translation(0.0f, 0.5f));
    g.setColour(Colours::black.withAlpha(0.55f));
    g.strokePath(shape, PathStrokeType(0.7f));
}

void drawEngravedLine(Graphics& g, Point<float> a, Point<float> b)
{
    g.setColour(Colours::black.withAlpha(0.55f));
    g.drawLine({a, b}, 1.2f);
    // The pale copy lies to the lower right of the dark line. With light from the upper left, that
    // is the wall of a groove that catches it.
    g.setColour(Colours::white.withAlpha(0.07f));
    g.drawLine({a.translated(0.8f, 1.0f), b.translated(0.8f, 1.0f)}, 0.8f);
}

void drawEngravedText(Graphics& g, const String& text, Rectangle<float> area, const Font& font, Colour ink)
{
    g.setFont(font);
    // The dark copy is drawn first and slightly higher, so that just its upper edge shows beyond
    // the ink.
    g.setColour(Colours::black.withAlpha(0.6f));
    g.drawText(text, area.translated(0.0f, -0.7f), Justification::centred, false);
    g.setColour(ink);
    g.drawText(text, area, Justification::centred, false);
}

void drawScrew(Graphics& g, Point<float> c, float angle)
{
    DropShadow(Colours::black.withAlpha(0.7f), 2, {0, 1}).drawForPath(g, circle(c, 5.0f));
    g.setGradientFill(ColourGradient(Colour(0xffc9c4bb), c.x - 3.0f, c.y - 4.0f, Colour(0xff3e3c39),
                                     c.x + 3.0f, c.y + 4.0f, false));
    fillCircle(g, c, 5.0f);
    Path slot;
    slot.addRectangle(-3.8f, -0.7f, 7.6f, 1.4f);
    slot.addRectangle(-0.7f, -3.8f, 1.4f, 7.6f);
    g.setColour(Colour(0xff1c1b1a));
    // The slot is built around the origin, turned there and then moved to the screw. Moving first
    // would swing it around the corner of the panel instead.
    g.fillPath(slot, AffineTransform::rotation(angle).translated(c));
}

void drawKnobScale(Graphics& g, const KnobSpot& k)
{
    const auto c = panelCentre(k.editorBounds);
    const float r = k.skirtRadius;

    // Recessed well.
    g.setGradientFill(
        ColourGradient(Colour(0xff0e0d0c), c.x, c.y - r, Colour(0xff2a2725), c.x, c.y + r, false));
    fillCircle(g, c, r + 3.5f);
    g.setColour(Colours::white.withAlpha(0.08f));
    g.drawEllipse(c.x - r - 3.5f, c.y - r - 3.0f, (r + 3.5f) * 2.0f, (r + 3.5f) * 2.0f, 0.8f);

    // 31 ticks over 300 degrees stand 10 degrees apart, and every third is long, which matches the
    // eleven figures 30 degrees apart. With 11 ticks, long ones at 0, 5 and 10 mark the two stops
    // and the centre.
    const int ticks = k.numbered ? 31 : 11;
    // For a large knob the ticks begin at 62 + 8 = 70, the long ones end at 78 and the figures are
    // centred at 89. For a radius of 25 the ticks run from 30 to 35 at most.
    const float inner = r + (k.numbered ? 8.0f : 5.0f);
    for (int i = 0; i < ticks; ++i)
    {
        const float a = knobStartAngle + (knobEndAngle - knobStartAngle) * (float)i / (float)(ticks - 1);
        const bool major = k.numbered ? (i % 3 == 0) : (i % 5 == 0);
        const float len = major ? (k.numbered ? 8.0f : 5.0f) : (k.numbered ? 4.5f : 3.0f);
        Path t;
        t.startNewSubPath(polar(c, inner, a));
        t.lineTo(polar(c, inner + len, a));
        g.setColour(Colours::black.withAlpha(0.6f));
        g.strokePath(t, PathStrokeType(major ? 1.8f : 1.2f), AffineTransform::translation(0.0f, -0.6f));
        g.setColour(panelInk.withAlpha(major ? 0.95f : 0.55f));
        g.strokePath(t, PathStrokeType(major ? 1.4f : 0.9f));
    }

    if (k.numbered)
    {
        for (int i = 0; i <= 10; ++i)
        {
            const float a = knobStartAngle + (knobEndAngle - knobStartAngle) * (float)i / 10.0f;
            const auto p = polar(c, inner + 19.0f, a);
            drawEngravedText(g, String(i), {p.x - 10.0f, p.y - 7.0f, 20.0f, 14.0f}, sans(11.5f, true),
                             panelInk.withAlpha(0.85f));
        }
    }
}

namespace layout = varnock::layout;

// Centres come from the editor's layout, so wells and scales follow when a knob moves there. The
// plates in renderPanel are literal coordinates and have to be moved by hand.
const KnobSpot knobSpots[] = {
    {layout::crust.toFloat(), 62.0f, true},   {layout::smash.toFloat(), 62.0f, true},
    {layout::preHp.toFloat(), 25.0f, false},  {layout::preLp.toFloat(), 25.0f, false},
    {layout::postLp.toFloat(), 25.0f, false}, {layout::postHp.toFloat(), 25.0f, false},
    {layout::mix.toFloat(), 17.0f, false},    {layout::output.toFloat(), 17.0f, false},
};

Image renderPanel()
{
    const int w = 1100, h = 444;

    // Brushed, slightly mottled charcoal, made at final resolution and blown up pixel for pixel.
    auto grain = newImage(w, h);
    {
        // Streaks, row tones and pixel noise share this one generator, so the order of the calls
        // is part of the result: one more or one fewer shifts everything after it.
        Random rnd(0x5eed0001);
        // The 64 extra values let the window of 32 run past the right edge: the highest index read
        // is 1099 + 32 = 1131 of 1164.
        std::vector<float> streak((size_t)(w + 64));
        const Noise1D mottle(0x5eed0002, 97);
        Image::BitmapData bd(grain, Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
        {
            for (auto& s : streak)
                s = rnd.nextFloat() - 0.5f;
            const float rowTone = (rnd.nextFloat() - 0.5f) * 0.012f;
            float run = 0.0f;
            for (int i = 0; i < 32; ++i)
                run += streak[(size_t)i];
            for (int x = 0; x < w; ++x)
            {
                // A running sum of 32 neighbours: one value enters and one leaves at each pixel,
                // so it need not be added up again. Since close pixels share most of their values,
                // the noise is drawn out into horizontal streaks. Values within half a unit of
                // zero keep the sum within 16, which is at most 0.128 in brightness.
                run += streak[(size_t)x + 32] - streak[(size_t)x];
                const float t = (float)y / (float)h;
                // The tone falls by 0.05 from top to bottom. The mottling is read along a slanted
                // line, about 77 pixels to a lattice step across and 48 down. Its argument stays
                // below 24, so the 97 values do not repeat on the panel.
                const float base =
                    0.185f - 0.05f * t + 0.012f * mottle.at((float)x * 0.013f + (float)y * 0.021f);
                const float v = base + rowTone + run * 0.008f + (rnd.nextFloat() - 0.5f) * 0.015f;
                bd.setPixelColour(x, y, Colour::fromFloatRGBA(v * 1.04f, v * 0.985f, v * 0.92f, 1.0f));
            }
        }
    }

    return render(
        w, h,
        [&](Graphics& g)
        {
            {
                Graphics::ScopedSaveState save(g);
                // Without interpolation each grain pixel becomes an even block of 4 x 4, which the
                // box filter turns back into the same pixel. Smoother scaling would blur the
                // grain. The saved state then restores the quality for the drawing that follows.
                g.setImageResamplingQuality(Graphics::lowResamplingQuality);
                g.drawImageAt(grain, 0, 0);
            }

            // Crisp top edge under the black bar, and a soft darkening towards the sides.
            g.setColour(Colours::white.withAlpha(0.14f));
            g.fillRect(0.0f, 0.0f, (float)w, 1.0f);
            g.setGradientFill(ColourGradient(Colours::black.withAlpha(0.35f), 0.0f, 1.0f,
                                             Colours::transparentBlack, 0.0f, 10.0f, false));
            g.fillRect(0.0f, 1.0f, (float)w, 10.0f);
            {
                ColourGradient vignette(Colours::transparentBlack, (float)w * 0.5f, (float)h * 0.45f,
                                        Colours::black.withAlpha(0.28f), 0.0f, (float)h * 0.45f, true);
                g.setGradientFill(vignette);
                g.fillRect(0, 0, w, h);
            }

            // Engraved frame and section lines.
            drawEngravedLine(g, {251.0f, 40.0f}, {251.0f, 372.0f});
            drawEngravedLine(g, {847.0f, 40.0f}, {847.0f, 372.0f});
            drawEngravedLine(g, {24.0f, 384.0f}, {1076.0f, 384.0f});

            // Section captions in light silk-screen.
            const auto caption = sans(11.0f, true).withExtraKerningFactor(0.25f);
            drawEngravedText(g, "PRE FILTER", {40.0f, 86.0f, 200.0f, 14.0f}, caption,
                             panelInk.withAlpha(0.75f));
            drawEngravedText(g, "POST FILTER", {858.0f, 86.0f, 200.0f, 14.0f}, caption,
                             panelInk.withAlpha(0.75f));
            drawEngravedText(g, "GAIN REDUCTION", {469.0f, 84.0f, 160.0f, 12.0f},
                             sans(8.5f, true).withExtraKerningFactor(0.2f), panelInk.withAlpha(0.6f));

            // Wordmark in the open space above the mix section.
            drawEngravedText(g, "VARNOCK", {449.0f, 104.0f, 200.0f, 30.0f},
                             sans(22.0f, true).withExtraKerningFactor(0.32f), panelInk.withAlpha(0.9f));
            drawEngravedText(g, String(CharPointer_UTF8("SATURATION  \xc2\xb7  COMPRESSION")),
                             {429.0f, 134.0f, 240.0f, 14.0f}, sans(8.5f, true).withExtraKerningFactor(0.2f),
                             pointerOrange.withAlpha(0.85f));

            // Meter bezel around the gain-reduction needle.
            {
                const auto meter =
                    toPanel(layout::needle.x, layout::needle.y, layout::needle.width, layout::needle.height);
                // Bezel, gap and corner screws are all derived from the layout's needle box, so
                // the frame follows the meter when it moves.
                const auto bezel = meter.expanded(6.0f);
                Path bezelPath = roundedRect(bezel, 6.0f);
                DropShadow(Colours::black.withAlpha(0.8f), 6, {0, 3}).drawForPath(g, bezelPath);
                g.setGradientFill(ColourGradient(Colour(0xff57544f), 0.0f, bezel.getY(), Colour(0xff161514),
                                                 0.0f, bezel.getBottom(), false));
                g.fillPath(bezelPath);
                g.setColour(Colours::white.withAlpha(0.2f));
                g.strokePath(roundedRect(bezel.reduced(0.5f), 5.5f), PathStrokeType(0.8f));
                g.setColour(Colour(0xff050505));
                g.fillRoundedRectangle(meter.expanded(1.5f), 3.5f);
                for (auto p :
                     {bezel.getTopLeft().translated(3.5f, 3.5f), bezel.getTopRight().translated(-3.5f, 3.5f),
                      bezel.getBottomLeft().translated(3.5f, -3.5f),
                      bezel.getBottomRight().translated(-3.5f, -3.5f)})
                {
                    g.setGradientFill(ColourGradient(Colour(0xffb8b2a8), p.x - 1.0f, p.y - 1.0f,
                                                     Colour(0xff2c2a28), p.x + 1.0f, p.y + 1.5f, false));
                    fillCircle(g, p, 1.6f);
                }
            }

            // Silk-screened label plates: the editor prints its labels in black on these.
            drawPlate(g, roundedRect({283.0f, 44.0f, 136.0f, 34.0f}, 5.0f), 11); // CRUST
            // Plates are given in panel coordinates and labels in window ones. The preview's label
            // from y = 124 to 154 falls at 46 to 76 here, inside the plate's 44 to 78.
            drawPlate(g, roundedRect({679.0f, 44.0f, 136.0f, 34.0f}, 5.0f), 12); // SMASH
            drawPlate(g, roundedRect({60.0f, 128.0f, 83.0f, 54.0f}, 5.0f), 13);  // pre HP
            drawPlate(g, roundedRect({69.0f, 268.0f, 85.0f, 51.0f}, 5.0f), 14);  // pre LP
            drawPlate(g, roundedRect({959.0f, 128.0f, 84.0f, 54.0f}, 5.0f), 15); // post HP
            drawPlate(g, roundedRect({950.0f, 268.0f, 85.0f, 51.0f}, 5.0f), 16); // post LP
            {
                // MIX and OUT side by side with the PH tab hanging between them.
                const float pts[][2] = {{449, 172}, {650, 172}, {650, 224}, {570, 224},
                                        {570, 267}, {528, 267}, {528, 224}, {449, 224}};
                // The loop knows the first point by comparing addresses: it must open the outline,
                // and the others extend it in order around the shape.
                Path outline;
                for (const auto& p : pts)
                    if (&p == pts)
                        outline.startNewSubPath(p[0], p[1]);
                    else
                        outline.lineTo(p[0], p[1]);
                outline.closeSubPath();
                // The corners are rounded on the finished outline, which also softens the two
                // inner ones where the tab meets the plate.
                drawPlate(g, outline.createPathWithRoundedCorners(5.0f), 17);
            }
            drawPlate(g, roundedRect({306.0f, 291.0f, 522.0f, 81.0f}, 6.0f), 18); // DRIVE, TYPE and ATK

            // Mounting recesses for the switches on the lower plate.
            auto recess = [&](Rectangle<float> r, float corner)
            {
                g.setColour(Colours::black.withAlpha(0.28f));
                g.fillRoundedRectangle(r, corner);
                g.setColour(Colours::white.withAlpha(0.45f));
                g.drawRoundedRectangle(r.translated(0.0f, 0.6f), corner, 0.7f);
                g.setColour(Colours::black.withAlpha(0.35f));
                g.drawRoundedRectangle(r, corner, 0.7f);
            };
            recess(toPanel(400, 372, 302, 69).reduced(0.0f), 6.0f);
            recess(toPanel(layout::phase.x, layout::phase.y, layout::phase.width, layout::phase.height)
                       .expanded(1.5f),
                   4.0f);

            // Knob wells and scales.
            for (const auto& k : knobSpots)
                drawKnobScale(g, k);

            // The status line runs along a dark channel at the bottom (editor y 474..516).
            {
                const Rectangle<float> channel(78.0f, 396.0f, 954.0f, 42.0f);
                g.setColour(Colour(0xff121110));
                g.fillRoundedRectangle(channel, 6.0f);
                g.setGradientFill(ColourGradient(Colours::black.withAlpha(0.7f), 0.0f, channel.getY(),
                                                 Colours::transparentBlack, 0.0f, channel.getY() + 7.0f,
                                                 false));
                g.fillRoundedRectangle(channel, 6.0f);
                g.setColour(Colours::white.withAlpha(0.09f));
                g.drawRoundedRectangle(channel.translated(0.0f, 0.8f), 6.0f, 0.8f);
                g.setColour(Colours::black.withAlpha(0.8f));
                g.drawRoundedRectangle(channel, 6.0f, 0.8f);
            }

            // Corner screws.
            drawScrew(g, {16.0f, 16.0f}, 0.3f);
            drawScrew(g, {1084.0f, 16.0f}, 1.1f);
            drawScrew(g, {16.0f, 428.0f}, 0.7f);
            drawScrew(g, {1084.0f, 428.0f}, 0.1f);
        });
}

//==============================================================================
// The history icons: two SVG documents, black only, the redo arrow the mirror of the undo arrow.

String historyIcon(bool mirrored)
{
    // Mirroring replaces x by 512 - x across the 512 wide view box: the arrow's tip moves from 146
    // to 366 and the centre of the arcs from 286 to 226.
    auto x = [mirrored](int v) { return String(mirrored ? 512 - v : v); };
    // A mirrored arc turns the other way, so the sweep flags swap as well. Each arc's ends are
    // exactly one diameter apart (360 - 188 = 2 * 86 and 324 - 224 = 2 * 50), so the flag alone
    // decides on which side it bulges; without the swap the curve would fold back towards the
    // arrowhead.
    const String sweepOut = mirrored ? "0" : "1", sweepIn = mirrored ? "1" : "0";
    const String d = "M " + x(146) + " 206 L " + x(204) + " 152 L " + x(204) + " 188 L " + x(286) +
                     " 188 A 86 86 0 0 " + sweepOut + " " + x(286) + " 360 L " + x(204) + " 360 L " + x(204) +
                     " 324 L " + x(286) + " 324 A 50 50 0 0 " + sweepIn + " " + x(286) + " 224 L " + x(204) +
                     " 224 L " + x(204) + " 260 Z";

    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 512 512\">\n"
           "  <circle cx=\"256\" cy=\"256\" r=\"192\" fill=\"none\" stroke=\"#000000\" "
           "stroke-width=\"32\"/>\n"
           "  <path fill=\"#000000\" d=\"" +
           d + "\"/>\n</svg>\n";
}

//==============================================================================
// Output

bool writeAtomically(const File& target, const std::function<bool(OutputStream&)>& write)
{
    // The data goes to a temporary file beside the target, which replaces it only after a complete
    // write. On an early return the target stays as it was and the temporary is removed when this
    // object goes out of scope.
    TemporaryFile temp(target);
    {
        FileOutputStream stream(temp.getFile());
        if (!stream.openedOk() || !write(stream))
            return false;
        // Output is buffered, so an error such as a full disk may appear only on flushing; the
        // status is read after that. The block then closes the stream before the file is moved
        // into place.
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool writePng(const File& target, const Image& image)
{
    return writeAtomically(target,
                           [&](OutputStream& s) { return PNGImageFormat().writeImageToStream(image, s); });
}

bool writeText(const File& target, const String& text)
{
    // The flags ask for neither UTF-16 nor a byte order mark, and the fixed line ending gives the
    // same bytes on each platform.
    return writeAtomically(target, [&](OutputStream& s) { return s.writeText(text, false, false, "\n"); });
}

// A composite of the window at design size as the editor will paint it, for looking at the art.
Image renderPreview(const std::map<String, Image>& art)
{
    // 522 rows are the bar's 78 and the panel's 444. Images are fetched with at(), which throws
    // for a name not in the map, so main must fill the map before calling this.
    auto img = newImage(1100, 522);
    Graphics g(img);
    g.fillAll(Colours::black);
    g.drawImageAt(art.at("panel.png"), 0, 78);
    g.drawImageWithin(art.at("logo.png"), 15 + 2, 20 + 2, 38, 34, RectanglePlacement::centred);

    auto frame = [&](const char* name, int frameH, int index, Rectangle<int> dest)
    {
        const auto& strip = art.at(name);
        // A frame is cut from the strip at index * frameH and scaled into the box: frame 40 of the
        // first knob starts at row 40 * 175 = 7000. The height passed in must equal that of the
        // rendered strip, or the cut would straddle two frames.
        g.drawImage(strip, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), 0, index * frameH,
                    strip.getWidth(), frameH);
    };
    frame("knob_crust.png", 175, 40, layout::crust);
    frame("knob_smash.png", 179, 90, layout::smash);
    frame("knob_prehp.png", 77, 0, layout::preHp);
    frame("knob_prelp.png", 81, 128, layout::preLp);
    frame("knob_postlp.png", 79, 100, layout::postLp);
    frame("knob_posthp.png", 78, 20, layout::postHp);
    // Both lower knobs share one strip, which main renders at the size of the output knob's box;
    // here each is scaled into its own box.
    frame("knob_small.png", 54, 128, layout::mix);
    frame("knob_small.png", 54, 64, layout::output);
    frame("needle.png", 56, 50, layout::needle);
    frame("switch_atk.png", 26, 0, layout::attack);
    frame("switch_phase.png", 19, 1, layout::phase);
    frame("type_1.png", 59, 0, layout::types[0]);
    frame("type_2.png", 61, 1, layout::types[1]);
    frame("type_3.png", 62, 0, layout::types[2]);
    frame("type_4.png", 61, 0, layout::types[3]);

    // The texts the editor prints over the panel.
    g.setColour(Colours::black);
    const auto label = sans(24.0f, true), value = sans(16.0f, false);
    struct Text
    {
        const char* text;
        Font font;
        Rectangle<int> r;
    };
    const Text texts[] = {
        {"HP", label, {70, 207, 60, 30}},
        {"20 Hz", value, {62, 239, 80, 18}},
        {"LP", label, {85, 347, 60, 30}},
        {"20.0 kHz", value, {71, 377, 80, 18}},
        {"HP", label, {974, 207, 60, 30}},
        {"412 Hz", value, {961, 239, 80, 18}},
        {"LP", label, {949, 347, 60, 30}},
        {"12.5 kHz", value, {952, 377, 80, 18}},
        {"MIX", label, {461, 252, 60, 30}},
        {"100 %", value, {451, 282, 80, 18}},
        {"OUT", label, {578, 252, 60, 30}},
        {"-12.0 dB", value, {568, 282, 80, 18}},
        {"CRUST", sans(32.5f, true), {276, 124, 150, 30}},
        {"SMASH", sans(32.5f, true), {672, 124, 150, 30}},
        {"DRIVE", label, {317, 404, 80, 30}},
        {"ATK", label, {739, 379, 60, 30}},
        {"F", value, {713, 413, 30, 18}},
        {"S", value, {785, 413, 30, 18}},
        {"PH", sans(16.0f, true), {530, 300, 40, 18}},
    };
    for (const auto& t : texts)
    {
        g.setFont(t.font);
        g.drawText(t.text, t.r, Justification::centred, true);
    }

    g.setColour(Colours::white.withAlpha((uint8)0xb2));
    g.setFont(sans(19.2f, false));
    g.drawText("CRUST: Drive into the saturation stage", Rectangle<int>(124, 480, 840, 30),
               Justification::centredLeft, true);
    g.setColour(Colours::white.withAlpha(0.8f));
    g.drawEllipse(88.0f, 482.0f, 26.0f, 26.0f, 1.5f);
    g.setColour(Colours::white.withAlpha(0.5f));
    g.drawRoundedRectangle(922.5f, 480.5f, 99.0f, 29.0f, 4.0f, 1.0f);
    g.setColour(Colours::white);
    g.setFont(sans(15.4f, true));
    g.drawText("BYPASS", Rectangle<int>(922, 478, 100, 30), Justification::centred, false);
    return img;
}

// Magnified sheets for inspection: frames 0, 64 and 128 of the strips, both states of the
// switches, and the logo on the top bar's black.
struct SheetItem
{
    const char* file;
    // The height of one frame before magnifying. As in renderPreview it has to match the strip,
    // since nothing checks it against the image.
    int frameH;
    std::vector<int> frames;
};

Image renderSheet(const std::map<String, Image>& art, const std::vector<SheetItem>& items, int zoom,
                  int width)
{
    int x = 10, y = 10, rowH = 0;
    // Places are worked out first and drawn later, because the height of the sheet is known only
    // after the last row is laid out. The stored pointers refer to images inside the map, which
    // stays unchanged during the call.
    std::vector<std::tuple<const Image*, int, Rectangle<int>>> placed;
    for (const auto& item : items)
    {
        const auto& strip = art.at(item.file);
        for (int index : item.frames)
        {
            const int w = strip.getWidth() * zoom, h = item.frameH * zoom;
            // A frame that would cross the right edge opens a new row below the tallest frame so
            // far. On the last sheet the second frame of type_1.png would end at 940 + 240 = 1180,
            // beyond 1100, so it goes to x = 10 and y = 10 + 236 + 10 = 256.
            if (x + w > width)
            {
                x = 10;
                y += rowH + 10;
                rowH = 0;
            }
            placed.emplace_back(&strip, index * item.frameH, Rectangle<int>(x, y, w, h));
            x += w + 10;
            rowH = jmax(rowH, h);
        }
    }

    auto img = newImage(width, y + rowH + 10);
    Graphics g(img);
    g.fillAll(Colour(0xff2e2a27));
    // Without interpolation each source pixel shows as a hard square, so single pixels can be
    // judged.
    g.setImageResamplingQuality(Graphics::lowResamplingQuality);
    for (const auto& [strip, srcY, dest] : placed)
    {
        // The logo is listed twice with the same frame. The first copy opens a row at x = 10 and
        // shows the sheet's own background through its clear parts; the second, at 10 + 368 + 10 =
        // 388, gets black beneath it. The test depends on that layout, so other items or another
        // width could change which copy is backed.
        if (strip == &art.at("logo.png") && dest.getX() > 10)
        {
            g.setColour(Colours::black);
            g.fillRect(dest);
        }
        g.drawImage(*strip, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), 0, srcY,
                    strip->getWidth(), dest.getHeight() / zoom);
    }
    return img;
}

std::vector<Image> renderContactSheets(const std::map<String, Image>& art)
{
    const std::vector<int> ends{0, 64, 128}, both{0, 1};
    return {
        renderSheet(art, {{"knob_crust.png", 175, ends}, {"knob_smash.png", 179, ends}}, 2, 1150),
        renderSheet(art,
                    {{"knob_prehp.png", 77, ends},
                     {"knob_prelp.png", 81, ends},
                     {"knob_postlp.png", 79, ends},
                     {"knob_posthp.png", 78, ends},
                     {"knob_small.png", 54, ends},
                     {"needle.png", 56, ends}},
                    4, 1000),
        renderSheet(art,
                    {{"switch_atk.png", 26, both},
                     {"switch_phase.png", 19, both},
                     {"type_1.png", 59, both},
                     {"type_2.png", 61, both},
                     {"type_3.png", 62, both},
                     {"type_4.png", 61, both},
                     {"logo.png", 86, {0, 0}}},
                    4, 1100),
    };
}
} // namespace

int main(int argc, char* argv[])
{
    // One argument or three are accepted. A wrong call returns 2, while failures to create the
    // folder or write a file return 1, so a script can tell them apart.
    if (argc != 2 && !(argc == 4 && String(argv[2]) == "--preview"))
    {
        std::cerr << "usage: varnock-art <output folder> [--preview <composite.png>]" << std::endl;
        return 2;
    }

    // Declared before the images so that it is destroyed after them: JUCE stays initialised for as
    // long as fonts and images are in use.
    const ScopedJuceInitialiser_GUI juce;
    // An absolute argument is used as it stands; a relative one counts from the current directory.
    const File folder = File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!folder.createDirectory())
    {
        std::cerr << "varnock-art: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    std::map<String, Image> art;
    // The values after the size are the radii of skirt, body and face, the number of flutes, the
    // pointer's width and the shadow. The final argument is the seed, a different one for each
    // strip so that no two share their grain.
    art["knob_crust.png"] = renderKnobStrip(
        {layout::crust.width, layout::crust.height, 62.0f, 47.0f, 39.0f, 44, 3.6f, 12.0f}, 101);
    art["knob_smash.png"] = renderKnobStrip(
        {layout::smash.width, layout::smash.height, 62.0f, 47.0f, 39.0f, 44, 3.6f, 12.0f}, 102);
    art["knob_prehp.png"] = renderKnobStrip(
        {layout::preHp.width, layout::preHp.height, 25.0f, 19.5f, 15.5f, 20, 2.2f, 6.0f}, 103);
    art["knob_prelp.png"] = renderKnobStrip(
        {layout::preLp.width, layout::preLp.height, 25.0f, 19.5f, 15.5f, 20, 2.2f, 6.0f}, 104);
    art["knob_postlp.png"] = renderKnobStrip(
        {layout::postLp.width, layout::postLp.height, 25.0f, 19.5f, 15.5f, 20, 2.2f, 6.0f}, 105);
    art["knob_posthp.png"] = renderKnobStrip(
        {layout::postHp.width, layout::postHp.height, 25.0f, 19.5f, 15.5f, 20, 2.2f, 6.0f}, 106);
    art["knob_small.png"] = renderKnobStrip(
        {layout::output.width, layout::output.height, 17.0f, 13.5f, 10.5f, 16, 1.8f, 5.0f}, 107);
    art["needle.png"] = renderNeedleStrip();
    art["panel.png"] = renderPanel();
    art["switch_atk.png"] = renderAttackSwitch();
    art["switch_phase.png"] = renderPhaseSwitch();
    // Width and height of one frame; the strip is twice as high. The preview and the contact
    // sheets repeat these heights as literals, so a change here must be made there too.
    art["type_1.png"] = renderTypeButton(60, 59, "I");
    art["type_2.png"] = renderTypeButton(61, 61, "II");
    art["type_3.png"] = renderTypeButton(62, 62, "III");
    art["type_4.png"] = renderTypeButton(62, 61, "IV");
    art["logo.png"] = renderLogo();

    bool ok = true;
    for (const auto& [name, image] : art)
        ok = writePng(folder.getChildFile(name), image) && ok;
    // The write stands before ok in the expression, so it is always attempted: after one failure
    // the remaining files are still written, and ok stays false. With the operands swapped, the
    // first failure would skip the rest.
    ok = writeText(folder.getChildFile("icon_undo.svg"), historyIcon(false)) && ok;
    ok = writeText(folder.getChildFile("icon_redo.svg"), historyIcon(true)) && ok;

    if (argc == 4)
    {
        // The composite at design size and at half size, and a magnified sheet of single frames.
        const auto target = File::getCurrentWorkingDirectory().getChildFile(argv[3]);
        const auto preview = renderPreview(art);
        ok = writePng(target, preview) && ok;
        // The extra pictures take their names from the target: art.png is joined by art-half.png
        // and by art-sheet1.png to art-sheet3.png in the same folder. The half size is an exact
        // average of 2 x 2 pixels.
        ok = writePng(target.getSiblingFile(target.getFileNameWithoutExtension() + "-half.png"),
                      downsample(preview, 2)) &&
             ok;
        int n = 0;
        for (const auto& sheet : renderContactSheets(art))
            ok = writePng(target.getSiblingFile(target.getFileNameWithoutExtension() + "-sheet" +
                                                String(++n) + ".png"),
                          sheet) &&
                 ok;
    }

    if (!ok)
    {
        std::cerr << "varnock-art: could not write every file into " << folder.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
