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
// "." + n + ".tmp".
//
// THREADS: any; the registry takes its own lock.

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
// makes them (this or another process of ours). [any thread]
bool isReplacementTemporary(const std::string& path);

// Removes from `folder` itself (not below it) what processes of this user that have ended left
// under the names replacementTemporaryName makes: files, and folders with all they hold. A job
// killed half-way leaves its staging folder or partial archive there for good otherwise. A name
// whose process still runs (ours included), an item of another user and every other name stay;
// a process id that was used again by a live process counts as live. Answers the paths removed;
// failures are left for the next caller. [any thread]
std::vector<std::string> removeStaleTemporaries(const std::string& folder);

}  // namespace gs::plat::fsevents
