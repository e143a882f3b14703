#include "archives/GS_FileArchive.h"

#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/fsevents/OwnWrites.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace GS_FileArchive {

namespace {

void logArchiveLine(const std::string& line) { GS_STD::printf("%s\n", line.c_str()); }

// Entries parsed whole in memory by their readers.
constexpr std::array<const char*, 5> kPresetLikeExtensions{".qvp", ".nksf", ".nksfx", ".tun", ".json"};

// Closes `fd` once, remembering the first failure.
struct WrittenFile {
    int fd = -1;
    ~WrittenFile()
    {
        if (fd >= 0) ::close(fd);
    }
    bool closeChecked()
    {
        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }
};

}  // namespace

Type typeOfPath(const std::filesystem::path& path)
{
    std::error_code error;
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
        if (!text.empty() && text.front() == '.') return true;
        if (first && text == "__MACOSX") return true;
        if (!text.empty() && text != "/") first = false;
    }
    return false;
}

std::string soundSetName(const Reader& reader)
{
    if (auto title = reader.getUserDataString("title")) return *title;
    return reader.getPath().filename().string();
}

Reader::~Reader() = default;

const Reader::Entry* Reader::findEntry(const std::filesystem::path& name) const
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&name](const Entry& entry) {
        return std::equal(entry.path.begin(), entry.path.end(), name.begin(), name.end());
    });
    return found != entries.end() ? &*found : nullptr;
}

std::uint64_t Reader::memoryCap(const std::filesystem::path& name) const
{
    const std::string extension = name.extension().string();
    const bool presetLike = std::find(kPresetLikeExtensions.begin(), kPresetLikeExtensions.end(), extension) !=
                            kPresetLikeExtensions.end();
    return presetLike ? std::min(limits.presetBytes, limits.entryBytes) : limits.entryBytes;
}

bool Reader::extractEntry(const std::filesystem::path& name, const std::filesystem::path& destination)
{
    std::error_code error;
    if (std::filesystem::symlink_status(destination, error).type() != std::filesystem::file_type::not_found) {
        lastError = fmt::format("Destination file '{}' already exists.", destination.string());
        return false;
    }
    const std::filesystem::path parent = destination.parent_path();
    if (!std::filesystem::is_directory(parent, error)) {
        lastError = fmt::format("Destination parent directory '{}' does not exist.", parent.string());
        return false;
    }
    const std::unique_ptr<GS_FileView::Buffer::Impl> content = loadEntry(name);
    if (!content) {
        lastError = fmt::format("Could not read file '{}' from archive.", name.string());
        return false;
    }
    const std::string failure = writeNewFile(destination, content->data(), content->size());
    if (!failure.empty()) {
        lastError = failure;
        logArchiveLine(fmt::format("ERROR: Could not open file for writing at '{}' - {}", destination.string(), failure));
        return false;
    }
    return true;
}

std::string Reader::writeNewFile(const std::filesystem::path& destination, const char* data, std::uint64_t size)
{
    const std::filesystem::path temporary =
        destination.parent_path() / gs::plat::fsevents::replacementTemporaryName(destination.filename().string());
    WrittenFile file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
    if (file.fd < 0) return std::strerror(errno);
    std::string failure;
    for (std::uint64_t done = 0; done < size && failure.empty();) {
        const ssize_t written = ::write(file.fd, data + done, std::min<std::uint64_t>(size - done, 1u << 20));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) failure = written < 0 ? std::strerror(errno) : "nothing written";
        else done += static_cast<std::uint64_t>(written);
    }
    if (failure.empty() && ::fsync(file.fd) != 0) failure = std::strerror(errno);
    if (!file.closeChecked() && failure.empty()) failure = std::strerror(errno);
    // The rename refuses to replace: a file that appeared at the destination meanwhile stays.
    if (failure.empty() && !GS_FilesystemSupport::move(boost::filesystem::path(temporary.string()),
                                                       boost::filesystem::path(destination.string())))
        failure = fmt::format("could not move the new file to '{}'", destination.string());
    if (!failure.empty()) ::unlink(temporary.c_str());
    return failure;
}

Writer::~Writer() = default;

std::string Progress::getLastMessage() const
{
    const std::lock_guard guard(messageLock);
    return lastMessage;
}

void Progress::setLastMessage(std::string text)
{
    const std::lock_guard guard(messageLock);
    lastMessage = std::move(text);
}

}  // namespace GS_FileArchive
