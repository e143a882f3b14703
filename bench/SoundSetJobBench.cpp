// The sound-set workers and the drag evaluation, each against a peer measured in the same run:
// - evaluating a dragged 100,000-entry sound set as the receiver does on the editor thread (the
//   reader in manifest-only mode: the ZIP directory and "config.json") against a bare zip_open
//   and zip_stat_index loop over the same file ("vs_peer" at most 1.5);
// - packing a folder of 2,000 small files (the files named to the writer, read by its one close)
//   against libzip alone adding the same files, read beforehand, to one archive closed once
//   ("vs_peer" at most 1.5);
// - the peak memory of packing 2,000 and 10,000 files of 16 KiB: what it grows by per file added
//   is the archive's directory, not the files' bytes ("per_file_bytes" far below "file_bytes");
// - verifying a sound-set folder of 1,000 presets against reading every file of it once, each
//   opened, read in one read of its size and closed as the product reads a whole file
//   ("vs_peer" at most 2).
// Evaluation and verification report the median of runs each timed just after its base.
// Without TZ, libzip's conversion of every entry's time looks at the zone file each time, in the
// rows and their peers alike.
// Measured (Release, TZ unset, load average about 13 on eight cores, three runs): evaluation 1.11
// to 1.19, packing 0.95 to 1.00, peak memory about 810 bytes more per file added (16 KiB files),
// verification 1.78 to 1.93 at a load average of 14 to 16 (2.08 to 2.25 while the folder reader
// listed through the standard walk, a status call by whole path and a relative path made per
// item, read each file into a zero-filled buffer and the manifest was read twice). Of a
// verification, loading the files costs about 1.3 of the base and listing the folder about 0.6:
// the checks themselves are the rest.
// The fixtures are made once per process in a folder under TMPDIR and removed at exit; every
// benchmark runs a fixed number of iterations.

#include "bench/BenchFolder.h"
#include "bench/OneCloseZip.h"
#include "bench/ProcessMemory.h"
#include "bench/SurfaceFloor.h"
#include "bench/ZipListingPeer.h"

#include "archives/GS_FileArchive.h"
#include "archives/GS_SoundSetPack.h"
#include "presets/GS_SoundSetVerify.h"
#include "platform/folders/RegularFile.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zip.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSetEntries = 100'000;
constexpr int kPackFiles = 2'000;
constexpr int kVerifyPresets = 1'000;
constexpr std::uint64_t kPresetBytes = std::uint64_t{16} << 20;

const char* const kJobManifest =
    R"({"type": "nolt-soundset", "manufacturer": "nolt", "main_product": "Quorivane", "sub_product": ["Quorivane"],
        "min_product_version": "1.0", "title": "Bench", "author": "a", "copyright": "c", "description": "d", "revision": 1})";

class SoundSetJobFolder {
public:
    SoundSetJobFolder()
    {
        path = gs::bench::makeBenchFolder("gs-soundset-job-bench");
        makeLargeSet();
        for (int i = 0; i < kPackFiles; ++i)
            write(packSource() / fmt::format("Bank {}", i / 100) / fmt::format("File {}.txt", i), fmt::format("content {}", i));
        write(verifySource() / "config.json", kJobManifest);
        for (int i = 0; i < kVerifyPresets; ++i)
            write(verifySource() / "Presets/Quorivane" / fmt::format("Bank {}", i / 100) / fmt::format("Preset {}.qvp", i),
                  fmt::format("/*@Meta\nAuthor:\n'A'\nBank:\n'B'\nDescription:\n'{}'\n*/\n#GS=Quorivane\n#cm=main\n{}", i,
                              std::string(2000, 'x')));
    }
    ~SoundSetJobFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path largeSet() const { return path / "Large.nolt-soundset"; }
    fs::path packSource() const { return path / "Pack"; }
    fs::path packedArchive() const { return path / "Pack.nolt-soundset"; }
    fs::path verifySource() const { return path / "Verify"; }

private:
    static void write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    void makeLargeSet() const
    {
        int error = 0;
        zip_t* zip = zip_open(largeSet().c_str(), ZIP_CREATE | ZIP_EXCL, &error);
        if (zip == nullptr) std::abort();
        static const char content[] = "preset";
        for (int i = 0; i < kSetEntries - 1; ++i) {
            const std::string name = fmt::format("Presets/Quorivane/Bank {}/Preset {}.qvp", i / 1000, i);
            zip_source_t* source = zip_source_buffer(zip, content, sizeof content - 1, 0);
            if (zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) std::abort();
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
        }
        zip_source_t* config = zip_source_buffer(zip, kJobManifest, std::char_traits<char>::length(kJobManifest), 0);
        if (zip_file_add(zip, "config.json", config, ZIP_FL_ENC_UTF_8) < 0) std::abort();
        if (zip_close(zip) != 0) std::abort();
    }

    fs::path path;
};

SoundSetJobFolder& soundSetJobFolder()
{
    static SoundSetJobFolder folder;
    return folder;
}

// The median of `pairs` ratios of `work` to `peer`, each pair timed back to back (thread CPU
// time). Both sides are the same statistic and see the same load: a best-of base measured
// before an averaged row counts the machine's noise as the row's cost.
template <typename Peer, typename Work>
double pairedRatio(Peer&& peer, Work&& work, int pairs)
{
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        const double start = gs::bench::threadSeconds();
        peer();
        const double between = gs::bench::threadSeconds();
        work();
        ratios.push_back((gs::bench::threadSeconds() - between) / (between - start));
    }
    std::nth_element(ratios.begin(), ratios.begin() + pairs / 2, ratios.end());
    return ratios[static_cast<std::size_t>(pairs / 2)];
}

void BM_SoundSetDragEvaluation(benchmark::State& state)
{
    const fs::path set = soundSetJobFolder().largeSet();
    const auto list = [&] { gs::bench::listWithLibzip(set); };
    bool titled = false;
    const auto evaluate = [&] {
        GS_FileArchive::ZIP::Reader reader;
        reader.setManifestOnly(true);
        reader.load(set);
        titled = reader.getUserDataString("title").has_value();
    };
    gs::bench::runAgainstFloor(state, evaluate);
    state.counters["manifest_read"] = titled ? 1 : 0;
    state.counters["vs_peer"] = pairedRatio(list, evaluate, 3);
}
BENCHMARK(BM_SoundSetDragEvaluation)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SoundSetPack(benchmark::State& state)
{
    const SoundSetJobFolder& folder = soundSetJobFolder();
    const fs::path single = folder.packedArchive().parent_path() / "Single.zip";
    const auto pack = [&] {
        fs::remove(folder.packedArchive());
        auto progress = std::make_shared<GS_FileArchive::Progress>();
        auto context = std::make_shared<GS_FileArchive::PackThreadContext>();
        GS_FileArchive::pack(GS_FileArchive::Type::SoundSet, {{folder.packSource(), folder.packSource().parent_path()}},
                             GS_FileArchive::Verbose::Quiet, progress, context);
    };
    // One run first, so that the peer and the row both find the files read and the allocator
    // settled (zlib takes and gives back a quarter megabyte for every entry it compresses).
    pack();
    // One close: every file added to the open archive, written once at the end.
    const double peer = gs::bench::bestOf([&] {
        fs::remove(single);
        GS_FileArchive::DIR::Reader reader;
        reader.load(folder.packSource());
        std::vector<std::unique_ptr<GS_FileView::Buffer::Impl>> kept;
        gs::bench::OneCloseZip zip(single);
        for (const auto& entry : reader.getEntries()) {
            if (entry.isDirectory) {
                zip.addDirectory(entry.path.generic_string());
                continue;
            }
            kept.push_back(reader.loadEntry(entry.path));
            zip.addFile(entry.path.generic_string(), kept.back()->data(), kept.back()->size());
        }
        zip.close();
    }, 2);
    const double perCall = gs::bench::runAgainstFloor(state, pack);
    state.counters["packed"] = fs::exists(folder.packedArchive()) ? 1 : 0;
    state.counters["vs_peer"] = perCall / peer;
}
BENCHMARK(BM_SoundSetPack)->Iterations(2)->Unit(benchmark::kMillisecond);

// Folders of files of zeros for the peak memory of packing: sparse, so quick to make and free on
// disk.
constexpr int kMemorySmall = 2'000;
constexpr int kMemoryLarge = 10'000;
constexpr std::uint64_t kMemoryFileBytes = 16 * 1024;

class PackMemoryFolder {
public:
    PackMemoryFolder()
    {
        path = gs::bench::makeBenchFolder("gs-pack-memory-bench");
        for (const int files : {kMemorySmall, kMemoryLarge}) {
            for (int i = 0; i < files; ++i) {
                const fs::path file = source(files) / fmt::format("Bank {}", i / 100) / fmt::format("File {}.bin", i);
                fs::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary).close();
                fs::resize_file(file, kMemoryFileBytes);
            }
        }
    }
    ~PackMemoryFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path source(int files) const { return path / fmt::format("Files {}", files); }

private:
    fs::path path;
};

// How far the resident memory of this process rises above where it starts while `work` runs:
// the heap's free memory is given back first and the high-water mark set back to now.
template <typename Work>
std::uint64_t peakGrowth(Work&& work)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = gs::bench::statusBytes("VmRSS");
    work();
    const std::uint64_t peak = gs::bench::statusBytes("VmHWM");
    return peak > before ? peak - before : 0;
}

void BM_SoundSetPackMemory(benchmark::State& state)
{
    static PackMemoryFolder folder;
    const auto pack = [&](int files) {
        const fs::path source = folder.source(files);
        const fs::path archive = source.parent_path() / (source.filename().string() + ".nolt-soundset");
        fs::remove(archive);
        auto progress = std::make_shared<GS_FileArchive::Progress>();
        auto context = std::make_shared<GS_FileArchive::PackThreadContext>();
        GS_FileArchive::pack(GS_FileArchive::Type::SoundSet, {{source, source.parent_path()}},
                             GS_FileArchive::Verbose::Quiet, progress, context);
        if (!fs::exists(archive)) std::abort();
        fs::remove(archive);
    };
    std::uint64_t small = 0;
    std::uint64_t large = 0;
    for (auto _ : state) {
        pack(kMemoryLarge);  // the allocator and the page cache settled first
        small = peakGrowth([&] { pack(kMemorySmall); });
        large = peakGrowth([&] { pack(kMemoryLarge); });
    }
    state.counters["peak_kib_2000"] = static_cast<double>(small) / 1024;
    state.counters["peak_kib_10000"] = static_cast<double>(large) / 1024;
    state.counters["per_file_bytes"] =
        (static_cast<double>(large) - static_cast<double>(small)) / (kMemoryLarge - kMemorySmall);
    state.counters["file_bytes"] = static_cast<double>(kMemoryFileBytes);
}
BENCHMARK(BM_SoundSetPackMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SoundSetVerify(benchmark::State& state)
{
    const fs::path source = soundSetJobFolder().verifySource();
    const auto read = [&] {
        std::string bytes;
        std::string refusal;
        for (const auto& item : fs::recursive_directory_iterator(source)) {
            if (!item.is_regular_file()) continue;
            gs::plat::readRegularFile(item.path().string(), kPresetBytes, bytes, refusal);
            benchmark::DoNotOptimize(bytes.data());
        }
    };
    bool passed = false;
    const auto verify = [&] {
        auto progress = std::make_shared<GS_FileArchive::Progress>();
        auto context = std::make_shared<GS_FileArchive::VerifyThreadContext>();
        context->subProduct = "Quorivane";
        passed = GS_FileArchive::verifyArchive({source}, GS_FileArchive::Verbose::Quiet, progress, context);
    };
    gs::bench::runAgainstFloor(state, verify);
    state.counters["passed"] = passed ? 1 : 0;
    state.counters["vs_peer"] = pairedRatio(read, verify, 7);
}
BENCHMARK(BM_SoundSetVerify)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
