// Sound-set archives and file watching, each against a peer measured in the same run:
// - listing a 100,000-entry ZIP archive through the reader (every name checked, the limits
//   kept) against a bare zip_open and zip_stat_index loop over the same file ("vs_peer" at most
//   1.5);
// - the observer's link walk of a 5,000-folder tree against a plain recursive listing of it
//   ("vs_peer" at most 1.5);
// - classifying a batch of 10,000 moves against a batch of 1,000 ("vs_peer" at most 12: the
//   pairing is linear).
// The fixtures are made once per process in a folder under TMPDIR and removed at exit; every
// benchmark runs a fixed number of iterations.

#include "bench/support/BenchFolder.h"
#include "bench/support/SurfaceFloor.h"
#include "bench/ZipListingPeer.h"

#include "archives/GS_FSEventObserver.h"
#include "archives/GS_FileArchive.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kArchiveEntries = 100'000;
constexpr int kWalkFolders = 5'000;

class ArchiveBenchFolder {
public:
    ArchiveBenchFolder()
    {
        path = gs::bench::makeBenchFolder("gs-archive-bench");
        makeArchive();
        makeTree();
        makeMoves();
    }
    ~ArchiveBenchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path archive() const { return path / "large.zip"; }
    fs::path tree() const { return path / "tree"; }
    fs::path moves() const { return path / "moves"; }

private:
    void makeArchive() const
    {
        int error = 0;
        zip_t* zip = zip_open(archive().c_str(), ZIP_CREATE | ZIP_EXCL, &error);
        if (zip == nullptr) std::abort();
        static const char content[] = "preset";
        for (int i = 0; i < kArchiveEntries; ++i) {
            const std::string name = fmt::format("Presets/Bank {}/Preset {}.qvp", i / 1000, i);
            zip_source_t* source = zip_source_buffer(zip, content, sizeof content - 1, 0);
            if (zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) std::abort();
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
        }
        if (zip_close(zip) != 0) std::abort();
    }

    // 50 banks of 10 folders of 10 folders: 5,000 folders below the root, with a link between
    // banks that the walk must not enter twice.
    void makeTree() const
    {
        for (int bank = 0; bank < 50; ++bank)
            for (int folder = 0; folder < 10; ++folder)
                for (int sub = 0; sub < 9; ++sub)
                    fs::create_directories(tree() / fmt::format("Bank {}/Folder {}/Sub {}", bank, folder, sub));
        fs::create_directory_symlink(tree() / "Bank 1", tree() / "Bank 0" / "Linked");
    }

    void makeMoves() const
    {
        fs::create_directories(moves() / "to");
        for (int i = 0; i < 10'000; ++i) std::ofstream(moves() / "to" / fmt::format("f{}.qvp", i)) << "x";
    }

    fs::path path;
};

ArchiveBenchFolder& archiveBenchFolder()
{
    static ArchiveBenchFolder folder;
    return folder;
}

void BM_ArchiveZipListing(benchmark::State& state)
{
    const fs::path archive = archiveBenchFolder().archive();
    const double peer = gs::bench::bestOf([&] { gs::bench::listWithLibzip(archive); }, 3);
    std::size_t listed = 0;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        GS_FileArchive::ZIP::Reader reader;
        reader.load(archive);
        listed = reader.getEntries().size();
    });
    state.counters["entries"] = static_cast<double>(listed);
    state.counters["vs_peer"] = perCall / peer;
}
BENCHMARK(BM_ArchiveZipListing)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ObserverLinkWalk(benchmark::State& state)
{
    const fs::path tree = archiveBenchFolder().tree();
    const double peer = gs::bench::bestOf([&] {
        std::size_t folders = 0;
        for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it)
            folders += it->is_directory() ? 1 : 0;
        benchmark::DoNotOptimize(folders);
    }, 3);
    std::size_t walked = 0;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        GS_FilesystemObserver::detail::SymlinkMapping mapping;
        walked = GS_FilesystemObserver::detail::getSymLinkPathsAndUpdateMapping({tree.string()}, mapping).folders.size();
    });
    state.counters["folders"] = static_cast<double>(walked);
    state.counters["vs_peer"] = perCall / peer;
}
BENCHMARK(BM_ObserverLinkWalk)->Iterations(5)->Unit(benchmark::kMillisecond);

// `count` moves between two folders: the departures are gone, the arrivals exist.
std::vector<gs::plat::fsevents::RawEvent> moveBatch(int count)
{
    namespace ev = gs::plat::fsevents;
    const std::string folder = archiveBenchFolder().moves().string();
    std::vector<ev::RawEvent> batch;
    for (int i = 0; i < count; ++i) batch.push_back({fmt::format("{}/from/f{}.qvp", folder, i), ev::kItemRenamed | ev::kItemIsFile});
    for (int i = 0; i < count; ++i) batch.push_back({fmt::format("{}/to/f{}.qvp", folder, i), ev::kItemRenamed | ev::kItemIsFile});
    return batch;
}

void BM_ObserverClassifyMoves(benchmark::State& state)
{
    const auto small = moveBatch(1'000);
    const auto large = moveBatch(10'000);
    const auto classify = [](const std::vector<gs::plat::fsevents::RawEvent>& batch) {
        bool rescan = false;
        benchmark::DoNotOptimize(GS_FilesystemObserver::detail::classifyEvents(batch, {}, rescan));
    };
    const double peer = gs::bench::bestOf([&] { classify(small); }, 3);
    const double perCall = gs::bench::runAgainstFloor(state, [&] { classify(large); });
    state.counters["vs_peer"] = perCall / peer;
}
BENCHMARK(BM_ObserverClassifyMoves)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
