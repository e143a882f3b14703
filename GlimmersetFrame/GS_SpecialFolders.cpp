/*
 * Resolves the framework's special folders to paths. Each lookup starts from one of the platform's
 * standard folders and adds levels through FolderWalk. A level added with resolve goes through
 * resolveFolder, which applies the mode and can end the walk, while a level added with append is
 * only joined onto the path. The public functions wrap the internal findDirectory so that any
 * exception becomes a log line and an empty result. No state is shared between calls.
 */
#include "GlimmersetFrame/GS_SpecialFolders.h"

#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/folders/UserFolders.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <exception>
#include <string>
#include <utility>

namespace bfs = boost::filesystem;

namespace {

// The folder names the lookups append.
constexpr const char* kModules = "Modules";
constexpr const char* kTunefiles = "Tunefiles";
constexpr const char* kVst = "VST";
constexpr const char* kComponents = "Components";
constexpr const char* kPresets = "Presets";
constexpr const char* kNks = "NKS";
constexpr const char* kCCMaps = "CCMaps";
constexpr const char* kMetaAssignment = "MetaAssignment";
constexpr const char* kPresetDatabase = "PresetDatabase";
constexpr const char* kWavetables = "Wavetables";
constexpr const char* kPreviews = ".previews";
constexpr const char* kNativeInstruments = "Native Instruments";
constexpr const char* kServiceCenter = "Service Center";
constexpr const char* kBackups = "Backups";
constexpr const char* kReceipts = "Receipts";
constexpr const char* kThemes = "Themes";
constexpr const char* kLocale = "Locale";
constexpr const char* kAudio = "Audio";
constexpr const char* kPlugIns = "Plug-Ins";

// The text is formatted first and then passed as the argument of "%s", so any '%' in a path or
// message is printed as it is rather than read as a printf directive.
template <typename... Args>
void logLine(fmt::format_string<Args...> format, Args&&... args) noexcept
{
    try {
        GS_STD::printf("%s", fmt::format(format, std::forward<Args>(args)...).c_str());
    } catch (...) {
        // Out of memory while reporting a failure: the result already says it.
    }
}

// Only 0 and 2 have domains of their own: 1, negative values and values above 2 (for example 5)
// all give Local.
gs::plat::SearchDomain searchDomain(int domain)
{
    using gs::plat::SearchDomain;
    if (domain == 0) return SearchDomain::User;
    if (domain == 2) return SearchDomain::Network;
    return SearchDomain::Local;
}

// Empty when the platform has no folder of that kind in that domain; every walk that starts here
// then stays empty.
std::optional<bfs::path> standardFolder(gs::plat::SearchDomain domain, gs::plat::StandardFolder folder)
{
    std::optional<std::string> found = gs::plat::searchPathFolder(domain, folder);
    if (!found) return std::nullopt;
    return bfs::path(*found);
}

// With the error-code overload nothing throws: an entry whose status cannot be read counts as
// missing, the same as one that does not exist.
bool entryExists(const bfs::path& path)
{
    boost::system::error_code error;
    return bfs::exists(bfs::status(path, error));
}

// Bookmark (alias) files do not exist on this platform, so a file at a folder's place never
// leads to a folder; it only gets a message when it vanished since it was looked at.
std::optional<bfs::path> resolveSystemLink(const bfs::path& path)
{
    // Always gives no value; the existence check only decides whether a message is logged.
    if (!entryExists(path)) logLine("Error: Could not resolveSystemLink, file '{}' does not exist.", path.string());
    return std::nullopt;
}

// The levels of one lookup, appended below its base folder; the first level that gives no
// value ends the walk.
class FolderWalk {
public:
    // Once mPath is empty, every later append and resolve does nothing, so a failed level carries
    // through to result(). The members work only on rvalues, so a lookup is written as one chain
    // on a temporary.
    FolderWalk(std::optional<bfs::path> base, SDirectoryMode mode) : mPath(std::move(base)), mMode(mode) {}

    // A level appended as it is (created along with the next resolved level).
    FolderWalk&& append(std::string_view name) &&
    {
        // Nothing is checked here. Under ExistingOnly, a missing appended level makes the next
        // resolve fail, because the deeper path is missing too.
        if (mPath) *mPath /= bfs::path(name.begin(), name.end());
        return std::move(*this);
    }

    // A level that passes through the mode rule.
    FolderWalk&& resolve(std::string_view name) &&
    {
        // Replaces the path with the mode rule's answer, which may be empty and then ends the
        // walk.
        if (mPath) mPath = resolveFolder(*mPath / bfs::path(name.begin(), name.end()), mMode);
        return std::move(*this);
    }

    std::optional<bfs::path> result() && { return std::move(mPath); }

private:
    std::optional<bfs::path> mPath;
    SDirectoryMode mMode;
};

// Accepts any kind of entry at both levels, not only folders, and never repairs permissions.
std::optional<bfs::path> niServiceCenter()
{
    std::optional<bfs::path> support =
        standardFolder(gs::plat::SearchDomain::Local, gs::plat::StandardFolder::ApplicationSupport);
    if (!support) return std::nullopt;
    bfs::path vendor = *support / kNativeInstruments;
    if (!entryExists(vendor)) return std::nullopt;
    bfs::path serviceCenter = vendor / kServiceCenter;
    if (!entryExists(serviceCenter)) return std::nullopt;
    return serviceCenter;
}

std::optional<bfs::path> findDirectory(SDirectoryType type, int domain, const SFolderNames& names,
                                       SDirectoryMode mode)
{
    using gs::plat::SearchDomain;
    using gs::plat::StandardFolder;
    const SearchDomain searched = searchDomain(domain);
    auto in = [&](StandardFolder folder, SearchDomain inDomain) {
        return FolderWalk(standardFolder(inDomain, folder), mode);
    };
    // These lambdas build a new walk on each call, so each case of the switch reruns its whole
    // chain from the standard folder.
    auto makerSupport = [&] { return in(StandardFolder::ApplicationSupport, searched).resolve(names.manufacturer); };
    auto productSupport = [&] { return makerSupport().resolve(names.main); };
    // The domain is a parameter so that MidiPrograms can force Local. For example, manufacturer
    // "Acme", main "Synth" and sub "" give <Library>/Audio/Presets/Acme/Synth. Audio is created
    // only as a parent when Presets is created under CreateMissing.
    auto productPresets = [&](SearchDomain inDomain) {
        return in(StandardFolder::Library, inDomain)
            .append(kAudio)
            .resolve(kPresets)
            .resolve(names.manufacturer)
            .resolve(names.sub.empty() ? names.main : names.sub);
    };
    auto nksPresets = [&] { return productSupport().resolve(kNks).resolve(names.sub); };
    // Audio and Plug-Ins are only appended; only the final kind level goes through the mode rule.
    auto plugIns = [&](const char* kind) {
        return in(StandardFolder::Library, searched).append(kAudio).append(kPlugIns).resolve(kind);
    };

    switch (type) {
    case SDirectoryType::ProductSupport: return productSupport().result();
    case SDirectoryType::ProductPresets: return productPresets(searched).result();
    case SDirectoryType::Modules: return productSupport().resolve(kModules).result();
    case SDirectoryType::NksPresets: return nksPresets().result();
    case SDirectoryType::MetaAssignment: return productSupport().resolve(kMetaAssignment).result();
    case SDirectoryType::Tunefiles: return makerSupport().resolve(kTunefiles).result();
    case SDirectoryType::CCMaps: return makerSupport().resolve(kCCMaps).result();
    // Library, Desktop, Downloads and UserLibrary skip the mode rule, so they are never created,
    // checked or repaired. Desktop, Downloads and UserLibrary also ignore `domain`.
    case SDirectoryType::Library: return standardFolder(searched, StandardFolder::Library);
    case SDirectoryType::MakerSupport: return makerSupport().result();
    case SDirectoryType::VstPlugIns: return plugIns(kVst).result();
    case SDirectoryType::Components: return plugIns(kComponents).result();
    case SDirectoryType::Desktop: return standardFolder(SearchDomain::User, StandardFolder::Desktop);
    case SDirectoryType::Documentation:
        return in(StandardFolder::Documentation, searched).resolve(names.manufacturer).resolve(names.main).result();
    case SDirectoryType::Downloads: return standardFolder(SearchDomain::User, StandardFolder::Downloads);
    case SDirectoryType::PresetDatabase: return productSupport().resolve(kPresetDatabase).result();
    case SDirectoryType::Wavetables: return productSupport().resolve(kWavetables).result();
    case SDirectoryType::NksPreviews: return nksPresets().resolve(kPreviews).result();
    case SDirectoryType::UserLibrary: return standardFolder(SearchDomain::User, StandardFolder::Library);
    case SDirectoryType::NIServiceCenter: return niServiceCenter();
    case SDirectoryType::Backups: return productSupport().resolve(kBackups).result();
    case SDirectoryType::Receipts: return productSupport().resolve(kReceipts).result();
    case SDirectoryType::Themes: return makerSupport().resolve(kThemes).result();
    case SDirectoryType::Locale: return productSupport().resolve(kLocale).result();
    // Ignores `domain` up to the presets folder; the MIDI Programs level then follows `mode`.
    case SDirectoryType::MidiPrograms: return productPresets(SearchDomain::Local).resolve(kMidiProgramsFolderName).result();
    }
    return std::nullopt;  // 21, negative values and values above 24 name no folder
}

}  // namespace

std::optional<bfs::path> resolveFolder(const bfs::path& path, SDirectoryMode mode)
{
    boost::system::error_code error;
    // One status call serves both checks below. status follows symbolic links, so a link to a
    // folder is handled as a folder.
    const bfs::file_status entry = bfs::status(path, error);
    if (error || !bfs::exists(entry)) {
        // A missing level under AllowMissing is handed on unchanged, neither created nor repaired.
        if (mode == SDirectoryMode::AllowMissing) return path;
        if (mode == SDirectoryMode::ExistingOnly) return std::nullopt;
        // The error-code overload keeps creation from throwing; its own outcome is ignored, and
        // the folder check that follows decides the result.
        bfs::create_directories(path, error);
        // Success is a folder at `path`, whoever made it: another lookup may have created the
        // same folder a moment earlier, which is no reason to tell the caller it is missing.
        if (!bfs::is_directory(path, error)) return std::nullopt;
        GS_FilesystemSupport::fixPermissions(path);
        return path;
    }
    if (bfs::is_directory(entry)) {
        GS_FilesystemSupport::fixPermissions(path);
        return path;
    }
    // Reached for an existing entry that is not a folder, such as a plain file.
    return resolveSystemLink(path);
}

std::optional<bfs::path> SFindDirectory(SDirectoryType type, int domain, std::string_view manufacturer,
                                        std::string_view main, std::string_view sub, SDirectoryMode mode)
{
    try {
        // The names are views of the caller's strings and are used only during this call.
        return findDirectory(type, domain, SFolderNames{manufacturer, main, sub}, mode);
    } catch (const std::exception& failure) {
        logLine("SFindDirectory failed for domain:{} type:{} - {}", domain, static_cast<int>(type), failure.what());
    } catch (...) {
        logLine("SFindDirectory failed for domain:{} type:{} - {}", domain, static_cast<int>(type), "unknown exception");
    }
    return std::nullopt;
}

std::optional<bfs::path> SFindPluginDirectory(SDirectoryType type, int domain, const SFolderNames* description,
                                              SDirectoryMode mode)
{
    // Copies only the three views, not the characters, so the caller's strings must stay alive
    // until the call returns.
    const SFolderNames names = description != nullptr ? *description : SFolderNames{};
    return SFindDirectory(type, domain, names.manufacturer, names.main, names.sub, mode);
}

std::vector<bfs::path> SProductResourceFolders(const SFolderNames& names)
{
    std::vector<bfs::path> places;
    // Each data search folder gets the two product levels added. The bundle folder below is used
    // as the platform gives it.
    for (const std::string& data : gs::plat::dataSearchFolders())
        places.push_back(bfs::path(data) / std::string(names.manufacturer) / std::string(names.main));
    if (std::optional<std::string> bundle =
            gs::plat::bundleResourcesFolder(reinterpret_cast<const void*>(&SProductResourceFolders)))
        places.emplace_back(*bundle);
    return places;
}

std::optional<bfs::path> SFindFactoryPresetsDirectory(const SFolderNames& names)
{
    // ExistingOnly in the machine's domain ensures the lookup never creates the preset folders it
    // is only testing for.
    if (std::optional<bfs::path> machine =
            SFindPluginDirectory(SDirectoryType::ProductPresets, kLocalDomain, &names, SDirectoryMode::ExistingOnly))
        return machine;
    for (const bfs::path& place : SProductResourceFolders(names)) {
        boost::system::error_code error;
        // A Presets entry that is not a folder, or cannot be read, is skipped and the next place
        // is tried.
        if (bfs::is_directory(place / kPresets, error)) return place / kPresets;
    }
    return std::nullopt;
}

std::optional<bfs::path> SFindModuleDirectory(int domain, std::string_view manufacturer, std::string_view main,
                                              std::string_view sub, std::string_view moduleName,
                                              SDirectoryMode mode)
{
    // The comparison is exact, so "tuning" takes the Modules path. For "Tuning" the module name is
    // never appended, and `mode` applies to the Tunefiles level.
    if (moduleName == "Tuning") return SFindDirectory(SDirectoryType::Tunefiles, domain, manufacturer, main, sub, mode);
    try {
        std::optional<bfs::path> modules = SFindDirectory(SDirectoryType::Modules, domain, manufacturer, main, sub, mode);
        if (!modules) return std::nullopt;
        // The module level gets the same mode as the levels above it. Under ExistingOnly, for
        // example, a missing Modules/<moduleName> gives no value.
        return resolveFolder(*modules / bfs::path(moduleName.begin(), moduleName.end()), mode);
    } catch (const std::exception& failure) {
        logLine("SFindModuleDirectory failed for module :{} - {}", moduleName, failure.what());
    } catch (...) {
        logLine("SFindModuleDirectory failed for module :{} - {}", moduleName, "unknown exception");
    }
    return std::nullopt;
}
