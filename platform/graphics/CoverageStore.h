#pragma once
// The coverage of shapes a surface filled lately, kept so that a shape filled again under the
// same conditions is painted from it instead of being rasterised again. An editor paints the
// same frames, panes, marks and labels at the same places frame after frame; what a fill's
// coverage depends on (its outline, the transform, the clip bounds) is the key, composed as
// bytes by the caller, and the coverage is kept as the windings its cells sum to, in runs of
// equal winding row by row. Painting from the same windings gives the same bytes.
//
// Bounded: at most kEntries shapes and kRuns runs (8 MB) in all; a shape of more than
// kLargestRuns runs is never kept; the least recently used shapes make room, and their
// storage takes the next shape kept, so that a surface drawing the same shapes stops
// allocating once the store has grown.
//
// THREADS: owned by one drawing surface and used by the thread drawing on it.

#include "platform/graphics/CoverageRuns.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace gs::plat::graphics {

// A key being composed: the bytes of the values a coverage depends on, and their hash.
class CoverageKey {
public:
    void clear() { bytes_.clear(); }
    void reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    void append(const void* data, std::size_t bytes);
    // A plain value without padding (numbers, points of two doubles).
    template <typename T>
    void add(const T& value)
    {
        append(&value, sizeof value);
    }
    template <typename T>
    void addAll(const std::vector<T>& values)
    {
        add(values.size());
        if (!values.empty()) append(values.data(), sizeof(T) * values.size());
    }
    std::uint64_t hash() const;
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
};

// The hash a CoverageKey gives for `bytes`, for callers that compare keys of their own.
std::uint64_t coverageHash(const void* data, std::size_t bytes, std::uint64_t hash = 0xcbf29ce484222325ull);

class CoverageStore {
public:
    static constexpr std::size_t kEntries = 1024;
    static constexpr std::size_t kRuns = 512 * 1024;
    static constexpr std::size_t kLargestRuns = 32 * 1024;

    using Run = CoverageRun<double>;
    struct Entry {
        std::uint64_t hash = 0;
        std::vector<unsigned char> key;
        // An object whose address the key holds (a font face), kept alive so that the
        // address cannot name another object while the entry lives.
        std::shared_ptr<const void> held;
        std::vector<CoverageRow> rows;
        std::vector<Run> runs;
        std::uint64_t lastUse = 0;
        // The source pixel of each run (red in the low byte, alpha 0 for a run that paints
        // nothing) for the source-over paint `paintedWith` describes, made at the first
        // paint from the entry: a shape drawn in the same colour frame after frame paints
        // its runs without working out their weights again.
        std::vector<std::uint32_t> sources;
        std::array<double, 5> paintedWith{};
    };

    // The kept coverage of `key`, or null.
    Entry* find(const CoverageKey& key);
    // Keeps the coverage of `key` (unless it has too many runs), dropping the least recently
    // used shapes to make room.
    void keep(const CoverageKey& key, std::shared_ptr<const void> held, const std::vector<CoverageRow>& rows,
              const std::vector<Run>& runs);
    std::size_t size() const { return entries_.size(); }

private:
    void dropLeastRecent();

    std::vector<Entry> entries_;
    std::unordered_map<std::uint64_t, std::size_t> byHash_;  // one entry per hash
    Entry spare_;
    std::size_t runCount_ = 0;
    std::uint64_t uses_ = 0;
};

}  // namespace gs::plat::graphics
