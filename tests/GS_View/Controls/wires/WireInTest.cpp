// Wire Ins and the wire boss: start-up and registration codes, wires following their
// parameters, plugging, stacking, moving and unplugging by hand, the colour click on the steady
// clock, orphans removed in one undo step, stacks and colours restored from the engine's texts
// (hostile ones too), the context and edit menus, the raising of overlapped wires, and the
// wires, stacks and colours carried through the engine's state into a new editor.
#include "GS_View/Controls/wires/GS_BoundedStringMap.h"
#include "GS_View/Controls/wires/GS_View_WireIn.h"
#include "GS_View/Controls/wires/GS_View_WireOut.h"
#include "GS_View/Controls/wires/GS_WirePaintWorker.h"
#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Object.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/runloop/ManualClock.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextContains.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;

// The code a wire parameter gets: the hash of its long name and module name (times 37 plus
// each signed character, 32-bit wrap-around) as three base-62 digits, least significant first.
std::string expectedCode(const std::string& longName, const std::string& moduleName, std::uint32_t plus = 0)
{
    std::uint32_t h = 0;
    for (char c : longName + moduleName) h = h * 37u + static_cast<std::uint32_t>(static_cast<signed char>(c));
    h += plus;
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return {digits[h % 62], digits[(h / 62) % 62], digits[(h / 3844) % 62]};
}

std::string colourName(GS_Colour* colour) { return colour != nullptr ? colour->getName() : "(none)"; }

std::int32_t undoSteps(const GS_ViewMan& viewMan)
{
    std::int32_t steps = 0;
    for (GS_Tree* step = viewMan.getUndoHistory(); step != nullptr; step = step->nextSibling) ++steps;
    return steps;
}

}  // namespace

// The editor of the wire setup: Wire Outs "Wire@LFO" and "Wire@Env", Wire Ins In1..In3 bound to
// "Mod" Dest1..Dest3 (values "none", "LFO", "Env", "Osc", "Seq"), In1 with the two texts.
class WireInTest : public gs::test::ControlFixture<gs::test::FakeView, gs::test::EditorRootsViewMan> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        mod = view->addModule("Mod");
        for (int i = 0; i < 6; ++i) {
            const std::string name = "Dest" + std::to_string(i + 1);
            dest[i] = view->addParameter(mod, name.c_str(), name.c_str(), k_int, 0, 4, 0);
            view->names[dest[i]] = {"none", "LFO", "Env", "Osc", "Seq"};
        }
        sequence = view->addParameter(mod, "WireSequence", "WireSequence", k_complexText, 0, 2000, 0);
        colourMapParameter = view->addParameter(mod, "WireColorMap", "WireColorMap", k_complexText, 0, 2000, 0);
        // Sequence texts of other sizes, for the boss's capacity cases.
        longSequence = view->addParameter(mod, "WireSeqLong", "WireSeqLong", k_complexText, 0, 12000, 0);
        shortSequence = view->addParameter(mod, "WireSeqShort", "WireSeqShort", k_complexText, 0, 12, 0);
        savedWeight = currentWireWeight;
        savedTransparency = currentWireTransparency;
        currentWireWeight = 0;  // thick: the cable's middle line is exactly its colour
        currentWireTransparency = 0;
        savedSeed = GS_View_WireIn::wireCreationSeed;
        savedSeedSet = GS_View_WireIn::wireCreationSeedSet;
        GS_View_WireIn::wireCreationSeed = 12345;
        GS_View_WireIn::wireCreationSeedSet = true;
        gs::plat::ManualClock::install();

        lfo = place<GS_View_WireOut>("Wire Out", {20, 240, 24, 24});
        env = place<GS_View_WireOut>("Wire Out", {80, 240, 24, 24});
        captureLog([&] {
            lfo->setName("Wire@LFO");
            env->setName("Wire@Env");
        });
        for (int i = 0; i < 3; ++i) {
            in[i] = place<GS_View_WireIn>("Wire In", {250.0f + 50.0f * static_cast<float>(i), 60, 24, 24}, dest[i]);
            const std::string name = "In" + std::to_string(i + 1);
            captureLog([&] { in[i]->setName(name.c_str()); });
        }
        captureLog([&] {
            in[0]->connectParameterPort(1, &view->record(sequence));
            in[0]->connectParameterPort(2, &view->record(colourMapParameter));
            viewMan->setupRoot->setEditMode(false);
        });
    }
    void TearDown() override
    {
        ControlFixture::TearDown();
        gs::plat::ManualClock::uninstall();
        currentWireWeight = savedWeight;
        currentWireTransparency = savedTransparency;
        GS_View_WireIn::wireCreationSeed = savedSeed;
        GS_View_WireIn::wireCreationSeedSet = savedSeedSet;
        GS_View_WireOut::wireDragActive = false;
        GS_View_WireIn::newWireDrag = false;
        GS_View_WireIn::cloningFromSource = false;
    }

    // Message kViewInitialized from the view manager, then one tick of the boss: the colours settle.
    std::string initialize()
    {
        return captureLog([&] {
            viewMan->getObjectHost()->broadcast(nullptr, 0, GS_Message::kViewInitialized, 0, nullptr);
            in[0]->timer();
        });
    }
    void tick()
    {
        captureLog([&] { in[0]->timer(); });
    }
    // The engine sets wire parameter `i` (0-based Dest index) to `value`.
    void engineSets(int i, float value)
    {
        view->setValue(dest[i], value);
        captureLog([&] { in[i]->setParameterValue(0, &value); });
    }
    // A text arriving from the engine on the boss's port.
    std::string engineText(std::int32_t port, const std::string& text)
    {
        std::vector<char> bytes(2000, '\0');
        std::memcpy(bytes.data(), text.data(), std::min<std::size_t>(text.size(), 1999));
        return captureLog([&] { in[0]->setParameterValue(port, bytes.data()); });
    }
    // The last text written to parameter `p`.
    std::string lastText(std::int32_t p) const
    {
        for (auto it = view->writes.rbegin(); it != view->writes.rend(); ++it)
            if (it->first == p) return std::string(it->second.data(), strnlen(it->second.data(), it->second.size()));
        return "(none)";
    }
    float valueOf(int i) { return view->getParameterValue(dest[i], false); }
    vec2 centre(GS_ViewControl* c) { return centreOf(c); }
    void drag(GS_ViewControl* from, GS_ViewControl* to, std::uint32_t mods = 0)
    {
        const vec2 a = centre(from), b = centre(to);
        press(a.x, a.y, mods);
        for (int k = 1; k <= 4; ++k)
            dragTo(a.x + (b.x - a.x) * static_cast<float>(k) / 4, a.y + (b.y - a.y) * static_cast<float>(k) / 4);
        release(b.x, b.y);
    }
    // In2 and In3 stacked on In1 and In2 by the engine's texts, In1 plugged into Wire@LFO.
    void stackChain()
    {
        initialize();
        for (int i = 0; i < 3; ++i) engineSets(i, 1);
        engineText(1, std::string(in[1]->getWireCode()) + ">" + in[0]->getWireCode() + ":" + in[2]->getWireCode() + ">" +
                          in[1]->getWireCode() + ":");
        tick();
        ASSERT_EQ(in[1]->getProxy(), in[0]);
        ASSERT_EQ(in[2]->getProxy(), in[1]);
    }
    bool isTopLevel(GS_ViewControl* c) { return viewMan->indexOfTopLevelControl(c) >= 0; }
    gs::test::Pixel frameAt(int x, int y)
    {
        gs::test::fillAll(*viewMan->getContext(), {0, 0, 0, 0});
        const GS_Rect everything{0, 0, 400, 300};
        captureLog([&] { viewMan->drawRect(&everything); });
        return gs::test::probe(*viewMan->getContext(), x, y);
    }

    std::int32_t mod = 0, sequence = 0, colourMapParameter = 0, longSequence = 0, shortSequence = 0;
    std::int32_t dest[6] = {};
    GS_View_WireOut* lfo = nullptr;
    GS_View_WireOut* env = nullptr;
    GS_View_WireIn* in[3] = {};
    std::int32_t savedWeight = 1, savedTransparency = 1;
    std::int64_t savedSeed = 0;
    bool savedSeedSet = false;
};

// --- start-up ------------------------------------------------------------------------------------

// Message kViewInitialized makes In1 the boss: every Wire In counted and registered (In1 first) with the code
// of its parameter's names, all registered after the restore, one colour entry per code.
TEST_F(WireInTest, StartUpRegistersEveryWireInWithItsCode)
{
    initialize();
    const auto& list = in[0]->getWireList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].wire, in[0]) << "the boss registers first";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(in[i]->getBoss(), in[0]);
        EXPECT_TRUE(in[i]->isRegistered());
        EXPECT_EQ(in[i]->getWireCode(), expectedCode("Dest" + std::to_string(i + 1), "Mod"));
    }
    ASSERT_NE(in[0]->getColourMap(), nullptr);
    EXPECT_EQ(in[0]->getColourMap()->size(), 3);
    // After one tick every wire shows the colour the map holds for it.
    for (int i = 0; i < 3; ++i) {
        const std::string stored = in[0]->getColourMap()->get(in[i]->getWireCode());
        EXPECT_EQ(stored, std::to_string(in[i]->getColourIndex()));
        EXPECT_EQ(colourName(in[i]->getColour(3)), "WireC" + std::to_string(in[i]->getColourIndex() + 1));
    }
    EXPECT_EQ(lastText(colourMapParameter), in[0]->getColourMap()->toText());
}

// Codes: two Wire Ins of the same names take hash and hash + 1; an unconnected one hashes to 0.
TEST_F(WireInTest, CodesOfEqualNamesAndOfAnUnconnectedWireInDiffer)
{
    auto* twin = place<GS_View_WireIn>("Wire In", {100, 150, 24, 24}, dest[0]);
    auto* loose = place<GS_View_WireIn>("Wire In", {150, 150, 24, 24});
    initialize();
    const struct {
        GS_View_WireIn* wire;
        std::string code;
        const char* why;
    } cases[] = {
        {in[0], expectedCode("Dest1", "Mod"), "the first of two with the same names"},
        {twin, expectedCode("Dest1", "Mod", 1), "the second takes hash + 1"},
        {loose, "000", "no parameter: hash 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.wire->getWireCode(), c.code) << c.why;
    EXPECT_EQ(in[0]->getWireList().size(), 5u);
}

// A second Wire In with text ports answers "who is the boss" after the first.
TEST_F(WireInTest, ASecondBossIsReportedAndTheFirstStays)
{
    auto* other = place<GS_View_WireIn>("Wire In", {100, 150, 24, 24}, dest[3]);
    captureLog([&] { other->connectParameterPort(2, &view->record(colourMapParameter)); });
    GS_View_WireIn* answer = in[0];
    const std::string log = captureLog([&] { viewMan->getObjectHost()->broadcast(nullptr, 0, GS_Message::kWhoIsBoss, 0, &answer); });
    EXPECT_TRUE(contains(log, "ALERT: Multiple Wirebosses!")) << log;
    EXPECT_EQ(answer, in[0]);
}

// --- wires following their parameters ------------------------------------------------------------

TEST_F(WireInTest, TheCableFollowsTheWireParameter)
{
    initialize();
    engineSets(0, 1);
    EXPECT_EQ(in[0]->getSource(), lfo);
    EXPECT_TRUE(isTopLevel(in[0]));
    EXPECT_EQ(lfo->getWireColour(), in[0]->getColour(3)) << "the Wire Out takes the wire's colour";
    vec2* points = nullptr;
    std::int32_t count = 0;
    in[0]->getWirePoints(points, count);
    ASSERT_GT(count, 2);
    const vec2 middle = points[count / 2];
    const std::uint32_t packed = in[0]->getColour(3)->getRGBA32();
    const gs::test::Pixel on = frameAt(static_cast<int>(middle.x), static_cast<int>(middle.y));
    // The band is shaded across its width: near the colour, not exactly it.
    EXPECT_NEAR(on[0], static_cast<int>(packed >> 24), 60) << "the cable in the wire's colour";
    EXPECT_NEAR(on[1], static_cast<int>((packed >> 16) & 0xFF), 60);
    EXPECT_NEAR(on[2], static_cast<int>((packed >> 8) & 0xFF), 60);
    EXPECT_GT(on[3], 200);

    captureLog([&] { viewMan->drawRect(nullptr); });  // nothing left to draw
    engineSets(0, 0);
    EXPECT_EQ(in[0]->getSource(), nullptr);
    EXPECT_FALSE(isTopLevel(in[0]));
    bool erased = false;
    for (std::int32_t i = 0; i < GS_ViewMan::kDirtyRectCount; ++i) {
        const GS_Rect& r = viewMan->getDirtyRect(i);
        erased = erased || (middle.x >= r.x && middle.x <= r.x + r.width && middle.y >= r.y && middle.y <= r.y + r.height);
    }
    EXPECT_TRUE(erased) << "the old cable's area is drawn again";
    EXPECT_EQ(frameAt(static_cast<int>(middle.x), static_cast<int>(middle.y))[3], 0) << "the cable is gone";
}

TEST_F(WireInTest, AMissingSourceIsPendingAndLookedForAgainAtStartUp)
{
    engineSets(0, 4);
    EXPECT_TRUE(in[0]->isSourcePending());
    std::string log = initialize();
    EXPECT_TRUE(contains(log, "oopsie, still no Wiresource: In1 - Wire@Seq")) << log;
    auto* seq = place<GS_View_WireOut>("Wire Out", {140, 240, 24, 24});
    captureLog([&] { seq->setName("Wire@Seq"); });
    initialize();
    EXPECT_EQ(in[0]->getSource(), seq);
    EXPECT_TRUE(isTopLevel(in[0]));
}

// A Wire Out that goes away leaves the wire pending; the parameter keeps its value.
TEST_F(WireInTest, ASourceDestroyedLeavesTheWirePending)
{
    engineSets(1, 2);
    ASSERT_EQ(in[1]->getSource(), env);
    captureLog([&] {
        env->detach();  // a tree node deletes its later siblings with it
        delete env;
    });
    env = nullptr;
    EXPECT_EQ(in[1]->getSource(), nullptr);
    EXPECT_TRUE(in[1]->isSourcePending());
    EXPECT_EQ(valueOf(1), 2.0f);
}

// --- plugging by hand ------------------------------------------------------------------------------

TEST_F(WireInTest, ADragFromAWireOutPlugsTheWireInItEndsOn)
{
    initialize();
    drag(env, in[1]);
    EXPECT_EQ(view->writtenValues(dest[1]), std::vector<float>{2});
    EXPECT_EQ(in[1]->getSource(), env);
    EXPECT_EQ(in[1]->getColourIndex(), env->getColourIndex()) << "the colour of the drag";
}

// A new wire from an empty socket stacks on a wired Wire In, and the sequence text says so;
// onto a Wire In without a wire nothing is connected.
TEST_F(WireInTest, ANewWireDroppedOnAWiredSocketStacksOnIt)
{
    initialize();
    engineSets(0, 1);
    drag(in[2], in[1]);
    EXPECT_EQ(in[2]->getSource(), nullptr) << "In2 has no wire";
    EXPECT_TRUE(view->writtenValues(dest[2]).empty() || view->writtenValues(dest[2]).back() == 0.0f);
    EXPECT_FALSE(isTopLevel(in[2]));

    drag(in[2], in[0]);
    EXPECT_EQ(in[2]->getProxy(), in[0]);
    EXPECT_EQ(in[2]->getSource(), lfo);
    EXPECT_EQ(valueOf(2), 1.0f);
    EXPECT_EQ(in[2]->getColourIndex(), in[0]->getColourIndex());
    EXPECT_EQ(lastText(sequence), std::string(in[2]->getWireCode()) + ">" + in[0]->getWireCode() + ":");
}

// In1's free end dropped on In2: In2 takes the source and In1's colour, In3 (stacked on In1)
// follows to In2, In1 is unplugged.
TEST_F(WireInTest, AWireMovedToAnotherSocketTakesItsStackAlong)
{
    initialize();
    engineSets(0, 1);
    drag(in[2], in[0]);
    ASSERT_EQ(in[2]->getProxy(), in[0]);
    const std::int32_t colour = in[0]->getColourIndex();
    drag(in[0], in[1]);
    EXPECT_EQ(in[1]->getSource(), lfo);
    EXPECT_EQ(valueOf(1), 1.0f);
    EXPECT_EQ(in[1]->getColourIndex(), colour);
    EXPECT_EQ(in[2]->getProxy(), in[1]) << "the stacked wire follows";
    EXPECT_EQ(in[0]->getSource(), nullptr);
    EXPECT_EQ(valueOf(0), 0.0f);
    EXPECT_EQ(lastText(sequence), std::string(in[2]->getWireCode()) + ">" + in[1]->getWireCode() + ":");
}

TEST_F(WireInTest, AShiftPressStartsANewWireFromTheSameSource)
{
    initialize();
    engineSets(0, 1);
    const std::string log = [&] {
        const vec2 a = centre(in[0]), b = centre(in[1]);
        std::string text = press(a.x, a.y, GS_Modifiers::kShift);
        dragTo(b.x, b.y);
        release(b.x, b.y);
        return text;
    }();
    EXPECT_TRUE(contains(log, "cloning Wire form source")) << log;
    EXPECT_EQ(in[1]->getSource(), lfo);
    EXPECT_EQ(in[0]->getSource(), lfo) << "the first wire stays";
    EXPECT_EQ(valueOf(0), 1.0f);
    EXPECT_FALSE(GS_View_WireOut::wireDragActive);
}

// A click on a plugged socket within 250 ms of the steady clock gives the next different colour;
// a longer press does not, nor does a click on a stacked wire.
TEST_F(WireInTest, AShortClickChangesTheColour)
{
    initialize();
    engineSets(0, 1);
    drag(in[2], in[0]);
    const struct {
        int wire;
        std::uint64_t heldMs;
        bool changes;
        const char* why;
    } cases[] = {
        {0, 100, true, "a click"},
        {0, 249, true, "just under 250 ms"},
        {0, 300, false, "a press of 300 ms"},
        {2, 100, false, "a stacked wire never"},
    };
    for (const auto& c : cases) {
        const std::int32_t before = in[c.wire]->getColourIndex();
        const vec2 at = centre(in[c.wire]);
        press(at.x, at.y);
        gs::plat::ManualClock::advanceBy(c.heldMs * 1'000'000);
        release(at.x, at.y);
        EXPECT_EQ(in[c.wire]->getColourIndex() != before, c.changes) << c.why;
        EXPECT_EQ(in[c.wire]->getSource(), lfo) << c.why << ": still plugged";
    }
    EXPECT_EQ(in[2]->getColourIndex(), in[0]->getColourIndex()) << "the stacked wire follows its plug's colour";
}

// Unplugging: a double click makes no undo record; a source chosen from the context menu and an
// unplug by the Wire Out's message kMoveWires are undoable as "Change Parameter".
TEST_F(WireInTest, UnplugsAreUndoableExceptTheDoubleClick)
{
    initialize();
    engineSets(0, 1);
    const std::int32_t steps = undoSteps(*viewMan);
    const vec2 at = centre(in[0]);
    doubleClick(at.x, at.y);
    EXPECT_EQ(valueOf(0), 0.0f);
    EXPECT_EQ(in[0]->getSource(), nullptr);
    EXPECT_EQ(undoSteps(*viewMan), steps);

    viewMan->chooser = gs::test::HeadlessViewMan::choose("Env");
    press(at.x, at.y, GS_Modifiers::kControl);
    release(at.x, at.y);
    EXPECT_EQ(valueOf(0), 2.0f);
    ASSERT_EQ(undoSteps(*viewMan), steps + 1);
    captureLog([&] { viewMan->undo(); });
    EXPECT_EQ(valueOf(0), 0.0f) << "the menu's choice undone";
    captureLog([&] { viewMan->redo(); });
    EXPECT_EQ(valueOf(0), 2.0f);
    ASSERT_EQ(in[0]->getSource(), env);

    // A context drag from the Wire Out released over another Wire Out moves its wires there.
    {
        const vec2 a = centre(env), b = centre(lfo);
        press(a.x, a.y, GS_Modifiers::kControl);
        dragTo(b.x, b.y);
        release(b.x, b.y);
    }
    EXPECT_EQ(in[0]->getSource(), lfo);
    EXPECT_EQ(valueOf(0), 1.0f);
    EXPECT_EQ(lfo->getWireColour(), in[0]->getColour(3)) << "the new source takes the wire's colour";

    // Released over nothing, it detaches them.
    const vec2 from = centre(lfo);
    press(from.x, from.y, GS_Modifiers::kControl);
    dragTo(200, 200);
    release(200, 200);
    EXPECT_EQ(valueOf(0), 0.0f);
    EXPECT_EQ(in[0]->getSource(), nullptr);
}

// "WireUp!" takes only a wire source's name; anything else is refused and changes nothing.
TEST_F(WireInTest, WireUpNeedsAWireSourceName)
{
    initialize();
    engineSets(0, 1);
    const struct {
        const char* name;
        float value;
        bool logged;
        const char* why;
    } cases[] = {
        {"Wire@Env", 2, false, "a source's name moves the wire"},
        {"Wir", 2, true, "shorter than the prefix"},
        {"Cable@LFO", 2, true, "another prefix"},
        {"Wire@Nowhere", 2, false, "no value of that text: nothing changes"},
        {"Wire@LFO", 1, false, "back"},
    };
    for (const auto& c : cases) {
        const std::string log = captureLog([&] { in[0]->setProperty("WireUp!", 0, c.name); });
        EXPECT_EQ(valueOf(0), c.value) << c.why;
        EXPECT_EQ(contains(log, "not a wire source"), c.logged) << c.why << "\n" << log;
    }
}

// A colour text from the engine drops the queued images of the listed wires (they are of the
// old colours) and ends their pending state.
TEST_F(WireInTest, AColourTextDropsTheListedWiresQueuedImages)
{
    initialize();
    engineSets(0, 1);
    engineSets(1, 2);
    captureLog([] { holdWirePaintWorker(true); });
    captureLog([&] {
        in[0]->startWirePaintWorker();
        in[1]->startWirePaintWorker();
    });
    ASSERT_TRUE(hasPaintWireJobOf(in[1]->getSerial()));
    engineText(2, std::string(in[1]->getWireCode()) + ">3");
    EXPECT_FALSE(hasPaintWireJobOf(in[0]->getSerial()));
    EXPECT_FALSE(hasPaintWireJobOf(in[1]->getSerial()));
    EXPECT_FALSE(in[0]->isPaintPending());
    EXPECT_FALSE(in[1]->isPaintPending());
    captureLog([] {
        holdWirePaintWorker(false);
        killWirePaintWorker();
    });
}

// --- orphans ---------------------------------------------------------------------------------------

// A plugged into a Wire Out, B stacked on A, C on B: pulling A off unplugs B and C too, and one
// undo step brings all three back.
TEST_F(WireInTest, OrphansGoInTheSameUndoStep)
{
    stackChain();
    const std::int32_t steps = undoSteps(*viewMan);
    std::string log;
    {
        const vec2 a = centre(in[0]);
        log += press(a.x, a.y);
        dragTo(200, 200);
        release(200, 200);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(valueOf(i), 0.0f) << "In" << i + 1;
    EXPECT_EQ(undoSteps(*viewMan), steps + 1) << "one step";
    captureLog([&] { viewMan->undo(); });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(valueOf(i), 1.0f) << "In" << i + 1 << " restored";
}

TEST_F(WireInTest, OrphanRemovalNamesEachOrphanAndKeepsPluggedStacks)
{
    stackChain();
    // The user's own drag sends texts that leave every stack on a plugged wire: nothing goes.
    GS_View_WireOut::wireDragActive = true;
    std::string log = engineText(1, std::string(in[1]->getWireCode()) + ">" + in[0]->getWireCode() + ":");
    GS_View_WireOut::wireDragActive = false;
    EXPECT_TRUE(contains(log, "orphan wires:")) << log;
    EXPECT_FALSE(contains(log, "will remove orphan wire")) << log;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(valueOf(i), 1.0f);

    // With In1 pulled off, In2 and In3 hang from nothing.
    captureLog([&] { in[0]->setParameterValue(0, std::array<float, 1>{0}.data()); });
    view->setValue(dest[0], 0);
    GS_View_WireOut::wireDragActive = true;
    log = engineText(1, lastText(sequence));
    GS_View_WireOut::wireDragActive = false;
    EXPECT_TRUE(contains(log, std::string("will remove orphan wire: ") + in[1]->getWireCode())) << log;
    EXPECT_TRUE(contains(log, std::string("will remove orphan wire: ") + in[2]->getWireCode())) << log;
    EXPECT_EQ(valueOf(1), 0.0f);
    EXPECT_EQ(valueOf(2), 0.0f);
}

// --- restoring from the engine -----------------------------------------------------------------

TEST_F(WireInTest, ColoursAndStacksComeBackFromTheTexts)
{
    initialize();
    for (int i = 0; i < 3; ++i) engineSets(i, 1);
    engineSets(2, 2);  // In3 shows another value than In1
    const std::string code1 = in[0]->getWireCode(), code2 = in[1]->getWireCode(), code3 = in[2]->getWireCode();

    engineText(2, code3 + ">4");
    engineText(1, code2 + ">" + code1 + ":" + code3 + ">" + code1 + ":");
    tick();
    EXPECT_EQ(colourName(in[2]->getColour(3)), "WireC5") << "colour 4 at the next tick";
    EXPECT_EQ(in[1]->getProxy(), in[0]);
    EXPECT_EQ(in[1]->getColourIndex(), in[0]->getColourIndex()) << "a stacked wire in its plug's colour";
    EXPECT_EQ(in[2]->getProxy(), nullptr) << "a pair whose wires show different values";

    const std::int32_t entries = in[0]->getColourMap()->size();
    engineText(2, "");
    EXPECT_EQ(in[0]->getColourMap()->size(), entries) << "an empty colour text leaves the map";
}

// Texts from presets and hosts are outside input.
TEST_F(WireInTest, HostileTextsAreRefusedWithoutHarm)
{
    initialize();
    for (int i = 0; i < 3; ++i) engineSets(i, 1);
    const std::string code1 = in[0]->getWireCode(), code2 = in[1]->getWireCode();
    const struct {
        std::string colours;
        std::string pairs;
        const char* logged;
        const char* why;
    } cases[] = {
        {code2 + ">3", std::string(1999, 'x'), "", "a sequence text cut at its capacity is just unknown codes"},
        {code1 + ">-4", "", "", "a negative colour index is normalised"},
        {"", code1 + ">" + code2 + ":" + code2 + ">" + code1 + ":", "wire stack cycle", "a cycle is refused"},
        {"", code1 + ">" + code1 + ":", "wire stack cycle", "a wire stacked on itself"},
        {"garbage:>:>x:a>", ">>>:::", "", "malformed entries"},
    };
    for (const auto& c : cases) {
        std::string log = c.colours.empty() ? "" : engineText(2, c.colours);
        log += engineText(1, c.pairs);
        log += captureLog([&] { in[0]->timer(); });
        if (*c.logged != '\0') {
            EXPECT_TRUE(contains(log, c.logged)) << c.why << "\n" << log;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(in[i]->getColourIndex(), 0) << c.why;
            EXPECT_LT(in[i]->getColourIndex(), 6) << c.why;
            EXPECT_NE(in[i]->getColour(3), nullptr) << c.why;
        }
    }
    // The cycle left no loop: a change of In1 still ends.
    captureLog([&] { in[0]->notifyBossAboutWireChange(in[0]); });
    EXPECT_EQ(colourName(in[0]->getColour(3)), "WireC" + std::to_string(in[0]->getColourIndex() + 1));
}

TEST_F(WireInTest, AnOverlongSequenceTextIsNotReadButColoursAre)
{
    // A boss whose text parameter holds 12000 bytes.
    initialize();
    captureLog([&] { in[0]->connectParameterPort(1, &view->record(longSequence)); });
    const std::string code2 = in[1]->getWireCode();
    engineText(2, code2 + ">2");
    std::vector<char> bytes(12000, '\0');
    std::memset(bytes.data(), 'a', 10000);
    std::string log = captureLog([&] {
        in[0]->setParameterValue(1, bytes.data());
        in[0]->timer();
    });
    EXPECT_TRUE(contains(log, "GS_View_WireIn::reSequenceWires exceeds max length of 10kB")) << log;
    EXPECT_EQ(colourName(in[1]->getColour(3)), "WireC3");
}

// Many stacked wires overflow a small sequence text: whole pairs are left out, never a byte past
// the buffer.
TEST_F(WireInTest, StackedWiresBeyondTheTextsCapacityAreLeftOutWhole)
{
    initialize();
    captureLog([&] { in[0]->connectParameterPort(1, &view->record(shortSequence)); });
    engineSets(0, 1);
    drag(in[1], in[0]);
    drag(in[2], in[1]);
    ASSERT_EQ(in[2]->getProxy(), in[1]);
    const std::string log = captureLog([&] { in[0]->notifyBossAboutWireChange(in[0]); });
    EXPECT_TRUE(contains(log, "wire sequence text exceeds 12 bytes")) << log;
    const std::string sent = lastText(shortSequence);
    EXPECT_EQ(sent, std::string(in[1]->getWireCode()) + ">" + in[0]->getWireCode() + ":") << "the pair that fits, whole";
}

// The boss is found by the texts' long names when a colour is set without one.
TEST_F(WireInTest, AWireInWithoutBossLooksForOneAndBecomesIt)
{
    // A fresh set-up in which no Wire In has text ports.
    fresh();
    mod = view->addModule("Mod");
    dest[0] = view->addParameter(mod, "Dest1", "Dest1", k_int, 0, 4, 0);
    view->names[dest[0]] = {"none", "LFO", "Env", "Osc", "Seq"};
    auto* lone = place<GS_View_WireIn>("Wire In", {250, 60, 24, 24}, dest[0]);
    std::string log = captureLog([&] { lone->setProperty("WireColor", 0, "2"); });
    EXPECT_TRUE(contains(log, "no wire boss found!!!")) << log;
    EXPECT_TRUE(contains(log, "nope, none here")) << log;
    EXPECT_TRUE(contains(log, "can't find wire parameters...")) << log;
    EXPECT_EQ(lone->getBoss(), nullptr);

    fresh();
    mod = view->addModule("Mod");
    dest[0] = view->addParameter(mod, "Dest1", "Dest1", k_int, 0, 4, 0);
    sequence = view->addParameter(mod, "WireSequence", "WireSequence", k_complexText, 0, 2000, 0);
    colourMapParameter = view->addParameter(mod, "WireColorMap", "WireColorMap", k_complexText, 0, 2000, 0);
    lone = place<GS_View_WireIn>("Wire In", {250, 60, 24, 24}, dest[0]);
    captureLog([&] { lone->setName("Lone"); });
    log = captureLog([&] { lone->setProperty("WireColor", 0, "2"); });
    EXPECT_TRUE(contains(log, "You, Lone Wireboss is Lone")) << log;
    EXPECT_EQ(lone->getBoss(), lone);
}

// Whichever goes first, the boss or a listed Wire In, the other never reaches it again.
TEST_F(WireInTest, TheBossAndItsWiresForgetEachOther)
{
    initialize();
    captureLog([&] {
        in[2]->detach();
        delete in[2];
    });
    in[2] = nullptr;
    EXPECT_EQ(in[0]->findWireByCode(expectedCode("Dest3", "Mod").c_str()), nullptr);
    captureLog([&] { in[0]->notifyBossAboutWireChange(in[1]); });  // walks the list
    captureLog([&] {
        in[0]->detach();
        delete in[0];
    });
    in[0] = nullptr;
    EXPECT_EQ(in[1]->getBoss(), nullptr);
    captureLog([&] { in[1]->setProperty("WireColor", 0, "1"); });  // looks for a boss again
}

// --- menus and style -----------------------------------------------------------------------------

TEST_F(WireInTest, TheContextMenuListsSourcesStylesAndParameterItems)
{
    initialize();
    engineSets(0, 1);
    const vec2 at = centre(in[0]);
    press(at.x, at.y, GS_Modifiers::kControl);
    release(at.x, at.y);
    std::vector<std::pair<std::int32_t, std::uint32_t>> own;
    for (const auto& e : viewMan->lastMenu)
        if (const std::int32_t command = GS_MenuItemId::fromWord(e.id).command(); command == 23 || command == 5)
            own.emplace_back(e.id, e.flags & 0x60000);
    const auto id = [](std::int32_t argument, std::int32_t command) { return GS_MenuItemId::of(argument, command).value; };
    const std::vector<std::pair<std::int32_t, std::uint32_t>> expected = {
        {id(0, 23), 0x20000},  {id(1, 23), 0x60000},  {id(2, 23), 0x20000},  {id(3, 23), 0x20000},  {id(4, 23), 0x20000},
        {id(50, 5), 0x60000},  {id(51, 5), 0x20000},  {id(52, 5), 0x20000},  {id(53, 5), 0x20000},  {id(54, 5), 0x20000},
        {id(60, 5), 0x60000},  {id(61, 5), 0x20000},  {id(62, 5), 0x20000},  {id(63, 5), 0x20000},
    };
    EXPECT_EQ(own, expected) << "sources (LFO checked), weights (thick checked), transparencies (solid checked)";
}

// A wire parameter of 21 values offers all of them; 22 offer none.
TEST_F(WireInTest, SourceItemsOnlyForAtMostTwentyOneValues)
{
    fresh();
    mod = view->addModule("Mod");
    const std::int32_t p21 = view->addParameter(mod, "W21", "W21", k_int, 0, 20, 0);
    const std::int32_t p22 = view->addParameter(mod, "W22", "W22", k_int, 0, 21, 0);
    auto* w21 = place<GS_View_WireIn>("Wire In", {100, 60, 24, 24}, p21);
    auto* w22 = place<GS_View_WireIn>("Wire In", {200, 60, 24, 24}, p22);
    const struct {
        GS_View_WireIn* wire;
        std::size_t items;
    } cases[] = {{w21, 21}, {w22, 0}};
    for (const auto& c : cases) {
        const vec2 at = centre(c.wire);
        press(at.x, at.y, GS_Modifiers::kControl);
        release(at.x, at.y);
        std::size_t sources = 0;
        for (const auto& e : viewMan->lastMenu) sources += GS_MenuItemId::fromWord(e.id).command() == 23 ? 1 : 0;
        EXPECT_EQ(sources, c.items);
    }
}

// "natural" is stored and every Wire In re-reads the style through message kWireStyleChanged.
TEST_F(WireInTest, AStyleChosenInOneMenuReachesEveryWire)
{
    initialize();
    engineSets(0, 1);
    const vec2 at = centre(in[0]);
    viewMan->chooser = gs::test::HeadlessViewMan::choose("natural");
    press(at.x, at.y, GS_Modifiers::kControl);
    release(at.x, at.y);
    EXPECT_EQ(currentWireWeight, kWireWeightNatural);
    ASSERT_NE(viewMan->getPreference("Wire In", "WireWeight", 0), nullptr);
    EXPECT_STREQ(viewMan->getPreference("Wire In", "WireWeight", 0), "natural");

    // Another editor's weight is taken back by the next message kWireStyleChanged.
    currentWireWeight = 0;
    viewMan->chooser = gs::test::HeadlessViewMan::choose("x-ray");
    const vec2 other = centre(in[1]);
    press(other.x, other.y, GS_Modifiers::kControl);
    release(other.x, other.y);
    EXPECT_EQ(currentWireTransparency, 2);
    EXPECT_EQ(currentWireWeight, kWireWeightNatural) << "re-read from the stored preference";
}

// "Create WireSource clones" makes Wire Outs for entries 0 .. max - min - 1 that lack one.
TEST_F(WireInTest, CloningSourcesMakesTheMissingWireOuts)
{
    engineSets(0, 1);
    GS_MenuItem item{};
    item.id = GS_View_WireIn::kCloneSourcesCommand;
    captureLog([&] { in[0]->handleMenuCommand(nullptr, kEditMenuValue, 1, &item); });
    const struct {
        const char* name;
        bool exists;
    } cases[] = {{"Wire@none", true}, {"Wire@Osc", true}, {"Wire@Seq", false}};
    for (const auto& c : cases) {
        GS_ViewControl* found = findControlNamed(viewMan.get(), c.name);
        EXPECT_EQ(found != nullptr, c.exists) << c.name;
        if (found != nullptr) {
            EXPECT_TRUE(found->isOfType("Wire Out")) << c.name;
        }
    }
    EXPECT_EQ(findControlNamed(viewMan.get(), "Wire@LFO"), lfo) << "no second Wire Out of a name";
}

TEST_F(WireInTest, TheEditMenuOffersClonesOnlyWithASource)
{
    const auto offered = [&] {
        viewMan->lastMenu.clear();
        captureLog([&] { in[0]->buildEditMenu(nullptr, true); });
        for (const auto& e : viewMan->lastMenu)
            if (e.title == "Create WireSource clones") return GS_MenuItemId::fromWord(e.id) == GS_View_WireIn::kCloneSourcesCommand;
        return false;
    };
    EXPECT_FALSE(offered());
    engineSets(0, 1);
    EXPECT_TRUE(offered());
}

// --- raising overlaps --------------------------------------------------------------------------

// A wire inserted with an end near another wire's inner segments raises that wire.
TEST_F(WireInTest, AnInsertedWireRaisesTheWireItOverlaps)
{
    auto* far = place<GS_View_WireOut>("Wire Out", {360, 260, 24, 24});
    captureLog([&] { far->setName("Wire@Osc"); });
    engineSets(0, 3);  // In1 from the far corner: a long cable
    vec2* points = nullptr;
    std::int32_t count = 0;
    in[0]->getWirePoints(points, count);
    ASSERT_GE(count, 4);
    // In2 placed so that its cable ends on In1's cable's middle.
    const vec2 middle = points[count / 2];
    captureLog([&] {
        in[1]->moveBy(false, false, middle.x - centre(in[1]).x, middle.y - centre(in[1]).y);
        in[1]->boundsChanged();
    });
    engineSets(1, 1);
    const std::int32_t first = viewMan->indexOfTopLevelControl(in[0]);
    const std::int32_t second = viewMan->indexOfTopLevelControl(in[1]);
    EXPECT_GT(first, second) << "the overlapped wire raised above the new one";
}

TEST_F(WireInTest, AFullRaisedListIsClearedWithALogLine)
{
    auto* far = place<GS_View_WireOut>("Wire Out", {360, 260, 24, 24});
    captureLog([&] { far->setName("Wire@Osc"); });
    engineSets(0, 3);
    vec2* points = nullptr;
    std::int32_t count = 0;
    in[0]->getWirePoints(points, count);
    const vec2 middle = points[count / 2];
    captureLog([&] {
        in[1]->moveBy(false, false, middle.x - centre(in[1]).x, middle.y - centre(in[1]).y);
        in[1]->boundsChanged();
    });
    engineSets(1, 1);
    GS_ViewControl* topLevel[128] = {in[0], in[1]};
    GS_ViewControl* raised[128] = {};
    for (int i = 0; i < 127; ++i) raised[i] = lfo;  // full of others
    const std::string log = captureLog([&] { in[1]->resolveOverlaps(topLevel, raised, true, false); });
    EXPECT_TRUE(contains(log, "last-swapped-list is full. will clear it and return")) << log;
    EXPECT_EQ(raised[0], nullptr);
}

// --- the wires in the engine's state ---------------------------------------------------------------

// The product side: a test engine with the wire module ("Mod": Dest1..Dest6, "WireSequence",
// "WireColorMap") behind the in-process editor interface, and an editor of the wire setup that
// can be closed and opened again over it.
class WireStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        gs::plat::ManualClock::install();
        savedSeed = GS_View_WireIn::wireCreationSeed;
        savedSeedSet = GS_View_WireIn::wireCreationSeedSet;
        GS_View_WireIn::wireCreationSeedSet = true;
        captureLog([&] {
            engine = std::make_unique<gs::test::TestEngine>();
            engine->withWires = true;
            engine->engage();
        });
        ASSERT_NE(engine->wires, nullptr);
    }
    void TearDown() override
    {
        closeEditor();
        captureLog([&] { engine.reset(); });
        gs::plat::ManualClock::uninstall();
        GS_View_WireIn::wireCreationSeed = savedSeed;
        GS_View_WireIn::wireCreationSeedSet = savedSeedSet;
        GS_View_WireOut::wireDragActive = false;
        GS_View_WireIn::newWireDrag = false;
    }

    template <class Control>
    Control* make(const char* type, GS_Rect rect, const char* name)
    {
        auto* c = static_cast<Control*>(viewMan->createControl(type, &rect));
        viewMan->setupRoot->addChildControl(c, gs::test::kAllLayers, false);
        c->setVisible(true, gs::test::kAllLayers, false);
        c->setEditMode(false);
        c->setName(name);
        return c;
    }
    // Binds `port` of `control` to wire module parameter `p` and hands it the engine's value,
    // as the editor's start does.
    void bind(GS_ViewControl* control, std::int32_t port, gs::test::WirePatchParameter p)
    {
        const std::int32_t index = engine->indexOf(p);
        control->connectParameterPort(port, view->getParamInfo(index, false));
        control->setParameterValue(port, view->getParameterValuePointer(index));
    }
    void openEditor(std::int64_t seed)
    {
        GS_View_WireIn::wireCreationSeed = seed;
        installEditor();
        view = std::make_unique<gs::test::InProcessView>(engine.get());
        captureLog([&] {
            viewMan = std::make_unique<gs::test::EditorRootsViewMan>(view.get());
            viewMan->registerControlTypes();
            viewMan->buildRoots();
            // The in-process interface names the values by their numbers.
            lfo = make<GS_View_WireOut>("Wire Out", {20, 240, 24, 24}, "Wire@1");
            env = make<GS_View_WireOut>("Wire Out", {80, 240, 24, 24}, "Wire@2");
            for (int i = 0; i < 3; ++i) {
                const std::string name = "In" + std::to_string(i + 1);
                in[i] = make<GS_View_WireIn>("Wire In", {250.0f + 50.0f * static_cast<float>(i), 60, 24, 24}, name.c_str());
            }
            bind(in[0], 1, gs::test::kWireSequence);
            bind(in[0], 2, gs::test::kWireColorMap);
            for (int i = 0; i < 3; ++i) bind(in[i], 0, static_cast<gs::test::WirePatchParameter>(gs::test::kDest1 + i));
            viewMan->setupRoot->setEditMode(false);
            viewMan->getObjectHost()->broadcast(nullptr, 0, GS_Message::kViewInitialized, 0, nullptr);
            in[0]->timer();
        });
    }
    void closeEditor()
    {
        if (!viewMan) return;
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
        view.reset();
    }
    void drag(GS_ViewControl* from, GS_ViewControl* to)
    {
        const vec2 a = centreOf(from), b = centreOf(to);
        captureLog([&] {
            vec2 p = a;
            viewMan->handleMouseDown(p, 0);
            p = {(a.x + b.x) / 2, (a.y + b.y) / 2};
            viewMan->handleMouseDrag(p);
            p = b;
            viewMan->handleMouseDrag(p);
            viewMan->handleMouseUp(p);
        });
    }
    float engineValue(gs::test::WirePatchParameter p) { return engine->getParameterValue(engine->indexOf(p), false); }

    std::unique_ptr<gs::test::TestEngine> engine;
    std::unique_ptr<gs::test::InProcessView> view;
    std::unique_ptr<gs::test::EditorRootsViewMan> viewMan;
    GS_View_WireOut* lfo = nullptr;
    GS_View_WireOut* env = nullptr;
    GS_View_WireIn* in[3] = {};
    std::int64_t savedSeed = 0;
    bool savedSeedSet = false;
};

// Cables, stacks and colours made by hand are in the engine's state: after a state round trip
// and a new editor (whose Wire Ins start in other colours) the same wires appear.
TEST_F(WireStateTest, WiresStacksAndColoursSurviveTheStateAndANewEditor)
{
    openEditor(12345);
    drag(lfo, in[0]);
    drag(in[1], in[0]);
    drag(env, in[2]);
    ASSERT_EQ(in[0]->getSource(), lfo);
    ASSERT_EQ(in[1]->getProxy(), in[0]);
    ASSERT_EQ(in[2]->getSource(), env);
    captureLog([&] { in[0]->timer(); });
    std::int32_t colours[3];
    for (int i = 0; i < 3; ++i) colours[i] = in[i]->getColourIndex();
    EXPECT_EQ(engineValue(gs::test::kDest1), 1.0f);
    EXPECT_EQ(engineValue(gs::test::kDest2), 1.0f);
    EXPECT_EQ(engineValue(gs::test::kDest3), 2.0f);

    std::vector<char> state;
    captureLog([&] { state = gs::test::savedState(*engine); });
    ASSERT_FALSE(state.empty());
    closeEditor();

    // Everything cleared, then the state loaded again.
    captureLog([&] {
        for (auto p : {gs::test::kDest1, gs::test::kDest2, gs::test::kDest3})
            engine->setParameterValue(engine->indexOf(p), false, 0.0f);
        const std::vector<char> empty(gs::test::kWireTextBytes, '\0');
        engine->setParameterValueComplex(engine->indexOf(gs::test::kWireSequence), empty.data(), 0);
        engine->setParameterValueComplex(engine->indexOf(gs::test::kWireColorMap), empty.data(), 0);
        engine->setStateInfo(state.data(), static_cast<std::int32_t>(state.size()), false);
    });
    EXPECT_EQ(engineValue(gs::test::kDest1), 1.0f);

    openEditor(987654321);
    EXPECT_EQ(in[0]->getSource(), lfo);
    EXPECT_EQ(in[1]->getProxy(), in[0]) << "the stack";
    EXPECT_EQ(in[1]->getSource(), lfo);
    EXPECT_EQ(in[2]->getSource(), env);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(in[i]->getColourIndex(), colours[i]) << "In" << i + 1;
        EXPECT_EQ(colourName(in[i]->getColour(3)), "WireC" + std::to_string(colours[i] + 1)) << "In" << i + 1;
    }
}
