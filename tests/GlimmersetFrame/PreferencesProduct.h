#pragma once
// The products the preferences tests make up: the description of a product of the maker
// "nolt" named after its module, and the maker's support folder, where the preferences files
// of every such product live.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"

#include <filesystem>

namespace gs::test {

// Maker "nolt", main and sub product `module`.
inline GS_ProcessDescription describe(const char* module, bool modSources = false, bool synth = false)
{
    GS_ProcessDescription description{};
    GS_STD::sprintf(description.manufacturer, "%s", "nolt");
    GS_STD::sprintf(description.main, "%s", module);
    GS_STD::sprintf(description.sub, "%s", module);
    description.hasModSources = modSources;
    description.isSynth = synth;
    return description;
}

// The maker's support folder in the sandbox, made if missing; empty when it cannot be made.
inline std::filesystem::path makerFolder()
{
    const SFolderNames names{"nolt", "", ""};
    const auto folder = SFindPluginDirectory(SDirectoryType::MakerSupport, 0, &names, SDirectoryMode::CreateMissing);
    return folder ? std::filesystem::path(folder->string()) : std::filesystem::path();
}

}  // namespace gs::test
