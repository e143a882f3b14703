// Sound sets dragged onto the editor from another application, end to end: the editor in its
// harness with the product's preset database ready, a drag through the host view, the drop,
// the worker and the ticks that finish the job.
#include "GS_Files/GS_ArchiveReceiver.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/Dragging.h"
#include "platform/appkit/OpenPanel.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "presets/GS_PresetDatabase.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/HostileZip.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::EditorHarness;

constexpr const char* kArScript =
    "CONTROL type='Pane' name='Main' bounds='0 0 400 300' parent='root' layerMask='ffffffff'\n";

// Hears what the receiver and the lists broadcast.
class ArListener : public GS_Object {
public:
    ArListener() { typeMask = 0x800; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kArchiveProgress) progress = *static_cast<std::shared_ptr<GS_FileArchive::Progress>*>(data);
        if (message == GS_Message::kModuleFoldersChanged) moduleFolders.emplace_back(static_cast<const char*>(data));
        if (message == GS_Message::kPresetsInstalled) ++installed;
        GS_Object::receiveMessage(sender, message, argument, data);
    }
    std::shared_ptr<GS_FileArchive::Progress> progress;
    std::vector<std::string> moduleFolders;
    int installed = 0;
};

class ArchiveReceiverFlow : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        ak::Pasteboard::drag().clearContents();
        startProduct();
        harness->sandbox().writeScript("Quorivane.txt", kArScript);
        harness->open(editorInterface.get(), *engine->getProcessDescription(),
                      [&](gs::test::HarnessViewMan& viewMan) { viewMan.getObjectHost()->add(&listener); });
        ASSERT_TRUE(harness->settlePresetDatabase());
        description = harness->viewMan()->getProcessDescription();
        sets = gs::test::makeTempDir("sets");
    }
    void TearDown() override
    {
        drag.reset();
        stopProduct();
        ak::Pasteboard::drag().clearContents();
        ak::setCurrentModifierFlags(0);
    }

    std::string manifest(const std::string& title, const std::string& extra = "") const
    {
        nlohmann::json document{{"type", "nolt-soundset"}, {"manufacturer", description.manufacturer},
                                {"main_product", description.main}, {"sub_product", {std::string(description.sub)}},
                                {"min_product_version", "1.0"}, {"title", title}, {"revision", 1}};
        if (!extra.empty()) document.update(nlohmann::json::parse(extra));
        return document.dump();
    }
    std::string preset() const
    {
        return std::string("/*@Meta\nAuthor:\n'A'\nBank:\n'B'\n*/\n#GS=") + description.sub + "\n#cm=main\n";
    }
    fs::path zipSet(const std::string& name, const std::string& config)
    {
        const fs::path path = sets / (name + ".nolt-soundset");
        gs::test::writeZip(path, {{"config.json", config},
                                  {std::string("Presets/") + description.sub + "/" + name + "/New.qvp", preset()}});
        return path;
    }
    fs::path userPresets() const
    {
        const auto found = SFindDirectory(SDirectoryType::ProductPresets, kUserDomain, description.manufacturer,
                                          description.main, description.sub, SDirectoryMode::AllowMissing);
        return found ? fs::path(found->string()) : fs::path();
    }
    ModulePresetList* list() { return editorInterface->findModulePresetList("Presets"); }
    GS_Presets::Database::Impl& impl() { return *list()->getDatabase()->impl; }
    // "globals.scan" as another connection to the database file sees it.
    std::int64_t scanSeenElsewhere()
    {
        GS_Sqlite::Statement file(impl().connection, "SELECT file FROM pragma_database_list WHERE name='main';");
        if (!file.step()) return -1;
        GS_Sqlite::Database other(file.getString(0).c_str());
        return other.queryInt("SELECT scan FROM main.globals;");
    }
    // The view takes the drag on entering and answers from the first update on.
    std::uint32_t moveTo(vec2 p, std::uint32_t modifiers = 0)
    {
        std::uint32_t operation = 0;
        captureLog([&] { operation = drag->moveOver(*harness->view(), harness->toWindow(p), modifiers); });
        return operation;
    }
    std::string enter(vec2 p)
    {
        return captureLog([&] {
            drag->moveOver(*harness->view(), harness->toWindow(p), 0);
            drag->moveOver(*harness->view(), harness->toWindow(p), 0);
        });
    }
    void dragIn(const std::vector<fs::path>& paths, std::uint32_t mask = ak::kDragOperationCopy | ak::kDragOperationMove)
    {
        std::vector<std::shared_ptr<ak::PasteboardItem>> items;
        for (const fs::path& path : paths) items.push_back(ak::DragSimulator::fileItem(path));
        drag = std::make_unique<ak::DragSimulator>(std::move(items), mask);
    }
    const GS_DragDrop::Info& info() { return harness->view()->getSessionCore().mInfo; }
    GS_ArchiveReceiver* receiver()
    {
        return dynamic_cast<GS_ArchiveReceiver*>(harness->viewMan()->getWholeViewReceiver());
    }
    // Ticks the editor until the receiver has finished its job and left, waiting for the worker's
    // next question or its end before each tick; the log of those ticks.
    std::string runJob()
    {
        std::string log;
        for (int tick = 0; tick < 1000 && receiver() != nullptr; ++tick) {
            receiver()->waitForWorker();
            log += captureLog([&] { harness->advance(1.0 / 30); });
        }
        EXPECT_EQ(receiver(), nullptr) << "the job did not end";
        return log;
    }

    ArListener listener;
    std::unique_ptr<ak::DragSimulator> drag;
    GS_ProcessDescription description{};
    fs::path sets;
};

const vec2 kArOver{200, 150};

// A set for this product: "install 'Pads'" with move (copy with Option), then the drop installs
// it on a worker, the database is marked as written meanwhile and ready again afterwards, the
// installed preset has its row before any rescan, and no alert is shown.
TEST_F(ArchiveReceiverFlow, ADroppedSetIsInstalledAndTheDatabaseIsReadyAgain)
{
    const fs::path set = zipSet("Pads", manifest("Pads"));
    dragIn({set});
    enter(kArOver);
    EXPECT_EQ(moveTo(kArOver) & ak::kDragOperationMove, ak::kDragOperationMove);
    ASSERT_NE(receiver(), nullptr);
    EXPECT_EQ(info().mMessage, "install '%1'");
    EXPECT_EQ(info().mMessageArg, "Pads");
    EXPECT_EQ(info().mOperation, GS_DragDrop::Move);
    moveTo(kArOver, ak::kOptionKey);
    EXPECT_EQ(info().mOperation, GS_DragDrop::Copy);
    moveTo(kArOver, ak::kShiftKey);
    EXPECT_EQ(info().mMessage, "unpack '%1'");
    moveTo(kArOver);

    gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("OK"));
    bool dropped = false;
    captureLog([&] { dropped = drag->drop(); });
    EXPECT_TRUE(dropped);
    ASSERT_NE(listener.progress, nullptr) << "the progress is announced";
    EXPECT_EQ(impl().state.load() == GS_Presets::Ready, false) << "written meanwhile";
    EXPECT_TRUE(harness->viewMan()->getBackgroundOperationState());
    const std::string log = runJob();
    captureLog([&] { drag->end(); });

    EXPECT_TRUE(alerts.seen.empty()) << alerts.seen.front().message << ": " << alerts.seen.front().informative;
    EXPECT_TRUE(listener.progress->isAborted());
    EXPECT_EQ(listener.installed, 1) << log;
    const fs::path installed = userPresets() / "Pads" / "New.qvp";
    EXPECT_TRUE(fs::is_regular_file(installed)) << installed;
    // The row was inserted by the install itself, before the follow-up scan has done anything.
    const auto [presetID, found] = impl().findPresetIdForFile(boost::filesystem::path(installed.string()));
    EXPECT_TRUE(found) << "the row is there";
    (void)presetID;
    // The lists start a scan after an install; once it is over the database is ready again.
    ASSERT_TRUE(harness->settlePresetDatabase());
    EXPECT_EQ(impl().state.load(), GS_Presets::Ready);
    EXPECT_EQ(scanSeenElsewhere(), 0);
    EXPECT_FALSE(harness->viewMan()->getBackgroundOperationState());
}

// Sets that are not for this product are refused with the reason logged, and so is a drop.
TEST_F(ArchiveReceiverFlow, SetsForAnotherProductAreRefused)
{
    struct Case {
        const char* name;
        std::string extra;
        std::string line;
    };
    const Case cases[] = {
        {"Other", R"({"main_product": "Elsewhere"})", "product Elsewhere not compatible with product"},
        {"NoMain", "", "hasn't required key 'main_product'."},
        {"NoSub", "", "hasn't required key 'sub_product'."},
        {"Newer", R"({"min_product_version": "200.0"})", "is smaller than required value"},
        {"WrongSub", R"({"sub_product": ["Other"]})", "not compatible with soundset 'WrongSub' subproducts 'Other'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json config = nlohmann::json::parse(manifest(c.name, c.extra));
        if (std::string(c.name) == "NoMain") config.erase("main_product");
        if (std::string(c.name) == "NoSub") config.erase("sub_product");
        const fs::path good = zipSet("Good", manifest("Good"));
        const fs::path set = zipSet(c.name, config.dump());
        dragIn({good, set});
        const std::string entered = enter(kArOver);
        EXPECT_NE(entered.find(c.line), std::string::npos) << entered;
        EXPECT_EQ(info().mMessage, "'%1' not compatible");
        EXPECT_EQ(info().mMessageArg, c.name);
        // The window system offers no drop without an operation; the receiver refuses one anyway.
        bool dropped = true;
        EXPECT_FALSE(drag->drop());
        ASSERT_NE(receiver(), nullptr);
        const std::string log =
            captureLog([&] { dropped = receiver()->performDrop(harness->viewMan()->getDragSession()); });
        EXPECT_FALSE(dropped);
        EXPECT_NE(log.find("ERROR: on drop archive rejected."), std::string::npos) << log;
        captureLog([&] { drag->end(); });
    }
}

// An NKS preview archive has no manifest: it is the module's when its name before
// "_NKS_Previews.zip" is the module's and every entry lies below ".previews"; a drop then places
// its entries in the module's NKS preview folder. Any other such archive is refused with the
// reason.
TEST_F(ArchiveReceiverFlow, NksPreviewArchivesOfTheModuleAreInstalled)
{
    const std::string module = description.sub;
    const auto previews = SFindDirectory(SDirectoryType::NksPreviews, kLocalDomain, description.manufacturer,
                                         description.main, description.sub, SDirectoryMode::AllowMissing);
    ASSERT_TRUE(previews.has_value());
    const fs::path installed = fs::path(previews->string());
    const struct {
        const char* why;
        std::string name;
        std::vector<gs::test::ZipEntrySpec> entries;
        std::string line;  // the refusal, empty for the accepted archive
    } cases[] = {
        {"another module's name", "Other_NKS_Previews.zip", {{".previews/A.nksf.ogg", "ogg"}},
         "refused: its name is not '" + module + "_NKS_Previews.zip'."},
        {"an entry outside '.previews'", module + "_NKS_Previews.zip",
         {{".previews/A.nksf.ogg", "ogg"}, {"Presets/B.qvp", "qvp"}},
         "refused: entry Presets/B.qvp lies outside '.previews'."},
        {"the module's archive", module + "_NKS_Previews.zip",
         {{".previews/", "", 0, false, false, true}, {".previews/A.nksf.ogg", "ogg"}, {".previews/Bank/B.nksf.ogg", "b"},
          {".previews/.DS_Store", "x"}},
         ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.why);
        const fs::path archive = gs::test::makeTempDir("previews") / each.name;
        gs::test::writeZip(archive, each.entries);
        dragIn({archive});
        const std::string entered = enter(kArOver);
        ASSERT_NE(receiver(), nullptr) << "the archive's name brings it to the receiver";
        EXPECT_EQ(info().mMessageArg, archive.stem().string());
        if (!each.line.empty()) {
            EXPECT_NE(entered.find("ERROR: NKS preview archive '" + archive.string() + "' " + each.line),
                      std::string::npos)
                << entered;
            EXPECT_EQ(info().mMessage, "'%1' not compatible");
            captureLog([&] { drag->end(); });
            EXPECT_FALSE(fs::exists(installed / "A.nksf.ogg"));
            continue;
        }
        EXPECT_EQ(info().mMessage, "install '%1'");
        gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("OK"));
        bool dropped = false;
        captureLog([&] { dropped = drag->drop(); });
        EXPECT_TRUE(dropped);
        const std::string log = runJob();
        captureLog([&] { drag->end(); });
        EXPECT_TRUE(alerts.seen.empty()) << log;
        EXPECT_EQ(gs::test::readFile(installed / "A.nksf.ogg"), "ogg") << log;
        EXPECT_EQ(gs::test::readFile(installed / "Bank" / "B.nksf.ogg"), "b");
        EXPECT_FALSE(fs::exists(installed / ".DS_Store"));
        ASSERT_NE(listener.progress, nullptr);
        EXPECT_EQ(listener.progress->getLastMessage(), "soundsets installed");
    }
}

// While a job runs every drag goes to its receiver and is refused; closing the editor before the
// job was finished joins the worker, shows no alert and leaves the database ready.
TEST_F(ArchiveReceiverFlow, ABusyReceiverKeepsLaterDragsAndClosingEndsItsJob)
{
    // A preset that exists and differs: it is backed up and replaced.
    const fs::path set = zipSet("Pads", manifest("Pads"));
    fs::create_directories(userPresets() / "Pads");
    gs::test::writeFile((userPresets() / "Pads" / "New.qvp").string(), "mine");
    dragIn({set});
    enter(kArOver);
    bool asked = false;
    gs::test::AlertResponderGuard alerts([&](const ak::Alert&) {
        asked = true;
        return ak::kModalResponseAbort;
    });
    captureLog([&] { drag->drop(); });
    captureLog([&] { drag->end(); });
    GS_ArchiveReceiver* busy = receiver();
    ASSERT_NE(busy, nullptr);

    // A second drag, of anything: the same receiver answers "operation in progress".
    const fs::path other = zipSet("Keys", manifest("Keys"));
    dragIn({other});
    enter(kArOver);
    EXPECT_EQ(receiver(), busy);
    EXPECT_EQ(info().mMessage, "operation in progress");
    bool dropped = true;
    EXPECT_FALSE(drag->drop());
    const std::string log = captureLog([&] { dropped = busy->performDrop(harness->viewMan()->getDragSession()); });
    EXPECT_FALSE(dropped);
    EXPECT_NE(log.find("ERROR: on drop blocked."), std::string::npos);
    captureLog([&] { drag->end(); });
    {
        gs::test::AlertResponderGuard refused(gs::test::pressButtonTitled("OK"));
        captureLog([&] { GS_ArchiveReceiver::installWithDialog(harness->viewMan()); });
        ASSERT_EQ(refused.seen.size(), 1u);
        EXPECT_EQ(refused.seen[0].informative, "Another sound-set operation is still running.");
    }

    // Without ticks nobody finishes the job; the editor closes with it. The worker is let reach
    // the replaced preset first, so that the close always meets a job whose files are written
    // and whose end is not yet taken (a close that comes earlier cancels the copy instead).
    const fs::path replaced = userPresets() / "Pads" / "New.qvp";
    busy->waitForWorker();  // it replaces without asking: it has finished
    EXPECT_TRUE(busy->isWorkerRunning());
    const std::shared_ptr<GS_Presets::Database> database = list()->getDatabase();
    harness->close();
    EXPECT_FALSE(asked) << "the closing editor shows no alert";
    EXPECT_EQ(database->impl->state.load(), GS_Presets::Ready);
    EXPECT_EQ(database->impl->connection.queryInt("SELECT scan FROM main.globals;"), 0);
    // The drop replaces without asking; what it replaced was backed up, which only the alert
    // the closing editor no longer shows would have said.
    EXPECT_EQ(gs::test::readFile(replaced.string()), preset());
}

// Shift over an archive unpacks it beside itself; the worker's progress reaches the controls.
TEST_F(ArchiveReceiverFlow, ShiftUnpacksArchivesBesideThemselves)
{
    const fs::path set = zipSet("Pads", manifest("Pads"));
    dragIn({set});
    enter(kArOver);
    moveTo(kArOver, ak::kShiftKey);
    EXPECT_EQ(info().mMessage, "unpack '%1'");
    bool dropped = false;
    captureLog([&] { dropped = drag->drop(); });
    EXPECT_TRUE(dropped);
    runJob();
    captureLog([&] { drag->end(); });
    EXPECT_TRUE(fs::is_regular_file(sets / "Pads" / "config.json"));
    ASSERT_NE(listener.progress, nullptr);
    EXPECT_EQ(listener.progress->getLastMessage(), "soundset 'Pads' unpacked");
}

}  // namespace
