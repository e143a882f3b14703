#pragma once
// Sound-set archives on disk. A folder is an unpacked sound set when it holds "config.json".
//
// THREADS: any; a Progress record is written by the one worker that owns it and read by the
// editor (its fields are atomic words; the message text is guarded by its own lock).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace GS_FileArchive {

// True when the folder at `path` holds a file "config.json"; false for anything else,
// including a path that does not exist or cannot be examined.
bool hasConfigFile(const std::filesystem::path& path);

// How far a sound-set worker has come. Held by a shared reference that message 62 hands to
// the controls which show it, so the record outlives whichever side lets go first.
class Progress {
public:
    // The worker's last status text.
    std::string getLastMessage() const;
    // 0 to 100.
    std::int32_t getProgress() const { return percent.load(); }
    bool isAborted() const { return aborted.load(); }
    // The item the worker is at, of how many.
    std::int32_t getCurrent() const { return current.load(); }
    std::int32_t getTotal() const { return total.load(); }

    void setLastMessage(std::string text);
    // Stores `done` of `all` and the percentage they make (0 without a total).
    void setCount(std::int32_t done, std::int32_t all);
    void abort() { aborted.store(true); }

private:
    mutable std::mutex messageLock;
    std::string lastMessage;
    std::atomic<std::int32_t> percent{0};
    std::atomic<std::int32_t> current{0};
    std::atomic<std::int32_t> total{0};
    std::atomic<bool> aborted{false};
};

}  // namespace GS_FileArchive
