/*
 * Gathers machine facts from uname, sysconf, a cpuinfo text and three cpufreq files, each reader
 * leaving its fields empty or 0 when its source fails. The cpuinfo and cpufreq paths come from
 * SystemInfoSources, so tests can feed their own files; uname and sysconf always ask the running
 * system.
 */
#include "platform/machine/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <set>
#include <string_view>
#include <utility>

namespace gs::plat {

namespace {

// Strips spaces, tabs and line ends from both sides; an all-blank text gives an empty view.
std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A cpufreq file holds one number in kHz.
std::uint64_t readKilohertzAsHertz(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return 0;
    const std::string_view text = trim(line);
    std::uint64_t kilohertz = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kilohertz);
    // A non-number, or a value whose hertz would overflow 64 bits, reads as 0 like a missing file;
    // e.g. 2400000 kHz gives 2400000000 Hz.
    if (error != std::errc{} || kilohertz > UINT64_MAX / 1000) return 0;
    return kilohertz * 1000;
}

void readCpuInfo(const std::filesystem::path& file, SystemInfo& info)
{
    std::ifstream in(file);
    std::string line;
    // Cores are counted as distinct (physical id, core id) pairs, so hyperthreads sharing a core
    // count once.
    std::set<std::pair<std::string, std::string>> cores;
    std::string package;
    std::string core;
    const auto finishProcessor = [&] {
        if (!package.empty() && !core.empty()) cores.emplace(package, core);
        package.clear();
        core.clear();
    };
    while (in && std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            // A blank line ends a processor block; other lines without a colon are skipped.
            if (trim(line).empty()) finishProcessor();
            continue;
        }
        const std::string_view key = trim(std::string_view(line).substr(0, colon));
        const std::string_view value = trim(std::string_view(line).substr(colon + 1));
        // Vendor and brand keep the first processor's values.
        if (key == "vendor_id" && info.cpuVendor.empty()) info.cpuVendor = value;
        else if (key == "model name" && info.cpuBrand.empty()) info.cpuBrand = value;
        else if (key == "physical id") package = value;
        else if (key == "core id") core = value;
    }
    // The last block may end without a blank line.
    finishProcessor();
    info.physicalCpu = static_cast<std::int64_t>(cores.size());
    info.physicalCpuMax = info.physicalCpu;
}

std::int64_t positiveSysconf(int name)
{
    const long value = sysconf(name);
    return value > 0 ? value : 0;
}

}  // namespace

SystemInfo readSystemInfo(const SystemInfoSources& sources)
{
    SystemInfo info;
    utsname names{};
    if (uname(&names) == 0) {
        info.osVersion = std::string(names.sysname) + " " + names.release;
        info.machine = names.machine;
    }
    readCpuInfo(sources.cpuInfo, info);
    info.logicalCpu = positiveSysconf(_SC_NPROCESSORS_ONLN);
    info.logicalCpuMax = positiveSysconf(_SC_NPROCESSORS_CONF);
    info.cpuFrequency = readKilohertzAsHertz(sources.cpuFreqFolder / "scaling_cur_freq");
    info.cpuFrequencyMin = readKilohertzAsHertz(sources.cpuFreqFolder / "cpuinfo_min_freq");
    info.cpuFrequencyMax = readKilohertzAsHertz(sources.cpuFreqFolder / "cpuinfo_max_freq");
    const auto pages = static_cast<std::uint64_t>(positiveSysconf(_SC_PHYS_PAGES));
    const auto pageSize = static_cast<std::uint64_t>(positiveSysconf(_SC_PAGESIZE));
    // A missing page count or page size gives 0 bytes.
    info.memorySize = pages * pageSize;
    return info;
}

}  // namespace gs::plat
