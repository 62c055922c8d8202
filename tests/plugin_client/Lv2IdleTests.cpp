// The built LV2 loaded by a bare host of our own, as a console host (jalv with no window) loads it: no
// framework in this process, so every thread that appears belongs to the plug-in. Loaded and active,
// with nothing to do, those threads must sleep: the framework's plug-in message thread used to wake
// every millisecond for as long as the plug-in was loaded.

#include "BareLv2Host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Each thread of this process and how often it has blocked so far: every wake-up after a wait counts one.
std::map<std::string, long> threadWakeUps()
{
    std::map<std::string, long> result;
    if (auto* dir = opendir("/proc/self/task"))
    {
        while (auto* entry = readdir(dir))
        {
            const std::string tid = entry->d_name;
            if (tid == "." || tid == "..")
                continue;
            std::ifstream status("/proc/self/task/" + tid + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                    result[tid] = std::stol(line.substr(line.find(':') + 1));
        }
        closedir(dir);
    }
    return result;
}

std::string threadName(const std::string& tid)
{
    std::ifstream comm("/proc/self/task/" + tid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(Lv2Idle, TheLoadedPluginsThreadsSleepWhileIdle)
{
    bare_lv2::Library library(VARNOCK_LV2_PATH, VARNOCK_LV2_URI);
    ASSERT_NE(library.descriptor, nullptr) << library.error;
    const auto* descriptor = library.descriptor;

    bare_lv2::UridMap ids;
    LV2_URID_Map map{&ids, &bare_lv2::UridMap::map};
    const int32_t maxBlock = 512;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, ids(LV2_BUF_SIZE__maxBlockLength), sizeof(maxBlock), ids(LV2_ATOM__Int),
         &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* features[] = {&mapFeature, &boundedFeature, &optionsFeature, nullptr};

    const auto before = threadWakeUps();
    LV2_Handle instance = descriptor->instantiate(descriptor, 48000.0, VARNOCK_LV2_PATH, features);
    ASSERT_NE(instance, nullptr);
    descriptor->activate(instance);

    // The framework's parameter state flushes on a timer that slows down, step by step, to twice a
    // second once nothing changes; measure after it has.
    std::this_thread::sleep_for(7s);
    std::map<std::string, long> start;
    for (const auto& [tid, count] : threadWakeUps())
        if (before.count(tid) == 0)
            start[tid] = count;
    constexpr int seconds = 4;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // The framework's timer thread (which serves the parameter state's timer) looks at least every
    // 100 ms by its own design; every other thread of the plug-in, its message thread above all, waits
    // for work.
    long timerWakeUps = 0, otherWakeUps = 0;
    std::string perThread;
    for (const auto& [tid, count] : threadWakeUps())
        if (start.count(tid) != 0)
        {
            const auto name = threadName(tid);
            (name == "JUCE Timer" ? timerWakeUps : otherWakeUps) += count - start[tid];
            perThread += "\n  " + name + " (" + tid + "): " + std::to_string(count - start[tid]);
        }

    descriptor->deactivate(instance);
    descriptor->cleanup(instance);

    EXPECT_FALSE(start.empty()) << "the plug-in started no thread: is this the bundle the formats build?";
    EXPECT_LE(otherWakeUps, 4 * seconds) << "in " << seconds << " s:" << perThread;
    EXPECT_LE(timerWakeUps + otherWakeUps, 25 * seconds) << "in " << seconds << " s:" << perThread;
}
} // namespace
