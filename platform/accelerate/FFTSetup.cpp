#include "platform/accelerate/FFTSetup.h"

namespace gs::plat {

FFTSetup* createFFTSetup(std::int32_t log2n, std::int32_t radix)
{
    if (log2n < 1 || log2n > 24 || radix != 2) return nullptr;
    return new FFTSetup{log2n, radix};
}

void destroyFFTSetup(FFTSetup* setup) noexcept
{
    delete setup;
}

}  // namespace gs::plat
