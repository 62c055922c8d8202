// The message thread the plug-in formats run on Linux when the host drives no event loop of its own
// (an LV2 plug-in with no window, in any host), compiled from the build's patched copy of the
// framework's plug-in client, exactly as the VST3 and LV2 wrappers include it. It must sleep while
// there is nothing to do, yet deliver everything the plug-in posts to it.

// GoogleTest comes first: the X headers the thread needs define names it uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace
{
using namespace std::chrono_literals;

// How often a thread of this process has blocked so far: each wake-up after a wait counts one.
long voluntarySwitches(pid_t tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    ADD_FAILURE() << "no context switch count for thread " << tid;
    return -1;
}

// Runs fn on the message thread and waits for it.
template <typename Fn> void onMessageThread(Fn&& fn)
{
    juce::WaitableEvent done;
    ASSERT_TRUE(juce::MessageManager::callAsync(
        [&]
        {
            fn();
            done.signal();
        }));
    ASSERT_TRUE(done.wait(10000)) << "the message thread did not run a posted call within 10 s";
}

// Waits, generously, until a condition holds; a delivery that never comes fails, a slow one does not.
template <typename Condition> bool eventually(Condition&& condition)
{
    for (int i = 0; i < 1000; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// What a plug-in instance holds: the framework initialised on the host's thread, then the shared
// message thread, which takes the message manager over.
class PluginMessageThread : public ::testing::Test
{
protected:
    using Thread = juce::SharedResourcePointer<juce::MessageThread>;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework =
        std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    std::unique_ptr<Thread> thread = std::make_unique<Thread>();

    ~PluginMessageThread() override
    {
        thread.reset(); // an instance lets its thread go before the framework
        framework.reset();
    }

    pid_t threadId()
    {
        pid_t tid = 0;
        onMessageThread([&] { tid = gettid(); });
        return tid;
    }
};

TEST_F(PluginMessageThread, SleepsWhileThereIsNothingToDo)
{
    const auto tid = threadId();
    ASSERT_NE(tid, gettid()) << "the plug-in's message thread should be a thread of its own";
    std::this_thread::sleep_for(200ms);

    const auto before = voluntarySwitches(tid);
    std::this_thread::sleep_for(3s);
    const auto wakeUps = voluntarySwitches(tid) - before;

    // Idle, it looks again at most twice a second; polling every millisecond would be about 3,000.
    EXPECT_LE(wakeUps, 12) << "the idle message thread woke " << wakeUps << " times in 3 s";
}

TEST_F(PluginMessageThread, DeliversTimersAsyncUpdatesAndParameterNotifications)
{
    // A timer, as the editor's meters and the preset browser use.
    struct CountingTimer : juce::Timer
    {
        std::atomic<int> calls{0}, offThread{0};
        void timerCallback() override
        {
            if (!juce::MessageManager::existsAndIsCurrentThread())
                ++offThread;
            ++calls;
        }
    } timer;
    onMessageThread([&] { timer.startTimer(20); });
    EXPECT_TRUE(eventually([&] { return timer.calls >= 10; })) << "timer calls: " << timer.calls;
    onMessageThread([&] { timer.stopTimer(); });
    EXPECT_EQ(timer.offThread, 0);

    // An async update triggered from another thread, as the audio thread does.
    struct Updater : juce::AsyncUpdater
    {
        std::atomic<int> calls{0}, offThread{0};
        void handleAsyncUpdate() override
        {
            if (!juce::MessageManager::existsAndIsCurrentThread())
                ++offThread;
            ++calls;
        }
    } updater;
    std::thread([&] { updater.triggerAsyncUpdate(); }).join();
    EXPECT_TRUE(eventually([&] { return updater.calls == 1; }));
    EXPECT_EQ(updater.offThread, 0);

    // A parameter moved by host automation on another thread reaches the control attached to it
    // on the message thread.
    juce::AudioParameterFloat parameter{juce::ParameterID{"crust", 1}, "CRUST", 0.0f, 100.0f, 0.0f};
    std::atomic<float> shown{-1.0f};
    std::atomic<int> offThread{0};
    std::unique_ptr<juce::ParameterAttachment> attachment;
    onMessageThread(
        [&]
        {
            attachment = std::make_unique<juce::ParameterAttachment>(
                parameter,
                [&](float value)
                {
                    if (!juce::MessageManager::existsAndIsCurrentThread())
                        ++offThread;
                    shown = value;
                });
            attachment->sendInitialUpdate();
        });
    EXPECT_TRUE(eventually([&] { return shown == 0.0f; }));
    std::thread([&] { parameter.setValueNotifyingHost(0.75f); }).join();
    EXPECT_TRUE(eventually([&] { return shown == 75.0f; })) << "the control shows " << shown.load();
    EXPECT_EQ(offThread, 0);
    onMessageThread([&] { attachment.reset(); });
}

// Delivery is prompt, not merely eventual: a thread that fell back to its half-second wait would pass the
// tests above. A call posted from another thread, a timer's first call and a call posted after a host's
// own loop has handed the thread back each arrive within milliseconds (the median of ten, well under
// 50 ms; the fallback would take about 250 ms on average).
TEST_F(PluginMessageThread, DeliversWithinMillisecondsWhateverPostsIt)
{
    struct OneShot : juce::Timer
    {
        std::atomic<bool>* done = nullptr;
        void timerCallback() override
        {
            stopTimer();
            *done = true;
        }
    } timer;
    struct Case
    {
        const char* what;
        std::function<void()> before;
        std::function<void(std::atomic<bool>&)> post;
    };
    const auto postFromAnotherThread = [](std::atomic<bool>& done)
    { std::thread([&] { juce::MessageManager::callAsync([&] { done = true; }); }).join(); };
    const Case cases[] = {
        {"a call posted from another thread", [] {}, postFromAnotherThread},
        {"a timer's first call", [] {},
         [&](std::atomic<bool>& done)
         {
             timer.done = &done;
             std::thread([&] { juce::MessageManager::callAsync([&] { timer.startTimer(1); }); }).join();
         }},
        {"a call posted after a host's own loop handed the thread back",
         []
         {
             juce::HostDrivenEventLoop hostLoop;
             hostLoop.processPendingEvents();
         },
         postFromAnotherThread},
    };
    for (const auto& c : cases)
    {
        std::vector<double> milliseconds;
        for (int round = 0; round < 10; ++round)
        {
            c.before();
            std::this_thread::sleep_for(20ms); // the thread back in its wait
            std::atomic<bool> done{false};
            const auto start = std::chrono::steady_clock::now();
            c.post(done);
            while (!done && std::chrono::steady_clock::now() - start < 2s)
                std::this_thread::sleep_for(100us);
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ASSERT_TRUE(done.load()) << c.what << ": nothing arrived within 2 s";
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        const double median = milliseconds[milliseconds.size() / 2];
        EXPECT_LT(median, 50.0) << c.what << " took " << median << " ms (median of ten)";
        std::cout << c.what << ": " << median << " ms median, " << milliseconds.back() << " ms at most\n";
    }
}

TEST_F(PluginMessageThread, HandsOverToAHostDrivenLoopAndComesBack)
{
    // A host that drives the events itself (an LV2 window with the idle interface) stops the thread
    // while it does, then starts it again.
    {
        juce::HostDrivenEventLoop hostLoop;
        std::atomic<bool> ran{false};
        ASSERT_TRUE(juce::MessageManager::callAsync([&] { ran = true; }));
        hostLoop.processPendingEvents();
        EXPECT_TRUE(ran) << "the host's loop did not dispatch what was posted";
    }

    std::atomic<bool> ranAgain{false};
    ASSERT_TRUE(juce::MessageManager::callAsync([&] { ranAgain = true; }));
    EXPECT_TRUE(eventually([&] { return ranAgain.load(); })) << "the restarted thread dispatches nothing";
    EXPECT_NE(threadId(), gettid());
}

TEST_F(PluginMessageThread, StopsWhenTheLastInstanceGoes)
{
    // Stopped while it waits: the thread must not be left waiting for ever (ctest's timeout catches
    // a hang), and a plug-in loaded after that gets a working thread again.
    std::this_thread::sleep_for(100ms);
    thread.reset();
    framework.reset();
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    thread = std::make_unique<Thread>();
    std::atomic<bool> ran{false};
    ASSERT_TRUE(juce::MessageManager::callAsync([&] { ran = true; }));
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
}
} // namespace
