// The preset list's own work against the database and file-system work it stands on, each
// measured in the same run: selecting a database folder of 10,000 rows (query, name order,
// rows) against the bare row query without order; a file-system folder of 10,000 files
// against its listing plus a key sort of the names; a rescan of a tree of 1,000 folders
// against the database rebuilding its folder cache of the same tree; a click on the row of a
// preset of the product's factory bank (file read, undo record, state handed to the engine,
// the engine's texts and the messages) against the state written, the preset read and its
// file opened once;
// a step from the last preset across 500 empty folders back to "Local" against 500 selections
// of one empty folder; one tick of the recount of 300 stale folders against one folder's count.
// Dragged out: a folder of 2,000 presets packed into the ZIP archive of a promise against libzip
// writing the same entries from memory with one close; the "Author" folder's rebuild over 10,000 rows
// against its one DISTINCT query.
// Browser folders: the count of one search over 10,000 rows against the list query of the same
// search; a full recount of 300 tag folders over 10,000 tagged rows, spread over ticks of the
// recount's slice (reported as ticks × slice beside its time, not held to a budget).
// Each row reports "floors" (bench/SurfaceFloor.h) and "per_base", its time divided by its
// base's, with the budget beside it ("budget": 3, 2, 2, 1.5, 3, 4, 3, 2, 2).
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetFolderKinds.h"
#include "archives/GS_FileArchive.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/support/EngineView.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "bench/support/BenchFolder.h"
#include "bench/PresetBenchDatabase.h"
#include "bench/OneCloseZip.h"
#include "bench/support/SurfaceFloor.h"
#include "platform/text/ListingOrder.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_PresetQueries.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 10'000;
constexpr int kFolders = 1'000;

using gs::bench::makeBenchDatabase;

// A folder under TMPDIR made once per process and removed at exit: "User/Big" with 10,000
// preset files, "User/Tree" with 50 × 20 folders, a database whose "/User/Big" holds 10,000 rows.
class ListBenchFolder {
public:
    ListBenchFolder()
    {
        path = gs::bench::makeBenchFolder("gs-list-bench");
        fs::create_directories(path / "Local");
        fs::create_directories(path / "User" / "Big");
        for (int i = 0; i < kRows; ++i) std::ofstream(path / "User" / "Big" / ("Preset " + std::to_string(i) + ".qvp")) << "x";
        for (int bank = 0; bank < kFolders / 20; ++bank)
            for (int sub = 0; sub < 20; ++sub)
                fs::create_directories(path / "User" / "Tree" / ("Bank " + std::to_string(bank)) / ("Folder " + std::to_string(sub)));
        database = makeBenchDatabase(path);
        GS_Presets::Database::Impl& impl = *database->impl;
        impl.connection.execute("BEGIN;");
        for (int i = 0; i < kRows; ++i)
            impl.insertPresetRow("Preset " + std::to_string(kRows - i), 1, "/User/Big", 0, "", "", "", "", 0, false);
        impl.connection.execute("COMMIT;");
        gs::bench::makeReady(impl);
        list = gs::bench::makeDatabaseList(database, path);
        files = std::make_unique<ModulePresetList>(nullptr, "Presets", 0);
        files->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Big", path / "User" / "Big"));
    }
    ~ListBenchFolder()
    {
        files.reset();
        list.reset();
        database.reset();
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path path;
    std::shared_ptr<GS_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    std::unique_ptr<ModulePresetList> files;
};

ListBenchFolder& benchFolder()
{
    static ListBenchFolder folder;
    return folder;
}

const GS_Presets::SqlQuery& bigFolderQuery()
{
    static const GS_Presets::SqlQuery query =
        GS_Presets::makePresetListQuery({"p.path = ?", {"/User/Big"}}, false, std::nullopt);
    return query;
}

// Selecting the database folder of 10,000 rows: query, name order, the list's rows.
void BM_PresetList_SelectDatabaseFolder(benchmark::State& state)
{
    ListBenchFolder& bench = benchFolder();
    GS_Presets::Database::Impl& impl = *bench.database->impl;
    const double base = gs::bench::bestOf([&] { benchmark::DoNotOptimize(impl.queryPresetRows(bigFolderQuery())); });
    PresetFolder* big = bench.list->findFolder("/User/Big");
    if (big == nullptr) std::abort();
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        bench.list->setSelectedFolder(big, false);
        if (bench.list->getShownPresets().size() != static_cast<std::size_t>(kRows)) std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base, 3);
}
BENCHMARK(BM_PresetList_SelectDatabaseFolder)->Unit(benchmark::kMillisecond);

// A file-system folder of 10,000 files: its rows against the listing and a key sort.
void BM_PresetList_FileSystemFolder(benchmark::State& state)
{
    ListBenchFolder& bench = benchFolder();
    const boost::filesystem::path big((bench.path / "User" / "Big").string());
    const double base = gs::bench::bestOf([&] {
        const auto entries = GS_FilesystemSupport::listDirectory(big);
        std::vector<std::string> keys;
        keys.reserve(entries.size());
        for (const auto& entry : entries) keys.push_back(gs::plat::listingKey(entry.stem().string()));
        std::sort(keys.begin(), keys.end(),
                  [](const std::string& a, const std::string& b) { return gs::plat::compareListingKeys(a, b) < 0; });
        benchmark::DoNotOptimize(keys.data());
    });
    PresetFolder* folder = bench.files->findFolder("/Big");
    if (folder == nullptr) std::abort();
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        const std::vector<PresetListItem> rows = folder->getPresets();
        if (rows.size() != static_cast<std::size_t>(kRows)) std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base, 2);
}
BENCHMARK(BM_PresetList_FileSystemFolder)->Unit(benchmark::kMillisecond);

// A rescan of the tree of 1,000 folders against the database's own rebuild of its cache.
void BM_PresetList_RescanFolderTree(benchmark::State& state)
{
    ListBenchFolder& bench = benchFolder();
    GS_Presets::Database::Impl& impl = *bench.database->impl;
    const double base = gs::bench::bestOf([&] {
        if (!impl.recreateFolderCache()) std::abort();
    }, 3);
    const double perCall = gs::bench::runAgainstFloor(state, [&] { bench.list->rescanFolderTree(); });
    if (bench.list->getRootFolder()->countFolders(true) < static_cast<std::uint32_t>(kFolders)) std::abort();
    gs::bench::reportAgainstBase(state, perCall, base, 2);
}
BENCHMARK(BM_PresetList_RescanFolderTree)->Unit(benchmark::kMillisecond);

// The root the list's messages go through.
class BenchRoot : public GS_ViewControl {
public:
    explicit BenchRoot(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 10, 10}) {}
    const char* getTypeName() override { return "BenchRoot"; }
};

// An editor interface that hands a preset's state to the engine, as the bridges do.
class LoadingView : public gs::bench::EngineView {
public:
    using EngineView::EngineView;
    void setStateInfo(const void* bytes, std::size_t size, const char*) override
    {
        engine->setStateInfo(static_cast<const char*>(bytes), static_cast<std::int32_t>(size), false);
    }
};

// The product's factory bank, copied into `folder`: the presets a user loads first.
std::vector<fs::path> factoryPresets(const fs::path& folder)
{
    fs::create_directories(folder);
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(GS_SOURCE_DIR "/resources/Presets/Factory")) {
        if (entry.path().extension() != ".qvp") continue;
        paths.push_back(folder / entry.path().filename());
        fs::copy_file(entry.path(), paths.back(), fs::copy_options::overwrite_existing);
    }
    if (paths.empty()) std::abort();
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A click on the row of a native preset: the file read, the "preset" undo record (which
// captures the whole state before), the state handed to the engine, "PFile", "PFold", the
// messages; the open change is dropped after each click, as the editor's tick closes it. Each
// call loads the next of the product's presets. The base, per preset, is what a load cannot do
// without: the state written (the undo record's capture), the preset's state read, and the
// preset file opened and closed once.
void BM_PresetList_LoadPreset(benchmark::State& state)
{
    ListBenchFolder& bench = benchFolder();
    auto engine = gs::bench::makeBenchEngine("VST3");
    LoadingView view(engine.get());
    auto viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
    viewMan->setProcessDescription(*engine->getProcessDescription());
    viewMan->addControl(new BenchRoot(viewMan.get()), nullptr);

    const fs::path folder = bench.path / "User" / "Load";
    const std::vector<fs::path> presets = factoryPresets(folder);
    std::vector<std::string> contents;
    for (const fs::path& path : presets) contents.push_back(fileBytes(path));
    GS_ParaMan& paraMan = *engine->getParaMan();
    const double base = gs::bench::bestOf([&] {
        for (std::size_t k = 0; k < presets.size(); ++k) {
            std::int32_t size = 0;
            benchmark::DoNotOptimize(paraMan.getStateInfo(&size, 0, nullptr));
            paraMan.setStateInfo(contents[k].c_str(), static_cast<std::int32_t>(contents[k].size()), 0);
            const int descriptor = ::open(presets[k].c_str(), O_RDONLY | O_CLOEXEC);
            if (descriptor < 0) std::abort();
            ::close(descriptor);
        }
    }) / static_cast<double>(presets.size());

    auto list = std::make_unique<ModulePresetList>(viewMan.get(), "Presets", 0);
    PresetFolder* load = list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Load", folder));
    list->setSelectedFolder(load, false);
    std::vector<PresetListItem> items;
    for (const fs::path& path : presets) {
        GS_Presets::PresetRow row;
        row.name = path.stem().string();
        row.extension = ".qvp";
        row.fsFolder = folder.string();
        row.dbFolder = "/Load";
        items.emplace_back(std::move(row), load);
    }
    std::size_t next = 0;
    const double perCall = gs::bench::runAgainstFloor(
        state,
        [&] {
            list->loadPreset(items[next]);
            next = (next + 1) % items.size();
            viewMan->flushUndoHistory();
        },
        static_cast<int>(presets.size()));
    gs::bench::reportAgainstBase(state, perCall, base, 1.5);
    double bytes = 0;
    for (const std::string& c : contents) bytes += static_cast<double>(c.size());
    state.counters["bytes"] = bytes / static_cast<double>(contents.size());
    list.reset();
    viewMan->beforeDelete();
    viewMan.reset();
}
BENCHMARK(BM_PresetList_LoadPreset)->Unit(benchmark::kMicrosecond);

// --- stepping and the recount of folder counts ------------------------------------------------------

constexpr int kEmptyFolders = 500;
constexpr int kStaleFolders = 300;

// A database folder whose recount asks the database for its presets, as the counts the folder
// tree shows do.
class CountingFolder : public PresetDBFolder {
public:
    using PresetDBFolder::PresetDBFolder;
    void updateCount() override
    {
        count = countPresets();
        PresetDBFolder::updateCount();
    }
    std::int32_t count = 0;
};

// A database over "Local" (one folder, one preset) and "User" (one preset in "A Last", then 500
// empty folders; 300 counting folders in "Stale"), with two lists over it: one steps, one
// recounts.
class StepBenchFolder {
public:
    StepBenchFolder()
    {
        path = gs::bench::makeBenchFolder("gs-step-bench");
        fs::create_directories(path / "Local" / "First");
        fs::create_directories(path / "User" / "A Last");
        std::ofstream(path / "Local" / "First" / "first.qvp") << "x";
        std::ofstream(path / "User" / "A Last" / "last.qvp") << "x";
        for (int i = 0; i < kEmptyFolders; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "B Empty %03d", i);
            fs::create_directories(path / "User" / name);
        }
        database = makeBenchDatabase(path);
        GS_Presets::Database::Impl& impl = *database->impl;
        impl.insertPresetRow("first", 1, "/Local/First", 0, "", "", "", "", 0, false);
        impl.insertPresetRow("last", 1, "/User/A Last", 0, "", "", "", "", 0, false);
        impl.connection.execute("BEGIN;");
        for (int i = 0; i < kStaleFolders; ++i)
            for (int row = 0; row < 10; ++row)
                impl.insertPresetRow("Preset " + std::to_string(row), 1, "/User/Stale/S " + std::to_string(i), 0, "", "", "",
                                     "", 0, false);
        impl.connection.execute("COMMIT;");
        gs::bench::makeReady(impl);

        stepper = gs::bench::makeDatabaseList(database, path);
        last = stepper->findFolder("/User/A Last");
        empty = stepper->findFolder("/User/B Empty 000");
        if (last == nullptr || empty == nullptr) std::abort();
        int following = 0;
        for (const PresetFolder* folder = last->getNextFolder(true); folder != nullptr; folder = folder->getNextFolder(true))
            ++following;
        if (following != kEmptyFolders) std::abort();

        counter = std::make_unique<ModulePresetList>(nullptr, "Presets", 0);
        counter->setDatabase(database);
        PresetFolder* user = counter->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", path / "User"));
        PresetFolder* stale = user->addChild(std::make_unique<PresetDBFolder>("Stale", path / "User" / "Stale"));
        for (int i = 0; i < kStaleFolders; ++i)
            stale->addChild(std::make_unique<CountingFolder>("S " + std::to_string(i), path / "User" / "Stale" / std::to_string(i)));
        PresetFolder::visitAll(counter->getRootFolder(), [](PresetFolder& folder) { folder.setShown(true); });
        // Each reading of the clock is 4 ms on: the 10 ms slice holds three recounts.
        counter->setCountClockForTesting([this] {
            ++readings;
            return clock += std::chrono::milliseconds(4);
        });
    }
    ~StepBenchFolder()
    {
        counter.reset();
        stepper.reset();
        database.reset();
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path path;
    std::shared_ptr<GS_Presets::Database> database;
    std::unique_ptr<ModulePresetList> stepper;
    std::unique_ptr<ModulePresetList> counter;
    PresetFolder* last = nullptr;
    PresetFolder* empty = nullptr;
    std::int64_t readings = 0;
    std::chrono::steady_clock::time_point clock{};
};

StepBenchFolder& stepBenchFolder()
{
    static StepBenchFolder folder;
    return folder;
}

// Next from the last preset of the tree: 500 empty folders selected one after another, then the
// search from "Local" on. Each iteration first makes the last preset current again (one
// selection and one load). The base is one selection of an empty database folder: the budget is
// 3 × 500 of them ("per_base" is per 500 bases).
void BM_PresetList_StepAcrossEmptyFolders(benchmark::State& state)
{
    StepBenchFolder& bench = stepBenchFolder();
    ModulePresetList& list = *bench.stepper;
    const double base = gs::bench::bestOf([&] {
        list.setSelectedFolder(bench.empty, false);
        if (!list.getShownPresets().empty()) std::abort();
    });
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        list.setSelectedFolder(bench.last, false);
        if (list.getShownPresets().size() != 1) std::abort();
        const PresetListItem row = list.getShownPresets().front();
        list.loadPreset(row);
        if (list.loadNextPreset() != -1 || list.getCurrentPresetName() != "first") std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base * kEmptyFolders, 3);
}
BENCHMARK(BM_PresetList_StepAcrossEmptyFolders)->Unit(benchmark::kMillisecond);

// One tick of the recount over 300 stale, shown folders. The injected clock says how many folders
// each tick counted: every tick stays within one count of its slice (three at 4 ms a reading),
// which the row checks; the time per tick is reported against one folder's count query.
void BM_PresetList_RecountTick(benchmark::State& state)
{
    StepBenchFolder& bench = stepBenchFolder();
    ModulePresetList& list = *bench.counter;
    PresetFolder* sample = list.findFolder("/User/Stale/S 0");
    if (sample == nullptr) std::abort();
    const double base = gs::bench::bestOf([&] { benchmark::DoNotOptimize(sample->countPresets()); });
    // The readings up to the slice's end, and the count that crosses it.
    const std::int64_t perSlice = ModulePresetList::kCountSlice / std::chrono::milliseconds(4) + 1;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        if (list.getCountUpdateState() == 0) {
            PresetFolder::visitAll(list.getRootFolder(), [](PresetFolder& folder) { folder.setCountStale(true); });
            list.setCountUpdateState(1);
        }
        const std::int64_t before = bench.readings;
        if (!list.updateFolderCounts(true)) std::abort();
        const std::int64_t counted = bench.readings - before - 1;
        // Only the tick that ends the recount may count fewer.
        if (counted > perSlice || (counted < perSlice && list.getCountUpdateState() != 0)) std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base, static_cast<double>(perSlice) + 1);
    state.counters["counts_per_tick"] = static_cast<double>(perSlice);
}
BENCHMARK(BM_PresetList_RecountTick)->Unit(benchmark::kMicrosecond);

// --- folders dragged out and the "Author" folder ------------------------------------------------------

constexpr int kPackedPresets = 2'000;
constexpr int kAuthors = 200;

// "User/Pack" with 2,000 preset files of about 4 KB and their rows, and 10,000 rows of 200
// authors in "/User/Authors"; one list over it with the file folders and "Author".
class DragOutBenchFolder {
public:
    DragOutBenchFolder()
    {
        path = gs::bench::makeBenchFolder("gs-drag-out-bench");
        fs::create_directories(path / "Local");
        fs::create_directories(path / "User" / "Pack");
        fs::create_directories(path / "User" / "Authors");
        database = makeBenchDatabase(path);
        GS_Presets::Database::Impl& impl = *database->impl;
        impl.connection.execute("BEGIN;");
        for (int i = 0; i < kPackedPresets; ++i) {
            const std::string name = "Preset " + std::to_string(i);
            std::string text;
            while (text.size() < 4096) text += name + " holds a line of parameter values " + std::to_string(text.size()) + "\n";
            contents.push_back(text);
            std::ofstream(path / "User" / "Pack" / (name + ".qvp"), std::ios::binary) << text;
            impl.insertPresetRow(name, 1, "/User/Pack", 0, "", "", "", "", 0, false);
        }
        for (int i = 0; i < kRows; ++i)
            impl.insertPresetRow("Row " + std::to_string(i), 1, "/User/Authors", 0, "Author " + std::to_string(i % kAuthors),
                                 "", "", "", 0, false);
        impl.connection.execute("COMMIT;");
        gs::bench::makeReady(impl);
        list = gs::bench::makeDatabaseList(database, path);
        list->getRootFolder()->addChild(std::make_unique<PresetAuthorParentFolder>());
        destination = path / "Out";
        fs::create_directories(destination);
    }
    ~DragOutBenchFolder()
    {
        list.reset();
        database.reset();
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path path;
    fs::path destination;
    std::vector<std::string> contents;
    std::shared_ptr<GS_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
};

DragOutBenchFolder& dragOutBenchFolder()
{
    static DragOutBenchFolder folder;
    return folder;
}

// The ZIP archive a folder of 2,000 presets promises, written into a destination (rows, files
// named to the writer and read by its one close, the archive renamed into place) against libzip
// alone writing the same 2,000 entries from memory with one close.
void BM_PresetList_PackPromisedZip(benchmark::State& state)
{
    DragOutBenchFolder& bench = dragOutBenchFolder();
    const fs::path oneClose = bench.destination / "base.zip";
    PresetFolder* pack = bench.list->findFolder("/User/Pack");
    if (pack == nullptr) std::abort();
    GS_Clipboard::Item item;
    item.kind = GS_Clipboard::kFilePaths;
    item.type = GS_Clipboard::ZipArchive;
    item.promised = true;
    item.setUserData<std::string>("DropName", "Pack.zip");
    const auto promise = [&] {
        const std::vector<fs::path> written = pack->getPromisedPaths(item, bench.destination);
        if (written.size() != 1) std::abort();
        fs::remove(written.front());
    };
    // One run first, so that the floor and the row both find the files read and the allocator
    // settled (zlib takes and gives back a quarter megabyte for every entry it compresses).
    promise();
    const double base = gs::bench::bestOf([&] {
        gs::bench::OneCloseZip zip(oneClose);
        zip.addDirectory("Pack");
        for (int i = 0; i < kPackedPresets; ++i) {
            const std::string& text = bench.contents[static_cast<std::size_t>(i)];
            zip.addFile("Pack/Preset " + std::to_string(i) + ".qvp", text.data(), text.size());
        }
        zip.close();
        fs::remove(oneClose);
    }, 3);
    const double perCall = gs::bench::runAgainstFloor(state, promise);
    gs::bench::reportAgainstBase(state, perCall, base, 1.5);
}
BENCHMARK(BM_PresetList_PackPromisedZip)->Unit(benchmark::kMillisecond);

// The rebuild of "Author" over 10,000 rows of 200 authors (the folders of authors that remain
// kept) against the DISTINCT query it runs.
void BM_PresetList_AuthorRebuild(benchmark::State& state)
{
    DragOutBenchFolder& bench = dragOutBenchFolder();
    GS_Presets::Database::Impl& impl = *bench.database->impl;
    GS_Presets::SqlQuery query("SELECT DISTINCT p.author FROM main.presets p WHERE p.author <> '' AND ");
    query.append(GS_Presets::makePathGlobCondition(bench.list->getDisplayRootPath(), "p.path"));
    query.text += " ORDER BY p.author COLLATE NOCASE, p.author;";
    const double base = gs::bench::bestOf([&] {
        if (impl.queryStrings(query).size() != static_cast<std::size_t>(kAuthors)) std::abort();
    });
    auto* author = dynamic_cast<PresetAuthorParentFolder*>(bench.list->findFolder("/Author"));
    if (author == nullptr) std::abort();
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        author->updateAuthorFolders();
        if (author->childCount() != static_cast<std::size_t>(kAuthors) + 1) std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base, 2);
}
BENCHMARK(BM_PresetList_AuthorRebuild)->Unit(benchmark::kMillisecond);

// --- browser folders: searches and tag folders -------------------------------------------------------

constexpr int kTagFolders = 300;

// 10,000 rows in "/User/Tagged", each with one of 300 tags (10000 upward) and names of 500
// kinds; a list over it with a saved search for "Row 1" and 300 tag folders, all shown.
class BrowserBenchFolder {
public:
    BrowserBenchFolder()
    {
        path = gs::bench::makeBenchFolder("gs-browser-bench");
        fs::create_directories(path / "Local");
        fs::create_directories(path / "User" / "Tagged");
        database = makeBenchDatabase(path);
        GS_Presets::Database::Impl& impl = *database->impl;
        impl.connection.execute("BEGIN;");
        for (int i = 0; i < kRows; ++i) {
            const std::int64_t id = impl.insertPresetRow("Row " + std::to_string(i % 500), 1, "/User/Tagged", 0,
                                                         "Author " + std::to_string(i % 50), "", "", "", 0, false);
            impl.addTag(id, 10000 + i % kTagFolders, false);
        }
        impl.connection.execute("COMMIT;");
        gs::bench::makeReady(impl);
        list = std::make_unique<ModulePresetList>(nullptr, "Presets", 0);
        list->setDatabase(database);
        list->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", path / "User"));
        auto item = std::make_shared<GS_Presets::SearchItem>();
        item->name = "Row 1";
        item->searchString = "Row 1";
        search = static_cast<PresetSearchItemFolder*>(
            list->getRootFolder()->addChild(std::make_unique<PresetSearchItemFolder>(item)));
        PresetFolder* tags = list->getRootFolder()->addChild(std::make_unique<PresetVirtualFolder>("Tags"));
        for (int i = 0; i < kTagFolders; ++i) {
            GS_Tags::Tag tag;
            tag.tagID = 10000 + i;
            tag.name = "Tag " + std::to_string(i);
            tags->addChild(std::make_unique<PresetTagFolder>(tag, false));
        }
        PresetFolder::visitAll(list->getRootFolder(), [](PresetFolder& folder) {
            folder.setShown(true);
            folder.setExpanded(true);
        });
    }
    ~BrowserBenchFolder()
    {
        list.reset();
        database.reset();
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path path;
    std::shared_ptr<GS_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    PresetSearchItemFolder* search = nullptr;
};

BrowserBenchFolder& browserBenchFolder()
{
    static BrowserBenchFolder folder;
    return folder;
}

// The count of one search ("Row 1": the names and authors holding it) over 10,000 rows against
// the list query of the same search.
void BM_PresetList_SearchCount(benchmark::State& state)
{
    BrowserBenchFolder& bench = browserBenchFolder();
    GS_Presets::Database::Impl& impl = *bench.database->impl;
    const GS_Presets::SqlQuery rows = bench.search->makeListQuery();
    std::size_t listed = 0;
    const double base = gs::bench::bestOf([&] { listed = impl.queryPresetRows(rows).size(); });
    if (listed == 0) std::abort();
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        if (bench.search->countPresets() != static_cast<std::int32_t>(listed)) std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base, 2);
}
BENCHMARK(BM_PresetList_SearchCount)->Unit(benchmark::kMillisecond);

// A full recount of 300 stale tag folders, one tick after another until none is left, on the
// steady clock. Reported: the ticks it took and ticks × slice, the wall time it is spread over.
void BM_PresetList_TagFolderRecount(benchmark::State& state)
{
    BrowserBenchFolder& bench = browserBenchFolder();
    ModulePresetList& list = *bench.list;
    PresetFolder* sample = list.findFolder("/Tags/Tag 0");
    if (sample == nullptr) std::abort();
    const double base = gs::bench::bestOf([&] { benchmark::DoNotOptimize(sample->countPresets()); });
    std::int64_t ticks = 0;
    std::int64_t recounts = 0;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        PresetFolder::visitAll(list.getRootFolder(), [](PresetFolder& folder) { folder.setCountStale(true); });
        list.setCountUpdateState(1);
        ++recounts;
        while (list.updateFolderCounts(true)) ++ticks;
        if (list.getCountUpdateState() != 0 || sample->isCountStale()) std::abort();
    });
    const double ticksPerRecount = recounts > 0 ? static_cast<double>(ticks) / static_cast<double>(recounts) : 0;
    gs::bench::reportAgainstBase(state, perCall, base * kTagFolders, 0);
    state.counters["ticks"] = ticksPerRecount;
    state.counters["ticks_x_slice_ms"] =
        ticksPerRecount * static_cast<double>(ModulePresetList::kCountSlice.count());
}
BENCHMARK(BM_PresetList_TagFolderRecount)->Unit(benchmark::kMillisecond);

}  // namespace
