// The wavetable tree's scan: 120 folders of 66 files (7,920 wavetables), named in mixed case
// with some accented names and listed in no particular order, scanned and sorted as a selector
// does it on the editor's thread. The tree is generated once per process in a folder under
// TMPDIR and removed at exit. Reported in floors and as a multiple of a plain recursive walk
// that takes the status of every entry of the same tree in the same run.

#include "GS_View/Controls/text/GS_WavetableTree.h"
#include "bench/support/BenchFolder.h"
#include "bench/support/SurfaceFloor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr int kFolders = 120;
constexpr int kFilesPerFolder = 66;

struct WavetableFolder {
    std::filesystem::path path = gs::bench::makeBenchFolder("wavetables");

    WavetableFolder()
    {
        for (int f = 0; f < kFolders; ++f) {
            char folder[32];
            std::snprintf(folder, sizeof folder, f % 3 == 0 ? "pads %03d" : "Pads %03d", (f * 37) % kFolders);
            const std::filesystem::path dir = path / folder;
            std::filesystem::create_directories(dir);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                char name[48];
                const int n = (i * 29) % kFilesPerFolder;
                std::snprintf(name, sizeof name, i % 5 == 0 ? "\xC3\x89tude %02d.wav" : i % 2 == 0 ? "wave %02d.WAV" : "Wave %02d.wav", n);
                std::ofstream(dir / name);
            }
        }
    }
    ~WavetableFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

WavetableFolder& wavetableFolder()
{
    static WavetableFolder folder;
    return folder;
}

void BM_WavetableTree_ScanAndSort(benchmark::State& state)
{
    const std::filesystem::path& root = wavetableFolder().path;
    const double base = gs::bench::bestOf([&] {
        std::error_code error;
        std::size_t entries = 0;
        for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            benchmark::DoNotOptimize(it->status(error).type());
            ++entries;
        }
        if (entries != kFolders * (kFilesPerFolder + 1)) std::abort();
    });
    std::int32_t folders = 0;
    std::int32_t files = 0;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        WaveTableTree tree;
        WaveTableTree::scanFolder(&tree, root, true, folders, files);
    });
    if (folders != kFolders || files != kFolders * kFilesPerFolder) std::abort();
    gs::bench::reportAgainstBase(state, perCall, base, 4);
    state.counters["files"] = files;
}
BENCHMARK(BM_WavetableTree_ScanAndSort)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
