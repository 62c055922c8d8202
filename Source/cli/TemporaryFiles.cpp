#include "cli/TemporaryFiles.h"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <signal.h>
#include <unistd.h>

namespace varnock::render
{
namespace
{
bool allHex(const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly("0123456789abcdefABCDEF");
}

// Whether a process of this id still runs (one of another user counts as running).
bool processRuns(const juce::String& digits)
{
    const auto pid = digits.getLargeIntValue();
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || juce::String(pid) != digits)
        return false;
    return ::kill((pid_t)pid, 0) == 0 || errno != ESRCH;
}
} // namespace

juce::File temporaryOutputFor(const juce::File& output)
{
    // The process id tells a later run whether the file's writer is still at work.
    return output.getParentDirectory().getNonexistentChildFile(
        "." + output.getFileName() + "." + juce::String((int)::getpid()) + "." +
            juce::String::toHexString(juce::Random().nextInt()),
        ".tmp", false);
}

int removeStaleTemporaryFiles(const juce::File& output)
{
    const auto prefix = "." + output.getFileName() + ".";
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator
             it(output.getParentDirectory().getFullPathName().toStdString(), error),
         end;
         !error && it != end; it.increment(error))
    {
        const auto name = juce::String::fromUTF8(it->path().filename().c_str());
        std::error_code typeError;
        if (!name.startsWith(prefix) || !name.endsWith(".tmp") || !it->is_regular_file(typeError))
            continue;
        // ".OUT.<pid>.<hex>.tmp", or ".OUT.<hex>.tmp" as renders wrote them before the id was added.
        const auto middle = name.substring(prefix.length(), name.length() - 4);
        const auto pid = middle.upToFirstOccurrenceOf(".", false, false);
        const auto random = middle.fromFirstOccurrenceOf(".", false, false);
        const bool withPid =
            middle.containsChar('.') && pid.isNotEmpty() && pid.containsOnly("0123456789") && allHex(random);
        const bool withoutPid = allHex(middle);
        if ((withPid && !processRuns(pid)) || (!withPid && withoutPid))
        {
            std::error_code removeError;
            if (std::filesystem::remove(it->path(), removeError))
                ++removed;
        }
    }
    return removed;
}

} // namespace varnock::render
