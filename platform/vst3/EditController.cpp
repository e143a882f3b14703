/*
 * Gives Parameter its base behaviour: the value stays clamped to 0..1, and text goes out and in
 * through the virtual toPlain and toNormalized, so a subclass overriding those two also changes
 * printing and parsing.
 */
#include "platform/vst3/EditController.h"

#include <algorithm>
#include <charconv>

namespace gs::vst3 {

Parameter::Parameter() = default;

bool Parameter::setNormalized(ParamValue value)
{
    // The comparison is exact and comes after clamping: setting 1.5 when the value is already 1.0
    // answers false.
    value = std::clamp(value, 0.0, 1.0);
    if (value == valueNormalized) return false;
    valueNormalized = value;
    return true;
}

void Parameter::toString(ParamValue normalized, String128 string) const
{
    char text[64];
    // At most 63 characters are written, so the copy below fits String128 with its terminator; a
    // plain value too long for that gives an empty string. Plain 0.5 at precision 4 gives
    // "0.5000".
    const auto result = std::to_chars(text, text + sizeof text - 1, toPlain(normalized), std::chars_format::fixed,
                                      std::clamp(precision, 0, 16));
    const std::size_t length = result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - text) : 0;
    for (std::size_t i = 0; i < length; ++i) string[i] = static_cast<TChar>(text[i]);
    string[length] = 0;
}

bool Parameter::fromString(const TChar* string, ParamValue& normalized) const
{
    if (string == nullptr) return false;
    char text[128];
    std::size_t length = 0;
    // At most 127 units are copied, non-ASCII ones as '?'. from_chars then reads a leading number
    // and ignores what follows, so "0.25 dB" gives 0.25, while leading spaces fail.
    for (; length + 1 < sizeof text && string[length] != 0; ++length) {
        text[length] = string[length] < 0x80 ? static_cast<char>(string[length]) : '?';
    }
    double plain = 0.0;
    const auto result = std::from_chars(text, text + length, plain);
    if (result.ec != std::errc()) return false;
    // Not clamped here: with the base identity conversion, "2" gives 2.0.
    normalized = toNormalized(plain);
    return true;
}

ParamValue Parameter::toPlain(ParamValue normalized) const
{
    return normalized;
}

ParamValue Parameter::toNormalized(ParamValue plain) const
{
    return plain;
}

bool Parameter::isTypeOf(const char* className, bool askBaseClass) const
{
    if (className != nullptr && std::strcmp(className, "Parameter") == 0) return true;
    return askBaseClass && FObject::isTypeOf(className, true);
}

}  // namespace gs::vst3
