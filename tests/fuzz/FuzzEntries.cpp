#include "FuzzEntries.h"

#include "../../tools/MessagePump.h"
#include "cli/RenderJob.h"
#include "engine/ParameterTable.h"
#include "engine/TessaroAudioProcessor.h"
#include "presets/FavoritesManager.h"
#include "presets/PresetCatalogue.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnock::fuzz
{
namespace
{
// One folder per process for everything the entries write, removed when the process ends normally.
// Memory-backed when the machine has it: the fuzzers write files for every input.
struct ScratchRoot
{
    juce::File dir;
    ScratchRoot()
    {
        const juce::File shm("/dev/shm");
        const auto base = shm.isDirectory() && access("/dev/shm", W_OK) == 0
                              ? shm
                              : juce::File::getSpecialLocation(juce::File::tempDirectory);
        dir = base.getChildFile("varnock-fuzz-" + juce::String(getpid()) + "-" + juce::Uuid().toString());
        dir.createDirectory();
    }
    ~ScratchRoot() { dir.deleteRecursively(); }
};

const juce::File& scratch()
{
    static ScratchRoot root;
    return root.dir;
}

// A folder of the scratch root emptied for this input.
juce::File freshFolder(const char* name)
{
    auto folder = scratch().getChildFile(name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// The framework posts messages for parameter and tree changes; nothing else runs the loop here, so the
// queue is drained after every input or it would grow without end.
void drainMessages()
{
    for (int i = 0; i < 100000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

struct AfterInput
{
    ~AfterInput() { drainMessages(); }
};

juce::MemoryBlock stateOf(juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Every raw parameter value is a finite number inside its range: the audio thread relies on that.
std::string parameterProblem(const TessaroAudioProcessor& p)
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto& row = parameterTable[i];
        const float v = p.rawParameters[i]->load();
        if (!std::isfinite(v) || v < row.start || v > row.end)
            return std::string(row.id) + " holds " + std::to_string(v) + ", outside " +
                   std::to_string(row.start) + ".." + std::to_string(row.end);
    }
    return {};
}

// A few blocks of loud noise: every output sample a normal number or zero.
std::string audioProblem(TessaroAudioProcessor& p)
{
    constexpr int block = 64;
    p.setPlayConfigDetails(2, 2, 48000.0, block);
    p.prepareToPlay(48000.0, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    juce::Random random(7);
    for (int b = 0; b < 8; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, random.nextFloat() * 4.0f - 2.0f);
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const auto kind = std::fpclassify(buffer.getSample(ch, i));
                if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
                    return "output sample " + std::to_string(i) + " of block " + std::to_string(b) +
                           " is not a normal number";
            }
    }
    p.releaseResources();
    return {};
}

juce::File presetRoot()
{
    auto root = scratch().getChildFile("presets");
    root.createDirectory();
    return root;
}

std::string firstOf(std::initializer_list<std::string> problems)
{
    for (const auto& p : problems)
        if (!p.empty())
            return p;
    return {};
}
} // namespace

std::string hostState(const uint8_t* data, size_t size)
{
    AfterInput drain;
    TessaroAudioProcessor processor(presetRoot());
    processor.setStateInformation(data, (int)std::min<size_t>(size, (size_t)std::numeric_limits<int>::max()));
    if (auto problem = firstOf({parameterProblem(processor), audioProblem(processor)}); !problem.empty())
        return problem;

    // What the host saves now must restore to itself, to the byte.
    const auto saved = stateOf(processor);
    TessaroAudioProcessor fresh(presetRoot());
    fresh.setStateInformation(saved.getData(), (int)saved.getSize());
    if (stateOf(fresh) != saved)
        return "a saved state restored into a fresh instance saves differently";
    return {};
}

std::string presetFile(const uint8_t* data, size_t size)
{
    AfterInput drain;
    const auto root = presetRoot();
    auto file = root.getChildFile("User").getChildFile("Fuzzed.rcp");
    file.getParentDirectory().createDirectory();
    if (!file.replaceWithData(data, size))
        return {}; // the scratch folder is full: not the code's fault

    TessaroAudioProcessor processor(root);
    const auto before = stateOf(processor);
    const bool loaded = processor.presetManager->loadPreset(file);
    if (!loaded)
        return stateOf(processor) == before ? std::string() : "a refused preset changed the state";
    return firstOf({parameterProblem(processor), audioProblem(processor)});
}

std::string favourites(const uint8_t* data, size_t size)
{
    AfterInput drain;
    const auto root = freshFolder("favourites");
    const juce::Array<juce::File> presets{
        root.getChildFile("Default.rcp"), root.getChildFile("User/Mine.rcp"),
        root.getChildFile("Drums/Kick.rcp"), root.getChildFile("Drums/Deep/Snare.rcp")};
    for (const auto& f : presets)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText("<x/>");
    }
    const auto list = root.getChildFile("Favorites.txt");
    list.replaceWithData(data, size);

    FavoritesManager favs(root);

    // The browser's Favorites lists only presets that are there and hearted.
    Catalogue catalogue;
    int counter = 0, current = -1;
    scanPresetDirectory(root, ".rcp", &favs, catalogue, counter, current, "Default");
    if (!catalogue.empty() && catalogue.front().name == "Favorites")
        for (const auto& f : catalogue.front().presetFiles)
            if (!presets.contains(f) || !favs.isFavorite(f))
                return "Favorites lists " + f.getFullPathName().toStdString();

    // A heart on and off again gives that preset back its heart, and every other line of the list
    // stays as it was, in its order.
    for (const auto& f : presets)
    {
        const bool was = favs.isFavorite(f);
        const auto entry = favs.entryFor(f);
        auto others = [&entry](const juce::StringArray& lines)
        {
            juce::StringArray out;
            for (const auto& line : lines)
                if (line != entry)
                    out.add(line);
            return out;
        };
        const auto before = others(favs.getEntries());
        favs.toggleFavorite(f);
        favs.reload();
        if (favs.isFavorite(f) == was)
            return "a heart on " + entry.toStdString() + " did not change it";
        favs.toggleFavorite(f);
        favs.reload();
        if (favs.isFavorite(f) != was)
            return "two hearts on " + entry.toStdString() + " did not bring it back";
        if (others(favs.getEntries()) != before)
            return "hearts on " + entry.toStdString() + " changed other lines of the list";
    }
    return {};
}

namespace
{
// Names the folder tree is built from: the categories the browser treats specially, case variants,
// hidden, non-ASCII, padded, names that look like presets, and a long one.
const char* const treeNames[] = {"User",
                                 "user",
                                 "Drums",
                                 "a",
                                 "A",
                                 ".hidden",
                                 "\xc3\x9cml\xc3\xa4ut",
                                 "\xe5\x90\x8d\xe5\x89\x8d",
                                 " padded ",
                                 "x.rcp",
                                 "Favorites.txt",
                                 "Default",
                                 "Default.rcp",
                                 "b.RCP",
                                 "c.txt",
                                 "Room"};

std::string longName()
{
    return std::string(200, 'L');
}

// Reads the input as a short program that builds a tree: each byte an operation, the next one its operand.
void buildTree(const juce::File& root, const uint8_t* data, size_t size)
{
    std::vector<juce::File> stack{root};
    constexpr size_t maxOperations = 96;
    constexpr size_t maxDepth = 8;
    for (size_t i = 0, ops = 0; i + 1 < size && ops < maxOperations; i += 2, ++ops)
    {
        const auto op = data[i] % 6;
        const auto arg = data[i + 1];
        const auto& here = stack.back();
        const juce::String name = (arg & 0x10) != 0 && (arg & 0x0f) == 0x0f
                                      ? juce::String(longName())
                                      : juce::String::fromUTF8(treeNames[arg % std::size(treeNames)]);
        switch (op)
        {
        case 0: // a folder, entered
        {
            auto folder = here.getChildFile(name);
            if (stack.size() < maxDepth && folder.createDirectory().wasOk() && folder.isDirectory())
                stack.push_back(folder);
            break;
        }
        case 1: // back up one level
            if (stack.size() > 1)
                stack.pop_back();
            break;
        case 2: // a preset, with the case of its extension from the operand
            here.getChildFile(name + ((arg & 0x20) != 0 ? ".RCP" : ".rcp")).replaceWithText("<p/>");
            break;
        case 3: // a file under the name itself (a stray file, or one that takes a folder's name)
            here.getChildFile(name).replaceWithText("x");
            break;
        case 4: // a link to a folder above (a loop), to the root, or to nothing
        {
            const auto link = here.getChildFile(name + " link");
            const auto target = (arg & 3) == 0   ? root
                                : (arg & 3) == 1 ? stack[stack.size() / 2]
                                : (arg & 3) == 2 ? here.getChildFile("missing")
                                                 : here;
            [[maybe_unused]] const auto made =
                symlink(target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
            break;
        }
        case 5: // a link to a preset file
        {
            const auto link = here.getChildFile(name + " alias.rcp");
            const auto target =
                root.getChildFile(juce::String::fromUTF8(treeNames[arg % std::size(treeNames)]) + ".rcp");
            [[maybe_unused]] const auto made =
                symlink(target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
            break;
        }
        }
    }
}

juce::String realPath(const juce::File& f)
{
    char buffer[PATH_MAX];
    return realpath(f.getFullPathName().toRawUTF8(), buffer) != nullptr ? juce::String::fromUTF8(buffer)
                                                                        : juce::String();
}
} // namespace

std::string catalogue(const uint8_t* data, size_t size)
{
    AfterInput drain;
    const auto root = freshFolder("catalogue");
    buildTree(root, data, size);
    const auto realRoot = realPath(root);

    juce::Array<juce::File> flat;
    collectAllPresets(root, ".rcp", flat);

    Catalogue catalogue;
    int counter = 0, current = -1;
    const auto wanted = flat.isEmpty() ? juce::File() : flat[flat.size() / 2];
    scanPresetDirectory(root, ".rcp", nullptr, catalogue, counter, current, "Default", wanted);

    if (counter != flat.size())
        return "the browser numbers " + std::to_string(counter) + " presets, the flat list holds " +
               std::to_string(flat.size());
    if (wanted != juce::File() && (current < 0 || flat[current] != wanted))
        return "the current preset is not found at its own position";

    // Every position of the flat list is the file the browser shows there, each shown once.
    int shown = 0;
    for (const auto& category : catalogue)
        shown += category.presetFiles.size();
    if (shown != flat.size())
        return "the browser shows " + std::to_string(shown) + " rows for " + std::to_string(flat.size()) +
               " presets";
    std::set<juce::String> seen;
    for (int i = 0; i < flat.size(); ++i)
    {
        if (fileAtPosition(catalogue, i) != flat[i])
            return "position " + std::to_string(i) + " shows another file than the flat list holds";
        const auto real = realPath(flat[i].getParentDirectory());
        if (real.isEmpty() || !(real == realRoot || real.startsWith(realRoot + "/")))
            return "a listed preset lies outside the root: " + flat[i].getFullPathName().toStdString();
        if (!seen.insert(real + "/" + flat[i].getFileName()).second)
            return "a real folder was walked twice: " + flat[i].getFullPathName().toStdString();
    }

    // Finding by name gives a preset of that name whenever the list holds one.
    for (const auto& f : flat)
    {
        const auto found = findPresetFile(root, f.getFileNameWithoutExtension(), ".rcp");
        if (found.getFileNameWithoutExtension() != f.getFileNameWithoutExtension())
            return "no preset found by the name " + f.getFileNameWithoutExtension().toStdString();
    }
    return {};
}

std::string renderArguments(const uint8_t* data, size_t size)
{
    // Arguments arrive as the process gets them: zero-terminated byte strings.
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t i = 0; i <= size && words.size() < 64; ++i)
        if (i == size || data[i] == 0)
        {
            words.emplace_back(reinterpret_cast<const char*>(data + start), i - start);
            start = i + 1;
        }
    std::vector<const char*> argv;
    for (const auto& w : words)
        argv.push_back(w.c_str());

    const auto parsed = render::parseCommandLine((int)argv.size(), argv.data());
    if (parsed.helpRequested || parsed.presetRootRequested)
        return {};
    if (!parsed.ok)
        return parsed.error.isEmpty() ? "a refused command line gives no reason" : std::string();
    const auto& o = parsed.options;
    if (o.blockSize < 1 || o.blockSize > 65536)
        return "an accepted block size of " + std::to_string(o.blockSize);
    for (const auto& [id, value] : o.settings)
        if (id.isEmpty())
            return "an accepted setting without an id";
    if (parsed.outputFolder.has_value())
    {
        if (parsed.inputs.isEmpty() || parsed.inputs.size() != parsed.inputNames.size())
            return "an accepted batch without matching inputs";
        if (parsed.jobs < 1 || parsed.jobs > render::maxJobs)
            return "an accepted job count of " + std::to_string(parsed.jobs);
        return {};
    }
    if (o.input == juce::File() || o.output == juce::File())
        return "an accepted single render without an input or an output";
    return {};
}

std::string renderAudio(const uint8_t* data, size_t size)
{
    AfterInput drain;
    if (size < 1)
        return {};
    static const char* const inputTypes[] = {"wav", "aiff", "flac", "aif"};
    struct OutputForm
    {
        const char* extension;
        render::SampleFormat format;
    };
    static const OutputForm outputs[] = {{"wav", render::SampleFormat::int24},
                                         {"wav", render::SampleFormat::float32},
                                         {"flac", render::SampleFormat::int16},
                                         {"flac", render::SampleFormat::int24}};
    const auto folder = freshFolder("render");
    const auto input = folder.getChildFile(juce::String("in.") + inputTypes[data[0] & 3]);
    if (!input.replaceWithData(data + 1, size - 1))
        return {};

    render::Options options;
    options.input = input;
    const auto& form = outputs[(data[0] >> 2) & 3];
    options.output = folder.getChildFile(juce::String("out.") + form.extension);
    options.format = form.format;
    options.blockSize = (data[0] & 0x10) != 0 ? 37 : 512;

    const auto result = render::run(options);
    const auto leftovers = folder.findChildFiles(juce::File::findFiles, false, ".*");
    if (!leftovers.isEmpty())
        return "a temporary file was left behind: " + leftovers[0].getFileName().toStdString();
    if (!result.ok)
    {
        if (result.error.isEmpty())
            return "a failed render gives no reason";
        if (options.output.exists())
            return "a failed render left an output file";
        return {};
    }

    // A finished render holds exactly the input's frames, at its rate and channel count.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> in(formats.createReaderFor(input));
    std::unique_ptr<juce::AudioFormatReader> out(formats.createReaderFor(options.output));
    if (in == nullptr || out == nullptr)
        return "a finished render's files cannot be read back";
    if (out->lengthInSamples != in->lengthInSamples || out->numChannels != in->numChannels)
        return "the output holds " + std::to_string(out->lengthInSamples) + " frames of " +
               std::to_string(out->numChannels) + " channels for an input of " +
               std::to_string(in->lengthInSamples) + " of " + std::to_string(in->numChannels);
    return {};
}

} // namespace varnock::fuzz
