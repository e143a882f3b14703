#include "ObjectLibrary/GS_DelayNetWorks.h"

#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/GS_DelayNetCore.h"
#include "ObjectLibrary/GS_DelayNetHandover.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr std::int32_t kRandDelayIndex = 4;
constexpr std::int32_t kRandomModelIndex = 5;
constexpr std::int32_t kCodeCapacity = 32;

struct ParameterRow {
    const char* shortName;
    const char* longName;
    std::int32_t kind;
    float minimum;
    float maximum;
    float defaultValue;
    std::uint32_t flags;
};

constexpr ParameterRow kParameterRows[GS_DelayNetWorks::kParameterCount] = {
    {"Mode", "Mode", k_int, 0, 2, 0, GS_ParamFlags::hidden},
    {"FB", "Feedback", k_float, 0, 100, 50, GS_ParamFlags::continuousControl},
    {"Dry", "Dry", k_float, 0, 100, 100, GS_ParamFlags::continuousControl},
    {"Wet", "Wet", k_float, 0, 100, 30, GS_ParamFlags::continuousControl},
    {"Ord", "Rand Delay", k_int, 0, 1, 0, GS_ParamFlags::button | GS_ParamFlags::notifyModule},
    {"Rnd", "Random Model", k_int, 0, 1, 0, GS_ParamFlags::button | GS_ParamFlags::notifyModule},
    {"Matrix", "Matrix", k_int, 0, 1, 0, GS_ParamFlags::hidden},
    {"Freq", "Frequency kHz", k_float, 1, 20, 20, GS_ParamFlags::hidden},
    {"Params", "Params", k_complexText, 0, 32, 0, GS_ParamFlags::valueNames | GS_ParamFlags::notifyModule},
};

// Built on first use, so that building it can log once the log is ready.
struct ParameterTable {
    GS_parameter records[GS_DelayNetWorks::kParameterCount] = {};

    ParameterTable()
    {
        for (std::int32_t n = 0; n < GS_DelayNetWorks::kParameterCount; ++n) {
            const ParameterRow& row = kParameterRows[n];
            initParamInfo(&records[n], row.shortName, row.longName, row.kind, "", row.minimum, row.maximum,
                          row.defaultValue);
            records[n].flags |= row.flags;
        }
    }
};

GS_parameter* parameterTable()
{
    static ParameterTable table;
    return table.records;
}

// A thread that has run the block process is a render thread: codes set on it are built by
// the worker, never in place (host audio threads live long, and hosts deliver parameter
// changes on them). Initial-exec: the first touch from a thread must not allocate, even in a
// plug-in library loaded at run time.
thread_local bool renderThread __attribute__((tls_model("initial-exec"))) = false;

// The buttons' generator, shared by every instance of the process: a += 859219139;
// b = (b XOR 0x8C52F) + a; the low 23 bits of b as the mantissa of a float in [1, 2), minus 1.
// Both words live in one atomic so that instances on different threads never tear it.
std::atomic<std::uint64_t> buttonGenerator{0};

float drawButtonUnit() noexcept
{
    std::uint64_t state = buttonGenerator.load(std::memory_order_relaxed);
    std::uint32_t b = 0;
    std::uint64_t next = 0;
    do {
        const std::uint32_t a = static_cast<std::uint32_t>(state >> 32) + 859219139u;
        b = (static_cast<std::uint32_t>(state) ^ 0x8C52Fu) + a;
        next = (static_cast<std::uint64_t>(a) << 32) | b;
    } while (!buttonGenerator.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return std::bit_cast<float>(0x3F800000u | (b & 0x7FFFFFu)) - 1.0f;
}

// trunc(u x count), count - 1 should it reach count.
std::int32_t pick(float u, std::int32_t count) noexcept
{
    const auto index = static_cast<std::int32_t>(u * static_cast<float>(count));
    return index >= count ? count - 1 : index;
}

std::size_t boundedLength(const char* text, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < capacity && text[n] != 0) ++n;
    return n;
}

// The code of the parameter block as a terminated text: the framework keeps 32 bytes, and a
// text that fills them has no terminator of its own.
void copyCode(char (&target)[kCodeCapacity], const char* code)
{
    const std::size_t n = boundedLength(code, kCodeCapacity - 1);
    std::memcpy(target, code, n);
    target[n] = 0;
}

// The position of the first '-' in the code, or -1.
std::int32_t firstDash(const char* code)
{
    for (std::int32_t i = 0; i < kCodeCapacity && code[i] != 0; ++i) {
        if (code[i] == '-') return i;
    }
    return -1;
}

void runBlock(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
              GS_HostSyncInfo* processRecord, bool shipped) noexcept
{
    if (context == nullptr || processRecord == nullptr || processRecord->circuitBuffers == nullptr) return;
    // A run covers at most the four 16-sample frames of one 64-sample channel buffer.
    if (firstFrame == nullptr || frameCount == nullptr || *firstFrame < 0 || *frameCount < 0 ||
        *firstFrame + *frameCount > 4) {
        return;
    }
    auto* self = static_cast<GS_DelayNetWorks*>(context->module);
    const auto* parameters = static_cast<const GS_DelayNetWorksParameters*>(context->parameters);
    if (self == nullptr || parameters == nullptr) return;
    renderThread = true;

    DelayNetData& data = self->network();
    float* channels = processRecord->circuitBuffers;
    const std::ptrdiff_t offset = 16 * static_cast<std::ptrdiff_t>(*firstFrame);
    const float* inL = channels + 64 * static_cast<std::ptrdiff_t>(context->inputChannel) + offset;
    float* outL = channels + 64 * static_cast<std::ptrdiff_t>(context->outputChannel) + offset;
    const DelayNetBuffers buffers{inL, inL + 64, outL, outL + 64, 16 * *frameCount};
    DelayNetControls controls;
    // Parameter changes store into the block on other threads.
    controls.feedback = gs::readShared(parameters->FB);
    controls.dry = gs::readShared(parameters->Dry);
    controls.wet = gs::readShared(parameters->Wet);
    controls.frequency = gs::readShared(parameters->Freq);
    controls.hostRate = processRecord->sampleRate;
    controls.followDecimator = true;
    self->beginBlock(controls);
    if (shipped) {
        DelayNet::process(data, controls, buffers);
    } else {
        DelayNet::processReference(data, controls, buffers);
    }
}

}  // namespace

GS_DelayNetWorks::GS_DelayNetWorks(GS_AudioMan* audioManager, const char* moduleName)
    : GS_AudioObject(audioManager, moduleName),
      networkState(new DelayNetData()),
      builder(std::make_unique<DelayNetModelBuilder>())
{
    parameterCount = kParameterCount;
    channels = 2;
    typeMask |= kTypeMultichannel | kTypeBypassable;
}

GS_DelayNetWorks::~GS_DelayNetWorks()
{
    // The worker may be zeroing the network's spare rings: it stops before they go.
    builder.reset();
    if (prepared) DelayNet::release(*networkState);
}

std::int32_t GS_DelayNetWorks::getVoiceStateSize()
{
    return 0;
}

std::int32_t GS_DelayNetWorks::getParameterBlockSize()
{
    return static_cast<std::int32_t>(sizeof(GS_DelayNetWorksParameters));
}

std::int32_t GS_DelayNetWorks::prepare()
{
    if (prepared) {
        clearRequested.store(true);
        return 0;
    }
    DelayNet::prepare(*networkState);
    DelayNet::addSpareRings(*networkState);
    builder->offerSpareRings();
    prepared = true;
    // The first block finds its decimation kernel ready, when the rate is known.
    const DelayNetControls controls = currentControls();
    float ratio = 0.0f;
    if (DelayNet::internalRatio(controls, ratio)) DelayNet::computeDecimationKernel(*networkState, ratio, controls.hostRate);
    // Until a model code arrives the network keeps its set-up; this code names exactly that.
    if (GS_DelayNetWorksParameters* parameters = block()) {
        GS_STD::sprintf(parameters->paramString, "%s", "press button");
    }
    return 0;
}

GS_parameter* GS_DelayNetWorks::getParameterInfo(std::int32_t n)
{
    if (n < 0 || n >= kParameterCount) return nullptr;
    return &parameterTable()[n];
}

void* GS_DelayNetWorks::getParameterValuePointer(std::int32_t n)
{
    GS_DelayNetWorksParameters* parameters = block();
    if (parameters == nullptr || n < 0 || n >= kParameterCount) return nullptr;
    if (n == kParamsIndex) return parameters->paramString;
    // Parameters 0 to 7 are the floats at the start of the block, in order.
    return reinterpret_cast<std::uint8_t*>(parameters) + offsetof(GS_DelayNetWorksParameters, Mode) +
           static_cast<std::size_t>(n) * sizeof(float);
}

void GS_DelayNetWorks::parameterChanged(std::int32_t* number, float* value, float*)
{
    if (!prepared || number == nullptr || value == nullptr || block() == nullptr) return;
    if (*number == kRandomModelIndex && *value > 0.5f) randomModel();
    if (*number == kRandDelayIndex && *value > 0.5f) randomDelays();
}

void GS_DelayNetWorks::setParameterComplex(std::int32_t* number, const void*, std::int32_t)
{
    if (number == nullptr || block() == nullptr) return;
    const GS_parameter* record = getParameterInfo(*number);
    if (record == nullptr || std::strcmp(record->longName, "Params") != 0) return;
    char code[kCodeCapacity];
    copyCode(code, block()->paramString);
    // The pair of lines comes with each new code; the same code again is only counted.
    if (codeLine.logDistinct("Params: %s", code)) GS_STD::printf("GS_DelayNetWorks::setParameterComplex");
    applyParamString();
}

GS_ProcessFunction GS_DelayNetWorks::getProcessFunction(GS_HostSyncInfo*)
{
    return &GS_DelayNetWorks::process;
}

void GS_DelayNetWorks::sampleRateChanged() noexcept
{
    if (!prepared) return;
    clearRequested.store(true);
    if (renderThread) return;  // the block asks the worker for a kernel that does not fit
    const DelayNetControls controls = currentControls();
    float ratio = 0.0f;
    if (!DelayNet::internalRatio(controls, ratio)) return;
    try {
        builder->buildDecimator(ratio, controls.hostRate);
    } catch (...) {
        // The lock failed: the block then asks the worker.
    }
}

DelayNetControls GS_DelayNetWorks::currentControls() noexcept
{
    DelayNetControls controls;
    if (const GS_DelayNetWorksParameters* parameters = block()) controls.frequency = parameters->Freq;
    const GS_HostSyncInfo* record = audioManager != nullptr ? audioManager->getHostSyncInfo() : nullptr;
    controls.hostRate = record != nullptr ? record->sampleRate : 0.0f;
    return controls;
}

void GS_DelayNetWorks::beginBlock(const DelayNetControls& controls) noexcept
{
    DelayNetData& data = *networkState;
    if (data.root == nullptr) return;
    if (const DelayNetModel* model = builder->takeNewModel()) DelayNet::adoptModel(data, *model);
    if (const DelayNetDecimator* decimator = builder->takeNewDecimator()) DelayNet::adoptDecimator(data, *decimator);
    if (clearRequested.exchange(false)) {
        data.resetPending = 1;
        // Zero rings from the reserve instead of zeroing these here; the worker zeroes the old
        // ones for the next reset. Without zero rings in reserve the block zeroes them itself.
        if (data.ringsClean == 0 && builder->takeSpareRings()) {
            DelayNet::exchangeSpareRings(data);
            builder->clearSpareRingsLater(data);
        }
    }
    float ratio = 0.0f;
    if (!DelayNet::internalRatio(controls, ratio) || DelayNet::decimatorFits(data, ratio, controls.hostRate)) return;
    // Without any kernel yet the block computes one itself; otherwise it runs on with the
    // adopted one until the worker's arrives.
    if (data.cachedRatio > 0.0f && (ratio != requestedRatio || controls.hostRate != requestedRate)) {
        requestedRatio = ratio;
        requestedRate = controls.hostRate;
        builder->buildDecimatorLater(ratio, controls.hostRate);
    }
}

void GS_DelayNetWorks::applyParamString()
{
    GS_DelayNetWorksParameters* parameters = block();
    if (parameters == nullptr) return;
    char code[kCodeCapacity];
    copyCode(code, parameters->paramString);
    const DelayNetModelCode parsed = DelayNetModelCode::parse(code, sizeof code);
    parameters->feedbackMode = parsed.setUpNetwork ? 0 : parsed.feedbackMode;
    if (renderThread) {
        builder->applyLater(code, sizeof code);
    } else {
        builder->apply(code, sizeof code);
    }
}

void GS_DelayNetWorks::process(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                               GS_HostSyncInfo* processRecord) noexcept
{
    runBlock(firstFrame, frameCount, context, processRecord, true);
}

void GS_DelayNetWorks::processReference(std::int32_t* firstFrame, std::int32_t* frameCount,
                                        GS_RenderContext* context, GS_HostSyncInfo* processRecord) noexcept
{
    runBlock(firstFrame, frameCount, context, processRecord, false);
}

void GS_DelayNetWorks::resetButtonGenerator() noexcept
{
    buttonGenerator.store(0);
}

void GS_DelayNetWorks::randomModel()
{
    char* code = block()->paramString;
    char old[kCodeCapacity];
    copyCode(old, code);
    char tail[kCodeCapacity] = {};
    const std::int32_t dash = firstDash(old);
    if (dash >= 1) GS_STD::sprintf(tail, "%s", old + dash + 1);

    // Positions 3 and 7 are markers that select nothing; they use up a draw each.
    static const char* const kGroups[8] = {"ABCDEF", "GHIT", "ULMN", "R", "Z12", "345Y", "678PQ", "S"};
    char letters[9] = {};
    for (std::int32_t i = 0; i < 8; ++i) {
        const char* group = kGroups[i];
        letters[i] = group[pick(drawButtonUnit(), static_cast<std::int32_t>(std::strlen(group)))];
    }
    GS_STD::printf("myParams->paramString = '%s'", letters);
    GS_STD::printf("tmp= '%s'", tail);
    GS_STD::sprintf(code, kCodeCapacity, "%s-%s", letters, tail);
    GS_STD::printf("myParams->paramString after = '%s'", code);
    notifyCodeChanged();
    GS_STD::printf("GS_DelayNetWorks random Model");
    applyParamString();
}

void GS_DelayNetWorks::randomDelays()
{
    char* code = block()->paramString;
    code[kCodeCapacity - 1] = 0;
    std::int32_t dash = firstDash(code);
    if (dash < 0 || dash >= 11) {
        dash = static_cast<std::int32_t>(std::min<std::size_t>(boundedLength(code, kCodeCapacity - 1), 10));
        code[dash] = '-';
        code[dash + 1] = 0;
    }
    GS_STD::printf("myParams->paramString[ len ] = '%s'", code);

    // The engine's generator, stepped differently per instance; a module without an engine
    // draws from the generator's start state.
    GS_RandomState startState;
    GS_RandomState& engineRandom = audioManager != nullptr ? audioManager->getRandomState() : startState;
    const auto count = static_cast<std::int32_t>(std::floor(engineRandom.drawUnit() * 4.0f + 4.0f + 0.5f));
    static const char kAlphabet[] = "QWERTZUIOPASDFGHJLYXCVNBM!1234567890?";
    std::int32_t at = dash + 1;
    for (std::int32_t k = 0; k < count && at < kCodeCapacity - 1; ++k) {
        code[at++] = kAlphabet[pick(drawButtonUnit(), static_cast<std::int32_t>(sizeof kAlphabet - 1))];
    }
    code[at] = 0;
    GS_STD::printf("myParams->paramString numRands %d = '%s'", count, code);
    notifyCodeChanged();
    GS_STD::printf("GS_DelayNetWorks random Delays");
    applyParamString();
}

void GS_DelayNetWorks::notifyCodeChanged()
{
    if (audioManager != nullptr) audioManager->notifyHost(1, getParameterBase() + kParamsIndex);
}
