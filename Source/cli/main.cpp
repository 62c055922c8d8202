// varnock-render: runs audio files through the plug-in's processor from a terminal.
#include "cli/RenderJob.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
// A progress bar on stderr, only on a terminal and only once a render takes more than a moment.
class ProgressBar
{
public:
    void update(double fraction)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (!interactive || now - started < 400.0)
            return;
        const int percent = (int)(fraction * 100.0);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * width / 100;
        std::cerr << "\r[" << std::string((size_t)filled, '#') << std::string((size_t)(width - filled), '.')
                  << "] " << percent << "%" << std::flush;
        shown = true;
    }
    void finish()
    {
        if (shown)
            std::cerr << "\r" << std::string((size_t)width + 8, ' ') << "\r" << std::flush;
    }

private:
    const bool interactive = isatty(2) != 0;
    const double started = juce::Time::getMillisecondCounterHiRes();
    static constexpr int width = 40;
    int lastPercent = -1;
    bool shown = false;
};
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    const auto parsed = varnock::render::parseCommandLine(args);
    if (parsed.helpRequested)
    {
        std::cout << varnock::render::usage() << std::endl;
        return 0;
    }
    if (!parsed.ok)
    {
        std::cerr << "varnock-render: " << parsed.error << " (try --help)" << std::endl;
        return 2;
    }

    ProgressBar bar;
    const auto result = varnock::render::run(parsed.options, [&](double f) { bar.update(f); });
    bar.finish();
    if (!result.ok)
    {
        std::cerr << "varnock-render: " << result.error << std::endl;
        return 1;
    }
    std::cout << varnock::render::formatSummary(parsed.options, result.summary) << std::endl;
    return 0;
}
