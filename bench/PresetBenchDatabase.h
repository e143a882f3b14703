#pragma once
// The preset benchmarks' database and lists: a database file in a benchmark's folder, made
// ready over the folders the benchmark wrote, and a list whose tree its folder cache gives.
// Whatever cannot be made ends the process, since no benchmark can run without it.

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetManager.h"
#include "GS_View/GS_View_Interface.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetSchema.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace gs::bench {

// "Quorivane_Presets.presetsdb" in `path` with the tables and the globals, the root "/<name>"
// over path / name for each of `roots`, and as "tagsDB" the tags database `tagsFile` with its
// description loaded (none given: an empty one in memory).
inline std::shared_ptr<GS_Presets::Database> makeBenchDatabase(const std::filesystem::path& path,
                                                               std::initializer_list<const char*> roots = {"Local",
                                                                                                           "User"},
                                                               const std::filesystem::path& tagsFile = {})
{
    auto database = std::make_shared<GS_Presets::Database>((path / "Quorivane_Presets.presetsdb").string());
    GS_Presets::Database::Impl& impl = *database->impl;
    impl.connection.execute(GS_Presets::schema::presetsTables);
    GS_Presets::schema::createGlobals(impl.connection, 1);
    if (tagsFile.empty()) {
        impl.connection.execute("ATTACH DATABASE ':memory:' AS tagsDB;");
    } else {
        GS_Sqlite::Statement attach(impl.connection, "ATTACH DATABASE ?1 AS tagsDB;");
        attach.bind(1, tagsFile.string());
        attach.step();
        impl.tagDescription.load(impl.connection);
    }
    for (const char* root : roots) impl.addRootFolder(std::string("/") + root, (path / root).string());
    return database;
}

// The database ready, its folder cache made from the folders on disk.
inline void makeReady(GS_Presets::Database::Impl& impl)
{
    impl.state = GS_Presets::Ready;
    if (!impl.recreateFolderCache()) std::abort();
}

// One database folder "<name>" over path / name under the list's root for each of `roots`,
// then the tree read.
inline void addDatabaseFolders(ModulePresetList& list, const std::filesystem::path& path,
                               std::initializer_list<const char*> roots = {"Local", "User"})
{
    for (const char* root : roots) list.getRootFolder()->addChild(std::make_unique<PresetDBFolder>(root, path / root));
    list.rescanFolderTree();
}

// A list "Presets" of kind 0, without a view manager, over `database` with its database
// folders (addDatabaseFolders).
inline std::unique_ptr<ModulePresetList> makeDatabaseList(const std::shared_ptr<GS_Presets::Database>& database,
                                                          const std::filesystem::path& path,
                                                          std::initializer_list<const char*> roots = {"Local", "User"})
{
    auto list = std::make_unique<ModulePresetList>(nullptr, "Presets", 0);
    list->setDatabase(database);
    addDatabaseFolders(*list, path, roots);
    return list;
}

// The list "Presets" (kind 0) opened through the editor interface `view` as the preset views
// find it, made a plain list rather than the preset manager's.
inline ModulePresetList* openPresetList(GS_View_Interface& view)
{
    GS_PresetManager::ListFactory earlier = GS_PresetManager::instance().setListFactory(
        [](GS_ViewMan* owner, const char* name, const char*, std::int32_t kind, std::uint64_t) {
            return new ModulePresetList(owner, name, kind);
        });
    view.openPresetManager("Presets", "Presets", 0, 0);
    GS_PresetManager::instance().setListFactory(std::move(earlier));
    ModulePresetList* list = view.findModulePresetList("Presets");
    if (list == nullptr) std::abort();
    return list;
}

}  // namespace gs::bench
