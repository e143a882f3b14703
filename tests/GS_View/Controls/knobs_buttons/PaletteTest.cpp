// Palettes and their client link: the squares laid out from the first client's list, clicks
// sent to it, the eight slots with their connect and disconnect rules, clients that go away,
// the "Palette Clients" submenu and the GUI Script records.

#include "GS_View/Controls/knobs_buttons/GS_View_Palette.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSplineClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::TestSplineClient;

const std::string kPaletteScript =
    "CONTROL type='TestSplineClient' name='Spline' bounds='100.00 100.00 256.00 64.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='TestSplineClient' name='Spline2' bounds='100.00 200.00 256.00 64.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='Palette' name='Pal' bounds='60.00 100.00 24.00 103.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='Palette' name='Pal2' bounds='20.00 100.00 24.00 103.00' parent='root' layerMask='ffffffff'\n";

class PaletteTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override
    {
        start();
        gs::test::registerTestSplineClientType();
        highlite = new GS_Colour(viewMan.get(), "PalHighlite", 0xFF0000FFu);
        viewMan->addColour(highlite);
        text = new GS_Colour(viewMan.get(), "PalText", 0xFFFFFFFFu);
        viewMan->addColour(text);
    }
    GS_View_Palette* palette(const std::string& extra = "PROPERTY control='Pal' name='client' id='0' value='Spline'\n")
    {
        load(kPaletteScript + extra);
        auto* pal = find<GS_View_Palette>("Pal");
        pal->setColour(highlite, GS_View_Palette::kHighlite);
        pal->setColour(text, GS_View_Palette::kText);
        return pal;
    }
    TestSplineClient* spline(const char* name = "Spline") { return find<TestSplineClient>(name); }
    struct Drawn {
        std::vector<std::string> labels;
        std::vector<GS_Rect> squares;
        std::vector<GS_Rect> highlighted;
    };
    Drawn drawn(GS_View_Palette* pal)
    {
        auto context = std::make_unique<gs::test::RecordingContext>();
        context->setSize(1200, 600);
        pal->draw(context.get());
        Drawn d;
        for (const auto& t : context->texts) {
            d.labels.push_back(t.text);
            d.squares.push_back(t.rect);
        }
        for (std::int32_t i = 0; i < pal->getItemCount(); ++i)
            if (pal->getItem(i).on) d.highlighted.push_back(pal->getItemRect(i));
        return d;
    }
    bool click(GS_View_Palette* pal, float x, float y)
    {
        vec2 at{x, y};
        bool taken = false;
        captureLog([&] { taken = pal->mouseDown(&at, 0); });
        return taken;
    }
    GS_Colour* highlite = nullptr;
    GS_Colour* text = nullptr;
};

// A control deleted on its own (a tree node deletes its later siblings with it).
void destroyAlone(GS_ViewControl* control)
{
    control->detach();
    delete control;
}

bool sameSquare(const GS_Rect& a, const GS_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The squares follow the shown entries of the first client's list, downward or rightward; the
// list is asked for once per draw.
TEST_F(PaletteTest, SquaresFollowTheShownEntries)
{
    GS_View_Palette* pal = palette();
    TestSplineClient* client = spline();
    const std::int32_t before = client->paletteCalls;
    Drawn d = drawn(pal);
    EXPECT_EQ(client->paletteCalls, before + 1);
    EXPECT_EQ(d.labels, (std::vector<std::string>{"Cut", "L", "S", "Q", "HS"}));
    for (std::size_t k = 0; k < d.squares.size(); ++k)
        EXPECT_TRUE(sameSquare(d.squares[k], {60, 100 + 24.0f * static_cast<float>(k), 24, 24})) << k;

    struct Case {
        const char* why;
        bool vertical;
        std::int32_t hiddenCode;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"hidden entries leave no gap", true, TestSplineClient::kLine, {"Cut", "S", "Q", "HS"}},
        {"vertical NO in a 24-high palette runs rightward", false, 0, {"Cut", "L", "S", "Q", "HS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        client->hiddenCode = c.hiddenCode;
        captureLog([&] { pal->setProperty("Vertical", 0, c.vertical ? "YES" : "NO"); });
        if (!c.vertical) pal->placementBounds() = GS_Rect{60, 100, 103, 24};
        d = drawn(pal);
        EXPECT_EQ(d.labels, c.labels);
        for (std::size_t k = 0; k < d.squares.size(); ++k) {
            const float step = 24.0f * static_cast<float>(k);
            const GS_Rect want = c.vertical ? GS_Rect{60, 100 + step, 24, 24} : GS_Rect{60 + step, 100, 24, 24};
            EXPECT_TRUE(sameSquare(d.squares[k], want)) << k;
        }
    }
}

// More than sixteen shown entries: the rest are neither shown nor clickable.
TEST_F(PaletteTest, SixteenEntriesAtMost)
{
    GS_View_Palette* pal = palette();
    TestSplineClient* client = spline();
    for (std::int32_t k = 5; k < 20; ++k) {
        client->entries[k].code = 0x100 + k;
        client->entries[k].kind = 1;
        client->entries[k].label[0] = 'x';
    }
    EXPECT_EQ(drawn(pal).labels.size(), 16u);
    click(pal, 70, 100 + 24 * 16 + 5);
    EXPECT_TRUE(client->commands.empty()) << "the 17th entry has no square";
    click(pal, 70, 100 + 24 * 15 + 5);
    EXPECT_EQ(client->commands.size(), 1u) << "the 16th has one";
}

// Clicks: an entry that is off sends on, one that is on sends off, kind 0 sends nothing; the
// client's answer updates the highlight.
TEST_F(PaletteTest, ClicksReachTheFirstClient)
{
    GS_View_Palette* pal = palette();
    TestSplineClient* client = spline();
    drawn(pal);
    const float centreOfS = 100 + 24 * 2 + 12;
    EXPECT_TRUE(click(pal, 72, centreOfS));
    ASSERT_EQ(client->commands.size(), 1u);
    EXPECT_EQ(client->commands[0], std::make_pair(TestSplineClient::kSpline, true));
    EXPECT_EQ(client->tool, 8);
    Drawn d = drawn(pal);
    ASSERT_EQ(d.highlighted.size(), 1u);
    EXPECT_TRUE(sameSquare(d.highlighted[0], {60, 148, 24, 24})) << "the tool's entry is highlighted";

    EXPECT_TRUE(click(pal, 72, centreOfS));
    EXPECT_EQ(client->commands.back(), std::make_pair(TestSplineClient::kSpline, false));
    EXPECT_EQ(client->tool, 8) << "a tool is not chosen off";

    client->entries[3].kind = 0;
    drawn(pal);
    const std::size_t sent = client->commands.size();
    EXPECT_TRUE(click(pal, 72, 100 + 24 * 3 + 12));
    EXPECT_EQ(client->commands.size(), sent) << "kind 0 is shown only";
    EXPECT_EQ(drawn(pal).labels.size(), 5u);

    EXPECT_TRUE(click(pal, 72, 100 + 24 * 4 + 12));
    EXPECT_EQ(client->commands.back(), std::make_pair(TestSplineClient::kSwitch, true));
    EXPECT_TRUE(client->switchOn);
}

// A palette without clients draws its background and frame only and takes no clicks.
TEST_F(PaletteTest, WithoutClientsNothingIsShownOrTaken)
{
    GS_View_Palette* pal = palette("");
    auto* border = new GS_Colour(viewMan.get(), "PalBorder", 0x000000FFu);
    viewMan->addColour(border);
    pal->setColour(border, GS_View_Palette::kBorder);
    EXPECT_TRUE(drawn(pal).labels.empty());
    EXPECT_FALSE(click(pal, 72, 112));
    auto context = gs::test::makeContext(200, 300);
    gs::test::fillAll(*context, {0, 0, 0, 0});
    pal->draw(context.get());
    EXPECT_PIXEL(*context, 60, 150, 0, 0, 0, 255);  // the frame's left edge
    EXPECT_PIXEL(*context, 72, 150, 0, 0, 0, 0);    // no entry inside
}

// The link's slot rules, with their log lines.
TEST_F(PaletteTest, ConnectingFollowsTheSlotRules)
{
    GS_View_Palette* pal = palette("");
    auto* pal2 = find<GS_View_Palette>("Pal2");
    TestSplineClient* a = spline();
    TestSplineClient* b = spline("Spline2");

    std::string logged = captureLog([&] { pal->connectClient(a, true); });
    EXPECT_EQ(pal->getClient(0), a);
    EXPECT_EQ(a->palette, pal);
    EXPECT_TRUE(contains(logged, "inConnect! "));

    captureLog([&] { pal->connectClient(a, true); });
    EXPECT_EQ(pal->getClient(0), a) << "the same client twice stays in one slot";
    EXPECT_EQ(pal->getClient(1), nullptr);

    captureLog([&] { pal->connectClient(b, true); });
    logged = captureLog([&] { pal2->connectClient(a, true); });
    EXPECT_TRUE(contains(logged, "disconnecting"));
    EXPECT_TRUE(contains(logged, "disConnect!"));
    EXPECT_EQ(pal->getClient(0), nullptr) << "slots never shift";
    EXPECT_EQ(pal->getClient(1), b);
    EXPECT_EQ(pal2->getClient(0), a);
    EXPECT_EQ(a->palette, pal2);

    // Slot 0 empty: no client feeds the entries or hears clicks until one takes it.
    EXPECT_FALSE(click(pal, 72, 112));
    captureLog([&] { pal->connectClient(a, true); });
    EXPECT_EQ(pal->getClient(0), a);
    EXPECT_EQ(pal2->getClient(0), nullptr);

    // A ninth client is ignored and keeps the palette it had.
    std::vector<TestSplineClient*> more;
    for (int k = 0; k < 7; ++k) {
        GS_Rect r{300, 10 + 30.0f * static_cast<float>(k), 20, 20};
        auto* extra = static_cast<TestSplineClient*>(TestSplineClient::create(viewMan.get(), &r));
        extra->setName(("Extra" + std::to_string(k)).c_str());
        viewMan->getSetupRoot()->addChildControl(extra, 0xFFFFFFFFu, false);
        more.push_back(extra);
    }
    captureLog([&] {
        for (int k = 0; k < 6; ++k) pal->connectClient(more[static_cast<std::size_t>(k)], true);
        pal2->connectClient(more[6], true);
    });
    logged = captureLog([&] { pal->connectClient(more[6], true); });
    EXPECT_TRUE(logged.empty()) << logged;
    EXPECT_EQ(more[6]->palette, pal2);
    EXPECT_FALSE(pal->isClientConnected(more[6]));
}

// Clients that go away: one that detaches itself, one torn down without a word (the
// observer list), one that announces its disposal (message kControlGone); and a palette that goes
// first clears its clients' back pointers.
TEST_F(PaletteTest, ClientsThatGoAwayAreLetGo)
{
    GS_View_Palette* pal = palette("PROPERTY control='Pal' name='client' id='0' value='Spline'\n"
                                   "PROPERTY control='Pal' name='client' id='1' value='Spline2'\n");
    TestSplineClient* a = spline();
    TestSplineClient* b = spline("Spline2");
    ASSERT_EQ(pal->getClient(1), b);

    captureLog([&] { destroyAlone(a); });
    EXPECT_EQ(pal->getClient(0), nullptr) << "its destructor detached it";

    b->palette = nullptr;  // a client that forgets to say goodbye
    captureLog([&] { destroyAlone(b); });
    EXPECT_EQ(pal->getClient(1), nullptr) << "the observer list let it go";

    GS_Rect r{300, 10, 20, 20};
    auto* c = static_cast<TestSplineClient*>(TestSplineClient::create(viewMan.get(), &r));
    viewMan->getSetupRoot()->addChildControl(c, 0xFFFFFFFFu, false);
    captureLog([&] { pal->connectClient(c, true); });
    captureLog([&] { pal->receiveMessage(c, GS_Message::kControlGone, 0, nullptr); });
    EXPECT_EQ(pal->getClient(0), nullptr) << "message kControlGone from the client";

    captureLog([&] { pal->connectClient(c, true); });
    captureLog([&] { destroyAlone(pal); });
    EXPECT_EQ(c->palette, nullptr);
}

// The "Palette Clients" submenu lists every client of the tree, ticked when connected, and a
// choice toggles the connection.
TEST_F(PaletteTest, TheClientsSubmenuTogglesConnections)
{
    GS_View_Palette* pal = palette();
    vec2 at{70, 110};
    viewMan->pick = "Spline2";
    const std::string logged = captureLog([&] { pal->buildEditMenu(&at, true); });
    std::vector<gs::test::MenuEntry> clients;
    std::int32_t subMenu = -1;
    for (const auto& e : viewMan->table) {
        if (e.title == "Palette Clients") subMenu = e.id;
    }
    for (const auto& e : viewMan->table)
        if (e.menu == subMenu && subMenu > 0) clients.push_back(e);
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0].title, "Spline");
    EXPECT_NE(clients[0].flags & GS_Menu::kCheckedFlag, 0u) << "connected: ticked";
    EXPECT_EQ(clients[1].title, "Spline2");
    EXPECT_EQ(clients[1].flags & GS_Menu::kCheckedFlag, 0u);
    EXPECT_TRUE(contains(logged, "Palette_MenuMaker visitied "));
    EXPECT_TRUE(contains(logged, " controls, found 2 Palettes"));
    EXPECT_EQ(pal->getClient(1), spline("Spline2")) << "an unticked client is connected";

    viewMan->pick = "Spline";
    captureLog([&] { pal->buildEditMenu(&at, true); });
    EXPECT_FALSE(pal->isClientConnected(spline())) << "a ticked client is disconnected";
}

// GUI Script records: one "client" record per slot in slot order, read back in the same order;
// a name that is no client is refused with a line, a missing name goes to the base.
TEST_F(PaletteTest, ClientRecordsMakeTheRoundTrip)
{
    GS_View_Palette* pal = palette("PROPERTY control='Pal' name='client' id='0' value='Spline2'\n"
                                   "PROPERTY control='Pal' name='client' id='1' value='Spline'\n"
                                   "PROPERTY control='Pal' name='Vertical' id='0' value='NO'\n");
    std::string written;
    const std::string logged = captureLog([&] { written = gs::test::writtenProperties(pal); });
    EXPECT_TRUE(contains(written, "\nPROPERTY control='Pal' name='client' id='0' value='Spline2'"
                                  "\nPROPERTY control='Pal' name='client' id='1' value='Spline'"));
    EXPECT_TRUE(contains(written, "name='Vertical'"));
    EXPECT_TRUE(contains(logged, "Name 0 Spline2"));
    EXPECT_TRUE(contains(logged, "Name 1 Spline"));

    retire();
    load(kPaletteScript + written.substr(written.find("\nPROPERTY")) + "\n");
    auto* reread = find<GS_View_Palette>("Pal");
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->getClient(0), spline("Spline2"));
    EXPECT_EQ(reread->getClient(1), spline());

    const std::string refused = captureLog([&] {
        reread->setProperty("client", 0, "Pal2");
        reread->setProperty("client", 0, "Nobody");
    });
    EXPECT_TRUE(contains(refused, "NULL -> iPaletteClient* client = dynamic_cast<iPaletteClient*>( inClient );"));
    EXPECT_EQ(reread->getClient(2), nullptr);
}

}  // namespace
