#include "EditorFixture.h"

#include "editor/DesktopScale.h"
#include "widgets/EditorArt.h"

#include <atomic>
#include <optional>
#include <thread>

using namespace guitest;

namespace
{
float averageBrightness(const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            sum += image.getPixelAt(x, y).getBrightness();
    return (float)(sum / ((image.getHeight() / 3 + 1) * (image.getWidth() / 3 + 1)));
}

struct DesignChild
{
    const char* name;
    juce::Rectangle<int> bounds;
};

const DesignChild namedChildren[] = {
    {"Knob1", {260, 175, 182, 175}},
    {"Knob2", {657, 172, 180, 179}},
    {"Knob3", {139, 194, 79, 77}},
    {"Knob4", {163, 331, 80, 81}},
    {"Knob5", {881, 192, 80, 78}},
    {"Knob6", {855, 333, 80, 79}},
    {"Knob7", {463, 309, 54, 55}},
    {"Knob8", {580, 309, 53, 54}},
    {"AttacK Button", {739, 412, 57, 32}},
    {"phasE Button", {534, 321, 30, 19}},
    {"TypeA Button", {404, 378, 60, 59}},
    {"TypeB Button", {480, 375, 61, 61}},
    {"TypeC Button", {557, 375, 62, 62}},
    {"TypeD Button", {636, 376, 62, 62}},
    {"A", {744, 20, 38, 38}},
    {"B", {786, 20, 38, 38}},
    {"AG", {975, 20, 48, 38}},
};
} // namespace

TEST_F(EditorWindow, OpensAtThreeQuartersWithoutSettingsAndKeepsTheLastSize)
{
    ASSERT_FALSE(commonSettings.exists());
    {
        auto editor = open();
        EXPECT_EQ(editor->getWidth(), 825);
        EXPECT_EQ(editor->getHeight(), 392) << "the height the resize corner gives that width";
        auto* status = findChild<juce::Label>(*editor);
        ASSERT_NE(status, nullptr);
        // The layout's font from the very first paint: 19.2 x 0.75.
        EXPECT_NEAR(status->getFont().getHeight(), 14.4f, 1e-4f);
    }
    EXPECT_DOUBLE_EQ(storedRatio(), 0.75);

    {
        auto editor = open();
        editor->setSize(1100, 522);
    } // closing saves at once, not after the three-second delay
    EXPECT_DOUBLE_EQ(storedRatio(), 1.0);

    {
        auto editor = open();
        EXPECT_EQ(editor->getWidth(), 1100);
        EXPECT_EQ(editor->getHeight(), 522);
    }
}

// A plug-in window whose host gives no scale follows the desktop's, so that it opens at the same apparent
// size as on an unscaled desktop; a scale the host gives wins; the stored ratio keeps meaning the apparent
// size (the logical width), and the art is prepared at the pixels shown.
TEST_F(EditorWindow, OpensAtTheDesktopsScaleUnlessTheHostGivesOne)
{
    // What the wrapper says of the host's scale: nothing (the VST3 wrapper), or whether the host gave one
    // (the LV2 client), so that an explicit 1 from the host is kept.
    enum class Wrapper
    {
        saysNothing,
        saysWhether
    };
    struct Case
    {
        std::optional<float> host;
        float desktop, expected;
        Wrapper wrapper = Wrapper::saysNothing;
    };
    const Case cases[] = {{std::nullopt, 1.0f, 1.0f},
                          {std::nullopt, 1.5f, 1.5f},
                          {std::nullopt, 2.0f, 2.0f},
                          {1.25f, 1.0f, 1.25f},
                          {1.25f, 1.5f, 1.25f},
                          {1.25f, 2.0f, 1.25f},
                          {2.0f, 1.0f, 2.0f},
                          {std::nullopt, 2.0f, 2.0f, Wrapper::saysWhether},
                          {1.0f, 2.0f, 1.0f, Wrapper::saysWhether},
                          {1.25f, 2.0f, 1.25f, Wrapper::saysWhether}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("host " + (c.host ? juce::String(*c.host) : juce::String("none")) + ", desktop " +
                     juce::String(c.desktop) + (c.wrapper == Wrapper::saysWhether ? ", wrapper says" : ""));
        varnock::overrideDesktopScaleFactor(c.desktop);
        auto editor = open();
        if (c.wrapper == Wrapper::saysWhether)
            varnock::noteWhetherHostGaveScale(*editor, c.host.has_value());
        // The wrappers pass 1 when the host gives nothing.
        editor->setScaleFactor(c.host.value_or(1.0f));
        const auto shown = editor->getBoundsInParent(); // the window's size in the host, scale included
        EXPECT_EQ(editor->getWidth(), 825) << "the logical size is the stored one";
        EXPECT_NEAR((float)shown.getWidth(), 825.0f * c.expected, 1.0f);
        EXPECT_NEAR((float)shown.getHeight(), 392.0f * c.expected, 1.0f);
        EXPECT_NEAR(juce::Component::getApproximateScaleFactorForComponent(editor.get()), c.expected, 1e-4f)
            << "the art is prepared at the pixels shown";
    }
    varnock::overrideDesktopScaleFactor(1.0f); // the scale every other window test opens at
    EXPECT_DOUBLE_EQ(storedRatio(), 0.75);
}

TEST_F(EditorWindow, AStoredRatioWinsOverTheLimitsFirstLayout)
{
    {
        juce::PropertiesFile file(commonSettings, PluginPreferences::makeOptions(true));
        file.setValue("sizeRatio", 1.2);
    }
    auto editor = open();
    EXPECT_EQ(editor->getWidth(), 1320);
    EXPECT_EQ(editor->getHeight(), 626);
}

TEST_F(EditorWindow, TwoOpenWindowsShareOneSettingsObject)
{
    auto first = open();
    auto second = open();
    second->setSize(1650, 783);
    first.reset(); // the first window's close must not write its own stale copy over the second's
    EXPECT_DOUBLE_EQ(storedRatio(), 1.5);
}

TEST_F(EditorWindow, ResizingKeepsTheAspectAndLimitsAndScalesEveryChild)
{
    auto editor = open();

    struct Case
    {
        juce::Rectangle<int> requested;
        int width; // 0: any width, as long as the aspect and the limits hold
    };
    const Case cases[] = {
        {{0, 0, 1100, 522}, 1100}, {{0, 0, 5000, 3000}, 1650}, // clamped to one and a half
        {{0, 0, 100, 50}, 550},                                // and to one half
        {{0, 0, 880, 418}, 0},     {{0, 0, 880, 900}, 0},      // the constrainer picks a side
        {{0, 0, 1300, 400}, 0},
    };
    for (const auto& c : cases)
    {
        editor->setBoundsConstrained(c.requested);
        if (c.width > 0)
        {
            ASSERT_EQ(editor->getWidth(), c.width) << c.requested.toString();
        }
        ASSERT_GE(editor->getWidth(), 550);
        ASSERT_LE(editor->getWidth(), 1650);
        ASSERT_NEAR(editor->getHeight(), editor->getWidth() * 522.0 / 1100.0, 1.0) << c.requested.toString();

        const float r = (float)editor->getWidth() / 1100.0f;

        for (const auto& child : namedChildren)
        {
            auto* component = childNamed(*editor, child.name);
            ASSERT_NE(component, nullptr) << child.name;
            EXPECT_EQ(component->getBounds(), child.bounds) << child.name;
            EXPECT_TRUE(component->getTransform() == juce::AffineTransform::scale(r)) << child.name;
            const auto onScreen = component->getBoundsInParent();
            EXPECT_NEAR(onScreen.getX(), child.bounds.getX() * r, 1.0f) << child.name;
            EXPECT_NEAR(onScreen.getRight(), child.bounds.getRight() * r, 1.0f) << child.name;
            EXPECT_NEAR(onScreen.getBottom(), child.bounds.getBottom() * r, 1.0f) << child.name;
        }

        auto* status = findChild<juce::Label>(*editor);
        EXPECT_EQ(status->getBounds(),
                  juce::Rectangle<int>((int)(124 * r), (int)(480 * r), (int)(840 * r), (int)(30 * r)));
        EXPECT_TRUE(status->getTransform().isIdentity());
        EXPECT_NEAR(status->getFont().getHeight(), 19.2f * r, 1e-3f);

        auto* corner = findChild<juce::ResizableCornerComponent>(*editor);
        ASSERT_NE(corner, nullptr);
        EXPECT_EQ(corner->getBounds(),
                  juce::Rectangle<int>(editor->getWidth() - 18, editor->getHeight() - 18, 18, 18));
        EXPECT_TRUE(corner->getTransform().isIdentity());
    }
}

TEST_F(EditorWindow, KnobsTakeTheirParametersRangesAndDefaults)
{
    auto editor = open();
    for (int i = 0; i < 8; ++i)
    {
        const auto& row = varnock::parameterTable[(size_t)i];
        auto* knob = dynamic_cast<juce::Slider*>(childNamed(*editor, "Knob" + juce::String(i + 1)));
        ASSERT_NE(knob, nullptr) << row.id;
        EXPECT_EQ(knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag) << row.id;
        EXPECT_FLOAT_EQ((float)knob->getMinimum(), row.start) << row.id;
        EXPECT_FLOAT_EQ((float)knob->getMaximum(), row.end) << row.id;
        EXPECT_FLOAT_EQ((float)knob->getDoubleClickReturnValue(), row.defaultValue) << row.id;
        EXPECT_FLOAT_EQ((float)knob->getValue(), row.defaultValue) << row.id;
    }
}

TEST_F(EditorWindow, BypassOverlayFollowsPowerAndEveryUserSwitchIsOneUndoStep)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    const auto look = [&]
    { return averageBrightness(editor->createComponentSnapshot(editor->getLocalBounds())); };
    const auto lit = look();
    auto& bypass = *textButton(*editor, "BYPASS");
    const juce::Point<float> bare(20.0f, 300.0f); // no control there at any scale
    ASSERT_EQ(editor->getComponentAt(bare.toInt()), editor.get());
    auto& mix = *childNamed(*editor, "Knob7");
    const auto undoCount = [&] { return editor->undoHistory().undoSteps().size(); };

    struct Step
    {
        const char* what;
        std::function<void()> act;
        float power;  // afterwards
        size_t steps; // undo steps it adds
    };
    const Step steps[] = {
        {"BYPASS clicked", [&] { mouse.click(centreOf(*editor, bypass)); }, 0.0f, 1},
        {"a control under the cover works as usual",
         [&] { mouse.click(centreOf(*editor, mix), juce::ModifierKeys(juce::ModifierKeys::altModifier)); },
         0.0f, 0},
        {"a click on the bare, darkened window", [&] { mouse.click(bare); }, 1.0f, 1},
        {"a click on the bare window while playing", [&] { mouse.click(bare); }, 1.0f, 0},
        {"the host switches it off", [&] { parameter(varnock::pPower).setValueNotifyingHost(0.0f); }, 0.0f,
         0},
        {"and on", [&] { parameter(varnock::pPower).setValueNotifyingHost(1.0f); }, 1.0f, 0},
        {"BYPASS twice",
         [&]
         {
             mouse.click(centreOf(*editor, bypass));
             mouse.click(centreOf(*editor, bypass));
         },
         1.0f, 2},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        const auto before = undoCount();
        step.act();
        EXPECT_EQ(plain(varnock::pPower), step.power);
        const bool off = step.power < 0.5f;
        // The window's timer notices; when nothing is to change, one run of it shows that.
        pumpUntil([&] { return editor->isShowingBypassOverlay() == off; });
        editor->timerCallback();
        EXPECT_EQ(editor->isShowingBypassOverlay(), off);
        if (off)
            EXPECT_LT(look(), lit * 0.5f);
        else
            EXPECT_NEAR(look(), lit, 0.01f);
        EXPECT_EQ(undoCount(), before + step.steps);
    }
}

TEST_F(EditorWindow, TypeButtonsSelectExactlyOneAndLightTheOneThatSounds)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    const varnock::ParamIndex ids[] = {varnock::pTypeA, varnock::pTypeB, varnock::pTypeC, varnock::pTypeD};
    auto typeButton = [&](int i) -> juce::Component&
    { return *childNamed(*editor, juce::String("Type") + (char)('A' + i) + " Button"); };
    auto states = [&]
    {
        juce::String s;
        for (auto id : ids)
            s << (plain(id) > 0.5f ? "1" : "0");
        return s;
    };
    const auto undoCount = [&] { return editor->undoHistory().undoSteps().size(); };
    ASSERT_EQ(states(), "1000");

    // A click leaves exactly the clicked TYPE on, as one undo step (none when it is on already). A host
    // setting TYPEs: the window writes none of the others and lights the one that sounds (II, III, IV
    // in that precedence, I when none of them is on).
    struct Step
    {
        int click; // -1: the host sets `host` instead
        const char* host;
        const char* states; // afterwards
        int lit;
        size_t steps;
    };
    const Step steps[] = {
        {1, nullptr, "0100", 1, 1}, {1, nullptr, "0100", 1, 0}, {2, nullptr, "0010", 2, 1},
        {-1, "1010", "1010", 2, 0}, {-1, "0101", "0101", 1, 0}, {-1, "0011", "0011", 2, 0},
        {-1, "1001", "1001", 3, 0}, {-1, "1111", "1111", 1, 0}, {-1, "0000", "0000", 0, 0},
        {-1, "1111", "1111", 1, 0}, {0, nullptr, "1000", 0, 1}, {-1, "1111", "1111", 1, 0},
        {1, nullptr, "0100", 1, 1}, // the one that sounded already: the others go off
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(juce::String(step.click) + " " + (step.host != nullptr ? step.host : ""));
        const auto before = undoCount();
        if (step.click >= 0)
            mouse.click(centreOf(*editor, typeButton(step.click)));
        else
            for (int i = 0; i < 4; ++i)
                parameter(ids[i]).setValueNotifyingHost(step.host[i] == '1' ? 1.0f : 0.0f);
        pump(5);
        EXPECT_EQ(states(), step.states);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dynamic_cast<juce::Button&>(typeButton(i)).getToggleState(), i == step.lit)
                << "TYPE " << i + 1;
        EXPECT_EQ(undoCount(), before + step.steps);
    }
}

TEST_F(EditorWindow, NeedleAndMeterFollowTheOutput)
{
    auto editor = open();
    auto* needle = findChild<FilmStripComponent>(*editor);
    auto* meter = findChild<TopBarMeter>(*editor);
    ASSERT_NE(needle, nullptr);
    ASSERT_NE(meter, nullptr);

    render(0.0f, 40); // let the gain ramps of a fresh processor settle

    // One loud block among many quiet small ones between two ticks still reaches the meter.
    meter->tick();
    render(0.9f, 1, 32);
    render(0.0f, 30, 32);
    meter->tick();
    EXPECT_GT(meter->channel(0).displayLevel, 0.3f);
    EXPECT_GT(meter->channel(1).peak, 0.3f);
    EXPECT_EQ(meter->channel(1).hold, varnock::MeterBallistics::holdTicks);

    // Squashed hard, the needle swings well away from rest.
    EXPECT_EQ(needle->currentFrame(), 0);
    varnock::setPlainValue(*processor->parameters, "knob2", 25.0f);
    varnock::setPlainValue(*processor->parameters, "knob1", 10.0f);
    render(0.9f, 40);
    EXPECT_GT(needle->currentFrame(), 30);

    // Switched off: the needle rests on its last frame and the meter falls away.
    varnock::setPlainValue(*processor->parameters, "poweR power", 0.0f);
    render(0.9f, 4);
    EXPECT_EQ(needle->currentFrame(), 128);
    for (int i = 0; i < 60; ++i)
        meter->tick();
    EXPECT_LT(meter->channel(0).displayLevel, 0.01f);
}

TEST_F(EditorWindow, TheDisplayTimerRestsInSilenceAndWakesForAudio)
{
    // One timer drives the needle and the meter: thirty ticks a second while they move, a few once
    // everything is at rest. Audio after a rest must bring both back at full pace, and silence must
    // let them fall back and the timer rest again.
    auto editor = openOnDesktop();
    const auto& activity = editor->activity();
    render(0.0f, 40);
    ASSERT_TRUE(
        pumpUntil([&] { return editor->getTimerInterval() == TessaroAudioProcessorEditor::restingPeriodMs; }))
        << "the timer keeps its full pace in silence";

    // Squashed hard by a loud programme: the needle swings and the meter rises, at full pace.
    varnock::setPlainValue(*processor->parameters, "knob2", 25.0f);
    varnock::setPlainValue(*processor->parameters, "knob1", 10.0f);
    auto* needle = findChild<FilmStripComponent>(*editor);
    auto* meter = findChild<TopBarMeter>(*editor);
    ASSERT_NE(needle, nullptr);
    ASSERT_NE(meter, nullptr);
    const auto framesBefore = activity.framesPainted;
    render(0.9f, 40);
    EXPECT_TRUE(pumpUntil(
        [&] { return editor->getTimerInterval() == TessaroAudioProcessorEditor::displayPeriodMs; }));
    EXPECT_TRUE(pumpUntil([&] { return meter->channel(0).displayLevel > 0.3f; }));
    EXPECT_GT(needle->currentFrame(), 30);
    EXPECT_TRUE(pumpUntil([&] { return activity.framesPainted > framesBefore; })) << "nothing was painted";

    // Silence again: the meter falls to nothing, the needle returns to rest, the timer rests.
    const auto ticksBefore = activity.ticks;
    render(0.0f, 400);
    EXPECT_TRUE(pumpUntil(
        [&] { return meter->channel(0).displayLevel < 0.001f && meter->channel(0).peak < 0.02f; }, 15000));
    EXPECT_EQ(needle->currentFrame(), 0);
    EXPECT_TRUE(pumpUntil(
        [&] { return editor->getTimerInterval() == TessaroAudioProcessorEditor::restingPeriodMs; }));
    EXPECT_GT(activity.ticks, ticksBefore + 30) << "the meter fell without ticks";
}

TEST_F(EditorWindow, EveryFrameReachesTheScreenWhileTheRefreshTimerRests)
{
    // The display tick paints its own frame before it returns; any other repaint (a value text, a
    // click) waits for the window's refresh timer, which slows down after each of the tick's paints and
    // must come back for it. A frame left unpainted shows the needle at an old value for seconds.
    auto editor = openOnDesktop();
    auto* needle = findChild<FilmStripComponent>(*editor);
    ASSERT_NE(needle, nullptr);
    const auto& activity = editor->activity();
    render(0.0f, 40);
    pump(300); // the first paint of the whole window goes out and the server takes it
    // Ticks by hand only: a running display tick would also paint whatever else waits.
    editor->stopTimer();

    varnock::setPlainValue(*processor->parameters, "knob2", 25.0f);
    varnock::setPlainValue(*processor->parameters, "knob1", 10.0f);
    for (const float amplitude : {0.9f, 0.0f, 0.9f})
    {
        SCOPED_TRACE(amplitude);
        const auto framesBefore = activity.framesPainted;
        const int frameBefore = needle->currentFrame();
        render(amplitude, 40);
        ASSERT_NE(needle->currentFrame(), frameBefore) << "the audio did not move the needle";
        editor->timerCallback();
        editor->stopTimer(); // the tick sets its own pace
        EXPECT_GT(activity.framesPainted, framesBefore) << "the tick left its frame for later";
        EXPECT_FALSE(needle->tick()) << "the needle painted is not the one the audio set";

        // As small as a value text: it goes through the connection, so the server owes no note of a
        // shared-memory frame when the next tick paints (with one owed, that tick's frame waits for
        // the refresh timer, which is right, but not what this checks).
        const auto framesThen = activity.framesPainted;
        editor->repaint(editor->getLocalBounds().removeFromBottom(20).withWidth(100));
        EXPECT_TRUE(pumpUntil([&] { return activity.framesPainted > framesThen; }, 1500))
            << "a repaint from outside the tick waited for the refresh timer's slow look";
    }
}

TEST_F(EditorWindow, SmallRepaintsPaintWhatAWholePaintShows)
{
    // The needle and the meter repaint small areas; the panel under them is drawn only where the paint
    // reaches. Each area must come out as a paint of the whole window shows it, at any window size and
    // display density.
    auto editor = openOnDesktop();
    for (const int width : {1100, 935})
        for (const float density : {1.0f, 2.0f})
        {
            SCOPED_TRACE(juce::String(width) + " wide, density " + juce::String(density));
            editor->setSize(width, width * TessaroAudioProcessorEditor::designHeight /
                                       TessaroAudioProcessorEditor::designWidth);
            editor->setScaleFactor(density);
            const auto whole = editor->createComponentSnapshot(editor->getLocalBounds(), true, density);

            const float r = editor->scale();
            const int top = (int)(TessaroAudioProcessorEditor::topBarHeight * r);
            const juce::Rectangle<int> areas[] = {
                juce::Rectangle<float>(521, 100, 56, 56)
                    .transformedBy(juce::AffineTransform::scale(r))
                    .getSmallestIntegerContainer(),
                juce::Rectangle<float>(62, 20, 120, 38)
                    .transformedBy(juce::AffineTransform::scale(r))
                    .getSmallestIntegerContainer(),
                {0, top - 1, editor->getWidth(), 3},
                // Bare panel (a child drawn with a fractional transform may differ by a pixel when its
                // drawing is clipped: the framework's own resampling, not the panel's).
                {(int)(40 * r), (int)(300 * r), 1, 1},
                {(int)(1050 * r) + 1, (int)(440 * r) + 1, 5, 3},
                {editor->getWidth() - 7, editor->getHeight() - 5, 7, 5},
            };
            juce::Image part(juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
            for (const auto& a : areas)
            {
                // One paint per area, as one repaint of it comes to the window.
                {
                    juce::Graphics g(part);
                    g.addTransform(juce::AffineTransform::scale(density));
                    g.reduceClipRegion(a);
                    editor->paintEntireComponent(g, true);
                }
                const auto pixels =
                    (a.toFloat() * density).getSmallestIntegerContainer().getIntersection(part.getBounds());
                int differing = 0;
                for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                    for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                        differing += part.getPixelAt(x, y) != whole.getPixelAt(x, y) ? 1 : 0;
                EXPECT_EQ(differing, 0) << a.toString();
            }
        }
}

TEST_F(EditorWindow, OpenedAndClosedManyTimesWhileAudioRuns)
{
    std::atomic<bool> running{true};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            for (int n = 0; running.load(); ++n)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(ch, i, 0.8f * std::sin(0.03f * (float)(n * 256 + i)));
                processor->processBlock(buffer, midi);
            }
        });

    for (int i = 0; i < 30; ++i)
    {
        auto editor = open();
        if (i % 2 == 0)
        {
            // A real window on the virtual display, as a host would show it.
            editor->addToDesktop(0);
            editor->setVisible(true);
        }
        editor->setSize(550 + 30 * i, (int)((550 + 30 * i) / 2.107));
        (void)editor->createComponentSnapshot(editor->getLocalBounds());
        pump(i % 3 == 0 ? 40 : 5);
    }

    running = false;
    audio.join();

    // Every window let go of the shared art and settings: none of them is still alive.
    juce::SharedResourcePointer<varnock::EditorArt> art;
    juce::SharedResourcePointer<EditorPreferences> settings;
    EXPECT_EQ(art.getReferenceCount(), 1);
    EXPECT_EQ(settings.getReferenceCount(), 1);
}

TEST(ValuePopup, TextsOfEveryKindOfKnob)
{
    struct Case
    {
        const char* suffix;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"", 5.0, "5.00 "}, // an empty suffix still leaves its space
        {" Hz", 250.0, "250.00 Hz"},  {" Hz ", 3500.0, "3.50 kHz"},
        {" Hz ", 1000.0, "1.00 kHz"}, {" Hz ", 999.99, "999.99 Hz"},
        {" %", 50.0, "50.00 %"},      {" dB", -3.0, "-3.00 dB"},
    };
    for (const auto& c : cases)
    {
        juce::Slider s;
        s.setRange(-100000.0, 100000.0);
        s.setTextValueSuffix(c.suffix);
        s.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(formatSliderValue(s), juce::String(c.text)) << c.value;
    }
}

TEST_F(EditorWindow, ReopensAtExactlyTheSizeItClosedAtAndClampsAStoredRatio)
{
    // Held open throughout, so the art stays decoded between the openings.
    auto holder = open();
    const double aspect = holder->getConstrainer()->getFixedAspectRatio();

    // Every allowed width, through the ratio as the settings file writes and reads it.
    for (int width = 550; width <= 1650; ++width)
    {
        const auto stored =
            juce::var(PluginPreferences::sizeRatioForWidth(width)).toString().getDoubleValue();
        const auto size = PluginPreferences::windowSizeFor(stored, aspect);
        ASSERT_EQ(size.width, width);
        ASSERT_EQ(size.height, juce::roundToInt(width / aspect));
    }

    // Real windows at a spread of widths, odd ones among them.
    for (const int width :
         {550, 551, 553, 699, 700, 701, 777, 825, 826, 999, 1001, 1100, 1237, 1333, 1571, 1649, 1650})
    {
        const int height = juce::roundToInt(width / aspect); // what the resize corner gives that width
        {
            auto editor = open();
            editor->setSize(width, height);
        }
        auto editor = open();
        ASSERT_EQ(editor->getWidth(), width);
        ASSERT_EQ(editor->getHeight(), height);
    }

    // Opened and closed again and again, it stays put.
    {
        auto editor = open();
        editor->setSize(700, juce::roundToInt(700 / aspect));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(open()->getWidth(), 700);

    struct Case
    {
        const char* stored;
        int width, height;
    };
    const Case cases[] = {{"0", 550, 261},        {"3.0", 1650, 783}, {"-1", 550, 261},
                          {"nonsense", 550, 261}, {"1", 1100, 522},   {"0.75", 825, 392}};
    for (const auto& c : cases)
    {
        holder.reset();
        {
            juce::PropertiesFile file(commonSettings, PluginPreferences::makeOptions(true));
            file.setValue("sizeRatio", c.stored);
            ASSERT_TRUE(file.save());
        }
        auto editor = open();
        EXPECT_EQ(editor->getWidth(), c.width) << c.stored;
        EXPECT_EQ(editor->getHeight(), c.height) << c.stored;
    }
}

TEST_F(EditorWindow, ThePanelIsPreparedAtTheDisplaysOwnPixels)
{
    auto editor = openOnDesktop();
    const int panelHeight =
        editor->getHeight() - (int)(TessaroAudioProcessorEditor::topBarHeight * editor->scale());
    editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(editor->preparedPanel().getWidth(), editor->getWidth());
    EXPECT_EQ(editor->preparedPanel().getHeight(), panelHeight);

    // A host that reports a high-density display scales the whole window by 2.
    editor->setScaleFactor(2.0f);
    editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(editor->preparedPanel().getWidth(), 2 * editor->getWidth());
    EXPECT_EQ(editor->preparedPanel().getHeight(), 2 * panelHeight);
}

TEST_F(EditorWindow, TheOversamplingListOpensAtTheSamePlaceBesideTheBoxAtEveryScale)
{
    auto editor = openOnDesktop();
    editor->toFront(true); // a popup list closes at once while no window of ours has the focus
    pump(50);
    auto* box = findChild<juce::ComboBox>(*editor);
    ASSERT_NE(box, nullptr);
    for (const double s : {0.5, 0.75, 1.0, 1.5})
    {
        SCOPED_TRACE(s);
        editor->setSize(juce::roundToInt(1100 * s), juce::roundToInt(522 * s));
        box->showPopup();
        pump(50);
        juce::Component* list = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent(i); c != editor.get() && c->isVisible())
                list = c;
        ASSERT_NE(list, nullptr);
        const auto boxArea = box->getScreenBounds();
        const auto listArea = list->getScreenBounds();
        EXPECT_NEAR(listArea.getY(), boxArea.getBottom(), 2.0)
            << "right below the box, not over or apart from it";
        // Across, where the screen leaves room for the 800-unit list (the framework keeps it on screen).
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        if (boxArea.getX() + (50 + 800) * s < screen.getRight() - 4)
        {
            EXPECT_NEAR(listArea.getX(), boxArea.getX() + 50 * s, 2.0);
        }
        box->hidePopup();
        pump(50);
    }
}

TEST_F(EditorWindow, EveryEnabledUndoAfterAnABSwitchChangesSomething)
{
    auto editor = openOnDesktop();
    SyntheticMouse mouse(*editor);
    auto& undo = *findChild<UndoIconButton>(*editor);
    auto& redo = *findChild<RedoIconButton>(*editor);
    auto& mix = *childNamed(*editor, "Knob7");

    mouse.drag(centreOf(*editor, mix), centreOf(*editor, mix).translated(0.0f, 40.0f)); // step 1, in A
    mouse.click(centreOf(*editor, *textButton(*editor, "B")));                          // B starts from here
    mouse.drag(centreOf(*editor, mix), centreOf(*editor, mix).translated(0.0f, 40.0f)); // step 2, in B
    mouse.click(centreOf(*editor, *textButton(*editor, "A"))); // back to step 1's state

    // Click UNDO and REDO while they are enabled: each click moves the settings.
    int clicks = 0;
    for (auto* arrow : std::initializer_list<HistoryIconButton*>{&undo, &redo})
        while (arrow->isEnabled() && clicks < 10)
        {
            const auto before = state();
            mouse.click(centreOf(*editor, *arrow));
            ++clicks;
            EXPECT_NE(state(), before) << (arrow == (HistoryIconButton*)&undo ? "UNDO " : "REDO ") << clicks;
        }
    EXPECT_GE(clicks, 2);
}
