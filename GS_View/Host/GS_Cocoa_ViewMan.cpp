#include "GS_View/Host/GS_Cocoa_ViewMan.h"

#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_CG_Graphic.h"
#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TextField.h"
#include "platform/cf/FileURL.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/RunLoop.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The view's context keeps the native context the host view sets and prepares nothing.
GS_CG_Context::NativeContext* noNativeContext(GS_CG_Context*, void*, std::int32_t) { return nullptr; }
void prepareNothing(GS_CG_Context::NativeContext*, void*, std::int32_t) {}

constexpr std::size_t kLongestFileComponent = 63;

constexpr std::int32_t kScriptsPath = 3;
constexpr std::int32_t kImagesPath = 4;
constexpr std::int32_t kFontsPath = 5;
// The editor is built into the largest rectangle it may take; the script then sets its size.
constexpr float kLargestWidth = 2048;
constexpr float kLargestHeight = 1024;
// The first tick comes a moment after the set-up, so the host can show the view first.
constexpr float kFirstTickDelay = 0.3f;
constexpr std::int32_t kUnreadableFrameRate = 20;
constexpr std::int32_t kSlowestFrameRate = 12;
constexpr std::int32_t kFastestFrameRate = 120;
constexpr std::int32_t kViewUpdateRereadCalls = 600;

// Indexed by GS_Cocoa_ViewMan::ColourSpaceRefusal.
constexpr const char* kColourSpaceRefusalLines[] = {
    "can't update ColorSpace - no window object yet",
    "can't update ColorSpace - no screen object yet",
    "can't update ColorSpace - no object yet",
};

// Process-wide, on the editor's thread only (see the header).
std::int32_t liveInstances = 0;
bool viewUpdateMode = false;
std::int32_t viewUpdateCountdown = 0;

}  // namespace

GS_Cocoa_ViewMan::GS_Cocoa_ViewMan(GS_View_Interface* editorInterface, HostCallback hostCallback, void* hostData,
                                   GS_CocoaHostView* view)
    : GS_ViewMan(editorInterface, hostCallback, hostData),
      mView(view),
      mContext(std::make_unique<GS_CG_Context>(&noNativeContext, &prepareNothing, view))
{
    // Pictures load as they are drawn until the window's colour space asks for a load.
    initialImageLoadRequest = false;
    ++liveInstances;
}

GS_Cocoa_ViewMan::~GS_Cocoa_ViewMan()
{
    if (mViewTimer) {
        // From the loop it was added to, which need not be this thread's.
        if (mViewTimerLoop) mViewTimerLoop->removeTimer(mViewTimer.get());
        mViewTimer.reset();
        mViewTimerLoop.reset();
    }
    closeTextField();
    mContext.reset();
    --liveInstances;
}

GS_Context* GS_Cocoa_ViewMan::getContext() { return mContext.get(); }

void GS_Cocoa_ViewMan::updateColorSpace()
{
    gs::plat::appkit::Window* window = mView != nullptr ? mView->hostWindow() : nullptr;
    if (window == nullptr) {
        refuseColourSpace(kNoWindow);
        return;
    }
    if (window->screen() == nullptr) {
        refuseColourSpace(kNoScreen);
        return;
    }
    // Compared where it lies: an idle frame takes no reference to it.
    const std::shared_ptr<const gs::plat::graphics::ColourSpace>& screen = window->screen()->colourSpace();
    if (screen == mColorSpace) {
        if (screen == nullptr) refuseColourSpace(kNoColourSpace);
        else colourSpaceRefusal.end();
        return;
    }
    colourSpaceRefusal.end();
    mColorSpace = screen;
    if (mColorSpace != nullptr) gs::plat::graphics::setCurrentColourSpace(mColorSpace);
    if (mColorSpace == nullptr || !mColorSpace->name()) {
        GS_STD::printf("Switching to unnamed ColorSpace");
        return;
    }
    GS_STD::printf("Switching to ColorSpace %s ", mColorSpace->name()->c_str());
    countColourSpaceSwitch();
    requestImageReload();
}

// The tick asks on every frame: a refusal is logged when it begins and counted while it lasts.
void GS_Cocoa_ViewMan::refuseColourSpace(ColourSpaceRefusal why)
{
    // Each reason is a format of its own, so that another reason is a new line.
    colourSpaceRefusal.log(kColourSpaceRefusalLines[why]);
}

std::shared_ptr<const gs::plat::graphics::ColourSpace> GS_Cocoa_ViewMan::getColorSpace() { return mColorSpace; }

GS_CG_Graphic* GS_Cocoa_ViewMan::createGraphicFromURL(const gs::plat::FileURL& url, std::int32_t graphicId)
{
    const std::optional<gs::plat::FileURL> local = url.filePathURL();
    if (!local) return nullptr;
    // "file://" and an absolute path, escapes removed.
    const std::optional<std::string> path = gs::plat::removingPercentEncoding(std::string_view(local->absoluteString()).substr(7));
    if (!path) return nullptr;
    const std::size_t slash = path->find_last_of('/');
    const std::string_view component = std::string_view(*path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (component.empty() || component.size() > kLongestFileComponent) return nullptr;
    return new GS_CG_Graphic(this, graphicId, *path);
}

// --- pasteboard and drags ------------------------------------------------------------------------

bool GS_Cocoa_ViewMan::copyTextToClipboard(const char* text)
{
    if (text == nullptr) return false;
    gs::plat::appkit::Pasteboard::general().setText(text);
    return true;
}

std::string GS_Cocoa_ViewMan::pasteTextFromClipboard()
{
    return gs::plat::appkit::Pasteboard::general().text().value_or(std::string());
}

GS_DragDrop::Session* GS_Cocoa_ViewMan::startDragSession(GS_Clipboard::Initiator* initiator, const vec2& point)
{
    if (initiator == nullptr || mView == nullptr) return nullptr;
    GS_DragDrop::SessionCore* core = mView->setInitiator(initiator, &point);
    if (core == nullptr) return nullptr;
    return adoptDragSession(std::make_unique<GS_DragDrop::Session>(core));
}

GS_DragDrop::Session* GS_Cocoa_ViewMan::setDragSession(GS_DragDrop::SessionCore* core)
{
    if (core == nullptr) return nullptr;
    GS_DragDrop::Session* current = adoptDragSession(std::make_unique<GS_DragDrop::Session>(core));
    updateDropReceiver(current);
    return current;
}

// --- set-up and the frame timer -------------------------------------------------------------------

void GS_Cocoa_ViewMan::setUpGUI(const GS_ProcessDescription* description, GS_Rect* rect)
{
    // A view set up before it enters a window follows the screen's colour space from its
    // first tick in one.
    if (mView != nullptr && mView->hostWindow() != nullptr) updateColorSpace();

    const GS_ProcessDescription& names = description != nullptr ? *description : processDescription;
    const SFolderNames folders{GS_STD::fieldText(names.manufacturer), GS_STD::fieldText(names.main),
                               GS_STD::fieldText(names.sub)};
    const std::optional<boost::filesystem::path> product = findResourceFolder(folders);
    if (product) {
        const std::filesystem::path base(product->string());
        createFolderPath(base, "Scripts", kScriptsPath);
        createFolderPath(base, "Images", kImagesPath);
        createFolderPath(base, "Fonts", kFontsPath);
    } else {
        GS_STD::printf("ERROR(setUpGUI): could not create pathes.");
    }

    GS_Rect bounds{rect != nullptr ? rect->x : 0, rect != nullptr ? rect->y : 0, kLargestWidth, kLargestHeight};
    initialize(&bounds);
    if (rect != nullptr) *rect = bounds;

    const std::int32_t framesPerSecond = getEditorFrameRate();
    stopViewTimer();
    const auto firstDelay = static_cast<std::uint64_t>(static_cast<double>(kFirstTickDelay) * 1e9);
    mViewTimer = std::make_unique<gs::plat::RunLoopTimer>(gs::plat::monotonicNanoseconds() + firstDelay,
                                                          1.0 / framesPerSecond, &viewTimerCallback, this);
    mViewTimerLoop = gs::plat::RunLoop::current();
    mViewTimerLoop->addTimer(mViewTimer.get());
}

std::optional<boost::filesystem::path> GS_Cocoa_ViewMan::findResourceFolder(const SFolderNames& folders)
{
    // The skin is where an install put it: the first place that holds the main GUI Script.
    const std::string mainScript = std::string(folders.sub) + ".txt";
    const std::vector<boost::filesystem::path> places = SProductResourceFolders(folders);
    std::string searched;
    for (const boost::filesystem::path& place : places) {
        boost::system::error_code error;
        if (boost::filesystem::is_regular_file(place / "Scripts" / mainScript, error)) return place;
        searched += searched.empty() ? "" : ", ";
        searched += place.string();
    }
    // Nowhere: the user's own product folder, made when missing (never one of the machine's,
    // which belong to the installation), so that the editor shows the installation-problem
    // screen and the log says where the skin was looked for.
    GS_STD::printf("Installation Issue: No GUI resources: Scripts/%s is in none of %s", mainScript.c_str(),
                   searched.c_str());
    return SFindPluginDirectory(SDirectoryType::ProductSupport, kUserDomain, &folders, SDirectoryMode::CreateMissing);
}

void GS_Cocoa_ViewMan::stopViewTimer()
{
    if (mViewTimer && mViewTimerLoop) mViewTimerLoop->removeTimer(mViewTimer.get());
    mViewTimer.reset();
    mViewTimerLoop.reset();
}

void GS_Cocoa_ViewMan::viewTimerCallback(gs::plat::RunLoopTimer*, void* info)
{
    if (info == nullptr) return;
    if (liveInstances == 0) {
        GS_STD::printf("BAD TIMER AFTER ALL VIEWS CLOSED");
        return;
    }
    // Nothing thrown reaches the run loop and the host behind it.
    try {
        static_cast<GS_Cocoa_ViewMan*>(info)->timerTick();
    } catch (const std::exception& error) {
        GS_STD::printf("Exception:%s", error.what());
    }
}

void GS_Cocoa_ViewMan::timerTick()
{
    GS_ViewMan::timerTick();
    if (mView != nullptr) mView->doTimerBasedUpdate();
    updateColorSpace();
}

std::int32_t GS_Cocoa_ViewMan::getEditorFrameRate()
{
    const char* text = getPreferenceOrDefault("AllViews", "Editor Frame Rate", 0, "30", 1);
    std::int32_t framesPerSecond = kUnreadableFrameRate;
    if (text != nullptr) GS_STD::SScanf(text, "%d", &framesPerSecond);
    return std::clamp(framesPerSecond, kSlowestFrameRate, kFastestFrameRate);
}

std::int32_t GS_Cocoa_ViewMan::updateViewUpdateMode()
{
    if (viewUpdateCountdown-- <= 1) {
        onViewUpdateModeChanged();
        const char* stored = getPreferenceOrDefault("AllViews", "Cocoa View Updates", 0, "ECO", 1);
        const std::string_view text = stored != nullptr ? stored : "ECO";
        if (text == "SMOOTH") {
            if (!viewUpdateMode) GS_STD::printf("Cocoa draws optimized (artifacts? issues?)");
            viewUpdateMode = true;
        } else if (text == "ECO" || text == "AUTO") {
            if (viewUpdateMode) GS_STD::printf("Cocoa schedules rectangles itself");
            viewUpdateMode = false;
        } else {
            GS_STD::printf("Unknown COCOA_VIEW_UPDATE_STRATEGY: %s", stored);
        }
        viewUpdateCountdown = kViewUpdateRereadCalls;
    }
    return viewUpdateMode ? 1 : 0;
}

std::int32_t GS_Cocoa_ViewMan::onViewUpdateModeChanged() { return 0; }

bool GS_Cocoa_ViewMan::isCocoa() { return true; }

std::int32_t GS_Cocoa_ViewMan::liveInstanceCount() { return liveInstances; }

void GS_Cocoa_ViewMan::resetViewUpdateModeForTesting()
{
    viewUpdateMode = false;
    viewUpdateCountdown = 0;
}

// --- drawing ---------------------------------------------------------------------------------------

GS_Context* GS_Cocoa_ViewMan::createContext(const GS_Rect* rect)
{
    if (rect == nullptr) return nullptr;
    return new GS_CG_Context(offscreenPixels(rect->width), offscreenPixels(rect->height));
}

void GS_Cocoa_ViewMan::paintRegion(const GS_Rect* rect)
{
    GS_Context* context = getContext();
    if (context == nullptr) return;
    applyTextAntialiasing(context);
    GS_Rect clip = rootControl != nullptr ? *rootControl->getBounds() : GS_Rect{};
    if (rect != nullptr) {
        const float inverse = getInverseGUIScale();
        clip = {rect->x * inverse, rect->y * inverse, rect->width * inverse, rect->height * inverse};
        context->setClip(clip);
        context->setClipRect(clip);
    }
    // A top-level control that covers the region opaquely spares the tree below it.
    if (rootControl != nullptr && !drawTopLevelControls(&clip)) rootControl->paint(context, clip, true, true, true);
    drawOnTopOf(context, clip, clip, false);
}

void GS_Cocoa_ViewMan::drawRect(const GS_Rect* rect)
{
    if (rect != nullptr) {
        invalidateAroundOverlay(*rect);
        return;
    }
    const std::int32_t start = drawStartSlot;
    GS_Rect taken[kDirtyRectCount];
    std::int32_t lastTaken = start;
    const std::int32_t count = takeDirtyRects(taken, lastTaken);
    // Every slot was looked at: the ring index stays at the last of them.
    drawStartSlot = (start + kDirtyRectCount - 1) % kDirtyRectCount;
    for (std::int32_t i = 0; i < count; ++i) invalidateAroundOverlay(taken[i]);
}

void GS_Cocoa_ViewMan::invalidateAroundOverlay(const GS_Rect& rect)
{
    // The native widget over the view is not painted over: only what lies around it.
    if (textInputRect.width > 0 && meets(rect, textInputRect)) {
        GS_Rect parts[4];
        const int count = partsAround(rect, textInputRect, parts);
        for (int i = 0; i < count; ++i) invalidateViewRegion(&parts[i]);
        return;
    }
    invalidateViewRegion(&rect);
}

void GS_Cocoa_ViewMan::invalidateViewRegion(const GS_Rect* rect)
{
    if (rect == nullptr || mView == nullptr) return;
    const float s = getGUIScale();
    const float x = rect->x * s, y = rect->y * s, w = rect->width * s, h = rect->height * s;
    const float left = std::max(0.0f, std::floor(x) - 1);
    const float top = std::max(0.0f, std::floor(y) - 1);
    float right = std::floor(x + w) + 1;
    float bottom = std::floor(y + h) + 1;
    // Before the editor is built there is no root to end at.
    if (rootControl != nullptr) {
        const GS_Rect& b = *rootControl->getBounds();
        right = std::min(right, std::ceil((b.x + b.width) * s));
        bottom = std::min(bottom, std::ceil((b.y + b.height) * s));
    }
    if (!(right > left) || !(bottom > top)) return;
    GS_Rect region{left, top, right - left, bottom - top};
    mView->flippedUpdateRegion(&region);
}

void GS_Cocoa_ViewMan::redrawAll()
{
    // Off the editor's thread only a flag is raised: the next tick adds the whole view.
    if (!onEditorThread()) {
        redrawRequested.store(true, std::memory_order_relaxed);
        return;
    }
    if (rootControl != nullptr) invalidateRect(rootControl->getBounds());
}

// --- events ----------------------------------------------------------------------------------------

bool GS_Cocoa_ViewMan::handleMouseDown(vec2& point, std::uint32_t modifiers)
{
    hostPointer = point;
    if (!mPresetListRescanned) {
        mPresetListRescanned = true;
        if (ModulePresetList* list = editorInterface != nullptr ? editorInterface->findModulePresetList("Presets") : nullptr)
            list->rescanIfNeeded();
    }
    // A press beside an open in-place field keeps what was typed. A press in the editor beside
    // an open dialog ends it as its "Cancel" does (applying is the dialog's own buttons' and
    // Return's to do: a stray press must not save a preset); either way the press then goes on.
    // A press on the dialog itself that its views passed on (its text area, its frame) is the
    // dialog's.
    if (isInPlaceTextInputOpen()) {
        commitTextInput();
    } else if (isNativeDialogOpen() && !isPressOnNativeDialog()) {
        abortTextInput(true);
    }
    return GS_ViewMan::handleMouseDown(point, modifiers);
}

void GS_Cocoa_ViewMan::handleMouseMove(const vec2& point)
{
    hostPointer = point;
    if (isInPlaceTextInputOpen()) return;
    GS_ViewMan::handleMouseMove(point);
}

void GS_Cocoa_ViewMan::handlePresetNameChanged()
{
    if (displayChainHead == nullptr) {
        GS_STD::printf("void GS_Cocoa_ViewMan::handlePresetNameChanged displayChain == NULL");
        updateDisplayChain();
        if (displayChainHead == nullptr) return;
    }
    ModulePresetList* list = editorInterface != nullptr ? editorInterface->findModulePresetList("Presets") : nullptr;
    if (list == nullptr) return;
    displayChainHead->receiveMessage(this, GS_Message::kPresetNameChanged, 0, const_cast<char*>(list->getCurrentPresetName().c_str()));
}

void GS_Cocoa_ViewMan::handleDoubleClick(vec2& point, std::uint32_t modifiers)
{
    hostPointer = point;
    GS_ViewMan::handleDoubleClick(point, modifiers);
}

void GS_Cocoa_ViewMan::handleMouseDrag(vec2& point)
{
    hostPointer = point;
    GS_ViewMan::handleMouseDrag(point);
}

void GS_Cocoa_ViewMan::handleMouseUp(vec2& point)
{
    hostPointer = point;
    GS_ViewMan::handleMouseUp(point);
}

void GS_Cocoa_ViewMan::handleMouseWheel(vec2& point, std::uint32_t modifiers, float delta)
{
    hostPointer = point;
    GS_ViewMan::handleMouseWheel(point, modifiers, delta);
}

vec2 GS_Cocoa_ViewMan::mouseLocationInView()
{
    if (!hostPointer) return GS_ViewMan::mouseLocationInView();
    return viewPointToControl(*hostPointer);
}

std::optional<vec2> GS_Cocoa_ViewMan::getSafeViewSize()
{
    if (mView == nullptr) return std::nullopt;
    const gs::plat::appkit::Size size = mView->viewSafeSize();
    if (size.width == -1) return std::nullopt;
    return vec2{static_cast<float>(size.width), static_cast<float>(size.height)};
}

// --- native text entry and dialogs -----------------------------------------------------------------

GS_Dialog::Delegate* GS_Cocoa_ViewMan::openDialog(GS_Dialog::Delegate* delegate)
{
    setNativeOverlayActive(true);
    return GS_ViewMan::openDialog(delegate);
}

void GS_Cocoa_ViewMan::closeDialog()
{
    GS_ViewMan::closeDialog();
    setNativeOverlayActive(false);
}
