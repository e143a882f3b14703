#pragma once
// Sound-set archives on disk. A folder is an unpacked sound set when it holds "config.json".
//
// THREADS: any.

#include <filesystem>

namespace GS_FileArchive {

// True when the folder at `path` holds a file "config.json"; false for anything else,
// including a path that does not exist or cannot be examined.
bool hasConfigFile(const std::filesystem::path& path);

}  // namespace GS_FileArchive
