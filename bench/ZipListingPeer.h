#pragma once
// The peer the archive benchmarks measure their readers against: libzip opening an archive and
// reading the directory entry of every file in it, nothing more.

#include <benchmark/benchmark.h>
#include <zip.h>

#include <filesystem>

namespace gs::bench {

inline void listWithLibzip(const std::filesystem::path& archive)
{
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    zip_stat_t stat;
    for (zip_int64_t i = 0, count = zip_get_num_entries(zip, 0); i < count; ++i) {
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
        benchmark::DoNotOptimize(stat.size);
    }
    zip_close(zip);
}

}  // namespace gs::bench
