#pragma once
// The engine's way into NKS preset files: the plug-in state of one file, and the call that
// hands this reader to the framework's preset loading (GlimmersetFrame/GS_NksStateReader.h).
// Threads: main thread; everything here allocates and reads files.

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

// The plug-in state bytes of the NKS file at `file`. The plug-in info chunk's "VST.magic" is
// set to `pluginID` before reading, so it holds the running plug-in's id when the file has
// none. Throws FormatException (a std::exception) for a file that cannot be opened, is no
// NKS file, lacks a chunk or is damaged, and the chunk readers' exceptions; the RIFF
// library's own exception type never leaves.
std::string readNksPresetState(const boost::filesystem::path& file, std::uint32_t pluginID);

// What readNksPresetState reads, with the plug-in id the file names: its "VST.magic", or
// `pluginID` when it names none. A caller that must not load another plug-in's preset
// compares the two. Throws like readNksPresetState.
struct NksPresetContents {
    std::string state;
    std::uint32_t pluginID = 0;
};
NksPresetContents readNksPreset(const boost::filesystem::path& file, std::uint32_t pluginID);

// Makes readNksPresetState the engine's NKS reader. [main thread, at start]
void installNksPresetReader() noexcept;
