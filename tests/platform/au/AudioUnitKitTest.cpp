// The Audio Unit kit on a small test effect: the plug-in record and its method lookup, the
// status of exceptions, the channel rule, elements and scopes, the property dispatch (sizes,
// short buffers, listeners), the kit's own state dictionary, and rendering with in-place
// processing and bypass.

#include "platform/au/AUMIDIBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace gs::auk {
namespace {

using namespace gs::plat;

// Doubles its input; remembers the notes it is handed.
class KitEffect : public AUMIDIEffectBase {
public:
    // Takes the instance that Open passes through constructKitEffect, and GetComponentDescription
    // later reports the description stored in that instance.
    explicit KitEffect(AudioComponentInstance instance) : AUMIDIEffectBase(instance)
    {
        // Builds the elements at once, because the tests call GetInput(0), GetOutput(0) and
        // GlobalElement() straight after construction, and those lookups need elements to return.
        CreateElements();
    }
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override
    {
        // Static, so the pointer handed out through outInfo stays valid after the call returns. It
        // allows only mono to mono and stereo to stereo.
        static const AUChannelInfo table[] = {{1, 1}, {2, 2}};
        // A caller that wants only the row count passes null.
        if (outInfo != nullptr) *outInfo = table;
        return 2;
    }
    // Writes twice each input sample. When rendering in place, both lists share memory; this is
    // fine because each sample is read before it is written.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& in, AudioBufferList& out,
                                UInt32 frames) override
    {
        // The input is indexed by the output's buffer number, so the input list needs at least as
        // many buffers as the output list.
        for (UInt32 b = 0; b < out.mNumberBuffers; ++b) {
            const auto* from = static_cast<const float*>(in.mBuffers[b].mData);
            auto* to = static_cast<float*>(out.mBuffers[b].mData);
            for (UInt32 k = 0; k < frames; ++k) to[k] = 2.0f * from[k];
        }
        return noErr;
    }
    OSStatus HandleNoteOn(UInt8 channel, UInt8 key, UInt8 velocity, UInt32) override
    {
        // Packs the event into one number: channel times 1000, key times 10, and 1 for a nonzero
        // velocity. Channel 3, key 60, velocity 100 gives 3000 + 600 + 1 = 3601.
        notes.push_back(channel * 1000 + key * 10 + (velocity > 0 ? 1 : 0));
        return noErr;
    }
    std::vector<int> notes;
};

// Builds the unit in memory supplied by the plug-in record, whose size and alignment come from the
// UnitClass below.
ComponentBase* constructKitEffect(void* memory, AudioComponentInstance instance)
{
    return new (memory) KitEffect(instance);
}

// The two classes share one constructor and differ only in kind. The kind decides what Lookup
// offers: the MIDI event selector only for the MIDI effect, render for both.
const UnitClass kMIDIEffectClass{UnitKind::MIDIEffect, sizeof(KitEffect), alignof(KitEffect), &constructKitEffect};
const UnitClass kEffectClass{UnitKind::Effect, sizeof(KitEffect), alignof(KitEffect), &constructKitEffect};

// The subtype "test" set here is what each unit reports, and RestoreState compares saved state
// against it.
OpaqueAudioComponentInstance testInstance()
{
    OpaqueAudioComponentInstance instance{};
    instance.description = {fourCharCode("aumf"), fourCharCode("test"), fourCharCode("Demo"), 0, 0};
    return instance;
}

TEST(AudioUnitKitTest, ExceptionsBecomeStatuses)
{
    // Each row: what is thrown -> the status a host receives.
    const std::pair<void (*)(), OSStatus> cases[] = {
        {[] { throw CAXException(kAudioUnitErr_InvalidElement); }, kAudioUnitErr_InvalidElement},
        {[] { throw std::bad_alloc(); }, kAudio_MemFullError},
        {[] { throw 42; }, 42},
        {[] { throw static_cast<short>(-7); }, -7},
        {[] { throw std::runtime_error("x"); }, -1},
        {[] { ThrowIfError(kAudioUnitErr_Initialized, "test"); }, kAudioUnitErr_Initialized},
    };
    // Each thrower runs inside try, so StatusOfCurrentException is called in a catch block where
    // the exception in flight can be examined. A CAXException keeps its code, bad_alloc becomes a
    // memory error, a thrown int or short is the status itself, and any other std::exception gives
    // -1.
    for (const auto& [raise, status] : cases) {
        OSStatus caught = noErr;
        try {
            raise();
        } catch (...) {
            caught = StatusOfCurrentException();
        }
        EXPECT_EQ(caught, status);
    }
    EXPECT_NO_THROW(ThrowIfError(noErr, "test"));
}

TEST(AudioUnitKitTest, ChannelPairRule)
{
    // A row of -1 and -2 accepts any counts, so 5 -> 9 passes.
    const AUChannelInfo anything[] = {{-1, -2}};
    // -1 on both sides demands equal counts: 3 -> 3 passes, 3 -> 4 fails.
    const AUChannelInfo equal[] = {{-1, -1}};
    // {2, -1} lets two inputs feed any output count, so 2 -> 7 passes, while 1 -> 1 matches
    // neither row.
    const AUChannelInfo fixed[] = {{1, 2}, {2, -1}};
    // Each row: table, inputs, outputs -> supported.
    struct Case {
        const AUChannelInfo* table;
        UInt32 count;
        SInt16 inputs;
        SInt16 outputs;
        bool supported;
    };
    // With no table the rule still accepts 2 -> 2, but refuses 0 -> 0 and 1 -> 2.
    const Case cases[] = {
        {anything, 1, 5, 9, true},  {equal, 1, 3, 3, true},     {equal, 1, 3, 4, false},
        {fixed, 2, 1, 2, true},     {fixed, 2, 2, 7, true},     {fixed, 2, 1, 1, false},
        {nullptr, 0, 2, 2, true},   {nullptr, 0, 0, 0, false},  {nullptr, 0, 1, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelPairSupported(c.table, c.count, c.inputs, c.outputs), c.supported)
            << c.inputs << " -> " << c.outputs;
    }
}

TEST(AudioUnitKitTest, PlugInRecordsOfferTheSelectorsOfTheirKind)
{
    OpaqueAudioComponentInstance instance = testInstance();
    // The record exists before any unit: UnitOfPlugInRecord stays null until Open constructs a
    // KitEffect inside it.
    AudioComponentPlugInInterface* record = NewPlugInRecord(kMIDIEffectClass);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(UnitOfPlugInRecord(record), nullptr);
    // Before Open every method answers kAudio_ParamError.
    const auto initialize = reinterpret_cast<AudioUnitInitializeProc>(record->Lookup(kAudioUnitInitializeSelect));
    ASSERT_NE(initialize, nullptr);
    EXPECT_EQ(initialize(record), kAudio_ParamError);
    ASSERT_EQ(record->Open(record, &instance), noErr);
    auto* unit = dynamic_cast<KitEffect*>(UnitOfPlugInRecord(record));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetComponentDescription().componentSubType, fourCharCode("test"));

    const auto midi = reinterpret_cast<MusicDeviceMIDIEventProc>(record->Lookup(kMusicDeviceMIDIEventSelect));
    ASSERT_NE(midi, nullptr);
    // 0x93 is a MIDI note-on status for channel 3. The dispatch splits it, so HandleNoteOn sees
    // channel 3, key 60 and velocity 100.
    EXPECT_EQ(midi(record, 0x93, 60, 100, 0), noErr);
    // A velocity of 0 still reaches HandleNoteOn and is recorded as 3000 + 610 + 0 = 3610.
    EXPECT_EQ(midi(record, 0x93, 61, 0, 0), noErr);
    EXPECT_EQ(unit->notes, (std::vector<int>{3601, 3610}));
    // A MIDI effect offers the MIDI event selector but not start note. An unknown selector such as
    // 99 gives null.
    EXPECT_EQ(record->Lookup(kMusicDeviceStartNoteSelect), nullptr);
    EXPECT_EQ(record->Lookup(99), nullptr);

    // Fast dispatch hands out the MIDI function of a MIDI effect.
    void* function = nullptr;
    // The selector travels in the element argument, and the size must be that of one pointer.
    UInt32 size = sizeof function;
    EXPECT_EQ(unit->DispatchGetProperty(kAudioUnitProperty_FastDispatch, kAudioUnitScope_Global,
                                        kMusicDeviceMIDIEventSelect, &function, &size),
              noErr);
    EXPECT_NE(function, nullptr);
    EXPECT_EQ(record->Close(record), noErr);

    AudioComponentPlugInInterface* plain = NewPlugInRecord(kEffectClass);
    EXPECT_EQ(plain->Lookup(kMusicDeviceMIDIEventSelect), nullptr);
    EXPECT_NE(plain->Lookup(kAudioUnitRenderSelect), nullptr);
    // Close must succeed even though no unit was ever built in this record.
    EXPECT_EQ(plain->Close(plain), noErr);  // never opened

    // Without a host that offers it, AUParameterSet has nowhere to go.
    const AudioUnitParameter parameter{&instance, 0, kAudioUnitScope_Global, 0};
    // With the first two arguments null, the call fails with kAudio_ParamError whether or not a
    // parameter is given.
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 1.0f, 0), kAudio_ParamError);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, nullptr, 1.0f, 0), kAudio_ParamError);
}

TEST(AudioUnitKitTest, ElementsScopesAndFormats)
{
    OpaqueAudioComponentInstance instance = testInstance();
    KitEffect unit(&instance);
    AUElement* global = unit.GlobalElement();
    // Setting an unknown id adds it. Setting 9 again only replaces its value, so the count is two.
    global->SetParameter(9, 0.5f);
    global->SetParameter(2, 0.25f);
    global->SetParameter(9, 0.75f);
    ASSERT_EQ(global->GetNumberOfParameters(), 2u);
    AudioUnitParameterID ids[2] = {};
    // Ids come out in ascending order, 2 before 9, although 9 was added first. The array must hold
    // GetNumberOfParameters() entries.
    global->GetParameterList(ids);
    EXPECT_EQ(ids[0], 2u);
    EXPECT_EQ(ids[1], 9u);
    EXPECT_EQ(global->GetParameter(9), 0.75f);
    // A parameter that was never set throws instead of reading as a default.
    EXPECT_THROW(global->GetParameter(3), CAXException);
    EXPECT_THROW(unit.GetInput(1), CAXException);
    EXPECT_THROW(unit.GetScope(7), CAXException);
    // Unlike GetInput and GetScope, which throw for the single input's index 1 and for scope 7,
    // GetElement returns null for a missing element.
    EXPECT_EQ(unit.GetElement(kAudioUnitScope_Output, 4), nullptr);

    AUIOElement* output = unit.GetOutput(0);
    // Each row: a change to the canonical format -> refused.
    const std::pair<const char*, void (*)(AudioStreamBasicDescription&)> refused[] = {
        {"interleaved", [](AudioStreamBasicDescription& f) { f.mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved; }},
        {"16 bits", [](AudioStreamBasicDescription& f) { f.mBitsPerChannel = 16; }},
        {"rate 0", [](AudioStreamBasicDescription& f) { f.mSampleRate = 0.0; }},
        {"65 channels", [](AudioStreamBasicDescription& f) { f.mChannelsPerFrame = 65; }},
        {"another format", [](AudioStreamBasicDescription& f) { f.mFormatID = fourCharCode("aac "); }},
    };
    // Each row starts from a fresh canonical stereo format, so exactly one field differs. The
    // refusal comes back as a status, not an exception.
    for (const auto& [what, spoil] : refused) {
        AudioStreamBasicDescription format = canonicalStreamFormat(48000.0, 2);
        spoil(format);
        EXPECT_EQ(output->SetStreamFormat(format), kAudioUnitErr_FormatNotSupported) << what;
    }
    EXPECT_THROW(output->PrepareBuffer(16), CAXException);  // no own buffers yet
    output->AllocateBuffer(32);
    // Two buffers, one for each channel of the default non-interleaved stereo format. A request
    // one frame past the 32 allocated then throws.
    EXPECT_EQ(output->PrepareBuffer(32).mNumberBuffers, 2u);
    EXPECT_THROW(output->PrepareBuffer(33), CAXException);
    AudioBufferList one{1, {{1, 64, nullptr}}};
    // One buffer cannot carry two non-interleaved channels.
    EXPECT_THROW(output->SetBufferList(one), CAXException);

    // Element names by index text; what names no element is skipped.
    const CFMutableDictionaryRef names = CFDictionaryCreateMutable();
    // Keys are element indices written as text. "0" names the only input, "1" and "3" name no
    // element, and "x" is not an index, so only input 0 gets a name.
    const CFStringRef main = CFStringCreateWithCString("Main", kCFStringEncodingUTF8);
    CFDictionarySetValue(names, CFSTR("0"), main);
    CFDictionarySetValue(names, CFSTR("3"), main);
    CFDictionarySetValue(names, CFSTR("x"), main);
    CFDictionarySetValue(names, CFSTR("1"), CFSTR("-"));
    unit.Inputs().RestoreElementNames(names);
    EXPECT_EQ(unit.GetInput(0)->GetName(), main);
    CFRelease(main);
    CFRelease(names);
    // Returns a new dictionary the caller must release. Even after the releases above it holds one
    // entry, for the single named input.
    const CFMutableDictionaryRef saved = unit.Inputs().CopyElementNames();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(CFDictionaryGetCount(saved), 1);
    CFRelease(saved);
    // With no named outputs the copy is null rather than an empty dictionary.
    EXPECT_EQ(unit.Outputs().CopyElementNames(), nullptr);
}

// refCon is the vector given at registration; each notified property id is appended to it.
void recordNotice(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement)
{
    static_cast<std::vector<AudioUnitPropertyID>*>(refCon)->push_back(id);
}

TEST(AudioUnitKitTest, PropertyDispatch)
{
    OpaqueAudioComponentInstance instance = testInstance();
    KitEffect unit(&instance);
    // Sizes without data; a short buffer receives what fits.
    UInt32 size = 0;
    // With null data the dispatch only reports the property's full size.
    ASSERT_EQ(unit.DispatchGetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, nullptr, &size), noErr);
    EXPECT_EQ(size, sizeof(AudioStreamBasicDescription));
    Float64 rate = 0.0;
    size = sizeof rate;
    // The 8-byte buffer holds exactly the first field of AudioStreamBasicDescription, the sample
    // rate. Size is set to the number of bytes actually written.
    ASSERT_EQ(unit.DispatchGetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &rate, &size), noErr);
    EXPECT_EQ(size, sizeof rate);
    EXPECT_EQ(rate, kAUDefaultSampleRate);
    EXPECT_EQ(unit.DispatchGetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &rate, nullptr),
              kAudio_ParamError);
    // Stream formats belong to inputs and outputs, so the global scope is refused. The unknown id
    // 4242 gives an invalid-property status.
    EXPECT_EQ(unit.DispatchGetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, &rate, &size),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(unit.DispatchGetProperty(4242, kAudioUnitScope_Global, 0, &rate, &size), kAudioUnitErr_InvalidProperty);

    // Listeners hear successful sets only, until removed.
    std::vector<AudioUnitPropertyID> heard;
    ASSERT_EQ(unit.AddPropertyListener(kAudioUnitProperty_MaximumFramesPerSlice, &recordNotice, &heard), noErr);
    const UInt32 frames = 512;
    EXPECT_EQ(unit.DispatchSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames, 4), noErr);
    const UInt32 none = 0;
    // The refused zero produces no notice, so heard keeps only the first set.
    EXPECT_EQ(unit.DispatchSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &none, 4),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(heard, std::vector<AudioUnitPropertyID>{kAudioUnitProperty_MaximumFramesPerSlice});
    // Removal names the same callback and refCon used to add it, so the set that follows goes
    // unheard.
    unit.RemovePropertyListener(kAudioUnitProperty_MaximumFramesPerSlice, &recordNotice, false, &heard);
    EXPECT_EQ(unit.DispatchSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames, 4), noErr);
    EXPECT_EQ(heard.size(), 1u);

    // Stream formats may not change while initialised, nor the frame maximum.
    ASSERT_EQ(unit.DoInitialize(), noErr);
    const AudioStreamBasicDescription mono = canonicalStreamFormat(48000.0, 1);
    EXPECT_EQ(unit.DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &mono, sizeof mono),
              kAudioUnitErr_PropertyNotWritable);
    EXPECT_EQ(unit.DispatchSetProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames, 4),
              kAudioUnitErr_Initialized);
    // Returns the unit to the uninitialised state, where formats may change again.
    unit.DoCleanup();
    // A pair the table does not offer fails initialisation.
    EXPECT_EQ(unit.DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &mono, sizeof mono), noErr);
    // The input keeps two channels, so the pair 2 -> 1 matches neither {1, 1} nor {2, 2}.
    // Initialisation is where this fails, not the earlier format set.
    EXPECT_EQ(unit.DoInitialize(), kAudioUnitErr_FormatNotSupported);
}

TEST(AudioUnitKitTest, TheKitsStateDictionary)
{
    OpaqueAudioComponentInstance instance = testInstance();
    KitEffect source(&instance);
    source.GlobalElement()->SetParameter(4, 0.125f);
    const CFStringRef name = CFStringCreateWithCString("Plate", kCFStringEncodingUTF8);
    // Preset number -1 marks a custom preset. The same string also names output 0 and is released
    // once both are set; the saved state still carries it.
    source.NewCustomPresetSet(AUPreset{-1, name});
    source.GetOutput(0)->SetName(name);
    CFRelease(name);
    CFPropertyListRef state = nullptr;
    // SaveState returns a new property list, which the caller owns and releases at the end.
    ASSERT_EQ(source.SaveState(&state), noErr);

    KitEffect target(&instance);
    ASSERT_EQ(target.RestoreState(state, false), noErr);
    EXPECT_EQ(target.GlobalElement()->GetParameter(4), 0.125f);
    EXPECT_EQ(asCFString(target.GetCurrentPreset().presetName)->text(), "Plate");
    ASSERT_NE(target.GetOutput(0)->GetName(), nullptr);
    EXPECT_EQ(target.GetOutput(0)->GetName()->text(), "Plate");

    OpaqueAudioComponentInstance other = testInstance();
    // Only the subtype differs, and that alone is enough for RestoreState to refuse the
    // dictionary.
    other.description.componentSubType = fourCharCode("tesu");
    KitEffect stranger(&other);
    EXPECT_EQ(stranger.RestoreState(state, false), kAudioUnitErr_InvalidPropertyValue);
    // The refusal applies nothing, so parameter 4 never appears.
    EXPECT_FALSE(stranger.GlobalElement()->HasParameter(4));
    CFRelease(state);
}

// Writes frame k as k into every buffer. After doubling, frame 7 reads 14, frame 3 reads 6 and
// frame 5 reads 10.
OSStatus rampInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* data)
{
    for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
        auto* samples = static_cast<float*>(data->mBuffers[b].mData);
        for (UInt32 k = 0; k < frames; ++k) samples[k] = static_cast<float>(k);
    }
    return noErr;
}

TEST(AudioUnitKitTest, RenderingInPlaceOwnBuffersAndBypass)
{
    OpaqueAudioComponentInstance instance = testInstance();
    KitEffect unit(&instance);
    const AURenderCallbackStruct callback{&rampInput, nullptr};
    ASSERT_EQ(unit.DispatchSetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                       sizeof callback),
              noErr);
    std::vector<float> left(8), right(8);
    // AudioBufferList ends in an array of varying length, so its size comes from
    // audioBufferListSize(2). max_align_t elements keep it aligned, and the extra element covers
    // the remainder of the division.
    std::vector<std::max_align_t> storage(audioBufferListSize(2) / sizeof(std::max_align_t) + 1);
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = 2;
    // One channel of 32 bytes per buffer, which is eight floats, matching the 8-frame renders.
    list->mBuffers[0] = {1, 32, left.data()};
    list->mBuffers[1] = {1, 32, right.data()};
    AudioTimeStamp timeStamp{};
    AudioUnitRenderActionFlags flags = 0;
    EXPECT_EQ(unit.DoRender(&flags, &timeStamp, 0, 8, list), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(unit.DoInitialize(), noErr);

    // In place: the input lands in the host's buffers and is processed there.
    ASSERT_EQ(unit.DoRender(&flags, &timeStamp, 0, 8, list), noErr);
    EXPECT_EQ(left[7], 14.0f);
    EXPECT_EQ(right[3], 6.0f);
    // Null data pointers: the unit's own buffers are handed out.
    list->mBuffers[0].mData = nullptr;
    // With both pointers null, the unit writes its own buffers into the list, filled with the
    // doubled ramp.
    list->mBuffers[1].mData = nullptr;
    ASSERT_EQ(unit.DoRender(&flags, &timeStamp, 0, 8, list), noErr);
    ASSERT_NE(list->mBuffers[0].mData, nullptr);
    EXPECT_EQ(static_cast<float*>(list->mBuffers[0].mData)[5], 10.0f);
    // Bypass copies the input.
    const UInt32 on = 1;
    // With bypass on, the input passes through undoubled.
    ASSERT_EQ(unit.DispatchSetProperty(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, 4), noErr);
    // The previous render swapped in the unit's pointers, so the host's buffers are put back
    // first.
    list->mBuffers[0].mData = left.data();
    list->mBuffers[1].mData = right.data();
    ASSERT_EQ(unit.DoRender(&flags, &timeStamp, 0, 8, list), noErr);
    EXPECT_EQ(left[7], 7.0f);

    // What the host's call gets wrong is refused.
    EXPECT_EQ(unit.DoRender(&flags, &timeStamp, 0, 2000, list), kAudioUnitErr_TooManyFramesToProcess);
    // Output element 1 does not exist. The call before it asked for more frames than the unit's
    // maximum.
    EXPECT_EQ(unit.DoRender(&flags, &timeStamp, 1, 8, list), kAudioUnitErr_InvalidElement);
    // 16 frames need 64 bytes per buffer, but each buffer declares 32.
    EXPECT_EQ(unit.DoRender(&flags, &timeStamp, 0, 16, list), kAudio_ParamError);  // buffers too small
    list->mNumberBuffers = 1;
    // One buffer cannot hold two non-interleaved channels.
    EXPECT_EQ(unit.DoRender(&flags, &timeStamp, 0, 8, list), kAudio_ParamError);
    OSStatus lastError = noErr;
    UInt32 size = sizeof lastError;
    ASSERT_EQ(unit.DispatchGetProperty(kAudioUnitProperty_LastRenderError, kAudioUnitScope_Global, 0, &lastError, &size), noErr);
    EXPECT_EQ(lastError, noErr);  // refusals before rendering are no render errors
}

}  // namespace
}  // namespace gs::auk
