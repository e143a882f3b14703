/*
 * Builds the preset lists of the editor's modules through one process-wide manager. Each list is
 * either made by an installed factory or built here. The "Presets" list gets the machine's and the
 * user's domain folders over a preset database, which is shared per file in `databases`; when the
 * file cannot be opened, an in-memory database is used instead and the user is alerted. Every
 * other list gets a watched filesystem folder whose observer is shared per folder name in
 * `observers`, and an older user folder is kept or trashed. closeAll tells each registered list
 * that its database is closing before scans stop and both registries are emptied.
 */
#include "GS_Files/GS_PresetManager.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolder.h"
#include "GS_Files/GS_PresetFolderKinds.h"
#include "presets/GS_PresetFolderNames.h"
#include "GS_View/GS_Cocoa_Alerts.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "archives/GS_FSEventObserver.h"
#include "archives/GS_Staging.h"
#include "platform/appkit/Trash.h"
#include "presets/GS_PresetDatabase.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The file events of a module list are gathered this long before they are delivered.
constexpr double kObserverLatency = 0.0;

// The module name whose list is built over a database; a list of any other name gets a watched
// filesystem folder instead.
constexpr const char* kMainList = "Presets";

// The three folder names of `description`; they point into it.
SFolderNames folderNamesOf(const GS_ProcessDescription& description)
{
    // Because the names point into `description`, each caller here uses them only while its own
    // description argument is still in scope.
    return {GS_STD::fieldText(description.manufacturer), GS_STD::fieldText(description.main),
            GS_STD::fieldText(description.sub)};
}

// Converts through the path's string text; an empty optional stays empty.
std::optional<fs::path> toStd(const std::optional<boost::filesystem::path>& path)
{
    if (!path) return std::nullopt;
    return fs::path(path->string());
}

// A domain folder of a main list over the special folder of `folderKind` in `domain`; the
// machine's is only looked up, the user's is made when missing. The machine's presets are the
// ones that came with the product, wherever its install put them: an install for one user keeps
// them apart from the user's own folder, so that no save and no update mixes the two.
std::unique_ptr<PresetDBFolder> createDomainFolder(SDirectoryType folderKind, int domain, const char* name,
                                                   const GS_ProcessDescription& description,
                                                   const std::string& folderName)
{
    // Only the user's domain is created when missing; the machine's is only looked up, so a failed
    // lookup there simply means no folder.
    const SDirectoryMode mode = domain == kUserDomain ? SDirectoryMode::CreateMissing : SDirectoryMode::ExistingOnly;
    const SFolderNames names = folderNamesOf(description);
    std::optional<boost::filesystem::path> found;
    // Module-state lists search the module directory under the list's folder name. Product presets
    // outside the user's domain come from the factory presets directory. Every other case,
    // including the user's product presets, goes through the plug-in directory of the kind.
    if (folderKind == SDirectoryType::Modules)
        found = SFindModuleDirectory(domain, names.manufacturer, names.main, names.sub, folderName, mode);
    else if (folderKind == SDirectoryType::ProductPresets && domain != kUserDomain)
        found = SFindFactoryPresetsDirectory(names);
    else
        found = SFindPluginDirectory(folderKind, domain, &names, mode);
    if (!found) {
        // The machine's folder is missing wherever nothing came with the product: that is said
        // once; the user's folder, made when missing, failing is said every time.
        static bool localTold = false;
        // std::exchange sets localTold and returns its old value. The first machine-domain failure
        // sees false and prints; every later one sees true and stays silent. User-domain failures
        // print on every call.
        if (domain == kUserDomain || !std::exchange(localTold, true))
            GS_STD::printf("GS_View_Interface::scanPresetFolders createDomainFolder failed");
        return nullptr;
    }
    std::string text = found->string();
    // "/a/b/" becomes "/a/b", so the folder's path has no empty last element. A lone "/" is kept
    // by the size check.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    // Installs and unpacks stage their files in these folders: what a killed one left goes.
    GS_FileArchive::removeStaleTemporaries(fs::path(text));
    auto folder = std::make_unique<PresetDBFolder>(name, fs::path(text));
    folder->setDraggable(false);
    return folder;
}

// The special-folder kind of a main list's domain folders for the list's preset kind.
SDirectoryType domainFolderKind(std::int32_t kind)
{
    // Tuning lists map to Tunefiles and module-state lists to Modules; any other kind, known or
    // not, maps to ProductPresets.
    if (kind == ModulePresetList::kTuningKind) return SDirectoryType::Tunefiles;
    if (kind == ModulePresetList::kModuleStateKind) return SDirectoryType::Modules;
    return SDirectoryType::ProductPresets;
}

// Whether the two folders are one or one lies inside the other, by their canonical forms.
bool sameOrNested(const fs::path& a, const fs::path& b)
{
    // A path that cannot be canonicalized makes the answer true, so the caller leaves the files
    // untouched.
    std::error_code error;
    const fs::path first = fs::weakly_canonical(a, error);
    if (error) return true;  // unknown: keep the files
    const fs::path second = fs::weakly_canonical(b, error);
    if (error) return true;
    // Walks every element of `outer` and needs the same element at the same place in `inner`;
    // inner may go on further. With outer /a/b: /a/b/c is within, /a is not (inner ends early),
    // and /a/bc is not (elements differ, not characters).
    const auto within = [](const fs::path& inner, const fs::path& outer) {
        auto o = outer.begin();
        auto i = inner.begin();
        for (; o != outer.end(); ++o, ++i)
            if (i == inner.end() || *i != *o) return false;
        return true;
    };
    // Either direction counts, so a folder that contains "Local" is skipped as well as one inside
    // it.
    return within(first, second) || within(second, first);
}

// An older user folder of the module's presets: kept (moved into "Local/User") when it holds a
// folder or a named file, otherwise moved to the Trash with its extensionless leftovers. Never
// when it is the "Local" folder itself or lies inside it (or around it). Nothing escapes.
void migrateOldUserFolder(PresetFolder& root, const fs::path& local,
                          const GS_ProcessDescription& description, const std::string& folderName)
{
    // Links are resolved, so the comparison with `local` below works on the real folder; a link
    // that cannot be resolved means no migration.
    const std::optional<fs::path> old = SFindPluginModuleDirectory(0, description, folderName, true);
    if (!old) return;
    if (sameOrNested(*old, local)) return;
    std::error_code error;
    bool worthKeeping = false;
    std::vector<fs::path> entries;
    // Each failed read sets `error`, which ends the loop; the check after the loop then abandons
    // the migration before anything is moved.
    for (fs::directory_iterator it(*old, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(it->path());
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        // A single directory, or a single name containing a dot, keeps the whole folder. An entry
        // whose kind cannot be read is judged by its name alone, because kindError is ignored.
        if (it->is_directory(kindError) || name.find('.') != std::string::npos) worthKeeping = true;
    }
    if (error) {
        GS_STD::printf("%s", fmt::format("Warning: could not read the old preset folder {} - {}", old->string(),
                                         error.message())
                                 .c_str());
        return;
    }
    if (worthKeeping) {
        const fs::path target = local / "User";
        std::error_code statusError;
        const fs::file_status status = fs::symlink_status(target, statusError);
        // symlink_status does not follow links, so a "User" link that points nowhere still counts
        // as present and blocks the move.
        if (fs::exists(status)) {
            // A "User" folder is there already: the old one stays where it is.
        } else if (statusError && statusError != std::errc::no_such_file_or_directory) {
            GS_STD::printf("Error while moving path %s to %s", old->c_str(), target.c_str());
        } else if (!GS_FilesystemSupport::move(old->string(), target.string())) {
            GS_STD::printf("Error while moving path %s to %s", old->c_str(), target.c_str());
        }
        // Runs whether or not the move happened, so the first child folder rereads its contents
        // and shows a moved "User" folder.
        if (auto* first = dynamic_cast<PresetFileFolder*>(root.getFirstChild())) first->readChildren();
        return;
    }
    // Every entry here is a file without a dot. The old folder itself goes last, after its
    // contents.
    entries.push_back(*old);
    for (const fs::path& entry : entries) {
        const gs::plat::TrashResult trashed = gs::plat::moveToTrash(entry.string());
        // The first entry that cannot be trashed stops the loop, so the rest and the old folder
        // itself remain.
        if (!trashed.moved) {
            GS_STD::printf("Warning: could not delete unused folder - %s", trashed.error.c_str());
            return;
        }
        GS_STD::printf("%s", fmt::format("moved unused {} to the Trash", entry.string()).c_str());
    }
}

}  // namespace

// Filled by createModulePresetList with emplace, so the first short name registered for a folder
// name stays for the rest of the process.
std::map<std::string, std::string>& presetFolderShortNames()
{
    static std::map<std::string, std::string> names;
    return names;
}

// Installed as SQLite's log callback by the manager's constructor. A null message prints as empty
// text.
void sqliteLogCallback(void*, int code, const char* message)
{
    // Recovered journals (SQLITE_NOTICE_RECOVER_WAL, _ROLLBACK) are routine after a crash, and
    // a statement whose schema changed under it (SQLITE_SCHEMA) is prepared again by SQLite
    // itself before it fails.
    if (code == 283 || code == 284 || code == SQLITE_SCHEMA) return;
    GS_STD::printf("sqlite log: (%d) %s\n", code, message != nullptr ? message : "");
}

// Only looks up a folder that already exists. With resolveLinks the result is canonicalized, and a
// failure there yields none rather than the unresolved path.
std::optional<fs::path> SFindPluginModuleDirectory(int domain, const GS_ProcessDescription& description,
                                                   const std::string& folderName, bool resolveLinks)
{
    const SFolderNames names = folderNamesOf(description);
    std::optional<fs::path> found = toStd(SFindModuleDirectory(domain, names.manufacturer, names.main, names.sub,
                                                               folderName, SDirectoryMode::ExistingOnly));
    if (found && resolveLinks) {
        std::error_code error;
        fs::path resolved = fs::canonical(*found, error);
        if (error) return std::nullopt;
        found = std::move(resolved);
    }
    return found;
}

// --- the manager ----------------------------------------------------------------------------------

GS_PresetManager& GS_PresetManager::instance()
{
    // A function-local static, so it is constructed on first use; its constructor installs the
    // SQLite log hook, and its destruction at exit runs closeAll.
    static GS_PresetManagerImpl manager;
    return manager;
}

// Returns the factory it replaces, so a caller can put it back later. While a factory is set,
// createModulePresetList hands every request to it.
GS_PresetManager::ListFactory GS_PresetManager::setListFactory(ListFactory replacement)
{
    ListFactory previous = std::move(factory);
    factory = std::move(replacement);
    return previous;
}

// Keyed by database pointer and module name. A later call replaces the earlier paths, and a null
// database keeps nothing.
void GS_PresetManager::keepExpandedFolders(const GS_Presets::Database* database, const std::string& moduleName,
                                           std::vector<std::string> paths)
{
    if (database != nullptr) expandedFolders[{database, moduleName}] = std::move(paths);
}

// Returns a copy, or an empty list when nothing was kept for this pair.
std::vector<std::string> GS_PresetManager::keptExpandedFolders(const GS_Presets::Database* database,
                                                               const std::string& moduleName) const
{
    const auto found = expandedFolders.find({database, moduleName});
    return found != expandedFolders.end() ? found->second : std::vector<std::string>{};
}

GS_PresetManagerImpl::GS_PresetManagerImpl()
{
    // Before the first connection of the process; afterwards SQLite refuses (logged).
    const int result = sqlite3_config(SQLITE_CONFIG_LOG, &sqliteLogCallback, nullptr);
    if (result != SQLITE_OK) GS_STD::printf("sqlite log install error: %d.\n", result);
}

// The destructor runs closeAll, which catches every exception itself, so exit never throws out of
// here.
GS_PresetManagerImpl::~GS_PresetManagerImpl() { closeAll(); }

void GS_PresetManagerImpl::closeAll() noexcept
{
    try {
        for (const std::shared_ptr<GS_Presets::Database>& database : databases) {
            if (database == nullptr || database->impl == nullptr) continue;
            // A list leaves the registry while it is told.
            const std::vector<GS_Presets::DatabaseUpdatesDelegate*> registered = database->impl->delegates;
            for (GS_Presets::DatabaseUpdatesDelegate* delegate : registered)
                if (auto* list = dynamic_cast<ModulePresetList*>(delegate)) list->handleDatabaseClosing(*database);
            // The scan stops only after every list of this database has been told.
            database->impl->stopScan();
        }
        observers.clear();
        databases.clear();
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("GS_PresetManager: closing the preset databases failed - {}", error.what()).c_str());
    } catch (...) {
        GS_STD::printf("GS_PresetManager: closing the preset databases failed");
    }
}

ModulePresetList* GS_PresetManagerImpl::createModulePresetList(GS_ViewMan* viewMan, const char* moduleName,
                                                               const char* moduleShortName, std::int32_t kind,
                                                               std::uint64_t extra)
{
    // A factory's list skips everything below, including the short-name registration.
    if (factory) return factory(viewMan, moduleName, moduleShortName, kind, extra);
    const std::string module = moduleName != nullptr ? moduleName : "";
    // A missing short name falls back to the module name, and a null module name to empty text.
    const std::string shortName = moduleShortName != nullptr ? moduleShortName : module;
    const std::string folderName = presetFolderNameForModule(module);
    presetFolderShortNames().emplace(folderName, presetFolderNameForModuleShortName(shortName));

    GS_ProcessDescription description{};
    // Without a view manager the description stays value-initialized, and the folder lookups use
    // its empty fields.
    if (viewMan != nullptr) description = viewMan->getProcessDescription();

    // Owned here until the release at the end, so a throw escaping before then frees the list.
    auto list = std::make_unique<ModulePresetList>(viewMan, module.c_str(), kind, shortName.c_str());
    list->setPresetFolderName(folderName.c_str());
    try {
        if (module == kMainList) {
            // The main list is built only when this path is supplied; without it the list gets no
            // root folder at all.
            const std::optional<fs::path> scripts = viewMan != nullptr ? viewMan->getPath(3) : std::nullopt;
            if (scripts) {
                std::error_code error;
                const fs::file_status status = fs::status(*scripts, error);
                // `error` is cleared first, so the log below reports the creation failure alone.
                // The database setup goes on even when creation fails.
                if (!fs::exists(status)) {
                    error.clear();
                    fs::create_directories(*scripts, error);
                    if (error)
                        GS_STD::printf("%s", fmt::format("Could not create dir at {} - {}.", scripts->string(),
                                                         error.message())
                                                 .c_str());
                }
                // The path also serves as the folder of the database's tags and nksmap files.
                if (fs::is_directory(*scripts, error)) GS_FilesystemSupport::fixPermissions(scripts->string());
                createDatabaseAndFolders(*list, kind, folderName, description, *scripts);
            }
        } else {
            // The local folder is only looked up, never created. Tuning lists use the Tunefiles
            // folder; others use the module folder without resolving links.
            PresetRootFolder* root = list->createRootFolder();
            const SFolderNames names = folderNamesOf(description);
            const std::optional<fs::path> local =
                kind == ModulePresetList::kTuningKind
                    ? toStd(SFindPluginDirectory(SDirectoryType::Tunefiles, 1, &names, SDirectoryMode::ExistingOnly))
                    : SFindPluginModuleDirectory(1, description, folderName, false);
            // Without a local folder the root stays empty, yet the expansion level is still
            // applied.
            if (local) {
                createFilesystemObserver(*list, folderName, *root, *local);
                if (kind != ModulePresetList::kTuningKind) migrateOldUserFolder(*root, *local, description, folderName);
            }
            list->applyFolderExpansionLevel(list->getFolderExpansionLevel());
        }
    } catch (const std::exception& error) {
        // The editor opens with what was built so far.
        GS_STD::printf("%s", fmt::format("ERROR: the preset folders of '{}' could not be built - {}", module, error.what())
                                 .c_str());
    }
    // Set after the folders are built, even when building threw, so each returned list carries the
    // caller's `extra`.
    list->maxNameLength = extra;
    return list.release();
}

// Matching by fs::equivalent lets two spellings of one file share a database. A comparison that
// fails counts as no match, and in-memory databases never match.
std::shared_ptr<GS_Presets::Database> GS_PresetManagerImpl::findDatabase(const fs::path& path) const
{
    for (const std::shared_ptr<GS_Presets::Database>& database : databases) {
        const std::string reported = database->impl->connection.fileName();
        if (reported.empty()) continue;  // in memory
        std::error_code error;
        if (fs::equivalent(reported, path, error)) return database;
    }
    return nullptr;
}

// Either the file's database or its in-memory replacement is registered, so callers always receive
// a database.
std::shared_ptr<GS_Presets::Database> GS_PresetManagerImpl::openDatabase(const fs::path& path)
{
    std::shared_ptr<GS_Presets::Database> database;
    try {
        database = std::make_shared<GS_Presets::Database>(path.string());
    } catch (const std::exception& error) {
        return memoryInstead(path, error.what());
    }
    databases.push_back(database);
    return database;
}

// Logs, alerts the user, then registers an in-memory database that records the file's path in
// standsInFor.
std::shared_ptr<GS_Presets::Database> GS_PresetManagerImpl::memoryInstead(const fs::path& path,
                                                                          const std::string& error)
{
    GS_STD::printf("%s", fmt::format("ERROR: Preset Database not accessable at {}, {}. Changes to presets might "
                                     "not be saved.",
                                     path.string(), error)
                             .c_str());
    const std::string advice =
        fmt::format("Please fix permission, then restart. path: {}, error: {}.", path.string(), error);
    GS_STD::printf("%s", advice.c_str());
    runAlert("Preset Database not accessable", advice);
    auto database = std::make_shared<GS_Presets::Database>(":memory:");
    // The file's copy of the favourite marks is read still: the presets show their marks.
    database->impl->standsInFor = path.string();
    databases.push_back(database);
    return database;
}

void GS_PresetManagerImpl::createDatabaseAndFolders(ModulePresetList& list, std::int32_t kind,
                                                    const std::string& folderName,
                                                    const GS_ProcessDescription& description,
                                                    const fs::path& scriptsPath)
{
    const SDirectoryType folderKind = domainFolderKind(kind);
    PresetRootFolder* root = list.createRootFolder();
    // The machine's folder is made first and the user's second; either may be null.
    std::unique_ptr<PresetDBFolder> local = createDomainFolder(folderKind, kLocalDomain, "Local", description, folderName);
    std::unique_ptr<PresetDBFolder> user = createDomainFolder(folderKind, kUserDomain, "User", description, folderName);

    const SFolderNames names = folderNamesOf(description);
    const std::optional<fs::path> databaseFolder =
        toStd(SFindPluginDirectory(SDirectoryType::PresetDatabase, 0, &names, SDirectoryMode::CreateMissing));
    // Returning here drops both domain folders, which are not yet attached, so the list keeps an
    // empty root.
    if (!databaseFolder) {
        GS_STD::printf("Failed to initialize the database");
        return;
    }

    const std::string module(names.sub);
    // With sub "Lead" and folder name "Bank": the database is "Lead_Bank.presetsdb", the older
    // name "Lead_Bank.db", the tags file "Lead_Bank.tags" and the map "Lead.nksmap".
    const std::string base = module + "_" + folderName;
    const fs::path databasePath = *databaseFolder / (base + ".presetsdb");
    const fs::path olderPath = *databaseFolder / (base + ".db");
    const fs::path tagsPath = scriptsPath / (base + ".tags");
    const fs::path nksmapPath = scriptsPath / (module + ".nksmap");
    {
        std::error_code error;
        // The older file is renamed only when no current file exists. A status error other than
        // "not found" is logged, and the rename is skipped.
        const bool current = fs::exists(fs::symlink_status(databasePath, error));
        if (error && error != std::errc::no_such_file_or_directory) {
            GS_STD::printf("%s", fmt::format("ERROR:{}", error.message()).c_str());
        } else if (!current && fs::exists(fs::symlink_status(olderPath, error))) {
            if (!GS_FilesystemSupport::move(olderPath.string(), databasePath.string()))
                GS_STD::printf("%s", fmt::format("ERROR:could not rename {} to {}", olderPath.string(),
                                                 databasePath.string())
                                         .c_str());
        }
    }

    // A database already registered for this file is reused; another list opening it again reloads
    // its search lists.
    std::shared_ptr<GS_Presets::Database> database = findDatabase(databasePath);
    if (database == nullptr) database = openDatabase(databasePath);

    PresetDBFolder* localFolder = nullptr;
    PresetDBFolder* userFolder = nullptr;
    // Each present folder moves into the root, the machine's first, and the attached pointer is
    // remembered for the database roots and the selection.
    for (auto* domain : {&local, &user}) {
        if (*domain == nullptr) continue;
        auto* attached = static_cast<PresetDBFolder*>(root->addChild(std::move(*domain)));
        (domain == &local ? localFolder : userFolder) = attached;
    }
    // With neither folder the database stays registered, but it is neither opened nor attached to
    // this list.
    if (localFolder == nullptr && userFolder == nullptr) return;

    PresetBrowserPreferences& preferences = list.getPreferences();
    // Registers the domain folders as roots, records the three names as the header of the marks
    // copy, then opens with the scan preferences.
    const auto openWithRoots = [&](GS_Presets::Database& opened) {
        for (const PresetDBFolder* domain : {localFolder, userFolder})
            if (domain != nullptr) opened.impl->addRootFolder(domain->getDBPath(), domain->getDirectory().string());
        opened.impl->marksCopyHeader = {std::string(names.manufacturer), std::string(names.main),
                                        std::string(names.sub)};
        opened.impl->open(tagsPath.string(), nksmapPath.string(), preferences.profilePresetScan.value,
                          preferences.scanOnStartup.value, preferences.slowPresetScan.value);
    };
    // A read-only failure of a database still Closed swaps in an in-memory one, opened with the
    // same roots. If that also fails, the outer handler takes over.
    try {
        try {
            openWithRoots(*database);
        } catch (const GS_Sqlite::exceptions::readonly& error) {
            // A file that refused its first write and could not be set aside: as one that cannot
            // be opened, the presets are listed from memory until the user mends it.
            if (database->impl->state.load() != GS_Presets::Closed) throw;
            std::erase(databases, database);
            database = memoryInstead(databasePath, error.what());
            openWithRoots(*database);
        }
    } catch (const std::exception& error) {
        // An open already done (only its search lists were reloaded) stays shared as it is.
        if (database->impl->state.load() != GS_Presets::Closed) throw;
        // Unregistered, so that the next editor opens the file afresh; this list shows the
        // domain folders without presets.
        GS_STD::printf("%s", fmt::format("ERROR: the preset database {} could not be opened - {}. No presets are "
                                         "listed; the next editor tries again.",
                                         databasePath.string(), error.what())
                                 .c_str());
        std::erase(databases, database);
        list.handleDatabaseStateChanged(*database, GS_Presets::Closed, false);
        list.setSelectedFolder(localFolder != nullptr ? localFolder : userFolder, true);
        list.applyFolderExpansionLevel(list.getFolderExpansionLevel());
        return;
    }

    // From here on the list holds the database and reflects its current state; a rescan follows as
    // soon as either folder cache is ready.
    GS_Presets::Database::Impl& impl = *database->impl;
    list.setDatabase(database);
    list.handleDatabaseStateChanged(*database, impl.state.load(), false);
    impl.watchIfReady();
    if (impl.mainFolderCacheReady.load() || impl.storedFolderCacheReady.load()) list.rescanFolderTree();

    addBrowserFolders(list, *database);

    // A factory bank below the domain folder is what a new user is shown first.
    list.openOnDomain(localFolder != nullptr ? *localFolder : *userFolder);
    list.applyFolderExpansionLevel(list.getFolderExpansionLevel());
    // Folders kept expanded for this database and module open again.
    list.expandAgain(keptExpandedFolders(database.get(), list.getModuleName()));
}

void GS_PresetManagerImpl::createFilesystemObserver(ModulePresetList& list, const std::string& folderName,
                                                    PresetFolder& root, const fs::path& path)
{
    // A filesystem folder named "Local" over the path; it cannot be dragged.
    auto folder = std::make_unique<PresetFSFolder>("Local", path);
    folder->setDraggable(false);
    PresetFolder* local = root.addChild(std::move(folder));

    // operator[] inserts an empty entry on first use. Lists with the same folder name share one
    // observer, and a failed construction leaves the entry empty, so the next list tries again.
    std::shared_ptr<GS_FilesystemObserver::Observer>& observer = observers[folderName];
    if (observer == nullptr) {
        try {
            observer = std::make_shared<GS_FilesystemObserver::FSEventObserver>(kObserverLatency, false);
        } catch (const std::exception& error) {
            GS_STD::printf("%s", fmt::format("FSEventObserver for '{}': {}", folderName, error.what()).c_str());
        }
    }
    if (observer != nullptr) {
        // Called on every list creation, including lists that share an existing observer.
        observer->observePath(path.string());
        list.setObserver(observer);
    } else {
        GS_STD::printf("%s", fmt::format("ERROR: Can't create filesystem observer for module '{}'", folderName).c_str());
    }

    // Selects the folder the list opens on within the local folder.
    list.setSelectedFolder(ModulePresetList::openingFolder(*local), true);
}
