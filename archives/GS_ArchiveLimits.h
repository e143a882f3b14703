#pragma once
// How much an archive from outside may ask of us. Sound sets arrive from anywhere and are read
// on the editor thread while a drag hovers: a deflated entry grows about a thousandfold, and
// libzip hands out what the directory declares without holding the data to it. Every reader
// takes these limits as a record, so tests exercise the edges with small values instead of
// gigabytes. A refusal is one log line.
//
// THREADS: plain values, any thread.

#include <cstdint>

namespace GS_FileArchive {

struct Limits {
    std::uint64_t configBytes = std::uint64_t{1} << 20;     // "config.json", read during a drag
    std::uint64_t presetBytes = std::uint64_t{16} << 20;    // preset-like entries, parsed whole in memory
    std::uint64_t entryBytes = std::uint64_t{256} << 20;    // any one entry, declared and actual
    std::uint64_t totalBytes = std::uint64_t{4} << 30;      // the declared sizes of one archive together
    std::uint64_t entries = 100'000;                        // entries of one archive, items of one folder
    std::uint64_t nameBytes = 1024;                         // one entry name
    std::uint64_t nameComponents = 32;                      // the parts of one entry name
    std::uint64_t folderDepth = 64;                         // folder sources, below their root
};

inline constexpr Limits kDefaultLimits{};

}  // namespace GS_FileArchive
