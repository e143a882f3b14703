#pragma once
// Moving files and folders to the desktop's Trash, as the freedesktop.org trash convention
// lays it out: the entry goes to "<trash>/files/<name>" and "<trash>/info/<name>.trashinfo"
// records where it came from and when, so that a file manager can put it back.
//
// The trash is the user's home trash ($XDG_DATA_HOME/Trash) when the entry lies on the same
// device; otherwise "<top folder of the entry's device>/.Trash-<uid>", but only when that
// folder is safe to use (a real folder, not a link, owned by the user, mode 0700; it is made
// so when missing). Anything else is a reported failure: an entry is never copied and
// deleted, and it is moved only by a rename that cannot replace an existing file.
//
// THREADS: any; two calls may run at once (names are reserved by exclusive creation).

#include <string>

namespace gs::plat {

struct TrashResult {
    bool moved = false;
    std::string error;        // why it was not moved, for the log and the user
    std::string trashedPath;  // where the entry is now, when moved
};

// Moves the file or folder at `path` (a link is moved as the link) to the Trash.
TrashResult moveToTrash(const std::string& path);

// Undoes a move that `trashed` reports: the entry goes back to `path`, where nothing may be
// now, and its record in the Trash goes. False when it could not be moved back; it then stays
// in the Trash with its record.
bool putBack(const TrashResult& trashed, const std::string& path);

}  // namespace gs::plat
