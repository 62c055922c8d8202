// What the open window costs by itself: the real editor in a real window on the X display (the software
// renderer, scale 1.0), the message loop running as a host's would for 10 s of wall time, while an
// audio thread plays 512-sample blocks at 48 kHz through the processor in real time, as a host does.
//   BM_EditorWork/audio:1/window:1   loud programme: the needle and the meter move (target under 0.5 %
//                                    of a core)
//   BM_EditorWork/audio:0/window:1   silence: nothing on screen changes (target under 0.1 %)
//   BM_EditorWork/audio:0/window:0   the same without a window: what the process costs anyway (the
//                                    processor's own timer, the framework's timer thread), to subtract
// The figure is the CPU time of the whole process less the audio thread's own (the message thread and
// the framework's timer thread), as a percentage of one core. Also reported:
// the message thread alone, the X server's CPU over the same interval (it receives the painted frames),
// the message thread's wake-ups and the window's ticks, repaints asked and frames painted, per second.
//
//   BM_EditorPaint/scale:100|150   one full paint of the window into an image, software renderer
//                                  (target under 2 ms at 1.0)
//   BM_EditorTick                  one tick with the needle and the meter moving: what the display
//                                  timer does and the paint that follows through the window's own
//                                  peer (message thread CPU time)
//
// Needs an X display: scripts/bench runs this executable under xvfb-run when there is none. For
// instruction counts of the paint and the tick alone:
//   xvfb-run -a valgrind --tool=callgrind --collect-atstart=no
//     build/benchmarks/VarnockBenchmarks --benchmark_filter=BM_EditorTick   (one command line)

#include "../tools/BareDisplay.h"
#include "../tools/MessagePump.h"
#include "../tools/ReferenceProgramme.h"
#include "editor/DesktopScale.h"
#include "editor/EditorPreferences.h"
#include "editor/TessaroAudioProcessorEditor.h"
#include "engine/TessaroAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <time.h>

// Under callgrind (--collect-atstart=no) only the timed parts of the paint and tick cases are counted.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VARNOCK_COUNT_TOGGLE() CALLGRIND_TOGGLE_COLLECT
#else
#define VARNOCK_COUNT_TOGGLE()
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Voluntary context switches of the calling thread: each is a sleep that something later woke.
long voluntarySwitches()
{
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atol(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    return 0;
}

// The virtual X server showing our DISPLAY, found by its command line (0 when there is none, as on a
// real desktop, where the server's CPU is not reported).
int xServerPid()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr)
        return 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator(juce::File("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0)
            continue;
        // The kernel reports a size of 0 for these files: read them as streams.
        std::ifstream cmdline(entry.getFile().getChildFile("cmdline").getFullPathName().toStdString());
        juce::StringArray args;
        for (std::string arg; std::getline(cmdline, arg, '\0');)
            args.add(arg);
        if (args.size() > 1 && args[0].endsWith("Xvfb") && args[1] == juce::String(display))
            return pid;
    }
    return 0;
}

// CPU seconds a process's main thread has run (the scheduler's own nanosecond count).
double processMainThreadSeconds(int pid)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    schedstat >> ns;
    return (double)ns * 1e-9;
}

// Settings, presets and the window, in a scratch folder of their own.
struct OpenWindow
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getChildFile("varnock-bench-" + juce::Uuid().toString());
    std::unique_ptr<TessaroAudioProcessor> processor;
    std::unique_ptr<TessaroAudioProcessorEditor> editor;

    // A width of 0 opens no window: the processor alone, as a host has it with the window closed.
    explicit OpenWindow(int width, bool onScreen = true)
    {
        EditorPreferences::useFiles(scratch.getChildFile("common.settings"),
                                    scratch.getChildFile("user.settings"));
        varnock::overrideDesktopScaleFactor(1.0f); // the window's pixels are the ones measured
        processor = std::make_unique<TessaroAudioProcessor>(scratch.getChildFile("presets"));
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
        if (width == 0)
            return;
        editor.reset(dynamic_cast<TessaroAudioProcessorEditor*>(processor->createEditor()));
        editor->setSize(width, width * TessaroAudioProcessorEditor::designHeight /
                                   TessaroAudioProcessorEditor::designWidth);
        if (onScreen)
        {
            editor->addToDesktop(0);
            editor->setVisible(true);
        }
    }
    ~OpenWindow()
    {
        editor.reset();
        processor.reset();
        scratch.deleteRecursively();
    }
};

// A loud programme: the drum loop at -6 dBFS RMS, which keeps the compressor and so the needle moving.
juce::AudioBuffer<float> loudProgramme()
{
    auto programme = varnock::reference::drums(sampleRate, 4.0);
    programme.applyGain(juce::Decibels::decibelsToGain(12.0f));
    return programme;
}

// Runs the message loop as a host's does (sleeping in the run loop until something arrives) until the
// given time.
void runMessageLoopUntil(std::chrono::steady_clock::time_point end)
{
    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}

void editorWork(benchmark::State& state)
{
    const bool audio = state.range(0) != 0, withWindow = state.range(1) != 0;
    const double seconds = 10.0;
    if (!varnock::createWindowManagerAtoms())
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    OpenWindow window(withWindow ? TessaroAudioProcessorEditor::designWidth : 0);
    auto& processor = *window.processor;
    const auto programme = loudProgramme();

    // The window opens and paints, and the displays settle, before anything is counted: in silence,
    // until the window has come to rest (its back buffer is let go three seconds after the last paint).
    runMessageLoopUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(audio ? 1500 : 4000));

    for (auto _ : state)
    {
        const varnock::WindowActivity none;
        const auto& activity = withWindow ? window.editor->activity() : none;
        const auto before = activity;
        const int xPid = xServerPid();
        const double xBefore = xPid > 0 ? processMainThreadSeconds(xPid) : 0.0;
        const long wakeupsBefore = voluntarySwitches();
        const double threadBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(seconds));

        std::atomic<double> audioThreadSeconds{0.0};
        std::thread host(
            [&]
            {
                const double cpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                juce::AudioBuffer<float> buffer(2, blockSize);
                juce::MidiBuffer midi;
                const auto period = std::chrono::duration<double>(blockSize / sampleRate);
                int position = 0;
                for (long block = 0;; ++block)
                {
                    const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 period * (double)block);
                    if (due >= end)
                        break;
                    std::this_thread::sleep_until(due);
                    if (audio)
                    {
                        for (int ch = 0; ch < 2; ++ch)
                            buffer.copyFrom(ch, 0, programme, ch, position, blockSize);
                        position = (position + blockSize) % (programme.getNumSamples() - blockSize);
                    }
                    else
                    {
                        buffer.clear();
                    }
                    processor.processBlock(buffer, midi);
                }
                audioThreadSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
                // Wakes the message loop, which may be asleep with nothing else to do.
                juce::MessageManager::callAsync([] {});
            });

        runMessageLoopUntil(end);
        host.join();

        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        const double messageThread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
        const long wakeups = voluntarySwitches() - wakeupsBefore;
        state.SetIterationTime(wall);

        auto perSecond = [wall](double n) { return n / wall; };
        state.counters["window_pct"] = 100.0 * (process - audioThreadSeconds) / wall;
        state.counters["message_thread_pct"] = 100.0 * messageThread / wall;
        state.counters["audio_thread_pct"] = 100.0 * audioThreadSeconds / wall;
        if (xPid > 0)
            state.counters["x_server_pct"] = 100.0 * (processMainThreadSeconds(xPid) - xBefore) / wall;
        state.counters["wakeups_per_s"] = perSecond((double)wakeups);
        state.counters["ticks_per_s"] = perSecond((double)(activity.ticks - before.ticks));
        state.counters["repaints_per_s"] = perSecond((double)(activity.repaintsAsked - before.repaintsAsked));
        state.counters["frames_per_s"] = perSecond((double)(activity.framesPainted - before.framesPainted));
    }
}

void editorPaint(benchmark::State& state)
{
    const int width = TessaroAudioProcessorEditor::designWidth * (int)state.range(0) / 100;
    OpenWindow window(width, false);
    auto& editor = *window.editor;
    // The software renderer into an image of the window's size, as the peer paints on Linux.
    juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true,
                      juce::SoftwareImageType());
    {
        // The first paint also loads the fonts' glyphs: not what every later paint costs.
        juce::Graphics g(image);
        editor.paintEntireComponent(g, false);
    }
    for (auto _ : state)
    {
        juce::Graphics g(image);
        VARNOCK_COUNT_TOGGLE();
        editor.paintEntireComponent(g, false);
        VARNOCK_COUNT_TOGGLE();
        benchmark::DoNotOptimize(image.getPixelAt(0, 0));
    }
    state.counters["width"] = editor.getWidth();
}

void editorTick(benchmark::State& state)
{
    if (!varnock::createWindowManagerAtoms())
    {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    OpenWindow window(TessaroAudioProcessorEditor::designWidth);
    auto& editor = *window.editor;
    auto& processor = *window.processor;
    auto* peer = editor.getPeer();
    if (peer == nullptr)
    {
        state.SkipWithError("the window has no peer");
        return;
    }
    // The display timer is run by hand here, once per iteration.
    editor.stopTimer();
    varnock::runMessageLoopFor(500);

    const auto programme = loudProgramme();
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    const auto framesBefore = editor.activity().framesPainted;
    const auto repaintsBefore = editor.activity().repaintsAsked;
    for (auto _ : state)
    {
        // A tick's worth of audio (three blocks): the host's work, not the window's.
        for (int b = 0; b < 3; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, programme, ch, position, blockSize);
            position = (position + blockSize) % (programme.getNumSamples() - blockSize);
            processor.processBlock(buffer, midi);
        }

        // The tick, then its frame: the peer paints once the X server has taken the last one, so the
        // thread's CPU time is counted until the frame is painted (its waits cost no CPU).
        const auto asked = editor.activity().repaintsAsked, painted = editor.activity().framesPainted;
        const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        VARNOCK_COUNT_TOGGLE();
        editor.timerCallback();
        editor.stopTimer(); // the tick sets its own pace
        const bool expectsFrame = editor.activity().repaintsAsked != asked;
        for (int attempt = 0; attempt < 500; ++attempt)
        {
            peer->performAnyPendingRepaintsNow();
            if (!expectsFrame || editor.activity().framesPainted != painted)
                break;
            juce::dispatchNextMessageOnSystemQueue(false); // sleeps until the server's answer comes
        }
        VARNOCK_COUNT_TOGGLE();
        state.SetIterationTime(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before);
    }
    const double ticks = (double)state.iterations();
    state.counters["repaints_per_tick"] = (double)(editor.activity().repaintsAsked - repaintsBefore) / ticks;
    state.counters["frames_per_tick"] = (double)(editor.activity().framesPainted - framesBefore) / ticks;
}
} // namespace

// One 10-second run per case: the figure is already an average over 300 ticks.
BENCHMARK(editorWork)
    ->Name("BM_EditorWork")
    ->ArgNames({"audio", "window"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(editorPaint)
    ->Name("BM_EditorPaint")
    ->ArgName("scale")
    ->Arg(100)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(editorTick)->Name("BM_EditorTick")->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
