#pragma once
// A preset list over a small tree of presets whose authors, banks and marks the tests choose,
// with the virtual folders "Author", "Junk" and "Favourite 1" to "Favourite 5" below the root,
// and a folder tree view of the test's own that drags folders out of it (as the real one does:
// it fills the clipboard from the dragged folder and forwards its promises to it). The tests of
// the browser folders build their own tree on the same sandbox (FolderSandbox).

#include "tests/GS_Files/PresetListFixture.h"

#include "GS_Files/GS_PresetFolderKinds.h"
#include "presets/GS_PresetFolderNames.h"
#include "presets/GS_PresetFileKinds.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/support/GS_PresetGenerator.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace gs::test {

// The text of a native preset with this bank and author and the product's default state.
inline std::string presetText(const std::string& author, const std::string& bank)
{
    const std::string plain = presetWithUnknownKeys(0);
    const std::string emptyHeader = "/*@Meta\n\n*/\n\n";
    return fmt::format("/*@Meta\n\nBank:\n'{}'\n\nAuthor:\n'{}'\n\n*/\n\n", bank, author) + plain.substr(emptyHeader.size());
}

// The folder tree view of a test: it drags one folder of one list.
class TestFolderTree : public GS_Clipboard::Initiator,
                       public GS_Clipboard::Promiser,
                       public PresetFolderDragSource {
public:
    explicit TestFolderTree(ModulePresetList& list) : list(list) {}

    // Starts dragging the folder of `dbPath` as `dragKind` into `session`.
    void drag(GS_DragDrop::Session& session, const std::string& dbPath, std::int32_t dragKind)
    {
        draggedPath = dbPath;
        kind = dragKind;
        GS_Clipboard::Clipboard& clipboard = session.getCore().mClipboard;
        clipboard.clear();
        clipboard.mInitiator = this;
        fillClipboardItems(clipboard);
        clipboard.mAllowedOperations = getAllowedOperations();
    }

    void fillClipboardItems(GS_Clipboard::Clipboard& clipboard) override
    {
        if (PresetFolder* folder = getDraggedFolder()) folder->fillClipboardItems(clipboard.mItems, this, kind);
    }
    std::int32_t getAllowedOperations() override
    {
        PresetFolder* folder = getDraggedFolder();
        return folder != nullptr ? folder->getDragOperations(kind) : 0;
    }
    void dragEnded(const std::vector<std::filesystem::path>&, bool) override {}
    std::string getTitle() override { return "Presets"; }
    GS_Clipboard::DragImageInfo getDragImageInfo(const std::string&, std::int32_t) override { return {}; }

    std::vector<std::filesystem::path> getPromisedPaths(GS_Clipboard::Item& item,
                                                        const std::filesystem::path& destination) override
    {
        ++promisesWritten;
        PresetFolder* folder = getDraggedFolder();
        return folder != nullptr ? folder->getPromisedPaths(item, destination) : std::vector<std::filesystem::path>{};
    }

    ModulePresetList* getDragSourceList() const override { return &list; }
    PresetFolder* getDraggedFolder() const override { return list.findFolder(draggedPath); }

    ModulePresetList& list;
    std::string draggedPath;
    std::int32_t kind = 0;
    std::int32_t promisesWritten = 0;
};

// Preset files under "Local" and "User" in a folder of the test's own, a ready database of their
// rows and a list over it whose folders the tests preview drops on and drop on.
class FolderSandbox : public testing::Test {
public:
    // The folders, named after `prefix`; the tree is the test's to write.
    void makeFolders(const char* prefix)
    {
        folder = makeTempDir(prefix);
        user = folder / "User";
        local = folder / "Local";
    }
    // The database of the roots "/Local" and "/User" with the tags of `definition` and a row for
    // every visible file written below them; its folder cache made. `more` runs in the same
    // captured log.
    void makeDatabase(const std::string& definition, const std::function<void()>& more = {})
    {
        database = makePresetDatabase({{"/Local", local}, {"/User", user}}, definition);
        captureLog([&] {
            GS_Sqlite::Transaction rows(impl().connection);
            for (const fs::path& root : {local, user})
                for (const auto& entry : fs::recursive_directory_iterator(root))
                    if (entry.is_regular_file() && GS_Presets::isVisibleFileName(entry.path().string()))
                        impl().insertPresetFromPath(entry.path().string(), 0, false);
            rows.commit();
            impl().recreateFolderCache();
            if (more) more();
        });
    }

    GS_Presets::Database::Impl& impl() { return *database->impl; }
    std::int64_t idOf(const fs::path& path)
    {
        const auto [id, found] = impl().findPresetIdForFile(path.string());
        EXPECT_TRUE(found) << path;
        return id;
    }

    PresetFolder* find(const std::string& dbPath) { return list->findFolder(dbPath); }
    // The names of the children of a folder, in order.
    std::vector<std::string> childNames(PresetFolder* parent)
    {
        std::vector<std::string> names;
        if (parent != nullptr)
            for (PresetFolder* child : parent->getChildren()) names.push_back(child->getName());
        return names;
    }
    std::vector<std::string> childNames(const std::string& dbPath) { return childNames(find(dbPath)); }
    // A drag from outside the tree of preset files (type 3) or folders (type 1), allowing `operations`.
    void dragPaths(GS_DragDrop::Session& session, std::int32_t type, const std::vector<fs::path>& paths,
                   std::int32_t operations = kFolderDragOperations)
    {
        GS_Clipboard::Clipboard& clipboard = session.getCore().mClipboard;
        clipboard.clear();
        auto item = std::make_unique<GS_Clipboard::Item>();
        item->kind = GS_Clipboard::kFilePaths;
        item->type = type;
        item->content = paths;
        clipboard.push_back(std::move(item));
        clipboard.mAllowedOperations = operations;
    }
    GS_DragDrop::Info preview(const std::string& dbPath, GS_DragDrop::Session& session)
    {
        GS_DragDrop::Info info;
        captureLog([&] { info = find(dbPath)->getDropInfo(&session); });
        return info;
    }
    bool drop(const std::string& dbPath, GS_DragDrop::Session& session)
    {
        bool done = false;
        captureLog([&] { done = find(dbPath)->performDrop(&session); });
        return done;
    }

    ListEditor editor;
    fs::path folder, user, local;
    std::shared_ptr<GS_Presets::Database> database;
    ModulePresetList* list = nullptr;
};

// The sandbox tree:
//   User/Pads:  Pad.qvp (Alice, Warm), Glass.qvp (Alice, Warm), Soft.qvp (Bob, Cold)
//   User/Leads: Pad.qvp (Bob, Cold), Plain.qvp (no author, no bank), Host.fxp, ._Ghost.qvp
//   User/Leads/Deep: Saw.qvp (alice, Cold)
//   User/Pads2: Other.qvp (Zed, Far)          (a sibling whose name begins like "Pads")
//   Local: Factory.qvp (Carol, Warm)
class FolderKinds : public FolderSandbox {
public:
    void SetUp() override
    {
        makeFolders("folder-kinds");
        touch(user / "Pads" / "Pad.qvp", presetText("Alice", "Warm"));
        touch(user / "Pads" / "Glass.qvp", presetText("Alice", "Warm"));
        touch(user / "Pads" / "Soft.qvp", presetText("Bob", "Cold"));
        touch(user / "Leads" / "Pad.qvp", presetText("Bob", "Cold"));
        touch(user / "Leads" / "Plain.qvp", presetText("", ""));
        touch(user / "Leads" / "Host.fxp", "CcnK....FPCh#GS=Quorivane\n#cm=main\n");
        touch(user / "Leads" / "._Ghost.qvp", presetText("Ghost", ""));
        touch(user / "Leads" / "Deep" / "Saw.qvp", presetText("alice", "Cold"));
        touch(user / "Pads2" / "Other.qvp", presetText("Zed", "Far"));
        touch(local / "Factory.qvp", presetText("Carol", "Warm"));
        makeDatabase(generatedTagDefinition);
        list = &editor.makeList();
        captureLog([&] {
            list->setDatabase(database);
            list->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", local));
            list->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
            list->getRootFolder()->addChild(std::make_unique<PresetAuthorParentFolder>());
            list->getRootFolder()->addChild(std::make_unique<PresetFavouriteFolder>(0));
            for (std::int32_t mark = 1; mark <= 5; ++mark)
                list->getRootFolder()->addChild(std::make_unique<PresetFavouriteFolder>(mark));
            list->handleDatabaseStateChanged(*database, GS_Presets::Ready, false);
        });
        editor.recorder->take();
    }

    std::string authorOf(const fs::path& path) { return impl().loadMetaData(idOf(path))->author; }
    std::string bankOf(const fs::path& path) { return impl().loadMetaData(idOf(path))->bank; }
    std::optional<std::int32_t> markOf(const fs::path& path) { return impl().getFavourite(idOf(path)); }
    void mark(const fs::path& path, std::int32_t value) { impl().setFavourite(idOf(path), value); }
};

}  // namespace gs::test
