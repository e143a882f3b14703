// The help hotspots: the HTML page a click writes into the log (the image map of the parent
// panel, every hotspot's style rule, map entry and tooltip, positions relative to each hotspot's
// own parent), the page of a hotspot without a parent, and the parts a single message asks for.
#include "GS_View/Controls/knobs_buttons/GS_View_Hotspot.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

const FixedString32 kPanelGraphics[] = {"PanelBackground"};

// A panel with one graphic slot, the way skins put a background picture under hotspots.
class PicturePanel : public GS_ViewControl {
public:
    PicturePanel(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        container = true;
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 1, kPanelGraphics, false);
    }
    const char* getTypeName() override { return "PicturePanel"; }
};

const std::string kImages = "https://nolt.example/template-joomla/templates/Ostrelle/images/";

std::string header(int width, int height, const std::string& image)
{
    return "<HTML><HEAD></HEAD><BODY>\n<style type=\"text/css\">\n"
           "DIV.image_map {display:block; width:" + std::to_string(width) + "px; height:" + std::to_string(height) +
           "px; background:url(" + kImages + image + ".jpg); position:relative; margin:2px auto 2px auto;}\n"
           "a.HotSpot { display:block;width: 24px; height: 24px; background:url(" + kImages +
           "HotSpot.png); padding-top:2px; overflow:visible; }\n";
}
std::string styleRule(const std::string& n, int left, int top, int w, int h)
{
    return "#hotspot_" + n + " { display:block; left: " + std::to_string(left) + "px; top: " + std::to_string(top) +
           "px; width: " + std::to_string(w) + "px; height: " + std::to_string(h) +
           "px; padding-top:2px; overflow:hidden; position:absolute;}\n";
}
std::string mapEntry(const std::string& n)
{
    return "\t<DIV id=\"hotspot_" + n + "\"><a class=\"HotSpot\" rel=\"{content:'tipContainer_" + n +
           "',position:-1}\"></a></DIV>\n";
}
std::string tooltip(const std::string& n)
{
    return "\t<DIV id=\"tipContainer_" + n + "\" class=\"tipContainer\">\n\t\t<H3>" + n + "</H3>\n\t\tsome text about " +
           n + "\n\t</DIV>\n";
}

class HotspotTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    // The page a press at (x, y) writes: the log from its first line on (the view manager's
    // own lines of a first press come before it).
    std::string clickPage(float x, float y)
    {
        const std::string log = press(x, y);
        release(x, y);
        const std::size_t at = log.find("<HTML>");
        return at == std::string::npos ? log : log.substr(at);
    }
    // A panel under the setup root at `rect` whose graphic slot holds a graphic named `image`
    // (none for an empty name).
    GS_ViewControl* panel(GS_Rect rect, const char* image)
    {
        start();
        auto* p = new PicturePanel(viewMan.get(), rect);
        captureLog([&] {
            viewMan->setupRoot->addChildControl(p, 0xFFFFFFFFu, false);
            p->setVisible(true, 0xFFFFFFFFu, false);
            p->setEditMode(false);
            if (*image != '\0') {
                auto* g = new gs::test::PlainGraphic(viewMan.get(), 0);
                g->setName(image);
                viewMan->addGraphic(g);
                p->setGraphic(g, 0);
            }
        });
        return p;
    }
    GS_View_Hotspot* hotspot(GS_ViewControl* parent, GS_Rect rect)
    {
        GS_View_Hotspot* h = nullptr;
        captureLog([&] {
            h = dynamic_cast<GS_View_Hotspot*>(viewMan->createControl("Hotspot", &rect));
            if (h == nullptr) return;
            parent->addChildControl(h, 0xFFFFFFFFu, false);
            h->setVisible(true, 0xFFFFFFFFu, false);
            h->setEditMode(false);
        });
        EXPECT_NE(h, nullptr);
        return h;
    }
};

// The panel of 400 x 300 at (100, 50) named "panel" with two hotspots; a hotspot on a second
// panel answers too, relative to its own panel. Either hotspot of the first panel writes the
// same page, left open at the end.
TEST_F(HotspotTest, AClickWritesThePageOfThePanel)
{
    GS_ViewControl* first = panel({100, 50, 400, 300}, "panel");
    GS_View_Hotspot* a = hotspot(first, {120, 80, 24, 24});
    GS_View_Hotspot* b = hotspot(first, {300, 200, 24, 24});
    GS_ViewControl* second = panel({10, 10, 80, 30}, "other");
    GS_View_Hotspot* c = hotspot(second, {20, 20, 30, 20});
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    const std::string na = a->getName();
    const std::string nb = b->getName();
    const std::string nc = c->getName();
    ASSERT_NE(na, nb);

    const std::string expected = header(400, 300, "panel") + styleRule(na, 20, 30, 24, 24) +
                                 styleRule(nb, 200, 150, 24, 24) + styleRule(nc, 10, 10, 30, 20) + "</style>\n" +
                                 "<DIV class=\"image_map\">\n" + mapEntry(na) + mapEntry(nb) + mapEntry(nc) +
                                 "</DIV>\n" + tooltip(na) + tooltip(nb) + tooltip(nc);
    EXPECT_EQ(clickPage(130, 90), expected);
    EXPECT_EQ(clickPage(310, 210), expected);

    vec2 p{0, 0};
    captureLog([&] { EXPECT_TRUE(a->mouseDown(&p, 0x12)); });
    // The second panel's own page: its size and picture.
    const std::string page = clickPage(25, 25);
    EXPECT_EQ(page.rfind(header(80, 30, "other"), 0), 0u) << page;
}

// A parent without a picture gives the image the hotspot's own name.
TEST_F(HotspotTest, APanelWithoutPictureNamesTheImageAfterTheHotspot)
{
    GS_ViewControl* bare = panel({0, 0, 150, 120}, "");
    GS_View_Hotspot* h = hotspot(bare, {10, 10, 24, 24});
    ASSERT_NE(h, nullptr);
    const std::string page = clickPage(15, 15);
    EXPECT_EQ(page.rfind(header(150, 120, h->getName()), 0), 0u) << page;
}

// Without a parent only the header, the two rules and the empty image-map division are
// written, sized after the hotspot itself; no hotspot writes its parts.
TEST_F(HotspotTest, WithoutAParentOnlyTheFrameIsWritten)
{
    start();
    GS_Rect rect{5, 6, 24, 30};
    std::unique_ptr<GS_ViewControl> lone;
    captureLog([&] { lone.reset(viewMan->createControl("Hotspot", &rect)); });
    ASSERT_NE(lone, nullptr);
    vec2 p{10, 10};
    const std::string log = captureLog([&] { EXPECT_TRUE(lone->mouseDown(&p, 0)); });
    EXPECT_EQ(log, header(24, 30, lone->getName()) + "</style>\n<DIV class=\"image_map\">\n</DIV>\n");
}

// One message writes one part; numbers other than 0, 1 and 2 write nothing, and other messages
// go to the base.
TEST_F(HotspotTest, EachPartOnItsOwn)
{
    GS_ViewControl* p = panel({100, 50, 400, 300}, "panel");
    GS_View_Hotspot* h = hotspot(p, {120, 80, 24, 24});
    ASSERT_NE(h, nullptr);
    const std::string n = h->getName();
    const struct {
        std::int32_t part;
        std::string written;
    } cases[] = {
        {0, styleRule(n, 20, 30, 24, 24)}, {1, mapEntry(n)}, {2, tooltip(n)}, {3, ""}, {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureLog([&] { h->receiveMessage(nullptr, GS_Message::kWriteHotspotHTML, c.part, nullptr); }),
                  c.written)
            << c.part;
    EXPECT_EQ(captureLog([&] { h->receiveMessage(nullptr, messageFromNumber(105), 0, nullptr); }), "");
    EXPECT_STREQ(h->getTypeName(), "Hotspot");
    EXPECT_EQ(h->getNumPorts(), 0);
    EXPECT_EQ(h->getNumColours(), 0);
    EXPECT_EQ(h->getNumGraphics(), 1);
    EXPECT_STREQ(h->getGraphicSlotName(0), "HotSpotBackground");
}

}  // namespace
