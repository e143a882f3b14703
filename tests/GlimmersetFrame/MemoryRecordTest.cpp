#include "GlimmersetFrame/GS_MemoryRecord.h"

#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The 24 bytes in front of a user block, read as raw memory: the layout is what is checked.
struct HeaderView {
    const char* tag;
    std::uint64_t size;
    std::uint32_t flag;
};

HeaderView readHeader(const void* block)
{
    const auto* bytes = static_cast<const unsigned char*>(block) - 24;
    HeaderView view{};
    std::memcpy(&view.tag, bytes, sizeof(view.tag));
    std::memcpy(&view.size, bytes + 8, sizeof(view.size));
    std::memcpy(&view.flag, bytes + 16, sizeof(view.flag));
    return view;
}

std::string hexLow32(const void* block)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(block)));
    return text;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::vector<std::string> linesContaining(const std::string& text, const std::string& needle)
{
    std::vector<std::string> result;
    for (const std::string& line : lines(text)) {
        if (line.find(needle) != std::string::npos) result.push_back(line);
    }
    return result;
}

// Blocks a child scenario leaves behind to be released after the exit report. It is built
// before every static of default priority, so it is destroyed after the allocator's
// registry has reported.
struct AfterExitReport {
    static constexpr int kCapacity = 300;
    void* blocks[kCapacity] = {};
    int count = 0;
    // Allocate one block first, which restarts the registry after the report.
    bool restartFirst = false;

    ~AfterExitReport()
    {
        void* fresh = restartFirst ? GS_MemoryRecord::allocate(32, "restart.cpp", 7) : nullptr;
        for (int i = 0; i < count; ++i) GS_MemoryRecord::release(blocks[i], "late.cpp", 1);
        if (fresh != nullptr) GS_MemoryRecord::release(fresh, "fresh.cpp", 2);
    }
};
__attribute__((init_priority(101))) AfterExitReport afterExitReport;

}  // namespace

// --- block layout ---------------------------------------------------------------------------

// Guards the alignment and the header for every tag length modulo 16 and a spread of sizes.
TEST(MemoryRecordLayout, BlocksAreAlignedAndCarryTheirHeader)
{
    const std::uint64_t sizes[] = {1, 7, 16, 24, 100, 4096};
    for (int nameLength = 1; nameLength <= 20; ++nameLength) {
        const std::string file = "dir/" + std::string(static_cast<std::size_t>(nameLength), 'f');
        for (std::uint64_t size : sizes) {
            SCOPED_TRACE(file + " size " + std::to_string(size));
            void* block = GS_MemoryRecord::allocate(size, file.c_str(), 42);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
            const HeaderView header = readHeader(block);
            EXPECT_EQ(std::string(header.tag), file.substr(4) + "-42");
            EXPECT_LE(header.tag + std::strlen(header.tag) + 1, static_cast<const char*>(block) - 24);
            EXPECT_EQ(header.size, size);
            EXPECT_EQ(header.flag, 0u);
            std::memset(block, 0xA5, size);  // the whole block is the caller's
            GS_MemoryRecord::release(block, "MemoryRecordTest.cpp", 1);
        }
    }
}

// Guards the tag: the base name of the source and the line, with the separator rules.
TEST(MemoryRecordLayout, TagIsBaseNameHyphenLine)
{
    struct Case {
        const char* file;
        int line;
        const char* tag;
    };
    const Case cases[] = {
        {"a/b/GS_Object.cpp", 42, "GS_Object.cpp-42"},
        {"GlimmersetFrame/GS_Object", 1991, "GS_Object-1991"},
        {"C:\\src\\GS_Types.cpp", 7, "GS_Types.cpp-7"},
        {"mixed/dir\\file.cpp", 3, "file.cpp-3"},
        {"plain.cpp", 0, "plain.cpp-0"},
        {"/abs", 1, "/abs-1"},       // a leading separator does not count
        {"dir/", 1, "dir/-1"},       // nor a trailing one
        {"a/b/", 5, "b/-5"},
        {"/a", 9, "/a-9"},           // shorter than 3 characters: used whole
        {"", 3, "-3"},
        {"neg.cpp", -12, "neg.cpp--12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        void* block = GS_MemoryRecord::allocate(8, c.file, c.line);
        ASSERT_NE(block, nullptr);
        EXPECT_STREQ(readHeader(block).tag, c.tag);
        GS_MemoryRecord::release(block, "MemoryRecordTest.cpp", 2);
    }
}

// --- refusals -------------------------------------------------------------------------------

TEST(MemoryRecordRefusals, ZeroBytesAndNullAreLoggedAndHarmless)
{
    void* block = reinterpret_cast<void*>(1);
    const std::string zero = gs::test::captureLog([&] { block = GS_MemoryRecord::allocate(0, "a/b/GS_Object.cpp", 42); });
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(zero, "Allocating 0 bytes in a/b/GS_Object.cpp - 42\n");

    const std::string null = gs::test::captureLog([] { GS_MemoryRecord::release(nullptr, "x/Caller.cpp", 9); });
    EXPECT_EQ(null, "freeing NULL in x/Caller.cpp 9\n");
}

TEST(MemoryRecordRefusalsDeathTest, ImpossibleSizeStopsWithOutOfMemory)
{
    // A size that cannot be satisfied must not wrap into a small allocation.
    EXPECT_DEATH(GS_MemoryRecord::allocate(UINT64_MAX - 8, "big.cpp", 1),
                 "Assert failed at GlimmersetFrame/GS_STD line 277: \"Out of Memory\\?\"");
}

// Sizes from outside input go through tryAllocate: a size the heap cannot give is logged
// and answered with null, and the process goes on.
TEST(MemoryRecordRefusals, TryAllocateRefusesWhatCannotBeHadAndGoesOn)
{
    void* block = reinterpret_cast<void*>(1);
    const std::string log = gs::test::captureLog([&] { block = GS_MemoryRecord::tryAllocate(UINT64_MAX - 8, "dir/big.cpp", 5); });
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(log, "Could not allocate 18446744073709551607 bytes in dir/big.cpp - 5\n");

    const std::string zero = gs::test::captureLog([&] { block = GS_MemoryRecord::tryAllocate(0, "dir/big.cpp", 6); });
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(zero, "Allocating 0 bytes in dir/big.cpp - 6\n");

    // What it can have is an ordinary tagged block.
    const std::string quiet = gs::test::captureLog([&] {
        block = GS_MemoryRecord::tryAllocate(100, "dir/Image.cpp", 7);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        EXPECT_STREQ(readHeader(block).tag, "Image.cpp-7");
        EXPECT_EQ(readHeader(block).size, 100u);
        std::memset(block, 0x5A, 100);
        GS_MemoryRecord::release(block, "MemoryRecordTest.cpp", 3);
    });
    EXPECT_EQ(quiet, "");
}

// A real heap failure (an address-space limit, or a sanitizer's allocation cap: a sanitizer's
// runtime cannot live within an address-space limit): tryAllocate logs and returns null, the
// counts stay right, and allocation still works.
// gcc says so with __SANITIZE_*__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GS_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GS_TEST_SANITIZED_HEAP 1
#endif
#endif

GS_CHILD_SCENARIO(memory_try_allocate_heap_failure)
{
#if !defined(GS_TEST_SANITIZED_HEAP)
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(1) << 31;  // 2 GB of address space
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    constexpr std::uint64_t tooBig = std::uint64_t(3) << 30;
#else
    constexpr std::uint64_t tooBig = std::uint64_t(4) << 20;  // over the cap set by the parent
#endif
    if (GS_MemoryRecord::tryAllocate(tooBig, "decode.cpp", 11) != nullptr) return 3;
    void* block = GS_MemoryRecord::allocate(64, "after.cpp", 12);
    if (block == nullptr) return 4;
    GS_MemoryRecord::release(block, "after.cpp", 13);
    return 0;
}

TEST(MemoryRecordRefusals, TryAllocateSurvivesAHeapThatSaysNo)
{
    const gs::test::ChildResult child = gs::test::runChild(
        "memory_try_allocate_heap_failure", {{"ASAN_OPTIONS", "max_allocation_size_mb=1:allocator_may_return_null=1"},
         {"TSAN_OPTIONS", "max_allocation_size_mb=1:allocator_may_return_null=1"}});
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(linesContaining(child.err, "Could not allocate ").size(), 1u) << child.err;
    EXPECT_EQ(linesContaining(child.err, " bytes in decode.cpp - 11").size(), 1u) << child.err;
    // The exit report counts the one block that was had, not the refused one.
    EXPECT_EQ(linesContaining(child.err, "GS_MemoryRecord closing down with 1 allocations vs 1 freed").size(), 1u) << child.err;
}

TEST(MemoryRecordRefusals, ReleasesInAnyOrderAreQuiet)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 50; ++i) blocks.push_back(GS_MemoryRecord::allocate(16 + i, "order.cpp", i));
    const std::string log = gs::test::captureLog([&] {
        for (std::size_t i = 0; i < blocks.size(); i += 2) GS_MemoryRecord::release(blocks[i], "order.cpp", 1);
        for (std::size_t i = blocks.size() - 1; i < blocks.size(); i -= 2) GS_MemoryRecord::release(blocks[i], "order.cpp", 2);
    });
    EXPECT_EQ(log, "");
}

// --- registry (fresh processes, so the cursor starts at 0) -----------------------------------

// A fresh registry fills slots 1..9999, then wraps to slot 0; a block found in the last slot
// is reached by the backwards search wrapping from 0 to 9999; an 10001st block is handed out
// unregistered and its release is reported.
GS_CHILD_SCENARIO(memory_registry_wrap)
{
    std::vector<void*> blocks;
    for (int i = 0; i < GS_MemoryRecord::kRegistrySlots; ++i) blocks.push_back(GS_MemoryRecord::allocate(16, "wrap.cpp", i));
    void* extra = GS_MemoryRecord::allocate(64, "extra.cpp", 1);
    if (extra == nullptr || reinterpret_cast<std::uintptr_t>(extra) % 16 != 0) return 3;
    std::memset(extra, 0, 64);
    GS_MemoryRecord::release(extra, "extra.cpp", 2);
    // The cursor now stands at slot 0; the block in slot 9999 lies one step back around.
    GS_MemoryRecord::release(blocks[GS_MemoryRecord::kRegistrySlots - 2], "wrap.cpp", 3);
    for (std::size_t i = blocks.size(); i-- > 0;) {
        if (i != blocks.size() - 2) GS_MemoryRecord::release(blocks[i], "wrap.cpp", 4);
    }
    // With the registry empty again, every slot is usable once more.
    for (int i = 0; i < GS_MemoryRecord::kRegistrySlots; ++i) blocks[i] = GS_MemoryRecord::allocate(16, "again.cpp", i);
    for (void* block : blocks) GS_MemoryRecord::release(block, "again.cpp", 5);
    return 0;
}

TEST(MemoryRecordRegistry, WrapsAroundAndHandsOutUnregisteredBlocksWhenFull)
{
    const gs::test::ChildResult child = gs::test::runChild("memory_registry_wrap");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(linesContaining(child.err, "free on non-existant memory block"),
              std::vector<std::string>{"free on non-existant memory block extra.cpp"});
    EXPECT_EQ(linesContaining(child.err, "GS_MemoryRecord closing down with 20001 allocations vs 20001 freed").size(), 1u)
        << child.err;
    EXPECT_EQ(linesContaining(child.err, "late free").size(), 0u);
}

// --- exit report and late frees (fresh processes) -------------------------------------------

GS_CHILD_SCENARIO(memory_exit_three)
{
    void* blocks[5];
    for (int i = 0; i < 5; ++i) blocks[i] = GS_MemoryRecord::allocate(100, "src/exit.cpp", i + 1);
    GS_MemoryRecord::release(blocks[0], "exit.cpp", 10);
    GS_MemoryRecord::release(blocks[1], "exit.cpp", 11);
    for (int i = 2; i < 5; ++i) {
        afterExitReport.blocks[afterExitReport.count++] = blocks[i];
        std::printf("%s\n", hexLow32(blocks[i]).c_str());
    }
    return 0;
}

TEST(MemoryRecordExit, ReportsCountsThenLateFreesDownToThePurge)
{
    const gs::test::ChildResult child = gs::test::runChild("memory_exit_three");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    const std::vector<std::string> hex = lines(child.out);
    ASSERT_EQ(hex.size(), 3u);

    const std::vector<std::string> expected = {
        "GS_MemoryRecord closing down with 5 allocations vs 2 freed",
        "2 late free " + hex[0] + " - exit.cpp-3",
        "1 late free " + hex[1] + " - exit.cpp-4",
        "0 allocations left, all memory purged.",
    };
    std::vector<std::string> reported;
    for (const std::string& line : lines(child.err)) {
        if (line.find("GS_MemoryRecord") != std::string::npos || line.find("late free") != std::string::npos ||
            line.find("purged") != std::string::npos) {
            reported.push_back(line);
        }
    }
    EXPECT_EQ(reported, expected) << child.err;
}

GS_CHILD_SCENARIO(memory_exit_250)
{
    for (int i = 0; i < 250; ++i) afterExitReport.blocks[afterExitReport.count++] = GS_MemoryRecord::allocate(16, "many.cpp", i);
    return 0;
}

TEST(MemoryRecordExit, ManyLateFreesAreThinnedOut)
{
    const gs::test::ChildResult child = gs::test::runChild("memory_exit_250");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(linesContaining(child.err, "GS_MemoryRecord closing down with 250 allocations vs 0 freed").size(), 1u) << child.err;

    std::vector<int> counts;
    for (const std::string& line : linesContaining(child.err, " late free ")) counts.push_back(std::stoi(line));
    const std::vector<int> expected = {200, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 4, 3, 2, 1};
    EXPECT_EQ(counts, expected) << child.err;
    const std::vector<std::string> all = lines(child.err);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "0 allocations left, all memory purged.");
}

GS_CHILD_SCENARIO(memory_exit_restart)
{
    for (int i = 0; i < 2; ++i) afterExitReport.blocks[afterExitReport.count++] = GS_MemoryRecord::allocate(16, "old.cpp", i);
    afterExitReport.restartFirst = true;
    return 0;
}

// An allocation after the report restarts the registry: blocks from before are unknown to
// it (reported, still freed), and nothing takes the late-free path any more.
TEST(MemoryRecordExit, AllocationAfterTheReportRestartsTheRegistry)
{
    const gs::test::ChildResult child = gs::test::runChild("memory_exit_restart");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(linesContaining(child.err, "free on non-existant memory block"),
              (std::vector<std::string>{"free on non-existant memory block late.cpp",
                                        "free on non-existant memory block late.cpp"}))
        << child.err;
    EXPECT_EQ(linesContaining(child.err, "late free").size(), 0u);
    EXPECT_EQ(linesContaining(child.err, "purged").size(), 0u);
}
