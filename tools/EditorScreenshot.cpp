// Writes the editor to PNG files at window scales 0.5, 0.75, 1.0 and 1.5 with the factory preset
// "Crunch Rhythm" loaded, after running loud audio through the processor so the needle and the
// meter show something; then with CRUST's value popup, with the About dialog open (at the design size
// and the smallest), with a question asked over it, at twice the display density, with two TYPEs on,
// with the preset browser open over the factory library (cropped to the browser, so its text stays
// readable where a page shows the picture small; and with a long User folder at the smallest size),
// with the OVX list open, switched off, and reopened at an odd width.
//
//   varnock-screenshot <output folder> [<factory preset folder>]
//
// The factory preset folder defaults to presets/ of the checkout the tool was built in (the folder
// above the build folder). Settings and presets go to a temporary folder, so the user's own are never
// touched. It needs an X display; without one it stops at once and says how to get a virtual one. The
// OVX list is a window of its own that the window manager keeps on the screen, so give the virtual
// display room for it to open where it does on a wide screen:
//
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/varnock-screenshot shots

#include "BareDisplay.h"
#include "MessagePump.h"
#include "editor/DesktopScale.h"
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
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: varnock-screenshot <output folder> [<factory preset folder>]\n";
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
    // Each picture's scale is the one it names, whatever the desktop says.
    varnock::overrideDesktopScaleFactor(1.0f);
    const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!outputFolder.createDirectory())
    {
        std::cerr << "varnock-screenshot: cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    const auto factory = argc == 3 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[2])
                                   : juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                                         .getParentDirectory()
                                         .getSiblingFile("presets");
    const auto shownPreset = factory.getChildFile("Guitars/Crunch Rhythm.rcp");
    if (!shownPreset.existsAsFile())
    {
        std::cerr << "varnock-screenshot: no factory preset " << shownPreset.getFullPathName()
                  << " (pass the factory preset folder as the second argument)\n";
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
        // The factory library as the install leaves it, and one of its presets loaded: the name box
        // then names what the panel shows.
        auto& manager = *processor.presetManager;
        for (const auto& category : factory.findChildFiles(juce::File::findDirectories, false))
            category.copyDirectoryTo(manager.presetRoot.getChildFile(category.getFileName()));
        const auto shown = manager.presetRoot.getChildFile("Guitars/Crunch Rhythm.rcp");
        manager.loadPreset(shown);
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
        auto shootArea = [&](const juce::String& name, juce::Rectangle<int> area)
        {
            const auto file = outputFolder.getChildFile(name + ".png");
            if (!writePng(editor->createComponentSnapshot(area), file))
            {
                std::cerr << "varnock-screenshot: cannot write " << file.getFullPathName() << "\n";
                return false;
            }
            std::cout << file.getFullPathName() << "\n";
            return true;
        };
        auto shoot = [&](const juce::String& name) { return shootArea(name, editor->getLocalBounds()); };
        // The open browser and the name box above it, with a margin of the window around them.
        auto shootBrowser = [&](const juce::String& name)
        {
            auto& nameBox = editor->getPresetSelector().getNameBox();
            auto area = editor->getLocalArea(&nameBox, nameBox.getLocalBounds());
            if (auto* menu = nameBox.getMenu())
            {
                area = area.getUnion(editor->getLocalArea(menu, menu->getLocalBounds()));
                auto& list = menu->getSubMenu();
                if (list.isVisible())
                    area = area.getUnion(editor->getLocalArea(&list, list.getLocalBounds()));
            }
            const int margin = editor->getWidth() / 50;
            return shootArea(name, area.expanded(margin).getIntersection(editor->getLocalBounds()));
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
            varnock::setPlainValue(*processor.parameters, "TypeD power", 0.0f);
            settle(70);
            ok = shoot("editor-two-types-on");
            manager.loadPreset(shown);
        }

        // The preset browser over the factory library, the current preset's category open and two
        // favourites hearted.
        if (ok)
        {
            editor->setSize(1100, 522);
            manager.favorites->toggleFavorite(manager.presetRoot.getChildFile("Drums/Drum Bus Glue.rcp"));
            manager.favorites->toggleFavorite(manager.presetRoot.getChildFile("Guitars/Fuzz Box.rcp"));
            manager.loadPreset(shown);
            settle(600);
            editor->getPresetSelector().getNameBox().showMenu();
            settle(140);
            ok = shootBrowser("editor-browser");
            editor->getPresetSelector().getNameBox().hideMenu();
        }

        // A long User folder beside the factory library: both lists scroll, the current preset deep in
        // the long list; at the design size and at the smallest window, where the lists shrink with it.
        if (ok)
        {
            const auto user = manager.presetRoot.getChildFile("User");
            user.createDirectory();
            for (int i = 1; i <= 16; ++i)
                manager.savePresetInternal(
                    user.getChildFile("My Preset " + juce::String(i).paddedLeft('0', 2) + ".rcp"));
            manager.loadPreset(manager.presetRoot.getChildFile("User/My Preset 14.rcp"));
            settle(600);
            editor->getPresetSelector().getNameBox().showMenu();
            settle(140);
            ok = shootBrowser("editor-browser-long");
            editor->getPresetSelector().getNameBox().hideMenu();
            if (ok)
            {
                editor->setSize(550, 261);
                settle(70);
                editor->getPresetSelector().getNameBox().showMenu();
                settle(140);
                ok = shoot("editor-browser-long-0.50");
                editor->getPresetSelector().getNameBox().hideMenu();
                editor->setSize(1100, 522);
            }
            manager.loadPreset(shown);
            settle(70);
        }

        // The OVX list open: it is a window of its own, so the picture puts it together with the
        // editor where the screen shows them, cropped to the box and the list.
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
                    // The top of the window from a little left of the box, and the list below it.
                    const auto boxArea = box->getScreenBounds();
                    const auto cropped = juce::Rectangle<int>::leftTopRightBottom(
                                             boxArea.getX() - 3 * boxArea.getWidth(), all.getY(),
                                             all.getRight(), popupArea.getBottom() + boxArea.getHeight())
                                             .getIntersection(all);
                    const auto file = outputFolder.getChildFile("editor-ovx-popup.png");
                    ok = writePng(picture.getClippedImage(cropped - all.getPosition()), file);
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
                ok = shoot("editor-reopened-" + juce::String(editor->getWidth()) + "x" +
                           juce::String(editor->getHeight()));
            }
        }
        status = ok ? 0 : 1;
    }

    scratch.deleteRecursively();
    return status;
}
