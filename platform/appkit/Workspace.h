#pragma once
// The desktop's file manager: the one request the framework makes of it, to show a folder,
// optionally with one of its entries picked out.
//
// The request goes to a replaceable handler. By default it starts "xdg-open <root folder>"
// (no shell, not waited for); freedesktop file managers cannot be asked to select an entry, so
// the selection is dropped. Tests install a handler of their own and so never start a program.

#include <functional>
#include <string>
#include <system_error>

namespace gs::plat {

struct RevealRequest {
    std::string fileToSelect;  // empty: open the folder with nothing selected
    std::string rootFolder;    // the folder the window shows
};

// Answers the request; an error code when it could not be passed on (the caller logs it).
using RevealHandler = std::function<std::error_code(const RevealRequest&)>;

// Hands the request to the current handler. [any thread]
std::error_code selectFile(const RevealRequest& request);

// Installs `handler` (an empty one restores the default) and returns the one it replaces.
// [any thread; a request running at the same time still goes to the handler it found]
RevealHandler setRevealHandler(RevealHandler handler);

// The default handler: spawns xdg-open on the root folder, detached. [any thread]
std::error_code openInFileManager(const RevealRequest& request);

}  // namespace gs::plat
