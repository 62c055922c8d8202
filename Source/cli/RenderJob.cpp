#include "cli/RenderJob.h"

#include "cli/CommandLine.h"
#include "cli/InputChecks.h"
#include "cli/TemporaryFiles.h"

#include "engine/TessaroAudioProcessor.h"

#include <FLAC/format.h>

#include <cmath>
#include <limits>

namespace varnock::render
{
namespace
{
double toDb(double linear)
{
    return linear > 0.0 ? 20.0 * std::log10(linear) : -200.0;
}

struct LevelMeter
{
    double peak = 0, sumSquares = 0;
    juce::int64 count = 0;

    void add(const juce::AudioBuffer<float>& b, int start, int num)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            const auto* x = b.getReadPointer(ch, start);
            for (int i = 0; i < num; ++i)
            {
                peak = std::max(peak, (double)std::abs(x[i]));
                sumSquares += (double)x[i] * x[i];
            }
            count += num;
        }
    }
    double peakDb() const { return toDb(peak); }
    double rmsDb() const { return count > 0 ? toDb(std::sqrt(sumSquares / (double)count)) : -200.0; }
};

std::unique_ptr<juce::AudioFormat> outputFormatFor(const juce::File& f)
{
    if (f.hasFileExtension("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (f.hasFileExtension("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    return nullptr;
}

int bitsFor(SampleFormat f)
{
    return f == SampleFormat::int16 ? 16 : f == SampleFormat::int24 ? 24 : 32;
}

bool isTypeSwitch(const juce::String& id)
{
    return id == "TypeA power" || id == "TypeB power" || id == "TypeC power" || id == "TypeD power";
}

// One render, in the order it happens: the checks (nothing exists yet), the set-up of the processor, the
// temporary output, the loop, and the verification that puts the finished file in place. Each step
// returns false with the reason in the result, and the later steps then never run.
class RenderJob
{
public:
    RenderJob(const Options& o, const Observer& obs) : options(o), observer(obs) {}

    Result run()
    {
        if (checkRequest() && checkFiles() && openInput() && setUp() && openOutput() && renderAudio() &&
            verifyAndPlace())
            summarise();
        return result;
    }

private:
    bool fail(const juce::String& message)
    {
        result.ok = false;
        result.error = message;
        return false;
    }
    bool refuseCommand(const juce::String& message)
    {
        result.commandLineMistake = true;
        return fail(message);
    }

    // What the command itself asks for, before any file is looked at.
    bool checkRequest()
    {
        outFormat = outputFormatFor(options.output);
        if (outFormat == nullptr)
            return refuseCommand("output must end in .wav or .flac");
        if (options.format == SampleFormat::float32 && !options.output.hasFileExtension("wav"))
            return refuseCommand("32-bit float output needs a .wav file");
        if (sameFile(options.input, options.output))
            return refuseCommand("output must not be the input file");
        return true;
    }

    bool checkFiles()
    {
        auto checkReadable = [](const char* what, const juce::File& f) -> juce::String
        {
            if (!f.exists())
                return juce::String(what) + " \"" + f.getFullPathName() + "\" does not exist";
            if (!isRegularFile(f))
                return juce::String(what) + " \"" + f.getFullPathName() + "\" is not a regular file";
            return {};
        };
        if (const auto problem = checkReadable("input", options.input); problem.isNotEmpty())
            return fail(problem);
        if (options.preset.has_value())
            if (const auto problem = checkReadable("preset", *options.preset); problem.isNotEmpty())
                return fail(problem);
        if (options.output.isDirectory())
            return fail("output \"" + options.output.getFullPathName() + "\" is a folder");
        if (options.output.exists() && !isRegularFile(options.output))
            return fail("output \"" + options.output.getFullPathName() + "\" is not a regular file");
        return true;
    }

    // The input's audio, and whether the output file can hold it.
    bool openInput()
    {
        const auto& in = options.input;
        if (!aiffCountsFitTheirChunks(in))
            return fail("input \"" + in.getFullPathName() +
                        "\" is damaged: its AIFF markers or comments claim more entries than they hold");
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        reader.reset(formats.createReaderFor(in));
        if (reader == nullptr)
            return fail("cannot read \"" + in.getFullPathName() +
                        "\": unreadable or not a WAV, AIFF or FLAC file");
        if (reader->numChannels < 1 || reader->numChannels > 2)
            return fail("input has " + juce::String(reader->numChannels) +
                        " channels; only mono and stereo are supported");
        if (reader->lengthInSamples <= 0 || reader->sampleRate <= 0)
            return fail("input \"" + in.getFullPathName() + "\" holds no audio");
        // The reader would fill whatever the header promises beyond the end of the file with silence.
        if (!holdsFrames(in, reader->getFormatName(), reader->lengthInSamples))
            return fail("input \"" + in.getFullPathName() +
                        "\" is cut short: it holds less audio than its header says");

        // The framework's list of "possible" rates is only the common ones; the WAV header holds any whole
        // rate, and FLAC's streamable form up to 655350 Hz (above 65535 Hz in steps of 10). The processor
        // runs at the input's exact rate; a fractional AIFF rate is rounded in the output's header.
        channels = (int)reader->numChannels;
        rate = reader->sampleRate;
        headerRate = std::round(rate);
        // Whole hertz in a signed 32-bit field, and in WAV the bytes per second as well.
        const double bytesPerSecond = headerRate * channels * bitsFor(options.format) / 8;
        const double largest = (double)std::numeric_limits<juce::int32>::max();
        if (!(headerRate >= 1.0 && headerRate <= largest)) // also false for NaN
            return fail("input \"" + in.getFullPathName() + "\" has a sample rate of " + juce::String(rate) +
                        " Hz, which no output file can hold");
        if (options.output.hasFileExtension("flac") &&
            !FLAC__format_sample_rate_is_subset((unsigned)headerRate))
            return refuseCommand(
                "FLAC cannot hold the input's sample rate of " + juce::String((int)headerRate) +
                " Hz (at most 655350 Hz, and above 65535 Hz only multiples of 10); write a .wav");
        if (options.output.hasFileExtension("wav") && bytesPerSecond > largest)
            return fail("a WAV file cannot hold " + juce::String((int)headerRate) + " Hz at " +
                        juce::String(bitsFor(options.format)) + " bits");
        return true;
    }

    // The processor with the preset and the settings, prepared at the input's rate and layout.
    bool setUp()
    {
        processor = std::make_unique<TessaroAudioProcessor>();
        if (options.preset.has_value())
        {
            if (!processor->presetManager->loadPreset(*options.preset))
                return fail("\"" + options.preset->getFullPathName() + "\" is not a preset file");
        }
        for (const auto& [id, text] : options.settings)
        {
            const auto* row = findSpec(id);
            juce::String error;
            const auto value = row != nullptr ? parseValue(*row, text, error) : std::nullopt;
            if (!value.has_value())
                return refuseCommand(row == nullptr ? "unknown parameter id \"" + id + "\"" : error);
            // The TYPEs are one choice: with two on, the processor would follow its own order of
            // precedence and the one asked for might not sound. Turning one on selects it alone, as a
            // click does.
            if (isTypeSwitch(id) && *value >= 0.5f)
                for (const auto* other : {"TypeA power", "TypeB power", "TypeC power", "TypeD power"})
                    setPlainValue(*processor->parameters, other, 0.0f);
            setPlainValue(*processor->parameters, id, *value);
        }

        const int block = options.blockSize;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        processor->setBusesLayout(layout);
        processor->setRateAndBufferSizeDetails(rate, block);
        processor->prepareToPlay(rate, block);
        processor->setNonRealtime(true);
        latency = processor->getLatencySamples();
        skip = options.trimLatency ? latency : 0;
        return true;
    }

    // The output is written next to its final place and moved there only when complete.
    bool openOutput()
    {
        auto outputFolder = options.output.getParentDirectory();
        if (!outputFolder.isDirectory())
            return fail("cannot write \"" + options.output.getFullPathName() + "\": folder does not exist");
        removeStaleTemporaryFiles(options.output);
        temp = std::make_unique<juce::TemporaryFile>(options.output, temporaryOutputFor(options.output));
        if (observer.temporaryFileChosen)
            observer.temporaryFileChosen(temp->getFile());
        auto stream = std::make_unique<juce::FileOutputStream>(temp->getFile());
        if (!stream->openedOk())
            return fail("cannot write \"" + options.output.getFullPathName() +
                        "\": " + stream->getStatus().getErrorMessage());
        writer.reset(outFormat->createWriterFor(stream.get(), headerRate, (unsigned int)channels,
                                                bitsFor(options.format), {}, 0));
        if (writer == nullptr)
            return fail("cannot write \"" + options.output.getFullPathName() + "\" in that format");
        stream.release(); // the writer owns it now
        return true;
    }

    bool renderAudio()
    {
        const int block = options.blockSize;
        juce::AudioBuffer<float> buffer(channels, block);
        juce::MidiBuffer midi;

        // No pre-roll: a freshly prepared processor starts on its settings, so the first sample of the file
        // already sounds as it would in a host that has been playing.
        const auto totalIn = reader->lengthInSamples;
        const auto totalOut = totalIn + skip; // the tail that flushes the oversampling delay
        started = juce::Time::getMillisecondCounterHiRes();

        for (juce::int64 pos = 0; pos < totalOut; pos += block)
        {
            const int n = (int)std::min<juce::int64>(block, totalOut - pos);
            buffer.setSize(channels, n, false, false, true);
            buffer.clear();
            const int fromFile = (int)juce::jlimit<juce::int64>(0, n, totalIn - pos);
            if (fromFile > 0)
            {
                if (!reader->read(&buffer, 0, fromFile, pos, true, channels > 1))
                    return fail("reading \"" + options.input.getFullPathName() + "\" failed part-way");
                inLevel.add(buffer, 0, fromFile);
            }

            processor->processBlock(buffer, midi);

            // Drop the first `skip` frames of the output; keep exactly as many frames as the input has.
            const juce::int64 outStart = std::max<juce::int64>(pos, skip);
            const juce::int64 outEnd = std::min<juce::int64>(pos + n, skip + totalIn);
            if (outEnd > outStart)
            {
                const int offset = (int)(outStart - pos), count = (int)(outEnd - outStart);
                outLevel.add(buffer, offset, count);
                if (!writer->writeFromAudioSampleBuffer(buffer, offset, count))
                    return fail("writing \"" + options.output.getFullPathName() + "\" failed");
                written += count;
            }
            if (observer.progress)
                observer.progress((double)(pos + n) / (double)totalOut);
        }
        return true;
    }

    // The last buffered write is not checked by the stream, so the result is read back before it replaces
    // anything: it must hold every frame. The header alone is not enough: it is written last, at the
    // start of the file, so it fits even when the disk filled up before the end of the audio.
    bool verifyAndPlace()
    {
        writer.reset(); // flushes and closes the file
        {
            auto stream = temp->getFile().createInputStream();
            std::unique_ptr<juce::AudioFormatReader> check(
                stream != nullptr ? outFormat->createReaderFor(stream.release(), true) : nullptr);
            if (check == nullptr || check->lengthInSamples != written ||
                !holdsFrames(temp->getFile(), outFormat->getFormatName(), written))
                return fail("writing \"" + options.output.getFullPathName() + "\" failed (disk full?)");
        }
        if (!temp->overwriteTargetFileWithTemporary())
            return fail("cannot move the finished file to \"" + options.output.getFullPathName() + "\"");
        return true;
    }

    void summarise()
    {
        auto& s = result.summary;
        s.frames = written;
        s.sampleRate = rate;
        s.channels = channels;
        s.processingSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        s.inputPeakDb = inLevel.peakDb();
        s.inputRmsDb = inLevel.rmsDb();
        s.outputPeakDb = outLevel.peakDb();
        s.outputRmsDb = outLevel.rmsDb();
        s.finalGainReductionDb = processor->compressor.getGainReductionDb();
        s.latency = latency;
        s.latencyTrimmed = options.trimLatency;
        result.ok = true;
    }

    const Options& options;
    const Observer& observer;
    Result result;

    std::unique_ptr<juce::AudioFormat> outFormat;
    std::unique_ptr<juce::AudioFormatReader> reader;
    int channels = 0;
    double rate = 0, headerRate = 0;

    std::unique_ptr<TessaroAudioProcessor> processor;
    int latency = 0, skip = 0;

    // The writer goes before the temporary file it writes into, which deletes the file unless moved.
    std::unique_ptr<juce::TemporaryFile> temp;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    LevelMeter inLevel, outLevel;
    double started = 0;
    juce::int64 written = 0;
};
} // namespace

Result run(const Options& options, const Observer& observer)
{
    return RenderJob(options, observer).run();
}

juce::String presetProblem(const juce::File& preset)
{
    if (!preset.exists())
        return "preset \"" + preset.getFullPathName() + "\" does not exist";
    if (!isRegularFile(preset))
        return "preset \"" + preset.getFullPathName() + "\" is not a regular file";
    TessaroAudioProcessor processor;
    if (!processor.presetManager->loadPreset(preset))
        return "\"" + preset.getFullPathName() + "\" is not a preset file";
    return {};
}

juce::String formatSummary(const Options& options, const Summary& s)
{
    const double seconds = s.sampleRate > 0 ? (double)s.frames / s.sampleRate : 0.0;
    const double speed = s.processingSeconds > 0 ? seconds / s.processingSeconds : 0.0;
    auto db = [](double v) { return v <= -200.0 ? juce::String("-inf") : juce::String(v, 1); };
    return options.input.getFileName() + " -> " + options.output.getFileName() + ": " +
           juce::String(seconds, 2) + " s, " + juce::String((int)s.sampleRate) + " Hz, " +
           (s.channels == 1 ? "mono" : "stereo") + " | rendered in " + juce::String(s.processingSeconds, 2) +
           " s (" + juce::String(speed, 1) + "x real time) | in peak " + db(s.inputPeakDb) + " dBFS, RMS " +
           db(s.inputRmsDb) + " dBFS | out peak " + db(s.outputPeakDb) + " dBFS, RMS " + db(s.outputRmsDb) +
           " dBFS | gain reduction " +
           juce::String(s.finalGainReductionDb > -0.05f ? 0.0f : s.finalGainReductionDb, 1) +
           " dB | latency " + juce::String(s.latency) + " samples" +
           (s.latencyTrimmed ? " (trimmed)" : " (kept)");
}

} // namespace varnock::render
