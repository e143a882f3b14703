#pragma once
// A test process that file modes bind, as they bind every user but root.
#include "tests/support/GS_TestSupport.h"

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace gs::test {

// A process of the nobody user, which file modes bind: CI runs as root, whom no mode stops. Run
// as root, the scenario gives its sandbox to nobody (and lets nobody pass the folders above it)
// and goes on with nobody's effective ids, taking root's back only for what a user cannot do
// (give a file to another user), and for good when it ends.
struct AsNobody {
    static constexpr uid_t nobody = 65534;
    const bool root = ::geteuid() == 0;
    AsNobody()
    {
        if (!root) return;
        const std::filesystem::path sandbox = gs::test::sandboxRoot();
        for (std::filesystem::path up = sandbox.parent_path(); up != up.root_path(); up = up.parent_path()) {
            struct stat info {};
            if (::stat(up.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
                ::chmod(up.c_str(), (info.st_mode & 07777) | S_IXOTH);
        }
        [[maybe_unused]] const int own = ::lchown(sandbox.c_str(), nobody, nobody);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox))
            [[maybe_unused]] const int owned = ::lchown(entry.path().c_str(), nobody, nobody);
        if (::setgroups(0, nullptr) != 0) std::abort();
        become(nobody);
    }
    ~AsNobody()
    {
        if (root) become(0);
    }
    template <typename Action>
    void asRoot(Action&& action)
    {
        become(0);
        action();
        become(nobody);
    }
    static void become(uid_t id)
    {
        // The group goes first while root may still change it, and comes back second.
        if (id != 0 && ::setegid(id) != 0) std::abort();
        if (::seteuid(id) != 0) std::abort();
        if (id == 0 && ::setegid(0) != 0) std::abort();
        // A change of ids makes the process undumpable, which hides its /proc entries from
        // itself and keeps the leak checker from stopping its threads.
        ::prctl(PR_SET_DUMPABLE, 1);
    }
};

}  // namespace gs::test
