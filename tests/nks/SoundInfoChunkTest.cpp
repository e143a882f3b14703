/*
 * Tests the MessagePack form of SoundInfoChunk and PluginInfoChunk by writing chunks into strings
 * and reading byte strings back in. Expected bytes use the helpers' notation of hex and quoted
 * ASCII, and both sides go through hex() so that a failure prints two byte dumps. The sound info
 * tests pin the exact key order on write, the validation that write and read both run together
 * with its exact exception texts, and what reading keeps of the three lists. The plug-in info
 * tests show that an identifier set before reading survives a file that lacks one.
 */
#include "nks/PluginInfoChunk.h"
#include "nks/SoundInfoChunk.h"

#include "tests/support/LogCapture.h"
#include "tests/nks/NksTestBytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using gs::test::bytes;
using gs::test::captureLog;
using gs::test::hex;
using gs::test::readBytes;
using gs::test::writeToString;

// The smallest valid sound info: name Init, vendor V, device type FX, bank chain [B].
SoundInfoChunk minimalSoundInfo()
{
    SoundInfoChunk chunk;
    chunk.setStringProperty(SoundInfoChunkProperty::name(), "Init");
    chunk.setStringProperty(SoundInfoChunkProperty::vendor(), "V");
    chunk.setStringProperty(SoundInfoChunkProperty::deviceType(), "FX");
    // Besides name, vendor and device type, validation needs a bank chain with a non-empty first
    // entry.
    chunk.getBankChain().push_back("B");
    return chunk;
}

// In MessagePack, 84 opens a map of four entries and a4 a four-byte string; for example, aa opens
// the ten-byte "deviceType" and 91 an array of one element.
const char* const kMinimalSoundInfo =
    "84 a4 \"name\" a4 \"Init\" a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\" a9 \"bankchain\" 91 a1 \"B\"";

TEST(SoundInfoChunk, MinimalChunkWritesTheExactBytes)
{
    SoundInfoChunk chunk = minimalSoundInfo();
    EXPECT_EQ(hex(writeToString(chunk)), hex(bytes(kMinimalSoundInfo)));
}

// Every key set, in scrambled order: written in key order, then the three lists.
TEST(SoundInfoChunk, FullChunkWritesKeysInOrderThenTheLists)
{
    // The keys are set in scrambled order, yet the expected bytes list author, name, comment,
    // vendor, deviceType, UUID and uuid, so the order comes from the chunk and not from the calls;
    // 8a counts those 7 texts plus the 3 lists.
    SoundInfoChunk chunk;
    chunk.setStringProperty(SoundInfoChunkProperty::uuid(), "u");
    chunk.setStringProperty(SoundInfoChunkProperty::deviceType(), "INST");
    chunk.setStringProperty(SoundInfoChunkProperty::UUID(), "U");
    chunk.setStringProperty(SoundInfoChunkProperty::vendor(), "V");
    chunk.setStringProperty(SoundInfoChunkProperty::comment(), "C");
    chunk.setStringProperty(SoundInfoChunkProperty::name(), "N");
    chunk.setStringProperty(SoundInfoChunkProperty::author(), "A");
    chunk.getBankChain() = {"B1", "B2"};
    // Each type entry is itself a list of texts, written as nested arrays: 92 91 "Pad" 92 "Lead"
    // "Soft".
    chunk.getTypes() = {{"Pad"}, {"Lead", "Soft"}};
    chunk.getModes() = {"M"};
    EXPECT_EQ(hex(writeToString(chunk)),
              hex(bytes("8a a6 \"author\" a1 \"A\" a4 \"name\" a1 \"N\" a7 \"comment\" a1 \"C\" a6 \"vendor\" a1 \"V\""
                        " aa \"deviceType\" a4 \"INST\" a4 \"UUID\" a1 \"U\" a4 \"uuid\" a1 \"u\""
                        " a9 \"bankchain\" 92 a2 \"B1\" a2 \"B2\""
                        " a5 \"types\" 92 91 a3 \"Pad\" 92 a4 \"Lead\" a4 \"Soft\""
                        " a5 \"modes\" 91 a1 \"M\"")));
}

// A chunk that fails validation throws the exact text and writes nothing.
TEST(SoundInfoChunk, InvalidChunksThrowTheirTextAndWriteNothing)
{
    struct Case {
        const char* what;
        void (*spoil)(SoundInfoChunk&);
        const char* message;
    };
    // The first case empties everything and expects "name", so name is checked before vendor and
    // deviceType. The last case shows that a chain whose first entry is empty counts as an empty
    // chain.
    const Case cases[] = {
        {"no name, no vendor", [](SoundInfoChunk& c) { c = SoundInfoChunk(); },
         "Error! doValidateState missing required property \"name\"\n\n"},
        {"no vendor",
         [](SoundInfoChunk& c) {
             c = SoundInfoChunk();
             c.setStringProperty(SoundInfoChunkProperty::name(), "N");
             c.setStringProperty(SoundInfoChunkProperty::deviceType(), "FX");
         },
         "Error! doValidateState missing required property \"vendor\"\n\n"},
        {"no device type",
         [](SoundInfoChunk& c) {
             c = SoundInfoChunk();
             c.setStringProperty(SoundInfoChunkProperty::vendor(), "V");
             c.setStringProperty(SoundInfoChunkProperty::name(), "N");
         },
         "Error! doValidateState missing required property \"deviceType\"\n\n"},
        {"empty bank chain", [](SoundInfoChunk& c) { c.getBankChain().clear(); },
         "bankChain has to have at least one entry\n"},
        {"empty first bank", [](SoundInfoChunk& c) { c.getBankChain() = {"", "Second"}; },
         "bankChain has to have at least one entry\n"},
    };
    for (const Case& c : cases) {
        SoundInfoChunk chunk = minimalSoundInfo();
        c.spoil(chunk);
        std::stringstream stream;
        try {
            chunk.write(stream);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ValueNotSetException& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
        EXPECT_TRUE(stream.str().empty()) << c.what;
    }
}

// What reading the lists gives, shown by writing the chunk back.
TEST(SoundInfoChunk, ListsReadFromAFileWriteBackAsTheyWereRead)
{
    const std::string head = "a4 \"name\" a4 \"Init\" a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\"";
    struct Case {
        const char* what;
        // The map header of the read bytes is 0x80 + entries; for example, 5 counts the three head
        // texts, bankchain and types.
        const char* lists;    // the list entries of the read map (after head), map size of head + these
        int entries;
        const char* written;  // the list part of the map written back
    };
    // The first case shows that a type entry keeps only its first two texts ("c" is dropped), and
    // the modes case shows that lists are written as bankchain, types, modes whatever order they
    // were read in.
    const Case cases[] = {
        {"types keep two texts of each entry",
         "a9 \"bankchain\" 91 a1 \"B\" a5 \"types\" 92 93 a1 \"a\" a1 \"b\" a1 \"c\" 91 a1 \"d\"", 5,
         "a9 \"bankchain\" 91 a1 \"B\" a5 \"types\" 92 92 a1 \"a\" a1 \"b\" 91 a1 \"d\""},
        {"elements after the second are not looked at", "a9 \"bankchain\" 91 a1 \"B\" a5 \"types\" 91 93 a1 \"a\" a1 \"b\" 05",
         5, "a9 \"bankchain\" 91 a1 \"B\" a5 \"types\" 91 92 a1 \"a\" a1 \"b\""},
        {"empty types are not written", "a9 \"bankchain\" 91 a1 \"B\" a5 \"types\" 90", 5, "a9 \"bankchain\" 91 a1 \"B\""},
        {"an empty type entry stays", "a9 \"bankchain\" 91 a1 \"B\" a5 \"types\" 91 90", 5,
         "a9 \"bankchain\" 91 a1 \"B\" a5 \"types\" 91 90"},
        {"four banks from a file", "a9 \"bankchain\" 94 a1 \"1\" a1 \"2\" a1 \"3\" a1 \"4\"", 4,
         "a9 \"bankchain\" 94 a1 \"1\" a1 \"2\" a1 \"3\" a1 \"4\""},
        {"modes", "a5 \"modes\" 92 a1 \"x\" a1 \"y\" a9 \"bankchain\" 91 a1 \"B\"", 5,
         "a9 \"bankchain\" 91 a1 \"B\" a5 \"modes\" 92 a1 \"x\" a1 \"y\""},
    };
    for (const Case& c : cases) {
        SoundInfoChunk chunk;
        // The first byte built here is the fixmap header, e.g. entries 4 gives 0x84.
        readBytes(chunk, std::string(1, static_cast<char>(0x80 + c.entries)) + bytes(head) + bytes(c.lists));
        // The expected written size counts the three texts and the bank chain, plus types and
        // modes only when they are non-empty: "empty types" reads as no types, giving 4 entries
        // (0x84) and no "types" key, while "an empty type entry stays" holds one entry and gives
        // 5.
        const int writtenEntries = 3 + 1 + (chunk.getTypes().empty() ? 0 : 1) + (chunk.getModes().empty() ? 0 : 1);
        EXPECT_EQ(hex(writeToString(chunk)),
                  hex(std::string(1, static_cast<char>(0x80 + writtenEntries)) + bytes(head) + bytes(c.written)))
            << c.what;
    }
}

// Lists refuse elements of the wrong kind with the type error; checks that come before any
// append leave the list untouched.
TEST(SoundInfoChunk, ListElementsOfTheWrongKindAreTheTypeError)
{
    struct Case {
        const char* what;
        const char* map;
        std::size_t banks, types, modes;
    };
    const Case cases[] = {
        {"bank that is a number", "81 a9 \"bankchain\" 92 a1 \"B\" 01", 0, 0, 0},
        {"mode that is a number", "81 a5 \"modes\" 92 a1 \"M\" 01", 0, 0, 0},
        {"type entry that is a text", "81 a5 \"types\" 92 91 a1 \"a\" a1 \"b\"", 0, 0, 0},
        {"sub-type that is a number, after a good entry", "81 a5 \"types\" 92 91 a1 \"a\" 92 a1 \"b\" 01", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SoundInfoChunk chunk;
        // An element of the wrong kind surfaces as std::bad_cast; in the last case the first type
        // entry was appended before the bad one failed, which is why one type remains.
        EXPECT_THROW(readBytes(chunk, bytes(c.map)), std::bad_cast) << c.what;
        EXPECT_EQ(chunk.getBankChain().size(), c.banks) << c.what;
        EXPECT_EQ(chunk.getTypes().size(), c.types) << c.what;
        EXPECT_EQ(chunk.getModes().size(), c.modes) << c.what;
    }
}

TEST(SoundInfoChunk, ArrayUnderATextKeyIsLoggedAndLeavesItMissing)
{
    SoundInfoChunk chunk;
    const std::string log = captureLog([&] {
        try {
            // An array where name's text belongs is logged and skipped, so validation after
            // reading reports name as missing.
            readBytes(chunk, bytes("84 a4 \"name\" 91 a1 \"N\" a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\""
                                   " a9 \"bankchain\" 91 a1 \"B\""));
            ADD_FAILURE() << "no exception";
        } catch (const ValueNotSetException& error) {
            EXPECT_STREQ(error.what(), "Error! doValidateState missing required property \"name\"\n\n");
        }
    });
    EXPECT_NE(log.find("Error: unexpected array, key name"), std::string::npos) << log;
}

// Reading a file without a bank chain fails its validation; one with a chain reads back equal.
TEST(SoundInfoChunk, ReadingValidatesAndRoundTrips)
{
    SoundInfoChunk chunk;
    try {
        // Reading validates too: three texts without a bank chain throw the bank chain message.
        readBytes(chunk, bytes("83 a4 \"name\" a1 \"N\" a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\""));
        ADD_FAILURE() << "no exception";
    } catch (const ValueNotSetException& error) {
        EXPECT_STREQ(error.what(), "bankChain has to have at least one entry\n");
    }

    SoundInfoChunk read;
    readBytes(read, bytes(kMinimalSoundInfo));
    EXPECT_EQ(hex(writeToString(read)), hex(bytes(kMinimalSoundInfo)));
}

// ---------------------------------------------------------------------------------------------

TEST(PluginInfoChunk, WritesTheIdentifierOrAnEmptyMap)
{
    PluginInfoChunk chunk;
    // An empty chunk fails validateState yet still writes, as the empty map 80.
    EXPECT_FALSE(chunk.validateState());
    EXPECT_EQ(hex(writeToString(chunk)), "80");

    chunk.setIntProperty(PluginInfoChunkProperty::vstMagic(), 0x51765262);  // 'QvRb'
    EXPECT_TRUE(chunk.validateState());
    // ce is MessagePack's 32-bit unsigned marker, followed by the four big-endian bytes given here
    // as quoted text.
    EXPECT_EQ(hex(writeToString(chunk)), hex(bytes("81 a9 \"VST.magic\" ce \"QvRb\"")));
}

// A file's plug-in info without an identifier keeps the one set before reading; arrays are
// ignored.
TEST(PluginInfoChunk, ReadingKeepsThePresetIdentifier)
{
    struct Case {
        const char* what;
        const char* map;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"empty map", "80", 7},
        {"identifier", "81 a9 \"VST.magic\" ce \"QvRb\"", 0x51765262},
        {"array under the key", "81 a9 \"VST.magic\" 91 01", 7},
    };
    for (const Case& c : cases) {
        PluginInfoChunk chunk;
        // The preset 7 stays when the file's map lacks the key or holds an array under it.
        chunk.setIntProperty(PluginInfoChunkProperty::vstMagic(), 7);
        readBytes(chunk, bytes(c.map));
        EXPECT_EQ(chunk.findProperty(PluginInfoChunkProperty::vstMagic())->getIntValue(), c.expected) << c.what;
    }
    PluginInfoChunk empty;
    // Unlike sound info, reading a plug-in info map without an identifier does not throw, and a
    // fresh chunk gains no properties from it.
    EXPECT_NO_THROW(readBytes(empty, bytes("80")));
    EXPECT_TRUE(empty.getProperties().empty());
}

}  // namespace
