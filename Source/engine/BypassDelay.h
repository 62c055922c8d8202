#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace varnock
{

// Holds the most recent input samples of every channel so that a bypassed block can come out delayed by
// the latency the host is compensating for. A host keeps compensating for the reported latency while the
// plug-in is bypassed; undelayed audio would arrive early and comb-filter against any parallel path.
//
// Every block, processed or bypassed, is recorded while there is latency, so a switch into bypass continues
// seamlessly from the audio that was playing. Storage is sized in prepare(); recording and delaying never
// allocate.
class BypassDelay
{
public:
    // maxDelay: the largest delay that will be asked for; the ring keeps one sample more than that.
    void prepare(int numChannels, int maxDelay)
    {
        channels = std::max(0, numChannels);
        capacity = std::max(0, maxDelay) + 1;
        ring.assign((size_t)channels * (size_t)capacity, 0.0f);
        writePosition = 0;
    }

    void reset() noexcept
    {
        std::fill(ring.begin(), ring.end(), 0.0f);
        writePosition = 0;
        stale = false;
    }

    // For a block processed while there is no latency to cover: bypassing then needs no past input, so
    // the block is not recorded. The ring no longer ends with the latest input, so it is cleared before it
    // is used again: a bypass that starts together with a latency then begins with silence, as the
    // processed path does when the latency appears, never with audio from before.
    void skip() noexcept { stale = true; }

    int getMaxDelay() const noexcept { return capacity - 1; }

    // Remembers a block that is about to be processed (only its last samples can ever be read back).
    // Channels beyond the prepared ones are not recorded.
    void record(const float* const* data, int numChannels, int numSamples) noexcept
    {
        if (capacity <= 0 || numSamples <= 0)
            return;
        if (stale)
            reset();
        const int keep = std::min(numSamples, capacity);
        const int from = numSamples - keep;
        const int start = wrap((long long)writePosition + from);
        const int firstPart = std::min(keep, capacity - start);
        for (int ch = 0; ch < std::min(numChannels, channels); ++ch)
        {
            float* r = channelRing(ch);
            std::copy(data[ch] + from, data[ch] + from + firstPart, r + start);
            std::copy(data[ch] + from + firstPart, data[ch] + numSamples, r);
        }
        writePosition = wrap((long long)writePosition + numSamples);
    }

    // Replaces the block, in place, with the input delayed by `delay` samples (clamped to what was
    // prepared), recording it at the same time. Channels beyond the prepared ones pass undelayed.
    void process(float* const* data, int numChannels, int numSamples, int delay) noexcept
    {
        if (capacity <= 0 || numSamples <= 0)
            return;
        if (stale)
            reset();
        delay = std::clamp(delay, 0, capacity - 1);
        const int startWrite = writePosition;
        for (int ch = 0; ch < std::min(numChannels, channels); ++ch)
        {
            float* r = channelRing(ch);
            float* x = data[ch];
            int w = startWrite;
            int readFrom = w - delay < 0 ? w - delay + capacity : w - delay;
            for (int i = 0; i < numSamples; ++i)
            {
                r[w] = x[i];
                x[i] = r[readFrom];
                w = w + 1 == capacity ? 0 : w + 1;
                readFrom = readFrom + 1 == capacity ? 0 : readFrom + 1;
            }
        }
        writePosition = (int)(((long long)startWrite + numSamples) % capacity);
    }

private:
    // A position within the ring; a division only where one turn is not enough (blocks longer than it).
    int wrap(long long position) const noexcept
    {
        return (int)(position < capacity         ? position
                     : position < 2LL * capacity ? position - capacity
                                                 : position % capacity);
    }

    float* channelRing(int ch) noexcept { return ring.data() + (size_t)ch * (size_t)capacity; }

    std::vector<float> ring;
    int channels = 0, capacity = 0, writePosition = 0;
    bool stale = false;
};

} // namespace varnock
