/*
 * Implements the MIDI and gate event chains and the stream form of GS_MidiEvent. Handing an event
 * to a link's receiveAndForward runs that link's receive hook, then forward passes it to the next
 * link's receiveAndForward, so one call at the head reaches each later link in order until a null
 * next link ends the walk. The base receive hooks do nothing; links that override them take the
 * events. write puts the marker and five 4-byte fields in memory order, and read takes the fields
 * only after a matching marker.
 */
#include "GlimmersetFrame/GS_MidiEvent.h"

void GS_MidiEventChain::receiveMidiEvent(std::int32_t, std::int32_t, float, float, std::int32_t) noexcept {}

void GS_MidiEventChain::receiveAndForward(std::int32_t type, std::int32_t id, float field1, float field2,
                                          std::int32_t timestamp) noexcept
{
    // Receiving before forwarding means this link sees the event before every later link does.
    receiveMidiEvent(type, id, field1, field2, timestamp);
    forward(type, id, field1, field2, timestamp);
}

void GS_MidiEventChain::forward(std::int32_t type, std::int32_t id, float field1, float field2,
                                std::int32_t timestamp) noexcept
{
    // Each link calls the next from inside its own call, so the call depth grows with the length
    // of the chain.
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

// --- GS_MidiEvent -------------------------------------------------------------------------

#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

namespace {

// The stream form is the machine's little-endian order, byte for byte.
void putWord(std::ostream& out, const void* word)
{
    out.write(static_cast<const char*>(word), 4);
}

}  // namespace

std::int32_t GS_MidiEvent::getSerializedSize()
{
    // The size is measured by really writing the event: six 4-byte words give 24, so the result
    // follows any change to write.
    std::ostringstream stream;
    write(stream);
    return static_cast<std::int32_t>(stream.str().size());
}

void GS_MidiEvent::write(std::ostream& out)
{
    const std::int32_t marker = kStreamMarker;
    putWord(out, &marker);
    putWord(out, &type);
    putWord(out, &id);
    putWord(out, &field1);
    putWord(out, &field2);
    putWord(out, &timestamp);
}

void GS_MidiEvent::read(std::istream& in)
{
    std::int32_t marker = 0;
    // A failed read or a wrong marker returns before any field changes; the four marker bytes
    // already read stay consumed.
    if (!in.read(reinterpret_cast<char*>(&marker), 4) || marker != kStreamMarker) return;
    // All five fields or none: a stream that ends inside the event leaves it as it was.
    char fields[20];
    if (!in.read(fields, sizeof fields)) return;
    // Copying bytes keeps field1 and field2 as the exact float bit patterns that write put out.
    std::memcpy(&type, fields, 4);
    std::memcpy(&id, fields + 4, 4);
    std::memcpy(&field1, fields + 8, 4);
    std::memcpy(&field2, fields + 12, 4);
    std::memcpy(&timestamp, fields + 16, 4);
}
