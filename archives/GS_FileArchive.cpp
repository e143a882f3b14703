/*
 * Holds what every sound-set archive shares: classifying a path, making the matching reader or
 * writer, the skip and NKS-preview checks, and the base Reader's lookup, memory caps, piece buffer
 * and extraction. Extraction opens a file that must not exist yet, lets the subclass's streamEntry
 * push the entry's pieces into it, checks each write and the close, and removes only the file it
 * made when anything failed. Progress keeps its numbers in atomics and guards only its message
 * text with the lock.
 */
#include "archives/GS_FileArchive.h"
#include "archives/GS_SafeNames.h"
#include "archives/GS_Staging.h"

#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace GS_FileArchive {

namespace {

// The line is passed as an argument, not as the format, so a '%' in a path is printed as it
// stands.
void logArchiveLine(const std::string& line) { GS_STD::printf("%s\n", line.c_str()); }

constexpr const char* kNksPreviewSuffix = "_NKS_Previews.zip";

// Entries parsed whole in memory by their readers.
constexpr std::array<const char*, 5> kPresetLikeExtensions{".qvp", ".nksf", ".nksfx", ".tun", ".json"};

// Closes `fd` once, remembering the first failure.
struct WrittenFile {
    // -1 means there is nothing to close.
    int fd = -1;
    ~WrittenFile()
    {
        if (fd >= 0) ::close(fd);
    }
    bool closeChecked()
    {
        // fd becomes -1 even when close fails, so the destructor never closes the descriptor a
        // second time.
        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }
};

}  // namespace

Type typeOfPath(const std::filesystem::path& path)
{
    std::error_code error;
    // A file-system error makes is_directory false, so the extension decides; "Pads.ZIP" gives
    // None because the comparison is exact.
    if (std::filesystem::is_directory(path, error)) return Type::Folder;
    const std::string extension = path.extension().string();
    if (extension == ".nolt-locale") return Type::Locale;
    if (extension == ".nolt-soundset") return Type::SoundSet;
    if (extension == ".zip") return Type::Zip;
    return Type::None;
}

std::unique_ptr<Writer> makeWriter(Type type)
{
    switch (type) {
    case Type::Zip: return std::make_unique<ZIP::Writer>(".zip");
    case Type::SoundSet: return std::make_unique<ZIP::Writer>(".nolt-soundset");
    case Type::Locale: return std::make_unique<ZIP::Writer>(".nolt-locale");
    case Type::None:
    case Type::Folder: break;
    }
    return nullptr;
}

std::unique_ptr<Reader> makeReader(const std::filesystem::path& path)
{
    switch (typeOfPath(path)) {
    case Type::Zip:
    case Type::SoundSet:
    case Type::Locale: return std::make_unique<ZIP::Reader>();
    case Type::Folder: return std::make_unique<DIR::Reader>();
    case Type::None: break;
    }
    return nullptr;
}

bool hasConfigFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (path.empty() || !std::filesystem::is_directory(path, error)) return false;
    return std::filesystem::is_regular_file(path / "config.json", error);
}

bool isSkippedPath(const std::filesystem::path& path)
{
    if (path.extension() == ".json") return true;
    bool first = true;
    for (const auto& part : path) {
        const std::string text = part.string();
        // The parts "." and ".." also begin with '.', so "./a.wav" is skipped.
        if (!text.empty() && text.front() == '.') return true;
        if (first && text == "__MACOSX") return true;
        // The root "/" and empty parts do not end the first part, so "/__MACOSX/x" is skipped too,
        // while "a/__MACOSX" is not.
        if (!text.empty() && text != "/") first = false;
    }
    return false;
}

bool hasNksPreviewArchiveName(const std::filesystem::path& path)
{
    return path.filename().string().ends_with(kNksPreviewSuffix);
}

bool isNksPreviewArchive(const Reader& reader, const std::string& module, std::string* why)
{
    const auto refuse = [why](std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return false;
    };
    const std::string name = reader.getPath().filename().string();
    // Module "Pad" accepts only "Pad_NKS_Previews.zip"; an empty module refuses even a file named
    // "_NKS_Previews.zip".
    if (module.empty() || name != module + kNksPreviewSuffix)
        return refuse(fmt::format("its name is not '{}{}'", module, kNksPreviewSuffix));
    if (reader.getEntries().empty()) return refuse("it holds nothing");
    for (const Reader::Entry& entry : reader.getEntries()) {
        const auto first = entry.path.begin();
        // Only the first part counts: ".previews/a.ogg" passes, "x/.previews/a.ogg" is refused.
        if (first == entry.path.end() || *first != nksPreviewFolderName)
            return refuse(fmt::format("entry {} lies outside '{}'", entry.path.string(), nksPreviewFolderName));
    }
    return true;
}

std::string soundSetName(const Reader& reader)
{
    if (auto title = reader.getUserDataString("title")) return *title;
    return reader.getPath().filename().string();
}

Reader::~Reader() = default;

const Reader::Entry* Reader::findEntry(const std::filesystem::path& name) const
{
    // Names are compared by sameEntryName on their native strings; of two matches the earlier in
    // the listing wins.
    const std::string_view wanted = name.native();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [wanted](const Entry& entry) { return sameEntryName(entry.path.native(), wanted); });
    return found != entries.end() ? &*found : nullptr;
}

std::uint64_t Reader::memoryCap(const std::filesystem::path& name) const
{
    const std::string extension = name.extension().string();
    const bool presetLike = std::find(kPresetLikeExtensions.begin(), kPresetLikeExtensions.end(), extension) !=
                            kPresetLikeExtensions.end();
    // With presetBytes 1 MiB and entryBytes 512 KiB, a ".qvp" is capped at 512 KiB, so a
    // preset-like entry never gets more than any entry; ".QVP" counts as an ordinary entry.
    return presetLike ? std::min(limits.presetBytes, limits.entryBytes) : limits.entryBytes;
}

std::unique_ptr<GS_FileView::Buffer::Impl> Reader::loadEntry(const std::filesystem::path& name)
{
    const Entry* entry = findEntry(name);
    return entry != nullptr ? loadEntry(*entry) : nullptr;
}

char* Reader::pieceBuffer()
{
    // Made on first use and reused for every entry the reader streams.
    if (!pieces) pieces = std::make_unique<char[]>(kPieceBytes);
    return pieces.get();
}

bool Reader::destinationFree(const std::filesystem::path& destination)
{
    std::error_code error;
    // symlink_status, so a dangling link counts as taken; a failed lookup reports as something
    // being there, which also refuses.
    if (std::filesystem::symlink_status(destination, error).type() != std::filesystem::file_type::not_found) {
        lastError = fmt::format("Destination file '{}' already exists.", destination.string());
        return false;
    }
    const std::filesystem::path parent = destination.parent_path();
    if (!std::filesystem::is_directory(parent, error)) {
        lastError = fmt::format("Destination parent directory '{}' does not exist.", parent.string());
        return false;
    }
    return true;
}

bool Reader::extractEntry(const std::filesystem::path& name, const std::filesystem::path& destination)
{
    if (const Entry* entry = findEntry(name)) return extractEntry(*entry, destination);
    // An unlisted name still reports a taken destination first, with that message.
    if (!destinationFree(destination)) return false;
    lastError = fmt::format("Could not read file '{}' from archive.", name.string());
    return false;
}

bool Reader::extractEntry(const Entry& entry, const std::filesystem::path& destination)
{
    // Reset so that failedForRoom describes this call alone.
    noRoom = false;
    // Never over anything, a link included: the file is new or nothing is written.
    WrittenFile file{::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    const int opened = file.fd >= 0 ? 0 : errno;
    // Only these errors get destinationFree's clearer message; if it finds the way free after all,
    // the open error itself is reported.
    if ((opened == EEXIST || opened == ENOENT || opened == ENOTDIR) && !destinationFree(destination)) return false;
    std::string failure;
    int failedWith = 0;
    const auto fail = [&failure, &failedWith](int error) {
        failedWith = error;
        failure = std::strerror(error);
    };
    bool read = false;
    struct stat written {};
    if (file.fd < 0) {
        fail(opened);
    } else {
        ::fstat(file.fd, &written);
        read = streamEntry(entry, [&file, &failure, &fail](const char* data, std::size_t size) {
            for (std::size_t done = 0; done < size;) {
                const ssize_t count = ::write(file.fd, data + done, size - done);
                // An interrupted write is retried; a short write continues from `done`.
                if (count < 0 && errno == EINTR) continue;
                if (count < 0) fail(errno);
                else if (count == 0) failure = "nothing written";
                if (count <= 0) return false;
                done += static_cast<std::size_t>(count);
            }
            return true;
        });
        // A failed close is counted only when nothing failed before, keeping the first reason.
        if (!file.closeChecked() && failure.empty()) fail(errno);
        // A part of the entry is not left behind; only the file made here is removed.
        struct stat there {};
        if ((!read || !failure.empty()) && ::lstat(destination.c_str(), &there) == 0 &&
            there.st_ino == written.st_ino && there.st_dev == written.st_dev)
            ::unlink(destination.c_str());
    }
    // Derived from the first recorded errno; 0 when only the read failed, so a read error never
    // counts as a full volume.
    noRoom = isNoRoom(std::error_code(failedWith, std::generic_category()));
    // A write failure wins over the read result, since a sink that stopped also makes the read
    // false.
    if (!failure.empty()) {
        lastError = failure;
        logArchiveLine(fmt::format("ERROR: Could not open file for writing at '{}' - {}", destination.string(), failure));
        return false;
    }
    if (!read) {
        lastError = fmt::format("Could not read file '{}' from archive.", entry.path.string());
        return false;
    }
    return true;
}

Writer::~Writer() = default;

std::string Progress::getLastMessage() const
{
    // The editor reads while the worker writes; the lock keeps it from seeing a half-assigned
    // string.
    const std::lock_guard guard(messageLock);
    return lastMessage;
}

void Progress::setLastMessage(std::string text)
{
    const std::lock_guard guard(messageLock);
    lastMessage = std::move(text);
}

}  // namespace GS_FileArchive
