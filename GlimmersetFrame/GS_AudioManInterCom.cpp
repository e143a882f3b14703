// The engine's side of the message queue: its handler of numbered object messages and of the
// text commands that the editor addresses to "AudioMan".

#include "GlimmersetFrame/GS_AudioManager.h"

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_Preferences.h"

#include <cstring>
#include <string_view>

namespace {

// Routes the messages addressed to the engine. receiveMessage switches on the numbered message and
// passes each text command from an InterCom source to handleTextCommand, which matches the subject
// exactly against fixed command names and calls the preference, preset, init-state and
// support-folder steps. Replies to the editor go back through messageToInterCom to "ViewMan". Only
// the host-gone and answer-request messages reach the base class handler; the other unlisted
// messages are ignored.
constexpr std::int32_t kHostCodePreferences = 8;

// "COM_SET_AUDIO_PREF": "<key>:<value>", at most 63 characters of key and 127 of value.
void setAudioPreference(GS_AudioMan& engine, const char* text)
{
    // The key is the text before the first colon and the value is everything after it, so "a:b:c"
    // gives key "a" and value "b:c".
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) {
        GS_STD::printf("error: GS_PreferencesAudio::decodeIntercomMessage no delimiter ':' found");
        return;
    }
    // Both buffers start zero-filled, so the copied key is terminated without an explicit write.
    char key[64] = {};
    char value[128] = {};
    const std::size_t keyLength = static_cast<std::size_t>(colon - text);
    // A key longer than 63 characters is cut to its first 63.
    std::memcpy(key, text, keyLength < sizeof key - 1 ? keyLength : sizeof key - 1);
    GS_STD::sprintf(value, "%s", colon + 1);
    engine.setPreference(key, value);
}

// "COM_VIEW_INITIALIZED": the plug-in's support folders are made when missing; when they
// cannot be, the editor warns the user.
void checkSupportFolders(GS_AudioMan& engine)
{
    const GS_ProcessDescription& description = *engine.getProcessDescription();
    const SFolderNames names{GS_STD::fieldText(description.manufacturer), GS_STD::fieldText(description.main),
                             GS_STD::fieldText(description.sub)};
    // Both folders are looked up, and created when missing, before either result is checked, so a
    // failed product folder does not stop the attempt on the maker folder.
    const bool product = SFindPluginDirectory(SDirectoryType::ProductSupport, 0, &names,
                                              SDirectoryMode::CreateMissing).has_value();
    const bool maker = SFindPluginDirectory(SDirectoryType::MakerSupport, 0, &names,
                                            SDirectoryMode::CreateMissing).has_value();
    // The warning is sent each time the view reports it was initialized while either folder is
    // unavailable.
    if (!product || !maker) {
        engine.messageToInterCom("ViewMan", "COM_WARNING_DIALOG",
                                 "Plugin data could not be found. Did the Installation go wrong?");
    }
}

void handleTextCommand(GS_AudioMan& engine, const char* subject, const char* text)
{
    if (subject == nullptr) return;
    // A null subject drops the command; a null text becomes empty so strchr and the lookups below
    // get a valid string.
    if (text == nullptr) text = "";
    const std::string_view command(subject);
    if (command == "COM_SET_AUDIO_PREF") {
        setAudioPreference(engine, text);
    } else if (command == "COM_REQUEST_AUDIO_PREF") {
        const AudioPrefEnum* value = engine.getPreference(text);
        if (value == nullptr) {
            // Whether or not this is reported, an unknown preference gets no reply to the editor.
            if (GS_AudioMan::firstUnknownPreference(text))
                GS_STD::printf("GS_AudioMan received INTERCOM_MESSAGE_REQUEST_AUDIO_PREF but didn't find matching "
                               "preference for message: %s",
                               text);
        } else {
            char report[128] = {};
            // The reply repeats the requested key followed by the value's name, so key "x" with
            // value name "On" gives "x:On".
            GS_STD::sprintf(report, "%s:%s", text, value->getName().c_str());
            engine.messageToInterCom("ViewMan", "COM_AUDIO_PREF_STATE_REPORT", report);
        }
    } else if (command == "PRESET_CHANGED_VIA_GUI") {
        engine.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kPresetChangedByEditor, 0, nullptr);
    } else if (command == "SET_PLUGIN_INIT_STATE") {
        // The same text pointer goes first to the engine's own handler, which passes it to hook A,
        // and then to the host as a module-type message.
        void* data = const_cast<char*>(text);
        engine.receiveMessage(nullptr, GS_Message::kPluginInitState, 0, data);
        engine.sendToHost(GS_AudioObject::kTypeModule, GS_Message::kPluginInitState, 0, data);
    } else if (command == "COM_VIEW_INITIALIZED") {
        checkSupportFolders(engine);
    }
}

}  // namespace

void GS_AudioMan::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    switch (message) {
    case GS_Message::kTextCommand:
        // A text command from a sender that is not an InterCom source is dropped.
        if (auto* source = dynamic_cast<GS_InterComSource*>(sender)) {
            handleTextCommand(*this, source->getInterComSubject(), source->getInterComText());
        }
        break;
    case GS_Message::kModuleCounted:
        ++moduleCount;
        break;
    case GS_Message::kDiagnostics:  // to the engine, the number of its extension hook F
        extensionHookF(data);
        break;
    case GS_Message::kSwingResync:
        // A resync only happens when the process record exists and has swingResync set; swing then
        // restarts at zero from the current quarter position.
        if (processRecord != nullptr && processRecord->swingResync != 0) {
            processRecord->swingAnchor = processRecord->quarterPosition;
            processRecord->swingPosition = 0.0;
        }
        break;
    case GS_Message::kPreferencesChanged:
        // Code 8 is sent straight to the callback, without the run-state check that notifyHost
        // makes.
        if (hostCallback != nullptr) hostCallback(kHostCodePreferences, 0, hostUserData);
        break;
    case GS_Message::kPluginInitState:
        extensionHookA(data);
        break;
    case GS_Message::kHostGone:
    case GS_Message::kAnswerRequest:
        GS_Object::receiveMessage(sender, message, argument, data);
        break;
    default:
        break;
    }
}
