// The appearance switch in the product's skin as a host shows it (and the same menu on a right
// click of the skin's background pane): real window events open its menu through the native menu, a size resizes the host's view and the editor's frame, and a
// theme's skin replaces the editor at the next tick with its name kept in the core parameter.
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_ViewControl.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Window.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::captureLog;
using gs::test::EditorHarness;

class GSwitchHosting : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        startProduct(1.0);
        const std::string skin = gs::test::productScript();
        harness->sandbox().writeScript("Quorivane.txt", skin.c_str());
        const std::filesystem::path dark = harness->sandbox().themesFolder() / "Dark" / "Scripts";
        std::filesystem::create_directories(dark);
        // The theme's own skin: the product's with its title renamed, so the test can tell them apart.
        std::string darkSkin = skin;
        const std::string title = "value='Quorivane'";
        darkSkin.replace(darkSkin.find(title), title.size(), "value='Quorivane Dark'");
        std::ofstream(dark / "Quorivane.txt") << darkSkin;
        harness->open(editorInterface.get(), *engine->getProcessDescription());
        captureLog([&] { harness->displayIfNeeded(); });
    }
    void TearDown() override
    {
        ak::setMenuPresenter({});
        stopProduct();
    }
    // Clicks the switch and chooses the item at `path`; answers the titles of the top menu.
    std::vector<std::string> choose(std::initializer_list<std::string> path)
    {
        std::vector<std::string> titles;
        std::vector<std::string> wanted(path);
        ak::setMenuPresenter([&](ak::MenuTracking& t) -> ak::MenuItem* {
            for (const ak::MenuItem* item : ak::MenuTracking::displayedItems(t.menu()))
                titles.push_back(item->isSeparatorItem() ? "-" : item->title());
            if (wanted.empty()) return nullptr;
            return wanted.size() == 1 ? t.itemAtPath({wanted[0]}) : t.itemAtPath({wanted[0], wanted[1]});
        });
        const vec2 centre = harness->controlCentre("Skin Switch");
        captureLog([&] { harness->click(centre); });
        ak::setMenuPresenter({});
        return titles;
    }

};

// A right click on the skin's background opens the pane's appearance menu through the native
// menu: with one other script known there is no script list, the sizes come first, and a size
// chosen there is kept in "GScale" as the switch keeps it.
TEST_F(GSwitchHosting, TheBackgroundsRightClickOffersTheSameSizes)
{
    std::vector<std::string> titles;
    ak::setMenuPresenter([&](ak::MenuTracking& t) -> ak::MenuItem* {
        for (const ak::MenuItem* item : ak::MenuTracking::displayedItems(t.menu()))
            titles.push_back(item->isSeparatorItem() ? "-" : item->title());
        return t.itemAtPath({"70% - 840 x 420"});
    });
    captureLog([&] { harness->rightClick({8, 590}); });
    ak::setMenuPresenter({});
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "70% - 840 x 420");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Gamma"), titles.end());
    const std::int32_t scale = engine->getParameterIndex("PCore", "GScale");
    EXPECT_FLOAT_EQ(engine->getParameterValue(scale, false), -3);
    EXPECT_FLOAT_EQ(harness->viewMan()->getGUIScale(), 0.7f);
}

// The menu shows the theme, "make default", the sizes of the 1200 x 600 root and the rest;
// "200%" keeps 10 in "GScale", doubles the scale and asks the host for 2400 x 1200.
TEST_F(GSwitchHosting, TwoHundredPercentDoublesTheEditor)
{
    ASSERT_NE(harness->control("Skin Switch"), nullptr);
    const std::vector<std::string> titles = choose({"200% - 2400 x 1200"});
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[0], "Dark");
    EXPECT_EQ(titles[2], "make default");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "70% - 840 x 420"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Text Antialiasing"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Gamma"), titles.end());

    const std::int32_t scale = engine->getParameterIndex("PCore", "GScale");
    EXPECT_FLOAT_EQ(engine->getParameterValue(scale, false), 10);
    EXPECT_EQ(harness->viewMan()->getGUIScale(), 2.0f);
    ASSERT_FALSE(editorInterface->resizes.empty());
    EXPECT_EQ(editorInterface->resizes.back(), (std::pair<float, float>{2400, 1200}));
}

// Choosing the theme keeps its name in "GFile" and the next tick shows its skin, the switch
// rebuilt with it.
TEST_F(GSwitchHosting, ATheme)
{
    choose({"Dark"});
    const std::int32_t file = engine->getParameterIndex("PCore", "GFile");
    const auto* text = static_cast<const char*>(editorInterface->getParameterValuePointer(file));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Dark");
    // The frame timer starts after its settling delay; its first tick loads the theme.
    captureLog([&] { harness->advance(0.5); });
    ASSERT_GT(harness->viewMan()->ticks, 0);
    EXPECT_EQ(harness->viewMan()->getCurrentScriptPath(),
              harness->sandbox().themesFolder() / "Dark" / "Scripts" / "Quorivane.txt");
    EXPECT_NE(harness->control("Skin Switch"), nullptr);
}

// Themes are offered in listing order: without regard to case, numbers by their value.
TEST_F(GSwitchHosting, ThemesComeInListingOrder)
{
    const std::string script = gs::test::readFile(harness->sandbox().themesFolder() / "Dark" / "Scripts" / "Quorivane.txt");
    for (const char* name : {"b10", "a", "B9"}) {
        const std::filesystem::path folder = harness->sandbox().themesFolder() / name / "Scripts";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Quorivane.txt") << script;
    }
    captureLog([&] { harness->viewMan()->scanScripts(); });
    const std::vector<std::string> titles = choose({});
    ASSERT_GE(titles.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 5),
              (std::vector<std::string>{"Dark", "a", "B9", "b10", "-"}));
}

// With the skin's preferences script in place the switch's menu ends with "Preferences...",
// which shows the preferences pane; the pane's "Close" button hides it again.
TEST_F(GSwitchHosting, PreferencesOpenFromTheMenuAndCloseByTheirButton)
{
    const std::string script =
        gs::test::readFile(gs::test::productScriptPath().parent_path() / "PreferencesMenu.txt");
    ASSERT_FALSE(script.empty());
    harness->sandbox().writeScript("PreferencesMenu.txt", script);
    ASSERT_TRUE(harness->settlePresetDatabase());
    EXPECT_EQ(harness->control("preferencesPane"), nullptr);
    const std::vector<std::string> titles = choose({"Preferences..."});
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "Preferences...");
    GS_ViewControl* pane = harness->control("preferencesPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible(true));
    // The pane as the user sees it a frame later, then a click on its button.
    captureLog([&] {
        harness->advance(1.0 / 30);
        harness->displayIfNeeded();
        harness->click(harness->controlCentre("Preferences Close"));
        harness->advance(1.0 / 30);
    });
    EXPECT_FALSE(pane->isVisible(true));
}

}  // namespace
