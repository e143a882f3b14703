/*
 * Packs each source, a folder or an archive, into one archive on a worker thread. packFolders
 * prepares the destination and builds (source, destination folder) pairs with packPairs, and
 * packArchivePath names each archive. pack then walks the pairs in order: it picks and loads a
 * reader, settles any existing archive through the context's overwrite mode, and has writeEntries
 * fill a writer opened on a claimed temporary name. Only a complete result replaces the old
 * archive, which goes to the Trash before the temporary is moved into place. The Progress and
 * PackThreadContext are shared with the caller, and the WorkerEnd in pack ends the job when pack
 * returns.
 */
#include "archives/GS_SoundSetPack.h"

#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "archives/GS_SoundSetUnpack.h"
#include "archives/GS_Staging.h"
#include "platform/appkit/Trash.h"
#include "platform/fsevents/OwnWrites.h"
#include "platform/machine/ThreadName.h"

#include <fmt/format.h>

#include <system_error>

namespace GS_FileArchive {

namespace {

namespace fs = std::filesystem;

// Formats with fmt, then prints through a fixed "%s" so that any '%' in names reaches the output
// unchanged.
template <typename... Args>
void packLine(fmt::format_string<Args...> format, Args&&... args)
{
    GS_STD::printf("%s\n", fmt::format(format, std::forward<Args>(args)...).c_str());
}

// Drops at most one trailing '/', and never from "/" itself: "a/b/" becomes "a/b", "a//" becomes
// "a/".
fs::path withoutTrailingSeparator(const fs::path& path)
{
    std::string text = path.string();
    // Needed because for "x/Kit/" filename() is empty and parent_path() is "x/Kit", so the archive
    // would get no name and land inside its own source.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A path counts as hidden when any of its parts starts with '.': "a/.git/b" does, "a/b.c" does
// not; "." and ".." parts count too.
bool isHiddenEntry(const fs::path& name)
{
    // Empty parts, such as the one a trailing separator yields, are passed over.
    for (const auto& part : name)
        if (!part.empty() && part.string().front() == '.') return true;
    return false;
}

// Removes a file when it goes out of scope, unless released.
struct RemoveUnlessKept {
    // Clearing `path` releases the file; a failed removal is ignored through the error_code.
    fs::path path;
    ~RemoveUnlessKept()
    {
        if (path.empty()) return;
        std::error_code error;
        fs::remove(path, error);
    }
};

// What the reader left out at load, for the end line and the log: "1 file left out: noise.bin
// (larger than 268435456 bytes)", naming the first few.
std::string leftOutSummary(const Reader& reader)
{
    const LeftOutEntries& leftOut = reader.getLeftOut();
    std::vector<std::string> named;
    for (const LeftOutEntries::Item& item : leftOut.named()) named.push_back(fmt::format("{} ({})", item.name, item.why));
    return fmt::format("{} {} left out: {}", leftOut.count(), leftOut.count() == 1 ? "file" : "files",
                       GS_STD::firstFewAndMore(named, leftOut.count()));
}

// Adds the entries of `reader` to the open `writer` and writes the archive; the failure text,
// else empty. `contentFiles` counts the files added besides a manifest at the root. Files are
// only named here: the close reads them, one at a time, and reports how far it has come.
std::string writeEntries(Reader& reader, Writer& writer, const fs::path& archivePath, Verbose verbose,
                         Progress& progress, const ThreadContext& context, std::size_t& contentFiles)
{
    // Notes adds one line per entry added; other modes print only errors here.
    const bool notes = verbose == Verbose::Notes;
    contentFiles = 0;
    for (const Reader::Entry& entry : reader.getEntries()) {
        // Checked before each entry, so a cancel stops adding at once; the open writer is then
        // left for the caller to discard.
        if (context.isCancelled()) return "cancelled";
        // Hidden entries are neither added nor counted in contentFiles.
        if (isHiddenEntry(entry.path)) continue;
        const std::string name = entry.path.generic_string();
        if (entry.isDirectory) {
            if (!writer.addDirectory(name)) {
                packLine("Error: could not add dir '{}' to archive '{}'.", name, archivePath.string());
                return fmt::format("could not add dir '{}' to archive '{}'.", name, archivePath.string());
            }
            if (notes) packLine("pack: adding dir '{}' to archive.", name);
            continue;
        }
        // With ContentOnly both readers name entries below their root: a folder's files lie there,
        // an archive's entries are found below the archive's own path.
        if (!writer.addFileFromPath(name, reader.getPath() / entry.path, false)) {
            packLine("Error: could not get file '{}' in archive '{}'.", name, archivePath.string());
            return fmt::format("could not get file '{}' in archive '{}'.", name, archivePath.string());
        }
        if (notes) packLine("pack: adding file '{}' to archive.", name);
        // The root manifest is not counted, so a source holding only its manifest yields
        // contentFiles 0 and pack refuses it.
        if (name != soundSetKeys::manifestFileName) ++contentFiles;
    }
    // The close reports the written share as a fraction, scaled here to 0–100, and a true return
    // asks it to stop; both captures are references that are valid only while close runs.
    writer.watchClose([&progress, &context](double written) {
        progress.setProgress(100.0f * static_cast<float>(written));
        return context.isCancelled();
    });
    if (writer.close()) return {};
    // A close that fails after a cancel is reported as "cancelled" rather than as a write failure.
    return context.isCancelled() ? "cancelled" : fmt::format("could not write archive '{}'.", archivePath.string());
}

}  // namespace

// Example: source "/x/Drums/" with no destination folder gives ("/x/Drums", "/x"); with "/out/"
// given, it gives ("/x/Drums", "/out").
std::vector<PackPair> packPairs(const std::vector<fs::path>& sources, const std::optional<fs::path>& destinationFolder)
{
    std::vector<PackPair> pairs;
    pairs.reserve(sources.size());
    for (const fs::path& given : sources) {
        const fs::path source = withoutTrailingSeparator(given);
        pairs.emplace_back(source, withoutTrailingSeparator(destinationFolder ? *destinationFolder : source.parent_path()));
    }
    return pairs;
}

fs::path packArchivePath(const PackPair& pair, const std::string& extension)
{
    // A folder keeps its whole name, so "Kit.v2" stays "Kit.v2"; a file loses its last extension,
    // so "/x/Kit.zip" with extension ".ext" becomes "/x/Kit.ext".
    const std::string name =
        typeOfPath(pair.first) == Type::Folder ? pair.first.filename().string() : pair.first.stem().string();
    return pair.second / (name + extension);
}

void pack(Type type, const std::vector<PackPair>& pairs, Verbose verbose, const std::shared_ptr<Progress>& progress,
          const std::shared_ptr<PackThreadContext>& context)
{
    gs::plat::setCurrentThreadName("pack-archive");
    const WorkerEnd end{progress.get(), context.get()};
    const bool notes = verbose == Verbose::Notes;
    // The total is the number of pairs; each pair advances the current count by one before any of
    // its checks, failed pairs included.
    progress->setTotal(static_cast<std::int32_t>(pairs.size()));
    std::int32_t count = 0;
    for (const auto& [source, destinationFolder] : pairs) {
        try {
            // A cancel ends the remaining pairs, whereas every other failure skips only the
            // current pair.
            if (context->isCancelled()) {
                packLine("pack: cancelled before '{}'", source.string());
                break;
            }
            progress->setCurrent(++count);
            std::unique_ptr<Writer> writer = makeWriter(type);
            if (!writer) {
                packLine("ERROR: pack failed, no writer for '{}'.", source.string());
                continue;
            }
            const fs::path archivePath = packArchivePath({source, destinationFolder}, writer->getExtension());
            const std::string display = archivePath.stem().string();
            progress->setLastMessage(fmt::format("preparing packing '{}'", display));

            std::unique_ptr<Reader> reader;
            // Zip, SoundSet and Locale sources all read through the ZIP reader; None leaves the
            // reader null.
            switch (typeOfPath(source)) {
            case Type::Folder: reader = std::make_unique<DIR::Reader>(); break;
            case Type::Zip:
            case Type::SoundSet:
            case Type::Locale: reader = std::make_unique<ZIP::Reader>(); break;
            case Type::None: break;
            }
            if (!reader) {
                packLine("ERROR: pack failed, source dir '{}' has not archive format or doesn't exists.", source.string());
                continue;
            }
            std::error_code error;
            // The destination folder must already exist; it is not created here.
            if (!fs::is_directory(destinationFolder, error)) {
                packLine("ERROR: pack failed, destination dir '{}' doesn't exists.", destinationFolder.string());
                continue;
            }
            packLine("packing '{}' into '{}'", source.string(), archivePath.string());
            if (!reader->load(source, Reader::RootPathType::ContentOnly)) {
                packLine("ERROR: pack failed, could not load source file list for '{}'.", source.string());
                continue;
            }

            // symlink_status makes a dangling link at the archive path count as existing.
            const bool exists = fs::symlink_status(archivePath, error).type() != fs::file_type::not_found;
            if (exists) {
                // askPackOverwrite replaces Ask with Replace or Skip (Skip when there is no
                // askReplace or no "Replace" answer), so the choice also holds for later pairs.
                if (context->overwriteMode == ThreadContext::Ask) {
                    PackThreadContext* asked = context.get();
                    const std::string place = archivePath.string();
                    context->runOnMainThread([asked, place] { askPackOverwrite(*asked, place); });
                }
                // Stop and Skip both skip only this pair; the loop goes on.
                if (context->overwriteMode == ThreadContext::Skip || context->overwriteMode == ThreadContext::Stop) {
                    packLine("ERROR: pack failed, destination archive '{}' already exists.", archivePath.string());
                    progress->setLastMessage(fmt::format("packing '{}' aborted", display));
                    continue;
                }
                if (notes) packLine("pack: '{}' already exists, will remove.", archivePath.string());
            }

            // Written under a hidden name first: the old archive goes only for a complete new one.
            // The name is claimed until the partial archive is gone (declared first, let go last).
            removeStaleTemporaries(destinationFolder);
            const gs::plat::fsevents::TemporaryClaim claim(destinationFolder.string(), archivePath.filename().string());
            const fs::path temporary = claim.path();
            RemoveUnlessKept partial{temporary};
            // When the claim or open fails, the path is cleared so nothing is removed at that
            // name.
            if (!claim.valid() || !writer->open(temporary)) {
                partial.path.clear();
                packLine("ERROR: pack failed, writer could not create archive at '{}'.", archivePath.string());
                continue;
            }
            progress->setLastMessage(fmt::format("packing '{}'", display));
            std::string failure;
            std::size_t contentFiles = 0;
            // An exception from writing becomes failure text, so the discard and message below
            // still run.
            try {
                failure = writeEntries(*reader, *writer, archivePath, verbose, *progress, *context, contentFiles);
            } catch (const std::exception& exception) {
                failure = exception.what();
            }
            // Files left out are named in the end line; an archive that would hold none of the
            // source's files is no pack of it.
            const std::string leftOut = reader->getSkippedCount() > 0 ? leftOutSummary(*reader) : std::string();
            // Example: a folder whose 3 files all exceed the size limit gives contentFiles 0 and
            // fails with "nothing of '…' packed, 3 files left out: …".
            if (failure.empty() && !leftOut.empty() && contentFiles == 0)
                failure = fmt::format("nothing of '{}' packed, {}", source.string(), leftOut);
            if (failure.empty() && !fs::is_regular_file(temporary, error)) {
                // libzip writes no file for an archive without entries.
                failure = fmt::format("nothing to pack in '{}'", source.string());
            }
            if (!failure.empty()) {
                // After the discard, `partial` removes the temporary when this pair's scope ends.
                writer->discard();
                packLine("ERROR: pack failed, {}.", failure);
                progress->setLastMessage(leftOut.empty() ? fmt::format("packing '{}' aborted", display)
                                                         : fmt::format("packing '{}' aborted, {}", display, leftOut));
                continue;
            }
            // The old archive goes to the Trash only now, with the new one complete; if that
            // fails, the temporary is removed and the old archive stays.
            if (exists) {
                const gs::plat::TrashResult trashed = gs::plat::moveToTrash(archivePath.string());
                if (!trashed.moved) {
                    packLine("ERROR: pack failed, could not move '{}' to the Trash: {}", archivePath.string(),
                             trashed.error);
                    progress->setLastMessage(fmt::format("packing '{}' aborted", display));
                    continue;
                }
            }
            // The move takes native strings, so the bytes of the path reach boost::filesystem
            // unconverted.
            if (!GS_FilesystemSupport::move(boost::filesystem::path(temporary.native()),
                                            boost::filesystem::path(archivePath.native()))) {
                packLine("ERROR: pack failed, writer could not create archive at '{}'.", archivePath.string());
                progress->setLastMessage(fmt::format("packing '{}' aborted", display));
                continue;
            }
            // Released so that the finished archive, now at archivePath, is not removed.
            partial.path.clear();
            gs::plat::fsevents::noteOwnWrite(archivePath.string());
            if (!leftOut.empty()) {
                packLine("soundset '{}' packed, {}.", archivePath.string(), leftOut);
                progress->setLastMessage(fmt::format("soundset '{}' packed, {}", display, leftOut));
            } else {
                if (notes) packLine("soundset '{}' packed.", archivePath.string());
                progress->setLastMessage(fmt::format("soundset '{}' packed", display));
            }
        } catch (const std::exception& failure) {
            // A folder that changes while it is listed, memory: this pair fails, the next is packed.
            packLine("ERROR: pack failed, {}.", failure.what());
        }
    }
}

// Any failure before pack is reached builds its own WorkerEnd, so the job ends in every case.
void packFolders(Type type, const std::vector<fs::path>& sources, const std::optional<fs::path>& destinationFolder,
                 Verbose verbose, const std::shared_ptr<Progress>& progress,
                 const std::shared_ptr<PackThreadContext>& context)
{
    // prepareDestinationDirectory creates a missing folder and fails when the path is not a
    // directory afterwards.
    if (destinationFolder && !prepareDestinationDirectory(*destinationFolder)) {
        const WorkerEnd end{progress.get(), context.get()};
        return;
    }
    std::vector<PackPair> pairs;
    try {
        // packPairs can throw, for example on allocation; this is then reported as a single pack
        // failure.
        pairs = packPairs(sources, destinationFolder);
    } catch (const std::exception& failure) {
        packLine("ERROR: pack failed, {}.", failure.what());
        const WorkerEnd end{progress.get(), context.get()};
        return;
    }
    pack(type, pairs, verbose, progress, context);
}

}  // namespace GS_FileArchive
