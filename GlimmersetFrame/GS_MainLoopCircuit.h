#pragma once
// GS_MainLoopCircuit: the circuit "main: Main Output" at the top of every engine's module
// tree. The engine creates it on the first addModule and adds every other module to it; the
// render loop runs it once per run of 16-sample frames through its process function.
//
// Beyond what every circuit does it turns four MIDI controllers (modulation wheel, pitch
// bend, controllers A and B) into smoothed modulation signals in its four modulation
// sections, owns three parameters ("Output", "Random", "Randomize") ahead of the circuit's
// own, and gives the render loop the output level.
//
// This header also holds the process-wide list of MIDI controller names (controllers 1 to
// 119) and the builder of the name lists that the parameter manager and the preferences use.
//
// THREADS: construction and set-up run on the engaging thread. The process functions run on
// the audio thread and allocate nothing. MIDI events reach setControllerValue on the audio
// thread; other writers of the targets take no lock either (single aligned float stores).

#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_Types.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The 32 bytes the main loop adds to the circuit's parameter block (its extra area).
struct GS_MainLoopExtra {
    float randomAmount;             // "Random", percent
    std::int32_t randomizeTrigger;  // "Randomize", 0 or 1
    std::int32_t firstSection;      // the first of the main loop's four modulation sections
    std::uint8_t spare[20];
};
static_assert(sizeof(GS_MainLoopExtra) == 32);

// The controllers' smoothing state, behind the circuit's run fields in the state block.
// Controllers in the order modulation wheel, pitch bend, controller A, controller B.
struct GS_ControllerRecord {
    float target[4];
    float current[4];
    float increment[4];  // per modulation value
};
static_assert(sizeof(GS_ControllerRecord) == 48);
static_assert(sizeof(GS_CircuitState) + sizeof(GS_ControllerRecord) <= 120);

class GS_MainLoopCircuit : public GS_CircuitObject {
public:
    static constexpr std::int32_t kOwnParameterCount = 3;
    static constexpr std::int32_t kControllers = 4;
    static constexpr std::int32_t kStateBytes = 120;
    static constexpr std::int32_t kExtraBytes = static_cast<std::int32_t>(sizeof(GS_MainLoopExtra));
    // A controller this close to its target takes the target.
    static constexpr float kSettleDistance = 6.103888e-05f;

    // Controller indexes of GS_ControllerRecord.
    static constexpr std::int32_t kModWheel = 0;
    static constexpr std::int32_t kPitchBend = 1;
    static constexpr std::int32_t kControlA = 2;
    static constexpr std::int32_t kControlB = 3;

    // MIDI kinds that move the controllers (GS_MidiEvent types).
    static constexpr std::int32_t kMidiPitchBend = 2;
    static constexpr std::int32_t kMidiModWheel = 3;
    static constexpr std::int32_t kMidiControlA = 16;
    static constexpr std::int32_t kMidiControlB = 17;

    // The main loop of `audioManager`: "main: Main Output" with `channelCount` channels (also
    // available to its children), 3 own parameters, 4 modulation sources and 4 modulation
    // sections; takes MIDI and is a container. [engaging thread]
    GS_MainLoopCircuit(GS_AudioMan* audioManager, std::int32_t channelCount);

    // 120 bytes: the circuit's run fields and the controller record. [engaging thread]
    std::int32_t getVoiceStateSize() override;
    // The circuit's size plus the 32-byte extra area. [engaging thread]
    std::int32_t getParameterBlockSize() override;
    // n 0 to 2: "Output", "Random", "Randomize"; higher n: the circuit's parameter n - 3.
    // [any thread]
    GS_parameter* getParameterInfo(std::int32_t n) override;
    // 0 for the own parameters; the circuit's for n - 3. [any thread]
    std::int32_t getParameterArray(std::int32_t n, const void** data) override;
    // 0: the output level; 1: the random amount; 2: the randomize trigger (both null before
    // set-up); the circuit's for n - 3. [any thread]
    void* getParameterValuePointer(std::int32_t n) override;
    // n >= 3 goes to the circuit as n - 3. "Randomize" set to anything but 0 randomizes the
    // whole tree by the "Random" amount. [the thread that changes parameters]
    void parameterChanged(std::int32_t* number, float* value, float* sampleRate) override;
    // Variant 0: processPlain; any other: process. [engaging thread]
    GS_ProcessFunction getProcessFunction(GS_HostSyncInfo* processRecord) override;
    // "ModWhl", "PitchW", "CtrlA", "CtrlB" with their attribute words and width 1; a higher
    // n: "<full name> <n>" with 0xA0000. [engaging thread]
    void getModulationSourceName(std::int32_t n, GS_ModSourceName* out) override;
    // The circuit's set-up, then the first modulation section goes into the extra area and
    // the run list starts empty until the render loop builds it. [engaging thread]
    std::int32_t setUpProcessing(GS_HostSyncInfo* processRecord) override;

    // A MIDI event on the chain: the same as setControllerValue(type, field1, field2).
    // [audio thread]
    void receiveMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                          std::int32_t timestamp) noexcept override;

    // --- added operations ----------------------------------------------------------------
    // Kind 3 sets the modulation wheel's target, 2 pitch bend's, 16 controller A's, 17
    // controller B's to `secondValue` and restarts that controller's increment from 0; every
    // other kind does nothing, as does any call before set-up. [audio thread, any thread]
    virtual void setControllerValue(std::int32_t kind, float firstValue, float secondValue) noexcept;
    // 3. [any thread]
    virtual std::int32_t getOwnParameterCount();
    // Selects the process function (1 process, 0 processPlain). [engaging thread]
    virtual void setProcessVariant(std::int32_t variant);
    // The output gain in percent for the render loop: 100 while the override is set, else the
    // "Output" value. [audio thread, any thread]
    virtual float getOutputLevel() noexcept;
    // [engaging thread]
    virtual void setOutputOverride(bool on);

    // --- running (audio thread) ----------------------------------------------------------
    // Smooths the four controllers into their sections and modulation values, applies the
    // matrix, runs the run list (built by the render loop), undoes the matrix. [audio thread]
    static void process(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                        GS_HostSyncInfo* processRecord) noexcept;
    // The plain variant: marks "in" and "out" around the run, moves the controllers with the
    // SMOOTH rule only (writing no values), and runs every record in run order. [audio thread]
    static void processPlain(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                             GS_HostSyncInfo* processRecord) noexcept;

    // The extra area and the controller record, null before set-up. [any thread]
    GS_MainLoopExtra* extra() const noexcept;
    GS_ControllerRecord* controllers() const noexcept;

    // --- fields --------------------------------------------------------------------------
    float outputLevel = 0.0f;       // "Output", percent
    std::int32_t processVariant = 1;
    std::atomic<bool> outputOverride{false};
};

// One entry of the MIDI controller name list.
struct GS_MidiControllerName {
    std::int32_t controller;
    FixedString32 name;
};

// The names of the MIDI controllers 1 to 119 in that order ("CC 7 Volume", "CC 20", ...),
// built on first use and kept until the program exits. [any thread]
const std::vector<GS_MidiControllerName>& midiControllerNames();

// "None" followed by the names of midiControllerNames, 120 entries: the option list of the
// controller choices. [any thread]
std::vector<FixedString32> makeMidiControllerNameList();
