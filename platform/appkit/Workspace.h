#pragma once
// The desktop's file manager and web browser: the requests the framework makes of them, to
// show a folder (optionally with one of its entries picked out), to open a web address and to
// open a document in the application the desktop chooses for it.
//
// The request goes to a replaceable handler. By default it starts "xdg-open <root folder>"
// (no shell, not waited for); freedesktop file managers cannot be asked to select an entry, so
// the selection is dropped. Tests install a handler of their own and so never start a program.

#include <functional>
#include <string>
#include <system_error>

namespace gs::plat {

// What the menus that hand a folder to the file manager say: the desktop's own name for it,
// where a Mac names its Finder.
inline constexpr const char* kShowInFileManager = "Show in File Manager";
inline constexpr const char* kOpenInFileManager = "Open in File Manager";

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

// Addresses and paths may come from files a user can write (a skin's buttons), so they are
// checked before any program sees them: a web address must be http or https and hold no
// blank or control character; a folder must exist; neither may begin with "-" (it would be
// read as an option). A refused request answers errc::operation_not_permitted (a folder that
// does not exist: errc::no_such_file_or_directory) and reaches no handler.

// Opens an existing folder in the file manager, nothing selected, through the reveal handler.
// [any thread]
std::error_code openFolder(const std::string& path);

// Whether `address` passes the web-address check above.
bool isOpenableWebAddress(const std::string& address);

// Answers a checked web address; an error code when it could not be passed on.
using WebHandler = std::function<std::error_code(const std::string& address)>;

// Checks `address` and hands it to the current web handler. [any thread]
std::error_code openWebAddress(const std::string& address);

// Installs `handler` (an empty one restores the default) and returns the one it replaces.
// [any thread]
WebHandler setWebHandler(WebHandler handler);

// The default web handler: spawns xdg-open on the address, detached. [any thread]
std::error_code openInWebBrowser(const std::string& address);

// Answers a checked document path; an error code when it could not be passed on.
using DocumentHandler = std::function<std::error_code(const std::string& path)>;

// Opens the document at `path` in the application the desktop chooses for it, through the
// current document handler. Only a regular file that lies inside the existing folder `folder`
// (links resolved on both sides) is handed on: anything else answers
// errc::operation_not_permitted. [any thread]
std::error_code openDocument(const std::string& path, const std::string& folder);

// Installs `handler` (an empty one restores the default) and returns the one it replaces.
// [any thread]
DocumentHandler setDocumentHandler(DocumentHandler handler);

// The default document handler: spawns xdg-open on the path, detached. [any thread]
std::error_code openInDefaultApplication(const std::string& path);

}  // namespace gs::plat
