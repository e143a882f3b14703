// The fader box: which fader a press, drag or release paints and with which value (the cells,
// their gap pixels, both directions), the highlighted step read on the timer, the bars and
// graphics it draws (bipolar ranges, a range of nothing, the highlighted step), its edit menu
// and its records in GUI Scripts.
#include "GS_View/Controls/knobs_buttons/GS_View_FaderBox.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::expectRect;
using gs::test::kNaN;
using gs::test::RecordingGraphic;
using gs::test::written;

enum FaderColour { kFaderBackground, kFaderBorder, kFaderValue, kFaderHilite };
enum FaderGraphic { kSliderBackground, kSliderValue, kSliderHandle };

constexpr std::int32_t kFaders = GS_View_FaderBox::kFaderCount;

// The default box: inner area (11, 11, 159, 101), cells 9.9375 wide; fader i's cell starts at
// 11.5 + 9.9375 i and its last pixel is the gap.
constexpr GS_Rect kBox{10, 10, 161, 103};
constexpr float kCell = 159.0f / 16.0f;
float cellStart(std::int32_t i) { return 11.5f + kCell * static_cast<float>(i); }
// In a horizontal box the cells are 101 / 16 = 6.3125 high.
constexpr float kRow = 101.0f / 16.0f;
float rowStart(std::int32_t i) { return 11.5f + kRow * static_cast<float>(i); }
// The fraction of the range a pointer at y stands for in a vertical box, at x in a horizontal one.
float tAtY(float y) { return 1.0f - (y - 11.0f) / 101.0f; }
float tAtX(float x) { return (x - 11.0f) / 159.0f; }

// Records each filled rectangle with the colour it is filled in.
class FillContext : public gs::test::SoftwareContext {
public:
    FillContext() { setSize(400, 300); }
    void setColour(GS_Colour* c) override { colour = c; }
    void fillRect(const GS_Rect& r) override { fills.push_back({r, colour}); }
    struct Fill {
        GS_Rect rect;
        GS_Colour* colour;
    };
    std::vector<Fill> fills;
    GS_Colour* colour = nullptr;
};

class FaderBoxTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // Sixteen parameters "V1" to "V16" of range `lo` .. `hi` (ranges[i] where given) at `start`,
    // then the box at `rect` with them on ports 1 to 16.
    GS_View_FaderBox* box(GS_Rect rect = kBox, const std::vector<std::pair<const char*, const char*>>& properties = {},
                          float lo = 0, float hi = 1,
                          const std::map<std::int32_t, std::pair<float, float>>& ranges = {},
                          float start = 0)
    {
        for (std::int32_t i = 0; i < kFaders; ++i) {
            const std::string name = std::string("V").append(std::to_string(i + 1));
            auto [a, b] = ranges.count(i) != 0 ? ranges.at(i) : std::pair{lo, hi};
            faders[i] = view->addParameter(module, name.c_str(), name.c_str(), k_float, a, b, start);
        }
        auto* b = place<GS_View_FaderBox>("FaderBox16", rect, -1, properties);
        if (b == nullptr) return nullptr;
        captureLog([&] {
            for (std::int32_t i = 0; i < kFaders; ++i) b->connectParameterPort(i + 1, &view->record(faders[i]));
        });
        view->writes.clear();
        return b;
    }
    // Every value written to the engine, as (fader, value).
    std::vector<std::pair<std::int32_t, float>> sent() const
    {
        std::vector<std::pair<std::int32_t, float>> values;
        for (const auto& [index, v] : view->writtenPairs()) {
            std::int32_t fader = -1;
            for (std::int32_t i = 0; i < kFaders; ++i)
                if (faders[i] == index) fader = i;
            values.emplace_back(fader, v);
        }
        return values;
    }
    // Clears every slot of `b`, then sets the value and hilite colours.
    void onlyBarColours(GS_View_FaderBox* b)
    {
        for (std::int32_t slot = 0; slot < 4; ++slot) b->setColour(nullptr, slot);
        for (std::int32_t slot = 0; slot < 3; ++slot) b->setGraphic(nullptr, slot);
        valueColour = colour("value", 0x00FF00FFu);
        hiliteColour = colour("hilite", 0xFF0000FFu);
        b->setColour(valueColour, kFaderValue);
        b->setColour(hiliteColour, kFaderHilite);
    }
    std::vector<FillContext::Fill> drawFills(GS_View_FaderBox* b)
    {
        FillContext context;
        b->draw(&context);
        return context.fills;
    }

    std::int32_t faders[kFaders] = {};
    GS_Colour* valueColour = nullptr;
    GS_Colour* hiliteColour = nullptr;
};

// --- painting values --------------------------------------------------------------------------------

// A press paints the fader under it with the value of its place; the last pixel of every cell,
// and the strip before the first cell, belong to no fader. The view manager hands over whole
// pixels: in a vertical box fader 7's last pixel is x = 89, the gap x = 90, fader 8 begins at 91.
TEST_F(FaderBoxTest, APressPaintsTheFaderUnderIt)
{
    const struct {
        const char* why;
        bool vertical;
        float x, y;
        float lo, hi, start;
        std::int32_t fader;  // -1: nothing is written
        float value;
    } cases[] = {
        {"the top of a vertical fader is its maximum", true, 43, 11, 0, 1, 0.5f, 3, 1},
        {"its bottom row is its minimum", true, 43, 112, -5, 5, 0, 3, -5},
        {"a quarter up", true, 12, 86, 0, 1, 0.5f, 0, tAtY(86)},
        {"a bipolar range", true, 165, 36, -1, 1, 0, 15, -1 + 2 * tAtY(36)},
        {"fader 7's last pixel", true, 89, 86, 0, 1, 0.5f, 7, tAtY(86)},
        {"the gap after fader 7", true, 90, 86, 0, 1, 0.5f, -1, 0},
        {"fader 8's first pixel", true, 91, 86, 0, 1, 0.5f, 8, tAtY(86)},
        {"before the first cell", true, 11, 86, 0, 1, 0.5f, -1, 0},
        {"the value the fader already has writes nothing", true, 43, 11, 0, 1, 1, -1, 0},
        {"horizontal: the left edge is the minimum", false, 11, 38, 2, 4, 3, 4, 2},
        {"horizontal: the right edge is the maximum", false, 170, 38, 2, 4, 3, 4, 4},
        {"horizontal: fractions run left to right", false, 51, 12, 0, 8, 4, 0, 8 * tAtX(51)},
        {"horizontal: fader 9's last row", false, 60, 73, 0, 1, 0.5f, 9, tAtX(60)},
        {"horizontal: the gap below fader 9", false, 60, 74, 0, 1, 0.5f, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_FaderBox* b =
            box(kBox, {{"direction", c.vertical ? "vertical" : "horizontal"}}, c.lo, c.hi, {}, c.start);
        ASSERT_NE(b, nullptr);
        press(c.x, c.y);
        if (c.fader < 0) {
            EXPECT_TRUE(sent().empty());
        } else {
            ASSERT_EQ(sent().size(), 1u);
            EXPECT_EQ(sent()[0].first, c.fader);
            EXPECT_NEAR(sent()[0].second, c.value, 0.005f) << "the engine gets it in hundredths";
            EXPECT_FLOAT_EQ(b->getFaderValue(c.fader), c.value);
        }
        release(c.x, c.y);
        EXPECT_LE(sent().size(), 1u) << "the release at the same place repeats nothing";
    }
}

// Between whole pixels the cells and gaps are the same: [11.5 + i c, 11.5 + i c + c - 1) is
// fader i, the pixel after it the gap.
TEST_F(FaderBoxTest, CellsAndGapsBetweenWholePixels)
{
    GS_View_FaderBox* b = box();
    ASSERT_NE(b, nullptr);
    const struct {
        float x;
        std::int32_t fader;
    } cases[] = {
        {11.49f, -1}, {11.5f, 0}, {cellStart(1) - 1.001f, 0}, {cellStart(1) - 1, -1}, {cellStart(1) - 0.001f, -1},
        {cellStart(1), 1}, {cellStart(15) + kCell - 1.001f, 15}, {cellStart(15) + kCell - 1, -1}, {171, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(b->faderAtPoint({c.x, 50}), c.fader);
    }
}

// A sweep at constant height sets every fader it crosses to the same value, whichever way it
// runs; the press and the release are painted too, and leaving the box clamps to the range.
TEST_F(FaderBoxTest, ASweepSetsEveryFaderItCrosses)
{
    const struct {
        const char* why;
        bool vertical;
        float from, to;  // along the faders
        float across;    // the constant coordinate
        float value;
    } cases[] = {
        {"left to right across a vertical box", true, 12, 169, 36, tAtY(36)},
        {"right to left", true, 169, 12, 86, tAtY(86)},
        {"top to bottom across a horizontal box", false, 12, 111, 90, tAtX(90)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_FaderBox* b = box(kBox, {{"direction", c.vertical ? "vertical" : "horizontal"}});
        ASSERT_NE(b, nullptr);
        auto at = [&](float along) { return c.vertical ? std::pair{along, c.across} : std::pair{c.across, along}; };
        auto [px, py] = at(c.from);
        press(px, py);
        const float step = c.from < c.to ? 1.0f : -1.0f;
        for (float along = c.from; (step > 0) == (along <= c.to); along += step) {
            auto [x, y] = at(along);
            dragTo(x, y);
        }
        auto [rx, ry] = at(c.to);
        release(rx, ry);
        for (std::int32_t i = 0; i < kFaders; ++i) EXPECT_FLOAT_EQ(b->getFaderValue(i), c.value) << "fader " << i;
        EXPECT_EQ(sent().size(), static_cast<std::size_t>(kFaders)) << "each fader once";
    }

    // Dragging above and below the box keeps to the range.
    fresh();
    GS_View_FaderBox* b = box();
    ASSERT_NE(b, nullptr);
    press(cellStart(1) + 1, 61);
    dragTo(cellStart(1) + 1, -40);
    EXPECT_FLOAT_EQ(b->getFaderValue(1), 1);
    dragTo(cellStart(1) + 1, 400);
    release(cellStart(1) + 1, 400);
    EXPECT_FLOAT_EQ(b->getFaderValue(1), 0);
}

// A context click is not the box's: no fader changes.
TEST_F(FaderBoxTest, AContextClickChangesNoFader)
{
    GS_View_FaderBox* b = box();
    ASSERT_NE(b, nullptr);
    vec2 p{cellStart(2) + 1, 61};
    bool taken = true;
    captureLog([&] { taken = b->mouseDown(&p, GS_Modifiers::kControl); });
    EXPECT_FALSE(taken);
    press(p.x, p.y, GS_Modifiers::kControl);
    EXPECT_TRUE(sent().empty());
    EXPECT_FLOAT_EQ(b->getFaderValue(2), 0);
}

// Boxes too small for cells of more than a pixel have no faders to hit.
TEST_F(FaderBoxTest, TinyBoxesHitNothing)
{
    for (GS_Rect rect : {GS_Rect{10, 10, 18, 40}, GS_Rect{10, 10, 2, 2}, GS_Rect{10, 10, 0, 0}}) {
        SCOPED_TRACE(rect.width);
        fresh();
        GS_View_FaderBox* b = box(rect);
        ASSERT_NE(b, nullptr);
        for (float x = rect.x - 1; x <= rect.x + rect.width + 1; x += 0.25f) {
            vec2 p{x, rect.y + rect.height * 0.5f};
            captureLog([&] { b->mouseDrag(&p, 0); });
            EXPECT_EQ(b->faderAtPoint(p), -1);
        }
        EXPECT_TRUE(sent().empty());
    }
}

// --- the highlighted step ------------------------------------------------------------------------------

// The timer reads port 0's value; its truncated value modulo 16 is the highlighted fader, and
// only a change redraws. A value that is not a number changes nothing.
TEST_F(FaderBoxTest, TheTimerHighlightsTheStepModuloSixteen)
{
    const std::int32_t step = view->addParameter(module, "Step", "Step", k_meter, 0, 64, 0);
    GS_View_FaderBox* b = box();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getHiliteStep(), -1) << "none until the timer reads the step";
    b->timer();
    EXPECT_EQ(b->getHiliteStep(), -1) << "without a parameter the timer reads nothing";
    captureLog([&] { b->connectParameterPort(0, &view->record(step)); });

    const struct {
        float position;
        std::int32_t hilite;
        bool redrawn;
    } cases[] = {
        {21, 5, true}, {21, 5, false}, {21.9f, 5, false}, {0, 0, true}, {15.99f, 15, true},
        {16, 0, true}, {47, 15, true}, {kNaN, 15, false}, {1e9f, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        view->setValue(step, c.position);
        const std::int32_t before = b->getInvalidateCount();
        b->timer();
        EXPECT_EQ(b->getHiliteStep(), c.hilite);
        EXPECT_EQ(b->getInvalidateCount() > before, c.redrawn);
    }
}

// --- drawing -------------------------------------------------------------------------------------------

// Bars grow from the zero line of their range, inside the cell less a pixel; the highlighted
// fader uses "Hilite" and shows at least a pixel; a range of nothing draws no bar.
TEST_F(FaderBoxTest, BarsGrowFromTheZeroLine)
{
    const float barX3 = cellStart(3) + 1;
    const float barW = kCell - 3;
    const float barY3 = rowStart(3) + 1;
    const float barH = kRow - 3;
    const struct {
        const char* why;
        bool vertical;
        float lo, hi, value;
        bool hilited;
        bool drawn;
        GS_Rect bar;  // for fader 3
    } cases[] = {
        {"a quarter of 0..1 rises from the bottom", true, 0, 1, 0.25f, false, true,
         {barX3, 111 - 24.75f, barW, 24.75f}},
        {"a bipolar value rises from the middle", true, -1, 1, 0.5f, false, true,
         {barX3, 61.5f - 24.75f, barW, 24.75f}},
        {"a negative one hangs from the middle", true, -1, 1, -0.5f, false, true, {barX3, 61.5f, barW, 24.75f}},
        {"a zero value draws nothing", true, 0, 1, 0, false, false, {}},
        {"unless it is the highlighted step: one pixel", true, 0, 1, 0, true, true, {barX3, 110, barW, 1}},
        {"a thin highlighted bar is widened around its middle", true, -1, 1, 0.001f, true, true,
         {barX3, 61.5f - 0.02475f - 0.5f, barW, 1}},
        {"a range of nothing draws no bar", true, 2, 2, 2, false, false, {}},
        {"horizontal: a bipolar negative value extends to the left", false, -1, 1, -0.5f, false, true,
         {90.5f - 39.25f, barY3, 39.25f, barH}},
        {"horizontal: a positive one from the left edge", false, 0, 4, 1, false, true,
         {12, barY3, 39.25f, barH}},
        {"a value beyond the range is cut at the cell", true, 0, 1, 3, false, true, {barX3, 12, barW, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t stepParameter = view->addParameter(module, "Step", "Step", k_int, 0, 15, 3);
        GS_View_FaderBox* b = box(kBox, {{"direction", c.vertical ? "vertical" : "horizontal"}}, 0, 1,
                                  {{3, {c.lo, c.hi}}});
        ASSERT_NE(b, nullptr);
        onlyBarColours(b);
        float v = c.value;
        captureLog([&] { b->setParameterValue(4, &v); });
        if (c.hilited) {
            captureLog([&] { b->connectParameterPort(0, &view->record(stepParameter)); });
            b->timer();
            ASSERT_EQ(b->getHiliteStep(), 3);
        }
        const std::vector<FillContext::Fill> fills = drawFills(b);
        ASSERT_EQ(fills.size(), c.drawn ? 1u : 0u) << "only fader 3 has a value";
        if (!c.drawn) continue;
        expectRect(fills[0].rect, c.bar);
        EXPECT_EQ(fills[0].colour, c.hilited ? hiliteColour : valueColour);
    }
}

// A highlighted step without a "Hilite" colour is drawn in "Value".
TEST_F(FaderBoxTest, WithoutAHiliteColourTheStepUsesTheValueColour)
{
    const std::int32_t step = view->addParameter(module, "Step", "Step", k_int, 0, 15, 0);
    GS_View_FaderBox* b = box(kBox, {}, 0, 1, {}, 0.5f);
    ASSERT_NE(b, nullptr);
    onlyBarColours(b);
    b->setColour(nullptr, kFaderHilite);
    captureLog([&] { b->connectParameterPort(0, &view->record(step)); });
    for (std::int32_t i = 0; i < kFaders; ++i) {
        float v = 0.5f;
        captureLog([&] { b->setParameterValue(i + 1, &v); });
    }
    b->timer();
    const std::vector<FillContext::Fill> fills = drawFills(b);
    ASSERT_EQ(fills.size(), static_cast<std::size_t>(kFaders));
    for (const auto& f : fills) EXPECT_EQ(f.colour, valueColour);
}

// The value graphic gets each fader's place in its range as frame value, 0 for a range of
// nothing; the handle keeps its aspect ratio and moves along the cell.
TEST_F(FaderBoxTest, GraphicsFollowEachFader)
{
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        fresh();
        GS_View_FaderBox* b = box(kBox, {{"direction", vertical ? "vertical" : "horizontal"}}, 0, 4,
                                  {{5, {1, 1}}, {6, {0, 0}}});
        ASSERT_NE(b, nullptr);
        for (std::int32_t slot = 0; slot < 4; ++slot) b->setColour(nullptr, slot);
        RecordingGraphic* background = graphic(10, 10);
        RecordingGraphic* value = graphic(10, 10);
        RecordingGraphic* handle = graphic(10, 5);
        b->setGraphic(background, kSliderBackground);
        b->setGraphic(value, kSliderValue);
        b->setGraphic(handle, kSliderHandle);
        float three = 3;
        captureLog([&] { b->setParameterValue(3, &three); });  // fader 2 at 3 of 0..4
        FillContext context;
        b->draw(&context);

        ASSERT_EQ(background->drawn.size(), 1u);
        EXPECT_FLOAT_EQ(background->drawn[0].second, 1);
        ASSERT_EQ(value->drawn.size(), static_cast<std::size_t>(kFaders));
        ASSERT_EQ(handle->drawn.size(), static_cast<std::size_t>(kFaders));
        for (std::int32_t i = 0; i < kFaders; ++i) {
            SCOPED_TRACE(i);
            const float t = i == 2 ? 0.75f : 0.0f;
            EXPECT_FLOAT_EQ(value->drawn[i].second, t) << "ranges of nothing give frame 0, not a NaN";
            expectRect(value->drawn[i].first, b->cellRect(i));
            EXPECT_FLOAT_EQ(handle->drawn[i].second, t);
        }
        const GS_Rect cell = b->cellRect(2);
        if (vertical) {
            const float hh = cell.width * 5 / 10;
            expectRect(handle->drawn[2].first, {cell.x, cell.y + 0.25f * (cell.height - hh), cell.width, hh});
        } else {
            const float hw = cell.height * 10 / 5;
            expectRect(handle->drawn[2].first, {cell.x + 0.75f * (cell.width - hw), cell.y, hw, cell.height});
        }
    }
}

// --- menus and the GUI Script -----------------------------------------------------------------------------

TEST_F(FaderBoxTest, TheEditMenuTogglesTheDirection)
{
    GS_View_FaderBox* b = box();
    ASSERT_NE(b, nullptr);
    vec2 at{50, 50};
    viewMan->chooser = gs::test::HeadlessViewMan::choose("vertical");
    captureLog([&] { b->buildEditMenu(&at, true); });
    ASSERT_EQ(viewMan->menusRun, 1);
    ASSERT_FALSE(viewMan->lastMenu.empty());
    EXPECT_EQ(viewMan->lastMenu.front().title, b->getName()) << "the header";
    bool offered = false;
    for (const auto& e : viewMan->lastMenu)
        if (e.title == "vertical") {
            offered = true;
            EXPECT_NE(e.flags & 0x40000u, 0u) << "checked while vertical";
        }
    EXPECT_TRUE(offered);
    EXPECT_FALSE(b->isVertical());
    captureLog([&] { b->buildEditMenu(&at, true); });
    EXPECT_TRUE(b->isVertical());

    // Another entry of the box's own command is taken without effect; no selection is taken.
    GS_MenuItem other{"other", 0, GS_MenuItemId::of(2, 5), nullptr, nullptr};
    EXPECT_TRUE(b->handleMenuCommand(&at, kEditMenuValue, 3, &other));
    EXPECT_TRUE(b->isVertical());
    EXPECT_TRUE(b->handleMenuCommand(&at, kEditMenuValue, 0, nullptr));
}

// The direction is written after the base's records and read back; the rest is the base's.
TEST_F(FaderBoxTest, RecordsRoundTrip)
{
    view->addParameter(module, "A", "A", k_float, 0, 5, 1);
    view->addParameter(module, "S", "S", k_int, 0, 5, 1);
    auto load = [&](const std::string& records) {
        stop();
        start();
        captureLog([&] {
            const std::string script =
                "CONTROL type='FaderBox16' name='F' bounds='10 10 161 103' parent='root'\n" + records;
            viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true);
        });
        return dynamic_cast<GS_View_FaderBox*>(findChildByName(viewMan->getRootControl(), "F"));
    };
    const struct {
        const char* direction;  // none: not given
        bool vertical;
    } cases[] = {{nullptr, true}, {"horizontal", false}, {"vertical", true}, {"sideways", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction != nullptr ? c.direction : "none");
        std::string records = "PARAMETER control='F' port='Value 9' module='FDN' parameter='A'\n"
                              "PARAMETER control='F' port='Hilite Step' module='FDN' parameter='S'\n";
        if (c.direction != nullptr)
            records += std::string("PROPERTY control='F' name='direction' id='0' value='") + c.direction + "'\n";
        GS_View_FaderBox* first = load(records);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->isVertical(), c.vertical);
        EXPECT_FLOAT_EQ(first->getFaderMaximum(8), 5) << "the range came with the parameter";
        EXPECT_EQ(gs::test::ownPropertyRecords(first),
                  std::string("\nPROPERTY control='F' name='direction' id='0' value='") +
                      (c.vertical ? "vertical" : "horizontal") + "'");
        const std::string text = written(first);
        const std::size_t afterControl = text.find('\n', text.find("CONTROL") + 1);
        ASSERT_NE(afterControl, std::string::npos);
        GS_View_FaderBox* second = load(text.substr(afterControl + 1) + "\n");
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(written(second), text);
        EXPECT_EQ(second->isVertical(), c.vertical);
        EXPECT_NE(second->getParamInfo(0), nullptr);
        EXPECT_NE(second->getParamInfo(9), nullptr);
    }
}

// The registry builds the box with seventeen ports, its slots and a place in the timer chain.
TEST_F(FaderBoxTest, TheRegistryBuildsTheBox)
{
    const std::int32_t meter = view->addParameter(module, "M", "M", k_meter, -3, 3, 0);
    GS_View_FaderBox* b = box();
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->getTypeName(), "FaderBox16");
    EXPECT_EQ(std::string(b->getName()).rfind("FaderBox16 ", 0), 0u) << b->getName();
    ASSERT_EQ(b->getNumPorts(), kFaders + 1);
    EXPECT_STREQ(b->getPortDescriptor(0)->name, "Hilite Step");
    EXPECT_STREQ(b->getPortDescriptor(1)->name, "Value 1");
    EXPECT_STREQ(b->getPortDescriptor(16)->name, "Value 16");
    EXPECT_STREQ(b->getColourSlotName(3), "Hilite");
    EXPECT_STREQ(b->getGraphicSlotName(2), "SliderHandle");
    EXPECT_TRUE(b->wantsTimer());
    EXPECT_TRUE(b->isVertical());
    for (std::int32_t i = 0; i < kFaders; ++i) {
        EXPECT_FLOAT_EQ(b->getFaderMinimum(i), 0);
        EXPECT_FLOAT_EQ(b->getFaderMaximum(i), 1);
    }
    EXPECT_EQ(b->getParameterValuePointer(7), b->getParameterValuePointer(0)) << "the first fader's, for every port";

    // A meter on a value port is refused and leaves the fader's range and parameter alone.
    captureLog([&] { b->connectParameterPort(5, &view->record(meter)); });
    EXPECT_FLOAT_EQ(b->getFaderMinimum(4), 0);
    EXPECT_FLOAT_EQ(b->getFaderMaximum(4), 1);
    EXPECT_EQ(b->getParamInfo(5), &view->record(faders[4]));
}

}  // namespace
