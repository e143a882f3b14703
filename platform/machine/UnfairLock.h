#pragma once
// The system's cheapest mutual-exclusion lock: not recursive, no order among waiters, and
// unlocked at program start without any initialisation at run time (so a process-wide lock
// may be a plain static). The thread that locks it must unlock it. [any thread except the
// audio thread: lock() may wait]

#include <mutex>

namespace gs::plat {

class UnfairLock {
public:
    constexpr UnfairLock() noexcept = default;
    UnfairLock(const UnfairLock&) = delete;
    UnfairLock& operator=(const UnfairLock&) = delete;

    // Waits while another thread holds the lock.
    void lock();
    void unlock() noexcept;

private:
    std::mutex mutex_;
};

}  // namespace gs::plat
