// The Core Foundation stand-in: values, their ownership, comparison by content, URLs,
// bundles, the replaceable absolute-time clock, and values written as XML property lists.

#include "platform/cf/CoreFoundation.h"
#include "platform/cf/PropertyList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace gs::plat {
namespace {

// Returns a string the caller owns and must release, or null where creation refuses the input.
CFStringRef make(const char* text)
{
    return CFStringCreateWithCString(text, kCFStringEncodingUTF8);
}

TEST(CoreFoundationTest, StringsAreUtf8WithBoundedCopies)
{
    const CFStringRef string = make("Hall \xC3\xA9\xF0\x9D\x84\x9E");
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(CFGetTypeID(string), CFStringGetTypeID());
    EXPECT_EQ(CFStringGetLength(string), 8);  // UTF-16 units: the last character takes two
    char buffer[16];
    EXPECT_TRUE(CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "Hall \xC3\xA9\xF0\x9D\x84\x9E");
    char small[8] = "xxxxxxx";
    // The 8-byte buffer cannot hold the whole text plus its terminator. The copy fails and leaves
    // an empty string rather than a cut one.
    EXPECT_FALSE(CFStringGetCString(string, small, sizeof small, kCFStringEncodingUTF8));
    EXPECT_STREQ(small, "");
    CFRelease(string);

    // Invalid UTF-8, a null pointer and an unsupported encoding each give null.
    EXPECT_EQ(make("\xC3"), nullptr);
    EXPECT_EQ(make(nullptr), nullptr);
    EXPECT_EQ(CFStringCreateWithCString("a", 0x0600), nullptr);

    // Constant strings: one object per text, unmoved by retain and release.
    const CFStringRef constant = CFSTR("GS_STATE");
    // CFSTR hands back one object for each text, so the pointers compare equal.
    EXPECT_EQ(constant, CFSTR("GS_STATE"));
    // Releasing a constant leaves its count unchanged, so extra releases do no harm.
    const CFIndex count = CFGetRetainCount(constant);
    CFRelease(constant);
    CFRelease(constant);
    EXPECT_EQ(CFGetRetainCount(constant), count);
    EXPECT_EQ(constant->text(), "GS_STATE");
}

TEST(CoreFoundationTest, DataAndNumbers)
{
    const std::uint8_t bytes[] = {1, 0, 2};
    const CFDataRef data = CFDataCreate(bytes, 3);
    ASSERT_EQ(CFDataGetLength(data), 3);
    EXPECT_EQ(CFDataGetBytePtr(data)[2], 2);
    // CFDataCreate copies the bytes, so the stored pointer is not the source array.
    EXPECT_NE(CFDataGetBytePtr(data), bytes);
    CFRelease(data);
    // A negative length, or null bytes with a nonzero length, is refused. Null with length zero
    // makes empty data whose byte pointer is null.
    EXPECT_EQ(CFDataCreate(bytes, -1), nullptr);
    EXPECT_EQ(CFDataCreate(nullptr, 4), nullptr);
    const CFDataRef empty = CFDataCreate(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CFDataGetBytePtr(empty), nullptr);
    CFRelease(empty);

    // Each row: a value of one type read as another -> the value and whether it is exact.
    struct Case {
        const char* what;
        CFNumberType from;
        double value;
        CFNumberType to;
        double read;
        bool exact;
    };
    // Float to int truncates 1.5 to 1 and reports it inexact. 1e10 does not fit in 32 bits and is
    // inexact too, while the code value fits and reads back exactly.
    const Case cases[] = {
        {"int to float", kCFNumberSInt32Type, 7, kCFNumberFloat32Type, 7, true},
        {"float to int", kCFNumberFloat32Type, 1.5, kCFNumberSInt32Type, 1, false},
        {"whole double to int", kCFNumberFloat64Type, -12, kCFNumberSInt32Type, -12, true},
        {"large double to int", kCFNumberFloat64Type, 1e10, kCFNumberSInt32Type, static_cast<double>(static_cast<std::int32_t>(10000000000LL)), false},
        {"code to int", kCFNumberSInt64Type, 0x61756D66, kCFNumberSInt32Type, 0x61756D66, true},
    };
    for (const Case& c : cases) {
        CFNumberRef number = nullptr;
        // CFNumberCreate reads a value of the named type through the pointer, so each source type
        // needs a variable of matching width.
        if (c.from == kCFNumberSInt32Type) {
            const auto v = static_cast<std::int32_t>(c.value);
            number = CFNumberCreate(c.from, &v);
        } else if (c.from == kCFNumberSInt64Type) {
            const auto v = static_cast<std::int64_t>(c.value);
            number = CFNumberCreate(c.from, &v);
        } else if (c.from == kCFNumberFloat32Type) {
            const auto v = static_cast<float>(c.value);
            number = CFNumberCreate(c.from, &v);
        } else {
            number = CFNumberCreate(c.from, &c.value);
        }
        ASSERT_NE(number, nullptr) << c.what;
        double read = 0.0;
        bool exact = false;
        if (c.to == kCFNumberSInt32Type) {
            std::int32_t v = 0;
            exact = CFNumberGetValue(number, c.to, &v);
            read = v;
        } else {
            float v = 0.0f;
            exact = CFNumberGetValue(number, c.to, &v);
            read = v;
        }
        EXPECT_EQ(exact, c.exact) << c.what;
        // Inexact reads are not compared, since what is read then depends on the conversion.
        if (c.exact) {
            EXPECT_EQ(read, c.read) << c.what;
        }
        CFRelease(number);
    }
    const double nan = std::nan("");
    const CFNumberRef notANumber = CFNumberCreate(kCFNumberFloat64Type, &nan);
    std::int32_t v = 5;
    // NaN has no integer value, so the read reports failure.
    EXPECT_FALSE(CFNumberGetValue(notANumber, kCFNumberSInt32Type, &v));
    CFRelease(notANumber);
    // An unknown number type gives null.
    EXPECT_EQ(CFNumberCreate(99, &v), nullptr);
}

TEST(CoreFoundationTest, DictionariesAndArraysOwnWhatTheyHold)
{
    const CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable();
    const CFStringRef key = make("name");
    const CFStringRef sameKey = make("name");
    const CFStringRef first = make("Hall");
    const CFStringRef second = make("Room");
    CFDictionarySetValue(dictionary, key, first);
    // Two references: the creator's and the one the dictionary took.
    EXPECT_EQ(CFGetRetainCount(first), 2);
    CFDictionarySetValue(dictionary, sameKey, second);  // equal by content: replaces
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 1);
    // Replacing released the old value, leaving only the creator's reference.
    EXPECT_EQ(CFGetRetainCount(first), 1);
    // Lookup goes by content, so a constant key with the same text finds the entry.
    EXPECT_EQ(CFDictionaryGetValue(dictionary, CFSTR("name")), second);
    EXPECT_TRUE(CFDictionaryContainsKey(dictionary, key));
    // A null key or a null value is ignored, so the count stays one.
    CFDictionarySetValue(dictionary, nullptr, first);
    CFDictionarySetValue(dictionary, key, nullptr);
    EXPECT_EQ(CFDictionaryGetCount(dictionary), 1);

    const CFMutableArrayRef array = CFArrayCreateMutable();
    CFArrayAppendValue(array, first);
    // Appending null is ignored. Reads past the end or below zero give null.
    CFArrayAppendValue(array, nullptr);
    EXPECT_EQ(CFArrayGetCount(array), 1);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), first);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(array, -1), nullptr);
    CFDictionarySetValue(dictionary, CFSTR("list"), array);

    // Equality by content, nested.
    const CFMutableDictionaryRef copy = CFDictionaryCreateMutable();
    const CFMutableArrayRef arrayCopy = CFArrayCreateMutable();
    CFArrayAppendValue(arrayCopy, make("Hall"));
    // The array retained its element, so dropping the creator's reference at once leaves the array
    // as sole owner.
    CFRelease(CFArrayGetValueAtIndex(arrayCopy, 0));
    CFDictionarySetValue(copy, CFSTR("list"), arrayCopy);
    CFDictionarySetValue(copy, CFSTR("name"), CFSTR("Room"));
    // Both hold "Room" under name and an array holding "Hall" under list. Comparison descends into
    // the array, and keys inserted in another order still match.
    EXPECT_TRUE(CFEqual(dictionary, copy));
    CFDictionaryRemoveValue(copy, CFSTR("name"));
    EXPECT_FALSE(CFEqual(dictionary, copy));
    // The typed casts check the type, so an array is no dictionary.
    EXPECT_EQ(asCFDictionary(array), nullptr);
    EXPECT_EQ(asCFArray(array), array);

    // Each object is released once, for its creation; references held by containers go with the
    // containers.
    for (const CFTypeRef object : {static_cast<CFTypeRef>(key), static_cast<CFTypeRef>(sameKey),
                                   static_cast<CFTypeRef>(first), static_cast<CFTypeRef>(second),
                                   static_cast<CFTypeRef>(array), static_cast<CFTypeRef>(arrayCopy),
                                   static_cast<CFTypeRef>(copy), static_cast<CFTypeRef>(dictionary)}) {
        CFRelease(object);
    }
    CFRelease(nullptr);
}

// Its address lies in the test executable, so a bundle declared with it resolves to this program's
// path.
void markerInThisProgram() {}

TEST(CoreFoundationTest, UrlsAndBundles)
{
    const CFURLRef folder = CFURLCreateWithFileSystemPath("/opt/My Plug-ins/Quorivane.vst3", true);
    // Spaces are percent-encoded, and a directory gets a trailing slash.
    EXPECT_EQ(folder->text(), "file:///opt/My%20Plug-ins/Quorivane.vst3/");
    EXPECT_EQ(CFURLGetString(folder)->text(), folder->text());
    CFRelease(folder);
    // Only absolute paths are accepted.
    EXPECT_EQ(CFURLCreateWithFileSystemPath("relative", false), nullptr);

    // Clears the registry, so earlier tests cannot have declared the identifier.
    CFBundleForgetAllForTesting();
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.test")), nullptr);
    ASSERT_TRUE(CFBundleDeclareLoaded("com.example.test", reinterpret_cast<const void*>(&markerInThisProgram)));
    const CFBundleRef bundle = CFBundleGetBundleWithIdentifier(CFSTR("com.example.test"));
    ASSERT_NE(bundle, nullptr);
    // /proc/self/exe, made canonical, is the running test program, where the marker function
    // lives.
    EXPECT_EQ(bundle->path(), std::filesystem::canonical("/proc/self/exe").string());
    const CFURLRef url = CFBundleCopyBundleURL(bundle);
    EXPECT_EQ(url->text(), "file://" + bundle->path());
    CFRelease(url);
    EXPECT_TRUE(CFBundleDeclareLoaded("com.example.test", nullptr));  // known: nothing changes
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.test")), bundle);
    // An identifier not yet known cannot be declared without an address.
    EXPECT_FALSE(CFBundleDeclareLoaded("com.example.none", nullptr));
    CFBundleForgetAllForTesting();
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.example.test")), nullptr);
    EXPECT_EQ(CFBundleCopyBundleURL(nullptr), nullptr);
}

// Matches the clock hook's signature, noexcept included.
CFAbsoluteTime fixedTime() noexcept
{
    return 12.5;
}

TEST(CoreFoundationTest, AbsoluteTimeIsReplaceable)
{
    const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Absolute time counts from a later epoch than the system clock, so the constant offset is
    // subtracted. Five seconds of slack cover the time between the two reads.
    EXPECT_NEAR(CFAbsoluteTimeGetCurrent(), now - 978307200.0, 5.0);
    setCFAbsoluteTimeSource(&fixedTime);
    EXPECT_EQ(CFAbsoluteTimeGetCurrent(), 12.5);
    // Null puts the system clock back.
    setCFAbsoluteTimeSource(nullptr);
    EXPECT_NEAR(CFAbsoluteTimeGetCurrent(), now - 978307200.0, 5.0);
}

TEST(CoreFoundationTest, ValuesAreWrittenAsXMLPropertyLists)
{
    const std::uint8_t blob[] = {0, 1, 2, 0xFF};
    const std::int32_t type = 0x61756D66;
    const std::int32_t negative = -7;
    const double real = 0.25;
    CFMutableDictionaryRef root = CFDictionaryCreateMutable();
    CFMutableArrayRef list = CFArrayCreateMutable();
    const CFTypeRef values[] = {make("Big Hall"), CFNumberCreate(kCFNumberSInt32Type, &type),
                                CFNumberCreate(kCFNumberSInt32Type, &negative), CFNumberCreate(kCFNumberDoubleType, &real),
                                CFDataCreate(blob, sizeof blob)};
    const char* keys[] = {"name", "type", "negative", "real", "GS_STATE"};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        CFDictionarySetValue(root, CFStringMakeConstant(keys[i]), values[i]);
        CFArrayAppendValue(list, values[i]);
        // Both containers retain the value, so the creator's reference is dropped here.
        CFRelease(values[i]);
    }
    CFDictionarySetValue(root, CFStringMakeConstant("list"), list);
    CFRelease(list);

    const auto xml = propertyListXMLData(root);
    ASSERT_TRUE(xml.has_value());
    const std::string text(xml->begin(), xml->end());
    // 1635085670 is 0x61756D66 written in decimal. "<real>0.25" has no closing tag, so any
    // trailing digits the writer adds still match.
    for (const char* part : {"<?xml", "<key>name</key>", "<string>Big Hall</string>", "<integer>1635085670</integer>",
                             "<integer>-7</integer>", "<real>0.25", "<array>"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Parses the XML back and returns the bytes stored under the key, which must equal blob.
    const auto data = propertyListDictionaryData(xml->data(), xml->size(), "GS_STATE");
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, std::vector<std::uint8_t>(std::begin(blob), std::end(blob)));

    // What a property list cannot hold is refused whole.
    const CFURLRef url = CFURLCreateWithFileSystemPath("/tmp", true);
    CFDictionarySetValue(root, CFStringMakeConstant("url"), url);
    CFRelease(url);
    // A URL has no property-list form, so the whole root fails, as does a null root.
    EXPECT_FALSE(propertyListXMLData(root).has_value());
    EXPECT_FALSE(propertyListXMLData(nullptr).has_value());
    CFRelease(root);
}

}  // namespace
}  // namespace gs::plat
