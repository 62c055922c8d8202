/*
 * Draws and runs the two popup lists of the preset browser and the dimming behind them. Categories
 * go in through setCategories; opening a row turns that category into menu items, hands them to
 * the preset list and places the list beside the row. A chosen preset travels back as its flat
 * position through onItemSelected to the owner's callback, after which both lists close. Both
 * lists share one highlight rule: a row in selectedIndex (keyboard or current preset) wins over
 * hoveredIndex (mouse), and -1 means none. After a heart click, updateCategories replaces the rows
 * while keeping scroll offset and open category, whereas setCategories starts afresh.
 */
#include "browser/PresetBrowserPopups.h"

#include "presets/FavoritesManager.h"
#include "widgets/EditorFonts.h"

#include <cmath>
#include <limits>

namespace
{
// A key pressed with a modifier is left unhandled by both lists, so JUCE goes on to offer it to
// the parent components.
bool noModifiers(const juce::KeyPress& key)
{
    const auto m = key.getModifiers();
    return !(m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown());
}

// Faint dots from a fixed seed: the same pattern on every paint.
void sprinkleNoise(juce::Graphics& g, juce::int64 seed, int dots, float width, float height, float size,
                   float maxAlpha)
{
    // Every dot draws x, y and then opacity from the generator in that order, so an extra draw or
    // another order would change the whole pattern.
    juce::Random random(seed);
    for (int i = 0; i < dots; ++i)
    {
        const auto x = random.nextFloat() * width, y = random.nextFloat() * height;
        g.setColour(juce::Colours::white.withAlpha(random.nextFloat() * maxAlpha));
        g.fillEllipse(x, y, size, size);
    }
}

// The cached background drawn at the pixel density it will be shown at, so the scaled window stays sharp.
template <typename Draw>
void paintCached(juce::Graphics& g, juce::Component& c, juce::Image& cache, Draw&& draw)
{
    // Never below one pixel per unit, so a window scaled down still gets a full-size image.
    const auto density = std::max(1.0f, juce::Component::getApproximateScaleFactorForComponent(&c));
    const int pw = juce::roundToInt((float)c.getWidth() * density),
              ph = juce::roundToInt((float)c.getHeight() * density);
    // Leaving here for an empty component also keeps the divisions by width and height below from
    // dividing by zero.
    if (pw <= 0 || ph <= 0)
        return;
    // Pixel size is the sole reason to redraw. Whatever draw() paints must therefore depend on
    // nothing but the size; hover, selection or row contents put in there would go stale.
    if (!cache.isValid() || cache.getWidth() != pw || cache.getHeight() != ph)
    {
        cache = juce::Image(juce::Image::ARGB, pw, ph, true);
        juce::Graphics ig(cache);
        // Scaled by the rounded pixel size, not by the density, so the drawing ends exactly at the
        // image's edge. A width of 101 at density 1.25 gives 126 pixels and a factor of 126 / 101.
        ig.addTransform(
            juce::AffineTransform::scale((float)pw / (float)c.getWidth(), (float)ph / (float)c.getHeight()));
        draw(ig);
    }
    g.drawImage(cache, c.getLocalBounds().toFloat());
}
} // namespace

//==============================================================================
DimmedOverlay2::~DimmedOverlay2() = default;

// The callback may delete this overlay, as the preset box's hideMenu does, so nothing here may
// touch a member after the call.
void DimmedOverlay2::mouseDown(const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void DimmedOverlay2::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(alpha));
}

//==============================================================================
PresetSubMenu::PresetSubMenu() : font(varnock::makeFont(14.0f, juce::Font::plain, 0.08f))
{
    setWantsKeyboardFocus(true);
}

PresetSubMenu::~PresetSubMenu()
{
    stopTimer();
}

// The preset list passes its padding and no header; the category list's version does the reverse,
// with no padding and its header height.
varnock::rows::Geometry PresetSubMenu::geometry() const
{
    return {rowHeight, padding, 0, getHeight()};
}

juce::Rectangle<int> PresetSubMenu::rowBounds(int row) const
{
    return {0, rowTop(row), rowWidth(), rowHeight};
}

// The hit area of the heart that paint draws, centred on the same point: with a row width of 300
// it spans x 245 to 261 and the heart sits at 253. Move one and the other must follow, since
// hovering and clicking both test this box.
juce::Rectangle<int> PresetSubMenu::heartBox(int row) const
{
    const int cy = rowTop(row) + rowHeight / 2;
    return {rowWidth() - 55, cy - 8, 16, 16};
}

// Takes the rows of a newly opened category. The list grows with its rows up to maxHeight and
// scrolls beyond that. It is called before the list is placed and shown, so the work that needs a
// visible list is deferred to the end.
void PresetSubMenu::setItems(juce::Array<MenuItem> rows)
{
    items = std::move(rows);
    const int rowsHeight = items.size() * rowHeight + 2 * padding;
    setContentHeight(rowsHeight, true);
    setSize(listWidth, std::min(maxHeight, rowsHeight));
    updateScrollBar();
    // Both are positions in the old rows and would light an unrelated row in the new ones.
    hoveredIndex = heartHoveredIndex = -1;
    // A new list starts at its current preset; keyboard focus arriving without one starts at the first
    // row. A row picked in the list shown before means nothing here.
    selectedIndex = -1;
    for (int i = 0; i < items.size() && selectedIndex < 0; ++i)
        if (items.getReference(i).isCurrent)
            selectedIndex = i;
    // Covers a category with no current preset while the list already holds the focus: focusGained
    // will not run again to pick a row.
    if (selectedIndex < 0 && hasKeyboardFocus(false) && !items.isEmpty())
        selectedIndex = 0;
    repaint();
    // Restarts the count for timerCallback, which also covers a list reopened while the timer is
    // still running.
    timerTicks = 0;
    startTimer(20);

    // Runs once the caller has positioned and shown the list. By then it may have been closed or
    // deleted again, hence the safe pointer and the visibility test.
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<PresetSubMenu>(this)]
        {
            if (safe == nullptr || !safe->isVisible())
                return;
            if (safe->isMouseOver(true))
                safe->hoveredIndex = safe->rowAt(safe->getMouseXYRelative().y);
            for (int i = 0; i < safe->items.size(); ++i)
                if (safe->items.getReference(i).isCurrent)
                {
                    // Scrolling waits until now, when the list has its final size and place. The
                    // first current row wins if several match.
                    safe->scrollIntoView(i);
                    safe->selectedIndex = i;
                    break;
                }
            safe->repaint();
        });
}

// Swaps the rows of a list that is already open, without the timer or the jump to the current
// preset that setItems brings.
void PresetSubMenu::updateItems(juce::Array<MenuItem> rows)
{
    // The same list with new hearts (or a row fewer in Favorites): the view stays where the user left it.
    const int keptOffset = getScrollOffset(), keptSelection = selectedIndex;
    items = std::move(rows);
    const int rowsHeight = items.size() * rowHeight + 2 * padding;
    setContentHeight(rowsHeight, false);
    setSize(listWidth, std::min(maxHeight, rowsHeight));
    // Restored after the new content height and size are set, since those two decide how far the
    // list can scroll.
    restoreOffset(keptOffset);
    // A selection past the new end is dropped: with row 4 selected in a list that shrinks from
    // five rows to four, nothing stays selected.
    selectedIndex = juce::isPositiveAndBelow(keptSelection, items.size()) ? keptSelection : -1;
    hoverUnderMouse();
}

// Unlike hoverUnder, this leaves the selected row alone and works out the heart under the mouse as
// well.
void PresetSubMenu::hoverUnderMouse()
{
    // What the mouse is over now, not the row that was there before the rows (or the list) moved.
    hoveredIndex = heartHoveredIndex = -1;
    const auto mouse = getMouseXYRelative();
    if (isMouseOver(true) && getLocalBounds().contains(mouse))
    {
        hoveredIndex = rowAt(mouse.y);
        if (hoveredIndex >= 0 && heartBox(hoveredIndex).contains(mouse))
            heartHoveredIndex = hoveredIndex;
    }
    repaint();
}

// A strip up to 12 wide at the right edge, 5 short of the top and bottom. A list of 300 x 400 gets
// x 288, y 5, width 12 and height 390; the clamps keep very small lists from getting negative
// sizes.
juce::Rectangle<int> PresetSubMenu::scrollBarBounds() const
{
    const int w = getWidth();
    return {w - std::min(12, w), 5, std::max(0, std::min(12, w)), std::max(0, getHeight() - 10)};
}

// Entering a row takes the highlight from the selected one; leaving the list clears just the
// hover, so a selected row stays lit.
void PresetSubMenu::hoverUnder(juce::Point<int> p)
{
    const int row = getLocalBounds().contains(p) ? rowAt(p.y) : -1;
    if (row != hoveredIndex)
    {
        hoveredIndex = row;
        if (row >= 0)
            selectedIndex = -1;
        repaint();
    }
}

void PresetSubMenu::timerCallback()
{
    // Rows appear under a resting mouse: follow it until it moves or for a third of a second.
    if (++timerTicks > 16)
    {
        // The 17th call ends it, so the mouse is followed for 16 calls 20 ms apart, about 320 ms.
        stopTimer();
        return;
    }
    // With the keyboard in use, a resting mouse must not take the highlight away from the selected
    // row.
    if (!hasKeyboardFocus(true))
        hoverUnder(getMouseXYRelative());
}

void PresetSubMenu::mouseMove(const juce::MouseEvent& e)
{
    // Real movement takes over from the timer's guesses about a resting mouse.
    stopTimer();
    const int row = rowAt(e.y);
    if (row < 0)
    {
        // The padding above and below the rows: nothing there answers a click, so nothing is lit.
        setMouseCursor(juce::MouseCursor::NormalCursor);
        if (hoveredIndex >= 0 || heartHoveredIndex >= 0)
        {
            hoveredIndex = heartHoveredIndex = -1;
            repaint();
        }
        return;
    }
    const bool overHeart = heartBox(row).contains(e.getPosition());
    setMouseCursor(overHeart ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    const int heartRow = overHeart ? row : -1;
    // Acting on a change alone avoids a repaint for each pixel of movement inside one row.
    if (row != hoveredIndex || heartRow != heartHoveredIndex)
    {
        hoveredIndex = row;
        heartHoveredIndex = heartRow;
        // The mouse now owns the highlight; a row left selected would win over the hover in paint
        // and in the choice made by Return.
        selectedIndex = -1;
        repaint();
    }
}

void PresetSubMenu::mouseExit(const juce::MouseEvent&)
{
    hoveredIndex = -1;
    heartHoveredIndex = -1;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    // With a row selected the highlight does not come from the hover, so losing the hover does not
    // move it.
    if (selectedIndex < 0)
        repaint();
}

void PresetSubMenu::mouseDown(const juce::MouseEvent& e)
{
    const int row = rowAt(e.y);
    if (row < 0)
        return;
    // A copy, not a reference: a heart click can run back through updateCategories into
    // updateItems, which replaces the items while this file is still in use.
    const auto item = items[row];
    if (heartBox(row).contains(e.getPosition()))
    {
        // Only the favourite changes; the browser stays open.
        if (onHeartClicked && item.file.existsAsFile())
        {
            onHeartClicked(item.file);
            repaint();
        }
        // A press on the heart ends here even when the file is gone, so it does not load the
        // preset by accident.
        return;
    }
    if (onItemSelected)
        onItemSelected(item.presetIndex);
}

// Return and Right both end here, using the selected row or, failing that, the hovered one. With
// neither, the row is -1 and nothing happens.
void PresetSubMenu::chooseKeyboardRow(bool onlyIfNotCurrent)
{
    const int row = selectedIndex >= 0 ? selectedIndex : hoveredIndex;
    if (!juce::isPositiveAndBelow(row, items.size()))
        return;
    // Right on the current preset does nothing, while Return chooses it again.
    if (onlyIfNotCurrent && items.getReference(row).isCurrent)
        return;
    // The choice closes the browser, so it waits until the key press has been fully handled. The
    // position is captured now: rows replaced in the meantime cannot change what was chosen.
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<PresetSubMenu>(this),
         index = items.getReference(row).presetIndex]
        {
            if (safe != nullptr && safe->isVisible() && safe->onItemSelected)
                safe->onItemSelected(index);
        });
}

// Up and Down move selectedIndex and drop the hover, starting from the hovered row when none is
// selected. Both stop at the ends of the list instead of wrapping around.
bool PresetSubMenu::keyPressed(const juce::KeyPress& key)
{
    if (!noModifiers(key))
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
        chooseKeyboardRow(false);
    else if (code == juce::KeyPress::rightKey)
        chooseKeyboardRow(true);
    else if (code == juce::KeyPress::upKey)
    {
        // Up starts at the hovered row and then moves: hovered 3 selects 2, and with none hovered
        // row 0 is selected.
        if (selectedIndex < 0)
            selectedIndex = std::max(0, hoveredIndex);
        if (selectedIndex > 0)
            --selectedIndex;
        // A leftover hover would win over the selection the next time focusGained runs.
        hoveredIndex = -1;
        scrollIntoView(selectedIndex);
        repaint();
    }
    else if (code == juce::KeyPress::downKey)
    {
        if (selectedIndex < 0)
            selectedIndex = hoveredIndex; // none hovered: before the first row
        // From hovered row 3 this selects 4; from -1 it selects row 0. On the last row, or in an
        // empty list, nothing moves.
        if (selectedIndex < items.size() - 1)
            ++selectedIndex;
        hoveredIndex = -1;
        scrollIntoView(selectedIndex);
        repaint();
    }
    else if (code == juce::KeyPress::leftKey)
    {
        if (onBack)
            onBack();
    }
    else if (code == juce::KeyPress::escapeKey)
    {
        if (onCloseAll)
            onCloseAll();
    }
    else
        return false;
    // A handled key is consumed even when it moved nothing, so Down on the last row does not reach
    // the parent.
    return true;
}

// Makes sure the keyboard has a row to start from: the hovered row first, then the current preset,
// then the first row. An empty list keeps -1.
void PresetSubMenu::focusGained(FocusChangeType)
{
    if (selectedIndex < 0)
    {
        if (hoveredIndex >= 0)
            selectedIndex = hoveredIndex;
        else
        {
            for (int i = 0; i < items.size() && selectedIndex < 0; ++i)
                if (items.getReference(i).isCurrent)
                    selectedIndex = i;
            if (selectedIndex < 0 && !items.isEmpty())
                selectedIndex = 0;
        }
        hoveredIndex = -1;
    }
    else if (hoveredIndex >= 0 && hoveredIndex != selectedIndex)
    {
        // The row under the mouse beats an older selection: selected 2 and hovered 5 leaves 5
        // selected.
        selectedIndex = hoveredIndex;
    }
    repaint();
}

void PresetSubMenu::focusLost(FocusChangeType)
{
    repaint();
}

// Paints in layers: the cached background, then the visible rows clipped to the row width, then a
// faint line across the top. Anything that changes with hover, selection or hearts belongs in the
// row loop, not in the cached part.
void PresetSubMenu::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto W = (float)rowWidth();

    paintCached(g, *this, background,
                [&](juce::Graphics& bg)
                {
                    // Shades laid from the outside in, from opacity 0 at i = 15 to 0.35 at i = 0.
                    // The image ends at the component's bounds and the opaque body goes on top, so
                    // they remain visible just outside the rounded corners.
                    for (int i = 15; i >= 0; --i)
                    {
                        const float t = 1.0f - (float)i / 15.0f;
                        bg.setColour(juce::Colours::black.withAlpha(0.35f * t * t));
                        bg.fillRoundedRectangle(-(float)i / 2.0f, -(float)i / 2.0f,
                                                std::max(0.0f, w + (float)i), std::max(0.0f, h + (float)i),
                                                6.0f);
                    }
                    bg.setColour(juce::Colour(0xff4d4d4d));
                    bg.fillRoundedRectangle(0.0f, 0.0f, w, h, 6.0f);
                    sprinkleNoise(bg, 24, 200, W, h, 0.8f, 0.025f);
                    bg.setGradientFill(juce::ColourGradient(juce::Colour(0x331a1a1a), W / 2.0f, 0.0f,
                                                            juce::Colour(0x660f0f0f), W / 2.0f, h, false));
                    bg.fillRoundedRectangle(0.0f, 0.0f, W, h, 6.0f);
                    bg.setColour(juce::Colour(0x0dffffff));
                    bg.drawRoundedRectangle(0.5f, 0.5f, std::max(0.0f, W - 1.0f), std::max(0.0f, h - 1.0f),
                                            6.0f, 1.0f);
                });

    {
        juce::Graphics::ScopedSaveState clip(g);
        // Keeps rows out of the strip to the right of the row width, and the top line drawn after
        // this block outside the clip.
        g.reduceClipRegion(0, 0, (int)W, (int)h);
        const int highlighted = selectedIndex >= 0 ? selectedIndex : hoveredIndex;
        g.setFont(font);
        for (int i = 0; i < items.size(); ++i)
        {
            const auto& item = items.getReference(i);
            const int top = rowTop(i);
            // Rows scrolled out of view cost no drawing.
            if (!rowShows(top))
                continue;
            const auto rowY = (float)top;
            const bool lit = i == highlighted;
            float x0 = 0.0f, rw = W;
            // The lit row's content starts 2 further right, past its accent bar, while x0 + rw
            // still equals W, so items placed from the right edge stay put.
            if (lit)
            {
                g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2d2d2d), 0.0f, rowY,
                                                       juce::Colour(0xff262626), W, rowY, false));
                g.fillRect(0.0f, rowY, W, (float)rowHeight);
                g.setColour(juce::Colour(0x99ff9944));
                g.fillRect(0.0f, rowY, std::min(W, 2.0f), (float)rowHeight);
                x0 = 2.0f;
                rw = W - 2.0f;
            }
            else if (item.isCurrent)
            {
                g.setColour(juce::Colour(0xff1f1f1f));
                g.fillRect(0.0f, rowY, W, (float)rowHeight);
            }
            // Drawn after the highlight, so a current row that is also lit shows this wider, solid
            // bar over the thin one.
            if (item.isCurrent)
            {
                g.setColour(juce::Colour(0xffff9944));
                g.fillRect(0.0f, rowY, 3.0f, (float)rowHeight);
            }

            const auto marker = juce::Colour(lit || item.isCurrent ? 0xb2ffffff : 0x66ffffff);
            g.setColour(marker);
            g.drawRoundedRectangle(12.0f, rowY + 10.0f, 12.0f, 12.0f, 2.0f, 1.2f);
            g.fillEllipse(16.5f, rowY + 14.5f, 3.0f, 3.0f);

            g.setColour(juce::Colour(item.isCurrent ? 0xffffffff : lit ? 0xe6ffffff : 0xa6ffffff));
            // The name stops short of the heart: with W = 300 it is at most 190 wide and ends at
            // 225, or 227 when lit, while the heart's box starts at 245. Longer names are cut with
            // an ellipsis.
            g.drawText(item.name,
                       juce::Rectangle<float>(x0 + 35.0f, rowY,
                                              std::min(std::max(0.0f, rw - 70.0f), W - 110.0f),
                                              (float)rowHeight),
                       juce::Justification::centredLeft, true);

            const float hx = W - 47.0f, hy = rowY + 16.0f;
            juce::Path heart;
            // Starts at the notch, runs down the left side to the tip 6.48 below the centre and
            // mirrors back up the right side.
            heart.startNewSubPath(hx, hy + 2.16f);
            heart.cubicTo(hx, hy - 1.44f, hx - 6.4f, hy - 3.6f, hx - 6.4f, hy);
            heart.cubicTo(hx - 6.4f, hy + 3.6f, hx, hy + 6.48f, hx, hy + 6.48f);
            heart.cubicTo(hx, hy + 6.48f, hx + 6.4f, hy + 3.6f, hx + 6.4f, hy);
            heart.cubicTo(hx + 6.4f, hy - 3.6f, hx, hy - 1.44f, hx, hy + 2.16f);
            heart.closeSubPath();
            const bool heartHovered = i == heartHoveredIndex;
            if (item.isFavorite)
            {
                g.setColour(juce::Colour(0xffff6b6b).withAlpha(heartHovered ? 1.0f : 0.85f));
                g.fillPath(heart);
            }
            else
            {
                g.setColour(juce::Colour(heartHovered ? 0xb2ffffff : 0x66ffffff));
                g.strokePath(heart, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered,
                                                         juce::PathStrokeType::butt));
            }

            if (item.isCurrent)
            {
                // Puts the tick to the right of the heart: for W = 300, X is 300 - 35 - 8 + 17.5 =
                // 274.5, past the heart's box that ends at 261.
                const float bw = std::min(rw, 35.0f);
                const float X = x0 + rw - bw - 8.0f + bw / 2.0f, Y = rowY + 8.0f;
                g.setColour(juce::Colour(0xffff9944));
                g.fillEllipse(X, Y, 16.0f, 16.0f);
                juce::Path check;
                check.startNewSubPath(X + 4.0f, Y + 8.0f);
                check.lineTo(X + 7.0f, Y + 10.0f);
                check.lineTo(X + 12.0f, Y + 5.0f);
                g.setColour(juce::Colour(0xff121212));
                g.strokePath(check, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved,
                                                         juce::PathStrokeType::rounded));
            }

            // A divider between rows, so the last one has none.
            if (i < items.size() - 1 && W > 30.0f)
            {
                g.setColour(juce::Colour(0x08ffffff));
                g.fillRect(15.0f, rowY + 31.0f, W - 30.0f, 1.0f);
            }
        }
    }
    if (w > 0.0f)
    {
        g.setColour(juce::Colour(0x0dffffff));
        g.fillRect(0.0f, 1.0f, w, 1.0f);
    }
}

//==============================================================================
ModernPresetMenu::ModernPresetMenu()
    : subMenu(std::make_unique<PresetSubMenu>()), font(varnock::makeFont(15.0f, juce::Font::plain, 0.05f))
{
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    // Clicking a preset or a heart leaves the focus where it is; the preset list gets it through
    // explicit grabs.
    subMenu->setMouseClickGrabsKeyboardFocus(false);

    subMenu->onBack = [this] { onBackFromSubMenu(); };
    // onClose is looked up when the key is pressed, because the owner sets it after construction.
    subMenu->onCloseAll = [this]
    {
        if (onClose)
            onClose();
    };
}

ModernPresetMenu::~ModernPresetMenu() = default;

void ModernPresetMenu::setOnPresetSelected(std::function<void(int)> callback)
{
    onPresetSelected = std::move(callback);
    subMenu->onItemSelected = [this](int position)
    {
        // The callback may close the browser; the list object itself stays.
        if (onPresetSelected)
            onPresetSelected(position);
        // The preset box already hides the browser in its own callback, and repeating that changes
        // nothing. For a callback that leaves the browser open, these calls do the closing.
        closeSubMenu();
        if (onClose)
            onClose();
    };
}

// For a fresh opening: no row is hovered, selected or open afterwards. The content height counts
// the rows alone, while the component's height adds the header and padding before the cap at
// maxHeight.
void ModernPresetMenu::setCategories(varnock::Catalogue newCategories, int newCurrentIndex)
{
    categories = std::move(newCategories);
    currentIndex = newCurrentIndex;
    const int rowsHeight = (int)categories.size() * rowHeight;
    setContentHeight(rowsHeight, true);
    setSize(listWidth, std::min(maxHeight, 2 * padding + headerHeight + rowsHeight));
    hoveredIndex = selectedIndex = expandedIndex = -1;
    updateScrollBar();
    repaint();
}

void ModernPresetMenu::updateCategories(varnock::Catalogue newCategories, int newCurrentIndex)
{
    // The open category is found again by name: Favorites may have come or gone above it.
    const auto openName = juce::isPositiveAndBelow(expandedIndex, (int)categories.size())
                              ? categories[(size_t)expandedIndex].name
                              : juce::String();
    // Visibility, offset and open name are read before the categories are replaced; afterwards
    // expandedIndex may point at another category.
    const bool listShown = subMenu->isVisible();
    const int keptOffset = getScrollOffset();
    categories = std::move(newCategories);
    currentIndex = newCurrentIndex;
    const int rowsHeight = (int)categories.size() * rowHeight;
    setContentHeight(rowsHeight, false);
    setSize(listWidth, std::min(maxHeight, 2 * padding + headerHeight + rowsHeight));
    restoreOffset(keptOffset);

    // With Favorites, Bass and Lead listed and Bass open at 1, losing Favorites makes this find
    // Bass at 0.
    int reopen = -1;
    for (size_t i = 0; i < categories.size() && reopen < 0; ++i)
        if (categories[i].name == openName)
            reopen = (int)i;
    hoveredIndex = -1;
    if (!juce::isPositiveAndBelow(selectedIndex, (int)categories.size()))
        selectedIndex = -1;
    // The open category has gone, or no list was showing: there is nothing to refill, and going on
    // would make a hidden list visible.
    if (reopen < 0 || !listShown)
    {
        closeSubMenu();
        return;
    }
    // Compared before expandedIndex is overwritten, so a selection on the open category moves
    // along with it.
    if (selectedIndex == expandedIndex)
        selectedIndex = reopen;
    expandedIndex = reopen;
    subMenu->updateItems(rowsOf(reopen));
    // Done again because the row may have moved and the list's height may have changed.
    positionSubMenu(reopen);
    subMenu->hoverUnderMouse(); // the list may have moved with its row
    repaint();
}

// Builds the menu items from the category's names, positions and files, which are parallel arrays
// read at the same index. The category must be in range; both callers make sure of it.
juce::Array<PresetSubMenu::MenuItem> ModernPresetMenu::rowsOf(int category) const
{
    const auto& c = categories[(size_t)category];
    juce::Array<PresetSubMenu::MenuItem> rows;
    for (int i = 0; i < c.presetNames.size(); ++i)
    {
        PresetSubMenu::MenuItem item;
        item.name = c.presetNames[i];
        item.presetIndex = c.presetIndices[i];
        item.isCurrent = item.presetIndex == currentIndex;
        item.file = c.presetFiles[i];
        // Without a favourites manager every heart is drawn as an outline.
        item.isFavorite = favorites != nullptr && favorites->isFavorite(item.file);
        rows.add(item);
    }
    return rows;
}

varnock::rows::Geometry ModernPresetMenu::geometry() const
{
    return {rowHeight, 0, headerHeight, visibleHeight()};
}

// Spans the full width, scroll bar strip included, so that positionSubMenu puts the preset list
// beyond the menu's edge.
juce::Rectangle<int> ModernPresetMenu::rowBounds(int row) const
{
    return {0, rowTop(row), getWidth(), rowHeight};
}

// Hides the preset list but keeps its rows. It also forgets which category was open, so a caller
// that still needs the index must read it first.
void ModernPresetMenu::closeSubMenu()
{
    subMenu->setVisible(false);
    expandedIndex = -1;
    repaint();
}

// Opens a category's presets, or refills them if that category is already open. A row outside the
// list is ignored.
void ModernPresetMenu::showSubMenu(int category)
{
    if (!juce::isPositiveAndBelow(category, (int)categories.size()))
        return;
    if (category != expandedIndex)
        closeSubMenu();
    // Set after closeSubMenu, which resets it to -1.
    expandedIndex = category;
    subMenu->setItems(rowsOf(category));
    positionSubMenu(category); // after the rows: its height decides how far it may sit down
    repaint();
}

// The preset list is added beside this menu in the same parent, not inside it, because it lies
// outside the menu's bounds. Without a parent it is not shown, which is why keyPressed checks
// visibility before moving the focus.
void ModernPresetMenu::positionSubMenu(int category)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    // Beside the category row, so that its first row lines up with it; in the window, at its scale.
    const auto row = rowBounds(category).translated(getX(), getY());
    if (subMenu->getParentComponent() != parent)
        parent->addChildComponent(*subMenu);
    // Sharing the menu's transform lets both lists be placed in the same unscaled units.
    subMenu->setTransform(getTransform());
    // The lists live inside the window, which would cut off what hangs below it: a list beside a low
    // row moves up just far enough to end inside the window.
    const int lowest = bottomOfParent() - edgeGap - subMenu->getHeight();
    // With the window's bottom at 600 and a list 300 high, a row at 500 puts the list at 300 -
    // edgeGap instead of beside the row. A list too tall to fit starts at edgeGap, keeping its top
    // in view.
    subMenu->setTopLeftPosition(row.getRight() + 5,
                                std::max(edgeGap, std::min(row.getY() - PresetSubMenu::padding, lowest)));
    subMenu->setAlwaysOnTop(true);
    subMenu->setVisible(true);
    // Comes to the front without taking the keyboard focus; callers decide that themselves.
    subMenu->toFront(false);
}

// Without a parent there is no limit to respect: the result is huge, yet halved so that sums with
// it do not overflow. A parent 900 high at scale 1.5 gives 600.
int ModernPresetMenu::bottomOfParent() const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return std::numeric_limits<int>::max() / 2;
    // The parent's bottom edge in the lists' own (unscaled) units.
    float x = 0.0f, y = (float)parent->getHeight();
    getTransform().inverted().transformPoint(x, y);
    return (int)std::floor(y);
}

juce::Rectangle<int> ModernPresetMenu::scrollBarBounds() const
{
    const int w = getWidth();
    // The height cannot go negative: a visible height of 300 gives 290, and one below 10 gives 0.
    return {w - std::min(12, w), 41, std::max(0, std::min(12, w)), std::max(10, visibleHeight()) - 10};
}

// Keeps the open preset list beside its category row when the rows move. The visibility test
// matters because positionSubMenu would show a hidden list.
void ModernPresetMenu::scrolled()
{
    if (expandedIndex >= 0 && subMenu->isVisible())
        positionSubMenu(expandedIndex);
}

// Selects without a range check, so callers must pass an existing row.
void ModernPresetMenu::selectRowAndScroll(int row)
{
    selectedIndex = row;
    hoveredIndex = -1;
    scrollIntoView(row);
    repaint();
}

void ModernPresetMenu::mouseMove(const juce::MouseEvent& e)
{
    // After Left has closed the preset list, one move event is swallowed. The list vanishing over
    // a resting mouse can cause such an event, which would take the highlight from the category
    // just returned to.
    if (keyboardMode)
    {
        keyboardMode = false;
        return;
    }
    const int row = rowAt(e.y);
    if (row != hoveredIndex)
    {
        // Over the header the row is -1, so moving there from a hovered row clears the highlight
        // altogether.
        hoveredIndex = row;
        selectedIndex = -1;
        repaint();
    }
}

void ModernPresetMenu::mouseEnter(const juce::MouseEvent& e)
{
    const int row = rowAt(e.y);
    // Entering over the header leaves a keyboard selection as it is.
    if (row >= 0)
    {
        hoveredIndex = row;
        selectedIndex = -1;
        repaint();
    }
}

void ModernPresetMenu::mouseExit(const juce::MouseEvent&)
{
    hoveredIndex = -1;
    if (selectedIndex < 0)
        repaint();
}

void ModernPresetMenu::mouseDown(const juce::MouseEvent& e)
{
    const int row = rowAt(e.y);
    if (row >= 0)
    {
        // A press on the open category fills its list again rather than closing it.
        showSubMenu(row);
        return;
    }
    // The header and the padding below the rows close the browser.
    closeSubMenu();
    if (onClose)
        onClose();
}

bool ModernPresetMenu::keyPressed(const juce::KeyPress& key)
{
    if (!noModifiers(key))
        return false;
    const int code = key.getKeyCode();
    const int last = (int)categories.size() - 1;
    if (code == juce::KeyPress::upKey)
    {
        // Same start as in the preset list: hovered 3 leads to 2, and no highlight leads to row 0.
        int row = selectedIndex >= 0 ? selectedIndex : std::max(0, hoveredIndex);
        if (row > 0)
            --row;
        if (last >= 0)
            selectRowAndScroll(row);
    }
    else if (code == juce::KeyPress::downKey)
    {
        int row = selectedIndex >= 0 ? selectedIndex : hoveredIndex;
        // With nothing highlighted Down is consumed without effect, unlike in the preset list,
        // where it goes to the first row.
        if (row < 0)
            return true;
        if (row < last)
            ++row;
        selectRowAndScroll(row);
    }
    else if (code == juce::KeyPress::rightKey)
    {
        const int row = selectedIndex >= 0 ? selectedIndex : hoveredIndex;
        // Right on a category that is already open changes nothing, not even the focus.
        if (row >= 0 && row != expandedIndex)
        {
            showSubMenu(row);
            if (subMenu->isVisible())
                subMenu->grabKeyboardFocus();
        }
    }
    else if (code == juce::KeyPress::escapeKey)
    {
        closeSubMenu();
        if (onClose)
            onClose();
    }
    else if (code != juce::KeyPress::leftKey)
        return false;
    // Left has no action here but counts as handled, so it does not travel on to the parent.
    return true;
}

// Gives the keyboard a starting row. A category selected beforehand, as the preset box does when
// opening, is kept.
void ModernPresetMenu::focusGained(FocusChangeType)
{
    if (selectedIndex < 0 && !categories.empty())
    {
        hoveredIndex = -1;
        selectedIndex = 0;
    }
    repaint();
}

void ModernPresetMenu::focusLost(FocusChangeType)
{
    repaint();
}

void ModernPresetMenu::onBackFromSubMenu()
{
    // Read first, because closeSubMenu clears it.
    const int open = expandedIndex;
    closeSubMenu();
    if (isShowing())
        grabKeyboardFocus();
    // Done after the focus grab, whose focusGained may have selected the first row; here the
    // category that was open gets the selection back.
    if (open >= 0)
    {
        selectedIndex = open;
        hoveredIndex = -1;
        keyboardMode = true;
        repaint();
    }
}

// The header, its icon and its title are part of the cached background, as they depend on the size
// alone. Category rows are drawn on top at each paint.
void ModernPresetMenu::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto W = (float)rowWidth();
    const float hh = std::min(h, (float)headerHeight);

    paintCached(g, *this, background,
                [&](juce::Graphics& bg)
                {
                    // Opacity runs from 0 at i = 20 through 0.0875 at i = 10 to 0.35 at i = 0,
                    // each shape one unit smaller per side than the one before.
                    for (int i = 20; i >= 0; --i)
                    {
                        const float t = 1.0f - (float)i / 20.0f;
                        bg.setColour(juce::Colours::black.withAlpha(0.35f * t * t));
                        bg.fillRoundedRectangle(-(float)i, -(float)i, std::max(0.0f, w + 2.0f * (float)i),
                                                std::max(0.0f, h + 2.0f * (float)i), 8.0f);
                    }
                    bg.setColour(juce::Colour(0xff1f1f1f));
                    bg.fillRoundedRectangle(0.0f, 0.0f, w, h, 8.0f);
                    sprinkleNoise(bg, 42, 300, W, h, 1.0f, 0.09f);
                    bg.setColour(juce::Colour(0xff151515));
                    bg.fillRect(0.0f, 0.0f, w, hh);
                    bg.setColour(juce::Colour(0x1affffff));
                    bg.fillRect(0.0f, hh - 1.0f, w, 1.0f);
                    bg.setColour(juce::Colour(0xb2ffffff));
                    for (float x : {15.0f, 19.5f, 24.0f})
                        for (float y : {12.0f, 16.5f, 21.0f})
                            bg.fillRoundedRectangle(x, y, 3.0f, 3.0f, 1.0f);
                    bg.setColour(juce::Colours::white);
                    bg.setFont(varnock::makeFont(16.0f, juce::Font::bold));
                    bg.drawText("CATEGORIES",
                                juce::Rectangle<float>(35.0f, 0.0f, std::max(0.0f, w - 35.0f), hh - 1.0f),
                                juce::Justification::centredLeft, true);
                });

    juce::Graphics::ScopedSaveState clip(g);
    // Scrolled rows must not paint over the header, which is already in the background, nor over
    // the strip right of the row width.
    g.reduceClipRegion(0, headerHeight, (int)W, std::max(0, (int)h - headerHeight));
    const int highlighted = selectedIndex >= 0 ? selectedIndex : hoveredIndex;
    for (int i = 0; i < (int)categories.size(); ++i)
    {
        const auto& c = categories[(size_t)i];
        const int top = rowTop(i);
        if (!rowShows(top))
            continue;
        const auto rowY = (float)top;
        const bool open = i == expandedIndex;
        // The open category stays lit while another row is hovered or selected, so two rows can be
        // lit at once.
        const bool active = i == highlighted || open;
        const float cy = rowY + 19.0f;
        if (active)
        {
            g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2d2d2d), 0.0f, rowY,
                                                   juce::Colour(0xff252525), W, rowY, false));
            g.fillRect(0.0f, rowY, W, (float)rowHeight);
        }
        float x0 = 0.0f, rw = W;
        if (open)
        {
            g.setColour(juce::Colour(0xffff9944));
            g.fillRect(0.0f, rowY, std::min(W, 3.0f), (float)rowHeight);
            x0 = 3.0f;
            rw = W - 3.0f;
        }

        // The heart icon hangs on this exact name; a category called anything else gets the
        // folder.
        if (c.name == "Favorites")
        {
            juce::Path heart;
            heart.startNewSubPath(25.0f, cy + 2.7f);
            heart.cubicTo(25.0f, cy - 1.8f, 17.8f, cy - 4.5f, 17.8f, cy);
            heart.cubicTo(17.8f, cy + 4.5f, 25.0f, cy + 8.1f, 25.0f, cy + 8.1f);
            heart.cubicTo(25.0f, cy + 8.1f, 32.2f, cy + 4.5f, 32.2f, cy);
            heart.cubicTo(32.2f, cy - 4.5f, 25.0f, cy - 1.8f, 25.0f, cy + 2.7f);
            heart.closeSubPath();
            g.setColour(juce::Colour(active ? 0xffff6b6b : 0xd9ff6b6b));
            g.fillPath(heart);
        }
        else
        {
            juce::Path folder;
            folder.addRoundedRectangle(18.0f, rowY + 15.0f, 14.0f, 10.0f, 2.0f);
            folder.addRoundedRectangle(18.0f, rowY + 13.0f, 5.6f, 4.0f, 2.0f);
            g.setColour(juce::Colour(active ? 0xe6ffffff : 0x80ffffff));
            g.fillPath(folder);
        }

        g.setFont(font);
        g.setColour(juce::Colour(active ? 0xffffffff : 0xbfffffff));
        g.drawText(c.name,
                   juce::Rectangle<float>(x0 + 42.0f, rowY, std::min(std::max(0.0f, rw - 84.0f), W - 50.0f),
                                          (float)rowHeight),
                   juce::Justification::centredLeft, true);

        // The preset count is centred in a box ending 20 from the row's right edge: x 220 to 260
        // for W = 280. Since x0 + rw equals W, it does not shift when the category opens.
        const float bw = std::min(rw, 40.0f);
        g.setColour(juce::Colour(0x66ffffff));
        g.setFont(font.withHeight(13.0f));
        g.drawText(juce::String(c.presetNames.size()),
                   juce::Rectangle<float>(x0 + rw - bw - 20.0f, rowY, bw, (float)rowHeight),
                   juce::Justification::centred, true);

        juce::Path chevron;
        chevron.startNewSubPath(W - 23.0f, cy - 3.0f);
        chevron.lineTo(W - 20.0f, cy);
        chevron.lineTo(W - 23.0f, cy + 3.0f);
        g.setColour(juce::Colour(active ? 0xb2ffffff : 0x4cffffff));
        g.strokePath(chevron,
                     juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        if (i < (int)categories.size() - 1)
        {
            g.setColour(juce::Colour(0x0dffffff));
            // The divider ends before the middle of the count box: for W = 280 it runs from 15, or
            // 18 on the open row, to 225.
            g.fillRect(x0 + 15.0f, rowY + 37.0f, std::max(0.0f, rw - bw - 30.0f), 1.0f);
        }
    }
}
