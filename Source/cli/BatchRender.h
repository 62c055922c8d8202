#pragma once

#include "cli/RenderJob.h"

#include <functional>
#include <vector>

// Many inputs rendered into one folder by parallel workers, each file exactly as a render of its own.
namespace varnock::render
{

struct BatchItem
{
    juce::File input, output;
    juce::String name; // the input as the command named it
    // Refused before any render began (see planBatch); such an item is never rendered.
    bool refused = false;
    Result result;
};

// The output a batch writes for an input: the input's name in the folder, as FLAC for a FLAC input
// (unless the samples are float, which FLAC cannot hold) and as WAV for every other input.
juce::File batchOutputFor(const juce::File& input, const juce::File& folder, SampleFormat format);

// One item per input, in the order given (`names`: the inputs as typed); the same file named twice is
// rendered once. Inputs that would land on one output name are all refused (which of them was meant
// cannot be told), and so is an output that would replace an input of the batch, its own or another's.
std::vector<BatchItem> planBatch(const juce::Array<juce::File>& inputs, const juce::StringArray& names,
                                 const juce::File& folder, SampleFormat format);

struct BatchObserver
{
    // These two are called from the workers; `worker` is 0 .. jobs - 1 and names the temporary file's
    // writer, which has at most one at a time.
    std::function<void(int worker, const juce::File& temporary)> temporaryFileChosen;
    std::function<void(int worker)> temporaryFileGone;
    // These are called on the thread that runs the batch: an item as it ends (refused items first), and
    // the fraction of the whole batch done, a few times a second.
    std::function<void(const BatchItem& item)> itemFinished;
    std::function<void(double fraction, int finished, int total)> progress;
};

// Renders every item not refused with `common`'s settings, in `jobs` workers, and returns once all have
// ended. A failing item never stops the others. Returns how many workers it started (never more than
// there are files to render).
int runBatch(const Options& common, std::vector<BatchItem>& items, int jobs, const BatchObserver& observer);

} // namespace varnock::render
