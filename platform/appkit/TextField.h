#pragma once
// Text entry: a single-line text field and a multi-line text view, edited by keys posted to
// their window, with the delegate conversation the desktop has with them.
//
// A text field edits while it is its window's first responder: becoming first responder
// begins editing with the whole text selected; losing the turn (a press on another view that
// accepts first responder, makeFirstResponder with another view or null) ends editing with
// movement 0. Keys reach the field through Window::post: printable text replaces the
// selection, Backspace deletes backwards and Delete forwards; each change is first offered to
// shouldChangeTextInRange, which may refuse it. The caret keys move the insertion point and
// drop the selection: Left and Right by a character (from a selection: to its start or end),
// with Option or Command by a word; Home and Up to the start, End and Down to the end; with
// Shift each of them moves the selection's free end instead. A press in an editing field puts
// the insertion point at the character boundary nearest to it (with Shift: extends the
// selection), a drag selects, a double press selects the word, a triple press everything.
// Return, Tab and Escape become the commands insertNewline, insertTab and cancelOperation,
// offered to the delegate's doCommandBySelector first; when it answers false and the field is
// still editing:
//   insertNewline  ends editing with movement 16 (the delegate hears
//                  controlTextDidEndEditing), then sends the action; a field still first
//                  responder begins editing again, all selected;
//   insertTab      ends editing with movement 17; while the field is still first responder
//                  the next view along its key-view chain (View::nextKeyView) that accepts
//                  the turn takes it, otherwise the field takes its turn again (editing,
//                  all selected);
//   cancelOperation does nothing to the field; the key goes on up the responder chain.
// A field removed from its window while editing stops editing silently (no notification).
// A field or view whose text changes, by keys or by setting it, needs display.
//
// While editing, Command with A, C, X or V selects all, copies the selection to the general
// pasteboard, cuts it there, or pastes the pasteboard's text over the selection (an edit
// offered like a typed one, so a field's limit refuses a paste that would not fit). A field
// takes the pasted text's first line only: a copied line often brings its line break along,
// and Return is what ends a field's editing. Other keys with Command are key equivalents the
// field leaves to the responder chain.
//
// A text view edits its own text while first responder: Return and Tab insert a line break
// and a tab unless the delegate handles the command; losing the turn ends editing with
// movement 0 (textDidEndEditing).
//
// Each window has one field editor (Window::fieldEditor), a text view that stands for the
// editor of whichever field is being edited; it carries the editing look (the insertion
// point colour) while the field keeps its text.
//
// Ranges and lengths are UTF-8 byte offsets; typing goes one code point at a time.
//
// THREADS: main thread only (the thread that owns the main run loop).

#include "platform/appkit/Control.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gs::plat::appkit {

struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// The value under kTextMovementKey in the end-of-editing notification's user info.
enum TextMovement : std::int64_t {
    kOtherTextMovement = 0,  // focus lost
    kReturnTextMovement = 16,
    kTabTextMovement = 17,
};
inline constexpr const char* kTextMovementKey = "NSTextMovement";
inline constexpr const char* kControlTextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";
inline constexpr const char* kTextDidEndEditingNotification = "NSTextDidEndEditingNotification";

// The commands that keys become.
enum class TextCommand {
    insertNewline,    // Return
    insertTab,        // Tab
    cancelOperation,  // Escape
    deleteBackward,   // Backspace
    deleteForward,    // Delete
};

// The edits that Command with a letter stands for while editing.
enum class TextEditAction {
    selectAll,  // Command-A
    copy,       // Command-C
    cut,        // Command-X
    paste,      // Command-V
};

// Virtual key codes of the keys the simulation presses and the caret keys.
enum KeyCode : std::uint16_t {
    kReturnKeyCode = 36,
    kTabKeyCode = 48,
    kDeleteKeyCode = 51,
    kEscapeKeyCode = 53,
    kHomeKeyCode = 115,
    kForwardDeleteKeyCode = 117,
    kEndKeyCode = 119,
    kLeftArrowKeyCode = 123,
    kRightArrowKeyCode = 124,
    kDownArrowKeyCode = 125,
    kUpArrowKeyCode = 126,
};

// The text a field or view holds, its selection, and the command a key stands for.
class EditableText {
public:
    const std::string& text() const { return text_; }
    // Replaces the text; the insertion point goes to its end.
    void setText(std::string text);
    TextRange selection() const { return selection_; }
    // Clamped to the text and to code point boundaries; the range's start is the end that
    // stays when Shift moves the other.
    void select(TextRange range);
    void selectAll() { select({0, text_.size()}); }
    // Where the insertion point stands: the selection's free end.
    std::size_t caret() const { return anchor_ == selection_.location ? selection_.location + selection_.length : selection_.location; }
    // Puts the insertion point at `offset` (a code point boundary at or before it); with
    // `extend` the selection runs from its anchor to there instead.
    void moveCaretTo(std::size_t offset, bool extend);
    // The word around `offset`: letters and digits, or one other character.
    TextRange wordAt(std::size_t offset) const;
    // Replaces `range` (a checked range) with `replacement`; the insertion point follows it.
    void replace(TextRange range, std::string_view replacement);
    // What Backspace removes: the selection, else the code point before the insertion point
    // (empty at the start).
    TextRange rangeToDeleteBackward() const;
    // What Delete removes: the selection, else the code point after the insertion point (empty
    // at the end).
    TextRange rangeToDeleteForward() const;
    // Moves the insertion point for a caret key; false for any other key.
    bool moveForKey(const Event& key);

    // Replaces `range` with `replacement` when `allow(range, replacement)` agrees; an edit
    // that would change nothing is not offered.
    template <typename Allow>
    void edit(TextRange range, std::string_view replacement, Allow&& allow)
    {
        if (range.length == 0 && replacement.empty()) return;
        if (allow(range, replacement)) replace(range, replacement);
    }
    // A key typed while editing: a command goes to `perform`, an edit key equivalent is
    // carried out (a single line pastes only the pasteboard's first line), characters replace
    // the selection through edit. False for a key the text does not take (any other key with
    // Command: a key equivalent).
    template <typename Perform, typename Allow>
    bool type(const Event& key, bool singleLine, Perform&& perform, Allow&& allow)
    {
        if (moveForKey(key)) return true;
        if ((key.modifierFlags & kCommandKey) != 0) {
            TextEditAction action;
            if (!editActionForKey(key, action)) return false;
            std::string pasted;
            if (!apply(action, singleLine, pasted)) edit(selection_, pasted, allow);
            return true;
        }
        TextCommand command;
        if (commandForKey(key, command)) perform(command);
        else if (!key.characters.empty()) edit(selection_, key.characters, allow);
        return true;
    }

    // The command a key event stands for; false for a key that types its characters.
    static bool commandForKey(const Event& key, TextCommand& command);
    // The edit a key with Command stands for; false for any other key.
    static bool editActionForKey(const Event& key, TextEditAction& action);

private:
    // Carries out `action` on the general pasteboard. False when an edit remains: replacing
    // the selection with `replacement` (a cut's empty text, a paste's text).
    bool apply(TextEditAction action, bool singleLine, std::string& replacement);

    std::size_t previousBoundary(std::size_t offset) const;
    std::size_t nextBoundary(std::size_t offset) const;
    std::size_t previousWordStart(std::size_t offset) const;
    std::size_t nextWordEnd(std::size_t offset) const;

    std::string text_;
    TextRange selection_;
    std::size_t anchor_ = 0;  // the end of the selection that stays when it is extended
};

class TextField;
class TextView;

// Told by a text field. The field keeps a plain pointer: the delegate outlives it or is
// cleared first.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // Whether the edit replacing `range` with `replacement` may happen (asked by the field's
    // default shouldChangeTextInRange).
    virtual bool shouldChangeTextInRange(TextField& field, TextRange range, std::string_view replacement);
    // Editing ended: object = the field, userInfo[kTextMovementKey] = the movement.
    virtual void controlTextDidEndEditing(const Notification& notification);
    // True when the delegate handled `command` itself (the field then does nothing more).
    virtual bool doCommandBySelector(TextField& control, TextCommand command);
};

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool shouldChangeTextInRange(TextView& view, TextRange range, std::string_view replacement);
    virtual void textDidEndEditing(const Notification& notification);
    virtual bool doCommandBySelector(TextView& view, TextCommand command);
};

class TextField : public Control {
public:
    explicit TextField(Rect frame);

    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    TextFieldDelegate* delegate() const { return delegate_; }

    // The text; while editing, setting it replaces the edited text (insertion point at the
    // end). [main thread]
    std::string stringValue() const override { return text_.text(); }
    void setStringValue(std::string value) override
    {
        text_.setText(std::move(value));
        setNeedsDisplay(true);
    }

    // Edits pass through here; a subclass may refuse them. The default asks the delegate
    // (none: allowed).
    virtual bool shouldChangeTextInRange(TextRange range, std::string_view replacement);

    bool isEditing() const { return editing_; }
    // The window's field editor while editing, else null.
    TextView* currentEditor() const;
    // Stops editing without telling anyone; false when it was not editing.
    bool abortEditing();
    // The selection while editing.
    TextRange selectedRange() const { return text_.selection(); }
    void setSelectedRange(TextRange range) { text_.select(range); }

    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    bool isBordered() const { return bordered_; }
    void setBordered(bool on) { bordered_ = on; }
    bool showsFocusRing() const { return focusRing_; }
    void setShowsFocusRing(bool on) { focusRing_ = on; }
    const Colour& textColour() const { return textColour_; }
    void setTextColour(Colour colour) { textColour_ = colour; }
    const Colour& backgroundColour() const { return backgroundColour_; }
    void setBackgroundColour(Colour colour) { backgroundColour_ = colour; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on) { drawsBackground_ = on; }

    bool acceptsFirstResponder() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const Event& event) override;
    void viewWillMoveToWindow(Window* newWindow) override;
    // A press or drag while editing places the insertion point or selects.
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    // The background when drawn, the text in the field's font and colour; while editing the
    // selection behind it and the insertion point in the field editor's colour (the text's
    // colour when that one would not show on the background), the text scrolled so that the
    // insertion point stays in view.
    void drawRect(Rect dirty) override;

private:
    // The character boundary of the text nearest to `x` (view points).
    std::size_t offsetAt(double x) const;
    void beginEditing();
    void endEditing(TextMovement movement);
    void perform(TextCommand command);
    bool allowEdit(TextRange range, std::string_view replacement) { return shouldChangeTextInRange(range, replacement); }

    TextFieldDelegate* delegate_ = nullptr;
    EditableText text_;
    bool editing_ = false;
    bool editable_ = true;
    bool bordered_ = true;
    bool focusRing_ = true;
    bool drawsBackground_ = true;
    Colour textColour_ = Colour::black();
    Colour backgroundColour_ = Colour::white();
    double scroll_ = 0;  // how far the text is shifted left to keep the insertion point in view
};

class TextView : public View {
public:
    explicit TextView(Rect frame);

    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }
    TextViewDelegate* delegate() const { return delegate_; }

    // The text (insertion point at its end after setString). [main thread]
    const std::string& string() const { return text_.text(); }
    void setString(std::string text)
    {
        text_.setText(std::move(text));
        setNeedsDisplay(true);
    }
    TextRange selectedRange() const { return text_.selection(); }
    void setSelectedRange(TextRange range) { text_.select(range); }

    // Edits pass through here; a subclass may refuse them. The default asks the delegate.
    virtual bool shouldChangeTextInRange(TextRange range, std::string_view replacement);

    // The colour of the blinking insertion point; black until set.
    const Colour& insertionPointColour() const { return insertionPointColour_; }
    void setInsertionPointColour(Colour colour) { insertionPointColour_ = colour; }
    const Colour& textColour() const { return textColour_; }
    void setTextColour(Colour colour) { textColour_ = colour; }
    const Colour& backgroundColour() const { return backgroundColour_; }
    void setBackgroundColour(Colour colour) { backgroundColour_ = colour; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on) { drawsBackground_ = on; }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); }
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }
    // True for a window's field editor.
    bool isFieldEditor() const { return fieldEditor_; }
    void setFieldEditor(bool on) { fieldEditor_ = on; }

    bool isEditing() const { return editing_; }

    bool acceptsFirstResponder() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const Event& event) override;
    void viewWillMoveToWindow(Window* newWindow) override;
    // The background, the text line by line from the top in the view's font, and while
    // editing the selection and the insertion point.
    void drawRect(Rect dirty) override;

private:
    void perform(TextCommand command);
    bool allowEdit(TextRange range, std::string_view replacement) { return shouldChangeTextInRange(range, replacement); }

    TextViewDelegate* delegate_ = nullptr;
    EditableText text_;
    bool editing_ = false;
    bool editable_ = true;
    bool fieldEditor_ = false;
    bool drawsBackground_ = true;
    Colour insertionPointColour_ = Colour::black();
    Colour textColour_ = Colour::black();
    Colour backgroundColour_ = Colour::white();
    Font font_{"system", 13};
};

// Tab's move: the first view after `from` along its key-view chain that is in the same window
// and accepts the focus becomes first responder. False when the chain offers none (each view
// is looked at once). [main thread]
bool selectNextKeyView(View& from);

// The keyboard: key-down events posted to `window`, reaching its first responder as typed
// keys do. [main thread]
// One event per code point of `text` (its characters that code point, key code 0).
void typeText(Window& window, std::string_view text);
void pressReturn(Window& window);
void pressTab(Window& window);
void pressEscape(Window& window);
void pressBackspace(Window& window);

}  // namespace gs::plat::appkit
