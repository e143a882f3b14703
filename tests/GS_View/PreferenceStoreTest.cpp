// The editor preference store behind the view manager: one store per product shared by its
// editors, values, listeners, scopes, the preferences file and when it is written.
#include "GS_View/GS_PreferencesView.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::preferencesFile;

// getPreferenceFloat takes the scope before the default; a float default in the scope's
// place does not compile.
template <class V>
concept TakesFloatBeforeScope = requires(V& v) { v.getPreferenceFloat("Font", "FontSize", 0, 9.0f, 1); };
static_assert(!TakesFloatBeforeScope<GS_ViewMan>);

std::unique_ptr<GS_ViewMan> editorWithPreferencesOf(const char* product)
{
    std::unique_ptr<GS_ViewMan> editor;
    captureLog([&] { editor = std::make_unique<GS_ViewMan>(nullptr, nullptr, nullptr); });
    GS_ProcessDescription description{};
    std::strcpy(description.manufacturer, "nolt");
    std::strcpy(description.main, product);
    std::strcpy(description.sub, product);
    editor->setProcessDescription(description);
    return editor;
}

std::string fileText(const char* product = "Quorivane")
{
    const std::filesystem::path path = preferencesFile(product);
    return std::filesystem::exists(path) ? gs::test::readFile(path) : std::string("<none>");
}

std::string line(const char* groupKeyValue, int id = 0)
{
    return "V_PROPERTY name='Preference' id='" + std::to_string(id) + "' value='" + groupKeyValue + "'\n";
}

const std::string kNoAuthor = "V_PROPERTY name='Author' id='0' value=''\n";

// Records what it is told; may act while it is told.
struct Listener : GS_View_IPreferenceListener {
    void preferenceChanged(const char* key, const char* value) override
    {
        heard.push_back(std::string(key) + "=" + value);
        if (onChange) onChange();
    }
    std::vector<std::string> heard;
    std::function<void()> onChange;
};

struct PreferenceStoreTest : testing::Test {
    void SetUp() override
    {
        // Records, stores and the author name are process-wide and go with the last editor.
        if (GS_ViewMan::getNumInstances() != 0) GTEST_SKIP() << "another test left a view manager alive";
        std::filesystem::remove(preferencesFile("Quorivane"));
        std::filesystem::remove(preferencesFile("Other"));
        editor = editorWithPreferencesOf("Quorivane");
        captureLog([&] { editor->acquireInstanceRecord(); });
    }
    void TearDown() override
    {
        captureLog([&] {
            editor.reset();
            second.reset();
        });
    }
    std::unique_ptr<GS_ViewMan> editor;
    std::unique_ptr<GS_ViewMan> second;
};

// Two editors of one product share one record and one store: a change made in one reaches a
// listener registered through the other. The second editor's lookup makes nothing new.
TEST_F(PreferenceStoreTest, EditorsOfOneProductShareTheStoreAndItsListeners)
{
    second = editorWithPreferencesOf("Quorivane");
    std::string log = captureLog([&] { second->acquireInstanceRecord(); });
    EXPECT_EQ(log, "");
    ASSERT_NE(editor->getPreferencesView(), nullptr);
    EXPECT_EQ(editor->getPreferencesView(), second->getPreferencesView());
    EXPECT_EQ(GS_PreferencesView::liveCount(), 1);

    Listener listener;
    captureLog([&] {
        second->setPreference("AllViews", "Zoom", "1", 0, 1, false);
        second->registerListenerToPreference("AllViews", "Zoom", 0, &listener);
    });
    editor->setPreference("AllViews", "Zoom", "2", 0, 1, false);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"Zoom=2"});
    EXPECT_STREQ(second->getPreference("AllViews", "Zoom", 0), "2");
    captureLog([&] { second->unregisterListenerToPreference("AllViews", "Zoom", 0, &listener); });
}

// Which scopes reach the file, and when: scope 1 rewrites it at once (author line, then the
// persistent entries newest first), scope 2 never; store false changes and tells without
// writing; the silent form writes without telling; a listener registered twice hears once.
TEST_F(PreferenceStoreTest, ScopesStoreFlagAndListeners)
{
    // Stored, the file is written, but a scope-2 entry is not in it.
    captureLog([&] { editor->setPreference("Tmp", "Hover", "x", 0, 2, true); });
    EXPECT_EQ(fileText(), kNoAuthor);
    EXPECT_STREQ(editor->getPreference("Tmp", "Hover", 0), "x");

    editor->setPreference("AllViews", "Zoom", "2", 0, 1, true);
    editor->setPreference("AudioPrefs", "SmoothMidiCtrls", "OFF", 0, 3, true);
    editor->setPreference("All", "Raster", "YES", 7, 0, true);
    EXPECT_EQ(fileText(), kNoAuthor + line("All:Raster:YES", 7) + line("AudioPrefs:SmoothMidiCtrls:OFF") +
                              line("AllViews:Zoom:2"));

    Listener listener;
    const std::string log = captureLog([&] {
        editor->registerListenerToPreference("AllViews", "Zoom", 0, &listener);
        editor->registerListenerToPreference("AllViews", "Zoom", 0, &listener);
    });
    EXPECT_EQ(log, "");
    const std::string written = fileText();
    editor->setPreference("AllViews", "Zoom", "3", 0, 1, false);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"Zoom=3"});
    EXPECT_EQ(fileText(), written);  // not stored

    editor->setPreferenceSilently("AllViews", "Zoom", "4", 0, 1, true);
    EXPECT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(fileText(), kNoAuthor + line("All:Raster:YES", 7) + line("AudioPrefs:SmoothMidiCtrls:OFF") +
                              line("AllViews:Zoom:4"));

    // Module ids and texts address exactly; long texts are cut to 31 characters.
    EXPECT_EQ(editor->getPreference("All", "Raster", 0), nullptr);
    EXPECT_EQ(editor->getPreference("allviews", "Zoom", 0), nullptr);
    editor->setPreference("AllViews", "A key that is longer than thirty-one", "a value that is longer than 31 chars", 0, 2,
                          false);
    EXPECT_STREQ(editor->getPreference("AllViews", "A key that is longer than thirty", 0),
                 "a value that is longer than 31 ");

    captureLog([&] { editor->unregisterListenerToPreference("AllViews", "Zoom", 0, &listener); });
    editor->setPreference("AllViews", "Zoom", "5", 0, 1, false);
    EXPECT_EQ(listener.heard.size(), 1u);
}

// Listeners may leave while others are told: one taken off meanwhile hears nothing, and the
// one that left itself is not told again.
TEST_F(PreferenceStoreTest, ListenersMayLeaveWhileTheyAreTold)
{
    captureLog([&] { editor->setPreference("AllViews", "Zoom", "1", 0, 1, false); });
    Listener first;
    Listener second;
    first.onChange = [&] {
        editor->unregisterListenerToPreference("AllViews", "Zoom", 0, &first);
        editor->unregisterListenerToPreference("AllViews", "Zoom", 0, &second);
    };
    editor->registerListenerToPreference("AllViews", "Zoom", 0, &first);
    editor->registerListenerToPreference("AllViews", "Zoom", 0, &second);
    editor->setPreference("AllViews", "Zoom", "2", 0, 1, false);
    editor->setPreference("AllViews", "Zoom", "3", 0, 1, false);
    EXPECT_EQ(first.heard, std::vector<std::string>{"Zoom=2"});
    EXPECT_TRUE(second.heard.empty());
}

// The typed getters store a missing value with its default (and write the file); a stored one
// is read. Their argument orders differ: default then scope for int, scope then default for float.
TEST_F(PreferenceStoreTest, TypedGettersStoreTheirDefaults)
{
    captureLog([&] { EXPECT_EQ(editor->getPreferenceInt("Font", "FontAlignment", 0, 4, 1), 4); });
    EXPECT_EQ(fileText(), kNoAuthor + line("Font:FontAlignment:4"));
    EXPECT_EQ(editor->getPreferenceInt("Font", "FontAlignment", 0, 9, 1), 4);
    EXPECT_FLOAT_EQ(editor->getPreferenceFloat("Font", "FontSize", 0, 1, 9.0f), 9.0f);
    EXPECT_STREQ(editor->getPreference("Font", "FontSize", 0), "9.00");
    EXPECT_FLOAT_EQ(editor->getPreferenceFloat("Font", "FontVOffset", 0, 1, -2.0f), -2.0f);
    EXPECT_FLOAT_EQ(editor->getPreferenceFloat("Font", "FontVOffset", 0, 1, 5.0f), -2.0f);

    editor->setPreference("Font", "Broken", "abc", 0, 1, false);
    EXPECT_EQ(editor->getPreferenceInt("Font", "Broken", 0, 6, 1), 6);
    EXPECT_FLOAT_EQ(editor->getPreferenceFloat("Font", "Broken", 0, 1, 6.5f), 6.5f);
    EXPECT_STREQ(editor->getPreference("Font", "Broken", 0), "abc");

    // The default text itself comes back when nothing was stored.
    static const char kDefault[] = "YES";
    EXPECT_EQ(editor->getPreferenceOrDefault("AllViews", "Text Antialiasing", 0, kDefault, 1), kDefault);
    EXPECT_STREQ(editor->getPreferenceOrDefault("AllViews", "Text Antialiasing", 0, "NO", 1), "YES");
    // The scope-2 default stays in memory.
    EXPECT_EQ(editor->getPreferenceInt("Tmp", "Count", 0, 3, 2), 3);
    EXPECT_EQ(fileText().find("Tmp:Count"), std::string::npos);
}

// While the file is read, no setPreference writes it, not even one that a listener of a
// changed entry makes with store true; afterwards the store holds both values.
TEST_F(PreferenceStoreTest, NothingIsWrittenWhileTheFileIsRead)
{
    const std::string onDisk = "V_PROPERTY name='Author' id='0' value='Someone'\n" + line("All:A:1") + line("All:B:2");
    gs::test::writeFile(preferencesFile("Quorivane"), onDisk);
    captureLog([&] { editor->loadPreferences(); });
    EXPECT_STREQ(editor->getPreference("All", "A", 0), "1");
    EXPECT_STREQ(editor->getAuthorName(), "Someone");

    Listener listener;
    listener.onChange = [&] { editor->setPreference("All", "C", "3", 0, 1, true); };
    editor->registerListenerToPreference("All", "A", 0, &listener);
    const std::string changed = "V_PROPERTY name='Author' id='0' value='Someone'\n" + line("All:A:5") + line("All:B:2");
    gs::test::writeFile(preferencesFile("Quorivane"), changed);
    captureLog([&] { editor->loadPreferences(); });
    EXPECT_EQ(listener.heard, std::vector<std::string>{"A=5"});
    EXPECT_STREQ(editor->getPreference("All", "C", 0), "3");
    EXPECT_EQ(fileText(), changed);
    editor->unregisterListenerToPreference("All", "A", 0, &listener);

    // The next write after the load takes everything, with the author line read.
    editor->setPreference("All", "B", "7", 0, 0, true);
    EXPECT_EQ(fileText(), "V_PROPERTY name='Author' id='0' value='Someone'\n" + line("All:C:3") + line("All:B:7") +
                              line("All:A:5"));
}

// Options attach to a stored preference only; an unknown one is logged in the store's words.
TEST_F(PreferenceStoreTest, OptionsAttachToStoredPreferences)
{
    static const FixedString32 options[] = {"standard", "inverted", ""};
    PreferenceRecord record{};
    std::strcpy(record.group, "All");
    std::strcpy(record.key, "Scroll Horizontal");
    record.options = options;
    record.optionCount = 2;

    std::string log = captureLog([&] { editor->setPreferenceGUIInfo("All", "Scroll Horizontal", 0, &record); });
    EXPECT_NE(log.find("GS_ViewMan::setPreferenceGUIInfo -> no such prederence found: All Scroll Horizontal 0\n"),
              std::string::npos)
        << log;

    editor->setPreference("All", "Scroll Horizontal", "standard", 0, 4, false);
    editor->setPreferenceGUIInfo("All", "Scroll Horizontal", 0, &record);
    editor->setPreferenceGUIInfo("All", "Scroll Horizontal", 0, &record);  // the earlier copy is replaced
    const GS_PreferenceEntry* entry = editor->getPreferencesView()->findEntry("All", "Scroll Horizontal", 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, 2);
    ASSERT_EQ(entry->optionCount, 2);
    EXPECT_STREQ(entry->options[0], "standard");
    EXPECT_STREQ(entry->options[1], "inverted");

    // Null arguments are refused with the store's own lines.
    log = captureLog([&] {
        editor->registerListenerToPreference("All", "Nothing", 0, nullptr);
        editor->unregisterListenerToPreference("All", "Scroll Horizontal", 0, nullptr);
    });
    EXPECT_NE(log.find("GS_PreferencesView::registerListenerToPreference: why are you passing NULLs?\n"),
              std::string::npos);
    EXPECT_NE(log.find("GS_PreferencesView::unregisterListenerToPreference: why are you passing NULLs?\n"),
              std::string::npos);
}

// The file is written when the product's last use ends; a use given back while another editor
// holds one only logs. An editor that leaves its window and is then closed gives its use back
// once, so a change made later in another editor of the product is still written.
TEST_F(PreferenceStoreTest, LastUseWritesTheFileEvenAfterAnotherEditorDetachedAndClosed)
{
    second = editorWithPreferencesOf("Quorivane");
    captureLog([&] { second->acquireInstanceRecord(); });
    editor->setPreference("AllViews", "Zoom", "1", 0, 1, false);

    captureLog([&] { editor->storePreferencesOnDetach(); });
    EXPECT_EQ(second->getInstanceRecordUseCount(), 1);
    captureLog([&] { editor.reset(); });
    EXPECT_EQ(fileText(), "<none>");

    second->setPreference("AllViews", "Zoom", "3", 0, 1, false);
    second->setAuthorName("Ann");
    captureLog([&] { second.reset(); });
    EXPECT_EQ(fileText(), "V_PROPERTY name='Author' id='0' value='Ann'\n" + line("AllViews:Zoom:3"));
    // The last editor of the process then deletes the record and its store.
    EXPECT_EQ(GS_ViewMan::getInstanceRecordCount(), 0);
    EXPECT_EQ(GS_PreferencesView::liveCount(), 0);
}

// A detached editor whose view comes back takes its use again; its last release writes.
TEST_F(PreferenceStoreTest, ReattachedEditorWritesAtItsLastRelease)
{
    captureLog([&] { editor->storePreferencesOnDetach(); });
    EXPECT_EQ(fileText(), kNoAuthor + "");  // the store held nothing yet: only the author line
    editor->acquireInstanceRecord();
    editor->setPreference("AllViews", "Zoom", "2", 0, 1, false);
    captureLog([&] { editor->storePreferencesOnDetach(); });
    EXPECT_EQ(fileText(), kNoAuthor + line("AllViews:Zoom:2"));
}

// One store per product, 32 at most; the 33rd product's editor finds nothing. Each new store
// empties the author name.
TEST_F(PreferenceStoreTest, ThirtyTwoStoresAtMost)
{
    editor->setAuthorName("Ann");
    std::vector<std::unique_ptr<GS_ViewMan>> others;
    std::string log;
    for (int i = 1; i < 33; ++i) {
        const std::string product = fmt::format("P{}", i);
        others.push_back(editorWithPreferencesOf(product.c_str()));
        log = captureLog([&] { others.back()->acquireInstanceRecord(); });
    }
    EXPECT_EQ(log, "ERROR more than 32 P32 GS_PreferencesView instances!\n");
    EXPECT_EQ(GS_PreferencesView::liveCount(), 32);
    EXPECT_STREQ(editor->getAuthorName(), "");
    GS_ViewMan& last = *others.back();
    EXPECT_EQ(last.getPreferencesView(), nullptr);
    last.setPreference("AllViews", "Zoom", "2", 0, 1, true);
    EXPECT_EQ(last.getPreference("AllViews", "Zoom", 0), nullptr);
    EXPECT_EQ(last.getPreferenceInt("AllViews", "Zoom", 0, 4, 1), 4);
    captureLog([&] { others.clear(); });
}

TEST_F(PreferenceStoreTest, StoreAnswersMessage191WithItsHostsName)
{
    GS_PreferencesView* store = editor->getPreferencesView();
    ASSERT_NE(store, nullptr);
    EXPECT_STREQ(store->getName(), "Preferences");
    GS_ObjectHost host(4);
    host.name = "PrefHost";
    store->setHost(&host);
    std::string log = captureLog([&] { store->receiveMessage(nullptr, GS_Message::kPreferencesChanged, 0, nullptr); });
    EXPECT_EQ(log, "got the message! Host= PrefHost\n");
    log = captureLog([&] { store->receiveMessage(nullptr, GS_Message::kCandidateMenu, 0, nullptr); });
    EXPECT_EQ(log, "");
    store->setHost(nullptr);
}

// --- the MIDI-learn mark -----------------------------------------------------------------------

using gs::test::kOnePort;

class LearnableControl : public GS_ViewControl {
public:
    LearnableControl(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        initialize(0, 1, kOnePort, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Learnable"; }
};

// A headless editor with one learnable control at (10, 10, 40, 40) bound to a float parameter
// of id `parameterId`.
struct LearnRig {
    explicit LearnRig(std::int32_t parameterId)
    {
        parameter.ParamID = parameterId;
        parameter.type = 1;
        parameter.maxValue = 1;
        control = new LearnableControl(viewMan.get(), {10, 10, 40, 40});
        captureLog([&] {
            viewMan->addControl(control, nullptr);
            control->connectParameterPort(0, &parameter);
        });
    }
    ~LearnRig()
    {
        captureLog([&] { viewMan.reset(); });
    }

    gs::test::FakeView view;
    std::unique_ptr<gs::test::HeadlessViewMan> viewMan = gs::test::makeHeadlessViewMan(&view, 100, 100);
    GS_parameter parameter{};
    LearnableControl* control = nullptr;
};

// The frame is filled in "CC set" when a learnable parameter has an assignment (modes 6 and 7
// do not count) and outlined in "CC select" while one is learned, else in "CC unset". Without
// a map in the store an empty one is made there.
TEST(MidiLearnMark, AssignedAndLearningStatesPickTheirColours)
{
    if (GS_ViewMan::getNumInstances() != 0) GTEST_SKIP() << "another test left a view manager alive";
    LearnRig rig(5);
    auto& viewMan = rig.viewMan;
    auto* control = rig.control;
    auto& surface = viewMan->surface();
    GS_PreferencesView* store = viewMan->getPreferencesView();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->getMidiAssignMap(), nullptr);

    struct Case {
        std::int32_t mode;  // -1: no entry
        bool learning;
        bool filled;
        int outlineAlpha;  // of the green outline over black
    };
    const Case cases[] = {
        {-1, false, false, 0x3f}, {1, false, true, 0x3f}, {6, false, false, 0x3f},
        {7, true, false, 0xff},   {1, true, true, 0xff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " learning " << c.learning);
        gs::test::fillAll(surface, {0, 0, 0, 255});
        MidiAssignMap* map = store->createMidiAssignMap();
        {
            std::lock_guard<std::mutex> lock(map->mutex);
            map->entryCount = c.mode < 0 ? 0 : 1;
            map->entries[0] = MidiAssignEntry{};
            map->entries[0].parameter = 5;
            map->entries[0].mode = static_cast<std::uint8_t>(c.mode < 0 ? 0 : c.mode);
        }
        viewMan->setMidiLearnParameter(c.learning ? 5 : -1);
        control->drawMidiLearnState(&surface);
        const gs::test::Pixel inside = gs::test::probe(surface, 30, 30);
        EXPECT_EQ(inside[1] > 0, c.filled);  // "CC set" is green at alpha 0x5f
        EXPECT_EQ(inside[0], 0);
        // On the 2-wide outline, just outside the filled square.
        EXPECT_NEAR(gs::test::probe(surface, 10, 30)[1], c.outlineAlpha, 2);
    }

    // A control without learnable parameters draws nothing.
    captureLog([&] { control->connectParameterPort(0, nullptr); });
    gs::test::fillAll(surface, {0, 0, 0, 255});
    control->drawMidiLearnState(&surface);
    EXPECT_PIXEL(surface, 10, 30, 0, 0, 0, 255);
}

// The first mark drawn makes the store's empty map.
TEST(MidiLearnMark, MakesAnEmptyMapInTheStore)
{
    if (GS_ViewMan::getNumInstances() != 0) GTEST_SKIP() << "another test left a view manager alive";
    LearnRig rig(2);
    ASSERT_EQ(rig.viewMan->getPreferencesView()->getMidiAssignMap(), nullptr);
    rig.control->drawMidiLearnState(&rig.viewMan->surface());
    const MidiAssignMap* map = rig.viewMan->getPreferencesView()->getMidiAssignMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->entryCount, 0);
}

}  // namespace
