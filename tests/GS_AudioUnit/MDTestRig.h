#pragma once
// What the music device tests share: the product's music device opened through the test host
// (GlimmersetMDFactory / GlimmersetMDEntry), or a rig music device over the effect tests' spy
// engine with another bus layout and, optionally, a module whose parameters carry every kind
// of unit text; the rig engine also records deprecated imports and numbered messages.

#include "GS_AudioUnit/GlimmersetAU_MD.h"
#include "tests/GS_AudioUnit/AUTestRig.h"
#include "tools/auhost/MusicDeviceHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gs::test {

// --- the unit module "Units: Units" ----------------------------------------------------------

enum UnitParameter : std::int32_t {
    kDecibels,     // float "dB", published
    kRatio,        // float "Ratio", published
    kFurlongs,     // float "furlongs" (no unit of the table), published
    kPlain,        // float without unit text, internal only
    kStepsInDb,    // integer 0..4 with unit text "dB"
    kTarget,       // target 0..8 with unit text "Hz"
    kMeterInMs,    // meter with unit text "ms"
    kUnitParameterCount
};

class UnitModule : public GS_AudioObject {
public:
    explicit UnitModule(GS_AudioMan* engine);
    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return sizeof(float) * kUnitParameterCount; }
    GS_parameter* getParameterInfo(std::int32_t n) override;
    void* getParameterValuePointer(std::int32_t n) override;

    GS_parameter records[kUnitParameterCount];
};

// --- the rig engine --------------------------------------------------------------------------

struct MDOptions {
    std::uint32_t inputBusses = 1;
    std::uint32_t channelsPerBus = 2;
    std::uint32_t outputBusses = 1;
    bool withUnits = false;
};

class MDSpyEngine : public SpyEngine {
public:
    MDSpyEngine(std::uint32_t pluginID, const MDOptions& options);

    void createModules() override;

    // Internal index of a unit module parameter.
    std::int32_t indexOf(UnitParameter parameter) const;

    MDOptions mdOptions;
    UnitModule* units = nullptr;
};

// The options the next rig music device uses; reset by every fixture.
MDOptions& mdOptions();
// The product's entries, and the rig's (a GlimmersetMD over an MDSpyEngine).
gs::auhost::Entries productDeviceEntries();
gs::auhost::Entries rigDeviceEntries();

// --- the fixture -----------------------------------------------------------------------------

class MDTest : public AUTest {
protected:
    void SetUp() override;

    // Opens the music device; the rig's unless `product`.
    std::unique_ptr<HostUnit> openDevice(HostUnit::Path path = HostUnit::Path::Factory, bool product = false);
    // A stereo output at `rate` on element 0, then Initialize.
    OSStatus prepareDevice(HostUnit& host, UInt32 outputs = 2, double rate = 48000.0);

    static GlimmersetMD& deviceOf(HostUnit& host);
    static MDSpyEngine& mdSpyOf(HostUnit& host);
    // The note events the engine received, in order.
    static std::vector<QueuedEvent> noteEvents(HostUnit& host);
};

}  // namespace gs::test
