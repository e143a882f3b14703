#include "GlimmersetFrame/GS_MemoryRecord.h"

#include "GlimmersetFrame/GS_STD.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sits directly before every user block; the tag lies at the start of the same heap block.
struct BlockHeader {
    char* tag;            // start of the underlying heap allocation
    std::uint64_t size;   // the size the caller asked for
    std::uint32_t flag;   // written 0, never set otherwise
};
static_assert(sizeof(BlockHeader) == 24);

// Room for the tag's hyphen and terminator, the header and the alignment gap, with margin.
constexpr std::uint64_t kBlockOverhead = 60;
constexpr std::uintptr_t kAlignment = 16;

// Counts every live block, whether the registry is active or not; after the exit report it
// is what the late frees count down.
std::int32_t liveBlocks = 0;

// The text after the last slash or backslash. A separator in the very first or very last
// position does not count, and a path shorter than 3 characters is used whole.
const char* baseName(const char* path)
{
    std::size_t length = std::strlen(path);
    if (length < 3) return path;
    for (std::size_t i = length - 2; i >= 1; --i) {
        if (path[i] == '/' || path[i] == '\\') return path + i + 1;
    }
    return path;
}

[[noreturn]] void outOfMemory()
{
    GS_STD::assertFailed("GlimmersetFrame/GS_STD", 277, "Out of Memory?");
}

}  // namespace

constinit GS_MemoryRecord GS_MemoryRecord::registry;

GS_MemoryRecord::~GS_MemoryRecord()
{
    GS_STD::printf("GS_MemoryRecord closing down with %d allocations vs %d freed", allocated, freed);
    active = false;
}

void GS_MemoryRecord::restart()
{
    std::memset(slots, 0, sizeof(slots));
    cursor = 0;
    occupied = 0;
    allocated = 0;
    freed = 0;
    active = true;
}

// Probes upwards from the slot after the cursor; a block finding no empty slot stays
// unregistered and the cursor does not move.
void GS_MemoryRecord::enter(void* block)
{
    std::int32_t slot = cursor;
    for (int probe = 0; probe < kRegistrySlots; ++probe) {
        slot = slot == kRegistrySlots - 1 ? 0 : slot + 1;
        if (slots[slot] == nullptr) {
            slots[slot] = block;
            cursor = slot;
            ++occupied;
            return;
        }
    }
}

// Searches backwards from the cursor, where recently allocated blocks lie. When the block
// is not found the cursor ends where it started.
bool GS_MemoryRecord::remove(void* block)
{
    const std::int32_t start = cursor;
    for (int probe = 0; probe < kRegistrySlots; ++probe) {
        if (slots[cursor] == block) {
            slots[cursor] = nullptr;
            --occupied;
            return true;
        }
        cursor = cursor == 0 ? kRegistrySlots - 1 : cursor - 1;
    }
    cursor = start;
    return false;
}

GS_MemoryRecord::Counts GS_MemoryRecord::counts() noexcept
{
    return {registry.allocated, registry.freed};
}

void* GS_MemoryRecord::allocate(std::uint64_t size, const char* sourceFile, int sourceLine)
{
    return allocateBlock(size, sourceFile, sourceLine, true);
}

void* GS_MemoryRecord::tryAllocate(std::uint64_t size, const char* sourceFile, int sourceLine)
{
    return allocateBlock(size, sourceFile, sourceLine, false);
}

void* GS_MemoryRecord::allocateBlock(std::uint64_t size, const char* sourceFile, int sourceLine, bool fatal)
{
    const char* file = sourceFile != nullptr ? sourceFile : "";
    if (size == 0) {
        GS_STD::printf("Allocating 0 bytes in %s - %d", file, sourceLine);
        return nullptr;
    }

    char lineText[16];
    GS_STD::sprintf(lineText, "%d", sourceLine);
    const char* base = baseName(file);
    const std::uint64_t tagCapacity = std::strlen(base) + std::strlen(lineText) + 2;  // hyphen, terminator
    const std::uint64_t overhead = tagCapacity - 2 + kBlockOverhead;
    // A size the heap could never satisfy must not wrap around into a small allocation.
    char* start = size > SIZE_MAX - overhead ? nullptr : static_cast<char*>(std::malloc(static_cast<std::size_t>(size + overhead)));
    if (start == nullptr) {
        if (fatal) outOfMemory();
        // The dialect has no 64-bit conversion: the size is written as text.
        const std::string sizeText = std::to_string(size);
        GS_STD::printf("Could not allocate %s bytes in %s - %d", sizeText.c_str(), file, sourceLine);
        return nullptr;
    }
    ++liveBlocks;
    if (!registry.active) registry.restart();

    const int tagLength = GS_STD::sprintf(start, static_cast<std::size_t>(tagCapacity), "%s-%s", base, lineText);
    const std::uintptr_t earliest = reinterpret_cast<std::uintptr_t>(start) + static_cast<std::uintptr_t>(tagLength) +
                                    1 + sizeof(BlockHeader);
    char* user = reinterpret_cast<char*>((earliest + kAlignment - 1) & ~(kAlignment - 1));
    const BlockHeader header{start, size, 0};
    std::memcpy(user - sizeof(BlockHeader), &header, sizeof(header));

    ++registry.allocated;
    registry.enter(user);
    return user;
}

void GS_MemoryRecord::release(void* block, const char* sourceFile, int sourceLine)
{
    const char* file = sourceFile != nullptr ? sourceFile : "";
    if (block == nullptr) {
        GS_STD::printf("freeing NULL in %s %d", file, sourceLine);
        return;
    }
    const std::int32_t before = liveBlocks;
    const std::int32_t left = --liveBlocks;
    BlockHeader header;
    std::memcpy(&header, static_cast<char*>(block) - sizeof(BlockHeader), sizeof(header));

    if (registry.active) {
        ++registry.freed;
        if (!registry.remove(block)) GS_STD::printf("free on non-existant memory block %s", file);
    } else if (left == 0) {
        GS_STD::printf("0 allocations left, all memory purged.");
    } else if ((before <= 100 && left % 10 == 0) || before <= 5 || left % 100 == 0) {
        // After the exit report: thin out the count-down so that thousands of late frees
        // do not flood the log, but show every one of the last few.
        const auto lowBits = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block));
        GS_STD::printf("%d late free %X - %s", left, lowBits, header.tag);
    }
    std::free(header.tag);
}
