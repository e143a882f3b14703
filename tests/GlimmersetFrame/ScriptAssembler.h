#pragma once
// Hand-assembled script code and line-buffer entries for the machine and line-writer tests:
// instructions and PreCode lists written directly, without the compiler.

#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_ScriptMachine.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace gs::test {

inline GS_ScriptOperand intOperand(std::int32_t value)
{
    GS_ScriptOperand operand{};
    operand.i = value;
    return operand;
}

inline GS_ScriptOperand floatOperand(float value)
{
    GS_ScriptOperand operand{};
    operand.f = value;
    return operand;
}

// Declares script function `name` in `keyWords` (which owns it); `signature` is the result
// type letter, then one letter per parameter.
inline GS_Symbol* addFunction(ParamKeyWords& keyWords, const char* name, const char* signature)
{
    auto* symbol = new GS_Symbol();
    std::strcpy(symbol->name, name);
    std::strcpy(symbol->signature, signature);
    symbol->count = static_cast<std::int32_t>(std::strlen(signature));
    keyWords.addSymbol(symbol);
    return symbol;
}

// A machine with a resolver that serves no engine.
struct ScriptMachineRig {
    ParamKeyWords keyWords{nullptr};
    std::unique_ptr<GS_MachineCompiler> machine = std::make_unique<GS_MachineCompiler>(&keyWords);

    GS_MachineCompiler& m() { return *machine; }

    // Index of the next instruction.
    std::int32_t here() const { return machine->InstructionPointer; }

    GS_ScriptInstruction* op(std::int32_t opcode, std::uint8_t regA = 0, std::uint8_t regB = 0,
                             GS_ScriptOperand operand = {})
    {
        return machine->emit(opcode, GS_ScriptKind::Control, regA, regB, operand);
    }
    // A branch-type instruction to absolute index `target`.
    GS_ScriptInstruction* branchTo(std::int32_t opcode, std::int32_t target, std::uint8_t regA = 0)
    {
        return op(opcode, regA, 0, intOperand(target - here()));
    }
    GS_ScriptInstruction* endOfLine(std::int32_t line = 1) { return op(GS_ScriptOp::EndOfLine, 0, 0, intOperand(line)); }
    // A call of a built-in row or a script function (through the JSR routine).
    GS_ScriptInstruction* call(const GS_ScriptBuiltinRow& row, std::uint8_t floatBase, std::uint8_t intBase)
    {
        GS_ScriptInstruction* in = op(GS_ScriptOp::CallF, floatBase, intBase, row.operand);
        in->handler = row.routine;
        return in;
    }
    GS_ScriptInstruction* callSymbol(GS_Symbol* symbol, std::uint8_t floatBase, std::uint8_t intBase)
    {
        GS_ScriptOperand operand{};
        operand.symbol = symbol;
        GS_ScriptInstruction* in = op(symbol->signature[0] == 'I' ? GS_ScriptOp::CallI : GS_ScriptOp::CallF,
                                      floatBase, intBase, operand);
        in->handler = GS_ScriptJSR;
        return in;
    }

    // Opens the body of script function `f` behind a branch that the surrounding code takes
    // past it; answers that branch for endFunction.
    GS_ScriptInstruction* beginFunction(GS_Symbol* f)
    {
        GS_ScriptInstruction* skip = op(GS_ScriptOp::Branch);
        f->entry = here();
        return skip;
    }
    // Ends the body with RTS and points `skip` behind it.
    void endFunction(GS_ScriptInstruction* skip)
    {
        op(GS_ScriptOp::RTS);
        skip->operand.i = here() - static_cast<std::int32_t>(skip - machine->code);
    }

    // Closes the block that starts at `first` and runs it.
    void run(std::int32_t first)
    {
        machine->appendBlockEnd(99);
        machine->runBlock(first);
    }

    float& fvar(const GS_ScriptVariable* v) { return machine->floatVariables[v->slot]; }
    std::int32_t& ivar(const GS_ScriptVariable* v) { return machine->intVariables[v->slot]; }
};

// Builds the PreCode entries of one line, as the compiler would leave them.
class PreCodeLine {
public:
    explicit PreCodeLine(GS_MachineCompiler& machine, std::int32_t start = 0) : m(machine), next(start), first(start) {}

    PreCodeLine& variable(const GS_ScriptVariable* v, std::int32_t opcode)
    {
        GS_PreCodeEntry& e = add(opcode);
        e.kind = static_cast<std::uint8_t>(v->kind);
        e.value.variable = const_cast<GS_ScriptVariable*>(v);
        return *this;
    }
    PreCodeLine& constant(float value, std::int32_t opcode)
    {
        GS_PreCodeEntry& e = add(opcode);
        e.kind = GS_ScriptKind::FloatConstant;
        e.value.f = value;
        return *this;
    }
    PreCodeLine& constant(std::int32_t value, std::int32_t opcode)
    {
        GS_PreCodeEntry& e = add(opcode);
        e.kind = GS_ScriptKind::IntConstant;
        e.value.i = value;
        return *this;
    }
    // A prefix placeholder ("-f", "!f", "++f", ...).
    PreCodeLine& prefix(std::int32_t opcode)
    {
        GS_PreCodeEntry& e = add(opcode);
        e.kind = GS_ScriptKind::Prefix;
        return *this;
    }
    // A value already computed into a register (a parenthesis or a call).
    PreCodeLine& result(bool isInt, std::int32_t reg, std::int32_t opcode)
    {
        GS_PreCodeEntry& e = add(opcode);
        e.kind = isInt ? GS_ScriptKind::IntResult : GS_ScriptKind::FloatResult;
        e.reg = static_cast<std::uint8_t>(reg);
        return *this;
    }
    PreCodeLine& property(GSM_ObjectProperty* accessor, std::int32_t opcode)
    {
        GS_PreCodeEntry& e = add(opcode);
        e.kind = accessor->integerResult ? GS_ScriptKind::IntProperty : GS_ScriptKind::FloatProperty;
        e.value.property = accessor;
        return *this;
    }

    // PrePointer at the last entry, then the line writer.
    void write(GS_ScriptResult* results = nullptr)
    {
        m.PrePointer = next - 1;
        m.writeLine(first, results);
    }

private:
    GS_PreCodeEntry& add(std::int32_t opcode)
    {
        GS_PreCodeEntry& e = m.PreCode[next++];
        e = {};
        e.opcode = static_cast<std::uint8_t>(opcode);
        return e;
    }

    GS_MachineCompiler& m;
    std::int32_t next;
    std::int32_t first;
};

}  // namespace gs::test
