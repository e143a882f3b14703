// The pasteboard stand-in and the headless drag: items with typed texts and data providers
// asked on demand, file URLs, the destination and source conversations the simulator plays,
// promised files asked for after the drag, drag images and the cursor stack.
#include "platform/appkit/Dragging.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/Raster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;

// A provider that answers one text per type and records what it was asked.
struct RecordingProvider : ak::PasteboardItemDataProvider {
    void provideDataForType(ak::Pasteboard&, ak::PasteboardItem& item, const std::string& type) override
    {
        asked.push_back(type);
        if (answers) item.setString("answer:" + type, answerType.empty() ? type : answerType);
    }
    void pasteboardFinishedWithDataProvider(ak::Pasteboard&) override { ++finished; }
    std::vector<std::string> asked;
    int finished = 0;
    bool answers = true;
    std::string answerType;  // the type the answer is set under; empty: the type asked for
};

TEST(Pasteboard, ItemsAnswerStoredTextsAndAskTheirProviderOnlyForPromisedTypes)
{
    ak::Pasteboard board;
    RecordingProvider provider;
    auto item = std::make_shared<ak::PasteboardItem>();
    item->setString("x", "a.type");
    item->setDataProvider(&provider, {"b.type", "a.type"});
    EXPECT_EQ(item->types(), (std::vector<std::string>{"a.type", "b.type"}));

    // Off a pasteboard a promise cannot be kept: the provider is not asked.
    EXPECT_EQ(item->stringForType("b.type"), std::nullopt);
    EXPECT_TRUE(provider.asked.empty());

    ASSERT_TRUE(board.writeObjects({item}));
    EXPECT_EQ(item->stringForType("a.type"), "x");   // stored data wins over the promise
    EXPECT_EQ(item->stringForType("c.type"), std::nullopt);  // neither stored nor promised
    EXPECT_TRUE(provider.asked.empty());
    EXPECT_EQ(board.stringForType("b.type"), "answer:b.type");
    EXPECT_EQ(item->stringForType("b.type"), "answer:b.type");  // kept: asked once
    EXPECT_EQ(provider.asked, (std::vector<std::string>{"b.type"}));

    // A provider that sets nothing is asked again at the next read.
    auto silent = std::make_shared<ak::PasteboardItem>();
    RecordingProvider quiet;
    quiet.answers = false;
    silent->setDataProvider(&quiet, {"d.type"});
    ASSERT_TRUE(board.writeObjects({silent}));
    EXPECT_EQ(board.stringForType("d.type"), std::nullopt);
    EXPECT_EQ(board.stringForType("d.type"), std::nullopt);
    EXPECT_EQ(quiet.asked.size(), 2u);
}

TEST(Pasteboard, ClearingTellsEachProviderOnceAndFreesTheItems)
{
    ak::Pasteboard board;
    RecordingProvider provider;
    auto first = std::make_shared<ak::PasteboardItem>();
    auto second = std::make_shared<ak::PasteboardItem>();
    first->setDataProvider(&provider, {"a"});
    second->setDataProvider(&provider, {"a"});
    const std::int64_t before = board.changeCount();
    ASSERT_TRUE(board.writeObjects({first, second}));
    EXPECT_FALSE(board.writeObjects({first}));  // already on a pasteboard
    EXPECT_FALSE(board.writeObjects({nullptr}));
    EXPECT_EQ(board.pasteboardItems().size(), 2u);
    EXPECT_GT(board.clearContents(), before);
    EXPECT_EQ(provider.finished, 1);
    EXPECT_TRUE(board.pasteboardItems().empty());
    // Off the pasteboard, the item can go on another one.
    ak::Pasteboard other;
    EXPECT_TRUE(other.writeObjects({first}));
}

TEST(Pasteboard, TextCopiedLastIsTheOneItem)
{
    ak::Pasteboard board;
    EXPECT_EQ(board.text(), std::nullopt);
    board.setString("location", "com.example.location");  // makes a first item
    EXPECT_EQ(board.text(), std::nullopt);
    board.setText("first");
    board.setText("second");
    EXPECT_EQ(board.text(), "second");
    EXPECT_EQ(board.pasteboardItems().size(), 1u);
    EXPECT_EQ(board.stringForType("com.example.location"), std::nullopt);
    board.clear();
    EXPECT_EQ(board.text(), std::nullopt);
}

// Paths become file URLs with the bytes a path may not hold escaped, and come back unchanged.
TEST(Pasteboard, FileURLsRoundTrip)
{
    struct Case {
        const char* path;
        bool folder;
        const char* url;
    };
    const Case cases[] = {
        {"/a/b.qvp", false, "file:///a/b.qvp"},
        {"/my presets/100% Hall.qvp", false, "file:///my%20presets/100%25%20Hall.qvp"},
        {"/x/what?#.qvp", false, "file:///x/what%3F%23.qvp"},
        {"/Grüße", true, "file:///Gr%C3%BC%C3%9Fe/"},
        {"/folder/", true, "file:///folder/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ak::fileURLForPath(c.path, c.folder), c.url) << c.path;
        EXPECT_EQ(ak::pathForFileURL(c.url), std::filesystem::path(c.folder && std::string(c.path).back() != '/'
                                                                        ? std::string(c.path) + "/"
                                                                        : std::string(c.path)))
            << c.url;
    }
    // Not a local file, or escapes that do not decode to a path.
    for (const char* url : {"https://example.com/a", "file://host/a", "file:///a%2", "file:///a%00b", "file:///%FF"})
        EXPECT_EQ(ak::pathForFileURL(url), std::nullopt) << url;

    ak::Pasteboard board;
    board.writeObjects({ak::DragSimulator::fileItem("/one two.qvp"), ak::DragSimulator::typedItem("public.midi-audio"),
                        ak::DragSimulator::typedItem(ak::kTypeFileURL, "https://example.com/x"),
                        ak::DragSimulator::fileItem("/three.qvp")});
    EXPECT_EQ(board.readFileURLs(), (std::vector<std::filesystem::path>{"/one two.qvp", "/three.qvp"}));
}

// A view that takes drops and records the conversation.
class RecordingDestination : public ak::View, public ak::DraggingDestination {
public:
    RecordingDestination() : ak::View({0, 0, 100, 100}) {}
    std::uint32_t draggingEntered(ak::DraggingInfo& info) override
    {
        record("entered", info);
        info.setNumberOfValidItemsForDrop(3);
        return answer;
    }
    std::uint32_t draggingUpdated(ak::DraggingInfo& info) override
    {
        record("updated", info);
        return answer;
    }
    void draggingExited(ak::DraggingInfo& info) override { record("exited", info); }
    bool prepareForDragOperation(ak::DraggingInfo& info) override
    {
        record("prepare", info);
        return prepares;
    }
    bool performDragOperation(ak::DraggingInfo& info) override
    {
        record("perform", info);
        return true;
    }
    void concludeDragOperation(ak::DraggingInfo& info) override { record("conclude", info); }
    void draggingEnded(ak::DraggingInfo& info) override { record("ended", info); }

    void record(const char* what, const ak::DraggingInfo& info)
    {
        calls.push_back(what);
        last = info.draggingLocation();
        modifiers = ak::currentModifierFlags();
        mask = info.draggingSourceOperationMask();
    }
    std::vector<std::string> calls;
    ak::Point last;
    std::uint32_t modifiers = 0;
    std::uint32_t mask = 0;
    std::uint32_t answer = ak::kDragOperationCopy;
    bool prepares = true;
};

using Calls = std::vector<std::string>;

// An incoming drag: only a view that registered one of the drag's types hears it; the first
// move enters, later ones update; a refused prepare ends the drop there; the end reaches the
// view the drag was over last.
TEST(DragSimulator, IncomingDragsFollowTheDestinationConversation)
{
    auto* view = new RecordingDestination;
    {
        ak::DragSimulator drag({ak::DragSimulator::fileItem("/a.qvp")}, ak::kDragOperationCopy | ak::kDragOperationMove);
        EXPECT_EQ(drag.moveOver(*view, {5, 5}), ak::kDragOperationNone);  // nothing registered
        view->registerForDraggedTypes({"public.folder"});
        EXPECT_EQ(drag.moveOver(*view, {5, 5}), ak::kDragOperationNone);
        EXPECT_TRUE(view->calls.empty());

        view->registerForDraggedTypes({"public.folder", ak::kTypeFileURL});
        EXPECT_EQ(drag.moveOver(*view, {5, 6}, ak::kOptionKey), ak::kDragOperationCopy);
        EXPECT_EQ(drag.numberOfValidItems(), 3);
        EXPECT_EQ(drag.moveOver(*view, {7, 8}), ak::kDragOperationCopy);
        EXPECT_EQ(view->last.x, 7);
        EXPECT_EQ(view->last.y, 8);
        EXPECT_EQ(view->modifiers, 0u);
        EXPECT_EQ(view->mask, 17u);
        drag.exit();
        drag.exit();  // not over anything any more
        EXPECT_FALSE(drag.drop());
        drag.moveOver(*view, {9, 9});
        view->prepares = false;
        EXPECT_FALSE(drag.drop());
        view->prepares = true;
        EXPECT_TRUE(drag.drop());
        EXPECT_TRUE(drag.prepared());
        drag.end();
        drag.end();
        EXPECT_EQ(view->calls, (Calls{"entered", "updated", "exited", "entered", "prepare", "prepare", "perform",
                                      "conclude", "ended"}));
    }
    view->release();
    ak::setCurrentModifierFlags(0);
    ak::Pasteboard::drag().clearContents();
}

// A view that begins drags and records how they end.
class RecordingSource : public ak::View, public ak::DraggingSource {
public:
    RecordingSource() : ak::View({0, 0, 100, 100}) {}
    std::uint32_t sourceOperationMaskForDraggingContext(ak::DraggingSession&, ak::DraggingContext context) override
    {
        contexts.push_back(context);
        return ak::kDragOperationMove | ak::kDragOperationPrivate;
    }
    void draggingSessionEndedAt(ak::DraggingSession&, ak::Point, std::uint32_t operation) override
    {
        endings.push_back(operation);
    }
    std::vector<ak::DraggingContext> contexts;
    std::vector<std::uint32_t> endings;
};

// An outgoing drag: its items go on the drag pasteboard; the simulator reads the source's mask
// within the application, ends the session once, and asks promised files later.
TEST(DragSimulator, OutgoingSessionsEndOnceAndKeepTheirPromises)
{
    auto* source = new RecordingSource;
    RecordingProvider provider;
    provider.answerType = "public.text-url";
    auto file = ak::DragSimulator::fileItem("/a.qvp");
    auto promise = std::make_shared<ak::PasteboardItem>();
    promise->setDataProvider(&provider, {ak::kPasteboardTypeFilePromise});
    promise->setString("public.text-url", ak::kPasteboardTypeFilePromiseContent);
    ak::Pasteboard::drag().clearContents();
    EXPECT_EQ(ak::beginDraggingSession(*source, {}, ak::Event{}, *source), nullptr);
    ak::DraggingSession* session =
        ak::beginDraggingSession(*source, {ak::DraggingItem(file), ak::DraggingItem(promise)}, ak::Event{}, *source);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(ak::runningDraggingSession(), session);
    EXPECT_EQ(ak::Pasteboard::drag().pasteboardItems().size(), 2u);
    {
        ak::DragSimulator drag(*session);
        EXPECT_EQ(drag.sourceOperationMask(), 24u);
        drag.end(ak::kDragOperationMove);
        drag.end(ak::kDragOperationCopy);
    }
    EXPECT_EQ(source->endings, (std::vector<std::uint32_t>{ak::kDragOperationMove}));
    EXPECT_TRUE(session->hasEnded());

    // The provider answers under the content type it named; the paste location was set first.
    provider.asked.clear();
    EXPECT_EQ(ak::DragSimulator::requestPromisedFiles("/dest"),
              (std::vector<std::string>{"answer:" + std::string(ak::kPasteboardTypeFilePromise)}));
    EXPECT_EQ(provider.asked, (std::vector<std::string>{ak::kPasteboardTypeFilePromise}));
    EXPECT_EQ(ak::Pasteboard::drag().stringForType(ak::kPasteboardTypePasteLocation), "file:///dest/");
    ak::Pasteboard::drag().clearContents();
    EXPECT_TRUE(ak::DragSimulator::requestPromisedFiles("/dest").empty());
    source->release();
}

TEST(DragImages, HandlersDrawOnDemandAndEmptyImagesRenderNothing)
{
    int draws = 0;
    ak::Image plate({3, 2}, false, [&](gs::plat::graphics::Context& context, ak::Rect bounds) {
        ++draws;
        context.setFillColor(1, 0, 0, 1);
        context.fillRect({bounds.x, bounds.y, 1, bounds.height});
        return true;
    });
    EXPECT_EQ(draws, 0);
    const auto pixels = plate.render();
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->size(), 3u * 2u * 4u);
    EXPECT_EQ((*pixels)[0], 255);  // left column red
    EXPECT_EQ((*pixels)[3], 255);
    EXPECT_EQ((*pixels)[4 + 3], 0);  // the rest clear
    EXPECT_EQ(draws, 1);
    EXPECT_FALSE((ak::Image({0, 5}, false, [](gs::plat::graphics::Context&, ak::Rect) { return true; }).render()));
    EXPECT_FALSE((ak::Image({4, 4}, false, [](gs::plat::graphics::Context&, ak::Rect) { return false; }).render()));
    EXPECT_EQ(ak::iconForFileType("public.folder"), nullptr);

    // A label is as wide as its shaped text and one line high; no font gives no size.
    const ak::Size one = ak::AttributedString{"W"}.size();
    const ak::Size two = ak::AttributedString{"WW"}.size();
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    EXPECT_GT(two.width, one.width);
    EXPECT_EQ(two.height, one.height);
    EXPECT_EQ(ak::AttributedString{"\xff"}.size().width, 0);
}

TEST(Cursor, ThePushedCursorsFormAStackOverTheArrow)
{
    ak::Cursor::clearHistory();
    ak::Cursor* notAllowed = ak::Cursor::operationNotAllowed();
    ASSERT_NE(notAllowed, nullptr);
    EXPECT_EQ(&ak::Cursor::current(), &ak::Cursor::arrow());
    notAllowed->push();
    EXPECT_EQ(&ak::Cursor::current(), notAllowed);
    notAllowed->pop();
    notAllowed->pop();  // the arrow stays
    EXPECT_EQ(&ak::Cursor::current(), &ak::Cursor::arrow());
    EXPECT_EQ(ak::Cursor::history(), (std::vector<std::string>{"push operationNotAllowed", "pop operationNotAllowed"}));
    ak::Cursor::setNotAllowedOffered(false);
    EXPECT_EQ(ak::Cursor::operationNotAllowed(), nullptr);
    ak::Cursor::setNotAllowedOffered(true);
    ak::Cursor::clearHistory();
}

}  // namespace
