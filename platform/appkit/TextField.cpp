#include "platform/appkit/TextField.h"

#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/ViewHold.h"
#include "platform/graphics/Raster.h"

#include <algorithm>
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
}

void EditableText::select(TextRange range)
{
    std::size_t start = std::min(range.location, text_.size());
    std::size_t end = start + std::min(range.length, text_.size() - start);
    while (start > 0 && start < text_.size() && isContinuationByte(text_[start])) --start;
    while (end < text_.size() && isContinuationByte(text_[end])) ++end;
    selection_ = {start, end - start};
}

void EditableText::replace(TextRange range, std::string_view replacement)
{
    text_.replace(range.location, range.length, replacement);
    selection_ = {range.location + replacement.size(), 0};
}

TextRange EditableText::rangeToDeleteBackward() const
{
    if (selection_.length > 0 || selection_.location == 0) return selection_;
    std::size_t start = selection_.location - 1;
    while (start > 0 && isContinuationByte(text_[start])) --start;
    return {start, selection_.location - start};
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
    }
}

void TextField::drawRect(Rect)
{
    if (drawsBackground_) fillBackground(*this, backgroundColour_);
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
    }
}

void TextView::drawRect(Rect)
{
    if (drawsBackground_) fillBackground(*this, backgroundColour_);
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
