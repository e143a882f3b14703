#pragma once
// The layout of tag IDs, which every part of the preset database relies on: 0 is the "Junk"
// mark, 1 .. 9999 are favourite marks, and the tags of group g take g × 10000 upward in the
// order of the tag definition. Stored databases hold IDs of this layout and their schema names
// the marks' bound, so none of these numbers may change.
//
// SQL names the bounds as numbers in the statement text rather than as bound parameters:
// SQLite reads a partial index (idm, "tagID < 10000") only for a condition that names the
// index's own constant, and the stored schema must keep its text.
//
// THREADS: constants and functions without state; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace GS_TagIds {

inline constexpr std::int64_t kJunk = 0;
inline constexpr std::int64_t kFirstFavourite = 1;
inline constexpr std::int64_t kLastFavourite = 9999;
// The IDs one tag group holds; the marks take the room of group 0.
inline constexpr std::int64_t kGroupSpan = 10000;
// The first ID that is not a mark: where the tags of group 1 begin.
inline constexpr std::int64_t kFirstGroupTag = kGroupSpan;

constexpr bool isJunk(std::int64_t id) { return id == kJunk; }
constexpr bool isFavourite(std::int64_t id) { return id >= kFirstFavourite && id <= kLastFavourite; }
// Junk or a favourite: every ID below the first group tag.
constexpr bool isMark(std::int64_t id) { return id < kFirstGroupTag; }
constexpr std::int64_t firstIdOfGroup(std::int64_t group) { return group * kGroupSpan; }
constexpr std::int64_t lastIdOfGroup(std::int64_t group) { return firstIdOfGroup(group + 1) - 1; }
constexpr std::int64_t groupOf(std::int64_t id) { return id / kGroupSpan; }

// "<column> < 10000": the row's tag is a mark. Also the condition of the stored idm index.
inline std::string markCondition(std::string_view column)
{
    return std::string(column) + " < " + std::to_string(kFirstGroupTag);
}

// "<column>=0": the row's tag is the junk mark.
inline std::string junkCondition(std::string_view column) { return std::string(column) + "=" + std::to_string(kJunk); }

}  // namespace GS_TagIds
