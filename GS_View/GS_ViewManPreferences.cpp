// The view manager as the front of its product's editor preference store.
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewMan.h"

#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "GlimmersetFrame/GS_PreferencesFile.h"

#include <cstdint>

namespace {

// Whether `text` begins (after blanks) like a number; the dialect's "%f" reads anything else
// as 0.
bool looksNumeric(const char* text)
{
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+' || *text == '-') ++text;
    if (*text == '.') ++text;
    return *text >= '0' && *text <= '9';
}

// The stored text read with `format`; a missing preference is stored as `defaultValue`
// written with `format` (and the file written). A text that holds no number answers the
// default and stays as it is.
template <typename T>
T readNumber(GS_ViewMan& viewMan, const char* group, const char* key, std::int32_t moduleId, std::int32_t scope,
             const char* format, T defaultValue)
{
    if (const char* stored = viewMan.getPreference(group, key, moduleId)) {
        T value = defaultValue;
        if (!looksNumeric(stored) || GS_STD::SScanf(stored, format, &value) != 1) return defaultValue;
        return value;
    }
    char text[32] = {};
    GS_STD::sprintf(text, format, defaultValue);
    viewMan.setPreference(group, key, text, moduleId, scope, true);
    return defaultValue;
}

}  // namespace

void GS_ViewMan::loadPreferences()
{
    getInstanceRecord();
    loadPreferencesFiles(&processDescription, this);
}

const char* GS_ViewMan::getPreference(const char* group, const char* key, std::int32_t moduleId)
{
    GS_ViewInstanceRecord* record = getInstanceRecord();
    if (record == nullptr) {
        GS_STD::printf("no Inst rec to provide for prefs");
        return nullptr;
    }
    if (record->preferencesView == nullptr) return nullptr;
    GS_PreferenceEntry* entry = record->preferencesView->findEntry(group, key, moduleId);
    return entry != nullptr ? entry->value : nullptr;
}

void GS_ViewMan::setPreference(const char* group, const char* key, const char* value, std::int32_t moduleId,
                               std::int32_t scope, bool store)
{
    if (GS_PreferencesView* preferences = getPreferencesView())
        preferences->setPreference(group, key, value, moduleId, scope, &processDescription, store, true);
}

void GS_ViewMan::setPreferenceSilently(const char* group, const char* key, const char* value, std::int32_t moduleId,
                                       std::int32_t scope, bool store)
{
    if (GS_PreferencesView* preferences = getPreferencesView())
        preferences->setPreference(group, key, value, moduleId, scope, &processDescription, store, false);
}

std::int32_t GS_ViewMan::getPreferenceInt(const char* group, const char* key, std::int32_t moduleId,
                                          std::int32_t defaultValue, std::int32_t scope)
{
    return readNumber(*this, group, key, moduleId, scope, "%d", defaultValue);
}

float GS_ViewMan::getPreferenceFloat(const char* group, const char* key, std::int32_t moduleId, std::int32_t scope,
                                     float defaultValue)
{
    return readNumber(*this, group, key, moduleId, scope, "%f", defaultValue);
}

const char* GS_ViewMan::getPreferenceOrDefault(const char* group, const char* key, std::int32_t moduleId,
                                               const char* defaultText, std::int32_t scope)
{
    if (const char* stored = getPreference(group, key, moduleId)) return stored;
    setPreference(group, key, defaultText, moduleId, scope, true);
    return defaultText;
}

void GS_ViewMan::setPreferenceGUIInfo(const char* group, const char* key, std::int32_t moduleId,
                                      const PreferenceRecord* record)
{
    GS_PreferencesView* preferences = getPreferencesView();
    GS_PreferenceEntry* entry = preferences != nullptr ? preferences->findEntry(group, key, moduleId) : nullptr;
    if (entry == nullptr) {
        GS_STD::printf("GS_ViewMan::setPreferenceGUIInfo -> no such prederence found: %s %s %d", group != nullptr ? group : "",
                       key != nullptr ? key : "", moduleId);
        return;
    }
    if (record != nullptr) GS_PreferencesView::attachDescription(*entry, *record);
}

void GS_ViewMan::registerListenerToPreference(const char* group, const char* key, std::int32_t moduleId,
                                              GS_View_IPreferenceListener* listener)
{
    GS_PreferencesView* preferences = getPreferencesView();
    if (preferences == nullptr) return;
    preferences->registerListenerToPreference(preferences->findEntry(group, key, moduleId), listener);
}

void GS_ViewMan::unregisterListenerToPreference(const char* group, const char* key, std::int32_t moduleId,
                                                GS_View_IPreferenceListener* listener)
{
    GS_PreferencesView* preferences = getPreferencesView();
    if (preferences == nullptr) return;
    preferences->unregisterListenerToPreference(preferences->findEntry(group, key, moduleId), listener);
}

void GS_ViewMan::setAuthor(const char* name) { setAuthorName(name); }
