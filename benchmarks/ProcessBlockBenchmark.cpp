// processBlock cost for stereo 48 kHz, block 512, at every oversampling factor, with the default
// settings and with the compressor working hard (Type IV, SMASH 15, ATK FAST and SLOW), and at host blocks
// of 32 and 64; the memory a second instance adds, and the memory a second open window adds.
#include "../tools/BareDisplay.h"
#include "../tools/MessagePump.h"
#include "editor/EditorPreferences.h"
#include "engine/TessaroAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// The processed programme's level against the input over one block, for the check after timing: Type IV
// with SMASH 15 (its ceiling of 0.25 and the compressor's make-up) sits 7.8 to 8.7 dB below the input at
// every factor, depending on the block (which one comes last depends on how many the timer ran), as
// measured over many runs; hence its own tolerance.
constexpr double heavyOutputLevelDb = -8.3;
constexpr double heavyToleranceDb = 0.75;
// The same with ATK SLOW, whose detector reads the high-passed side chain: 12.4 dB below the input without
// oversampling and 14.2 dB with it, as measured when the case was added; hence the wider tolerance.
constexpr double heavySlowOutputLevelDb = -13.3;
constexpr double heavySlowToleranceDb = 1.5;
constexpr double outputLevelToleranceDb = 0.5;
// 0.34 s of audio: the 20 ms ramps and the compressor have settled by then.
constexpr int64_t minimumSamplesForTheLevelCheck = 16384;
bool outputCheckFailed = false;

enum class Setting
{
    defaults,
    heavy,    // TYPE IV, SMASH 15, ATK FAST
    heavySlow // the same with ATK SLOW
};

void runProcessBlock(benchmark::State& state, Setting setting, int blockSize)
{
    const bool heavy = setting != Setting::defaults;
    juce::ScopedJuceInitialiser_GUI juceInit;
    TessaroAudioProcessor processor;
    varnock::setPlainValue(*processor.parameters, "os", (float)state.range(0));
    if (heavy)
    {
        varnock::setPlainValue(*processor.parameters, "TypeD power", 1.0f);
        varnock::setPlainValue(*processor.parameters, "knob2", 15.0f);
        varnock::setPlainValue(*processor.parameters, "knob1", 0.0f);
        varnock::setPlainValue(*processor.parameters, "AttacK power",
                               setting == Setting::heavy ? 1.0f : 0.0f);
    }
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    // A loud, busy programme: noise with a low sine, so the compressor really works.
    // Short blocks go through a few buffers in turn, so that the last 512 samples of output are still there
    // for the level check (one short block shows too much of the compressor's moment-to-moment gain).
    const int checkedSamples = std::max(blockSize, 512);
    juce::AudioBuffer<float> source(2, checkedSamples * 64);
    std::vector<juce::AudioBuffer<float>> buffers((size_t)(checkedSamples / blockSize));
    for (auto& b : buffers)
        b.setSize(2, blockSize);
    juce::Random random(7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample(
                ch, i,
                0.3f * (2.0f * random.nextFloat() - 1.0f) +
                    0.4f * (float)std::sin(2.0 * juce::MathConstants<double>::pi * 80.0 * i / sampleRate));

    juce::MidiBuffer midi;

    int offset = 0;
    size_t next = 0;
    for (auto _ : state)
    {
        auto& buffer = buffers[next];
        next = next + 1 == buffers.size() ? 0 : next + 1;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, source, ch, offset, blockSize);
        offset = (offset + blockSize) % source.getNumSamples();
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    // The output level of the last 512 samples (or the last block, if longer), checked once the timing is
    // over (and without another processBlock call, which the instruction counts would include): a
    // regression that skipped part of the chain would
    // otherwise read as a speed-up. Default settings end 1 dB below the input (the compressor's input trim).
    // The library's own short probe runs (and a --blocks count too small to settle) are not checked, and
    // then show no output_dB.
    if ((int64_t)state.iterations() * blockSize < minimumSamplesForTheLevelCheck)
        return;
    // The buffers from `next` on, in turn, hold the last blocks, oldest first; the source wraps in whole
    // blocks.
    double inputEnergy = 0.0, outputEnergy = 0.0;
    int blockOffset = (offset - checkedSamples + source.getNumSamples()) % source.getNumSamples();
    for (size_t k = 0; k < buffers.size(); ++k)
    {
        const auto& buffer = buffers[(next + k) % buffers.size()];
        for (int ch = 0; ch < 2; ++ch)
        {
            inputEnergy += std::pow(source.getRMSLevel(ch, blockOffset, blockSize), 2.0);
            outputEnergy += std::pow(buffer.getRMSLevel(ch, 0, blockSize), 2.0);
        }
        blockOffset = (blockOffset + blockSize) % source.getNumSamples();
    }
    const double levelDb = 10.0 * std::log10(outputEnergy / inputEnergy);
    const double expectedDb = setting == Setting::heavy       ? heavyOutputLevelDb
                              : setting == Setting::heavySlow ? heavySlowOutputLevelDb
                                                              : -1.0;
    const double toleranceDb = setting == Setting::heavySlow ? heavySlowToleranceDb
                               : setting == Setting::heavy   ? heavyToleranceDb
                                                             : outputLevelToleranceDb;
    state.counters["output_dB"] = levelDb;
    if (!(std::abs(levelDb - expectedDb) <= toleranceDb))
    {
        outputCheckFailed = true;
        state.SkipWithError(("output level " + std::to_string(levelDb) + " dB, expected " +
                             std::to_string(expectedDb) + " dB")
                                .c_str());
        return;
    }

    const double samples = (double)state.iterations() * blockSize;
    state.SetItemsProcessed((int64_t)samples);
    // Seconds of audio per second of processing time on one core, for this block.
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(samples / sampleRate, benchmark::Counter::kIsRate);
}

// Resident memory of this process, in bytes.
double residentBytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return (double)resident * (double)sysconf(_SC_PAGESIZE);
}

// Memory a second instance adds to a process that already runs one, window closed: heap bytes in use
// (exact, from the allocator) and resident memory, after construction and preparation at 8x.
void secondInstanceMemory(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    auto prepared = []
    {
        auto p = std::make_unique<TessaroAudioProcessor>();
        varnock::setPlainValue(*p->parameters, "os", 3.0f);
        p->setRateAndBufferSizeDetails(sampleRate, 512);
        p->prepareToPlay(sampleRate, 512);
        return p;
    };

    const auto first = prepared();
    double heap = 0.0, resident = 0.0;
    for (auto _ : state)
    {
        const auto heapBefore = (double)mallinfo2().uordblks;
        const auto residentBefore = residentBytes();
        auto second = prepared();
        heap = (double)mallinfo2().uordblks - heapBefore;
        resident = residentBytes() - residentBefore;
        benchmark::DoNotOptimize(second.get());
    }
    state.counters["heap_kB"] = heap / 1024.0;
    state.counters["resident_kB"] = resident / 1024.0;
}

// Memory a second open window adds while one is already open: heap bytes in use and resident memory,
// after both windows have painted. On an X display the windows are real (with their backing images);
// without one they paint into snapshots and the counter says so.
void secondWindowMemory(benchmark::State& state)
{
    varnock::createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getChildFile("varnock-bench-" + juce::Uuid().toString());
    EditorPreferences::useFiles(scratch.getChildFile("common.settings"),
                                scratch.getChildFile("user.settings"));
    const bool onScreen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;

    auto openAndPaint = [onScreen](juce::AudioProcessor& processor)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        editor->setSize(1100, 522);
        if (onScreen)
        {
            editor->addToDesktop(0);
            editor->setVisible(true);
            varnock::runMessageLoopFor(300);
        }
        else
        {
            benchmark::DoNotOptimize(editor->createComponentSnapshot(editor->getLocalBounds()));
        }
        return editor;
    };

    TessaroAudioProcessor first(scratch.getChildFile("presets")), second(scratch.getChildFile("presets"));
    for (auto* p : {&first, &second})
    {
        p->setRateAndBufferSizeDetails(sampleRate, 512);
        p->prepareToPlay(sampleRate, 512);
    }
    const auto firstWindow = openAndPaint(first);
    double heap = 0.0, resident = 0.0;
    for (auto _ : state)
    {
        const auto heapBefore = (double)mallinfo2().uordblks;
        const auto residentBefore = residentBytes();
        const auto secondWindow = openAndPaint(second);
        heap = (double)mallinfo2().uordblks - heapBefore;
        resident = residentBytes() - residentBefore;
    }
    state.counters["heap_kB"] = heap / 1024.0;
    state.counters["resident_kB"] = resident / 1024.0;
    state.counters["on_screen"] = onScreen ? 1.0 : 0.0;
    scratch.deleteRecursively();
}
} // namespace

int main(int argc, char** argv)
{
    // --blocks=N runs every case for exactly N blocks instead of as long as the timer needs, so an
    // instruction count taken under callgrind divides by a known number of frames.
    int64_t fixedBlocks = 0;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg.rfind("--blocks=", 0) == 0)
            fixedBlocks = std::stoll(arg.substr(9));
        else
            rest.push_back(argv[i]);
    }

    const struct
    {
        const char* name;
        Setting setting;
    } settings[] = {{"BM_ProcessBlockDefault", Setting::defaults},
                    {"BM_ProcessBlockTypeIVSmash15", Setting::heavy},
                    {"BM_ProcessBlockTypeIVSmash15Slow", Setting::heavySlow}};
    for (const auto& s : settings)
    {
        auto* b = benchmark::RegisterBenchmark(s.name, runProcessBlock, s.setting, 512);
        b->ArgName("os")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
        if (fixedBlocks > 0)
            b->Iterations(fixedBlocks);
    }

    // Small host blocks: the per-block work shows per frame (most at default settings, where the work per
    // frame is least).
    for (const auto& s : {settings[0], settings[1]})
        for (const int size : {32, 64})
        {
            auto* b =
                benchmark::RegisterBenchmark((std::string(s.name) + "/block:" + std::to_string(size)).c_str(),
                                             runProcessBlock, s.setting, size);
            b->ArgName("os")->Arg(0)->Unit(benchmark::kMicrosecond);
            if (fixedBlocks > 0)
                b->Iterations(fixedBlocks * 512 / size);
        }

    benchmark::RegisterBenchmark("BM_SecondInstanceMemory", secondInstanceMemory)->Iterations(1);
    benchmark::RegisterBenchmark("BM_SecondWindowMemory", secondWindowMemory)->Iterations(1);

    int restCount = (int)rest.size();
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return outputCheckFailed ? 1 : 0;
}
