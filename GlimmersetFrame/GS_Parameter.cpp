/*
 * Fills a parameter description record with its names, kind, range and starting values, and
 * converts between a host's normalised 0..1 value and the record's plain value. initParamInfo cuts
 * each name into its fixed field through copyCut, which leaves every field zero-padded, so callers
 * add flag bits only after it. toPlain and toNormalized read only the range and the low byte of
 * the type.
 */
#include "GlimmersetFrame/GS_Parameter.h"

#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies at most `limit` bytes of `source` into `field` and zeroes the rest of the field.
template <std::size_t N>
void copyCut(char (&field)[N], const char* source, std::size_t limit)
{
    // Zeroing first keeps a cut copy terminated whenever limit is below N, and a null source
    // leaves an all-zero field.
    std::memset(field, 0, N);
    if (source == nullptr) return;
    // strnlen stops at limit, so a long or unterminated source is never read past limit bytes; a
    // 10-character short name with limit 8 copies 8 bytes.
    const std::size_t length = strnlen(source, limit);
    std::memcpy(field, source, length);
}

}  // namespace

void initParamInfo(GS_parameter* record, const char* shortName, const char* longName, std::int32_t type,
                   const char* unitText, float minValue, float maxValue, float defaultValue)
{
    // A null record is ignored and nothing is logged.
    if (record == nullptr) return;

    record->sourceMaskSet = false;
    record->reserved1 = 0;
    record->reserved2 = 0;
    record->reserved3 = nullptr;

    // Over-long names are reported but the record is still filled, with the names cut.
    if (shortName != nullptr && std::strlen(shortName) > 7) GS_STD::printf("Error! short name is too long!");
    if (longName != nullptr && std::strlen(longName) >= sizeof(record->longName)) {
        GS_STD::printf("Error! long name is too long!");
    }
    if (unitText != nullptr && std::strlen(unitText) >= sizeof(record->unitText)) {
        GS_STD::printf("Error! inUnitText is too long!");
    }

    // An 8-character short name is kept whole: the zeroed rest of the field terminates it.
    copyCut(record->shortName, shortName, 8);
    // Long name and unit text keep one byte for the terminator: 59 of 60 bytes and 15 of 16.
    copyCut(record->longName, longName, sizeof(record->longName) - 1);
    copyCut(record->unitText, unitText, sizeof(record->unitText) - 1);
    std::memset(record->pairedName, 0, sizeof(record->pairedName));

    record->ParamID = 0;
    record->type = type;
    record->minValue = minValue;
    record->maxValue = maxValue;
    record->defaultValue = defaultValue;
    record->curve = 0.5f;
    record->flags = 0;
    record->moduleID = -1;
    record->number = 0;
    record->publishedIndex = 0;
    record->revision = 0;
    record->moreFlags = 0;
    // All 128 bits set, so a selector offers every modulation source until a caller narrows the
    // mask, while sourceMaskSet stays false.
    for (std::uint32_t& word : record->sourceMask) word = 0xFFFFFFFFu;
    record->hasAliases = false;
}

float toPlain(const GS_parameter& record, double normalized) noexcept
{
    // Checked before any arithmetic, so a range of width zero is never scaled.
    if (record.maxValue == record.minValue) return record.minValue;
    const float plain = record.minValue + (record.maxValue - record.minValue) * static_cast<float>(normalized);
    // Integer kinds round half up: min 0, max 10, normalized 0.46 gives 4.6, and floor(5.1) = 5.
    return isIntegerKind(kindOf(record)) ? std::floor(plain + 0.5f) : plain;
}

float toNormalized(const GS_parameter& record, double plain) noexcept
{
    if (record.maxValue == record.minValue) return 0.0f;
    const float position = (static_cast<float>(plain) - record.minValue) / (record.maxValue - record.minValue);
    // Plain values outside the range are clamped: min 0, max 10, plain 12 gives 1.2, answered as
    // 1.
    return std::clamp(position, 0.0f, 1.0f);
}
