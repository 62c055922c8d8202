#include "ProcessorHarness.h"

#include "FailingWrites.h"
#include "ScratchFolder.h"
#include "cli/RenderJob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace
{
void writeAudio(juce::AudioFormat& format, const juce::File& f, const juce::AudioBuffer<float>& b,
                double rate, int bits)
{
    f.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(f);
    std::unique_ptr<juce::AudioFormatWriter> w(
        format.createWriterFor(stream.get(), rate, (unsigned)b.getNumChannels(), bits, {}, 0));
    ASSERT_NE(w, nullptr);
    stream.release();
    w->writeFromAudioSampleBuffer(b, 0, b.getNumSamples());
}

void writeWav(const juce::File& f, const juce::AudioBuffer<float>& b, double rate, int bits = 32)
{
    juce::WavAudioFormat wav;
    writeAudio(wav, f, b, rate, bits);
}

juce::AudioBuffer<float> readAudio(const juce::File& f, double* rate = nullptr)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> r(m.createReaderFor(f));
    if (r == nullptr)
        return {};
    juce::AudioBuffer<float> b((int)r->numChannels, (int)r->lengthInSamples);
    r->read(&b, 0, b.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = r->sampleRate;
    return b;
}

struct ToolRun
{
    int exitCode;
    juce::String output;
};

ToolRun runTool(const juce::StringArray& args)
{
    // A renderer that blocks (on a FIFO, say) is killed, so the suite fails instead of hanging.
    juce::StringArray command{"timeout", "60", VARNOCK_RENDER_PATH};
    command.addArray(args);
    juce::ChildProcess p;
    if (!p.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {-1, "could not start"};
    const auto text = p.readAllProcessOutput();
    p.waitForProcessToFinish(60000);
    return {(int)p.getExitCode(), text};
}

// A copy of a file cut to its first `bytes` bytes, as a full disk or an interrupted copy leaves it.
juce::File cutShort(const juce::File& source, juce::int64 bytes, const char* name)
{
    juce::MemoryBlock data;
    source.loadFileAsData(data);
    const auto copy = source.getSiblingFile(name);
    copy.replaceWithData(data.getData(),
                         (size_t)juce::jlimit<juce::int64>(0, (juce::int64)data.getSize(), bytes));
    return copy;
}

// A copy of a WAV file whose data chunk claims `claimedBytes`, whatever the file holds.
juce::File withDataChunkClaiming(const juce::File& source, juce::uint32 claimedBytes, const char* name)
{
    juce::MemoryBlock data;
    source.loadFileAsData(data);
    const auto bytes = static_cast<char*>(data.getData());
    for (size_t chunk = 12; chunk + 8 <= data.getSize();)
    {
        const auto size = juce::ByteOrder::littleEndianInt(bytes + chunk + 4);
        if (std::memcmp(bytes + chunk, "data", 4) == 0)
        {
            const juce::uint32 littleEndian = juce::ByteOrder::swapIfBigEndian(claimedBytes);
            std::memcpy(bytes + chunk + 4, &littleEndian, 4);
            break;
        }
        chunk += 8 + size + (size & 1);
    }
    const auto copy = source.getSiblingFile(name);
    copy.replaceWithData(data.getData(), data.getSize());
    return copy;
}

int countFiles(const juce::File& dir)
{
    return dir.getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, "*") +
           (int)dir.findChildFiles(juce::File::findFiles, false, ".*").size();
}
} // namespace

TEST(Renderer, ImpulseLandsWhereItWasAtEveryFactorWithMixZero)
{
    ScratchFolder s;
    const auto in = s / "impulse.wav";
    // The impulse sits a little after the start so the part of the response that precedes the reported
    // latency is kept in the file too.
    const int at = 100;
    writeWav(in, signals::impulse(4800, at, 0.5f), 48000.0);

    for (int os = 0; os < 4; ++os)
    {
        const auto out = s / "out.wav";
        const auto run = runTool({in.getFullPathName(), out.getFullPathName(), "--set", "knob7=0", "--set",
                                  "os=" + juce::String(os), "--bits", "32f"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto rendered = readAudio(out);
        ASSERT_EQ(rendered.getNumSamples(), 4800) << "os " << os;
        // The oversampling filters are IIR, so the response spreads; its centre of mass (the group delay
        // at low frequencies, where the reported latency is measured) must land on the input's impulse.
        double sum = 0, moment = 0;
        for (int i = 0; i < rendered.getNumSamples(); ++i)
        {
            sum += rendered.getSample(0, i);
            moment += (double)i * rendered.getSample(0, i);
        }
        EXPECT_NEAR(sum, 0.5, 0.01) << "os " << os;
        const double centre = moment / sum - at;
        EXPECT_GE(centre, -0.01) << "os " << os;
        EXPECT_LT(centre, 1.0) << "os " << os;
        if (os == 0)
        {
            EXPECT_EQ(rendered.getSample(0, at), 0.5f);
        }
    }
}

TEST(Renderer, OutputMatchesTheProcessorRunInProcess)
{
    ScratchFolder s;
    const double rate = 44100.0;
    const auto input = signals::noise(30000, 0.4f, 2, 21);
    writeWav(s / "in.wav", input, rate);

    const auto run = runTool({(s / "in.wav").getFullPathName(), (s / "out.wav").getFullPathName(), "--set",
                              "knob1=2", "--set", "knob2=11", "--set", "TypeB power=1", "--set", "os=2",
                              "--set", "knob5=60", "--block", "300", "--bits", "32f"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("in.wav -> out.wav")) << run.output;
    const auto rendered = readAudio(s / "out.wav");

    ProcessorHarness h(rate, 300);
    h.set({{"knob1", 2.0f}, {"knob2", 11.0f}, {"TypeB power", 1.0f}, {"os", 2.0f}, {"knob5", 60.0f}});
    const int preRollBlocks = (int)std::ceil(varnock::render::preRollSeconds * rate / 300.0);
    juce::AudioBuffer<float> silence(2, 300);
    for (int i = 0; i < preRollBlocks; ++i)
    {
        silence.clear();
        h.processBlock(silence);
    }
    juce::AudioBuffer<float> padded(2, input.getNumSamples() + h.latency());
    padded.clear();
    for (int ch = 0; ch < 2; ++ch)
        padded.copyFrom(ch, 0, input, ch, 0, input.getNumSamples());
    const auto direct = h.render(padded);

    ASSERT_EQ(rendered.getNumSamples(), input.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            ASSERT_EQ(rendered.getSample(ch, i), direct.getSample(ch, i + h.latency())) << ch << "/" << i;
}

TEST(Renderer, PresetFileIsLoadedBeforeTheSettings)
{
    ScratchFolder s;
    writeWav(s / "in.wav", signals::sine(1000.0, 48000.0, 9600, 0.3f), 48000.0);

    // A preset that mutes the wet path's make-up: output -12 dB, dry only.
    TessaroAudioProcessor p(s / "presets");
    varnock::setPlainValue(*p.parameters, "knob8", -12.0f);
    varnock::setPlainValue(*p.parameters, "knob7", 0.0f);
    ASSERT_TRUE(p.presetManager->savePresetInternal(s / "quiet.rcp"));

    auto levelWith = [&](juce::StringArray extra)
    {
        juce::StringArray args{(s / "in.wav").getFullPathName(), (s / "out.wav").getFullPathName(),
                               "--preset", (s / "quiet.rcp").getFullPathName()};
        args.addArray(extra);
        const auto run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const auto b = readAudio(s / "out.wav");
        return signals::toDb(signals::rms(b, 0, 4800, 4800) / (0.3 / std::sqrt(2.0)));
    };
    EXPECT_NEAR(levelWith({}), -12.0, 0.05);
    EXPECT_NEAR(levelWith({"--set", "knob8=-6"}), -6.0, 0.05);
}

TEST(Renderer, BadInputGivesOneLineNonZeroExitAndWritesNothing)
{
    ScratchFolder s;
    writeWav(s / "in.wav", signals::sine(440.0, 48000.0, 4800), 48000.0);
    (s / "text.wav").replaceWithText("this is not audio");
    (s / "garbage.rcp").replaceWithText("neither xml nor a state");
    (s / "blocker").replaceWithText("a file where a folder should be");
    juce::AudioBuffer<float> quad(4, 100);
    quad.clear();
    writeWav(s / "quad.wav", quad, 48000.0);
    // Neither a folder nor a FIFO may be taken for a file: a folder output was deleted and replaced, and
    // opening a FIFO blocks until something writes to it.
    (s / "folder.wav").createDirectory();
    (s / "folder-in.wav").createDirectory();
    for (const char* fifo : {"fifo.wav", "fifo-out.wav", "fifo.rcp"})
        ASSERT_EQ(mkfifo((s / fifo).getFullPathName().toRawUTF8(), 0600), 0) << fifo;

    const auto in = (s / "in.wav").getFullPathName();
    const auto out = (s / "out.wav").getFullPathName();
    struct Case
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        const char* mentions;
    };
    const Case cases[] = {
        {"missing input", {(s / "nope.wav").getFullPathName(), out}, 1, "does not exist"},
        {"unreadable input", {(s / "text.wav").getFullPathName(), out}, 1, "cannot read"},
        {"too many channels", {(s / "quad.wav").getFullPathName(), out}, 1, "only mono and stereo"},
        {"unknown format out", {in, (s / "out.mp3").getFullPathName()}, 1, ".wav or .flac"},
        {"unknown id", {in, out, "--set", "knob9=1"}, 2, "\"knob1\", \"knob2\""},
        {"not a number", {in, out, "--set", "knob1=loud"}, 2, "not a number"},
        {"out of range", {in, out, "--set", "knob8=13"}, 2, "out of range"},
        {"switch not whole", {in, out, "--set", "phasE power=0.5"}, 2, "out of range"},
        {"output is input", {in, in}, 1, "must not be the input"},
        {"unwritable output",
         {in, (s / "blocker").getChildFile("out.wav").getFullPathName()},
         1,
         "cannot write"},
        {"output is a folder", {in, (s / "folder.wav").getFullPathName()}, 1, "is a folder"},
        {"output is a FIFO", {in, (s / "fifo-out.wav").getFullPathName()}, 1, "not a regular file"},
        {"input is a folder", {(s / "folder-in.wav").getFullPathName(), out}, 1, "not a regular file"},
        {"input is a FIFO", {(s / "fifo.wav").getFullPathName(), out}, 1, "not a regular file"},
        {"preset is a FIFO",
         {in, out, "--preset", (s / "fifo.rcp").getFullPathName()},
         1,
         "not a regular file"},
        {"missing preset", {in, out, "--preset", (s / "none.rcp").getFullPathName()}, 1, "does not exist"},
        {"garbage preset", {in, out, "--preset", (s / "garbage.rcp").getFullPathName()}, 1, "not a preset"},
        {"bad bits", {in, out, "--bits", "12"}, 2, "16, 24 or 32f"},
        {"float flac", {in, (s / "out.flac").getFullPathName(), "--bits", "32f"}, 1, "needs a .wav"},
        {"bad block", {in, out, "--block", "0"}, 2, "block size"},
        {"one file", {in}, 2, "need an input and an output"},
    };

    const int filesBefore = countFiles(s.dir);
    for (const auto& c : cases)
    {
        const auto run = runTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.output;
        EXPECT_TRUE(run.output.contains(c.mentions)) << c.what << ": " << run.output;
        EXPECT_EQ(run.output.trimEnd().indexOfChar('\n'), -1) << c.what << ": " << run.output;
        EXPECT_EQ(countFiles(s.dir), filesBefore) << c.what;
    }
    // The input survived the attempt to write over it, and the folder and FIFO outputs are still there.
    EXPECT_EQ(readAudio(s / "in.wav").getNumSamples(), 4800);
    EXPECT_TRUE((s / "folder.wav").isDirectory());
    struct stat info
    {
    };
    EXPECT_EQ(stat((s / "fifo-out.wav").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(Renderer, InputsHoldingLessAudioThanTheirHeaderSaysAreRefused)
{
    ScratchFolder s;
    const auto audio = signals::noise(4800, 0.3f, 2, 5);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    writeAudio(wav, s / "full.wav", audio, 48000.0, 16);
    writeAudio(aiff, s / "full.aiff", audio, 48000.0, 16);
    writeAudio(flac, s / "full.flac", audio, 48000.0, 16);
    const auto wavBytes = (s / "full.wav").getSize(), aiffBytes = (s / "full.aiff").getSize(),
               flacBytes = (s / "full.flac").getSize();
    const int frameBytes = 4; // 16-bit stereo

    struct Case
    {
        const char* what;
        juce::File input;
        bool complete;
    };
    const Case cases[] = {
        {"complete WAV", s / "full.wav", true},
        {"complete AIFF", s / "full.aiff", true},
        {"complete FLAC", s / "full.flac", true},
        {"WAV holding 240 of its 4800 frames",
         cutShort(s / "full.wav", wavBytes - 4560 * frameBytes, "240.wav"), false},
        {"WAV missing half of its last frame", cutShort(s / "full.wav", wavBytes - 2, "half-frame.wav"),
         false},
        {"2 KB WAV whose data chunk claims 4 GB",
         withDataChunkClaiming(cutShort(s / "full.wav", 2048, "small.wav"), 0xfffffff0u, "claims-4gb.wav"),
         false},
        {"AIFF cut short", cutShort(s / "full.aiff", aiffBytes - 1000, "cut.aiff"), false},
        {"FLAC cut in half", cutShort(s / "full.flac", flacBytes / 2, "half.flac"), false},
        {"FLAC missing its last bytes", cutShort(s / "full.flac", flacBytes - 10, "end.flac"), false},
    };

    // Should the header be trusted again, the render fails at this size instead of filling the disk.
    FailingWrites noRunawayOutput(16 << 20);
    const auto out = s / "out.wav";
    for (const auto& c : cases)
    {
        out.deleteFile();
        const auto run = runTool({c.input.getFullPathName(), out.getFullPathName()});
        if (c.complete)
        {
            EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.output;
            EXPECT_EQ(readAudio(out).getNumSamples(), 4800) << c.what;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.output;
        EXPECT_TRUE(run.output.contains("cut short")) << c.what << ": " << run.output;
        EXPECT_EQ(run.output.trimEnd().indexOfChar('\n'), -1) << c.what << ": " << run.output;
        EXPECT_FALSE(out.exists()) << c.what;
    }
}

TEST(Renderer, AFullDiskLeavesNoOutputAndKeepsAnExistingOne)
{
    ScratchFolder s;
    writeWav(s / "in.wav", signals::noise(48000, 0.3f), 48000.0);
    const auto previous = s / "previous.wav";
    previous.replaceWithText("an earlier render");
    ToolRun fresh, over;
    {
        FailingWrites diskFull;
        fresh = runTool({(s / "in.wav").getFullPathName(), (s / "new.wav").getFullPathName()});
        over = runTool({(s / "in.wav").getFullPathName(), previous.getFullPathName()});
    }
    EXPECT_EQ(fresh.exitCode, 1) << fresh.output;
    EXPECT_EQ(over.exitCode, 1) << over.output;
    EXPECT_FALSE((s / "new.wav").exists());
    EXPECT_EQ(previous.loadFileAsString(), "an earlier render");
    EXPECT_EQ(countFiles(s.dir), 2);
}

TEST(Renderer, AnOutputCutShortNearItsEndIsRefusedAndTheOldFileKept)
{
    // The disk fills up a few kilobytes before the end of the audio; the header, written last at the
    // start of the file, still fits and claims every frame.
    ScratchFolder s;
    writeWav(s / "in.wav", signals::noise(96000, 0.3f), 48000.0);
    struct Case
    {
        const char* output;
        const char* bits;
    };
    const Case cases[] = {
        {"out.wav", "24"}, {"out.wav", "16"}, {"out.wav", "32f"}, {"out.flac", "24"}, {"out.flac", "16"},
    };
    for (const auto& c : cases)
    {
        const auto out = s / c.output;
        const juce::StringArray args{(s / "in.wav").getFullPathName(), out.getFullPathName(), "--bits",
                                     c.bits};
        const auto complete = runTool(args);
        ASSERT_EQ(complete.exitCode, 0) << complete.output;
        const auto fullSize = out.getSize();
        out.replaceWithText("an earlier render");

        ToolRun cut;
        {
            FailingWrites diskFull((rlim_t)fullSize - 4096);
            cut = runTool(args);
        }
        EXPECT_EQ(cut.exitCode, 1) << c.output << " " << c.bits << ": " << cut.output;
        EXPECT_EQ(out.loadFileAsString(), "an earlier render") << c.output << " " << c.bits;
        EXPECT_EQ(countFiles(s.dir), 2) << c.output << " " << c.bits;
        out.deleteFile();
    }
}

TEST(Renderer, MonoFlacAndSampleRatesRoundTrip)
{
    ScratchFolder s;
    writeWav(s / "mono.wav", signals::sine(300.0, 96000.0, 9600, 0.2f, 1), 96000.0, 24);
    const auto run = runTool({(s / "mono.wav").getFullPathName(), (s / "mono.flac").getFullPathName(),
                              "--bits", "16", "--no-latency-trim", "--set", "os=8x"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("(kept)"));
    double rate = 0;
    const auto b = readAudio(s / "mono.flac", &rate);
    EXPECT_EQ(b.getNumChannels(), 1);
    EXPECT_EQ(b.getNumSamples(), 9600);
    EXPECT_EQ(rate, 96000.0);
}
