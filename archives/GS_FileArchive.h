#pragma once
// Sound-set archives: folders and ZIP files read through one reader face, ZIP archives written,
// and the small classifications every sound-set operation shares. A folder is an unpacked sound
// set when it holds "config.json".
//
// Archives are outside input. The readers enforce the limits of GS_ArchiveLimits.h: entries that
// are links, encrypted, compressed in a way libzip cannot undo or unsafely named (names are taken
// as stored, never converted from another code page) are left out with a log line and counted, the
// first few kept by name (getLeftOut); an archive with two entries of one name, too many entries or
// too many declared bytes is refused at load, so that checking a set and installing it always see
// the same files; content is read in pieces, never by a declared size, and always to its end, so
// that libzip checks its CRC. Jobs reach entries through the listing, never by a search of it, and
// stream them to disk, so that time grows with the entry count and memory stays bounded whatever
// the entries' sizes. Results are booleans, null pointers and log lines, never exceptions of their
// own; the folder reader's walk lets file-system errors through to its caller.
//
// THREADS: a reader or writer belongs to one thread at a time and holds no lock; libzip handles
// are never shared. A Progress record is written by the one worker that owns it and read by the
// editor (its fields are atomic words; the message text is guarded by its own lock).

#include "GlimmersetFrame/GS_FileView.h"
#include "archives/GS_ArchiveLimits.h"
#include "archives/GS_UserDataMixIn.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct zip;
struct zip_source;

namespace GS_FileArchive {

// The kind of an archive path.
enum class Type : int { None = 0, Folder = 1, Zip = 2, SoundSet = 3, Locale = 4 };

// Folder for an existing folder, whatever its name (a file-system error counts as no folder);
// else by the extension, compared exactly: ".nolt-locale", ".nolt-soundset", ".zip"; else None.
// A file need not exist.
Type typeOfPath(const std::filesystem::path& path);

class Writer;
// A new ZIP writer for Zip, SoundSet and Locale; null for None and Folder.
std::unique_ptr<Writer> makeWriter(Type type);

class Reader;
// A new reader for what is at `path`: a ZIP reader for Zip, SoundSet and Locale, a folder
// reader for Folder; null for None.
std::unique_ptr<Reader> makeReader(const std::filesystem::path& path);

// True when the folder at `path` holds a file "config.json"; false for anything else,
// including a path that does not exist or cannot be examined.
bool hasConfigFile(const std::filesystem::path& path);

// True for what installation leaves alone: a ".json" extension, any part beginning with ".",
// or "__MACOSX" as the first part.
bool isSkippedPath(const std::filesystem::path& path);

// NKS preview archives carry no manifest: "<module>_NKS_Previews.zip", every entry below the
// folder ".previews", whose content goes to the module's NKS preview folder.
inline constexpr const char* nksPreviewFolderName = ".previews";
// True when the file name of `path` ends in "_NKS_Previews.zip", whatever stands before it.
bool hasNksPreviewArchiveName(const std::filesystem::path& path);
// True when the loaded `reader` (its whole listing, not the manifest alone) is the NKS preview
// archive of `module`: its file name is exactly the module's name followed by
// "_NKS_Previews.zip", it has entries, and the first part of every one is ".previews". Else
// false with the reason in `why` when given.
bool isNksPreviewArchive(const Reader& reader, const std::string& module, std::string* why = nullptr);

// The reader's manifest title when it is a text; else (missing, or of another type) the file
// name of its path, extension included.
std::string soundSetName(const Reader& reader);

// The entries a reader left out at load: every one counted, the first few kept with the reason,
// so that a job can say which and why without holding a name per entry of a hostile archive.
class LeftOutEntries {
public:
    struct Item {
        std::string name;  // as a log shows it
        std::string why;
    };
    static constexpr std::size_t kNamed = 3;

    void note(std::string name, std::string why)
    {
        if (items.size() < kNamed) items.push_back({std::move(name), std::move(why)});
        ++total;
    }
    void clear()
    {
        items.clear();
        total = 0;
    }
    std::size_t count() const { return total; }
    // The first kNamed of them, in the order they were met.
    const std::vector<Item>& named() const { return items; }

private:
    std::vector<Item> items;
    std::size_t total = 0;
};

// Lists the entries of a folder or of a ZIP archive, hands out the bytes of one and copies one
// to a new file.
class Reader : public GS_UserDataMixIn {
public:
    struct Entry {
        std::filesystem::path path;          // "/"-separated, relative to the base, no trailing "/"
        std::uint64_t size = 0;              // 0 for a folder
        std::uint64_t compressedSize = 0;    // equal to size in a folder reader
        std::uint32_t crc = 0;               // zlib's CRC-32 of the content, when hasCrc
        bool hasCrc = false;                 // a ZIP entry's; a folder's files carry none
        bool isDirectory = false;
        std::uint64_t index = 0;             // the ZIP reader's archive index
    };
    // ContentOnly: names relative to the root. WithRoot: relative to the root's parent, the root
    // listed first under its own name. The ZIP reader ignores it.
    enum class RootPathType : int { ContentOnly = 0, WithRoot = 1 };
    // True for an item to leave out; asked with the item's full path (folders) or stored name
    // (ZIP).
    using SkipFilter = std::function<bool(const std::filesystem::path&)>;

    explicit Reader(const Limits& limits = kDefaultLimits) : limits(limits) {}
    virtual ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Lists the entries of `root`, then reads its manifest. False when no listing could be
    // made; the listing is then empty.
    virtual bool load(const std::filesystem::path& root, RootPathType rootType = RootPathType::ContentOnly,
                      const SkipFilter& skip = {}) = 0;
    virtual bool close() = 0;
    std::filesystem::path getPath() const { return path; }
    const std::vector<Entry>& getEntries() const { return entries; }
    // The first entry of that name, compared part by part; null when none. A search of the
    // whole listing: jobs that go through the entries hand the entries themselves to the
    // operations below.
    const Entry* findEntry(const std::filesystem::path& name) const;

    // Receives an entry's content piece by piece, in order; false stops the reading.
    using PieceSink = std::function<bool(const char* data, std::size_t size)>;
    // The largest piece a sink is handed: what of an entry is held while it streams.
    static constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

    // The whole content of one entry, found by its name (a ZIP reader's only among the listed
    // ones, by a search; a folder reader's any file below its base); null when it cannot be had
    // (logged). An empty entry gives an empty buffer.
    virtual std::unique_ptr<GS_FileView::Buffer::Impl> loadEntry(const std::filesystem::path& name);
    // The same for a listed entry, reached without a search. Held whole in memory (a folder's
    // file mapped), so only within the limits' presetBytes for preset-like names and entryBytes
    // for others.
    virtual std::unique_ptr<GS_FileView::Buffer::Impl> loadEntry(const Entry& entry) = 0;
    // Hands the content of a listed entry to `sink` in pieces of at most kPieceBytes, read to its
    // end (so that a ZIP entry's CRC is checked) and never further than its declared size allows,
    // so that any entry streams in bounded memory. False when it could not be read whole (logged,
    // lastError set) or the sink stopped.
    virtual bool streamEntry(const Entry& entry, const PieceSink& sink) = 0;
    // Writes one entry, found by its name as loadEntry finds it, to a new file at `destination`:
    // see the operation below.
    virtual bool extractEntry(const std::filesystem::path& name, const std::filesystem::path& destination);
    // Writes a listed entry to a new file at `destination`, streamed in pieces, every write and
    // the close checked, never over anything that is there (a link included). Not synced, and
    // written in place: the jobs write into a hidden stage of their own, sync it once and move
    // it into place complete (GS_Staging.h), so a part of a file never shows where anyone looks.
    // False with lastError set when the destination exists, its folder is missing, the entry
    // cannot be read or the file cannot be written (lastError is then the system's reason); the
    // file made is removed then.
    bool extractEntry(const Entry& entry, const std::filesystem::path& destination);
    const std::string& getLastError() const { return lastError; }
    // The last extractEntry failed for want of room: the volume is full or the user's quota
    // reached. Every later entry would fail the same way.
    bool failedForRoom() const { return noRoom; }
    // Entries left out at load because they were unsafe, unreadable or too large (logged each).
    std::size_t getSkippedCount() const { return leftOut.count(); }
    const LeftOutEntries& getLeftOut() const { return leftOut; }
    const Limits& getLimits() const { return limits; }
    // The bytes of "config.json" as the last load read them for the manifest, kept for whoever
    // checks the manifest further (verification), so that it is read once; null when the source
    // has none, or it could not be read or was too large.
    const GS_FileView::Buffer::Impl* getManifestBytes() const { return manifestBytes.get(); }
    // For a look at the manifest on the editor thread: a folder reader then lists and reads only
    // its "config.json"; a ZIP reader still checks its whole directory but keeps only the
    // manifest's entry.
    void setManifestOnly(bool on) { manifestOnly = on; }

protected:
    // Reads the manifest "config.json" into the user data (GS_Manifest.h); called at the end of
    // every successful load. A manifest larger than the limits' configBytes is refused unread.
    void loadConfig();
    // The largest entry `name` may be when held in memory.
    std::uint64_t memoryCap(const std::filesystem::path& name) const;
    // The buffer pieces are read into, kPieceBytes long, made once per reader.
    char* pieceBuffer();
    // False with lastError set when something is at `destination` or its folder is missing.
    bool destinationFree(const std::filesystem::path& destination);

    std::filesystem::path path;
    std::vector<Entry> entries;
    std::string lastError;
    LeftOutEntries leftOut;
    Limits limits;
    bool manifestOnly = false;

private:
    std::unique_ptr<char[]> pieces;
    std::unique_ptr<GS_FileView::Buffer::Impl> manifestBytes;
    bool noRoom = false;
};

namespace DIR {

// A folder on disk read as an archive. Listing reads no file, so its entries carry no CRC; a
// file is read only when asked for. A link is listed only when its target lies inside the root, under the
// link's own name; links to folders are not entered.
class Reader final : public GS_FileArchive::Reader {
public:
    using GS_FileArchive::Reader::Reader;
    bool load(const std::filesystem::path& root, RootPathType rootType = RootPathType::ContentOnly,
              const SkipFilter& skip = {}) override;
    bool close() override { return true; }
    using GS_FileArchive::Reader::extractEntry;
    // Any file below the base, listed or not, mapped.
    std::unique_ptr<GS_FileView::Buffer::Impl> loadEntry(const std::filesystem::path& name) override;
    std::unique_ptr<GS_FileView::Buffer::Impl> loadEntry(const Entry& entry) override { return loadEntry(entry.path); }
    // Reads the file to its end, at most the limits' entryBytes.
    bool streamEntry(const Entry& entry, const PieceSink& sink) override;
    // Any file below the base, listed or not.
    bool extractEntry(const std::filesystem::path& name, const std::filesystem::path& destination) override;
    std::filesystem::path getBasePath() const { return basePath; }

private:
    // The file of entry `name` below the base, or empty when the name could leave it.
    std::filesystem::path sourceOf(const std::filesystem::path& name) const;

    std::filesystem::path basePath;
    std::filesystem::path rootPath;  // the root in canonical form; links must stay below it
};

}  // namespace DIR

namespace ZIP {

class EntryReading;

// A ZIP archive opened through libzip.
class Reader final : public GS_FileArchive::Reader {
public:
    using GS_FileArchive::Reader::Reader;
    ~Reader() override;
    bool load(const std::filesystem::path& root, RootPathType rootType = RootPathType::ContentOnly,
              const SkipFilter& skip = {}) override;
    // False when none is open or libzip's close fails (the archive then stays open). The
    // listing stays.
    bool close() override;
    using GS_FileArchive::Reader::loadEntry;
    std::unique_ptr<GS_FileView::Buffer::Impl> loadEntry(const Entry& entry) override;
    bool streamEntry(const Entry& entry, const PieceSink& sink) override;
    // A listed entry opened for a caller that asks for its content piece by piece (GS_ZipArchive.h);
    // null when none is open or the entry cannot be opened (logged).
    std::unique_ptr<EntryReading> openEntry(const Entry& entry);

private:
    // Lists the open archive; false when it must be refused whole.
    bool list(const SkipFilter& skip);

    zip* archive = nullptr;
};

}  // namespace ZIP

// Creates a new archive and adds entries to it. Everything is written by the one close.
class Writer : public GS_UserDataMixIn {
public:
    // Told how much of the archive the close has written (0 to 1); answering true cancels the
    // close, which then fails like any other.
    using CloseWatch = std::function<bool(double written)>;

    virtual ~Writer();
    virtual bool open(const std::filesystem::path& archivePath) = 0;
    virtual bool close() = 0;
    // Drops the open archive without writing it: nothing of it stays on disk and it no longer
    // refers to any bytes it was given.
    virtual void discard() = 0;
    virtual bool addFileFromMemory(const std::string& name, const void* data, std::uint64_t size, bool overwrite) = 0;
    virtual bool addFileFromBytes(const std::string& name, const std::vector<char>& bytes, bool overwrite) = 0;
    virtual bool addFileFromBuffer(const std::string& name, const std::unique_ptr<GS_FileView::Buffer::Impl>& buffer,
                                   bool overwrite) = 0;
    virtual bool addFileFromPath(const std::string& name, const std::filesystem::path& source, bool overwrite) = 0;
    virtual bool addDirectory(const std::string& name) = 0;
    virtual std::string getExtension() const = 0;
    std::filesystem::path getPath() const { return path; }
    // Watches the closes of this writer from now on; an empty watch ends the watching.
    void watchClose(CloseWatch watch) { closeWatch = std::move(watch); }

protected:
    std::filesystem::path path;
    CloseWatch closeWatch;
};

namespace ZIP {

class ArchiveFile;

// Writes a ZIP archive through libzip, all at once when it is closed. Bytes given in memory are
// not copied: they must stay valid until the close, or until discard. Files added by path are
// read only by the close, each opened while it is written and closed before the next, so that
// neither memory nor descriptors grow with the number of files. An archive without entries is
// not written at all (libzip's close creates no file for it).
class Writer final : public GS_FileArchive::Writer {
public:
    explicit Writer(std::string extension);
    // Closes a still open archive; when that fails the archive is discarded (logged).
    ~Writer() override;
    // A new archive at a path where nothing exists yet.
    bool open(const std::filesystem::path& archivePath) override;
    // Writes the archive into a hidden temporary beside it and moves that into place, replacing
    // nothing. False when none is open, or when writing failed (nothing is left of the write):
    // the archive then stays open with its entries, for another close or a discard.
    bool close() override;
    void discard() override;
    bool addFileFromMemory(const std::string& name, const void* data, std::uint64_t size, bool overwrite) override;
    bool addFileFromBytes(const std::string& name, const std::vector<char>& bytes, bool overwrite) override;
    bool addFileFromBuffer(const std::string& name, const std::unique_ptr<GS_FileView::Buffer::Impl>& buffer,
                           bool overwrite) override;
    // Adds the file at `source` under `name`, read by the close. The nearest folder or file
    // that exists at or above `source` decides who reads it: a regular file is read from its
    // folder (a link followed); below a ZIP archive of one of the three kinds, `source` names
    // an entry of that archive ("Sets/Pads.zip/Presets/a.qvp"), read piece by piece through a
    // ZIP reader that stays open until the close. False with a line when nothing can read `source` (the path
    // is empty, or lies inside a file that is no archive) or when the file or entry cannot be
    // had.
    bool addFileFromPath(const std::string& name, const std::filesystem::path& source, bool overwrite) override;
    bool addDirectory(const std::string& name) override;
    std::string getExtension() const override { return extension; }

private:
    struct SourceArchive;
    // Checks `name` for an entry of ours; false with a line when it is refused.
    bool acceptsName(const std::string& name) const;
    // Adds `source` (taken over, freed on failure) as the file `name`.
    bool addSource(const std::string& name, zip_source* source, bool overwrite);
    // The source of the entry `entryName` of the archive at `archivePath`, or null.
    zip_source* archivedSource(const std::filesystem::path& archivePath, const std::filesystem::path& entryName);
    // Frees what the sources of the open archive referred to, once libzip has let them go.
    void dropSourceArchives();

    zip* archive = nullptr;
    std::string extension;
    std::unique_ptr<ArchiveFile> file;  // what the open archive is written to
    double closeWritten = 0.0;          // the part of the archive a close has written
    // The archives that entries added by path are read from, each opened once.
    std::map<std::filesystem::path, std::unique_ptr<SourceArchive>> sourceArchives;
};

}  // namespace ZIP

// How far a sound-set worker has come. Held by a shared reference that message kArchiveProgress hands to
// the controls which show it, so the record outlives whichever side lets go first. The
// percentage and the item count are independent: an install counts its sets while the
// percentage runs over the operations of one. Values are stored as given; readers clamp what
// they show.
class Progress {
public:
    // The worker's last status text; empty before the first.
    std::string getLastMessage() const;
    // The workers use 0 to 100; any value, also one that is not finite, is returned unchanged.
    float getProgress() const { return percent.load(); }
    bool isAborted() const { return aborted.load(); }
    // The item the worker is at, of how many.
    std::int32_t getCurrent() const { return current.load(); }
    std::int32_t getTotal() const { return total.load(); }

    void setLastMessage(std::string text);
    void setProgress(float value) { percent.store(value); }
    void setCurrent(std::int32_t value) { current.store(value); }
    void setTotal(std::int32_t value) { total.store(value); }
    // The item `done` of `all`, both at once.
    void setCount(std::int32_t done, std::int32_t all)
    {
        current.store(done);
        total.store(all);
    }
    // The worker has ended; stays set, and later setters still store their values.
    void abort() { aborted.store(true); }

private:
    mutable std::mutex messageLock;
    std::string lastMessage;
    std::atomic<float> percent{0.0f};
    std::atomic<std::int32_t> current{0};
    std::atomic<std::int32_t> total{0};
    std::atomic<bool> aborted{false};
};

}  // namespace GS_FileArchive
