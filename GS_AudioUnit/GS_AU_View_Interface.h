#pragma once
// GS_AU_View_Interface: the editor bridge under the two Audio Unit faces. It never calls the
// engine: every read and write goes through the unit's properties and parameters and through
// the hosting side's listeners (platform/au/AUHosting.h), so the editor works the same whether
// or not it shares the unit's process.
//
// Parameter ids on the unit: an automatable parameter is addressed by its published id (below
// 10000, its automation index); every other parameter p by 10000 + p. Automatable parameters
// that are not complex are read with AudioUnitGetParameter and written with AUParameterSet,
// naming the bridge's own listener as sender so that it does not hear its own change while the
// host does. Every other parameter, and every complex one (kind byte 4, so "Params" too), goes
// through the private property 200000 + p (a float, or the parameter's bytes).
//
// Listener ids from the host are untrusted: an id that names no record is refused with the
// callbacks' own log lines.
//
// THREADS: the editor's thread (the host's main thread). Parameter and event listeners deliver
// on the run loop of the thread that built the native connections; property listeners run on
// the thread that announces the change. The bridge takes no lock; removeNativeConnections
// clears the instance tag first, so that a late callback holding the bridge's address refuses
// it.

#include "GS_View/Host/GS_Bridge_View_Interface.h"
#include "platform/au/AUHosting.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GS_Quorivane_Coco2View;

// One record per automatable parameter that is not complex: the object under which the bridge's
// parameter listener registers that parameter. The editor reads none of its texts.
struct GS_AU_HostParameter {
    gs::auk::AudioUnitParameter parameter{};   // {unit, published id, global, element 0}
    gs::auk::AudioUnitParameterInfo info{};    // property 4 for the published id; zeroed when unread
    gs::plat::CFStringRef nameString = nullptr;  // owned
    gs::plat::CFStringRef unitString = nullptr;  // owned, or none
    std::int16_t numValues = 0;
    gs::plat::CFArrayRef valueStrings = nullptr;  // owned (property 16), or none

    GS_AU_HostParameter() = default;
    GS_AU_HostParameter(const GS_AU_HostParameter&) = delete;
    GS_AU_HostParameter& operator=(const GS_AU_HostParameter&) = delete;
    // Releases the three texts.
    ~GS_AU_HostParameter();
};

// Builds the record of published id `id` on `unit` from the unit's parameter info (property 4):
// the name, the unit label of the info's unit and the number of values. [editor thread]
std::unique_ptr<GS_AU_HostParameter> makeHostParameter(gs::auk::AudioUnit unit, gs::auk::AudioUnitParameterID id);

// The unit label of an Audio Unit parameter unit ("Hz", "dB", ...); null for the units that
// carry none (generic, rate, indexed, custom and unknown ones).
const char* auUnitLabel(gs::auk::AudioUnitParameterUnit unit) noexcept;

// The three listener procedures; `refCon` is the bridge.
void GS_AUPropertyListenProc(void* refCon, gs::auk::AudioUnit unit, gs::auk::AudioUnitPropertyID id,
                             gs::auk::AudioUnitScope scope, gs::auk::AudioUnitElement element);
void GS_AUParameterListenerProc(void* refCon, void* object, const gs::auk::AudioUnitParameter* parameter,
                                gs::auk::AudioUnitParameterValue value);
void GS_AUEventListenerProc(void* refCon, void* object, const gs::auk::AudioUnitEvent* event,
                            gs::auk::UInt64 eventHostTime, gs::auk::AudioUnitParameterValue value);

class GS_AU_View_Interface : public GS_Bridge_View_Interface {
public:
    // The request and answer of property 100003: int32 index, float value, 32 characters.
    static constexpr std::size_t kValueNameRequestSize = 40;

    // The tag and the listener references of this bridge, none connected. Never made alone.
    explicit GS_AU_View_Interface(gs::auk::AudioUnit unit);
    ~GS_AU_View_Interface() override;

    // --- binding [editor thread] ------------------------------------------------------------
    // Fills the tables from the unit's private properties and binds `owner`; a unit without
    // component description, or one whose count queries fail, leaves the bridge unbound.
    void buildParameterConnections(GS_ViewMan* owner) override;
    // The listeners: an event listener (gestures), property listeners for the present preset,
    // the MIDI learn controller and every parameter that is not automatable, and a parameter
    // listener for every automatable one. Called when the host view enters a window.
    void buildNativeConnections() override;
    // Clears the tag, then removes every listener. Called when the host view leaves its window.
    void removeNativeConnections() override;
    bool isConnected() override { return connected; }
    // Always none: the bridge never calls the engine, even in the engine's own process.
    GS_AudioMan* getAudioMan() override { return nullptr; }
    // Frees the host records and the tables.
    void releaseParameterRecords();

    // --- parameters [editor thread] ---------------------------------------------------------
    void view_setParameter(std::int32_t index, const void* value) override;
    // The value read from the unit (a float in valueCell, overwritten by the next read, or the
    // bytes of a complex parameter); none while disconnected or for an index without record.
    void* getParameterValuePointer(std::int32_t index) override;
    void getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity) override;
    void setParameterGesture(std::int32_t index, bool begin) override;
    void getProcessDescription(GS_ProcessDescription& description) override;

    // --- presets and state [editor thread] --------------------------------------------------
    void nativePresetChanged(const char* name) override;
    void presentPresetChanged() override;
    std::vector<std::uint8_t> setModuleSelect(const char* listName) override;
    void setStateInfo(const void* bytes, std::size_t size, const char* listName) override;
    // The current state as an Audio Unit preset file named "Presets"' current preset name.
    std::vector<std::uint8_t> getStateInfo() override;
    // The unit's class info as an XML property list whose "name" is `presetName` (bytes that
    // are not UTF-8 become '?'); empty when the unit gives no class info.
    std::vector<std::uint8_t> getStateInfo(const char* presetName);

    // --- for the callbacks and tests ----------------------------------------------------------
    gs::auk::AudioUnit getEditAU() const { return editAU; }
    bool isInitialized() const { return initialized; }
    bool ignoresNextPresetNotification() const { return ignorePresetNotification; }
    const void* getEngineAddress() const { return engineAddress; }
    // The host record of parameter `index`; none for the others.
    const GS_AU_HostParameter* hostParameter(std::int32_t index) const;
    gs::auk::AUParameterListenerRef getParameterListener() const { return parameterListener; }
    gs::auk::AUEventListenerRef getEventListener() const { return eventListener; }
    // The record a listener id names: below 10000 an automation index, from 10000 on the
    // parameter index id - 10000; none outside the tables.
    GS_parameter* recordForListenerId(gs::auk::AudioUnitParameterID id, bool& automation);
    // A parameter id arrived from a listener: the controls of its parameter follow `value`.
    void parameterFromHost(gs::auk::AudioUnitParameterID id, const float* value, const char* missingLine,
                           const char* complexLine);

protected:
    // The modulation selector under the Audio Unit rule: the first record of kind 0 with the
    // selector flag, replaced by a later one whose minimum is not greater and whose maximum is
    // not smaller (equal ranges replace).
    const GS_parameter* chooseModulationSelector() override;

    // The parameter's address on the unit (published id, global, element 0).
    gs::auk::AudioUnitParameter addressOf(const GS_parameter& record) const;
    // Reads `size` bytes of private property `id` (global, element 0).
    gs::auk::OSStatus readProperty(gs::auk::AudioUnitPropertyID id, void* data, gs::auk::UInt32 size);
    gs::auk::OSStatus writeProperty(gs::auk::AudioUnitPropertyID id, const void* data, gs::auk::UInt32 size);
    // Reads a table of records whose size the unit reports by property info: false when the
    // info call fails (the binding stops there); a failing read is printed and the zeroed
    // records kept. `hadRecords` warns of a second binding.
    struct RecordTexts {
        const char* table;          // the field the records replace
        const char* infoArguments;  // how the printed lines name the calls' arguments
        const char* readArguments;
    };
    template <typename Record>
    bool readRecords(gs::auk::AudioUnitPropertyID id, std::vector<Record>& records, bool hadRecords,
                     const RecordTexts& texts);
    // The preset-list module selection around a state transfer; the "SelMod" record when a
    // module of a kind-2 list was selected.
    GS_parameter* selectModule(const char* listName, bool verbose);
    // Writes 100006 with `bytes`.
    void writeState(const void* bytes, std::size_t size);
    // Reads 100006 (size by property info, 1000 bytes when that fails).
    std::vector<std::uint8_t> readState();

    gs::auk::AudioUnit editAU = nullptr;
    gs::auk::AUEventListenerRef eventListener = nullptr;
    gs::auk::AUParameterListenerRef parameterListener = nullptr;
    bool connected = false;
    bool ignorePresetNotification = false;
    std::vector<std::unique_ptr<GS_AU_HostParameter>> hostParameters;  // numParams entries
    std::vector<std::uint8_t> complexBuffer;  // grows, never shrinks
    bool initialized = false;
    const void* engineAddress = nullptr;  // the engine, when it shares the editor's process; only logged
};

// The bridge of the Cocoa host view: the view is its native handle and resize target.
class GS_CocoaViewInterface : public GS_AU_View_Interface {
public:
    GS_CocoaViewInterface(GS_Quorivane_Coco2View* view, gs::auk::AudioUnit unit);
    ~GS_CocoaViewInterface() override;

    // The view's frame origin (a zero frame without view) with the new size, then the view's
    // new height.
    void resizeView(float width, float height) override;
    void* getNativeHandle() override;

private:
    GS_Quorivane_Coco2View* hostView = nullptr;  // not owned
};
