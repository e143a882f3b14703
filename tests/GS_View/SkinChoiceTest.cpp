// The view manager's own editor preferences: the records it declares (with the skin only when
// two or more scripts are known), the defaults and options it stores at start, the skin chosen
// by name (kept in "GFile", loaded by the next tick), the gamma, the audio preferences sent to
// the engine, the engine's text messages addressed to the view manager, the preferences pane
// and the MIDI assignment file.
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_EditorPreferenceRecords.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorSandbox.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::preferencesFile;

// Records the engine messages the editor sends; has "PCore"/"GFile", a 64-byte text.
class MessageView : public gs::test::FakeView {
public:
    MessageView()
    {
        const std::int32_t core = addModule("PCore");
        gFile = addParameter(core, "GFile", "GUI FileName", k_complexText, 0, 64, 0);
    }
    void sendInterComMessage(const char* addressees, const char* subject, const char* text) override
    {
        sent.push_back(std::string(addressees) + "|" + subject + "|" + text);
    }
    std::string gFileText()
    {
        return static_cast<const char*>(getParameterValuePointer(gFile));
    }
    std::int32_t gFile = 0;
    std::vector<std::string> sent;
};

// The known scripts are a plain list here; loads, redraws, boxes and the pasteboard are
// recorded.
class SkinViewMan : public gs::test::ScriptViewMan {
public:
    using ScriptViewMan::ScriptViewMan;

    AlternativeScript* getAlternativeScript(std::int32_t index) override
    {
        return index >= 0 && index < static_cast<std::int32_t>(known.size()) ? &known[static_cast<std::size_t>(index)]
                                                                              : nullptr;
    }
    std::int32_t getScriptFromParameter(std::filesystem::path& path) override
    {
        path = parameterPath;
        return parameterIndex;
    }
    void loadScriptFile(std::int32_t index) override { loads.push_back(index); }
    void redrawAll() override { ++redraws; }
    bool copyTextToClipboard(const char* text) override
    {
        if (text == nullptr) return false;
        pasteboard = text;
        return true;
    }
    std::string pasteTextFromClipboard() override { return pasteboard; }

    std::vector<GS_View_BaseModalMessageBox*> boxes() const
    {
        std::vector<GS_View_BaseModalMessageBox*> list;
        for (const auto& box : messageBoxQueue) list.push_back(dynamic_cast<GS_View_BaseModalMessageBox*>(box.get()));
        return list;
    }
    void setScripts(std::int32_t count, const std::string& prefix = "Skin ")
    {
        known.clear();
        for (std::int32_t i = 0; i < count; ++i)
            known.push_back({prefix + std::to_string(i) + ".txt", prefix + std::to_string(i), 0, false});
    }

    std::int32_t parameterIndex = 0;
    fs::path parameterPath;
    std::vector<std::int32_t> loads;
    int redraws = 0;
    std::string pasteboard;
};

// A graphic that counts how often its pictures are dropped.
struct UnloadCountingGraphic : gs::test::PlainGraphic {
    using PlainGraphic::PlainGraphic;
    bool unloadImages(bool) override
    {
        ++unloads;
        return true;
    }
    int unloads = 0;
};

std::string keyOf(const PreferenceRecord* record) { return std::string(record->group) + "/" + record->key; }

class SkinChoice : public testing::Test {
protected:
    void SetUp() override
    {
        // Records and stores are process-wide and go with the last editor.
        if (GS_ViewMan::getNumInstances() != 0) GTEST_SKIP() << "another test left a view manager alive";
        ASSERT_TRUE(sandbox.ready());
        viewMan = makeEditor(product);
    }
    void TearDown() override
    {
        captureLog([&] {
            if (viewMan) viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    std::unique_ptr<SkinViewMan> makeEditor(const char* module)
    {
        fs::remove(preferencesFile(module));
        auto editor = gs::test::makeViewManOf<SkinViewMan>(&view, nullptr, nullptr);
        GS_ProcessDescription description{};
        std::strcpy(description.manufacturer, "nolt");
        std::strcpy(description.main, module);
        std::strcpy(description.sub, module);
        editor->setProcessDescription(description);
        captureLog([&] {
            editor->acquireInstanceRecord();
            editor->buildRoots(200, 100);
        });
        editor->setPath(3, sandbox.scriptsFolder());
        return editor;
    }
    std::string setup()
    {
        return captureLog([&] { viewMan->setupPreferences(); });
    }
    GS_PreferenceEntry* entry(const char* group, const char* key)
    {
        GS_PreferenceEntry* found = nullptr;
        captureLog([&] { found = viewMan->getPreferencesView()->findEntry(group, key, 0); });
        return found;
    }
    bool follows(const char* group, const char* key)
    {
        GS_PreferenceEntry* e = entry(group, key);
        return e != nullptr && std::find(e->listeners.begin(), e->listeners.end(), viewMan.get()) != e->listeners.end();
    }
    std::string fileText() const
    {
        const fs::path path = preferencesFile(product);
        return fs::exists(path) ? gs::test::readFile(path) : std::string("<none>");
    }

    const char* product = "SkinTest";
    gs::test::EditorSandbox sandbox;
    MessageView view;
    std::unique_ptr<SkinViewMan> viewMan;
};

// The eleven static records in their order; the skin record leads them only with two or more
// known scripts, offers at most twenty names cut to 30 bytes, and is made anew when the count
// of scripts changes.
TEST_F(SkinChoice, CollectedRecords)
{
    const std::vector<std::string> statics = {
        "AudioPrefs/BaseLatencyBuffer16", "AudioPrefs/SmoothMidiCtrls", "AudioPrefs/Control A Default",
        "AudioPrefs/Control B Default",   "AllViews/Graphics Gamma",    "All/MouseWheel Raster",
        "AllViews/DefaultUISize",         "AllViews/KeyControl",        "AllViews/Text Antialiasing",
        "AudioPrefs/NKS Auto Map",        "AudioPrefs/NKS Colour Fit",
    };
    struct Case {
        std::int32_t scripts;
        std::string prefix;
        std::int32_t options;  // -1: no skin record
        std::string firstOption;
        std::string defaultValue;
    };
    const std::string longName = "A skin whose name runs on well past thirty bytes ";
    const Case cases[] = {
        {0, "Skin ", -1, "", ""},
        {1, "Skin ", -1, "", ""},
        {2, "Skin ", 2, "Skin 0", "Skin 0"},
        {3, "Skin ", 3, "Skin 0", "Skin 0"},
        {3, "Other ", 3, "Other 0", "Other 0"},  // same number of skins, another first one
        {25, longName, 20, longName.substr(0, 30), (longName + "0").substr(0, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scripts);
        viewMan->setScripts(c.scripts, c.prefix);
        std::vector<const PreferenceRecord*> list;
        viewMan->collectPreferences(list);
        std::vector<std::string> keys;
        for (const PreferenceRecord* record : list) keys.push_back(keyOf(record));
        std::vector<std::string> expected = statics;
        if (c.options >= 0) expected.insert(expected.begin(), "AllViews/DefaultSkin");
        EXPECT_EQ(keys, expected);
        if (c.options < 0) continue;
        const PreferenceRecord* skin = list.front();
        EXPECT_EQ(skin->optionCount, c.options);
        EXPECT_EQ(skin->scope, 1);
        EXPECT_EQ(skin->options[0].c_str(), c.firstOption);
        EXPECT_STREQ(skin->defaultValue, c.defaultValue.c_str());
        for (std::int32_t i = 0; i < skin->optionCount; ++i) EXPECT_LE(std::strlen(skin->options[i].c_str()), 30u);
    }
    // The static records keep their options and scopes.
    viewMan->setScripts(0);
    std::vector<const PreferenceRecord*> list;
    viewMan->collectPreferences(list);
    ASSERT_EQ(list.size(), 11u);
    const PreferenceRecord* gamma = list[4];
    EXPECT_STREQ(gamma->defaultValue, "neutral");
    EXPECT_EQ(gamma->optionCount, 5);
    EXPECT_STREQ(list[6]->options[13].c_str(), "200%");
    EXPECT_STREQ(list[6]->defaultValue, "100%");
    EXPECT_EQ(list[1]->scope, 3);
    EXPECT_EQ(list[7]->scope, 1);
    EXPECT_EQ(editorPreferenceRecords()[5].scope, 4);
    EXPECT_STREQ(editorPreferenceRecords()[5].key, "Scroll Horizontal");
}

// The view manager follows the skin, the gamma and every audio preference, nothing else.
TEST_F(SkinChoice, PreferencesItFollows)
{
    const std::pair<const char*, bool> cases[] = {
        {"DefaultSkin", true},     {"Graphics Gamma", true}, {"SmoothMidiCtrls", true}, {"NKS Colour Fit", true},
        {"Control B Default", true}, {"KeyControl", false},  {"DefaultUISize", false},  {"HQ Default", false},
    };
    for (const auto& [key, follows] : cases) EXPECT_EQ(viewMan->listensToPreference("AllViews", key), follows) << key;
}

// At start every record not stored yet gets its default (an audio one silently), its options,
// and the view manager follows what it listens to; the engine is asked for each audio value.
// Stored values stay. With one known script there is no skin preference.
TEST_F(SkinChoice, SetupStoresDefaultsOptionsAndAsksTheEngine)
{
    viewMan->setScripts(1);
    captureLog([&] { viewMan->setPreference("AllViews", "KeyControl", "YES", 0, 1, false); });
    setup();
    EXPECT_EQ(viewMan->getPreference("AllViews", "DefaultSkin", 0), nullptr);
    EXPECT_STREQ(viewMan->getPreference("AllViews", "KeyControl", 0), "YES");
    EXPECT_STREQ(viewMan->getPreference("AllViews", "Graphics Gamma", 0), "neutral");
    EXPECT_STREQ(viewMan->getPreference("AudioPrefs", "SmoothMidiCtrls", 0), "LIGHT");
    EXPECT_STREQ(viewMan->getPreference("AudioPrefs", "Control B Default", 0), audioPreferenceRecords()[3].defaultValue);
    const PreferenceRecord* browser = presetBrowserPreferenceRecords();
    for (std::int32_t i = 0; i < kPresetBrowserPreferenceCount; ++i) {
        SCOPED_TRACE(browser[i].key);
        GS_PreferenceEntry* e = entry("PresetBrowser", browser[i].key);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, 2);
        EXPECT_EQ(e->optionCount, 2);
    }
    GS_PreferenceEntry* size = entry("AllViews", "DefaultUISize");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->optionCount, 14);
    EXPECT_STREQ(size->options[3], "100%");

    EXPECT_TRUE(follows("AllViews", "Graphics Gamma"));
    EXPECT_TRUE(follows("AudioPrefs", "NKS Auto Map"));
    EXPECT_FALSE(follows("AllViews", "KeyControl"));
    EXPECT_EQ(view.sent, (std::vector<std::string>{
                             "AudioMan|COM_REQUEST_AUDIO_PREF|BaseLatencyBuffer16",
                             "AudioMan|COM_REQUEST_AUDIO_PREF|SmoothMidiCtrls",
                             "AudioMan|COM_REQUEST_AUDIO_PREF|Control A Default",
                             "AudioMan|COM_REQUEST_AUDIO_PREF|Control B Default",
                             "AudioMan|COM_REQUEST_AUDIO_PREF|NKS Auto Map",
                             "AudioMan|COM_REQUEST_AUDIO_PREF|NKS Colour Fit",
                         }));
    // Nothing was stored yet: the defaults are written with the next stored change.
    EXPECT_EQ(fileText(), "<none>");
    EXPECT_EQ(view.gFileText(), "");

    // Leaving: every followed preference lets go of the view manager (the gamma and six audio
    // preferences).
    captureLog([&] { viewMan->unregisterViewsPreferenceListeners(); });
    EXPECT_FALSE(follows("AllViews", "Graphics Gamma"));
    EXPECT_FALSE(follows("AudioPrefs", "SmoothMidiCtrls"));
}

// The skin a new store starts with: what "GFile" names, else what the default indirection
// file names (a THEME by name or path, an INCLUDE by path), else the main script's name.
TEST_F(SkinChoice, DefaultSkinName)
{
    captureLog([&] { viewMan.reset(); });
    struct Case {
        const char* indirection;  // the first line of "<module>default.txt"; null: no file
        std::int32_t parameterIndex;
        const char* parameterPath;
        const char* expected;
    };
    const std::string tooLong = "INCLUDE filename='" + std::string(600, 'x') + "'\n";
    const Case cases[] = {
        {nullptr, 0, "", "SkinTest.txt"},
        {"THEME name='Blue'\n", 0, "", "Blue"},
        {"THEME name='/themes/Blue/Scripts/SkinTest.txt'\n", 0, "", "Blue"},
        {"INCLUDE filename='Dark.txt'\n", 0, "", "Dark"},
        {"INCLUDE filename='Nothing.txt'\n", 0, "", "SkinTest.txt"},
        {"THEME name='Nobody'\r\nINCLUDE filename='Dark.txt'\n", 0, "", "SkinTest.txt"},
        {tooLong.c_str(), 0, "", "SkinTest.txt"},
        {"", 0, "", "SkinTest.txt"},
        {"INCLUDE filename='Dark.txt'\n", 1, "/themes/Blue/Scripts/SkinTest.txt", "Blue"},
        {nullptr, 2, "/elsewhere/SkinTest.txt", "SkinTest.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indirection != nullptr ? std::string(c.indirection).substr(0, 40) : "no file");
        fs::remove(sandbox.scriptsFolder() / "SkinTestdefault.txt");
        if (c.indirection != nullptr) sandbox.writeScript("SkinTestdefault.txt", c.indirection);
        viewMan = makeEditor(product);
        viewMan->known = {{"/themes/Blue/Scripts/SkinTest.txt", "Blue", 1, false}, {"Dark.txt", "Dark", 0, false}};
        viewMan->parameterIndex = c.parameterIndex;
        viewMan->parameterPath = c.parameterPath;
        setup();
        const char* stored = viewMan->getPreference("AllViews", "DefaultSkin", 0);
        ASSERT_NE(stored, nullptr);
        EXPECT_STREQ(stored, c.expected);
        GS_PreferenceEntry* skin = entry("AllViews", "DefaultSkin");
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->optionCount, 2);
        EXPECT_TRUE(follows("AllViews", "DefaultSkin"));
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    fs::remove(sandbox.scriptsFolder() / "SkinTestdefault.txt");
}

// Choosing the skin at option 1 keeps its name in "GFile" and has the next tick load script 1
// (once); presses are refused meanwhile. An unknown name changes nothing.
TEST_F(SkinChoice, ChoosingASkinKeepsItInGFileAndLoadsOnTheNextTick)
{
    viewMan->setScripts(2);
    setup();
    viewMan->setPreference("AllViews", "DefaultSkin", "Skin 7", 0, 1, true);
    EXPECT_EQ(viewMan->getPendingScriptPosition(), -1);
    EXPECT_TRUE(view.writes.empty());

    viewMan->setPreference("AllViews", "DefaultSkin", "Skin 1", 0, 1, true);
    EXPECT_EQ(view.gFileText(), "Skin 1");
    EXPECT_EQ(viewMan->getPendingScriptPosition(), 1);
    EXPECT_TRUE(viewMan->loads.empty());
    // Until the tick loads it, presses are refused.
    vec2 press{10, 10};
    bool taken = true;
    const std::string refused = captureLog([&] { taken = viewMan->handleMouseDown(press, 0); });
    EXPECT_FALSE(taken);
    EXPECT_NE(refused.find("omg... handleMouseDown during timed setup"), std::string::npos) << refused;
    captureLog([&] {
        viewMan->timerTick();
        viewMan->timerTick();
    });
    EXPECT_EQ(viewMan->loads, std::vector<std::int32_t>{1});
    EXPECT_EQ(viewMan->getPendingScriptPosition(), -1);
    EXPECT_NE(fileText().find("AllViews:DefaultSkin:Skin 1"), std::string::npos) << fileText();
}

// A new gamma drops every rendered picture; while the preferences file is being read the view
// is not redrawn (it is drawn once the file is read), otherwise it is.
TEST_F(SkinChoice, GammaDropsPicturesAndRedrawsUnlessTheFileIsBeingRead)
{
    auto* graphic = new UnloadCountingGraphic(viewMan.get(), 0);
    captureLog([&] { viewMan->addGraphic(graphic); });
    setup();
    {
        std::ofstream out(preferencesFile(product));
        out << "V_PROPERTY name='Author' id='0' value=''\n"
               "V_PROPERTY name='Preference' id='0' value='AllViews:Graphics Gamma:dark'\n";
    }
    captureLog([&] { viewMan->loadPreferences(); });
    EXPECT_STREQ(viewMan->getPreference("AllViews", "Graphics Gamma", 0), "dark");
    EXPECT_EQ(graphic->unloads, 1);
    EXPECT_EQ(viewMan->redraws, 0);

    captureLog([&] { viewMan->setPreference("AllViews", "Graphics Gamma", "bright", 0, 1, true); });
    EXPECT_EQ(graphic->unloads, 2);
    EXPECT_EQ(viewMan->redraws, 1);
    EXPECT_TRUE(view.sent.size() == 6u) << view.sent.size();  // only the start's requests
}

// A changed audio preference goes to the engine as "key:value"; the editor's own preferences
// do not.
TEST_F(SkinChoice, AudioPreferencesGoToTheEngine)
{
    setup();
    struct Case {
        const char* group;
        const char* key;
        const char* value;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"AudioPrefs", "SmoothMidiCtrls", "SMOOTH", {"AudioMan|COM_SET_AUDIO_PREF|SmoothMidiCtrls:SMOOTH"}},
        {"AudioPrefs", "NKS Auto Map", "YES", {"AudioMan|COM_SET_AUDIO_PREF|NKS Auto Map:YES"}},
        {"AllViews", "KeyControl", "YES", {}},
        {"AllViews", "Text Antialiasing", "NO", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        view.sent.clear();
        // Told directly, as the store tells a follower; KeyControl has no follower to tell.
        captureLog([&] { viewMan->preferenceChanged(c.key, c.value); });
        EXPECT_EQ(view.sent, c.sent);
    }
    view.sent.clear();
    captureLog([&] { viewMan->setPreference("AudioPrefs", "SmoothMidiCtrls", "OFF", 0, 3, true); });
    EXPECT_EQ(view.sent, std::vector<std::string>{"AudioMan|COM_SET_AUDIO_PREF|SmoothMidiCtrls:OFF"});
}

// The engine's report of an audio preference is stored without telling anybody (so it is not
// sent back) and written to the file; a report without ":" is logged and dropped; long keys
// and values are cut, never overrun.
TEST_F(SkinChoice, AudioPreferenceReportsAreStoredSilently)
{
    setup();
    view.sent.clear();
    viewMan->receiveCom("COM_AUDIO_PREF_STATE_REPORT", "SmoothMidiCtrls:SMOOTH");
    EXPECT_STREQ(viewMan->getPreference("AudioPrefs", "SmoothMidiCtrls", 0), "SMOOTH");
    EXPECT_NE(fileText().find("V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:SMOOTH'\n"),
              std::string::npos)
        << fileText();
    EXPECT_TRUE(view.sent.empty());

    struct Bad {
        const char* text;
        const char* shown;
    };
    for (const Bad& bad : {Bad{"SmoothMidiCtrls", "SmoothMidiCtrls"}, Bad{"", ""}, Bad{nullptr, ""}}) {
        const std::string log = captureLog([&] { viewMan->receiveCom("COM_AUDIO_PREF_STATE_REPORT", bad.text); });
        EXPECT_EQ(log, std::string("error: GS_PreferencesAudio::decodeAudioPreferenceStateIntercomMessage no delimiter "
                                   "':' found\nGS_ViewMan::receiveCom failed to parse COM_AUDIO_PREF_STATE_REPORT ") +
                           bad.shown + "\n");
    }
    EXPECT_STREQ(viewMan->getPreference("AudioPrefs", "SmoothMidiCtrls", 0), "SMOOTH");

    viewMan->receiveCom("COM_AUDIO_PREF_STATE_REPORT", "HQ Default:YES:really");
    EXPECT_STREQ(viewMan->getPreference("AudioPrefs", "HQ Default", 0), "YES:really");
    const std::string key(100, 'k');
    const std::string value(100, 'v');
    captureLog([&] { viewMan->receiveCom("COM_AUDIO_PREF_STATE_REPORT", (key + ":" + value).c_str()); });
    EXPECT_STREQ(viewMan->getPreference("AudioPrefs", key.substr(0, 31).c_str(), 0), value.substr(0, 31).c_str());
}

// Warnings, the base-latency reset and a missing wavetable queue their boxes with their texts;
// the latency reset also stores "BaseLatencyBuffer16" = "YES" silently.
TEST_F(SkinChoice, EngineMessagesQueueTheirBoxes)
{
    setup();
    captureLog([&] { viewMan->setPreference("AudioPrefs", "BaseLatencyBuffer16", "NO", 0, 3, true); });
    view.sent.clear();
    viewMan->receiveCom("COM_WARNING_DIALOG", "The disk is full");
    viewMan->receiveCom("COM_LATENCY_EMERGENCY", "");
    viewMan->receiveCom("COM_WAVETABLE_MISSING", "Pad.wt");
    viewMan->receiveCom("COM_WARNING_DIALOG", nullptr);
    viewMan->receiveCom("COM_SOMETHING_ELSE", "ignored");
    const auto boxes = viewMan->boxes();
    ASSERT_EQ(boxes.size(), 4u);
    ASSERT_NE(dynamic_cast<GS_View_SimpleMessageBox*>(boxes[0]), nullptr);
    auto* warning = boxes[0];
    EXPECT_STREQ(warning->getHeadline(), "Warning");
    EXPECT_STREQ(warning->getMessage(), "The disk is full");
    EXPECT_STREQ(warning->getConfirmLabel(), "OK");
    auto* latency = boxes[1];
    EXPECT_NE(dynamic_cast<GS_View_BaseLatencyEmergencyMessageBox*>(latency), nullptr);
    EXPECT_STREQ(latency->getHeadline(), "Base Latency Reset");
    EXPECT_EQ(std::string(latency->getMessage()).rfind("'Base Latency' was reset to the default setting", 0), 0u);
    auto* missing = boxes[2];
    EXPECT_STREQ(missing->getHeadline(), "File Missing");
    EXPECT_STREQ(missing->getMessage(),
                 "Wavetable file 'Pad.wt' could not be found in preset or wavetable directory. Maybe it was moved or "
                 "renamed.\nPlease check wavetable settings.");
    EXPECT_STREQ(boxes[3]->getMessage(), "");
    EXPECT_STREQ(viewMan->getPreference("AudioPrefs", "BaseLatencyBuffer16", 0), "YES");
    EXPECT_NE(fileText().find("AudioPrefs:BaseLatencyBuffer16:YES"), std::string::npos);
    EXPECT_TRUE(view.sent.empty());  // stored silently: not sent back to the engine
}

// The engine asks for the pasteboard's text: it gets at most 959 characters, with one line
// when it was cut; the engine's text names who gets the answer. Copying fails loudly only
// where the pasteboard refuses.
TEST_F(SkinChoice, PasteboardRequests)
{
    struct Case {
        std::size_t length;
        std::size_t sent;
        std::string log;
    };
    const Case cases[] = {
        {1000, 959, "Error: got more text from clipboard than i can handle (1000 chars). Will cut after 959 chars.\n"},
        {960, 959, "Error: got more text from clipboard than i can handle (960 chars). Will cut after 959 chars.\n"},
        {959, 959, ""},
        {0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        view.sent.clear();
        viewMan->pasteboard = std::string(c.length, 'p');
        const std::string log = captureLog([&] { viewMan->receiveCom("REQUEST_STRING_FROM_CLIPBOARD", "FDN"); });
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(view.sent, std::vector<std::string>{"FDN|STRING_FROM_CLIPBOARD_PASTED|" + std::string(c.sent, 'p')});
    }
    EXPECT_EQ(captureLog([&] { viewMan->receiveCom("COPY_STRING_TO_CLIPBOARD", "model 42"); }), "");
    EXPECT_EQ(viewMan->pasteboard, "model 42");

    gs::test::FakeView plain;
    std::unique_ptr<GS_ViewMan> base = gs::test::makeViewMan(&plain);
    EXPECT_EQ(captureLog([&] { base->receiveCom("COPY_STRING_TO_CLIPBOARD", "model 42"); }),
              "copyTextToClipboard didn't work\n");
    captureLog([&] { base.reset(); });
}

// A view manager that followed its product's preferences and is gone leaves nothing behind in
// the store the other editor of the product still uses.
TEST_F(SkinChoice, AClosedEditorNoLongerFollowsTheSharedStore)
{
    viewMan->setScripts(2);
    setup();
    std::unique_ptr<SkinViewMan> second = makeEditor(product);
    captureLog([&] {
        viewMan->beforeDelete();
        viewMan.reset();
    });
    view.sent.clear();
    captureLog([&] {
        second->setPreference("AllViews", "Graphics Gamma", "dark", 0, 1, false);
        second->setPreference("AudioPrefs", "SmoothMidiCtrls", "OFF", 0, 3, false);
        second->setPreference("AllViews", "DefaultSkin", "Skin 1", 0, 1, false);
    });
    EXPECT_TRUE(view.sent.empty());
    EXPECT_TRUE(second->loads.empty());
    EXPECT_EQ(second->getPendingScriptPosition(), -1);
    viewMan = std::move(second);
}

// The preferences pane: loaded once from the preferences-menu script into "MainPane" (by its
// placeholder, or by the parent the script names), then shown; without a script it is reported.
TEST_F(SkinChoice, PreferencesPane)
{
    captureLog([&] {
        const char main[] = "CONTROL type='Pane' name='MainPane' bounds='0 0 200 100' parent='root'\n";
        viewMan->parseScript(main, static_cast<std::int32_t>(sizeof main - 1), false);
    });
    std::string log = captureLog([&] { viewMan->loadPreferencesPane(); });
    EXPECT_NE(log.find("rootControl.name editRootControl\n"), std::string::npos) << log;
    EXPECT_NE(log.find("preferencesPane still not loaded!!\n"), std::string::npos) << log;

    const char* scripts[] = {
        "CONTROL type='Pane' name='preferencesPane' bounds='10 10 50 50' parent='*placeholder*'\n"
        "PROPERTY control='preferencesPane' name='hideOnInit' id='0' value='1'\n",
        "CONTROL type='Pane' name='preferencesPane' bounds='10 10 50 50' parent='MainPane'\n"
        "PROPERTY control='preferencesPane' name='hideOnInit' id='0' value='1'\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const fs::path path = sandbox.writeScript("PreferencesMenu.txt", script);
        viewMan->setPath(8, path);
        log = captureLog([&] { viewMan->loadPreferencesPane(); });
        auto* pane = dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), "preferencesPane"));
        ASSERT_NE(pane, nullptr) << log;
        ASSERT_NE(pane->parent, nullptr);
        EXPECT_EQ(dynamic_cast<GS_ViewControl*>(pane->parent)->getName(), std::string("MainPane"));
        EXPECT_TRUE(pane->isVisible(true)) << log;
        EXPECT_EQ(log.find("still not loaded"), std::string::npos) << log;
        // The skin's own paths stay: saving never writes over the pane's script.
        EXPECT_NE(viewMan->getSetupPath(), path);
        EXPECT_NE(viewMan->getCurrentScriptPath(), path);
        // Shown again without reading the script a second time.
        pane->setVisible(false, 0xFFFFFFFFu, false);
        log = captureLog([&] { viewMan->loadPreferencesPane(); });
        EXPECT_EQ(log.find("rootControl.name"), std::string::npos) << log;
        EXPECT_TRUE(pane->isVisible(true));
        pane->setName("shown before");
    }
}

// The MIDI assignment file goes into a map the product's store owns, made on first need.
TEST_F(SkinChoice, MidiAssignFileFillsTheStoresMap)
{
    GS_PreferencesView* store = viewMan->getPreferencesView();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->getMidiAssignMap(), nullptr);
    captureLog([&] { viewMan->loadMidiAssignFile(); });
    MidiAssignMap* map = store->getMidiAssignMap();
    ASSERT_NE(map, nullptr);
    captureLog([&] { viewMan->loadMidiAssignFile(); });
    EXPECT_EQ(store->getMidiAssignMap(), map);
}

// With the product's engine: the start asks for each audio preference, the engine answers on
// its queue, and the next tick stores the engine's value (here "SMOOTH", set in the engine
// before the editor opened) and writes it to the file.
GS_CHILD_SCENARIO(skinChoiceEngineAnswersAudioPreferences)
{
    gs::test::ProductEditor editor;
    GS_ViewMan& viewMan = *editor.viewMan;
    GS_ProcessDescription description{};
    std::strcpy(description.manufacturer, "nolt");
    std::strcpy(description.main, "Quorivane");
    std::strcpy(description.sub, "Quorivane");
    viewMan.setProcessDescription(description);
    fs::remove(preferencesFile("Quorivane"));
    captureLog([&] {
        editor.engine->setPreference("SmoothMidiCtrls", "SMOOTH");
        viewMan.acquireInstanceRecord();
        viewMan.setupPreferences();
    });
    std::printf("after start: %s\n", viewMan.getPreference("AudioPrefs", "SmoothMidiCtrls", 0));
    captureLog([&] { viewMan.timerTick(); });
    std::printf("after tick: %s\n", viewMan.getPreference("AudioPrefs", "SmoothMidiCtrls", 0));
    const std::string file = gs::test::readFile(preferencesFile("Quorivane"));
    std::printf("file: %s\n", file.find("AudioPrefs:SmoothMidiCtrls:SMOOTH") != std::string::npos ? "yes" : "no");
    return 0;
}

TEST(SkinChoiceWithEngine, TheEngineAnswersTheAudioPreferences)
{
    const gs::test::ChildResult child = gs::test::runChild("skinChoiceEngineAnswersAudioPreferences");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "after start: LIGHT\nafter tick: SMOOTH\nfile: yes\n") << child.err;
}

}  // namespace
