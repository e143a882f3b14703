// The expression line writer: PreCode lists, as the compiler leaves them, written and run on
// the machine.

#include "GlimmersetFrame/GS_ScriptMachine.h"

#include "tests/support/LogCapture.h"
#include "ScriptAssembler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using gs::test::captureLog;
using gs::test::PreCodeLine;
using gs::test::ScriptMachineRig;
namespace Op = GS_ScriptOp;

// Float variables a, b, c, r and int variables i, x, y, all declared on one machine.
struct Vars {
    explicit Vars(GS_MachineCompiler& m)
        : a(m.declareVariable("a", 0, 0, 0)), b(m.declareVariable("b", 0, 0, 0)), c(m.declareVariable("c", 0, 0, 0)),
          r(m.declareVariable("r", 0, 0, 0)), i(m.declareVariable("i", 1, 0, 0)), x(m.declareVariable("x", 1, 0, 0)),
          y(m.declareVariable("y", 1, 0, 0))
    {
    }
    GS_ScriptVariable *a, *b, *c, *r, *i, *x, *y;
};

struct LineRig : ScriptMachineRig {
    Vars v{m()};
    std::int32_t first = here();

    // Writes the line, ends the statement and runs the block.
    void finish(PreCodeLine& line)
    {
        line.write();
        endOfLine();
        captureLog([&] { run(first); });
    }
    // Whether the block holds an instruction with this opcode.
    bool emitted(std::int32_t opcode) const
    {
        for (std::int32_t k = first; k < machine->InstructionPointer; ++k)
            if (machine->code[k].opcode == opcode) return true;
        return false;
    }
};

// Guards precedence (tightest first) and left-to-right order within a level.
TEST(ScriptLineWriter, OperatorsApplyByLevelThenLeftToRight)
{
    struct Case {
        const char* what;
        std::int32_t op1, op2;   // r = a op1 b op2 c
        float a, b, c, expected;
    };
    const Case cases[] = {
        {"a * b + c", Op::Mul, Op::Add, 2, 3, 4, 10},
        {"a + b * c", Op::Add, Op::Mul, 2, 3, 4, 14},
        {"a - b - c", Op::Sub, Op::Sub, 10, 4, 3, 3},
        {"a < b == c compares (a < b) with c", Op::Less, Op::Equal, 2, 1, 0, 1},
        {"a < b == c true case", Op::Less, Op::Equal, 1, 2, 1, 1},
        {"a / b * c", Op::Div, Op::Mul, 8, 4, 3, 6},
        {"a << b + c: additive first", Op::ShiftLeft, Op::Add, 1, 1, 2, 8},
    };
    for (const Case& t : cases) {
        LineRig rig;
        rig.fvar(rig.v.a) = t.a;
        rig.fvar(rig.v.b) = t.b;
        rig.fvar(rig.v.c) = t.c;
        PreCodeLine line(rig.m());
        line.variable(rig.v.r, Op::Assign).variable(rig.v.a, t.op1).variable(rig.v.b, t.op2).variable(rig.v.c, Op::ResultMarker);
        rig.finish(line);
        EXPECT_EQ(rig.fvar(rig.v.r), t.expected) << t.what;
    }
}

TEST(ScriptLineWriter, ChainedAssignmentAssignsLeftToRight)
{
    LineRig rig;
    rig.fvar(rig.v.a) = 1;
    rig.fvar(rig.v.b) = 2;
    rig.fvar(rig.v.c) = 3;
    PreCodeLine line(rig.m());
    line.variable(rig.v.a, Op::Assign).variable(rig.v.b, Op::Assign).variable(rig.v.c, Op::ResultMarker);
    rig.finish(line);
    EXPECT_EQ(rig.fvar(rig.v.a), 3);
    EXPECT_EQ(rig.fvar(rig.v.b), 2);
}

// y = x++ uses a copy of the old x (the compiler's second entry); y = ++x a prefix placeholder.
TEST(ScriptLineWriter, PostfixAndPrefixIncrements)
{
    {
        LineRig rig;
        rig.ivar(rig.v.x) = 5;
        PreCodeLine line(rig.m());
        line.variable(rig.v.y, Op::Assign).variable(rig.v.x, Op::PostIncF).variable(rig.v.x, Op::ResultMarker);
        rig.finish(line);
        EXPECT_EQ(rig.ivar(rig.v.y), 5);
        EXPECT_EQ(rig.ivar(rig.v.x), 6);
    }
    {
        LineRig rig;
        rig.ivar(rig.v.x) = 6;
        PreCodeLine line(rig.m());
        line.variable(rig.v.y, Op::Assign).prefix(Op::PreIncF).variable(rig.v.x, Op::ResultMarker);
        rig.finish(line);
        EXPECT_EQ(rig.ivar(rig.v.y), 7);
        EXPECT_EQ(rig.ivar(rig.v.x), 7);
    }
}

// A parenthesis is written first at its own start index; its result entry then stands in the
// outer line: r = -(a + b) and r = !(a < b).
TEST(ScriptLineWriter, PrefixOnParenthesisResult)
{
    struct Case {
        const char* what;
        std::int32_t prefix, inner;
        float a, b, expected;
    };
    const Case cases[] = {
        {"-(a + b)", Op::NegF, Op::Add, 2, 3, -5},
        {"!(a < b) with a < b", Op::NotF, Op::Less, 1, 2, 0},
        {"!(a < b) with a >= b", Op::NotF, Op::Less, 3, 2, 1},
    };
    for (const Case& t : cases) {
        LineRig rig;
        GS_MachineCompiler& m = rig.m();
        rig.fvar(rig.v.a) = t.a;
        rig.fvar(rig.v.b) = t.b;
        PreCodeLine outer(m);
        outer.variable(rig.v.r, Op::Assign).prefix(t.prefix);
        PreCodeLine parenthesis(m, 2);
        parenthesis.variable(rig.v.a, t.inner).variable(rig.v.b, Op::ResultMarker);
        GS_ScriptResult result[2] = {{-1, 0}, {-2, 0}};
        parenthesis.write(result);
        EXPECT_EQ(m.PrePointer, 2);
        EXPECT_EQ(m.f_ix, result[0].Register + 1) << "the result register stays reserved";
        GS_PreCodeEntry& inParentheses = m.PreCode[2];
        inParentheses = {};
        inParentheses.kind = GS_ScriptKind::FloatResult;
        inParentheses.reg = static_cast<std::uint8_t>(result[0].Register);
        inParentheses.opcode = Op::ResultMarker;
        m.PrePointer = 2;
        m.writeLine(0, nullptr);
        rig.endOfLine();
        captureLog([&] { rig.run(rig.first); });
        EXPECT_EQ(rig.fvar(rig.v.r), t.expected) << t.what;
    }
}

TEST(ScriptLineWriter, PrefixOnConstantChangesTheConstant)
{
    struct Case {
        const char* what;
        std::int32_t prefix;
        bool isInt;
        float value, expected;
    };
    const Case cases[] = {
        {"-5", Op::NegF, true, 5, -5}, {"!0", Op::NotF, true, 0, 1},     {"!2.5", Op::NotF, false, 2.5f, 0},
        {"-2.5", Op::NegF, false, 2.5f, -2.5f}, {"~1", Op::ComplementF, true, 1, -2},
    };
    for (const Case& t : cases) {
        LineRig rig;
        PreCodeLine line(rig.m());
        line.variable(rig.v.r, Op::Assign).prefix(t.prefix);
        if (t.isInt) line.constant(static_cast<std::int32_t>(t.value), Op::ResultMarker);
        else line.constant(t.value, Op::ResultMarker);
        rig.finish(line);
        EXPECT_EQ(rig.fvar(rig.v.r), t.expected) << t.what;
        EXPECT_FALSE(rig.emitted(t.prefix) || rig.emitted(t.prefix + 1)) << t.what << ": no instruction for the operator";
    }
}

// The right operand is converted to the left operand's type.
TEST(ScriptLineWriter, MixedOperandsConvertToTheLeftType)
{
    {
        LineRig rig;
        rig.ivar(rig.v.i) = 3;
        PreCodeLine line(rig.m());
        line.variable(rig.v.i, Op::Assign).variable(rig.v.i, Op::Mul).constant(2.5f, Op::ResultMarker);
        rig.finish(line);
        EXPECT_EQ(rig.ivar(rig.v.i), 6);
    }
    {
        LineRig rig;
        rig.fvar(rig.v.a) = 1.5f;
        PreCodeLine line(rig.m());
        line.variable(rig.v.a, Op::Assign).variable(rig.v.a, Op::Mul).constant(3, Op::ResultMarker);
        rig.finish(line);
        EXPECT_EQ(rig.fvar(rig.v.a), 4.5f);
    }
}

// An argument list for (int, int) with 1.5 and 2: each argument lands, converted, in the
// registers the results name; the bases come back with the results reserved.
TEST(ScriptLineWriter, ArgumentsArePlacedAndConvertedToTheParameterTypes)
{
    LineRig rig;
    GS_MachineCompiler& m = rig.m();
    m.f_ix = 3;
    m.i_ix = 5;
    PreCodeLine line(m);
    line.constant(1.5f, Op::ArgumentMarker).constant(2, Op::ArgumentMarker);
    GS_ScriptResult results[3] = {{1, 0}, {1, 0}, {-2, 0}};
    line.write(results);
    EXPECT_EQ(results[0].Register, 5);
    EXPECT_EQ(results[1].Register, 6);
    EXPECT_EQ(m.PrePointer, 0);
    EXPECT_EQ(m.f_ix, 3);
    EXPECT_EQ(m.i_ix, 7);
    rig.endOfLine();
    rig.run(rig.first);
    EXPECT_EQ(m.intRegisters[5], 1);
    EXPECT_EQ(m.intRegisters[6], 2);
}

// A statement whose registers would pass 255 is refused instead of wrapping the register bytes.
TEST(ScriptLineWriter, RegisterOverflowSetsTheWriteError)
{
    LineRig rig;
    GS_MachineCompiler& m = rig.m();
    m.f_ix = 250;
    PreCodeLine line(m);
    for (std::int32_t k = 0; k < 9; ++k) line.constant(1.0f, Op::Add);
    line.constant(1.0f, Op::ResultMarker);
    const std::string log = captureLog([&] { line.write(); });
    EXPECT_EQ(m.writeError, GS_MachineCompiler::kErrorFloatRegisters);
    EXPECT_NE(log.find("ERROR: statement in Line 0 needs more than 256 float registers\n"), std::string::npos);
    EXPECT_EQ(m.f_ix, 250);
}

TEST(ScriptLineWriter, StoringIntoAResultIsAWarning)
{
    LineRig rig;
    PreCodeLine line(rig.m());
    line.result(false, 0, Op::Assign).constant(1.0f, Op::ResultMarker);
    const std::string log = captureLog([&] { line.write(); });
    EXPECT_NE(log.find("WARNING: Can't store a Result Code\n"), std::string::npos);
}

}  // namespace
