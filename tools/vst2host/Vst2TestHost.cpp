/*
 * Hosts a VST 2 effect for tests. The effect is created from its entry function with a static
 * callback. Calls from the effect are routed to the owning TestHost through a map keyed by the
 * effect record, or through a thread-local pointer while creation is still running. Each call from
 * the effect is counted per opcode, recorded in detail when it comes from the driving thread and
 * is not an audio-path call, and answered from HostSettings. PluginLibrary loads the library with
 * dlopen and resolves VSTPluginMain.
 */
#include "tools/vst2host/Vst2TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

using namespace gs::vst2;

namespace gs::vst2host {

namespace {

// Fill byte for text buffers; any byte that no longer holds it counts as written.
constexpr std::uint8_t kMarker = 0xEE;
constexpr std::size_t kTextBuffer = 512;

std::map<AEffect*, TestHost*>& hosts()
{
    // Built on first use; create adds an effect and close removes it.
    static std::map<AEffect*, TestHost*> map;
    return map;
}

// The host creating an effect on this thread: the effect calls it before its record is known.
thread_local TestHost* creatingHost = nullptr;

// Calls of the audio path, counted but not recorded.
bool audioPath(VstInt32 opcode)
{
    // These calls are counted but left out of the recorded list.
    return opcode == kHostGetTime || opcode == kHostGetCurrentProcessLevel;
}

}  // namespace

TestHost::TestHost(HostSettings hostSettings) : settings(std::move(hostSettings)) {}

TestHost::~TestHost()
{
    if (plugin != nullptr) close();
}

bool TestHost::create(EntryFunction entry)
{
    struct Creating {
        explicit Creating(TestHost* host) { creatingHost = host; }
        ~Creating() { creatingHost = nullptr; }
    } creating(this);
    // The driver thread is set before the entry runs, so calls made during creation are recorded.
    driver = std::this_thread::get_id();
    // The RAII guard clears creatingHost on every exit. The map entry is added only after the
    // entry returns a record.
    plugin = entry(&TestHost::callback);
    if (plugin != nullptr) hosts()[plugin] = this;
    return plugin != nullptr;
}

VstIntPtr TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // With no effect, every dispatch answers 0.
    return plugin != nullptr ? plugin->dispatcher(plugin, opcode, index, value, ptr, opt) : 0;
}

void TestHost::close()
{
    if (plugin == nullptr) return;
    AEffect* closing = plugin;
    // The map entry is removed only after kEffClose returns, so calls the effect makes while
    // closing still reach this host.
    dispatch(kEffClose);
    hosts().erase(closing);
    plugin = nullptr;
}

WrittenText TestHost::text(VstInt32 opcode, VstInt32 index)
{
    char buffer[kTextBuffer];
    // The buffer is filled with the marker first. bytesTouched becomes one past the last changed
    // byte: writing "Gain" with its terminator gives 5, even if a byte before it was skipped. A
    // written byte that equals the marker is not seen.
    std::memset(buffer, kMarker, sizeof buffer);
    dispatch(opcode, index, 0, buffer);
    WrittenText written;
    for (std::size_t i = 0; i < sizeof buffer; ++i) {
        if (static_cast<std::uint8_t>(buffer[i]) != kMarker) written.bytesTouched = i + 1;
    }
    // The text stops at the first zero byte or after 512 bytes.
    written.text.assign(buffer, strnlen(buffer, sizeof buffer));
    return written;
}

VstIntPtr TestHost::canDo(const char* question)
{
    return dispatch(kEffCanDo, 0, 0, const_cast<char*>(question));
}

void TestHost::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    // These four calls need a created effect; unlike dispatch, they do not check for one.
    plugin->processReplacing(plugin, inputs, outputs, frames);
}

void TestHost::process(float** inputs, float** outputs, VstInt32 frames)
{
    plugin->process(plugin, inputs, outputs, frames);
}

void TestHost::setParameter(VstInt32 index, float value)
{
    plugin->setParameter(plugin, index, value);
}

float TestHost::getParameter(VstInt32 index)
{
    return plugin->getParameter(plugin, index);
}

std::string TestHost::getChunk(bool singleProgram)
{
    void* data = nullptr;
    const VstIntPtr size = dispatch(kEffGetChunk, singleProgram ? 1 : 0, 0, &data);
    // A null buffer or a size of zero or less gives an empty string. Otherwise the bytes are
    // copied out of the effect's buffer.
    if (data == nullptr || size <= 0) return {};
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

VstIntPtr TestHost::setChunk(const std::string& bytes, bool singleProgram)
{
    // A copy of the host's own, as a host hands over a buffer it owns.
    std::vector<char> copy(bytes.begin(), bytes.end());
    // An empty chunk is sent as a null pointer with size 0; the copy lives until the dispatch
    // returns.
    return dispatch(kEffSetChunk, singleProgram ? 1 : 0, static_cast<VstIntPtr>(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

VstIntPtr TestHost::sendMidi(const std::vector<std::array<std::int32_t, 4>>& events)
{
    std::vector<VstMidiEvent> midi(events.size());
    // One allocation holds the header and one pointer per event after it; the events themselves
    // live in `midi` until the dispatch returns.
    std::vector<std::uint8_t> list(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    auto* header = reinterpret_cast<VstEvents*>(list.data());
    header->numEvents = static_cast<VstInt32>(events.size());
    // The record declares two event slots; the list runs on past them in the same memory.
    VstEvent** slots = header->events;
    for (std::size_t i = 0; i < events.size(); ++i) {
        midi[i].type = kVstMidiType;
        midi[i].byteSize = sizeof(VstMidiEvent);
        // Each array is status, data 1, data 2 and delta frames, in that order.
        midi[i].deltaFrames = events[i][3];
        midi[i].midiData[0] = static_cast<char>(events[i][0]);
        midi[i].midiData[1] = static_cast<char>(events[i][1]);
        midi[i].midiData[2] = static_cast<char>(events[i][2]);
        slots[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }
    return dispatch(kEffProcessEvents, 0, 0, header);
}

std::int32_t TestHost::count(VstInt32 opcode) const
{
    // Opcodes outside the table answer 0; `answer` never counts them either.
    return opcode >= 0 && opcode < static_cast<VstInt32>(counts.size())
               ? counts[static_cast<std::size_t>(opcode)].load(std::memory_order_relaxed)
               : 0;
}

std::vector<HostCall> TestHost::callsOf(VstInt32 opcode) const
{
    std::vector<HostCall> found;
    std::copy_if(recorded.begin(), recorded.end(), std::back_inserter(found),
                 [opcode](const HostCall& call) { return call.opcode == opcode; });
    return found;
}

void TestHost::clearCalls()
{
    recorded.clear();
    // The recorded calls and all counters are reset together.
    for (std::atomic<std::int32_t>& count : counts) count.store(0, std::memory_order_relaxed);
}

VstIntPtr TestHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                             float opt)
{
    TestHost* host = creatingHost;
    // A registered effect's host takes precedence over the host being created.
    if (const auto found = hosts().find(effect); effect != nullptr && found != hosts().end()) host = found->second;
    // With neither host, only kHostVersion gets an answer, a fixed 2400.
    if (host == nullptr) return opcode == kHostVersion ? 2400 : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

VstIntPtr TestHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (opcode >= 0 && opcode < static_cast<VstInt32>(counts.size()))
        counts[static_cast<std::size_t>(opcode)].fetch_add(1, std::memory_order_relaxed);
    // Only calls on the thread that ran create are recorded.
    if (!audioPath(opcode) && std::this_thread::get_id() == driver) {
        HostCall call;
        call.opcode = opcode;
        call.index = index;
        call.value = value;
        call.opt = opt;
        if (opcode == kHostCanDo && ptr != nullptr) call.text = static_cast<const char*>(ptr);
        // `value` is taken as the byte count of the vendor data.
        if (opcode == kHostVendorSpecific && ptr != nullptr && value > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(ptr);
            call.data.assign(bytes, bytes + value);
        }
        recorded.push_back(std::move(call));
    }

    switch (opcode) {
    case kHostVersion:
        return settings.version;
    case kHostGetTime:
        timeRequest = value;
        if (!settings.time) return 0;
        // The answer is copied into a member, so the returned pointer stays valid until the next
        // time request; `timeRequest` keeps the flags the effect asked with.
        timeAnswer = *settings.time;
        return reinterpret_cast<VstIntPtr>(&timeAnswer);
    case kHostGetCurrentProcessLevel:
        return settings.processLevel;
    case kHostGetProductString:
        if (!settings.productString || ptr == nullptr) return 0;
        // Cut to kVstMaxProductStringLength bytes, terminator included.
        std::snprintf(static_cast<char*>(ptr), kVstMaxProductStringLength, "%s", settings.productString->c_str());
        return 1;
    case kHostCanDo:
        return ptr != nullptr && settings.canDo.count(static_cast<const char*>(ptr)) != 0 ? 1 : 0;
    case kHostSizeWindow:
        return settings.sizeWindow ? 1 : 0;
    case kHostWantMidi:
    case kHostIOChanged:
    case kHostUpdateDisplay:
    case kHostVendorSpecific:
    case kHostAutomate:
    case kHostBeginEdit:
    case kHostEndEdit:
        return 1;
    default:
        return 0;
    }
}

// --- library ---------------------------------------------------------------------------------

PluginLibrary::~PluginLibrary()
{
    if (handle != nullptr) dlclose(handle);
}

bool PluginLibrary::open(const std::string& path)
{
    // RTLD_NOW binds every symbol at load, so unresolved ones fail here rather than at a later
    // call.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        lastError = error != nullptr ? error : "dlopen failed";
        return false;
    }
    // When the entry is missing, the handle stays open and the destructor closes it.
    entryFunction = reinterpret_cast<EntryFunction>(dlsym(handle, "VSTPluginMain"));
    if (entryFunction == nullptr) {
        lastError = "no VSTPluginMain in " + path;
        return false;
    }
    return true;
}

void* PluginLibrary::symbol(const char* name) const
{
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

}  // namespace gs::vst2host
