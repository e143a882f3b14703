/*
 * Sets up the product's audio engine. The constructor registers the NKS preset reader and fills
 * the plug-in description; only for kQuorivanePluginID does it add the name, sub, version and a
 * disabled editor. createModules, for that id alone, builds one delay-network module after
 * advancing randomState by a count taken from the module's address. versionText reads a file-wide
 * buffer that only a product-id constructor writes.
 */
#include "ObjectLibrary/Quorivane_AudioMan.h"

#include "nks/NKS_PresetState.h"

#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/GS_DelayNetWorks.h"

#include <cstdint>

namespace {

char versionTextBuffer[16] = {};

constexpr std::int32_t kVersionMajor = 1;
constexpr std::int32_t kVersionMinor = 0;
constexpr std::int32_t kVersionPatch = 1;
// Packs minor and patch into one byte each below the major: 1.0.1 gives (1 << 16) | (0 << 8) | 1 =
// 65537.
constexpr std::uint32_t kVersionNumber = (kVersionMajor << 16) | (kVersionMinor << 8) | kVersionPatch;

// Spreads instances living at the same time over the generator's start states.
constexpr std::uintptr_t kRoundsModulus = 56381;

}  // namespace

Quorivane_AudioMan::Quorivane_AudioMan(std::uint32_t id) : GS_AudioMan(nullptr, 10)
{
    // The product reads NKS presets; the framework only learns how from the NKS library.
    installNksPresetReader();
    setPluginID(id);
    GS_STD::sprintf(description.manufacturer, "%s", "nolt");
    GS_STD::sprintf(description.main, "%s", "Quorivane");
    GS_STD::sprintf(description.user, "%s", "(C) 2026 by nolt");
    if (id == kQuorivanePluginID) {
        GS_STD::sprintf(versionTextBuffer, "%d.%d.%d", kVersionMajor, kVersionMinor, kVersionPatch);
        GS_STD::sprintf(description.name, "Quorivane %s", versionTextBuffer);
        GS_STD::sprintf(description.sub, "%s", "Quorivane");
        description.editorEnabled = false;
        description.Version = kVersionNumber;
    }
}

Quorivane_AudioMan::~Quorivane_AudioMan() = default;

void Quorivane_AudioMan::createModules()
{
    if (getPluginID() != kQuorivanePluginID) return;

    auto* module = new GS_DelayNetWorks(this, "FDN: FDN");
    // The address is divided by 32 and taken modulo kRoundsModulus. A module at 0x1000 gives 4096
    // / 32 = 128 rounds, so modules at different addresses leave randomState in different places.
    const auto rounds = static_cast<std::int32_t>((reinterpret_cast<std::uintptr_t>(module) / 32) % kRoundsModulus);
    for (std::int32_t i = 0; i < rounds; ++i) randomState.draw();
    // With zero rounds nothing was drawn, so the log shows 0.0 rather than asking randomState for
    // a value.
    const double value = rounds == 0 ? 0.0 : static_cast<double>(randomState.currentUnit()) * 1000.0;
    GS_STD::printf("DelayNetWorks random %f after %d rounds", value, rounds);
    addModule(module);
}

void Quorivane_AudioMan::reloadState()
{
    std::int32_t length = 0;
    char* blob = GS_AudioMan::getStateInfo(&length, 0, nullptr);
    GS_AudioMan::setStateInfo(blob, length, true);
}

const char* Quorivane_AudioMan::versionText()
{
    return versionTextBuffer;
}
