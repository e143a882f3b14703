// The script machine on hand-assembled code: the instruction table, arithmetic and
// conversions, arrays, the guards, script-function calls, built-ins and "rand".

#include "GlimmersetFrame/GS_ScriptMachine.h"

#include "tests/support/LogCapture.h"
#include "ScriptAssembler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using gs::test::addFunction;
using gs::test::captureLog;
using gs::test::floatOperand;
using gs::test::intOperand;
using gs::test::ScriptMachineRig;
namespace Op = GS_ScriptOp;

// --- the instruction table -----------------------------------------------------------------

// Guards the rows the compiler and the listing rely on (name with its blanks, kind, twoOperand,
// precedence).
TEST(ScriptOpcodeTable, RowsKeepNamesKindsAndPrecedences)
{
    // One expected row of the opcode table, in the same four columns as GS_ScriptOpcodeRow, so a
    // change to the name, kind, twoOperand or precedence of any listed opcode fails here.
    struct Row {
        std::int32_t opcode;
        const char* name;
        std::int32_t kind, twoOperand, precedence;
    };
    // Names are compared whole by EXPECT_STREQ, so the blanks count: "i << i" keeps its spaces
    // while "f*f" has none, and a listing that relies on these strings would notice either change.
    const Row rows[] = {
        {0, "end of line", 1, 0, 2},  {1, "stop", 0, 0, 2},          {5, "branch equal/true", 0, 0, 2},
        {12, "Load i[i]", 1, 0, 3},   {16, "Load Obj I", 1, 0, 3},   {22, "Store Obj i", 2, 0, 3},
        {24, "ix->ix(result(ix))", 1, 0, 13}, {25, "++f", 4, 0, 4},  {32, "!i", 1, 0, 4},
        {40, "i<-f", 0, 0, 2},        {41, "f*f", 1, 1, 5},          {51, "f mod i", 1, 1, 5},
        {53, "f+f", 1, 1, 6},         {62, "i << i", 1, 1, 7},       {69, "f < f", 1, 1, 8},
        {92, "i != f", 1, 1, 8},      {104, "i | f", 1, 1, 9},       {110, "i || i", 1, 1, 10},
        {113, "f ? f", 1, 1, 11},     {121, "f ++", 4, 0, 1},        {124, "i --", 4, 0, 1},
        {125, "f = f", 2, 1, 12},     {128, "i = f", 2, 1, 12},      {129, "f += f", 3, 1, 12},
        {145, "f mod= f", 3, 1, 12},  {153, "f |= f", 3, 1, 12},     {168, "i >>= f", 3, 1, 12},
        {169, "f()", 1, 0, 3},        {171, "f callObj()", 1, 0, 3}, {173, "done", 0, 0, 0},
    };
    // Each listed row is looked up with its opcode as the index; SCOPED_TRACE puts that opcode
    // into any failure message from the four checks below.
    for (const Row& row : rows) {
        const GS_ScriptOpcodeRow& r = ScriptOpcodeTable[row.opcode];
        SCOPED_TRACE(row.opcode);
        EXPECT_STREQ(r.name, row.name);
        EXPECT_EQ(r.kind, row.kind);
        EXPECT_EQ(r.twoOperand, row.twoOperand);
        EXPECT_EQ(r.precedence, row.precedence);
    }
    // Indexing by opcode only works if every row from 0 to RowCount - 1 carries its own index; the
    // row at RowCount is a sentinel marked by opcode -1.
    for (std::int32_t i = 0; i < Op::RowCount; ++i) EXPECT_EQ(ScriptOpcodeTable[i].opcode, i);
    EXPECT_EQ(ScriptOpcodeTable[Op::RowCount].opcode, -1);
}

// Compound assignments run the plain operator's handler; assignments run the moves.
TEST(ScriptOpcodeTable, CompoundRowsShareTheOperatorHandlers)
{
    // The first opcode of each operator family, in the same order as the compound-assignment
    // families that follow AddAssign.
    const std::int32_t plain[] = {Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Mod,
                                  Op::BitAnd, Op::BitOr, Op::BitXor, Op::ShiftLeft, Op::ShiftRight};
    // Compound rows run from AddAssign as ten families of four type variants; each must share its
    // handler with the matching plain variant. For example, family 2, variant 1 compares row
    // AddAssign + 9 with row Mul + 1.
    for (std::int32_t family = 0; family < 10; ++family)
        for (std::int32_t variant = 0; variant < 4; ++variant)
            EXPECT_EQ(ScriptOpcodeTable[Op::AddAssign + 4 * family + variant].handler,
                      ScriptOpcodeTable[plain[family] + variant].handler)
                << ScriptOpcodeTable[Op::AddAssign + 4 * family + variant].name;
    // The four Assign variants reuse the handlers of the four moves starting at MoveFF, in the
    // same variant order.
    for (std::int32_t variant = 0; variant < 4; ++variant)
        EXPECT_EQ(ScriptOpcodeTable[Op::Assign + variant].handler, ScriptOpcodeTable[Op::MoveFF + variant].handler);
    EXPECT_EQ(ScriptOpcodeTable[Op::JSR].handler, &GS_ScriptJSR);
}

// --- arithmetic ----------------------------------------------------------------------------

struct ArithmeticCase {
    // Label printed when the case fails.
    const char* what;
    // Raw table index of the instruction under test, matching the rows checked above.
    std::int32_t opcode;
    // Pick the int or float register bank for each operand, which decides which conversion the
    // instruction performs.
    bool leftInt, rightInt;
    // Doubles hold every int value used here, INT_MIN and INT_MAX included, as well as the float
    // values and NaN.
    double a, b;
    // Compared exactly, so no case may expect NaN, since NaN never equals itself.
    double expected;
};

// One instruction on registers 0 (left) and 1 (right); answers register 0 of the left type.
double runOne(const ArithmeticCase& c)
{
    // A fresh rig per case keeps one case's registers and code from reaching the next.
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    // The int cast truncates, so cases only give integral values for int operands; INT_MIN and
    // INT_MAX convert exactly.
    if (c.leftInt) m.intRegisters[0] = static_cast<std::int32_t>(c.a);
    else m.floatRegisters[0] = static_cast<float>(c.a);
    if (c.rightInt) m.intRegisters[1] = static_cast<std::int32_t>(c.b);
    else m.floatRegisters[1] = static_cast<float>(c.b);
    // The run starts at this instruction, so nothing the rig wrote before is executed.
    const std::int32_t first = rig.here();
    // Left operand in register 0, right in register 1; the result is written back into register 0.
    rig.op(c.opcode, 0, 1);
    rig.endOfLine();
    rig.run(first);
    // The result is read from the left operand's bank, which is what the test name asserts: the
    // left type decides the result type.
    if (c.leftInt) return m.intRegisters[0];
    return m.floatRegisters[0];
}

// Guards operand conversion (right to the left's type), int-only families, wrap-around,
// saturation and the division guard.
TEST(ScriptMachine, ArithmeticFollowsTheLeftOperandsType)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked cases: i*f 10 2.5 gives 20 because 2.5 becomes 2 first; i && f 1 0.5 gives 0 because
    // 0.5 truncates to 0; a shift count of 33 acts as 1 (3 << 1 = 6); ~f 2.7 gives -3, from ~2;
    // i/f 7 0.4 divides by a truncated 0 and takes the zero-division result 0.
    const ArithmeticCase cases[] = {
        {"i/i 7 2", 46, true, true, 7, 2, 3},
        {"i*f 10 2.5 truncates the right", 44, true, false, 10, 2.5, 20},
        {"i/f 10 2.7", 48, true, false, 10, 2.7, 5},
        {"f*i 1.5 3", 43, false, true, 1.5, 3, 4.5},
        {"f mod f 7.5 2.9", 49, false, false, 7.5, 2.9, 1.0},
        {"f mod i keeps the left sign", 51, false, true, -7.5, 2, -1.0},
        {"f < f true", 69, false, false, 1, 2, 1.0},
        {"f < f false", 69, false, false, 2, 1, 0.0},
        {"i < f compares ints", 72, true, false, 2, 2.5, 0},
        {"f < i compares floats", 71, false, true, 2.5, 3, 1.0},
        {"f < f NaN", 69, false, false, nan, 1, 0.0},
        {"f == f NaN", 85, false, false, nan, nan, 0.0},
        {"f != f NaN", 89, false, false, nan, 1, 1.0},
        {"i && f 1 0.5", 108, true, false, 1, 0.5, 0},
        {"f && f", 105, false, false, 0.5, 2, 1.0},
        {"i || f 0 0.5", 112, true, false, 0, 0.5, 0},
        {"i << i by 33 is by 1", 62, true, true, 3, 33, 6},
        {"i >> i keeps the sign", 66, true, true, -8, 1, -4},
        {"f & i", 95, false, true, 7.9, 3, 3.0},
        {"i+i wraps", 54, true, true, INT_MAX, 1, INT_MIN},
        {"i*i wraps", 42, true, true, INT_MAX, 2, -2},
        {"i/i by zero", 46, true, true, 7, 0, 0},
        {"i mod i by zero", 50, true, true, 7, 0, 0},
        {"i/f by a fraction below 1", 48, true, false, 7, 0.4, 0},
        {"INT_MIN / -1", 46, true, true, INT_MIN, -1, INT_MIN},
        {"INT_MIN mod -1", 50, true, true, INT_MIN, -1, 0},
        {"i<-f truncates", 40, true, false, 0, -2.9, -2},
        {"i<-f NaN", 40, true, false, 0, nan, 0},
        {"i<-f saturates", 40, true, false, 0, 1e10, INT_MAX},
        {"i<-f saturates low", 40, true, false, 0, -1e10, INT_MIN},
        {"f<-i", 39, false, true, 0, -3, -3.0},
        {"i = f", 128, true, false, 0, 2.9, 2},
        {"f += f", 129, false, false, 1.5, 2, 3.5},
        {"i >>= i", 166, true, true, 16, 2, 4},
        {"!f 0", 31, false, false, 0, 0, 1.0},
        {"!f 3.5", 31, false, false, 3.5, 0, 0.0},
        {"!i 0", 32, true, true, 0, 0, 1},
        {"~f 2.7", 33, false, false, 2.7, 0, -3.0},
        {"-i INT_MIN wraps", 30, true, true, INT_MIN, 0, INT_MIN},
        {"++i", 26, true, true, 41, 0, 42},
        {"f --", 123, false, false, 1.5, 0, 0.5},
    };
    // Each case runs on its own rig and must match exactly.
    for (const ArithmeticCase& c : cases) {
        const double got = runOne(c);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// Two divisions by zero in one block, i/i into register 0 and i mod i into register 2, must
// produce a single warning line rather than one per instruction.
TEST(ScriptMachine, DivisionByZeroLogsOncePerBlock)
{
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    // Register 1 is the divisor for both instructions.
    m.intRegisters[1] = 0;
    const std::int32_t first = rig.here();
    rig.op(46, 0, 1);
    rig.op(50, 2, 1);
    rig.endOfLine();
    const std::string log = captureLog([&] { rig.run(first); });
    // The warning names the index first, where both the block and its first division start.
    EXPECT_EQ(log, "WARNING: integer division by zero in " + std::to_string(first) + ", the result is 0\n");
}

// Index 10 reads past the end of a four-element array, and index -1 writes before its start; index
// 2 is the one in-range store.
TEST(ScriptMachine, ArrayAccessOutsideTheArrayReadsZeroAndWritesNothing)
{
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    // The second argument picks the type (1 int, 0 float, as in the other tests) and the third
    // gives four elements.
    const GS_ScriptVariable* ints = m.declareVariable("a", 1, 4, 0);
    const GS_ScriptVariable* floats = m.declareVariable("b", 0, 4, 0);
    ASSERT_TRUE(ints && floats);
    // All int elements are 7, so any read that landed inside the array would give 7, not the 0
    // expected.
    for (std::int32_t k = 0; k < 4; ++k) m.intArrays[ints->slot][k] = 7;
    const std::int32_t first = rig.here();
    rig.op(Op::LoadConstI, 1, 0, intOperand(10));
    rig.op(Op::LoadIIndexed, 0, 1, intOperand(ints->slot));
    rig.op(Op::LoadConstI, 3, 0, intOperand(-1));
    rig.op(Op::LoadConstF, 0, 0, floatOperand(5.0f));
    rig.op(Op::StoreFIndexed, 0, 3, intOperand(floats->slot));
    rig.op(Op::LoadConstI, 3, 0, intOperand(2));
    rig.op(Op::StoreFIndexed, 0, 3, intOperand(floats->slot));
    rig.endOfLine();
    // Set just before the run, so a 0 afterwards can only come from the out-of-range load.
    m.intRegisters[0] = 99;
    rig.run(first);
    EXPECT_EQ(m.intRegisters[0], 0);
    // Only element 2 changes; memcmp over all four floats also proves the store at index -1
    // touched nothing.
    const float expected[4] = {0, 0, 5, 0};
    EXPECT_EQ(std::memcmp(m.floatArrays[floats->slot], expected, sizeof expected), 0);
}

// --- the block driver and its guards ---------------------------------------------------------

TEST(ScriptMachine, RecordWithoutHandlerStopsTheBlock)
{
    // Two statements: the first stores 1 in x, and the second would store 2 but has a record with
    // no handler.
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    const GS_ScriptVariable* x = m.declareVariable("x", 1, 0, 0);
    const std::int32_t first = rig.here();
    rig.op(Op::LoadConstI, 0, 0, intOperand(1));
    rig.op(Op::StoreI, 0, 0, intOperand(x->slot));
    rig.endOfLine();
    // rig.op returns the record it wrote, so the handler can be cleared after assembling.
    GS_ScriptInstruction* broken = rig.op(Op::LoadConstI, 0, 0, intOperand(2));
    broken->handler = nullptr;
    rig.op(Op::StoreI, 0, 0, intOperand(x->slot));
    rig.endOfLine();
    const std::string log = captureLog([&] { rig.run(first); });
    // The message names the index of the broken record: first + 3, after the first statement's
    // three records.
    EXPECT_EQ(log, "stopped machine after missing callback in " + std::to_string(first + 3) + "\n");
    // x stays 1, so the statement with the broken record stored nothing after the stop.
    EXPECT_EQ(rig.ivar(x), 1);
    // The machine ends at the block's stop rather than at the broken record.
    EXPECT_EQ(m.InstructionPointer, first + 7);  // left at the block's "stop"
}

// A counting loop of one chain per turn: n += 1; end of line; branch back.
TEST(ScriptMachine, ChainGuardStopsALongLoopAndKeepsWhatItStored)
{
    // Every turn is one chain: load n, add 1, store n, end of line, then an unconditional branch
    // back.
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    const GS_ScriptVariable* n = m.declareVariable("n", 1, 0, 0);
    const std::int32_t first = rig.here();
    rig.op(Op::LoadI, 0, 0, intOperand(n->slot));
    rig.op(Op::LoadConstI, 1, 0, intOperand(1));
    // The variant after Add, used here on two int registers.
    rig.op(Op::Add + 1, 0, 1);
    rig.op(Op::StoreI, 0, 0, intOperand(n->slot));
    rig.endOfLine();
    rig.branchTo(Op::Branch, first);
    const std::string log = captureLog([&] { rig.run(first); });
    EXPECT_EQ(log, "stopped machine after 100000 instruction chains\n");
    // n ends at 100001, one above the count in the message, so work done before the guard fires is
    // kept rather than undone.
    EXPECT_EQ(rig.ivar(n), 100001);
}

// Loops that never reach an end of line (for(;;){}) end through the backward-branch counter,
// also when the loop calls a function whose chains do end.
TEST(ScriptMachine, LoopsWithoutEndOfLineStop)
{
    {
        // A lone branch to itself never reaches an end of line. The backward-branch counter fires
        // first, then the chain guard also logs its line.
        ScriptMachineRig rig;
        const std::int32_t first = rig.here();
        rig.branchTo(Op::Branch, first);
        const std::string log = captureLog([&] { rig.run(first); });
        EXPECT_EQ(log,
                  "stopped machine after 100000 backward branches without an end of line\n"
                  "stopped machine after 100000 instruction chains\n");
    }
    {
        // The loop body is a call to f, whose own body does end its chains.
        ScriptMachineRig rig;
        GS_Symbol* f = addFunction(rig.keyWords, "f", "F");
        const std::int32_t first = rig.here();
        // The record beginFunction returns is handed back to endFunction, which closes the body so
        // straight-line code continues after it.
        GS_ScriptInstruction* skip = rig.beginFunction(f);
        rig.op(Op::LoadConstF, 0, 0, floatOperand(1.0f));
        rig.endOfLine();
        rig.endFunction(skip);
        const std::int32_t loop = rig.here();
        rig.callSymbol(f, 0, 0);
        rig.branchTo(Op::Branch, loop);
        const std::string log = captureLog([&] { rig.run(first); });
        // The limit is reached inside f first, which returns; then the outer loop hits the
        // machine-wide chain limit.
        EXPECT_EQ(log,
                  "returning from function after 100000 instruction chains\n"
                  "stopped machine after 100000 instruction chains\n");
    }
}

// --- script functions ----------------------------------------------------------------------------

// h(float x) { return x * 100; } called with its argument in float register 2.
TEST(ScriptMachine, CallSavesRegistersBelowTheArgumentsAndPlacesTheResult)
{
    // The body uses float registers 0 and 1 while the caller holds 11 and 22 there, below its
    // argument base of 2.
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    GS_ScriptVariable* x = m.declareVariable("x", 0, 0, 0);
    const GS_ScriptVariable* out = m.declareVariable("out", 0, 0, 0);
    GS_Symbol* h = addFunction(rig.keyWords, "h", "FF");
    // Binds h's parameter to the variable x; x is set to -1 before the run to check that the call
    // restores it.
    h->parameters[1] = x;
    rig.fvar(x) = -1.0f;

    const std::int32_t first = rig.here();
    GS_ScriptInstruction* skip = rig.beginFunction(h);
    rig.op(Op::LoadF, 0, 0, intOperand(x->slot));
    rig.op(Op::LoadConstF, 1, 0, floatOperand(100.0f));
    rig.op(Op::Mul, 0, 1);
    rig.endOfLine();
    rig.endFunction(skip);
    rig.op(Op::LoadConstF, 2, 0, floatOperand(2.5f));
    // Call with float base 2. The argument 2.5 sits in register 2, and the result 2.5 * 100 = 250
    // comes back in the same register, which the next store reads.
    rig.callSymbol(h, 2, 0);
    rig.op(Op::StoreF, 2, 0, intOperand(out->slot));
    rig.endOfLine();
    m.floatRegisters[0] = 11.0f;
    m.floatRegisters[1] = 22.0f;
    rig.run(first);
    EXPECT_EQ(rig.fvar(out), 250.0f);
    // Registers below the base are restored after the call even though the body overwrote them.
    EXPECT_EQ(m.floatRegisters[0], 11.0f);
    EXPECT_EQ(m.floatRegisters[1], 22.0f);
    EXPECT_EQ(rig.fvar(x), -1.0f);  // the parameter is a local of the call
}

// g(int v) { if (v > 0) g(v - 1); sum += v; } called as g(3): every level sees its own v
// after the inner call returns, so sum is 3 + 2 + 1 + 0.
TEST(ScriptMachine, RecursiveCallSeesItsParameterRestored)
{
    // v is the parameter and sum the accumulator; both start at 0 on a fresh rig.
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    GS_ScriptVariable* v = m.declareVariable("v", 1, 0, 0);
    const GS_ScriptVariable* sum = m.declareVariable("sum", 1, 0, 0);
    GS_Symbol* g = addFunction(rig.keyWords, "g", "II");
    g->parameters[1] = v;

    const std::int32_t first = rig.here();
    GS_ScriptInstruction* skip = rig.beginFunction(g);
    rig.op(Op::LoadI, 0, 0, intOperand(v->slot));
    rig.op(Op::LoadConstI, 1, 0, intOperand(0));
    // The int variant of the greater-than compare; it leaves v > 0 in int register 0.
    rig.op(Op::Greater + 1, 0, 1);
    // The branch target isn't known yet, so the operand is patched once the call has been written.
    GS_ScriptInstruction* ifNot = rig.op(Op::BranchFalse, 0);
    // here() already points past the branch, so the branch's own index is one less.
    const std::int32_t ifIndex = rig.here() - 1;
    rig.op(Op::LoadI, 2, 0, intOperand(v->slot));
    rig.op(Op::LoadConstI, 3, 0, intOperand(1));
    rig.op(Op::Sub + 1, 2, 3);
    // The argument v - 1 is in int register 2, so int registers 0 and 1 below it are saved across
    // the inner call.
    rig.callSymbol(g, 0, 2);
    // The operand is the distance from the branch to the sum statement; for example, a branch at
    // 10 with here() at 16 gets 6.
    ifNot->operand.i = rig.here() - ifIndex;
    rig.op(Op::LoadI, 0, 0, intOperand(sum->slot));
    rig.op(Op::LoadI, 1, 0, intOperand(v->slot));
    rig.op(Op::Add + 1, 0, 1);
    rig.op(Op::StoreI, 0, 0, intOperand(sum->slot));
    rig.endOfLine();
    rig.endFunction(skip);
    rig.op(Op::LoadConstI, 0, 0, intOperand(3));
    rig.callSymbol(g, 0, 0);
    rig.endOfLine();
    rig.run(first);
    // 3 + 2 + 1 + 0 = 6 only if each level reads its own v again after the inner call returns.
    EXPECT_EQ(rig.ivar(sum), 6);
    // The outer call restores v to its value before g(3), which was 0.
    EXPECT_EQ(rig.ivar(v), 0);
}

// f() { f(); }: the depth limit and the save-area limit end runaway recursion cleanly.
TEST(ScriptMachine, RunawayRecursionStopsAtTheDepthOrSaveAreaLimit)
{
    struct Case {
        const char* what;
        std::uint8_t floatBase, intBase;
        const char* message;
    };
    // With bases 1 and 1, little is saved per call, so the 256-level depth limit ends the
    // recursion; with bases 255 and 255, the save area fills first.
    const Case cases[] = {
        {"few live registers: depth limit", 1, 1, "returning from function after 256 nested calls\n"},
        {"many live registers: save area", 255, 255,
         "returning from function after register save area overflow (16830 words)\n"},
    };
    for (const Case& c : cases) {
        ScriptMachineRig rig;
        GS_Symbol* f = addFunction(rig.keyWords, "f", "F");
        const std::int32_t first = rig.here();
        GS_ScriptInstruction* skip = rig.beginFunction(f);
        rig.callSymbol(f, c.floatBase, c.intBase);
        rig.endOfLine();
        rig.endFunction(skip);
        rig.callSymbol(f, c.floatBase, c.intBase);
        rig.endOfLine();
        const std::string log = captureLog([&] { rig.run(first); });
        // In both cases the outer call's line keeps running until the chain guard fires, so its
        // message follows.
        EXPECT_EQ(log, std::string(c.message) + "stopped machine after 100000 instruction chains\n") << c.what;
        // Depth and save-area top both return to 0, so the unwinding released every level it
        // saved.
        EXPECT_EQ(rig.m().callDepth, 0);
        EXPECT_EQ(rig.m().saveTop, 0);
    }
}

// --- built-ins ---------------------------------------------------------------------------------

const GS_ScriptBuiltinRow& builtin(const char* name)
{
    // Linear search by name over the built-in table.
    for (std::int32_t k = 0; k < kScriptBuiltinCount; ++k)
        if (std::strcmp(ScriptBuiltinTable[k].name, name) == 0) return ScriptBuiltinTable[k];
    // On a miss, the failure is recorded and the sentinel row at kScriptBuiltinCount is returned,
    // so callers still get a valid reference.
    ADD_FAILURE() << name;
    return ScriptBuiltinTable[kScriptBuiltinCount];
}

float callBuiltin(const char* name, float x, float y = 0.0f)
{
    // x goes into float register 4 and y into register 5; the call uses float base 4, and the
    // result is read back from register 4.
    ScriptMachineRig rig;
    rig.m().floatRegisters[4] = x;
    rig.m().floatRegisters[5] = y;
    const std::int32_t first = rig.here();
    rig.call(builtin(name), 4, 0);
    rig.endOfLine();
    rig.run(first);
    return rig.m().floatRegisters[4];
}

// Guards the single-precision results of the built-in maths.
TEST(ScriptBuiltins, ResultsInSinglePrecision)
{
    struct Case {
        const char* name;
        float x, y, expected;
    };
    // Compared exactly. clamp(5, 2) gives 2 and clamp(-5, 2) gives -2, so clamping is symmetric
    // around zero, and sqrt of a negative gives 0. log2 and log10 must equal the single-precision
    // product built here.
    const Case cases[] = {
        {"clamp", 5, 2, 2},      {"clamp", -5, 2, -2},   {"sqrt", -4, 0, 0},
        {"log2", 8, 0, std::log(8.0f) * 1.442695f},       {"log10", 1000, 0, std::log(1000.0f) * 0.43429446f},
        {"pow", 2, 10, 1024},    {"pow2", 3, 0, 8},      {"abs", -2.5f, 0, 2.5f},
        {"max", 1, 3, 3},        {"min", 1, 3, 1},       {"tanh", 0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(callBuiltin(c.name, c.x, c.y), c.expected) << c.name;
    // The exact log2 result is also within three float epsilons of the true value 3.
    EXPECT_NEAR(callBuiltin("log2", 8), 3.0f, 3.0f * std::numeric_limits<float>::epsilon());
    // The sentinel row that the lookup falls back to has a name beginning with '!'.
    EXPECT_EQ(ScriptBuiltinTable[kScriptBuiltinCount].name[0], '!');
}

TEST(ScriptBuiltins, ParamTestLogsItsArgumentsInSignatureOrder)
{
    // Float registers 0 to 2 hold 1, 3 and 6, and int registers 0 to 2 hold 2, 4 and 5. The logged
    // order 1, 2, 3, 4, 5, 6 shows each argument taken from the next register of its own type, in
    // signature order.
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    m.floatRegisters[0] = 1.0f;
    m.floatRegisters[1] = 3.0f;
    m.floatRegisters[2] = 6.0f;
    m.intRegisters[0] = 2;
    m.intRegisters[1] = 4;
    m.intRegisters[2] = 5;
    const std::int32_t first = rig.here();
    rig.call(builtin("paramTest"), 0, 0);
    rig.endOfLine();
    const std::string log = captureLog([&] { rig.run(first); });
    EXPECT_EQ(log, "paramTest( 1.00, 2, 3.00, 4, 5, 6.00 )\n");
    // Float register 0 still holds 1 after the call, so no result was written over the base.
    EXPECT_EQ(m.floatRegisters[0], 1.0f);
}

TEST(ScriptBuiltins, RandIsOneProcessWideSequence)
{
    // The generator is shared by the whole process, so it is reset to make the first value fixed.
    GS_ScriptRandomReset();
    EXPECT_EQ(callBuiltin("rand", 0, 1), static_cast<float>(0x3F69F2) / 8388608.0f);
    // Each callBuiltin makes a new rig, yet the second value continues the same sequence.
    const float secondOfMachineA = callBuiltin("rand", 0, 1);
    const float thirdFromMachineB = callBuiltin("rand", 10, 20);
    GS_ScriptRandomReset();
    // Replaying from a reset: skip one unit, then the next unit must match the second rand, and 10
    // + 10 * unit must match rand(10, 20).
    GS_ScriptRandomUnit();
    EXPECT_EQ(GS_ScriptRandomUnit(), secondOfMachineA);
    EXPECT_EQ(10.0f + 10.0f * GS_ScriptRandomUnit(), thirdFromMachineB);
    // Reset again so later tests start from the beginning of the sequence.
    GS_ScriptRandomReset();
}

// --- code capacity ------------------------------------------------------------------------------

TEST(ScriptMachine, FullCodeArrayRefusesInstructionsButKeepsTheBlockEnd)
{
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    // Room for exactly three more records: one Nop, plus the two slots the block end needs.
    m.InstructionPointer = GS_MachineCompiler::kCodeCapacity - 3;
    EXPECT_NE(rig.op(Op::Nop), nullptr);
    // The second Nop would take a block-end slot, so it is refused with null, a logged error and
    // writeError set.
    const std::string log = captureLog([&] { EXPECT_EQ(rig.op(Op::Nop), nullptr); });
    EXPECT_EQ(log, "ERROR: script code is full (32766 instructions)\n");
    EXPECT_EQ(m.writeError, GS_MachineCompiler::kErrorCodeFull);
    // The block end still fits: end of line at capacity - 2 and a stop with no handler at capacity
    // - 1, where InstructionPointer is left pointing.
    m.appendBlockEnd(7);
    EXPECT_EQ(m.InstructionPointer, GS_MachineCompiler::kCodeCapacity - 1);
    EXPECT_EQ(m.code[GS_MachineCompiler::kCodeCapacity - 2].opcode, Op::EndOfLine);
    EXPECT_EQ(m.code[GS_MachineCompiler::kCodeCapacity - 1].opcode, Op::Stop);
    EXPECT_EQ(m.code[GS_MachineCompiler::kCodeCapacity - 1].handler, nullptr);
}

}  // namespace
