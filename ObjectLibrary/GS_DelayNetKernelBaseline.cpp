// The fast block process for every x86-64 processor (and any other target): eight lanes as
// two vectors of four.

#include "ObjectLibrary/GS_DelayNetKernel.h"

#include <cstdint>

namespace {

using Vec4 = float __attribute__((vector_size(16)));

// Eight lanes as two four-float vectors: lanes 0..3 in lo and 4..7 in hi, so octLow and octHigh
// simply name a half.
struct Oct {
    Vec4 lo;
    Vec4 hi;
};

// Every operator works lane by lane on both halves, so each result lane depends only on the same
// lane of its operands.
Oct operator+(Oct a, Oct b)
{
    return {a.lo + b.lo, a.hi + b.hi};
}

Oct operator-(Oct a, Oct b)
{
    return {a.lo - b.lo, a.hi - b.hi};
}

Oct operator-(Oct a)
{
    return {-a.lo, -a.hi};
}

Oct operator*(Oct a, Oct b)
{
    return {a.lo * b.lo, a.hi * b.hi};
}

Oct operator/(Oct a, Oct b)
{
    return {a.lo / b.lo, a.hi / b.hi};
}

Oct& operator+=(Oct& a, Oct b)
{
    a = a + b;
    return a;
}

Oct octSplat(float x)
{
    const Vec4 v{x, x, x, x};
    return {v, v};
}

Oct octLoad(const float* p)
{
    Oct v;
    // A 32-byte copy needs no alignment of `p`, because the body loads at any float offset of
    // rings, rows and histories.
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

void octStore(float* p, Oct v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

Vec4 octLow(Oct v)
{
    return v.lo;
}

Vec4 octHigh(Oct v)
{
    return v.hi;
}

float octFirst(Oct v)
{
    // Lane 0 of lo, where bodyRows8 keeps a group's plain sum.
    return v.lo[0];
}

#include "ObjectLibrary/GS_DelayNetKernelBody.h"

}  // namespace

// The table points at this file's own internal bodyRunBlock, built from the helpers above.
const DelayNetKernel kDelayNetBaselineKernel = {"baseline", &bodyRunBlock};
