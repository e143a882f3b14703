#pragma once
// A seeded tree of preset files for the preset database's tests and benchmarks: 50 banks of 4
// folders, text presets whose headers carry bank, author, a 100-400 byte description, usage, two
// categories, two characters and a feature of `generatedTagDefinition`, about 5 % host presets,
// and a few files every scan must pass over ("._" copies, empty files, "default.qvp", NKS files).
// Every file gets an explicit modification time, so two runs with one seed give equal trees.
//
// Nothing in it logs per file when scanned: unknown tags (one preset in a hundred names
// "Hall:Cathedral") are only counted by the scan.
//
// Threads: the test's own thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace gs::test {

// The tag definition (".tags" text) the generated headers draw their tags from.
extern const char* const generatedTagDefinition;
// The unknown tag a few generated presets carry, and how the scan names it.
extern const char* const generatedUnknownTag;

struct GeneratedPresets {
    std::size_t rows = 0;         // preset files a full scan gives rows
    std::size_t textPresets = 0;  // of those, ".qvp" files
    std::size_t unknownTags = 0;  // presets that carry generatedUnknownTag
    std::size_t skipped = 0;      // files the scan must pass over
};

// The database folder of generated preset `index` below a root named `rootDbPath`.
std::string generatedFolder(const std::string& rootDbPath, int index);

// Writes `count` presets (and the skipped extras) below `root`, which is created when missing.
GeneratedPresets generatePresets(const std::filesystem::path& root, int count, std::uint32_t seed = 1);

// Hostile preset texts of the running product, whose meta headers ask for per-entry work:
// `count` keys that name no tag group ("Key 0", "Key 1" …), each with one value;
std::string presetWithUnknownKeys(int count);
// and the known key "Character" `count` times over, each time with the same known tag.
std::string presetWithRepeatedKey(int count);

}  // namespace gs::test
