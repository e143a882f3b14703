// The multi-selection of a preset list: the full paths of the rows selected together in the
// browser, which the list's file operations and the preset views work on.
#include "GS_Files/GS_ModulePresetList.h"

#include <filesystem>

const PresetListItem* ModulePresetList::findPresetForPath(const std::string& path) const
{
    const std::filesystem::path file(path);
    const std::filesystem::path stem = file.stem();
    const std::filesystem::path extension = file.extension();
    const std::filesystem::path directory = file.parent_path();
    for (const PresetListItem& item : shownPresets)
        if (std::filesystem::path(item.getName()) == stem && std::filesystem::path(item.getExtension()) == extension &&
            std::filesystem::path(item.getRow().fsFolder.string()) == directory)
            return &item;
    return nullptr;
}

std::vector<PresetListItem> ModulePresetList::getSelectedPresets() const
{
    std::vector<PresetListItem> selected;
    for (const std::string& path : multiSelection)
        if (const PresetListItem* item = findPresetForPath(path)) selected.push_back(*item);
    return selected;
}

void ModulePresetList::selectAll()
{
    multiSelection.clear();
    for (const PresetListItem& item : shownPresets) multiSelection.push_back(item.getFullPath());
    send(GS_Message::kPresetSelectionChanged, 0, this);
}

void ModulePresetList::removeFromSelection(const PresetListItem* item)
{
    if (item == nullptr) return;
    multiSelection.remove(item->getFullPath());
    send(GS_Message::kPresetSelectionChanged, 0, this);
}

void ModulePresetList::dropLastSelected()
{
    if (multiSelection.empty()) return;
    multiSelection.pop_back();
    send(GS_Message::kPresetSelectionChanged, 0, this);
}

void ModulePresetList::clearSelection()
{
    multiSelection.clear();
    send(GS_Message::kPresetSelectionChanged, 0, this);
}
