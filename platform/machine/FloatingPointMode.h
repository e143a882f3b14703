#pragma once
// The processor's floating-point mode around a render: flush-to-zero and denormals-are-zero
// (MXCSR bits 0x8000 and 0x0040) while the engine runs, the caller's mode restored afterwards,
// so that a host's own settings never leak into the engine nor the engine's into the host.

#include <cstdint>

namespace gs::plat {

// MXCSR flush-to-zero and denormals-are-zero.
inline constexpr std::uint32_t kFlushToZero = 0x8000;
inline constexpr std::uint32_t kDenormalsAreZero = 0x0040;

// The current control and status word (on processors without one: 0). [any thread]
std::uint32_t floatingPointControl() noexcept;
// Sets the control and status word (on processors without one: nothing). [any thread]
void setFloatingPointControl(std::uint32_t word) noexcept;

// Saves the mode and sets flush-to-zero and denormals-are-zero for its lifetime; the saved
// mode comes back when it ends. Allocates nothing. [any thread, the audio thread included]
class DenormalGuard {
public:
    DenormalGuard() noexcept;
    ~DenormalGuard();
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    std::uint32_t saved;
};

}  // namespace gs::plat
