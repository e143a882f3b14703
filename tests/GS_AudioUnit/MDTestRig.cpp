/*
 * Builds a rig music device for the tests: a GlimmersetMD placed in host-provided storage whose
 * construction hook makes an MDSpyEngine, with the bus layout taken from the process-wide
 * mdOptions() at that moment. The factory and entry functions both go through kRigDeviceClass,
 * while the product's own entries are handed out unchanged. MDTest resets those options in SetUp,
 * so a test sets them after SetUp and before openDevice. deviceOf and mdSpyOf reach the device and
 * its engine through dynamic_cast, and throw when the host holds something else.
 */
#include "tests/GS_AudioUnit/MDTestRig.h"

#include "GlimmersetFrame/GS_AudioManager.h"

#include <new>
#include <stdexcept>

namespace gs::test {

namespace {

// The options are read when the device is constructed, not when they are set. The bus fields of
// the description are overwritten after the engine is built.
GS_AudioMan* makeMDSpyEngine(std::uint32_t pluginID)
{
    auto* engine = new MDSpyEngine(pluginID, mdOptions());
    GS_ProcessDescription& description = *engine->getProcessDescription();
    description.inputBusses = mdOptions().inputBusses;
    description.channelsPerBus = mdOptions().channelsPerBus;
    description.outputBusses = mdOptions().outputBusses;
    return engine;
}

ComponentBase* constructRigDevice(void* memory, AudioComponentInstance instance)
{
    // Constructed in place: the memory comes from the caller, sized and aligned by
    // kRigDeviceClass.
    return new (memory) GlimmersetMD(instance, GS_AU_Construction{&makeMDSpyEngine});
}

// Size and alignment must match the type that constructRigDevice places, or the storage would not
// fit it.
const UnitClass kRigDeviceClass{UnitKind::MusicDevice, sizeof(GlimmersetMD), alignof(GlimmersetMD), &constructRigDevice};

AudioComponentPlugInInterface* rigDeviceFactory(const AudioComponentDescription*)
{
    return NewPlugInRecord(kRigDeviceClass);
}

OSStatus rigDeviceEntry(ComponentParameters* params, void* storage)
{
    return ComponentEntry(kRigDeviceClass, params, storage);
}

}  // namespace

// --- the unit module -------------------------------------------------------------------------

UnitModule::UnitModule(GS_AudioMan* engine) : GS_AudioObject(engine, "Units: Units")
{
    parameterCount = kUnitParameterCount;
    // Records are indexed by UnitParameter, so these calls must cover every enumerator below
    // kUnitParameterCount.
    initParamInfo(&records[kDecibels], "Gain", "Gain", 1, "dB", -60.0f, 6.0f, 0.0f);
    initParamInfo(&records[kRatio], "Ratio", "Ratio", 1, "Ratio", 1.0f, 20.0f, 4.0f);
    initParamInfo(&records[kFurlongs], "Dist", "Distance", 1, "furlongs", 0.0f, 8.0f, 1.0f);
    initParamInfo(&records[kPlain], "Plain", "Plain", 1, "", 0.0f, 1.0f, 0.5f);
    initParamInfo(&records[kStepsInDb], "Steps", "Steps", 0, "dB", 0.0f, 4.0f, 0.0f);
    initParamInfo(&records[kTarget], "Target", "Target", 5, "Hz", 0.0f, 8.0f, 0.0f);
    initParamInfo(&records[kMeterInMs], "Time", "Time", 3, "ms", 0.0f, 100.0f, 0.0f);
    // Only the first three parameters are flagged automatable; kPlain, kStepsInDb, kTarget and
    // kMeterInMs stay unflagged.
    for (const UnitParameter published : {kDecibels, kRatio, kFurlongs}) {
        records[published].flags |= GS_ParamFlags::automatable;
    }
}

GS_parameter* UnitModule::getParameterInfo(std::int32_t n)
{
    // Out-of-range indexes such as -1 or 7 give nullptr instead of reading past records.
    return n >= 0 && n < kUnitParameterCount ? &records[n] : nullptr;
}

void* UnitModule::getParameterValuePointer(std::int32_t n)
{
    auto* values = static_cast<float*>(parameterBlock);
    // A null parameter block gives nullptr for every index. Otherwise the block holds
    // kUnitParameterCount floats, as getParameterBlockSize declares.
    return values != nullptr && n >= 0 && n < kUnitParameterCount ? values + n : nullptr;
}

// --- the rig engine --------------------------------------------------------------------------

MDSpyEngine::MDSpyEngine(std::uint32_t pluginID, const MDOptions& options)
    : SpyEngine(pluginID, RigOptions{}), mdOptions(options)
{
}

void MDSpyEngine::createModules()
{
    // The base modules come first, so the unit module is added after them. units stays nullptr
    // when withUnits is off.
    SpyEngine::createModules();
    if (!mdOptions.withUnits) return;
    units = new UnitModule(this);
    addModule(units);
}

std::int32_t MDSpyEngine::indexOf(UnitParameter parameter) const
{
    // Only valid for an engine built with withUnits. For example, a module base of 10 gives
    // kTarget the index 15.
    return units->getParameterBase() + parameter;
}

MDOptions& mdOptions()
{
    // A single instance is shared by every rig device created in the process.
    static MDOptions options;
    return options;
}

gs::auhost::Entries productDeviceEntries()
{
    return {&GlimmersetMDFactory, &GlimmersetMDEntry};
}

gs::auhost::Entries rigDeviceEntries()
{
    return {&rigDeviceFactory, &rigDeviceEntry};
}

// --- the fixture -----------------------------------------------------------------------------

void MDTest::SetUp()
{
    AUTest::SetUp();
    // Reset after the base setup, so each test starts with 1 input bus, 2 channels per bus, 1
    // output bus and no unit module.
    mdOptions() = MDOptions{};
}

std::unique_ptr<HostUnit> MDTest::openDevice(HostUnit::Path path, bool product)
{
    OSStatus result = noErr;
    auto host = HostUnit::open(product ? productDeviceEntries() : rigDeviceEntries(), path,
                               gs::auhost::musicDeviceDescription(), &result);
    // This is EXPECT rather than ASSERT, so a failed open still returns, possibly with an empty
    // host.
    EXPECT_EQ(result, noErr);
    return host;
}

OSStatus MDTest::prepareDevice(HostUnit& host, UInt32 outputs, double rate)
{
    const OSStatus out = host.setStreamFormat(kAudioUnitScope_Output, 0, rate, outputs);
    // A rejected format stops here, and initialize is never called.
    if (out != noErr) return out;
    return host.initialize();
}

GlimmersetMD& MDTest::deviceOf(HostUnit& host)
{
    auto* unit = dynamic_cast<GlimmersetMD*>(UnitOfPlugInRecord(host.unitStorage()));
    if (unit == nullptr) throw std::runtime_error("no music device");
    return *unit;
}

MDSpyEngine& MDTest::mdSpyOf(HostUnit& host)
{
    auto* engine = dynamic_cast<MDSpyEngine*>(deviceOf(host).engine.get());
    if (engine == nullptr) throw std::runtime_error("no spy engine");
    return *engine;
}

std::vector<QueuedEvent> MDTest::noteEvents(HostUnit& host)
{
    std::vector<QueuedEvent> notes;
    for (const QueuedEvent& event : mdSpyOf(host).events) {
        // Events of type 0 are the ones kept as notes, in the order the engine queued them.
        if (event.type == 0) notes.push_back(event);
    }
    return notes;
}

}  // namespace gs::test
