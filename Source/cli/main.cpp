// varnock-render: runs audio files through the plug-in's processor from a terminal.
#include "cli/RenderJob.h"
#include "presets/ProcessorPresetManager.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>

namespace
{
// A progress bar on stderr, only on a terminal and only once a render takes more than a moment.
class ProgressBar
{
public:
    void update(double fraction)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (!interactive || now - started < 400.0)
            return;
        const int percent = (int)(fraction * 100.0);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * width / 100;
        std::cerr << "\r[" << std::string((size_t)filled, '#') << std::string((size_t)(width - filled), '.')
                  << "] " << percent << "%" << std::flush;
        shown = true;
    }
    void finish()
    {
        if (shown)
            std::cerr << "\r" << std::string((size_t)width + 8, ' ') << "\r" << std::flush;
    }

private:
    const bool interactive = isatty(2) != 0;
    const double started = juce::Time::getMillisecondCounterHiRes();
    static constexpr int width = 40;
    int lastPercent = -1;
    bool shown = false;
};

// Ctrl-C, a kill or a closed terminal must not leave the half-written temporary file beside OUT. The
// handler may only call async-signal-safe functions, so it reads a finished C string through an atomic
// pointer, unlinks it, and then dies of the same signal as it would have without the handler.
std::string temporaryPath;
std::atomic<const char*> temporaryToRemove{nullptr};

extern "C" void removeTemporaryAndStop(int signalNumber)
{
    if (const char* path = temporaryToRemove.load())
        ::unlink(path);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void removeTemporaryOnInterruption()
{
    static_assert(std::atomic<const char*>::is_always_lock_free);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, removeTemporaryAndStop);
}

void rememberTemporary(const juce::File& file)
{
    temporaryToRemove.store(nullptr);
    temporaryPath = file.getFullPathName().toStdString();
    temporaryToRemove.store(temporaryPath.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    const auto parsed = varnock::render::parseCommandLine(args);
    if (parsed.helpRequested)
    {
        std::cout << varnock::render::usage() << std::endl;
        return 0;
    }
    if (parsed.presetRootRequested)
    {
        // The very folder the plug-in's preset manager uses, so that an installer need not work it out.
        std::cout << ProcessorPresetManager::defaultPresetRoot().getFullPathName() << std::endl;
        return 0;
    }
    if (!parsed.ok)
    {
        std::cerr << "varnock-render: " << parsed.error << " (try --help)" << std::endl;
        return 2;
    }

    removeTemporaryOnInterruption();
    ProgressBar bar;
    varnock::render::Observer observer;
    observer.progress = [&](double f) { bar.update(f); };
    observer.temporaryFileChosen = rememberTemporary;
    const auto result = varnock::render::run(parsed.options, observer);
    temporaryToRemove.store(nullptr); // moved into place or already removed
    bar.finish();
    if (!result.ok)
    {
        std::cerr << "varnock-render: " << result.error << std::endl;
        return result.commandLineMistake ? 2 : 1;
    }
    std::cout << varnock::render::formatSummary(parsed.options, result.summary) << std::endl;
    return 0;
}
