#pragma once
// What a file is: the preset format code of the presets table, visible names and text presets,
// the product and module a preset was made for, the clipboard kind of any dropped file, and the
// acceptance check of a preset for the running product and module.
//
// Every reader here stays within the bytes it is given; files are read through read-only
// mappings, and a file that cannot be mapped (an empty one among them) is a clean refusal.
//
// Threads: any but the audio thread.

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace GS_Clipboard {
// The kind of a file offered by drag and drop or the clipboard.
enum Type : std::int32_t {
    Unknown = 0,
    Folder = 1,
    ZipArchive = 2,
    MainModulePreset = 3,
    HostPreset = 4,       // a host-format preset (or an Audio Unit preset) of the running product
    OtherModulePreset = 5,
    Tuning = 6,           // a tuning file, or a preset of the "Tuning" module
    MidiFile = 7,
    WavFile = 8,
    FavouritesFile = 9,
    SoundSet = 10,
};
}  // namespace GS_Clipboard

namespace GS_Presets {

// 1 ".qvp", 3 ".aupreset", 4 ".fxp", 5 ".vstpreset", 7 ".tfx", else 0; from a file name, a path
// or a bare extension with or without its dot (case-sensitive).
int formatFromExtension(const std::string& nameOrExtension);
// False for names beginning with "._" (resource forks copied from other systems).
bool isVisibleFileName(const boost::filesystem::path& path);
// A visible ".qvp" file.
bool isPatchFile(const boost::filesystem::path& path);

}  // namespace GS_Presets

// 0 for the empty name, 3 "main", 6 "Tuning", 5 any other module.
int moduleFolderKind(const std::string& module);

namespace GS_Parser {

struct TypeScanResult {
    std::int32_t type = GS_Clipboard::Unknown;
    std::string product;
    std::string module;
};

struct PresetTypeCheck {
    // 0 accepted, 1 another product, 2 another module, 4 not a known preset, 5 unreadable or empty.
    std::int32_t status = 0;
    std::string detail;
};

// The rest of the line after the first occurrence of `prefix`; false when the prefix is missing,
// ends the text, or its line has no line break after it.
bool findLineValue(std::string_view text, std::string_view prefix, std::string& value);

// The module ("#cm=" line, as a preset folder name) and product ("#GS=" line, else an "M=" line)
// of a preset text or of a file that embeds one.
void scanPatchProduct(std::string_view text, std::string& module, std::string& product);

// Type 4 with module "main" when the Audio Unit preset's subtype is the expected product's
// plug-in ID, else type 0.
TypeScanResult scanAUPresetSubtype(std::string_view text, const std::string& expectedProduct);

bool isCompatibleProduct(const std::string& runningProduct, const std::string& presetProduct);

// Whether a preset may be loaded by the expected product and module.
PresetTypeCheck scanPresetType(const boost::filesystem::path& path, std::string_view text,
                               const std::string& expectedProduct, const std::string& expectedModule, int allowNKS,
                               int allowHostFormats);
// scanPresetType over the whole file (NKS refused, host formats allowed); status 5 when the file
// cannot be mapped or is empty.
PresetTypeCheck scanPresetTypeOfFile(const boost::filesystem::path& path, const std::string& expectedProduct,
                                     const std::string& expectedModule);

}  // namespace GS_Parser

// The clipboard kind of the file at `path` for the running product; type 0 with a log line for a
// path that does not exist or cannot be examined.
GS_Parser::TypeScanResult determinteTypeFromFile(const boost::filesystem::path& path,
                                                 const std::string& expectedProduct);
