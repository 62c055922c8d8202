#pragma once

#include <initializer_list>

#include <juce_dsp/juce_dsp.h>

#include <utility>
#include <vector>

namespace varnock
{

// Up- and down-sampling by 2, 4 or 8 with the framework's polyphase IIR half-band filters at maximum
// quality, sample for sample the same as juce::dsp::Oversampling with those settings (same designs, same
// arithmetic in the same order, same snapping of tiny states to zero). The difference is the schedule:
// the framework runs one channel's allpass chain after another, each step waiting on the one before;
// here the two channels and the two polyphase paths advance together, four independent chains the
// processor can overlap.
class PolyphaseOversampler
{
public:
    // numStages 1, 2 or 3 (factor 2, 4 or 8); maxBlock is the largest host block.
    PolyphaseOversampler(int numChannels, int numStages, int maxBlock);

    void reset() noexcept;
    float getLatencyInSamples() const noexcept { return latency; }

    // Returns the up-sampled block (numChannels × factor × the input's length), valid until the next call.
    juce::dsp::AudioBlock<float> processSamplesUp(const juce::dsp::AudioBlock<const float>& input) noexcept;
    // Down-samples the block processSamplesUp returned into output.
    void processSamplesDown(juce::dsp::AudioBlock<float>& output) noexcept;

private:
    struct Path
    {
        std::vector<float> coefficients; // the direct path's sections first, then the delayed path's
        int directSections = 0;
    };

    struct Stage
    {
        Path up, down;
        juce::AudioBuffer<float> buffer; // this stage's output going up, its input coming down
        std::vector<float> upState[2], downState[2];
        float delay[2] = {0.0f, 0.0f};
    };

    static Path makePath(float transitionWidth, float stopbandDb);
    // Whether the stages' paths in one direction have exactly these numbers of direct sections, in order.
    bool stagesHave(Path Stage::*path, std::initializer_list<int> directSections) const noexcept;
    // Every stage of a block in one pass, for the designs this class makes (going up also for a mono
    // block, inR null; coming down stereo only); false (having done nothing) where that does not apply, and
    // the stages then run one after another.
    bool upsampleCascade(const float* inL, const float* inR, size_t numSamples) noexcept;
    bool downsampleCascade(float* outL, float* outR, size_t numSamples) noexcept;
    template <size_t...> struct Sizes
    {
    };
    template <size_t... sections, size_t... index>
    void upCascade(Sizes<sections...>, std::index_sequence<index...>, const float* inL, const float* inR,
                   size_t numSamples) noexcept;
    template <size_t... sections, size_t... index>
    void downCascade(Sizes<sections...>, std::index_sequence<index...>, float* outL, float* outR,
                     size_t numSamples) noexcept;
    static void upsample(Stage& stage, const float* const* in, int numChannels, size_t numSamples) noexcept;
    static void downsample(Stage& stage, float* const* out, int numChannels, size_t numSamples) noexcept;

    std::vector<Stage> stages;
    int channels;
    float latency = 0.0f;
};

} // namespace varnock
