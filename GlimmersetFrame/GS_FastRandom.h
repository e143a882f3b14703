#pragma once
// GS_FastRandom: the framework's process-wide fast random generator for the editor (the step
// editor's starting steps and its "Randomize"). Two 32-bit words of state, both 0 when the
// program loads; one draw is two additions and an exclusive or, and the draw's low 23 bits
// become the mantissa of a float in [1, 2), so the value is in [0, 1).
//
// Its state is shared and unlocked, so it stays on the editor's thread: audio never draws from
// it, and nothing an editor draws can change what the engine renders.
//
// THREADS: the editor's thread only.

#include <cstdint>

class GS_FastRandom {
public:
    // The next value r, 0 <= r < 1. [editor thread]
    static float next() noexcept;

    struct State {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
    };
    // The words as they stand, and setting them: tests pin a sequence with these, since the
    // state is otherwise whatever every earlier draw in the process left. [editor thread]
    static State getState() noexcept;
    static void setState(std::uint32_t a, std::uint32_t b) noexcept;

private:
    static State state;
};
