#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

// A scrolling list of equal rows, the browser's category list and its preset list alike: the arithmetic
// (which row a point is on, where a row sits and whether it shows, how far the list may scroll, where it
// must scroll to show a row) and the component that holds the scroll state, its bar and the wheel. What
// the rows are and what they look like is each list's own.
namespace varnock::rows
{

struct Geometry
{
    int rowHeight;
    int contentTop; // where the first row starts in the scrolled content (a padding above it)
    int viewTop;    // where the scrolled view starts in the component (a fixed header above it)
    int viewHeight; // how much of the content shows at once
};

// The row under y (component coordinates), or -1: above the view, in the padding, or past the last row.
inline int rowAt(const Geometry& g, int scrollOffset, int y, int numRows)
{
    if (y < g.viewTop)
        return -1;
    const int offset = y - g.viewTop + scrollOffset - g.contentTop;
    if (offset < 0)
        return -1;
    const int row = offset / g.rowHeight;
    return juce::isPositiveAndBelow(row, numRows) ? row : -1;
}

// The top of a row in component coordinates.
inline int rowTop(const Geometry& g, int scrollOffset, int row)
{
    return g.viewTop + g.contentTop + row * g.rowHeight - scrollOffset;
}

// Whether a row whose top is at `top` reaches into a component `height` high (rows wholly outside are
// not painted).
inline bool shows(const Geometry& g, int top, int height)
{
    return top + g.rowHeight >= 0 && top <= height;
}

// An offset brought within what the content allows.
inline int clampedOffset(const Geometry& g, int contentHeight, int offset)
{
    return juce::jlimit(0, std::max(0, contentHeight - g.viewHeight), offset);
}

// The offset that shows the whole row, moving as little as it can from scrollOffset.
inline int offsetShowing(const Geometry& g, int scrollOffset, int row)
{
    const int top = g.contentTop + row * g.rowHeight;
    if (top < scrollOffset)
        return top;
    if (top + g.rowHeight - scrollOffset > g.viewHeight)
        return top + g.rowHeight - g.viewHeight;
    return scrollOffset;
}

// Shows the scroll bar at barBounds while the content is taller than the view; otherwise hides it and
// scrolls back to the top.
inline void updateScrollBar(juce::ScrollBar& bar, const Geometry& g, int contentHeight, int& scrollOffset,
                            juce::Rectangle<int> barBounds)
{
    if (contentHeight <= g.viewHeight)
    {
        bar.setVisible(false);
        scrollOffset = 0;
        return;
    }
    bar.setBounds(barBounds);
    bar.setRangeLimits(0.0, (double)contentHeight, juce::dontSendNotification);
    bar.setCurrentRange((double)scrollOffset, (double)g.viewHeight, juce::dontSendNotification);
    bar.setVisible(true);
}

// The component both lists are: it owns the scroll offset, the content's height and the scroll bar, and
// answers the wheel and the bar. A list says where its rows and its bar sit; it sets the content's height
// whenever its rows change, and lays the bar out again (updateScrollBar) after it changed its own size.
class ScrollingRowList : public juce::Component, private juce::ScrollBar::Listener
{
public:
    ScrollingRowList()
    {
        scrollBar.setAutoHide(false);
        scrollBar.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        scrollBar.setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0x801a1a1a));
        scrollBar.setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xb2ffffff));
        scrollBar.setColour(juce::ScrollBar::trackColourId, juce::Colour(0xcc2a2a2a));
        scrollBar.addListener(this);
        addChildComponent(scrollBar);
    }
    ~ScrollingRowList() override { scrollBar.removeListener(this); }

    int getScrollOffset() const noexcept { return scrollOffset; }
    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    // The row under a point of the list (-1: none).
    int rowAt(int y) const { return rows::rowAt(geometry(), scrollOffset, y, numRows()); }

    void resized() override { updateScrollBar(); }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
    {
        if (geometry().viewHeight >= contentHeight)
            return;
        // Linux reports about 0.2 a notch: 50 pixels per unit moves a notch by about a third of a row.
        setScrollOffset(juce::roundToInt((float)scrollOffset - 50.0f * wheel.deltaY));
    }

protected:
    virtual Geometry geometry() const = 0;
    virtual int numRows() const = 0;
    // Where the bar sits while it shows.
    virtual juce::Rectangle<int> scrollBarBounds() const = 0;
    // After the offset moved, before the repaint (for what a list places beside one of its rows).
    virtual void scrolled() {}
    // After the bar was laid out again, shown or hidden (the rows' width may have changed).
    virtual void scrollBarLaidOut() {}

    int rowTop(int row) const { return rows::rowTop(geometry(), scrollOffset, row); }
    bool rowShows(int top) const { return rows::shows(geometry(), top, getHeight()); }
    // The width the rows have beside the bar.
    int rowWidth() const
    {
        return scrollBar.isVisible() ? getWidth() - std::min(getWidth(), 10) : getWidth();
    }
    int getContentHeight() const noexcept { return contentHeight; }

    // The rows' height, set before the list takes its size for new rows; atTop: the list starts at its top.
    void setContentHeight(int newContentHeight, bool atTop)
    {
        contentHeight = newContentHeight;
        if (atTop)
            scrollOffset = 0;
    }
    // The view back where it was, as far as the new rows allow (once the list has its new size).
    void restoreOffset(int keptOffset)
    {
        updateScrollBar();
        scrollOffset = -1; // forces the clamped offset through
        setScrollOffset(keptOffset);
    }
    void setScrollOffset(int offset)
    {
        offset = clampedOffset(geometry(), contentHeight, offset);
        if (offset == scrollOffset)
            return;
        scrollOffset = offset;
        scrollBar.setCurrentRangeStart((double)scrollOffset, juce::dontSendNotification);
        scrolled();
        repaint();
    }
    void scrollIntoView(int row) { setScrollOffset(offsetShowing(geometry(), scrollOffset, row)); }
    void updateScrollBar()
    {
        rows::updateScrollBar(scrollBar, geometry(), contentHeight, scrollOffset, scrollBarBounds());
        scrollBarLaidOut();
    }

private:
    void scrollBarMoved(juce::ScrollBar*, double newRangeStart) override
    {
        scrollOffset = juce::roundToInt(newRangeStart);
        scrolled();
        repaint();
    }

    juce::ScrollBar scrollBar{true};
    int scrollOffset = 0, contentHeight = 0;
};

} // namespace varnock::rows
