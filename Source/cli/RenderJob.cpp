#include "cli/RenderJob.h"

#include "engine/TessaroAudioProcessor.h"
#include "engine/Utf8.h"

#include <FLAC/format.h>
#include <FLAC/stream_decoder.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <signal.h>
#include <unistd.h>

namespace varnock::render
{
namespace
{
juce::String validIds()
{
    juce::StringArray ids;
    for (const auto& row : parameterTable)
        ids.add(juce::String("\"") + row.id + "\"");
    return ids.joinIntoString(", ");
}

const ParameterSpec* findSpec(const juce::String& id)
{
    for (const auto& row : parameterTable)
        if (id == row.id)
            return &row;
    return nullptr;
}

// A whole string that is a finite number, nothing else.
std::optional<float> parseNumber(const juce::String& text)
{
    const auto s = text.trim().toStdString();
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return (float)v;
}

// A plain parameter value from the command line: a number in range; switches also take on/off,
// OVX also its choice texts.
std::optional<float> parseValue(const ParameterSpec& row, const juce::String& text, juce::String& error)
{
    const auto t = text.trim();
    if (row.kind == ParamKind::toggle)
    {
        if (t.equalsIgnoreCase("on") || t.equalsIgnoreCase("true"))
            return 1.0f;
        if (t.equalsIgnoreCase("off") || t.equalsIgnoreCase("false"))
            return 0.0f;
    }
    if (row.kind == ParamKind::choice)
    {
        const auto index = makeOversamplingChoices().indexOf(t, true);
        if (index >= 0)
            return (float)index;
    }

    const auto number = parseNumber(t);
    if (!number.has_value())
    {
        error = "value \"" + text + "\" for " + row.id + " is not a number";
        return std::nullopt;
    }
    const bool whole = row.kind != ParamKind::floating;
    if (*number < row.start || *number > row.end || (whole && *number != std::floor(*number)))
    {
        error = "value " + text + " for " + row.id + " is out of range (" + juce::String(row.start) + " to " +
                juce::String(row.end) + (whole ? ", whole numbers" : "") + ")";
        return std::nullopt;
    }
    return number;
}

bool sameFile(const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    std::error_code ec;
    return a.exists() && b.exists() &&
           std::filesystem::equivalent(a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                       ec);
}

// Not a folder, FIFO or device: opening a FIFO blocks until something writes to it, and replacing a
// folder or device with the rendered file destroys it.
bool isRegularFile(const juce::File& f)
{
    std::error_code error;
    return std::filesystem::is_regular_file(f.getFullPathName().toStdString(), error);
}

// FLAC: seeking to the last promised frame decodes it, which needs the file to reach that far.
bool flacHoldsFrames(const juce::File& f, juce::int64 frames)
{
    std::unique_ptr<FLAC__StreamDecoder, decltype(&FLAC__stream_decoder_delete)> decoder(
        FLAC__stream_decoder_new(), &FLAC__stream_decoder_delete);
    if (decoder == nullptr)
        return false;
    auto ignoreAudio = [](const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
    { return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE; };
    auto ignoreErrors = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    if (FLAC__stream_decoder_init_file(decoder.get(), f.getFullPathName().toRawUTF8(), ignoreAudio, nullptr,
                                       ignoreErrors, nullptr) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    const bool reached = FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) &&
                         (juce::int64)FLAC__stream_decoder_get_total_samples(decoder.get()) >= frames &&
                         FLAC__stream_decoder_seek_absolute(decoder.get(), (FLAC__uint64)(frames - 1));
    FLAC__stream_decoder_finish(decoder.get());
    return reached;
}

// The framework's AIFF reader takes the counts of the marker and comment chunks on trust and reads that
// many entries whatever the chunk holds, past its end: a 76-byte file that claims 65,535 of each kept a
// render busy for minutes before its first sample. Each entry takes at least 8 bytes, so a count its
// chunk (or the rest of the file) cannot hold marks a damaged file, refused before the reader sees it.
bool aiffCountsFitTheirChunks(const juce::File& f)
{
    juce::FileInputStream in(f);
    char id[4] = {};
    if (!in.openedOk() || in.read(id, 4) != 4 || std::memcmp(id, "FORM", 4) != 0)
        return true; // not AIFF: nothing to check here
    in.skipNextBytes(8); // the form's length and its type
    while (in.read(id, 4) == 4)
    {
        const auto length = (juce::int64)(juce::uint32)in.readIntBigEndian();
        const auto start = in.getPosition();
        if (std::memcmp(id, "MARK", 4) == 0 || std::memcmp(id, "COMT", 4) == 0)
        {
            // Within the chunk, and within what the file really holds after its start.
            const auto count = (juce::int64)(juce::uint16)in.readShortBigEndian();
            if (2 + count * 8 > std::min(length, in.getTotalLength() - start))
                return false;
        }
        const auto next = start + length + (length & 1); // chunks start on even bytes
        if (next >= in.getTotalLength() || !in.setPosition(next))
            break;
    }
    return true;
}

// Whether a file really holds the first `frames` frames. A header cannot tell: a file cut short (by a
// full disk while it was written, or an interrupted copy) still carries the length it was begun with.
bool holdsFrames(const juce::File& f, const juce::String& formatName, juce::int64 frames)
{
    if (frames <= 0)
        return true;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped;
    if (formatName == wav.getFormatName())
        mapped.reset(wav.createMemoryMappedReader(f));
    else if (formatName == aiff.getFormatName())
        mapped.reset(aiff.createMemoryMappedReader(f));
    else if (formatName == juce::FlacAudioFormat().getFormatName())
        return flacHoldsFrames(f, frames);
    else
        return true; // no way to tell (Ogg: a format we read but do not promise)
    // The samples lie uncompressed after the header, so the file must reach past the last one. A mapping
    // is cut to the file's real size, and reading nothing from it, nothing can fault.
    return mapped != nullptr && mapped->lengthInSamples >= frames &&
           mapped->mapSectionOfFile({frames - 1, frames}) && mapped->getMappedSection().getEnd() >= frames;
}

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

bool allHex(const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly("0123456789abcdefABCDEF");
}

// Whether a process of this id still runs (one of another user counts as running).
bool processRuns(const juce::String& digits)
{
    const auto pid = digits.getLargeIntValue();
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || juce::String(pid) != digits)
        return false;
    return ::kill((pid_t)pid, 0) == 0 || errno != ESRCH;
}
} // namespace

juce::File temporaryOutputFor(const juce::File& output)
{
    // The process id tells a later run whether the file's writer is still at work.
    return output.getParentDirectory().getNonexistentChildFile(
        "." + output.getFileName() + "." + juce::String((int)::getpid()) + "." +
            juce::String::toHexString(juce::Random().nextInt()),
        ".tmp", false);
}

int removeStaleTemporaryFiles(const juce::File& output)
{
    const auto prefix = "." + output.getFileName() + ".";
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator
             it(output.getParentDirectory().getFullPathName().toStdString(), error),
         end;
         !error && it != end; it.increment(error))
    {
        const auto name = juce::String::fromUTF8(it->path().filename().c_str());
        std::error_code typeError;
        if (!name.startsWith(prefix) || !name.endsWith(".tmp") || !it->is_regular_file(typeError))
            continue;
        // ".OUT.<pid>.<hex>.tmp", or ".OUT.<hex>.tmp" as renders wrote them before the id was added.
        const auto middle = name.substring(prefix.length(), name.length() - 4);
        const auto pid = middle.upToFirstOccurrenceOf(".", false, false);
        const auto random = middle.fromFirstOccurrenceOf(".", false, false);
        const bool withPid =
            middle.containsChar('.') && pid.isNotEmpty() && pid.containsOnly("0123456789") && allHex(random);
        const bool withoutPid = allHex(middle);
        if ((withPid && !processRuns(pid)) || (!withPid && withoutPid))
        {
            std::error_code removeError;
            if (std::filesystem::remove(it->path(), removeError))
                ++removed;
        }
    }
    return removed;
}

juce::String usage()
{
    return "usage: varnock-render IN OUT [OPTIONS]\n"
           "       varnock-render --out-dir DIR [--jobs N] [OPTIONS] IN...\n"
           "options: [--preset FILE.rcp] [--set ID=VALUE ...] [--block N] [--bits 16|24|32f] [--no-latency-trim]\n"
           "  IN   WAV, AIFF or FLAC, mono or stereo, any whole sample rate (FLAC output: up to 655350 Hz)\n"
           "  OUT  .wav or .flac (written only when complete)\n"
           "  --out-dir DIR     render every IN into DIR (created if missing) under its own name: a FLAC\n"
           "                    input gives a .flac (a .wav with --bits 32f), any other a .wav\n"
           "  --jobs N          renders at once with --out-dir, 1 to " + juce::String(maxJobs) +
           " (default: the number of cores)\n"
           "  --preset FILE     load a preset file first\n"
           "  --set ID=VALUE    set a parameter by id to a plain value (after the preset)\n"
           "  --block N         host block size, 1 to 65536 (default 512)\n"
           "  --bits B          16, 24 (default) or 32f (float, WAV only)\n"
           "  --no-latency-trim keep the oversampling delay at the start instead of trimming it\n"
           "  --print-preset-root  print the folder the plug-in reads its presets from, and stop\n"
           "switches take 0/1 or off/on (AttacK power: 1 = FAST, 0 = SLOW); setting a TYPE on turns the\n"
           "other three off; os takes 0..3 (0 = off, 1 = 2x, 2 = 4x, 3 = 8x) or off/2x/4x/8x\n"
           "parameter ids: " +
           validIds();
}

ParsedCommandLine parseCommandLine(const juce::StringArray& args)
{
    ParsedCommandLine result;
    juce::StringArray positional;

    auto fail = [&](const juce::String& message)
    {
        result.ok = false;
        result.error = message;
        return result;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto nextValue = [&](juce::String& out)
        {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };

        if (arg == "-h" || arg == "--help")
        {
            result.helpRequested = true;
            return result;
        }
        if (arg == "--print-preset-root")
        {
            result.presetRootRequested = true;
            return result;
        }
        if (arg == "--no-latency-trim")
        {
            result.options.trimLatency = false;
        }
        else if (arg == "--preset")
        {
            juce::String v;
            if (!nextValue(v))
                return fail("--preset needs a file");
            result.options.preset = juce::File::getCurrentWorkingDirectory().getChildFile(v);
        }
        else if (arg == "--set")
        {
            juce::String v;
            if (!nextValue(v) || !v.containsChar('='))
                return fail("--set needs ID=VALUE");
            const auto id = v.upToFirstOccurrenceOf("=", false, false).trim();
            const auto value = v.fromFirstOccurrenceOf("=", false, false);
            const auto* row = findSpec(id);
            if (row == nullptr)
                return fail("unknown parameter id \"" + id + "\"; valid ids: " + validIds());
            juce::String error;
            if (!parseValue(*row, value, error).has_value())
                return fail(error);
            result.options.settings.emplace_back(id, value);
        }
        else if (arg == "--out-dir")
        {
            juce::String v;
            if (!nextValue(v) || v.isEmpty())
                return fail("--out-dir needs a folder");
            result.outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile(v);
        }
        else if (arg == "--jobs")
        {
            juce::String v;
            if (!nextValue(v))
                return fail("--jobs needs a number");
            const auto n = parseNumber(v);
            if (!n.has_value() || *n != std::floor(*n) || *n < 1 || *n > maxJobs)
                return fail("--jobs \"" + v + "\" must be a whole number from 1 to " + juce::String(maxJobs));
            result.jobs = (int)*n;
        }
        else if (arg == "--block")
        {
            juce::String v;
            if (!nextValue(v))
                return fail("--block needs a number");
            const auto n = parseNumber(v);
            if (!n.has_value() || *n != std::floor(*n) || *n < 1 || *n > 65536)
                return fail("block size \"" + v + "\" must be a whole number from 1 to 65536");
            result.options.blockSize = (int)*n;
        }
        else if (arg == "--bits")
        {
            juce::String v;
            if (!nextValue(v))
                return fail("--bits needs 16, 24 or 32f");
            if (v == "16")
                result.options.format = SampleFormat::int16;
            else if (v == "24")
                result.options.format = SampleFormat::int24;
            else if (v == "32f")
                result.options.format = SampleFormat::float32;
            else
                return fail("--bits must be 16, 24 or 32f, not \"" + v + "\"");
        }
        else if (arg.startsWith("--"))
        {
            return fail("unknown option " + arg);
        }
        else
        {
            positional.add(arg);
        }
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (result.outputFolder.has_value())
    {
        if (positional.isEmpty())
            return fail("--out-dir needs at least one input file");
        for (const auto& p : positional)
            result.inputs.add(cwd.getChildFile(p));
        result.inputNames = positional;
        if (result.jobs == 0)
            result.jobs = juce::jlimit(1, maxJobs, juce::SystemStats::getNumCpus());
        result.ok = true;
        return result;
    }
    if (result.jobs != 0)
        return fail("--jobs needs --out-dir");
    if (positional.size() != 2)
        return fail(positional.size() < 2 ? "need an input and an output file (or --out-dir DIR and inputs)"
                                          : "too many file arguments (several inputs need --out-dir DIR)");

    result.options.input = cwd.getChildFile(positional[0]);
    result.options.output = cwd.getChildFile(positional[1]);
    result.ok = true;
    return result;
}

ParsedCommandLine parseCommandLine(int count, const char* const* arguments)
{
    juce::StringArray args;
    for (int i = 0; i < count; ++i)
    {
        if (!isWellFormedUtf8(arguments[i]))
        {
            ParsedCommandLine refused;
            refused.error = "argument " + juce::String(i + 1) +
                            " is not UTF-8 text (a file name in another encoding?)";
            return refused;
        }
        args.add(juce::String::fromUTF8(arguments[i]));
    }
    return parseCommandLine(args);
}

namespace
{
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
