// The help menu of a button with ActionID "_web": its nine items, the user guide found in the
// documentation folder, what each item opens (checked web addresses and documents only), and
// the sound-set install through the open panel.
#include "GS_Files/GS_ArchiveReceiver.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "tests/support/PresetListRig.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/GS_Commands.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "platform/appkit/OpenPanel.h"
#include "presets/GS_PresetDatabase.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OpenRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ak = gs::plat::appkit;
using gs::test::captureLog;
using gs::test::contains;
using gs::test::kAllLayers;

using HelpViewMan = gs::test::EditorRootsViewMan;

class ButtonHelpMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        installEditor();
        captureLog([&] {
            viewMan = std::make_unique<HelpViewMan>(&view);
            viewMan->registerControlTypes();
            viewMan->buildRoots();
            GS_ProcessDescription description{};
            std::strcpy(description.manufacturer, "nolt");
            std::strcpy(description.main, "Quorivane");
            std::strcpy(description.sub, "Quorivane");
            viewMan->setProcessDescription(description);
        });
        const SFolderNames names{"nolt", "Quorivane", "Quorivane"};
        const auto folder = SFindPluginDirectory(SDirectoryType::Documentation, 1, &names, SDirectoryMode::AllowMissing);
        ASSERT_TRUE(folder.has_value());
        docs = folder->string();
        fs::remove_all(docs);
    }
    void TearDown() override
    {
        fs::remove_all(docs);
        captureLog([&] {
            view.deleteModulePresetLists();
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }

    GS_View_Button* helpButton(const char* name = "Help")
    {
        GS_Rect rect{10, 10, 40, 20};
        GS_View_Button* b = nullptr;
        captureLog([&] {
            b = dynamic_cast<GS_View_Button*>(viewMan->createControl("Button On-Off", &rect));
            b->setName(name);
            viewMan->setupRoot->addChildControl(b, kAllLayers, false);
            b->setVisible(true, kAllLayers, false);
            b->setEditMode(false);
            b->setProperty("ActionID", 0, "5F776562");  // '_web'
        });
        return b;
    }
    void makeDocs(const std::vector<std::string>& files)
    {
        fs::create_directories(docs);
        for (const std::string& f : files) std::ofstream(docs / f) << "%PDF";
    }
    // Opens the help menu and chooses the entry titled `choice` (none: nothing); answers the log.
    std::string openMenu(GS_View_Button* b, const char* choice = nullptr)
    {
        viewMan->chooser = choice != nullptr ? gs::test::HeadlessViewMan::choose(choice) : gs::test::HeadlessViewMan::Chooser{};
        vec2 at{12, 12};
        return captureLog([&] { b->mouseDown(&at, 0); });
    }
    // The preset list "Presets" with its database in `state`: Ready means no background job.
    void presetDatabase(std::int32_t state)
    {
        if (view.findModulePresetList("Presets") == nullptr) {
            GS_PresetManager::ListFactory earlier = GS_PresetManager::instance().setListFactory(
                [](GS_ViewMan* owner, const char* name, const char*, std::int32_t kind, std::uint64_t) {
                    return new ModulePresetList(owner, name, kind);
                });
            captureLog([&] { view.openPresetManager("Presets", "Presets", 2, 0); });
            GS_PresetManager::instance().setListFactory(std::move(earlier));
        }
        captureLog([&] { gs::test::reportDatabaseState(*view.findModulePresetList("Presets"), state); });
    }

    gs::test::FakeView view;
    std::unique_ptr<HelpViewMan> viewMan;
    fs::path docs;
};

// The first item names the maker's site without its scheme.
std::string visitTitle()
{
    const std::string site = GS_ViewMan::makerWebSite();
    const std::size_t scheme = site.find("://");
    return "Visit " + (scheme == std::string::npos ? site : site.substr(scheme + 3));
}

const std::vector<std::string> kAllItems = {visitTitle(),      "User Guide",       "Docs Folder",
                                            "Support Forum",   "nolt on Twitter",  "nolt on Facebook",
                                            "nolt on YouTube", "-",                "Install Soundset..."};

TEST_F(ButtonHelpMenuTest, NineItemsInOrderWithTheirCommands)
{
    makeDocs({"Quorivane user guide.pdf"});
    presetDatabase(GS_Presets::Ready);
    GS_View_Button* b = helpButton();
    openMenu(b);
    EXPECT_EQ(viewMan->lastMenuTitles(), kAllItems);
    const std::vector<std::int32_t> numbers = {616, 621, 621, 617, 618, 619, 620, 0, 623};
    for (std::size_t i = 0; i < viewMan->lastMenu.size() && i < numbers.size(); ++i) {
        const gs::test::MenuEntry& e = viewMan->lastMenu[i];
        SCOPED_TRACE(e.title);
        EXPECT_EQ(e.id, numbers[i] == 0 ? 0 : GS_MenuItemId::of(numbers[i], 5).value);
        EXPECT_EQ(e.userData, e.title == "User Guide" ? static_cast<void*>(b) : nullptr);
        EXPECT_EQ(e.flags & 0x480000u, e.title == "-" ? 0x80000u : 0u);  // separator; nothing disabled
    }
}

// The user guide is the file named after the product, else the one entry holding
// "user guide.pdf"; two such entries, none, or no folder at all: no "User Guide" item.
TEST_F(ButtonHelpMenuTest, TheUserGuideItemNeedsExactlyOneGuide)
{
    const struct {
        const char* why;
        bool folder;
        std::vector<std::string> files;
        const char* guide;  // none: no item
    } cases[] = {
        {"named after the product", true, {"Quorivane user guide.pdf", "other user guide.pdf"}, "Quorivane user guide.pdf"},
        {"the only entry holding the text", true, {"Reverb user guide.pdf", "notes.txt"}, "Reverb user guide.pdf"},
        {"two candidates and no product file", true, {"A user guide.pdf", "B user guide.pdf"}, nullptr},
        {"no candidate", true, {"Quorivane manual.pdf"}, nullptr},
        {"case matters", true, {"Quorivane User Guide.pdf"}, nullptr},
        {"no documentation folder", false, {}, nullptr},
    };
    GS_View_Button* b = helpButton();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(docs);
        if (c.folder) makeDocs(c.files);
        const auto guide = b->findUserGuide();
        EXPECT_EQ(guide.has_value(), c.guide != nullptr);
        if (guide && c.guide != nullptr) {
            EXPECT_EQ(*guide, docs / c.guide);
        }
        openMenu(b);
        const std::vector<std::string> shown = viewMan->lastMenuTitles();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "User Guide"), c.guide != nullptr ? 1 : 0);
        EXPECT_EQ(shown.size(), c.guide != nullptr ? 9u : 8u);
    }
}

// Each item opens what it names through the workspace, which lets through only web addresses
// and documents it can check.
TEST_F(ButtonHelpMenuTest, ChosenItemsOpenTheirPages)
{
    makeDocs({"Quorivane user guide.pdf"});
    const std::string site = GS_ViewMan::makerWebSite();
    const struct {
        std::string item;
        std::vector<std::string> opened;
    } cases[] = {
        {visitTitle(), {"web " + site}},
        {"Support Forum", {"web " + site + "/forum/viewforum.php?f=31"}},
        {"nolt on Twitter", {"web " + site + "/twitter"}},
        {"nolt on Facebook", {"web " + site + "/facebook"}},
        {"nolt on YouTube", {"web " + site + "/youtube"}},
        {"User Guide", {"document " + fs::canonical(docs / "Quorivane user guide.pdf").string()}},
        {"Docs Folder", {"folder " + docs.string() + "|"}},
    };
    GS_View_Button* b = helpButton();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        gs::test::OpenRecorder recorder;
        openMenu(b, c.item.c_str());
        EXPECT_EQ(recorder.opened, c.opened);
    }
}

// A button named after a web address opens that address from its first item; one that is no
// web address is refused.
TEST_F(ButtonHelpMenuTest, AButtonNamedAfterAnAddressVisitsIt)
{
    const struct {
        const char* name;
        std::vector<std::string> opened;
    } cases[] = {
        {"http://example.org/x", {"web http://example.org/x"}},
        {"https://example.org/y", {"web https://example.org/y"}},
        {"httpish:-rf", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GS_View_Button* b = helpButton(c.name);
        gs::test::OpenRecorder recorder;
        openMenu(b, visitTitle().c_str());
        EXPECT_EQ(recorder.opened, c.opened);
        b->setName("done");
    }
}

// "Install Soundset..." is disabled while a background job runs; chosen, it shows the open
// panel for one sound-set file from the Downloads folder, and a file that is no sound set for
// this product is refused with an alert. Without a ready database nothing is offered at all.
TEST_F(ButtonHelpMenuTest, InstallSoundsetRunsTheOpenPanel)
{
    GS_View_Button* b = helpButton();
    openMenu(b);  // no preset database yet: a background job is reported
    ASSERT_EQ(viewMan->lastMenu.size(), 8u);
    EXPECT_NE(viewMan->lastMenu.back().flags & 0x400000u, 0u);
    {
        // Asked for anyway (a host may call it), it refuses before any panel.
        gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("OK"));
        int panels = 0;
        const ak::PanelResponder earlier = ak::setPanelResponder([&](const ak::OpenPanel&) {
            ++panels;
            return ak::PanelAnswer{};
        });
        const std::string log = captureLog([&] { GS_ArchiveReceiver::installWithDialog(viewMan.get()); });
        ak::setPanelResponder(earlier);
        EXPECT_EQ(panels, 0);
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].message, "Could not Install");
        EXPECT_EQ(alerts.seen[0].informative, "The preset database is not ready.");
        EXPECT_TRUE(contains(log, "installWithDialog: refused"));
    }

    presetDatabase(GS_Presets::Ready);
    const fs::path chosen = gs::test::makeTempDir("downloads") / "Strings.nolt-soundset";
    std::ofstream(chosen) << "set";
    std::vector<ak::OpenPanel> shown;
    const ak::PanelResponder earlier = ak::setPanelResponder([&](const ak::OpenPanel& panel) {
        shown.push_back(panel);
        return ak::PanelAnswer{ak::PanelResponse::ok, {chosen}};
    });
    gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("OK"));
    const std::string log = openMenu(b, "Install Soundset...");
    ak::setPanelResponder(earlier);
    EXPECT_EQ(viewMan->lastMenu.back().flags & 0x400000u, 0u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Select nolt Soundset");
    EXPECT_EQ(shown[0].allowedFileTypes, std::vector<std::string>{"nolt-soundset"});
    EXPECT_TRUE(shown[0].canChooseFiles);
    EXPECT_FALSE(shown[0].canChooseDirectories);
    EXPECT_FALSE(shown[0].allowsMultipleSelection);
    const auto downloads = SFindPluginDirectory(SDirectoryType::Downloads, 0, nullptr, SDirectoryMode::ExistingOnly);
    if (downloads) {
        EXPECT_EQ(shown[0].directory, fs::path(downloads->string()));
    }
    // Not a ZIP archive: no reader opens it, and the user is told.
    EXPECT_TRUE(contains(log, "ERROR: reader could not open path '" + chosen.string() + "'")) << log;
    ASSERT_EQ(alerts.seen.size(), 1u);
    EXPECT_EQ(alerts.seen[0].message, "Could not Install");
    EXPECT_EQ(alerts.seen[0].informative, "Soundarchive 'Strings' not compatible");
    EXPECT_EQ(viewMan->getWholeViewReceiver(), nullptr);

    // Cancelled: logged as nothing chosen.
    EXPECT_TRUE(contains(openMenu(b, "Install Soundset..."), "installWithDialog: no sound set chosen"));
}

}  // namespace
