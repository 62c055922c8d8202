#include "widgets/TopBarMeter.h"

#include "engine/TessaroAudioProcessor.h"

#include <cmath>

namespace
{
const juce::Colour trackColour{0xff111111};
const juce::Colour barColour{0xd9ffffff};
const juce::Colour markerColour{0xffffffff};
} // namespace

TopBarMeter::TopBarMeter(TessaroAudioProcessor& p) : processor(p)
{
    setInterceptsMouseClicks(false, false);
    // Whatever piled up while no window was open is old news.
    processor.meterPeakLeft.exchange(0.0f);
    processor.meterPeakRight.exchange(0.0f);
}

std::array<int, 4> TopBarMeter::quantisedPositions() const noexcept
{
    // An eighth of a design unit is finer than a pixel at any window size, and lets a decaying bar
    // come to rest instead of repainting for ever by invisible amounts.
    const auto inner = varnock::meterLayout((float)getWidth(), (float)getHeight()).innerWidth;
    const auto l = varnock::meterBar(left, inner), r = varnock::meterBar(right, inner);
    auto q = [](float x) { return (int)std::lround(x * 8.0f); };
    return {q(l.length), l.showsPeak ? q(l.peakPosition) : -1, q(r.length),
            r.showsPeak ? q(r.peakPosition) : -1};
}

bool TopBarMeter::tick()
{
    // The audio thread keeps a running maximum; taking it here means no block between two ticks is
    // missed, however small the host's buffers.
    const float peakLeft = processor.meterPeakLeft.exchange(0.0f);
    const float peakRight = processor.meterPeakRight.exchange(0.0f);
    left.tick(peakLeft);
    right.tick(peakRight);

    const auto positions = quantisedPositions();
    if (positions != paintedPositions)
    {
        if (activity != nullptr)
            ++activity->repaintsAsked;
        repaint();
    }
    return peakLeft > 0.0f || peakRight > 0.0f || positions != restingPositions;
}

void TopBarMeter::paint(juce::Graphics& g)
{
    const auto layout = varnock::meterLayout((float)getWidth(), (float)getHeight());
    const float trackWidth = std::max(0.0f, layout.innerWidth + 2.0f);

    g.setColour(trackColour);
    g.fillRoundedRectangle(0.0f, layout.topBarY - 1.0f, trackWidth, 7.0f, 2.0f);
    g.fillRoundedRectangle(0.0f, layout.bottomBarY - 1.0f, trackWidth, 7.0f, 2.0f);

    auto drawChannel = [&](const varnock::MeterBallistics& channel, float y)
    {
        const auto bar = varnock::meterBar(channel, layout.innerWidth);
        g.setColour(barColour);
        g.fillRoundedRectangle(1.0f, y, bar.length, 5.0f, 1.5f);
        if (bar.showsPeak)
        {
            g.setColour(markerColour);
            g.fillRect(bar.peakPosition - 0.5f, y, 2.0f, 5.0f);
        }
    };
    drawChannel(left, layout.topBarY);
    drawChannel(right, layout.bottomBarY);

    paintedPositions = quantisedPositions();
}
