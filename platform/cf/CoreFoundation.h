#pragma once
// Core Foundation values as the Audio Unit kit and its wrappers use them: strings, data,
// numbers, arrays, dictionaries, URLs and bundles, reference counted, and the absolute-time
// clock that tests replace.
//
// Our own small shape. Every object is a CFType with a fixed type id, created with a count
// of 1 ("Create" and "Copy" functions hand that count to the caller; "Get" functions lend an
// object without it) and destroyed when CFRelease brings the count to 0. The type ids are
// the same numbers in every copy of this code, so that a host and a plug-in that each carry
// a copy read each other's objects. Keys of dictionaries are compared by content (strings
// by their bytes, numbers by value).
//
// THREADS: retain and release are atomic, and objects that are not mutable never change;
// a mutable dictionary or array is filled by its owner before anyone else sees it. Every
// function that creates an object allocates: never on the audio thread. [any thread]

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gs::plat {

using CFIndex = long;
using CFTypeID = unsigned long;
using CFStringEncoding = std::uint32_t;
using CFNumberType = long;
using CFAbsoluteTime = double;
using CFBoolean = unsigned char;

inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// Number types, with the values of the Core Foundation API.
inline constexpr CFNumberType kCFNumberSInt32Type = 3;
inline constexpr CFNumberType kCFNumberSInt64Type = 4;
inline constexpr CFNumberType kCFNumberFloat32Type = 5;
inline constexpr CFNumberType kCFNumberFloat64Type = 6;
inline constexpr CFNumberType kCFNumberIntType = 9;
inline constexpr CFNumberType kCFNumberFloatType = 12;
inline constexpr CFNumberType kCFNumberDoubleType = 13;

// The base of every value.
class CFType {
public:
    CFType(const CFType&) = delete;
    CFType& operator=(const CFType&) = delete;

    CFTypeID typeID() const noexcept { return type_; }

    // Retain and release; an immortal object (CFSTR) ignores both.
    void retain() const noexcept;
    // Deletes the object when the count reaches 0.
    void release() const noexcept;
    CFIndex retainCount() const noexcept { return count_.load(); }

protected:
    explicit CFType(CFTypeID type, bool immortal = false) noexcept : type_(type), immortal_(immortal) {}
    virtual ~CFType();

private:
    const CFTypeID type_;
    const bool immortal_;
    mutable std::atomic<CFIndex> count_{1};
};

class CFString final : public CFType {
public:
    explicit CFString(std::string text, bool immortal = false);
    // The text, UTF-8.
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

class CFData final : public CFType {
public:
    explicit CFData(std::vector<std::uint8_t> bytes);
    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class CFNumber final : public CFType {
public:
    CFNumber(bool isFloat, std::int64_t integer, double real);
    bool isFloat() const noexcept { return isFloat_; }
    std::int64_t integer() const noexcept { return integer_; }
    double real() const noexcept { return real_; }

private:
    bool isFloat_;
    std::int64_t integer_;
    double real_;
};

class CFArray final : public CFType {
public:
    CFArray();
    ~CFArray() override;  // releases the values
    std::vector<const CFType*> values;
};

class CFDictionary final : public CFType {
public:
    CFDictionary();
    ~CFDictionary() override;  // releases keys and values
    // Pairs in the order of their first insertion.
    std::vector<std::pair<const CFType*, const CFType*>> entries;
};

class CFURL final : public CFType {
public:
    explicit CFURL(std::string text);
    // The URL's text, e.g. "file:///usr/lib/Quorivane.vst3/".
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

class CFBundle final : public CFType {
public:
    CFBundle(std::string identifier, std::string path);
    const std::string& identifier() const noexcept { return identifier_; }
    // The bundle's folder (or the library itself when it lies in no bundle).
    const std::string& path() const noexcept { return path_; }

private:
    std::string identifier_;
    std::string path_;
};

using CFTypeRef = const CFType*;
using CFPropertyListRef = const CFType*;
using CFStringRef = const CFString*;
using CFDataRef = const CFData*;
using CFNumberRef = const CFNumber*;
using CFArrayRef = const CFArray*;
using CFMutableArrayRef = CFArray*;
using CFDictionaryRef = const CFDictionary*;
using CFMutableDictionaryRef = CFDictionary*;
using CFURLRef = const CFURL*;
using CFBundleRef = const CFBundle*;

// --- every object ---------------------------------------------------------------------------
// Null is ignored by both (the framework's guarded release logs it at the caller).
CFTypeRef CFRetain(CFTypeRef object) noexcept;
void CFRelease(CFTypeRef object) noexcept;
// 0 for null.
CFTypeID CFGetTypeID(CFTypeRef object) noexcept;
CFIndex CFGetRetainCount(CFTypeRef object) noexcept;
// Equal type and content (dictionaries and arrays by their entries); two nulls are equal.
bool CFEqual(CFTypeRef a, CFTypeRef b) noexcept;

CFTypeID CFStringGetTypeID() noexcept;
CFTypeID CFDataGetTypeID() noexcept;
CFTypeID CFNumberGetTypeID() noexcept;
CFTypeID CFArrayGetTypeID() noexcept;
CFTypeID CFDictionaryGetTypeID() noexcept;
CFTypeID CFURLGetTypeID() noexcept;
CFTypeID CFBundleGetTypeID() noexcept;

// The object as the given kind, or null when it is null or of another type. [any thread]
CFStringRef asCFString(CFTypeRef object) noexcept;
CFDataRef asCFData(CFTypeRef object) noexcept;
CFNumberRef asCFNumber(CFTypeRef object) noexcept;
CFArrayRef asCFArray(CFTypeRef object) noexcept;
CFDictionaryRef asCFDictionary(CFTypeRef object) noexcept;

// --- strings ----------------------------------------------------------------------------------
// A new string from zero-terminated text; null for a null text, another encoding than UTF-8,
// or bytes that are not UTF-8.
CFStringRef CFStringCreateWithCString(const char* text, CFStringEncoding encoding);
// Copies the text with its terminator into `buffer`; false (buffer emptied when it has room
// for the terminator) when it does not fit or the encoding is not UTF-8.
bool CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) noexcept;
// Length in UTF-16 code units, as Core Foundation counts; 0 for null.
CFIndex CFStringGetLength(CFStringRef string) noexcept;
// A string that lives for the whole process and ignores retain and release; one object per
// distinct text. [any thread; the first use of a text allocates]
CFStringRef CFStringMakeConstant(const char* text);
#define CFSTR(text) ::gs::plat::CFStringMakeConstant("" text "")

// --- data -------------------------------------------------------------------------------------
// A copy of `length` bytes; null for a negative length, or null bytes with a positive length.
CFDataRef CFDataCreate(const std::uint8_t* bytes, CFIndex length);
// The bytes (null for null or empty data) and their count.
const std::uint8_t* CFDataGetBytePtr(CFDataRef data) noexcept;
CFIndex CFDataGetLength(CFDataRef data) noexcept;

// --- numbers ----------------------------------------------------------------------------------
// From a value of the given type at `value`; null for an unknown type or a null value.
CFNumberRef CFNumberCreate(CFNumberType type, const void* value);
// Writes the number as the given type; false (and the converted value all the same) when the
// conversion loses information, or for an unknown type.
bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) noexcept;

// --- arrays -----------------------------------------------------------------------------------
CFMutableArrayRef CFArrayCreateMutable();
// Retains the value; null values are refused.
void CFArrayAppendValue(CFMutableArrayRef array, CFTypeRef value);
CFIndex CFArrayGetCount(CFArrayRef array) noexcept;
// Lent, not retained; null outside the array.
CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) noexcept;

// --- dictionaries -----------------------------------------------------------------------------
CFMutableDictionaryRef CFDictionaryCreateMutable();
// Retains key and value; replaces the value of an equal key. Null keys or values are refused.
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, CFTypeRef key, CFTypeRef value);
// Lent, not retained; null when the key is missing.
CFTypeRef CFDictionaryGetValue(CFDictionaryRef dictionary, CFTypeRef key) noexcept;
bool CFDictionaryContainsKey(CFDictionaryRef dictionary, CFTypeRef key) noexcept;
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) noexcept;
void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, CFTypeRef key);

// --- URLs and bundles -------------------------------------------------------------------------
// A "file://" URL of an absolute path, percent-escaped; a folder's URL ends in '/'.
CFURLRef CFURLCreateWithFileSystemPath(const char* path, bool isDirectory);
// The URL's text, lent.
CFStringRef CFURLGetString(CFURLRef url);

// A loaded bundle declares itself: `addressInside` is any address of the loaded code; the
// bundle is the folder above "Contents/<architecture>/" that holds the library, or the
// library itself when it lies in no such folder. Declaring an identifier again changes
// nothing. False when the address belongs to no loaded file. [main thread]
bool CFBundleDeclareLoaded(const char* identifier, const void* addressInside);
// The loaded bundle of that identifier, lent (it lives for the process), or null. [any thread]
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier);
// A new URL of the bundle's folder, or null.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
// Forgets every declared bundle, as if none were loaded. [tests]
void CFBundleForgetAllForTesting();

// --- time -------------------------------------------------------------------------------------
using CFAbsoluteTimeSource = CFAbsoluteTime (*)() noexcept;
// Seconds since 1 January 2001 00:00 UTC on the wall clock, or the test source's answer.
// [any thread]
CFAbsoluteTime CFAbsoluteTimeGetCurrent() noexcept;
// Replaces the clock; null restores the wall clock. [tests, before the code under test runs]
void setCFAbsoluteTimeSource(CFAbsoluteTimeSource source) noexcept;

}  // namespace gs::plat
