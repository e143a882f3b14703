// The multi-stage envelope editor: its record and the operations on it, the control's ports,
// envelope choice, layers, pointer and window fitting, the mouse gestures and menus with what
// they send, and its drawing as recorded calls; records from outside that are too large or
// carry counts beyond their slots, and the mouse before the first drawing.
#include "GS_View/Controls/curves/GS_MSEGEnvelope.h"
#include "GS_View/Controls/curves/GS_View_MultiStage.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using MultiStage = GS_View_MultiStage;

// --- the record -----------------------------------------------------------------------------

MSEGEnvelope msegFlat(std::int32_t segments, float spacing = 1)
{
    // Builds a record from the default with `segments` as its count, then gives every slot an x
    // position of its index times `spacing`, including the slots past the count, while y, sCurve
    // and bend keep their defaults. For example, msegFlat(5, 0.5f) puts the points at x = 0, 0.5,
    // 1 and so on, with loop bounds 4 and 12 left from the default.
    MSEGEnvelope e = MSEGEnvelope::makeDefault();
    e.numSegments = segments;
    // Filling all kPointSlots slots, not just 0 .. segments, means a later insert into a
    // 31-segment record still finds increasing x positions beyond the count.
    for (std::int32_t k = 0; k < MSEGEnvelope::kPointSlots; ++k) e.points[k].x = static_cast<float>(k) * spacing;
    return e;
}

// Compares each coordinate separately with an absolute tolerance of 1e-5, so a failure message
// shows which axis is off, labelled with `what`.
void msegExpectNear(vec2 actual, vec2 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

// The fixed layout engine modules read: the default record byte by byte.
TEST(MSEGRecord, DefaultRecordHasTheEngineLayout)
{
    // Reads the first 560 bytes of the record as raw bytes, so the test depends on the memory
    // layout rather than on field names.
    const MSEGEnvelope e = MSEGEnvelope::makeDefault();
    std::array<unsigned char, 560> bytes;
    std::memcpy(bytes.data(), &e, bytes.size());
    // Both readers copy four bytes out with memcpy instead of casting the pointer, which avoids
    // alignment and aliasing trouble when reading from an arbitrary offset.
    auto intAt = [&](std::size_t at) {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto floatAt = [&](std::size_t at) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // Offsets 4, 8 and 12 hold 16, 4 and 12, the numbers the other tests read as the default count
    // and the default loop start and end. The first and fifth ints are zero.
    EXPECT_EQ(intAt(0), 0);
    EXPECT_EQ(intAt(4), 16);
    EXPECT_EQ(intAt(8), 4);
    EXPECT_EQ(intAt(12), 12);
    EXPECT_EQ(intAt(16), 0);
    // Each of the 32 points takes 16 bytes starting at byte 32, in the order x, y, sCurve, bend.
    // By default x equals the index, y and sCurve are 0 and bend is -0.3, so point k's x is at 32
    // + 16k and its bend at 44 + 16k.
    for (std::size_t k = 0; k < 32; ++k) {
        EXPECT_EQ(floatAt(32 + 16 * k), static_cast<float>(k));
        EXPECT_EQ(floatAt(36 + 16 * k), 0.0f);
        EXPECT_EQ(floatAt(40 + 16 * k), 0.0f);
        EXPECT_EQ(floatAt(44 + 16 * k), -0.3f);
    }
    // After 32 × 16 bytes of points, which end at byte 544, the record has 16 more bytes that must
    // all be zero.
    for (std::size_t at = 544; at < 560; ++at) EXPECT_EQ(bytes[at], 0) << at;
}

// The segment shape from (0, 0) to (1, 1): which of the two values shapes it and where the
// control points go; a tie goes to the bend.
TEST(MSEGRecord, SegmentShapesFollowTheLargerValue)
{
    // In each case, point 0 carries the shape values and point 1 carries zeros. The test expects
    // the two inner control points of the cubic and, when `checkMiddle` is set, the curve's value
    // at t = 0.5. For "late change", both controls at (1, 0) give B(0.5) = 0.125·P0 + 0.375·P1 +
    // 0.375·P2 + 0.125·P3 = (0.875, 0.125).
    const struct {
        const char* why;
        float sCurve, bend;
        vec2 c1, c2;
        bool checkMiddle;
        vec2 middle;
    } cases[] = {
        {"straight", 0, 0, {0.33333f, 0.33333f}, {0.66667f, 0.66667f}, true, {0.5f, 0.5f}},
        {"steep ends", 0.5f, 0, {0.166665f, 0.666665f}, {0.833335f, 0.333335f}, true, {0.5f, 0.5f}},
        {"late change", 0, 1, {1, 0}, {1, 0}, true, {0.875f, 0.125f}},
        {"early change", 0, -1, {0, 1}, {0, 1}, true, {0.125f, 0.875f}},
        {"a tie goes to the bend", 0.5f, -0.5f, {0.166665f, 0.666665f}, {0.333335f, 0.833335f}, false, {}},
    };
    // Each case starts from a two-segment record and overwrites its first two points, so only
    // segment 0 is examined. Its shape comes from point 0, the segment's left end.
    for (const auto& c : cases) {
        MSEGEnvelope e = msegFlat(2);
        e.points[0] = {0, 0, c.sCurve, c.bend};
        e.points[1] = {1, 1, 0, 0};
        // segmentCurve returns four points, and the test expects the first and last to be the
        // segment's end points, (0, 0) and (1, 1), whatever the shape values are.
        const std::array<vec2, 4> curve = GS_MSEG::segmentCurve(e, 0);
        msegExpectNear(curve[0], {0, 0}, c.why);
        msegExpectNear(curve[1], c.c1, c.why);
        msegExpectNear(curve[2], c.c2, c.why);
        msegExpectNear(curve[3], {1, 1}, c.why);
        // The tie case has no middle check. Its expected controls, with the first pulled toward
        // the top left and the second close behind, show the bend's shape winning over the
        // equal-sized sCurve.
        if (c.checkMiddle) msegExpectNear(GS_MSEG::evaluateCurve(curve, 0.5f), c.middle, c.why);
    }
}

// Inserting and removing points: the count, where the point lands, and the loop staying on
// the same points.
TEST(MSEGRecord, InsertingAndRemovingKeepTheLoopOnItsPoints)
{
    // Each row can change the default record before the operation. It then gives the operation's
    // expected return value, the expected count and loop bounds afterwards, and an optional check
    // of particular slots. Rows without a setUp start from 16 segments with the loop at 4 .. 12.
    const struct {
        const char* why;
        std::function<void(MSEGEnvelope&)> setUp;
        std::function<bool(MSEGEnvelope&)> op;
        bool result;
        std::int32_t segments, loopStart, loopEnd;
        std::function<void(const MSEGEnvelope&)> check;
    } cases[] = {
        {"full record refuses", [](MSEGEnvelope& e) { e = msegFlat(32); },
         [](MSEGEnvelope& e) { return GS_MSEG::insertPoint(e, 3.5f, 0.5f); }, false, 32, 4, 12, nullptr},
        {"31 segments take one more", [](MSEGEnvelope& e) { e = msegFlat(31); },
         [](MSEGEnvelope& e) { return GS_MSEG::insertPoint(e, 40, 0.5f); }, true, 32, 4, 12,
         [](const MSEGEnvelope& e) { EXPECT_EQ(e.points[32].x, 40.0f); }},
        {"left of the loop start", [](MSEGEnvelope& e) { e.points[1] = {1, 0, 0.25f, 0.5f}; },
         [](MSEGEnvelope& e) { return GS_MSEG::insertPoint(e, 1.5f, 0.75f); }, true, 17, 5, 13,
         [](const MSEGEnvelope& e) {
             const MSEGPoint& p = e.points[2];
             EXPECT_EQ(p.x, 1.5f);
             EXPECT_EQ(p.y, 0.75f);
             EXPECT_EQ(p.sCurve, 0.25f);  // the split segment's shape on both halves
             EXPECT_EQ(p.bend, 0.5f);
             EXPECT_EQ(e.points[3].x, 2.0f);
         }},
        {"removing the loop end", nullptr, [](MSEGEnvelope& e) { GS_MSEG::removePoint(e, 12); return true; }, true, 15,
         4, 11, nullptr},
        {"removing the last point with the loop on it",
         [](MSEGEnvelope& e) { e.loopStart = e.loopEnd = 16; },
         [](MSEGEnvelope& e) { GS_MSEG::removePoint(e, 16); return true; }, true, 15, 15, 15,
         [](const MSEGEnvelope& e) { EXPECT_EQ(e.points[16].x, 16.0f); }},
        {"the removed bytes go to the first slot outside",
         [](MSEGEnvelope& e) { e.points[3] = {3, 0.5f, 0.1f, 0.2f}; },
         [](MSEGEnvelope& e) { GS_MSEG::removePoint(e, 3); return true; }, true, 15, 3, 11,
         [](const MSEGEnvelope& e) {
             EXPECT_EQ(e.points[3].x, 4.0f);
             EXPECT_EQ(e.points[16].y, 0.5f);
             EXPECT_EQ(e.points[16].bend, 0.2f);
         }},
    };
    // SCOPED_TRACE tags every failure inside the loop with the row's text, because the
    // expectations themselves are shared by all rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        MSEGEnvelope e = MSEGEnvelope::makeDefault();
        if (c.setUp) c.setUp(e);
        // Insert reports success as a bool. The remove rows wrap removePoint, which returns
        // nothing, and always return true.
        EXPECT_EQ(c.op(e), c.result);
        EXPECT_EQ(e.numSegments, c.segments);
        EXPECT_EQ(e.loopStart, c.loopStart);
        EXPECT_EQ(e.loopEnd, c.loopEnd);
        if (c.check) c.check(e);
    }
}

// The whole-envelope transforms on points 0 .. numSegments.
TEST(MSEGRecord, TransformsChangeEveryPointOfTheEnvelope)
{
    // Worked values from the rows: unit snap 4 multiplies by 4 and rounds, so 1.13 becomes 4.52,
    // then 5, then 1.25, and 1.12 becomes 4.48, then 4, then 1.0. Value snap 12 takes 0.27 to
    // 3.24, then 3, then 0.25. Upside down maps y to 1 − y and leaves sCurve and bend alone.
    // Halving and doubling scale x only for points 0 .. 16, so slot 17 stays at 17.
    const struct {
        const char* why;
        std::function<bool(MSEGEnvelope&)> op;
        std::vector<std::pair<std::int32_t, MSEGPoint>> expected;  // point index and its value
    } cases[] = {
        {"unit snap 4 rounds to quarters",
         [](MSEGEnvelope& e) { e.points[1].x = 1.13f; e.points[2].x = 1.12f; GS_MSEG::quantiseToSnap(e, 4, 0); return true; },
         {{1, {1.25f, 0, 0, -0.3f}}, {2, {1.0f, 0, 0, -0.3f}}}},
        {"value snap 12",
         [](MSEGEnvelope& e) { e.points[1].y = 0.27f; GS_MSEG::quantiseToSnap(e, 0, 12); return true; },
         {{1, {1, 0.25f, 0, -0.3f}}}},
        {"no snap changes nothing",
         [](MSEGEnvelope& e) { e.points[1].x = 1.13f; GS_MSEG::quantiseToSnap(e, 0, 0); return true; },
         {{1, {1.13f, 0, 0, -0.3f}}}},
        {"upside down keeps the curve values",
         [](MSEGEnvelope& e) { e.points[3].y = 0.25f; GS_MSEG::upsideDown(e); return true; },
         {{3, {3, 0.75f, 0, -0.3f}}, {0, {0, 1, 0, -0.3f}}}},
        {"half size", [](MSEGEnvelope& e) { GS_MSEG::halfSize(e); return true; },
         {{16, {8, 0, 0, -0.3f}}, {17, {17, 0, 0, -0.3f}}}},
        {"double size", [](MSEGEnvelope& e) { GS_MSEG::doubleSize(e); return true; },
         {{16, {32, 0, 0, -0.3f}}, {17, {17, 0, 0, -0.3f}}}},
        {"unit spacing",
         [](MSEGEnvelope& e) { GS_MSEG::halfSize(e); GS_MSEG::unitSpacing(e); return true; },
         {{5, {5, 0, 0, -0.3f}}, {16, {16, 0, 0, -0.3f}}}},
        {"even spacing up to the last point",
         [](MSEGEnvelope& e) { e.numSegments = 4; e.points[4].x = 10; return GS_MSEG::evenSpacing(e); },
         {{1, {2.5f, 0, 0, -0.3f}}, {3, {7.5f, 0, 0, -0.3f}}, {4, {10, 0, 0, -0.3f}}}},
        {"even spacing of one segment does nothing",
         [](MSEGEnvelope& e) { e.numSegments = 1; e.points[1].x = 7; return !GS_MSEG::evenSpacing(e); },
         {{1, {7, 0, 0, -0.3f}}}},
    };
    // Every row starts from the default 16-segment record. The even-spacing row for a single
    // segment returns the negation of evenSpacing's result, so its refusal passes EXPECT_TRUE.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        MSEGEnvelope e = MSEGEnvelope::makeDefault();
        EXPECT_TRUE(c.op(e));
        // Only the listed points are checked, each with all four fields, so a transform that
        // touched sCurve or bend would fail here.
        for (const auto& [k, p] : c.expected) {
            EXPECT_FLOAT_EQ(e.points[k].x, p.x) << k;
            EXPECT_FLOAT_EQ(e.points[k].y, p.y) << k;
            EXPECT_FLOAT_EQ(e.points[k].sCurve, p.sCurve) << k;
            EXPECT_FLOAT_EQ(e.points[k].bend, p.bend) << k;
        }
    }
}

TEST(MSEGRecord, EditFlagsPackModeAndSnaps)
{
    MSEGEnvelope e;
    // Packing mode 2, unit snap 8 and value snap 48 gives 0x300802. The mode is in the low byte, 8
    // is in the second byte (0x08), and 48 is in the third byte (0x30).
    GS_MSEG::writeEditFlags(e, 2, 8, 48);
    EXPECT_EQ(e.editFlags, 0x300802u);
    const struct {
        std::uint32_t flags;
        std::int32_t mode;
        float unit, value;
    } cases[] = {
        {0x300802u, 2, 8, 48},
        {7u, 2, 0, 0},                   // modes above 2 read as 2
        {0xFF80FF83u, 2, 127, 0},        // bits outside the fields are ignored
        {0x000F0301u, 1, 3, 15},
    };
    // The third row shows only the low seven bits of each snap field count: 0xFF in the unit byte
    // reads as 127 and 0x80 in the value byte as 0. Its mode of 3 reads as 2, the same as the 7 of
    // the row before. The last row decodes as mode 1, unit 3, value 15.
    for (const auto& c : cases) {
        e.editFlags = c.flags;
        const GS_MSEG::EditSettings s = GS_MSEG::readEditFlags(e);
        EXPECT_EQ(s.editMode, c.mode) << std::hex << c.flags;
        EXPECT_EQ(s.unitSnap, c.unit) << std::hex << c.flags;
        EXPECT_EQ(s.valueSnap, c.value) << std::hex << c.flags;
    }
}

// A record whose count lies outside 1 .. 32 (a preset, another product's state) is drawn
// and hit-tested with the effective count and left alone by every edit; pasting replaces it.
TEST(MSEGRecord, EditsLeaveARecordWithAnImpossibleCountAlone)
{
    // The counts cover zero, a negative value, one past the 32-segment maximum and a very large
    // value. The loop bounds are set to -7 and 99, outside any valid range, so that every edit
    // below meets an impossible record.
    for (const std::int32_t count : {0, -3, 33, 1000000}) {
        SCOPED_TRACE(count);
        MSEGEnvelope e = MSEGEnvelope::makeDefault();
        e.numSegments = count;
        e.loopStart = -7;
        e.loopEnd = 99;
        const MSEGEnvelope before = e;
        EXPECT_FALSE(GS_MSEG::insertPoint(e, 3, 0.5f));
        GS_MSEG::removePoint(e, 1);
        GS_MSEG::halfSize(e);
        GS_MSEG::upsideDown(e);
        GS_MSEG::straightenAll(e);
        EXPECT_FALSE(GS_MSEG::evenSpacing(e));
        GS_MSEG::quantiseToSnap(e, 4, 12);
        // A byte comparison against the copy taken before the edits shows that none of them wrote
        // to the record, not even partly.
        EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
        // The effective count is 4 for the counts above 32 and 0 for zero or negative counts. Both
        // effective loop indices stay between 0 and that count.
        EXPECT_EQ(GS_MSEG::effectiveSegments(e), count > 32 ? 4 : 0);
        EXPECT_GE(GS_MSEG::effectiveLoopIndex(e, e.loopStart), 0);
        EXPECT_LE(GS_MSEG::effectiveLoopIndex(e, e.loopEnd), GS_MSEG::effectiveSegments(e));
    }
}

// Runs in a child process, so the clipboard is seen as a fresh process has it. Each failing step
// returns its own code: 1 when the clipboard starts out filled, 2 when pasting from it does not
// give a zero count, and 3 when a copy and paste do not reproduce the source byte for byte.
GS_CHILD_SCENARIO(mseg_clipboard_starts_empty)
{
    if (GS_MSEG::isClipboardFilled()) return 1;
    MSEGEnvelope target = MSEGEnvelope::makeDefault();
    GS_MSEG::pasteFromClipboard(target);  // the zeroed clipboard
    // Pasting before any copy must overwrite the target, whose default count is 16, with a count
    // of 0.
    if (target.numSegments != 0) return 2;
    MSEGEnvelope source = msegFlat(7);
    source.loopStart = 2;
    source.editFlags = 0x300802u;
    // The source carries a changed loop start and packed edit flags, so the byte comparison at
    // step 3 also covers the header fields, not just the points.
    GS_MSEG::copyToClipboard(source);
    GS_MSEG::pasteFromClipboard(target);
    if (!GS_MSEG::isClipboardFilled() || std::memcmp(&target, &source, sizeof target) != 0) return 3;
    return 0;
}

// The clipboard starts empty in every process and, once filled, hands all 560 bytes over.
TEST(MSEGRecord, TheClipboardStartsEmptyAndCopiesTheWholeRecord)
{
    // The clipboard belongs to the process, and other tests in this binary may already have filled
    // it, so the check runs in a child. The child's output and error streams are printed if it
    // fails.
    const gs::test::ChildResult result = gs::test::runChild("mseg_clipboard_starts_empty");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// --- the control ----------------------------------------------------------------------------

// A graphic of a fixed size that draws nothing: the edit-mode buttons' slots.
class MsegPlainGraphic : public gs::test::PlainGraphic {
public:
    // The base is constructed with a null pointer and 0, then given the size the button layout
    // reads for its width and height.
    MsegPlainGraphic(float w, float h) : PlainGraphic(nullptr, 0)
    {
        setWidth(w);
        setHeight(h);
    }
    // Records each rectangle and alpha it is drawn with instead of painting, so a test can check
    // where a button went and whether it was dimmed.
    void draw(GS_Context*, const GS_Rect& rect, std::int32_t, std::int32_t, float, float, float alpha) override
    {
        drawn.push_back({rect, alpha});
    }
    std::vector<std::pair<GS_Rect, float>> drawn;
};

// A fixture whose helpers declare envelope and phase parameters on the fake view, place and
// connect the editor, give it colours, draw it into a recording context and decode the records
// written back. envParams and phaseParams map envelope numbers 0 .. 7 to the view's parameter
// indices for those helpers.
class MultiStageTest : public gs::test::ControlFixture<gs::test::FakeView> {
public:
    // The gesture tables' steps reach the fixture through a reference.
    using ControlFixture::dragOn;
    using ControlFixture::pressOn;
    using ControlFixture::releaseOn;
    using ControlFixture::view;
    using ControlFixture::viewMan;

protected:
    // The colour objects are freed only after the base teardown, because the control was handed
    // raw pointers to them in colour().
    void TearDown() override
    {
        ControlFixture::TearDown();
        colourObjects.clear();
    }
    // Envelope parameters "Env1" .. "Env<count>" of `bytes` holding `record`, and phase meters.
    void declare(std::int32_t count = 1, const MSEGEnvelope& record = MSEGEnvelope::makeDefault(), float bytes = 560)
    {
        // Envelope e gets parameter "Env<e+1>" of the envelope type with `bytes` as its size. It
        // is seeded with the record, but with no more bytes than the smaller of the record and
        // that size. Its meter "Ph<e+1>" goes into the slot with the same index. `count` must not
        // exceed the 8 slots of the index arrays.
        for (std::int32_t e = 0; e < count; ++e) {
            const std::string n = std::to_string(e + 1);
            envParams[static_cast<std::size_t>(e)] =
                view->addParameter(module, ("Env" + n).c_str(), ("Envelope " + n).c_str(), k_multiStageEnvelope, 0, bytes, 0);
            // For a stated size of 561 only the record's 560 bytes exist to copy. For a smaller
            // size only its leading bytes are stored, which is how later tests build parameters
            // too large or too small for the record.
            view->setBytes(envParams[static_cast<std::size_t>(e)], &record, std::min<std::size_t>(sizeof record, static_cast<std::size_t>(bytes)));
            phaseParams[static_cast<std::size_t>(e)] =
                view->addParameter(module, ("Ph" + n).c_str(), ("Phase " + n).c_str(), k_meter, 0, 128, -1);
        }
    }
    // Places the editor and, unless told not to, connects envelope 0. The view's writes are
    // cleared afterwards, so that later calls to sent() see only what the test's own actions
    // produced and not anything sent while connecting.
    MultiStage* editor(GS_Rect rect = {0, 0, 400, 200}, bool connect = true)
    {
        MultiStage* m = place<MultiStage>("MultiStage", rect);
        if (m != nullptr && connect)
            captureLog([&] { m->connectParameterPort(MultiStage::envelopePort(0), &view->record(envParams[0])); });
        view->writes.clear();
        return m;
    }
    // The colour is created with a null owner and the slot name as its name, and kept alive in
    // colourObjects so that the pointer handed to the control stays valid.
    GS_Colour* colour(MultiStage* m, const char* slot, std::uint32_t rgba)
    {
        colourObjects.push_back(std::make_unique<GS_Colour>(nullptr, slot, rgba));
        m->setColourForSlotName(colourObjects.back().get(), slot);
        return colourObjects.back().get();
    }
    // Every colour slot gets a colour of its own.
    void colourAll(MultiStage* m)
    {
        // The first colour is 0x10203040, and each later one adds 1 to each of the top three
        // bytes. Every slot therefore gets a separate object, and recorded draws can be told apart
        // by their paint pointer.
        std::uint32_t rgba = 0x10203040u;
        for (std::int32_t s = 0; s < m->getNumColours(); ++s, rgba += 0x01010100u) colour(m, m->getColourSlotName(s), rgba);
    }
    std::unique_ptr<gs::test::RecordingContext> drawn(MultiStage* m)
    {
        // The recording context is always 400 × 300, whatever the control's bounds, and the
        // control draws into it once. The context is returned so that its recorded lines, rects,
        // fills, curves and texts can be inspected.
        auto context = std::make_unique<gs::test::RecordingContext>();
        context->setSize(400, 300);
        m->draw(context.get());
        return context;
    }
    // The records sent to envelope parameter `e`.
    std::vector<MSEGEnvelope> sent(std::int32_t e = 0) const
    {
        // Only writes to the chosen envelope's parameter are decoded. Each one is expected to
        // carry exactly 560 bytes, and at most the record's size is copied, so a short or long
        // write still yields a record to compare.
        std::vector<MSEGEnvelope> out;
        for (const auto& [index, bytes] : view->writes) {
            if (index != envParams[static_cast<std::size_t>(e)]) continue;
            EXPECT_EQ(bytes.size(), 560u);
            MSEGEnvelope r;
            std::memcpy(&r, bytes.data(), std::min(bytes.size(), sizeof r));
            out.push_back(r);
        }
        return out;
    }
    // Eight slots, one for each envelope port MSEG1 .. MSEG8. Unused slots stay 0.
    std::array<std::int32_t, 8> envParams{};
    std::array<std::int32_t, 8> phaseParams{};
    std::vector<std::unique_ptr<GS_Colour>> colourObjects;
};

TEST_F(MultiStageTest, ItIsMadeWithItsPortsSlotsAndNoScriptRecordsOfItsOwn)
{
    // Unlike editor(), this places the control without connecting anything, to see it exactly as
    // created.
    MultiStage* m = place<MultiStage>("MultiStage", {0, 0, 200, 100});
    ASSERT_NE(m, nullptr);
    // rfind at position 0 tests that the generated name starts with "MultiStage ".
    EXPECT_EQ(std::string(m->getName()).rfind("MultiStage ", 0), 0u) << m->getName();
    const char* portNames[] = {"MSEG1", "MSEG2", "MSEG3", "MSEG4", "Phase1", "Phase2", "Phase3", "Phase4",
                               "MSEG5", "MSEG6", "MSEG7", "MSEG8", "Phase5", "Phase6", "Phase7", "Phase8"};
    // The ports come in blocks of four: MSEG1–4, Phase1–4, MSEG5–8, Phase5–8. This is why the
    // tests reach ports through envelopePort and phasePort rather than plain indices, apart from
    // ports 0 .. 2, which are MSEG1 .. MSEG3.
    ASSERT_EQ(m->getNumPorts(), 16);
    for (std::int32_t i = 0; i < 16; ++i) {
        const GS_ViewControl_PortDescriptor* d = m->getPortDescriptor(i);
        EXPECT_STREQ(d->name, portNames[i]);
        // The port's first type is the envelope type exactly when its name begins with "MSEG", and
        // the meter type otherwise.
        EXPECT_EQ(d->types[0], std::string(portNames[i]).rfind("MSEG", 0) == 0 ? k_multiStageEnvelope : k_meter);
    }
    EXPECT_EQ(m->getNumColours(), 14);
    EXPECT_STREQ(m->getColourSlotName(13), "Fill");
    // Five graphic slots. Slots 1 to 3 hold the edit-mode buttons in a later test, and slot 4 is
    // named "MultiEnv".
    EXPECT_EQ(m->getNumGraphics(), 5);
    EXPECT_STREQ(m->getGraphicSlotName(4), "MultiEnv");
    EXPECT_TRUE(m->wantsTimer());
    EXPECT_EQ(gs::test::ownPropertyRecords(m), "");

    // Setting a script property creates the control's first own property record. The records are
    // then applied to a second editor, which must come out with the same name, id and value.
    captureLog([&] { m->setProperty("dot shape", 0, "circle"); });
    const std::string records = gs::test::ownPropertyRecords(m);
    EXPECT_NE(records.find("name='dot shape'"), std::string::npos) << records;
    EXPECT_NE(records.find("value='circle'"), std::string::npos) << records;
    MultiStage* copy = place<MultiStage>("MultiStage", {0, 110, 200, 100});
    gs::test::applyPropertyRecords(copy, records);
    const std::string copied = gs::test::ownPropertyRecords(copy);
    EXPECT_NE(copied.find("name='dot shape' id='0' value='circle'"), std::string::npos) << copied;
}

// The envelope edited first is the lowest connected one, whatever the order of connecting.
TEST_F(MultiStageTest, TheLowestConnectedEnvelopeIsEdited)
{
    // Each row lists envelopes in the order they are connected and the expected current envelope
    // after each connection. For example, connecting 5, then 6, then 4 gives 5, 5, 4: a higher
    // envelope never takes over, and a lower one always does.
    const struct {
        std::vector<std::int32_t> envelopes;  // connected in this order
        std::vector<std::int32_t> current;    // after each
    } cases[] = {
        {{2, 0}, {2, 0}},
        {{0, 2}, {0, 0}},
        {{5, 6, 4}, {5, 5, 4}},
    };
    for (const auto& c : cases) {
        // Each row starts over with fresh() and eight declared envelopes, and the editor is left
        // unconnected so that the row's connections are the only ones.
        fresh();
        declare(8);
        MultiStage* m = editor({0, 0, 200, 100}, false);
        for (std::size_t k = 0; k < c.envelopes.size(); ++k) {
            const std::int32_t e = c.envelopes[k];
            captureLog([&] { m->connectParameterPort(MultiStage::envelopePort(e), &view->record(envParams[static_cast<std::size_t>(e)])); });
            EXPECT_EQ(m->getCurrentEnvelope(), c.current[k]) << "after connecting envelope " << e;
        }
    }
}

// Values arriving: the record replaced, edit settings read from the current envelope, the
// control's own echo ignored, a null value refused in the log.
TEST_F(MultiStageTest, ValuesReplaceTheirEnvelopeAndSettingsFollowTheCurrentOne)
{
    // Envelope 2 is seeded with edit flags for mode 2, unit snap 4 and value snap 12 before it is
    // connected, so its settings are read at connection time. Envelope 5 is connected afterwards
    // and does not become current.
    declare(8);
    MultiStage* m = editor({0, 0, 200, 100}, false);
    MSEGEnvelope third = msegFlat(5);
    GS_MSEG::writeEditFlags(third, 2, 4, 12);
    view->setBytes(envParams[2], &third, sizeof third);
    captureLog([&] { m->connectParameterPort(MultiStage::envelopePort(2), &view->record(envParams[2])); });
    EXPECT_EQ(m->getEditMode(), 2);
    captureLog([&] { m->connectParameterPort(MultiStage::envelopePort(5), &view->record(envParams[5])); });

    MSEGEnvelope fifth = msegFlat(9);
    GS_MSEG::writeEditFlags(fifth, 0, 8, 48);
    // A value arriving for envelope 5 replaces that envelope's record, here a 9-segment one with
    // mode 0 and snaps 8 and 48. The settings still show 2, 4 and 12 because they are read only
    // from the current envelope, 2.
    captureLog([&] { m->setParameterValue(MultiStage::envelopePort(5), &fifth); });
    EXPECT_EQ(m->envelope(5).numSegments, 9);
    EXPECT_EQ(m->getEditMode(), 2);  // from envelope 2, the current one
    EXPECT_EQ(m->getUnitSnap(), 4);
    EXPECT_EQ(m->getValueSnap(), 12);

    const MSEGEnvelope own = m->envelope(5);
    // Passes the control's own stored record back as the value, the echo it gets from its own
    // send. The bytes are compared afterwards to show nothing changed.
    m->setParameterValue(MultiStage::envelopePort(5), &m->envelope(5));
    EXPECT_EQ(std::memcmp(&own, &m->envelope(5), sizeof own), 0);

    // A null value is refused, and the exact log line names the method and its parameters.
    const std::string out = captureLog([&] { m->setParameterValue(MultiStage::envelopePort(5), nullptr); });
    EXPECT_EQ(out, "GS_View_MultiStage::setParameterValue ( int inNumPort, void* inValue ) value NULL\n");
    // Envelope 7 was declared but never connected. A non-null value for it logs the same "value
    // NULL" refusal and leaves its default 16 segments untouched.
    const std::string unbound = captureLog([&] { m->setParameterValue(MultiStage::envelopePort(7), &fifth); });
    EXPECT_NE(unbound.find("value NULL"), std::string::npos);
    EXPECT_EQ(m->envelope(7).numSegments, 16);
    // A null value on a phase port is ignored without a log line.
    EXPECT_EQ(captureLog([&] { m->setParameterValue(MultiStage::phasePort(1), nullptr); }), "");
}

// A parameter stating more bytes than the record holds is refused at connection; a smaller
// one fills the record's first bytes only.
TEST_F(MultiStageTest, ParametersLargerThanTheRecordAreRefused)
{
    // The first envelope parameter states 561 bytes, one more than the record. A second, separate
    // parameter states only 20 bytes and holds the first 20 bytes of a 7-segment record.
    declare(1, msegFlat(3), 561);
    MSEGEnvelope small = msegFlat(7);
    const std::int32_t smaller = view->addParameter(module, "Short", "Short Env", k_multiStageEnvelope, 0, 20, 0);
    view->setBytes(smaller, &small, 20);
    MultiStage* m = editor({0, 0, 200, 100}, false);
    const std::string log =
        captureLog([&] { m->connectParameterPort(0, &view->record(envParams[0])); });
    // The refusal message names the port, the parameter's label and both sizes. After it the port
    // has no parameter info, and the envelope keeps its default count of 16.
    EXPECT_NE(log.find("MultiStage::connectParameterPort MSEG1: parameter Envelope 1 is 561 bytes, record holds 560"),
              std::string::npos)
        << log;
    EXPECT_EQ(m->getParamInfo(0), nullptr);
    EXPECT_EQ(m->envelope(0).numSegments, 16);

    // Port 1 is MSEG2. The 20 bytes copied cover the header, so the count 7 arrives, while the
    // points, which start at byte 32, keep whatever the control's record held.
    captureLog([&] { m->connectParameterPort(1, &view->record(smaller)); });
    EXPECT_EQ(m->envelope(1).numSegments, 7);
    EXPECT_EQ(m->envelope(1).points[0].bend, -0.3f);  // beyond the 20 bytes: the default
    EXPECT_EQ(m->envelope(1).points[2].x, 2.0f);
}

TEST_F(MultiStageTest, LayersChooseTheEnvelopeAndMessage35MarksItInUse)
{
    declare(8);
    MultiStage* m = editor({0, 0, 200, 100}, false);
    // Envelopes 0 to 2 are connected, so 0 is current. Setting the layer offset to 2 and then
    // showing layers 3 and 5 makes envelope 1 current, and hiding layer 3 again does not change
    // it.
    for (std::int32_t e : {0, 1, 2}) m->connectParameterPort(MultiStage::envelopePort(e), &view->record(envParams[static_cast<std::size_t>(e)]));
    captureLog([&] { m->setProperty("layerOffset", 0, "2"); });
    captureLog([&] { m->setVisible(true, 1u << 3 | 1u << 5, false); });
    EXPECT_EQ(m->getCurrentEnvelope(), 1);
    captureLog([&] { m->setVisible(false, 1u << 3, false); });  // layer 0: envelope -2
    EXPECT_EQ(m->getCurrentEnvelope(), 1);

    const struct {
        const char* name;
        std::int32_t value;
        std::int32_t envelope;
        bool active;
    } cases[] = {
        {"MSEG3", 1, 2, true}, {"MSEG3", 0, 2, false}, {"MSEG5", 1, 4, false},  // not connected
        {"MSEG30", 1, 2, false}, {"LFO1", 1, 0, false},
    };
    // Each row sends a mod-source usage message carrying a name and a flag, then checks one
    // envelope's in-use state. "MSEG3" with 1 and then 0 turns envelope 2 on and off. "MSEG5"
    // names an unconnected envelope, and "MSEG30" and "LFO1" mark nothing.
    for (const auto& c : cases) {
        char text[16];
        // The name is copied into a writable buffer for each message, since sendToHost takes a
        // plain char pointer.
        std::strcpy(text, c.name);
        captureLog([&] { viewMan->getRootControl()->sendToHost(0x800, GS_Message::kModSourceUsage, c.value, text); });
        EXPECT_EQ(m->isActive(c.envelope), c.active) << c.name << " " << c.value;
    }
}

// The pointer follows the current envelope's meter: coarse moves above 0.1 unit, fine above
// 0.02; nothing while hidden, off or without a meter.
TEST_F(MultiStageTest, ThePointerFollowsTheMeterInSteps)
{
    declare(1);
    MultiStage* m = editor({0, 0, 200, 100});
    // Before any meter is connected, a timer tick leaves the phase at -1.
    m->timer();
    EXPECT_EQ(m->getPhase(), -1);  // no meter connected
    captureLog([&] { m->connectParameterPort(MultiStage::phasePort(0), &view->record(phaseParams[0])); });
    const struct {
        float meter;
        float shown;
    } coarse[] = {{2.0f, 2.0f}, {2.08f, 2.0f}, {2.2f, 2.2f}, {-1.0f, -1.0f}};
    // In the coarse mode the shown phase moves only when the meter differs from it by more than
    // 0.1. 2.08 is 0.08 from the shown 2.0 and is ignored, while 2.2 and -1.0 are both taken.
    for (const auto& c : coarse) {
        view->setValue(phaseParams[0], c.meter);
        m->timer();
        EXPECT_FLOAT_EQ(m->getPhase(), c.shown) << c.meter;
    }
    // The chooser answers the envelope menu that a Control-press on empty space opens, so the
    // press selects "Pointer fine", which is pointer mode 2.
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Pointer fine");
    pressOn(m, 100, 40, GS_Modifiers::kControl);
    EXPECT_EQ(m->getPointerMode(), 2);
    const struct {
        float meter;
        float shown;
    } fine[] = {{3.0f, 3.0f}, {3.02f, 3.0f}, {3.03f, 3.03f}};
    // In the fine mode the threshold is 0.02. 3.02 is exactly 0.02 from the shown 3.0 and is
    // ignored, while 3.03 differs by 0.03 and is taken.
    for (const auto& c : fine) {
        view->setValue(phaseParams[0], c.meter);
        m->timer();
        EXPECT_FLOAT_EQ(m->getPhase(), c.shown) << c.meter;
    }
    // With the control hidden on every layer, the timer stops updating the pointer, and the
    // meter's 9.0 never shows.
    captureLog([&] { m->setVisible(false, GS_ViewControl::kAllLayers, false); });
    view->setValue(phaseParams[0], 9.0f);
    m->timer();
    EXPECT_FLOAT_EQ(m->getPhase(), 3.03f);
}

// Fitting the window to whole pixels per unit, at least one pixel per unit on any width, and
// an envelope area set from the bounds before any drawing.
TEST_F(MultiStageTest, TheWindowFitsWholePixelsPerUnit)
{
    declare(1);
    const struct {
        GS_Rect bounds;
        float lastX;
        float range;
    } cases[] = {
        {{0, 0, 200, 100}, 16, 15.833333f},
        {{0, 0, 400, 200}, 16, 16.25f},
        {{0, 0, 400, 200}, 2.3f, 4.0f * (390.0f / 4) / 98},
        {{0, 0, 400, 200}, 9.5f, 10.0f * 39 / 39},
        {{0, 0, 14, 100}, 128, 4},  // 4 pixels wide: one pixel per unit
    };
    // Worked fits: on the 190-pixel area of the 200-wide editor, 16 units need 11.875 px per unit,
    // which becomes 12, so the window spans 190/12 = 15.8333 units. On 390 pixels, 24.375 becomes
    // 24, giving 16.25. Ending at 2.3 still yields a 4-unit window, where 97.5 becomes 98 px,
    // giving 390/98 units.
    for (const auto& c : cases) {
        fresh();
        MSEGEnvelope record = MSEGEnvelope::makeDefault();
        record.points[16].x = c.lastX;
        declare(1, record);
        MultiStage* m = editor(c.bounds);
        // Until the double-click asks for a fit, the range stays at the default 16. The envelope
        // area is already set from the bounds, 5 pixels in from each side.
        EXPECT_EQ(m->getRange(), 16);  // unfitted until asked
        EXPECT_EQ(m->getEnvelopeArea().width, c.bounds.width - 10);
        // A double-click in the middle of the control fits the window. The test checks that the
        // new range is finite and that fitting sends no record.
        doubleClick(c.bounds.x + c.bounds.width / 2, c.bounds.y + 50);
        EXPECT_NEAR(m->getRange(), c.range, 1e-4f) << c.bounds.width << " " << c.lastX;
        EXPECT_TRUE(std::isfinite(m->getOffset()));
        EXPECT_TRUE(sent().empty());
    }
}

// The gestures of the mouse on a 400 × 200 editor after one drawing (area (5, 12, 390, 172),
// 16 units: px(x) = 5 + 24.375 x, py(y) = 184 - 172 y) with the default record connected.
TEST_F(MultiStageTest, MouseGesturesEditTheRecordAndSendIt)
{
    // Worked positions from the mapping above: point 5 sits at 5 + 5 × 24.375 = 126.875, the
    // middle of segment 2 at 65.9375, point 3 at 78.125 and point 16 at 395. The pixel (200, 98)
    // maps to x = 195/24.375 = 8 and y = (184 − 98)/172 = 0.5. Each row gives a gesture, the
    // number of records it must send and a check of the final record.
    const struct {
        const char* why;
        std::function<void(MultiStageTest&, MultiStage*)> gesture;
        std::size_t sends;
        std::function<void(MultiStage*, const MSEGEnvelope&)> check;
    } cases[] = {
        {"Command-press inserts a point",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 200, 98, GS_Modifiers::kCommand); }, 1,
         [](MultiStage*, const MSEGEnvelope& e) {
             EXPECT_EQ(e.numSegments, 17);
             EXPECT_EQ(e.loopEnd, 13);
             EXPECT_FLOAT_EQ(e.points[9].x, 8.0f);
             EXPECT_FLOAT_EQ(e.points[9].y, 0.5f);
             EXPECT_FLOAT_EQ(e.points[9].bend, -0.3f);
             EXPECT_FLOAT_EQ(e.points[17].x, 16.0f);
         }},
        {"Command and Control away from the points insert a point, and open no menu",
         [](MultiStageTest& t, MultiStage* m) {
             t.pressOn(m, 200, 98, GS_Modifiers::kCommand | GS_Modifiers::kControl);
             EXPECT_EQ(t.viewMan->menusRun, 0);
         },
         1, [](MultiStage*, const MSEGEnvelope& e) { EXPECT_EQ(e.numSegments, 17); EXPECT_FLOAT_EQ(e.points[9].x, 8.0f); }},
        {"Command and Control on segment 2 insert a point rather than bend it",
         [](MultiStageTest& t, MultiStage* m) {
             t.pressOn(m, 65.9375f, 184, GS_Modifiers::kCommand | GS_Modifiers::kControl);
             EXPECT_EQ(m->getMode(), MultiStage::kModeNone);
         },
         1,
         [](MultiStage*, const MSEGEnvelope& e) {
             EXPECT_EQ(e.numSegments, 17);
             EXPECT_FLOAT_EQ(e.points[3].x, 2.5f);
             EXPECT_FLOAT_EQ(e.points[3].y, 0.0f);
         }},
        {"dragging point 5",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 126.875f, 184); t.dragOn(m, 140, 98); t.releaseOn(m, 140, 98); }, 2,
         [](MultiStage*, const MSEGEnvelope& e) {
             EXPECT_NEAR(e.points[5].x, 5.538462f, 1e-5f);
             EXPECT_FLOAT_EQ(e.points[5].y, 0.5f);
         }},
        {"dragging point 5 with unit snap 4",
         [](MultiStageTest& t, MultiStage* m) {
             t.viewMan->chooser = gs::test::HeadlessViewMan::choose("Unit snap 4");
             t.pressOn(m, 200, 60, GS_Modifiers::kControl);
             t.viewMan->chooser = nullptr;
             t.view->writes.clear();
             t.pressOn(m, 126.875f, 184);
             t.dragOn(m, 140, 98);
             t.releaseOn(m, 140, 98);
         },
         2, [](MultiStage*, const MSEGEnvelope& e) { EXPECT_FLOAT_EQ(e.points[5].x, 5.5f); }},
        {"Shift holds the snap off",
         [](MultiStageTest& t, MultiStage* m) {
             t.viewMan->chooser = gs::test::HeadlessViewMan::choose("Unit snap 4");
             t.pressOn(m, 200, 60, GS_Modifiers::kControl);
             t.viewMan->chooser = nullptr;
             t.view->writes.clear();
             t.pressOn(m, 126.875f, 184, GS_Modifiers::kShift);
             t.dragOn(m, 140, 98);
             t.releaseOn(m, 140, 98);
         },
         2, [](MultiStage*, const MSEGEnvelope& e) { EXPECT_NEAR(e.points[5].x, 5.538462f, 1e-5f); }},
        {"bending segment 2 by dragging up",
         [](MultiStageTest& t, MultiStage* m) {
             t.pressOn(m, 65.9375f, 184);
             t.dragOn(m, 65.9375f, 174);
             const std::string log = captureLog([&] {
                 vec2 p{65.9375f, 174};
                 m->mouseUp(&p, 0);
             });
             EXPECT_NE(log.find("mode 3"), std::string::npos) << log;
             EXPECT_NE(log.find("didMouse 1"), std::string::npos) << log;
         },
         2,
         [](MultiStage*, const MSEGEnvelope& e) {
             EXPECT_NEAR(e.points[2].bend, -0.2f, 1e-6f);
             EXPECT_EQ(e.points[2].sCurve, 0);
         }},
        {"a click on a segment straightens it",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 65.9375f, 184); t.releaseOn(m, 65.9375f, 184); }, 1,
         [](MultiStage*, const MSEGEnvelope& e) {
             EXPECT_EQ(e.points[2].bend, 0);
             EXPECT_EQ(e.points[3].bend, -0.3f);
         }},
        {"with Option every segment",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 65.9375f, 184, GS_Modifiers::kOption); t.releaseOn(m, 65.9375f, 184); }, 1,
         [](MultiStage*, const MSEGEnvelope& e) {
             for (std::int32_t k = 0; k < 16; ++k) EXPECT_EQ(e.points[k].bend, 0) << k;
             EXPECT_EQ(e.points[16].bend, -0.3f);  // the last point shapes no segment
         }},
        {"zooming out by dragging up on empty space",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 200, 60); t.dragOn(m, 200, 44); t.releaseOn(m, 200, 44); }, 1,
         [](MultiStage* m, const MSEGEnvelope& e) {
             EXPECT_EQ(e.numSegments, 16);
             EXPECT_EQ(m->getTargetRange(), 17);
             EXPECT_EQ(m->getTargetOffset(), 0);
             EXPECT_NEAR(m->getRange(), 16.956522f, 1e-5f);
         }},
        {"moving the loop start marker",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 99.5f, 5); t.dragOn(m, 163.4375f, 5); t.releaseOn(m, 163.4375f, 5); }, 2,
         [](MultiStage*, const MSEGEnvelope& e) {
             EXPECT_EQ(e.loopStart, 6);
             EXPECT_EQ(e.loopEnd, 12);
         }},
        {"Command-press on point 0 removes nothing but sends",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 5, 184, GS_Modifiers::kCommand); t.releaseOn(m, 5, 184); }, 2,
         [](MultiStage*, const MSEGEnvelope& e) { EXPECT_EQ(e.numSegments, 16); }},
        {"Command-press on point 3 removes it",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 78.125f, 184, GS_Modifiers::kCommand); t.releaseOn(m, 78.125f, 184); }, 2,
         [](MultiStage*, const MSEGEnvelope& e) {
             EXPECT_EQ(e.numSegments, 15);
             EXPECT_EQ(e.points[3].x, 4.0f);
         }},
        {"dragging point 0 changes only its level",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 5, 184); t.dragOn(m, 60, 98); t.releaseOn(m, 60, 98); }, 2,
         [](MultiStage*, const MSEGEnvelope& e) {
             EXPECT_EQ(e.points[0].x, 0);
             EXPECT_FLOAT_EQ(e.points[0].y, 0.5f);
         }},
        {"the last point moves right",
         [](MultiStageTest& t, MultiStage* m) { t.pressOn(m, 395, 184); t.dragOn(m, 399, 184); t.releaseOn(m, 399, 184); }, 2,
         [](MultiStage*, const MSEGEnvelope& e) { EXPECT_NEAR(e.points[16].x, 16.0f + 4 / 24.375f, 1e-4f); }},
    };
    // Every row starts from a fresh view with the default record connected and draws once, so the
    // area and window are set before the gesture. It then checks the send count and that the last
    // record sent equals the control's copy.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        declare(1);
        MultiStage* m = editor();
        ASSERT_NE(m, nullptr);
        drawn(m);
        c.gesture(*this, m);
        const std::vector<MSEGEnvelope> records = sent();
        EXPECT_EQ(records.size(), c.sends);
        // The check gets the record kept by the control rather than the last one sent. The byte
        // comparison below ties the two together whenever anything was sent.
        c.check(m, m->envelope(0));
        if (!records.empty()) {
            EXPECT_EQ(std::memcmp(&records.back(), &m->envelope(0), sizeof(MSEGEnvelope)), 0);
        }
    }
}

// Both cases are refusals. With one segment, a Command-press on the last point at x 16 would leave
// no segment. With 32 segments spaced 0.5 apart, a Command-press on empty space finds no free slot
// for a new point.
TEST_F(MultiStageTest, CommandPressWithOneSegmentLeftOrAFullRecordDoesNothing)
{
    for (const std::int32_t segments : {1, 32}) {
        fresh();
        MSEGEnvelope record = msegFlat(segments, segments == 1 ? 16.0f : 0.5f);
        // The loop is put on point 0 so that it lies inside both records, whose counts differ.
        record.loopStart = record.loopEnd = 0;
        declare(1, record);
        MultiStage* m = editor();
        drawn(m);
        const float x = segments == 1 ? 395.0f : 200.0f;
        const float y = segments == 1 ? 184.0f : 60.0f;
        bool taken = true;
        captureLog([&] {
            vec2 p{x, y};
            taken = m->mouseDown(&p, GS_Modifiers::kCommand);
        });
        // The refused press returns false from mouseDown, and the record is neither sent nor
        // changed.
        EXPECT_FALSE(taken) << segments;
        EXPECT_TRUE(sent().empty()) << segments;
        EXPECT_EQ(m->envelope(0).numSegments, segments);
    }
}

// The edit-mode buttons exist where their graphics are; the chosen one does nothing.
TEST_F(MultiStageTest, EditModeButtonsChooseTheModeAndSendIt)
{
    declare(1);
    MultiStage* m = editor();
    // Three 20 × 12 buttons go into graphic slots 1 to 3. Button k is drawn at x = 10 + 20k and y
    // = 200 − 12 − 3 = 185, so button 0 spans 10 .. 30 and button 2 spans 50 .. 70.
    MsegPlainGraphic b0(20, 12), b1(20, 12), b2(20, 12);
    MsegPlainGraphic* buttons[] = {&b0, &b1, &b2};
    for (std::int32_t k = 0; k < 3; ++k) m->setGraphic(buttons[k], 1 + k);
    // The "alpha icon off" property value 40 shows up as the alpha 0.4 used for the buttons that
    // are not chosen.
    captureLog([&] { m->setProperty("alpha icon off", 0, "40"); });
    drawn(m);
    ASSERT_EQ(b1.drawn.size(), 1u);
    EXPECT_EQ(b1.drawn[0].first.x, 30);   // 10 + k × width
    EXPECT_EQ(b1.drawn[0].first.y, 185);  // 200 - 12 - 3
    EXPECT_FLOAT_EQ(b1.drawn[0].second, 0.4f);
    ASSERT_EQ(b0.drawn.size(), 1u);
    EXPECT_FLOAT_EQ(b0.drawn[0].second, 1.0f);  // the chosen mode 0

    click(15, 190);  // button 0, chosen already
    EXPECT_TRUE(sent().empty());
    // Choosing mode 2 sends one record whose edit flags are just 2, since both snaps are still
    // off.
    click(55, 190);  // button 2
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(m->getEditMode(), 2);
    EXPECT_EQ(sent()[0].editFlags, 2u);
    // The buttons are stack objects, so their slots are emptied before the test returns and the
    // objects are destroyed.
    for (std::int32_t k = 0; k < 3; ++k) m->setGraphic(nullptr, 1 + k);
}

// Edit mode 1 moves the later points with the dragged one, each stopping at 128.
TEST_F(MultiStageTest, EditModeOneMovesTheLaterPointsAlong)
{
    MSEGEnvelope record = MSEGEnvelope::makeDefault();
    // Mode 1 is set in the record's own edit flags, and the last point is moved to 127.5 so that a
    // one-unit move would carry it past 128.
    GS_MSEG::writeEditFlags(record, 1, 0, 0);
    record.points[16].x = 127.5f;
    declare(1, record);
    MultiStage* m = editor();
    drawn(m);
    pressOn(m, 126.875f, 184);  // point 5
    // 151.25 is px(6), so point 5 moves one unit right. Points 5 .. 15 each gain one unit, and
    // point 16 would reach 128.5 but stops at 128. Point 4, before the dragged point, stays where
    // it is.
    dragOn(m, 151.25f, 184);    // one unit right
    releaseOn(m, 151.25f, 184);
    const MSEGEnvelope& e = m->envelope(0);
    EXPECT_FLOAT_EQ(e.points[4].x, 4);
    EXPECT_FLOAT_EQ(e.points[5].x, 6);
    EXPECT_FLOAT_EQ(e.points[15].x, 16);
    EXPECT_FLOAT_EQ(e.points[16].x, 128);
}

// Right presses: on a segment a bend, on a point the point menu (also with Command held),
// elsewhere the envelope menu.
TEST_F(MultiStageTest, RightPressesOpenTheMenuOfWhatTheyHit)
{
    declare(1);
    MultiStage* m = editor();
    drawn(m);
    // A Control-press on a segment starts a bend instead of opening a menu.
    press(65.9375f, 184, GS_Modifiers::kControl);
    EXPECT_EQ(viewMan->menusRun, 0);
    EXPECT_EQ(m->getMode(), MultiStage::kModeBend);
    release(65.9375f, 184);

    auto titles = [&] {
        std::vector<std::string> out;
        for (const gs::test::MenuEntry& e : viewMan->lastMenu) out.push_back(e.title);
        return out;
    };
    // With Control and Command on point 5, which lies inside the loop, the menu offers removal and
    // both loop bounds. The first item's id is built from 30 and the point index 5.
    pressOn(m, 126.875f, 184, GS_Modifiers::kControl | GS_Modifiers::kCommand);  // point 5
    EXPECT_EQ(titles(), (std::vector<std::string>{"remove point", "loop start", "loop end"}));
    EXPECT_EQ(viewMan->lastMenu[0].id, GS_MenuItemId::of(30, 5).value);
    pressOn(m, 5, 184, GS_Modifiers::kControl);  // point 0: before the loop's end only
    EXPECT_EQ(titles(), (std::vector<std::string>{"loop start"}));
    pressOn(m, 395, 184, GS_Modifiers::kControl);  // point 16, beyond the loop
    EXPECT_EQ(titles(), (std::vector<std::string>{"remove point", "loop end"}));

    // Choosing "loop end" on point 16 sets the loop end there and sends exactly one record.
    view->writes.clear();
    viewMan->chooser = gs::test::HeadlessViewMan::choose("loop end");
    pressOn(m, 395, 184, GS_Modifiers::kControl);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(m->envelope(0).loopEnd, 16);
}

TEST_F(MultiStageTest, TheEnvelopeMenuOffersWhatApplies)
{
    MSEGEnvelope record = MSEGEnvelope::makeDefault();
    // The last point sits at 65, so halving and doubling in the commands below produce easily
    // checked values.
    record.points[16].x = 65;
    declare(1, record);
    MultiStage* m = editor();
    drawn(m);
    pressOn(m, 200, 60, GS_Modifiers::kControl);
    std::vector<std::string> titles;
    for (const gs::test::MenuEntry& e : viewMan->lastMenu) {
        titles.push_back(e.title);
        // The "Unit snap off" item must be both checkable and checked, since the default flags
        // hold no unit snap, and "Unit snap 8" must not be checked.
        if (e.title == "Unit snap off") {
            EXPECT_EQ(e.id, GS_MenuItemId::of(20, 5).value);
            EXPECT_EQ(e.flags & (GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag),
                      GS_Menu::kCheckableFlag | GS_Menu::kCheckedFlag);
        }
        if (e.title == "Unit snap 8") {
            EXPECT_EQ(e.flags & GS_Menu::kCheckedFlag, 0u);
        }
    }
    std::vector<std::string> expected{"Copy"};
    // "Paste" is listed only when the clipboard is already filled. It is shared by the whole test
    // process, and earlier tests may have copied into it.
    if (GS_MSEG::isClipboardFilled()) expected.push_back("Paste");
    for (const char* t : {"-", "Half Size", "Upside Down", "-", "Unit snap off", "Unit snap 3", "Unit snap 4",
                          "Unit snap 6", "Unit snap 8", "-", "Value snap off", "Value snap 12", "Value snap 24",
                          "Value snap 36", "Value snap 48", "Value snap 15", "-", "Unit Spacing", "Even Spacing", "-",
                          "Pointer off", "Pointer coarse", "Pointer fine", "-"})
        expected.emplace_back(t);
    // Only the leading items are compared. The menu may hold more entries after them.
    ASSERT_GE(titles.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);

    // The commands run in order on the same record, and each one builds on the last. Half Size
    // takes 65 to 32.5, and Double Size brings it back to 65. Unit Spacing then moves point 16 to
    // 16, Copy takes that record, and Paste restores it with nothing sent for the copy. Choosing
    // "Value snap 48" leaves only 48 in the value field.
    const struct {
        const char* item;
        std::size_t sends;
        std::function<void(const MSEGEnvelope&)> check;
    } commands[] = {
        {"Half Size", 1, [](const MSEGEnvelope& e) { EXPECT_EQ(e.points[16].x, 32.5f); }},
        {"Double Size", 1, [](const MSEGEnvelope& e) { EXPECT_EQ(e.points[16].x, 65.0f); }},
        {"Upside Down", 1, [](const MSEGEnvelope& e) { EXPECT_EQ(e.points[3].y, 1.0f); }},
        {"Value snap 48", 1, [](const MSEGEnvelope& e) { EXPECT_EQ(e.editFlags, 48u << 16); }},
        {"Unit Spacing", 1, [](const MSEGEnvelope& e) { EXPECT_EQ(e.points[16].x, 16.0f); }},
        {"Copy", 0, nullptr},
        {"Paste", 1, [](const MSEGEnvelope& e) { EXPECT_EQ(e.points[16].x, 16.0f); }},
    };
    for (const auto& c : commands) {
        view->writes.clear();
        viewMan->chooser = gs::test::HeadlessViewMan::choose(c.item);
        // Each command is reached through a Control-press on empty space, with the chooser picking
        // the item by title.
        pressOn(m, 200, 60, GS_Modifiers::kControl);
        EXPECT_EQ(sent().size(), c.sends) << c.item;
        if (c.check) c.check(m->envelope(0));
    }
    EXPECT_TRUE(GS_MSEG::isClipboardFilled());
}

TEST_F(MultiStageTest, EvenSpacingOfOneSegmentSendsNothing)
{
    declare(1, msegFlat(1));
    MultiStage* m = editor();
    drawn(m);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Even Spacing");
    // The menu opens once, but even spacing refuses a one-segment record, so nothing is sent.
    pressOn(m, 300, 60, GS_Modifiers::kControl);
    EXPECT_EQ(viewMan->menusRun, 1);
    EXPECT_TRUE(sent().empty());
}

// One gesture, one undo step: undoing it brings the record's bytes back.
TEST_F(MultiStageTest, EachGestureIsOneUndoStep)
{
    declare(1);
    MultiStage* m = editor();
    drawn(m);
    const MSEGEnvelope before = m->envelope(0);
    // A press, two drags and a release form one gesture, and a single undo must restore every byte
    // of the record as it was before the press.
    press(126.875f, 184);
    dragTo(140, 98);
    dragTo(150, 60);
    release(150, 60);
    ASSERT_NE(std::memcmp(&before, &m->envelope(0), sizeof before), 0);
    captureLog([&] { viewMan->undo(); });
    EXPECT_EQ(std::memcmp(&before, &m->envelope(0), sizeof before), 0);
}

// Mouse before any drawing and records from outside with counts and loop indices beyond
// their slots: every position the mouse and the strip read stays inside the record.
TEST_F(MultiStageTest, RecordsBeyondTheirSlotsAreReadSafely)
{
    // Each count is combined with loop bounds of 1000 and -1000, far outside any slot. The clicks
    // reach the control both before its first drawing and after geometry from the double-click.
    // The record that arrived must come through all of them byte for byte.
    for (const std::int32_t count : {40, -2, 0}) {
        SCOPED_TRACE(count);
        fresh();
        MSEGEnvelope record = MSEGEnvelope::makeDefault();
        record.numSegments = count;
        record.loopStart = 1000;
        record.loopEnd = -1000;
        declare(1, record);
        MultiStage* m = editor();
        const MSEGEnvelope arrived = m->envelope(0);
        click(5, 184);                              // before the first drawing
        click(99.5f, 5);                            // the loop markers
        click(200, 98, GS_Modifiers::kCommand);     // insert
        click(65.9375f, 184);                       // a segment
        doubleClick(100, 100);
        // The range stays finite even when the effective count is 0.
        EXPECT_TRUE(std::isfinite(m->getRange()));
        colourAll(m);
        // Drawing such records logs messages, which are captured here, and every colour slot is
        // set so that all drawing paths run.
        captureLog([&] { drawn(m); });
        EXPECT_EQ(std::memcmp(&arrived, &m->envelope(0), sizeof arrived), 0);
    }
}

// --- drawing --------------------------------------------------------------------------------

// Grid lines at every unit, majors through the loop strip with their numbers; fewer majors on
// wider windows.
TEST_F(MultiStageTest, TheGridNumbersItsMajorUnits)
{
    // Each row gives the last point's x, which sets the window once fitted, the expected numbers
    // (when checked) and the spacing of major lines in units. On the wider windows only every
    // second or fourth unit is a major line.
    const struct {
        GS_Rect bounds;
        float window;
        std::vector<std::string> numbers;
        std::int32_t everyMajor;
    } cases[] = {
        {{0, 0, 200, 100}, 16, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"}, 1},
        {{0, 0, 400, 200}, 16, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}, 1},
        {{0, 0, 400, 200}, 30, {}, 2},
        {{0, 0, 400, 200}, 60, {}, 4},
    };
    for (const auto& c : cases) {
        fresh();
        MSEGEnvelope record = MSEGEnvelope::makeDefault();
        record.points[16].x = c.window;
        declare(1, record);
        MultiStage* m = editor(c.bounds);
        colourAll(m);
        // The default window of 16 units is drawn unfitted. The wider windows are fitted by a
        // double-click first, so their range grows past 16.
        if (c.window != 16) doubleClick(100, 50);
        const auto context = drawn(m);
        std::vector<float> tops;
        // Grid lines are the vertical lines of width 0.5. A major line reaches up to y 0.5,
        // through the loop strip, while a minor one stops at 12.5, just inside the envelope area
        // that starts at y 12.
        for (const auto& l : context->lines)
            if (context->lines.size() > 0 && l.width == 0.5f && l.from.x == l.to.x) tops.push_back(l.to.y);
        // One grid line is expected for each whole unit from 0 up to the truncated right end of
        // the window.
        const std::int32_t units = static_cast<std::int32_t>(std::trunc(m->getOffset() + m->getRange()));
        ASSERT_EQ(tops.size(), static_cast<std::size_t>(units + 1)) << c.window;
        for (std::int32_t i = 0; i <= units; ++i)
            EXPECT_EQ(tops[static_cast<std::size_t>(i)], i % c.everyMajor == 0 ? 0.5f : 12.5f) << c.window << " unit " << i;
        std::vector<std::string> numbers;
        for (const auto& t : context->texts) numbers.push_back(t.text);
        std::size_t numbered = 0;
        const GS_Rect& a = m->getEnvelopeArea();
        // A major line is numbered only if it sits at least 16 pixels left of the area's right
        // edge. On the 200-wide editor, unit 15 would be at 5 + 15 × 12 = 185, past 195 − 16 =
        // 179, so units 0 .. 14 carry the labels "1" .. "15".
        for (std::int32_t i = 0; i <= units; i += c.everyMajor)
            if (a.x + static_cast<float>(i) / m->getRange() * a.width <= a.x + a.width - 16) ++numbered;
        if (!c.numbers.empty()) {
            EXPECT_EQ(numbers, c.numbers);
        }
        EXPECT_EQ(numbers.size(), numbered) << c.window;
    }
}

// The loop strip: the region in its colour, a single loop point as a triangle, nothing of it
// without a background.
TEST_F(MultiStageTest, TheLoopStripShowsTheRegion)
{
    declare(1);
    MultiStage* m = editor({0, 0, 200, 100});
    GS_Colour* background = colour(m, "Background", 0x000000FFu);
    GS_Colour* region = colour(m, "LoopRegion", 0xFF0000FFu);
    auto regionRects = [&](const gs::test::RecordingContext& c) {
        std::vector<GS_Rect> out;
        for ([[maybe_unused]] const auto& [r, paint, rgba] : c.rects)
            if (paint == region) out.push_back(r);
        return out;
    };
    // The editor is drawn unfitted, at 190/16 = 11.875 px per unit. The loop from 4 to 12
    // therefore covers 5 + 4 × 11.875 = 52.5 to 5 + 12 × 11.875 = 147.5, in a strip 12 pixels
    // tall.
    auto context = drawn(m);
    std::vector<GS_Rect> rects = regionRects(*context);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_FLOAT_EQ(rects[0].x, 52.5f);
    EXPECT_FLOAT_EQ(rects[0].x + rects[0].width, 147.5f);
    EXPECT_EQ(rects[0].height, 12);

    MSEGEnvelope single = MSEGEnvelope::makeDefault();
    single.loopStart = single.loopEnd = 8;
    // When the loop starts and ends on point 8, no region rectangle is drawn. Instead a triangle
    // 16 pixels wide is filled around px(8) = 100, with its middle vertex at y 11.
    captureLog([&] { m->setParameterValue(0, &single); });
    context = drawn(m);
    EXPECT_TRUE(regionRects(*context).empty());
    ASSERT_FALSE(context->fills.empty());
    bool triangle = false;
    for (const auto& f : context->fills)
        if (f.points.size() == 3 && f.points[0].x == 100 - 8 && f.points[2].x == 100 + 8 && f.points[1].y == 11) triangle = true;
    EXPECT_TRUE(triangle);

    // Once colour slot 0 is cleared, no rectangle is painted with either the background or the
    // loop-region colour.
    m->setColour(nullptr, 0);
    context = drawn(m);
    for ([[maybe_unused]] const auto& [r, paint, rgba] : context->rects) {
        EXPECT_NE(paint, background);
        EXPECT_NE(paint, region);
    }
}

// The current envelope as one curve per segment from pixel positions, the grabbed one in the
// select colour, shadows of other envelopes in use, and records beyond their slots reported
// once per run in the log.
TEST_F(MultiStageTest, CurvesShadowsAndOversizedRecords)
{
    declare(3);
    MultiStage* m = editor({0, 0, 200, 100});
    captureLog([&] {
        // Ports 1 and 2 are MSEG2 and MSEG3, so three envelopes are connected, with envelope 0
        // current. The message that follows marks only envelope 1 as in use.
        m->connectParameterPort(1, &view->record(envParams[1]));
        m->connectParameterPort(2, &view->record(envParams[2]));
    });
    colourAll(m);
    char name[] = "MSEG2";
    captureLog([&] { viewMan->getRootControl()->sendToHost(0x800, GS_Message::kModSourceUsage, 1, name); });
    auto context = drawn(m);
    std::size_t strokes = 0, shadows = 0;
    // Every stroked curve must be a single cubic piece. Curves painted with colour slot 9 are
    // counted as shadows, and the rest as strokes of the current envelope.
    for (const auto& c : context->curves) {
        if (c.filled) continue;
        ASSERT_EQ(c.path.size(), 1u);
        if (c.paint == m->getColour(9)) ++shadows;
        else ++strokes;
    }
    EXPECT_EQ(shadows, 16u);  // envelope 2 only: envelope 3 is not in use
    EXPECT_EQ(strokes, 16u);
    // The last curve recorded is the final segment of the current envelope. It ends at px(16), the
    // area's right edge, 5 + 190.
    const GS_CurveSegment& first = context->curves.back().path[0];
    EXPECT_FLOAT_EQ(first.p[3].x, 5 + 190.0f);  // the last segment ends at px(16)

    MSEGEnvelope wide = MSEGEnvelope::makeDefault();
    wide.numSegments = 40;
    // Envelope 1 and then the current envelope 0 receive a record with 40 segments, beyond the 32
    // slots.
    captureLog([&] {
        m->setParameterValue(1, &wide);
        m->setParameterValue(0, &wide);
    });
    // Three drawings print each oversized-record line only once, so the repeats do not flood the
    // log.
    std::string out = captureLog([&] {
        for (int k = 0; k < 3; ++k) context = drawn(m);
    });
    EXPECT_EQ(out, "env[ 1 ].numSegments 40\noh - env[ 0 ].numSegments 40\n");
    strokes = 0;
    for (const auto& c : context->curves)
        if (!c.filled && c.paint != m->getColour(9)) ++strokes;
    // With the effective count of 4, the current envelope is drawn as 4 strokes, and its 5 points
    // appear as 5 dots, the rectangles 5 pixels wide.
    EXPECT_EQ(strokes, 4u);
    std::size_t dots = 0;
    for ([[maybe_unused]] const auto& [r, paint, rgba] : context->rects)
        if (r.width == 5) ++dots;
    EXPECT_EQ(dots, 5u);
    // Replacing envelope 0's record and drawing again makes the log report how many times the line
    // was held back: twice, from the second and third drawings.
    out = captureLog([&] { m->setParameterValue(0, &m->envelope(2)); });
    MSEGEnvelope fresh = MSEGEnvelope::makeDefault();
    out += captureLog([&] { m->setParameterValue(0, &fresh); });
    out += captureLog([&] { drawn(m); });
    EXPECT_NE(out.find("oh - env[ 0 ].numSegments 40 repeated 2 times\n"), std::string::npos) << out;
}

// The area under the envelope closes along the bottom edge with straight cubic pieces; an
// envelope ending at 0 fills nothing.
TEST_F(MultiStageTest, TheAreaFillClosesAlongTheBottom)
{
    MSEGEnvelope record = MSEGEnvelope::makeDefault();
    // Point 16 at level 1 puts the curve's end at the top of the area, so the closing piece runs
    // the full height of the area.
    record.points[16].y = 1;
    declare(1, record);
    MultiStage* m = editor({0, 0, 200, 100});
    colourAll(m);
    auto context = drawn(m);
    const gs::test::RecordingContext::Curve* fill = nullptr;
    for (const auto& c : context->curves)
        if (c.filled) fill = &c;
    ASSERT_NE(fill, nullptr);
    // The area is 72 pixels tall, from y 12 to 84. The piece down from the last point starts at y
    // 12, ends at 84 and has its first control point a third of the way down, at 12 + 24, which
    // makes it straight. The piece back along the bottom ends at the area's left edge, x 5.
    ASSERT_EQ(fill->path.size(), 18u);  // 16 segments, down from the last point, back along the bottom
    const GS_CurveSegment& down = fill->path[16];
    EXPECT_FLOAT_EQ(down.p[0].y, 12);
    EXPECT_FLOAT_EQ(down.p[3].y, 84);
    EXPECT_FLOAT_EQ(down.p[1].y, 12 + 24);
    const GS_CurveSegment& back = fill->path[17];
    EXPECT_FLOAT_EQ(back.p[3].x, 5);

    MSEGEnvelope collapsed = MSEGEnvelope::makeDefault();
    // When every point is at x 0, the envelope has no width and no fill is drawn.
    for (auto& p : collapsed.points) p.x = 0;
    captureLog([&] { m->setParameterValue(0, &collapsed); });
    context = drawn(m);
    for (const auto& c : context->curves) EXPECT_FALSE(c.filled);
}

// While a drag is in progress the drawing re-applies it where the pointer is now, without
// sending; the pointer at drawing time is the view manager's, not the control's last event.
TEST_F(MultiStageTest, DrawingFollowsThePointerDuringADrag)
{
    declare(1);
    MultiStage* m = editor();
    drawn(m);
    // The press grabs point 8 exactly at px(8) = 200, py(0) = 184, so no rounding offset enters
    // the result.
    press(200, 184);  // point 8, on whole pixels
    view->writes.clear();
    vec2 moved{213, 98};
    // A wheel event moves the view manager's pointer to (213, 98) without delivering a drag to the
    // control. The drawing still applies the drag there: x = 8 + 13/24.375 = 8.533333 and y = (184
    // − 98)/172 = 0.5. Nothing is sent until the release, which sends once.
    captureLog([&] { viewMan->handleMouseWheel(moved, 0, 1); });  // the pointer moves, no drag arrives
    drawn(m);
    EXPECT_NEAR(m->envelope(0).points[8].x, 8.533333f, 1e-5f);
    EXPECT_FLOAT_EQ(m->envelope(0).points[8].y, 0.5f);
    EXPECT_TRUE(sent().empty());
    release(213, 98);
    EXPECT_EQ(sent().size(), 1u);
}

// Drawing allocates nothing once its lists have their room.
TEST_F(MultiStageTest, DrawingAllocatesNothing)
{
    // This first checks that the allocation counter does see allocations, so that the zero below
    // means something.
    ASSERT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);
    declare(8);
    MultiStage* m = editor();
    // All eight envelopes are connected and all are marked in use, so the drawing runs every
    // shadow as well as the current curve.
    for (std::int32_t e = 1; e < 8; ++e)
        captureLog([&] { m->connectParameterPort(MultiStage::envelopePort(e), &view->record(envParams[static_cast<std::size_t>(e)])); });
    colourAll(m);
    // The loop steps the last character of the name from '1' to '8', sending "MSEG1" .. "MSEG8" in
    // turn.
    for (char name[] = "MSEG1"; name[4] <= '8'; ++name[4])
        captureLog([&] { viewMan->getRootControl()->sendToHost(0x800, GS_Message::kModSourceUsage, 1, name); });
    auto context = gs::test::makeContext(400, 200);
    // The first drawing may allocate while its lists grow. Only the second drawing, into the same
    // context, must allocate nothing.
    m->draw(context.get());
    EXPECT_EQ(gs::test::allocationsDuring([&] { m->draw(context.get()); }), 0);
}

}  // namespace
