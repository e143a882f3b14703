// The view manager's own editor preferences: the records it declares (the skin, gamma, size,
// keyboard control, text antialiasing, wheel raster and the audio preferences the preferences
// pane offers), how it follows them (a new skin loads another known script, a new gamma has
// the pictures made again, an audio preference goes to the engine), the engine's text
// messages addressed to it, the preferences pane and the MIDI assignment file.

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_EditorPreferenceRecords.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "GlimmersetFrame/GS_PreferencesFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// A 32-byte name field as text: up to its terminator, never past the field.
// `text` cut to at most `maxBytes` bytes, never inside a UTF-8 sequence, so a cut theme name
// still shows in a menu.
std::string cutUTF8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return std::string(text);
    std::size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string(text.substr(0, n));
}

PreferenceRecord makeRecord(const char* group, const char* key, const char* defaultValue, std::int32_t scope,
                            const FixedString32* options, std::int32_t optionCount)
{
    PreferenceRecord record{};
    copyTextField(record.group, group);
    copyTextField(record.key, key);
    copyTextField(record.defaultValue, defaultValue);
    record.id = 0;
    record.scope = scope;
    record.flag = 0;
    record.options = options;
    record.optionCount = optionCount;
    return record;
}

const PreferenceRecord* audioRecord(const char* key)
{
    const PreferenceRecord* records = audioPreferenceRecords();
    for (std::int32_t i = 0; i < kAudioPreferenceRecordCount; ++i)
        if (std::strncmp(records[i].key, key, sizeof records[i].key) == 0) return &records[i];
    return nullptr;
}

// The eleven records every view manager declares, in the order it declares them. A plain
// array of pointers: a view manager that outlives the program's static objects (one closed
// at exit) still reads it.
using ViewManRecords = std::array<const PreferenceRecord*, 11>;

const ViewManRecords& staticViewManRecords()
{
    static const ViewManRecords records = [] {
        const PreferenceRecord* editor = editorPreferenceRecords();
        return ViewManRecords{
            audioRecord("BaseLatencyBuffer16"), audioRecord("SmoothMidiCtrls"), audioRecord("Control A Default"),
            audioRecord("Control B Default"),   &editor[0],                     &editor[1],
            &editor[2],                         &editor[3],                     &editor[4],
            audioRecord("NKS Auto Map"),        audioRecord("NKS Colour Fit"),
        };
    }();
    return records;
}

// The process's one skin preference: its options are the names of the known scripts of the
// view manager that collected last.
struct SkinPreference {
    static constexpr std::int32_t kMaxOptions = 20;
    static constexpr std::size_t kMaxOptionBytes = 30;
    FixedString32 options[kMaxOptions];
    PreferenceRecord record{};
    bool made = false;
    std::int32_t scriptCount = -1;
};

SkinPreference& skinPreference()
{
    static SkinPreference skin;
    return skin;
}

std::int32_t countAlternativeScripts(GS_ViewMan& viewMan)
{
    std::int32_t count = 0;
    while (viewMan.getAlternativeScript(count) != nullptr) ++count;
    return count;
}

// The first line (at most 255 characters) of the regular, non-empty file `path`; empty when
// there is none. Only the start of the file is read: the line is all that is wanted.
std::string firstLineOf(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) == 0 || error)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    GS_STD::TextReader reader;
    reader.text = head.c_str();
    char line[256] = {};
    if (reader.readLine(line, static_cast<int>(sizeof line) - 1) == 0) return {};
    return line;
}

// The skin a new product store starts with: the known script the "default" indirection names.
std::string defaultSkinName(GS_ViewMan& viewMan)
{
    const GS_ProcessDescription& description = viewMan.getProcessDescription();
    const std::string module(description.sub, strnlen(description.sub, sizeof description.sub));
    std::filesystem::path named;
    const std::int32_t index = viewMan.getScriptFromParameter(named);
    std::string name;
    if (index != 0) {
        for (std::int32_t i = 0; AlternativeScript* script = viewMan.getAlternativeScript(i); ++i) {
            if (script->path == named) {
                name = script->name;
                break;
            }
        }
    } else {
        const std::string fileName = module + "default.txt";
        const std::optional<std::filesystem::path> scripts = viewMan.getPath(3);
        if (fileName.starts_with("default.txt")) {
            name = fileName;
        } else if (scripts.has_value()) {
            const std::string line = firstLineOf(*scripts / fileName);
            char value[256] = {};
            if (line.compare(0, 5, "THEME") == 0) {
                if (GS_STD::SScanf(line.c_str(), "THEME name='%s'", value) == 1) {
                    for (std::int32_t i = 0; AlternativeScript* script = viewMan.getAlternativeScript(i); ++i) {
                        if (script->name == value || script->path == std::filesystem::path(value)) {
                            name = script->name;
                            break;
                        }
                    }
                }
            } else if (!line.empty() && GS_STD::SScanf(line.c_str(), "INCLUDE filename='%s'", value) == 1) {
                for (std::int32_t i = 0; AlternativeScript* script = viewMan.getAlternativeScript(i); ++i) {
                    if (script->path == std::filesystem::path(value)) {
                        name = script->name;
                        break;
                    }
                }
            }
        }
    }
    if (name.empty()) name = module + ".txt";
    return name;
}

// The largest script the preferences pane reads, as for any GUI Script.
constexpr std::uintmax_t kMaxPaneScriptBytes = 8u * 1024u * 1024u;

}  // namespace

const PreferenceRecord* editorPreferenceRecords()
{
    static const PreferenceRecord records[kEditorPreferenceRecordCount] = {
        makeRecord("AllViews", "Graphics Gamma", "neutral", 1, graphicsGammaOptions, graphicsGammaOptionCount),
        makeRecord("All", "MouseWheel Raster", "YES", 1, noYesOptions, noYesOptionCount),
        makeRecord("AllViews", "DefaultUISize", "100%", 1, uiSizeOptions, uiSizeOptionCount),
        makeRecord("AllViews", "KeyControl", "NO", 1, noYesOptions, noYesOptionCount),
        makeRecord("AllViews", "Text Antialiasing", "YES", 1, noYesOptions, noYesOptionCount),
        makeRecord("All", "Scroll Horizontal", "standard", 4, scrollDirectionOptions, scrollDirectionOptionCount),
    };
    return records;
}

// --- the preferences the view manager declares and follows --------------------------------

void GS_ViewMan::collectPreferences(std::vector<const PreferenceRecord*>& list)
{
    SkinPreference& skin = skinPreference();
    const std::int32_t scripts = countAlternativeScripts(*this);
    const std::int32_t offered = std::min(scripts, SkinPreference::kMaxOptions);
    for (std::int32_t i = 0; i < offered; ++i) {
        const std::string cut = cutUTF8(getAlternativeScript(i)->name, SkinPreference::kMaxOptionBytes);
        skin.options[i] = FixedString32(cut.c_str());
    }
    if (scripts >= 2) {
        // The record counts only the names its table holds: a longer count would have the
        // store copy names from past the table's end. It is made again when the skins changed:
        // their number, or the first one's name, which is the default.
        const PreferenceRecord fresh =
            makeRecord("AllViews", "DefaultSkin", getAlternativeScript(0)->name.c_str(), 1, skin.options, offered);
        if (!skin.made || skin.scriptCount != scripts || std::strncmp(skin.record.defaultValue, fresh.defaultValue, sizeof fresh.defaultValue) != 0) {
            skin.record = fresh;
            skin.made = true;
            skin.scriptCount = scripts;
        }
        list.push_back(&skin.record);
    }
    for (const PreferenceRecord* record : staticViewManRecords()) list.push_back(record);
}

bool GS_ViewMan::listensToPreference(const char*, const char* key)
{
    if (key == nullptr) return false;
    if (std::strcmp(key, "DefaultSkin") == 0 || std::strcmp(key, "Graphics Gamma") == 0) return true;
    for (const PreferenceRecord* record : staticViewManRecords())
        if (record->scope == 3 && std::strncmp(record->key, key, sizeof record->key) == 0) return true;
    return false;
}

void GS_ViewMan::preferenceChanged(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr) return;
    if (std::strcmp(key, "DefaultSkin") == 0) {
        const SkinPreference& skin = skinPreference();
        if (!skin.made) return;
        for (std::int32_t i = 0; i < skin.record.optionCount; ++i) {
            if (std::strcmp(skin.options[i].c_str(), value) != 0) continue;
            // The choice is kept with the instance, so the project reopens on this skin.
            if (AlternativeScript* script = getAlternativeScript(i); script != nullptr && editorInterface != nullptr)
                setStringParameter(editorInterface, editorInterface->findParameter("PCore", "GFile"),
                                   script->name.c_str());
            scheduleScriptLoad(i);
            return;
        }
        return;
    }
    if (std::strcmp(key, "Graphics Gamma") == 0) {
        if (firstGraphic != nullptr) firstGraphic->unloadImages(true);
        // While the file is read every preference arrives at once: the view is drawn after.
        if (!preferencesLoading()) redrawAll();
        return;
    }
    std::vector<const PreferenceRecord*> records;
    collectPreferences(records);
    for (const PreferenceRecord* record : records) {
        if (record->scope != 3 || std::strncmp(record->key, key, sizeof record->key) != 0) continue;
        if (editorInterface == nullptr) continue;
        const std::string text = std::string(key) + ":" + value;
        editorInterface->sendInterComMessage("AudioMan", "COM_SET_AUDIO_PREF", text.c_str());
    }
}

void GS_ViewMan::unregisterViewsPreferenceListeners()
{
    std::vector<const PreferenceRecord*> records;
    collectPreferences(records);
    for (const PreferenceRecord* record : records) {
        const std::string group(GS_STD::fieldText(record->group));
        const std::string key(GS_STD::fieldText(record->key));
        if (!listensToPreference(group.c_str(), key.c_str())) continue;
        unregisterListenerToPreference(group.c_str(), key.c_str(), record->id, this);
    }
}

void GS_ViewMan::setupPreferences()
{
    GS_PreferencesView* store = getPreferencesView();
    std::vector<const PreferenceRecord*> records;
    collectPreferences(records);
    const PreferenceRecord* browser = presetBrowserPreferenceRecords();
    for (std::int32_t i = 0; i < kPresetBrowserPreferenceCount; ++i) records.push_back(&browser[i]);

    for (const PreferenceRecord* record : records) {
        const std::string group(GS_STD::fieldText(record->group));
        const std::string key(GS_STD::fieldText(record->key));
        if (key == "DefaultSkin") {
            if (getPreference("AllViews", "DefaultSkin", 0) == nullptr)
                setPreference("AllViews", "DefaultSkin", defaultSkinName(*this).c_str(), 0, 1, false);
        } else if (getPreference(group.c_str(), key.c_str(), record->id) == nullptr) {
            const std::string defaultValue(GS_STD::fieldText(record->defaultValue));
            if (record->scope == 3)
                setPreferenceSilently(group.c_str(), key.c_str(), defaultValue.c_str(), record->id, 3, false);
            else
                setPreference(group.c_str(), key.c_str(), defaultValue.c_str(), record->id, record->scope, false);
        }
        GS_PreferenceEntry* entry = store != nullptr ? store->findEntry(group.c_str(), key.c_str(), record->id) : nullptr;
        if (entry != nullptr)
            GS_PreferencesView::attachDescription(*entry, *record);
        else
            GS_STD::printf("GS_PreferencesView::setPreferenceUIInf: can't set description because preference is null: %s",
                           key.c_str());
        if (listensToPreference(group.c_str(), key.c_str()) || record->scope == 3) {
            registerListenerToPreference(group.c_str(), key.c_str(), record->id, this);
            // The engine holds the audio preferences: its answer comes back as
            // "COM_AUDIO_PREF_STATE_REPORT".
            if (record->scope == 3 && editorInterface != nullptr)
                editorInterface->sendInterComMessage("AudioMan", "COM_REQUEST_AUDIO_PREF", key.c_str());
        }
    }
}

void GS_ViewMan::scheduleScriptLoad(std::int32_t index)
{
    pendingScriptPosition = index;
    // The controls of the script that goes stop following preferences now: a change before
    // the next tick must not reach them half torn down.
    if (rootControl != nullptr) rootControl->unregisterPreferenceListeners(true);
}

// --- the engine's text messages ------------------------------------------------------------

void GS_ViewMan::receiveCom(const char* subject, const char* text)
{
    if (subject == nullptr) return;
    const char* message = text != nullptr ? text : "";
    if (std::strcmp(subject, "COM_AUDIO_PREF_STATE_REPORT") == 0) {
        const char* colon = std::strchr(message, ':');
        if (colon == nullptr) {
            GS_STD::printf("error: GS_PreferencesAudio::decodeAudioPreferenceStateIntercomMessage no delimiter ':' found");
            GS_STD::printf("GS_ViewMan::receiveCom failed to parse %s %s", subject, message);
            return;
        }
        // The engine's texts hold at most 31 characters; longer ones are cut to the buffers.
        char key[64] = {};
        char value[64] = {};
        const std::size_t keyLength = std::min<std::size_t>(static_cast<std::size_t>(colon - message), sizeof key - 1);
        std::memcpy(key, message, keyLength);
        const std::size_t valueLength = strnlen(colon + 1, sizeof value - 1);
        std::memcpy(value, colon + 1, valueLength);
        setPreferenceSilently("AudioPrefs", key, value, 0, 3, true);
    } else if (std::strcmp(subject, "COM_LATENCY_EMERGENCY") == 0) {
        queueModalMessageBox(new GS_View_BaseLatencyEmergencyMessageBox(this));
        setPreferenceSilently("AudioPrefs", "BaseLatencyBuffer16", "YES", 0, 3, true);
    } else if (std::strcmp(subject, "COM_WAVETABLE_MISSING") == 0) {
        queueModalMessageBox(new GS_View_WavetableFileMissingMessageBox(this, message));
    } else if (std::strcmp(subject, "COM_WARNING_DIALOG") == 0) {
        queueModalMessageBox(new GS_View_SimpleMessageBox(this, "Warning", message));
    } else if (std::strcmp(subject, "REQUEST_STRING_FROM_CLIPBOARD") == 0) {
        constexpr std::size_t kMaxPasted = 959;
        std::string pasted = pasteTextFromClipboard();
        if (pasted.size() > kMaxPasted) {
            GS_STD::printf("Error: got more text from clipboard than i can handle (%d chars). Will cut after %d chars.",
                           static_cast<std::int32_t>(std::min<std::size_t>(pasted.size(), INT32_MAX)),
                           static_cast<std::int32_t>(kMaxPasted));
            pasted.resize(kMaxPasted);
        }
        if (editorInterface != nullptr)
            editorInterface->sendInterComMessage(message, "STRING_FROM_CLIPBOARD_PASTED", pasted.c_str());
    } else if (std::strcmp(subject, "COPY_STRING_TO_CLIPBOARD") == 0) {
        if (!copyTextToClipboard(message)) GS_STD::printf("copyTextToClipboard didn't work");
    }
}

// --- the preferences pane and the MIDI assignment file --------------------------------------

void GS_ViewMan::loadPreferencesPane()
{
    if (findChildByName(rootControl, "preferencesPane") == nullptr) {
        GS_STD::printf("rootControl.name %s", rootControl != nullptr ? rootControl->getName() : "");
        const std::optional<std::filesystem::path> path = getPath(8);
        if (path.has_value() && rootControl != nullptr) {
            auto* mainPane = dynamic_cast<GS_ViewControl*>(findChildByName(rootControl, "MainPane"));
            GS_ViewControl* target = mainPane != nullptr ? mainPane : rootControl;
            // A pane script names its parent "*placeholder*" and goes into the target; one that
            // names its parent itself is read as it stands. Either way it is imported, and the
            // setup and current script paths stay those of the skin, so saving never writes
            // the skin over the pane's file.
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(*path, error);
            if (!error && size > 0 && size <= kMaxPaneScriptBytes) {
                std::ifstream in(*path, std::ios::binary);
                std::string text(static_cast<std::size_t>(size), '\0');
                in.read(text.data(), static_cast<std::streamsize>(text.size()));
                text.resize(static_cast<std::size_t>(in.gcount()));
                const bool placeholder = text.find("*placeholder*") != std::string::npos;
                if (placeholder) loadSetup(*path, 0, target->getName());
                else injectScriptText(text.c_str(), 0, nullptr);
            } else if (!error && size > kMaxPaneScriptBytes) {
                GS_STD::printf("GUI Script %s too large", path->string().c_str());
            }
        }
    }
    if (auto* pane = dynamic_cast<GS_ViewControl*>(findChildByName(rootControl, "preferencesPane"))) {
        pane->setVisible(true, 0xFFFFFFFFu, false);
        return;
    }
    GS_STD::printf("preferencesPane still not loaded!!");
}

void GS_ViewMan::loadMidiAssignFile()
{
    const GS_ProcessDescription& description = processDescription;
    const auto text = [](const char (&field)[32]) { return std::string_view(field, strnlen(field, sizeof field)); };
    const std::optional<boost::filesystem::path> path =
        MidiAssignMap::getFilePath(text(description.manufacturer), text(description.main), text(description.sub));
    if (!path.has_value()) {
        GS_STD::printf("ERROR: Can't load MIDI assign file.");
        return;
    }
    GS_PreferencesView* store = getPreferencesView();
    if (store == nullptr) return;
    MidiAssignMap* map = store->getMidiAssignMap();
    if (map == nullptr) map = store->createMidiAssignMap();
    map->readFile(*path, editorInterface);
}
