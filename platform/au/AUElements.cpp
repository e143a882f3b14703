/*
 * Keeps the per-element state of a unit: parameter values in a vector sorted by id, and an
 * optional retained name. Input and output elements also keep a stream format, an owned contiguous
 * sample block, and a reusable buffer list that points into that block or at buffers a caller
 * supplies. AUScope owns its elements by index, builds the kind its scope needs, and maps element
 * names to and from a dictionary keyed by decimal index. Render code prepares or sets the buffer
 * list, and PullInput or PullInputWithBufferList hands it to the element's render callback. Format
 * changes and buffer reallocation mark the list invalid until it is prepared or set again.
 */
#include "platform/au/AUElements.h"

#include "platform/au/AUBase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace gs::auk {

// --- BufferListStorage ------------------------------------------------------------------------

void BufferListStorage::resize(UInt32 buffers)
{
    const std::size_t bytes = audioBufferListSize(buffers);
    // The byte count is rounded up to whole max_align_t blocks, so the list inside is suitably
    // aligned.
    bytes_.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), std::max_align_t{});
    // The reported capacity is at least 1, and the list starts empty until it is prepared or set.
    capacity_ = std::max<UInt32>(buffers, 1);
    list().mNumberBuffers = 0;
}

// --- AUElement --------------------------------------------------------------------------------

AUElement::AUElement(AUBase& audioUnit) : mAudioUnit(audioUnit) {}

AUElement::~AUElement()
{
    // This releases the reference that SetName retained.
    gs::plat::CFRelease(mName);
}

bool AUElement::HasParameter(AudioUnitParameterID id) const noexcept
{
    // A binary search works because SetParameter only ever inserts at the lower bound, which keeps
    // ids sorted and unique.
    const auto found = std::lower_bound(mParameters.begin(), mParameters.end(), id,
                                        [](const auto& entry, AudioUnitParameterID key) { return entry.first < key; });
    return found != mParameters.end() && found->first == id;
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID id) const
{
    const auto found = std::lower_bound(mParameters.begin(), mParameters.end(), id,
                                        [](const auto& entry, AudioUnitParameterID key) { return entry.first < key; });
    // An id that was never set throws rather than reading as 0.
    if (found == mParameters.end() || found->first != id) throw CAXException(kAudioUnitErr_InvalidParameter);
    return found->second;
}

void AUElement::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value)
{
    const auto found = std::lower_bound(mParameters.begin(), mParameters.end(), id,
                                        [](const auto& entry, AudioUnitParameterID key) { return entry.first < key; });
    if (found != mParameters.end() && found->first == id) {
        found->second = value;
    } else {
        // Inserting at the lower bound keeps the order: with ids 1 and 5, id 3 lands between them.
        mParameters.insert(found, {id, value});
    }
}

void AUElement::GetParameterList(AudioUnitParameterID* list) const noexcept
{
    if (list == nullptr) return;
    // The ids are written in ascending order, and `list` must have room for one per parameter.
    for (const auto& [id, value] : mParameters) *list++ = id;
}

void AUElement::SetName(CFStringRef name)
{
    // Retaining before releasing keeps the name alive when it is set to the one already held.
    gs::plat::CFRetain(name);
    gs::plat::CFRelease(mName);
    mName = name;
}

// --- AUIOElement ------------------------------------------------------------------------------

AUIOElement::AUIOElement(AUBase& audioUnit)
    : AUElement(audioUnit), mStreamFormat(canonicalStreamFormat(kAUDefaultSampleRate, 2))
{
    // The default is a canonical stereo format at kAUDefaultSampleRate, so the list is sized for 2
    // buffers.
    mCurrent.resize(mStreamFormat.mChannelsPerFrame);
}

AUIOElement::~AUIOElement() = default;

OSStatus AUIOElement::SetStreamFormat(const AudioStreamBasicDescription& format)
{
    if (!IsCanonicalStreamFormat(format)) return kAudioUnitErr_FormatNotSupported;
    // The check is computed before the format is overwritten. Only owned buffers whose channel
    // count changes need reallocation, and it reuses the previous frame capacity.
    const bool reallocate = mOwnBuffers && format.mChannelsPerFrame != mStreamFormat.mChannelsPerFrame;
    mStreamFormat = format;
    mCurrent.resize(format.mChannelsPerFrame);
    mCurrentValid = false;
    if (reallocate) AllocateBuffer(mAllocatedFrames);
    return noErr;
}

void AUIOElement::AllocateBuffer(UInt32 maxFrames)
{
    // The block is channel-major: channel c starts at c × maxFrames. For 2 channels and 512 frames
    // there are 1024 floats, and channel 1 starts at offset 512.
    mStorage.assign(static_cast<std::size_t>(NumberChannels()) * maxFrames, 0.0f);
    mAllocatedFrames = maxFrames;
    mOwnBuffers = true;
    mCurrent.resize(NumberChannels());
    mCurrentValid = false;
}

void AUIOElement::DeallocateBuffer()
{
    mStorage.clear();
    mStorage.shrink_to_fit();
    mAllocatedFrames = 0;
    // After this, PrepareBuffer throws until AllocateBuffer runs again.
    mOwnBuffers = false;
    mCurrentValid = false;
}

AudioBufferList& AUIOElement::PrepareBuffer(UInt32 frames)
{
    if (!mOwnBuffers) throw CAXException(kAudioUnitErr_InvalidPropertyValue, "PrepareBuffer");
    if (frames > mAllocatedFrames) throw CAXException(kAudioUnitErr_TooManyFramesToProcess, "PrepareBuffer");
    AudioBufferList& list = mCurrent.list();
    // The buffer count is clamped to the list's capacity so it never writes past the storage.
    const UInt32 channels = std::min(NumberChannels(), mCurrent.capacity());
    list.mNumberBuffers = channels;
    for (UInt32 c = 0; c < channels; ++c) {
        list.mBuffers[c].mNumberChannels = 1;
        // Each buffer is mono, and its byte size follows the request: 256 frames give 1024 bytes,
        // even when more frames are allocated.
        list.mBuffers[c].mDataByteSize = frames * sizeof(Float32);
        list.mBuffers[c].mData = mStorage.data() + static_cast<std::size_t>(c) * mAllocatedFrames;
    }
    mCurrentValid = true;
    return list;
}

void AUIOElement::SetBufferList(const AudioBufferList& source)
{
    // The source must have one buffer per channel and fit the list's capacity. Only the pointers
    // and sizes are copied, never the samples.
    if (source.mNumberBuffers != NumberChannels() || source.mNumberBuffers > mCurrent.capacity()) {
        throw CAXException(kAudio_ParamError, "SetBufferList");
    }
    AudioBufferList& list = mCurrent.list();
    // Passing the element's own list is allowed and copies nothing.
    if (&list != &source) {
        list.mNumberBuffers = source.mNumberBuffers;
        for (UInt32 b = 0; b < source.mNumberBuffers; ++b) list.mBuffers[b] = source.mBuffers[b];
    }
    mCurrentValid = true;
}

// --- AUInputElement ---------------------------------------------------------------------------

AUInputElement::AUInputElement(AUBase& audioUnit) : AUIOElement(audioUnit) {}

void AUInputElement::SetInputCallback(AURenderCallback proc, void* refCon) noexcept
{
    mCallback.inputProc = proc;
    mCallback.inputProcRefCon = refCon;
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& timeStamp,
                                   AudioUnitElement element, UInt32 frames)
{
    if (!IsActive()) return kAudioUnitErr_NoConnection;
    AudioBufferList& list = PrepareBuffer(frames);
    // The callback fills this element's own block, or points the list at its own buffers.
    return mCallback.inputProc(mCallback.inputProcRefCon, &ioActionFlags, &timeStamp, element, frames, &list);
}

OSStatus AUInputElement::PullInputWithBufferList(AudioUnitRenderActionFlags& ioActionFlags,
                                                 const AudioTimeStamp& timeStamp, AudioUnitElement element,
                                                 UInt32 frames, AudioBufferList& list)
{
    if (!IsActive()) return kAudioUnitErr_NoConnection;
    // The callback sees a copy of the pointers, so a callback that hands its own buffers
    // leaves `list` as it was.
    SetBufferList(list);
    AudioBufferList& current = GetBufferList();
    // Byte sizes follow the requested frame count rather than whatever the supplied list held.
    for (UInt32 b = 0; b < current.mNumberBuffers; ++b) current.mBuffers[b].mDataByteSize = frames * sizeof(Float32);
    return mCallback.inputProc(mCallback.inputProcRefCon, &ioActionFlags, &timeStamp, element, frames, &current);
}

// --- AUOutputElement --------------------------------------------------------------------------

AUOutputElement::AUOutputElement(AUBase& audioUnit) : AUIOElement(audioUnit) {}

// --- AUScope ----------------------------------------------------------------------------------

AUElement* AUScope::GetElement(UInt32 index) const noexcept
{
    // An index out of range gives null, not an exception.
    return index < mElements.size() ? mElements[index].get() : nullptr;
}

AUIOElement* AUScope::GetIOElement(UInt32 index) const noexcept
{
    // Only input and output scopes build AUIOElements in SetNumberOfElements, which makes the cast
    // valid for them alone.
    if (mScope != kAudioUnitScope_Input && mScope != kAudioUnitScope_Output) return nullptr;
    return static_cast<AUIOElement*>(GetElement(index));
}

AUElement* AUScope::SafeGetElement(UInt32 index) const
{
    AUElement* element = GetElement(index);
    if (element == nullptr) throw CAXException(kAudioUnitErr_InvalidElement, "GetElement");
    return element;
}

void AUScope::SetNumberOfElements(UInt32 count)
{
    // The global scope holds at most one element; shrinking destroys elements from the end.
    if (mScope == kAudioUnitScope_Global) count = std::min<UInt32>(count, 1);
    while (mElements.size() > count) mElements.pop_back();
    while (mElements.size() < count) {
        switch (mScope) {
        case kAudioUnitScope_Input: mElements.push_back(std::make_unique<AUInputElement>(mAudioUnit)); break;
        case kAudioUnitScope_Output: mElements.push_back(std::make_unique<AUOutputElement>(mAudioUnit)); break;
        default: mElements.push_back(std::make_unique<AUElement>(mAudioUnit)); break;
        }
    }
}

void AUScope::RestoreElementNames(CFDictionaryRef names)
{
    if (names == nullptr) return;
    for (const auto& [key, value] : names->entries) {
        const CFStringRef keyText = gs::plat::asCFString(key);
        const CFStringRef name = gs::plat::asCFString(value);
        if (keyText == nullptr || name == nullptr) continue;
        const std::string& text = keyText->text();
        UInt32 index = 0;
        // The whole key must be a decimal index, so "3" names element 3. Keys such as "3x", " 3"
        // or non-strings are skipped, as is an index with no element.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
        if (error != std::errc() || end != text.data() + text.size()) continue;
        if (AUElement* element = GetElement(index)) element->SetName(name);
    }
}

gs::plat::CFMutableDictionaryRef AUScope::CopyElementNames() const
{
    // The dictionary is created only when some element has a name, so null means that none do. The
    // caller receives the created dictionary.
    gs::plat::CFMutableDictionaryRef names = nullptr;
    for (std::size_t index = 0; index < mElements.size(); ++index) {
        const CFStringRef name = mElements[index]->GetName();
        if (name == nullptr) continue;
        if (names == nullptr) names = gs::plat::CFDictionaryCreateMutable();
        const CFStringRef key = gs::plat::CFStringCreateWithCString(std::to_string(index).c_str(),
                                                                    gs::plat::kCFStringEncodingUTF8);
        gs::plat::CFDictionarySetValue(names, key, name);
        // The key is released once stored, balancing its creation here.
        gs::plat::CFRelease(key);
    }
    return names;
}

}  // namespace gs::auk
