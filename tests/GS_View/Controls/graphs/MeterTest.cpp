// The level meter: bars in both directions over ranges with and without zero, running lamps
// with their dimming and duplication, the multi-meter lines and surround cells, its polling
// and redraw policy as tables of ticks, the module refresh, its menu and GUI Script records,
// and the refusals of records too small to read.
#include "GS_View/Controls/graphs/GS_View_Meter.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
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
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RecordingContext;

// A meter that counts its invalidations.
class MtrCountingMeter : public GS_View_Meter {
public:
    using GS_View_Meter::GS_View_Meter;
    void invalidate() override
    {
        ++invalidations;
        GS_View_Meter::invalidate();
    }
    int invalidations = 0;
};

// An interface that records which parameters were pushed to their controls.
class MtrPushView : public gs::test::FakeView {
public:
    void extern_setParameter(std::int32_t index, const void* value, std::int32_t flag) override
    {
        pushed.push_back(index);
        FakeView::extern_setParameter(index, value, flag);
    }
    void* getParameterValuePointer(std::int32_t index) override
    {
        ++pointerReads[index];
        return index == missing ? nullptr : FakeView::getParameterValuePointer(index);
    }
    std::vector<std::int32_t> pushed;
    std::map<std::int32_t, int> pointerReads;  // value pointers asked for, by parameter
    std::int32_t missing = -1;                 // the parameter whose value pointer is null
};

// The window [0.25, 0.5) of the lamps of these tests.
void mtrLamp(GS_View_Meter* m, bool dimming)
{
    captureLog([&] {
        m->setProperty("RunningLight", 0, "Yes");
        m->setProperty("runningStep", 0, "0.25");
        m->setProperty("runningRange", 0, "0.25");
        if (dimming) m->setProperty("Dimming", 0, "Yes");
    });
}

constexpr std::uint32_t kMtrValue = 0x00FF00FFu;  // green, the "Value" colour of these tests

class MeterTest : public gs::test::ControlFixture<MtrPushView> {
protected:
    // A meter at (10, 20, 102, 18), so that its inner rectangle is (11, 21, 100, 16).
    MtrCountingMeter* meter(GS_Rect rect = {10, 20, 102, 18})
    {
        start();
        MtrCountingMeter* m = nullptr;
        captureLog([&] {
            m = new MtrCountingMeter(viewMan.get(), rect);
            viewMan->setupRoot->addChildControl(m, gs::test::kAllLayers, false);
            m->setVisible(true, gs::test::kAllLayers, false);
            m->setEditMode(false);
            viewMan->updateTimerChain();
        });
        return m;
    }
    GS_Colour* colour(std::uint32_t rgba)
    {
        colours.push_back(std::make_unique<GS_Colour>(nullptr, "c", rgba));
        return colours.back().get();
    }
    template <class G = gs::test::RecordingGraphic>
    G* graphic(int frames = 0, float w = 10, float h = 10)
    {
        auto* g = new G(viewMan.get(), w, h);
        for (int k = 0; k < frames; ++k) g->addChild(new gs::test::PlainGraphic(viewMan.get(), 0));
        viewMan->addGraphic(g);
        return g;
    }
    std::int32_t meterParameter(float lo, float hi)
    {
        return view->addParameter(module, "Lvl", "Level", k_meter, lo, hi, 0);
    }
    std::int32_t recordParameter(float bytes)
    {
        return view->addParameter(module, "MM", "Multi", k_complexDisplay, 0, bytes, 0);
    }
    std::string connect(GS_View_Meter* m, std::int32_t port, std::int32_t p)
    {
        return captureLog([&] { m->connectParameterPort(port, &view->record(p)); });
    }
    std::string tick() { return captureLog([&] { viewMan->timerTick(); }); }
    // Rectangles filled in the "Value" colour by a drawing.
    std::vector<GS_Rect> valueFills(GS_View_Meter* m, std::string* log = nullptr)
    {
        RecordingContext context;
        const std::string lines = captureLog([&] { m->draw(&context); });
        if (log != nullptr) *log = lines;
        std::vector<GS_Rect> out;
        for (const auto& f : context.rects)
            if (f.paint[1] == 1.0f && f.paint[0] == 0.0f) out.push_back(f.rect);
        return out;
    }
    std::vector<std::unique_ptr<GS_Colour>> colours;
};

void mtrExpectRect(const GS_Rect& r, float x, float y, float w, float h)
{
    EXPECT_NEAR(r.x, x, 1e-3);
    EXPECT_NEAR(r.y, y, 1e-3);
    EXPECT_NEAR(r.width, w, 1e-3);
    EXPECT_NEAR(r.height, h, 1e-3);
}

// --- bars ------------------------------------------------------------------------------------------

// The bar starts at the range's zero: rightwards or upwards for positive values, the other way
// for negative ones; a value outside the range is clamped, a range without zero is cut to the
// meter, and a range of zero width draws nothing.
TEST_F(MeterTest, TheBarGrowsFromTheRangesZeroInItsDirection)
{
    const struct {
        const char* why;
        float lo, hi;
        bool vertical;
        float value;
        bool drawn;
        GS_Rect bar;
    } cases[] = {
        {"half of 0..1 fills the left half", 0, 1, false, 0.5f, true, {11, 21, 50, 16}},
        {"below the range is clamped to nothing", 0, 1, false, -0.2f, false, {}},
        {"above the range is clamped to full", 0, 1, false, 3.0f, true, {11, 21, 100, 16}},
        {"vertical -1..1: a quarter upwards from the middle", -1, 1, true, 0.5f, true, {11, 25, 100, 4}},
        {"vertical -1..1: negative hangs down", -1, 1, true, -0.5f, true, {11, 29, 100, 4}},
        {"-100..6: negative leftwards of 100/106", -100, 6, false, -20, true,
         {11 + 10000.0f / 106 - 2000.0f / 106, 21, 2000.0f / 106, 16}},
        {"-100..6: positive rightwards", -100, 6, false, 3, true, {11 + 10000.0f / 106, 21, 300.0f / 106, 16}},
        {"2..3 leaves out zero: cut to the meter", 2, 3, false, 2.5f, true, {11, 21, 50, 16}},
        {"zero width range", 2, 2, false, 2, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = meterParameter(c.lo, c.hi);
        MtrCountingMeter* m = meter();
        connect(m, 0, p);
        m->setColour(colour(kMtrValue), 2);
        if (c.vertical) m->setProperty("direction", 0, "vertical");
        m->setParameterValue(0, &c.value);
        const std::vector<GS_Rect> fills = valueFills(m);
        if (!c.drawn) {
            EXPECT_TRUE(fills.empty());
            continue;
        }
        ASSERT_EQ(fills.size(), 1u);
        mtrExpectRect(fills[0], c.bar.x, c.bar.y, c.bar.width, c.bar.height);
    }
}

// The handle keeps its graphic's proportions and travels with the normalised value; the
// value graphic shows the same value as its frame.
TEST_F(MeterTest, HandleAndValueGraphicFollowTheNormalisedValue)
{
    const std::int32_t p = meterParameter(-1, 1);
    MtrCountingMeter* m = meter({0, 0, 100, 20});
    connect(m, 0, p);
    auto* frames = graphic(5);
    auto* handle = graphic(0, 4, 10);
    m->setGraphic(frames, 1);
    m->setGraphic(handle, 2);
    const float v = 0.5f;
    m->setParameterValue(0, &v);
    RecordingContext context;
    m->draw(&context);
    ASSERT_EQ(frames->drawn.size(), 1u);
    EXPECT_EQ(frames->drawn[0].second, 0.75f);
    ASSERT_EQ(handle->drawn.size(), 1u);
    mtrExpectRect(handle->drawn[0].first, (100 - 8) * 0.75f, 0, 8, 20);

    m->setProperty("direction", 0, "vertical");
    handle->drawn.clear();
    m->draw(&context);
    ASSERT_EQ(handle->drawn.size(), 1u);
    mtrExpectRect(handle->drawn[0].first, 0, (20 - 250) * 0.25f, 100, 250);
}

// --- running light ---------------------------------------------------------------------------------

// A lamp with window [0.25, 0.5) lights for values inside it, dimmed across the window when
// asked, and draws nothing outside.
TEST_F(MeterTest, ARunningLampLightsInsideItsWindow)
{
    const struct {
        float value;
        bool dimming;
        float alpha;  // of the lit lamp; 0: dark
    } cases[] = {
        {0.3f, false, 1.0f}, {0.4f, false, 1.0f}, {0.3f, true, 0.8f},
        {0.4f, true, 0.4f},  {0.5f, true, 0.0f},  {0.2f, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        fresh();
        const std::int32_t p = meterParameter(0, 1);
        MtrCountingMeter* m = meter();
        connect(m, 0, p);
        m->setColour(colour(kMtrValue), 2);
        mtrLamp(m, c.dimming);
        m->setParameterValue(0, &c.value);
        RecordingContext context;
        m->draw(&context);
        if (c.alpha == 0) {
            EXPECT_TRUE(context.rects.empty());
            continue;
        }
        ASSERT_EQ(context.rects.size(), 1u);
        mtrExpectRect(context.rects[0].rect, 11, 21, 100, 16);
        EXPECT_NEAR(context.rects[0].paint[3], c.alpha, 1e-5);
    }
}

// The lamp is redrawn when it goes on or off, and on every change while dimmed; duplicating
// it in the editor makes the next lamp of the chain on the same parameter.
TEST_F(MeterTest, ALampRedrawsOnlyWhenItChangesAndDuplicatesIntoTheNextWindow)
{
    const std::vector<float> values = {0.1f, 0.3f, 0.35f, 0.4f, 0.6f, 0.7f, 0.3f};
    const struct {
        bool dimming;
        std::vector<int> redraws;
    } cases[] = {
        {false, {0, 1, 0, 0, 1, 0, 1}},
        {true, {0, 1, 1, 1, 1, 0, 1}},
    };
    MtrCountingMeter* lamp = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dimming);
        fresh();
        const std::int32_t p = meterParameter(0, 1);
        MtrCountingMeter* m = lamp = meter();
        connect(m, 0, p);
        mtrLamp(m, c.dimming);
        std::vector<int> redraws;
        for (float v : values) {
            view->setValue(p, v);
            m->invalidations = 0;
            tick();
            redraws.push_back(m->invalidations);
        }
        EXPECT_EQ(redraws, c.redraws);
    }

    auto* next = new GS_View_Meter(viewMan.get(), GS_Rect{0, 0, 10, 10});
    captureLog([&] { lamp->copySettingsTo(next); });
    EXPECT_TRUE(next->isRunningLight());
    EXPECT_EQ(next->getRunningStep(), 0.5f);
    EXPECT_EQ(next->getRunningRange(), 0.25f);
    EXPECT_TRUE(next->isDimming());
    ASSERT_NE(next->getPortInstance(0)->ParamInfo, nullptr);
    EXPECT_EQ(next->getPortInstance(0)->ParamInfo->ParamID, lamp->getPortInstance(0)->ParamInfo->ParamID);
    captureLog([&] { delete next; });
}

// --- polling ----------------------------------------------------------------------------------------

// Without a lamp the meter redraws for changes above 0.01, or with a value graphic only when
// the frame it shows changes; NaN and infinity keep what it shows.
TEST_F(MeterTest, ValueTicksRedrawOnlyForVisibleChanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* why;
        int frames;  // of the value graphic; -1: none
        std::vector<float> values;
        std::vector<int> redraws;
    } cases[] = {
        {"0.005 is too small, 0.02 is not", -1, {0.005f, 0.02f, 0.02f, 0.5f, 0.509f}, {0, 1, 0, 1, 0}},
        {"eleven frames: only a new frame", 11, {0.04f, 0.06f, 0.14f, 0.16f, 0.16f}, {0, 1, 0, 1, 0}},
        {"non-finite values are not taken", -1, {0.5f, nan, std::numeric_limits<float>::infinity(), 0.5f},
         {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = meterParameter(0, 1);
        MtrCountingMeter* m = meter();
        connect(m, 0, p);
        if (c.frames >= 0) m->setGraphic(graphic(c.frames), 1);
        std::vector<int> redraws;
        for (float v : c.values) {
            view->setValue(p, v);
            m->invalidations = 0;
            tick();
            redraws.push_back(m->invalidations);
        }
        EXPECT_EQ(redraws, c.redraws);
        EXPECT_TRUE(std::isfinite(m->getMeterValue()));
    }
}

// A steady multi-meter record is read on every fifth tick, a changing one on every tick; a
// new one shows once the countdown runs out. A missing record logs once for the run and ends
// the tick.
TEST_F(MeterTest, MultiMeterRecordsArePolledEveryFifthTickWhileSteady)
{
    const std::int32_t rec = recordParameter(12);
    MtrCountingMeter* m = meter();
    connect(m, 1, rec);
    MultiMeterRecord r{{0, 0, 0, 0, 0, 0, 0, 0}, 0};
    std::vector<int> reads, redraws;
    // Ticks 1 to 11 steady (the record equals what the meter holds), then changing every tick.
    for (int t = 1; t <= 19; ++t) {
        if (t >= 12) {
            r.levels[0] = static_cast<std::uint8_t>(t);
            view->setBytes(rec, &r, sizeof r);
        }
        view->pointerReads.clear();
        m->invalidations = 0;
        tick();
        reads.push_back(view->pointerReads[rec]);
        redraws.push_back(m->invalidations);
    }
    EXPECT_EQ(reads, (std::vector<int>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(redraws, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(m->getLevels()[0], 19);

    // New divisions redraw too.
    r.divisions = 12;
    view->setBytes(rec, &r, sizeof r);
    m->invalidations = 0;
    tick();
    EXPECT_EQ(m->getDivisions(), 12);
    EXPECT_EQ(m->invalidations, 1);
}

TEST_F(MeterTest, AMissingMultiMeterRecordLogsOnceAndEndsTheTick)
{
    const std::int32_t rec = recordParameter(12);
    const std::int32_t level = meterParameter(0, 1);
    MtrCountingMeter* m = meter();
    connect(m, 1, rec);
    connect(m, 0, level);
    view->missing = rec;
    view->setValue(level, 0.5f);
    const std::string line = "GS_MultiMeterRecord* mr = (GS_MultiMeterRecord*) is NULL";
    EXPECT_NE(tick().find(line), std::string::npos);
    EXPECT_EQ(tick().find(line), std::string::npos);
    EXPECT_EQ(m->getMeterValue(), 0.0f);  // the tick ended before port 0
    view->missing = -1;
    EXPECT_NE(tick().find(line + " repeated 1 times"), std::string::npos);
    EXPECT_EQ(m->getMeterValue(), 0.5f);
}

// --- records ----------------------------------------------------------------------------------------

// Each line sits at its level over the divisions; 255 hides a line, 0 draws it at the start;
// divisions 0 scales by 1/254 and logs once per run.
TEST_F(MeterTest, MultiMeterLinesSitAtTheirLevels)
{
    const std::int32_t rec = recordParameter(12);
    MtrCountingMeter* m = meter({0, 0, 101, 11});
    connect(m, 1, rec);
    for (int k = 0; k < 8; ++k) m->setColour(colour(kMtrValue), 2 + k);
    const struct {
        bool vertical;
        std::int32_t divisions;
        std::uint8_t level;
        GS_Rect line;
        bool logs;
    } cases[] = {
        {false, 10, 5, {50, 0, 1, 11}, false},
        {false, 10, 0, {0, 0, 1, 11}, false},
        {true, 10, 0, {0, 10, 101, 1}, false},
        {true, 10, 10, {0, 0, 101, 1}, false},
        {false, 0, 127, {100.0f * 127 / 254, 0, 1, 11}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.divisions << " " << int(c.level));
        MultiMeterRecord r{{c.level, 255, 255, 255, 255, 255, 255, 255}, c.divisions};
        view->setBytes(rec, &r, sizeof r);
        std::string log;
        for (int t = 0; t < 5; ++t) log += tick();
        m->setProperty("direction", 0, c.vertical ? "vertical" : "horizontal");
        std::string drawn;
        const std::vector<GS_Rect> fills = valueFills(m, &drawn);
        log += drawn;
        ASSERT_EQ(fills.size(), 1u);
        mtrExpectRect(fills[0], c.line.x, c.line.y, c.line.width, c.line.height);
        EXPECT_EQ(log.find("div not set - 0") != std::string::npos, c.logs);
    }
}

// The surround record's byte k gives column k's upper cell (high four bits) and lower cell.
TEST_F(MeterTest, SurroundCellsShowTheirFourBitLevels)
{
    const std::int32_t rec = view->addParameter(module, "VU", "Surround", k_complexDisplay, 0, 8, 0);
    MtrCountingMeter* m = meter({0, 0, 81, 16});
    connect(m, 2, rec);
    auto* cells = graphic(16);
    m->setGraphic(cells, 1);
    const std::uint8_t bytes[8] = {0xF0, 0x0F, 0x55, 0, 0, 0, 0, 0x8A};
    view->setBytes(rec, bytes, sizeof bytes);
    tick();
    cells->drawn.clear();
    RecordingContext context;
    m->draw(&context);
    ASSERT_EQ(cells->drawn.size(), 16u);
    mtrExpectRect(cells->drawn[0].first, 0, 0, 11, 8);
    EXPECT_EQ(cells->drawn[0].second, 1.0f);
    mtrExpectRect(cells->drawn[1].first, 0, 8, 11, 8);
    EXPECT_EQ(cells->drawn[1].second, 0.0f);
    EXPECT_EQ(cells->drawn[2].second, 0.0f);
    EXPECT_EQ(cells->drawn[3].second, 1.0f);
    EXPECT_EQ(cells->drawn[4].second, 5.0f / 15);
    mtrExpectRect(cells->drawn[14].first, 77, 0, 11, 8);
    EXPECT_EQ(cells->drawn[14].second, 8.0f / 15);
    EXPECT_EQ(cells->drawn[15].second, 10.0f / 15);
}

// Records smaller than what the meter reads are refused with one line and bind nothing.
TEST_F(MeterTest, RecordsSmallerThanTheMeterReadsAreRefused)
{
    const struct {
        std::int32_t port;
        float bytes;
        bool bound;
        const char* line;
    } cases[] = {
        {1, 12, true, ""},
        {1, 11, false, "GS_View_Meter::connectParameterPort MultiMeter: parameter Multi is 11 bytes, the meter reads 12"},
        {2, 8, true, ""},
        {2, 4, false, "GS_View_Meter::connectParameterPort SurroundVU: parameter Multi is 4 bytes, the meter reads 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        fresh();
        const std::int32_t rec = recordParameter(c.bytes);
        MtrCountingMeter* m = meter();
        const std::string log = connect(m, c.port, rec);
        EXPECT_EQ(m->getPortInstance(c.port)->ParamInfo != nullptr, c.bound);
        if (!c.bound) {
            EXPECT_EQ(log, std::string(c.line) + "\n");
        }
        for (int t = 0; t < 3; ++t) tick();
    }
}

// --- module refresh ---------------------------------------------------------------------------------

// A meter change pushes every plain parameter of the meter's module to its controls, from the
// module's first parameter on; meters and engine-kept parameters are left alone.
TEST_F(MeterTest, ModuleUpdatePushesThePlainParametersOfTheMetersModule)
{
    auto add = [&](std::int32_t mod, std::int32_t type, std::uint32_t flags, std::uint32_t number) {
        const std::int32_t p = view->addParameter(mod, "P", "P", type, 0, 1, 0, flags);
        view->record(p).number = number;
        return p;
    };
    const std::int32_t a = add(module, k_float, 0, 0);
    const std::int32_t level = add(module, k_meter, 0, 1);
    const std::int32_t b = add(module, k_int, 0, 2);
    add(module, k_float, GS_ParamFlags::hidden, 3);
    add(module, k_float, GS_ParamFlags::presetOnly, 4);
    add(module, k_float, GS_ParamFlags::noSnapshot, 5);
    add(module, k_meter, 0, 6);
    const std::int32_t e = add(module, k_float, GS_ParamFlags::automatable, 7);
    add(view->addModule("Other"), k_float, 0, 0);
    MtrCountingMeter* m = meter();
    connect(m, 0, level);
    m->setProperty("ModuleUpdate", 0, "No");
    ASSERT_TRUE(m->updatesModule());

    view->pushed.clear();
    view->setValue(level, 0.5f);
    m->invalidations = 0;
    tick();
    EXPECT_EQ(view->pushed, (std::vector<std::int32_t>{a, b, e}));
    EXPECT_EQ(m->invalidations, 0);
    view->pushed.clear();
    tick();
    EXPECT_TRUE(view->pushed.empty());  // no change, no push
}

// --- menu and GUI Script ----------------------------------------------------------------------------

TEST_F(MeterTest, TheEditMenuTogglesTheFourSwitches)
{
    MtrCountingMeter* m = meter();
    const struct {
        const char* title;
        bool (GS_View_Meter::*flag)() const;
    } items[] = {
        {"vertical", &GS_View_Meter::isVertical},
        {"ModuleUpdate", &GS_View_Meter::updatesModule},
        {"Dimming", &GS_View_Meter::isDimming},
        {"RunningLight", &GS_View_Meter::isRunningLight},
    };
    for (std::int32_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(items[n].title);
        GS_MenuItem item{};
        item.id = GS_ViewControl::ownCommand(n + 1);
        vec2 at{12, 22};
        EXPECT_TRUE(m->handleMenuCommand(&at, kEditMenuValue, 1, &item));
        EXPECT_TRUE((m->*items[n].flag)());
        EXPECT_TRUE(m->handleMenuCommand(&at, kEditMenuValue, 1, &item));
        EXPECT_FALSE((m->*items[n].flag)());
    }
    GS_MenuItem other{};
    other.id = GS_ViewControl::ownCommand(9);
    vec2 at{12, 22};
    EXPECT_TRUE(m->handleMenuCommand(&at, kEditMenuValue, 1, &other));  // taken, changes nothing
}

// "direction" is always written; the switches as "Yes" when on, and the lamp's window with two
// decimals; the records read back give the same meter.
TEST_F(MeterTest, GuiScriptRecordsRoundTrip)
{
    MtrCountingMeter* m = meter();
    const std::string name = m->getName();
    EXPECT_EQ(gs::test::ownPropertyRecords(m),
              "\nPROPERTY control='" + name + "' name='direction' id='0' value='horizontal'");
    for (auto [key, value] : {std::pair{"direction", "vertical"}, {"Dimming", "No"}, {"RunningLight", "1"},
                              {"runningStep", "0.125"}, {"runningRange", "0.5"}})
        captureLog([&] { m->setProperty(key, 0, value); });
    const std::string records = gs::test::ownPropertyRecords(m);
    const std::string p = "\nPROPERTY control='" + name + "' name=";
    EXPECT_EQ(records, p + "'direction' id='0' value='vertical'" + p + "'Dimming' id='0' value='Yes'" + p +
                           "'RunningLight' id='0' value='Yes'" + p + "'runningStep' id='0' value='0.12'" + p +
                           "'runningRange' id='0' value='0.50'");
    MtrCountingMeter* copy = meter();
    captureLog([&] { gs::test::applyPropertyRecords(copy, records); });
    EXPECT_TRUE(copy->isVertical());
    EXPECT_TRUE(copy->isDimming());
    EXPECT_TRUE(copy->isRunningLight());
    EXPECT_FALSE(copy->updatesModule());
    EXPECT_NEAR(copy->getRunningStep(), 0.12f, 1e-6);
    EXPECT_EQ(copy->getRunningRange(), 0.5f);
}

TEST_F(MeterTest, TheRegistryMakesAMeterThatTakesNoMouse)
{
    GS_View_Meter* m = place<GS_View_Meter>("Meter", {0, 0, 103, 16});
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getTypeName(), "Meter");
    EXPECT_EQ(m->getNumPorts(), 3);
    EXPECT_EQ(m->getNumColours(), 10);
    EXPECT_EQ(m->getNumGraphics(), 3);
    EXPECT_STREQ(m->getColourSlotName(9), "Value8");
    EXPECT_STREQ(m->getGraphicSlotName(2), "MeterHandle");
    vec2 at{5, 5};
    EXPECT_FALSE(m->mouseDown(&at, 0));
}

// A graphic that draws nothing and records nothing.
struct MtrQuietGraphic : gs::test::RecordingGraphic {
    using RecordingGraphic::RecordingGraphic;
    void drawSimple(GS_Context*, const GS_Rect&, float) override {}
};

// The meter's ticks and draws allocate nothing once the context holds the shapes of the values
// it shows (five, repeated): a bar, a dimmed running lamp, multi-meter lines and surround
// cells. (The view manager's own repaint of the editor is not counted.)
TEST_F(MeterTest, TicksAndDrawsWithoutAllocating)
{
    EXPECT_EQ(gs::test::allocationsDuring([] {}), 0);
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);  // the counter counts
    enum Kind { Bar, Lamp, Lines, Cells };
    for (const Kind kind : {Bar, Lamp, Lines, Cells}) {
        SCOPED_TRACE(kind);
        fresh();
        const std::int32_t level = meterParameter(-1, 1);
        const std::int32_t multi = recordParameter(12);
        const std::int32_t surround = view->addParameter(module, "VU", "Surround", k_complexDisplay, 0, 8, 0);
        MtrCountingMeter* m = meter();
        for (int k = 0; k < 10; ++k) m->setColour(colour(kMtrValue - 0x10000u * static_cast<std::uint32_t>(k)), k);
        if (kind == Bar || kind == Lamp) connect(m, GS_View_Meter::kValuePort, level);
        if (kind == Lamp) mtrLamp(m, true);
        if (kind == Lines) connect(m, GS_View_Meter::kMultiMeterPort, multi);
        if (kind == Cells) {
            connect(m, 2, surround);
            m->setGraphic(graphic<MtrQuietGraphic>(16), 1);
        }
        auto target = gs::test::makeContext(120, 40);
        // The test interface's count of value reads makes its entries before counting.
        for (const std::int32_t p : {level, multi, surround}) view->pointerReads[p] = 0;
        int step = 0;
        auto tickAndDraw = [&] {
            ++step;
            view->setValue(level, 0.3f * static_cast<float>(step % 5) - 0.6f);
            MultiMeterRecord r{{static_cast<std::uint8_t>(step % 5 * 20), 40, 80, 120, 160, 200, 240, 255}, 10};
            view->setBytes(multi, &r, sizeof r);
            const std::uint8_t cells[8] = {static_cast<std::uint8_t>(step % 5 * 17), 0x0F, 0x55, 0, 0, 0, 0, 0x8A};
            view->setBytes(surround, cells, sizeof cells);
            long counted = 0;
            captureLog([&] {
                counted = gs::test::allocationsDuring([&] {
                    m->timer();
                    m->draw(target.get());
                });
            });
            return counted;
        };
        for (int warm = 0; warm < 6; ++warm) tickAndDraw();
        for (int t = 0; t < 6; ++t) EXPECT_EQ(tickAndDraw(), 0) << "tick " << t;
    }
}

}  // namespace
