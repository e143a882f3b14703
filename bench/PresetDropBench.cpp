// Drops on a file folder against the file work they stand on, each measured in the same run:
// copying a dropped folder of 10,000 presets in 50 sub-folders onto a folder of the tree (each
// file checked, the tree copied, every copy registered in one transaction, the tree rescanned)
// against copying the same tree with GS_FilesystemSupport::copy plus one scanPresetTypeOfFile
// per file; unpacking an archive of 2,000 presets (checked entry by entry, staged, renamed in)
// against extracting every entry with the archive reader alone. Each row reports "floors"
// (bench/SurfaceFloor.h) and "per_base", its time divided by its base's, with the budget beside
// it ("budget": 3, 2).
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_Files/GS_PresetDrop.h"
#include "GS_View/GS_DragDrop.h"
#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "archives/GS_FileArchive.h"
#include "bench/support/BenchFolder.h"
#include "bench/PresetBenchDatabase.h"
#include "bench/support/SurfaceFloor.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetFileKinds.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// Named: the unity build compiles this file beside the other preset benchmarks, whose helpers
// have the same names.
namespace presetDropBench {

namespace fs = std::filesystem;

constexpr int kDroppedPresets = 10'000;
constexpr int kDroppedFolders = 50;
constexpr int kArchivePresets = 2'000;

// A preset of the main module of about 2 KB; the list has no editor, so no product is named.
std::string presetText(int index)
{
    std::string text = "#cm=main\n";
    for (int line = 0; line < 60; ++line) text += "Param" + std::to_string(line) + "=" + std::to_string(index + line) + ".00\n";
    return text;
}

// A folder under TMPDIR made once per process and removed at exit: "Source" with 10,000
// presets in 50 folders, an archive of 2,000 presets in 20 folders, a database over "/User" and
// a list "Presets" without editor whose tree holds "User".
class DropBenchFolder {
public:
    DropBenchFolder()
    {
        path = gs::bench::makeBenchFolder("gs-drop-bench");
        fs::create_directories(path / "User");
        for (int i = 0; i < kDroppedPresets; ++i) {
            const fs::path folder = path / "Source" / ("Bank " + std::to_string(i % kDroppedFolders));
            if (i < kDroppedFolders) fs::create_directories(folder);
            std::ofstream(folder / ("Preset " + std::to_string(i) + ".qvp")) << presetText(i);
        }
        archive = path / "Presets.zip";
        {
            std::vector<std::vector<char>> contents;
            contents.reserve(kArchivePresets);
            GS_FileArchive::ZIP::Writer writer(".zip");
            if (!writer.open(archive)) std::abort();
            for (int bank = 0; bank < 20; ++bank) writer.addDirectory("Bank " + std::to_string(bank) + "/");
            for (int i = 0; i < kArchivePresets; ++i) {
                const std::string text = presetText(i);
                contents.emplace_back(text.begin(), text.end());
                writer.addFileFromBytes("Bank " + std::to_string(i % 20) + "/Preset " + std::to_string(i) + ".qvp",
                                        contents.back(), false);
            }
            if (!writer.close()) std::abort();
        }
        database = gs::bench::makeBenchDatabase(path, {"User"});
        gs::bench::makeReady(*database->impl);
        list = std::make_unique<ModulePresetList>(nullptr, "Presets", 0);
        list->setDatabase(database);
        list->handleDatabaseStateChanged(*database, GS_Presets::Ready, false);
    }
    ~DropBenchFolder()
    {
        list.reset();
        database.reset();
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    // A fresh folder of the tree for one drop (a sibling of "User" in the tree, on disk below it).
    PresetFileFolder& newTarget()
    {
        const std::string name = "Drop " + std::to_string(++targets);
        fs::create_directories(path / "User" / name);
        auto* folder = list->getRootFolder()->addChild(std::make_unique<PresetDBFolder>(name, path / "User" / name));
        return *static_cast<PresetFileFolder*>(folder);
    }
    fs::path newScratch()
    {
        const fs::path scratch = path / "Scratch" / std::to_string(++targets);
        fs::create_directories(scratch);
        return scratch;
    }

    fs::path path;
    fs::path archive;
    std::shared_ptr<GS_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    int targets = 0;
};

DropBenchFolder& benchFolder()
{
    static DropBenchFolder folder;
    return folder;
}

void BM_PresetDrop_CopyFolderOf10000(benchmark::State& state)
{
    DropBenchFolder& bench = benchFolder();
    const fs::path source = bench.path / "Source";
    // The base: the tree copied and every file checked, without plan, question or rows.
    double base = 1e9;
    for (int run = 0; run < 2; ++run) {
        const fs::path copy = bench.newScratch() / "Source";
        const double start = gs::bench::threadSeconds();
        if (!GS_FilesystemSupport::copy(source.string(), copy.string())) std::abort();
        for (const auto& entry : fs::recursive_directory_iterator(copy))
            if (entry.is_regular_file())
                benchmark::DoNotOptimize(GS_Parser::scanPresetTypeOfFile(entry.path().string(), "", "main").status);
        base = std::min(base, gs::bench::threadSeconds() - start);
    }
    std::vector<PresetFileFolder*> targets;
    for (int i = 0; i < 3; ++i) targets.push_back(&bench.newTarget());
    std::size_t next = 0;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        GS_DragDrop::Session session;
        auto item = std::make_unique<GS_Clipboard::Item>();
        item->kind = 1;
        item->type = GS_Clipboard::Folder;
        item->content = std::vector<fs::path>{source};
        session.getCore().mClipboard.push_back(std::move(item));
        session.getCore().mClipboard.mAllowedOperations = GS_DragDrop::Copy;
        PresetFileFolder& target = *targets.at(next++);
        session.getCore().setInfo(target.getDropInfo(&session));
        if (!target.performDrop(&session)) std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base, 3);
}
BENCHMARK(BM_PresetDrop_CopyFolderOf10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PresetDrop_UnpackArchiveOf2000(benchmark::State& state)
{
    DropBenchFolder& bench = benchFolder();
    // The base: every entry extracted by the reader alone into its folder.
    double base = 1e9;
    for (int run = 0; run < 3; ++run) {
        const fs::path into = bench.newScratch();
        const double start = gs::bench::threadSeconds();
        GS_FileArchive::ZIP::Reader reader;
        if (!reader.load(bench.archive)) std::abort();
        for (const auto& entry : reader.getEntries()) {
            if (entry.isDirectory) {
                fs::create_directories(into / entry.path);
                continue;
            }
            if (!reader.extractEntry(entry, into / entry.path)) std::abort();
        }
        base = std::min(base, gs::bench::threadSeconds() - start);
    }
    const PresetFileFolder_detail::UnzipCheckInfo check{"", "main"};
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        std::vector<fs::path> created;
        PresetFileFolder_detail::unzip(bench.archive, bench.newScratch(), created, check);
        if (created.size() != 20) std::abort();
    });
    gs::bench::reportAgainstBase(state, perCall, base, 2);
}
BENCHMARK(BM_PresetDrop_UnpackArchiveOf2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace presetDropBench
