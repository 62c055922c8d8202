// Our built LV2 next to peer LV2 plug-ins from Debian, every one loaded through the same hosting code and
// fed the same pre-generated noise. Rounds are interleaved across the plug-ins so that a busy spell on the
// machine lands on all of them alike; the median over the rounds is what gets reported. Ratios are printed
// beside the figures we aim for, for information: nothing here passes or fails.
#include "engine/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int fullBlock = 512;
// The noise is looped; its length divides by every block size measured.
constexpr int sourceFrames = fullBlock * 188;
const char* const systemLv2Paths = "/usr/lib/x86_64-linux-gnu/lv2;/usr/lib/lv2";

struct Setting
{
    Setting(juce::String n, float p, juce::String l = {}) : name(std::move(n)), plain(p), label(std::move(l))
    {
    }

    juce::String name;  // hosted parameter name
    float plain;        // value in the port's own units
    juce::String label; // for a port with named values, the name of the one meant (the host reads these)
};

struct Subject
{
    juce::String label;
    juce::String uri;
    std::vector<Setting> settings;
    int blockSize = fullBlock;

    std::unique_ptr<juce::AudioPluginInstance> instance{};
    juce::String problem{};       // why it was not measured, if it was not
    juce::StringArray readBack{}; // the settings as the hosted plug-in reports them
    juce::AudioBuffer<float> work{};
    juce::MidiBuffer midi{};
    int offset = 0;
    double gainDb = 0.0; // output RMS against input RMS while warming up: shows it really processes
    std::vector<double> nsPerFrame{};

    bool measured() const { return problem.isEmpty() && !nsPerFrame.empty(); }
    double median() const
    {
        auto v = nsPerFrame;
        std::sort(v.begin(), v.end());
        const auto n = v.size();
        return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
    double spreadPercent() const
    {
        const auto [lo, hi] = std::minmax_element(nsPerFrame.begin(), nsPerFrame.end());
        return 100.0 * (*hi - *lo) / median();
    }
};

juce::String ourName(varnock::ParamIndex index)
{
    return varnock::parameterTable[(size_t)index].name;
}

// White noise at exactly -12 dBFS RMS in each channel, left and right independent. Uniform, so its peaks
// stay at -7.2 dBFS and no plug-in sees overs.
juce::AudioBuffer<float> makeNoise()
{
    juce::AudioBuffer<float> noise(2, sourceFrames);
    juce::Random random(20240601);
    const double targetRms = std::pow(10.0, -12.0 / 20.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* d = noise.getWritePointer(ch);
        double sum = 0.0;
        for (int i = 0; i < sourceFrames; ++i)
        {
            d[i] = 2.0f * random.nextFloat() - 1.0f;
            sum += (double)d[i] * d[i];
        }
        const auto scale = (float)(targetRms / std::sqrt(sum / sourceFrames));
        juce::FloatVectorOperations::multiply(d, scale, sourceFrames);
    }
    return noise;
}

juce::AudioProcessorParameter* findParameter(juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName(200) == name)
            return param;
    return nullptr;
}

// LV2 ports carry plain values between a linear minimum and maximum. Ours are taken from our table, as
// the host tests do; the peers' continuous ports are converted by the host from the value as text.
float normalised(juce::AudioProcessorParameter& param, const Setting& setting, bool ours)
{
    if (setting.label.isNotEmpty())
        return param.getValueForText(setting.label);
    if (ours)
        for (const auto& row : varnock::parameterTable)
            if (setting.name == row.name)
                return (setting.plain - row.start) / (row.end - row.start);
    return param.getValueForText(juce::String(setting.plain));
}

// The value the plug-in now holds, in its own units. Ours is worked out from our table, as the host tests
// do, so the figures never depend on how a host reads the bundle's scale points.
juce::String plainText(juce::AudioProcessorParameter& param, bool ours)
{
    if (ours)
        for (const auto& row : varnock::parameterTable)
            if (param.getName(200) == row.name)
                return juce::String(row.start + param.getValue() * (row.end - row.start), 2)
                    .trimCharactersAtEnd("0")
                    .trimCharactersAtEnd(".");
    return param.getCurrentValueAsText();
}

void load(Subject& s, juce::AudioPluginFormat& lv2)
{
    juce::OwnedArray<juce::PluginDescription> types;
    lv2.findAllTypesForFile(types, s.uri);
    if (types.isEmpty())
    {
        s.problem = "not found (is the package installed?)";
        return;
    }
    juce::String error;
    s.instance = lv2.createInstanceFromDescription(*types[0], sampleRate, s.blockSize, error);
    if (s.instance == nullptr)
    {
        s.problem = "failed to load: " + error;
        return;
    }
    if (s.instance->getTotalNumInputChannels() < 2 || s.instance->getTotalNumOutputChannels() < 2)
    {
        s.problem = "not stereo in and out";
        s.instance.reset();
        return;
    }
    s.instance->prepareToPlay(sampleRate, s.blockSize);
    for (const auto& setting : s.settings)
    {
        auto* param = findParameter(*s.instance, setting.name);
        if (param == nullptr)
        {
            s.problem = "has no parameter \"" + setting.name + "\"";
            s.instance.reset();
            return;
        }
        param->setValueNotifyingHost(normalised(*param, setting, s.uri == VARNOCK_LV2_URI));
        s.readBack.add(setting.name + " = " + plainText(*param, s.uri == VARNOCK_LV2_URI));
    }
    s.work.setSize(std::max(s.instance->getTotalNumInputChannels(), s.instance->getTotalNumOutputChannels()),
                   s.blockSize);
}

// Sums over the output of a run, to see that a plug-in really processes the audio.
struct Levels
{
    double in = 0.0, out = 0.0, difference = 0.0; // sums of squares
    bool finite = true;
};

// Runs the plug-in over `frames` frames of the looped noise and returns the time per frame.
double run(Subject& s, const juce::AudioBuffer<float>& noise, int frames, Levels* levels = nullptr)
{
    // As a DAW's audio thread does.
    juce::ScopedNoDenormals noDenormals;
    const int blocks = frames / s.blockSize;
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            s.work.copyFrom(ch, 0, noise, ch, s.offset, s.blockSize);
        for (int ch = 2; ch < s.work.getNumChannels(); ++ch)
            s.work.clear(ch, 0, s.blockSize);
        s.midi.clear();
        s.instance->processBlock(s.work, s.midi);
        if (levels != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < s.blockSize; ++i)
                {
                    const double x = noise.getSample(ch, s.offset + i), y = s.work.getSample(ch, i);
                    levels->in += x * x;
                    levels->out += y * y;
                    levels->difference += (y - x) * (y - x);
                    levels->finite = levels->finite && std::isfinite(y);
                }
        s.offset = (s.offset + s.blockSize) % sourceFrames;
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / ((double)blocks * s.blockSize);
}

// A second of audio to settle every plug-in (and the caches), then a second measured for level.
void warmUpAndCheck(Subject& s, const juce::AudioBuffer<float>& noise)
{
    const int second = (int)sampleRate / fullBlock * fullBlock;
    run(s, noise, second);
    Levels levels;
    run(s, noise, second, &levels);
    s.gainDb = 10.0 * std::log10(std::max(levels.out, 1.0e-30) / levels.in);
    if (!levels.finite)
        s.problem = "output is not finite";
    else if (s.gainDb < -90.0)
        s.problem = "output is silent";
    else if (levels.difference < 1.0e-10 * levels.in)
        s.problem = "output is the input unchanged";
}

juce::String fixed(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, v);
    return text;
}

juce::String pad(const juce::String& s, int width)
{
    return s + juce::String::repeatedString(" ", std::max(0, width - s.length()));
}

struct Args
{
    // Many short rounds rather than a few long ones: a busy spell on a shared machine then spoils a
    // few rounds of every plug-in, which the median drops, instead of most of one plug-in's figure.
    int rounds = 15;
    double seconds = 4.0; // audio per plug-in per round
};

std::optional<Args> parseArgs(int argc, char** argv)
{
    Args a;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg.startsWith("--rounds="))
            a.rounds = arg.fromFirstOccurrenceOf("=", false, false).getIntValue();
        else if (arg.startsWith("--seconds="))
            a.seconds = arg.fromFirstOccurrenceOf("=", false, false).getDoubleValue();
        else
            return std::nullopt;
    }
    if (a.rounds < 1 || a.seconds <= 0.0)
        return std::nullopt;
    return a;
}
} // namespace

int main(int argc, char** argv)
{
    const auto args = parseArgs(argc, argv);
    if (!args)
    {
        std::printf("usage: %s [--rounds=N] [--seconds=S]\n"
                    "  N rounds (default 15), each running S seconds of audio (default 4) through every "
                    "plug-in in turn\n",
                    argv[0]);
        return 2;
    }

    // A home of our own: an installed copy in ~/.lv2 cannot shadow the build under test, and the user's
    // own settings for the peers play no part.
    const auto home = juce::File(VARNOCK_BENCH_HOME);
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::LV2PluginFormat lv2;
    // The format has read its default locations already; it is told only about the ones it does not know.
    juce::FileSearchPath paths(juce::File(VARNOCK_LV2_PATH).getParentDirectory().getFullPathName());
    const auto known = lv2.getDefaultLocationsToSearch();
    for (const auto& dir : juce::StringArray::fromTokens(systemLv2Paths, ";", ""))
    {
        bool isKnown = false;
        for (int i = 0; i < known.getNumPaths(); ++i)
            isKnown = isKnown || known[i] == juce::File(dir);
        if (!isKnown)
            paths.add(juce::File(dir));
    }
    lv2.searchPathsForPlugins(paths, true, false);

    const juce::String ourUri = VARNOCK_LV2_URI;
    const std::vector<Setting> heavy = {{ourName(varnock::pTypeD), 1.0f}, {ourName(varnock::pSmash), 15.0f}};
    auto heavyAt = [&](int os)
    {
        auto s = heavy;
        s.push_back({ourName(varnock::pOversampling), (float)os});
        return s;
    };
    auto heavySlow = heavyAt(0);
    heavySlow.push_back({ourName(varnock::pAttackFast), 0.0f});

    // Peers at their defaults, except that the compressors get a threshold and ratio that make them work
    // on this signal, and the limiter a threshold below the noise's peaks.
    std::vector<Subject> subjects;
    subjects.push_back({"VarnockV3 default (oversampling off)", ourUri, {}});
    subjects.push_back({"VarnockV3 TYPE IV + SMASH 15, off", ourUri, heavyAt(0)});
    subjects.push_back({"VarnockV3 TYPE IV + SMASH 15, 2x", ourUri, heavyAt(1)});
    subjects.push_back({"VarnockV3 TYPE IV + SMASH 15, 4x", ourUri, heavyAt(2)});
    subjects.push_back({"VarnockV3 TYPE IV + SMASH 15, 8x", ourUri, heavyAt(3)});
    subjects.push_back({"VarnockV3 TYPE IV + SMASH 15 + SLOW ATK, off", ourUri, heavySlow});
    subjects.push_back({"VarnockV3 default, block 64", ourUri, {}, 64});
    subjects.push_back({"VarnockV3 default, block 32", ourUri, {}, 32});
    subjects.push_back({"VarnockV3 TYPE IV + SMASH 15, off, block 32", ourUri, heavyAt(0), 32});
    subjects.push_back({"VarnockV3 default, 2x", ourUri, {{ourName(varnock::pOversampling), 1.0f}}});
    subjects.push_back({"VarnockV3 default, 8x", ourUri, {{ourName(varnock::pOversampling), 3.0f}}});
    subjects.push_back({"LSP Compressor Stereo",
                        "http://lsp-plug.in/plugins/lv2/compressor_stereo",
                        {{"Attack threshold", 0.0631f}, {"Ratio", 4.0f}}});
    subjects.push_back({"Calf Compressor",
                        "http://calf.sourceforge.net/plugins/Compressor",
                        {{"Threshold", 0.0631f}, {"Ratio", 4.0f}}});
    subjects.push_back({"Calf Saturator", "http://calf.sourceforge.net/plugins/Saturator", {}});
    subjects.push_back({"x42 darc (stereo compressor)",
                        "http://gareus.org/oss/lv2/darc#stereo",
                        {{"Threshold", -24.0f}, {"Ratio", 0.75f}}});
    subjects.push_back(
        {"x42 dpl (stereo limiter)", "http://gareus.org/oss/lv2/dpl#stereo", {{"Threshold", -10.0f}}});
    // Oversampling limiters, to set our 8x against: LSP at its heaviest setting (ovs 20, "Full x8(3L)") and
    // Calf at its highest factor, both with the threshold at -10 dB (linear on both ports).
    subjects.push_back({"LSP Limiter Stereo, Full x8(3L)",
                        "http://lsp-plug.in/plugins/lv2/limiter_stereo",
                        {{"Threshold", 0.316f}, {"Oversampling", 20.0f, "Full x8(3L)"}}});
    subjects.push_back({"Calf Limiter, oversampling 4",
                        "http://calf.sourceforge.net/plugins/Limiter",
                        {{"Limit", 0.316f}, {"Oversampling", 4.0f}}});
    // What small blocks cost a plain compressor through the same hosting code: the host's own share of
    // the per-block cost, which every plug-in pays.
    subjects.push_back({"LSP Compressor Stereo, block 32",
                        "http://lsp-plug.in/plugins/lv2/compressor_stereo",
                        {{"Attack threshold", 0.0631f}, {"Ratio", 4.0f}},
                        32});
    enum
    {
        oursDefault,
        oursHeavy,
        ours2x,
        ours4x,
        ours8x,
        oursSlow,
        oursBlock64,
        oursBlock32,
        oursHeavyBlock32,
        oursDefault2x,
        oursDefault8x,
        firstPeer,
        lsp = firstPeer
    };
    const int lspBlock32 = (int)subjects.size() - 1;
    const auto indexOf = [&subjects](const char* label)
    {
        for (size_t i = 0; i < subjects.size(); ++i)
            if (subjects[i].label == label)
                return (int)i;
        jassertfalse;
        return 0;
    };
    const int dpl = indexOf("x42 dpl (stereo limiter)");
    const int lspLimiter8x = indexOf("LSP Limiter Stereo, Full x8(3L)");
    const int calfLimiter4x = indexOf("Calf Limiter, oversampling 4");

    const auto noise = makeNoise();
    for (auto& s : subjects)
    {
        load(s, lv2);
        if (s.problem.isEmpty())
            warmUpAndCheck(s, noise);
    }

    // Round-robin, starting one further along each round so that no plug-in always follows the same one.
    const int frames = std::max(fullBlock, (int)(args->seconds * sampleRate) / fullBlock * fullBlock);
    for (int round = 0; round < args->rounds; ++round)
        for (size_t k = 0; k < subjects.size(); ++k)
        {
            auto& s = subjects[(k + (size_t)round) % subjects.size()];
            if (s.problem.isEmpty())
                s.nsPerFrame.push_back(run(s, noise, frames));
        }

    std::printf("## Peer benchmark: stereo, %.0f Hz, white noise at -12 dBFS RMS (peaks -7.2 dBFS)\n\n",
                sampleRate);
    std::printf("Every plug-in hosted as LV2 through the same code; %d interleaved rounds of %.1f s of audio "
                "each, after a 2 s warm-up; median per plug-in.\n\n",
                args->rounds, (double)frames / sampleRate);
    std::printf("Settings, as each plug-in reports them back (all others at their defaults):\n");
    for (auto& s : subjects)
        std::printf("- %s: %s\n", s.label.toRawUTF8(),
                    s.readBack.isEmpty() ? "defaults" : s.readBack.joinIntoString(", ").toRawUTF8());
    std::printf("\n| %s | block | ns/frame | real-time factor | spread | out/in RMS |\n",
                pad("plug-in and setting", 44).toRawUTF8());
    std::printf("|%s|------:|---------:|-----------------:|-------:|-----------:|\n",
                juce::String::repeatedString("-", 46).toRawUTF8());
    for (auto& s : subjects)
    {
        if (!s.measured())
        {
            std::printf("| %s | %5d | %s |\n", pad(s.label, 44).toRawUTF8(), s.blockSize,
                        ("NOT MEASURED: " + s.problem).toRawUTF8());
            continue;
        }
        const double ns = s.median();
        std::printf("| %s | %5d | %8s | %15sx | %5s%% | %7s dB |\n", pad(s.label, 44).toRawUTF8(),
                    s.blockSize, fixed(ns, 1).toRawUTF8(), fixed(1.0e9 / sampleRate / ns, 0).toRawUTF8(),
                    fixed(s.spreadPercent(), 0).toRawUTF8(), fixed(s.gainDb, 1).toRawUTF8());
    }

    auto ratioRow = [&](const juce::String& what, int a, int b, double target)
    {
        juce::String value = "n/a", note;
        if (subjects[(size_t)a].measured() && subjects[(size_t)b].measured())
        {
            const double r = subjects[(size_t)a].median() / subjects[(size_t)b].median();
            value = fixed(r, 2);
            if (target > 0.0)
                note = r <= target ? "within" : "above";
        }
        const int decimals = std::abs(target * 10.0 - std::round(target * 10.0)) < 1.0e-9 ? 1 : 2;
        const auto targetText = target > 0.0 ? "<= " + fixed(target, decimals) : juce::String("-");
        std::printf("| %s | %6s | %7s | %6s |\n", pad(what, 52).toRawUTF8(), value.toRawUTF8(),
                    targetText.toRawUTF8(), note.toRawUTF8());
    };
    std::printf("\nRatios of time per frame (targets are what we aim for; information only):\n\n");
    std::printf("| %s |  ratio |  target |        |\n", pad("ratio", 52).toRawUTF8());
    std::printf("|%s|-------:|--------:|--------|\n", juce::String::repeatedString("-", 54).toRawUTF8());
    ratioRow("default / LSP Compressor Stereo", oursDefault, lsp, 0.5);
    ratioRow("TYPE IV + SMASH 15 / LSP Compressor Stereo", oursHeavy, lsp, 1.0);
    ratioRow("TYPE IV + SMASH 15 / x42 dpl", oursHeavy, dpl, 1.0);
    ratioRow("TYPE IV + SMASH 15 + SLOW ATK / x42 dpl", oursSlow, dpl, 1.0);
    ratioRow("TYPE IV + SMASH 15, 8x / LSP Limiter Full x8(3L)", ours8x, lspLimiter8x, 0.25);
    ratioRow("TYPE IV + SMASH 15, 8x / Calf Limiter, oversampling 4", ours8x, calfLimiter4x, 1.0);
    for (int p = firstPeer + 1; p < lspBlock32; ++p)
    {
        ratioRow("default / " + subjects[(size_t)p].label, oursDefault, p, 0.0);
        ratioRow("TYPE IV + SMASH 15 / " + subjects[(size_t)p].label, oursHeavy, p, 0.0);
    }
    ratioRow("TYPE IV + SMASH 15: 2x / off", ours2x, oursHeavy, 2.0);
    ratioRow("TYPE IV + SMASH 15: 4x / off", ours4x, oursHeavy, 0.0);
    ratioRow("TYPE IV + SMASH 15: 8x / off", ours8x, oursHeavy, 5.0);
    ratioRow("TYPE IV + SMASH 15: SLOW ATK / fast", oursSlow, oursHeavy, 0.0);
    ratioRow("default: block 64 / block 512", oursBlock64, oursDefault, 0.0);
    ratioRow("default: block 32 / block 512", oursBlock32, oursDefault, 1.3);
    ratioRow("TYPE IV + SMASH 15: block 32 / block 512", oursHeavyBlock32, oursHeavy, 1.3);
    ratioRow("default: 2x / off", oursDefault2x, oursDefault, 2.0);
    ratioRow("default: 8x / off", oursDefault8x, oursDefault, 5.0);
    ratioRow("LSP Compressor Stereo: block 32 / block 512", lspBlock32, lsp, 0.0);

    bool ourLoaded = true;
    for (int i = 0; i < firstPeer; ++i)
        ourLoaded = ourLoaded && subjects[(size_t)i].measured();
    for (auto& s : subjects)
        s.instance.reset();
    // Our own plug-in not loading is a fault in the build; a peer that is missing only leaves a gap.
    return ourLoaded ? 0 : 1;
}
