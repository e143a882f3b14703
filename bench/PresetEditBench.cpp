// Bulk meta-data edits of the preset list against the database and file work they stand on,
// each measured in the same run: favourite marks for a folder of 10,000 generated presets
// (walk, lookup and mark per file, one transaction) against the same marks written by one
// prepared UPDATE per preset in one transaction; consolidating 1,000 generated presets
// (collecting their presetIDs through the folder tree, then a header from each row) against
// 1,000 bare header rewrites of the same files. Each row reports "floors"
// (bench/SurfaceFloor.h) and "per_base", its time divided by its base's, with the budget
// beside it ("budget": 3, 2). The preset list view's rows: favourite marks on 1,000 selected
// presets (one transaction, the lists told once) against 1,000 bare setFavourite calls, and
// the promised "Presets.zip" of 2,000 presets (the files named to the writer and read by its
// one close, written under a temporary name and renamed) against libzip adding the same files
// with one close (budgets 1.2 and 2).
#include "GS_Files/GS_ModulePresetList.h"
#include "bench/support/BenchFolder.h"
#include "bench/PresetBenchDatabase.h"
#include "bench/support/SurfaceFloor.h"
#include "presets/GS_MetaHeader.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_TagsDatabase.h"
#include "presets/GS_PresetFileKinds.h"
#include "tests/support/GS_PresetGenerator.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Named: the unity build compiles this file beside the other preset benchmarks, whose helpers
// have the same names.
namespace presetEditBench {

namespace fs = std::filesystem;

constexpr int kMarked = 10'000;
constexpr int kConsolidated = 1'000;
constexpr int kZipped = 2'000;

// A folder under TMPDIR made once per process and removed at exit: "User/Marks" with 10,000
// generated presets, "User/Small" with 1,000, a scanned database over "/User" with the
// generator's tags, and a list "Presets" whose tree the database's folder cache gives.
class EditBenchFolder {
public:
    EditBenchFolder()
    {
        path = gs::bench::makeBenchFolder("gs-edit-bench");
        gs::test::generatePresets(path / "User" / "Marks", kMarked);
        gs::test::generatePresets(path / "User" / "Small", kConsolidated, 2);
        gs::test::generatePresets(path / "Zipped", kZipped, 3);
        {
            GS_Sqlite::Database tags((path / "Quorivane.tagsdb").c_str());
            GS_Tags::createTagDatabase(tags, "Quorivane_Presets");
            GS_Tags::DatabaseCreationDelegate delegate(tags);
            const std::string definition = gs::test::generatedTagDefinition;
            GS_Parser::parse(definition.data(), definition.size(), delegate);
        }
        database = gs::bench::makeBenchDatabase(path, {"User"}, path / "Quorivane.tagsdb");
        GS_Presets::Database::Impl& impl = *database->impl;
        impl.lock.lock();
        impl.connection.execute("UPDATE main.globals SET scan=0;");
        impl.state = GS_Presets::Ready;
        if (impl.startScan(false, false, 0) != 0) std::abort();
        impl.scanThread.join();
        gs::bench::makeReady(impl);
        list = gs::bench::makeDatabaseList(database, path, {"User"});
    }
    ~EditBenchFolder()
    {
        list.reset();
        database.reset();
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path path;
    std::shared_ptr<GS_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
};

EditBenchFolder& benchFolder()
{
    static EditBenchFolder folder;
    return folder;
}

// Favourite marks for a folder of 10,000 presets, alternating between two marks so that every
// call replaces a mark, against one prepared UPDATE per preset in one transaction.
void BM_PresetEdit_FavouritesOfAFolder(benchmark::State& state)
{
    EditBenchFolder& bench = benchFolder();
    GS_Presets::Database::Impl& impl = *bench.database->impl;
    const std::string marks = (bench.path / "User" / "Marks").string();
    if (bench.list->setFavouriteForPaths({marks}, 1) < kMarked) std::abort();

    std::vector<std::int64_t> ids;
    {
        GS_Sqlite::Statement rows(impl.connection, "SELECT presetID FROM main.presets WHERE path GLOB '/User/Marks/*';");
        while (rows.step()) ids.push_back(rows.getInt64(0));
    }
    std::int64_t from = 1;
    const double base = gs::bench::bestOf([&] {
        const std::int64_t to = 3 - from;
        GS_Sqlite::Transaction transaction(impl.connection);
        GS_Sqlite::Statement update(impl.connection, "UPDATE main.tagMap SET tagID=? WHERE presetID=? AND tagID=?;");
        for (const std::int64_t id : ids) {
            update.reset();
            update.bind(1, to);
            update.bind(2, id);
            update.bind(3, from);
            update.step();
        }
        transaction.commit();
        from = to;
    });
    if (from != 1) bench.list->setFavouriteForPaths({marks}, 1);

    std::int32_t mark = 1;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        mark = 3 - mark;
        if (bench.list->setFavouriteForPaths({marks}, mark) < kMarked) std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base, 3);
    state.counters["presets"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_PresetEdit_FavouritesOfAFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// Consolidating 1,000 presets against 1,000 header rewrites of the same files from meta data
// loaded beforehand.
void BM_PresetEdit_ConsolidatePresets(benchmark::State& state)
{
    EditBenchFolder& bench = benchFolder();
    GS_Presets::Database::Impl& impl = *bench.database->impl;
    PresetFolder* small = bench.list->findFolder("/User/Small");
    if (small == nullptr) std::abort();

    std::vector<std::pair<fs::path, GS_Presets::MetaData>> files;
    {
        std::set<std::int64_t> ids;
        bench.list->collectNativePresetIDs(ids, small);
        for (const std::int64_t id : ids) {
            const auto row = impl.loadPresetRow(id);
            files.emplace_back(fs::path(row->fsFolder.string()) / (row->name + row->extension), *impl.loadMetaData(id));
        }
    }
    // One run each: every header write waits for the disk, so a run takes seconds of wall time.
    const double base = gs::bench::bestOf([&] {
        for (const auto& [file, meta] : files)
            if (!GS_Presets::writeMetaHeader(file.string(), meta, impl.tagDescription)) std::abort();
    }, 1);
    const double perCall = gs::bench::runAgainstFloor(state, [&] { bench.list->consolidatePresets({small}); });
    gs::bench::reportAgainstBase(state, perCall, base, 2);
    state.counters["presets"] = static_cast<double>(files.size());
}
BENCHMARK(BM_PresetEdit_ConsolidatePresets)->Unit(benchmark::kMillisecond)->Iterations(1);

// Favourite marks on the 1,000 presets of a folder as the list's options menu sets them on its
// selection, alternating between two marks, against 1,000 bare setFavourite calls.
void BM_PresetEdit_FavouritesOfSelectedRows(benchmark::State& state)
{
    EditBenchFolder& bench = benchFolder();
    GS_Presets::Database::Impl& impl = *bench.database->impl;
    PresetFolder* small = bench.list->findFolder("/User/Small");
    if (small == nullptr) std::abort();
    // The generated presets lie in the folder's bank folders.
    std::vector<PresetListItem> rows;
    PresetFolder::visitAll(small, [&](PresetFolder& folder) {
        for (PresetListItem& row : folder.getPresets()) rows.push_back(std::move(row));
    });
    if (rows.size() < static_cast<std::size_t>(kConsolidated) * 9 / 10) std::abort();
    std::int32_t baseMark = 1;
    const double base = gs::bench::bestOf([&] {
        baseMark = 3 - baseMark;
        for (const PresetListItem& row : rows) impl.setFavourite(row.getPresetID(), baseMark);
    }, 2);
    std::int32_t mark = 1;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        mark = 3 - mark;
        if (bench.list->setFavouriteForRows(rows, mark) != static_cast<std::int32_t>(rows.size())) std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base, 1.2);
    state.counters["presets"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_PresetEdit_FavouritesOfSelectedRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The promised archive of 2,000 presets against libzip adding the same files to one archive
// with a single close.
void BM_PresetEdit_PromisedArchive(benchmark::State& state)
{
    EditBenchFolder& bench = benchFolder();
    std::vector<std::string> sources;
    for (const auto& entry : fs::recursive_directory_iterator(bench.path / "Zipped"))
        if (entry.is_regular_file() && GS_Presets::isPatchFile(entry.path().string())) sources.push_back(entry.path().string());
    std::sort(sources.begin(), sources.end());
    const fs::path destination = bench.path / "Destination";
    fs::create_directories(destination);
    const fs::path bare = destination / "bare.zip";
    const double base = gs::bench::bestOf([&] {
        int error = 0;
        zip_t* archive = zip_open(bare.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (archive == nullptr) std::abort();
        for (const std::string& source : sources) {
            zip_source_t* file = zip_source_file(archive, source.c_str(), 0, -1);
            const std::string name = fs::relative(source, bench.path / "Zipped").string();
            if (file == nullptr || zip_file_add(archive, name.c_str(), file, 0) < 0) std::abort();
        }
        if (zip_close(archive) != 0) std::abort();
        fs::remove(bare);
    }, 2);
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        const std::optional<fs::path> written = packPresetFiles(sources, destination);
        if (!written) std::abort();
        fs::remove(*written);
    });
    gs::bench::reportAgainstBase(state, perCall, base, 2);
    state.counters["presets"] = static_cast<double>(sources.size());
}
BENCHMARK(BM_PresetEdit_PromisedArchive)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace presetEditBench
