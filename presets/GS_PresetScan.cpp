// The scan thread, the full scan and the database's state machine.
//
// The scan works on a connection of its own to the same file, so that its transactions are its
// own: a main-thread write meanwhile fails with "database is locked" (and is retried later)
// instead of joining the scan's transaction and sharing its fate. An in-memory database has only
// the one connection.

#include "presets/GS_PresetDatabase.h"

#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "archives/GS_FSEventObserver.h"
#include "platform/folders/RegularFile.h"
#include "presets/GS_FolderWalk.h"
#include "presets/GS_PresetInsertion.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_TagIds.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <sqlite3.h>

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <system_error>

namespace GS_Presets {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// A scan that met a damaged file leaves it marked as not scanned: the next opening checks it
// whole and makes it anew.
constexpr const char* damagedScanLine =
    "ERROR: the preset database is damaged; it is checked and made anew when it is opened next.";

// Linux allows thread names of 15 bytes.
constexpr const char* scanThreadName = "nolt preset sca";
// How long the scan waits for a main-thread write to end before its own write fails.
constexpr int scanBusyTimeoutMs = 10000;
// The slow scan's wait is cut into slices so that stopScan never waits long.
constexpr auto slowSlice = std::chrono::milliseconds(100);
constexpr auto slowScanLength = std::chrono::seconds(60);

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return Seconds(to - from).count();
}

double secondsSince(Clock::time_point from) { return secondsBetween(from, Clock::now()); }

// The profile's lines of the per-file durations of a scan that parsed files.
void logStatistics(const Database::Impl::ScanStatistics& statistics)
{
    const double files = statistics.files;
    const double total = statistics.scan.total > 0 ? statistics.scan.total : 1.0;
    GS_STD::printf("  scan   time min %.6f avg %.6f max %.6f total %.4f", statistics.scan.min,
                   statistics.scan.total / files, statistics.scan.max, statistics.scan.total);
    GS_STD::printf("  load   time min %.6f avg %.6f max %.6f total %.4f(%.1f)", statistics.load.min,
                   statistics.load.total / files, statistics.load.max, statistics.load.total,
                   100.0 * statistics.load.total / total);
    GS_STD::printf("  parse  time min %.6f avg %.6f max %.6f total %.4f(%.1f)", statistics.parse.min,
                   statistics.parse.total / files, statistics.parse.max, statistics.parse.total,
                   100.0 * statistics.parse.total / total);
}

struct LibraryCount {
    const char* indent;
    const char* label;
    std::string sql;
};

const LibraryCount libraryCounts[] = {
    {"  ", "presets", "SELECT COUNT(*) FROM main.presets;"},
    {"    ", "qvp", "SELECT COUNT(*) FROM main.presets WHERE format=1;"},
    {"    ", "other", "SELECT COUNT(*) FROM main.presets WHERE NOT format=1;"},
    {"  ", "tags in presets", "SELECT COUNT(*) FROM main.tagMap;"},
    {"    ", "fav", "SELECT COUNT(*) FROM main.tagMap WHERE tagID > " + std::to_string(GS_TagIds::kJunk) + " AND " +
                      GS_TagIds::markCondition("tagID") + ";"},
    {"    ", "junk", "SELECT COUNT(*) FROM main.tagMap WHERE tagID = " + std::to_string(GS_TagIds::kJunk) + ";"},
    {"    ", "other",
     "SELECT COUNT(*) FROM main.tagMap WHERE tagID >= " + std::to_string(GS_TagIds::kFirstGroupTag) + ";"},
    {"  ", "search entries", "SELECT COUNT(*) FROM main.searchHistory;"},
    {"  ", "saved searches", "SELECT COUNT(*) FROM main.savedSearches;"},
    {"  ", "fav dump cache", "SELECT COUNT(*) FROM main.favDump;"},
    {"  ", "soundbanks cnt", "SELECT COUNT(DISTINCT bank) FROM main.presets;"},
};

void logLibraryStats(GS_Sqlite::Database& database)
{
    GS_STD::printf("preset library stats");
    for (const LibraryCount& count : libraryCounts) {
        try {
            GS_STD::printf("%s%s:%d", count.indent, count.label, static_cast<int>(database.queryInt(count.sql)));
        } catch (const std::exception& error) {
            GS_STD::printf("counting %s failed with error:%s.", count.label, error.what());
        }
    }
    GS_STD::printf("scanning presets:");
}

// The tags no header's group knows, one line each up to a limit: hostile headers can name
// hundreds of thousands of them, and the log's budget is the whole process's.
constexpr int droppedTagLines = 20;

void reportDroppedTags(const std::map<std::string, int>& dropCounts)
{
    int written = 0;
    for (const auto& [tag, count] : dropCounts) {
        if (written++ == droppedTagLines) break;
        GS_STD::printf("Dropping tag '%s' %d times.\n", tag.c_str(), count);
    }
    if (dropCounts.size() > droppedTagLines)
        GS_STD::printf("Dropping %d more unknown tags, not listed.\n", static_cast<int>(dropCounts.size() - droppedTagLines));
}

// How many files a scan's line names: enough to find them, few enough that a folder of
// thousands keeps the log short.
constexpr std::size_t namedFiles = 3;

// "'a', 'b', 'c' and 7 more", in the order of the names.
std::string someNamed(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    const std::size_t total = names.size();
    names.resize(std::min(total, namedFiles));
    return GS_STD::firstFewAndMore(names, total);
}

bool isEmptyFile(const boost::filesystem::path& file)
{
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

// The files of a scan that went away, became folders, were empty or could not be read, in a
// line each: a folder that changes while it is scanned has thousands of them. Files still empty
// at the end (a save that failed half-way) are named, a few of them, and so are those that could
// not be read; a file only caught while it was being written is counted, not named.
void reportSkippedFiles(const Database::Impl::SkippedFiles& skipped)
{
    if (skipped.vanished > 0) GS_STD::printf("%d preset files went away during the scan.", skipped.vanished);
    if (skipped.replaced > 0)
        GS_STD::printf("%d preset files were replaced by folders during the scan.", skipped.replaced);
    if (skipped.empty > 0) {
        std::vector<std::string> stillEmpty;
        for (const boost::filesystem::path& file : skipped.emptyPaths)
            if (isEmptyFile(file)) stillEmpty.push_back("'" + file.string() + "'");
        std::string line = fmt::format("{} preset files were empty during the scan and got no rows.", skipped.empty);
        if (!stillEmpty.empty()) line += " Still empty: " + someNamed(std::move(stillEmpty)) + ".";
        logLine(line);
    }
    if (!skipped.unreadable.empty())
        logLine(fmt::format("ERROR: {} preset files could not be read during the scan and got no rows: {}.",
                            skipped.unreadable.size(), someNamed(skipped.unreadable)));
}

// The scan's own connection: the same file with the same settings and the tags database.
GS_Sqlite::Database openScanConnection(GS_Sqlite::Database& shared)
{
    const std::string file = shared.fileName();
    if (file.empty()) return shared;
    GS_Sqlite::Database own(file.c_str());
    own.execute("PRAGMA foreign_keys=OFF");
    own.execute("PRAGMA synchronous=3");
    // A full scan writes every row and index entry of the library in one transaction; with
    // SQLite's default 2 MiB of pages the indexes of a large library are read back and written
    // out again many times over before the commit. The connection lives for one scan.
    own.execute("PRAGMA cache_size=-65536");
    sqlite3_busy_timeout(own.handle(), scanBusyTimeoutMs);
    const std::string tags = shared.fileName("tagsDB");
    if (!tags.empty()) {
        GS_Sqlite::Statement attach(own, "ATTACH DATABASE ?1 AS tagsDB;");
        attach.bind(1, tags);
        attach.step();
    }
    return own;
}

}  // namespace

// --- state ----------------------------------------------------------------------------------

std::int64_t Database::Impl::readScanState()
{
    ++scanStateReads;
    try {
        const std::int64_t value = connection.queryInt("SELECT scan FROM main.globals;");
        return value >= 1 && value <= 3 ? value : 0;
    } catch (const GS_Sqlite::sqlite_exception& error) {
        GS_STD::printf("sqlite exception: %s", error.what());
        return 1;
    }
}

void Database::Impl::notifyStateChange()
{
    struct Notifying {
        bool& flag;
        explicit Notifying(bool& flag) : flag(flag) { flag = true; }
        ~Notifying() { flag = false; }
    } notifyingNow(notifying);
    const std::int32_t current = state;
    if (current == notifiedState) return;
    if (current == Ready) validateFolderCacheRoots(false);
    notifiedState = current;
    forEachDelegate([&](DatabaseUpdatesDelegate& delegate) { delegate.handleDatabaseStateChanged(owner, current, false); });
    if (current == Ready && !observer) createObserver();
}

void Database::Impl::createObserver()
{
    try {
        auto created = std::make_unique<GS_FilesystemObserver::FSEventObserver>(1.0, false);
        std::vector<std::string> paths;
        for (const auto& root : rootFolders) paths.push_back(root.second);
        created->addListener(this);
        // Kept without watching too: the next rebuild of the folder cache tries again.
        if (!created->observe(paths)) logObserverFailure("the preset folders are not watched");
        observer = std::move(created);
    } catch (const std::exception& error) {
        logObserverFailure(error.what());
    }
}

void Database::Impl::stopWatching()
{
    if (!observer) return;
    observer->removeListener(this);
    observer.reset();
    watchingStopped = true;
}

void Database::Impl::watchIfReady()
{
    if (state != Ready || observer) return;
    createObserver();
    if (!watchingStopped) return;
    watchingStopped = false;
    if (!lock.isLocked()) return;
    try {
        startScan(false, false, 0);
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: preset database rescan after watching again - {}", error.what()));
    }
}

bool Database::Impl::scanStateMayHaveChanged() const
{
    return state != stateAfterScanRead || !commits.unchangedSinceMark();
}

void Database::Impl::setScanMark(GS_Sqlite::Database& on, std::int64_t mark)
{
    std::string failure;
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            GS_Sqlite::Statement update(on, "UPDATE main.globals SET scan=?;");
            update.bind(1, mark);
            update.step();
            owedScanMark = -1;
            return;
        } catch (const std::exception& error) {
            failure = error.what();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    owedScanMark = mark;
    logLine(fmt::format("ERROR: the preset database's scan mark {} could not be written, it is tried again - {}", mark,
                        failure));
}

bool Database::Impl::timerTick()
{
    try {
        // A job of this process ended without its mark: written first, and until it is, the
        // stale mark is not taken for another process's scan.
        if (const std::int64_t owed = owedScanMark; owed >= 0 && !scanRunning) {
            try {
                GS_Sqlite::Statement update(connection, "UPDATE main.globals SET scan=?;");
                update.bind(1, owed);
                update.step();
                owedScanMark = -1;
                logLine(fmt::format("the preset database's scan mark {} is written now", owed));
            } catch (const std::exception&) {
                return true;
            }
        }
        if (!scanRunning && scanStateMayHaveChanged()) {
            commits.mark();
            switch (readScanState()) {
            case 0: state = Ready; break;
            case 1:
            case 2: state = BusyElsewhere; break;
            default: break;
            }
            stateAfterScanRead = state;
        }
        if (state != notifiedState) {
            if (state == Ready) {
                if (scanThread.joinable()) scanThread.join();
                if (rescanPending && lock.isLocked()) {
                    rescanPending = false;
                    // The scan walks the folders too; a rebuild it cuts short is finished after it.
                    if (!rebuildFolderCacheInSlices(true)) folderCacheRebuildOwed = true;
                    forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetFoldersChanged(owner, true); });
                    startScan(false, false, 0);
                }
            }
            notifyStateChange();
        }
        if (folderCacheRebuildOwed && state == Ready && rebuildFolderCacheInSlices(false)) {
            folderCacheRebuildOwed = false;
            forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetFoldersChanged(owner, true); });
        }
        if (marksChanged && state == Ready && !scanRunning) writeMarksCopy();
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: preset database timer step - {}", error.what()));
    }
    return true;
}

// --- starting and stopping ------------------------------------------------------------------

int Database::Impl::startScan(bool profile, bool slow, int appendOnly)
{
    const std::int32_t current = state;
    if (current != Ready && current != Opening) return current;
    const std::int64_t marked = readScanState();
    if (marked != 0 && marked != 3) return static_cast<int>(marked);
    // A finished scan may still be on its way out; it reads the request time.
    if (scanThread.joinable()) scanThread.join();
    // The scan stores the folders it walks; a rebuild under way would store an older walk over
    // them, so it begins again once the scan is done.
    if (folderRebuild) {
        folderRebuild.reset();
        folderCacheRebuildOwed = true;
    }
    scanRequestTime = Clock::now();
    connection.execute("UPDATE main.globals SET scan=2;");
    state = Scanning;
    notifyStateChange();
    try {
        if (appendOnly == 0) dumpFavourites(profile);
        startScanThread(2, profile, slow, appendOnly);
    } catch (...) {
        // No scan runs: the state and the mark go back to what they were.
        setScanMark(connection, marked);
        state = current;
        notifyStateChange();
        throw;
    }
    return 0;
}

void Database::Impl::startScanThread(int schemaOrigin, bool profile, bool slow, int appendOnly)
{
    // Set first, so that the timer never mistakes this process's own scan for another's.
    scanRunning = true;
    try {
        scanThread = std::thread(&Impl::scanThreadMain, this, schemaOrigin, profile, slow, appendOnly);
    } catch (const std::system_error& error) {
        scanRunning = false;
        throw std::system_error(error.code(), "thread constructor failed");
    }
}

void Database::Impl::stopScan()
{
    if (!scanThread.joinable() || scanThread.get_id() == std::this_thread::get_id()) return;
    GS_STD::printf("waiting for preset scan to abort...");
    abortScan = true;
    scanThread.join();
    abortScan = false;
    pendingFiles.clear();
}

void Database::Impl::scanThreadMain(int schemaOrigin, bool profile, bool slow, int appendOnly)
{
    pthread_setname_np(pthread_self(), scanThreadName);
    try {
        scanPresets(schemaOrigin, profile, slow, appendOnly);
        return;
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: preset scan ended by an error - {}", error.what()));
        if (isDamage(error)) logLine(damagedScanLine);
    } catch (...) {
        logLine("ERROR: preset scan ended by an unknown error");
    }
    logLine("       preset browser content might not be correct.");
    endScanAborted(connection);
}

void Database::Impl::endScanAborted(GS_Sqlite::Database& on)
{
    setScanMark(on, 3);
    if (!abortScan) refreshFailed = true;
    scanRunning = false;
    state = Ready;
}

// --- the full scan ----------------------------------------------------------------------------

void Database::Impl::scanPresets(int schemaOrigin, bool profile, bool slow, int appendOnly)
{
    std::unique_lock<std::mutex> guard(mutex);
    GS_Sqlite::Database scan = openScanConnection(connection);
    if (profile) logLibraryStats(scan);

    scanRunning = true;
    scanProgress = 0.0f;
    ScanStatistics statistics;
    const Clock::time_point start = Clock::now();
    mainFolderCacheReady = false;
    if (pendingFiles.capacity() < 30000) pendingFiles.reserve(30000);
    pendingFiles.clear();
    scanSkips = {};
    scanLinksLeftOut = 0;
    mainFolderCache.children.clear();

    for (const auto& [rootDbPath, rootFsPath] : rootFolders) {
        try {
            const boost::filesystem::path folder = boost::filesystem::absolute(rootFsPath);
            if (boost::filesystem::is_directory(folder)) {
                scanDirectory(mainFolderCache, folder, rootDbPath, folder.string(), rootDbPath, true, mainFolderCache);
                logTiming("scan directories", start);
            }
        } catch (const std::exception& error) {
            // The walk handles its own failures; what reaches here leaves the rows as they were.
            logLine(fmt::format("ERROR: during directory scan '{}' - {}", rootFsPath, error.what()));
            logLine("       preset browser content might not be correct.");
            endScanAborted(scan);
            return;
        }
        if (abortScan) return endScanAborted(scan);
    }
    if (scanLinksLeftOut > 0)
        GS_STD::printf("%d linked folders were left out of the scan: they lead into a preset folder or above one, "
                       "or into a kernel file system (such as /proc).",
                       scanLinksLeftOut);

    mainFolderCacheReady = true;
    saveFolderCache(mainFolderCache, scan, profile);
    if (state != Rebuilding) state = Parsing;
    if (appendOnly == 1) {
        for (PendingFile& file : pendingFiles) {
            if (findPresetIdForFile(file.fsPath).second) file.format = 0;
        }
    }

    parsePendingFiles(scan, profile, statistics);
    if (abortScan) return endScanAborted(scan);
    if (slow) {
        while (!abortScan && Clock::now() - start < slowScanLength) std::this_thread::sleep_for(slowSlice);
    }
    if (abortScan) return endScanAborted(scan);

    state = Rebuilding;
    const bool completes = writeScannedRows(scan, appendOnly, profile);
    pendingFiles.clear();
    pendingFiles.shrink_to_fit();
    if (!completes) {
        logLine("preset scan rolled back: the earlier rows and marks stay, the next scan starts afresh.");
        return endScanAborted(scan);
    }

    if (schemaOrigin == 0 && !rootFolders.empty()) {
        const boost::filesystem::path first = rootFolders.front().second;
        importLegacyFavourites(first / "Junk.db.txt", 0, profile);
        importLegacyFavourites(first / "Favourites.db.txt", 1, profile);
    }
    GS_STD::printf("preset scan completed in %.3f seconds.", secondsBetween(start, Clock::now()));
    if (profile && statistics.files > 0) logStatistics(statistics);
    scan.execute("UPDATE main.globals SET tagCreate = (SELECT creation FROM tagsDB.tagGlobals);");
    incrementChangeCounter();
    scanProgress = 100.0f;
    state = Ready;
    setScanMark(scan, 0);
    scanRunning = false;
}

void Database::Impl::ScanStatistics::Duration::add(double value, bool first)
{
    if (first) {
        min = max = total = value;
        return;
    }
    if (value < min)
        min = value;
    else if (value > max)
        max = value;
    total += value;
}

void Database::Impl::parsePendingFiles(GS_Sqlite::Database& scan, bool profile, ScanStatistics& statistics)
{
    std::map<std::string, int> dropCounts;
    TagLookupMemo memo;
    {
        // One read transaction for every tag lookup of the parse.
        std::optional<GS_Sqlite::Transaction> reading;
        if (scan.handle() != connection.handle()) reading.emplace(scan);
        int parsed = 0;
        // Preset files are small: one read into this buffer costs the kernel far less than mapping
        // and unmapping each file.
        std::string contents;
        std::string refusal;
        for (PendingFile& file : pendingFiles) {
            if (file.format == 0) continue;
            try {
                const Clock::time_point t0 = Clock::now();
                const bool read =
                    gs::plat::readRegularFile(file.fsPath.string(), GS_FileView::kPresetFileCap, contents, refusal);
                if (!read && refusal != gs::plat::RegularFile::kNotFound) {
                    boost::system::error_code statusError;
                    if (!boost::filesystem::is_directory(boost::filesystem::symlink_status(file.fsPath, statusError)))
                        throw std::runtime_error(refusal);
                    // A folder in its place since the listing: no error, and no row.
                    ++scanSkips.replaced;
                    file.format = 0;
                } else if (!read || contents.empty()) {
                    // Deleted since the listing, or not written yet: no error, and no row. A
                    // file still being written is read by its next event or the next scan.
                    if (read)
                        scanSkips.noteEmpty(file.fsPath);
                    else
                        ++scanSkips.vanished;
                    file.format = 0;
                } else {
                    const Clock::time_point t1 = Clock::now();
                    PresetParseDelegate delegate(*this, file, scan, dropCounts, &memo);
                    delegate.readHeader(contents.data(), contents.size());
                    const Clock::time_point t2 = Clock::now();
                    const double total = secondsBetween(t0, t2), load = secondsBetween(t0, t1),
                                 parse = secondsBetween(t1, t2);
                    if (profile) {
                        GS_STD::printf("%.2f:%s in %.4f sec. l:%.6f p:%.6f", secondsSince(scanRequestTime),
                                       ("scan qvp preset '" + file.fsPath.string() + "'").c_str(), total, load, parse);
                    }
                    const bool first = statistics.files == 0;
                    statistics.scan.add(total, first);
                    statistics.load.add(load, first);
                    statistics.parse.add(parse, first);
                    ++statistics.files;
                }
            } catch (const std::exception& error) {
                scanSkips.unreadable.push_back(fmt::format("'{}' ({})", file.fsPath.string(), error.what()));
                file.format = 0;
            }
            ++parsed;
            scanProgress = std::min(1.0f, static_cast<float>(parsed) / static_cast<float>(pendingFiles.size()));
            if (abortScan) {
                GS_STD::printf("terminate during scan presets detected.");
                break;
            }
        }
        if (reading) reading->commit();
    }
    reportDroppedTags(dropCounts);
    reportSkippedFiles(scanSkips);
}

bool Database::Impl::writeScannedRows(GS_Sqlite::Database& scan, int appendOnly, bool profile)
{
    bool rowsFailed = false;
    std::optional<GS_Sqlite::Transaction> writing(std::in_place, scan);
    // The folder counts and the text index follow each written row through triggers: a
    // count and an index segment per row are most of a large scan's writing, so the rows go
    // in with the triggers set aside for this connection and are indexed and counted once
    // below. (An in-memory database has one connection: a write of the main thread while
    // the scan writes joins its transaction anyway.)
    const GS_Sqlite::TriggersAside aside(scan);
    std::int64_t firstID = 0;
    try {
        if (appendOnly == 0) {
            scan.execute(schema::clearRows);
        } else {
            firstID = scan.queryInt("SELECT MAX(presetID) FROM main.presets;") + 1;
            nextPresetID = firstID;
        }
    } catch (const GS_Sqlite::sqlite_exception& error) {
        GS_STD::printf("could not clear tables, error: %s\n", error.what());
        writing.reset();
        if (isDamage(error)) {
            logLine(damagedScanLine);
            rowsFailed = true;
        }
    }
    if (writing) {
        // Every row is checked: a row that fails takes the whole transaction back with it.
        const char* failedStep = "insertPresets(preset)";
        try {
            Clock::time_point stepStart = Clock::now();
            GS_Sqlite::Statement insert(scan, "INSERT INTO main.presets (presetID, name, format, path, last, "
                                              "author, desc, use, bank) VALUES(?, ?, ?, ?, ?,  ?, ?, ?, ?);");
            std::int64_t id = firstID;
            for (const PendingFile& file : pendingFiles) {
                if (file.format == 0) continue;
                insert.bind(1, id++);
                insert.bind(2, file.fsPath.stem().string());
                insert.bind(3, std::int64_t{file.format});
                insert.bind(4, file.dbPath);
                insert.bind(5, file.last);
                insert.bind(6, file.author);
                insert.bind(7, file.desc);
                insert.bind(8, file.use);
                insert.bind(9, file.bank);
                insert.step();
                insert.reset();
            }
            if (profile) GS_STD::printf("%.2f:preset inserted in: %.6f", secondsSince(scanRequestTime), secondsBetween(stepStart, Clock::now()));

            failedStep = "analyse";
            stepStart = Clock::now();
            if (scan.tableExists("idt", "index")) {
                scan.execute("ANALYZE idt;");
            } else {
                GS_STD::printf("Performane Warning: index 'idt' does not exist. Operations might be slow.");
            }
            // The planner reads a tag's rows from idr only when it knows the index's size.
            if (scan.tableExists("idr", "index")) scan.execute("ANALYZE idr;");
            if (profile) GS_STD::printf("%.2f:index analysed in: %.6f", secondsSince(scanRequestTime), secondsBetween(stepStart, Clock::now()));

            failedStep = "insertPresets(tags)";
            stepStart = Clock::now();
            GS_Sqlite::Statement tag(scan, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
            id = firstID;
            for (const PendingFile& file : pendingFiles) {
                if (file.format == 0) continue;
                for (std::int64_t tagID : file.tagIDs) {
                    tag.bind(1, id);
                    tag.bind(2, tagID);
                    tag.step();
                    tag.reset();
                }
                ++id;
            }
            if (profile) GS_STD::printf("%.2f:tags inserted in: %.6f", secondsSince(scanRequestTime), secondsBetween(stepStart, Clock::now()));

            if (appendOnly == 0) {
                failedStep = "restore favourites";
                restoreFavouritesDump(scan, profile);
            }
            failedStep = "indexRows";
            {
                GS_Sqlite::Statement index(scan, schema::indexRowsBetween);
                index.bind(1, firstID);
                index.bind(2, std::numeric_limits<std::int64_t>::max());
                index.step();
            }
            failedStep = "countFolders";
            scan.execute(schema::recountFolders);
            const Clock::time_point endStart = Clock::now();
            writing->commit();
            if (profile) GS_STD::printf("%.2f:transaction in: %.6f", secondsSince(scanRequestTime), secondsBetween(endStart, Clock::now()));
        } catch (const std::runtime_error& error) {
            GS_STD::printf("Database::Impl::%s - sqlite error:%s\n", failedStep, error.what());
            writing.reset();
            rowsFailed = true;
            if (isDamage(error)) logLine(damagedScanLine);
        }
    }
    return !rowsFailed;
}

void Database::Impl::restoreFavouritesDump(GS_Sqlite::Database& scan, bool profile)
{
    const Clock::time_point stepStart = Clock::now();
    if (!scan.tableExists("main.favDump", "table")) return;
    const GS_Tags::TagGroup* group = favouritesGroup();
    const std::int64_t markCount = group != nullptr ? static_cast<std::int64_t>(group->tags.size()) : 0;
    GS_Sqlite::Statement dump(scan, "SELECT path, name, format, tagID FROM main.favDump;");
    GS_Sqlite::Statement find(scan, "SELECT presetID FROM main.presets WHERE path=? AND name=? and format=?;");
    GS_Sqlite::Statement mark(scan, "INSERT INTO main.tagMap(presetID, tagID) VALUES(?, ?);");
    while (dump.step()) {
        const std::int64_t tagID = dump.getInt64(3);
        if (tagID >= markCount) continue;
        std::string path = dump.getString(0);
        std::replace(path.begin(), path.end(), '\\', '/');
        find.bind(1, path);
        find.bind(2, dump.getString(1));
        find.bind(3, dump.getInt64(2));
        if (find.step()) {
            mark.bind(1, find.getInt64(0));
            mark.bind(2, tagID);
            mark.step();
            mark.reset();
        }
        find.reset();
    }
    if (profile) logTiming("favourites restore", stepStart);
    // The dump goes only with a restore that worked: it is the marks' only copy.
    clearFavouritesDump(profile, &scan);
}

}  // namespace GS_Presets
