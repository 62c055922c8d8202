#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The offline renderer: runs an audio file through the plug-in's own processor.
namespace varnock::render
{

enum class SampleFormat
{
    int16,
    int24,
    float32
};

struct Options
{
    juce::File input, output;
    std::optional<juce::File> preset;
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter id, value as typed
    int blockSize = 512;
    SampleFormat format = SampleFormat::int24;
    bool trimLatency = true;
};

struct ParsedCommandLine
{
    bool ok = false;
    bool helpRequested = false;
    bool presetRootRequested = false; // --print-preset-root
    juce::String error;
    Options options; // input and output unset in the batch form

    // The batch form: --out-dir DIR [--jobs N] IN...
    std::optional<juce::File> outputFolder;
    juce::Array<juce::File> inputs;
    juce::StringArray inputNames; // as typed
    int jobs = 0;                 // the number of cores when not given
};

// The most renders --jobs runs at once.
constexpr int maxJobs = 256;

ParsedCommandLine parseCommandLine(const juce::StringArray& args);
// The arguments as the process received them (without the program's name). One that is not UTF-8 text
// (a name in an older encoding) is refused before any string function reads it.
ParsedCommandLine parseCommandLine(int count, const char* const* arguments);
juce::String usage();

struct Summary
{
    juce::int64 frames = 0;
    double sampleRate = 0;
    int channels = 0;
    double processingSeconds = 0;
    double inputPeakDb = -200, inputRmsDb = -200, outputPeakDb = -200, outputRmsDb = -200;
    float finalGainReductionDb = 0;
    int latency = 0;
    bool latencyTrimmed = true;
};

struct Result
{
    bool ok = false;
    // The command itself asks for something impossible (OUT equal to IN, an output format that cannot
    // hold the audio); the command-line tool exits with 2 for these, as for a malformed command.
    bool commandLineMistake = false;
    juce::String error;
    Summary summary;
};

struct Observer
{
    std::function<void(double fraction)> progress;
    // Told the temporary output file's name before the file is created, so that whoever handles an
    // interruption can remove it.
    std::function<void(const juce::File& temporary)> temporaryFileChosen;
};

// Validates everything first; the output file appears only once it is complete.
Result run(const Options& options, const Observer& observer = {});

juce::String formatSummary(const Options& options, const Summary& summary);

// Why the preset file cannot be used ("" when it can): missing, not a regular file, or not a preset.
juce::String presetProblem(const juce::File& preset);

} // namespace varnock::render
