// Writes the editor to PNG files at window scales 0.5, 0.75, 1.0 and 1.5, after running loud audio
// through the processor so the needle and the meter show something; then with CRUST's value popup,
// with the About dialog open (at the design size and the smallest), with a question asked over it, at
// twice the display density, with two TYPEs on, with the preset browser open (a small catalogue and a
// long one), with the OVX list open, switched off, and reopened at an odd width.
//
//   varnock-screenshot <output folder>
//
// Settings and presets go to a temporary folder, so the user's own are never touched. It needs an X
// display; without one it stops at once and says how to get a virtual one.

#include "BareDisplay.h"
#include "MessagePump.h"
#include "editor/EditorPreferences.h"
#include "editor/TessaroAudioProcessorEditor.h"
#include "engine/TessaroAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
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

    // Without a display the framework gets through the snapshots and then crashes on the first real
    // window.
    if (!varnock::createWindowManagerAtoms())
    {
        const char* display = std::getenv("DISPLAY");
        std::cerr << "varnock-screenshot: no X display ("
                  << (display != nullptr && *display != 0 ? "cannot open DISPLAY=" + std::string(display)
                                                          : std::string("DISPLAY is not set"))
                  << "); run it on a virtual one: xvfb-run -a " << argv[0] << " " << argv[1] << "\n";
        return 1;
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

        std::unique_ptr<juce::AudioProcessorEditor> base(processor.createEditor());
        auto* editor = dynamic_cast<TessaroAudioProcessorEditor*>(base.get());

        auto settle = [&processor](int milliseconds)
        {
            // Let the timers see the audio: the meter and needle update every 33 ms.
            for (int elapsed = 0; elapsed < milliseconds; elapsed += 35)
            {
                renderLoudAudio(processor, 3);
                varnock::runMessageLoopFor(35);
            }
        };
        auto shoot = [&](const juce::String& name)
        {
            const auto file = outputFolder.getChildFile(name + ".png");
            if (!writePng(editor->createComponentSnapshot(editor->getLocalBounds()), file))
            {
                std::cerr << "varnock-screenshot: cannot write " << file.getFullPathName() << "\n";
                return false;
            }
            std::cout << file.getFullPathName() << "\n";
            return true;
        };

        bool ok = editor != nullptr;
        for (const double scale : {0.5, 0.75, 1.0, 1.5})
        {
            if (!ok)
                break;
            editor->setSize((int)(1100 * scale), (int)(522 * scale));
            settle(210);
            ok = shoot("editor-" + juce::String(scale, 2));
        }

        // CRUST being dragged, with its value popup faded in.
        if (ok)
        {
            editor->setSize(1100, 522);
            juce::Slider* crust = nullptr;
            for (auto* c : editor->getChildren())
                if (c->getName() == "Knob1")
                    crust = dynamic_cast<juce::Slider*>(c);
            editor->sliderDragStarted(crust);
            settle(250);
            ok = shoot("editor-value-popup");
            editor->sliderDragEnded(crust);
        }

        // The About dialog, at the design size and at the smallest window.
        if (ok)
        {
            editor->openAboutDialog();
            settle(70);
            ok = shoot("editor-about");
            if (ok)
            {
                editor->setSize(550, 261);
                settle(70);
                ok = shoot("editor-about-0.50");
            }
            editor->getAboutDialog()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        }

        // A question asked while the About panel is up: the panel goes first, the question is on top.
        if (ok)
        {
            editor->setSize(1100, 522);
            editor->openAboutDialog();
            settle(70);
            editor->openSaveDialog();
            settle(70);
            ok = shoot("editor-question-after-about");
            if (auto* dialog = editor->getPresetDialog())
                dialog->exitModalState(0);
            settle(70);
        }

        // Drawn for a display of twice the density, as a host scales the window for one.
        if (ok)
        {
            editor->setSize(1100, 522);
            editor->setScaleFactor(2.0f);
            editor->createComponentSnapshot(editor->getLocalBounds()); // prepares the panel for it
            const auto file = outputFolder.getChildFile("editor-density-2.png");
            ok = writePng(editor->createComponentSnapshot(editor->getLocalBounds(), true, 2.0f), file);
            if (ok)
                std::cout << file.getFullPathName() << "\n";
            editor->setScaleFactor(1.0f);
        }

        // A state from an older preset with TYPE I and II both on: II sounds, and only II is lit.
        if (ok)
        {
            varnock::setPlainValue(*processor.parameters, "TypeA power", 1.0f);
            varnock::setPlainValue(*processor.parameters, "TypeB power", 1.0f);
            varnock::setPlainValue(*processor.parameters, "TypeC power", 0.0f);
            settle(70);
            ok = shoot("editor-two-types-on");
            varnock::setPlainValue(*processor.parameters, "TypeA power", 0.0f);
            varnock::setPlainValue(*processor.parameters, "TypeB power", 0.0f);
            varnock::setPlainValue(*processor.parameters, "TypeC power", 1.0f);
        }

        // The preset browser on a small preset tree, the current preset's category open.
        if (ok)
        {
            editor->setSize(1100, 522);
            auto& manager = *processor.presetManager;
            for (const auto* path :
                 {"Bass/Deep Sub.rcp", "Bass/Round Low End.rcp", "Bass/Growl.rcp", "Drums/Room Smash.rcp",
                  "Drums/Snare Crack.rcp", "Vocals/Warm Lead.rcp", "User/My Mix Bus.rcp"})
            {
                const auto file = manager.presetRoot.getChildFile(path);
                file.getParentDirectory().createDirectory();
                manager.savePresetInternal(file);
            }
            manager.favorites->toggleFavorite(manager.presetRoot.getChildFile("Drums/Room Smash.rcp"));
            manager.loadPreset(manager.presetRoot.getChildFile("Bass/Round Low End.rcp"));
            manager.favorites->toggleFavorite(manager.presetRoot.getChildFile("Bass/Growl.rcp"));
            settle(600);
            editor->getPresetSelector().getNameBox().showMenu();
            settle(140);
            ok = shoot("editor-browser");
            editor->getPresetSelector().getNameBox().hideMenu();
        }

        // A long catalogue: both lists scroll, the current preset deep in a long category.
        if (ok)
        {
            auto& manager = *processor.presetManager;
            for (const auto* category : {"Guitars", "Keys", "Mix Bus", "Synths"})
            {
                const auto file = manager.presetRoot.getChildFile(juce::String(category) + "/Starter.rcp");
                file.getParentDirectory().createDirectory();
                manager.savePresetInternal(file);
            }
            const char* names[] = {"Air Lift",        "Bright Glue",  "Crushed Room", "Dusty Tape",
                                   "Edge Of Breakup", "Fat Bottom",   "Glass Crunch", "Heavy Pump",
                                   "Iron Bus",        "Just A Touch", "Knock Out",    "Late Night Drive"};
            for (const auto* name : names)
            {
                const auto file = manager.presetRoot.getChildFile(juce::String("Mix Bus/") + name + ".rcp");
                manager.savePresetInternal(file);
            }
            manager.favorites->toggleFavorite(manager.presetRoot.getChildFile("Mix Bus/Iron Bus.rcp"));
            manager.loadPreset(manager.presetRoot.getChildFile("Mix Bus/Knock Out.rcp"));
            settle(600);
            editor->getPresetSelector().getNameBox().showMenu();
            settle(140);
            ok = shoot("editor-browser-long");
            editor->getPresetSelector().getNameBox().hideMenu();
            if (ok)
            {
                // The smallest window: the lists shrink with it.
                editor->setSize(550, 261);
                settle(70);
                editor->getPresetSelector().getNameBox().showMenu();
                settle(140);
                ok = shoot("editor-browser-long-0.50");
                editor->getPresetSelector().getNameBox().hideMenu();
                editor->setSize(1100, 522);
            }
        }

        // The OVX list open: it is a window of its own, so the picture puts it together with the
        // editor where the screen shows them.
        if (ok)
        {
            editor->addToDesktop(0);
            editor->setTopLeftPosition(40, 40);
            editor->setVisible(true);
            editor->toFront(true); // a popup list closes at once while no window of ours has the focus
            settle(70);
            juce::ComboBox* box = nullptr;
            for (auto* c : editor->getChildren())
                if (auto* combo = dynamic_cast<juce::ComboBox*>(c))
                    box = combo;
            ok = box != nullptr;
            if (!ok)
                std::cerr << "varnock-screenshot: no OVX box\n";
            if (ok)
            {
                box->showPopup();
                settle(200);
                juce::Component* popup = nullptr;
                auto& desktop = juce::Desktop::getInstance();
                for (int i = 0; i < desktop.getNumComponents(); ++i)
                    if (auto* c = desktop.getComponent(i); c != editor && c->isVisible())
                        popup = c;
                ok = popup != nullptr;
                if (!ok)
                    std::cerr << "varnock-screenshot: the OVX list did not open ("
                              << desktop.getNumComponents() << " windows)\n";
                if (ok)
                {
                    const auto editorArea = editor->getScreenBounds();
                    const auto popupArea = popup->getScreenBounds();
                    const auto all = editorArea.getUnion(popupArea);
                    juce::Image picture(juce::Image::ARGB, all.getWidth(), all.getHeight(), true);
                    {
                        juce::Graphics g(picture);
                        g.fillAll(juce::Colour(0xff303030));
                        g.drawImageAt(editor->createComponentSnapshot(editor->getLocalBounds()),
                                      editorArea.getX() - all.getX(), editorArea.getY() - all.getY());
                        const auto popupImage = popup->createComponentSnapshot(
                            popup->getLocalBounds(), true, popup->getDesktopScaleFactor());
                        g.drawImage(
                            popupImage,
                            popupArea.withPosition(popupArea.getPosition() - all.getPosition()).toFloat());
                    }
                    const auto file = outputFolder.getChildFile("editor-ovx-popup.png");
                    ok = writePng(picture, file);
                    if (ok)
                        std::cout << file.getFullPathName() << "\n";
                }
                box->hidePopup();
                settle(70);
            }
            editor->removeFromDesktop();
        }

        // And switched off, with the overlay that says so.
        if (ok)
        {
            editor->setSize(1100, 522);
            varnock::setPlainValue(*processor.parameters, "poweR power", 0.0f);
            varnock::runMessageLoopFor(100);
            ok = shoot("editor-bypassed");
            varnock::setPlainValue(*processor.parameters, "poweR power", 1.0f);
        }

        // Closed at an odd width and opened four times: it comes back at exactly that size.
        if (ok)
        {
            editor->setSize(701, juce::roundToInt(701 / editor->getConstrainer()->getFixedAspectRatio()));
            for (int i = 0; i < 4; ++i)
            {
                base.reset();
                base.reset(processor.createEditor());
            }
            editor = dynamic_cast<TessaroAudioProcessorEditor*>(base.get());
            ok = editor != nullptr;
            if (ok)
            {
                settle(70);
                ok = shoot("editor-reopened-" + juce::String(editor->getWidth()) + "x"
                           + juce::String(editor->getHeight()));
            }
        }
        status = ok ? 0 : 1;
    }

    scratch.deleteRecursively();
    return status;
}
