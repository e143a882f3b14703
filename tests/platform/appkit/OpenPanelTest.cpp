// The open panel: the responder answers as the user would, and only paths the panel's
// settings allow reach the caller.
#include "platform/appkit/OpenPanel.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
namespace fs = std::filesystem;

// Installs a responder for the test's length and restores the one before.
class ScopedResponder {
public:
    // setPanelResponder hands back the responder it replaces; keeping it here lets the destructor
    // put it back, so one test's responder never leaks into the next.
    explicit ScopedResponder(ak::PanelResponder responder) : previous(ak::setPanelResponder(std::move(responder))) {}
    ~ScopedResponder() { ak::setPanelResponder(previous); }
    // Copies are deleted so only one destructor restores the previous responder; a copy would
    // restore it a second time.
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    ak::PanelResponder previous;
};

TEST(OpenPanel, WithoutAResponderThePanelIsCancelled)
{
    const ak::PanelAnswer answer = ak::runModal(ak::OpenPanel{});
    EXPECT_EQ(answer.response, ak::PanelResponse::cancel);
    EXPECT_TRUE(answer.paths.empty());
}

TEST(OpenPanel, OnlyChoosablePathsReachTheCaller)
{
    const fs::path folder = gs::test::makeTempDir("panel");
    const fs::path set = folder / "Strings.nolt-soundset";
    const fs::path second = folder / "Pads.nolt-soundset";
    const fs::path text = folder / "notes.txt";
    // Each file gets one byte so it exists as a regular file; the folder below carries the allowed
    // extension so only its being a directory can reject it.
    for (const fs::path& p : {set, second, text}) std::ofstream(p) << "x";
    fs::create_directories(folder / "Folder.nolt-soundset");

    ak::OpenPanel panel;
    panel.title = "Pick";
    panel.allowedFileTypes = {"nolt-soundset"};
    panel.directory = folder;

    const struct {
        const char* why;
        std::vector<fs::path> offered;
        ak::PanelResponse response;
        bool multiple;
        std::vector<fs::path> expected;
    } cases[] = {
        {"a file of the allowed type", {set}, ak::PanelResponse::ok, false, {set}},
        {"cancelled, whatever was selected", {set}, ak::PanelResponse::cancel, false, {}},
        {"another type is dropped", {text}, ak::PanelResponse::ok, false, {}},
        {"a folder where only files may be chosen", {folder / "Folder.nolt-soundset"}, ak::PanelResponse::ok, false, {}},
        {"a missing file", {folder / "Gone.nolt-soundset"}, ak::PanelResponse::ok, false, {}},
        {"one choice: the first that passes", {text, set, second}, ak::PanelResponse::ok, false, {set}},
        {"several choices", {set, text, second}, ak::PanelResponse::ok, true, {set, second}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::string seenTitle;
        fs::path seenFolder;
        // The responder lives for one iteration only, so it is destroyed and the earlier responder
        // restored before the next case installs its own.
        ScopedResponder responder([&](const ak::OpenPanel& shown) {
            seenTitle = shown.title;
            seenFolder = shown.directory;
            return ak::PanelAnswer{c.response, c.offered};
        });
        // The same panel is reused across cases, so only the selection mode varies and title and
        // directory must still arrive unchanged.
        panel.allowsMultipleSelection = c.multiple;
        const ak::PanelAnswer answer = ak::runModal(panel);
        EXPECT_EQ(seenTitle, "Pick");
        EXPECT_EQ(seenFolder, folder);
        EXPECT_EQ(answer.paths, c.expected);
        // An ok answer whose paths all fail becomes cancel: offering only notes.txt with ok yields
        // no paths, so cancel is expected.
        EXPECT_EQ(answer.response, c.expected.empty() ? ak::PanelResponse::cancel : ak::PanelResponse::ok);
    }
}

}  // namespace
