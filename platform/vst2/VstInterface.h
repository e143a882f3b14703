#pragma once
// The binary interface between a VST 2 host and a plug-in, restated from its public
// description: the plug-in record that the entry point hands out, the host callback, the
// opcode numbers both sides use, and the records passed through them. Layouts are those of
// x86-64 Linux with natural alignment; the size checks below hold them to it.
//
// Only what this product's effect and its test host use is here.

#include <cstddef>
#include <cstdint>

namespace gs::vst2 {

using VstInt32 = std::int32_t;
using VstIntPtr = std::intptr_t;

struct AEffect;

// The host's function, called by the effect: (effect, opcode, index, value, pointer, float).
// [any thread: the thread the effect calls from]
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);

using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 frames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, VstInt32 frames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// The four characters 'VstP' that open every plug-in record.
inline constexpr VstInt32 kEffectMagic = 0x56737450;

// The plug-in record: the host reads the counts and flags and calls the five functions.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;                  // the old accumulating call
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr reserved1;
    VstIntPtr reserved2;
    VstInt32 initialDelay;                       // latency in samples
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;                                // the effect object behind the record
    void* user;                                  // the host's own pointer
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);

// Bits of AEffect::flags.
enum EffectFlags : VstInt32 {
    kFlagHasEditor = 1 << 0,
    kFlagCanReplacing = 1 << 4,
    kFlagProgramChunks = 1 << 5,
    kFlagIsSynth = 1 << 8,
    kFlagNoSoundInStop = 1 << 9,
};

// Opcodes of the effect's dispatcher, called by the host.
enum EffectOpcode : VstInt32 {
    kEffOpen = 0,
    kEffClose = 1,
    kEffSetProgram = 2,
    kEffGetProgram = 3,
    kEffSetProgramName = 4,
    kEffGetProgramName = 5,
    kEffGetParamLabel = 6,
    kEffGetParamDisplay = 7,
    kEffGetParamName = 8,
    kEffSetSampleRate = 10,
    kEffSetBlockSize = 11,
    kEffMainsChanged = 12,
    kEffEditGetRect = 13,
    kEffEditOpen = 14,
    kEffEditClose = 15,
    kEffEditIdle = 19,
    kEffGetChunk = 23,
    kEffSetChunk = 24,
    kEffProcessEvents = 25,
    kEffCanBeAutomated = 26,
    kEffGetProgramNameIndexed = 29,
    kEffConnectInput = 31,
    kEffConnectOutput = 32,
    kEffGetInputProperties = 33,
    kEffGetOutputProperties = 34,
    kEffGetPlugCategory = 35,
    kEffSetSpeakerArrangement = 42,
    kEffGetEffectName = 45,
    kEffGetVendorString = 47,
    kEffGetProductString = 48,
    kEffGetVendorVersion = 49,
    kEffVendorSpecific = 50,
    kEffCanDo = 51,
    kEffGetTailSize = 52,
    kEffGetVstVersion = 58,
    kEffEditKeyDown = 59,       // index: character, value: virtual key, opt: modifier bits
    kEffEditKeyUp = 60,         // the same fields
    kEffSetEditKnobMode = 61,   // value: the knob mode
    kEffGetSpeakerArrangement = 69,
    kEffShellGetNextPlugin = 70,
    kEffStartProcess = 71,
    kEffStopProcess = 72,
};

// Opcodes of the host callback, called by the effect.
enum HostOpcode : VstInt32 {
    kHostAutomate = 0,          // index: parameter, opt: its new normalised value
    kHostVersion = 1,
    kHostWantMidi = 6,
    kHostGetTime = 7,
    kHostIOChanged = 13,
    kHostSizeWindow = 15,       // index: width, value: height
    kHostGetCurrentProcessLevel = 23,
    kHostGetProductString = 33,
    kHostVendorSpecific = 35,
    kHostCanDo = 37,
    kHostUpdateDisplay = 42,
    kHostBeginEdit = 43,        // index: parameter
    kHostEndEdit = 44,          // index: parameter
};

// Answers of kHostGetCurrentProcessLevel.
enum ProcessLevel : VstInt32 {
    kProcessLevelUnknown = 0,
    kProcessLevelUser = 1,
    kProcessLevelRealtime = 2,
    kProcessLevelPrefetch = 3,
    kProcessLevelOffline = 4,
};

// Answers of kEffGetPlugCategory.
enum PlugCategory : VstInt32 {
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// Text sizes the interface gives for host buffers (terminator included).
inline constexpr std::size_t kVstMaxNameLength = 64;
inline constexpr std::size_t kVstMaxLabelLength = 64;
inline constexpr std::size_t kVstMaxShortLabelLength = 8;
inline constexpr std::size_t kVstMaxEffectNameLength = 32;
inline constexpr std::size_t kVstMaxVendorStringLength = 64;
inline constexpr std::size_t kVstMaxProductStringLength = 64;
inline constexpr std::size_t kVstMaxProgramNameLength = 24;

// One event of an event list; `type` says which record it really is.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;  // sample offset within the block
    VstInt32 flags;
    char data[16];
};
static_assert(sizeof(VstEvent) == 32);

inline constexpr VstInt32 kVstMidiType = 1;
inline constexpr VstInt32 kVstSysExType = 6;

struct VstMidiEvent {
    VstInt32 type;         // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];      // status byte and up to two data bytes
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);

// An event list: `numEvents` pointers; hosts allocate as many as they need past the two.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};
static_assert(offsetof(VstEvents, events) == 16);

// The host's transport, answered to kHostGetTime.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;          // song position in quarters
    double tempo;           // beats per minute
    double barStartPos;     // start of the current bar in quarters
    double cycleStartPos;   // loop start in quarters
    double cycleEndPos;     // loop end in quarters
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, flags) == 84);

// Bits of VstTimeInfo::flags: the state bits, then the bits that ask for (and tell the
// validity of) each field group.
enum TimeInfoFlags : VstInt32 {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstClockValid = 1 << 15,
};

// A pin's description, filled by the effect for kEffGetInputProperties/kEffGetOutputProperties.
struct VstPinProperties {
    char label[kVstMaxLabelLength];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLength];
    char future[48];
};
static_assert(sizeof(VstPinProperties) == 128);

enum PinFlags : VstInt32 {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLength];
    VstInt32 type;
    char future[28];
};
static_assert(sizeof(VstSpeakerProperties) == 112);

// A channel arrangement. Arrangements of more than 8 channels are allocated with room for
// their further speakers behind the record.
struct VstSpeakerArrangement {
    VstInt32 type;
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};
static_assert(sizeof(VstSpeakerArrangement) == 904);

// Arrangement type codes.
enum SpeakerArrangementType : VstInt32 {
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
    kSpeakerArr30Music = 7,
    kSpeakerArr40Music = 11,
    kSpeakerArr50 = 14,
    kSpeakerArr51 = 15,
    kSpeakerArr70Music = 21,
    kSpeakerArr71Music = 23,
    kSpeakerArr81Music = 27,
    kSpeakerArr102 = 28,
};

// The editor's rectangle, in 16-bit values.
struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};
static_assert(sizeof(ERect) == 8);

// A key the host passes to the editor: the character (0 for keys that have none), the
// host's virtual key code (VirtualKey, 0 when the key has none) and the modifier bits.
struct VstKeyCode {
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};
static_assert(sizeof(VstKeyCode) == 8);

// Virtual key codes of VstKeyCode::virt (those below 58; the codes from 58 on are not keys of
// their own, the character says which key it was).
enum VirtualKey : unsigned char {
    kVKeyBack = 1,
    kVKeyTab = 2,
    kVKeyReturn = 4,
    kVKeyEscape = 6,
    kVKeySpace = 7,
    kVKeyEnd = 9,
    kVKeyHome = 10,
    kVKeyLeft = 11,
    kVKeyUp = 12,
    kVKeyRight = 13,
    kVKeyDown = 14,
    kVKeyPageUp = 15,
    kVKeyPageDown = 16,
    kVKeyEnter = 19,
    kVKeyInsert = 21,
    kVKeyDelete = 22,
    kVKeyF1 = 40,
    kVKeyF2 = 41,
    kVKeyF3 = 42,
    kVKeyF4 = 43,
    kVKeyF5 = 44,
    kVKeyFirstUnnamed = 58,
};

// Modifier bits of the classic desktop event record's modifier word, in which editors take a
// key's modifiers from their own window events.
inline constexpr std::uint32_t kCarbonCommandKey = 0x100;
inline constexpr std::uint32_t kCarbonShiftKey = 0x200;
inline constexpr std::uint32_t kCarbonOptionKey = 0x800;
inline constexpr std::uint32_t kCarbonControlKey = 0x1000;

}  // namespace gs::vst2
