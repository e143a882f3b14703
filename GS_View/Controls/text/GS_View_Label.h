#pragma once
// GS_View_Label: the text control of the GUI Script. A caption drawn with one font inside its
// rectangle over an optional background colour or graphic. The text comes from the script
// ("labeltext"), from code (setText), from a text parameter on the "Text" port, or, in
// meta-display mode, from the current preset's meta data. A label can wrap its text, shorten
// it, pass clicks to its parent or through to what lies beneath it, show a menu that a menu
// parameter on the "Menu" port offers, and let the user edit its text parameter. Other
// controls use labels as their name labels.
//
// Texts of at most 32 bytes live in the label's own 256-byte buffer; longer text parameters
// (and the meta text, 4096 bytes) in a heap buffer of the parameter's capacity.
//
// The shortened text and the wrapped lines are measured once per text and kept until the
// text changes.
//
// A label takes part in layout containers: it carries the resize modes and weights a stack
// reads, as four property rows after the font control's.
//
// THREADS: the editor's thread only.

#include "GS_View/Controls/text/GS_LeftTruncation.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_Layout.h"

#include <cstdint>
#include <string>
#include <vector>

class GS_Context;

class GS_View_Label : public GS_FontControl, public GS_Layout::ResizeSetable {
public:
    // Text parameters up to this capacity are edited and shown in the label's own buffer.
    static constexpr std::int32_t kShortTextCapacity = 32;
    // The meta text's buffer.
    static constexpr std::int32_t kMetaTextCapacity = 4096;
    static constexpr const char* kNoMetaInformation = "- no information available -";

    GS_View_Label(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Label() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // --- operations the label adds -------------------------------------------------------
    bool isParentLabel() const { return parentLabel; }
    void setParentLabel(bool on) { parentLabel = on; }
    // Texts set by code stay: the script's "labeltext" no longer replaces them.
    void setTextFixed(bool on) { textFixed = on; }
    // Keeps at most 254 characters, forgets the shortened text and the lines, redraws.
    void setText(const char* text) override;
    const char* getText() const { return text; }
    // The meta text of the current preset: description, usage, author, categories, features
    // and character, unescaped, separated by an empty line; a fixed notice when all are empty.
    void updateMetaDisplay();
    // Opens the menu a menu parameter on port 1 offers (taking it from the parameter), with
    // "Edit Label..." appended when the text parameter may be edited. False in edit mode or
    // when no menu is pending.
    bool performContextMenu(vec2* where, std::uint32_t modifiers);

    // Multi-line drawing: the text broken into lines of `lineHeight` each, at blanks and after
    // punctuation; set by the code that builds the label, never by the script.
    void setMultiLine(bool on, float lineHeight);
    bool isMultiLine() const { return multiLine; }
    // The lines of the last multi-line drawing.
    const std::vector<std::string>& getLines() const { return lines; }
    // Breaks the text into `lines` once per text, measuring at the label's font size; views
    // that size a label by its lines call it before it is drawn.
    void splitTextIntoLines(GS_Context* context);
    bool isMetaDisplay() const { return metaDisplay; }
    bool hasShadowFlag() const { return hasShadow; }
    bool isClickThrough() const { return clickThrough; }
    bool fitsTextToRect() const { return fitTextToRect; }
    bool isUserEditable() const { return userEdit; }
    bool isTextFixed() const { return textFixed; }
    std::int32_t getTextTruncation() const { return textTruncation; }
    std::int32_t getParameterTextCapacity() const { return parameterTextCapacity; }
    // The heap text of a long text parameter or of the meta display; none for short texts.
    const char* getParameterText() const { return parameterText; }
    float getTextHeight() const { return textHeight; }

    // --- overrides ------------------------------------------------------------------------
    // 70: the meta display follows the preset; 67: a finished text input sends the edited text
    // to the text parameter (unless abandoned), or only redraws a caption edited in edit mode.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // The font control's rows, "clickThrough", "text truncation", "user edit", the resize rows.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    // A text parameter on port 0 sets the capacity and, when it exceeds 32 bytes and the
    // current buffer, a heap buffer of that size; a capacity that cannot be had is refused.
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    // Port 0 only: a text parameter's bytes, at most its capacity, always terminated.
    void setParameterValue(std::int32_t i, const void* value) override;
    // Edit mode: edits the caption. Otherwise the text parameter, when it may be edited.
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    // A pending menu is shown; otherwise the press goes to the parent, whose answer decides
    // whether its drags and release follow.
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    // Edit mode only: '+' and '-' change the font size by one (never below 3).
    bool keyPressed(std::int32_t character, std::uint32_t modifiers) override;
    // The meta display's height follows its text in steps of at most 16 pixels, growing the
    // parent along; the label leaves the timer chain with the last step.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // With "clickThrough", outside edit mode, a point on the label finds what lies beneath.
    GS_ViewControl* getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate) override;
    GS_ViewControl* clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy) override;
    // After the base records: "labeltext" (without a text parameter) and the set flags.
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    // The first child's text as the base finds it, else this label's own.
    const char* getLabelText() override;

private:
    // Opens the text input on the text parameter: the own buffer for short texts, the heap
    // buffer (multi-line) for long ones.
    void openParameterTextInput();
    // Sends a committed text to the parameter of port 0 as one undo step.
    void commitParameterText(const char* value);
    // Forgets the shortened text and the lines.
    void dropTextCaches();
    // Makes the heap buffer hold at least `capacity` bytes; false when it cannot.
    bool reserveParameterText(std::int32_t capacity);
    bool inEditMode() const { return (editState & kEditModeBit) != 0; }
    bool hasTextParameter() const { return numPorts > 0 && ports[0].ParamInfo != nullptr; }
    // The working text for a single-line drawing within `limit` device pixels.
    const char* fittedText(GS_Context* context, float limit);

    char text[256] = {};
    GS_LeftTruncation truncatedText;
    std::vector<std::string> lines;
    bool multiLine = false;
    float lineHeight = 0;
    bool userEdit = true;
    bool parentLabel = false;
    bool textFixed = false;
    bool parentClickThrough = false;
    bool metaDisplay = false;
    bool hasShadow = false;
    std::int32_t parameterTextCapacity = 0;
    char* parameterText = nullptr;
    std::int32_t parameterTextSize = 0;  // bytes allocated for parameterText
    float textHeight = 0;
    bool clickThrough = false;
    bool fitTextToRect = false;
    std::int32_t textTruncation = 0;

    // What the caches were measured for: a resized label or a new scale measures again.
    std::string rightShortened;
    float rightShortenedLimit = -1;
    float linesWidth = -1;
};
