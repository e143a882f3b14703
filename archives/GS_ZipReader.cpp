#include "archives/GS_FileArchive.h"
#include "archives/GS_SafeNames.h"
#include "archives/GS_ZipArchive.h"

#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>
#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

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

// The name as listed: backslashes as "/", and without the "/" that ends a stored folder entry.
std::string listedName(std::string stored, std::uint64_t size)
{
    std::replace(stored.begin(), stored.end(), '\\', '/');
    if (size == 0 && stored.size() > 1 && stored.back() == '/') stored.pop_back();
    return stored;
}

// The name with doubled "/" folded, so that names equal as paths collide.
std::string pathKey(const std::string& name)
{
    std::string key;
    for (char c : name)
        if (c != '/' || key.empty() || key.back() != '/') key.push_back(c);
    return key;
}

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
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.entries) {
        logZipLine(fmt::format("ERROR: archive {} refused: more than {} entries.", path.string(), limits.entries));
        return false;
    }
    std::unordered_set<std::string> names;
    std::uint64_t total = 0;
    const auto leaveOut = [this](const std::string& name, const std::string& why) {
        logZipLine(fmt::format("ERROR: archive {}: skipped entry {} - {}.", path.string(), name, why));
        ++skippedCount;
    };
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            continue;
        const std::string stored = stat.name;
        if (skip && skip(fs::path(stored))) continue;
        const std::string name = listedName(stored, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0);
        std::string why;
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
        bool isDirectory = !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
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
        if (!names.insert(pathKey(name)).second) {
            logZipLine(fmt::format("ERROR: archive {} refused: entry {} is stored twice.", path.string(), name));
            return false;
        }
        total += stat.size;
        if (total > limits.totalBytes) {
            logZipLine(fmt::format("ERROR: archive {} refused: more than {} bytes.", path.string(), limits.totalBytes));
            return false;
        }
        entries.push_back({fs::path(name), stat.size, stat.comp_size, stat.crc, true, isDirectory,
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
