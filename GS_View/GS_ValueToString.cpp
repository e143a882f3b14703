/*
 * Turns a parameter's float value into the text the editor shows for it, choosing a branch by the
 * parameter's kind (float and xy, integer, target reference, anything else) and by each formatter
 * subclass's own unit and decimal thresholds. Every formatter writes through put or putText, which
 * fill a caller's buffer of a given capacity, cut the text to fit and terminate it. Each subclass
 * handles the continuous and integer kinds itself and passes the other kinds to writeGeneric.
 * Percent, mix and balance show more decimals while isFine reports Shift on the active control's
 * last press.
 */
#include "GS_View/GS_ValueToString.h"

#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Formats into the caller's buffer, cut to its capacity, always terminated; no allocation.
template <typename... Args>
void put(char* out, std::size_t capacity, fmt::format_string<Args...> format, Args&&... args)
{
    // A null buffer or zero capacity writes nothing, not even a terminator, so the caller's buffer
    // keeps its old bytes.
    if (out == nullptr || capacity == 0) return;
    // format_to_n stops writing at capacity - 1 characters but reports the full length the text
    // would have had in result.size.
    const auto result = fmt::format_to_n(out, capacity - 1, format, std::forward<Args>(args)...);
    // The terminator goes at the smaller of the full length and the limit: with capacity 8 and the
    // text "12345.67Hz" (10 characters), 7 characters are written and out[7] ends the string.
    out[result.size < capacity - 1 ? result.size : capacity - 1] = '\0';
}

// Copies a fixed text with the same cut: strnlen looks at no more than capacity - 1 bytes, so with
// capacity 4 the text "none" becomes "non".
void putText(char* out, std::size_t capacity, const char* text)
{
    if (out == nullptr || capacity == 0) return;
    const std::size_t n = strnlen(text, capacity - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Truncation towards zero that stays defined for NaN and values beyond 32 bits.
std::int32_t truncated(double v)
{
    // NaN would make the cast undefined, so it reads as 0.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    // The cast drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<std::int32_t>(v);
}

// Rounds halves upwards: 2.5 gives 3, -2.5 gives floor(-2.0) = -2, and -2.6 gives -3.
std::int32_t rounded(double v) { return truncated(std::floor(v + 0.5)); }

// Float and xy kinds are printed with decimals; k_int is handled as its own case by every
// formatter.
bool isContinuous(std::int32_t kind) { return kind == k_float || kind == k_xy; }

}  // namespace

GS_ValueToStringObject::GS_ValueToStringObject() = default;

GS_ValueToStringObject::GS_ValueToStringObject(const char* formatterName) : name(formatterName) {}

const char* GS_ValueToStringObject::getName() const { return name.c_str(); }

// Depth-first: this node, then the subtree under its first child, then the next sibling.
// Non-formatter nodes in the chain are skipped without searching below them, and a formatter's
// children are searched only when its first child is itself a formatter.
GS_ValueToStringObject* GS_ValueToStringObject::findByName(const FixedString32& wanted)
{
    for (GS_Tree* node = this; node != nullptr; node = node->nextSibling) {
        auto* formatter = dynamic_cast<GS_ValueToStringObject*>(node);
        if (formatter == nullptr) continue;
        // Exact, case-sensitive comparison; the first match in search order wins.
        if (std::strcmp(formatter->name.c_str(), wanted.c_str()) == 0) return formatter;
        if (auto* child = dynamic_cast<GS_ValueToStringObject*>(formatter->firstChild))
            if (GS_ValueToStringObject* found = child->findByName(wanted)) return found;
    }
    return nullptr;
}

bool GS_ValueToStringObject::isAvailable(const GS_parameter*) { return true; }

bool GS_ValueToStringObject::isFine(GS_ViewMan* viewMan)
{
    if (viewMan == nullptr) return false;
    GS_ViewControl* active = viewMan->getActiveControl();
    return active != nullptr && (active->getMouseModifiers() & GS_Modifiers::kShift) != 0;
}

void GS_ValueToStringObject::writeGeneric(GS_ViewMan* viewMan, const GS_parameter* record, float v, char* out,
                                          std::size_t capacity)
{
    // The kind alone picks the text; the formatter's own name plays no part here.
    const std::int32_t kind = kindOf(*record);
    if (isContinuous(kind)) {
        put(out, capacity, "{:.2f}", double(v));
    } else if (kind == k_int) {
        put(out, capacity, "{}", truncated(v));
    } else if (kind == k_target) {
        // A target value holds a parameter index; -1 means no parameter is referenced and shows
        // "none".
        const std::int32_t target = truncated(v);
        if (target == -1) {
            putText(out, capacity, "none");
            return;
        }
        GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
        // When the editor, the referenced parameter or its module cannot be found, nothing is
        // written and `out` keeps what it held before.
        if (editor == nullptr) return;
        const GS_parameter* referenced = editor->getParamInfo(target, false);
        if (referenced == nullptr) return;
        const GS_parameterModuleInfo* module = editor->getModuleInfo(referenced->moduleID);
        if (module == nullptr) return;
        // Shows the module's short ID and the parameter's long name, separated by ": ".
        put(out, capacity, "{}: {}", module->shortID, referenced->longName);
    } else {
        putText(out, capacity, "unknown value");
    }
}

void GS_ValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record, const float* value,
                                           char* out, std::size_t capacity)
{
    // Without a record or a value the buffer is left untouched, not emptied.
    if (record == nullptr || value == nullptr) return;
    writeGeneric(viewMan, record, *value, out, capacity);
}

void GS_RatioValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record, const float* value,
                                                char* out, std::size_t capacity)
{
    if (record == nullptr || value == nullptr) return;
    const double v = *value;
    const std::int32_t kind = kindOf(*record);
    if (isContinuous(kind)) {
        // Fewer decimals as the ratio grows: 12.3 gives "12 : 1", 3.456 gives "3.5 : 1" and 1.234
        // gives "1.23 : 1". The integer kind below prints without spaces, for example "4:1".
        if (v >= 10) put(out, capacity, "{:.0f} : 1", v);
        else if (v >= 2) put(out, capacity, "{:.1f} : 1", v);
        else put(out, capacity, "{:.2f} : 1", v);
    } else if (kind == k_int) {
        // An integer value is rounded first, so 4.6 gives "5:1".
        put(out, capacity, "{}:1", rounded(v));
    } else {
        writeGeneric(viewMan, record, *value, out, capacity);
    }
}

namespace {

// The frequency and time texts: thousands in the larger unit, then whole, one and two
// decimals below 100 and below `oneDecimalFrom`. An integer value is rounded for the
// thousands test but printed exactly.
void writeScaledUnit(double v, std::int32_t kind, double oneDecimalFrom, const char* unit, const char* thousandsUnit,
                     char* out, std::size_t capacity)
{
    // With `oneDecimalFrom` 10 and Hz: 1234.5 gives "1.23kHz", 250 gives "250Hz", 12.34 gives
    // "12.3Hz" and 5.678 gives "5.68Hz".
    if (isContinuous(kind)) {
        if (v >= 1000) put(out, capacity, "{:.2f}{}", v / 1000, thousandsUnit);
        else if (v >= 100) put(out, capacity, "{:.0f}{}", v, unit);
        else if (v >= oneDecimalFrom) put(out, capacity, "{:.1f}{}", v, unit);
        else put(out, capacity, "{:.2f}{}", v, unit);
    } else if (rounded(v) >= 1000) {
        // Only the thousands test uses the rounded value: 999.6 rounds to 1000 and prints 0.9996
        // with two decimals as "1.00kHz".
        put(out, capacity, "{:.2f}{}", v / 1000, thousandsUnit);
    } else {
        // Below 1000 the rounded value is printed with no decimals, for example 440.4 gives
        // "440Hz".
        put(out, capacity, "{}{}", rounded(v), unit);
    }
}

}  // namespace

void GS_HertzValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record, const float* value,
                                                char* out, std::size_t capacity)
{
    if (record == nullptr || value == nullptr) return;
    const std::int32_t kind = kindOf(*record);
    // Integer and continuous kinds share writeScaledUnit; one decimal starts at 10 Hz.
    if (isContinuous(kind) || kind == k_int) writeScaledUnit(*value, kind, 10, "Hz", "kHz", out, capacity);
    else writeGeneric(viewMan, record, *value, out, capacity);
}

void GS_MsecValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record, const float* value,
                                               char* out, std::size_t capacity)
{
    if (record == nullptr || value == nullptr) return;
    const std::int32_t kind = kindOf(*record);
    // One decimal starts at 1 ms here: 12.34 gives "12.3ms", 0.5 gives "0.50ms" and 2500 gives
    // "2.50s".
    if (isContinuous(kind) || kind == k_int) writeScaledUnit(*value, kind, 1, "ms", "s", out, capacity);
    else writeGeneric(viewMan, record, *value, out, capacity);
}

void GS_PercentValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record,
                                                  const float* value, char* out, std::size_t capacity)
{
    if (record == nullptr || value == nullptr) return;
    const double v = *value;
    const std::int32_t kind = kindOf(*record);
    if (isContinuous(kind)) {
        // Shift shows two decimals; otherwise 45.67 gives "46%" and 4.567 gives "4.6%".
        if (isFine(viewMan)) put(out, capacity, "{:.2f}%", v);
        else if (v >= 10) put(out, capacity, "{:.0f}%", v);
        else put(out, capacity, "{:.1f}%", v);
    } else if (kind == k_int) {
        // Integer kinds are rounded, so 49.5 gives "50%".
        put(out, capacity, "{}%", rounded(v));
    } else {
        writeGeneric(viewMan, record, *value, out, capacity);
    }
}

void GS_MixValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record, const float* value,
                                              char* out, std::size_t capacity)
{
    if (record == nullptr || value == nullptr) return;
    const float v = *value;
    const std::int32_t kind = kindOf(*record);
    if (isContinuous(kind) || kind == k_int) {
        // Prints 100 - v and v: 30 gives "70 : 30" and 30.25 gives "69.75 : 30.25". Decimals
        // appear while Shift is held or when v lies more than 0.005 from a whole number.
        const std::int32_t r = rounded(v);
        // NaN is tested on its own because rounded(NaN) is 0 and the distance test on NaN is
        // false.
        if (isFine(viewMan) || std::fabs(double(v) - r) > 0.005 || std::isnan(v))
            put(out, capacity, "{:.2f} : {:.2f}", double(100.0f - v), double(v));
        else put(out, capacity, "{} : {}", 100 - r, r);
    } else {
        writeGeneric(viewMan, record, v, out, capacity);
    }
}

void GS_BalanceValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record,
                                                  const float* value, char* out, std::size_t capacity)
{
    if (record == nullptr || value == nullptr) return;
    const float v = *value;
    const std::int32_t kind = kindOf(*record);
    if (isContinuous(kind) || kind == k_int) {
        // Each side is twice its share, capped at 100: v = 50 gives "100 : 100", v = 25 gives left
        // min(100, 150) = 100 and right 50, so "100 : 50"; v = 75 gives "50 : 100".
        const double left = std::fmin(100.0, 2.0 * (100.0 - v));
        const double right = std::fmin(100.0, 2.0 * v);
        if (isFine(viewMan)) put(out, capacity, "{:.1f} : {:.1f}", left, right);
        else put(out, capacity, "{} : {}", rounded(left), rounded(right));
    } else {
        writeGeneric(viewMan, record, v, out, capacity);
    }
}

void GS_DBValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record, const float* value,
                                             char* out, std::size_t capacity)
{
    if (record == nullptr || value == nullptr) return;
    const double v = *value;
    const std::int32_t kind = kindOf(*record);
    if (isContinuous(kind)) {
        // Fewer decimals for larger magnitudes on either side of zero: -120 gives "-120dB", -12.34
        // gives "-12.3dB" and -6.02 gives "-6.02dB".
        if (std::fabs(v) >= 99.9999) put(out, capacity, "{:.0f}dB", v);
        else if (std::fabs(v) >= 10) put(out, capacity, "{:.1f}dB", v);
        else put(out, capacity, "{:.2f}dB", v);
    } else if (kind == k_int) {
        put(out, capacity, "{}dB", rounded(v));
    } else {
        writeGeneric(viewMan, record, *value, out, capacity);
    }
}

void GS_IpsValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record, const float* value,
                                              char* out, std::size_t capacity)
{
    if (record == nullptr || value == nullptr) return;
    const double v = *value;
    const std::int32_t kind = kindOf(*record);
    if (isContinuous(kind)) {
        // The same scheme with a top threshold of 50: 55.4 gives "55ips", 12.34 gives "12.3ips"
        // and 7.5 gives "7.50ips".
        if (std::fabs(v) >= 50) put(out, capacity, "{:.0f}ips", v);
        else if (std::fabs(v) >= 10) put(out, capacity, "{:.1f}ips", v);
        else put(out, capacity, "{:.2f}ips", v);
    } else if (kind == k_int) {
        put(out, capacity, "{}ips", rounded(v));
    } else {
        writeGeneric(viewMan, record, *value, out, capacity);
    }
}

// The on and off texts are kept as pointers, not copied.
GS_BtnValueToStringObject::GS_BtnValueToStringObject(const char* formatterName, const char* off, const char* on)
    : GS_ValueToStringObject(formatterName), offText(off), onText(on)
{
}

void GS_BtnValueToStringObject::valueToString(GS_ViewMan* viewMan, const GS_parameter* record, const float* value,
                                              char* out, std::size_t capacity)
{
    if (record == nullptr || value == nullptr) return;
    // The value is truncated, not rounded: 0.9 and any negative value show the off text, 1.0 and
    // above the on text.
    if (kindOf(*record) == k_int) putText(out, capacity, truncated(*value) <= 0 ? offText : onText);
    else writeGeneric(viewMan, record, *value, out, capacity);
}

void GS_EmptyValueToStringObject::valueToString(GS_ViewMan*, const GS_parameter* record, const float*, char* out,
                                                std::size_t capacity)
{
    // Needs a record but no value; the output becomes an empty string.
    if (record == nullptr) return;
    putText(out, capacity, "");
}
