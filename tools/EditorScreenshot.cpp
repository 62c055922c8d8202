// Writes the editor to PNG files at window scales 0.5, 0.75, 1.0 and 1.5, after running loud audio
// through the processor so the needle and the meter show something, and once more switched off.
//
//   varnock-screenshot <output folder>
//
// Settings and presets go to a temporary folder, so the user's own are never touched.

#include "editor/EditorPreferences.h"
#include "editor/TessaroAudioProcessorEditor.h"
#include "engine/TessaroAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
void renderLoudAudio(TessaroAudioProcessor& processor, int blocks)
{
    static int position = 0;
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            // A drum-like burst over a low tone: enough to squash the compressor.
            const float t = (float)(position % 24000) / 48000.0f;
            const float v = 0.9f * std::exp(-6.0f * t) * std::sin(2.0f * 3.14159265f * 80.0f * t) +
                            0.3f * std::sin(0.0131f * (float)position);
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, 0.85f * v);
        }
        processor.processBlock(buffer, midi);
    }
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: varnock-screenshot <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!outputFolder.createDirectory())
    {
        std::cerr << "varnock-screenshot: cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    const auto scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getChildFile("varnock-screenshot-" + juce::Uuid().toString());
    EditorPreferences::useFiles(scratch.getChildFile("common.settings"),
                                scratch.getChildFile("user.settings"));

    int status = 0;
    {
        TessaroAudioProcessor processor(scratch.getChildFile("presets"));
        processor.setRateAndBufferSizeDetails(48000.0, 512);
        processor.prepareToPlay(48000.0, 512);
        varnock::setPlainValue(*processor.parameters, "knob1", 2.0f);
        varnock::setPlainValue(*processor.parameters, "knob2", 17.0f);
        varnock::setPlainValue(*processor.parameters, "knob3", 80.0f);
        varnock::setPlainValue(*processor.parameters, "knob6", 12000.0f);
        varnock::setPlainValue(*processor.parameters, "knob7", 85.0f);
        varnock::setPlainValue(*processor.parameters, "knob8", 6.0f);
        varnock::setPlainValue(*processor.parameters, "TypeC power", 1.0f);
        varnock::setPlainValue(*processor.parameters, "TypeA power", 0.0f);
        renderLoudAudio(processor, 200);

        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());

        for (const double scale : {0.5, 0.75, 1.0, 1.5})
        {
            editor->setSize((int)(1100 * scale), (int)(522 * scale));
            // Let the timers see the audio: the meter and needle update every 33 ms.
            for (int tick = 0; tick < 6; ++tick)
            {
                renderLoudAudio(processor, 3);
                juce::MessageManager::getInstance()->runDispatchLoopUntil(35);
            }

            const auto file = outputFolder.getChildFile("editor-" + juce::String(scale, 2) + ".png");
            if (!writePng(editor->createComponentSnapshot(editor->getLocalBounds()), file))
            {
                std::cerr << "varnock-screenshot: cannot write " << file.getFullPathName() << "\n";
                status = 1;
                break;
            }
            std::cout << file.getFullPathName() << "\n";
        }

        // And switched off, with the overlay that says so.
        if (status == 0)
        {
            editor->setSize(1100, 522);
            varnock::setPlainValue(*processor.parameters, "poweR power", 0.0f);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
            const auto file = outputFolder.getChildFile("editor-bypassed.png");
            if (!writePng(editor->createComponentSnapshot(editor->getLocalBounds()), file))
            {
                std::cerr << "varnock-screenshot: cannot write " << file.getFullPathName() << "\n";
                status = 1;
            }
            else
            {
                std::cout << file.getFullPathName() << "\n";
            }
        }
    }

    scratch.deleteRecursively();
    return status;
}
