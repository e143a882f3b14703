// The editor as a host shows it, end to end: the product engine's editor embedded in a
// headless window the way the VST paths embed it (host view, view manager bound "not
// responsible", set-up, embed), driven by window events and the frame timer on the manual
// clock, and read back as pixels. Each test follows one behaviour across the window system,
// the host view and the view manager; the fine detail of each is tested beside its class.
#include "tests/support/EditorHarness.h"

#include "GS_View/Host/GS_CocoaView.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_ViewControl.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/graphics/ImageIO.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GS_View/Golden.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestProbe.h"
#include "tests/support/PresetListRig.h"

#include "GlimmersetFrame/GS_SpecialFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::captureLog;
using gs::test::contains;
using gs::test::EditorHarness;
using gs::test::TestProbe;

// How often `part` occurs in `text`.
int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A skin of two probes on a dark pane of 400 × 300.
constexpr const char* kProbeScript =
    "COLOUR name='dark' rgba='202020ff'\n"
    "CONTROL type='Pane' name='Main' bounds='0 0 400 300' parent='root' layerMask='ffffffff'\n"
    "PROPERTY control='Main' name='colours' id='0' value='dark'\n"
    "CONTROL type='TestProbe' name='P1' bounds='100 100 50 20' parent='Main' layerMask='ffffffff'\n"
    "CONTROL type='TestProbe' name='P2' bounds='300 200 40 40' parent='Main' layerMask='ffffffff'\n";

// Hears the numbered messages broadcast to the controls.
class ControlListener : public GS_Object {
public:
    ControlListener() { typeMask = 0x800; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kEditorCloses || message == GS_Message::kViewEnteredWindow) heard.push_back(message);
        GS_Object::receiveMessage(sender, message, argument, data);
    }
    std::vector<GS_Message> heard;
};

class EditorHosting : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void TearDown() override { stopProduct(); }

    // The harness at `scale`, the product engine, and (with `script`) the skin in the sandbox.
    void prepare(double scale = 1, const char* script = nullptr)
    {
        startProduct(scale);
        if (script != nullptr) harness->sandbox().writeScript("Quorivane.txt", script);
    }

    // Prepares and opens; answers the embedding's log.
    std::string open(double scale = 1, const char* script = nullptr,
                     const std::function<void(gs::test::HarnessViewMan&)>& beforeEmbed = {})
    {
        prepare(scale, script);
        return harness->open(editorInterface.get(), *engine->getProcessDescription(), beforeEmbed);
    }

    // Opens and shows the first frame, as a host window does before the user can reach it.
    void openShown(const char* script)
    {
        open(1, script);
        captureLog([&] { harness->displayIfNeeded(); });
    }

    TestProbe* probe(const char* name) { return dynamic_cast<TestProbe*>(harness->control(name)); }

    // One frame: the clock moves one frame interval (30 per second), then the window displays.
    std::string frame()
    {
        return captureLog([&] {
            harness->advance(1.0 / 30);
            harness->displayIfNeeded();
        });
    }

    ControlListener listener;  // outlives the editor it listens to
};

// --- 1. set-up ----------------------------------------------------------------------------------

TEST_F(EditorHosting, SetUpBuildsTheFallbackScreenIntoTheWindow)
{
    prepare();
    // No skin anywhere: the editor makes the resource folders in the user's own product folder,
    // never in the machine's, which belong to the installation (a root user could write them).
    for (const auto& folder : {harness->sandbox().scriptsFolder(), harness->sandbox().imagesFolder()})
        std::filesystem::remove_all(folder);
    const std::string log = harness->open(editorInterface.get(), *engine->getProcessDescription());

    EXPECT_TRUE(contains(log, "Installation Issue: No GUI resources"));
    EXPECT_NE(harness->viewMan()->getViewTimer(), nullptr);
    EXPECT_FALSE(contains(log, "could not create pathes"));
    const SFolderNames names{"nolt", "Quorivane", ""};
    const auto user = SFindPluginDirectory(SDirectoryType::ProductSupport, kUserDomain, &names, SDirectoryMode::AllowMissing);
    ASSERT_TRUE(user);
    for (const char* folder : {"Scripts", "Images", "Fonts"})
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(user->string()) / folder)) << folder;
    EXPECT_FALSE(std::filesystem::exists(harness->sandbox().scriptsFolder()));
    EXPECT_FALSE(std::filesystem::exists(harness->sandbox().imagesFolder()));

    const GS_Rect& rect = harness->editorRect();
    ASSERT_GT(rect.width, 0);
    ASSERT_GT(rect.height, 0);
    // The view sits at (0, 0) of the window's content view with the editor's size.
    ak::View* view = harness->hostView();
    EXPECT_EQ(view->superview(), harness->window()->contentView());
    EXPECT_EQ(view->frame(), (ak::Rect{0, 0, rect.width, rect.height}));
    EXPECT_EQ(harness->view()->getViewMan(), harness->viewMan());
}

// A skin installed for the machine, which the user may not write, without an Images folder (the
// vector skin needs none): no error, no line about it, and no folder made beside it.
TEST_F(EditorHosting, ASkinWithoutAnImagesFolderIsNoError)
{
    prepare(1, kProbeScript);
    std::filesystem::remove_all(harness->sandbox().imagesFolder());
    const std::string log = harness->open(editorInterface.get(), *engine->getProcessDescription());
    EXPECT_FALSE(contains(log, "Images")) << log;
    EXPECT_FALSE(contains(log, "image path")) << log;
    EXPECT_FALSE(std::filesystem::exists(harness->sandbox().imagesFolder()));
    EXPECT_NE(probe("P1"), nullptr) << "the skin is loaded";
}

TEST_F(EditorHosting, WithoutAProductFolderTheFallbackScreenStillComes)
{
    prepare();
    // Data folders that cannot be made, even by root.
    gs::test::ScopedEnv data("XDG_DATA_DIRS", std::string("/proc/gs-no-such-folder"));
    gs::test::ScopedEnv home("XDG_DATA_HOME", std::string("/proc/gs-no-such-folder"));
    const std::string log = harness->open(editorInterface.get(), *engine->getProcessDescription());
    EXPECT_TRUE(contains(log, "ERROR(setUpGUI): could not create pathes.\n"));
    EXPECT_NE(harness->viewMan()->getViewTimer(), nullptr);
    EXPECT_GT(harness->editorRect().width, 0);
    captureLog([&] { harness->displayIfNeeded(); });
    EXPECT_EQ(harness->probe(5, harness->editorRect().height - 5), 0xC0C0C0u);
}

// --- 2. the first frame ----------------------------------------------------------------------

TEST_F(EditorHosting, FirstFrameOfTheFallbackScreen)
{
    std::vector<std::uint8_t> single;
    int width = 0, height = 0;
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        open(scale);
        captureLog([&] { EXPECT_EQ(harness->displayIfNeeded(), 1); });
        ak::Window* window = harness->window();
        // The message pane's background below its texts.
        EXPECT_EQ(harness->probe(300, 350), 0xC0C0C0u);

        const auto png = harness->sandbox().scratch() / "fallback.png";
        ASSERT_TRUE(harness->savePNG(png));
        const auto image = gs::plat::imageio::decodePNG(png.string());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, static_cast<int>(harness->editorRect().width * scale));
        EXPECT_EQ(image->height, static_cast<int>(harness->editorRect().height * scale));
        EXPECT_TRUE(gs::test::matchesGolden(window->surface().data(), window->surfaceWidth(), window->surfaceHeight(),
                                            scale == 1 ? "fallback-screen-1x" : "fallback-screen-2x"));
        if (scale == 1) {
            single = window->surface();
            width = window->surfaceWidth();
            height = window->surfaceHeight();
        } else {
            // Each 2 × 2 block averages to the 1× pixel, but where text is drawn at its own
            // resolution.
            ASSERT_EQ(window->surfaceWidth(), 2 * width);
            long differing = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx)
                                sum += window->surface()[((2 * y + dy) * 2 * width + 2 * x + dx) * 4 + c];
                        if (std::abs(sum / 4 - single[(y * width + x) * 4 + c]) > 2) {
                            ++differing;
                            break;
                        }
                    }
            EXPECT_LT(differing, width * height / 50) << differing << " of " << width * height;
        }
        TearDown();
    }
}

// The product's skin as a host shows it, texts included (the offscreen picture of the editor's
// start has none), at 1x and on a high-resolution screen at 2x.
TEST_F(EditorHosting, ProductSkinThroughTheHostView)
{
    const std::string skin = gs::test::productScript();
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const std::string log = open(scale, skin.c_str());
        EXPECT_FALSE(contains(log, "Installation Issue"));
        EXPECT_EQ(harness->editorRect().width, 1200);
        EXPECT_EQ(harness->editorRect().height, 600);
        // The preset browser shows the database's state: the picture waits for its scan.
        ASSERT_TRUE(harness->settlePresetDatabase(nullptr, 20));
        captureLog([&] { harness->displayIfNeeded(); });
        ak::Window* window = harness->window();
        ASSERT_EQ(window->surfaceWidth(), static_cast<int>(1200 * scale));
        EXPECT_TRUE(gs::test::matchesGolden(window->surface().data(), window->surfaceWidth(), window->surfaceHeight(),
                                            scale == 1 ? "product-skin-hosted-1x" : "product-skin-hosted-2x"));
        TearDown();
    }
}

// A skin folder is outside input: a product script of panes nested as deep as the reader
// allows opens and shows its first frame, the deepest pane made shown with the rest.
TEST_F(EditorHosting, DeeplyNestedPanesOpenAsTheProductScript)
{
    const std::string skin =
        gs::test::readFile(std::string(GS_SOURCE_DIR) + "/tests/GS_View/script_reader_corpus/hostile-deep-nesting.txt");
    ASSERT_FALSE(skin.empty());
    const std::string log = open(1, skin.c_str());
    EXPECT_FALSE(contains(log, "Installation Issue")) << log;
    captureLog([&] { harness->displayIfNeeded(); });
    GS_ViewControl* deepest = nullptr;
    for (int level = 0; level < 120; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "n%d", level);
        if (GS_ViewControl* pane = harness->control(name)) deepest = pane;
    }
    ASSERT_NE(deepest, nullptr);
    EXPECT_TRUE(deepest->isVisible(false)) << deepest->getName();
    EXPECT_FALSE(contains(log, "set-up too costly")) << log;
}

// --- 3. the frame timer ------------------------------------------------------------------------

TEST_F(EditorHosting, FrameTimerStartsAfterASettlingDelay)
{
    open();
    gs::test::HarnessViewMan* viewMan = harness->viewMan();
    captureLog([&] { harness->advance(0.29); });
    EXPECT_EQ(viewMan->ticks, 0);
    captureLog([&] { harness->advance(0.02); });
    EXPECT_EQ(viewMan->ticks, 1);
    captureLog([&] { harness->advance(1.0); });
    EXPECT_EQ(viewMan->ticks, 31);
}

TEST_F(EditorHosting, FrameRateComesFromThePreferences)
{
    struct Case {
        const char* stored;  // null: none
        int perSecond;
    };
    for (const Case& c : {Case{"5", 12}, Case{"500", 120}, Case{"abc", 20}, Case{nullptr, 30}}) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        prepare();
        if (c.stored != nullptr) EditorHarness::writePreferences({{"AllViews", "Editor Frame Rate", c.stored}});
        harness->open(editorInterface.get(), *engine->getProcessDescription());
        captureLog([&] { harness->advance(0.3); });
        const int before = harness->viewMan()->ticks;
        captureLog([&] { harness->advance(1.0); });
        EXPECT_NEAR(harness->viewMan()->ticks - before, c.perSecond, 1);
        TearDown();
    }
}

// --- 4. dirty regions ---------------------------------------------------------------------------

TEST_F(EditorHosting, OnlyTheDirtyRegionIsPainted)
{
    open(1, kProbeScript);
    TestProbe* p1 = probe("P1");
    TestProbe* p2 = probe("P2");
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    captureLog([&] {
        harness->advance(0.31);
        harness->displayIfNeeded();
    });
    EXPECT_EQ(harness->probe(125, 110), TestProbe::kFill);
    EXPECT_EQ(harness->probe(90, 90), 0x202020u);

    // A tick with nothing dirty paints nothing.
    const int paints1 = p1->paintCount, paints2 = p2->paintCount;
    captureLog([&] { harness->advance(1.0 / 30); });
    EXPECT_EQ(harness->displayIfNeeded(), 0);

    // The probe asks for its redraw; the next tick hands the view one region, one point wider
    // on every side, and the window paints only that.
    p1->invalidate();
    EXPECT_FALSE(harness->hostView()->needsDisplay());  // nothing before the tick
    captureLog([&] { harness->advance(1.0 / 30); });
    const double height = harness->hostView()->frame().height;
    EXPECT_EQ(harness->hostView()->dirtyRects(), (std::vector<ak::Rect>{{99, height - 121, 52, 22}}));
    captureLog([&] { EXPECT_EQ(harness->displayIfNeeded(), 1); });
    EXPECT_EQ(p1->paintCount, paints1 + 1);
    EXPECT_EQ(p2->paintCount, paints2);
    EXPECT_EQ(harness->probe(125, 110), TestProbe::kFill);
}

// --- 5. update mode SMOOTH ----------------------------------------------------------------------

TEST_F(EditorHosting, SmoothUpdatesCollectRectanglesInTheView)
{
    prepare(1, kProbeScript);
    EditorHarness::writePreferences({{"AllViews", "Cocoa View Updates", "SMOOTH"}});
    GS_Cocoa_ViewMan::resetViewUpdateModeForTesting();
    const std::string log = harness->open(editorInterface.get(), *engine->getProcessDescription());
    EXPECT_TRUE(contains(log, "Cocoa draws optimized (artifacts? issues?)"));
    captureLog([&] {
        harness->advance(0.31);
        harness->displayIfNeeded();
    });
    TestProbe* p1 = probe("P1");
    ASSERT_NE(p1, nullptr);
    const int paints = p1->paintCount;
    p1->invalidate();
    captureLog([&] { harness->advance(1.0 / 30); });
    EXPECT_EQ(harness->view()->getNumUpdateRects(), 1);
    captureLog([&] { harness->displayIfNeeded(); });
    EXPECT_EQ(p1->paintCount, paints + 1);

    // A window that never displays: after 100 ticks with rectangles collected the view says
    // so, once.
    harness->window()->setDisplays(false);
    probe("P2")->invalidate();
    std::string quiet = captureLog([&] { harness->advance(120.0 / 30); });
    quiet += captureLog([&] { harness->advance(120.0 / 30); });
    EXPECT_EQ(count(quiet, "Looks like the rectangle collection aka optimized drawing does not work... switch to "
                           "classic rectangles?"),
              1)
        << quiet;
}

// --- 6. the mouse ---------------------------------------------------------------------------

TEST_F(EditorHosting, MouseGesturesReachTheProbeInItsOwnCoordinates)
{
    openShown(kProbeScript);
    TestProbe* p1 = probe("P1");
    ASSERT_NE(p1, nullptr);
    const vec2 centre = harness->controlCentre("P1");
    EXPECT_EQ(centre.x, 125);
    EXPECT_EQ(centre.y, 110);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> events;
    };
    const std::vector<Step> steps = {
        {"press, drag, release", [&] { harness->dragPath(centre, {centre.x + 10, centre.y + 4}, 2, 0.1); },
         {"down 25,10", "drag 30,12", "drag 35,14", "up 35,14"}},
        // Drags come from the pointer's screen location, so a moved window changes nothing.
        {"in a moved window",
         [&] {
             harness->window()->setContentOrigin({200, 100});
             harness->dragPath(centre, {centre.x - 6, centre.y - 2}, 1, 0.1);
         },
         {"down 25,10", "drag 19,8", "up 19,8"}},
        {"right click carries Control", [&] { harness->rightClick(centre); }, {"down 25,10 m2", "up 25,10 m2"}},
        {"a left press during a right gesture reaches nothing",
         [&] {
             harness->rightPress(centre);
             harness->press(centre);
             harness->release(centre);
             harness->rightRelease(centre);
         },
         {"down 25,10 m2", "up 25,10 m2"}},
        {"a right press during a left gesture reaches nothing",
         [&] {
             harness->press(centre);
             harness->rightPress(centre);
             harness->rightRelease(centre);
             harness->release(centre);
         },
         {"down 25,10", "up 25,10"}},
        {"a second click with Control is a plain press",
         [&] {
             p1->takesDoubleClicks = true;
             harness->click(centre, ak::kControlKey);
             harness->press(centre, ak::kControlKey, 2);
             harness->release(centre, ak::kControlKey);
         },
         {"down 25,10 m2", "up 25,10 m2", "down 25,10 m2", "up 25,10 m2"}},
        {"a taken double click has no drags or release",
         [&] {
             harness->click(centre);
             harness->press(centre, 0, 2);
             harness->drag({centre.x + 3, centre.y});
             harness->release({centre.x + 3, centre.y});
         },
         {"down 25,10", "up 25,10", "double 25,10"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        p1->events.clear();
        captureLog(step.act);
        EXPECT_EQ(p1->events, step.events);
        EXPECT_EQ(harness->view()->getCurrentEvent(), nullptr);
    }
}

// --- 7. the wheel -----------------------------------------------------------------------------

TEST_F(EditorHosting, WheelStepsFollowTheRasterPreference)
{
    struct Case {
        const char* raster;  // "MouseWheel Raster"; null: none
        double dy, dx;
        std::uint32_t mods;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"YES", 0.05, 0, 0, {"wheel 1"}},
        {"YES", -0.3, 0, 0, {"wheel -1"}},
        {"YES", 2.5, 0, 0, {"wheel 2"}},
        {"YES", 0, 0, 0, {}},
        {"NO", 0.05, 0, 0, {}},
        {"NO", -0.3, 0, 0, {"wheel -1"}},
        // The product's editor declares the preference with "YES".
        {nullptr, 0.05, 0, 0, {"wheel 1"}},
        {nullptr, 2.5, 0, 0, {"wheel 2"}},
        // Shift adds the sideways turn first.
        {"NO", 0.1, 0.15, ak::kShiftKey, {"wheel 1 m1"}},
        {"NO", 0.1, 0.15, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.raster ? c.raster : "none") + " " + std::to_string(c.dy) + " " + std::to_string(c.dx));
        prepare(1, kProbeScript);
        if (c.raster != nullptr) EditorHarness::writePreferences({{"All", "MouseWheel Raster", c.raster}});
        harness->open(editorInterface.get(), *engine->getProcessDescription());
        captureLog([&] { harness->displayIfNeeded(); });
        TestProbe* p1 = probe("P1");
        ASSERT_NE(p1, nullptr);
        captureLog([&] { harness->wheel(harness->controlCentre("P1"), c.dy, c.dx, c.mods); });
        EXPECT_EQ(p1->events, c.events);
        TearDown();
    }
}

// --- 8. keys ------------------------------------------------------------------------------------

TEST_F(EditorHosting, KeysReachTheActiveControlOrTheHost)
{
    openShown(kProbeScript);
    TestProbe* p1 = probe("P1");
    ASSERT_NE(p1, nullptr);
    captureLog([&] { harness->click(harness->controlCentre("P1")); });
    p1->takesKeys = true;

    struct Case {
        const char* what;
        std::string characters;
        std::uint16_t keyCode;
        const char* event;
    };
    const Case cases[] = {
        {"left arrow", "", 123, "key 28"},
        {"up arrow", "", 126, "key 30"},
        {"delete", "\x7f", 51, "key 8"},
        {"e acute", "\xc3\xa9", 14, "key -114"},  // 0x8E in Mac OS Roman, as a signed byte
        {"plain letter", "a", 0, "key 97"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p1->events.clear();
        captureLog([&] { harness->key(c.characters, c.keyCode); });
        EXPECT_EQ(p1->events, std::vector<std::string>{c.event});
    }
    EXPECT_TRUE(harness->window()->keysPassedToHost().empty());

    // A key the editor refuses goes up the responder chain to the host.
    p1->takesKeys = false;
    captureLog([&] { harness->key("q", 12); });
    EXPECT_EQ(p1->events.back(), "key 113");
    ASSERT_EQ(harness->window()->keysPassedToHost().size(), 1u);
    EXPECT_EQ(harness->window()->keysPassedToHost()[0].characters, "q");
}

// --- 9. windows -----------------------------------------------------------------------------

// The product's preset list, made by a plain factory while the guard lives.
struct PresetListFactory {
    PresetListFactory()
        : previous(GS_PresetManager::instance().setListFactory(
              [](GS_ViewMan* viewMan, const char* moduleName, const char*, std::int32_t kind, std::uint64_t) {
                  return new gs::test::RescanCountingList(viewMan, moduleName, kind);
              }))
    {
    }
    ~PresetListFactory() { GS_PresetManager::instance().setListFactory(previous); }
    GS_PresetManager::ListFactory previous;
};

TEST_F(EditorHosting, EnteringAndLeavingTheWindow)
{
    PresetListFactory factory;
    const int monitorsBefore = ak::monitorCount();
    open(1, kProbeScript, [&](gs::test::HarnessViewMan& viewMan) { viewMan.getObjectHost()->add(&listener); });
    EXPECT_EQ(listener.heard, std::vector<GS_Message>{GS_Message::kViewEnteredWindow});
    EXPECT_EQ(ak::monitorCount(), monitorsBefore + 1);

    // Any window becoming key asks the preset list to look at the disk again.
    ModulePresetList* presets = editorInterface->findModulePresetList("Presets");
    ASSERT_NE(presets, nullptr);
    const int rescans = gs::test::RescanCountingList::requestsOf(presets);
    ak::Window other({600, 100, 100, 100}, &harness->screen());
    other.makeKeyWindow();
    EXPECT_EQ(gs::test::RescanCountingList::requestsOf(presets), rescans + 1);
    harness->window()->makeKeyWindow();
    EXPECT_EQ(gs::test::RescanCountingList::requestsOf(presets), rescans + 2);
    EXPECT_TRUE(harness->viewMan()->isWindowKey());

    // A press in the window beside the view: the editor's window is no longer key.
    ak::Event beside;
    beside.type = ak::EventType::leftMouseDown;
    beside.locationInWindow = {harness->editorRect().width + 5, 5};
    harness->window()->post(beside);
    EXPECT_FALSE(harness->viewMan()->isWindowKey());

    // The last editor of the product leaves: 199 to the controls, the preferences written.
    std::filesystem::remove(EditorHarness::preferencesFile());
    harness->hostView()->removeFromSuperview();
    harness->viewMan()->getObjectHost()->remove(&listener);
    EXPECT_EQ(listener.heard, (std::vector<GS_Message>{GS_Message::kViewEnteredWindow, GS_Message::kEditorCloses}));
    EXPECT_TRUE(std::filesystem::exists(EditorHarness::preferencesFile()));
    EXPECT_EQ(ak::monitorCount(), monitorsBefore);
    harness->close();
}

// --- 10. colour space -------------------------------------------------------------------------

TEST_F(EditorHosting, ColourSpaceFollowsTheScreen)
{
    // Set up before it enters the window, the view follows the screen from its first tick there.
    const std::string setUp = open();
    EXPECT_FALSE(contains(setUp, "can't update ColorSpace")) << setUp;
    std::string ticks = captureLog([&] { harness->advance(0.31 + 3.0 / 30); });
    EXPECT_EQ(count(ticks, "Switching to unnamed ColorSpace\n"), 1) << ticks;
    EXPECT_EQ(harness->viewMan()->getColourSpaceGeneration(), 0u);
    EXPECT_FALSE(harness->viewMan()->isImageLoadRequested());

    harness->screen().setColourSpace(gs::plat::graphics::ColourSpace::make("Display P3"));
    ticks = captureLog([&] { harness->advance(3.0 / 30); });
    EXPECT_EQ(count(ticks, "Switching to ColorSpace Display P3 \n"), 1) << ticks;
    EXPECT_EQ(harness->viewMan()->getColourSpaceGeneration(), 1u);
    EXPECT_EQ(gs::plat::graphics::currentColourSpace(), harness->screen().colourSpace());
}

// --- 11. teardown -------------------------------------------------------------------------------

TEST_F(EditorHosting, TeardownStopsTheTimer)
{
    prepare();
    // The engine keeps timers of its own in the loop.
    const std::int32_t engineTimers = gs::plat::RunLoop::current()->timerCount();
    harness->open(editorInterface.get(), *engine->getProcessDescription());
    EXPECT_EQ(gs::plat::RunLoop::current()->timerCount(), engineTimers + 1);
    captureLog([&] { harness->advance(0.5); });
    harness->close();
    EXPECT_EQ(GS_Cocoa_ViewMan::liveInstanceCount(), 0);
    EXPECT_EQ(gs::plat::RunLoop::current()->timerCount(), engineTimers);
    const std::string after = captureLog([&] { harness->advance(1.0); });
    EXPECT_FALSE(contains(after, "BAD TIMER"));
    EXPECT_EQ(harness->window()->contentView()->subviews().size(), 0u);
}

// --- 12. sizes -----------------------------------------------------------------------------------

TEST_F(EditorHosting, SafeSizeIsTheScreenLessTheWindowChrome)
{
    open();
    const auto safe = harness->viewMan()->getSafeViewSize();
    ASSERT_TRUE(safe.has_value());
    EXPECT_EQ(safe->x, EditorHarness::kScreenWidth);
    EXPECT_EQ(safe->y, EditorHarness::kScreenHeight - EditorHarness::kMenuBarHeight - ak::Window::kTitleBarHeight);

    // The view sits at (0, 0) whatever origin the rectangle has.
    const GS_Rect moved{30, 40, 300, 200};
    captureLog([&] { harness->view()->initFrame(&moved); });
    EXPECT_EQ(harness->hostView()->frame(), (ak::Rect{0, 0, 300, 200}));
}

}  // namespace
