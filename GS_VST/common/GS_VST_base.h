#pragma once
// GS_VST_base: the VST 2 face of the product. One effect object per plug-in instance, wrapping
// exactly one engine; it answers the host's identity, pin and arrangement questions, turns
// processing calls into engine renders, exposes the engine's published parameters, keeps the
// one program's name and frames the engine's state as the program chunk. GS_VST_Edit
// (GS_VST_edit.h) derives from it and is what the entry point creates.
//
// Nothing is read or written through a null pointer. A host call that needs the pointer answers
// 0; one whose answer does not depend on it answers as it would with the pointer (a pin that
// exists, the events, the chunk's size, NKS property info). The editor's open is apart: no parent
// window means a headless editor.
//
// THREADS: creation, destruction, identity, pins, arrangements, programs, chunks, state
// calls and pin connections arrive on the host's main thread; processReplacing, process and
// processEvents on its audio thread; setParameter and getParameter on either. Engine
// notifications arrive on whatever thread the engine raises them (the preset name on the audio
// thread while a MIDI program change loads). No locks of its own. The editor's bridge is reached
// only through the editor's door (GS_VST_Editor::forwardHostParameter and its siblings), so a
// call on another thread never finds it half built or half gone; the program name, which a MIDI
// program change writes on the audio thread, is written and read as shared bytes
// (GS_SharedValue.h).

#include "platform/vst2/AudioEffect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class GS_AudioMan;
struct GS_PluginDefinition;
struct GS_parameter;
class GS_VST_Editor;

// What a new effect is made from. The defaults are the product's: tests give other tables
// and engines to reach the branches the product never takes.
struct GS_VST_Construction {
    // The plug-in definition table, ended by a row with id 0; null: the product's table.
    const GS_PluginDefinition* definitions = nullptr;
    // Makes the engine for the effect's unique id; null: the product's engine.
    GS_AudioMan* (*makeEngine)(std::uint32_t uniqueID) = nullptr;
};

// The identity the definition table gives an effect.
struct GS_VST_Identity {
    std::uint32_t uniqueID = 0;
    bool isInstrument = false;
    std::int32_t editorWidth = 1200;
    std::int32_t editorHeight = 600;
};

// The first row's id, kind and editor size, unless a row named "QuorivaneANTICOLLIDE" (the
// first row itself, or one of the rows after it up to the row with id 0) supplies them; a
// first row with id 0 (or no table) gives unique id 0. [main thread]
GS_VST_Identity findVstIdentity(const GS_PluginDefinition* definitions);

class GS_VST_base : public gs::vst2::AudioEffectX {
public:
    using VstInt32 = gs::vst2::VstInt32;
    using VstIntPtr = gs::vst2::VstIntPtr;
    // The program name's bytes: at most 63 characters and the terminator.
    static constexpr std::size_t kProgramNameBytes = 64;

    // The creation sequence up to the engaged engine, the declared busses and the registered
    // notification callback; the editor is GS_VST_Edit's. Throws what the engine throws, after
    // freeing what was built. [main thread]
    explicit GS_VST_base(gs::vst2::audioMasterCallback host, const GS_VST_Construction& construction = {});
    // Deletes the editor, stores the MIDI settings when this is the product's last instance,
    // shuts the engine down and deletes it, frees the arrangements. [main thread]
    ~GS_VST_base() override;

    // --- overrides of the effect base, in its order ---------------------------------------
    void suspend() override;                                        // [main thread]
    void resume() override;                                         // [main thread]
    // Rates that are not finite or not above 0 are refused with a log line. [main thread]
    void setSampleRate(float rate) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) noexcept override;  // [audio thread]
    void setParameter(VstInt32 index, float value) override;        // [main or audio thread]
    float getParameter(VstInt32 index) override;                    // [main or audio thread]
    void setProgram(VstInt32 program) override;                     // [main thread]
    // [main thread; the engine's preset-name notification calls it on the engine's thread]
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;                       // [main thread]
    void getParameterLabel(VstInt32 index, char* label) override;   // [main thread]
    void getParameterDisplay(VstInt32 index, char* text) override;  // [main thread]
    void getParameterName(VstInt32 index, char* text) override;     // [main thread]
    VstInt32 getChunk(void** data, bool isPreset) override;         // [main thread]
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;  // [main thread]
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;  // [main thread]
    bool getInputProperties(VstInt32 index, gs::vst2::VstPinProperties* properties) override;   // [main thread]
    bool getOutputProperties(VstInt32 index, gs::vst2::VstPinProperties* properties) override;  // [main thread]
    bool setSpeakerArrangement(gs::vst2::VstSpeakerArrangement* input,
                               gs::vst2::VstSpeakerArrangement* output) override;  // [main thread]
    bool getSpeakerArrangement(gs::vst2::VstSpeakerArrangement** input,
                               gs::vst2::VstSpeakerArrangement** output) override;  // [main thread]
    VstInt32 processEvents(gs::vst2::VstEvents* events) noexcept override;  // [audio thread]
    VstInt32 startProcess() override;                               // [main thread]
    VstInt32 stopProcess() override;                                // [main thread]
    bool getEffectName(char* name) override;                        // [main thread]
    bool getVendorString(char* text) override;                      // [main thread]
    bool getProductString(char* text) override;                     // [main thread]
    VstInt32 getVendorVersion() override;                           // [main thread]
    VstInt32 canDo(char* text) override;                            // [main thread]
    VstInt32 getPlugCategory() override;                            // [main thread]
    VstInt32 getNextShellPlugin(char* name) override;               // [main thread]
    // Logs the failure of a host call that threw. [the calling thread]
    void handleCallFailure(VstInt32 opcode, const char* what) noexcept override;

    // --- the effect's own operations ------------------------------------------------------
    // The engine's notification (1 parameter, 2 preset name, 3 latency). [the engine's thread]
    virtual void handleHostNotification(std::int32_t kind, std::int32_t value);
    // The old accumulating call: replaces the outputs like processReplacing; the first call in
    // the process logs that it is outdated. [audio thread]
    void process(float** inputs, float** outputs, VstInt32 frames) noexcept override;
    // Keeps `name` (at most 63 characters) and asks the host to show it. [main thread; a MIDI
    // program change calls it on the audio thread]
    virtual void setCurrentProgramName(const char* name);
    void inputConnected(VstInt32 index, VstInt32 state) override;   // [main thread]
    void outputConnected(VstInt32 index, VstInt32 state) override;  // [main thread]
    virtual std::int32_t getEditorWidth();                          // [main thread]
    virtual std::int32_t getEditorHeight();                         // [main thread]
    // The editor size times the "GUI Scale" of "PCore". [main thread]
    virtual std::int32_t getSizedWidth();
    virtual std::int32_t getSizedHeight();

    // One host processing call as one engine render. Allocates nothing. [audio thread]
    void processReplacing12001(float** inputs, float** outputs, VstInt32 frames) noexcept;

    // The function the engine calls with a notification; `userData` is the effect.
    // [the engine's thread]
    static void hostNotificationCallback(std::int32_t kind, std::int32_t value, void* userData);

    // For the editor and tests. [main thread]
    GS_AudioMan* getEngine() const { return engine.get(); }
    std::string getCurrentProgramName() const;

protected:
    // The editor, when it is ours; null otherwise. [any thread]
    GS_VST_Editor* vstEditor() const;
    // A terminated copy of the program name; allocates nothing. [any thread]
    void copyProgramName(char (&name)[kProgramNameBytes]) const noexcept;
    // The record of a host index: below 10000 published, from 10000 on internal. [any thread]
    GS_parameter* hostParameter(VstInt32 index, std::int32_t* engineIndex, bool* published);

    std::int32_t programNumber = 0;
    // Shared bytes: read through copyProgramName and, after creation, written through
    // setCurrentProgramName only.
    char programName[kProgramNameBytes] = {};
    gs::vst2::VstSpeakerArrangement* plugInput = nullptr;
    gs::vst2::VstSpeakerArrangement* plugOutput = nullptr;
    std::int32_t editorWidth = 1200;
    std::int32_t editorHeight = 600;
    bool surroundAware = false;
    std::int32_t renderModeDirty = 0;
    std::int32_t pinConnected[32] = {};
    bool isInstrument = false;
    double creationTime = 0.0;                 // seconds on the monotonic clock
    std::unique_ptr<GS_AudioMan> engine;
    std::int32_t keyParamIndex = 0;
    std::uint8_t keyState[16] = {};
    void* nksChunkBuffer = nullptr;            // GS_MemoryRecord block, GS_VST_Edit's
};

// Seconds on the clock the project-load rule measures with. [any thread]
double gsVstNow() noexcept;

// The arrangement type code of a bus of `channels` channels. [any thread]
gs::vst2::VstInt32 vstArrangementType(std::int32_t channels);
