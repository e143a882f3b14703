/*
 * Declares the fixed-layout records, integer aliases and constants shared by the Audio Unit
 * wrappers and the component entry. Every record is followed by a static_assert on its size, so a
 * change to a field type or the field order that shifts the layout stops the build instead of
 * silently changing what a host reads. Pointer fields take 8 bytes, and each record is padded to
 * the alignment of its widest member. canonicalStreamFormat and IsCanonicalStreamFormat build and
 * check the one stream format the units accept, and audioBufferListSize sizes buffer lists that
 * run past their declared single buffer.
 */
#pragma once
// The Audio Unit interface's types and numbers, as far as our Audio Unit wrappers and their
// test host use them. No Linux host speaks this interface, so the binary shape of the records
// is ours (natural alignment, 64-bit pointers); every id, selector, status code, scope,
// property, flag and unit value keeps the value the interface defines.
//
// Plain records and constants; any thread.

#include "platform/cf/CoreFoundation.h"
#include "platform/machine/FourCharCode.h"

#include <cstddef>
#include <cstdint>

namespace gs::auk {

using SInt16 = std::int16_t;
using UInt16 = std::uint16_t;
using SInt32 = std::int32_t;
using UInt32 = std::uint32_t;
using SInt64 = std::int64_t;
using UInt64 = std::uint64_t;
using UInt8 = std::uint8_t;
using Float32 = float;
using Float64 = double;
using Boolean = unsigned char;
using OSStatus = std::int32_t;
using OSType = std::uint32_t;

using gs::plat::CFArrayRef;
using gs::plat::CFDictionaryRef;
using gs::plat::CFPropertyListRef;
using gs::plat::CFStringRef;
using gs::plat::CFURLRef;

using AudioUnitPropertyID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitParameterID = UInt32;
using AudioUnitParameterValue = Float32;
using AudioUnitParameterUnit = UInt32;
using AudioUnitParameterOptions = UInt32;
using AudioUnitRenderActionFlags = UInt32;
using MusicDeviceInstrumentID = UInt32;
using MusicDeviceGroupID = UInt32;
using NoteInstanceID = UInt32;

// The interface's codes, first character in the high byte: fourCharCode("aumf").
using gs::plat::fourCharCode;

// --- status codes -----------------------------------------------------------------------------
inline constexpr OSStatus noErr = 0;
// noErr is zero and every failure code below it is negative. ComponentBase turns exceptions into
// these statuses, with std::bad_alloc becoming kAudio_MemFullError.
inline constexpr OSStatus kAudio_UnimplementedError = -4;
inline constexpr OSStatus fnfErr = -43;
inline constexpr OSStatus kAudio_ParamError = -50;
inline constexpr OSStatus kAudio_MemFullError = -108;
// The unit-specific codes skip values: nothing between -10874 and -10868 is listed here. Test them
// by name, not as a numeric range.
inline constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
inline constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
inline constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
inline constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
inline constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
inline constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
inline constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
inline constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
inline constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
inline constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
inline constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
inline constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
inline constexpr OSStatus kAudioUnitErr_Initialized = -10849;

// --- scopes -----------------------------------------------------------------------------------
inline constexpr AudioUnitScope kAudioUnitScope_Global = 0;
// A scope pairs with an element number to address a property or parameter. Global is 0, which is
// also what a missing component-entry argument reads as, since absent arguments come back as zero.
inline constexpr AudioUnitScope kAudioUnitScope_Input = 1;
inline constexpr AudioUnitScope kAudioUnitScope_Output = 2;
inline constexpr AudioUnitScope kAudioUnitScope_Group = 3;

// --- properties -------------------------------------------------------------------------------
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfo = 0;
// Property ids are not consecutive, and the music-device properties start at 1000. Property 23
// takes an AURenderCallbackStruct and property 27 takes a HostCallbackInfo, both declared below.
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SampleRate = 2;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_FastDispatch = 5;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CPULoad = 6;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ElementCount = 11;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SupportedNumChannels = 13;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueStrings = 16;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_GetUIComponentList = 18;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_TailTime = 20;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_BypassEffect = 21;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_LastRenderError = 22;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_FactoryPresets = 24;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_RenderQuality = 26;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_HostCallbacks = 27;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CurrentPreset = 28;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_InPlaceProcessing = 29;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ElementName = 30;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_CocoaUI = 31;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterClumpName = 35;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_PresentPreset = 36;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_OfflineRender = 37;
inline constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfoFromDocument = 50;
inline constexpr AudioUnitPropertyID kMusicDeviceProperty_InstrumentCount = 1000;
inline constexpr AudioUnitPropertyID kMusicDeviceProperty_MIDIXMLNames = 1006;

// --- render action flags ----------------------------------------------------------------------
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_PreRender = 1u << 2;
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_PostRender = 1u << 3;
inline constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 1u << 4;

// --- parameter flags and units ----------------------------------------------------------------
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasCFNameString = 0x00000010;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasClump = 0x00100000;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsHighResolution = 0x00800000;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_CFNameRelease = 0x08000000;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsReadable = 0x40000000;
inline constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsWritable = 0x80000000;

// The enum is unnamed and has AudioUnitParameterUnit as its underlying type, so its values convert
// implicitly when stored in AudioUnitParameterInfo::unit. They run consecutively from 0 to 26.
enum : AudioUnitParameterUnit {
    kAudioUnitParameterUnit_Generic = 0,
    kAudioUnitParameterUnit_Indexed = 1,
    kAudioUnitParameterUnit_Boolean = 2,
    kAudioUnitParameterUnit_Percent = 3,
    kAudioUnitParameterUnit_Seconds = 4,
    kAudioUnitParameterUnit_SampleFrames = 5,
    kAudioUnitParameterUnit_Phase = 6,
    kAudioUnitParameterUnit_Rate = 7,
    kAudioUnitParameterUnit_Hertz = 8,
    kAudioUnitParameterUnit_Cents = 9,
    kAudioUnitParameterUnit_RelativeSemiTones = 10,
    kAudioUnitParameterUnit_MIDINoteNumber = 11,
    kAudioUnitParameterUnit_MIDIController = 12,
    kAudioUnitParameterUnit_Decibels = 13,
    kAudioUnitParameterUnit_LinearGain = 14,
    kAudioUnitParameterUnit_Degrees = 15,
    kAudioUnitParameterUnit_EqualPowerCrossfade = 16,
    kAudioUnitParameterUnit_MixerFaderCurve1 = 17,
    kAudioUnitParameterUnit_Pan = 18,
    kAudioUnitParameterUnit_Meters = 19,
    kAudioUnitParameterUnit_AbsoluteCents = 20,
    kAudioUnitParameterUnit_Octaves = 21,
    kAudioUnitParameterUnit_BPM = 22,
    kAudioUnitParameterUnit_Beats = 23,
    kAudioUnitParameterUnit_Milliseconds = 24,
    kAudioUnitParameterUnit_Ratio = 25,
    kAudioUnitParameterUnit_CustomUnit = 26,
};

// --- component types and stream formats -------------------------------------------------------
inline constexpr OSType kAudioUnitType_Effect = fourCharCode("aufx");
inline constexpr OSType kAudioUnitType_MusicEffect = fourCharCode("aumf");
inline constexpr OSType kAudioUnitType_MusicDevice = fourCharCode("aumu");
// The format id goes in AudioStreamBasicDescription::mFormatID. The three flag bits that follow
// (1, 8 and 32) go in mFormatFlags. canonicalStreamFormat sets all three flags, while
// IsCanonicalStreamFormat requires only Float and NonInterleaved.
inline constexpr OSType kAudioFormatLinearPCM = fourCharCode("lpcm");
inline constexpr UInt32 kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr UInt32 kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr UInt32 kAudioFormatFlagIsNonInterleaved = 1u << 5;

// --- records ----------------------------------------------------------------------------------
struct AudioStreamBasicDescription {
    // One Float64 followed by eight UInt32 gives 8 + 32 = 40 bytes with no padding. mReserved
    // stays zero in formats built by canonicalStreamFormat, because that function
    // value-initialises the record.
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    // In a non-interleaved format, a frame within one buffer holds a single channel's sample. This
    // value is therefore 4 for Float32 whatever the channel count.
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

// The canonical format of every element: 32-bit float, non-interleaved, one buffer per channel.
AudioStreamBasicDescription canonicalStreamFormat(Float64 sampleRate, UInt32 channels) noexcept;
// Whether a format is canonical, with a finite positive rate and at most 64 channels.
bool IsCanonicalStreamFormat(const AudioStreamBasicDescription& format) noexcept;

// 4 + 4 bytes, then an 8-byte pointer, give 16. mDataByteSize counts the bytes at mData; for
// example, 512 frames of Float32 make 2048.
struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};
static_assert(sizeof(AudioBuffer) == 16);

// A list of mNumberBuffers buffers; lists with more than one buffer are allocated longer.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1];
};
static_assert(sizeof(AudioBufferList) == 24);
// mBuffers starts at 8, not 4, because AudioBuffer holds a pointer and needs 8-byte alignment.
// This leaves 4 bytes of padding after mNumberBuffers.
static_assert(offsetof(AudioBufferList, mBuffers) == 8);

// Bytes of a list of `buffers` buffers.
constexpr std::size_t audioBufferListSize(UInt32 buffers) noexcept
{
    // For example, 2 buffers take 8 + 2 × 16 = 40 bytes. Zero buffers are counted as one, giving
    // 24, so the result is never smaller than sizeof(AudioBufferList).
    return offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * (buffers > 0 ? buffers : 1);
}

// Two SInt16, three UInt32 and four SInt16 make 2 + 2 + 12 + 8 = 24 bytes with no padding.
struct SMPTETime {
    SInt16 mSubframes;
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    UInt32 mType;
    UInt32 mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};
static_assert(sizeof(SMPTETime) == 24);

// Four 8-byte fields (32 bytes), the 24-byte SMPTETime and two UInt32 (8 bytes) make 64. SMPTETime
// needs only 4-byte alignment, so no padding is added.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    UInt32 mFlags;
    UInt32 mReserved;
};
static_assert(sizeof(AudioTimeStamp) == 64);

// Both counts are signed 16-bit values, so the pair packs into 4 bytes.
struct AUChannelInfo {
    SInt16 inChannels;
    SInt16 outChannels;
};
static_assert(sizeof(AUChannelInfo) == 4);

// The 52-byte name is padded to 56 for unitName (bytes 56 to 64). clumpID sits at 64 and is padded
// to 72 for cfNameString (72 to 80). The five 4-byte fields then fill 80 to 100, and the record
// rounds up to 104 for its 8-byte alignment.
struct AudioUnitParameterInfo {
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};
static_assert(sizeof(AudioUnitParameterInfo) == 104);

// The 4-byte number is padded to 8 so the string pointer is aligned, giving 16 bytes.
struct AUPreset {
    SInt32 presetNumber;
    CFStringRef presetName;
};
static_assert(sizeof(AUPreset) == 16);

// Five 4-byte fields make 20 bytes. ComponentBase::GetComponentDescription returns this record
// from the component instance, or an all-zero one when there is no instance.
struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    UInt32 componentFlags;
    UInt32 componentFlagsMask;
};
static_assert(sizeof(AudioComponentDescription) == 20);

// A URL pointer plus a one-entry array of class-name strings gives 16 bytes.
struct AudioUnitCocoaViewInfo {
    CFURLRef mCocoaAUViewBundleLocation;
    CFStringRef mCocoaAUViewClass[1];
};
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);

// Property 35: in inID (clump id) and inDesiredLength, out a new string.
struct AudioUnitParameterNameInfo {
    SInt32 inID;
    SInt32 inDesiredLength;
    CFStringRef outName;
};
static_assert(sizeof(AudioUnitParameterNameInfo) == 16);

// Two 4-byte fields make 8 bytes, with no size assertion of its own.
struct NoteParamsControlValue {
    AudioUnitParameterID mID;
    AudioUnitParameterValue mValue;
};

// The record holds no pointers, so it has 4-byte alignment: three 4-byte fields plus one 8-byte
// control value give 20. mControls is declared with one entry, in the same way as
// AudioBufferList::mBuffers.
struct MusicDeviceNoteParams {
    UInt32 argCount;
    Float32 mPitch;
    Float32 mVelocity;
    NoteParamsControlValue mControls[1];
};
static_assert(sizeof(MusicDeviceNoteParams) == 20);

// The host's musical-time callbacks (property 27). Each may be null; each answers noErr
// when it filled what it was asked (null out-pointers are not asked).
using HostCallback_GetBeatAndTempo = OSStatus (*)(void* hostUserData, Float64* currentBeat, Float64* currentTempo);
using HostCallback_GetMusicalTimeLocation = OSStatus (*)(void* hostUserData, UInt32* deltaSampleOffsetToNextBeat,
                                                         Float32* timeSigNumerator, UInt32* timeSigDenominator,
                                                         Float64* currentMeasureDownBeat);
using HostCallback_GetTransportState = OSStatus (*)(void* hostUserData, Boolean* isPlaying,
                                                    Boolean* transportStateChanged, Float64* currentSampleInTimeLine,
                                                    Boolean* isCycling, Float64* cycleStartBeat, Float64* cycleEndBeat);

// Five pointer-sized fields give 40 bytes. Each procedure is called with hostUserData as its first
// argument.
struct HostCallbackInfo {
    void* hostUserData;
    HostCallback_GetBeatAndTempo beatAndTempoProc;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc;
    HostCallback_GetTransportState transportStateProc;
    void* transportStateProc2;  // not used by our units
};
static_assert(sizeof(HostCallbackInfo) == 40);

// An input's render callback (property 23): fills `ioData` with `frames` frames of bus `bus`.
using AURenderCallback = OSStatus (*)(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                                      AudioBufferList* ioData);

// A function pointer and its context pointer give 16 bytes. The render callback receives
// inputProcRefCon as `refCon`.
struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};
static_assert(sizeof(AURenderCallbackStruct) == 16);

}  // namespace gs::auk
