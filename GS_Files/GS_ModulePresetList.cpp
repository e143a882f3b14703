#include "GS_Files/GS_ModulePresetList.h"

#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_NotBuiltYet.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "ObjectLibrary/GS_Preferences.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"

#include <cstring>
#include <system_error>

namespace {

const PreferenceRecord& recordOf(const char* key)
{
    const PreferenceRecord* records = presetBrowserPreferenceRecords();
    for (std::int32_t i = 0; i < kPresetBrowserPreferenceCount; ++i)
        if (std::strcmp(records[i].key, key) == 0) return records[i];
    return records[0];
}

}  // namespace

std::string moduleBaseName(const char* name)
{
    if (name == nullptr) return {};
    const char* slash = std::strchr(name, '/');
    return slash != nullptr ? std::string(name, slash) : std::string(name);
}

bool splitPresetFileName(const char* fileName, std::string& name, std::string& extension)
{
    if (fileName == nullptr) return false;
    const std::string text(fileName);
    if (text.size() < 5) return false;
    // A leading dot belongs to the name: ".abcd" is a name without extension.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        name = text;
        extension.clear();
    } else {
        name = text.substr(0, dot);
        extension = text.substr(dot + 1);
    }
    return true;
}

const PreferenceRecord* presetBrowserPreferenceRecords()
{
    static const PreferenceRecord* const table = [] {
        const struct {
            const char* key;
            const char* defaultValue;
        } rows[kPresetBrowserPreferenceCount] = {
            {"ShowJunk", "NO"},
            {"ShowEmptyFolders", "NO"},
            {"ShowTagInspector", "YES"},
            {"ShowPresetInspector", "YES"},
            {"Always Save Into User Folder", "YES"},
            {"Generational Save", "YES"},
            {"Duplicate Names Folder", "NO"},
            {"Scan On Startup", "YES"},
            {"Profile Preset Scan", "NO"},
            {"Slow Preset Scan", "NO"},
            {"Show Folder Icons", "YES"},
            {"Consolidate Library", "NO"},
        };
        auto* records = new PreferenceRecord[kPresetBrowserPreferenceCount]{};  // lives with the process
        for (std::int32_t i = 0; i < kPresetBrowserPreferenceCount; ++i) {
            copyTextField(records[i].group, kPresetBrowserGroup);
            copyTextField(records[i].key, rows[i].key);
            copyTextField(records[i].defaultValue, rows[i].defaultValue);
            records[i].id = 0;
            records[i].scope = 1;
            records[i].options = noYesOptions;
            records[i].optionCount = noYesOptionCount;
        }
        return records;
    }();
    return table;
}

// --- PreferencesSyncedValue ----------------------------------------------------------------------

PreferencesSyncedValue::PreferencesSyncedValue(const PreferenceRecord* record, std::function<void(bool)> callback)
    : descriptor(record), onChange(std::move(callback))
{
}

bool PreferencesSyncedValue::listensToPreference(const char* group, const char* key)
{
    return descriptor != nullptr && group != nullptr && key != nullptr && std::strcmp(group, descriptor->group) == 0 &&
           std::strcmp(key, descriptor->key) == 0;
}

void PreferencesSyncedValue::preferenceChanged(const char*, const char* text)
{
    value = text != nullptr && std::strcmp(text, textFor(true)) == 0;
    if (onChange) onChange(value);
}

const char* PreferencesSyncedValue::textFor(bool on) const
{
    const std::int32_t option = on ? 1 : 0;
    if (descriptor == nullptr || descriptor->options == nullptr || descriptor->optionCount <= option)
        return on ? "YES" : "NO";
    return descriptor->options[option].c_str();
}

// --- ModulePresetList ----------------------------------------------------------------------------

ModulePresetList::ModulePresetList(GS_ViewMan* owner, const char* name, std::int32_t listKind)
    : viewMan(owner), moduleName(name != nullptr ? name : ""), kind(listKind),
      showJunk(&recordOf("ShowJunk"), nullptr)
{
    if (viewMan == nullptr) return;
    const char* stored = viewMan->getPreference(kPresetBrowserGroup, "ShowJunk", 0);
    showJunk.value = stored != nullptr && std::strcmp(stored, showJunk.textFor(true)) == 0;
}

// The editor interface may delete its lists after the view manager is gone: nothing of the
// view manager is touched here.
ModulePresetList::~ModulePresetList() = default;

void ModulePresetList::setCurrentPreset(const char* name, const char* extension, std::int64_t, bool)
{
    if (busy) return;
    currentPresetName = name != nullptr ? name : "";
    const std::string ext = extension != nullptr ? extension : "";
    currentPresetExtension = ext.empty() || ext.front() == '.' ? ext : "." + ext;
}

void ModulePresetList::setPendingPreset(const char* name, const char* extension)
{
    const std::lock_guard lock(mutex);
    pendingName = name != nullptr ? name : "";
    pendingExtension = extension != nullptr ? extension : "";
    pending.store(true, std::memory_order_release);
}

void ModulePresetList::applyPendingPreset()
{
    if (!pending.load(std::memory_order_acquire)) return;
    std::string name;
    std::string extension;
    {
        const std::lock_guard lock(mutex);
        name = pendingName;
        extension = pendingExtension;
        pending.store(false, std::memory_order_release);
    }
    setCurrentPreset(name.c_str(), extension.c_str(), 0, false);
    if (viewMan != nullptr) {
        viewMan->scheduleParameterRefresh();
        viewMan->handlePresetNameChanged();
    }
}

void ModulePresetList::handleDatabaseStateChanged(std::int32_t state)
{
    databaseState = state;
    if (state == GS_Presets::Ready && viewMan != nullptr) viewMan->setPresetDatabaseReady();
}

std::int32_t ModulePresetList::loadNextPreset() { return -1; }
std::int32_t ModulePresetList::loadPreviousPreset() { return -1; }

void ModulePresetList::hideEmptyFolders()
{
    if (viewMan != nullptr) viewMan->setPreference(kPresetBrowserGroup, "ShowEmptyFolders", "NO", 0, 1, true);
}

void ModulePresetList::toggleShowTagInspector()
{
    if (viewMan == nullptr) return;
    const char* shown = viewMan->getPreferenceOrDefault(kPresetBrowserGroup, "ShowTagInspector", 0, "YES", 1);
    const bool on = shown != nullptr && std::strcmp(shown, "YES") == 0;
    viewMan->setPreference(kPresetBrowserGroup, "ShowTagInspector", on ? "NO" : "YES", 0, 1, true);
}

void ModulePresetList::refreshSelectedFolder() {}

void ModulePresetList::rescanIfNeeded() { ++rescanRequests; }

// --- folders, shown presets and loading ----------------------------------------------------------

std::string PresetListItem::getFullPath() const { return (directory / (name + extension)).string(); }

PresetFolder::PresetFolder(std::string path) : dbPath(std::move(path)) {}

PresetFolder::~PresetFolder() = default;

bool PresetFolder::performDrop(GS_DragDrop::Session*) { return false; }

PresetFileFolder::PresetFileFolder(std::string dbPath, std::filesystem::path folder)
    : PresetFolder(std::move(dbPath)), directory(std::move(folder))
{
}

bool PresetFileFolder::directoryExists() const
{
    std::error_code error;
    return !directory.empty() && std::filesystem::is_directory(directory, error);
}

bool PresetFileFolder::performDrop(GS_DragDrop::Session*)
{
    GS_NOT_BUILT_YET("PresetFileFolder::performDrop");
    return false;
}

void ModulePresetList::addFolder(std::unique_ptr<PresetFolder> folder)
{
    if (folder != nullptr) folders.push_back(std::move(folder));
}

PresetFolder* ModulePresetList::findFolder(const std::string& dbPath) const
{
    if (dbPath.empty()) return nullptr;
    for (const auto& folder : folders)
        if (folder->getDBPath() == dbPath) return folder.get();
    return nullptr;
}

void ModulePresetList::setSelectedFolder(PresetFolder* folder, bool refresh)
{
    selectedFolderPath = folder != nullptr ? folder->getDBPath() : std::string();
    if (refresh) refreshSelectedFolder();
}

void ModulePresetList::sendSelectedFolderToAudioMan()
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (editor == nullptr || selectedFolderPath.empty()) return;
    if (const GS_parameter* folder = editor->findParameter("PCore", "PFold"))
        setStringParameter(editor, folder, selectedFolderPath.c_str());
}

void ModulePresetList::setDisplayRootFolder(PresetFolder* folder, bool)
{
    displayRootPath = folder != nullptr ? folder->getDBPath() : std::string();
}

const PresetListItem* ModulePresetList::findCurrentPreset() const
{
    for (const PresetListItem& item : shownPresets)
        if (item.name == currentPresetName && item.extension == currentPresetExtension) return &item;
    return nullptr;
}

const PresetListItem* ModulePresetList::findPresetForPath(const std::string& path) const
{
    for (const PresetListItem& item : shownPresets)
        if (item.getFullPath() == path) return &item;
    return nullptr;
}

void ModulePresetList::loadPreset(const PresetListItem& item) { loadPresetFile(item.getFullPath()); }

void ModulePresetList::loadPresetFile(const std::string& path)
{
    presetFileRequests.push_back(path);
    GS_NOT_BUILT_YET("ModulePresetList::loadPresetFile");
}

bool ModulePresetList::checkDropCompatibility(const GS_Clipboard::Item& item)
{
    const auto* paths = item.paths();
    if (paths == nullptr || paths->empty()) {
        GS_STD::printf("checkDropCompatibility: the dropped item holds no file");
        return false;
    }
    const std::string product = viewMan != nullptr ? viewMan->getProcessDescription().sub : "";
    const GS_Parser::PresetTypeCheck check =
        GS_Parser::scanPresetTypeOfFile(boost::filesystem::path(paths->front().string()), product, presetFolderName);
    if (check.status == 0) return true;
    GS_STD::printf("checkDropCompatibility: %s refused (%d %s)", paths->front().string().c_str(), check.status,
                   check.detail.c_str());
    if (viewMan != nullptr)
        viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(
            viewMan, "Incompatible Preset", "This preset was not made for this product or module."));
    return false;
}

// --- GS_PresetManager ----------------------------------------------------------------------------

GS_PresetManager& GS_PresetManager::instance()
{
    static GS_PresetManager manager;
    return manager;
}

ModulePresetList* GS_PresetManager::createModulePresetList(GS_ViewMan* viewMan, const char* moduleName,
                                                           const char* moduleShortName, std::int32_t kind,
                                                           std::uint64_t extra)
{
    return factory ? factory(viewMan, moduleName, moduleShortName, kind, extra) : nullptr;
}

GS_PresetManager::ListFactory GS_PresetManager::setListFactory(ListFactory replacement)
{
    ListFactory previous = std::move(factory);
    factory = std::move(replacement);
    return previous;
}
