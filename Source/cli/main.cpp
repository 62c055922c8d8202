// varnock-render: runs audio files through the plug-in's processor from a terminal, one or many at once.
#include "cli/RenderJob.h"
#include "presets/ProcessorPresetManager.h"

#include <juce_events/juce_events.h>

#include "cli/BatchRender.h"

#include <atomic>
#include <csignal>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace
{
// A progress bar on stderr, only on a terminal and only once a render takes more than a moment.
class ProgressBar
{
public:
    void update(double fraction, const std::string& note = {})
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (!interactive || now - started < 400.0)
            return;
        const int percent = juce::jlimit(0, 100, (int)(fraction * 100.0));
        if (percent == lastPercent && note == lastNote)
            return;
        lastPercent = percent;
        lastNote = note;
        const int filled = percent * width / 100;
        const auto line = "[" + std::string((size_t)filled, '#') +
                          std::string((size_t)(width - filled), '.') + "] " + std::to_string(percent) + "%" +
                          (note.empty() ? "" : "  " + note);
        std::cerr << "\r" << line
                  << std::string(shownLength > line.size() ? shownLength - line.size() : 0, ' ')
                  << std::flush;
        shownLength = line.size();
    }
    // Takes the bar off the line, before other text is printed or at the end; the next update redraws it.
    void clear()
    {
        if (shownLength > 0)
            std::cerr << "\r" << std::string(shownLength, ' ') << "\r" << std::flush;
        shownLength = 0;
        lastPercent = -1;
    }

private:
    const bool interactive = isatty(2) != 0;
    const double started = juce::Time::getMillisecondCounterHiRes();
    static constexpr int width = 40;
    int lastPercent = -1;
    std::string lastNote;
    size_t shownLength = 0;
};

// Ctrl-C, a kill or a closed terminal must not leave half-written temporary files beside the outputs. The
// handler may only call async-signal-safe functions: it reads finished C strings through atomic pointers,
// one per worker, unlinks them, and then dies of the same signal as it would have without the handler.
// The strings are never changed or freed while a worker may still publish them, since the handler can run
// on any thread while the others carry on.
std::atomic<const char*> temporaryToRemove[varnock::render::maxJobs];
std::mutex temporaryPathsLock;
std::deque<std::string> temporaryPaths;

extern "C" void removeTemporariesAndStop(int signalNumber)
{
    for (auto& slot : temporaryToRemove)
        if (const char* path = slot.load())
            ::unlink(path);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void removeTemporariesOnInterruption()
{
    static_assert(std::atomic<const char*>::is_always_lock_free);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signalNumber, removeTemporariesAndStop);
}

void rememberTemporary(int worker, const juce::File& file)
{
    const std::lock_guard<std::mutex> lock(temporaryPathsLock);
    temporaryPaths.push_back(file.getFullPathName().toStdString());
    temporaryToRemove[worker].store(temporaryPaths.back().c_str());
}

// The render has moved its file into place or removed it.
void forgetTemporary(int worker)
{
    temporaryToRemove[worker].store(nullptr);
}

int renderOne(const varnock::render::Options& options)
{
    ProgressBar bar;
    varnock::render::Observer observer;
    observer.progress = [&](double f) { bar.update(f); };
    observer.temporaryFileChosen = [](const juce::File& f) { rememberTemporary(0, f); };
    const auto result = varnock::render::run(options, observer);
    forgetTemporary(0);
    bar.clear();
    if (!result.ok)
    {
        std::cerr << "varnock-render: " << result.error << std::endl;
        return result.commandLineMistake ? 2 : 1;
    }
    std::cout << varnock::render::formatSummary(options, result.summary) << std::endl;
    return 0;
}

// Every input into the folder: one line per file as it ends (the summary on stdout, a failure and its
// reason on stderr), then the total. Problems every file would share stop the batch before it starts.
int renderBatch(const varnock::render::ParsedCommandLine& parsed)
{
    using namespace varnock::render;
    const auto& folder = *parsed.outputFolder;
    if (parsed.options.preset.has_value())
        if (const auto problem = presetProblem(*parsed.options.preset); problem.isNotEmpty())
        {
            std::cerr << "varnock-render: " << problem << std::endl;
            return 1;
        }
    if (folder.exists() && !folder.isDirectory())
    {
        std::cerr << "varnock-render: --out-dir \"" << folder.getFullPathName() << "\" is not a folder"
                  << std::endl;
        return 1;
    }
    if (const auto made = folder.createDirectory(); made.failed())
    {
        std::cerr << "varnock-render: cannot create \"" << folder.getFullPathName()
                  << "\": " << made.getErrorMessage() << std::endl;
        return 1;
    }

    auto items = planBatch(parsed.inputs, parsed.inputNames, folder, parsed.options.format);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ProgressBar bar;
    BatchObserver observer;
    observer.temporaryFileChosen = rememberTemporary;
    observer.temporaryFileGone = forgetTemporary;
    observer.itemFinished = [&](const BatchItem& item)
    {
        bar.clear();
        if (item.result.ok)
        {
            auto options = parsed.options;
            options.input = item.input;
            options.output = item.output;
            std::cout << formatSummary(options, item.result.summary) << std::endl;
        }
        else
        {
            std::cerr << "varnock-render: FAILED " << item.name << ": " << item.result.error << std::endl;
        }
    };
    observer.progress = [&](double fraction, int finished, int total)
    { bar.update(fraction, std::to_string(finished) + "/" + std::to_string(total) + " files"); };
    const int workers = runBatch(parsed.options, items, parsed.jobs, observer);
    bar.clear();

    juce::StringArray failed;
    for (const auto& item : items)
        if (!item.result.ok)
            failed.add(item.name);
    std::cout << (int)items.size() << (items.size() == 1 ? " file: " : " files: ")
              << (int)items.size() - failed.size() << " rendered, " << failed.size() << " failed"
              << (failed.isEmpty() ? juce::String() : " (" + failed.joinIntoString(", ") + ")") << " in "
              << juce::String((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 2) << " s"
              << (workers > 0 ? " with " + juce::String(workers) + (workers == 1 ? " worker" : " workers")
                              : "")
              << std::endl;
    return failed.isEmpty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto parsed = varnock::render::parseCommandLine(argc - 1, argv + 1);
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

    removeTemporariesOnInterruption();
    return parsed.outputFolder.has_value() ? renderBatch(parsed) : renderOne(parsed.options);
}
