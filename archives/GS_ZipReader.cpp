#include "archives/GS_FileArchive.h"
#include "archives/GS_SafeNames.h"
#include "archives/GS_ZipArchive.h"

#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace GS_FileArchive::ZIP {

namespace {

namespace fs = std::filesystem;

void logZipLine(const std::string& line) { GS_STD::printf("%s\n", line.c_str()); }

std::string errorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The stored name as listed, in place: backslashes as "/", and without the "/" that ends a
// stored folder entry.
void makeListedName(std::string& name, std::uint64_t size)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    if (size == 0 && name.size() > 1 && name.back() == '/') name.pop_back();
}

// The listed names of one archive, for refusing a name stored twice. Names equal as paths
// collide: a doubled "/" counts as one. An open-addressed table made once for the archive's
// entry count, over one buffer that holds every name end to end, so that listing a large
// archive allocates nothing per entry here, and a listing that keeps only some entries (the
// manifest alone) still sees every name.
class ListedNames {
public:
    explicit ListedNames(std::uint64_t count)
    {
        std::size_t size = 16;
        while (size < count * 2) size *= 2;
        slots.assign(size, Slot{});
    }

    // Starts fetching the slot that `name` will be looked up in. The table of a large archive is
    // larger than the caches: fetched while the entry before is checked, the slot is there when
    // the name is added.
    void prefetch(std::string_view name) { __builtin_prefetch(&slots[pathHash(name) & (slots.size() - 1)]); }

    // False when a name equal as a path to `name` was added before; else remembers `name`.
    bool add(std::string_view name)
    {
        const std::uint64_t hash = pathHash(name);
        for (std::size_t i = hash & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1)) {
            Slot& slot = slots[i];
            if (slot.length == 0) {
                slot = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(name.size()), names.size()};
                names.append(name);
                return true;
            }
            if (slot.hashBits == static_cast<std::uint32_t>(hash >> 32) &&
                sameEntryName(name, std::string_view(names).substr(slot.offset, slot.length)))
                return false;
        }
    }

private:
    struct Slot {
        std::uint32_t hashBits = 0;
        std::uint32_t length = 0;  // 0 for a free slot: listed names are never empty
        std::uint64_t offset = 0;  // of the name in `names`
    };

    // The hash of the name with every run of "/" as one "/". Most names have no run and are
    // hashed as they are, a word at a time.
    std::uint64_t pathHash(std::string_view name)
    {
        if (name.find("//") == std::string_view::npos) return std::hash<std::string_view>{}(name);
        single.clear();
        for (const char c : name)
            if (c != '/' || single.empty() || single.back() != '/') single.push_back(c);
        return std::hash<std::string_view>{}(single);
    }

    std::vector<Slot> slots;
    std::string names;
    std::string single;  // a name with its runs of "/" made single, for its hash
};

// The central directory as stored, read a second time beside libzip for two facts libzip does
// not hand out: the bytes of names that hold a NUL (libzip turns such a byte into a blank before
// anyone sees the name), and where each entry's local record lies, so that entries which share
// stored bytes are found (many directory records over one record of deflated zeros would write
// its content once for each). Nothing is trusted of it that libzip did not see the same way: a
// directory counts only when it holds as many records as libzip found, with libzip's name at
// every index. Where the end of the file holds more than one end record whose directory passes,
// each is read, since libzip may have taken any of them.
class StoredDirectory {
public:
    StoredDirectory(zip* archive, const fs::path& path, std::uint64_t count)
    {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return;
        readAll(file, archive, count);
        ::close(file);
    }

    // False when no directory in the file reads as libzip read it: nothing else here holds then.
    bool readable() const { return matched; }

    // Two entries (archive indices) whose local records, header and data, overlap: one record
    // named by two directory records, or data running into another record. None when each entry
    // has bytes of its own.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> sharedData() const { return shared; }

    // An entry (archive index) whose local record, header or data, reaches into the central
    // directory or past it: it would hand out directory records as its content. None when every
    // record ends before the directory begins.
    std::optional<std::uint64_t> dataInDirectory() const { return intoDirectory; }

    // True when entry `index` has a NUL in its stored name (libzip lists it with a blank there).
    bool heldNul(std::uint64_t index) const { return std::binary_search(nulIndices.begin(), nulIndices.end(), index); }

private:
    // Bytes of the file through a window that is read again wherever a request falls outside it.
    class Window {
    public:
        Window(int file, std::uint64_t size) : file(file), size(size) {}
        // The `length` bytes at `offset`, read with up to `ahead` more; null past the end of the
        // file or when it cannot be read.
        const unsigned char* at(std::uint64_t offset, std::size_t length, std::size_t ahead)
        {
            if (offset >= start && offset - start <= bytes.size() && length <= bytes.size() - (offset - start))
                return bytes.data() + (offset - start);
            if (offset > size || length > size - offset) return nullptr;
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(length, ahead), size - offset)));
            start = offset;
            if (readAt(file, offset, bytes.data(), bytes.size())) return bytes.data();
            bytes.clear();
            return nullptr;
        }

    private:
        int file;
        std::uint64_t size;
        std::uint64_t start = 0;
        std::vector<unsigned char> bytes;
    };

    static std::uint64_t le(const unsigned char* at, int bytes)
    {
        std::uint64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
        return value;
    }

    static bool readAt(int file, std::uint64_t offset, unsigned char* into, std::size_t size)
    {
        for (std::size_t done = 0; done < size;) {
            const ssize_t got = ::pread(file, into + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

    void readAll(int file, zip* archive, std::uint64_t count)
    {
        struct stat status {};
        if (::fstat(file, &status) != 0 || status.st_size < 22) return;
        const auto size = static_cast<std::uint64_t>(status.st_size);
        const std::uint64_t tailStart = size - std::min<std::uint64_t>(size, 22 + 0xFFFF);
        std::vector<unsigned char> tail(size - tailStart);
        if (!readAt(file, tailStart, tail.data(), tail.size())) return;
        Window window(file, size);
        for (std::size_t end = tail.size() - 22 + 1; end-- > 0 && !shared && !intoDirectory;) {
            if (le(&tail[end], 4) != 0x06054b50) continue;
            std::vector<std::uint64_t> offsets;
            std::uint64_t directoryAt = 0;
            if (!readDirectory(window, tail, end, archive, count, offsets, directoryAt)) continue;
            matched = true;
            findSharedData(window, archive, size, offsets, directoryAt);
        }
    }

    // Reads the directory of the end record at `end` of `tail`: where it begins, the local record
    // offset of every entry, and the names that hold a NUL. False when it does not read as libzip
    // read it.
    bool readDirectory(Window& window, const std::vector<unsigned char>& tail, std::size_t end, zip* archive,
                       std::uint64_t count, std::vector<std::uint64_t>& offsets, std::uint64_t& directoryAt)
    {
        std::uint64_t entryCount = le(&tail[end + 10], 2);
        directoryAt = le(&tail[end + 16], 4);
        // A 64-bit end record, named by the locator just before the end record, holds the figures.
        if (end >= 20 && le(&tail[end - 20], 4) == 0x07064b50) {
            const unsigned char* record = window.at(le(&tail[end - 20 + 8], 8), 56, 56);
            if (record == nullptr || le(record, 4) != 0x06064b50) return false;
            entryCount = le(record + 32, 8);
            directoryAt = le(record + 48, 8);
        }
        if (entryCount != count) return false;

        // Records are read through a window of the directory.
        constexpr std::size_t kAhead = std::size_t{1} << 20;
        std::vector<std::uint64_t> nul;
        offsets.reserve(static_cast<std::size_t>(count));
        std::uint64_t at = directoryAt;
        for (std::uint64_t index = 0; index < count; ++index) {
            const unsigned char* record = window.at(at, 46, kAhead);
            if (record == nullptr || le(record, 4) != 0x02014b50) return false;
            const std::size_t nameLength = le(record + 28, 2);
            const std::size_t extraLength = le(record + 30, 2);
            const std::size_t recordLength = 46 + nameLength + extraLength + le(record + 32, 2);
            record = window.at(at, recordLength, kAhead);
            if (record == nullptr) return false;
            const char* stored = reinterpret_cast<const char*>(record + 46);
            const char* listed = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
            if (listed == nullptr || std::strlen(listed) != nameLength) return false;
            for (std::size_t i = 0; i < nameLength; ++i)
                if (listed[i] != (stored[i] == '\0' ? ' ' : stored[i])) return false;
            if (std::memchr(stored, '\0', nameLength) != nullptr) nul.push_back(index);
            offsets.push_back(localOffset(record, record + 46 + nameLength, extraLength));
            at += recordLength;
        }
        std::vector<std::uint64_t> both;
        std::set_union(nulIndices.begin(), nulIndices.end(), nul.begin(), nul.end(), std::back_inserter(both));
        nulIndices = std::move(both);
        return true;
    }

    // The local record offset of a directory record, from its 64-bit extra field where the
    // record holds the escape value, as libzip reads it.
    static std::uint64_t localOffset(const unsigned char* record, const unsigned char* extra, std::size_t extraLength)
    {
        const std::uint64_t offset = le(record + 42, 4);
        if (offset != 0xFFFFFFFF) return offset;
        for (std::size_t at = 0; at + 4 <= extraLength;) {
            const std::uint64_t id = le(extra + at, 2);
            const std::size_t length = le(extra + at + 2, 2);
            if (at + 4 + length > extraLength) break;
            if (id == 0x0001) {
                std::size_t field = at + 4;
                if (le(record + 24, 4) == 0xFFFFFFFF) field += 8;  // the size comes first
                if (le(record + 20, 4) == 0xFFFFFFFF) field += 8;  // then the compressed size
                return field + 8 <= at + 4 + length ? le(extra + field, 8) : offset;
            }
            at += 4 + length;
        }
        return offset;
    }

    // Each entry's local record runs from its header to the end of its data as libzip reads it:
    // the data begins after the header's name and extra field and is as long as the directory
    // says. Taken in the order they lie in the file, a record that begins before those before it
    // have ended shares bytes with one of them, and one that ends beyond the start of the
    // directory holds some of it. A header past the end of the file is no record: libzip cannot
    // open its entry.
    void findSharedData(Window& window, zip* archive, std::uint64_t size, const std::vector<std::uint64_t>& offsets,
                        std::uint64_t directoryAt)
    {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> order;  // offset, index
        order.reserve(offsets.size());
        for (std::uint64_t index = 0; index < offsets.size(); ++index) order.emplace_back(offsets[index], index);
        std::sort(order.begin(), order.end());
        std::uint64_t reach = 0, reaching = 0;
        for (const auto& [offset, index] : order) {
            const unsigned char* header = window.at(offset, 30, 4096);
            if (header == nullptr) continue;
            if (offset < reach) {
                shared.emplace(reaching, index);
                return;
            }
            zip_stat_t stat;
            zip_stat_init(&stat);
            const std::uint64_t compressed =
                zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
            reach = offset + 30 + le(header + 26, 2) + le(header + 28, 2) + std::min(compressed, size);
            reaching = index;
            if (reach > directoryAt) {
                intoDirectory = index;
                return;
            }
        }
    }

    bool matched = false;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shared;
    std::optional<std::uint64_t> intoDirectory;
    std::vector<std::uint64_t> nulIndices;  // ascending
};

}  // namespace

Reader::~Reader()
{
    if (archive != nullptr) close();
}

bool Reader::load(const fs::path& root, RootPathType, const SkipFilter& skip)
{
    entries.clear();
    leftOut.clear();
    if (archive != nullptr) close();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(root.c_str(), 0, -1, &error);
    if (source == nullptr) {
        logZipLine(fmt::format("ERROR: Could not open archive-file {} - {}", root.string(), zip_error_strerror(&error)));
        zip_error_fini(&error);
        return false;
    }
    archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        logZipLine(fmt::format("ERROR: Could not open archive {} - {}", root.string(), zip_error_strerror(&error)));
        zip_error_fini(&error);
        zip_source_free(source);
        return false;
    }
    zip_error_fini(&error);
    path = root;
    if (!list(skip)) {
        entries.clear();
        close();
        path.clear();
        return false;
    }
    loadConfig();
    return true;
}

bool Reader::list(const SkipFilter& skip)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.entries ||
        static_cast<std::uint64_t>(count) >= std::numeric_limits<std::uint32_t>::max()) {
        logZipLine(fmt::format("ERROR: archive {} refused: more than {} entries.", path.string(), limits.entries));
        return false;
    }
    // A look at the manifest lists every entry with every check, so that the set is refused
    // then as it would be when installed, but keeps only the manifest's: a large set makes no
    // path of each of its names while a drag hovers.
    const std::string_view manifestName = soundSetKeys::manifestFileName;
    if (!manifestOnly) entries.reserve(static_cast<std::size_t>(count));
    ListedNames names(static_cast<std::uint64_t>(count));
    // Refused before any entry is looked at, so that a look at the manifest refuses it too.
    const StoredDirectory stored(archive, path, static_cast<std::uint64_t>(count));
    if (!stored.readable()) {
        logZipLine(fmt::format("ERROR: archive {} refused: its directory could not be read.", path.string()));
        return false;
    }
    const auto nameOf = [this](std::uint64_t index) {
        const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        return printableName(name != nullptr ? name : "");
    };
    if (const auto shared = stored.sharedData()) {
        logZipLine(fmt::format("ERROR: archive {} refused: entries {} and {} share their stored data.", path.string(),
                               nameOf(shared->first), nameOf(shared->second)));
        return false;
    }
    if (const auto index = stored.dataInDirectory()) {
        logZipLine(fmt::format("ERROR: archive {} refused: the stored data of entry {} runs into its directory.",
                               path.string(), nameOf(*index)));
        return false;
    }
    std::uint64_t total = 0;
    const auto leaveOut = [this](const std::string& name, const std::string& why) {
        std::string shown = printableName(name);
        logZipLine(fmt::format("ERROR: archive {}: skipped entry {} - {}.", path.string(), shown, why));
        leftOut.note(std::move(shown), why);
    };
    std::string why;
    std::string name;
    for (zip_int64_t index = 0; index < count; ++index) {
        if (index + 1 < count)
            if (const char* next = zip_get_name(archive, static_cast<zip_uint64_t>(index + 1), ZIP_FL_ENC_RAW))
                names.prefetch(next);
        // Names as stored: libzip would take a name that is not UTF-8 for code page 437 and
        // hand out the conversion, so that a name nobody could check reached the disk.
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME))
            continue;
        if (skip && skip(fs::path(stat.name))) continue;
        // The one copy of the name: it becomes the entry's path.
        name.assign(stat.name);
        // The manifest alone is kept by its exact name, which holds no blank a NUL could have become.
        if (!manifestOnly && stored.heldNul(static_cast<std::uint64_t>(index))) {
            leaveOut(name, "NUL in name");
            continue;
        }
        bool isDirectory = !name.empty() && (name.back() == '/' || name.back() == '\\');
        makeListedName(name, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0);
        if (!isSafeEntryName(name, limits, &why)) {
            leaveOut(name, why);
            continue;
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            leaveOut(name, "encrypted");
            continue;
        }
        if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0)) {
            leaveOut(name, fmt::format("compression method {} not supported", stat.comp_method));
            continue;
        }
        constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
        if ((stat.valid & kNeeded) != kNeeded) {
            leaveOut(name, "sizes or CRC unknown");
            continue;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            const mode_t type = (attributes >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                leaveOut(name, "neither a file nor a folder");
                continue;
            }
            isDirectory = isDirectory || type == S_IFDIR;
        }
        if (stat.size > limits.entryBytes) {
            leaveOut(name, fmt::format("larger than {} bytes", limits.entryBytes));
            continue;
        }
        // Checking a set and installing it must see the same files.
        if (!names.add(name)) {
            logZipLine(fmt::format("ERROR: archive {} refused: entry {} is stored twice.", path.string(), name));
            return false;
        }
        total += stat.size;
        if (total > limits.totalBytes) {
            logZipLine(fmt::format("ERROR: archive {} refused: more than {} bytes.", path.string(), limits.totalBytes));
            return false;
        }
        if (manifestOnly && name != manifestName) continue;
        entries.push_back({fs::path(std::move(name)), stat.size, stat.comp_size, stat.crc, true, isDirectory,
                           static_cast<std::uint64_t>(index)});
    }
    return true;
}

bool closeArchive(zip*& archive, std::filesystem::path& path)
{
    if (archive == nullptr) return false;
    if (zip_close(archive) != 0) {
        logZipLine(fmt::format("ERROR: Can't close zip archive `{}'", path.string()));
        return false;
    }
    archive = nullptr;
    path.clear();
    return true;
}

bool Reader::close() { return closeArchive(archive, path); }

EntryReading::EntryReading(zip* archive, const fs::path& archivePath, const Reader::Entry& entry)
    : file(zip_fopen_index(archive, entry.index, 0)), archivePath(archivePath), entry(entry)
{
    if (file == nullptr)
        logZipLine(fmt::format("ERROR: Can't open file {} in zip archive `{}'", entry.path.string(), archivePath.string()));
}

EntryReading::~EntryReading()
{
    if (file != nullptr) zip_fclose(file);
}

std::int64_t EntryReading::read(char* data, std::uint64_t room)
{
    if (ended) return 0;
    if (file == nullptr) return -1;
    // Never by the declared size: the directory may lie in either direction. One byte past it
    // is enough to refuse; reading on to the end lets libzip check the CRC, which it does only
    // there.
    const zip_int64_t read = zip_fread(file, data, std::min<std::uint64_t>(room, entry.size + 1 - length));
    if (read < 0) {
        readError = zip_file_strerror(file);
        return finish();
    }
    if (read == 0) return finish();
    length += static_cast<std::uint64_t>(read);
    return length > entry.size ? finish() : read;
}

std::int64_t EntryReading::finish()
{
    const int closed = zip_fclose(file);
    file = nullptr;
    const std::string name = entry.path.string();
    if (length != entry.size) {
        logZipLine(fmt::format("ERROR: while loading file {} in zip archive `{}'. Decompressed lenght is {} but expected {}.",
                               name, archivePath.string(), length, entry.size));
    } else if (!readError.empty() || closed != 0) {
        logZipLine(fmt::format("ERROR: while closing file {} in zip archive `{}': {}.", name, archivePath.string(),
                               readError.empty() ? errorText(closed) : readError));
    } else {
        ended = true;
        return 0;
    }
    return -1;
}

std::unique_ptr<EntryReading> Reader::openEntry(const Entry& entry)
{
    if (archive == nullptr) return nullptr;  // closed: nothing to say
    auto reading = std::make_unique<EntryReading>(archive, path, entry);
    return reading->isOpen() ? std::move(reading) : nullptr;
}

bool Reader::streamEntry(const Entry& entry, const PieceSink& sink)
{
    if (const std::unique_ptr<EntryReading> reading = openEntry(entry)) {
        char* piece = pieceBuffer();
        for (;;) {
            const std::int64_t read = reading->read(piece, kPieceBytes);
            if (read == 0) return true;
            if (read < 0) break;
            // Stopped by the sink: not read to its end, and nothing to report.
            if (!sink(piece, static_cast<std::size_t>(read))) return false;
        }
    }
    lastError = fmt::format("Could not read file '{}' from archive.", entry.path.string());
    return false;
}

std::unique_ptr<GS_FileView::Buffer::Impl> Reader::loadEntry(const Entry& entry)
{
    const std::uint64_t limit = memoryCap(entry.path);
    if (entry.size > limit) {
        logZipLine(fmt::format("ERROR: while loading file {} in zip archive `{}'. Entry larger than {} bytes.",
                               entry.path.string(), path.string(), limit));
        return nullptr;
    }
    // Grown as the bytes arrive, not reserved by a declared size.
    std::vector<char> bytes;
    const bool read = streamEntry(entry, [&bytes](const char* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
    if (!read) return nullptr;
    const std::size_t length = bytes.size();
    return std::make_unique<GS_FileView::Buffered::Impl>(std::move(bytes), length);
}

}  // namespace GS_FileArchive::ZIP
