#pragma once
// One preset database per module set: the SQLite file of every preset's folder, name, format,
// time and meta header, its tags and marks, shared by all preset lists of the module set in one
// process and with other processes through a lock file and the globals row.
//
// Database is the handle the preset manager and the preset lists share; Database::Impl holds
// everything behind it and offers the operations.
//
// Threads: everything here runs on the main thread unless a declaration says otherwise. The scan
// thread ("nolt preset sca") runs scanPresets on its own connection to the same file and holds
// `mutex` for its whole run; it shares with the main thread only the atomics `state`,
// `scanRunning`, `abortScan` and `scanProgress`, the folder caches under `mutex`, and
// `pendingFiles`, which only it touches while it runs. Main-thread calls that need `mutex` try
// it and, when the scan holds it, answer so and are asked again on a later tick: the host's user
// interface never waits for a scan. Never the audio thread.
//
// Marks and tags set while the state is not Ready are lost to a running full scan, which puts
// back only the marks it dumped when it started: the preset lists write them in state 6 only.

#include "GlimmersetFrame/GS_TimerClient.h"
#include "archives/GS_FilesystemObserver.h"
#include "presets/GS_FavouritesFile.h"
#include "presets/GS_FileLock.h"
#include "presets/GS_MetaData.h"
#include "presets/GS_PresetQueries.h"
#include "presets/GS_CommitWatch.h"
#include "presets/GS_SearchLists.h"
#include "presets/GS_Sqlite.h"
#include "presets/GS_Tags.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A column of the presets table that the preset lists change.
enum class GS_PresetMetaDataType : std::int32_t {
    Author = 1,
    Description = 2,
    Usage = 3,
    Name = 4,
    Bank = 7,
};

namespace GS_Presets {

class Database;

enum DatabaseState : std::int32_t {
    Closed = 0,
    Opening = 1,
    Scanning = 2,
    Parsing = 3,
    BusyElsewhere = 4,
    Rebuilding = 5,
    Ready = 6,
};

// How the database tells the preset lists about changes; every call receives the owning handle.
class DatabaseUpdatesDelegate {
public:
    virtual void handleDatabaseStateChanged(Database& database, int state, bool flag) = 0;
    virtual void handlePresetsChanged(Database& database) = 0;
    virtual void handlePresetListChanged(Database& database) = 0;
    virtual void handlePresetFoldersChanged(Database& database, bool flag) = 0;
    virtual void handlePresetTagChanged(Database& database) = 0;
    virtual void handlePresetMetaDataChanged(Database& database, GS_PresetMetaDataType type) = 0;
    virtual void handleSearchListChanged(Database& database) = 0;
    virtual void handleSearchItemChanged(Database& database) = 0;
    virtual void handleDatabaseClosing(Database& database) = 0;
    virtual void handlePresetsInstalled(Database& database) = 0;

protected:
    ~DatabaseUpdatesDelegate() = default;
};

// A folder below the root folders. A new cache root holds "/" in all three paths.
struct FolderCacheNode {
    boost::filesystem::path fsPath{"/"};
    std::string dbPath{"/"};
    boost::filesystem::path canonicalPath{"/"};  // empty in nodes read back from dirCache
    std::vector<FolderCacheNode> children;
};

// One row of a preset-row query: the file is fsFolder / (name + extension).
struct PresetRow {
    std::int64_t presetID = 0;
    std::string name;
    std::string extension;            // with its dot; empty for an unknown format
    boost::filesystem::path fsFolder;  // empty when no root folder holds dbFolder
    std::string dbFolder;
    std::int32_t tagID = -1;  // the favourite or junk mark (GS_TagIds), -1 when none
};
using PresetRows = std::vector<std::unique_ptr<PresetRow>>;
using PresetRowOrder = std::function<bool(const PresetRow&, const PresetRow&)>;

using RootFolders = std::vector<std::pair<std::string, std::string>>;  // (database path, file-system path)

// The extension, with its dot, of a presets.format code; empty for codes outside the table.
std::string extensionOfFormat(std::int64_t format);

// The file-system folder of a database path: the first root whose database path is empty, equal
// to it or a whole leading part of it (followed by "/"), with the rest appended; empty when none.
boost::filesystem::path dbPathToFsPath(const RootFolders& roots, const std::string& dbPath);
// The reverse: the database path of a file-system path below a root (whole components only);
// empty when no root holds it.
std::string fsPathToDbPath(const RootFolders& roots, const boost::filesystem::path& fsPath);
// True when `root` is empty, equal to `path` or a whole leading part of it: /User holds /User/x,
// never /UserX.
bool rootHolds(const std::string& root, const std::string& path);
// Two path texts joined with one "/" between them (none when either is empty).
std::string joinDbPath(const std::string& first, const std::string& second);
// Whether SQLite found a file damaged: corrupt, or not a database at all.
bool isDamage(const std::exception& error);
// Whether SQLite refused to write a file (SQLITE_READONLY): one this process may not write.
bool isReadOnly(const std::exception& error);
// Why this process cannot write the database file at `path`, or its log and index beside it
// ("-wal", "-shm"); nothing when it can, or when there is no such file. SQLite gives those two
// the file's mode when it opens a file read-only, and an index left read-only keeps refusing
// writes after the file itself was mended: this process's own are given the file's mode again
// here, and only others' count. Never opens the file.
std::optional<std::string> writeRefusal(const std::string& path);
// Why a database file is set aside: SQLite finds it damaged, or this process cannot write it.
enum class SetAside { damaged, unwritable };
// Keeps a database file aside as `path` + ".damaged" or, one that cannot be written, + ".readonly"
// (or that name followed by ".2", ".3" … when taken: an earlier copy is never replaced), its
// log file beside it, its index removed, so that a new one can be made at `path`, and logs it
// with `reason`. Answers the copy's path; nothing (logged) when there is no such file or it
// cannot be moved. The caller has closed its own connection to the file.
std::optional<std::string> fileSetAside(const std::string& path, const std::string& reason, SetAside why);
// One finished line to the log: the text is written as it stands, never used as a format.
void logLine(const std::string& line);
// The log line of a caught SQLite error: "sqlite error:<text>" and a line break.
void logSqliteError(const std::exception& error);
// The query prepared on `database` with its parameters bound. Throws the SQLite layer's errors.
GS_Sqlite::Statement prepareQuery(GS_Sqlite::Database& database, const SqlQuery& query);

class Database {
public:
    class Impl;

    // Opens (creating when missing) the database file, switches it to WAL. A file that cannot be
    // opened at all, that SQLite finds damaged, or that this process cannot write (writeRefusal;
    // such a file is not opened at all) is kept aside (fileSetAside) and a new one made. Throws
    // the SQLite layer's exceptions when no file can be opened or set up, readonly for a file
    // that cannot be written nor set aside; the caller then falls back to ":memory:".
    explicit Database(const std::string& path);
    virtual ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::unique_ptr<Impl> impl;
};

// The preset manager registers the Impl as a timer client of the open editor's view manager and
// as the listener of its file-system observer; both call it on the main thread.
class Database::Impl : public GS_TimerClient, public GS_FilesystemObserver::Listener {
public:
    Impl(const std::string& path, Database& owner);
    // Leaves the observer's listeners before the observer is deleted.
    virtual ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // --- timer and file-system events ---

    // The timer step: follows globals.scan while no scan of this process runs, joins a finished
    // scan, makes good a batch of events that a scan blocked, and reports a changed state to
    // the delegates. Nothing escapes it; always stays registered.
    bool timerTick() override;
    // A batch of file-system events. Only the holder of the lock file applies them, and only in
    // state Ready; otherwise they are logged as blocked and a rescan is owed. Paths outside the
    // root folders are ignored (a move out of them is a removal). A file created where a row is
    // is read again as a changed one. No listener call lets an exception escape: a failure is
    // logged and a rescan is owed.
    void beginEvents() override;
    void endEvents(bool rescan) override;
    void fileCreated(const std::string& path, int kind) override;
    void fileRemoved(const std::string& path, int kind) override;
    void fileModified(const std::string& path, int kind) override;
    void fileRenamed(const std::string& oldPath, const std::string& newPath, int kind) override;
    void fileMoved(const std::string& oldPath, const std::string& newPath, int kind) override;

    // --- root folders and folder caches ---

    // Appends the root unless one with an equal database path is registered.
    void addRootFolder(const std::string& dbPath, const std::string& fsPath);
    // Replaces dirCache's rows with the tree below and including `root`, in one transaction
    // (rolled back when a row fails). Throws the SQLite layer's exceptions.
    void saveFolderCache(const FolderCacheNode& root, GS_Sqlite::Database& database, bool logTiming);
    // Replaces root's children with the tree in dirCache; an SQLite error is logged and the nodes
    // read so far stay.
    void restoreFolderCache(FolderCacheNode& root, GS_Sqlite::Database& database, bool logTiming);

    // --- the change counter shared between processes ---

    // Adds 1 to globals.dbcc and to changeCounter; up to ten attempts 10 ms apart, then silence.
    void incrementChangeCounter();
    // True when another process changed the database since this one last looked; the folder
    // caches are then reloaded. While the scan holds the caches, answers false and looks again on
    // the next call. Throws when the counter cannot be read.
    bool checkForExternalChanges();

    // --- scanning and the state machine ---

    // globals.scan: 1, 2 or 3 as stored, any other value 0; 1 when it cannot be read (logged).
    std::int64_t readScanState();
    // Sets globals.scan to `mark` through `on`, tried up to ten times 10 ms apart while another
    // writer holds the file. One that still fails is logged and owed (owedScanMark): the timer
    // writes it before it reads globals.scan again, so that the end of a job of this process (a
    // scan, a sound-set install) is never taken for another process's scan. Nothing throws.
    // [main thread or scan thread]
    void setScanMark(GS_Sqlite::Database& on, std::int64_t mark);
    // Whether the timer must read globals.scan again: always while a state other than the one
    // its last read set holds, otherwise only when some connection may have committed since
    // (another process's scan shows nowhere else).
    bool scanStateMayHaveChanged() const;
    // Starts a full scan (appendOnly 0) or one that only adds files without a row (1) on the
    // scan thread: 0 when it started; otherwise the state when it is neither Ready nor Opening,
    // or globals.scan when another scan is marked there (1 or 2). Throws the SQLite layer's
    // error when globals.scan cannot be set, std::system_error when the thread cannot start.
    int startScan(bool profile, bool slow, int appendOnly);
    // Starts scanThreadMain; scanRunning is set before the thread exists. The callers (startScan
    // and open) have set the state and globals.scan.
    void startScanThread(int schemaOrigin, bool profile, bool slow, int appendOnly);
    // Aborts a running scan and waits for its thread; nothing without a thread or on the scan
    // thread itself. [any thread]
    void stopScan();
    // Reports `state` to the delegates when it differs from the state last reported; the first
    // change to Ready creates the file-system observer.
    void notifyStateChange();
    // The last delegate left: the file-system observer goes, and its run-loop timer with it, so
    // that nothing of a database no editor shows runs in the host's loop.
    void stopWatching();
    // A delegate joined: a ready database without observer watches its roots again. After a
    // stopWatching, whatever changed meanwhile went unseen, so the lock holder scans once.
    void watchIfReady();
    // The scan thread's body: walks the roots, parses every preset file and rewrites the rows in
    // one transaction (rolled back as a whole when a row fails, the dumped marks kept and
    // globals.scan left at 3 so that the next lock holder scans again). [scan thread]
    void scanPresets(int schemaOrigin, bool profile, bool slow, int appendOnly);
    // The per-file durations of a scan's parse, in seconds, for the profile's lines.
    struct ScanStatistics {
        struct Duration {
            double min = 0, max = 0, total = 0;
            void add(double value, bool first);
        };
        Duration scan, load, parse;
        int files = 0;
    };
    // The scan's parse of pendingFiles on `scan`: each record is filled from its file's meta
    // header. A file that cannot be read, deleted since the listing, replaced by a folder or
    // still empty gets format 0 (no row) and is noted in scanSkips, told in a line per kind with
    // the unknown tags at the end (the unreadable ones and those still empty then named, a few
    // of each). [scan thread]
    void parsePendingFiles(GS_Sqlite::Database& scan, bool profile, ScanStatistics& statistics);

    // --- preset rows ---

    // Rows of a query of the row shape (presetID, name, path, format, tagID), sorted by `order`
    // when given. A query that does not prepare throws; a failing step ends the rows.
    PresetRows queryPresetRows(const SqlQuery& query, const PresetRowOrder& order = {});
    PresetRows readPresetRows(GS_Sqlite::Statement& statement);
    // Column 0 of the first row, cut to 32 bits; 0 without a row or for NULL. Throws when the
    // query does not prepare.
    int queryCount(const SqlQuery& query);
    // Column 0 of every row of a query with bound parameters; an error is logged and ends the
    // list.
    std::vector<std::string> queryStrings(const SqlQuery& query);

    // --- inserting one preset file ---

    // One preset file on its way into the tables.
    struct PendingFile {
        std::int32_t format = 0;  // 0: skipped
        boost::filesystem::path fsPath;
        std::string dbPath;
        std::int64_t last = 0;  // last write time, seconds
        std::string author, desc, use, bank;
        std::vector<std::int64_t> tagIDs;
    };
    // Preset files passed over because they were deleted between being found and being read,
    // replaced by folders, or were still empty (being written): a folder that changes fast would
    // otherwise give a log line per file. Told in one line each per scan, or per batch of
    // file-system events. A scan also keeps the paths of the empty files and of those it could
    // not read, so that its lines can name a few of them (a save that failed half-way leaves an
    // empty file the user has to find).
    struct SkippedFiles {
        int vanished = 0;
        int replaced = 0;
        int empty = 0;
        std::vector<boost::filesystem::path> emptyPaths;  // scan only
        std::vector<std::string> unreadable;               // scan only: "'path' (why)"

        void noteEmpty(const boost::filesystem::path& file)
        {
            ++empty;
            emptyPaths.push_back(file);
        }
    };
    // (presetID, inserted): presetID counts only when a row was written.
    using Insertion = std::pair<std::int64_t, bool>;

    // Reads one preset file below the root (rootDbPath, rootFsPath) and writes its row and its tag
    // rows, without looking for an existing row of the file. reinsert keeps `presetID`; otherwise
    // the row gets the next free ID. Skipped files answer (0, false), a refused row (-1, false);
    // nothing throws.
    static Insertion tagsNoCheck(const boost::filesystem::path& path, const std::string& rootDbPath,
                                 const std::string& rootFsPath, Impl& impl, std::int64_t presetID, bool reinsert);
    // Many new rows in the caller's open transaction without the triggers' work per row. The
    // folder counts and the text index follow every written row through triggers, and the text
    // index writes its pending entries out at every statement that reaches it: for a dropped or
    // unpacked folder of thousands of presets that is most of the registering. While a batch is
    // open, the triggers are set aside for the Impl's connection alone (GS_Sqlite::TriggersAside:
    // no other connection runs without them, and the schema does not change); finish() indexes
    // the rows written meanwhile in one statement, recounts their folders and puts the triggers
    // back, so that the rows, counts and index entries are those the triggers give.
    // Only new rows, the marks of those rows and rows written again under their ID (taken away
    // with deletePresetRows, which takes them out of the text index itself) may be written while
    // a batch is open. One batch at a time per Impl.
    class InsertBatch {
    public:
        // Throws std::logic_error outside a transaction or beside another batch, and the SQLite
        // layer's exceptions.
        explicit InsertBatch(Impl& impl);
        // Finishes a batch that was not (a failure is logged), unless SQLite has already rolled
        // the transaction back, which took the triggers' removal back with it.
        ~InsertBatch();
        InsertBatch(const InsertBatch&) = delete;
        InsertBatch& operator=(const InsertBatch&) = delete;
        // Throws the SQLite layer's exceptions: the caller must then not commit.
        void finish();
        // insertPresetRow notes each row it writes.
        void noteRow(std::int64_t presetID);

    private:
        Impl& impl;
        std::optional<GS_Sqlite::TriggersAside> triggersAside;
        std::int64_t firstNew = 0;            // every row with this ID or above is new
        std::vector<std::int64_t> keptIDs;    // rows written again under an older ID
        bool open = true;
    };
    // Below this many files a drop registers row by row: setting the triggers aside and back
    // costs more than it saves. Tests move it to compare the two ways.
    std::size_t insertBatchFiles = 64;
    InsertBatch* insertBatch = nullptr;  // the open batch, if any

    // Writes one presets row; its presetID, or -1 with a log line when SQLite refuses it.
    std::int64_t insertPresetRow(const std::string& name, int format, const std::string& folder, std::int64_t last,
                                 const std::string& author, const std::string& desc, const std::string& use,
                                 const std::string& bank, std::int64_t presetID, bool reinsert);
    // (presetID, found) of the row with this name (any ASCII case), extension and database folder.
    std::pair<std::int64_t, bool> findPresetId(const std::string& name, const std::string& extension,
                                               const std::string& folder);
    std::pair<std::int64_t, bool> findPresetIdForFile(const boost::filesystem::path& path);
    // Throws dirCache away when its root row is not "/" (another layout), else reloads the stored
    // folder cache from it. False when the scan holds the caches: the caller tries again later.
    bool validateFolderCacheRoots(bool profile);

    // --- keeping single rows in step (callers tell the delegates, except addPreset) ---

    // Refuse an empty database path (logged): it would select every preset.
    void setPresetPath(std::int64_t presetID, const std::string& folder);
    void movePresetFolder(const std::string& oldFolder, const std::string& newFolder, bool rebuildFolderCache);
    // The BEGIN failure of these three reaches the caller; their other SQLite errors are logged.
    void renamePreset(std::int64_t presetID, const std::string& name);
    void deletePreset(std::int64_t presetID, bool keepFavourites);
    void deleteFolder(const std::string& folder);
    // Deletes the preset's tags (only its category tags with keepFavourites) and then its row;
    // true when both went. No transaction of its own; SQLite errors reach the caller.
    bool deletePresetRows(std::int64_t presetID, bool keepFavourites);
    // Inserts the file below its root (reinsert keeps presetID), bumps the counter and tells the
    // delegates; a hidden file does nothing.
    Insertion addPreset(const boost::filesystem::path& path, std::int64_t presetID, bool reinsert);
    // Inserts without counter or delegates; a file outside the roots gives (0, false) (logged).
    Insertion insertPresetFromPath(const boost::filesystem::path& path, std::int64_t presetID, bool reinsert);
    Insertion insertPresetInFolder(const boost::filesystem::path& folder, const std::string& name,
                                   const std::string& extension);
    // addPreset for every regular file below the folder. File-system errors reach the caller.
    void addPresetsInFolder(const boost::filesystem::path& folder);
    // After sound sets were installed (their rows inserted by the installer): tells the delegates
    // that presets and the list changed, then that presets were installed. [main thread]
    void tellPresetsInstalled();

    // --- walking the folders ---

    // Rebuilds the folder cache from the root folders, stores it for every process and restarts
    // the observer. Nothing happens inside a batch of file-system events. False when the scan
    // holds the caches: the caller asks again later.
    bool recreateFolderCache();
    // The same within the main thread's share of one tick: walks for at most
    // folderRebuildShareNs and answers false when the rebuild is not finished, so that the caller
    // owes it and the timer goes on with it tick by tick (folderCacheRebuildOwed). `restart`
    // drops a rebuild under way, which may have walked past a change, and begins afresh.
    bool rebuildFolderCacheInSlices(bool restart);
    // Adds a node for `folder` below `parent` and walks it in the file system's order; with
    // scanFiles, appends every preset file found to pendingFiles. A folder linked twice is walked
    // once; a link to a root folder, into one or above one, or into a kernel file system is not
    // followed and is counted in scanLinksLeftOut; folders without the owner-read bit are
    // skipped. Stops when abortScan is set. The caller holds `mutex`.
    void scanDirectory(FolderCacheNode& parent, const boost::filesystem::path& folder, const std::string& dbPath,
                       const std::string& rootFsPath, const std::string& rootDbPath, bool scanFiles,
                       const FolderCacheNode& loopGuard);

    // --- favourite marks (one per preset: 0 junk, 1 .. n-1 favourites, -1 none) ---

    // Sets, replaces or (with -1) removes the preset's mark; a mark the favourites group does not
    // have changes nothing. Errors are logged. Without `countChange` the change counter is left to
    // the caller, which counts once for many marks written in one transaction.
    void setFavourite(std::int64_t presetID, std::int32_t mark, bool countChange = true);
    std::optional<std::int32_t> getFavourite(std::int64_t presetID);
    // Removes these tags (by default every favourite, junk excluded) from every preset.
    void removeTagFromAllPresets(const std::optional<std::vector<std::int32_t>>& tagIDs = std::nullopt);
    // Copies every mark with its preset's folder, name and format into main.favDump, so that a
    // full rescan, which renumbers the presets, can put them back.
    void dumpFavourites(bool profile);
    // On `on` when given (the scan's connection), else on the Impl's.
    void clearFavouritesDump(bool profile, GS_Sqlite::Database* on = nullptr);
    // Takes the marks of a legacy text file of folder and file lines over; the file is only read.
    void importLegacyFavourites(const boost::filesystem::path& path, std::int32_t mark, bool profile);

    // --- opening ---

    // Checks the schema (rebuilding an older one, keeping the favourite marks), keeps the indexes
    // complete, builds or refreshes the tags database (beside the database file, or beside
    // `tagsPath` for an in-memory database) and attaches it as "tagsDB", loads the tag
    // description and the search lists, then decides with the lock file whether this process
    // scans. The tags database is built into a temporary file that replaces
    // the old one only when the build succeeded. A second call only reloads the search lists.
    // A file that refuses the first write is set aside and made anew, as a damaged one is.
    // Throws what the schema and tags-database steps cannot get past (readonly when such a file
    // cannot be set aside); `state` then goes back to Closed.
    void open(const std::string& tagsPath, const std::string& nksmapPath, bool profile, bool scanOnStartup, bool slow);
    // The last step of open: with the lock file, decides whether this process scans (and starts
    // the scan thread); without it, takes the state from globals.scan.
    void decideScanAtOpen(int schemaOrigin, bool profile, bool scanOnStartup, bool slow);
    // The schema steps of open: 0 when the tables were made in a new file, 1 when those of an
    // older schema were made again, 2 for the current schema. A file whose last scan did not end
    // is checked whole first. Throws the SQLite layer's exceptions (a damaged file's, and readonly
    // for the first write refused, among them).
    int openSchema(bool profile);
    // The file of this connection set aside (fileSetAside, its copy noted in setAsideCopy) after
    // `error` found it damaged or refused to write it, and a new one opened in its place with the
    // same settings. False, with the connection as it was, for any other error, an in-memory
    // database or a file that cannot be moved.
    bool replaceUnusableFile(const std::exception& error);
    // What the user made in the file set aside (setAsideCopy), carried into the new one made in
    // its place: the saved searches (with the predefined searches already installed), the search
    // history and the favourite marks (into main.favDump, which the first scan restores). The
    // copy is only read, through a connection of its own; what cannot be read (a damaged copy) is
    // logged and left, and nothing of it fails the open.
    void carryOverSetAsideCopy();
    // Attaches the tags database as "tagsDB": beside the database file (made when missing or
    // unusable, a damaged one or one this process cannot write set aside, made again when the
    // definition changed), or in memory
    // for an in-memory database. Throws what the build and the attachment throw.
    void attachTagsDatabase(const std::string& tagsPath, const std::string& nksmapPath);
    // Builds the tags database at `target` from the definition, mapping and predefined-searches
    // files (whichever exist), through a temporary file renamed over `target` at the end. Throws
    // on any failure, leaving `target` as it was and no temporary file.
    static void buildTagsDatabase(const boost::filesystem::path& target, const std::string& tagsPath,
                                  const std::string& nksmapPath);

    // --- the copy of the marks beside the database file ---

    // The favourite and junk marks are the only thing of the database that no file gives back:
    // a favourites file of every mark (junk included) is kept beside it,
    // "<database file's stem>.nolt-fav", written again on the timer's first tick at Ready after
    // a mark changed (and when the Impl goes). A database made anew (a new file, or one in place
    // of a file set aside) takes the marks back from it through main.favDump, which its first
    // scan restores, after those the set-aside file gave (carryOverSetAsideCopy).
    struct MarksCopyHeader {
        std::string maker, product, module;
    };
    MarksCopyHeader marksCopyHeader;  // the names the copy is written with (the preset manager's)
    // The copy's path: beside the file, or for an in-memory database beside the file it stands
    // in for (standsInFor); empty for any other in-memory database.
    boost::filesystem::path marksCopyPath() const;
    // Writes the copy when a mark changed since it was last written; failures are logged. An
    // in-memory database only reads the copy: it belongs to the file, and what changes in
    // memory is not kept.
    void writeMarksCopy();
    // Fills main.favDump from the copy, when there is one, for the presets it holds no mark of
    // yet; failures are logged.
    void restoreMarksFromCopy();

    // --- the favourites file (".nolt-fav") ---

    // Writes the presets of one mark (or of every favourite, junk excluded) with the maker,
    // product and module names, replacing the file whole. Failures are logged.
    void writeFavouritesFile(const boost::filesystem::path& path, const std::string& maker, const std::string& product,
                             const std::string& module, std::optional<std::int32_t> mark = std::nullopt);
    // Marks the presets a favourites file names (by folder, name without case and extension), as
    // `toMark` when given, else as the file's own marks; only the file's mark `fromMark` when
    // given. A file of another maker, product or module changes nothing.
    FavouritesImportResult importFavouritesFile(const boost::filesystem::path& path, const std::string& maker,
                                                const std::string& product, const std::string& module,
                                                std::optional<std::int32_t> fromMark = std::nullopt,
                                                std::optional<std::int32_t> toMark = std::nullopt);
    // The same over a document in memory; `source` names it in messages.
    FavouritesImportResult importFavouritesText(std::string_view text, const std::string& source,
                                                const std::string& maker, const std::string& product,
                                                const std::string& module, std::optional<std::int32_t> fromMark,
                                                std::optional<std::int32_t> toMark);

    std::unique_ptr<PresetRow> loadPresetRow(std::int64_t presetID);
    std::unique_ptr<MetaData> loadMetaData(std::int64_t presetID);
    // Changes one column of a row (the file is not touched); failures are logged.
    // These three and setFavourite open no transaction of their own, so that a bulk edit groups
    // them in one; without `countChange` they leave the change counter to the caller.
    void setPresetField(std::int64_t presetID, GS_PresetMetaDataType type, const std::string& value,
                        bool countChange = true);
    // True when the preset carries the tag afterwards. A preset carries at most 10 tags of the
    // sub-groups of "Categories"; the 11th is refused without a message.
    bool addTag(std::int64_t presetID, std::int64_t tagID, bool countChange = true);
    void removeTag(std::int64_t presetID, std::int64_t tagID, bool countChange = true);
    bool hasTag(std::int64_t presetID, std::int64_t tagID);

    // The copy of an unusable file that the construction or the opening set aside, until open
    // has carried over what the user made in it (carryOverSetAsideCopy). Declared before the
    // connection: opening the connection sets it.
    std::string setAsideCopy;
    GS_Sqlite::Database connection;
    // The file an in-memory database is used instead of (the preset manager's fallback, when the
    // file could be neither written nor set aside); empty otherwise.
    boost::filesystem::path standsInFor;
    RootFolders rootFolders;
    GS_Tags::Description tagDescription;
    GS_FileLock lock;
    bool notifying = false;                   // while notifyStateChange calls the delegates
    std::vector<DatabaseUpdatesDelegate*> delegates;  // not owned

    std::int64_t nextPresetID = 0;
    std::int64_t schemaVersion = 0;
    std::shared_ptr<SearchHistory> searchHistory;
    std::shared_ptr<SavedSearches> savedSearches;
    // Tag texts of headers that name no known tag, with their counts (the scan reports them).
    std::map<std::string, int> dropTagCounts;

    GS_Sqlite::CachedStatement insertPresetStatement;
    GS_Sqlite::CachedStatement presetRowStatement;
    GS_Sqlite::CachedStatement presetMetaStatement;
    GS_Sqlite::CachedStatement presetTagsStatement;
    // The statements of setFavourite, prepared on first use and kept (rewound after each use):
    // preparing a write on tagMap compiles its folder-count triggers, which costs several times
    // the write, and a folder of presets is marked one preset at a time.
    std::unique_ptr<GS_Sqlite::Statement> markFindStatement;
    std::unique_ptr<GS_Sqlite::Statement> markInsertStatement;
    std::unique_ptr<GS_Sqlite::Statement> markUpdateStatement;
    std::unique_ptr<GS_Sqlite::Statement> markDeleteStatement;
    // findPresetId's lookup, kept the same way: bulk edits look up every file of a folder.
    std::unique_ptr<GS_Sqlite::Statement> presetFindStatement;
    // The highest presetID, which every new row follows; kept the same way for bulk inserts.
    std::unique_ptr<GS_Sqlite::Statement> maxPresetIdStatement;

    std::atomic<std::int64_t> changeCounter{0};
    std::atomic<bool> storedFolderCacheReady{false};
    FolderCacheNode storedFolderCache;
    std::atomic<bool> mainFolderCacheReady{false};
    FolderCacheNode mainFolderCache;
    std::vector<PendingFile> pendingFiles;
    SkippedFiles scanSkips;  // of the scan under way; only its thread touches it while it runs
    int scanLinksLeftOut = 0;  // the same: links its walk did not follow
    std::atomic<bool> abortScan{false};
    std::atomic<bool> scanRunning{false};
    std::atomic<std::int64_t> owedScanMark{-1};  // a mark setScanMark could not write, or -1
    // The commits of every connection, marked before each read of globals.scan by the timer,
    // the state that read left, and the reads so far (the timer's cost when nothing changes).
    // Declared after `connection`, so that it is gone before the connection closes.
    CommitWatch commits{connection.fileName()};
    std::int32_t stateAfterScanRead = -1;
    // A rebuild is unfinished or found the scan holding the caches: the timer goes on with it
    // and tells the delegates when it is stored. Beside what else the timer reads on every tick.
    bool folderCacheRebuildOwed = false;
    bool marksChanged = false;  // a mark changed since the copy was last written (writeMarksCopy)
    std::int32_t notifiedState = Rebuilding;  // so that a first change to Rebuilding is not reported
    std::atomic<std::int32_t> state{Closed};
    std::uint64_t scanStateReads = 0;
    // A scan ended without updating the database (an error, not a requested stop). Set by the
    // scan's thread; the folder tree view reports it once and clears it.
    std::atomic<bool> refreshFailed{false};
    // 0 .. 1 while the scan parses, 100 when it ended well.
    std::atomic<float> scanProgress{0.0f};
    std::thread scanThread;  // assigned and joined on the main thread only
    std::unique_ptr<GS_FilesystemObserver::Observer> observer;
    bool watchingStopped = false;  // stopWatching released the observer
    // What the events of the current batch did (main thread only).
    bool inEventBatch = false;
    bool presetsChanged = false;
    bool presetListChanged = false;
    bool foldersChanged = false;
    bool folderCreated = false;
    bool rescanPending = false;        // events were blocked: a full scan is owed
    // The main thread's share of one batch of events: past it, the batch's further events are
    // left to a full scan on the scan thread, so that no tick of the host's interface waits on
    // a flood of files. Each event's own work is bounded (the meta header's limits).
    static constexpr std::uint64_t eventBatchShareNs = 8'000'000;
    std::uint64_t eventBatchStart = 0;  // monotonic nanoseconds at beginEvents
    bool eventBatchCut = false;         // this batch ran past its share
    // Files of this batch's events deleted or still empty when they were to be read: counted,
    // told once at the batch's end.
    SkippedFiles eventSkips;
    // The main thread's share of one tick for walking the folders of a rebuild; storing the
    // walked tree and restarting the observer come after it.
    static constexpr std::uint64_t folderRebuildShareNs = 6'000'000;
    class FolderWalk;
    struct FolderCacheRebuild;
    std::unique_ptr<FolderCacheRebuild> folderRebuild;  // the rebuild under way, if any
    // Guards the folder caches and their ready flags.
    std::mutex mutex;
    // Timing lines count from here (the latest scan request).
    std::chrono::steady_clock::time_point scanRequestTime = std::chrono::steady_clock::now();
    Database& owner;

private:
    const GS_Tags::TagGroup* favouritesGroup() const;
    // The favourites file of `marks` (numbers of the favourites group) with these names; throws
    // what the build and the write throw.
    void writeFavouritesMarks(const boost::filesystem::path& path, const MarksCopyHeader& names,
                              const std::vector<std::int32_t>& marks);
    void scanThreadMain(int schemaOrigin, bool profile, bool slow, int appendOnly);
    // The end of a scan that leaves the rows as they were: globals.scan 3, state Ready.
    void endScanAborted(GS_Sqlite::Database& on);
    // The full scan's writing: the parsed rows and their tags (and, unless appending, the marks
    // of main.favDump) in one transaction on `scan`, indexed and counted once. False when the
    // scan ends as aborted: a step failed and took the transaction back (logged), or the file
    // is damaged. [scan thread]
    bool writeScannedRows(GS_Sqlite::Database& scan, int appendOnly, bool profile);
    // Marks the new rows as main.favDump remembers them, then drops the dump; a failing step
    // throws and keeps it. Nothing without a dump. [scan thread]
    void restoreFavouritesDump(GS_Sqlite::Database& scan, bool profile);
    void createObserver();
    // Watches the root folders afresh, over the folders below them when a walk has just listed
    // them; a failure is logged and the browser follows no changes.
    void restartObserver(const std::vector<std::string>* walked = nullptr);
    static void logObserverFailure(const std::string& reason);
    // Reloads both folder caches from dirCache and restarts the observer; the caller holds `mutex`.
    void reloadFolderCaches();
    // The expected product of host presets: the database file's stem less its last 8 characters.
    std::string expectedProduct() const;
    // The common start of the five event operations: false when the event is not applied.
    bool acceptEvent(const std::string& blockedLine);
    void fileChanged(const boost::filesystem::path& path);
    void fileAppeared(const boost::filesystem::path& path);
    void fileFollowed(const std::string& oldPath, const std::string& newPath);
    void folderFollowed(const std::string& oldPath, const std::string& newPath);
    void pathChanged(const std::string& oldPath, const std::string& newPath, int kind, const std::string& blockedLine);
    template <typename Call>
    void forEachDelegate(Call&& call);
    void collectPresetFile(const boost::filesystem::path& file, const std::string& rootFsPath,
                           const std::string& rootDbPath);
    // Enters one root folder into the walk below `top` when it is a folder; a failure is logged
    // and the walk goes on with the next root.
    void enterRootFolder(FolderWalk& walk, FolderCacheNode& top, const std::pair<std::string, std::string>& root);
    // Stores mainFolderCache in dirCache, reloads storedFolderCache from it, restarts the observer
    // over the folders just walked and counts the change for every process. The caller holds
    // `mutex`.
    void storeFolderCache(const std::vector<std::string>& walked);
    // The pending record of a preset file below a root, or none (with the skip's log line) for a
    // missing, empty, "default.qvp" or unknown file; with `skipped`, a missing or empty file, or a
    // folder in the file's place, is counted there instead of logged. Throws when the file cannot
    // be examined or lies outside the root.
    static std::optional<PendingFile> describePresetFile(const boost::filesystem::path& file,
                                                         const std::string& rootFsPath, const std::string& rootDbPath,
                                                         SkippedFiles* skipped = nullptr);
    void logTiming(const char* step, std::chrono::steady_clock::time_point start) const;
};

template <typename Call>
void Database::Impl::forEachDelegate(Call&& call)
{
    // A delegate may leave the list while it is told (handleDatabaseClosing).
    const std::vector<DatabaseUpdatesDelegate*> current = delegates;
    for (DatabaseUpdatesDelegate* delegate : current) call(*delegate);
}

}  // namespace GS_Presets
