#include "GlimmersetFrame/GS_Exception.h"

#include "GlimmersetFrame/GS_LogOnce.h"
#include "GlimmersetFrame/GS_STD.h"

#include <utility>

GS_Exception::GS_Exception(std::string message) : message(std::move(message)) {}

GS_Exception::~GS_Exception() = default;

const char* GS_Exception::what() const noexcept { return message.c_str(); }

void GS_logEscapedException(const char* entry, const std::exception* error) noexcept
{
    try {
        if (error != nullptr) {
            GS_STD::printf("ALERT! %s failed: %s", entry, error->what());
        } else {
            GS_STD::printf("ALERT! %s failed", entry);
        }
    } catch (...) {
        // The log itself failed; there is nothing left to tell.
    }
}

void GS_logEscapedException(GS_LogOnce& failures, const char* entry, const std::exception* error) noexcept
{
    if (error != nullptr) {
        failures.logDistinct("ALERT! %s failed: %s", entry, error->what());
    } else {
        failures.logDistinct("ALERT! %s failed", entry);
    }
}

void GS_endEscapedRun(GS_LogOnce& failures) noexcept
{
    failures.end();
}
