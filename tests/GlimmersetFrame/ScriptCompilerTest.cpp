// The script compiler, through compileAndRun: what scripts compute, the errors they are refused
// with, the lexical rules, names of objects and methods, and the limits that keep hostile
// scripts from crashing or hanging the host.

#include "GlimmersetFrame/GS_MachineCompiler.h"

#include "tests/GlimmersetFrame/ScriptCompilerRig.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using gs::test::CompilerRig;

namespace {

// One variable to check after a script has run. type selects the rig's float or int reader, and
// expected is a double so both kinds fit in one table.
struct Value {
    const char* name;
    char type;  // 'f' float, 'i' int
    double expected;
};

// context, the script, is attached to every failure message so the failing table row can be found.
// rig.f and rig.i fail the test on their own when the variable is missing or of the other kind.
void expectValues(const CompilerRig& rig, const std::vector<Value>& values, const std::string& context)
{
    for (const Value& v : values) {
        if (v.type == 'f') {
            EXPECT_FLOAT_EQ(rig.f(v.name), static_cast<float>(v.expected)) << v.name << " in " << context;
        } else {
            EXPECT_EQ(rig.i(v.name), static_cast<std::int32_t>(v.expected)) << v.name << " in " << context;
        }
    }
}

// Compiler messages are matched by fragment within the captured log.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Guards what whole scripts compute: precedence, conversions, statements, calls and arrays.
TEST(ScriptCompiler, ScriptsComputeTheirValues)
{
    struct Case {
        const char* script;
        // Only the listed variables are checked. In the nested-if rows, y = 2 belongs to the outer
        // if's body: y stays 0 when a is 0 and becomes 2 when a is 1 and b is 0. In a = b = c, a
        // gets 3 while b keeps 2.
        std::vector<Value> values;
    };
    // The rows pin the arithmetic rules. An int operand makes the operation int: 7 / 2 stores 3
    // into f, and 10 * 2.5 gives 20. 10 / 4 is 2 but 10.0 / 4 is 2.5. A float condition of 0.5
    // counts as false. g(1.5, 2) passes 1, and g(3, 4) / 2 is 34 / 2 = 17. 2147483647 + 1 wraps to
    // INT_MIN. a[10] reads 0, and a write to a[-1] is dropped. h, with no return, answers its last
    // value 2 * 3 = 6, so r is 7.
    const Case cases[] = {
        {"float x = 2; x *= 3; ?>", {{"x", 'f', 6}}},
        {"int i = 7; float f = 0; f = i / 2; ?>", {{"f", 'f', 3}}},
        {"int i = 10; i = i * 2.5; ?>", {{"i", 'i', 20}}},
        {"float x = 7; int n = 3; float m = x * n; float d = 10 / 4; float e = 10.0 / 4; ?>",
         {{"m", 'f', 21}, {"d", 'f', 2}, {"e", 'f', 2.5}}},
        {"float y = 0; for (int i = 0; i < 3; i++) y += 2; ?>", {{"y", 'f', 6}}},
        {"float f( float v ) { return v * 2; } float r = f(3); ?>", {{"r", 'f', 6}}},
        {"int a = 1; int b = 0; if (a) b = 1; else b = 2; ?>", {{"b", 'i', 1}}},
        {"int a = 0; int b = 0; if (a) b = 1; else b = 2; ?>", {{"b", 'i', 2}}},
        {"float a = 0.5; int b = 0; if (a) b = 1; else b = 2; ?>", {{"b", 'i', 2}}},
        {"int a = 0; int b = 1; int x = 0; int y = 0; if (a) if (b) x = 1; y = 2; ?>", {{"x", 'i', 0}, {"y", 'i', 0}}},
        {"int a = 1; int b = 0; int x = 0; int y = 0; if (a) if (b) x = 1; y = 2; ?>", {{"x", 'i', 0}, {"y", 'i', 2}}},
        {"int a = 0; int b = 0; if (a) { b = 1; } else { b = 2; b *= 2; } ?>", {{"b", 'i', 4}}},
        {"float r = 2 + 3 * 4; float s = 10 - 4 - 3; int t = 1 < 2 == 1; ?>",
         {{"r", 'f', 14}, {"s", 'f', 3}, {"t", 'i', 1}}},
        {"float a = 1; float b = 2; float c = 3; a = b = c; ?>", {{"a", 'f', 3}, {"b", 'f', 2}}},
        {"int x = 5; int y = 0; y = x++; ?>", {{"y", 'i', 5}, {"x", 'i', 6}}},
        {"int x = 5; int y = 0; y = ++x; ?>", {{"y", 'i', 6}, {"x", 'i', 6}}},
        {"float a = 2; float b = 3; float n = -(a + b); int m = !(a < b); int k = -5; int z = !0; ?>",
         {{"n", 'f', -5}, {"m", 'i', 0}, {"k", 'i', -5}, {"z", 'i', 1}}},
        {"float a = 2; float c = a < 3; float d = a >= 3; int s = 1 << 4; int h = -16 >> 2; ?>",
         {{"c", 'f', 1}, {"d", 'f', 0}, {"s", 'i', 16}, {"h", 'i', -4}}},
        {"float c1 = clamp(5, 2); float c2 = clamp(-5, 2); float q = sqrt(-4); float p = pow2(3); ?>",
         {{"c1", 'f', 2}, {"c2", 'f', -2}, {"q", 'f', 0}, {"p", 'f', 8}}},
        {"float m = max(1, 3) + min(1, 3) * 10; float w = pow(2, 10); ?>", {{"m", 'f', 13}, {"w", 'f', 1024}}},
        {"int a[3] = {1, 2, 3}; int s = a[0] + a[1] + a[2]; int t = a[10]; a[-1] = 9; ?>",
         {{"s", 'i', 6}, {"t", 'i', 0}}},
        {"float a[4] = {1, 2.5}; float s = a[0] + a[1] + a[3]; int k = 1; a[k + 2] = 4; float u = a[3]; ?>",
         {{"s", 'f', 3.5}, {"u", 'f', 4}}},
        {"int n = 0; for (int i = 0; i < 3; i++) for (int j = 0; j < 4; j++) n++; ?>", {{"n", 'i', 12}}},
        {"int k = 0; int j = 0; for (k = 0; k < 10; k++) { if (k == 4) break; j += 1; } ?>",
         {{"j", 'i', 4}, {"k", 'i', 4}}},
        {"int n = 0; for (int i = 0; i < 5; i++) { for (;;) { n++; break; } } ?>", {{"n", 'i', 5}}},
        {"int fact( int n ) { if (n < 2) return 1; return n * fact(n - 1); } int r = fact(5); ?>",
         {{"r", 'i', 120}}},
        {"int g( int a, int b ) { return a * 10 + b; } int r = g(1.5, 2); float s = g(3, 4) / 2; ?>",
         {{"r", 'i', 12}, {"s", 'f', 17}}},
        {"float last = 0; float g( float v ) { if (v > 0) g(v - 1); last = v; return v; } float r = g(3); ?>",
         {{"last", 'f', 3}, {"r", 'f', 3}}},
        {"float h( float v ) { v * 3; } float r = h(2) + 1; ?>", {{"r", 'f', 7}}},
        {"int a = 2147483647 + 1; int b = 2147483648; int c = -2147483648; ?>",
         {{"a", 'i', INT_MIN}, {"b", 'i', INT_MIN}, {"c", 'i', INT_MIN}}},
        {"float a = .5 + 1.5f; float b = 3.; const int c = 4; ?>", {{"a", 'f', 2}, {"b", 'f', 3}, {"c", 'i', 4}}},
        {"int n = 0; { int n2 = 4; n = n2; } { int n2 = 5; n += n2; } ?>", {{"n", 'i', 9}}},
    };
    // Every row gets a fresh rig, so no variable from an earlier row can satisfy a later one. A
    // row passes only if no "Error in Line" was logged.
    for (const Case& c : cases) {
        CompilerRig rig;
        const CompilerRig::Outcome outcome = rig.block(c.script);
        EXPECT_FALSE(contains(outcome.log, "Error in Line")) << c.script << "\n" << outcome.log;
        expectValues(rig, c.values, c.script);
    }
}

TEST(ScriptCompiler, ParamTestReceivesEachArgumentInItsType)
{
    CompilerRig rig;
    // paramTest logs each argument in the type its parameter received. 2.7 arrives as 2 in an int
    // slot and 3 as 3.00 in a float slot, so the expected line fixes the parameter types as float,
    // int, float, int, int, float. p gets the first argument, 1.5.
    const CompilerRig::Outcome outcome = rig.block("float p = paramTest(1.5, 2.7, 3, 4, 5, 6); ?>");
    EXPECT_TRUE(contains(outcome.log, "paramTest( 1.50, 2, 3.00, 4, 5, 6.00 )\n")) << outcome.log;
    EXPECT_FLOAT_EQ(rig.f("p"), 1.5f);
}

TEST(ScriptCompiler, AnswersTheCharactersUpToTheBlockEnd)
{
    // consumed counts the characters up to and including "?>", so the preference line after it is
    // left for the caller.
    CompilerRig rig;
    const std::string script = "float x = 2; x *= 3; ?>";
    EXPECT_EQ(rig.block(script + "\nFB=0.5\n").consumed, static_cast<std::int32_t>(script.size()));

    // Without "?>" the block runs to the end of the text.
    EXPECT_EQ(rig.block("x = 7;").consumed, 6);
    // The unterminated "x = 7;" consumes its 6 characters, still runs, and assigns the x declared
    // by the first block of this rig.
    EXPECT_FLOAT_EQ(rig.f("x"), 7.0f);

    // With an end position only the characters before it count; the text is given back.
    const CompilerRig::Outcome cut = rig.block("float y = 1; y = 2; y = 3;", 1, 12);
    // With end 12 only "float y = 1;", exactly 12 characters, is compiled, so the later
    // assignments never run.
    EXPECT_EQ(cut.consumed, 12);
    EXPECT_FLOAT_EQ(rig.f("y"), 1.0f);
    // An end position behind the terminator changes nothing.
    EXPECT_EQ(rig.block("y = 4;", 1, 500).consumed, 6);
    EXPECT_FLOAT_EQ(rig.f("y"), 4.0f);
}

TEST(ScriptCompiler, LinesAreCountedFromTheCallersLine)
{
    CompilerRig rig;
    // "\n\r" and "\r\n" are one line end each, newlines in comments count, "//" runs to the end.
    rig.block("int a = 1; // comment\n\r a = 2;\r\n/* one\n two */\n a = 3; ?>", 10);
    EXPECT_EQ(rig.machine->lineNumber, 14);
    EXPECT_EQ(rig.i("a"), 3);

    const CompilerRig::Outcome outcome = rig.block("a = 4;\n\n a = (;\n", 20);
    EXPECT_TRUE(contains(outcome.log, "Error in Line 22: Code -28\n")) << outcome.log;
}

// Guards the lexical rules: comments, quotes, unknown characters and the "?" operator.
TEST(ScriptCompiler, LexicalRules)
{
    struct Case {
        const char* script;
        const char* logged;  // a line the compile logs, or ""
        std::vector<Value> values;
    };
    const Case cases[] = {
        {"int a = 1; // a = 2;\n a = a + 1; /* a = 10;\n */ ?>", "", {{"a", 'i', 2}}},
        {"int a = 1; /*/ a = 5; ?>", "", {{"a", 'i', 5}}},
        {"float b = 7 & 3; ?>", "ERROR: Unknown instruction in Line 1: '&'\n", {{"b", 'f', 3}}},
        {"int a = 2; a = a % 3; ?>", "ERROR: Unknown instruction in Line 1: '%'\n", {}},
        {"int a = 1; \"x\"; ?>", "oh, a constant integer array", {{"a", 'i', 1}}},
        {"int a = 1; 'x'; ?>", "oh, an integer constant", {{"a", 'i', 1}}},
        {"int a = 1 ? 2; ?>", "Conditional Operator not yet implemented. Line 1\n", {{"a", 'i', 2}}},
        {"int a = 1;\x01 ?>", "Ouch, read character 1 on line 1\n", {{"a", 'i', 1}}},
        {"float x = 1; x = y; ?>", "WARNING: unknown name 'y' ignored in Line 1\n", {}},
        {"int a = 0; if(1) a = 1; int b = 0; if (1) b = 1; ?>", "", {{"a", 'i', 1}, {"b", 'i', 1}}},
        {"float\tf( float v ) { return v + 1; } float r = f (1); ?>", "", {{"r", 'f', 2}}},
    };
    for (const Case& c : cases) {
        CompilerRig rig;
        const CompilerRig::Outcome outcome = rig.block(c.script);
        // An empty logged string matches any log, so such rows only check values and that no error
        // occurred.
        EXPECT_TRUE(contains(outcome.log, c.logged)) << c.script << "\n" << outcome.log;
        EXPECT_FALSE(contains(outcome.log, "Error in Line")) << c.script << "\n" << outcome.log;
        expectValues(rig, c.values, c.script);
    }
}

// Guards every refusal: the code is logged with the line, nothing of the failing block runs,
// and the next block of the same text compiles and runs normally.
TEST(ScriptCompiler, ErrorsStopTheBlockAndTheNextBlockRuns)
{
    // Oversized inputs built here: a 128-character name and a 64-character function name (both
    // expected as -81), a 32-character variable name (expected as -15), and 300 nested parentheses
    // or ifs (both expected as -80).
    const std::string longName(128, 'n');
    const std::string longFunction = "float " + std::string(64, 'f') + "( float v ) { return v; } ?>";
    const std::string longVariable = "float " + std::string(32, 'v') + " = 1; ?>";
    const std::string deepParentheses = "float q = " + std::string(300, '(') + "1" + std::string(300, ')') + "; ?>";
    const std::string deepIfs = [] {
        std::string s;
        for (int k = 0; k < 300; ++k) s += "if (1) ";
        return s + "ran = 2; ?>";
    }();
    // Every subscript keeps its int register until the statement ends; accessors name
    // subscript registers in signed bytes.
    const std::string manySubscripts = [] {
        // Two parenthesised sums of 100 and 40 subscripted reads make 140 live subscript
        // registers, past 127, the largest signed byte, and the row expects -35.
        std::string s = "float q = (Osc[0].Cutoff";
        for (int k = 1; k < 100; ++k) s += " + Osc[0].Cutoff";
        s += ") + (Osc[0].Cutoff";
        for (int k = 1; k < 40; ++k) s += " + Osc[0].Cutoff";
        return s + "); ?>";
    }();
    const std::string longIncrement = "for (int i = 0; i < 2; i = i + " + std::string(60, '1') + ") ran = 2; ?>";
    const std::string rows[][2] = {
        {"float a.b = 1; ?>", "-1"},
        {"ran = float y; ?>", "-2"},
        {"float(y); ?>", "-4"},
        {"float ran; ?>", "-3"},
        {"ran[1] = 2; ?>", "-6"},
        {"float q = 1.2.3; ?>", "-7"},
        {"int q = 12f; ?>", "-8"},
        {"Obj.1 = 2; ?>", "-9"},
        {"int a[0]; ?>", "-13"},
        {"const x; ?>", "-14"},
        {"string s; ?>", "-15"},
        {longVariable, "-15"},
        {"int q = 1]; ?>", "-17"},
        {"int q = 1 (2); ?>", "-21"},
        {"int arr[2]; int q = arr; ?>", "-23"},
        {"int q = 1); ?>", "-24"},
        {"int q = .; ?>", "-25"},
        {"int q = (1;2); ?>", "-28"},
        {"int q = 3++; ?>", "-29"},
        {"int q = + 1; ?>", "-30"},
        {"5 = 3; ?>", "-31"},
        {"5 += 3; ?>", "-31"},
        {"int q = * 2; ?>", "-32"},
        {"int q = / 2; ?>", "-33"},
        {manySubscripts, "-35"},
        {"int q = {1}; ?>", "-37"},
        {"int q = 1 }; ?>", "-38"},
        {"} ?>", "-38"},
        {"if (1) } ?>", "-38"},
        {"int q = 1, 2; ?>", "-39"},
        {"int a[3] = {1, , 2}; ?>", "-41"},
        {"= 3; ?>", "-42"},
        {"++if (ran) ran = 2; ?>", "-45"},
        {"int q = 1 if (ran) ran = 2; ?>", "-46"},
        {"if (1) { ran = 2; ?> }", "-50"},
        {"int a[3; ?>", "-51"},
        {"int q q; ?>", "-52"},
        {"int a[3] = {1, 2, 3, 4}; ?>", "-53"},
        {"int q = (); ?>", "-55"},
        {"if 1; ?>", "-56"},
        {"if  (1) ran = 2; ?>", "-56"},
        {"else ran = 2; ?>", "-58"},
        {"int q = 1 ! 2; ?>", "-59"},
        {longIncrement, "-60"},
        {"for (int i = 0; i < 2; i++ ran = 2; ?>", "-60"},
        {"for (;;) { break } ?>", "-61"},
        {"break; ?>", "-62"},
        {"float r = nosuch(1); ?>", "-63"},
        {"float r = Obj.bad(1); ?>", "-64"},
        {"float r = Obj.count(1); ?>", "-66"},
        {"nosuch+(1); ?>", "-66"},
        {"float f( float v ) { return v; } float r = f(1, 2); ?>", "-67"},
        {"float r = sin(); ?>", "-67"},
        {"float r = sin(1, ); ?>", "-67"},
        {"float r = sin(1,, 2); ?>", "-67"},
        {"float r = No.such; ?>", "-68"},
        {"float r = No.such(1); ?>", "-68"},
        {"float f( float v ) { return v; } float g( float w ) { return w; } ?>", "-70"},
        {"float f() { return 1; } ?>", "-71"},
        {"float f( float v[2] ) { return 1; } ?>", "-71"},
        {"float f( v ) { return 1; } ?>", "-71"},
        {"float f( float v; ) { return 1; } ?>", "-71"},
        {"if (1) break; ?>", "-73"},
        {"for (;;) { float f( float v ) { break; } } ?>", "-73"},
        {"return 1; ?>", "-74"},
        {"float f( float v ) { for (return 1;;) {} } ?>", "-75"},
        {deepParentheses, "-80"},
        {deepIfs, "-80"},
        {longName + " = 1; ?>", "-81"},
        {longFunction, "-81"},
    };
    for (const auto& row : rows) {
        CompilerRig rig;
        // A first block declares ran = 0. "ran = 1;" at the head of each row then shows whether
        // any part of the refused block ran.
        rig.block("int ran = 0; ?>");
        const std::string script = "ran = 1; " + row[0];
        const CompilerRig::Outcome outcome = rig.block(script, 3);
        EXPECT_TRUE(contains(outcome.log, "Error in Line 3: Code " + row[1] + "\n")) << script << "\n" << outcome.log;
        // ran still being 0 proves the statement before the error did not run either.
        EXPECT_EQ(rig.i("ran"), 0) << script;

        const CompilerRig::Outcome next = rig.block("ran = 5; ?>", 4);
        EXPECT_FALSE(contains(next.log, "Error in Line")) << script << "\n" << next.log;
        EXPECT_EQ(rig.i("ran"), 5) << script;
    }
}

TEST(ScriptCompiler, ForOpensABlockAndBreakLeavesTheInnermostLoop)
{
    CompilerRig rig;
    rig.block("int n = 0; for (int i = 0; i < 3; i++) { for (int j = 0; j < 10; j++) { if (j == 2) break; n++; } } ?>");
    // In each of the 3 outer passes j breaks at 2, so n = 3 * 2 = 6.
    EXPECT_EQ(rig.i("n"), 6);
    // The loop's variables end with it; the name can be declared again.
    EXPECT_EQ(rig.variable("i"), nullptr);
    EXPECT_EQ(rig.variable("j"), nullptr);
    const CompilerRig::Outcome again = rig.block("float i = 1.5; ?>");
    EXPECT_FALSE(contains(again.log, "Error in Line")) << again.log;
    EXPECT_FLOAT_EQ(rig.f("i"), 1.5f);
}

TEST(ScriptCompiler, BlocksOfOneTextShareVariablesAndFunctions)
{
    CompilerRig rig;
    rig.block("float k = 3; float twice( float v ) { return v * 2; } ?>");
    // k and twice from the first block are still visible in the second: m = 3 * 2.
    rig.block("float m = twice(k); ?>");
    EXPECT_FLOAT_EQ(rig.f("m"), 6.0f);
    const CompilerRig::Outcome third = rig.block("float k = 1; ?>");
    // Redeclaring k in a later block is refused with -3, as a duplicate within one block is.
    EXPECT_TRUE(contains(third.log, "Error in Line 1: Code -3\n")) << third.log;

    // One definition per block: the second is refused, and accepted in the next block.
    const CompilerRig::Outcome two = rig.block("float f( float v ) { return v; } float g( float w ) { return w; } ?>");
    EXPECT_TRUE(contains(two.log, "Error in Line 1: Code -70\n")) << two.log;
    // f from the refused block can be called here, and g is accepted now: g(f(2)) = 2 + 1 = 3.
    rig.block("float g( float w ) { return w + 1; } float r = g(f(2)); ?>");
    EXPECT_FLOAT_EQ(rig.f("r"), 3.0f);

    // A function whose body failed to compile cannot be called later.
    rig.block("float broken( float v ) { return (; } ?>");
    const CompilerRig::Outcome call = rig.block("float b = broken(1); ?>");
    // broken's body failed, so a later call to it is refused with -64 instead of jumping into
    // incomplete code.
    EXPECT_TRUE(contains(call.log, "Error in Line 1: Code -64\n")) << call.log;
}

TEST(ScriptCompiler, ABraceEndsWithItsBlock)
{
    CompilerRig rig;
    // The block ends with its brace still open. The brace is closed with the block, so inner is
    // dropped, scopeLevel returns to 0 and the scope chain is back at depth 1.
    rig.block("{ float inner = 1; ?>");
    EXPECT_EQ(rig.variable("inner"), nullptr);
    const CompilerRig::Outcome next = rig.block("float inner = 2; ?>");
    EXPECT_FALSE(contains(next.log, "Error in Line")) << next.log;
    EXPECT_FLOAT_EQ(rig.f("inner"), 2.0f);
    EXPECT_EQ(rig.machine->scopeLevel, 0);
    ASSERT_NE(rig.machine->scope, nullptr);
    EXPECT_EQ(rig.machine->scope->depth, 1);
}

// A body without braces ends where the block around it ends.
TEST(ScriptCompiler, BodiesWithoutBracesEndAtTheEnclosingBlock)
{
    CompilerRig rig;
    const CompilerRig::Outcome outcome =
        rig.block("int n = 0; { for (int i = 0; i < 3; i++) if (i) n++; } int a = 1; if (a) if (a) n += 10; ?>");
    EXPECT_FALSE(contains(outcome.log, "Error in Line")) << outcome.log;
    EXPECT_EQ(rig.i("n"), 12);
}

TEST(ScriptCompiler, ObjectNamesReadAndWriteProperties)
{
    CompilerRig rig;
    // The integer property drops the fraction of 7.9 and keeps 7. Obj.f is 2.5 when r = 2.5 * 2 =
    // 5 is computed, and Obj.f++ then leaves it at 3.5.
    rig.block("Obj.f = 2.5; Obj.i = 7.9; float r = Obj.f * 2; int k = Obj.i; Obj.f++; ?>");
    EXPECT_FLOAT_EQ(rig.keyWords.floatCell, 3.5f);
    EXPECT_FLOAT_EQ(rig.keyWords.intCell, 7.0f);
    EXPECT_FLOAT_EQ(rig.f("r"), 5.0f);
    EXPECT_EQ(rig.i("k"), 7);

    // Subscripts are evaluated at run time and handed to the accessor.
    rig.block("int s = 2; Osc[s + 1].Cutoff = 5; float c = Osc[1].Cutoff; float d = Osc[s * 2].Cutoff; ?>");
    ASSERT_EQ(rig.keyWords.familyWrites.size(), 1u);
    EXPECT_EQ(rig.keyWords.familyWrites[0].subscript, 3);
    EXPECT_FLOAT_EQ(rig.keyWords.familyWrites[0].value, 5.0f);
    EXPECT_FLOAT_EQ(rig.f("c"), 101.0f);
    EXPECT_FLOAT_EQ(rig.f("d"), 104.0f);
}

TEST(ScriptCompiler, MethodsGetTheirArgumentsInTheirTypes)
{
    CompilerRig rig;
    // 3.5 shows that 1.5 arrived as a float and 2.9 as 2. count accepts both "()" and "( )",
    // giving 42 and 42 + 1.
    rig.block("float s = Obj.sum(1.5, 2.9); int c = Obj.count(); int e = Obj.count( ) + 1; ?>");
    EXPECT_FLOAT_EQ(rig.f("s"), 3.5f);
    EXPECT_EQ(rig.i("c"), 42);
    EXPECT_EQ(rig.i("e"), 43);

    // Whole arrays travel as their slot numbers.
    rig.block("float first[1]; float second[2]; int ints[3]; int n = Obj.size(second, ints); ?>");
    EXPECT_EQ(rig.i("n"), 100);
}

TEST(ScriptCompiler, TheListingShowsEveryInstructionOfTheBlock)
{
    CompilerRig rig;
    const CompilerRig::Outcome outcome = rig.block("int a = 1; if (a) a = 2; ?>");
    // A listing line is "index:\t text". The branch at 5 has offset 6, so it targets 5 + 6 = 11.
    EXPECT_TRUE(contains(outcome.log, "5:\t branch not equal/false 6 (11)\n")) << outcome.log;
    EXPECT_TRUE(contains(outcome.log, "8:\t 1 Store i 0\n")) << outcome.log;
    EXPECT_TRUE(contains(outcome.log, "11:\t eol\n")) << outcome.log;
    // Nothing is listed at 12, so the eol at 11 is the block's last instruction.
    EXPECT_FALSE(contains(outcome.log, "12:\t")) << outcome.log;
}

// Guards the limits against hostile scripts: each ends with a log line, never a crash, a hang or
// an exhausted stack.
TEST(ScriptCompiler, HostileScriptsEndCleanly)
{
    struct Case {
        std::string script;
        const char* logged;
    };
    const Case cases[] = {
        {"for (;;) { } ?>", "stopped machine after 100000 instruction chains\n"},
        {"for (;1;) { } ?>", "stopped machine after 100000 instruction chains\n"},
        {"int z = 0; int q = 5 / z; int r = 5 % z; ?>", "division by zero"},
        {"float f( float v ) { return f(v); } float r = f(1); ?>", "returning from function"},
        {std::string(10000, '('), "Error in Line 1: Code -80\n"},
        {std::string(2000, '{') + " ?>", "NOTE: closing 2000 open blocks"},
        {"if (1", ""},
        {"float f( float v", ""},
        {"for (int i = 0; i < 3", "Code -60"},
        {"int a[3] = {1,", ""},
        {"float s = Obj.sum(1,", ""},
        {"float s = Osc[1", ""},
        {"/* unclosed", ""},
        {"?", "Conditional Operator not yet implemented"},
    };
    for (const Case& c : cases) {
        CompilerRig rig;
        const CompilerRig::Outcome outcome = rig.block(c.script);
        // The script and the log are cut in failure messages, since both can run to thousands of
        // characters.
        EXPECT_TRUE(contains(outcome.log, c.logged)) << c.script.substr(0, 80) << "\n" << outcome.log.substr(0, 4000);
    }
}

// Runs `action` on a thread whose stack holds `bytes`.
template <typename Action>
void onStackOf(std::size_t bytes, Action&& action)
{
    // pthread_create takes a plain function, so a captureless lambda receives the action's address
    // through the void* argument.
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // ASSERT returns from onStackOf on failure, so no thread starts without the requested stack
    // size.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<Action*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &action), 0);
    pthread_attr_destroy(&attributes);
    // Joining before returning keeps action, which lives in the caller, valid for the whole run of
    // the thread.
    pthread_join(thread, nullptr);
}

std::string repeated(const std::string& part, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k) text += part;
    return text;
}

// Deep nesting is refused before it exhausts the stack, however large this build's frames are
// (a sanitizer build's are many times a release build's): on a thread of 2 MiB, about a
// quarter of a host's main thread, each script ends in its log line, and ordinary nesting
// still compiles.
TEST(ScriptCompiler, DeepNestingIsRefusedWithinTheStackBudget)
{
    // Twice the machine's stack budget must fit the 2 MiB thread, so refusals happen with at least
    // half the stack still free.
    ASSERT_LE(GS_MachineCompiler::kStackBudget * 2, 2u * 1024 * 1024);
    struct Case {
        std::string script;
        const char* logged;
    };
    // The rows cover each nesting form: ifs without braces (256 deep), and braces, parentheses,
    // calls and subscripts (1000 deep each). Two runaway recursions must end at the call limit.
    // The last row nests 8 braces and 3 parentheses and must compile with x = 1, so the limits
    // leave ordinary scripts alone.
    const Case cases[] = {
        {"int x = 0; " + repeated("if (1) ", 256) + "x = 1; ?>", "ERROR: nesting deeper than "},
        {"int x = 0; " + repeated("if (1) { ", 1000) + "x = 1; ?>", "ERROR: nesting deeper than "},
        {"float q = " + repeated("(", 1000) + "1" + repeated(")", 1000) + "; ?>", "ERROR: nesting deeper than "},
        {"float f( float v ) { return v; } float r = " + repeated("f(", 1000) + "1" + repeated(")", 1000) + "; ?>",
         "ERROR: nesting deeper than "},
        {"int a[4]; int i = " + repeated("a[", 1000) + "0" + repeated("]", 1000) + "; ?>", "ERROR: nesting deeper than "},
        {"float f( float v ) { return f(v); } float r = f(1); ?>", "returning from function after "},
        {"int g( int a ) { return g(a + 1) + g(a); } int s = g(0); ?>", "returning from function after "},
        {"int x = 0; " + repeated("if (1) { ", 8) + "x = (((1))); " + repeated("} ", 8) + "?>", nullptr},
    };
    for (const Case& c : cases) {
        CompilerRig rig;
        // compileAndRun needs a writable, zero-terminated copy. It is called directly, so the
        // compile runs on the small-stack thread while the log is captured around the whole
        // thread.
        std::vector<char> text(c.script.begin(), c.script.end());
        text.push_back(0);
        const std::string log = gs::test::captureLog([&] {
            onStackOf(2u * 1024 * 1024, [&] { rig.machine->compileAndRun(text.data(), 1, 0); });
        });
        // A null logged marks the row that must compile without error.
        if (c.logged) {
            EXPECT_TRUE(contains(log, c.logged)) << c.script.substr(0, 80) << "\n" << log.substr(0, 4000);
        } else {
            EXPECT_FALSE(contains(log, "Error in Line")) << c.script << "\n" << log.substr(0, 4000);
            EXPECT_EQ(rig.i("x"), 1) << c.script;
        }
    }
}

TEST(ScriptCompiler, ALongLoopStopsAtTheChainGuardAndTheTextGoesOn)
{
    CompilerRig rig;
    // A million passes cannot finish within 100000 chains. The bounds on n allow from 2 to about
    // 3.3 chains per pass.
    const CompilerRig::Outcome outcome = rig.block("int n = 0; for (int i = 0; i < 1000000; i++) n++; ?>");
    EXPECT_TRUE(contains(outcome.log, "stopped machine after 100000 instruction chains\n"));
    EXPECT_GE(rig.i("n"), 30000);
    EXPECT_LE(rig.i("n"), 50000);
    // After the stop the same machine still runs a later block.
    rig.block("n = 1; ?>");
    EXPECT_EQ(rig.i("n"), 1);
}

// In a child process: the statements' trace lines would take a large share of the log's
// 100001 messages.
GS_CHILD_SCENARIO(script_code_array_full)
{
    CompilerRig rig;
    std::string script = "int a = 0;";
    // 8000 statements more than fill the code array.
    for (int k = 0; k < 8000; ++k) script += " a = a + 1;";
    const CompilerRig::Outcome outcome = rig.block(script + " ?>");
    const bool refused = contains(outcome.log, "Error in Line 1: Code -40\n");
    const CompilerRig::Outcome next = rig.block("a = 3; ?>");
    // The parent reads the child's outcome from this stdout line.
    std::printf("refused %d, a %d, next refused %d\n", refused ? 1 : 0, rig.i("a"),
                contains(next.log, "Code -40") ? 1 : 0);
    return 0;
}

// The code array is never written past; a block that does not fit is refused, and so is every
// later block once the array is full.
TEST(ScriptCompiler, AFullCodeArrayRefusesTheBlock)
{
    // The scenario runs in a separate process; its exit code and both output streams come back.
    const gs::test::ChildResult result = gs::test::runChild("script_code_array_full");
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 4000);
    // a being 0 shows that even "int a = 0;" never ran. The later "a = 3;" block is refused with
    // -40 as well, because the array stays full.
    EXPECT_TRUE(contains(result.out, "refused 1, a 0, next refused 1\n")) << result.out;
}

// A harness's lowered run guards (the fuzzers') hold for machines made afterwards, and only
// for those; in a child process, as the guards are process-wide.
GS_CHILD_SCENARIO(script_lowered_run_limits)
{
    CompilerRig before;
    // after stops at 500 chains and refuses a 65-element int array under the limit of 64. before,
    // made earlier, still stops at 100000.
    GS_MachineCompiler::setRunLimits({500, 300, 64});
    CompilerRig after;
    const std::string loop = "int n = 0; for (int i = 0; i < 1000000; i++) n++; ?>";
    const bool lowChains = contains(after.block(loop).log, "stopped machine after 500 instruction chains\n");
    const bool smallArrays = contains(after.block("int a[65]; ?>").log, "can't create int array a[ 65 ]");
    const bool fullChains = contains(before.block(loop).log, "stopped machine after 100000 instruction chains\n");
    std::printf("lowered %d %d, earlier machine %d\n", lowChains ? 1 : 0, smallArrays ? 1 : 0, fullChains ? 1 : 0);
    return 0;
}

TEST(ScriptCompiler, LoweredRunLimitsHoldForMachinesMadeAfterwards)
{
    const gs::test::ChildResult result = gs::test::runChild("script_lowered_run_limits");
    EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 4000);
    EXPECT_TRUE(contains(result.out, "lowered 1 1, earlier machine 1\n")) << result.out;
}

// A machine is made in the block of the last one deleted: whatever the reading before left in
// it (variables, code, values) must be gone, or one preset's script would see another's.
TEST(ScriptCompiler, AReadingInTheBlockOfAnEarlierOneStartsFromNothing)
{
    const GS_MachineCompiler* earlier = nullptr;
    {
        CompilerRig first;
        first.block("float kept = 5; int counted = 3; int list[4] = {1, 2, 3, 4}; ?>");
        ASSERT_FLOAT_EQ(first.f("kept"), 5.0f);
        earlier = first.machine.get();
    }
    CompilerRig second;
    // The test depends on the new machine landing in the freed block; if it does not, it stops
    // here, since it would show nothing.
    ASSERT_EQ(second.machine.get(), earlier) << "the block was not kept, so this case shows nothing";
    EXPECT_EQ(second.variable("kept"), nullptr);
    EXPECT_EQ(second.variable("list"), nullptr);
    // InstructionPointer 0 and a null first handler show that the code array was cleared.
    EXPECT_EQ(second.machine->InstructionPointer, 0);
    EXPECT_EQ(second.machine->code[0].handler, nullptr);
    // kept and counted are declared without initialisers and must read 0, not the 5 and 3 from the
    // first reading.
    const CompilerRig::Outcome outcome = second.block("float kept; int counted; float sum = kept + counted; ?>");
    EXPECT_FALSE(contains(outcome.log, "Error")) << outcome.log;
    expectValues(second, {{"kept", 'f', 0}, {"counted", 'i', 0}, {"sum", 'f', 0}}, "the second reading");
}

// The kept block stays poisoned for AddressSanitizer until a machine is made in it again, so
// that a use after delete is still found; in a child process, as the finding ends it.
GS_CHILD_SCENARIO(script_machine_use_after_delete)
{
    gs::test::TestKeyWords keyWords;
    auto* machine = new GS_MachineCompiler(&keyWords);
    // Kept where the compiler cannot follow it, which would warn of the use it is here for.
    std::int32_t* volatile line = &machine->lineNumber;
    // The read through line must be reported as use-after-poison and must end the child before
    // printf runs.
    delete machine;
    std::printf("line %d\n", static_cast<int>(*line));
    return 0;
}

// gcc says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define GS_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GS_TEST_ADDRESS_SANITIZER 1
#endif
#endif

TEST(ScriptCompiler, AUseOfADeletedMachineIsFound)
{
#if defined(GS_TEST_ADDRESS_SANITIZER)
    const gs::test::ChildResult result = gs::test::runChild("script_machine_use_after_delete");
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(contains(result.err, "use-after-poison")) << result.err.substr(0, 4000);
    // The absence of "line" from stdout shows the process ended at the read.
    EXPECT_FALSE(contains(result.out, "line")) << result.out;
#else
    // Without AddressSanitizer the read would go unreported, so there is nothing to check.
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}
