#include "platform/folders/FolderLinks.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cstdint>

namespace gs::plat {

namespace {

// True when `inner` is `outer` or lies below it.
bool within(const std::string& inner, const std::string& outer)
{
    if (inner.compare(0, outer.size(), outer) != 0) return false;
    return inner.size() == outer.size() || outer.back() == '/' || inner[outer.size()] == '/';
}

// File systems that hold no user's files: the kernel answers each read from its own state.
// (tmpfs and devtmpfs are left alone: users keep files on the first, and the second shares its
// type with it.)
constexpr std::uint32_t kKernelFileSystems[] = {
    PROC_SUPER_MAGIC,  SYSFS_MAGIC,         DEBUGFS_MAGIC,     TRACEFS_MAGIC,      SECURITYFS_MAGIC,
    SELINUX_MAGIC,     SMACK_MAGIC,         CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEVPTS_SUPER_MAGIC,
    BPF_FS_MAGIC,      PSTOREFS_MAGIC,      EFIVARFS_MAGIC,    BINFMTFS_MAGIC,     NSFS_MAGIC,
    RDTGROUP_SUPER_MAGIC,
};

}  // namespace

FolderLink judgeFolderLink(const std::string& target, const std::vector<std::string>& roots)
{
    const bool intoTree = std::any_of(roots.begin(), roots.end(), [&target](const std::string& root) {
        return !root.empty() && (within(target, root) || within(root, target));
    });
    if (intoTree) return FolderLink::IntoTree;
    return onKernelFileSystem(target) ? FolderLink::KernelFileSystem : FolderLink::Follow;
}

bool onKernelFileSystem(const std::string& path)
{
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return false;
    const auto type = static_cast<std::uint32_t>(info.f_type);
    return std::find(std::begin(kKernelFileSystems), std::end(kKernelFileSystems), type) !=
           std::end(kKernelFileSystems);
}

}  // namespace gs::plat
