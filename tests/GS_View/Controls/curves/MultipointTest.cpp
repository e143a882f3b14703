// The multipoint wave editor: its two records, ports, slots and properties; values arriving from
// the engine (the echo, null values, other sizes, "Select" and "Mode"); the Hermite curve, its
// segment polylines and the wave preview; the drawing as recorded calls, following the pointer
// during a drag and allocating nothing; the gestures on points and drawn waves with what they
// send; the two menus and their commands; point insertion and removal across the sixteen waves;
// and the operations of the order strip.
#include "GS_View/Controls/curves/GS_View_MultiOrder.h"
#include "GS_View/Controls/curves/GS_View_Multipoint.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using GS_Modifiers::kCommand;
using GS_Modifiers::kControl;
using GS_Modifiers::kOption;
using GS_Modifiers::kShift;
using Multipoint = GS_View_Multipoint;
constexpr std::int32_t kMpWaves = Multipoint::kWaveCount;
constexpr std::int32_t kMpSamples = Multipoint::kSampleCount;

// A strip that records what its client tells it.
class MpRecordingStrip : public GS_View_MultiOrder {
public:
    using GS_View_MultiOrder::GS_View_MultiOrder;
    void markPreviewDirty(std::int32_t i) override
    {
        marked.push_back(i);
        GS_View_MultiOrder::markPreviewDirty(i);
    }
    void setSelection(std::int32_t i) override
    {
        selections.push_back(i);
        GS_View_MultiOrder::setSelection(i);
    }
    // The editor that was given this strip directly; the strip takes itself back from it.
    ~MpRecordingStrip() override
    {
        if (attachedTo != nullptr && attachedTo->getOrderClient() == this) attachedTo->setOrderClient(nullptr);
    }
    GS_View_Multipoint* attachedTo = nullptr;
    std::vector<std::int32_t> marked;
    std::vector<std::int32_t> selections;
};

std::vector<std::int32_t> mpAllWaves()
{
    std::vector<std::int32_t> all;
    for (std::int32_t w = 0; w < kMpWaves; ++w) all.push_back(w);
    return all;
}

// The signal of the default wave's first segment with every shape at 1/3, in point values:
// y(t) = ((c3 t - c2) t + m1) t + y1 with y0 = -0.5, y1 = 0, y2 = 0.5, y3 = 0.
float mpSmoothFirstSegment(float t) { return ((-0.5f * t + 0.5f) * t + 0.5f) * t; }

// --- the records ------------------------------------------------------------------------------

// The layouts engine modules read, and a new control's points.
TEST(MultipointRecords, TheRecordsHaveTheEngineLayout)
{
    const MultipointCurves c = MultipointCurves::makeDefault();
    std::vector<unsigned char> bytes(sizeof c);
    std::memcpy(bytes.data(), &c, bytes.size());
    auto floatAt = [&](std::size_t at) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    std::int32_t count;
    std::memcpy(&count, bytes.data() + 8192, 4);
    EXPECT_EQ(count, 4);
    const float xs[] = {0, 0.1f, 0.5f, 0.9f};
    const float ys[] = {0, 0.5f, 0, -0.5f};
    for (std::size_t w = 0; w < 16; ++w) {
        for (std::size_t p = 0; p < 32; ++p) {
            const std::size_t at = (w * 32 + p) * 4;
            EXPECT_EQ(floatAt(at), p < 4 ? xs[p] : 0.0f) << w << " " << p;
            EXPECT_EQ(floatAt(2048 + at), p < 4 ? ys[p] : 0.0f) << w << " " << p;
            EXPECT_EQ(floatAt(4096 + at), 0.0f);
            EXPECT_EQ(floatAt(6144 + at), 0.0f);
        }
    }
    EXPECT_EQ(sizeof(MultipointWaveTable), 8192u);
}

GS_CHILD_SCENARIO(multipoint_clipboard_starts_empty) { return Multipoint::isClipboardFilled() ? 1 : 0; }

// Every process starts with an empty waveset clipboard, so no menu offers "paste waveset" first.
TEST(MultipointRecords, TheClipboardStartsEmptyInEveryProcess)
{
    const gs::test::ChildResult result = gs::test::runChild("multipoint_clipboard_starts_empty");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// --- the control ------------------------------------------------------------------------------

class MultipointTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The strip goes first: it detaches itself from the editor, which the editor tree owns.
    void TearDown() override
    {
        strip.reset();
        ControlFixture::TearDown();
        colourObjects.clear();
    }
    // A new interface, the strip going before the editor it was given.
    void restart()
    {
        strip.reset();
        fresh();
    }
    // "Curve", "Wavetables", "Select" (1 .. 17) and "Mode" parameters; the engine's records are
    // the default curves and a zero table.
    void declare(float curveBytes = 8196, float waveBytes = 8192, float selectSkew = 0.5f)
    {
        curveParam = view->addParameter(module, "Pts", "Wave Points", k_multipointCurves, 0, curveBytes, 0);
        const MultipointCurves c = MultipointCurves::makeDefault();
        view->setBytes(curveParam, &c, sizeof c);
        wavesParam = view->addParameter(module, "Tbl", "Wave Table", k_multipointWaves, 0, waveBytes, 0);
        selectParam = view->addParameter(module, "Sel", "Wave Select", k_float, 1, 17, 1, 0, selectSkew);
        modeParam = view->addParameter(module, "WMode", "Wave Mode", k_int, 0, 5, 0);
    }
    // The editor at `rect` in `mode` with its four ports bound and a recording strip attached.
    Multipoint* editor(float mode = 0, GS_Rect rect = {0, 0, 200, 100})
    {
        Multipoint* m = place<Multipoint>("MultiPoint", rect);
        if (m == nullptr) return nullptr;
        view->setValue(modeParam, mode);
        captureLog([&] {
                m->connectParameterPort(Multipoint::kCurvePort, &view->record(curveParam));
                m->connectParameterPort(Multipoint::kWavetablesPort, &view->record(wavesParam));
                m->connectParameterPort(Multipoint::kSelectPort, &view->record(selectParam));
                m->connectParameterPort(Multipoint::kModePort, &view->record(modeParam));
            });
        strip = std::make_unique<MpRecordingStrip>(viewMan.get(), GS_Rect{0, 120, 200, 16});
        strip->attachedTo = m;
        m->setOrderClient(strip.get());
        strip->marked.clear();
        strip->selections.clear();
        view->writes.clear();
        return m;
    }
    std::string arrive(Multipoint* m, std::int32_t port, std::int32_t param)
    {
        return captureLog([&] { m->setParameterValue(port, view->getParameterValuePointer(param)); });
    }
    void engineCurves(Multipoint* m, const MultipointCurves& c)
    {
        view->setBytes(curveParam, &c, sizeof c);
        arrive(m, Multipoint::kCurvePort, curveParam);
    }
    void engineTable(Multipoint* m, const MultipointWaveTable& t)
    {
        view->setBytes(wavesParam, &t, sizeof t);
        arrive(m, Multipoint::kWavetablesPort, wavesParam);
    }
    void engineMode(Multipoint* m, float v)
    {
        view->setValue(modeParam, v);
        arrive(m, Multipoint::kModePort, modeParam);
    }
    void engineSelect(Multipoint* m, float position)
    {
        view->setValue(selectParam, 1 + position);
        arrive(m, Multipoint::kSelectPort, selectParam);
    }
    template <class Record>
    std::vector<Record> sent(std::int32_t param) const
    {
        std::vector<Record> out;
        for (const auto& [index, bytes] : view->writes) {
            if (index != param) continue;
            auto r = std::make_unique<Record>();
            std::memcpy(r.get(), bytes.data(), std::min(bytes.size(), sizeof(Record)));
            out.push_back(*r);
        }
        return out;
    }
    std::vector<MultipointCurves> sentCurves() const { return sent<MultipointCurves>(curveParam); }
    std::vector<MultipointWaveTable> sentTables() const { return sent<MultipointWaveTable>(wavesParam); }
    GS_Colour* colour(Multipoint* m, const char* slot, std::uint32_t rgba)
    {
        colourObjects.push_back(std::make_unique<GS_Colour>(nullptr, slot, rgba));
        m->setColourForSlotName(colourObjects.back().get(), slot);
        return colourObjects.back().get();
    }
    void colourAll(Multipoint* m)
    {
        std::uint32_t rgba = 0x10203040u;
        for (std::int32_t s = 0; s < m->getNumColours(); ++s, rgba += 0x01010100u)
            colour(m, m->getColourSlotName(s), rgba);
    }
    std::unique_ptr<gs::test::RecordingContext> drawn(Multipoint* m)
    {
        auto context = std::make_unique<gs::test::RecordingContext>();
        context->setSize(400, 300);
        m->draw(context.get());
        return context;
    }
    // A table whose wave w is the constant `level(w)`.
    static MultipointWaveTable constantTable(const std::function<float(std::int32_t)>& level)
    {
        MultipointWaveTable t{};
        for (std::int32_t w = 0; w < kMpWaves; ++w)
            std::fill(std::begin(t.samples[w]), std::end(t.samples[w]), level(w));
        return t;
    }
    std::vector<std::string> menuTitles() const
    {
        std::vector<std::string> out;
        for (const gs::test::MenuEntry& e : viewMan->lastMenu)
            if ((e.flags & 0x90000) == 0) out.push_back(e.title);
        return out;
    }
    // Runs the menu of points (or drawn waves) opened by a Control press at (x, y), choosing
    // `title` (empty: nothing).
    void choose(float x, float y, const std::string& title, std::uint32_t mods = kControl)
    {
        viewMan->chooser = title.empty() ? gs::test::HeadlessViewMan::Chooser{}
                                         : gs::test::HeadlessViewMan::choose(title);
        press(x, y, mods);
        release(x, y);
    }

    std::int32_t curveParam = -1;
    std::int32_t wavesParam = -1;
    std::int32_t selectParam = -1;
    std::int32_t modeParam = -1;
    std::unique_ptr<MpRecordingStrip> strip;
    std::vector<std::unique_ptr<GS_Colour>> colourObjects;
};

// The registry row makes the editor with its four ports, eight colour slots, one graphic slot
// and three properties, outside the timer chain; the properties go through a GUI Script.
TEST_F(MultipointTest, ItIsMadeWithItsPortsSlotsAndProperties)
{
    Multipoint* m = place<Multipoint>("MultiPoint", {0, 0, 200, 100});
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getTypeName(), "MultiPoint");
    EXPECT_EQ(std::string(m->getName()), "MultiPoint " + std::to_string(m->getUniqueId()));
    const struct {
        const char* name;
        std::int32_t kind;
    } ports[] = {
        {"Curve", k_multipointCurves}, {"Wavetables", k_multipointWaves}, {"Select", k_float}, {"Mode", k_int}};
    ASSERT_EQ(m->getNumPorts(), 4);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(m->getPortDescriptor(i)->name, ports[i].name);
        ASSERT_EQ(m->getPortDescriptor(i)->numTypes, 1);
        EXPECT_EQ(m->getPortDescriptor(i)->types[0], ports[i].kind);
    }
    const char* colours[] = {"Background", "Border", "Dot", "Line", "Text", "SelectDot", "MorphCurve", "Curve Fill"};
    ASSERT_EQ(m->getNumColours(), 8);
    for (std::int32_t s = 0; s < 8; ++s) EXPECT_STREQ(m->getColourSlotName(s), colours[s]);
    ASSERT_EQ(m->getNumGraphics(), 1);
    EXPECT_STREQ(m->getGraphicSlotName(0), "Background");
    EXPECT_FALSE(m->wantsTimer());
    EXPECT_EQ(m->getMode(), Multipoint::kPeriodicPoints);
    EXPECT_EQ(m->getCurrentWave(), 0);

    EXPECT_EQ(gs::test::ownPropertyRecords(m), "") << "defaults are not written";
    captureLog([&] {
        m->setProperty("line width", 0, "2.5");
        m->setProperty("dot size", 0, "7");
        m->setProperty("dot shape", 0, "circle");
    });
    const std::string own = gs::test::ownPropertyRecords(m);
    Multipoint* copy = place<Multipoint>("MultiPoint", {0, 0, 200, 100});
    ASSERT_NE(copy, nullptr);
    captureLog([&] { gs::test::applyPropertyRecords(copy, own); });
    EXPECT_FLOAT_EQ(copy->getSettings().lineWidth, 2.5f) << own;
    EXPECT_FLOAT_EQ(copy->getSettings().dotSize, 7);
    EXPECT_EQ(copy->getSettings().dotShape, 1);
}

// --- values from the engine -----------------------------------------------------------------

// "Mode" values: 1 one-shot points, 2 and 3 drawn waves, others periodic points; a change marks
// all sixteen waves on the strip, the same mode again marks nothing.
TEST_F(MultipointTest, ModeValuesChooseTheForm)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    const struct {
        float value;
        std::int32_t mode;
        bool changes;
    } cases[] = {
        {1, Multipoint::kOneShotPoints, true},    {2, Multipoint::kDrawnWaves, true},
        {3, Multipoint::kDrawnWaves, false},      {0, Multipoint::kPeriodicPoints, true},
        {4, Multipoint::kPeriodicPoints, false},  {5, Multipoint::kPeriodicPoints, false},
        {0.95f, Multipoint::kOneShotPoints, true},
        {std::numeric_limits<float>::quiet_NaN(), Multipoint::kPeriodicPoints, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        strip->marked.clear();
        engineMode(m, c.value);
        EXPECT_EQ(m->getMode(), c.mode);
        EXPECT_EQ(strip->marked, c.changes ? mpAllWaves() : std::vector<std::int32_t>{});
    }
    EXPECT_TRUE(view->writes.empty());
}

// "Select": the position is the value minus the minimum, limited to 0 .. 16; the current wave
// is the rounded position at most 15, and the strip hears of it only when it changes.
TEST_F(MultipointTest, SelectMovesTheCurrentWave)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float position;
        float kept;
        std::int32_t wave;
        std::vector<std::int32_t> told;
    } cases[] = {
        {2.4f, 2.4f, 2, {2}},     {2.6f, 2.6f, 3, {3}},  {3.2f, 3.2f, 3, {}},     {15.5f, 15.5f, 15, {15}},
        {16.7f, 16, 15, {}},      {-3, 0, 0, {0}},       {0.49f, 0.49f, 0, {}},   {nan, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        strip->selections.clear();
        engineSelect(m, c.position);
        EXPECT_FLOAT_EQ(m->getSelectPosition(), c.kept);
        EXPECT_EQ(m->getCurrentWave(), c.wave);
        EXPECT_EQ(strip->selections, c.told);
    }
    EXPECT_TRUE(strip->marked.empty());
}

// Records on ports 0 and 1: the editor's own address is its echo and copies nothing; a null
// value is refused with a line in the log; a record fills at most the control's record
// and marks every wave on the strip; "Wavetables" of another size says so and goes on.
TEST_F(MultipointTest, RecordsArriveWithinTheirSize)
{
    const struct {
        const char* why;
        float waveBytes;
        std::string out;
    } cases[] = {
        {"the record's size", 8192, ""},
        {"a half table", 4096, "oops... Wavevalues size is 4096\n"},
        {"a larger table", 9000, "oops... Wavevalues size is 9000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        restart();
        declare(8196, c.waveBytes);
        Multipoint* m = editor(2);
        ASSERT_NE(m, nullptr);
        const MultipointWaveTable table =
            constantTable([](std::int32_t w) { return 0.01f * static_cast<float>(w + 1); });
        view->setBytes(wavesParam, &table, sizeof table);
        EXPECT_EQ(arrive(m, Multipoint::kWavetablesPort, wavesParam), c.out);
        const std::size_t filled = std::min<std::size_t>(static_cast<std::size_t>(c.waveBytes), 8192) / 4;
        for (std::size_t k = 0; k < 16 * 128; ++k) {
            const float expected = k < filled ? 0.01f * static_cast<float>(k / 128 + 1) : 0.0f;
            ASSERT_EQ(m->getWaveTable().samples[k / 128][k % 128], expected) << k;
        }
        EXPECT_EQ(strip->marked, mpAllWaves());

        // A send hands the engine the whole parameter; its copy stays inside the storage.
        captureLog([&] { m->copyWave(0, 1); });
        ASSERT_EQ(view->writes.size(), 1u);
        EXPECT_EQ(view->writes[0].second.size(), static_cast<std::size_t>(c.waveBytes));
        const auto compared = static_cast<std::size_t>(std::min(8192.0f, c.waveBytes));
        EXPECT_EQ(std::memcmp(view->writes[0].second.data(), &m->getWaveTable(), compared), 0);
    }

    restart();
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    MultipointCurves other = MultipointCurves::makeDefault();
    other.pointY[4][2] = 0.75f;
    const MultipointCurves before = m->getCurves();
    strip->marked.clear();
    EXPECT_EQ(captureLog([&] { m->setParameterValue(Multipoint::kCurvePort, &m->getCurves()); }), "");
    EXPECT_TRUE(strip->marked.empty()) << "the echo of its own send";
    EXPECT_EQ(captureLog([&] { m->setParameterValue(Multipoint::kCurvePort, nullptr); }),
              "GS_View_Multipoint::setParameterValue ( int inNumPort, void* inValue ) value NULL\n");
    EXPECT_EQ(std::memcmp(&before, &m->getCurves(), sizeof before), 0);
    captureLog([&] { m->connectParameterPort(Multipoint::kCurvePort, nullptr); });
    EXPECT_EQ(captureLog([&] { m->setParameterValue(Multipoint::kCurvePort, &other); }),
              "GS_View_Multipoint::setParameterValue ( int inNumPort, void* inValue ) value NULL\n")
        << "a port without a parameter";
    captureLog([&] { m->connectParameterPort(Multipoint::kCurvePort, &view->record(curveParam)); });
    engineCurves(m, other);
    EXPECT_EQ(m->getCurves().pointY[4][2], 0.75f);
}

// A parameter larger than the record is taken (its sends are read from storage of its size);
// one beyond any waveset is refused with a line.
TEST_F(MultipointTest, LargerParametersAreTakenUpToALimit)
{
    const struct {
        float bytes;
        bool bound;
    } cases[] = {{100, true}, {8196, true}, {20000, true}, {2.0e6f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        restart();
        declare(c.bytes);
        Multipoint* m = place<Multipoint>("MultiPoint", {0, 0, 200, 100});
        ASSERT_NE(m, nullptr);
        const std::string log = captureLog([&] { m->connectParameterPort(0, &view->record(curveParam)); });
        EXPECT_EQ(m->getPortInstance(0)->ParamInfo != nullptr, c.bound);
        EXPECT_EQ(log.find("parameter Wave Points is") != std::string::npos, !c.bound) << log;
        if (!c.bound) continue;
        view->writes.clear();
        captureLog([&] { m->copyWave(1, 2); });
        ASSERT_EQ(view->writes.size(), 1u);
        EXPECT_EQ(view->writes[0].second.size(), static_cast<std::size_t>(c.bytes));
    }
}

// --- the curve --------------------------------------------------------------------------------

// Segment polylines of the default wave 0 on 200 × 100 (editing area (5, 5, 190, 90)): shapes 0
// give the chord, thinned to its ends; shapes 1/3 the Catmull-Rom curve; ends that coincide give
// nothing; no room for the points gives the last one alone.
TEST_F(MultipointTest, SegmentsFollowTheHermiteCurve)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    std::array<vec2, 100> out{};
    ASSERT_EQ(m->buildSegmentPolyline(out.data(), 0, 0, 100), 2);
    EXPECT_FLOAT_EQ(out[0].x, 5.5f);
    EXPECT_FLOAT_EQ(out[0].y, 50);
    EXPECT_NEAR(out[1].x, 24.5f, 1e-4f);
    EXPECT_NEAR(out[1].y, 72.5f, 1e-4f);

    MultipointCurves smooth = MultipointCurves::makeDefault();
    for (auto& row : smooth.shapeIn) std::fill(std::begin(row), std::end(row), 1.0f / 3);
    for (auto& row : smooth.shapeOut) std::fill(std::begin(row), std::end(row), 1.0f / 3);
    engineCurves(m, smooth);
    EXPECT_FLOAT_EQ(mpSmoothFirstSegment(0.5f), 0.3125f);
    const std::int32_t n = m->buildSegmentPolyline(out.data(), 0, 0, 100);
    ASSERT_GT(n, 2);
    for (std::int32_t k = 0; k < n; ++k) {
        const float t = (out[static_cast<std::size_t>(k)].x - 5.5f) / 19;
        EXPECT_NEAR(out[static_cast<std::size_t>(k)].y, 50 + 45 * mpSmoothFirstSegment(t), 2e-3f) << k;
    }
    EXPECT_EQ(m->buildSegmentPolyline(out.data(), 0, 0, 2), 1);
    EXPECT_NEAR(out[0].x, 24.5f, 1e-4f);
    EXPECT_NEAR(out[0].y, 72.5f, 1e-4f);

    MultipointCurves same = MultipointCurves::makeDefault();
    same.pointX[0][2] = same.pointX[0][1];
    same.pointY[0][2] = same.pointY[0][1];
    engineCurves(m, same);
    EXPECT_EQ(m->buildSegmentPolyline(out.data(), 1, 0, 100), 0);

    // The last segment wraps to point 0 at the right edge, or runs to the bottom in mode 1.
    engineCurves(m, MultipointCurves::makeDefault());
    for (const auto& [mode, endY] : {std::pair{0.0f, 50.0f}, std::pair{1.0f, 95.0f}}) {
        engineMode(m, mode);
        const std::int32_t k = m->buildSegmentPolyline(out.data(), 3, 0, 100);
        ASSERT_GE(k, 2);
        EXPECT_NEAR(out[static_cast<std::size_t>(k - 1)].x, 195.5f, 1e-4f);
        EXPECT_NEAR(out[static_cast<std::size_t>(k - 1)].y, endY, 1e-4f) << mode;
    }
}

// A point count beyond the 32 slots (a foreign record) is read as 32; a negative one as 0.
TEST_F(MultipointTest, PointCountsBeyondTheSlotsAreLimited)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    colourAll(m);
    const struct {
        std::int32_t count, effective, afterInsert;
    } cases[] = {{40, 32, 40}, {-7, 0, 1}, {32, 32, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        MultipointCurves record = MultipointCurves::makeDefault();
        record.pointCount = c.count;
        engineCurves(m, record);
        EXPECT_EQ(m->effectivePointCount(), c.effective);
        const auto context = drawn(m);
        EXPECT_EQ(context->rects.size(), static_cast<std::size_t>(c.effective + 2)) << "background, dots";
        EXPECT_NE(m->getWavePreview(15, 20), nullptr);
        press(100, 20, kControl | kCommand);
        release(100, 20);
        EXPECT_EQ(m->getCurves().pointCount, c.afterInsert) << "only an edit of the control writes the count";
    }
}

// --- the wave preview -------------------------------------------------------------------------

// One point at the top in a one-shot wave makes the line 1 - j/128 over the 256 preview values;
// 20 runs ending at 12, 25, 38 … 256 each keep their value of largest magnitude.
TEST_F(MultipointTest, ThePreviewKeepsEachRunsPeak)
{
    declare();
    Multipoint* m = editor(1);
    ASSERT_NE(m, nullptr);
    MultipointCurves c = MultipointCurves::makeDefault();
    c.pointCount = 1;
    c.pointY[6][0] = -1;
    engineCurves(m, c);
    auto value = [](std::int32_t j) { return 1 - static_cast<float>(j) / 128; };

    const float* all = m->getWavePreview(6, 256);
    ASSERT_NE(all, nullptr);
    for (std::int32_t j = 0; j < 256; ++j) ASSERT_FLOAT_EQ(all[j], value(j)) << j;
    EXPECT_EQ(m->getWavePreview(6, 300), all) << "more than 256 values are 256";
    for (std::int32_t j = 0; j < 256; ++j) ASSERT_FLOAT_EQ(all[j], value(j)) << j;

    const std::int32_t ends[] = {12,  25,  38,  51,  64,  76,  89,  102, 115, 128,
                                 140, 153, 166, 179, 192, 204, 217, 230, 243, 256};
    const float* runs = m->getWavePreview(6, 20);
    std::int32_t start = 0;
    for (std::int32_t j = 0; j < 20; ++j) {
        float held = 0;
        for (std::int32_t k = start; k < ends[j]; ++k)
            if (std::fabs(value(k)) > std::fabs(held)) held = value(k);
        EXPECT_FLOAT_EQ(runs[j], held) << "run " << j;
        start = ends[j];
    }
    EXPECT_EQ(captureLog([&] { EXPECT_EQ(m->getWavePreview(16, 20), nullptr); }).empty(), false);
}

// Drawn waves: value k is sample trunc(k/256 × 127). The buffer is one for the process: a
// second editor's preview is in the same place, and one without points leaves it as it was.
TEST_F(MultipointTest, ThePreviewBufferIsSharedByEveryEditor)
{
    declare();
    // Parameters are made before any is bound: binding keeps their records' addresses.
    const std::int32_t empty = view->addParameter(module, "P2", "Other Points", k_multipointCurves, 0, 8196, 0);
    Multipoint* m = editor(2);
    ASSERT_NE(m, nullptr);
    MultipointWaveTable t{};
    for (std::int32_t k = 0; k < kMpSamples; ++k) t.samples[3][k] = static_cast<float>(k) / 128;
    engineTable(m, t);
    const float* values = m->getWavePreview(3, 256);
    for (std::int32_t k = 0; k < 256; ++k) {
        const auto column = static_cast<std::int32_t>(static_cast<float>(k) / 256 * 127);
        ASSERT_FLOAT_EQ(values[k], static_cast<float>(column) / 128) << k;
    }
    const std::vector<float> kept(values, values + 256);

    Multipoint* other = place<Multipoint>("MultiPoint", {0, 200, 200, 100});
    ASSERT_NE(other, nullptr);
    MultipointCurves none = MultipointCurves::makeDefault();
    none.pointCount = 0;
    view->setBytes(empty, &none, sizeof none);
    captureLog([&] { other->connectParameterPort(Multipoint::kCurvePort, &view->record(empty)); });
    EXPECT_EQ(other->getWavePreview(3, 256), values);
    EXPECT_EQ(std::vector<float>(values, values + 256), kept);
    captureLog([&] { other->connectParameterPort(Multipoint::kModePort, &view->record(modeParam)); });
    ASSERT_EQ(other->getMode(), Multipoint::kDrawnWaves);
    other->getWavePreview(0, 256);
    EXPECT_NE(std::vector<float>(values, values + 256), kept) << "another editor's preview replaces it";
}

// --- drawing ----------------------------------------------------------------------------------

// A new editor in mode 0 on 200 × 100: the dots at x 0, 0.1, 0.5, 0.9 of the editing area and
// the wrap dot at its right edge at point 0's height (in mode 1 at the bottom); circles with
// "dot shape" circle; selected dots in "SelectDot"; no points: only the wrap dot.
TEST_F(MultipointTest, DotsSitOnTheEditingArea)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    GS_Colour* dot = colour(m, "Dot", 0x00FF00FFu);
    GS_Colour* selected = colour(m, "SelectDot", 0xFF0000FFu);
    const std::vector<vec2> periodic = {{5, 50}, {24, 72.5f}, {100, 50}, {176, 27.5f}, {195, 50}};
    auto rectsOf = [](const gs::test::RecordingContext& c) {
        std::vector<vec2> centres;
        for (const auto& r : c.rects) centres.push_back({r.rect.x + r.rect.width / 2, r.rect.y + r.rect.height / 2});
        return centres;
    };
    {
        const auto context = drawn(m);
        EXPECT_EQ(rectsOf(*context), periodic);
        for (const auto& r : context->rects) {
            EXPECT_FLOAT_EQ(r.rect.width, 5);
            EXPECT_EQ(r.colour, dot);
        }
    }
    engineMode(m, 1);
    {
        const auto context = drawn(m);
        std::vector<vec2> oneShot = periodic;
        oneShot.back() = {195, 95};
        EXPECT_EQ(rectsOf(*context), oneShot);
    }
    engineMode(m, 0);
    click(100, 50);
    {
        const auto context = drawn(m);
        ASSERT_EQ(context->rects.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(context->rects[i].colour, i == 2 ? selected : dot) << i;
    }
    captureLog([&] { m->setProperty("dot shape", 0, "circle"); });
    {
        const auto context = drawn(m);
        EXPECT_TRUE(context->rects.empty());
        ASSERT_EQ(context->circles.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ((vec2{context->circles[i][0], context->circles[i][1]}), periodic[i]);
            EXPECT_FLOAT_EQ(context->circles[i][2], 2.5f);
        }
    }
    captureLog([&] { m->setProperty("dot shape", 0, "square"); });
    MultipointCurves none = MultipointCurves::makeDefault();
    none.pointCount = 0;
    engineCurves(m, none);
    colour(m, "Curve Fill", 0x0000FFFFu);
    const auto context = drawn(m);
    EXPECT_EQ(rectsOf(*context), (std::vector<vec2>{{195, 50}}));
    EXPECT_TRUE(context->paths.empty());
    EXPECT_TRUE(context->lines.empty());
}

// The whole picture in modes 0 and 1: background, border, "Wave %d" at size 32, the fill down
// to the centre line, the morph curve as 10 lines per segment between wave D and the next, the
// point curve stroked at "line width", the dots; in mode 2 127 morph lines and 128 stems.
TEST_F(MultipointTest, ThePictureHasItsPartsInOrder)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    colourAll(m);
    captureLog([&] { m->setProperty("line width", 0, "2"); });
    MultipointCurves c = MultipointCurves::makeDefault();
    c.pointY[15][2] = 0.4f;
    engineCurves(m, c);
    engineSelect(m, 15.5f);
    auto context = drawn(m);
    EXPECT_EQ(context->rects.front().rect.width, 200) << "the background first";
    ASSERT_FALSE(context->strokes.empty());
    EXPECT_FLOAT_EQ(context->strokes[0].first.x, 0.5f);
    EXPECT_FLOAT_EQ(context->strokes[0].first.width, 199);
    EXPECT_FLOAT_EQ(context->strokes[0].second, 0.8f);
    ASSERT_EQ(context->texts.size(), 1u);
    EXPECT_EQ(context->texts[0].text, "Wave 16");
    EXPECT_FLOAT_EQ(context->texts[0].size, 32);
    EXPECT_FLOAT_EQ(context->texts[0].rect.x, 5);
    EXPECT_FLOAT_EQ(context->texts[0].rect.height, 90);

    // The curve fill is the one fill that starts on the centre line below point 0.
    const auto fillStart = [](const gs::test::RecordingContext::Fill& f) {
        return f.points.size() > 4 && f.points.front() == vec2{5.5f, 50};
    };
    ASSERT_EQ(std::count_if(context->fills.begin(), context->fills.end(), fillStart), 1);
    const std::vector<vec2>& fill = std::find_if(context->fills.begin(), context->fills.end(), fillStart)->points;
    EXPECT_FLOAT_EQ(fill.back().y, 50);
    EXPECT_FLOAT_EQ(fill.back().x, fill[fill.size() - 2].x);

    ASSERT_EQ(context->lines.size(), 40u) << "four segments of ten lines";
    // Segment 2 starts halfway between wave 15's point 2 (0.4) and wave 0's (0).
    EXPECT_FLOAT_EQ(context->lines[20].from.x, 100.5f);
    EXPECT_FLOAT_EQ(context->lines[20].from.y, 59);
    EXPECT_NEAR(context->lines[29].to.x, 176.5f, 1e-4f);
    for (const auto& l : context->lines) EXPECT_EQ(l.colour, colourObjects[6].get());

    // The point curve: one stroke per segment in "Line" (the border's outline is stroked too).
    std::vector<gs::test::RecordingContext::Path> curve;
    for (const auto& p : context->paths)
        if (p.colour == colourObjects[3].get()) curve.push_back(p);
    ASSERT_EQ(curve.size(), 4u);
    for (const auto& p : curve) EXPECT_FLOAT_EQ(p.width, 2);
    EXPECT_EQ(curve[2].points.front(), (vec2{100.5f, 68})) << "wave 15's point 2";
    EXPECT_EQ(context->rects.size(), 6u) << "the background and five dots";

    // Drawn waves: wave 15 at 0.5 morphs with itself, the current wave's stems from the centre.
    engineMode(m, 2);
    engineTable(m, constantTable([](std::int32_t w) { return w == 15 ? 0.5f : -0.5f; }));
    context = drawn(m);
    ASSERT_EQ(context->lines.size(), 127u + 128u);
    for (std::size_t k = 0; k < 127; ++k) {
        EXPECT_FLOAT_EQ(context->lines[k].from.y, 28) << k;
        EXPECT_EQ(context->lines[k].colour, colourObjects[6].get());
    }
    EXPECT_FLOAT_EQ(context->lines[126].to.x, 195.5f);
    for (std::size_t k = 0; k < 128; ++k) {
        const auto& stem = context->lines[127 + k];
        EXPECT_FLOAT_EQ(stem.from.x, 5.5f + static_cast<float>(k) * 190 / 127);
        EXPECT_FLOAT_EQ(stem.from.y, 50);
        EXPECT_FLOAT_EQ(stem.to.y, 27.5f);
        EXPECT_EQ(stem.colour, colourObjects[3].get());
    }
    EXPECT_EQ(std::count_if(context->fills.begin(), context->fills.end(), fillStart), 0);
}

// Drawing allocates nothing, in every form and with every part shown.
TEST_F(MultipointTest, DrawingAllocatesNothing)
{
    ASSERT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    colourAll(m);
    MultipointCurves c = MultipointCurves::makeDefault();
    c.pointCount = 32;
    for (std::int32_t w = 0; w < kMpWaves; ++w) {
        for (std::int32_t p = 0; p < 32; ++p) {
            c.pointX[w][p] = static_cast<float>(p) / 32;
            c.pointY[w][p] = (p % 2 == 0 ? 0.9f : -0.9f) * static_cast<float>(w + 1) / 16;
            c.shapeIn[w][p] = c.shapeOut[w][p] = -1;
        }
    }
    engineCurves(m, c);
    engineSelect(m, 7.3f);
    auto context = gs::test::makeContext(400, 300);
    for (const float mode : {0.0f, 1.0f, 2.0f}) {
        engineMode(m, mode);
        m->draw(context.get());
        EXPECT_EQ(gs::test::allocationsDuring([&] { m->draw(context.get()); }), 0) << mode;
    }
}

// During a point drag each drawing applies the drag again at the pointer's latest position
// without sending; drawing again where the pointer stays changes nothing more.
TEST_F(MultipointTest, DrawingFollowsThePointerDuringADrag)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    press(100, 50);
    dragTo(110, 50);
    ASSERT_EQ(sentCurves().size(), 1u);
    view->writes.clear();
    vec2 moved{138, 50};
    captureLog([&] { viewMan->handleMouseWheel(moved, 0, 1); });  // the pointer moves, no drag arrives
    drawn(m);
    EXPECT_NEAR(m->getCurves().pointX[0][2], 0.7f, 1e-5f);
    const MultipointCurves once = m->getCurves();
    drawn(m);
    EXPECT_EQ(std::memcmp(&once, &m->getCurves(), sizeof once), 0);
    EXPECT_TRUE(view->writes.empty());
    release(138, 50);
    ASSERT_EQ(sentCurves().size(), 1u);
    EXPECT_NEAR(sentCurves()[0].pointX[0][2], 0.7f, 1e-5f);
    EXPECT_FALSE(m->isLiveDrag());
    EXPECT_EQ(strip->marked, std::vector<std::int32_t>{0});
}

// --- gestures on points -----------------------------------------------------------------------

// Gestures on the default wave (n = 4; dots at (5, 50), (24, 72.5), (100, 50), (176, 27.5) and
// the wrap dot (195, 50)): the points they move, the selection they leave and what they send.
TEST_F(MultipointTest, PointGesturesEditTheCurrentWave)
{
    using Check = std::function<void(const MultipointCurves&, Multipoint*)>;
    const struct {
        const char* why;
        std::vector<std::pair<vec2, std::uint32_t>> presses;  // the last one is dragged
        std::vector<vec2> drags;
        std::size_t sends;
        Check check;
    } cases[] = {
        {"a point moves by the pointer", {{{100, 50}, 0}}, {{119, 50}}, 1,
         [](const MultipointCurves& c, Multipoint* m) {
             EXPECT_NEAR(c.pointX[0][2], 0.6f, 1e-6f);
             EXPECT_EQ(c.pointY[0][2], 0);
             EXPECT_TRUE(m->isSelected(2));
             EXPECT_EQ(c.pointX[1][2], 0.5f) << "other waves stay";
         }},
        {"past its neighbour the points exchange places", {{{100, 50}, 0}}, {{185, 50}}, 1,
         [](const MultipointCurves& c, Multipoint* m) {
             EXPECT_EQ(c.pointX[0][2], 0.9f);
             EXPECT_EQ(c.pointY[0][2], -0.5f);
             EXPECT_NEAR(c.pointX[0][3], 0.5f + 85.0f / 190, 1e-6f);
             EXPECT_TRUE(m->isSelected(3));
             EXPECT_FALSE(m->isSelected(2));
         }},
        {"the drag stops at the edges", {{{100, 50}, 0}}, {{300, -80}}, 1,
         [](const MultipointCurves& c, Multipoint*) {
             EXPECT_EQ(c.pointX[0][3], 1);
             EXPECT_EQ(c.pointY[0][3], -1);
         }},
        {"point 0 moves only up and down", {{{5, 50}, 0}}, {{40, 60}}, 1,
         [](const MultipointCurves& c, Multipoint*) {
             EXPECT_EQ(c.pointX[0][0], 0);
             EXPECT_NEAR(c.pointY[0][0], 20.0f / 90, 1e-6f);
         }},
        {"the wrap dot is point 0", {{{195, 50}, 0}}, {{195, 40}}, 1,
         [](const MultipointCurves& c, Multipoint* m) {
             EXPECT_TRUE(m->isSelected(0));
             EXPECT_NEAR(c.pointY[0][0], -20.0f / 90, 1e-6f);
         }},
        {"Option drags the arriving shape", {{{100, 50}, kOption}}, {{100, -50}}, 1,
         [](const MultipointCurves& c, Multipoint*) {
             EXPECT_EQ(c.shapeIn[0][2], -1);
             EXPECT_EQ(c.shapeOut[0][2], 0);
             EXPECT_EQ(c.pointX[0][2], 0.5f);
         }},
        {"Option with Command drags both shapes", {{{100, 50}, kOption | kCommand}}, {{100, 80}}, 1,
         [](const MultipointCurves& c, Multipoint*) {
             EXPECT_NEAR(c.shapeIn[0][2], 0.3f, 1e-6f);
             EXPECT_NEAR(c.shapeOut[0][2], 0.3f, 1e-6f);
         }},
        {"a plain press on one of several selected drags them all",
         {{{100, 50}, 0}, {{176, 27.5f}, kShift}, {{100, 50}, 0}}, {{100, 59}}, 1,
         [](const MultipointCurves& c, Multipoint* m) {
             EXPECT_NEAR(c.pointY[0][2], 0.2f, 1e-6f);
             EXPECT_NEAR(c.pointY[0][3], -0.3f, 1e-6f);
             EXPECT_EQ(m->getSelectedCount(), 2);
         }},
        {"Shift on a selected point deselects it and starts no drag",
         {{{100, 50}, 0}, {{100, 50}, kShift}}, {{130, 50}}, 0,
         [](const MultipointCurves& c, Multipoint* m) {
             EXPECT_EQ(c.pointX[0][2], 0.5f);
             EXPECT_FALSE(m->isSelected(2));
             EXPECT_EQ(m->getSelectedCount(), 0);
         }},
        {"a band beside the dots selects what it holds", {{{60, 20}, 0}}, {{130, 80}}, 0,
         [](const MultipointCurves&, Multipoint* m) {
             EXPECT_TRUE(m->isSelected(2));
             EXPECT_EQ(m->getSelectedCount(), 1);
             EXPECT_FALSE(m->isRubberBand());
         }},
        {"the wrap dot in a band stands for point 0", {{{185, 40}, 0}}, {{198, 60}}, 0,
         [](const MultipointCurves&, Multipoint* m) {
             EXPECT_TRUE(m->isSelected(0));
             EXPECT_EQ(m->getSelectedCount(), 1);
         }},
        {"a band with Shift adds to the selection", {{{176, 27.5f}, 0}, {{60, 20}, kShift}}, {{130, 80}}, 0,
         [](const MultipointCurves&, Multipoint* m) {
             EXPECT_TRUE(m->isSelected(2));
             EXPECT_TRUE(m->isSelected(3));
             EXPECT_EQ(m->getSelectedCount(), 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        restart();
        declare();
        Multipoint* m = editor();
        ASSERT_NE(m, nullptr);
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            const auto& [at, mods] = c.presses[i];
            press(at.x, at.y, mods);
            if (i + 1 == c.presses.size())
                for (const vec2& d : c.drags) dragTo(d.x, d.y);
            const vec2 end = i + 1 == c.presses.size() && !c.drags.empty() ? c.drags.back() : at;
            release(end.x, end.y);
            if (i + 1 < c.presses.size()) view->writes.clear();
        }
        const std::vector<MultipointCurves> sends = sentCurves();
        EXPECT_EQ(sends.size(), c.sends);
        c.check(m->getCurves(), m);
        if (!sends.empty()) {
            EXPECT_EQ(std::memcmp(&sends.back(), &m->getCurves(), sizeof(MultipointCurves)), 0);
        }
        EXPECT_TRUE(sentTables().empty());
    }
}

// Control with Command: on empty space a point goes into every wave (the strip told of all);
// on a point it goes from every wave once there are five; on point 0 or the wrap dot, or with
// too few or too many points, the menu opens instead.
TEST_F(MultipointTest, ControlCommandInsertsAndRemovesPoints)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    press(62, 20, kControl | kCommand);  // x 0.3, y -2/3
    release(62, 20);
    EXPECT_EQ(viewMan->menusRun, 0);
    const MultipointCurves& c = m->getCurves();
    ASSERT_EQ(c.pointCount, 5);
    EXPECT_NEAR(c.pointX[0][2], 0.3f, 1e-6f);
    EXPECT_NEAR(c.pointY[0][2], -2.0f / 3, 1e-6f);
    for (std::int32_t w = 1; w < kMpWaves; ++w) {
        EXPECT_NEAR(c.pointX[w][2], 0.3f, 1e-6f);
        EXPECT_NEAR(c.pointY[w][2], 0.25f, 1e-6f) << "the chord from 0.5 to 0 at a half";
        EXPECT_EQ(c.pointX[w][3], 0.5f);
    }
    EXPECT_EQ(m->getSelectedCount(), 1);
    EXPECT_TRUE(m->isSelected(2));
    EXPECT_EQ(sentCurves().size(), 1u);
    EXPECT_EQ(strip->marked, mpAllWaves());

    strip->marked.clear();
    view->writes.clear();
    press(176, 27.5f, kControl | kCommand);  // the old point 3, now 4
    release(176, 27.5f);
    ASSERT_EQ(c.pointCount, 4);
    for (std::int32_t w = 0; w < kMpWaves; ++w) EXPECT_NEAR(c.pointX[w][2], 0.3f, 1e-6f);
    EXPECT_EQ(c.pointX[0][3], 0.5f);
    EXPECT_EQ(c.pointX[0][4], 0.9f) << "what leaves stays past the count";
    EXPECT_EQ(sentCurves().size(), 1u);
    EXPECT_EQ(strip->marked, mpAllWaves());

    for (const vec2 at : {vec2{24, 72.5f}, vec2{5, 50}, vec2{195, 50}}) {
        SCOPED_TRACE(at.x);
        view->writes.clear();
        const std::int32_t menus = viewMan->menusRun;
        choose(at.x, at.y, "", kControl | kCommand);
        EXPECT_EQ(viewMan->menusRun, menus + 1);
        EXPECT_EQ(c.pointCount, 4);
        EXPECT_TRUE(view->writes.empty());
    }

    MultipointCurves full = MultipointCurves::makeDefault();
    full.pointCount = 32;
    for (std::int32_t p = 0; p < 32; ++p) full.pointX[0][p] = static_cast<float>(p) / 40;
    engineCurves(m, full);
    choose(100, 90, "", kControl | kCommand);
    EXPECT_EQ(m->getCurves().pointCount, 32);
    const std::vector<std::string> titles = menuTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "insert point"), 0);
}

// Insertion across the waves: x beyond the edges is kept just inside; a wave other than the
// current one takes its curve's value at x, so it keeps its shape.
TEST_F(MultipointTest, InsertedPointsKeepTheOtherWavesShapes)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    MultipointCurves smooth = MultipointCurves::makeDefault();
    for (auto& row : smooth.shapeIn) std::fill(std::begin(row), std::end(row), 1.0f / 3);
    for (auto& row : smooth.shapeOut) std::fill(std::begin(row), std::end(row), 1.0f / 3);
    engineCurves(m, smooth);
    press(62, 50, kControl | kCommand);
    release(62, 50);
    // Between (0.1, 0.5) and (0.5, 0) with the neighbours 0 and -0.5: y(1/2) = 0.3125.
    EXPECT_EQ(m->getCurves().pointY[0][2], 0);
    EXPECT_NEAR(m->getCurves().pointY[9][2], 0.3125f, 1e-6f);

    for (const auto& [x, stored, index] : {std::tuple{199.0f, 0.999f, 5}, std::tuple{2.0f, 0.001f, 1}}) {
        SCOPED_TRACE(x);
        viewMan->chooser = gs::test::HeadlessViewMan::choose("insert point");
        press(x, 97, kControl);
        release(x, 97);
        EXPECT_EQ(m->getCurves().pointX[0][index], stored);
        EXPECT_EQ(m->getCurves().pointX[7][index], stored);
    }
    EXPECT_EQ(m->getCurves().pointCount, 7);
    EXPECT_EQ(m->getCurves().pointX[0][0], 0) << "nothing goes before point 0";
}

// --- gestures on drawn waves ------------------------------------------------------------------

// Mode 2 on 200 × 100: a press writes column trunc((x - 5) × 127 / 190), a drag step column
// trunc((x - 5) × 128 / 190), values (50 - y) / 45, and joins the samples between; Option draws
// from the pressed sample, Command erases; outside the area nothing is written.
TEST_F(MultipointTest, DrawnWavesFollowThePointer)
{
    const struct {
        const char* why;
        vec2 down;
        std::uint32_t mods;
        std::vector<vec2> drags;
        std::size_t sends;
        std::function<void(const float*)> check;
    } cases[] = {
        {"press and drag", {100, 50}, 0, {{130, 20}}, 2,
         [](const float* s) {
             EXPECT_EQ(s[63], 0);
             EXPECT_NEAR(s[84], 30.0f / 45, 1e-6f);
             for (std::int32_t k = 64; k < 84; ++k)
                 EXPECT_NEAR(s[k], (30.0f / 45) * static_cast<float>(k - 63) / 21, 1e-5f) << k;
             EXPECT_EQ(s[85], 0.25f);
         }},
        {"right to left", {130, 20}, 0, {{100, 50}}, 2,
         [](const float* s) {
             EXPECT_NEAR(s[83], 30.0f / 45, 1e-6f) << "the press takes 127 columns";
             EXPECT_EQ(s[64], 0) << "the drag 128";
             for (std::int32_t k = 65; k < 83; ++k)
                 EXPECT_NEAR(s[k], (30.0f / 45) * static_cast<float>(k - 64) / 19, 1e-5f) << k;
         }},
        {"Option draws from the pressed sample", {100, 50}, kOption, {{130, 20}, {120, 5}}, 3,
         [](const float* s) {
             EXPECT_EQ(s[77], 1);
             for (std::int32_t k = 64; k < 77; ++k) EXPECT_NEAR(s[k], static_cast<float>(k - 63) / 14, 1e-5f) << k;
             EXPECT_NEAR(s[84], 30.0f / 45, 1e-6f) << "beyond the line the earlier step stays";
         }},
        {"Command erases", {100, 10}, kCommand, {{130, 10}}, 2,
         [](const float* s) {
             for (std::int32_t k = 63; k <= 84; ++k) EXPECT_EQ(s[k], 0) << k;
             EXPECT_EQ(s[62], 0.25f);
         }},
        {"values stop at the edges", {100, 5}, 0, {{100, 99}}, 2,
         [](const float* s) { EXPECT_EQ(s[64], -1); EXPECT_EQ(s[63], 1); }},
        {"the last column of the press is beyond the drag's", {195, 50}, 0, {{195, 40}}, 1,
         [](const float* s) { EXPECT_EQ(s[127], 0); }},
        {"outside the area nothing is written", {2, 50}, 0, {}, 0,
         [](const float* s) { EXPECT_EQ(s[0], 0.25f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        restart();
        declare();
        Multipoint* m = editor(2);
        ASSERT_NE(m, nullptr);
        engineTable(m, constantTable([](std::int32_t) { return 0.25f; }));
        engineSelect(m, 4);
        view->writes.clear();
        press(c.down.x, c.down.y, c.mods);
        for (const vec2& d : c.drags) dragTo(d.x, d.y);
        const vec2 end = c.drags.empty() ? c.down : c.drags.back();
        release(end.x, end.y);
        c.check(m->getWaveTable().samples[4]);
        EXPECT_EQ(m->getWaveTable().samples[3][63], 0.25f) << "only the current wave";
        const std::vector<MultipointWaveTable> sends = sentTables();
        EXPECT_EQ(sends.size(), c.sends);
        if (!sends.empty()) {
            EXPECT_EQ(std::memcmp(&sends.back(), &m->getWaveTable(), sizeof(MultipointWaveTable)), 0);
        }
        EXPECT_TRUE(sentCurves().empty());
    }
}

// One gesture, one undo step: undoing it brings the record's bytes back.
TEST_F(MultipointTest, EachGestureIsOneUndoStep)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    const MultipointCurves before = m->getCurves();
    press(100, 50);
    dragTo(120, 40);
    dragTo(140, 30);
    release(140, 30);
    ASSERT_NE(std::memcmp(&before, &m->getCurves(), sizeof before), 0);
    captureLog([&] { viewMan->undo(); });
    EXPECT_EQ(std::memcmp(&before, &m->getCurves(), sizeof before), 0);
}

// --- menus ------------------------------------------------------------------------------------

// The menu of points offers what the place and the selection allow; the menu of drawn waves its
// three commands; "paste waveset" only once some editor copied.
TEST_F(MultipointTest, MenusOfferWhatFits)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    const bool pasteAtStart = Multipoint::isClipboardFilled();
    auto firstTitles = [&](std::size_t n) {
        std::vector<std::string> t = menuTitles();
        t.resize(std::min(t.size(), n));
        return t;
    };
    choose(100, 20, "");
    const std::vector<std::string> emptySpace = {"insert point",   "all smooth", "all linear",  "all peaks",
                                                 "distribute all", "clear",      "copy waveset"};
    EXPECT_EQ(firstTitles(7), emptySpace);
    const std::vector<std::string> titles = menuTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "paste waveset"), pasteAtStart ? 1 : 0);

    choose(100, 50, "", kControl);
    EXPECT_EQ(firstTitles(1), std::vector<std::string>{"all smooth"}) << "a point of four cannot go";

    click(24, 72.5f);
    click(100, 50, kShift);
    click(176, 27.5f, kShift);
    choose(100, 20, "");
    const std::vector<std::string> selected = {"insert point", "smooth selected", "linear selected", "peaks selected",
                                               "distribute all", "line up selected", "copy waveset"};
    EXPECT_EQ(firstTitles(7), selected);

    choose(100, 20, "copy waveset");
    EXPECT_TRUE(Multipoint::isClipboardFilled());
    EXPECT_TRUE(view->writes.empty()) << "copying sends nothing";
    engineMode(m, 2);
    choose(100, 50, "");
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"blur", "sharpen", "maximize", "copy waveset", "paste waveset"}));
}

// The commands of the menu of points on the current wave (n = 4 unless a case sets 5).
TEST_F(MultipointTest, PointCommandsChangeTheCurrentWave)
{
    using Check = std::function<void(const MultipointCurves&)>;
    const float third = 1.0f / 3;
    const struct {
        const char* why;
        bool fivePoints;
        std::vector<vec2> selected;  // clicked, the first plain, the rest with Shift
        vec2 at;
        const char* title;
        Check check;
    } cases[] = {
        {"all smooth", false, {}, {100, 20}, "all smooth",
         [third](const MultipointCurves& c) {
             for (std::int32_t k = 0; k < 32; ++k) EXPECT_EQ(c.shapeIn[0][k], third) << k;
             for (std::int32_t k = 0; k < 32; ++k) EXPECT_EQ(c.shapeOut[0][k], third) << k;
             EXPECT_EQ(c.shapeIn[1][0], 0);
         }},
        {"peaks of the selection", false, {{24, 72.5f}}, {100, 20}, "peaks selected",
         [](const MultipointCurves& c) {
             EXPECT_EQ(c.shapeIn[0][1], -1);
             EXPECT_EQ(c.shapeOut[0][1], -1);
             EXPECT_EQ(c.shapeIn[0][2], 0);
         }},
        {"distribute all", false, {}, {100, 20}, "distribute all",
         [](const MultipointCurves& c) {
             EXPECT_EQ(c.pointX[0][0], 0);
             EXPECT_EQ(c.pointX[0][1], 0.25f);
             EXPECT_EQ(c.pointX[0][2], 0.5f);
             EXPECT_EQ(c.pointX[0][3], 0.75f);
         }},
        {"line up from point 0", false, {{5, 50}, {100, 50}, {176, 27.5f}}, {100, 20}, "line up selected",
         [](const MultipointCurves& c) {
             EXPECT_EQ(c.pointY[0][2], 0);
             EXPECT_EQ(c.pointY[0][3], 0);
             EXPECT_EQ(c.pointY[0][1], 0.5f);
         }},
        {"line up through 1 and 4", true, {{24, 72.5f}, {62, 50}, {176, 27.5f}}, {140, 20}, "line up selected",
         [](const MultipointCurves& c) {
             // Point 1 (0.1, 0.5) to point 4 (0.9, -0.5): at x 0.3 the line is 0.25.
             EXPECT_NEAR(c.pointY[0][2], 0.25f, 1e-6f);
             EXPECT_EQ(c.pointY[0][3], 0) << "not selected";
             EXPECT_NEAR(c.pointY[0][4], -0.5f, 1e-6f);
         }},
        {"clear flattens the whole wave", false, {{24, 72.5f}, {100, 50}}, {140, 20}, "clear",
         [](const MultipointCurves& c) {
             for (std::int32_t k = 0; k < 4; ++k) EXPECT_EQ(c.pointY[0][k], 0) << k;
             EXPECT_EQ(c.pointY[1][1], 0.5f);
         }},
        {"remove point 0 from the menu", true, {}, {5, 50}, "remove point",
         [](const MultipointCurves& c) {
             EXPECT_EQ(c.pointCount, 4);
             EXPECT_EQ(c.pointX[3][0], 0.1f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        restart();
        declare();
        Multipoint* m = editor();
        ASSERT_NE(m, nullptr);
        if (c.fivePoints) {
            press(62, 50, kControl | kCommand);  // (0.3, 0) at index 2
            release(62, 50);
            click(62, 20);
        }
        for (std::size_t i = 0; i < c.selected.size(); ++i)
            click(c.selected[i].x, c.selected[i].y, i == 0 ? 0 : kShift);
        view->writes.clear();
        choose(c.at.x, c.at.y, c.title);
        ASSERT_EQ(sentCurves().size(), 1u);
        c.check(m->getCurves());
        EXPECT_EQ(std::memcmp(&sentCurves()[0], &m->getCurves(), sizeof(MultipointCurves)), 0);
    }
}

// "line up selected" with no selected point below the count says so and changes nothing.
TEST_F(MultipointTest, LineUpWithoutAStartSaysSo)
{
    declare();
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    click(24, 72.5f);
    click(100, 50, kShift);
    click(176, 27.5f, kShift);
    MultipointCurves one = MultipointCurves::makeDefault();
    one.pointCount = 1;
    engineCurves(m, one);
    view->writes.clear();
    viewMan->chooser = gs::test::HeadlessViewMan::choose("line up selected");
    const std::string out = press(150, 20, kControl);
    release(150, 20);
    EXPECT_NE(out.find("damn, havn't found selected start...\n"), std::string::npos) << out;
    EXPECT_TRUE(view->writes.empty());
}

// The drawn-wave commands on the current wave: blur and sharpen keep the peak, maximize spans
// -1 .. 1 and leaves silence alone.
TEST_F(MultipointTest, DrawnWaveCommandsReshapeTheCurrentWave)
{
    const struct {
        const char* why;
        std::function<void(float*)> start;
        const char* title;
        std::function<void(const float*)> check;
    } cases[] = {
        {"blur of one sample", [](float* s) { s[10] = 1; }, "blur",
         [](const float* s) {
             const float expected[] = {1.0f / 6, 2.0f / 3, 1, 2.0f / 3, 1.0f / 6};
             for (std::int32_t k = 0; k < 5; ++k) EXPECT_NEAR(s[8 + k], expected[k], 1e-6f) << k;
             EXPECT_EQ(s[7], 0);
             EXPECT_EQ(s[13], 0);
         }},
        {"blur wraps around", [](float* s) { s[0] = -1; }, "blur",
         [](const float* s) {
             EXPECT_NEAR(s[127], -2.0f / 3, 1e-6f);
             EXPECT_NEAR(s[126], -1.0f / 6, 1e-6f);
             EXPECT_NEAR(s[0], -1, 1e-6f);
         }},
        {"sharpen of one sample", [](float* s) { s[10] = 1; }, "sharpen",
         [](const float* s) {
             // 0.8, -0.1 twice: 0.66 in the middle, -0.16 and 0.01 beside it, then back to 1.
             EXPECT_NEAR(s[10], 1, 1e-6f);
             EXPECT_NEAR(s[9], -0.16f / 0.66f, 1e-5f);
             EXPECT_NEAR(s[12], 0.01f / 0.66f, 1e-5f);
         }},
        {"maximize",
         [](float* s) {
             for (std::int32_t k = 0; k < kMpSamples; ++k) s[k] = 0.5f * static_cast<float>(k) / 127;
         },
         "maximize",
         [](const float* s) {
             EXPECT_NEAR(s[0], -1, 1e-6f);
             EXPECT_NEAR(s[127], 1, 1e-6f);
         }},
        {"maximize of silence", [](float*) {}, "maximize",
         [](const float* s) { for (std::int32_t k = 0; k < kMpSamples; ++k) EXPECT_EQ(s[k], 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        restart();
        declare();
        Multipoint* m = editor(2);
        ASSERT_NE(m, nullptr);
        MultipointWaveTable t{};
        c.start(t.samples[5]);
        engineTable(m, t);
        engineSelect(m, 5);
        view->writes.clear();
        choose(100, 50, c.title);
        c.check(m->getWaveTable().samples[5]);
        ASSERT_EQ(sentTables().size(), 1u);
        EXPECT_TRUE(sentCurves().empty());
    }
}

// "copy waveset" in one editor, "paste waveset" in another: both records come over and are
// sent, curves first; the selection is cleared.
TEST_F(MultipointTest, AWavesetIsCopiedBetweenEditors)
{
    declare();
    const std::int32_t curves2 = view->addParameter(module, "Pts2", "Points Two", k_multipointCurves, 0, 8196, 0);
    const std::int32_t table2 = view->addParameter(module, "Tbl2", "Table Two", k_multipointWaves, 0, 8192, 0);
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    MultipointCurves c = MultipointCurves::makeDefault();
    c.pointY[11][3] = 0.125f;
    engineCurves(m, c);
    engineTable(m, constantTable([](std::int32_t w) { return 0.03f * static_cast<float>(w); }));
    choose(100, 20, "copy waveset");

    Multipoint* other = place<Multipoint>("MultiPoint", {0, 150, 200, 100});
    ASSERT_NE(other, nullptr);
    captureLog([&] {
        other->connectParameterPort(Multipoint::kCurvePort, &view->record(curves2));
        other->connectParameterPort(Multipoint::kWavetablesPort, &view->record(table2));
    });
    click(100, 200);  // point 2 selected
    view->writes.clear();
    choose(100, 170, "paste waveset");
    EXPECT_EQ(std::memcmp(&other->getCurves(), &m->getCurves(), sizeof(MultipointCurves)), 0);
    EXPECT_EQ(std::memcmp(&other->getWaveTable(), &m->getWaveTable(), sizeof(MultipointWaveTable)), 0);
    ASSERT_EQ(view->writes.size(), 2u);
    EXPECT_EQ(view->writes[0].first, curves2);
    EXPECT_EQ(view->writes[1].first, table2);
    EXPECT_EQ(other->getSelectedCount(), 0);
}

// --- the order strip's operations ---------------------------------------------------------------

// The strip's operations on both forms: what each does to the rows, what it sends, and that
// none of them marks waves on the strip (it marks its own cells).
TEST_F(MultipointTest, StripOperationsMoveCopyAndBlendWaves)
{
    auto level = [](std::int32_t w) { return static_cast<float>((w * 7) % 16) / 16; };
    // The wave order afterwards, as the wave each place holds; a blend is -1 (checked apart).
    using Order = std::vector<std::int32_t>;
    const Order same = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const struct {
        const char* why;
        std::function<void(Multipoint*)> op;
        Order order;
        std::size_t sends;
    } cases[] = {
        {"morph of neighbours", [](Multipoint* m) { m->morphWaves(3, 4); }, same, 0},
        {"morph 6 2", [](Multipoint* m) { m->morphWaves(6, 2); },
         {0, 1, 2, -1, -1, -1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1},
        {"copy 9 2", [](Multipoint* m) { m->copyWave(9, 2); },
         {0, 1, 9, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1},
        {"copy to itself", [](Multipoint* m) { m->copyWave(4, 4); }, same, 0},
        {"move 2 5", [](Multipoint* m) { m->moveWave(2, 5); },
         {0, 1, 3, 4, 5, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1},
        {"move 12 1", [](Multipoint* m) { m->moveWave(12, 1); },
         {0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15}, 1},
        {"move to its own place", [](Multipoint* m) { m->moveWave(7, 7); }, same, 1},
        {"a wave out of range", [](Multipoint* m) { m->copyWave(16, 2); }, same, 0},
    };
    // Waves 3, 4, 5 of the blend of 2 and 6 lie 1/4, 2/4, 3/4 of the way.
    auto want = [&](const Order& order, std::int32_t w) {
        const std::int32_t held = order[static_cast<std::size_t>(w)];
        return held >= 0 ? level(held) : level(2) + (level(6) - level(2)) * static_cast<float>(w - 2) / 4;
    };
    for (const float mode : {2.0f, 0.0f}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.why) + (mode == 2 ? " on drawn waves" : " on points"));
            restart();
            declare();
            Multipoint* m = editor(mode);
            ASSERT_NE(m, nullptr);
            engineTable(m, constantTable(level));
            MultipointCurves points = MultipointCurves::makeDefault();
            for (std::int32_t w = 0; w < kMpWaves; ++w) {
                for (std::int32_t p = 0; p < 32; ++p) {
                    points.pointX[w][p] = points.pointY[w][p] = level(w);
                    points.shapeIn[w][p] = points.shapeOut[w][p] = -level(w);
                }
            }
            points.pointCount = 6;
            engineCurves(m, points);
            strip->marked.clear();
            view->writes.clear();
            captureLog([&] { c.op(m); });
            for (std::int32_t w = 0; w < kMpWaves; ++w) {
                const float drawn = m->getWaveTable().samples[w][100];
                const float point = m->getCurves().pointY[w][31];
                EXPECT_NEAR(mode == 2 ? drawn : point, want(c.order, w), 1e-6f) << "wave " << w;
                EXPECT_NEAR(mode == 2 ? point : drawn, level(w), 1e-6f) << "the other form stays, wave " << w;
                if (mode != 2) {
                    EXPECT_EQ(m->getCurves().pointX[w][0], m->getCurves().pointY[w][0]);
                    EXPECT_EQ(m->getCurves().shapeIn[w][17], -m->getCurves().pointY[w][17]);
                }
            }
            EXPECT_EQ(m->getCurves().pointCount, 6);
            const std::size_t tables = sentTables().size();
            const std::size_t curves = sentCurves().size();
            EXPECT_EQ(mode == 2 ? tables : curves, c.sends);
            EXPECT_EQ(mode == 2 ? curves : tables, 0u);
            EXPECT_TRUE(strip->marked.empty());
        }
    }
}

// selectWave sends wave + the minimum as the engine's value, past a skewed display curve that
// would name another wave, and takes its own echo; the strip learns the current wave when it
// attaches; a strip replaced by another is told it lost its client.
TEST_F(MultipointTest, SelectingAWaveMovesTheSelectParameter)
{
    declare(8196, 8192, 0.2f);
    Multipoint* m = editor();
    ASSERT_NE(m, nullptr);
    captureLog([&] { m->selectWave(6); });
    EXPECT_EQ(m->getCurrentWave(), 6);
    EXPECT_EQ(view->writtenValues(selectParam), std::vector<float>{7});
    EXPECT_FLOAT_EQ(m->getSelectPosition(), 6);
    EXPECT_TRUE(strip->selections.empty()) << "the echo names the wave already current";
    EXPECT_FALSE(captureLog([&] { m->selectWave(-1); }).empty());
    EXPECT_EQ(m->getCurrentWave(), 6);

    auto other = std::make_unique<MpRecordingStrip>(viewMan.get(), GS_Rect{0, 140, 200, 16});
    m->setOrderClient(other.get());
    EXPECT_EQ(other->selections, std::vector<std::int32_t>{6});
    EXPECT_EQ(m->getOrderClient(), other.get());
    m->setOrderClient(nullptr);
    EXPECT_EQ(m->getOrderClient(), nullptr);
    EXPECT_EQ(other->getClient(), nullptr);
}

}  // namespace
