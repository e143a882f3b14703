// Drags between a window shown in a host's X11 window and other applications, over XDND and its
// direct save: files another application drags reach the view under the pointer, drags that
// carry nothing to take or that the source hands over badly are refused with a line, and a drag
// a view begins goes to the XdndAware window under the (real, XTest) pointer, offering its
// files and writing its promised file where the target asks. Time-outs run on the manual clock.

#include "platform/appkit/Dragging.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/x11/X11DragAndDrop.h"
#include "platform/x11/X11Embedding.h"
#include "platform/runloop/ManualClock.h"

#include "tests/platform/x11/X11HandFixture.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/XdndPeer.h"
#include "tests/support/XvfbDisplay.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
namespace fs = std::filesystem;
namespace ManualClock = gs::plat::ManualClock;
using gs::test::exchangeUntil;
using gs::test::stderrOf;
using gs::test::XdndSourcePeer;
using gs::test::XdndTargetPeer;

std::string machineName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// Takes drops of files: records what it hears and the files on the drag pasteboard, answers
// `answer` once it has seen the drag move (entering, like the editor's view, it answers none).
class DropView : public ak::View, public ak::DraggingDestination {
public:
    explicit DropView(ak::Rect frame) : View(frame) { registerForDraggedTypes({ak::kTypeFileURL}); }
    std::uint32_t draggingEntered(ak::DraggingInfo& info) override
    {
        heard.push_back("entered");
        files = info.draggingPasteboard().readFileURLs();
        return ak::kDragOperationNone;
    }
    std::uint32_t draggingUpdated(ak::DraggingInfo&) override
    {
        heard.push_back("updated");
        return answer;
    }
    void draggingExited(ak::DraggingInfo&) override { heard.push_back("exited"); }
    bool prepareForDragOperation(ak::DraggingInfo&) override { return answer != ak::kDragOperationNone; }
    bool performDragOperation(ak::DraggingInfo& info) override
    {
        heard.push_back("perform");
        dropped = info.draggingPasteboard().readFileURLs();
        return true;
    }
    void concludeDragOperation(ak::DraggingInfo&) override {}
    void draggingEnded(ak::DraggingInfo&) override { heard.push_back("ended"); }

    std::uint32_t answer = ak::kDragOperationCopy | ak::kDragOperationPrivate;
    std::vector<std::string> heard;
    std::vector<fs::path> files;
    std::optional<std::vector<fs::path>> dropped;
};

// Begins a drag of its files (and a promised "Promised.txt") at the first drag of a press, and
// writes the promise into whatever folder the receiver names.
class SourceView : public ak::View, public ak::DraggingSource, public ak::PasteboardItemDataProvider {
public:
    using View::View;
    void mouseDown(const ak::Event&) override {}
    void mouseDragged(const ak::Event& event) override
    {
        if (begun) return;
        begun = true;
        std::vector<ak::DraggingItem> items;
        for (const fs::path& path : paths) {
            auto writer = std::make_shared<ak::PasteboardItem>();
            writer->setString(ak::fileURLForPath(path, false), ak::kTypeFileURL);
            items.emplace_back(std::move(writer));
        }
        if (promise) {
            auto writer = std::make_shared<ak::PasteboardItem>();
            writer->setDataProvider(this, {ak::kPasteboardTypeFilePromise});
            writer->setString(ak::kFileTypeDirectory, ak::kPasteboardTypeFilePromiseContent);
            writer->setString("Promised.txt", ak::kPasteboardTypeFilePromiseName);
            items.emplace_back(std::move(writer));
        }
        ak::Pasteboard::drag().clearContents();
        ak::beginDraggingSession(*this, std::move(items), event, *this);
    }
    std::uint32_t sourceOperationMaskForDraggingContext(ak::DraggingSession&, ak::DraggingContext) override { return mask; }
    void draggingSessionEndedAt(ak::DraggingSession&, ak::Point, std::uint32_t operation) override { ended = operation; }
    void provideDataForType(ak::Pasteboard& pasteboard, ak::PasteboardItem& item, const std::string& type) override
    {
        if (type != ak::kPasteboardTypeFilePromise) return;
        const auto folder = ak::pathForFileURL(pasteboard.stringForType(ak::kPasteboardTypePasteLocation).value_or(""));
        if (!folder) return;
        const fs::path written = *folder / "Promised.txt";
        std::ofstream(written) << "promised";
        ++writes;
        item.setString(ak::fileURLForPath(written, false), ak::kFileTypeDirectory);
    }
    void pasteboardFinishedWithDataProvider(ak::Pasteboard&) override {}

    std::vector<fs::path> paths;
    bool promise = false;
    std::uint32_t mask = ak::kDragOperationCopy | ak::kDragOperationMove | ak::kDragOperationGeneric;
    bool begun = false;
    std::optional<std::uint32_t> ended;
    int writes = 0;
};

// --- the protocol's words --------------------------------------------------------------------------

// Local files are "file:" URIs of no host, localhost or this machine, with an absolute path whose
// escapes decode; everything else is left out and counted.
TEST(X11DragWords, UriListsKeepOnlyLocalFiles)
{
    const std::string host = machineName();
    struct Case {
        std::string text;
        std::vector<std::string> files;
        std::size_t refused;
    };
    const Case cases[] = {
        {"file:///tmp/a.qvp\r\nfile:///tmp/b%20c.qvp\r\n", {"file:///tmp/a.qvp", "file:///tmp/b%20c.qvp"}, 0},
        {"# a comment\r\n\r\nfile://localhost/tmp/a.qvp\nFILE:///tmp/x", {"file:///tmp/a.qvp", "file:///tmp/x"}, 0},
        {"file://" + host + "/tmp/a.qvp", {"file:///tmp/a.qvp"}, 0},
        {"file:/tmp/short.qvp", {"file:///tmp/short.qvp"}, 0},
        {"file:///tmp/Sets/\r\n", {"file:///tmp/Sets/"}, 0},
        {"file://elsewhere.example/tmp/a.qvp\r\nhttp://example.org/a.qvp\r\nsmb://server/a.qvp", {}, 3},
        {"file:///tmp/bad%zz\r\nfile:///tmp/nul%00\r\nfile:///tmp/%FF\r\nfile:///tmp/a?x=1\r\nfile://\r\nfile:relative", {}, 6},
        // An escaped "/" would split one name into a folder and a file.
        {"file:///tmp/Sets%2Fa.qvp\r\nfile:///tmp/..%2f..%2fetc\r\nfile:///tmp/a%252F.qvp", {"file:///tmp/a%252F.qvp"}, 2},
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        const ak::X11UriList list = ak::parseUriList(c.text, host);
        EXPECT_EQ(list.fileURLs, c.files) << c.text;
        EXPECT_EQ(list.refused, c.refused) << c.text;
    }
    EXPECT_EQ(ak::localPathOfURI("file://LOCALHOST/a%C3%A4", ""), fs::path("/a\xC3\xA4"));
    EXPECT_FALSE(ak::localPathOfURI("file://somehost/a", "").has_value());
}

// Copy, move and link are the XDND actions of the same names both ways; Ask lets the receiver
// choose; Generic accepts what the source asked for.
TEST(X11DragWords, ActionsAndOperationsMapBothWays)
{
    constexpr std::uint32_t copy = ak::kDragOperationCopy, move = ak::kDragOperationMove, link = ak::kDragOperationLink,
                            generic = ak::kDragOperationGeneric, privately = ak::kDragOperationPrivate;
    EXPECT_EQ(ak::operationsOfRequestedAction("XdndActionCopy"), copy | generic);
    EXPECT_EQ(ak::operationsOfRequestedAction("XdndActionMove"), move | generic);
    EXPECT_EQ(ak::operationsOfRequestedAction("XdndActionLink"), link | generic);
    EXPECT_EQ(ak::operationsOfRequestedAction("XdndActionAsk"), copy | move | link | generic);
    EXPECT_EQ(ak::operationsOfRequestedAction("XdndActionPrivate"), generic);

    struct Answer {
        std::uint32_t operations;
        const char* requested;
        const char* action;
    };
    const Answer answers[] = {
        {copy | privately, "XdndActionMove", "XdndActionCopy"},
        {copy | move | privately, "XdndActionMove", "XdndActionMove"},
        {link, "XdndActionCopy", "XdndActionLink"},
        {generic | privately, "XdndActionMove", "XdndActionMove"},
        {generic, "XdndActionPrivate", "XdndActionPrivate"},
        {privately, "XdndActionCopy", ""},
        {ak::kDragOperationNone, "XdndActionCopy", ""},
    };
    for (const Answer& a : answers) EXPECT_EQ(ak::actionOfAnswer(a.operations, a.requested), a.action) << a.operations;

    EXPECT_EQ(ak::operationOfPerformedAction("XdndActionCopy"), copy);
    EXPECT_EQ(ak::operationOfPerformedAction("XdndActionMove"), move);
    EXPECT_EQ(ak::operationOfPerformedAction("XdndActionLink"), link);
    EXPECT_EQ(ak::operationOfPerformedAction("XdndActionDirectSave"), generic);
    EXPECT_EQ(ak::requestedActionOf(copy | move | privately), "XdndActionCopy");
    EXPECT_EQ(ak::requestedActionOf(generic), "XdndActionCopy");
    EXPECT_EQ(ak::requestedActionOf(move | link), "XdndActionMove");
    EXPECT_EQ(ak::requestedActionOf(link), "XdndActionLink");
    EXPECT_EQ(ak::requestedActionOf(privately), "");
}

// --- the drags ---------------------------------------------------------------------------------------

// A window of 320 × 200 points in a host's window at the root's origin: a source view on the left
// and a drop view on the right, each 100 × 80 points, 10 points from the bottom. Another
// application's folder window lies at (600, 100) on the root.
class X11DragAndDropTest : public gs::test::X11HandFixture {
protected:
    void SetUp() override
    {
        X11HandFixture::SetUp();
        if (!ready()) return;
        ManualClock::install();
        window.emplace(ak::Rect{0, 0, 320, 200}, nullptr);
        source = new SourceView({10, 10, 100, 80});
        drop = new DropView({200, 10, 100, 80});
        window->contentView()->addSubview(source);
        window->contentView()->addSubview(drop);
        parent = host->makeParent(320, 200);
        embedding = ak::X11Embedding::open(display.name().c_str(), parent, *window);
        ASSERT_NE(embedding, nullptr);
        folder = gs::test::makeTempDir("xdnd");
        for (const char* name : {"a.qvp", "b c.qvp"}) {
            files.push_back(folder / name);
            std::ofstream(files.back()) << "preset";
        }
    }
    void TearDown() override
    {
        embedding.reset();
        if (source != nullptr) source->release();
        if (drop != nullptr) drop->release();
        ak::Pasteboard::drag().clearContents();
        ak::setCurrentModifierFlags(0);
        if (ManualClock::isInstalled()) ManualClock::uninstall();
    }

    // A pixel of the editor's window (top left origin) on the root.
    std::pair<int, int> onRoot(int x, int y) { return driver->onRoot(embedding->presenter().window(), x, y); }
    std::pair<int, int> overSource() { return onRoot(60, 150); }
    std::pair<int, int> overDrop() { return onRoot(250, 150); }
    std::pair<int, int> overNothing() { return onRoot(160, 50); }

    std::string uriListOf(const std::vector<fs::path>& paths)
    {
        std::string list;
        for (const fs::path& path : paths) list += ak::fileURLForPath(path, false) + "\r\n";
        return list;
    }
    // Another application's drag of `list` enters the window and moves over the drop view; answers
    // the log of the exchange until the first status.
    std::string dragOver(XdndSourcePeer& peer, const std::vector<std::string>& types = {"text/uri-list"})
    {
        return stderrOf([&] {
            peer.enter(embedding->presenter().window(), types);
            peer.position(embedding->presenter().window(), overDrop().first, overDrop().second);
            EXPECT_TRUE(exchangeUntil(*embedding, {&peer}, [&] { return !peer.statuses.empty(); }));
        });
    }
    // A press on the source view and a first drag: the view begins its session.
    void beginDrag()
    {
        driver->moveTo(overSource().first, overSource().second);
        driver->press();
        driver->moveTo(overSource().first + 5, overSource().second);
        ASSERT_TRUE(exchangeUntil(*embedding, {}, [&] { return embedding->drags().isDraggingOut(); }));
    }
    // The source view as before its first drag.
    void resetSource()
    {
        source->begun = false;
        source->ended.reset();
        source->paths.clear();
        source->promise = false;
    }
    void moveOver(XdndTargetPeer& target)
    {
        driver->moveTo(target.centre().first, target.centre().second);
        const int before = target.positions;
        EXPECT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return target.positions > before; }));
    }

    std::optional<ak::Window> window;
    SourceView* source = nullptr;
    DropView* drop = nullptr;
    std::uint32_t parent = 0;
    std::unique_ptr<ak::X11Embedding> embedding;
    fs::path folder;
    std::vector<fs::path> files;
};

// Files another application drags reach the view under the pointer: asked for once, at the first
// position, on the drag pasteboard when the view hears the drag enter; each position answered with
// the action of the view's operation, none away from it; the drop performed and finished.
TEST_F(X11DragAndDropTest, FilesFromAnotherApplicationReachTheViewUnderThePointer)
{
    if (!ready()) return;
    XdndSourcePeer peer(display.name(), "# dragged\r\nfile://localhost" + uriListOf(files).substr(7));
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(dragOver(peer, {"text/plain", "UTF8_STRING", "text/x-moz-url", "text/uri-list"}), "");
    ASSERT_EQ(peer.statuses.size(), 1u);
    EXPECT_TRUE(peer.statuses[0].accepted);
    EXPECT_EQ(peer.statuses[0].action, "XdndActionCopy");
    EXPECT_EQ(drop->heard, (std::vector<std::string>{"entered", "updated"}));
    EXPECT_EQ(drop->files, files);
    EXPECT_TRUE(embedding->drags().isDraggedOver());

    peer.position(embedding->presenter().window(), overNothing().first, overNothing().second);
    ASSERT_TRUE(exchangeUntil(*embedding, {&peer}, [&] { return peer.statuses.size() == 2; }));
    EXPECT_FALSE(peer.statuses[1].accepted);
    EXPECT_EQ(drop->heard.back(), "exited");

    // The view that takes copies and moves takes the move the source asks for.
    drop->answer = ak::kDragOperationCopy | ak::kDragOperationMove;
    peer.position(embedding->presenter().window(), overDrop().first, overDrop().second, "XdndActionMove");
    ASSERT_TRUE(exchangeUntil(*embedding, {&peer}, [&] { return peer.statuses.size() == 3; }));
    EXPECT_TRUE(peer.statuses[2].accepted);
    EXPECT_EQ(peer.statuses[2].action, "XdndActionMove");

    // The view moves the files itself after the answer, which therefore says copy: the source
    // removes nothing on our word.
    peer.drop(embedding->presenter().window());
    ASSERT_TRUE(exchangeUntil(*embedding, {&peer}, [&] { return peer.finished.has_value(); }));
    EXPECT_TRUE(peer.finished->accepted);
    EXPECT_EQ(peer.finished->action, "XdndActionCopy");
    EXPECT_EQ(drop->dropped, files);
    EXPECT_EQ(drop->heard.back(), "ended");
    EXPECT_EQ(peer.requests, 1);
    EXPECT_FALSE(embedding->drags().isDraggedOver());
}

// A drag is refused with one line, every position answered "no" and its drop not taken, when it
// carries nothing the window can take or hands it over badly; a few foreign URIs among local files
// are left out with a line.
TEST_F(X11DragAndDropTest, WhatADragCarriesDecidesWhetherItIsTaken)
{
    if (!ready()) return;
    std::vector<std::string> manyTypes;
    for (int i = 0; i < 300; ++i) manyTypes.push_back("text/x-type-" + std::to_string(i));
    manyTypes.push_back("text/uri-list");
    std::string manyFiles;
    for (int i = 0; i <= 4096; ++i) manyFiles += "file:///tmp/" + std::to_string(i) + "\r\n";
    const std::string local = uriListOf({files[0]});
    using Answer = XdndSourcePeer::Answer;
    struct Case {
        const char* what;
        std::vector<std::string> types;
        std::string list;
        Answer answer;
        bool taken;
        const char* line;
    };
    const Case cases[] = {
        {"some foreign URIs", {"text/uri-list"}, local + "http://example.org/x.qvp\r\n", Answer::uriList, true,
         "left out 1 of a drag's URIs"},
        {"no files", {"text/plain", "UTF8_STRING"}, local, Answer::uriList, false, "it carries no files"},
        {"too many types", manyTypes, local, Answer::uriList, false, "more than 256 types"},
        {"a refusal", {"text/uri-list"}, local, Answer::refusal, false, "would not hand over its files"},
        {"another type", {"text/uri-list"}, local, Answer::otherType, false, "something other than a list of files"},
        {"another format", {"text/uri-list"}, local, Answer::otherFormat, false, "something other than a list of files"},
        {"pieces", {"text/uri-list"}, local, Answer::inPieces, false, "sent in pieces"},
        {"a list too long", {"text/uri-list"}, std::string(ak::X11DragAndDrop::kMaxUriListBytes + 10, '#'),
         Answer::uriList, false, "longer than 1048576 bytes"},
        {"too many files", {"text/uri-list"}, manyFiles, Answer::uriList, false, "more than 4096 files"},
        {"foreign URIs only", {"text/uri-list"}, "file://elsewhere.example/x.qvp\r\nfile:///bad%zz\r\n", Answer::uriList,
         false, "it carries no local files"},
    };
    for (const Case& c : cases) {
        drop->heard.clear();
        drop->dropped.reset();
        XdndSourcePeer peer(display.name(), c.list, c.answer);
        const std::string log = dragOver(peer, c.types);
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << ": " << log;
        ASSERT_FALSE(peer.statuses.empty()) << c.what;
        EXPECT_EQ(peer.statuses[0].accepted, c.taken) << c.what;
        peer.drop(embedding->presenter().window());
        EXPECT_TRUE(exchangeUntil(*embedding, {&peer}, [&] { return peer.finished.has_value(); })) << c.what;
        EXPECT_EQ(peer.finished.value_or(XdndSourcePeer::Status{}).accepted, c.taken) << c.what;
        EXPECT_EQ(drop->dropped.has_value(), c.taken) << c.what;
        EXPECT_FALSE(embedding->drags().isDraggedOver()) << c.what;
    }
}

// A source that never hands its files over is refused once the answer is overdue on the clock;
// one that goes away in the middle of its drag ends it as a leave does.
TEST_F(X11DragAndDropTest, ASilentOrVanishingSourceEndsItsDrag)
{
    if (!ready()) return;
    XdndSourcePeer silent(display.name(), uriListOf(files), XdndSourcePeer::Answer::silence);
    silent.enter(embedding->presenter().window());
    silent.position(embedding->presenter().window(), overDrop().first, overDrop().second);
    ASSERT_TRUE(exchangeUntil(*embedding, {&silent}, [&] { return silent.requests == 1; }));
    EXPECT_TRUE(silent.statuses.empty());
    ManualClock::advanceBy(ak::X11DragAndDrop::kAnswerWaitNanoseconds);
    const std::string log = stderrOf(
        [&] { EXPECT_TRUE(exchangeUntil(*embedding, {&silent}, [&] { return silent.statuses.size() == 1; })); });
    EXPECT_NE(log.find("did not hand over its files in time"), std::string::npos) << log;
    EXPECT_FALSE(silent.statuses.at(0).accepted);
    silent.leave(embedding->presenter().window());

    XdndSourcePeer vanishing(display.name(), uriListOf(files));
    dragOver(vanishing);
    ASSERT_TRUE(vanishing.statuses.at(0).accepted);
    vanishing.vanish();
    const std::string gone = stderrOf([&] {
        EXPECT_TRUE(exchangeUntil(*embedding, {&vanishing}, [&] { return !embedding->drags().isDraggedOver(); }));
    });
    EXPECT_NE(gone.find("went away"), std::string::npos) << gone;
    EXPECT_EQ(drop->heard.back(), "ended");
    EXPECT_FALSE(drop->dropped.has_value());
}

// The view's drag goes out to the XdndAware window under the pointer: entered with its files'
// type, one position at a time, left when the pointer comes back over the editor (whose view
// hears it then) and entered again; the drop hands the target the files, and the session ends
// with the action the target finished with.
TEST_F(X11DragAndDropTest, ADragOutOfTheWindowGoesToTheTargetUnderThePointer)
{
    if (!ready()) return;
    XdndTargetPeer::Options moves;
    moves.action = "XdndActionMove";
    XdndTargetPeer target(display.name(), 600, 100, 200, 200, moves);
    ASSERT_TRUE(target.ok());
    source->paths = files;
    beginDrag();
    moveOver(target);
    EXPECT_EQ(target.enters, 1);
    EXPECT_EQ(target.version, 5u);
    EXPECT_EQ(target.types, std::vector<std::string>{"text/uri-list"});
    EXPECT_EQ(target.requestedAction, "XdndActionCopy");

    driver->moveTo(overDrop().first, overDrop().second);
    ASSERT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return target.leaves == 1 && !drop->heard.empty(); }));
    EXPECT_EQ(drop->heard, (std::vector<std::string>{"entered", "updated"}));
    EXPECT_EQ(drop->files, files);
    moveOver(target);
    EXPECT_EQ(target.enters, 2);
    EXPECT_EQ(drop->heard.back(), "exited");

    driver->release();
    ASSERT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return source->ended.has_value(); }));
    EXPECT_EQ(target.uriList, uriListOf(files));
    EXPECT_EQ(*source->ended, ak::kDragOperationMove);
    EXPECT_FALSE(embedding->drags().isDraggingOut());
    EXPECT_FALSE(drop->dropped.has_value());
}

// A release over a target decides by its last status, also one still on its way: a refusing
// target is left and nothing is dropped; an accepting one gets the drop.
TEST_F(X11DragAndDropTest, TheTargetsLastStatusDecidesTheDrop)
{
    if (!ready()) return;
    const struct {
        const char* what;
        bool accept;
        bool waitForStatus;
    } cases[] = {
        {"a refusing target", false, true},
        {"an accepting target, released before it answered", true, false},
    };
    for (const auto& c : cases) {
        XdndTargetPeer::Options options;
        options.accept = c.accept;
        XdndTargetPeer target(display.name(), 600, 100, 200, 200, options);
        resetSource();
        source->paths = files;
        beginDrag();
        if (c.waitForStatus) moveOver(target);
        else driver->moveTo(target.centre().first, target.centre().second);
        driver->release();
        ASSERT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return source->ended.has_value(); })) << c.what;
        EXPECT_EQ(*source->ended, c.accept ? ak::kDragOperationCopy : ak::kDragOperationNone) << c.what;
        EXPECT_EQ(target.dropped, c.accept) << c.what;
        EXPECT_EQ(target.leaves, c.accept ? 0 : 1) << c.what;
        EXPECT_EQ(target.uriList.has_value(), c.accept) << c.what;
    }
}

// A drag released over the editor itself stays in the process: the view under the pointer takes
// the drop, no other client hears of it, and the session ends with the view's operation.
TEST_F(X11DragAndDropTest, ADropOnTheEditorItselfStaysInTheProcess)
{
    if (!ready()) return;
    XdndTargetPeer target(display.name(), 600, 100, 200, 200, {});
    source->paths = files;
    beginDrag();
    driver->moveTo(overDrop().first, overDrop().second);
    ASSERT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return !drop->heard.empty(); }));
    driver->release();
    ASSERT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return source->ended.has_value(); }));
    EXPECT_EQ(drop->dropped, files);
    EXPECT_EQ(*source->ended, ak::kDragOperationCopy);
    EXPECT_EQ(target.enters, 0);
}

// A promised file goes out through the direct save: its name offered on the window, the file
// written at exactly the URI the target puts there (its folder and its name, over a file of that
// name, which the target chose, up to the longest name the folder takes), "S" answered; a URI of
// another machine, or one that escapes a "/" in the name, gets "F" and a line, and nothing is
// written. Nothing else is left in the folder. Asked for when no drop is under way, the promise
// is refused.
TEST_F(X11DragAndDropTest, APromiseIsWrittenWhereTheTargetSavesIt)
{
    if (!ready()) return;
    struct Case {
        const char* what;
        std::string host;
        std::optional<std::string> saveAs;
        bool existing;
        const char* answer;
        std::string file;  // what the folder then holds; empty: nothing
    };
    const std::string longest = std::string(NAME_MAX - 4, 'n') + ".txt";
    const Case cases[] = {
        {"this machine", machineName(), {}, false, "S", "Promised.txt"},
        {"localhost", "localhost", {}, false, "S", "Promised.txt"},
        {"no host", "", {}, false, "S", "Promised.txt"},
        {"another machine", "elsewhere.example", {}, false, "F", ""},
        {"another name", "", "Renamed%20File.txt", false, "S", "Renamed File.txt"},
        {"an existing file", "", {}, true, "S", "Promised.txt"},
        {"an escaped separator", "", "a%2FPromised.txt", false, "F", ""},
        {"a name of the longest length", "", longest, false, "S", longest},
    };
    for (const Case& c : cases) {
        const fs::path saved = gs::test::makeTempDir("saved");
        if (c.existing) std::ofstream(saved / c.file) << "the old file";
        XdndTargetPeer::Options saves;
        saves.saveInto = saved;
        saves.saveHost = c.host;
        saves.saveAs = c.saveAs;
        XdndTargetPeer target(display.name(), 600, 100, 200, 200, saves);
        resetSource();
        source->promise = true;
        beginDrag();
        moveOver(target);
        EXPECT_EQ(target.types, std::vector<std::string>{"XdndDirectSave0"}) << c.what;
        std::string log = stderrOf([&] {
            driver->release();
            EXPECT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return source->ended.has_value(); })) << c.what;
        });
        const bool written = !c.file.empty();
        EXPECT_EQ(target.proposedName, "Promised.txt");
        EXPECT_EQ(target.directSaveAnswer, c.answer) << c.what;
        std::vector<std::string> held;
        for (const fs::directory_entry& entry : fs::directory_iterator(saved)) held.push_back(entry.path().filename());
        EXPECT_EQ(held, written ? std::vector<std::string>{c.file} : std::vector<std::string>{}) << c.what;
        if (written) {
            std::ifstream in(saved / c.file);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "promised") << c.what;
        }
        EXPECT_EQ(*source->ended, written ? ak::kDragOperationCopy : ak::kDragOperationNone) << c.what;
        EXPECT_EQ(log.find("names no file in a local folder") != std::string::npos, !written) << log;
        // The name offered leaves the window with the drag.
        xcb_connection_t* c2 = driver->connection();
        xcb_intern_atom_reply_t* name = xcb_intern_atom_reply(c2, xcb_intern_atom(c2, 1, 15, "XdndDirectSave0"), nullptr);
        ASSERT_NE(name, nullptr);
        xcb_get_property_reply_t* left = xcb_get_property_reply(
            c2, xcb_get_property(c2, 0, embedding->presenter().window(), name->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->type, static_cast<std::uint32_t>(XCB_NONE));
        std::free(left);
        std::free(name);

        const int writes = source->writes;
        target.directSaveAnswer.reset();
        target.finishedSent = false;
        target.takeDrop(XCB_CURRENT_TIME);
        EXPECT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return target.finishedSent; })) << c.what;
        EXPECT_FALSE(target.directSaveAnswer.has_value()) << c.what;
        EXPECT_EQ(source->writes, writes) << c.what;
    }
}

// A target that never finishes the drop, or goes away before it does, ends the drag with no
// operation: the first once the clock passes the wait, the second at once; each with a line.
TEST_F(X11DragAndDropTest, ADropTheTargetNeverFinishesEndsTheDrag)
{
    if (!ready()) return;
    for (const bool vanishes : {false, true}) {
        XdndTargetPeer::Options silent;
        silent.finishes = false;
        XdndTargetPeer target(display.name(), 600, 100, 200, 200, silent);
        resetSource();
        source->paths = files;
        beginDrag();
        moveOver(target);
        driver->release();
        ASSERT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return target.uriList.has_value(); })) << vanishes;
        EXPECT_FALSE(source->ended.has_value());
        const std::string log = stderrOf([&] {
            if (vanishes) target.vanish();
            else ManualClock::advanceBy(ak::X11DragAndDrop::kFinishWaitNanoseconds);
            EXPECT_TRUE(exchangeUntil(*embedding, {&target}, [&] { return source->ended.has_value(); })) << vanishes;
        });
        EXPECT_EQ(source->ended, ak::kDragOperationNone);
        EXPECT_NE(log.find(vanishes ? "went away" : "did not finish the drop in time"), std::string::npos) << log;
    }
}

}  // namespace
