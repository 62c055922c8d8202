#include "engine/PolyphaseOversampler.h"

#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnock
{
namespace
{
// More allpass sections than any of the designs below needs; the chains keep their states in registers.
constexpr int maxSections = 32;

template <size_t numChannels> using ChainStates = std::array<std::array<float, maxSections>, numChannels>;

// One allpass section, the framework's update: o = a x + s, s = x - a o.
inline float allpassStep(float a, float& s, float x) noexcept
{
    const float o = a * x + s;
    s = x - a * o;
    return o;
}

// One sample through both polyphase paths of every channel: the same section updates, in the same order
// within each chain, as the framework's stage.
template <size_t numChannels>
inline void runSections(const float* coefficients, int directSections, int delayedSections,
                        ChainStates<numChannels>& v, float (&direct)[numChannels],
                        float (&delayed)[numChannels]) noexcept
{
    for (int k = 0; k < directSections; ++k)
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
            direct[ch] = allpassStep(coefficients[k], v[ch][(size_t)k], direct[ch]);
        if (k < delayedSections)
        {
            const int m = directSections + k;
            for (size_t ch = 0; ch < numChannels; ++ch)
                delayed[ch] = allpassStep(coefficients[m], v[ch][(size_t)m], delayed[ch]);
        }
    }
}

// The states go back with tiny values snapped to zero, as the framework does after every pass.
template <size_t numChannels>
void storeSnapped(const ChainStates<numChannels>& v, std::vector<float>* states, int numSections) noexcept
{
    for (size_t ch = 0; ch < numChannels; ++ch)
        for (int k = 0; k < numSections; ++k)
        {
            auto value = v[ch][(size_t)k];
            juce::dsp::util::snapToZero(value);
            states[ch][(size_t)k] = value;
        }
}

template <size_t numChannels>
void upsampleChains(const float* coefficients, int numSections, int directSections,
                    std::vector<float>* states, const float* const* in, float* const* out,
                    size_t numSamples) noexcept
{
    const int delayedSections = numSections - directSections;
    ChainStates<numChannels> v{};
    for (size_t ch = 0; ch < numChannels; ++ch)
        std::copy(states[ch].begin(), states[ch].end(), v[ch].begin());

    for (size_t i = 0; i < numSamples; ++i)
    {
        float direct[numChannels], delayed[numChannels];
        for (size_t ch = 0; ch < numChannels; ++ch)
            direct[ch] = delayed[ch] = in[ch][i];

        runSections<numChannels>(coefficients, directSections, delayedSections, v, direct, delayed);

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            out[ch][i << 1] = direct[ch];
            out[ch][(i << 1) + 1] = delayed[ch];
        }
    }

    storeSnapped<numChannels>(v, states, numSections);
}

template <size_t numChannels>
void downsampleChains(const float* coefficients, int numSections, int directSections,
                      std::vector<float>* states, float* delays, float* const* buffer, float* const* out,
                      size_t numSamples) noexcept
{
    const int delayedSections = numSections - directSections;
    ChainStates<numChannels> v{};
    float delay[numChannels];
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        std::copy(states[ch].begin(), states[ch].end(), v[ch].begin());
        delay[ch] = delays[ch];
    }

    for (size_t i = 0; i < numSamples; ++i)
    {
        float direct[numChannels], delayed[numChannels];
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            direct[ch] = buffer[ch][i << 1];
            delayed[ch] = buffer[ch][(i << 1) + 1];
        }

        runSections<numChannels>(coefficients, directSections, delayedSections, v, direct, delayed);

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            out[ch][i] = (delay[ch] + direct[ch]) * 0.5f;
            delay[ch] = delayed[ch];
        }
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
        delays[ch] = delay[ch];
    storeSnapped<numChannels>(v, states, numSections);
}

#if defined(__SSE2__)
// Stereo in one register: lanes {direct L, direct R, delayed L, delayed R}. Each lane sees exactly the
// scalar chain's multiplies, adds and subtracts, in the same order, so the results are identical; the
// four chains just cost one instruction per step instead of four.
// One allpass section on all four lanes: the framework's update, o = a x + s, s = x - a o.
inline __m128 allpassSection(__m128 coefficient, __m128& state, __m128 x) noexcept
{
    const __m128 o = _mm_add_ps(_mm_mul_ps(coefficient, x), state);
    state = _mm_sub_ps(x, _mm_mul_ps(coefficient, o));
    return o;
}

struct StereoSections
{
    __m128 coefficient[maxSections];
    __m128 state[maxSections];
    int sections = 0; // direct sections; the delayed path has the same number or one fewer

    // Where the delayed path has one section fewer, its lanes of the last section get a coefficient of 1
    // and a state of 0: o = 1 x + 0 = x and s = x - 1 o = 0, exactly, so they pass their samples through
    // (a zero keeps its value, though not the sign of a negative zero) and the section needs no masking.
    StereoSections(const float* coefficients, int numSections, int directSections,
                   const std::vector<float>& left, const std::vector<float>& right) noexcept
        : sections(directSections)
    {
        const int delayedSections = numSections - directSections;
        for (int k = 0; k < directSections; ++k)
        {
            const auto d = (size_t)k, m = (size_t)(directSections + k);
            const bool paired = k < delayedSections;
            const float a = coefficients[k], b = paired ? coefficients[m] : 1.0f;
            coefficient[k] = _mm_setr_ps(a, a, b, b);
            state[k] = _mm_setr_ps(left[d], right[d], paired ? left[m] : 0.0f, paired ? right[m] : 0.0f);
        }
    }

    inline __m128 run(__m128 x) noexcept
    {
        for (int k = 0; k < sections; ++k)
            x = allpassSection(coefficient[k], state[k], x);
        return x;
    }

    void store(std::vector<float>* states, int numSections) noexcept
    {
        const int delayedSections = numSections - sections;
        for (int k = 0; k < sections; ++k)
        {
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, state[k]);
            for (auto& value : lanes)
                juce::dsp::util::snapToZero(value);
            states[0][(size_t)k] = lanes[0];
            states[1][(size_t)k] = lanes[1];
            if (k < delayedSections)
            {
                states[0][(size_t)(sections + k)] = lanes[2];
                states[1][(size_t)(sections + k)] = lanes[3];
            }
        }
    }
};

// The same steps with the number of sections known to the compiler: the loop over them unrolls and the
// states stay in registers from one sample to the next.
template <size_t sections>
inline __m128 runFixed(const __m128* coefficient, __m128 (&state)[sections], __m128 x) noexcept
{
#pragma GCC unroll 16
    for (size_t k = 0; k < sections; ++k)
        x = allpassSection(coefficient[k], state[k], x);
    return x;
}

// All stages in one pass instead of one stage over the whole block after another, as a pipeline: on each
// tick every stage takes what the stage before it made on the tick before, so the work of one tick has no
// dependencies from one stage to the next, and the processor can run the stages' chains of dependent
// steps (about ten cycles a sample per section) side by side rather than waiting for a sample to travel
// the whole cascade. Every stage still takes its own samples in their order with the same arithmetic, so
// the output is the same to the bit; the stages in between need no buffer. Section counts are template
// arguments, so the states can stay in registers; the designs this class makes are dispatched below,
// others run stage by stage.
template <size_t sections> struct FixedSections
{
    // The coefficients are read from memory by the multiplies, which leaves the registers to the states:
    // with the coefficients held in registers instead, the compiler kept states on the stack, and a store
    // and a load on a section's recurrence made every step wait longer.
    const __m128* coefficient;
    __m128 state[sections];

    explicit FixedSections(const StereoSections& chains) noexcept : coefficient(chains.coefficient)
    {
        for (size_t k = 0; k < sections; ++k)
            state[k] = chains.state[k];
    }
    void saveTo(StereoSections& chains) const noexcept
    {
        for (size_t k = 0; k < sections; ++k)
            chains.state[k] = state[k];
    }
    __m128 run(__m128 x) noexcept { return runFixed<sections>(coefficient, state, x); }
};

// Which stages run on a tick: those at positions first to last along the pipeline. A block of n samples
// takes n + stages - 1 ticks; stage p handles input sample t - p on tick t.
struct Active
{
    size_t first, last;
    static Active onTick(size_t t, size_t numSamples, size_t numStages) noexcept
    {
        return {t >= numSamples ? t - numSamples + 1 : 0, std::min(t, numStages - 1)};
    }
    bool has(size_t position) const noexcept { return first <= position && position <= last; }
};

// Going up: the stage at position p takes 2^p samples {L, R, L, R} a tick; its outputs {direct L, direct R,
// delayed L, delayed R} become twice as many for the stage above, which takes them on the next tick. The
// last one writes them; a mono signal runs in both channels' lanes, and only the left ones are written.
template <bool stereo, size_t position, size_t sections, size_t... above> struct UpPipeline
{
    static constexpr size_t count = size_t(1) << position;
    FixedSections<sections> chains;
    UpPipeline<stereo, position + 1, above...> next;
    __m128 made[count] = {};

    UpPipeline(const StereoSections* stages, float* outL, float* outR) noexcept
        : chains(stages[0]), next(stages + 1, outL, outR)
    {
    }
    void saveTo(StereoSections* stages) const noexcept
    {
        chains.saveTo(stages[0]);
        next.saveTo(stages + 1);
    }
    // The stage above goes first: it takes what this one made on the tick before.
    template <bool checked> void tick(const __m128 (&x)[count], Active active) noexcept
    {
        __m128 forNext[2 * count];
        for (size_t j = 0; j < count; ++j)
        {
            forNext[2 * j] = _mm_movelh_ps(made[j], made[j]);
            forNext[2 * j + 1] = _mm_movehl_ps(made[j], made[j]);
        }
        next.template tick<checked>(forNext, active);
        if (!checked || active.has(position))
            for (size_t j = 0; j < count; ++j)
                made[j] = chains.run(x[j]);
    }
};

template <bool stereo, size_t position, size_t sections> struct UpPipeline<stereo, position, sections>
{
    static constexpr size_t count = size_t(1) << position;
    FixedSections<sections> chains;
    float* writeL;
    float* writeR;

    UpPipeline(const StereoSections* stages, float* outL, float* outR) noexcept
        : chains(stages[0]), writeL(outL), writeR(outR)
    {
    }
    void saveTo(StereoSections* stages) const noexcept { chains.saveTo(stages[0]); }
    template <bool checked> void tick(const __m128 (&x)[count], Active active) noexcept
    {
        if (checked && !active.has(position))
            return;
        if constexpr (count == 1)
        {
            const __m128 y = chains.run(x[0]);
            // {direct L, delayed L, direct R, delayed R}: each channel's two output samples side by side.
            const __m128 pairs = _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storel_pi(reinterpret_cast<__m64*>(writeL), pairs);
            if constexpr (stereo)
                _mm_storeh_pi(reinterpret_cast<__m64*>(writeR), pairs);
        }
        else
            for (size_t j = 0; j < count; j += 2)
            {
                // Two steps' outputs become four samples of each channel, {direct, delayed, direct, delayed}.
                const __m128 y0 = chains.run(x[j]);
                const __m128 y1 = chains.run(x[j + 1]);
                _mm_storeu_ps(writeL + 2 * j, _mm_shuffle_ps(y0, y1, _MM_SHUFFLE(2, 0, 2, 0)));
                if constexpr (stereo)
                    _mm_storeu_ps(writeR + 2 * j, _mm_shuffle_ps(y0, y1, _MM_SHUFFLE(3, 1, 3, 1)));
            }
        writeL += 2 * count;
        if constexpr (stereo)
            writeR += 2 * count;
    }
};

// Coming down, in the order the stages are kept (the one making the output first); the one reading the
// highest rate is at position 0 along the pipeline. The stage at index i in that order takes 2^i steps a
// tick, each a pair {L0, R0, L1, R1} (the direct lanes the even sample, the delayed lanes the odd one), and
// makes as many outputs, the delayed lanes of its step before plus the direct lanes of this one, halved;
// two of those are one step of the stage after it, on the next tick. The first one writes its output.
template <size_t index, size_t sections> struct DownStage
{
    static constexpr size_t steps = size_t(1) << index;
    static constexpr bool writes = index == 0;
    FixedSections<sections> chains;
    __m128 previous; // the last step's output: its delayed lanes are the next one's other half
    __m128 made[writes ? 1 : steps / 2] = {}; // the pairs for the stage after this one
    float* writeL;
    float* writeR;

    // A pair of delays: the last step's delayed samples.
    DownStage(const StereoSections& stage, const float* delays, float* outL, float* outR) noexcept
        : chains(stage), previous(_mm_setr_ps(0.0f, 0.0f, delays[0], delays[1])), writeL(outL), writeR(outR)
    {
    }
    void saveTo(StereoSections& stage, float* delays) const noexcept
    {
        chains.saveTo(stage);
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, previous);
        delays[0] = lanes[2];
        delays[1] = lanes[3];
    }
    void step(const __m128 (&x)[steps], __m128 half) noexcept
    {
        __m128 mixed[steps];
        for (size_t j = 0; j < steps; ++j)
        {
            const __m128 y = chains.run(x[j]);
            mixed[j] = _mm_mul_ps(_mm_add_ps(_mm_movehl_ps(previous, previous), y), half);
            previous = y;
        }
        if constexpr (writes)
        {
            _mm_store_ss(writeL++, mixed[0]);
            _mm_store_ss(writeR++, _mm_shuffle_ps(mixed[0], mixed[0], _MM_SHUFFLE(1, 1, 1, 1)));
        }
        else
            for (size_t j = 0; j < steps / 2; ++j)
                made[j] = _mm_movelh_ps(mixed[2 * j], mixed[2 * j + 1]);
    }
};

template <size_t index, size_t sections, size_t... above> struct DownPipeline : DownStage<index, sections>
{
    using Stage = DownStage<index, sections>;
    static constexpr size_t position = sizeof...(above);
    DownPipeline<index + 1, above...> next;

    // One StereoSections and one pair of delays per stage, this one's first.
    DownPipeline(const StereoSections* stages, float* const* delays, const float* inL, const float* inR,
                 float* outL, float* outR) noexcept
        : Stage(stages[0], delays[0], outL, outR), next(stages + 1, delays + 1, inL, inR, outL, outR)
    {
    }
    void saveTo(StereoSections* stages, float* const* delays) const noexcept
    {
        Stage::saveTo(stages[0], delays[0]);
        next.saveTo(stages + 1, delays + 1);
    }
    // This stage takes what the one feeding it made on the tick before. That one goes first: the stage
    // reading the highest rate has the longest chain, and starting it early lets the others fill its waits.
    template <bool checked> void tick(__m128 half, Active active) noexcept
    {
        __m128 x[Stage::steps];
        for (size_t j = 0; j < Stage::steps; ++j)
            x[j] = next.made[j];
        next.template tick<checked>(half, active);
        if (!checked || active.has(position))
            Stage::step(x, half);
    }
};

template <size_t index, size_t sections> struct DownPipeline<index, sections> : DownStage<index, sections>
{
    using Stage = DownStage<index, sections>;
    const float* readL;
    const float* readR;

    DownPipeline(const StereoSections* stages, float* const* delays, const float* inL, const float* inR,
                 float* outL, float* outR) noexcept
        : Stage(stages[0], delays[0], outL, outR), readL(inL), readR(inR)
    {
    }
    void saveTo(StereoSections* stages, float* const* delays) const noexcept
    {
        Stage::saveTo(stages[0], delays[0]);
    }
    template <bool checked> void tick(__m128 half, Active active) noexcept
    {
        if (checked && !active.has(0))
            return;
        __m128 x[Stage::steps];
        if constexpr (Stage::steps == 1)
        {
            const __m128 l = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(readL));
            const __m128 r = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(readR));
            x[0] = _mm_unpacklo_ps(l, r);
        }
        else
            for (size_t j = 0; j < Stage::steps; j += 2)
            {
                const __m128 l = _mm_loadu_ps(readL + 2 * j), r = _mm_loadu_ps(readR + 2 * j);
                x[j] = _mm_unpacklo_ps(l, r);
                x[j + 1] = _mm_unpackhi_ps(l, r);
            }
        readL += 2 * Stage::steps;
        readR += 2 * Stage::steps;
        Stage::step(x, half);
    }
};

// Runs a pipeline of numStages over numSamples inputs: the ticks at either end, where some stages have
// nothing to take yet or any more, check which run; those in between run all of them.
template <typename Tick, typename TickAll>
void runPipeline(size_t numSamples, size_t numStages, Tick&& tick, TickAll&& tickAll) noexcept
{
    if (numSamples == 0)
        return;
    const size_t ticks = numSamples + numStages - 1;
    size_t t = 0;
    for (; t < ticks && !(t + 1 >= numStages && t < numSamples); ++t)
        tick(t, Active::onTick(t, numSamples, numStages));
    for (; t < numSamples; ++t)
        tickAll(t);
    for (; t < ticks; ++t)
        tick(t, Active::onTick(t, numSamples, numStages));
}
#endif
} // namespace

PolyphaseOversampler::PolyphaseOversampler(int numChannels, int numStages, int maxBlock)
    : channels(juce::jlimit(1, 2, numChannels))
{
    // The framework's maximum-quality settings per stage: the first stage steepest, later ones gentler.
    int length = juce::jmax(1, maxBlock);
    for (int n = 0; n < numStages; ++n)
    {
        Stage stage;
        stage.up = makePath(0.10f * (n == 0 ? 0.5f : 1.0f), -90.0f + 10.0f * (float)n);
        stage.down = makePath(0.12f * (n == 0 ? 0.5f : 1.0f), -75.0f + 10.0f * (float)n);
        length *= 2;
        stage.buffer.setSize(channels, length);
        for (int ch = 0; ch < 2; ++ch)
        {
            stage.upState[ch].assign(stage.up.coefficients.size(), 0.0f);
            stage.downState[ch].assign(stage.down.coefficients.size(), 0.0f);
        }
        stages.push_back(std::move(stage));
    }

    const juce::dsp::Oversampling<float> reference((size_t)channels, (size_t)numStages,
                                                   juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                   true, false);
    latency = reference.getLatencyInSamples();
}

PolyphaseOversampler::Path PolyphaseOversampler::makePath(float transitionWidth, float stopbandDb)
{
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod(
        transitionWidth, stopbandDb);
    Path path;
    for (int i = 0; i < structure.directPath.size(); ++i)
        path.coefficients.push_back(structure.directPath.getObjectPointer(i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        path.coefficients.push_back(structure.delayedPath.getObjectPointer(i)->coefficients[0]);
    const int total = (int)path.coefficients.size();
    path.directSections = total - total / 2; // the split the framework's stage uses
    jassert(total <= maxSections);
    return path;
}

void PolyphaseOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
        {
            std::fill(stage.upState[ch].begin(), stage.upState[ch].end(), 0.0f);
            std::fill(stage.downState[ch].begin(), stage.downState[ch].end(), 0.0f);
            stage.delay[ch] = 0.0f;
        }
    }
}

void PolyphaseOversampler::upsample(Stage& stage, const float* const* in, int numChannels,
                                    size_t numSamples) noexcept
{
    const auto& p = stage.up;
    const int sections = (int)p.coefficients.size();
    auto* const* out = stage.buffer.getArrayOfWritePointers();
    if (numChannels >= 2)
        upsampleChains<2>(p.coefficients.data(), sections, p.directSections, stage.upState, in, out,
                          numSamples);
    else
        upsampleChains<1>(p.coefficients.data(), sections, p.directSections, stage.upState, in, out,
                          numSamples);
}

void PolyphaseOversampler::downsample(Stage& stage, float* const* out, int numChannels,
                                      size_t numSamples) noexcept
{
    const auto& p = stage.down;
    const int sections = (int)p.coefficients.size();
    auto* const* buffer = stage.buffer.getArrayOfWritePointers();
    if (numChannels >= 2)
        downsampleChains<2>(p.coefficients.data(), sections, p.directSections, stage.downState, stage.delay,
                            buffer, out, numSamples);
    else
        downsampleChains<1>(p.coefficients.data(), sections, p.directSections, stage.downState, stage.delay,
                            buffer, out, numSamples);
}

bool PolyphaseOversampler::stagesHave(Path Stage::*path,
                                      std::initializer_list<int> directSections) const noexcept
{
    size_t n = 0;
    for (const int count : directSections)
        if (n >= stages.size() || (stages[n++].*path).directSections != count)
            return false;
    return n == stages.size();
}

bool PolyphaseOversampler::upsampleCascade(const float* inL, const float* inR, size_t numSamples) noexcept
{
#if defined(__SSE2__)
    const auto designIs = [this](std::initializer_list<int> sections)
    { return stagesHave(&Stage::up, sections); };
    if (designIs({4}))
        upCascade(Sizes<4>{}, std::make_index_sequence<1>{}, inL, inR, numSamples);
    else if (designIs({4, 3}))
        upCascade(Sizes<4, 3>{}, std::make_index_sequence<2>{}, inL, inR, numSamples);
    else if (designIs({4, 3, 2}))
        upCascade(Sizes<4, 3, 2>{}, std::make_index_sequence<3>{}, inL, inR, numSamples);
    else
        return false;
    return true;
#else
    juce::ignoreUnused(inL, inR, numSamples);
    return false;
#endif
}

bool PolyphaseOversampler::downsampleCascade(float* outL, float* outR, size_t numSamples) noexcept
{
#if defined(__SSE2__)
    const auto designIs = [this](std::initializer_list<int> sections)
    { return stagesHave(&Stage::down, sections); };
    if (designIs({3}))
        downCascade(Sizes<3>{}, std::make_index_sequence<1>{}, outL, outR, numSamples);
    else if (designIs({3, 2}))
        downCascade(Sizes<3, 2>{}, std::make_index_sequence<2>{}, outL, outR, numSamples);
    else if (designIs({3, 2, 2}))
        downCascade(Sizes<3, 2, 2>{}, std::make_index_sequence<3>{}, outL, outR, numSamples);
    else
        return false;
    return true;
#else
    juce::ignoreUnused(outL, outR, numSamples);
    return false;
#endif
}

#if defined(__SSE2__)
template <size_t... sections, size_t... index>
void PolyphaseOversampler::upCascade(Sizes<sections...>, std::index_sequence<index...>, const float* inL,
                                     const float* inR, size_t numSamples) noexcept
{
    // A mono signal (inR null) runs in the right lanes as well, from the left channel's states.
    const bool stereo = inR != nullptr;
    const float* const right = stereo ? inR : inL;
    auto load = [this, stereo](size_t n)
    {
        auto& p = stages[n].up;
        return StereoSections(p.coefficients.data(), (int)p.coefficients.size(), p.directSections,
                              stages[n].upState[0], stages[n].upState[stereo ? 1 : 0]);
    };
    StereoSections chains[] = {load(index)...};
    const auto run = [&](auto stereoFlag)
    {
        UpPipeline<decltype(stereoFlag)::value, 0, sections...> cascade(
            chains, stages.back().buffer.getWritePointer(0),
            decltype(stereoFlag)::value ? stages.back().buffer.getWritePointer(1) : nullptr);
        runPipeline(
            numSamples, sizeof...(sections),
            [&](size_t t, Active active)
            {
                const __m128 x[1] = {t < numSamples ? _mm_setr_ps(inL[t], right[t], inL[t], right[t])
                                                    : _mm_setzero_ps()};
                cascade.template tick<true>(x, active);
            },
            [&](size_t t)
            {
                const __m128 x[1] = {_mm_setr_ps(inL[t], right[t], inL[t], right[t])};
                cascade.template tick<false>(x, Active{});
            });
        cascade.saveTo(chains);
    };
    if (stereo)
        run(std::true_type{});
    else
        run(std::false_type{});
    (chains[index].store(stages[index].upState, (int)stages[index].up.coefficients.size()), ...);
}

template <size_t... sections, size_t... index>
void PolyphaseOversampler::downCascade(Sizes<sections...>, std::index_sequence<index...>, float* outL,
                                       float* outR, size_t numSamples) noexcept
{
    auto load = [this](size_t n)
    {
        auto& p = stages[n].down;
        return StereoSections(p.coefficients.data(), (int)p.coefficients.size(), p.directSections,
                              stages[n].downState[0], stages[n].downState[1]);
    };
    StereoSections chains[] = {load(index)...};
    float* const delays[] = {stages[index].delay...};
    DownPipeline<0, sections...> cascade(chains, delays, stages.back().buffer.getReadPointer(0),
                                         stages.back().buffer.getReadPointer(1), outL, outR);
    const __m128 half = _mm_set1_ps(0.5f);
    runPipeline(
        numSamples, sizeof...(sections),
        [&](size_t, Active active) { cascade.template tick<true>(half, active); },
        [&](size_t) { cascade.template tick<false>(half, Active{}); });
    cascade.saveTo(chains, delays);
    (chains[index].store(stages[index].downState, (int)stages[index].down.coefficients.size()), ...);
}
#endif

juce::dsp::AudioBlock<float>
PolyphaseOversampler::processSamplesUp(const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const int numChannels = juce::jmin(channels, (int)input.getNumChannels());
    const float* in[2] = {input.getChannelPointer(0), numChannels > 1 ? input.getChannelPointer(1) : nullptr};
    size_t numSamples = input.getNumSamples();

    if (upsampleCascade(in[0], in[1], numSamples))
        return juce::dsp::AudioBlock<float>(stages.back().buffer)
            .getSubsetChannelBlock(0, (size_t)numChannels)
            .getSubBlock(0, numSamples << stages.size());

    for (auto& stage : stages)
    {
        upsample(stage, in, numChannels, numSamples);
        numSamples *= 2;
        in[0] = stage.buffer.getReadPointer(0);
        in[1] = numChannels > 1 ? stage.buffer.getReadPointer(1) : nullptr;
    }
    return juce::dsp::AudioBlock<float>(stages.back().buffer)
        .getSubsetChannelBlock(0, (size_t)numChannels)
        .getSubBlock(0, numSamples);
}

void PolyphaseOversampler::processSamplesDown(juce::dsp::AudioBlock<float>& output) noexcept
{
    const int numChannels = juce::jmin(channels, (int)output.getNumChannels());
    if (numChannels >= 2 &&
        downsampleCascade(output.getChannelPointer(0), output.getChannelPointer(1), output.getNumSamples()))
        return;
    size_t numSamples = output.getNumSamples() << (stages.size() - 1);

    // Each stage reads its own buffer and writes the stage below's, the last one the output.
    for (size_t n = stages.size(); n-- > 1;)
    {
        auto* const* below = stages[n - 1].buffer.getArrayOfWritePointers();
        downsample(stages[n], below, numChannels, numSamples);
        numSamples /= 2;
    }
    float* out[2] = {output.getChannelPointer(0), numChannels > 1 ? output.getChannelPointer(1) : nullptr};
    downsample(stages.front(), out, numChannels, numSamples);
}

} // namespace varnock
