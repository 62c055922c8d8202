/*
 * Draws one frame of a vertical strip, chosen by an atomic value that another thread writes. tick
 * compares the frame the value now selects with the one last painted and asks for a repaint if
 * they differ; paint then records what it drew.
 */
#include "widgets/FilmStripComponent.h"

#include "widgets/FrameMaths.h"

FilmStripComponent::FilmStripComponent(const std::atomic<float>& valueSource, float opacityToUse)
    : value(valueSource), opacity(opacityToUse)
{
    setInterceptsMouseClicks(false, false);
}

int FilmStripComponent::currentFrame() const noexcept
{
    if (frameCount <= 0 || !filmStrip.isValid())
        return 0;
    // Relaxed order is enough because no other data is read on the strength of this value.
    return varnock::needleFrameIndex(value.load(std::memory_order_relaxed), frameCount);
}

void FilmStripComponent::paint(juce::Graphics& g)
{
    g.setOpacity(opacity);

    if (frameCount <= 0 || !filmStrip.isValid())
        return;

    const int frame = currentFrame();
    const int frameHeight = filmStrip.getHeight() / frameCount;

    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(filmStrip, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, filmStrip.getWidth(),
                frameHeight);
    // Recorded here and not in tick, so a change still counts as pending until it has really been
    // drawn.
    paintedFrame = frame;
}

bool FilmStripComponent::tick()
{
    if (currentFrame() == paintedFrame)
        return false;
    if (activity != nullptr)
        ++activity->repaintsAsked;
    repaint();
    return true;
}
