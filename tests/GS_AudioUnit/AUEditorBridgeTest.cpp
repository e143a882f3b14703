// The Audio Unit editor bridge against the effect opened through the test host: binding from
// the private properties, parameters both ways through the kit's listeners on virtual time
// (sender exclusion, gestures, ids below and above 10000), non-automatable and complex
// parameters through 200000 + p, value texts, presets and state, and the refusals of a bridge
// that left its window.

#include "GS_AudioUnit/GS_AU_EngineLink.h"
#include "GS_AudioUnit/GS_AU_View_Interface.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "platform/au/AUHosting.h"
#include "platform/cf/PropertyList.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GS_AudioUnit/AUTestRig.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/support/LogCapture.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gs::test {
namespace {

using gs::plat::RunLoop;
namespace ManualClock = gs::plat::ManualClock;

// ManualClock counts in nanoseconds, so this is one millisecond.
constexpr std::uint64_t kMs = 1'000'000;

// One recorded call. A nonzero flag marks a delivery by automation index, as callsFor relies on.
struct ValueCall {
    std::int32_t index;
    float value;
    std::int32_t flag;
};

// The bridge as the host view makes it, with what reaches the editor recorded.
class TestBridge : public GS_AU_View_Interface {
public:
    using GS_AU_View_Interface::GS_AU_View_Interface;

    // The bridge gets no native window in these tests.
    void* getNativeHandle() override { return nullptr; }
    // The call is recorded before it is forwarded to the base, so the record exists whatever the
    // base does with it.
    void extern_setParameter(std::int32_t index, const void* value, std::int32_t flag) override
    {
        float v = 0;
        // Only the first four bytes are read as a float, and a null value records 0. memcpy avoids
        // the alignment and aliasing that a float cast of the pointer would need.
        if (value != nullptr) std::memcpy(&v, value, sizeof v);
        fromHost.push_back({index, v, flag});
        GS_AU_View_Interface::extern_setParameter(index, value, flag);
    }
    void view_setParameter(std::int32_t index, const void* value) override
    {
        float v = 0;
        if (value != nullptr) std::memcpy(&v, value, sizeof v);
        fromEditor.push_back({index, v, 0});
        GS_AU_View_Interface::view_setParameter(index, value);
    }
    // Each MIDI learn controller notice is kept, so a test can count how many reached the editor.
    void onMidiLearnControllerChanged(std::int32_t controller) override
    {
        controllers.push_back(controller);
        GS_AU_View_Interface::onMidiLearnControllerChanged(controller);
    }
    // The list is appended to the bridge's presetLists, which is how host preset changes reach it
    // in the preset test.
    ModulePresetList* addList(const char* name, std::int32_t kind)
    {
        auto* list = new ModulePresetList(getViewMan(), name, kind);
        presetLists.push_back(list);
        return list;
    }
    // Exposes the protected chooseModulationSelector to the selector cases.
    const GS_parameter* selector() { return chooseModulationSelector(); }

    std::vector<ValueCall> fromHost;
    std::vector<ValueCall> fromEditor;
    std::vector<std::int32_t> controllers;
};

class AUEditorBridgeTest : public AUTest {
protected:
    void SetUp() override
    {
        AUTest::SetUp();
        // Installed before the run loop and the host exist, so every listener timer runs on
        // virtual time starting at 1000 ms.
        ManualClock::install(1000 * kMs);
        loop = RunLoop::current();
        host = open();
        ASSERT_NE(host, nullptr);
        bindLog = captureLog([&] { bind(); });
        // Parameter indices are looked up by module and short name. fbId is FB's published id,
        // which differs from the index fb.
        fb = indexOf(*host, "FDN", "FB");
        dry = indexOf(*host, "FDN", "Dry");
        freq = indexOf(*host, "FDN", "Freq");
        params = indexOf(*host, "FDN", "Params");
        fbId = publishedOf(*host, "FDN", "FB");
        ASSERT_GE(fb, 0);
        ASSERT_GE(fbId, 0);
        ASSERT_GE(freq, 0);
        ASSERT_GE(params, 0);
    }

    void TearDown() override
    {
        // The host's listeners are disposed first, while the run loop and unit they were made on
        // still exist.
        if (hostListener != nullptr) AUListenerDispose(hostListener);
        if (hostEvents != nullptr) AUListenerDispose(hostEvents);
        // The view deletes the view manager first, then the bridge.
        viewMan.reset();
        bridge.reset();
        // The host goes after the bridge, which was built from its instance.
        host.reset();
        loop.reset();
        // The clock is uninstalled only after the run loop has been released.
        ManualClock::uninstall();
        AUTest::TearDown();
    }

    void bind()
    {
        // The bridge is made before the view manager, which takes the bridge's pointer.
        bridge = std::make_unique<TestBridge>(host->instance());
        installEditor();
        viewMan = std::make_unique<HeadlessViewMan>(bridge.get());
        viewMan->registerControlTypes();
    }

    // Runs the loop up to virtual now plus the given time, firing every queued listener delivery
    // that falls due by then.
    void advance(std::uint64_t nanoseconds) { loop->runUntil(ManualClock::now() + nanoseconds); }

    AudioUnitParameter published(std::int32_t id) const
    {
        // Published parameters are addressed in global scope, element 0.
        return {host->instance(), static_cast<AudioUnitParameterID>(id), kAudioUnitScope_Global, 0};
    }

    // The host listens to `id`'s values and gestures.
    void hostListens(std::int32_t id)
    {
        const AudioUnitParameter parameter = published(id);
        // The 0.1 argument is the notification interval in seconds, which is why the tests advance
        // 100 ms before expecting a delivery.
        ASSERT_EQ(AUListenerCreate(&Heard::value, &heard, loop.get(), nullptr, 0.1f, &hostListener), noErr);
        ASSERT_EQ(AUListenerAddParameter(hostListener, nullptr, &parameter), noErr);
        ASSERT_EQ(AUEventListenerCreate(&Heard::event, &heard, loop.get(), nullptr, 0.1f, 0.1f, &hostEvents), noErr);
        // Only the begin and end gesture events of this parameter are registered.
        for (const UInt32 type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_EndParameterChangeGesture}) {
            AudioUnitEvent event{};
            event.mEventType = static_cast<AudioUnitEventType>(type);
            event.mArgument.mParameter = parameter;
            ASSERT_EQ(AUEventListenerAddEventType(hostEvents, nullptr, &event), noErr);
        }
    }

    // false selects a parameter index, not an automation index.
    float engineValue(std::int32_t index) { return unitOf(*host).engine->getParameterValue(index, false); }

    // What reached the controls for parameter index `index` (`automation`: the calls by
    // automation index, which only the host's parameter listener makes).
    std::vector<ValueCall> callsFor(std::int32_t index, bool automation = false) const
    {
        std::vector<ValueCall> found;
        for (const ValueCall& call : bridge->fromHost)
            if (call.index == index && (call.flag != 0) == automation) found.push_back(call);
        return found;
    }

    std::shared_ptr<RunLoop> loop;
    std::unique_ptr<HostUnit> host;
    std::unique_ptr<TestBridge> bridge;
    std::unique_ptr<HeadlessViewMan> viewMan;
    std::string bindLog;
    // -1 until SetUp looks the indices up; dry is not asserted.
    std::int32_t fb = -1, dry = -1, freq = -1, params = -1, fbId = -1;
    Heard heard;
    AUParameterListenerRef hostListener = nullptr;
    AUEventListenerRef hostEvents = nullptr;
};

TEST_F(AUEditorBridgeTest, BindsFromThePrivatePropertiesOfAUnitInItsOwnProcess)
{
    // The bridge found the engine of a unit in its own process; it has no audio manager.
    EXPECT_EQ(bridge->getEngineAddress(), unitOf(*host).engine.get());
    EXPECT_EQ(bridge->getAudioMan(), nullptr);
    EXPECT_STREQ(bridge->getPresetFileExtension(), "aupreset");
    EXPECT_TRUE(bridge->isInitialized());
    EXPECT_TRUE(bridge->isConnected());

    GS_AudioMan& engine = *unitOf(*host).engine;
    // Kind 0 counts every parameter, while kind 1 counts only the automatable ones.
    ASSERT_EQ(bridge->getNumParameters(), engine.getNumParametersOfKind(0));
    EXPECT_EQ(bridge->getNumModules(), engine.getNumModules());
    for (std::int32_t p = 0; p < bridge->getNumParameters(); ++p) {
        const GS_parameter* copy = bridge->getParamInfo(p, false);
        ASSERT_NE(copy, nullptr) << p;
        EXPECT_STREQ(copy->shortName, engine.getParamInfo(p, false)->shortName) << p;
        // A host record exactly for the automatable parameters that are not complex.
        const bool hostParameter = isAutomatable(*copy) && kindOf(*copy) != k_complex;
        EXPECT_EQ(bridge->hostParameter(p) != nullptr, hostParameter) << copy->shortName;
    }
    // FB's record carries its published id, the host instance, and the engine's long name as its
    // name string.
    const GS_AU_HostParameter* record = bridge->hostParameter(fb);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->parameter.mParameterID, static_cast<AudioUnitParameterID>(fbId));
    EXPECT_EQ(record->parameter.mAudioUnit, host->instance());
    EXPECT_EQ(textOf(record->nameString), engine.getParamInfo(fb, false)->longName);
    // freq is hidden and params is complex, so neither has a host record.
    EXPECT_EQ(bridge->hostParameter(freq), nullptr);
    EXPECT_EQ(bridge->hostParameter(params), nullptr);

    GS_ProcessDescription description{};
    bridge->getProcessDescription(description);
    EXPECT_STREQ(description.name, engine.getProcessDescription()->name);
}

TEST_F(AUEditorBridgeTest, ListenerIdsBelow10000AreAutomationIndicesAndAboveParameterIndices)
{
    const std::int32_t automatable = bridge->getNumParametersOfKind(1);
    const std::int32_t count = bridge->getNumParameters();
    struct Case {
        const char* name;
        std::int64_t id;
        std::int32_t expected;  // parameter index, -1 none
        bool automation;
    };
    // Ids below 10000 are automation indices and 10000 + p is parameter index p. For example,
    // 10000 + freq resolves even though freq is hidden, while 9999 resolves to nothing.
    const Case cases[] = {
        {"published id", fbId, fb, true},
        {"parameter index of an automatable one", 10000 + fb, fb, false},
        {"parameter index of a hidden one", 10000 + freq, freq, false},
        {"automation index past the table", automatable, -1, true},
        {"last id below 10000", 9999, -1, true},
        {"parameter index past the records", 10000 + count, -1, false},
        {"largest id", 0xFFFFFFFF, -1, false},
    };
    for (const Case& c : cases) {
        bool automation = false;
        // The automation flag is set from the id's range even when no record is found.
        const GS_parameter* record = bridge->recordForListenerId(static_cast<AudioUnitParameterID>(c.id), automation);
        EXPECT_EQ(automation, c.automation) << c.name;
        EXPECT_EQ(record != nullptr ? record->ParamID : -1, c.expected) << c.name;
    }

    // Through the listener procedure: a missing record is logged, nothing reaches the controls.
    const AudioUnitParameter stray = published(9999);
    bridge->fromHost.clear();
    // The procedure is called directly, with the bridge as its reference value.
    const std::string log = captureLog([&] { GS_AUParameterListenerProc(bridge.get(), nullptr, &stray, 1.0f); });
    EXPECT_NE(log.find("WTF? - GS_AUParameterListenerProc for non-existing Param 9999"), std::string::npos) << log;
    EXPECT_TRUE(bridge->fromHost.empty());
}

TEST_F(AUEditorBridgeTest, AnEditorChangeReachesTheHostBetweenGesturesButNotTheBridgeItself)
{
    // Registers the bridge's own listeners with the unit.
    bridge->buildNativeConnections();
    hostListens(fbId);
    const float sixty = 60.0f;
    // The engine takes the value at once (510), but the host hears it only after its 100 ms
    // interval.
    bridge->setParameterGesture(fb, true);
    bridge->view_setParameter(fb, &sixty);
    bridge->setParameterGesture(fb, false);
    EXPECT_FLOAT_EQ(engineValue(fb), 60.0f);
    advance(100 * kMs);

    ASSERT_EQ(heard.values.size(), 1u);
    EXPECT_EQ(heard.values[0].first, static_cast<AudioUnitParameterID>(fbId));
    EXPECT_FLOAT_EQ(heard.values[0].second, 60.0f);
    const std::vector<std::pair<UInt32, AudioUnitParameterID>> gestures = {
        {kAudioUnitEvent_BeginParameterChangeGesture, static_cast<AudioUnitParameterID>(fbId)},
        {kAudioUnitEvent_EndParameterChangeGesture, static_cast<AudioUnitParameterID>(fbId)}};
    EXPECT_EQ(heard.events, gestures);
    // The bridge's own listener was the sender: nothing came back from the host.
    for (const ValueCall& call : bridge->fromHost) EXPECT_EQ(call.flag, 0) << "the host echoed the change back";

    // Gestures of parameters the host does not automate are not sent.
    bridge->setParameterGesture(freq, true);
    // After a full interval the host still has only the two FB gestures.
    advance(100 * kMs);
    EXPECT_EQ(heard.events.size(), 2u);
}

TEST_F(AUEditorBridgeTest, AHostChangeReachesTheControlsAfterTheNotificationInterval)
{
    bridge->buildNativeConnections();
    const AudioUnitParameter parameter = published(fbId);
    // A null sender excludes no listener, so the bridge's own listener is notified too.
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 20.0f, 0), noErr);
    // Nothing is delivered at once; the delivery waits for the listener interval.
    EXPECT_TRUE(callsFor(fbId, true).empty()) << "delivered before its interval";
    advance(100 * kMs);
    const std::vector<ValueCall> calls = callsFor(fbId, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0].value, 20.0f);
    // Flag 1 marks a delivery from the host's parameter listener, by automation index.
    EXPECT_EQ(calls[0].flag, 1);
    // The automation index names the parameter in the bridge's table.
    EXPECT_EQ(bridge->getParamInfo(fbId, true)->ParamID, fb);
    // After the delivery, the bridge's value pointer for fb reads 20.
    EXPECT_FLOAT_EQ(*static_cast<const float*>(bridge->getParameterValuePointer(fb)), 20.0f);
}

TEST_F(AUEditorBridgeTest, HiddenAndComplexParametersTravelThroughTheirPrivateProperty)
{
    bridge->buildNativeConnections();
    const float seven = 7.5f;
    bridge->view_setParameter(freq, &seven);
    float stored = 0;
    // Private property 200000 + freq carries the hidden parameter's value into the unit.
    ASSERT_EQ(host->read(200000 + freq, kAudioUnitScope_Global, 0, stored), noErr);
    EXPECT_FLOAT_EQ(stored, 7.5f);
    EXPECT_FLOAT_EQ(engineValue(freq), 7.5f);

    // The unit announces a change of the property: the controls follow the unit's value.
    const float nine = 9.0f;
    // The write alone notifies nothing; PropertyChanged makes the bridge read the unit's value, 9.
    ASSERT_EQ(host->write(200000 + freq, kAudioUnitScope_Global, 0, nine), noErr);
    // Cleared before the notice, so only the notice's delivery is counted.
    bridge->fromHost.clear();
    unitOf(*host).PropertyChanged(200000 + freq, kAudioUnitScope_Global, 0);
    const std::vector<ValueCall> calls = callsFor(freq);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0].value, 9.0f);
    // Flag 0: this delivery is by parameter index, not by automation index.
    EXPECT_EQ(calls[0].flag, 0);

    // "Params" is complex: its 32 bytes are written and read whole.
    char code[32] = {};
    // The zero-filled 32 bytes leave the rest of the value as NULs after "A1B2C3".
    std::strcpy(code, "A1B2C3");
    const std::string log = captureLog([&] { bridge->view_setParameter(params, code); });
    EXPECT_NE(log.find("Params: A1B2C3"), std::string::npos) << log;
    const auto* read = static_cast<const char*>(bridge->getParameterValuePointer(params));
    ASSERT_NE(read, nullptr);
    // The read is bounded to the 32 bytes of the value.
    EXPECT_EQ(std::string(read, strnlen(read, 32)), "A1B2C3");
}

TEST_F(AUEditorBridgeTest, EveryReadOverwritesTheValueCell)
{
    const float sixty = 60.0f, ten = 10.0f;
    bridge->view_setParameter(fb, &sixty);
    bridge->view_setParameter(dry, &ten);
    const auto* first = static_cast<const float*>(bridge->getParameterValuePointer(fb));
    const float copy = *first;
    const auto* second = static_cast<const float*>(bridge->getParameterValuePointer(dry));
    EXPECT_EQ(first, second);
    EXPECT_FLOAT_EQ(copy, 60.0f);
    EXPECT_FLOAT_EQ(*second, 10.0f);
}

TEST_F(AUEditorBridgeTest, ValueTextsByKind)
{
    const std::int32_t mode = indexOf(*host, "FDN", "Mode");
    const std::int32_t meter = indexOf(*host, "PCore", "SLite");
    ASSERT_GE(mode, 0);
    ASSERT_GE(meter, 0);
    struct Case {
        const char* name;
        std::int32_t index;
        std::optional<float> value;
        const char* expected;
    };
    // For example, 2.9 through a kind 1 parameter truncates to "2" and 0.5 through kind 3 gives
    // "0.50". A null value reads dry's current 100 from the unit, and an index three past the
    // count writes "void".
    const Case cases[] = {
        {"kind 0 through the unit's value name", mode, 1.0f, "1"},
        {"kind 1 truncated", fb, 2.9f, "2"},
        {"kind 3 with two decimals", meter, 0.5f, "0.50"},
        {"kind 1 read from the unit", dry, std::nullopt, "100"},
        {"no record", bridge->getNumParameters() + 3, std::nullopt, "void"},
    };
    for (const Case& c : cases) {
        // The sentinel text shows whether the call wrote anything.
        char text[32] = "unchanged";
        const float v = c.value.value_or(0.0f);
        bridge->getParameterValueText(c.index, c.value ? &v : nullptr, text, sizeof text);
        EXPECT_STREQ(text, c.expected) << c.name;
    }
}

TEST_F(AUEditorBridgeTest, PresetNamesReachThePresetListWithTheirExtension)
{
    bridge->buildNativeConnections();
    ModulePresetList* list = bridge->addList("Presets", 1);
    const std::int32_t file = indexOf(*host, "PCore", "PFile");
    char fileName[64] = "Hall.qvp";
    // PFile is set through its private property to a file name with the .qvp extension.
    ASSERT_EQ(host->setProperty(200000 + file, kAudioUnitScope_Global, 0, fileName, sizeof fileName), noErr);

    auto hostSetsPreset = [&](const char* name) {
        // Preset number -1 carries the preset by name alone.
        AUPreset preset{-1, gs::plat::CFStringCreateWithCString(name, gs::plat::kCFStringEncodingUTF8)};
        EXPECT_EQ(host->write(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset), noErr);
        gs::plat::CFRelease(preset.presetName);
    };
    struct Case {
        const char* presetName;
        const char* name;
        const char* extension;
    };
    // "Hall" matches the stem of the PFile name "Hall.qvp" and takes ".qvp". "Room" does not, and
    // gets ".aupreset".
    const Case cases[] = {{"Hall", "Hall", ".qvp"}, {"Room", "Room", ".aupreset"}};
    for (const Case& c : cases) {
        hostSetsPreset(c.presetName);
        ASSERT_TRUE(list->isPresetPending()) << c.presetName;
        list->applyPendingPreset();
        EXPECT_EQ(list->getCurrentPresetName(), c.name);
        EXPECT_EQ(list->getCurrentPresetExtension(), c.extension);
    }

    // The editor's own preset change is not applied again; the next change from the host is.
    bridge->nativePresetChanged("Mine");
    EXPECT_FALSE(list->isPresetPending());
    // The skip flag is false afterwards, so the host's next change at 646 becomes pending.
    EXPECT_FALSE(bridge->ignoresNextPresetNotification());
    hostSetsPreset("Hall");
    EXPECT_TRUE(list->isPresetPending());
}

TEST_F(AUEditorBridgeTest, AModuleStateIsLoadedWithTheModuleSelected)
{
    const std::int32_t selMod = indexOf(*host, "PCore", "SelMod");
    ASSERT_GE(selMod, 0);
    const GS_parameterModuleInfo* module = bridge->getModuleInfo(bridge->getParamInfo(fb, false)->moduleID);
    ASSERT_NE(module, nullptr);
    // Bounded by the array size, so a display name that fills its array still reads correctly.
    const std::string moduleName(module->displayName, strnlen(module->displayName, sizeof module->displayName));
    bridge->addList(moduleName.c_str(), 2);

    // Taking the module's state writes SelMod twice, first the module id and then 0.
    const std::vector<std::uint8_t> state = bridge->setModuleSelect(moduleName.c_str());
    ASSERT_FALSE(state.empty());
    std::vector<std::pair<std::int32_t, float>> selections;
    for (const ValueCall& call : bridge->fromEditor)
        if (call.index == selMod) selections.emplace_back(call.index, call.value);
    const std::vector<std::pair<std::int32_t, float>> expected = {
        {selMod, static_cast<float>(module->moduleID)}, {selMod, 0.0f}};
    EXPECT_EQ(selections, expected);

    bridge->fromEditor.clear();
    const float sixty = 60.0f;
    // The state was taken before this write, so loading it must bring FB back to the state's
    // value, 50.
    bridge->view_setParameter(fb, &sixty);
    bridge->setStateInfo(state.data(), state.size(), moduleName.c_str());
    EXPECT_TRUE(bridge->ignoresNextPresetNotification());
    EXPECT_FLOAT_EQ(engineValue(fb), 50.0f) << "the state's value was not loaded";
    // Three editor calls follow: [0] is the FB write at 670, and [1] and [2] are the SelMod writes
    // of the module id and then 0, made by setStateInfo.
    ASSERT_EQ(bridge->fromEditor.size(), 3u);
    EXPECT_EQ(bridge->fromEditor[1].index, selMod);
    EXPECT_FLOAT_EQ(bridge->fromEditor[1].value, static_cast<float>(module->moduleID));
    EXPECT_FLOAT_EQ(bridge->fromEditor[2].value, 0.0f);
}

TEST_F(AUEditorBridgeTest, TheStateIsAnAudioUnitPresetFileNamedAsAsked)
{
    struct Case {
        const char* name;
        std::string expected;
    };
    // A name that is not UTF-8 (a Latin-1 file name) is read as one '?' per byte instead of
    // stopping the process.
    const Case cases[] = {{"Big Hall", "<string>Big Hall</string>"}, {"Caf\xE9 Noir", "<string>" + std::string(9, '?') + "</string>"}};
    // "Caf\xE9 Noir" is nine bytes, and all nine become '?', the ASCII ones included.
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> file = bridge->getStateInfo(c.name);
        ASSERT_FALSE(file.empty()) << c.name;
        const std::string xml(file.begin(), file.end());
        EXPECT_EQ(xml.rfind("<?xml", 0), 0u) << xml;
        EXPECT_NE(xml.find("<key>name</key>"), std::string::npos) << xml;
        EXPECT_NE(xml.find(c.expected), std::string::npos) << xml;
        EXPECT_NE(xml.find("<key>manufacturer</key>"), std::string::npos) << xml;
        // The state blob sits in the property list's dictionary under GS_STATE.
        const auto blob = gs::plat::propertyListDictionaryData(file.data(), file.size(), "GS_STATE");
        ASSERT_TRUE(blob.has_value()) << xml;
        EXPECT_FALSE(blob->empty());
    }
}

TEST_F(AUEditorBridgeTest, ASecondBindingWarnsAndLeavesConsistentTables)
{
    const std::int32_t count = bridge->getNumParameters();
    // Binding again logs one warning for each of the three tables, and the tables stay as they
    // were (712 to 715).
    const std::string log = captureLog([&] { bridge->buildParameterConnections(viewMan.get()); });
    for (const char* table : {"ModuleInfo", "ParamInfo", "automatableTable"})
        EXPECT_NE(log.find(std::string("Warning: Probably a double Initialize of GS_AU_View_Interface ( ") + table +
                           " != nullptr )"),
                  std::string::npos)
            << table << "\n" << log;
    EXPECT_EQ(bridge->getNumParameters(), count);
    ASSERT_NE(bridge->getParamInfo(fbId, true), nullptr);
    EXPECT_EQ(bridge->getParamInfo(fbId, true)->ParamID, fb);
    EXPECT_NE(bridge->hostParameter(fb), nullptr);
}

TEST_F(AUEditorBridgeTest, AUnitWithoutComponentDescriptionLeavesTheBridgeUnbound)
{
    // A zeroed instance has no component description, so nothing can be bound from it.
    OpaqueAudioComponentInstance blank{};
    TestBridge unbound(&blank);
    const auto manager = makeHeadlessViewMan(&unbound);
    EXPECT_FALSE(unbound.isInitialized());
    EXPECT_FALSE(unbound.isConnected());
    EXPECT_EQ(unbound.getNumParameters(), 0);
    EXPECT_EQ(unbound.getParamInfo(0, false), nullptr);
    const std::string log = captureLog([&] { unbound.presentPresetChanged(); });
    EXPECT_NE(log.find("GS_AU_View_Interface::presentPresetChanged: I am not initialized!"), std::string::npos);
}

TEST_F(AUEditorBridgeTest, ABridgeThatLeftItsWindowRefusesLateCalls)
{
    bridge->buildNativeConnections();
    const AudioUnitParameter parameter = published(fbId);
    // The host's change is queued for the interval; the connections are removed before it falls
    // due.
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 20.0f, 0), noErr);
    bridge->removeNativeConnections();
    EXPECT_FALSE(bridge->isConnected());
    EXPECT_FALSE(bridge->isLive());
    // Twice the interval passes, and the queued delivery is dropped.
    advance(200 * kMs);
    EXPECT_TRUE(callsFor(fbId, true).empty()) << "a queued delivery outlived the listener";

    bridge->fromHost.clear();
    // A late call prints exactly one line, and a null reference value gets its own line; neither
    // reaches the controls.
    std::string out = captureLog([&] { GS_AUParameterListenerProc(bridge.get(), nullptr, &parameter, 5.0f); });
    EXPECT_EQ(out, "dead end call!\n");
    out = captureLog([&] { GS_AUParameterListenerProc(nullptr, nullptr, &parameter, 5.0f); });
    EXPECT_EQ(out, "dead end call - NULL!\n");
    EXPECT_TRUE(bridge->fromHost.empty());

    // Disconnected, the bridge neither writes nor reads.
    const float sixty = 60.0f;
    bridge->view_setParameter(fb, &sixty);
    // The engine keeps 20 from 735 because the disconnected write was dropped.
    EXPECT_FLOAT_EQ(engineValue(fb), 20.0f);
    std::string log = captureLog([&] { EXPECT_EQ(bridge->getParameterValuePointer(fb), nullptr); });
    EXPECT_NE(log.find("ALERT! GS_AU_View_Interface::getParameterValue() but AU is disconnected"), std::string::npos);
    char text[32] = "kept";
    // With the bridge disconnected, the text buffer is left untouched.
    bridge->getParameterValueText(fb, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "kept");

    // Entering a window again makes it live.
    bridge->buildNativeConnections();
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 30.0f, 0), noErr);
    advance(100 * kMs);
    // Only the new 30 arrives; the dropped 20 is not replayed.
    ASSERT_EQ(callsFor(fbId, true).size(), 1u);
    EXPECT_FLOAT_EQ(callsFor(fbId, true)[0].value, 30.0f);
}

TEST_F(AUEditorBridgeTest, TheMidiLearnControllerPropertyReachesTheEditor)
{
    bridge->buildNativeConnections();
    // The unit answers no value for it: the controller reads as 0.
    unitOf(*host).PropertyChanged(GS_AU_EngineLink::kEditorNotice, kAudioUnitScope_Global, 0);
    // Other scopes and elements are not the bridge's.
    unitOf(*host).PropertyChanged(GS_AU_EngineLink::kEditorNotice, kAudioUnitScope_Input, 0);
    // Only the global-scope notice reached the editor, as controller 0.
    EXPECT_EQ(bridge->controllers, std::vector<std::int32_t>{0});
    bridge->removeNativeConnections();
    unitOf(*host).PropertyChanged(GS_AU_EngineLink::kEditorNotice, kAudioUnitScope_Global, 0);
    // After removal, further notices no longer reach the editor.
    EXPECT_EQ(bridge->controllers.size(), 1u);
}

TEST_F(AUEditorBridgeTest, TheModulationSelectorFollowsTheAudioUnitRule)
{
    struct Range {
        std::int32_t kind;
        std::uint32_t flags;
        float minimum;
        float maximum;
    };
    struct Case {
        const char* name;
        std::vector<Range> records;
        std::int32_t expected;
    };
    const std::uint32_t selector = GS_ParamFlags::sourceSelector;
    // A later candidate replaces the chosen one when its minimum is not greater and its maximum
    // not smaller: (-1,4) replaces (0,3) but (0,2) does not. A zero-width range such as (2,2)
    // still qualifies. Float kinds and records without the flag are never candidates.
    const std::vector<Case> cases = {
        {"equal ranges: the later one", {{k_int, selector, 0, 3}, {k_int, selector, 0, 3}}, 1},
        {"narrower later one", {{k_int, selector, 0, 3}, {k_int, selector, 0, 2}}, 0},
        {"wider later one", {{k_int, selector, 0, 3}, {k_int, selector, -1, 4}}, 1},
        {"later one with a greater minimum", {{k_int, selector, 0, 3}, {k_int, selector, 1, 9}}, 0},
        {"no span needed", {{k_int, selector, 2, 2}}, 0},
        {"float kind and unflagged ones are no candidates", {{k_float, selector, 0, 9}, {k_int, 0, 0, 9}}, -1},
    };
    for (const Case& c : cases) {
        std::vector<GS_parameter> records(c.records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            initParamInfo(&records[i], "S", "Selector", c.records[i].kind, "", c.records[i].minimum,
                          c.records[i].maximum, c.records[i].minimum);
            // ParamID is set to the record's position, so the expected value is an index into the
            // case.
            records[i].ParamID = static_cast<std::int32_t>(i);
            records[i].flags = c.records[i].flags;
        }
        // A fresh bridge for each case keeps the adopted tables from mixing.
        TestBridge tables(host->instance());
        // Only parameter records are adopted, with no module records.
        tables.adoptRecords(nullptr, 0, records.data(), static_cast<std::int32_t>(records.size()), false);
        const GS_parameter* chosen = tables.selector();
        EXPECT_EQ(chosen != nullptr ? chosen->ParamID : -1, c.expected) << c.name;
    }
}

TEST(AUHostParameterTest, UnitLabelsOfTheAudioUnitUnits)
{
    struct Case {
        AudioUnitParameterUnit unit;
        const char* label;
    };
    // Units without a label answer null, and so does 27, which is none of the listed units.
    const Case cases[] = {
        {kAudioUnitParameterUnit_Generic, nullptr},  {kAudioUnitParameterUnit_Indexed, nullptr},
        {kAudioUnitParameterUnit_Boolean, "T/F"},    {kAudioUnitParameterUnit_Percent, "%"},
        {kAudioUnitParameterUnit_EqualPowerCrossfade, "%"}, {kAudioUnitParameterUnit_Seconds, "Secs"},
        {kAudioUnitParameterUnit_SampleFrames, "Samps"}, {kAudioUnitParameterUnit_Phase, "Degr."},
        {kAudioUnitParameterUnit_Degrees, "Degr."}, {kAudioUnitParameterUnit_Rate, nullptr},
        {kAudioUnitParameterUnit_Hertz, "Hz"},      {kAudioUnitParameterUnit_Cents, "Cents"},
        {kAudioUnitParameterUnit_AbsoluteCents, "Cents"}, {kAudioUnitParameterUnit_RelativeSemiTones, "S-T"},
        {kAudioUnitParameterUnit_MIDINoteNumber, "MIDI"}, {kAudioUnitParameterUnit_MIDIController, "MIDI"},
        {kAudioUnitParameterUnit_Decibels, "dB"},   {kAudioUnitParameterUnit_LinearGain, "Gain"},
        {kAudioUnitParameterUnit_MixerFaderCurve1, "Gain"}, {kAudioUnitParameterUnit_Pan, "L/R"},
        {kAudioUnitParameterUnit_Meters, "Mtrs"},   {kAudioUnitParameterUnit_Octaves, "8ve"},
        {kAudioUnitParameterUnit_BPM, "BPM"},       {kAudioUnitParameterUnit_Beats, "Beats"},
        {kAudioUnitParameterUnit_Milliseconds, "msecs"}, {kAudioUnitParameterUnit_Ratio, "Ratio"},
        {kAudioUnitParameterUnit_CustomUnit, nullptr}, {27, nullptr},
    };
    for (const Case& c : cases) {
        const char* label = auUnitLabel(c.unit);
        // Null is mapped to "none" because EXPECT_EQ on two raw char pointers would compare
        // addresses, not text.
        EXPECT_EQ(label != nullptr ? std::string(label) : std::string("none"),
                  c.label != nullptr ? std::string(c.label) : std::string("none"))
            << c.unit;
    }
}

}  // namespace
}  // namespace gs::test
