#pragma once

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <memory>

// A periodic callback on the message thread with the framework Timer's calls (startTimer, stopTimer,
// getTimerInterval, isTimerRunning, timerCallback), for the window's display tick.
//
// On Linux it is a timer descriptor watched by the run loop itself (in a plug-in, the host's run loop
// or the idle calls that drive it): one wake-up of the message thread per tick. A framework Timer costs
// the framework's timer thread two wake-ups more per tick (its own timeout, then the message thread's
// answer) plus one each time the period changes, about as much again as the tick itself. Where no
// descriptor can be had, it falls back to a framework Timer.
class DisplayClock
{
public:
    DisplayClock() = default;
    virtual ~DisplayClock() { release(); }

    virtual void timerCallback() = 0;

    // Like Timer::startTimer: the first callback comes one period from now.
    void startTimer(int periodMs)
    {
        if (periodMs <= 0)
        {
            stopTimer();
            return;
        }
        interval = periodMs;
#if JUCE_LINUX || JUCE_BSD
        if (openDescriptor())
        {
            itimerspec timing{};
            timing.it_interval.tv_sec = periodMs / 1000;
            timing.it_interval.tv_nsec = (long)(periodMs % 1000) * 1000000L;
            timing.it_value = timing.it_interval;
            if (timerfd_settime(descriptor, 0, &timing, nullptr) == 0)
                return;
        }
#endif
        fallback.startTimer(periodMs);
    }

    void stopTimer()
    {
        interval = 0;
        fallback.stopTimer();
#if JUCE_LINUX || JUCE_BSD
        if (descriptor >= 0)
        {
            const itimerspec disarmed{};
            timerfd_settime(descriptor, 0, &disarmed, nullptr);
        }
#endif
    }

    int getTimerInterval() const noexcept
    {
        return interval;
    }
    bool isTimerRunning() const noexcept
    {
        return interval > 0;
    }

private:
    struct Fallback : juce::Timer
    {
        explicit Fallback(DisplayClock& c) : clock(c) {}
        void timerCallback() override { clock.fire(); }
        DisplayClock& clock;
    };

    int interval = 0;
    Fallback fallback{*this};

    void fire()
    {
        if (interval > 0)
            timerCallback();
    }

#if JUCE_LINUX || JUCE_BSD
    int descriptor = -1;
    bool descriptorFailed = false;
    // Cleared when the clock goes: the run loop may hold a copy of the callback for a round of
    // descriptors in which an earlier callback deleted the clock.
    std::shared_ptr<DisplayClock*> alive = std::make_shared<DisplayClock*>(this);

    bool openDescriptor()
    {
        if (descriptor >= 0)
            return true;
        if (descriptorFailed)
            return false;
        descriptor = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (descriptor < 0)
        {
            descriptorFailed = true;
            return false;
        }
        // Registered once for the clock's life: each change of the run loop's descriptors makes a
        // plug-in wrapper register them all with the host again.
        juce::LinuxEventLoop::registerFdCallback(descriptor,
                                                 [clock = alive](int fd)
                                                 {
                                                     if (*clock == nullptr)
                                                         return;
                                                     // One read takes every expiration since the last:
                                                     // ticks missed while the thread was busy are not
                                                     // made up, like a late Timer's.
                                                     std::uint64_t expirations = 0;
                                                     if (read(fd, &expirations, sizeof(expirations)) > 0)
                                                         (*clock)->fire();
                                                 });
        return true;
    }

    void release()
    {
        fallback.stopTimer();
        *alive = nullptr;
        if (descriptor >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback(descriptor);
            close(descriptor);
            descriptor = -1;
        }
    }
#else
    void release()
    {
        fallback.stopTimer();
    }
#endif

    JUCE_DECLARE_NON_COPYABLE(DisplayClock)
};
