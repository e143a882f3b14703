// The script machine: instruction handlers, the opcode and built-in tables, the block driver
// with its guards, script-function calls and the "rand" generator.

#include "GlimmersetFrame/GS_ScriptMachine.h"

#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include <sanitizer/asan_interface.h>

namespace {

constexpr const char* kScriptMachineSource = "GlimmersetFrame/GS_ScriptMachine";
constexpr int kLineFloatArrayRelease = 1;
constexpr int kLineIntArrayRelease = 2;

using Machine = GS_MachineCompiler;

constexpr std::int32_t kEnd = GS_MachineCompiler::kEndChain;

GS_ScriptInstruction& current(Machine& m) { return m.code[m.InstructionPointer]; }
float& freg(Machine& m, std::uint32_t r) { return m.floatRegisters[r & 0xFF]; }
std::int32_t& ireg(Machine& m, std::uint32_t r) { return m.intRegisters[r & 0xFF]; }
std::int32_t following(const Machine& m) { return m.InstructionPointer + 1; }

// Int arithmetic wraps at 32 bits.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)); }
std::int32_t wrapSub(std::int32_t a, std::int32_t b) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)); }
std::int32_t wrapMul(std::int32_t a, std::int32_t b) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b)); }

// --- control -------------------------------------------------------------------------------

std::int32_t endChain(Machine&) { return kEnd; }
std::int32_t nop(Machine& m) { return following(m); }

std::int32_t branchTarget(const Machine& m, std::int32_t offset)
{
    const std::int64_t target = static_cast<std::int64_t>(m.InstructionPointer) + offset;
    if (target < 0 || target >= GS_MachineCompiler::kCodeCapacity) return GS_MachineCompiler::kCodeCapacity;
    return static_cast<std::int32_t>(target);
}
std::int32_t jump(Machine& m) { return branchTarget(m, current(m).operand.i); }
std::int32_t branchTrue(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    return ireg(m, in.regA) != 0 ? branchTarget(m, in.operand.i) : following(m);
}
std::int32_t branchFalse(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    return ireg(m, in.regA) == 0 ? branchTarget(m, in.operand.i) : following(m);
}

// --- loads and stores ------------------------------------------------------------------------

bool scalarSlot(std::int32_t slot) { return slot >= 0 && slot < GS_MachineCompiler::kScalarSlots; }
bool arraySlot(std::int32_t slot) { return slot >= 0 && slot < GS_MachineCompiler::kArraySlots; }

std::int32_t loadF(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    freg(m, in.regA) = scalarSlot(in.operand.i) ? m.floatVariables[in.operand.i] : 0.0f;
    return following(m);
}
std::int32_t loadI(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    ireg(m, in.regA) = scalarSlot(in.operand.i) ? m.intVariables[in.operand.i] : 0;
    return following(m);
}
std::int32_t storeF(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    if (scalarSlot(in.operand.i)) m.floatVariables[in.operand.i] = freg(m, in.regA);
    return following(m);
}
std::int32_t storeI(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    if (scalarSlot(in.operand.i)) m.intVariables[in.operand.i] = ireg(m, in.regA);
    return following(m);
}

// The element an indexed access addresses, or null when the index is out of range.
float* floatElement(Machine& m, const GS_ScriptInstruction& in)
{
    const std::int32_t slot = in.operand.i;
    const std::int32_t index = ireg(m, in.regB);
    if (!arraySlot(slot) || !m.floatArrays[slot] || index < 0 || index >= m.floatArrayLengths[slot]) return nullptr;
    return m.floatArrays[slot] + index;
}
std::int32_t* intElement(Machine& m, const GS_ScriptInstruction& in)
{
    const std::int32_t slot = in.operand.i;
    const std::int32_t index = ireg(m, in.regB);
    if (!arraySlot(slot) || !m.intArrays[slot] || index < 0 || index >= m.intArrayLengths[slot]) return nullptr;
    return m.intArrays[slot] + index;
}
std::int32_t loadFIndexed(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    const float* element = floatElement(m, in);
    freg(m, in.regA) = element ? *element : 0.0f;
    return following(m);
}
std::int32_t loadIIndexed(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    const std::int32_t* element = intElement(m, in);
    ireg(m, in.regA) = element ? *element : 0;
    return following(m);
}
std::int32_t storeFIndexed(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    if (float* element = floatElement(m, in)) *element = freg(m, in.regA);
    return following(m);
}
std::int32_t storeIIndexed(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    if (std::int32_t* element = intElement(m, in)) *element = ireg(m, in.regA);
    return following(m);
}
std::int32_t loadConstF(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    freg(m, in.regA) = in.operand.f;
    return following(m);
}
std::int32_t loadConstI(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    ireg(m, in.regA) = in.operand.i;
    return following(m);
}

GSM_ObjectProperty* subscripted(Machine& m, const GS_ScriptInstruction& in)
{
    GSM_ObjectProperty* property = in.operand.property;
    if (property) m.applySubscripts(property->subscripts, property->subscriptRegisters);
    return property;
}
std::int32_t loadObjF(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    GSM_ObjectProperty* property = subscripted(m, in);
    freg(m, in.regA) = property ? property->getFloat() : 0.0f;
    return following(m);
}
std::int32_t loadObjI(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    GSM_ObjectProperty* property = subscripted(m, in);
    ireg(m, in.regA) = property ? property->getInt() : 0;
    return following(m);
}
std::int32_t storeObjF(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    if (GSM_ObjectProperty* property = subscripted(m, in)) property->setFloat(freg(m, in.regA));
    return following(m);
}
std::int32_t storeObjI(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    if (GSM_ObjectProperty* property = subscripted(m, in)) property->setInt(ireg(m, in.regA));
    return following(m);
}

// --- unary operators and moves ---------------------------------------------------------------

enum class Unary { Inc, Dec, Neg, Not, Complement };

template <Unary Op, bool Int>
std::int32_t unary(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    if constexpr (Int) {
        std::int32_t& v = ireg(m, in.regA);
        if constexpr (Op == Unary::Inc) v = wrapAdd(v, 1);
        if constexpr (Op == Unary::Dec) v = wrapSub(v, 1);
        if constexpr (Op == Unary::Neg) v = wrapSub(0, v);
        if constexpr (Op == Unary::Not) v = v == 0 ? 1 : 0;
        if constexpr (Op == Unary::Complement) v = ~v;
    } else {
        float& v = freg(m, in.regA);
        if constexpr (Op == Unary::Inc) v += 1.0f;
        if constexpr (Op == Unary::Dec) v -= 1.0f;
        if constexpr (Op == Unary::Neg) v = -v;
        if constexpr (Op == Unary::Not) v = v == 0.0f ? 1.0f : 0.0f;
        if constexpr (Op == Unary::Complement) v = static_cast<float>(~GS_MachineCompiler::toInt(v));
    }
    return following(m);
}

// regA := regB, converting to regA's type.
template <bool LeftInt, bool RightInt>
std::int32_t move(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    if constexpr (LeftInt) {
        if constexpr (RightInt) ireg(m, in.regA) = ireg(m, in.regB);
        else ireg(m, in.regA) = GS_MachineCompiler::toInt(freg(m, in.regB));
    } else {
        if constexpr (RightInt) freg(m, in.regA) = static_cast<float>(ireg(m, in.regB));
        else freg(m, in.regA) = freg(m, in.regB);
    }
    return following(m);
}

// --- two-operand operators -------------------------------------------------------------------

enum class Binary {
    Mul, Div, Mod, Add, Sub, ShiftLeft, ShiftRight, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual,
    BitAnd, BitXor, BitOr, LogicalAnd, LogicalOr,
};

constexpr bool isComparison(Binary op)
{
    return op == Binary::Less || op == Binary::LessEqual || op == Binary::Greater || op == Binary::GreaterEqual ||
           op == Binary::Equal || op == Binary::NotEqual;
}
// Remainder, shifts and the bitwise operators always work on ints.
constexpr bool worksOnInts(Binary op)
{
    return op == Binary::Mod || op == Binary::ShiftLeft || op == Binary::ShiftRight || op == Binary::BitAnd ||
           op == Binary::BitXor || op == Binary::BitOr;
}

template <Binary Op, typename T>
bool compare(T a, T b)
{
    if constexpr (Op == Binary::Less) return a < b;
    if constexpr (Op == Binary::LessEqual) return a <= b;
    if constexpr (Op == Binary::Greater) return a > b;
    if constexpr (Op == Binary::GreaterEqual) return a >= b;
    if constexpr (Op == Binary::Equal) return a == b;
    if constexpr (Op == Binary::NotEqual) return a != b;
    return false;
}

template <Binary Op>
std::int32_t intOperation(Machine& m, std::int32_t a, std::int32_t b)
{
    if constexpr (Op == Binary::Mul) return wrapMul(a, b);
    if constexpr (Op == Binary::Add) return wrapAdd(a, b);
    if constexpr (Op == Binary::Sub) return wrapSub(a, b);
    if constexpr (Op == Binary::Div || Op == Binary::Mod) {
        if (b == 0) {
            m.noteDivisionByZero();
            return 0;
        }
        if (b == -1) return Op == Binary::Div ? wrapSub(0, a) : 0;  // INT_MIN / -1 stays INT_MIN
        return Op == Binary::Div ? a / b : a % b;
    }
    if constexpr (Op == Binary::ShiftLeft)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (static_cast<std::uint32_t>(b) & 31u));
    if constexpr (Op == Binary::ShiftRight) return a >> (static_cast<std::uint32_t>(b) & 31u);
    if constexpr (Op == Binary::BitAnd) return a & b;
    if constexpr (Op == Binary::BitXor) return a ^ b;
    if constexpr (Op == Binary::BitOr) return a | b;
    return 0;
}

template <Binary Op, bool LeftInt, bool RightInt>
std::int32_t binary(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    const auto intRight = [&] { return RightInt ? ireg(m, in.regB) : GS_MachineCompiler::toInt(freg(m, in.regB)); };
    if constexpr (worksOnInts(Op)) {
        const std::int32_t a = LeftInt ? ireg(m, in.regA) : GS_MachineCompiler::toInt(freg(m, in.regA));
        const std::int32_t r = intOperation<Op>(m, a, intRight());
        if constexpr (LeftInt) ireg(m, in.regA) = r;
        else freg(m, in.regA) = static_cast<float>(r);
    } else if constexpr (LeftInt) {
        std::int32_t& a = ireg(m, in.regA);
        const std::int32_t b = intRight();
        if constexpr (isComparison(Op)) a = compare<Op>(a, b) ? 1 : 0;
        else if constexpr (Op == Binary::LogicalAnd) a = (a != 0 && b != 0) ? 1 : 0;
        else if constexpr (Op == Binary::LogicalOr) a = (a != 0 || b != 0) ? 1 : 0;
        else a = intOperation<Op>(m, a, b);
    } else {
        float& a = freg(m, in.regA);
        const float b = RightInt ? static_cast<float>(ireg(m, in.regB)) : freg(m, in.regB);
        if constexpr (isComparison(Op)) a = compare<Op>(a, b) ? 1.0f : 0.0f;
        else if constexpr (Op == Binary::LogicalAnd) a = (a != 0.0f && b != 0.0f) ? 1.0f : 0.0f;
        else if constexpr (Op == Binary::LogicalOr) a = (a != 0.0f || b != 0.0f) ? 1.0f : 0.0f;
        else if constexpr (Op == Binary::Mul) a = a * b;
        else if constexpr (Op == Binary::Div) a = a / b;
        else if constexpr (Op == Binary::Add) a = a + b;
        else if constexpr (Op == Binary::Sub) a = a - b;
    }
    return following(m);
}

// --- calls -------------------------------------------------------------------------------------

void logUnknownAttribute(char letter)
{
    GS_STD::printf("ERROR: unknown ObjFunc Attribute '%c' on execution\n", letter);
}

// "f callObj()", "i callObj()": a method of a module set.
std::int32_t callObject(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    GS_AudioObjectMethod* method = in.operand.method;
    if (!method) return following(m);
    m.applySubscripts(method->subscripts, method->subscriptRegisters);
    const std::int32_t count = std::clamp(method->signatureCount, 0, GS_AudioObjectMethod::kMaxArguments + 1);
    std::uint32_t nextFloat = in.regA;
    std::uint32_t nextInt = in.regB;
    for (std::int32_t k = 1; k < count; ++k) {
        const char letter = method->signature[k];
        std::uint64_t& cell = method->argumentCells[k - 1];
        if (letter == 'F') {
            std::uint32_t bits;
            std::memcpy(&bits, &freg(m, nextFloat++), sizeof bits);
            cell = bits;
        } else if (letter == 'I' || letter == 'f' || letter == 'i') {
            cell = static_cast<std::uint32_t>(ireg(m, nextInt++));
        } else {
            logUnknownAttribute(letter);
        }
    }
    const char result = method->signature[0];
    GS_STD::printf("exectuting inst_objectFunc f: %d, i: %d, mode = '%c'\n", in.regA, in.regB, result);
    if (result == 'F') freg(m, in.regA) = method->getFloat(&m);
    else if (result == 'I') ireg(m, in.regB) = method->getInt(&m);
    // The method may have run script code of its own; the chain continues after this call.
    return following(m);
}

// --- built-in functions ------------------------------------------------------------------------

template <float (*F)(float)>
std::int32_t builtin1(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    freg(m, in.regA) = F(freg(m, in.regA));
    return following(m);
}
template <float (*F)(float, float)>
std::int32_t builtin2(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    freg(m, in.regA) = F(freg(m, in.regA), freg(m, in.regA + 1u));
    return following(m);
}

float fAbs(float x) { return std::fabs(x); }
float fAtan(float x) { return std::atan(x); }
float fCos(float x) { return std::cos(x); }
float fClamp(float x, float y) { return std::max(-y, std::min(y, x)); }
float fLn(float x) { return std::log(x); }
float fLog2(float x) { return std::log(x) * 1.442695f; }
float fLog10(float x) { return std::log(x) * 0.43429446f; }
float fMax(float x, float y) { return x > y ? x : y; }
float fMin(float x, float y) { return x < y ? x : y; }
float fPow(float x, float y) { return std::pow(x, y); }
float fPow2(float x) { return std::exp2(x); }
float fRand(float x, float y) { return x + (y - x) * GS_ScriptRandomUnit(); }
float fSin(float x) { return std::sin(x); }
float fSqrt(float x) { return std::sqrt(std::max(0.0f, x)); }
float fTan(float x) { return std::tan(x); }
float fTanh(float x) { return std::tanh(x); }

// Logs its six arguments in signature order (F I F I I F) and returns the first.
std::int32_t paramTest(Machine& m)
{
    const GS_ScriptInstruction& in = current(m);
    GS_STD::printf("paramTest( %.2f, %d, %.2f, %d, %d, %.2f )\n", freg(m, in.regA), ireg(m, in.regB),
                   freg(m, in.regA + 1u), ireg(m, in.regB + 1u), ireg(m, in.regB + 2u), freg(m, in.regA + 2u));
    return following(m);
}

// The generator behind "rand": process-wide, unlocked.
std::uint32_t randomSum = 0;
std::uint32_t randomState = 0;

}  // namespace

const GS_ScriptOpcodeRow ScriptOpcodeTable[GS_ScriptOp::RowCount + 1] = {
    {0, 1, 0, 2, endChain, "end of line"},
    {1, 0, 0, 2, endChain, "stop"},
    {2, 0, 0, 2, nop, "nop"},
    {3, 0, 0, 2, jump, "Jump"},
    {4, 0, 0, 2, jump, "branch"},
    {5, 0, 0, 2, branchTrue, "branch equal/true"},
    {6, 0, 0, 2, branchFalse, "branch not equal/false"},
    {7, 0, 0, 2, GS_ScriptJSR, "JSR"},
    {8, 0, 0, 2, endChain, "RTS"},
    {9, 1, 0, 3, loadF, "Load f"},
    {10, 1, 0, 3, loadI, "Load I"},
    {11, 1, 0, 3, loadFIndexed, "Load f[i]"},
    {12, 1, 0, 3, loadIIndexed, "Load i[i]"},
    {13, 1, 0, 3, loadConstF, "Load #f"},
    {14, 1, 0, 3, loadConstI, "Load #i"},
    {15, 1, 0, 3, loadObjF, "Load Obj f"},
    {16, 1, 0, 3, loadObjI, "Load Obj I"},
    {17, 2, 0, 3, storeF, "Store f"},
    {18, 2, 0, 3, storeI, "Store i"},
    {19, 2, 0, 3, storeFIndexed, "Store f[i]"},
    {20, 2, 0, 3, storeIIndexed, "Store i[i]"},
    {21, 2, 0, 3, storeObjF, "Store Obj f"},
    {22, 2, 0, 3, storeObjI, "Store Obj i"},
    {23, 1, 0, 13, endChain, "ix->ix(result)"},
    {24, 1, 0, 13, endChain, "ix->ix(result(ix))"},
    {25, 4, 0, 4, unary<Unary::Inc, false>, "++f"},
    {26, 4, 0, 4, unary<Unary::Inc, true>, "++i"},
    {27, 4, 0, 4, unary<Unary::Dec, false>, "--f"},
    {28, 4, 0, 4, unary<Unary::Dec, true>, "--i"},
    {29, 1, 0, 4, unary<Unary::Neg, false>, "-f"},
    {30, 1, 0, 4, unary<Unary::Neg, true>, "-i"},
    {31, 1, 0, 4, unary<Unary::Not, false>, "!f"},
    {32, 1, 0, 4, unary<Unary::Not, true>, "!i"},
    {33, 1, 0, 4, unary<Unary::Complement, false>, "~f"},
    {34, 1, 0, 4, unary<Unary::Complement, true>, "~i"},
    {35, 0, 0, 2, endChain, "&f[0]->ix"},
    {36, 0, 0, 2, endChain, "&i[0]->ix"},
    {37, 0, 0, 2, move<false, false>, "f<-f"},
    {38, 0, 0, 2, move<true, true>, "i<-i"},
    {39, 0, 0, 2, move<false, true>, "f<-i"},
    {40, 0, 0, 2, move<true, false>, "i<-f"},
    {41, 1, 1, 5, binary<Binary::Mul, false, false>, "f*f"},
    {42, 1, 1, 5, binary<Binary::Mul, true, true>, "i*i"},
    {43, 1, 1, 5, binary<Binary::Mul, false, true>, "f*i"},
    {44, 1, 1, 5, binary<Binary::Mul, true, false>, "i*f"},
    {45, 1, 1, 5, binary<Binary::Div, false, false>, "f/f"},
    {46, 1, 1, 5, binary<Binary::Div, true, true>, "i/i"},
    {47, 1, 1, 5, binary<Binary::Div, false, true>, "f/i"},
    {48, 1, 1, 5, binary<Binary::Div, true, false>, "i/f"},
    {49, 1, 1, 5, binary<Binary::Mod, false, false>, "f mod f"},
    {50, 1, 1, 5, binary<Binary::Mod, true, true>, "i mod i"},
    {51, 1, 1, 5, binary<Binary::Mod, false, true>, "f mod i"},
    {52, 1, 1, 5, binary<Binary::Mod, true, false>, "i mod f"},
    {53, 1, 1, 6, binary<Binary::Add, false, false>, "f+f"},
    {54, 1, 1, 6, binary<Binary::Add, true, true>, "i+i"},
    {55, 1, 1, 6, binary<Binary::Add, false, true>, "f+i"},
    {56, 1, 1, 6, binary<Binary::Add, true, false>, "i+f"},
    {57, 1, 1, 6, binary<Binary::Sub, false, false>, "f-f"},
    {58, 1, 1, 6, binary<Binary::Sub, true, true>, "i-i"},
    {59, 1, 1, 6, binary<Binary::Sub, false, true>, "f-i"},
    {60, 1, 1, 6, binary<Binary::Sub, true, false>, "i-f"},
    {61, 1, 1, 7, binary<Binary::ShiftLeft, false, false>, "f << f"},
    {62, 1, 1, 7, binary<Binary::ShiftLeft, true, true>, "i << i"},
    {63, 1, 1, 7, binary<Binary::ShiftLeft, false, true>, "f << i"},
    {64, 1, 1, 7, binary<Binary::ShiftLeft, true, false>, "i << f"},
    {65, 1, 1, 7, binary<Binary::ShiftRight, false, false>, "f >> f"},
    {66, 1, 1, 7, binary<Binary::ShiftRight, true, true>, "i >> i"},
    {67, 1, 1, 7, binary<Binary::ShiftRight, false, true>, "f >> i"},
    {68, 1, 1, 7, binary<Binary::ShiftRight, true, false>, "i >> f"},
    {69, 1, 1, 8, binary<Binary::Less, false, false>, "f < f"},
    {70, 1, 1, 8, binary<Binary::Less, true, true>, "i < i"},
    {71, 1, 1, 8, binary<Binary::Less, false, true>, "f < i"},
    {72, 1, 1, 8, binary<Binary::Less, true, false>, "i < f"},
    {73, 1, 1, 8, binary<Binary::LessEqual, false, false>, "f <= f"},
    {74, 1, 1, 8, binary<Binary::LessEqual, true, true>, "i <= i"},
    {75, 1, 1, 8, binary<Binary::LessEqual, false, true>, "f <= i"},
    {76, 1, 1, 8, binary<Binary::LessEqual, true, false>, "i <= f"},
    {77, 1, 1, 8, binary<Binary::Greater, false, false>, "f > f"},
    {78, 1, 1, 8, binary<Binary::Greater, true, true>, "i > i"},
    {79, 1, 1, 8, binary<Binary::Greater, false, true>, "f > i"},
    {80, 1, 1, 8, binary<Binary::Greater, true, false>, "i > f"},
    {81, 1, 1, 8, binary<Binary::GreaterEqual, false, false>, "f >= f"},
    {82, 1, 1, 8, binary<Binary::GreaterEqual, true, true>, "i >= i"},
    {83, 1, 1, 8, binary<Binary::GreaterEqual, false, true>, "f >= i"},
    {84, 1, 1, 8, binary<Binary::GreaterEqual, true, false>, "i >= f"},
    {85, 1, 1, 8, binary<Binary::Equal, false, false>, "f == f"},
    {86, 1, 1, 8, binary<Binary::Equal, true, true>, "i == i"},
    {87, 1, 1, 8, binary<Binary::Equal, false, true>, "f == i"},
    {88, 1, 1, 8, binary<Binary::Equal, true, false>, "i == f"},
    {89, 1, 1, 8, binary<Binary::NotEqual, false, false>, "f != f"},
    {90, 1, 1, 8, binary<Binary::NotEqual, true, true>, "i != i"},
    {91, 1, 1, 8, binary<Binary::NotEqual, false, true>, "f != i"},
    {92, 1, 1, 8, binary<Binary::NotEqual, true, false>, "i != f"},
    {93, 1, 1, 9, binary<Binary::BitAnd, false, false>, "f & f"},
    {94, 1, 1, 9, binary<Binary::BitAnd, true, true>, "i & i"},
    {95, 1, 1, 9, binary<Binary::BitAnd, false, true>, "f & i"},
    {96, 1, 1, 9, binary<Binary::BitAnd, true, false>, "i & f"},
    {97, 1, 1, 9, binary<Binary::BitXor, false, false>, "f ^ f"},
    {98, 1, 1, 9, binary<Binary::BitXor, true, true>, "i ^ i"},
    {99, 1, 1, 9, binary<Binary::BitXor, false, true>, "f ^ i"},
    {100, 1, 1, 9, binary<Binary::BitXor, true, false>, "i ^ f"},
    {101, 1, 1, 9, binary<Binary::BitOr, false, false>, "f | f"},
    {102, 1, 1, 9, binary<Binary::BitOr, true, true>, "i | i"},
    {103, 1, 1, 9, binary<Binary::BitOr, false, true>, "f | i"},
    {104, 1, 1, 9, binary<Binary::BitOr, true, false>, "i | f"},
    {105, 1, 1, 10, binary<Binary::LogicalAnd, false, false>, "f && f"},
    {106, 1, 1, 10, binary<Binary::LogicalAnd, true, true>, "i && i"},
    {107, 1, 1, 10, binary<Binary::LogicalAnd, false, true>, "f && i"},
    {108, 1, 1, 10, binary<Binary::LogicalAnd, true, false>, "i && f"},
    {109, 1, 1, 10, binary<Binary::LogicalOr, false, false>, "f || f"},
    {110, 1, 1, 10, binary<Binary::LogicalOr, true, true>, "i || i"},
    {111, 1, 1, 10, binary<Binary::LogicalOr, false, true>, "f || i"},
    {112, 1, 1, 10, binary<Binary::LogicalOr, true, false>, "i || f"},
    {113, 1, 1, 11, endChain, "f ? f"},
    {114, 1, 1, 11, endChain, "i ? i"},
    {115, 1, 1, 11, endChain, "f ? i"},
    {116, 1, 1, 11, endChain, "i ? f"},
    {117, 1, 1, 11, endChain, "f : f"},
    {118, 1, 1, 11, endChain, "i : i"},
    {119, 1, 1, 11, endChain, "f : i"},
    {120, 1, 1, 11, endChain, "i : f"},
    {121, 4, 0, 1, unary<Unary::Inc, false>, "f ++"},
    {122, 4, 0, 1, unary<Unary::Inc, true>, "i ++"},
    {123, 4, 0, 1, unary<Unary::Dec, false>, "f --"},
    {124, 4, 0, 1, unary<Unary::Dec, true>, "i --"},
    {125, 2, 1, 12, move<false, false>, "f = f"},
    {126, 2, 1, 12, move<true, true>, "i = i"},
    {127, 2, 1, 12, move<false, true>, "f = i"},
    {128, 2, 1, 12, move<true, false>, "i = f"},
    {129, 3, 1, 12, binary<Binary::Add, false, false>, "f += f"},
    {130, 3, 1, 12, binary<Binary::Add, true, true>, "i += i"},
    {131, 3, 1, 12, binary<Binary::Add, false, true>, "f += i"},
    {132, 3, 1, 12, binary<Binary::Add, true, false>, "i += f"},
    {133, 3, 1, 12, binary<Binary::Sub, false, false>, "f -= f"},
    {134, 3, 1, 12, binary<Binary::Sub, true, true>, "i -= i"},
    {135, 3, 1, 12, binary<Binary::Sub, false, true>, "f -= i"},
    {136, 3, 1, 12, binary<Binary::Sub, true, false>, "i -= f"},
    {137, 3, 1, 12, binary<Binary::Mul, false, false>, "f *= f"},
    {138, 3, 1, 12, binary<Binary::Mul, true, true>, "i *= i"},
    {139, 3, 1, 12, binary<Binary::Mul, false, true>, "f *= i"},
    {140, 3, 1, 12, binary<Binary::Mul, true, false>, "i *= f"},
    {141, 3, 1, 12, binary<Binary::Div, false, false>, "f /= f"},
    {142, 3, 1, 12, binary<Binary::Div, true, true>, "i /= i"},
    {143, 3, 1, 12, binary<Binary::Div, false, true>, "f /= i"},
    {144, 3, 1, 12, binary<Binary::Div, true, false>, "i /= f"},
    {145, 3, 1, 12, binary<Binary::Mod, false, false>, "f mod= f"},
    {146, 3, 1, 12, binary<Binary::Mod, true, true>, "i mod= i"},
    {147, 3, 1, 12, binary<Binary::Mod, false, true>, "f mod= i"},
    {148, 3, 1, 12, binary<Binary::Mod, true, false>, "i mod= f"},
    {149, 3, 1, 12, binary<Binary::BitAnd, false, false>, "f &= f"},
    {150, 3, 1, 12, binary<Binary::BitAnd, true, true>, "i &= i"},
    {151, 3, 1, 12, binary<Binary::BitAnd, false, true>, "f &= i"},
    {152, 3, 1, 12, binary<Binary::BitAnd, true, false>, "i &= f"},
    {153, 3, 1, 12, binary<Binary::BitOr, false, false>, "f |= f"},
    {154, 3, 1, 12, binary<Binary::BitOr, true, true>, "i |= i"},
    {155, 3, 1, 12, binary<Binary::BitOr, false, true>, "f |= i"},
    {156, 3, 1, 12, binary<Binary::BitOr, true, false>, "i |= f"},
    {157, 3, 1, 12, binary<Binary::BitXor, false, false>, "f ^= f"},
    {158, 3, 1, 12, binary<Binary::BitXor, true, true>, "i ^= i"},
    {159, 3, 1, 12, binary<Binary::BitXor, false, true>, "f ^= i"},
    {160, 3, 1, 12, binary<Binary::BitXor, true, false>, "i ^= f"},
    {161, 3, 1, 12, binary<Binary::ShiftLeft, false, false>, "f <<= f"},
    {162, 3, 1, 12, binary<Binary::ShiftLeft, true, true>, "i <<= i"},
    {163, 3, 1, 12, binary<Binary::ShiftLeft, false, true>, "f <<= i"},
    {164, 3, 1, 12, binary<Binary::ShiftLeft, true, false>, "i <<= f"},
    {165, 3, 1, 12, binary<Binary::ShiftRight, false, false>, "f >>= f"},
    {166, 3, 1, 12, binary<Binary::ShiftRight, true, true>, "i >>= i"},
    {167, 3, 1, 12, binary<Binary::ShiftRight, false, true>, "f >>= i"},
    {168, 3, 1, 12, binary<Binary::ShiftRight, true, false>, "i >>= f"},
    {169, 1, 0, 3, endChain, "f()"},
    {170, 1, 0, 3, endChain, "i()"},
    {171, 1, 0, 3, callObject, "f callObj()"},
    {172, 1, 0, 3, callObject, "i callObj()"},
    {173, 0, 0, 0, endChain, "done"},
    {-1, 0, 0, 0, nullptr, ""},
};

const GS_ScriptBuiltinRow ScriptBuiltinTable[kScriptBuiltinCount + 1] = {
    {"abs", "FF", 2, builtin1<fAbs>, {}},
    {"atan", "FF", 2, builtin1<fAtan>, {}},
    {"cos", "FF", 2, builtin1<fCos>, {}},
    {"clamp", "FFF", 3, builtin2<fClamp>, {}},
    {"ln", "FF", 2, builtin1<fLn>, {}},
    {"log2", "FF", 2, builtin1<fLog2>, {}},
    {"log10", "FF", 2, builtin1<fLog10>, {}},
    {"max", "FFF", 3, builtin2<fMax>, {}},
    {"min", "FFF", 3, builtin2<fMin>, {}},
    {"pow", "FFF", 3, builtin2<fPow>, {}},
    {"pow2", "FF", 2, builtin1<fPow2>, {}},
    {"rand", "FFF", 3, builtin2<fRand>, {}},
    {"sin", "FF", 2, builtin1<fSin>, {}},
    {"sqrt", "FF", 2, builtin1<fSqrt>, {}},
    {"tan", "FF", 2, builtin1<fTan>, {}},
    {"tanh", "FF", 2, builtin1<fTanh>, {}},
    {"paramTest", "FFIFIIF", 7, paramTest, {}},
    {"!", "", 0, nullptr, {}},
};

// --- the generator -------------------------------------------------------------------------------

std::uint32_t GS_ScriptRandomWord() noexcept
{
    randomSum += 0x3336A4C3u;
    randomState = (randomState ^ 0x0008C52Fu) + randomSum;
    return randomState;
}

float GS_ScriptRandomUnit() noexcept
{
    const std::uint32_t bits = 0x3F800000u | (GS_ScriptRandomWord() & 0x7FFFFFu);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value - 1.0f;
}

void GS_ScriptRandomReset() noexcept
{
    randomSum = 0;
    randomState = 0;
}

// --- symbols -------------------------------------------------------------------------------------

GS_Symbol::~GS_Symbol()
{
    GS_Symbol* rest = next;
    next = nullptr;
    while (rest) {
        GS_Symbol* after = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

// --- script-function calls ----------------------------------------------------------------------

std::int32_t GS_ScriptJSR(GS_MachineCompiler& m)
{
    const std::int32_t callIndex = m.InstructionPointer;
    const GS_ScriptInstruction& in = m.code[callIndex];
    const GS_Symbol* symbol = in.operand.symbol;
    // A guard has fired: no new calls, the block stops at its next check.
    if (!symbol || m.stopped) return callIndex + 1;
    if (m.callDepth >= GS_MachineCompiler::kMaxCallDepth || m.stackBudgetSpent()) {
        GS_STD::printf("returning from function after %d nested calls\n", m.callDepth);
        m.stopRun();
        return callIndex + 1;
    }
    const std::uint32_t floatBase = in.regA;
    const std::uint32_t intBase = in.regB;
    const std::int32_t count = std::clamp(symbol->count, 1, 16);
    const std::int32_t words = static_cast<std::int32_t>(floatBase + intBase) + count - 1;
    if (m.saveTop + words > GS_MachineCompiler::kSaveAreaWords) {
        GS_STD::printf("returning from function after register save area overflow (%d words)\n", m.saveTop + words);
        m.stopRun();
        return callIndex + 1;
    }

    // Save the live registers below the argument registers.
    std::uint32_t* const saved = m.saveArea + m.saveTop;
    m.saveTop += words;
    std::memcpy(saved, m.floatRegisters, floatBase * sizeof(float));
    std::memcpy(saved + floatBase, m.intRegisters, intBase * sizeof(std::int32_t));
    std::uint32_t* const savedParameters = saved + floatBase + intBase;

    // Bind the parameters from the argument registers; they behave as locals of the call.
    std::uint32_t nextFloat = floatBase;
    std::uint32_t nextInt = intBase;
    for (std::int32_t k = 1; k < count; ++k) {
        const char letter = symbol->signature[k];
        const GS_ScriptVariable* variable = symbol->parameters[k];
        const bool usable = variable && scalarSlot(variable->slot);
        if (letter == 'I') {
            const std::int32_t value = ireg(m, nextInt++);
            if (usable) {
                std::memcpy(&savedParameters[k - 1], &m.intVariables[variable->slot], 4);
                m.intVariables[variable->slot] = value;
            }
        } else if (letter == 'F') {
            const float value = freg(m, nextFloat++);
            if (usable) {
                std::memcpy(&savedParameters[k - 1], &m.floatVariables[variable->slot], 4);
                m.floatVariables[variable->slot] = value;
            }
        } else {
            logUnknownAttribute(letter);
        }
    }

    // Run the body's chains up to its RTS.
    ++m.callDepth;
    std::int32_t pc = symbol->entry;
    for (;;) {
        const bool inCode = pc >= 0 && pc < GS_MachineCompiler::kCodeCapacity;
        if (inCode && m.code[pc].opcode == GS_ScriptOp::RTS) break;
        if (!inCode || !m.code[pc].handler) {
            GS_STD::printf("returning from function after missing callback in %d\n", pc);
            break;
        }
        m.InstructionPointer = pc;
        m.runChain();
        // A guard fired further in: unwind without a message per level.
        if (m.stopped) break;
        if (m.chainCounter++ >= m.limits.chains) {
            GS_STD::printf("returning from function after %d instruction chains\n", m.limits.chains);
            m.stopRun();
            break;
        }
        const std::int32_t last = m.InstructionPointer;
        if (m.code[last].opcode == GS_ScriptOp::RTS) break;
        pc = last + 1;
    }
    --m.callDepth;

    // The result goes to the first argument register of its type.
    const char result = symbol->signature[0];
    if (result == 'I') ireg(m, intBase) = ireg(m, 0);
    else if (result == 'F') freg(m, floatBase) = freg(m, 0);
    else logUnknownAttribute(result);

    // Restore the registers, then the parameters.
    std::memcpy(m.floatRegisters, saved, floatBase * sizeof(float));
    std::memcpy(m.intRegisters, saved + floatBase, intBase * sizeof(std::int32_t));
    for (std::int32_t k = 1; k < count; ++k) {
        const char letter = symbol->signature[k];
        const GS_ScriptVariable* variable = symbol->parameters[k];
        if (!variable || !scalarSlot(variable->slot)) continue;
        if (letter == 'I') std::memcpy(&m.intVariables[variable->slot], &savedParameters[k - 1], 4);
        else if (letter == 'F') std::memcpy(&m.floatVariables[variable->slot], &savedParameters[k - 1], 4);
    }
    m.saveTop -= words;

    // The chain continues after the call.
    m.InstructionPointer = callIndex;
    return callIndex + 1;
}

// --- the machine ---------------------------------------------------------------------------------

namespace {

// The process's run guards; relaxed, as each is read once when a machine is made.
std::atomic<std::int32_t> chainLimit{GS_MachineCompiler::kChainLimit};
std::atomic<std::int32_t> backwardBranchLimit{GS_MachineCompiler::kBackwardBranchLimit};
std::atomic<std::int32_t> arrayElementLimit{GS_MachineCompiler::kMaxArrayElements};

}  // namespace

void GS_MachineCompiler::setRunLimits(const RunLimits& limits) noexcept
{
    chainLimit.store(std::max(limits.chains, 1), std::memory_order_relaxed);
    backwardBranchLimit.store(std::max(limits.backwardBranches, 1), std::memory_order_relaxed);
    arrayElementLimit.store(std::max(limits.arrayElements, 1), std::memory_order_relaxed);
}

GS_MachineCompiler::RunLimits GS_MachineCompiler::runLimits() noexcept
{
    return {chainLimit.load(std::memory_order_relaxed), backwardBranchLimit.load(std::memory_order_relaxed),
            arrayElementLimit.load(std::memory_order_relaxed)};
}

namespace {

// The block of the last machine deleted, kept for the next one; freed when the library goes.
std::atomic<void*> spareMachine{nullptr};

struct SpareMachineRelease {
    ~SpareMachineRelease()
    {
        if (void* block = spareMachine.exchange(nullptr)) {
            ASAN_UNPOISON_MEMORY_REGION(block, sizeof(GS_MachineCompiler));
            ::operator delete(block);
        }
    }
} spareMachineRelease;

}  // namespace

void* GS_MachineCompiler::operator new(std::size_t size)
{
    if (size == sizeof(GS_MachineCompiler)) {
        if (void* block = spareMachine.exchange(nullptr)) {
            ASAN_UNPOISON_MEMORY_REGION(block, size);
            return block;
        }
    }
    return ::operator new(size);
}

void GS_MachineCompiler::operator delete(void* block, std::size_t size) noexcept
{
    if (block == nullptr) return;
    if (size != sizeof(GS_MachineCompiler)) {
        ::operator delete(block);
        return;
    }
    ASAN_POISON_MEMORY_REGION(block, size);
    if (void* older = spareMachine.exchange(block)) {
        ASAN_UNPOISON_MEMORY_REGION(older, size);
        ::operator delete(older);
    }
}

GS_MachineCompiler::GS_MachineCompiler(KeyWordMan* keyWordManager) : keyWords(keyWordManager)
{
    scope = new ExpScope(nullptr, 1, this);
}

GS_MachineCompiler::~GS_MachineCompiler()
{
    while (scope) {
        ExpScope* outerScope = scope->outer;
        delete scope;
        scope = outerScope;
    }
    const auto deleteChain = [](GS_ScriptVariable* variable) {
        while (variable) {
            GS_ScriptVariable* after = variable->next;
            delete variable;
            variable = after;
        }
    };
    for (GS_ScriptVariable*& chain : variables) {
        deleteChain(chain);
        chain = nullptr;
    }
    deleteChain(retiredVariables);
    retiredVariables = nullptr;
    for (std::int32_t slot = 0; slot < kArraySlots; ++slot) {
        if (floatArrays[slot]) GS_MemoryRecord::release(floatArrays[slot], kScriptMachineSource, kLineFloatArrayRelease);
        if (intArrays[slot]) GS_MemoryRecord::release(intArrays[slot], kScriptMachineSource, kLineIntArrayRelease);
    }
}

GS_ScriptInstruction* GS_MachineCompiler::emit(std::int32_t opcode, std::uint8_t kind, std::uint8_t regA,
                                               std::uint8_t regB, GS_ScriptOperand operand)
{
    if (InstructionPointer < 0 || InstructionPointer >= kCodeCapacity - kBlockTrailer) {
        if (writeError == 0)
            GS_STD::printf("ERROR: script code is full (%d instructions)\n", kCodeCapacity - kBlockTrailer);
        writeError = kErrorCodeFull;
        return nullptr;
    }
    if (opcode < 0 || opcode >= GS_ScriptOp::RowCount) opcode = GS_ScriptOp::Nop;
    GS_ScriptInstruction& in = code[InstructionPointer++];
    in.kind = kind;
    in.regA = regA;
    in.regB = regB;
    in.opcode = static_cast<std::uint8_t>(opcode);
    in.operand = operand;
    in.handler = ScriptOpcodeTable[opcode].handler;
    return &in;
}

void GS_MachineCompiler::appendBlockEnd(std::int32_t line)
{
    InstructionPointer = std::clamp(InstructionPointer, 0, kCodeCapacity - kBlockTrailer);
    GS_ScriptInstruction& endOfLine = code[InstructionPointer++];
    endOfLine = {GS_ScriptKind::Control, 0, 0, GS_ScriptOp::EndOfLine, {}, ScriptOpcodeTable[GS_ScriptOp::EndOfLine].handler};
    endOfLine.operand.i = line;
    code[InstructionPointer] = {GS_ScriptKind::Control, 0, 0, GS_ScriptOp::Stop, {}, nullptr};
}

void GS_MachineCompiler::runBlock(std::int32_t first)
{
    const StackMark mark(*this);
    const std::int32_t end = std::clamp(InstructionPointer, 0, kCodeCapacity);
    chainCounter = 0;
    callDepth = 0;
    saveTop = 0;
    stopped = false;
    divisionLogged = false;
    std::int32_t pc = first;
    while (pc >= 0 && pc < end) {
        if (!code[pc].handler) {
            GS_STD::printf("stopped machine after missing callback in %d\n", pc);
            break;
        }
        InstructionPointer = pc;
        runChain();
        if (chainCounter++ >= limits.chains) {
            GS_STD::printf("stopped machine after %d instruction chains\n", limits.chains);
            break;
        }
        pc = InstructionPointer + 1;
    }
    InstructionPointer = end;
}

void GS_MachineCompiler::runChain()
{
    std::int32_t at = InstructionPointer;
    std::int32_t backwardBranches = 0;
    for (;;) {
        const std::int32_t next = code[at].handler(*this);
        if (next < 0) return;
        if (next >= kCodeCapacity) {
            GS_STD::printf("stopped machine after a jump out of the code at %d\n", at);
            stopRun();
            return;
        }
        if (next <= at) {
            // A loop whose chain never reaches an end of line: count its turns.
            if (stopped) return;
            if (++backwardBranches > limits.backwardBranches) {
                GS_STD::printf("stopped machine after %d backward branches without an end of line\n",
                               limits.backwardBranches);
                stopRun();
                return;
            }
        }
        if (!code[next].handler) {
            // The driver (or the running call) reports the missing handler at `next`.
            InstructionPointer = next - 1;
            return;
        }
        InstructionPointer = at = next;
    }
}

void GS_MachineCompiler::applySubscripts(std::int16_t* subscripts, const std::int8_t* subscriptRegisters) noexcept
{
    for (std::int32_t k = 0; k < GSM_ObjectAccessor::kSegments; ++k) {
        const std::int8_t r = subscriptRegisters[k];
        if (r >= 0) subscripts[k] = static_cast<std::int16_t>(intRegisters[r] & 0xFFFF);
    }
}

std::int32_t GS_MachineCompiler::toInt(float value) noexcept
{
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT_MAX;
    if (value <= -2147483648.0f) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

void GS_MachineCompiler::noteDivisionByZero() noexcept
{
    if (divisionLogged) return;
    divisionLogged = true;
    GS_STD::printf("WARNING: integer division by zero in %d, the result is 0\n", InstructionPointer);
}

namespace {

// The caller's stack position (stacks grow downwards here).
[[gnu::always_inline]] inline std::uintptr_t stackPosition() noexcept
{
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

}  // namespace

GS_MachineCompiler::StackMark::StackMark(GS_MachineCompiler& m) noexcept : machine(m), outer(m.stackMark)
{
    if (outer == 0) machine.stackMark = stackPosition();
}

GS_MachineCompiler::StackMark::~StackMark() { machine.stackMark = outer; }

bool GS_MachineCompiler::stackBudgetSpent() const noexcept
{
    const std::uintptr_t here = stackPosition();
    return stackMark != 0 && here < stackMark && stackMark - here > kStackBudget;
}

void GS_MachineCompiler::stopRun() noexcept
{
    stopped = true;
    if (chainCounter < limits.chains) chainCounter = limits.chains;
}
