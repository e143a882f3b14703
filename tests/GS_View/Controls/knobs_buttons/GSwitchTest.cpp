// The appearance switch: the sizes its menu offers for a root, the order and check marks of the
// whole menu (known skins, "make default", sizes, text antialiasing, gamma), what each choice
// writes into the core parameters and the view manager, the ports it connects by itself, and
// its drawing.
#include "GS_View/Controls/knobs_buttons/GS_View_GSwitch.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::HeadlessViewMan;
using gs::test::MenuEntry;

using GS_Menu::kCheckedFlag;
using GS_Menu::kSeparatorFlag;
using GS_Menu::kSubMenuFlag;

// Records what the switch asks of the view manager beyond the menu: the deferred skin load and
// "make default" (which would write the indirection file).
class SwitchViewMan : public gs::test::EditorRootsViewMan {
public:
    using EditorRootsViewMan::EditorRootsViewMan;
    void scheduleScriptLoad(std::int32_t index) override { scheduled.push_back(index); }
    void makeDefaultScript() override { ++madeDefault; }
    void showScript(const std::filesystem::path& path) { currentScriptPath = path; }
    std::vector<std::int32_t> scheduled;
    std::int32_t madeDefault = 0;
};

class GSwitchTest : public gs::test::ControlFixture<gs::test::FakeView, SwitchViewMan> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        core = view->addModule("PCore");
        file = view->addParameter(core, "GFile", "GUI FileName", k_complexText, 0, 64, 0);
        scale = view->addParameter(core, "GScale", "GUI Scale", k_int, -3, 10, 0);
    }
    GS_View_GSwitch* gswitch()
    {
        sw = place<GS_View_GSwitch>("GSwitch", {20, 20, 16, 16});
        if (sw != nullptr) captureLog([&] { viewMan->acquireInstanceRecord(); });
        return sw;
    }
    // Presses the switch and chooses the entry titled `title` (nothing for an empty title);
    // answers the menu that was shown.
    std::vector<MenuEntry> choose(const std::string& title)
    {
        viewMan->chooser = title.empty() ? HeadlessViewMan::Chooser{} : HeadlessViewMan::choose(title);
        // Straight to the switch: a size choice rescales the editor, which moves it under the
        // mouse.
        vec2 p{28, 28};
        captureLog([&] { sw->mouseDown(&p, 0); });
        viewMan->chooser = {};
        return viewMan->lastMenu;
    }
    // The values written to "GScale" so far.
    std::vector<float> scaleWrites() const { return view->writtenValues(scale); }
    // The titles of the checked entries of `menu`.
    static std::vector<std::string> checked(const std::vector<MenuEntry>& menu)
    {
        std::vector<std::string> titles;
        for (const MenuEntry& e : menu)
            if ((e.flags & kCheckedFlag) != 0) titles.push_back(e.title);
        return titles;
    }

    GS_View_GSwitch* sw = nullptr;
    std::int32_t core = 0;
    std::int32_t file = 0;
    std::int32_t scale = 0;
};

// The size texts: each entry's factor times the root's size, products in single precision cut
// to whole numbers (1200 x 600 is the product skin's root).
TEST(GSwitchSizes, TheSizeTextsScaleTheRoot)
{
    const std::vector<std::string> square = {
        "70% - 336 x 336",  "80% - 384 x 384",  "90% - 432 x 432",  "100% - 480 x 480", "110% - 528 x 528",
        "120% - 576 x 576", "130% - 624 x 624", "140% - 672 x 672", "150% - 720 x 720", "160% - 768 x 768",
        "170% - 816 x 816", "180% - 864 x 864", "190% - 912 x 912", "200% - 960 x 960",
    };
    for (std::int32_t e = 1; e <= 14; ++e)
        EXPECT_EQ(uiSizeItemText(e, 480, 480), square[static_cast<std::size_t>(e - 1)]) << e;

    const struct {
        std::int32_t entry;
        float width, height;
        const char* text;
    } cases[] = {
        {1, 1200, 600, "70% - 840 x 420"},  {14, 1200, 600, "200% - 2400 x 1200"}, {1, 600, 400, "70% - 420 x 280"},
        {14, 600, 400, "200% - 1200 x 800"}, {3, 1200, 600, "90% - 1080 x 540"},   {1, 0, 0, "70% - 0 x 0"},
        {0, 1200, 600, ""},                  {15, 1200, 600, ""},                    {-1, 1200, 600, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uiSizeItemText(c.entry, c.width, c.height), c.text) << c.entry << " " << c.width;
}

// The registry's "GSwitch" row makes the switch, which binds "GFile" and "GScale" of the core
// module itself; without them its ports stay unconnected.
TEST_F(GSwitchTest, TheSwitchConnectsTheCoreParametersItself)
{
    GS_View_GSwitch* s = gswitch();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getTypeName(), "GSwitch");
    EXPECT_EQ(std::string(s->getName()).rfind("GSwitch ", 0), 0u) << s->getName();
    ASSERT_NE(s->getParamInfo(0), nullptr);
    ASSERT_NE(s->getParamInfo(1), nullptr);
    EXPECT_EQ(s->getParamInfo(0)->ParamID, file);
    EXPECT_EQ(s->getParamInfo(1)->ParamID, scale);
    EXPECT_FALSE(s->wantsTimer());

    fresh();
    GS_View_GSwitch* bare = place<GS_View_GSwitch>("GSwitch", {20, 20, 16, 16});
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getParamInfo(0), nullptr);
    EXPECT_EQ(bare->getParamInfo(1), nullptr);
}

// With known scripts the menu lists them (the loaded one checked), then "make default" between
// separators, the sizes of the root (400 x 300 here), a separator, "Text Antialiasing" and the
// "Gamma" submenu with its five levels.
TEST_F(GSwitchTest, TheMenuListsSkinsSizesAntialiasingAndGamma)
{
    ASSERT_NE(gswitch(), nullptr);
    viewMan->addAlternativeScript("Quorivane.txt", "Quorivane", 0, false);
    viewMan->addAlternativeScript("/themes/Dark/Scripts/Quorivane.txt", "Dark", 1, false);
    viewMan->showScript("/themes/Dark/Scripts/Quorivane.txt");
    const std::vector<MenuEntry> menu = choose("");

    std::vector<std::string> titles;
    for (const MenuEntry& e : menu) titles.push_back((e.flags & kSeparatorFlag) != 0 ? "-" : e.title);
    const std::vector<std::string> expected = {
        "Quorivane",         "Dark",           "-",
        "make default",      "-",              "70% - 280 x 210",
        "80% - 320 x 240",   "90% - 360 x 270", "100% - 400 x 300",
        "110% - 440 x 330",  "120% - 480 x 360", "130% - 520 x 390",
        "140% - 560 x 420",  "150% - 600 x 450", "160% - 640 x 480",
        "170% - 680 x 510",  "180% - 720 x 540", "190% - 760 x 570",
        "200% - 800 x 600",  "-",              "Text Antialiasing",
        "Gamma",             "brighter",       "bright",
        "neutral",           "dark",           "darker",
    };
    EXPECT_EQ(titles, expected);
    ASSERT_EQ(menu.size(), expected.size());
    EXPECT_EQ(menu[0].id, 23);
    EXPECT_EQ(menu[1].id, GS_MenuItemId::of(1, 23).value);
    EXPECT_EQ(menu[3].id, GS_MenuItemId::of(999, 23).value);
    EXPECT_EQ(menu[5].id, GS_MenuItemId::of(1, 5).value);
    EXPECT_EQ(menu[18].id, GS_MenuItemId::of(14, 5).value);
    EXPECT_EQ(menu[20].id, 30);
    EXPECT_NE(menu[21].flags & kSubMenuFlag, 0u);
    for (std::size_t k = 22; k < menu.size(); ++k) {
        EXPECT_EQ(menu[k].menu, menu[21].id) << menu[k].title;
        EXPECT_EQ(menu[k].id, GS_MenuItemId::of(static_cast<std::int32_t>(k - 22), 31).value) << menu[k].title;
    }
    // A fresh installation: antialiasing on (and now stored), gamma "neutral", scale 1.0.
    EXPECT_EQ(checked(menu), (std::vector<std::string>{"Dark", "100% - 400 x 300", "Text Antialiasing", "neutral"}));
    EXPECT_STREQ(viewMan->getPreference("AllViews", "Text Antialiasing", 0), "YES");
}

// Which known script carries the check mark: a theme's script only by its whole path, a plain
// script by its file name alone, unless the loaded script is a theme's that shares that name.
TEST_F(GSwitchTest, TheLoadedScriptIsChecked)
{
    ASSERT_NE(gswitch(), nullptr);
    viewMan->addAlternativeScript("Quorivane.txt", "Quorivane", 0, false);
    viewMan->addAlternativeScript("/themes/Dark/Scripts/Quorivane.txt", "Dark", 1, false);
    const struct {
        const char* shown;
        std::vector<std::string> checkedSkins;
    } cases[] = {
        {"/product/Scripts/Quorivane.txt", {"Quorivane"}},
        {"/themes/Dark/Scripts/Quorivane.txt", {"Dark"}},
        {"/themes/Light/Scripts/Other.txt", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        viewMan->showScript(c.shown);
        std::vector<std::string> skins;
        for (const std::string& title : checked(choose("")))
            if (title == "Quorivane" || title == "Dark") skins.push_back(title);
        EXPECT_EQ(skins, c.checkedSkins) << c.shown;
    }
}

// Without known scripts the menu starts with the sizes and offers no "make default".
TEST_F(GSwitchTest, WithoutKnownScriptsTheMenuStartsWithTheSizes)
{
    ASSERT_NE(gswitch(), nullptr);
    const std::vector<MenuEntry> menu = choose("");
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu[0].title, "70% - 280 x 210");
    for (const MenuEntry& e : menu) EXPECT_NE(e.title, "make default");
}

// A size writes its entry - 4 into "GScale" and sets the scale to its factor; the next menu
// checks it. A scale that matches no factor checks no size.
TEST_F(GSwitchTest, ASizeSetsGScaleAndTheScale)
{
    ASSERT_NE(gswitch(), nullptr);
    const struct {
        const char* title;
        float written;
        float scaleAfter;
    } cases[] = {
        {"200% - 800 x 600", 10, 2.0f},
        {"100% - 400 x 300", 0, 1.0f},
        {"70% - 280 x 210", -3, 0.7f},
        {"130% - 520 x 390", 3, 1.3f},
    };
    for (const auto& c : cases) {
        view->writes.clear();
        choose(c.title);
        EXPECT_EQ(scaleWrites(), std::vector<float>{c.written}) << c.title;
        EXPECT_EQ(viewMan->getGUIScale(), c.scaleAfter) << c.title;
        std::vector<std::string> sizes;
        for (const std::string& t : checked(choose(""))) if (t.find(" x ") != std::string::npos) sizes.push_back(t);
        EXPECT_EQ(sizes, std::vector<std::string>{c.title});
    }

    captureLog([&] { viewMan->setGUIScale(1.25f); });
    for (const std::string& t : checked(choose(""))) EXPECT_EQ(t.find(" x "), std::string::npos) << t;
}

// Commands the menu never offers are refused or passed on, never applied: a size entry outside
// the fourteen sizes and the preferences entry (15) answers false and changes nothing; no choice
// answers true.
TEST_F(GSwitchTest, UnknownSizeEntriesChangeNothing)
{
    GS_View_GSwitch* s = gswitch();
    ASSERT_NE(s, nullptr);
    vec2 p{28, 28};
    for (std::int32_t entry : {0, 16, 999, 0x7FFF}) {
        GS_MenuItem item{};
        item.id = GS_MenuItemId::of(entry, 5);
        EXPECT_FALSE(s->handleMenuCommand(&p, 0, 1, &item)) << entry;
    }
    EXPECT_TRUE(scaleWrites().empty());
    EXPECT_EQ(viewMan->getGUIScale(), 1.0f);
    EXPECT_TRUE(s->handleMenuCommand(&p, 0, 0, nullptr));
    // The edit menu's resize entries are swallowed.
    GS_MenuItem resize{};
    resize.id = GS_MenuItemId::of(1, 5);
    EXPECT_TRUE(s->handleMenuCommand(&p, kEditMenuValue, 1, &resize));
    EXPECT_EQ(viewMan->getGUIScale(), 1.0f);
}

// A skin is loaded by the next tick and its name kept in "GFile", written as a buffer of the
// parameter's whole declared length; "make default" only asks the view manager.
TEST_F(GSwitchTest, ASkinIsScheduledAndKeptInGFile)
{
    ASSERT_NE(gswitch(), nullptr);
    viewMan->addAlternativeScript("Quorivane.txt", "Quorivane", 0, false);
    viewMan->addAlternativeScript("/themes/Dark/Scripts/Quorivane.txt", "Dark", 1, false);

    choose("Dark");
    EXPECT_EQ(viewMan->scheduled, std::vector<std::int32_t>{1});
    ASSERT_EQ(view->writes.size(), 1u);
    EXPECT_EQ(view->writes[0].first, file);
    ASSERT_EQ(view->writes[0].second.size(), 64u);
    EXPECT_STREQ(view->writes[0].second.data(), "Dark");

    choose("make default");
    EXPECT_EQ(viewMan->madeDefault, 1);
    EXPECT_EQ(viewMan->scheduled, std::vector<std::int32_t>{1});
    EXPECT_EQ(view->writes.size(), 1u);
}

// "Text Antialiasing" flips the stored preference each time it is chosen.
TEST_F(GSwitchTest, TextAntialiasingToggles)
{
    ASSERT_NE(gswitch(), nullptr);
    for (const char* after : {"NO", "YES", "NO"}) {
        choose("Text Antialiasing");
        EXPECT_STREQ(viewMan->getPreference("AllViews", "Text Antialiasing", 0), after);
    }
    const std::vector<std::string> marks = checked(choose(""));
    EXPECT_EQ(std::find(marks.begin(), marks.end(), "Text Antialiasing"), marks.end());
}

// A gamma level is the view manager's new gamma and the next menu checks it.
TEST_F(GSwitchTest, AGammaLevelIsSet)
{
    ASSERT_NE(gswitch(), nullptr);
    const char* const levels[] = {"brighter", "bright", "neutral", "dark", "darker"};
    for (std::int32_t k : {3, 0, 4, 2}) {
        choose(levels[k]);
        EXPECT_EQ(viewMan->getGraphicsGamma(), k) << levels[k];
        const std::vector<std::string> marks = checked(choose(""));
        EXPECT_NE(std::find(marks.begin(), marks.end(), levels[k]), marks.end()) << levels[k];
    }
}

// The background graphic at frame value 1 into the bounds, then the fill, then the border
// inside the bounds.
TEST_F(GSwitchTest, TheDrawingShowsGraphicFillAndBorder)
{
    struct RecordingGraphic : gs::test::PlainGraphic {
        using PlainGraphic::PlainGraphic;
        void drawSimple(GS_Context*, const GS_Rect& r, float value) override { calls.push_back({r, value}); }
        std::vector<std::pair<GS_Rect, float>> calls;
    };
    GS_View_GSwitch* s = gswitch();
    ASSERT_NE(s, nullptr);
    auto* g = new RecordingGraphic(viewMan.get(), 0);
    viewMan->addGraphic(g);
    auto* fill = new GS_Colour(viewMan.get(), "fill", 0x0000FFFFu);
    auto* border = new GS_Colour(viewMan.get(), "border", 0xFF0000FFu);
    viewMan->addColour(fill);
    viewMan->addColour(border);
    s->setGraphic(g, 0);
    s->setColour(fill, 0);
    s->setColour(border, 1);

    std::unique_ptr<gs::test::SoftwareContext> context = gs::test::makeContext(64, 64);
    s->draw(context.get());
    ASSERT_EQ(g->calls.size(), 1u);
    EXPECT_EQ(g->calls[0].first.x, 20);
    EXPECT_EQ(g->calls[0].first.width, 16);
    EXPECT_EQ(g->calls[0].second, 1.0f);
    EXPECT_PIXEL(*context, 28, 28, 0, 0, 255, 255);  // inside: the fill
    EXPECT_PIXEL(*context, 20, 28, 255, 0, 0, 255);  // the left edge: the border
    EXPECT_PIXEL(*context, 35, 28, 255, 0, 0, 255);  // the right edge: the border
    EXPECT_PIXEL(*context, 19, 28, 0, 0, 0, 0);      // outside: untouched
}

}  // namespace
