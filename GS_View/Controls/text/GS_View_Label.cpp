/*
 * A label control that draws one of three texts: its own caption buffer `text`, a parameter text
 * on port 0, or preset meta information composed from six engine parameters. Parameter texts up to
 * kShortTextCapacity bytes live in `text`; longer ones live in the heap block `parameterText`,
 * chosen by `parameterTextCapacity`. Every change of text, font size or mode goes through
 * dropTextCaches, and draw rebuilds the truncated, shortened or wrapped forms on demand. Edits
 * made in the text-input dialog come back through receiveMessage and are committed to the
 * parameter with an undo step. A pending menu offered on port 1 opens on a click, other clicks can
 * pass through to the parent control, and the timer grows or shrinks the meta display toward the
 * height of its drawn text.
 */
#include "GS_View/Controls/text/GS_View_Label.h"

#include "GS_View/Controls/text/GS_View_Header.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_UndoRecords.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The tag passed to every GS_MemoryRecord allocate and release of the parameterText block.
constexpr const char* kLabelMemoryTag = "GS_View/Controls/GS_View_Label";
// Port 0 takes the text parameter and port 1 a parameter menu; the code below reads them as
// ports[0] and ports[1].
constexpr GS_ViewControl_PortDescriptor kLabelPorts[] = {
    {0, "Text", 1, GS_PortKinds::kComplexText},
    {1, "Menu", 1, GS_Menu::kParameterMenuKinds},
};
// Colour slot 0 is the background and slot 1 the text, matching kBackgroundSlot and kTextSlot; the
// one graphic slot is the background.
const FixedString32 kLabelColourSlots[] = {"LabelBackground", "Text"};
const FixedString32 kLabelGraphicSlots[] = {"LabelBackground"};

constexpr std::int32_t kBackgroundSlot = 0;
constexpr std::int32_t kTextSlot = 1;

// The label's own edit-menu commands, beside the text controls' align items (3 to 5).
constexpr GS_MenuItemId kParentClickThroughItem = GS_ViewControl::ownCommand(1);
constexpr GS_MenuItemId kMetaDisplayItem = GS_ViewControl::ownCommand(2);
constexpr GS_MenuItemId kHasShadowItem = GS_ViewControl::ownCommand(6);

// setText keeps 254 characters, "labeltext" 255.
constexpr std::size_t kSetTextLimit = 254;
constexpr std::size_t kScriptTextLimit = 255;
// The meta texts: the author's buffer holds 126 characters, the others 510; the whole 4094.
constexpr std::size_t kAuthorLimit = 126;
constexpr std::size_t kMetaFieldLimit = 510;
// copyUtf8Cut writes up to `limit` bytes plus a terminator, so the composed meta text uses at most
// capacity - 1 bytes of the block.
constexpr std::size_t kMetaTextLimit = GS_View_Label::kMetaTextCapacity - 2;

// The length of `source` cut to at most `limit` bytes, backing off to the start of a UTF-8
// character so that a cut never leaves half a character behind.
std::size_t cutLength(const char* source, std::size_t limit)
{
    // strnlen stops at `limit`. A non-zero byte at n means the text was cut, and the loop then
    // steps back over UTF-8 continuation bytes (10xxxxxx). Example: "abé" is a b C3 A9; with limit
    // 3, n = 3 and source[3] = A9 is a continuation byte, so n becomes 2 and the lead byte C3 is
    // dropped too. The source must be readable at index n.
    std::size_t n = strnlen(source, limit);
    if (source[n] != '\0')
        while (n > 0 && (static_cast<unsigned char>(source[n]) & 0xC0) == 0x80) --n;
    return n;
}

void copyUtf8Cut(char* target, const char* source, std::size_t limit)
{
    // A null source copies as an empty text. memmove lets target and source overlap. The target
    // needs room for limit + 1 bytes.
    const char* from = source != nullptr ? source : "";
    const std::size_t n = cutLength(from, limit);
    std::memmove(target, from, n);
    target[n] = '\0';
}

// The meta texts are stored with C escapes. \n and \r both give a carriage return, and an
// alternating run of them (\r\n, \n\r\n ...) gives one break while a repeated one gives
// several. A backslash before any other character stays.
std::string unescapeMetaText(const std::string& raw)
{
    std::string out;
    out.reserve(raw.size());
    char lastBreakEscape = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Any character other than a backslash, and a backslash that ends the string, is copied
        // unchanged and ends a run of break escapes.
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            lastBreakEscape = 0;
            continue;
        }
        const char e = raw[i + 1];
        switch (e) {
        case '"':
        case '\'':
        case '\\': out += e; break;
        case 't': out += '\t'; break;
        case 'n':
        case 'r':
            // A break is written only at the start of a run or when the same escape repeats.
            // "\n\n" gives two breaks. "\r\n" gives one. "\r\n\r\n" also gives one, since each
            // escape differs from the one before it.
            if (lastBreakEscape == 0 || lastBreakEscape == e) out += '\r';
            lastBreakEscape = e;
            ++i;
            continue;
        default:
            // An unknown escape keeps its backslash; `i` is not advanced, so the following
            // character goes through the loop on its own.
            out += c;
            lastBreakEscape = 0;
            continue;
        }
        lastBreakEscape = 0;
        ++i;
    }
    return out;
}

// Characters after which a wrapped line may end; the mark stays on the line it ends.
bool isPunctuationBreak(char c) { return c == ',' || c == '-' || c == '.' || c == ':' || c == ';'; }

}  // namespace

GS_View_Label::GS_View_Label(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    // The caption starts as the control's name, cut to the setText limit.
    setLabelName("Label");
    copyUtf8Cut(text, getName(), kSetTextLimit);
    factory = &GS_View_Label::create;
    initialize(0, 2, kLabelPorts, 0, nullptr, 2, kLabelColourSlots, 1, kLabelGraphicSlots, false);
    // If initialize left the text colour empty, it falls back to the view manager's "black".
    if (colours[kTextSlot] == nullptr && viewMan != nullptr) colours[kTextSlot] = viewMan->findColour("black");
}

GS_View_Label::~GS_View_Label()
{
    // Only the heap block for long parameter texts is owned here.
    if (parameterText != nullptr) GS_MemoryRecord::release(parameterText, kLabelMemoryTag, __LINE__);
}

GS_ViewControl* GS_View_Label::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives a default-constructed one.
    return new GS_View_Label(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_Label::getTypeName() { return "Label"; }

// --- text ---------------------------------------------------------------------------------------

void GS_View_Label::dropTextCaches()
{
    truncatedText.drop();
    rightShortened.clear();
    // -1 marks the shortening limit and the wrap width as unknown, so fittedText and
    // splitTextIntoLines rebuild on the next draw.
    rightShortenedLimit = -1;
    lines.clear();
    linesWidth = -1;
}

void GS_View_Label::setText(const char* newText)
{
    dropTextCaches();
    // Only `text` is replaced; a long parameter text in parameterText is left as it is.
    copyUtf8Cut(text, newText, kSetTextLimit);
    invalidate();
}

const char* GS_View_Label::getLabelText()
{
    // A text returned by the base wins over this label's own buffer.
    const char* childText = GS_ViewControl::getLabelText();
    return childText != nullptr ? childText : text;
}

void GS_View_Label::setMultiLine(bool on, float height)
{
    multiLine = on;
    lineHeight = height;
    // Clearing the lines makes the next draw split again with the new mode.
    lines.clear();
    linesWidth = -1;
    invalidate();
}

bool GS_View_Label::reserveParameterText(std::int32_t capacity)
{
    // An existing block large enough is kept along with its contents. Otherwise the new block is
    // allocated before the old one is released, so a failed allocation leaves the old block and
    // size intact. A new block starts empty, and nothing is copied over.
    if (capacity <= parameterTextSize && parameterText != nullptr) return true;
    auto* block =
        static_cast<char*>(GS_MemoryRecord::allocate(static_cast<std::uint64_t>(capacity), kLabelMemoryTag, __LINE__));
    if (block == nullptr) return false;
    if (parameterText != nullptr) GS_MemoryRecord::release(parameterText, kLabelMemoryTag, __LINE__);
    parameterText = block;
    parameterTextSize = capacity;
    parameterText[0] = '\0';
    return true;
}

void GS_View_Label::updateMetaDisplay()
{
    if (!reserveParameterText(kMetaTextCapacity)) {
        GS_STD::printf("%s - no memory for the meta text", getName());
        return;
    }
    // The meta text uses the long-text storage. The block is zeroed and the caches dropped before
    // the parameters are looked up, so a missing MetaA or MetaCat leaves the label showing an
    // empty text.
    parameterTextCapacity = kMetaTextCapacity;
    std::memset(parameterText, 0, static_cast<std::size_t>(parameterTextSize));
    dropTextCaches();

    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    const GS_parameter* authorRecord = editor != nullptr ? editor->findParameter("PCore", "MetaA") : nullptr;
    const GS_parameter* categoryRecord = editor != nullptr ? editor->findParameter("PCore", "MetaCat") : nullptr;
    if (authorRecord == nullptr || categoryRecord == nullptr) return;

    // The six fields sit at fixed offsets from the two found records: the author at a, description
    // and usage at a + 1 and a + 2, and the three category texts at c to c + 2.
    const std::int32_t a = authorRecord->ParamID;
    const std::int32_t c = categoryRecord->ParamID;
    // Each value is cut to its limit on a character boundary; a null value becomes empty and is
    // skipped below.
    auto read = [editor](std::int32_t index, std::size_t limit) {
        const auto* value = static_cast<const char*>(editor->getParameterValuePointer(index));
        if (value == nullptr) return std::string();
        return std::string(value, cutLength(value, limit));
    };
    // In the order shown: description, usage, author, categories, features, character.
    const std::string raw[] = {read(a + 1, kMetaFieldLimit), read(a + 2, kMetaFieldLimit), read(a, kAuthorLimit),
                               read(c, kMetaFieldLimit),     read(c + 1, kMetaFieldLimit), read(c + 2, kMetaFieldLimit)};

    std::string composed;
    bool any = false;
    // Empty fields are left out, and the rest are joined by a blank line. Each field is cut before
    // it is unescaped.
    for (const std::string& field : raw) {
        if (field.empty()) continue;
        if (any) composed += "\n\n";
        composed += unescapeMetaText(field);
        any = true;
    }
    // kNoMetaInformation is shown only when all six fields are empty.
    if (!any) composed = kNoMetaInformation;
    copyUtf8Cut(parameterText, composed.c_str(), kMetaTextLimit);
    invalidate();
}

// --- ports --------------------------------------------------------------------------------------

void GS_View_Label::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // Only a complex-text record on port 0 changes the storage. maxValue is read as the byte
    // capacity, and values outside 1 up to just below 2^31 give 0, keeping the int32 cast in
    // range. Example: maxValue 1024 with a smaller current capacity reserves a 1024-byte block.
    if (i == 0 && record != nullptr && record->type == k_complexText) {
        const float declared = record->maxValue;
        const std::int32_t capacity = declared >= 1 && declared < 2147483520.0f ? static_cast<std::int32_t>(declared) : 0;
        if (capacity > parameterTextCapacity && capacity > kShortTextCapacity && !reserveParameterText(capacity)) {
            GS_STD::printf("%s - no memory for a text of %d bytes: %s not connected", getName(), capacity,
                           record->longName);
            // On a failed allocation the port is left unconnected, because the base is never
            // called.
            return;
        }
        parameterTextCapacity = capacity;
        dropTextCaches();
    }
    GS_FontControl::connectParameterPort(i, record);
}

void GS_View_Label::setParameterValue(std::int32_t i, const void* value)
{
    if (i != 0 || value == nullptr) return;
    GS_ViewControl::setParameterValue(i, value);
    // A value that is already one of the label's own buffers needs no copy.
    if (value == text || value == parameterText || !hasTextParameter()) return;
    if (kindOf(*ports[0].ParamInfo) != k_complex) return;
    dropTextCaches();
    const auto* source = static_cast<const char*>(value);
    // An engine text that fills its whole buffer has no terminator inside it: copy at most
    // the capacity and terminate here.
    if (parameterTextCapacity <= kShortTextCapacity) {
        const auto capacity = static_cast<std::size_t>(std::max(parameterTextCapacity, 0));
        const std::size_t n = strnlen(source, capacity);
        std::memcpy(text, source, n);
        text[n] = '\0';
    } else if (parameterText != nullptr) {
        // A long text is limited to the smaller of the declared capacity and the block size.
        // Copying at most capacity - 1 bytes into a zeroed block leaves the last byte as the
        // terminator.
        const auto capacity = static_cast<std::size_t>(std::min(parameterTextCapacity, parameterTextSize));
        std::memset(parameterText, 0, capacity);
        const std::size_t n = strnlen(source, capacity - 1);
        std::memcpy(parameterText, source, n);
    }
}

// --- events -------------------------------------------------------------------------------------

void GS_View_Label::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    if (message == GS_Message::kPresetChanged) {
        // A preset change refreshes the meta text only when the label is in meta mode.
        if (metaDisplay) updateMetaDisplay();
    } else if (message == GS_Message::kTextInputEnded) {
        // A rename the edit menu began is the base's to finish.
        if (renamingControl == this) {
            GS_FontControl::receiveMessage(sender, message, argument, data);
            return;
        }
        dropTextCaches();
        // In edit mode, with a non-zero argument, or without a text parameter, the label only
        // redraws and nothing is committed.
        if (inEditMode()) {
            invalidate();
        } else if (argument == 0 && hasTextParameter()) {
            if (parameterTextCapacity <= kShortTextCapacity) {
                // The field may have filled the buffer it was given: the parameter's capacity
                // ends the text whatever was typed.
                if (parameterTextCapacity > 0) text[parameterTextCapacity - 1] = '\0';
                commitParameterText(text);
            } else if (parameterText != nullptr) {
                commitParameterText(parameterText);
            }
        } else {
            invalidate();
        }
        return;
    }
    GS_FontControl::receiveMessage(sender, message, argument, data);
}

void GS_View_Label::commitParameterText(const char* value)
{
    // A typed text is a step of its own in the undo history, as a knob's turn is.
    if (viewMan != nullptr)
        viewMan->addUndoObject(new GS_ViewControl_ParameterUndo(viewMan, "Change Parameter", ports[0].ParamInfo, this));
    changeParameterValue(0, value);
    if (viewMan != nullptr) viewMan->checkUndoObjects();
}

void GS_View_Label::openParameterTextInput()
{
    if (viewMan == nullptr) return;
    // The dialog names what the user edits as the skin names this label.
    viewMan->captionNextTextInput(getName());
    if (parameterTextCapacity <= kShortTextCapacity) {
        // A text parameter shorter than the usual 32 bytes gets a field of its own size, so
        // that the edited text always fits the parameter with its terminator.
        const std::int32_t size = parameterTextCapacity > 0 ? parameterTextCapacity : kShortTextCapacity;
        viewMan->openTextInput(this, size, text, nullptr, false);
    } else if (parameterText != nullptr) {
        // A long text is edited in place in parameterText, with a field of the parameter's full
        // capacity.
        viewMan->openTextInput(this, parameterTextCapacity, parameterText, nullptr, true);
    }
}

void GS_View_Label::mouseDoubleClick(vec2*, std::uint32_t)
{
    if (viewMan == nullptr) return;
    if (inEditMode()) {
        // In edit mode a double click edits the label's own caption with the usual short size,
        // whatever the port holds; outside it only an editable text parameter opens a field.
        viewMan->openTextInput(this, kShortTextCapacity, text, nullptr, false);
        return;
    }
    if (hasTextParameter() && userEdit) openParameterTextInput();
}

bool GS_View_Label::performContextMenu(vec2* where, std::uint32_t modifiers)
{
    // The menu opens only outside edit mode, with port 1 connected to a menu-kind parameter whose
    // ParameterMenu value has `pending` set.
    if (inEditMode() || viewMan == nullptr || numPorts < 2) return false;
    const GS_parameter* record = ports[1].ParamInfo;
    GS_View_Interface* editor = viewMan->getEditorInterface();
    if (record == nullptr || (record->type & GS_Menu::kParameterMenuKind) == 0 || editor == nullptr) return false;
    auto* offered = static_cast<GS_Menu::ParameterMenu*>(editor->getParameterValuePointer(record->ParamID));
    if (offered == nullptr || offered->pending == 0) return false;

    // Title and items are moved out of the offered menu and `pending` is cleared, so each offered
    // menu opens once.
    GS_Menu::Menu menu(std::move(offered->menu.title), offered->menu.icon, viewMan);
    menu.items = std::move(offered->menu.items);
    offered->menu.items.clear();
    offered->pending = 0;

    if (hasTextParameter() && userEdit) {
        // The separator is added only when the offered menu has items of its own.
        if (!menu.items.empty()) menu.items.push_back(std::make_unique<GS_Menu::Separator>());
        menu.addAction("Edit Label...", [this] { openParameterTextInput(); });
    }
    viewMan->beginMenu(this, where, 0);
    viewMan->addMenuModel(menu, static_cast<std::int32_t>(modifiers));
    return true;
}

bool GS_View_Label::mouseDown(vec2* where, std::uint32_t modifiers)
{
    if (numPorts > 1 && ports[1].ParamInfo != nullptr && viewMan != nullptr) {
        GS_View_Interface* editor = viewMan->getEditorInterface();
        const auto* offered = editor != nullptr ? static_cast<const GS_Menu::ParameterMenu*>(
                                                      editor->getParameterValuePointer(ports[1].ParamInfo->ParamID))
                                                : nullptr;
        // A pending menu opens on a plain click as well as through the context menu.
        if (offered != nullptr && offered->pending != 0) return performContextMenu(where, modifiers);
    }
    // The parent's answer decides whether the drag and release that follow go to it too. Without a
    // GS_ViewControl parent the flag keeps its value.
    if (auto* above = dynamic_cast<GS_ViewControl*>(parent)) parentClickThrough = above->mouseDown(where, modifiers);
    return parentClickThrough;
}

void GS_View_Label::mouseDrag(vec2* where, std::uint32_t modifiers)
{
    if (!parentClickThrough) return;
    if (auto* above = dynamic_cast<GS_ViewControl*>(parent)) above->mouseDrag(where, modifiers);
}

void GS_View_Label::mouseUp(vec2* where, std::uint32_t modifiers)
{
    if (parentClickThrough)
        if (auto* above = dynamic_cast<GS_ViewControl*>(parent)) above->mouseUp(where, modifiers);
    // Reset on every release, so the next press decides again.
    parentClickThrough = false;
}

bool GS_View_Label::keyPressed(std::int32_t character, std::uint32_t)
{
    // Only '+' and '-' in edit mode change the font size, one step at a time and never below 3:
    // size 4 goes to 3, and size 3 stays.
    if (!inEditMode() || (character != '+' && character != '-')) return false;
    if (character == '+')
        size += 1;
    else if (size > 3)
        size -= 1;
    dropTextCaches();
    invalidate();
    return true;
}

void GS_View_Label::timer()
{
    if (!metaDisplay) return;
    // textHeight comes from the last draw. The height moves toward it by at most 16 per tick, and
    // the last step, when the difference is within 16, stops the timer. Example: textHeight 200
    // and height 160 give steps of +16, +16, then +8.
    const float difference = textHeight - bounds.height;
    if (difference == 0) return;
    float step = difference;
    if (difference > 16) {
        step = 16;
    } else if (difference < -16) {
        step = -16;
    } else {
        setWantsTimer(false);
    }
    auto* above = dynamic_cast<GS_ViewControl*>(parent);
    // The parent is invalidated before and after the change, so both the old and the new areas
    // redraw; its placement bounds move by the same step.
    if (above != nullptr) above->invalidate();
    bounds.height += step;
    if (above != nullptr) {
        above->placementBounds().height += step;
        above->invalidate();
    }
}

GS_ViewControl* GS_View_Label::getControlInPoint(vec2* point, bool relative, GS_ViewControl* candidate)
{
    GS_ViewControl* found = GS_FontControl::getControlInPoint(point, relative, candidate);
    // A click-through label outside edit mode never reports itself as hit, but a child found under
    // the point still is.
    return found == this && clickThrough && !inEditMode() ? nullptr : found;
}

// --- edit menu ----------------------------------------------------------------------------------

bool GS_View_Label::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    if (withHeader) beginEditMenu(where);
    // The base items go in without a header; with a header, the menu is run here and the result
    // tells whether an item was chosen.
    GS_FontControl::buildEditMenu(where, false);
    auto item = [this](GS_MenuItemId id, const char* title, bool checked) {
        viewMan->addMenuItem(0, id, title, nullptr,
                             GS_Menu::checkableFlags(checked), nullptr);
    };
    item(kParentClickThroughItem, "parentClickThrough", parentClickThrough);
    item(kMetaDisplayItem, "metaDisplay", metaDisplay);
    viewMan->addMenuItem(0, GS_MenuItemId{}, "-", nullptr, GS_Menu::kSeparatorFlag, nullptr);
    item(GS_TextControlEditing::kAlignLeftItem, "align left", horizontalAlignment == 0);
    item(GS_TextControlEditing::kAlignCenterItem, "align center", horizontalAlignment == 1);
    item(GS_TextControlEditing::kAlignRightItem, "align right", horizontalAlignment == 2);
    item(kHasShadowItem, "hasShadow", hasShadow);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

bool GS_View_Label::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Only edit-menu items with this control's own command id and a non-zero index are handled
    // here; everything else goes to the base.
    if (menuValue != kEditMenuValue || item == nullptr || index == 0 || item->id.command() != kOwnCommand)
        return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
    switch (item->id.argument()) {
    case kParentClickThroughItem.argument(): parentClickThrough = !parentClickThrough; break;
    case kMetaDisplayItem.argument(): metaDisplay = !metaDisplay; break;
    case GS_TextControlEditing::kAlignLeftItem.argument(): horizontalAlignment = 0; break;
    case GS_TextControlEditing::kAlignCenterItem.argument(): horizontalAlignment = 1; break;
    case GS_TextControlEditing::kAlignRightItem.argument(): horizontalAlignment = 2; break;
    case kHasShadowItem.argument(): hasShadow = !hasShadow; break;
    default: break;
    }
    invalidate();
    return true;
}

// --- drawing ------------------------------------------------------------------------------------

void GS_View_Label::splitTextIntoLines(GS_Context* context)
{
    if (!multiLine) return;
    const float width = bounds.width;
    // The lines are cached per width; an empty cache is always rebuilt. The font size is set
    // before any measuring.
    if (!lines.empty() && linesWidth == width) return;
    lines.clear();
    linesWidth = width;
    context->setFontSize(size);

    // Paragraphs are the pieces between runs of line feeds and carriage returns.
    std::vector<std::string> paragraphs;
    // Any run of \r and \n is one separator, so blank lines collapse. Example: "a\r\n\r\nb" gives
    // "a" and "b". An empty text gives one empty paragraph, a leading break gives an empty first
    // paragraph, and a trailing break adds nothing.
    const std::string all = text;
    std::size_t from = 0;
    while (from <= all.size()) {
        const std::size_t stop = all.find_first_of("\r\n", from);
        if (stop == std::string::npos) {
            if (from < all.size() || paragraphs.empty()) paragraphs.push_back(all.substr(from));
            break;
        }
        paragraphs.push_back(all.substr(from, stop - from));
        from = all.find_first_not_of("\r\n", stop);
        if (from == std::string::npos) break;
    }

    struct Break {
        std::size_t end;   // the line ends before this index
        std::size_t next;  // the next line starts here
    };
    for (const std::string& paragraph : paragraphs) {
        // A paragraph narrower than the width stays whole, and so does one with no space or
        // punctuation, however wide.
        if (context->getTextWidthUnscaled(paragraph) < width) {
            lines.push_back(paragraph);
            continue;
        }
        std::vector<Break> breaks;
        for (std::size_t k = 0; k < paragraph.size(); ++k) {
            // After punctuation the line ends past the mark and the next one starts right after
            // it. At a space the line ends before it and the space is dropped.
            if (isPunctuationBreak(paragraph[k]))
                breaks.push_back({k + 1, k + 1});
            else if (paragraph[k] == ' ')
                breaks.push_back({k, k + 1});
        }
        if (breaks.empty()) {
            lines.push_back(paragraph);
            continue;
        }
        // A closing break at the paragraph's end is added unless the last break already reaches
        // it.
        if (breaks.back().next < paragraph.size()) breaks.push_back({paragraph.size(), paragraph.size()});
        std::size_t start = 0;
        std::size_t previousNext = 0;
        std::string current;
        // Greedy fill: each candidate runs from `start` to the break's end. When it is too wide
        // and something is held, the held line is emitted and the next starts at the previous
        // break. Example: "aa bb cc", where "aa bb" fits but the whole does not, gives "aa bb" and
        // "cc". A piece wider than the width alone still becomes its own line.
        for (const Break& b : breaks) {
            std::string candidate = paragraph.substr(start, b.end > start ? b.end - start : 0);
            if (!current.empty() && context->getTextWidthUnscaled(candidate) > width) {
                lines.push_back(current);
                start = previousNext;
                candidate = paragraph.substr(start, b.end > start ? b.end - start : 0);
            }
            current = std::move(candidate);
            previousNext = b.next;
        }
        lines.push_back(current);
    }
}

const char* GS_View_Label::fittedText(GS_Context* context, float limit)
{
    const char* working = text;
    // Truncation mode 1 takes the cached result of truncatedText.fit; an empty result keeps the
    // full text.
    if (textTruncation == 1) {
        const std::string& shortened = truncatedText.fit(context, text, limit);
        if (!shortened.empty()) working = shortened.c_str();
    }
    if (!hasTextParameter()) return working;
    // A parameter's text too wide for the label ends in "...", as much of its start kept as fits.
    if (rightShortenedLimit != limit) {
        rightShortenedLimit = limit;
        rightShortened.clear();
        if (context->getTextWidth(text) > limit) {
            std::string shortened = working;
            // A text shorter than three bytes becomes "..." itself. Otherwise the last three bytes
            // become "...", and the byte before the dots is removed one at a time until the text
            // fits or only "..." is left.
            if (shortened.size() < 3) shortened = "...";
            shortened.replace(shortened.size() - 3, 3, "...");
            while (shortened.size() > 3 && context->getTextWidth(shortened.c_str()) > limit)
                shortened.erase(shortened.size() - 4, 1);
            rightShortened = std::move(shortened);
        }
    }
    return rightShortened.empty() ? working : rightShortened.c_str();
}

void GS_View_Label::draw(GS_Context* context)
{
    if (context == nullptr) return;
    context->setFont(font);
    context->setFontSize(size);
    if (GS_Graphic* background = getGraphic(kBackgroundSlot)) background->drawSimple(context, bounds, 1.0f);
    // The background colour is filled after the graphic, over it.
    if (GS_Colour* background = getColour(kBackgroundSlot)) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    if (GS_Colour* paint = getColour(kTextSlot))
        context->setColour(paint);
    else
        context->setColourPacked(GS_Colour::kOpaqueBlack);

    // The clip reaches half the height again below the bounds, so wrapped text may run past the
    // label's bottom edge.
    const GS_Rect clip{bounds.x, bounds.y, bounds.width, bounds.height * 1.5f};
    GS_Rect textRect{bounds.x, bounds.y + verticalOffset, bounds.width, bounds.height};

    if (multiLine) {
        splitTextIntoLines(context);
        textRect.height = lineHeight;
        context->saveState();
        context->setClipRect(clip);
        for (const std::string& line : lines) {
            context->drawText(line.c_str(), textRect, horizontalAlignment, verticalAlignment);
            textRect.y += lineHeight;
        }
        context->restoreState();
        return;
    }

    // The wrap advance is 1.5 times the font size, cut to a whole number: size 13 gives 19.
    const auto wrapAdvance = static_cast<float>(static_cast<std::int32_t>(size * 1.5f));
    if (parameterTextCapacity <= kShortTextCapacity) {
        // The limit is 90% of the width in scaled pixels. An empty fitted text draws nothing.
        const float limit = context->getScale() * bounds.width * 0.9f;
        const char* working = fittedText(context, limit);
        if (*working == '\0') return;
        context->saveState();
        context->setClipRect(clip);
        if (fitTextToRect)
            textHeight = context->drawTextWrapped(working, textRect, horizontalAlignment, wrapAdvance) + 10;
        else
            context->drawText(working, textRect, horizontalAlignment, verticalAlignment);
        context->restoreState();
        return;
    }

    if (parameterText == nullptr) return;
    context->saveState();
    context->setClipRect(clip);
    // A long text is always wrapped. A drawn height different from the bounds starts the timer,
    // which resizes only in meta mode.
    textHeight = context->drawTextWrapped(parameterText, textRect, horizontalAlignment, wrapAdvance) + 10;
    context->restoreState();
    if (textHeight != bounds.height) setWantsTimer(true);
}

// --- properties and the GUI Script ----------------------------------------------------------------

std::int32_t GS_View_Label::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    // The base rows come first, then the three label rows, then the resize rows; `n` counts the
    // rows, and the table must have room for all of them.
    std::int32_t n = GS_FontControl::getProperties(table);
    auto row = [&](GS_PropertyKind kind, const char* name, const FixedString32* names, void* member, float maximum,
                   float defaultValue) {
        table[n++] = propertyRow(kind, name, names, member, 0, maximum, defaultValue);
    };
    row(GS_PropertyKind::kBool, "clickThrough", nullptr, &clickThrough, 1, 0);
    row(GS_PropertyKind::kInteger, "text truncation", kTruncationNames, &textTruncation, 1, 0);
    row(GS_PropertyKind::kBool, "user edit", nullptr, &userEdit, 1, 1);
    return n + getResizeProperties(table + n);
}

void GS_View_Label::setProperty(const char* name, std::int32_t index, const char* value)
{
    // The base sees every key first.
    GS_FontControl::setProperty(name, index, value);
    if (name == nullptr || value == nullptr) return;
    const bool yes = scriptSaysYes(value);
    if (std::strcmp(name, "labeltext") == 0) {
        // A fixed text ignores "labeltext", which is cut at 255 rather than setText's 254.
        if (textFixed) return;
        dropTextCaches();
        copyUtf8Cut(text, value, kScriptTextLimit);
        invalidate();
    } else if (readTextLayoutKey(name, value, "label")) {
    } else if (std::strcmp(name, "fitTextToRect") == 0) {
        // These flags only switch on; a value that is not a yes leaves them as they were.
        if (yes) fitTextToRect = true;
    } else if (std::strcmp(name, "parentLabel") == 0) {
        if (yes) parentLabel = true;
    } else if (std::strcmp(name, "metaDisplay") == 0) {
        if (yes) {
            metaDisplay = true;
            updateMetaDisplay();
        }
    } else if (std::strcmp(name, "hasShadow") == 0) {
        if (yes) hasShadow = true;
    } else if (std::strcmp(name, "clickThrough") == 0) {
        if (yes) clickThrough = true;
    }
}

void GS_View_Label::outputControl(std::FILE* file)
{
    GS_FontControl::outputControl(file);
    if (file == nullptr) return;
    // The caption is written only when no text parameter supplies it.
    if (!hasTextParameter()) {
        // The script format has no escape: a quote or "//" in a caption does not read back as
        // written.
        if (std::strchr(text, '\'') != nullptr || std::strstr(text, "//") != nullptr)
            GS_STD::printf("WARNING: the text of %s holds ' or // and will not read back as written: %s", getName(),
                           text);
        std::fputs(propertyRecord(getName(), "labeltext", 0, text).c_str(), file);
    }
    const struct {
        bool set;
        const char* key;
    } flags[] = {{parentLabel, "parentLabel"},
                 {metaDisplay, "metaDisplay"},
                 {hasShadow, "hasShadow"},
                 {clickThrough, "clickThrough"},
                 {fitTextToRect, "fitTextToRect"}};
    // Only set flags are written, which matches setProperty turning flags on only.
    for (const auto& f : flags)
        if (f.set)
            std::fputs(propertyRecord(getName(), f.key, 0, "yes").c_str(), file);
}

GS_ViewControl* GS_View_Label::clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy)
{
    // The copy gets this label's text through setText, cut at 254 bytes with its caches dropped;
    // parentLabel carries over only when a new parent is given.
    GS_ViewControl* copy = GS_FontControl::clone(withSiblings, newParent, dx, dy);
    if (auto* label = dynamic_cast<GS_View_Label*>(copy)) {
        if (newParent != nullptr && parentLabel) label->setParentLabel(true);
        label->setText(text);
    }
    return copy;
}
