#include "platform/appkit/TextField.h"

#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/ViewHold.h"
#include "platform/graphics/Raster.h"
#include "platform/graphics/Text.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace gs::plat::appkit {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte length of the UTF-8 sequence starting with `lead` (1 for a stray byte, so that
// malformed text still moves forward one byte at a time).
std::size_t sequenceLength(char lead)
{
    const auto b = static_cast<unsigned char>(lead);
    if (b >= 0xF0 && b < 0xF8) return 4;
    if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
    if (b >= 0xC0) return 2;
    return 1;
}

Notification endOfEditing(const char* name, const void* object, TextMovement movement)
{
    Notification n{name, object, {}};
    n.userInfo[kTextMovementKey] = movement;
    return n;
}

void fillBackground(View& view, const Colour& c)
{
    graphics::Context* context = view.currentContext();
    if (context == nullptr) return;
    context->setFillColor(c.red, c.green, c.blue, c.alpha);
    const Rect b = view.bounds();
    context->fillRect({b.x, b.y, b.width, b.height});
}

// --- drawing the edited text ------------------------------------------------------------------

constexpr double kTextPadding = 2;
// The selection is laid over whatever the text sits on: light and dark fields alike.
constexpr Colour kSelectionColour{0.25, 0.5, 1.0, 0.45};

double luminance(const Colour& c) { return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue; }

// The insertion point in the editor's colour, unless that would not show on the background
// (a white insertion point over a white field): then in the text's colour.
Colour visibleCaretColour(const Colour& wanted, const Colour& background, const Colour& text)
{
    return std::abs(luminance(wanted) - luminance(background)) < 0.25 ? text : wanted;
}

double advanceOf(const std::shared_ptr<const text::Font>& face, std::string_view utf8)
{
    if (utf8.empty()) return 0;
    const std::optional<text::Line> line = text::Line::make(utf8, face, graphics::Rgba{});
    return line ? line->bounds().width : 0;
}

graphics::Rgba rgbaOf(const Colour& c)
{
    return {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
            static_cast<float>(c.alpha)};
}

// How one line of an edited text is shown: the part of the selection on it behind the text,
// the text, and the insertion point when it stands on the line. `lineStart` is the line's
// offset in the whole text; `left` the x of the line's start (scrolled), `baseline` its
// baseline (y grows upwards).
struct EditedLine {
    std::string_view text;
    std::size_t lineStart = 0;
    double left = 0;
    double baseline = 0;
};

struct EditingLook {
    std::shared_ptr<const text::Font> face;
    Colour text;
    TextRange selection;
    std::size_t caret = 0;
    std::optional<Colour> caretColour;  // none: no insertion point shown
};

void drawEditedLine(graphics::Context& context, const EditedLine& line, const EditingLook& look)
{
    const double ascent = look.face->ascent();
    const double descent = look.face->descent();
    const std::size_t lineEnd = line.lineStart + line.text.size();
    const std::size_t from = std::max(look.selection.location, line.lineStart);
    const std::size_t to = std::min(look.selection.location + look.selection.length, lineEnd);
    if (look.selection.length > 0 && from < to) {
        const double x0 = line.left + advanceOf(look.face, line.text.substr(0, from - line.lineStart));
        const double x1 = line.left + advanceOf(look.face, line.text.substr(0, to - line.lineStart));
        context.setFillColor(kSelectionColour.red, kSelectionColour.green, kSelectionColour.blue, kSelectionColour.alpha);
        context.fillRect({x0, line.baseline - descent, x1 - x0, ascent + descent});
    }
    if (!line.text.empty()) {
        if (const std::optional<text::Line> shaped = text::Line::make(line.text, look.face, rgbaOf(look.text)))
            context.drawTextLine(*shaped, {line.left, line.baseline});
    }
    if (look.caretColour && look.selection.length == 0 && look.caret >= line.lineStart && look.caret <= lineEnd) {
        const double x = std::floor(line.left + advanceOf(look.face, line.text.substr(0, look.caret - line.lineStart)));
        const Colour& c = *look.caretColour;
        context.setFillColor(c.red, c.green, c.blue, c.alpha);
        context.fillRect({x, line.baseline - descent, 1, ascent + descent});
    }
}

void pressKey(Window& window, const char* characters, KeyCode code)
{
    Event key;
    key.type = EventType::keyDown;
    key.characters = characters;
    key.keyCode = code;
    key.modifierFlags = currentModifierFlags();
    window.post(key);
}

}  // namespace

// --- EditableText ----------------------------------------------------------------------------

void EditableText::setText(std::string text)
{
    text_ = std::move(text);
    selection_ = {text_.size(), 0};
    anchor_ = text_.size();
}

void EditableText::select(TextRange range)
{
    std::size_t start = std::min(range.location, text_.size());
    std::size_t end = start + std::min(range.length, text_.size() - start);
    while (start > 0 && start < text_.size() && isContinuationByte(text_[start])) --start;
    while (end < text_.size() && isContinuationByte(text_[end])) ++end;
    selection_ = {start, end - start};
    anchor_ = start;
}

void EditableText::replace(TextRange range, std::string_view replacement)
{
    text_.replace(range.location, range.length, replacement);
    selection_ = {range.location + replacement.size(), 0};
    anchor_ = selection_.location;
}

TextRange EditableText::rangeToDeleteBackward() const
{
    if (selection_.length > 0 || selection_.location == 0) return selection_;
    const std::size_t start = previousBoundary(selection_.location);
    return {start, selection_.location - start};
}

TextRange EditableText::rangeToDeleteForward() const
{
    if (selection_.length > 0 || selection_.location >= text_.size()) return selection_;
    return {selection_.location, nextBoundary(selection_.location) - selection_.location};
}

std::size_t EditableText::previousBoundary(std::size_t offset) const
{
    if (offset == 0) return 0;
    std::size_t start = std::min(offset, text_.size()) - 1;
    while (start > 0 && isContinuationByte(text_[start])) --start;
    return start;
}

std::size_t EditableText::nextBoundary(std::size_t offset) const
{
    if (offset >= text_.size()) return text_.size();
    std::size_t end = offset + 1;
    while (end < text_.size() && isContinuationByte(text_[end])) ++end;
    return end;
}

namespace {

// Letters and digits make words; bytes of characters beyond ASCII count as letters, so that
// accented words hold together.
bool isWordByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || std::isalnum(b) != 0;
}

}  // namespace

std::size_t EditableText::previousWordStart(std::size_t offset) const
{
    std::size_t at = std::min(offset, text_.size());
    while (at > 0 && !isWordByte(text_[at - 1])) at = previousBoundary(at);
    while (at > 0 && isWordByte(text_[at - 1])) at = previousBoundary(at);
    return at;
}

std::size_t EditableText::nextWordEnd(std::size_t offset) const
{
    std::size_t at = std::min(offset, text_.size());
    while (at < text_.size() && !isWordByte(text_[at])) at = nextBoundary(at);
    while (at < text_.size() && isWordByte(text_[at])) at = nextBoundary(at);
    return at;
}

TextRange EditableText::wordAt(std::size_t offset) const
{
    const std::size_t at = std::min(offset, text_.size());
    if (at < text_.size() && !isWordByte(text_[at])) return {at, nextBoundary(at) - at};
    std::size_t start = at;
    while (start > 0 && isWordByte(text_[start - 1])) start = previousBoundary(start);
    std::size_t end = at;
    while (end < text_.size() && isWordByte(text_[end])) end = nextBoundary(end);
    return {start, end - start};
}

void EditableText::moveCaretTo(std::size_t offset, bool extend)
{
    std::size_t to = std::min(offset, text_.size());
    while (to > 0 && to < text_.size() && isContinuationByte(text_[to])) --to;
    if (!extend) {
        selection_ = {to, 0};
        anchor_ = to;
        return;
    }
    selection_ = to < anchor_ ? TextRange{to, anchor_ - to} : TextRange{anchor_, to - anchor_};
}

bool EditableText::moveForKey(const Event& key)
{
    // The desktop sends the caret keys without characters (or with the function-key
    // characters of the private use area).
    if (!key.characters.empty() && static_cast<unsigned char>(key.characters[0]) != 0xEF) return false;
    const bool extend = (key.modifierFlags & kShiftKey) != 0;
    const bool byWord = (key.modifierFlags & (kOptionKey | kCommandKey)) != 0;
    const std::size_t caretAt = caret();
    std::size_t to = 0;
    switch (key.keyCode) {
    case kLeftArrowKeyCode:
        if (!extend && selection_.length > 0 && !byWord) to = selection_.location;
        else to = byWord ? previousWordStart(caretAt) : previousBoundary(caretAt);
        break;
    case kRightArrowKeyCode:
        if (!extend && selection_.length > 0 && !byWord) to = selection_.location + selection_.length;
        else to = byWord ? nextWordEnd(caretAt) : nextBoundary(caretAt);
        break;
    case kHomeKeyCode:
    case kUpArrowKeyCode: to = 0; break;
    case kEndKeyCode:
    case kDownArrowKeyCode: to = text_.size(); break;
    default: return false;
    }
    moveCaretTo(to, extend);
    return true;
}

bool EditableText::commandForKey(const Event& key, TextCommand& command)
{
    if (key.keyCode == kReturnKeyCode || key.characters == "\r" || key.characters == "\n") {
        command = TextCommand::insertNewline;
    } else if (key.keyCode == kTabKeyCode || key.characters == "\t") {
        command = TextCommand::insertTab;
    } else if (key.keyCode == kEscapeKeyCode || key.characters == "\x1b") {
        command = TextCommand::cancelOperation;
    } else if (key.keyCode == kDeleteKeyCode || key.characters == "\x7f" || key.characters == "\b") {
        command = TextCommand::deleteBackward;
    } else if (key.keyCode == kForwardDeleteKeyCode && key.characters.empty()) {
        command = TextCommand::deleteForward;
    } else {
        return false;
    }
    return true;
}

bool EditableText::editActionForKey(const Event& key, TextEditAction& action)
{
    // Shift may be down (Caps Lock, a capital the keyboard gives); Option or Control make
    // another shortcut.
    if ((key.modifierFlags & (kOptionKey | kControlKey)) != 0 || key.characters.size() != 1) return false;
    switch (key.characters[0]) {
    case 'a': case 'A': action = TextEditAction::selectAll; return true;
    case 'c': case 'C': action = TextEditAction::copy; return true;
    case 'x': case 'X': action = TextEditAction::cut; return true;
    case 'v': case 'V': action = TextEditAction::paste; return true;
    default: return false;
    }
}

bool EditableText::apply(TextEditAction action, bool singleLine, std::string& replacement)
{
    switch (action) {
    case TextEditAction::selectAll: selectAll(); return true;
    case TextEditAction::copy:
    case TextEditAction::cut:
        // Nothing selected leaves the pasteboard as it was, as the desktop does.
        if (selection_.length == 0) return true;
        Pasteboard::general().setText(std::string_view(text_).substr(selection_.location, selection_.length));
        replacement.clear();
        return action == TextEditAction::copy;
    case TextEditAction::paste:
        replacement = Pasteboard::general().text().value_or(std::string());
        if (singleLine) replacement.resize(std::min(replacement.size(), replacement.find_first_of("\r\n")));
        return false;
    }
    return true;
}

// --- delegates ---------------------------------------------------------------------------------

bool TextFieldDelegate::shouldChangeTextInRange(TextField&, TextRange, std::string_view) { return true; }
void TextFieldDelegate::controlTextDidEndEditing(const Notification&) {}
bool TextFieldDelegate::doCommandBySelector(TextField&, TextCommand) { return false; }

bool TextViewDelegate::shouldChangeTextInRange(TextView&, TextRange, std::string_view) { return true; }
void TextViewDelegate::textDidEndEditing(const Notification&) {}
bool TextViewDelegate::doCommandBySelector(TextView&, TextCommand) { return false; }

// --- TextField ---------------------------------------------------------------------------------

TextField::TextField(Rect frame) : Control(frame) {}

bool TextField::shouldChangeTextInRange(TextRange range, std::string_view replacement)
{
    return delegate_ == nullptr || delegate_->shouldChangeTextInRange(*this, range, replacement);
}

TextView* TextField::currentEditor() const
{
    return editing_ && window() != nullptr ? window()->fieldEditor(false, this) : nullptr;
}

bool TextField::abortEditing()
{
    const bool was = editing_;
    editing_ = false;
    return was;
}

bool TextField::acceptsFirstResponder() { return editable_ && isEnabled(); }

bool TextField::becomeFirstResponder()
{
    beginEditing();
    return true;
}

bool TextField::resignFirstResponder()
{
    if (editing_) endEditing(kOtherTextMovement);
    return true;
}

void TextField::viewWillMoveToWindow(Window* newWindow)
{
    if (newWindow != window()) abortEditing();
}

void TextField::beginEditing()
{
    if (window() == nullptr) return;
    window()->fieldEditor(true, this);
    editing_ = true;
    text_.selectAll();
}

void TextField::endEditing(TextMovement movement)
{
    ViewHold hold(*this);
    editing_ = false;
    const Notification ended = endOfEditing(kControlTextDidEndEditingNotification, this, movement);
    if (delegate_ != nullptr) delegate_->controlTextDidEndEditing(ended);
    NotificationCenter::defaultCenter().post(ended);
    if (movement == kReturnTextMovement) sendAction();
    const bool stillHere = !editing_ && window() != nullptr && window()->firstResponder() == this;
    // Tab hands the turn on along the key-view chain when there is a view there to take it.
    if (movement == kTabTextMovement && stillHere && selectNextKeyView(*this)) return;
    // Otherwise Return and Tab leave the turn with the field: it edits again.
    const bool keepsTurn = movement == kReturnTextMovement || movement == kTabTextMovement;
    if (keepsTurn && stillHere) beginEditing();
}

void TextField::keyDown(const Event& event)
{
    ViewHold hold(*this);
    TextCommand command{};
    const bool escape = editing_ && (event.modifierFlags & kCommandKey) == 0 &&
                        EditableText::commandForKey(event, command) && command == TextCommand::cancelOperation;
    const auto perform = [this](TextCommand c) { this->perform(c); };
    const auto allow = [this](TextRange r, std::string_view s) { return allowEdit(r, s); };
    if (!editing_ || !text_.type(event, true, perform, allow)) {
        Control::keyDown(event);
        return;
    }
    setNeedsDisplay(true);
    // Escape that nobody took (the field still edits, in its window) goes up the responder
    // chain, where whatever the field lies over may cancel.
    if (escape && editing_ && window() != nullptr && window()->firstResponder() == this) Control::keyDown(event);
}

void TextField::perform(TextCommand command)
{
    ViewHold hold(*this);
    if (delegate_ != nullptr && delegate_->doCommandBySelector(*this, command)) return;
    // The delegate may have ended the editing (by giving up the first responder) already.
    if (!editing_) return;
    switch (command) {
    case TextCommand::insertNewline: endEditing(kReturnTextMovement); break;
    case TextCommand::insertTab: endEditing(kTabTextMovement); break;
    case TextCommand::cancelOperation: break;
    case TextCommand::deleteBackward:
        text_.edit(text_.rangeToDeleteBackward(), {}, [this](TextRange r, std::string_view s) { return allowEdit(r, s); });
        break;
    case TextCommand::deleteForward:
        text_.edit(text_.rangeToDeleteForward(), {}, [this](TextRange r, std::string_view s) { return allowEdit(r, s); });
        break;
    }
}

void TextField::drawRect(Rect)
{
    if (drawsBackground_) fillBackground(*this, backgroundColour_);
    graphics::Context* context = currentContext();
    if (context == nullptr || !(font().pointSize > 0)) return;
    EditingLook look;
    look.face = text::Font::system(font().name, font().pointSize);
    if (look.face == nullptr) return;
    look.text = textColour_;
    const Rect b = bounds();
    const std::string& shown = text_.text();
    if (editing_) {
        look.selection = text_.selection();
        look.caret = text_.caret();
        const TextView* editor = currentEditor();
        const Colour wanted = editor != nullptr ? editor->insertionPointColour() : textColour_;
        look.caretColour = visibleCaretColour(wanted, backgroundColour_, textColour_);
        // The field scrolls so that the insertion point stays in view.
        const double caretX = advanceOf(look.face, std::string_view(shown).substr(0, look.caret));
        const double room = std::max(0.0, b.width - 2 * kTextPadding - 1);
        if (caretX - scroll_ > room) scroll_ = caretX - room;
        if (caretX < scroll_) scroll_ = caretX;
    } else {
        scroll_ = 0;
    }
    const double ascent = look.face->ascent();
    const double descent = look.face->descent();
    EditedLine line{shown, 0, b.x + kTextPadding - scroll_, b.y + (b.height - (ascent + descent)) * 0.5 + descent};
    context->saveGState();
    context->clipToRect({b.x, b.y, b.width, b.height});
    drawEditedLine(*context, line, look);
    context->restoreGState();
}

void TextField::mouseDown(const Event& event)
{
    if (!editing_) {
        Control::mouseDown(event);
        return;
    }
    const bool extend = (event.modifierFlags & kShiftKey) != 0;
    const std::size_t at = offsetAt(convertPointFromWindow(event.locationInWindow).x);
    if (event.clickCount >= 3) text_.selectAll();
    else if (event.clickCount == 2) text_.select(text_.wordAt(at));
    else text_.moveCaretTo(at, extend);
    setNeedsDisplay(true);
}

void TextField::mouseDragged(const Event& event)
{
    if (!editing_) {
        Control::mouseDragged(event);
        return;
    }
    text_.moveCaretTo(offsetAt(convertPointFromWindow(event.locationInWindow).x), true);
    setNeedsDisplay(true);
}

std::size_t TextField::offsetAt(double x) const
{
    const std::shared_ptr<const text::Font> face = text::Font::system(font().name, font().pointSize);
    const std::string& shown = text_.text();
    if (face == nullptr || shown.empty()) return 0;
    const double wanted = x - (bounds().x + kTextPadding - scroll_);
    // The character boundary nearest to the point.
    std::size_t best = 0;
    double bestDistance = std::abs(wanted);
    for (std::size_t i = 1; i <= shown.size(); ++i) {
        if (i < shown.size() && isContinuationByte(shown[i])) continue;
        const double distance = std::abs(advanceOf(face, std::string_view(shown).substr(0, i)) - wanted);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// --- TextView ----------------------------------------------------------------------------------

TextView::TextView(Rect frame) : View(frame) {}

bool TextView::shouldChangeTextInRange(TextRange range, std::string_view replacement)
{
    return delegate_ == nullptr || delegate_->shouldChangeTextInRange(*this, range, replacement);
}

bool TextView::acceptsFirstResponder() { return editable_; }

bool TextView::becomeFirstResponder()
{
    editing_ = true;
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!editing_) return true;
    ViewHold hold(*this);
    editing_ = false;
    if (delegate_ != nullptr) delegate_->textDidEndEditing(endOfEditing(kTextDidEndEditingNotification, this, kOtherTextMovement));
    return true;
}

void TextView::viewWillMoveToWindow(Window* newWindow)
{
    if (newWindow != window()) editing_ = false;
}

void TextView::keyDown(const Event& event)
{
    const auto perform = [this](TextCommand c) { this->perform(c); };
    const auto allow = [this](TextRange r, std::string_view s) { return allowEdit(r, s); };
    if (!editing_ || !text_.type(event, false, perform, allow)) {
        View::keyDown(event);
        return;
    }
    setNeedsDisplay(true);
}

void TextView::perform(TextCommand command)
{
    const auto allow = [this](TextRange r, std::string_view s) { return allowEdit(r, s); };
    ViewHold hold(*this);
    if (delegate_ != nullptr && delegate_->doCommandBySelector(*this, command)) return;
    if (!editing_) return;
    switch (command) {
    case TextCommand::insertNewline: text_.edit(text_.selection(), "\n", allow); break;
    case TextCommand::insertTab: text_.edit(text_.selection(), "\t", allow); break;
    case TextCommand::cancelOperation: break;
    case TextCommand::deleteBackward: text_.edit(text_.rangeToDeleteBackward(), {}, allow); break;
    case TextCommand::deleteForward: text_.edit(text_.rangeToDeleteForward(), {}, allow); break;
    }
}

void TextView::drawRect(Rect)
{
    if (drawsBackground_) fillBackground(*this, backgroundColour_);
    graphics::Context* context = currentContext();
    if (context == nullptr || !(font_.pointSize > 0)) return;
    EditingLook look;
    look.face = text::Font::system(font_.name, font_.pointSize);
    if (look.face == nullptr) return;
    look.text = textColour_;
    if (editing_) {
        look.selection = text_.selection();
        look.caret = text_.caret();
        look.caretColour = visibleCaretColour(insertionPointColour_, backgroundColour_, textColour_);
    }
    // Line after line from the top, each as long as its text (a long line is cut at the edge).
    const Rect b = bounds();
    const double ascent = look.face->ascent();
    const double descent = look.face->descent();
    const double lineHeight = ascent + descent + look.face->leading();
    context->saveGState();
    context->clipToRect({b.x, b.y, b.width, b.height});
    const std::string& all = text_.text();
    double top = b.maxY() - kTextPadding;
    for (std::size_t start = 0; start <= all.size() && top > b.y; top -= lineHeight) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        const EditedLine line{std::string_view(all).substr(start, end - start), start, b.x + kTextPadding, top - ascent};
        drawEditedLine(*context, line, look);
        start = end + 1;
    }
    context->restoreGState();
}

// --- the window's field editor -----------------------------------------------------------------

TextView* Window::fieldEditor(bool create, const View*)
{
    if (fieldEditor_ == nullptr && create) {
        auto* editor = new TextView({0, 0, 0, 0});
        editor->setFieldEditor(true);
        fieldEditor_ = editor;
    }
    return static_cast<TextView*>(fieldEditor_);
}

// --- the key-view chain ------------------------------------------------------------------------

bool selectNextKeyView(View& from)
{
    Window* window = from.window();
    if (window == nullptr) return false;
    std::vector<const View*> seen{&from};
    for (View* next = from.nextKeyView(); next != nullptr; next = next->nextKeyView()) {
        if (std::find(seen.begin(), seen.end(), next) != seen.end()) return false;
        seen.push_back(next);
        if (next->window() == window && next->acceptsFirstResponder()) return window->makeFirstResponder(next);
    }
    return false;
}

// --- the keyboard ------------------------------------------------------------------------------

void typeText(Window& window, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = std::min(sequenceLength(text[i]), text.size() - i);
        Event key;
        key.type = EventType::keyDown;
        key.characters.assign(text.substr(i, n));
        key.modifierFlags = currentModifierFlags();
        window.post(key);
        i += n;
    }
}

void pressReturn(Window& window) { pressKey(window, "\r", kReturnKeyCode); }
void pressTab(Window& window) { pressKey(window, "\t", kTabKeyCode); }
void pressEscape(Window& window) { pressKey(window, "\x1b", kEscapeKeyCode); }
void pressBackspace(Window& window) { pressKey(window, "\x7f", kDeleteKeyCode); }

}  // namespace gs::plat::appkit
