// Drops on the file folders of a preset list: the jobs a drop plans (conflicts, folders collected
// parents first, free numbered names, replacing through the Trash), unpacking dropped archives
// (hostile names and sizes included, with the whole sandbox listed before and after), what a drop
// would do while it hovers, and the drops themselves with the question for names that are taken.
// Each case runs on a main list over a ready database of "Local" and "User" in its own folder.
#include "tests/GS_Files/PresetListFixture.h"

#include "GS_Files/GS_PresetDrop.h"
#include "GS_View/GS_DragDrop.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_PresetQueries.h"
#include "presets/GS_Search.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/support/AsNobody.h"
#include "tests/support/GS_PresetGenerator.h"
#include "tests/support/HostileZip.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::touch;
using TransferItem = ModulePresetList::TransferItem;
using Alerts = gs::test::AlertResponderGuard;

// A main list "Presets" over a ready database of "Local" and "User", and a second list on the
// same database that hears the fan-out.
class DropSandbox {
public:
    DropSandbox()
    {
        folder = gs::test::makeTempDir("preset-drop");
        local = folder / "Local";
        user = folder / "User";
        outside = folder / "Outside";
        fs::create_directories(local / "Factory");
        fs::create_directories(user / "Pads");
        fs::create_directories(outside);
        editor = std::make_unique<gs::test::ListEditor>();
        captureLog([&] {
            const std::vector<std::uint8_t> state = editor->view->setModuleSelect("Presets");
            presetText.assign(state.begin(), state.end());
        });
        database = gs::test::makePresetDatabase({{"/Local", local}, {"/User", user}}, gs::test::generatedTagDefinition);
        captureLog([&] { database->impl->recreateFolderCache(); });
        list = &editor->makeDatabaseList(database, local, user);
        other = &editor->makeDatabaseList(database, local, user);
    }
    ~DropSandbox()
    {
        captureLog([&] {
            list->setDatabase(nullptr);
            other->setDatabase(nullptr);
        });
    }

    // A preset of this product at `path`, with a row when it lies below a root; its presetID.
    std::int64_t preset(const fs::path& path)
    {
        touch(path, presetText);
        const std::string dbFolder = GS_Presets::fsPathToDbPath(database->impl->rootFolders, path.parent_path().string());
        if (dbFolder.empty()) return 0;
        return gs::test::insertRow(*database, path.stem().string(), dbFolder);
    }
    // The folder tree follows what the test made on disk.
    void refresh()
    {
        captureLog([&] {
            database->impl->recreateFolderCache();
            list->rescanFolderTree();
        });
    }
    PresetFileFolder& folderOf(const std::string& dbPath)
    {
        auto* found = dynamic_cast<PresetFileFolder*>(list->findFolder(dbPath));
        if (found == nullptr) throw std::runtime_error("no folder " + dbPath);
        return *found;
    }
    std::int64_t count(const std::string& sql) { return database->impl->connection.queryInt(sql); }
    std::int64_t rowsIn(const std::string& dbFolder)
    {
        return count("SELECT COUNT(*) FROM presets WHERE path='" + dbFolder + "';");
    }
    std::optional<std::int32_t> mark(std::int64_t presetID) { return database->impl->getFavourite(presetID); }

    fs::path folder, local, user, outside;
    std::string presetText;
    std::unique_ptr<gs::test::ListEditor> editor;
    std::shared_ptr<GS_Presets::Database> database;
    ModulePresetList* list = nullptr;
    ModulePresetList* other = nullptr;
};

// A drag of path items: each (type, paths), with the operations the source allows, the keys
// held and the editor's own source (none: from outside).
struct Drag {
    explicit Drag(std::int32_t allowed, std::uint32_t keys = 0)
    {
        session.getCore().mClipboard.mAllowedOperations = allowed;
        session.getCore().mModifierKeys = keys;
    }
    GS_Clipboard::Item& add(std::int32_t type, std::vector<fs::path> paths, bool promised = false)
    {
        auto item = std::make_unique<GS_Clipboard::Item>();
        item->kind = 1;
        item->type = type;
        item->promised = promised;
        item->content = std::move(paths);
        session.getCore().mClipboard.push_back(std::move(item));
        return *session.getCore().mClipboard.mItems.back();
    }
    GS_DragDrop::Info hover(PresetFolder& target)
    {
        GS_DragDrop::Info info;
        captureLog([&] { info = target.getDropInfo(&session); });
        session.getCore().setInfo(info);
        return info;
    }
    bool drop(PresetFolder& target)
    {
        bool result = false;
        lastLog = captureLog([&] { result = target.performDrop(&session); });
        return result;
    }
    const std::vector<fs::path>* resulting(std::size_t item = 0)
    {
        return session.getCore().mClipboard.mItems[item]->getUserData<std::vector<fs::path>>("ResultingPaths");
    }
    GS_DragDrop::Session session;
    std::string lastLog;
};

constexpr std::int32_t kCopyMove = GS_DragDrop::Copy | GS_DragDrop::Move;
constexpr std::int32_t kEvery = GS_DragDrop::Generic | kCopyMove;

// Every path below `root` with its kind, for comparing a sandbox before and after.
std::set<std::string> listTree(const fs::path& root)
{
    std::set<std::string> paths;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry)
        paths.insert(entry->path().lexically_relative(root).string() + (entry->is_directory() ? "/" : ""));
    return paths;
}

// The test's whole sandbox (home, machine folders, temporary folders), which holds `folder`.
fs::path sandboxOf(const fs::path& folder)
{
    const fs::path root = fs::path(std::getenv("HOME")).parent_path();
    const std::string inside = folder.lexically_relative(root).string();
    return !inside.empty() && inside.rfind("..", 0) != 0 ? root : folder;
}

std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- planning ---------------------------------------------------------------------------------------

// A preset dropped on its own folder is its own target, one on a folder holding its name
// conflicts, a folder keeps its name when dropped with a trailing separator, and presets of the
// database carry their rows.
TEST(DropPlan, DroppedPathsFindTheirTargetsAndConflicts)
{
    DropSandbox box;
    const std::int64_t pad = box.preset(box.user / "Pads" / "Pad.qvp");
    box.preset(box.local / "Factory" / "Pad.qvp");
    touch(box.outside / "Lead.qvp", box.presetText);
    fs::create_directories(box.outside / "Bank");
    box.refresh();
    const fs::path pads = box.user / "Pads";
    const struct {
        const char* label;
        fs::path source;
        fs::path destination;
        std::int32_t conflict;
        std::int32_t kind;
        bool hasPresetID;
        fs::path planned;
    } cases[] = {
        {"onto its own folder", pads / "Pad.qvp", pads, TransferItem::kSelf, TransferItem::kPreset, true, pads / "Pad.qvp"},
        {"onto a folder with its name", pads / "Pad.qvp", box.local / "Factory", TransferItem::kExists,
         TransferItem::kPreset, true, box.local / "Factory" / "Pad.qvp"},
        {"from outside", box.outside / "Lead.qvp", pads, TransferItem::kFree, TransferItem::kPreset, false, pads / "Lead.qvp"},
        {"a folder with a trailing separator", box.outside / "Bank" / "", pads, TransferItem::kFree, TransferItem::kFolder,
         false, pads / "Bank"},
        {"a folder onto its parent", pads / "", box.user, TransferItem::kSelf, TransferItem::kFolder, false, pads},
    };
    for (const auto& c : cases) {
        std::vector<TransferItem> items;
        box.list->makeTransferItems(items, {c.source}, c.destination);
        ASSERT_EQ(items.size(), 1u) << c.label;
        EXPECT_EQ(items[0].conflict, c.conflict) << c.label;
        EXPECT_EQ(items[0].kind, c.kind) << c.label;
        EXPECT_EQ(items[0].plannedTarget, c.planned) << c.label;
        EXPECT_EQ(items[0].finalTarget, c.planned) << c.label;
        EXPECT_EQ(items[0].hasPresetID, c.hasPresetID) << c.label;
        if (c.hasPresetID) {
            EXPECT_EQ(items[0].presetID, pad) << c.label;
        }
        EXPECT_FALSE(items[0].makeUnique) << c.label;
    }
    std::vector<TransferItem> items;
    box.list->makeTransferItems(items, {pads}, box.local);
    EXPECT_TRUE(items[0].knownToDatabase) << "a folder of the tree";
    std::vector<TransferItem> both{items[0]};
    box.list->makeTransferItems(both, {pads / "Pad.qvp"}, box.local / "Factory");
    const auto conflicting = MPL_detail::conflictingTransferItems(both);
    ASSERT_EQ(conflicting.size(), 1u);
    EXPECT_EQ(conflicting[0], &both[1]);
}

// A folder with X and X/Y gives the folders target, target/X, target/X/Y (parents first) and one
// nested item per regular file; links (to files, to folders, back to the folder) are skipped.
TEST(DropPlan, AFolderIsCollectedParentsFirstWithoutFollowingLinks)
{
    DropSandbox box;
    const fs::path source = box.outside / "Bank";
    touch(source / "a.qvp");
    touch(source / "X" / "b.qvp");
    touch(source / "X" / "Y" / "c.qvp");
    fs::create_symlink(source / "a.qvp", source / "link.qvp");
    fs::create_directory_symlink(source, source / "X" / "loop");
    std::vector<TransferItem> files;
    std::vector<fs::path> folders;
    ModulePresetList::collectFolderTransfers(files, folders, source, box.user / "Bank", nullptr);
    const fs::path target = box.user / "Bank";
    EXPECT_EQ(folders, (std::vector<fs::path>{target, target / "X", target / "X" / "Y"}));
    std::set<fs::path> planned;
    for (const TransferItem& file : files) {
        EXPECT_EQ(file.nested, 1);
        EXPECT_EQ(file.kind, TransferItem::kPreset);
        EXPECT_EQ(file.finalTarget, file.plannedTarget);
        planned.insert(file.plannedTarget);
    }
    EXPECT_EQ(planned, (std::set<fs::path>{target / "a.qvp", target / "X" / "b.qvp", target / "X" / "Y" / "c.qvp"}));
}

// A taken name gets the next free number with its extension, a preset's name cut to the list's
// length; a folder is numbered at any length.
TEST(DropPlan, TakenTargetsGetFreeNumberedNames)
{
    DropSandbox box;
    const fs::path pads = box.user / "Pads";
    touch(pads / "Pad.qvp");
    touch(pads / "Pad 2.qvp");
    touch(pads / "Longname.qvp");
    fs::create_directories(pads / "A very long folder name");
    const struct {
        const char* label;
        fs::path planned;
        std::int32_t kind;
        std::uint64_t maxLength;
        fs::path expected;
    } cases[] = {
        {"preset", pads / "Pad.qvp", TransferItem::kPreset, 0, pads / "Pad 3.qvp"},
        {"cut to the length", pads / "Longname.qvp", TransferItem::kPreset, 8, {}},
        {"folder of any length", pads / "A very long folder name", TransferItem::kFolder, 8,
         pads / "A very long folder name 2"},
    };
    for (const auto& c : cases) {
        TransferItem item = c.kind == TransferItem::kFolder
                                ? TransferItem::makeFolderItem(c.planned, c.planned, TransferItem::kSelf, false)
                                : TransferItem::makePresetItem(c.planned, c.planned, TransferItem::kSelf, 0, false, 0);
        bool made = false;
        captureLog([&] { made = TransferItem::makeTargetUnique(item, c.maxLength); });
        EXPECT_TRUE(made) << c.label;
        if (c.expected.empty()) {
            // The numbering's own cut: fewer code points than the limit, the extension kept.
            EXPECT_LT(item.finalTarget.stem().string().size(), c.maxLength) << c.label;
            EXPECT_EQ(item.finalTarget.extension(), ".qvp") << c.label;
            EXPECT_EQ(item.finalTarget.parent_path(), pads) << c.label;
            EXPECT_FALSE(fs::exists(item.finalTarget)) << c.label;
        } else {
            EXPECT_EQ(item.finalTarget, c.expected) << c.label;
        }
        EXPECT_EQ(item.plannedTarget, c.planned) << c.label;
    }
}

// Replacing moves what is there to the Trash first: a preset takes its row with it (the current
// preset loses its presetID), a folder of the tree its rows and its folder object; the selection
// moves on. Nothing changes while the database is not ready, when the Trash refuses, or for a
// folder the tree does not know.
TEST(DropPlan, AnExistingTargetGoesToTheTrashBeforeItIsReplaced)
{
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    enum Case { CurrentPreset, SelectedFolder, TrashBlocked, NotReady, UnknownFolder };
    for (const Case which : {CurrentPreset, SelectedFolder, TrashBlocked, NotReady, UnknownFolder}) {
        fs::remove_all(trash);
        if (which == TrashBlocked) touch(trash, "a file where the Trash must be");
        DropSandbox box;
        const fs::path pads = box.user / "Pads";
        const std::int64_t pad = box.preset(pads / "Pad.qvp");
        fs::create_directories(box.user / "Leads");
        box.preset(box.user / "Leads" / "Lead.qvp");
        box.refresh();
        captureLog([&] { box.list->setCurrentPreset("Pad", ".qvp", pad, true); });
        ASSERT_TRUE(box.list->hasCurrentPresetID());
        fs::path target = pads / "Pad.qvp";
        if (which == SelectedFolder) {
            target = box.user / "Leads";
            captureLog([&] { box.list->setSelectedFolder(box.list->findFolder("/User/Leads"), true); });
        }
        if (which == UnknownFolder) {
            target = box.outside;
        }
        if (which == NotReady) box.database->impl->state = GS_Presets::Scanning;
        bool result = false;
        const std::string log = captureLog([&] { result = box.list->trashExistingTarget(target); });
        box.database->impl->state = GS_Presets::Ready;
        const bool trashed = which == CurrentPreset || which == SelectedFolder;
        EXPECT_EQ(result, trashed) << which << log;
        EXPECT_EQ(fs::exists(target), !trashed) << which;
        switch (which) {
        case CurrentPreset:
            EXPECT_FALSE(box.list->hasCurrentPresetID());
            EXPECT_EQ(box.rowsIn("/User/Pads"), 0);
            EXPECT_TRUE(fs::exists(trash / "files" / "Pad.qvp"));
            break;
        case SelectedFolder:
            EXPECT_EQ(box.rowsIn("/User/Leads"), 0);
            EXPECT_EQ(box.list->findFolder("/User/Leads"), nullptr);
            EXPECT_NE(box.list->getSelectedFolderPath(), "/User/Leads");
            EXPECT_NE(box.list->findFolder(box.list->getSelectedFolderPath()), nullptr);
            break;
        default:
            EXPECT_TRUE(box.list->hasCurrentPresetID()) << which;
            EXPECT_EQ(box.rowsIn("/User/Pads"), 1) << which;
            break;
        }
    }
    fs::remove_all(trash);
}

// --- unpacking --------------------------------------------------------------------------------------

// Accepted presets are unpacked under free names: a taken top folder is numbered and takes every
// entry of its own, a taken top-level preset too; files of unknown kind, "__MACOSX", hidden
// entries and ".json" files stay in the archive, folders without presets are not made, and
// folders the archive does not list are made as their presets need them.
TEST(PresetUnpack, AcceptedPresetsGoInUnderFreeNames)
{
    DropSandbox box;
    const fs::path destination = box.user / "Pads";
    fs::create_directories(destination / "Factory");
    touch(destination / "Pad.qvp", "old");
    const fs::path archive = box.outside / "Sounds.zip";
    gs::test::writeZip(archive, {
                                    {"Factory/", "", 0, false, false, true},
                                    {"Factory/Bass.qvp", box.presetText},
                                    {"Factory/info.json", "{}"},
                                    {"Factory/readme.txt", "words"},
                                    {"Factory/Deep/Sub.qvp", box.presetText},
                                    {"Docs/", "", 0, false, false, true},
                                    {"Docs/manual.txt", "words"},
                                    {"__MACOSX/._Bass.qvp", "resource"},
                                    {".hidden/x.qvp", box.presetText},
                                    {"config.json", "{}"},
                                    {"Pad.qvp", box.presetText},
                                });
    const PresetFileFolder_detail::UnzipCheckInfo check{box.editor->viewMan->getProcessDescription().sub, "main"};
    for (int round = 2; round <= 3; ++round) {
        std::vector<fs::path> created;
        Alerts alerts(gs::test::pressButtonTitled("OK"));
        const std::string log =
            captureLog([&] { PresetFileFolder_detail::unzip(archive, destination, created, check); });
        const std::string n = std::to_string(round);
        EXPECT_EQ(created, (std::vector<fs::path>{destination / ("Factory " + n), destination / ("Pad " + n + ".qvp")}));
        EXPECT_EQ(namesIn(destination / ("Factory " + n)), (std::vector<std::string>{"Bass.qvp", "Deep"}));
        EXPECT_TRUE(fs::exists(destination / ("Factory " + n) / "Deep" / "Sub.qvp"));
        EXPECT_NE(log.find("Skipping Factory/info.json"), std::string::npos) << log;
        EXPECT_EQ(log.find("config.json"), std::string::npos) << log;
        EXPECT_TRUE(alerts.seen.empty());
    }
    EXPECT_EQ(namesIn(destination), (std::vector<std::string>{"Factory", "Factory 2", "Factory 3", "Pad 2.qvp",
                                                              "Pad 3.qvp", "Pad.qvp"}))
        << "no Docs, no hidden or temporary folder";
    EXPECT_TRUE(fs::is_empty(destination / "Factory"));
}

// Archives that are refused write nothing anywhere: a preset of another module or product (one
// alert), no accepted preset, unreadable or hostile entries, a folder as source, an unknown
// kind. Entries with unsafe names never reach the disk, beside them good presets do.
TEST(PresetUnpack, RefusedArchivesAndHostileEntriesWriteNothingOutside)
{
    DropSandbox box;
    const fs::path destination = box.user / "Pads";
    const std::string otherModule = "#cm=Osc\n#GS=" + std::string(box.editor->viewMan->getProcessDescription().sub) + "\n";
    const std::string otherProduct = "#cm=main\n#GS=Otherverb\n";
    const std::string good = box.presetText;
    using Specs = std::vector<gs::test::ZipEntrySpec>;
    const struct {
        const char* label;
        Specs entries;
        const char* alert;  // informative text, null: none
        std::vector<std::string> written;
        const char* logged;
    } cases[] = {
        {"another module", {{"A.qvp", good}, {"B.qvp", otherModule}},
         "Presets inside of the ZIP archive are designed for a different module.", {}, ""},
        {"another product", {{"Bank/", "", 0, false, false, true}, {"Bank/A.qvp", otherProduct}, {"Bank/B.qvp", good}},
         "Presets inside of the ZIP archive are designed for a different product.", {}, ""},
        {"no preset", {{"notes.txt", "words"}, {"img.png", "pixels"}}, "Nothing to install.", {}, ""},
        {"nothing but skipped", {{"__MACOSX/x.qvp", good}, {"config.json", "{}"}}, "Nothing to install.", {}, ""},
        {"traversal names", {{"../x.qvp", good}, {"/abs/x.qvp", good}, {"a/../../b.qvp", good}, {"C:\\x.qvp", good}, {"D:/", "", 0, false, false, true}, {"D:/y.qvp", good},
                             {"Safe.qvp", good}},
         nullptr, {"Safe.qvp"}, ""},
        {"encrypted", {{"Secret.qvp", good, 0, true}, {"Open.qvp", good}}, nullptr, {"Open.qvp"}, ""},
        {"a link", {{"Link.qvp", "/etc/passwd", 0120777}, {"Real.qvp", good}}, nullptr, {"Real.qvp"}, ""},
    };
    const PresetFileFolder_detail::UnzipCheckInfo check{box.editor->viewMan->getProcessDescription().sub, "main"};
    int n = 0;
    for (const auto& c : cases) {
        const fs::path archive = box.outside / ("case" + std::to_string(++n) + ".zip");
        gs::test::writeZip(archive, c.entries);
        const fs::path sandbox = sandboxOf(box.folder);
        const std::set<std::string> before = listTree(sandbox);
        std::vector<fs::path> created;
        Alerts alerts(gs::test::pressButtonTitled("OK"));
        captureLog([&] { PresetFileFolder_detail::unzip(archive, destination, created, check); });
        std::vector<std::string> added;
        for (const std::string& path : listTree(sandbox))
            if (before.count(path) == 0) added.push_back(path);
        std::vector<std::string> expected;
        for (const std::string& name : c.written)
            expected.push_back((destination / name).lexically_relative(sandbox).string());
        EXPECT_EQ(added, expected) << c.label;
        if (c.alert != nullptr) {
            ASSERT_EQ(alerts.seen.size(), 1u) << c.label;
            EXPECT_EQ(alerts.seen[0].message, "Import Error") << c.label;
            EXPECT_EQ(alerts.seen[0].informative, c.alert) << c.label;
        } else {
            EXPECT_TRUE(alerts.seen.empty()) << c.label;
        }
        for (const fs::path& path : created) fs::remove_all(path);
    }
}

// An entry declaring a size past the reader's limits is left out with a line (the others come
// in), an entry that inflates past them stops the archive, and a folder source and a file of no
// archive kind are refused with a line: nothing else appears in the sandbox.
TEST(PresetUnpack, OversizedFolderAndUnknownSourcesAreRefused)
{
    DropSandbox box;
    const fs::path destination = box.user / "Pads";
    const fs::path huge = box.outside / "huge.zip";
    gs::test::writeZip(huge, {{"Big.qvp", box.presetText, 0, false, true}, {"Small.qvp", box.presetText}});
    gs::test::ZipPatcher patch(huge);
    patch.setDeclaredSize("Big.qvp", 0xFFFFFF00u);
    patch.save();
    const fs::path bomb = box.outside / "bomb.zip";
    gs::test::writeZipOfZeros(bomb, "Zero.qvp", 4u << 20);
    fs::create_directories(box.outside / "Unpacked");
    touch(box.outside / "Unpacked" / "A.qvp", box.presetText);
    touch(box.outside / "notes.txt", "words");
    GS_FileArchive::Limits small;
    small.presetBytes = 1u << 20;
    const PresetFileFolder_detail::UnzipCheckInfo check{box.editor->viewMan->getProcessDescription().sub, "main"};
    const struct {
        const char* label;
        fs::path source;
        const char* logged;
        std::vector<std::string> written;
    } cases[] = {
        {"declared size", huge, "skipped entry Big.qvp", {"User/Pads/Small.qvp"}},
        {"deflated past the limit", bomb, "", {}},
        {"folder", box.outside / "Unpacked", "is a folder", {}},
        {"no archive", box.outside / "notes.txt", "has no reader", {}},
    };
    for (const auto& c : cases) {
        const fs::path sandbox = sandboxOf(box.folder);
        const std::set<std::string> before = listTree(sandbox);
        std::vector<fs::path> created;
        Alerts alerts(gs::test::pressButtonTitled("OK"));
        const std::string log =
            captureLog([&] { PresetFileFolder_detail::unzip(c.source, destination, created, check, small); });
        std::vector<std::string> added;
        for (const std::string& path : listTree(sandbox))
            if (before.count(path) == 0) added.push_back(path);
        std::vector<std::string> expected;
        for (const std::string& name : c.written)
            expected.push_back((box.folder / name).lexically_relative(sandbox).string());
        EXPECT_EQ(added, expected) << c.label << log;
        EXPECT_EQ(created.size(), c.written.size()) << c.label;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.label << log;
        for (const fs::path& path : created) fs::remove_all(path);
    }
}

// --- what a drop would do ------------------------------------------------------------------------

// The preview over the Option key, the allowed operations, the sources' volume and their kind.
TEST(PresetDropInfo, ThePreviewFollowsKeysOperationsVolumesAndKinds)
{
    DropSandbox box;
    const fs::path pads = box.user / "Pads";
    box.preset(pads / "Pad.qvp");
    box.preset(box.local / "Factory" / "Bass.qvp");
    fs::create_directories(pads / "Sub");
    fs::create_directories(box.outside / "Bank");
    touch(box.outside / "a.zip");
    touch(box.outside / "b.zip");
    box.refresh();
    std::optional<fs::path> far;
    std::string pattern = "/dev/shm/gs-drop-XXXXXX";
    struct stat shmInfo {};
    struct stat hereInfo {};
    if (stat("/dev/shm", &shmInfo) == 0 && stat(box.folder.c_str(), &hereInfo) == 0 && shmInfo.st_dev != hereInfo.st_dev &&
        mkdtemp(pattern.data()) != nullptr) {
        far = fs::path(pattern);
        fs::create_directories(*far / "FarBank");
        touch(*far / "Far.qvp", box.presetText);
    }
    constexpr std::uint32_t kOption = GS_Modifiers::kOption;
    const struct {
        const char* label;
        std::int32_t type;
        std::vector<fs::path> paths;
        bool promised;
        std::uint32_t keys;
        std::int32_t allowed;
        const char* target;
        bool needsFar;
        const char* message;
        std::int32_t operation;
        std::int32_t affected;
    } cases[] = {
        {"folder onto itself", GS_Clipboard::Folder, {pads}, false, 0, kCopyMove, "/User/Pads", false, "Not Allowed", 0, 0},
        {"folder onto its sub-folder", GS_Clipboard::Folder, {pads}, false, 0, kCopyMove, "/User/Pads/Sub", false,
         "Copy To %1", GS_DragDrop::Copy, 1},
        {"folder onto its parent", GS_Clipboard::Folder, {pads}, false, 0, kCopyMove, "/User", false, "Duplicate",
         GS_DragDrop::Copy, 1},
        {"folder, same volume", GS_Clipboard::Folder, {box.outside / "Bank"}, false, 0, kCopyMove, "/User/Pads", false,
         "Move To %1", GS_DragDrop::Move, 1},
        {"folder, same volume, Option", GS_Clipboard::Folder, {box.outside / "Bank"}, false, kOption, kCopyMove,
         "/User/Pads", false, "Copy To %1", GS_DragDrop::Copy, 1},
        {"folder, copy only", GS_Clipboard::Folder, {box.outside / "Bank"}, false, 0, GS_DragDrop::Copy, "/User/Pads",
         false, "Copy To %1", GS_DragDrop::Copy, 1},
        {"presets onto their folder", GS_Clipboard::MainModulePreset, {pads / "Pad.qvp"}, false, 0, kCopyMove,
         "/User/Pads", false, "Not Allowed", 0, 1},
        {"presets onto their folder, Option", GS_Clipboard::MainModulePreset, {pads / "Pad.qvp"}, false, kOption,
         kCopyMove, "/User/Pads", false, "Duplicate", GS_DragDrop::Copy, 1},
        {"presets, same volume", GS_Clipboard::MainModulePreset, {box.local / "Factory" / "Bass.qvp"}, false, 0,
         kCopyMove, "/User/Pads", false, "Move To %1", GS_DragDrop::Move, 1},
        {"presets, same volume, Option", GS_Clipboard::MainModulePreset, {box.local / "Factory" / "Bass.qvp"}, false,
         kOption, kCopyMove, "/User/Pads", false, "Copy To %1", GS_DragDrop::Copy, 1},
        {"archives", GS_Clipboard::ZipArchive, {box.outside / "a.zip", box.outside / "b.zip"}, false, 0, kEvery,
         "/User/Pads", false, "Unpack In %1", GS_DragDrop::Generic, 2},
        {"archives, no generic", GS_Clipboard::ZipArchive, {box.outside / "a.zip"}, false, 0, kCopyMove, "/User/Pads",
         false, "Not Allowed", 0, 1},
        {"promised archive", GS_Clipboard::ZipArchive, {}, true, 0, kEvery, "/User/Pads", false, "Not Allowed", 0, 0},
        {"promised folder", GS_Clipboard::Folder, {}, true, 0, kEvery, "/User/Pads", false, "Copy To %1",
         GS_DragDrop::Copy, 1},
        {"tuning files", GS_Clipboard::Tuning, {box.outside / "x.tun"}, false, 0, kEvery, "/User/Pads", false,
         "Not Allowed", 0, 0},
        {"folder, other volume", GS_Clipboard::Folder, {}, false, 0, kCopyMove, "/User/Pads", true, "Copy To %1",
         GS_DragDrop::Copy, 1},
        {"folder, other volume, Option", GS_Clipboard::Folder, {}, false, kOption, kCopyMove, "/User/Pads", true,
         "Move To %1", GS_DragDrop::Move, 1},
        {"presets, other volume", GS_Clipboard::MainModulePreset, {}, false, 0, kCopyMove, "/User/Pads", true,
         "Copy To %1", GS_DragDrop::Copy, 1},
        {"presets, other volume, Option", GS_Clipboard::MainModulePreset, {}, false, kOption, kCopyMove, "/User/Pads",
         true, "Copy To %1", GS_DragDrop::Copy, 1},
    };
    for (const auto& c : cases) {
        if (c.needsFar && !far) continue;
        std::vector<fs::path> paths = c.paths;
        if (c.needsFar) paths = {c.type == GS_Clipboard::Folder ? *far / "FarBank" : *far / "Far.qvp"};
        Drag drag(c.allowed, c.keys);
        drag.add(c.type, paths, c.promised);
        PresetFileFolder& target = box.folderOf(c.target);
        const GS_DragDrop::Info info = drag.hover(target);
        EXPECT_EQ(info.mMessage, c.message) << c.label;
        EXPECT_EQ(info.mOperation, c.operation) << c.label;
        EXPECT_EQ(drag.session.getCore().mInfo.mOperation, c.operation) << c.label;
        if (c.operation != 0) {
            EXPECT_EQ(info.mAffectedItems, c.affected) << c.label;
        }
        EXPECT_EQ(info.mMessageArg, std::string(c.message).find("%1") != std::string::npos ? target.getName() : "")
            << c.label;
    }
    if (!far) GTEST_LOG_(INFO) << "/dev/shm is not a second device here: the other-volume rows were skipped";
    if (far) fs::remove_all(*far);

    // A list of another kind takes no drops of any kind.
    ModulePresetList& odd = box.editor->makeList("Odd", 7);
    auto& oddFolder = *odd.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("User", box.user));
    Drag drag(kEvery);
    drag.add(GS_Clipboard::Folder, {box.outside / "Bank"});
    EXPECT_THROW(oddFolder.getDropInfo(&drag.session), std::runtime_error);
    EXPECT_THROW(oddFolder.performDrop(&drag.session), std::runtime_error);
}

// --- drops -------------------------------------------------------------------------------------------

// The question for taken names: its texts and buttons, and what each answer does to presets
// (Skip leaves it, Replace trashes the old one first, Keep Both numbers, Stop changes nothing).
TEST(PresetDrop, TakenNamesAreAskedForAndEachAnswerDoesWhatItSays)
{
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    const struct {
        const char* label;
        const char* answer;
        bool result;
        std::vector<std::string> names;
        const char* padContent;
    } cases[] = {
        {"skip", "Skip", true, {"Lead.qvp", "Pad.qvp"}, "old"},
        {"replace", "Replace", true, {"Lead.qvp", "Pad.qvp"}, "new"},
        {"keep both", "Keep Both", true, {"Lead.qvp", "Pad 2.qvp", "Pad.qvp"}, "old"},
        {"stop", "Stop", false, {"Pad.qvp"}, "old"},
    };
    for (const auto& c : cases) {
        fs::remove_all(trash);
        DropSandbox box;
        const fs::path pads = box.user / "Pads";
        box.preset(pads / "Pad.qvp");
        fs::resize_file(pads / "Pad.qvp", 0);
        touch(pads / "Pad.qvp", box.presetText + "#old\n");
        touch(box.outside / "Pad.qvp", box.presetText + "#new\n");
        touch(box.outside / "Lead.qvp", box.presetText);
        box.refresh();
        Drag drag(kCopyMove);
        drag.add(GS_Clipboard::MainModulePreset, {box.outside / "Pad.qvp", box.outside / "Lead.qvp"});
        PresetFileFolder& target = box.folderOf("/User/Pads");
        ASSERT_EQ(drag.hover(target).mOperation, GS_DragDrop::Move) << c.label;
        Alerts alerts(gs::test::pressButtonTitled(c.answer));
        EXPECT_EQ(drag.drop(target), c.result) << c.label << drag.lastLog;
        ASSERT_GE(alerts.seen.size(), 1u) << c.label;
        EXPECT_EQ(alerts.seen[0].message, "Preset Pad.qvp already exists at " + pads.string() + ".") << c.label;
        EXPECT_EQ(alerts.seen[0].informative, "What to do?") << c.label;
        std::vector<std::string> buttons;
        for (const auto& button : alerts.seen[0].buttons) buttons.push_back(button.title);
        EXPECT_EQ(buttons, (std::vector<std::string>{"Skip", "Replace", "Keep Both", "Stop"})) << c.label;
        std::vector<std::string> names;
        for (const std::string& name : namesIn(pads))
            if (name.ends_with(".qvp")) names.push_back(name);
        EXPECT_EQ(names, c.names) << c.label;
        std::ifstream pad(pads / "Pad.qvp");
        const std::string content((std::istreambuf_iterator<char>(pad)), std::istreambuf_iterator<char>());
        EXPECT_NE(content.find(std::string("#") + c.padContent), std::string::npos) << c.label;
        EXPECT_EQ(box.rowsIn("/User/Pads"), static_cast<std::int64_t>(c.names.size())) << c.label;
        if (std::string(c.answer) == "Replace") {
            EXPECT_TRUE(fs::exists(trash / "files" / "Pad.qvp"));
        }
        if (std::string(c.answer) == "Stop") {
            EXPECT_TRUE(fs::exists(box.outside / "Lead.qvp")) << "nothing moved";
        }
    }
    fs::remove_all(trash);

    // Every item taken: no "Skip".
    DropSandbox box;
    box.preset(box.user / "Pads" / "Pad.qvp");
    touch(box.outside / "Pad.qvp", box.presetText);
    Drag drag(kCopyMove, GS_Modifiers::kOption);
    drag.add(GS_Clipboard::MainModulePreset, {box.outside / "Pad.qvp"});
    PresetFileFolder& target = box.folderOf("/User/Pads");
    drag.hover(target);
    Alerts alerts(gs::test::pressButtonTitled("Stop"));
    EXPECT_FALSE(drag.drop(target));
    ASSERT_EQ(alerts.seen.size(), 1u);
    std::vector<std::string> buttons;
    for (const auto& button : alerts.seen[0].buttons) buttons.push_back(button.title);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Replace", "Keep Both", "Stop"}));
}

// Folders whose name is taken: "Replace" moves the folder of the tree to the Trash first (its rows
// go with it) and moves the dropped one in, "Keep Both" numbers it; a directory the tree does
// not know is never replaced, and the drop says so. A preset moved keeps its row and its ID.
TEST(PresetDrop, TakenFolderNamesAndMovedPresets)
{
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    const struct {
        const char* label;
        const char* answer;
        bool knownToTree;
        bool result;
        std::vector<std::string> folders;  // in "User" afterwards
        std::int64_t oldRows;              // rows left in "/User/Pads" of the old folder's presets
    } cases[] = {
        {"replace", "Replace", true, true, {"Pads"}, 0},
        {"keep both", "Keep Both", true, true, {"Pads", "Pads 2"}, 1},
        {"replace a folder the tree does not know", "Replace", false, false, {"Pads"}, 1},
    };
    for (const auto& c : cases) {
        fs::remove_all(trash);
        DropSandbox box;
        if (c.knownToTree) {
            box.preset(box.user / "Pads" / "Old.qvp");
            box.refresh();
        } else {
            fs::remove_all(box.user / "Pads");
            box.refresh();
            box.preset(box.user / "Pads" / "Old.qvp");  // made after the tree was read
        }
        touch(box.outside / "Pads" / "New.qvp", box.presetText);
        Drag drag(kCopyMove);
        drag.add(GS_Clipboard::Folder, {box.outside / "Pads"});
        PresetFileFolder& user = box.folderOf("/User");
        ASSERT_EQ(drag.hover(user).mOperation, GS_DragDrop::Move) << c.label;
        Alerts alerts(gs::test::pressButtonTitled(c.answer));
        EXPECT_EQ(drag.drop(user), c.result) << c.label << drag.lastLog;
        ASSERT_GE(alerts.seen.size(), 1u) << c.label;
        EXPECT_EQ(alerts.seen[0].message, "Folder Pads already exists at " + box.user.string() + ".") << c.label;
        std::vector<std::string> folders;
        for (const std::string& name : namesIn(box.user))
            if (fs::is_directory(box.user / name)) folders.push_back(name);
        EXPECT_EQ(folders, c.folders) << c.label;
        EXPECT_EQ(box.count("SELECT COUNT(*) FROM presets WHERE name='Old';"), c.oldRows) << c.label;
        if (c.result) {
            EXPECT_FALSE(fs::exists(box.outside / "Pads")) << c.label;
            const fs::path moved = c.folders.size() == 1 ? box.user / "Pads" : box.user / "Pads 2";
            EXPECT_TRUE(fs::exists(moved / "New.qvp")) << c.label;
            EXPECT_EQ(box.count("SELECT COUNT(*) FROM presets WHERE name='New';"), 1) << c.label;
        } else {
            EXPECT_TRUE(fs::exists(box.outside / "Pads" / "New.qvp")) << c.label;
            ASSERT_EQ(alerts.seen.size(), 2u) << c.label;
            EXPECT_EQ(alerts.seen[1].message, "Drag & Drop Error") << c.label;
        }
        EXPECT_EQ(fs::exists(trash / "files" / "Pads"), std::string(c.label) == "replace") << c.label;
    }
    fs::remove_all(trash);

    DropSandbox box;
    const std::int64_t bass = box.preset(box.local / "Factory" / "Bass.qvp");
    box.refresh();
    Drag drag(kCopyMove);
    drag.add(GS_Clipboard::MainModulePreset, {box.local / "Factory" / "Bass.qvp"});
    PresetFileFolder& pads = box.folderOf("/User/Pads");
    ASSERT_EQ(drag.hover(pads).mMessage, "Move To %1");
    EXPECT_TRUE(drag.drop(pads)) << drag.lastLog;
    EXPECT_FALSE(fs::exists(box.local / "Factory" / "Bass.qvp"));
    EXPECT_EQ(box.count("SELECT COUNT(*) FROM presets WHERE presetID=" + std::to_string(bass) + " AND path='/User/Pads';"), 1);
    ASSERT_NE(drag.resulting(), nullptr);
    EXPECT_EQ(*drag.resulting(), (std::vector<fs::path>{box.user / "Pads" / "Bass.qvp"}));
}

// Copies keep the favourite marks of their sources; a duplicate of a preset onto its own folder
// is numbered; the final targets are left on the item under "ResultingPaths".
TEST(PresetDrop, CopiesKeepMarksAndReportWhereTheyWent)
{
    DropSandbox box;
    const fs::path factory = box.local / "Factory";
    const std::int64_t bass = box.preset(factory / "Bass.qvp");
    box.preset(factory / "Keys.qvp");
    captureLog([&] { box.database->impl->setFavourite(bass, 2); });
    box.refresh();
    Drag drag(kCopyMove, GS_Modifiers::kOption);
    drag.add(GS_Clipboard::MainModulePreset, {factory / "Bass.qvp", factory / "Keys.qvp"});
    drag.session.getCore().mClipboard.mInitiator = nullptr;
    PresetFileFolder& pads = box.folderOf("/User/Pads");
    ASSERT_EQ(drag.hover(pads).mOperation, GS_DragDrop::Copy);
    EXPECT_TRUE(drag.drop(pads)) << drag.lastLog;
    const fs::path target = box.user / "Pads";
    ASSERT_NE(drag.resulting(), nullptr);
    EXPECT_EQ(*drag.resulting(), (std::vector<fs::path>{target / "Bass.qvp", target / "Keys.qvp"}));
    EXPECT_TRUE(fs::exists(factory / "Bass.qvp")) << "a copy leaves the source";
    const auto [copyID, found] = box.database->impl->findPresetIdForFile((target / "Bass.qvp").string());
    ASSERT_TRUE(found);
    EXPECT_EQ(box.mark(copyID), std::optional<std::int32_t>(2));
    EXPECT_EQ(box.rowsIn("/User/Pads"), 2);

    // Onto their own folder with Option: duplicates under numbered names.
    Drag again(kCopyMove, GS_Modifiers::kOption);
    again.add(GS_Clipboard::MainModulePreset, {target / "Bass.qvp"});
    PresetFileFolder& own = box.folderOf("/User/Pads");
    EXPECT_EQ(again.hover(own).mMessage, "Duplicate");
    EXPECT_TRUE(again.drop(own)) << again.lastLog;
    EXPECT_TRUE(fs::exists(target / "Bass 2.qvp"));
    ASSERT_NE(again.resulting(), nullptr);
    EXPECT_EQ(*again.resulting(), (std::vector<fs::path>{target / "Bass 2.qvp"}));
}

// The factory bank in "Local" takes none of the user's files: a drop on it goes where a save
// would go, "User", which the preview names and the log tells. It is a copy whatever it would
// have been on the bank, so nothing dragged leaves its place and the bank stays as it was; what
// already lies in "User" itself is not copied again. What the folder aimed at refuses (its own
// presets without the Option key) stays refused.
TEST(PresetDrop, ADropOnTheFactoryBankGoesIntoUser)
{
    DropSandbox box;
    const fs::path factory = box.local / "Factory";
    box.preset(factory / "Bass.qvp");
    box.preset(factory / "Keys.qvp");
    fs::create_directories(factory / "Sub");
    box.preset(box.user / "Pads" / "Lead.qvp");
    box.preset(box.user / "Solo.qvp");
    touch(box.outside / "Hall.qvp", box.presetText);
    touch(box.outside / "Bank" / "Room.qvp", box.presetText);
    box.refresh();
    const std::set<std::string> bank = listTree(box.local);
    const struct {
        const char* label;
        std::int32_t type;
        std::vector<fs::path> dropped;
        const char* aimedAt;
        std::int32_t allowed;
        std::uint32_t keys;
        const char* message;
        std::int32_t affected;
        const char* landed;  // in "User"; none: nothing lands
    } cases[] = {
        {"a preset copied", GS_Clipboard::MainModulePreset, {box.outside / "Hall.qvp"}, "/Local/Factory",
         GS_DragDrop::Copy, 0, "Copy To %1", 1, "Hall.qvp"},
        {"a folder from outside", GS_Clipboard::Folder, {box.outside / "Bank"}, "/Local/Factory", kCopyMove, 0,
         "Copy To %1", 1, "Bank/Room.qvp"},
        {"its own preset with Option", GS_Clipboard::MainModulePreset, {factory / "Bass.qvp"}, "/Local/Factory",
         kCopyMove, GS_Modifiers::kOption, "Copy To %1", 1, "Bass.qvp"},
        {"its own preset", GS_Clipboard::MainModulePreset, {factory / "Bass.qvp"}, "/Local/Factory", kCopyMove, 0,
         "Not Allowed", 0, nullptr},
        {"a factory preset onto another factory folder", GS_Clipboard::MainModulePreset, {factory / "Keys.qvp"},
         "/Local/Factory/Sub", kCopyMove, 0, "Copy To %1", 1, "Keys.qvp"},
        {"the bank onto its parent", GS_Clipboard::Folder, {factory}, "/Local", kCopyMove, 0, "Copy To %1", 1,
         "Factory/Bass.qvp"},
        {"the bank onto its own sub-folder (Keep Both)", GS_Clipboard::Folder, {factory}, "/Local/Factory/Sub",
         kCopyMove, 0, "Copy To %1", 1, "Factory 2/Keys.qvp"},
        {"a user's preset onto the bank", GS_Clipboard::MainModulePreset, {box.user / "Pads" / "Lead.qvp"},
         "/Local/Factory", kCopyMove, 0, "Copy To %1", 1, "Lead.qvp"},
        {"a preset of User itself", GS_Clipboard::MainModulePreset, {box.user / "Solo.qvp"}, "/Local/Factory",
         kCopyMove, GS_Modifiers::kOption, "Not Allowed", 0, nullptr},
        {"one of User itself and one from outside", GS_Clipboard::MainModulePreset,
         {box.user / "Solo.qvp", box.outside / "Bank" / "Room.qvp"}, "/Local/Factory", kCopyMove, 0, "Copy To %1", 1,
         "Room.qvp"},
    };
    Alerts alerts(gs::test::pressButtonTitled("Keep Both"));
    for (const auto& c : cases) {
        Drag drag(c.allowed, c.keys);
        drag.add(c.type, c.dropped);
        const GS_DragDrop::Info info = drag.hover(box.folderOf(c.aimedAt));
        EXPECT_EQ(info.mMessage, c.message) << c.label;
        EXPECT_EQ(info.mMessageArg, c.landed != nullptr ? "User" : "") << c.label;
        EXPECT_EQ(info.mOperation, c.landed != nullptr ? GS_DragDrop::Copy : 0) << c.label;
        if (c.landed != nullptr) {
            EXPECT_EQ(info.mAffectedItems, c.affected) << c.label;
        }
        const bool dropped = drag.drop(box.folderOf(c.aimedAt));
        EXPECT_EQ(dropped, c.landed != nullptr) << c.label << ": " << drag.lastLog;
        if (c.landed != nullptr) {
            EXPECT_TRUE(fs::is_regular_file(box.user / c.landed)) << c.label;
            EXPECT_NE(drag.lastLog.find("the drop goes into '/User' (" + box.user.string() + ")"), std::string::npos)
                << c.label << ": " << drag.lastLog;
        }
        for (const fs::path& path : c.dropped) EXPECT_TRUE(fs::exists(path)) << c.label << ": " << path;
        EXPECT_EQ(listTree(box.local), bank) << c.label;
    }
    EXPECT_EQ(namesIn(box.user), (std::vector<std::string>{"Bank", "Bass.qvp", "Factory", "Factory 2", "Hall.qvp",
                                                           "Keys.qvp", "Lead.qvp", "Pads", "Room.qvp", "Solo.qvp"}));
    EXPECT_EQ(box.rowsIn("/User"), 6);
    EXPECT_EQ(box.rowsIn("/User/Pads"), 1);
    EXPECT_EQ(box.rowsIn("/Local/Factory"), 2);
}

// A dropped link is copied under its own name and never moved, and its preview says so: it is
// judged where the link lies, so on its own folder it is "Not Allowed" (a "Duplicate" with the
// Option key), elsewhere a copy, also where the source offers only a move; in a drop that the
// Option key does not make a copy, presets already in the folder stay out of the copy as they
// stay out of its count.
TEST(PresetDrop, ALinkDoesWhatItsPreviewSays)
{
    DropSandbox box;
    const fs::path pads = box.user / "Pads";
    const fs::path named = box.outside / "Named.qvp";
    touch(named, box.presetText);
    touch(box.outside / "Hall.qvp", box.presetText);
    fs::create_symlink(named, pads / "Link.qvp");
    fs::create_directories(pads / "Sub");
    box.refresh();
    const struct {
        const char* label;
        std::vector<fs::path> dropped;  // the files the link and the rest name
        const char* target;
        std::int32_t allowed;
        std::uint32_t keys;
        const char* message;
        std::int32_t affected;
        std::vector<const char*> landed;  // regular files new in the target
    } cases[] = {
        {"on its own folder", {named}, "/User/Pads", kCopyMove, 0, "Not Allowed", 0, {}},
        {"on its own folder, move only", {named}, "/User/Pads", GS_DragDrop::Move, 0, "Not Allowed", 0, {}},
        {"elsewhere, move only", {named}, "/User/Pads/Sub", GS_DragDrop::Move, 0, "Copy To %1", 1, {"Link.qvp"}},
        {"on its own folder with Option", {named}, "/User/Pads", kCopyMove, GS_Modifiers::kOption, "Duplicate", 1,
         {"Link 2.qvp"}},
        {"with a preset from outside on its own folder", {named, box.outside / "Hall.qvp"}, "/User/Pads", kCopyMove, 0,
         "Copy To %1", 1, {"Hall.qvp"}},
        {"elsewhere", {named}, "/User", kCopyMove, 0, "Copy To %1", 1, {"Link.qvp"}},
    };
    for (const auto& c : cases) {
        Drag drag(c.allowed, c.keys);
        drag.add(GS_Clipboard::MainModulePreset, c.dropped)
            .setUserData("DroppedLinks", GS_Clipboard::DroppedLinks{{named, pads / "Link.qvp"}});
        PresetFileFolder& target = box.folderOf(c.target);
        const fs::path directory = target.getDirectory();
        const std::set<std::string> before = listTree(directory);
        const GS_DragDrop::Info info = drag.hover(target);
        EXPECT_EQ(info.mMessage, c.message) << c.label;
        EXPECT_EQ(info.mOperation, c.landed.empty() ? 0 : GS_DragDrop::Copy) << c.label;
        if (!c.landed.empty()) {
            EXPECT_EQ(info.mAffectedItems, c.affected) << c.label;
        }
        EXPECT_EQ(drag.drop(box.folderOf(c.target)), !c.landed.empty()) << c.label << ": " << drag.lastLog;
        std::set<std::string> after = listTree(directory);
        for (const char* name : c.landed) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory / name))) << c.label << ": " << name;
            after.erase(name);
        }
        EXPECT_EQ(after, before) << c.label;
        EXPECT_TRUE(fs::is_symlink(pads / "Link.qvp")) << c.label;
        for (const fs::path& path : c.dropped) EXPECT_TRUE(fs::is_regular_file(path)) << c.label;
    }
}

// A folder moved within the tree takes its rows along and becomes the selected folder; one with
// a preset of another product is refused whole, even on a move.
TEST(PresetDrop, FoldersMoveWithTheirRowsAndForeignOrBrokenFoldersAreReported)
{
    DropSandbox box;
    fs::create_directories(box.user / "Leads" / "Sub");
    const std::int64_t lead = box.preset(box.user / "Leads" / "Lead.qvp");
    box.preset(box.user / "Leads" / "Sub" / "Deep.qvp");
    box.refresh();
    {
        Drag drag(kCopyMove);
        drag.add(GS_Clipboard::Folder, {box.user / "Leads"});
        PresetFileFolder& pads = box.folderOf("/User/Pads");
        ASSERT_EQ(drag.hover(pads).mOperation, GS_DragDrop::Move);
        EXPECT_TRUE(drag.drop(pads)) << drag.lastLog;
        EXPECT_TRUE(fs::exists(box.user / "Pads" / "Leads" / "Sub" / "Deep.qvp"));
        EXPECT_FALSE(fs::exists(box.user / "Leads"));
        EXPECT_EQ(box.rowsIn("/User/Pads/Leads"), 1);
        EXPECT_EQ(box.rowsIn("/User/Pads/Leads/Sub"), 1);
        EXPECT_EQ(box.count("SELECT COUNT(*) FROM presets WHERE presetID=" + std::to_string(lead) +
                            " AND path='/User/Pads/Leads';"),
                  1)
            << "the row keeps its ID";
        EXPECT_EQ(box.list->getSelectedFolderPath(), "/User/Pads/Leads");
        EXPECT_NE(box.other->findFolder("/User/Pads/Leads"), nullptr) << "the other list follows";
    }
    {
        const fs::path foreign = box.outside / "Foreign";
        touch(foreign / "Good.qvp", box.presetText);
        touch(foreign / ".hidden", "not checked");
        touch(foreign / "Deep" / "Alien.qvp", "#cm=main\n#GS=Otherverb\n");
        Drag drag(kCopyMove);
        drag.add(GS_Clipboard::Folder, {foreign});
        PresetFileFolder& pads = box.folderOf("/User/Pads");
        drag.hover(pads);
        Alerts alerts(gs::test::pressButtonTitled("OK"));
        EXPECT_FALSE(drag.drop(pads));
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].informative, "Folder contains presets designed for a different product.");
        EXPECT_FALSE(fs::exists(box.user / "Pads" / "Foreign"));
        EXPECT_TRUE(fs::exists(foreign / "Good.qvp"));
    }
}

// A folder the process cannot write into (its user's, made read-only) takes no drop either: the
// drop goes into "User", as the preview and the log say.
GS_CHILD_SCENARIO(DropOnAFolderThatCannotBeWritten)
{
    gs::test::AsNobody nobody;
    DropSandbox box;
    const fs::path locked = box.user / "Locked";
    fs::create_directories(locked);
    touch(box.outside / "Hall.qvp", box.presetText);
    box.refresh();
    if (::chmod(locked.c_str(), 0555) != 0) return 10;
    Drag drag(GS_DragDrop::Copy);
    drag.add(GS_Clipboard::MainModulePreset, {box.outside / "Hall.qvp"});
    const GS_DragDrop::Info info = drag.hover(box.folderOf("/User/Locked"));
    if (info.mOperation != GS_DragDrop::Copy || info.mMessageArg != "User") return 11;
    if (!drag.drop(box.folderOf("/User/Locked"))) return 12;
    if (!fs::is_regular_file(box.user / "Hall.qvp") || !fs::is_empty(locked)) return 13;
    if (drag.lastLog.find("the drop goes into '/User'") == std::string::npos) return 14;
    return 0;
}

TEST(PresetDrop, ADropOnAFolderThatCannotBeWrittenGoesIntoUser)
{
    const gs::test::ChildResult result = gs::test::runChild("DropOnAFolderThatCannotBeWritten");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// A copy that breaks midway (a file past the process's file size limit): the drop is reported
// in one alert and answers false, and what was copied is on disk with its rows, in the tree.
GS_CHILD_SCENARIO(DropCopyBreaksMidway)
{
    DropSandbox box;
    const fs::path bank = box.outside / "Bank";
    touch(bank / "A.qvp", box.presetText);
    touch(bank / "Z" / "B.qvp", box.presetText + "#" + std::string(2u << 20, 'x') + "\n");
    Drag drag(kCopyMove, GS_Modifiers::kOption);
    drag.add(GS_Clipboard::Folder, {bank});
    PresetFileFolder& user = box.folderOf("/User");
    if (drag.hover(user).mOperation != GS_DragDrop::Copy) return 10;
    Alerts alerts(gs::test::pressButtonTitled("OK"));
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1u << 20, 1u << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 11;
    if (drag.drop(user)) return 12;
    if (alerts.seen.size() != 1 || alerts.seen[0].message != "Drag & Drop Error") return 13;
    if (alerts.seen[0].informative.find("Could not copy") == std::string::npos) return 14;
    // The alert says why.
    if (alerts.seen[0].informative.find(std::strerror(EFBIG)) == std::string::npos) return 18;
    if (fs::exists(box.user / "Bank" / "Z" / "B.qvp")) return 15;
    // The files are copied in listing order, and the copy stops at the one that broke.
    const bool copiedA = fs::exists(box.user / "Bank" / "A.qvp");
    if (box.rowsIn("/User/Bank") != (copiedA ? 1 : 0)) return 16;
    if (box.list->findFolder("/User/Bank") == nullptr) return 17;
    return 0;
}

TEST(PresetDrop, ACopyBrokenMidwayIsReportedAndWhatWasCopiedIsRegistered)
{
    const gs::test::ChildResult result = gs::test::runChild("DropCopyBreaksMidway");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// A dropped archive is unpacked and registered while the database is ready; while it is not,
// the files are there, the tree is read again and the drop answers false. A promised archive
// does nothing.
TEST(PresetDrop, ArchivesAreUnpackedAndRegisteredWhenTheDatabaseIsReady)
{
    for (const bool ready : {true, false}) {
        DropSandbox box;
        const fs::path archive = box.outside / "Sounds.zip";
        gs::test::writeZip(archive, {{"Bank/", "", 0, false, false, true},
                                     {"Bank/A.qvp", box.presetText},
                                     {"Top.qvp", box.presetText}});
        Drag drag(kEvery);
        drag.add(GS_Clipboard::ZipArchive, {archive});
        PresetFileFolder& pads = box.folderOf("/User/Pads");
        ASSERT_EQ(drag.hover(pads).mOperation, GS_DragDrop::Generic);
        if (!ready) box.database->impl->state = GS_Presets::Scanning;
        EXPECT_EQ(drag.drop(pads), ready) << drag.lastLog;
        box.database->impl->state = GS_Presets::Ready;
        EXPECT_TRUE(fs::exists(box.user / "Pads" / "Bank" / "A.qvp"));
        EXPECT_TRUE(fs::exists(box.user / "Pads" / "Top.qvp"));
        EXPECT_EQ(box.rowsIn("/User/Pads/Bank"), ready ? 1 : 0);
        EXPECT_EQ(box.rowsIn("/User/Pads"), ready ? 1 : 0);
        // The ready database walks the folders again, and the tree follows.
        if (ready) {
            EXPECT_NE(box.list->findFolder("/User/Pads/Bank"), nullptr);
        }
    }
    DropSandbox box;
    Drag drag(kEvery);
    drag.add(GS_Clipboard::ZipArchive, {}, true);
    EXPECT_FALSE(drag.drop(box.folderOf("/User/Pads")));

    // A source that does not allow unpacking: "Not Allowed", and a drop all the same writes nothing.
    const fs::path archive = box.outside / "Sounds.zip";
    gs::test::writeZip(archive, {{"Top.qvp", box.presetText}});
    Drag refused(kCopyMove);
    refused.add(GS_Clipboard::ZipArchive, {archive});
    PresetFileFolder& pads = box.folderOf("/User/Pads");
    EXPECT_EQ(refused.hover(pads).mMessage, "Not Allowed");
    EXPECT_FALSE(refused.drop(pads));
    EXPECT_FALSE(fs::exists(box.user / "Pads" / "Top.qvp"));
}

// Presets from outside are checked, those from the editor's own list are not, host-format presets
// always; a refused drop copies nothing.
TEST(PresetDrop, PresetsFromOutsideAreChecked)
{
    class OwnList : public GS_Clipboard::Initiator {
    public:
        void fillClipboardItems(GS_Clipboard::Clipboard&) override {}
        std::int32_t getAllowedOperations() override { return kCopyMove; }
        void dragEnded(const std::vector<fs::path>&, bool) override {}
        std::string getTitle() override { return "main"; }
        GS_Clipboard::DragImageInfo getDragImageInfo(const std::string&, std::int32_t) override { return {}; }
    } own;
    const struct {
        const char* label;
        bool fromOwnList;
        std::int32_t type;
        bool result;
    } cases[] = {
        {"from outside", false, GS_Clipboard::MainModulePreset, false},
        {"from the own list", true, GS_Clipboard::MainModulePreset, true},
        {"host format from the own list", true, GS_Clipboard::HostPreset, false},
    };
    for (const auto& c : cases) {
        DropSandbox box;
        touch(box.outside / "Alien.qvp", "#cm=main\n#GS=Otherverb\n");
        Drag drag(GS_DragDrop::Copy);
        drag.add(c.type, {box.outside / "Alien.qvp"});
        if (c.fromOwnList) drag.session.getCore().mClipboard.mInitiator = &own;
        PresetFileFolder& pads = box.folderOf("/User/Pads");
        drag.hover(pads);
        Alerts alerts(gs::test::pressButtonTitled("OK"));
        EXPECT_EQ(drag.drop(pads), c.result) << c.label << drag.lastLog;
        EXPECT_EQ(fs::exists(box.user / "Pads" / "Alien.qvp"), c.result) << c.label;
        if (!c.result) {
            ASSERT_EQ(alerts.seen.size(), 1u) << c.label;
            EXPECT_EQ(alerts.seen[0].message, "Drag & Drop Error") << c.label;
            EXPECT_EQ(alerts.seen[0].informative, "Presets in drag are designed for a different product.") << c.label;
        }
    }
}

// Presets from outside are compared with the list's module, whatever its folders are named: the
// product's main list, whose folders the preset manager names "Presets", takes a preset of the
// product's main module and refuses one of another module.
TEST(PresetDrop, PresetsFromOutsideAreCheckedAgainstTheListsModule)
{
    const struct {
        const char* label;
        const char* module;
        bool result;
    } cases[] = {
        {"the main module", "main", true},
        {"another module", "Osc", false},
    };
    for (const auto& c : cases) {
        DropSandbox box;
        box.list->setPresetFolderName("Presets");
        const std::string product = box.editor->viewMan->getProcessDescription().sub;
        touch(box.outside / "Lead.qvp", "#cm=" + std::string(c.module) + "\n#GS=" + product + "\n");
        Drag drag(GS_DragDrop::Copy);
        drag.add(GS_Clipboard::MainModulePreset, {box.outside / "Lead.qvp"});
        PresetFileFolder& pads = box.folderOf("/User/Pads");
        drag.hover(pads);
        Alerts alerts(gs::test::pressButtonTitled("OK"));
        EXPECT_EQ(drag.drop(pads), c.result) << c.label << drag.lastLog;
        EXPECT_EQ(fs::exists(box.user / "Pads" / "Lead.qvp"), c.result) << c.label;
        ASSERT_EQ(alerts.seen.size(), c.result ? 0u : 1u) << c.label;
        if (!c.result) {
            EXPECT_EQ(alerts.seen[0].informative, "Presets in drag are designed for a different module.") << c.label;
        }
    }
}

// Promised presets are registered with the marks of the presets they were made from; a file
// that already had a row keeps its ID.
TEST(PresetDrop, PromisedPresetsTakeTheirSourcesMarks)
{
    class Writer : public GS_Clipboard::Promiser {
    public:
        explicit Writer(std::string text) : text(std::move(text)) {}
        std::vector<fs::path> getPromisedPaths(GS_Clipboard::Item&, const fs::path& destination) override
        {
            touch(destination / "Bass.qvp", text);
            touch(destination / "Pad.qvp", text);
            return {destination / "Bass.qvp", destination / "Pad.qvp"};
        }
        std::string text;
    };
    DropSandbox box;
    const fs::path factory = box.local / "Factory";
    const std::int64_t bass = box.preset(factory / "Bass.qvp");
    captureLog([&] { box.database->impl->setFavourite(bass, 3); });
    const std::int64_t pad = box.preset(box.user / "Pads" / "Pad.qvp");
    captureLog([&] { box.database->impl->setFavourite(pad, 1); });
    Writer writer(box.presetText);
    Drag drag(GS_DragDrop::Copy);
    GS_Clipboard::Item& item = drag.add(GS_Clipboard::MainModulePreset, {}, true);
    item.content = static_cast<GS_Clipboard::Promiser*>(&writer);
    item.setUserData((box.user / "Pads" / "Bass.qvp").string(), (factory / "Bass.qvp").string());
    PresetFileFolder& pads = box.folderOf("/User/Pads");
    EXPECT_EQ(drag.hover(pads).mOperation, GS_DragDrop::Copy);
    drag.drop(pads);
    const auto [copyID, found] = box.database->impl->findPresetIdForFile((box.user / "Pads" / "Bass.qvp").string());
    ASSERT_TRUE(found) << drag.lastLog;
    EXPECT_EQ(box.mark(copyID), std::optional<std::int32_t>(3));
    const auto [padID, padFound] = box.database->impl->findPresetIdForFile((box.user / "Pads" / "Pad.qvp").string());
    ASSERT_TRUE(padFound);
    EXPECT_EQ(padID, pad);
    EXPECT_EQ(box.mark(pad), std::optional<std::int32_t>(1));
    EXPECT_EQ(box.rowsIn("/User/Pads"), 2);
}

// --- registering many files at once -------------------------------------------------------------

// Stems and folder names that quoting, patterns, escapes, trigrams and byte order all get wrong
// somewhere, numbered so that none repeats.
const char* const batchHostileStems[] = {
    "O'Brien's Pad", "100% Wet_Dry", "[Brackets] *?", "Quote \"Q\"", "x'); DROP TABLE presets;--", "Back\\slash",
    " Leading space", "Trailing dot.", "Caf\xC3\xA9 \xE9\x9F\xB3", "a%b_c", "Emoji \xF0\x9F\x8E\xB9", "ab"};
const char* const batchHostileFolders[] = {"Folder 'A'", "100% [x]", "a_b", "a%b", "Caf\xC3\xA9", "Deep/Deeper 'z'"};

// `count` presets of this product in the hostile folders below `root`, most with a meta header
// (hostile authors and descriptions, known and unknown tags), every fifth without one.
std::vector<fs::path> seedBatchFolder(const fs::path& root, const std::string& presetText, int count)
{
    const char* const authors[] = {"O'Neil", "%_", "\xE9\x9F\xB3\xE6\xA5\xBD", "Ada"};
    const char* const categories[] = {"Hall:Big", "Room:Small", "Plate:Metal", "Hall:Cathedral"};
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        const fs::path file = root / batchHostileFolders[i % std::size(batchHostileFolders)] /
                              (std::string(batchHostileStems[i % std::size(batchHostileStems)]) + " " +
                               std::to_string(i) + ".qvp");
        std::string text = presetText;
        if (i % 5 != 0) {
            text = "/*@Meta\n\nBank:\n'Bank " + std::to_string(i % 3) + "'\n\nAuthor:\n'" +
                   authors[i % std::size(authors)] + "'\n\nDescription:\n'reflections 100% _under_ [glob*] \xE9\x9F\xB3 " +
                   std::to_string(i) + "'\n\nUsage:\n'Send at 30 %.'\n\nCategories:\n'" +
                   categories[i % std::size(categories)] + "'\n\nCharacter:\n'Warm, Cold'\n\n*/\n\n" + presetText;
        }
        touch(file, text);
        files.push_back(file);
    }
    return files;
}

// What a query of the browser sees of a database after a drop: every row but its time (the
// copies' own), every tag row, the folder counts, the counts and rows the list asks for and the
// rows each search finds, the triggers, and the text index's own check.
std::vector<std::string> batchSnapshot(GS_Presets::Database::Impl& impl)
{
    std::vector<std::string> seen;
    const auto table = [&](const std::string& sql) {
        GS_Sqlite::Statement statement(impl.connection, sql);
        while (statement.step()) {
            std::string line = sql.substr(0, 24) + ":";
            for (int column = 0; column < sqlite3_column_count(statement.handle()); ++column)
                line += "|" + (statement.isNull(column) ? std::string("NULL") : statement.getString(column));
            seen.push_back(line);
        }
    };
    table("SELECT presetID, name, format, path, author, desc, use, bank FROM presets ORDER BY presetID;");
    table("SELECT presetID, tagID FROM tagMap ORDER BY presetID, tagID;");
    table("SELECT path, rows, clean FROM folderCounts ORDER BY path;");
    table("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name;");
    for (const std::optional<std::string>& folder :
         {std::optional<std::string>(), std::optional<std::string>("/User"), std::optional<std::string>("/User/Pads"),
          std::optional<std::string>("/Local")}) {
        for (const bool junk : {true, false}) {
            seen.push_back("count " + folder.value_or("(all)") + (junk ? " junk " : " ") +
                           std::to_string(impl.queryCount(GS_Presets::makePresetCountQuery({}, junk, folder))));
        }
    }
    for (const char* text : {"O'Brien", "100%", "_under_", "[glob*]", "\xE9\x9F\xB3", "DROP TABLE", "Neil", "%_",
                             "reflections", "Bank 2", "Send at"}) {
        const GS_Presets::SqlQuery condition = GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(text));
        for (const auto& row : impl.queryPresetRows(GS_Presets::makePresetListQuery(condition, true, std::nullopt)))
            seen.push_back(std::string("search ") + text + ": " + std::to_string(row->presetID) + " " + row->name +
                           " " + row->dbFolder + " " + std::to_string(row->tagID));
    }
    try {
        impl.connection.execute("INSERT INTO presetText(presetText, rank) VALUES('integrity-check', 1);");
    } catch (const std::exception& error) {
        seen.push_back(std::string("text index check failed: ") + error.what());
    }
    return seen;
}

// A drop of many files registers them in one batch (the triggers set aside and their work done
// once). Each case runs twice, in two sandboxes made alike: once as it runs, once with every file
// registered row by row through the triggers; what the browser sees afterwards is the same, and
// both see the presets dropped.
TEST(PresetDrop, ABatchRegistersTheRowsCountsAndTextThatRowByRowGives)
{
    constexpr int kFiles = 90;
    struct Outcome {
        std::vector<std::string> snapshot;
        std::int64_t rows = 0;
    };
    const struct {
        const char* label;
        // Seeds the sandbox and fills the drag; answers the folder dropped on.
        std::function<std::string(DropSandbox&, Drag&)> prepare;
    } cases[] = {
        {"a folder from outside",
         [](DropSandbox& box, Drag& drag) {
             seedBatchFolder(box.outside / "Bank", box.presetText, kFiles);
             drag.add(GS_Clipboard::Folder, {box.outside / "Bank"});
             return std::string("/User");
         }},
        {"a folder of the tree, copied with its marks",
         [](DropSandbox& box, Drag& drag) {
             const std::vector<fs::path> files = seedBatchFolder(box.local / "Bank", box.presetText, kFiles);
             captureLog([&] {
                 for (std::size_t i = 0; i < files.size(); ++i) {
                     const auto [presetID, inserted] = box.database->impl->insertPresetFromPath(files[i].string(), 0, false);
                     if (inserted && i % 7 == 0) box.database->impl->setFavourite(presetID, 0);
                     if (inserted && i % 7 == 3) box.database->impl->setFavourite(presetID, 2);
                 }
             });
             box.refresh();
             drag.add(GS_Clipboard::Folder, {box.local / "Bank"});
             return std::string("/User/Pads");
         }},
        {"presets into a folder that has rows and marks",
         [](DropSandbox& box, Drag& drag) {
             const std::int64_t kept = box.preset(box.user / "Pads" / "Kept.qvp");
             const std::int64_t junk = box.preset(box.user / "Pads" / "Junk.qvp");
             captureLog([&] {
                 box.database->impl->setFavourite(kept, 1);
                 box.database->impl->setFavourite(junk, 0);
             });
             std::vector<fs::path> files;
             for (const fs::path& file : seedBatchFolder(box.outside / "Loose", box.presetText, kFiles)) {
                 const fs::path flat = box.outside / ("Flat " + file.filename().string());
                 fs::rename(file, flat);
                 files.push_back(flat);
             }
             drag.add(GS_Clipboard::MainModulePreset, files);
             return std::string("/User/Pads");
         }},
        {"an unpacked archive",
         [](DropSandbox& box, Drag& drag) {
             const std::vector<fs::path> files = seedBatchFolder(box.outside / "Zipped", box.presetText, kFiles);
             std::vector<gs::test::ZipEntrySpec> entries;
             for (const fs::path& file : files) {
                 std::ifstream in(file, std::ios::binary);
                 entries.push_back({file.lexically_relative(box.outside).string(),
                                    std::string(std::istreambuf_iterator<char>(in), {})});
             }
             gs::test::writeZip(box.outside / "Bank.zip", entries);
             drag.add(GS_Clipboard::ZipArchive, {box.outside / "Bank.zip"});
             return std::string("/User");
         }},
    };
    for (const auto& c : cases) {
        Outcome outcomes[2];
        for (const bool rowByRow : {false, true}) {
            DropSandbox box;
            if (rowByRow) box.database->impl->insertBatchFiles = std::numeric_limits<std::size_t>::max();
            Drag drag(kEvery, GS_Modifiers::kOption);
            PresetFileFolder& target = box.folderOf(c.prepare(box, drag));
            const std::int64_t before = box.count("SELECT COUNT(*) FROM presets;");
            const std::int64_t schemaBefore = box.count("PRAGMA schema_version;");
            drag.hover(target);
            EXPECT_TRUE(drag.drop(target)) << c.label << drag.lastLog;
            EXPECT_EQ(box.database->impl->insertBatch, nullptr) << c.label;
            EXPECT_EQ(box.count("PRAGMA schema_version;"), schemaBefore)
                << c.label << ": the triggers are set aside by data, never dropped";
            outcomes[rowByRow].rows = box.count("SELECT COUNT(*) FROM presets;") - before;
            outcomes[rowByRow].snapshot = batchSnapshot(*box.database->impl);
        }
        EXPECT_EQ(outcomes[0].rows, kFiles) << c.label;
        EXPECT_EQ(outcomes[1].rows, kFiles) << c.label;
        EXPECT_EQ(outcomes[0].snapshot, outcomes[1].snapshot) << c.label;
    }
}

}  // namespace
