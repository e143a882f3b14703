/*
 * Presents one engine parameter record as a VST 3 parameter. The constructor fills the
 * ParameterInfo and starting value from the record. Conversions and value text go through the free
 * toPlain and toNormalized for that same record.
 */
#include "GS_VST3/NoltParameter.h"

#include "GS_VST3/GS_VST3_Text.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace gs::vst3;

namespace {

constexpr std::size_t kTitleChars = 60;
constexpr std::size_t kShortTitleChars = 32;
constexpr std::size_t kValueTextChars = 32;

}  // namespace

NoltParameter::NoltParameter(const GS_parameter& source) : engineRecord(source)
{
    const bool published = isAutomatable(engineRecord);
    // Automatable parameters take their published index as id; the others take their engine
    // ParamID plus kHiddenIdBase.
    info.id = published ? static_cast<ParamID>(engineRecord.publishedIndex)
                        : static_cast<ParamID>(engineRecord.ParamID) + kHiddenIdBase;
    const std::int32_t kind = kindOf(engineRecord);
    // Whole-number parameters step once per integer, e.g. minimum 0 and maximum 4 give stepCount 4
    // (five values); other kinds report 0.
    info.stepCount =
        kind == k_int ? static_cast<int32>(engineRecord.maxValue - engineRecord.minValue) : 0;
    info.flags = published ? ParameterInfo::kCanAutomate : 0;
    if (kind == k_meter) info.flags |= ParameterInfo::kIsReadOnly;
    // The unit id is the record's moduleID plus one.
    info.unitId = engineRecord.moduleID + 1;
    info.defaultNormalizedValue = toNormalized(engineRecord.defaultValue);
    // Copies at most the smaller of the record's field size and the character limit.
    gs::vst3text::toUtf16(engineRecord.longName, std::min(sizeof engineRecord.longName, kTitleChars), info.title,
                          128);
    gs::vst3text::toUtf16(engineRecord.shortName, std::min(sizeof engineRecord.shortName, kShortTitleChars),
                          info.shortTitle, 128);
    info.units[0] = 0;
    valueNormalized = toNormalized(engineRecord.defaultValue);
}

ParamValue NoltParameter::toPlain(ParamValue normalized) const
{
    return ::toPlain(engineRecord, normalized);
}

ParamValue NoltParameter::toNormalized(ParamValue plain) const
{
    return ::toNormalized(engineRecord, plain);
}

void NoltParameter::toString(ParamValue normalized, String128 string) const
{
    char text[kValueTextChars + 1];
    // Shows the plain value with two decimals, e.g. 3.14159 becomes "3.14".
    GS_STD::sprintf(text, "%.2f", toPlain(normalized));
    gs::vst3text::toUtf16(text, sizeof text, string, 128);
}

bool NoltParameter::fromString(const TChar* string, ParamValue& normalized) const
{
    char buffer[512];
    const std::string_view text = gs::vst3text::numberText(string, buffer, sizeof buffer);
    double plain = 0.0;
    // A parse failure or NaN answers false and leaves `normalized` unchanged.
    if (std::from_chars(text.data(), text.data() + text.size(), plain).ec != std::errc() || std::isnan(plain)) {
        return false;
    }
    normalized = toNormalized(plain);
    return true;
}

bool NoltParameter::canAutomate() const
{
    return (info.flags & ParameterInfo::kCanAutomate) != 0;
}
