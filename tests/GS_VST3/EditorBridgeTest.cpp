// The VST 3 plug view as a host drives it: attached into a headless window with the product's
// skin, sized through the host's frame, driven by keys and parameter changes both ways, taken
// down in its order, and refusing what it cannot show.

#include "GS_View/Host/GS_CocoaView.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/graphics/ImageIO.h"
#include "platform/runloop/RunLoop.h"
#include "platform/vst3/PlugView.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/BrowserReopen.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModelCodeUndo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;
using gs::test::EditorHarness;
using gs::test::Vst3Rig;

// The harness (sandbox, screen, clock) first, then the instance; the product's skin in the
// sandbox's Scripts folder; one view from createView with the host's frame set.
class Vst3Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.sandbox().ready());
        std::filesystem::copy_file(gs::test::productScriptPath(),
                                   harness.sandbox().scriptsFolder() / "Quorivane.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        rig = std::make_unique<Vst3Rig>();
        captureLog([&] { plugView = rig->controller()->createView("editor"); });
        ASSERT_NE(plugView, nullptr);
        view = rig->processor().getView();
        plugView->setFrame(frame.get());
    }

    void TearDown() override
    {
        // The preset database an attached editor opened scans on a thread of its own and logs
        // as it goes; settled here, it cannot write into a later test's captured log.
        if (plugView != nullptr && view->isAttached()) {
            EXPECT_TRUE(harness.settlePresetDatabase(view));
        }
        harness.removeVST3();
        if (plugView != nullptr) captureLog([&] { plugView->release(); });
        rig.reset();  // the rig keeps its own log
    }

    tresult attach()
    {
        std::int32_t result = -100;
        log = harness.attachVST3(plugView, &result);
        return result;
    }

    // The first port of `control` bound to a parameter; -1 when none.
    static std::int32_t boundPort(GS_ViewControl* control)
    {
        for (std::int32_t i = 0; i < 16 && control->getPortDescriptor(i) != nullptr; ++i)
            if (control->getParamInfo(i) != nullptr) return i;
        return -1;
    }

    ParamID feedbackId() const { return static_cast<ParamID>(rig->publishedIndexOf("Feedback")); }
    std::int32_t feedbackIndex() const { return rig->internalIndexOf("FDN", "FB"); }

    EditorHarness harness;
    std::unique_ptr<Vst3Rig> rig;
    gs::vst3host::Owned<PlugFrameRecorder> frame{new PlugFrameRecorder()};
    IPlugView* plugView = nullptr;
    GS_VST3_ViewInterface* view = nullptr;
    std::string log;
};

TEST_F(Vst3Editor, AttachBuildsTheEditorAndSizesTheHostFrame)
{
    EXPECT_EQ(view->getRefCount(), 2);  // the controller's and the host's
    EXPECT_EQ(plugView->isPlatformTypeSupported("NSView"), kResultTrue);
    EXPECT_EQ(plugView->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    for (const char* type : {"HWND", "nsview", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(plugView->isPlatformTypeSupported(type), kResultFalse) << (type != nullptr ? type : "null");

    ASSERT_EQ(attach(), kResultOk) << log;
    EXPECT_TRUE(view->isAttached());
    ASSERT_NE(view->getCocoaView(), nullptr);
    EXPECT_EQ(view->getNativeHandle(), static_cast<void*>(static_cast<gs::plat::appkit::View*>(view->getCocoaView())));
    EXPECT_EQ(view->getCocoaView()->getViewMan(), view->getCocoaViewMan());
    EXPECT_EQ(view->getViewMan(), view->getCocoaViewMan());  // the view manager bound the bridge

    // The host's frame is told the skin's size once, and the host view takes it.
    ASSERT_EQ(frame->resizes.size(), 1u);
    EXPECT_EQ(frame->resizes[0].view, plugView);
    EXPECT_EQ(frame->resizes[0].size.left, 0);
    EXPECT_EQ(frame->resizes[0].size.top, 0);
    EXPECT_EQ(frame->resizes[0].size.right, 1200);
    EXPECT_EQ(frame->resizes[0].size.bottom, 600);
    EXPECT_EQ(view->getCocoaView()->frame().width, 1200);
    EXPECT_EQ(view->getCocoaView()->frame().height, 600);

    // The tables are the engine's, and the product's skin is up.
    EXPECT_EQ(view->getNumParameters(), rig->engine().getNumParametersOfKind(0));
    EXPECT_EQ(view->getNumAutomatable(), rig->published());
    const GS_parameter* byHost = view->getParamInfo(static_cast<std::int32_t>(feedbackId()), true);
    ASSERT_NE(byHost, nullptr);
    EXPECT_EQ(byHost->ParamID, feedbackIndex());
    EXPECT_NE(harness.control("FB Knob"), nullptr);
    EXPECT_GT(harness.displayIfNeeded(), 0);
}

// An editor that opens at another scale than the default (kept in the state) tells the host's
// frame its size once too: the one it keeps, not each step of its start.
TEST_F(Vst3Editor, AttachAtAKeptScaleSizesTheHostFrameOnce)
{
    GS_AudioMan& engine = rig->engine();
    engine.setParameterValue(engine.getParameterIndex("PCore", "GScale"), false, 10.0f);  // 200 %
    ASSERT_EQ(attach(), kResultOk) << log;
    ASSERT_EQ(frame->resizes.size(), 1u);
    EXPECT_EQ(frame->resizes[0].size.right, 2400);
    EXPECT_EQ(frame->resizes[0].size.bottom, 1200);
}

// A foreign handle or platform type, or a second attach, builds nothing and leaves the view
// as it was.
TEST_F(Vst3Editor, RefusedParentsBuildNothing)
{
    harness.openWindow(1200, 600);
    int notAView = 0;
    struct Case {
        const char* what;
        void* parent;
        const char* type;
        const char* line;
    };
    const Case cases[] = {
        {"X11 type, a frame without a run loop", harness.window()->contentView(), "X11EmbedWindowID", "the host's frame offers no run loop"},
        {"another type", harness.window()->contentView(), "HWND", "platform type 'HWND' is not supported"},
        {"unknown handle", &notAView, "NSView", "parent is not a supported view"},
        {"an X11 window id", reinterpret_cast<void*>(std::uintptr_t{0x3a00007}), "NSView", "parent is not a supported view"},
        {"no parent", nullptr, "NSView", "parent is not a supported view"},
        {"no type", harness.window()->contentView(), nullptr, "platform type '(none)' is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tresult result = kResultOk;
        const std::string refusal = captureLog([&] { result = plugView->attached(c.parent, c.type); });
        EXPECT_EQ(result, kResultFalse);
        EXPECT_NE(refusal.find(c.line), std::string::npos) << refusal;
        EXPECT_FALSE(view->isAttached());
        EXPECT_EQ(view->getCocoaView(), nullptr);
        EXPECT_EQ(view->getCocoaViewMan(), nullptr);
        EXPECT_TRUE(harness.window()->contentView()->subviews().empty());
        EXPECT_TRUE(frame->resizes.empty());
    }

    // Attached twice: the second is refused and the first editor stays the one shown.
    ASSERT_EQ(attach(), kResultOk) << log;
    GS_Quorivane_Coco2View* first = view->getCocoaView();
    tresult again = kResultOk;
    const std::string refusal = captureLog([&] { again = plugView->attached(harness.window()->contentView(), "NSView"); });
    EXPECT_EQ(again, kResultFalse);
    EXPECT_NE(refusal.find("GS_VST3_ViewInterface::attached: already attached"), std::string::npos) << refusal;
    EXPECT_EQ(view->getCocoaView(), first);
    EXPECT_EQ(harness.window()->contentView()->subviews().size(), 1u);
    EXPECT_EQ(frame->resizes.size(), 1u);
}

// Editor close: the view manager is unbound from the view, the preset lists and the view
// manager go, the view goes last, and the bridge stays for the next attach.
TEST_F(Vst3Editor, RemovedTearsDownInOrderAndKeepsTheBridge)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    ASSERT_TRUE(harness.settlePresetDatabase(view));  // its scan logs nothing into what follows
    const std::string closing = harness.removeVST3();
    EXPECT_EQ(closing.find("but there is no cocoaview"), std::string::npos);
    EXPECT_FALSE(view->isAttached());
    EXPECT_EQ(view->getCocoaView(), nullptr);
    EXPECT_EQ(view->getCocoaViewMan(), nullptr);
    EXPECT_EQ(view->findModulePresetList("Presets"), nullptr);
    EXPECT_TRUE(harness.window()->contentView()->subviews().empty());
    EXPECT_EQ(view->getRefCount(), 2);

    EXPECT_EQ(captureLog([&] { EXPECT_EQ(plugView->removed(), kResultOk); }),
              "but there is no cocoaview\n");

    // The next attach builds everything again over the same bridge.
    ASSERT_EQ(attach(), kResultOk) << log;
    EXPECT_NE(view->getCocoaView(), nullptr);
    EXPECT_EQ(view->getNumParameters(), rig->engine().getNumParametersOfKind(0));
    EXPECT_NE(harness.control("FB Knob"), nullptr);
    std::string sizes;
    for (const auto& r : frame->resizes) sizes += std::to_string(r.size.right) + "x" + std::to_string(r.size.bottom) + " ";
    EXPECT_EQ(frame->resizes.size(), 2u) << sizes << "\n" << log;
}

// An open editor asks the host for a new size only when it differs from the one the host was
// last asked for or gave: a scale that settles again to the same size asks nothing.
TEST_F(Vst3Editor, TheHostIsAskedOnlyForSizesItDoesNotHave)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    ASSERT_EQ(frame->resizes.size(), 1u);
    GS_ViewMan* viewMan = view->getCocoaViewMan();
    const auto scaleTo = [&](float scale) { captureLog([&] { viewMan->setGUIScale(scale); }); };
    scaleTo(1);
    EXPECT_EQ(frame->resizes.size(), 1u);
    scaleTo(2);
    ASSERT_EQ(frame->resizes.size(), 2u);
    EXPECT_EQ(frame->resizes[1].size.right, 2400);
    scaleTo(2);
    EXPECT_EQ(frame->resizes.size(), 2u);
    scaleTo(1);
    ASSERT_EQ(frame->resizes.size(), 3u);
    EXPECT_EQ(frame->resizes[2].size.right, 1200);
    // A size the host gave counts as asked for.
    ViewRect given{0, 0, 2400, 1200};
    captureLog([&] { plugView->onSize(&given); });
    scaleTo(2);
    EXPECT_EQ(frame->resizes.size(), 3u);
}

TEST_F(Vst3Editor, SizesAndKeys)
{
    ViewRect size{10, 20, 810, 620};
    EXPECT_EQ(captureLog([&] { EXPECT_EQ(plugView->onSize(&size), kResultOk); }), "");
    ViewRect answered{};
    ASSERT_EQ(plugView->getSize(&answered), kResultOk);
    EXPECT_EQ(answered.left, 10);
    EXPECT_EQ(answered.top, 20);
    EXPECT_EQ(answered.right, 810);
    EXPECT_EQ(answered.bottom, 620);
    EXPECT_EQ(plugView->canResize(), kResultFalse);
    ViewRect odd{0, 0, 3, 100000};
    EXPECT_EQ(plugView->checkSizeConstraint(&odd), kResultOk);
    EXPECT_EQ(odd.right, 3);
    EXPECT_EQ(odd.bottom, 100000);
    EXPECT_EQ(plugView->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(plugView->getSize(nullptr), kInvalidArgument);

    struct Key {
        std::int16_t vst3;
        std::int32_t editor;
    };
    const Key keys[] = {
        {145, 65}, {128, 48}, {137, 57}, {4, 13},  {6, 27},  {7, 32},  {11, 28}, {12, 30}, {13, 29},
        {14, 31},  {40, 103}, {41, 99},  {42, 115}, {43, 105}, {44, 104}, {1, 0},  {45, 0},  {70, 0},
        {71, 0},   {127, 0},  {0, 0},    {0x191, 65},
    };
    for (const Key& k : keys) EXPECT_EQ(GS_VST3_ViewInterface::editorKeyCode(k.vst3), k.editor) << k.vst3;
    struct Modifiers {
        std::int16_t vst3;
        std::uint32_t editor;
    };
    const Modifiers modifiers[] = {
        {0, 0}, {kShiftKey, 1}, {kAlternateKey, 4}, {kCommandKey, 8}, {kControlKey, 2}, {kShiftKey | kCommandKey, 9},
        {kShiftKey | kAlternateKey | kCommandKey | kControlKey, 15},
    };
    for (const Modifiers& m : modifiers) EXPECT_EQ(GS_VST3_ViewInterface::editorModifiers(m.vst3), m.editor) << m.vst3;

    // Without an editor no key is taken; attached, the view manager hears of it.
    EXPECT_EQ(plugView->onKeyDown(0, 4, 0), kResultFalse);
    ASSERT_EQ(attach(), kResultOk) << log;
    captureLog([&] { plugView->onKeyDown(0, 4, kShiftKey | kCommandKey); });
    EXPECT_EQ(plugView->onKeyUp(0, 4, 0), kResultOk);
    EXPECT_EQ(plugView->onWheel(1.0f), kResultOk);
    EXPECT_EQ(plugView->onFocus(1), kResultOk);
}

// A control's move reaches the engine and the host's automation between the gesture's begin
// and end, normalised over the parameter's range.
TEST_F(Vst3Editor, AControlMoveIsAutomatedBetweenBeginAndEnd)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    const std::int32_t fb = feedbackIndex();
    const GS_parameter* record = view->getParamInfo(fb, false);
    ASSERT_NE(record, nullptr);
    const float span = record->maxValue - record->minValue;
    ASSERT_GT(span, 0);

    rig->handler->editCalls.clear();
    view->setParameterGesture(fb, true);
    for (const float fraction : {0.5f, 0.525f, 0.55f, 0.575f, 0.6f}) {
        const float plain = record->minValue + span * fraction;
        view->view_setParameter(fb, &plain);
    }
    view->setParameterGesture(fb, false);
    const auto& calls = rig->handler->editCalls;
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls.front().kind, 'b');
    EXPECT_EQ(calls.back().kind, 'e');
    const double expected[] = {0.5, 0.525, 0.55, 0.575, 0.6};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[i + 1].kind, 'p');
        EXPECT_NEAR(calls[i + 1].value, expected[i], 1e-6);
    }
    for (const auto& call : calls) EXPECT_EQ(call.id, feedbackId());
    EXPECT_NEAR(rig->engine().getParameterValue(fb, false), record->minValue + span * 0.6f, 1e-4);

    // Values beyond the range are clamped for the host; a parameter the host does not see is
    // set without telling it.
    rig->handler->editCalls.clear();
    const float above = record->maxValue + span;
    view->view_setParameter(fb, &above);
    const float below = record->minValue - span;
    view->view_setParameter(fb, &below);
    ASSERT_EQ(rig->handler->editCalls.size(), 2u);
    EXPECT_EQ(rig->handler->editCalls[0].value, 1.0);
    EXPECT_EQ(rig->handler->editCalls[1].value, 0.0);
    rig->handler->editCalls.clear();
    const std::int32_t freq = rig->internalIndexOf("FDN", "Freq");
    const float frequency = view->getParamInfo(freq, false)->minValue;
    view->setParameterGesture(freq, true);
    view->view_setParameter(freq, &frequency);
    view->setParameterGesture(freq, false);
    EXPECT_TRUE(rig->handler->editCalls.empty());
    EXPECT_FLOAT_EQ(rig->engine().getParameterValue(freq, false), frequency);

    // Without a component handler only the engine changes.
    rig->controller()->setComponentHandler(nullptr);
    const float half = record->minValue + span * 0.5f;
    view->setParameterGesture(fb, true);
    view->view_setParameter(fb, &half);
    view->setParameterGesture(fb, false);
    EXPECT_TRUE(rig->handler->editCalls.empty());
    EXPECT_NEAR(rig->engine().getParameterValue(fb, false), half, 1e-4);
}

// Host changes: on the main thread the knob follows at once; from process on another thread
// the controls are untouched until the editor's next tick.
TEST_F(Vst3Editor, HostChangesReachTheKnob)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    GS_ViewControl* knob = harness.control("FB Knob");
    ASSERT_NE(knob, nullptr);
    const std::int32_t port = boundPort(knob);
    ASSERT_GE(port, 0);
    const GS_parameter* record = view->getParamInfo(feedbackIndex(), false);
    ASSERT_NE(record, nullptr);
    const auto plainAt = [&](double normalised) {
        return record->minValue + static_cast<float>(normalised) * (record->maxValue - record->minValue);
    };
    // What the knob keeps for a plain value: the value through the parameter's curve.
    const auto shown = [&](double normalised) { return knob->applyParameterCurve(port, 0, plainAt(normalised)); };

    rig->controller()->setParamNormalized(feedbackId(), 0.2);
    EXPECT_NEAR(knob->getValue(port), shown(0.2), 1e-3);

    std::thread audio([&] {
        rig->changes->add(feedbackId(), 0, 0.7);
        rig->block();
    });
    audio.join();
    EXPECT_NEAR(rig->engine().getParameterValue(feedbackIndex(), false), plainAt(0.7), 1e-3);
    EXPECT_NEAR(knob->getValue(port), shown(0.2), 1e-3);  // not touched from the audio thread
    EXPECT_TRUE(view->hasPendingParameterChanges());
    harness.advance(0.5);
    EXPECT_NEAR(knob->getValue(port), shown(0.7), 1e-3);
    EXPECT_FALSE(view->hasPendingParameterChanges());

    // Detached, host changes are dropped; the next attach shows the engine's value.
    harness.removeVST3();
    rig->controller()->setParamNormalized(feedbackId(), 0.4);
    ASSERT_EQ(attach(), kResultOk) << log;
    knob = harness.control("FB Knob");
    ASSERT_NE(knob, nullptr);
    harness.advance(0.5);
    EXPECT_NEAR(knob->getValue(boundPort(knob)), knob->applyParameterCurve(boundPort(knob), 0, plainAt(0.4)), 1e-3);
}

// The preset file name in "PCore" "PFile" goes to the "Presets" list split at its last dot.
TEST_F(Vst3Editor, PresetChangesReachThePresetList)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    ASSERT_TRUE(harness.settlePresetDatabase(view));  // its scan logs nothing into what follows
    // The preset lists' own subsystem is not in this build: a factory stands in for it.
    auto previous = GS_PresetManager::instance().setListFactory(
        [](GS_ViewMan* viewMan, const char* moduleName, const char*, std::int32_t kind, std::uint64_t) {
            return new ModulePresetList(viewMan, moduleName, kind);
        });
    if (view->findModulePresetList("Presets") == nullptr)
        captureLog([&] { view->openPresetManager("Presets", "Presets", 0, 0); });
    GS_PresetManager::instance().setListFactory(std::move(previous));
    ModulePresetList* list = view->findModulePresetList("Presets");
    ASSERT_NE(list, nullptr);
    const GS_parameter* file = view->findParameter("PCore", "PFile");
    ASSERT_NE(file, nullptr);
    std::string text = "a.b.qvp";
    text.resize(static_cast<std::size_t>(file->maxValue), '\0');
    rig->engine().setParameterValueComplex(file->ParamID, text.data(), static_cast<std::int32_t>(text.size()));
    captureLog([&] { view->presentPresetChanged(); });
    EXPECT_TRUE(list->isPresetPending());
    captureLog([&] { list->applyPendingPreset(); });
    EXPECT_EQ(list->getCurrentPresetName(), "a.b");

    // Too short to name a preset: nothing is handed over.
    ASSERT_FALSE(list->isPresetPending());
    std::string shortName = "a.qv";
    shortName.resize(static_cast<std::size_t>(file->maxValue), '\0');
    rig->engine().setParameterValueComplex(file->ParamID, shortName.data(), static_cast<std::int32_t>(shortName.size()));
    captureLog([&] { view->presentPresetChanged(); });
    EXPECT_FALSE(list->isPresetPending());

    // The removed editor's lists are gone, and a change then reaches nothing.
    harness.removeVST3();
    EXPECT_EQ(captureLog([&] { view->presentPresetChanged(); }), "");
}

// Reference counting: createView hands out one object; the last release removes the editor,
// releases the host's frame once and destroys the bridge.
TEST_F(Vst3Editor, TheLastReleaseTearsDownAndReleasesTheFrameOnce)
{
    EXPECT_EQ(frame->getRefCount(), 2);  // ours and the view's
    IPlugView* again = nullptr;
    captureLog([&] { again = rig->controller()->createView("Editor"); });
    EXPECT_EQ(again, plugView);
    EXPECT_EQ(view->getRefCount(), 3);
    again->release();

    // Setting the same frame again keeps one reference; another frame swaps it.
    plugView->setFrame(frame.get());
    EXPECT_EQ(frame->getRefCount(), 2);
    gs::vst3host::Owned<PlugFrameRecorder> other{new PlugFrameRecorder()};
    plugView->setFrame(other.get());
    EXPECT_EQ(frame->getRefCount(), 1);
    EXPECT_EQ(other->getRefCount(), 2);
    plugView->setFrame(frame.get());
    EXPECT_EQ(other->getRefCount(), 1);

    // Attached without the harness knowing: the host releases without removing first, and the
    // controller's reference goes last.
    harness.openWindow(1200, 600);
    ASSERT_EQ(captureLog([&] { EXPECT_EQ(plugView->attached(harness.window()->contentView(), "NSView"), kResultOk); })
                  .find("already attached"),
              std::string::npos);
    captureLog([&] { plugView->release(); });
    plugView = nullptr;
    EXPECT_TRUE(view->isAttached());
    const std::int32_t timersBefore = gs::plat::RunLoop::current()->timerCount();
    rig.reset();  // the controller's release is the last; the rig keeps its own log
    EXPECT_EQ(frame->getRefCount(), 1);
    EXPECT_LT(gs::plat::RunLoop::current()->timerCount(), timersBefore);
    EXPECT_TRUE(harness.window()->contentView()->subviews().empty());
}

// Opening and closing the editor many times in one process leaves no timer behind (and, under
// the address sanitizer, no leak).
TEST_F(Vst3Editor, FiftyOpenAndCloseCyclesLeaveNothingBehind)
{
    const std::int32_t timers = gs::plat::RunLoop::current()->timerCount();
    for (int i = 0; i < 50; ++i) {
        IPlugView* cycle = nullptr;
        captureLog([&] { cycle = rig->controller()->createView("editor"); });
        ASSERT_EQ(cycle, plugView);
        std::int32_t result = -1;
        log = harness.attachVST3(cycle, &result);
        ASSERT_EQ(result, kResultOk) << log;
        harness.advance(0.1);
        harness.displayIfNeeded();
        harness.removeVST3();
        captureLog([&] { cycle->release(); });
        ASSERT_EQ(gs::plat::RunLoop::current()->timerCount(), timers) << "cycle " << i;
    }
    EXPECT_EQ(view->getRefCount(), 2);
    EXPECT_EQ(frame->resizes.size(), 50u);
}

// The snapshot: the view attaches itself headless and writes its picture at both scales.
TEST_F(Vst3Editor, SnapshotWritesThePictureAtBothScales)
{
    auto* snapshot = static_cast<IHeadlessSnapshot*>(nullptr);
    ASSERT_EQ(plugView->queryInterface(IHeadlessSnapshot::iid.data(), reinterpret_cast<void**>(&snapshot)), kResultOk);
    const auto folder = harness.sandbox().scratch();
    struct Case {
        double scale;
        int width;
        int height;
    };
    for (const Case& c : {Case{1, 1200, 600}, Case{2, 2400, 1200}}) {
        std::string name = "editor-";
        name += std::to_string(static_cast<int>(c.scale));
        name += "x.png";
        const auto path = folder / name;
        tresult result = kResultFalse;
        const std::string written = captureLog([&] { result = snapshot->writeSnapshot(c.scale, path.c_str()); });
        ASSERT_EQ(result, kResultOk) << written;
        const auto image = gs::plat::imageio::decodePNG(path.string());
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));
        EXPECT_FALSE(view->isAttached());
    }
    // Refused: a scale other than 1 or 2, no path, a folder that does not exist, and while a
    // host has the view attached.
    for (const auto& [scale, path] : std::initializer_list<std::pair<double, std::string>>{
             {3, (folder / "x.png").string()}, {1, ""}, {1, (folder / "missing" / "x.png").string()}}) {
        tresult result = kResultOk;
        captureLog([&, scale = scale, &path = path] { result = snapshot->writeSnapshot(scale, path.c_str()); });
        EXPECT_EQ(result, kResultFalse) << scale << " " << path;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    ASSERT_EQ(attach(), kResultOk) << log;
    // The preset database's scan logs from its own thread meanwhile: look for the refusal's line.
    const std::string refused =
        captureLog([&] { EXPECT_EQ(snapshot->writeSnapshot(1, (folder / "y.png").c_str()), kResultFalse); });
    EXPECT_NE(refused.find("GS_VST3_ViewInterface::writeSnapshot: the view is attached to a host window\n"), std::string::npos)
        << refused;
    snapshot->release();
}

}  // namespace

namespace {

// Whole-number parameters show the engine's value names, counted from the minimum; a value
// outside the names shows its number instead of reading past them.
TEST_F(Vst3Editor, WholeNumberValuesShowTheirNames)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    const char* names = nullptr;
    const GS_parameter* named = nullptr;
    std::int32_t count = 0;
    for (std::int32_t p = 0; p < view->getNumParameters() && named == nullptr; ++p) {
        const GS_parameter* record = view->getParamInfo(p, false);
        if (record == nullptr || kindOf(*record) != k_int) continue;
        count = rig->engine().getParameterValueStrings(p, &names, false);
        if (names != nullptr && count > 1) named = record;
    }
    if (named == nullptr) GTEST_SKIP() << "the product has no parameter with value names";
    const std::int32_t p = named->ParamID;
    char text[64];
    const auto textOf = [&](float value) {
        view->getParameterValueText(p, &value, text, sizeof text);
        return std::string(text);
    };
    EXPECT_EQ(textOf(named->minValue), std::string(names, strnlen(names, 32)));
    EXPECT_EQ(textOf(named->minValue + 0.6f), std::string(names + 32, strnlen(names + 32, 32)));
    const float beyond = std::trunc(named->minValue) + static_cast<float>(count) + 3;
    EXPECT_EQ(textOf(beyond), std::to_string(static_cast<int>(beyond)));
    EXPECT_EQ(textOf(named->minValue - 5), std::to_string(static_cast<int>(std::floor(named->minValue - 5 + 0.5f))));
    // The current value, through the value cell, rounded.
    view->getParameterValueText(p, nullptr, text, sizeof text);
    EXPECT_STRNE(text, "void");
    // No record: the shared rule's "void".
    view->getParameterValueText(view->getNumParameters() + 5, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "void");
}

}  // namespace

namespace {

// Changes made inside the engine reach the attached editor: a published parameter through the
// host's way, an unpublished one by its index.
TEST_F(Vst3Editor, EngineChangesReachTheAttachedKnobs)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    struct Case {
        const char* knob;
        const char* parameter;
    };
    for (const Case& c : {Case{"FB Knob", "FB"}, Case{"Freq Knob", "Freq"}}) {
        SCOPED_TRACE(c.knob);
        GS_ViewControl* knob = harness.control(c.knob);
        ASSERT_NE(knob, nullptr);
        const std::int32_t port = boundPort(knob);
        ASSERT_GE(port, 0);
        const std::int32_t index = rig->internalIndexOf("FDN", c.parameter);
        const GS_parameter* record = view->getParamInfo(index, false);
        ASSERT_NE(record, nullptr);
        const float value = record->minValue + 0.3f * (record->maxValue - record->minValue);
        rig->engine().setParameterValue(index, false, value);
        captureLog([&] { GS_VST3_Processor::hostCallback(1, index, &rig->processor()); });
        EXPECT_NEAR(knob->getValue(port), knob->applyParameterCurve(port, 0, rig->engine().getParameterValue(index, false)),
                    1e-3);
    }
}

}  // namespace

namespace {

// A drag on the feedback knob through the host's window is one automated gesture: begin, the
// press's own value and one normalised value per pointer step, end; the engine keeps the last.
TEST_F(Vst3Editor, DraggingTheFeedbackKnobIsOneAutomatedGesture)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    // A host paints the editor before anyone can point at it, and the first paint finishes the
    // script's timed set-up, during which presses are refused.
    harness.displayIfNeeded();
    const vec2 centre = harness.controlCentre("FB Knob");
    ASSERT_GE(centre.x, 0);
    rig->handler->editCalls.clear();
    const std::string dragLog = captureLog([&] { harness.dragPath(centre, {centre.x, centre.y - 20}, 4, 0.2); });

    const auto& calls = rig->handler->editCalls;
    ASSERT_EQ(calls.size(), 7u) << dragLog;
    EXPECT_EQ(calls.front().kind, 'b');
    EXPECT_EQ(calls.back().kind, 'e');
    const double expected[] = {0.5, 0.525, 0.55, 0.575, 0.6};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[i + 1].kind, 'p');
        EXPECT_NEAR(calls[i + 1].value, expected[i], 1e-4);
    }
    for (const auto& call : calls) EXPECT_EQ(call.id, feedbackId());
    const GS_parameter* record = view->getParamInfo(feedbackIndex(), false);
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(rig->engine().getParameterValue(feedbackIndex(), false),
                record->minValue + (record->maxValue - record->minValue) * 0.6f, 1e-3);
}

// The skin's push-only "Random Model" button through the host's window: the press draws a new
// model in the engine (the host hears one automated gesture on the button's parameter), the
// model-code label shows the new code at the next tick, and the button falls back to 0 after
// its three ticks.
TEST_F(Vst3Editor, RandomModelDrawsANewCodeThatTheLabelShows)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    harness.displayIfNeeded();
    auto* label = dynamic_cast<GS_View_Label*>(harness.control("Model Code"));
    ASSERT_NE(label, nullptr);
    const std::int32_t params = rig->engine().getParameterIndex("FDN", "Params");
    const std::int32_t rnd = rig->engine().getParameterIndex("FDN", "Rnd");
    const auto code = [&] { return std::string(static_cast<const char*>(rig->engine().getParameterValueComplex(params))); };
    const std::string before = code();
    EXPECT_STREQ(label->getText(), before.c_str());

    const vec2 centre = harness.controlCentre("Random Model");
    ASSERT_GE(centre.x, 0);
    const std::string clickLog = captureLog([&] { harness.click(centre); });
    EXPECT_NE(clickLog.find("GS_DelayNetWorks random Model"), std::string::npos) << clickLog;
    EXPECT_EQ(rig->engine().getParameterValue(rnd, false), 1);
    const std::string after = code();
    EXPECT_NE(after, before);

    captureLog([&] {
        harness.advance(0.05);
        harness.displayIfNeeded();
    });
    EXPECT_STREQ(label->getText(), after.c_str());
    captureLog([&] { harness.advance(0.5); });
    EXPECT_EQ(rig->engine().getParameterValue(rnd, false), 0);
}

// A typed code and a drawn one are undo steps of their own in the plug view too.
TEST_F(Vst3Editor, TypedAndDrawnCodesAreUndoneAndRedoneStepByStep)
{
    ASSERT_EQ(attach(), kResultOk) << log;
    gs::test::playModelCodeUndo(harness, rig->engine());
}

// The browser is found again as it was left when the editor opens anew.
TEST_F(Vst3Editor, AReopenedEditorShowsTheBrowserAsItWasLeft)
{
    gs::test::playBrowserReopen(harness, rig->engine(), [&] {
        if (plugView == nullptr) {
            captureLog([&] { plugView = rig->controller()->createView("editor"); });
            if (plugView == nullptr) return false;
            view = rig->processor().getView();
            plugView->setFrame(frame.get());
        }
        return attach() == kResultOk;
    }, [&] {
        harness.removeVST3();
        captureLog([&] { plugView->release(); });
        plugView = nullptr;
    });
}

// An editor opens, runs a while and closes without filling the host's standard error, and
// writes nothing to its standard output. What a first open in the process says once (the
// machine's missing preset folder, preferences the product does not hold) is not said again.
TEST_F(Vst3Editor, AnEditorOpensAndClosesQuietly)
{
    const auto openRunClose = [&] {
        if (plugView == nullptr) {
            captureLog([&] { plugView = rig->controller()->createView("editor"); });
            plugView->setFrame(frame.get());
        }
        std::string all;
        const std::string out = gs::test::captureStdout([&] {
            EXPECT_EQ(attach(), kResultOk) << log;
            all += log;
            EXPECT_TRUE(harness.settlePresetDatabase(view));
            all += captureLog([&] {
                for (int i = 0; i < 10; ++i) {
                    harness.advance(0.1);
                    harness.displayIfNeeded();
                }
            });
            all += harness.removeVST3();
        });
        EXPECT_EQ(out, "");
        return all;
    };
    openRunClose();
    const std::string again = openRunClose();
    EXPECT_LE(std::count(again.begin(), again.end(), '\n'), 2) << again;
}

}  // namespace
