/*
 * Checks that setRevealHandler swaps the global reveal handler and returns the one it replaced,
 * that selectFile forwards each request to the current handler and passes back its error_code, and
 * that the default openInFileManager refuses an empty root folder.
 */
#include "platform/appkit/Workspace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gs::plat::RevealRequest;

namespace {

TEST(RevealHandler, RequestsGoToTheInstalledHandlerUntilItIsReplaced)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    const gs::plat::RevealHandler original = gs::plat::setRevealHandler([&](const RevealRequest& request) {
        first.push_back(request.fileToSelect + "|" + request.rootFolder);
        return std::error_code();
    });

    // The first field is fileToSelect and the second rootFolder, as the recorded "/f/a|/f" shows;
    // an empty error_code converts to false.
    EXPECT_FALSE(gs::plat::selectFile({"/f/a", "/f"}));
    const gs::plat::RevealHandler replaced = gs::plat::setRevealHandler([&](const RevealRequest& request) {
        second.push_back(request.rootFolder);
        return std::make_error_code(std::errc::permission_denied);
    });
    EXPECT_EQ(gs::plat::selectFile({"", "/g"}), std::errc::permission_denied);
    // Restores the earlier handler, so later tests see the default.
    gs::plat::setRevealHandler(original);

    EXPECT_TRUE(static_cast<bool>(replaced));
    EXPECT_EQ(first, std::vector<std::string>{"/f/a|/f"});
    EXPECT_EQ(second, std::vector<std::string>{"/g"});
}

TEST(RevealHandler, DefaultRefusesARequestWithoutFolder)
{
    // Nothing to open: refused before any program is started.
    EXPECT_EQ(gs::plat::openInFileManager({"/some/file", ""}), std::errc::invalid_argument);
}

}  // namespace
