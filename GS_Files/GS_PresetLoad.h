#pragma once
// The readers behind loading a preset: the layouts of the preset files of other formats as
// far as the loader looks into them, and the tuning table of a tuning text. Each reader works
// on the bytes of a whole file and never reads outside them: every fixed offset, every entry's
// offset and size is checked against the length first. The list's side of a load (undo,
// current preset, engine texts, messages) is ModulePresetList's (GS_PresetLoad.cpp).
//
// THREADS: any thread but the audio thread (the readers allocate).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GS_PresetLoad {

// --- VST 3 preset files (".vstpreset"), little-endian ----------------------------------------
// Header: "VST3", a 32-bit version, a 32-character class id, the 64-bit offset of the chunk
// list. The list: "List", a 32-bit entry count, then per entry a four-character id, a 64-bit
// offset and a 64-bit size.
inline constexpr std::size_t kVstPresetHeaderSize = 48;
inline constexpr std::size_t kVstPresetEntrySize = 20;
// Entries past this many are not read.
inline constexpr std::uint32_t kVstPresetMaxEntries = 128;
// A component state that begins with "VstW" is wrapped: a 16-byte wrapper header and a
// 160-byte bank header come before the plug-in's state. Otherwise the state follows the 32-bit
// size with which the plug-in's own state begins.
inline constexpr std::size_t kVstWrappedStateOffset = 176;
inline constexpr std::size_t kVstStateOffset = 4;

struct VstPresetEntry {
    std::array<char, 4> id{};
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool is(const char (&wanted)[5]) const { return std::string_view(id.data(), 4) == std::string_view(wanted, 4); }
};

struct VstPresetListing {
    // The header and the list were read (an empty list counts as read).
    bool read = false;
    // The entries read whole, at most kVstPresetMaxEntries; reading stops at the first entry
    // that lies partly beyond the file.
    std::vector<VstPresetEntry> entries;
    // The first entry of `id`, or none.
    const VstPresetEntry* find(const char (&id)[5]) const;
};

// The header and chunk list of the file's bytes.
VstPresetListing readVstPresetListing(const char* data, std::size_t size);

// Bytes of a file: an offset into it and a count, both within it.
struct ByteRange {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// The plug-in state the component entry holds: from 176 bytes into it when it begins with
// "VstW", else from 4. None, with the reason in `refusal`, when the entry reaches beyond the
// file or is shorter than the part to skip.
std::optional<ByteRange> vstPresetComponentState(std::size_t fileSize, const char* data, const VstPresetEntry& entry,
                                                 std::string* refusal);

// --- ".tfx" presets of another host interface, big-endian -------------------------------------
// Header: the file's size, the format version (1), the maker code "NOfX", the product code
// "nlQV", the plug-in id, the chunk id "nolt", 32 bytes not examined; the state follows.
inline constexpr std::size_t kTfxHeaderSize = 56;

// Empty when the header of the file's bytes is this plug-in's (`pluginID`) and the state can
// be taken from kTfxHeaderSize on; otherwise the log line that refuses the file `path`. The
// fields are checked in their order; a file shorter than its header is refused before any
// field is read.
std::string checkTfxHeader(const char* data, std::size_t size, std::uint32_t pluginID, const std::string& path);

// --- tuning texts -----------------------------------------------------------------------------
// One pitch per MIDI note, in semitones.
using TuningTable = std::array<float, 128>;
// The highest pitch a note may get.
inline constexpr float kHighestTuningPitch = 150.0f;

// The table of tuning text `text` (not terminated: its length is its own): every note at its
// own number, then the lines of the first "[Tuning]" section, then those of the first
// "[Exact Tuning]" section over them; pitches above kHighestTuningPitch become it, and one
// that is no number leaves the note at its own number.
TuningTable buildTuningTable(std::string_view text);

}  // namespace GS_PresetLoad
