#pragma once
// The preset list of one module in one editor: the controller behind every preset view. It
// keeps the module's folder tree, the rows of the selected folder, the multi-selection, the
// current preset with its restore point and the browser preferences, and follows three
// sources of change, each turned into numbered editor messages (GS_Message):
//   - the preset database, as one of its delegates (called from the database's timer);
//   - the file system, as the listener of an observer (lists without database);
//   - the engine's report of a changed preset, handed over as a pending preset from any thread
//     and applied on the editor's next tick (the list is a timer client of its view manager,
//     parked while nothing is handed over and woken by the hand-over).
// A change a list learns of is passed on to the other lists of its database ("the lists"),
// except while the database is itself telling every list of a state change.
//
// THREADS: the editor's thread, except setPendingPreset (any thread; the pending name is
// guarded by the list's recursive mutex and raised by an atomic flag).

#include "GS_Files/GS_PresetFolder.h"
#include "GS_Files/GS_PresetManager.h"
#include "GS_Files/GS_PresetSave.h"
#include "GS_Files/GS_PresetSelection.h"
#include "GS_View/GS_EditorPresetList.h"
#include "GS_View/GS_PresetBrowserPreferences.h"
#include "GS_View/GS_PreferencesView.h"
#include "GlimmersetFrame/GS_TimerClient.h"
#include "archives/GS_FilesystemObserver.h"
#include "presets/GS_PresetDatabase.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class GS_ViewMan;
class GS_View_Interface;
struct PreferenceRecord;
namespace GS_Clipboard {
struct Item;
}
namespace GS_DragDrop {
class Session;
}

// The text before the first "/" of `name` (the whole text when it has none).
std::string moduleBaseName(const char* name);

// The twelve browser preferences of a list, in the order of presetBrowserPreferenceRecords.
struct PresetBrowserPreferences {
    PresetBrowserPreferences(GS_ViewMan* viewMan, std::function<void(bool)> onShowJunkChanged);

    PreferencesSyncedValue showJunk;
    PreferencesSyncedValue showEmptyFolders;
    PreferencesSyncedValue showTagInspector;
    PreferencesSyncedValue showPresetInspector;
    PreferencesSyncedValue alwaysSaveIntoUserFolder;
    PreferencesSyncedValue generationalSave;
    PreferencesSyncedValue duplicateNamesFolder;
    PreferencesSyncedValue scanOnStartup;
    PreferencesSyncedValue profilePresetScan;
    PreferencesSyncedValue slowPresetScan;
    PreferencesSyncedValue showFolderIcons;
    PreferencesSyncedValue consolidateLibrary;
};

// The level preference of the folder tree ("PresetManager", "Folder Expansion Level", module
// id 1) and its options, in order.
inline constexpr const char* kPresetManagerGroup = "PresetManager";
inline constexpr const char* kFolderExpansionKey = "Folder Expansion Level";
extern const char* const folderExpansionLevels[7];  // ends with an empty entry
// The level a stored text means: none 1; an option its index; else a decimal number (-1 with
// characters after it); anything above 4 is 999 (every level).
std::int32_t folderExpansionLevelOf(const char* stored);

class ModulePresetList : public GS_EditorPresetList,
                         public GS_Presets::DatabaseUpdatesDelegate,
                         public GS_FilesystemObserver::Listener,
                         public GS_TimerClient {
public:
    // What the list had current when the browser was shown: the preset, its row's folder and the
    // module's state.
    struct RestorePoint {
        std::string name;
        std::string extension;
        std::string folderPath;
        std::int64_t presetID = 0;
        bool hasPresetID = false;
        std::vector<std::uint8_t> state;
    };

    // While one lives, the list's own writes of the current preset to the engine are not taken
    // back as reports of a changed preset.
    class EchoScope {
    public:
        explicit EchoScope(ModulePresetList& list) : list(list) { ++list.echoCount; }
        ~EchoScope() { --list.echoCount; }
        EchoScope(const EchoScope&) = delete;
        EchoScope& operator=(const EchoScope&) = delete;

    private:
        ModulePresetList& list;
    };

    // A list of `moduleName` (kModuleStateKind or kTuningKind, say) for the editor of
    // `viewMan` (may be none), a timer client of it until the list goes or the view manager
    // does. The tree is an empty root "/"; the preferences start as the editor's store holds
    // them.
    ModulePresetList(GS_ViewMan* viewMan, const char* moduleName, std::int32_t kind,
                     const char* moduleShortName = nullptr);
    ~ModulePresetList() override;
    ModulePresetList(const ModulePresetList&) = delete;
    ModulePresetList& operator=(const ModulePresetList&) = delete;

    // The view manager is being deleted: the list leaves it and its preference entries and from
    // then on sends nothing.
    void detachViewMan() override;

    // --- the preset database ---------------------------------------------------------------------
    // Takes `database` (none: none) as the list's database: the list joins its delegates (and
    // leaves those of the one it held).
    void setDatabase(std::shared_ptr<GS_Presets::Database> database);
    const std::shared_ptr<GS_Presets::Database>& getDatabase() const { return database; }
    // The database is there and in a state that answers queries (scanning or ready).
    bool databaseUsable() const;
    // The database's Impl while it can answer questions (see databaseUsable); none otherwise.
    GS_Presets::Database::Impl* usableDatabase() const;
    // The database's Impl while it is Ready (no scan running); none otherwise.
    GS_Presets::Database::Impl* readyDatabase() const;
    // The database is ready and no scan runs in any process (its stored scan state is 0 or 3):
    // the menus' writing entries need it.
    bool noScanRunning() const;
    // The state the list's preset database last reported (a GS_Presets::DatabaseState; 0,
    // closed, while nothing was reported).
    std::int32_t getDatabaseState() const override { return databaseState; }
    // Whether the list has taken in all its database has to tell for now: it has heard the
    // database ready, no scan, folder rebuild or owed rescan is under way there, and no preset
    // waits for the next tick. A list without database is settled.
    bool isSettled() const override;
    // The observer of a list without database; its events reach the list.
    void setObserver(std::shared_ptr<GS_FilesystemObserver::Observer> observer);

    void handleDatabaseStateChanged(GS_Presets::Database& database, int state, bool report) override;
    void handlePresetsChanged(GS_Presets::Database& database) override;
    void handlePresetListChanged(GS_Presets::Database& database) override;
    void handlePresetFoldersChanged(GS_Presets::Database& database, bool rescan) override;
    void handlePresetTagChanged(GS_Presets::Database& database) override;
    void handlePresetMetaDataChanged(GS_Presets::Database& database, GS_PresetMetaDataType type) override;
    void handleSearchListChanged(GS_Presets::Database& database) override;
    void handleSearchItemChanged(GS_Presets::Database& database) override;
    void handleDatabaseClosing(GS_Presets::Database& database) override;
    void handlePresetsInstalled(GS_Presets::Database& database) override;
    // The full update on the ready state: rescan, expansion level, selection, current row.
    void handleDatabaseReady(bool report);
    // What the "ShowJunk" preference's change does: every count and the shown rows follow.
    void handleShowJunkChanged(bool on);

    // --- file events (a list without database) ----------------------------------------------------
    void fileCreated(const std::string& path, int kind) override;
    void fileRemoved(const std::string& path, int kind) override;
    void fileModified(const std::string& path, int kind) override;
    void fileRenamed(const std::string& oldPath, const std::string& newPath, int kind) override;
    void fileMoved(const std::string& oldPath, const std::string& newPath, int kind) override;
    void beginEvents() override;
    void endEvents(bool rescan) override;

    // Tells this list, or with a database the lists of the database: every registered list, or
    // only this one while the database is telling its lists of a state change.
    void tellLists(const std::function<void(ModulePresetList&)>& call);
    // Tells every list of the database (this one alone without a database), whatever the
    // database is doing.
    void tellEveryList(const std::function<void(ModulePresetList&)>& call);
    // What the delegate operations do, with or without a database.
    void presetsChanged();
    void presetListChanged();
    void presetFoldersChanged(bool rescan);

    // --- the current preset -------------------------------------------------------------------
    // Makes `name` with `extension` (a leading "." is added when missing) the current preset,
    // finds its presetID and its row and selects the row; the first call records the restore
    // point. Nothing while an EchoScope lives.
    void setCurrentPreset(const char* name, const char* extension, std::int64_t presetId, bool idGiven) override;
    // The shown row of the current preset (same name and extension, and the same presetID when
    // one is known) with its index in `index` (-1 when none).
    const PresetListItem* findCurrentPreset(std::int32_t* index = nullptr) const;
    // Sends 'F' (value 1 with `flag`) and, for the list "Presets", '?'.
    void notifyPresetChanged(bool flag);
    void setRestorePoint();
    void resetRestorePoint(std::unique_ptr<RestorePoint> point);
    const RestorePoint* getRestorePoint() const { return restorePoint.get(); }
    std::int64_t getCurrentPresetID() const { return currentPresetID; }
    bool hasCurrentPresetID() const { return hasPresetID; }

    // The timer step: applyPendingPreset; with nothing pending the list then parks itself
    // (GS_ViewMan::parkTimerClient) until setPendingPreset wakes it.
    bool timerTick() override;
    // A pending preset becomes current, then the view manager refreshes every parameter and
    // shows the new name.
    virtual void applyPendingPreset();
    // Hands a preset over for the next timer step and wakes the list's parked timer step.
    // [any thread]
    void setPendingPreset(const char* name, const char* extension) override;
    bool isPresetPending() const { return pending.load(std::memory_order_acquire); }

    // --- the folder tree -----------------------------------------------------------------------
    PresetFolder* getRootFolder() const { return rootFolder.get(); }
    // A new empty tree; the selected folder and the display root become "/".
    PresetRootFolder* createRootFolder();
    // The folder of a database path in the tree (the root for "/"), or none.
    PresetFolder* findFolder(const std::string& dbPath) const;
    // The folder a list opens on in `domain`: the domain itself, or, when it holds no presets of
    // its own but has sub-folders, its first sub-folder whose name begins with "Factory" and that
    // holds presets, else its first sub-folder that holds presets.
    static PresetFolder* openingFolder(PresetFolder& domain);
    // Selects openingFolder(domain). While the database has not read the presets yet, the
    // choice is made again when it is first ready, unless another folder was selected by then.
    void openOnDomain(PresetFolder& domain);
    // The expansion level stored for the folder tree, and that level applied to the tree.
    std::int32_t getFolderExpansionLevel() const;
    void applyFolderExpansionLevel(std::int32_t level);
    // Opens the folders of these database paths that the tree holds, and those of them that
    // the database builds when it is next ready: what an earlier editor left open.
    void expandAgain(std::vector<std::string> paths);
    // The database paths of the open folders below the root.
    std::vector<std::string> expandedFolderPaths();
    // Re-reads the file folders below "Local" and "User" (from the database's folder cache, or
    // the disk without a database) and keeps expanded folders expanded.
    void rescanFolderTree();
    // The file folders "Local" and "User" of the tree, those there are, in that order.
    std::vector<PresetFileFolder*> collectDomainFolders() const;
    // One row of the folder tree view: a folder and its indent.
    struct FolderRow {
        std::int32_t indent = 0;
        PresetFolder* folder = nullptr;
    };
    // The rows the folder tree view shows under the display root: the root's subtree indented
    // from it (a collapsed display root is expanded), then, below a deeper display root, the
    // other top-level folders that are not file folders with their visible sub-folders, each at
    // its own level. A folder "Junk" gets no row while "ShowJunk" is off. None while the display
    // root is not in the tree.
    std::vector<FolderRow> collectVisibleFolders(bool includeCollapsed);
    // The same rows into `rows` (emptied first): a view that collects them on every paint keeps
    // one vector and allocates nothing once it is large enough.
    void collectVisibleFolders(std::vector<FolderRow>& rows, bool includeCollapsed);
    // One step of the lazy recount of folder counts, called on every tick of the folder tree
    // view: with the database ready, stale folders whose rows were shown are recounted until
    // kCountSlice has passed. The recount ends (state 0) once no shown stale folder is left to
    // count: a stale folder that is not shown waits for the view, which asks for a recount
    // (state 1) when it draws a stale row, so that an idle tick walks no rows. True when a
    // folder was recounted.
    bool updateFolderCounts(bool enabled);
    // Whether a recount is requested or running over a ready database: what updateFolderCounts
    // needs, besides being enabled, to have work.
    bool recountRunnable() const;
    static constexpr std::chrono::milliseconds kCountSlice{10};
    // The clock the recount measures its slice with (empty: the steady clock).
    void setCountClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock);
    // Folders are about to leave the tree: the rows a running recount collected are dropped and
    // collected again on its next step, and a step walking the tree finds its place again by path.
    void dropCountRows();
    bool isFolderListOutdated() const { return folderListOutdated; }
    // An outdated folder list wakes the folder trees parked out of the editor's ticks.
    void setFolderListOutdated(bool on);
    // Whether something is at `path`; a path gone (not a dangling link) tells the user and marks
    // the folder list outdated.
    bool checkFileExists(const std::filesystem::path& path);

    // --- selection -------------------------------------------------------------------------------
    // Selects `folder` and shows its presets; `userAction` also tells the lists and sends '~'.
    virtual void setSelectedFolder(PresetFolder* folder, bool userAction);
    // Selects the selected folder again (its rows are read again), or the first folder.
    virtual void refreshSelectedFolder(bool userAction);
    // Adds the row's path to the multi-selection (once) and sends '~'.
    void addToSelection(const PresetListItem& item);
    // Makes a folder that can be a display root the root the browser shows, and tells "DFold".
    virtual void setDisplayRootFolder(PresetFolder* folder, bool notify);
    // Takes the selected folder and the display root from the engine's "PFold" and "DFold".
    void setDisplayRootFolderFromAudioMan();
    // Writes `folder`'s database path into "PCore" "PFold" (GS_PresetLoad.cpp). Without a
    // folder the selected folder's, when it is in the tree and, for a file folder, its
    // directory exists.
    virtual void sendSelectedFolderToAudioMan(const PresetFolder* folder = nullptr);
    // Writes the preset file name into "PCore" "PFile": `name`, a "." unless `extension` begins
    // with one (or is empty), `extension`; a missing name or extension is the current one. The
    // list does not take the write back as a report of a new preset. Nothing without an editor
    // or the parameter. (GS_PresetLoad.cpp)
    void sendPresetNameToAudioMan(const char* name, const char* extension);
    // The presets the list shows, in list order.
    std::vector<PresetListItem>& getShownPresets() { return shownPresets; }
    // The shown preset of the file `path`: the first row whose name, extension and directory are
    // the path's stem, extension and parent, each compared as a path; none when no row is.
    const PresetListItem* findPresetForPath(const std::string& path) const;
    // The presets selected together in the browser, by full path, without duplicates, the most
    // recently added last (GS_PresetSelection.cpp).
    const std::vector<std::string>& getSelectedPaths() const { return multiSelection.paths(); }
    // Whether the preset file `path` is selected; one hash look-up.
    bool isSelected(const std::string& path) const { return multiSelection.contains(path); }
    // Takes the most recently selected path out (nothing when none is) and sends '~'.
    void dropLastSelected();
    // The shown rows of the selected paths, in selection order; a path without a shown row is
    // left out.
    std::vector<PresetListItem> getSelectedPresets() const;
    // Selects every shown row, in row order, and sends '~'.
    void selectAll();
    // Takes the row's path out of the selection (a path that is not selected leaves it as it
    // was) and sends '~'; nothing without a row.
    void removeFromSelection(const PresetListItem* item);
    // Empties the selection and sends '~'.
    void clearSelection();

    // --- commands and preferences ----------------------------------------------------------------
    // Stepping (GS_PresetStepping.cpp). The next (previous) preset is loaded into the engine,
    // across folders in tree order (collapsed folders included), every folder on the way
    // selected: the row index in the shown list (0 for the first row of a following folder, the
    // last row's index for a preceding one), -1 when nothing was loaded or the wrap-around
    // search loaded a preset (forward: the first preset from "Local" on; back: the last preset of
    // the tree). A database that answers no queries gives -1 at once.
    std::int32_t loadNextPreset() override;
    std::int32_t loadPreviousPreset() override;
    // The first shown row from "Local" on (the root's first child in a tree without "Local"),
    // walking file folders only; folders are selected on the way. None when no file folder
    // shows presets.
    const PresetListItem* findFirstPresetFromLocal();
    // The last shown row walking back from the last folder of the tree (`fileFoldersOnly`: from
    // the last file folder following the current preset's folder); folders are selected on the
    // way. None when no folder shows presets.
    const PresetListItem* findLastPreset(bool fileFoldersOnly);
    // Brings back the preset, folder and state of the restore point (kept for later calls), with
    // one "preset" undo record.
    void restoreFromRestorePoint();
    // Reads the folder tree again and starts a scan (without a database: selects "Local"); the
    // folder counts are recounted. Clears the outdated mark.
    void updateFolderList();
    // The first shown row whose name and extension are those of `path`'s file name, with its
    // index; none and -1 when no row matches.
    std::pair<const PresetListItem*, std::int32_t> findPresetIndexByFileName(const std::string& path) const;
    // The name a save would propose: `name`, else the preset folder's name, else "...". With
    // `makeUnique`, "Generational Save" on and the tagger hidden, a name taken in the default save
    // folder gets the next free number ("Pad 2").
    std::string proposePresetName(bool makeUnique, const std::string& name) const;
    // How many of `paths` the tree knows: a directory when a file folder has it, any other path
    // when `isPreset` takes it and a file folder has its directory.
    std::int32_t countKnownPaths(const std::vector<std::filesystem::path>& paths,
                                 const std::function<bool(const std::filesystem::path&)>& isPreset) const;
    // Saves the instance's state as preset `name` into the list's target folder (GS_PresetSave.cpp):
    // a name holding one of " % * / : < = > ? \ | is refused with a message box; the rest is
    // trimmed of blanks at both ends. A file that exists is replaced as the view manager's
    // confirmOverwrite answers (2 overwrite, 1 keep a backup and overwrite, 0 cancel) unless
    // `noQuestion` is set. `exportOnly` keeps the saved file from becoming the current preset.
    // The name is kept composed (NFC) and cut to fewer than maxNameLength characters; a name
    // that is empty then, or not UTF-8, is refused with the box too. `folder` is a
    // PresetFileFolder of the list's tree, or none for the default save folder. Plug-in preset
    // lists (kinds 0 and 1) save through savePatch, a module's list (kind 2) writes the module's
    // state into its selected folder. True when the file was written; a failed save leaves an
    // existing file as it was.
    virtual bool savePreset(const char* name, std::int32_t noQuestion, std::int32_t exportOnly, void* folder);
    // Stores "ShowEmptyFolders" as "NO" (written to the file; it only ever hides), shows the
    // selected folder again and tells every list that the folders changed.
    void hideEmptyFolders() override;
    // Stores the opposite of "ShowTagInspector" (written to the file), or "YES" whenever a
    // usable database describes at most one tag group, and sends 'v'.
    void toggleShowTagInspector() override;
    // Stores the opposite of `value` (one of this list's browser preferences) through the view
    // manager, written to the file; its listeners, and so its change callback, follow.
    void togglePreference(PreferencesSyncedValue& value);

    // --- preset files (GS_PresetFileOps.cpp) -------------------------------------------------------
    // Each changes the files first, then the database rows (only in the ready state: with a
    // database in any other state nothing is done and the refusal is logged), then the list, and
    // then tells the lists. Refusals the user should see are message boxes.
    //
    // Renames the row's file within its directory to `newName` (refused: a character
    // isValidFileName refuses, a name empty after trimming, maxNameLength code points or more).
    // Something else at the new path refuses the rename; only the same file under another
    // spelling (a volume that folds case) is renamed. The move never replaces a file. False for
    // a refused name, a missing file or an unchanged path; true once the rename was tried.
    bool renamePreset(const PresetListItem& item, const std::string& newName);
    // Moves the rows' files to the Trash; nothing moves when one of them is missing (false).
    // Rows and marks are deleted only for the files that reached the Trash; a file the Trash
    // refused keeps its row, its marks and the current preset. True when every file went.
    bool moveToTrash(const std::vector<PresetListItem>& items);
    // False only for the list "Presets" with "Always Save Into User Folder" on and a row whose
    // folder is not "User" or below it: duplicating then copies into "User".
    bool allInUserFolder(const std::vector<PresetListItem>& items) const;
    // Copies each row's file beside it under the next free numbered name ("Pad 2" gives
    // "Pad 3"), or into "User" as allInUserFolder says; only copies that were written get a row
    // and the source's favourite mark. The first copy is loaded, the others are selected. False
    // for no rows or when no copy was written.
    bool duplicatePresets(const std::vector<PresetListItem>& items);
    // Makes the directory `name` in the file folder `parent` and selects its folder. The name is
    // kept composed (NFC) and a folder whose name composes to the same text counts as existing.
    // `makeUnique` numbers a name that exists, `lenient` takes refused characters as blanks and
    // trims the name. None for another kind of parent, a refused, empty or existing name, or a
    // directory that could not be made.
    PresetFileFolder* createFolder(PresetFolder* parent, const std::string& name, bool makeUnique, bool lenient);
    // Looks for presets changed on disk or by another process (the editor asks on its first
    // press and whenever its window becomes key): takes the database's lock when it is free; as
    // its holder, starts the scan again that an earlier holder left in its writing phase, or,
    // like a process that cannot take the lock, reads the tree, rows and searches again when
    // another process changed the database. Nothing escapes.
    virtual void rescanIfNeeded();

    ModulePresetList* modulePresetList() override { return this; }
    const std::string& getModuleName() const override { return moduleName; }
    const std::string& getModuleShortName() const { return moduleShortName; }
    std::int32_t getKind() const override { return kind; }
    GS_ViewMan* getViewMan() const override { return viewMan; }
    const std::string& getCurrentPresetName() const override { return currentPresetName; }
    // With its leading "."; "host" until a preset is chosen.
    const std::string& getCurrentPresetExtension() const override { return currentPresetExtension; }
    void setBusy(bool on) { busy = on; }
    bool isBusy() const { return busy; }
    PresetBrowserPreferences& getPreferences() { return *preferences; }
    PreferencesSyncedValue& getShowJunk() override { return preferences->showJunk; }
    // The recount of the folder counts: 0 idle, 1 requested, 2 running. A recount requested
    // or running wakes the folder trees parked out of the editor's ticks, which run it.
    std::int32_t getCountUpdateState() const { return countUpdateState; }
    void setCountUpdateState(std::int32_t state);

    // --- saving presets (GS_PresetSave.cpp) ---
    // Writes the plug-in's state as preset `name` in the editor's save format (the editor
    // interface's preset flag) into `folder`, none: getDefaultSaveFolder. The saved name becomes
    // the current preset and the engine's "PCore" "PFile" before the state is taken (a ".repatch"
    // export, a copy for another program, leaves both as they were), "PFold" the folder's
    // database path; a failed write puts all three back as they were. A
    // host-format file is written with the seven meta texts empty; the engine keeps them. An NKS
    // file goes into the NKS preset folder, gets no database row and leaves "DFold" alone; a
    // failed one shows "Saving file failed". The folder object is not used once the database
    // was told of the file: every list may build its tree anew then.
    virtual bool savePatch(const std::string& name, bool noQuestion, bool exportOnly, PresetFileFolder* folder);
    // The file `name` becomes in `folder` for the save format: 0 the bridge's own preset
    // extension, 3 ".nksf" / ".nksfx" in the NKS preset folder (no path, logged, when that folder
    // cannot be had or its owner lacks a right), 45 ".repatch", any other ".qvp".
    PresetSaveTarget makeSaveTarget(const std::string& name, const PresetFileFolder& folder,
                                    std::int32_t saveFormat) const;
    // The file folder of the tree a save without folder goes into: the selected folder (when its
    // directory exists), the current preset's row's folder, the current preset's folder, the
    // display root, "User", the first that is a file folder. "User" replaces a choice outside it
    // when the choice lies in the machine's folder "Local" (what came with the product, which a
    // user cannot write or an update replaces), or while the preference "Always Save Into User
    // Folder" is on (and not suspended). None when no folder qualifies.
    PresetFileFolder* getDefaultSaveFolder() const;
    // The rule above for a save aimed at `choice`: "User" in its place when it lies outside
    // "User" and in "Local", or anywhere while "Always Save Into User Folder" is on; else
    // `choice`. Drops on file folders follow it too (dropFolderFor).
    PresetFileFolder* saveFolderFor(PresetFileFolder& choice) const;

    // Database paths of the selected folder, the folder shown as the browser's root and the
    // current preset's folder ("" none; "/" the root).
    void setSelectedFolderPath(const std::string& dbPath) { selectedFolderPath = dbPath; }
    const std::string& getSelectedFolderPath() const { return selectedFolderPath; }
    void setDisplayRootPath(const std::string& dbPath) { displayRootPath = dbPath; }
    const std::string& getDisplayRootPath() const { return displayRootPath; }
    const std::string& getCurrentFolderPath() const { return currentFolderPath; }
    void setCurrentFolderPath(const std::string& dbPath) { currentFolderPath = dbPath; }
    // What GS_Message::kTaggerVisible does to the list "Presets": while the preset tagger is
    // shown, the "Always Save Into User Folder" rule and "Generational Save" are suspended.
    void presetTaggerVisible(bool shown)
    {
        noGenerationalSave = shown;
        noUserFolderSave = shown;
    }
    // A proposed save name is not numbered after an existing file (the tagger is shown).
    bool isGenerationalSaveSuppressed() const { return noGenerationalSave; }

    // --- loading presets (GS_PresetLoad.cpp) ---------------------------------------------------
    // Loads a shown row into the instance: one undo record "preset", the row becomes the
    // current preset and the only selected row, the engine learns its name and folder ("PFile",
    // "PFold", list "Presets"), the views hear 'F' (and '?') and the engine
    // "PRESET_CHANGED_VIA_GUI". The current preset stays set when the file does not load.
    virtual void loadPreset(const PresetListItem& item);
    // Loads the file at `path` like a row: a shown row of that path through loadPreset (a second
    // undo record), any other file with its presetID and folder from the database.
    virtual void loadPresetFile(const std::string& path);
    // The load itself, by the list's kind: plug-in presets through loadPatch, a module's state
    // file whole, a tuning text as the tuning parameter's table; then the version check. True
    // when a state (or table) was handed to the instance.
    bool loadFileIntoEngine(const std::string& path);
    // Reads a plug-in preset of any accepted kind (".qvp", ".fxp", ".vstpreset", ".nksf",
    // ".nksfx", ".aupreset", ".tfx"; the extension compared exactly) and hands its state on.
    // False for another extension, a missing or refused file, a refused header or a reading
    // error; whether a state went on goes to `stateHandedOn`. The engine's "PFile" and "PFold"
    // are written in every case.
    bool loadPatch(const std::string& path, bool* stateHandedOn = nullptr);
    // Whether every path of a dropped item is a preset this product and the list's module load
    // (an item without paths passes). The first refusal is logged and shown in one alert "Drag &
    // Drop Error" saying why (another product, another module, unreadable, unknown format).
    virtual bool checkDropCompatibility(const GS_Clipboard::Item& item);
    // The name of the module's preset folder (the drag sources title their drags with it).
    const std::string& getPresetFolderName() const { return presetFolderName; }
    // Its short-name form, the title of the drags of the list's views.
    const std::string& getPresetFolderShortName() const { return presetFolderShortName; }
    void setPresetFolderName(const char* name) { presetFolderName = name != nullptr ? name : ""; }

    // --- meta data and favourite marks (GS_PresetMetaEdit.cpp) ----------------------------------
    // Edits that change many presets write in state 6 (ready) only, in one transaction of the
    // database with one change count at the end. A native preset's meta header is rewritten
    // before its row: a row changes only when its file took the new header, so file and row
    // never disagree. Folders given as paths are walked breadth first; a folder reached again
    // (a link to an ancestor or a sibling) is not entered twice, nor anything deeper than
    // kMaxFolderDepth.
    //
    // Sets the author (kind 1) or the bank (kind 7) of every native preset at or below
    // `paths`. Unless `noQuestion`, asks first ("Cancel" / "Add") when a preset below the
    // display root already carries the value. True when the values were written.
    bool setMetaDataForPaths(std::int32_t metaKind, const std::vector<std::string>& paths, const std::string& value,
                             bool noQuestion);
    // Adds a tag to a native preset under its group's rules: in a pair group (mode 1) the
    // partner goes; in a sub-group, while the description displays groups, the group's first
    // tag and the others exclude each other. Whether the tag can be added (at most 10 category
    // tags) is known before anything is removed: a refused tag leaves the preset as it was
    // (mode 2 says so in a box). Mode 0 changes the database, 1 the file's header too, 2 also
    // the engine's texts and every list of the database. True when the preset carries the tag.
    bool setPresetTag(std::int64_t presetID, std::int64_t tagID, std::int32_t mode);
    // Removes the tags first..last from the native presets of `paths`; the number of them the
    // database knows. Modes as for setPresetTag.
    std::int32_t removeTagRange(const std::vector<std::string>& paths, std::int64_t firstTagID,
                                std::int64_t lastTagID, std::int32_t mode);
    // Rewrites the meta header of a native preset from its row; true when the file took it.
    bool writeMetaDataToFile(std::int64_t presetID);
    // The same for each native preset file of `paths` that has a row.
    void writeMetaDataToFiles(const std::vector<std::string>& paths);
    // Rewrites the header of every native preset in `folders` and their sub-folders, each once
    // (list "Presets", database ready), with the timings in the log.
    void consolidatePresets(const std::vector<PresetFolder*>& folders);
    // Adds the presetIDs of the native presets of `folder` and its sub-folders to `ids`.
    void collectNativePresetIDs(std::set<std::int64_t>& ids, PresetFolder* folder);
    // The current preset's bank and tags into the engine's "PCore" texts ("MetaB", "MetaCat",
    // "MetaF", "MetaCha"; tags as "Group:Name" lists). Nothing without a usable database or a
    // current presetID.
    void sendBankToAudioMan();
    void sendTagGroupToAudioMan(std::int64_t tagID);
    void sendCategoriesToAudioMan();
    void sendFeaturesToAudioMan();
    void sendCharacterToAudioMan();
    // Sets (-1: removes) the favourite mark of every preset file at or below `paths`, of any
    // format; the number of presets marked, 0 while the database is not ready.
    std::int32_t setFavouriteForPaths(const std::vector<std::string>& paths, std::int32_t mark);
    // The same for the presets of `rows` by presetID, in one transaction, the lists told once.
    std::int32_t setFavouriteForRows(const std::vector<PresetListItem>& rows, std::int32_t mark);

    // --- conversion (GS_PresetConvert.cpp) ---------------------------------------------------------
    // Loads each shown row (by presetID) into the instance and saves it in the editor's save
    // format beside its source, asking once ("Replace", "Skip", "Stop") when targets exist. A
    // preset that does not load is skipped and reported, never saved. The instance's state, name
    // and folder from before come back afterwards, also after an error. False when nothing was
    // converted because the list was empty, the format cannot be written or the user stopped.
    bool convertPresets(const std::vector<PresetListItem>& rows);

    // --- drops on file folders (GS_PresetDropPlan.cpp, GS_PresetDrop.cpp) ------------------------
    // Where a drop aimed at `aimedAt` goes: where a save aimed there would go (saveFolderFor),
    // and "User" in place of any other folder the process cannot write into (its sub-folders
    // too). The folder itself when neither applies, or when there is no "User".
    PresetFileFolder* dropFolderFor(PresetFileFolder& aimedAt) const;
    // One copy or move job of a drop: a dropped path, or a file inside a dropped folder.
    struct TransferItem {
        enum Conflict : std::int32_t { kFree = 0, kExists = 1, kSelf = 2 };
        enum Kind : std::int32_t { kPreset = 0, kFolder = 1 };

        std::filesystem::path source;         // without a trailing "/"
        std::filesystem::path plannedTarget;  // the destination joined with the source's name
        std::filesystem::path finalTarget;    // the planned target, or a free numbered name
        std::int32_t conflict = kFree;
        std::int32_t kind = kPreset;
        bool makeUnique = false;  // set by the answer to the conflict question
        std::int32_t nested = 0;  // 1 for a file found inside a dropped folder
        // A preset: its row in the database, when it has one.
        std::int64_t presetID = 0;
        bool hasPresetID = false;
        // A folder: it is a directory of the database's folder tree.
        bool knownToDatabase = false;

        static TransferItem makeFolderItem(const std::filesystem::path& source, const std::filesystem::path& planned,
                                           std::int32_t conflict, bool knownToDatabase);
        static TransferItem makePresetItem(const std::filesystem::path& source, const std::filesystem::path& planned,
                                           std::int32_t conflict, std::int64_t presetID, bool hasPresetID,
                                           std::int32_t nested);
        // The final target becomes a free numbered name beside the planned one ("Pad 2.qvp";
        // folders of any length, a preset's name cut to `maxNameLength` code points, 0: no limit).
        // False, logged, when no free name was found; the final target then stays.
        static bool makeTargetUnique(TransferItem& item, std::uint64_t maxNameLength);
    };
    // One top-level item per dropped path, in order, planned into `destination`. The database is
    // asked (rows of presets, folders of its tree) only when it is ready.
    void makeTransferItems(std::vector<TransferItem>& items, const std::vector<std::filesystem::path>& sources,
                           const std::filesystem::path& destination) const;
    // The folders to create for copying `sourceFolder` to `targetFolder` (the target first,
    // parents before their sub-folders) and one nested item per regular file below it, each in
    // listing order. Links and other entries are not followed; deeper than kMaxFolderDepth
    // nothing is collected (logged). `database`: rows of the files are looked up there.
    static void collectFolderTransfers(std::vector<TransferItem>& files, std::vector<std::filesystem::path>& folders,
                                       const std::filesystem::path& sourceFolder,
                                       const std::filesystem::path& targetFolder, GS_Presets::Database::Impl* database);
    // Moves what is at `path` to the Trash before a drop replaces it: a preset file with its row
    // (the current preset loses its presetID), or a folder of the tree with its rows, its folder
    // object and, when it was selected, the selection moving to its neighbour. The database, the
    // tree and the lists change only when the Trash took it. True when nothing is at `path` any
    // more; false (logged) while the database is not ready, when the Trash refused, for a folder
    // the tree does not know (a drop keeps both then) and for the selected folder without a
    // neighbour.
    bool trashExistingTarget(const std::filesystem::path& path);
    // Registers files a drag source of the editor wrote into a folder of the tree: a file that
    // had a row gets it again under its presetID, any other preset file a new row that takes the
    // favourite mark of the preset it was made from (`sources`, one per path, when known). One
    // transaction; the lists are told once.
    void addPromisedPresets(const std::vector<std::filesystem::path>& paths,
                            const std::vector<std::optional<std::string>>& sources);

    void bindParameter(std::int32_t paramId) override
    {
        parameterIndexPlusOne = paramId + 1;
        parameterBound = true;
    }
    // The string parameter the list writes its preset name into: index + 1, 0 when unbound.
    std::int32_t parameterIndexPlusOne = 0;
    bool parameterBound = false;
    // The longest preset name the list allows (the maximum of the parameter it was made for; 0:
    // no limit of its own). A name of this many characters or more is refused.
    std::uint64_t maxNameLength = 0;

protected:
    GS_ViewMan* viewMan;

private:
    // Sends a numbered message through the root control (nothing without one).
    void send(GS_Message message, std::int32_t value, const void* pointer) const;
    void sendModuleMessage(GS_Message message, std::int32_t value = 0) const;
    // Calls `call` on every folder of the tree.
    void forEveryFolder(const std::function<void(PresetFolder&)>& call);
    // The folder of `path` when it is a file folder whose directory exists, or any other folder.
    PresetFolder* usableFolder(const std::string& path) const;
    // The text of the engine's "PCore" string parameter `name` (empty without one).
    std::string engineText(const char* name) const;

    // What the ticks read (the list's own and its preset manager's), side by side: the
    // database, the hand-over flag of a pending preset, the folder list's and the recount's
    // states.
    std::shared_ptr<GS_Presets::Database> database;
    std::atomic<bool> pending{false};
    bool folderListOutdated = false;
    std::int32_t countUpdateState = 1;
    std::string moduleName;
    std::string moduleShortName;
    std::string presetFolderName;
    std::string presetFolderShortName;
    std::int32_t kind;
    std::unique_ptr<PresetRootFolder> rootFolder;
    bool needsFullUpdate = true;
    // The domain folder the list opened on before its database was ready; empty otherwise.
    std::string openingDomainPath;
    std::shared_ptr<GS_FilesystemObserver::Observer> observer;
    std::string selectedFolderPath;
    std::string displayRootPath;
    std::string currentPresetName = "...";
    std::string currentPresetExtension = "host";
    std::string currentFolderPath;
    bool restorePointTaken = false;
    std::vector<std::string> expandWhenReady;  // expandAgain's paths, for the next database-ready
    std::int64_t currentPresetID = 0;
    bool hasPresetID = false;
    std::unique_ptr<RestorePoint> restorePoint;
    PresetSelection multiSelection;
    std::vector<PresetListItem> shownPresets;
    std::recursive_mutex mutex;  // guards the pending name and extension, and viewMan's detaching
    std::int32_t echoCount = 0;
    bool noGenerationalSave = false;
    bool noUserFolderSave = false;
    std::unique_ptr<PresetBrowserPreferences> preferences;
    std::vector<FolderRow> countRows;  // of a running recount (state 2)
    std::uint64_t treeGeneration = 0;  // raised whenever folders leave the tree
    std::function<std::chrono::steady_clock::time_point()> countClock;
    bool selectingFolder = false;
    bool busy = false;
    bool listMark = false;
    bool presetsMark = false;
    bool foldersMark = false;
    std::string pendingName;
    std::string pendingExtension;
    std::int32_t databaseState = 0;

    // Saving (GS_PresetSave.cpp).
    // Kind 2: the module's state as `name`.qvp into the selected folder.
    bool saveModulePreset(const std::string& name);
    // The editor interface of the list's view manager, or none.
    GS_View_Interface* editorInterface() const;
    // Whether the display root is the folder of `dbPath` or one of its ancestors in the tree.
    bool displayRootCovers(const std::string& dbPath) const;
    // The NKS file of the list module's state as preset `name` at `path`; false, logged, when
    // it could not be written (the product has no controller layout: "no pages!").
    bool writeNksFile(const std::string& name, const boost::filesystem::path& path);

    // Loading (GS_PresetLoad.cpp).
    // A "preset" undo record of the whole state before the load.
    void addPresetUndo();
    // The selected folder follows the current preset's folder unless the current preset is
    // among the shown rows (`idKnown`: its presetID is known).
    void followCurrentFolder(bool idKnown);
    // The engine's name and folder, 'F' (and '?'), "PRESET_CHANGED_VIA_GUI".
    void announceLoad();
    // Hands `size` bytes to the instance as the list's state; false for none or too many.
    bool handOnState(const char* bytes, std::size_t size);
    // "Plug-In too old for Preset!" when the engine marked the loaded preset as newer.
    void checkPresetVersion();
    // The plug-in id of the product's definition row (by the description's product name), 0
    // when no row has it.
    std::uint32_t productPluginID() const;

    // Stepping (GS_PresetStepping.cpp).
    // Steps 1 to 6 of both directions: the current preset's row in the shown list of its
    // folder, which is selected; false when there is none (the caller takes its fall-back).
    bool findStepStart(PresetFolder*& selected, std::int32_t& index);
    // Selects `*folder` as a step does; true when its rows are shown and there are some. The
    // selection tells every folder, and a folder may make its children anew meanwhile:
    // `*folder` is then the folder of the same path in the new tree, none when it is gone.
    bool selectForStep(PresetFolder*& folder);
    // "Local", or the root's first child in a tree without it; none when that is not a file
    // folder.
    PresetFileFolder* localOrFirstFileFolder() const;
    // The refresh after another process changed the database.
    void refreshAfterExternalChanges();
};

// The same for a list that may be missing, as a folder's list can be.
inline GS_Presets::Database::Impl* usableDatabaseOf(const ModulePresetList* list)
{
    return list != nullptr ? list->usableDatabase() : nullptr;
}
inline GS_Presets::Database::Impl* readyDatabaseOf(const ModulePresetList* list)
{
    return list != nullptr ? list->readyDatabase() : nullptr;
}
