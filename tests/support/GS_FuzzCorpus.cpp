/*
 * Runs every file of a corpus folder through a fuzz target, one whole file per call, in sorted
 * path order. After each file it flushes a "replayed <name>" line, which countReplayed tallies in
 * captured output.
 */
#include "tests/support/GS_FuzzCorpus.h"

#include "tests/support/GS_TestSupport.h"

#include <algorithm>
#include <cstdio>

namespace gs::test {

namespace fs = std::filesystem;

std::vector<fs::path> corpusFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    // directory_iterator gives no defined order, so sorting fixes the replay order between runs.
    std::sort(files.begin(), files.end());
    return files;
}

int replayCorpus(const fs::path& folder, FuzzTarget target)
{
    const std::vector<fs::path> files = corpusFiles(folder);
    for (const fs::path& file : files) {
        const std::string content = readFile(file);
        target(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
        std::printf("replayed %s\n", file.filename().c_str());
        // The flush after each file keeps the line when the target ends the process on the next
        // file.
        std::fflush(stdout);
    }
    return files.empty() ? 3 : 0;
}

std::size_t countReplayed(const std::string& output)
{
    std::size_t replayed = 0;
    // Counts each occurrence, including one inside a file name.
    for (std::size_t at = output.find("replayed "); at != std::string::npos; at = output.find("replayed ", at + 1)) {
        ++replayed;
    }
    return replayed;
}

}  // namespace gs::test
