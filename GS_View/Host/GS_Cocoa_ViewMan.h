#pragma once
// GS_Cocoa_ViewMan: the platform's view manager. It derives from GS_ViewMan and supplies
// what the window system must: the editor's drawing context, the colour space of the screen
// the editor is on, and image graphics made from the skin's PNG files.
//
// Drawing is pulled: controls record dirty rectangles in the view manager's ring; each tick of
// the frame timer turns at most eight of them into invalidations of the host view, and the
// host view paints each region it is asked to draw through paintRegion.
//
// THREADS: the editor's thread (the host's main thread), which owns the run loop the frame
// timer is added to. The current colour space it sets is process-wide (an atomic pointer that
// new bitmaps and images read); the live-instance count and the update mode are process-wide
// too, used on that thread only.

#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class GS_CG_Context;
class GS_CG_Graphic;
class GS_Quorivane_TextField;

namespace gs::plat {
class FileURL;
class RunLoop;
class RunLoopTimer;
namespace appkit {
class Window;
class View;
class TextView;
class Box;
class Button;
class Label;
class TextFieldDelegate;
struct Colour;
struct Event;
class Menu;
struct Size;
}  // namespace appkit
namespace graphics {
class ColourSpace;
}
}  // namespace gs::plat

// What the view manager asks of the host view it lives in (the platform's editor view
// implements it).
class GS_CocoaHostView {
public:
    // The view's window; null while it is in none.
    virtual gs::plat::appkit::Window* hostWindow() const = 0;
    // A dirty rectangle in editor coordinates (points, y down); its width and height may be
    // clamped in place to the view's frame.
    virtual void flippedUpdateRegion(GS_Rect* rect) = 0;
    // Once per frame-timer tick, after the view manager's own tick.
    virtual void doTimerBasedUpdate() = 0;
    // The largest editor size that fits on the window's screen; (-1, -1) without a window.
    virtual gs::plat::appkit::Size viewSafeSize() = 0;
    // The view native menus and widgets are shown over; null when there is none.
    virtual gs::plat::appkit::View* hostNativeView() { return nullptr; }
    // The mouse event being handled; null at other times.
    virtual const gs::plat::appkit::Event* getCurrentEvent() const { return nullptr; }
    // The action of every native menu entry: remembers the entry's tag.
    virtual void parseMenu(std::int32_t) {}
    // The tag remembered last (0: none), reset to 0.
    virtual std::int32_t getMenuResult() { return 0; }
    // The native text field's conversation (the view manager's field delegate forwards it):
    // the action by the sender's tag, the end of editing by its movement, and the commands
    // of Return, Tab and Escape ("insertNewline:", "insertTab:", "cancelOperation:").
    virtual void parseTextInput(std::int32_t) {}
    virtual void controlTextDidEndEditing(std::int32_t, std::int32_t&) {}
    virtual bool doCommandBySelector(std::string_view, std::int32_t&, gs::plat::appkit::Window*) { return false; }
    // A control arms an outgoing drag from `point`: the view's session core, cleared and in
    // state 1 with the initiator; null when the view takes no drags.
    virtual GS_DragDrop::SessionCore* setInitiator(GS_Clipboard::Initiator*, const vec2*) { return nullptr; }

protected:
    ~GS_CocoaHostView() = default;
};

// Where a dialog item's new view is kept: one of the view manager's fields, of the type the
// item's kind creates (a box, a button, a text field, a text area, a label). A receiver of
// another type is left alone (and logged); none keeps nothing.
struct GS_NativeDialogReceiver {
    GS_NativeDialogReceiver() = default;
    GS_NativeDialogReceiver(gs::plat::appkit::Box** r) : box(r) {}
    GS_NativeDialogReceiver(gs::plat::appkit::Button** r) : button(r) {}
    GS_NativeDialogReceiver(GS_Quorivane_TextField** r) : field(r) {}
    GS_NativeDialogReceiver(gs::plat::appkit::TextView** r) : area(r) {}
    GS_NativeDialogReceiver(gs::plat::appkit::Label** r) : label(r) {}
    gs::plat::appkit::Box** box = nullptr;
    gs::plat::appkit::Button** button = nullptr;
    GS_Quorivane_TextField** field = nullptr;
    gs::plat::appkit::TextView** area = nullptr;
    gs::plat::appkit::Label** label = nullptr;
};

// One item of a native dialog's description; a list ends with an item of kind 0.
//   kind 1        the dialog's box (first in the list; its text is the box's title; only the
//                 width and height of its bounds count)
//   kind 2, 3     a push button (the default and the cancel button, built alike)
//   kind 4, 6, 7  a single-line text field with a caption above it
//   kind 5, 8-10  a multi-line text area with a caption above it
//   kind 11       a label
// Other kinds are skipped. Bounds are x, y, width, height in points with y measured downwards
// from the dialog's top. A button's or field's tag is what its action hands to the host view.
struct GS_NativeDialogItem {
    std::int32_t kind = 0;
    GS_Rect bounds{};
    std::string text;
    std::int32_t tag = 0;
    GS_NativeDialogReceiver receiver{};
};

class GS_Cocoa_ViewMan : public GS_ViewMan {
public:
    // A view manager over `editorInterface` bound to `view` (not owned; may be null). Its
    // context has no native context until the view hands one over, native height 100, scale 1.
    GS_Cocoa_ViewMan(GS_View_Interface* editorInterface, HostCallback hostCallback, void* hostData,
                     GS_CocoaHostView* view);
    // Takes the frame timer out of the run loop it was added to, then deletes the context.
    ~GS_Cocoa_ViewMan() override;

    GS_Context* getContext() override;
    // An offscreen context of the rectangle's whole size, scale 1, owned by the caller.
    GS_Context* createContext(const GS_Rect* rect) override;

    // --- set-up and the frame timer ----------------------------------------------------------
    // Makes the resource folders, builds the editor into a 2048 x 1024 rectangle at the
    // caller's origin, copies the editor's size back into `rect` and starts the frame timer
    // on the calling thread's run loop (first tick 0.3 s later).
    virtual void setUpGUI(const GS_ProcessDescription* description, GS_Rect* rect);
    // "AllViews"/"Editor Frame Rate" clamped to 12..120 (20 when it does not parse).
    virtual std::int32_t getEditorFrameRate();
    // 0: the window system schedules dirty rectangles ("ECO", "AUTO"); 1: the host view
    // collects and merges them ("SMOOTH"). Process-wide, read again every 600 calls.
    virtual std::int32_t updateViewUpdateMode();
    // Called before each read of the update mode; answers 0.
    virtual std::int32_t onViewUpdateModeChanged();
    virtual bool isCocoa();
    // The view manager's tick, then the host view's timer update, then the colour space.
    void timerTick() override;
    gs::plat::RunLoopTimer* getViewTimer() const { return mViewTimer.get(); }

    // --- drawing -----------------------------------------------------------------------------
    // Paints the region `rect` (view points; null: everything) into the context the host
    // view handed over.
    virtual void paintRegion(const GS_Rect* rect);
    // A rectangle (GUI units): invalidated in the host view around the native overlay. Null:
    // the pending rectangles of the ring are invalidated and cleared, at most eight.
    void drawRect(const GS_Rect* rect) override;
    // One region (GUI units) to the host view, widened by a pixel and clipped to the root.
    virtual void invalidateViewRegion(const GS_Rect* rect);
    void redrawAll() override;

    // --- events ------------------------------------------------------------------------------
    // The first press of the editor's life asks the list "Presets" to look for changes on
    // disk; a press while an in-place field is open commits the field first.
    bool handleMouseDown(vec2& point, std::uint32_t modifiers) override;
    // Dropped while an in-place field is open.
    void handleMouseMove(const vec2& point) override;
    // The host view's pointer events also keep its latest pointer position.
    void handleDoubleClick(vec2& point, std::uint32_t modifiers) override;
    void handleMouseDrag(vec2& point) override;
    void handleMouseUp(vec2& point) override;
    void handleMouseWheel(vec2& point, std::uint32_t modifiers, float delta) override;
    // The display chain hears numbered message kPresetNameChanged with the current preset name of "Presets".
    void handlePresetNameChanged() override;
    // The host view's latest pointer position (a press, drag, release, move or wheel turn it
    // passed on), in control coordinates as the mouse routing converts it. This editor's own
    // events only: the desktop's pointer belongs to every editor of the process. Before the
    // first event, the base's answer.
    vec2 mouseLocationInView() override;
    std::optional<vec2> getSafeViewSize() override;
    // The window the editor is in is the key window (set and cleared by the host view).
    void setWindowIsKey(bool key) { windowIsKey = key; }
    bool isWindowKey() const { return windowIsKey; }
    // A native dialog is open over the view.
    bool isNativeDialogOpen() const { return mDialogBox != nullptr; }
    // Whether the press being handled lies on the open dialog's box.
    bool isPressOnNativeDialog() const;
    // An in-place text field is open: a text input without a dialog around it.
    bool isInPlaceTextInputOpen() const { return getTextInputTarget() != nullptr && mDialogBox == nullptr; }

    // --- native menus -------------------------------------------------------------------------
    // Builds the native menu tree of the open menu table (menu n of the table in slot n),
    // shows it modally (with entry `positionIndex` under the mouse, else as a context menu for
    // the current event), hands the chosen entry (0: none) to dispatchMenuCommand and ends
    // the menu. A refused choice prints "Control doesn't want to handle Menu :-(". Answers 0.
    std::int32_t runMenu(std::int32_t positionIndex, std::int32_t extra) override;
    // The native menu built for menu number `number` by the running menu; null outside it.
    gs::plat::appkit::Menu* nativeMenu(std::int32_t number) const;
    static constexpr std::int32_t kNativeMenuSlots = 256;

    // --- native text entry and dialogs (the native widgets come with text entry) -------------
    // Copies the native field's text into the input's buffer (no native field yet: nothing)
    // and ends the input as not cancelled.
    virtual void commitTextInput();
    // Applies the save-preset dialog (its name field's action and "Apply"): the name cut to
    // the maximum length by whole characters (the user is told by a message box) and cleared
    // of control codes (each logged; tab, line feed and carriage return stay), then saved
    // through the module's preset list, or through "Presets" after the meta texts of the meta
    // form went to the engine. A blank name saves nothing. The dialog closes in every case.
    virtual void endTextInput();
    // Logs that no native text editor is offered.
    void openTextEditor() override;
    // A borderless field laid over the target control (its bounds through the context), holding
    // at most bufferSize - 1 bytes, in the control's colours and pixel font size; it takes the
    // keyboard. Return, Tab and a loss of focus commit; Escape cancels.
    void openTextInputOnce(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData) override;
    // Ends the input (the target hears message kTextInputEnded), then closes the native widgets.
    void abortTextInput(bool cancelled) override;
    void onTextInputReturn() override;
    void onTextInputEscape() override;
    // Removes the native widgets; the field editor gets back the insertion colour it had. A
    // dialog goes as a whole and the overlay rectangle is cleared.
    virtual void closeTextField();
    GS_Quorivane_TextField* getTextField() const { return mTextField; }
    // A dialog over the view with a caption, a text field (single line: Return commits) or a
    // text area (multi-line: Return types a line break) holding the buffer's text, and the
    // buttons "Apply" (commits) and "Cancel". An input still open ends first: an in-place
    // field keeps what was typed, an earlier dialog is cancelled. A size below 1 or no buffer
    // is refused with a log line.
    void openTextInput(GS_Object* target, std::int32_t bufferSize, char* buffer, void* userData,
                       bool multiLine) override;
    // Builds the dialog `items` describe (up to the first item of kind 0) in a rounded box
    // centred over the host view and shows it; the host view's whole frame becomes the native
    // overlay rectangle, so nothing under the dialog is repainted. Any native widget open
    // before goes first (an in-place field is committed). Buttons, fields and areas form a
    // key-view chain in list order that Tab runs round. Items before the box are skipped with
    // a log line; without a host view the dialog is built but shown nowhere.
    virtual void runNativeDialog(std::span<const GS_NativeDialogItem> items);
    gs::plat::appkit::Box* getDialogBox() const { return mDialogBox; }
    gs::plat::appkit::TextView* getTextView() const { return mTextView; }
    gs::plat::appkit::Button* getApplyButton() const { return mApplyButton; }
    gs::plat::appkit::Button* getCancelButton() const { return mCancelButton; }
    gs::plat::appkit::View* getFirstKeyView() const { return mFirstKeyView; }
    gs::plat::appkit::View* getLastKeyView() const { return mLastKeyView; }
    GS_Dialog::Delegate* openDialog(GS_Dialog::Delegate* delegate) override;
    void closeDialog() override;
    // The delegate of the open delegate dialog; null while none is open.
    GS_Dialog::Delegate* getDialogDelegate() const { return dialogDelegate.get(); }

    // The save-preset dialog: for `folder` "Presets" (also for none) the plain form "save
    // natvie preset", or, while the editor interface's preset flag is set, the meta form "save
    // preset" with author, description and usage from "PCore" "MetaA", "MetaD", "MetaH"; for
    // a module's path the form "save module preset". The name field offers `presetName` and
    // holds `maxLength` - 1 bytes (the length includes the terminating zero). An input still
    // open ends first as openTextInput ends it.
    void openSavePresetDialog(const char* folder, const char* presetName, std::int32_t maxLength) override;
    // "File already exists" with the buttons "Overwrite", "Cancel", "Backup and Save": 2 for
    // Overwrite, 1 for Backup and Save, 0 for Cancel and a closed alert.
    std::int32_t confirmOverwrite(const std::filesystem::path& target) override;
    gs::plat::appkit::TextView* getAuthorView() const { return mAuthorView; }
    gs::plat::appkit::TextView* getDescriptionView() const { return mDescriptionView; }
    gs::plat::appkit::TextView* getUsageView() const { return mUsageView; }

    // Process-wide state, for tests: live view managers, and a fresh read of the update mode
    // at the next call (mode back to 0).
    static std::int32_t liveInstanceCount();
    static void resetViewUpdateModeForTesting();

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
    // Registers the PNG files under `path` as graphics with id `graphicId`, animations and
    // sticker sets as multi-frame graphics (GS_ImageScan.h); nothing for an empty path.
    void setImagePath(const std::filesystem::path& path, std::int32_t graphicId) override;

    // The general pasteboard: copying puts the text there (false only without a text); pasting
    // answers its text, empty when it holds none.
    bool copyTextToClipboard(const char* text) override;
    std::string pasteTextFromClipboard() override;
    // A control arms a drag out of the editor on a press: the host view takes the initiator
    // and the point into its session core (setInitiator), which a new session around it
    // makes current (deleting the earlier session). None without an initiator or when the
    // host view has no core.
    GS_DragDrop::Session* startDragSession(GS_Clipboard::Initiator* initiator, const vec2& point) override;
    // The host view adopted an incoming drag into `core`: a new session around it becomes
    // current and the whole-view receiver is chosen for it. None without a core.
    GS_DragDrop::Session* setDragSession(GS_DragDrop::SessionCore* core) override;

    // The frame timer's callback: ticks the view manager `info` while any view manager lives;
    // once none does, a late fire only logs. Nothing with no `info`.
    static void viewTimerCallback(gs::plat::RunLoopTimer* timer, void* info);

private:
    // Why the colour space could not be followed; each reason is logged when it begins, and
    // how often it came again when it ends.
    enum ColourSpaceRefusal : std::int32_t { kNoWindow, kNoScreen, kNoColourSpace };
    void refuseColourSpace(ColourSpaceRefusal why);
    // `rect` (GUI units) to invalidateViewRegion, cut around the native overlay rectangle.
    void invalidateAroundOverlay(const GS_Rect& rect);
    void stopViewTimer();
    // The product folder that holds the editor's resources (SProductResourceFolders: the first
    // with the main GUI Script); without one, a logged line that names every place searched and
    // the machine's product folder, made when missing.
    std::optional<boost::filesystem::path> findResourceFolder(const SFolderNames& folders);
    // The meta form's author, description and usage, cleaned, to "PCore" "MetaA" and the two
    // parameters after it, and the author to setAuthorName.
    void applyMetaTexts();

    // What every tick reads, in one line of its own: the view it updates, the context it draws
    // into, and the colour space it compares with the screen's.
    alignas(64) GS_CocoaHostView* mView = nullptr;
    std::unique_ptr<GS_CG_Context> mContext;
    std::shared_ptr<const gs::plat::graphics::ColourSpace> mColorSpace;
    GS_LogOnce colourSpaceRefusal;
    std::unique_ptr<gs::plat::RunLoopTimer> mViewTimer;
    std::shared_ptr<gs::plat::RunLoop> mViewTimerLoop;  // the loop the timer was added to
    gs::plat::appkit::Box* mDialogBox = nullptr;  // the native dialog's box while one is open, held
    // The in-place field (held), or the field of the open dialog (held by the dialog's box).
    GS_Quorivane_TextField* mTextField = nullptr;
    // The dialog's widgets, held by its box and forgotten with it.
    gs::plat::appkit::TextView* mTextView = nullptr;
    gs::plat::appkit::Button* mApplyButton = nullptr;
    gs::plat::appkit::Button* mCancelButton = nullptr;
    gs::plat::appkit::TextView* mAuthorView = nullptr;
    gs::plat::appkit::TextView* mDescriptionView = nullptr;
    gs::plat::appkit::TextView* mUsageView = nullptr;
    gs::plat::appkit::View* mFirstKeyView = nullptr;
    gs::plat::appkit::View* mLastKeyView = nullptr;
    bool mTextInputMultiLine = false;
    std::unique_ptr<gs::plat::appkit::Colour> mSavedInsertionColor;  // the field editor's own
    std::unique_ptr<gs::plat::appkit::TextFieldDelegate> mFieldDelegate;
    // The native menus of the running menu, by menu number; emptied at every build and after.
    std::array<std::shared_ptr<gs::plat::appkit::Menu>, kNativeMenuSlots> mMenus;
    bool mPresetListRescanned = false;
    bool windowIsKey = false;
    std::optional<vec2> hostPointer;  // view pixels of the host view's latest pointer event
};
