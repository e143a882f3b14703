#pragma once
// How the engine reads the plug-in state out of an NKS preset file (".nksf", ".nksfx").
//
// The NKS library (nks/) is built on the framework, so the framework cannot call it
// directly; the library hands its reader in instead (installNksPresetReader in
// nks/NKS_PresetState.h). A program that loads NKS presets installs it once at start, before
// any engine loads one; without it, GS_AudioMan::loadPreset refuses NKS files with a log line.

#include <cstdint>
#include <string>

namespace boost::filesystem {
class path;
}

// Reads the NKS file at `file` for the plug-in `pluginID` and answers its plug-in state
// bytes. Throws a std::exception (never another type) when the file cannot be read or is no
// complete NKS file. [main thread]
using GS_NksStateReader = std::string (*)(const boost::filesystem::path& file, std::uint32_t pluginID);

// Installs (or with null removes) the process-wide reader. [main thread, at start]
void GS_setNksStateReader(GS_NksStateReader reader) noexcept;
// The installed reader, or null. [any thread]
GS_NksStateReader GS_getNksStateReader() noexcept;
