#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

// The arithmetic of a scrolling list of equal rows, shared by the browser's category list and its
// preset list: which row a point is on, where a row sits and whether it shows, how far the list may
// scroll, where it must scroll to show a row, and its scroll bar. What a row looks like is each list's own.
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

} // namespace varnock::rows
