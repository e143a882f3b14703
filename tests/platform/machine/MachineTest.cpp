/*
 * Checks the machine helpers against fake inputs and then the real host. `readSystemInfo` is fed
 * cpuinfo text and a cpufreq folder placed in a temp folder by `fakeSources`, and is then run once
 * on the real system and compared with `sysconf`. The clock test swaps in `fakeClock` through
 * `setClockSource`, so `fakeNow` must be set first, and `nullptr` restores the real clock. FFT
 * setups are made and destroyed over accepted and refused sizes. Thread names are checked both
 * through the pure cut and as the system reports them back.
 */
#include "platform/accelerate/FFTSetup.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/machine/SystemInfo.h"
#include "platform/machine/ThreadName.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>

namespace {

using gs::plat::readSystemInfo;
using gs::plat::SystemInfoSources;

// Two hyper-threads on one core and a second core: three processors, two physical cores.
constexpr const char* kCpuInfo =
    "processor\t: 0\nvendor_id\t: GenuineTest\nmodel name\t: Test CPU @ 3.00GHz\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 1\nvendor_id\t: GenuineTest\nmodel name\t: Test CPU @ 3.00GHz\nphysical id\t: 0\ncore id\t\t: 0\n\n"
    "processor\t: 2\nvendor_id\t: GenuineTest\nmodel name\t: Test CPU @ 3.00GHz\nphysical id\t: 0\ncore id\t\t: 1\n\n";

// Only names the cpufreq folder without creating it, so frequency tests create it themselves. A
// null `cpuInfo` leaves the cpuinfo file absent, which is how the missing-file case is built.
SystemInfoSources fakeSources(const char* cpuInfo)
{
    const auto folder = gs::test::makeTempDir("machine");
    SystemInfoSources sources{folder / "cpuinfo", folder / "cpufreq"};
    if (cpuInfo != nullptr) gs::test::writeFile(sources.cpuInfo, cpuInfo);
    return sources;
}

TEST(SystemInfo, ReadsProcessorFactsAndCountsDistinctCores)
{
    // The three processors carry only core ids 0 and 1, so distinct cores give 2 rather than 3,
    // while vendor and brand come from the repeated fields.
    const auto info = readSystemInfo(fakeSources(kCpuInfo));
    EXPECT_EQ(info.cpuVendor, "GenuineTest");
    EXPECT_EQ(info.cpuBrand, "Test CPU @ 3.00GHz");
    EXPECT_EQ(info.physicalCpu, 2);
    EXPECT_EQ(info.physicalCpuMax, 2);
    EXPECT_TRUE(info.model.empty());
}

TEST(SystemInfo, MissingOrForeignFilesLeaveFactsEmpty)
{
    // No cpuinfo, no cpufreq folder (a virtual machine or a foreign architecture).
    const auto missing = readSystemInfo(fakeSources(nullptr));
    EXPECT_TRUE(missing.cpuVendor.empty());
    EXPECT_EQ(missing.physicalCpu, 0);
    EXPECT_EQ(missing.cpuFrequency, 0u);

    // Lines without a colon and processors without core ids count nothing.
    const auto foreign = readSystemInfo(fakeSources("garbage line\nprocessor : 0\nFeatures : fp asimd\n\n"));
    EXPECT_TRUE(foreign.cpuBrand.empty());
    EXPECT_EQ(foreign.physicalCpu, 0);
}

// Worked case: "2400000" kHz times 1000 is 2,400,000,000 Hz. Spaces around the number are
// accepted, while a word, an empty file and a 20-digit value past 64 bits all give 0.
TEST(SystemInfo, FrequenciesComeFromCpufreqInHertz)
{
    // Guards the kHz-to-Hz conversion and the refusal of unreadable values.
    struct Case {
        const char* text;
        std::uint64_t hertz;
    } cases[] = {
        {"2400000\n", 2400000000u},
        {"  800000  \n", 800000000u},
        {"fast\n", 0},
        {"", 0},
        {"99999999999999999999\n", 0},
    };
    for (const Case& c : cases) {
        const auto sources = fakeSources(kCpuInfo);
        // `fakeSources` only names this folder, so it is created here before files are written
        // into it.
        std::filesystem::create_directories(sources.cpuFreqFolder);
        gs::test::writeFile(sources.cpuFreqFolder / "scaling_cur_freq", c.text);
        // The minimum file holds the same value in every case, so it shows the minimum is read
        // independently of the current value; no maximum file is written, so the maximum stays 0.
        gs::test::writeFile(sources.cpuFreqFolder / "cpuinfo_min_freq", "400000\n");
        const auto info = readSystemInfo(sources);
        EXPECT_EQ(info.cpuFrequency, c.hertz) << '"' << c.text << '"';
        EXPECT_EQ(info.cpuFrequencyMin, 400000000u);
        EXPECT_EQ(info.cpuFrequencyMax, 0u);
    }
}

TEST(SystemInfo, ReportsTheRealSystem)
{
    const auto info = readSystemInfo();
    // `rfind` with start 0 returns 0 only when `osVersion` begins with "Linux ".
    EXPECT_EQ(info.osVersion.rfind("Linux ", 0), 0u) << info.osVersion;
    EXPECT_FALSE(info.machine.empty());
    EXPECT_EQ(info.logicalCpu, sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(info.logicalCpuMax, sysconf(_SC_NPROCESSORS_CONF));
    EXPECT_GT(info.memorySize, 0u);
}

// Read by `fakeClock`, so the time it reports is whatever the test stored last.
std::uint64_t fakeNow = 0;
std::uint64_t fakeClock() noexcept
{
    return fakeNow;
}

// After `setClockSource(nullptr)` the real clock is back, and the check asks only that it is not
// behind the first reading.
TEST(MonotonicClock, AdvancesAndCanBeReplaced)
{
    const std::uint64_t first = gs::plat::monotonicNanoseconds();
    EXPECT_GE(gs::plat::monotonicNanoseconds(), first);

    fakeNow = 2000000001;
    gs::plat::setClockSource(&fakeClock);
    EXPECT_EQ(gs::plat::monotonicNanoseconds(), 2000000001u);
    gs::plat::setClockSource(nullptr);
    EXPECT_GE(gs::plat::monotonicNanoseconds(), first);
}

// Sizes 1 through 24 with radix 2 are made; 0, 25, a negative size and radix 3 give null.
TEST(FFTSetup, KeepsItsSizeAndRefusesWhatNoTransformServes)
{
    // Guards the handle's contract: a radix-2 size keeps its log2n; anything else is null.
    struct Case {
        std::int32_t log2n;
        std::int32_t radix;
        bool made;
    } cases[] = {{11, 2, true}, {14, 2, true}, {1, 2, true}, {24, 2, true},
                 {0, 2, false}, {25, 2, false}, {11, 3, false}, {-4, 2, false}};
    for (const Case& c : cases) {
        gs::plat::FFTSetup* setup = gs::plat::createFFTSetup(c.log2n, c.radix);
        EXPECT_EQ(setup != nullptr, c.made) << c.log2n << " radix " << c.radix;
        if (setup != nullptr) {
            EXPECT_EQ(setup->log2n, c.log2n);
        }
        // Also reached for refused cases, where `setup` is null.
        gs::plat::destroyFFTSetup(setup);
    }
}

}  // namespace

// Thread names are cut to 15 bytes, never inside a UTF-8 character, and the cut name is
// what the system then reports.
TEST(ThreadName, CutToFifteenBytesOnACharacterBoundary)
{
    // The six euro signs take 3 bytes each, 18 in all; five of them fill exactly 15 bytes, so the
    // sixth is dropped whole.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"com.example.quorivane.image-loader", "com.example.quo"},
        {"fourteen bytes\xC3\xA9", "fourteen bytes"},  // the é would end at byte 16
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const auto& [name, cut] : cases) EXPECT_EQ(gs::plat::cutThreadName(name), cut) << name;

    std::string seen;
    // The name is set from inside the new thread because `setCurrentThreadName` names the calling
    // thread; `seen` is read only after `join`, which orders the access.
    std::thread named([&] {
        gs::plat::setCurrentThreadName("com.example.quorivane.image-loader");
        // Zero-filled and larger than 15 bytes, so the reported name is always terminated.
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seen = buffer;
    });
    named.join();
    EXPECT_EQ(seen, "com.example.quo");
}
