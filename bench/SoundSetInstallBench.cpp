// Installing a sound set, against peers measured in the same run:
// - installing a set of 2,000 small presets into an empty preset folder against copying the
//   same 2,000 files with a flush of each to disk ("vs_copy" at most 3; the install syncs its
//   staged files once, so it measures well below 1); both rows remove what they placed as part
//   of each call, so the removal counts on both sides;
// - installing the same set again, every file inside the first install's receipt window,
//   against the first install ("vs_first" at most 0.2: existing files are not read).
// The set and the copy source are made once per process under TMPDIR and removed at exit; the
// install writes into the run's own home (SandboxedMain.cpp). Fixed iterations, few: the peer
// flushes each file to disk, which on a slow disk costs milliseconds.

#include "bench/support/BenchFolder.h"
#include "bench/support/SurfaceFloor.h"

#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "archives/GS_SoundSetInstall.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSetPresets = 2'000;
constexpr const char* kSetMaker = "Nolt";
constexpr const char* kSetProduct = "Quorivane";
constexpr const char* kSetModule = "Pads";

std::string presetName(int i) { return fmt::format("Bank {}/Preset {}.qvp", i / 100, i); }

class InstallBenchFolder {
public:
    InstallBenchFolder()
    {
        path = gs::bench::makeBenchFolder("gs-install-bench");
        content.assign(1024, 'p');
        int error = 0;
        zip_t* zip = zip_open(set().c_str(), ZIP_CREATE | ZIP_EXCL, &error);
        if (zip == nullptr) std::abort();
        static const std::string manifest = R"({"type": "nolt-soundset", "title": "Bench", "sub_product": "Pads",
            "manufacturer": "Nolt", "main_product": "Quorivane", "revision": 1})";
        zip_file_add(zip, "config.json", zip_source_buffer(zip, manifest.data(), manifest.size(), 0), ZIP_FL_ENC_UTF_8);
        for (int i = 0; i < kSetPresets; ++i) {
            const std::string name = "Presets/Pads/" + presetName(i);
            if (zip_file_add(zip, name.c_str(), zip_source_buffer(zip, content.data(), content.size(), 0),
                             ZIP_FL_ENC_UTF_8) < 0)
                std::abort();
            const fs::path file = source() / presetName(i);
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << content;
        }
        if (zip_close(zip) != 0) std::abort();
    }
    ~InstallBenchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
        fs::remove_all(presets(), ignored);
    }

    fs::path set() const { return path / "Bench.nolt-soundset"; }
    fs::path source() const { return path / "source"; }
    fs::path copies() const { return path / "copies"; }
    static fs::path presets()
    {
        const auto folder = SFindDirectory(SDirectoryType::ProductPresets, kUserDomain, kSetMaker, kSetProduct,
                                           kSetModule, SDirectoryMode::AllowMissing);
        if (!folder) std::abort();
        return folder->string();
    }

private:
    fs::path path;
    std::string content;
};

InstallBenchFolder& installBenchFolder()
{
    static InstallBenchFolder folder;
    return folder;
}

// One whole install of the set, on this thread.
void installSet()
{
    std::vector<std::unique_ptr<GS_FileArchive::Reader>> readers;
    readers.push_back(std::make_unique<GS_FileArchive::ZIP::Reader>());
    if (!readers.back()->load(installBenchFolder().set())) std::abort();
    auto context = std::make_shared<GS_FileArchive::InstallThreadContext>();
    context->manufacturer = kSetMaker;
    context->mainProduct = kSetProduct;
    context->subProduct = kSetModule;
    context->overwriteMode = GS_FileArchive::ThreadContext::Replace;
    GS_FileArchive::install(readers, GS_FileArchive::Verbose::Quiet, std::make_shared<GS_FileArchive::Progress>(),
                            context, {});
    if (context->errorCount != 0) std::abort();
}

void removeInstalled()
{
    std::error_code ignored;
    fs::remove_all(InstallBenchFolder::presets(), ignored);
}

// The plain copy: every file read, written to a new file, flushed and closed.
void copySet()
{
    const InstallBenchFolder& folder = installBenchFolder();
    for (int i = 0; i < kSetPresets; ++i) {
        const fs::path target = folder.copies() / presetName(i);
        fs::create_directories(target.parent_path());
        fs::copy_file(folder.source() / presetName(i), target);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) std::abort();
        ::close(fd);
    }
}

void BM_SoundSetInstallFresh(benchmark::State& state)
{
    installBenchFolder();
    double copyWall = 1e9;
    const double peer = gs::bench::bestOf([&] {
        const double start = gs::bench::wallSeconds();
        copySet();
        std::error_code ignored;
        fs::remove_all(installBenchFolder().copies(), ignored);
        copyWall = std::min(copyWall, gs::bench::wallSeconds() - start);
    }, 2);
    double installWall = 1e9;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        const double start = gs::bench::wallSeconds();
        installSet();
        removeInstalled();
        installWall = std::min(installWall, gs::bench::wallSeconds() - start);
    });
    state.counters["presets"] = kSetPresets;
    state.counters["vs_copy"] = perCall / peer;
    state.counters["wall_vs_copy"] = installWall / copyWall;
}
BENCHMARK(BM_SoundSetInstallFresh)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_SoundSetInstallAgain(benchmark::State& state)
{
    installBenchFolder();
    double first = 1e9;
    for (int run = 0; run < 2; ++run) {
        removeInstalled();
        const double start = gs::bench::threadSeconds();
        installSet();
        first = std::min(first, gs::bench::threadSeconds() - start);
    }
    // Every install rewrites the receipt with its own window, which the files of the first one
    // lie before: each call starts from the first install's receipt, as a second install does.
    const auto receipt = GS_FileArchive::installReceiptPath(kSetMaker, kSetProduct, "Bench");
    if (!receipt) std::abort();
    std::string firstReceipt;
    {
        std::ifstream in(*receipt, std::ios::binary);
        firstReceipt.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        std::ofstream(*receipt, std::ios::binary | std::ios::trunc) << firstReceipt;
        installSet();
    });
    removeInstalled();
    state.counters["presets"] = kSetPresets;
    state.counters["vs_first"] = perCall / first;
}
BENCHMARK(BM_SoundSetInstallAgain)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
