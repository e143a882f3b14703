#pragma once
// Which links to folders a walk of the preset folders follows. A link below a preset folder
// may lead anywhere: back to that folder or to one above it (a shortcut to the home folder),
// where the walk would meet every preset again under a second name; or into one of the
// kernel's own file systems (/proc, /sys …), whose folders describe the running system, hold
// links into every process's folders and change from one run to the next. The preset
// database's walk and the file-system observer ask the same question here, so that the folders
// the one lists are the folders the other watches. [any thread]

#include <string>
#include <vector>

namespace gs::plat {

enum class FolderLink {
    Follow,
    IntoTree,          // a root, inside one or above one: walked already, or the walk again
    KernelFileSystem,  // on a file system the kernel makes up (proc, sysfs, cgroups …)
};

// The verdict on a link whose canonical target is `target`, met while walking the folder trees
// whose canonical roots are `roots`. Paths are compared part by part ("/a/bc" is not inside
// "/a/b"); the file system is told by its type, whatever the path's spelling.
FolderLink judgeFolderLink(const std::string& target, const std::vector<std::string>& roots);

// True when `path` (a last link followed) lies on one of the kernel's pseudo file systems;
// false when it does not, or when its file system cannot be asked.
bool onKernelFileSystem(const std::string& path);

}  // namespace gs::plat
