/*
 * Sets up the Audio Unit test rig: a fake clock, an engine factory that can throw on request, the
 * rig's component class and entries, and fixture helpers that open, prepare and inspect units.
 * SetUp resets the shared rig options and the clock, so a test must change rigOptions() after
 * SetUp and before open(). The options are read only when makeSpyEngine runs. The SpyEngine keeps
 * its own copy, so later edits to rigOptions() do not reach a unit that is already open. TearDown
 * clears the clock source and host name that SetUp installed.
 */
#include "tests/GS_AudioUnit/AUTestRig.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/FloatingPointMode.h"
#include "platform/machine/ProcessName.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace gs::test {

// Starts at 1000 seconds and is reset to that in every SetUp. A test moves the clock by assigning
// to this variable.
double fakeAbsoluteTime = 1000.0;

namespace {

// SetUp installs this as the absolute-time source. It reads the global on every call, so a test's
// assignment shows on the next read.
gs::plat::CFAbsoluteTime fakeNow() noexcept
{
    return fakeAbsoluteTime;
}

GS_AudioMan* makeSpyEngine(std::uint32_t pluginID)
{
    // Throws before anything is allocated, so a failed creation leaves no engine behind. Only the
    // values 1 to 5 throw; any other value builds the engine normally.
    switch (rigOptions().throwOnCreate) {
    case 1: throw CAXException(kAudioUnitErr_InvalidElement);
    case 2: throw std::bad_alloc();
    case 3: throw 42;
    case 4: throw static_cast<short>(7);
    case 5: throw std::runtime_error("no engine");
    default: break;
    }
    // The SpyEngine copies the options here, taking a snapshot of them at creation.
    auto* engine = new SpyEngine(pluginID, rigOptions());
    // Overwrites the product's bus layout after construction, so each unit takes its input bus
    // count and channels per bus from the options.
    GS_ProcessDescription& description = *engine->getProcessDescription();
    description.inputBusses = rigOptions().inputBusses;
    description.channelsPerBus = rigOptions().channelsPerBus;
    return engine;
}

ComponentBase* constructRig(void* memory, AudioComponentInstance instance)
{
    // Constructs the unit in place, in storage the component machinery provides. kRigClass gives
    // the size and alignment of that storage.
    return new (memory) GlimmersetAU(instance, GS_AU_Construction{&makeSpyEngine});
}

const UnitClass kRigClass{UnitKind::MIDIEffect, sizeof(GlimmersetAU), alignof(GlimmersetAU), &constructRig};

AudioComponentPlugInInterface* rigFactory(const AudioComponentDescription*)
{
    // The factory and the entry below share kRigClass, so both paths build the same rig unit.
    return NewPlugInRecord(kRigClass);
}

OSStatus rigEntry(ComponentParameters* params, void* storage)
{
    return ComponentEntry(kRigClass, params, storage);
}

}  // namespace

// --- the test module -------------------------------------------------------------------------

RigModule::RigModule(GS_AudioMan* engine) : GS_AudioObject(engine, "Test: Test")
{
    // Long uses kLongName as its long name, with range 0..1 and default 0.25. Only Long and Steps
    // have their flags set.
    parameterCount = kRigParameterCount;
    initParamInfo(&records[kLong], "Long", kLongName, 1, "", 0.0f, 1.0f, 0.25f);
    records[kLong].flags = 0x4;
    initParamInfo(&records[kSteps], "Steps", "Steps", 0, "", 0.0f, 3.0f, 1.0f);
    records[kSteps].flags = 0x4;
    initParamInfo(&records[kLevel], "Level", "Level", 3, "", 0.0f, 1.0f, 0.0f);
    // Blob's maximum of 8 matches the 8 bytes of RigBlock::blob.
    initParamInfo(&records[kBlob], "Blob", "Blob", 4, "", 0.0f, 8.0f, 0.0f);
}

GS_parameter* RigModule::getParameterInfo(std::int32_t n)
{
    // Returns null for negative indices and for any index from kRigParameterCount up.
    return n >= 0 && n < kRigParameterCount ? &records[n] : nullptr;
}

void* RigModule::getParameterValuePointer(std::int32_t n)
{
    // Returns null while the module has no parameter block. Callers must check for that before
    // writing.
    auto* values = static_cast<RigBlock*>(parameterBlock);
    if (values == nullptr) return nullptr;
    switch (n) {
    case kLong: return &values->longValue;
    case kSteps: return &values->steps;
    case kLevel: return &values->level;
    // The blob's array decays to a pointer to its first byte, unlike the other cases, which point
    // to a single value.
    case kBlob: return values->blob;
    default: return nullptr;
    }
}

// --- the spy engine --------------------------------------------------------------------------

SpyEngine::SpyEngine(std::uint32_t pluginID, const RigOptions& rigOptions)
    : RecordingEngine<Quorivane_AudioMan>(pluginID), options(rigOptions)
{
    emptyState = options.emptyState;
    // Read at every program change, so that a test may turn it on after construction.
    answerProgram = [this](std::int32_t program, char* nameBuffer) {
        // Reads the engine's own options copy, not rigOptions(), so a test turns this on through
        // spyOf(host).options. When it is off, the product's lookup decides.
        if (!options.programFound) return Quorivane_AudioMan::setMidiProgram(program, nameBuffer);
        // Assumes a name buffer of at least 64 bytes.
        GS_STD::sprintf(nameBuffer, 64, "%s", "1:7 Church");
        return true;
    };
}

void SpyEngine::createModules()
{
    // The base modules are created first, so the rig module is added after them; indexOf relies on
    // its parameter base.
    Quorivane_AudioMan::createModules();
    if (!options.withModule) return;
    module = new RigModule(this);
    addModule(module);
}

std::int32_t SpyEngine::indexOf(RigParameter parameter) const
{
    // Requires a module, which exists only when withModule was set at creation.
    return module->getParameterBase() + parameter;
}

RigOptions& rigOptions()
{
    // A single instance shared by every test in the process. SetUp resets it.
    static RigOptions options;
    return options;
}

gs::auhost::Entries productEntries()
{
    return {&GlimmersetAUFactory, &GlimmersetAUEntry};
}

gs::auhost::Entries rigEntries()
{
    return {&rigFactory, &rigEntry};
}

// --- the fixture -----------------------------------------------------------------------------

void AUTest::SetUp()
{
    // Without this reset, options set by one test would carry over into the next.
    rigOptions() = RigOptions{};
    fakeAbsoluteTime = 1000.0;
    gs::plat::setCFAbsoluteTimeSource(&fakeNow);
    gs::plat::setProcessNameForTesting("TestHost");
}

void AUTest::TearDown()
{
    gs::plat::setCFAbsoluteTimeSource(nullptr);
    gs::plat::setProcessNameForTesting("");
}

std::unique_ptr<HostUnit> AUTest::open(HostUnit::Path path, bool product)
{
    OSStatus result = noErr;
    // Uses EXPECT rather than ASSERT, so the host is still returned on failure and may be null.
    auto host = HostUnit::open(product ? productEntries() : rigEntries(), path, gs::auhost::effectDescription(), &result);
    EXPECT_EQ(result, noErr);
    return host;
}

OSStatus AUTest::prepare(HostUnit& host, UInt32 inputs, UInt32 outputs, double rate)
{
    // Sets the output format before the input format. The first failure is returned, and
    // Initialize is not reached.
    const OSStatus out = host.setStreamFormat(kAudioUnitScope_Output, 0, rate, outputs);
    if (out != noErr) return out;
    const OSStatus in = host.setStreamFormat(kAudioUnitScope_Input, 0, rate, inputs);
    if (in != noErr) return in;
    return host.initialize();
}

GlimmersetAU& AUTest::unitOf(HostUnit& host)
{
    // Throws instead of returning null, because callers hold the result as a reference.
    auto* unit = dynamic_cast<GlimmersetAU*>(UnitOfPlugInRecord(host.unitStorage()));
    if (unit == nullptr) throw std::runtime_error("no unit");
    return *unit;
}

SpyEngine& AUTest::spyOf(HostUnit& host)
{
    // Units opened through productEntries() have no SpyEngine, so this throws for them.
    auto* engine = dynamic_cast<SpyEngine*>(unitOf(host).engine.get());
    if (engine == nullptr) throw std::runtime_error("no spy engine");
    return *engine;
}

std::int32_t AUTest::indexOf(HostUnit& host, const char* module, const char* parameter)
{
    return unitOf(host).engine->getParameterIndex(module, parameter);
}

std::int32_t AUTest::publishedOf(HostUnit& host, const char* module, const char* parameter)
{
    const GS_parameter* record = unitOf(host).engine->findParameter(module, parameter);
    // Returns -1 both when the parameter is not found and when it is found but not automatable.
    return record != nullptr && isAutomatable(*record) ? record->publishedIndex : -1;
}

std::string textOf(gs::plat::CFTypeRef string)
{
    const gs::plat::CFStringRef text = gs::plat::asCFString(string);
    return text != nullptr ? text->text() : std::string();
}

}  // namespace gs::test
