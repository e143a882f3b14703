// The preset browser of the product skin in its host view, over presets of the user's folder
// that the editor's database scans: a search typed into the search field through the window's
// keyboard, and the preset inspector beside it.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolderKinds.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/presets/GS_View_PresetInspector.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_SearchLists.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
namespace fs = std::filesystem;
using gs::test::captureLog;

class PresetBrowserHosting : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        startProduct();
        const GS_ProcessDescription& description = *engine->getProcessDescription();
        const auto found = SFindDirectory(SDirectoryType::ProductPresets, kUserDomain, description.manufacturer,
                                          description.main, description.sub, SDirectoryMode::CreateMissing);
        ASSERT_TRUE(found);
        const fs::path pads = fs::path(found->string()) / "Pads";
        fs::create_directories(pads);
        for (const char* name : {"Warm Pad", "Glass Pad", "Big Hall"})
            gs::test::writeFile(pads / (std::string(name) + ".qvp"),
                                std::string("/*@Meta\nAuthor:\n'A'\nBank:\n'B'\n*/\n#GS=") + description.sub +
                                    "\n#cm=main\n");
        harness->sandbox().writeScript("Quorivane.txt", gs::test::productScript().c_str());
        harness->open(editorInterface.get(), description);
        ASSERT_TRUE(harness->settlePresetDatabase());
        captureLog([&] {
            harness->advance(1.0);
            harness->displayIfNeeded();
        });
    }
    void TearDown() override { stopProduct(); }

    ModulePresetList* list() { return editorInterface->findModulePresetList("Presets"); }
    // A frame later: the timer ticks and the window draws what changed.
    void frame()
    {
        captureLog([&] {
            harness->advance(1.0 / 30);
            harness->displayIfNeeded();
        });
    }
    std::vector<std::string> shownNames()
    {
        std::vector<std::string> names;
        for (const PresetListItem& item : list()->getShownPresets()) names.push_back(item.getName());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The search texts of the history as its table holds them.
    std::vector<std::string> historyTexts()
    {
        GS_Presets::SearchHistory history(*list()->getDatabase(), 10);
        captureLog([&] { history.load(); });
        std::vector<std::string> texts;
        for (const auto& item : history.getItems()) texts.push_back(item->searchString);
        return texts;
    }
};

// A click on the search field opens the window's text field; "pad" typed and Return starts a
// search of its own in the history, whose folder the list selects and shows: the two pads.
TEST_F(PresetBrowserHosting, ASearchTypedIntoTheFieldShowsItsPresets)
{
    ASSERT_NE(list(), nullptr);
    ASSERT_EQ(list()->getDatabaseState(), GS_Presets::Ready);
    EXPECT_TRUE(historyTexts().empty());
    captureLog([&] { harness->click(harness->controlCentre("_SearchTextInput")); });
    ASSERT_NE(harness->viewMan()->getTextField(), nullptr);
    captureLog([&] {
        ak::typeText(*harness->window(), "pad");
        ak::pressReturn(*harness->window());
    });
    frame();
    EXPECT_EQ(harness->viewMan()->getTextField(), nullptr);
    EXPECT_EQ(historyTexts(), std::vector<std::string>{"pad"});
    auto* folder = dynamic_cast<PresetSearchItemFolder*>(list()->findFolder(list()->getSelectedFolderPath()));
    ASSERT_NE(folder, nullptr) << list()->getSelectedFolderPath();
    EXPECT_EQ(folder->getSearchItem()->searchString, "pad");
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Glass Pad", "Warm Pad"}));
}

// The inspector's ports take the engine's meta texts. A full parameter refresh that changes none
// of them leaves the inspector's area clean; a changed author is shown, repainted.
TEST_F(PresetBrowserHosting, TheInspectorRepaintsOnlyWhatARefreshChanged)
{
    auto* inspector = dynamic_cast<GS_View_PresetInspector*>(harness->control("_PresetInspectorView"));
    ASSERT_NE(inspector, nullptr);
    for (std::int32_t port : {GS_View_PresetInspector::kAuthor, GS_View_PresetInspector::kCategory,
                              GS_View_PresetInspector::kBank})
        EXPECT_NE(inspector->getParamInfo(port), nullptr) << port;
    frame();
    const GS_Rect area = *inspector->getBounds();
    auto dirtyOverInspector = [&] {
        bool found = false;
        for (std::int32_t i = 0; i < GS_ViewMan::kDirtyRectCount; ++i) {
            const GS_Rect& r = harness->viewMan()->getDirtyRect(i);
            if (r.width >= 1 && r.height >= 1 && r.x < area.x + area.width && area.x < r.x + r.width &&
                r.y < area.y + area.height && area.y < r.y + r.height)
                found = true;
        }
        return found;
    };
    ASSERT_FALSE(dirtyOverInspector());

    captureLog([&] {
        editorInterface->refreshAllParameters();
        harness->viewMan()->runLayoutPass();
    });
    EXPECT_FALSE(dirtyOverInspector());
    frame();

    const GS_parameter* author = editorInterface->findParameter("PCore", "MetaA");
    ASSERT_NE(author, nullptr);
    captureLog([&] {
        setStringParameter(editorInterface.get(), author, "Ada");
        harness->viewMan()->runLayoutPass();
    });
    EXPECT_TRUE(dirtyOverInspector());
    ASSERT_NE(inspector->getAuthorLabel(), nullptr);
    EXPECT_STREQ(inspector->getAuthorLabel()->getText(), "by Ada");
}

}  // namespace
