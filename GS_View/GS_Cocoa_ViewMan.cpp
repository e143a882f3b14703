/*
 * Runs the platform view manager on top of GS_ViewMan. It owns a GS_CG_Context whose callbacks
 * supply no native context and prepare nothing. It follows the colour space of the host window's
 * screen, builds GS_CG_Graphic objects from file URLs, moves text through the general pasteboard,
 * and wraps local or platform drags in sessions that the base adopts. Many remaining overrides
 * forward to GS_ViewMan or answer fixed values.
 */
#include "GS_View/GS_Cocoa_ViewMan.h"

#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_CG_Graphic.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/cf/FileURL.h"
#include "platform/graphics/ColourSpace.h"
#include "platform/runloop/RunLoop.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

// The view's context keeps the native context the host view sets and prepares nothing.
GS_CG_Context::NativeContext* noNativeContext(GS_CG_Context*, void*, std::int32_t) { return nullptr; }
void prepareNothing(GS_CG_Context::NativeContext*, void*, std::int32_t) {}

// Matches the 63 characters GS_CG_Graphic keeps of a file name. Here a longer last path component
// refuses the whole URL instead of being cut.
constexpr std::size_t kLongestFileComponent = 63;

}  // namespace

// The view goes to both the context and mView. updateColorSpace reaches the window only through
// mView, so a null view never sets a colour space.
GS_Cocoa_ViewMan::GS_Cocoa_ViewMan(GS_View_Interface* editorInterface, HostCallback hostCallback, void* hostData,
                                   GS_CocoaHostView* view)
    : GS_ViewMan(editorInterface, hostCallback, hostData),
      mContext(std::make_unique<GS_CG_Context>(&noNativeContext, &prepareNothing, view)),
      mView(view)
{
    // Pictures load as they are drawn until the window's colour space asks for a load.
    initialImageLoadRequest = false;
}

GS_Cocoa_ViewMan::~GS_Cocoa_ViewMan() = default;

GS_Context* GS_Cocoa_ViewMan::getContext() { return mContext.get(); }

void GS_Cocoa_ViewMan::updateColorSpace()
{
    gs::plat::appkit::Window* window = mView != nullptr ? mView->hostWindow() : nullptr;
    if (window == nullptr) {
        GS_STD::printf("can't update ColorSpace - no window object yet");
        return;
    }
    if (window->screen() == nullptr) {
        GS_STD::printf("can't update ColorSpace - no screen object yet");
        return;
    }
    std::shared_ptr<const gs::plat::graphics::ColourSpace> screen = window->screen()->colourSpace();
    // shared_ptr equality compares the pointers, so a screen that hands back a new object for the
    // same space still counts as a switch and reloads the pictures.
    if (screen == mColorSpace) {
        if (screen == nullptr) GS_STD::printf("can't update ColorSpace - no object yet");
        return;
    }
    mColorSpace = screen;
    if (mColorSpace != nullptr) gs::plat::graphics::setCurrentColourSpace(mColorSpace);
    // An unnamed space is installed as current, but it is neither counted nor followed by a
    // reload.
    if (mColorSpace == nullptr || !mColorSpace->name()) {
        GS_STD::printf("Switching to unnamed ColorSpace");
        return;
    }
    GS_STD::printf("Switching to ColorSpace %s ", mColorSpace->name()->c_str());
    countColourSpaceSwitch();
    // This must come after setCurrentColourSpace. GS_CG_Graphic compares its colour space with the
    // current one and restarts decodes begun in the old one, so reloading first would decode the
    // pictures in the old space again.
    requestImageReload();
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
    // A path without a slash counts as one whole component. A path ending in a slash, like
    // "/Skins/", leaves an empty component and is refused.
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
    if (initiator == nullptr) return nullptr;
    auto session = std::make_unique<GS_DragDrop::Session>();
    session->getCore().mMousePoint = point;
    initiator->provideItems(session->getCore().mClipboard);
    return adoptDragSession(std::move(session));
}

GS_DragDrop::Session* GS_Cocoa_ViewMan::setDragSession(void* platformDrag)
{
    if (platformDrag == nullptr) return nullptr;
    // The caller must pass a gs::plat::appkit::Drag, because the cast is not checked.
    const auto& drag = *static_cast<const gs::plat::appkit::Drag*>(platformDrag);
    auto session = std::make_unique<GS_DragDrop::Session>();
    GS_DragDrop::SessionCore& core = session->getCore();
    core.mMousePoint = {drag.x, drag.y};
    core.mModifierKeys = drag.modifiers;
    appendFileItems(drag.files, core.mClipboard, false);
    GS_DragDrop::Session* current = adoptDragSession(std::move(session));
    // This gets the adopted session, since `session` was emptied by the move above.
    updateDropReceiver(current);
    return current;
}

// --- not built yet: each answers its neutral result --------------------------------------------

GS_Context* GS_Cocoa_ViewMan::createContext(const GS_Rect* rect) { return GS_ViewMan::createContext(rect); }
void GS_Cocoa_ViewMan::setUpGUI(const GS_ProcessDescription*, GS_Rect*) {}
std::int32_t GS_Cocoa_ViewMan::getEditorFrameRate() { return 30; }
std::int32_t GS_Cocoa_ViewMan::updateViewUpdateMode() { return 0; }
std::int32_t GS_Cocoa_ViewMan::onViewUpdateModeChanged() { return 0; }
bool GS_Cocoa_ViewMan::isCocoa() { return true; }
void GS_Cocoa_ViewMan::timerTick() { GS_ViewMan::timerTick(); }
void GS_Cocoa_ViewMan::paintRegion(const GS_Rect*) {}
void GS_Cocoa_ViewMan::drawRect(const GS_Rect* rect) { GS_ViewMan::drawRect(rect); }
void GS_Cocoa_ViewMan::invalidateViewRegion(const GS_Rect*) {}
void GS_Cocoa_ViewMan::redrawAll() { GS_ViewMan::redrawAll(); }
bool GS_Cocoa_ViewMan::handleMouseDown(vec2& point, std::uint32_t modifiers) { return GS_ViewMan::handleMouseDown(point, modifiers); }
void GS_Cocoa_ViewMan::handleMouseMove(const vec2& point) { GS_ViewMan::handleMouseMove(point); }
void GS_Cocoa_ViewMan::handlePresetNameChanged() {}
vec2 GS_Cocoa_ViewMan::mouseLocationInView() { return {}; }
std::optional<vec2> GS_Cocoa_ViewMan::getSafeViewSize() { return std::nullopt; }
void GS_Cocoa_ViewMan::commitTextInput() {}
void GS_Cocoa_ViewMan::endTextInput() {}
GS_Dialog::Delegate* GS_Cocoa_ViewMan::openDialog(GS_Dialog::Delegate* delegate) { return GS_ViewMan::openDialog(delegate); }
void GS_Cocoa_ViewMan::closeDialog() { GS_ViewMan::closeDialog(); }
std::int32_t GS_Cocoa_ViewMan::liveInstanceCount() { return 0; }
void GS_Cocoa_ViewMan::resetViewUpdateModeForTesting() {}
void GS_Cocoa_ViewMan::viewTimerCallback(gs::plat::RunLoopTimer*, void*) {}
