/*
 * Tests NKS_Data, the in-memory preset that the converter fills and NKS files are written from and
 * read into. The bank chain cases are table-driven. chainAfter sets up a start chain, applies one
 * change and returns the resulting chain, which is compared with the expected one. Other tests
 * cover the byte layout the sound info chunk writes, which keys setSoundInfoProperty refuses, and
 * how the plug-in state is stored and replaced. Refused calls are checked twice: they must throw
 * with an exact message and leave the data as it was.
 */
#include "nks/NKS_Data.h"

#include "tests/nks/NksTestBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gs::test::bytes;
using gs::test::hex;

using Chain = std::vector<std::string>;

// Builds an NKS_Data whose bank chain is `start`, runs `change` on it and returns a copy of the
// chain afterwards.
Chain chainAfter(const Chain& start, void (*change)(NKS_Data&))
{
    NKS_Data data;
    // Pushes straight onto the chunk's vector rather than calling addBankChainEntry, so a start of
    // four entries (as a file may hold) is not cut to three before the change runs.
    for (const std::string& text : start) data.getSoundInfoChunk().getBankChain().push_back(text);
    change(data);
    return data.getSoundInfoChunk().getBankChain();
}

// The bank chain keeps hosts' three levels: adding stops at three, setting replaces an existing
// entry or appends, and an index above 2 is refused with the chain unchanged.
TEST(NKS_Data, BankChainKeepsAtMostThreeLevels)
{
    struct Case {
        const char* what;
        Chain start;
        void (*change)(NKS_Data&);
        Chain expected;
    };
    // Worked case: "set 2 on two entries" has index 2 equal to the size 2, so there is nothing to
    // replace and x is appended (a,b,x); on three entries the same index replaces c. A negative
    // index is not refused and appends even beyond three.
    const Case cases[] = {
        {"four adds keep three", {},
         [](NKS_Data& d) {
             // The fourth add, "d", is dropped because the chain already holds three entries.
             for (const char* t : {"a", "b", "c", "d"}) d.addBankChainEntry(t);
         },
         {"a", "b", "c"}},
        {"add to a chain of four read from a file", {"a", "b", "c", "d"}, [](NKS_Data& d) { d.addBankChainEntry("e"); },
         {"a", "b", "c", "d"}},
        {"set 1 on an empty chain appends", {}, [](NKS_Data& d) { d.setBankChainEntry("x", 1); }, {"x"}},
        {"set 0 replaces", {"a", "b"}, [](NKS_Data& d) { d.setBankChainEntry("x", 0); }, {"x", "b"}},
        {"set 2 replaces the third", {"a", "b", "c"}, [](NKS_Data& d) { d.setBankChainEntry("x", 2); }, {"a", "b", "x"}},
        {"set 2 on two entries appends", {"a", "b"}, [](NKS_Data& d) { d.setBankChainEntry("x", 2); }, {"a", "b", "x"}},
        {"negative index appends", {"a", "b", "c"}, [](NKS_Data& d) { d.setBankChainEntry("x", -1); },
         {"a", "b", "c", "x"}},
    };
    // The case's `what` text is streamed into the failure message so a failing row can be told
    // apart.
    for (const Case& c : cases) EXPECT_EQ(chainAfter(c.start, c.change), c.expected) << c.what;

    // 3 is the first index above the limit and 1000 is far beyond it; both must throw with the
    // same message.
    for (int index : {3, 1000}) {
        NKS_Data data;
        for (const char* text : {"a", "b", "c"}) data.addBankChainEntry(text);
        try {
            data.setBankChainEntry("x", index);
            ADD_FAILURE() << "index " << index << " accepted";
        } catch (const IndexOutOfBoundsException& error) {
            EXPECT_STREQ(error.what(), "max index is 2");
        }
        // Checked after the try/catch, so it also holds when the exception was thrown: a refused
        // set leaves all three entries in place.
        EXPECT_EQ(data.getSoundInfoChunk().getBankChain(), (Chain{"a", "b", "c"})) << index;
    }
}

// What the converter fills reaches the written sound info map: types as arrays of one or two
// texts, modes as texts, properties through their keys.
TEST(NKS_Data, FilledSoundInfoWritesTypesModesAndProperties)
{
    NKS_Data data;
    data.setSoundInfoProperty(SoundInfoChunkProperty::name(), "Init");
    data.setSoundInfoProperty(SoundInfoChunkProperty::vendor(), "V");
    data.setSoundInfoProperty(SoundInfoChunkProperty::deviceType(), "FX");
    data.addBankChainEntry("B");
    data.addType("Pad");
    // addTypeWithSubType gives an inner array of two texts, while addType gives an inner array of
    // one.
    data.addTypeWithSubType("Lead", "Soft");
    data.addMode("Dark");
    // Only the sound info chunk is written, so the expected bytes are that chunk's map alone. Both
    // sides are compared as hex so a difference is readable.
    std::stringstream stream;
    data.getSoundInfoChunk().write(stream);
    EXPECT_EQ(hex(stream.str()),
              hex(bytes("86 a4 \"name\" a4 \"Init\" a6 \"vendor\" a1 \"V\" aa \"deviceType\" a2 \"FX\""
                        " a9 \"bankchain\" 91 a1 \"B\""
                        " a5 \"types\" 92 91 a3 \"Pad\" 92 a4 \"Lead\" a4 \"Soft\""
                        " a5 \"modes\" 91 a4 \"Dark\"")));
}

// setSoundInfoProperty takes only the text keys of the sound info chunk.
TEST(NKS_Data, SoundInfoPropertyRefusesKeysThatAreNoTextKeysOfItsChunk)
{
    struct Case {
        const char* what;
        const MsgPackKeyValuePairDefinition* key;
        const char* message;
    };
    // Three refusals: no key at all, a key of this chunk that holds an array rather than text, and
    // a key that belongs to the plug-in info chunk. The trailing space in the second message is
    // part of the expected text.
    const Case cases[] = {
        {"no key", nullptr, "def = NULL"},
        {"array key", SoundInfoChunkProperty::bankchain(), "Error: setStringValue \"bankchain\" is not a string property "},
        {"key of another chunk", PluginInfoChunkProperty::vstMagic(), "def key \"VST.magic\" not known"},
    };
    for (const Case& c : cases) {
        NKS_Data data;
        try {
            data.setSoundInfoProperty(c.key, "x");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ValueTypeException& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
        // A refused key must not leave a partial property behind.
        EXPECT_TRUE(data.getSoundInfoChunk().getProperties().empty()) << c.what;
    }
}

// The plug-in state: none at first, an owned copy after setPluginChunk, present even when empty.
TEST(NKS_Data, PluginStateIsAnOwnedCopyPresentEvenWhenEmpty)
{
    NKS_Data data;
    EXPECT_EQ(data.getPluginState(), nullptr);
    EXPECT_EQ(data.getPluginStateSize(), 0u);

    // The array stays writable so that it can be changed after the call below.
    char source[] = "preset text";
    data.setPluginChunk(source, 11);
    // The source is changed after setPluginChunk; the state still reading "preset text" shows a
    // copy was kept.
    source[0] = 'X';
    ASSERT_EQ(data.getPluginStateSize(), 11u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getPluginState()), 11), "preset text");

    // Size 0 with a non-null source gives a non-null state of size 0, which differs from the
    // initial null state.
    data.setPluginChunk(source, 0);
    EXPECT_NE(data.getPluginState(), nullptr);
    EXPECT_EQ(data.getPluginStateSize(), 0u);

    // allocatePluginChunk returns the buffer that becomes the state, so the caller fills it in
    // place.
    std::uint8_t* filled = data.allocatePluginChunk(3);
    std::memcpy(filled, "abc", 3);
    EXPECT_EQ(data.getPluginState(), filled);
    EXPECT_EQ(data.getPluginStateSize(), 3u);

    // A null source with a non-zero size throws, and the previous three-byte state is kept.
    EXPECT_THROW(data.setPluginChunk(nullptr, 5), NullPointerException);
    EXPECT_EQ(data.getPluginStateSize(), 3u);
    // A null source with size 0 is accepted and gives size 0.
    data.setPluginChunk(nullptr, 0);
    EXPECT_EQ(data.getPluginStateSize(), 0u);
}

}  // namespace
