// Writes the factory preset library: each preset a real setting for one job, saved through the
// plug-in's own preset code, with its output trim calibrated so that it sits at the loudness of the
// dry signal on the reference programmes (and never clips them).
//
// usage: varnock-factory-presets OUT_FOLDER
#include "ReferenceProgramme.h"
#include "engine/TessaroAudioProcessor.h"

#include <iostream>

namespace
{
// One parameter id paired with the value to give it, in the parameter's own units rather than the
// host's 0 to 1 range, since apply() hands it to setPlainValue.
struct Setting
{
    // Must match a parameter id exactly. It is only a pointer, so it has to refer to text that
    // outlives the table, as the string literals here do.
    const char* id;
    float value;
};

// One row of the table. The output trim is not part of it, because main() works that out by
// measurement.
struct FactoryPreset
{
    // Category becomes the subfolder and name the file name, so the pair must be unique and usable
    // as a path.
    const char* category;
    const char* name;
    std::vector<Setting> settings; // everything else stays at its default
};

// Switch shorthands.
constexpr Setting slow{"AttacK power", 0.0f};
constexpr Setting typeII{"TypeB power", 1.0f};
constexpr Setting typeIII{"TypeC power", 1.0f};
constexpr Setting typeIV{"TypeD power", 1.0f};
// Builds the "os" setting from a whole-number index, kept as a float like other values: os(2)
// stores 2.0.
Setting os(int index)
{
    return {"os", (float)index};
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Rows without a TYPE entry, such as "Sub Control", keep the default type.
const std::vector<FactoryPreset>& library()
{
    static const std::vector<FactoryPreset> presets = {
        // Drums
        {"Drums", "Drum Bus Glue", {slow, typeII, {"knob1", -6.0f}, {"knob2", 4.0f}, os(1)}},
        {"Drums",
         "Kick Punch",
         {typeII, {"knob1", -4.0f}, {"knob2", 6.0f}, {"knob3", 30.0f}, {"knob5", 25.0f}}},
        {"Drums",
         "Snare Crack",
         {typeIII, {"knob1", 0.0f}, {"knob2", 8.0f}, {"knob3", 120.0f}, {"knob7", 80.0f}}},
        {"Drums",
         "Room Smash Parallel",
         {typeIV, {"knob1", 4.0f}, {"knob2", 18.0f}, {"knob3", 80.0f}, {"knob6", 9000.0f}, {"knob7", 35.0f}}},
        {"Drums", "Overhead Tamer", {slow, {"knob2", 3.0f}, {"knob3", 150.0f}, {"knob6", 14000.0f}}},
        {"Drums",
         "Lo-Fi Breakbeat",
         {typeIV,
          {"knob1", 6.0f},
          {"knob2", 10.0f},
          {"knob3", 100.0f},
          {"knob4", 6000.0f},
          {"knob6", 5000.0f}}},
        // Bass
        {"Bass", "DI Bass Warmth", {slow, typeII, {"knob1", -2.0f}, {"knob2", 4.0f}, {"knob6", 12000.0f}}},
        {"Bass", "Sub Control", {{"knob2", 5.0f}, {"knob4", 8000.0f}, {"knob5", 30.0f}}},
        {"Bass",
         "Growl Bass",
         {typeIII, {"knob1", 6.0f}, {"knob2", 6.0f}, {"knob3", 40.0f}, {"knob7", 70.0f}, os(1)}},
        {"Bass", "Synth Bass Grit", {typeIV, {"knob1", 2.0f}, {"knob2", 3.0f}, {"knob7", 50.0f}, os(2)}},
        {"Bass", "Pick Bass Clank", {typeII, {"knob2", 8.0f}, {"knob3", 60.0f}}},
        // Vocals
        {"Vocals", "Vocal Leveler", {slow, {"knob2", 6.0f}, {"knob3", 90.0f}, {"knob5", 80.0f}}},
        {"Vocals",
         "Vocal Upfront",
         {typeII, {"knob1", -6.0f}, {"knob2", 9.0f}, {"knob3", 100.0f}, {"knob6", 18000.0f}}},
        {"Vocals", "Rap Vocal Smash", {typeII, {"knob2", 14.0f}, {"knob3", 120.0f}, {"knob7", 70.0f}}},
        {"Vocals",
         "Telephone Vox",
         {typeII,
          {"autoGain", 0.0f},
          {"knob1", 6.0f},
          {"knob2", 5.0f},
          {"knob3", 300.0f},
          {"knob4", 3500.0f},
          {"knob5", 350.0f},
          {"knob6", 3200.0f}}},
        {"Vocals", "Backing Vox Tuck", {slow, {"knob2", 8.0f}, {"knob3", 150.0f}, {"knob6", 10000.0f}}},
        // Guitars
        {"Guitars", "Acoustic Sparkle Comp", {slow, {"knob2", 4.0f}, {"knob3", 100.0f}}},
        {"Guitars", "Clean Strat Squeeze", {typeII, {"knob1", -8.0f}, {"knob2", 7.0f}}},
        {"Guitars",
         "Crunch Rhythm",
         {typeIII, {"knob1", 4.0f}, {"knob2", 5.0f}, {"knob3", 90.0f}, {"knob6", 9000.0f}, os(1)}},
        {"Guitars",
         "Fuzz Box",
         {typeIV, {"knob1", 10.0f}, {"knob2", 4.0f}, {"knob3", 150.0f}, {"knob6", 6500.0f}, os(2)}},
        {"Guitars", "Amp Sim Cab Roll-off", {typeII, {"knob1", 2.0f}, {"knob5", 90.0f}, {"knob6", 5500.0f}}},
        // Keys
        {"Keys", "Rhodes Warmth", {slow, typeII, {"knob1", -3.0f}, {"knob2", 3.0f}, {"knob6", 12000.0f}}},
        {"Keys", "Piano Gentle Comp", {slow, {"knob2", 4.0f}, {"knob3", 40.0f}}},
        {"Keys", "Organ Drive", {typeIII, {"knob1", 5.0f}, {"knob2", 4.0f}, os(1)}},
        {"Keys", "Synth Pad Thicken", {slow, typeII, {"knob1", 0.0f}, {"knob2", 6.0f}, {"knob7", 60.0f}}},
        {"Keys",
         "Lo-Fi Keys",
         {typeIV, {"knob1", 2.0f}, {"knob3", 200.0f}, {"knob4", 5000.0f}, {"knob6", 4500.0f}}},
        // Mix Bus
        {"Mix Bus", "Gentle Bus Glue", {slow, {"knob2", 2.0f}, os(1)}},
        {"Mix Bus",
         "Tape-ish Saturation",
         {typeII, {"knob1", -6.0f}, {"knob2", 1.0f}, {"knob6", 18000.0f}, os(2)}},
        {"Mix Bus", "Parallel Punch", {typeII, {"knob2", 15.0f}, {"knob7", 30.0f}}},
        {"Mix Bus", "Master Warmth", {typeII, {"knob1", -8.0f}, {"knob2", 2.0f}, os(2)}},
        {"Mix Bus", "Loud and Proud", {typeIII, {"knob1", 0.0f}, {"knob2", 12.0f}, os(2)}},
    };
    return presets;
}

// Puts a processor into the exact state of a preset plus an output trim. measure() and main() both
// go through here, so what is saved is set up the same way as what was measured.
void apply(TessaroAudioProcessor& p, const FactoryPreset& preset, float outputDb)
{
    // Start from the defaults so that the result depends only on the preset. Both calls work on
    // the normalised 0 to 1 value, unlike setPlainValue below.
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost(param->getDefaultValue());
    for (const auto& s : preset.settings)
    {
        // A TYPE is chosen alone, as a click in the window chooses it: the others go off, so the
        // window lights exactly the one that sounds.
        if (juce::String(s.id).startsWith("Type") && s.value >= 0.5f)
            for (const auto* type : {"TypeA power", "TypeB power", "TypeC power", "TypeD power"})
                varnock::setPlainValue(*p.parameters, type, 0.0f);
        // Runs after the clearing loop, which also switches off the type being chosen. For "Drum
        // Bus Glue", typeII clears all four types and then this line sets TypeB power back to 1;
        // the earlier slow setting is untouched, as its id does not begin with "Type".
        varnock::setPlainValue(*p.parameters, s.id, s.value);
    }
    // Set last, so the calibrated trim wins over the default and over any knob8 entry a preset
    // might carry.
    varnock::setPlainValue(*p.parameters, "knob8", outputDb);
}

// Levels of one render in dB relative to a sample value of 1.0, taken over both channels together.
// The peak is the largest sample, not an estimate between samples.
struct Measure
{
    double rmsDb, peakDb;
};

// Renders a programme after a settling pre-roll and measures the output.
Measure measure(const FactoryPreset& preset, float outputDb, const juce::AudioBuffer<float>& programme,
                double rate)
{
    // A new processor for each render keeps the tail or detector state of one measurement out of
    // the next. Its folder is a scratch one under the temp directory, which main() deletes at the
    // end.
    TessaroAudioProcessor p(
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("varnock-factory-scratch"));
    apply(p, preset, outputDb);
    const int block = 512;
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // A quarter of a second of silence, rounded down to whole blocks: at 48000 Hz that is 23
    // blocks of 512. None of it enters the sums.
    for (int i = 0; i < (int)(0.25 * rate / block); ++i)
    {
        buffer.clear();
        p.processBlock(buffer, midi);
    }
    double sum = 0, peak = 0;
    // Only whole blocks are rendered, so a shorter remainder would be left out. The four-second
    // programmes at 48000 Hz have 192000 samples, exactly 375 blocks. The programme needs at least
    // two channels.
    for (int start = 0; start + block <= programme.getNumSamples(); start += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, programme, ch, start, block);
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const double x = buffer.getSample(ch, i);
                sum += x * x;
                peak = std::max(peak, std::abs(x));
            }
    }
    // The integer division counts the blocks actually rendered, so the divisor matches the number
    // of samples summed even when the length is not a multiple of 512.
    const double rms = std::sqrt(sum / (2.0 * (programme.getNumSamples() / block) * block));
    // A silent render gives minus infinity here; the limits in main() then hold the trim at 12 dB.
    return {20 * std::log10(rms), 20 * std::log10(peak)};
}
} // namespace

int main(int argc, char** argv)
{
    // Has to exist before the first processor is made and outlive them all, hence its place at the
    // top of main().
    juce::ScopedJuceInitialiser_GUI juceInit;
    if (argc != 2)
    {
        std::cerr << "usage: varnock-factory-presets OUT_FOLDER" << std::endl;
        return 2;
    }
    // A relative argument is taken from the current directory; an absolute path is used as it is.
    const auto outFolder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const double rate = 48000.0;
    const auto drums = varnock::reference::drums(rate);
    const auto sustained = varnock::reference::sustained(rate);

    for (const auto& preset : library())
    {
        // Level-match: the trim that brings the mean loudness over both programmes back to -18 dBFS RMS,
        // then lowered if needed so that no peak passes -1 dBFS.
        float trim = 0.0f;
        // Each pass measures with the trim found so far and corrects what is left, which matters
        // where output does not follow the trim dB for dB. With readings of -15 and -17 dB the
        // mean is -16, change is 2, and a trim of 0 becomes -2.0. Results are held to ±12 dB in
        // steps of 0.1.
        for (int pass = 0; pass < 3; ++pass)
        {
            const auto a = measure(preset, trim, drums, rate), b = measure(preset, trim, sustained, rate);
            const double change = (a.rmsDb + b.rmsDb) / 2 + 18.0;
            trim = juce::jlimit(-12.0f, 12.0f, std::round((trim - (float)change) * 10.0f) / 10.0f);
        }
        // The last pass changed the trim after measuring, so the final value needs its own
        // measurement before the peak check.
        auto a = measure(preset, trim, drums, rate), b = measure(preset, trim, sustained, rate);
        const double overPeak = std::max(a.peakDb, b.peakDb) + 1.0;
        if (overPeak > 0)
        {
            // Rounds down, not to nearest, so that rounding cannot give back part of the
            // reduction. A peak of -0.35 dB is 0.65 over: a trim of 1.5 becomes 0.85, then 0.8.
            trim = juce::jlimit(-12.0f, 12.0f, std::floor((trim - (float)overPeak) * 10.0f) / 10.0f);
            // Measure again so that the printed figures belong to the trim that is saved.
            a = measure(preset, trim, drums, rate);
            b = measure(preset, trim, sustained, rate);
        }

        // The preset is saved from a processor that has rendered no audio.
        TessaroAudioProcessor p(juce::File::getSpecialLocation(juce::File::tempDirectory)
                                    .getChildFile("varnock-factory-scratch"));
        apply(p, preset, trim);
        const auto file =
            outFolder.getChildFile(preset.category).getChildFile(juce::String(preset.name) + ".rcp");
        file.getParentDirectory().createDirectory();
        // The first failed write ends the run with exit code 1; presets already written stay in
        // place.
        if (!p.presetManager->savePresetInternal(file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << juce::String(preset.category).paddedRight(' ', 8) << " "
                  << juce::String(preset.name).paddedRight(' ', 24) << " trim "
                  << juce::String(trim, 1).paddedLeft(' ', 5) << " dB | drums " << juce::String(a.rmsDb, 1)
                  << " RMS " << juce::String(a.peakDb, 1) << " peak | sustained " << juce::String(b.rmsDb, 1)
                  << " RMS " << juce::String(b.peakDb, 1) << " peak" << std::endl;
    }
    juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile("varnock-factory-scratch")
        .deleteRecursively();
    return 0;
}
