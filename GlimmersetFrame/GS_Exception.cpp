#include "GlimmersetFrame/GS_Exception.h"

#include <utility>

GS_Exception::GS_Exception(std::string message) : message(std::move(message)) {}

GS_Exception::~GS_Exception() = default;

const char* GS_Exception::what() const noexcept { return message.c_str(); }
