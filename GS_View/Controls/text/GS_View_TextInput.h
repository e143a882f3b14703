#pragma once
// GS_View_TextInput: a one-line text field of the GUI Script. It shows its text, or while the
// text is empty a replacement such as a prompt, and a press opens the view manager's native
// text field in place over it. When the edit ends, committed or abandoned, the field's owner
// hears of it through a GS_TextInputDelegate (the preset browser's search field is one).
// Text too wide can be shortened from the left or wrapped into the rectangle.
//
// The text lives in a fixed buffer of 256 bytes that the native field writes into directly;
// the replacement in one of 64 bytes that the generic property editing writes into. Whatever
// is stored there is cut by whole characters to leave room for the terminator.
//
// THREADS: the editor's thread only; the native field writes the buffer on the same thread.

#include "GS_View/Controls/text/GS_LeftTruncation.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_Layout.h"
#include "GlimmersetFrame/GS_Messages.h"

#include <cstdint>
#include <string>

class GS_View_TextInput;

// Told when an edit of a text input ended.
class GS_TextInputDelegate {
public:
    virtual ~GS_TextInputDelegate() = default;
    // `text` is what the input holds now: unchanged when the edit was `abandoned`.
    virtual void textInputChanged(GS_View_TextInput* input, const char* text, bool abandoned) = 0;
};

class GS_View_TextInput : public GS_FontControl, public GS_Layout::ResizeSetable {
public:
    // The buffers, terminator included.
    static constexpr std::int32_t kTextCapacity = 256;
    static constexpr std::int32_t kEmptyTextCapacity = 64;

    enum ColourSlot : std::int32_t {
        kBackgroundColour = 0,
        kBackgroundDisabledColour = 1,
        kTextColour = 2,
        kTextDisabledColour = 3,
        kTextNotSetColour = 4,
        kTextNotSetDisabledColour = 5,
        kCursorColour = 6,  // the native field's insertion point
    };
    enum GraphicSlot : std::int32_t { kBackgroundGraphic = 0, kBackgroundDisabledGraphic = 1 };

    GS_View_TextInput(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // --- operations the text input adds -----------------------------------------------------
    // Each drops the shortened form of its text and redraws.
    void setText(const char* text) override;
    const char* getText() const { return text; }
    void clearText();
    void setEmptyText(const char* text);
    const char* getEmptyText() const { return emptyText; }
    void clearEmptyText();

    // Not owned: the owner that sets it clears it before it goes.
    void setTextInputDelegate(GS_TextInputDelegate* delegate) { textInputDelegate = delegate; }
    GS_TextInputDelegate* getTextInputDelegate() const { return textInputDelegate; }
    bool fitsTextToRect() const { return fitTextToRect; }
    std::int32_t getTextTruncation() const { return textTruncation; }
    // The height of the last wrapped drawing plus 10.
    float getTextHeight() const { return textHeight; }

    // --- overrides ------------------------------------------------------------------------
    // 67, the end of an edit (argument 1: abandoned): the delegate is told, the text redrawn.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // The font control's rows, "text truncation", "empty string replace", the resize rows.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // Opens the native field in place on the text buffer, unless a text input is open.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    // Edit mode only: '+' and '-' change the font size by one (never below 3).
    bool keyPressed(std::int32_t character, std::uint32_t modifiers) override;
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    // The font control's entries, then "align left", "align center" and "align right".
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // "empty string replace" was written into its buffer.
    void propertyChanged(const char* propertyName) override;
    // After the base records, "fitTextToRect" when set.
    void outputControl(std::FILE* file) override;
    // The font control's records, then "text truncation" when it is "none".
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;

private:
    // Ends a buffer something wrote into directly at its last byte, so that it holds a string.
    template <std::size_t N>
    static void trimToCString(char (&buffer)[N])
    {
        buffer[N - 1] = '\0';
    }

    char text[kTextCapacity] = {};
    GS_LeftTruncation truncatedText;
    char emptyText[kEmptyTextCapacity] = {};
    GS_LeftTruncation truncatedEmptyText;
    float textHeight = 0;
    bool fitTextToRect = false;
    std::int32_t textTruncation = 1;
    GS_TextInputDelegate* textInputDelegate = nullptr;
};
