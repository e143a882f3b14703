#pragma once
// The preset browser's stored preferences, as the editor's machinery sees them: their records
// (which the view manager adds to its own when it sets up the store, and whose "ShowJunk" its
// command toggles) and the boolean a preset list keeps in step with one of them. They sit here,
// beside the preference store, because the view manager below the preset lists reads them.
//
// THREADS: the editor's thread (the host's main thread), like the store.

#include "GS_View/GS_PreferencesView.h"

#include <cstdint>
#include <functional>

class GS_ViewMan;

// The preference group of the preset browser's settings.
inline constexpr const char* kPresetBrowserGroup = "PresetBrowser";

// The preset browser's twelve preference records (group "PresetBrowser", module id 0, scope 1,
// options "NO", "YES"): "ShowJunk", "ShowEmptyFolders", "ShowTagInspector",
// "ShowPresetInspector", "Always Save Into User Folder", "Generational Save",
// "Duplicate Names Folder", "Scan On Startup", "Profile Preset Scan", "Slow Preset Scan",
// "Show Folder Icons", "Consolidate Library". [process lifetime]
constexpr std::int32_t kPresetBrowserPreferenceCount = 12;
const PreferenceRecord* presetBrowserPreferenceRecords();

// A boolean kept in step with one stored preference of the editor of `viewMan`: option 1 of
// its record ("YES") means true, anything else false. It registers with the preference's entry
// when it is made and leaves every entry when it goes; the change callback hears only real
// changes.
class PreferencesSyncedValue : public GS_View_IPreferenceListener {
public:
    PreferencesSyncedValue(GS_ViewMan* viewMan, const PreferenceRecord* descriptor,
                           std::function<void(bool)> onChange = {});
    ~PreferencesSyncedValue() override;
    PreferencesSyncedValue(const PreferencesSyncedValue&) = delete;
    PreferencesSyncedValue& operator=(const PreferencesSyncedValue&) = delete;

    // The group is compared as well as the key: a key of the same name in another group must
    // not move this value.
    bool listensToPreference(const char* group, const char* key) override;
    // Takes `value` (the text of option 1 is true); the change callback runs when it changed.
    void preferenceChanged(const char* key, const char* value) override;

    // The text that stands for `on`: option 1 or option 0 of the record.
    const char* textFor(bool on) const;

    bool value = false;
    const PreferenceRecord* descriptor;
    std::function<void(bool)> onChange;
};
