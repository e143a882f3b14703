/*
 * Implements the delay lines and matrix groups declared in GS_SampleDelay.h. sampleDelay owns a
 * zeroed power-of-two ring taken from GS_MemoryRecord. fixedDelay writes to its own ring but reads
 * through a source ring when one is set. iDelayMatrix passes write, clear and gain calls on to its
 * members, and averages their reads. Each matrix tick reads its members first, then ticks each
 * member once with the mixed input. The explicit instantiations at the end are the matrix sizes
 * this file provides, since the template bodies live here.
 */
#include "ObjectLibrary/GS_SampleDelay.h"

#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr const char* kSource = "ObjectLibrary/GS_SampleDelay";
// Tags passed with kSource to GS_MemoryRecord, one on allocate and one on release.
constexpr int kLineRingAllocate = 41;
constexpr int kLineRingRelease = 52;

// Sylvester ordering: the sign of row r, column c is negative when r AND c has an odd
// number of set bits.
constexpr bool negativeSign(int r, int c)
{
    // Example: r = 3, c = 1 gives one set bit, so negative; r = 3, c = 3 gives two, so positive;
    // row 0 and column 0 are always positive.
    return (std::popcount(static_cast<unsigned>(r & c)) & 1) != 0;
}

}  // namespace

// --- sampleDelay ---------------------------------------------------------------------------

sampleDelay::sampleDelay(std::int32_t ringSize)
    : buffer(static_cast<float*>(
          GS_MemoryRecord::allocate(static_cast<std::uint64_t>(ringSize) * sizeof(float), kSource, kLineRingAllocate))),
      length(ringSize - 1),
      size(ringSize),
      mask(ringSize - 1)
{
    // The mask equals size - 1, so masking wraps indices correctly only when ringSize is a power
    // of two.
    std::memset(buffer, 0, static_cast<std::size_t>(size) * sizeof(float));
}

sampleDelay::~sampleDelay()
{
    // A ring with ownsBuffer false borrows its buffer and does not release it.
    if (ownsBuffer && buffer != nullptr) GS_MemoryRecord::release(buffer, kSource, kLineRingRelease);
}

void sampleDelay::clear() noexcept
{
    std::memset(buffer, 0, static_cast<std::size_t>(size) * sizeof(float));
    restart();
}

void sampleDelay::restart() noexcept
{
    // With length 5 the write position becomes 5, so read() answers buffer[(5 - 5) & mask], slot
    // 0, which is still zero.
    writeIndex = std::min(length, mask);
}

// --- fixedDelay ----------------------------------------------------------------------------

fixedDelay::fixedDelay(std::int32_t ringSize) : ring(new sampleDelay(ringSize))
{
    clear();
}

fixedDelay::~fixedDelay()
{
    delete ring;
}

float fixedDelay::tick(float input, float feedback) noexcept
{
    // Reading before writing makes the answer the delayed sample; with length 1 a tick answers the
    // previous tick's write.
    const float y = read();
    write(input + feedback * y * gain);
    return y;
}

void fixedDelay::accumulate(float x) noexcept
{
    // The sample written last sits just behind writeIndex; the mask wraps index -1 to mask.
    ring->buffer[(ring->writeIndex - 1) & ring->mask] += x;
}

void fixedDelay::clear() noexcept
{
    ring->clear();
}

void fixedDelay::set(std::int32_t length)
{
    // A length equal to the mask is kept; only a larger one is clamped.
    if (length > ring->mask) {
        GS_STD::printf("ALERT! sampleDelay::set(): inLen (%d) >= mask (%d)", length, ring->mask);
        length = ring->mask;
    }
    ring->length = length;
}

float fixedDelay::readFractional(float delay) noexcept
{
    // Example: delay 2.25 gives i = 2 and f = 0.25, so the result is readTap(2) plus a quarter of
    // the step to readTap(3).
    const auto i = static_cast<std::int32_t>(delay);
    const float f = delay - static_cast<float>(i);
    const float a = readTap(i);
    const float b = readTap(i + 1);
    return a + (b - a) * f;
}

void fixedDelay::setSource(fixedDelay* element) noexcept
{
    source = element;
    // The source's ring is cached so readRing needs only a pointer test per sample.
    sourceRing = element != nullptr ? element->getBuffer() : nullptr;
}

// --- iDelayMatrix --------------------------------------------------------------------------

float iDelayMatrix::read() noexcept
{
    float sum = 0.0f;
    for (std::int32_t j = 0; j < count; ++j) sum += elements[j]->read();
    return sum / static_cast<float>(count);
}

void iDelayMatrix::write(float x) noexcept
{
    for (std::int32_t j = 0; j < count; ++j) elements[j]->write(x);
}

void iDelayMatrix::accumulate(float x) noexcept
{
    for (std::int32_t j = 0; j < count; ++j) elements[j]->accumulate(x);
}

void iDelayMatrix::clear() noexcept
{
    for (std::int32_t j = 0; j < count; ++j) elements[j]->clear();
}

void iDelayMatrix::setGain(float gain) noexcept
{
    for (std::int32_t j = 0; j < count; ++j) elements[j]->setGain(gain);
}

float iDelayMatrix::getGain() noexcept
{
    float sum = 0.0f;
    for (std::int32_t j = 0; j < count; ++j) sum += elements[j]->getGain();
    return sum / static_cast<float>(count);
}

float iDelayMatrix::getLength() noexcept
{
    float sum = 0.0f;
    for (std::int32_t j = 0; j < count; ++j) sum += elements[j]->getLength();
    // Lengths are summed, not averaged, unlike read and getGain.
    return sum;
}

std::int32_t iDelayMatrix::getLineCount() noexcept
{
    std::int32_t sum = 0;
    for (std::int32_t j = 0; j < count; ++j) sum += elements[j]->getLineCount();
    return sum;
}

void iDelayMatrix::setLines(iDelayElement** array, std::int32_t memberCount) noexcept
{
    elements = array;
    count = memberCount;
}

// --- matrix steps --------------------------------------------------------------------------

template <int N>
float fdnMatrixHouseHolder<N>::tick(float x, float feedback) noexcept
{
    // A muted group still ticks, so input keeps entering while the recirculation is cut.
    const float g = muted ? 0.0f : feedback;
    const float m = read();
    const float twoG = 2.0f * g;
    for (int j = 0; j < N; ++j) {
        iDelayElement* member = members[j];
        // The member's own tick adds g * gain * y, so the member stores x + g * gain * (y - 2 *
        // m).
        member->tick(x - member->getGain() * twoG * m, g);
    }
    return m;
}

template <int N>
float fdnMatrixHadamardWalsh<N>::tick(float x, float feedback) noexcept
{
    const float g = muted ? 0.0f : feedback;
    const float s = N == 4 ? DelayMatrixScale::hadamardWalsh4(g) : DelayMatrixScale::hadamardWalsh8(g);
    float y[N];
    for (int c = 0; c < N; ++c) y[c] = members[c]->read();
    float v[N];
    for (int r = 0; r < N; ++r) {
        float sum = y[0];
        // Row 0 sums every member; row 1 alternates signs (+, -, +, -, ...).
        for (int c = 1; c < N; ++c) sum = negativeSign(r, c) ? sum - y[c] : sum + y[c];
        v[r] = s * sum;
    }
    for (int r = 0; r < N; ++r) {
        // target permutes which member each row feeds. Feedback 0 is passed because the mix is
        // already in the input.
        iDelayElement* member = members[target[r]];
        member->tick(x + member->getGain() * v[r], 0.0f);
    }
    // This answers the plain sum, whereas read() answers the mean.
    float total = y[0];
    for (int c = 1; c < N; ++c) total += y[c];
    return total;
}

float fdnMatrixGerzon4::tick(float x, float feedback) noexcept
{
    const float u = DelayMatrixScale::gerzon(muted ? 0.0f : feedback);
    const float y0 = members[0]->read();
    const float y1 = members[1]->read();
    const float y2 = members[2]->read();
    const float y3 = members[3]->read();
    // All four outputs are read before any member ticks, so each update uses the previous sample's
    // outputs.
    members[0]->tick(x + members[0]->getGain() * u * (y1 + y2), 0.0f);
    members[1]->tick(x + members[1]->getGain() * u * (-y0 - y3), 0.0f);
    members[2]->tick(x + members[2]->getGain() * u * (y0 - y3), 0.0f);
    members[3]->tick(x + members[3]->getGain() * u * (y1 - y2), 0.0f);
    return ((y0 + y1) + y2) + y3;
}

template class fdnMatrixHouseHolder<4>;
template class fdnMatrixHouseHolder<6>;
template class fdnMatrixHouseHolder<8>;
template class fdnMatrixHadamardWalsh<4>;
template class fdnMatrixHadamardWalsh<8>;
