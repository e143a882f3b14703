/*
 * A read-only display bound through port 0 to a meter or float parameter. Connecting the port
 * takes the parameter's range and default and enables the timer. Each tick then reads the engine
 * value through the editor interface and redraws only when it differs from shownValue. Drawing
 * either drives the value graphic with shownValue normalised to the range, or formats a freshly
 * read engine value as plain or time text. Decimal places and format come from two property rows
 * or from script keys that are clamped on reading.
 */
#include "GS_View/Controls/text/GS_View_ValueDisplay.h"

#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Port 0 accepts these two kinds, and the descriptor below gives the count 2.
constexpr std::int32_t kAcceptedKinds[] = {k_meter, k_float};
constexpr GS_ViewControl_PortDescriptor kValueDisplayPorts[] = {{0, "meter / parameter", 2, kAcceptedKinds}};
// Three names, in the order of ValueDisplayColourSlot below; the two graphic names follow
// ValueDisplayGraphicSlot.
const FixedString32 kValueDisplayColourSlots[] = {"Background", "Border", "Text"};
const FixedString32 kValueDisplayGraphicSlots[] = {"DisplayBackground", "DisplayValue"};
// The names of the text formats, ended by an empty one as enumeration tables are.
const FixedString32 kTextFormatNames[] = {"None", "Seconds", ""};

enum ValueDisplayColourSlot { kValueDisplayBackground, kValueDisplayBorder, kValueDisplayText };
enum ValueDisplayGraphicSlot { kValueDisplayBackgroundGraphic, kValueDisplayValueGraphic };

// Equal, or both not numbers: a parameter stuck at NaN must not redraw on every tick.
bool sameValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

GS_View_ValueDisplay::GS_View_ValueDisplay(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("ValueDisplay");
    factory = &GS_View_ValueDisplay::create;
    // The control has one port, no listeners, three colour slots and two graphic slots, matching
    // the tables.
    initialize(0, 1, kValueDisplayPorts, 0, nullptr, 3, kValueDisplayColourSlots, 2, kValueDisplayGraphicSlots, false);
}

GS_ViewControl* GS_View_ValueDisplay::create(GS_ViewMan* owner, GS_Rect* rect)
{
    return new GS_View_ValueDisplay(owner, *rect);
}

const char* GS_View_ValueDisplay::getTypeName() { return "ValueDisplay"; }

bool GS_View_ValueDisplay::isMidiLearnable() { return true; }

// --- properties ----------------------------------------------------------------------------------

std::int32_t GS_View_ValueDisplay::getProperties(GS_PropertyDescriptor* table)
{
    if (table == nullptr) return 0;
    const std::int32_t n = GS_FontControl::getProperties(table);
    // The row limits the count to 0..kMaxDecimalPlaces.
    table[n + 0] = propertyRow(GS_PropertyKind::kInteger, "Decimal Places", nullptr, &decimalPlaces, 0,
                               kMaxDecimalPlaces, 0);
    // The format row takes its choices from the names table, values 0 and 1.
    table[n + 1] = propertyRow(GS_PropertyKind::kInteger, "Text Format", kTextFormatNames, &textFormat, 0, 1, 0);
    // Exactly two rows follow the base's rows.
    return n + 2;
}

void GS_View_ValueDisplay::setProperty(const char* key, std::int32_t index, const char* text)
{
    GS_FontControl::setProperty(key, index, text);
    if (key == nullptr || text == nullptr) return;
    // Keys the layout reader consumes go no further.
    if (readTextLayoutKey(key, text, "display")) {
    } else if (std::strcmp(key, "Decimal Places") == 0) {
        std::int32_t read = 0;
        // Text that does not parse as an integer counts as 0: "12" becomes 10 after the clamp, and
        // "-3" becomes 0.
        if (GS_STD::SScanf(text, "%d", &read) != 1) read = 0;
        // A script's count is kept within the row's range: a negative precision makes no
        // number, and a huge one only makes texts no field can show.
        decimalPlaces = std::clamp(read, 0, kMaxDecimalPlaces);
    } else if (std::strcmp(key, "Text Format") == 0) {
        // Only the exact text "Seconds" selects time format; any other text means kNone.
        textFormat = std::strcmp(text, "Seconds") == 0 ? kSeconds : kNone;
    }
}

// --- the port and the timer --------------------------------------------------------------------

void GS_View_ValueDisplay::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    // A parameter the port refuses (the base logs it) must not change the range.
    if (i == 0 && record != nullptr && numPorts > 0 && portAccepts(0, *record)) {
        minimum = record->minValue;
        maximum = record->maxValue;
        defaultValue = record->defaultValue;
        // The display starts at the parameter's default, so the first tick redraws only if the
        // engine already differs.
        shownValue = defaultValue;
        setWantsTimer(true);
        setTimerOnlyReadsValues(true);
    }
    // The base connect runs for every record, refused ones included.
    GS_FontControl::connectParameterPort(i, record);
}

bool GS_View_ValueDisplay::readEngineValue(float& out) const
{
    // numPorts is checked before ports[0] is touched.
    const GS_parameter* record = numPorts > 0 ? ports[0].ParamInfo : nullptr;
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    if (record == nullptr || editor == nullptr) return false;
    // A null pointer from the editor means the value cannot be read, and the display stays as it
    // is.
    const void* current = editor->getParameterValuePointer(record->ParamID);
    if (current == nullptr) return false;
    out = readFloat(current);
    return true;
}

void GS_View_ValueDisplay::timer()
{
    // Nothing is polled while the display is hidden; shownValue catches up on the first tick after
    // it shows again.
    if (!isVisible(true)) return;
    float v = 0;
    if (!readEngineValue(v) || sameValue(v, shownValue)) return;
    shownValue = v;
    invalidate();
}

// --- menus ---------------------------------------------------------------------------------------

bool GS_View_ValueDisplay::handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item)
{
    // Index 0 or a missing item counts as handled without reaching the base.
    if (index == 0 || item == nullptr) return true;
    return GS_FontControl::handleMenuCommand(where, menuValue, index, item);
}

bool GS_View_ValueDisplay::buildEditMenu(vec2* where, bool withHeader)
{
    if (viewMan == nullptr) return false;
    // With a header, the menu is opened here, filled with the base's entries and run. Without one,
    // the entries are only added for a caller's menu, and the call reports true.
    if (withHeader) beginEditMenu(where);
    GS_FontControl::buildEditMenu(where, false);
    return withHeader ? viewMan->runMenu(0, 0) != 0 : true;
}

// --- drawing -------------------------------------------------------------------------------------

std::string GS_View_ValueDisplay::formatValue(float v) const
{
    // The count is clamped again at use, so a value stored by any path still yields 0..10 places.
    const std::int32_t places = std::clamp(decimalPlaces, 0, kMaxDecimalPlaces);
    const double value = v;
    switch (textFormat) {
    // For example, 1.5 with 2 places gives "1.50".
    case kNone: return GS_STD::cFormat("%.*f", places, value);
    case kSeconds:
        // Every value below 1, negatives included, is shown in milliseconds: 0.25 with 1 place
        // gives "250.0ms", and 1.5 gives "1.5s".
        if (value < 1) return GS_STD::cFormat("%.*fms", places, value * 1000);
        return GS_STD::cFormat("%.*fs", places, value);
    default: return {};
    }
}

void GS_View_ValueDisplay::draw(GS_Context* context)
{
    if (context == nullptr) return;
    const GS_Rect rect = bounds;
    context->setFont(font);
    context->setFontSize(size);
    // The background graphic is drawn first, then the fill colour over it, then the border.
    if (GS_Graphic* background = graphics[kValueDisplayBackgroundGraphic]) background->drawSimple(context, rect, 1);
    if (GS_Colour* fill = colours[kValueDisplayBackground]) {
        context->setColour(fill);
        context->fillRect(rect);
    }
    if (GS_Colour* border = colours[kValueDisplayBorder]) {
        context->setColour(border);
        // The stroke is inset half a pixel: bounds 0,0,100,20 give 0.5,0.5,99,19.
        context->strokeRect({rect.x + 0.5f, rect.y + 0.5f, rect.width - 1, rect.height - 1}, 1);
    }
    // A value graphic replaces the text entirely. With range 0..10 and shownValue 2.5, it is drawn
    // at 0.25.
    if (GS_Graphic* shown = graphics[kValueDisplayValueGraphic]) {
        // A zero span gives no number here: the graphic decides what a non-finite frame shows.
        shown->drawSimple(context, rect, (shownValue - minimum) / (maximum - minimum));
        return;
    }
    // Without a text colour, the number is drawn opaque black.
    if (colours[kValueDisplayText] != nullptr) context->setColour(colours[kValueDisplayText]);
    else context->setColourPacked(GS_Colour::kOpaqueBlack);
    float v = 0;
    // The text uses the engine value read now, not shownValue; an unbound port draws no text.
    if (!readEngineValue(v)) return;
    const std::string text = formatValue(v);
    // Unlike the Display, the vertical offset is not applied here.
    context->drawText(text.c_str(), rect, horizontalAlignment, verticalAlignment);
}
