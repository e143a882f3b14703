#pragma once
// Audio preferences: the user settings of a product that outlive projects and that the engine
// itself follows. Each preference is a key with one value out of a fixed list of names; the
// values are named enumerations (AudioPrefEnum) whose members live for the whole process.
//
// One GS_PreferencesAudio per product (found by its module name) holds the current values and
// the product's MIDI assignment map, shared through the instance records by every instance of
// the product in the process. It answers the MIDI assignment messages the editor addresses to
// "Preferences".
//
// LIFETIME: the value objects (members of the preference classes) are made once and never
// destroyed, as every SmartEnum; a GS_PreferencesAudio only points at them. The preference
// objects themselves are destroyed at process exit by a teardown that is registered when the
// first one is made (so it runs before the allocator's exit report and while the log still
// works); it calls GS_PreferencesAudio::destroy for every instance record, from the last to
// the first.
//
// THREADS: creation, joining, the file and the MIDI assignment messages run on the host's main
// thread. The current values are read and replaced without a lock from the main thread and the
// audio thread (the render loop's base-latency reset); each value is one atomic pointer, and
// looking up a member never allocates.

#include "GlimmersetFrame/GS_Object.h"
#include "GlimmersetFrame/GS_SmartEnum.h"
#include "GlimmersetFrame/GS_Types.h"
#include "GlimmersetFrame/GS_PreferencesFile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class GS_AudioMan;
class GS_InterComObject;
class MidiAssignMap;
struct GS_InstanceRec;
struct GS_ProcessDescription;

// The static description of one preference, shared by the editor's preference tables and the
// engine. The layout is fixed at 128 bytes.
struct PreferenceRecord {
    char group[32];                // "AudioPrefs" for the audio preferences
    char key[32];                  // unique within the group
    char defaultValue[32];         // one of the option names
    std::int32_t id;               // 0 in the program's tables
    std::int32_t scope;            // 3: audio preference, forwarded to the engine
    std::uint8_t flag;             // read by the editor's preference views
    const FixedString32* options;  // the counted list of option names
    std::int32_t optionCount;
};
static_assert(sizeof(PreferenceRecord) == 128);
static_assert(offsetof(PreferenceRecord, id) == 96);
static_assert(offsetof(PreferenceRecord, flag) == 104);
static_assert(offsetof(PreferenceRecord, options) == 112);
static_assert(offsetof(PreferenceRecord, optionCount) == 120);

// The editor's table of the audio preference records (group "AudioPrefs", scope 3), built on
// first use: "BaseLatencyBuffer16", "SmoothMidiCtrls", "Control A Default", "Control B Default",
// "NKS Colour Fit", "XY Auto Setup", "NKS Auto Map", "Auto Tag Features", "Number Of Threads",
// "SequencerAutoRoot", "HQ Default", "Sleepy Default". [main thread first, then any thread]
inline constexpr std::int32_t kAudioPreferenceRecordCount = 12;
const PreferenceRecord* audioPreferenceRecords();

// One value of a preference: its name is the value text, `index` the value as a number. Every
// preference class derives from it; its members are objects of that class that are never
// destroyed.
class AudioPrefEnum : public SmartEnum {
public:
    AudioPrefEnum(const char* name, std::int32_t index);

    // The member of this preference class whose name equals `text` exactly (same length and
    // bytes), or null. Reads the class's one shared member list: never allocates.
    // [any thread, the audio thread included]
    virtual AudioPrefEnum* findMember(const char* text) noexcept;
    // Adds the class's members to this object's SmartEnum list. [main thread]
    void registerMembers() override;
    // The preference key, for example "SmoothMidiCtrls". [any thread]
    virtual const char* getKey() const noexcept = 0;
    // The engine option the preference drives, -1 for none. [any thread]
    virtual std::int32_t getEngineOption() const noexcept;

    std::int32_t index;

protected:
    // The members of this object's class, in registration order. [any thread]
    virtual const std::vector<AudioPrefEnum*>& classMembers() const noexcept = 0;
};

// The current value of each preference an engine holds, in a fixed order.
struct AudioPrefValues {
    static constexpr std::int32_t kCapacity = 5;
    std::atomic<AudioPrefEnum*> entries[kCapacity] = {};
    std::int32_t count = 0;

    // The entry whose key is `key`, or -1. [any thread]
    std::int32_t find(const char* key) const noexcept;
    // Entry i, or null outside the list. [any thread]
    AudioPrefEnum* get(std::int32_t i) const noexcept;
};

// The audio preferences of one product.
class GS_PreferencesAudio : public GS_Object {
public:
    static constexpr std::int32_t kMaxProducts = 32;

    // Finds the preferences of the description's module name, or makes them: values
    // "SmoothMidiCtrls" LIGHT, "BaseLatencyBuffer16" YES, with mod sources "Control A Default"
    // CC 2 Breath and "Control B Default" CC 11 Expression, for effects
    // "RT Latency Compensation" NO. Null, with a log line, when 32 products already have
    // preferences. [main thread: engage]
    static GS_PreferencesAudio* join(const GS_ProcessDescription& description);
    // Process-exit teardown of `record`: deletes its preferences and clears its pointer and
    // its bank folders. [main thread: process exit]
    static void destroy(GS_InstanceRec* record);
    // Live preference objects. [main thread]
    static std::int32_t liveCount() noexcept;

    // Lowers the live count, deletes the MIDI assignment map. [main thread: process exit]
    ~GS_PreferencesAudio() override;

    // Message kPreferencesChanged is logged with the host's name; nothing else is handled. [main thread]
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // "Preferences".
    const char* getName() const override;

    // The editor's MIDI assignment messages ("SINGLE_MIDI_ASSIGN_CHANGED", "ADD_MIDI_ASSIGN",
    // "SINGLE_MIDI_ASSIGN_DELETED"), delivered through `engine`'s message queue; `engine`
    // resolves parameters, writes the file and sends the update. An assignment line longer
    // than a file line (127 characters) is cut to it, with a log line. [main thread, editor]
    void receiveCom(const char* subject, const char* text, GS_AudioMan* engine);
    // Posts "MIDI_ASSIGN_MAP_CHANGED" with the file's write counter to "Preferences",
    // "MidiLearnPane" and "MidiAssignMenu" and object message kPreferencesChanged (the engine tells its host,
    // code 8). [main thread; not the audio thread: it waits for the InterCom mutex]
    void sendUpdateMessage(GS_InterComObject* interCom);

    // The MIDI assignment map, or null before anybody needed one. [any thread]
    MidiAssignMap* getMidiAssignMap() const noexcept { return assignMap.load(); }
    // The map, made when missing. [main thread]
    MidiAssignMap* createMidiAssignMap();

    char product[32] = {};  // the description's `main`
    char maker[32] = {};    // its `manufacturer`
    char module[32] = {};   // its `sub`: the preferences of a product are found by it
    AudioPrefValues values;

private:
    explicit GS_PreferencesAudio(const GS_ProcessDescription& description);
    void writeAssignFile(GS_AudioMan* engine, const char* errorText);

    std::atomic<MidiAssignMap*> assignMap{nullptr};
};

// The preference store that the preferences file reader fills when an engine engages: it
// takes the scope-3 preferences into a GS_PreferencesAudio's values.
class AudioPreferenceExtractor : public GS_IPreferencesStorage {
public:
    explicit AudioPreferenceExtractor(AudioPrefValues* values) : values(values) {}

    // Scope 3 only: every value whose key matches takes the named member; the logs say when
    // the value or the key is unknown. No engine option is set here. [main thread]
    void setPreference(const char* group, const char* key, const char* value, std::int32_t id,
                       std::int32_t scope, bool store) override;
    // Answers null. [main thread]
    const char* getPreference(const char* group, const char* key, std::int32_t id) override;
    // Does nothing. [main thread]
    void setAuthor(const char* name) override;

    AudioPrefValues* values;
};
