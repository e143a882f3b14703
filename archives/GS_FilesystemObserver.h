#pragma once
// Watching folders for changes: an observer reports each batch of events below the observed
// paths to its listeners, on the run loop of the thread that created it, as created, removed,
// modified, renamed and moved items between beginEvents and endEvents. A batch it cannot make
// sense of ends with endEvents(true): the listeners then rescan.
//
// Threads: the creating (main) thread, for the observer, its listeners and every call.

#include <cstdint>
#include <string>
#include <vector>

namespace GS_FilesystemObserver {

class Listener {
public:
    // Paths are absolute; kind 0 is a file, 1 a folder.
    virtual void fileCreated(const std::string& path, int kind) = 0;
    virtual void fileRemoved(const std::string& path, int kind) = 0;
    virtual void fileModified(const std::string& path, int kind) = 0;
    // A rename within one folder.
    virtual void fileRenamed(const std::string& oldPath, const std::string& newPath, int kind) = 0;
    // A move into another folder under the same name.
    virtual void fileMoved(const std::string& oldPath, const std::string& newPath, int kind) = 0;
    virtual void beginEvents() = 0;
    // rescan: some event of the batch could not be resolved into the calls above.
    virtual void endEvents(bool rescan) = 0;

protected:
    ~Listener() = default;
};

// One classified event of a batch.
struct FileEvent {
    enum Kind : std::int32_t { Created = 0, Removed = 1, Modified = 2, Renamed = 3, Moved = 4, Dropped = 5 };
    Kind kind = Created;
    std::int32_t isFolder = 0;
    std::string path;
    bool exists = false;  // the path existed when the event was classified
    std::string newPath;
    bool hasNewPath = false;
};

class Observer {
public:
    virtual ~Observer() = default;
    // Watches these folder trees instead of the earlier ones; true when watching runs afterwards.
    // Failures are logged, never thrown.
    virtual bool observe(const std::vector<std::string>& paths) = 0;
    virtual bool observePath(const std::string& path) { return observe({path}); }
    // Stops watching; the paths and listeners stay. Always true.
    virtual bool stop() = 0;
    // Appends `listener` unless it is listed already.
    virtual void addListener(Listener* listener);
    // Removes it, keeping the order of the others; an unknown pointer is ignored.
    virtual void removeListener(Listener* listener);
    // Observes the paths of the last observe again.
    virtual bool restart() = 0;
    // The same, for a caller that has just walked the trees (`folders`: the folders below the
    // stored paths); an observer that can use the walk takes it from here.
    virtual bool restartWithFolders(const std::vector<std::string>& folders)
    {
        static_cast<void>(folders);
        return restart();
    }

protected:
    std::vector<Listener*> mListeners;  // not owned, in the order added
};

}  // namespace GS_FilesystemObserver
