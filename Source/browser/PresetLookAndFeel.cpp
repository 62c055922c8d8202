/*
 * Styles a combo box and paints the rows of the list it opens. The constructor fills the
 * look-and-feel's colour table, which inherited drawing reads and the row painter consults for
 * some of its colours, the others being literals. Opening the box first asks for the popup
 * options, which decide where the list appears; its background is then painted, and the rows over
 * it. The painters share one corner radius, zero by default, which gives square corners.
 */
#include "browser/PresetLookAndFeel.h"

#include "widgets/EditorFonts.h"

PresetLookAndFeel::PresetLookAndFeel()
{
    // The inherited box drawing still runs; transparent outline and fill let whatever lies behind
    // the box show through.
    setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour(juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::ComboBox::textColourId, juce::Colours::white);
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff3d392e));
}

void PresetLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(juce::Colour(0xff696969));
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, popupCornerRadius);
}

void PresetLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                          bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                          bool hasSubMenu, const juce::String& text,
                                          const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                          const juce::Colour*)
{
    if (isSeparator)
    {
        auto r = area.reduced(5, 0);
        // Centres a line one pixel high: in a row of height 9, 4 pixels are skipped, 1 is filled
        // and 4 remain.
        r.removeFromTop(juce::jmin(r.getHeight(), juce::roundToInt((float)r.getHeight() * 0.5f - 0.5f)));
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha((juce::uint8)0x4c));
        g.fillRoundedRectangle(r.removeFromTop(juce::jmin(r.getHeight(), 1)).toFloat(), popupCornerRadius);
        return;
    }

    auto r = area.reduced(1);
    auto colour = juce::Colours::white;
    // An inactive row gets no highlight even under the mouse, and its text stays white.
    if (isHighlighted && isActive)
    {
        g.setColour(juce::Colour(0xff000000));
        g.fillRoundedRectangle(r.toFloat(), popupCornerRadius);
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour(colour);

    // The side margin shrinks on narrow rows: a width of 60 gives 3, and 100 or more gives 5.
    r.reduce(juce::jmin(5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont().withExtraKerningFactor(0.08f);
    if (font.getHeight() > 36.0f)
        font.setHeight(36.0f);
    g.setFont(font);

    // The column is taken even without icon or tick, so ticked and unticked texts line up. An icon
    // adds a further gap of up to 7.
    const auto iconArea = r.removeFromLeft(juce::jmin(r.getWidth(), 18)).toFloat();
    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea,
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
        r.removeFromLeft(juce::jmin(r.getWidth(), 7));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea.reduced(iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // An ascent of 20 makes the arrow 12 high with its tip 7.2 to the right. Cutting its strip
        // off r keeps the text clear of it.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float)r.removeFromRight((int)arrowH).getX();
        const auto halfH = (float)r.getCentreY();
        juce::Path arrow;
        arrow.startNewSubPath(x, halfH - arrowH * 0.5f);
        arrow.lineTo(x + arrowH * 0.6f, halfH);
        arrow.lineTo(x, halfH + arrowH * 0.5f);
        g.strokePath(arrow, juce::PathStrokeType(2.0f));
    }

    r.removeFromRight(juce::jmin(r.getWidth(), 3));
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto f2 = font;
        f2.setHeight(f2.getHeight() * 0.75f);
        f2.setHorizontalScale(0.95f);
        g.setFont(f2);
        g.drawText(shortcutKeyText, r, juce::Justification::centredLeft, true);
    }
}

juce::Font PresetLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return varnock::makeFont(20.0f, juce::Font::plain, 0.08f);
}

juce::PopupMenu::Options PresetLookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box,
                                                                           juce::Label& label)
{
    // The framework divides the target area by the box's scale and lays the list out in the box's
    // units: every part of the area is given in screen pixels, so the list opens at the same place
    // relative to the box at every window size.
    const auto screen = label.getScreenBounds();
    const float scale = juce::Component::getApproximateScaleFactorForComponent(&box);
    // The later calls override the inherited minimum width and target area and keep the other
    // options. At scale 1.5 the target starts 75 pixels right of the label and is 750 wide.
    return LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label)
        .withMinimumWidth(800)
        .withTargetScreenArea({screen.getX() + juce::roundToInt(50.0f * scale), screen.getY(),
                               juce::roundToInt(500.0f * scale), screen.getHeight()});
}
