// The order strip of the wave editor: its slot layout and fly-out glide, moving a slot by an
// Option-drag, morph ranges by Command-drag and the slot menu with the marker walk that follows,
// copying by Option-Command-click, selection by click and drag, outline refresh one per tick,
// the client chosen by script or edit menu (and only a wave editor accepted), the two forgetting
// each other when one goes, and the drawing's borders.
#include "GS_View/Controls/curves/GS_View_MultiOrder.h"
#include "GS_View/Controls/curves/GS_View_Multipoint.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::written;
using GS_Modifiers::kCommand;
using GS_Modifiers::kControl;
using GS_Modifiers::kOption;
constexpr std::int32_t kSlots = GS_View_MultiOrder::kSlotCount;

// A wave editor that records what the strip asks of it; with `forward` it also does it.
class RecordingMultipoint : public GS_View_Multipoint {
public:
    using GS_View_Multipoint::GS_View_Multipoint;

    void selectWave(std::int32_t w) override
    {
        calls.push_back("select " + std::to_string(w));
        if (forward) GS_View_Multipoint::selectWave(w);
    }
    void moveWave(std::int32_t from, std::int32_t to) override
    {
        calls.push_back("move " + std::to_string(from) + " " + std::to_string(to));
        if (forward) GS_View_Multipoint::moveWave(from, to);
    }
    void copyWave(std::int32_t from, std::int32_t to) override
    {
        calls.push_back("copy " + std::to_string(from) + " " + std::to_string(to));
        if (forward) GS_View_Multipoint::copyWave(from, to);
    }
    void morphWaves(std::int32_t a, std::int32_t b) override
    {
        calls.push_back("morph " + std::to_string(a) + " " + std::to_string(b));
        if (forward) GS_View_Multipoint::morphWaves(a, b);
    }
    const float* getWavePreview(std::int32_t w, std::int32_t count) override
    {
        overviews.push_back(w);
        return GS_View_Multipoint::getWavePreview(w, count);
    }

    bool forward = true;
    std::vector<std::string> calls;
    std::vector<std::int32_t> overviews;
};

// The level of the constant wave i starts as: every wave tells itself apart in its outline.
float waveLevel(std::int32_t i) { return (static_cast<float>(i) - 7.5f) / 8.0f; }

// A context that records each stroked rectangle with the colour it was stroked in.
class StrokeContext : public gs::test::SoftwareContext {
public:
    StrokeContext() { setSize(400, 300); }
    struct Stroke {
        GS_Rect rect;
        GS_Colour* colour;
    };
    void setColour(GS_Colour* c) override
    {
        colour = c;
        SoftwareContext::setColour(c);
    }
    void strokeRect(const GS_Rect& r, float) override { strokes.push_back({r, colour}); }
    std::vector<Stroke> strokes;
    GS_Colour* colour = nullptr;
};

class MultiOrderTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    static constexpr GS_Rect kStripRect{10, 20, 200, 16};

    GS_View_MultiOrder* strip(GS_Rect rect = kStripRect)
    {
        return place<GS_View_MultiOrder>("MultiOrder", rect);
    }
    // A wave editor named `name` below the setup root showing its drawn waves, wave i the
    // constant waveLevel(i) as the engine's "Wavetables" value brings it. Every editor shows the
    // same two parameters, made once before the editor starts: the editor interface binds the
    // parameters it knows at its start, and the records must not move once bound.
    RecordingMultipoint* editor(const char* name = "Waves")
    {
        if (paramsOf != view.get()) {
            paramsOf = view.get();
            const auto table = std::make_unique<MultipointWaveTable>();
            for (std::int32_t i = 0; i < kSlots; ++i)
                std::fill(std::begin(table->samples[i]), std::end(table->samples[i]), waveLevel(i));
            wavesParam = view->addParameter(module, "WT", "Wavetables", k_multipointWaves, 0, 8192, 0);
            view->setBytes(wavesParam, table.get(), sizeof *table);
            modeParam = view->addParameter(module, "WMode", "Wave Mode", k_int, 0, 5, 2);
        }
        start();
        auto* m = new RecordingMultipoint(viewMan.get(), GS_Rect{10, 60, 200, 100});
        captureLog([&] {
            m->setName(name);
            viewMan->setupRoot->addChildControl(m, 0xFFFFFFFFu, false);
            m->connectParameterPort(GS_View_Multipoint::kModePort, &view->record(modeParam));
            m->connectParameterPort(GS_View_Multipoint::kWavetablesPort, &view->record(wavesParam));
        });
        return m;
    }
    // The level of the client's drawn wave i (its first sample).
    static float level(RecordingMultipoint* client, std::int32_t i) { return client->getWaveTable().samples[i][0]; }
    // A strip attached to a fresh wave editor, its slots in place and every outline fetched.
    GS_View_MultiOrder* attachedStrip(RecordingMultipoint*& client)
    {
        client = editor();
        GS_View_MultiOrder* s = strip();
        if (s == nullptr) return nullptr;
        captureLog([&] { s->setProperty("clientmultipoint", 1, "Waves"); });
        for (int tick = 0; tick < 40; ++tick) s->timer();
        client->calls.clear();
        client->overviews.clear();
        return s;
    }
    // An attached strip with `slot` clicked: selected, no outline pending, no call recorded.
    GS_View_MultiOrder* stripWithSelected(RecordingMultipoint*& client, std::int32_t slot)
    {
        GS_View_MultiOrder* s = attachedStrip(client);
        if (s == nullptr) return nullptr;
        const vec2 at = centre(s, slot);
        click(at.x, at.y);
        clearPending(s);
        client->calls.clear();
        return s;
    }
    static vec2 centre(GS_View_MultiOrder* s, std::int32_t i)
    {
        const GS_Rect& r = s->getSlotRect(i);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    static std::vector<std::int32_t> pending(GS_View_MultiOrder* s)
    {
        std::vector<std::int32_t> out;
        for (std::int32_t i = 0; i < kSlots; ++i)
            if (s->isPreviewPending(i)) out.push_back(i);
        return out;
    }
    static void clearPending(GS_View_MultiOrder* s)
    {
        for (int tick = 0; tick < kSlots && !pending(s).empty(); ++tick) s->timer();
    }
    const gs::test::MenuEntry* entry(const std::string& title) const
    {
        for (const gs::test::MenuEntry& e : viewMan->lastMenu)
            if (e.title == title) return &e;
        return nullptr;
    }
    std::vector<std::string> titles(std::int32_t menu) const
    {
        std::vector<std::string> out;
        for (const gs::test::MenuEntry& e : viewMan->lastMenu)
            if (e.menu == menu && (e.flags & 0x90000) == 0) out.push_back(e.title);
        return out;
    }

    const gs::test::FakeView* paramsOf = nullptr;  // the interface the two parameters belong to
    std::int32_t wavesParam = -1;
    std::int32_t modeParam = -1;
};

// --- layout and the glide ------------------------------------------------------------------------

// A 200-wide strip: slots 10.25 wide and 12.125 apart, slot 0 at x + 3.5 once the glide has
// ended; they fly out from 8/17 of the strip, and every step of the glide follows its three
// rules (0.4 of a long way, 0.005 in the last hundredth, a snap under half of that).
TEST_F(MultiOrderTest, SlotsFlyOutFromOnePointToTheirColumns)
{
    GS_View_MultiOrder* s = strip();
    ASSERT_NE(s, nullptr);
    for (std::int32_t i = 0; i < kSlots; ++i) {
        EXPECT_FLOAT_EQ(s->getSlotPosition(i), 8.0f / 17.0f) << i;
        EXPECT_FLOAT_EQ(s->getSlotTarget(i), static_cast<float>(i) / 16) << i;
    }

    const float slot8[] = {0.48235294f, 0.48941176f, 0.49364706f, 0.49864706f, 0.5f};
    for (float expected : slot8) {
        s->timer();
        EXPECT_NEAR(s->getSlotPosition(8), expected, 1e-6f);
    }
    EXPECT_NEAR(s->getSlotRect(8).x, 10 + 3.5f + 194 * 0.5f, 1e-4f);

    for (int tick = 0; tick < 30; ++tick) s->timer();
    for (std::int32_t i = 0; i < kSlots; ++i) {
        SCOPED_TRACE(i);
        const GS_Rect& r = s->getSlotRect(i);
        EXPECT_NEAR(r.x, 13.5f + 12.125f * static_cast<float>(i), 1e-4f);
        EXPECT_FLOAT_EQ(r.y, 20.5f);
        EXPECT_FLOAT_EQ(r.width, 10.25f);
        EXPECT_FLOAT_EQ(r.height, 15);
    }

    // Hiding and showing start the fly-out again and ask for every outline.
    captureLog([&] { s->setVisible(true, 0xFFFFFFFFu, false); });
    EXPECT_FLOAT_EQ(s->getSlotPosition(0), 8.0f / 17.0f);
    EXPECT_EQ(pending(s).size(), static_cast<std::size_t>(kSlots));
    // A resize lays every slot out at once.
    captureLog([&] { s->changeBounds(false, 0, 0, -100, 0); });
    EXPECT_NEAR(s->getSlotRect(0).x, 13.5f + 94 * 8.0f / 17.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s->getSlotRect(0).width, 64.0f / 16);
}

// --- moving a slot --------------------------------------------------------------------------------

// An Option-drag moves the selected slot to the column under its centre: the client moves the
// wave, the outlines between shift one place, the moved outline lands on the drop column,
// which becomes selected. A release on the own column moves the wave onto itself.
TEST_F(MultiOrderTest, AnOptionDragMovesAWaveToTheDropColumn)
{
    const struct {
        const char* why;
        std::int32_t from;
        float dx;
        std::int32_t drop;
    } cases[] = {
        {"slot 3 to column 7", 3, 50, 7},
        {"released without a drag: its own column", 3, 0, 3},
        {"a short drag stays in the own column", 3, 2, 3},
        {"slot 9 leftwards to column 2", 9, -85, 2},
        {"past the right end: the last column", 0, 500, 15},
        {"past the left end: the first column", 5, -500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        RecordingMultipoint* client = nullptr;
        GS_View_MultiOrder* s = attachedStrip(client);
        ASSERT_NE(s, nullptr);
        const vec2 at = centre(s, c.from);
        press(at.x, at.y, kOption);
        EXPECT_EQ(s->getDragMode(), GS_View_MultiOrder::kMoving);
        if (c.dx != 0) {
            dragTo(at.x + c.dx / 2, at.y);
            dragTo(at.x + c.dx, at.y);
            EXPECT_EQ(s->getDropSlot(), c.drop);
            // The other slots make room at the drop column, in their order.
            std::int32_t column = 0;
            for (std::int32_t i = 0; i < kSlots; ++i) {
                if (i == c.from) continue;
                if (column == c.drop) ++column;
                EXPECT_FLOAT_EQ(s->getSlotTarget(i), static_cast<float>(column++) / 16) << i;
            }
        }
        const float droppedAt = (s->getSlotRect(c.from).x - 10) / 200;
        release(at.x + c.dx, at.y);

        const std::vector<std::string> expected = {"select " + std::to_string(c.from),
                                                   "move " + std::to_string(c.from) + " " + std::to_string(c.drop),
                                                   "select " + std::to_string(c.drop)};
        EXPECT_EQ(client->calls, expected);
        EXPECT_EQ(s->getSelectedSlot(), c.drop);
        EXPECT_EQ(s->getMarkerSlot(), c.drop);
        EXPECT_EQ(s->getDragMode(), GS_View_MultiOrder::kNoDrag);
        EXPECT_FLOAT_EQ(s->getSlotPosition(c.drop), droppedAt) << "it glides from where it was dropped";

        // The waves in their new order, in the client and in the strip's outlines alike.
        std::vector<std::int32_t> order(kSlots);
        for (std::int32_t i = 0; i < kSlots; ++i) order[static_cast<std::size_t>(i)] = i;
        order.erase(order.begin() + c.from);
        order.insert(order.begin() + c.drop, c.from);
        for (std::int32_t k = 0; k < kSlots; ++k) {
            const float wave = waveLevel(order[static_cast<std::size_t>(k)]);
            EXPECT_FLOAT_EQ(s->getPreview(k)[0], 0.5f - 0.4f * wave) << "outline " << k;
            EXPECT_FLOAT_EQ(level(client, k), wave) << "wave " << k;
            EXPECT_FLOAT_EQ(s->getSlotTarget(k), static_cast<float>(k) / 16);
        }
        for (int tick = 0; tick < 30; ++tick) s->timer();
        EXPECT_NEAR(s->getSlotRect(c.drop).x, 13.5f + 12.125f * static_cast<float>(c.drop), 1e-4f);
    }
}

// Without a client the slots still move and their outlines travel with them.
TEST_F(MultiOrderTest, WithoutAClientASlotStillMoves)
{
    GS_View_MultiOrder* s = strip();
    ASSERT_NE(s, nullptr);
    for (int tick = 0; tick < 30; ++tick) s->timer();
    const vec2 at = centre(s, 3);
    press(at.x, at.y, kOption);
    dragTo(at.x + 50, at.y);
    release(at.x + 50, at.y);
    EXPECT_EQ(s->getSelectedSlot(), 7);
    EXPECT_EQ(pending(s).size(), static_cast<std::size_t>(kSlots)) << "nothing fetched without a client";
}

// --- morph ranges and the marker walk ------------------------------------------------------------

// A Command-drag from slot 2 to slot 9 morphs the waves between and marks their outlines; the
// highlighted range then waits a tick and shrinks one slot per tick towards 9, while the
// outlines are fetched one per tick, lowest first.
TEST_F(MultiOrderTest, ACommandDragMorphsTheRangeAndTheMarkerWalks)
{
    RecordingMultipoint* client = nullptr;
    GS_View_MultiOrder* s = stripWithSelected(client, 2);
    ASSERT_NE(s, nullptr);
    client->forward = false;  // the strip's own marks, not the client's
    const vec2 at = centre(s, 2);

    press(at.x, at.y, kCommand);
    EXPECT_EQ(s->getDragMode(), GS_View_MultiOrder::kChoosingMorph);
    const vec2 to = centre(s, 9);
    dragTo(centre(s, 5).x, to.y);
    dragTo(to.x, to.y);
    EXPECT_EQ(s->getMarkerSlot(), 2) << "the range is shown from the slot selected before";
    release(to.x, to.y);
    EXPECT_EQ(client->calls, (std::vector<std::string>{"select 2", "select 5", "select 9", "morph 2 9"}));
    EXPECT_EQ(pending(s), (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8}));

    const std::int32_t markers[] = {2, 3, 4, 5, 6, 7, 8, 9, 9};
    for (std::int32_t tick = 0; tick < 9; ++tick) {
        SCOPED_TRACE(tick);
        client->overviews.clear();
        s->timer();
        EXPECT_EQ(s->getMarkerSlot(), markers[tick]);
        const std::vector<std::int32_t> fetched =
            tick < 6 ? std::vector<std::int32_t>{3 + tick} : std::vector<std::int32_t>{};
        EXPECT_EQ(client->overviews, fetched) << "one outline per tick";
    }
}

// The slot menu acts between the selected slot (2) and the clicked one (6); a secondary click
// on the selected slot or beside every slot opens no menu and is an ordinary click.
TEST_F(MultiOrderTest, TheSlotMenuMorphsDuplicatesAndExchanges)
{
    const struct {
        const char* choice;  // empty: the menu is dismissed
        std::vector<std::string> calls;
        std::vector<std::int32_t> pending;
        std::int32_t marker;
    } cases[] = {
        {"Morph", {"morph 6 2"}, {3, 4, 5}, 6},
        {"Duplicate", {"copy 2 6"}, {6}, 2},
        {"Exchange", {"move 2 6"}, {2, 6}, 2},
        {"", {}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        fresh();
        RecordingMultipoint* client = nullptr;
        GS_View_MultiOrder* s = stripWithSelected(client, 2);
        ASSERT_NE(s, nullptr);
        client->forward = false;
        const vec2 two = centre(s, 2);
        viewMan->chooser = *c.choice != '\0' ? gs::test::HeadlessViewMan::choose(c.choice) : nullptr;
        const vec2 six = centre(s, 6);
        click(six.x, six.y, kControl);
        EXPECT_EQ(viewMan->menusRun, 1);
        EXPECT_EQ(titles(0), (std::vector<std::string>{"Morph", "Duplicate", "Exchange"}));
        EXPECT_EQ(entry("Morph")->id, GS_MenuItemId::of(1, 5).value);
        EXPECT_EQ(entry("Exchange")->id, GS_MenuItemId::of(3, 5).value);
        EXPECT_EQ(s->getClickedSlot(), 6);
        EXPECT_EQ(client->calls, c.calls);
        EXPECT_EQ(pending(s), c.pending);
        EXPECT_EQ(s->getMarkerSlot(), c.marker);
        EXPECT_EQ(s->getSelectedSlot(), 2);

        viewMan->chooser = nullptr;
        client->calls.clear();
        click(two.x, two.y, kControl);
        EXPECT_EQ(viewMan->menusRun, 1) << "the selected slot opens no menu";
        EXPECT_EQ(client->calls, std::vector<std::string>{"select 2"});
        click(11, two.y, kControl);
        EXPECT_EQ(viewMan->menusRun, 1) << "nor does the strip beside every slot";
        EXPECT_EQ(s->getClickedSlot(), -1);
    }
}

// "Morph" between adjacent slots changes no wave and marks nothing, yet the marker walks back.
TEST_F(MultiOrderTest, AMorphOfNeighboursOnlyWalksTheMarker)
{
    RecordingMultipoint* client = nullptr;
    GS_View_MultiOrder* s = stripWithSelected(client, 4);
    ASSERT_NE(s, nullptr);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Morph");
    const vec2 five = centre(s, 5);
    click(five.x, five.y, kControl);
    EXPECT_EQ(client->calls, std::vector<std::string>{"morph 5 4"});
    EXPECT_TRUE(pending(s).empty());
    for (std::int32_t i = 0; i < kSlots; ++i) EXPECT_FLOAT_EQ(level(client, i), waveLevel(i));
    EXPECT_EQ(s->getMarkerSlot(), 5);
    s->timer();
    EXPECT_EQ(s->getMarkerSlot(), 5);
    s->timer();
    EXPECT_EQ(s->getMarkerSlot(), 4);
}

// --- copying and selecting -----------------------------------------------------------------------

// Option-Command-click on slot 5 with slot 2 selected copies wave 2 into wave 5 and leaves the
// mouse free: the press is refused, so no drag follows it.
TEST_F(MultiOrderTest, OptionCommandClickCopiesTheSelectedWave)
{
    RecordingMultipoint* client = nullptr;
    GS_View_MultiOrder* s = stripWithSelected(client, 2);
    ASSERT_NE(s, nullptr);
    const vec2 five = centre(s, 5);
    press(five.x, five.y, kOption | kCommand);
    dragTo(centre(s, 9).x, five.y);
    release(centre(s, 9).x, five.y);
    EXPECT_EQ(client->calls, std::vector<std::string>{"copy 2 5"});
    EXPECT_EQ(s->getSelectedSlot(), 2);
    EXPECT_FLOAT_EQ(level(client, 5), waveLevel(2));
    EXPECT_EQ(pending(s), std::vector<std::int32_t>{5}) << "the strip marks the copy's cell";
    s->timer();
    EXPECT_FLOAT_EQ(s->getPreview(5)[0], 0.5f - 0.4f * waveLevel(2));

    client->calls.clear();
    press(11, five.y, kOption | kCommand);
    EXPECT_TRUE(client->calls.empty()) << "beside every slot nothing is copied";
}

// A click selects the wave under it; a plain drag selects the wave under the pointer, counting
// only the horizontal place, and a gap between slots keeps the selection.
TEST_F(MultiOrderTest, ClickAndDragSelectWaves)
{
    RecordingMultipoint* client = nullptr;
    GS_View_MultiOrder* s = attachedStrip(client);
    ASSERT_NE(s, nullptr);
    const vec2 five = centre(s, 5);
    press(five.x, five.y);
    dragTo(centre(s, 8).x, 200);
    dragTo(s->getSlotRect(8).x + s->getSlotRect(8).width + 0.5f, five.y);
    release(centre(s, 8).x, five.y);
    EXPECT_EQ(client->calls, (std::vector<std::string>{"select 5", "select 8"}));
    EXPECT_EQ(s->getSelectedSlot(), 8);
    EXPECT_EQ(s->getMarkerSlot(), 8);
    EXPECT_EQ(client->getCurrentWave(), 8);

    // The client's own change of wave reaches the strip through message kVisibilityChanged too.
    captureLog([&] { s->receiveMessage(client, GS_Message::kVisibilityChanged, 11, nullptr); });
    EXPECT_EQ(s->getSelectedSlot(), 11);
    captureLog([&] { s->receiveMessage(client, GS_Message::kVisibilityChanged, 99, nullptr); });
    EXPECT_EQ(s->getSelectedSlot(), 11) << "a wave out of range is ignored";
}

// The strip's ports can be bound, but a value arriving on them changes nothing it shows.
TEST_F(MultiOrderTest, ValuesOnThePortsAreIgnored)
{
    const std::int32_t select = view->addParameter(module, "Sel", "Selected", 1, 0, 15, 0);
    const std::int32_t mode = view->addParameter(module, "Mode", "Mode", 0, 0, 3, 0);
    GS_View_MultiOrder* s = strip();
    ASSERT_NE(s, nullptr);
    captureLog([&] {
        s->connectParameterPort(2, &view->record(select));
        s->connectParameterPort(3, &view->record(mode));
    });
    EXPECT_EQ(s->getParamInfo(2), &view->record(select));
    const std::int32_t redraws = s->getInvalidateCount();
    const float nine = 9;
    captureLog([&] {
        s->setParameterValue(2, &nine);
        s->setParameterValue(3, &nine);
    });
    EXPECT_EQ(s->getSelectedSlot(), 0);
    EXPECT_EQ(s->getInvalidateCount(), redraws);
}

// --- outlines ------------------------------------------------------------------------------------

// Outlines come from the client, at most one per tick, lowest pending first: 20 heights of
// 0.5 - 0.4 v. Without a client none is fetched and all stay pending.
TEST_F(MultiOrderTest, OutlinesAreFetchedOnePerTick)
{
    RecordingMultipoint* client = editor();
    GS_View_MultiOrder* s = strip();
    ASSERT_NE(s, nullptr);
    for (int tick = 0; tick < 20; ++tick) s->timer();
    EXPECT_EQ(pending(s).size(), static_cast<std::size_t>(kSlots));
    EXPECT_FLOAT_EQ(s->getPreview(3)[7], 0.5f);

    captureLog([&] { s->setProperty("clientmultipoint", 1, "Waves"); });
    for (std::int32_t tick = 0; tick < kSlots; ++tick) {
        client->overviews.clear();
        s->timer();
        EXPECT_EQ(client->overviews, std::vector<std::int32_t>{tick});
    }
    client->overviews.clear();
    s->timer();
    EXPECT_TRUE(client->overviews.empty());
    for (std::int32_t i = 0; i < kSlots; ++i)
        for (float height : s->getPreview(i)) EXPECT_FLOAT_EQ(height, 0.5f - 0.4f * waveLevel(i));
}

// --- the client ----------------------------------------------------------------------------------

// "clientmultipoint" names the client; only a wave editor is taken: any other control, like a
// name that names nothing, leaves the strip without client and prints the complaint. A new
// client takes the strip from the old one and reports its current wave.
TEST_F(MultiOrderTest, OnlyAWaveEditorBecomesTheClient)
{
    RecordingMultipoint* waves = editor("Waves");
    RecordingMultipoint* more = editor("More");
    GS_View_MultiOrder* s = strip();
    ASSERT_NE(s, nullptr);
    place<GS_ViewControl>("Label", GS_Rect{10, 200, 50, 20})->setName("Caption");
    captureLog([&] { more->selectWave(6); });

    const struct {
        const char* value;
        GS_View_Multipoint* client;
        std::int32_t selected;
    } cases[] = {
        {"Waves", waves, 0},
        {"Caption", nullptr, 0},
        {"More", more, 6},
        {"Nobody", nullptr, 6},
        {"Waves", waves, 0},
    };
    GS_View_Multipoint* before = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        for (int tick = 0; tick < 20; ++tick) s->timer();
        const std::string out = captureLog([&] { s->setProperty("clientmultipoint", 1, c.value); });
        EXPECT_EQ(s->getClient(), c.client);
        const std::string complaint = std::string("WOOOPS... ") + s->getName() + " wants clientpane " + c.value +
                                      ", but it doesn't exist...\n";
        EXPECT_EQ(out, c.client == nullptr ? complaint : "");
        if (c.client != nullptr) {
            EXPECT_EQ(c.client->getOrderClient(), s);
        }
        if (before != nullptr && before != c.client) {
            EXPECT_EQ(before->getOrderClient(), nullptr);
        }
        EXPECT_EQ(s->getSelectedSlot(), c.selected);
        EXPECT_EQ(pending(s).size(), static_cast<std::size_t>(kSlots)) << "every outline is asked for again";
        before = c.client;
    }
    // Nor is the strip its own client.
    const std::string out = captureLog([&] { s->setProperty("clientmultipoint", 1, s->getName()); });
    EXPECT_EQ(s->getClient(), nullptr);
    EXPECT_NE(out.find("WOOOPS... "), std::string::npos);
}

// The strip writes its client by name and reads it back: a script round trip gives the same
// records and the same pairing.
TEST_F(MultiOrderTest, RecordsRoundTrip)
{
    auto load = [&](const std::string& records) {
        stop();
        start();
        captureLog([&] {
            const std::string script = "CONTROL type='MultiPoint' name='Waves' bounds='10 60 200 100' parent='root'\n"
                                       "CONTROL type='MultiOrder' name='Order' bounds='10 20 200 16' parent='root'\n" +
                                       records;
            viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true);
        });
        return dynamic_cast<GS_View_MultiOrder*>(findChildByName(viewMan->getRootControl(), "Order"));
    };
    GS_View_MultiOrder* first = load("");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gs::test::ownPropertyRecords(first), "") << "no client, no record";

    first = load("PROPERTY control='Order' name='clientmultipoint' id='1' value='Waves'\n");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getClient(), nullptr);
    EXPECT_STREQ(first->getClient()->getName(), "Waves");
    EXPECT_EQ(gs::test::ownPropertyRecords(first), "\nPROPERTY control='Order' name='clientmultipoint' id='1' value='Waves'");
    const std::string text = written(first);

    const std::size_t afterControl = text.find('\n', text.find("CONTROL") + 1);
    ASSERT_NE(afterControl, std::string::npos);
    GS_View_MultiOrder* second = load(text.substr(afterControl + 1) + "\n");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(written(second), text);
    EXPECT_EQ(second->getClient()->getOrderClient(), second);
}

// The edit menu offers every wave editor under "Attach MultiPoint", the client checked;
// choosing one attaches it.
TEST_F(MultiOrderTest, TheEditMenuAttachesAWaveEditor)
{
    RecordingMultipoint* waves = editor("Waves");
    RecordingMultipoint* more = editor("More");
    GS_View_MultiOrder* s = strip();
    ASSERT_NE(s, nullptr);
    place<GS_ViewControl>("Label", GS_Rect{10, 200, 50, 20});
    vec2 at{20, 25};
    viewMan->chooser = gs::test::HeadlessViewMan::choose("More");
    captureLog([&] { s->buildEditMenu(&at, true); });
    const gs::test::MenuEntry* attach = entry("Attach MultiPoint");
    ASSERT_NE(attach, nullptr);
    EXPECT_EQ(titles(attach->id), (std::vector<std::string>{"Waves", "More"}));
    EXPECT_EQ(s->getClient(), more);
    EXPECT_EQ(more->getOrderClient(), s);

    viewMan->chooser = gs::test::HeadlessViewMan::choose("Waves");
    captureLog([&] { s->buildEditMenu(&at, true); });
    EXPECT_NE(entry("More")->flags & 0x40000, 0u) << "the client at the time is checked";
    EXPECT_EQ(entry("Waves")->flags & 0x40000, 0u);
    EXPECT_EQ(s->getClient(), waves);
    EXPECT_EQ(more->getOrderClient(), nullptr);
}

// Strip and client forget each other when either goes, and a strip replaced by another on the
// same client forgets it too.
TEST_F(MultiOrderTest, NeitherKeepsAPointerToTheOtherOnceItIsGone)
{
    RecordingMultipoint* client = editor();
    GS_View_MultiOrder* s = strip();
    ASSERT_NE(s, nullptr);
    captureLog([&] { s->setProperty("clientmultipoint", 1, "Waves"); });
    GS_View_MultiOrder* other = strip();
    captureLog([&] { other->setProperty("clientmultipoint", 1, "Waves"); });
    EXPECT_EQ(s->getClient(), nullptr);
    EXPECT_EQ(client->getOrderClient(), other);

    captureLog([&] {
        other->detach();
        delete other;
    });
    EXPECT_EQ(client->getOrderClient(), nullptr);

    captureLog([&] { s->setProperty("clientmultipoint", 1, "Waves"); });
    captureLog([&] {
        client->detach();
        delete client;
    });
    EXPECT_EQ(s->getClient(), nullptr);
    for (int tick = 0; tick < 20; ++tick) s->timer();
    const vec2 at = centre(s, 3);
    press(at.x, at.y, kOption);
    dragTo(at.x + 50, at.y);
    release(at.x + 50, at.y);
    EXPECT_EQ(s->getSelectedSlot(), 7);
}

// --- drawing -------------------------------------------------------------------------------------

// The selected slot is drawn last in "SelectBorder", the slots of the highlighted range in
// "TweenBorder", the rest in "Border"; empty slots fall back to orange, yellow and grey.
TEST_F(MultiOrderTest, BordersShowTheSelectionAndTheRange)
{
    RecordingMultipoint* client = nullptr;
    GS_View_MultiOrder* s = stripWithSelected(client, 2);
    ASSERT_NE(s, nullptr);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Morph");
    const vec2 five = centre(s, 5);
    click(five.x, five.y, kControl);  // the range 2 .. 5, 2 selected

    auto* select = new GS_Colour(viewMan.get(), "sel", 0xFF0000FFu);
    auto* tween = new GS_Colour(viewMan.get(), "tween", 0x00FF00FFu);
    auto* border = new GS_Colour(viewMan.get(), "border", 0x0000FFFFu);
    for (GS_Colour* c : {select, tween, border}) viewMan->addColour(c);
    const struct {
        const char* why;
        bool own;
        GS_Colour* selected;
        GS_Colour* inRange;
        GS_Colour* outside;
    } cases[] = {
        {"the slots' own colours", true, select, tween, border},
        {"the fallbacks", false, viewMan->findColour("orange"), viewMan->findColour("yellow"),
         viewMan->findColour("grey")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        s->setColour(c.own ? border : nullptr, 1);
        s->setColour(c.own ? select : nullptr, 5);
        s->setColour(c.own ? tween : nullptr, 6);
        StrokeContext context;
        s->draw(&context);
        ASSERT_EQ(context.strokes.size(), static_cast<std::size_t>(kSlots));
        EXPECT_EQ(context.strokes.back().rect.x, s->getSlotRect(2).x) << "the selected slot is drawn last";
        for (const StrokeContext::Stroke& stroke : context.strokes) {
            std::int32_t i = 0;
            while (i < kSlots && s->getSlotRect(i).x != stroke.rect.x) ++i;
            ASSERT_LT(i, kSlots);
            GS_Colour* expected = i == 2 ? c.selected : (i <= 5 && i > 2 ? c.inRange : c.outside);
            EXPECT_EQ(stroke.colour, expected) << "slot " << i;
        }
    }
}

}  // namespace
