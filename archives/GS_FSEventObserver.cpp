#include "archives/GS_FSEventObserver.h"

#include "GlimmersetFrame/GS_STD.h"
#include "platform/fsevents/Inotify.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace GS_FilesystemObserver {

using gs::plat::fsevents::RawEvent;

namespace {

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

void logLine(const std::string& line) { GS_STD::printf("%s\n", line.c_str()); }

// One listener call of a batch.
struct Call {
    enum Kind { Created, Removed, Modified, Renamed, Moved } kind;
    std::string path, newPath;
    int folder;
};

}  // namespace

FSEventObserver::FSEventObserver(double latencySeconds, bool)
    : loop(gs::plat::RunLoop::current())
{
    const double seconds = latencySeconds > 0 ? latencySeconds : 1.0;
    const auto interval = static_cast<std::uint64_t>(seconds * 1e9);
    timer = std::make_unique<gs::plat::RunLoopTimer>(gs::plat::monotonicNanoseconds() + interval, seconds,
                                                     &FSEventObserver::tick, this);
    loop->addTimer(timer.get());
}

FSEventObserver::~FSEventObserver()
{
    loop->removeTimer(timer.get());
}

void FSEventObserver::observe(const std::vector<std::string>& newPaths)
{
    paths = newPaths;
    restart();
}

void FSEventObserver::addListener(Listener* listener)
{
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void FSEventObserver::removeListener(Listener* listener)
{
    std::erase(listeners, listener);
}

template <typename Watch>
void FSEventObserver::rewatch(Watch&& watch)
{
    auto fresh = std::make_unique<gs::plat::fsevents::InotifyTree>();
    if (!fresh->valid()) {
        logLine(fresh->lastError());
        throw std::runtime_error(fresh->lastError());
    }
    for (const std::string& path : paths)
        if (!watch(*fresh, path)) logLine(fresh->lastError());
    tree = std::move(fresh);
}

void FSEventObserver::restart()
{
    rewatch([](gs::plat::fsevents::InotifyTree& fresh, const std::string& path) { return fresh.watchTree(path); });
}

void FSEventObserver::restartWithFolders(const std::vector<std::string>& folders)
{
    rewatch([&folders](gs::plat::fsevents::InotifyTree& fresh, const std::string& path) {
        const bool walked = std::find(folders.begin(), folders.end(), path) != folders.end();
        return walked ? fresh.watchListed(path, folders) : fresh.watchTree(path);
    });
}

std::size_t FSEventObserver::watchCount() const { return tree ? tree->watchCount() : 0; }

void FSEventObserver::tick(gs::plat::RunLoopTimer*, void* info)
{
    static_cast<FSEventObserver*>(info)->deliver();
}

void FSEventObserver::deliver()
{
    if (!tree) return;
    const std::string errorBefore = tree->lastError();
    std::vector<RawEvent> events = tree->drain();
    if (tree->lastError() != errorBefore) logLine(tree->lastError());
    if (events.empty()) return;

    bool rescan = false;
    std::vector<Call> calls;
    std::set<std::string> touched;  // created or modified in this batch: one report each
    std::vector<bool> used(events.size(), false);
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (used[i]) continue;
        const RawEvent& event = events[i];
        const int folder = event.isFolder ? 1 : 0;
        switch (event.kind) {
        case RawEvent::Overflow:
            rescan = true;
            break;
        case RawEvent::Created:
        case RawEvent::Modified:
            if (isReplacementTemporary(event.path) || isOwnWrite(event.path)) break;
            if (!touched.insert(event.path).second) break;
            calls.push_back({event.kind == RawEvent::Created ? Call::Created : Call::Modified, event.path, {}, folder});
            break;
        case RawEvent::Removed:
            if (isReplacementTemporary(event.path) || isOwnWrite(event.path)) break;
            calls.push_back({Call::Removed, event.path, {}, folder});
            break;
        case RawEvent::MovedFrom: {
            std::size_t j = i + 1;
            while (j < events.size() && !(events[j].kind == RawEvent::MovedTo && events[j].cookie == event.cookie)) ++j;
            if (j == events.size()) {  // moved out of the observed folders
                if (!isReplacementTemporary(event.path) && !isOwnWrite(event.path))
                    calls.push_back({Call::Removed, event.path, {}, folder});
                break;
            }
            used[j] = true;
            const std::string& target = events[j].path;
            if (isOwnWrite(target) || isReplacementTemporary(target)) break;
            const bool sameFolder = folderOf(event.path) == folderOf(target);
            calls.push_back({sameFolder ? Call::Renamed : Call::Moved, event.path, target, folder});
            break;
        }
        case RawEvent::MovedTo:  // moved in from outside
            if (isReplacementTemporary(event.path) || isOwnWrite(event.path)) break;
            calls.push_back({Call::Created, event.path, {}, folder});
            break;
        }
    }
    if (calls.empty() && !rescan) return;

    // A listener may remove itself or another during the batch.
    const std::vector<Listener*> receivers = listeners;
    for (Listener* listener : receivers) {
        if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) continue;
        listener->beginEvents();
        for (const Call& call : calls) {
            switch (call.kind) {
            case Call::Created: listener->fileCreated(call.path, call.folder); break;
            case Call::Removed: listener->fileRemoved(call.path, call.folder); break;
            case Call::Modified: listener->fileModified(call.path, call.folder); break;
            case Call::Renamed: listener->fileRenamed(call.path, call.newPath, call.folder); break;
            case Call::Moved: listener->fileMoved(call.path, call.newPath, call.folder); break;
            }
        }
        listener->endEvents(rescan);
    }
}

}  // namespace GS_FilesystemObserver
