/*
 * Turns the program's arguments into one ParsedCommandLine without opening a file or rendering
 * anything. Raw arguments are first checked as UTF-8 and converted, then a single pass from left
 * to right stores options and collects the remaining words as file names. What those names mean is
 * settled only after the pass, because --out-dir may stand before or after them. Parameter values
 * are checked against parameterTable on the way, so a wrong id or value is reported at once. The
 * first error ends the parse and its message travels back in the result.
 */
#include "cli/CommandLine.h"

#include "cli/RenderJob.h"
#include "engine/Utf8.h"

#include <cmath>
#include <cstdlib>

namespace varnock::render
{
namespace
{
// Quoted ids in table order, shared by the usage text and the unknown-id error so that both follow
// parameterTable.
juce::String validIds()
{
    juce::StringArray ids;
    for (const auto& row : parameterTable)
        ids.add(juce::String("\"") + row.id + "\"");
    return ids.joinIntoString(", ");
}

// A whole string that is a finite number, nothing else.
std::optional<float> parseNumber(const juce::String& text)
{
    const auto s = text.trim().toStdString();
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12x" leaves end short of the string's
    // end and is refused. It also accepts "inf" and "nan" and overflows "1e999" to infinity, which
    // the finite test turns away.
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return (float)v;
}
} // namespace

// The match is exact, including case. The pointer refers to the table's own row, and nullptr means
// the id is unknown.
const ParameterSpec* findSpec(const juce::String& id)
{
    for (const auto& row : parameterTable)
        if (id == row.id)
            return &row;
    return nullptr;
}

// A plain parameter value from the command line: a number in range; switches also take on/off,
// OVX also its choice texts.
std::optional<float> parseValue(const ParameterSpec& row, const juce::String& text, juce::String& error)
{
    const auto t = text.trim();
    // A switch given any other text falls through to the number test below, which is how "0" and
    // "1" are taken.
    if (row.kind == ParamKind::toggle)
    {
        if (t.equalsIgnoreCase("on") || t.equalsIgnoreCase("true"))
            return 1.0f;
        if (t.equalsIgnoreCase("off") || t.equalsIgnoreCase("false"))
            return 0.0f;
    }
    if (row.kind == ParamKind::choice)
    {
        // The position in the choice list is the parameter's value: "4X" matches the third text,
        // whatever its case, and gives 2. Text that matches no choice is tried as a number.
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
    // Both ends of the range are allowed. Switches and choices must also be whole, so 0.5 is
    // refused for a switch although it lies between 0 and 1.
    const bool whole = row.kind != ParamKind::floating;
    if (*number < row.start || *number > row.end || (whole && *number != std::floor(*number)))
    {
        error = "value " + text + " for " + row.id + " is out of range (" + juce::String(row.start) + " to " +
                juce::String(row.end) + (whole ? ", whole numbers" : "") + ")";
        return std::nullopt;
    }
    return number;
}

juce::String usage()
{
    return "usage: varnock-render IN OUT [OPTIONS]\n"
           "       varnock-render --out-dir DIR [--jobs N] [OPTIONS] IN...\n"
           "options: [--preset FILE.rcp] [--set ID=VALUE ...] [--block N] [--bits 16|24|32f] "
           "[--no-latency-trim]\n"
           "  IN   WAV, AIFF or FLAC, mono or stereo, any whole sample rate (FLAC output: up to 655350 Hz)\n"
           "  OUT  .wav or .flac (written only when complete)\n"
           "  --out-dir DIR     render every IN into DIR (created if missing) under its own name: a FLAC\n"
           "                    input gives a .flac (a .wav with --bits 32f), any other a .wav\n"
           "  --jobs N          renders at once with --out-dir, 1 to " +
           juce::String(maxJobs) +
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

    // Returns a copy of the result with whatever was parsed so far, so a caller must look at ok
    // before using the options.
    auto fail = [&](const juce::String& message)
    {
        result.ok = false;
        result.error = message;
        return result;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Moves i onto the value, so the loop does not read it again as an argument. Whatever
        // comes next is taken, even a word beginning with "--"; out is untouched when nothing
        // follows.
        auto nextValue = [&](juce::String& out)
        {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };

        // Ends the parse without setting ok, so the caller has to test this flag separately. An
        // error in an earlier argument still wins, since the pass stops there first.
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
            // Splits at the first '=', so any later one stays in the value. Only the id is trimmed
            // here; parseValue trims the value itself.
            const auto id = v.upToFirstOccurrenceOf("=", false, false).trim();
            const auto value = v.fromFirstOccurrenceOf("=", false, false);
            const auto* row = findSpec(id);
            if (row == nullptr)
                return fail("unknown parameter id \"" + id + "\"; valid ids: " + validIds());
            juce::String error;
            // The number is used only as a check; the text is what gets stored. Repeated ids are
            // all kept, in the order given.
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
            // The lower limit of 1 keeps 0 free to mean that --jobs was not given, which the
            // checks after the loop rely on.
            if (!n.has_value() || *n != std::floor(*n) || *n < 1 || *n > maxJobs)
                return fail("--jobs \"" + v + "\" must be a whole number from 1 to " + juce::String(maxJobs));
            result.jobs = (int)*n;
        }
        else if (arg == "--block")
        {
            juce::String v;
            if (!nextValue(v))
                return fail("--block needs a number");
            // Goes through parseNumber, so "512.0" is accepted as 512 while "512.5" is refused.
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
            // Only a double dash marks an unknown option; "-x" is taken as a file name. A file
            // whose name starts with "--" needs a path in front, such as "./--a.wav".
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
        // Filled in the same order as inputNames, so one index finds both a file and the name as
        // typed.
        for (const auto& p : positional)
            result.inputs.add(cwd.getChildFile(p));
        result.inputNames = positional;
        // The core count is held within 1 to maxJobs, the same range an explicit --jobs must meet.
        if (result.jobs == 0)
            result.jobs = juce::jlimit(1, maxJobs, juce::SystemStats::getNumCpus());
        result.ok = true;
        return result;
    }
    // Tested before the files are counted, so a stray --jobs is reported even when exactly two
    // files were named.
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

// Every argument counts as one of the user's, so the program's own name must be left out by the
// caller or it would be read as a file.
ParsedCommandLine parseCommandLine(int count, const char* const* arguments)
{
    juce::StringArray args;
    for (int i = 0; i < count; ++i)
    {
        // Checked before fromUTF8, which expects well-formed input. The message counts arguments
        // from 1.
        if (!isWellFormedUtf8(arguments[i]))
        {
            ParsedCommandLine refused;
            refused.error =
                "argument " + juce::String(i + 1) + " is not UTF-8 text (a file name in another encoding?)";
            return refused;
        }
        args.add(juce::String::fromUTF8(arguments[i]));
    }
    return parseCommandLine(args);
}

} // namespace varnock::render
