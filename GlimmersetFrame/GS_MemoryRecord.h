#pragma once
// The framework's allocator for large and long-lived blocks (object host tables, engine
// buffers, parameter and state buffers, editor work areas).
//
// Every block carries a tag "<base name of the source>-<line>" in front of it, is 16-byte
// aligned, and is entered in a process-wide registry of 10000 slots. At process exit the
// registry reports how many blocks were allocated and freed; blocks released after that
// report (static objects destroyed later, instances a host tears down late) count down and
// name themselves as late frees.
//
// Callers pass a fixed source label and line (for example "GlimmersetFrame/GS_Object",
// 1991), not __FILE__/__LINE__: the tags appear in log lines and must not move when a file
// is edited.
//
// THREADS: there is no lock and no atomic operation here. Use the allocator from one thread
// at a time (the host's main thread building or tearing down engines and editors), never
// from the audio thread's render path. Code that allocates from worker threads must first
// put a lock around these calls, or the registry and its counters get corrupted.

#include <atomic>
#include <cstdint>

class GS_MemoryRecord {
public:
    static constexpr int kRegistrySlots = 10000;

    // Returns a 16-byte aligned block of `size` bytes (not cleared), or null for a size of 0
    // (logged). Running out of memory stops the process with the assertion "Out of Memory?".
    // [one thread at a time; never the audio thread]
    static void* allocate(std::uint64_t size, const char* sourceFile, int sourceLine);

    // The same block for sizes that come from outside input (decoded images, files): when
    // the heap cannot give it, one line "Could not allocate <size> bytes in <file> - <line>"
    // is logged and null returned, and the process goes on. A size of 0 is refused as
    // allocate refuses it. [one thread at a time (there is no lock): the editor's thread]
    static void* tryAllocate(std::uint64_t size, const char* sourceFile, int sourceLine);

    // Frees a block that allocate returned; null is logged and ignored. The file and line
    // are the releasing code's own position, used only in log lines.
    // [one thread at a time; never the audio thread]
    static void release(void* block, const char* sourceFile, int sourceLine);

    // What the registry has counted since it started: blocks allocated and blocks freed. A
    // stretch of work that frees all it allocates leaves their difference as it found it.
    // [one thread at a time]
    struct Counts {
        std::int32_t allocated;
        std::int32_t freed;
    };
    static Counts counts() noexcept;

    // The exit report of the one process-wide registry: logs the allocation and release
    // counts, then switches the registry off so that later releases take the late-free path.
    ~GS_MemoryRecord();

    GS_MemoryRecord(const GS_MemoryRecord&) = delete;
    GS_MemoryRecord& operator=(const GS_MemoryRecord&) = delete;

private:
    constexpr GS_MemoryRecord() = default;

    static void* allocateBlock(std::uint64_t size, const char* sourceFile, int sourceLine, bool fatal);
    void restart();
    void enter(void* block);
    bool remove(void* block);

    void* slots[kRegistrySlots] = {};
    std::int32_t cursor = 0;
    std::int32_t occupied = 0;
    std::int32_t allocated = 0;
    std::int32_t freed = 0;
    // Atomic so that the destructor's store survives optimisation: a plain store to a member
    // of an object whose lifetime ends is removed as dead, and late frees would then go
    // unreported.
    std::atomic<bool> active{false};

    // Zeroed when the program is loaded; its destructor is the exit report.
    static GS_MemoryRecord registry;
};
