#pragma once
// What the ZIP reader and writer share of a libzip archive handle (private to archives/).

#include <filesystem>

struct zip;

namespace GS_FileArchive::ZIP {

// libzip's close of `archive`: false when none is open, or when the close fails (logged with
// `path`; the archive then stays open). On success clears the handle and `path`.
bool closeArchive(zip*& archive, std::filesystem::path& path);

}  // namespace GS_FileArchive::ZIP
