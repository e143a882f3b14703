#pragma once
// The file-system observer of this platform: inotify watches on every folder below the observed
// paths, drained by a run-loop timer on the thread that created the observer. Each tick that
// found events hands them to every listener as one batch; a rename pairs with its source, a
// replacing write through a hidden temporary file arrives as one rename, and a queue the kernel
// had to drop arrives as a batch whose end asks for a rescan.
//
// Threads: create, use and delete the observer on one thread, the one whose run loop delivers.
// noteOwnWrite and isOwnWrite work from any thread.

#include "archives/GS_FilesystemObserver.h"
#include "platform/fsevents/OwnWrites.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gs::plat {
class RunLoop;
class RunLoopTimer;
namespace fsevents {
class InotifyTree;
}
}  // namespace gs::plat

namespace GS_FilesystemObserver {

class FSEventObserver : public Observer {
public:
    // Batches are delivered every `latencySeconds` of run-loop time. `watchRoot` is kept for
    // callers that ask for it; the removal of an observed root itself is not reported.
    FSEventObserver(double latencySeconds, bool watchRoot);
    ~FSEventObserver() override;
    FSEventObserver(const FSEventObserver&) = delete;
    FSEventObserver& operator=(const FSEventObserver&) = delete;

    // Watches these folder trees instead of the earlier ones. A folder that cannot be watched
    // (missing, or the kernel's watch limit) is logged and left out. Throws std::runtime_error
    // when the kernel gives no inotify instance.
    void observe(const std::vector<std::string>& paths) override;
    void addListener(Listener* listener) override;
    void removeListener(Listener* listener) override;
    void restart() override;
    // A stored path that the walk did not reach (not among `folders`) is listed afresh.
    void restartWithFolders(const std::vector<std::string>& folders) override;

    // Watches in use (one per folder).
    std::size_t watchCount() const;

private:
    static void tick(gs::plat::RunLoopTimer* timer, void* info);
    void deliver();
    // A fresh watch of every stored path, each watched by `watch`; replaces the old one.
    template <typename Watch>
    void rewatch(Watch&& watch);

    std::vector<std::string> paths;
    std::vector<Listener*> listeners;  // not owned
    std::unique_ptr<gs::plat::fsevents::InotifyTree> tree;
    std::shared_ptr<gs::plat::RunLoop> loop;
    std::unique_ptr<gs::plat::RunLoopTimer> timer;
};

// The registry of the process's own writes (platform/fsevents/OwnWrites.h), under the names the
// observer's users know it by.
using gs::plat::fsevents::isOwnWrite;
using gs::plat::fsevents::isReplacementTemporary;
using gs::plat::fsevents::noteOwnWrite;

}  // namespace GS_FilesystemObserver
