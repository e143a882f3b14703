#include "GlimmersetFrame/GS_LogOnce.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

GS_LogOnce::~GS_LogOnce()
{
    end();
}

bool GS_LogOnce::logArgs(const char* format, GS_STD::VarArgs args, bool textCounts) noexcept
{
    if (format == nullptr) return false;
    const bool sameFormat = count > 0 && std::strcmp(format, runFormat) == 0;
    if (sameFormat && !textCounts) return counted();
    char text[kLineCapacity] = {};
    try {
        GS_STD::sprintvArgs(text, sizeof text, format, args);
    } catch (...) {
        // Arguments that do not fit the format: the format itself is the line.
        GS_STD::sprintf(text, "%s", format);
    }
    if (sameFormat && std::strcmp(text, line) == 0) return counted();
    end();
    runFormat = format;
    std::memcpy(line, text, sizeof line);
    count = 1;
    emit(line);
    return true;
}

bool GS_LogOnce::counted() noexcept
{
    if (count < INT32_MAX) ++count;
    return false;
}

void GS_LogOnce::end() noexcept
{
    if (count > 1) {
        char text[kLineCapacity + 32] = {};
        GS_STD::sprintf(text, "%s repeated %d times", line, count - 1);
        emit(text);
    }
    count = 0;
    runFormat = nullptr;
}

void GS_LogOnce::emit(const char* text) noexcept { GS_STD::printf("%s", text); }
