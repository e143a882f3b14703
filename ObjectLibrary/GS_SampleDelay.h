#pragma once
// The building blocks of the reverb network: delay lines over power-of-two rings and groups
// of lines mixed by small feedback matrices. Lines and groups answer one interface,
// iDelayElement, so a group can stand wherever a line can: as the input of another group,
// as an output tap, or as a member of a larger group (the reverb clears all 64 lines through
// one tree of groups).
//
// These are the plain, polymorphic forms: one virtual read and one virtual tick per line per
// sample. The reverb's shipped block process runs the same arithmetic on the same rings
// without the virtual calls (GS_DelayNetCore); the two must stay in step.
//
// THREADS: construction, set, setSource and destruction on the main thread or at a block
// boundary of the audio thread (set and setSource only, with valid lengths); read, tick,
// write and the rest on the audio thread. Nothing here locks or allocates after construction.

#include <cstdint>

// A ring of `size` floats (a power of two) with a read length and a write position.
struct sampleDelay {
    // Allocates and zeroes the ring; the length starts at size - 1. [main thread]
    explicit sampleDelay(std::int32_t ringSize);
    ~sampleDelay();
    sampleDelay(const sampleDelay&) = delete;
    sampleDelay& operator=(const sampleDelay&) = delete;

    // Zeroes the ring and puts the write position at min(length, mask). [audio thread]
    void clear() noexcept;
    // Puts the write position where clear puts it, for a ring that is already all zero.
    // [audio thread]
    void restart() noexcept;

    float* buffer = nullptr;
    std::int32_t length = 0;      // delay in samples
    std::int32_t size = 0;        // ring size, a power of two
    std::int32_t mask = 0;        // size - 1
    std::int32_t writeIndex = 0;  // where the next sample goes, within 0..mask
    bool ownsBuffer = true;
};

class iDelayElement {
public:
    // The element's output: a line's delayed sample, a group's mean. [audio thread]
    virtual float read() noexcept = 0;
    // One sample step with an input and a feedback amount; a line returns its output before
    // the write, a group what its matrix step answers. [audio thread]
    virtual float tick(float input, float feedback) noexcept = 0;
    // Stores one sample (a group: into every member). [audio thread]
    virtual void write(float x) noexcept = 0;
    // Adds to the sample written last (a group: in every member). [audio thread]
    virtual void accumulate(float x) noexcept = 0;
    // Zeroes every ring below. [audio thread]
    virtual void clear() noexcept = 0;
    virtual void setGain(float gain) noexcept = 0;
    // A group answers the mean of its members' gains. [any thread]
    virtual float getGain() noexcept = 0;
    // A group answers the sum of its members' lengths. [any thread]
    virtual float getLength() noexcept = 0;
    // Lines below this element. [any thread]
    virtual std::int32_t getLineCount() noexcept = 0;
    virtual ~iDelayElement() = default;
};

// One delay line. Reading follows the source ring when a bridge set one, so an aliased line
// answers exactly what its source line answers; writing always goes to the own ring.
// Cost: one masked load per read, one masked store per write.
class fixedDelay final : public iDelayElement {
public:
    // A line over its own ring of `ringSize` floats, gain 1, no source, cleared.
    // [main thread]
    explicit fixedDelay(std::int32_t ringSize);
    ~fixedDelay() override;
    fixedDelay(const fixedDelay&) = delete;
    fixedDelay& operator=(const fixedDelay&) = delete;

    // The sample written `length` writes ago (length 1: the one written last).
    float read() noexcept override
    {
        const sampleDelay& ring = readRing();
        return ring.buffer[(ring.writeIndex - ring.length) & ring.mask];
    }
    // y = read; write(input + feedback * y * gain); answers y.
    float tick(float input, float feedback) noexcept override;
    void write(float x) noexcept override
    {
        ring->buffer[ring->writeIndex] = x;
        ring->writeIndex = (ring->writeIndex + 1) & ring->mask;
    }
    void accumulate(float x) noexcept override;
    void clear() noexcept override;
    void setGain(float newGain) noexcept override { gain = newGain; }
    float getGain() noexcept override { return gain; }
    float getLength() noexcept override { return static_cast<float>(ring->length); }
    std::int32_t getLineCount() noexcept override { return 1; }

    // Sets the delay; a length above the mask is logged and replaced by the mask.
    // [main thread, or the audio thread with a length already within the mask]
    void set(std::int32_t length);
    // Linear interpolation between tap(trunc(delay)) and the tap behind it. [audio thread]
    float readFractional(float delay) noexcept;
    // The sample written n + 1 writes ago. [audio thread]
    float readTap(std::int32_t n) noexcept
    {
        const sampleDelay& ring = readRing();
        return ring.buffer[(ring.writeIndex - 1 - n) & ring.mask];
    }
    // Reads `element`'s ring from now on; null reads the own ring again.
    // [main thread, or the audio thread at a block boundary]
    void setSource(fixedDelay* element) noexcept;
    fixedDelay* getSource() const noexcept { return source; }
    sampleDelay* getBuffer() noexcept { return ring; }

private:
    const sampleDelay& readRing() const noexcept { return sourceRing != nullptr ? *sourceRing : *ring; }

    sampleDelay* ring;
    float gain = 1.0f;
    fixedDelay* source = nullptr;
    sampleDelay* sourceRing = nullptr;
};

// A group of elements mixed by one matrix step. Members are set one by one with setLine;
// a muted group runs its step with feedback 0.
class iDelayMatrix : public iDelayElement {
public:
    // Mean of the members' reads (sum in member order, divided by the count).
    float read() noexcept override;
    void write(float x) noexcept override;
    void accumulate(float x) noexcept override;
    void clear() noexcept override;
    void setGain(float gain) noexcept override;
    float getGain() noexcept override;
    float getLength() noexcept override;
    std::int32_t getLineCount() noexcept override;

    // Points the member array elsewhere. [main thread]
    void setLines(iDelayElement** array, std::int32_t memberCount) noexcept;
    // [main thread]
    void setLine(iDelayElement* element, std::int32_t index) noexcept { elements[index] = element; }
    iDelayElement* getLine(std::int32_t index) const noexcept { return elements[index]; }
    std::int32_t getCount() const noexcept { return count; }
    // [main thread, or the audio thread at a block boundary]
    void setMuted(bool on) noexcept { muted = on; }
    bool isMuted() const noexcept { return muted; }

protected:
    iDelayMatrix(iDelayElement** inlineArray, std::int32_t memberCount) noexcept
        : elements(inlineArray), count(memberCount)
    {
    }

    iDelayElement** elements;
    std::int32_t count;
    bool muted = false;
};

// Householder reflection of N members: every member gets x + g * gain * (y - 2 * mean).
// Cost: 2N reads, N writes, about 5N operations per tick.
template <int N>
class fdnMatrixHouseHolder final : public iDelayMatrix {
public:
    fdnMatrixHouseHolder() noexcept : iDelayMatrix(members, N) {}
    // Answers the mean of the members before the step.
    float tick(float x, float feedback) noexcept override;

private:
    iDelayElement* members[N] = {};
};

// Sylvester-ordered Hadamard-Walsh mix of N = 4 or 8 members, scaled by 0.5 (N = 4) or
// 0.35 (N = 8) times the feedback: member p_r gets x + gain * v_r. Answers the plain sum of
// the members. Cost: N reads, N(N - 1) additions and N multiplications, N writes per tick.
template <int N>
class fdnMatrixHadamardWalsh final : public iDelayMatrix {
public:
    fdnMatrixHadamardWalsh() noexcept : iDelayMatrix(members, N)
    {
        for (int r = 0; r < N; ++r) target[r] = r;
    }
    float tick(float x, float feedback) noexcept override;

    // The member each row feeds.
    std::int32_t target[N];

private:
    iDelayElement* members[N] = {};
};

using fdnMatrixHadamardWalsh4 = fdnMatrixHadamardWalsh<4>;
using fdnMatrixHadamardWalsh8 = fdnMatrixHadamardWalsh<8>;

// The 4 x 4 Gerzon rotation scaled by feedback / sqrt 2. Answers the plain sum of the
// members. Cost: 4 reads, 12 operations, 4 writes per tick.
class fdnMatrixGerzon4 final : public iDelayMatrix {
public:
    fdnMatrixGerzon4() noexcept : iDelayMatrix(members, 4) {}
    float tick(float x, float feedback) noexcept override;

private:
    iDelayElement* members[4] = {};
};

// The scale factors of the matrix steps for a feedback amount, shared with the block process
// so that both compute them the same way.
namespace DelayMatrixScale {
// Hadamard-Walsh of 4: 0.5 * feedback.
inline float hadamardWalsh4(float feedback) noexcept { return 0.5f * feedback; }
// Hadamard-Walsh of 8: feedback * 0.4 * 0.875 in double precision, not 1 / sqrt 8.
inline float hadamardWalsh8(float feedback) noexcept
{
    return static_cast<float>(static_cast<double>(feedback) * 0.4 * 0.875);
}
// Gerzon: feedback / sqrt 2 in double precision.
inline float gerzon(float feedback) noexcept
{
    return static_cast<float>(static_cast<double>(feedback) / 1.4142135623730951);
}
}  // namespace DelayMatrixScale
