#pragma once
// Records what the workspace would have opened instead of opening it: web addresses as
// "web <address>", folders as "folder <folder>|<file to select>", documents as
// "document <path>". The handlers it replaced come
// back when it goes.
//
// Threads: the test's own thread.

#include "platform/appkit/Workspace.h"

#include <string>
#include <system_error>
#include <vector>

namespace gs::test {

class OpenRecorder {
public:
    OpenRecorder()
    {
        previousWeb = gs::plat::setWebHandler([this](const std::string& address) {
            opened.push_back("web " + address);
            return std::error_code();
        });
        previousDocument = gs::plat::setDocumentHandler([this](const std::string& path) {
            opened.push_back("document " + path);
            return std::error_code();
        });
        previousReveal = gs::plat::setRevealHandler([this](const gs::plat::RevealRequest& request) {
            opened.push_back("folder " + request.rootFolder + "|" + request.fileToSelect);
            return std::error_code();
        });
    }
    ~OpenRecorder()
    {
        gs::plat::setWebHandler(previousWeb);
        gs::plat::setRevealHandler(previousReveal);
        gs::plat::setDocumentHandler(previousDocument);
    }
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;

    std::vector<std::string> opened;

private:
    gs::plat::WebHandler previousWeb;
    gs::plat::RevealHandler previousReveal;
    gs::plat::DocumentHandler previousDocument;
};

}  // namespace gs::test
