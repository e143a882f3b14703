// The VST 2 editor and its bridge, opened as a host opens them: through the effect's dispatcher,
// in the harness's headless window, with the effect's host calls recorded by the test host.

#include "tests/GS_VST/common/VstTestRig.h"

#include "GS_View/Host/GS_CocoaView.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_VST/common/GS_VST_View_Interface.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "platform/appkit/Window.h"
#include "platform/x11/X11Embedding.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_ViewControl.h"
#include "platform/runloop/RunLoop.h"
#include "tests/support/BrowserReopen.h"
#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace gs::vst2;
using namespace gs::test;

namespace {

class VstEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        rigOptions() = RigOptions{};
        rigDefinitions() = nullptr;
        harness = std::make_unique<EditorHarness>();
        harness->sandbox().writeScript("Quorivane.txt", productScript());
        // Plain lists stand in for the preset manager's, so that the editor has its "Presets".
        earlierLists = GS_PresetManager::instance().setListFactory(
            [](GS_ViewMan* viewMan, const char* name, const char*, std::int32_t kind, std::uint64_t) {
                return new ModulePresetList(viewMan, name, kind);
            });
    }

    void TearDown() override
    {
        harness->closeVST2();
        captureLog([&] { host.reset(); });
        GS_Cocoa_ViewMan::resetViewUpdateModeForTesting();
        GS_PresetManager::instance().setListFactory(std::move(earlierLists));
        harness.reset();
    }

    // The effect through `entry`: the product's, or the rig's with its test engine.
    void create(gs::vst2host::EntryFunction entry = &VSTPluginMain)
    {
        host = std::make_unique<TestHost>();
        bool created = false;
        captureLog([&] { created = host->create(entry); });
        ASSERT_TRUE(created);
    }

    // Creates the effect and opens its editor; answers the log of the opening.
    std::string createOpen(gs::vst2host::EntryFunction entry = &VSTPluginMain)
    {
        create(entry);
        return openEditor();
    }

    // Opens the effect's editor; answers the log of the opening.
    std::string openEditor()
    {
        std::int64_t answer = 0;
        const std::string log = harness->openVST2(host->effect(), &answer);
        EXPECT_EQ(answer, 1) << log;
        return log;
    }

    GS_VST_Editor* editor() const { return dynamic_cast<GS_VST_Editor*>(effectOf(*host)->getEditor()); }
    GS_VST_View_Interface* bridge() const { return dynamic_cast<GS_VST_View_Interface*>(editor()->getViewInterface()); }
    ModulePresetList* presets() const { return bridge()->findModulePresetList("Presets"); }
    gs::plat::appkit::View* contentView() const { return harness->window()->contentView(); }

    std::unique_ptr<EditorHarness> harness;
    std::unique_ptr<TestHost> host;
    GS_PresetManager::ListFactory earlierLists;
};

// ---------------------------------------------------------------------------------------------
// Opening and closing

// The browser is found again as it was left when the editor opens anew, with the preset
// manager's own lists and their database.
TEST_F(VstEditor, AReopenedEditorShowsTheBrowserAsItWasLeft)
{
    struct ManagerLists {
        explicit ManagerLists(GS_PresetManager::ListFactory& kept) : kept(kept)
        {
            kept = GS_PresetManager::instance().setListFactory(std::move(kept));
        }
        ~ManagerLists() { kept = GS_PresetManager::instance().setListFactory(std::move(kept)); }
        GS_PresetManager::ListFactory& kept;
    } managerLists(earlierLists);
    create();
    playBrowserReopen(*harness, *effectOf(*host)->getEngine(), [&] {
        std::int64_t answer = 0;
        harness->openVST2(host->effect(), &answer);
        return answer == 1;
    }, [&] { harness->closeVST2(); });
}

// The host's sequence: the rectangle, the editor in the host's view, and the host told the size
// of the skin, which replaces the set-up rectangle.
TEST_F(VstEditor, OpenBuildsTheEditorInTheParentAndTellsTheHostTheSkinSize)
{
    create();
    ERect* rect = nullptr;
    EXPECT_EQ(host->dispatch(kEffEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 1200);
    EXPECT_EQ(rect->bottom - rect->top, 600);

    host->clearCalls();
    std::int64_t answer = 0;
    const std::string log = harness->openVST2(host->effect(), &answer);
    ASSERT_EQ(answer, 1) << log;

    const auto sizes = host->callsOf(kHostSizeWindow);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().index, 1200);
    EXPECT_EQ(sizes.back().value, 600);
    ASSERT_EQ(host->dispatch(kEffEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 600);
    EXPECT_EQ(rect->right, 1200);

    ASSERT_TRUE(editor()->isOpen());
    ASSERT_NE(bridge(), nullptr);
    EXPECT_TRUE(bridge()->isReady());
    EXPECT_TRUE(bridge()->isLive());
    EXPECT_STREQ(bridge()->getPresetFileExtension(), "fxp");
    EXPECT_EQ(bridge()->getNativeHandle(), nullptr);
    GS_Quorivane_Coco2View* view = editor()->getView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->superview(), contentView());
    EXPECT_EQ(view->frame().width, 1200);
    EXPECT_EQ(view->frame().height, 600);
    ASSERT_NE(harness->vst2ViewMan(), nullptr);
    EXPECT_TRUE(gs::plat::RunLoop::current()->contains(editor()->getViewMan()->getViewTimer()));
}

// The view goes first (out of the parent, unbound, released), then the view manager, then the
// bridge; a second close finds nothing to do.
TEST_F(VstEditor, CloseTearsDownViewFirstAndOnlyOnce)
{
    createOpen();
    harness->closeVST2();
    EXPECT_FALSE(editor()->isOpen());
    EXPECT_EQ(editor()->getViewInterface(), nullptr);
    EXPECT_EQ(editor()->getView(), nullptr);
    EXPECT_EQ(editor()->getViewMan(), nullptr);
    EXPECT_TRUE(contentView()->subviews().empty());

    const std::string again = captureLog([&] { host->dispatch(kEffEditClose); });
    EXPECT_EQ(again, "");
    EXPECT_FALSE(editor()->isOpen());
}

// A parent that is no live view of ours and no window of a display that opens (an X11 window id
// while the display is missing, a pointer to anything else, a view already gone) is refused
// before anything is built.
TEST_F(VstEditor, ForeignParentsAreRefusedWithNothingBuilt)
{
    create();
    const gs::test::ScopedEnv noDisplay("DISPLAY", ":65000");
    auto* gone = new gs::plat::appkit::View(gs::plat::appkit::Rect{0, 0, 10, 10});
    gone->release();
    int someInteger = 0;
    struct Case {
        const char* what;
        void* parent;
        const char* logged;
    };
    const char* const notAView = "GS_VST_Editor::open: parent is not a supported view";
    // A heap below 4 GiB (a program built without position independence) puts the released
    // view where X11 window ids lie: it is then refused as a window of the missing display.
    const bool goneReadsAsWindow = reinterpret_cast<std::uintptr_t>(gone) <= UINT32_MAX;
    const Case cases[] = {
        {"an X11 window id without a display", reinterpret_cast<void*>(std::uintptr_t{0x3a00007}),
         "GS_VST_Editor::open: the X11 window 0x3a00007 refused"},
        {"a pointer to an integer", &someInteger, notAView},
        {"a view already released", gone, goneReadsAsWindow ? "GS_VST_Editor::open: the X11 window 0x" : notAView},
    };
    for (const Case& c : cases) {
        host->clearCalls();
        VstIntPtr answer = -1;
        const std::string log = captureLog([&] { answer = host->dispatch(kEffEditOpen, 0, 0, c.parent); });
        EXPECT_EQ(answer, 0) << c.what;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(log.find("Before ViewMan->initialize()"), std::string::npos) << c.what;
        EXPECT_FALSE(editor()->isOpen()) << c.what;
        EXPECT_EQ(editor()->getViewInterface(), nullptr) << c.what;
        EXPECT_EQ(host->count(kHostSizeWindow), 0) << c.what;
    }
}

// Without a parent the editor runs headless at the skin's size and closes as usual.
// Guards the host's window against resizes while the editor starts: whatever scale the editor
// opens at, the host is asked once, for the size the editor keeps.
TEST_F(VstEditor, OpeningAsksTheHostForItsSizeOnce)
{
    struct Case {
        const char* what;
        float scale;  // "GScale" before the editor opens; 0: the default
        std::int32_t width, height;
    };
    const Case cases[] = {
        {"the default size", 0, 1200, 600},
        {"200 %, kept in the state", 10, 2400, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        create();
        GS_AudioMan* engine = effectOf(*host)->getEngine();
        if (c.scale != 0) engine->setParameterValue(engine->getParameterIndex("PCore", "GScale"), false, c.scale);
        host->clearCalls();
        openEditor();
        const auto sizes = host->callsOf(kHostSizeWindow);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].index, c.width);
        EXPECT_EQ(sizes[0].value, c.height);

        // Later sizes are asked for once each too.
        host->clearCalls();
        captureLog([&] { bridge()->resizeView(1080, 540); });
        ASSERT_EQ(host->callsOf(kHostSizeWindow).size(), 1u);
        EXPECT_EQ(host->callsOf(kHostSizeWindow)[0].index, 1080);
        harness->closeVST2();
        captureLog([&] { host.reset(); });
    }
}

TEST_F(VstEditor, OpenWithoutParentRunsHeadless)
{
    create();
    VstIntPtr answer = 0;
    const std::string log = captureLog([&] { answer = host->dispatch(kEffEditOpen, 0, 0, nullptr); });
    ASSERT_EQ(answer, 1) << log;
    EXPECT_NE(log.find("the editor runs headless"), std::string::npos);
    ASSERT_NE(editor()->getView(), nullptr);
    EXPECT_EQ(editor()->getView()->superview(), nullptr);
    EXPECT_EQ(editor()->getView()->frame().width, 1200);
    const auto sizes = host->callsOf(kHostSizeWindow);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().index, 1200);
    EXPECT_EQ(sizes.back().value, 600);
    captureLog([&] { host->dispatch(kEffEditClose); });
    EXPECT_FALSE(editor()->isOpen());
}

// A second open while open closes the first editor before it builds the next: one view in the
// parent, one frame timer in the run loop.
TEST_F(VstEditor, OpeningTwiceClosesTheFirstEditorFirst)
{
    createOpen();
    const std::int32_t timers = gs::plat::RunLoop::current()->timerCount();
    VstIntPtr answer = 0;
    captureLog([&] { answer = host->dispatch(kEffEditOpen, 0, 0, contentView()); });
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(contentView()->subviews().size(), 1u);
    EXPECT_EQ(contentView()->subviews().front(), editor()->getView());
    EXPECT_EQ(gs::plat::RunLoop::current()->timerCount(), timers);
}

// Fifty editors in a row: each close leaves no view in the parent and no timer in the run loop
// (the sanitizer's leak check at exit covers the memory).
TEST_F(VstEditor, OpenAndCloseFiftyTimesLeavesNoTimer)
{
    create();
    const std::int32_t before = gs::plat::RunLoop::current()->timerCount();
    for (int i = 0; i < 50; ++i) {
        std::int64_t answer = 0;
        harness->openVST2(host->effect(), &answer);
        ASSERT_EQ(answer, 1) << i;
        EXPECT_GT(gs::plat::RunLoop::current()->timerCount(), before) << i;
        harness->advance(1.0 / 30);
        harness->closeVST2();
        ASSERT_EQ(gs::plat::RunLoop::current()->timerCount(), before) << i;
        ASSERT_TRUE(contentView()->subviews().empty()) << i;
    }
}

// The editor's idle pumps the run loop, so hosts that only call idle still run the frame timer
// and posted work.
TEST_F(VstEditor, IdlePumpsTheRunLoop)
{
    createOpen();
    bool ran = false;
    gs::plat::RunLoop::current()->post([&] { ran = true; });
    host->dispatch(kEffEditIdle);
    EXPECT_TRUE(ran);
}

// An open editor with nothing changing draws nothing at its frames, and what changes still
// shows at the next frame: a value the engine takes by itself (as a MIDI controller sets it, not
// through the host or the editor), the host's automation and a program the host loads.
TEST_F(VstEditor, AnIdleEditorDrawsNothingUntilSomethingChanges)
{
    createOpen();
    GS_AudioMan* engine = effectOf(*host)->getEngine();
    const std::int32_t dry = engine->getParameterIndex("FDN", "Dry");
    ASSERT_GE(dry, 0);
    const GS_parameter* record = engine->getParamInfo(dry, false);
    VstInt32 published = -1;
    for (VstInt32 i = 0; i < host->effect()->numParams && published < 0; ++i)
        if (engine->getParamInfo(i, true) == record) published = i;
    ASSERT_GE(published, 0);

    const auto frame = [&] {
        captureLog([&] { harness->advance(0.05); });
        return harness->displayIfNeeded();
    };
    const auto pixels = [&](const char* name) {
        const GS_Rect r = harness->controlRectInSurface(name);
        const std::vector<std::uint8_t>& surface = harness->window()->surface();
        const auto width = static_cast<std::size_t>(harness->window()->surfaceWidth());
        std::vector<std::uint8_t> out;
        for (auto row = static_cast<std::size_t>(r.y); row < static_cast<std::size_t>(r.y + r.height); ++row) {
            const std::uint8_t* first = surface.data() + (row * width + static_cast<std::size_t>(r.x)) * 4;
            out.insert(out.end(), first, first + static_cast<std::size_t>(r.width) * 4);
        }
        return out;
    };
    captureLog([&] { harness->advance(2); });
    // The first frames after opening: the views that build their rows in the first layout pass
    // (the preset inspector's) show them in the frame after it.
    for (int settling = 0; settling < 3 && harness->displayIfNeeded() > 0; ++settling) captureLog([&] { harness->advance(0.05); });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(), 0) << "idle frame " << i;

    const std::vector<std::uint8_t> shownValue = pixels("Dry Value");
    ASSERT_FALSE(shownValue.empty());
    engine->setParameterValue(dry, false, toPlain(*record, 0.25));
    EXPECT_GT(frame(), 0) << "a value the engine took by itself";
    EXPECT_NE(pixels("Dry Value"), shownValue);
    EXPECT_EQ(frame(), 0) << "drawn once";

    const std::vector<std::uint8_t> shownKnob = pixels("Dry Knob");
    host->setParameter(published, 0.9f);
    EXPECT_GT(frame(), 0) << "the host's automation";
    EXPECT_NE(pixels("Dry Knob"), shownKnob);
    EXPECT_EQ(frame(), 0) << "drawn once";

    const std::string program = host->getChunk(false);
    const std::vector<std::uint8_t> atProgram = pixels("Dry Knob");
    host->setParameter(published, 0.1f);
    frame();
    EXPECT_NE(pixels("Dry Knob"), atProgram);
    captureLog([&] { EXPECT_EQ(host->setChunk(program), 1); });
    EXPECT_GT(frame(), 0) << "a program the host loads";
    EXPECT_EQ(pixels("Dry Knob"), atProgram);
    EXPECT_FLOAT_EQ(engine->getParameterValue(dry, false), toPlain(*record, 0.9f));
}

// ---------------------------------------------------------------------------------------------
// Keys

// Host virtual keys become the view manager's key codes; keys without code are not passed on
// and the host hears that the editor did not take them.
TEST_F(VstEditor, HostKeysMapToTheViewManagersCodes)
{
    createOpen();
    struct Case {
        const char* what;
        VstInt32 character;
        unsigned char virtualKey;
        std::int32_t code;  // 0: not passed on
    };
    const Case cases[] = {
        {"return", 0, kVKeyReturn, 13},   {"escape", 0, kVKeyEscape, 27},  {"left", 0, kVKeyLeft, 28},
        {"up", 0, kVKeyUp, 30},           {"right", 0, kVKeyRight, 29},    {"down", 0, kVKeyDown, 31},
        {"delete", 0, kVKeyDelete, 8},    {"F1", 0, kVKeyF1, 103},         {"F2", 0, kVKeyF2, 99},
        {"F3", 0, kVKeyF3, 115},          {"F4", 0, kVKeyF4, 105},         {"F5", 0, kVKeyF5, 104},
        {"a plain character", 'a', 0, 0}, {"a key outside the table", 0, kVKeyTab, 0},
        {"a code from 58 on carries its character", 'A', 60, 'A'},
    };
    for (const Case& c : cases) {
        VstKeyCode key{};
        key.character = c.character;
        key.virt = c.virtualKey;
        EXPECT_EQ(GS_VST_Editor::keyCodeOf(key), c.code) << c.what;
        VstIntPtr answer = -1;
        captureLog([&] { answer = host->dispatch(kEffEditKeyDown, c.character, c.virtualKey, nullptr, 2.0f); });
        // A key without code is left to the host; one with a code is the view manager's to take.
        EXPECT_TRUE(c.code != 0 ? answer == 0 || answer == 1 : answer == 0) << c.what;
    }
}

// The host's key record as the dispatcher builds it: character from the index, virtual key from
// the value, the modifier byte from the float, where one that is no byte (not a number,
// negative, too large) carries none instead of an out-of-range conversion.
TEST_F(VstEditor, DispatcherBuildsTheKeyRecord)
{
    struct KeyRecorder : public AEffEditor {
        using AEffEditor::AEffEditor;
        bool onKeyDown(VstKeyCode& key) override
        {
            keys.push_back(key);
            return true;
        }
        std::vector<VstKeyCode> keys;
    };
    create();
    GS_VST_Edit* effect = effectOf(*host);
    delete effect->getEditor();
    auto* recorder = new KeyRecorder(effect);
    effect->setEditor(recorder);
    struct Case {
        float modifiers;
        unsigned char expected;
    };
    const Case cases[] = {{0.0f, 0}, {9.0f, 9}, {255.0f, 255}, {256.0f, 0}, {-1.0f, 0}, {1e9f, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        recorder->keys.clear();
        EXPECT_EQ(host->dispatch(kEffEditKeyDown, 'q', kVKeyReturn, nullptr, c.modifiers), 1);
        ASSERT_EQ(recorder->keys.size(), 1u);
        EXPECT_EQ(recorder->keys[0].character, 'q');
        EXPECT_EQ(recorder->keys[0].virt, kVKeyReturn);
        EXPECT_EQ(recorder->keys[0].modifier, c.expected) << c.modifiers;
    }
    // The base editor takes no key up and no knob mode.
    EXPECT_EQ(host->dispatch(kEffEditKeyUp, 'q', kVKeyReturn), 0);
    EXPECT_EQ(host->dispatch(kEffSetEditKnobMode, 0, 2), 0);
}

// Carbon modifier words become the editor's bits (shift 1, control 2, option 4, command 8); a
// closed editor takes no key.
TEST_F(VstEditor, CarbonModifiersBecomeEditorBits)
{
    struct Case {
        std::uint32_t carbon;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {0, 0},
        {kCarbonShiftKey | kCarbonCommandKey, 9},
        {kCarbonControlKey, 2},
        {kCarbonOptionKey, 4},
        {kCarbonShiftKey | kCarbonControlKey | kCarbonOptionKey | kCarbonCommandKey, 15},
        {0x80 | 0x1, 0},  // bits that name no modifier
    };
    for (const Case& c : cases) EXPECT_EQ(GS_VST_Editor::modifierBitsOf(c.carbon), c.bits) << std::hex << c.carbon;

    create();
    EXPECT_FALSE(editor()->handleKeyEvent(13, kCarbonShiftKey));
    EXPECT_EQ(host->dispatch(kEffEditKeyDown, 0, kVKeyReturn), 0);
}

// ---------------------------------------------------------------------------------------------
// Parameters through the bridge

// A control's change sets the engine and is automated on the host, normalised and clamped to
// 0..1, inside the gesture's begin and end edit. "Level" spans 0..10, "Flat" has no range.
TEST_F(VstEditor, ControlChangesAreAutomatedNormalisedAndClamped)
{
    createOpen(&rigEntry);
    RigEngine* engine = rigEffectOf(*host)->rigEngine();
    const std::int32_t level = engine->indexOf(kLevel);
    const std::int32_t flat = engine->indexOf(kFlat);
    struct Case {
        const char* what;
        std::int32_t parameter;
        float value;
        float automated;
    };
    const Case cases[] = {
        {"a quarter of the range", level, 2.5f, 0.25f},
        {"the bottom", level, 0.0f, 0.0f},
        {"the top", level, 10.0f, 1.0f},
        {"below the range", level, -5.0f, 0.0f},
        {"above the range", level, 15.0f, 1.0f},
        {"a parameter without range", flat, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const GS_parameter* record = bridge()->getParamInfo(c.parameter, false);
        ASSERT_NE(record, nullptr) << c.what;
        host->clearCalls();
        captureLog([&] {
            bridge()->setParameterGesture(c.parameter, true);
            bridge()->view_setParameter(c.parameter, &c.value);
            bridge()->setParameterGesture(c.parameter, false);
        });
        const auto& calls = host->calls();
        std::vector<VstInt32> editing;
        for (const auto& call : calls)
            if (call.opcode == kHostBeginEdit || call.opcode == kHostAutomate || call.opcode == kHostEndEdit)
                editing.push_back(call.opcode);
        EXPECT_EQ(editing, (std::vector<VstInt32>{kHostBeginEdit, kHostAutomate, kHostEndEdit})) << c.what;
        const auto automated = host->callsOf(kHostAutomate);
        ASSERT_EQ(automated.size(), 1u) << c.what;
        EXPECT_EQ(automated[0].index, record->publishedIndex) << c.what;
        EXPECT_FLOAT_EQ(automated[0].opt, c.automated) << c.what;
        EXPECT_EQ(host->callsOf(kHostBeginEdit)[0].index, record->publishedIndex) << c.what;
        EXPECT_FLOAT_EQ(host->getParameter(record->publishedIndex), c.automated) << c.what;
    }
    // In the range the engine holds the control's value.
    const float quarter = 2.5f;
    captureLog([&] { bridge()->view_setParameter(level, &quarter); });
    EXPECT_FLOAT_EQ(engine->getParameterValue(level, false), 2.5f);
}

// Parameters the host does not automate, and indices or values that name nothing, never reach
// the host's automation.
TEST_F(VstEditor, UnpublishedAndUnknownParametersAreNotAutomated)
{
    createOpen(&rigEntry);
    RigEngine* engine = rigEffectOf(*host)->rigEngine();
    const std::int32_t hidden = engine->indexOf(kHidden);
    const float value = 1.0f;
    host->clearCalls();
    std::string log = captureLog([&] {
        bridge()->setParameterGesture(hidden, true);
        bridge()->view_setParameter(hidden, &value);
        bridge()->setParameterGesture(hidden, false);
    });
    EXPECT_FLOAT_EQ(engine->getParameterValue(hidden, false), 1.0f);
    EXPECT_EQ(host->count(kHostAutomate) + host->count(kHostBeginEdit) + host->count(kHostEndEdit), 0);

    for (const std::int32_t index : {-1, bridge()->getNumParameters(), 1 << 20}) {
        log = captureLog([&] {
            bridge()->setParameterGesture(index, true);
            bridge()->view_setParameter(index, &value);
        });
        EXPECT_NE(log.find("GS_VST_View_Interface::view_setParameter: parameter"), std::string::npos) << index;
    }
    log = captureLog([&] { bridge()->view_setParameter(engine->indexOf(kLevel), nullptr); });
    EXPECT_NE(log.find("refused"), std::string::npos);
    EXPECT_EQ(host->count(kHostAutomate) + host->count(kHostBeginEdit), 0);
    EXPECT_EQ(bridge()->getModuleInfo(-1), nullptr);
    EXPECT_EQ(bridge()->getModuleInfo(bridge()->getNumModules()), nullptr);
    ASSERT_GT(bridge()->getNumModules(), 0);
    EXPECT_NE(bridge()->getModuleInfo(0), nullptr);
}

// Value texts: value names for kind 0 from the parameter's minimum in whole steps (a value
// outside the table shows its number), whole numbers for kind 1, "void" without value.
TEST_F(VstEditor, ValueTextsFollowTheKindAndTheValueNames)
{
    createOpen(&rigEntry);
    RigEngine* engine = rigEffectOf(*host)->rigEngine();
    const char* names = nullptr;
    const std::int32_t sw = engine->indexOf(kSwitch);
    const std::int32_t count = engine->getParameterValueStrings(sw, &names, false);
    ASSERT_EQ(count, 2);
    struct Case {
        const char* what;
        std::int32_t parameter;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"the first name", sw, 0.0f, names},
        {"the second name", sw, 1.0f, names + 32},
        {"a fraction keeps its whole step", sw, 1.7f, names + 32},
        {"past the table", sw, 5.0f, "5"},
        {"below the table", sw, -1.0f, "-1"},
        {"not a number", sw, std::nanf(""), names},
        {"kind 1 truncates", engine->indexOf(kLevel), 2.9f, "2"},
        {"kind 1 below zero", engine->indexOf(kGain), -2.9f, "-2"},
    };
    for (const Case& c : cases) {
        char text[64] = {};
        bridge()->getParameterValueText(c.parameter, &c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.what;
    }
    char text[64] = {};
    bridge()->getParameterValueText(bridge()->getNumParameters() + 3, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "void");
    // Without a value given, the engine's.
    bridge()->getParameterValueText(sw, nullptr, text, sizeof text);
    EXPECT_STREQ(text, names + 32 * static_cast<std::int32_t>(engine->getParameterValue(sw, false)));
    // A short buffer is cut, still terminated.
    char shortText[2] = {'x', 'x'};
    const float value = 1.0f;
    bridge()->getParameterValueText(sw, &value, shortText, sizeof shortText);
    EXPECT_EQ(shortText[1], '\0');
}

// The host's changes reach the controls at once on the editor's thread; from another thread
// only the bridge's flags rise, and the editor's next tick serves them.
TEST_F(VstEditor, HostChangesOffTheEditorThreadWaitForTheNextTick)
{
    createOpen(&rigEntry);
    RigEngine* engine = rigEffectOf(*host)->rigEngine();
    const GS_parameter* record = bridge()->getParamInfo(engine->indexOf(kLevel), false);
    ASSERT_NE(record, nullptr);
    const VstInt32 id = record->publishedIndex;

    host->setParameter(id, 0.2f);
    EXPECT_FALSE(bridge()->hasPendingParameterChanges());
    EXPECT_FLOAT_EQ(engine->getParameterValue(record->ParamID, false), 2.0f);

    std::thread audio([&] { host->setParameter(id, 0.6f); });
    audio.join();
    EXPECT_TRUE(bridge()->hasPendingParameterChanges());
    EXPECT_FLOAT_EQ(engine->getParameterValue(record->ParamID, false), 6.0f);
    captureLog([&] { harness->advance(0.5); });
    EXPECT_FALSE(bridge()->hasPendingParameterChanges());
}

// Host calls keep arriving on another thread while the editor opens and closes: parameter
// changes and program changes, as a host's audio thread sends them (the engine names the preset
// while the program loads, as the product's does). A call that found the editor open finishes
// before the bridge goes, and none reaches a bridge that is still being built or already gone
// (the sanitizers see a race or a use after free otherwise).
TEST_F(VstEditor, CloseWaitsForAHostCallInside)
{
    createOpen(&rigEntry);
    RigEngine* engine = rigEffectOf(*host)->rigEngine();
    const GS_parameter* record = bridge()->getParamInfo(engine->indexOf(kLevel), false);
    ASSERT_NE(record, nullptr);
    const VstInt32 id = record->publishedIndex;
    engine->answerProgram = [engine](std::int32_t program, char* name) {
        GS_STD::sprintf(name, 64, "Program %d", program);
        engine->notifyHost(2, 0);
        return true;
    };
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; !stop.load(); ++i) {
            host->setParameter(id, static_cast<float>(i % 10) / 10.0f);
            host->sendMidi({{0xC0, i % 8, 0, 0}});
        }
    });
    for (int i = 0; i < 20; ++i) {
        harness->closeVST2();
        std::int64_t answer = 0;
        harness->openVST2(host->effect(), &answer);
        EXPECT_EQ(answer, 1) << i;
        captureLog([&] { harness->advance(1.0 / 30); });
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(effectOf(*host)->getCurrentProgramName().rfind("Program ", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Presets and state

// The program name at open: "..." and "initialize" make "initialize" the "Presets" list's
// preset (extension "fxp"); a named program leaves the list to the state's preset file.
TEST_F(VstEditor, OpenTakesTheProgramNameIntoThePresetList)
{
    struct Case {
        const char* programName;
        bool initial;
    };
    const Case cases[] = {{"...", true}, {"initialize", true}, {"Cathedral", false}};
    for (const Case& c : cases) {
        create();
        char name[64] = {};
        std::snprintf(name, sizeof name, "%s", c.programName);
        captureLog([&] { host->dispatch(kEffSetProgramName, 0, 0, name); });
        openEditor();
        ModulePresetList* list = presets();
        ASSERT_NE(list, nullptr) << c.programName;
        EXPECT_EQ(list->getCurrentPresetName() == "initialize", c.initial) << c.programName;
        harness->closeVST2();
        captureLog([&] { host.reset(); });
    }
}

// The host's program chunk with "#pgm=Big Hall": the state is loaded, the list's preset becomes
// "Big Hall", and the program-file image the bridge saves carries that name and the state.
TEST_F(VstEditor, ProgramChunkNamesThePresetAndTheProgramFileImage)
{
    createOpen();
    std::string chunk = host->getChunk(false);
    const std::size_t lineEnd = chunk.find('\n');
    ASSERT_EQ(chunk.rfind("#pgm=", 0), 0u);
    ASSERT_NE(lineEnd, std::string::npos);
    chunk = "#pgm=Big Hall" + chunk.substr(lineEnd);
    std::string log = captureLog([&] { EXPECT_EQ(host->setChunk(chunk), 1); });
    ModulePresetList* list = presets();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getCurrentPresetName(), "Big Hall") << log;

    std::vector<std::uint8_t> image;
    log = captureLog([&] { image = bridge()->getStateInfo(); });
    ASSERT_GT(image.size(), 60u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "CcnK");
    EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 12), "FPCh");
    EXPECT_STREQ(reinterpret_cast<const char*>(image.data() + 28), "Big Hall");
    const std::uint32_t stateSize = (std::uint32_t{image[56]} << 24) | (std::uint32_t{image[57]} << 16) |
                                    (std::uint32_t{image[58]} << 8) | image[59];
    EXPECT_EQ(image.size(), stateSize + 60u);
}

// A preset the editor loads becomes the effect's program name, which the host reads.
TEST_F(VstEditor, EditorPresetsBecomeTheProgramName)
{
    createOpen();
    captureLog([&] { bridge()->nativePresetChanged("Plate 2"); });
    EXPECT_EQ(host->text(kEffGetProgramName).text, "Plate 2");
}

// A state from the editor goes to the engine whole and the host reads names and values again;
// a missing state is refused with a log line.
TEST_F(VstEditor, EditorStatesReachTheEngine)
{
    createOpen();
    const std::string state = host->getChunk(true);
    host->clearCalls();
    captureLog([&] { bridge()->setStateInfo(state.data(), state.size(), "Presets"); });
    EXPECT_GE(host->count(kHostUpdateDisplay), 1);

    host->clearCalls();
    const std::string log = captureLog([&] { bridge()->setStateInfo(nullptr, 10, "Presets"); });
    EXPECT_NE(log.find("GS_VST_View_Interface::setStateInfo: a state of 10 bytes refused"), std::string::npos);
    EXPECT_EQ(host->count(kHostUpdateDisplay), 0);
}

// ---------------------------------------------------------------------------------------------
// In a host's X11 window

// The editor opened by a host into its X11 window on a virtual display of the test's own.
class VstEditorX11 : public VstEditor {
protected:
    void SetUp() override
    {
        GS_SKIP_WITHOUT_XVFB(display);
        VstEditor::SetUp();
        displayName.emplace("DISPLAY", display.name());
        x11Host.emplace(display.name());
        ASSERT_TRUE(x11Host->ok());
        parent = x11Host->makeParent(1400, 800);
        create();
    }

    void TearDown() override
    {
        if (host) captureLog([&] { host->dispatch(kEffEditClose); });
        if (display.running()) VstEditor::TearDown();
    }

    VstIntPtr openIn(std::uint32_t window)
    {
        VstIntPtr answer = 0;
        captureLog([&] {
            answer = host->dispatch(kEffEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t{window}));
            // The editor's frame timer ticks first a little after opening.
            harness->advance(0.31);
        });
        return answer;
    }

    // A few frames of the host's idle, the editor's frame timer running between them.
    void idleFrames(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            harness->advance(1.0 / 30);
            captureLog([&] { host->dispatch(kEffEditIdle); });
        }
    }

    std::uint32_t child() const { return editor()->getX11Embedding()->presenter().window(); }

    // The first pixel where the display's picture of the editor differs from its window's
    // surface; empty when none.
    std::string differenceFromSurface()
    {
        const gs::plat::appkit::Window& window = *editor()->getX11Window();
        editor()->getX11Embedding()->presenter().waitUntilShown();
        const int w = window.surfaceWidth();
        const int h = window.surfaceHeight();
        const std::vector<std::uint32_t> shown =
            x11Host->pixels(child(), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        if (shown.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return "no pixels read back";
        const std::vector<std::uint8_t>& s = window.surface();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const std::uint32_t want = (std::uint32_t{s[i * 4]} << 16) | (std::uint32_t{s[i * 4 + 1]} << 8) | s[i * 4 + 2];
            if (shown[i] != want) {
                return "pixel (" + std::to_string(i % static_cast<std::size_t>(w)) + ", " +
                       std::to_string(i / static_cast<std::size_t>(w)) + ") differs";
            }
        }
        return {};
    }

    XvfbDisplay display{XvfbDisplay::Options{"1600x1000x24", {}}};
    std::optional<ScopedEnv> displayName;
    std::optional<X11TestHost> x11Host;
    std::uint32_t parent = 0;
};

// The host's window takes the editor at the skin's size, and the display shows what the editor
// draws; the rectangle is the same before and after opening.
TEST_F(VstEditorX11, OpensInTheHostsWindowAndShowsTheEditor)
{
    ERect* rect = nullptr;
    host->dispatch(kEffEditGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 1200);
    EXPECT_EQ(rect->bottom - rect->top, 600);
    ASSERT_EQ(openIn(parent), 1);
    host->dispatch(kEffEditGetRect, 0, 0, &rect);
    EXPECT_EQ(rect->right - rect->left, 1200);
    EXPECT_EQ(rect->bottom - rect->top, 600);
    ASSERT_NE(editor()->getX11Embedding(), nullptr);
    EXPECT_EQ(x11Host->size(child()), std::make_pair(1200, 600));
    EXPECT_EQ(editor()->getView()->window(), editor()->getX11Window());
    idleFrames(3);
    const std::vector<std::uint8_t>& surface = editor()->getX11Window()->surface();
    EXPECT_TRUE(std::any_of(surface.begin(), surface.end(), [](std::uint8_t b) { return b != 255; }))
        << "the editor drew nothing";
    EXPECT_EQ(differenceFromSurface(), "");

    // A host's parameter change is drawn and shown at the next idle.
    GS_AudioMan* engine = effectOf(*host)->getEngine();
    const std::int32_t feedbackIndex = engine->getParameterIndex("FDN", "FB");
    ASSERT_GE(feedbackIndex, 0);
    const GS_parameter* feedbackRecord = engine->getParamInfo(feedbackIndex, false);
    VstInt32 feedback = -1;
    for (VstInt32 i = 0; i < host->effect()->numParams && feedback < 0; ++i)
        if (engine->getParamInfo(i, true) == feedbackRecord) feedback = i;
    ASSERT_GE(feedback, 0);
    const std::vector<std::uint8_t> before = surface;
    for (const float value : {0.0f, 1.0f}) {
        host->effect()->setParameter(host->effect(), feedback, value);
        idleFrames(2);
        EXPECT_EQ(engine->getParameterValue(feedbackIndex, false), value * 100) << value;
        EXPECT_EQ(differenceFromSurface(), "") << value;
    }
    EXPECT_NE(before, editor()->getX11Window()->surface()) << "the knob was not drawn again";
}

// A press and a drag upwards on the feedback knob in the X11 window turn it: the engine's value
// moves and the host hears the edit as automation.
TEST_F(VstEditorX11, DragOnTheKnobInTheXWindowReachesTheHost)
{
    ASSERT_EQ(openIn(parent), 1);
    idleFrames(2);
    GS_ViewMan* viewMan = editor()->getViewMan();
    auto* knob = dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), "FB Knob"));
    ASSERT_NE(knob, nullptr);
    // The editor's points from the top left are the X window's pixels at one pixel a point.
    const GS_Rect* bounds = knob->getBounds();
    const float scale = viewMan->getGUIScale();
    const vec2 origin = viewMan->getViewOrigin();
    const auto x = static_cast<std::int16_t>(bounds->x * scale + origin.x + bounds->width * scale / 2);
    const auto y = static_cast<std::int16_t>(bounds->y * scale + origin.y + bounds->height * scale / 2);
    GS_AudioMan* engine = effectOf(*host)->getEngine();
    const std::int32_t feedback = engine->getParameterIndex("FDN", "FB");
    const float before = engine->getParameterValue(feedback, false);
    host->clearCalls();

    const auto pointer = [&](std::uint8_t type, std::uint8_t button, std::int16_t atY, std::uint16_t state,
                             std::uint32_t mask) {
        xcb_button_press_event_t event{};
        event.response_type = type;
        event.detail = button;
        event.event = child();
        event.event_x = x;
        event.event_y = atY;
        event.state = state;
        x11Host->sendEvent(child(), mask, reinterpret_cast<const std::uint8_t*>(&event));
        idleFrames(1);
    };
    pointer(XCB_BUTTON_PRESS, 1, y, 0, XCB_EVENT_MASK_BUTTON_PRESS);
    for (int step = 1; step <= 4; ++step)
        pointer(XCB_MOTION_NOTIFY, 0, static_cast<std::int16_t>(y - step * 10), XCB_BUTTON_MASK_1, XCB_EVENT_MASK_POINTER_MOTION);
    pointer(XCB_BUTTON_RELEASE, 1, static_cast<std::int16_t>(y - 40), XCB_BUTTON_MASK_1, XCB_EVENT_MASK_BUTTON_RELEASE);

    EXPECT_GT(engine->getParameterValue(feedback, false), before);
    EXPECT_GT(host->count(kHostAutomate), 0);
    EXPECT_EQ(differenceFromSurface(), "");
}

// A skin switch's new size reaches the host and the editor's X11 window.
TEST_F(VstEditorX11, SkinSwitchResizesTheChildWindow)
{
    ASSERT_EQ(openIn(parent), 1);
    idleFrames(1);
    host->clearCalls();
    captureLog([&] { bridge()->resizeView(1080, 540); });
    const auto sizes = host->callsOf(kHostSizeWindow);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().index, 1080);
    EXPECT_EQ(sizes.back().value, 540);
    EXPECT_EQ(x11Host->size(child()), std::make_pair(1080, 540));
    EXPECT_EQ(editor()->getX11Window()->surfaceWidth(), 1080);
    idleFrames(2);
    EXPECT_EQ(differenceFromSurface(), "");
}

// Close takes the child window away and leaves nothing open; the editor opens again.
TEST_F(VstEditorX11, CloseRemovesTheWindowAndReopens)
{
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(openIn(parent), 1) << round;
        idleFrames(1);
        const std::uint32_t window = child();
        captureLog([&] { host->dispatch(kEffEditClose); });
        EXPECT_FALSE(editor()->isOpen());
        EXPECT_EQ(editor()->getX11Window(), nullptr);
        x11Host->sync();
        EXPECT_EQ(x11Host->size(window), std::make_pair(0, 0)) << round;
    }
}

// A stale window id is refused with nothing built; a host window destroyed under the open
// editor leaves idle and close working.
TEST_F(VstEditorX11, StaleAndVanishingHostWindows)
{
    const std::uint32_t stale = x11Host->makeParent(300, 200);
    x11Host->destroy(stale);
    x11Host->sync();
    VstIntPtr answer = -1;
    const std::string log =
        captureLog([&] { answer = host->dispatch(kEffEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t{stale})); });
    EXPECT_EQ(answer, 0);
    EXPECT_NE(log.find("refused the parent window"), std::string::npos) << log;
    EXPECT_NE(log.find("GS_VST_Editor::open: the X11 window"), std::string::npos) << log;
    EXPECT_EQ(editor()->getViewInterface(), nullptr);
    EXPECT_EQ(editor()->getX11Window(), nullptr);

    ASSERT_EQ(openIn(parent), 1);
    idleFrames(1);
    x11Host->destroy(parent);
    x11Host->sync();
    idleFrames(3);
    EXPECT_FALSE(editor()->getX11Embedding()->isOpen());
    EXPECT_TRUE(editor()->isOpen());
    captureLog([&] { host->dispatch(kEffEditClose); });
    EXPECT_FALSE(editor()->isOpen());
}

}  // namespace
