#include "GlimmersetFrame/GS_MidiEvent.h"

void GS_MidiEventChain::receiveMidiEvent(std::int32_t, std::int32_t, float, float, std::int32_t) noexcept {}

void GS_MidiEventChain::receiveAndForward(std::int32_t type, std::int32_t id, float field1, float field2,
                                          std::int32_t timestamp) noexcept
{
    receiveMidiEvent(type, id, field1, field2, timestamp);
    forward(type, id, field1, field2, timestamp);
}

void GS_MidiEventChain::forward(std::int32_t type, std::int32_t id, float field1, float field2,
                                std::int32_t timestamp) noexcept
{
    if (nextMidiLink != nullptr) nextMidiLink->receiveAndForward(type, id, field1, field2, timestamp);
}

void GS_GateEventChain::receiveGateEvent(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                         std::int32_t) noexcept
{
}

void GS_GateEventChain::receiveAndForward(std::int32_t type, std::int32_t id, std::int32_t value1,
                                          std::int32_t value2, std::int32_t timestamp) noexcept
{
    receiveGateEvent(type, id, value1, value2, timestamp);
    forward(type, id, value1, value2, timestamp);
}

void GS_GateEventChain::forward(std::int32_t type, std::int32_t id, std::int32_t value1, std::int32_t value2,
                                std::int32_t timestamp) noexcept
{
    if (nextGateLink != nullptr) nextGateLink->receiveAndForward(type, id, value1, value2, timestamp);
}
