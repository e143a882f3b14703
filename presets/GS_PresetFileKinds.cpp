#include "presets/GS_PresetFileKinds.h"

#include "presets/GS_PresetFolderNames.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_FavouritesFile.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr int mainModuleKind = 3;

// Extensions are compared in lower case; ASCII only, so a host's locale changes nothing.
std::string lowerExtension(const boost::filesystem::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

// Reads a whole file; null (after FileMap's log line) when it cannot be mapped or is empty.
template <typename Reader>
GS_Parser::TypeScanResult scanMapped(const boost::filesystem::path& path, Reader&& reader)
{
    std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(path, GS_FileView::kPresetFileCap);
    if (!view || view->size() == 0) return {};
    return reader(std::string_view(view->data(), view->size()));
}

using Handler = std::function<GS_Parser::TypeScanResult(const boost::filesystem::path&, const std::string&)>;

struct FileKindHandler {
    std::vector<std::string> extensions;
    Handler handler;
};

GS_Parser::TypeScanResult fixedKind(GS_Clipboard::Type type)
{
    return {type, {}, {}};
}

// The handlers by extension, in the order they are asked.
const std::vector<FileKindHandler>& fileKindHandlerTable()
{
    static const std::vector<FileKindHandler> table = {
        {{".qvp"},
         [](const boost::filesystem::path& path, const std::string&) {
             return scanMapped(path, [](std::string_view text) {
                 GS_Parser::TypeScanResult result;
                 GS_Parser::scanPatchProduct(text, result.module, result.product);
                 result.type = moduleFolderKind(result.module);
                 return result;
             });
         }},
        {{".fxp", ".vstpreset", ".tfx"},
         [](const boost::filesystem::path& path, const std::string& expectedProduct) {
             return scanMapped(path, [&expectedProduct](std::string_view text) {
                 GS_Parser::TypeScanResult result;
                 GS_Parser::scanPatchProduct(text, result.module, result.product);
                 const bool ours =
                     result.product == expectedProduct && moduleFolderKind(result.module) == mainModuleKind;
                 result.type = ours ? GS_Clipboard::HostPreset : GS_Clipboard::Unknown;
                 return result;
             });
         }},
        {{".aupreset"},
         [](const boost::filesystem::path& path, const std::string& expectedProduct) {
             return scanMapped(path, [&expectedProduct](std::string_view text) {
                 return GS_Parser::scanAUPresetSubtype(text, expectedProduct);
             });
         }},
        {{std::string(soundSetKeys::soundSetExtension)},
         [](const boost::filesystem::path&, const std::string&) { return fixedKind(GS_Clipboard::SoundSet); }},
        {{".zip"}, [](const boost::filesystem::path&, const std::string&) { return fixedKind(GS_Clipboard::ZipArchive); }},
        {{std::string(favouritesFileKeys::fileExtension)},
         [](const boost::filesystem::path& path, const std::string& expectedProduct) {
             // The file names its module as "sub_product"; the running product's favourites
             // folders write their own name there.
             const GS_Presets::FavouritesFileInfo info = GS_Presets::scanFavouritesFile(path);
             const bool ours = !info.error && info.subProduct == expectedProduct;
             return ours ? fixedKind(GS_Clipboard::FavouritesFile) : fixedKind(GS_Clipboard::Unknown);
         }},
        {{".tun"}, [](const boost::filesystem::path&, const std::string&) { return fixedKind(GS_Clipboard::Tuning); }},
        {{".wav"}, [](const boost::filesystem::path&, const std::string&) { return fixedKind(GS_Clipboard::WavFile); }},
        {{".mid", ".midi"},
         [](const boost::filesystem::path&, const std::string&) { return fixedKind(GS_Clipboard::MidiFile); }},
    };
    return table;
}

}  // namespace

namespace GS_Presets {

int formatFromExtension(const std::string& nameOrExtension)
{
    std::string extension = boost::filesystem::path(nameOrExtension).extension().string();
    if (extension.empty()) extension = nameOrExtension;
    if (extension.empty() || extension.front() != '.') extension.insert(extension.begin(), '.');
    struct Format {
        const char* extension;
        int code;
    };
    static const Format formats[] = {{".qvp", 1}, {".aupreset", 3}, {".fxp", 4}, {".vstpreset", 5}, {".tfx", 7}};
    for (const Format& format : formats) {
        if (extension == format.extension) return format.code;
    }
    return 0;
}

bool isVisibleFileName(const boost::filesystem::path& path)
{
    return path.filename().string().rfind("._", 0) != 0;
}

bool isPatchFile(const boost::filesystem::path& path)
{
    return path.extension() == ".qvp" && isVisibleFileName(path);
}

}  // namespace GS_Presets

int moduleFolderKind(const std::string& module)
{
    if (module.empty()) return 0;
    if (module == "main") return mainModuleKind;
    if (module == "Tuning") return GS_Clipboard::Tuning;
    return GS_Clipboard::OtherModulePreset;
}

namespace GS_Parser {

bool findLineValue(std::string_view text, std::string_view prefix, std::string& value)
{
    if (text.size() < prefix.size()) return false;
    const std::size_t found = text.find(prefix);
    if (found == std::string_view::npos) return false;
    const std::size_t start = found + prefix.size();
    if (start >= text.size()) return false;
    const std::size_t end = text.find_first_of("\n\r", start);
    if (end == std::string_view::npos) return false;
    value.assign(text.substr(start, end - start));
    return true;
}

void scanPatchProduct(std::string_view text, std::string& module, std::string& product)
{
    module.clear();
    product.clear();
    std::string value;
    if (findLineValue(text, "#cm=", value)) module = presetFolderNameForModuleShortName(value);
    if (findLineValue(text, "#GS=", value) || findLineValue(text, "\nM=", value)) product = value;
    // Older product names would be mapped to their current ones here; this product never had one.
}

TypeScanResult scanAUPresetSubtype(std::string_view text, const std::string& expectedProduct)
{
    const GS_PluginDefinition* definition = findPluginDefinitionByProduct(expectedProduct);
    if (definition == nullptr || text.size() <= 17) return {};
    const std::size_t key = text.find("<key>subtype</key>");
    if (key == std::string_view::npos) return {};
    const std::size_t integer = text.find("<integer>", key);
    if (integer == std::string_view::npos) return {};

    std::uint64_t number = 0;
    for (std::size_t i = integer + 9;; ++i) {
        if (i >= text.size()) return {};
        const char c = text[i];
        if (c == '<') break;
        if (c == '-') return {};
        if (c >= '0' && c <= '9') {
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
            if (number > std::numeric_limits<std::uint32_t>::max()) return {};
        }
    }
    if (number != definition->pluginID) return {};
    return {GS_Clipboard::HostPreset, expectedProduct, "main"};
}

bool isCompatibleProduct(const std::string& runningProduct, const std::string& presetProduct)
{
    // Presets of the maker's other products are never this product's.
    return runningProduct == presetProduct;
}

PresetTypeCheck scanPresetType(const boost::filesystem::path& path, std::string_view text,
                               const std::string& expectedProduct, const std::string& expectedModule, int allowNKS,
                               int allowHostFormats)
{
    std::string extension = lowerExtension(path);
    if (extension == ".bak") extension = lowerExtension(path.stem());
    const std::string normalModule = presetFolderNameForModuleShortName(expectedModule);
    const int expectedKind = moduleFolderKind(normalModule);

    std::string module;
    std::string product;
    if (extension == ".qvp") {
        scanPatchProduct(text, module, product);
        const int kind = moduleFolderKind(module);
        if (kind != moduleFolderKind(expectedModule)) return {2, module};
        if (kind == mainModuleKind) return isCompatibleProduct(expectedProduct, product) ? PresetTypeCheck{} : PresetTypeCheck{1, product};
        if (product == expectedProduct && module == normalModule) return {};
        return {2, fmt::format("{}:{}", product, module)};
    }
    if (expectedKind == mainModuleKind) {
        const bool hostFormat = extension == ".fxp" || extension == ".vstpreset" || extension == ".tfx";
        const bool nksFormat = extension == ".nksf" || extension == ".nksfx";
        if ((allowHostFormats != 0 && hostFormat) || (allowNKS != 0 && nksFormat)) {
            scanPatchProduct(text, module, product);
            return isCompatibleProduct(expectedProduct, product) ? PresetTypeCheck{} : PresetTypeCheck{1, product};
        }
        if (allowHostFormats != 0 && extension == ".aupreset") {
            if (scanAUPresetSubtype(text, expectedProduct).type == GS_Clipboard::HostPreset) return {};
            return {1, {}};
        }
    }
    if (extension == ".tun") return normalModule == "Tuning" ? PresetTypeCheck{} : PresetTypeCheck{2, "Tuning"};
    return {4, {}};
}

PresetTypeCheck scanPresetTypeOfFile(const boost::filesystem::path& path, const std::string& expectedProduct,
                                     const std::string& expectedModule)
{
    std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(path, GS_FileView::kPresetFileCap);
    if (!view || view->size() == 0) return {5, {}};
    return scanPresetType(path, std::string_view(view->data(), view->size()), expectedProduct, expectedModule, 0, 1);
}

}  // namespace GS_Parser

GS_Parser::TypeScanResult determinteTypeFromFile(const boost::filesystem::path& path, const std::string& expectedProduct)
{
    const std::string extension = lowerExtension(path);
    boost::system::error_code error;
    const boost::filesystem::file_status status = boost::filesystem::status(path, error);
    if (error && status.type() != boost::filesystem::file_not_found) {
        GS_STD::printf("Error(determinteTypeFromFile): exception while accessing path:%s", path.string().c_str());
        return {};
    }
    if (!boost::filesystem::exists(status)) {
        GS_STD::printf("Error(determinteTypeFromFile): can't find file path:%s", path.string().c_str());
        return {};
    }
    if (boost::filesystem::is_directory(status)) return {GS_Clipboard::Folder, {}, {}};

    GS_Parser::TypeScanResult result;
    for (const FileKindHandler& entry : fileKindHandlerTable()) {
        for (const std::string& candidate : entry.extensions) {
            if (candidate != extension) continue;
            result = entry.handler(path, expectedProduct);
            if (result.type != GS_Clipboard::Unknown) return result;
        }
    }
    return {GS_Clipboard::Unknown, result.product, result.module};
}
