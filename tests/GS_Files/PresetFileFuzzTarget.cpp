// The fuzz target over the readers of the preset files of other formats and of tuning texts.
// Whatever the bytes, reading them as a ".vstpreset" listing with its component state, as a
// ".tfx" header and as a tuning text must end in a refusal or a range inside the bytes: no
// read outside them, no crash, no endless loop, no allocation of what a size field claims.
//
// Every range a reader answers is read whole here, so that a range reaching past the input
// shows as an out-of-bounds read under AddressSanitizer.
//
// Built as an ordinary function into gs_preset_load_tests, which replays the checked-in corpus
// (tests/GS_Files/preset_file_corpus) through it; with clang and GS_PRESET_FILE_FUZZER it
// becomes a libFuzzer program.

#include "GS_Files/GS_PresetLoad.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const auto* data = reinterpret_cast<const char*>(bytes);
    unsigned sum = 0;

    const GS_PresetLoad::VstPresetListing listing = GS_PresetLoad::readVstPresetListing(data, size);
    if (listing.entries.size() > GS_PresetLoad::kVstPresetMaxEntries) __builtin_trap();
    for (const GS_PresetLoad::VstPresetEntry& entry : listing.entries) {
        std::string refusal;
        if (const auto range = GS_PresetLoad::vstPresetComponentState(size, data, entry, &refusal)) {
            if (range->offset > size || range->size > size - range->offset) __builtin_trap();
            for (std::size_t i = 0; i < range->size; ++i) sum += static_cast<unsigned char>(data[range->offset + i]);
        }
    }

    const std::string problem = GS_PresetLoad::checkTfxHeader(data, size, 0x6E6C5156u, "fuzz.tfx");
    if (problem.empty()) {
        if (size < GS_PresetLoad::kTfxHeaderSize) __builtin_trap();
        for (std::size_t i = GS_PresetLoad::kTfxHeaderSize; i < size; ++i) sum += static_cast<unsigned char>(data[i]);
    }

    // The tuning reader logs a line per bad line; the log goes nowhere here.
    const GS_PresetLoad::TuningTable table = GS_PresetLoad::buildTuningTable(std::string_view(data, size));
    for (const float pitch : table)
        if (!std::isfinite(pitch) || pitch > GS_PresetLoad::kHighestTuningPitch) __builtin_trap();

    // Keeps the reads from being optimised away.
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
