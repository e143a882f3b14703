// The setup root in the editor: its backdrop and grid, message kToggleGrid, the grid's snapping, the
// binding of the editor's inspector fields (message kViewInitialized), the tool-bar menu and its commands,
// and presses declined with message kRootClicked.

#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/editor/GS_View_EditMenus.h"
#include "GS_View/Controls/panes/GS_RootView.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::TestProbe;

// Counts the lines drawn, by colour, and draws them.
class LineCountingContext : public gs::test::SoftwareContext {
public:
    void drawLine(const vec2& a, const vec2& b, float width) override
    {
        (a.x == b.x ? vertical : horizontal).push_back(a.x == b.x ? a.x : a.y);
        SoftwareContext::drawLine(a, b, width);
    }
    std::vector<float> vertical, horizontal;
};

class RootViewToolBarTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override { start(); }
    GS_RootView* root() { return dynamic_cast<GS_RootView*>(viewMan->getSetupRoot()); }
    // The titles of the last menu's items in menu 0 after the base's entries: from the first
    // separator that follows the last base entry, as the menu lists them.
    std::vector<std::string> titlesFrom(const std::string& first)
    {
        std::vector<std::string> out;
        bool on = false;
        for (const auto& e : viewMan->table) {
            if (e.title == first) on = true;
            if (on) out.push_back(e.title);
        }
        return out;
    }
};

// Pixel (x, y) equals `expected` within one step per channel (anti-aliased compositing).
void expectNear(GS_Context& c, int x, int y, gs::test::Pixel expected)
{
    const gs::test::Pixel p = gs::test::probe(c, x, y);
    for (int k = 0; k < 4; ++k)
        EXPECT_LE(std::abs(p[static_cast<std::size_t>(k)] - expected[static_cast<std::size_t>(k)]), 1)
            << "pixel " << x << "," << y << " channel " << k;
}

// In edit mode the backdrop; with the grid on a 400 x 300 root draws 19 vertical and 14
// horizontal lines, every fourth stronger (colours composited over the backdrop).
TEST_F(RootViewToolBarTest, TheBackdropAndTheGrid)
{
    GS_RootView small(viewMan.get(), {0, 0, 400, 300});
    auto context = std::make_unique<LineCountingContext>();
    context->setSize(400, 300);
    gs::test::fillAll(*context, {0, 0, 0, 255});
    small.drawOverlay(context.get());
    small.postDraw(context.get());
    EXPECT_TRUE(context->vertical.empty()) << "no grid while it is off";
    expectNear(*context, 30, 30, {224, 224, 224, 255});

    small.showGrid = 1;
    small.drawOverlay(context.get());
    small.postDraw(context.get());
    EXPECT_EQ(context->vertical.size(), 19u);
    EXPECT_EQ(context->horizontal.size(), 14u);
    const struct {
        const char* why;
        int x, y;
        gs::test::Pixel pixel;
    } probes[] = {
        {"between the lines: the backdrop", 30, 30, {224, 224, 224, 255}},
        {"line 1 (vertical): 0xA080FF30 over the backdrop", 20, 10, {212, 206, 230, 255}},
        {"line 4 (vertical): 0xA080FF80", 80, 10, {192, 176, 240, 255}},
        {"line 3 (horizontal): weak", 10, 60, {212, 206, 230, 255}},
        {"line 12 (horizontal): strong", 10, 240, {192, 176, 240, 255}},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.why);
        expectNear(*context, p.x, p.y, p.pixel);
    }
    small.setEditState(small.getEditState() & ~GS_ViewControl::kEditModeBit);
    context->vertical.clear();
    small.postDraw(context.get());
    EXPECT_TRUE(context->vertical.empty()) << "outside edit mode no grid";
}

// Message kToggleGrid twice: "Grid ON" with the spacing, then "Grid OFF"; snapping follows the switch.
TEST_F(RootViewToolBarTest, ToggleGridAndSnapping)
{
    GS_RootView* r = root();
    captureLog([&] { r->receiveMessage(nullptr, GS_Message::kToggleGrid, 0, nullptr); });
    GS_displayInfo* info = viewMan->getDisplayInfo(0);
    EXPECT_STREQ(info->name, "Grid ON");
    EXPECT_STREQ(info->text, "pix: 20");
    EXPECT_EQ(info->object, static_cast<const void*>(r));
    const struct {
        float x;
        bool snapped;
        float correction;
    } cases[] = {{47, true, -7}, {52, false, 0}, {60, true, 0}, {-47, true, 7}};
    for (const auto& c : cases) {
        vec2 correction{0, 0};
        EXPECT_EQ(r->snapToGrid({c.x, 10}, &correction), c.snapped) << c.x;  // y = 10 lies 10 from a line
        EXPECT_FLOAT_EQ(correction.x, c.correction) << c.x;
    }
    captureLog([&] { r->receiveMessage(nullptr, GS_Message::kToggleGrid, 0, nullptr); });
    EXPECT_STREQ(info->name, "Grid OFF");
    vec2 correction{0, 0};
    EXPECT_FALSE(r->snapToGrid({47, 47}, &correction));
}

// Message kViewInitialized binds the editor's fields that exist to the root's values; missing ones are skipped.
TEST_F(RootViewToolBarTest, TheInspectorFieldsAreBound)
{
    load("CONTROL type='EditMenus' name='*i*GridMenu' bounds='0 0 64 12' parent='root' layerMask='ffffffff'\n"
         "CONTROL type='EditMenus' name='*i*CloneArray' bounds='0 20 64 12' parent='root' layerMask='ffffffff'\n");
    std::int32_t openings = 0;
    captureLog([&] { viewMan->getRootControl()->sendToHost(GS_GuiObject::kControlBit, GS_Message::kViewInitialized, 0, &openings); });
    auto* grid = find<GS_View_EditMenus>("*i*GridMenu");
    auto* clones = find<GS_View_EditMenus>("*i*CloneArray");
    EXPECT_EQ(grid->getReferenceControl(), root());
    EXPECT_EQ(grid->getValue(), 20);
    EXPECT_EQ(grid->getMinimum(), 8);
    EXPECT_EQ(grid->getMaximum(), 32);
    EXPECT_EQ(clones->getValue(), 8);
    EXPECT_EQ(clones->getMinimum(), 2);
    EXPECT_EQ(clones->getMaximum(), 16);
    // The field writes into the root's own value.
    captureLog([&] { clones->mouseWheel(3, 0); });
    EXPECT_EQ(clones->getValue(), 11);
    EXPECT_EQ(root()->cloneCount, 11);
}

// The tool bar after the base's entries, and what its commands do.
TEST_F(RootViewToolBarTest, TheToolBarMenu)
{
    GS_RootView* r = root();
    vec2 at{100, 100};
    captureLog([&] { r->buildEditMenu(&at, true); });
    const std::vector<std::string> expected = {
        "show Grid",   "Grid Spacing", "Construction History", "Live Scale", "First Click", "-", "Cloning", "-",
        "back to edit", "-",           "Inspector",            "ColurLab",   "TreeView",    "Transform", "ShapeLab",
        "-",           "Undo",         "Redo",                 "Delete Selection", "+",     "-"};
    std::vector<std::string> top;
    for (const auto& e : viewMan->table)
        if (e.menu == 0) top.push_back(e.title);
    const auto from = std::find(top.begin(), top.end(), "show Grid");
    ASSERT_NE(from, top.end());
    EXPECT_EQ(std::vector<std::string>(from, top.end()), expected);
    std::int32_t spacings = 0, clones = 0;
    for (const auto& e : viewMan->table) {
        if (e.title.size() > 2 && e.title.ends_with("px")) {
            ++spacings;
            EXPECT_EQ((e.flags & 0x40000) != 0, e.title == "20px") << e.title;
        }
        if (e.title == "empty instance" || e.title.starts_with("Param +") || e.title == "next Module") ++clones;
    }
    EXPECT_EQ(spacings, 25);
    EXPECT_EQ(clones, 18);
    const auto last = viewMan->table.back();
    EXPECT_EQ(last.flags & 0x80000, 0u) << "the last entry \"-\" is an ordinary item";

    viewMan->pick = "12px";
    captureLog([&] { r->buildEditMenu(&at, true); });
    EXPECT_EQ(r->gridSpacing, 12);
    viewMan->pick = "show Grid";
    captureLog([&] { r->buildEditMenu(&at, true); });
    EXPECT_EQ(r->showGrid, 1);
    viewMan->pick = "Param +3";
    std::string logged = captureLog([&] { r->buildEditMenu(&at, true); });
    EXPECT_EQ(viewMan->getEditorValue(), 3);
    EXPECT_TRUE(contains(logged, "cloning mode Param +3"));
    for (const char* flag : {"Construction History", "Live Scale", "First Click"}) {
        viewMan->pick = flag;
        captureLog([&] { r->buildEditMenu(&at, true); });
    }
    EXPECT_TRUE(viewMan->isConstructionHistory());
    EXPECT_TRUE(viewMan->isLiveScale());
    EXPECT_FALSE(viewMan->isEditorFlag2()) << "first click was on";

    load("CONTROL type='TestProbe' name='Ear' bounds='0 0 10 10' parent='root' layerMask='ffffffff'\n");
    TestProbe* ear = testProbe("Ear");
    viewMan->pick = "Inspector";
    logged = captureLog([&] { r->buildEditMenu(&at, true); });
    EXPECT_TRUE(contains(logged, "fake inspector i pressed"));
    bool heardEditorKey = false;
    for (const auto& m : ear->messages) heardEditorKey = heardEditorKey || m.first == GS_Message::kEditorKey;
    EXPECT_TRUE(heardEditorKey);

    // A press on the root is announced and declined.
    ear->messages.clear();
    EXPECT_FALSE(r->mouseDown(&at, 0));
    ASSERT_EQ(ear->messages.size(), 1u);
    EXPECT_EQ(ear->messages[0].first, GS_Message::kRootClicked);
}

// The root is never written: no type name, and message kWriteScriptProperties in edit mode writes nothing.
TEST_F(RootViewToolBarTest, TheRootIsNotWritten)
{
    GS_RootView* r = root();
    EXPECT_EQ(r->getTypeName(), nullptr);
    const std::string out = gs::test::fileOutput([&](std::FILE* file) {
        captureLog([&] { r->receiveMessage(nullptr, GS_Message::kWriteScriptProperties, 0, file); });
    });
    EXPECT_TRUE(out.empty());
}

}  // namespace
