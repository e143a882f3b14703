#include "GS_VST/common/GS_VST_Text.h"

#include <algorithm>
#include <cstring>

void copyBounded(char* target, std::size_t capacity, const char* text, std::size_t textCapacity)
{
    if (target == nullptr || capacity == 0) return;
    const std::size_t length = text != nullptr ? strnlen(text, std::min(capacity - 1, textCapacity)) : 0;
    if (length > 0) std::memcpy(target, text, length);
    target[length] = '\0';
}

std::string fieldText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}
