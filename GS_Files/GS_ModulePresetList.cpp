/*
 * Drives the preset browser of one module. Each ModulePresetList owns a tree of preset folders,
 * the rows of the selected folder, the multi-selection and the identity of the current preset. It
 * registers as a delegate of a shared preset database and as a listener of a filesystem observer.
 * Database callbacks and batched file events mark what changed and fan out through tellLists or
 * tellEveryList to the lists sharing the database, which rebuild the tree, re-read the selected
 * folder and send messages to the host. Folder counts are redone in time slices driven by
 * countUpdateState. Presets handed over from another thread wait under a mutex until the next
 * timer tick applies them.
 */
#include "GS_Files/GS_ModulePresetList.h"

#include "presets/GS_PresetFolderNames.h"
#include "GS_Files/GS_PresetManager.h"
#include "GS_View/GS_DragDrop.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace {

// Searches the browser preference records linearly by key. An unknown key yields the first record
// instead of an error.
const PreferenceRecord& recordOf(const char* key)
{
    const PreferenceRecord* records = presetBrowserPreferenceRecords();
    for (std::int32_t i = 0; i < kPresetBrowserPreferenceCount; ++i)
        if (std::strcmp(records[i].key, key) == 0) return records[i];
    return records[0];
}

}  // namespace

// Keeps the part before the first slash, so "Synth/Osc" gives "Synth". A name without a slash
// comes back whole, and null gives an empty string.
std::string moduleBaseName(const char* name)
{
    if (name == nullptr) return {};
    const char* slash = std::strchr(name, '/');
    return slash != nullptr ? std::string(name, slash) : std::string(name);
}

// Binds each field to its record by key. Only showJunk is given a change callback here.
PresetBrowserPreferences::PresetBrowserPreferences(GS_ViewMan* viewMan, std::function<void(bool)> onShowJunkChanged)
    : showJunk(viewMan, &recordOf("ShowJunk"), std::move(onShowJunkChanged)),
      showEmptyFolders(viewMan, &recordOf("ShowEmptyFolders")),
      showTagInspector(viewMan, &recordOf("ShowTagInspector")),
      showPresetInspector(viewMan, &recordOf("ShowPresetInspector")),
      alwaysSaveIntoUserFolder(viewMan, &recordOf("Always Save Into User Folder")),
      generationalSave(viewMan, &recordOf("Generational Save")),
      duplicateNamesFolder(viewMan, &recordOf("Duplicate Names Folder")),
      scanOnStartup(viewMan, &recordOf("Scan On Startup")),
      profilePresetScan(viewMan, &recordOf("Profile Preset Scan")),
      slowPresetScan(viewMan, &recordOf("Slow Preset Scan")),
      showFolderIcons(viewMan, &recordOf("Show Folder Icons")),
      consolidateLibrary(viewMan, &recordOf("Consolidate Library"))
{
}

// Each entry's index is the expansion level stored under that name. The entry whose first
// character is '\0' stops the scan in folderExpansionLevelOf.
const char* const folderExpansionLevels[7] = {"none",       "top level only", "one down", "two down",
                                              "three down", "all levels",     ""};

// A name from folderExpansionLevels gives its index, and a decimal number gives itself. Anything
// above 4 becomes 999: "all levels" is index 5 and so gives 999, "3" gives 3, and "12" gives 999.
// Null gives 1. Text that is neither a listed name nor a whole number gives -1, and that includes
// "".
std::int32_t folderExpansionLevelOf(const char* stored)
{
    if (stored == nullptr) return 1;
    std::int32_t level = -1;
    bool named = false;
    for (std::int32_t i = 0; folderExpansionLevels[i][0] != '\0'; ++i)
        if (std::strcmp(stored, folderExpansionLevels[i]) == 0) {
            level = i;
            named = true;
        }
    if (!named) {
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(stored, &end, 10);
        // The whole string must parse, within the range of long. So "3x", "" and an overflowing
        // number all count as unreadable.
        if (end == stored || *end != '\0' || errno == ERANGE) level = -1;
        else level = number > 4 ? 999 : static_cast<std::int32_t>(number);
    }
    return level > 4 ? 999 : level;
}

// --- ModulePresetList: life ------------------------------------------------------------------------

ModulePresetList::ModulePresetList(GS_ViewMan* owner, const char* name, std::int32_t listKind,
                                   const char* shortName)
    : viewMan(owner), moduleName(name != nullptr ? name : ""),
      moduleShortName(shortName != nullptr ? shortName : listKind <= 1 ? "main" : moduleName),
      presetFolderName(presetFolderNameForModuleShortName(moduleShortName)),
      presetFolderShortName(presetFolderNameForModuleShortName(moduleShortName)), kind(listKind)
{
    // Registered as a timer client at once, so timerTick can apply presets handed over from other
    // threads.
    if (viewMan != nullptr) viewMan->addTimerClient(this);
    // The callback captures this. The preferences are owned by the list and are destroyed with it.
    preferences = std::make_unique<PresetBrowserPreferences>(viewMan, [this](bool on) { handleShowJunkChanged(on); });
    // createRootFolder also points selectedFolderPath and displayRootPath at the new root.
    createRootFolder();
}

ModulePresetList::~ModulePresetList()
{
    // The next editor of this database shows the groups open that this one leaves open.
    if (database != nullptr && rootFolder != nullptr)
        GS_PresetManager::instance().keepExpandedFolders(database.get(), moduleName, expandedFolderPaths());
    // The timer, the database and the observer are detached before the rows and the tree are freed
    // below.
    if (viewMan != nullptr) viewMan->removeTimerClient(this);
    setDatabase(nullptr);
    if (observer != nullptr) observer->removeListener(this);
    // The rows point into the tree: they go first.
    shownPresets.clear();
    rootFolder.reset();
}

// Stops the timer ticks to this list and to its database's impl, then clears viewMan. A second
// call returns at the guard.
void ModulePresetList::detachViewMan()
{
    if (viewMan == nullptr) return;
    viewMan->removeTimerClient(this);
    if (database != nullptr && database->impl != nullptr) viewMan->removeTimerClient(database->impl.get());
    // Under the lock that a hand-over from another thread holds while it wakes the list.
    const std::lock_guard lock(mutex);
    viewMan = nullptr;
}

void ModulePresetList::send(GS_Message message, std::int32_t value, const void* pointer) const
{
    // With no view manager or no root control, the message is dropped.
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    if (root != nullptr) root->sendToHost(0, message, value, const_cast<void*>(pointer));
}

void ModulePresetList::sendModuleMessage(GS_Message message, std::int32_t value) const
{
    // Every module message carries moduleName as its pointer payload.
    send(message, value, moduleName.c_str());
}

void ModulePresetList::forEveryFolder(const std::function<void(PresetFolder&)>& call)
{
    PresetFolder::visitAll(rootFolder.get(), call);
}

// --- the database ------------------------------------------------------------------------------------

void ModulePresetList::setDatabase(std::shared_ptr<GS_Presets::Database> replacement)
{
    // Replacing the database with itself changes nothing, so the delegate registration stays as it
    // is.
    if (database == replacement) return;
    if (database != nullptr && database->impl != nullptr) {
        GS_Presets::Database::Impl& impl = *database->impl;
        if (viewMan != nullptr) viewMan->removeTimerClient(&impl);
        // Removes this list from the old database's delegates. Once no delegate is left, the old
        // database's scan and watching are stopped.
        std::erase(impl.delegates, static_cast<GS_Presets::DatabaseUpdatesDelegate*>(this));
        if (impl.delegates.empty()) {
            impl.stopScan();
            impl.stopWatching();
        }
    }
    database = std::move(replacement);
    if (database != nullptr && database->impl != nullptr) {
        auto& delegates = database->impl->delegates;
        // Checked against duplicates, so one change reaches this list once through the delegate
        // list.
        if (std::find(delegates.begin(), delegates.end(), this) == delegates.end()) delegates.push_back(this);
        // The impl receives ticks from the view manager as a timer client of its own.
        if (viewMan != nullptr) viewMan->addTimerClient(database->impl.get());
    }
}

// Ready, Scanning and Parsing count as usable. Rebuilding, BusyElsewhere and every other state
// give false, as does a missing database or impl.
bool ModulePresetList::databaseUsable() const
{
    if (database == nullptr || database->impl == nullptr) return false;
    const std::int32_t state = database->impl->state.load();
    return state == GS_Presets::Ready || state == GS_Presets::Scanning || state == GS_Presets::Parsing;
}

GS_Presets::Database::Impl* ModulePresetList::usableDatabase() const
{
    return databaseUsable() ? database->impl.get() : nullptr;
}

// Stricter than usableDatabase: only the Ready state qualifies.
GS_Presets::Database::Impl* ModulePresetList::readyDatabase() const
{
    if (database == nullptr || database->impl == nullptr) return nullptr;
    return database->impl->state.load() == GS_Presets::Ready ? database->impl.get() : nullptr;
}

// The list is settled only when all of these hold: no preset is pending, the state this list last
// saw is Ready, the impl's own state is Ready, and no scan, owed folder-cache rebuild, running
// folder rebuild or rescan remains. A list without a database counts as settled once nothing is
// pending.
bool ModulePresetList::isSettled() const
{
    if (isPresetPending()) return false;
    if (database == nullptr || database->impl == nullptr) return true;
    const GS_Presets::Database::Impl& impl = *database->impl;
    return databaseState == GS_Presets::Ready && impl.state.load() == GS_Presets::Ready && !impl.scanRunning.load() &&
           !impl.folderCacheRebuildOwed && impl.folderRebuild == nullptr && !impl.rescanPending;
}

void ModulePresetList::setObserver(std::shared_ptr<GS_FilesystemObserver::Observer> replacement)
{
    // Moves this listener from the old observer to the new one. Passing null only detaches it.
    if (observer != nullptr) observer->removeListener(this);
    observer = std::move(replacement);
    if (observer != nullptr) observer->addListener(this);
}

void ModulePresetList::tellLists(const std::function<void(ModulePresetList&)>& call)
{
    // Runs call on this list alone when there is no database or when the impl's notifying flag is
    // set. Otherwise it reaches every list of the database.
    if (database == nullptr || database->impl == nullptr || database->impl->notifying) {
        call(*this);
        return;
    }
    tellEveryList(call);
}

void ModulePresetList::tellEveryList(const std::function<void(ModulePresetList&)>& call)
{
    if (database == nullptr || database->impl == nullptr) {
        call(*this);
        return;
    }
    // A list may leave the registry while it is told.
    const std::vector<GS_Presets::DatabaseUpdatesDelegate*> registered = database->impl->delegates;
    for (GS_Presets::DatabaseUpdatesDelegate* delegate : registered)
        if (auto* list = dynamic_cast<ModulePresetList*>(delegate)) call(*list);
}

// Records the state and turns it into host messages. Each busy state sets needsFullUpdate, so the
// next Ready rebuilds through handleDatabaseReady. A Ready with nothing owed sends kDatabaseReady
// only when report is set. Every Ready also marks the counts for a recount.
void ModulePresetList::handleDatabaseStateChanged(GS_Presets::Database&, int state, bool report)
{
    databaseState = state;
    switch (state) {
    case GS_Presets::Scanning:
    case GS_Presets::Parsing:
    case GS_Presets::BusyElsewhere:
        needsFullUpdate = true;
        // The value is the state's distance from Scanning, so Scanning itself sends 0.
        sendModuleMessage(GS_Message::kDatabaseScanning, state - GS_Presets::Scanning);
        return;
    case GS_Presets::Rebuilding:
        needsFullUpdate = true;
        sendModuleMessage(GS_Message::kDatabaseRefreshing);
        return;
    case GS_Presets::Ready:
        if (needsFullUpdate) handleDatabaseReady(report);
        else if (report) sendModuleMessage(GS_Message::kDatabaseReady);
        if (viewMan != nullptr) viewMan->setPresetDatabaseReady();
        setCountUpdateState(1);
        return;
    default: return;
    }
}

// Rebuilds the folder tree from the database and reapplies expansion: first the stored level, then
// the paths open before and after the rebuild, plus those queued in expandWhenReady. It then finds
// the selected folder again by path, looks up the current preset's id, reselects its row and tells
// the host. The elapsed time is printed when profiling is on.
void ModulePresetList::handleDatabaseReady(bool)
{
    const auto start = std::chrono::steady_clock::now();
    rescanFolderTree();
    needsFullUpdate = false;
    // The level opens what a fresh tree shows open; the folders the user opened stay open.
    std::vector<std::string> expanded = expandedFolderPaths();
    applyFolderExpansionLevel(getFolderExpansionLevel());
    setDisplayRootFolderFromAudioMan();
    // Selected again below once the folders are rebuilt: the folder the engine keeps, when it
    // was just taken, else the one selected before.
    const std::string selected = selectedFolderPath;
    // A current preset whose extension is "host" is not looked up in the database, and its row is
    // not reselected below.
    const bool findsCurrent = currentPresetExtension != "host";
    if (findsCurrent) {
        if (GS_Presets::Database::Impl* impl = database != nullptr ? database->impl.get() : nullptr) {
            try {
                std::tie(currentPresetID, hasPresetID) =
                    impl->findPresetId(currentPresetName, currentPresetExtension, selectedFolderPath);
            } catch (const std::exception& error) {
                // A failed lookup is logged. currentPresetID and hasPresetID then keep their
                // previous values.
                GS_Presets::logSqliteError(error);
            }
        }
    }
    // Folders the database builds are made anew: the expanded ones are found again by path.
    for (std::string& path : expandedFolderPaths()) expanded.push_back(std::move(path));
    for (std::string& path : expandWhenReady) expanded.push_back(std::move(path));
    expandWhenReady.clear();
    forEveryFolder([](PresetFolder& folder) { folder.handleDatabaseReady(); });
    for (const std::string& path : expanded)
        if (PresetFolder* folder = rootFolder->findDBPathInPresets(path, false)) folder->setExpanded(true);
    if (!selected.empty())
        if (PresetFolder* folder = rootFolder->findDBPathInPresets(selected, false)) setSelectedFolder(folder, true);
    // The folder the list opened on can only now tell whether its sub-folders hold presets.
    if (const std::string domainPath = std::exchange(openingDomainPath, {}); !domainPath.empty() && domainPath == selectedFolderPath)
        if (PresetFolder* domain = findFolder(domainPath))
            if (PresetFolder* opening = openingFolder(*domain); opening != domain) setSelectedFolder(opening, true);
    // The current preset's row is looked for among the rows the folder shows now that the
    // database is ready (before, they may have been read while it scanned).
    if (findsCurrent) {
        // Skipped when the row is already in the selection, so an existing multi-selection is kept
        // as it is.
        if (const PresetListItem* row = findCurrentPreset();
            row != nullptr && !multiSelection.contains(row->getFullPath())) {
            // The row is copied before the selection is cleared and rebuilt, so addToSelection
            // works from a value rather than from a pointer into shownPresets.
            const PresetListItem chosen = *row;
            multiSelection.clear();
            addToSelection(chosen);
        }
    }
    sendModuleMessage(GS_Message::kDatabaseReady);
    // The timing line is printed only with the profile preference on.
    if (preferences->profilePresetScan.value)
        GS_STD::printf("database ready update in %.3f sec.\n",
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// Picks the folder to open when a domain is entered. If the domain holds presets or has no
// children, it opens on itself. Otherwise it takes the first child with presets whose name starts
// with "Factory", then the first child with presets, and finally the domain. For example, children
// "User" and "Factory Bank" that both hold presets give "Factory Bank".
PresetFolder* ModulePresetList::openingFolder(PresetFolder& domain)
{
    if (domain.childCount() == 0 || domain.hasPresets()) return &domain;
    PresetFolder* firstWithPresets = nullptr;
    for (PresetFolder* child : domain.getChildren()) {
        if (!child->hasPresets()) continue;
        // rfind with position 0 only matches at the start, so this is a prefix test.
        if (child->getName().rfind("Factory", 0) == 0) return child;
        if (firstWithPresets == nullptr) firstWithPresets = child;
    }
    return firstWithPresets != nullptr ? firstWithPresets : &domain;
}

// The domain's path is kept in openingDomainPath only when the domain itself is chosen and the
// database exists but is not Ready. handleDatabaseReady then moves on to a sub-folder once the
// presets are known.
void ModulePresetList::openOnDomain(PresetFolder& domain)
{
    PresetFolder* opening = openingFolder(domain);
    const bool ready = database != nullptr && database->impl != nullptr && database->impl->state.load() == GS_Presets::Ready;
    openingDomainPath = opening == &domain && database != nullptr && !ready ? domain.getDBPath() : std::string();
    setSelectedFolder(opening, true);
}

void ModulePresetList::presetsChanged()
{
    sendModuleMessage(GS_Message::kPresetChanged);
    setCountUpdateState(1);
}

// Re-reads the selected folder's rows without counting as a user action, lets every folder react,
// tells the host and marks the counts.
void ModulePresetList::presetListChanged()
{
    refreshSelectedFolder(false);
    forEveryFolder([](PresetFolder& folder) { folder.handlePresetListChanged(); });
    sendModuleMessage(GS_Message::kPresetListChanged);
    setCountUpdateState(1);
}

// Works like presetListChanged, but first rebuilds the tree when rescan is set.
void ModulePresetList::presetFoldersChanged(bool rescan)
{
    if (rescan) rescanFolderTree();
    refreshSelectedFolder(false);
    forEveryFolder([](PresetFolder& folder) { folder.handlePresetListChanged(); });
    sendModuleMessage(GS_Message::kPresetFoldersChanged);
    setCountUpdateState(1);
}

void ModulePresetList::handlePresetsChanged(GS_Presets::Database&) { presetsChanged(); }

void ModulePresetList::handlePresetListChanged(GS_Presets::Database&) { presetListChanged(); }

void ModulePresetList::handlePresetFoldersChanged(GS_Presets::Database&, bool rescan) { presetFoldersChanged(rescan); }

// The folders react to the tag change first. Then the lists reached by tellLists refresh their
// presets, and the selected folder is read again as a user action.
void ModulePresetList::handlePresetTagChanged(GS_Presets::Database&)
{
    forEveryFolder([](PresetFolder& folder) { folder.handlePresetTagChanged(false); });
    tellLists([](ModulePresetList& list) { list.presetsChanged(); });
    refreshSelectedFolder(true);
    setCountUpdateState(1);
}

// Unlike the list and preset updates, the folder rescan goes through tellEveryList. It therefore
// reaches every list even while the database is notifying.
void ModulePresetList::handlePresetMetaDataChanged(GS_Presets::Database&, GS_PresetMetaDataType type)
{
    forEveryFolder([type](PresetFolder& folder) { folder.handlePresetMetaDataChanged(type); });
    tellEveryList([](ModulePresetList& list) { list.presetFoldersChanged(true); });
    tellLists([](ModulePresetList& list) { list.presetListChanged(); });
    tellLists([](ModulePresetList& list) { list.presetsChanged(); });
    refreshSelectedFolder(true);
    setCountUpdateState(1);
}

void ModulePresetList::handleSearchListChanged(GS_Presets::Database&)
{
    // A selected search folder stays selected while the search folders are made anew: the same
    // item by id and name, else another item of the same search, else "Local".
    std::optional<std::string> rememberedName;
    std::int64_t rememberedId = 0;
    std::string rememberedParent;
    std::shared_ptr<GS_Presets::SearchItem> sameSearch;
    if (!selectedFolderPath.empty())
        if (PresetFolder* folder = rootFolder->findDBPathInPresets(selectedFolderPath, false))
            if (const auto item = folder->getSearchItem()) {
                // The name, id and parent path together identify the selected search folder,
                // because the folders themselves are replaced below.
                rememberedName = folder->getName();
                rememberedId = item->ID;
                rememberedParent = folder->getParent() != nullptr ? folder->getParent()->getDBPath() : "";
                if (folder->getParent() != nullptr)
                    for (PresetFolder* sibling : folder->getParent()->getChildren()) {
                        const auto other = sibling->getSearchItem();
                        // Skips folders without a search item, the selected item itself and empty
                        // searches.
                        if (other == nullptr || other->ID == item->ID || other->isEmpty()) continue;
                        if (item->isSameSearch(*other)) {
                            sameSearch = other;
                            break;
                        }
                    }
            }
    setCountUpdateState(1);
    forEveryFolder([](PresetFolder& folder) { folder.handleSearchListChanged(); });
    // Carries presetFolderShortName as its payload, not moduleName.
    send(GS_Message::kSearchListChanged, 0, presetFolderShortName.c_str());
    if (rememberedName) {
        // The first choice is a folder with the same item id and name under a parent at the
        // remembered path.
        PresetFolder* again = rootFolder->findIf([&](const PresetFolder& folder) {
            const auto item = folder.getSearchItem();
            return item != nullptr && item->ID == rememberedId && folder.getName() == *rememberedName &&
                   folder.getParent() != nullptr && folder.getParent()->getDBPath() == rememberedParent;
        });
        if (again == nullptr && sameSearch != nullptr)
            again = rootFolder->findIf([&](const PresetFolder& folder) { return folder.getSearchItem() == sameSearch; });
        if (again == nullptr) again = rootFolder->find("Local", true);
        if (again == nullptr) again = rootFolder->getFirstChild();  // a tree without "Local"
        if (again != nullptr) setSelectedFolder(again, true);
    }
    setCountUpdateState(1);
}

void ModulePresetList::handleSearchItemChanged(GS_Presets::Database&)
{
    forEveryFolder([](PresetFolder& folder) { folder.handleSearchItemChanged(); });
    setCountUpdateState(1);
}

// The same as switching to no database: the list unregisters, and scanning stops if no other list
// remains.
void ModulePresetList::handleDatabaseClosing(GS_Presets::Database&) { setDatabase(nullptr); }

void ModulePresetList::handlePresetsInstalled(GS_Presets::Database&)
{
    if (viewMan != nullptr) viewMan->sendToHost(0, GS_Message::kPresetsInstalled, 0, nullptr);
}

// collectVisibleFolders filters the "Junk" folder by this preference. So the folders re-evaluate
// their tags, counts are marked, the lists refresh their presets and the selected folder is read
// again.
void ModulePresetList::handleShowJunkChanged(bool)
{
    forEveryFolder([](PresetFolder& folder) { folder.handlePresetTagChanged(false); });
    setCountUpdateState(1);
    tellLists([](ModulePresetList& list) { list.presetsChanged(); });
    refreshSelectedFolder(true);
}

// --- file events -------------------------------------------------------------------------------------

void ModulePresetList::fileCreated(const std::string&, int fileKind) { fileRenamed({}, {}, fileKind); }

// Creation, removal and move are all handled as a rename. Only fileKind matters, and the paths are
// ignored.
void ModulePresetList::fileRemoved(const std::string&, int fileKind) { fileRenamed({}, {}, fileKind); }

void ModulePresetList::fileMoved(const std::string&, const std::string&, int fileKind) { fileRenamed({}, {}, fileKind); }

// Only sets marks, which endEvents acts on. Kind 1 marks the folders, and any other kind marks
// both the list and the presets.
void ModulePresetList::fileRenamed(const std::string&, const std::string&, int fileKind)
{
    if (fileKind == 1) {
        foldersMark = true;
    } else {
        listMark = true;
        presetsMark = true;
    }
}

// Unlike a rename, a modified file of any kind other than 1 leaves listMark unset.
void ModulePresetList::fileModified(const std::string&, int fileKind)
{
    if (fileKind == 1) foldersMark = true;
    else presetsMark = true;
}

// Opens a batch. The marks are cleared so that endEvents sees only this batch's events.
void ModulePresetList::beginEvents() { listMark = presetsMark = foldersMark = false; }

// rescan forces all three marks. For folders, the impl's folder cache is rebuilt when the database
// is usable, and the rebuild is recorded as owed if recreateFolderCache fails. Without a usable
// database, the observer is restarted instead. Then the tree is rebuilt and every list rescans.
// The list and preset notices follow.
void ModulePresetList::endEvents(bool rescan)
{
    if (rescan) listMark = presetsMark = foldersMark = true;
    if (foldersMark) {
        if (GS_Presets::Database::Impl* impl = usableDatabase()) {
            if (!impl->recreateFolderCache()) impl->folderCacheRebuildOwed = true;  // the scan holds it
        } else if (observer != nullptr) {
            try {
                observer->restart();
            } catch (const std::exception& error) {
                // A failed restart is printed and swallowed. The tree is still rescanned below.
                GS_STD::printf("preset folders of %s are not followed: %s", moduleName.c_str(), error.what());
            }
        }
        rescanFolderTree();
        tellEveryList([](ModulePresetList& list) { list.presetFoldersChanged(true); });
    }
    if (listMark) tellLists([](ModulePresetList& list) { list.presetListChanged(); });
    if (presetsMark) tellLists([](ModulePresetList& list) { list.presetsChanged(); });
}

// --- the current preset ------------------------------------------------------------------------------

void ModulePresetList::setCurrentPreset(const char* name, const char* extension, std::int64_t presetId, bool idGiven)
{
    // Returns at once while echoCount is above zero, so nothing below runs.
    if (echoCount > 0) return;
    setDisplayRootFolderFromAudioMan();
    currentPresetName = name != nullptr ? name : "";
    const std::string ext = extension != nullptr ? extension : "";
    // The extension is made to start with a dot: "wav" and ".wav" both become ".wav", and an empty
    // extension stays empty.
    currentPresetExtension = ext.empty() || ext.front() == '.' ? ext : "." + ext;
    // A given id is taken as is. Otherwise, with a usable database, the preset is looked up by
    // name and extension in the selected folder when that folder is found. If not, it is looked up
    // by name and format over all presets, but only when no id is held yet.
    if (idGiven) {
        currentPresetID = presetId;
        hasPresetID = true;
    } else if (GS_Presets::Database::Impl* impl = usableDatabase()) {
        if (!selectedFolderPath.empty() && rootFolder->findDBPathInPresets(selectedFolderPath, true) != nullptr) {
            try {
                std::tie(currentPresetID, hasPresetID) =
                    impl->findPresetId(currentPresetName, currentPresetExtension, selectedFolderPath);
            } catch (const std::exception& error) {
                GS_Presets::logSqliteError(error);
            }
        } else if (!hasPresetID) {
            try {
                GS_Sqlite::Statement ids = GS_Presets::prepareQuery(
                    impl->connection, {"SELECT presetID FROM main.presets WHERE name=? AND format=?;",
                                       {currentPresetName,
                                        std::to_string(GS_Presets::formatFromExtension(currentPresetExtension))}});
                // Only the first matching row is taken when several presets share the name and
                // format.
                if (ids.step()) {
                    currentPresetID = ids.getInt64(0);
                    hasPresetID = true;
                }
            } catch (const std::exception& error) {
                GS_Presets::logSqliteError(error);
            }
            // Checks whether the id just found is already among the rows shown now.
            const bool shown = std::any_of(shownPresets.begin(), shownPresets.end(), [&](const PresetListItem& item) {
                return item.getPresetID() == currentPresetID;
            });
            if (hasPresetID && !shown) {
                // Cleared first: if the path query finds nothing or throws, selectedFolderPath
                // stays empty. The rows are not re-read here.
                selectedFolderPath.clear();
                try {
                    GS_Sqlite::Statement path = GS_Presets::prepareQuery(
                        impl->connection,
                        {"SELECT path FROM main.presets WHERE presetID=?;", {std::to_string(currentPresetID)}});
                    if (path.step()) selectedFolderPath = path.getString(0);
                } catch (const std::exception& error) {
                    GS_Presets::logSqliteError(error);
                }
            }
        }
    }
    // The folder is remembered and the selection replaced only when the preset is among the rows
    // shown now.
    if (const PresetListItem* row = findCurrentPreset()) {
        currentFolderPath = row->getDBFolder();
        const PresetListItem chosen = *row;
        multiSelection.clear();
        addToSelection(chosen);
    }
    // Only the first call on this list takes a restore point.
    if (!restorePointTaken) {
        restorePointTaken = true;
        setRestorePoint();
    }
    notifyPresetChanged(false);
}

// Returns the first shown row that matches the name and the extension, and also the id when one is
// held. index receives the row's position, or -1 when no row matches.
const PresetListItem* ModulePresetList::findCurrentPreset(std::int32_t* index) const
{
    for (std::size_t i = 0; i < shownPresets.size(); ++i) {
        const PresetListItem& item = shownPresets[i];
        if (item.getName() == currentPresetName && item.getExtension() == currentPresetExtension &&
            (!hasPresetID || item.getPresetID() == currentPresetID)) {
            if (index != nullptr) *index = static_cast<std::int32_t>(i);
            return &item;
        }
    }
    if (index != nullptr) *index = -1;
    return nullptr;
}

void ModulePresetList::notifyPresetChanged(bool flag)
{
    sendModuleMessage(GS_Message::kPresetChanged, flag ? 1 : 0);
    // Only the list whose module name equals kPresetList also sends the name change.
    if (moduleName == kPresetList) send(GS_Message::kPresetNameChanged, 0, currentPresetName.c_str());
}

// Saves the current preset's name, extension, folder and id. With an editor interface, it also
// saves the state that setModuleSelect returns for this module.
void ModulePresetList::setRestorePoint()
{
    auto point = std::make_unique<RestorePoint>();
    point->name = currentPresetName;
    point->extension = currentPresetExtension;
    if (const PresetListItem* row = findCurrentPreset()) point->folderPath = row->getDBFolder();
    point->presetID = currentPresetID;
    point->hasPresetID = hasPresetID;
    if (GS_View_Interface* editor = editorInterface()) point->state = editor->setModuleSelect(moduleName.c_str());
    resetRestorePoint(std::move(point));
}

void ModulePresetList::resetRestorePoint(std::unique_ptr<RestorePoint> point) { restorePoint = std::move(point); }

void ModulePresetList::setFolderListOutdated(bool on)
{
    // Turning the flag on wakes parked timer controls; turning it off wakes nothing.
    folderListOutdated = on;
    if (on && viewMan != nullptr) viewMan->wakeParkedTimerControls();
}

void ModulePresetList::setCountUpdateState(std::int32_t state)
{
    // Any nonzero state wakes parked timer controls so the recount can proceed. State 1 collects
    // rows first, and state 2 is set only by updateFolderCounts.
    countUpdateState = state;
    if (state != 0 && viewMan != nullptr) viewMan->wakeParkedTimerControls();
}

bool ModulePresetList::timerTick()
{
    // Applies a waiting hand-over before deciding whether to park.
    applyPendingPreset();
    // Nothing handed over: the list leaves the ticks until setPendingPreset wakes it.
    if (viewMan != nullptr && !pending.load(std::memory_order_acquire)) viewMan->parkTimerClient(this);
    return true;
}

// Callable from another thread. Name and extension are copied under the mutex, so the caller's
// strings need not outlive the call. Null pointers are stored as empty strings.
void ModulePresetList::setPendingPreset(const char* name, const char* extension)
{
    const std::lock_guard lock(mutex);
    pendingName = name != nullptr ? name : "";
    pendingExtension = extension != nullptr ? extension : "";
    pending.exchange(true, std::memory_order_acq_rel);
    // Raised after the flag: a tick that parks the list after this call still wakes it.
    if (viewMan != nullptr) viewMan->wakeParkedTimerClients();
}

void ModulePresetList::applyPendingPreset()
{
    // The flag is read first, so a tick with nothing pending skips the lock.
    if (!pending.load(std::memory_order_acquire)) return;
    std::string name;
    std::string extension;
    {
        const std::lock_guard lock(mutex);
        name = pendingName;
        extension = pendingExtension;
        // The flag is cleared under the same lock as the copy. A hand-over that arrives afterwards
        // raises it again and is applied on a later tick.
        pending.exchange(false, std::memory_order_acq_rel);
    }
    // While busy is set, setDisplayRootFolderFromAudioMan keeps the current display root instead
    // of reading DFold and does not move it.
    busy = true;
    // No id is passed, so setCurrentPreset looks the id up from the database.
    setCurrentPreset(name.c_str(), extension.c_str(), 0, false);
    busy = false;
    // After the preset is applied, the view is asked to refresh its parameters and show the new
    // name.
    if (viewMan != nullptr) {
        viewMan->scheduleParameterRefresh();
        viewMan->handlePresetNameChanged();
    }
}

// --- the folder tree ---------------------------------------------------------------------------------

PresetRootFolder* ModulePresetList::createRootFolder()
{
    shownPresets.clear();  // the rows point into the old tree
    // The count rows also point at folders of the old tree. They are dropped before the tree is
    // replaced, and the tree generation advances.
    dropCountRows();
    rootFolder = std::make_unique<PresetRootFolder>(this);
    rootFolder->setParent(nullptr);
    selectedFolderPath = rootFolder->getDBPath();
    displayRootPath = rootFolder->getDBPath();
    return rootFolder.get();
}

PresetFolder* ModulePresetList::findFolder(const std::string& dbPath) const
{
    // An empty path finds nothing. The root is matched with sameDBPath before the search below it.
    if (dbPath.empty()) return nullptr;
    if (PresetFolder::sameDBPath(dbPath, rootFolder->getDBPath())) return rootFolder.get();
    return rootFolder->findDBPathInPresets(dbPath, false);
}

std::int32_t ModulePresetList::getFolderExpansionLevel() const
{
    // Reads the stored level with a default of 1. Without a view manager, null is passed, which
    // also gives level 1.
    return folderExpansionLevelOf(viewMan != nullptr ? viewMan->getPreference(kPresetManagerGroup, kFolderExpansionKey, 1)
                                                     : nullptr);
}

// Opens the root. Every other folder is opened when its level is at most level and closed
// otherwise; at level 2, for example, a folder of level 3 is closed.
void ModulePresetList::applyFolderExpansionLevel(std::int32_t level)
{
    rootFolder->setExpanded(true);
    for (PresetFolder* folder = rootFolder->getNextFolder(true); folder != nullptr; folder = folder->getNextFolder(true))
        folder->setExpanded(folder->getLevel() <= level);
}

// Opens the paths that can be found now and keeps the whole list. handleDatabaseReady opens them
// again after the next rebuild.
void ModulePresetList::expandAgain(std::vector<std::string> paths)
{
    for (const std::string& path : paths)
        if (PresetFolder* folder = rootFolder != nullptr ? findFolder(path) : nullptr) folder->setExpanded(true);
    expandWhenReady = std::move(paths);
}

// Returns the paths of open folders in walk order, starting after the root. Without a tree, the
// list is empty.
std::vector<std::string> ModulePresetList::expandedFolderPaths()
{
    std::vector<std::string> paths;
    if (rootFolder == nullptr) return paths;
    for (PresetFolder* folder = rootFolder->getNextFolder(true); folder != nullptr; folder = folder->getNextFolder(true))
        if (folder->isExpanded()) paths.push_back(folder->getDBPath());
    return paths;
}

std::vector<ModulePresetList::FolderRow> ModulePresetList::collectVisibleFolders(bool includeCollapsed)
{
    std::vector<FolderRow> rows;
    collectVisibleFolders(rows, includeCollapsed);
    return rows;
}

// The rows start below the display root, which is opened if it is closed. When the display root is
// not at level 0, each other top-level folder follows. A top-level folder is skipped if it
// contains the display root or is a file folder. The ones kept come with their open sub-folders,
// indented by absolute level. "Junk" is left out unless showJunk is set.
void ModulePresetList::collectVisibleFolders(std::vector<FolderRow>& rows, bool includeCollapsed)
{
    rows.clear();
    PresetFolder* top = findFolder(displayRootPath);
    if (top == nullptr) return;
    if (!top->isExpanded()) top->setExpanded(true);
    const bool showJunk = preferences->showJunk.value;
    const auto rowFor = [&](PresetFolder* folder, std::int32_t indent) {
        if (showJunk || folder->getName() != "Junk") rows.push_back({indent, folder});
    };
    // The folders below `from` in tree order, a folder's children only while it is expanded (or
    // with `collapsed`), indented by their level less `base`. Walked by index: a view collects
    // the rows on every paint.
    const auto rowsBelow = [&](const PresetFolder* from, bool collapsed, std::int32_t base) {
        const auto walk = [&](const auto& self, const PresetFolder* folder) -> void {
            if (!folder->isExpanded() && !collapsed) return;
            for (std::size_t i = 0; i < folder->childCount(); ++i) {
                PresetFolder* child = folder->getChild(i);
                rowFor(child, child->getLevel() - base);
                self(self, child);
            }
        };
        walk(walk, from);
    };
    // Indents are relative to the display root, so a child of a level-2 root gets indent 1.
    rowsBelow(top, includeCollapsed, top->getLevel());
    // With a level-0 folder on display, nothing else is added.
    if (top->getLevel() == 0) return;
    const auto holdsTop = [top](const PresetFolder* child) {
        for (const PresetFolder* up = top; up != nullptr; up = up->getParent())
            if (up == child) return true;
        return false;
    };
    for (PresetFolder* child : rootFolder->getChildren()) {
        if (holdsTop(child) || dynamic_cast<PresetFileFolder*>(child) != nullptr) continue;
        if (!showJunk && child->getName() == "Junk") continue;
        rows.push_back({child->getLevel(), child});
        rowsBelow(child, false, 0);
    }
}

bool ModulePresetList::recountRunnable() const
{
    return countUpdateState != 0 && database != nullptr && database->impl != nullptr &&
           database->impl->state.load() == GS_Presets::Ready;
}

// Recounts stale, shown folders in slices of kCountSlice. State 1 collects the rows, closed
// folders included, and moves to 2. State 2 drops to 0 once a pass ends without running out of
// time while rows remain. A pending pass starts again from the first row on the next call and
// skips the folders already counted. Returns whether any folder was recounted.
bool ModulePresetList::updateFolderCounts(bool enabled)
{
    if (!enabled || !recountRunnable()) return false;
    // countClock, when set, replaces the steady clock.
    const auto now = [this] { return countClock ? countClock() : std::chrono::steady_clock::now(); };
    const auto began = now();
    if (countUpdateState == 1) {
        countRows = collectVisibleFolders(true);
        countUpdateState = 2;
    }
    bool recounted = false;
    bool pending = false;
    // By index: a recount that changes the tree drops the rows under the walk.
    for (std::size_t i = 0; i < countRows.size(); ++i) {
        PresetFolder& folder = *countRows[i].folder;
        if (!folder.isCountStale() || !folder.isShown()) continue;
        folder.updateCount();
        recounted = true;
        // The folders after the slice's end may still be stale: the recount goes on next time.
        if (now() - began > kCountSlice) {
            // A slice that runs out on the last row leaves nothing pending.
            if (i + 1 < countRows.size()) pending = true;
            break;
        }
    }
    // Keeps the state when work remains. If a recount set it back to 1 through dropCountRows, it
    // stays 1, and the rows are collected anew.
    if (!pending && countUpdateState == 2) countUpdateState = 0;
    return recounted;
}

void ModulePresetList::setCountClockForTesting(std::function<std::chrono::steady_clock::time_point()> clock)
{
    countClock = std::move(clock);
}

void ModulePresetList::dropCountRows()
{
    // A recount in progress (state 2) goes back to 1, so its rows are collected again from the new
    // tree.
    countRows.clear();
    ++treeGeneration;
    if (countUpdateState == 2) setCountUpdateState(1);
}

std::vector<PresetFileFolder*> ModulePresetList::collectDomainFolders() const
{
    std::vector<PresetFileFolder*> folders;
    // Only "Local" and "User" folders that are file folders are returned. Either one may be
    // missing.
    for (const char* name : {"Local", "User"})
        if (auto* folder = dynamic_cast<PresetFileFolder*>(rootFolder->find(name, true))) folders.push_back(folder);
    return folders;
}

namespace {

// Keeps the expanded file folders expanded across a rebuild of the tree: they are found again by
// their directory, so a renamed database path does not lose them.
class DeflatedFoldersRestore {
public:
    explicit DeflatedFoldersRestore(PresetFolder* root) : root(root) {}
    // Restores on every exit from the owning scope, including the early returns of
    // rescanFolderTree.
    ~DeflatedFoldersRestore() { restore(); }
    DeflatedFoldersRestore(const DeflatedFoldersRestore&) = delete;
    DeflatedFoldersRestore& operator=(const DeflatedFoldersRestore&) = delete;

    void sample()
    {
        PresetFolder::visitAll(root, [&](PresetFolder& folder) {
            if (const auto* files = dynamic_cast<const PresetFileFolder*>(&folder); files != nullptr && folder.isExpanded())
                paths.insert(files->getDirectory().lexically_normal());
        });
    }
    void restore()
    {
        if (paths.empty()) return;
        PresetFolder::visitAll(root, [&](PresetFolder& folder) {
            if (const auto* files = dynamic_cast<const PresetFileFolder*>(&folder);
                files != nullptr && !folder.isExpanded() && paths.count(files->getDirectory().lexically_normal()) != 0)
                folder.setExpanded(true);
        });
        // Cleared so that a second restore does nothing.
        paths.clear();
    }

private:
    PresetFolder* root;
    std::set<std::filesystem::path> paths;
};

}  // namespace

// With a database, the domain folders are created if missing. The database-backed ones are then
// rebuilt from the main folder cache, or from the stored cache while the main one is not ready.
// Each domain takes the first top-level cache node whose last path segment equals its name.
// Without a database, only "Local" is read from disk. Open file folders are reopened by directory
// on return.
void ModulePresetList::rescanFolderTree()
{
    DeflatedFoldersRestore expanded(rootFolder.get());
    expanded.sample();
    if (database != nullptr && database->impl != nullptr) {
        GS_Presets::Database::Impl& impl = *database->impl;
        for (PresetFileFolder* folder : collectDomainFolders()) folder->createIfMissing();
        // The scan holds the caches for its whole run: the tree is made again on a later call
        // rather than waiting here.
        std::unique_lock lock(impl.mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            // The tree is left as it is, but the counts are still marked for a recount.
            setCountUpdateState(1);
            return;
        }
        const GS_Presets::FolderCacheNode* cache = nullptr;
        if (impl.mainFolderCacheReady.load()) {
            // An empty cache leaves the tree untouched. This return and the one below skip the
            // count marking.
            if (impl.mainFolderCache.children.empty()) return;
            cache = &impl.mainFolderCache;
        } else if (impl.storedFolderCacheReady.load()) {
            if (impl.storedFolderCache.children.empty()) return;
            cache = &impl.storedFolderCache;
        }
        if (cache != nullptr)
            for (PresetFileFolder* folder : collectDomainFolders()) {
                auto* fromDatabase = dynamic_cast<PresetDBFolder*>(folder);
                if (fromDatabase == nullptr) continue;
                for (const GS_Presets::FolderCacheNode& node : cache->children) {
                    const std::size_t slash = node.dbPath.find_last_of('/');
                    // For example, "/Local/Factory" gives "Factory", and a path without a slash is
                    // used whole.
                    const std::string last = slash == std::string::npos ? node.dbPath : node.dbPath.substr(slash + 1);
                    if (last == folder->getName()) {
                        fromDatabase->buildChildrenFromCache(&node);
                        break;
                    }
                }
            }
        setCountUpdateState(1);
        return;
    }
    if (auto* local = dynamic_cast<PresetFileFolder*>(rootFolder->find("Local", true))) {
        local->createIfMissing();
        local->readChildren();
    }
    setCountUpdateState(1);
}

// A path that is missing but still present as a symlink returns false without a message. Any other
// missing path queues a message box and marks the folder list outdated. Both return false.
bool ModulePresetList::checkFileExists(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::exists(path, error)) return true;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return false;
    if (viewMan != nullptr)
        viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(
            viewMan, "Files/Folder Changed Error",
            ("File at " + path.string() + " could not be found. Will refresh now.").c_str()));
    setFolderListOutdated(true);
    return false;
}

// --- selection ---------------------------------------------------------------------------------------

void ModulePresetList::setSelectedFolder(PresetFolder* folder, bool userAction)
{
    // A call made while a selection is in progress returns at once. Clear resets the flag on every
    // exit below.
    if (folder == nullptr || selectingFolder) return;
    selectingFolder = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{selectingFolder};

    // A file-system folder whose directory is gone, or cannot be checked, is not selected. Unless
    // the directory is a symlink, the folder list is marked outdated.
    if (const auto* files = dynamic_cast<const PresetFSFolder*>(folder)) {
        std::error_code error;
        const auto status = std::filesystem::status(files->getDirectory(), error);
        if (status.type() == std::filesystem::file_type::not_found || error) {
            if (!std::filesystem::is_symlink(std::filesystem::symlink_status(files->getDirectory(), error)))
                setFolderListOutdated(true);
            return;
        }
    }
    // Compared as filesystem paths, element by element, rather than as raw strings.
    const bool changed = std::filesystem::path(folder->getDBPath()) != std::filesystem::path(selectedFolderPath);
    // The old rows are dropped before the new rows are read from the folder.
    shownPresets.clear();
    selectedFolderPath = folder->getDBPath();
    // Every closed ancestor is opened, so the selected folder is visible in the tree.
    for (PresetFolder* up = folder->getParent(); up != nullptr; up = up->getParent())
        if (!up->isExpanded()) up->setExpanded(true);
    shownPresets = folder->getPresets();
    if (changed) {
        multiSelection.clear();
        // In a file-system folder, the current preset matches by name when its remembered folder
        // is this one. Elsewhere it matches by id. Only the first match is selected.
        if (hasPresetID) {
            const bool fromFiles = dynamic_cast<const PresetFSFolder*>(folder) != nullptr;
            for (const PresetListItem& item : shownPresets) {
                const bool match = fromFiles ? currentFolderPath == folder->getDBPath() && item.getName() == currentPresetName
                                             : item.getPresetID() == currentPresetID;
                if (match) {
                    multiSelection.push_back(item.getFullPath());
                    break;
                }
            }
        }
        send(GS_Message::kFolderSelected, 0, moduleShortName.c_str());
    } else if (!multiSelection.empty()) {
        // A set of the shown paths: a folder of many thousand rows is not searched row by row.
        std::unordered_set<std::string> shown;
        shown.reserve(shownPresets.size());
        for (const PresetListItem& item : shownPresets) shown.insert(item.getFullPath());
        multiSelection.eraseIf([&](const std::string& path) { return shown.count(path) == 0; });
    }
    if (userAction) {
        tellLists([](ModulePresetList& list) { list.presetListChanged(); });
        tellLists([](ModulePresetList& list) { list.presetsChanged(); });
        send(GS_Message::kPresetSelectionChanged, 0, this);
    }
}

// A file folder counts only while its directory exists. Other folders are returned as found, which
// may be null.
PresetFolder* ModulePresetList::usableFolder(const std::string& path) const
{
    if (path.empty()) return nullptr;
    PresetFolder* folder = findFolder(path);
    if (const auto* files = dynamic_cast<const PresetFileFolder*>(folder); files != nullptr) {
        std::error_code error;
        if (!std::filesystem::is_directory(files->getDirectory(), error)) return nullptr;
    }
    return folder;
}

void ModulePresetList::refreshSelectedFolder(bool userAction)
{
    // While a set database is not usable, the rows and the held id are dropped and nothing is
    // selected.
    if (database != nullptr && !databaseUsable()) {
        shownPresets.clear();
        hasPresetID = false;
        return;
    }
    // A selected path of "/" or an unusable one falls back to the root's first child, or to the
    // root itself in an empty tree.
    PresetFolder* folder = selectedFolderPath != "/" ? usableFolder(selectedFolderPath) : nullptr;
    if (folder == nullptr) folder = rootFolder->getFirstChild() != nullptr ? rootFolder->getFirstChild() : rootFolder.get();
    // The folder selected again is the selected one: only its rows are read anew.
    setSelectedFolder(folder, userAction);
}

// Appends to the selection without clearing it, and tells the host each time.
void ModulePresetList::addToSelection(const PresetListItem& item)
{
    multiSelection.push_back(item.getFullPath());
    send(GS_Message::kPresetSelectionChanged, 0, this);
}

void ModulePresetList::setDisplayRootFolder(PresetFolder* folder, bool notify)
{
    // Null, folders that cannot be a display root, and the current display root are ignored.
    if (folder == nullptr || !folder->canBeDisplayRoot() ||
        std::filesystem::path(folder->getDBPath()) == std::filesystem::path(displayRootPath))
        return;
    displayRootPath = folder->getDBPath();
    // Stores the new path in the engine's DFold parameter when the editor has one.
    if (GS_View_Interface* editor = editorInterface())
        if (const GS_parameter* shown = editor->findParameter("PCore", "DFold"); shown != nullptr && !displayRootPath.empty())
            setStringParameter(editor, shown, displayRootPath.c_str());
    if (!folder->isExpanded()) folder->setExpanded(true);
    forEveryFolder([](PresetFolder& each) { each.handlePresetsChanged(); });
    refreshSelectedFolder(true);
    if (notify) sendModuleMessage(GS_Message::kPresetFoldersChanged);
    setCountUpdateState(1);
}

// Reads a PCore string parameter by name. Returns empty when there is no editor, no such parameter
// or a null value.
std::string ModulePresetList::engineText(const char* name) const
{
    GS_View_Interface* editor = editorInterface();
    const GS_parameter* record = editor != nullptr ? editor->findParameter("PCore", name) : nullptr;
    if (record == nullptr) return {};
    const auto* text = static_cast<const char*>(editor->getParameterValuePointer(record->ParamID));
    return text != nullptr ? text : "";
}

// PFold names the engine's folder and DFold the display root. PFold is found as given, then with a
// leading slash, then by the name after its last slash. When it lies under the candidate display
// root and the current selection is a file folder, it is selected. When not busy, the candidate
// also becomes the display root. Every pass past echoCount ends by clearing the selection.
void ModulePresetList::setDisplayRootFolderFromAudioMan()
{
    if (echoCount > 0) return;
    std::string folderText = engineText("PFold");
    PresetFolder* candidate = nullptr;
    if (busy) {
        candidate = displayRootPath.empty() ? nullptr : findFolder(displayRootPath);
    } else {
        const std::string shownText = engineText("DFold");
        // An empty or unknown DFold falls back to the tree's root.
        candidate = shownText.empty() ? rootFolder.get() : findFolder(shownText);
        if (candidate == nullptr) candidate = rootFolder.get();
    }
    if (!folderText.empty()) {
        PresetFolder* found = findFolder(folderText);
        if (found == nullptr && folderText.front() != '/') {
            folderText = "/" + folderText;
            found = findFolder(folderText);
        }
        if (found == nullptr) {
            const std::size_t slash = folderText.find_last_of('/');
            // For example, "Local/Bass" is tried as given, then as "/Local/Bass", then by the name
            // "Bass". A text without a slash uses npos + 1, which is 0, so it is searched whole.
            found = rootFolder->find(folderText.substr(slash + 1).c_str(), true);
        }
        if (found != nullptr) {
            bool underRoot = false;
            // Walks up from the found folder and stops at the candidate or at the root.
            for (PresetFolder* up = found; up != nullptr && !underRoot; up = up->getParent()) underRoot = up == candidate;
            PresetFolder* current = usableFolder(selectedFolderPath);
            if (found != current && current != nullptr && dynamic_cast<PresetFileFolder*>(current) != nullptr && underRoot)
                setSelectedFolder(found, true);
            if (underRoot && candidate != nullptr && candidate->canBeDisplayRoot() && !busy &&
                std::filesystem::path(candidate->getDBPath()) != std::filesystem::path(displayRootPath)) {
                displayRootPath = candidate->getDBPath();
                if (!candidate->isExpanded()) candidate->setExpanded(true);
                forEveryFolder([](PresetFolder& each) { each.handlePresetsChanged(); });
                setCountUpdateState(1);
            }
        }
    }
    multiSelection.clear();
    send(GS_Message::kPresetSelectionChanged, 0, this);
}

// --- commands ----------------------------------------------------------------------------------------

namespace {

// Stores a browser preference through the editor's store (written to the file) and runs its
// change callback once with the new value, also when the value was already set.
void setBrowserPreference(GS_ViewMan* viewMan, PreferencesSyncedValue& preference, bool on)
{
    const bool was = preference.value;
    if (viewMan != nullptr)
        viewMan->setPreference(kPresetBrowserGroup, std::string(GS_STD::fieldText(preference.descriptor->key)).c_str(),
                               preference.textFor(on), 0, 1, true);
    // The store's listener runs the callback for a real change.
    if (was != on && preference.value == on) return;
    // Reached when the value did not change, or when the store did not update it. Setting true
    // when it is already true still calls onChange(true).
    preference.value = on;
    if (preference.onChange) preference.onChange(on);
}

}  // namespace

// Stores the preference as off, re-reads the selection and makes every list rescan its folders.
void ModulePresetList::hideEmptyFolders()
{
    setBrowserPreference(viewMan, preferences->showEmptyFolders, false);
    refreshSelectedFolder(true);
    tellEveryList([](ModulePresetList& list) { list.presetFoldersChanged(true); });
}

void ModulePresetList::toggleShowTagInspector()
{
    // With one tag group there is nothing to choose between: the inspector stays on.
    const bool oneGroup = databaseUsable() && database->impl->tagDescription.groups.size() <= 1;
    // With one group, toggling from on leaves the inspector on.
    setBrowserPreference(viewMan, preferences->showTagInspector, oneGroup || !preferences->showTagInspector.value);
    sendModuleMessage(GS_Message::kTagInspectorToggled);
}

// Returns false when no database is Ready. Otherwise it returns true only for scan states 0 and 3
// as read from the impl.
bool ModulePresetList::noScanRunning() const
{
    GS_Presets::Database::Impl* impl = readyDatabase();
    if (impl == nullptr) return false;
    const std::int64_t scan = impl->readScanState();
    return scan == 0 || scan == 3;
}

// Flips the stored value. The callback runs either through the store's listener or directly.
void ModulePresetList::togglePreference(PreferencesSyncedValue& value) { setBrowserPreference(viewMan, value, !value.value); }
