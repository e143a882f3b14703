/*
 * Implements the host-side VST 3 objects that a test host hands to a plug-in. Each object answers
 * queryInterface for its own interface and passes every other iid to its base. The component
 * handler only appends each call to public vectors, which a test reads afterwards.
 * ParameterChanges owns a fixed pool of ParamValueQueue objects, built once in its constructor and
 * reused block after block; `used` marks how many are live, so calling clear and then add again
 * allocates nothing. StateStream wraps MemoryStream, caps each read at pieceSize bytes, counts its
 * reads, and can own an AttributeList that the first attach creates.
 */
#include "tools/vst3host/HostObjects.h"

#include <utf8.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace gs::vst3host {

using namespace gs::vst3;

// Stops at the first zero unit, and a null pointer gives an empty string. Each unit at or above
// 0x80 becomes its own '?', so a surrogate pair yields two.
std::string asciiText(const TChar* text)
{
    std::string result;
    for (; text != nullptr && *text != 0; ++text) result += *text < 0x80 ? static_cast<char>(*text) : '?';
    return result;
}

std::string utf8Text(const TChar* text)
{
    // A null pointer becomes an empty view, so no view is ever built from null.
    const std::u16string_view units = text != nullptr ? std::u16string_view(text) : std::u16string_view();
    std::string result;
    try {
        // utf16to8 throws on an invalid sequence such as an unpaired surrogate; the partly filled
        // result is then discarded in favour of the ASCII rendering.
        utf8::utf16to8(units.begin(), units.end(), std::back_inserter(result));
    } catch (const utf8::exception&) {
        return asciiText(text);
    }
    return result;
}

// --- HostApplication ------------------------------------------------------------------------------

tresult HostApplication::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    // answerInterface fills `object` only when iid names IHostApplication; every other iid,
    // including the base interfaces, goes to FObject.
    if (answerInterface<IHostApplication>(iid, object, this)) return kResultOk;
    return FObject::queryInterface(iid, object);
}

tresult HostApplication::getName(String128 target)
{
    if (target == nullptr) return kInvalidArgument;
    // Caps the copy at 127 units so the terminator fits in String128's 128 units; e.g. a 200-unit
    // name copies 127 units and writes 0 at target[127].
    const std::size_t length = std::min<std::size_t>(name.size(), 127);
    std::copy_n(name.data(), length, target);
    target[length] = 0;
    return kResultOk;
}

tresult HostApplication::createInstance(TUID, TUID, void** object)
{
    // Always declines; the out pointer is nulled when it is given, so a caller that ignores the
    // result still sees no object.
    if (object != nullptr) *object = nullptr;
    return kResultFalse;
}

// --- ComponentHandler -----------------------------------------------------------------------------

tresult ComponentHandler::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (answerInterface<IComponentHandler>(iid, object, this)) return kResultOk;
    return FObject::queryInterface(iid, object);
}

tresult ComponentHandler::beginEdit(ParamID id)
{
    // The 'b' and 'e' entries carry 0.0. Only performEdit records a real value, and it also
    // appends to `edits`, so `edits` holds the same calls as the 'p' entries.
    editCalls.push_back({'b', id, 0.0});
    return kResultOk;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue value)
{
    edits.emplace_back(id, value);
    editCalls.push_back({'p', id, value});
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID id)
{
    editCalls.push_back({'e', id, 0.0});
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags)
{
    restarts.push_back(flags);
    return kResultOk;
}

// --- parameter changes ----------------------------------------------------------------------------

ParamValueQueue::ParamValueQueue()
{
    // Reserving kMaxPoints means addPoint never reallocates, because it refuses any point once the
    // size reaches that capacity.
    points.reserve(kMaxPoints);
}

tresult ParamValueQueue::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (answerInterface<IParamValueQueue>(iid, object, this)) return kResultOk;
    return FObject::queryInterface(iid, object);
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    sampleOffset = points[static_cast<std::size_t>(index)].first;
    value = points[static_cast<std::size_t>(index)].second;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // A full queue refuses the 65th point with kResultFalse and leaves `index` untouched.
    if (getPointCount() >= kMaxPoints) return kResultFalse;
    index = getPointCount();
    points.emplace_back(sampleOffset, value);
    return kResultOk;
}

void ParamValueQueue::reuse(ParamID parameter)
{
    // Rebinds a pooled queue to another parameter and drops its points; the vector keeps its
    // reserved capacity, so refilling it allocates nothing.
    id = parameter;
    points.clear();
}

ParameterChanges::ParameterChanges()
{
    queues.reserve(kMaxQueues);
    // All kMaxQueues (256) queues are created here with new, and the destructor releases each one
    // once.
    for (int i = 0; i < kMaxQueues; ++i) queues.push_back(new ParamValueQueue());
}

ParameterChanges::~ParameterChanges()
{
    for (ParamValueQueue* queue : queues) queue->release();
}

tresult ParameterChanges::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (answerInterface<IParameterChanges>(iid, object, this)) return kResultOk;
    return FObject::queryInterface(iid, object);
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    // Only the first `used` queues are visible; pool entries past that point still hold data from
    // earlier blocks.
    if (index < 0 || index >= used) return nullptr;
    return queues[static_cast<std::size_t>(index)];
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    // Searches only the live queues, so a second add for the same id gets back its existing queue
    // instead of a new one.
    for (int32 i = 0; i < used; ++i) {
        if (queues[static_cast<std::size_t>(i)]->getParameterId() == id) {
            index = i;
            return queues[static_cast<std::size_t>(i)];
        }
    }
    // When all 256 queues are in use, a new id gets null and `index` stays as it was.
    if (used >= kMaxQueues) return nullptr;
    index = used;
    // Takes the next pooled queue and post-increments `used`; reuse clears any points left from an
    // earlier block.
    ParamValueQueue* queue = queues[static_cast<std::size_t>(used++)];
    queue->reuse(id);
    return queue;
}

void ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value)
{
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    // The point is dropped when the pool is full or the queue already has 64 points. `index` only
    // serves as addPoint's out parameter.
    if (queue != nullptr) queue->addPoint(sampleOffset, value, index);
}

std::optional<ParamValue> ParameterChanges::lastValue(ParamID id)
{
    for (int32 i = 0; i < used; ++i) {
        ParamValueQueue* queue = queues[static_cast<std::size_t>(i)];
        // A queue with a matching id but no points is skipped. Because addParameterData never
        // makes two queues for one id, no later queue can match.
        if (queue->getParameterId() != id || queue->getPointCount() == 0) continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        // Gives the last point added, not the point with the largest sample offset.
        queue->getPoint(queue->getPointCount() - 1, offset, value);
        return value;
    }
    return std::nullopt;
}

// --- events ---------------------------------------------------------------------------------------

tresult EventList::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (answerInterface<IEventList>(iid, object, this)) return kResultOk;
    return FObject::queryInterface(iid, object);
}

tresult EventList::getEvent(int32 index, Event& event)
{
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    event = events[static_cast<std::size_t>(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& event)
{
    // Refuses once 512 events are held; the reservation made in the constructor keeps push_back
    // from allocating.
    if (getEventCount() >= kMaxEvents) return kResultFalse;
    events.push_back(event);
    return kResultOk;
}

Event EventList::noteOn(int32 offset, int16 channel, int16 pitch, float velocity, float tuning)
{
    // Value-initialised, so every field not set below is zero.
    Event event{};
    event.sampleOffset = offset;
    event.type = Event::kNoteOnEvent;
    event.noteOn.channel = channel;
    event.noteOn.pitch = pitch;
    event.noteOn.velocity = velocity;
    event.noteOn.tuning = tuning;
    event.noteOn.noteId = -1;
    return event;
}

Event EventList::noteOff(int32 offset, int16 channel, int16 pitch)
{
    Event event{};
    event.sampleOffset = offset;
    event.type = Event::kNoteOffEvent;
    event.noteOff.channel = channel;
    event.noteOff.pitch = pitch;
    event.noteOff.noteId = -1;
    return event;
}

Event EventList::polyPressure(int32 offset, int16 channel, int16 pitch, float pressure)
{
    Event event{};
    event.sampleOffset = offset;
    event.type = Event::kPolyPressureEvent;
    event.polyPressure.channel = channel;
    event.polyPressure.pitch = pitch;
    event.polyPressure.pressure = pressure;
    event.polyPressure.noteId = -1;
    return event;
}

// --- attributes -----------------------------------------------------------------------------------

tresult AttributeList::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (answerInterface<IAttributeList>(iid, object, this)) return kResultOk;
    return FObject::queryInterface(iid, object);
}

tresult AttributeList::setInt(AttrID id, int64 value)
{
    if (id == nullptr) return kInvalidArgument;
    // The AttrID is copied into a std::string key, so the caller's text need not outlive the call;
    // setting the same id again overwrites its value.
    integers[id] = value;
    return kResultOk;
}

tresult AttributeList::getInt(AttrID id, int64& value)
{
    // A null id counts as absent and is never used to build a key.
    const auto found = id != nullptr ? integers.find(id) : integers.end();
    if (found == integers.end()) return kResultFalse;
    value = found->second;
    return kResultOk;
}

tresult AttributeList::setFloat(AttrID id, double value)
{
    if (id == nullptr) return kInvalidArgument;
    floats[id] = value;
    return kResultOk;
}

tresult AttributeList::getFloat(AttrID id, double& value)
{
    const auto found = id != nullptr ? floats.find(id) : floats.end();
    if (found == floats.end()) return kResultFalse;
    value = found->second;
    return kResultOk;
}

tresult AttributeList::setString(AttrID id, const TChar* string)
{
    if (id == nullptr || string == nullptr) return kInvalidArgument;
    strings[id] = std::u16string(string);
    return kResultOk;
}

tresult AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const auto found = id != nullptr ? strings.find(id) : strings.end();
    // The buffer needs room for at least the terminator, or nothing is written.
    if (found == strings.end() || string == nullptr || sizeInBytes < sizeof(TChar)) return kResultFalse;
    // Capacity in units, minus one for the terminator. E.g. 10 bytes give 5 units, so at most 4
    // units are copied and string[4] is set to 0.
    const std::size_t units = std::min<std::size_t>(found->second.size(), sizeInBytes / sizeof(TChar) - 1);
    std::copy_n(found->second.data(), units, string);
    string[units] = 0;
    return kResultOk;
}

tresult AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // Null data is accepted only with size 0, which stores an empty vector.
    if (id == nullptr || (data == nullptr && sizeInBytes > 0)) return kInvalidArgument;
    const auto* bytes = static_cast<const char*>(data);
    binaries[id] = std::vector<char>(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const auto found = id != nullptr ? binaries.find(id) : binaries.end();
    if (found == binaries.end()) return kResultFalse;
    // Points into the map's own vector, which stays valid until the same id is set again or the
    // list is destroyed.
    data = found->second.data();
    sizeInBytes = static_cast<uint32>(found->second.size());
    return kResultOk;
}

// --- state stream ---------------------------------------------------------------------------------

StateStream::StateStream(int32 piece) : pieceSize(std::max(1, piece)) {}

// A zero or negative piece is raised to 1, since any smaller cap would make every read ask for
// nothing.
StateStream::StateStream(const void* data, int32 size, int32 piece)
    : MemoryStream(data, size), pieceSize(std::max(1, piece))
{
}

StateStream::~StateStream()
{
    if (attributes != nullptr) attributes->release();
}

tresult StateStream::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    // IStreamAttributes is answered only after attach has created the list, so a stream without
    // one behaves as if it had no attributes.
    if (attributes != nullptr && answerInterface<IStreamAttributes>(iid, object, this)) return kResultOk;
    return MemoryStream::queryInterface(iid, object);
}

tresult StateStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    ++readCalls;
    // E.g. pieceSize 4 and a 10-byte request read at most 4 bytes, so the reader must loop on
    // numBytesRead. readCalls counts every call, including calls made at the end of the data.
    return MemoryStream::read(buffer, std::min(numBytes, pieceSize), numBytesRead);
}

tresult StateStream::getFileName(String128 name)
{
    // Reports no file name: an empty string and kResultFalse.
    if (name != nullptr) name[0] = 0;
    return kResultFalse;
}

void StateStream::attach(const std::map<std::string, std::u16string>& strings)
{
    // The list is created on the first attach; later calls add to or overwrite the same list.
    if (attributes == nullptr) attributes = new AttributeList();
    for (const auto& [key, value] : strings) attributes->setString(key.c_str(), value.c_str());
}

tresult StateStream::seek(int64 position, int32 mode, int64* result)
{
    // With seekable off, both seek and tell report kNotImplemented, so the reader cannot learn its
    // position or the stream's length.
    return seekable ? MemoryStream::seek(position, mode, result) : kNotImplemented;
}

tresult StateStream::tell(int64* position)
{
    return seekable ? MemoryStream::tell(position) : kNotImplemented;
}

}  // namespace gs::vst3host
