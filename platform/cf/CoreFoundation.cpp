/*
 * Implements the small reference-counted value model. Each value class gives CFType its fixed type
 * id; containers retain what they hold and release it in their destructors; dictionary lookups and
 * equality go through CFEqual by content. Constant strings and bundles are immortal and kept in
 * process-wide tables under mutexes, so the pointers handed out stay valid. The absolute-time
 * clock checks an atomic test source before reading the system clock.
 */
#include "platform/cf/CoreFoundation.h"

#include <dlfcn.h>

#include <utf8.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace gs::plat {

namespace {

// Fixed ids, the same in every copy of this code.
enum : CFTypeID {
    kStringType = 1,
    kDataType = 2,
    kNumberType = 3,
    kArrayType = 4,
    kDictionaryType = 5,
    kURLType = 6,
    kBundleType = 7,
};

// Seconds between 1 January 1970 and 1 January 2001.
constexpr double kAbsoluteTimeEpoch = 978307200.0;

// Null means the wall clock; being atomic, a test can set it while other threads read the time.
std::atomic<CFAbsoluteTimeSource> absoluteTimeSource{nullptr};

// The type id is checked before the downcast, so the static_cast is only reached for objects built
// by the matching class.
template <typename T>
const T* as(CFTypeRef object, CFTypeID type) noexcept
{
    return object != nullptr && object->typeID() == type ? static_cast<const T*>(object) : nullptr;
}

// Unreserved URL characters plus '/', so path separators stay literal; every other byte is
// percent-escaped, e.g. a space becomes "%20".
bool isUnreservedInURL(unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// `all` owns every bundle ever declared; `loaded` is the searchable subset, so forgetting bundles
// never frees one that was lent.
struct BundleRegistry {
    std::mutex mutex;
    // Bundles are never freed: lookups lend them for the life of the process. Forgotten ones
    // are kept here so that a lent pointer stays valid.
    std::vector<std::unique_ptr<CFBundle, void (*)(CFBundle*)>> all;
    std::vector<CFBundle*> loaded;
};

// A function-local static, built on first use; C++ makes that first construction thread-safe.
BundleRegistry& bundles()
{
    static BundleRegistry registry;
    return registry;
}

// The bundle folder of a loaded library: "<bundle>/Contents/<architecture>/<library>".
std::string bundlePathOf(const std::filesystem::path& library)
{
    // For "/x/Foo.component/Contents/MacOS/Foo" the parent is ".../Contents/MacOS" and its parent
    // ".../Contents", so the answer is "/x/Foo.component"; any other layout answers the library
    // path itself.
    const std::filesystem::path architecture = library.parent_path();
    const std::filesystem::path contents = architecture.parent_path();
    if (contents.filename() == "Contents" && contents.has_parent_path()) return contents.parent_path().string();
    return library.string();
}

}  // namespace

// --- objects ----------------------------------------------------------------------------------

CFType::~CFType() = default;

void CFType::retain() const noexcept
{
    // Immortal objects keep their count unchanged, so retain and release on them are no-ops.
    if (!immortal_) count_.fetch_add(1);
}

void CFType::release() const noexcept
{
    if (immortal_) return;
    // fetch_sub returns the old value: 1 means this call took the count to 0. The virtual
    // destructor lets containers release their children here.
    if (count_.fetch_sub(1) == 1) delete this;
}

// Only CFStringMakeConstant passes immortal as true.
CFString::CFString(std::string text, bool immortal) : CFType(kStringType, immortal), text_(std::move(text)) {}

CFData::CFData(std::vector<std::uint8_t> bytes) : CFType(kDataType), bytes_(std::move(bytes)) {}

// Both views are stored; CFNumberCreate fills `real` for integers too, so CFEqual and
// CFNumberGetValue can compare through it.
CFNumber::CFNumber(bool isFloat, std::int64_t integer, double real)
    : CFType(kNumberType), isFloat_(isFloat), integer_(integer), real_(real)
{
}

CFArray::CFArray() : CFType(kArrayType) {}

CFArray::~CFArray()
{
    // Each value was retained by CFArrayAppendValue, so this gives back exactly those references.
    for (const CFType* value : values) value->release();
}

CFDictionary::CFDictionary() : CFType(kDictionaryType) {}

CFDictionary::~CFDictionary()
{
    for (const auto& [key, value] : entries) {
        key->release();
        value->release();
    }
}

CFURL::CFURL(std::string text) : CFType(kURLType), text_(std::move(text)) {}

// Bundles are immortal, so a stray release of a lent bundle cannot free it.
CFBundle::CFBundle(std::string identifier, std::string path)
    : CFType(kBundleType, true), identifier_(std::move(identifier)), path_(std::move(path))
{
}

CFTypeRef CFRetain(CFTypeRef object) noexcept
{
    if (object != nullptr) object->retain();
    return object;
}

void CFRelease(CFTypeRef object) noexcept
{
    if (object != nullptr) object->release();
}

CFTypeID CFGetTypeID(CFTypeRef object) noexcept
{
    return object != nullptr ? object->typeID() : 0;
}

CFIndex CFGetRetainCount(CFTypeRef object) noexcept
{
    return object != nullptr ? object->retainCount() : 0;
}

bool CFEqual(CFTypeRef a, CFTypeRef b) noexcept
{
    // Covers two nulls and an object compared with itself.
    if (a == b) return true;
    if (a == nullptr || b == nullptr || a->typeID() != b->typeID()) return false;
    switch (a->typeID()) {
    case kStringType: return static_cast<CFStringRef>(a)->text() == static_cast<CFStringRef>(b)->text();
    case kDataType: return static_cast<CFDataRef>(a)->bytes() == static_cast<CFDataRef>(b)->bytes();
    case kNumberType: {
        const auto* x = static_cast<CFNumberRef>(a);
        const auto* y = static_cast<CFNumberRef>(b);
        // Two integers compare exactly as int64; mixed kinds compare through `real`, e.g. integer
        // 3 (real 3.0) equals float 3.0.
        if (!x->isFloat() && !y->isFloat()) return x->integer() == y->integer();
        return x->real() == y->real();
    }
    case kURLType: return static_cast<CFURLRef>(a)->text() == static_cast<CFURLRef>(b)->text();
    case kArrayType: {
        const auto& x = static_cast<CFArrayRef>(a)->values;
        const auto& y = static_cast<CFArrayRef>(b)->values;
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!CFEqual(x[i], y[i])) return false;
        }
        return true;
    }
    case kDictionaryType: {
        const auto* x = static_cast<CFDictionaryRef>(a);
        const auto* y = static_cast<CFDictionaryRef>(b);
        if (x->entries.size() != y->entries.size()) return false;
        // Looks each key up in the other dictionary, so entry order does not matter; keys are
        // unique, and equal sizes make this a full comparison.
        for (const auto& [key, value] : x->entries) {
            if (!CFEqual(value, CFDictionaryGetValue(y, key))) return false;
        }
        return true;
    }
    // Bundles and unknown types are equal only by pointer, already tested above.
    default: return false;
    }
}

CFTypeID CFStringGetTypeID() noexcept { return kStringType; }
CFTypeID CFDataGetTypeID() noexcept { return kDataType; }
CFTypeID CFNumberGetTypeID() noexcept { return kNumberType; }
CFTypeID CFArrayGetTypeID() noexcept { return kArrayType; }
CFTypeID CFDictionaryGetTypeID() noexcept { return kDictionaryType; }
CFTypeID CFURLGetTypeID() noexcept { return kURLType; }
CFTypeID CFBundleGetTypeID() noexcept { return kBundleType; }

CFStringRef asCFString(CFTypeRef object) noexcept { return as<CFString>(object, kStringType); }
CFDataRef asCFData(CFTypeRef object) noexcept { return as<CFData>(object, kDataType); }
CFNumberRef asCFNumber(CFTypeRef object) noexcept { return as<CFNumber>(object, kNumberType); }
CFArrayRef asCFArray(CFTypeRef object) noexcept { return as<CFArray>(object, kArrayType); }
CFDictionaryRef asCFDictionary(CFTypeRef object) noexcept { return as<CFDictionary>(object, kDictionaryType); }

// --- strings ----------------------------------------------------------------------------------

CFStringRef CFStringCreateWithCString(const char* text, CFStringEncoding encoding)
{
    // Length comes from strlen, so the text ends at its first zero byte; bytes that are not valid
    // UTF-8 are refused.
    if (text == nullptr || encoding != kCFStringEncodingUTF8) return nullptr;
    const std::size_t length = std::strlen(text);
    if (!utf8::is_valid(text, text + length)) return nullptr;
    return new CFString(std::string(text, length));
}

bool CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) noexcept
{
    if (buffer == nullptr || bufferSize <= 0) return false;
    // Emptied first, so every later false leaves an empty string behind.
    buffer[0] = '\0';
    if (string == nullptr || encoding != kCFStringEncodingUTF8) return false;
    const std::string& text = string->text();
    // Needs room for the terminator: "abc" needs a bufferSize of at least 4.
    if (text.size() + 1 > static_cast<std::size_t>(bufferSize)) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

CFIndex CFStringGetLength(CFStringRef string) noexcept
{
    if (string == nullptr) return 0;
    CFIndex units = 0;
    // Counts UTF-16 units: a code point above 0xFFFF is a surrogate pair, so "é😀" gives 1 + 2 = 3.
    // The unchecked decode relies on the text being UTF-8, which CFStringCreateWithCString checks.
    for (auto it = string->text().begin(); it != string->text().end();) {
        const std::uint32_t code = utf8::unchecked::next(it);
        units += code > 0xFFFF ? 2 : 1;
    }
    return units;
}

CFStringRef CFStringMakeConstant(const char* text)
{
    // Freed with the library's static objects, when nothing may use them any more.
    static std::mutex mutex;
    // std::less<> lets find take the string_view directly; a null text maps to the empty key.
    static std::map<std::string, std::unique_ptr<CFString>, std::less<>> strings;
    const std::string_view key(text != nullptr ? text : "");
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = strings.find(key);
    // Lookup and insertion share the lock, so two threads asking for the same text get the same
    // object.
    if (found != strings.end()) return found->second.get();
    auto string = std::make_unique<CFString>(std::string(key), true);
    CFStringRef constant = string.get();
    strings.emplace(std::string(key), std::move(string));
    return constant;
}

// --- data -------------------------------------------------------------------------------------

CFDataRef CFDataCreate(const std::uint8_t* bytes, CFIndex length)
{
    // Null bytes with length 0 are allowed and give empty data.
    if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
    return new CFData(std::vector<std::uint8_t>(bytes, bytes + length));
}

const std::uint8_t* CFDataGetBytePtr(CFDataRef data) noexcept
{
    // Empty data answers null rather than a pointer into an empty vector.
    return data != nullptr && !data->bytes().empty() ? data->bytes().data() : nullptr;
}

CFIndex CFDataGetLength(CFDataRef data) noexcept
{
    return data != nullptr ? static_cast<CFIndex>(data->bytes().size()) : 0;
}

// --- numbers ----------------------------------------------------------------------------------

CFNumberRef CFNumberCreate(CFNumberType type, const void* value)
{
    if (value == nullptr) return nullptr;
    switch (type) {
    case kCFNumberSInt32Type:
    case kCFNumberIntType: {
        std::int32_t v;
        std::memcpy(&v, value, sizeof v);
        // An int32 fits both views exactly.
        return new CFNumber(false, v, v);
    }
    case kCFNumberSInt64Type: {
        std::int64_t v;
        std::memcpy(&v, value, sizeof v);
        // The real view rounds above 2^53 in magnitude, which matters only for float conversions
        // and mixed comparisons.
        return new CFNumber(false, v, static_cast<double>(v));
    }
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: {
        float v;
        std::memcpy(&v, value, sizeof v);
        // Stored widened to double; `integer` is unused for floats.
        return new CFNumber(true, 0, v);
    }
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: {
        double v;
        std::memcpy(&v, value, sizeof v);
        return new CFNumber(true, 0, v);
    }
    default: return nullptr;
    }
}

bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) noexcept
{
    if (number == nullptr || value == nullptr) return false;
    // Integers are seen as double only for the float targets below.
    const double real = number->isFloat() ? number->real() : static_cast<double>(number->integer());
    switch (type) {
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
    case kCFNumberSInt64Type: {
        std::int64_t integer = number->integer();
        bool exact = true;
        if (number->isFloat()) {
            // The bounds sit just inside the int64 range, so the cast cannot overflow; 2.5 gives 2
            // and reports inexact.
            if (!std::isfinite(real) || real >= 9.2e18 || real <= -9.2e18) {
                integer = 0;
                exact = false;
            } else {
                integer = static_cast<std::int64_t>(real);
                exact = static_cast<double>(integer) == real;
            }
        }
        if (type == kCFNumberSInt64Type) {
            std::memcpy(value, &integer, sizeof integer);
            return exact;
        }
        // A value outside the int32 range changes on narrowing, e.g. 3000000000, so narrow differs
        // from integer and false is returned.
        const auto narrow = static_cast<std::int32_t>(integer);
        std::memcpy(value, &narrow, sizeof narrow);
        return exact && narrow == integer;
    }
    case kCFNumberFloat32Type:
    case kCFNumberFloatType: {
        const auto v = static_cast<float>(real);
        std::memcpy(value, &v, sizeof v);
        // NaN never equals itself, so it is accepted explicitly; 0.1 as a double does not survive
        // float and answers false.
        return static_cast<double>(v) == real || std::isnan(real);
    }
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: {
        std::memcpy(value, &real, sizeof real);
        // An integer above 2^53 may round, e.g. 2^53 + 1 becomes 2^53, and then reports false.
        return number->isFloat() || static_cast<std::int64_t>(real) == number->integer();
    }
    default: return false;
    }
}

// --- arrays -----------------------------------------------------------------------------------

CFMutableArrayRef CFArrayCreateMutable()
{
    return new CFArray();
}

void CFArrayAppendValue(CFMutableArrayRef array, CFTypeRef value)
{
    if (array == nullptr || value == nullptr) return;
    // The array keeps its own reference, released in its destructor.
    array->values.push_back(CFRetain(value));
}

CFIndex CFArrayGetCount(CFArrayRef array) noexcept
{
    return array != nullptr ? static_cast<CFIndex>(array->values.size()) : 0;
}

CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) noexcept
{
    // Negative and past-the-end indexes both answer null.
    if (array == nullptr || index < 0 || static_cast<std::size_t>(index) >= array->values.size()) return nullptr;
    return array->values[static_cast<std::size_t>(index)];
}

// --- dictionaries -----------------------------------------------------------------------------

CFMutableDictionaryRef CFDictionaryCreateMutable()
{
    return new CFDictionary();
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, CFTypeRef key, CFTypeRef value)
{
    if (dictionary == nullptr || key == nullptr || value == nullptr) return;
    // A linear search by content, so each key appears at most once.
    for (auto& entry : dictionary->entries) {
        if (CFEqual(entry.first, key)) {
            // Retain before release, so setting the value a key already holds never drops its
            // count to 0 in between.
            CFRetain(value);
            CFRelease(entry.second);
            entry.second = value;
            return;
        }
    }
    // A new key is appended, keeping first-insertion order.
    dictionary->entries.emplace_back(CFRetain(key), CFRetain(value));
}

CFTypeRef CFDictionaryGetValue(CFDictionaryRef dictionary, CFTypeRef key) noexcept
{
    if (dictionary == nullptr || key == nullptr) return nullptr;
    for (const auto& [candidate, value] : dictionary->entries) {
        if (CFEqual(candidate, key)) return value;
    }
    return nullptr;
}

bool CFDictionaryContainsKey(CFDictionaryRef dictionary, CFTypeRef key) noexcept
{
    // Null values are refused on insertion, so null here means the key is missing.
    return CFDictionaryGetValue(dictionary, key) != nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) noexcept
{
    return dictionary != nullptr ? static_cast<CFIndex>(dictionary->entries.size()) : 0;
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, CFTypeRef key)
{
    if (dictionary == nullptr || key == nullptr) return;
    for (auto it = dictionary->entries.begin(); it != dictionary->entries.end(); ++it) {
        if (CFEqual(it->first, key)) {
            // Gives back both references the dictionary took in CFDictionarySetValue.
            CFRelease(it->first);
            CFRelease(it->second);
            dictionary->entries.erase(it);
            return;
        }
    }
}

// --- URLs and bundles -------------------------------------------------------------------------

CFURLRef CFURLCreateWithFileSystemPath(const char* path, bool isDirectory)
{
    // Only absolute paths are accepted.
    if (path == nullptr || path[0] != '/') return nullptr;
    std::string text = "file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char* p = path; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (isUnreservedInURL(c)) {
            text += static_cast<char>(c);
        } else {
            text += '%';
            // High nibble, then low nibble: byte 0x20 gives "%20".
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    if (isDirectory && text.back() != '/') text += '/';
    return new CFURL(std::move(text));
}

CFStringRef CFURLGetString(CFURLRef url)
{
    if (url == nullptr) return nullptr;
    // Lent like the URL's own text: one immortal string per distinct URL text.
    return CFStringMakeConstant(url->text().c_str());
}

bool CFBundleDeclareLoaded(const char* identifier, const void* addressInside)
{
    // An identifier already declared answers true without reading its address again.
    if (identifier == nullptr) return false;
    BundleRegistry& registry = bundles();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    for (const CFBundle* bundle : registry.loaded) {
        if (bundle->identifier() == identifier) return true;
    }
    Dl_info info{};
    // dladdr names the loaded file containing the address; without one there is nothing to locate.
    if (dladdr(addressInside, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') return false;
    std::error_code error;
    // canonical resolves symlinks but needs the file to exist; otherwise the absolute, normalised
    // path is used.
    std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
    if (error) library = std::filesystem::absolute(info.dli_fname, error).lexically_normal();
    if (error) return false;
    // The registry owns the bundle; `loaded` keeps the pointer that lookups lend.
    registry.all.emplace_back(new CFBundle(identifier, bundlePathOf(library)), [](CFBundle* bundle) { delete bundle; });
    registry.loaded.push_back(registry.all.back().get());
    return true;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier)
{
    if (identifier == nullptr) return nullptr;
    BundleRegistry& registry = bundles();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    // Linear search by identifier text.
    for (const CFBundle* bundle : registry.loaded) {
        if (bundle->identifier() == identifier->text()) return bundle;
    }
    return nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle)
{
    if (bundle == nullptr) return nullptr;
    std::error_code error;
    // A path that cannot be read counts as no folder, so its URL gets no trailing '/'.
    const bool isDirectory = std::filesystem::is_directory(bundle->path(), error);
    return CFURLCreateWithFileSystemPath(bundle->path().c_str(), isDirectory);
}

void CFBundleForgetAllForTesting()
{
    BundleRegistry& registry = bundles();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    // Only `loaded` is cleared: bundles already lent stay alive in `all`, and declaring the
    // identifier again makes a new bundle.
    registry.loaded.clear();
}

// --- time -------------------------------------------------------------------------------------

CFAbsoluteTime CFAbsoluteTimeGetCurrent() noexcept
{
    // A test source, when set, wins over the wall clock.
    if (const CFAbsoluteTimeSource source = absoluteTimeSource.load()) return source();
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Shifts the Unix epoch to 2001: a clock at 978307200 seconds gives 0.0.
    return std::chrono::duration<double>(now).count() - kAbsoluteTimeEpoch;
}

void setCFAbsoluteTimeSource(CFAbsoluteTimeSource source) noexcept
{
    // Takes effect for the next call on any thread.
    absoluteTimeSource.store(source);
}

}  // namespace gs::plat
