// Wire Outs: the plain drag that paints a new cable over everything and connects it to the
// Wire In it is released over, the wire colours taken in turn, the context drag's straight
// line, wire count and move message, the renaming items of the edit menu, the renaming of a
// clone after a module change, and the messages passed to the base.
#include "GS_View/Controls/wires/GS_View_WireIn.h"
#include "GS_View/Controls/wires/GS_View_WireOut.h"
#include "GS_View/Controls/wires/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextContains.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::probe;

// A Wire In that records the keys a Wire Out sets on it and the wire messages it hears.
class RecordingWireIn : public GS_View_WireIn {
public:
    using GS_View_WireIn::GS_View_WireIn;
    void setProperty(const char* name, std::int32_t index, const char* value) override
    {
        properties.emplace_back(name, value != nullptr ? value : "(none)");
        GS_View_WireIn::setProperty(name, index, value);
    }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kMoveWires) moves.emplace_back(sender, data != nullptr ? static_cast<const char*>(data) : "(none)");
        if (message == GS_Message::kCountWires && data != nullptr && countsWires) ++*static_cast<std::int32_t*>(data);
        GS_View_WireIn::receiveMessage(sender, message, argument, data);
    }
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::pair<GS_Object*, std::string>> moves;
    bool countsWires = false;
};

}  // namespace

class WireOutTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        // Declared before the editor starts, which sizes its connection table by them.
        wire = view->addParameter(module, "Wire", "Wire", k_int, 0, 2, 0);
        view->names[wire] = {"none", "LFO", "Env"};
        wire21 = view->addParameter(module, "Wire21", "Wire21", k_int, 0, 20, 0);
        wire22 = view->addParameter(module, "Wire22", "Wire22", k_int, 0, 21, 0);
        envModule = view->addModule("Env");
        savedWeight = currentWireWeight;
        savedTransparency = currentWireTransparency;
        currentWireWeight = 0;  // thick: a band cable whose middle line is exactly the colour
        currentWireTransparency = 0;
        out = place<GS_View_WireOut>("Wire Out", {100, 100, 24, 24});
        captureLog([&] { out->setName("Wire@LFO"); });
        // The setup root paints the editor's backdrop in edit mode; these frames hold only
        // what the wires paint.
        captureLog([&] { viewMan->setupRoot->setEditMode(false); });
    }
    void TearDown() override
    {
        ControlFixture::TearDown();
        currentWireWeight = savedWeight;
        currentWireTransparency = savedTransparency;
        GS_View_WireOut::wireDragActive = false;
    }

    RecordingWireIn* recordingWireIn(GS_Rect rect)
    {
        start();
        auto* w = new RecordingWireIn(viewMan.get(), rect);
        captureLog([&] {
            viewMan->setupRoot->addChildControl(w, gs::test::kAllLayers, false);
            w->setVisible(true, gs::test::kAllLayers, false);
            w->setEditMode(false);
        });
        return w;
    }

    void dragInSteps(vec2 from, vec2 to, int steps)
    {
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            dragTo(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
        }
    }

    // A fresh frame: the editor here has no background of its own, so the surface is cleared
    // first and holds only what this frame paints.
    gs::test::Pixel frameAt(int x, int y)
    {
        gs::test::fillAll(*viewMan->getContext(), {0, 0, 0, 0});
        const GS_Rect everything{0, 0, 400, 300};
        captureLog([&] { viewMan->drawRect(&everything); });
        return probe(*viewMan->getContext(), x, y);
    }

    bool isTopLevel(GS_ViewControl* control) { return viewMan->indexOfTopLevelControl(control) >= 0; }

    GS_View_WireOut* out = nullptr;
    std::int32_t wire = 0, wire21 = 0, wire22 = 0, envModule = 0;
    std::int32_t savedWeight = 1, savedTransparency = 1;
};

TEST_F(WireOutTest, TheRegistryMakesAWireOutWithItsSlots)
{
    EXPECT_STREQ(out->getTypeName(), "Wire Out");
    const char* slots[] = {"Ring", "Inner", "Wire"};
    for (std::int32_t i = 0; i < 3; ++i) EXPECT_STREQ(out->getColourSlotName(i), slots[i]);
    EXPECT_STREQ(out->getGraphicSlotName(0), "WirePlug");
    GS_Rect none;
    const std::string log = captureLog([&] { out->getRect(nullptr); });
    EXPECT_TRUE(contains(log, "Not funny! Do not pass NULL please!")) << log;
    out->getRect(&none);
    EXPECT_EQ(none.width, 24.0f) << "no cable yet: the bounds";
}

// A plain drag paints the cable in the next wire colour over everything while the Wire Out is
// top-level; released over empty space nothing is connected and the repaint clears the cable.
TEST_F(WireOutTest, APlainDragPaintsTheCableAndLeavesNothingBehind)
{
    const std::int32_t counter = GS_View_WireOut::wireColourCounter;
    press(112, 112);
    EXPECT_TRUE(GS_View_WireOut::wireDragActive);
    EXPECT_TRUE(isTopLevel(out));
    dragInSteps({112, 112}, {330, 250}, 10);
    const std::int32_t index = (counter + 1) % 6;
    EXPECT_EQ(out->getColourIndex(), index);
    GS_Colour* colour = out->getWireColour();
    ASSERT_NE(colour, nullptr);
    char expectedName[24];
    std::snprintf(expectedName, sizeof expectedName, "WireC%d", index + 1);
    EXPECT_STREQ(colour->getName(), expectedName);

    const vec2 middle = out->getWirePoints()[out->getNumWirePoints() / 2];
    const gs::test::Pixel during = frameAt(static_cast<int>(middle.x), static_cast<int>(middle.y));
    const std::uint32_t packed = colour->getRGBA32();
    EXPECT_NEAR(during[0], static_cast<int>(packed >> 24), 40) << "the cable's middle over everything";
    EXPECT_NEAR(during[1], static_cast<int>((packed >> 16) & 0xFF), 40);

    release(330, 250);
    EXPECT_FALSE(GS_View_WireOut::wireDragActive);
    EXPECT_FALSE(isTopLevel(out));
    EXPECT_EQ(frameAt(static_cast<int>(middle.x), static_cast<int>(middle.y))[3], 0) << "the repaint clears it";
}

// Seven plain drags from any Wire Outs take the next seven colours, wrapping after WireC6.
TEST_F(WireOutTest, ConsecutiveDragsTakeConsecutiveColours)
{
    auto* other = place<GS_View_WireOut>("Wire Out", {200, 100, 24, 24});
    const std::int32_t counter = GS_View_WireOut::wireColourCounter;
    std::vector<std::string> taken, expected;
    for (int i = 0; i < 7; ++i) {
        const bool first = i % 2 == 0;
        const float x = first ? 112.0f : 212.0f;
        press(x, 112);
        release(x + 40, 200);
        taken.push_back((first ? out : other)->getWireColour()->getName());
        expected.push_back("WireC" + std::to_string((counter + i + 1) % 6 + 1));
    }
    EXPECT_EQ(taken, expected);
}

// Released over a Wire In, the Wire Out tells it its name and its colour index.
TEST_F(WireOutTest, ReleasedOverAWireInItHandsOverNameAndColour)
{
    RecordingWireIn* target = recordingWireIn({300, 220, 24, 24});
    press(112, 112);
    dragInSteps({112, 112}, {312, 232}, 5);
    release(312, 232);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"WireUp!", "Wire@LFO"}, {"WireColor", std::to_string(out->getColourIndex())}};
    EXPECT_EQ(target->properties, expected);
    EXPECT_FALSE(isTopLevel(out));
}

// A context drag draws a straight 5-pixel line, counts the wires hanging from it and, released
// over a Wire Out (itself too), moves them there; anywhere else it detaches them.
TEST_F(WireOutTest, AContextDragCountsAndMovesTheWires)
{
    RecordingWireIn* listener = recordingWireIn({300, 220, 24, 24});
    listener->countsWires = true;
    click(112, 112);  // a colour in the slot "Wire", as a Wire In lends it
    const struct {
        vec2 releaseAt;
        const char* movedTo;
        const char* why;
    } cases[] = {
        {{112, 112}, "Wire@LFO", "over itself: its own name"},
        {{250, 40}, "(none)", "over empty space: detached"},
    };
    for (const auto& c : cases) {
        listener->moves.clear();
        const std::string log = press(112, 112, GS_View_WireOut::kContextClick);
        EXPECT_TRUE(contains(log, "numWires: 1")) << log;
        EXPECT_TRUE(out->isContextDrag());
        dragTo(112, 200);
        // The line from the socket's centre x = 112 covers 109.5 .. 114.5.
        EXPECT_EQ(frameAt(112, 160)[3], 255) << "the straight line from the socket to the pointer";
        EXPECT_EQ(frameAt(110, 160)[3], 255);
        EXPECT_EQ(frameAt(108, 160)[3], 0) << "5 pixels wide, no more";
        EXPECT_EQ(frameAt(115, 160)[3], 0);
        dragTo(c.releaseAt.x, c.releaseAt.y);
        release(c.releaseAt.x, c.releaseAt.y);
        ASSERT_EQ(listener->moves.size(), 1u) << c.why;
        EXPECT_EQ(listener->moves[0].first, out) << c.why;
        EXPECT_EQ(listener->moves[0].second, c.movedTo) << c.why;
        EXPECT_FALSE(out->isContextDrag());
    }
}

// The edit menu offers a rename to every value of the last source-listing Wire In whose
// "Wire@" name is free; choosing one renames the Wire Out.
TEST_F(WireOutTest, TheEditMenuOffersFreeSourceNames)
{
    auto* lister = place<GS_View_WireIn>("Wire In", {300, 220, 24, 24}, wire);
    auto* renamed = place<GS_View_WireOut>("Wire Out", {200, 100, 24, 24});
    captureLog([&] {
        viewMan->beginMenu(lister, nullptr, 0);
        lister->addSourceMenuItems(0);
    });
    EXPECT_EQ(GS_View_WireIn::sourceMenuWireIn, lister);

    viewMan->chooser = gs::test::HeadlessViewMan::choose("Env");
    vec2 at{212, 112};
    const std::string log = captureLog([&] { renamed->buildEditMenu(&at, true); });
    EXPECT_TRUE(contains(log, "Wire@LFO already exists")) << log;
    std::vector<std::string> offered;
    for (const auto& entry : viewMan->lastMenu)
        if (GS_MenuItemId::fromWord(entry.id) == GS_View_WireOut::kRenameCommand) offered.push_back(entry.title);
    EXPECT_EQ(offered, (std::vector<std::string>{"none", "Env"}));
    EXPECT_STREQ(renamed->getName(), "Wire@Env");

    captureLog([&] {
        lister->detach();
        delete lister;
    });
    EXPECT_EQ(GS_View_WireIn::sourceMenuWireIn, nullptr) << "forgotten with its Wire In";
}

// A clone renamed after a module change is "Wire@" + the module's name, nothing of the old one.
TEST_F(WireOutTest, ACloneTakesTheNewModulesNameExactly)
{
    auto* clone = place<GS_View_WireOut>("Wire Out", {200, 100, 24, 24});
    captureLog([&] {
        out->setName("Wire@FilterModule");
        clone->setPrototype(out);
    });
    const std::string log = captureLog([&] { clone->reassignParameters(envModule, false); });
    EXPECT_TRUE(contains(log, "reassigning Wire@FilterModule")) << log;
    EXPECT_TRUE(contains(log, "to Wire@Env")) << log;
    EXPECT_STREQ(clone->getName(), "Wire@Env");
}

// Only messages kHostGone and kControlGone reach the base: a clone forgets a prototype that goes away.
TEST_F(WireOutTest, AControlGoingAwayClearsTheCloneLink)
{
    auto* clone = place<GS_View_WireOut>("Wire Out", {200, 100, 24, 24});
    captureLog([&] { clone->setPrototype(out); });
    captureLog([&] { clone->receiveMessage(out, GS_Message::kCountWires, 0, nullptr); });
    EXPECT_EQ(clone->getPrototype(), out) << "other messages are ignored";
    captureLog([&] { clone->receiveMessage(out, GS_Message::kControlGone, 0, nullptr); });
    EXPECT_EQ(clone->getPrototype(), nullptr);
}

// The Wire In's source items, which the Wire Out's renaming items follow: one per value of a
// wire parameter of at most 21 values, the current one checked; none beyond.
TEST_F(WireOutTest, SourceItemsOnlyForSmallWireParameters)
{
    const struct {
        std::int32_t parameter;
        std::size_t items;
        const char* why;
    } cases[] = {
        {wire21, 21, "21 values: all offered"},
        {wire22, 0, "22 values: none"},
    };
    for (const auto& c : cases) {
        auto* lister = place<GS_View_WireIn>("Wire In", {300, 220, 24, 24}, c.parameter);
        float value = 3;
        captureLog([&] {
            lister->setParameterValue(0, &value);
            viewMan->beginMenu(lister, nullptr, 0);
        });
        const std::int32_t checked = lister->addSourceMenuItems(0);
        const std::vector<gs::test::MenuEntry> entries = gs::test::readMenuTable(*viewMan);
        std::size_t items = 0;
        for (const auto& e : entries) items += GS_MenuItemId::fromWord(e.id).command() == 23 ? 1 : 0;
        EXPECT_EQ(items, c.items) << c.why;
        EXPECT_EQ(checked, c.items > 0 ? GS_ViewControl::menuCommand(3, 23).value : -1) << c.why;
        EXPECT_EQ(GS_View_WireIn::sourceMenuWireIn, lister) << c.why;
        captureLog([&] { viewMan->endMenu(); });
    }
}

// The sockets of both kinds: the ring fills the bounds, the inner colour strokes them half a
// pixel inside; an empty slot draws nothing.
TEST_F(WireOutTest, SocketsDrawRingAndInnerFrame)
{
    GS_Colour ring(nullptr, "ring", 0x00FF00FFu);
    GS_Colour inner(nullptr, "inner", 0x0000FFFFu);
    RecordingWireIn* in = recordingWireIn({200, 200, 24, 24});
    for (GS_ViewControl* socket : std::initializer_list<GS_ViewControl*>{out, in}) {
        const GS_Rect* b = socket->getBounds();
        const int x = static_cast<int>(b->x), y = static_cast<int>(b->y);
        auto context = gs::test::makeContext(400, 300);
        socket->setColour(nullptr, 0);
        socket->setColour(nullptr, 1);
        socket->draw(context.get());
        EXPECT_EQ(probe(*context, x + 12, y + 12)[3], 0) << socket->getTypeName() << ": empty slots";
        socket->setColour(&ring, 0);
        socket->setColour(&inner, 1);
        socket->draw(context.get());
        EXPECT_EQ(probe(*context, x + 12, y + 12), (gs::test::Pixel{0, 255, 0, 255})) << socket->getTypeName();
        EXPECT_EQ(probe(*context, x, y + 12), (gs::test::Pixel{0, 0, 255, 255})) << socket->getTypeName();
        socket->setColour(nullptr, 0);
        socket->setColour(nullptr, 1);
    }
}

// A Wire Out's GUI Script record is the base's, with no PROPERTY keys of its own.
TEST_F(WireOutTest, ItsScriptRecordIsTheBases)
{
    const std::string record = gs::test::fileOutput([&](std::FILE* file) { out->outputControl(file); });
    EXPECT_TRUE(contains(record, "CONTROL type='Wire Out' name='Wire@LFO' bounds='100.00 100.00 24.00 24.00'")) << record;
    const std::string properties = gs::test::fileOutput([&](std::FILE* file) { out->outputProperties(file); });
    EXPECT_FALSE(contains(properties, "PROPERTY")) << properties;
}
