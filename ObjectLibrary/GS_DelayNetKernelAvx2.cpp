// The fast block process for processors with AVX2 and FMA: eight lanes in one register.
//
// This file alone is compiled with -mavx2 -mfma (and -ffp-contract=off, so that no multiply
// and add are fused and the bits stay those of every other kernel). Everything it defines
// lies in its anonymous namespace except the kernel table, which is data: no function of
// this file, inline or template, can be shared with code built for the baseline processor.
// The block process calls into it only after the processor has answered that it has AVX2.

#include "ObjectLibrary/GS_DelayNetKernel.h"

#include <immintrin.h>

#include <cstdint>

namespace {

using Vec4 = __m128;
using Oct = __m256;

Oct octSplat(float x)
{
    return _mm256_set1_ps(x);
}

Oct octLoad(const float* p)
{
    return _mm256_loadu_ps(p);
}

void octStore(float* p, Oct v)
{
    _mm256_storeu_ps(p, v);
}

Vec4 octLow(Oct v)
{
    return _mm256_castps256_ps128(v);
}

Vec4 octHigh(Oct v)
{
    return _mm256_extractf128_ps(v, 1);
}

float octFirst(Oct v)
{
    return _mm256_cvtss_f32(v);
}

#include "ObjectLibrary/GS_DelayNetKernelBody.h"

}  // namespace

const DelayNetKernel kDelayNetAvx2Kernel = {"avx2", &bodyRunBlock};
