#include "archives/GS_SafeNames.h"

#include "GlimmersetFrame/GS_TextUtils.h"

#include <utf8.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace GS_FileArchive {

namespace {

constexpr std::size_t kComponentBytes = 200;

bool refuse(std::string* why, const std::string& reason)
{
    if (why != nullptr) *why = reason;
    return false;
}

// Calls `visit` with each part of a "/"-separated name, empty ones (a doubled "/") left out.
template <typename Visit>
void forEachPart(std::string_view name, Visit&& visit)
{
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (end > start) visit(name.substr(start, end - start));
        start = end + 1;
    }
}

// The parts of a "/"-separated name, empty ones (a doubled "/") left out.
std::vector<std::string> nameParts(const std::string& name)
{
    std::vector<std::string> parts;
    forEachPart(name, [&parts](std::string_view part) { parts.emplace_back(part); });
    return parts;
}

// True when `inner` lies below `outer`, compared part by part.
bool lexicallyBelow(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
        if (out->empty()) continue;  // the empty last part of a folder written with a trailing "/"
        if (in == inner.end() || *in != *out) return false;
    }
    return in != inner.end();
}

// Walks the parts of `parts` from `destination` without following a link. A part that does not
// exist ends the walk: nothing below it can be a link yet.
bool noLinkOnTheWay(const std::filesystem::path& destination, const std::vector<std::string>& parts, std::string* why)
{
    int folder = ::open(destination.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return true;  // a destination that does not exist yet holds no link
    bool safe = true;
    for (std::size_t i = 0; i < parts.size() && safe; ++i) {
        struct stat status {};
        if (::fstatat(folder, parts[i].c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) break;
        const bool last = i + 1 == parts.size();
        if (S_ISLNK(status.st_mode)) {
            safe = refuse(why, "'" + parts[i] + "' is a symbolic link");
        } else if (!last && !S_ISDIR(status.st_mode)) {
            safe = refuse(why, "'" + parts[i] + "' is not a folder");
        } else if (!last) {
            const int next = ::openat(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) safe = refuse(why, "'" + parts[i] + "' cannot be entered: " + std::strerror(errno));
            ::close(folder);
            folder = next;
            if (folder < 0) return safe;
        }
    }
    ::close(folder);
    return safe;
}

}  // namespace

bool isSafeEntryName(const std::string& name, const Limits& limits, std::string* why)
{
    if (name.empty()) return refuse(why, "empty name");
    if (name.size() > limits.nameBytes) return refuse(why, "name longer than " + std::to_string(limits.nameBytes) + " bytes");
    if (name.find('\0') != std::string::npos) return refuse(why, "NUL in name");
    if (!utf8::is_valid(name.begin(), name.end())) return refuse(why, "name is not UTF-8");
    // A newline or an escape would reach file names, log lines and database rows as it stands.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return refuse(why, "control character in name");
    if (name.front() == '/') return refuse(why, "absolute name");
    // Archives list up to 100,000 names: the parts are counted and looked at in place.
    std::uint64_t partCount = 0;
    std::string_view dotPart;
    forEachPart(name, [&](std::string_view part) {
        ++partCount;
        if (dotPart.empty() && (part == "." || part == "..")) dotPart = part;
    });
    if (partCount == 0) return refuse(why, "empty name");
    if (partCount > limits.nameComponents)
        return refuse(why, "name of more than " + std::to_string(limits.nameComponents) + " parts");
    if (!dotPart.empty()) return refuse(why, "'" + std::string(dotPart) + "' in name");
    return true;
}

bool sameEntryName(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i > 0 && i < a.size() && a[i] == '/' && a[i - 1] == '/') ++i;
        while (j > 0 && j < b.size() && b[j] == '/' && b[j - 1] == '/') ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

std::string printableName(const std::string& name)
{
    std::string shown;
    shown.reserve(name.size());
    const auto escape = [&shown](unsigned char byte) {
        static constexpr char kDigits[] = "0123456789abcdef";
        shown += "\\x";
        shown += kDigits[byte >> 4];
        shown += kDigits[byte & 0xf];
    };
    for (auto at = name.begin(); at != name.end();) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte < 0x20 || byte == 0x7f || byte == '\\') {
            escape(byte);
            ++at;
        } else if (byte < 0x80) {
            shown += static_cast<char>(byte);
            ++at;
        } else {
            // A whole valid sequence stays; a byte that starts none is escaped alone.
            auto end = at;
            if (utf8::internal::validate_next(end, name.end()) == utf8::internal::UTF8_OK) {
                shown.append(at, end);
                at = end;
            } else {
                escape(byte);
                ++at;
            }
        }
    }
    return shown;
}

std::optional<std::filesystem::path> safeEntryTarget(const std::filesystem::path& destination, const std::string& name,
                                                     std::string* why)
{
    if (destination.empty()) {
        refuse(why, "no destination");
        return std::nullopt;
    }
    if (!isSafeEntryName(name, kDefaultLimits, why)) return std::nullopt;
    const std::vector<std::string> parts = nameParts(name);
    std::filesystem::path target = destination;
    for (const std::string& part : parts) target /= part;
    // The parts were checked one by one already; comparing the normal forms keeps it so if that
    // check ever changes.
    if (!lexicallyBelow(target.lexically_normal(), destination.lexically_normal())) {
        refuse(why, "outside the destination");
        return std::nullopt;
    }
    if (!noLinkOnTheWay(destination, parts, why)) return std::nullopt;
    return target;
}

std::string safeComponent(const std::string& text)
{
    std::string valid;
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid), '_');
    std::string cleaned = GS_STD::sanitizeFileName(valid);
    for (char& c : cleaned)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    cleaned = GS_STD::trim(cleaned);
    if (cleaned.size() > kComponentBytes) {
        std::size_t cut = kComponentBytes;
        while (cut > 0 && (static_cast<unsigned char>(cleaned[cut]) & 0xC0) == 0x80) --cut;
        cleaned = GS_STD::trim(cleaned.substr(0, cut));
    }
    if (cleaned.empty() || cleaned == "." || cleaned == "..") return "Untitled";
    if (cleaned.front() == '.') cleaned.front() = '_';
    return cleaned;
}

}  // namespace GS_FileArchive
