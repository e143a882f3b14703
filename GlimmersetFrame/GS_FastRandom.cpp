#include "GlimmersetFrame/GS_FastRandom.h"

#include <bit>

GS_FastRandom::State GS_FastRandom::state{};

float GS_FastRandom::next() noexcept
{
    state.a += 0x3336a4c3u;
    state.b = (state.b ^ 0x8c52fu) + state.a;
    return std::bit_cast<float>(0x3f800000u | (state.b & 0x7fffffu)) - 1.0f;
}

GS_FastRandom::State GS_FastRandom::getState() noexcept { return state; }

void GS_FastRandom::setState(std::uint32_t a, std::uint32_t b) noexcept { state = {a, b}; }
