#pragma once
// GS_Cocoa_ViewMan: the platform's view manager. It derives from GS_ViewMan and supplies
// what the window system must: the editor's drawing context, the colour space of the screen
// the editor is on, and image graphics made from the skin's PNG files.
//
// Built so far: the context, the colour space, the graphic for a file, the pasteboard and drag
// sessions. The frame timer, painting, native menus, text fields and dialogs come with the
// host view.
//
// THREADS: the editor's thread (the host's main thread). The current colour space it sets is
// process-wide (an atomic pointer that new bitmaps and images read).

#include "GS_View/GS_ViewMan.h"

#include <cstdint>
#include <memory>

class GS_CG_Context;
class GS_CG_Graphic;

namespace gs::plat {
class FileURL;
namespace appkit {
class HostView;
}
namespace graphics {
class ColourSpace;
}
}  // namespace gs::plat

class GS_Cocoa_ViewMan : public GS_ViewMan {
public:
    // A view manager over `editorInterface` bound to `view` (not owned; may be null). Its
    // context has no native context until the view hands one over, native height 100, scale 1.
    GS_Cocoa_ViewMan(GS_View_Interface* editorInterface, HostCallback hostCallback, void* hostData,
                     gs::plat::appkit::HostView* view);
    ~GS_Cocoa_ViewMan() override;

    GS_Context* getContext() override;

    // Follows the screen of the view's window: when its colour space is not the one last
    // taken, it becomes the process's current colour space. A named one also counts one
    // colour-space switch of this view manager and asks for the pictures to be made again
    // and the view redrawn; an unnamed one is only taken. Without a window or screen it logs
    // why and changes nothing.
    virtual void updateColorSpace();
    // The colour space last taken; null before the first.
    virtual std::shared_ptr<const gs::plat::graphics::ColourSpace> getColorSpace();
    // The image graphic of the PNG file `url` names, owned by the caller until it is handed
    // to addGraphic: named after the file (see GS_CG_Graphic), loaded on first use. Null when
    // the URL names no local file, has no last path component, or that component is longer
    // than 63 bytes.
    virtual GS_CG_Graphic* createGraphicFromURL(const gs::plat::FileURL& url, std::int32_t graphicId);

    // The general pasteboard: copying puts the text there (false only without a text); pasting
    // answers its text, empty when it holds none.
    bool copyTextToClipboard(const char* text) override;
    std::string pasteTextFromClipboard() override;
    // A drag out of the editor: the initiator fills the new session's clipboard; the session
    // becomes the current one. None without an initiator.
    GS_DragDrop::Session* startDragSession(GS_Clipboard::Initiator* initiator, const vec2& point) override;
    // An incoming drag (`platformDrag` is a gs::plat::appkit::Drag): its files become clipboard
    // items by kind, the session becomes the current one and the whole-view receiver is
    // chosen for it. None without a drag.
    GS_DragDrop::Session* setDragSession(void* platformDrag) override;

private:
    std::unique_ptr<GS_CG_Context> mContext;
    gs::plat::appkit::HostView* mView = nullptr;
    std::shared_ptr<const gs::plat::graphics::ColourSpace> mColorSpace;
};
