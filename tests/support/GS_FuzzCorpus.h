#pragma once
// Replaying a checked-in fuzz corpus through its fuzz target in a test: the corpus files in
// name order, one "replayed <name>" line on standard output per file, so that the parent can
// count what a child process got through before a finding ended it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gs::test {

// A fuzz target's entry (LLVMFuzzerTestOneInput).
using FuzzTarget = int (*)(const std::uint8_t* bytes, std::size_t size);

// The files of `folder`, sorted by path.
std::vector<std::filesystem::path> corpusFiles(const std::filesystem::path& folder);
// Runs every corpus file through `target`, printing "replayed <name>" after each; 3 when the
// folder holds no file, else 0 (the exit code of a child scenario).
int replayCorpus(const std::filesystem::path& folder, FuzzTarget target);
// How many "replayed " lines `output` holds.
std::size_t countReplayed(const std::string& output);

}  // namespace gs::test
