#pragma once
// A small VST 2 host for tests and the vst2host tool: it creates an effect through its entry
// point, answers the effect's host calls from settings the test chooses, records what the
// effect asked and sent, and drives the effect through its dispatcher and record functions.
//
// THREADS: one thread drives a host object (the one that created its effect). The effect may
// call back from other threads meanwhile (its audio thread): such calls are answered and
// counted, but not recorded. The host callback finds its host by the effect's record; during
// creation, by the host that is creating on this thread.

#include "platform/vst2/VstInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gs::vst2host {

using gs::vst2::AEffect;
using gs::vst2::VstInt32;
using gs::vst2::VstIntPtr;

using EntryFunction = AEffect* (*)(gs::vst2::audioMasterCallback host);

// How the host answers.
struct HostSettings {
    VstIntPtr version = 2400;                               // answer to the version question
    std::optional<std::string> productString = "TestHost"; // none: the question is not answered
    VstInt32 processLevel = gs::vst2::kProcessLevelRealtime;
    std::optional<gs::vst2::VstTimeInfo> time;              // none: no transport
    std::set<std::string> canDo;                            // can-do texts answered 1
    bool sizeWindow = true;                                 // the editor's window may be sized
};

// One call the effect made on the host (audio-path calls are only counted).
struct HostCall {
    VstInt32 opcode = 0;
    VstInt32 index = 0;
    VstIntPtr value = 0;
    float opt = 0.0f;                  // the float argument (an automated value)
    std::string text;                  // the can-do question's text
    std::vector<std::uint8_t> data;    // the bytes of a vendor-specific notification
};

// What a text call wrote: the text, and how many bytes of the buffer it touched.
struct WrittenText {
    std::string text;
    std::size_t bytesTouched = 0;
};

class TestHost {
public:
    explicit TestHost(HostSettings settings = {});
    // Closes the effect when it is still open.
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Creates the effect through `entry`; false when the entry answers null.
    bool create(EntryFunction entry);
    AEffect* effect() const { return plugin; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    // Closes (and so deletes) the effect.
    void close();

    // A text call into a 512-byte buffer filled with a marker byte first.
    WrittenText text(VstInt32 opcode, VstInt32 index = 0);
    VstIntPtr canDo(const char* text);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);
    void process(float** inputs, float** outputs, VstInt32 frames);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);
    // The chunk's bytes (bank or single program).
    std::string getChunk(bool singleProgram);
    VstIntPtr setChunk(const std::string& bytes, bool singleProgram = false);
    // One event list of MIDI events {status, d1, d2, sample offset}.
    VstIntPtr sendMidi(const std::vector<std::array<std::int32_t, 4>>& events);

    // The recorded calls of the driving thread; counts cover every call, audio path and other
    // threads included.
    const std::vector<HostCall>& calls() const { return recorded; }
    std::int32_t count(VstInt32 opcode) const;
    std::vector<HostCall> callsOf(VstInt32 opcode) const;
    void clearCalls();
    VstIntPtr lastTimeRequest() const { return timeRequest; }

    HostSettings settings;

    // The host callback every effect of these hosts is given.
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);

private:
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    AEffect* plugin = nullptr;
    std::vector<HostCall> recorded;
    // Relaxed: counting orders nothing between the threads that call back.
    std::array<std::atomic<std::int32_t>, 128> counts{};
    std::thread::id driver;  // the thread that created the effect
    VstIntPtr timeRequest = 0;
    gs::vst2::VstTimeInfo timeAnswer{};
};

// A plug-in library opened with dlopen and its VST 2 entry.
class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Opens the file and finds "VSTPluginMain"; false with error() set otherwise.
    bool open(const std::string& path);
    EntryFunction entry() const { return entryFunction; }
    // The address of another exported symbol, or null.
    void* symbol(const char* name) const;
    const std::string& error() const { return lastError; }

private:
    void* handle = nullptr;
    EntryFunction entryFunction = nullptr;
    std::string lastError;
};

}  // namespace gs::vst2host
