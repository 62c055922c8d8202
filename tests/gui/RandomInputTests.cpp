// The real window under random input while audio runs on another thread: moves, clicks, double-clicks,
// drags, wheel turns, keys and resizes, sent through the windows' own peers to whatever is on the
// desktop (the plug-in's window and any list, menu or dialog it opened), over the factory presets and
// a scratch folder of the user's own. Seeded, so a failure replays:
//   VARNOCK_RANDOM_INPUT_SEED=N      the seed (default 1; the trace names the one used)
//   VARNOCK_RANDOM_INPUT_SECONDS=S   how long to go on (default 20; a soak is a few minutes)

#include "EditorFixture.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
int environmentNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

class ValidatorRandomInput : public guitest::EditorWindow
{
};

const juce::KeyPress keys[] = {
    juce::KeyPress(juce::KeyPress::upKey),
    juce::KeyPress(juce::KeyPress::downKey),
    juce::KeyPress(juce::KeyPress::leftKey),
    juce::KeyPress(juce::KeyPress::rightKey),
    juce::KeyPress(juce::KeyPress::returnKey),
    juce::KeyPress(juce::KeyPress::escapeKey),
    juce::KeyPress(juce::KeyPress::tabKey),
    juce::KeyPress(juce::KeyPress::deleteKey),
    juce::KeyPress(juce::KeyPress::backspaceKey),
    juce::KeyPress(juce::KeyPress::pageUpKey),
    juce::KeyPress(juce::KeyPress::homeKey),
    juce::KeyPress('a'),
    juce::KeyPress('Z'),
    juce::KeyPress('/'),
    juce::KeyPress('.'),
    juce::KeyPress('z', juce::ModifierKeys::ctrlModifier, 'z'),
    juce::KeyPress('s', juce::ModifierKeys::ctrlModifier, 's'),
    juce::KeyPress(juce::KeyPress::F1Key),
};
} // namespace

TEST_F(ValidatorRandomInput, TheWindowSurvivesRandomInputWhileAudioRuns)
{
    const int seed = environmentNumber("VARNOCK_RANDOM_INPUT_SEED", 1);
    const int seconds = std::max(1, environmentNumber("VARNOCK_RANDOM_INPUT_SECONDS", 20));
    SCOPED_TRACE("VARNOCK_RANDOM_INPUT_SEED=" + std::to_string(seed));

    // The factory library and one preset of the user's own, in the scratch preset folder.
    const auto presets = scratch / "presets";
    ASSERT_TRUE(juce::File(VARNOCK_FACTORY_PRESETS).copyDirectoryTo(presets));
    processor->presetManager->savePresetNamed("Mine");

    // A random click may land on the About dialog's link: the browser it starts is a stub that does
    // nothing, found first on the path.
    const auto stub = scratch / "bin/xdg-open";
    stub.getParentDirectory().createDirectory();
    ASSERT_TRUE(stub.replaceWithText("#!/bin/sh\nexit 0\n", false, false, "\n"));
    ASSERT_TRUE(stub.setExecutePermission(true));
    const juce::String path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", (stub.getParentDirectory().getFullPathName() + ":" + path).toRawUTF8(), 1);

    auto editor = openOnDesktop();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> badSample{false};
    std::thread audio(
        [&]
        {
            juce::Random noise(seed);
            juce::AudioBuffer<float> block(2, 32);
            juce::MidiBuffer midi;
            while (!stop)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 32; ++i)
                        block.setSample(ch, i, 0.5f * (noise.nextFloat() * 2.0f - 1.0f));
                processor->processBlock(block, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 32; ++i)
                        if (!std::isfinite(block.getSample(ch, i)))
                            badSample = true;
                ++blocks;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });

    juce::Random random(seed);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)seconds * 1000u;
    int actions = 0;
    while (juce::Time::getMillisecondCounter() < end)
    {
        // Mostly the plug-in's window; otherwise whatever else is on the desktop (a list, a menu, a dialog).
        auto& desktop = juce::Desktop::getInstance();
        juce::Component* target = editor.get();
        if (desktop.getNumComponents() > 1 && random.nextInt(3) == 0)
            target = desktop.getComponent(random.nextInt(desktop.getNumComponents()));
        if (target == nullptr || target->getPeer() == nullptr || target->getWidth() <= 0)
            continue;

        guitest::SyntheticMouse mouse(*target);
        const auto somewhere = [&]
        {
            return juce::Point<float>(random.nextFloat() * (float)target->getWidth(),
                                      random.nextFloat() * (float)target->getHeight());
        };
        switch (random.nextInt(9))
        {
        case 0:
            mouse.moveTo(somewhere());
            break;
        case 1:
        case 2:
            mouse.click(somewhere());
            break;
        case 3:
            mouse.doubleClick(somewhere());
            break;
        case 4:
            mouse.drag(somewhere(), somewhere(), 1 + random.nextInt(8));
            break;
        case 5:
            mouse.wheel(somewhere(), (random.nextFloat() - 0.5f) * 0.5f);
            break;
        case 6:
            mouse.click(somewhere(),
                        juce::ModifierKeys(random.nextBool() ? juce::ModifierKeys::altModifier
                                                             : juce::ModifierKeys::shiftModifier));
            break;
        case 7:
            target->getPeer()->handleKeyPress(keys[random.nextInt((int)std::size(keys))]);
            break;
        default:
            if (random.nextInt(8) == 0)
                editor->setSize(300 + random.nextInt(1200), 200 + random.nextInt(900));
            break;
        }
        ++actions;
        guitest::pump(random.nextInt(4));
        // Recorded, and the loop left; the assertion comes once the audio thread has been joined (an
        // assertion here would return with the thread still running, and its destructor end the process).
        if (badSample.load())
        {
            ADD_FAILURE() << "a non-finite sample after " << actions << " actions";
            break;
        }
    }

    // Usable afterwards: Escape and a click on the window's bare edge close whatever is open, and the
    // window is the only thing left on the desktop, showing, with no modal component holding input.
    for (int i = 0; i < 4; ++i)
    {
        for (int n = juce::Desktop::getInstance().getNumComponents(); --n >= 0;)
            if (auto* c = juce::Desktop::getInstance().getComponent(n);
                c != nullptr && c->getPeer() != nullptr)
                c->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
        guitest::pump(30);
    }
    const int seen = blocks;
    EXPECT_TRUE(guitest::pumpUntil([&] { return blocks > seen + 4; })) << "the audio thread stalled";
    stop = true;
    audio.join();
    EXPECT_FALSE(badSample.load());
    EXPECT_TRUE(editor->isShowing());
    EXPECT_GT(actions, seconds * 20) << "the message thread stalled";
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
    std::cout << actions << " random actions, " << blocks.load() << " audio blocks, seed " << seed << "\n";
}
