#pragma once
// What the Audio Unit tests share: the product effect opened through the test host, either
// as built (GlimmersetAUFactory / GlimmersetAUEntry) or through a rig class whose engine is
// the product engine with a spy around it (MIDI events, controllers, programs, states and
// the channel pointers and floating-point mode of every render are recorded), optionally
// with a test module and another bus layout; a fake absolute-time clock; the host name.

#include "GS_AudioUnit/GlimmersetAU.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/au/AUHosting.h"
#include "tests/support/GS_RecordingEngine.h"
#include "tools/auhost/AUTestHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gs::test {

using gs::auhost::HostUnit;
using namespace gs::auk;

// --- the test module "Test: Test" ------------------------------------------------------------

enum RigParameter : std::int32_t {
    kLong,   // "Long"  float 0..1, published, a long name of 59 characters
    kSteps,  // "Steps" integer 0..3 without value names, published
    kLevel,  // "Level" meter 0..1
    kBlob,   // "Blob"  complex, 8 bytes
    kRigParameterCount
};

struct RigBlock {
    float longValue;
    std::int32_t steps;
    float level;
    std::uint8_t blob[8];
};

class RigModule : public GS_AudioObject {
public:
    explicit RigModule(GS_AudioMan* engine);
    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return sizeof(RigBlock); }
    GS_parameter* getParameterInfo(std::int32_t n) override;
    void* getParameterValuePointer(std::int32_t n) override;

    GS_parameter records[kRigParameterCount];
};

inline constexpr const char* kLongName = "A parameter name that is fifty-nine characters long, really";

// --- the spy engine --------------------------------------------------------------------------

struct RigOptions {
    bool withModule = false;
    std::uint32_t inputBusses = 1;
    std::uint32_t channelsPerBus = 2;
    bool emptyState = false;          // getStateInfo answers no blob
    bool programFound = false;        // setMidiProgram finds "1:7 Church"
    // Making the engine throws: 1 CAXException(-10877), 2 std::bad_alloc, 3 the int 42,
    // 4 the short 7, 5 std::runtime_error; 0 nothing.
    int throwOnCreate = 0;
};

// The rig's engine: the shared recording engine over the product's engine, with the rig module
// when the options ask for it. The options' program and state answers become the recording
// engine's answers.
class SpyEngine : public RecordingEngine<Quorivane_AudioMan> {
public:
    SpyEngine(std::uint32_t pluginID, const RigOptions& options);

    void createModules() override;

    // Internal index of a rig module parameter.
    std::int32_t indexOf(RigParameter parameter) const;

    RigOptions options;
    RigModule* module = nullptr;
};

// The options the next rig unit uses; reset by every fixture.
RigOptions& rigOptions();
// The product's entries, and the rig's (a GlimmersetAU over a SpyEngine).
gs::auhost::Entries productEntries();
gs::auhost::Entries rigEntries();

// --- the fixture -----------------------------------------------------------------------------

// The fake clock's reading (seconds of absolute time) while a fixture runs.
extern double fakeAbsoluteTime;

class AUTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the effect; the rig's unless `product`.
    std::unique_ptr<HostUnit> open(HostUnit::Path path = HostUnit::Path::Factory, bool product = false);
    // Formats of `inputs` and `outputs` channels at `rate` on element 0, then Initialize.
    OSStatus prepare(HostUnit& host, UInt32 inputs = 2, UInt32 outputs = 2, double rate = 48000.0);

    static GlimmersetAU& unitOf(HostUnit& host);
    static SpyEngine& spyOf(HostUnit& host);
    // The internal index of a module's parameter.
    static std::int32_t indexOf(HostUnit& host, const char* module, const char* parameter);
    // The published id of a module's parameter, -1 when it is not published.
    static std::int32_t publishedOf(HostUnit& host, const char* module, const char* parameter);
};

// A CFString's text ("" for null or another type).
std::string textOf(gs::plat::CFTypeRef string);

// What a host-side parameter or event listener heard, in the order it heard it.
struct Heard {
    std::vector<std::pair<AudioUnitParameterID, float>> values;
    std::vector<std::pair<UInt32, AudioUnitParameterID>> events;

    static void value(void* refCon, void*, const AudioUnitParameter* parameter, AudioUnitParameterValue v)
    {
        static_cast<Heard*>(refCon)->values.emplace_back(parameter->mParameterID, v);
    }
    static void event(void* refCon, void*, const AudioUnitEvent* e, UInt64, AudioUnitParameterValue)
    {
        static_cast<Heard*>(refCon)->events.emplace_back(e->mEventType, e->mArgument.mParameter.mParameterID);
    }
};

}  // namespace gs::test
