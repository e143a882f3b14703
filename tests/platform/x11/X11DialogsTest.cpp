// Alerts and open panels of a window shown in a host's X11 window pop up on the display: centred
// over the editor, answered by real clicks and keys (XTest, through the grab as a person's
// would go), closed with a line when the display or the editor's window goes, and left to a
// test's responder where one is installed. The test acts from the main run loop's
// before-waiting observers, which the popup's loop runs each time it waits.

#include "platform/appkit/Alert.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/x11/X11Dialogs.h"
#include "platform/x11/X11Embedding.h"

#include "platform/graphics/Text.h"
#include "platform/runloop/RunLoop.h"
#include "tests/platform/x11/X11HandFixture.h"
#include "tests/platform/x11/X11InputDriver.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
namespace fs = std::filesystem;
using gs::test::MenuScript;
using gs::test::stderrOf;
using gs::test::X11InputDriver;
using Popup = X11InputDriver::Popup;

constexpr const char* kDlgFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kDlgScreenWidth = 1024;
constexpr int kDlgScreenHeight = 768;

bool isDlgHighlight(std::uint32_t pixel)
{
    const int r = static_cast<int>((pixel >> 16) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    return b > r + 0x60;
}

// How many pixels of `pixels` (a popup's) in `area` are dark.
int darkPixelsIn(const std::vector<std::uint32_t>& pixels, const Popup& p, const ak::PixelRect& area)
{
    int dark = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, p.height); ++y)
        for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, p.width); ++x)
            if ((pixels[static_cast<std::size_t>(y * p.width + x)] & 0xFF) < 0x50) ++dark;
    return dark;
}

class X11DialogsTest : public gs::test::X11HandFixture {
protected:
    void SetUp() override
    {
        X11HandFixture::SetUp();
        if (!ready()) return;
        gs::plat::text::setFallbackFaceFile(kDlgFontFile);
        window = std::make_unique<ak::Window>(ak::Rect{0, 0, 640, 480}, &screen);
        parent = host->makeParent(640, 480);
        embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
        ASSERT_NE(embedding, nullptr);
    }
    void TearDown() override
    {
        embedding.reset();
        gs::plat::text::setFallbackFaceFile("");
    }

    // Runs `run` while the steps of a script act on the popup. A popup the steps should have
    // closed but did not is sent Escape at the script's deadline, and the test fails.
    template <typename Run>
    auto whileScripted(std::vector<MenuScript::Step> steps, Run&& run)
    {
        const std::size_t count = steps.size();
        steps.push_back([] { return false; });
        MenuScript script(*driver, std::move(steps));
        auto result = run();
        EXPECT_EQ(script.reached(), count) << "the script stopped at step " << script.reached();
        EXPECT_FALSE(script.timedOut());
        return result;
    }

    MenuScript::Step popupShown()
    {
        return [this] {
            const std::vector<Popup> now = driver->popups();
            if (now.size() != 1) return false;
            shown = now[0];
            return true;
        };
    }
    static MenuScript::Step act(std::function<void()> action)
    {
        return [action] {
            action();
            return true;
        };
    }

    // The editor's window on the root.
    ak::PixelRect editorOnRoot()
    {
        const auto [x, y] = driver->onRoot(embedding->presenter().window(), 0, 0);
        return {x, y, 640, 480};
    }

    ak::Screen screen{{0, 0, 1024, 768}, {0, 0, 1024, 768}, 1, nullptr};
    std::unique_ptr<ak::Window> window;
    std::uint32_t parent = 0;
    std::unique_ptr<ak::X11Embedding> embedding;
    Popup shown;
};

ak::Alert replaceAlert(std::string informative = "A preset of that name exists in this folder.")
{
    ak::Alert alert;
    alert.setMessageText("Replace the preset?");
    alert.setInformativeText(std::move(informative));
    alert.addButtonWithTitle("Replace");
    alert.addButtonWithTitle("Cancel");
    return alert;
}

// The alert pops up centred over the editor with its message and its buttons, the default one
// lit; a click answers the button clicked, Return the default, Escape "Cancel"; afterwards
// nothing is left open or held.
TEST_F(X11DialogsTest, AlertAnswersTheClickedButtonReturnAndEscape)
{
    ak::Alert alert = replaceAlert();
    const ak::X11AlertLayout layout =
        ak::layOutX11Alert(alert, 1, editorOnRoot(), {0, 0, kDlgScreenWidth, kDlgScreenHeight});
    ASSERT_EQ(layout.buttons.size(), 2u);
    struct Case {
        const char* why;
        std::function<void(X11InputDriver&, const Popup&)> answer;
        ak::ModalResponse expected;
    };
    const auto clickOn = [&layout](std::size_t button) {
        return [&layout, button](X11InputDriver& d, const Popup& p) {
            const ak::PixelRect& b = layout.buttons[button];
            d.click(p.x + b.x + b.width / 2, p.y + b.y + b.height / 2);
        };
    };
    const Case cases[] = {
        {"a click on Cancel", clickOn(1), ak::kAlertSecondButtonReturn},
        {"a click on the default", clickOn(0), ak::kAlertFirstButtonReturn},
        {"Return", [](X11InputDriver& d, const Popup&) { d.tap(X11InputDriver::kReturn); }, ak::kAlertFirstButtonReturn},
        {"Escape", [](X11InputDriver& d, const Popup&) { d.tap(X11InputDriver::kEscape); }, ak::kAlertSecondButtonReturn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        bool looked = false;
        const ak::ModalResponse response = whileScripted(
            {popupShown(),
             [&] {
                 if (looked) return true;
                 const auto px = host->pixels(shown.window, static_cast<std::uint16_t>(shown.width),
                                              static_cast<std::uint16_t>(shown.height));
                 if (px.empty()) return false;
                 looked = true;
                 EXPECT_EQ(shown.x, layout.area.x);
                 EXPECT_EQ(shown.y, layout.area.y);
                 EXPECT_EQ(shown.width, layout.area.width);
                 EXPECT_EQ(shown.height, layout.area.height);
                 // Text between the mark and the buttons; the default button lit, the other not.
                 EXPECT_GT(darkPixelsIn(px, shown, {60, 10, shown.width - 70, layout.buttons[0].y - 20}), 20);
                 const auto middleOf = [&](const ak::PixelRect& b) {
                     return px[static_cast<std::size_t>((b.y + b.height / 2) * shown.width + b.x + 4)];
                 };
                 EXPECT_TRUE(isDlgHighlight(middleOf(layout.buttons[0])));
                 EXPECT_FALSE(isDlgHighlight(middleOf(layout.buttons[1])));
                 EXPECT_GT(layout.buttons[0].x, layout.buttons[1].x);
                 return true;
             },
             act([&] { c.answer(*driver, shown); })},
            [&] { return alert.runModal(); });
        EXPECT_EQ(response, c.expected);
        EXPECT_TRUE(driver->popups().empty());
        EXPECT_TRUE(driver->inputIsFree());
    }
}

// An informative text far taller than the screen is cut to what fits: the alert stays wholly
// on the screen and its buttons can still be reached.
TEST_F(X11DialogsTest, AlertWithALongInformativeTextStaysOnScreen)
{
    std::string informative;
    for (int i = 0; i < 1500; ++i) informative += "word" + std::to_string(i) + " ";
    ak::Alert alert = replaceAlert(informative);
    const ak::X11AlertLayout layout =
        ak::layOutX11Alert(alert, 1, editorOnRoot(), {0, 0, kDlgScreenWidth, kDlgScreenHeight});
    EXPECT_GT(layout.informativeLines.size(), 10u);
    const ak::ModalResponse response = whileScripted(
        {popupShown(), act([&] {
             EXPECT_GE(shown.x, 0);
             EXPECT_GE(shown.y, 0);
             EXPECT_LE(shown.x + shown.width, kDlgScreenWidth);
             EXPECT_LE(shown.y + shown.height, kDlgScreenHeight);
             const ak::PixelRect& b = layout.buttons[1];
             driver->click(shown.x + b.x + b.width / 2, shown.y + b.y + b.height / 2);
         })},
        [&] { return alert.runModal(); });
    EXPECT_EQ(response, ak::kAlertSecondButtonReturn);
}

// A path of 300 characters, in the message (a drop's name conflict) or in the informative text
// (a copy error), shows whole: it breaks after its '/'s, a folder name longer than a line breaks
// anywhere, and no line is wider than the alert. Laid out without a display.
TEST(X11AlertText, ALongPathWrapsWhole)
{
    gs::plat::text::setFallbackFaceFile(kDlgFontFile);
    std::string path = "/home/someone/.local/share/Audio/Presets/nolt/Quorivane/User/" + std::string(100, 'q') + "/";
    while (path.size() < 293) path += "Deeper/";
    path.resize(293);
    path += "End.qvp";
    ASSERT_EQ(path.size(), 300u);
    struct Case {
        std::string message;
        std::string informative;
        double points;  // the size of the text holding the path
    };
    const Case cases[] = {
        {"Preset End.qvp already exists at " + path + ".", "What to do?", 14},
        {"Drag & Drop Error", "Could not copy '" + path + "': Permission denied", 11},
    };
    const auto withoutBlanks = [](std::string text) {
        std::erase(text, ' ');
        return text;
    };
    for (const Case& c : cases) {
        ak::Alert alert;
        alert.setMessageText(c.message);
        alert.setInformativeText(c.informative);
        const ak::X11AlertLayout layout = ak::layOutX11Alert(alert, 1, {0, 0, 640, 480}, {0, 0, 1024, 768});
        const bool inMessage = c.points == 14;
        const std::vector<std::string>& lines = inMessage ? layout.messageLines : layout.informativeLines;
        const std::string& text = inMessage ? c.message : c.informative;
        std::string shown;
        for (const std::string& line : lines) shown += line;
        EXPECT_EQ(withoutBlanks(shown), withoutBlanks(text)) << "all of it, in order";
        EXPECT_GT(lines.size(), 4u);
        const auto font = gs::plat::text::Font::system("system", c.points);
        for (const std::string& line : lines) {
            const auto laidOut = gs::plat::text::Line::make(line, font, {0, 0, 0, 1});
            ASSERT_TRUE(laidOut.has_value());
            EXPECT_LE(laidOut->bounds().width, layout.area.width) << line;
        }
    }
    gs::plat::text::setFallbackFaceFile("");
}

// A pointer another client holds, the host destroying the editor's window or the display going
// away closes the alert without a button, with a line; after the embedding closes, alerts close at once as headless ones do.
TEST_F(X11DialogsTest, AlertWhoseWindowOrDisplayGoesAnswersAbort)
{
    ak::Alert alert = replaceAlert();
    ak::ModalResponse response = 0;
    ASSERT_TRUE(driver->holdPointer());
    const std::string refused = stderrOf([&] { response = alert.runModal(); });
    EXPECT_EQ(response, ak::kModalResponseAbort);
    EXPECT_NE(refused.find("X11 alert: dismissed: the pointer and keyboard could not be held"), std::string::npos)
        << refused;
    EXPECT_TRUE(driver->popups().empty());
    driver->letGo();

    const std::string destroyed = stderrOf([&] {
        response = whileScripted({popupShown(), act([&] { host->destroy(parent); })}, [&] { return alert.runModal(); });
    });
    EXPECT_EQ(response, ak::kModalResponseAbort);
    EXPECT_NE(destroyed.find("X11 alert: dismissed"), std::string::npos) << destroyed;
    EXPECT_TRUE(driver->popups().empty());
    EXPECT_TRUE(driver->inputIsFree());

    embedding.reset();
    parent = host->makeParent(640, 480);
    embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
    ASSERT_NE(embedding, nullptr);
    const std::string lost = stderrOf([&] {
        response = whileScripted({popupShown(), act([&] { display.stop(); })}, [&] { return alert.runModal(); });
    });
    EXPECT_EQ(response, ak::kModalResponseAbort);
    EXPECT_NE(lost.find("X11 alert: dismissed"), std::string::npos) << lost;

    embedding.reset();
    EXPECT_EQ(alert.runModal(), ak::kModalResponseAbort);
}

// An alert the run loop's observers raise while another is open pops up over it and takes the
// input; once answered, the one below has the keys again and answers Escape.
TEST_F(X11DialogsTest, AnAlertOverAnotherGivesTheInputBack)
{
    ak::Alert outer = replaceAlert();
    ak::Alert inner;
    inner.setMessageText("Something else happened.");
    inner.addButtonWithTitle("OK");
    struct Stack {
        X11InputDriver& driver;
        ak::Alert& inner;
        int state = 0;
        ak::ModalResponse innerResponse = 0;
        // Only against a hang: each step waits for the popups themselves.
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        static void tick(gs::plat::RunLoopObserver*, std::uint32_t, void* info) { static_cast<Stack*>(info)->step(); }
        void step()
        {
            const std::size_t shown = driver.popups().size();
            if (state == 0 && shown == 1) {
                state = 1;
                innerResponse = inner.runModal();
                state = 3;
                driver.tap(X11InputDriver::kEscape);
            } else if (state == 1 && shown == 2) {
                state = 2;
                driver.tap(X11InputDriver::kReturn);
            } else if (state != 4 && std::chrono::steady_clock::now() > deadline) {
                // Whatever is left open goes, so that a popup without keys cannot hang the test.
                state = 4;
                for (const Popup& p : driver.popups()) xcb_destroy_window(driver.connection(), p.window);
                driver.sync();
            }
        }
    } stack{*driver, inner};
    gs::plat::RunLoopObserver observer{gs::plat::kRunLoopBeforeWaiting, true, 0, &Stack::tick, &stack};
    gs::plat::RunLoop::current()->addObserver(&observer);
    EXPECT_EQ(outer.runModal(), ak::kAlertSecondButtonReturn);
    EXPECT_EQ(stack.innerResponse, ak::kAlertFirstButtonReturn);
    EXPECT_EQ(stack.state, 3);
    EXPECT_TRUE(driver->popups().empty());
    EXPECT_TRUE(driver->inputIsFree());
}

// A responder a test installs answers instead of the display, for alerts and panels alike.
TEST_F(X11DialogsTest, AnInstalledResponderAnswersInsteadOfTheDisplay)
{
    ak::Alert alert = replaceAlert();
    const ak::AlertResponder previousAlerts =
        ak::setAlertResponder([](const ak::Alert& a) { return *a.responseForButton(1); });
    EXPECT_EQ(alert.runModal(), ak::kAlertSecondButtonReturn);
    ak::setAlertResponder(previousAlerts);

    const fs::path folder = gs::test::makeTempDir("dlg-responder");
    gs::test::writeFile(folder / "a.txt", "a");
    const ak::PanelResponder previousPanels = ak::setPanelResponder([&](const ak::OpenPanel&) {
        return ak::PanelAnswer{ak::PanelResponse::ok, {folder / "a.txt"}};
    });
    const ak::PanelAnswer answer = ak::runModal(ak::OpenPanel{});
    ak::setPanelResponder(previousPanels);
    EXPECT_EQ(answer.paths, std::vector<fs::path>{folder / "a.txt"});
    EXPECT_TRUE(driver->popups().empty());
}

// A folder tree for the panel: hidden entries, a file type the panel does not take, folders
// and files mixed.
class X11OpenPanelTest : public X11DialogsTest {
protected:
    void SetUp() override
    {
        X11DialogsTest::SetUp();
        if (!ready()) return;
        root = gs::test::makeTempDir("dlg-panel");
        fs::create_directories(root / "a");
        fs::create_directories(root / "b" / "c");
        fs::create_directories(root / ".hidden");
        gs::test::writeFile(root / "top.set", "t");
        gs::test::writeFile(root / "b" / "c" / "x.set", "x");
        gs::test::writeFile(root / "b" / "c" / "y.txt", "y");
        gs::test::writeFile(root / "b" / "c" / ".z.set", "z");
        panel.message = "Select a set";
        panel.allowedFileTypes = {"set"};
        panel.directory = root;
    }

    ak::PanelAnswer runPanel(std::vector<MenuScript::Step> steps)
    {
        return whileScripted(std::move(steps), [&] { return ak::runModal(panel); });
    }

    MenuScript::Step keys(std::vector<std::uint32_t> keysyms)
    {
        return act([this, keysyms] {
            for (const std::uint32_t k : keysyms) driver->tap(k);
        });
    }

    static constexpr std::uint32_t kEnd = 0xff57;
    static constexpr std::uint32_t kBackSpace = 0xff08;
    fs::path root;
    ak::OpenPanel panel;
};

// Down walks ".." and the folders before the files, Return enters a folder, End skips a file of
// another type, Return chooses; Backspace goes up again on the way.
TEST_F(X11OpenPanelTest, ChoosesAFileTwoFoldersDownWithKeys)
{
    using D = X11InputDriver;
    const ak::PanelAnswer answer = runPanel({popupShown(),
                                             // "..", "a", "b", "top.set": into b.
                                             keys({D::kDown, D::kDown, D::kDown, D::kReturn}),
                                             // "..", "c": into c and out again, then in.
                                             keys({D::kDown, D::kDown, D::kReturn, kBackSpace, D::kReturn}),
                                             // "..", "x.set", "y.txt" (greyed).
                                             keys({kEnd, D::kReturn})});
    EXPECT_EQ(answer.response, ak::PanelResponse::ok);
    EXPECT_EQ(answer.paths, std::vector<fs::path>{root / "b" / "c" / "x.set"});
    EXPECT_TRUE(driver->popups().empty());
    EXPECT_TRUE(driver->inputIsFree());
}

// Escape and the Cancel button cancel; Open with a file selected chooses it.
TEST_F(X11OpenPanelTest, EscapeAndCancelCancelOpenChooses)
{
    using D = X11InputDriver;
    // Open is the rightmost button, Cancel left of it, along the bottom right.
    const auto clickButton = [this](int fromRight) {
        return act([this, fromRight] {
            driver->click(shown.x + shown.width - 18 - 42 - fromRight * 94, shown.y + shown.height - 18 - 13);
        });
    };
    struct Case {
        const char* why;
        std::vector<MenuScript::Step> steps;
        std::vector<fs::path> chosen;
    };
    const std::vector<Case> cases = {
        {"Escape", {popupShown(), keys({D::kDown, D::kEscape})}, {}},
        {"Cancel", {popupShown(), keys({D::kDown}), clickButton(1)}, {}},
        {"Open", {popupShown(), keys({kEnd}), clickButton(0)}, {root / "top.set"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const ak::PanelAnswer answer = runPanel(c.steps);
        EXPECT_EQ(answer.paths, c.chosen);
        EXPECT_EQ(answer.response, c.chosen.empty() ? ak::PanelResponse::cancel : ak::PanelResponse::ok);
        EXPECT_TRUE(driver->popups().empty());
    }
}

// A folder that has gone by the time it is entered is a line on standard error, and the list
// stays where it was: the file beside it can still be chosen.
TEST_F(X11OpenPanelTest, AFolderThatCannotBeReadLogsAndStays)
{
    using D = X11InputDriver;
    ak::PanelAnswer answer;
    const std::string log = stderrOf([&] {
        answer = runPanel({popupShown(), keys({D::kDown, D::kDown}),  // "a"
                           act([&] { fs::remove(root / "a"); }), keys({D::kReturn}),
                           // Still "..", "a", "b", "top.set": the selection stays on "a".
                           keys({D::kDown, D::kDown, D::kReturn})});
    });
    EXPECT_NE(log.find("X11 open panel: the folder"), std::string::npos) << log;
    EXPECT_EQ(answer.paths, std::vector<fs::path>{root / "top.set"});
}

// A folder longer than the list: End selects the last file and scrolls to it, the wheel
// scrolls back, and a double click on the list's first row chooses the file shown there.
TEST_F(X11OpenPanelTest, LongListsScrollByKeysAndWheel)
{
    const fs::path many = gs::test::makeTempDir("dlg-many");
    for (int i = 0; i < 30; ++i) gs::test::writeFile(many / ("f" + std::to_string(100 + i) + ".set"), "f");
    panel.directory = many;
    // Where the list's rows start: its white face begins below the heading and the folder.
    int listTop = -1;
    const auto lit = [this](const std::vector<std::uint32_t>& px, int row) {
        return isDlgHighlight(px[static_cast<std::size_t>(row * shown.width + 30)]);
    };
    const auto pixels = [this] {
        return host->pixels(shown.window, static_cast<std::uint16_t>(shown.width), static_cast<std::uint16_t>(shown.height));
    };
    constexpr int kRow = 20;
    const ak::PanelAnswer answer = runPanel(
        {popupShown(),
         [&] {
             const auto px = pixels();
             for (int y = 0; y < shown.height && listTop < 0; ++y)
                 if ((px[static_cast<std::size_t>(y * shown.width + 30)] & 0xFFFFFF) == 0xFFFFFF) listTop = y;
             return listTop > 0;
         },
         keys({kEnd}),
         // Entries "..", f100 … f129: the last one lit in the list's last row (of twelve).
         [&] {
             const auto px = pixels();
             return lit(px, listTop + 11 * kRow + kRow / 2) && !lit(px, listTop + kRow / 2);
         },
         act([&] {
             driver->moveTo(shown.x + shown.width / 2, shown.y + listTop + 2 * kRow);
             driver->press(5);  // down: already at the end
             driver->release(5);
             for (int i = 0; i < 2; ++i) {
                 driver->press(4);
                 driver->release(4);
             }
         }),
         // Rows 13 … 24 shown, the last file below them.
         [&] { return !lit(pixels(), listTop + 11 * kRow + kRow / 2); },
         act([&] {
             driver->click(shown.x + 40, shown.y + listTop + kRow / 2);
             driver->click(shown.x + 40, shown.y + listTop + kRow / 2);
         })});
    EXPECT_EQ(answer.paths, std::vector<fs::path>{many / "f112.set"});
}

}  // namespace
