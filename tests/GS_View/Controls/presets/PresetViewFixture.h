#pragma once
// The preset views over a real preset list: an editor over the product engine (the list
// fixture's), the list "Presets" opened through the editor interface as the views find it, a
// ready database of the roots "Local" and "User" in the test's own folder, preset files of the
// engine's own state with their rows, and the views placed under the view manager's root.

#include "GS_Files/GS_PresetManager.h"
#include "GS_View/Controls/presets/GS_View_PresetManager.h"
#include "GS_View/Controls/presets/GS_View_PresetSelector.h"
#include "GS_View/GS_Colour.h"
#include "tests/GS_Files/PresetListFixture.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/support/GS_PresetGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace gs::test {

class PresetViewSandbox {
public:
    PresetViewSandbox()
    {
        folder = makeTempDir("preset-views");
        local = folder / "Local";
        user = folder / "User";
        std::filesystem::create_directories(local);
        std::filesystem::create_directories(user);
        editor = std::make_unique<ListEditor>();
        captureLog([&] {
            const std::vector<std::uint8_t> state = editor->view->setModuleSelect("Presets");
            presetText.assign(state.begin(), state.end());
        });
        const PreferenceRecord* records = presetBrowserPreferenceRecords();
        captureLog([&] {
            for (std::int32_t i = 0; i < kPresetBrowserPreferenceCount; ++i)
                editor->viewMan->setPreference(kPresetBrowserGroup, records[i].key, records[i].defaultValue, 0, 1, false);
        });
        database = makePresetDatabase({{"/Local", local}, {"/User", user}}, generatedTagDefinition);
        list = openList("Presets", "main", 0, 0);  // as the editor opens it
    }
    ~PresetViewSandbox()
    {
        // The lists leave the database's delegates; the editor interface deletes them.
        captureLog([&] {
            for (ModulePresetList* made : opened) made->setDatabase(nullptr);
        });
    }

    // A list opened through the editor interface (the preset manager's factory replaced by a
    // plain list, whose creation arguments are recorded), over the sandbox's database.
    ModulePresetList* openList(const char* name, const char* shortName, std::int32_t kind, std::uint64_t extra)
    {
        GS_PresetManager::ListFactory earlier = GS_PresetManager::instance().setListFactory(
            [this](GS_ViewMan* owner, const char* module, const char* shortModule, std::int32_t listKind,
                   std::uint64_t listExtra) {
                made.push_back(std::string(module) + "|" + shortModule + "|" + std::to_string(listKind) + "|" +
                               std::to_string(listExtra));
                auto* created = new ModulePresetList(owner, module, listKind, shortModule);
                created->maxNameLength = listExtra;
                return created;
            });
        captureLog([&] { editor->view->openPresetManager(name, shortName, kind, extra); });
        GS_PresetManager::instance().setListFactory(std::move(earlier));
        ModulePresetList* created = editor->view->findModulePresetList(name);
        if (created != nullptr && kind == 0) attach(*created);
        return created;
    }
    void attach(ModulePresetList& target)
    {
        opened.push_back(&target);
        target.setDatabase(database);
        target.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", local));
        target.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
        captureLog([&] {
            database->impl->recreateFolderCache();
            target.handleDatabaseStateChanged(*database, GS_Presets::Ready, false);
        });
    }

    // `count` presets "P000" … in the database folder `dbFolder` of "User" ("/User/Pads"); the
    // folder is read again afterwards.
    void presets(const std::string& dbFolder, int count, const std::string& prefix = "P")
    {
        const std::filesystem::path directory = directoryOf(dbFolder);
        std::filesystem::create_directories(directory);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%03d", prefix.c_str(), i);
            touch(directory / (std::string(name) + ".qvp"), presetText);
            insertRow(*database, name, dbFolder);
        }
        captureLog([&] { database->impl->recreateFolderCache(); });
    }
    // An empty folder of "User".
    void folderOnly(const std::string& dbFolder)
    {
        std::filesystem::create_directories(directoryOf(dbFolder));
        captureLog([&] { database->impl->recreateFolderCache(); });
    }
    std::filesystem::path directoryOf(const std::string& dbFolder) const
    {
        return dbFolder.size() > 6 ? user / dbFolder.substr(6) : user;
    }
    // Reads the folder tree again and selects `dbFolder`.
    void show(const std::string& dbFolder)
    {
        captureLog([&] {
            list->rescanFolderTree();
            list->setSelectedFolder(list->findFolder(dbFolder), false);
        });
    }
    // The scan state other processes see in the database (0: no scan running).
    void setScanState(int scan)
    {
        database->impl->connection.execute("UPDATE main.globals SET scan=" + std::to_string(scan) + ";");
    }
    void setState(GS_Presets::DatabaseState state)
    {
        database->impl->state = state;
        captureLog([&] { list->handleDatabaseStateChanged(*database, state, false); });
    }

    template <typename View>
    View* place(const GS_Rect& bounds)
    {
        View* view = nullptr;
        captureLog([&] {
            GS_Rect rect = bounds;
            view = static_cast<View*>(View::create(editor->viewMan.get(), &rect));
            editor->viewMan->addControl(view, nullptr);
        });
        return view;
    }
    GS_Colour* colour(const char* name, std::uint32_t packed)
    {
        auto* made = new GS_Colour(editor->viewMan.get(), name, packed);
        captureLog([&] { editor->viewMan->addColour(made); });
        return made;
    }
    // The numbered messages heard since the last call, "<number> <value> <text>".
    std::vector<std::string> heard() { return editor->recorder->take(); }

    std::filesystem::path folder, local, user;
    std::string presetText;
    std::unique_ptr<ListEditor> editor;
    std::shared_ptr<GS_Presets::Database> database;
    ModulePresetList* list = nullptr;
    std::vector<ModulePresetList*> opened;
    std::vector<std::string> made;  // "module|short|kind|extra" of each list the factory made
};

inline vec2 at(float x, float y) { return {x, y}; }

}  // namespace gs::test
