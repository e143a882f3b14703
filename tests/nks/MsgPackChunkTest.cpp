/*
 * Tests the MsgPackChunk base: through a test kind that has one key of each value type, and
 * through the file kinds. It covers key enumerations and their order, the exact byte forms of
 * integers, texts and container headers, and the type checks in the setters. On reading it covers
 * key order, type matching, nested maps, nil, arrays and reading only part of a stream, plus which
 * errors malformed bytes raise. Required-key validation and formatString are tested last.
 * TestChunkProperty registers its keys in a fixed order, and TestChunk opens the protected header
 * writers and records which arrays reach parseArray.
 */
#include "nks/ControllerAssignmentChunk.h"
#include "nks/MsgPackChunk.h"
#include "nks/PluginInfoChunk.h"
#include "nks/SoundInfoChunk.h"

#include "tests/support/LogCapture.h"
#include "tests/nks/NksTestBytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using gs::test::bytes;
using gs::test::captureLog;
using gs::test::hex;
using gs::test::readBytes;
using gs::test::writeToString;

// A chunk kind with one key of every type, to reach what the file kinds lack (floats).
class TestChunkProperty : public MsgPackKeyValuePairDefinition {
public:
    using MsgPackKeyValuePairDefinition::MsgPackKeyValuePairDefinition;
    // The registration order is the member order, which writing and validation follow; count,
    // flag, level, label and list are written in this order whatever order they were set in.
    void registerMembers() override
    {
        add(count());
        add(flag());
        add(level());
        add(label());
        add(list());
    }
    // Only list is required, and as an array key it is left to the kind by doValidateState, so
    // TestChunk always validates.
    static TestChunkProperty* count() { return make(kMsgPackInteger, "count", false); }
    static TestChunkProperty* flag() { return make(kMsgPackBoolean, "flag", false); }
    static TestChunkProperty* level() { return make(kMsgPackFloat, "level", false); }
    static TestChunkProperty* label() { return make(kMsgPackText, "label", false); }
    static TestChunkProperty* list() { return make(kMsgPackArray, "list", true); }

private:
    // A linear search by name returns the object already made for that name, so repeated calls
    // yield the same pointer, and pointer comparisons in findProperty and isMember work. The
    // objects are never deleted.
    static TestChunkProperty* make(std::int32_t type, const char* name, bool required)
    {
        // One object per key name for the whole process, like the real kinds.
        static std::vector<TestChunkProperty*>& keys = *new std::vector<TestChunkProperty*>;
        for (TestChunkProperty* key : keys) {
            if (key->getName() == name) return key;
        }
        keys.push_back(new TestChunkProperty(type, name, required));
        return keys.back();
    }
};

class TestChunk : public MsgPackChunk {
public:
    // Any key of the kind serves as the whole enumeration, so level() gives the chunk all five
    // keys.
    TestChunk() : MsgPackChunk(TestChunkProperty::level()) {}
    // The count returned is the difference in content length, so bytes already in the stream are
    // not counted. The map header uses the number of properties that are set, not the number of
    // keys.
    std::uint64_t write(std::stringstream& stream) override
    {
        const std::uint64_t before = contentLength(stream);
        writeMapHeader(stream, static_cast<std::uint32_t>(properties.size()));
        writeProperties(stream);
        return contentLength(stream) - before;
    }
    bool validateState() override { return true; }
    MsgPackChunk* getSubChunk(const std::string&) override { return nullptr; }
    // Every array under a known key is accepted and its key recorded; the array's content is not
    // examined.
    bool parseArray(const std::string& key, const msgpack::object&) override
    {
        arrays.push_back(key);
        return true;
    }
    using MsgPackChunk::writeArrayHeader;
    using MsgPackChunk::writeMapHeader;
    using MsgPackChunk::writeText;

    std::vector<std::string> arrays;  // keys whose arrays reached parseArray, in order
};

std::vector<std::string> memberNames(MsgPackKeyValuePairDefinition* key)
{
    std::vector<std::string> names;
    for (SmartEnum* member : key->getMembers()) names.push_back(member->getName());
    return names;
}

std::string describeKeys(MsgPackKeyValuePairDefinition* key)
{
    std::string text;
    for (SmartEnum* member : key->getMembers()) {
        // The static_cast relies on every member of a definition's enumeration being a
        // MsgPackKeyValuePairDefinition.
        const auto* definition = static_cast<MsgPackKeyValuePairDefinition*>(member);
        text += member->getName() + ":" + std::to_string(definition->getType()) + (definition->isRequired() ? "!" : "") + " ";
    }
    return text;
}

// The member order of each kind is the write order and the validation order of the file format.
TEST(MsgPackKeys, EachKindListsItsKeysInTheFormatsOrder)
{
    struct Case {
        MsgPackKeyValuePairDefinition* anyKey;
        const char* expected;  // name:type, "!" when required
    };
    // The type numbers follow the keys' types: id as an integer is 0, autoname as a boolean is 1,
    // name as text is 3, and ni8 as an array is 4.
    const Case cases[] = {
        {SoundInfoChunkProperty::modes(),
         "author:3 name:3! comment:3 vendor:3! deviceType:3! UUID:3 uuid:3 bankchain:4! types:4 modes:4 "},
        {PluginInfoChunkProperty::vstMagic(), "VST.magic:0 "},
        {ControllerAssignmetChunkProperty::ni8(), "ni8:4! "},
        {ParameterAssignmetChunkProperty::vflag(), "id:0 name:3! section:3 autoname:1 vflag:1 "},
    };
    for (const Case& c : cases) EXPECT_EQ(describeKeys(c.anyKey), c.expected);
}

// Any key object of a kind serves as the whole enumeration, and lookups compare whole texts.
TEST(MsgPackKeys, AnyKeyOfAKindFindsItsSiblingsByExactText)
{
    MsgPackKeyValuePairDefinition* vendor = SoundInfoChunkProperty::vendor();
    EXPECT_EQ(memberNames(vendor), memberNames(SoundInfoChunkProperty::author()));
    EXPECT_EQ(vendor->findKey("name"), SoundInfoChunkProperty::name());
    EXPECT_EQ(vendor->findKey("UUID"), SoundInfoChunkProperty::UUID());
    EXPECT_EQ(vendor->findKey("uuid"), SoundInfoChunkProperty::uuid());
    // A six-byte key with an embedded NUL does not match "name", so the lookup compares whole
    // strings and not C-string prefixes.
    EXPECT_EQ(vendor->findKey(std::string("name\0x", 6)), nullptr);
    EXPECT_EQ(vendor->findKey("nam"), nullptr);
    EXPECT_EQ(vendor->findKey("Name"), nullptr);
    EXPECT_EQ(static_cast<SmartEnum*>(vendor)->find("deviceType"), SoundInfoChunkProperty::deviceType());
    EXPECT_TRUE(vendor->isMember(SoundInfoChunkProperty::modes()));
    // isMember is false for a key of another kind even when that key's name exists here too, since
    // ParameterAssignmetChunkProperty also has "name".
    EXPECT_FALSE(vendor->isMember(ParameterAssignmetChunkProperty::name()));
}

// ---------------------------------------------------------------------------------------------
// Writing

// Integers take the shortest MessagePack form.
TEST(MsgPackWriting, IntegersTakeTheShortestForm)
{
    struct Case {
        std::int32_t value;
        const char* encoded;
    };
    // Values from -32 to 127 take one byte. Larger non-negative values use the unsigned forms (128
    // becomes cc 80) and smaller negative values use the signed forms (-33 becomes d0 df), each
    // the narrowest one that holds the value.
    const Case cases[] = {
        {0, "00"},
        {127, "7f"},
        {128, "cc 80"},
        {255, "cc ff"},
        {256, "cd 01 00"},
        {65535, "cd ff ff"},
        {65536, "ce 00 01 00 00"},
        {INT32_MAX, "ce 7f ff ff ff"},
        {-1, "ff"},
        {-32, "e0"},
        {-33, "d0 df"},
        {-128, "d0 80"},
        {-129, "d1 ff 7f"},
        {-32768, "d1 80 00"},
        {-32769, "d2 ff ff 7f ff"},
        {INT32_MIN, "d2 80 00 00 00"},
    };
    for (const Case& c : cases) {
        PluginInfoChunk chunk;
        chunk.setIntProperty(PluginInfoChunkProperty::vstMagic(), c.value);
        // VST.magic is the only property set, hence the one-entry map header 81.
        EXPECT_EQ(hex(writeToString(chunk)), hex(bytes("81 a9 \"VST.magic\"") + bytes(c.encoded))) << c.value;
    }
}

// Texts use fixstr, then 16-bit and 32-bit lengths, never the 8-bit header.
TEST(MsgPackWriting, TextHeadersSkipTheEightBitForm)
{
    struct Case {
        std::size_t length;
        const char* header;
    };
    // Lengths 32 to 255 use str16 (da), so 40 becomes da 00 28 rather than the d9 28 of the str8
    // form.
    const Case cases[] = {
        {0, "a0"},          {1, "a1"},          {31, "bf"},
        {32, "da 00 20"},   {40, "da 00 28"},   {255, "da 00 ff"},
        {256, "da 01 00"},  {65535, "da ff ff"}, {65536, "db 00 01 00 00"},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'x');
        TestChunk chunk;
        std::stringstream stream;
        chunk.writeText(stream, text);
        // Cutting the text's length off the end leaves only the header to compare.
        EXPECT_EQ(hex(stream.str().substr(0, stream.str().size() - c.length)), hex(bytes(c.header))) << c.length;
        EXPECT_EQ(stream.str().size(), bytes(c.header).size() + c.length);
    }
}

// Map and array headers by count.
TEST(MsgPackWriting, ContainerHeadersByCount)
{
    struct Case {
        std::uint32_t count;
        const char* map;
        const char* array;
    };
    // Sixteen entries is the first count that no longer fits the fix forms and switches to the
    // 16-bit headers.
    const Case cases[] = {
        {0, "80", "90"},
        {15, "8f", "9f"},
        {16, "de 00 10", "dc 00 10"},
        {65535, "de ff ff", "dc ff ff"},
        {65536, "df 00 01 00 00", "dd 00 01 00 00"},
    };
    for (const Case& c : cases) {
        std::stringstream map;
        std::stringstream array;
        // The header writers are static, so no chunk is needed to call them.
        TestChunk::writeMapHeader(map, c.count);
        TestChunk::writeArrayHeader(array, c.count);
        EXPECT_EQ(hex(map.str()), hex(bytes(c.map))) << c.count;
        EXPECT_EQ(hex(array.str()), hex(bytes(c.array))) << c.count;
    }
}

// Properties are written in key order whatever order they were set in; booleans and floats
// have their fixed forms.
TEST(MsgPackWriting, PropertiesFollowKeyOrderWithFixedForms)
{
    TestChunk chunk;
    chunk.setStringProperty(TestChunkProperty::label(), "L");
    chunk.setBoolProperty(TestChunkProperty::flag(), true);
    chunk.setIntProperty(TestChunkProperty::count(), 3);
    std::stringstream stream;
    // writeProperties returns the number of bytes it wrote, which here equals the length of the
    // expected bytes.
    EXPECT_EQ(chunk.writeProperties(stream), bytes("a5 \"count\" 03 a4 \"flag\" c3 a5 \"label\" a1 \"L\"").size());
    EXPECT_EQ(hex(stream.str()), hex(bytes("a5 \"count\" 03 a4 \"flag\" c3 a5 \"label\" a1 \"L\"")));

    chunk.setBoolProperty(TestChunkProperty::flag(), false);
    // Reading adds level to the three properties already set. It comes out as a float32 (ca)
    // between flag and label, under a four-entry header.
    readBytes(chunk, bytes("81 a5 \"level\" ca 3f c0 00 00"));  // 1.5
    EXPECT_EQ(hex(writeToString(chunk)),
              hex(bytes("84 a5 \"count\" 03 a4 \"flag\" c2 a5 \"level\" ca 3f c0 00 00 a5 \"label\" a1 \"L\"")));
}

// Writers append to what the stream holds, even when its put position is at the start.
TEST(MsgPackWriting, WritersAppendAndCountOnlyTheirBytes)
{
    PluginInfoChunk chunk;
    // The stream starts as "XY" with its put position at offset 0, yet write adds after it and
    // counts only the single 80 of an empty map.
    std::stringstream stream(std::string("XY"));
    EXPECT_EQ(chunk.write(stream), 1u);
    EXPECT_EQ(hex(stream.str()), hex(bytes("\"XY\" 80")));
}

// ---------------------------------------------------------------------------------------------
// Setting properties

// Refused setters throw the exact texts and leave the chunk as it was.
TEST(MsgPackSetting, RefusedSettersThrowTheirTextAndAddNothing)
{
    struct Case {
        const char* what;
        void (*set)(SoundInfoChunk&);
        const char* message;
    };
    const Case cases[] = {
        {"int into a text key", [](SoundInfoChunk& c) { c.setIntProperty(SoundInfoChunkProperty::name(), 1); },
         "Error: setIntValue \"name\" is not a int property "},
        {"bool into a text key", [](SoundInfoChunk& c) { c.setBoolProperty(SoundInfoChunkProperty::vendor(), true); },
         "Error: setBoolValue \"vendor\" is not a bool property "},
        {"text into an array key",
         [](SoundInfoChunk& c) { c.setStringProperty(SoundInfoChunkProperty::bankchain(), "B"); },
         "Error: setStringValue \"bankchain\" is not a string property "},
        {"no key", [](SoundInfoChunk& c) { c.setStringProperty(nullptr, "x"); }, "def = NULL"},
        {"key of another kind",
         [](SoundInfoChunk& c) { c.setStringProperty(ParameterAssignmetChunkProperty::section(), "x"); },
         "def key \"section\" not known"},
        {"wrong type on an existing pair",
         [](SoundInfoChunk& c) { c.setIntProperty(SoundInfoChunkProperty::author(), 5); },
         "Error: setIntValue \"author\" is not a int property "},
    };
    for (const Case& c : cases) {
        SoundInfoChunk chunk;
        // author is set first, so each case can check that the refused setter neither added a pair
        // nor changed the existing one.
        chunk.setStringProperty(SoundInfoChunkProperty::author(), "A");
        try {
            c.set(chunk);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ValueTypeException& error) {
            // The texts are compared exactly, trailing space included.
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
        ASSERT_EQ(chunk.getProperties().size(), 1u) << c.what;
        EXPECT_EQ(chunk.getProperties()[0].getStringValue(), "A") << c.what;
    }
}

TEST(MsgPackSetting, ASecondSetUpdatesTheOnePairOfItsKey)
{
    SoundInfoChunk chunk;
    chunk.setStringProperty(SoundInfoChunkProperty::vendor(), "V1");
    chunk.setStringProperty(SoundInfoChunkProperty::name(), "N");
    // The second set changes the value in place, so vendor keeps its first position and the pair
    // count stays 2.
    chunk.setStringProperty(SoundInfoChunkProperty::vendor(), "V2");
    ASSERT_EQ(chunk.getProperties().size(), 2u);
    EXPECT_EQ(chunk.getProperties()[0].getDefinition(), SoundInfoChunkProperty::vendor());
    EXPECT_EQ(chunk.findProperty(SoundInfoChunkProperty::vendor())->getStringValue(), "V2");
    EXPECT_EQ(chunk.findProperty(SoundInfoChunkProperty::comment()), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(MsgPackReading, RepeatedKeyTakesTheLaterValue)
{
    TestChunk chunk;
    // count appears twice in the map, and only one pair remains, holding 2.
    readBytes(chunk, bytes("83 a5 \"count\" 01 a5 \"label\" a1 \"A\" a5 \"count\" 02"));
    EXPECT_EQ(chunk.findProperty(TestChunkProperty::count())->getIntValue(), 2);
    EXPECT_EQ(chunk.findProperty(TestChunkProperty::label())->getStringValue(), "A");
}

// Keys are handled in byte order, a prefix before its longer keys, whatever their file order.
TEST(MsgPackReading, KeysAreHandledInByteOrder)
{
    TestChunk chunk;
    chunk.setIntProperty(TestChunkProperty::count(), 1);
    const std::string log = captureLog([&] {
        // The keys zz, aab, aa and the two-byte é are unknown, so each one produces a log line
        // whose position shows the order of handling.
        readBytes(chunk, bytes("84 a2 \"zz\" 01 a3 \"aab\" 01 a2 \"aa\" 01 a2 \"\xc3\xa9\" 01"));
    });
    const auto aa = log.find("key \"aa\"");
    const auto aab = log.find("key \"aab\"");
    const auto zz = log.find("key \"zz\"");
    const auto e = log.find("key \"\xc3\xa9\"");
    ASSERT_NE(e, std::string::npos) << log;
    EXPECT_LT(aa, aab);
    EXPECT_LT(aab, zz);
    // é starts with byte 0xc3, which sorts after 'z' (0x7a) as an unsigned byte.
    EXPECT_LT(zz, e);  // bytes above 0x7f sort last
    EXPECT_NE(log.find("Error! MsgPackChunk::parseMap couldn't find definition for key \"zz\""), std::string::npos);
}

// Which value kinds reach which key types: a mismatch is skipped without a message.
TEST(MsgPackReading, ValuesReachOnlyKeysOfTheirType)
{
    struct Case {
        const char* what;
        const char* map;
        bool countSet, flagSet, levelSet, labelSet;
    };
    // A float64 reaches a float key while an integer does not, and a 64-bit integer inside the
    // 32-bit range does reach an integer key.
    const Case cases[] = {
        {"int to int", "81 a5 \"count\" 07", true, false, false, false},
        {"float32 to float", "81 a5 \"level\" ca 3f c0 00 00", false, false, true, false},
        {"float64 to float", "81 a5 \"level\" cb 3f f8 00 00 00 00 00 00", false, false, true, false},
        {"int to float", "81 a5 \"level\" 01", false, false, false, false},
        {"float to int", "81 a5 \"count\" ca 3f c0 00 00", false, false, false, false},
        {"bool to text", "81 a5 \"label\" c3", false, false, false, false},
        {"text to bool", "81 a4 \"flag\" a1 \"x\"", false, false, false, false},
        {"bool to bool", "81 a4 \"flag\" c3", false, true, false, false},
        {"text to text", "81 a5 \"label\" a1 \"x\"", false, false, false, true},
        {"64-bit int in range to int", "81 a5 \"count\" d3 ff ff ff ff 80 00 00 00", true, false, false, false},
    };
    for (const Case& c : cases) {
        TestChunk chunk;
        readBytes(chunk, bytes(c.map));
        EXPECT_EQ(chunk.findProperty(TestChunkProperty::count()) != nullptr, c.countSet) << c.what;
        EXPECT_EQ(chunk.findProperty(TestChunkProperty::flag()) != nullptr, c.flagSet) << c.what;
        EXPECT_EQ(chunk.findProperty(TestChunkProperty::level()) != nullptr, c.levelSet) << c.what;
        EXPECT_EQ(chunk.findProperty(TestChunkProperty::label()) != nullptr, c.labelSet) << c.what;
    }
    TestChunk chunk;
    // The float64 1.5 is stored as the float 1.5f, and the int64 ff ff ff ff 80 00 00 00 is
    // -2147483648, which is INT32_MIN.
    readBytes(chunk, bytes("82 a5 \"level\" cb 3f f8 00 00 00 00 00 00 a5 \"count\" d3 ff ff ff ff 80 00 00 00"));
    EXPECT_EQ(chunk.findProperty(TestChunkProperty::level())->getFloatValue(), 1.5f);
    EXPECT_EQ(chunk.findProperty(TestChunkProperty::count())->getIntValue(), INT32_MIN);
}

// Integers outside 32 bits are the type error under every known key, whatever its type.
TEST(MsgPackReading, IntegersBeyondThirtyTwoBitsAreTheTypeError)
{
    // Under a known key the 32-bit range is checked before the key's type, so even a text or bool
    // key throws. Under an unknown key, as in the last read, the value is not converted.
    const char* maps[] = {
        "81 a5 \"count\" ce 80 00 00 00",                  // 2147483648
        "81 a5 \"label\" ce 80 00 00 00",                  // under a text key
        "81 a4 \"flag\" cf 00 00 00 01 00 00 00 00",      // 2^32
        "81 a5 \"count\" d3 ff ff ff ff 7f ff ff ff",      // -2147483649
    };
    for (const char* map : maps) {
        TestChunk chunk;
        EXPECT_THROW(readBytes(chunk, bytes(map)), std::bad_cast) << map;
        EXPECT_TRUE(chunk.getProperties().empty()) << map;
    }
    TestChunk chunk;
    captureLog([&] {
        EXPECT_NO_THROW(readBytes(chunk, bytes("82 a5 \"count\" 01 a2 \"zz\" ce 80 00 00 00"))) << "unknown key";
    });
}

// An integer under a required text key is skipped, so validation reports the key missing.
TEST(MsgPackReading, IntegerUnderNameFailsValidationAsMissing)
{
    SoundInfoChunk chunk;
    try {
        readBytes(chunk, bytes("84 a4 \"name\" 05 a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\" a9 \"bankchain\" 91 a1 \"B\""));
        ADD_FAILURE() << "no exception";
    } catch (const ValueNotSetException& error) {
        EXPECT_STREQ(error.what(), "Error! doValidateState missing required property \"name\"\n\n");
    }
    // The skipped integer leaves name unset, while vendor, read earlier, stays after validation
    // throws.
    EXPECT_EQ(chunk.findProperty(SoundInfoChunkProperty::name()), nullptr);
    EXPECT_EQ(chunk.findProperty(SoundInfoChunkProperty::vendor())->getStringValue(), "V");
}

// A nested map ends the handling of its map; under an unknown key it is only logged.
TEST(MsgPackReading, NestedMapStopsTheMapUnlessItsKeyIsUnknown)
{
    SoundInfoChunk chunk;
    std::string log = captureLog([&] {
        try {
            // In byte order author comes before name and vendor. Its nested map is logged, and
            // handling ends there, so neither name nor vendor is set and validation reports name
            // missing.
            readBytes(chunk, bytes("83 a6 \"vendor\" a1 \"V\" a4 \"name\" a1 \"N\" a6 \"author\" 81 a1 \"x\" 01"));
            ADD_FAILURE() << "no exception";
        } catch (const ValueNotSetException& error) {
            EXPECT_STREQ(error.what(), "Error! doValidateState missing required property \"name\"\n\n");
        }
    });
    EXPECT_NE(log.find("Error! no subchunk defined for key author"), std::string::npos) << log;
    EXPECT_TRUE(chunk.getProperties().empty());

    TestChunk other;
    // Here the nested map sits under the unknown key a, so it is only logged, and count and zz are
    // still handled after it.
    log = captureLog([&] { readBytes(other, bytes("83 a1 \"a\" 81 a1 \"x\" 01 a5 \"count\" 01 a2 \"zz\" 80")); });
    EXPECT_NE(log.find("couldn't find definition for key \"a\""), std::string::npos) << log;
    EXPECT_EQ(log.find("no subchunk"), std::string::npos) << log;
    EXPECT_NE(other.findProperty(TestChunkProperty::count()), nullptr);
}

TEST(MsgPackReading, NilIsLoggedAndSkipped)
{
    TestChunk chunk;
    const std::string log = captureLog([&] { readBytes(chunk, bytes("82 a5 \"count\" c0 a5 \"label\" a1 \"L\"")); });
    EXPECT_NE(log.find("can't find property with matching type for name count"), std::string::npos) << log;
    EXPECT_EQ(chunk.findProperty(TestChunkProperty::count()), nullptr);
    EXPECT_NE(chunk.findProperty(TestChunkProperty::label()), nullptr);
}

TEST(MsgPackReading, ArraysGoToTheKindForEveryKnownKey)
{
    TestChunk chunk;
    // label's array reaches parseArray even though label is a text key, while q's array does not
    // because q is unknown. The recorded order is byte order, label before list.
    captureLog([&] { readBytes(chunk, bytes("84 a4 \"list\" 90 a5 \"label\" 91 01 a1 \"q\" 90 a5 \"count\" 01")); });
    EXPECT_EQ(chunk.arrays, (std::vector<std::string>{"label", "list"}));
}

// Reading adds to what the chunk holds and keeps what an exception interrupted.
TEST(MsgPackReading, ReadNeverClearsWhatWasSetBefore)
{
    SoundInfoChunk chunk;
    chunk.setStringProperty(SoundInfoChunkProperty::name(), "Keep");
    // name and a bankchain entry are set before reading, so with vendor and deviceType from the
    // map, validation after the read passes.
    chunk.getBankChain().push_back("B");
    readBytes(chunk, bytes("82 a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\""));
    EXPECT_EQ(chunk.findProperty(SoundInfoChunkProperty::name())->getStringValue(), "Keep");
    EXPECT_EQ(chunk.findProperty(SoundInfoChunkProperty::vendor())->getStringValue(), "V");

    TestChunk interrupted;
    // label sorts before level, so it is stored before level's out-of-range integer throws.
    EXPECT_THROW(readBytes(interrupted, bytes("82 a5 \"label\" a1 \"L\" a5 \"level\" ce 80 00 00 00")), std::bad_cast);
    EXPECT_NE(interrupted.findProperty(TestChunkProperty::label()), nullptr);
}

// The size argument cuts the stream's whole content, whatever its read position.
TEST(MsgPackReading, SizeCutsTheWholeContentFromItsStart)
{
    const std::string map = bytes("81 a5 \"count\" 07");
    TestChunk chunk;
    // The trailing d9 00 would be a parse error if it were read, so parsing must stop at the size
    // given.
    std::stringstream stream(map + bytes("d9 00"));
    char skipped[3];
    stream.read(skipped, 3);
    // Three bytes were already consumed, yet the whole map is parsed, so the size counts from the
    // start of the content and not from the read position.
    chunk.read(stream, map.size());
    EXPECT_EQ(chunk.findProperty(TestChunkProperty::count())->getIntValue(), 7);

    std::stringstream longer(map);
    EXPECT_NO_THROW(chunk.read(longer, 1000));

    std::stringstream shorter(map);
    // One byte short cuts the value 07 off, and the incomplete map throws std::bad_cast.
    EXPECT_THROW(chunk.read(shorter, map.size() - 1), std::bad_cast);
}

// Malformed, truncated and hostile bytes fail with msgpack-c's two errors, quickly and without
// large allocations.
TEST(MsgPackReading, MalformedInputFailsWithTheTypeOrParseError)
{
    enum Expect { TypeError, ParseError };
    struct Case {
        const char* what;
        std::string data;
        Expect expect;
    };
    // Truncated data, and headers that claim more elements or bytes than the data holds, end as
    // std::bad_cast. str8, bin, ext and the c1 byte are refused as "parse error" wherever they
    // appear, even under an unknown key or deep inside an array.
    const std::vector<Case> cases = {
        {"empty", "", TypeError},
        {"truncated map", bytes("82 a5 \"count\" 01 a5") + "lab", TypeError},
        {"truncated header", bytes("de 00"), TypeError},
        {"not a map", bytes("91 01"), TypeError},
        {"integer", bytes("01"), TypeError},
        {"nil", bytes("c0"), TypeError},
        {"integer key", bytes("81 01 01"), TypeError},
        {"array32 claiming 4G elements", bytes("dd ff ff ff ff"), TypeError},
        {"map32 claiming 4G entries", bytes("df ff ff ff ff"), TypeError},
        {"map inside claiming 64K entries", bytes("81 a4 \"list\" de ff ff"), TypeError},
        {"str32 claiming 4 GB", bytes("81 a5 \"label\" db ff ff ff ff 41"), TypeError},
        {"deep nesting cut short", std::string(100000, '\x91'), TypeError},
        {"str8 value", bytes("81 a5 \"label\" d9 01 \"x\""), ParseError},
        {"empty str8 value", bytes("81 a5 \"label\" d9 00"), ParseError},
        {"str8 key", bytes("81 d9 05 \"count\" 01"), ParseError},
        {"str8 deep in an array", bytes("81 a4 \"list\" 92 91 a0 91 d9 02 \"ab\""), ParseError},
        {"str8 under an unknown key", bytes("82 a2 \"zz\" d9 00 a5 \"count\" 01"), ParseError},
        {"bin8", bytes("81 a5 \"label\" c4 01 \"x\""), ParseError},
        {"empty bin16", bytes("81 a5 \"label\" c5 00 00"), ParseError},
        {"bin32", bytes("81 a5 \"label\" c6 00 00 00 00"), ParseError},
        {"ext8", bytes("81 a5 \"label\" c7 00 01"), ParseError},
        {"ext16", bytes("81 a5 \"label\" c8 00 01 05 \"x\""), ParseError},
        {"ext32", bytes("81 a5 \"label\" c9 00 00 00 00 01"), ParseError},
        {"fixext1", bytes("81 a5 \"label\" d4 01 00"), ParseError},
        {"fixext16", bytes("81 a5 \"label\" d8 01") + std::string(16, 'x'), ParseError},
        {"the never-used byte", bytes("81 a5 \"label\" c1"), ParseError},
    };
    for (const Case& c : cases) {
        TestChunk chunk;
        try {
            readBytes(chunk, c.data);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::bad_cast&) {
            EXPECT_EQ(c.expect, TypeError) << c.what;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(c.expect, ParseError) << c.what << ": " << error.what();
            EXPECT_STREQ(error.what(), "parse error") << c.what;
        }
    }
}

// Bytes that only resemble the refused headers are read, and bytes after the object are ignored.
TEST(MsgPackReading, LookAlikesOfRefusedHeadersAreRead)
{
    struct Case {
        const char* what;
        const char* map;
    };
    // d9 and c4 inside a text, cc d9 as the uint8 value 217, and da 00 d9 as a str16 of 217 bytes
    // only look like refused headers, so they must parse.
    const Case cases[] = {
        {"d9 inside a text", "82 a5 \"label\" a4 d9 02 c4 d4 a5 \"count\" 01"},
        {"d9 before an empty fixstr", "82 a4 \"list\" 92 cc d9 a0 a5 \"count\" 01"},
        {"d9 before a fixstr of one byte", "82 a4 \"list\" 92 a1 d9 a1 \"x\" a5 \"count\" 01"},
        {"d9 00 ending a text before an empty fixstr", "82 a4 \"list\" 92 a2 d9 00 a0 a5 \"count\" 01"},
        {"empty str16", "82 a5 \"count\" 01 a5 \"label\" da 00 00"},
        {"str16 of 217 bytes", nullptr},
        {"refused bytes after the object", "81 a5 \"count\" 01 d9 00 c4 c1"},
    };
    for (const Case& c : cases) {
        std::string data;
        if (c.map != nullptr) {
            data = bytes(c.map);
        } else {
            // Here d9 is the low byte of a str16 length, and 217 zero bytes follow as the text.
            data = bytes("82 a5 \"count\" 01 a5 \"label\" da 00 d9") + std::string(217, '\0');
        }
        TestChunk chunk;
        EXPECT_NO_THROW(readBytes(chunk, data)) << c.what;
        EXPECT_NE(chunk.findProperty(TestChunkProperty::count()), nullptr) << c.what;
    }
}

// Every cut and many single-byte changes of real payloads: only the reader's own exceptions
// come out (the sanitizers watch the reads).
TEST(MsgPackReading, DamagedPayloadsOnlyThrowTheReadersExceptions)
{
    SoundInfoChunk soundInfo;
    soundInfo.setStringProperty(SoundInfoChunkProperty::name(), "Init");
    soundInfo.setStringProperty(SoundInfoChunkProperty::vendor(), "V");
    soundInfo.setStringProperty(SoundInfoChunkProperty::deviceType(), "FX");
    soundInfo.setStringProperty(SoundInfoChunkProperty::comment(), std::string(40, 'c'));
    // Setting every key, the arrays included, makes a payload that covers each value form the kind
    // writes.
    soundInfo.getBankChain() = {"B", "C"};
    soundInfo.getTypes() = {{"Pad", "Soft"}};
    soundInfo.getModes() = {"M"};
    const std::string payload = writeToString(soundInfo);

    std::vector<std::string> damaged;
    // Every cut from 0 bytes to one byte short of the whole payload is tried.
    for (std::size_t cut = 0; cut < payload.size(); ++cut) damaged.push_back(payload.substr(0, cut));
    for (std::size_t at = 0; at < payload.size(); ++at) {
        // Each byte position is replaced by each of the 14 values, which include the refused
        // headers and the 32-bit container and string headers.
        for (unsigned char replacement : {0x00, 0x7f, 0x80, 0x9f, 0xc0, 0xc1, 0xc4, 0xca, 0xd3, 0xd9, 0xdb, 0xdd, 0xdf, 0xff}) {
            std::string changed = payload;
            changed[at] = static_cast<char>(replacement);
            damaged.push_back(changed);
        }
    }
    captureLog([&] {
        for (const std::string& data : damaged) {
            SoundInfoChunk chunk;
            try {
                readBytes(chunk, data);
            } catch (const std::bad_cast&) {
            } catch (const GS_Exception&) {
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "parse error") << hex(data);
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Validation and messages

// Required keys are checked in key order; required array keys are left to the kind.
TEST(MsgPackValidation, RequiredKeysAreCheckedInKeyOrderAndArrayKeysAreLeftToTheKind)
{
    SoundInfoChunk chunk;
    chunk.setStringProperty(SoundInfoChunkProperty::deviceType(), "FX");
    chunk.setStringProperty(SoundInfoChunkProperty::vendor(), "V");
    // name is the first required text key in key order, so it is reported even though vendor and
    // deviceType are already set.
    try {
        chunk.doValidateState();
        ADD_FAILURE() << "no exception";
    } catch (const ValueNotSetException& error) {
        EXPECT_STREQ(error.what(), "Error! doValidateState missing required property \"name\"\n\n");
    }
    chunk.setStringProperty(SoundInfoChunkProperty::name(), "N");
    try {
        chunk.doValidateState();
        ADD_FAILURE() << "no exception";
    } catch (const ValueNotSetException& error) {
        // bankchain is required, but as an array it is checked by SoundInfoChunk with its own
        // text.
        EXPECT_STREQ(error.what(), "bankChain has to have at least one entry\n");  // the kind's own check
    }
    TestChunk test;  // its required key is an array
    EXPECT_TRUE(test.doValidateState());
}

// formatString grows past its first guess (twice the format plus 50) to any length.
TEST(FormatString, FormatsTextsOfAnyLength)
{
    // For "%s" the first guess is 2 × 2 + 50 = 54, and lengths 51 to 55 straddle that guess, the
    // terminating NUL included.
    const std::size_t lengths[] = {0, 51, 52, 53, 54, 55, 200, 100000};
    for (std::size_t length : lengths) {
        const std::string text(length, 'q');
        EXPECT_EQ(formatString("%s", text), text) << length;
    }
    EXPECT_EQ(formatString("Error: index %d out of bounds, only 8 params exist", 8),
              "Error: index 8 out of bounds, only 8 params exist");
    EXPECT_EQ(formatString("no placeholders"), "no placeholders");
}

}  // namespace
