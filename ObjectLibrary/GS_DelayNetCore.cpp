/*
 * Runs a stereo delay-network effect at an internal sample rate. Each host sample goes into a
 * history ring. Whenever the phase accumulator passes 1, a windowed-sinc decimation kernel makes
 * one internal sample. That sample and its sign and sum variants drive the running groups of delay
 * lines, which are mixed by Householder, Hadamard-Walsh or Gerzon matrices. The heard groups'
 * means are summed to stereo, interpolated back to the host rate by a fixed kernel, and mixed with
 * the dry signal. prepare builds the line and group objects and adopts the set-up model, and must
 * run before any process call. adoptModel rebuilds the flat plan that the ringwise and fast paths
 * read. The reference path ticks the group objects instead. beginBlock and endBlock share the
 * silence counter, the reset flag, the ramps and the cached decimation kernel.
 */
#include "ObjectLibrary/GS_DelayNetCore.h"

#include "GlimmersetFrame/GS_RenderSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr std::int32_t kLines = DelayNetModel::kLines;
// Ring indices wrap by AND with this mask, so kLineRing must be a power of two; a line length can
// be at most kLineRing - 1.
constexpr std::int32_t kLineMask = DelayNetData::kLineRing - 1;
// Samples whose magnitude is at or below the smallest normal float count as silence, so zeros and
// subnormal tails do not keep the network awake.
constexpr float kSmallestNormal = 1.17549435e-38f;
// After more than this many blocks without audible input or output, the network sleeps until
// audible input arrives.
constexpr std::int32_t kSleepAfterBlocks = 1000;
constexpr double kPi = 3.14159265358979323846;

// The order matches the index of data.sets and the clamped model.set used by adoptModel.
enum SetIndex : std::int32_t { kHHD, kHWD, kGZD, kHH6, kHH8, kHW8 };

bool audible(float x)
{
    return std::fabs(x) > kSmallestNormal;
}

// --- kernels -----------------------------------------------------------------------------

double sinc(double x)
{
    // Returns the limit 1 at zero, where sin(px)/px would be 0/0.
    if (x == 0.0) return 1.0;
    const double px = kPi * x;
    return std::sin(px) / px;
}

// Hann window over 1024 points with period 1023; the position is accumulated in double
// precision by repeated addition of 1/1023 (the tables depend on that rounding).
void hannWindow(float* window)
{
    // position reaches about j/1023, so the window is 0 at both ends (j = 0 and j = 1023) and
    // peaks between j = 511 and 512.
    double position = 0.0;
    for (std::int32_t j = 0; j < 1024; ++j) {
        window[j] = static_cast<float>((1.0 - std::cos(2.0 * kPi * position)) / 2.0);
        position += 1.0 / 1023.0;
    }
}

// kernel[p + 32t] as tap-major rows: rows[p][t].
void transpose(const float* kernel, float (*rows)[32])
{
    // Rows past phase 31 take kernel indices above 1023. The callers zero-fill those, so the extra
    // rows that mixRows reads at row + 1 (up to row 33) are defined.
    for (std::int32_t p = 0; p < DelayNetData::kKernelRows; ++p) {
        for (std::int32_t t = 0; t < 32; ++t) rows[p][t] = kernel[p + 32 * t];
    }
}

// --- vector helpers of the shipped resamplers -----------------------------------------------

using Vec4 = float __attribute__((vector_size(16)));

// memcpy allows an unaligned source; the history pointers move one float at a time.
Vec4 load4(const float* p)
{
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// kernel[t] = row1[t] * f + row0[t] * (1 - f): the kernel between two phases.
void mixRows(const float* row0, const float* row1, float f, float* kernel)
{
    // Adding a scalar to the zero vector broadcasts it to all four lanes.
    const Vec4 a = Vec4{} + f;
    const Vec4 b = Vec4{} + (1.0f - f);
    for (std::int32_t t = 0; t < 32; t += 4) {
        const Vec4 k = load4(row1 + t) * a + load4(row0 + t) * b;
        std::memcpy(kernel + t, &k, sizeof k);
    }
}

// Four partial sums are added pairwise in a fixed order, so the rounding is the same on every call
// with the same data.
float dot32(const float* x, const float* k)
{
    Vec4 s0 = load4(x) * load4(k);
    Vec4 s1 = load4(x + 4) * load4(k + 4);
    Vec4 s2 = load4(x + 8) * load4(k + 8);
    Vec4 s3 = load4(x + 12) * load4(k + 12);
    s0 += load4(x + 16) * load4(k + 16);
    s1 += load4(x + 20) * load4(k + 20);
    s2 += load4(x + 24) * load4(k + 24);
    s3 += load4(x + 28) * load4(k + 28);
    const Vec4 s = (s0 + s1) + (s2 + s3);
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// The ring runs backwards and each sample is stored twice, at newest and newest + kHistoryRing.
// From any newest position, 32 contiguous floats hold the latest samples without wrapping. data
// must be twice kHistoryRing long, and kHistoryRing must be a power of two of at least 32.
void push(DelayNetHistory& history, float x)
{
    history.newest = (history.newest - 1) & (DelayNetData::kHistoryRing - 1);
    history.data[history.newest] = x;
    history.data[history.newest + DelayNetData::kHistoryRing] = x;
}

const float* taps(const DelayNetHistory& history)
{
    // Element 0 is the newest sample and element t is t samples older, matching tap t of a kernel
    // row.
    return history.data + history.newest;
}

// Phase row and fraction of a kernel position q in [0, 32].
struct KernelPosition {
    std::int32_t row;
    float fraction;
};

KernelPosition kernelPosition(float q)
{
    // Example: q = 12.75 gives row 12 and fraction 0.75; q = 32 gives row 32 and fraction 0.
    const float whole = std::floor(q);
    const auto row = static_cast<std::int32_t>(whole);
    // q stays within [0, 32]; the clamp only guards the tables.
    return {std::clamp(row, 0, 32), q - whole};
}

// --- the network of the shipped process -------------------------------------------------

// The lines' ring positions during one block, copied in and out of the line objects. The
// read position of each ring is kept beside its write position: read = (write - length) AND
// mask. Without bridges every line reads its own ring.
template <bool Bridged>
struct Rings {
    // One ring per line, cached in the plan and refreshed when ring buffers are swapped.
    float* const* buffer;
    // The line whose ring line i reads; it equals i unless the line is bridged to another line.
    const std::uint8_t* readLine;
    const float* gain;
    std::int32_t write[kLines];
    std::int32_t readAt[kLines];

    // A bridged line reads its source's read position, so it hears the source delayed by the
    // source's length, not its own.
    float read(std::int32_t i) const
    {
        const std::int32_t s = Bridged ? readLine[i] : i;
        return buffer[s][readAt[s]];
    }
    // Write and read advance together, keeping read = (write - length) AND mask for the rest of
    // the block.
    void store(std::int32_t i, float x)
    {
        buffer[i][write[i]] = x;
        write[i] = (write[i] + 1) & kLineMask;
        readAt[i] = (readAt[i] + 1) & kLineMask;
    }
};

template <int P, typename R>
float groupMean(const R& rings, std::int32_t first)
{
    float sum = 0.0f;
    // The group's output, used both as the input of groups fed by this group and as a heard
    // output.
    for (int p = 0; p < P; ++p) sum += rings.read(first + p);
    return sum / static_cast<float>(P);
}

template <int P, typename R>
void householder(R& rings, std::int32_t first, float x, float g)
{
    float y[P];
    // All P lines are read before any is stored, because store advances the read positions.
    float sum = 0.0f;
    for (int p = 0; p < P; ++p) {
        y[p] = rings.read(first + p);
        sum += y[p];
    }
    const float m = sum / static_cast<float>(P);
    const float twoG = 2.0f * g;
    for (int p = 0; p < P; ++p) {
        const float gain = rings.gain[first + p];
        const float input = x - gain * twoG * m;
        rings.store(first + p, input + g * y[p] * gain);
    }
}

// Column c's signs of the Sylvester rows 0..3 and 4..7: -1 where r AND c has an odd number of
// set bits. Adding y x sign is exactly adding or subtracting y, so the rows are summed in
// vector lanes in the same order as one by one.
constexpr float sylvesterSign(int r, int c)
{
    // Example: r = 3, c = 1 gives 3 AND 1 = 1, one bit, so -1; r = 3, c = 3 gives two bits, so +1.
    return (std::popcount(static_cast<unsigned>(r & c)) & 1) != 0 ? -1.0f : 1.0f;
}

template <int P, typename R>
void hadamardWalsh(R& rings, std::int32_t first, float x, float s)
{
    // v[r] = s · the sum over c of sign(r, c)·y[c]. Column 0's signs are all +1, so both halves
    // start from y[0].
    float y[P];
    for (int c = 0; c < P; ++c) y[c] = rings.read(first + c);
    float v[P];
    if constexpr (P == 8) {
        Vec4 low = Vec4{} + y[0];
        Vec4 high = Vec4{} + y[0];
        // Expands c = 1..7 at compile time; each term adds y[c] with the signs of rows 0..3 (low)
        // and 4..7 (high).
        [&]<int... C>(std::integer_sequence<int, C...>) {
            ((low += y[C + 1] * Vec4{sylvesterSign(0, C + 1), sylvesterSign(1, C + 1), sylvesterSign(2, C + 1),
                                    sylvesterSign(3, C + 1)},
              high += y[C + 1] * Vec4{sylvesterSign(4, C + 1), sylvesterSign(5, C + 1), sylvesterSign(6, C + 1),
                                     sylvesterSign(7, C + 1)}),
             ...);
        }(std::make_integer_sequence<int, 7>{});
        low *= s;
        high *= s;
        std::memcpy(v, &low, sizeof low);
        std::memcpy(v + 4, &high, sizeof high);
    } else {
        // These lane vectors are sylvesterSign(r, c) for r = 0..3 and c = 1, 2, 3, written out.
        Vec4 rows = Vec4{} + y[0];
        rows += y[1] * Vec4{1.0f, -1.0f, 1.0f, -1.0f};
        rows += y[2] * Vec4{1.0f, 1.0f, -1.0f, -1.0f};
        rows += y[3] * Vec4{1.0f, -1.0f, -1.0f, 1.0f};
        rows *= s;
        std::memcpy(v, &rows, sizeof rows);
    }
    for (int r = 0; r < P; ++r) rings.store(first + r, x + rings.gain[first + r] * v[r]);
}

template <typename R>
void gerzon(R& rings, std::int32_t first, float x, float u)
{
    // All four lines are read before any store, for the same reason as in householder.
    const float y0 = rings.read(first);
    const float y1 = rings.read(first + 1);
    const float y2 = rings.read(first + 2);
    const float y3 = rings.read(first + 3);
    const float* gain = rings.gain + first;
    rings.store(first, x + gain[0] * u * (y1 + y2));
    rings.store(first + 1, x + gain[1] * u * (-y0 - y3));
    rings.store(first + 2, x + gain[2] * u * (y0 - y3));
    rings.store(first + 3, x + gain[3] * u * (y1 - y2));
}

template <int Set>
constexpr int linesPerGroup()
{
    // Six-line Householder groups use 6 lines, the eight-line sets use 8, and all other sets use
    // 4.
    return Set == kHH6 ? 6 : (Set == kHH8 || Set == kHW8) ? 8 : 4;
}

// The matrix step's scale for one running group, as the group classes compute it.
template <int Set>
float stepScale(float g)
{
    // The Hadamard-Walsh and Gerzon sets convert the feedback through DelayMatrixScale; the
    // Householder sets use it unchanged.
    if constexpr (Set == kHWD) return DelayMatrixScale::hadamardWalsh4(g);
    if constexpr (Set == kHW8) return DelayMatrixScale::hadamardWalsh8(g);
    if constexpr (Set == kGZD) return DelayMatrixScale::gerzon(g);
    return g;
}

// One internal-rate sample of the network: every running group in order, then the heard
// groups' means into the stereo sum.
template <int Set, typename R>
void networkStep(R& rings, const DelayNetPlan& plan, const float* inputs, const float* scale, float& outL,
                 float& outR)
{
    constexpr int P = linesPerGroup<Set>();
    // Groups run in plan order. Each store advances read positions, so a group fed by another
    // group's mean hears a different sample depending on whether that group has already run in
    // this step.
    for (std::int32_t k = 0; k < plan.runCount; ++k) {
        const std::int32_t first = plan.runGroup[k] * P;
        const std::int32_t source = plan.runInput[k];
        // A negative source picks an input variant: -1 is inputs[0] (left), -6 is inputs[5] (left
        // minus right).
        const float x = source < 0 ? inputs[-1 - source] : groupMean<P>(rings, source * P);
        if constexpr (Set == kHWD || Set == kHW8) {
            hadamardWalsh<P>(rings, first, x, scale[k]);
        } else if constexpr (Set == kGZD) {
            gerzon(rings, first, x, scale[k]);
        } else {
            householder<P>(rings, first, x, scale[k]);
        }
    }
    float sumL = 0.0f;
    float sumR = 0.0f;
    for (std::int32_t j = 0; j < plan.outputCount; ++j) {
        const float y = groupMean<P>(rings, plan.outputGroup[j] * P);
        sumL += y * plan.gainL[j];
        sumR += y * plan.gainR[j];
    }
    outL = sumL;
    outR = sumR;
}

// --- the parts every block shares ---------------------------------------------------------

struct BlockStart {
    // Feedback amount in the 0.25 to 1.0 mapping of beginBlock.
    float feedback;
    float ratio;
    // Per-sample ramp increments that bring currentDry and currentWet to their targets at the
    // block's last sample.
    float dryStep;
    float wetStep;
    // Whether each input channel held any audible sample; a silent channel feeds zeros into its
    // history.
    bool flagL;
    bool flagR;
    bool cleared;  // this block performed the pending reset
};

bool ready(const DelayNetData& data, const DelayNetControls& controls, float& ratio)
{
    // False before setupFDN has built the network or while the host rate or the ratio is invalid.
    return data.root != nullptr && DelayNet::internalRatio(controls, ratio);
}

// The dry signal alone, ramped; the network and the silence counter stay as they are.
void processDry(DelayNetData& data, const DelayNetControls& controls, const DelayNetBuffers& buffers)
{
    const std::int32_t n = buffers.count;
    if (n <= 0) return;
    // Example: currentDry 0, dry 50, n = 100 gives a step of 0.005; the first sample already uses
    // 0.005, and the last uses 0.5.
    const float dryStep = (controls.dry * 0.01f - data.currentDry) / static_cast<float>(n);
    for (std::int32_t i = 0; i < n; ++i) {
        data.currentDry += dryStep;
        const float l = buffers.inL[i];
        const float r = buffers.inR[i];
        buffers.outL[i] = l * data.currentDry;
        buffers.outR[i] = r * data.currentDry;
    }
}

void clearFastHistories(DelayNetData& data)
{
    for (DelayNetHistory& history : data.fastHistories) {
        // Both halves of the doubled ring are zeroed so that every tap read sees silence.
        std::memset(history.data, 0, sizeof history.data);
        history.newest = 0;
    }
}

// Steps 1 to 9 of a block: silence scan and sleep, targets, gains, reset, kernels, ramps.
// False when the block is skipped (asleep, not ready).
template <bool Shipped>
bool beginBlock(DelayNetData& data, const DelayNetControls& controls, const DelayNetBuffers& buffers,
                BlockStart& start)
{
    float ratio = 0.0f;
    if (!ready(data, controls, ratio)) {
        processDry(data, controls, buffers);
        return false;
    }
    const std::int32_t n = buffers.count;
    bool flagL = false;
    bool flagR = false;
    // The scan stops as soon as both channels have an audible sample.
    for (std::int32_t i = 0; i < n && !(flagL && flagR); ++i) {
        flagL = flagL || audible(buffers.inL[i]);
        flagR = flagR || audible(buffers.inR[i]);
    }
    const bool inputPresent = flagL || flagR;
    // While asleep, a silent block is skipped entirely. The first audible input clears the counter
    // and processing resumes.
    if (data.silenceCounter > kSleepAfterBlocks) {
        if (!inputPresent) return false;
        data.silenceCounter = 0;
    }

    // Maps the feedback control linearly: 0 gives 0.25 and 100 gives 1.0.
    const float fb = controls.feedback * 0.0075f + 0.25f;
    const float dryTarget = controls.dry * 0.01f;
    float wetTarget = controls.wet * 0.01f;
    if constexpr (Shipped) {
        // The gains depend only on mode, amount and the lengths: recompute them only when
        // one of them changed (adoption clears gainsValid).
        if (data.gainsValid == 0 || data.gainsMode != data.feedbackMode || data.gainsAmount != fb) {
            DelayNet::setFeedback(data, data.feedbackMode, fb);
        }
    } else {
        DelayNet::setFeedback(data, data.feedbackMode, fb);
    }
    if (data.silenceCounter > 0) {
        // The wet signal fades out over the silent blocks before sleep.
        wetTarget *= 1.0f - static_cast<float>(std::min(data.silenceCounter, kSleepAfterBlocks)) * 0.001f;
    }

    // A reset clears every history and ring, restarts the resampling phase, and jumps the ramps
    // straight to their targets, so the block does not fade from stale levels.
    const bool resetNow = data.resetPending != 0;
    if (resetNow) {
        for (const auto& history : data.histories) history->clear();
        clearFastHistories(data);
        // Rings that hold no written samples only need their positions restarted; otherwise the
        // clearing tree zeroes them.
        if (data.ringsClean != 0) {
            for (const auto& line : data.lines) line->getBuffer()->restart();
        } else {
            data.root->clear();
        }
        data.phase = 0.0f;
        data.resetPending = 0;
        data.currentDry = dryTarget;
        data.currentWet = wetTarget;
    }
    // True only in the block that performed the reset; runFast uses it to start all rings at one
    // write position.
    start.cleared = data.resetPending == 0 && resetNow;
    // This block writes the rings.
    data.ringsClean = 0;
    // The kernel depends on the host rate as well as on the ratio. Where kernels arrive by
    // hand-over, the block runs on at the adopted kernel's ratio until the new one is there.
    if (!DelayNet::decimatorFits(data, ratio, controls.hostRate)) {
        if (controls.followDecimator && data.cachedRatio > 0.0f) {
            ratio = data.cachedRatio;
        } else {
            DelayNet::computeDecimationKernel(data, ratio, controls.hostRate);
        }
    }

    start.feedback = fb;
    start.ratio = ratio;
    // For an empty block the steps are zero and the ramps stay put.
    start.dryStep = n > 0 ? (dryTarget - data.currentDry) / static_cast<float>(n) : 0.0f;
    start.wetStep = n > 0 ? (wetTarget - data.currentWet) / static_cast<float>(n) : 0.0f;
    start.flagL = flagL;
    start.flagR = flagR;
    return true;
}

void endBlock(DelayNetData& data, const BlockStart& start, bool outputPresent)
{
    // Any audible input or output keeps the network awake.
    if (outputPresent || start.flagL || start.flagR) {
        data.silenceCounter = 0;
    } else {
        ++data.silenceCounter;
        // A counter driven below -1 restarts from 0.
        if (data.silenceCounter < -1) data.silenceCounter = 0;
    }
}

template <int Set>
void fillScales(const DelayNetPlan& plan, float feedback, float* scale)
{
    for (std::int32_t k = 0; k < plan.runCount; ++k) {
        // A muted running group gets the scale of zero feedback, so it passes only its input with
        // no recirculation.
        scale[k] = stepScale<Set>(plan.runMuted[k] != 0 ? 0.0f : feedback);
    }
}

template <int Set, bool Bridged>
void runRingwise(DelayNetData& data, const DelayNetBuffers& buffers, const BlockStart& start)
{
    DelayNetPlan& plan = data.plan;
    Rings<Bridged> rings;
    rings.buffer = plan.ring;
    rings.readLine = plan.readLine;
    rings.gain = plan.lineGain;
    for (std::int32_t i = 0; i < kLines; ++i) {
        const sampleDelay* ring = data.lines[i]->getBuffer();
        rings.write[i] = ring->writeIndex;
        // Example: write 5 and length 100 wrap to kLineRing - 95.
        rings.readAt[i] = (ring->writeIndex - ring->length) & kLineMask;
    }
    // One scale per running slot, indexed like plan.runGroup.
    float scale[16];
    fillScales<Set>(plan, start.feedback, scale);

    // The four fast histories, in order: left in, right in, left out, right out.
    DelayNetHistory& inL = data.fastHistories[0];
    DelayNetHistory& inR = data.fastHistories[1];
    DelayNetHistory& outL = data.fastHistories[2];
    DelayNetHistory& outR = data.fastHistories[3];
    const float ratio = start.ratio;
    float phase = data.phase;
    float dry = data.currentDry;
    float wet = data.currentWet;
    bool outputPresent = false;
    alignas(16) float kernel[32];
    // in6 and in7 are never written: a group that reads them reads zeros.
    float inputs[8] = {};

    for (std::int32_t i = 0; i < buffers.count; ++i) {
        dry += start.dryStep;
        wet += start.wetStep;
        const float l = buffers.inL[i];
        const float r = buffers.inR[i];
        push(inL, start.flagL ? gs::render::stateInput(l) : 0.0f);
        push(inR, start.flagR ? gs::render::stateInput(r) : 0.0f);
        // Each host sample adds ratio; every crossing of 1 yields one internal sample. Ratio 0.5
        // gives one internal sample per two host samples; a ratio above 1 gives several per host
        // sample.
        phase += ratio;
        while (phase >= 1.0f) {
            phase -= 1.0f;
            // After the subtraction, phase/ratio is how far this host sample lies past the
            // internal instant. Example: ratio 0.5 and phase 0.25 give q = 16, row 16, fraction 0.
            const KernelPosition at = kernelPosition((1.0f - phase / ratio) * 32.0f);
            mixRows(data.kernelATaps[at.row], data.kernelATaps[at.row + 1], at.fraction, kernel);
            const float sL = dot32(taps(inL), kernel);
            const float sR = dot32(taps(inR), kernel);
            // Indices 0..5 are what negative sources -1..-6 select; 6 and 7 stay zero.
            inputs[0] = sL;
            inputs[1] = sR;
            inputs[2] = -sL;
            inputs[3] = -sR;
            inputs[4] = sL + sR;
            inputs[5] = sL - sR;
            float yL = 0.0f;
            float yR = 0.0f;
            networkStep<Set>(rings, plan, inputs, scale, yL, yR);
            push(outL, yL);
            push(outR, yR);
        }
        // The interpolator is evaluated at the current phase. Example: phase 0.25 gives row 8.
        const KernelPosition at = kernelPosition(phase * 32.0f);
        mixRows(data.kernelBTaps[at.row], data.kernelBTaps[at.row + 1], at.fraction, kernel);
        const float yL = dot32(taps(outL), kernel);
        const float yR = dot32(taps(outR), kernel);
        const float oL = yL * wet + l * dry;
        const float oR = yR * wet + r * dry;
        buffers.outL[i] = oL;
        buffers.outR[i] = oR;
        outputPresent = outputPresent || audible(oL) || audible(oR);
    }

    // Only write positions are saved; the next block recomputes read positions from the lengths.
    for (std::int32_t i = 0; i < kLines; ++i) data.lines[i]->getBuffer()->writeIndex = rings.write[i];
    data.phase = phase;
    data.currentDry = dry;
    data.currentWet = wet;
    endBlock(data, start, outputPresent);
}

template <bool Bridged>
void runRingwiseSet(DelayNetData& data, const DelayNetBuffers& buffers, const BlockStart& start)
{
    switch (data.set) {
    case kHHD: runRingwise<kHHD, Bridged>(data, buffers, start); break;
    case kHWD: runRingwise<kHWD, Bridged>(data, buffers, start); break;
    case kGZD: runRingwise<kGZD, Bridged>(data, buffers, start); break;
    case kHH6: runRingwise<kHH6, Bridged>(data, buffers, start); break;
    case kHH8: runRingwise<kHH8, Bridged>(data, buffers, start); break;
    // Any value beyond kHH8 runs as kHW8; adoptModel has already clamped data.set into range.
    default: runRingwise<kHW8, Bridged>(data, buffers, start); break;
    }
}

void runRingwiseBlock(DelayNetData& data, const DelayNetBuffers& buffers, const BlockStart& start)
{
    if (data.plan.bridged != 0) {
        runRingwiseSet<true>(data, buffers, start);
    } else {
        runRingwiseSet<false>(data, buffers, start);
    }
}

// The fast process: the network's rings and the block's controls into a DelayNetBlock, the
// kernel's block loop, the rings' positions back.
void runFast(DelayNetData& data, const DelayNetBuffers& buffers, const BlockStart& start)
{
    const DelayNetPlan& plan = data.plan;
    DelayNetBlock block;
    block.plan = &plan;
    block.decimator = data.kernelATaps;
    block.interpolator = data.kernelBTaps;
    block.inL = buffers.inL;
    block.inR = buffers.inR;
    block.outL = buffers.outL;
    block.outR = buffers.outR;
    block.count = buffers.count;
    block.ratio = start.ratio;
    block.dryStep = start.dryStep;
    block.wetStep = start.wetStep;
    block.flagL = start.flagL ? 1 : 0;
    block.flagR = start.flagR ? 1 : 0;
    // The Householder sets (four-, six- and eight-line) all use g unchanged in stepScale, so
    // kHHD's scales serve all three.
    switch (data.set) {
    case kHWD: fillScales<kHWD>(plan, start.feedback, block.scale); break;
    case kGZD: fillScales<kGZD>(plan, start.feedback, block.scale); break;
    case kHW8: fillScales<kHW8>(plan, start.feedback, block.scale); break;
    default: fillScales<kHHD>(plan, start.feedback, block.scale); break;
    }
    // Right after a reset every ring is zero, so where each one writes cannot be heard: the
    // rings start together, and one write position then serves every running ring.
    if (start.cleared) {
        for (const auto& line : data.lines) line->getBuffer()->writeIndex = 0;
    }
    // together stays 1 only if every running ring has the same write position. span becomes the
    // smaller of the mask and the shortest running length minus 1; lines that do not run are left
    // out of both.
    block.together = 1;
    block.span = kLineMask;
    std::int32_t shared = -1;
    for (std::int32_t i = 0; i < kLines; ++i) {
        const sampleDelay* ring = data.lines[i]->getBuffer();
        block.write[i] = ring->writeIndex;
        block.length[i] = ring->length;
        if (data.lineRuns[i] == 0) continue;
        block.span = std::min(block.span, ring->length - 1);
        if (shared < 0) shared = ring->writeIndex;
        if (ring->writeIndex != shared) block.together = 0;
    }
    block.histories = data.fastHistories;
    block.phase = data.phase;
    block.dry = data.currentDry;
    block.wet = data.currentWet;
    block.steps = 0;
    block.outputPresent = 0;

    // Falls back to the baseline kernel when none was chosen.
    const DelayNetKernel* kernel = data.kernel != nullptr ? data.kernel : &kDelayNetBaselineKernel;
    kernel->run(block);

    for (std::int32_t i = 0; i < kLines; ++i) {
        // Only running rings advance, each by the number of internal samples the kernel stepped;
        // this relies on each running ring being stored once per step.
        if (data.lineRuns[i] != 0) data.lines[i]->getBuffer()->writeIndex = (block.write[i] + block.steps) & kLineMask;
    }
    data.phase = block.phase;
    data.currentDry = block.dry;
    data.currentWet = block.wet;
    endBlock(data, start, block.outputPresent != 0);
}

// The decimation kernel for `ratio` and `hostRate`: kernel[p + 32t] and its tap-major rows.
void fillDecimationKernel(float* kernel, float (*rows)[32], float ratio, float hostRate)
{
    // Cut at 17 kHz of the host signal; below a 37.8 kHz host rate the cut-off moves under
    // the host's Nyquist frequency, and the level is kept by scaling with it.
    const float cutoff = std::min(DelayNetData::kDecimatorCutoff, 0.45f * hostRate);
    const bool lowered = cutoff < DelayNetData::kDecimatorCutoff;
    // c is the sinc step per kernel index, one index being 1/32 of a host sample. Example: host
    // rate 48000 gives c = 34000 / 48000 / 32 ≈ 0.0221. At 32000 the cut-off is 14400 and c =
    // 28800 / 32000 / 32 = 0.028125.
    const float c = lowered ? (1.0f / hostRate * (2.0f * cutoff)) * 0.03125f : (1.0f / hostRate * 34000.0f) * 0.03125f;
    float window[1024];
    hannWindow(window);
    for (std::int32_t j = 0; j < 1024; ++j) {
        kernel[j] = static_cast<float>(sinc((j - 512) * static_cast<double>(c))) * window[j];
    }
    // The kernel is scaled by ratio. When the cut-off is lowered, it is also scaled by cut-off /
    // kDecimatorCutoff; at 32000 that is 14400 / 17000 ≈ 0.847.
    const float scale = lowered ? ratio * (cutoff / DelayNetData::kDecimatorCutoff) : ratio;
    for (std::int32_t j = 0; j < 1024; ++j) kernel[j] *= scale;
    // The tail past 1024 is zero, so rows 32 and 33 read zeros where their taps overrun.
    std::fill(kernel + 1024, kernel + DelayNetData::kKernelSize, 0.0f);
    transpose(kernel, rows);
}

}  // namespace

namespace DelayNet {

void setupFDN(DelayNetData& data)
{
    // Leaf 4b + d of the clearing tree holds lines 16b + 4d .. 16b + 4d + 3; the same four
    // lines form Hadamard-Walsh and Gerzon group 4b + d.
    data.root = std::make_unique<fdnMatrixHouseHolder<4>>();
    for (std::int32_t b = 0; b < 4; ++b) {
        data.branches[b] = std::make_unique<fdnMatrixHouseHolder<4>>();
        fdnMatrixHouseHolder<4>* branch = data.branches[b].get();
        data.root->setLine(branch, b);
        for (std::int32_t d = 0; d < 4; ++d) {
            auto leaf = std::make_unique<fdnMatrixHouseHolder<4>>();
            auto walsh = std::make_unique<fdnMatrixHadamardWalsh4>();
            auto gerzon = std::make_unique<fdnMatrixGerzon4>();
            branch->setLine(leaf.get(), d);
            for (std::int32_t k = 0; k < 4; ++k) {
                const std::int32_t index = 16 * b + 4 * d + k;
                // Each of the 64 lines owns one ring; every set's groups share these line objects.
                data.lines[index] = std::make_unique<fixedDelay>(DelayNetData::kLineRing);
                fixedDelay* line = data.lines[index].get();
                leaf->setLine(line, k);
                walsh->setLine(line, k);
                gerzon->setLine(line, k);
            }
            data.sets[kHHD][4 * b + d] = std::move(leaf);
            data.sets[kHWD][4 * b + d] = std::move(walsh);
            data.sets[kGZD][4 * b + d] = std::move(gerzon);
        }
    }
    for (std::int32_t i = 0; i < 8; ++i) {
        auto householder8 = std::make_unique<fdnMatrixHouseHolder<8>>();
        auto walsh8 = std::make_unique<fdnMatrixHadamardWalsh8>();
        for (std::int32_t k = 0; k < 8; ++k) {
            householder8->setLine(data.lines[8 * i + k].get(), k);
            walsh8->setLine(data.lines[8 * i + k].get(), k);
        }
        data.sets[kHH8][i] = std::move(householder8);
        data.sets[kHW8][i] = std::move(walsh8);
        data.in[i] = std::make_unique<fixedDelay>(DelayNetData::kInputRing);
        data.in[i]->set(1);
    }
    for (std::int32_t j = 0; j < 10; ++j) {
        auto householder6 = std::make_unique<fdnMatrixHouseHolder<6>>();
        for (std::int32_t k = 0; k < 6; ++k) householder6->setLine(data.lines[6 * j + k].get(), k);
        data.sets[kHH6][j] = std::move(householder6);
    }
    // The plan caches the ring pointers; exchangeSpareRings refreshes them after swapping buffers.
    for (std::int32_t i = 0; i < kLines; ++i) data.plan.ring[i] = data.lines[i]->getBuffer()->buffer;
    adoptModel(data, DelayNetModel::setUp());
}

void prepare(DelayNetData& data)
{
    // The first processed block performs a reset.
    data.resetPending = 1;
    data.kernel = &bestKernel();
    setupFDN(data);
    for (std::unique_ptr<fixedDelay>& history : data.histories) {
        history = std::make_unique<fixedDelay>(DelayNetData::kHistoryRing);
    }
    // The interpolation kernel is fixed. The decimation kernel depends on ratio and host rate and
    // is built by the first block whose values do not match the cache.
    computeInterpolationKernel(data);
    // The lines' rings were zeroed as they were made.
    data.ringsClean = 1;
}

void addSpareRings(DelayNetData& data)
{
    for (std::unique_ptr<sampleDelay>& ring : data.spareRings) ring = std::make_unique<sampleDelay>(DelayNetData::kLineRing);
}

bool exchangeSpareRings(DelayNetData& data) noexcept
{
    // Fails until spares exist and the network is built.
    if (data.spareRings[0] == nullptr || data.root == nullptr) return false;
    for (std::int32_t i = 0; i < kLines; ++i) {
        sampleDelay* ring = data.lines[i]->getBuffer();
        // Only the buffer pointers are swapped. The lines continue on the spare buffers, and the
        // old contents end up in the spares, which clearSpareRings zeroes.
        std::swap(ring->buffer, data.spareRings[i]->buffer);
        data.plan.ring[i] = ring->buffer;
    }
    // The next reset can restart positions instead of clearing through the tree.
    data.ringsClean = 1;
    return true;
}

void clearSpareRings(DelayNetData& data) noexcept
{
    for (const std::unique_ptr<sampleDelay>& ring : data.spareRings) {
        if (ring != nullptr) std::memset(ring->buffer, 0, static_cast<std::size_t>(ring->size) * sizeof(float));
    }
}

void release(DelayNetData& data)
{
    // The groups go before the lines they point at.
    data.root.reset();
    for (std::unique_ptr<fdnMatrixHouseHolder<4>>& branch : data.branches) branch.reset();
    for (auto& set : data.sets) {
        for (std::unique_ptr<iDelayMatrix>& group : set) group.reset();
    }
    // Resetting to a default DelayNetData then destroys the lines, histories and spares.
    data = DelayNetData();
}

void adoptModel(DelayNetData& data, const DelayNetModel& model) noexcept
{
    // An out-of-range set index is clamped.
    const std::int32_t set = std::clamp(model.set, 0, DelayNetModel::kSetCount - 1);
    const std::unique_ptr<iDelayMatrix>* groups = data.sets[set];
    const std::int32_t n = DelayNetModel::groupCountOf(set);
    data.set = set;
    data.groupCount = n;
    data.linesPerGroup = DelayNetModel::linesPerGroupOf(set);
    data.feedbackMode = model.feedbackMode;
    for (std::int32_t j = 0; j < n; ++j) groups[j]->setMuted(model.muted[j]);

    // Group indices out of range are clamped to the nearest group. A negative ref maps to input
    // delay (-1 - ref) AND 7: -1 gives in0 and -9 also gives in0.
    const auto groupOf = [&](std::int32_t j) { return groups[std::clamp(j, 0, n - 1)].get(); };
    const auto elementOf = [&](DelayNetModel::ElementRef ref) -> iDelayElement* {
        if (ref < 0) return data.in[(-1 - ref) & 7].get();
        return groupOf(ref);
    };
    DelayNetPlan& plan = data.plan;
    // Both counts are clamped to [0, group count].
    data.runCount = plan.runCount = std::clamp(model.runCount, 0, n);
    data.outputCount = plan.outputCount = std::clamp(model.outputCount, 0, n);
    // Every slot points at a valid element, also those past the counts.
    for (std::int32_t k = 0; k < DelayNetModel::kSlots; ++k) {
        const bool running = k < data.runCount;
        // Slots past the counts point at group 0 and input 0 with zero gains, so no slot holds a
        // null pointer.
        data.runGroup[k] = running ? groupOf(model.runGroup[k]) : groups[0].get();
        data.inputElement[k] = running ? elementOf(model.inputElement[k]) : data.in[0].get();
        const bool heard = k < data.outputCount;
        data.outputElement[k] = heard ? groupOf(model.outputElement[k]) : groups[0].get();
        data.outputPan[k] = heard ? model.outputPan[k] : 0.0f;
        data.outputLevel[k] = heard ? model.outputLevel[k] : 0.0f;
        data.gainL[k] = heard ? model.gainL[k] : 0.0f;
        data.gainR[k] = heard ? model.gainR[k] : 0.0f;
    }
    for (std::int32_t k = 0; k < data.runCount; ++k) {
        plan.runGroup[k] = static_cast<std::int8_t>(std::clamp<std::int32_t>(model.runGroup[k], 0, n - 1));
        const DelayNetModel::ElementRef ref = model.inputElement[k];
        // Negative refs are normalised into -1..-8 exactly as elementOf wraps them. Example: -10
        // gives (9 AND 7) = 1, so -2.
        plan.runInput[k] = ref < 0 ? static_cast<std::int8_t>(-1 - ((-1 - ref) & 7))
                                   : static_cast<std::int8_t>(std::clamp<std::int32_t>(ref, 0, n - 1));
        // Read back from the group after setMuted, so runMuted agrees with the object path.
        plan.runMuted[k] = data.runGroup[k]->isMuted() ? 1 : 0;
    }
    for (std::int32_t j = 0; j < data.outputCount; ++j) {
        plan.outputGroup[j] = static_cast<std::int8_t>(std::clamp<std::int32_t>(model.outputElement[j], 0, n - 1));
        plan.gainL[j] = data.gainL[j];
        plan.gainR[j] = data.gainR[j];
    }

    plan.set = set;
    plan.linesPerGroup = data.linesPerGroup;
    plan.bridged = 0;
    std::memset(plan.groupBridged, 0, sizeof plan.groupBridged);
    for (std::int32_t i = 0; i < kLines; ++i) {
        // A length outside the ring is clamped to [1, kLineMask].
        data.lines[i]->set(std::clamp(model.length[i], 1, kLineMask));
        const std::int32_t source = model.source[i];
        // A source inside 0..63 bridges line i to that line's ring. Any other value leaves the
        // line reading itself.
        const bool bridged = source >= 0 && source < kLines;
        data.lines[i]->setSource(bridged ? data.lines[source].get() : nullptr);
        plan.readLine[i] = static_cast<std::uint8_t>(bridged ? source : i);
        if (bridged) {
            plan.bridged = 1;
            // Only the first 16 groups have a bridged flag.
            if (i / data.linesPerGroup < 16) plan.groupBridged[i / data.linesPerGroup] = 1;
        }
    }
    std::memset(data.lineRuns, 0, sizeof data.lineRuns);
    data.runsOnce = 1;
    for (std::int32_t k = 0; k < data.runCount; ++k) {
        for (std::int32_t p = 0; p < data.linesPerGroup; ++p) {
            const std::int32_t line = plan.runGroup[k] * data.linesPerGroup + p;
            // A group that appears in two run slots stores its rings twice per step. That clears
            // runsOnce, so process takes the ringwise path.
            if (data.lineRuns[line] != 0) data.runsOnce = 0;
            data.lineRuns[line] = 1;
        }
    }
    // Makes the next shipped block recompute the gains for the new lengths and groups.
    data.gainsValid = 0;
}

void setFeedback(DelayNetData& data, std::int32_t mode, float amount) noexcept
{
    // With amount exactly 1.0, this is the final gain and nothing decays.
    for (const auto& line : data.lines) line->setGain(amount);
    if (amount != 1.0f) {
        // Internal-rate samples for a 60 dB decay.
        const float t = amount * amount * 3990000.0f + 10000.0f;
        switch (mode) {
        case 1:
            // Each line decays by 60 dB over t in proportion to its own length. Example: length
            // 2000 with t = 259,375 gives about 0.948.
            for (const auto& line : data.lines) line->setGain(std::pow(0.001f, line->getLength() / t));
            break;
        case 2:
            // Gains are set per running group from the group's mean line length.
            for (std::int32_t k = 0; k < data.runCount; ++k) {
                iDelayMatrix* group = data.runGroup[k];
                const float mean = group->getLength() / static_cast<float>(group->getLineCount());
                group->setGain(std::pow(0.001f, mean / t));
            }
            break;
        default: {
            float mean = 0.0f;
            // One common gain from the mean over all 64 lines (0.015625 = 1/64).
            for (const auto& line : data.lines) mean += line->getLength() * 0.015625f;
            const float gain = std::pow(0.001f, mean / t);
            for (const auto& line : data.lines) line->setGain(gain);
            break;
        }
        }
    }
    // The plan takes the lines' resulting gains for the ringwise and fast paths.
    for (std::int32_t i = 0; i < kLines; ++i) data.plan.lineGain[i] = data.lines[i]->getGain();
    data.gainsValid = 1;
    data.gainsMode = mode;
    data.gainsAmount = amount;
}

void computeInterpolationKernel(DelayNetData& data) noexcept
{
    float window[1024];
    hannWindow(window);
    for (std::int32_t j = 0; j < 1024; ++j) {
        // A step of 1/32 per index puts the cut-off at the internal Nyquist frequency, independent
        // of the host rate.
        data.kernelB[j] = static_cast<float>(sinc((j - 512) * 0.03125)) * window[j];
    }
    std::fill(data.kernelB + 1024, data.kernelB + DelayNetData::kKernelSize, 0.0f);
    transpose(data.kernelB, data.kernelBTaps);
}

void computeDecimationKernel(DelayNetData& data, float ratio, float hostRate) noexcept
{
    fillDecimationKernel(data.kernelA, data.kernelATaps, ratio, hostRate);
    // Caches the ratio and rate so decimatorFits matches on the following blocks.
    data.cachedRatio = ratio;
    data.cachedRate = hostRate;
}

bool internalRatio(const DelayNetControls& controls, float& ratio) noexcept
{
    // A host that has not told its rate yet (or told nonsense) gets the dry signal only.
    if (!(controls.hostRate > 0.0f) || !std::isfinite(controls.hostRate)) return false;
    // frequency · 2000 is the internal rate. Example: frequency 16 at host rate 48000 gives 32000
    // / 48000 ≈ 0.667.
    ratio = (controls.frequency * 2000.0f) * (1.0f / controls.hostRate);
    // The negated comparison also rejects NaN.
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) return false;
    ratio = std::min(ratio, DelayNetData::kMaxRatio);
    return true;
}

void buildDecimator(DelayNetDecimator& decimator, float ratio, float hostRate) noexcept
{
    // Fills a separate decimator that adoptDecimator later copies into the data.
    fillDecimationKernel(decimator.kernel, decimator.taps, ratio, hostRate);
    decimator.ratio = ratio;
    decimator.hostRate = hostRate;
}

void adoptDecimator(DelayNetData& data, const DelayNetDecimator& decimator) noexcept
{
    // Copies the kernel and its rows and caches their ratio and rate, so the next decimatorFits
    // check passes and no kernel is built in the block.
    std::memcpy(data.kernelA, decimator.kernel, sizeof data.kernelA);
    std::memcpy(data.kernelATaps, decimator.taps, sizeof data.kernelATaps);
    data.cachedRatio = decimator.ratio;
    data.cachedRate = decimator.hostRate;
}

bool decimatorFits(const DelayNetData& data, float ratio, float hostRate) noexcept
{
    return ratio == data.cachedRatio && hostRate == data.cachedRate;
}

const DelayNetKernel* findKernel(const char* name) noexcept
{
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, kDelayNetBaselineKernel.name) == 0) return &kDelayNetBaselineKernel;
#if defined(__x86_64__)
    // Chosen only when the CPU reports both AVX2 and FMA; otherwise the name yields null.
    if (std::strcmp(name, kDelayNetAvx2Kernel.name) == 0 && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("fma")) {
        return &kDelayNetAvx2Kernel;
    }
#endif
    // Unknown names and unsupported kernels give null.
    return nullptr;
}

const DelayNetKernel& bestKernel() noexcept
{
#if defined(__x86_64__)
    // Prefers the AVX2 kernel where the CPU supports it.
    if (const DelayNetKernel* avx2 = findKernel(kDelayNetAvx2Kernel.name)) return *avx2;
#endif
    return kDelayNetBaselineKernel;
}

void process(DelayNetData& data, const DelayNetControls& controls, const DelayNetBuffers& buffers) noexcept
{
    BlockStart start;
    // Gains are recomputed only when mode, amount or the adopted model changed.
    if (!beginBlock<true>(data, controls, buffers, start)) return;
    // The shared step counter needs every ring stored at most once per internal sample.
    if (data.runsOnce != 0) {
        runFast(data, buffers, start);
    } else {
        runRingwiseBlock(data, buffers, start);
    }
}

void processRingwise(DelayNetData& data, const DelayNetControls& controls, const DelayNetBuffers& buffers) noexcept
{
    BlockStart start;
    if (!beginBlock<true>(data, controls, buffers, start)) return;
    runRingwiseBlock(data, buffers, start);
}

// The object path: setFeedback runs every block, the fixedDelay histories are used, and the groups
// tick through their own objects with the unscaled feedback.
void processReference(DelayNetData& data, const DelayNetControls& controls, const DelayNetBuffers& buffers) noexcept
{
    BlockStart start;
    if (!beginBlock<false>(data, controls, buffers, start)) return;
    fixedDelay& inL = *data.histories[0];
    fixedDelay& inR = *data.histories[1];
    fixedDelay& outL = *data.histories[2];
    fixedDelay& outR = *data.histories[3];
    const float* kernelA = data.kernelA;
    const float* kernelB = data.kernelB;
    const float ratio = start.ratio;
    const float fb = start.feedback;
    bool outputPresent = false;

    for (std::int32_t i = 0; i < buffers.count; ++i) {
        data.currentDry += start.dryStep;
        data.currentWet += start.wetStep;
        const float l = buffers.inL[i];
        const float r = buffers.inR[i];
        inL.write(start.flagL ? gs::render::stateInput(l) : 0.0f);
        inR.write(start.flagR ? gs::render::stateInput(r) : 0.0f);
        data.phase += ratio;
        while (data.phase >= 1.0f) {
            data.phase -= 1.0f;
            // Same kernel position as in the ringwise path, but the kernel is read directly at ph
            // + 32t with f applied per product, instead of through the mixed rows.
            const KernelPosition at = kernelPosition((1.0f - data.phase / ratio) * 32.0f);
            const std::int32_t ph = at.row;
            const float f = at.fraction;
            float sL = 0.0f;
            float sR = 0.0f;
            for (std::int32_t t = 0; t < 32; ++t) {
                const float a = inL.readTap(t);
                const float b = inR.readTap(t);
                sL += a * kernelA[ph + 1 + 32 * t] * f;
                sR += b * kernelA[ph + 1 + 32 * t] * f;
                sL += a * kernelA[ph + 32 * t] * (1.0f - f);
                sR += b * kernelA[ph + 32 * t] * (1.0f - f);
            }
            // The input delays are one sample long, so groups reading them hear the previous
            // internal sample's variants.
            data.in[0]->write(sL);
            data.in[1]->write(sR);
            data.in[2]->write(-sL);
            data.in[3]->write(-sR);
            data.in[4]->write(sL + sR);
            data.in[5]->write(sL - sR);
            // Runs the groups in slot order; slots past runCount never run.
            for (std::int32_t k = 0; k < data.runCount; ++k) {
                data.runGroup[k]->tick(data.inputElement[k]->read(), fb);
            }
            float sumL = 0.0f;
            float sumR = 0.0f;
            for (std::int32_t j = 0; j < data.outputCount; ++j) {
                const float y = data.outputElement[j]->read();
                sumL += y * data.gainL[j];
                sumR += y * data.gainR[j];
            }
            outL.write(sumL);
            outR.write(sumR);
        }
        const KernelPosition at = kernelPosition(data.phase * 32.0f);
        const std::int32_t ph = at.row;
        const float f = at.fraction;
        float yL = 0.0f;
        float yR = 0.0f;
        for (std::int32_t t = 0; t < 32; ++t) {
            yL += outL.readTap(t) * kernelB[ph + 1 + 32 * t] * f;
            yR += outR.readTap(t) * kernelB[ph + 1 + 32 * t] * f;
            yL += outL.readTap(t) * kernelB[ph + 32 * t] * (1.0f - f);
            yR += outR.readTap(t) * kernelB[ph + 32 * t] * (1.0f - f);
        }
        // Output is the wet interpolated network plus the ramped dry input, as in the other paths.
        const float oL = yL * data.currentWet + l * data.currentDry;
        const float oR = yR * data.currentWet + r * data.currentDry;
        buffers.outL[i] = oL;
        buffers.outR[i] = oR;
        outputPresent = outputPresent || audible(oL) || audible(oR);
    }
    endBlock(data, start, outputPresent);
}

}  // namespace DelayNet
