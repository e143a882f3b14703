// The per-sample loop of the reverb's fast block process, written once for every kernel file.
// Each kernel file includes this inside its own anonymous namespace, after it has defined
// the lane types and helpers below for its instruction set, so every function here stays
// internal to that file:
//   Vec4                         4 floats (a vector type with + - * and [])
//   Oct                          8 floats with + - * and +=
//   octSplat(x), octLoad(p), octStore(p, v), octLow(v), octHigh(v), octFirst(v)
// Only lane-wise operations and the sums of the plain process's order are used, so every
// kernel computes the same bits. No standard library template or inline function is used
// here: the kernel file may be compiled for a wider instruction set.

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
        bodyPush(inL, block.flagL != 0 ? l : 0.0f);
        bodyPush(inR, block.flagR != 0 ? r : 0.0f);
        phase += ratio;
        while (phase >= 1.0f) {
            phase -= 1.0f;
            const BodyPosition at = bodyPosition((1.0f - phase / ratio) * 32.0f);
            bodyMix(block.decimator[at.row], block.decimator[at.row + 1], at.fraction, kernel);
            const float sL = bodyDot(inL.data + inL.newest, kernel);
            const float sR = bodyDot(inR.data + inR.newest, kernel);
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
        const BodyPosition at = bodyPosition(phase * 32.0f);
        bodyMix(block.interpolator[at.row], block.interpolator[at.row + 1], at.fraction, kernel);
        const float yL = bodyDot(outL.data + outL.newest, kernel);
        const float yR = bodyDot(outR.data + outR.newest, kernel);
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
    if (block.together != 0) {
        bridged ? bodyRunSet<true, true>(block) : bodyRunSet<false, true>(block);
    } else {
        bridged ? bodyRunSet<true, false>(block) : bodyRunSet<false, false>(block);
    }
}
