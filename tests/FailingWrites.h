#pragma once

#include <csignal>
#include <sys/resource.h>

// Makes every file write of this process (and of the processes it starts) fail beyond a few bytes,
// or beyond a given file size, as a full disk would. Root is not exempt from this limit, so it works
// wherever the tests run.
struct FailingWrites
{
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
    explicit FailingWrites(rlim_t maxFileBytes = 4)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = previous;
        tiny.rlim_cur = maxFileBytes;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FailingWrites()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
};
