// The editor's start over the product engine in the sandbox's folders: the steps and log lines
// of initialize, the GUI scale, the fallback screen, the themes on disk, the script choice
// through "PCore"/"GFile", switching scripts, clearing the loaded script and the teardown of
// the last editor of the process.
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"
#include "presets/GS_PresetDatabase.h"
#include "tests/GS_View/Golden.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorSandbox.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetScanWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::productScript;

// The product engine's editor interface, recording the engine messages the editor sends.
class RecordingView : public gs::test::InProcessView {
public:
    using InProcessView::InProcessView;
    void sendInterComMessage(const char* addressees, const char* subject, const char* text) override
    {
        sent.push_back(std::string(addressees) + "|" + subject + "|" + text);
        InProcessView::sendInterComMessage(addressees, subject, text);
    }
    std::vector<std::string> sent;
};

// A headless view manager with the state of the start open to the tests.
class StartViewMan : public gs::test::HeadlessViewMan {
public:
    using HeadlessViewMan::HeadlessViewMan;
    bool isNoDrawing() const { return absolutelyNoDrawing; }
    void setDesignatedControl(GS_ViewControl* control) { designatedControl = control; }
    void setNavigationAnchor(GS_ViewControl* control) { navigationAnchor = control; }
    void setTextInputTarget(GS_Object* target) { textInputTarget = target; }
    void setHover(GS_ViewControl* control) { hoverInfo = {control, {5, 5}, true}; }
    GS_ViewControl* getDesignatedControl() const { return designatedControl; }
};

// Registered with the editor's object host: the numbered messages kViewInitialized and kEditorStarted with the value
// their data points at.
class StartListener : public GS_Object {
public:
    StartListener() { typeMask = 0x800; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if ((message == GS_Message::kViewInitialized || message == GS_Message::kEditorStarted) && data != nullptr) {
            std::uint32_t value = 0;
            std::memcpy(&value, data, sizeof value);
            heard.emplace_back(message, value);
            return;
        }
        GS_Object::receiveMessage(sender, message, argument, data);
    }
    std::vector<std::pair<GS_Message, std::uint32_t>> heard;
};

void writeWithFolders(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    gs::test::writeFile(path, text);
}

// Writes `text` into the text parameter "PCore"/"GFile" (a buffer of the parameter's capacity).
void setFileParameter(gs::test::InProcessView& view, std::int32_t index, const char* text)
{
    char value[64] = {};
    std::strncpy(value, text, sizeof value - 1);
    view.view_setParameter(index, value);
}

GS_ViewControl* findControl(GS_ViewMan& viewMan, const char* name)
{
    return dynamic_cast<GS_ViewControl*>(findChildByName(viewMan.getRootControl(), name));
}

class EditorStart : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.ready());
        forgetPreferencesFile();
        captureLog([&] {
            engine = gs::test::makeProductEngine();
            view = std::make_unique<RecordingView>(engine.get());
        });
        viewMan = makeEditor();
    }
    void TearDown() override
    {
        captureLog([&] {
            for (auto* v : {second.get(), viewMan.get()})
                if (v != nullptr) v->beforeDelete();
            second.reset();
            viewMan.reset();
            secondView.reset();
            view.reset();
            engine.reset();
        });
    }

    // Each start reads the product's preferences afresh: none left by an earlier editor.
    static void forgetPreferencesFile()
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(gs::test::sandboxRoot(), error))
            if (entry.path().filename() == "com.nolt.Quorivane.Preferences.txt") std::filesystem::remove(entry.path(), error);
    }

    // A view manager as the bridge makes it: the description copied in, the folders set.
    std::unique_ptr<StartViewMan> makeEditor(GS_View_Interface* over = nullptr)
    {
        installEditor();
        std::unique_ptr<StartViewMan> made;
        captureLog([&] {
            made = std::make_unique<StartViewMan>(over != nullptr ? over : view.get());
            made->setProcessDescription(*engine->getProcessDescription());
            made->setPath(3, sandbox.scriptsFolder());
            made->setPath(4, sandbox.imagesFolder());
        });
        return made;
    }

    std::string start(GS_Rect& rect, StartViewMan* editor = nullptr)
    {
        return captureLog([&] { (editor != nullptr ? editor : viewMan.get())->initialize(&rect); });
    }

    std::int32_t core(const char* name) { return engine->getParameterIndex("PCore", name); }
    void setCore(const char* name, float value) { engine->setParameterValue(core(name), false, value); }

    gs::test::EditorSandbox sandbox;
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<RecordingView> view;
    std::unique_ptr<RecordingView> secondView;  // each editor has an interface of its own
    std::unique_ptr<StartViewMan> viewMan;
    std::unique_ptr<StartViewMan> second;
};

// The product script: the tree, the view fitted to the skin, the announcements to the
// controls and to the engine.
TEST_F(EditorStart, StartsWithTheProductScript)
{
    sandbox.writeScript("Quorivane.txt", productScript());
    StartListener listener;
    viewMan->getObjectHost()->add(&listener);
    GS_Rect rect{0, 0, 100, 100};
    const std::string log = start(rect);

    EXPECT_EQ(viewMan->getInstanceRecordUseCount(), 1);
    EXPECT_FALSE(contains(log, "Installation Issue"));
    // The shipped skin is consistent: every control type known, every parent, port and target
    // found, every bound whole, every automatable parameter shown.
    for (const char* fault : {"CONSISTENCY ERROR", "NO SUCH CONTROL TYPE INFO KNOWN", "wrong port", "no target",
                              "Crazy Bounds", "WARNING: Automatable Parameter w/o UI Control"})
        EXPECT_FALSE(contains(log, fault)) << fault << "\n" << log;
    EXPECT_NE(viewMan->getControlTypeList(), nullptr);
    EXPECT_NE(viewMan->findColour("grey40"), nullptr);

    EXPECT_EQ(rect.width, 1200);
    EXPECT_EQ(rect.height, 600);
    GS_ViewControl* editRoot = viewMan->getRootControl();
    ASSERT_NE(editRoot, nullptr);
    EXPECT_STREQ(editRoot->getName(), "editRootControl");
    GS_ViewControl* setupRoot = viewMan->getEditRootControl();
    ASSERT_NE(setupRoot, nullptr);
    EXPECT_EQ(editRoot->firstChildControl(), setupRoot);
    EXPECT_STREQ(setupRoot->getName(), "root");
    GS_ViewControl* main = setupRoot->firstChildControl();
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->getName(), "MainPane");
    for (GS_ViewControl* c : {editRoot, setupRoot, main}) {
        const GS_Rect* b = c->getBounds();
        EXPECT_EQ((std::vector<float>{b->x, b->y, b->width, b->height}), (std::vector<float>{0, 0, 1200, 600}))
            << c->getName();
    }
    // Imported: no control keeps the editable mark.
    EXPECT_EQ(main->getEditState() & 0x10000u, 0u);
    EXPECT_EQ(viewMan->getCurrentScriptPath(), sandbox.scriptsFolder() / "Quorivane.txt");
    EXPECT_EQ(viewMan->getPath(8), sandbox.scriptsFolder() / "PreferencesMenu.txt");
    EXPECT_EQ(viewMan->getPath(9), sandbox.scriptsFolder() / "Inject.txt");
    EXPECT_FALSE(viewMan->getPath(7).has_value());  // the product has no editor mode

    const std::uint32_t option = viewMan->getUIOptionWord();
    EXPECT_EQ(listener.heard, (std::vector<std::pair<GS_Message, std::uint32_t>>{{GS_Message::kViewInitialized, option}, {GS_Message::kEditorStarted, 0}}));
    EXPECT_NE(std::find(view->sent.begin(), view->sent.end(), "AudioMan|COM_VIEW_INITIALIZED|"), view->sent.end());
    EXPECT_EQ(viewMan->getInstanceRecordUseCount(), 1);
    EXPECT_TRUE(viewMan->isImageLoadRequested());
    viewMan->getObjectHost()->remove(&listener);
}

// The product skin as a user first sees it, at 1x: drawn whole after the start, it matches its
// stored picture.
TEST_F(EditorStart, ProductSkinMatchesItsGolden)
{
    sandbox.writeScript("Quorivane.txt", productScript());
    GS_Rect rect{0, 0, 1200, 600};
    start(rect);
    ASSERT_EQ(rect.width, 1200);
    // The preset browser shows the database's state: the picture is taken once its scan is
    // over, whatever earlier tests of the process left it doing.
    if (ModulePresetList* list = view->findModulePresetList(kPresetList); list != nullptr && list->getDatabase() != nullptr) {
        const std::shared_ptr<gs::plat::RunLoop> loop = gs::plat::RunLoop::current();
        const auto tick = [&] {
            loop->runUntil(gs::plat::monotonicNanoseconds() + 50'000'000);
            viewMan->timerTick();
        };
        ASSERT_TRUE(gs::test::settleScans(
            *list->getDatabase()->impl, [&] { captureLog(tick); },
            [&] { return list->getDatabaseState() == GS_Presets::Ready; }));
        captureLog([&] {
            loop->runUntil(gs::plat::monotonicNanoseconds() + 50'000'000);
            viewMan->timerTick();
        });
    }
    // Drawn as the host view draws: the deferred layout first (the preset inspector's rows follow
    // the database's state), then the whole editor.
    captureLog([&] {
        viewMan->runLayoutPass();
        viewMan->invalidateRect(nullptr);
        viewMan->drawRect(nullptr);
    });
    EXPECT_TRUE(gs::test::matchesGolden(viewMan->surface(), "product-skin-1x"));
}

// The product skin's "MIDI" button opens the overlay with the MIDI assignment table and closes
// it again; the table, hidden at start, takes the engine's revision messages by its name.
TEST_F(EditorStart, TheMidiButtonOpensTheAssignmentTable)
{
    sandbox.writeScript("Quorivane.txt", productScript());
    GS_Rect rect{0, 0, 1200, 600};
    start(rect);
    GS_ViewControl* button = findControlNamed(viewMan.get(), "MIDI Button");
    GS_ViewControl* overlay = findControlNamed(viewMan.get(), "MidiOVL");
    GS_ViewControl* table = findControlNamed(viewMan.get(), "MidiAssignMenu");
    ASSERT_TRUE(button != nullptr && overlay != nullptr && table != nullptr);
    EXPECT_STREQ(table->getTypeName(), "MidiAssignMenu");
    EXPECT_FALSE(overlay->isVisible(true));
    const GS_Rect* b = button->getBounds();
    vec2 centre{b->x + b->width / 2, b->y + b->height / 2};
    captureLog([&] {
        button->mouseDown(&centre, 0);
        button->mouseUp(&centre, 0);
    });
    EXPECT_TRUE(overlay->isVisible(true));
    EXPECT_TRUE(table->isVisible(true));
    captureLog([&] {
        button->mouseDown(&centre, 0);
        button->mouseUp(&centre, 0);
    });
    EXPECT_FALSE(overlay->isVisible(true));
}

// "GScale" picks the scale by value + 3; 0 leaves it to the preference "DefaultUISize". The
// returned size is the content's size at that scale.
TEST_F(EditorStart, GuiScaleFromTheParameterOrThePreference)
{
    sandbox.writeScript("Quorivane.txt", "CONTROL type='Pane' name='MainPane' bounds='0 0 1200 600' parent='root'\n");
    struct Case {
        float parameter;
        const char* preference;
        float scale;
        float width, height;
    };
    const Case cases[] = {
        {-3, nullptr, 0.7f, 840, 420},      {10, nullptr, 2.0f, 2400, 1200}, {1, nullptr, 1.1f, 1320, 660},
        {0, "150%", 1.5f, 1800, 900}, {0, "nonsense", 1.0f, 1200, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        captureLog([&] {
            if (viewMan) viewMan->beforeDelete();
            viewMan.reset();
        });
        forgetPreferencesFile();
        viewMan = makeEditor();
        setCore("GScale", c.parameter);
        if (c.preference != nullptr) captureLog([&] { viewMan->setPreference("AllViews", "DefaultUISize", c.preference, 0, 1, false); });
        GS_Rect rect{0, 0, 10, 10};
        start(rect);
        EXPECT_FLOAT_EQ(viewMan->getGUIScale(), c.scale);
        EXPECT_FLOAT_EQ(viewMan->getInverseGUIScale(), 1.0f / c.scale);
        EXPECT_FLOAT_EQ(rect.width, c.width);
        EXPECT_FLOAT_EQ(rect.height, c.height);
    }
}

// Without the main script: the alert and the fallback screen, grey with its four labels.
TEST_F(EditorStart, WithoutTheScriptShowsTheFallbackScreen)
{
    GS_Rect rect{0, 0, 1200, 600};
    const std::string log = start(rect);
    EXPECT_TRUE(contains(log, "ALERT Installation Issue: No GUI resources"));
    EXPECT_EQ(rect.width, 600);
    EXPECT_EQ(rect.height, 400);

    struct Label {
        const char* name;
        std::string text;
        float size;
    };
    const Label labels[] = {
        {"Message3", "Quorivane", 20},
        {"Message", "Installation Issue: No GUI resources", 20},
        {"Message2", "please run the installer again", 20},
        {"Message4", std::string("if it persists, please contact nolt support: ") + GS_ViewMan::makerWebSite(), 12},
    };
    for (const Label& l : labels) {
        auto* label = dynamic_cast<GS_View_Label*>(findControl(*viewMan, l.name));
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(std::string(label->getText()), l.text) << l.name;
        EXPECT_FLOAT_EQ(label->getFontSize(), l.size) << l.name;
    }
    GS_ViewControl* pane = findControl(*viewMan, "MsgPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->getBounds()->width, 600);
    EXPECT_EQ(pane->getBounds()->height, 400);

    captureLog([&] {
        viewMan->invalidateRect(nullptr);
        viewMan->drawRect(nullptr);
    });
    EXPECT_PIXEL(viewMan->surface(), 580, 380, 192, 192, 192, 255);
}

// Centred, the message pane moves to the middle of the root; without a Scripts folder the
// start falls back at once, without the alert of a missing file.
TEST_F(EditorStart, FallbackCentredAndWithoutScriptsFolder)
{
    viewMan->clearPath(3);
    GS_Rect rect{0, 0, 1000, 800};
    const std::string log = start(rect);
    EXPECT_FALSE(contains(log, "ALERT Installation Issue"));
    EXPECT_FALSE(viewMan->getPath(6).has_value());
    ASSERT_NE(findControl(*viewMan, "MsgPane"), nullptr);

    captureLog([&] {
        viewMan->getRootControl()->placementBounds() = {0, 0, 1000, 800};
        viewMan->clearSetup();
        viewMan->loadFallbackScript(nullptr, true);
    });
    GS_ViewControl* centred = findControl(*viewMan, "MsgPane");
    ASSERT_NE(centred, nullptr);
    EXPECT_EQ(centred->getBounds()->x, 200);
    EXPECT_EQ(centred->getBounds()->y, 200);
    auto* message = dynamic_cast<GS_View_Label*>(findControl(*viewMan, "Message"));
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->getText(), "unspecified error");
}

// Themes in the maker's Themes folder: each folder with the product's script is a theme,
// numbered in listing order; a folder without it is skipped (its Scripts folder made).
TEST_F(EditorStart, ScanFindsTheThemes)
{
    const std::filesystem::path themes = sandbox.themesFolder();
    for (const char* name : {"A", "B"}) writeWithFolders(themes / name / "Scripts" / "Quorivane.txt", "// theme\n");
    writeWithFolders(themes / "B" / "EditorSetup.txt", "// setup\n");
    std::filesystem::create_directories(themes / "Empty");
    writeWithFolders(themes / "Other" / "Scripts" / "Another.txt", "// other product\n");
    writeWithFolders(themes / "loose.txt", "// not a folder\n");

    captureLog([&] { viewMan->scanScripts(); });
    EXPECT_TRUE(std::filesystem::is_directory(themes / "Empty" / "Scripts"));
    std::set<std::string> names;
    for (std::int32_t i = 0; i < 2; ++i) {
        const AlternativeScript* entry = viewMan->getAlternativeScript(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->themeIndex, i + 1);
        EXPECT_EQ(entry->path, themes / entry->name / "Scripts" / "Quorivane.txt");
        EXPECT_EQ(entry->hasEditorSetup, entry->name == "B");
        names.insert(entry->name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(viewMan->getAlternativeScript(2), nullptr);
    EXPECT_EQ(viewMan->getAlternativeScript(-1), nullptr);

    // A path is known once; names are found exactly.
    captureLog([&] { viewMan->scanScripts(); });
    viewMan->addAlternativeScript("Dark.txt", "Dark", 0, false);
    viewMan->addAlternativeScript("Dark.txt", "Dark again", 0, false);
    EXPECT_EQ(viewMan->getAlternativeScript(3), nullptr);
    ASSERT_NE(viewMan->findAlternativeScript("Dark"), nullptr);
    EXPECT_EQ(viewMan->findAlternativeScript("Dark")->path, "Dark.txt");
    EXPECT_EQ(viewMan->findAlternativeScript("dark"), nullptr);
    EXPECT_EQ(viewMan->findAlternativeScript(nullptr), nullptr);
}

// "default" follows "GFile" to a known theme (loaded directly, made current) or, for a name
// no script has, to the indirection file of the Scripts folder with theme 0. Names that
// leave the Scripts folder are refused.
TEST_F(EditorStart, ChooseScriptFollowsGFile)
{
    const std::filesystem::path themes = sandbox.themesFolder();
    for (const char* name : {"A", "B"})
        writeWithFolders(themes / name / "Scripts" / "Quorivane.txt",
                            std::string("CONTROL type='Pane' name='From") + name + "' bounds='0 0 100 100' parent='root'\n");
    sandbox.writeScript("Quorivane.txt", "CONTROL type='Pane' name='MainPane' bounds='0 0 1200 600' parent='root'\n");
    sandbox.writeScript("Quorivanedefault.txt",
                        "CONTROL type='Pane' name='FromDefault' bounds='0 0 100 100' parent='root'\n");
    sandbox.writeScript("Plain.txt", "CONTROL type='Pane' name='FromPlain' bounds='0 0 100 100' parent='root'\n");
    GS_Rect rect{0, 0, 1200, 600};
    start(rect);
    const std::int32_t themeB = viewMan->findAlternativeScript("B")->themeIndex;

    setFileParameter(*view, core("GFile"), "B");
    std::filesystem::path chosen;
    EXPECT_EQ(viewMan->getScriptFromParameter(chosen), themeB);
    EXPECT_EQ(chosen, themes / "B" / "Scripts" / "Quorivane.txt");
    std::string log = captureLog([&] { viewMan->chooseScript("default"); });
    EXPECT_TRUE(contains(log, "!GS_STD::Strcmp( G_File, AScript->name ) B"));
    EXPECT_NE(findControl(*viewMan, "FromB"), nullptr);
    EXPECT_EQ(viewMan->getCurrentTheme(), themeB);
    ASSERT_NE(viewMan->findCurrentScript(), nullptr);
    EXPECT_EQ(viewMan->findCurrentScript()->name, "B");

    setFileParameter(*view, core("GFile"), "Nobody");
    EXPECT_EQ(viewMan->getScriptFromParameter(chosen), 0);
    EXPECT_EQ(chosen, "Quorivanedefault.txt");
    log = captureLog([&] { viewMan->chooseScript("default"); });
    EXPECT_TRUE(contains(log, "loadSetup " + (sandbox.scriptsFolder() / "Quorivanedefault.txt").string()));
    EXPECT_NE(findControl(*viewMan, "FromDefault"), nullptr);
    EXPECT_EQ(viewMan->getCurrentTheme(), 0);

    // An indirection file that names "default" again is read once, not without end.
    sandbox.writeScript("Quorivanedefault.txt", "INCLUDE filename='default'\n");
    log = captureLog([&] { viewMan->chooseScript("default"); });
    EXPECT_TRUE(contains(log, "is being read already (it includes itself): not read again"));

    log = captureLog([&] { viewMan->chooseScript("Plain.txt"); });
    EXPECT_TRUE(contains(log, "filename Plain.txt"));
    EXPECT_NE(findControl(*viewMan, "FromPlain"), nullptr);

    for (const std::string& name : {std::string("../Quorivane/Scripts/Plain.txt"), (sandbox.scriptsFolder() / "Plain.txt").string()}) {
        SCOPED_TRACE(name);
        log = captureLog([&] { viewMan->chooseScript(name); });
        EXPECT_TRUE(contains(log, "which is not a file of the Scripts folder: refused"));
        EXPECT_FALSE(contains(log, "LOADING"));
    }
}

// Switching to a known script: the old content goes, the new one is moved to the root's
// origin and gives the frames its size, drawing resumes; a position past the list changes
// nothing and leaves drawing on.
TEST_F(EditorStart, LoadScriptFileSwitchesTheSkin)
{
    sandbox.writeScript("Quorivane.txt", "CONTROL type='Pane' name='MainPane' bounds='0 0 1200 600' parent='root'\n");
    sandbox.writeScript("Alt2.txt",
                        "CONTROL type='Pane' name='Big' bounds='50 40 300 200' parent='root'\n"
                        "CONTROL type='Knob' name='Dial' bounds='60 50 40 40' parent='Big'\n"
                        "ALTERNATIVE name='Three' filename='Alt3.txt'\n");
    GS_Rect rect{0, 0, 1200, 600};
    start(rect);
    viewMan->addAlternativeScript("Alt1.txt", "One", 0, false);
    viewMan->addAlternativeScript("Alt2.txt", "Two", 0, false);

    viewMan->setHover(findControl(*viewMan, "MainPane"));
    captureLog([&] { viewMan->loadScriptFile(1); });
    EXPECT_EQ(viewMan->getHoverInfo().control, nullptr);
    EXPECT_EQ(viewMan->getHoverInfo().position.x, -1);
    EXPECT_FALSE(viewMan->getHoverInfo().inside);
    const std::filesystem::path alt2 = sandbox.scriptsFolder() / "Alt2.txt";
    EXPECT_EQ(viewMan->getPath(6), alt2);
    EXPECT_EQ(findControl(*viewMan, "MainPane"), nullptr);
    GS_ViewControl* big = findControl(*viewMan, "Big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->getBounds()->x, 0);
    EXPECT_EQ(big->getBounds()->y, 0);
    GS_ViewControl* dial = findControl(*viewMan, "Dial");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->getBounds()->x, 60);  // its place inside "Big" is kept
    EXPECT_EQ(dial->getBounds()->y, 50);
    for (GS_ViewControl* frame : {viewMan->getRootControl(), viewMan->getEditRootControl()}) {
        EXPECT_EQ(frame->getBounds()->width, 300);
        EXPECT_EQ(frame->getBounds()->height, 200);
    }
    EXPECT_FALSE(viewMan->isNoDrawing());
    EXPECT_EQ(viewMan->getDirtyRect(0).width, 300);  // the whole view is redrawn
    EXPECT_EQ(viewMan->getCurrentTheme(), 0);
    // The ALTERNATIVE record of the loaded script joined the list behind the others.
    ASSERT_NE(viewMan->getAlternativeScript(2), nullptr);
    EXPECT_EQ(viewMan->getAlternativeScript(2)->name, "Three");

    captureLog([&] { viewMan->loadScriptFile(7); });
    EXPECT_FALSE(viewMan->isNoDrawing());
    EXPECT_NE(findControl(*viewMan, "Big"), nullptr);
}

// Clearing the loaded script deletes its controls and every pointer the view manager kept to
// them, keeps what the editor-mode script put into the editor root, and stands the new setup
// root first.
TEST_F(EditorStart, ClearSetupForgetsTheOldControls)
{
    sandbox.writeScript("Quorivane.txt", "CONTROL type='Pane' name='MainPane' bounds='0 0 1200 600' parent='root'\n"
                                         "CONTROL type='Knob' name='Dial' bounds='10 10 40 40' parent='MainPane'\n");
    GS_Rect rect{0, 0, 1200, 600};
    start(rect);
    GS_ViewControl* editRoot = viewMan->getRootControl();
    GS_ViewControl* dial = findControl(*viewMan, "Dial");
    ASSERT_NE(dial, nullptr);
    GS_Rect bounds{0, 0, 20, 20};
    GS_ViewControl* tool = viewMan->createControl("Pane", &bounds);
    tool->setName("EditorTool");
    captureLog([&] { editRoot->addChildControl(tool, 0xFFFFFFFFu, true); });

    viewMan->setActiveControlPointer(dial);
    viewMan->scheduleGestureEnd(dial);
    viewMan->setDesignatedControl(dial);
    viewMan->setSelection(dial);
    viewMan->setNavigationAnchor(dial);
    viewMan->setTextInputTarget(dial);
    captureLog([&] { viewMan->clearSetup(); });
    EXPECT_EQ(viewMan->getNavigationAnchor(), nullptr);
    EXPECT_EQ(viewMan->getTextInputTarget(), nullptr);

    EXPECT_EQ(viewMan->getActiveControl(), nullptr);
    EXPECT_EQ(viewMan->getWheelGestureControl(), nullptr);
    EXPECT_EQ(viewMan->getDesignatedControl(), nullptr);
    EXPECT_EQ(viewMan->getSelection(), nullptr);
    EXPECT_EQ(findControl(*viewMan, "Dial"), nullptr);
    EXPECT_EQ(findControl(*viewMan, "MainPane"), nullptr);
    GS_ViewControl* setupRoot = viewMan->getEditRootControl();
    ASSERT_NE(setupRoot, nullptr);
    EXPECT_EQ(editRoot->firstChildControl(), setupRoot);
    EXPECT_EQ(setupRoot->firstChildControl(), nullptr);
    EXPECT_EQ(setupRoot->nextSiblingControl(), tool);
    EXPECT_EQ(setupRoot->getBounds()->width, editRoot->getBounds()->width);
    // The next tick runs on the emptied tree.
    captureLog([&] { viewMan->timerTick(); });
}

// A second editor of the product shares the record and the registrar; closing it leaves both.
TEST_F(EditorStart, SecondEditorSharesTheRecord)
{
    sandbox.writeScript("Quorivane.txt", "CONTROL type='Pane' name='MainPane' bounds='0 0 1200 600' parent='root'\n");
    GS_Rect rect{0, 0, 1200, 600};
    start(rect);
    captureLog([&] { secondView = std::make_unique<RecordingView>(engine.get()); });
    second = makeEditor(secondView.get());
    GS_Rect other{0, 0, 1200, 600};
    start(other, second.get());
    EXPECT_EQ(second->getInstanceRecordUseCount(), 2);
    EXPECT_EQ(other.width, 1200);
    captureLog([&] {
        second->beforeDelete();
        second.reset();
    });
    EXPECT_EQ(viewMan->getInstanceRecordUseCount(), 1);
    EXPECT_EQ(GS_ViewMan::getInstanceRecordCount(), 1);
    EXPECT_TRUE(GS_View_ControlsRegistrar::hasInstance());
}

// The last editor of the process deletes the registrar, the instance records and their
// stores in its teardown; the next editor makes a new registrar and registers the types anew.
GS_CHILD_SCENARIO(lastEditorTearsDownTheProcessState)
{
    gs::test::EditorSandbox sandbox;
    sandbox.writeScript("Quorivane.txt", "CONTROL type='Pane' name='MainPane' bounds='0 0 1200 600' parent='root'\n");
    installEditor();
    Quorivane_AudioMan engine(kQuorivanePluginID);
    engine.setHostName("TestHost");
    engine.setPluginAPI("VST");
    engine.engage();
    gs::test::InProcessView view(&engine);
    int failures = 0;
    const auto expect = [&](bool ok, const char* what) {
        if (!ok) {
            std::printf("failed: %s\n", what);
            ++failures;
        }
    };
    for (int round = 1; round <= 2; ++round) {
        std::unique_ptr<gs::test::HeadlessViewMan> viewMan;
        GS_Rect rect{0, 0, 1200, 600};
        captureLog([&] {
            viewMan = std::make_unique<gs::test::HeadlessViewMan>(&view);
            viewMan->setProcessDescription(*engine.getProcessDescription());
            viewMan->setPath(3, sandbox.scriptsFolder());
            viewMan->initialize(&rect);
        });
        expect(rect.width == 1200, "fitted");
        expect(viewMan->getControlTypeList() != nullptr, "types registered");
        expect(GS_ViewMan::getInstanceRecordCount() == 1, "one record");
        expect(GS_View_ControlsRegistrar::hasInstance(), "registrar made for this editor");
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
        expect(!GS_View_ControlsRegistrar::hasInstance(), "registrar deleted");
        expect(GS_ViewMan::getInstanceRecordCount() == 0, "records deleted");
        expect(GS_PreferencesView::liveCount() == 0, "stores deleted");
        expect(GS_ViewMan::getNumInstances() == 0, "no view manager left");
    }
    return failures;
}

TEST(EditorTeardown, LastEditorDeletesRegistrarRecordsAndStores)
{
    const gs::test::ChildResult child = gs::test::runChild("lastEditorTearsDownTheProcessState");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

}  // namespace
