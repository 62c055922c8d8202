/*
 * Exercises the command-line renderer from outside: audio is generated into a scratch folder, the
 * renderer runs on it as a child process, and its exit code, its printed text and the files it
 * leaves are compared with what is expected. Expected samples come from the processor run in this
 * process, from the input itself, or from a second render with other arguments. Some tests start
 * the renderer without waiting, so that a signal can reach it while its temporary file is growing.
 * Outputs are read only after the process has ended. The last test calls the command-line parser
 * directly, without starting a process.
 */
#include "ProcessorHarness.h"

#include "FailingWrites.h"
#include "ScratchFolder.h"
#include "cli/RenderJob.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{
// A failed assertion in here returns from this helper only: the test that called it is marked as
// failed but carries on with whatever file is there.
void writeAudio(juce::AudioFormat& format, const juce::File& f, const juce::AudioBuffer<float>& b,
                double rate, int bits)
{
    // A FileOutputStream on an existing file starts at its end, so without this the new audio
    // would follow the old content.
    f.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(f);
    std::unique_ptr<juce::AudioFormatWriter> w(
        format.createWriterFor(stream.get(), rate, (unsigned)b.getNumChannels(), bits, {}, 0));
    // Checked while `stream` still owns the output stream, because a format that refuses the rate
    // or bit depth returns null and does not take the stream over.
    ASSERT_NE(w, nullptr);
    // The writer deletes the stream it was given, so ownership has to be dropped here or the
    // stream would be deleted twice.
    stream.release();
    // The header's final length is written when the writer is destroyed, so the file is complete
    // only once this function has returned.
    w->writeFromAudioSampleBuffer(b, 0, b.getNumSamples());
}

// The default of 32 bits is stored as floating point, so samples come back bit for bit. Tests that
// compare with EXPECT_EQ or ASSERT_EQ depend on that; 16 or 24 bits would round.
void writeWav(const juce::File& f, const juce::AudioBuffer<float>& b, double rate, int bits = 32)
{
    juce::WavAudioFormat wav;
    writeAudio(wav, f, b, rate, bits);
}

// Picks the format from the file. A file that cannot be read gives an empty buffer, so a caller's
// check of the length fails with 0 samples. `rate` is then left untouched, which is why callers
// set it to 0 beforehand.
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

// What a finished run leaves to check. The exit code is -1 when the process could not be started,
// a value no test expects.
struct ToolRun
{
    int exitCode;
    // Standard output and standard error together, so a test need not know which of the two a
    // message went to.
    juce::String output;
};

// `environment` holds NAME=VALUE pairs that the renderer sees besides the test's own environment.
ToolRun runTool(const juce::StringArray& args, const juce::StringArray& environment = {})
{
    // A renderer that blocks (on a FIFO, say) is killed, so the suite fails instead of hanging.
    juce::StringArray command{"env"};
    // env takes its own options and the NAME=VALUE pairs before the command it runs, so these have
    // to come ahead of `timeout`. runToolIn relies on the same position to pass an option of env
    // itself.
    command.addArray(environment);
    // When the 60 seconds run out, timeout reports a status of its own, 124, which differs from
    // the 0, 1 and 2 that the tests expect.
    command.addArray({"timeout", "60", VARNOCK_RENDER_PATH});
    command.addArray(args);
    juce::ChildProcess p;
    if (!p.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {-1, "could not start"};
    // Reads until the child closes its output, and only then waits for it. Waiting first could
    // block for good: a child that has filled the pipe stops until somebody reads.
    const auto text = p.readAllProcessOutput();
    // The exit code is meaningful only once the process has finished.
    p.waitForProcessToFinish(60000);
    return {(int)p.getExitCode(), text};
}

// The renderer started in `folder`, so that files can be named as a user in that folder types them.
ToolRun runToolIn(const juce::File& folder, const juce::StringArray& args)
{
    // --chdir is an option of env, not a variable. It works because runTool puts this list
    // directly after `env`. Relative paths in `args` are then resolved against `folder` by the
    // renderer.
    return runTool(args, {"--chdir=" + folder.getFullPathName()});
}

// A copy of a file cut to its first `bytes` bytes, as a full disk or an interrupted copy leaves it.
juce::File cutShort(const juce::File& source, juce::int64 bytes, const char* name)
{
    // The copy is placed beside the source, so it counts among the files of that folder from then
    // on.
    juce::MemoryBlock data;
    source.loadFileAsData(data);
    const auto copy = source.getSiblingFile(name);
    // The length is held between 0 and the size of the source: asking for more than there is gives
    // a full copy, and a negative length gives an empty file.
    copy.replaceWithData(data.getData(),
                         (size_t)juce::jlimit<juce::int64>(0, (juce::int64)data.getSize(), bytes));
    return copy;
}

// A copy of a WAV file whose data chunk claims `claimedBytes`, whatever the file holds.
juce::File withDataChunkClaiming(const juce::File& source, juce::uint32 claimedBytes, const char* name)
{
    // Changes only the four size bytes of the data chunk. The audio and the length of the file
    // stay as they are, so header and content disagree. A file without a data chunk is copied
    // unchanged.
    juce::MemoryBlock data;
    source.loadFileAsData(data);
    const auto bytes = static_cast<char*>(data.getData());
    // Chunks start at byte 12, after "RIFF", the overall size and "WAVE". Each opens with a 4-byte
    // name and a 4-byte size, and the condition keeps those 8 bytes inside the loaded data.
    for (size_t chunk = 12; chunk + 8 <= data.getSize();)
    {
        const auto size = juce::ByteOrder::littleEndianInt(bytes + chunk + 4);
        if (std::memcmp(bytes + chunk, "data", 4) == 0)
        {
            // WAV sizes are little-endian whatever the machine, so the value is put into that
            // order before its bytes are copied in.
            const juce::uint32 littleEndian = juce::ByteOrder::swapIfBigEndian(claimedBytes);
            std::memcpy(bytes + chunk + 4, &littleEndian, 4);
            break;
        }
        // A chunk of odd size is followed by one padding byte that its size leaves out: a size of
        // 5 moves on by 8 + 5 + 1 = 14 bytes.
        chunk += 8 + size + (size & 1);
    }
    const auto copy = source.getSiblingFile(name);
    copy.replaceWithData(data.getData(), data.getSize());
    return copy;
}

// Counts hidden files as well, because the renderer's temporary files start with a dot and a
// forgotten one has to change the count. Folders are not counted.
int countFiles(const juce::File& dir)
{
    // The first term leaves out the names that start with a dot and the second counts just those,
    // so no file is counted twice.
    return dir.getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, "*") +
           (int)dir.findChildFiles(juce::File::findFiles, false, ".*").size();
}

// Matches hidden names that end in .tmp. The renderer keeps its unfinished output under such a
// name in the folder of the final file.
juce::Array<juce::File> temporaryFilesIn(const juce::File& dir)
{
    return dir.findChildFiles(juce::File::findFiles, false, ".*.tmp");
}

// Starts the renderer without waiting for it, so a test can signal it part-way.
pid_t startTool(const juce::StringArray& args)
{
    // The strings must all be in place before the pointers to them are taken below: a growing
    // vector moves its strings, and pointers taken earlier would dangle.
    std::vector<std::string> strings{VARNOCK_RENDER_PATH};
    for (const auto& a : args)
        strings.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& a : strings)
        argv.push_back(a.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nobody reads the output of this child, so both streams go to /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The renderer is started directly, without the env and timeout that runTool puts in front.
    // The id is therefore the renderer's own, so a signal sent to it and the status from waitpid
    // concern the renderer and no wrapper. The caller has to collect the process with waitpid.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// The id of a process that has ended, as a crashed render's leaves it in its temporary file's name.
pid_t idOfAnEndedProcess()
{
    // A writable array, because argv takes char* and a string literal is const.
    char truePath[] = "/bin/true";
    char* argv[] = {truePath, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    // Collecting the status also removes the zombie. Until then the id would still belong to an
    // existing process and would not count as ended.
    waitpid(pid, &status, 0);
    return pid;
}
} // namespace

TEST(Renderer, ImpulseLandsWhereItWasAtEveryFactorWithMixZero)
{
    ScratchFolder s;
    const auto in = s / "impulse.wav";
    // The impulse sits a little after the start so the part of the response that precedes the reported
    // latency is kept in the file too.
    const int at = 100;
    // The level of 0.5 comes back twice below: as the sum of the response, and as the exact value
    // of the single sample when nothing is oversampled.
    writeWav(in, signals::impulse(4800, at, 0.5f), 48000.0);

    for (int os = 0; os < 4; ++os)
    {
        const auto out = s / "out.wav";
        // Written as 32-bit float so that rounding in the file does not blur the sums or the exact
        // comparison at factor 0.
        const auto run = runTool({in.getFullPathName(), out.getFullPathName(), "--set", "knob7=0", "--set",
                                  "os=" + juce::String(os), "--bits", "32f"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto rendered = readAudio(out);
        ASSERT_EQ(rendered.getNumSamples(), 4800) << "os " << os;
        // The oversampling filters are IIR, so the response spreads; its centre of mass (the group delay
        // at low frequencies, where the reported latency is measured) must land on the input's impulse.
        double sum = 0, moment = 0;
        // The centre of mass is the mean position weighted by sample value. An unspread impulse of
        // 0.5 at sample 100 gives sum 0.5 and moment 50, so 50 / 0.5 - 100 = 0. Dividing by the
        // sum is meaningful only because the sum is checked to be near 0.5.
        for (int i = 0; i < rendered.getNumSamples(); ++i)
        {
            sum += rendered.getSample(0, i);
            moment += (double)i * rendered.getSample(0, i);
        }
        // The sum of an impulse response is its gain at 0 Hz, so this also shows that the level is
        // kept.
        EXPECT_NEAR(sum, 0.5, 0.01) << "os " << os;
        const double centre = moment / sum - at;
        // The latency is the nearest whole sample of that delay.
        EXPECT_NEAR(centre, 0.0, 0.5) << "os " << os;
        if (os == 0)
        {
            // At factor 0 the impulse must come back unaltered, so this comparison has no
            // tolerance.
            EXPECT_EQ(rendered.getSample(0, at), 0.5f);
        }
    }
}

// Runs the same input, rate, block size and settings once through the renderer and once through
// the processor in this process, then compares them sample by sample without tolerance. The file
// is written as 32f for that reason.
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
    // The printed line names the files without their folders.
    EXPECT_TRUE(run.output.contains("in.wav -> out.wav")) << run.output;
    const auto rendered = readAudio(s / "out.wav");

    ProcessorHarness h(rate, 300);
    h.set({{"knob1", 2.0f}, {"knob2", 11.0f}, {"TypeB power", 1.0f}, {"os", 2.0f}, {"knob5", 60.0f}});
    // The index must match the os=2 given to both runs.
    const int latency = TessaroAudioProcessor::latencyForIndex(2);
    // The processor's output is late by `latency`, so the input gets that much silence appended.
    // Without it the last `latency` samples of the audio would never come out and could not be
    // compared.
    juce::AudioBuffer<float> padded(2, input.getNumSamples() + latency);
    padded.clear();
    for (int ch = 0; ch < 2; ++ch)
        padded.copyFrom(ch, 0, input, ch, 0, input.getNumSamples());
    const auto direct = h.render(padded);

    ASSERT_EQ(rendered.getNumSamples(), input.getNumSamples());
    // The renderer has already taken the latency off, while the direct run still has it: sample 0
    // of the file belongs to sample `latency` of the direct render.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < rendered.getNumSamples(); ++i)
            ASSERT_EQ(rendered.getSample(ch, i), direct.getSample(ch, i + latency)) << ch << "/" << i;
}

// Order matters here because a setting on the command line has to win over the same parameter in
// the preset, while the preset's other parameters stay in force.
TEST(Renderer, PresetFileIsLoadedBeforeTheSettings)
{
    ScratchFolder s;
    writeWav(s / "in.wav", signals::sine(1000.0, 48000.0, 9600, 0.3f), 48000.0);

    // A preset that mutes the wet path's make-up: output -12 dB, dry only.
    TessaroAudioProcessor p(s / "presets");
    varnock::setPlainValue(*p.parameters, "knob8", -12.0f);
    varnock::setPlainValue(*p.parameters, "knob7", 0.0f);
    // The state set on this processor is what goes into the file, so both values have to be set
    // before saving.
    ASSERT_TRUE(p.presetManager->savePresetInternal(s / "quiet.rcp"));

    // Renders with the preset plus `extra` and returns the level in dB against the input. A sine
    // of peak 0.3 has an RMS of 0.3 / sqrt(2), about 0.212, so an RMS near 0.053 reads as -12 dB.
    // Only the second half, samples 4800 to 9599, is measured, which keeps the start of the render
    // out of it.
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
    // The preset says -12 and the setting says -6. A result of -12 would mean that the preset was
    // loaded last, and -18 that the two were added.
    EXPECT_NEAR(levelWith({"--set", "knob8=-6"}), -6.0, 0.05);
}

// Each case is one call that must be refused. The status is 2 where the command line itself is
// wrong, such as an unknown id or a value out of range, and 1 where it is well formed but a file
// or folder it names cannot be used.
TEST(Renderer, BadInputGivesOneLineNonZeroExitAndWritesNothing)
{
    ScratchFolder s;
    writeWav(s / "in.wav", signals::sine(440.0, 48000.0, 4800), 48000.0);
    (s / "text.wav").replaceWithText("this is not audio");
    (s / "garbage.rcp").replaceWithText("neither xml nor a state");
    (s / "blocker").replaceWithText("a file where a folder should be");
    // Four channels make a valid WAV file, so it is the channel count that gets refused and not
    // the reading.
    juce::AudioBuffer<float> quad(4, 100);
    quad.clear();
    writeWav(s / "quad.wav", quad, 48000.0);
    // Neither a folder nor a FIFO may be taken for a file: a folder output was deleted and replaced, and
    // opening a FIFO blocks until something writes to it.
    (s / "folder.wav").createDirectory();
    (s / "folder-in.wav").createDirectory();
    // The FIFOs have no process at their other end, so a renderer that opened one would wait until
    // runTool's time limit ended it.
    for (const char* fifo : {"fifo.wav", "fifo-out.wav", "fifo.rcp"})
        ASSERT_EQ(mkfifo((s / fifo).getFullPathName().toRawUTF8(), 0600), 0) << fifo;

    const auto in = (s / "in.wav").getFullPathName();
    const auto out = (s / "out.wav").getFullPathName();
    // `mentions` is a piece of the message, enough to show that the call was refused for the
    // intended reason and not for another one with the same status.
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
        {"unknown format out", {in, (s / "out.mp3").getFullPathName()}, 2, ".wav or .flac"},
        {"unknown id", {in, out, "--set", "knob9=1"}, 2, "\"knob1\", \"knob2\""},
        {"not a number", {in, out, "--set", "knob1=loud"}, 2, "not a number"},
        {"out of range", {in, out, "--set", "knob8=13"}, 2, "out of range"},
        {"switch not whole", {in, out, "--set", "phasE power=0.5"}, 2, "out of range"},
        {"output is input", {in, in}, 2, "must not be the input"},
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
        {"float flac", {in, (s / "out.flac").getFullPathName(), "--bits", "32f"}, 2, "needs a .wav"},
        {"bad block", {in, out, "--block", "0"}, 2, "block size"},
        {"one file", {in}, 2, "need an input and an output"},
        {"jobs without a folder", {in, out, "--jobs", "2"}, 2, "--jobs needs --out-dir"},
        {"no jobs", {"--out-dir", (s / "batch").getFullPathName(), "--jobs", "0", in}, 2, "from 1 to"},
        {"folder without inputs", {"--out-dir", (s / "batch").getFullPathName()}, 2, "at least one input"},
        {"folder is a file", {"--out-dir", (s / "blocker").getFullPathName(), in}, 1, "is not a folder"},
        {"batch with a garbage preset",
         {"--out-dir", (s / "batch").getFullPathName(), "--preset", (s / "garbage.rcp").getFullPathName(),
          in},
         1,
         "not a preset"},
    };

    // Taken after all the fixtures exist. None of the cases may add or remove a file, so the same
    // number holds after each of them.
    const int filesBefore = countFiles(s.dir);
    for (const auto& c : cases)
    {
        const auto run = runTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.output;
        EXPECT_TRUE(run.output.contains(c.mentions)) << c.what << ": " << run.output;
        // Trailing white space is removed first, so a line break found here means a second line of
        // output.
        EXPECT_EQ(run.output.trimEnd().indexOfChar('\n'), -1) << c.what << ": " << run.output;
        // Checked after every case, so a leftover is reported under the call that made it. Hidden
        // temporary files count too.
        EXPECT_EQ(countFiles(s.dir), filesBefore) << c.what;
    }
    // The input survived the attempt to write over it, and the folder and FIFO outputs are still there.
    EXPECT_EQ(readAudio(s / "in.wav").getNumSamples(), 4800);
    EXPECT_TRUE((s / "folder.wav").isDirectory());
    // The word `struct` is needed because the function stat has the same name as the type.
    struct stat info
    {
    };
    // Unlike opening, stat does not wait for a FIFO's other end, so the test itself cannot hang
    // here.
    EXPECT_EQ(stat((s / "fifo-out.wav").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE((s / "batch").exists()) << "a batch that cannot start creates no folder";
}

// The complete files show that intact input in each format still passes, so the refusals of the
// damaged copies cannot come from refusing the format as a whole.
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
    // The cut points are counted back from the real sizes, so they do not depend on how long each
    // header is. Removing 4560 frames of 4 bytes, 18240 bytes, from the WAV file leaves 240 of its
    // 4800 frames.
    const auto wavBytes = (s / "full.wav").getSize(), aiffBytes = (s / "full.aiff").getSize(),
               flacBytes = (s / "full.flac").getSize();
    const int frameBytes = 4; // 16-bit stereo

    // `complete` decides which half of the loop applies: a full-length render, or a refusal that
    // leaves no output.
    struct Case
    {
        const char* what;
        juce::File input;
        bool complete;
    };
    // The damaged copies are made while this table is built, before the limit on writing below
    // takes effect.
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
        // A complete case leaves an output behind. Removing it first means that a file found after
        // a refused case was written by that case.
        out.deleteFile();
        const auto run = runTool({c.input.getFullPathName(), out.getFullPathName()});
        if (c.complete)
        {
            // All three complete inputs hold 4800 frames, so one expected length serves each
            // format.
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
    // Declared outside the block so that the results can be checked after the limit has ended.
    ToolRun fresh, over;
    {
        // The limit lasts as long as this object, so it covers both runs and is gone before the
        // checks.
        FailingWrites diskFull;
        // Two situations are needed: a new name, where nothing may appear, and an existing file,
        // which must keep its content.
        fresh = runTool({(s / "in.wav").getFullPathName(), (s / "new.wav").getFullPathName()});
        over = runTool({(s / "in.wav").getFullPathName(), previous.getFullPathName()});
    }
    EXPECT_EQ(fresh.exitCode, 1) << fresh.output;
    EXPECT_EQ(over.exitCode, 1) << over.output;
    EXPECT_FALSE((s / "new.wav").exists());
    EXPECT_EQ(previous.loadFileAsString(), "an earlier render");
    // The two files are in.wav and previous.wav. A temporary file left by either failed run would
    // raise the count.
    EXPECT_EQ(countFiles(s.dir), 2);
}

// Covers each bit depth of both output formats. Every case first makes a complete render to learn
// its size, then repeats it with room for all but the last 4096 bytes.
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
        // The size differs between formats and bit depths, and for FLAC it depends on how well the
        // audio packs, so it is measured and not calculated.
        const auto fullSize = out.getSize();
        // Known text takes the place of the good render, so that any write to the final name
        // shows.
        out.replaceWithText("an earlier render");

        ToolRun cut;
        {
            // The limit is an unsigned type, so the complete file has to be larger than 4096 bytes
            // for this difference to make sense.
            FailingWrites diskFull((rlim_t)fullSize - 4096);
            cut = runTool(args);
        }
        EXPECT_EQ(cut.exitCode, 1) << c.output << " " << c.bits << ": " << cut.output;
        EXPECT_EQ(out.loadFileAsString(), "an earlier render") << c.output << " " << c.bits;
        // The two files are in.wav and the earlier output, with no temporary file beside them.
        EXPECT_EQ(countFiles(s.dir), 2) << c.output << " " << c.bits;
        // The next case may use another name. An out.wav left here would make three files once
        // out.flac is written.
        out.deleteFile();
    }
}

// --no-latency-trim keeps the oversampling delay at the start: the kept render is the trimmed one moved later
// by exactly the latency the plug-in reports, sample for sample.
TEST(Renderer, KeepingTheLatencyMovesTheRenderLaterByIt)
{
    ScratchFolder s;
    const int length = 9600;
    writeWav(s / "in.wav", signals::noise(length, 0.4f, 2, 13), 48000.0);
    for (const int os : {1, 3})
    {
        SCOPED_TRACE("os " + juce::String(os));
        ProcessorHarness h(48000.0, 512);
        h.set("os", (float)os);
        juce::AudioBuffer<float> block(2, 512);
        block.clear();
        // The factor was set on a running harness, so one silent block goes through before the
        // latency is read.
        h.processBlock(block);
        const int latency = h.latency();
        // With a latency of 0 the shifted comparison would compare equal positions, and the search
        // for a differing start would have nothing to look at.
        ASSERT_GT(latency, 0);

        // Both runs share these arguments, so the option that keeps the latency is the one
        // difference in processing between them.
        const juce::StringArray common{(s / "in.wav").getFullPathName(),
                                       "--set",
                                       "os=" + juce::String(os),
                                       "--set",
                                       "knob2=9",
                                       "--bits",
                                       "32f"};
        auto trimmedArgs = common, keptArgs = common;
        // Position 1 is directly after the input path, where the output path belongs. Appended at
        // the end it would follow the options.
        trimmedArgs.insert(1, (s / "trimmed.wav").getFullPathName());
        keptArgs.insert(1, (s / "kept.wav").getFullPathName());
        keptArgs.add("--no-latency-trim");
        const auto trimmedRun = runTool(trimmedArgs);
        const auto keptRun = runTool(keptArgs);
        ASSERT_EQ(trimmedRun.exitCode, 0) << trimmedRun.output;
        ASSERT_EQ(keptRun.exitCode, 0) << keptRun.output;

        const auto trimmed = readAudio(s / "trimmed.wav");
        const auto kept = readAudio(s / "kept.wav");
        ASSERT_EQ(trimmed.getNumSamples(), length);
        // Keeping the latency does not lengthen the file: the delayed render is cut at the input's
        // length, so its last `latency` samples are lost.
        ASSERT_EQ(kept.getNumSamples(), length);
        bool startsDiffer = false;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Both files have the same length, so only length - latency samples have a partner.
            // With a latency of 40, for example, kept sample 40 matches trimmed sample 0 and kept
            // sample 9599 matches trimmed sample 9559.
            for (int i = 0; i + latency < length; ++i)
                ASSERT_EQ(kept.getSample(ch, i + latency), trimmed.getSample(ch, i)) << ch << "/" << i;
            // One differing sample in the first `latency` samples of either channel is enough.
            for (int i = 0; i < latency; ++i)
                startsDiffer = startsDiffer || kept.getSample(ch, i) != trimmed.getSample(ch, i);
        }
        EXPECT_TRUE(startsDiffer) << "the kept render must not simply be the trimmed one";
    }
}

// Switched off, the plug-in delays the audio by its latency like a processed render, so once the renderer
// trims that latency the file is the input itself, at every factor.
TEST(Renderer, SwitchedOffTheRenderIsTheInputAtEveryFactor)
{
    // The input is noise, so a shift by even one sample would break the comparison at once.
    ScratchFolder s;
    const auto input = signals::noise(4800, 0.5f, 2, 17);
    writeWav(s / "in.wav", input, 48000.0);
    for (int os = 0; os < 4; ++os)
    {
        const auto run =
            runTool({(s / "in.wav").getFullPathName(), (s / "out.wav").getFullPathName(), "--set",
                     "poweR power=0", "--set", "os=" + juce::String(os), "--bits", "32f"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto rendered = readAudio(s / "out.wav");
        ASSERT_EQ(rendered.getNumSamples(), input.getNumSamples()) << "os " << os;
        // Equality can be exact because input and output are both stored as 32-bit float.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ(rendered.getSample(ch, i), input.getSample(ch, i))
                    << "os " << os << " " << ch << "/" << i;
    }
}

// Takes one mono file through a change of format, bit depth and sample size on disk. The factor is
// given by its name, 8x, where other tests give its index.
TEST(Renderer, MonoFlacAndSampleRatesRoundTrip)
{
    ScratchFolder s;
    writeWav(s / "mono.wav", signals::sine(300.0, 96000.0, 9600, 0.2f, 1), 96000.0, 24);
    const auto run = runTool({(s / "mono.wav").getFullPathName(), (s / "mono.flac").getFullPathName(),
                              "--bits", "16", "--no-latency-trim", "--set", "os=8x"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The printed line has to say that the latency was left in, since the length of the file does
    // not show it.
    EXPECT_TRUE(run.output.contains("(kept)"));
    // Starts at 0 so that a file that cannot be read fails the check of the rate as well.
    double rate = 0;
    const auto b = readAudio(s / "mono.flac", &rate);
    // A mono input must not become a stereo file.
    EXPECT_EQ(b.getNumChannels(), 1);
    EXPECT_EQ(b.getNumSamples(), 9600);
    EXPECT_EQ(rate, 96000.0);
}

TEST(Renderer, SettingATypeOnSelectsThatTypeAlone)
{
    // The processor lets II win over III and IV, and any of them over I: a TYPE turned on over a preset
    // with another one on would otherwise not sound.
    ScratchFolder s;
    writeWav(s / "in.wav", signals::noise(9600, 0.5f, 2, 3), 48000.0);
    const char* types[] = {"TypeA power", "TypeB power", "TypeC power", "TypeD power"};
    // Saves a preset in which `type` is the one TYPE switched on, and returns its path. The file
    // is named by the first five characters, so "TypeB power" goes to TypeB.rcp, and a later call
    // for the same type writes that file again.
    auto presetWith = [&](const char* type)
    {
        const auto file = s / (juce::String(type).substring(0, 5) + ".rcp").toRawUTF8();
        TessaroAudioProcessor p(s / "presets");
        varnock::setPlainValue(*p.parameters, "knob1", 8.0f);
        // All four are written, also those to be off, so the processor's own default cannot leave
        // a second one on.
        for (const auto* t : types)
            varnock::setPlainValue(*p.parameters, t, juce::String(t) == type ? 1.0f : 0.0f);
        EXPECT_TRUE(p.presetManager->savePresetInternal(file));
        return file.getFullPathName();
    };
    // Every call writes the same out.wav, but the audio is read into memory before returning, so
    // an earlier result stays valid when the next render replaces the file.
    auto render = [&](const juce::String& preset, const juce::StringArray& sets)
    {
        juce::StringArray args{(s / "in.wav").getFullPathName(),
                               (s / "out.wav").getFullPathName(),
                               "--bits",
                               "32f",
                               "--preset",
                               preset};
        // The settings go onto the command line in the order given. The cases with two of them
        // depend on that order.
        for (const auto& set : sets)
            args.addArray({"--set", set});
        const auto run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return readAudio(s / "out.wav");
    };
    // True only for bit-identical audio. Two empty buffers count as different, so a pair of failed
    // renders cannot pass as equal.
    auto same = [](const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch),
                            sizeof(float) * (size_t)a.getNumSamples()))
                return false;
        return true;
    };

    // Says which TYPE the preset has on, what the command line then sets, and which TYPE must be
    // heard. The expected sound is that of a preset holding only the last of these.
    struct Case
    {
        const char* presetType;
        juce::StringArray sets;
        const char* sounding;
    };
    const Case cases[] = {
        {"TypeB power", {"TypeD power=on"}, "TypeD power"},
        {"TypeC power", {"TypeA power=1"}, "TypeA power"},
        {"TypeB power", {"TypeC power=on"}, "TypeC power"},
        {"TypeC power", {"TypeB power=on", "TypeA power=on"}, "TypeA power"}, // the last one wins
        {"TypeC power", {"TypeB power=on", "TypeD power=on"}, "TypeD power"},
    };
    for (const auto& c : cases)
    {
        // The reference involves no setting at all, so the comparison is between switching on the
        // command line and having saved the preset that way.
        const auto expected = render(presetWith(c.sounding), {});
        // If the two presets sounded alike, the check below would pass even when the setting had
        // no effect.
        ASSERT_FALSE(same(expected, render(presetWith(c.presetType), {}))) << "the TYPEs must differ here";
        EXPECT_TRUE(same(render(presetWith(c.presetType), c.sets), expected))
            << c.presetType << " then " << c.sets.joinIntoString(", ").toStdString();
    }
}

// For each rate the output must carry the rate and the number of frames of its input, hold finite
// samples and not be silent.
TEST(Renderer, EveryWholeSampleRateRendersAtItsOwnRate)
{
    ScratchFolder s;
    struct Case
    {
        int rate;
        const char* output;
    };
    // Rates the framework's writers list as impossible, in both output formats.
    const Case cases[] = {{7000, "out.wav"},   {24000, "out.wav"},  {50000, "out.wav"},
                          {64000, "out.wav"},  {768000, "out.wav"}, {24000, "out.flac"},
                          {50000, "out.flac"}, {64000, "out.flac"}, {655350, "out.flac"}};
    for (const auto& c : cases)
    {
        // A tenth of a second at any rate: 700 frames at 7000 Hz, 65535 frames at 655350 Hz.
        const int frames = c.rate / 10;
        // The tone follows the rate, so a cycle is 50 samples long in every case. At 7000 Hz that
        // is 140 Hz, and the 700 frames hold 14 cycles.
        writeWav(s / "in.wav", signals::sine(c.rate / 50.0, c.rate, frames, 0.4f), c.rate, 24);
        const auto out = s / c.output;
        const auto run = runTool({(s / "in.wav").getFullPathName(), out.getFullPathName(), "--set", "os=2x"});
        ASSERT_EQ(run.exitCode, 0) << c.rate << " " << c.output << ": " << run.output;
        EXPECT_TRUE(run.output.contains(juce::String(c.rate) + " Hz")) << run.output;
        double rate = 0;
        const auto b = readAudio(out, &rate);
        EXPECT_EQ(rate, (double)c.rate) << c.output;
        ASSERT_EQ(b.getNumSamples(), frames) << c.rate << " " << c.output;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < frames; ++i)
                ASSERT_TRUE(std::isfinite(b.getSample(ch, i))) << c.rate << " " << c.output;
        // The input has an RMS of about 0.28. The low threshold only rules out silence and does
        // not test the level, and the first half is left out of the measurement.
        EXPECT_GT(signals::rms(b, 0, frames / 2, frames / 2), 0.05) << c.rate << " " << c.output;
        // The count at the end of the test expects in.wav alone, so each case clears its output.
        out.deleteFile();
    }

    // FLAC's streamable form stops at 655350 Hz: refused before anything is written.
    writeWav(s / "in.wav", signals::sine(1000.0, 768000.0, 7680, 0.4f), 768000.0, 24);
    // The extension of the output selects FLAC, and the input's 768000 Hz lies above that limit.
    // The same rate passes as a WAV file in the table above.
    const auto run = runTool({(s / "in.wav").getFullPathName(), (s / "out.flac").getFullPathName()});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(run.output.contains("FLAC cannot hold")) << run.output;
    // The one file is in.wav: neither an output nor a temporary file was made.
    EXPECT_EQ(countFiles(s.dir), 1);
}

// Each signal must end the renderer as that signal normally would, and still leave the folder as
// it was before the start.
TEST(Renderer, AnInterruptedRenderLeavesNoTemporaryFile)
{
    ScratchFolder s;
    // Long enough at one frame per block and 8x to be caught part-way.
    writeWav(s / "long.wav", signals::noise(48000 * 30, 0.3f, 2, 9), 48000.0, 16);
    const auto out = s / "out.wav";
    out.replaceWithText("an earlier render");

    // Each pass needs the folder clean from the one before, since the wait below looks for exactly
    // one temporary file.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        const auto pid = startTool(
            {(s / "long.wav").getFullPathName(), out.getFullPathName(), "--block", "1", "--set", "os=8x"});
        ASSERT_GT(pid, 0);
        bool writing = false;
        int status = 0;
        // Looks every 10 ms, for about 30 seconds at most, until the temporary file exists and has
        // content. A signal sent earlier could arrive before there was anything to clean up, and
        // the test would show nothing.
        for (int waited = 0; waited < 30000 && !writing; waited += 10)
        {
            const auto temporaries = temporaryFilesIn(s.dir);
            writing = temporaries.size() == 1 && temporaries[0].getSize() > 0;
            if (!writing)
            {
                // With WNOHANG, 0 means that the child is still running. A renderer that has
                // already ended returns its id here, which fails the test at once and does not use
                // up the 30 seconds.
                ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the render ended before it could be stopped";
                juce::Thread::sleep(10);
            }
        }
        ASSERT_TRUE(writing);
        kill(pid, signalNumber);
        // Waits for the end before looking at the folder, because the cleaning up happens in the
        // other process.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The status has to show death by the signal itself. A renderer that cleaned up and then
        // left with an ordinary exit code would fail here, since its caller could not tell that it
        // was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << strsignal(signalNumber);
        EXPECT_TRUE(temporaryFilesIn(s.dir).isEmpty()) << strsignal(signalNumber);
        EXPECT_EQ(out.loadFileAsString(), "an earlier render") << strsignal(signalNumber);
    }
}

// Leftovers are recognised by name alone: a dot, the output's own name, optionally the id of the
// process that wrote it, eight hexadecimal digits and .tmp. A file goes only if the whole name
// fits and that process, if named, has ended.
TEST(Renderer, TemporaryFilesLeftByEarlierRendersAreRemoved)
{
    ScratchFolder s;
    writeWav(s / "in.wav", signals::noise(4800, 0.3f), 48000.0);
    const auto ended = juce::String(idOfAnEndedProcess());
    const auto running = juce::String((int)getpid()); // stands in for a render still at work
    // "-1" would mean that the helper process could not be started, and the names built from it
    // would not stand for an ended render.
    ASSERT_NE(ended, "-1");
    struct Case
    {
        juce::String name;
        bool stale;
    };
    // Each name to be kept departs from the pattern in one respect: a process that still runs,
    // another output's name, text in place of the digits, an empty id, something after .tmp, or no
    // leading dot.
    const Case cases[] = {
        {".out.wav." + ended + ".1a2b3c4d.tmp", true},
        {".out.wav.5e6f7a8b.tmp", true}, // as renders named them before the process id was added
        {".out.wav." + running + ".0badcafe.tmp", false},
        {".other.wav." + ended + ".1a2b3c4d.tmp", false},
        {".out.wav.notes.tmp", false},
        {".out.wav..1a2b3c4d.tmp", false},
        {".out.wav." + ended + ".1a2b3c4d.tmp.keep", false},
        {"out.wav." + ended + ".1a2b3c4d.tmp", false},
    };
    for (const auto& c : cases)
        (s / c.name.toRawUTF8()).replaceWithText("left over");

    const auto run = runTool({(s / "in.wav").getFullPathName(), (s / "out.wav").getFullPathName()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Stale files must be gone and all the others still there, so both directions are checked with
    // one comparison.
    for (const auto& c : cases)
        EXPECT_EQ((s / c.name.toRawUTF8()).exists(), !c.stale) << c.name;
    EXPECT_EQ(readAudio(s / "out.wav").getNumSamples(), 4800);
}

TEST(Renderer, PrintsThePresetRootThePluginReadsWhateverXdgConfigHomeSays)
{
    // The framework's user application data folder is ~/.config on Linux and does not follow
    // XDG_CONFIG_HOME; an installer that derived it in shell put the presets elsewhere.
    ScratchFolder s;
    const auto home = s / "home";
    ASSERT_TRUE(home.createDirectory());
    // HOME points into the scratch folder, so neither run reads or writes the presets of the user
    // who runs the tests.
    const juce::StringArray environment{"HOME=" + home.getFullPathName(),
                                        "XDG_CONFIG_HOME=" + (s / "elsewhere").getFullPathName()};
    const auto printed = runTool({"--print-preset-root"}, environment);
    ASSERT_EQ(printed.exitCode, 0) << printed.output;
    // The printed path ends in a line break, which would otherwise become part of the folder's
    // name.
    const juce::File root(printed.output.trim());
    EXPECT_EQ(root, home.getChildFile(".config/Application Support/QM Presets/VarnockV3")) << printed.output;
    EXPECT_FALSE(root.exists()) << "printing the folder creates nothing";

    // The processor writes its default preset into its preset root when it first starts, and a render
    // starts one: the printed folder is the one it uses.
    writeWav(s / "in.wav", signals::noise(4800, 0.3f), 48000.0);
    // Needs the same environment as the first call, or the two would be talking about different
    // home folders.
    const auto run =
        runTool({(s / "in.wav").getFullPathName(), (s / "out.wav").getFullPathName()}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(root.getChildFile("Default.rcp").existsAsFile());
    // Covers both runs: neither the printing nor the render created the folder that
    // XDG_CONFIG_HOME names.
    EXPECT_FALSE((s / "elsewhere").exists());
}

namespace
{
// Both files must exist, so two outputs that were never written do not count as equal.
bool sameBytes(const juce::File& a, const juce::File& b)
{
    return a.existsAsFile() && b.existsAsFile() && a.hasIdenticalContentTo(b);
}

// The final line break is dropped first, so it does not add an empty line to the count.
juce::StringArray linesOf(const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines(text.trimEnd());
    return lines;
}

// Counts lines and not occurrences: a line that holds `part` twice adds 1.
int linesContaining(const juce::String& text, const juce::String& part)
{
    int n = 0;
    for (const auto& line : linesOf(text))
        n += line.contains(part) ? 1 : 0;
    return n;
}
} // namespace

// A batch renders each file exactly as a render of that file alone would, whatever the worker that took it
// and whatever ran beside it: formats, channel counts and rates mixed, at 4x with the compressor working.
TEST(RendererBatch, EachOutputEqualsTheRenderOfThatFileAlone)
{
    ScratchFolder s;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    ASSERT_TRUE((s / "in").createDirectory());
    // The inputs differ in format, channel count, rate, length and level, so anything a worker
    // carried over from one file to the next would show in the comparison.
    writeAudio(wav, s / "in/noise.wav", signals::noise(30000, 0.5f, 2, 31), 48000.0, 32);
    writeAudio(wav, s / "in/mono.wav", signals::sine(220.0, 44100.0, 20000, 0.6f, 1), 44100.0, 16);
    writeAudio(flac, s / "in/loud.flac", signals::noise(25000, 0.9f, 2, 32), 96000.0, 24);
    writeAudio(aiff, s / "in/tone.aiff", signals::sine(1000.0, 48000.0, 24000, 0.7f), 48000.0, 24);
    writeAudio(wav, s / "in/quiet.wav", signals::noise(12000, 0.05f, 2, 33), 48000.0, 24);
    // One list for the batch and for the single runs, so the two can differ only in how the files
    // are handed out.
    const juce::StringArray settings{"--set", "knob2=14", "--set",   "TypeC power=on", "--set",
                                     "os=4x", "--set",    "knob1=4", "--block",        "300"};

    // Three workers for five files: at least one worker has to take a second file.
    juce::StringArray batch{"--out-dir", (s / "batch").getFullPathName(), "--jobs", "3"};
    batch.addArray(settings);
    const char* inputs[] = {"noise.wav", "mono.wav", "loud.flac", "tone.aiff", "quiet.wav"};
    for (const auto* name : inputs)
        batch.add((s / "in").getChildFile(name).getFullPathName());
    const auto run = runTool(batch);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(linesOf(run.output).size(), 6) << "one line per file and a total\n" << run.output;
    EXPECT_TRUE(run.output.contains("5 files: 5 rendered, 0 failed")) << run.output;
    EXPECT_TRUE(run.output.contains("with 3 workers")) << run.output;

    struct Expected
    {
        const char* input;
        const char* output;
    };
    // The output keeps the name of its input, and .wav and .flac stay as they are. The AIFF input
    // becomes a .wav.
    const Expected expected[] = {{"noise.wav", "noise.wav"},
                                 {"mono.wav", "mono.wav"},
                                 {"loud.flac", "loud.flac"},
                                 {"tone.aiff", "tone.wav"},
                                 {"quiet.wav", "quiet.wav"}};
    ASSERT_TRUE((s / "alone").createDirectory());
    for (const auto& e : expected)
    {
        const auto alone = (s / "alone").getChildFile(e.output);
        juce::StringArray single{(s / "in").getChildFile(e.input).getFullPathName(), alone.getFullPathName()};
        single.addArray(settings);
        const auto one = runTool(single);
        ASSERT_EQ(one.exitCode, 0) << one.output;
        const auto batched = (s / "batch").getChildFile(e.output);
        // Compares whole files, header included, and not only the samples.
        EXPECT_TRUE(sameBytes(batched, alone)) << e.input << " -> " << e.output;
        EXPECT_EQ(linesContaining(run.output, juce::String(e.input) + " -> " + e.output + ": "), 1)
            << run.output;
    }
    // One file per input, and no temporary file of any worker.
    EXPECT_EQ(countFiles(s / "batch"), 5);
}

// A bad file among good ones fails alone: every good file is rendered, each failure is named once with
// its reason, the total names them again, and the exit status says something failed.
TEST(RendererBatch, BadFilesFailAloneAndAreNamed)
{
    ScratchFolder s;
    writeWav(s / "a.wav", signals::noise(9600, 0.3f, 2, 1), 48000.0, 24);
    writeWav(s / "b.wav", signals::noise(9600, 0.3f, 2, 2), 48000.0, 24);
    writeWav(s / "c.wav", signals::noise(9600, 0.3f, 2, 3), 48000.0, 24);
    (s / "text.wav").replaceWithText("this is not audio");
    // Half of a valid file: the header still promises 9600 frames, so this input opens but is
    // refused as cut short.
    cutShort(s / "b.wav", (s / "b.wav").getSize() / 2, "cut.wav");
    juce::AudioBuffer<float> quad(4, 100);
    quad.clear();
    writeWav(s / "quad.wav", quad, 48000.0);

    // Run with one worker and with two, because the messages and the order of names in the total
    // must not depend on which worker finishes first.
    for (const char* jobs : {"1", "2"})
    {
        SCOPED_TRACE(juce::String("jobs ") + jobs);
        // Each pass has its own folder, out1 or out2, so files from the first cannot satisfy the
        // checks of the second.
        const auto out = s / (juce::String("out") + jobs).toRawUTF8();
        // Started inside the folder with short names, since the messages are expected to repeat
        // the names as they were typed.
        const auto run =
            runToolIn(s.dir, {"--out-dir", out.getFileName(), "--jobs", jobs, "a.wav", "text.wav", "b.wav",
                              "missing.wav", "cut.wav", "quad.wav", "c.wav"});
        EXPECT_EQ(run.exitCode, 1) << run.output;

        struct Failure
        {
            const char* name;
            const char* reason;
        };
        const Failure failures[] = {{"text.wav", "cannot read"},
                                    {"missing.wav", "does not exist"},
                                    {"cut.wav", "cut short"},
                                    {"quad.wav", "only mono and stereo"}};
        for (const auto& f : failures)
        {
            EXPECT_EQ(linesContaining(run.output, juce::String("FAILED ") + f.name + ": "), 1) << run.output;
            // The total repeats the names of the failed files but not the reasons, so each reason
            // appears on one line.
            EXPECT_EQ(linesContaining(run.output, f.reason), 1) << f.name << "\n" << run.output;
            EXPECT_FALSE(out.getChildFile(f.name).exists()) << f.name;
        }
        EXPECT_TRUE(
            run.output.contains("7 files: 3 rendered, 4 failed (text.wav, missing.wav, cut.wav, quad.wav)"))
            << run.output;
        for (const char* good : {"a.wav", "b.wav", "c.wav"})
            EXPECT_EQ(readAudio(out.getChildFile(good)).getNumSamples(), 9600) << good;
        // The three good outputs and nothing else.
        EXPECT_EQ(countFiles(out), 3) << "no temporary files or partial outputs are left";
    }
}

// Two inputs that would land on one output name are both refused rather than one overwriting the other
// (which one was meant cannot be told); the rest of the batch renders. One file named twice is one input.
TEST(RendererBatch, InputsClashingOnAnOutputNameAreRefused)
{
    ScratchFolder s;
    for (const char* folder : {"x", "y"})
        ASSERT_TRUE((s / folder).createDirectory());
    writeWav(s / "x/kick.wav", signals::noise(4800, 0.3f, 2, 1), 48000.0, 24);
    writeWav(s / "y/kick.wav", signals::noise(4800, 0.3f, 2, 2), 48000.0, 24);
    writeWav(s / "x/snare.wav", signals::noise(4800, 0.3f, 2, 3), 48000.0, 24);
    juce::AiffAudioFormat aiff;
    // An AIFF input is written as .wav, so this one would land on snare.wav although the two
    // inputs have different extensions.
    writeAudio(aiff, s / "x/snare.aiff", signals::noise(4800, 0.3f, 2, 4), 48000.0, 24);
    writeWav(s / "x/hat.wav", signals::noise(4800, 0.3f, 2, 5), 48000.0, 24);
    // A file in the output folder of the clashing name, from an earlier run: it stays as it was.
    ASSERT_TRUE((s / "out").createDirectory());
    (s / "out/kick.wav").replaceWithText("an earlier render");

    // Seven names for five files: x/hat.wav is given twice as typed and once as a full path that
    // goes through "..", and all three mean one input.
    const auto run =
        runToolIn(s.dir, {"--out-dir", "out", "x/kick.wav", "x/hat.wav", "y/kick.wav", "x/snare.wav",
                          "x/snare.aiff", "x/hat.wav", (s / "x/../x/hat.wav").getFullPathName()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    struct Clash
    {
        const char* input;
        const char* other;
    };
    // A clash is reported from both sides, each line naming the other input.
    const Clash clashes[] = {{"x/kick.wav", "y/kick.wav"},
                             {"y/kick.wav", "x/kick.wav"},
                             {"x/snare.wav", "x/snare.aiff"},
                             {"x/snare.aiff", "x/snare.wav"}};
    for (const auto& c : clashes)
        EXPECT_EQ(linesContaining(run.output, juce::String("FAILED ") + c.input + ": its output \"" +
                                                  (s / "out").getFullPathName() + "/" +
                                                  juce::File(c.input).getFileNameWithoutExtension() +
                                                  ".wav\" would also be written from " + c.other),
                  1)
            << c.input << "\n"
            << run.output;
    // The total counts the files left after repeats are dropped, and lists the failed ones in the
    // order of the command line.
    EXPECT_TRUE(run.output.contains(
        "5 files: 1 rendered, 4 failed (x/kick.wav, y/kick.wav, x/snare.wav, x/snare.aiff)"))
        << run.output;
    EXPECT_EQ(linesContaining(run.output, "hat.wav -> hat.wav"), 1) << "named three times, rendered once";
    EXPECT_EQ((s / "out/kick.wav").loadFileAsString(), "an earlier render");
    // Neither snare may be written, not even the one that came first.
    EXPECT_FALSE((s / "out/snare.wav").exists());
    EXPECT_EQ(readAudio(s / "out/hat.wav").getNumSamples(), 4800);
}

// No output ever replaces an input: not its own (the output folder is the inputs' folder), and not
// another input of the batch reached through a link.
TEST(RendererBatch, NoOutputReplacesAnInput)
{
    ScratchFolder s;
    writeWav(s / "one.wav", signals::noise(4800, 0.3f, 2, 1), 48000.0, 24);
    writeWav(s / "two.wav", signals::noise(4800, 0.3f, 2, 2), 48000.0, 24);
    juce::FlacAudioFormat flac;
    writeAudio(flac, s / "three.flac", signals::noise(4800, 0.3f, 2, 3), 48000.0, 24);
    // Read before any batch runs, so the comparison at the end covers both of them.
    juce::MemoryBlock one, two, three;
    (s / "one.wav").loadFileAsData(one);
    (s / "two.wav").loadFileAsData(two);
    (s / "three.flac").loadFileAsData(three);

    // With the inputs' own folder as output, each of the three names maps onto itself, the .flac
    // included.
    const auto intoOwnFolder =
        runTool({"--out-dir", s.dir.getFullPathName(), (s / "one.wav").getFullPathName(),
                 (s / "two.wav").getFullPathName(), (s / "three.flac").getFullPathName()});
    EXPECT_EQ(intoOwnFolder.exitCode, 1) << intoOwnFolder.output;
    EXPECT_EQ(linesContaining(intoOwnFolder.output, "would replace the input itself"), 3)
        << intoOwnFolder.output;

    // out/linked.wav is a link to two.wav: rendering linked.wav into out/ would write through it.
    ASSERT_TRUE((s / "out").createDirectory());
    // The link is made at the argument's path and points to two.wav.
    ASSERT_TRUE((s / "two.wav").createSymbolicLink(s / "out/linked.wav", true));
    writeWav(s / "linked.wav", signals::noise(4800, 0.3f, 2, 4), 48000.0, 24);
    // two.wav is an input here as well, and its own output, out/two.wav, is a separate file. It
    // goes through while linked.wav is refused.
    const auto throughLink = runToolIn(s.dir, {"--out-dir", "out", "two.wav", "linked.wav"});
    EXPECT_EQ(throughLink.exitCode, 1) << throughLink.output;
    EXPECT_EQ(linesContaining(throughLink.output, "FAILED linked.wav: its output \"" +
                                                      (s / "out/linked.wav").getFullPathName() +
                                                      "\" would replace the input two.wav of this batch"),
              1)
        << throughLink.output;
    EXPECT_EQ(readAudio(s / "out/two.wav").getNumSamples(), 4800);
    // The link must still be a link: replacing it by a regular file would spare two.wav but still
    // change what was in the folder.
    EXPECT_TRUE((s / "out/linked.wav").isSymbolicLink());

    const std::pair<const char*, const juce::MemoryBlock*> inputs[] = {
        {"one.wav", &one}, {"two.wav", &two}, {"three.flac", &three}};
    // The content is compared byte for byte, because an input that was rendered over could keep
    // its length.
    for (const auto& [name, before] : inputs)
    {
        juce::MemoryBlock after; // loading appends
        ASSERT_TRUE((s / name).loadFileAsData(after)) << name;
        EXPECT_TRUE(after == *before) << name;
    }
}

// Stopped part-way, a batch leaves none of its workers' temporary files; outputs already finished stay.
TEST(RendererBatch, AnInterruptedBatchLeavesNoTemporaryFile)
{
    ScratchFolder s;
    writeWav(s / "long1.wav", signals::noise(48000 * 20, 0.3f, 2, 9), 48000.0, 16);
    writeWav(s / "long2.wav", signals::noise(48000 * 20, 0.3f, 2, 10), 48000.0, 16);
    // Made here because the wait below lists this folder from the start, perhaps before the
    // renderer has got round to it.
    ASSERT_TRUE((s / "out").createDirectory());
    for (const int signalNumber : {SIGINT, SIGTERM})
    {
        const auto pid =
            startTool({"--out-dir", (s / "out").getFullPathName(), "--jobs", "2", "--block", "1", "--set",
                       "os=8x", (s / "long1.wav").getFullPathName(), (s / "long2.wav").getFullPathName()});
        ASSERT_GT(pid, 0);
        bool bothWriting = false;
        int status = 0;
        for (int waited = 0; waited < 30000 && !bothWriting; waited += 10)
        {
            const auto temporaries = temporaryFilesIn(s / "out");
            // Two files with content mean that both workers are in the middle of a render. With
            // only one, the test could miss a temporary file that the second worker leaves behind.
            bothWriting =
                temporaries.size() == 2 && temporaries[0].getSize() > 0 && temporaries[1].getSize() > 0;
            if (!bothWriting)
            {
                ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the batch ended before it could be stopped";
                juce::Thread::sleep(10);
            }
        }
        ASSERT_TRUE(bothWriting);
        kill(pid, signalNumber);
        // The whole process must have ended before the folder is counted.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << strsignal(signalNumber);
        // Neither render had finished, so not even a complete output is expected.
        EXPECT_EQ(countFiles(s / "out"), 0) << strsignal(signalNumber);
    }
}

// The command line as the process receives it: an argument that is not UTF-8 text (a file name in an
// older encoding, a stray byte) is refused with its position before any string function steps through
// it, which used to read past its end; UTF-8 names in any script are taken as they are.
TEST(Renderer, ArgumentsThatAreNotUtf8AreRefusedBeforeAnythingReadsThem)
{
    // `refusedArgument` counts from 1 and leaves the program name out: in {"--set", "TypeB ..."}
    // the second string is argument 2.
    struct Case
    {
        const char* what;
        std::vector<const char*> args;
        const char* refusedArgument; // nullptr: accepted
    };
    // In the first case the byte \xf2 announces a character of four bytes, but only "=2" follows
    // before the end of the string. A decoder that trusted it would step over the terminating
    // zero.
    const Case cases[] = {
        {"a cut-short sequence before '='", {"--set", "TypeB powe\xf2=2", "in.wav", "out.wav"}, "argument 2"},
        {"a Latin-1 file name", {"Caf\xe9.wav", "out.wav"}, "argument 1"},
        {"a stray continuation byte", {"in.wav", "out\x80.wav"}, "argument 2"},
        {"an overlong slash",
         {"in.wav", "\xc0\xaf"
                    "out.wav"},
         "argument 2"},
        {"a surrogate", {"in.wav", "\xed\xa0\x80.wav"}, "argument 2"},
        {"past U+10FFFF", {"\xf4\x90\x80\x80.wav", "out.wav"}, "argument 1"},
        {"UTF-8 names", {"Caf\xc3\xa9.wav", "\xe5\x90\x8d\xe5\x89\x8d \xf0\x9f\x8e\xb8.wav"}, nullptr},
    };
    for (const auto& c : cases)
    {
        // Called directly so that the raw bytes reach the parser as they are. runTool takes
        // juce::String arguments, which hold text that has already been decoded.
        const auto parsed = varnock::render::parseCommandLine((int)c.args.size(), c.args.data());
        if (c.refusedArgument == nullptr)
        {
            EXPECT_TRUE(parsed.ok) << c.what << ": " << parsed.error;
            // Accepting the name is not enough: it has to arrive unchanged, so it is compared with
            // the same bytes read as UTF-8.
            EXPECT_EQ(parsed.options.output.getFileName(), juce::String::fromUTF8(c.args[1])) << c.what;
            continue;
        }
        EXPECT_FALSE(parsed.ok) << c.what;
        EXPECT_TRUE(parsed.error.startsWith(juce::String(c.refusedArgument) + " is not UTF-8"))
            << c.what << ": " << parsed.error;
    }
}
