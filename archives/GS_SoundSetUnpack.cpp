#include "archives/GS_SoundSetUnpack.h"

#include "GlimmersetFrame/GS_STD.h"
#include "archives/GS_SafeNames.h"
#include "archives/GS_SoundSetInstall.h"
#include "archives/GS_Staging.h"
#include "platform/appkit/Trash.h"
#include "platform/fsevents/OwnWrites.h"
#include "platform/machine/ThreadName.h"

#include <fmt/format.h>

#include <string>
#include <system_error>
#include <unordered_set>

namespace GS_FileArchive {

namespace {

namespace fs = std::filesystem;

template <typename... Args>
void unpackLine(fmt::format_string<Args...> format, Args&&... args)
{
    GS_STD::printf("%s\n", fmt::format(format, std::forward<Args>(args)...).c_str());
}

// True when `inner` is `outer` or lies below it, part by part (both made absolute and normal,
// links resolved where they exist).
bool isAtOrBelow(const fs::path& inner, const fs::path& outer)
{
    std::error_code error;
    const fs::path a = fs::weakly_canonical(fs::absolute(inner, error), error);
    const fs::path b = fs::weakly_canonical(fs::absolute(outer, error), error);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue;
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

// Whether the destination has a name of its own (not hidden) and lies outside the source.
bool hasUsableName(const UnpackPair& pair)
{
    const std::string name = pair.second.filename().string();
    if (name.empty() || name.front() == '.') return false;
    return !isAtOrBelow(pair.first, pair.second);
}

// The archive at `source`, loaded; none (the refusal logged) for a folder, a path of no known
// archive type, or an archive that does not load.
std::unique_ptr<Reader> openArchive(const fs::path& source)
{
    std::unique_ptr<Reader> reader;
    switch (typeOfPath(source)) {
    case Type::Zip:
    case Type::SoundSet:
    case Type::Locale: reader = std::make_unique<ZIP::Reader>(); break;
    case Type::Folder:
        unpackLine("ERROR: unpack failed, source path '{}' is a folder, not an archive.", source.string());
        return nullptr;
    case Type::None: break;
    }
    if (!reader) {
        unpackLine("ERROR: unpack failed, source path '{}' has no reader.", source.string());
        return nullptr;
    }
    if (!reader->load(source, Reader::RootPathType::ContentOnly)) {
        unpackLine("ERROR: unpack failed, source path '{}' could not be loaded.", source.string());
        return nullptr;
    }
    return reader;
}

// What extracting an archive's entries into its stage came to.
struct Extraction {
    std::size_t total = 0;   // the entries, those the reader skipped included
    std::size_t failed = 0;  // the entries not extracted, those the reader skipped included
    bool cancelled = false;
    std::string noRoom;  // the system's reason when the volume ran out of room: the extraction stopped there
};

// Extracts the entries of `reader` (the archive at `source`, for `destination`) into `stage`;
// each entry that fails is logged and counted. Room that runs out, for a folder or a file, ends
// the extraction: every later entry would fail alike.
Extraction extractEntries(Reader& reader, const StagingFolder& stage, const fs::path& source, const fs::path& destination,
                          bool notes, Progress& progress, const PackThreadContext& context)
{
    const auto& entries = reader.getEntries();
    Extraction done;
    done.total = entries.size() + reader.getSkippedCount();
    done.failed = reader.getSkippedCount();
    // The stage is this job's own (mode 0700) and holds nothing but the folders and files
    // made here, never a link: a name checked as text stays inside it. Entries come
    // grouped by folder, so a folder is made once for its run of files.
    fs::path madeFolder;
    std::error_code folderError;
    const auto makeFolder = [&](const fs::path& relative) {
        if (relative.empty() || relative == madeFolder) return true;
        if (!makeFoldersBelow(stage.path(), relative, nullptr, &folderError)) return false;
        madeFolder = relative;
        return true;
    };
    for (std::size_t k = 0; k < entries.size() && done.noRoom.empty(); ++k) {
        if (context.isCancelled()) {
            done.cancelled = true;
            break;
        }
        const Reader::Entry& entry = entries[k];
        const std::string name = entry.path.generic_string();
        const fs::path target = destination / entry.path;
        std::string why;
        if (!isSafeEntryName(name, reader.getLimits(), &why)) {
            unpackLine("ERROR: unpack skipped unsafe entry {}: {}", printableName(name), why);
            ++done.failed;
        } else if (!makeFolder(entry.isDirectory ? entry.path : entry.path.parent_path())) {
            ++done.failed;
            if (isNoRoom(folderError))
                done.noRoom = folderError.message();
            else if (entry.isDirectory)
                unpackLine("ERROR: could not create directory {}:{} - {}.", source.string(), target.string(),
                           folderError.message());
            else
                unpackLine("ERROR: could not copy file {}:{} to {}. its folder could not be made: {}", source.string(),
                           name, target.string(), folderError.message());
        } else if (!entry.isDirectory && !reader.extractEntry(entry, stage.path() / entry.path)) {
            ++done.failed;
            if (reader.failedForRoom())
                done.noRoom = reader.getLastError();
            else
                unpackLine("ERROR: could not copy file {}:{} to {}. {}", source.string(), name, target.string(),
                           reader.getLastError());
        } else if (notes && !entry.isDirectory) {
            unpackLine("unpack: copied archive file {} to {}.", name, target.string());
        }
        progress.setProgress(100.0f * static_cast<float>(k) / static_cast<float>(entries.size()));
    }
    return done;
}

// The end of an archive whose volume ran out of room on the way (`why`, the system's reason):
// one line, and nothing of it is kept.
void stoppedForRoom(const fs::path& source, const std::string& stem, const std::string& why, Progress& progress)
{
    unpackLine("ERROR: unpack of '{}' stopped: {}; nothing of it was kept.", source.string(), why);
    progress.setLastMessage(fmt::format("unpacking '{}' failed: not enough disk space", stem));
}

// Puts the complete stage in the place of `destination` (the archive's stem `stem`): an old
// folder there (`exists`) goes to the Trash first, and comes back when the new one cannot take
// its place. False when a step fails: it is logged and the progress says why.
bool installStage(StagingFolder& stage, const fs::path& source, const fs::path& destination, bool exists,
                  const std::string& stem, Progress& progress)
{
    // Only now, with the new content complete and on disk, does the old folder go.
    std::string syncFailure;
    if (!stage.sync(&syncFailure)) {
        unpackLine("ERROR: unpack of '{}' failed, the unpacked files could not be written: {}", source.string(),
                   syncFailure);
        progress.setLastMessage(fmt::format("unpacking '{}' aborted", stem));
        return false;
    }
    gs::plat::TrashResult trashed;
    if (exists) {
        trashed = gs::plat::moveToTrash(destination.string());
        if (!trashed.moved) {
            unpackLine("ERROR: unpack failed, could not move '{}' to the Trash: {}", destination.string(), trashed.error);
            progress.setLastMessage(fmt::format("unpacking '{}' aborted", destination.stem().string()));
            return false;
        }
        gs::plat::fsevents::noteOwnWrite(destination.string());
    }
    std::error_code failure;
    if (!stage.moveTo(destination, &failure)) {
        if (exists) {
            if (gs::plat::putBack(trashed, destination.string()))
                gs::plat::fsevents::noteOwnWrite(destination.string());
            else
                unpackLine("ERROR: the old '{}' stays in the Trash as '{}'.", destination.string(),
                           trashed.trashedPath);
        }
        if (isNoRoom(failure)) {
            stoppedForRoom(source, stem, failure.message(), progress);
        } else {
            unpackLine("ERROR: unpack failed, could not move the unpacked files to '{}': {}", destination.string(),
                       failure.message());
            progress.setLastMessage(fmt::format("unpacking '{}' aborted", stem));
        }
        return false;
    }
    gs::plat::fsevents::noteOwnWrite(destination.string());
    return true;
}

}  // namespace

bool prepareDestinationDirectory(const fs::path& path)
{
    try {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (!fs::exists(status)) fs::create_directories(path);
        return fs::is_directory(path);
    } catch (const std::exception& failure) {
        unpackLine("Error: exception for desintation dir {} - {}", path.string(), failure.what());
    }
    return false;
}

std::vector<UnpackPair> unpackPairs(const std::vector<fs::path>& sources, const std::optional<fs::path>& destinationFolder)
{
    std::vector<UnpackPair> pairs;
    pairs.reserve(sources.size());
    for (const fs::path& source : sources) {
        const fs::path name = source.filename().stem().stem();
        const fs::path folder = destinationFolder ? *destinationFolder : source.parent_path();
        pairs.emplace_back(source, folder / name);
    }
    return pairs;
}

void askPackOverwrite(PackThreadContext& context, const std::string& destination)
{
    const std::string answer =
        context.askReplace ? context.askReplace(fmt::format("'{}' already exist in the location.", destination),
                                                "What to do?", {"Replace", "Skip"})
                           : std::string();
    context.overwriteMode = answer == "Replace" ? ThreadContext::Replace : ThreadContext::Skip;
}

void unpack(const std::vector<UnpackPair>& pairs, Verbose verbose, const std::shared_ptr<Progress>& progress,
            const std::shared_ptr<PackThreadContext>& context)
{
    const WorkerEnd end{progress.get(), context.get()};
    try {
        gs::plat::setCurrentThreadName("unpack-soundarchive");
        const bool notes = verbose == Verbose::Notes;
        progress->setTotal(static_cast<std::int32_t>(pairs.size()));
        std::int32_t count = 0;
        for (const auto& [source, destination] : pairs) {
            progress->setCurrent(++count);
            const std::string stem = source.stem().string();
            progress->setLastMessage(fmt::format("preparing unpacking '{}'", stem));
            if (context->isCancelled()) {
                unpackLine("unpack: cancelled before '{}'", source.string());
                break;
            }
            if (!hasUsableName({source, destination})) {
                unpackLine("ERROR: unpack failed, no destination name for '{}'.", source.string());
                continue;
            }

            // The question comes first, so that a "Skip" reads nothing.
            std::error_code error;
            const bool exists = fs::symlink_status(destination, error).type() != fs::file_type::not_found;
            if (exists) {
                if (context->overwriteMode == ThreadContext::Ask) {
                    PackThreadContext* asked = context.get();
                    const std::string place = destination.string();
                    context->runOnMainThread([asked, place] { askPackOverwrite(*asked, place); });
                }
                if (context->overwriteMode == ThreadContext::Skip || context->overwriteMode == ThreadContext::Stop) {
                    unpackLine("ERROR: pack failed, destination archive '{}' already exists.", destination.string());
                    progress->setLastMessage(fmt::format("unpacking '{}' aborted", destination.stem().string()));
                    continue;
                }
                if (notes) unpackLine("pack: '{}' already exists, will remove.", destination.string());
            }

            const std::unique_ptr<Reader> reader = openArchive(source);
            if (!reader) continue;

            const fs::path parent = destination.parent_path();
            bool parentCreated = false;
            try {
                parentCreated = fs::create_directories(parent);
            } catch (const std::exception&) {
                unpackLine("ERROR: unpack failed, can't create destination directories for path {}.", destination.string());
                continue;
            }
            if (parentCreated && notes) unpackLine("unpack: created path '{}'.", parent.string());
            removeStaleTemporaries(parent);
            // Every folder the names imply is made, whether the archive stores an entry for it or not.
            SpaceDemand demand;
            std::unordered_set<std::string> folders;
            for (const Reader::Entry& entry : reader->getEntries()) {
                if (!entry.isDirectory) demand.fileSizes.push_back(entry.size);
                addImpliedFolders(folders, entry.path.generic_string(), entry.isDirectory);
            }
            demand.folders = folders.size();
            if (const auto shortfall = spaceShortfall(parent, demand)) {
                unpackLine("ERROR: Not enough disk space to unpack '{}': {}", source.string(), *shortfall);
                progress->setLastMessage(fmt::format("unpacking '{}' failed: not enough disk space", stem));
                continue;
            }
            std::string failure;
            StagingFolder stage(parent, destination.filename().string(), failure);
            if (!stage.valid()) {
                unpackLine("ERROR: unpack failed, can't create destination directories for path {}. {}",
                           destination.string(), failure);
                continue;
            }

            progress->setLastMessage(fmt::format("unpacking '{}'", stem));
            unpackLine("unpacking '{}' into '{}'.", source.string(), destination.string());
            const auto [total, failed, cancelled, noRoom] =
                extractEntries(*reader, stage, source, destination, notes, *progress, *context);
            reader->close();
            if (cancelled) {
                unpackLine("unpack: cancelled while unpacking '{}'", source.string());
                progress->setLastMessage(fmt::format("unpacking '{}' aborted", stem));
                break;
            }
            if (!noRoom.empty()) {
                stoppedForRoom(source, stem, noRoom, *progress);
                continue;
            }
            if (total > 0 && failed == total) {
                progress->setLastMessage(fmt::format("unpacking '{}' failed: {} of {} entries", stem, failed, total));
                continue;
            }
            // An old folder gives way only to a complete new one.
            if (exists && failed > 0) {
                unpackLine("ERROR: unpack of '{}' incomplete, {} of {} entries failed: '{}' kept as it was.",
                           source.string(), failed, total, destination.string());
                progress->setLastMessage(fmt::format("unpacking '{}' failed: {} of {} entries", stem, failed, total));
                continue;
            }

            if (!installStage(stage, source, destination, exists, stem, *progress)) continue;
            if (failed > 0)
                progress->setLastMessage(fmt::format("unpacking '{}' failed: {} of {} entries", stem, failed, total));
            else
                progress->setLastMessage(fmt::format("soundset '{}' unpacked", stem));
        }
    } catch (const std::exception& failure) {
        unpackLine("ERROR: unpack failed: {}", failure.what());
    } catch (...) {
        unpackLine("ERROR: unpack failed: unknown exception");
    }
}

void unpackThreadMain(std::vector<fs::path> sources, std::optional<fs::path> destinationFolder, Verbose verbose,
                      std::shared_ptr<Progress> progress, std::shared_ptr<PackThreadContext> context)
{
    try {
        if (destinationFolder && !prepareDestinationDirectory(*destinationFolder)) {
            const WorkerEnd end{progress.get(), context.get()};
            return;
        }
        unpack(unpackPairs(sources, destinationFolder), verbose, progress, context);
    } catch (...) {
        unpackLine("ERROR: unpack failed: unknown exception");
        const WorkerEnd end{progress.get(), context.get()};
    }
}

}  // namespace GS_FileArchive
