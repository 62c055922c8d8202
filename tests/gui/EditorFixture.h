#pragma once

#include "../../tools/MessagePump.h"
#include "../ScratchFolder.h"

#include "editor/EditorPreferences.h"
#include "editor/TessaroAudioProcessorEditor.h"
#include "engine/TessaroAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace guitest
{
template <typename T> T* findChild(juce::Component& parent, std::function<bool(T&)> matches = nullptr)
{
    for (auto* c : parent.getChildren())
        if (auto* t = dynamic_cast<T*>(c))
            if (matches == nullptr || matches(*t))
                return t;
    return nullptr;
}

inline juce::Component* childNamed(juce::Component& parent, const juce::String& name)
{
    return findChild<juce::Component>(parent, [&](juce::Component& c) { return c.getName() == name; });
}

inline juce::TextButton* textButton(juce::Component& parent, const juce::String& text)
{
    return findChild<juce::TextButton>(parent,
                                       [&](juce::TextButton& b) { return b.getButtonText() == text; });
}

inline void pump(int milliseconds)
{
    varnock::runMessageLoopFor(milliseconds);
}

// Runs the message loop until the condition holds, for at most a few seconds: a busy machine may run a
// timer long after its period. Returns whether the condition came true.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMilliseconds;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump(5);
    }
    return true;
}

// The mouse of a real window on the virtual display: events go in through the window's peer, so the
// framework finds the component under the pointer, sends enter and exit, counts double clicks and
// applies every child's scale transform, as it does for a user.
class SyntheticMouse
{
public:
    explicit SyntheticMouse(juce::Component& window) : peer(*window.getPeer()) {}

    void moveTo(juce::Point<float> p) { send(p, {}); }

    void press(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        send(p, {});
        send(p, extra.withFlags(juce::ModifierKeys::leftButtonModifier));
    }
    void dragTo(juce::Point<float> p) { send(p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)); }
    void release(juce::Point<float> p) { send(p, {}); }

    void click(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        press(p, extra);
        release(p);
    }

    void doubleClick(juce::Point<float> p)
    {
        click(p);
        click(p);
    }

    // A press, a drag in small steps and a release.
    void drag(juce::Point<float> from, juce::Point<float> to, int steps = 8)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
            dragTo(from + (to - from) * ((float)i / (float)steps));
        release(to);
    }

    // One notch as a Linux mouse wheel reports it.
    void wheel(juce::Point<float> p, float deltaY = 50.0f / 256.0f)
    {
        send(p, {});
        juce::MouseWheelDetails w{0.0f, deltaY, false, false, false};
        peer.handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p, nextTime(), w);
    }

private:
    void send(juce::Point<float> p, juce::ModifierKeys mods)
    {
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                              juce::MouseInputSource::defaultPressure,
                              juce::MouseInputSource::defaultOrientation, nextTime());
    }

    juce::int64 nextTime() { return time = std::max(time + 1, juce::Time::currentTimeMillis()); }

    juce::ComponentPeer& peer;
    juce::int64 time = 0;
};

// The centre of a child in the window's own pixels, through the child's scale transform.
inline juce::Point<float> centreOf(juce::Component& window, juce::Component& child)
{
    return window.getLocalArea(&child, child.getLocalBounds()).toFloat().getCentre();
}

class EditorWindow : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    juce::File commonSettings = scratch / "common/VarnockV3.settings";
    std::unique_ptr<TessaroAudioProcessor> processor;

    void SetUp() override
    {
        EditorPreferences::useFiles(commonSettings, scratch / "user/VarnockV3.settings");
        processor = std::make_unique<TessaroAudioProcessor>(scratch / "presets");
        prepare(48000.0);
    }

    void prepare(double sampleRate)
    {
        processor->setRateAndBufferSizeDetails(sampleRate, 256);
        processor->prepareToPlay(sampleRate, 256);
    }

    std::unique_ptr<TessaroAudioProcessorEditor> open()
    {
        auto* editor = dynamic_cast<TessaroAudioProcessorEditor*>(processor->createEditor());
        EXPECT_NE(editor, nullptr);
        return std::unique_ptr<TessaroAudioProcessorEditor>(editor);
    }

    // The editor as a real window on the virtual display, as a host shows it.
    std::unique_ptr<TessaroAudioProcessorEditor> openOnDesktop()
    {
        auto editor = open();
        editor->addToDesktop(0);
        editor->setVisible(true);
        pump(20);
        return editor;
    }

    double storedRatio() const
    {
        juce::PropertiesFile file(commonSettings, PluginPreferences::makeOptions(true));
        return file.getDoubleValue("sizeRatio", -1.0);
    }

    juce::RangedAudioParameter& parameter(varnock::ParamIndex index)
    {
        return *processor->parameters->getParameter(varnock::paramId(index));
    }

    float plain(varnock::ParamIndex index) { return processor->rawParameters[(size_t)index]->load(); }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock m;
        processor->getStateInformation(m);
        return m;
    }

    void render(float amplitude, int blocks, int blockSize = 256)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(ch, i, amplitude * std::sin(0.05f * (float)(b * blockSize + i)));
            processor->processBlock(buffer, midi);
        }
    }
};
} // namespace guitest
