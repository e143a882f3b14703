// The preset database on presets made by the seeded generator of the tests (GS_BENCH_PRESETS of
// them, 10,000 by default), in a folder under TMPDIR made once per process and removed at exit:
// - the full scan, from startScan until the scan thread has ended at Ready (real time, items
//   are presets; targets under 2 s at 10,000 and under 10 s at 100,000);
// - the preset browser's questions on the scanned rows (about 5 % of them marked junk): the rows
//   of one tag, of one folder and its sub-folders, the lookup of a name no preset has (under
//   0.1 ms), a count without junk, the all-field text search in either normal form (a common and a
//   rare term, each beside its LIKE condition alone), and every row; the tag rows also beside the
//   walk through idt; the tag rows and the common term also as a multiple of reading the rows
//   they return alone ("per_base", budget 2), while a question returning at most 1 % of the
//   library stays under 5 ms;
// - the product's render with and without a full scan running on another thread: render never
//   calls the preset code and shares no lock with it, so the two figures agree within noise;
// - the main thread's ticks on 100,000 presets (a second generated tree): the timer step at
//   Ready, the ticks of a folder-cache rebuild that a batch of file-system events begins (the
//   worst of them too), and batches that bring
//   hostile preset files (200,000 keys, one key 200,000 times, twenty files of 20,000 keys): every
//   tick under 16 ms, in floors of bench/SurfaceFloor.h (the host's interface never waits).

#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/support/BenchFolder.h"
#include "bench/RenderLoop.h"
#include "bench/support/SurfaceFloor.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetQueries.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_Search.h"
#include "presets/GS_TagsDatabase.h"
#include "tests/support/GS_PresetGenerator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The library's size: GS_BENCH_PRESETS when it is a whole number from 1 to 1,000,000.
int readPresetCount()
{
    constexpr int standard = 10000;
    const char* text = std::getenv("GS_BENCH_PRESETS");
    if (text == nullptr) return standard;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 1000000) {
        std::fprintf(stderr, "GS_BENCH_PRESETS='%s' is not a count from 1 to 1000000; %d presets are made.\n", text,
                     standard);
        return standard;
    }
    return static_cast<int>(value);
}

const int presetCount = readPresetCount();

// A database with the tables, the generator's tags database attached and the lock held, in the
// state the opener leaves when no scan is needed.
class GeneratedDatabase {
public:
    explicit GeneratedDatabase(const std::filesystem::path& folder, const std::string& name) : folder(folder)
    {
        database = std::make_unique<GS_Presets::Database>((folder / (name + ".presetsdb")).string());
        GS_Presets::Database::Impl& impl = *database->impl;
        impl.connection.execute(GS_Presets::schema::presetsTables);
        GS_Presets::schema::createGlobals(impl.connection, 1);
        GS_Sqlite::Statement attach(impl.connection, "ATTACH DATABASE ?1 AS tagsDB;");
        attach.bind(1, (folder / "Quorivane.tagsdb").string());
        attach.step();
        impl.tagDescription.load(impl.connection);
        impl.addRootFolder("/User", (folder / "Presets").string());
        impl.lock.lock();
        impl.connection.execute("UPDATE main.globals SET scan=0;");
        impl.state = GS_Presets::Ready;
    }

    GS_Presets::Database::Impl& impl() { return *database->impl; }

    // One full scan, start to Ready, on the scan thread.
    void scan()
    {
        if (impl().startScan(false, false, 0) != 0) std::abort();
        impl().scanThread.join();
    }

private:
    std::filesystem::path folder;
    std::unique_ptr<GS_Presets::Database> database;
};

// The generated presets and tags database, shared by every database of the process.
class GeneratedFolder {
public:
    explicit GeneratedFolder(int count = presetCount)
    {
        path = gs::bench::makeBenchFolder("gs-presets-bench");
        gs::test::generatePresets(path / "Presets", count);
        GS_Sqlite::Database tags((path / "Quorivane.tagsdb").c_str());
        GS_Tags::createTagDatabase(tags, "Quorivane_Presets");
        GS_Tags::DatabaseCreationDelegate delegate(tags);
        const std::string definition = gs::test::generatedTagDefinition;
        GS_Parser::parse(definition.data(), definition.size(), delegate);
    }
    ~GeneratedFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::filesystem::path path;
};

GeneratedFolder& generatedFolder()
{
    static GeneratedFolder folder;
    return folder;
}

// The scanned database the queries ask, with junk marks on every 20th preset.
class ScannedDatabase : public GeneratedDatabase {
public:
    ScannedDatabase() : GeneratedDatabase(generatedFolder().path, "Quorivane_Presets")
    {
        scan();
        impl().connection.execute("INSERT INTO tagMap SELECT presetID, 0 FROM presets WHERE presetID % 20 = 0;");
        impl().connection.execute("ANALYZE;");
    }
};

ScannedDatabase& generated()
{
    static ScannedDatabase database;
    return database;
}

void runRows(benchmark::State& state, const GS_Presets::SqlQuery& query)
{
    GS_Presets::Database::Impl& impl = generated().impl();
    std::size_t rows = 0;
    for (auto _ : state) {
        GS_Presets::PresetRows found = impl.queryPresetRows(query);
        rows = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The median of `times`, which it sorts.
double median(std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

// What reading rows alone costs, per row: every row of the library listed unordered, the
// median of nine. A question that returns many rows is held to a multiple of this times the
// rows it returns; both sides are medians, so that a loaded machine weighs on them alike.
double bareReadPerRow()
{
    static const double perRow = [] {
        GS_Presets::Database::Impl& impl = generated().impl();
        const GS_Presets::SqlQuery every = GS_Presets::makePresetListQuery({}, true, std::nullopt);
        std::size_t rows = 0;
        std::vector<double> times;
        for (int run = 0; run < 9; ++run) {
            const double start = gs::bench::threadSeconds();
            rows = impl.queryPresetRows(every).size();
            times.push_back(gs::bench::threadSeconds() - start);
        }
        return median(times) / static_cast<double>(std::max<std::size_t>(rows, 1));
    }();
    return perRow;
}

// A question that returns many rows, beside reading those rows alone ("per_base", the medians'
// ratio, budget 2).
void runManyRows(benchmark::State& state, const GS_Presets::SqlQuery& query)
{
    GS_Presets::Database::Impl& impl = generated().impl();
    std::size_t rows = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const double start = gs::bench::threadSeconds();
        GS_Presets::PresetRows found = impl.queryPresetRows(query);
        times.push_back(gs::bench::threadSeconds() - start);
        rows = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["median_ms"] = median(times) * 1000;
    gs::bench::reportAgainstBase(state, median(times), bareReadPerRow() * static_cast<double>(rows), 2);
}

void BM_PresetDatabase_TagQuery(benchmark::State& state)
{
    runManyRows(state, GS_Presets::makeTagPresetsQuery(20001, false, std::nullopt));
}
BENCHMARK(BM_PresetDatabase_TagQuery)->Unit(benchmark::kMillisecond);

// Its peer: the same statement made to find the tag's presets through idt, as it did before idg
// held them (each tag row's preset read from the table).
void BM_PresetDatabase_TagQueryThroughIdt(benchmark::State& state)
{
    GS_Presets::SqlQuery query = GS_Presets::makeTagPresetsQuery(20001, false, std::nullopt);
    const std::string from = "FROM main.tagMap m WHERE";
    const std::string throughIdt = "FROM main.tagMap m INDEXED BY idt WHERE";
    for (std::size_t at = query.text.find(from); at != std::string::npos; at = query.text.find(from, at))
        query.text.replace(at, from.size(), throughIdt);
    runRows(state, query);
}
BENCHMARK(BM_PresetDatabase_TagQueryThroughIdt)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_FolderQuery(benchmark::State& state)
{
    runRows(state, GS_Presets::makePresetListQuery({}, false, std::string("/User/Bank 07")));
}
BENCHMARK(BM_PresetDatabase_FolderQuery)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_NameQuery(benchmark::State& state)
{
    GS_Presets::Database::Impl& impl = generated().impl();
    // The lookup of a name before a file of that name is saved: no row has it.
    const std::string folder = gs::test::generatedFolder("/User", 4711);
    for (auto _ : state) benchmark::DoNotOptimize(impl.findPresetId("preset 04711 copy", ".qvp", folder));
}
BENCHMARK(BM_PresetDatabase_NameQuery)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_CountQuery(benchmark::State& state)
{
    GS_Presets::Database::Impl& impl = generated().impl();
    const GS_Presets::SqlQuery count = GS_Presets::makePresetCountQuery({}, false, std::string("/User"));
    for (auto _ : state) benchmark::DoNotOptimize(impl.queryCount(count));
}
BENCHMARK(BM_PresetDatabase_CountQuery)->Unit(benchmark::kMillisecond);

// The all-field text search of a search folder: one normal form for ASCII text, two when the
// text holds a letter that composes differently.
GS_Presets::SqlQuery textSearch(const std::string& text)
{
    return GS_Presets::makePresetListQuery(GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(text)), false,
                                           std::nullopt);
}

// The statement as it stood, the LIKE condition alone: the peer of each search below.
GS_Presets::SqlQuery likeAlone(const std::string& text)
{
    GS_Presets::SqlQuery condition = GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(text));
    condition.textCandidates.clear();
    return GS_Presets::makePresetListQuery(condition, false, std::nullopt);
}

// "hall" is in most generated descriptions: the rows are most of the library.
void BM_PresetDatabase_TextSearchOneForm(benchmark::State& state)
{
    runManyRows(state, textSearch("hall"));
}
BENCHMARK(BM_PresetDatabase_TextSearchOneForm)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_TextSearchOneFormLikeAlone(benchmark::State& state)
{
    runRows(state, likeAlone("hall"));
}
BENCHMARK(BM_PresetDatabase_TextSearchOneFormLikeAlone)->Unit(benchmark::kMillisecond);

// A term one preset's name holds at most (none below 4,712 presets, and none when that preset is
// among those marked junk).
void BM_PresetDatabase_TextSearchRareTerm(benchmark::State& state)
{
    runRows(state, textSearch("04711"));
}
BENCHMARK(BM_PresetDatabase_TextSearchRareTerm)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_TextSearchRareTermLikeAlone(benchmark::State& state)
{
    runRows(state, likeAlone("04711"));
}
BENCHMARK(BM_PresetDatabase_TextSearchRareTermLikeAlone)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_TextSearchTwoForms(benchmark::State& state)
{
    runRows(state, textSearch("caf\xC3\xA9"));
}
BENCHMARK(BM_PresetDatabase_TextSearchTwoForms)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_ListEveryRow(benchmark::State& state)
{
    runRows(state, GS_Presets::makePresetListQuery({}, true, std::nullopt));
    state.SetItemsProcessed(state.iterations() * presetCount);
}
BENCHMARK(BM_PresetDatabase_ListEveryRow)->Unit(benchmark::kMillisecond);

// A database file of its own per benchmark, made once: the benchmark library may run a
// benchmark function more than once.
GeneratedDatabase& databaseNamed(const char* name)
{
    const std::filesystem::path& folder = generatedFolder().path;  // made first, so removed last
    static std::map<std::string, std::unique_ptr<GeneratedDatabase>> databases;
    std::unique_ptr<GeneratedDatabase>& database = databases[name];
    if (!database) database = std::make_unique<GeneratedDatabase>(folder, name);
    return *database;
}

void BM_PresetDatabase_FullScan(benchmark::State& state)
{
    GeneratedDatabase& database = databaseNamed("Quorivane_Scan");
    for (auto _ : state) database.scan();
    state.SetItemsProcessed(state.iterations() * presetCount);
}
BENCHMARK(BM_PresetDatabase_FullScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The product's render in 64-frame blocks, alone and beside full scans that follow each other
// on another thread.
void renderBeside(benchmark::State& state, bool scanning)
{
    GeneratedDatabase& database = databaseNamed("Quorivane_Render");
    std::atomic<bool> stop{false};
    std::thread scans;
    if (scanning) {
        scans = std::thread([&] {
            while (!stop) database.impl().scanPresets(2, false, false, 0);
        });
    }
    Quorivane_AudioMan engine(kQuorivanePluginID);
    engine.setHostName("Bench");
    engine.setPluginAPI("VST3");
    renderBlocks(state, engine, true, 64);
    stop = true;
    if (scans.joinable()) scans.join();
}

void BM_PresetDatabase_RenderAlone(benchmark::State& state)
{
    renderBeside(state, false);
}
BENCHMARK(BM_PresetDatabase_RenderAlone);

void BM_PresetDatabase_RenderBesideAScan(benchmark::State& state)
{
    renderBeside(state, true);
}
BENCHMARK(BM_PresetDatabase_RenderBesideAScan);

// --- the main thread's ticks on 100,000 presets ------------------------------------------------

constexpr int largeCount = 100000;

// The large tree, scanned once, Ready, with the timer's first report (the observer made) done.
GeneratedDatabase& largeDatabase()
{
    static GeneratedFolder folder(largeCount);
    static GeneratedDatabase database = [] {
        GeneratedDatabase scanned(folder.path, "Quorivane_Large");
        scanned.scan();
        scanned.impl().timerTick();
        return scanned;
    }();
    return database;
}

void BM_PresetDatabase_TickAtReady(benchmark::State& state)
{
    GS_Presets::Database::Impl& impl = largeDatabase().impl();
    gs::bench::runAgainstFloor(state, [&] { impl.timerTick(); });
}
BENCHMARK(BM_PresetDatabase_TickAtReady)->Unit(benchmark::kMillisecond);

// A batch the observer could not read in full: the folder cache is rebuilt from the disk, its
// walk spread over the ticks that follow. Each call is one tick: the batch's end that begins a
// rebuild, or a timer tick that goes on with it; the worst tick is reported beside the mean.
void BM_PresetDatabase_TickFolderRebuild(benchmark::State& state)
{
    GS_Presets::Database::Impl& impl = largeDatabase().impl();
    double worst = 0;
    int ticks = 0, rebuilds = 0;
    gs::bench::runAgainstFloor(state, [&] {
        const double start = gs::bench::threadSeconds();
        if (impl.folderCacheRebuildOwed) {
            impl.timerTick();
        } else {
            ++rebuilds;
            impl.beginEvents();
            impl.endEvents(true);
        }
        worst = std::max(worst, gs::bench::threadSeconds() - start);
        ++ticks;
    });
    state.counters["worst_floors"] = worst / gs::bench::floorSeconds();
    state.counters["worst_ms"] = worst * 1000;
    state.counters["ticks_per_rebuild"] = rebuilds > 0 ? static_cast<double>(ticks) / rebuilds : 0;
}
BENCHMARK(BM_PresetDatabase_TickFolderRebuild)->Unit(benchmark::kMillisecond);

// One batch of modification events for hostile files that already have rows: each is read again.
void hostileBatch(benchmark::State& state, const std::string& text, int files)
{
    GS_Presets::Database::Impl& impl = largeDatabase().impl();
    const std::filesystem::path folder = std::filesystem::path(impl.rootFolders.front().second) / "Hostile";
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int file = 0; file < files; ++file) {
        paths.push_back((folder / ("Hostile " + std::to_string(file) + ".qvp")).string());
        std::ofstream(paths.back(), std::ios::binary) << text;
        impl.addPreset(paths.back(), 0, false);
    }
    gs::bench::runAgainstFloor(state, [&] {
        impl.beginEvents();
        for (const std::string& path : paths) impl.fileModified(path, 0);
        impl.endEvents(false);
    });
    // A batch past its share of the tick has started a rescan of the whole tree; the rows after
    // it are measured at Ready.
    impl.stopScan();
    impl.timerTick();
    for (const std::string& path : paths) {
        impl.beginEvents();
        std::filesystem::remove(path);
        impl.fileRemoved(path, 0);
        impl.endEvents(false);
    }
}

void BM_PresetDatabase_TickHostileUnknownKeys(benchmark::State& state)
{
    hostileBatch(state, gs::test::presetWithUnknownKeys(200000), 1);
}
BENCHMARK(BM_PresetDatabase_TickHostileUnknownKeys)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_TickHostileRepeatedKey(benchmark::State& state)
{
    hostileBatch(state, gs::test::presetWithRepeatedKey(200000), 1);
}
BENCHMARK(BM_PresetDatabase_TickHostileRepeatedKey)->Unit(benchmark::kMillisecond);

void BM_PresetDatabase_TickHostileSet(benchmark::State& state)
{
    hostileBatch(state, gs::test::presetWithUnknownKeys(20000), 20);
}
// One batch only: the next would find the rescan it started running and be blocked at once.
BENCHMARK(BM_PresetDatabase_TickHostileSet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
