// The header: folding and unfolding by its triangle, the menu delegate's first say on context
// presses, its height over its content, what it draws in which slot, the shortened text it
// keeps per text, the listener's lifetime, and its records in GUI Scripts. The edit-menu
// entries and keys it shares with the text input are tested here for both.
#include "GS_View/Controls/text/GS_View_Header.h"
#include "GS_View/Controls/text/GS_View_TextInput.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Layout.h"
#include "GS_View/GS_ViewDelegates.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/Controls/text/TextControlRecorder.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::rectText;
using gs::test::TextControlRecorder;
using gs::test::kAllLayers;
constexpr std::uint32_t kContextClick = 2;

struct CountingListener final : GS_EnflateListener {
    void enflateChanged(GS_View_Header* header) override { told.push_back(header); }
    std::vector<GS_View_Header*> told;
};

struct ScriptedDelegate : GS_View_MenuDelegate {
    Answer performMenu(GS_ViewControl* control, const vec2&, std::uint32_t modifiers) override
    {
        ++asked;
        lastModifiers = modifiers;
        asker = control;
        return answer;
    }
    Answer answer;
    std::int32_t asked = 0;
    std::uint32_t lastModifiers = 0;
    GS_ViewControl* asker = nullptr;
};

// A plain control to serve as a header's content.
class Content : public GS_ViewControl {
public:
    Content(GS_ViewMan* viewMan, const GS_Rect& bounds) : GS_ViewControl(viewMan, bounds)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Content"; }
};

class HeaderTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // A header at (10, 20), 200 wide, triangle at `position`, with `listener` when given.
    GS_View_Header* header(std::int32_t position = GS_View_Header::kTriangleLeft, CountingListener* listener = nullptr)
    {
        auto* h = place<GS_View_Header>("Header", GS_Rect{10, 20, 200, 12});
        h->setTrianglePosition(position);
        h->setEnflateListener(listener);
        return h;
    }
    gs::test::RecordedGraphic* graphic(const char* name)
    {
        auto* g = new gs::test::RecordedGraphic(viewMan.get(), name, recorder);
        viewMan->addGraphic(g);
        return g;
    }
    bool pressAt(GS_View_Header* h, float x, float y, std::uint32_t modifiers = 0)
    {
        vec2 p{x, y};
        bool answer = true;
        captureLog([&] { answer = h->mouseDown(&p, modifiers); });
        return answer;
    }
    std::vector<TextControlRecorder::Op> drawn(GS_ViewControl* c)
    {
        recorder.clear();
        c->draw(&recorder);
        return recorder.ops;
    }

    // A new editor holding the header "H" read from a script with `records`.
    GS_View_Header* loadHeader(const std::string& records)
    {
        stop();
        start();
        return gs::test::readScriptControl<GS_View_Header>(*viewMan, "CONTROL type='Header' name='H' bounds='10 10 200 16'",
                                                           "H", records);
    }

    TextControlRecorder recorder;
};

// --- folding -------------------------------------------------------------------------------------------

// The triangle's square is headerHeight wide at the row's left or right end, edges included;
// a press inside folds or unfolds the group and tells the listener once, a press anywhere else
// (and any press without a triangle) changes nothing. The answer is false either way: no drag
// follows.
TEST_F(HeaderTest, OnlyAPressOnTheTriangleFoldsTheGroup)
{
    const struct {
        const char* why;
        std::int32_t position;
        float x, y;
        bool folds;
    } cases[] = {
        {"left square, middle", GS_View_Header::kTriangleLeft, 18, 28, true},
        {"left square, top left corner", GS_View_Header::kTriangleLeft, 10, 20, true},
        {"left square, bottom right corner", GS_View_Header::kTriangleLeft, 26, 36, true},
        {"just right of the left square", GS_View_Header::kTriangleLeft, 26.5f, 28, false},
        {"below the row", GS_View_Header::kTriangleLeft, 18, 36.5f, false},
        {"left triangle, right end", GS_View_Header::kTriangleLeft, 200, 28, false},
        {"right square, middle", GS_View_Header::kTriangleRight, 202, 28, true},
        {"right square, left edge", GS_View_Header::kTriangleRight, 194, 28, true},
        {"right triangle, left end", GS_View_Header::kTriangleRight, 18, 28, false},
        {"no triangle, left end", GS_View_Header::kTriangleNone, 18, 28, false},
        {"no triangle, right end", GS_View_Header::kTriangleNone, 202, 28, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CountingListener listener;
        GS_View_Header* h = header(c.position, &listener);
        EXPECT_FALSE(pressAt(h, c.x, c.y));
        EXPECT_EQ(h->isCollapsed(), c.folds);
        EXPECT_EQ(listener.told, c.folds ? std::vector<GS_View_Header*>{h} : std::vector<GS_View_Header*>{});
        EXPECT_FALSE(pressAt(h, c.x, c.y));
        EXPECT_FALSE(h->isCollapsed());
        h->setEnflateListener(nullptr);
        fresh();
    }
}

// The press routed as the host view routes it does the same, and the release that follows
// changes nothing more.
TEST_F(HeaderTest, ARoutedClickFoldsAndUnfolds)
{
    CountingListener listener;
    GS_View_Header* h = header(GS_View_Header::kTriangleRight, &listener);
    click(200, 25);
    EXPECT_TRUE(h->isCollapsed());
    click(200, 25);
    EXPECT_FALSE(h->isCollapsed());
    EXPECT_EQ(listener.told.size(), 2u);
    h->setEnflateListener(nullptr);
}

// A context press is offered to the menu delegate first: when it takes the press its answer is
// the header's and the group never folds, even on the triangle; when it does not, the press
// goes on as any other. Without the context bit the delegate is not asked.
TEST_F(HeaderTest, TheMenuDelegateHasTheFirstSayOnContextPresses)
{
    const struct {
        const char* why;
        std::uint32_t modifiers;
        bool handled;
        bool result;
        std::int32_t asked;
        bool answer;
        bool folds;
    } cases[] = {
        {"handled, answering true", kContextClick, true, true, 1, true, false},
        {"handled, answering false", kContextClick, true, false, 1, false, false},
        {"not handled", kContextClick, false, true, 1, false, true},
        {"plain press", 0, true, true, 0, false, true},
        {"other modifier bits only", 0x1 | 0x8, true, true, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CountingListener listener;
        ScriptedDelegate delegate;
        delegate.answer = {c.handled, c.result};
        GS_View_Header* h = header(GS_View_Header::kTriangleLeft, &listener);
        h->setMenuDelegate(&delegate);
        EXPECT_EQ(pressAt(h, 15, 25, c.modifiers), c.answer);
        EXPECT_EQ(delegate.asked, c.asked);
        if (c.asked > 0) {
            EXPECT_EQ(delegate.asker, h);
            EXPECT_EQ(delegate.lastModifiers, c.modifiers);
        }
        EXPECT_EQ(h->isCollapsed(), c.folds);
        EXPECT_EQ(listener.told.size(), c.folds ? 1u : 0u);
        h->setMenuDelegate(nullptr);
        h->setEnflateListener(nullptr);
        fresh();
    }
}

// A listener destroyed before its headers leaves none of them pointing at it; a header
// destroyed first leaves the listener nothing to reach.
TEST_F(HeaderTest, AListenerAndItsHeadersLetGoOfEachOther)
{
    GS_View_Header* first = header();
    GS_View_Header* second = header(GS_View_Header::kTriangleRight);
    {
        CountingListener listener;
        first->setEnflateListener(&listener);
        second->setEnflateListener(&listener);
        EXPECT_EQ(first->getEnflateListener(), &listener);
    }
    EXPECT_EQ(first->getEnflateListener(), nullptr);
    EXPECT_EQ(second->getEnflateListener(), nullptr);
    EXPECT_FALSE(pressAt(first, 15, 25));  // folds, with nobody left to tell
    EXPECT_TRUE(first->isCollapsed());

    auto listener = std::make_unique<CountingListener>();
    first->setEnflateListener(listener.get());
    second->setEnflateListener(listener.get());
    captureLog([&] {
        second->detach();
        delete second;
    });
    listener.reset();  // would write into the deleted header if it still counted it
    EXPECT_EQ(first->getEnflateListener(), nullptr);

    // Moving a header to another listener takes it off the first one's list.
    CountingListener a;
    auto b = std::make_unique<CountingListener>();
    first->setEnflateListener(b.get());
    first->setEnflateListener(&a);
    b.reset();
    EXPECT_EQ(first->getEnflateListener(), &a);
    first->setEnflateListener(nullptr);
}

// --- height and content -------------------------------------------------------------------------------

// Folded, a header is exactly as high as its row; unfolded, as high as the row and its content,
// which sits directly below the row at the header's x and spans its width. A header without
// content is a bare row.
TEST_F(HeaderTest, TheHeightFollowsTheFoldAndTheContent)
{
    const struct {
        const char* why;
        bool withContent;
        bool collapsed;
        float headerHeight;
        float height;
    } cases[] = {
        {"unfolded with content", true, false, 16, 16 + 50},
        {"folded with content", true, true, 16, 16},
        {"taller row", true, false, 24, 24 + 50},
        {"no content, unfolded", false, false, 16, 16},
        {"no content, folded", false, true, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Header* h = header();
        h->setHeaderHeight(c.headerHeight);
        Content* inside = nullptr;
        if (c.withContent) {
            inside = new Content(viewMan.get(), GS_Rect{0, 0, 30, 50});
            h->addChildControl(inside, kAllLayers, false);
        }
        h->setCollapsed(c.collapsed);
        EXPECT_TRUE(h->layout(nullptr, GS_Rect{}));
        EXPECT_FLOAT_EQ(h->getBounds()->height, c.height);
        if (inside != nullptr && !c.collapsed) {
            const GS_Rect* r = inside->getBounds();
            EXPECT_FLOAT_EQ(r->x, 10);
            EXPECT_FLOAT_EQ(r->y, 20 + c.headerHeight);
            EXPECT_FLOAT_EQ(r->width, 200);
            EXPECT_FLOAT_EQ(r->height, 50);
        }
        // Drawing fits the header the same way.
        h->placementBounds().height = 3;
        drawn(h);
        EXPECT_FLOAT_EQ(h->getBounds()->height, c.height);
        fresh();
    }
}

// A layout container as content is laid out by the header's own layout; the header moves it
// below its row and marks it when it had to move it, so that it lays itself out there.
// Placing the content moves a layouter's content along at once.
TEST_F(HeaderTest, ALayoutContentIsLaidOutAndMarkedWhenMoved)
{
    GS_View_Header* h = header();
    GS_Rect stackRect{0, 0, 200, 10};
    auto* stack = dynamic_cast<GS_Layout::Stack*>(viewMan->createControl("Layout-Stack", &stackRect));
    ASSERT_NE(stack, nullptr);
    h->addChildControl(stack, kAllLayers, false);
    auto* item = new Content(viewMan.get(), GS_Rect{0, 0, 40, 30});
    stack->addChildControl(item, kAllLayers, false);
    stack->setFitToContent(true);

    captureLog([&] { h->layout(nullptr, GS_Rect{}); });
    EXPECT_TRUE(stack->needsLayout());  // moved below the row
    EXPECT_FLOAT_EQ(stack->getBounds()->y, 36);
    captureLog([&] { h->layout(nullptr, GS_Rect{}); });
    EXPECT_FALSE(stack->needsLayout());  // already in place
    EXPECT_FLOAT_EQ(item->getBounds()->y, 36);
    EXPECT_FLOAT_EQ(h->getBounds()->height, 16 + stack->getBounds()->height);

    h->placementBounds().x = 70;
    captureLog([&] { h->moveContentToOrigin(); });
    EXPECT_FLOAT_EQ(stack->getBounds()->x, 70);
    EXPECT_FLOAT_EQ(item->getBounds()->x, 70 + (200 - 40) / 2.0f);  // the stack placed its child again
}

// Folding a header inside a layout container marks the container, so that the rows below move
// up in its next paint.
TEST_F(HeaderTest, FoldingMarksTheEnclosingLayout)
{
    GS_Rect stackRect{0, 0, 200, 200};
    auto* stack = place<GS_Layout::Stack>("Layout-Stack", stackRect);
    GS_Rect rect{0, 0, 200, 12};
    auto* h = static_cast<GS_View_Header*>(viewMan->createControl("Header", &rect));
    stack->addChildControl(h, kAllLayers, false);
    h->setTrianglePosition(GS_View_Header::kTriangleLeft);
    captureLog([&] { stack->layout(nullptr, GS_Rect{}); });
    ASSERT_FALSE(stack->needsLayout());
    const GS_Rect at = *h->getBounds();
    EXPECT_FALSE(pressAt(h, at.x + 2, at.y + 2));
    EXPECT_TRUE(h->isCollapsed());
    EXPECT_TRUE(stack->needsLayout());
}

// --- drawing ---------------------------------------------------------------------------------------------

// Background graphic, background colour and text colour: enabled, the enabled slots; disabled,
// the disabled slots, or the enabled ones when those are empty; no text colour at all is
// opaque black.
TEST_F(HeaderTest, DisabledSlotsFallBackToTheEnabledOnes)
{
    const struct {
        const char* why;
        bool enabled;
        bool disabledSlotsSet;
        bool textSet;
        const char* background;
        const char* fill;
        const char* text;
    } cases[] = {
        {"enabled", true, true, true, "bg", "fill", "ink"},
        {"disabled with disabled slots", false, true, true, "bg off", "fill off", "ink off"},
        {"disabled without disabled slots", false, false, true, "bg", "fill", "ink"},
        {"no text colour", true, false, false, "bg", "fill", "packed 000000FF"},
        {"disabled, no text colour", false, false, false, "bg", "fill", "packed 000000FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Header* h = header();
        h->setGraphic(graphic("bg"), GS_View_Header::kBackgroundGraphic);
        h->setColour(colour("fill", 0x203040FF), GS_View_Header::kBackgroundColour);
        h->setColour(c.textSet ? colour("ink", 0x102030FF) : nullptr, GS_View_Header::kTextColour);
        h->setColour(nullptr, GS_View_Header::kTextDisabledColour);
        h->setColour(nullptr, GS_View_Header::kBackgroundDisabledColour);
        if (c.disabledSlotsSet) {
            h->setGraphic(graphic("bg off"), GS_View_Header::kBackgroundDisabledGraphic);
            h->setColour(colour("fill off", 0x405060FF), GS_View_Header::kBackgroundDisabledColour);
            h->setColour(colour("ink off", 0x708090FF), GS_View_Header::kTextDisabledColour);
        }
        h->setEnabled(c.enabled);
        h->setText("Character");
        drawn(h);
        const auto graphics = recorder.of("graphic");
        ASSERT_EQ(graphics.size(), 1u);
        EXPECT_EQ(graphics[0].text, c.background);
        EXPECT_FLOAT_EQ(graphics[0].extra, 1.0f);  // the last frame
        const auto fills = recorder.of("fill");
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].colour, c.fill);
        const auto texts = recorder.of("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].colour, c.text);
        fresh();
    }
}

// The row leaves the triangle's square to the triangle: the text and its clip (one and a half
// rows high) start after it on the left or stop before it on the right; the text sits lower by
// the vertical offset. The triangle graphic shows the fold, and a "Line" colour underlines the
// row three pixels above its bottom. The "Triangle" colour paints nothing.
TEST_F(HeaderTest, TheRowMakesRoomForTheTriangle)
{
    const struct {
        const char* why;
        std::int32_t position;
        bool collapsed;
        GS_Rect text;
        const char* triangle;  // null: none drawn
        float triangleX;
    } cases[] = {
        {"no triangle", GS_View_Header::kTriangleNone, false, {10, 20 + 2, 200, 16}, nullptr, 0},
        {"left, unfolded", GS_View_Header::kTriangleLeft, false, {26, 20 + 2, 200, 16}, "open", 10},
        {"left, folded", GS_View_Header::kTriangleLeft, true, {26, 20 + 2, 200, 16}, "shut", 10},
        {"right, unfolded", GS_View_Header::kTriangleRight, false, {10, 20 + 2, 184, 16}, "open", 194},
        {"right, folded", GS_View_Header::kTriangleRight, true, {10, 20 + 2, 184, 16}, "shut", 194},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Header* h = header(c.position);
        h->setGraphic(graphic("open"), GS_View_Header::kTriangleEnflatedGraphic);
        h->setGraphic(graphic("shut"), GS_View_Header::kTriangleDeflatedGraphic);
        h->setColour(colour("marker", 0xFF0000FF), GS_View_Header::kTriangleColour);
        h->setColour(colour("rule", 0x00FF00FF), GS_View_Header::kLineColour);
        h->setFontVOffset(2);
        h->setCollapsed(c.collapsed);
        h->setText("Tags");
        drawn(h);

        const auto texts = recorder.of("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "Tags");
        EXPECT_EQ(rectText(texts[0].rect), rectText(c.text));
        EXPECT_EQ(rectText(texts[0].clip), rectText(GS_Rect{c.text.x, 20, c.text.width, 24}));
        const auto graphics = recorder.of("graphic");
        if (c.triangle == nullptr) {
            EXPECT_TRUE(graphics.empty());
        } else {
            ASSERT_EQ(graphics.size(), 1u);
            EXPECT_EQ(graphics[0].text, c.triangle);
            EXPECT_EQ(rectText(graphics[0].rect), rectText(GS_Rect{c.triangleX, 20, 16, 16}));
        }
        const auto lines = recorder.of("line");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].colour, "rule");
        EXPECT_EQ(rectText(lines[0].rect), "10 33 210 33");
        EXPECT_FLOAT_EQ(lines[0].extra, 1);
        for (const auto& op : recorder.ops) EXPECT_NE(op.colour, "marker");
        fresh();
    }
    GS_View_Header* bare = header();
    drawn(bare);
    EXPECT_TRUE(recorder.of("line").empty());
}

// Painted for real: the background fills the row as high as the header became, nothing
// below it, and the line crosses it three pixels above the row's bottom.
TEST_F(HeaderTest, ThePaintedRowShowsBackgroundAndLine)
{
    GS_View_Header* h = header(GS_View_Header::kTriangleNone);
    gs::test::SoftwareContext& surface = viewMan->surface();
    gs::test::fillAll(surface, {0, 0, 0, 0});
    h->setColour(colour("fill", 0x203040FF), GS_View_Header::kBackgroundColour);
    h->setColour(colour("rule", 0xFF0000FF), GS_View_Header::kLineColour);
    h->placementBounds().height = 40;  // a folded-away content's height, before fitting
    captureLog([&] { h->draw(&surface); });
    EXPECT_PIXEL(surface, 15, 21, 0x20, 0x30, 0x40, 255);
    EXPECT_PIXEL(surface, 15, 35, 0x20, 0x30, 0x40, 255);
    EXPECT_PIXEL(surface, 15, 37, 0, 0, 0, 0);
    const gs::test::Pixel onLine = gs::test::probe(surface, 15, 33);
    EXPECT_GT(onLine[0], 0x20 + 40);
    EXPECT_LT(onLine[2], 0x40);
}

// With truncation "left" a text too wide for 90% of the row (in device pixels) shows "..." and
// its end; "none" draws it whole under the clip.
TEST_F(HeaderTest, LongTextsAreShortenedFromTheLeft)
{
    const struct {
        const char* why;
        const char* truncation;
        float scale;
        const char* text;
        const char* shown;
    } cases[] = {
        // A row 200 wide: the limit is 180 at scale 1, 360 at scale 2; the context shortens
        // until the width less 8 fits (10 per character).
        {"fits", "left", 1, "Character", "Character"},
        {"too wide", "left", 1, "Characteristics of a long tag group", "... long tag group"},
        {"too wide at scale 1", "left", 1, "Characteristics of every group", "... of every group"},
        {"fits at scale 2", "left", 2, "Characteristics of every group", "Characteristics of every group"},
        {"truncation none", "none", 1, "Characteristics of a long tag group", "Characteristics of a long tag group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Header* h = header(GS_View_Header::kTriangleNone);
        h->setProperty("text truncation", 0, c.truncation);
        h->setText(c.text);
        recorder.setScale(c.scale);
        drawn(h);
        const auto texts = recorder.of("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.shown);
        recorder.setScale(1);
        fresh();
    }
}

// The shortened text is measured once per text: drawing again measures nothing, and every
// change of the text (by code, by clearing, by the script) measures once more.
TEST_F(HeaderTest, TheShortenedTextIsMeasuredOncePerText)
{
    GS_View_Header* h = header();
    h->setText("Characteristics of a long tag group");
    const struct {
        const char* why;
        void (*change)(GS_View_Header*);
        std::int32_t measured;  // truncations over two drawings
    } steps[] = {
        {"first drawing", [](GS_View_Header*) {}, 1},
        {"nothing changed", [](GS_View_Header*) {}, 0},
        {"another setting", [](GS_View_Header* x) { x->setProperty("render style", 0, "undeline"); }, 0},
        {"setText", [](GS_View_Header* x) { x->setText("Timbre and character of the sound"); }, 1},
        {"the same text again", [](GS_View_Header* x) { x->setText("Timbre and character of the sound"); }, 1},
        {"labeltext", [](GS_View_Header* x) { x->setProperty("labeltext", 0, "Genre of every preset in the bank"); }, 1},
        {"clearText", [](GS_View_Header* x) { x->clearText(); }, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        s.change(h);
        const std::int32_t before = recorder.truncations;
        drawn(h);
        drawn(h);
        EXPECT_EQ(recorder.truncations - before, s.measured);
    }
    EXPECT_EQ(h->getText(), "");
}

// --- construction and the GUI Script ------------------------------------------------------------------------

// A new header: its name, slots, settings and property table.
TEST_F(HeaderTest, ANewHeaderHasItsSlotsAndTable)
{
    GS_View_Header* h = header(GS_View_Header::kTriangleNone);
    EXPECT_STREQ(h->getTypeName(), "Header");
    EXPECT_EQ(std::string(h->getName()).rfind("Header ", 0), 0u);
    EXPECT_EQ(h->getFactory(), &GS_View_Header::create);
    EXPECT_FLOAT_EQ(h->getHeaderHeight(), 16);
    EXPECT_FALSE(h->isCollapsed());
    EXPECT_EQ(h->getTextTruncation(), 1);
    EXPECT_EQ(h->getNumPorts(), 0);
    EXPECT_EQ(h->getResizeModeX(), GS_Layout::ResizePolicy::kFixed);
    EXPECT_FLOAT_EQ(h->getResizeValueY(), 100);

    const std::vector<std::string> colourSlots = {"Background", "Background disabled", "Text", "Text disabled", "Triangle",
                                                  "Line"};
    ASSERT_EQ(h->getNumColours(), 6);
    for (std::int32_t s = 0; s < 6; ++s) EXPECT_EQ(h->getColourSlotName(s), colourSlots[static_cast<std::size_t>(s)]);
    const std::vector<std::string> graphicSlots = {"Background", "Background disabled", "Triangle enflated",
                                                   "Triangle deflated"};
    ASSERT_EQ(h->getNumGraphics(), 4);
    for (std::int32_t s = 0; s < 4; ++s) EXPECT_EQ(h->getGraphicSlotName(s), graphicSlots[static_cast<std::size_t>(s)]);

    GS_PropertyDescriptor table[iView_PropertyInterface::kMaxProperties];
    const std::int32_t n = h->getProperties(table);
    using enum GS_PropertyKind;
    const struct {
        const char* name;
        GS_PropertyKind kind;
        float maximum;
        float defaultValue;
        std::vector<std::string> names;
    } rows[] = {
        {"text truncation", kInteger, 1, 0, {"none", "left"}},
        {"render style", kInteger, 1, 0, {"none", "undeline"}},
        {"triangle position", kInteger, 2, 0, {"none", "left", "right"}},
        {"Resize Type H", kInteger, 1, 0, {"Fixed", "Flexible"}},
        {"Resize Type V", kInteger, 1, 0, {"Fixed", "Flexible"}},
        {"Weight H", kFloat, 1000, 100, {}},
        {"Weight V", kFloat, 1000, 100, {}},
    };
    ASSERT_EQ(n, 7);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto& want = rows[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(table[i].name, want.name);
        EXPECT_EQ(table[i].kind, want.kind);
        EXPECT_FLOAT_EQ(table[i].maximum, want.maximum);
        EXPECT_FLOAT_EQ(table[i].defaultValue, want.defaultValue);
        std::vector<std::string> names;
        for (std::int32_t k = 0; table[i].enumerationNames != nullptr && !table[i].enumerationNames[k].empty(); ++k)
            names.emplace_back(table[i].enumerationNames[k].c_str());
        EXPECT_EQ(names, want.names);
    }
}

// The skin's default text colour makes a new header's text black; without one the slot stays
// empty (drawn opaque black all the same).
TEST_F(HeaderTest, ADefaultTextColourBecomesBlack)
{
    start();
    colour("defaultText", 0x123456FF);
    colour("defaultLine", 0x654321FF);
    GS_View_Header* h = header();
    ASSERT_NE(viewMan->findColour("black"), nullptr);
    EXPECT_EQ(h->getColour(GS_View_Header::kTextColour), viewMan->findColour("black"));
    EXPECT_STREQ(h->getColour(GS_View_Header::kLineColour)->getName(), "defaultLine");
    fresh();
    GS_View_Header* plain = header();
    EXPECT_EQ(plain->getColour(GS_View_Header::kTextColour), nullptr);
}

// A header read by the editor's script reader, written, and its records read again into a new
// editor gives the same records. A new header writes "text truncation" 'left'; set to "none"
// it says so, so that the setting survives the round trip. The text, the fold and the
// delegates are never written.
TEST_F(HeaderTest, GuiScriptRoundTrip)
{
    const struct {
        const char* why;
        std::string records;
        std::vector<std::string> expected;  // in this order in the written text
        std::vector<std::string> absent;
    } cases[] = {
        {"a new header", "", {"name='text truncation' id='0' value='left'"}, {"render style", "triangle position"}},
        {"its own settings",
         "PROPERTY control='H' name='render style' id='0' value='undeline'\n"
         "PROPERTY control='H' name='triangle position' id='0' value='right'\n"
         "PROPERTY control='H' name='Resize Type V' id='0' value='Flexible'\n"
         "PROPERTY control='H' name='Weight H' id='0' value='250'\n",
         {"name='text truncation' id='0' value='left'", "name='render style' id='0' value='undeline'",
          "name='triangle position' id='0' value='right'", "name='Resize Type V' id='0' value='Flexible'",
          "name='Weight H' id='0' value='250.00'"},
         {}},
        {"truncation none", "PROPERTY control='H' name='text truncation' id='0' value='none'\n",
         {"name='text truncation' id='0' value='none'"},
         {"value='left'"}},
        {"the text is not written", "PROPERTY control='H' name='labeltext' id='0' value='Genre'\n", {}, {"Genre"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GS_View_Header* first = loadHeader(c.records);
        ASSERT_NE(first, nullptr);
        first->setCollapsed(true);
        const std::string text = gs::test::written(first);
        gs::test::expectRecords(text, c.expected, c.absent);
        const std::int32_t truncation = first->getTextTruncation();

        GS_View_Header* second = loadHeader(gs::test::recordsAfterControl(text));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(gs::test::written(second), text);
        EXPECT_EQ(second->getTextTruncation(), truncation);
        EXPECT_FALSE(second->isCollapsed());
    }
    const GS_View_Header* read = loadHeader("PROPERTY control='H' name='render style' id='0' value='undeline'\n");
    EXPECT_EQ(read->getRenderStyle(), 1);
}

// The keys that text controls read from scripts: "labeltext" sets exactly its text, the others
// the alignments, size and offset; a font the list does not hold is logged and leaves none.
TEST_F(HeaderTest, ScriptKeysOfTextControls)
{
    GS_View_Header* h = header();
    const std::string text = "  Mood: 'dark' & wide  ";
    h->setProperty("labeltext", 0, text.c_str());
    EXPECT_EQ(h->getText(), text);
    h->setProperty("labelTextAlignment", 0, "2");
    h->setProperty("labelTextVAlignment", 0, "0");
    h->setProperty("displayTextSize", 0, "13.5");
    h->setProperty("displayTextVOffset", 0, "-4");
    EXPECT_EQ(h->getFontAlignment(), 2);
    EXPECT_EQ(h->getFontVAlignment(), 0);
    EXPECT_FLOAT_EQ(h->getFontSize(), 13.5f);
    EXPECT_FLOAT_EQ(h->getFontVOffset(), -4);
    const std::string log = captureLog([&] { h->setProperty("font", 0, "No Such Font"); });
    EXPECT_TRUE(contains(log, " - Font unavailable: No Such Font"));
    EXPECT_EQ(h->getFont(), nullptr);
}

// --- what the header and the text input share ----------------------------------------------------------------

template <class Control>
void checkEditMenuAndKeys(gs::test::EditorRootsViewMan& viewMan, Control* c)
{
    c->setEditMode(true);
    vec2 p{5, 5};
    captureLog([&] { c->buildEditMenu(&p, true); });
    std::vector<std::string> titles;
    std::vector<bool> checked;
    for (const auto& e : viewMan.lastMenu)
        if (e.menu == 0) {
            titles.push_back(e.title);
            checked.push_back((e.flags & 0x40000u) != 0);
        }
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles.front(), c->getName());
    EXPECT_EQ(std::vector<std::string>(titles.end() - 3, titles.end()),
              (std::vector<std::string>{"align left", "align center", "align right"}));
    EXPECT_EQ(std::vector<bool>(checked.end() - 3, checked.end()), (std::vector<bool>{false, true, false}));

    for (const auto& [entry, alignment] : {std::pair{"align right", 2}, std::pair{"align left", 0}}) {
        viewMan.chooser = gs::test::HeadlessViewMan::choose(entry);
        captureLog([&] { c->buildEditMenu(&p, true); });
        EXPECT_EQ(c->getFontAlignment(), alignment) << entry;
    }
    viewMan.chooser = nullptr;

    // '+' and '-' change the size in edit mode only, never below 3.
    c->setFontSize(4);
    const struct {
        bool editMode;
        std::int32_t key;
        bool taken;
        float size;
    } keys[] = {{true, '+', true, 5}, {true, '-', true, 4}, {true, '-', true, 3},
                {true, '-', true, 3}, {true, 'x', false, 3}, {false, '+', false, 3}};
    for (const auto& k : keys) {
        c->setEditMode(k.editMode);
        EXPECT_EQ(c->keyPressed(k.key, 0), k.taken) << static_cast<char>(k.key);
        EXPECT_FLOAT_EQ(c->getFontSize(), k.size) << static_cast<char>(k.key);
    }
}

TEST_F(HeaderTest, TextControlsShareTheEditMenuAndKeys)
{
    GS_View_Header* h = header();
    GS_View_TextInput* input = place<GS_View_TextInput>("TextInput", GS_Rect{10, 60, 100, 14});
    {
        SCOPED_TRACE("Header");
        checkEditMenuAndKeys(*viewMan, h);
    }
    {
        SCOPED_TRACE("TextInput");
        checkEditMenuAndKeys(*viewMan, input);
    }
}

}  // namespace
