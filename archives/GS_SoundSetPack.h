#pragma once
// Packing folders (or archives) into archives, each written beside its source or into a given
// folder, on a worker thread. An archive is written under a hidden temporary name by one close
// of its writer, which reads the source's files one at a time, and renamed into place only once
// it is complete; an existing archive is kept or, when the user says so, moved to the Trash only
// then. Entries whose path has a part beginning with "." are left out. Files the reader leaves
// out (larger than an entry may be, links leading outside, unsafe names) are counted and the
// first few named with the reason in the end line ("soundset '{}' packed, 1 file left out:
// noise.bin (larger than 268435456 bytes)"); a pack that would keep none of the source's files,
// or only its manifest, fails instead ("packing '{}' aborted, …") and leaves no archive.
//
// THREADS: the pack worker (the verify-then-pack worker); the question goes to the main thread
// through the context.

#include "archives/GS_FileArchive.h"
#include "archives/GS_SoundSetInstall.h"
#include "archives/GS_ThreadContext.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace GS_FileArchive {

// (source, destination folder)
using PackPair = std::pair<std::filesystem::path, std::filesystem::path>;

// One pair per source, one trailing "/" dropped from both: the destination is `destinationFolder`
// or else the source's parent folder.
std::vector<PackPair> packPairs(const std::vector<std::filesystem::path>& sources,
                                const std::optional<std::filesystem::path>& destinationFolder);

// The archive a pair becomes: the destination folder joined with the source's name (a folder's
// name, else the file's stem) followed by `extension`.
std::filesystem::path packArchivePath(const PackPair& pair, const std::string& extension);

// Writes one archive of `type` per pair, in order. A pair that fails leaves no archive and no
// temporary, and an existing archive stays as it was unless the new one is complete. Whatever
// happens, the last two steps are progress->abort() and the context's state Finished.
void pack(Type type, const std::vector<PackPair>& pairs, Verbose verbose, const std::shared_ptr<Progress>& progress,
          const std::shared_ptr<PackThreadContext>& context);

// Prepares the destination folder when one is given, builds the pairs and packs them.
void packFolders(Type type, const std::vector<std::filesystem::path>& sources,
                 const std::optional<std::filesystem::path>& destinationFolder, Verbose verbose,
                 const std::shared_ptr<Progress>& progress, const std::shared_ptr<PackThreadContext>& context);

}  // namespace GS_FileArchive
