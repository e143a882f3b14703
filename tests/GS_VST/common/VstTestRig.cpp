/*
 * Builds the shared VST 2 test rig: a key module whose nine parameter records sit over a KeyBlock,
 * an engine that adds that module and takes its bus counts and controller layout from RigOptions,
 * an entry point that hands rigDefinitions() and a factory to a RigEffect, an editor whose view
 * records every call, and a manual clock. makeRigEngine reads rigOptions() whenever it is called,
 * and RigEngine keeps its own copy, so a test must set the options before the effect asks for its
 * engine. ManualSeconds swaps the platform clock for an atomic nanosecond counter that only
 * advance moves.
 */
#include "tests/GS_VST/common/VstTestRig.h"

#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Types.h"
#include "platform/machine/MonotonicClock.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace gs::test {

namespace {

constexpr std::uint32_t kProductID = 0x6E6C5156u;  // 'nlQV'
const FixedString32 kSwitchNames[2] = {"Off", "On"};

}  // namespace

// --- key module ------------------------------------------------------------------------------

KeyModule::KeyModule(GS_AudioMan* engine, float keyBytes) : GS_AudioObject(engine, "MIDI: Key Module")
{
    // parameterCount must match the records array, since getParameterInfo bounds its lookup by the
    // same count.
    parameterCount = kKeyParameterCount;
    // The key state's maximum comes from RigOptions::keyBytes, so tests choose the declared size
    // without rebuilding the module.
    initParamInfo(&records[kKeyState], "KeyP", "Key State", k_complex, "", 0.0f, keyBytes, 0.0f);
    initParamInfo(&records[kGain], "Gain", "Gain", 1, "", -100.0f, 100.0f, 0.0f);
    initParamInfo(&records[kLevel], "Level", "Level", 1, "dB", 0.0f, 10.0f, 5.0f);
    initParamInfo(&records[kSteps], "Steps", "Steps", 0, "", 0.0f, 2.0f, 0.0f);
    initParamInfo(&records[kSwitch], "Switch", "Switch", 0, "", 0.0f, 1.0f, 1.0f);
    initParamInfo(&records[kLong], "LngNm", "A Rather Long Parameter", 1, "", 0.0f, 1.0f, 0.0f);
    // Minimum, maximum and default are all 5, giving a range of zero width.
    initParamInfo(&records[kFlat], "Flat", "Flat", 1, "", 5.0f, 5.0f, 5.0f);
    initParamInfo(&records[kHidden], "Hidden", "Hidden", 1, "", 0.0f, 1.0f, 0.0f);
    initParamInfo(&records[kPercent], "Pct", "Percent", 1, "", 0.0f, 100.0f, 0.0f);
    // Only these seven get the automatable flag; kKeyState and kHidden keep the flags
    // initParamInfo gave them.
    for (KeyParameter published : {kGain, kLevel, kSteps, kSwitch, kLong, kFlat, kPercent}) {
        records[published].flags |= GS_ParamFlags::automatable;
    }
}

GS_parameter* KeyModule::getParameterInfo(std::int32_t n)
{
    // Out-of-range indices give null, e.g. -1 or 9 with nine parameters.
    return n >= 0 && n < kKeyParameterCount ? &records[n] : nullptr;
}

std::int32_t KeyModule::getParameterArray(std::int32_t n, const void** data)
{
    // Only the switch has a name list; every other index gets the base class answer.
    if (n != kSwitch) return GS_AudioObject::getParameterArray(n, data);
    *data = kSwitchNames;
    // The count matches kSwitchNames, so value 0 shows "Off" and 1 shows "On".
    return 2;
}

void* KeyModule::getParameterValuePointer(std::int32_t n)
{
    KeyBlock* values = block();
    // Until a parameter block is attached, every index answers null.
    if (values == nullptr) return nullptr;
    switch (n) {
    // The array decays to its first byte, so the caller gets the 16 key bytes themselves.
    case kKeyState: return values->keys;
    case kGain: return &values->gain;
    case kLevel: return &values->level;
    case kSteps: return &values->steps;
    case kSwitch: return &values->sw;
    case kLong: return &values->longName;
    case kFlat: return &values->flat;
    case kHidden: return &values->hidden;
    case kPercent: return &values->percent;
    default: return nullptr;
    }
}

// --- rig engine ------------------------------------------------------------------------------

RigEngine::RigEngine(std::uint32_t id, const RigOptions& rigOptions)
    : RecordingEngine<GS_AudioMan>(nullptr, 10), options(rigOptions)
{
    keepMidi = true;
    answerProgram = [](std::int32_t, char*) { return false; };
    setPluginID(id);
    GS_STD::sprintf(description.name, "%s", "Quorivane 1.0.1");
    GS_STD::sprintf(description.manufacturer, "%s", "nolt");
    GS_STD::sprintf(description.main, "%s", "Quorivane");
    GS_STD::sprintf(description.sub, "%s", "Quorivane");
    description.Version = 65537;
    // Bus counts come from the options, so a test can vary the layout per effect.
    description.inputBusses = options.inputBusses;
    description.channelsPerBus = options.channelsPerBus;
    description.outputBusses = options.outputBusses;
}

void RigEngine::createModules()
{
    // indexOf dereferences keys, so it may only be called after this has run.
    keys = new KeyModule(this, options.keyBytes);
    addModule(keys);
}

void RigEngine::getControllerLayout(std::int32_t, std::int32_t, std::vector<GS_ControllerLayoutPage>& pages)
{
    pages = options.layout;
}

std::int32_t RigEngine::indexOf(KeyParameter parameter) const
{
    // Module base plus enum offset; with a base of 4, kSwitch (4) maps to 8.
    return keys->getParameterBase() + parameter;
}

RigOptions& rigOptions()
{
    // One function-local instance shared by every test, built on first use.
    static RigOptions options;
    return options;
}

const GS_PluginDefinition*& rigDefinitions()
{
    // A reference to the static pointer is returned so tests can assign a table through it.
    static const GS_PluginDefinition* table = nullptr;
    return table;
}

namespace {

GS_AudioMan* makeRigEngine(std::uint32_t id)
{
    // The exception leaves makeEngine, letting tests follow the path where no engine is made.
    if (rigOptions().failCreation) throw std::runtime_error("no engine today");
    return new RigEngine(id, rigOptions());
}

}  // namespace

gs::vst2::AEffect* rigEntry(gs::vst2::audioMasterCallback host)
{
    // A host that reports version 0 gets no effect at all.
    if (host(nullptr, gs::vst2::kHostVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    GS_VST_Construction construction;
    construction.definitions = rigDefinitions();
    construction.makeEngine = &makeRigEngine;
    return (new RigEffect(host, construction))->getAeffect();
}

GS_VST_Edit* effectOf(const TestHost& host)
{
    // The object field holds an AudioEffect pointer, so it is cast to that type before moving down
    // to GS_VST_Edit.
    return static_cast<GS_VST_Edit*>(static_cast<gs::vst2::AudioEffect*>(host.effect()->object));
}

RigEffect* rigEffectOf(const TestHost& host)
{
    // Meaningful only for effects made through rigEntry.
    return static_cast<RigEffect*>(effectOf(host));
}

// --- editor ----------------------------------------------------------------------------------

void RecordingView::extern_setParameter(std::int32_t id, const void* value, std::int32_t)
{
    data.emplace_back(id, value);
    float number = 0.0f;
    // memcpy reads the first four bytes as a float; for int32 parameters such as steps the float
    // holds their raw bits.
    if (value != nullptr) std::memcpy(&number, value, sizeof number);
    parameters.emplace_back(id, number);
}

void RecordingView::externSetPresetName(const char* name)
{
    // A null name is stored as an empty string.
    presetNames.emplace_back(name != nullptr ? name : "");
}

void RecordingView::presentPresetChanged()
{
    ++presetChanges;
}

TestEditor::TestEditor(GS_VST_base* effect, bool isOpen)
    : GS_VST_Editor(effect, 1200, 600), open(isOpen), view(std::make_unique<RecordingView>(effect->getEngine()))
{
}

RecordingView* attachTestEditor(GS_VST_base* effect, bool open)
{
    // The previous editor is deleted before setEditor installs the replacement.
    delete effect->getEditor();
    auto* editor = new TestEditor(effect, open);
    effect->setEditor(editor);
    // The view belongs to the editor and lives only as long as it does.
    return editor->view.get();
}

// --- clock and host --------------------------------------------------------------------------

namespace {

std::atomic<std::uint64_t> manualNow{0};

std::uint64_t manualClock() noexcept
{
    return manualNow.load();
}

}  // namespace

ManualSeconds::ManualSeconds()
{
    // Never behind the system clock, so that nothing sees time run backwards.
    const std::uint64_t system = gs::plat::monotonicNanoseconds();
    // The counter is only ever raised, so a second ManualSeconds starts from whichever is later,
    // the old counter or the system time.
    if (manualNow.load() < system) manualNow.store(system);
    gs::plat::setClockSource(&manualClock);
}

ManualSeconds::~ManualSeconds()
{
    // The counter is left as it is; only the clock source goes back to the system.
    gs::plat::setClockSource(nullptr);
}

void ManualSeconds::advance(double seconds)
{
    // Seconds become whole nanoseconds by truncation, e.g. 0.0015 adds 1500000.
    manualNow.fetch_add(static_cast<std::uint64_t>(seconds * 1e9));
}

std::int32_t hostIndexOf(TestHost& host, const std::string& name)
{
    for (std::int32_t i = 0; i < host.effect()->numParams; ++i) {
        // Names are matched through the host's kEffGetParamName answer, so only indices the effect
        // publishes are searched.
        if (host.text(gs::vst2::kEffGetParamName, i).text == name) return i;
    }
    return -1;
}

}  // namespace gs::test
