// The browser's two lists on their own (heights, scroll bars, the row under a point, the heart box,
// the noise behind the rows) and the look of the OVX list.

#include "../../tools/MessagePump.h"
#include "browser/PresetBrowserPopups.h"
#include "browser/PresetLookAndFeel.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Builds `count` categories of one preset each, with `presetsInLast` in the last one. `position`
// is never reset between categories, so the indices are flat across the whole catalogue:
// categoriesOf(3, 2) gives 0, then 1, then 2 and 3. A count of 0 gives an empty catalogue. The
// files are paths only; nothing is created on disk.
varnock::Catalogue categoriesOf(int count, int presetsInLast = 1)
{
    varnock::Catalogue catalogue;
    int position = 0;
    for (int c = 0; c < count; ++c)
    {
        varnock::CategoryItem item;
        item.name = "Cat" + juce::String(c);
        const int presets = c == count - 1 ? presetsInLast : 1;
        for (int p = 0; p < presets; ++p)
        {
            item.presetNames.add("P" + juce::String(p));
            item.presetIndices.add(position++);
            item.presetFiles.add(juce::File("/nonexistent/" + item.name + "/P" + juce::String(p) + ".rcp"));
        }
        catalogue.push_back(item);
    }
    return catalogue;
}

// Row 1 is the current preset and row 2 the favourite, whatever the count, so a list of one row
// has neither and a list of two has no favourite. `presetIndex` equals the row number, which lets
// the tests below compare a chosen position directly with a row.
juce::Array<PresetSubMenu::MenuItem> rowsOf(int count)
{
    juce::Array<PresetSubMenu::MenuItem> rows;
    for (int i = 0; i < count; ++i)
    {
        PresetSubMenu::MenuItem item;
        item.name = "Preset " + juce::String(i);
        item.presetIndex = i;
        item.isCurrent = i == 1;
        item.isFavorite = i == 2;
        rows.add(item);
    }
    return rows;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // The size check comes first because the loops run over `a` alone; a larger `b` would
    // otherwise pass with its extra pixels never compared.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

TEST(BrowserLists, HeightsAndScrollBarsFollowTheNumberOfRows)
{
    struct Case
    {
        int categories, expectedHeight;
        bool scrolls;
    };
    // 2 x 7 padding + 36 header + 38 per row, at most 350; the rows have 350 - 36 = 314 to show in.
    for (const auto& c : {Case{1, 88, false}, Case{7, 316, false}, Case{8, 350, false}, Case{9, 350, true},
                          Case{20, 350, true}})
    {
        // Eight rows are the edge between the two limits: 14 + 36 + 8 x 38 = 354 is cut to 350,
        // yet the rows need only 304 of the 314 pixels, so no bar appears. Nine need 342 and
        // scroll.
        SCOPED_TRACE(c.categories);
        ModernPresetMenu menu;
        menu.setCategories(categoriesOf(c.categories), -1);
        EXPECT_EQ(menu.getWidth(), 270);
        EXPECT_EQ(menu.getHeight(), c.expectedHeight);
        EXPECT_EQ(menu.getScrollBar().isVisible(), c.scrolls);
    }

    struct Rows
    {
        int rows, expectedHeight;
        bool scrolls;
    };
    // 32 per row and 7 above and below, at most 300.
    for (const auto& c : {Rows{1, 46, false}, Rows{8, 270, false}, Rows{9, 300, true}, Rows{30, 300, true}})
    {
        // Here both limits meet at the same count: 8 rows take 14 + 256 = 270 and fit, 9 would
        // take 14 + 288 = 302, so the height is cut to 300 and the bar appears.
        SCOPED_TRACE(c.rows);
        PresetSubMenu list;
        list.setItems(rowsOf(c.rows));
        EXPECT_EQ(list.getWidth(), 270);
        EXPECT_EQ(list.getHeight(), c.expectedHeight);
        EXPECT_EQ(list.getScrollBar().isVisible(), c.scrolls);
    }
}

TEST(BrowserLists, TheRowUnderAPointFollowsTheScrolling)
{
    ModernPresetMenu menu;
    menu.setCategories(categoriesOf(12), -1);
    struct Case
    {
        int scroll, y, expectedRow;
    };
    // The expected row is (y - 36 + scroll) / 38, rounded down, and the header stays put above it.
    // With scroll 10, y 63 gives 37 / 38, row 0, and y 64 gives 38 / 38, row 1. At the end the
    // scroll is 142, so y 349 gives 455 / 38, row 11.
    const Case categoryCases[] = {
        {0, 0, -1},  {0, 35, -1},
        {0, 36, 0},  {0, 73, 0},
        {0, 74, 1},  {0, 349, 8},
        {10, 36, 0}, {10, 63, 0},
        {10, 64, 1}, {12 * 38 - 314, 349, 11}, // scrolled to the end: the last row at the bottom
    };
    for (const auto& c : categoryCases)
    {
        SCOPED_TRACE(juce::String(c.scroll) + " " + juce::String(c.y));
        // The synchronous notification makes the list take over the new offset before the call
        // returns; an asynchronous one would need the message loop to run first.
        menu.getScrollBar().setCurrentRangeStart(c.scroll, juce::sendNotificationSync);
        // A scroll bar keeps its range inside its limits, so a case with an impossible offset
        // would be tested at another one. The assertion stops the test there instead of reporting
        // misleading rows.
        ASSERT_EQ(menu.getScrollOffset(), c.scroll);
        EXPECT_EQ(menu.rowAt(c.y), c.expectedRow);
    }
    ModernPresetMenu few;
    few.setCategories(categoriesOf(3), -1);
    // Three rows end at 36 + 114 = 150, so y 149 is still row 2 and y 150 is already no row.
    EXPECT_EQ(few.rowAt(36 + 3 * 38 - 1), 2);
    EXPECT_EQ(few.rowAt(36 + 3 * 38), -1) << "the padding below the last row";

    PresetSubMenu list;
    list.setItems(rowsOf(12));
    // In this list the 7 pixels of padding scroll along with the rows, so the row is (y - 7 +
    // scroll) / 32. With scroll 20, y 18 gives 31 / 32, row 0, and y 19 gives row 1. The largest
    // scroll is 384 + 14 - 300 = 98: y 292 gives 383 / 32, row 11, while y 299 gives 390 / 32,
    // which is past the last row.
    const Case presetCases[] = {
        {0, 0, -1},
        {0, 6, -1},
        {0, 7, 0},
        {0, 38, 0},
        {0, 39, 1},
        {0, 299, 9},
        {20, 7, 0},
        {20, 18, 0},
        {20, 19, 1},
        {12 * 32 + 14 - 300, 292, 11},
        {12 * 32 + 14 - 300, 299, -1}, // the padding below the last row
    };
    for (const auto& c : presetCases)
    {
        SCOPED_TRACE(juce::String(c.scroll) + " " + juce::String(c.y));
        list.getScrollBar().setCurrentRangeStart(c.scroll, juce::sendNotificationSync);
        ASSERT_EQ(list.getScrollOffset(), c.scroll);
        EXPECT_EQ(list.rowAt(c.y), c.expectedRow);
    }
}

TEST(BrowserLists, TheHeartBoxKeepsClearOfTheScrollBar)
{
    struct Case
    {
        int rows, row, scroll;
        juce::Rectangle<int> expected;
    };
    // W - 55 .. W - 39 across, 16 tall around the row's middle; W is 10 narrower with the bar showing.
    const Case cases[] = {
        {3, 0, 0, {215, 15, 16, 16}},
        {3, 2, 0, {215, 79, 16, 16}},
        {12, 0, 0, {205, 15, 16, 16}},
        {12, 4, 30, {205, 143 - 30, 16, 16}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.rows) + " " + juce::String(c.row));
        PresetSubMenu list;
        list.setItems(rowsOf(c.rows));
        list.getScrollBar().setCurrentRangeStart(c.scroll, juce::sendNotificationSync);
        EXPECT_EQ(list.heartBox(c.row), c.expected);
        // The heart's middle lies in its own row.
        EXPECT_EQ(list.rowAt(c.expected.getCentreY()), c.row);
    }
}

TEST(BrowserLists, TheNoiseIsTheSameOnEveryPaintAndEveryFilling)
{
    ModernPresetMenu menu;
    menu.setCategories(categoriesOf(4), -1);
    // A snapshot paints the component afresh into an image, so no window is needed, and noise
    // drawn from a running random sequence would differ between two of them.
    const auto first = menu.createComponentSnapshot(menu.getLocalBounds());
    menu.repaint();
    EXPECT_TRUE(samePixels(first, menu.createComponentSnapshot(menu.getLocalBounds())));
    menu.setCategories(categoriesOf(4), -1); // a new opening
    EXPECT_TRUE(samePixels(first, menu.createComponentSnapshot(menu.getLocalBounds())));

    PresetSubMenu list;
    list.setItems(rowsOf(3));
    // The message loop does not run between the two pictures, so the selection that follows a
    // filling cannot make them differ.
    const auto firstList = list.createComponentSnapshot(list.getLocalBounds());
    list.setItems(rowsOf(3));
    EXPECT_TRUE(samePixels(firstList, list.createComponentSnapshot(list.getLocalBounds())));

    // The dots are there: below the last category row the background is not one flat colour.
    ModernPresetMenu one;
    one.setCategories(categoriesOf(1), -1);
    const auto image = one.createComponentSnapshot(one.getLocalBounds());
    std::set<juce::uint32> colours;
    // One category makes the menu 88 tall and its row ends at 74, so this reads y 74 to 85.
    // Leaving out 30 columns at either side and the bottom two lines keeps whatever is drawn along
    // the edges from counting as a second colour.
    for (int y = 36 + 38; y < one.getHeight() - 2; ++y)
        for (int x = 30; x < 240; ++x)
            colours.insert(image.getPixelAt(x, y).getARGB());
    EXPECT_GT(colours.size(), 1u);
}

namespace
{
// Paints one item over the menu background, so pixels the item leaves alone hold the background
// colour and two pictures differ only through the flags passed in.
juce::Image drawItem(PresetLookAndFeel& look, bool active, bool highlighted, bool ticked)
{
    juce::Image image(juce::Image::ARGB, 300, 30, true);
    juce::Graphics g(image);
    look.drawPopupMenuBackground(g, image.getWidth(), image.getHeight());
    look.drawPopupMenuItem(g, image.getBounds(), false, active, highlighted, ticked, false, "2x", {}, nullptr,
                           nullptr);
    return image;
}

// The columns in which two pictures differ, as the smallest and largest x (-1, -1 when identical).
std::pair<int, int> differingColumns(const juce::Image& a, const juce::Image& b)
{
    int first = -1, last = -1;
    for (int x = 0; x < a.getWidth(); ++x)
        for (int y = 0; y < a.getHeight(); ++y)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
            {
                first = first < 0 ? x : first;
                last = x;
                // One differing pixel settles a column, so this leaves the inner loop only; the
                // outer one goes on, and `last` ends at the rightmost differing column.
                break;
            }
    return {first, last};
}
} // namespace

TEST(OvxList, OpensAtLeast800WideBesideTheBoxText)
{
    PresetLookAndFeel look;
    juce::Component window;
    window.setBounds(0, 0, 600, 200);
    juce::ComboBox box;
    window.addAndMakeVisible(box);
    box.setBounds(400, 20, 80, 38);
    // The combo box does not hand out its text label, so it is looked up among the children. The
    // look needs it because the list is placed by the label and not by the box.
    juce::Label* label = nullptr;
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(child))
            label = l;
    ASSERT_NE(label, nullptr);

    const auto options = look.getOptionsForComboBoxPopupMenu(box, *label);
    EXPECT_EQ(options.getMinimumWidth(), 800);
    // The expected area is worked out from the label's own screen position, since where the label
    // sits inside the box is up to the look and feel.
    const auto screen = label->getScreenBounds();
    EXPECT_EQ(options.getTargetScreenArea(),
              juce::Rectangle<int>(screen.getX() + 50, screen.getY(), 500, label->getHeight()));
}

TEST(OvxList, OnlyAnActiveHighlightedItemGetsTheBlackBandAndTheTickSitsInItsColumn)
{
    PresetLookAndFeel look;
    const auto plain = drawItem(look, true, false, false);

    EXPECT_EQ(differingColumns(drawItem(look, false, true, false), drawItem(look, false, false, false)),
              std::make_pair(-1, -1))
        << "highlighted but inactive looks like a normal item";
    EXPECT_EQ(differingColumns(drawItem(look, false, false, false), plain), std::make_pair(-1, -1))
        << "the active state alone changes nothing";

    const auto band = drawItem(look, true, true, false);
    EXPECT_EQ(band.getPixelAt(3, 3), juce::Colour(0xff000000)) << "inside the 1-pixel inset";
    EXPECT_EQ(band.getPixelAt(0, 0), plain.getPixelAt(0, 0)) << "the inset stays the background";

    // The tick: 5 pixels in from the edge (area / 20, at most 5) plus 1 inset, in an 18-pixel column.
    const auto [first, last] = differingColumns(drawItem(look, true, false, true), plain);
    // Had no tick been drawn, `first` would be -1, so this also proves that the tick is there.
    EXPECT_GE(first, 6);
    EXPECT_LT(last, 6 + 18);
    EXPECT_GE(last, first);
}

TEST(BrowserLists, KeysWithAModifierArePassedOnUntouched)
{
    const int keys[] = {juce::KeyPress::upKey,    juce::KeyPress::downKey,   juce::KeyPress::leftKey,
                        juce::KeyPress::rightKey, juce::KeyPress::escapeKey, juce::KeyPress::returnKey};
    const juce::ModifierKeys modifiers[] = {
        juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier};

    ModernPresetMenu menu;
    menu.setCategories(categoriesOf(5), -1);
    // A row in the middle leaves room both ways, so an Up or Down that was wrongly acted on could
    // move the selection.
    menu.selectRowAndScroll(2);
    int closed = 0;
    menu.onClose = [&closed] { ++closed; };

    PresetSubMenu list;
    // A hidden list drops a posted choice, so it has to be visible for the counters below to mean
    // anything.
    list.setVisible(true);
    list.setItems(rowsOf(5));
    int chosen = 0, back = 0, closedAll = 0;
    list.onItemSelected = [&chosen](int) { ++chosen; };
    list.onBack = [&back] { ++back; };
    list.onCloseAll = [&closedAll] { ++closedAll; };
    varnock::runMessageLoopFor(30); // the filling's follow-up selects the current preset, row 1

    for (const int key : keys)
        for (const auto modifier : modifiers)
        {
            SCOPED_TRACE(juce::String(key) + " " + juce::String(modifier.getRawFlags()));
            EXPECT_FALSE(menu.keyPressed(juce::KeyPress(key, modifier, 0)));
            EXPECT_FALSE(list.keyPressed(juce::KeyPress(key, modifier, 0)));
        }
    // Choices are posted, not made inside keyPressed, so the counters are read only after the loop
    // has had time to deliver a stray one.
    varnock::runMessageLoopFor(30);
    EXPECT_EQ(menu.getSelectedIndex(), 2);
    EXPECT_EQ(menu.getExpandedIndex(), -1);
    EXPECT_EQ(list.getSelectedIndex(), 1);
    EXPECT_EQ(closed + chosen + back + closedAll, 0);

    // Without one they act; Left in the category list is taken and does nothing.
    EXPECT_TRUE(menu.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(menu.getSelectedIndex(), 2);
    EXPECT_TRUE(menu.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(menu.getSelectedIndex(), 1);
}

TEST(BrowserLists, ReturnOnTheCurrentPresetReloadsItRightDoesNot)
{
    PresetSubMenu list;
    list.setVisible(true);
    list.setItems(rowsOf(4)); // row 1 is the current preset
    // Keeping the positions in order, not just a count, shows which preset each key chose and
    // would reveal a repeated call.
    std::vector<int> chosen;
    list.onItemSelected = [&chosen](int position) { chosen.push_back(position); };

    varnock::runMessageLoopFor(30); // the filling's follow-up selects the current preset
    ASSERT_EQ(list.getSelectedIndex(), 1);
    EXPECT_TRUE(list.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    varnock::runMessageLoopFor(30);
    EXPECT_TRUE(chosen.empty()) << "Right on the current preset does nothing";

    EXPECT_TRUE(list.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(chosen.empty()) << "the choice arrives through the message loop";
    varnock::runMessageLoopFor(30);
    EXPECT_EQ(chosen, std::vector<int>{1}) << "Return reloads it";

    // Down moves from row 1 to row 2, which is not the current preset, so Right now chooses
    // position 2.
    list.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    list.keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    varnock::runMessageLoopFor(30);
    EXPECT_EQ(chosen, (std::vector<int>{1, 2})) << "Right on another preset loads it";

    // Hidden before the posted call runs: nothing is chosen.
    list.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The Return above has only posted its choice. Hiding the list before the loop runs must
    // cancel it, so `chosen` keeps its two entries.
    list.setVisible(false);
    varnock::runMessageLoopFor(30);
    EXPECT_EQ(chosen.size(), 2u);
}
