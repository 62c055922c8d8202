/*
 * Draws the heart, logo and history icons and turns mouse events into clicks. The base class keeps
 * the hover flag and repaints when it changes; the paint methods read that flag to choose a
 * brighter colour or opacity. A release inside the bounds runs onClick, which HistoryIconButton
 * lets through only while enabled.
 */
#include "widgets/IconButtons.h"

namespace
{
// Only a release inside the bounds counts: a press dragged off and let go outside does nothing.
bool releasedInside(const juce::Component& c, const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    return p.x >= 0 && p.y >= 0 && p.x < c.getWidth() && p.y < c.getHeight();
}

// Stops at 0, so a component smaller than its margins gets an empty drawing area and not a
// negative one.
float less(int size, int n)
{
    return (float)std::max(0, size - n);
}
} // namespace

//==============================================================================
void IconButtonBase::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void IconButtonBase::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void IconButtonBase::mouseUp(const juce::MouseEvent& e)
{
    // An unset onClick is skipped, since calling an empty std::function throws.
    if (releasedInside(*this, e) && onClick)
        onClick();
}

//==============================================================================
void HeartFavButton::paint(juce::Graphics& g)
{
    const float w = less(getWidth(), 6), h = less(getHeight(), 6);
    // Taking 6 off the size and adding 3 to the centre leaves a margin of 3 on every side: a width
    // of 30 gives w = 24 and cx = 15.
    const float cx = 0.5f * w + 3.0f, cy = 0.5f * h + 3.0f;

    juce::Path heart;
    heart.startNewSubPath(cx, cy + 0.35f * h);
    // The left half runs from the bottom tip up to the notch, and the next curve mirrors it about
    // cx back to the tip. With h = 24 and cy = 15 the tip is at 23.4 and the notch at 11.4.
    heart.cubicTo(cx - 0.55f * w, cy - 0.10f * h, cx - 0.25f * w, cy - 0.45f * h, cx, cy - 0.15f * h);
    heart.cubicTo(cx + 0.25f * w, cy - 0.45f * h, cx + 0.55f * w, cy - 0.10f * h, cx, cy + 0.35f * h);
    heart.closeSubPath();

    if (isFavorite)
    {
        g.setColour(juce::Colour(hovered ? 0xffff6b6b : 0xd9ff6b6b));
        g.fillPath(heart);
    }
    else
    {
        g.setColour(juce::Colour(hovered ? 0x99ffffff : 0x4cffffff));
        g.strokePath(heart,
                     juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

//==============================================================================
void QMLogoButton::paint(juce::Graphics& g)
{
    if (!logo.isValid())
        return;

    g.setOpacity(hovered ? 1.0f : 0.7f);
    const juce::Rectangle<float> area(2.0f, 2.0f, (float)(int)less(getWidth(), 4),
                                      (float)(int)less(getHeight(), 4));
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(logo, area, juce::RectanglePlacement::centred);
}

//==============================================================================
void HistoryIconButton::mouseUp(const juce::MouseEvent& e)
{
    if (isEnabled())
        IconButtonBase::mouseUp(e);
}

void HistoryIconButton::paint(juce::Graphics& g)
{
    if (icon == nullptr)
        return;

    // The address of the icon tells whether the copies are current, so recolouring the same
    // drawable in place would not refresh them.
    if (colouredFrom != icon.get())
    {
        // Both copies start from the untouched original: replaceColour looks for black, which
        // would be gone from an icon already turned white.
        enabledIcon = icon->createCopy();
        enabledIcon->replaceColour(juce::Colours::black, juce::Colours::white);
        disabledIcon = icon->createCopy();
        disabledIcon->replaceColour(juce::Colours::black, juce::Colour(0xff666666));
        colouredFrom = icon.get();
    }

    const bool enabled = isEnabled();
    const juce::Rectangle<float> area(4.0f, 4.0f, less(getWidth(), 8), less(getHeight(), 8));
    (enabled ? enabledIcon : disabledIcon)
        ->drawWithin(g, area, juce::RectanglePlacement::centred, hovered && enabled ? 1.0f : 0.7f);
}
