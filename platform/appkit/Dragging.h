#pragma once
// Drag and drop as the window system runs it, headless: the destination and source
// conversations of a view, dragging sessions with their dragging items and drag images, the
// cursor stack, file-type icons, and the DragSimulator that plays the desktop's part in tests
// (a drag from another application moving over a view and dropped or taken away; a drag the
// view began, ended over the editor or in another application, and the promised files the
// receiving application asks for).
//
// Points are window points (origin bottom left) unless a name says otherwise. Operations are
// sets of DragOperation bits.
//
// THREADS: the main thread (the one that owns the main run loop) only.

#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/ColourSpace.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gs::plat::graphics {
class Context;
class Image;
}  // namespace gs::plat::graphics

namespace gs::plat::appkit {

enum DragOperation : std::uint32_t {
    kDragOperationNone = 0,
    kDragOperationCopy = 1,
    kDragOperationLink = 2,
    kDragOperationGeneric = 4,
    kDragOperationPrivate = 8,
    kDragOperationMove = 16,
    kDragOperationDelete = 32,
};

// Where a dragging source is asked for its operations.
enum class DraggingContext : std::int32_t { outsideApplication = 0, withinApplication = 1 };

// An image of a drag: pixels of the native drawing stand-in, or drawn on demand by a handler
// (into a context of the image's size, y up) each time the image is rendered.
class Image {
public:
    using DrawingHandler = std::function<bool(graphics::Context& context, Rect bounds)>;

    Image(Size size, std::shared_ptr<const graphics::Image> pixels);
    Image(Size size, bool flipped, DrawingHandler handler);

    Size size() const { return size_; }
    bool isFlipped() const { return flipped_; }
    const std::shared_ptr<const graphics::Image>& pixels() const { return pixels_; }
    bool hasDrawingHandler() const { return static_cast<bool>(handler_); }
    // The image drawn into premultiplied RGBA rows (top row first) of its size rounded up to
    // whole pixels; none for an empty size or a handler that answers false.
    std::optional<std::vector<std::uint8_t>> render() const;

private:
    Size size_;
    bool flipped_ = false;
    std::shared_ptr<const graphics::Image> pixels_;
    DrawingHandler handler_;
};

// The desktop's icon for a file type. The headless desktop has none: always null.
std::shared_ptr<Image> iconForFileType(const std::string& type);

// A text in the window system's standard drag font and a foreground colour.
struct AttributedString {
    std::string text;
    graphics::Rgba foreground{0, 0, 0, 1};

    // The width of the shaped text and the font's line height; (0, 0) when no font is found
    // or the text is not UTF-8.
    Size size() const;
    // Draws the text with the bottom of its line at `point` (y up).
    void drawAtPoint(graphics::Context& context, Point point) const;
};

inline constexpr char kDraggingImageComponentIconKey[] = "icon";
inline constexpr char kDraggingImageComponentLabelKey[] = "label";

struct DraggingImageComponent {
    std::string key;
    Rect frame;  // in the dragging item's frame
    std::shared_ptr<Image> contents;
};

// One thing dragged: what goes on the drag pasteboard, where its image is (view points of the
// source view) and the parts of that image, made when the desktop asks.
class DraggingItem {
public:
    explicit DraggingItem(std::shared_ptr<PasteboardItem> writer) : writer_(std::move(writer)) {}

    const std::shared_ptr<PasteboardItem>& item() const { return writer_; }
    Rect draggingFrame() const { return frame_; }
    void setDraggingFrame(Rect frame) { frame_ = frame; }
    void setImageComponentsProvider(std::function<std::vector<DraggingImageComponent>()> provider)
    {
        provider_ = std::move(provider);
    }
    // The provider's answer; none without a provider.
    std::vector<DraggingImageComponent> imageComponents() const;

private:
    std::shared_ptr<PasteboardItem> writer_;
    Rect frame_;
    std::function<std::vector<DraggingImageComponent>()> provider_;
};

enum class DraggingFormation : std::int32_t { none = 0, pile = 1, list = 2, stack = 4 };

class DraggingSession;

// The view a drag began in.
class DraggingSource {
public:
    virtual std::uint32_t sourceOperationMaskForDraggingContext(DraggingSession& session, DraggingContext context) = 0;
    // The drag ended at `screenPoint` with `operation` (none when nobody took it).
    virtual void draggingSessionEndedAt(DraggingSession& session, Point screenPoint, std::uint32_t operation) = 0;

protected:
    ~DraggingSource() = default;
};

// A drag that a view began: its items, in order, on the drag pasteboard.
class DraggingSession {
public:
    DraggingSession(View* view, DraggingSource* source, std::vector<DraggingItem> items, Event event)
        : view_(view), source_(source), items_(std::move(items)), event_(std::move(event))
    {
    }
    View* sourceView() const { return view_; }
    DraggingSource* source() const { return source_; }
    const std::vector<DraggingItem>& draggingItems() const { return items_; }
    const Event& event() const { return event_; }
    DraggingFormation draggingFormation() const { return formation_; }
    void setDraggingFormation(DraggingFormation formation) { formation_ = formation; }
    bool hasEnded() const { return ended_; }

private:
    friend class DragSimulator;
    View* view_;
    DraggingSource* source_;
    std::vector<DraggingItem> items_;
    Event event_;
    DraggingFormation formation_ = DraggingFormation::none;
    bool ended_ = false;
};

// Begins a drag of `items` from `view`: their pasteboard items are written to the drag
// pasteboard (which the caller cleared) and the session becomes the process's running one,
// replacing an earlier one. Null, with nothing written, without items or when a pasteboard
// item is already on a pasteboard.
DraggingSession* beginDraggingSession(View& view, std::vector<DraggingItem> items, const Event& event,
                                      DraggingSource& source);
// The session begun last, until another begins or its view forgets it; null before.
DraggingSession* runningDraggingSession();
// A view that is going drops the session it began (its source is the view): nobody can end
// it any more.
void forgetDraggingSessionOf(const View& view);

// What a destination is told about the drag over it.
class DraggingInfo {
public:
    Pasteboard& draggingPasteboard() const { return Pasteboard::drag(); }
    Point draggingLocation() const { return location_; }  // window points
    std::uint32_t draggingSourceOperationMask() const { return sourceMask_; }
    // The source, when the drag began in this process; null from another application.
    DraggingSession* draggingSession() const { return session_; }
    std::int32_t numberOfValidItemsForDrop() const { return validItems_; }
    void setNumberOfValidItemsForDrop(std::int32_t count) { validItems_ = count; }
    // Calls `visit` with each pasteboard item of the drag, in order.
    void enumerateDraggingItems(const std::function<void(PasteboardItem& item)>& visit) const;

private:
    friend class DragSimulator;
    Point location_;
    std::uint32_t sourceMask_ = 0;
    DraggingSession* session_ = nullptr;
    std::int32_t validItems_ = 0;
};

// A view that takes drops of the types it registered.
class DraggingDestination {
public:
    virtual std::uint32_t draggingEntered(DraggingInfo& info) = 0;
    virtual std::uint32_t draggingUpdated(DraggingInfo& info) = 0;
    virtual void draggingExited(DraggingInfo& info) = 0;
    virtual bool prepareForDragOperation(DraggingInfo& info) = 0;
    virtual bool performDragOperation(DraggingInfo& info) = 0;
    virtual void concludeDragOperation(DraggingInfo& info) = 0;
    virtual void draggingEnded(DraggingInfo& info) = 0;
    virtual bool wantsPeriodicDraggingUpdates() { return true; }

protected:
    ~DraggingDestination() = default;
};

// The mouse cursor: the desktop's stack of pushed cursors over the arrow.
class Cursor {
public:
    static Cursor& arrow();
    // The not-allowed cursor; null where the desktop offers none (see setNotAllowedOffered).
    static Cursor* operationNotAllowed();
    static Cursor& current();
    // Whether the desktop offers the not-allowed cursor (it does unless a test says so).
    static void setNotAllowedOffered(bool offered);

    const std::string& name() const { return name_; }
    void push();
    // Pops the top of the stack (whatever it is); the arrow stays.
    void pop();
    // Every push and pop as "push <name>" / "pop <name>", for tests; cleared by clearHistory.
    static const std::vector<std::string>& history();
    static void clearHistory();

private:
    explicit Cursor(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

// The receiving application asks the promised file of `item` to be written into `folder`: its
// file URL becomes the drag pasteboard's paste location and the item is asked for the
// promised-file type. Answers the text the item then holds under the type its promised-file
// content type names (or the file-URL type when it names none); none when it sets none.
std::optional<std::string> requestPromisedFile(PasteboardItem& item, const std::filesystem::path& folder);

// Plays the desktop's part in drags: for tests, and for the drags an X11 embedding carries
// between the display's other clients and its window (X11DragAndDrop.h).
class DragSimulator {
public:
    // A drag from another application that carries `items` (each a pasteboard item with its
    // types) and allows `sourceMask`. The items replace the drag pasteboard's content.
    DragSimulator(std::vector<std::shared_ptr<PasteboardItem>> items, std::uint32_t sourceMask);
    // The drag of the running session (begun by a view of this process), with the mask its
    // source answers within the application.
    explicit DragSimulator(DraggingSession& session);
    ~DragSimulator();
    DragSimulator(const DragSimulator&) = delete;
    DragSimulator& operator=(const DragSimulator&) = delete;

    // Pasteboard items of another application: a file URL, a promised file, a type with text.
    static std::shared_ptr<PasteboardItem> fileItem(const std::filesystem::path& path);
    static std::shared_ptr<PasteboardItem> promiseItem();
    static std::shared_ptr<PasteboardItem> typedItem(const std::string& type, std::string text = {});

    // The drag moves over `destination` at the window point `at` with the modifier flags held
    // (set as the current ones); the first move enters. A view that registered none of the
    // drag's types hears nothing, and the answer is none. Answers the destination's operation.
    std::uint32_t moveOver(View& destination, Point at, std::uint32_t modifierFlags = 0);
    // The drag leaves the destination it is over.
    void exit();
    // The drop on the destination it is over: prepare, then perform and conclude when prepare
    // agreed. Answers perform's answer (false when prepare refused or there is no destination).
    // `taken`, when given, is called once prepare agreed and before perform: where a desktop
    // tells the source the drop was taken, before the destination may ask its user anything.
    bool drop(const std::function<void()>& taken = {});
    // The drag is over: the destination it ended over or after hears draggingEnded. A drag of
    // a session then ends it at `screenPoint` with `operation` (none when refused or over no
    // one). Further calls do nothing.
    void end(std::uint32_t operation = kDragOperationNone, Point screenPoint = {});

    // The receiving application asks the drag pasteboard's promised files to be written into
    // `folder`: its file URL is set as the pasteboard's paste location and every item that
    // promises a file is asked for the promised-file type. Answers the texts the items then
    // hold under the type their promised-file content type names (or the file-URL type when
    // they name none), in item order; items without such text are left out. Works also after
    // the drag ended, as long as the pasteboard still holds the items.
    static std::vector<std::string> requestPromisedFiles(const std::filesystem::path& folder);

    // The view of `window` a drag at the window point `at` is over: the deepest view there, or
    // the nearest view above it, that takes drops of one of the drag's types; null for none.
    View* destinationAt(const Window& window, Point at) const;

    // The destination the drag is over; null for none.
    View* destination() const { return over_; }
    std::int32_t numberOfValidItems() const { return info_.validItems_; }
    bool prepared() const { return prepared_; }
    std::uint32_t sourceOperationMask() const { return info_.sourceMask_; }
    // The source allows other operations from now on (its user pressed other keys).
    void setSourceOperationMask(std::uint32_t mask) { info_.sourceMask_ = mask; }

private:
    bool accepts(View& view) const;
    DraggingInfo info_;
    DraggingSession* session_ = nullptr;
    View* over_ = nullptr;        // the destination the drag is over
    View* lastOver_ = nullptr;    // the destination it was over last (for draggingEnded)
    bool prepared_ = false;
    bool ended_ = false;
};

}  // namespace gs::plat::appkit
