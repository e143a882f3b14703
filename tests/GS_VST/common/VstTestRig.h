#pragma once
// What the VST 2 tests share: effects made through the real entry point or, for branches the
// product never takes, through a rig entry with a test engine ("MIDI: Key Module" with a
// 16-byte key state and parameters of every label and display rule) and test definition
// tables; an editor that is open and records what reaches its view interface; a settable
// clock and process name.

#include "GS_VST/common/GS_VST_Editor.h"
#include "GS_VST/common/GS_VST_edit.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_ControllerLayout.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/support/GS_RecordingEngine.h"
#include "tools/vst2host/Vst2TestHost.h"
#include "tests/support/TestViewInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gs::test {

using gs::vst2host::HostSettings;
using gs::vst2host::TestHost;

// --- the test engine -------------------------------------------------------------------------

enum KeyParameter : std::int32_t {
    kKeyState,  // "KeyP"   complex, 16 bytes (maximum given by the options)
    kGain,      // "Gain"   -100..100, no unit            published
    kLevel,     // "Level"  0..10 "dB"                    published
    kSteps,     // "Steps"  integer 0..2                  published
    kSwitch,    // "Switch" integer 0..1, "Off" "On"      published
    kLong,      // "LngNm"  long name of 29 characters with the module
    kFlat,      // "Flat"   5..5                          published
    kHidden,    // "Hidden" 0..1                          internal only
    kPercent,   // "Pct"    0..100, no unit               published
    kKeyParameterCount
};

struct KeyBlock {
    std::uint8_t keys[16];
    float gain;
    float level;
    std::int32_t steps;
    std::int32_t sw;
    float longName;
    float flat;
    float hidden;
    float percent;
};

class KeyModule : public GS_AudioObject {
public:
    KeyModule(GS_AudioMan* engine, float keyBytes);
    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return sizeof(KeyBlock); }
    GS_parameter* getParameterInfo(std::int32_t n) override;
    std::int32_t getParameterArray(std::int32_t n, const void** data) override;
    void* getParameterValuePointer(std::int32_t n) override;
    KeyBlock* block() const { return static_cast<KeyBlock*>(parameterBlock); }

    GS_parameter records[kKeyParameterCount];
};

// How the next rig engine is made.
struct RigOptions {
    std::uint32_t inputBusses = 1;
    std::uint32_t channelsPerBus = 2;
    std::uint32_t outputBusses = 1;
    float keyBytes = 16.0f;                      // the key parameter's size
    std::vector<GS_ControllerLayoutPage> layout; // what getControllerLayout gives
    bool failCreation = false;                   // the factory throws instead
};

// The rig's engine: the shared recording engine over the framework's engine, with the key
// module and the description of the rig options. MIDI is recorded only, and program changes
// find nothing unless a test sets answerProgram.
class RigEngine : public RecordingEngine<GS_AudioMan> {
public:
    RigEngine(std::uint32_t pluginID, const RigOptions& options);

    void createModules() override;
    void getControllerLayout(std::int32_t layoutKind, std::int32_t slotsPerPage,
                             std::vector<GS_ControllerLayoutPage>& pages) override;

    // Internal index of a key module parameter.
    std::int32_t indexOf(KeyParameter parameter) const;

    KeyModule* keys = nullptr;
    RigOptions options;
};

// The options the next rig entry uses; reset by every fixture.
RigOptions& rigOptions();
// The definition table the next rig entry uses; null: the product's.
const GS_PluginDefinition*& rigDefinitions();

// The effect class the rig entry makes: the product effect with its fields in reach.
class RigEffect : public GS_VST_Edit {
public:
    using GS_VST_Edit::GS_VST_Edit;
    using GS_VST_base::creationTime;
    using GS_VST_base::isInstrument;
    using GS_VST_base::keyParamIndex;
    using GS_VST_base::keyState;
    using GS_VST_base::pinConnected;
    using GS_VST_base::plugInput;
    using GS_VST_base::plugOutput;
    using GS_VST_base::programNumber;
    using GS_VST_base::renderModeDirty;
    using GS_VST_base::surroundAware;

    RigEngine* rigEngine() const { return static_cast<RigEngine*>(getEngine()); }
};

// An entry point like VSTPluginMain that makes a RigEffect over a RigEngine.
gs::vst2::AEffect* rigEntry(gs::vst2::audioMasterCallback host);

// The effect behind a host's record.
GS_VST_Edit* effectOf(const TestHost& host);
RigEffect* rigEffectOf(const TestHost& host);

// --- the editor ------------------------------------------------------------------------------

struct RecordingView : public gs::test::TestViewInterface {
    using gs::test::TestViewInterface::TestViewInterface;
    void extern_setParameter(std::int32_t id, const void* value, std::int32_t flag) override;
    void externSetPresetName(const char* name) override;
    void presentPresetChanged() override;

    std::vector<std::pair<std::int32_t, float>> parameters;  // id and the float behind value
    std::vector<std::pair<std::int32_t, const void*>> data;  // id and value pointer
    std::vector<std::string> presetNames;
    std::int32_t presetChanges = 0;
};

class TestEditor : public GS_VST_Editor {
public:
    TestEditor(GS_VST_base* effect, bool open);
    bool isOpen() override { return open; }
    GS_View_Interface* getViewInterface() override { return view.get(); }

    bool open;
    std::unique_ptr<RecordingView> view;
};

// Replaces the effect's editor by a TestEditor and answers its view.
RecordingView* attachTestEditor(GS_VST_base* effect, bool open);

// --- clock and host --------------------------------------------------------------------------

// While it lives, the monotonic clock stands still unless advanced; then the system clock
// is back. It only ever moves forward.
class ManualSeconds {
public:
    ManualSeconds();
    ~ManualSeconds();
    void advance(double seconds);
};

// The published index whose name is `name`, or -1.
std::int32_t hostIndexOf(TestHost& host, const std::string& name);

}  // namespace gs::test
