#pragma once
// The elements of a unit and the scopes that hold them.
//
// Every element keeps a parameter store (id -> value) and an optional name. Input and output
// elements also have a stream format (always 32-bit float, non-interleaved: one buffer per
// channel) and buffers: their own, allocated for the unit's maximum frames when the unit is
// initialised, or for an output the host's buffers of the current render call. An input is
// active when the host feeds it through a render callback; pulling it calls the callback
// with a list of the element's buffers (or a list the caller gives).
//
// THREADS: parameters, names, formats and callbacks change on the main thread; buffers are
// allocated there (initialisation, format changes) and only used on the render thread,
// which allocates nothing.

#include "platform/au/AudioUnitTypes.h"

#include <memory>
#include <utility>
#include <vector>

namespace gs::auk {

class AUBase;

// An audio buffer list of a fixed number of buffers, in storage of its own.
class BufferListStorage {
public:
    BufferListStorage() = default;
    // [main thread: allocates]
    void resize(UInt32 buffers);
    AudioBufferList& list() noexcept { return *reinterpret_cast<AudioBufferList*>(bytes_.data()); }
    const AudioBufferList& list() const noexcept { return *reinterpret_cast<const AudioBufferList*>(bytes_.data()); }
    UInt32 capacity() const noexcept { return capacity_; }

private:
    std::vector<std::max_align_t> bytes_ = std::vector<std::max_align_t>(1 + sizeof(AudioBufferList) / sizeof(std::max_align_t));
    UInt32 capacity_ = 1;
};

class AUElement {
public:
    explicit AUElement(AUBase& audioUnit);
    virtual ~AUElement();
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    AUBase& GetAudioUnit() const noexcept { return mAudioUnit; }

    // --- parameters [any thread; SetParameter of a new id allocates] ------------------------
    bool HasParameter(AudioUnitParameterID id) const noexcept;
    // The stored value; throws kAudioUnitErr_InvalidParameter for an id never set.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;
    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);
    UInt32 GetNumberOfParameters() const noexcept { return static_cast<UInt32>(mParameters.size()); }
    // The ids in ascending order into `list` (room for GetNumberOfParameters entries).
    void GetParameterList(AudioUnitParameterID* list) const noexcept;

    // --- name [main thread] ------------------------------------------------------------------
    bool HasName() const noexcept { return mName != nullptr; }
    // Lent; null without a name.
    CFStringRef GetName() const noexcept { return mName; }
    // Retains the new name (null removes it).
    void SetName(CFStringRef name);

private:
    AUBase& mAudioUnit;
    std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> mParameters;  // sorted by id
    CFStringRef mName = nullptr;
};

class AUIOElement : public AUElement {
public:
    explicit AUIOElement(AUBase& audioUnit);
    ~AUIOElement() override;

    const AudioStreamBasicDescription& GetStreamFormat() const noexcept { return mStreamFormat; }
    // Takes a canonical format; re-allocates the element's buffers when they exist.
    // kAudioUnitErr_FormatNotSupported for any other format or for more than 64 channels.
    // [main thread]
    virtual OSStatus SetStreamFormat(const AudioStreamBasicDescription& format);
    UInt32 NumberChannels() const noexcept { return mStreamFormat.mChannelsPerFrame; }

    // Own buffers for `maxFrames` frames per channel (none for 0 channels). [main thread]
    void AllocateBuffer(UInt32 maxFrames);
    void DeallocateBuffer();
    bool HasOwnBuffers() const noexcept { return mOwnBuffers; }

    // The element's own buffers, sized for `frames` frames, as the current list; throws
    // kAudioUnitErr_InvalidPropertyValue when the element has no own buffers and
    // kAudioUnitErr_TooManyFramesToProcess beyond the allocated frames. [render thread]
    AudioBufferList& PrepareBuffer(UInt32 frames);
    // Uses the buffers of `list` (its pointers are copied, not its data) for this call; throws
    // kAudio_ParamError when the list's buffer count is not the element's channel count.
    // [render thread]
    void SetBufferList(const AudioBufferList& list);
    // The current list: the last prepared or set one. [render thread]
    AudioBufferList& GetBufferList() noexcept { return mCurrent.list(); }
    bool IsBufferListValid() const noexcept { return mCurrentValid; }

private:
    AudioStreamBasicDescription mStreamFormat;
    std::vector<float> mStorage;         // channel-major, mAllocatedFrames floats per channel
    UInt32 mAllocatedFrames = 0;
    bool mOwnBuffers = false;
    BufferListStorage mCurrent;
    bool mCurrentValid = false;
};

class AUInputElement : public AUIOElement {
public:
    explicit AUInputElement(AUBase& audioUnit);

    // [main thread]
    void SetInputCallback(AURenderCallback proc, void* refCon) noexcept;
    bool IsCallback() const noexcept { return mCallback.inputProc != nullptr; }
    // Connected or fed by a callback; the kit has no connections, so: fed by a callback.
    bool IsActive() const noexcept { return IsCallback(); }

    // Pulls `frames` frames into the element's own buffers (the current list);
    // kAudioUnitErr_NoConnection when inactive, else the callback's answer. [render thread]
    OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                       AudioUnitElement element, UInt32 frames);
    // The same into the buffers of `list`, which becomes the current list. [render thread]
    OSStatus PullInputWithBufferList(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                                     AudioUnitElement element, UInt32 frames, AudioBufferList& list);

private:
    AURenderCallbackStruct mCallback{};
};

class AUOutputElement : public AUIOElement {
public:
    explicit AUOutputElement(AUBase& audioUnit);
};

class AUScope {
public:
    AUScope(AUBase& audioUnit, AudioUnitScope scope) noexcept : mAudioUnit(audioUnit), mScope(scope) {}

    AudioUnitScope GetScope() const noexcept { return mScope; }
    UInt32 GetNumberOfElements() const noexcept { return static_cast<UInt32>(mElements.size()); }
    // Null when missing.
    AUElement* GetElement(UInt32 index) const noexcept;
    AUIOElement* GetIOElement(UInt32 index) const noexcept;
    // Throws kAudioUnitErr_InvalidElement when missing.
    AUElement* SafeGetElement(UInt32 index) const;

    // Grows or shrinks to `count` elements of the scope's kind (global: 1 at most).
    // [main thread]
    void SetNumberOfElements(UInt32 count);

    // Element names: a dictionary of element index texts ("0", "1", ...) to names. Restore
    // names every element that the dictionary names and leaves the others; entries that are
    // not strings, or name no element, are skipped. Save answers null when no element has a
    // name. [main thread]
    void RestoreElementNames(CFDictionaryRef names);
    gs::plat::CFMutableDictionaryRef CopyElementNames() const;

private:
    AUBase& mAudioUnit;
    AudioUnitScope mScope;
    std::vector<std::unique_ptr<AUElement>> mElements;
};

}  // namespace gs::auk
