// The segment selector on the control fixture: masks arriving and sent while painting cells,
// the two layouts, the row buttons, the play positions with their soft fade counted in ticks,
// the drawing area and row graphics, and its GUI Script records.
#include "GS_View/Controls/curves/GS_View_SegmentSelector.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using Selector = GS_View_SegmentSelector;

constexpr GS_ViewControl_PortDescriptor kSegSelLampPorts[] = {{0, "Value", 1, GS_PortKinds::kInteger}};
// A row button of the GUI Script that shows what the selector tells it.
class SegSelLamp : public GS_ViewControl {
public:
    SegSelLamp(GS_ViewMan* owner) : GS_ViewControl(owner, {380, 280, 10, 10})
    {
        initialize(0, 1, kSegSelLampPorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "SegSelLamp"; }
    void setParameterValue(std::int32_t, const void* value) override { shown = readFloat(value); }
    float shown = -1;
};

class SegmentSelectorTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void declare()
    {
        for (const char* name : {"SelA", "SelB", "SelC", "SelD"})
            masks.push_back(view->addParameter(module, name, name, k_int, 0, 255, 0));
        for (const char* name : {"PosA", "PosB", "PosC", "PosD"})
            meters.push_back(view->addParameter(module, name, name, k_meter, 0, 8, 0));
    }
    Selector* selector(const std::vector<std::pair<const char*, const char*>>& properties = {}, bool bound = true)
    {
        Selector* s = place<Selector>("SegmentSelector", {0, 0, 256, 64}, -1, properties);
        if (s == nullptr || !bound) return s;
        captureLog([&] {
            for (std::int32_t k = 0; k < 4; ++k) s->connectParameterPort(k, &view->record(masks[k]));
            for (std::int32_t k = 0; k < 4; ++k) s->connectParameterPort(4 + k, &view->record(meters[k]));
        });
        return s;
    }
    std::vector<float> lit() const
    {
        std::vector<float> out;
        for (SegSelLamp* l : lamps) out.push_back(l->shown);
        return out;
    }
    void addLamps(Selector* s)
    {
        for (std::int32_t j = 0; j < 4; ++j) {
            auto* l = new SegSelLamp(viewMan.get());
            viewMan->setupRoot->addChildControl(l, gs::test::kAllLayers, false);
            s->setListener(j, l->getPortInstance(0));
            lamps.push_back(l);
        }
    }
    static std::vector<std::int32_t> rowBits(Selector* s, std::int32_t row)
    {
        std::vector<std::int32_t> out;
        for (std::int32_t c = 0; c < Selector::kColumns; ++c) out.push_back(s->isOn(row, c) ? 1 : 0);
        return out;
    }

    std::vector<std::int32_t> masks;
    std::vector<std::int32_t> meters;
    std::vector<SegSelLamp*> lamps;
};

// Only bits 0 .. 7 of the nearest whole number count; what is no whole number is 0.
TEST_F(SegmentSelectorTest, MasksSwitchTheCellsOfTheirRow)
{
    Selector* s = selector({}, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value;
        std::vector<std::int32_t> cells;
    } cases[] = {
        {5.4f, {1, 0, 1, 0, 0, 0, 0, 0}},
        {255, {1, 1, 1, 1, 1, 1, 1, 1}},
        {256, {0, 0, 0, 0, 0, 0, 0, 0}},
        {128.6f, {1, 0, 0, 0, 0, 0, 0, 1}},
        {nan, {0, 0, 0, 0, 0, 0, 0, 0}},
        {std::numeric_limits<float>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0}},
        {1e10f, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        captureLog([&] { s->setParameterValue(1, &c.value); });
        EXPECT_EQ(rowBits(s, 1), c.cells) << c.value;
        EXPECT_EQ(rowBits(s, 0), std::vector<std::int32_t>(8, 0));
    }
    // A meter is no mask.
    const float all = 255;
    captureLog([&] { s->setParameterValue(5, &all); });
    EXPECT_EQ(rowBits(s, 1), std::vector<std::int32_t>(8, 0));
}

TEST_F(SegmentSelectorTest, LayoutsPlaceTheCells)
{
    Selector* s = selector({}, false);
    const GS_Rect area{0, 0, 256, 64};
    const GS_Rect quad = s->cellRect(3, 2, area);
    EXPECT_FLOAT_EQ(quad.x, 5 * 16);
    EXPECT_FLOAT_EQ(quad.y, 32);
    EXPECT_FLOAT_EQ(quad.width, 16);
    EXPECT_FLOAT_EQ(quad.height, 32);
    std::int32_t column = -1, row = -1;
    ASSERT_TRUE(s->hitCell({88, 50}, column, row));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 3);
    captureLog([&] { s->setProperty("layout", 0, "rows"); });
    const GS_Rect band = s->cellRect(2, 4, area);
    EXPECT_FLOAT_EQ(band.x, 128);
    EXPECT_FLOAT_EQ(band.y, 32);
    EXPECT_FLOAT_EQ(band.width, 32);
    EXPECT_FLOAT_EQ(band.height, 16);
    EXPECT_FALSE(s->hitCell({300, 10}, column, row));
}

// A press switches the cell and a drag paints the same value, one mask per changed cell; with
// a row selected the same gesture edits that row.
TEST_F(SegmentSelectorTest, PaintingSendsOneMaskPerChangedCell)
{
    const struct {
        const char* why;
        std::int32_t selectRow;  // -1: all rows on
        std::int32_t editedRow;
    } cases[] = {{"all rows on", -1, 2}, {"row 1 selected", 1, 1}};
    for (const auto& c : cases) {
        fresh();
        declare();
        Selector* s = selector();
        if (c.selectRow >= 0) {
            const float on = 1;
            captureLog([&] { s->listenerValueChanged(c.selectRow, &on); });
        }
        // Row 2 is the lower left cell of each column's block.
        press(136, 48);
        dragTo(140, 50);
        dragTo(168, 48);
        dragTo(200, 48);
        dragTo(232, 48);
        release(232, 48);
        EXPECT_EQ(view->writtenValues(masks[c.editedRow]), (std::vector<float>{16, 48, 112, 240})) << c.why;
        EXPECT_EQ(rowBits(s, c.editedRow), (std::vector<std::int32_t>{0, 0, 0, 0, 1, 1, 1, 1})) << c.why;
        // Pressing an on cell paints off.
        press(168, 48);
        release(168, 48);
        EXPECT_EQ(view->writtenValues(masks[c.editedRow]).back(), 16 + 64 + 128) << c.why;
    }
}

// Row buttons, step by step from the initial state (row 0 selected, all rows on).
TEST_F(SegmentSelectorTest, RowButtonsSelectOneRowOrAll)
{
    const struct {
        std::int32_t slot;
        float value;
        std::int32_t selectedRow;
        bool allRowsOn;
        std::vector<float> lit;
        bool switchedOnTwice;
    } steps[][3] = {
        {{3, 0, 3, false, {0, 0, 0, 1}, false},
         {3, 1, 3, false, {0, 0, 0, 1}, true},
         {3, 0, -1, true, {1, 1, 1, 1}, false}},
        {{0, 0, -1, true, {1, 1, 1, 1}, false},
         {0, 0, 0, false, {1, 0, 0, 0}, false},
         {2, 1, 2, false, {0, 0, 1, 0}, false}},
    };
    for (const auto& run : steps) {
        fresh();
        Selector* s = selector({}, false);
        lamps.clear();
        addLamps(s);
        for (const auto& step : run) {
            const std::string log = captureLog([&] { s->listenerValueChanged(step.slot, &step.value); });
            EXPECT_EQ(s->getSelectedRow(), step.selectedRow);
            EXPECT_EQ(s->areAllRowsOn(), step.allRowsOn);
            EXPECT_EQ(lit(), step.lit);
            EXPECT_NE(log.find("validateRowSelect()"), std::string::npos);
            EXPECT_EQ(log.find("switching on the row that's switched on...") != std::string::npos,
                      step.switchedOnTwice);
        }
    }
}

// The cell the play position reaches shows 1 at once; left behind it falls by the soft fade per
// tick to its level, on the third tick when on, the ninth when off. Steady ticks redraw nothing.
TEST_F(SegmentSelectorTest, PlayPositionsFadeSoftlyTickByTick)
{
    declare();
    Selector* s = selector();
    const float on = 8;  // cell 3 of row 0 on
    captureLog([&] { s->setParameterValue(0, &on); });
    view->setValue(meters[0], 3);
    s->timer();
    EXPECT_EQ(s->getPlayPosition(0), 3);
    EXPECT_FLOAT_EQ(s->getCellLevel(0, 3), 1.0f);
    view->setValue(meters[0], 2);
    s->timer();
    EXPECT_FLOAT_EQ(s->getCellLevel(0, 2), 1.0f);

    // Cell 3 (on) and, once the position moves on, cell 2 (off).
    const auto ticksTo = [&](std::int32_t column, float level) {
        std::int32_t ticks = 1;  // the tick above already moved the position
        float expected = 1.0f - 0.1f;
        EXPECT_FLOAT_EQ(s->getCellLevel(0, column), std::max(expected, level));
        while (s->getCellLevel(0, column) != level && ticks < 20) {
            s->timer();
            ++ticks;
            expected -= 0.1f;
            EXPECT_FLOAT_EQ(s->getCellLevel(0, column), std::max(expected, level)) << "tick " << ticks;
        }
        return ticks;
    };
    EXPECT_EQ(ticksTo(3, 0.7f), 3);
    view->setValue(meters[0], 5);
    s->timer();
    EXPECT_EQ(ticksTo(2, 0.1f), 9);

    for (std::int32_t k = 0; k < 10; ++k) s->timer();
    const std::int32_t before = s->getInvalidateCount();
    s->timer();
    EXPECT_EQ(s->getInvalidateCount(), before);

    // Without soft fade the levels are not animated.
    captureLog([&] { s->setProperty("soft fade", 0, "0"); });
    view->setValue(meters[0], 1);
    const float held = s->getCellLevel(0, 5);
    s->timer();
    EXPECT_EQ(s->getPlayPosition(0), 1);
    EXPECT_FLOAT_EQ(s->getCellLevel(0, 5), held);
}

// "pinch Y" narrows the band the cells are drawn in; a row graphic replaces its cells' fill and
// hover frame.
TEST_F(SegmentSelectorTest, CellsDrawInThePinchedBandAndRowGraphicsReplaceThem)
{
    Selector* s = selector({{"pinch Y", "10"}, {"soft fade", "0"}}, false);
    for (std::int32_t slot = 0; slot < s->getNumColours(); ++slot) s->setColour(nullptr, slot);
    gs::test::RecordingContext plain;
    plain.setSize(400, 300);
    captureLog([&] { s->draw(&plain); });
    ASSERT_EQ(plain.rects.size(), 32u);
    float top = 1e9f, bottom = -1e9f;
    for ([[maybe_unused]] const auto& [r, paint, rgba] : plain.rects) {
        top = std::min(top, r.y);
        bottom = std::max(bottom, r.y + r.height);
    }
    EXPECT_NEAR(top, 3.2f, 1e-4);
    EXPECT_NEAR(bottom, 60.8f, 1e-4);

    auto* graphic = new gs::test::PlainGraphic(viewMan.get(), 0);
    graphic->setWidth(10);
    graphic->setHeight(10);
    viewMan->addGraphic(graphic);
    s->setGraphic(graphic, 1);  // "Row1"
    vec2 rowZero{8, 10};        // row 0, column 0 in "2x2"
    s->mouseEnter(&rowZero);
    EXPECT_EQ(s->getHoverRow(), 0);
    gs::test::RecordingContext withGraphic;
    withGraphic.setSize(400, 300);
    captureLog([&] { s->draw(&withGraphic); });
    EXPECT_EQ(withGraphic.rects.size(), 24u);
    EXPECT_TRUE(withGraphic.strokes.empty());

    vec2 rowOne{24, 10};
    s->mouseOver(&rowOne);
    EXPECT_EQ(s->getHoverRow(), 1);
    gs::test::RecordingContext hovered;
    hovered.setSize(400, 300);
    captureLog([&] { s->draw(&hovered); });
    ASSERT_EQ(hovered.strokes.size(), 1u);
    EXPECT_FLOAT_EQ(hovered.strokes.front().first.x, 15.5f);
    s->mouseExit();
    EXPECT_EQ(s->getHoverRow(), -1);
}

TEST_F(SegmentSelectorTest, ANewControlWritesItsHandleSize)
{
    Selector* s = selector({}, false);
    const std::string own = gs::test::ownPropertyRecords(s);
    EXPECT_NE(own.find("name='handle width'"), std::string::npos) << own;
    EXPECT_NE(own.find("name='handle height'"), std::string::npos) << own;
    std::size_t records = 0;
    for (std::size_t at = own.find("PROPERTY"); at != std::string::npos; at = own.find("PROPERTY", at + 1)) ++records;
    EXPECT_EQ(records, 2u) << own;
}

TEST_F(SegmentSelectorTest, PaintingDoesNotAllocate)
{
    Selector* s = selector({{"handle shape", "circle"}}, false);
    vec2 over{24, 10};
    s->mouseEnter(&over);
    gs::test::SoftwareContext context;
    context.setSize(400, 300);
    GS_Rect rect{0, 100, 256, 64};
    EXPECT_GT(gs::test::allocationsDuring([&] { delete Selector::create(viewMan.get(), &rect); }), 0);
    captureLog([&] { s->draw(&context); });
    EXPECT_EQ(gs::test::allocationsDuring([&] { s->draw(&context); }), 0);
}

}  // namespace
