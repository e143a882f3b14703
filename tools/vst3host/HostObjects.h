#pragma once
// The host's side of the VST 3 interface, as the test host and the demo play it: the host
// application that names the host, the component handler that records restarts and edits,
// the parameter changes and event list of a block, a stream's attribute list, and a state
// stream that hands out its bytes a few at a time the way some hosts' streams do.
//
// Every object is reference counted like the plug-in's own (FObject); Owned<T>
// (platform/vst3/Unknown.h) holds the host's reference. The block objects (ParameterChanges,
// EventList) reserve their room up front so that filling and reading them inside a block allocates
// nothing.
//
// THREADS: one thread at a time; the test host drives everything from its main thread.

#include "platform/vst3/Component.h"
#include "platform/vst3/EditController.h"
#include "platform/vst3/HostApplication.h"
#include "platform/vst3/Stream.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs::vst3host {

// The holder of one reference and the interface query that fills it, as the plug-in uses them.
using vst3::Owned;
using vst3::queryInterface;

// A UTF-16 text of ASCII characters as narrow text; other units become '?'.
std::string asciiText(const vst3::TChar* text);
// A terminated UTF-16 text as UTF-8; a text with an unpaired surrogate as asciiText gives it.
std::string utf8Text(const vst3::TChar* text);

class HostApplication : public vst3::FObject, public vst3::IHostApplication {
public:
    explicit HostApplication(std::u16string name) : name(std::move(name)) {}

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 addRef() override { return FObject::addRef(); }
    vst3::uint32 release() override { return FObject::release(); }

    vst3::tresult getName(vst3::String128 target) override;
    // The test host makes no host objects.
    vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid, void** object) override;

private:
    std::u16string name;
};

// A context that offers no IHostApplication: the plug-in must name such a host itself.
class AnonymousContext : public vst3::FObject {};

class ComponentHandler : public vst3::FObject, public vst3::IComponentHandler {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 addRef() override { return FObject::addRef(); }
    vst3::uint32 release() override { return FObject::release(); }

    vst3::tresult beginEdit(vst3::ParamID id) override;
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult endEdit(vst3::ParamID id) override;
    vst3::tresult restartComponent(vst3::int32 flags) override;

    std::vector<vst3::int32> restarts;                           // flags, in order
    std::vector<std::pair<vst3::ParamID, vst3::ParamValue>> edits;  // performEdit calls
    // Every edit call in order: 'b' beginEdit, 'p' performEdit (with its value), 'e' endEdit.
    struct EditCall {
        char kind;
        vst3::ParamID id;
        vst3::ParamValue value;
    };
    std::vector<EditCall> editCalls;
};

class ParamValueQueue : public vst3::FObject, public vst3::IParamValueQueue {
public:
    static constexpr int kMaxPoints = 64;

    ParamValueQueue();

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 addRef() override { return FObject::addRef(); }
    vst3::uint32 release() override { return FObject::release(); }

    vst3::ParamID getParameterId() override { return id; }
    vst3::int32 getPointCount() override { return static_cast<vst3::int32>(points.size()); }
    vst3::tresult getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
    vst3::tresult addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

    void reuse(vst3::ParamID parameter);

private:
    vst3::ParamID id = 0;
    std::vector<std::pair<vst3::int32, vst3::ParamValue>> points;
};

class ParameterChanges : public vst3::FObject, public vst3::IParameterChanges {
public:
    static constexpr int kMaxQueues = 256;

    ParameterChanges();
    ~ParameterChanges() override;

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 addRef() override { return FObject::addRef(); }
    vst3::uint32 release() override { return FObject::release(); }

    vst3::int32 getParameterCount() override { return used; }
    vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

    // One point for `id` (its queue added when missing).
    void add(vst3::ParamID id, vst3::int32 sampleOffset, vst3::ParamValue value);
    // The last point of `id`, if any queue holds it.
    std::optional<vst3::ParamValue> lastValue(vst3::ParamID id);
    void clear() noexcept { used = 0; }

private:
    std::vector<ParamValueQueue*> queues;  // kMaxQueues, owned
    vst3::int32 used = 0;
};

class EventList : public vst3::FObject, public vst3::IEventList {
public:
    static constexpr int kMaxEvents = 512;

    EventList() { events.reserve(kMaxEvents); }

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 addRef() override { return FObject::addRef(); }
    vst3::uint32 release() override { return FObject::release(); }

    vst3::int32 getEventCount() override { return static_cast<vst3::int32>(events.size()); }
    vst3::tresult getEvent(vst3::int32 index, vst3::Event& event) override;
    vst3::tresult addEvent(vst3::Event& event) override;

    static vst3::Event noteOn(vst3::int32 offset, vst3::int16 channel, vst3::int16 pitch, float velocity,
                              float tuning = 0.0f);
    static vst3::Event noteOff(vst3::int32 offset, vst3::int16 channel, vst3::int16 pitch);
    static vst3::Event polyPressure(vst3::int32 offset, vst3::int16 channel, vst3::int16 pitch, float pressure);

    void clear() noexcept { events.clear(); }

private:
    std::vector<vst3::Event> events;
};

class AttributeList : public vst3::FObject, public vst3::IAttributeList {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 addRef() override { return FObject::addRef(); }
    vst3::uint32 release() override { return FObject::release(); }

    vst3::tresult setInt(vst3::AttrID id, vst3::int64 value) override;
    vst3::tresult getInt(vst3::AttrID id, vst3::int64& value) override;
    vst3::tresult setFloat(vst3::AttrID id, double value) override;
    vst3::tresult getFloat(vst3::AttrID id, double& value) override;
    vst3::tresult setString(vst3::AttrID id, const vst3::TChar* string) override;
    vst3::tresult getString(vst3::AttrID id, vst3::TChar* string, vst3::uint32 sizeInBytes) override;
    vst3::tresult setBinary(vst3::AttrID id, const void* data, vst3::uint32 sizeInBytes) override;
    vst3::tresult getBinary(vst3::AttrID id, const void*& data, vst3::uint32& sizeInBytes) override;

private:
    std::map<std::string, vst3::int64> integers;
    std::map<std::string, double> floats;
    std::map<std::string, std::u16string> strings;
    std::map<std::string, std::vector<char>> binaries;
};

// A state stream over memory that gives at most `pieceSize` bytes per read, and optionally
// the stream attributes a host attaches (state type, file path).
class StateStream : public vst3::MemoryStream, public vst3::IStreamAttributes {
public:
    explicit StateStream(vst3::int32 pieceSize = 0x7FFFFFFF);
    StateStream(const void* data, vst3::int32 size, vst3::int32 pieceSize);
    ~StateStream() override;

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 addRef() override { return FObject::addRef(); }
    vst3::uint32 release() override { return FObject::release(); }

    vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead = nullptr) override;

    vst3::tresult getFileName(vst3::String128 name) override;
    vst3::IAttributeList* getAttributes() override { return attributes; }

    // Offer IStreamAttributes with these strings ("StateType", "FilePathString" …).
    void attach(const std::map<std::string, std::u16string>& strings);
    // Whether tell and seek work; a stream without them hides its length.
    void setSeekable(bool value) noexcept { seekable = value; }
    vst3::tresult seek(vst3::int64 position, vst3::int32 mode, vst3::int64* result = nullptr) override;
    vst3::tresult tell(vst3::int64* position) override;

    vst3::int32 readCalls = 0;

private:
    vst3::int32 pieceSize;
    AttributeList* attributes = nullptr;  // owned; null: no stream attributes
    bool seekable = true;
};

}  // namespace gs::vst3host
