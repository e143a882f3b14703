#include "archives/GS_FileArchive.h"
#include "archives/GS_SafeNames.h"
#include "archives/GS_ZipArchive.h"

#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unordered_map>

namespace GS_FileArchive::ZIP {

namespace {

namespace fs = std::filesystem;

void logWriterLine(const std::string& line) { GS_STD::printf("%s\n", line.c_str()); }

// How finely the close reports its progress to a watch (a fraction of the whole archive).
constexpr double kCloseWatchStep = 0.001;

// A libzip source whose content is had only while libzip writes its entry: opened when libzip
// opens the source in the close, let go when libzip closes it, so that one at a time is held.
class LateSource {
public:
    virtual ~LateSource() { zip_error_fini(&error); }
    LateSource(const LateSource&) = delete;
    LateSource& operator=(const LateSource&) = delete;

    // A libzip source over `late`, which it owns from then on; null when libzip cannot make one.
    static zip_source_t* create(std::unique_ptr<LateSource> late)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_function_create(&LateSource::call, late.get(), &error);
        zip_error_fini(&error);
        if (source != nullptr) late.release();
        return source;
    }

protected:
    LateSource() { zip_error_init(&error); }
    zip_int64_t fail(int zipCode, int systemCode)
    {
        zip_error_set(&error, zipCode, systemCode);
        return -1;
    }
    // Fills in what is known before the content is opened; -1 when it cannot be had.
    virtual zip_int64_t describe(zip_stat_t& stat) = 0;
    virtual zip_int64_t open() = 0;
    virtual zip_int64_t read(char* data, std::uint64_t length) = 0;
    virtual void close() = 0;

private:
    static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        LateSource& late = *static_cast<LateSource*>(self);
        switch (command) {
        case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
        case ZIP_SOURCE_OPEN: return late.open();
        case ZIP_SOURCE_READ: return late.read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE: late.close(); return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &late.error);
            if (stat == nullptr) return -1;
            zip_stat_init(stat);
            if (late.describe(*stat) < 0) return -1;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&late.error, data, length);
        case ZIP_SOURCE_FREE: delete &late; return 0;
        default: return late.fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    zip_error_t error;
};

// A file on disk, written as it is when the close comes to it. A file that changes while it is
// read (its length differs from what libzip was told) fails the close instead of leaving a
// mixture of two versions in the archive.
class LateFile final : public LateSource {
public:
    explicit LateFile(std::string path) : path(std::move(path)) {}
    ~LateFile() override { close(); }

private:
    zip_int64_t describe(zip_stat_t& stat) override
    {
        struct ::stat status;
        if (::stat(path.c_str(), &status) != 0) return fail(ZIP_ER_READ, errno);
        if (!S_ISREG(status.st_mode)) return fail(ZIP_ER_READ, EISDIR);
        size = static_cast<std::uint64_t>(status.st_size);
        stat.size = size;
        stat.mtime = status.st_mtime;
        stat.valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return 0;
    }
    zip_int64_t open() override
    {
        close();
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return fail(ZIP_ER_OPEN, errno);
        struct ::stat status;
        const int code = ::fstat(fd, &status) != 0 ? errno : 0;
        if (code == 0 && static_cast<std::uint64_t>(status.st_size) == size) {
            offset = 0;
            return 0;
        }
        close();
        return code != 0 ? fail(ZIP_ER_READ, code) : fail(ZIP_ER_CHANGED, 0);
    }
    zip_int64_t read(char* data, std::uint64_t length) override
    {
        if (fd < 0) return fail(ZIP_ER_INTERNAL, 0);
        const std::uint64_t wanted = std::min(length, size - offset);
        if (wanted == 0) return 0;
        for (;;) {
            const ssize_t got = ::pread(fd, data, wanted, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail(ZIP_ER_READ, errno);
            if (got == 0) return fail(ZIP_ER_CHANGED, 0);  // cut short since it was opened
            offset += static_cast<std::uint64_t>(got);
            return got;
        }
    }
    void close() override
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // Text, not a path: one is held for every file until the close, and a path keeps its parts too.
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    int fd = -1;
};

// One entry of another archive, read piece by piece from its reader as libzip writes it, so
// that an entry of any size is written in bounded memory.
class LateEntry final : public LateSource {
public:
    LateEntry(Reader& reader, const Reader::Entry& entry) : reader(reader), entry(entry) {}

private:
    zip_int64_t describe(zip_stat_t& stat) override
    {
        stat.size = entry.size;
        stat.valid |= ZIP_STAT_SIZE;
        return 0;
    }
    zip_int64_t open() override
    {
        // The reader logs why it could not.
        reading = reader.openEntry(entry);
        return reading ? 0 : fail(ZIP_ER_READ, EIO);
    }
    zip_int64_t read(char* data, std::uint64_t length) override
    {
        if (!reading) return fail(ZIP_ER_INTERNAL, 0);
        // A lying or damaged entry is logged by the reading and fails the close.
        const std::int64_t read = reading->read(data, length);
        return read >= 0 ? read : fail(ZIP_ER_READ, EIO);
    }
    void close() override { reading.reset(); }

    Reader& reader;
    const Reader::Entry& entry;
    std::unique_ptr<EntryReading> reading;
};

// The nearest path at or above `source`'s folder where something exists; empty when there is
// none or it cannot be examined.
fs::path nearestExisting(const fs::path& source)
{
    for (fs::path above = source.parent_path(); !above.empty(); above = above.parent_path()) {
        std::error_code error;
        const fs::file_status status = fs::status(above, error);
        if (status.type() != fs::file_type::not_found) return error ? fs::path() : above;
        if (above == above.root_path()) break;
    }
    return {};
}

}  // namespace

// An archive read for entries added by path: its files by their "/"-separated names.
struct Writer::SourceArchive {
    ZIP::Reader reader;
    std::unordered_map<std::string, const Reader::Entry*> files;
};

Writer::Writer(std::string extension) : extension(std::move(extension)) {}

Writer::~Writer()
{
    if (archive == nullptr || !close()) discard();
}

bool Writer::open(const fs::path& archivePath)
{
    if (archive != nullptr) {
        logWriterLine(fmt::format("ERROR: Zip archive already open at {}.", path.string()));
        return false;
    }
    std::error_code error;
    if (fs::symlink_status(archivePath, error).type() != fs::file_type::not_found) {
        logWriterLine(fmt::format("ERROR: Archive {} already exists.", archivePath.string()));
        return false;
    }
    // libzip would only find out at the close, after every entry was added.
    const char* refusal = fs::is_directory(archivePath.parent_path(), error) ? nullptr : "No such folder";
    zip_error_t zipError;
    zip_error_init(&zipError);
    if (refusal == nullptr) {
        file = std::make_unique<ArchiveFile>(archivePath);
        zip_source_t* source = file->makeSource(&zipError);
        if (source != nullptr) {
            archive = zip_open_from_source(source, ZIP_CREATE | ZIP_EXCL, &zipError);
            if (archive == nullptr) zip_source_free(source);
        }
        if (archive == nullptr) {
            file.reset();
            refusal = zip_error_strerror(&zipError);
        }
    }
    if (refusal != nullptr) {
        logWriterLine(fmt::format("ERROR: Could not open archive {} - {}", archivePath.string(), refusal));
        logWriterLine(fmt::format("ERROR: Could not create archive at {}.", archivePath.string()));
    }
    zip_error_fini(&zipError);
    if (archive == nullptr) return false;
    path = archivePath;
    // libzip tells how far it has come and, more often, asks whether to go on: the watch is asked
    // then, with the part written so far.
    closeWritten = 0.0;
    zip_register_progress_callback_with_state(
        archive, kCloseWatchStep,
        [](zip_t*, double written, void* self) { static_cast<Writer*>(self)->closeWritten = written; }, nullptr, this);
    zip_register_cancel_callback_with_state(
        archive,
        [](zip_t*, void* self) {
            const Writer& writer = *static_cast<Writer*>(self);
            return writer.closeWatch && writer.closeWatch(writer.closeWritten) ? 1 : 0;
        },
        nullptr, this);
    return true;
}

bool Writer::close()
{
    if (!closeArchive(archive, path)) return false;
    dropSourceArchives();
    file.reset();
    return true;
}

void Writer::discard()
{
    if (archive != nullptr) zip_discard(archive);
    archive = nullptr;
    dropSourceArchives();
    file.reset();
    path.clear();
}

void Writer::dropSourceArchives() { sourceArchives.clear(); }

bool Writer::acceptsName(const std::string& name) const
{
    std::string why;
    // Our own archives hold only names that every reader of ours accepts.
    if (isSafeEntryName(name, kDefaultLimits, &why)) return true;
    logWriterLine(fmt::format("ERROR: Could not add file {} to archive, unsafe name - {}.", name, why));
    return false;
}

bool Writer::addSource(const std::string& name, zip_source* source, bool overwrite)
{
    const zip_flags_t flags = ZIP_FL_ENC_UTF_8 | (overwrite ? ZIP_FL_OVERWRITE : 0);
    if (zip_file_add(archive, name.c_str(), source, flags) >= 0) return true;
    zip_source_free(source);
    logWriterLine(
        fmt::format("ERROR: Could not add file {} to archive, zip_file_add failed - {}.", name, zip_strerror(archive)));
    return false;
}

bool Writer::addFileFromMemory(const std::string& name, const void* data, std::uint64_t size, bool overwrite)
{
    if (archive == nullptr || !acceptsName(name)) return false;
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (source == nullptr) {
        logWriterLine(fmt::format("ERROR: Could not add file {} to archive, zip_source_buffer failed. - {}.", name,
                                  zip_strerror(archive)));
        return false;
    }
    return addSource(name, source, overwrite);
}

bool Writer::addFileFromBytes(const std::string& name, const std::vector<char>& bytes, bool overwrite)
{
    return addFileFromMemory(name, bytes.data(), bytes.size(), overwrite);
}

bool Writer::addFileFromBuffer(const std::string& name, const std::unique_ptr<GS_FileView::Buffer::Impl>& buffer,
                               bool overwrite)
{
    if (!buffer) return addFileFromMemory(name, nullptr, 0, overwrite);
    return addFileFromMemory(name, buffer->data(), buffer->size(), overwrite);
}

bool Writer::addFileFromPath(const std::string& name, const fs::path& source, bool overwrite)
{
    if (archive == nullptr || !acceptsName(name)) return false;
    const auto couldNotLoad = [&] {
        logWriterLine(fmt::format("ERROR: Could not add file {} to archive, could not load file {}.", name, source.string()));
        return false;
    };
    std::error_code error;
    zip_source_t* added = nullptr;
    if (fs::is_regular_file(source, error)) {
        // Checked now: the close must not fail on a file that could never be read.
        if (::access(source.c_str(), R_OK) != 0) return couldNotLoad();
        added = LateSource::create(std::make_unique<LateFile>(source.native()));
    } else {
        const fs::path holder = nearestExisting(source);
        switch (holder.empty() ? Type::None : typeOfPath(holder)) {
        case Type::Folder: return couldNotLoad();
        case Type::Zip:
        case Type::SoundSet:
        case Type::Locale: added = archivedSource(holder, source.lexically_relative(holder)); break;
        case Type::None:
            logWriterLine(
                fmt::format("ERROR: Could not add file {} to archive, no reader for source file {}.", name, source.string()));
            return false;
        }
    }
    if (added == nullptr) return couldNotLoad();
    return addSource(name, added, overwrite);
}

zip_source* Writer::archivedSource(const fs::path& archivePath, const fs::path& entryName)
{
    std::unique_ptr<SourceArchive>& held = sourceArchives[archivePath];
    if (!held) {
        auto opened = std::make_unique<SourceArchive>();
        // The reader logs why it refuses an archive.
        if (!opened->reader.load(archivePath)) {
            sourceArchives.erase(archivePath);
            return nullptr;
        }
        for (const Reader::Entry& entry : opened->reader.getEntries())
            if (!entry.isDirectory) opened->files.emplace(entry.path.generic_string(), &entry);
        held = std::move(opened);
    }
    const auto found = held->files.find(entryName.generic_string());
    if (found == held->files.end()) return nullptr;
    return LateSource::create(std::make_unique<LateEntry>(held->reader, *found->second));
}

bool Writer::addDirectory(const std::string& name)
{
    if (archive == nullptr) return false;
    if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        logWriterLine(fmt::format("ERROR: Could not add directory {} to archive, zip_dir_add failed - {}.", name,
                                  zip_strerror(archive)));
        return false;
    }
    return true;
}

}  // namespace GS_FileArchive::ZIP
