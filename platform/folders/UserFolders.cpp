/*
 * Finds standard folders on Linux by the XDG conventions. The home folder comes from $HOME or the
 * password database. The desktop and downloads folders come from user-dirs.dirs, with fallbacks
 * under home. Data folders come from $XDG_DATA_HOME and $XDG_DATA_DIRS. A bundle's Resources
 * folder comes from the location of a loaded library. searchPathFolder maps a domain and folder
 * kind onto these, and dataSearchFolders lists the data folders in lookup order. Each call reads
 * the environment and files again; nothing is cached.
 */
#include "platform/folders/UserFolders.h"

#include "platform/folders/RegularFile.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <vector>

namespace gs::plat {

std::optional<std::string> homeFolder()
{
    // An empty $HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return std::string(home);
    // A password entry too large for this fixed buffer makes getpwuid_r fail, and the function
    // then gives nothing.
    std::vector<char> scratch(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

namespace {

// Reads one entry of user-dirs.dirs: KEY="$HOME/Folder" or KEY="/absolute/folder".
std::optional<std::string> userDirsEntry(std::string_view key, const std::string& home)
{
    std::string configHome;
    // A relative $XDG_CONFIG_HOME is ignored, like an unset one.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') configHome = config;
    else configHome = home + "/.config";

    // A settings file of a few lines; anything larger or stranger is not one.
    constexpr std::uint64_t kSettingsCap = 1 << 20;
    std::string bytes;
    std::string refusal;
    // A missing file, or one refused for its kind or for exceeding 1 MiB, gives nothing, and the
    // caller falls back to a folder under home.
    if (!readRegularFile(configHome + "/user-dirs.dirs", kSettingsCap, bytes, refusal)) return std::nullopt;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text(line);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        // After leading blanks, the line must start with the key directly followed by `="`, as in
        // XDG_DESKTOP_DIR="$HOME/Desk"; a longer key such as XDG_DESKTOP_DIR2 fails the `="` test.
        if (text.substr(0, key.size()) != key || text.substr(key.size(), 2) != "=\"") continue;
        text.remove_prefix(key.size() + 2);
        // The value runs to the next quote; backslash escapes are not interpreted.
        std::size_t close = text.find('"');
        if (close == std::string_view::npos) continue;
        text = text.substr(0, close);
        if (text.substr(0, 5) == "$HOME") {
            std::string rest(text.substr(5));
            // "$HOME/Desk" gives home + "/Desk"; "$HOME" or "$HOME/" gives nothing, so the caller
            // uses the fallback name.
            if (rest.empty() || rest == "/") return std::nullopt;  // the home itself means "not set"
            return home + rest;
        }
        // A value that is neither under $HOME nor absolute is skipped, and later lines are still
        // searched.
        if (!text.empty() && text.front() == '/') return std::string(text);
    }
    return std::nullopt;
}

std::optional<std::string> userFolder(std::string_view key, const char* fallbackName)
{
    std::optional<std::string> home = homeFolder();
    if (!home) return std::nullopt;
    // A configured entry wins; otherwise, with home "/home/u", the desktop is "/home/u/Desktop".
    if (auto configured = userDirsEntry(key, *home)) return configured;
    return *home + "/" + fallbackName;
}

}  // namespace

std::optional<std::string> desktopFolder() { return userFolder("XDG_DESKTOP_DIR", "Desktop"); }

std::optional<std::string> downloadsFolder() { return userFolder("XDG_DOWNLOAD_DIR", "Downloads"); }

namespace {

// Keeps a lone "/" so the root never becomes empty; "/usr/share//" becomes "/usr/share".
std::string withoutTrailingSlashes(std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder);
}

std::string subfolder(const std::string& folder, const char* name)
{
    // Avoids a doubled slash at the root: "/" with "doc" gives "/doc", not "//doc".
    return (folder == "/" ? std::string() : folder) + "/" + name;
}

// $XDG_DATA_HOME when it is an absolute path (the convention ignores relative ones),
// else ~/.local/share.
std::optional<std::string> dataHome()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return withoutTrailingSlashes(data);
    }
    std::optional<std::string> home = homeFolder();
    if (!home) return std::nullopt;
    // The trailing slashes are stripped first, so a home of "/home/u/" gives
    // "/home/u/.local/share".
    return subfolder(withoutTrailingSlashes(*home), ".local/share");
}

// The absolute entries of $XDG_DATA_DIRS, else the convention's default list.
std::vector<std::string> dataDirs()
{
    std::vector<std::string> found;
    if (const char* dirs = std::getenv("XDG_DATA_DIRS"); dirs != nullptr) {
        std::string_view list(dirs);
        while (!list.empty()) {
            std::size_t colon = list.find(':');
            std::string_view entry = list.substr(0, colon);
            // Empty entries (from "::" or an edge colon) and relative ones are skipped.
            if (!entry.empty() && entry.front() == '/') found.push_back(withoutTrailingSlashes(entry));
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    // The default applies when no entry is absolute, so the list is never empty.
    if (found.empty()) found = {"/usr/local/share", "/usr/share"};
    return found;
}

std::optional<std::string> dataFolder(const std::optional<std::string>& base, StandardFolder folder)
{
    if (!base) return std::nullopt;
    switch (folder) {
    case StandardFolder::Library:
    // Library and ApplicationSupport both map to the data folder itself; Desktop and Downloads
    // have no counterpart there.
    case StandardFolder::ApplicationSupport: return base;
    case StandardFolder::Documentation: return subfolder(*base, "doc");
    case StandardFolder::Desktop:
    case StandardFolder::Downloads: break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> searchPathFolder(SearchDomain domain, StandardFolder folder)
{
    switch (domain) {
    case SearchDomain::User:
        if (folder == StandardFolder::Desktop) return desktopFolder();
        if (folder == StandardFolder::Downloads) return downloadsFolder();
        return dataFolder(dataHome(), folder);
    // Only the first data folder is used; dataDirs never returns an empty list, so front() is
    // defined.
    case SearchDomain::Local: return dataFolder(dataDirs().front(), folder);
    case SearchDomain::Network: break;
    }
    return std::nullopt;
}

std::vector<std::string> dataSearchFolders()
{
    std::vector<std::string> folders;
    if (std::optional<std::string> home = dataHome()) folders.push_back(*home);
    // The user's folder comes first, then the system ones. Exact duplicates are dropped, compared
    // as text after trailing slashes are trimmed.
    for (std::string& dir : dataDirs())
        if (std::find(folders.begin(), folders.end(), dir) == folders.end()) folders.push_back(std::move(dir));
    return folders;
}

std::optional<std::string> bundleResourcesFolder(const void* addressInside)
{
    Dl_info info{};
    // dladdr names the file of the loaded object that contains `addressInside`.
    if (dladdr(addressInside, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return std::nullopt;
    std::error_code error;
    // A relative file name is resolved against the current working folder; lexically_normal
    // removes "." and ".." by text alone, without following links.
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname, error).lexically_normal();
    if (error) return std::nullopt;
    // The library must lie two levels below "Contents": ".../B.bundle/Contents/arch/B.so" gives
    // ".../B.bundle/Contents/Resources".
    const std::filesystem::path contents = library.parent_path().parent_path();
    if (contents.filename() != "Contents") return std::nullopt;
    return (contents / "Resources").string();
}

}  // namespace gs::plat
