#pragma once
// Facts about the machine, for the engine's start-up log: the operating system, the processor,
// the core counts, the clock frequencies and the memory. Built from uname(2), /proc/cpuinfo,
// sysconf and the cpufreq files when they exist; a fact the machine does not offer is empty or 0.

#include <cstdint>
#include <filesystem>
#include <string>

namespace gs::plat {

struct SystemInfo {
    std::string osVersion;          // system name and release, e.g. "Linux 6.1.0-18-amd64"
    std::string cpuVendor;          // "vendor_id"
    std::string cpuBrand;           // "model name"
    std::string machine;            // hardware name, e.g. "x86_64"
    std::string model;              // the machine's model name; Linux has none
    std::int64_t logicalCpu = 0;    // processors online
    std::int64_t logicalCpuMax = 0; // processors configured
    std::int64_t physicalCpu = 0;   // distinct (package, core) pairs of /proc/cpuinfo
    std::int64_t physicalCpuMax = 0;
    std::uint64_t cpuFrequency = 0;     // Hz
    std::uint64_t cpuFrequencyMin = 0;  // Hz
    std::uint64_t cpuFrequencyMax = 0;  // Hz
    std::uint64_t memorySize = 0;       // bytes of physical memory
};

// Where the processor facts are read; tests point them at files of their own.
struct SystemInfoSources {
    std::filesystem::path cpuInfo = "/proc/cpuinfo";
    std::filesystem::path cpuFreqFolder = "/sys/devices/system/cpu/cpu0/cpufreq";
};

// Reads the facts afresh. Missing or unreadable files leave their facts empty. [any thread
// but the audio thread: it reads files]
SystemInfo readSystemInfo(const SystemInfoSources& sources = {});

}  // namespace gs::plat
