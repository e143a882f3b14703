#pragma once
// Small pieces the preset-list tests share: a database state reported to a list the way its
// database reports it, and rows of a folder made up without a database.

#include "GS_Files/GS_ModulePresetList.h"
#include "presets/GS_PresetDatabase.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace gs::test {

// Tells `list` that its database is in `state`, through a scratch in-memory database that only
// stands in as the reporter.
inline void reportDatabaseState(ModulePresetList& list, std::int32_t state, bool report = false)
{
    GS_Presets::Database reporter(":memory:");
    list.handleDatabaseStateChanged(reporter, state, report);
}

// A row of `folder` for the preset file folderOnDisk / (name + extension).
inline PresetListItem makeRow(const std::string& name, const std::string& extension,
                              const std::filesystem::path& folderOnDisk, std::int64_t presetID = 0,
                              PresetFolder* folder = nullptr, const std::string& dbFolder = {})
{
    GS_Presets::PresetRow row;
    row.presetID = presetID;
    row.name = name;
    row.extension = extension;
    row.fsFolder = folderOnDisk.string();
    row.dbFolder = dbFolder;
    return PresetListItem(std::move(row), folder);
}

// A plain preset list that counts the editor's requests to look for changes on disk (and
// still looks).
class RescanCountingList : public ModulePresetList {
public:
    using ModulePresetList::ModulePresetList;
    void rescanIfNeeded() override
    {
        ++rescanRequests;
        ModulePresetList::rescanIfNeeded();
    }
    // The requests `list` (one of these) has heard; -1 for another kind of list.
    static std::int32_t requestsOf(const ModulePresetList* list)
    {
        const auto* counting = dynamic_cast<const RescanCountingList*>(list);
        return counting != nullptr ? counting->rescanRequests : -1;
    }
    std::int32_t rescanRequests = 0;
};

}  // namespace gs::test
