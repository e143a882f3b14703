#pragma once
// Normal use with the editor open: the caller's thread ticks the editor while an audio thread
// renders blocks and a host's thread sets parameters, until both have done their rounds.
// Built with ThreadSanitizer (GS_SANITIZE=thread) this is the race check of three threads
// that share one instance; in every build the caller checks what they left behind.
//
// THREADS: the caller's thread is the editor's; it starts and joins the other two.

#include <atomic>
#include <functional>
#include <thread>

namespace gs::test {

struct BesideTheEditor {
    std::function<void(int round)> render;    // one block [audio thread]
    std::function<void(int round)> automate;  // one round of parameter changes [host thread]
    std::function<void()> tick;               // one editor tick [the caller's thread]
};

// Runs `rounds` blocks and `rounds` rounds of changes beside the ticking editor, and ticks at
// least once after both ended; answers the ticks.
inline int runBesideTheEditor(const BesideTheEditor& steps, int rounds)
{
    std::atomic<int> running{2};
    const auto loop = [&running, rounds](const std::function<void(int)>& step) {
        for (int round = 0; round < rounds; ++round) step(round);
        running.fetch_sub(1);
    };
    std::thread audio(loop, std::cref(steps.render));
    std::thread host(loop, std::cref(steps.automate));
    int ticks = 0;
    while (running.load() > 0) {
        steps.tick();
        ++ticks;
    }
    audio.join();
    host.join();
    steps.tick();
    return ticks + 1;
}

}  // namespace gs::test
