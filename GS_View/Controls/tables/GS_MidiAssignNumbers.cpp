/*
 * Writes and parses the decimal numbers carried in MIDI assignment messages.
 */
#include "GS_View/Controls/tables/GS_MidiAssignNumbers.h"

#include <charconv>
#include <cstring>

void midiAssignNumberText(char* text, std::int32_t value)
{
    // Eleven characters fit the longest int32, "-2147483648", so the terminator lands in the
    // twelfth byte.
    const auto result = std::to_chars(text, text + 11, value);
    *result.ptr = '\0';
}

bool readMidiAssignRevision(const char* text, std::int32_t& revision)
{
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    // At most 32 characters after the leading blanks are read.
    const char* end = text + strnlen(text, 32);
    const auto result = std::from_chars(text, end, revision);
    return result.ec == std::errc{} && result.ptr != text;
}
