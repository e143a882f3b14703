/*
 * Checks the gates in front of the workspace openers. Requests to reveal a file, open a web
 * address, open a folder or open a document are either handed to the installed handler or refused
 * with an error code before any program could start. setRevealHandler swaps the handler and
 * returns the previous one, so a test that installs its own puts the original back. While an
 * OpenRecorder lives, the tests read its opened list, where each entry is a kind word and a path
 * or address, to show that refused input never got through.
 */
#include "platform/appkit/Workspace.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/OpenRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using gs::plat::RevealRequest;
using gs::test::OpenRecorder;

namespace {

TEST(RevealHandler, RequestsGoToTheInstalledHandlerUntilItIsReplaced)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    // The previous handler is kept so it can be restored at the end; otherwise later tests would
    // reach this lambda, which captures locals of this test.
    const gs::plat::RevealHandler original = gs::plat::setRevealHandler([&](const RevealRequest& request) {
        first.push_back(request.fileToSelect + "|" + request.rootFolder);
        return std::error_code();
    });

    // An empty error_code converts to false, so EXPECT_FALSE means the handler was reached and
    // reported success.
    EXPECT_FALSE(gs::plat::selectFile({"/f/a", "/f"}));
    const gs::plat::RevealHandler replaced = gs::plat::setRevealHandler([&](const RevealRequest& request) {
        second.push_back(request.rootFolder);
        return std::make_error_code(std::errc::permission_denied);
    });
    // The handler's own error comes back unchanged, and an empty fileToSelect is still passed on.
    EXPECT_EQ(gs::plat::selectFile({"", "/g"}), std::errc::permission_denied);
    gs::plat::setRevealHandler(original);

    // Restoring returns the handler set in between, which must be non-empty.
    EXPECT_TRUE(static_cast<bool>(replaced));
    EXPECT_EQ(first, std::vector<std::string>{"/f/a|/f"});
    EXPECT_EQ(second, std::vector<std::string>{"/g"});
}

TEST(RevealHandler, DefaultRefusesARequestWithoutFolder)
{
    // Nothing to open: refused before any program is started.
    EXPECT_EQ(gs::plat::openInFileManager({"/some/file", ""}), std::errc::invalid_argument);
}

TEST(OpenWebAddress, OnlyHttpAndHttpsWithoutBlanksReachTheHandler)
{
    // Accepted: http or https in any letter case with something after "//". Refused: other
    // schemes, a leading dash, nothing after the scheme, and any space, newline or DEL character.
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://nolt.example/quorivane-submit?code=AB-3X!", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-https://example.org", false},
        {"--help", false},
        {"ftp://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n", false},
        {"https://example.org/\x7f", false},
        {"example.org", false},
        {"", false},
    };
    // A fresh recorder per case keeps one address's call out of another's count; accepted
    // addresses are recorded with "web " and the address exactly as given, refused ones all give
    // operation_not_permitted.
    for (const auto& c : cases) {
        OpenRecorder recorder;
        const std::error_code error = gs::plat::openWebAddress(c.address);
        EXPECT_EQ(!error, c.opened) << c.address;
        EXPECT_EQ(recorder.opened.size(), c.opened ? 1u : 0u) << c.address;
        if (c.opened) EXPECT_EQ(recorder.opened[0], std::string("web ") + c.address);
        else EXPECT_EQ(error, std::errc::operation_not_permitted) << c.address;
    }
    // The default handler checks too: a refused address never starts a program.
    EXPECT_EQ(gs::plat::openInWebBrowser("file:///tmp"), std::errc::operation_not_permitted);
}

TEST(OpenFolder, OnlyExistingFoldersWithoutLeadingDashReachTheRevealHandler)
{
    // The temp folder exists, so only the first call reaches the handler; a missing folder gives
    // no_such_file_or_directory, while a leading dash or empty path gives operation_not_permitted.
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    OpenRecorder recorder;
    EXPECT_FALSE(gs::plat::openFolder(folder.string()));
    EXPECT_EQ(gs::plat::openFolder((folder / "no such folder here").string()), std::errc::no_such_file_or_directory);
    EXPECT_EQ(gs::plat::openFolder("-rf"), std::errc::operation_not_permitted);
    EXPECT_EQ(gs::plat::openFolder(""), std::errc::operation_not_permitted);
    EXPECT_EQ(recorder.opened, std::vector<std::string>{"folder " + folder.string() + "|"});
}

// A document is opened only as a regular file inside the folder it is meant to come from:
// a link that leads out of it, a folder, a sibling folder sharing the prefix and a missing
// file are refused before any program sees them.
TEST(OpenDocument, OnlyRegularFilesInsideTheFolderReachTheHandler)
{
    namespace fs = std::filesystem;
    // docs holds guide.pdf, sub/deep.pdf, link.pdf leading to base/outside.pdf and "inner
    // link.pdf" leading to guide.pdf; docs2 sits beside docs so its path starts with the same
    // characters.
    const fs::path base = gs::test::makeTempDir("documents");
    const fs::path docs = base / "docs";
    fs::create_directories(docs / "sub");
    fs::create_directories(base / "docs2");
    std::ofstream(docs / "guide.pdf") << "pdf";
    std::ofstream(docs / "sub" / "deep.pdf") << "pdf";
    std::ofstream(base / "docs2" / "other.pdf") << "pdf";
    std::ofstream(base / "outside.pdf") << "pdf";
    fs::create_symlink(base / "outside.pdf", docs / "link.pdf");
    fs::create_symlink(docs / "guide.pdf", docs / "inner link.pdf");

    const struct {
        fs::path path;
        bool opened;
        fs::path expected;
    } cases[] = {
        {docs / "guide.pdf", true, docs / "guide.pdf"},
        {docs / "sub" / "deep.pdf", true, docs / "sub" / "deep.pdf"},
        {docs / "inner link.pdf", true, docs / "guide.pdf"},  // handed on as the file it names
        {docs / "sub" / ".." / "guide.pdf", true, docs / "guide.pdf"},
        {docs / "link.pdf", false, {}},
        {docs / ".." / "outside.pdf", false, {}},
        {base / "docs2" / "other.pdf", false, {}},
        {docs / "sub", false, {}},
        {docs / "missing.pdf", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        OpenRecorder recorder;
        // An accepted path is handed on resolved, links followed and ".." removed, so expected can
        // differ from the path asked for.
        const std::error_code error = gs::plat::openDocument(c.path.string(), docs.string());
        EXPECT_EQ(!error, c.opened) << c.path;
        if (c.opened) EXPECT_EQ(recorder.opened, std::vector<std::string>{"document " + c.expected.string()});
        else EXPECT_TRUE(recorder.opened.empty()) << c.path;
    }
    OpenRecorder recorder;
    // A root folder that does not exist refuses even a regular file, and nothing reaches the
    // recorder.
    EXPECT_EQ(gs::plat::openDocument((docs / "guide.pdf").string(), (base / "none").string()),
              std::errc::operation_not_permitted);
    EXPECT_EQ(gs::plat::openInDefaultApplication("-x"), std::errc::operation_not_permitted);
    EXPECT_TRUE(recorder.opened.empty());
}

}  // namespace
