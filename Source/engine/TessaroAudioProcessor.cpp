#include "engine/TessaroAudioProcessor.h"

#include "editor/TessaroAudioProcessorEditor.h"
#include "engine/BlockScans.h"
#include "engine/SaturationBlocks.h"
#include "engine/StateSerialisation.h"
#include "presets/FactoryPrograms.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace varnock;

namespace
{
constexpr double gainRampSeconds = 0.02;
// The side chain's high-pass, fixed.
constexpr float sideChainCutoffHz = 250.0f, sideChainResonance = 0.1f;
// A switch parameter counts as on above this plain value.
constexpr float switchThreshold = 0.5f;
// A cut filter at the open end of its range is switched out, not run: the low-pass from just under
// 20 kHz up, the high-pass from just over 20 Hz down (room for a host's rounding of the range's end).
constexpr float lowPassOutFromHz = 19999.0f, highPassOutUpToHz = 20.1f;
bool lowPassIn(float cutoffHz) noexcept
{
    return cutoffHz < lowPassOutFromHz;
}
bool highPassIn(float cutoffHz) noexcept
{
    return cutoffHz > highPassOutUpToHz;
}

// Moves a ramped gain only when the target really changes, so a steady value never restarts its ramp.
void setGainTarget(juce::dsp::Gain<float>& gain, float newTarget) noexcept
{
    if (!juce::approximatelyEqual(gain.getGainLinear(), newTarget))
        gain.setGainLinear(newTarget);
}

// Lock-free running maximum: the editor's meter takes the value with exchange(0) at any moment.
void raiseTo(std::atomic<float>& runningMax, float value) noexcept
{
    float current = runningMax.load(std::memory_order_relaxed);
    while (current < value && !runningMax.compare_exchange_weak(current, value, std::memory_order_relaxed))
    {
    }
}

using Block = juce::dsp::AudioBlock<float>;
using Replacing = juce::dsp::ProcessContextReplacing<float>;

// A gain stage. At rest the gain is one number for every sample, which the framework's stage would still
// fetch sample by sample into a table first; here the block is simply scaled by it (the same products).
void applyGain(juce::dsp::Gain<float>& gain, Block block, bool plain) noexcept
{
    if (plain || gain.isSmoothing())
    {
        gain.process(Replacing(block));
        return;
    }
    const float g = gain.getGainLinear();
    if (g == 1.0f)
        return; // every product would be the sample itself
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* x = block.getChannelPointer(ch);
        for (size_t i = 0, n = block.getNumSamples(); i < n; ++i)
            x[i] *= g;
    }
}

} // namespace

//==============================================================================
TessaroAudioProcessor::TessaroAudioProcessor(const juce::File& presetRoot)
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      osChoices(makeOversamplingChoices())
{
    preLowPass.setLowPass(20000.0f, 44100.0f);
    postLowPass.setLowPass(20000.0f, 44100.0f);
    preHighPass.setHighPass(20.0f, 44100.0f);
    postHighPass.setHighPass(20.0f, 44100.0f);

    for (auto* gain : {&driveGain, &outputGain, &dryGain, &wetGain})
        gain->setGainLinear(0.0f);

    parameters = std::make_unique<juce::AudioProcessorValueTreeState>(
        *this, nullptr, juce::Identifier("VarnockV2"), generateLayout());
    parameters->state.setProperty(stateVersionProperty, stateVersion, nullptr);
    presetManager = std::make_unique<ProcessorPresetManager>(*this, *parameters, presetRoot);

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        rawParameters[i] = parameters->getRawParameterValue(parameterTable[i].id);
        jassert(rawParameters[i] != nullptr);
        lastFiniteRaw[i] = parameterTable[i].defaultValue;
        parameters->addParameterListener(parameterTable[i].id, &parameterEdits);
    }
}

TessaroAudioProcessor::~TessaroAudioProcessor()
{
    for (const auto& row : parameterTable)
        parameters->removeParameterListener(row.id, &parameterEdits);
}

juce::AudioProcessorValueTreeState::ParameterLayout TessaroAudioProcessor::generateLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : parameterTable)
        layout.add(createParameter(row, osChoices));
    return layout;
}

bool TessaroAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorEditor* TessaroAudioProcessor::createEditor()
{
    return new TessaroAudioProcessorEditor(*this);
}

//==============================================================================
int TessaroAudioProcessor::readOversamplingIndex() const noexcept
{
    return juce::jlimit(0, 3, (int)raw(pOversampling));
}

namespace
{
constexpr auto oversamplingFilter = juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR;
}

int TessaroAudioProcessor::latencyForIndex(int osIndex) noexcept
{
    // The oversamplers' filters are designed for the factor alone, whatever the rate, block size or
    // channel count, so one of each, made once, gives every factor's latency.
    static const std::array<int, 4> latencies = []
    {
        std::array<int, 4> out{};
        for (size_t stages = 1; stages < out.size(); ++stages)
            // The nearest whole sample: truncated, 8x (4.95 samples) would land almost a sample late.
            out[stages] =
                (int)std::lround(juce::dsp::Oversampling<float>(1, stages, oversamplingFilter, true, false)
                                     .getLatencyInSamples());
        return out;
    }();
    return latencies[(size_t)juce::jlimit(0, 3, osIndex)];
}

void TessaroAudioProcessor::reportLatencyOfSelectedFactor()
{
    // Called off the audio thread, so not through raw(): its record of the last finite value belongs to
    // the audio thread. A value that is no number leaves the latency as it was.
    const float os = rawParameters[(size_t)pOversampling]->load();
    if (std::isfinite(os))
    {
        const int index = (int)juce::jlimit(0.0f, 3.0f, os);
        reportedLatencyIndex.store(index, std::memory_order_relaxed);
        setLatencySamples(latencyForIndex(index));
    }
}

void TessaroAudioProcessor::buildOversamplers(int numChannels, int maxBlockSize)
{
    for (size_t i = 0; i < 3; ++i)
    {
        const auto stages = i + 1;
        fastMainOversamplers[i] =
            std::make_unique<PolyphaseOversampler>(numChannels, (int)stages, maxBlockSize);
        fastDryOversamplers[i] =
            std::make_unique<PolyphaseOversampler>(numChannels, (int)stages, maxBlockSize);
        // Only the left side-chain channel feeds the detector, so only that one is oversampled.
        fastSideChainOversamplers[i] = std::make_unique<PolyphaseOversampler>(1, (int)stages, maxBlockSize);
    }
    buildPlainOversamplers();
}

void TessaroAudioProcessor::buildPlainOversamplers()
{
    using OS = juce::dsp::Oversampling<float>;
    const int numChannels = preparedChannels;
    for (size_t i = 0; i < mainOversamplers.size(); ++i)
    {
        const auto stages = i + 1;
        auto make = [&](int channels) -> std::unique_ptr<OS>
        {
            if (!plainChain || preparedBlockSize == 0 || numChannels == 0)
                return nullptr;
            auto os = std::make_unique<OS>((size_t)channels, stages, oversamplingFilter, true, false);
            os->initProcessing((size_t)preparedBlockSize);
            return os;
        };
        mainOversamplers[i] = make(numChannels);
        dryOversamplers[i] = make(numChannels);
        sideChainOversamplers[i] = make(1);
    }
}

void TessaroAudioProcessor::usePlainChain(bool plain)
{
    plainChain = plain;
    buildPlainOversamplers();
    startChainFromRest();
}

void TessaroAudioProcessor::applyOversamplingIndex(int osIndex)
{
    const bool changed = osIndex != currentOversamplingIndex;
    currentOversamplingIndex = osIndex;
    reportedLatencyIndex.store(osIndex, std::memory_order_relaxed);
    setLatencySamples(latencyForIndex(osIndex));
    compressor.init((float)coreSampleRate());
    dropConfiguration(); // the compressor's times depend on its rate

    // A factor taken up again starts from rest: its filters still hold the programme from when it was last
    // used, which would come out as a burst of old audio.
    if (changed && osIndex > 0)
    {
        const auto set = (size_t)osIndex - 1;
        for (auto* os :
             {mainOversamplers[set].get(), sideChainOversamplers[set].get(), dryOversamplers[set].get()})
            if (os != nullptr)
                os->reset();
        for (auto* os : {fastMainOversamplers[set].get(), fastSideChainOversamplers[set].get(),
                         fastDryOversamplers[set].get()})
            if (os != nullptr)
                os->reset();
    }
    // The followers step at the core loop's rate.
    for (auto& follower : followers)
        if (follower != nullptr)
            follower->setSampleRate((float)coreSampleRate());
}

void TessaroAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    hostSampleRate = sampleRate;
    preparedBlockSize = juce::jmax(1, maximumExpectedSamplesPerBlock);
    const int numChannels = juce::jmax(1, getTotalNumOutputChannels());

    preparedChannels = numChannels;
    buildOversamplers(numChannels, preparedBlockSize);
    applyOversamplingIndex(readOversamplingIndex());
    // Bypassed blocks are delayed by the latency of whatever factor is selected then.
    bypassDelay.prepare(numChannels, juce::jmax(latencyForIndex(1), latencyForIndex(2), latencyForIndex(3)));

    for (auto* f : {&preLowPass, &preHighPass, &postLowPass, &postHighPass})
        f->reset();

    // Whatever the last run left behind, a new preparation starts the compressor from rest. Its ratio and
    // saturation are fixed; its times and gains follow the settings, set by the first block's configuration.
    compressor.reset();
    compressor.setRatio(16.0f);
    compressor.setSaturation(1.0f);

    // The detector only reads the left side-chain channel; one filter channel is enough.
    sideChainFilter.prepare({sampleRate, (juce::uint32)preparedBlockSize, 1});
    sideChainFilter.setMode(juce::dsp::LadderFilterMode::HPF24);
    sideChainLadder.prepare(sampleRate);
    // Fixed settings, set once here: both start on them rather than gliding there from the framework's
    // defaults, and no later block changes them.
    sideChainFilter.setCutoffFrequencyHz(sideChainCutoffHz);
    sideChainFilter.setResonance(sideChainResonance);
    sideChainFilter.reset();
    sideChainLadder.setCutoffFrequencyHz(sideChainCutoffHz);
    sideChainLadder.setResonance(sideChainResonance);
    sideChainLadder.reset();

    const juce::dsp::ProcessSpec processSpec{sampleRate, (juce::uint32)preparedBlockSize,
                                             (juce::uint32)numChannels};
    for (auto* gain : {&driveGain, &outputGain, &dryGain, &wetGain})
    {
        gain->prepare(processSpec);
        gain->setRampDurationSeconds(gainRampSeconds);
    }

    for (auto& follower : followers)
    {
        if (follower == nullptr)
            follower = std::make_unique<LevelFollower>(0.1f);
        follower->prepare((float)coreSampleRate());
    }

    dryBuffer.setSize(numChannels, preparedBlockSize);
    sideChainBuffer.setSize(1, preparedBlockSize);
    bypassFadeBuffer.setSize(numChannels, preparedBlockSize);
    bypassFadeStep = 1.0f / (float)juce::jmax(1, juce::roundToInt(bypassFadeSeconds * sampleRate));
    // A fresh start plays in the power state it finds, with no crossfade from the other.
    chainRunning = rawSwitch(pPower);
    processedShare = chainRunning ? 1.0f : 0.0f;
    gainsStartOnTarget = true;
    dropConfiguration();
}

void TessaroAudioProcessor::releaseResources()
{
    for (auto* f : {&preLowPass, &preHighPass, &postLowPass, &postHighPass})
        f->reset();
    sideChainFilter.reset();
    sideChainLadder.reset();
    compressor.reset();
}

void TessaroAudioProcessor::resetDspState() noexcept
{
    for (auto* f : {&preLowPass, &preHighPass, &postLowPass, &postHighPass})
        f->reset();
    sideChainFilter.reset();
    sideChainLadder.reset();
    compressor.reset();
    for (auto* set : {&mainOversamplers, &sideChainOversamplers, &dryOversamplers})
        for (auto& os : *set)
            if (os != nullptr)
                os->reset();
    for (auto* set : {&fastMainOversamplers, &fastSideChainOversamplers, &fastDryOversamplers})
        for (auto& os : *set)
            if (os != nullptr)
                os->reset();
    for (auto& follower : followers)
        if (follower != nullptr)
            follower->prepare((float)coreSampleRate());
}

void TessaroAudioProcessor::startChainFromRest() noexcept
{
    resetDspState();
    gainsStartOnTarget = true;
    dropConfiguration();
}

//==============================================================================
float TessaroAudioProcessor::raw(ParamIndex index) const noexcept
{
    const float value = rawParameters[(size_t)index]->load();
    auto& lastGood = lastFiniteRaw[(size_t)index];
    if (std::isfinite(value))
        lastGood = value;
    return lastGood;
}

bool TessaroAudioProcessor::rawSwitch(ParamIndex index) const noexcept
{
    return raw(index) > switchThreshold;
}

void TessaroAudioProcessor::refreshRawValues() const noexcept
{
    // The same as raw() for every parameter, four at a time: one finiteness test and one select per four
    // values instead of a compare and a branch per value.
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    constexpr auto relaxed = std::memory_order_relaxed;
    for (; i + 4 <= rawParameters.size(); i += 4)
    {
        const __m128 value =
            _mm_setr_ps(rawParameters[i]->load(relaxed), rawParameters[i + 1]->load(relaxed),
                        rawParameters[i + 2]->load(relaxed), rawParameters[i + 3]->load(relaxed));
        const __m128 finite = _mm_cmple_ps(_mm_and_ps(value, magnitudeBits), largest);
        const __m128 last = _mm_loadu_ps(lastFiniteRaw.data() + i);
        _mm_storeu_ps(lastFiniteRaw.data() + i,
                      _mm_or_ps(_mm_and_ps(finite, value), _mm_andnot_ps(finite, last)));
    }
#endif
    for (; i < rawParameters.size(); ++i)
    {
        const float value = rawParameters[i]->load(std::memory_order_relaxed);
        lastFiniteRaw[i] = std::isfinite(value) ? value : lastFiniteRaw[i];
    }
}

TessaroAudioProcessor::BlockSettings TessaroAudioProcessor::readSettings() const noexcept
{
    // Called right after refreshRawValues(): every value is read from the record it made.
    const auto recorded = [this](varnock::ParamIndex index) { return lastFiniteRaw[(size_t)index]; };
    const auto recordedSwitch = [&recorded](varnock::ParamIndex index)
    { return recorded(index) > switchThreshold; };
    BlockSettings s{};
    s.fastAttack = recordedSwitch(pAttackFast);
    s.power = recordedSwitch(pPower);
    s.phase = recordedSwitch(pPhase);
    s.saturation = selectSaturation(recordedSwitch(pTypeB), recordedSwitch(pTypeC), recordedSwitch(pTypeD));
    s.driveDb = recorded(pCrust);
    s.smash = recorded(pSmash);
    s.preLoCut = recorded(pPreLoCut);
    s.preHiCut = recorded(pPreHiCut);
    s.postLoCut = recorded(pPostLoCut);
    s.postHiCut = recorded(pPostHiCut);
    s.mix = recorded(pMix) / 100.0f;
    s.outputDb = recorded(pOutput);
    s.autoGain = recordedSwitch(pAutoGain);
    return s;
}

void TessaroAudioProcessor::configureBlock(const BlockSettings& s)
{
    setGainTarget(driveGain, decibelsToGain(s.driveDb));
    setGainTarget(dryGain, 1.0f - s.mix);
    setGainTarget(wetGain, s.mix);
    setGainTarget(outputGain,
                  decibelsToGain(compensatedOutputDb(s.outputDb, s.driveDb, s.smash, s.mix, s.autoGain)));

    // Cut filters always run at the host rate, whatever the oversampling factor.
    const auto fs = (float)hostSampleRate;
    preLowPass.setLowPass(s.preHiCut, fs);
    preHighPass.setHighPass(s.preLoCut, fs);
    postLowPass.setLowPass(s.postHiCut, fs);
    postHighPass.setHighPass(s.postLoCut, fs);

    // ATK: FAST drives the detector from the programme, SLOW from the high-passed side chain.
    const float smash = s.smash;
    const bool fast = s.fastAttack;
    const float gain = juce::Decibels::decibelsToGain(fast ? 2.0f * smash - 1.0f : smash - 1.0f, -1000.0f);
    compressor.setInputGain(gain);
    compressor.setSideChainGain(gain);
    compressor.setAttack(fast ? 0.02f : 0.54f);
    compressor.setRelease(fast ? 50.0f : 225.0f);
    compressor.setOutputGain(juce::Decibels::decibelsToGain(fast ? smash / 96.0f : smash / 1.5f, -1000.0f));
    compressor.setSideChain(!fast);
}

void TessaroAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processOrBypass(buffer, false);
}

void TessaroAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processOrBypass(buffer, true);
}

void TessaroAudioProcessor::processOrBypass(juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;
    stagesRun = 0;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = numIn; ch < numOut; ++ch)
        buffer.clear(ch, 0, numSamples);

    // Unchanged parameters give the same settings: the count is read before the values, so a change that
    // lands meanwhile is read now or with the next block.
    if (const auto edits = parameterEdits.count.load(std::memory_order_acquire); edits != parameterEditsRead)
    {
        parameterEditsRead = edits;
        refreshRawValues();
        blockSettings = readSettings();
        // Settings that differ from the configured ones are taken in by the next block the chain runs
        // (this one, unless it is bypassed); settings not read again are the ones already configured.
        if (!(blockSettings == configured))
            dropConfiguration();
    }
    const int osIndex = juce::jlimit(0, 3, (int)lastFiniteRaw[(size_t)pOversampling]);
    if (osIndex != currentOversamplingIndex)
        applyOversamplingIndex(osIndex);
    else if (osIndex != reportedLatencyIndex.load(std::memory_order_relaxed))
    {
        reportedLatencyIndex.store(osIndex, std::memory_order_relaxed);
        setLatencySamples(latencyForIndex(osIndex));
    }

    // Power off or host bypass: the input as it came, delayed by the latency the host still compensates
    // for. Nothing of the chain advances while bypassed.
    const bool engage = !hostBypassed && blockSettings.power && preparedBlockSize > 0;
    if (preparedBlockSize == 0 || (!engage && !chainRunning))
    {
        bypassDelay.process(buffer.getArrayOfWritePointers(), juce::jmin(numOut, buffer.getNumChannels()),
                            numSamples, getLatencySamples());
        parkMeters();
        return;
    }
    // Back on, the chain starts as a fresh one would: the state it was left in belongs to audio from before
    // the bypass (a compressor still clamped down, a tail in the oversamplers).
    if (engage && !chainRunning)
    {
        startChainFromRest();
        chainRunning = true;
        // The restarted chain's first samples are its filters filling from silence, not the programme; the
        // crossfade waits for the programme to come through them.
        processedShare = -(float)getLatencySamples() * bypassFadeStep;
    }
    if (!engage || processedShare < 1.0f)
    {
        crossfadeBypass(buffer, numOut, engage);
        return;
    }

    if (getLatencySamples() > 0)
        bypassDelay.record(buffer.getArrayOfReadPointers(), juce::jmin(numOut, buffer.getNumChannels()),
                           numSamples);
    else
        bypassDelay.skip();
    runChain(buffer, numOut);
}

void TessaroAudioProcessor::crossfadeBypass(juce::AudioBuffer<float>& buffer, int numOut, bool engage)
{
    const int numSamples = buffer.getNumSamples();
    const int channels = juce::jmin(numOut, buffer.getNumChannels(), bypassFadeBuffer.getNumChannels());
    const float step = engage ? bypassFadeStep : -bypassFadeStep;
    // In prepared-size pieces, which is what the delayed input's buffer holds.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = juce::jmin(preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       length);
        for (int ch = 0; ch < channels; ++ch)
            bypassFadeBuffer.copyFrom(ch, 0, piece, ch, 0, length);
        bypassDelay.process(bypassFadeBuffer.getArrayOfWritePointers(), channels, length,
                            getLatencySamples());
        runChain(piece, numOut);

        // The position may start below 0 (a wait before the fade); the share it gives does not.
        float position = processedShare;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = piece.getWritePointer(ch);
            const auto* delayed = bypassFadeBuffer.getReadPointer(ch);
            position = processedShare;
            for (int i = 0; i < length; ++i)
            {
                position = engage ? std::min(1.0f, position + step) : std::max(0.0f, position + step);
                const float share = juce::jmax(0.0f, position);
                x[i] = share * x[i] + (1.0f - share) * delayed[i];
            }
        }
        processedShare = position;
    }
    if (!engage && processedShare <= 0.0f)
    {
        chainRunning = false;
        parkMeters();
    }
}

void TessaroAudioProcessor::runChain(juce::AudioBuffer<float>& buffer, int numOut)
{
    if (plainChain)
        runChainAs<true>(buffer, numOut);
    else
        runChainAs<false>(buffer, numOut);
}

template <bool plain> void TessaroAudioProcessor::runChainAs(juce::AudioBuffer<float>& buffer, int numOut)
{
    const int numSamples = buffer.getNumSamples();
    const auto& settings = blockSettings;
    if (plain || !configurationValid)
    {
        configureBlock(settings);
        configured = settings;
        configurationValid = true;
        if (gainsStartOnTarget)
        {
            // A chain starting from rest starts at its settings, not ramping up to them from silence.
            gainsStartOnTarget = false;
            for (auto* gain : {&driveGain, &outputGain, &dryGain, &wetGain})
                gain->reset();
            compressor.reset();
        }
    }

    // Guard against a layout change that was not followed by a new preparation.
    const int numChannels = juce::jmin(numOut, buffer.getNumChannels(), dryBuffer.getNumChannels());

    if (!plan.valid || plan.numChannels != numChannels)
        makePlan(settings, numChannels, plain);
    const float inputGain = plan.driveFolded ? driveGain.getGainLinear() : 1.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        blockscan::sanitise(buffer.getWritePointer(ch), numSamples, inputCeiling, inputGain);
    Block whole(buffer.getArrayOfWritePointers(), (size_t)numChannels, (size_t)numSamples);

    // A host may hand over more samples than it announced; work through them in prepared-size pieces
    // rather than let the oversamplers overrun.
    if (numSamples <= preparedBlockSize)
        processChunk<plain>(whole, settings);
    else
        for (int start = 0; start < numSamples; start += preparedBlockSize)
        {
            const int length = juce::jmin(preparedBlockSize, numSamples - start);
            processChunk<plain>(whole.getSubBlock((size_t)start, (size_t)length), settings);
        }

    // One look at the output gives both its peaks and whether anything in it went non-finite.
    bool finite = true;
    float peakLeft = 0.0f, peakRight = 0.0f;
    if (plan.outputGainFolded)
        blockscan::stereoPeaks<true>(buffer.getWritePointer(0), buffer.getWritePointer(1), numSamples,
                                     outputGain.getGainLinear(), peakLeft, peakRight, finite);
    else if (numChannels > 1)
        blockscan::stereoPeaks<false>(buffer.getWritePointer(0), buffer.getWritePointer(1), numSamples, 1.0f,
                                      peakLeft, peakRight, finite);
    else if (numChannels > 0)
        peakLeft = peakRight = blockscan::peak(buffer.getReadPointer(0), numSamples, finite);
    if (!recoverFromNonFiniteState(buffer, finite))
        peakLeft = peakRight = 0.0f; // the block was muted

    // Each meter value stands alone (the editor orders nothing by them), so the stores are relaxed: a
    // sequentially consistent store is a locked exchange, which at small host blocks costs more than
    // whole stages of the chain.
    constexpr auto relaxed = std::memory_order_relaxed;
    outputLeft.envelope.store(followers[0]->getEnvelope(), relaxed);
    if (numChannels > 1)
        outputRight.envelope.store(followers[1]->getEnvelope(), relaxed);

    outputLeft.peak.store(peakLeft, relaxed);
    outputRight.peak.store(peakRight, relaxed);
    raiseTo(meterPeakLeft, peakLeft);
    raiseTo(meterPeakRight, peakRight);

    // The needle moves only when the gain reduction does.
    if (const float gainReduction = compressor.getGainReductionDb(); gainReduction != needleGainReduction)
    {
        needleGainReduction = gainReduction;
        needlePosition = needleFromGainReduction(gainReduction);
    }
    gainReductionNeedle.store(needlePosition, relaxed);
}

void TessaroAudioProcessor::parkMeters() noexcept
{
    for (auto* level : {&outputLeft, &outputRight})
    {
        level->peak.store(0.0f);
        level->envelope.store(0.0f);
    }
    gainReductionNeedle.store(1.0f);
}

// With the input sanitised nothing should go non-finite; should it happen anyway, the block is muted and
// the chain starts again from rest instead of staying silent or broken for good.
bool TessaroAudioProcessor::recoverFromNonFiniteState(juce::AudioBuffer<float>& buffer,
                                                      bool outputFinite) noexcept
{
    if (!outputFinite || !compressor.isStateFinite())
    {
        buffer.clear();
        resetDspState();
        return false;
    }

    // One sum tells whether every state is finite (a sum of finite values that overflows only sends this
    // to the per-state checks, which find nothing to do).
    // Only the cut filters that ran in this block can have gone bad since the last look.
    float sum = followers[0]->getEnvelope() + followers[1]->getEnvelope();
    if (plan.preFilters)
        sum += preLowPass.left.s + preLowPass.right.s + preHighPass.left.s + preHighPass.right.s;
    if (plan.postFilters)
        sum += postLowPass.left.s + postLowPass.right.s + postHighPass.left.s + postHighPass.right.s;
    if (std::isfinite(sum))
        return true;
    for (auto* f : {&preLowPass, &preHighPass, &postLowPass, &postHighPass})
        f->resetIfBroken();
    for (auto& follower : followers)
        follower->resetIfBroken();
    return true;
}

void TessaroAudioProcessor::makePlan(const BlockSettings& s, int numChannels, bool plain) noexcept
{
    plan.numChannels = numChannels;
    // Stages whose output would be multiplied away are not run: the side chain while FAST ignores it, the
    // dry path while the mix sits at 100 %. Each restarts from rest when it is needed again. Neither can
    // start within a block: the dry path needs a moving or non-zero dry gain, which only a target change
    // at the start of a block gives, and the side chain needs ATK SLOW.
    // The plain chain runs both regardless, but restarts them alike, so the two chains stay comparable.
    plan.sideChainActive = !s.fastAttack;
    plan.dryActive = dryGain.isSmoothing() || dryGain.getGainLinear() != 0.0f;
    plan.sideChainNeeded = plain || plan.sideChainActive;
    plan.dryNeeded = plain || plan.dryActive;
    // A drive or output gain at rest stays at rest through the block, so it is one number for every chunk
    // and rides on a pass over the block that runs anyway: the drive on the sanitising pass when neither
    // the dry path nor the side chain takes the undriven input, the output gain on the peak scan. The
    // products are the same ones.
    plan.driveFolded = !plain && !plan.sideChainNeeded && !plan.dryNeeded && !driveGain.isSmoothing();
    plan.outputGainFolded = !plain && numChannels == 2 && !outputGain.isSmoothing();
    // Cut filters at their ends and a gain resting at exactly 1 would leave every sample as it is.
    plan.preFilters = lowPassIn(s.preHiCut) || highPassIn(s.preLoCut);
    plan.postFilters = lowPassIn(s.postHiCut) || highPassIn(s.postLoCut) || s.phase;
    plan.wetPass = plain || wetGain.isSmoothing() || wetGain.getGainLinear() != 1.0f;
    // Kept until dropConfiguration() once no gain moves (the plain chain makes a plan every block).
    plan.valid = !plain && !driveGain.isSmoothing() && !dryGain.isSmoothing() && !wetGain.isSmoothing() &&
                 !outputGain.isSmoothing();
}

template <bool plain> void TessaroAudioProcessor::processChunk(Block block, const BlockSettings& s)
{
    const auto n = block.getNumSamples();
    const auto numChannels = block.getNumChannels();

    const bool sideChainNeeded = plan.sideChainNeeded;
    const bool dryNeeded = plan.dryNeeded;
    if (plan.sideChainActive && !sideChainRunning)
        restartSideChain();
    if (plan.dryActive && !dryRunning)
        restartDryPath();
    sideChainRunning = plan.sideChainActive;
    dryRunning = plan.dryActive;

    // Dry and side-chain copies are taken before the drive: neither is driven.
    Block dry(dryBuffer.getArrayOfWritePointers(), numChannels, n);
    Block sideChain(sideChainBuffer.getArrayOfWritePointers(), 1, n);
    if (dryNeeded)
    {
        markStage(Stage::dryPath);
        dry.copyFrom(block);
    }
    if (sideChainNeeded)
    {
        markStage(Stage::sideChain);
        sideChain.copyFrom(block.getSingleChannelBlock(0));
        if constexpr (plain)
            sideChainFilter.process(Replacing(sideChain));
        else
            sideChainLadder.process(sideChain.getChannelPointer(0), (int)n);
        // The ladder never leaves a non-finite state by itself, and in SLOW mode it would silently stop the
        // compression; its last output tells whether it went bad.
        if (n > 0 && !std::isfinite(sideChain.getSample(0, (int)n - 1)))
        {
            sideChainFilter.reset();
            sideChainLadder.reset();
            sideChain.clear();
        }
    }

    if (!plan.driveFolded)
    {
        markStage(Stage::drivePass);
        applyGain(driveGain, block, plain);
    }
    if (plan.preFilters)
    {
        markStage(Stage::preFilters);
        applyPreFilters(block, s);
    }

    if (currentOversamplingIndex == 0)
    {
        runCore<plain>(block, sideChainNeeded ? sideChain.getChannelPointer(0) : nullptr, s);
    }
    else
    {
        markStage(Stage::oversampling);
        const auto set = (size_t)currentOversamplingIndex - 1;
        if constexpr (plain)
            runOversampled(*mainOversamplers[set], *dryOversamplers[set], *sideChainOversamplers[set], block,
                           dry, sideChain, dryNeeded, sideChainNeeded, s);
        else
            runOversampled(*fastMainOversamplers[set], *fastDryOversamplers[set],
                           *fastSideChainOversamplers[set], block, dry, sideChain, dryNeeded, sideChainNeeded,
                           s);
    }

    if (plan.postFilters)
    {
        markStage(Stage::postFilters);
        applyPostFiltersAndPolarity(block, s);
    }

    if (plan.wetPass)
    {
        markStage(Stage::wetGainPass);
        applyGain(wetGain, block, plain);
    }
    if (dryNeeded)
    {
        applyGain(dryGain, dry, plain);
        block.add(dry);
    }

    if (!plan.outputGainFolded)
    {
        markStage(Stage::outputGainPass);
        applyGain(outputGain, block, plain);
    }
}

template <typename Oversampler>
void TessaroAudioProcessor::runOversampled(Oversampler& mainOs, Oversampler& dryOs, Oversampler& sideChainOs,
                                           Block block, Block dry, Block sideChain, bool dryNeeded,
                                           bool sideChainNeeded, const BlockSettings& s)
{
    if (dryNeeded)
        dryOs.processSamplesUp(dry);
    float* sideChainUp = nullptr;
    if (sideChainNeeded)
        sideChainUp = sideChainOs.processSamplesUp(sideChain).getChannelPointer(0);
    auto up = mainOs.processSamplesUp(block);
    // The framework's oversamplers serve the plain chain, ours the optimised one.
    runCore<std::is_same_v<Oversampler, juce::dsp::Oversampling<float>>>(up, sideChainUp, s);
    mainOs.processSamplesDown(block);
    if (dryNeeded)
        dryOs.processSamplesDown(dry);
    // The down-sampled side chain is never read, so it is not computed.
}

void TessaroAudioProcessor::restartSideChain() noexcept
{
    sideChainFilter.reset();
    sideChainLadder.reset();
    for (auto& os : sideChainOversamplers)
        if (os != nullptr)
            os->reset();
    for (auto& os : fastSideChainOversamplers)
        if (os != nullptr)
            os->reset();
}

void TessaroAudioProcessor::restartDryPath() noexcept
{
    for (auto& os : dryOversamplers)
        if (os != nullptr)
            os->reset();
    for (auto& os : fastDryOversamplers)
        if (os != nullptr)
            os->reset();
}

// The core at the oversampled rate: saturation, compressor, output followers. Each stage is memoryless
// or only depends on its own past, so running them stage by stage over the block gives the same samples as
// running the chain sample by sample.
template <bool plain>
void TessaroAudioProcessor::runCore(Block block, float* sideChain, const BlockSettings& s)
{
    const auto n = block.getNumSamples();
    auto* left = block.getChannelPointer(0);
    auto* right = block.getNumChannels() >= 2 ? block.getChannelPointer(1) : nullptr;

    if (s.saturation != SaturationType::clean) // the clean character leaves every sample as it is
    {
        markStage(Stage::saturation);
        for (auto* x : {left, right})
            if (x != nullptr &&
                (plain ? saturateBlock<false>(s.saturation, x, n) : saturateBlock<true>(s.saturation, x, n)))
                markStage(Stage::saturationWide);
    }

    // SLOW feeds the detector from the high-passed side chain, scaled with SMASH; FAST never reads it.
    if (sideChain != nullptr)
        juce::FloatVectorOperations::multiply(sideChain, s.fastAttack ? 0.0f : 0.25f * s.smash, (int)n);

    if (plain)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const float sc = sideChain != nullptr ? sideChain[i] : 0.0f;
            if (right != nullptr)
                compressor.processStereo(left[i], right[i], sc);
            else
                compressor.processMono(left[i], sc);
        }
    }
#if defined(__SSE2__)
    else if (right != nullptr)
    {
        FollowerCompanion companion{*followers[0], *followers[1]};
        compressor.processStereoBlock(left, right, sideChain, n, companion);
        companion.finish();
        markStage(Stage::followersInCompressor);
        if (compressor.lastBlockRanWide())
            markStage(Stage::compressorWide);
        return;
    }
#endif
    else
    {
        compressor.processStereoBlock(left, right, sideChain, n);
        if (compressor.lastBlockRanWide())
            markStage(Stage::compressorWide);
    }

    if (right != nullptr)
        LevelFollower::processPair(*followers[0], *followers[1], left, right, n);
    else
        followers[0]->processBlock(left, n);
}

void TessaroAudioProcessor::applyPreFilters(Block block, const BlockSettings& s) noexcept
{
    const bool lowPassOn = lowPassIn(s.preHiCut);
    const bool highPassOn = highPassIn(s.preLoCut);
    if (!lowPassOn && !highPassOn)
        return;

    const auto n = block.getNumSamples();
    const size_t channels = juce::jmin<size_t>(2, block.getNumChannels());
    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto& lp = ch == 0 ? preLowPass.left : preLowPass.right;
        auto& hp = ch == 0 ? preHighPass.left : preHighPass.right;
        auto* x = block.getChannelPointer(ch);
        for (size_t i = 0; i < n; ++i)
        {
            float v = x[i];
            if (lowPassOn)
                v = lp.process(v);
            if (highPassOn)
                v = hp.process(v);
            x[i] = v;
        }
    }
}

void TessaroAudioProcessor::applyPostFiltersAndPolarity(Block block, const BlockSettings& s) noexcept
{
    const bool lowPassOn = lowPassIn(s.postHiCut);
    const bool highPassOn = highPassIn(s.postLoCut);
    const float polarity = s.phase ? -1.0f : 1.0f;
    if (!lowPassOn && !highPassOn && !s.phase)
        return;

    const auto n = block.getNumSamples();
    const size_t channels = juce::jmin<size_t>(2, block.getNumChannels());
    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto& lp = ch == 0 ? postLowPass.left : postLowPass.right;
        auto& hp = ch == 0 ? postHighPass.left : postHighPass.right;
        auto* x = block.getChannelPointer(ch);

        if (!lowPassOn && !highPassOn)
        {
            if (s.phase)
                juce::FloatVectorOperations::multiply(x, polarity, (int)n);
            continue;
        }

        for (size_t i = 0; i < n; ++i)
        {
            float v = x[i];
            if (lowPassOn)
                v = lp.process(v);
            if (highPassOn)
                v = hp.process(v);
            x[i] = v * polarity;
        }
    }
}

//==============================================================================
int TessaroAudioProcessor::getNumPrograms()
{
    return 1 + numFactoryPrograms;
}

int TessaroAudioProcessor::getCurrentProgram()
{
    const auto name = presetManager->getCurrentPresetName();
    for (int i = 0; i < numFactoryPrograms; ++i)
        if (name == juce::String::fromUTF8(factoryProgramTable[i].name))
            return 1 + i;
    return 0;
}

void TessaroAudioProcessor::setCurrentProgram(int index)
{
    if (index == 0)
        presetManager->loadDefaultProgram();
    else if (juce::isPositiveAndBelow(index - 1, numFactoryPrograms))
        presetManager->loadFactoryProgram(factoryProgramTable[index - 1]);
}

const juce::String TessaroAudioProcessor::getProgramName(int index)
{
    if (index == 0)
        return "Default";
    return juce::isPositiveAndBelow(index - 1, numFactoryPrograms)
               ? programName(factoryProgramTable[index - 1])
               : juce::String();
}

//==============================================================================
void TessaroAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateLock);
    // copyState() flushes parameter values the framework has not yet written into the tree,
    // so a change made just before saving is never lost.
    const auto state = parameters->copyState();
    juce::MemoryOutputStream out(destData, false);
    state.writeToStream(out);
}

void TessaroAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock(stateLock);
    // Damaged or empty data is refused before the framework's reader sees it.
    const auto tree = varnock::readBinaryTree(data, (size_t)juce::jmax(0, sizeInBytes));
    if (tree.isValid())
    {
        parameters->replaceState(makeCompleteState(tree, MissingParameter::takeDefault));
        reportLatencyOfSelectedFactor();
    }
}

juce::ValueTree TessaroAudioProcessor::makeCompleteState(const juce::ValueTree& source,
                                                         MissingParameter missing) const
{
    std::array<float, numParameters> current{};
    for (size_t i = 0; i < current.size(); ++i)
        current[i] = rawParameters[i]->load();
    return completeState(source, parameters->state.getType(), stateVersionProperty, stateVersion,
                         missing == MissingParameter::takeDefault, current);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessaroAudioProcessor();
}
