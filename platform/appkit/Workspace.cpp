#include "platform/appkit/Workspace.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

extern char** environ;

namespace gs::plat {

namespace {

std::mutex handlerMutex;
RevealHandler currentHandler;  // empty: the default

// xdg-open is not waited for, yet a child that has ended must be collected or it stays a
// zombie. Installing a SIGCHLD handler would take the signal from the host, so every later
// request collects the children of earlier ones that have ended by then.
std::mutex childrenMutex;
std::vector<pid_t> runningChildren;

void collectEndedChildren()
{
    std::erase_if(runningChildren, [](pid_t child) {
        int status = 0;
        const pid_t answer = waitpid(child, &status, WNOHANG);
        return answer == child || (answer < 0 && errno == ECHILD);  // ended, or collected by the host
    });
}

}  // namespace

std::error_code openInFileManager(const RevealRequest& request)
{
    if (request.rootFolder.empty()) return std::make_error_code(std::errc::invalid_argument);

    std::string program = "xdg-open";
    std::string folder = request.rootFolder;
    char* const arguments[] = {program.data(), folder.data(), nullptr};

    // A session of its own keeps the file manager out of the host's terminal signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    const std::lock_guard lock(childrenMutex);
    collectEndedChildren();
    pid_t child = 0;
    const int error = posix_spawnp(&child, program.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::error_code(error, std::generic_category());
    runningChildren.push_back(child);
    return {};
}

std::error_code selectFile(const RevealRequest& request)
{
    RevealHandler handler;
    {
        const std::lock_guard lock(handlerMutex);
        handler = currentHandler;
    }
    return handler ? handler(request) : openInFileManager(request);
}

RevealHandler setRevealHandler(RevealHandler handler)
{
    const std::lock_guard lock(handlerMutex);
    RevealHandler previous = std::move(currentHandler);
    currentHandler = std::move(handler);
    return previous;
}

}  // namespace gs::plat
