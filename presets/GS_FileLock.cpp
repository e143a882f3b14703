#include "presets/GS_FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

GS_FileLock::GS_FileLock(std::string path) : path(std::move(path)) {}

GS_FileLock::~GS_FileLock()
{
    if (fd < 0) return;
    // The name goes while the lock is still held: a process that opened the old file meanwhile
    // then holds a file no longer in the folder, which lockOnce refuses, instead of sharing the
    // database with a third process that creates the name anew.
    unlink(path.c_str());
    flock(fd, LOCK_UN);
    close(fd);
}

bool GS_FileLock::lock()
{
    if (fd >= 0) return false;
    // A second try covers a holder that let go between our open and our flock.
    return lockOnce() || lockOnce();
}

bool GS_FileLock::lockOnce()
{
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (chmod(path.c_str(), 0644) != 0)
        std::fprintf(stderr, "could not set privileges to file %s error %d\n", path.c_str(), errno);

    struct stat held {};
    struct stat named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        return true;
    }
    close(fd);
    fd = -1;
    return false;
}
