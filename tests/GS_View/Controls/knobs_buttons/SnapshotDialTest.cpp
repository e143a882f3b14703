// The snapshot dial over a fake bank of parameters: which snapshot a point of the ring names,
// the selection that re-targets the panel's controls through the parameter-offset message,
// turning by drag, wheel and double click, copying, pasting and interpolating snapshots with
// one undo record per value, the entry list in the GUI editor's menu and in GUI Scripts, the
// meter, the drawing, and what it does with entries, ids and counts that name nothing.
#include "GS_View/Controls/knobs_buttons/GS_View_SnapshotDial.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RecordingGraphic;
using gs::test::written;
using Dial = GS_View_SnapshotDial;
using GS_Modifiers::kControl;
using GS_Modifiers::kShift;

// The dial's place: 129 × 129 with its centre on whole pixels, since the view manager rounds
// the points it routes.
constexpr float kLeft = 10.5f;
constexpr float kTop = 10.5f;
constexpr float kSize = 129;
constexpr float kCentreX = kLeft + kSize / 2;
constexpr float kCentreY = kTop + kSize / 2;

// The parameter list: the dial's value (0..8) at 0, its meter at 1, then the bank "P2" to
// "P59" of floats, parameter i at index i.
constexpr std::int32_t kValue = 0;
constexpr std::int32_t kMeter = 1;
constexpr std::int32_t kBankEnd = 60;

// "P<i>", the name of bank parameter i.
std::string bankName(std::int32_t i)
{
    std::string name = "P";
    name += std::to_string(i);
    return name;
}

// The point at `degrees` clockwise from the top, `distance` from the dial's centre.
vec2 around(float degrees, float distance)
{
    const double a = degrees * 3.14159265358979323846 / 180;
    return {static_cast<float>(kCentreX + distance * std::sin(a)),
            static_cast<float>(kCentreY - distance * std::cos(a))};
}

class SnapshotDialTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The parameters, then the dial with its value on port 0 (a maximum of `count`) and the
    // meter on port 1, and `entries` (first, alias) added.
    Dial* dial(const std::vector<std::pair<std::int32_t, std::int32_t>>& entries = {}, float count = 8)
    {
        view->addParameter(module, "Dial", "Dial", k_float, 0, count, 0);
        view->addParameter(module, "Meter", "Meter", k_meter, 0, 8, 0);
        for (std::int32_t i = 2; i < kBankEnd; ++i) {
            const std::string name = bankName(i);
            const std::uint32_t flags = i == 59 ? GS_ParamFlags::hidden : 0u;
            view->addParameter(module, name.c_str(), name.c_str(), k_float, 0, 1, 0, flags);
        }
        auto* d = place<Dial>("SnapshotDial", {kLeft, kTop, kSize, kSize}, kValue);
        if (d == nullptr) return nullptr;
        captureLog([&] {
            // As a loaded script does, so that the tick reaches the new control.
            viewMan->updateTimerChain();
            d->connectParameterPort(Dial::kMeterPort, &view->record(kMeter));
            for (const auto& [first, alias] : entries) {
                d->addEntry(first);
                d->setProperty("s_offset", d->getEntryCount() - 1,
                               alias >= 0 ? ("FDN:" + bankName(alias)).c_str() : "FDN:none");
            }
        });
        return d;
    }
    // A knob bound to parameter `p`, away from the dial.
    GS_ViewControl* knobOn(std::int32_t p, float y)
    {
        return place<GS_ViewControl>("Knob", {200, y, 30, 30}, p);
    }
    std::string pressAt(vec2 p, std::uint32_t mods = 0) { return press(p.x, p.y, mods); }
    void clickAt(vec2 p, std::uint32_t mods = 0) { click(p.x, p.y, mods); }
    // Opens the ring menu at `p` and picks the entry titled `title` (none for nothing).
    std::string ringMenu(vec2 p, const char* title)
    {
        viewMan->chooser = title != nullptr ? gs::test::HeadlessViewMan::choose(title) : nullptr;
        const std::string log = captureLog([&] {
            vec2 q = p;
            viewMan->handleMouseDown(q, kControl);
        });
        viewMan->chooser = nullptr;
        return log;
    }
    // The parameter undo records of the newest step of the history, in order, leaving out the
    // record of the dial's own value that every press opens.
    std::vector<GS_ViewControl_ParameterUndo*> newestStep() const
    {
        GS_Tree* step = viewMan->getUndoHistory();
        while (step != nullptr && step->nextSibling != nullptr) step = step->nextSibling;
        std::vector<GS_ViewControl_ParameterUndo*> records;
        auto take = [&](GS_Tree* node) {
            auto* r = dynamic_cast<GS_ViewControl_ParameterUndo*>(node);
            if (r == nullptr || r->getParameter() == nullptr) return;
            if (r->getParameter()->ParamID != kValue) records.push_back(r);
        };
        if (step == nullptr) return records;
        take(step);
        for (GS_Tree* c = step->firstChild; c != nullptr; c = c->nextSibling) take(c);
        return records;
    }
    std::int32_t historySteps() const
    {
        std::int32_t n = 0;
        for (GS_Tree* s = viewMan->getUndoHistory(); s != nullptr; s = s->nextSibling) ++n;
        return n;
    }
};

// --- the ring -------------------------------------------------------------------------------------

// Beyond 0.65 of the radius a point is on the ring; with 8 snapshots each owns 45 degrees
// centred on its direction, 0 at the top, growing clockwise.
TEST_F(SnapshotDialTest, WhichSnapshotAPointOfTheRingNames)
{
    Dial* d = dial();
    ASSERT_NE(d, nullptr);
    const struct {
        const char* why;
        float degrees, distance;
        bool onRing;
        std::int32_t snapshot;
    } cases[] = {
        {"60 right of the centre", 90, 60, true, 2},
        {"60 above it", 0, 60, true, 0},
        {"below", 180, 60, true, 4},
        {"left", 270, 60, true, 6},
        {"just before the border of 0 and 1", 22, 60, true, 0},
        {"just after it", 23, 60, true, 1},
        {"just left of the top", 350, 60, true, 0},
        {"the last sector", 330, 60, true, 7},
        {"the rim", 135, 64, true, 3},
        {"0.66 of the radius", 90, 42.6f, true, 2},
        {"0.64 of the radius", 90, 41.3f, false, 0},
        {"20 from the centre", 90, 20, false, 0},
        {"the centre", 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const vec2 p = around(c.degrees, c.distance);
        EXPECT_EQ(d->isOnRing(p), c.onRing);
        if (c.onRing) {
            EXPECT_EQ(d->ringSnapshot(p), c.snapshot);
        }
    }
}

// A click on the ring selects its snapshot and takes no drag: its release does not turn the
// dial. A press 20 pixels from the centre starts a drag instead.
TEST_F(SnapshotDialTest, ARingClickSelectsAndAnInnerPressDrags)
{
    Dial* d = dial();
    ASSERT_NE(d, nullptr);
    pressAt(around(90, 60));
    EXPECT_EQ(d->getSelectedSnapshot(), 2);
    const std::string log = captureLog([&] {
        vec2 p = around(90, 30);
        viewMan->handleMouseUp(p);
    });
    EXPECT_TRUE(gs::test::contains(log, "MouseUp Without Tracking"));
    EXPECT_FLOAT_EQ(d->getDialValue(), 0);

    clickAt(around(0, 60));
    EXPECT_EQ(d->getSelectedSnapshot(), 0);

    view->writes.clear();
    pressAt(around(90, 20));
    EXPECT_EQ(view->writtenValues(kValue), std::vector<float>{0}) << "the press sends the value unchanged";
    dragTo(kCentreX + 20, kCentreY - 42);
    EXPECT_FLOAT_EQ(d->getDialValue(), 1);
    release(kCentreX + 20, kCentreY - 42);
    EXPECT_EQ(d->getSelectedSnapshot(), 1) << "AutoSelect follows the turn";
}

// Selecting snapshot k moves every control bound to an entry's snapshot-0 parameter B to
// B + k × (alias − B), and snapshot 0 moves them back; controls on other parameters, and
// entries whose copy is no parameter or lies below their first, stay.
TEST_F(SnapshotDialTest, SelectingASnapshotReTargetsTheControls)
{
    // 10 → 14 (a step of 4), 11 → 13 (2), 12 without alias, 20 → 19 (backwards), 40 → 50 (the
    // copies beyond snapshot 1 are no parameters).
    Dial* d = dial({{10, 14}, {11, 13}, {12, -1}, {20, 19}, {40, 50}});
    ASSERT_NE(d, nullptr);
    std::map<std::int32_t, GS_ViewControl*> knobs;
    float y = 10;
    for (std::int32_t p : {10, 11, 12, 20, 40, 30}) {
        knobs[p] = knobOn(p, y);
        y += 35;
    }
    view->setValue(22, 0.75f);
    const struct {
        float degrees;
        std::int32_t snapshot;
        std::map<std::int32_t, std::int32_t> boundTo;  // knob of parameter → bound parameter
    } steps[] = {
        {135, 3, {{10, 22}, {11, 17}, {12, 12}, {20, 20}, {40, 40}, {30, 30}}},
        {45, 1, {{10, 14}, {11, 13}, {12, 12}, {20, 20}, {40, 50}, {30, 30}}},
        {90, 2, {{10, 18}, {11, 15}, {12, 12}, {20, 20}, {40, 50}, {30, 30}}},
        {0, 0, {{10, 10}, {11, 11}, {12, 12}, {20, 20}, {40, 40}, {30, 30}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.snapshot);
        clickAt(around(s.degrees, 60));
        EXPECT_EQ(d->getSelectedSnapshot(), s.snapshot);
        for (const auto& [p, bound] : s.boundTo) {
            ASSERT_NE(knobs[p]->getParamInfo(0), nullptr) << p;
            EXPECT_EQ(knobs[p]->getParamInfo(0)->ParamID, bound) << "knob of " << p;
        }
    }
    // The moved knob shows its new parameter's value; written to a script it still names B.
    clickAt(around(135, 60));
    EXPECT_FLOAT_EQ(knobs[10]->getValue(0), 0.75f);
    EXPECT_TRUE(gs::test::contains(written(knobs[10]), "parameter='P10'"));
}

// --- turning ---------------------------------------------------------------------------------------

// 336 pixels upwards are one turn; past either end the value wraps round. With AutoSelect the
// nearest snapshot is selected, and every step goes to the value parameter.
TEST_F(SnapshotDialTest, DraggingTurnsTheDial)
{
    const struct {
        const char* why;
        float start;
        std::vector<float> rises;  // pixels upwards of each drag step; the release repeats the last point
        bool autoSelect;
        float value;
        std::int32_t selected;
    } cases[] = {
        {"42 pixels are one snapshot", 0, {42}, true, 1, 1},
        {"in steps", 0, {10, 21, 11}, true, 1, 1},
        {"half a snapshot selects the next", 0, {21}, true, 0.5f, 1},
        {"downwards from 0 wraps to the top", 0, {-42}, true, 7, 7},
        {"past the top wraps towards 0", 7.5f, {42}, true, 0.5f, 1},
        {"7.5 rounds to 8, which is snapshot 0", 7, {21}, true, 7.5f, 0},
        {"a whole turn", 3, {336}, true, 3, 3},
        {"without AutoSelect the selection stays", 0, {84}, false, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        Dial* d = dial();
        ASSERT_NE(d, nullptr);
        if (!c.autoSelect) {
            viewMan->chooser = gs::test::HeadlessViewMan::choose("AutoSelect");
            press(kCentreX, kCentreY, kControl);
            viewMan->chooser = nullptr;
            ASSERT_FALSE(d->isAutoSelect());
        }
        float start = c.start;
        captureLog([&] { view->extern_setParameter(kValue, &start, 0); });
        ASSERT_FLOAT_EQ(d->getDialValue(), c.start);
        const float x = kCentreX + 10;
        float y = kCentreY;
        press(x, y);
        for (float rise : c.rises) {
            y -= rise;
            dragTo(x, y);
        }
        release(x, y);
        EXPECT_NEAR(d->getDialValue(), c.value, 1e-5f);
        EXPECT_NEAR(value(kValue), c.value, 1e-5f);
        EXPECT_EQ(d->getSelectedSnapshot(), c.selected);
    }
}

// One wheel unit is one snapshot, with Shift 1/336 of a turn; a turn of wheel steps is one
// undo step.
TEST_F(SnapshotDialTest, TheWheelTurnsOneSnapshotPerUnit)
{
    const struct {
        const char* why;
        float start;
        float steps;
        std::uint32_t mods;
        float value;
        std::int32_t selected;
    } cases[] = {
        {"one unit up", 0, 1, 0, 1, 1},
        {"three down from 1 wraps", 1, -3, 0, 6, 6},
        {"Shift: one 336th of a turn", 2, 1, kShift, 2 + 8.0f / 336, 2},
        {"Shift down past 0", 0, -1, kShift, 8 - 8.0f / 336, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        Dial* d = dial();
        ASSERT_NE(d, nullptr);
        float start = c.start;
        captureLog([&] { view->extern_setParameter(kValue, &start, 0); });
        wheel(kCentreX, kCentreY, c.steps, c.mods);
        EXPECT_NEAR(d->getDialValue(), c.value, 1e-4f);
        EXPECT_NEAR(value(kValue), c.value, 0.005f) << "the engine's value, in hundredths";
        EXPECT_EQ(d->getSelectedSnapshot(), c.selected);
    }

    fresh();
    Dial* d = dial();
    ASSERT_NE(d, nullptr);
    for (int k = 0; k < 3; ++k) wheel(kCentreX, kCentreY, 1);
    captureLog([&] { viewMan->checkUndoObjects(); });
    ASSERT_EQ(historySteps(), 1);
    auto* step = dynamic_cast<GS_ViewControl_ParameterUndo*>(viewMan->getUndoHistory());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->firstChild, nullptr);
    EXPECT_FLOAT_EQ(step->getValueBefore(), 0);
    EXPECT_FLOAT_EQ(step->getValueAfter(), 3);
}

// A double click on the ring jumps the value to that snapshot without selecting it; inside
// the ring it changes nothing.
TEST_F(SnapshotDialTest, ADoubleClickOnTheRingJumpsThere)
{
    Dial* d = dial();
    ASSERT_NE(d, nullptr);
    const vec2 p = around(225, 55);
    doubleClick(p.x, p.y);
    EXPECT_FLOAT_EQ(d->getDialValue(), 5);
    EXPECT_FLOAT_EQ(value(kValue), 5);
    EXPECT_EQ(d->getSelectedSnapshot(), 0);
    EXPECT_EQ(historySteps(), 1);

    doubleClick(kCentreX, kCentreY + 10);
    EXPECT_FLOAT_EQ(d->getDialValue(), 5);
}

// --- editing snapshots -----------------------------------------------------------------------------

// "Copy" keeps the values of the clicked snapshot, "Paste" (offered once something was copied)
// writes them into another, each value with an undo record of its own in one step. The
// interpolation items appear only for a snapshot other than the selected one.
TEST_F(SnapshotDialTest, CopyAndPasteASnapshot)
{
    Dial* d = dial({{10, 14}, {11, 15}});
    ASSERT_NE(d, nullptr);
    view->setValue(18, 0.3f);
    view->setValue(19, 0.7f);

    ringMenu(around(0, 60), nullptr);
    EXPECT_EQ(viewMan->lastMenuTitles(), std::vector<std::string>{"Copy"});

    const std::string copied = ringMenu(around(90, 60), "Copy");
    EXPECT_EQ(viewMan->lastMenuTitles(), (std::vector<std::string>{"Copy", "Interpolate <-", "Interpolate ->"}));
    EXPECT_TRUE(d->isScrapBookFilled());
    EXPECT_FLOAT_EQ(d->getScrapBook(0), 0.3f);
    EXPECT_FLOAT_EQ(d->getScrapBook(1), 0.7f);
    EXPECT_TRUE(gs::test::contains(copied, "copy Snapshotdial\nscrapBook[ 0 ] = 0.30\nscrapBook[ 1 ] = 0.70\n"));
    EXPECT_EQ(d->getSelectedSnapshot(), 0) << "the ring menu selects nothing";
    EXPECT_EQ(d->getOtherSnapshot(), 2);
    // The menu's press is over once the menu closed: a release below it turns nothing.
    release(kCentreX, kCentreY + 30);
    EXPECT_FLOAT_EQ(d->getDialValue(), 0);

    view->writes.clear();
    const std::int32_t before = historySteps();
    const std::string pasted = ringMenu(around(225, 60), "Paste");
    EXPECT_EQ(viewMan->lastMenuTitles(), (std::vector<std::string>{"Copy", "Paste", "Interpolate <-", "Interpolate ->"}));
    EXPECT_FLOAT_EQ(value(30), 0.3f);
    EXPECT_FLOAT_EQ(value(31), 0.7f);
    EXPECT_EQ(view->writes.size(), 2u);
    EXPECT_TRUE(gs::test::contains(pasted, "paste Snapshotdial\nsetting 30 to 0.30\nsetting 31 to 0.70\n"));
    EXPECT_EQ(historySteps(), before + 1);
    const auto records = newestStep();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->getParameter()->ParamID, 30);
    EXPECT_EQ(records[1]->getParameter()->ParamID, 31);
    EXPECT_STREQ(records[0]->getName(), "Change Parameter");

    captureLog([&] { viewMan->undo(); });
    EXPECT_FLOAT_EQ(value(30), 0);
    EXPECT_FLOAT_EQ(value(31), 0);
}

// The interpolations fill the snapshots strictly between the selected and the clicked one:
// "->" walks up from the clicked one, "<-" from the selected one, round past the last
// snapshot.
TEST_F(SnapshotDialTest, InterpolatingFillsTheSnapshotsBetween)
{
    const struct {
        const char* why;
        const char* item;
        float selectAt, otherAt;  // ring directions in degrees
        std::map<std::int32_t, float> filled;  // snapshot → the first entry's value there
        const char* log;
    } cases[] = {
        {"-> from 1 (at 0) up to 6 (at 1)", "Interpolate ->", 270, 45, {{2, 0.2f}, {3, 0.4f}, {4, 0.6f}, {5, 0.8f}},
         "interpolate Snapshotdial clockwise 6 - 1\ninterpolating for step 2 with factor 0.20\n"},
        {"<- from 6 (at 1) round to 1 (at 0)", "Interpolate <-", 270, 45, {{7, 2.0f / 3}, {0, 1.0f / 3}},
         "interpolate Snapshotdial counter clockwise 6 - 1\ninterpolating for step 7 with factor 0.33\n"
         "interpolating for step 0 with factor 0.67\n"},
        {"<- between neighbours", "Interpolate <-", 90, 135, {},
         "interpolate Snapshotdial counter clockwise 2 - 3\ntwo adjacent steps, nothing to interpolate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        // The ends: snapshot 6 at 1 (and 10 for the second entry), snapshot 1 at 0 (and 2);
        // the neighbours 2 and 3 at 0.5 and 0.25.
        Dial* d = dial({{10, 14}, {11, 15}});
        ASSERT_NE(d, nullptr);
        const float selected = c.selectAt == 270 ? 1 : 0.5f;
        const float other = c.otherAt == 45 ? 0 : 0.25f;
        const std::int32_t s = d->ringSnapshot(around(c.selectAt, 60));
        const std::int32_t o = d->ringSnapshot(around(c.otherAt, 60));
        view->setValue(10 + 4 * s, selected);
        view->setValue(11 + 4 * s, selected * 10);
        view->setValue(10 + 4 * o, other);
        view->setValue(11 + 4 * o, other * 10);
        clickAt(around(c.selectAt, 60));
        ASSERT_EQ(d->getSelectedSnapshot(), s);
        view->writes.clear();
        const std::string log = ringMenu(around(c.otherAt, 60), c.item);
        EXPECT_TRUE(gs::test::contains(log, c.log));
        for (const auto& [snapshot, expected] : c.filled) {
            SCOPED_TRACE(snapshot);
            EXPECT_NEAR(value(10 + 4 * snapshot), expected, 1e-5f);
            EXPECT_NEAR(value(11 + 4 * snapshot), expected * 10, 1e-4f);
        }
        EXPECT_EQ(view->writes.size(), 2 * c.filled.size());
        EXPECT_EQ(newestStep().size(), c.filled.empty() ? 0u : 2 * c.filled.size());
    }
}

// --- entries that name nothing ----------------------------------------------------------------------

// An entry's copy in snapshot k is first + k × (alias − first); no first parameter, a copy below
// 0 or beyond the integers is no parameter (-1), while parameter 0 is one like any other.
TEST_F(SnapshotDialTest, TheCopyOfAnEntryInASnapshot)
{
    const struct {
        const char* why;
        std::int32_t first, alias, snapshot, parameter;
    } cases[] = {
        {"10 and 14 in snapshot 3", 10, 14, 3, 22},
        {"snapshot 0 is the first", 10, 14, 0, 10},
        {"without alias snapshot 0 still exists", 10, -1, 0, 10},
        {"without alias later snapshots do not", 10, -1, 1, -1},
        {"no first parameter", -1, 14, 0, -1},
        {"parameter 0 is a parameter", 0, 4, 2, 8},
        {"parameter 0 without alias", 0, -1, 0, 0},
        {"backwards", 5, 3, 2, 1},
        {"backwards below 0", 5, 3, 3, -1},
        {"beyond the integers", 2000000000, 2100000000, 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        Dial* d = dial();
        ASSERT_NE(d, nullptr);
        captureLog([&] { d->addEntry(c.first); });
        // The alias as the edit menu's "Set AliasParam" sets it.
        GS_parameter aliasRecord{};
        aliasRecord.ParamID = c.alias;
        GS_MenuItem item;
        item.id = GS_MenuItemId::of(Dial::kSetAlias, 5);
        item.userData = &aliasRecord;
        if (c.alias >= 0) d->handleMenuCommand(nullptr, kEditMenuValue, 1, &item);
        EXPECT_EQ(d->getAliasParameter(0), c.alias);
        EXPECT_EQ(d->getSnapshotParameter(0, c.snapshot), c.parameter);
        EXPECT_EQ(d->getSnapshotParameter(-1, 0), -1);
        EXPECT_EQ(d->getSnapshotParameter(1, 0), -1) << "no second entry";
        EXPECT_EQ(d->getSnapshotParameter(Dial::kMaxEntries, 0), -1);
    }
}

// A "s_parameter" that names nothing leaves its entry without parameter: Copy, Paste and the
// interpolations pass it by and write nothing, not parameter 0 either; selecting another
// snapshot sends no offset for it.
TEST_F(SnapshotDialTest, EntriesWithoutParametersAreSkipped)
{
    Dial* d = dial({{10, 14}});
    ASSERT_NE(d, nullptr);
    captureLog([&] {
        d->setProperty("s_parameter", 1, "FDN:gone");
        d->setProperty("s_offset", 1, "FDN:P14");
        d->setProperty("s_parameter", 2, "P11");
    });
    ASSERT_EQ(d->getEntryCount(), 3);
    EXPECT_EQ(d->getFirstParameter(1), -1);
    EXPECT_EQ(d->getFirstParameter(2), -1) << "no module part";
    view->setValue(kValue, 3);
    view->setValue(18, 0.5f);

    ringMenu(around(90, 60), "Copy");
    view->writes.clear();
    ringMenu(around(180, 60), "Paste");
    EXPECT_EQ(view->writes.size(), 1u);
    EXPECT_FLOAT_EQ(value(26), 0.5f) << "the entry with a parameter";
    clickAt(around(270, 60));
    ringMenu(around(90, 60), "Interpolate ->");
    EXPECT_EQ(view->writes.size(), 4u) << "snapshots 3, 4 and 5 of the entry with a parameter";
    EXPECT_TRUE(view->writtenValues(kValue).empty());
    EXPECT_FLOAT_EQ(value(kValue), 3);
}

// --- the GUI editor's menu ---------------------------------------------------------------------------

// "Add SnapShotParam" offers every module's visible parameters; "Remove SnapShotParam" and
// "Set AliasParam" appear once there are entries. An alias submenu lists the first parameter
// and up to 31 after it, never beyond the last; a 65th entry is refused.
TEST_F(SnapshotDialTest, TheEditMenuEditsTheEntries)
{
    Dial* d = dial();
    ASSERT_NE(d, nullptr);
    auto editMenu = [&](std::int32_t id, const std::string& title) {
        viewMan->chooser = [id, title](gs::test::HeadlessViewMan& vm) {
            for (std::size_t i = 0; i < vm.lastMenu.size(); ++i)
                if (vm.lastMenu[i].id == id && vm.lastMenu[i].title == title) return static_cast<std::int32_t>(i + 1);
            return 0;
        };
        vec2 p{kCentreX, kCentreY};
        const std::string log = captureLog([&] { d->buildEditMenu(&p, true); });
        viewMan->chooser = nullptr;
        return log;
    };
    auto has = [&](const std::string& title) {
        for (const gs::test::MenuEntry& e : viewMan->lastMenu)
            if (e.title == title) return true;
        return false;
    };

    editMenu(GS_MenuItemId::of(1, 5).value, "P10");
    EXPECT_TRUE(has("Add SnapShotParam"));
    EXPECT_TRUE(has("P58"));
    EXPECT_FALSE(has("P59")) << "hidden";
    ASSERT_EQ(d->getEntryCount(), 1);
    EXPECT_EQ(d->getFirstParameter(0), 10);
    EXPECT_EQ(d->getAliasParameter(0), -1);

    editMenu(GS_MenuItemId::of(3, 5).value, "P14");
    EXPECT_TRUE(has("Remove SnapShotParam"));
    EXPECT_TRUE(has("Set AliasParam"));
    EXPECT_EQ(d->getAliasParameter(0), 14);
    editMenu(0, "");
    std::int32_t offered = 0;
    for (const gs::test::MenuEntry& e : viewMan->lastMenu)
        if (e.id == GS_MenuItemId::of(3, 5).value) {
            ++offered;
            EXPECT_EQ((e.flags & 0x40000u) != 0, e.title == "P14") << e.title;
        }
    EXPECT_EQ(offered, 32) << "P10 to P41";

    editMenu(GS_MenuItemId::of(1, 5).value, "P50");
    editMenu(0, "");
    offered = 0;
    for (const gs::test::MenuEntry& e : viewMan->lastMenu)
        if (e.id == GS_MenuItemId::of(4, 5).value) ++offered;
    EXPECT_EQ(offered, 10) << "P50 to P59, the last";

    editMenu(GS_MenuItemId::of(2, 5).value, "P10");
    ASSERT_EQ(d->getEntryCount(), 1);
    EXPECT_EQ(d->getFirstParameter(0), 50) << "the last entry takes the removed one's place";
    editMenu(GS_MenuItemId::of(2, 5).value, "P50");
    EXPECT_EQ(d->getEntryCount(), 0);
    editMenu(0, "");
    EXPECT_FALSE(has("Remove SnapShotParam"));
    EXPECT_FALSE(has("Set AliasParam"));

    for (std::int32_t i = 0; i < Dial::kMaxEntries; ++i) captureLog([&] { d->addEntry(2 + i % 50); });
    ASSERT_EQ(d->getEntryCount(), 64);
    const std::string log = editMenu(GS_MenuItemId::of(1, 5).value, "P12");
    EXPECT_EQ(d->getEntryCount(), 64);
    EXPECT_TRUE(gs::test::contains(log, "no room for a snapshot parameter beyond 64"));
}

// The dial menu inside the ring toggles AutoSelect and carries the standard parameter items.
TEST_F(SnapshotDialTest, TheDialMenuTogglesAutoSelect)
{
    Dial* d = dial();
    ASSERT_NE(d, nullptr);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("AutoSelect");
    press(kCentreX, kCentreY, kControl);
    EXPECT_FALSE(d->isAutoSelect());
    ASSERT_FALSE(viewMan->lastMenu.empty());
    EXPECT_EQ(viewMan->lastMenu[0].flags & 0x40000u, 0x40000u) << "checked while on";
    press(kCentreX, kCentreY, kControl);
    EXPECT_TRUE(d->isAutoSelect());
    EXPECT_EQ(viewMan->lastMenu[0].flags & 0x40000u, 0u);
    viewMan->chooser = nullptr;
    EXPECT_NE(viewMan->findMenuEntry("MouseWheel is rastered"), 0);
    EXPECT_TRUE(view->writes.empty());
}

// --- the GUI Script -----------------------------------------------------------------------------------

// Entries are read from "s_parameter" and "s_offset" records and written back after the
// dial's own records; ids outside 0..63 are refused with a log line, values that name nothing
// leave no parameter and are not written.
TEST_F(SnapshotDialTest, EntriesRoundTripThroughTheScript)
{
    for (std::int32_t i = 0; i < kBankEnd; ++i) {
        const std::string name = i == 0 ? std::string("Dial") : bankName(i);
        view->addParameter(module, name.c_str(), name.c_str(), k_float, 0, 8, 0);
    }
    auto load = [&](const std::string& records, std::string* log = nullptr) {
        stop();
        start();
        const std::string script = "CONTROL type='SnapshotDial' name='D' bounds='10 10 129 129' parent='root'\n"
                                   "PARAMETER control='D' port='SnapshotDial Value' module='FDN' parameter='Dial'\n" +
                                   records;
        const std::string text =
            captureLog([&] { viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true); });
        if (log != nullptr) *log = text;
        return dynamic_cast<Dial*>(findChildByName(viewMan->getRootControl(), "D"));
    };
    std::string log;
    Dial* first = load("PROPERTY control='D' name='s_parameter' id='0' value='FDN:P10'\n"
                       "PROPERTY control='D' name='s_offset' id='0' value='FDN:P14'\n"
                       "PROPERTY control='D' name='s_parameter' id='1' value='FDN:P11'\n"
                       "PROPERTY control='D' name='s_parameter' id='3' value='FDN:P20'\n"
                       "PROPERTY control='D' name='s_offset' id='3' value='FDN:nothing'\n"
                       "PROPERTY control='D' name='s_parameter' id='2' value='Q:P12'\n"
                       "PROPERTY control='D' name='s_parameter' id='64' value='FDN:P13'\n"
                       "PROPERTY control='D' name='s_offset' id='-1' value='FDN:P13'\n",
                       &log);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->getSnapshotCount(), 8);
    EXPECT_EQ(first->getEntryCount(), 4);
    const std::int32_t firsts[] = {10, 11, -1, 20};
    const std::int32_t aliases[] = {14, -1, -1, -1};
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(first->getFirstParameter(i), firsts[i]) << i;
        EXPECT_EQ(first->getAliasParameter(i), aliases[i]) << i;
    }
    EXPECT_TRUE(gs::test::contains(log, "s_parameter id 64 is outside 0..63, ignored"));
    EXPECT_TRUE(gs::test::contains(log, "s_offset id -1 is outside 0..63, ignored"));

    const std::string text = written(first);
    const std::string own = "\nPROPERTY control='D' name='s_parameter' id='0' value='FDN:P10'"
                            "\nPROPERTY control='D' name='s_offset' id='0' value='FDN:P14'"
                            "\nPROPERTY control='D' name='s_parameter' id='1' value='FDN:P11'"
                            "\nPROPERTY control='D' name='s_parameter' id='3' value='FDN:P20'";
    EXPECT_TRUE(gs::test::contains(text, own));
    EXPECT_LT(text.find("PARAMETER"), text.find(own)) << "after the dial's own records";

    const std::size_t afterControl = text.find('\n', text.find("CONTROL") + 1);
    ASSERT_NE(afterControl, std::string::npos);
    Dial* second = load(text.substr(afterControl + 1) + "\n");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(written(second), text);
    EXPECT_EQ(second->getEntryCount(), 4);
    EXPECT_EQ(second->getSnapshotParameter(0, 3), 22);
}

// --- the meter, the drawing, the count ----------------------------------------------------------------

// The meter is polled on the tick and redraws only when it moved by more than 0.01.
TEST_F(SnapshotDialTest, TheMeterIsPolled)
{
    Dial* d = dial();
    ASSERT_NE(d, nullptr);
    const struct {
        float polled;
        float meter;
        bool redraws;
    } steps[] = {{2, 2, true}, {2.005f, 2, false}, {2.02f, 2.02f, true}, {0, 0, true}, {0.01f, 0, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.polled);
        view->setValue(kMeter, s.polled);
        const std::int32_t before = d->getInvalidateCount();
        captureLog([&] { viewMan->timerTick(); });
        EXPECT_FLOAT_EQ(d->getMeter(), s.meter);
        EXPECT_EQ(d->getInvalidateCount() > before, s.redraws);
    }
}

// Each graphic shows the frame of one position around the circle: the select circles of every
// snapshot, the highlights of all but the selected one, the meter, the selected one's
// downlight and the value; the colours fill and frame the bounds.
TEST_F(SnapshotDialTest, TheDrawing)
{
    Dial* d = dial();
    ASSERT_NE(d, nullptr);
    std::vector<RecordingGraphic*> slots;
    for (std::int32_t s = 0; s < Dial::kGraphicCount; ++s) {
        auto* g = new RecordingGraphic(viewMan.get(), 0);
        viewMan->addGraphic(g);
        d->setGraphic(g, s);
        slots.push_back(g);
    }
    auto* fill = new GS_Colour(viewMan.get(), "fill", 0x0000FFFFu);
    auto* border = new GS_Colour(viewMan.get(), "border", 0xFF0000FFu);
    viewMan->addColour(fill);
    viewMan->addColour(border);
    d->setColour(fill, Dial::kBackground);
    d->setColour(border, Dial::kBorder);
    clickAt(around(90, 60));
    float v = 3;
    float m = 4;
    captureLog([&] {
        d->setParameterValue(Dial::kValuePort, &v);
        d->setParameterValue(Dial::kMeterPort, &m);
    });
    for (RecordingGraphic* g : slots) g->frames.clear();

    auto context = gs::test::makeContext(200, 200);
    d->draw(context.get());
    EXPECT_EQ(slots[Dial::kDialBackground]->frames, std::vector<float>{1});
    EXPECT_EQ(slots[Dial::kSelectCirc]->frames,
              (std::vector<float>{0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f}));
    EXPECT_EQ(slots[Dial::kDialHighlite]->frames, (std::vector<float>{0, 0.125f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f}));
    EXPECT_EQ(slots[Dial::kDialMeter]->frames, std::vector<float>{0.5f});
    EXPECT_EQ(slots[Dial::kDialDownlite]->frames, std::vector<float>{2.0f / 7});
    EXPECT_EQ(slots[Dial::kDialCirc]->frames, std::vector<float>{0.375f});
    EXPECT_TRUE(slots[Dial::kDialValue]->frames.empty()) << "offered to the GUI editor only";
    // The border half covers the pixel column at 11 (the dial lies on half pixels).
    EXPECT_GT(gs::test::probe(*context, 11, 70)[0], 100);
    EXPECT_PIXEL(*context, 70, 70, 0, 0, 255, 255);
    EXPECT_TRUE(d->isRound());
    EXPECT_TRUE(d->isMidiLearnable());
}

// A value parameter whose maximum is below 1 (or no number) leaves 8 snapshots for the ring,
// the wheel, the double click, the drag and the drawing, with a log line; one snapshot draws its
// downlight at frame 0, and a huge count is drawn at most 1024 times.
TEST_F(SnapshotDialTest, CountsBelowOneAreEight)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float count : {0.0f, -3.0f, 0.5f, nan}) {
        SCOPED_TRACE(count);
        fresh();
        Dial* d = dial({}, count);
        ASSERT_NE(d, nullptr);
        auto* select = new RecordingGraphic(viewMan.get(), 0);
        viewMan->addGraphic(select);
        d->setGraphic(select, Dial::kSelectCirc);
        auto context = gs::test::makeContext(200, 200);
        d->draw(context.get());
        EXPECT_EQ(select->frames.size(), 8u);
        for (float f : select->frames) EXPECT_TRUE(std::isfinite(f));

        const vec2 p = around(90, 60);
        const std::string log = pressAt(p);
        EXPECT_TRUE(gs::test::contains(log, "numSnapSots == 0"));
        EXPECT_FLOAT_EQ(d->getSnapshotCount(), 8);
        EXPECT_EQ(d->getSelectedSnapshot(), 2);
        wheel(kCentreX, kCentreY, 1);
        EXPECT_TRUE(std::isfinite(d->getDialValue()));
    }

    for (const float count : {1.0f, 1e9f}) {
        SCOPED_TRACE(count);
        fresh();
        Dial* d = dial({}, count);
        ASSERT_NE(d, nullptr);
        std::vector<RecordingGraphic*> g;
        for (std::int32_t slot : {Dial::kSelectCirc, Dial::kDialDownlite}) {
            g.push_back(new RecordingGraphic(viewMan.get(), 0));
            viewMan->addGraphic(g.back());
            d->setGraphic(g.back(), slot);
        }
        auto context = gs::test::makeContext(200, 200);
        d->draw(context.get());
        EXPECT_EQ(g[0]->frames.size(), count == 1 ? 1u : static_cast<std::size_t>(Dial::kMaxSnapshots));
        ASSERT_EQ(g[1]->frames.size(), 1u);
        EXPECT_TRUE(std::isfinite(g[1]->frames[0]));
        if (count == 1) {
            EXPECT_EQ(g[1]->frames[0], 0);
        }
    }
}

}  // namespace
