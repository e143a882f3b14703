#pragma once
// The effect side of the VST 2 interface as a pair of base classes: AudioEffect owns the
// plug-in record handed to the host and turns the host's opcodes into calls of virtual
// operations; AudioEffectX adds the later opcodes and the calls an effect makes on its host.
// AEffEditor is the base of an effect's editor.
//
// Every call from the host enters through the record's functions, which catch whatever an
// operation throws: nothing unwinds into a host. A caught failure goes to handleCallFailure.
//
// THREADS: the host's dispatcher calls, parameter texts, programs, chunks, pins, editor and
// state calls come on the host's main thread; processReplacing, process and processEvents on
// its audio thread; setParameter and getParameter on either. Each operation below says which.

#include "platform/vst2/VstInterface.h"

namespace gs::vst2 {

class AudioEffect;

class AEffEditor {
public:
    // An editor of `effect`, closed. [main thread]
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor();
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Hands out the editor's rectangle. [main thread]
    virtual bool getRect(ERect** rect);
    // Opens in the host's window `window`; the base knows no window and refuses. [main thread]
    virtual bool open(void* window);
    virtual void close();
    virtual bool isOpen();
    virtual void idle();
    // A key pressed or released while the editor has the host window's focus; true when the
    // editor took it (the host then does not). The base takes none. [main thread]
    virtual bool onKeyDown(VstKeyCode& key);
    virtual bool onKeyUp(VstKeyCode& key);
    // A wheel step over the editor; true when taken. The base takes none. [main thread]
    virtual bool onWheel(float distance);
    // How knobs follow the mouse (the host's choice); true when taken. [main thread]
    virtual bool setKnobMode(VstInt32 mode);

    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect;
    ERect rect{};
};

class AudioEffect {
public:
    // The record is filled for `programs` programs and `parameters` parameters: sample rate
    // 44100, block size 1024, one input, two outputs, a placeholder unique id. [main thread]
    AudioEffect(audioMasterCallback host, VstInt32 programs, VstInt32 parameters);
    // Deletes the editor when one is still attached. [main thread]
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // One host call through the record's dispatcher; opcodes this class does not know answer
    // 0. Closing deletes the effect. [main thread]
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    // [main thread]
    virtual void open();
    virtual void close();
    virtual void suspend();
    virtual void resume();
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(VstInt32 size);
    // [audio thread]
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 frames) noexcept = 0;
    // The old accumulating call; the base does nothing. [audio thread]
    virtual void process(float** inputs, float** outputs, VstInt32 frames) noexcept;
    // [main thread or audio thread]
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // [main thread]
    virtual void setProgram(VstInt32 program);
    virtual VstInt32 getProgram();
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);
    virtual VstInt32 getChunk(void** data, bool isPreset);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset);
    virtual bool canParameterBeAutomated(VstInt32 index);
    virtual VstInt32 getVstVersion();

    // An operation threw `what` (null when it was not a standard exception) while serving
    // `opcode` (-1 for setParameter, -2 for getParameter); the call answered 0. The base writes
    // one line to standard error. [the calling thread]
    virtual void handleCallFailure(VstInt32 opcode, const char* what) noexcept;

    // --- the record and the settings the host reads from it [main thread] ---
    AEffect* getAeffect() { return &cEffect; }
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    void setNumParams(VstInt32 parameters);
    void setInitialDelay(VstInt32 samples) { cEffect.initialDelay = samples; }
    void canProcessReplacing(bool state = true) { setFlag(kFlagCanReplacing, state); }
    void programsAreChunks(bool state = true) { setFlag(kFlagProgramChunks, state); }
    // Attaches `newEditor` (owned from now on) and sets the has-editor flag; null detaches.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() const { return editor; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }
    audioMasterCallback getHostCallback() const { return audioMaster; }

    // The host callback with this effect's record; 0 without a host. [the calling thread]
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;
    // Asks the host to read names and values again. [main thread]
    bool updateDisplay();
    // Sets parameter `index` to `value` (0..1) as the user's own change: setParameter, then the
    // host's automation hears of it. [main thread]
    virtual void setParameterAutomated(VstInt32 index, float value);

protected:
    void setFlag(VstInt32 flag, bool state);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    AEffect cEffect{};
};

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback host, VstInt32 programs, VstInt32 parameters);
    ~AudioEffectX() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // [audio thread]
    virtual VstInt32 processEvents(VstEvents* events) noexcept;
    // [main thread] The host's pointers reach these as they came, null included: an override
    // writes nothing through a null one.
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output);
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output);
    virtual VstInt32 startProcess();
    virtual VstInt32 stopProcess();
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion();
    virtual VstIntPtr vendorSpecific(VstInt32 code, VstIntPtr value, void* ptr, float opt);
    virtual VstInt32 canDo(char* text);
    virtual VstInt32 getPlugCategory();
    virtual VstInt32 getNextShellPlugin(char* name);
    virtual VstInt32 getGetTailSize();
    // The host connected or disconnected pin `index`. [main thread]
    virtual void inputConnected(VstInt32 index, VstInt32 state);
    virtual void outputConnected(VstInt32 index, VstInt32 state);

    // --- settings and host calls ---
    void isSynth(bool state = true) { setFlag(kFlagIsSynth, state); }
    void noTail(bool state = true) { setFlag(kFlagNoSoundInStop, state); }
    // The host's transport for the fields asked by `filter`, or null. [audio thread]
    VstTimeInfo* getTimeInfo(VstInt32 filter) const noexcept;
    // [audio thread or main thread]
    VstInt32 getCurrentProcessLevel() const noexcept;
    // The host's product name into `text` (64 bytes); false when the host gives none.
    // [main thread]
    bool getHostProductString(char* text) const;
    // Whether the host can do `text`: the host's answer. [main thread; NKS notifications on the
    // engine's thread]
    VstInt32 canHostDo(const char* text) const;
    VstIntPtr hostVendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) const;
    // Asks the host for MIDI events. [main thread]
    bool wantEvents(VstInt32 filter = 1);
    // Tells the host that channel counts or latency changed. [main thread]
    bool ioChanged();
    // Asks the host to size the editor's window to `width` × `height`; false when it refuses.
    // [main thread]
    bool sizeWindow(VstInt32 width, VstInt32 height);
    // The user grabs, respectively lets go of, parameter `index` (an edit gesture around its
    // automated changes); false when the host does not take gestures. [main thread]
    bool beginEdit(VstInt32 index);
    bool endEdit(VstInt32 index);

    // A new arrangement of `channels` channels, zeroed, replacing (and freeing) `*arrangement`.
    // False for a negative count. [main thread]
    static bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 channels);
    // Frees `*arrangement` and clears the pointer. [main thread]
    static bool deallocateArrangement(VstSpeakerArrangement** arrangement);
    // `*to` becomes a copy of `from` (type, count and speakers). [main thread]
    static bool matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from);
};

}  // namespace gs::vst2
