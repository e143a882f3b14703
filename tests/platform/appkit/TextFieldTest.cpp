// Text entry in the headless window system: edits offered to the field before they happen,
// how each way of leaving a field reports its movement, the delegate conversation a host
// view has with an in-place field (which may close the field while it is still being
// handled), first-responder changes that end editing, and the field editor's colour.
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/TextField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ak = gs::plat::appkit;

namespace {

ak::Event press(double x, double y)
{
    ak::Event e;
    e.type = ak::EventType::leftMouseDown;
    e.locationInWindow = {x, y};
    return e;
}

// Each letter of `letters` typed with Command held, as the edit shortcuts are.
void typeWithCommand(ak::Window& window, std::string_view letters)
{
    for (const char letter : letters) {
        ak::Event key;
        key.type = ak::EventType::keyDown;
        key.characters.assign(1, letter);
        key.modifierFlags = ak::kCommandKey;
        window.post(key);
    }
}

// The general pasteboard is the process's: each test that uses it leaves it empty.
struct EmptiedPasteboard {
    ~EmptiedPasteboard() { ak::Pasteboard::general().clear(); }
};

// A view that records presses and keys; it may take the first responder or not.
class Pad : public ak::View {
public:
    Pad(ak::Rect frame, bool accepts, std::vector<std::string>* log) : View(frame), accepts(accepts), log(log) {}
    bool acceptsFirstResponder() override { return accepts; }
    void mouseDown(const ak::Event&) override { log->push_back("pad down"); }
    bool accepts;
    std::vector<std::string>* log;
};

// Allows an edit only while the result holds at most `limit` bytes; records what it saw.
class LimitDelegate : public ak::TextFieldDelegate {
public:
    bool shouldChangeTextInRange(ak::TextField& field, ak::TextRange range, std::string_view replacement) override
    {
        std::string next = field.stringValue();
        next.replace(range.location, range.length, replacement);
        asked.push_back(std::string(replacement));
        return next.size() <= limit;
    }
    void controlTextDidEndEditing(const ak::Notification& n) override
    {
        EXPECT_EQ(n.name, ak::kControlTextDidEndEditingNotification);
        movements.push_back(n.userInfo.at(ak::kTextMovementKey));
    }
    std::size_t limit = 1000;
    std::vector<std::string> asked;
    std::vector<std::int64_t> movements;
};

struct TextEntry : testing::Test {
    void SetUp() override
    {
        window.contentView()->addSubview(field);
        window.contentView()->addSubview(other);
        window.contentView()->addSubview(plain);
        field->release();
        other->release();
        plain->release();
        field->setDelegate(&delegate);
        field->setAction([this](ak::Control& sender) { actions.push_back(sender.tag()); });
    }

    // The delegate and the records outlive the window and its views.
    std::vector<std::string> log;
    LimitDelegate delegate;
    std::vector<std::int64_t> actions;
    ak::Window window{{0, 0, 400, 300}, nullptr};
    ak::TextField* field = new ak::TextField({10, 10, 100, 20});
    Pad* other = new Pad({200, 10, 50, 50}, true, &log);
    Pad* plain = new Pad({300, 10, 50, 50}, false, &log);
};

// Typing goes through shouldChangeTextInRange key by key: a refused key leaves the text as
// it was, and the keys after it are still offered.
TEST_F(TextEntry, EachKeyIsOfferedAndARefusedOneChangesNothing)
{
    struct Case {
        const char* why;
        const char* initial;
        std::size_t limit;
        const char* typed;  // after the field began editing (all selected)
        bool backspaceFirst;
        const char* expected;
    };
    const Case cases[] = {
        {"seven letters fit into seven bytes, the eighth is refused", "", 7, "abcdefgh", false, "abcdefg"},
        {"the first key replaces the selected old text", "old", 7, "xy", false, "xy"},
        {"a two-byte letter does not fit the last byte", "", 7, "abcdef\xC3\xA9", false, "abcdef"},
        {"a refused key does not stop later ones that fit", "", 2, "a\xC3\xA9" "b", false, "ab"},
        {"backspace deletes the selection, then whole code points", "caf\xC3\xA9", 10, "", true, ""},
        {"an emoji is typed as one edit of four bytes", "", 4, "\xF0\x9F\x8E\xB5" "x", false, "\xF0\x9F\x8E\xB5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        window.makeFirstResponder(nullptr);
        field->setStringValue(c.initial);
        delegate.limit = c.limit;
        ASSERT_TRUE(window.makeFirstResponder(field));
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(field->selectedRange(), (ak::TextRange{0, std::string(c.initial).size()}));
        if (c.backspaceFirst) ak::pressBackspace(window);
        ak::typeText(window, c.typed);
        EXPECT_EQ(field->stringValue(), c.expected);
    }
    // Backspace at the end of "café" removes the two bytes of "é" in one edit.
    field->setStringValue("caf\xC3\xA9");
    delegate.asked.clear();
    ak::pressBackspace(window);
    EXPECT_EQ(field->stringValue(), "caf");
    EXPECT_EQ(delegate.asked, std::vector<std::string>{""});
}

// The caret keys move the insertion point and drop the selection that editing began with, so
// that typing replaces only what is selected; Shift extends the selection from where it was
// anchored, Option or Command go by words, Delete removes forwards. Each step is a letter:
// < > left and right, H home, E end, U up, D down, with a prefix S (Shift) or W (by word);
// X is Delete, B Backspace.
TEST_F(TextEntry, CaretKeysMoveTheInsertionPointAndTypingReplacesOnlyTheSelection)
{
    struct Case {
        const char* why;
        const char* initial;
        const char* steps;
        const char* typed;
        const char* expected;
        ak::TextRange selection;  // before typing
    };
    const Case cases[] = {
        {"left from the whole selection goes to its start", "ABCD-12", "<", "x", "xABCD-12", {0, 0}},
        {"right from the whole selection goes to its end", "ABCD-12", ">", "x", "ABCD-12x", {7, 0}},
        {"home and end go to the ends", "ABCD-12", "E<<H>", "x", "AxBCD-12", {1, 0}},
        {"up and down go to the ends of a line", "ABCD", "U>D", "x", "ABCDx", {4, 0}},
        {"backspace after a move deletes one character", "ABCD-12", "E<<B", "", "ABCD12", {4, 0}},
        {"delete removes the character after the caret", "ABCD-12", "H>XX", "", "AD-12", {1, 0}},
        {"delete at the end removes nothing", "ABCD", "EX", "", "ABCD", {4, 0}},
        {"shift-left selects back from the caret", "ABCD-12", "ES<S<", "9", "ABCD-9", {5, 2}},
        {"shift-home selects to the start", "ABCD-12", "E<<S<SH", "x", "x12", {0, 5}},
        {"a move after shift drops the selection at its end", "ABCD-12", "HS>S>>", "x", "ABxCD-12", {2, 0}},
        {"a word left stops at the word's start", "ABCD-12", "EW<", "x", "ABCD-x12", {5, 0}},
        {"a word right skips the dash to the word's end", "ABCD-12", "HW>W>", "x", "ABCD-12x", {7, 0}},
        {"an accented letter is one step", "caf\xC3\xA9", "E<", "x", "cafx\xC3\xA9", {3, 0}},
    };
    const auto press = [this](std::uint16_t code, std::uint32_t modifiers) {
        ak::Event key;
        key.type = ak::EventType::keyDown;
        key.keyCode = code;
        key.modifierFlags = modifiers;
        window.post(key);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        window.makeFirstResponder(nullptr);
        field->setStringValue(c.initial);
        ASSERT_TRUE(window.makeFirstResponder(field));
        std::uint32_t modifiers = 0;
        for (const char* p = c.steps; *p != '\0'; ++p) {
            switch (*p) {
            case 'S': modifiers |= ak::kShiftKey; continue;
            case 'W': modifiers |= ak::kOptionKey; continue;
            case '<': press(ak::kLeftArrowKeyCode, modifiers); break;
            case '>': press(ak::kRightArrowKeyCode, modifiers); break;
            case 'H': press(ak::kHomeKeyCode, modifiers); break;
            case 'E': press(ak::kEndKeyCode, modifiers); break;
            case 'U': press(ak::kUpArrowKeyCode, modifiers); break;
            case 'D': press(ak::kDownArrowKeyCode, modifiers); break;
            case 'X': press(ak::kForwardDeleteKeyCode, modifiers); break;
            case 'B': ak::pressBackspace(window); break;
            default: ADD_FAILURE() << "unknown step " << *p;
            }
            modifiers = 0;
        }
        EXPECT_EQ(field->selectedRange(), c.selection);
        ak::typeText(window, c.typed);
        EXPECT_EQ(field->stringValue(), c.expected);
        EXPECT_TRUE(field->isEditing());
    }
}

// Command with A, C, X and V selects, copies, cuts and pastes through the general pasteboard;
// a paste is an edit the field may refuse, and a field takes the first line only.
TEST_F(TextEntry, EditKeysUseTheGeneralPasteboard)
{
    const EmptiedPasteboard emptied;
    struct Case {
        const char* why;
        const char* initial;  // all of it selected when editing begins
        const char* held;     // on the pasteboard before
        std::size_t limit;
        const char* letters;  // typed with Command
        const char* expected;
        const char* heldAfter;
    };
    const Case cases[] = {
        {"a copy takes the selection and leaves the text", "model", "old", 100, "c", "model", "model"},
        {"a cut takes the selection out", "model", "old", 100, "x", "", "model"},
        {"a paste replaces the selection", "model", "FTN2Y7-AB", 100, "v", "FTN2Y7-AB", "FTN2Y7-AB"},
        {"a field pastes the first line only", "", "DTNZ4Q-1\r\nsecond", 100, "v", "DTNZ4Q-1", "DTNZ4Q-1\r\nsecond"},
        {"a paste that does not fit is refused whole", "ab", "toolong", 5, "v", "ab", "toolong"},
        {"a copy of nothing selected leaves the pasteboard", "", "xy", 100, "vvc", "xyxy", "xy"},
        {"select all before a paste replaces everything", "", "z", 100, "vvav", "z", "z"},
        {"with Shift the capital letters do the same", "ab", "cd", 100, "V", "cd", "cd"},
        {"other letters are left to the responder chain", "ab", "cd", 100, "zq", "ab", "cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        window.makeFirstResponder(nullptr);
        field->setStringValue(c.initial);
        ak::Pasteboard::general().setText(c.held);
        delegate.limit = c.limit;
        ASSERT_TRUE(window.makeFirstResponder(field));
        typeWithCommand(window, c.letters);
        EXPECT_EQ(field->stringValue(), c.expected);
        EXPECT_EQ(ak::Pasteboard::general().text(), std::string(c.heldAfter));
        EXPECT_TRUE(field->isEditing());
    }
}

// Every way out of a field, with a delegate that handles no command: the movement the
// delegate hears, the actions sent, and whether the field still edits afterwards.
TEST_F(TextEntry, EachWayOutReportsItsMovement)
{
    struct Case {
        const char* why;
        void (*leave)(TextEntry&);
        std::vector<std::int64_t> movements;
        std::vector<std::int64_t> actions;
        bool stillEditing;
        ak::View* (*firstResponder)(TextEntry&);
    };
    auto fieldOf = [](TextEntry& t) -> ak::View* { return t.field; };
    auto otherOf = [](TextEntry& t) -> ak::View* { return t.other; };
    auto none = [](TextEntry&) -> ak::View* { return nullptr; };
    const Case cases[] = {
        {"Return ends with 16, sends the action and edits again", [](TextEntry& t) { ak::pressReturn(t.window); },
         {ak::kReturnTextMovement}, {7}, true, fieldOf},
        {"Tab ends with 17 and, with no other key view, edits again", [](TextEntry& t) { ak::pressTab(t.window); },
         {ak::kTabTextMovement}, {}, true, fieldOf},
        {"Escape unhandled does nothing", [](TextEntry& t) { ak::pressEscape(t.window); }, {}, {}, true, fieldOf},
        {"a press on a view that takes the turn ends with 0", [](TextEntry& t) { t.window.post(press(210, 20)); },
         {ak::kOtherTextMovement}, {}, false, otherOf},
        {"a press on a view that does not take it leaves the field editing",
         [](TextEntry& t) { t.window.post(press(310, 20)); }, {}, {}, true, fieldOf},
        {"makeFirstResponder(null) ends with 0", [](TextEntry& t) { t.window.makeFirstResponder(nullptr); },
         {ak::kOtherTextMovement}, {}, false, none},
        {"makeFirstResponder(other) ends with 0", [](TextEntry& t) { t.window.makeFirstResponder(t.other); },
         {ak::kOtherTextMovement}, {}, false, otherOf},
        {"a removed field stops silently", [](TextEntry& t) {
             t.field->retain();
             t.field->removeFromSuperview();
         },
         {}, {}, false, none},
    };
    field->setTag(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (field->superview() == nullptr) {
            window.contentView()->addSubview(field);
            field->release();
        }
        window.makeFirstResponder(field);
        delegate.movements.clear();
        actions.clear();
        log.clear();
        c.leave(*this);
        EXPECT_EQ(delegate.movements, c.movements);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(field->isEditing(), c.stillEditing);
        EXPECT_EQ(window.firstResponder(), c.firstResponder(*this));
    }
    if (field->superview() == nullptr) field->release();
}

// The conversation of a host view with its in-place field: Return sets tag 2 and lets the
// action commit; Tab sets 2 and gives up the turn; Escape sets 1 and gives up the turn; the
// end of editing with movement 0 or 17 turns a tag of 0 into 2 and acts. Committing or
// cancelling closes the field: it leaves its superview and is released while its own key or
// resign is still being handled.
class HostView : public ak::View, public ak::TextFieldDelegate {
public:
    explicit HostView(ak::Rect frame) : View(frame) {}
    bool acceptsFirstResponder() override { return true; }
    void mouseDown(const ak::Event&) override { outcomes.push_back("host down"); }

    void open(const std::string& text)
    {
        field = new ak::TextField({10, 10, 100, 20});
        field->setDelegate(this);
        field->setAction([this](ak::Control& sender) { parseTextInput(sender); });
        field->setStringValue(text);
        addSubview(field);
        field->release();
        window()->makeFirstResponder(field);
    }
    void parseTextInput(ak::Control& sender)
    {
        if (sender.tag() == 1) close("cancel");
        else if (sender.tag() == 2) {
            buffer = field->stringValue();
            close("commit");
        }
    }
    void close(const char* outcome)
    {
        outcomes.push_back(outcome);
        ak::TextField* closing = field;
        field = nullptr;
        closing->removeFromSuperview();  // deletes it: this view held the last reference
    }
    void controlTextDidEndEditing(const ak::Notification& n) override
    {
        const std::int64_t movement = n.userInfo.at(ak::kTextMovementKey);
        movements.push_back(movement);
        if (field == nullptr || (movement != ak::kOtherTextMovement && movement != ak::kTabTextMovement)) return;
        if (field->tag() == 0) field->setTag(2);
        parseTextInput(*field);
    }
    bool doCommandBySelector(ak::TextField& control, ak::TextCommand command) override
    {
        switch (command) {
        case ak::TextCommand::insertNewline: control.setTag(2); break;
        case ak::TextCommand::insertTab:
            control.setTag(2);
            control.window()->makeFirstResponder(nullptr);
            break;
        case ak::TextCommand::cancelOperation:
            control.setTag(1);
            control.window()->makeFirstResponder(nullptr);
            break;
        default: break;
        }
        return false;
    }

    ak::TextField* field = nullptr;
    std::string buffer = "unchanged";
    std::vector<std::string> outcomes;
    std::vector<std::int64_t> movements;
};

TEST(TextEntryHost, ReturnTabEscapeAndFocusLossEndTheInputOnce)
{
    struct Case {
        const char* why;
        void (*leave)(ak::Window&);
        std::vector<std::string> outcomes;
        std::vector<std::int64_t> movements;
        const char* buffer;
    };
    const Case cases[] = {
        {"Return commits through the action", [](ak::Window& w) { ak::pressReturn(w); }, {"commit"},
         {ak::kReturnTextMovement}, "new"},
        {"Tab commits through the end of editing", [](ak::Window& w) { ak::pressTab(w); }, {"commit"},
         {ak::kOtherTextMovement}, "new"},
        {"Escape cancels and leaves the buffer", [](ak::Window& w) { ak::pressEscape(w); }, {"cancel"},
         {ak::kOtherTextMovement}, "unchanged"},
        // The field loses the turn before the press is routed, so the typing is committed
        // first and the host view then handles the press.
        {"a press in the host view commits, then the press arrives",
         [](ak::Window& w) { w.post(press(300, 200)); }, {"commit", "host down"}, {ak::kOtherTextMovement}, "new"},
        {"the window giving up the turn commits", [](ak::Window& w) { w.makeFirstResponder(nullptr); },
         {"commit"}, {ak::kOtherTextMovement}, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ak::Window window{{0, 0, 400, 300}, nullptr};
        auto* host = new HostView({0, 0, 400, 300});
        window.contentView()->addSubview(host);
        host->release();
        host->open("old");
        ak::typeText(window, "new");
        c.leave(window);
        EXPECT_EQ(host->outcomes, c.outcomes);
        EXPECT_EQ(host->movements, c.movements);
        EXPECT_EQ(host->buffer, c.buffer);
        EXPECT_EQ(host->field, nullptr);
        EXPECT_TRUE(host->subviews().empty());
        // Keys after the close go to whoever has the turn now, never to the closed field.
        ak::typeText(window, "z");
    }
}

TEST_F(TextEntry, TheFieldEditorIsSharedAndKeepsTheInsertionColourItIsGiven)
{
    EXPECT_EQ(window.fieldEditor(false, field), nullptr);
    EXPECT_EQ(field->currentEditor(), nullptr);
    window.makeFirstResponder(field);
    ak::TextView* editor = window.fieldEditor(false, field);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isFieldEditor());
    EXPECT_EQ(field->currentEditor(), editor);
    EXPECT_EQ(editor->insertionPointColour(), ak::Colour::black());

    // Save, colour for this field, restore at its close: the next field sees the old colour.
    const ak::Colour saved = editor->insertionPointColour();
    editor->setInsertionPointColour({1, 0, 0, 1});
    window.makeFirstResponder(nullptr);
    window.fieldEditor(false, field)->setInsertionPointColour(saved);

    auto* second = new ak::TextField({10, 40, 100, 20});
    window.contentView()->addSubview(second);
    second->release();
    window.makeFirstResponder(second);
    EXPECT_EQ(window.fieldEditor(true, second), editor);
    EXPECT_EQ(second->currentEditor()->insertionPointColour(), ak::Colour::black());
}

TEST_F(TextEntry, KeysReachTheFieldOnlyWhileItHasTheTurn)
{
    field->setStringValue("abc");
    ak::typeText(window, "x");
    EXPECT_EQ(field->stringValue(), "abc");
    ASSERT_EQ(window.keysPassedToHost().size(), 1u);
    EXPECT_EQ(window.keysPassedToHost()[0].characters, "x");

    // Command keys other than the edit keys are key equivalents: they pass the field by.
    window.makeFirstResponder(field);
    ak::setCurrentModifierFlags(ak::kCommandKey);
    ak::typeText(window, "z");
    ak::setCurrentModifierFlags(0);
    EXPECT_EQ(field->stringValue(), "abc");
    EXPECT_EQ(window.keysPassedToHost().size(), 2u);

    // A disabled or read-only field does not take the turn.
    window.makeFirstResponder(nullptr);
    field->setEditable(false);
    EXPECT_FALSE(window.makeFirstResponder(field));
    window.post(press(20, 20));
    EXPECT_EQ(window.firstResponder(), nullptr);
}

// A multi-line text view types line breaks and tabs unless its delegate takes the command,
// and reports the loss of focus.
TEST(TextViewEditing, ReturnAndTabTypeUnlessTheDelegateTakesThem)
{
    struct Delegate : ak::TextViewDelegate {
        bool shouldChangeTextInRange(ak::TextView&, ak::TextRange, std::string_view replacement) override
        {
            return replacement != "!";
        }
        bool doCommandBySelector(ak::TextView&, ak::TextCommand command) override
        {
            commands.push_back(static_cast<int>(command));
            return command == ak::TextCommand::cancelOperation || takeReturn;
        }
        void textDidEndEditing(const ak::Notification& n) override
        {
            EXPECT_EQ(n.name, ak::kTextDidEndEditingNotification);
            movements.push_back(n.userInfo.at(ak::kTextMovementKey));
        }
        bool takeReturn = false;
        std::vector<int> commands;
        std::vector<std::int64_t> movements;
    } delegate;

    ak::Window window{{0, 0, 400, 300}, nullptr};
    auto* area = new ak::TextView({10, 10, 200, 100});
    window.contentView()->addSubview(area);
    area->release();
    area->setDelegate(&delegate);
    area->setString("a");
    ASSERT_TRUE(window.makeFirstResponder(area));
    ak::pressReturn(window);
    ak::typeText(window, "b!");
    ak::pressTab(window);
    ak::pressEscape(window);
    delegate.takeReturn = true;
    ak::pressReturn(window);
    EXPECT_EQ(area->string(), "a\nb\t");
    EXPECT_EQ(delegate.commands, (std::vector<int>{0, 1, 2, 0}));
    window.makeFirstResponder(nullptr);
    EXPECT_EQ(delegate.movements, std::vector<std::int64_t>{ak::kOtherTextMovement});
    EXPECT_FALSE(area->isEditing());
}

// A multi-line text view pastes every line of the pasteboard's text.
TEST(TextViewEditing, PastesEveryLine)
{
    const EmptiedPasteboard emptied;
    ak::Window window{{0, 0, 400, 300}, nullptr};
    auto* area = new ak::TextView({10, 10, 200, 100});
    window.contentView()->addSubview(area);
    area->release();
    area->setString("a");
    ASSERT_TRUE(window.makeFirstResponder(area));
    ak::Pasteboard::general().setText("b\nc");
    typeWithCommand(window, "v");
    EXPECT_EQ(area->string(), "ab\nc");
}

}  // namespace
