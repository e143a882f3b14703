#include "archives/GS_FileArchive.h"
#include "archives/GS_SafeNames.h"
#include "archives/GS_ZipArchive.h"

#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>
#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

namespace GS_FileArchive::ZIP {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadChunk = 64 * 1024;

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
                samePath(name, std::string_view(names).substr(slot.offset, slot.length)))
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

    // True when the two names are equal once every run of "/" counts as one.
    static bool samePath(std::string_view a, std::string_view b)
    {
        std::size_t i = 0, j = 0;
        for (;;) {
            while (i > 0 && i < a.size() && a[i] == '/' && a[i - 1] == '/') ++i;
            while (j > 0 && j < b.size() && b[j] == '/' && b[j - 1] == '/') ++j;
            if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
            if (a[i++] != b[j++]) return false;
        }
    }

    std::vector<Slot> slots;
    std::string names;
    std::string single;  // a name with its runs of "/" made single, for its hash
};

}  // namespace

Reader::~Reader()
{
    if (archive != nullptr) close();
}

bool Reader::load(const fs::path& root, RootPathType, const SkipFilter& skip)
{
    entries.clear();
    skippedCount = 0;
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
    std::uint64_t total = 0;
    const auto leaveOut = [this](const std::string& name, const std::string& why) {
        logZipLine(fmt::format("ERROR: archive {}: skipped entry {} - {}.", path.string(), name, why));
        ++skippedCount;
    };
    std::string why;
    std::string name;
    for (zip_int64_t index = 0; index < count; ++index) {
        if (index + 1 < count)
            if (const char* next = zip_get_name(archive, static_cast<zip_uint64_t>(index + 1), 0)) names.prefetch(next);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            continue;
        if (skip && skip(fs::path(stat.name))) continue;
        // The one copy of the name: it becomes the entry's path.
        name.assign(stat.name);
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

std::unique_ptr<GS_FileView::Buffer::Impl> Reader::loadEntry(const fs::path& name)
{
    const Entry* entry = findEntry(name);
    if (entry == nullptr || archive == nullptr) return nullptr;
    zip_file_t* file = zip_fopen_index(archive, entry->index, 0);
    if (file == nullptr) {
        logZipLine(fmt::format("ERROR: Can't open file {} in zip archive `{}'", name.string(), path.string()));
        return nullptr;
    }
    // Never by the declared size: the directory may lie in either direction. One byte past the
    // smaller of the two limits is enough to refuse; reading on to the end lets libzip check the
    // CRC, which it does only there.
    const std::uint64_t limit = std::min(entry->size, memoryCap(name));
    std::vector<char> bytes;
    std::uint64_t length = 0;
    std::string readError;
    for (;;) {
        if (bytes.size() < length + kReadChunk) bytes.resize(std::min<std::uint64_t>(length + kReadChunk, limit + 1));
        const std::uint64_t room = bytes.size() - length;
        if (room == 0) break;
        const zip_int64_t read = zip_fread(file, bytes.data() + length, room);
        if (read < 0) {
            readError = zip_file_strerror(file);
            break;
        }
        if (read == 0) break;
        length += static_cast<std::uint64_t>(read);
    }
    const int closed = zip_fclose(file);
    if (length > limit && entry->size > limit) {
        logZipLine(fmt::format("ERROR: while loading file {} in zip archive `{}'. Entry larger than {} bytes.",
                               name.string(), path.string(), limit));
        return nullptr;
    }
    if (length != entry->size) {
        logZipLine(fmt::format("ERROR: while loading file {} in zip archive `{}'. Decompressed lenght is {} but expected {}.",
                               name.string(), path.string(), length, entry->size));
        return nullptr;
    }
    if (!readError.empty() || closed != 0) {
        logZipLine(fmt::format("ERROR: while closing file {} in zip archive `{}': {}.", name.string(), path.string(),
                               readError.empty() ? errorText(closed) : readError));
        return nullptr;
    }
    return std::make_unique<GS_FileView::Buffered::Impl>(std::move(bytes), length);
}

}  // namespace GS_FileArchive::ZIP
