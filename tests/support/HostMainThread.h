#pragma once
// A host's main thread for calls whose result a test reads at once.

#include <functional>
#include <thread>

namespace gs::test {

// Runs `call` on a thread that has never rendered, as a host's main thread. The engine takes a
// thread that ran the block process for a render thread for good: model codes set there are
// built by the reverb's worker, which logs and hands over later. A test program's main thread
// may have rendered in an earlier test.
inline void onHostMainThread(const std::function<void()>& call)
{
    std::thread(call).join();
}

}  // namespace gs::test
