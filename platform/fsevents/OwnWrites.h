#pragma once
// The process's own recent writes, so that a file-system observer that is told to ignore them
// does not echo back what the program itself just did and already knows.
//
// A writer notes a path after its change is complete; the note records what the change left
// there: the file's inode, size and modification time, or that nothing is there any more. An
// event about the path is taken for our own only while the path still looks exactly like that,
// at most once, and within five seconds: a suppression we miss costs a listener one re-read,
// while a wrong one would hide another program's change.
//
// The hidden temporary files of replacing writes are named here once: "." + name + "." + pid +
// "." + n + ".tmp". A job whose temporaries live longer than one write (staging folders, partial
// archives) holds them through a TemporaryClaim: the lock file "." + name + "." + pid + "." + n +
// ".lock.tmp" beside them, locked for the job's life. The pid in a name is not proof of anything:
// a process in another PID namespace (a sandboxed host, a container) or on another machine
// sharing the folder may use the same number, or see none where ours runs.
//
// The lock is what tells, and a lock reaches as far as the file system carries it: on a local
// file system every process that can see the folder sees it; across machines, on NFS (unless
// mounted with "nolock" or "local_lock=flock" or "=all") and on SMB from Linux 5.5 on (unless
// mounted with "nobrl"). Elsewhere (SMB before Linux 5.5, NFS with local locks, sshfs and the
// other FUSE file systems that keep locks in the kernel) a lock is seen only on the machine that
// took it: a sweep on another machine finds a live job's temporaries unlocked and removes them.
//
// THREADS: any; the registry takes its own lock; a claim belongs to the thread that made it.

#include <string>
#include <vector>

namespace gs::plat::fsevents {

// Notes that this process has just changed `path`. [any thread]
void noteOwnWrite(const std::string& path);

// True when `path` was noted by noteOwnWrite within the last five seconds and still looks as it
// was left; the note is used up then. A note that no longer matches is forgotten. [any thread]
bool isOwnWrite(const std::string& path);

// The name of a new hidden temporary file for replacing the file named `name` (no folder): unique
// among this process's threads (a counter) and among processes (the pid). [any thread]
std::string replacementTemporaryName(const std::string& name);

// True when the last part of `path` is a hidden name ending in ".tmp", as replacementTemporaryName
// and TemporaryClaim make them (this or another process of ours). [any thread]
bool isReplacementTemporary(const std::string& path);

// A new temporary name inside `folder`, held for this job until the object goes: its lock file
// is made exclusively (so that a job elsewhere using the same pid cannot take the same name),
// locked, and told whose it is before the caller writes anything under path(). The kernel lets
// the lock go when the process ends, however it ends; that is what tells a sweep the job is
// over. The caller makes its file or folder at path() and removes or renames it before the claim
// goes; the claim removes only its lock file. A temporary that another temporary is made for
// (".<claimed name>.<pid>.<n>.tmp", as a replacing write into path() makes) is held with it.
class TemporaryClaim {
public:
    TemporaryClaim(const std::string& folder, const std::string& name);
    ~TemporaryClaim();
    TemporaryClaim(const TemporaryClaim&) = delete;
    TemporaryClaim& operator=(const TemporaryClaim&) = delete;

    // False when no name could be held; failure() then says why (failureNumber() is the system's
    // error number) and path() is empty.
    bool valid() const { return lockDescriptor >= 0; }
    const std::string& path() const { return temporary; }
    const std::string& failure() const { return reason; }
    int failureNumber() const { return reasonNumber; }

private:
    void fail(int error);

    int lockDescriptor = -1;
    std::string temporary;
    std::string lockFile;
    std::string reason;
    int reasonNumber = 0;
};

// Removes from `folder` itself (not below it) what ended jobs of this user left under the names
// replacementTemporaryName makes: files, and folders with all they hold. A job killed half-way
// leaves its staging folder or partial archive there for good otherwise. A claimed temporary
// goes when no process holds its lock any more, with its lock file; a lock file that nothing
// holds goes too (an empty one, which may be in the making, after a day). A temporary without a
// lock file (a single replacing write, or one an older version left) goes only when it has not
// changed for a day and no process of its pid runs here. An item of another user and every
// other name stay. Answers the temporaries removed (not their lock files); failures are left for
// the next caller. [any thread]
std::vector<std::string> removeStaleTemporaries(const std::string& folder);

}  // namespace gs::plat::fsevents
