#pragma once
// RecordingEngine<Base>: the one engine the wrapper tests put behind a wrapper. It records what
// the wrapper hands the engine (MIDI events and controllers, program changes, state blobs in
// and out, imports, messages to the host, resets, stand-alone hosts, what each render found in
// the process record) and what the engine's own parts hand it (routing changes of circuits,
// preferences, InterCom posts and commands, extension hooks), and passes every call on to Base
// (GS_AudioMan or the product's engine), unless a rig set one of the answers below. A rig
// derives only to add its modules.
//
// THREADS: the recording vectors are filled on whatever thread the wrapper calls from; those
// the audio thread reaches are reserved up front and record only while they have room, so
// recording never allocates inside a render.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/machine/FloatingPointMode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace gs::test {

// One addMidiEvent call.
struct QueuedEvent {
    std::int32_t type;
    std::int32_t id;
    float field1;
    float field2;
    std::int32_t timestamp;
};

// One routingChanged call of a circuit.
struct RoutingCall {
    GS_CircuitObject* circuit;
    std::int32_t index;
    std::int32_t value;
};

// What the process record held when a render began.
struct RenderCapture {
    std::array<float*, 16> outputs{};
    std::array<float*, 16> inputs{};
    std::array<float*, 16> sideChains{};
    std::uint32_t mxcsr = 0;
    std::int32_t renders = 0;
    double tempo = 0.0;
    float quartersPerBar = 0.0f;
    double quarterPosition = 0.0;
    double hostQuarter = 0.0;
    double barStart = 0.0;
    std::int32_t isPlaying = 0;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    std::int32_t isCycling = 0;
    std::int32_t frames = 0;
};

template <class Base>
class RecordingEngine : public Base {
public:
    static constexpr std::size_t kRoom = 1024;  // entries the audio-thread records keep

    template <class... BaseArguments>
    explicit RecordingEngine(BaseArguments&&... baseArguments) : Base(std::forward<BaseArguments>(baseArguments)...)
    {
        events.reserve(kRoom);
        controllers.reserve(kRoom);
        programs.reserve(kRoom);
        messages.reserve(kRoom);
    }

    // --- answers a rig may set -----------------------------------------------------------------
    // Events and controllers are recorded only, not passed on.
    bool keepMidi = false;
    // getStateInfo answers no blob.
    bool emptyState = false;
    // Answers program changes instead of the base: writes the found program's name (64 bytes)
    // and answers true, or answers false.
    std::function<bool(std::int32_t program, char* nameBuffer)> answerProgram;
    // messageToInterCom is recorded only, not posted to the engine's queue.
    bool keepInterComPosts = false;

    // --- what it recorded ----------------------------------------------------------------------
    std::vector<QueuedEvent> events;
    std::vector<std::array<std::int32_t, 4>> controllers;         // channel, controller, value, offset
    std::vector<std::int32_t> programs;                           // every setMidiProgram
    std::vector<std::int32_t> stateFlags;                         // flag of every getStateInfo
    std::vector<std::pair<std::string, bool>> states;             // bytes and mode of every setStateInfo
    std::vector<std::string> imports;                             // bytes of every importStateInfo
    std::vector<std::pair<GS_Message, std::int32_t>> messages;  // message, argument of every sendToHost
    std::int32_t resets = 0;
    std::int32_t standAloneCalls = 0;
    RenderCapture capture;
    std::vector<RoutingCall> routingCalls;                        // every routingChanged
    std::vector<std::string> preferences;                         // "key=value" of every setPreference
    std::vector<std::string> posted;                              // "addressees|subject|text" of every messageToInterCom
    std::vector<std::string> commands;                            // "subject|text" of every InterCom command (message kTextCommand)
    std::vector<std::string> hookA;                               // text of every extensionHookA
    std::vector<void*> hookF;                                     // data of every extensionHookF

    // The modes of every setStateInfo, in order.
    std::vector<bool> stateModes() const
    {
        std::vector<bool> modes;
        for (const auto& state : states) modes.push_back(state.second);
        return modes;
    }

    void addMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                      std::int32_t timestamp) noexcept override
    {
        if (events.size() < events.capacity()) events.push_back({type, id, field1, field2, timestamp});
        if (!keepMidi) Base::addMidiEvent(type, id, field1, field2, timestamp);
    }

    void handleMidiController(std::int32_t channel, std::int32_t controller, std::int32_t value,
                              std::int32_t sampleOffset) noexcept override
    {
        if (controllers.size() < controllers.capacity()) controllers.push_back({channel, controller, value, sampleOffset});
        if (!keepMidi) Base::handleMidiController(channel, controller, value, sampleOffset);
    }

    bool setMidiProgram(std::int32_t program, char* nameBuffer) override
    {
        if (programs.size() < programs.capacity()) programs.push_back(program);
        if (answerProgram) return answerProgram(program, nameBuffer);
        return Base::setMidiProgram(program, nameBuffer);
    }

    char* getStateInfo(std::int32_t* length, std::int32_t flag, const char* header) override
    {
        stateFlags.push_back(flag);
        if (emptyState) {
            if (length != nullptr) *length = 0;
            return nullptr;
        }
        return Base::getStateInfo(length, flag, header);
    }

    void setStateInfo(const char* blob, std::int32_t length, bool mode) override
    {
        states.emplace_back(std::string(blob, blob + std::max(length, 0)), mode);
        Base::setStateInfo(blob, length, mode);
    }

    void importStateInfo(const void* data, std::int32_t length) override
    {
        imports.emplace_back(static_cast<const char*>(data), static_cast<const char*>(data) + std::max(length, 0));
        Base::importStateInfo(data, length);
    }

    void sendToHost(std::uint32_t kindMask, GS_Message message, std::int32_t argument, void* data) override
    {
        if (messages.size() < messages.capacity()) messages.emplace_back(message, argument);
        Base::sendToHost(kindMask, message, argument, data);
    }

    void setStandAloneHost(void* host) override
    {
        ++standAloneCalls;
        Base::setStandAloneHost(host);
    }

    void routingChanged(GS_CircuitObject* circuit, std::int32_t index, std::int32_t value) override
    {
        routingCalls.push_back({circuit, index, value});
        Base::routingChanged(circuit, index, value);
    }

    void setPreference(const char* key, const char* value) override
    {
        preferences.push_back(std::string(key) + "=" + value);
        Base::setPreference(key, value);
    }

    void messageToInterCom(const char* addressees, const char* subject, const char* text) override
    {
        posted.push_back(std::string(addressees) + "|" + subject + "|" + text);
        if (!keepInterComPosts) Base::messageToInterCom(addressees, subject, text);
    }

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        auto* source = dynamic_cast<GS_InterComSource*>(sender);
        if (message == GS_Message::kTextCommand && source != nullptr) {
            commands.push_back(std::string(source->getInterComSubject()) + "|" + source->getInterComText());
        }
        Base::receiveMessage(sender, message, argument, data);
    }

    void extensionHookA(void* data) override
    {
        hookA.emplace_back(static_cast<const char*>(data));
        Base::extensionHookA(data);
    }

    void extensionHookF(void* data) override
    {
        hookF.push_back(data);
        Base::extensionHookF(data);
    }

    void reset() override
    {
        ++resets;
        Base::reset();
    }

    void render() noexcept override
    {
        if (const GS_HostSyncInfo* sync = this->getHostSyncInfo()) {
            std::copy(std::begin(sync->outputs), std::end(sync->outputs), capture.outputs.begin());
            std::copy(std::begin(sync->inputs), std::end(sync->inputs), capture.inputs.begin());
            std::copy(std::begin(sync->sideChains), std::end(sync->sideChains), capture.sideChains.begin());
            capture.tempo = sync->tempo;
            capture.quartersPerBar = sync->quartersPerBar;
            capture.quarterPosition = sync->quarterPosition;
            capture.hostQuarter = sync->hostQuarter;
            capture.barStart = sync->barStart;
            capture.isPlaying = sync->isPlaying;
            capture.cycleStart = sync->cycleStart;
            capture.cycleEnd = sync->cycleEnd;
            capture.isCycling = sync->isCycling;
            capture.frames = sync->frames;
        }
        capture.mxcsr = gs::plat::floatingPointControl();
        ++capture.renders;
        Base::render();
    }
};

}  // namespace gs::test
