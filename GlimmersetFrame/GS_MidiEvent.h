#pragma once
// The receiver chains of MIDI and gate events.
//
// Every module and the engine itself are links of two singly linked chains: the engine is
// the head, and engage appends the modules that take MIDI events (type-mask bit 0x20000) or
// gate events (0x40000) in depth-first order of the module tree. An event handed to a link
// with receiveAndForward is taken by that link and passed on to every later link.
//
// The chains are linked during engage and not changed while the engine runs.

#include <cstdint>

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
