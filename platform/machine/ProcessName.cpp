/*
 * Answers the program's file name, read once from the /proc/self/exe link, unless a test
 * replacement is set.
 */
#include "platform/machine/ProcessName.h"

#include <limits.h>
#include <unistd.h>

namespace gs::plat {

namespace {

std::string readProcessName()
{
    char path[PATH_MAX];
    // readlink writes no terminator; the returned length bounds the string, and a failure or an
    // empty link gives an empty name.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string full(path, static_cast<std::size_t>(length));
    const std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

std::string& replacedName()
{
    static std::string name;
    return name;
}

}  // namespace

const std::string& processName()
{
    if (!replacedName().empty()) return replacedName();
    static const std::string name = readProcessName();
    return name;
}

void setProcessNameForTesting(const std::string& name)
{
    replacedName() = name;
}

}  // namespace gs::plat
