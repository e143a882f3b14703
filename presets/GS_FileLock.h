#pragma once
// The lock file that decides which process scans a preset database and applies file-system
// events to it: an exclusive, non-blocking flock on "<database>.lock". The file exists only while
// some process holds it; one left by a process that died holds no lock and is taken over.
//
// Threads: the main thread.

#include <string>

class GS_FileLock {
public:
    explicit GS_FileLock(std::string path);
    GS_FileLock(const GS_FileLock&) = delete;
    GS_FileLock& operator=(const GS_FileLock&) = delete;
    // Releases a held lock and removes the file.
    virtual ~GS_FileLock();

    // Takes the lock; false when it is held already (by this object too: nothing changes then),
    // when the file cannot be opened or when another process holds it.
    bool lock();
    bool isLocked() const { return fd >= 0; }
    const std::string& getPath() const { return path; }

private:
    bool lockOnce();

    std::string path;
    int fd = -1;
};
