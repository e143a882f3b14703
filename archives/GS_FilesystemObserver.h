#pragma once
// Watching folders for changes: an observer reports each batch of events below the observed
// paths to its listeners, on the main run loop.
//
// Threads: the main thread.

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
    // A move into another folder.
    virtual void fileMoved(const std::string& oldPath, const std::string& newPath, int kind) = 0;
    virtual void beginEvents() = 0;
    // rescan: some event of the batch could not be resolved into the calls above.
    virtual void endEvents(bool rescan) = 0;

protected:
    ~Listener() = default;
};

class Observer {
public:
    virtual ~Observer() = default;
    // Observes these paths, replacing earlier ones.
    virtual void observe(const std::vector<std::string>& paths) = 0;
    virtual void addListener(Listener* listener) = 0;
    virtual void removeListener(Listener* listener) = 0;
    // Observes the stored paths again; throws a std::exception when that fails.
    virtual void restart() = 0;
    // The same when the caller has just walked the trees: `folders` are the folders below the
    // stored paths, reached without following a link. An observer that watches folder by folder
    // takes them from here instead of listing every file again.
    virtual void restartWithFolders(const std::vector<std::string>& folders)
    {
        static_cast<void>(folders);
        restart();
    }
};

}  // namespace GS_FilesystemObserver
