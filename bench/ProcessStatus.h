#pragma once
// What the kernel says of this process's memory, for the benchmarks that report a peak.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace gs::bench {

// A line "<key>: <n> kB" of /proc/self/status ("VmRSS", "VmHWM"), in bytes; 0 when missing.
inline std::uint64_t statusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10) * 1024;
    return 0;
}

}  // namespace gs::bench
