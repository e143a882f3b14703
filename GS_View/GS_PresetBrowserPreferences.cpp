/*
 * Builds the preset browser's table of yes/no preference records once per process and provides
 * PreferencesSyncedValue, a bool kept in step with one record's preference through the view
 * manager. The constructor reads the stored text, or the record's default, and registers as a
 * listener. preferenceChanged updates the bool and calls the callback only when the value really
 * changes. The destructor takes the value off every store of the process.
 */
#include "GS_View/GS_PresetBrowserPreferences.h"

#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"

#include <cstring>
#include <string>
#include <utility>

const PreferenceRecord* presetBrowserPreferenceRecords()
{
    // A function-local static, so the lambda runs once, on the first call; the table is never
    // freed.
    static const PreferenceRecord* const table = [] {
        const struct {
            const char* key;
            const char* defaultValue;
        } rows[kPresetBrowserPreferenceCount] = {
            {"ShowJunk", "NO"},
            {"ShowEmptyFolders", "NO"},
            {"ShowTagInspector", "YES"},
            {"ShowPresetInspector", "YES"},
            {"Always Save Into User Folder", "YES"},
            {"Generational Save", "YES"},
            {"Duplicate Names Folder", "NO"},
            {"Scan On Startup", "YES"},
            {"Profile Preset Scan", "NO"},
            {"Slow Preset Scan", "NO"},
            {"Show Folder Icons", "YES"},
            {"Consolidate Library", "NO"},
        };
        auto* records = new PreferenceRecord[kPresetBrowserPreferenceCount]{};  // lives with the process
        for (std::int32_t i = 0; i < kPresetBrowserPreferenceCount; ++i) {
            copyTextField(records[i].group, kPresetBrowserGroup);
            copyTextField(records[i].key, rows[i].key);
            copyTextField(records[i].defaultValue, rows[i].defaultValue);
            records[i].id = 0;
            // Scope 1 puts these entries in the store's persistent list, so they are written to
            // the preferences file; id 0 is the module id used for lookups.
            records[i].scope = 1;
            records[i].flag = 1;
            // Every record shares the same option table; textFor reads index 1 as the text for
            // true.
            records[i].options = noYesOptions;
            records[i].optionCount = noYesOptionCount;
        }
        return records;
    }();
    return table;
}

// --- PreferencesSyncedValue ----------------------------------------------------------------------

PreferencesSyncedValue::PreferencesSyncedValue(GS_ViewMan* viewMan, const PreferenceRecord* record,
                                               std::function<void(bool)> callback)
    : descriptor(record), onChange(std::move(callback))
{
    // Without a view manager or a record nothing is read or registered, and the destructor's sweep
    // then finds nothing to remove.
    if (viewMan == nullptr || descriptor == nullptr) return;
    const std::string group(GS_STD::fieldText(descriptor->group));
    const std::string key(GS_STD::fieldText(descriptor->key));
    const char* stored = viewMan->getPreference(group.c_str(), key.c_str(), descriptor->id);
    const std::string text = stored != nullptr ? std::string(stored)
                                               : std::string(GS_STD::fieldText(descriptor->defaultValue));
    // True only when the text equals the "on" text; any other text, including an empty one, reads
    // as false.
    value = text == textFor(true);
    viewMan->registerListenerToPreference(group.c_str(), key.c_str(), descriptor->id, this);
}

// Every store of the process is searched: the value may outlive its view manager's store
// lookups, never the entries that point at it.
PreferencesSyncedValue::~PreferencesSyncedValue() { GS_PreferencesView::forgetListener(this); }

bool PreferencesSyncedValue::listensToPreference(const char* group, const char* key)
{
    // The record's fields end with a zero byte because copyTextField fills them, so strcmp stays
    // within them.
    return descriptor != nullptr && group != nullptr && key != nullptr && std::strcmp(group, descriptor->group) == 0 &&
           std::strcmp(key, descriptor->key) == 0;
}

void PreferencesSyncedValue::preferenceChanged(const char* key, const char* text)
{
    // Only the key is checked: the value is registered to a single entry, whose key is passed
    // here.
    if (descriptor == nullptr || key == nullptr || std::strcmp(key, descriptor->key) != 0) return;
    const bool now = text != nullptr && std::strcmp(text, textFor(true)) == 0;
    // An unchanged value does not call the callback, so repeated notifications do nothing.
    if (now == value) return;
    value = now;
    if (onChange) onChange(value);
}

const char* PreferencesSyncedValue::textFor(bool on) const
{
    const std::int32_t option = on ? 1 : 0;
    // When the record has no option at that index, the fixed texts "YES" and "NO" are used
    // instead.
    if (descriptor == nullptr || descriptor->options == nullptr || descriptor->optionCount <= option)
        return on ? "YES" : "NO";
    return descriptor->options[option].c_str();
}
