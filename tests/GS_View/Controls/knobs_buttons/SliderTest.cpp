// The slider: its geometry and value per pixel, the choice between relative drags, jumps and
// absolute following, fine drags, the wheel, iterative stepping under the "Iterative Mode"
// preference, return to default, feedback as value, the snap table read from engine bytes,
// its menus, the value bar it draws, the layer it selects on attached panes and its GUI Script
// records. The panes' own layers, which the slider switches, are tested here too.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Slider.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestModAssigner.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::RecordingGraphic;
using gs::test::contains;
using gs::test::kAllLayers;
using GS_Modifiers::kCommand;
using GS_Modifiers::kControl;
using GS_Modifiers::kOption;
using GS_Modifiers::kShift;

// A fake interface with value names for integer parameters and one snap record of the full
// size the slider reads.
class SliderView : public gs::test::FakeView {
public:
    // Hands the slider the local snap record whenever it asks for the value of the parameter that
    // snaps() registered, so the bytes written by setSnaps are what the slider parses; every other
    // index goes on to the base fake.
    void* getParameterValuePointer(std::int32_t index) override
    {
        if (index == snapParameter) return snapRecord.data();
        return FakeView::getParameterValuePointer(index);
    }
    // Fills the snap record: entries as given, then the count (which may claim more).
    void setSnaps(const std::vector<std::pair<float, std::string>>& entries, std::uint64_t count)
    {
        // Zeroing first means slots past the given entries read as position 0 with an empty name,
        // names shorter than 20 bytes end in a zero, and nothing from an earlier call survives.
        snapRecord.fill(0);
        // Each entry takes a 24-byte slot: a float position at offset 0 and up to 20 name bytes at
        // offset 4. Entries past the sixteenth are dropped, since sixteen slots fill bytes 0 to
        // 383.
        for (std::size_t k = 0; k < entries.size() && k < 16; ++k) {
            std::memcpy(snapRecord.data() + k * 24, &entries[k].first, sizeof(float));
            // At most 20 bytes are copied and no terminator is added, so a 20-character name fills
            // its field with no zero inside it; the bounded-names test depends on exactly that.
            std::memcpy(snapRecord.data() + k * 24 + 4, entries[k].second.data(),
                        std::min<std::size_t>(entries[k].second.size(), 20));
        }
        // The 64-bit count sits right after the sixteenth slot at byte 384, so the layout spans
        // 392 bytes, which is the default capacity snaps() declares. It is written as given,
        // whatever number of entries was stored.
        std::memcpy(snapRecord.data() + 384, &count, sizeof count);
    }
    // Stays -1 until snaps() names a parameter; until then the override above passes every request
    // on.
    std::int32_t snapParameter = -1;
    // Sized by the slider's own constant, so the record has the length the slider reads.
    std::array<unsigned char, GS_View_Slider::kSnapRecordBytes> snapRecord{};
};

// The helpers create parameters on the fake view and place sliders and panes; parameters have to
// exist before anything starts the editor, which parameter() checks.
class SliderTest : public gs::test::ControlFixture<SliderView> {
protected:
    // Adds a parameter of the given type and range, stores its default on the record and sets its
    // current value; the type is k_float unless given.
    std::int32_t parameter(float lo, float hi, float value, float defaultValue = 0, std::int32_t type = k_float)
    {
        // A view manager already present means the editor was started before this parameter was
        // added, the order this fixture does not allow.
        EXPECT_FALSE(viewMan) << "parameters come before the editor";
        const std::int32_t p = view->addParameter(module, "P", "Level", type, lo, hi, value);
        view->record(p).defaultValue = defaultValue;
        view->setValue(p, value);
        return p;
    }
    // An integer parameter 0 .. names - 1 with these value names.
    std::int32_t named(std::vector<std::string> names, float value = 0)
    {
        // Three names give the range 0 to 2 with default 0; the names are stored under the
        // parameter's index, where the fake finds them for value texts.
        const std::int32_t p = parameter(0, static_cast<float>(names.size() - 1), value, 0, k_int);
        view->names[p] = std::move(names);
        return p;
    }
    // A k_meter parameter with no default set, used as a feedback source.
    std::int32_t meter(float lo, float hi, float value)
    {
        const std::int32_t p = view->addParameter(module, "M", "Meter", k_meter, lo, hi, value);
        view->setValue(p, value);
        return p;
    }
    // The capacity is passed as the parameter's maximum: 392 matches the record layout, while a
    // smaller figure such as 100 makes the slider refuse the table. The count written is the
    // number of entries given.
    std::int32_t snaps(const std::vector<std::pair<float, std::string>>& entries, float capacity = 392)
    {
        const std::int32_t p = view->addParameter(module, "S", "Snaps", k_complex, 0, capacity, 0);
        // Routes getParameterValuePointer for this index to the local record.
        view->snapParameter = p;
        view->setSnaps(entries, entries.size());
        return p;
    }

    // A bound of -1 leaves the slider without a parameter; the properties are name and value pairs
    // handed to place along with the rect.
    GS_View_Slider* slider(GS_Rect rect, std::int32_t bound = -1,
                           std::vector<std::pair<const char*, const char*>> properties = {})
    {
        return place<GS_View_Slider>("Slider", rect, bound, properties);
    }
    // Puts a w by h recording graphic into slot 2, the slot the registration test names
    // "SliderHandle"; the geometry cases take the handle's size from it.
    RecordingGraphic* handleGraphic(GS_View_Slider* s, float w, float h)
    {
        auto* g = new RecordingGraphic(viewMan.get(), w, h);
        viewMan->addGraphic(g);
        s->setGraphic(g, 2);
        return g;
    }
    // Calls start(), then creates a pane under the setup root that is visible on all layers and
    // out of edit mode. A pane begins with one layer, so layers 1 to layers - 1 are added, named
    // L1, L2 and so on; a count of 1 adds none.
    GS_ViewControl* pane(const char* paneName, std::int32_t layers, GS_Rect rect = {0, 0, 50, 50})
    {
        start();
        GS_ViewControl* p = viewMan->createControl("Pane", &rect);
        captureLog([&] {
            p->setName(paneName);
            viewMan->setupRoot->addChildControl(p, kAllLayers, false);
            p->setVisible(true, kAllLayers, false);
            p->setEditMode(false);
            for (std::int32_t i = 1; i < layers; ++i) p->setProperty("layer", i, fmt::format("L{}", i).c_str());
        });
        return p;
    }

    // Listeners are registered before the preference is set, so the slider is already listening
    // when "Iterative Mode" changes.
    void setIterativeMode(GS_View_Slider* s, const char* mode)
    {
        std::vector<const PreferenceRecord*> list;
        captureLog([&] {
            s->registerPreferenceListeners(false, list);
            viewMan->setPreference("Slider", "Iterative Mode", mode, 0, 1, false);
        });
    }
};

// --- geometry ---------------------------------------------------------------------------------------

// getValuePerPixel gives round steps: whole values on long ranges, fractions on short ones.
TEST_F(SliderTest, ValuePerPixelIsARoundStepOfRangeOverTrack)
{
    // Each expected step is at or below range over track length: 300 over 100 pixels is 3 and
    // gives 2, 350 gives 2.5, 100 over 120 pixels is about 0.83 and gives 0.5, and 1 over 150
    // pixels is about 0.0067 and gives 1/250. The vertical case measures its 80-pixel height.
    const struct {
        const char* why;
        GS_Rect bounds;
        float lo, hi;
        const char* direction;
        float expected;
    } cases[] = {
        {"range within 1.5 tracks: 1", {0, 0, 24, 80}, 0, 100, "vertical", 1},
        {"range equal to the track", {0, 0, 100, 24}, 0, 100, "horizontal", 1},
        {"range 3 tracks: 2", {0, 0, 100, 24}, 0, 300, "horizontal", 2},
        {"range 3.5 tracks: 2.5", {0, 0, 100, 24}, 0, 350, "horizontal", 2.5f},
        {"range 1000 tracks: 1000", {0, 0, 100, 24}, 0, 100000, "horizontal", 1000},
        {"short range: the inverse of a round step", {0, 0, 150, 24}, 0, 1, "horizontal", 1.0f / 250},
        {"slightly short range", {0, 0, 120, 24}, 0, 100, "horizontal", 0.5f},
    };
    // fresh() runs before each case, so every case builds its parameter and slider on an empty
    // setup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        // The parameter starts at its minimum, and only direction is set, so the horizontal cases
        // measure their width.
        GS_View_Slider* s = slider(c.bounds, parameter(c.lo, c.hi, c.lo), {{"direction", c.direction}});
        EXPECT_FLOAT_EQ(s->getValuePerPixel(), c.expected);
    }
}

TEST_F(SliderTest, TheHandleKeepsItsAspectAndRunsFromTheOtherEndUpsideDown)
{
    // Two parameters, one for the horizontal slider and one for the vertical.
    const std::int32_t p = parameter(0, 100, 25);
    const std::int32_t q = parameter(0, 100, 25);
    GS_View_Slider* s = slider({100, 100, 200, 24}, p);
    handleGraphic(s, 10, 24);
    s->layoutHandle();
    // A 10-pixel handle on a 200-pixel track travels 190 pixels, so 25 of 100 puts its left edge
    // at 100 + 47.5 = 147.5.
    EXPECT_FLOAT_EQ(s->getHandleRect().x, 100 + 0.25f * 190);
    EXPECT_FLOAT_EQ(s->getHandleRect().width, 10);
    captureLog([&] { s->setProperty("order", 0, "upsideDown"); });
    s->layoutHandle();
    // Upside down, the same value is measured from the far end: 0.75 × 190 = 142.5 puts the left
    // edge at 242.5.
    EXPECT_FLOAT_EQ(s->getHandleRect().x, 100 + 0.75f * 190);

    // topInset takes 4 pixels off the top of the track.
    GS_View_Slider* v = slider({0, 0, 20, 100}, q, {{"direction", "vertical"}, {"topInset", "4"}});
    // The graphic is 10 by 5; scaled to the 20-pixel track width with its aspect kept, it becomes
    // 20 by 10.
    handleGraphic(v, 10, 5);
    v->layoutHandle();
    // Track 20 wide and 96 high from y 4; the handle 10 high, a quarter up from the bottom.
    EXPECT_FLOAT_EQ(v->getHandleRect().height, 10);
    // Travel is 96 − 10 = 86 pixels, and a quarter up from the bottom leaves the handle's top at 4
    // + 64.5 = 68.5.
    EXPECT_FLOAT_EQ(v->getHandleRect().y, 4 + 0.75f * 86);
    EXPECT_TRUE(v->isInHandle({10, 4 + 0.75f * 86}));
    // y 3 lies in the inset above the track, outside the handle.
    EXPECT_FALSE(v->isInHandle({10, 3}));
}

// --- presses and drags --------------------------------------------------------------------------------

struct GestureCase {
    // why is the trace text, start the value before the gesture, down the press point and drags
    // the points moved to in order; expected is the value after release, and logsJump says whether
    // the press logs the straight-value message.
    const char* why;
    GS_Rect bounds;
    float lo, hi, start;
    std::vector<std::pair<const char*, const char*>> properties;
    bool handle;  // a 10 x 24 handle graphic
    std::uint32_t modifiers;
    vec2 down;
    std::vector<vec2> drags;
    float expected;
    bool logsJump;
};

TEST_F(SliderTest, APressChoosesBetweenRelativeDragsJumpsAndFollowing)
{
    // Worked cases: a jump at x 150.3 on the 200-pixel track at x 100 reads 50.3/200 of 100, about
    // 25.15, and lands on 25; range 0 to 1 on 150 pixels reads 50/150 ≈ 0.333 as 0.33 and
    // 120.1/150 ≈ 0.8007 as 0.8; shift moves 20 × 0.01 = 0.2 and 50 × 0.01 = 0.5; range 3 on 42
    // pixels reads 21/42 × 3 = 1.5.
    const GestureCase cases[] = {
        {"vertical always drags relatively: 10 pixels up add 10",
         {100, 100, 24, 80}, 0, 100, 30, {{"direction", "vertical"}}, false, 0, {112, 150}, {{112, 140}}, 40, false},
        {"horizontal click off the handle jumps to the whole value under the pointer",
         {100, 100, 200, 24}, 0, 100, 10, {}, false, 0, {150.3f, 112}, {}, 25, true},
        {"the jump follows the drag",
         {100, 100, 200, 24}, 0, 100, 10, {}, false, 0, {150, 112}, {{200, 112}}, 50, true},
        {"a click on the handle drags relatively, 0.2 per pixel",
         {100, 100, 200, 24}, 0, 100, 50, {}, true, 0, {200, 112}, {{210, 112}}, 52, false},
        {"relative dragging disabled: the click on the handle jumps",
         {100, 100, 200, 24}, 0, 100, 50, {{"enableRelative", "NO"}}, true, 0, {200, 112}, {{210, 112}}, 55, true},
        {"range 0 to 1 on 150 pixels follows in hundredths",
         {100, 100, 150, 24}, 0, 1, 0, {}, false, 0, {150, 112}, {{220.1f, 112}}, 0.8f, false},
        {"range 0 to 1, the press alone",
         {100, 100, 150, 24}, 0, 1, 0, {}, false, 0, {150, 112}, {}, 0.33f, false},
        {"shift drags 0.01 per pixel on a long range",
         {100, 100, 200, 24}, 0, 1000, 400, {}, false, kShift, {150, 112}, {{170, 112}}, 400.2f, false},
        {"shift drags 0.01 per pixel vertically",
         {100, 100, 24, 80}, 0, 100, 40, {{"direction", "vertical"}}, false, kShift, {112, 150}, {{112, 100}}, 40.5f,
         false},
        {"range 3 follows the pointer absolutely",
         {100, 100, 42, 24}, 0, 3, 0, {}, false, 0, {110, 112}, {{121, 112}}, 1.5f, false},
        {"option resets to the default",
         {100, 100, 200, 24}, 0, 100, 70, {}, false, kOption, {150, 112}, {{250, 112}}, 20, false},
    };
    // parameter() gives every case a default of 20, which the option case expects whatever the
    // drag does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = parameter(c.lo, c.hi, c.start, 20);
        GS_View_Slider* s = slider(c.bounds, p, c.properties);
        // Only cases with handle set get the 10 by 24 graphic in the handle slot.
        if (c.handle) handleGraphic(s, 10, 24);
        // press returns what was logged, and the last check searches it for the jump message.
        const std::string logged = press(c.down.x, c.down.y, c.modifiers);
        for (const vec2& d : c.drags) dragTo(d.x, d.y);
        // Release happens where the last drag ended, or at the press point when there was no drag,
        // always on the press's y.
        release(c.drags.empty() ? c.down.x : c.drags.back().x, c.down.y);
        EXPECT_NEAR(value(p), c.expected, 1e-4f);
        // The slider's shown position has to equal the parameter value after release.
        EXPECT_NEAR(s->getPosition(), c.expected, 1e-4f);
        EXPECT_EQ(contains(logged, "click ain't in handle, we set a straight value"), c.logsJump) << logged;
    }
}

// A range, default and resolution set by another control: with at least one pixel per
// resolution step the slider follows the pointer in hundredths; without a resolution the same
// slider (150 pixels for a range of 2) follows it unrounded. A parameter connected later sets
// range and default again.
TEST_F(SliderTest, AResolutionSetFromOutsideRoundsTheFollowingDrag)
{
    struct Case {
        const char* why;
        float resolution;
        bool hundredths;
    } cases[] = {
        {"no resolution: 150 < 2 / 0.01 pixels, unrounded", 0, false},
        {"resolution 0.1: 150 > 2 / 0.1 pixels, hundredths", 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        GS_View_Slider* s = slider({100, 100, 150, 24});
        // The arguments are minimum, maximum, default and resolution; no parameter is connected at
        // this point.
        s->setValueRange(0, 2, 0.5f, c.resolution);
        EXPECT_EQ(s->getMinimum(), 0);
        EXPECT_EQ(s->getMaximum(), 2);
        EXPECT_EQ(s->getDefault(), 0.5f);
        EXPECT_EQ(s->getResolution(), c.resolution);
        // x 163.37 is 63.37 pixels into 150, about 0.845 of the range 2, inside the 0.5 to 1.5
        // bounds checked; with hundredths it has to come out as a whole number of hundredths.
        press(163.37f, 112);
        release(163.37f, 112);
        const float v = s->getPosition();
        EXPECT_GT(v, 0.5f);
        EXPECT_LT(v, 1.5f);
        // True only when v lies within 1e-3 of a whole number of hundredths, which is expected
        // only when a resolution was given.
        EXPECT_EQ(std::fabs(v * 100 - std::round(v * 100)) < 1e-3f, c.hundredths) << v;
    }
    fresh();
    const std::int32_t p = parameter(-5, 5, 0, 1);
    GS_View_Slider* s = slider({100, 100, 150, 24});
    // Resolution 1 is set first; connecting the parameter afterwards replaces minimum, maximum and
    // default with -5, 5 and 1 but keeps the resolution.
    s->setValueRange(0, 360, 0, 1);
    captureLog([&] { s->connectParameterPort(0, &view->record(p)); });
    EXPECT_EQ(s->getMinimum(), -5);
    EXPECT_EQ(s->getMaximum(), 5);
    EXPECT_EQ(s->getDefault(), 1);
    EXPECT_EQ(s->getResolution(), 1) << "the resolution is not the parameter's";
}

TEST_F(SliderTest, CommandClickJumpsEvenOnTheHandleAndSnapsToTheNearestPosition)
{
    const std::int32_t p = parameter(0, 100, 50);
    // Positions are fractions of the range and are given unordered; on 0 to 100 they snap to 30,
    // 80 and 55.
    const std::int32_t table = snaps({{0.3f, "Low"}, {0.8f, "High"}, {0.55f, "Mid"}});
    GS_View_Slider* s = slider({100, 100, 200, 24}, p);
    // Port 2 is the "Snapping" port, so the slider reads the record through it.
    captureLog([&] { s->connectParameterPort(2, &view->record(table)); });
    handleGraphic(s, 10, 24);
    // The press at x 200 lies on the handle, yet command makes it a jump: 0.5 of the range, which
    // is then snapped.
    const std::string logged = press(200, 112, kCommand);
    EXPECT_TRUE(contains(logged, "click ain't in handle, we set a straight value"));
    EXPECT_FLOAT_EQ(value(p), 55) << "0.5 lies nearer to 0.55 than to 0.3";
    dragTo(260, 112);  // about 0.82
    // 0.82 is 0.02 from 0.8 and 0.27 from 0.55, so the High entry wins.
    EXPECT_FLOAT_EQ(value(p), 80);
    dragTo(110, 112);  // 0.05: nearer to 0 than to 0.3
    EXPECT_FLOAT_EQ(value(p), 0);
    release(110, 112);
    // Without command the same jump is not snapped.
    handleGraphic(s, 10, 24);
    press(150, 112);
    // The expected 24 agrees with reading x 150 against the handle's 190 pixels of travel from x
    // 105: 45/190 ≈ 0.237 of 100, rounded to a whole value, with no snapping because command is
    // not held.
    EXPECT_FLOAT_EQ(value(p), 24);
}

TEST_F(SliderTest, SnappingPicksTheNearerNeighbourAndTheEndsWhereNoneLies)
{
    const struct {
        const char* why;
        std::vector<std::pair<float, std::string>> entries;
        float v, expected;
    } cases[] = {
        {"between two: the nearer", {{0.2f, "a"}, {0.6f, "b"}}, 50, 60},
        {"a tie takes the lower", {{0.2f, "a"}, {0.6f, "b"}}, 40, 20},
        {"below every entry: 0 when nearer", {{0.6f, "b"}}, 20, 0},
        {"below every entry: the entry when nearer", {{0.3f, "b"}}, 20, 30},
        {"above every entry: 1 on a tie", {{0.5f, "a"}}, 75, 100},
        {"above every entry: the entry when nearer", {{0.5f, "a"}}, 70, 50},
        {"empty table: unchanged", {}, 37, 37},
    };
    // Values are in parameter units and entries are fractions of 0 to 100, with the ends 0 and 1
    // as extra candidates. Worked: 50 is 0.3 from 0.2 and 0.1 from 0.6, so 60; 40 is 0.2 from
    // each, so the lower 20; 75 is 0.25 from both 0.5 and 1, and the end 100 is taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t p = parameter(0, 100, 0);
        const std::int32_t table = snaps(c.entries);
        GS_View_Slider* s = slider({0, 0, 200, 24}, p);
        captureLog([&] { s->connectParameterPort(2, &view->record(table)); });
        // A command press and release over the slider comes before snapValue is asked directly.
        press(100, 12, kCommand);
        release(100, 12);
        EXPECT_NEAR(s->snapValue(c.v), c.expected, 1e-4f);
    }
}

TEST_F(SliderTest, TheSnapTableTakesAtMostSixteenEntriesWithBoundedNames)
{
    std::vector<std::pair<float, std::string>> entries;
    // Sixteen entries at k/16, each with a name of exactly 20 letters that fills its field with no
    // terminator.
    for (int k = 0; k < 16; ++k) entries.emplace_back(static_cast<float>(k) / 16, std::string(20, 'A' + k));
    const std::int32_t table = snaps(entries);
    // Rewrites the record with the same entries but a count far past sixteen, so only the record's
    // own bounds can limit what is read.
    view->setSnaps(entries, 1000000);  // a count far beyond the record
    GS_View_Slider* s = slider({0, 0, 200, 24}, parameter(0, 100, 0));
    captureLog([&] { s->connectParameterPort(2, &view->record(table)); });
    press(5, 12);
    release(5, 12);
    // The count is capped at sixteen despite the claimed million.
    ASSERT_EQ(s->getSnapCount(), 16u);
    // Entries come back sorted with the largest position first, so 15/16 from the last entry
    // written.
    EXPECT_FLOAT_EQ(s->getSnapEntry(0).position, 15.0f / 16) << "largest first";
    // Every stored name is shorter than 20 characters and so ends within its 20 bytes, even though
    // the source field had no terminator.
    for (std::size_t k = 0; k < 16; ++k) EXPECT_LT(strnlen(s->getSnapEntry(k).name, 20), 20u);

    // A snapping parameter too small for a record is refused, not read past its end.
    fresh();
    // A capacity of 100 is below the record layout's 392 bytes; the slider logs a refusal and
    // keeps no entries.
    const std::int32_t small = snaps({{0.5f, "x"}}, 100);
    GS_View_Slider* t = slider({0, 0, 200, 24}, parameter(0, 100, 0));
    captureLog([&] { t->connectParameterPort(2, &view->record(small)); });
    const std::string logged = press(5, 12);
    release(5, 12);
    EXPECT_TRUE(contains(logged, "too few bytes for a snap table"));
    EXPECT_EQ(t->getSnapCount(), 0u);
}

TEST_F(SliderTest, TheContextMenuListsSnapPositionsFromTheLowestAndSetsOne)
{
    const std::int32_t p = parameter(0, 200, 10);
    // Given out of order as 0.8, 0.2 and 0.5 of the range 0 to 200.
    const std::int32_t table = snaps({{0.8f, "High"}, {0.2f, "Low"}, {0.5f, "Mid"}});
    GS_View_Slider* s = slider({100, 100, 200, 24}, p);
    captureLog([&] { s->connectParameterPort(2, &view->record(table)); });
    // When the menu runs, the headless view manager answers with the item titled "set to Mid".
    viewMan->chooser = gs::test::HeadlessViewMan::choose("set to Mid");
    // A control press over the bound slider opens its context menu.
    press(150, 112, kControl);
    ASSERT_EQ(viewMan->menusRun, 1);
    std::vector<gs::test::MenuEntry> snapItems;
    // Only items whose title starts with "set to " are snap items; the menu may hold others.
    for (const auto& e : viewMan->lastMenu)
        if (e.title.rfind("set to ", 0) == 0) snapItems.push_back(e);
    // Three items listed from the lowest position up, although the table is stored largest first.
    ASSERT_EQ(snapItems.size(), 3u);
    EXPECT_EQ(snapItems[0].title, "set to Low");
    EXPECT_EQ(snapItems[0].id, GS_MenuItemId::of(4, 5).value);
    EXPECT_EQ(snapItems[1].title, "set to Mid");
    EXPECT_EQ(snapItems[2].title, "set to High");
    EXPECT_EQ(snapItems[2].id, GS_MenuItemId::of(2, 5).value);
    // Mid is 0.5 of 0 to 200, so choosing it sets 100.
    EXPECT_FLOAT_EQ(value(p), 100);

    // Without a parameter there is no menu.
    GS_View_Slider* loose = slider({100, 200, 200, 24});
    (void)loose;
    press(150, 212, kControl);
    // The count stays at one, so the unbound slider ran no menu.
    EXPECT_EQ(viewMan->menusRun, 1);
}

// --- the wheel and double clicks ------------------------------------------------------------------

TEST_F(SliderTest, TheWheelStepsByOneOrByAHundredth)
{
    const struct {
        const char* why;
        float lo, hi, start;
        bool names;
        std::vector<std::pair<const char*, const char*>> properties;
        std::uint32_t modifiers;
        float delta, expected;
    } cases[] = {
        {"range 1 without names: a hundredth", 0, 1, 0.5f, false, {}, 0, 1, 0.51f},
        {"range 100: one", 0, 100, 50, false, {}, 0, 1, 51},
        {"down", 0, 100, 50, false, {}, 0, -1, 49},
        {"shift: a hundredth", 0, 100, 50, false, {}, kShift, 1, 50.01f},
        {"upside down turns the other way", 0, 100, 50, false, {{"order", "upsideDown"}}, 0, 1, 49},
        {"range 1 with names: one", 0, 1, 0, true, {}, 0, 1, 1},
        {"clamped at the end", 0, 100, 100, false, {}, 0, 1, 100},
        {"wantRTZ: the wheel does nothing", 0, 100, 50, false, {{"wantRTZ", "YES"}}, 0, 1, 50},
    };
    // Worked: range 1 goes from 0.5 to 0.51 by a hundredth, range 100 from 50 to 51, shift from 50
    // to 50.01, the named 0 to 1 slider by a whole 1, and at 100 a step up stays at 100.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        // The named case uses the integer parameter 0 to 1 with names Off and On, so its lo and hi
        // fields are not used.
        const std::int32_t p = c.names ? named({"Off", "On"}, c.start) : parameter(c.lo, c.hi, c.start);
        slider({100, 100, 200, 24}, p, c.properties);
        // One wheel event over the slider, with the case's delta and modifiers.
        wheel(150, 112, c.delta, c.modifiers);
        EXPECT_NEAR(value(p), c.expected, 1e-4f);
    }
}

TEST_F(SliderTest, TheFirstWheelStepOfARunRecordsOneUndoStep)
{
    const std::int32_t p = parameter(0, 100, 50);
    slider({100, 100, 200, 24}, p);
    // Two wheel steps in a row form one run.
    wheel(150, 112, 1);
    wheel(150, 112, 1);
    EXPECT_FLOAT_EQ(value(p), 52);
    captureLog([&] {
        viewMan->checkUndoObjects();
        viewMan->undo();
    });
    // One undo returns to 50, so both steps were recorded as a single undo step.
    EXPECT_FLOAT_EQ(value(p), 50);
}

TEST_F(SliderTest, DoubleClickSetsTheDefaultAndWantRTZReturnsToItOnRelease)
{
    const std::int32_t p = parameter(0, 100, 60, 20);
    slider({100, 100, 200, 24}, p);
    // The press position does not matter here: the value becomes the default 20, not the 25 under
    // the pointer.
    doubleClick(150, 112);
    EXPECT_FLOAT_EQ(value(p), 20);

    // The second half needs its own parameter, so fresh() clears the setup first.
    fresh();
    const std::int32_t q = parameter(0, 100, 60, 20);
    slider({100, 100, 200, 24}, q, {{"wantRTZ", "YES"}});
    // x 250 reads 150/200 of 100 = 75, and the drag to 260 gives 80; wantRTZ then returns it to 20
    // on release.
    press(250, 112);
    dragTo(260, 112);
    EXPECT_FLOAT_EQ(value(q), 80);
    release(260, 112);
    EXPECT_FLOAT_EQ(value(q), 20);
}

// --- integer sliders ------------------------------------------------------------------------------

TEST_F(SliderTest, IterativeModeStepsThroughTheValuesOnEachClick)
{
    const std::int32_t p = named({"A", "B", "C"});
    GS_View_Slider* s = slider({100, 100, 200, 24}, p);
    // Three names make an integer parameter from 0 to 2, so the slider is in integer mode.
    ASSERT_TRUE(s->isIntegerMode());
    // "All" maps to iterative mode 2.
    setIterativeMode(s, "All");
    EXPECT_EQ(s->getIterativeMode(), 2);
    std::vector<std::string> shown;
    for (int click = 0; click < 3; ++click) {
        // Each click presses at x 290 and drags to x 100, yet the value moves by exactly one step,
        // so neither the press point nor the drag counts.
        press(290, 112);  // anywhere: the place does not matter
        dragTo(100, 112);
        release(100, 112);
        // Display slot 0 shows the value's name after each click.
        shown.emplace_back(viewMan->getDisplayInfo(0)->text);
    }
    // The third step wraps from C back to A, leaving the value at 0.
    EXPECT_EQ(shown, (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_FLOAT_EQ(value(p), 0);
    // A double click is the second click of a pair: two steps.
    press(150, 112);
    release(150, 112);
    doubleClick(150, 112);
    // From 0, the plain click steps to 1 and the double click steps once more to 2.
    EXPECT_FLOAT_EQ(value(p), 2);
}

TEST_F(SliderTest, TheIterativeModePreferenceDecidesWhichSlidersStep)
{
    const struct {
        const char* mode;
        std::int32_t values;
        std::int32_t expectedMode;
        float afterClickAtStart;  // a click at the track's start of a slider standing at 0
    } cases[] = {
        {"Off", 2, 0, 0},       {"Off", 3, 0, 0},           {"Only Buttons", 2, 1, 1},
        {"Only Buttons", 3, 1, 0}, {"All", 3, 2, 1},         {"something else", 2, 0, 0},
    };
    // At x 101 the press reads 1/200 of the range, so a slider that does not step jumps to 0 and
    // stays there, and only a step reaches 1. "Only Buttons" steps the two-value slider but not
    // the three-value one, and an unknown text gives mode 0 like "Off".
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} on {} values", c.mode, c.values));
        fresh();
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < c.values; ++i) names.push_back(fmt::format("v{}", i));
        const std::int32_t p = named(names);
        GS_View_Slider* s = slider({100, 100, 200, 24}, p);
        setIterativeMode(s, c.mode);
        EXPECT_EQ(s->getIterativeMode(), c.expectedMode);
        // Press and release in place at the track's start.
        press(101, 112);
        release(101, 112);
        EXPECT_FLOAT_EQ(value(p), c.afterClickAtStart);
    }
}

TEST_F(SliderTest, AnIntegerSliderJumpsToTheValueUnderThePointerAndNamesIt)
{
    // Four names give the range 0 to 3.
    const std::int32_t p = named({"Hall", "Room", "Plate", "Spring"});
    GS_View_Slider* s = slider({100, 100, 200, 24}, p);
    // 60/200 of 3 is 0.9, which lands on the whole value 1, "Room", even with shift held.
    press(160, 112, kShift);  // integer sliders always jump, fine or not
    EXPECT_FLOAT_EQ(value(p), 1);
    EXPECT_STREQ(viewMan->getDisplayInfo(0)->text, "Room");
    // The display's name is the parameter's long name, "Level", given by parameter().
    EXPECT_STREQ(viewMan->getDisplayInfo(0)->name, "Level");
    // 199/200 of 3 is 2.985, which lands on 3, "Spring".
    dragTo(299, 112);
    release(299, 112);
    EXPECT_FLOAT_EQ(value(p), 3);
    EXPECT_STREQ(viewMan->getDisplayInfo(0)->text, "Spring");
    // A named parameter gives the slider a value text table.
    ASSERT_NE(s->getValueTextTable(), nullptr);
}

// --- feedback ----------------------------------------------------------------------------------------

TEST_F(SliderTest, FeedbackIsValueStartsGesturesFromTheMeter)
{
    const std::int32_t p = parameter(0, 100, 10);
    const std::int32_t m = meter(0, 100, 70);
    GS_View_Slider* s = slider({100, 100, 200, 24}, p, {{"feedbackIsValue", "YES"}});
    // Port 1 is the "Feedback" port; the meter stands at 70 while the parameter is at 10.
    captureLog([&] { s->connectParameterPort(1, &view->record(m)); });
    EXPECT_NE(s->typeMask & GS_ViewControl::kTimerChainBit, 0u) << "a meter makes the slider poll";
    // One timer tick reads the meter into the feedback value.
    s->timer();
    EXPECT_FLOAT_EQ(s->getFeedbackValue(), 70);
    // A shift drag of 10 pixels × 0.01 adds 0.1 to the feedback 70, not to the parameter's own 10.
    press(150, 112, kShift);
    dragTo(160, 112);
    release(160, 112);
    EXPECT_FLOAT_EQ(value(p), 70.1f);

    // A hidden slider polls nothing.
    view->setValue(m, 30);
    // While the slider is hidden, the tick reads nothing, so the feedback keeps the old 70 though
    // the meter now stands at 30.
    captureLog([&] { s->setVisible(false, kAllLayers, false); });
    s->timer();
    EXPECT_FLOAT_EQ(s->getFeedbackValue(), 70);
    captureLog([&] { s->setVisible(true, kAllLayers, false); });
    // Shown again, the next tick picks up 30.
    s->timer();
    EXPECT_FLOAT_EQ(s->getFeedbackValue(), 30);
    // Drawing moves the slider's position to the feedback value.
    s->draw(&viewMan->surface());
    EXPECT_FLOAT_EQ(s->getPosition(), 30) << "the slider shows the meter";
}

// --- drawing ----------------------------------------------------------------------------------------

TEST_F(SliderTest, TheValueBarGrowsFromTheZeroLine)
{
    const struct {
        const char* why;
        GS_Rect bounds;
        const char* direction;
        float lo, hi, v;
        std::vector<std::pair<int, int>> filled, empty;
    } cases[] = {
        {"bipolar vertical: up from the middle", {10, 10, 20, 102}, "vertical", -1, 1, 0.5f,
         {{20, 40}, {20, 58}}, {{20, 30}, {20, 70}}},
        {"bipolar vertical, negative: down from the middle", {10, 10, 20, 102}, "vertical", -1, 1, -0.5f,
         {{20, 65}, {20, 84}}, {{20, 55}, {20, 90}}},
        {"bipolar horizontal: right from the middle", {10, 10, 102, 20}, "horizontal", -1, 1, 0.5f,
         {{65, 20}, {84, 20}}, {{55, 20}, {90, 20}}},
        {"unipolar horizontal: from the left", {10, 10, 102, 20}, "horizontal", 0, 10, 2.5f,
         {{12, 20}, {34, 20}}, {{40, 20}}},
        {"range of nothing: no bar", {10, 10, 102, 20}, "horizontal", 5, 5, 5, {}, {{12, 20}, {60, 20}}},
        {"zero line left of the slider: cut at its edge", {10, 10, 102, 20}, "horizontal", 10, 20, 15,
         {{12, 20}, {60, 20}}, {{8, 20}, {65, 20}}},
    };
    // The bar uses the colour in slot 2 with slots 0 and 1 cleared, on a surface filled black, so
    // red marks the bar and black the rest. Bipolar ranges have their zero line mid-track; the
    // unipolar 0 to 10 case fills from the left for 2.5/10 of 102 pixels, about 25, so x 34 is red
    // and x 40 black.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        // The parameter starts at the value to be drawn.
        GS_View_Slider* s = slider(c.bounds, parameter(c.lo, c.hi, c.v), {{"direction", c.direction}});
        // The named colour has to exist in the view manager's palette.
        GS_Colour* red = viewMan->findColour("red");
        ASSERT_NE(red, nullptr);
        captureLog([&] {
            s->setColour(nullptr, 0);
            s->setColour(nullptr, 1);
            s->setColour(red, 2);
        });
        gs::test::SoftwareContext& surface = viewMan->surface();
        gs::test::fillAll(surface, {0, 0, 0, 255});
        // One draw onto the software surface.
        s->draw(&surface);
        // In the last case the zero line lies below 10, left of the slider, so the bar starts at
        // the slider's left edge: x 8, outside it, stays black, and 15 is halfway, leaving x 60
        // red and x 65 black.
        for (const auto& [x, y] : c.filled) EXPECT_PIXEL(surface, x, y, 255, 0, 0, 255);
        for (const auto& [x, y] : c.empty) EXPECT_PIXEL(surface, x, y, 0, 0, 0, 255);
    }
}

TEST_F(SliderTest, GraphicsAreDrawnWithFrameValuesThatUpsideDownLeavesAlone)
{
    // Run once as is and once upside down.
    for (const bool upsideDown : {false, true}) {
        SCOPED_TRACE(upsideDown);
        fresh();
        GS_View_Slider* s = slider({0, 0, 200, 24}, parameter(0, 100, 25));
        if (upsideDown) captureLog([&] { s->setProperty("order", 0, "upsideDown"); });
        // Graphic slots 0, 1 and 2 each get a 10 by 24 recording graphic that logs each draw as a
        // place and a frame value.
        RecordingGraphic* slots[3];
        for (std::int32_t k = 0; k < 3; ++k) {
            slots[k] = new RecordingGraphic(viewMan.get(), 10, 24);
            viewMan->addGraphic(slots[k]);
            s->setGraphic(slots[k], k);
        }
        s->draw(&viewMan->surface());
        // Slot 0 is drawn with frame 1.
        EXPECT_FLOAT_EQ(slots[0]->drawn.at(0).second, 1);
        // Slot 1 gets the value's fraction of the range, 25/100 = 0.25, in both runs, so upside
        // down does not flip it.
        EXPECT_FLOAT_EQ(slots[1]->drawn.at(0).second, 0.25f);
        // Only the handle's place flips: 0.25 × 190 = 47.5, or 0.75 × 190 = 142.5 upside down.
        EXPECT_FLOAT_EQ(slots[2]->drawn.at(0).first.x, upsideDown ? 0.75f * 190 : 0.25f * 190);
    }
    // A range of nothing gives the value graphic its first frame, not a number that is none.
    fresh();
    // Minimum, maximum and value are all 3, so the range is zero.
    GS_View_Slider* flat = slider({0, 0, 200, 24}, parameter(3, 3, 3));
    auto* valueGraphic = new RecordingGraphic(viewMan.get(), 10, 24);
    viewMan->addGraphic(valueGraphic);
    flat->setGraphic(valueGraphic, 1);
    flat->draw(&viewMan->surface());
    // The value graphic gets frame 0 in that case.
    EXPECT_FLOAT_EQ(valueGraphic->drawn.at(0).second, 0);
}

TEST_F(SliderTest, TheModulationBeamRisesFromTheHandleWithinTheSlider)
{
    const std::int32_t target = parameter(0, 100, 50);
    // A second parameter, from -100 to 100, holds the modulation depth.
    const std::int32_t depth = view->addParameter(module, "Depth", "Depth", k_float, -100, 100, 50);
    view->setValue(depth, 50);
    // The editor starts only after both parameters exist; the assigner then goes under the setup
    // root.
    start();
    auto* assigner = new gs::test::TestModAssigner(viewMan.get());
    viewMan->setupRoot->addChildControl(assigner, kAllLayers, false);
    GS_View_Slider* s = slider({100, 100, 24, 100}, target, {{"direction", "vertical"}});
    handleGraphic(s, 24, 10);
    // The assigner shows the depth parameter for the target, and the slider bound to the target
    // reports it as its shown depth.
    captureLog([&] { assigner->show(target, &view->record(depth)); });
    ASSERT_EQ(s->getShownDepth(), &view->record(depth));
    ASSERT_NE(viewMan->findColour("red"), nullptr);
    // The beam uses the assigner's modulation colour, set to red here.
    assigner->setColour(viewMan->findColour("red"), GS_View_ModAssigner::kModColour);
    gs::test::SoftwareContext& surface = viewMan->surface();
    // The handle's centre lies at y 150; a depth of 25 reaches a quarter of the 90 pixels the
    // handle travels (y 127.5), a depth beyond the range stops at the top (y 105).
    for (const auto& [depthValue, reached, clear] : {std::tuple{25.0f, 130, 122}, std::tuple{400.0f, 107, 102}}) {
        SCOPED_TRACE(depthValue);
        view->setValue(depth, depthValue);
        gs::test::fillAll(surface, {0, 0, 0, 255});
        // postDraw is where the beam is drawn.
        s->postDraw(&surface);
        // y 140 lies between the handle's centre at 150 and either end, so it is red in both
        // cases.
        EXPECT_PIXEL(surface, 112, 140, 255, 0, 0, 255);
        EXPECT_PIXEL(surface, 112, reached, 255, 0, 0, 255);
        EXPECT_PIXEL(surface, 112, clear, 0, 0, 0, 255);
        // The beam does not reach below the handle's centre.
        EXPECT_PIXEL(surface, 112, 160, 0, 0, 0, 255);
    }
    view->setValue(depth, 0);
    gs::test::fillAll(surface, {0, 0, 0, 255});
    s->postDraw(&surface);
    // The surface was refilled black, and with depth 0 the point that was red above stays black.
    EXPECT_PIXEL(surface, 112, 140, 0, 0, 0, 255);  // no depth, no beam
}

// --- layers of client panes ------------------------------------------------------------------------

TEST_F(SliderTest, AClientPaneShowsTheLayerOfTheValue)
{
    const std::int32_t p = parameter(0, 10, 0);
    // Three layers: 0, 1 and 2.
    GS_ViewControl* pages = pane("Pages", 3);
    GS_Rect r{0, 0, 10, 10};
    GS_ViewControl* first = viewMan->createControl("Pane", &r);
    GS_ViewControl* third = viewMan->createControl("Pane", &r);
    captureLog([&] {
        // The second argument is a layer mask: 1 puts first on layer 0 and 4 puts third on layer
        // 2, as the visibility checks below bear out.
        pages->addChildControl(first, 1, false);
        pages->addChildControl(third, 4, false);
    });
    // clientpane names the pane the slider switches; it already exists when the property is
    // applied.
    GS_View_Slider* s = slider({100, 100, 200, 24}, p, {{"clientpane", "Pages"}});
    ASSERT_TRUE(s->getLayerSelection().isClient(pages));
    // maxLayer is the pane's three layers minus one.
    EXPECT_EQ(s->getLayerSelection().maxLayer, 2);
    // The values bracket 2.5 and 7.5, where v/10 × 2 crosses 0.5 and 1.5: 2.4 gives 0.48 and layer
    // 0, 2.6 gives 0.52 and layer 1, 7.4 gives 1.48 and layer 1, 7.6 gives 1.52 and layer 2.
    const struct {
        float v;
        std::int32_t layer;
    } steps[] = {{2.4f, 0}, {2.6f, 1}, {7.4f, 1}, {7.6f, 2}, {10, 2}, {0, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.v);
        float v = step.v;
        // The value arrives through port 0, as if from the bound parameter.
        captureLog([&] { s->changeParameterValue(0, &v); });
        // Each child pane is visible only while its own layer shows.
        EXPECT_EQ(pages->getCurrentLayer(), step.layer);
        EXPECT_EQ(first->isVisible(true), step.layer == 0);
        EXPECT_EQ(third->isVisible(true), step.layer == 2);
    }
    // The pane switched by someone else makes its selector redraw.
    const std::int32_t before = s->getInvalidateCount();
    // Here the pane's own setLayer changes the layer, not the slider.
    captureLog([&] { pages->setLayer(1); });
    EXPECT_GT(s->getInvalidateCount(), before);
    // A pane that goes away is let go.
    captureLog([&] { s->receiveMessage(pages, GS_Message::kControlGone, 0, nullptr); });
    // After the gone message the slider no longer lists the pane.
    EXPECT_FALSE(s->getLayerSelection().isClient(pages));
}

TEST_F(SliderTest, ClientPanePlacesAreCheckedAndTheLayerCountIsTheSmallest)
{
    // Pane A has four layers and B two.
    GS_ViewControl* a = pane("A", 4);
    GS_ViewControl* b = pane("B", 2);
    GS_View_Slider* s = slider({100, 100, 200, 24});
    // Slots 8 and -2 are refused with a log, the missing pane is reported by the slider's name, A
    // goes to slot 0 and B to slot 7.
    const std::string logged = captureLog([&] {
        s->setProperty("clientpane", 8, "A");
        s->setProperty("clientpane", -2, "A");
        s->setProperty("clientpane", 0, "Missing");
        s->setProperty("clientpane", 0, "A");
        s->setProperty("clientpane", 7, "B");
    });
    EXPECT_TRUE(contains(logged, "clientpane id 8 refused"));
    EXPECT_TRUE(contains(logged, "clientpane id -2 refused"));
    EXPECT_TRUE(contains(logged, "WOOOPS... " + std::string(s->getName()) + " wants clientpane Missing, but it doesn't exist..."));
    LayerSelectionExtension& selection = s->getLayerSelection();
    EXPECT_EQ(selection.getClientPane(0), a);
    EXPECT_EQ(selection.getClientPane(7), b);
    // maxLayer 3 is A's four layers minus one; B in slot 7 does not lower it.
    EXPECT_EQ(selection.maxLayer, 3) << "a slot stored beside slot 0 is not counted";
    // Slot -1 with a pane already attached takes it away, and maxLayer stays with A.
    EXPECT_TRUE(selection.setClientPane(b, -1));  // attached: taken away
    EXPECT_EQ(selection.getClientPane(7), nullptr);
    EXPECT_EQ(selection.maxLayer, 3);
    // Slot -1 with a pane not attached puts it in the first empty slot, 1, and maxLayer drops to
    // B's two layers minus one.
    EXPECT_TRUE(selection.setClientPane(b, -1));  // not attached: the first empty slot
    EXPECT_EQ(selection.getClientPane(1), b);
    EXPECT_EQ(selection.maxLayer, 1);
    // Null in slot 0 takes A away, and maxLayer drops to 0.
    EXPECT_TRUE(selection.setClientPane(nullptr, 0));
    EXPECT_FALSE(selection.isClient(a));
    EXPECT_EQ(selection.maxLayer, 0);
}

TEST_F(SliderTest, TheAttachPaneMenuOffersPanesWithLayersAndTogglesThem)
{
    // Three and Two have several layers; Single has one.
    GS_ViewControl* three = pane("Three", 3);
    pane("Single", 1);
    GS_ViewControl* two = pane("Two", 2);
    // Two starts out attached through the property.
    GS_View_Slider* s = slider({100, 100, 200, 24}, -1, {{"clientpane", "Two"}});
    vec2 at{150, 112};
    captureLog([&] {
        // The menu is begun and built without being run, so its table can be read, and then ended.
        viewMan->beginMenu(s, &at, kEditMenuValue);
        s->buildEditMenu(&at, false);
    });
    const std::vector<gs::test::MenuEntry> entries = gs::test::readMenuTable(*viewMan);
    captureLog([&] { viewMan->endMenu(); });
    std::int32_t attachMenu = -1;
    // The entry titled "Attach Pane" with flag 0x10000 set supplies the id that the offered items
    // carry as their menu.
    for (const auto& e : entries)
        if (e.title == "Attach Pane" && (e.flags & 0x10000) != 0) attachMenu = e.id;
    ASSERT_GT(attachMenu, 0);
    std::vector<gs::test::MenuEntry> offered;
    for (const auto& e : entries)
        if (e.menu == attachMenu) offered.push_back(e);
    // Only panes with more than one layer are offered: Three and Two, not Single.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].title, "Three");
    // Neither item has flag 0x40000 set, whether attached or not.
    EXPECT_EQ(offered[0].flags & 0x40000, 0u);
    EXPECT_EQ(offered[0].id, 16);
    EXPECT_EQ(offered[1].title, "Two");
    EXPECT_EQ(offered[1].flags & 0x40000, 0u) << "attached panes are not marked";

    // Running the menu with the chooser picking Three in the attach submenu attaches it.
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Three", attachMenu);
    captureLog([&] { s->buildEditMenu(&at, true); });
    EXPECT_TRUE(s->getLayerSelection().isClient(three));
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Two", attachMenu);
    captureLog([&] { s->buildEditMenu(&at, true); });
    // Choosing a pane that is already attached detaches it, and Three stays attached.
    EXPECT_FALSE(s->getLayerSelection().isClient(two)) << "chosen again: detached";
    EXPECT_TRUE(s->getLayerSelection().isClient(three));
}

TEST_F(SliderTest, TheEditMenuTogglesDirectionAndOrder)
{
    GS_View_Slider* s = slider({100, 100, 200, 24});
    vec2 at{150, 112};
    // Each run of the edit menu chooses one item: first vertical, then upsideDown.
    for (const char* item : {"vertical", "upsideDown"}) {
        viewMan->chooser = gs::test::HeadlessViewMan::choose(item);
        captureLog([&] { s->buildEditMenu(&at, true); });
    }
    EXPECT_TRUE(s->isVertical());
    EXPECT_TRUE(s->isUpsideDown());
    GS_ViewControl* copy = nullptr;
    // The clone carries both settings.
    captureLog([&] { copy = s->clone(false, nullptr, 10, 10); });
    auto* copied = dynamic_cast<GS_View_Slider*>(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->isVertical());
    EXPECT_TRUE(copied->isUpsideDown());
}

TEST_F(SliderTest, Message190OffersTheSliderInTheAskersSubmenu)
{
    GS_View_Slider* s = slider({0, 0, 24, 103});
    GS_View_Slider* other = slider({30, 0, 24, 103});
    // The shared fixture check runs the message with the other slider as the asker.
    expectOfferedInAskersSubmenu(s, other);
}

// --- GUI Script --------------------------------------------------------------------------------------

TEST_F(SliderTest, GuiScriptRoundTrip)
{
    const struct {
        const char* why;
        std::vector<std::pair<const char*, const char*>> set;
        std::string written;
    } cases[] = {
        {"a new slider says its direction only", {}, "\nPROPERTY control='S' name='direction' id='0' value='horizontal'"},
        {"own keys",
         {{"direction", "vertical"},
          {"order", "upsideDown"},
          {"leftInset", "2"},
          {"bottomInset", "3.5"},
          {"feedbackIsValue", "YES"},
          {"wantRTZ", "YES"},
          {"enableRelative", "NO"},
          {"MatrixSpot X", "50"},
          {"clientpane", "Pages"}},
         "\nPROPERTY control='S' name='direction' id='0' value='vertical'"
         "\nPROPERTY control='S' name='order' id='0' value='upsideDown'"
         "\nPROPERTY control='S' name='MatrixSpot X' id='0' value='50.00'"
         "\nPROPERTY control='S' name='leftInset' id='0' value='2.00'"
         "\nPROPERTY control='S' name='bottomInset' id='0' value='3.50'"
         "\nPROPERTY control='S' name='feedbackIsValue' id='0' value='YES'"
         "\nPROPERTY control='S' name='wantRTZ' id='0' value='YES'"
         "\nPROPERTY control='S' name='enableRelative' id='0' value='NO'"
         "\nPROPERTY control='S' name='clientpane' id='0' value='Pages'"},
    };
    // Pages has to exist before a slider names it as its client pane.
    pane("Pages", 3);
    // The loop does not call fresh(), so every case adds its sliders to the same setup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The written order is the slider's own, not the order of setting: MatrixSpot X comes
        // third although set eighth, and numbers are written with two decimals.
        GS_View_Slider* first = slider({0, 0, 24, 103});
        first->setName("S");
        captureLog([&] {
            for (const auto& [key, text] : c.set) first->setProperty(key, 0, text);
        });
        const std::string written = gs::test::ownPropertyRecords(first);
        EXPECT_EQ(written, c.written);
        // A second slider reads the records back and has to write them out unchanged.
        GS_View_Slider* second = slider({0, 0, 24, 103});
        second->setName("S");
        captureLog([&] { gs::test::applyPropertyRecords(second, written); });
        EXPECT_EQ(gs::test::ownPropertyRecords(second), written);
        // Renaming both leaves no control named S when the next case places its pair.
        first->setName("done");
        second->setName("done");
    }
}

TEST_F(SliderTest, TheSliderIsRegisteredWithItsPortsAndSlots)
{
    GS_Rect r{0, 0, 24, 103};
    start();
    // Created from its type name through the view manager.
    GS_ViewControl* c = viewMan->createControl("Slider", &r);
    auto* s = dynamic_cast<GS_View_Slider*>(c);
    ASSERT_NE(s, nullptr);
    captureLog([&] { viewMan->setupRoot->addChildControl(s, kAllLayers, false); });
    EXPECT_STREQ(s->getTypeName(), "Slider");
    // Three ports: value, feedback and snapping, at 0, 1 and 2, as the other tests use them.
    ASSERT_EQ(s->getNumPorts(), 3);
    EXPECT_STREQ(s->getPortDescriptor(0)->name, "Slider Value");
    EXPECT_STREQ(s->getPortDescriptor(1)->name, "Feedback");
    EXPECT_STREQ(s->getPortDescriptor(2)->name, "Snapping");
    // Three colour slots with slot 2 the value colour the bar uses, and three graphic slots with
    // slot 2 the handle.
    ASSERT_EQ(s->getNumColours(), 3);
    EXPECT_STREQ(s->getColourSlotName(2), "Value");
    ASSERT_EQ(s->getNumGraphics(), 3);
    EXPECT_STREQ(s->getGraphicSlotName(2), "SliderHandle");
    EXPECT_TRUE(s->isMidiLearnable());
}

// --- panes' layers ------------------------------------------------------------------------------------

TEST_F(SliderTest, APaneShowsOneLayerAtATimeAndAnnouncesIt)
{
    GS_ViewControl* p = pane("Tabs", 1);
    EXPECT_EQ(p->getNumLayers(), 1);
    // An unnamed layer is named by its number counted from 1.
    EXPECT_STREQ(p->getLayerName(0), "Layer 1");
    // Naming layer 3 grows the pane to four layers; layers 1 and 2 keep their default names.
    captureLog([&] { p->setProperty("layer", 3, "Four"); });
    EXPECT_EQ(p->getNumLayers(), 4);
    EXPECT_STREQ(p->getLayerName(3), "Four");
    EXPECT_STREQ(p->getLayerName(2), "Layer 3");
    // Layer 32 is refused with a log, and the count stays at four.
    const std::string refused = captureLog([&] { p->setProperty("layer", 32, "Too far"); });
    EXPECT_TRUE(contains(refused, "layer 32 refused"));
    EXPECT_EQ(p->getNumLayers(), 4);

    // A layer beyond the count makes the pane show layer 0.
    captureLog([&] { p->setLayer(9); });
    EXPECT_EQ(p->getCurrentLayer(), 0) << "a layer outside the pane shows layer 0";
    // addLayer appends a fifth layer and shows it.
    captureLog([&] { p->addLayer(nullptr); });
    EXPECT_EQ(p->getNumLayers(), 5);
    EXPECT_EQ(p->getCurrentLayer(), 4);

    // Writing and reading back the layer records.
    const std::string written = gs::test::ownPropertyRecords(p);
    // The named layer is written with its index as the id.
    EXPECT_TRUE(contains(written, "\nPROPERTY control='Tabs' name='layer' id='3' value='Four'"));
    GS_ViewControl* copy = pane("Copy", 1);
    // Applying the records to a one-layer pane grows it to five layers, with the name at index 3.
    captureLog([&] { gs::test::applyPropertyRecords(copy, written); });
    EXPECT_EQ(copy->getNumLayers(), 5);
    EXPECT_STREQ(copy->getLayerName(3), "Four");
    GS_ViewControl* clone = nullptr;
    // A clone copies the layers and their names.
    captureLog([&] { clone = p->clone(false, nullptr, 5, 5); });
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getNumLayers(), 5);
    EXPECT_STREQ(clone->getLayerName(3), "Four");
    // A pane with its one unnamed layer writes no layer record.
    EXPECT_FALSE(contains(gs::test::ownPropertyRecords(pane("Plain", 1)), "name='layer'"));
}

}  // namespace
