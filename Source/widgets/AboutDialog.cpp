/*
 * Draws the About panel as one component whose only child is the website link; the close cross is
 * just an area, computed by closeArea() and used alike for clicks, hover and painting. A click on
 * it and Escape both end in close(), which hides the panel before it calls onClose. Escape depends
 * on keyboard focus, so the panel tries to take it each time its visibility or its parents change.
 */
#include "widgets/AboutDialog.h"

#include "widgets/EditorArt.h"
#include "widgets/EditorFonts.h"

using varnock::makeFont;

#ifndef VARNOCK_WEBSITE_ADDRESS
#error "VARNOCK_WEBSITE_ADDRESS comes from the build (CMake cache variable of the same name)"
#endif
#ifndef VARNOCK_DEVELOPER_NAME
#error "VARNOCK_DEVELOPER_NAME comes from the build (CMake cache variable of the same name)"
#endif

namespace
{
const juce::Colour background{0xff1a1a1a}, labelGrey{0xff888888}, buildGrey{0xff666666};

juce::Font labelFont()
{
    return makeFont(11.0f, juce::Font::bold, 0.14f);
}
} // namespace

juce::String AboutDialog::websiteAddress()
{
    return VARNOCK_WEBSITE_ADDRESS;
}

juce::String AboutDialog::developerName()
{
    return VARNOCK_DEVELOPER_NAME;
}

// Fixed at compile time, so each slice of a universal macOS binary names its own family.
juce::String AboutDialog::buildName()
{
#if JUCE_INTEL
    return "Intel";
#elif JUCE_ARM
    return "ARM";
#else
    return "Generic";
#endif
}

AboutDialog::AboutDialog() : build(buildName())
{
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);
    websiteLink.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible(websiteLink);

    // Straight from the embedded bytes: the dialog may outlive every cached copy.
    const auto& info = varnock::artImageInfo(varnock::ArtImage::logo);
    // Bytes that do not decode leave an invalid image, and paint() then skips the logo.
    logo = juce::ImageFileFormat::loadFrom(info.data, (size_t)info.dataSize);
}

// The cross sits in a 45 pixel corner square, inset by 12 on each side: a width of 340 gives x =
// 307 and an area of 21 by 21. A side under 24 pixels shrinks the area to nothing, and an empty
// area contains no point, so no click can hit it.
juce::Rectangle<int> AboutDialog::closeArea(int width, int height) noexcept
{
    const int s = std::min(width, 45), t = std::min(height, 45);
    return {width - s + 12, 12, std::max(0, s - 24), std::max(0, t - 24)};
}

void AboutDialog::close()
{
    setVisible(false);
    if (onClose)
        onClose();
}

void AboutDialog::mouseMove(const juce::MouseEvent& e)
{
    const bool over = closeArea(getWidth(), getHeight()).contains(e.getPosition());
    if (over == closeHovered)
        return;
    closeHovered = over;
    repaint();
}

void AboutDialog::mouseDown(const juce::MouseEvent& e)
{
    if (closeArea(getWidth(), getHeight()).contains(e.getPosition()))
        close();
}

bool AboutDialog::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    close();
    return true;
}

void AboutDialog::grabFocusWhenVisible()
{
    // Escape only reaches a dialog that holds the keyboard focus.
    if (isVisible() && isShowing())
        grabKeyboardFocus();
}

void AboutDialog::visibilityChanged()
{
    // Hiding lands here too; the visibility test keeps a hidden panel from taking the focus.
    grabFocusWhenVisible();
}

void AboutDialog::parentHierarchyChanged()
{
    // Covers a panel made visible before it was added to a window, when isShowing() was still
    // false.
    grabFocusWhenVisible();
}

void AboutDialog::resized()
{
    // The link fills the bottom 40 pixel strip less 8 above and below: at 340 by 290 it gets y =
    // 258 and 300 by 24.
    const int b = std::min(getHeight(), 40);
    websiteLink.setBounds(20, getHeight() - b + 8, std::max(0, getWidth() - 40), std::max(0, b - 16));
}

void AboutDialog::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();

    // Rounded corners show the dimmed window behind, not a square of the panel colour.
    g.setColour(background);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 12.0f);

    {
        // A faint wash of the accent in three soft pools.
        juce::Graphics::ScopedSaveState saved(g);
        // Each pool is painted over the whole bounds, so this clip keeps the wash out of the
        // corners; it ends with the saved state, before the border is drawn.
        juce::Path rounded;
        rounded.addRoundedRectangle(0.0f, 0.0f, w, h, 12.0f);
        g.reduceClipRegion(rounded);

        const auto tint = juce::Colour::fromHSV(accent.getHue(), accent.getSaturation() * 0.4f, 0.5f, 1.0f);
        struct Pool
        {
            float x, y, radius;
            juce::uint8 alpha;
        };
        // Centres are fractions of the panel, radii are pixels: at 340 by 290 the first pool is
        // centred on (68, 43.5).
        const Pool pools[] = {
            {0.2f, 0.15f, 140.0f, 0x1f}, {0.8f, 0.3f, 120.0f, 0x1a}, {0.5f, 0.8f, 150.0f, 0x1a}};
        for (const auto& p : pools)
        {
            const juce::Point<float> centre(p.x * w, p.y * h);
            g.setGradientFill(juce::ColourGradient(tint.withAlpha(p.alpha), centre,
                                                   tint.withAlpha((juce::uint8)0),
                                                   centre.translated(p.radius, 0.0f), true));
            g.fillRect(getLocalBounds());
        }
    }

    g.setColour(accent);
    // A 2 pixel stroke is centred on its path, so an inset of 1 keeps it inside the bounds.
    g.drawRoundedRectangle(1.0f, 1.0f, std::max(0.0f, w - 2.0f), std::max(0.0f, h - 2.0f), 12.0f, 2.0f);

    const auto cross = closeArea(getWidth(), getHeight()).toFloat().getCentre();
    g.setColour(closeHovered ? juce::Colours::white : labelGrey);
    g.drawLine(cross.x - 7.0f, cross.y - 7.0f, cross.x + 7.0f, cross.y + 7.0f, 2.0f);
    g.drawLine(cross.x + 7.0f, cross.y - 7.0f, cross.x - 7.0f, cross.y + 7.0f, 2.0f);

    if (logo.isValid())
    {
        // The width follows the image's proportions: a 200 by 50 logo becomes 128 by 32.
        const float logoHeight = 32.0f, logoWidth = 32.0f * (float)logo.getWidth() / (float)logo.getHeight();
        g.setOpacity(1.0f);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(logo, {(float)(int)((w - logoWidth) * 0.5f), 22.0f, logoWidth, logoHeight});
    }

    g.setColour(accent.withAlpha((juce::uint8)0x33));
    g.drawLine(25.0f, 64.0f, w - 25.0f, 64.0f, 1.0f);

    const juce::String rows[][2] = {
        {"Plugin", "VarNock V3"},
        {"Version", "1.0"},
        {"DSP & Code", developerName()},
        {"GUI", developerName()},
    };
    // Rows step by 26, at 78, 104, 130 and 156, which puts the build line at 186.
    int y = 78;
    for (const auto& row : rows)
    {
        g.setFont(labelFont());
        g.setColour(labelGrey);
        g.drawText(row[0].toUpperCase(), 30, y, 100, 22, juce::Justification::centredLeft, true);
        g.setFont(makeFont(13.0f, juce::Font::bold, 0.06f));
        g.setColour(juce::Colours::white);
        g.drawText(row[1], 135, y, 200, 22, juce::Justification::centredLeft, true);
        y += 22 + 4;
    }

    y += 4;
    g.setFont(labelFont());
    g.setColour(buildGrey);
    g.drawText("BUILD: " + build.toUpperCase(), 30, y, 250, 22, juce::Justification::centredLeft, true);
}

//==============================================================================
AboutDialog::WebsiteLink::WebsiteLink() : openUrl([](const juce::URL& url) { url.launchInDefaultBrowser(); })
{
}

void AboutDialog::WebsiteLink::mouseEnter(const juce::MouseEvent&)
{
    // No hover flag is kept; paint() asks isMouseOver(), so entering and leaving only need a
    // redraw.
    repaint();
}

void AboutDialog::WebsiteLink::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void AboutDialog::WebsiteLink::mouseDown(const juce::MouseEvent&)
{
    if (openUrl)
        openUrl(juce::URL(websiteAddress()));
}

void AboutDialog::WebsiteLink::paint(juce::Graphics& g)
{
    g.setFont(makeFont(12.0f, juce::Font::bold, 0.08f));
    g.setColour(isMouseOver() ? colour : colour.withAlpha((juce::uint8)0xb2));
    g.drawText(websiteAddress().toUpperCase(), getLocalBounds(), juce::Justification::centred, true);
}
