/*
 * Plans and runs the rendering of many files on several threads. Planning merges repeated inputs,
 * gives each its output and marks as refused those that would clash with another output or
 * overwrite an input. Running reports the refused items first, then lets workers draw the rest
 * from a shared counter. Workers pass finished indexes through a locked queue to the calling
 * thread, which reports completion and overall progress.
 */
#include "cli/BatchRender.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace varnock::render
{
namespace
{
// What names a file on disk: its device and inode when it exists (so that links and different spellings
// of one path agree), else its full path.
std::string identityOf(const juce::File& f)
{
    struct stat info
    {
    };
    if (::stat(f.getFullPathName().toRawUTF8(), &info) == 0)
        return "inode " + std::to_string((unsigned long long)info.st_dev) + ":" +
               std::to_string((unsigned long long)info.st_ino);
    return "path " + f.getFullPathName().toStdString();
}
} // namespace

juce::File batchOutputFor(const juce::File& input, const juce::File& folder, SampleFormat format)
{
    // FLAC has no floating-point samples here, so "a.flac" becomes "a.wav" for float32 and stays
    // "a.flac" otherwise; "a.aiff" becomes "a.wav". As the source folder is dropped, inputs from
    // different folders can get the same output.
    const bool flac = input.hasFileExtension("flac") && format != SampleFormat::float32;
    return folder.getChildFile(input.getFileNameWithoutExtension() + (flac ? ".flac" : ".wav"));
}

std::vector<BatchItem> planBatch(const juce::Array<juce::File>& inputs, const juce::StringArray& names,
                                 const juce::File& folder, SampleFormat format)
{
    std::vector<BatchItem> items;
    std::map<std::string, size_t> itemOfInput;
    for (int k = 0; k < inputs.size(); ++k)
    {
        const auto& input = inputs.getReference(k);
        const auto identity = identityOf(input);
        if (itemOfInput.count(identity) != 0)
            continue; // named twice: one render
        // Taken before the push, the size is the index this item will have.
        itemOfInput[identity] = items.size();
        BatchItem item;
        item.input = input;
        item.name = k < names.size() ? names[k] : input.getFullPathName();
        item.output = batchOutputFor(input, folder, format);
        items.push_back(item);
    }

    // The first reason stands. The result is filled in like that of a failed render, so observers
    // can read it the same way.
    auto refuse = [](BatchItem& item, const juce::String& why)
    {
        if (item.refused)
            return;
        item.refused = true;
        item.result.ok = false;
        item.result.commandLineMistake = true;
        item.result.error = why;
    };

    std::map<juce::String, std::vector<size_t>> itemsOfOutput;
    for (size_t i = 0; i < items.size(); ++i)
        itemsOfOutput[items[i].output.getFullPathName()].push_back(i);
    for (const auto& [output, sharing] : itemsOfOutput)
    {
        if (sharing.size() < 2)
            continue;
        // Every item sharing the output is refused, not just the later ones, so input order never
        // decides which one is written.
        for (const auto i : sharing)
        {
            juce::StringArray others;
            for (const auto j : sharing)
                if (j != i)
                    others.add(items[j].name);
            refuse(items[i], "its output \"" + output + "\" would also be written from " +
                                 others.joinIntoString(", ") + "; rename one of them");
        }
    }

    for (auto& item : items)
    {
        // Looking up by identity also catches links: if /out/b.wav links to the input /src/a.wav,
        // the item for /src/b.aiff is refused. An output that doesn't exist yet has a path
        // identity, which can match only an input that couldn't be found either.
        const auto replaced = itemOfInput.find(identityOf(item.output));
        if (replaced == itemOfInput.end())
            continue;
        const auto& victim = items[replaced->second].input;
        if (!victim.exists())
            continue; // nothing to replace; its own render says it is missing
        if (victim == item.input || identityOf(victim) == identityOf(item.input))
            refuse(item, "its output would replace the input itself; choose another output folder");
        else
            refuse(item, "its output \"" + item.output.getFullPathName() + "\" would replace the input " +
                             items[replaced->second].name + " of this batch");
    }
    return items;
}

// Blocks until every item is finished and returns the number of threads started, 0 if all were
// refused. Workers write into items by reference, so observers must not resize it.
int runBatch(const Options& common, std::vector<BatchItem>& items, int jobs, const BatchObserver& observer)
{
    const int total = (int)items.size();
    int finishedCount = 0;

    std::vector<size_t> toRender;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (items[i].refused)
        {
            ++finishedCount;
            if (observer.itemFinished)
                observer.itemFinished(items[i]);
        }
        else
        {
            toRender.push_back(i);
        }
    }

    // Progress weighs each file by its size, which is known before anything is opened; refused files
    // count as done.
    std::vector<double> weight(items.size(), 0.0);
    double weightSum = 0;
    // The minimum of 1 lets empty or missing files count too. With sizes 300 and 100, the first
    // half done and the second finished, progress is (150 + 100) / 400 = 0.625.
    for (const auto i : toRender)
        weightSum += weight[i] = (double)std::max<juce::int64>(1, items[i].input.getSize());
    auto doneFraction = std::make_unique<std::atomic<double>[]>(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        doneFraction[i] = 0.0;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<size_t> ended;
    std::atomic<size_t> next{0};

    auto work = [&](int worker)
    {
        // The atomic increment gives each position to one worker. With 3 files and 2 workers the
        // counter ends at 5, as each worker oversteps once before stopping.
        for (size_t k; (k = next++) < toRender.size();)
        {
            const auto i = toRender[k];
            auto options = common;
            options.input = items[i].input;
            options.output = items[i].output;
            Observer single;
            single.progress = [&, i](double f) { doneFraction[i].store(f, std::memory_order_relaxed); };
            if (observer.temporaryFileChosen)
                single.temporaryFileChosen = [&, worker](const juce::File& f)
                { observer.temporaryFileChosen(worker, f); };
            auto result = run(options, single);
            // Runs on the worker's thread, unlike itemFinished and progress, so calls from
            // different workers can overlap. It follows failed renders as well.
            if (observer.temporaryFileGone)
                observer.temporaryFileGone(worker);
            doneFraction[i] = 1.0;
            {
                // Storing the result and queuing its index under one lock means the calling thread
                // sees a complete result once it takes the index.
                const std::lock_guard<std::mutex> lock(mutex);
                items[i].result = std::move(result);
                ended.push_back(i);
            }
            wake.notify_one();
        }
    };

    // 8 jobs for 3 files give 3 workers, and 0 jobs give 1. The inner maximum keeps the upper
    // limit from falling below the lower.
    const int workers = juce::jlimit(1, std::max(1, (int)toRender.size()), jobs);
    std::vector<std::thread> threads;
    if (!toRender.empty())
        for (int w = 0; w < workers; ++w)
            threads.emplace_back(work, w);

    while (finishedCount < total)
    {
        std::deque<size_t> report;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The timeout keeps progress moving during long renders. Swapping the queue out lets
            // observers run without holding up workers at the lock.
            wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return !ended.empty(); });
            report.swap(ended);
        }
        for (const auto i : report)
        {
            ++finishedCount;
            if (observer.itemFinished)
                observer.itemFinished(items[i]);
        }
        if (observer.progress)
        {
            double done = 0;
            for (const auto i : toRender)
                done += weight[i] * doneFraction[i].load(std::memory_order_relaxed);
            observer.progress(weightSum > 0 ? done / weightSum : 1.0, finishedCount, total);
        }
    }
    // Threads must be joined before the locals they use by reference go away; destroying a
    // joinable std::thread would end the program.
    for (auto& t : threads)
        t.join();
    return (int)threads.size();
}

} // namespace varnock::render
