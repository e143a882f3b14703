// The harness's screen, window, clock, event verbs and frames. Embedding the host view is in
// EditorHarnessEmbed.cpp.
#include "tests/support/EditorHarness.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_View_Interface.h"
#include "GS_View/GS_ViewControl.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/graphics/ImageIO.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PresetScanWait.h"
#include "tests/support/TestProbe.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

namespace gs::test {

namespace ak = gs::plat::appkit;

void HarnessViewMan::registerControlTypes()
{
    GS_Cocoa_ViewMan::registerControlTypes();
    registerTestProbeType();
}

void HarnessViewMan::timerTick()
{
    ++ticks;
    GS_Cocoa_ViewMan::timerTick();
}

std::filesystem::path EditorHarness::preferencesFile()
{
    const SFolderNames names{"nolt", "", ""};
    const auto folder = SFindPluginDirectory(SDirectoryType::MakerSupport, 0, &names, SDirectoryMode::CreateMissing);
    return folder ? std::filesystem::path(folder->string()) / "com.nolt.Quorivane.Preferences.txt" : std::filesystem::path();
}

void EditorHarness::writePreferences(const std::vector<Preference>& preferences)
{
    std::string text = "V_PROPERTY name='Author' id='0' value='Test'\n";
    for (const Preference& p : preferences)
        text += std::string("V_PROPERTY name='Preference' id='0' value='") + p.group + ":" + p.key + ":" + p.value + "'\n";
    writeFile(preferencesFile(), text);
}

EditorHarness::EditorHarness(double backingScale)
{
    std::error_code ignored;
    std::filesystem::remove(preferencesFile(), ignored);
    plat::ManualClock::install();
    loop_ = plat::RunLoop::current();
    screen_ = std::make_unique<ak::Screen>(ak::Rect{0, 0, kScreenWidth, kScreenHeight},
                                           ak::Rect{0, 0, kScreenWidth, kScreenHeight - kMenuBarHeight}, backingScale,
                                           plat::graphics::ColourSpace::make(std::nullopt));
}

EditorHarness::~EditorHarness()
{
    if (isOpen()) close();
    if (isAttachedVST3()) removeVST3();
    window_.reset();
    ak::setMouseLocation({0, 0});
    ak::setCurrentModifierFlags(0);
    plat::graphics::setCurrentColourSpace(nullptr);  // process-wide: back to device RGB
    plat::ManualClock::uninstall();
}

ak::Window& EditorHarness::openWindow(double width, double height)
{
    window_ = std::make_unique<ak::Window>(ak::Rect{0, 0, width, height}, screen_.get());
    return *window_;
}

// --- virtual time ---------------------------------------------------------------------------------

std::int32_t EditorHarness::advance(double seconds)
{
    const auto step = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds) * 1e9));
    return loop_->runUntil(plat::monotonicNanoseconds() + step);
}

double EditorHarness::now() const { return static_cast<double>(plat::monotonicNanoseconds()) * 1e-9; }

bool EditorHarness::settlePresetDatabase(GS_View_Interface* editor, double)
{
    if (editor == nullptr && viewMan_ != nullptr) editor = viewMan_->getEditorInterface();
    ModulePresetList* list = editor != nullptr ? editor->findModulePresetList(kPresetList) : nullptr;
    if (list == nullptr || list->getDatabase() == nullptr) return true;
    GS_Presets::Database::Impl& impl = *list->getDatabase()->impl;
    // Settled: ready, no scan running and none owed (file-system events blocked while a job of
    // the editor wrote start one at the next tick), also after one more tick.
    auto settled = [&] {
        return list->getDatabaseState() == GS_Presets::Ready && !impl.rescanPending && !impl.folderCacheRebuildOwed;
    };
    for (int look = 0; look < 2; ++look) {
        if (!settleScans(impl, [&] { gs::test::captureLog([&] { advance(0.05); }); }, settled, kSettleRounds))
            return false;
        gs::test::captureLog([&] {
            advance(0.05);
            displayIfNeeded();
        });
    }
    return settled() && !impl.scanRunning.load();
}

// --- events ---------------------------------------------------------------------------------------

ak::Point EditorHarness::toWindow(vec2 p) const
{
    const ak::View* host = hostView_;
    const double height = host != nullptr ? host->frame().height : (window_ ? window_->contentRect().height : 0);
    const ak::Point inView{p.x, height - p.y};
    return host != nullptr ? host->convertPointToWindow(inView) : inView;
}

ak::Event EditorHarness::mouseEvent(ak::EventType type, vec2 p, std::uint32_t mods, std::int32_t clicks) const
{
    ak::Event event;
    event.type = type;
    event.locationInWindow = toWindow(p);
    event.modifierFlags = mods;
    event.clickCount = clicks;
    return event;
}

void EditorHarness::move(vec2 p, std::uint32_t mods)
{
    if (window_) window_->post(mouseEvent(ak::EventType::mouseMoved, p, mods, 0));
}

void EditorHarness::press(vec2 p, std::uint32_t mods, std::int32_t clickCount)
{
    rightButton_ = false;
    clicks_ = clickCount;
    if (window_) window_->post(mouseEvent(ak::EventType::leftMouseDown, p, mods, clickCount));
}

void EditorHarness::rightPress(vec2 p, std::uint32_t mods)
{
    rightButton_ = true;
    clicks_ = 1;
    if (window_) window_->post(mouseEvent(ak::EventType::rightMouseDown, p, mods, 1));
}

void EditorHarness::drag(vec2 p, std::uint32_t mods)
{
    if (!window_) return;
    // The host view computes drags from the pointer's screen location, not the event's.
    const ak::Event event =
        mouseEvent(rightButton_ ? ak::EventType::rightMouseDragged : ak::EventType::leftMouseDragged, p, mods, clicks_);
    ak::setMouseLocation(window_->convertPointToScreen(event.locationInWindow));
    window_->post(event);
}

void EditorHarness::release(vec2 p, std::uint32_t mods)
{
    if (window_)
        window_->post(mouseEvent(rightButton_ ? ak::EventType::rightMouseUp : ak::EventType::leftMouseUp, p, mods, clicks_));
    rightButton_ = false;
}

void EditorHarness::rightRelease(vec2 p, std::uint32_t mods)
{
    if (window_) window_->post(mouseEvent(ak::EventType::rightMouseUp, p, mods, 1));
    rightButton_ = false;
}

void EditorHarness::click(vec2 p, std::uint32_t mods)
{
    press(p, mods);
    release(p, mods);
}

void EditorHarness::doubleClick(vec2 p, std::uint32_t mods)
{
    click(p, mods);
    press(p, mods, 2);
    release(p, mods);
}

void EditorHarness::rightClick(vec2 p, std::uint32_t mods)
{
    rightPress(p, mods);
    release(p, mods);
}

void EditorHarness::dragPath(vec2 from, vec2 to, std::int32_t steps, double seconds, std::uint32_t mods)
{
    press(from, mods);
    const std::int32_t n = std::max(1, steps);
    for (std::int32_t i = 1; i <= n; ++i) {
        advance(seconds / n);
        const float t = static_cast<float>(i) / static_cast<float>(n);
        drag({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, mods);
    }
    release(to, mods);
}

void EditorHarness::wheel(vec2 p, double dy, double dx, std::uint32_t mods)
{
    if (!window_) return;
    ak::Event event = mouseEvent(ak::EventType::scrollWheel, p, mods, 0);
    event.deltaY = dy;
    event.deltaX = dx;
    window_->post(event);
}

void EditorHarness::key(const std::string& utf8, std::uint16_t keyCode, std::uint32_t mods)
{
    if (!window_) return;
    ak::Event event;
    event.type = ak::EventType::keyDown;
    event.characters = utf8;
    event.keyCode = keyCode;
    event.modifierFlags = mods;
    window_->post(event);
}

// --- controls -------------------------------------------------------------------------------------

GS_ViewControl* EditorHarness::control(const char* name)
{
    GS_ViewMan* shown = boundViewMan();
    if (shown == nullptr || shown->getRootControl() == nullptr) return nullptr;
    return dynamic_cast<GS_ViewControl*>(findChildByName(shown->getRootControl(), name));
}

namespace {

// A control's rectangle (GUI units) in editor points.
GS_Rect editorRectOf(GS_ViewControl* control, GS_ViewMan* viewMan)
{
    const GS_Rect* bounds = control->getBounds();
    const float scale = viewMan->getGUIScale();
    const vec2 origin = viewMan->getViewOrigin();
    return {bounds->x * scale + origin.x, bounds->y * scale + origin.y, bounds->width * scale, bounds->height * scale};
}

}  // namespace

vec2 EditorHarness::controlCentre(const char* name)
{
    GS_ViewControl* found = control(name);
    if (found == nullptr) return {-1, -1};
    const GS_Rect r = editorRectOf(found, boundViewMan());
    return {r.x + r.width / 2, r.y + r.height / 2};
}

GS_Rect EditorHarness::controlRectInSurface(const char* name)
{
    GS_ViewControl* found = control(name);
    if (found == nullptr || !window_) return {};
    const GS_Rect r = editorRectOf(found, boundViewMan());
    // The top left corner in window points, then rows counted from the window's top.
    const ak::Point topLeft = toWindow({r.x, r.y});
    const double scale = window_->backingScaleFactor();
    const double top = window_->contentRect().height - topLeft.y;
    return {static_cast<float>(topLeft.x * scale), static_cast<float>(top * scale), static_cast<float>(r.width * scale),
            static_cast<float>(r.height * scale)};
}

// --- frames ---------------------------------------------------------------------------------------

std::int32_t EditorHarness::displayIfNeeded() { return window_ ? window_->displayIfNeeded() : 0; }

bool EditorHarness::savePNG(const std::filesystem::path& path) const
{
    if (!window_) return false;
    return plat::imageio::encodePNG(path.string(), window_->surfaceWidth(), window_->surfaceHeight(),
                                    window_->surface().data(), true);
}

std::uint32_t EditorHarness::probe(double x, double y) const
{
    if (!window_) return 0;
    const ak::Point p = toWindow({static_cast<float>(x), static_cast<float>(y)});
    const double scale = window_->backingScaleFactor();
    const auto column = static_cast<std::int64_t>(std::floor(p.x * scale));
    const auto row = static_cast<std::int64_t>(std::floor((window_->contentRect().height - p.y) * scale));
    if (column < 0 || row < 0 || column >= window_->surfaceWidth() || row >= window_->surfaceHeight()) return 0;
    const std::uint8_t* pixel = window_->surface().data() + (row * window_->surfaceWidth() + column) * 4;
    return static_cast<std::uint32_t>(pixel[0]) << 16 | static_cast<std::uint32_t>(pixel[1]) << 8 | pixel[2];
}

}  // namespace gs::test
