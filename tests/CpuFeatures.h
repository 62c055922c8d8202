#pragma once

#include <fstream>
#include <string>

// Whether the kernel reports AVX2 for this processor (/proc/cpuinfo), read independently of the
// compiler's own check that the code under test relies on: where it does, the 256-bit loops must be in
// use, and a test that would otherwise skip fails instead.
inline bool cpuInfoReportsAvx2()
{
    std::ifstream cpuInfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuInfo, line);)
        if (line.rfind("flags", 0) == 0)
            return (line + " ").find(" avx2 ") != std::string::npos;
    return false;
}
