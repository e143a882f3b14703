// The segment envelope on the control fixture: its record and geometry, the parameter it
// refuses, the shape buttons, its GUI Script records, the curves it strokes (shapes, ratchet
// layouts, joins and clipping), its gestures and menus, and the magnifier link surviving the
// destruction of either end.
#include "GS_View/Controls/curves/GS_View_SegmentEnvelope.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_PathGeometry.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using Env = GS_View_SegmentEnvelope;
using Record = SegmentEnvelopeRecord;

// A button of the GUI Script that shows what the envelope tells it.
constexpr GS_ViewControl_PortDescriptor kSegEnvLampPorts[] = {{0, "Value", 1, GS_PortKinds::kInteger}};
class SegEnvLamp : public GS_ViewControl {
public:
    SegEnvLamp(GS_ViewMan* owner) : GS_ViewControl(owner, {380, 280, 10, 10})
    {
        initialize(0, 1, kSegEnvLampPorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "SegEnvLamp"; }
    void setParameterValue(std::int32_t, const void* value) override { shown = readFloat(value); }
    float shown = -1;
};

// Points of a curve chain sampled densely, to compare two pictures whatever their pieces.
std::vector<vec2> segEnvSamples(const GS_CurvePath& chain)
{
    std::vector<vec2> out;
    for (const GS_CurveSegment& c : chain) {
        for (int k = 0; k <= 64; ++k) {
            const float t = static_cast<float>(k) / 64, u = 1 - t;
            const vec2 p = c.p[0] * (u * u * u) + c.p[1] * (3 * u * u * t) + c.p[2] * (3 * u * t * t) +
                           c.p[3] * (t * t * t);
            out.push_back(p);
        }
    }
    return out;
}

// The largest distance from a sample of one picture to the nearest sample of the other.
float segEnvPictureDistance(const GS_CurvePath& a, const GS_CurvePath& b)
{
    const std::vector<vec2> sa = segEnvSamples(a), sb = segEnvSamples(b);
    const auto oneWay = [](const std::vector<vec2>& from, const std::vector<vec2>& to) {
        float worst = 0;
        for (const vec2& p : from) {
            float best = std::numeric_limits<float>::max();
            for (const vec2& q : to) best = std::min(best, (p - q).length());
            worst = std::max(worst, best);
        }
        return worst;
    };
    return std::max(oneWay(sa, sb), oneWay(sb, sa));
}

class SegmentEnvelopeTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The envelope parameter with the default record as the engine's value.
    void declare(float bytes = static_cast<float>(Env::kRecordBytes))
    {
        envParam = view->addParameter(module, "Env", "Envelope", k_complex, 0, bytes, 0);
        const Record r = defaultSegmentEnvelope();
        view->setBytes(envParam, &r, std::min(sizeof r, static_cast<std::size_t>(bytes)));
    }
    Env* envelope(const std::vector<std::pair<const char*, const char*>>& properties = {},
                  GS_Rect rect = {0, 0, 256, 64}, bool bound = true)
    {
        return place<Env>("SegmentEnvelope", rect, bound ? envParam : -1, properties);
    }
    std::int32_t sends() const
    {
        std::int32_t n = 0;
        for (const auto& w : view->writes) n += w.first == envParam ? 1 : 0;
        return n;
    }
    Record lastSent() const
    {
        Record r{};
        for (const auto& w : view->writes)
            if (w.first == envParam && w.second.size() >= sizeof r) std::memcpy(&r, w.second.data(), sizeof r);
        return r;
    }
    SegEnvLamp* lamp(Env* e, std::int32_t slot)
    {
        auto* l = new SegEnvLamp(viewMan.get());
        viewMan->setupRoot->addChildControl(l, gs::test::kAllLayers, false);
        e->setListener(slot, l->getPortInstance(0));
        return l;
    }
    GS_Colour* colour(const char* name)
    {
        auto* c = new GS_Colour(viewMan.get(), name, 0xFF0000FFu);
        viewMan->addColour(c);
        return c;
    }
    // Links `magnifier` to `source` through the GUI Script property, as a script loads it.
    void link(Env* source, Env* magnifier)
    {
        captureLog([&] { source->setProperty("magnifier", 0, magnifier->getName()); });
    }
    // The pointer comes over the control, which then applies its usage profile.
    void enter(float x, float y)
    {
        captureLog([&] { viewMan->handleMouseMove(vec2{x, y}); });
    }
    static void destroy(GS_ViewControl* c)
    {
        c->detach();
        captureLog([&] { delete c; });
    }

    std::int32_t envParam = -1;
};

// --- record and geometry --------------------------------------------------------------------------

TEST_F(SegmentEnvelopeTest, TheDefaultRecordIsEightFallingSegmentsOfFourSteps)
{
    const Record r = defaultSegmentEnvelope();
    for (std::int32_t i = 0; i < Env::kSteps; ++i) {
        EXPECT_EQ(r.stepActive[i], i % 4 == 0 ? 1 : 0) << i;
        EXPECT_FLOAT_EQ(r.shapeAmount[i], -1.0f + static_cast<float>(i) / 16) << i;
        EXPECT_EQ(r.shape[i], 0);
        EXPECT_FLOAT_EQ(r.startLevel[i], 1);
        EXPECT_FLOAT_EQ(r.endLevel[i], 0);
        EXPECT_FLOAT_EQ(r.ratchet[i], 1);
        EXPECT_EQ(r.reserved1[i], 0);
    }
    EXPECT_EQ(r.reserved0[0], 0);
}

// Which segment a point falls in: active steps start segments, a shared edge belongs to the
// left step, and the steps before an inactive step 0 belong to none.
TEST_F(SegmentEnvelopeTest, PointsFindTheSegmentThatHoldsThem)
{
    Env* e = envelope({}, {0, 0, 256, 64}, false);
    ASSERT_NE(e, nullptr);
    const GS_Rect r4 = e->segmentRect(4);
    EXPECT_FLOAT_EQ(r4.x, 32);
    EXPECT_FLOAT_EQ(r4.width, 32);
    EXPECT_FLOAT_EQ(r4.height, 64);
    const struct {
        const char* why;
        std::function<void(Record&)> tweak;
        vec2 point;
        std::int32_t segment;
    } cases[] = {
        {"inside step 5", nullptr, {40, 10}, 4},
        {"last pixel of step 3", nullptr, {31, 10}, 0},
        {"shared edge of steps 3 and 4", nullptr, {32, 10}, 0},
        {"below the control", nullptr, {40, 65}, -1},
        {"right of the control", nullptr, {257, 10}, -1},
        {"step 9 inactive", [](Record& r) { r.stepActive[10] = 1; }, {76, 10}, 8},
        {"step 11 inactive", [](Record& r) { r.stepActive[10] = 1; }, {92, 10}, 10},
        {"step 0 inactive", [](Record& r) { r.stepActive[0] = 0; }, {10, 10}, -1},
    };
    for (const auto& c : cases) {
        e->ownRecord() = defaultSegmentEnvelope();
        if (c.tweak) c.tweak(e->ownRecord());
        EXPECT_EQ(e->segmentAt(c.point), c.segment) << c.why;
        if (c.segment < 0) {
            EXPECT_EQ(e->hitPart(c.point, c.segment), Env::kBody) << c.why;
        }
    }
    e->ownRecord().stepActive[10] = 1;
    EXPECT_FLOAT_EQ(e->segmentRect(8).width, 16);
    EXPECT_FLOAT_EQ(e->segmentRect(10).x, 80);
}

// A magnifier shows one group across its middle and the neighbouring groups in its margins.
TEST_F(SegmentEnvelopeTest, AMagnifierSpreadsOneGroupBetweenItsInsets)
{
    Env* source = envelope({}, {0, 0, 256, 64}, false);
    Env* wide = envelope({}, {0, 100, 256, 64}, false);
    Env* narrow = envelope({}, {0, 200, 100, 64}, false);
    captureLog([&] {
        wide->setMagnifyStep(source, 13);
        narrow->setMagnifyStep(source, 4);
    });
    EXPECT_FLOAT_EQ(wide->segmentRect(12).x, 40);
    EXPECT_FLOAT_EQ(wide->segmentRect(12).width, 176);
    EXPECT_FLOAT_EQ(wide->segmentRect(16).x, 216);
    // Narrower than four insets: the inset is a quarter and the group covers the middle half.
    EXPECT_FLOAT_EQ(narrow->segmentRect(4).x, 25);
    EXPECT_FLOAT_EQ(narrow->segmentRect(4).width, 50);
    EXPECT_EQ(narrow->segmentAt({30, 210}), 4);
    EXPECT_EQ(narrow->segmentAt({10, 210}), 0);
}

// Handles and tools of segment 8 (x 64 .. 96) under "hover tools" with the initial tool size;
// the handles win where they overlap a tool, and "select only" hits nothing.
TEST_F(SegmentEnvelopeTest, HitPartsFollowTheProfile)
{
    Env* e = envelope({}, {0, 0, 256, 64}, false);
    const struct {
        vec2 point;
        std::int32_t part;
    } cases[] = {
        {{70, 5}, Env::kStartHandle},  {{84, 14}, Env::kStartHandle}, {{80, 10}, Env::kStartHandle},
        {{85, 5}, Env::kBody},         {{80, 16}, Env::kShapeTool},   {{80, 30}, Env::kAmountTool},
        {{80, 47}, Env::kRatchetTool}, {{80, 50}, Env::kEndHandle},   {{96, 64}, Env::kEndHandle},
        {{66, 30}, Env::kBody},        {{75, 27}, Env::kAmountTool},  {{86, 30}, Env::kBody},
    };
    for (const auto& c : cases) EXPECT_EQ(e->hitPart(c.point, 8), c.part) << c.point.x << ", " << c.point.y;
    EXPECT_EQ(e->hitPart({70, 5}, 40), Env::kBody);
    captureLog([&] { e->setProperty("usage profile", 0, "select only"); });
    vec2 inside{70, 5};
    e->mouseEnter(&inside);
    for (const auto& c : cases) EXPECT_EQ(e->hitPart(c.point, 8), Env::kBody);
}

// --- values ---------------------------------------------------------------------------------------

TEST_F(SegmentEnvelopeTest, ArrivingRecordsFillTheRecordShownUpToTheParameterSize)
{
    declare();
    const std::int32_t small = view->addParameter(module, "Head", "Head", k_complex, 0, 264, 0);
    const std::int32_t spectrum = view->addParameter(module, "Spec", "Spectrum", k_complex, 0, 8200, 0);
    Env* e = envelope();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getParamInfo(0), &view->record(envParam));

    Record engine = defaultSegmentEnvelope();
    engine.shape[8] = 1;
    engine.ratchet[8] = 3;
    captureLog([&] { e->setParameterValue(0, &engine); });
    EXPECT_EQ(std::memcmp(&e->record(), &engine, sizeof engine), 0);
    captureLog([&] { e->setParameterValue(0, nullptr); });
    EXPECT_EQ(e->record().shape[8], 1);

    // A block larger than the record is refused at connection; the record is left alone.
    const std::string refusal = captureLog([&] { e->connectParameterPort(0, &view->record(spectrum)); });
    EXPECT_NE(refusal.find("is 8200 bytes, record holds 904"), std::string::npos) << refusal;
    EXPECT_EQ(e->getParamInfo(0), &view->record(envParam));
    EXPECT_EQ(e->record().shape[8], 1);

    // A smaller block fills the record's first bytes; the rest keeps its values.
    Record head{};
    head.shape[8] = 2;
    view->setBytes(small, &head, 264);
    captureLog([&] { e->connectParameterPort(0, &view->record(small)); });
    EXPECT_EQ(e->record().shape[8], 2);
    EXPECT_EQ(e->record().stepActive[8], 0);
    EXPECT_FLOAT_EQ(e->record().ratchet[8], 3);
}

// The buttons show the selected segment's shape after every arrival; with no selection all
// are dark. A button switched on sets the shape, one switched off lights again.
TEST_F(SegmentEnvelopeTest, ShapeButtonsActAsARadioGroupOfTheSelectedSegment)
{
    declare();
    Env* source = envelope();
    Env* m = envelope({}, {0, 100, 256, 64}, false);
    SegEnvLamp* lamps[3] = {lamp(m, 0), lamp(m, 1), lamp(m, 2)};
    const auto shown = [&] {
        return std::vector<float>{lamps[0]->shown, lamps[1]->shown, lamps[2]->shown};
    };
    Record engine = defaultSegmentEnvelope();
    engine.shape[8] = 1;
    captureLog([&] { m->setParameterValue(0, &engine); });
    EXPECT_EQ(shown(), (std::vector<float>{0, 0, 0}));
    const std::string noSelection = captureLog([&] {
        const float on = 1;
        m->listenerValueChanged(2, &on);
    });
    EXPECT_NE(noSelection.find("GS_View_SegmentEnvelope::listenerValueChanged but selectedSegment is -1"),
              std::string::npos);

    captureLog([&] { source->setParameterValue(0, &engine); });
    captureLog([&] { m->setMagnifyStep(source, 8); });
    EXPECT_EQ(shown(), (std::vector<float>{0, 1, 0}));

    const std::int32_t before = sends();
    captureLog([&] {
        const float on = 1;
        m->listenerValueChanged(2, &on);
    });
    EXPECT_EQ(source->record().shape[8], 2);
    EXPECT_EQ(shown(), (std::vector<float>{0, 0, 1}));
    // The magnifier's port is not connected: the edit reaches the source's record only.
    EXPECT_EQ(sends(), before);

    captureLog([&] {
        const float off = 0;
        m->listenerValueChanged(2, &off);
    });
    EXPECT_EQ(shown(), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(source->record().shape[8], 2);
}

// --- GUI Script -----------------------------------------------------------------------------------

TEST_F(SegmentEnvelopeTest, ScriptsWriteTheToolSizeAndTheMagnifierLast)
{
    Env* source = envelope({}, {0, 0, 256, 64}, false);
    Env* m = envelope({}, {0, 100, 256, 64}, false);
    auto* other = new SegEnvLamp(viewMan.get());
    viewMan->setupRoot->addChildControl(other, gs::test::kAllLayers, false);
    other->setName("NotAnEnvelope");

    const std::string own = gs::test::ownPropertyRecords(m);
    EXPECT_NE(own.find("name='tool size'"), std::string::npos) << own;
    EXPECT_EQ(own.find("PROPERTY", own.find("PROPERTY") + 1), std::string::npos) << own;

    link(source, m);
    EXPECT_EQ(source->getMagnifier(), m);
    EXPECT_EQ(m->getMagnifySource(), source);
    EXPECT_EQ(&m->record(), &source->record());
    const std::string written = gs::test::written(source);
    const std::string record = std::string("\nPROPERTY control='") + source->getName() +
                               "' name='magnifier' id='0' value='" + m->getName() + "'";
    ASSERT_GE(written.size(), record.size());
    EXPECT_EQ(written.substr(written.size() - record.size()), record) << written;

    // Loading the record again links a fresh control; another class or no control links none.
    Env* reloaded = envelope({}, {0, 200, 256, 64}, false);
    captureLog([&] { gs::test::applyPropertyRecords(reloaded, record); });
    EXPECT_EQ(reloaded->getMagnifier(), m);
    const struct {
        const char* value;
    } refusals[] = {{"NotAnEnvelope"}, {"nothing of that name"}};
    for (const auto& c : refusals) {
        Env* e = envelope({}, {0, 250, 256, 40}, false);
        captureLog([&] { e->setProperty("magnifier", 0, c.value); });
        EXPECT_EQ(e->getMagnifier(), nullptr) << c.value;
    }
}

// --- curves ---------------------------------------------------------------------------------------

// Segment 0 of a 256 × 64 control is 32 × 64 at the origin: unit x maps to 32 x, level y to
// 63 - 62 y.
TEST_F(SegmentEnvelopeTest, ShapesBuildTheirPiecesInPixels)
{
    Env* e = envelope({}, {0, 0, 256, 64}, false);
    const struct {
        const char* why;
        std::int32_t shape;
        float amount;
        std::size_t pieces;
        std::vector<vec2> points;  // every point of every piece, in order
    } cases[] = {
        {"straight saw", 0, 0, 1, {{0, 1}, {8, 16.5f}, {24, 47.5f}, {32, 63}}},
        {"late saw", 0, 1, 1, {{0, 1}, {32, 1}, {32, 1}, {32, 63}}},
        {"early saw", 0, -1, 1, {{0, 1}, {0, 63}, {0, 63}, {32, 63}}},
        {"unknown shape as a saw", 7, 0, 1, {{0, 1}, {8, 16.5f}, {24, 47.5f}, {32, 63}}},
        {"square all end level", 1, -1, 1, {{0, 63}, {16, 63}, {16, 63}, {32, 63}}},
        {"square all start level", 1, 1, 1, {{0, 1}, {16, 1}, {16, 1}, {32, 1}}},
        {"square with a join",
         1,
         0,
         3,
         {{0, 1}, {8, 1}, {8, 1}, {16, 1}, {16, 1}, {16, 21.666666f}, {16, 42.333332f}, {16, 63}, {16, 63},
          {24, 63}, {24, 63}, {32, 63}}},
        {"straight triangle",
         2,
         0,
         2,
         {{0, 63}, {0, 63}, {16, 1}, {16, 1}, {16, 1}, {16, 1}, {32, 63}, {32, 63}}},
    };
    for (const auto& c : cases) {
        e->ownRecord() = defaultSegmentEnvelope();
        e->ownRecord().shape[0] = c.shape;
        e->ownRecord().shapeAmount[0] = c.amount;
        const GS_CurvePath& chain = e->segmentCurve(0);
        ASSERT_EQ(chain.size(), c.pieces) << c.why;
        std::size_t k = 0;
        for (const GS_CurveSegment& piece : chain) {
            for (const vec2& p : piece.p) {
                EXPECT_NEAR(p.x, c.points[k].x, 1e-3) << c.why << " point " << k;
                EXPECT_NEAR(p.y, c.points[k].y, 1e-3) << c.why << " point " << k;
                ++k;
            }
        }
    }
}

// Pieces stroked per ratchet (a falling saw: every copy after the first starts with a join);
// values the editor never stores draw one shape or at most 32 copies.
TEST_F(SegmentEnvelopeTest, RatchetsRepeatTheShapeWithinTheSegment)
{
    Env* e = envelope({}, {0, 0, 256, 64}, false);
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float ratchet;
        std::int32_t shape;
        float amount;
        std::size_t pieces;
        float firstEndX;  // where the first piece ends
        float lastEndX;   // where the chain ends
    } cases[] = {
        {1, 0, 0, 1, 32, 32},
        {1.25f, 0, 0, 2, 24, 32},
        {2, 0, 0, 3, 16, 32},
        {2.5f, 0, 0, 4, 32.0f / 3, 32},
        {4, 0, 0, 7, 8, 32},
        {1, 1, 0, 3, 16, 32},
        {4, 1, 0, 15, 4, 32},
        {0, 0, 0, 1, 32, 32},
        {-3, 0, 0, 1, 32, 32},
        {std::nanf(""), 0, 0, 1, 32, 32},
        {1e9f, 0, 0, 63, 1, 32},
        {inf, 0, 0, 63, 1, 32},
        // Two pieces per copy: the 32-piece layout holds the first 16 of the 32 copies.
        {1e30f, 1, 0, 63, 0.5f, 16},
    };
    for (const auto& c : cases) {
        e->ownRecord() = defaultSegmentEnvelope();
        e->ownRecord().shape[0] = c.shape;
        e->ownRecord().shapeAmount[0] = c.amount;
        e->ownRecord().ratchet[0] = c.ratchet;
        const GS_CurvePath& chain = e->segmentCurve(0);
        ASSERT_FALSE(chain.empty()) << c.ratchet;
        EXPECT_EQ(chain.size(), c.pieces) << c.ratchet;
        EXPECT_NEAR(chain.front().p[3].x, c.firstEndX, 1e-3) << c.ratchet;
        EXPECT_NEAR(chain.back().p[3].x, c.lastEndX, 1e-3) << c.ratchet;
    }
}

// At the row boundaries of the layout the picture on either side is the same.
TEST_F(SegmentEnvelopeTest, RatchetPicturesJoinAtEveryRowBoundary)
{
    Env* e = envelope({}, {0, 0, 256, 64}, false);
    for (std::int32_t shape : {0, 1, 2}) {
        for (float r : {1.5f, 2.0f, 2.5f, 3.0f, 3.5f}) {
            e->ownRecord() = defaultSegmentEnvelope();
            e->ownRecord().shape[0] = shape;
            e->ownRecord().shapeAmount[0] = 0.3f;
            e->ownRecord().ratchet[0] = r;
            const GS_CurvePath at = e->segmentCurve(0);
            e->ownRecord().ratchet[0] = std::nextafter(r, 5.0f);
            const GS_CurvePath above = e->segmentCurve(0);
            EXPECT_LT(segEnvPictureDistance(at, above), 0.6f) << "shape " << shape << " ratchet " << r;
        }
    }
}

// Clipped curves stay inside the inset outline; a segment beyond the outline's point is not
// stroked at all, and one clear of it is not touched.
TEST_F(SegmentEnvelopeTest, ClippingKeepsCurvesInsideTheOutline)
{
    Env* e = envelope({}, {0, 0, 256, 64}, false);
    for (const char* clip : {"5", "20", "50"}) {
        captureLog([&] { e->setProperty("hexagonClip", 0, clip); });
        std::vector<vec2> outline;
        const std::int32_t corners = buildRibbonPath(outline, {0, 0, 256, 64}, std::stof(clip));
        ASSERT_GT(corners, 0);
        for (std::int32_t ratchet : {1, 3}) {
            for (std::int32_t step = 0; step < Env::kSteps; step += 4) {
                e->ownRecord() = defaultSegmentEnvelope();
                e->ownRecord().ratchet[step] = static_cast<float>(ratchet);
                e->ownRecord().shape[step] = step / 4 % 3;
                for (const GS_CurveSegment& piece : e->segmentCurve(step)) {
                    for (const vec2& q : {piece.p[0], piece.p[3]}) {
                        for (std::int32_t k = 0; k < corners; ++k) {
                            const vec2 P = outline[static_cast<std::size_t>(k)];
                            const vec2 Q = outline[static_cast<std::size_t>((k + 1) % corners)];
                            if (!((Q - P).length() > 0)) continue;
                            const vec2 u = (Q - P) * (1 / (Q - P).length());
                            EXPECT_LT(u.x * (q.y - P.y) - u.y * (q.x - P.x), 0.5f)
                                << "clip " << clip << " step " << step << " at " << q.x << ", " << q.y;
                        }
                    }
                }
            }
        }
    }
    captureLog([&] { e->setProperty("hexagonClip", 0, "20"); });
    e->ownRecord() = defaultSegmentEnvelope();
    EXPECT_TRUE(e->segmentCurve(0).empty());
    const GS_CurvePath clipped = e->segmentCurve(12);
    captureLog([&] { e->setProperty("hexagonClip", 0, "0"); });
    const GS_CurvePath whole = e->segmentCurve(12);
    ASSERT_EQ(clipped.size(), whole.size());
    EXPECT_LT(segEnvPictureDistance(clipped, whole), 1e-3f);
}

// The background fills the outline of the bounds themselves; the editor outline is the inset
// one, in edit mode only.
TEST_F(SegmentEnvelopeTest, BackgroundAndEditOutlineFollowTheHexagonClip)
{
    Env* e = envelope({}, {0, 0, 256, 64}, false);
    e->setColour(colour("bg"), 0);
    const struct {
        const char* clip;
        std::size_t corners;
    } cases[] = {{"5", 8}, {"20", 6}};
    for (const auto& c : cases) {
        captureLog([&] { e->setProperty("hexagonClip", 0, c.clip); });
        gs::test::RecordingContext context;
        context.setSize(400, 300);
        captureLog([&] { e->draw(&context); });
        // The background is filled first; the curves' strokes follow.
        ASSERT_FALSE(context.fills.empty()) << c.clip;
        const std::vector<vec2>& fill = context.fills.front().points;
        ASSERT_EQ(fill.size(), c.corners) << c.clip;
        for (const vec2& p : fill) {
            EXPECT_GE(p.x, -1e-3f);
            EXPECT_LE(p.x, 256.001f);
        }
    }
    // The octagon's sides reach the left edge at y 22.17 and 41.83.
    captureLog([&] { e->setProperty("hexagonClip", 0, "5"); });
    gs::test::RecordingContext context;
    context.setSize(400, 300);
    captureLog([&] { e->draw(&context); });
    std::vector<float> leftEdge;
    for (const vec2& p : context.fills.front().points)
        if (std::fabs(p.x) < 1e-3f) leftEdge.push_back(p.y);
    ASSERT_EQ(leftEdge.size(), 2u);
    EXPECT_NEAR(std::min(leftEdge[0], leftEdge[1]), 22.17f, 0.02f);
    EXPECT_NEAR(std::max(leftEdge[0], leftEdge[1]), 41.83f, 0.02f);

    captureLog([&] { e->setEditMode(true); });
    gs::test::RecordingContext edit;
    edit.setSize(400, 300);
    captureLog([&] { e->draw(&edit); });
    // The same strokes, then the outline.
    ASSERT_EQ(edit.paths.size(), context.paths.size() + 1);
    EXPECT_EQ(edit.paths.back().points.size(), 8u);
    EXPECT_FLOAT_EQ(edit.paths.back().points.front().x, 1);
}

// Handles and tools show on the hovered segment only; "select only" highlights the body instead.
TEST_F(SegmentEnvelopeTest, HoverShowsHandlesAndToolsOfOneSegment)
{
    Env* e = envelope({}, {0, 0, 256, 64}, false);
    for (std::int32_t slot = 0; slot < e->getNumColours(); ++slot) e->setColour(nullptr, slot);
    vec2 body{70, 30};
    e->mouseEnter(&body);
    EXPECT_EQ(e->getHoverSegment(), 8);
    gs::test::RecordingContext context;
    context.setSize(400, 300);
    captureLog([&] { e->draw(&context); });
    // The two handle flags: the start level 1 at the top left, the end level 0 at the bottom right.
    const std::vector<vec2> startFlag{{64, 0}, {74, 10}, {84, 10}, {84, 0}, {74, 0}};
    const std::vector<vec2> endFlag{{96, 64}, {86, 64}, {76, 64}, {76, 54}, {86, 54}};
    const auto flags = [&](const gs::test::RecordingContext& drawn) {
        return std::count_if(drawn.fills.begin(), drawn.fills.end(), [&](const auto& fill) {
            return fill.points == startFlag || fill.points == endFlag;
        });
    };
    EXPECT_EQ(flags(context), 2);
    ASSERT_EQ(context.rects.size(), 3u);  // the three tools
    EXPECT_FLOAT_EQ(context.rects[0].rect.x, 75);
    EXPECT_FLOAT_EQ(context.rects[0].rect.y, 8.5f);
    EXPECT_FLOAT_EQ(context.rects[2].rect.y, 45.5f);
    e->mouseExit();
    EXPECT_EQ(e->getHoverSegment(), -1);
    gs::test::RecordingContext none;
    none.setSize(400, 300);
    captureLog([&] { e->draw(&none); });
    EXPECT_EQ(flags(none), 0);
    EXPECT_TRUE(none.rects.empty());
}

// A magnifier drawn before it has a step selects step 0 of its source and says so once.
TEST_F(SegmentEnvelopeTest, AMagnifierDrawnWithoutSelectionSelectsTheFirstStep)
{
    Env* source = envelope({}, {0, 0, 256, 64}, false);
    Env* m = envelope({}, {0, 100, 256, 64}, false);
    link(source, m);
    EXPECT_EQ(m->getMagnifyStep(), -1);
    gs::test::RecordingContext context;
    context.setSize(400, 300);
    const std::string first = captureLog([&] { m->draw(&context); });
    EXPECT_NE(first.find("magnifier opened and drawing without selection"), std::string::npos);
    EXPECT_EQ(m->getMagnifyStep(), 0);
    EXPECT_EQ(source->getSelectedSegment(), 0);
    // Group 0 and its right neighbour (step 4) are drawn.
    EXPECT_EQ(context.curves.size(), 2u);
    const std::string second = captureLog([&] { m->draw(&context); });
    EXPECT_EQ(second.find("magnifier opened"), std::string::npos);
}

// Values only the engine or a preset can store are drawn finite and edited from values an
// edit could have made; nothing is rewritten until an edit.
TEST_F(SegmentEnvelopeTest, ValuesTheEditorNeverStoresAreDrawnAndEditedSafely)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* why;
        std::int32_t shape;
        float start, end, amount, ratchet;
    } cases[] = {
        {"shape beyond the three", 7, 1, 0, 0, 1},
        {"negative shape", -3, 1, 0, 0.5f, 2},
        {"levels no number", 1, nan, nan, 0, 1},
        {"huge levels", 2, 1e9f, -inf, 0.2f, 3},
        {"amount no number", 0, 1, 0, nan, nan},
        {"infinite amount", 2, 1, 0, inf, 1e9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        declare();
        Record r = defaultSegmentEnvelope();
        r.shape[8] = c.shape;
        r.startLevel[8] = c.start;
        r.endLevel[8] = c.end;
        r.shapeAmount[8] = c.amount;
        r.ratchet[8] = c.ratchet;
        view->setBytes(envParam, &r, sizeof r);
        Env* e = envelope({{"hexagonClip", "20"}});
        ASSERT_EQ(std::memcmp(&e->record(), &r, sizeof r), 0);
        for (const GS_CurveSegment& piece : e->segmentCurve(8)) {
            for (const vec2& p : piece.p) {
                EXPECT_TRUE(std::isfinite(p.x));
                EXPECT_TRUE(std::isfinite(p.y));
            }
        }
        enter(80, 16);
        gs::test::SoftwareContext context;
        context.setSize(400, 300);
        captureLog([&] { e->draw(&context); });
        EXPECT_EQ(std::memcmp(&e->record(), &r, sizeof r), 0);

        // A click on the shape tool keeps the shape as stored.
        press(80, 16);
        release(80, 16);
        EXPECT_EQ(e->record().shape[8], c.shape);

        // Drags start from finite values.
        // A changed profile takes effect at the next drawing.
        captureLog([&] {
            e->setProperty("usage profile", 0, "mouse all");
            e->draw(&context);
        });
        enter(68, 40);
        press(68, 40);
        dragTo(68, 30);
        release(68, 30);
        press(68, 40, GS_Modifiers::kControl);
        dragTo(68, 30);
        release(68, 30);
        EXPECT_TRUE(std::isfinite(e->record().shapeAmount[8]));
        EXPECT_TRUE(std::isfinite(e->record().ratchet[8]));
        EXPECT_GE(e->record().ratchet[8], 1);
        EXPECT_LE(e->record().ratchet[8], 4);
    }
}

// Once its lists have grown, drawing allocates nothing.
TEST_F(SegmentEnvelopeTest, PaintingDoesNotAllocate)
{
    Env* e = envelope({{"hexagonClip", "20"}}, {0, 0, 256, 64}, false);
    for (std::int32_t i = 0; i < Env::kSteps; ++i) e->ownRecord().ratchet[i] = 4;
    e->setColour(colour("line"), 4);
    vec2 over{70, 30};
    e->mouseEnter(&over);
    gs::test::SoftwareContext context;
    context.setSize(400, 300);
    GS_Rect rect{0, 100, 256, 64};
    EXPECT_GT(gs::test::allocationsDuring([&] { delete Env::create(viewMan.get(), &rect); }), 0);
    captureLog([&] { e->draw(&context); });
    EXPECT_EQ(gs::test::allocationsDuring([&] { e->draw(&context); }), 0);
}

// --- gestures -------------------------------------------------------------------------------------

// Drags by profile: what each moves, by how much, and whether the drag follows the pointer.
TEST_F(SegmentEnvelopeTest, DragsChangeTheQuantityTheirPressChose)
{
    declare();
    const struct {
        const char* why;
        const char* profile;
        std::function<void(Record&)> tweak;
        vec2 press;
        std::uint32_t modifiers;
        std::vector<vec2> path;  // the last point is the release
        std::function<void(const Record&)> check;
        std::int32_t sends;
    } cases[] = {
        {"body drags the amount", "mouse all", nullptr, {68, 40}, 0, {{68, 8}},
         [](const Record& r) { EXPECT_FLOAT_EQ(r.shapeAmount[8], 0); }, 2},
        {"a falling saw's amount rises with the pointer", "mouse all",
         [](Record& r) { r.shapeAmount[8] = 0; }, {68, 40}, 0, {{68, 8}},
         [](const Record& r) { EXPECT_FLOAT_EQ(r.shapeAmount[8], 0.5f); }, 2},
        {"a rising saw's amount falls", "mouse all",
         [](Record& r) {
             r.shapeAmount[8] = 0;
             r.startLevel[8] = 0;
             r.endLevel[8] = 1;
         },
         {68, 40}, 0, {{68, 8}}, [](const Record& r) { EXPECT_FLOAT_EQ(r.shapeAmount[8], -0.5f); }, 2},
        {"a start handle drag follows the pointer", "level+select", nullptr, {66, 5}, 0, {{66, 21}, {100, 21}},
         [](const Record& r) {
             EXPECT_FLOAT_EQ(r.startLevel[8], 0.75f);
             EXPECT_FLOAT_EQ(r.startLevel[12], 0.75f);
         },
         3},
        {"without following only the pressed segment changes", "mouse all", nullptr, {66, 5}, 0,
         {{66, 21}, {100, 21}},
         [](const Record& r) {
             EXPECT_FLOAT_EQ(r.startLevel[8], 0.75f);
             EXPECT_FLOAT_EQ(r.startLevel[12], 1);
         },
         3},
        {"a right drag sets the ratchet", "mouse all", nullptr, {40, 40}, GS_Modifiers::kControl, {{40, 8}},
         [](const Record& r) { EXPECT_FLOAT_EQ(r.ratchet[4], 1.5f); }, 2},
        {"a click on the shape tool keeps the shape", "hover tools", nullptr, {80, 16}, 0, {{80, 16}},
         [](const Record& r) { EXPECT_EQ(r.shape[8], 0); }, 2},
        {"twenty pixels up is one shape step", "hover tools", nullptr, {80, 16}, 0, {{80, -4}},
         [](const Record& r) { EXPECT_EQ(r.shape[8], 1); }, 2},
        {"the shape stops at the triangle", "hover tools", nullptr, {80, 16}, 0, {{80, -100}},
         [](const Record& r) { EXPECT_EQ(r.shape[8], 2); }, 2},
        {"a press beside every segment changes nothing", "mouse all", nullptr, {300, 40}, 0, {{300, 8}},
         [](const Record& r) { EXPECT_EQ(std::memcmp(&r.shapeAmount, defaultSegmentEnvelope().shapeAmount, 128), 0); },
         0},
    };
    for (const auto& c : cases) {
        fresh();
        declare();
        if (c.tweak) {
            Record r = defaultSegmentEnvelope();
            c.tweak(r);
            view->setBytes(envParam, &r, sizeof r);
        }
        Env* e = envelope({{"usage profile", c.profile}});
        ASSERT_NE(e, nullptr) << c.why;
        const std::int32_t before = sends();
        enter(c.press.x, c.press.y);
        std::string log = press(c.press.x, c.press.y, c.modifiers);
        for (std::size_t k = 0; k + 1 < c.path.size(); ++k) dragTo(c.path[k].x, c.path[k].y);
        log += captureLog([&] {
            vec2 p = c.path.back();
            viewMan->handleMouseDrag(p);
            viewMan->handleMouseUp(p);
        });
        SCOPED_TRACE(c.why);
        c.check(e->record());
        EXPECT_EQ(sends() - before, c.sends);
        if (c.modifiers == GS_Modifiers::kControl) {
            EXPECT_NE(log.find("ratchet: 1.50"), std::string::npos) << log;
        }
    }
}

// The wheel acts on the segment under the pointer: the shape cycles, the ratchet steps by a
// tenth (a hundredth with Shift) within 1 .. 4, and a run of steps is one undo step.
TEST_F(SegmentEnvelopeTest, TheWheelStepsShapeOrRatchetAsOneUndoStep)
{
    const struct {
        const char* profile;
        std::int32_t shape;
        float ratchet;
        float delta;
        std::uint32_t modifiers;
        std::int32_t shapeAfter;
        float ratchetAfter;
    } cases[] = {
        {"mouse all", 2, 1, 1, 0, 0, 1},
        {"mouse all", 0, 1, -1, 0, 2, 1},
        {"mouse all", 7, 1, 1, 0, 1, 1},
        {"mouse+menu", 0, 3.95f, 1, 0, 0, 4},
        {"mouse+menu", 0, 1, 1, GS_Modifiers::kShift, 0, 1.01f},
        {"mouse+menu", 0, 1, -1, 0, 0, 1},
        {"hover tools", 0, 1, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        fresh();
        declare();
        Record r = defaultSegmentEnvelope();
        r.shape[4] = c.shape;
        r.ratchet[4] = c.ratchet;
        view->setBytes(envParam, &r, sizeof r);
        Env* e = envelope({{"usage profile", c.profile}});
        enter(40, 30);
        wheel(40, 30, c.delta, c.modifiers);
        EXPECT_EQ(e->record().shape[4], c.shapeAfter) << c.profile << " " << c.shape;
        EXPECT_NEAR(e->record().ratchet[4], c.ratchetAfter, 1e-5) << c.profile << " " << c.ratchet;
    }

    fresh();
    declare();
    Env* e = envelope({{"usage profile", "mouse all"}});
    const Record before = e->record();
    enter(40, 30);
    wheel(40, 30, 1);
    wheel(40, 30, 1);
    EXPECT_EQ(e->record().shape[4], 2);
    EXPECT_EQ(sends(), 2);
    captureLog([&] {
        viewMan->checkUndoObjects();
        viewMan->undo();
    });
    EXPECT_EQ(std::memcmp(&e->record(), &before, sizeof before), 0);
}

// "mouse+menu": a right press opens the shape menu with the segment's shape checked.
TEST_F(SegmentEnvelopeTest, TheShapeMenuSetsThePressedSegmentsShape)
{
    declare();
    Env* e = envelope({{"usage profile", "mouse+menu"}});
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Triangle");
    enter(40, 30);
    press(40, 30, GS_Modifiers::kControl);
    release(40, 30);
    ASSERT_EQ(viewMan->lastMenu.size(), 3u);
    EXPECT_EQ(viewMan->lastMenu[0].title, "Saw");
    EXPECT_EQ(viewMan->lastMenu[0].flags, GS_Menu::checkableFlags(true));
    EXPECT_EQ(viewMan->lastMenu[2].flags, GS_Menu::checkableFlags(false));
    EXPECT_EQ(viewMan->lastMenu[2].id, GS_ViewControl::ownCommand(3).value);
    EXPECT_EQ(e->record().shape[4], 2);
    EXPECT_EQ(sends(), 1);
}

// Double clicks: a main view exchanges the levels, a magnifier flattens its segment's bend or
// moves to another segment.
TEST_F(SegmentEnvelopeTest, DoubleClicksExchangeLevelsOrFlattenTheMagnifiedSegment)
{
    declare();
    Env* source = envelope();
    Env* m = envelope({}, {0, 100, 256, 64}, false);
    link(source, m);
    captureLog([&] { m->setMagnifyStep(source, 12); });

    doubleClick(40, 30);
    EXPECT_FLOAT_EQ(source->record().startLevel[4], 0);
    EXPECT_FLOAT_EQ(source->record().endLevel[4], 1);
    EXPECT_EQ(sends(), 1);
    doubleClick(40, 30);
    EXPECT_FLOAT_EQ(source->record().startLevel[4], 1);
    EXPECT_EQ(sends(), 2);

    // Segment 12 spans the magnifier's middle.
    doubleClick(128, 130);
    EXPECT_FLOAT_EQ(source->record().shapeAmount[12], 0);
    // Its left margin shows segment 8.
    doubleClick(20, 130);
    EXPECT_EQ(m->getMagnifyStep(), 8);
    EXPECT_EQ(source->getSelectedSegment(), 8);
    EXPECT_FLOAT_EQ(source->record().shapeAmount[8], -0.5f);
}

// A press in a magnifier's margin moves it; a body press in a main view scrubs its magnifier.
TEST_F(SegmentEnvelopeTest, PressesMoveTheMagnifier)
{
    declare();
    Env* source = envelope();
    Env* m = envelope({}, {0, 100, 256, 64}, false);
    link(source, m);
    captureLog([&] { m->setMagnifyStep(source, 12); });

    press(250, 130);
    release(250, 130);
    EXPECT_EQ(m->getMagnifyStep(), 16);
    EXPECT_EQ(source->getSelectedSegment(), 16);
    EXPECT_EQ(sends(), 0);

    press(40, 30);
    dragTo(100, 30);
    EXPECT_EQ(m->getMagnifyStep(), 12);
    dragTo(250, 30);
    release(250, 30);
    EXPECT_EQ(m->getMagnifyStep(), 28);
    EXPECT_EQ(source->getSelectedSegment(), 28);
    EXPECT_EQ(sends(), 0);
}

// The edit menu offers every other envelope not going away, checks the magnifier, and takes
// the choice; a magnifier offers none.
TEST_F(SegmentEnvelopeTest, TheMagnifiedViewMenuListsTheOtherEnvelopes)
{
    Env* source = envelope({}, {0, 0, 256, 64}, false);
    Env* m = envelope({}, {0, 100, 256, 64}, false);
    Env* spare = envelope({}, {0, 200, 256, 40}, false);
    Env* going = envelope({}, {0, 250, 256, 40}, false);
    going->setEditState(going->getEditState() | GS_ViewControl::kDisposeBit);
    link(source, m);
    vec2 at{10, 10};
    captureLog([&] { source->buildEditMenu(&at, true); });
    std::int32_t sub = -1;
    for (const auto& entry : viewMan->lastMenu)
        if (entry.title == "Magnified View") sub = entry.id;
    ASSERT_GT(sub, 0);
    std::vector<std::pair<std::string, std::uint32_t>> offered;
    for (const auto& entry : viewMan->lastMenu)
        if (entry.menu == sub) offered.emplace_back(entry.title, entry.flags);
    EXPECT_EQ(offered, (std::vector<std::pair<std::string, std::uint32_t>>{
                           {m->getName(), GS_Menu::checkableFlags(true)}, {spare->getName(), 0u}}));

    viewMan->chooser = gs::test::HeadlessViewMan::choose(spare->getName());
    captureLog([&] { source->buildEditMenu(&at, true); });
    EXPECT_EQ(source->getMagnifier(), spare);
    EXPECT_EQ(spare->getMagnifySource(), nullptr);

    viewMan->chooser = nullptr;
    captureLog([&] { m->buildEditMenu(&at, true); });
    for (const auto& entry : viewMan->lastMenu) EXPECT_NE(entry.title, "Magnified View");
}

// --- the magnifier link outlives either end ---------------------------------------------------------

TEST_F(SegmentEnvelopeTest, DestroyingEitherEndClearsTheOthersPointer)
{
    declare();
    const struct {
        const char* why;
        bool sourceFirst;
        bool chosenInMenu;
    } cases[] = {
        {"source goes first", true, false},
        {"magnifier goes first", false, false},
        {"a magnifier chosen in the menu goes first", false, true},
        {"the source of a menu-chosen magnifier goes first", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        declare();
        Env* source = envelope();
        Env* m = envelope({}, {0, 100, 256, 64}, false);
        if (c.chosenInMenu) {
            viewMan->chooser = gs::test::HeadlessViewMan::choose(m->getName());
            vec2 at{10, 10};
            captureLog([&] { source->buildEditMenu(&at, true); });
            viewMan->chooser = nullptr;
        } else {
            link(source, m);
            captureLog([&] { m->setMagnifyStep(source, 8); });
        }
        ASSERT_EQ(source->getMagnifier(), m);
        gs::test::RecordingContext context;
        context.setSize(400, 300);
        if (c.sourceFirst) {
            destroy(source);
            EXPECT_EQ(m->getMagnifySource(), nullptr);
            EXPECT_EQ(&m->record(), &m->ownRecord());
            EXPECT_EQ(m->getMagnifyStep(), -1);
            captureLog([&] { m->draw(&context); });
            doubleClick(40, 130);
            EXPECT_FLOAT_EQ(m->record().startLevel[4], 0);
        } else {
            destroy(m);
            EXPECT_EQ(source->getMagnifier(), nullptr);
            press(40, 30);
            dragTo(250, 30);
            release(250, 30);
            captureLog([&] { source->draw(&context); });
        }
    }
}

// A control deleted in the editor lives on in the history and may return by undo: it keeps its
// link until it is really destroyed.
TEST_F(SegmentEnvelopeTest, AnEditorDeletionKeepsTheLinkUntilTheControlIsGone)
{
    Env* source = envelope({}, {0, 0, 256, 64}, false);
    Env* m = envelope({}, {0, 100, 256, 64}, false);
    link(source, m);
    captureLog([&] {
        m->deleteControl();
        viewMan->checkUndoObjects();
    });
    EXPECT_EQ(source->getMagnifier(), m);
    captureLog([&] { viewMan->undo(); });
    EXPECT_EQ(source->getMagnifier(), m);
    captureLog([&] {
        m->deleteControl();
        viewMan->checkUndoObjects();
        viewMan->flushUndoHistory();
    });
    EXPECT_EQ(source->getMagnifier(), nullptr);
}

}  // namespace
