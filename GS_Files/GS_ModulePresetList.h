#pragma once
// The preset list of one module as far as the editor needs it today: which preset is current,
// a preset handed over from another thread to become current on the editor's next tick, the
// stepping and folder commands the editor's buttons run, and the browser preferences the list
// follows. Folders, rows and the preset database join it with the preset-list subsystem; until
// then stepping finds no preset and the folder commands only change their preferences.
//
// THREADS: the editor's thread, except setPendingPreset (any thread; the pending name is
// guarded by the list's recursive mutex and raised by an atomic flag).

#include "GS_Files/GS_PresetSave.h"
#include "GS_View/GS_PreferencesView.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class GS_ViewMan;
class GS_View_Interface;
namespace GS_Presets {
class Database;
}
class ModulePresetList;
struct PreferenceRecord;
namespace GS_Clipboard {
struct Item;
}
namespace GS_DragDrop {
class Session;
}

// The module name of the instance's main preset list: the one the wrappers' programs and the
// editor's preset commands go through.
inline constexpr const char* kPresetList = "Presets";

// The text before the first "/" of `name` (the whole text when it has none).
std::string moduleBaseName(const char* name);

// A preset file name split into preset name and extension at its last dot that is not its
// first character (no such dot: the whole text and an empty extension). Names shorter than 5
// characters are not split: false, `name` and `extension` untouched.
bool splitPresetFileName(const char* fileName, std::string& name, std::string& extension);

// The preference group of the preset browser's settings.
inline constexpr const char* kPresetBrowserGroup = "PresetBrowser";

// The preset browser's twelve preference records (group "PresetBrowser", module id 0, scope 1,
// options "NO", "YES"): "ShowJunk", "ShowEmptyFolders", "ShowTagInspector",
// "ShowPresetInspector", "Always Save Into User Folder", "Generational Save",
// "Duplicate Names Folder", "Scan On Startup", "Profile Preset Scan", "Slow Preset Scan",
// "Show Folder Icons", "Consolidate Library". [process lifetime]
constexpr std::int32_t kPresetBrowserPreferenceCount = 12;
const PreferenceRecord* presetBrowserPreferenceRecords();

// A boolean kept in step with one stored preference: option 1 of its record means true,
// option 0 false. The change callback hears every new value.
class PreferencesSyncedValue : public GS_View_IPreferenceListener {
public:
    PreferencesSyncedValue(const PreferenceRecord* descriptor, std::function<void(bool)> onChange);

    bool listensToPreference(const char* group, const char* key) override;
    // Takes `value` (the text of option 1 is true) and runs the change callback.
    void preferenceChanged(const char* key, const char* value) override;

    // The text that stands for `on`: option 1 or option 0 of the record.
    const char* textFor(bool on) const;

    bool value = false;
    const PreferenceRecord* descriptor;
    std::function<void(bool)> onChange;
};

// One preset a list shows: its name, its extension (with the leading ".") and the folder
// on disk that holds its file.
struct PresetListItem {
    std::string name;
    std::string extension;
    std::filesystem::path directory;

    // directory / name + extension.
    std::string getFullPath() const;
};

// A folder of a list's folder tree, known by its path in the preset database.
class PresetFolder {
public:
    explicit PresetFolder(std::string dbPath);
    virtual ~PresetFolder();
    PresetFolder(const PresetFolder&) = delete;
    PresetFolder& operator=(const PresetFolder&) = delete;

    const std::string& getDBPath() const { return dbPath; }
    // Takes the files of a drag into the folder. On success the paths of the files it made
    // are stored on the dropped item under the folder's database path (a list of paths). A
    // folder that holds no files of its own takes nothing: false.
    virtual bool performDrop(GS_DragDrop::Session* session);

private:
    std::string dbPath;
};

// A folder of preset files on disk.
class PresetFileFolder : public PresetFolder {
public:
    PresetFileFolder(std::string dbPath, std::filesystem::path directory);

    const std::filesystem::path& getDirectory() const { return directory; }
    // Whether the folder is still there (the user may have removed it meanwhile).
    bool directoryExists() const;
    // Copying dropped files joins the preset lists' own subsystem: until then nothing is
    // copied ("not built yet" once), false.
    bool performDrop(GS_DragDrop::Session* session) override;

private:
    std::filesystem::path directory;
};

class ModulePresetList {
public:
    // List kinds besides the instance's own lists (0 and 1).
    static constexpr std::int32_t kModuleStateKind = 2;  // one module's state
    static constexpr std::int32_t kTuningKind = 4;       // tuning files

    // A list of `moduleName` (kModuleStateKind or kTuningKind, say) for the editor of
    // `viewMan` (may be none). "ShowJunk" starts as the editor's store holds it.
    ModulePresetList(GS_ViewMan* viewMan, const char* moduleName, std::int32_t kind);
    virtual ~ModulePresetList();
    ModulePresetList(const ModulePresetList&) = delete;
    ModulePresetList& operator=(const ModulePresetList&) = delete;

    // Makes `name` with `extension` (a leading "." is added when missing) the current preset;
    // nothing while the list is busy.
    virtual void setCurrentPreset(const char* name, const char* extension, std::int64_t presetId, bool idGiven);
    // The list's timer step: a pending preset becomes current, then the view manager refreshes
    // every parameter and shows the new name.
    virtual void applyPendingPreset();
    // Hands a preset over for the next timer step. [any thread]
    void setPendingPreset(const char* name, const char* extension);
    bool isPresetPending() const { return pending.load(std::memory_order_acquire); }
    // The next (previous) preset is loaded into the engine: its row index, -1 when there is
    // none. No rows are listed yet, so -1.
    virtual std::int32_t loadNextPreset();
    virtual std::int32_t loadPreviousPreset();
    // Saves the instance's state as preset `name` into the list's target folder (GS_PresetSave.cpp):
    // a name holding one of " % * / : < = > ? \ | is refused with a message box; the rest is
    // trimmed of blanks at both ends. A file that exists is replaced as the view manager's
    // confirmOverwrite answers (2 overwrite, 1 keep a backup and overwrite, 0 cancel) unless
    // `noQuestion` is set. `exportOnly` keeps the saved file from becoming the current preset.
    // `folder` is a PresetSaveFolder, or none for the default save folder. Plug-in preset lists
    // (kinds 0 and 1) save through savePatch, a module's list (kind 2) writes the module's
    // state into its selected folder. True when the file was written; a failed save leaves an
    // existing file as it was.
    virtual bool savePreset(const char* name, std::int32_t noQuestion, std::int32_t exportOnly, void* folder);
    // Stores "ShowEmptyFolders" as "NO" (written to the file).
    virtual void hideEmptyFolders();
    // Stores the opposite of "ShowTagInspector" (written to the file).
    virtual void toggleShowTagInspector();
    // Rebuilds the list from the selected folder; no folders are listed yet.
    virtual void refreshSelectedFolder();
    // Looks for presets added or removed on disk since the last scan (the editor asks on its
    // first press and whenever its window becomes key). No folders are listed yet: only the
    // requests are counted.
    virtual void rescanIfNeeded();
    std::int32_t getRescanRequests() const { return rescanRequests; }

    const std::string& getModuleName() const { return moduleName; }
    std::int32_t getKind() const { return kind; }
    const std::string& getCurrentPresetName() const { return currentPresetName; }
    // With its leading "."; empty until a preset is chosen.
    const std::string& getCurrentPresetExtension() const { return currentPresetExtension; }
    void setBusy(bool on) { busy = on; }
    bool isBusy() const { return busy; }
    PreferencesSyncedValue& getShowJunk() { return showJunk; }

    // The state the list's preset database last reported (a GS_Presets::DatabaseState; 0,
    // closed, while the list has no database).
    std::int32_t getDatabaseState() const { return databaseState; }
    // The database reports its state; each report of the ready state tells the view manager
    // (its image loader waits for it).
    void handleDatabaseStateChanged(std::int32_t state);

    // --- saving presets (GS_PresetSave.cpp) ---
    // Writes the plug-in's state as preset `name` in the editor's save format (the editor
    // interface's preset flag) into `folder`, none: getDefaultSaveFolder. The saved name becomes
    // the current preset and the engine's "PCore" "PFile" (unless it is a ".repatch" export),
    // "PFold" the folder's database path; a failed write puts all three back as they were.
    virtual bool savePatch(const std::string& name, bool noQuestion, bool exportOnly, const PresetSaveFolder* folder);
    // The file `name` becomes in `folder` for the save format: 0 the bridge's own preset
    // extension, 3 ".nksf" / ".nksfx" (not written here: no path), 45 ".repatch", any other ".qvp".
    PresetSaveTarget makeSaveTarget(const std::string& name, const PresetSaveFolder& folder,
                                    std::int32_t saveFormat) const;
    // The folder a save without folder goes into: the selected folder, the current preset's
    // folder, the display root, "User", "Local", the first that is a folder on disk; with the
    // preference "Always Save Into User Folder" on (and not suspended) "User" instead of any
    // folder outside it. None when no folder qualifies.
    std::optional<PresetSaveFolder> getDefaultSaveFolder() const;
    // The file folder of database path `dbPath` ("/User/Halls"): its domain folder (see
    // getDomainFolders) with the components below it, when that directory exists. The root "/",
    // unknown domains and paths with "." or ".." components give none.
    std::optional<PresetSaveFolder> findSaveFolder(const std::string& dbPath) const;
    // The domain folders of the list: for plug-in presets "Local" (the machine's presets folder
    // of the product, when it exists) and "User" (the user's, made when missing); for a module's
    // list "Local", the module's folder. None without a view manager.
    std::vector<PresetSaveFolder> getDomainFolders() const;

    // Database paths of the selected folder, the folder shown as the browser's root and the
    // current preset's folder ("" none; "/" the root).
    void setSelectedFolderPath(const std::string& dbPath) { selectedFolderPath = dbPath; }
    const std::string& getSelectedFolderPath() const { return selectedFolderPath; }
    void setDisplayRootPath(const std::string& dbPath) { displayRootPath = dbPath; }
    const std::string& getDisplayRootPath() const { return displayRootPath; }
    const std::string& getCurrentFolderPath() const { return currentFolderPath; }
    // Suspends the "Always Save Into User Folder" rule (while the preset tagger is shown).
    void setNoUserFolderSave(bool on) { noUserFolderSave = on; }
    // The preset database whose rows a save keeps in step (none: no rows are written).
    void setSaveDatabase(std::shared_ptr<GS_Presets::Database> database) { saveDatabase = std::move(database); }

    // --- folders, shown presets and loading, as the info display uses them -----------------
    // The folder tree: the list owns its folders and finds them by database path (none for
    // an empty or unknown path).
    void addFolder(std::unique_ptr<PresetFolder> folder);
    PresetFolder* findFolder(const std::string& dbPath) const;
    // Selects `folder` (none: no folder); `refresh` rebuilds the shown presets from it.
    virtual void setSelectedFolder(PresetFolder* folder, bool refresh);
    // Writes the selected folder's database path into "PCore" "PFold", when the engine has
    // it and a folder is selected.
    virtual void sendSelectedFolderToAudioMan();
    // Makes `folder` (none: the whole tree) the root the browser shows.
    virtual void setDisplayRootFolder(PresetFolder* folder, bool refresh);
    // The presets the list shows, in list order.
    std::vector<PresetListItem>& getShownPresets() { return shownPresets; }
    // The shown preset that is current (same name and extension), or none.
    const PresetListItem* findCurrentPreset() const;
    // The shown preset whose full path is `path`, or none.
    const PresetListItem* findPresetForPath(const std::string& path) const;
    // Loads a shown preset: its file through loadPresetFile.
    virtual void loadPreset(const PresetListItem& item);
    // Loads the preset file at `path` into the instance. Reading preset files joins the
    // preset lists' own subsystem: until then the request is only kept ("not built yet" once).
    virtual void loadPresetFile(const std::string& path);
    const std::vector<std::string>& getPresetFileRequests() const { return presetFileRequests; }
    // Whether the first path of a dropped item is a preset this product and the list's module
    // load; a refusal is logged and shown in a message box.
    virtual bool checkDropCompatibility(const GS_Clipboard::Item& item);
    // The name of the module's preset folder (the drag sources title their drags with it).
    const std::string& getPresetFolderName() const { return presetFolderName; }
    void setPresetFolderName(const char* name) { presetFolderName = name != nullptr ? name : ""; }
    // The presets selected together in the browser, by full path.
    std::vector<std::string>& getMultiSelection() { return multiSelection; }
    void clearMultiSelection() { multiSelection.clear(); }

    // The string parameter the list writes its preset name into: index + 1, 0 when unbound.
    std::int32_t parameterIndexPlusOne = 0;
    bool parameterBound = false;

protected:
    GS_ViewMan* viewMan;

private:
    std::string moduleName;
    std::int32_t kind;
    std::string currentPresetName = "...";
    std::string currentPresetExtension;
    bool busy = false;
    std::int32_t databaseState = 0;
    std::int32_t rescanRequests = 0;
    std::recursive_mutex mutex;  // guards the pending name and extension
    std::string pendingName;
    std::string pendingExtension;
    std::atomic<bool> pending{false};
    PreferencesSyncedValue showJunk;

    // Saving (GS_PresetSave.cpp).
    // Kind 2: the module's state as `name`.qvp into the selected folder.
    bool saveModulePreset(const std::string& name);
    // The editor interface of the list's view manager, or none.
    GS_View_Interface* editorInterface() const;
    // Whether the display root is `folder` or one of its ancestors.
    bool displayRootCovers(const PresetSaveFolder& folder) const;
    std::string selectedFolderPath;
    std::string displayRootPath;
    std::string currentFolderPath;
    bool noUserFolderSave = false;
    std::shared_ptr<GS_Presets::Database> saveDatabase;
    std::vector<std::unique_ptr<PresetFolder>> folders;
    std::vector<PresetListItem> shownPresets;
    std::vector<std::string> presetFileRequests;
    std::string presetFolderName = "main";
    std::vector<std::string> multiSelection;
};

// The process-wide preset manager, which makes the editors' preset lists.
class GS_PresetManager {
public:
    using ListFactory = std::function<ModulePresetList*(GS_ViewMan* viewMan, const char* moduleName,
                                                        const char* moduleShortName, std::int32_t kind,
                                                        std::uint64_t extra)>;

    // Built on first use. [editor's thread]
    static GS_PresetManager& instance();

    // A new list owned by the caller, or none. Lists of module state are made by the preset
    // lists' own subsystem; until it is in, only an installed factory makes them.
    ModulePresetList* createModulePresetList(GS_ViewMan* viewMan, const char* moduleName, const char* moduleShortName,
                                             std::int32_t kind, std::uint64_t extra);
    // Installs `factory` (empty: none) and returns the one it replaces.
    ListFactory setListFactory(ListFactory factory);

private:
    GS_PresetManager() = default;
    ListFactory factory;
};
