/*
 * Declares the records and interfaces that the host and the plug-in exchange in each process call.
 * ProcessData ties them together: the input and output bus arrays, the parameter-change
 * containers, the event lists and the transport context. ProcessSetup carries the mode, the sample
 * size and the block limit fixed before processing. The static_asserts pin sizes and offsets so
 * that a layout change fails to compile rather than misreading host memory.
 */
#pragma once
// What one process call carries: the audio buffers of each bus, the parameter changes of the
// block (IParameterChanges with one IParamValueQueue per parameter), the events
// (IEventList, Event) and the host's transport (ProcessContext).
//
// THREADS: all of it is handed over with IAudioProcessor::process on the host's audio thread;
// the plug-in reads the input objects and adds to the output ones there, without allocating.

#include "platform/vst3/Unknown.h"

namespace gs::vst3 {

using ParamID = uint32;
using ParamValue = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using TQuarterNotes = double;

// The symbolicSampleSize of ProcessData and ProcessSetup holds one of these, and it chooses which
// member of AudioBusBuffers' union is valid: kSample32 means channelBuffers32.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// The points of one parameter within a block, ordered by sample offset.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    // `index` runs from 0 to getPointCount() - 1; the offset and value come back through the
    // references.
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    // The position the new point took is written to `index`.
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

    static constexpr FUID iid = FUID::fromWords(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
public:
    virtual int32 getParameterCount() = 0;
    // `index` runs from 0 to getParameterCount() - 1.
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // The queue of `id`, added when missing; its place goes to `index`.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;

    static constexpr FUID iid = FUID::fromWords(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

protected:
    ~IParameterChanges() = default;
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;    // cents
    float velocity;  // 0..1
    int32 length;
    int32 noteId;
};

struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent {
    uint32 size;
    uint32 type;
    const uint8* bytes;
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent {
    uint32 typeId;
    int32 noteId;
    double value;
};

struct NoteExpressionTextEvent {
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};

struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// `type` holds one of EventTypes and chooses the one valid union member: for example,
// kNoteOffEvent (1) means noteOff is read and the others are not.
struct Event {
    enum EventFlags : uint16 { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
    enum EventTypes : uint16 {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535,
    };

    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    // A combination of EventFlags bits.
    uint16 flags;
    uint16 type;
    // The union is 8-byte aligned because of its pointer and double members, so it starts at 24:
    // busIndex 4 + sampleOffset 4 + ppqPosition 8 + flags 2 + type 2 = 20, padded to 24.
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};
// The widest member, NoteExpressionTextEvent, is 24 bytes (4 + 4 + 4, padding 4, pointer 8), so 24
// + 24 = 48.
static_assert(sizeof(Event) == 48);
static_assert(offsetof(Event, noteOn) == 24);

class IEventList : public FUnknown {
public:
    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& event) = 0;
    virtual tresult addEvent(Event& event) = 0;

    static constexpr FUID iid = FUID::fromWords(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

protected:
    ~IEventList() = default;
};

struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;
    // Which pointer is valid follows the block's symbolicSampleSize; each points to numChannels
    // channel pointers.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};
// numChannels 4, padding 4, silenceFlags 8, pointer 8 makes 24.
static_assert(sizeof(AudioBusBuffers) == 24);

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext {
    // `state` combines these bits; the ...Valid bits tell which of the fields below the host
    // filled in.
    enum StatesAndFlags : uint32 {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };

    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};
// state 4 and padding 4 put sampleRate at 8. Then seven 8-byte fields run from 16 to 71, so tempo
// lands at 72 and timeSigNumerator at 80.
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
// The fields end at 108 (chord at 88, smpteOffsetSubframes at 92, frameRate 96 to 103,
// samplesToNextClock at 104), and 8-byte alignment rounds the size up to 112.
static_assert(sizeof(ProcessContext) == 112);

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    // These point to arrays of numInputs and numOutputs bus records.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80);
// Five int32 fields make 20 bytes, padded to 24 for the first pointer; the seven pointers then end
// at 80.
static_assert(offsetof(ProcessData, inputs) == 24);

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    double sampleRate;
};
// Three int32 fields make 12 bytes, padding 4, sampleRate 8, which is 24.
static_assert(sizeof(ProcessSetup) == 24);

}  // namespace gs::vst3
