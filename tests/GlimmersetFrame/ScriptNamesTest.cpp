// The script name layer without an engine: the variable table, scopes, name splitting, the
// function lookup and the resolver's lists.

#include "GlimmersetFrame/GS_PScript.h"

#include "tests/support/LogCapture.h"
#include "ScriptAssembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using gs::test::addFunction;
using gs::test::captureLog;
using gs::test::ScriptMachineRig;

TEST(ScriptVariables, RedeclarationAnswersTheSameRecordOnlyForTheSameDeclaration)
{
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    // Type 0 is a float scalar (count 0), as the slot test's messages show; type 1 is int.
    GS_ScriptVariable* x = m.declareVariable("x", 0, 0, 0);
    ASSERT_NE(x, nullptr);
    // The same name, type and count again answers the record already made and takes no new slot.
    EXPECT_EQ(m.declareVariable("x", 0, 0, 0), x);
    // A differing type (1) or count (3) for a known name is refused with the same message, and the
    // first record stays findable.
    std::string log = captureLog([&] { EXPECT_EQ(m.declareVariable("x", 1, 0, 0), nullptr); });
    EXPECT_EQ(log, "ERROR can't redeclare variable x\n");
    log = captureLog([&] { EXPECT_EQ(m.declareVariable("x", 0, 3, 0), nullptr); });
    EXPECT_EQ(log, "ERROR can't redeclare variable x\n");
    EXPECT_EQ(m.findVariable("x"), x);
    EXPECT_EQ(m.findVariable("xx"), nullptr);
}

// Guards the refusals of declareVariable (each leaves the table unchanged).
TEST(ScriptVariables, RefusedDeclarations)
{
    // Each case uses a fresh rig so that one refusal cannot leave a slot taken for the next.
    struct Case {
        const char* what;
        const char* name;
        std::int32_t type, count;
        const char* message;
    };
    const Case cases[] = {
        {"string scalar", "s", 18, 0, "ERROR can't create variable s of type 18\n"},
        {"string array", "s", 18, 4, "ERROR can't create variable s of type 20\n"},
        {"negative type", "s", -1, 0, "ERROR can't create variable s of type -1\n"},
        {"32 characters", "abcdefghijabcdefghijabcdefghijab", 0, 0,
         "ERROR can't create variable abcdefghijabcdefghijabcdefghijab: names have at most 31 characters\n"},
        {"array too large", "big", 1, 2000000, "OUT OF MEMORY ERROR: can't create int array big[ 2000000 ]\n"},
    };
    for (const Case& c : cases) {
        ScriptMachineRig rig;
        const std::string log = captureLog([&] { EXPECT_EQ(rig.m().declareVariable(c.name, c.type, c.count, 0), nullptr); });
        EXPECT_EQ(log, c.message) << c.what;
        // A refusal must leave every per-kind slot counter at zero.
        for (std::int32_t used : rig.m().slotsUsed) EXPECT_EQ(used, 0) << c.what;
    }
    ScriptMachineRig rig;
    // The bound from the other side: 31 characters is accepted, while 32 is refused above.
    EXPECT_NE(rig.m().declareVariable("abcdefghijabcdefghijabcdefghija", 0, 0, 0), nullptr) << "31 characters";
}

// Slots are per kind, never given back; the 257th scalar and the 17th array are refused.
TEST(ScriptVariables, SlotLimitsPerKind)
{
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    char name[16];
    for (std::int32_t k = 0; k < 256; ++k) {
        std::snprintf(name, sizeof name, "f%d", k);
        GS_ScriptVariable* v = m.declareVariable(name, 0, 0, 0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->slot, k);
        // Marks each variable as level 1 so that retireVariables(1) below retires all 256 of them.
        v->level = 1;
    }
    std::string log = captureLog([&] { EXPECT_EQ(m.declareVariable("more", 0, 0, 0), nullptr); });
    EXPECT_EQ(log, "OUT OF MEMORY ERROR: can't create float more\n");
    // Retiring hides the variables from findVariable but does not give back their slots, so even
    // the retired name f0 cannot be declared again.
    m.retireVariables(1);
    EXPECT_EQ(m.findVariable("f0"), nullptr);
    log = captureLog([&] { EXPECT_EQ(m.declareVariable("f0", 0, 0, 0), nullptr); });
    EXPECT_EQ(log, "OUT OF MEMORY ERROR: can't create float f0\n") << "retired variables keep their slots";
    EXPECT_NE(m.declareVariable("n", 1, 0, 0), nullptr) << "int slots are counted apart";

    for (std::int32_t k = 0; k < 16; ++k) {
        std::snprintf(name, sizeof name, "a%d", k);
        GS_ScriptVariable* v = m.declareVariable(name, 0, 3, 0);
        ASSERT_NE(v, nullptr);
        // Each array slot records its length and starts zeroed; 16 arrays of 3 floats fill the
        // float array slots.
        EXPECT_EQ(m.floatArrayLengths[v->slot], 3);
        EXPECT_EQ(m.floatArrays[v->slot][2], 0.0f);
    }
    log = captureLog([&] { EXPECT_EQ(m.declareVariable("a16", 0, 3, 0), nullptr); });
    EXPECT_EQ(log, "OUT OF MEMORY ERROR: can't create float array a16\n");
}

TEST(ScriptScopes, LeaveAnswersWhetherTheScopeStaysOpen)
{
    // enter raises depth and leave lowers it, answering whether depth is still above zero: 2 to 1
    // answers true, 1 to 0 answers false. A scope at depth 0 still reports isOpen.
    ExpScope scope(nullptr, 0, nullptr);
    EXPECT_TRUE(scope.enter());
    EXPECT_TRUE(scope.enter());
    EXPECT_EQ(scope.depth, 2);
    EXPECT_TRUE(scope.leave());
    EXPECT_FALSE(scope.leave());
    EXPECT_EQ(scope.depth, 0);
    EXPECT_TRUE(scope.isOpen());
    EXPECT_FALSE(scope.hasCount());

    ScriptMachineRig rig;
    ASSERT_NE(rig.m().scope, nullptr);
    EXPECT_EQ(rig.m().scope->depth, 1) << "the machine starts with the global scope";
}

// Guards the segment split: at most 8 segments of at most 31 characters.
TEST(ScriptNames, SplittingIntoSegments)
{
    struct Case {
        const char* name;
        std::int32_t count;
        const char* last;   // the last segment
        const char* log;
    };
    const Case cases[] = {
        {"FDN.Feedback.max", 3, "max", ""},
        {"a.b.c.d.e.f.g.h", 8, "h", ""},
        {"a.b.c.d.e.f.g.h.i", 8, "i", "Eeeek, more than 7 dots in an Object. That doesn't work here/n\n"},
        {"FDN.", 2, "", ""},
        {"FDN.abcdefghijabcdefghijabcdefghija", 2, "abcdefghijabcdefghijabcdefghija", ""},
        {"FDN.abcdefghijabcdefghijabcdefghijab", -1, "",
         "ERROR: name segment longer than 31 characters in 'FDN.abcdefghijabcdefghijabcdefghijab'\n"},
    };
    for (const Case& c : cases) {
        ParamKeyWords keyWords(nullptr);
        std::int32_t count = 0;
        const std::string log = captureLog([&] { count = keyWords.splitName(c.name); });
        EXPECT_EQ(count, c.count) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
        // A failed split leaves no segments to inspect.
        if (count > 0) {
            EXPECT_STREQ(keyWords.segments[count - 1], c.last) << c.name;
        }
    }
}

TEST(ScriptNames, FindFunctionSearchesBuiltInsThenSymbols)
{
    ParamKeyWords keyWords(nullptr);
    // Built-ins are searched first; "sin" is row 12 of ScriptBuiltinTable, found without touching
    // the symbols.
    std::string log = captureLog([&] { EXPECT_EQ(keyWords.findFunction("sin"), &ScriptBuiltinTable[12]); });
    EXPECT_EQ(log, "searching function 'sin'\n");

    // A user function shows up as a row made on the fly: its count is the 3 letters of "FIF", and
    // it runs GS_ScriptJSR with the symbol as operand.
    GS_Symbol* f = addFunction(keyWords, "f", "FIF");
    const GS_ScriptBuiltinRow* row = nullptr;
    log = captureLog([&] { row = keyWords.findFunction("f"); });
    EXPECT_EQ(log, "searching function 'f'\nfound Symbol 'f'\n");
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, "f");
    EXPECT_STREQ(row->signature, "FIF");
    EXPECT_EQ(row->count, 3);
    EXPECT_EQ(row->routine, &GS_ScriptJSR);
    EXPECT_EQ(row->operand.symbol, f);

    log = captureLog([&] { EXPECT_EQ(keyWords.findFunction("nosuch"), nullptr); });
    EXPECT_EQ(log, "searching function 'nosuch'\nNot found... returning NULL\n");
}

// A property whose destruction is counted.
struct CountedProperty : GSM_ObjectProperty {
    // Holds a reference to the test's counter and raises it once on destruction, so the test can
    // count deletions without keeping the objects.
    explicit CountedProperty(std::int32_t& counter) : deleted(counter) {}
    ~CountedProperty() override { ++deleted; }
    std::int32_t getInt() override { return 0; }
    float getFloat() override { return 0; }
    void setInt(std::int32_t) override {}
    void setFloat(float) override {}
    std::int32_t& deleted;
};

TEST(ScriptNames, ClearDeletesEveryAccessorAndSymbolMainIncluded)
{
    ParamKeyWords keyWords(nullptr);
    ASSERT_NE(keyWords.symbols, nullptr);
    EXPECT_STREQ(keyWords.symbols->name, "main");
    std::int32_t deleted = 0;
    // 20000 accessors make a long list that clear must delete whole.
    for (std::int32_t k = 0; k < 20000; ++k) keyWords.addAccessor(new CountedProperty(deleted));
    // clear must also reset the user data, here set to 42, back to 0.
    keyWords.setUserData(42);
    keyWords.clear();
    EXPECT_EQ(deleted, 20000);
    EXPECT_EQ(keyWords.accessors, nullptr);
    EXPECT_EQ(keyWords.symbols, nullptr);
    EXPECT_EQ(keyWords.getUserData(), 0u);
    // The symbol main, made by the constructor, is gone too; the log is captured only to keep it
    // quiet.
    captureLog([&] { EXPECT_EQ(keyWords.findFunction("main"), nullptr); });
}

}  // namespace
