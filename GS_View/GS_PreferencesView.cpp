/*
 * Keeps the process's table of preference stores, one per module name cut to 31 characters, and
 * each store's two singly linked entry lists, persistent and memory. findOrMake looks a store up
 * or fills a free table place. setPreference finds an entry through findEntry (persistent list
 * before memory list) or pushes a new one onto the front of the list its scope picks, then may
 * write the file and tell the entry's listeners. Listeners are raw pointers kept per entry, and
 * forgetListener sweeps every store. The author name and the live-store count are shared by all
 * stores.
 */
#include "GS_View/GS_PreferencesView.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_Preferences.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// The source name and the two line tags are handed to GS_MemoryRecord, so the allocation of option
// names and its release are recorded under this file.
constexpr const char* kPreferencesViewSource = "GS_View/GS_PreferencesView";
constexpr int kLineOptions = 1;
constexpr int kLineOptionsRelease = 2;

// findOrMake fills this table and destroy clears it; a null place is free. liveStores counts
// constructed minus destroyed stores, apart from the table.
GS_PreferencesView* stores[GS_PreferencesView::kMaxStores] = {};
std::int32_t liveStores = 0;
// 127 bytes because setAuthorName copies at most 126 characters, so the last byte always stays
// zero.
char author[127] = {};  // at most 126 characters

// Whether `field` holds `text` cut to 31 characters, byte for byte.
bool fieldEquals(const char (&field)[32], const char* text)
{
    // Cutting `text` the way the field was filled leaves both sides zero-padded to 32 bytes, so
    // memcmp over the whole buffer compares the texts; e.g. a 40-character key matches a stored
    // key holding its first 31 characters.
    char cut[32];
    copyTextField(cut, text);
    return std::memcmp(field, cut, sizeof cut) == 0;
}

GS_PreferenceEntry* findIn(GS_PreferenceEntry* first, const char* group, const char* key, std::int32_t moduleId)
{
    // The first match wins, and since new entries go on the front, that is the newest one.
    for (GS_PreferenceEntry* entry = first; entry != nullptr; entry = entry->nextEntry())
        if (entry->id == moduleId && fieldEquals(entry->group, group) && fieldEquals(entry->key, key)) return entry;
    return nullptr;
}

void deleteList(GS_PreferenceEntry*& first)
{
    while (first != nullptr) {
        GS_PreferenceEntry* entry = first;
        // The head moves on before the delete, so the next pointer is read from a live entry;
        // `first` ends null.
        first = entry->nextEntry();
        delete entry;
    }
}

// Scopes 0, 1 and 3 are persistent; any other value, e.g. 2 or a negative one, selects the memory
// list.
bool isPersistentScope(std::int32_t scope) { return scope == 0 || scope == 1 || scope == 3; }

}  // namespace

void copyTextField(char (&field)[32], const char* text)
{
    // Zeroing first keeps every byte after the text zero, which the whole-buffer memcmp
    // comparisons rely on; a null text gives an empty field.
    std::memset(field, 0, sizeof field);
    // strnlen stops at 31, so `text` need not end within its first 32 bytes.
    if (text != nullptr) std::memcpy(field, text, strnlen(text, sizeof field - 1));
}

// --- listener defaults ---------------------------------------------------------------------------

void GS_View_IPreferenceListener::collectPreferences(std::vector<const PreferenceRecord*>&) {}
void GS_View_IPreferenceListener::preferenceChanged(const char*, const char*) {}
bool GS_View_IPreferenceListener::listensToPreference(const char*, const char*) { return false; }

// --- entries --------------------------------------------------------------------------------------

GS_PreferenceEntry::~GS_PreferenceEntry()
{
    // The names came from GS_MemoryRecord::allocate in attachDescription, so they go back the same
    // way, not through delete.
    if (options != nullptr) GS_MemoryRecord::release(options, kPreferencesViewSource, kLineOptionsRelease);
}

// --- the table of stores ---------------------------------------------------------------------------

GS_PreferencesView* GS_PreferencesView::findOrMake(const char* moduleName, bool* made)
{
    if (made != nullptr) *made = false;
    char cut[32];
    copyTextField(cut, moduleName);
    // Every place is searched before any free one is taken, so a module stored at a later place is
    // not made again at an earlier free place.
    for (GS_PreferencesView* store : stores) {
        if (store != nullptr && std::memcmp(store->name, cut, sizeof cut) == 0) {
            GS_STD::printf("found existing GS_PreferencesView");
            return store;
        }
    }
    for (GS_PreferencesView*& place : stores) {
        if (place != nullptr) continue;
        // The cut name is passed; the constructor's second cut changes nothing.
        place = new GS_PreferencesView(cut);
        if (made != nullptr) *made = true;
        author[0] = '\0';  // a new store starts without an author, even another product's
        return place;
    }
    // Table full: no store is returned and `made` stays false.
    GS_STD::printf("ERROR more than %d %s GS_PreferencesView instances!", kMaxStores, cut);
    return nullptr;
}

void GS_PreferencesView::destroy(GS_PreferencesView* store)
{
    if (store == nullptr) return;
    // There is no break, so every place holding the store is cleared.
    for (GS_PreferencesView*& place : stores) {
        if (place != store) continue;
        place = nullptr;
    }
    // The store leaves its host before the delete, so the host keeps no pointer to freed memory.
    if (store->host != nullptr) store->host->remove(store);
    delete store;
}

std::int32_t GS_PreferencesView::liveCount() { return liveStores; }

GS_PreferencesView::GS_PreferencesView(const char* moduleName)
{
    copyTextField(name, moduleName);
    ++liveStores;
}

GS_PreferencesView::~GS_PreferencesView()
{
    --liveStores;
    // The map is owned; deleting the lists runs each entry's destructor, which releases its option
    // names.
    delete midiAssignMap;
    midiAssignMap = nullptr;
    deleteList(persistent);
    deleteList(memory);
}

void GS_PreferencesView::receiveMessage(GS_Object*, GS_Message message, std::int32_t, void*)
{
    if (message != GS_Message::kPreferencesChanged) return;
    // An empty text stands in for the host's name when there is no host.
    GS_STD::printf("got the message! Host= %s", host != nullptr ? host->name.text : "");
}

const char* GS_PreferencesView::getName() const { return "Preferences"; }

// --- entries and values -------------------------------------------------------------------------

GS_PreferenceEntry* GS_PreferencesView::findEntry(const char* group, const char* key, std::int32_t moduleId)
{
    // With no persistent entries only the memory list is searched; the static flag makes the log
    // appear once per process, not once per store.
    if (persistent == nullptr) {
        // A first start has no stored preferences yet: said once.
        static bool told = false;
        if (!std::exchange(told, true)) GS_STD::printf("GS_PreferencesView::getSetupPreferences: NO PREFS LOADED");
    } else if (GS_PreferenceEntry* entry = findIn(persistent, group, key, moduleId)) {
        return entry;
    }
    return findIn(memory, group, key, moduleId);
}

void GS_PreferencesView::setPreference(const char* group, const char* key, const char* value, std::int32_t moduleId,
                                       std::int32_t scope, const GS_ProcessDescription* description, bool store,
                                       bool notify)
{
    // An existing entry keeps its scope and list; the scope passed here only matters for a new
    // entry.
    if (GS_PreferenceEntry* entry = findEntry(group, key, moduleId)) {
        copyTextField(entry->value, value);
        // The file is written before any listener is told.
        if (store) writeFile(description);
        if (!notify) return;
        // A listener may unregister itself, or another one, while it is told: one that was
        // taken off the list meanwhile is not told (it may be gone).
        const std::vector<GS_View_IPreferenceListener*> told = entry->listeners;
        // Iterating the copy means a listener registered during the loop is not told this round.
        for (GS_View_IPreferenceListener* listener : told) {
            const auto& now = entry->listeners;
            if (std::find(now.begin(), now.end(), listener) != now.end())
                listener->preferenceChanged(entry->key, entry->value);
        }
        return;
    }
    // A new entry has no listeners yet, so `notify` has nothing to do for it.
    auto* entry = new GS_PreferenceEntry;
    copyTextField(entry->group, group);
    copyTextField(entry->key, key);
    copyTextField(entry->value, value);
    entry->id = moduleId;
    entry->scope = scope;
    // A reference to the chosen head, so the front insertion updates the right list.
    GS_PreferenceEntry*& head = isPersistentScope(scope) ? persistent : memory;
    entry->next = head;
    head = entry;
    if (store) writeFile(description);
}

void GS_PreferencesView::registerListenerToPreference(GS_PreferenceEntry* entry, GS_View_IPreferenceListener* listener)
{
    if (entry == nullptr || listener == nullptr) {
        GS_STD::printf("GS_PreferencesView::registerListenerToPreference: why are you passing NULLs?");
        return;
    }
    // The duplicate check keeps each listener told once per change.
    if (std::find(entry->listeners.begin(), entry->listeners.end(), listener) == entry->listeners.end())
        entry->listeners.push_back(listener);
}

void GS_PreferencesView::unregisterListenerToPreference(GS_PreferenceEntry* entry,
                                                        GS_View_IPreferenceListener* listener)
{
    if (entry == nullptr || listener == nullptr) {
        GS_STD::printf("GS_PreferencesView::unregisterListenerToPreference: why are you passing NULLs?");
        return;
    }
    const auto found = std::find(entry->listeners.begin(), entry->listeners.end(), listener);
    // Only the first occurrence is removed; registration never adds a second one.
    if (found != entry->listeners.end()) entry->listeners.erase(found);
}

void GS_PreferencesView::forgetListener(GS_View_IPreferenceListener* listener)
{
    if (listener == nullptr || liveStores == 0) return;
    for (GS_PreferencesView* store : stores) {
        if (store == nullptr) continue;
        // Both lists of each store are swept; std::erase removes every occurrence of the listener.
        for (GS_PreferenceEntry* list : {store->persistent, store->memory})
            for (GS_PreferenceEntry* entry = list; entry != nullptr; entry = entry->nextEntry())
                std::erase(entry->listeners, listener);
    }
}

void GS_PreferencesView::attachDescription(GS_PreferenceEntry& entry, const PreferenceRecord& record)
{
    // A record without names attaches none, whatever count it claims.
    const std::int32_t count = record.options != nullptr ? std::max<std::int32_t>(record.optionCount, 0) : 0;
    entry.optionCount = count;
    // Names from an earlier attach are released before they are replaced, so attaching twice
    // allocates only one set.
    if (entry.options != nullptr) GS_MemoryRecord::release(entry.options, kPreferencesViewSource, kLineOptionsRelease);
    entry.options = nullptr;
    if (count > 0) {
        // The size is computed in 64 bits, and each name is cut to 31 characters.
        entry.options = static_cast<char(*)[32]>(
            GS_MemoryRecord::allocate(static_cast<std::uint64_t>(count) * 32, kPreferencesViewSource, kLineOptions));
        for (std::int32_t i = 0; i < count; ++i) copyTextField(entry.options[i], record.options[i].text);
    }
    // The kind becomes 2 even when no names were attached.
    entry.kind = 2;
}

// --- the file ------------------------------------------------------------------------------------

const char* GS_PreferencesView::authorName() { return author; }

void GS_PreferencesView::setAuthorName(const char* name)
{
    std::memset(author, 0, sizeof author);
    // Longer names are cut to 126 characters, and the rest of the buffer is zeroed.
    if (name != nullptr) std::memcpy(author, name, strnlen(name, sizeof author - 1));
}

void GS_PreferencesView::writeFile(const GS_ProcessDescription* description)
{
    // The reader holds the preferences mutex while it hands values in: writing now would
    // wait for it on this very thread, and would only write back what is being read.
    if (preferencesLoading()) return;
    char fileName[512] = {};
    // The file name is filled from `description` by this pattern; if that fails, nothing is
    // written.
    if (!preferencesFileName(fileName, "com.%s.%s.Preferences.txt", description)) return;
    // Only the persistent list reaches the file; memory entries are never written.
    storeUIPreferences(fileName, persistent, description, author);
}

// --- the MIDI assignment map -------------------------------------------------------------------

MidiAssignMap* GS_PreferencesView::createMidiAssignMap()
{
    // Created on the first call; later calls return the same map.
    if (midiAssignMap == nullptr) midiAssignMap = new MidiAssignMap();
    return midiAssignMap;
}

void GS_PreferencesView::setMidiAssignMap(MidiAssignMap* map)
{
    // Handing in the held map again deletes nothing, so the store never ends up holding a freed
    // map.
    if (map == midiAssignMap) return;
    delete midiAssignMap;
    midiAssignMap = map;
}
