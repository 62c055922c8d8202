#pragma once

#include "engine/BypassDelay.h"
#include "engine/ChannelDsp.h"
#include "engine/MeterMaths.h"
#include "engine/ParameterTable.h"
#include "engine/PolyphaseOversampler.h"
#include "engine/QMCompEngine.h"
#include "engine/SideChainLadder.h"
#include "presets/ProcessorPresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <limits>
#include <memory>

// The plug-in's audio processor: parameters, the whole signal chain and the values the meters read.
class TessaroAudioProcessor : public juce::AudioProcessor
{
public:
    // Output levels of one channel for the editor's meters.
    struct Level
    {
        std::atomic<float> peak{0.0f};
        std::atomic<float> envelope{0.0f};
    };

    // presetRoot: where presets live; the user's standard preset folder unless a tool says otherwise.
    explicit TessaroAudioProcessor(
        const juce::File& presetRoot = ProcessorPresetManager::defaultPresetRoot());
    ~TessaroAudioProcessor() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    // A host-side bypass (the format wrapper's own bypass) takes the same path as the power switch: the
    // audio comes out delayed by the reported latency, which the host keeps compensating for.
    void processBlockBypassed(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "VarnockV3"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    // The programs a host lists in its own preset menu (for those who never open the window): "Default",
    // the state a new instance starts in and the window lists first, then the factory presets, compiled
    // in; the count never changes. User presets stay in the window's browser.
    int getNumPrograms() override;
    // The program whose name the current preset has ("Default", 0, when none has). A host's program
    // parameter follows it, and the framework's VST3 wrapper ignores a selection of the program it
    // reports as current; so a fresh instance reports "Default", and any factory preset can be chosen.
    int getCurrentProgram() override;
    // Gives exactly the state that loading the preset's file in the window gives, name included. Never
    // reads a file; the work is done on the calling thread, never handed to the audio thread.
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState::ParameterLayout generateLayout();

    // Held by everything that reads or replaces the state tree as a whole (host save and restore, preset
    // loads and saves), since a host may call the state functions on a thread of its own. Never taken on
    // the audio thread.
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

    // What a parameter gets when the source tree has no child for it.
    enum class MissingParameter
    {
        takeDefault, // host restore, as the framework does for a missing child
        keepCurrent  // preset loads
    };

    // Completes a tree about to become the state: the plug-in's type, the source's root properties, and
    // one PARAM child per parameter, so no parameter ever loses its place in the tree. A child's value is
    // taken when it is a finite number; a value that is not keeps the parameter's current value.
    juce::ValueTree makeCompleteState(const juce::ValueTree& source, MissingParameter missing) const;

    // The format version every saved state and preset carries (root property "State_Version"), so that a
    // later version can tell an older state from its own. A state without one is read as this version's;
    // one from a newer version is read for everything this version knows.
    static constexpr int stateVersion = 1;
    static constexpr const char* stateVersionProperty = "State_Version";

    // Input samples beyond this magnitude (+80 dBFS) are clipped to it, and non-finite ones are taken as
    // silence, so no recursive state of the chain can overflow.
    static constexpr float inputCeiling = 1.0e4f;

    // Oversampling factor for an `os` index 0..3, and the latency in host samples it adds. The latency is
    // known before anything is prepared (it depends on the factor alone).
    static int factorForIndex(int osIndex) noexcept { return 1 << juce::jlimit(0, 3, osIndex); }
    static int latencyForIndex(int osIndex) noexcept;

    // Tells the host the latency of the factor now selected. Called where the selection changes off the
    // audio thread (a restored state, a loaded preset): a host reads the latency as soon as a project is
    // restored, and a figure that changed only at activation made it re-activate the plug-in in the
    // middle of playback or an export.
    void reportLatencyOfSelectedFactor();

    //==============================================================================
    // Meter values, written by the audio thread, read by the editor's timers.
    std::atomic<float> gainReductionNeedle{0.0f};
    Level outputLeft, outputRight;
    // The loudest output peak per channel since the editor's meter last took it (with exchange(0)):
    // the meter polls every 33 ms and would miss most blocks at small buffer sizes.
    std::atomic<float> meterPeakLeft{0.0f}, meterPeakRight{0.0f};

    QMCompEngine::Compressor::Fet<float> compressor;
    juce::StringArray osChoices;

    std::unique_ptr<juce::AudioProcessorValueTreeState> parameters;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    int currentOversamplingIndex = -1;

    // Runs every stage of the chain on every block, sample by sample, through the framework's own filters
    // and oversamplers, which are built for this chain alone: the reference the optimised chain must equal,
    // for the tests. Called before processing, on the thread that prepares.
    void usePlainChain(bool plain);
    bool usesPlainChain() const noexcept { return plainChain; }

    // Which stages ran in the last block, a bit each: the tests check against it that work whose output
    // would be multiplied away is skipped and that the wide loops run where the processor has them. One OR
    // per stage and chunk keeps it in every build.
    enum class Stage : uint32_t
    {
        sideChain = 1u << 0, // the side chain's copy and its filter
        dryPath = 1u << 1,   // the dry copy, its oversampling and its mix into the output
        drivePass = 1u << 2, // the drive as a pass of its own (else it rides on the sanitising pass)
        preFilters = 1u << 3,
        saturation = 1u << 4,
        saturationWide = 1u << 5,        // the saturation's 256-bit loop
        compressorWide = 1u << 6,        // the compressor's 256-bit loop
        followersInCompressor = 1u << 7, // the output followers inside the compressor's loop
        oversampling = 1u << 8,
        postFilters = 1u << 9, // the post filters or the polarity
        wetGainPass = 1u << 10,
        outputGainPass = 1u << 11, // the output gain as a pass of its own (else it rides on the peak scan)
    };
    bool stageRanInLastBlock(Stage stage) const noexcept { return (stagesRun & (uint32_t)stage) != 0; }

    // Plain-value raw pointers, one per parameter, in host order.
    std::array<std::atomic<float>*, varnock::numParameters> rawParameters{};

private:
    varnock::StereoFirstOrderFilter preLowPass, preHighPass, postLowPass, postHighPass;
    juce::dsp::LadderFilter<float> sideChainFilter;
    // The same filter on a shorter schedule; the framework's object above serves the plain chain.
    varnock::SideChainLadder sideChainLadder;

    juce::dsp::Gain<float> driveGain, outputGain, dryGain, wetGain;

    juce::AudioBuffer<float> dryBuffer, sideChainBuffer;

    // The factor whose latency was last told to the host. A restore may report a factor before the audio
    // thread runs it; should the selection come back to the running factor, its latency is told again.
    std::atomic<int> reportedLatencyIndex{0};

    // The framework's oversamplers, built only while the plain chain is in use, and the same filters with
    // both channels run together, which the optimised chain runs (the latency each factor reports is
    // worked out from the filters' design alone, in latencyForIndex).
    bool plainChain = false;
    using OversamplerSet = std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 3>;
    OversamplerSet mainOversamplers, sideChainOversamplers, dryOversamplers;
    using FastOversamplerSet = std::array<std::unique_ptr<varnock::PolyphaseOversampler>, 3>;
    FastOversamplerSet fastMainOversamplers, fastSideChainOversamplers, fastDryOversamplers;

    // Everything the audio thread needs from the parameters, read once per block.
    struct BlockSettings
    {
        bool fastAttack, power, phase, autoGain;
        varnock::SaturationType saturation;
        float driveDb, smash, preLoCut, preHiCut, postLoCut, postHiCut, mix, outputDb;

        bool operator==(const BlockSettings& o) const noexcept
        {
            return fastAttack == o.fastAttack && power == o.power && phase == o.phase &&
                   autoGain == o.autoGain && saturation == o.saturation && driveDb == o.driveDb &&
                   smash == o.smash && preLoCut == o.preLoCut && preHiCut == o.preHiCut &&
                   postLoCut == o.postLoCut && postHiCut == o.postHiCut && mix == o.mix &&
                   outputDb == o.outputDb;
        }
    };

    // A parameter's plain value; one that is not a finite number is ignored in favour of the last one that
    // was.
    float raw(varnock::ParamIndex index) const noexcept;
    bool rawSwitch(varnock::ParamIndex index) const noexcept;
    int readOversamplingIndex() const noexcept;
    // Takes every parameter's value into lastFiniteRaw (as raw() does one), in a block after any change.
    void refreshRawValues() const noexcept;
    BlockSettings readSettings() const noexcept;

    // The whole block: the chain, or with power off or host bypass the input delayed by the latency, with
    // a short crossfade between the two whenever one of them switches.
    void processOrBypass(juce::AudioBuffer<float>& buffer, bool hostBypassed);
    // The chain over the block, then the meters: the plain chain or the optimised one, chosen here once.
    void runChain(juce::AudioBuffer<float>& buffer, int numOut);
    template <bool plain> void runChainAs(juce::AudioBuffer<float>& buffer, int numOut);
    // A block of the bypass crossfade: the chain and the delayed input, blended.
    void crossfadeBypass(juce::AudioBuffer<float>& buffer, int numOut, bool engage);
    // Puts every state of the chain where a fresh preparation leaves it; the next block the chain runs
    // starts its gains and the compressor's smoothers on their targets instead of ramping up to them.
    void startChainFromRest() noexcept;
    void parkMeters() noexcept;
    // Mutes the block and starts the chain from rest when its output or state went non-finite; returns
    // whether it was fine.
    bool recoverFromNonFiniteState(juce::AudioBuffer<float>& buffer, bool outputFinite) noexcept;
    void resetDspState() noexcept;
    // The rate the core loop runs at: the host rate times the factor in use.
    double coreSampleRate() const noexcept
    {
        return hostSampleRate * factorForIndex(currentOversamplingIndex);
    }

    void buildOversamplers(int numChannels, int maxBlockSize);
    // The framework's oversamplers, for the plain chain only (released when it is not in use).
    void buildPlainOversamplers();
    void applyOversamplingIndex(int osIndex);
    void configureBlock(const BlockSettings& s);
    template <bool plain>
    [[gnu::always_inline]] inline void processChunk(juce::dsp::AudioBlock<float> block,
                                                    const BlockSettings& s);
    template <bool plain>
    [[gnu::always_inline]] inline void runCore(juce::dsp::AudioBlock<float> block, float* sideChain,
                                               const BlockSettings& s);
    template <typename Oversampler>
    void runOversampled(Oversampler& mainOs, Oversampler& dryOs, Oversampler& sideChainOs,
                        juce::dsp::AudioBlock<float> block, juce::dsp::AudioBlock<float> dry,
                        juce::dsp::AudioBlock<float> sideChain, bool dryNeeded, bool sideChainNeeded,
                        const BlockSettings& s);
    void restartSideChain() noexcept;
    void restartDryPath() noexcept;
    void applyPreFilters(juce::dsp::AudioBlock<float> block, const BlockSettings& s) noexcept;
    void applyPostFiltersAndPolarity(juce::dsp::AudioBlock<float> block, const BlockSettings& s) noexcept;

    double hostSampleRate = 44100.0;
    int preparedBlockSize = 0, preparedChannels = 0;
    std::array<std::unique_ptr<varnock::LevelFollower>, 2> followers;
    // The recent input, for bypassed blocks; sized for the largest latency in prepareToPlay.
    varnock::BypassDelay bypassDelay;
    // The processed signal's share of the output: 1 while the chain runs, 0 while bypassed, and between
    // the two for the crossfade after a switch, which lasts bypassFadeSeconds. Below 0 it counts down the
    // samples a restarted chain needs before its output is the programme (the latency), at the fade's pace.
    static constexpr double bypassFadeSeconds = 0.01;
    float processedShare = 1.0f, bypassFadeStep = 1.0f;
    // Whether the chain runs: while processing and while fading to or from the bypass.
    bool chainRunning = true;
    // The delayed input during a crossfade, one prepared block long.
    juce::AudioBuffer<float> bypassFadeBuffer;
    // Set by startChainFromRest(), cleared by the next configuration of the chain.
    bool gainsStartOnTarget = true;
    mutable std::array<float, varnock::numParameters> lastFiniteRaw{};
    // Counts the parameter changes the value tree reports: it stores the new value first, then tells its
    // listeners on the same thread, so a block that sees the count unchanged can keep the settings it
    // read before instead of reading and checking every parameter again.
    struct ParameterEdits : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged(const juce::String&, float) override
        {
            count.fetch_add(1, std::memory_order_release);
        }
        std::atomic<uint32_t> count{1};
    } parameterEdits;
    uint32_t parameterEditsRead = 0;
    BlockSettings blockSettings{};
    bool sideChainRunning = true, dryRunning = true;
    // The settings the chain was last configured with; unchanged settings need no new filter designs,
    // gain targets or compressor times (all of which depend only on them and the rates).
    BlockSettings configured{};
    bool configurationValid = false;
    // Which stages the chain runs and how, from the settings and the gains. While no gain moves and the
    // configuration stays, every block would work out the same, so it is kept until one does.
    struct ChainPlan
    {
        bool valid = false;
        int numChannels = 0;
        // A drive or output gain at rest is applied in the input's sanitising pass or in the peak scan
        // instead of a pass of its own; processChunk then leaves it out.
        bool driveFolded = false, outputGainFolded = false;
        bool sideChainNeeded = true, dryNeeded = true, preFilters = true, postFilters = true, wetPass = true;
        // Whether the side chain and the dry path reach the output; each restarts from rest when it starts
        // to (the optimised chain runs neither while it does not).
        bool sideChainActive = true, dryActive = true;
    } plan;
    void makePlan(const BlockSettings& s, int numChannels, bool plain) noexcept;
    // The one way the configuration and the plan made from it are dropped together: a new preparation, a
    // new factor, a fresh start or settings that differ from the configured ones. The next block then
    // configures the chain, which is the only place a gain's target moves, and makes a new plan. (The
    // parameter edit count above only tells whether the settings must be read again.) A plan also lapses
    // by itself, every block, while a gain moves towards its target.
    void dropConfiguration() noexcept
    {
        configurationValid = false;
        plan.valid = false;
    }
    uint32_t stagesRun = 0;
    void markStage(Stage stage) noexcept { stagesRun |= (uint32_t)stage; }
    // The needle position last computed, and the gain reduction it was computed for.
    float needleGainReduction = std::numeric_limits<float>::quiet_NaN(), needlePosition = 1.0f;
    juce::CriticalSection stateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessaroAudioProcessor)
};
