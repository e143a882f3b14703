#pragma once
// The preferences file: one text file per maker and product that holds every preference of
// the product, the editor's and the audio ones, shared by all instances and hosts of the user.
//
// It lies in the maker's support folder of the user ("com.<maker>.<module>.Preferences.txt";
// an older "com.<maker>.<module>.UIprefs.txt" is read when the current file yields nothing)
// and holds lines in the GUI Script syntax:
//   V_PROPERTY name='Author' id='0' value='<author>'
//   V_PROPERTY name='Preference' id='<id>' value='<group>:<key>:<value>'
// A ':' after a backslash does not separate. The reader hands every preference to a store
// (GS_IPreferencesStorage) without knowing what it means.
//
// LOCKING: one process-wide, non-recursive preferences mutex serialises every write and every
// whole load. The loading flag is set while a load runs; a store must not write the file from
// setPreference while it is set (the mutex is held then).
//
// THREADS: every function here runs on the host's main thread (they touch files).

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <mutex>
#include <string_view>

struct GS_ProcessDescription;

// What the preferences file reader hands its preferences to: the editor's view manager, or
// an engine's AudioPreferenceExtractor.
class GS_IPreferencesStorage {
public:
    // One preference; `scope` is 3 for the group "AudioPrefs" and 0 for every other group;
    // the reader passes `store` false. [main thread]
    virtual void setPreference(const char* group, const char* key, const char* value, std::int32_t id,
                               std::int32_t scope, bool store) = 0;
    // The stored value text, or null. [main thread]
    virtual const char* getPreference(const char* group, const char* key, std::int32_t id) = 0;
    // The author line of the file. [main thread]
    virtual void setAuthor(const char* name) = 0;

protected:
    GS_IPreferencesStorage() = default;
    ~GS_IPreferencesStorage() = default;
    GS_IPreferencesStorage(const GS_IPreferencesStorage&) = default;
    GS_IPreferencesStorage& operator=(const GS_IPreferencesStorage&) = default;
};

// One element of a store's list of stored preferences, as the writer takes it.
struct GS_StoredPreference {
    char group[32];
    char key[32];
    char value[32];
    std::int32_t id;
    GS_StoredPreference* next;  // null ends the list
};

// The name of a preferences file, `format` ("com.%s.%s.<kind>.txt") with the maker's and the
// module's name of `description`. Without a description or with an empty maker or module name
// the file would be one that every nameless product shares, in the user's data folder itself:
// refused with one log line, `name` left empty. [any thread]
bool preferencesFileName(char (&name)[512], const char* format, const GS_ProcessDescription* description);

// Writes the file `fileName` in the maker's support folder of the user (created when missing):
// the author line, then one line per element of the list (an empty list is logged as
// "myPrefRec == NULL"). The user's file is replaced only by a completely written new one;
// a missing folder or a failed write logs "Can't store UI Preferences". [main thread]
void storeUIPreferences(const char* fileName, const GS_StoredPreference* first,
                        const GS_ProcessDescription* description, const char* author);

// Reads the product's preferences file into `store`, falling back to the older file name when
// the current one yields nothing, under the preferences mutex with the loading flag set.
// [main thread]
void loadPreferencesFiles(const GS_ProcessDescription* description, GS_IPreferencesStorage* store);

// Reads the file `fileName` of the maker's support folder into `store`: true when the file was
// read to its end (even when no line was usable), false when there is no folder or the file is
// missing, unreadable, empty, larger than 1 MiB or short (each but a missing file logged).
// Lines are cut to 255 characters; lines that are not V_PROPERTY records are logged and skipped.
// [main thread]
bool setPreferencesFromText(const char* fileName, const GS_ProcessDescription* description,
                            GS_IPreferencesStorage* store);

// Splits one stored preference "<group>:<key>:<value>" (at most 254 characters are taken) and
// hands it to `store` with scope 3 for the group "AudioPrefs", 0 otherwise. Any other number
// of parts logs "Detected strange number of strings for prefs property '...'". [main thread]
void setPreferenceFromProperty(std::int32_t id, const char* text, GS_IPreferencesStorage* store);

// Replaces the file at `target` by `content` through a temporary file in the same folder, so
// the file is either the old one or the whole new one. `openedLog`, when given, is logged once
// the temporary file is open. A file that already holds `content` is not written: answers
// false then, true after a write (the folder is created when missing). Throws on failure. The preferences file and the MIDI bank
// cache are written with it. [main thread]
bool replaceTextFile(const boost::filesystem::path& target, std::string_view content, const char* openedLog);

// Whether a load runs right now. [main thread]
bool preferencesLoading() noexcept;

// The process-wide preferences mutex. [any thread]
std::mutex& preferencesMutex() noexcept;
