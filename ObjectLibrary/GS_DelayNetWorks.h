#pragma once
// The product's reverb module "FDN: FDN": a stereo feedback delay network of 64 lines whose
// whole structure is named by a short model code (the text parameter "Params"), with a
// feedback amount, dry and wet levels and the network's internal rate ("Frequency kHz").
//
// The network and its block process are in GS_DelayNetCore; model codes become models in
// GS_DelayNetHandover, off the audio thread, and the block process adopts them at a block
// boundary. The module owns its network state itself rather than keeping it in the engine's
// state block, so that its destructor can release the network whatever the engine has
// freed before.
//
// THREADS: construction, prepare and destruction on the main thread (engage and teardown);
// parameterChanged and setParameterComplex on whichever thread changes parameters, the audio
// thread included (a code set there is built by the module's worker); process on the audio
// thread; sampleRateChanged on the engaging thread or the audio thread.
//
// A reset of the engine (suspend and resume, a new sample rate, transport start, the Audio
// Unit's Reset), "Active" switched back on and a state load all reach the module as
// sampleRateChanged: it asks the next block to clear the network's lines and resampler
// histories before it runs, as hosts expect when they flush tails. The module keeps a zeroed
// spare ring per line (2 MiB beside the network's own): that block exchanges the rings
// instead of zeroing them, and the model worker zeroes the old ones for the next reset. So a
// host that creates or resets an instance while playing pays little more than a block.

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_LogOnce.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct DelayNetControls;
struct DelayNetData;
class DelayNetModelBuilder;

// The module's parameter block.
struct GS_DelayNetWorksParameters {
    float Mode;
    float FB;              // feedback, percent
    float Dry;             // dry level, percent
    float Wet;             // wet level, percent
    float Ord;             // button "Rand Delay"
    float Rnd;             // button "Random Model"
    float Matrix;
    float Freq;            // "Frequency kHz": internal rate 2000 x Freq
    char paramString[32];  // the model code
    std::int32_t feedbackMode;
};
static_assert(sizeof(GS_DelayNetWorksParameters) == 68);

class GS_DelayNetWorks : public GS_AudioObject {
public:
    static constexpr std::int32_t kParameterCount = 9;
    static constexpr std::int32_t kParamsIndex = 8;

    // Two channels, multichannel and bypassable; not prepared. [main thread: engage]
    GS_DelayNetWorks(GS_AudioMan* audioManager, const char* name);
    // Stops the model worker and releases the network. [main thread]
    ~GS_DelayNetWorks() override;

    // The network state is the module's own: nothing in the engine's state block.
    // [main thread: engage]
    std::int32_t getVoiceStateSize() override;
    std::int32_t getParameterBlockSize() override;
    // Builds the network (HW8, Wide, no bridges, the set-up lengths; the first block clears
    // it) and writes "press button" into the model code. A second call only asks the next
    // block to clear the network. [main thread: engage]
    std::int32_t prepare() override;
    // Record n (0 to 8) of the module's parameter table, null otherwise. [any thread]
    GS_parameter* getParameterInfo(std::int32_t n) override;
    // The model code for parameter 8, the n-th float of the block otherwise; null before the
    // module has its block. [any thread]
    void* getParameterValuePointer(std::int32_t n) override;
    // The buttons "Random Model" (5) and "Rand Delay" (4), pressed with a value above 0.5:
    // new model letters or a new seed text, the host told, the code applied. Nothing before
    // prepare. [the thread that changes parameters]
    void parameterChanged(std::int32_t* number, float* value, float* sampleRate) override;
    // "Params" was stored: applies the model code. [the thread that changes parameters]
    void setParameterComplex(std::int32_t* number, const void* data, std::int32_t size) override;
    // GS_DelayNetWorks::process. [engaging thread]
    GS_ProcessFunction getProcessFunction(GS_HostSyncInfo* processRecord) override;
    // The engine was reset, the rate changed, the module came back from bypass or a state
    // was loaded: the next block clears the network; off the audio thread the decimation
    // kernel for the current rate is built here, so that the block finds it ready.
    // [engaging thread, audio thread]
    void sampleRateChanged() noexcept override;

    // Builds the model the block's code names and hands it to the block process: right here
    // on a thread that does not render, by the module's worker when called on the audio
    // thread. Stores the code's feedback mode in the parameter block.
    // [the thread that changes parameters]
    void applyParamString();

    // The block function: adopts a newly built model, then runs the network on the record's
    // circuit buffers (input pair from the run record's input channel, output pair from its
    // output channel). [audio thread]
    static void process(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                        GS_HostSyncInfo* processRecord) noexcept;
    // The same through the plain element process; the benchmark's and the tests' yardstick.
    // [audio thread]
    static void processReference(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                                 GS_HostSyncInfo* processRecord) noexcept;

    // What the block process takes over at a block boundary: a newly built model and
    // decimation kernel, a pending clear; and the kernel that `controls` needs, asked of the
    // worker when the adopted one does not fit. [audio thread]
    void beginBlock(const DelayNetControls& controls) noexcept;

    // The network; zero until prepare. [audio thread; main thread while nothing renders]
    DelayNetData& network() noexcept { return *networkState; }
    // The model builder and its worker. [any thread]
    DelayNetModelBuilder& modelBuilder() noexcept { return *builder; }
    // Starts the buttons' process-wide generator afresh. [tests]
    static void resetButtonGenerator() noexcept;

    bool prepared = false;

private:
    GS_DelayNetWorksParameters* block() const noexcept
    {
        return static_cast<GS_DelayNetWorksParameters*>(parameterBlock);
    }
    void randomModel();
    void randomDelays();
    void notifyCodeChanged();
    // The controls the block process will see: the block's Freq and the engine's rate.
    DelayNetControls currentControls() noexcept;

    std::unique_ptr<DelayNetData> networkState;
    std::unique_ptr<DelayNetModelBuilder> builder;
    std::atomic<bool> clearRequested{false};
    // The kernel last asked of the worker. [audio thread]
    float requestedRatio = 0.0f;
    float requestedRate = 0.0f;
    // Every state a host loads sets the code again: each code is logged once while it stays.
    GS_LogOnce codeLine;
};
