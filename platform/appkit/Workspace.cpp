#include "platform/appkit/Workspace.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

extern char** environ;

namespace gs::plat {

namespace {

std::mutex handlerMutex;
RevealHandler currentHandler;  // empty: the default
WebHandler currentWebHandler;  // empty: the default
DocumentHandler currentDocumentHandler;  // empty: the default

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

// Starts "xdg-open <argument>" without a shell and does not wait for it.
std::error_code spawnOpener(const std::string& argument)
{
    std::string program = "xdg-open";
    std::string target = argument;
    char* const arguments[] = {program.data(), target.data(), nullptr};

    // A session of its own keeps the opened program out of the host's terminal signals.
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

// A copy of the handler in `slot`, taken under the lock; a request runs it outside the lock.
template <class Handler>
Handler installed(const Handler& slot)
{
    const std::lock_guard lock(handlerMutex);
    return slot;
}

template <class Handler>
Handler replaceHandler(Handler& slot, Handler replacement)
{
    const std::lock_guard lock(handlerMutex);
    Handler previous = std::move(slot);
    slot = std::move(replacement);
    return previous;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::error_code openInFileManager(const RevealRequest& request)
{
    if (request.rootFolder.empty()) return std::make_error_code(std::errc::invalid_argument);
    return spawnOpener(request.rootFolder);
}

std::error_code openFolder(const std::string& path)
{
    if (path.empty() || path.front() == '-') return std::make_error_code(std::errc::operation_not_permitted);
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) return std::make_error_code(std::errc::no_such_file_or_directory);
    return selectFile({"", path});
}

bool isOpenableWebAddress(const std::string& address)
{
    const std::size_t schemeLength = startsWithNoCase(address, "https://") ? 8 : startsWithNoCase(address, "http://") ? 7 : 0;
    if (schemeLength == 0 || address.size() == schemeLength) return false;
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::error_code openWebAddress(const std::string& address)
{
    if (!isOpenableWebAddress(address)) return std::make_error_code(std::errc::operation_not_permitted);
    const WebHandler handler = installed(currentWebHandler);
    return handler ? handler(address) : openInWebBrowser(address);
}

WebHandler setWebHandler(WebHandler handler) { return replaceHandler(currentWebHandler, std::move(handler)); }

std::error_code openInWebBrowser(const std::string& address)
{
    if (!isOpenableWebAddress(address)) return std::make_error_code(std::errc::operation_not_permitted);
    return spawnOpener(address);
}

std::error_code openDocument(const std::string& path, const std::string& folder)
{
    const auto refused = std::make_error_code(std::errc::operation_not_permitted);
    if (path.empty() || path.front() == '-' || folder.empty()) return refused;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return refused;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (error) return refused;
    const std::filesystem::path root = std::filesystem::canonical(folder, error);
    if (error || !std::filesystem::is_directory(root, error)) return refused;
    // Inside means below the folder, component by component: "/docs2/x" is not inside "/docs".
    const auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (rootEnd != root.end() || fileAt == file.end()) return refused;
    const DocumentHandler handler = installed(currentDocumentHandler);
    return handler ? handler(file.string()) : openInDefaultApplication(file.string());
}

DocumentHandler setDocumentHandler(DocumentHandler handler)
{
    return replaceHandler(currentDocumentHandler, std::move(handler));
}

std::error_code openInDefaultApplication(const std::string& path)
{
    if (path.empty() || path.front() == '-') return std::make_error_code(std::errc::operation_not_permitted);
    return spawnOpener(path);
}

std::error_code selectFile(const RevealRequest& request)
{
    const RevealHandler handler = installed(currentHandler);
    return handler ? handler(request) : openInFileManager(request);
}

RevealHandler setRevealHandler(RevealHandler handler) { return replaceHandler(currentHandler, std::move(handler)); }

}  // namespace gs::plat
