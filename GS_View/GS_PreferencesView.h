#pragma once
// The editor preference store: one GS_PreferencesView per product (module name) and process,
// shared by every open editor of that product, so a change made in one editor reaches the
// listeners of all of them. The view manager is its front (GS_ViewMan's preference
// operations); the store itself only keeps entries, listeners and the file's writing.
//
// A preference is addressed by a group, a key and a module id; its value is text of at most
// 31 characters (every text handed in is cut to that). Entries of scope 0, 1 and 3 are
// persistent: they are written to the product's preferences file
// "com.<maker>.<module>.Preferences.txt" through storeUIPreferences; any other scope lives in
// memory only. Each list keeps its newest entry first, and so does the file.
//
// LISTENERS are not owned: whoever registers must unregister before it goes away. A listener
// is told of a changed value in registration order; it may register, unregister and set other
// preferences while it is told.
//
// THREADS: the editor's thread (the host's main thread) only. The file is written under the
// process-wide preferences mutex (GlimmersetFrame/GS_PreferencesFile.h); while a load runs
// (preferencesLoading) the store never writes it.

#include "GlimmersetFrame/GS_Object.h"
#include "GlimmersetFrame/GS_PreferencesFile.h"

#include <cstdint>
#include <vector>

class MidiAssignMap;
struct GS_ProcessDescription;
struct PreferenceRecord;

// Copies at most 31 characters of `text` (none: empty) into a 32-byte preference text field
// (a group, key, value or option name), zeros after them.
void copyTextField(char (&field)[32], const char* text);

// What declares or follows editor preferences: the view manager, every control, and values
// kept in step with a preference. Every operation does nothing (or answers false) by default.
class GS_View_IPreferenceListener {
public:
    virtual ~GS_View_IPreferenceListener() = default;
    // Appends the preference records this listener declares.
    virtual void collectPreferences(std::vector<const PreferenceRecord*>& list);
    // The preference with `key` now holds `value`.
    virtual void preferenceChanged(const char* key, const char* value);
    // Whether this listener follows the preference group/key.
    virtual bool listensToPreference(const char* group, const char* key);
};

// One stored preference. The writer reads it through its GS_StoredPreference part (group,
// key, value, module id as `id`, `next` to the next entry of the same list).
struct GS_PreferenceEntry : GS_StoredPreference {
    GS_PreferenceEntry() : GS_StoredPreference{} {}
    ~GS_PreferenceEntry();
    GS_PreferenceEntry(const GS_PreferenceEntry&) = delete;
    GS_PreferenceEntry& operator=(const GS_PreferenceEntry&) = delete;

    GS_PreferenceEntry* nextEntry() const { return static_cast<GS_PreferenceEntry*>(next); }

    std::int32_t scope = 0;
    std::int32_t kind = -1;  // 2 once options are attached
    std::int32_t optionCount = 0;
    std::vector<GS_View_IPreferenceListener*> listeners;  // not owned, no duplicates
    char (*options)[32] = nullptr;  // optionCount names, from GS_MemoryRecord
    // The name the preferences pane shows the entry under (empty: its key); the pane sets it.
    char displayName[32] = {};
};

class GS_PreferencesView : public GS_Object {
public:
    static constexpr std::int32_t kMaxStores = 32;

    // The store of `moduleName` from the process's table of 32 ("found existing
    // GS_PreferencesView"), or a new one in the first free place ("new instance of
    // GS_PreferencesView created for %s # %d, %d", which also empties the process's author
    // name); `made` tells which. Null when the table is full ("ERROR more than %d %s
    // GS_PreferencesView instances!").
    static GS_PreferencesView* findOrMake(const char* moduleName, bool* made);
    // Clears every table place that holds `store` ("GS_PreferencesView::destroy instance
    // destroyed" for each), takes it off its object host and deletes it.
    static void destroy(GS_PreferencesView* store);
    // Live stores in the process.
    static std::int32_t liveCount();

    explicit GS_PreferencesView(const char* moduleName);
    // Deletes the MIDI assignment map and every entry; listeners are not told.
    ~GS_PreferencesView() override;

    // Message kPreferencesChanged logs "got the message! Host= %s"; the rest are ignored.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // "Preferences".
    const char* getName() const override;
    const char* getModuleName() const { return name; }

    // The entry of group/key/moduleId (texts compared byte for byte, after the cut to 31
    // characters): the persistent list first, then the memory list, newest first. An empty
    // persistent list logs "GS_PreferencesView::getSetupPreferences: NO PREFS LOADED".
    GS_PreferenceEntry* findEntry(const char* group, const char* key, std::int32_t moduleId);

    // Stores `value`: an existing entry takes the value, a new one goes to the front of its
    // list. With `store`, and unless a load runs, the file is written (for any change, since
    // the file holds every persistent entry). With `notify`, the listeners of an existing entry
    // are told in order (a new entry has none).
    void setPreference(const char* group, const char* key, const char* value, std::int32_t moduleId,
                       std::int32_t scope, const GS_ProcessDescription* description, bool store, bool notify);

    // Adds `listener` to the entry unless it is there already; with a null argument only logs
    // "GS_PreferencesView::registerListenerToPreference: why are you passing NULLs?".
    void registerListenerToPreference(GS_PreferenceEntry* entry, GS_View_IPreferenceListener* listener);
    // Removes the first occurrence of `listener`; with a null argument only logs
    // "GS_PreferencesView::unregisterListenerToPreference: why are you passing NULLs?".
    void unregisterListenerToPreference(GS_PreferenceEntry* entry, GS_View_IPreferenceListener* listener);
    // Takes `listener` off every entry of every store of the process: a control that is
    // deleted while it still follows a preference (a dropped delete step) leaves no pointer
    // behind.
    static void forgetListener(GS_View_IPreferenceListener* listener);
    // Gives the entry a copy of the record's option names; its kind becomes 2.
    static void attachDescription(GS_PreferenceEntry& entry, const PreferenceRecord& record);

    // Writes the persistent list as "com.<maker>.<module>.Preferences.txt" of `description`
    // with the author line; nothing while a load runs.
    void writeFile(const GS_ProcessDescription* description);

    // The author name written as the first line of every preferences file of the process (at
    // most 126 characters); making a new store empties it.
    static const char* authorName();
    static void setAuthorName(const char* name);
    const GS_PreferenceEntry* firstPersistent() const { return persistent; }
    // The entries kept in memory only (the script defaults among them), newest first.
    const GS_PreferenceEntry* firstMemory() const { return memory; }

    // The product's MIDI assignment map (owned), or null before anybody needed one.
    MidiAssignMap* getMidiAssignMap() const { return midiAssignMap; }
    // The map, made empty when the store holds none.
    MidiAssignMap* createMidiAssignMap();
    // Takes ownership of `map`, replacing (and deleting) the one held.
    void setMidiAssignMap(MidiAssignMap* map);

private:
    char name[32] = {};
    MidiAssignMap* midiAssignMap = nullptr;
    GS_PreferenceEntry* persistent = nullptr;  // scopes 0, 1 and 3, newest first
    GS_PreferenceEntry* memory = nullptr;      // every other scope, newest first
};
