/*
 * Reads and writes the SSE control word on x86 and does nothing elsewhere; DenormalGuard saves,
 * widens and restores it through that pair.
 */
#include "platform/machine/FloatingPointMode.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace gs::plat {

std::uint32_t floatingPointControl() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void setFloatingPointControl(std::uint32_t word) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(word);
#else
    (void)word;
#endif
}

DenormalGuard::DenormalGuard() noexcept : saved(floatingPointControl())
{
    // OR leaves the caller's other bits, such as the rounding mode, untouched.
    setFloatingPointControl(saved | kFlushToZero | kDenormalsAreZero);
}

DenormalGuard::~DenormalGuard()
{
    setFloatingPointControl(saved);
}

}  // namespace gs::plat
