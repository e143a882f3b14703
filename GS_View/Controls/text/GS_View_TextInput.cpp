/*
 * A one-line text field that keeps its text and an empty-text replacement in fixed buffers. A
 * mouse press opens the view manager's text input on the text buffer. The end-of-edit message
 * terminates the buffer, redraws and then tells the delegate. Drawing picks background and text
 * colour by enabled state and by whether the replacement shows, then draws the text either
 * left-shortened through a per-string cache or wrapped into the rectangle. The setters, the
 * end-of-edit handler, propertyChanged and a font-size key each drop the cache of the string they
 * touch before redrawing, so a stale shortened form is never drawn.
 */
#include "GS_View/Controls/text/GS_View_TextInput.h"

#include "GS_View/Controls/text/GS_View_Header.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_FontControl.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <cstring>

namespace {

// Seven names in the order of ColourSlot, so an enum value indexes its own slot; the constructor
// passes the count 7 with this table.
const FixedString32 kTextInputColourSlots[] = {"Background",    "Background disabled", "Text",        "Text disabled",
                                      "Text not set", "Text not set & disabled", "Cursor Color"};
// Indexed by GraphicSlot; the constructor passes the count 2.
const FixedString32 kTextInputGraphicSlots[] = {"Background", "Background disabled"};

// One string serves as both the property row's name and the key propertyChanged compares against,
// so the two stay in step.
constexpr const char* kEmptyTextProperty = "empty string replace";

// Stores `value` in `buffer` as a string setting of that capacity: cut by whole characters.
template <std::size_t N>
void storeText(char (&buffer)[N], const char* value)
{
    // A throwaway string row that points at `buffer` lets storeStringSetting apply the same
    // character-safe cut a property edit would.
    GS_PropertyDescriptor row = propertyRow(GS_PropertyKind::kString, "", nullptr, buffer, 0, static_cast<float>(N), 0);
    // The capacity is the whole array, terminator included, so a 64-byte buffer keeps at most 63
    // bytes of text.
    row.capacity = static_cast<std::int32_t>(N);
    storeStringSetting(row, value);
}

}  // namespace

GS_View_TextInput::GS_View_TextInput(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("TextInput");
    factory = &GS_View_TextInput::create;
    // The control has no ports and no listeners, seven colour slots and two graphic slots; the
    // counts must match the tables above.
    initialize(0, 0, nullptr, 0, nullptr, 7, kTextInputColourSlots, 2, kTextInputGraphicSlots, false);
    // A skin's default text colour only says the text has a colour of its own: it is black.
    if (colours[kTextColour] != nullptr && viewMan != nullptr) colours[kTextColour] = viewMan->findColour("black");
}

// A null rectangle yields a control with a default-constructed rectangle rather than a
// dereference.
GS_ViewControl* GS_View_TextInput::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_TextInput(owner, rect != nullptr ? *rect : GS_Rect{});
}

const char* GS_View_TextInput::getTypeName() { return "TextInput"; }

// --- texts ------------------------------------------------------------------------------------------

void GS_View_TextInput::setText(const char* value)
{
    // The cache is dropped before the store so the next draw measures the new string, not the old
    // one.
    truncatedText.drop();
    storeText(text, value);
    invalidate();
}

void GS_View_TextInput::clearText()
{
    truncatedText.drop();
    // Only the first byte is cleared: every reader treats the buffer as a C string.
    text[0] = '\0';
    invalidate();
}

void GS_View_TextInput::setEmptyText(const char* value)
{
    truncatedEmptyText.drop();
    storeText(emptyText, value);
    invalidate();
}

void GS_View_TextInput::clearEmptyText()
{
    truncatedEmptyText.drop();
    emptyText[0] = '\0';
    invalidate();
}

// --- events -----------------------------------------------------------------------------------------

void GS_View_TextInput::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    // Other messages go to the base unchanged. So does an end of edit while this control is the
    // renaming control, because that edit concerns the control itself rather than its text.
    if (message != GS_Message::kTextInputEnded || renamingControl == this) {
        GS_FontControl::receiveMessage(sender, message, argument, data);
        return;
    }
    // The native field wrote into `text` directly, so the last byte is forced to a terminator
    // before anything reads it.
    trimToCString(text);
    truncatedText.drop();
    invalidate();
    // The delegate is told last: it may replace the text, or take the control away.
    if (textInputDelegate != nullptr) textInputDelegate->textInputChanged(this, text, argument == 1);
}

// Double click, drag, mouse up and the timer do nothing, because the whole edit starts from
// mouseDown.
void GS_View_TextInput::mouseDoubleClick(vec2*, std::uint32_t) {}

bool GS_View_TextInput::mouseDown(vec2*, std::uint32_t)
{
    // Passing the buffer and its full capacity lets the native field edit `text` in place; the
    // result arrives later as the end-of-edit message.
    if (viewMan != nullptr) viewMan->openTextInputOnce(this, kTextCapacity, text, nullptr);
    return false;
}

void GS_View_TextInput::mouseDrag(vec2*, std::uint32_t) {}

void GS_View_TextInput::mouseUp(vec2*, std::uint32_t) {}

bool GS_View_TextInput::keyPressed(std::int32_t character, std::uint32_t)
{
    // A key the helper does not handle is reported as unhandled. A size step changes text widths,
    // so both shortened forms are dropped.
    if (!GS_TextControlEditing::stepFontSize(*this, character)) return false;
    truncatedText.drop();
    truncatedEmptyText.drop();
    return true;
}

void GS_View_TextInput::timer() {}

// --- edit menu ----------------------------------------------------------------------------------------

bool GS_View_TextInput::buildEditMenu(vec2* where, bool withHeader)
{
    // The menu building and command handling are shared with the other text controls through
    // GS_TextControlEditing.
    return GS_TextControlEditing::buildEditMenu(*this, where, withHeader);
}

bool GS_View_TextInput::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    return GS_TextControlEditing::handleMenuCommand(*this, where, menuValue, index, item);
}

// --- drawing --------------------------------------------------------------------------------------------

void GS_View_TextInput::draw(GS_Context* context)
{
    if (context == nullptr) return;
    context->setFont(font);
    context->setFontSize(size);

    const bool on = isEnabled();
    // An enabled control uses the normal graphic at once; a disabled one falls back to it when no
    // disabled graphic is set. The fill colour below follows the same rule.
    GS_Graphic* background = on ? nullptr : getGraphic(kBackgroundDisabledGraphic);
    if (background == nullptr) background = getGraphic(kBackgroundGraphic);
    if (background != nullptr) background->drawSimple(context, bounds, 1.0f);
    GS_Colour* fill = on ? nullptr : getColour(kBackgroundDisabledColour);
    if (fill == nullptr) fill = getColour(kBackgroundColour);
    if (fill != nullptr) {
        context->setColour(fill);
        context->fillRect(bounds);
    }

    // The replacement shows only when the text is empty and a replacement exists; when both are
    // empty, an empty text is drawn.
    const bool showsReplacement = text[0] == '\0' && emptyText[0] != '\0';
    // The first set slot of the chain that fits the state.
    static constexpr std::int32_t kChains[2][2][4] = {
        {{kTextDisabledColour, kTextColour, -1, -1},
         {kTextNotSetDisabledColour, kTextDisabledColour, kTextNotSetColour, kTextColour}},
        {{kTextColour, -1, -1, -1}, {kTextNotSetColour, kTextColour, -1, -1}},
    };
    // The chains are indexed by [enabled][replacement shown], and -1 ends a chain. For example,
    // disabled with the prompt shown tries NotSetDisabled, TextDisabled, NotSet, then Text.
    GS_Colour* paint = nullptr;
    // The loop stops at the first set slot or at -1; if no slot is set, paint stays null and the
    // text is drawn opaque black.
    for (std::int32_t slot : kChains[on ? 1 : 0][showsReplacement ? 1 : 0]) {
        if (slot < 0 || (paint = getColour(slot)) != nullptr) break;
    }
    if (paint != nullptr)
        context->setColour(paint);
    else
        context->setColourPacked(GS_Colour::kOpaqueBlack);

    // The clip extends half a height below the bounds, so drawing may spill that far under the
    // control.
    const GS_Rect clip{bounds.x, bounds.y, bounds.width, bounds.height * 1.5f};
    const GS_Rect textRect{bounds.x, bounds.y + verticalOffset, bounds.width, bounds.height};
    // The limit is in device pixels, at 90% of the width, truncated to a whole number: scale 2 and
    // width 100 give 180.
    const auto limit = static_cast<float>(static_cast<std::int32_t>(context->getScale() * bounds.width * 0.9f));

    const char* source = showsReplacement ? emptyText : text;
    const char* shown = source;
    // Only mode 1 shortens text from the left. An empty result from the cache falls back to the
    // full string.
    if (textTruncation == 1) {
        GS_LeftTruncation& cache = showsReplacement ? truncatedEmptyText : truncatedText;
        // Each string has its own cache, and the returned reference lives inside it, so `shown`
        // stays valid through the drawing below.
        const std::string& shortened = cache.fit(context, source, limit);
        if (!shortened.empty()) shown = shortened.c_str();
    }

    // Saving the state keeps the clip from leaking past this draw.
    context->saveState();
    context->setClipRect(clip);
    if (fitTextToRect) {
        // The line height is 1.5 times the font size, truncated: size 13 gives 19.
        const auto lineHeight = static_cast<float>(static_cast<std::int32_t>(size * 1.5f));
        textHeight = context->drawTextWrapped(shown, textRect, horizontalAlignment, lineHeight) + 10;
    } else {
        context->drawText(shown, textRect, horizontalAlignment, verticalAlignment);
    }
    context->restoreState();
}

// --- properties and the GUI Script ------------------------------------------------------------------------

std::int32_t GS_View_TextInput::getProperties(GS_PropertyDescriptor* table)
{
    // A null table reports no rows.
    if (table == nullptr) return 0;
    std::int32_t n = GS_FontControl::getProperties(table);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "text truncation", kTruncationNames, &textTruncation, 0, 1, 0);
    // The row is written at n, given its capacity, and only then is n advanced.
    table[n] = propertyRow(GS_PropertyKind::kString, kEmptyTextProperty, nullptr, emptyText, 0, kEmptyTextCapacity, 0);
    table[n++].capacity = kEmptyTextCapacity;
    // The resize rows are appended after these, and the sum is the full row count.
    return n + getResizeProperties(table + n);
}

void GS_View_TextInput::propertyChanged(const char* propertyName)
{
    // Only the empty-text row needs handling; generic editing wrote straight into the buffer, so
    // it is terminated and re-measured.
    if (propertyName == nullptr || std::strcmp(propertyName, kEmptyTextProperty) != 0) return;
    trimToCString(emptyText);
    truncatedEmptyText.drop();
    invalidate();
}

void GS_View_TextInput::setProperty(const char* name, std::int32_t index, const char* value)
{
    // The base reads its keys first; the keys below are this control's own.
    GS_FontControl::setProperty(name, index, value);
    if (name == nullptr || value == nullptr) return;
    // "labeltext" goes through setText, so it is cut and re-measured. "fitTextToRect" can only
    // turn wrapping on, never off. Any other key goes to the shared text-key reader.
    if (std::strcmp(name, "labeltext") == 0)
        setText(value);
    else if (std::strcmp(name, "fitTextToRect") == 0)
        fitTextToRect = fitTextToRect || scriptSaysYes(value);
    else
        GS_TextControlEditing::readTextScriptKey(*this, name, value);
}

void GS_View_TextInput::outputControl(std::FILE* file)
{
    GS_FontControl::outputControl(file);
    // The record is written only when wrapping is on, matching setProperty, which only ever sets
    // it.
    if (file == nullptr || !fitTextToRect) return;
    std::fputs(propertyRecord(getName(), "fitTextToRect", 0, "yes").c_str(), file);
}

void GS_View_TextInput::outputProperties(std::FILE* file)
{
    GS_FontControl::outputProperties(file);
    GS_TextControlEditing::writeTruncationNone(file, getName(), textTruncation);
}
