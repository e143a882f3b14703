#pragma once
// GS_VST_Edit: the VST 2 effect the entry point creates. On top of GS_VST_base it speaks the
// vendor-specific property protocol of NKS hosts: it claims "NKSCallbacks", answers the
// host's property get, info and set requests, and pushes per-key values, key states and the
// controller assignments to the host when the engine notifies it (kinds 4, 7 and 5).
//
// THREADS: dispatcher and vendorSpecific on the host's main thread (the dispatcher also
// carries the audio thread's event lists); notifications on the engine's thread.

#include "GS_VST/common/GS_VST_base.h"

class GS_VST_Edit : public GS_VST_base {
public:
    // The effect with its editor (closed, sized by the "GUI Scale"). [main thread]
    explicit GS_VST_Edit(gs::vst2::audioMasterCallback host, const GS_VST_Construction& construction = {});
    // Frees the last controller-assignment chunk, then the base. [main thread]
    ~GS_VST_Edit() override;

    // Answers the can-do question for "NKSCallbacks". Before every main-thread call it runs
    // the engine's due timers and writes the MIDI settings that MIDI learn changed on the
    // audio thread. [main thread; the audio thread for event lists]
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    // The NKS property requests: code = request in the high 16 bits, property in the low.
    // [main thread]
    VstIntPtr vendorSpecific(VstInt32 code, VstIntPtr value, void* ptr, float opt) override;
    // The base's kinds, then 4 (per-key values), 5 (controller assignments), 7 (key state).
    // [the engine's thread]
    void handleHostNotification(std::int32_t kind, std::int32_t value) override;

    // The last controller-assignment chunk sent, or null. [main thread]
    const void* lastControllerChunk() const { return nksChunkBuffer; }

private:
    // Whether the host takes NKS notifications now; asked before every notification.
    bool hostTakesNotifications() const;
    void sendKeyValues(std::int32_t value);
    void sendKeyState();
    void sendControllerAssignments();
};

// Creates an effect for the host. Throws what creation throws. [main thread]
GS_VST_Edit* createVstEffect(gs::vst2::audioMasterCallback host);

// The entry points hosts look up; VSTPluginMain12001 carries the framework revision. Each
// answers the new effect's plug-in record, or null when the host answers 0 to the version
// question or creation fails. [main thread]
extern "C" {
__attribute__((visibility("default"))) gs::vst2::AEffect* VSTPluginMain(gs::vst2::audioMasterCallback host);
__attribute__((visibility("default"))) gs::vst2::AEffect* VSTPluginMain12001(gs::vst2::audioMasterCallback host);
}
