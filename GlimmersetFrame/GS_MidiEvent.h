#pragma once
// MIDI events and the receiver chains of MIDI and gate events.
//
// A GS_MidiEvent is one MIDI message as the engine sees it: a kind, a channel (or a parameter
// index), two values and the sample offset inside the host block. The engine keeps 6144 of
// them, built once, in its MIDI queue (GS_MidiQueue.h).
//
// Every module and the engine itself are links of two singly linked chains: the engine is
// the head, and engage appends the modules that take MIDI events (type-mask bit 0x20000) or
// gate events (0x40000) in depth-first order of the module tree. An event handed to a link
// with receiveAndForward is taken by that link and passed on to every later link.
//
// The chains are linked during engage and not changed while the engine runs.

#include <cstdint>
#include <iosfwd>

// Objects that write themselves to a byte stream and read themselves back.
class GS_Serializable {
public:
    virtual ~GS_Serializable() = default;
    // Bytes that write produces. [any thread]
    virtual std::int32_t getSerializedSize() = 0;
    virtual void write(std::ostream& out) = 0;
    virtual void read(std::istream& in) = 0;

protected:
    GS_Serializable() = default;
    GS_Serializable(const GS_Serializable&) = default;
    GS_Serializable& operator=(const GS_Serializable&) = default;
};

// The program a MIDI program change found (GS_AudioMan::parseMidi).
struct GS_MidiProgramName {
    char text[64] = {};
    bool found = false;
};

// Kinds of GS_MidiEvent (its `type`). "Channel" is the MIDI channel 0 to 15.
enum GS_MidiKind : std::int32_t {
    kMidiKindNote = 0,            // id channel, field1 note, field2 velocity 0..127 (0: note off)
    kMidiKindController = 1,      // id channel, field1 controller number, field2 value / 127
    kMidiKindPitchBend = 2,       // id channel, field1 0, field2 -1 .. 8191/8192
    kMidiKindModWheel = 3,        // id channel, field1 1.0, field2 value / 127
    kMidiKindPressure = 4,        // id channel, field1 note or -1 (channel pressure), field2 / 127
    kMidiKindAllNotesOff = 6,     // id channel, field1 123.0, field2 raw value
    kMidiKindSetParameter = 7,    // id parameter index, field1 value; applied at once, never queued
    kMidiKindSustain = 8,         // id channel, field1 64.0, field2 raw value
    kMidiKindControlA = 16,       // id channel, field1 controller number, field2 value / 127
    kMidiKindControlB = 17,
    kMidiKindRemoved = 18,        // neutralised by the render's note clean-up; nothing handles it
};

// One MIDI event. Its stream form is 24 bytes, each value 4 bytes little-endian: the marker
// 999, type, id, field1, field2, timestamp.
class GS_MidiEvent : public GS_Serializable {
public:
    static constexpr std::int32_t kStreamMarker = 999;
    static constexpr std::int32_t kStreamSize = 24;

    GS_MidiEvent() = default;
    GS_MidiEvent(std::int32_t type, std::int32_t id, float field1, float field2, std::int32_t timestamp) noexcept
        : type(type), id(id), field1(field1), field2(field2), timestamp(timestamp)
    {
    }
    GS_MidiEvent(const GS_MidiEvent&) = default;
    GS_MidiEvent& operator=(const GS_MidiEvent&) = default;
    ~GS_MidiEvent() override = default;

    // 24: measured by writing the event into a string stream. [main thread; allocates]
    std::int32_t getSerializedSize() override;
    // The 24 bytes of the stream form. [any thread but the audio thread]
    void write(std::ostream& out) override;
    // Reads the marker; when it is not 999 the event stays unchanged (the stream is not
    // rewound), else the five fields. A stream that ends early leaves the event unchanged.
    // [any thread but the audio thread]
    void read(std::istream& in) override;

    std::int32_t type = 0;
    std::int32_t id = 0;
    float field1 = 0.0f;
    float field2 = 0.0f;
    std::int32_t timestamp = 0;   // sample offset in the current host block
};

class GS_MidiEventChain {
public:
    // Takes one MIDI event (kind, channel or parameter index, two values, sample offset in
    // the host block). The base does nothing. [audio thread]
    virtual void receiveMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                                  std::int32_t timestamp) noexcept;
    // receiveMidiEvent on this link, then forward with the same arguments. [audio thread]
    virtual void receiveAndForward(std::int32_t type, std::int32_t id, float field1, float field2,
                                   std::int32_t timestamp) noexcept;
    // The next link's receiveAndForward, when there is a next link. [audio thread]
    virtual void forward(std::int32_t type, std::int32_t id, float field1, float field2,
                         std::int32_t timestamp) noexcept;

    GS_MidiEventChain* nextMidiLink = nullptr;

protected:
    GS_MidiEventChain() = default;
    ~GS_MidiEventChain() = default;
    GS_MidiEventChain(const GS_MidiEventChain&) = default;
    GS_MidiEventChain& operator=(const GS_MidiEventChain&) = default;
};

// The same shape for gate events: five integer values that the chain passes on unchanged.
class GS_GateEventChain {
public:
    // Takes one gate event. The base does nothing. [audio thread]
    virtual void receiveGateEvent(std::int32_t type, std::int32_t id, std::int32_t value1, std::int32_t value2,
                                  std::int32_t timestamp) noexcept;
    // receiveGateEvent on this link, then forward with the same arguments. [audio thread]
    virtual void receiveAndForward(std::int32_t type, std::int32_t id, std::int32_t value1, std::int32_t value2,
                                   std::int32_t timestamp) noexcept;
    // The next link's receiveAndForward, when there is a next link. [audio thread]
    virtual void forward(std::int32_t type, std::int32_t id, std::int32_t value1, std::int32_t value2,
                         std::int32_t timestamp) noexcept;

    GS_GateEventChain* nextGateLink = nullptr;

protected:
    GS_GateEventChain() = default;
    ~GS_GateEventChain() = default;
    GS_GateEventChain(const GS_GateEventChain&) = default;
    GS_GateEventChain& operator=(const GS_GateEventChain&) = default;
};
