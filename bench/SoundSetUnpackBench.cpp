// Unpacking and installing sound sets, against budgets checked in the same run:
// - unpacking a sound set of 100,000 entries against a plain loop over the same archive that
//   lists it with libzip and writes the same files, each parent folder made once and each file
//   opened, written and closed ("vs_peer" at most 3). Wall time, since the work is the file
//   system's: the unpack's one sync of its stage counts, the peer syncs nothing; the volume is
//   synced before each side, untimed, so that neither writes what the other left. The median
//   of three pairs run back to back; both sides' folders are removed between pairs, untimed
//   (on a busy disk that takes minutes: removing 200,000 files is slower than writing them);
// - the peak memory of unpacking a set of two entries of 255 MiB of zeros and of installing the
//   unpacked folder ("unpack_peak_MiB", "install_peak_MiB" at most 64): the kernel's
//   high-water mark of the process, reset just before, above what the process held then.
// Measured (Release, this machine under load from other builds): vs_peer 1.4 to 1.6 (about
// 1.4 s for the peer, 2.0 s for the unpack); peaks below 1 MiB.
// The fixtures are made once per process under TMPDIR and removed at exit; the install writes
// into the run's own home (SandboxedMain.cpp).

#include "bench/support/BenchFolder.h"
#include "bench/ProcessMemory.h"
#include "bench/support/SurfaceFloor.h"

#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "archives/GS_SoundSetInstall.h"
#include "archives/GS_SoundSetUnpack.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kUnpackEntries = 100'000;
constexpr std::uint64_t kLargeEntry = std::uint64_t{255} << 20;

class UnpackBenchFolder {
public:
    UnpackBenchFolder()
    {
        path = gs::bench::makeBenchFolder("gs-unpack-bench");
        int error = 0;
        zip_t* zip = zip_open(manyEntries().c_str(), ZIP_CREATE | ZIP_EXCL, &error);
        if (zip == nullptr) std::abort();
        static const char content[] = "preset";
        for (int i = 0; i < kUnpackEntries; ++i) {
            const std::string name = fmt::format("Presets/Quorivane/Bank {}/Preset {}.qvp", i / 1000, i);
            zip_source_t* source = zip_source_buffer(zip, content, sizeof content - 1, 0);
            if (zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) std::abort();
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
        }
        if (zip_close(zip) != 0) std::abort();

        // Zeros deflate a thousandfold: two entries of 255 MiB take half a megabyte.
        const std::vector<char> zeros(kLargeEntry, 0);
        zip = zip_open(largeEntries().c_str(), ZIP_CREATE | ZIP_EXCL, &error);
        if (zip == nullptr) std::abort();
        for (const char* name : {"Documentation/First.pdf", "Documentation/Second.pdf"})
            if (zip_file_add(zip, name, zip_source_buffer(zip, zeros.data(), zeros.size(), 0), ZIP_FL_ENC_UTF_8) < 0)
                std::abort();
        if (zip_close(zip) != 0) std::abort();
    }
    ~UnpackBenchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }

    fs::path manyEntries() const { return path / "Many.nolt-soundset"; }
    fs::path largeEntries() const { return path / "Large.nolt-soundset"; }
    fs::path folder() const { return path; }

private:
    fs::path path;
};

UnpackBenchFolder& unpackBenchFolder()
{
    static UnpackBenchFolder folder;
    return folder;
}

void unpackInto(const fs::path& archive, const fs::path& destination)
{
    auto context = std::make_shared<GS_FileArchive::PackThreadContext>();
    context->overwriteMode = GS_FileArchive::ThreadContext::Replace;
    GS_FileArchive::unpack({{archive, destination}}, GS_FileArchive::Verbose::Quiet,
                           std::make_shared<GS_FileArchive::Progress>(), context);
}

// The peer: every entry listed, read and written to its file in one loop.
void listAndWrite(const fs::path& archive, const fs::path& destination)
{
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr) std::abort();
    std::vector<char> content(64 * 1024);
    fs::path lastFolder;
    zip_stat_t stat;
    for (zip_int64_t i = 0, count = zip_get_num_entries(zip, 0); i < count; ++i) {
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        const fs::path file = destination / stat.name;
        if (file.parent_path() != lastFolder) {
            lastFolder = file.parent_path();
            fs::create_directories(lastFolder);
        }
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        const zip_int64_t read = zip_fread(entry, content.data(), content.size());
        zip_fclose(entry);
        const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0 || ::write(out, content.data(), static_cast<std::size_t>(read)) != read) std::abort();
        ::close(out);
    }
    zip_close(zip);
}

void BM_SoundSetUnpackManyEntries(benchmark::State& state)
{
    const UnpackBenchFolder& fixture = unpackBenchFolder();
    const fs::path unpacked = fixture.folder() / "Unpacked";
    const fs::path written = fixture.folder() / "Written";
    std::vector<double> ratios;
    double unpackSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < 3; ++pair) {
            // Neither side writes back what came before it.
            ::sync();
            const double start = gs::bench::wallSeconds();
            listAndWrite(fixture.manyEntries(), written);
            const double peerEnd = gs::bench::wallSeconds();
            ::sync();
            const double between = gs::bench::wallSeconds();
            unpackInto(fixture.manyEntries(), unpacked);
            const double end = gs::bench::wallSeconds();
            if (!fs::exists(unpacked / "Presets/Quorivane/Bank 99/Preset 99999.qvp")) std::abort();
            peerSeconds += peerEnd - start;
            unpackSeconds += end - between;
            ratios.push_back((end - between) / (peerEnd - start));
            fs::remove_all(written);
            fs::remove_all(unpacked);
        }
    }
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    state.counters["vs_peer"] = ratios[ratios.size() / 2];
    state.counters["unpack_ms"] = unpackSeconds * 1000 / static_cast<double>(ratios.size());
    state.counters["peer_ms"] = peerSeconds * 1000 / static_cast<double>(ratios.size());
}
BENCHMARK(BM_SoundSetUnpackManyEntries)->Iterations(1)->Unit(benchmark::kMillisecond);

// The most the process held while `work` ran, above what it held before, in MiB; -1 where the
// kernel's high-water mark cannot be reset.
template <typename Work>
double peakMiB(Work&& work)
{
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush)) return -1;  // the high-water mark starts again from now
    const std::uint64_t before = gs::bench::statusBytes("VmRSS");
    work();
    const std::uint64_t peak = gs::bench::statusBytes("VmHWM");
    return peak > before ? static_cast<double>(peak - before) / (1 << 20) : 0.0;
}

void BM_SoundSetLargeEntriesPeak(benchmark::State& state)
{
    const UnpackBenchFolder& fixture = unpackBenchFolder();
    const fs::path unpacked = fixture.folder() / "Large";
    const auto documentation = [] {
        const auto found = SFindDirectory(SDirectoryType::Documentation, kLocalDomain, "nolt", "Quorivane", "",
                                          SDirectoryMode::AllowMissing);
        return found ? fs::path(found->string()) : fs::path();
    };
    double unpackPeak = 0;
    double installPeak = 0;
    for (auto _ : state) {
        unpackPeak = peakMiB([&] { unpackInto(fixture.largeEntries(), unpacked); });
        if (fs::file_size(unpacked / "Documentation/Second.pdf") != kLargeEntry) std::abort();
        std::ofstream(unpacked / "config.json")
            << R"({"type": "nolt-soundset", "title": "Large", "sub_product": "Quorivane", "revision": 1})";
        std::vector<std::unique_ptr<GS_FileArchive::Reader>> readers;
        readers.push_back(GS_FileArchive::makeReader(unpacked));
        if (!readers.back()->load(unpacked)) std::abort();
        auto context = std::make_shared<GS_FileArchive::InstallThreadContext>();
        context->manufacturer = "nolt";
        context->mainProduct = "Quorivane";
        context->subProduct = "Quorivane";
        context->overwriteMode = GS_FileArchive::ThreadContext::Replace;
        installPeak = peakMiB([&] {
            GS_FileArchive::install(readers, GS_FileArchive::Verbose::Quiet, std::make_shared<GS_FileArchive::Progress>(),
                                    context, {});
        });
        if (fs::file_size(documentation() / "Second.pdf") != kLargeEntry) std::abort();
        fs::remove_all(unpacked);
        fs::remove_all(documentation());
    }
    state.counters["unpack_peak_MiB"] = unpackPeak;
    state.counters["install_peak_MiB"] = installPeak;
}
BENCHMARK(BM_SoundSetLargeEntriesPeak)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
