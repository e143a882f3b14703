#include "platform/appkit/Dragging.h"

#include "platform/graphics/Image.h"
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gs::plat::appkit {

namespace {

// The window system's drag labels: its system font at 12 points.
constexpr double kDragFontSize = 12;
// A drag image larger than this per side is refused when rendered.
constexpr double kLargestImageSide = 16384;

std::shared_ptr<const text::Font> dragFont() { return text::Font::system("system", kDragFontSize); }

std::unique_ptr<DraggingSession>& runningSession()
{
    static std::unique_ptr<DraggingSession> session;
    return session;
}

struct CursorStack {
    std::vector<Cursor*> pushed;
    std::vector<std::string> history;
    bool notAllowedOffered = true;
};

CursorStack& cursors()
{
    static CursorStack stack;
    return stack;
}

}  // namespace

// --- images ---------------------------------------------------------------------------------------

Image::Image(Size size, std::shared_ptr<const graphics::Image> pixels) : size_(size), pixels_(std::move(pixels)) {}

Image::Image(Size size, bool flipped, DrawingHandler handler) : size_(size), flipped_(flipped), handler_(std::move(handler)) {}

std::optional<std::vector<std::uint8_t>> Image::render() const
{
    if (!(size_.width > 0) || !(size_.height > 0) || size_.width > kLargestImageSide || size_.height > kLargestImageSide)
        return std::nullopt;
    const int width = static_cast<int>(std::ceil(size_.width));
    const int height = static_cast<int>(std::ceil(size_.height));
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    std::unique_ptr<graphics::Context> context = graphics::Context::bitmap(rows.data(), width, height, width * 4);
    if (context == nullptr) return std::nullopt;
    const Rect bounds{0, 0, size_.width, size_.height};
    if (handler_) {
        if (flipped_) {
            context->translateCTM(0, size_.height);
            context->scaleCTM(1, -1);
        }
        if (!handler_(*context, bounds)) return std::nullopt;
    } else if (pixels_ != nullptr) {
        context->drawImage({0, 0, size_.width, size_.height}, *pixels_);
    }
    return rows;
}

std::shared_ptr<Image> iconForFileType(const std::string&) { return nullptr; }

Size AttributedString::size() const
{
    std::shared_ptr<const text::Font> font = dragFont();
    if (font == nullptr) return {};
    const std::optional<text::Line> line = text::Line::make(text, font, foreground);
    if (!line) return {};
    return {std::ceil(line->bounds().width), std::ceil(font->ascent() + font->descent() + font->leading())};
}

void AttributedString::drawAtPoint(graphics::Context& context, Point point) const
{
    std::shared_ptr<const text::Font> font = dragFont();
    if (font == nullptr) return;
    const std::optional<text::Line> line = text::Line::make(text, font, foreground);
    if (!line) return;
    context.drawTextLine(*line, {point.x, point.y + font->descent()});
}

std::vector<DraggingImageComponent> DraggingItem::imageComponents() const
{
    if (!provider_) return {};
    return provider_();
}

// --- sessions -------------------------------------------------------------------------------------

DraggingSession* beginDraggingSession(View& view, std::vector<DraggingItem> items, const Event& event,
                                      DraggingSource& source)
{
    if (items.empty()) return nullptr;
    std::vector<std::shared_ptr<PasteboardItem>> writers;
    for (const DraggingItem& item : items) writers.push_back(item.item());
    if (!Pasteboard::drag().writeObjects(writers)) return nullptr;
    runningSession() = std::make_unique<DraggingSession>(&view, &source, std::move(items), event);
    return runningSession().get();
}

DraggingSession* runningDraggingSession() { return runningSession().get(); }

void forgetDraggingSessionOf(const View& view)
{
    if (runningSession() != nullptr && runningSession()->sourceView() == &view) runningSession().reset();
}

void DraggingInfo::enumerateDraggingItems(const std::function<void(PasteboardItem& item)>& visit) const
{
    for (const auto& item : draggingPasteboard().pasteboardItems()) visit(*item);
}

// --- the cursor -----------------------------------------------------------------------------------

Cursor& Cursor::arrow()
{
    static Cursor cursor("arrow");
    return cursor;
}

Cursor* Cursor::operationNotAllowed()
{
    static Cursor cursor("operationNotAllowed");
    return cursors().notAllowedOffered ? &cursor : nullptr;
}

Cursor& Cursor::current()
{
    const CursorStack& stack = cursors();
    return stack.pushed.empty() ? arrow() : *stack.pushed.back();
}

void Cursor::setNotAllowedOffered(bool offered) { cursors().notAllowedOffered = offered; }

void Cursor::push()
{
    cursors().pushed.push_back(this);
    cursors().history.push_back("push " + name_);
}

void Cursor::pop()
{
    CursorStack& stack = cursors();
    if (stack.pushed.empty()) return;
    stack.history.push_back("pop " + stack.pushed.back()->name_);
    stack.pushed.pop_back();
}

const std::vector<std::string>& Cursor::history() { return cursors().history; }

void Cursor::clearHistory()
{
    cursors().history.clear();
    cursors().pushed.clear();
}

// --- the simulator --------------------------------------------------------------------------------

DragSimulator::DragSimulator(std::vector<std::shared_ptr<PasteboardItem>> items, std::uint32_t sourceMask)
{
    Pasteboard::drag().clearContents();
    Pasteboard::drag().writeObjects(items);
    info_.sourceMask_ = sourceMask;
}

DragSimulator::DragSimulator(DraggingSession& session) : session_(&session)
{
    info_.session_ = &session;
    if (session.source() != nullptr)
        info_.sourceMask_ = session.source()->sourceOperationMaskForDraggingContext(session, DraggingContext::withinApplication);
}

DragSimulator::~DragSimulator()
{
    if (over_ != nullptr) over_->release();
    if (lastOver_ != nullptr) lastOver_->release();
}

std::shared_ptr<PasteboardItem> DragSimulator::fileItem(const std::filesystem::path& path)
{
    auto item = std::make_shared<PasteboardItem>();
    std::error_code error;
    item->setString(fileURLForPath(path, std::filesystem::is_directory(path, error)), kTypeFileURL);
    return item;
}

std::shared_ptr<PasteboardItem> DragSimulator::promiseItem()
{
    auto item = std::make_shared<PasteboardItem>();
    item->setString(kFileTypeDirectory, kPasteboardTypeFilePromiseContent);
    item->setString({}, kPasteboardTypeFilePromise);
    return item;
}

std::shared_ptr<PasteboardItem> DragSimulator::typedItem(const std::string& type, std::string text)
{
    auto item = std::make_shared<PasteboardItem>();
    item->setString(std::move(text), type);
    return item;
}

bool DragSimulator::accepts(View& view) const
{
    const std::vector<std::string>& registered = view.registeredDraggedTypes();
    for (const auto& item : Pasteboard::drag().pasteboardItems())
        for (const std::string& type : item->types())
            if (std::find(registered.begin(), registered.end(), type) != registered.end()) return true;
    return false;
}

std::uint32_t DragSimulator::moveOver(View& destination, Point at, std::uint32_t modifierFlags)
{
    if (ended_) return kDragOperationNone;
    auto* target = dynamic_cast<DraggingDestination*>(&destination);
    if (target == nullptr || !accepts(destination)) return kDragOperationNone;
    setCurrentModifierFlags(modifierFlags);
    info_.location_ = at;
    if (over_ != &destination) {
        if (over_ != nullptr) exit();
        destination.retain();
        over_ = &destination;
        if (lastOver_ != nullptr) lastOver_->release();
        destination.retain();
        lastOver_ = &destination;
        prepared_ = false;
        return target->draggingEntered(info_);
    }
    return target->draggingUpdated(info_);
}

void DragSimulator::exit()
{
    if (over_ == nullptr) return;
    View* leaving = over_;
    over_ = nullptr;
    if (auto* target = dynamic_cast<DraggingDestination*>(leaving)) target->draggingExited(info_);
    leaving->release();
}

bool DragSimulator::drop(const std::function<void()>& taken)
{
    if (over_ == nullptr || ended_) return false;
    auto* target = dynamic_cast<DraggingDestination*>(over_);
    prepared_ = target->prepareForDragOperation(info_);
    if (!prepared_) return false;
    if (taken) taken();
    const bool performed = target->performDragOperation(info_);
    target->concludeDragOperation(info_);
    return performed;
}

void DragSimulator::end(std::uint32_t operation, Point screenPoint)
{
    if (ended_) return;
    ended_ = true;
    if (lastOver_ != nullptr)
        if (auto* target = dynamic_cast<DraggingDestination*>(lastOver_)) target->draggingEnded(info_);
    if (session_ != nullptr && !session_->ended_) {
        session_->ended_ = true;
        if (session_->source() != nullptr) session_->source()->draggingSessionEndedAt(*session_, screenPoint, operation);
    }
}

View* DragSimulator::destinationAt(const Window& window, Point at) const
{
    for (View* view = window.viewAt(at); view != nullptr; view = view->superview())
        if (dynamic_cast<DraggingDestination*>(view) != nullptr && accepts(*view)) return view;
    return nullptr;
}

std::optional<std::string> requestPromisedFile(PasteboardItem& item, const std::filesystem::path& folder)
{
    Pasteboard& board = Pasteboard::drag();
    const std::vector<std::shared_ptr<PasteboardItem>> items = board.pasteboardItems();
    if (items.empty() || !item.hasType(kPasteboardTypeFilePromise)) return std::nullopt;
    items.front()->setString(fileURLForPath(folder, true), kPasteboardTypePasteLocation);
    const std::string type = item.storedString(kPasteboardTypeFilePromiseContent).value_or(kTypeFileURL);
    // Cleared first: an answer to an earlier request says nothing about this one.
    item.setString({}, type);
    item.stringForType(kPasteboardTypeFilePromise);
    std::optional<std::string> answer = item.storedString(type);
    if (answer && answer->empty()) return std::nullopt;
    return answer;
}

std::vector<std::string> DragSimulator::requestPromisedFiles(const std::filesystem::path& folder)
{
    std::vector<std::string> answers;
    for (const auto& item : Pasteboard::drag().pasteboardItems())
        if (std::optional<std::string> text = requestPromisedFile(*item, folder)) answers.push_back(std::move(*text));
    return answers;
}

}  // namespace gs::plat::appkit
