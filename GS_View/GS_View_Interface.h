#pragma once
// GS_View_Interface: the editor's access to the engine. This is its message side: sending a
// text message to the engine ("iCom:iMSG") and, on every editor timer tick, taking the
// engine's waiting messages ("iCom:MSGqd", "iCom:iMSGt") and handing them to the editor's
// receivers. It talks to the engine directly through the engine's pointer.
//
// The receivers are the view manager, the editor's objects of a kind (numbered message kTextCommand
// through the view manager's object host) and the controls by name under the root control;
// they are reached through three protected hooks that test interfaces may watch.
//
// It is also the editor's parameter provider: the parameter and module records of the
// instance, by index or name, and the modulation side (GS_View_InterfaceModulation.cpp): the
// modulator list, assignments of sources to targets through the "PCore" slots, modulator
// activity, meta parameters, locking and module selection. What only a host format can do is
// pure: the host object, a preset made current by name, and handing state to and from the
// instance.
//
// Parameters travel two ways: view_setParameter from a control towards the host (and every
// control bound to the parameter), extern_setParameter from the host or engine towards the
// controls through a flat table of 8 ports per parameter.
//
// THREADS: the editor's thread (the host's main thread), which is the thread that called
// buildParameterConnections. Exception: extern_setParameter, requestParameterRefresh and
// presentPresetChanged may be entered on any thread (VST 3 process, VST 2 setParameter, MIDI
// program changes): off the editor's thread they only raise an atomic flag (per parameter, the
// refresh-all flag or the preset's), without allocating, locking or logging, and the editor's
// next tick re-reads those parameters from the engine and follows the preset
// (applyPendingParameterChanges). processInterComMessages holds the process-wide InterCom
// mutex only while it copies the messages out, never while it hands them on, so receivers may
// send and the engine may post meanwhile.

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_IParameterProvider.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class GS_AudioMan;
struct GS_parameter;
struct GS_parameterModuleInfo;
class GS_ViewMan;
struct GS_ViewControl_PortInstance;
class GS_EditorPresetList;
class ModulePresetList;
struct GS_ProcessDescription;
class GS_View_Interface;

namespace GS_View_Modulation {

// One modulation-matrix module: the interface it belongs to, its module record (inside the
// interface's module records; its shortID is the module's short name) and the number of its
// destinations Dest1, Dest2, ...
struct ModMatrix {
    GS_View_Interface* editor;
    const GS_parameterModuleInfo* module;
    std::int32_t destinations;
};

// The modulation model of one editor interface.
struct Interface {
    GS_View_Interface* editor = nullptr;
    std::vector<ModMatrix> matrices;
};

}  // namespace GS_View_Modulation

// A preset file name split into preset name and extension at its last dot that is not its
// first character (no such dot: the whole text and an empty extension). Names shorter than 5
// characters are not split: false, `name` and `extension` untouched.
bool splitPresetFileName(const char* fileName, std::string& name, std::string& extension);

// One row of the patch export's mapping: a parameter (module and parameter short names) and
// the property of the receiving device it becomes. A table ends with a row whose module name
// is empty.
struct GS_JukeboxMappingRow {
    char moduleName[8];
    char parameterName[8];
    char propertyName[32];
};

class GS_View_Interface : public GS_IParameterProvider, public GS_InterComSource {
public:
    static constexpr std::int32_t CONNECTIONS_PER_PARAMETER = 8;

    // An interface over `engine`, which must outlive it. [editor thread]
    explicit GS_View_Interface(GS_AudioMan* engine);
    virtual ~GS_View_Interface();

    GS_View_Interface(const GS_View_Interface&) = delete;
    GS_View_Interface& operator=(const GS_View_Interface&) = delete;

    // Parameter provider: the engine's records when the interface reaches an engine.
    // [editor thread]
    GS_parameter* getParamInfo(std::int32_t index, bool customOrder) override;
    // Without engine: 0, and "GS_View_Interface::getNumParameters() failed..." logged once.
    std::int32_t getNumParameters() override;
    std::int32_t getNumParametersOfKind(std::int32_t kind) override;
    std::int32_t getNumModules() override;
    GS_parameterModuleInfo* getModuleInfo(std::int32_t index) override;
    GS_parameterModuleInfo* findModuleInfo(const char* name) override;
    bool hasBypassParameter() override;
    // The float at getParameterValuePointer, 0 when there is none.
    float getParameterValue(std::int32_t index, bool customOrder) override;
    void setParameterValue(std::int32_t index, bool customOrder, float value) override;

    // Sends one message to the engine by writing "\@<addressees>\#<subject>\+<text>" into
    // "iCom:iMSG"; the engine delivers it before this returns. An addressee list or subject
    // longer than 31 characters is refused with a log line, as is a missing "iCom:iMSG".
    // [editor thread]
    virtual void sendInterComMessage(const char* addressees, const char* subject, const char* text);
    // Takes every message the engine has queued for the editor, then dispatches each: a
    // "ViewMan" addressee to the view manager (the other kinds of that message are then left
    // out), other kind addressees as one numbered message kTextCommand, then each remaining name to the
    // control of that name. [editor timer]
    virtual void processInterComMessages();

    // The subject and text of the message being dispatched; null otherwise. [editor thread]
    const char* getInterComText() override;
    const char* getInterComSubject() override;

    // Editor side. [editor thread]
    virtual void resizeView(float width, float height);
    virtual void onNativeEvent();
    // The base logs "WTF 1?!?" / "WTF 2?!?"; bridges with host
    // listeners override both.
    virtual void buildNativeConnections();
    virtual void removeNativeConnections();
    // Whether the bridge reached its instance; true in the base.
    virtual bool isConnected();
    virtual void buildParameterConnections(GS_ViewMan* owner);
    virtual GS_ViewMan* getViewMan();
    // The engine this interface talks to, or null.
    virtual GS_AudioMan* getAudioMan();
    // The counter of value changes of the engine whose values this interface reads
    // (GS_ParaMan::valueChangeCounter), which lives as long as that engine; null when it reads
    // them elsewhere or cannot tell, and the editor's tick then reads every value as before.
    // [editor thread]
    virtual const std::atomic<std::uint32_t>* engineValueCounter();
    // The first module record whose display name equals the path's base name (the text before
    // its first '/', the whole path without one); null without records.
    virtual GS_parameterModuleInfo* findModuleInfoByPath(const char* path);
    // Sets or clears the active flag (kModuleActive) of the module found by findModuleInfo
    // respectively findModuleInfoByPath; nothing without one. The flags are the editor's own:
    // every module starts active when the interface is bound.
    virtual void setModuleFlag(const char* moduleName, bool on);
    virtual void setModuleFlagByPath(const char* path, bool on);
    // Whether the module found by findModuleInfo is active; false without one.
    virtual bool isModuleFlagSet(const char* moduleName);
    virtual void refreshAllParameters();
    virtual void refreshParameter(std::int32_t moduleIndex);
    // A control changed a value (towards the host). The base hands it to every control bound
    // to the parameter and shows it in the display; bridges first pass it to the instance.
    // A float that is no number (or infinite) is refused with one log line in every bridge.
    virtual void view_setParameter(std::int32_t index, const void* value);
    // Whether `value` may go to `record`'s parameter: a float kind's value must be finite (a
    // degenerate span in a control must not fill the engine with NaN); refused with "refusing
    // non-finite value for <name>" through `refusals`, once per parameter while a drag keeps
    // repeating it. Complex values always pass.
    static bool acceptsValue(const GS_parameter& record, const void* value, GS_LogOnce& refusals);
    // A host or engine change of parameter `parameterID` (with `flag` set: a host automation
    // index); `value` points to its float, or to its bytes for complex data. The controls bound
    // to it follow. [editor thread; any other thread only raises the parameter's flag for the
    // next tick]
    virtual void extern_setParameter(std::int32_t parameterID, const void* value, std::int32_t flag);
    virtual void* getParameterExtra();
    // The current value of parameter `index` (one float, or the bytes of a kind-4 parameter);
    // null in the base. Read it at once: a bridge may reuse the location.
    virtual void* getParameterValuePointer(std::int32_t index);
    // The display text of parameter `index` at `value` (or its current value) into `out`.
    virtual void getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity);
    virtual void setParameterGesture(std::int32_t index, bool begin);
    virtual bool connect(GS_ViewControl_PortInstance* port, std::int32_t index, bool attach);
    virtual GS_parameter* findParameter(const char* moduleName, const char* parameterName);
    virtual void warnUnconnectedAutomatables();
    virtual bool getFirstConnection(std::int32_t index);
    // --- modulation ---------------------------------------------------------------------------
    // Sets the meta-parameter cursor to 0 and answers the number of meta parameters.
    virtual std::int32_t resetModulationCounter();
    // The number of modulation slots per source.
    virtual std::int32_t getNumModulationSources();
    // The long name of the next meta parameter, or "NoMeta".
    virtual const char* getMetaName();
    // Assigns, moves or removes the assignment of `source` to parameter `target` (slot -1:
    // the first free slot).
    virtual void getModulationSlotText(std::int32_t source, std::int32_t target, std::int32_t slot);
    // Gives the range slot parameter `record` the limits -width..width and default 0: through
    // the engine's range call in process, else in the interface's own copy of the record.
    // [editor thread]
    void setModulationRange(const GS_parameter* record, float width);
    // The parameter modulated by slot `slot` of source `source` (both from 0); -1 when none.
    virtual std::int32_t getModulationTarget(std::int32_t source, std::int32_t slot);
    // Sets or clears the record's locked flag and tells "PCore,GC1" ("lock Parameter" /
    // "unlock Parameter", the index as text); nothing when the flag is already so.
    virtual void lockParameter(GS_parameter* record, bool lock);
    // One 32-character row per integer value of `record` (its value text), then an empty row;
    // allocated through GS_MemoryRecord and released by the caller with
    // GS_MemoryRecord::release. A range of more than kMaxValueRows values, or one that is not
    // finite, is refused with a log line: null.
    virtual char* makeValueTextTable(const GS_parameter* record);
    // Replaces the modulator list by the value text table of the source selector `record`.
    virtual char* createModulatorList(const GS_parameter* record);
    // The modulator list: getNumModulators() rows of 32 characters, row r the text of source
    // value r, then an empty row; null while no list was made.
    virtual char* getModulatorList();
    std::int32_t getNumModulators() const { return numModulators; }
    // Follows the usage masks "ModU1" and "ModU2": a source whose bit changed (every source
    // with `force`) gets its module's active flag and numbered message kModSourceUsage (argument 1 or 0,
    // data its name) to the controls.
    virtual void updateModulationDisplay(bool force);
    // Whether a change of `record` needs the activity update: integer source selectors
    // (kind 0 with 0x10), flag 0x40, and the usage masks themselves.
    virtual bool affectsModulatorActivity(const GS_parameter* record);
    // The modulation-matrix modules ("MM" and digits, with "Source", "Via" and "Dest1"), found
    // on the first call and kept while the interface lives.
    GS_View_Modulation::Interface& getModulationInterface();

    static constexpr std::uint32_t kModuleActive = 0x100;  // the module flag of modulator activity
    static constexpr std::int32_t kMaxValueRows = 4096;     // rows a value text table may have

    // --- the instance's side, presets and state ---------------------------------------------
    virtual void* getPluginInfo();
    virtual void getProcessDescription(GS_ProcessDescription& description);
    // The host object of the bridge (the component, effect or unit). [editor thread]
    virtual void* getNativeHandle() = 0;
    virtual void setPageParameter(std::int32_t page);
    // A preset called `name` became current: the bridge passes it to its host side and has
    // the editor follow. [editor thread]
    virtual void nativePresetChanged(const char* name) = 0;
    // The preset changed (state restore, MIDI program change); the editor shows the new one:
    // when the list "Presets" has no preset chosen yet, the preset the instance's state names
    // becomes its pending preset. [editor thread; elsewhere (a MIDI program change on the
    // audio thread) it only raises a flag that the editor's next tick serves]
    virtual void presentPresetChanged();
    // The preset file name the instance's state keeps ("PCore" "PFile") into `buffer` (at most
    // `size` - 1 characters, always terminated), without its extension unless `keepExtension`.
    // Without that parameter the buffer is left as it is.
    static void getPresetnameFromState(GS_ViewMan* viewMan, char* buffer, std::size_t size, bool keepExtension);
    // The instance's state for the preset list `listName`: for a list of kind 2, "PCore"
    // "SelMod" holds that module's index while the engine writes it, then 0 again.
    virtual std::vector<std::uint8_t> setModuleSelect(const char* listName);
    // Hands a preset's state (`size` bytes) to the instance; `listName` names the preset list
    // it comes from. [editor thread]
    virtual void setStateInfo(const void* bytes, std::size_t size, const char* listName) = 0;
    // The instance changed its MIDI-learn controller: the learn list is emptied.
    virtual void onMidiLearnControllerChanged(std::int32_t controller);
    // Has the installed preset list maker (GS_EditorPresetList.h) make a preset list and keeps
    // it; a list the maker does not make is not kept, and without a maker none is (logged).
    virtual void openPresetManager(const char* moduleName, const char* moduleShortName, std::int32_t kind,
                                   std::uint64_t extra);
    // The name of the tuning preset list, "not applicable" without one.
    virtual std::string getModulePresetList(const GS_parameter* tuning);
    // The first kept preset list of exactly that module name; none for an empty name or
    // without lists.
    virtual ModulePresetList* findModulePresetList(const char* name);
    // The same list as this library sees it.
    GS_EditorPresetList* findPresetList(const char* name);
    // Whether every kept preset list has taken in its database's answers
    // (GS_EditorPresetList::isSettled).
    bool arePresetListsSettled() const;
    // The extension of the format's own preset files, without dot: presetExtension.
    virtual const char* getPresetFileExtension();
    // Records the module of `modulePath` (none: clears the name and value) with `value`.
    virtual void selectModuleAs(const char* modulePath, std::uint64_t value);
    // What selectModuleAs kept: the module's name (empty: none) and the value.
    const std::string& getSelectedModuleName() const { return selectedModuleName; }
    std::uint64_t getSelectedModuleValue() const { return selectedModuleValue; }
    // The instance's whole state as the content of a preset file of the bridge's format.
    // [editor thread]
    virtual std::vector<std::uint8_t> getStateInfo() = 0;
    // The product's parameter values as an XML patch document; empty (with a log line) when a
    // mapped parameter does not exist.
    virtual std::vector<std::uint8_t> exportJukeboxPatch();
    // The same over the mapping `rows` (at most `count`, ending at an empty module name).
    std::vector<std::uint8_t> exportJukeboxPatch(const GS_JukeboxMappingRow* rows, std::size_t count);
    virtual void setPresetFlag(std::int32_t flag);
    virtual std::int32_t getPresetFlag();
    virtual std::int32_t getNativeOption();
    // Deletes the editor's preset lists, the last first; the bridges call it before the view
    // manager goes.
    virtual void deleteModulePresetLists();
    // The view manager `viewMan` is going: the preset lists made for it leave it (they may live
    // on until deleteModulePresetLists).
    void detachPresetLists(GS_ViewMan* viewMan);
    // The host named the program; the editor shows the name. [main thread]
    virtual void externSetPresetName(const char* name);

    // Editor side of the hand-off: re-reads every parameter that changed on another thread
    // (or all, after requestParameterRefresh) and hands it to its controls. The view
    // manager's tick calls it before its parameter refresh. [editor thread]
    void applyPendingParameterChanges();
    // Every parameter is re-read at the next tick. [any thread]
    void requestParameterRefresh();
    bool hasPendingParameterChanges() const;

protected:
    // The refusals of values that are no number (acceptsValue) on their way to the engine.
    GS_LogOnce valueRefusals;
    // The engine's value of parameter `index` as the editor reads it, one float, for
    // interfaces that hand the engine's own fields over (in process: tests and benchmarks).
    // Whole-number kinds are int32 fields in the engine: their value is converted into a
    // float kept here, valid until the next call. Null without an engine or value.
    void* engineValueAsFloat(std::int32_t index);
    // Hands the message to the view manager's receiveCom. [editor thread]
    virtual void viewManagerReceiveCom(const char* subject, const char* text);
    // Numbered message kTextCommand to the editor's objects whose kind shares a bit with `kindMask`;
    // they read the subject and text from this interface. [editor thread]
    virtual void sendKindMessage(std::uint32_t kindMask);
    // The receiveCom of the control called `name`; a name that matches no control is
    // ignored. [editor thread]
    virtual void controlReceiveCom(const char* name, const char* subject, const char* text);

    // Whether the caller runs on the editor's thread (the one that bound the interface).
    bool onEditorThread() const { return std::this_thread::get_id() == editorThread; }
    // Copies the engine's module records into ModuleInfo when no bridge filled it.
    void copyModuleRecordsFromEngine();
    // For a preset list of kind 2 (one module's state) named `listName`: "PCore" "SelMod" is
    // set to the list's module (its key) through view_setParameter, with the lines of
    // setModuleSelect when `verbose`. Answers the "SelMod" record, which the caller sets back to
    // 0 once the state went; none for any other list.
    GS_parameter* selectModuleForState(const char* listName, bool verbose);
    // Matches a short name or, with `hasAliases`, any name of a NUL-separated alias list.
    static bool matchesName(const char* names, bool hasAliases, const char* wanted);

    GS_AudioMan* engine;
    GS_ViewMan* viewMan = nullptr;
    // CONNECTIONS_PER_PARAMETER entries per parameter, parameter-major; null = empty entry.
    std::unique_ptr<GS_ViewControl_PortInstance*[]> connections;
    std::int32_t connectionParameters = 0;  // parameters the table was built for
    std::vector<GS_parameterModuleInfo> ModuleInfo;
    std::unique_ptr<std::int32_t[]> moduleFirstParam;
    std::int32_t numModules = 0;
    std::int32_t numMetaParams = 0;
    std::int32_t numModSlots = 0;
    std::int32_t metaCursor = 0;
    std::int32_t numModulators = 0;
    char* ModSourceString = nullptr;  // the modulator list (owned, GS_MemoryRecord), 32 characters a row
    std::int32_t modUsageParam1 = -1;
    std::int32_t modUsageParam2 = -1;
    // Host automation index -> parameter index (-1: none); filled by the bridges.
    std::vector<std::int32_t> automatableTable;
    std::int32_t LEDParam = -1;
    std::int32_t PAGEParam = -1;
    std::int32_t PagesOn = -1;
    std::int32_t presetFlag = 1;
    // The host format's preset file extension, without dot; "qvp" unless a bridge sets its own.
    char presetExtension[16] = "qvp";
    const char* comSubject = nullptr;
    const char* comText = nullptr;
    std::vector<GS_EditorPresetList*> presetLists;  // owned, in the order they were opened
    std::vector<std::uint32_t> moduleFlags;      // the editor's flags of ModuleInfo[i]
    std::int32_t selectedModuleIndex = -1;
    std::string selectedModuleName;
    std::uint64_t selectedModuleValue = 0;
    std::uint32_t lastModUsage1 = 0x8FFFFFFF;
    std::uint32_t lastModUsage2 = 0x8FFFFFFF;
    std::unique_ptr<GS_View_Modulation::Interface> modulation;

private:
    float wholeValueScratch = 0;
    // Raises the flag of a host change that arrived off the editor's thread.
    void deferParameter(std::int32_t index, const void* value, std::int32_t hostIndex);
    // Follows a preset change that was announced off the editor's thread.
    void applyPendingPresetChange();
    // The installed maker's list of `moduleName`, kept; none (logged without a maker).
    GS_EditorPresetList* makePresetList(const char* moduleName, const char* moduleShortName, std::int32_t kind,
                                        std::uint64_t extra);

    std::thread::id editorThread;
    std::unique_ptr<std::atomic<bool>[]> pendingParameters;  // one per parameter
    std::atomic<bool> anyPending{false};
    std::atomic<bool> refreshAllPending{false};
    std::atomic<bool> presetChangePending{false};  // a preset change announced off the editor's thread
    std::vector<char> taken;  // the messages copied out of the engine, one slot each
    // The indices of "iCom:MSGqd" and "iCom:iMSGt", found by name once: every tick asks for
    // the count, and a search by name walks every parameter record. -1 until found.
    std::int32_t interComQueued = -1;
    std::int32_t interComTransmit = -1;
    // An interface without an engine is asked for its parameters at every tick and paint: it
    // says so once.
    GS_LogOnce noEngineLine;
};

// Hands `text` to string parameter `record` through view_setParameter, in a zero-filled buffer
// of the parameter's declared length (its maximum), cut to that length - 1 characters. A
// declared length below 1 is refused with a log line. [editor thread]
void setStringParameter(GS_View_Interface* editor, const GS_parameter* record, const char* text);
// A text parameter's value as the engine reads it, at the parameter's whole declared length:
// `text` (may be null) cut to fit, the rest zero. Nothing, with a log line that names `who`,
// when the parameter declares no usable length.
std::optional<std::vector<char>> textParameterValue(const GS_parameter* record, const char* text, const char* who);
