#pragma once
// Unpacking sound-set archives into plain folders beside them (or into a given folder), on a
// worker thread. Each archive's entries stream into a hidden folder next to the destination,
// which is synced once and renamed into place when the archive is done; an existing
// destination is kept or, when the user says so, moved to the Trash only then, and only for a
// new folder that every entry reached. An archive whose declared size the volume cannot take
// is not started. Unpacking installs nothing and does not touch the preset database.
//
// THREADS: the unpack worker; the question goes to the main thread through the context.

#include "archives/GS_FileArchive.h"
#include "archives/GS_SoundSetInstall.h"
#include "archives/GS_ThreadContext.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace GS_FileArchive {

// (source archive, destination folder)
using UnpackPair = std::pair<std::filesystem::path, std::filesystem::path>;

// Makes sure `path` is a folder, creating it with its parents when missing; false (logged) when
// it is something else or cannot be made.
bool prepareDestinationDirectory(const std::filesystem::path& path);

// One pair per source, in order: the source's name with its last extension removed twice,
// beside the source or inside `destinationFolder` ("Pads.old.nolt-soundset" → "Pads").
std::vector<UnpackPair> unpackPairs(const std::vector<std::filesystem::path>& sources,
                                    const std::optional<std::filesystem::path>& destinationFolder);

// Unpacks every pair in order. A destination with no usable name (empty, hidden, "." or "..",
// or the source itself or one of its folders) and a folder given as source are refused; an
// existing destination asks once per run (Replace or Skip); what ended jobs left beside the
// destination is removed first (GS_Staging.h); an archive that needs more than its volume has
// free (its files in whole blocks and every folder its names imply, stored as an entry or not,
// with a reserve: spaceShortfall, GS_SoundSetInstall.h) ends with "unpacking '{}' failed: not
// enough disk space", as does one whose volume runs out of room on the way (a folder, a file or
// the rename into place): one line names the system's reason, and nothing of it is kept (an old
// folder moved to the Trash for it comes back). Entries that cannot be placed safely are left
// out and counted: an
// archive with such failures ends with "unpacking '{}' failed: {} of {} entries" instead of
// "soundset '{}' unpacked", and is placed only where no folder stood (an existing one stays as
// it was). Whatever happens, the last two steps are progress->abort() and the context's state
// Finished.
void unpack(const std::vector<UnpackPair>& pairs, Verbose verbose, const std::shared_ptr<Progress>& progress,
            const std::shared_ptr<PackThreadContext>& context);

// The body of the unpack worker: prepares the destination folder when one is given, builds the
// pairs and unpacks them.
void unpackThreadMain(std::vector<std::filesystem::path> sources, std::optional<std::filesystem::path> destinationFolder,
                      Verbose verbose, std::shared_ptr<Progress> progress, std::shared_ptr<PackThreadContext> context);

// The answer of the question about an existing destination, as pack and unpack take it:
// Replace for "Replace", Skip for anything else. [main thread, inside the context's request]
void askPackOverwrite(PackThreadContext& context, const std::string& destination);

// Ends a worker's run whatever way it leaves: the progress, then the state the receiver waits
// for.
struct WorkerEnd {
    Progress* progress;
    ThreadContext* context;
    ~WorkerEnd()
    {
        if (progress != nullptr) progress->abort();
        if (context != nullptr) context->markFinished();
    }
};

}  // namespace GS_FileArchive
