#pragma once
// The door between an editor and the host calls that reach it from a thread other than the
// editor's (parameter changes on the host's audio or automation thread). A call counts itself
// inside while it runs and goes on only when the door is open; the editor's teardown shuts the
// door and waits until the last call inside has left before it takes anything down. Both
// atomics are sequentially consistent, so a call either finds the door shut or is seen inside.
//
// THREADS: `Inside` on any thread, allocation- and lock-free; `open` and `shut` on the editor's.

#include <atomic>
#include <cstdint>
#include <thread>

class GS_HostCallDoor {
public:
    class Inside {
    public:
        explicit Inside(GS_HostCallDoor& door) : door(door) { door.inside.fetch_add(1); }
        ~Inside() { door.inside.fetch_sub(1); }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;
        bool admitted() const { return door.isOpen(); }

    private:
        GS_HostCallDoor& door;
    };

    void open() { opened.store(true); }
    // Shuts the door and waits for the calls inside; true when it was open.
    bool shut()
    {
        const bool was = opened.exchange(false);
        while (inside.load() != 0) std::this_thread::yield();
        return was;
    }
    bool isOpen() const { return opened.load(); }

private:
    std::atomic<bool> opened{false};
    std::atomic<std::int32_t> inside{0};
};
