// The block loop of the reverb's fast block process, written once for every kernel file.
// Each kernel file includes this inside its own anonymous namespace, after it has defined
// the lane types and helpers below for its instruction set, so every function here stays
// internal to that file:
//   Vec4                         4 floats (a vector type with + - * and [])
//   Oct                          8 floats with + - * / (and unary -) and +=
//   octSplat(x), octLoad(p), octStore(p, v), octLow(v), octHigh(v), octFirst(v)
// Only lane-wise operations and the sums of the plain process's order are used, so every
// kernel computes the same bits. No standard library template or inline function is used
// here (the few inline functions of this file stay in its anonymous namespace): the kernel
// file may be compiled for a wider instruction set.
//
// THREADS: the audio thread (the block process).

constexpr std::int32_t kBodyLines = 64;
constexpr std::int32_t kBodyLineMask = 8191;
constexpr std::int32_t kBodyHistoryMask = 63;
constexpr float kBodySmallestNormal = 1.17549435e-38f;
enum BodySet : std::int32_t { kBodyHHD, kBodyHWD, kBodyGZD, kBodyHH6, kBodyHH8, kBodyHW8 };

template <int Set>
constexpr int bodyLinesPerGroup()
{
    return Set == kBodyHH6 ? 6 : (Set == kBodyHH8 || Set == kBodyHW8) ? 8 : 4;
}

// A host sample beyond the engine's largest input reaches the dry path only: the network
// takes it as 0, as it takes NaN and the infinities the engine has already zeroed.
constexpr float kBodyLargestInput = 1e30f;

float bodyStateInput(float x)
{
    return x <= kBodyLargestInput && x >= -kBodyLargestInput ? x : 0.0f;
}

bool bodyAudible(float x)
{
    return __builtin_fabsf(x) > kBodySmallestNormal;
}

// Phase row and fraction of a kernel position q in [0, 32]: floor by truncation, corrected
// below zero, the row clamped to the tables.
struct BodyPosition {
    std::int32_t row;
    float fraction;
};

BodyPosition bodyPosition(float q)
{
    std::int32_t row = static_cast<std::int32_t>(q);
    if (static_cast<float>(row) > q) --row;
    const float whole = static_cast<float>(row);
    row = row < 0 ? 0 : (row > 32 ? 32 : row);
    return {row, q - whole};
}

void bodyPush(DelayNetHistory& history, float x)
{
    history.newest = (history.newest - 1) & kBodyHistoryMask;
    history.data[history.newest] = x;
    history.data[history.newest + kBodyHistoryMask + 1] = x;
}

// kernel[t] = row1[t] x f + row0[t] x (1 - f), kept in four registers of eight.
void bodyMix(const float* row0, const float* row1, float f, Oct* kernel)
{
    const Oct a = octSplat(f);
    const Oct b = octSplat(1.0f - f);
    for (int i = 0; i < 4; ++i) kernel[i] = octLoad(row1 + 8 * i) * a + octLoad(row0 + 8 * i) * b;
}

// The 32-tap dot product with four partial sums of four lanes each: lanes 0..3 and 4..7 of
// `a` are the first two, of `b` the last two, summed as ((s0 + s1) + (s2 + s3)).
float bodyDot(const float* x, const Oct* kernel)
{
    Oct a = octLoad(x) * kernel[0];
    Oct b = octLoad(x + 8) * kernel[1];
    a += octLoad(x + 16) * kernel[2];
    b += octLoad(x + 24) * kernel[3];
    const Vec4 s = (octLow(a) + octHigh(a)) + (octLow(b) + octHigh(b));
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// One resampled sample of both channels: the kernel between the tables' rows at position q
// in [0, 32], over the histories' 32 newest samples. Always inlined: as a call it costs the
// block loop a tenth of its time.
[[gnu::always_inline]] inline void bodyResample(const float (*rows)[32], float q, const DelayNetHistory& a,
                                                const DelayNetHistory& b, Oct* kernel, float& outA, float& outB)
{
    const BodyPosition at = bodyPosition(q);
    bodyMix(rows[at.row], rows[at.row + 1], at.fraction, kernel);
    outA = bodyDot(a.data + a.newest, kernel);
    outB = bodyDot(b.data + b.newest, kernel);
}

// Column c's signs of the Sylvester rows 0..7: -1 where r AND c has an odd number of set
// bits. Adding y x sign is exactly adding or subtracting y.
struct BodySigns {
    alignas(32) float column[8][8];
};

constexpr BodySigns bodySigns()
{
    BodySigns signs{};
    for (int c = 0; c < 8; ++c) {
        for (int r = 0; r < 8; ++r) signs.column[c][r] = (__builtin_popcount(static_cast<unsigned>(r & c)) & 1) != 0 ? -1.0f : 1.0f;
    }
    return signs;
}

constexpr BodySigns kBodySigns = bodySigns();

// The unscaled Hadamard-Walsh rows of eight lines, each summed left to right from 0 + y0.
Oct bodyRows8(const float* y)
{
    Oct rows = octSplat(0.0f + y[0]);
    rows += octSplat(y[1]) * octLoad(kBodySigns.column[1]);
    rows += octSplat(y[2]) * octLoad(kBodySigns.column[2]);
    rows += octSplat(y[3]) * octLoad(kBodySigns.column[3]);
    rows += octSplat(y[4]) * octLoad(kBodySigns.column[4]);
    rows += octSplat(y[5]) * octLoad(kBodySigns.column[5]);
    rows += octSplat(y[6]) * octLoad(kBodySigns.column[6]);
    rows += octSplat(y[7]) * octLoad(kBodySigns.column[7]);
    return rows;
}

Vec4 bodyRows4(const float* y)
{
    Vec4 rows = Vec4{} + (0.0f + y[0]);
    rows += y[1] * Vec4{1.0f, -1.0f, 1.0f, -1.0f};
    rows += y[2] * Vec4{1.0f, 1.0f, -1.0f, -1.0f};
    rows += y[3] * Vec4{1.0f, -1.0f, -1.0f, 1.0f};
    return rows;
}

// The network during one block. Every ring keeps its own write position (so a ring that no
// running group stores into stays where it is), read through `cache`: cache[i] is what a
// read of ring i at its own length answers right now. A ring is read once per internal
// sample, right after its store; that one read serves the output means, the group-fed
// inputs and the next sample's matrix step. Groups whose lines all read their own rings
// also keep their sums (Householder and Gerzon: the plain sum; Hadamard-Walsh: the unscaled
// rows, whose row 0 is the plain sum) from that moment on; a group with a bridged line sums
// its current reads where they are used, since its source may be stored after it.
template <int Set, bool Bridged, bool Together>
struct BodyNetwork {
    static constexpr int P = bodyLinesPerGroup<Set>();
    static constexpr int kGroups = Set == kBodyHH6 ? 10 : kBodyLines / P;
    static constexpr bool kWalsh8 = Set == kBodyHW8;
    static constexpr bool kWalsh4 = Set == kBodyHWD;

    const DelayNetPlan& plan;
    alignas(32) float cache[kBodyLines];
    std::int32_t storeAt[kBodyLines];
    std::int32_t readAt[kBodyLines];
    std::int32_t shared;  // the running rings' write position when they write together
    Oct rows8[kWalsh8 ? kGroups : 1];
    Vec4 rows4[kWalsh4 ? kGroups : 1];
    float sums[kGroups];

    BodyNetwork(const DelayNetPlan& adopted, const DelayNetBlock& block) : plan(adopted), shared(0)
    {
        for (std::int32_t i = 0; i < kBodyLines; ++i) {
            storeAt[i] = block.write[i];
            readAt[i] = block.write[i] + 1 - block.length[i];
            cache[i] = plan.ring[i][(block.write[i] - block.length[i]) & kBodyLineMask];
        }
        for (std::int32_t g = 0; g < kGroups; ++g) {
            if (!bridgedGroup(g)) keepSums(g, cache + g * P);
        }
        if (plan.runCount > 0) shared = block.write[plan.runGroup[0] * P];
    }

    std::int32_t storeIndex(std::int32_t i, std::int32_t t) const
    {
        return ((Together ? shared : storeAt[i]) + t) & kBodyLineMask;
    }

    bool bridgedGroup(std::int32_t g) const { return Bridged && plan.groupBridged[g] != 0; }

    // Group g's current reads.
    void reads(std::int32_t g, float* y) const
    {
        const std::int32_t first = g * P;
        for (int p = 0; p < P; ++p) y[p] = cache[Bridged ? plan.readLine[first + p] : first + p];
    }

    static float plainSum(const float* y)
    {
        float sum = 0.0f;
        for (int p = 0; p < P; ++p) sum += y[p];
        return sum;
    }

    void keepSums(std::int32_t g, const float* y)
    {
        if constexpr (kWalsh8) {
            rows8[g] = bodyRows8(y);
        } else if constexpr (kWalsh4) {
            rows4[g] = bodyRows4(y);
        } else {
            sums[g] = plainSum(y);
        }
    }

    float sumOf(std::int32_t g) const
    {
        if (bridgedGroup(g)) {
            float y[P];
            reads(g, y);
            return plainSum(y);
        }
        if constexpr (kWalsh8) return octFirst(rows8[g]);
        if constexpr (kWalsh4) return rows4[g][0];
        return sums[g];
    }

    float meanOf(std::int32_t g) const { return sumOf(g) / static_cast<float>(P); }

    // Stores the group's new samples at step t, then reads its rings afresh.
    void storeAndRead(std::int32_t g, const float* values, std::int32_t t)
    {
        const std::int32_t first = g * P;
        for (int p = 0; p < P; ++p) {
            plan.ring[first + p][storeIndex(first + p, t)] = values[p];
        }
        float y[P];
        for (int p = 0; p < P; ++p) y[p] = plan.ring[first + p][(readAt[first + p] + t) & kBodyLineMask];
        // Without bridges a Hadamard-Walsh group is read through its rows alone.
        if (Bridged || !(kWalsh8 || kWalsh4)) {
            for (int p = 0; p < P; ++p) cache[first + p] = y[p];
        }
        if (!bridgedGroup(g)) keepSums(g, y);
    }

    void householder(std::int32_t g, float x, float gScale, std::int32_t t)
    {
        const std::int32_t first = g * P;
        float y[P];
        reads(g, y);
        const float m = sumOf(g) / static_cast<float>(P);
        const float twoG = 2.0f * gScale;
        alignas(32) float values[P];
        for (int p = 0; p < P; ++p) {
            const float gain = plan.lineGain[first + p];
            const float input = x - gain * twoG * m;
            values[p] = input + gScale * y[p] * gain;
        }
        storeAndRead(g, values, t);
    }

    void hadamardWalsh(std::int32_t g, float x, float s, std::int32_t t)
    {
        const std::int32_t first = g * P;
        alignas(32) float values[8];
        if constexpr (kWalsh8) {
            Oct rows;
            if (bridgedGroup(g)) {
                float y[8];
                reads(g, y);
                rows = bodyRows8(y);
            } else {
                rows = rows8[g];
            }
            const Oct v = rows * octSplat(s);
            octStore(values, octSplat(x) + octLoad(plan.lineGain + first) * v);
        } else {
            Vec4 rows;
            if (bridgedGroup(g)) {
                float y[4];
                reads(g, y);
                rows = bodyRows4(y);
            } else {
                rows = rows4[g];
            }
            rows *= s;
            for (int r = 0; r < 4; ++r) values[r] = x + plan.lineGain[first + r] * rows[r];
        }
        storeAndRead(g, values, t);
    }

    void gerzon(std::int32_t g, float x, float u, std::int32_t t)
    {
        float y[4];
        reads(g, y);
        const float* gain = plan.lineGain + g * 4;
        const float values[4] = {
            x + gain[0] * u * (y[1] + y[2]),
            x + gain[1] * u * (-y[0] - y[3]),
            x + gain[2] * u * (y[0] - y[3]),
            x + gain[3] * u * (y[1] - y[2]),
        };
        storeAndRead(g, values, t);
    }

    // One internal-rate sample: every running group in order, then the heard groups' means
    // into the stereo sum.
    void step(const float* inputs, const float* scale, std::int32_t t, float& outL, float& outR)
    {
        for (std::int32_t k = 0; k < plan.runCount; ++k) {
            const std::int32_t g = plan.runGroup[k];
            const std::int32_t source = plan.runInput[k];
            const float x = source < 0 ? inputs[-1 - source] : meanOf(source);
            if constexpr (kWalsh8 || kWalsh4) {
                hadamardWalsh(g, x, scale[k], t);
            } else if constexpr (Set == kBodyGZD) {
                gerzon(g, x, scale[k], t);
            } else {
                householder(g, x, scale[k], t);
            }
        }
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (std::int32_t j = 0; j < plan.outputCount; ++j) {
            const float y = meanOf(plan.outputGroup[j]);
            sumL += y * plan.gainL[j];
            sumR += y * plan.gainR[j];
        }
        outL = sumL;
        outR = sumR;
    }
};

template <int Set, bool Bridged, bool Together>
void bodyRun(DelayNetBlock& block)
{
    BodyNetwork<Set, Bridged, Together> network(*block.plan, block);
    DelayNetHistory& inL = block.histories[0];
    DelayNetHistory& inR = block.histories[1];
    DelayNetHistory& outL = block.histories[2];
    DelayNetHistory& outR = block.histories[3];
    const float ratio = block.ratio;
    float phase = block.phase;
    float dry = block.dry;
    float wet = block.wet;
    bool outputPresent = false;
    std::int32_t t = 0;
    Oct kernel[4];
    // in6 and in7 are never written: a group that reads them reads zeros.
    float inputs[8] = {};

    for (std::int32_t i = 0; i < block.count; ++i) {
        dry += block.dryStep;
        wet += block.wetStep;
        const float l = block.inL[i];
        const float r = block.inR[i];
        bodyPush(inL, block.flagL != 0 ? bodyStateInput(l) : 0.0f);
        bodyPush(inR, block.flagR != 0 ? bodyStateInput(r) : 0.0f);
        phase += ratio;
        while (phase >= 1.0f) {
            phase -= 1.0f;
            float sL = 0.0f;
            float sR = 0.0f;
            bodyResample(block.decimator, (1.0f - phase / ratio) * 32.0f, inL, inR, kernel, sL, sR);
            inputs[0] = sL;
            inputs[1] = sR;
            inputs[2] = -sL;
            inputs[3] = -sR;
            inputs[4] = sL + sR;
            inputs[5] = sL - sR;
            float yL = 0.0f;
            float yR = 0.0f;
            network.step(inputs, block.scale, t, yL, yR);
            ++t;
            bodyPush(outL, yL);
            bodyPush(outR, yR);
        }
        float yL = 0.0f;
        float yR = 0.0f;
        bodyResample(block.interpolator, phase * 32.0f, outL, outR, kernel, yL, yR);
        const float oL = yL * wet + l * dry;
        const float oR = yR * wet + r * dry;
        block.outL[i] = oL;
        block.outR[i] = oR;
        outputPresent = outputPresent || bodyAudible(oL) || bodyAudible(oR);
    }

    block.phase = phase;
    block.dry = dry;
    block.wet = wet;
    block.steps = t;
    block.outputPresent = outputPresent ? 1 : 0;
}

// --- the network a span at a time ----------------------------------------------------------
//
// While every running ring is longer than the span, no internal sample of the span reads what
// another of its samples stores: every read of the span is in the rings before it starts. So
// the span runs in three passes: the decimator for all its internal samples, then the network
// one running group at a time over all of them (each line's reads gathered into a row, its
// new samples computed eight internal samples to a vector, then stored in one run), then the
// interpolator for all its host samples. Within an internal sample, a read of a ring whose
// group ran earlier answers that group's fresh sample: one place further along the row.
// Every value is computed by the same operations in the same order as step by step.

constexpr std::int32_t kBodySpan = 64;        // most internal samples in one span
constexpr std::int32_t kBodySpanHost = 64;    // most host samples in one span
// Shorter spans than this run step by step (a span must hold a host sample's internal samples).
constexpr std::int32_t kBodyMinSpan = 8;
constexpr std::int32_t kBodyRow = kBodySpan + 8;  // a gathered row: the span, one ahead, padding
constexpr std::int8_t kBodyIdle = 127;        // run position of a group that does not run

struct BodySpanScratch {
    alignas(32) float reads[kBodyLines][kBodyRow];  // reads[s][j]: ring s read j samples on
    alignas(32) float inputs[8][kBodySpan];          // in0..in7 per internal sample
    alignas(32) float x[kBodySpan];
    alignas(32) float values[8][kBodySpan];
    alignas(32) float outL[kBodySpan];
    alignas(32) float outR[kBodySpan];
    float phase[kBodySpanHost];
    std::int32_t due[kBodySpanHost];
};

template <int Set, bool Bridged>
struct BodySpanNetwork {
    static constexpr int P = bodyLinesPerGroup<Set>();
    static constexpr int kGroups = Set == kBodyHH6 ? 10 : kBodyLines / P;

    const DelayNetPlan& plan;
    const DelayNetBlock& block;
    BodySpanScratch& scratch;
    std::int8_t ringRun[kBodyLines];  // run position of the group that stores each ring

    BodySpanNetwork(const DelayNetBlock& adopted, BodySpanScratch& space)
        : plan(*adopted.plan), block(adopted), scratch(space)
    {
        for (std::int32_t i = 0; i < kBodyLines; ++i) ringRun[i] = kBodyIdle;
        for (std::int32_t k = 0; k < plan.runCount; ++k) {
            const std::int32_t first = plan.runGroup[k] * P;
            for (int p = 0; p < P; ++p) ringRun[first + p] = static_cast<std::int8_t>(k);
        }
    }

    // Line `line`'s reads as seen by run position k (k = runCount: after every group).
    const float* row(std::int32_t line, std::int32_t k) const
    {
        const std::int32_t s = Bridged ? plan.readLine[line] : line;
        return scratch.reads[s] + (ringRun[s] < k ? 1 : 0);
    }

    // Every ring's reads for internal samples t0 .. t0 + lanes of the block. A ring that no
    // group stores reads the same sample throughout.
    void gather(std::int32_t t0, std::int32_t lanes) const
    {
        for (std::int32_t i = 0; i < kBodyLines; ++i) {
            const float* ring = plan.ring[i];
            float* out = scratch.reads[i];
            const bool runs = ringRun[i] != kBodyIdle;
            std::int32_t at = (block.write[i] + (runs ? t0 : 0) - block.length[i]) & kBodyLineMask;
            if (!runs) {
                const float y = ring[at];
                for (std::int32_t j = 0; j <= lanes; ++j) out[j] = y;
                continue;
            }
            const std::int32_t before = kBodyLineMask + 1 - at;
            const std::int32_t first = lanes + 1 < before ? lanes + 1 : before;
            __builtin_memcpy(out, ring + at, static_cast<unsigned long>(first) * sizeof(float));
            if (first <= lanes) {
                __builtin_memcpy(out + first, ring, static_cast<unsigned long>(lanes + 1 - first) * sizeof(float));
            }
        }
    }

    // The rings are far larger than the caches and each place in them is visited once per
    // pass through them: fetch what the next span reads and stores while this one computes.
    void prefetch(std::int32_t t0) const
    {
        for (std::int32_t i = 0; i < kBodyLines; ++i) {
            if (ringRun[i] == kBodyIdle) continue;
            const float* ring = plan.ring[i];
            const std::int32_t read = block.write[i] + t0 - block.length[i];
            const std::int32_t write = block.write[i] + t0;
            for (std::int32_t j = 0; j < kBodyRow; j += 16) {
                __builtin_prefetch(ring + ((read + j) & kBodyLineMask), 0, 3);
                __builtin_prefetch(ring + ((write + j) & kBodyLineMask), 1, 3);
            }
        }
    }

    // Group h's mean as seen by run position k, into `mean`.
    void meanOf(std::int32_t h, std::int32_t k, std::int32_t lanes, float* mean) const
    {
        const float* y[P];
        for (int p = 0; p < P; ++p) y[p] = row(h * P + p, k);
        const Oct count = octSplat(static_cast<float>(P));
        for (std::int32_t t = 0; t < lanes; t += 8) {
            Oct sum = octSplat(0.0f) + octLoad(y[0] + t);
            for (int p = 1; p < P; ++p) sum += octLoad(y[p] + t);
            octStore(mean + t, sum / count);
        }
    }

    void householder(std::int32_t g, std::int32_t k, std::int32_t lanes)
    {
        const float* y[P];
        for (int p = 0; p < P; ++p) y[p] = row(g * P + p, k);
        const float gScale = block.scale[k];
        const float twoG = 2.0f * gScale;
        const Oct count = octSplat(static_cast<float>(P));
        const Oct scale = octSplat(gScale);
        for (std::int32_t t = 0; t < lanes; t += 8) {
            Oct sum = octSplat(0.0f) + octLoad(y[0] + t);
            for (int p = 1; p < P; ++p) sum += octLoad(y[p] + t);
            const Oct m = sum / count;
            const Oct x = octLoad(scratch.x + t);
            for (int p = 0; p < P; ++p) {
                const float gain = plan.lineGain[g * P + p];
                const Oct input = x - octSplat(gain * twoG) * m;
                octStore(scratch.values[p] + t, input + (scale * octLoad(y[p] + t)) * octSplat(gain));
            }
        }
    }

    void hadamardWalsh(std::int32_t g, std::int32_t k, std::int32_t lanes)
    {
        const float* y[P];
        for (int p = 0; p < P; ++p) y[p] = row(g * P + p, k);
        const Oct s = octSplat(block.scale[k]);
        for (std::int32_t t = 0; t < lanes; t += 8) {
            Oct v[P];
            for (int c = 0; c < P; ++c) v[c] = octLoad(y[c] + t);
            const Oct x = octLoad(scratch.x + t);
#pragma GCC unroll 8
            for (int r = 0; r < P; ++r) {
                Oct sum = octSplat(0.0f) + v[0];
#pragma GCC unroll 8
                for (int c = 1; c < P; ++c) {
                    // Adding y x -1 is exactly subtracting y.
                    if ((__builtin_popcount(static_cast<unsigned>(r & c)) & 1) != 0) {
                        sum = sum - v[c];
                    } else {
                        sum += v[c];
                    }
                }
                octStore(scratch.values[r] + t, x + octSplat(plan.lineGain[g * P + r]) * (sum * s));
            }
        }
    }

    void gerzon(std::int32_t g, std::int32_t k, std::int32_t lanes)
    {
        const float* y[4];
        for (int p = 0; p < 4; ++p) y[p] = row(g * 4 + p, k);
        const float u = block.scale[k];
        const float* gain = plan.lineGain + g * 4;
        const Oct a0 = octSplat(gain[0] * u);
        const Oct a1 = octSplat(gain[1] * u);
        const Oct a2 = octSplat(gain[2] * u);
        const Oct a3 = octSplat(gain[3] * u);
        for (std::int32_t t = 0; t < lanes; t += 8) {
            const Oct y0 = octLoad(y[0] + t);
            const Oct y1 = octLoad(y[1] + t);
            const Oct y2 = octLoad(y[2] + t);
            const Oct y3 = octLoad(y[3] + t);
            const Oct x = octLoad(scratch.x + t);
            octStore(scratch.values[0] + t, x + a0 * (y1 + y2));
            octStore(scratch.values[1] + t, x + a1 * (-y0 - y3));
            octStore(scratch.values[2] + t, x + a2 * (y0 - y3));
            octStore(scratch.values[3] + t, x + a3 * (y1 - y2));
        }
    }

    // Stores the group's new samples for internal samples t0 .. t0 + count of the block.
    void store(std::int32_t g, std::int32_t t0, std::int32_t count) const
    {
        for (int p = 0; p < P; ++p) {
            const std::int32_t line = g * P + p;
            float* ring = plan.ring[line];
            const std::int32_t at = (block.write[line] + t0) & kBodyLineMask;
            const std::int32_t before = kBodyLineMask + 1 - at;
            const std::int32_t first = count < before ? count : before;
            __builtin_memcpy(ring + at, scratch.values[p], static_cast<unsigned long>(first) * sizeof(float));
            if (first < count) {
                const auto rest = static_cast<unsigned long>(count - first);
                __builtin_memcpy(ring, scratch.values[p] + first, rest * sizeof(float));
            }
        }
    }

    // Internal samples t0 .. t0 + count of the block, their inputs in scratch.inputs, their
    // stereo sums into scratch.outL and scratch.outR.
    void run(std::int32_t t0, std::int32_t count)
    {
        const std::int32_t lanes = (count + 7) & ~7;
        gather(t0, lanes);
        prefetch(t0 + count);
        for (std::int32_t k = 0; k < plan.runCount; ++k) {
            const std::int32_t g = plan.runGroup[k];
            const std::int32_t source = plan.runInput[k];
            if (source < 0) {
                const float* input = scratch.inputs[-1 - source];
                __builtin_memcpy(scratch.x, input, static_cast<unsigned long>(lanes) * sizeof(float));
            } else {
                meanOf(source, k, lanes, scratch.x);
            }
            if constexpr (Set == kBodyHW8 || Set == kBodyHWD) {
                hadamardWalsh(g, k, lanes);
            } else if constexpr (Set == kBodyGZD) {
                gerzon(g, k, lanes);
            } else {
                householder(g, k, lanes);
            }
            store(g, t0, count);
        }
        for (std::int32_t t = 0; t < lanes; t += 8) {
            octStore(scratch.outL + t, octSplat(0.0f));
            octStore(scratch.outR + t, octSplat(0.0f));
        }
        for (std::int32_t j = 0; j < plan.outputCount; ++j) {
            meanOf(plan.outputGroup[j], plan.runCount, lanes, scratch.x);
            const Oct gainL = octSplat(plan.gainL[j]);
            const Oct gainR = octSplat(plan.gainR[j]);
            for (std::int32_t t = 0; t < lanes; t += 8) {
                const Oct m = octLoad(scratch.x + t);
                octStore(scratch.outL + t, octLoad(scratch.outL + t) + m * gainL);
                octStore(scratch.outR + t, octLoad(scratch.outR + t) + m * gainR);
            }
        }
    }
};

// How many internal samples a span may hold before it takes one more host sample, which adds
// at most floor(ratio) + 1 of them; negative when not even one host sample fits.
std::int32_t bodySpanRoom(const DelayNetBlock& block)
{
    const std::int32_t span = block.span < kBodySpan ? block.span : kBodySpan;
    return span - static_cast<std::int32_t>(block.ratio) - 1;
}

template <int Set, bool Bridged>
void bodyRunSpans(DelayNetBlock& block)
{
    BodySpanScratch scratch;
    BodySpanNetwork<Set, Bridged> network(block, scratch);
    DelayNetHistory& inL = block.histories[0];
    DelayNetHistory& inR = block.histories[1];
    DelayNetHistory& outL = block.histories[2];
    DelayNetHistory& outR = block.histories[3];
    const float ratio = block.ratio;
    const std::int32_t most = bodySpanRoom(block);
    float phase = block.phase;
    float dry = block.dry;
    float wet = block.wet;
    bool outputPresent = false;
    std::int32_t steps = 0;
    Oct kernel[4];
    // in6 and in7 are never written: a group that reads them reads zeros.
    for (std::int32_t t = 0; t < kBodySpan; ++t) {
        scratch.inputs[6][t] = 0.0f;
        scratch.inputs[7][t] = 0.0f;
    }

    for (std::int32_t begin = 0; begin < block.count;) {
        // The decimator over the span's host samples.
        std::int32_t end = begin;
        std::int32_t count = 0;
        while (end < block.count && end - begin < kBodySpanHost && count <= most) {
            bodyPush(inL, block.flagL != 0 ? bodyStateInput(block.inL[end]) : 0.0f);
            bodyPush(inR, block.flagR != 0 ? bodyStateInput(block.inR[end]) : 0.0f);
            phase += ratio;
            std::int32_t due = 0;
            while (phase >= 1.0f) {
                phase -= 1.0f;
                float sL = 0.0f;
                float sR = 0.0f;
                bodyResample(block.decimator, (1.0f - phase / ratio) * 32.0f, inL, inR, kernel, sL, sR);
                scratch.inputs[0][count] = sL;
                scratch.inputs[1][count] = sR;
                scratch.inputs[2][count] = -sL;
                scratch.inputs[3][count] = -sR;
                scratch.inputs[4][count] = sL + sR;
                scratch.inputs[5][count] = sL - sR;
                ++count;
                ++due;
            }
            scratch.phase[end - begin] = phase;
            scratch.due[end - begin] = due;
            ++end;
        }
        // The network over the span's internal samples; the lanes past them take zero inputs.
        for (std::int32_t c = 0; c < 6; ++c) {
            for (std::int32_t t = count; t < ((count + 7) & ~7); ++t) scratch.inputs[c][t] = 0.0f;
        }
        if (count > 0) network.run(steps, count);
        // The interpolator over the span's host samples.
        std::int32_t t = 0;
        for (std::int32_t i = begin; i < end; ++i) {
            dry += block.dryStep;
            wet += block.wetStep;
            for (std::int32_t d = 0; d < scratch.due[i - begin]; ++d, ++t) {
                bodyPush(outL, scratch.outL[t]);
                bodyPush(outR, scratch.outR[t]);
            }
            float yL = 0.0f;
            float yR = 0.0f;
            bodyResample(block.interpolator, scratch.phase[i - begin] * 32.0f, outL, outR, kernel, yL, yR);
            const float l = block.inL[i];
            const float r = block.inR[i];
            const float oL = yL * wet + l * dry;
            const float oR = yR * wet + r * dry;
            block.outL[i] = oL;
            block.outR[i] = oR;
            outputPresent = outputPresent || bodyAudible(oL) || bodyAudible(oR);
        }
        steps += count;
        begin = end;
    }

    block.phase = phase;
    block.dry = dry;
    block.wet = wet;
    block.steps = steps;
    block.outputPresent = outputPresent ? 1 : 0;
}

template <bool Bridged>
void bodyRunSpanSet(DelayNetBlock& block)
{
    switch (block.plan->set) {
    case kBodyHHD: bodyRunSpans<kBodyHHD, Bridged>(block); break;
    case kBodyHWD: bodyRunSpans<kBodyHWD, Bridged>(block); break;
    case kBodyGZD: bodyRunSpans<kBodyGZD, Bridged>(block); break;
    case kBodyHH6: bodyRunSpans<kBodyHH6, Bridged>(block); break;
    case kBodyHH8: bodyRunSpans<kBodyHH8, Bridged>(block); break;
    default: bodyRunSpans<kBodyHW8, Bridged>(block); break;
    }
}

template <bool Bridged, bool Together>
void bodyRunSet(DelayNetBlock& block)
{
    switch (block.plan->set) {
    case kBodyHHD: bodyRun<kBodyHHD, Bridged, Together>(block); break;
    case kBodyHWD: bodyRun<kBodyHWD, Bridged, Together>(block); break;
    case kBodyGZD: bodyRun<kBodyGZD, Bridged, Together>(block); break;
    case kBodyHH6: bodyRun<kBodyHH6, Bridged, Together>(block); break;
    case kBodyHH8: bodyRun<kBodyHH8, Bridged, Together>(block); break;
    default: bodyRun<kBodyHW8, Bridged, Together>(block); break;
    }
}

void bodyRunBlock(DelayNetBlock& block)
{
    const bool bridged = block.plan->bridged != 0;
    if (block.span >= kBodyMinSpan && block.ratio < static_cast<float>(kBodySpan) && bodySpanRoom(block) >= 0) {
        bridged ? bodyRunSpanSet<true>(block) : bodyRunSpanSet<false>(block);
        return;
    }
    if (block.together != 0) {
        bridged ? bodyRunSet<true, true>(block) : bodyRunSet<false, true>(block);
    } else {
        bridged ? bodyRunSet<true, false>(block) : bodyRunSet<false, false>(block);
    }
}
