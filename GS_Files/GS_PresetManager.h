#pragma once
// The process-wide preset manager: it makes the preset list of every editor module that has
// presets and owns what those lists share across the editors and instances of the process:
//   - the preset databases, one per database file (found again by an equivalent path, so a
//     data folder reached through a link does not open the file twice);
//   - the file-system observers of the module lists, one per preset folder name.
// Both registries only grow while the plug-in library is loaded (a database whose open failed
// leaves at once, so that the next editor tries its file again); when it is unloaded the
// manager tells every list still attached that its database closes, stops the scans and lets
// the databases and observers go, so no thread or run-loop timer outlives the library.
//
// The main list "Presets" gets the product's preset database and the domain folders "Local"
// (the presets that came with the product, never created: the machine's preset folder, else
// the "Presets" folder beside the installed skin) and "User" (made when missing); any other module's
// list gets a file-system folder "Local" over the module's folder, the tuning list one over the
// maker's tune files.
//
// THREADS: the editor's thread (the host's main thread), except sqliteLogCallback (any thread,
// the scan thread included).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GS_ViewMan;
class ModulePresetList;
class PresetFolder;
struct GS_ProcessDescription;
namespace GS_Presets {
class Database;
}
namespace GS_FilesystemObserver {
class Observer;
}

// The preset folder name of every list made so far with the short name of the first list of
// that folder name (the sound-set verifier reads it). [editor's thread; only grows]
std::map<std::string, std::string>& presetFolderShortNames();

// What SQLite reports through its log: every message but the notices of recovered journals
// (283, 284) becomes the line "sqlite log: (<code>) <text>". [any thread]
void sqliteLogCallback(void* context, int code, const char* message);

class GS_PresetManager {
public:
    using ListFactory = std::function<ModulePresetList*(GS_ViewMan* viewMan, const char* moduleName,
                                                        const char* moduleShortName, std::int32_t kind,
                                                        std::uint64_t extra)>;

    // Built on the first call, with SQLite's log sent to the program's log; destroyed when the
    // library is unloaded. [editor's thread]
    static GS_PresetManager& instance();
    virtual ~GS_PresetManager() = default;
    GS_PresetManager(const GS_PresetManager&) = delete;
    GS_PresetManager& operator=(const GS_PresetManager&) = delete;

    // A new list owned by the caller, never none. `extra` is the longest name the list allows.
    // An installed factory (a test's stand-in lists) makes the list instead.
    virtual ModulePresetList* createModulePresetList(GS_ViewMan* viewMan, const char* moduleName,
                                                     const char* moduleShortName, std::int32_t kind,
                                                     std::uint64_t extra) = 0;
    // Installs `factory` (empty: none) and returns the one it replaces.
    ListFactory setListFactory(ListFactory factory);

    // The database paths of the folders a list of `database` named `moduleName` showed open
    // when it went (its editor closed), for the next list of that database and name to open
    // again, so that a reopened editor shows the groups the user left open.
    void keepExpandedFolders(const GS_Presets::Database* database, const std::string& moduleName,
                             std::vector<std::string> paths);
    std::vector<std::string> keptExpandedFolders(const GS_Presets::Database* database,
                                                 const std::string& moduleName) const;

protected:
    GS_PresetManager() = default;
    ListFactory factory;

private:
    // Databases stay registered until the manager goes: their addresses do not come back.
    std::map<std::pair<const GS_Presets::Database*, std::string>, std::vector<std::string>> expandedFolders;
};

class GS_PresetManagerImpl final : public GS_PresetManager {
public:
    GS_PresetManagerImpl();
    // closeAll; nothing escapes.
    ~GS_PresetManagerImpl() override;

    ModulePresetList* createModulePresetList(GS_ViewMan* viewMan, const char* moduleName, const char* moduleShortName,
                                             std::int32_t kind, std::uint64_t extra) override;

    // The main list's database and folders: the domain folders "Local" and "User", the database
    // (an older ".db" renamed, one already open reused, ":memory:" with an alert when the file
    // cannot be opened, or refuses to be written when it is first opened), its root folders,
    // opening, the first selection and the expansion. A database whose opening fails otherwise is
    // logged, left closed and unregistered; the list keeps its domain folders without a database.
    void createDatabaseAndFolders(ModulePresetList& list, std::int32_t kind, const std::string& folderName,
                                  const GS_ProcessDescription& description, const std::filesystem::path& scriptsPath);
    // A module list's file-system folder "Local" over `path`, the observer shared by the lists of
    // `folderName`, and the first selection: a "Factory…" sub-folder with presets before any
    // other sub-folder with presets, "Local" itself when it holds presets or no sub-folder.
    void createFilesystemObserver(ModulePresetList& list, const std::string& folderName, PresetFolder& root,
                                  const std::filesystem::path& path);

    // Every list attached to a database hears that it closes, the scans stop and both registries
    // are emptied. Nothing escapes.
    void closeAll() noexcept;

    const std::vector<std::shared_ptr<GS_Presets::Database>>& getDatabases() const { return databases; }
    const std::map<std::string, std::shared_ptr<GS_FilesystemObserver::Observer>>& getObservers() const
    {
        return observers;
    }

private:
    // The registered database of the file at `path`, or none.
    std::shared_ptr<GS_Presets::Database> findDatabase(const std::filesystem::path& path) const;
    // A database on `path`, or on ":memory:" (memoryInstead) when the file cannot be opened;
    // registered either way.
    std::shared_ptr<GS_Presets::Database> openDatabase(const std::filesystem::path& path);
    // A registered database on ":memory:" in place of the file at `path`, which cannot be used
    // for `error`: logged and told to the user, who is asked to mend the file. It shows the marks
    // of the file's copy of them (read, never written).
    std::shared_ptr<GS_Presets::Database> memoryInstead(const std::filesystem::path& path, const std::string& error);

    std::vector<std::shared_ptr<GS_Presets::Database>> databases;  // in opening order
    std::map<std::string, std::shared_ptr<GS_FilesystemObserver::Observer>> observers;
};

// The folder of a module's presets in `domain` (0 the user's, 1 the machine's) for the names of
// `description`; `resolveLinks` gives its canonical form. None when it is not there.
std::optional<std::filesystem::path> SFindPluginModuleDirectory(int domain, const GS_ProcessDescription& description,
                                                                const std::string& folderName, bool resolveLinks);
