// The expression line writer: turns one statement's PreCode entries into machine
// instructions. Operands are loaded into registers, prefix operators applied, operators
// combined level by level from the tightest to the loosest (each level left to right,
// assignments included), postfix increments applied, results placed where the caller asked
// and assigned values stored back.

#include "GlimmersetFrame/GS_ScriptMachine.h"

#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>

namespace {

using Machine = GS_MachineCompiler;

const GS_ScriptOpcodeRow& row(std::uint8_t opcode)
{
    return ScriptOpcodeTable[opcode < GS_ScriptOp::RowCount ? static_cast<std::int32_t>(opcode) : GS_ScriptOp::Done];
}
std::int32_t precedence(std::uint8_t opcode) { return row(opcode).precedence; }

// Type class of an operand: 0 float, 1 int. A whole array's value (its slot number) is an int.
std::int32_t typeClass(std::uint8_t kind)
{
    if (kind == GS_ScriptKind::FloatArray || kind == GS_ScriptKind::IntArray) return 1;
    return kind & 1;
}

// Operands an operator instruction can work on (calls and results included, methods not).
bool holdsValue(std::uint8_t kind)
{
    return kind <= GS_ScriptKind::IntElement ||
           (kind >= GS_ScriptKind::FloatConstant && kind <= GS_ScriptKind::IntProperty) ||
           (kind >= GS_ScriptKind::FloatCall && kind <= GS_ScriptKind::IntResult);
}

// The float row of a unary pair (float rows are the odd ones: "++f" 25, "f ++" 121).
std::int32_t floatRow(std::uint8_t opcode) { return (opcode & 1) ? opcode : opcode - 1; }

// Variables, array elements and properties can be stored back.
bool assignable(std::uint8_t kind)
{
    return kind <= GS_ScriptKind::IntElement || kind == GS_ScriptKind::FloatProperty ||
           kind == GS_ScriptKind::IntProperty;
}

const char* variableName(const GS_PreCodeEntry& entry)
{
    return entry.value.variable ? entry.value.variable->name : "";
}

GS_ScriptOperand slotOperand(const GS_PreCodeEntry& entry)
{
    GS_ScriptOperand operand{};
    operand.i = entry.value.variable ? entry.value.variable->slot : -1;
    return operand;
}

// The next free register of a type; past 255 the line cannot be written.
std::uint8_t allocate(Machine& m, bool isInt)
{
    std::int32_t& counter = isInt ? m.i_ix : m.f_ix;
    const std::int32_t r = counter++;
    if (r > 255) {
        if (m.writeError == 0)
            GS_STD::printf("ERROR: statement in Line %d needs more than 256 %s registers\n", m.lineNumber,
                           isInt ? "int" : "float");
        m.writeError = isInt ? GS_MachineCompiler::kErrorIntRegisters : GS_MachineCompiler::kErrorFloatRegisters;
        return 255;
    }
    return static_cast<std::uint8_t>(r);
}

// Stores an operand's register back into the operand.
void storeBack(Machine& m, const GS_PreCodeEntry& entry)
{
    switch (entry.kind) {
    case GS_ScriptKind::FloatVariable:
    case GS_ScriptKind::IntVariable:
        m.emit(GS_ScriptOp::StoreF + (entry.kind & 1), entry.kind, entry.reg, 0, slotOperand(entry));
        break;
    case GS_ScriptKind::FloatElement:
    case GS_ScriptKind::IntElement:
        m.emit(GS_ScriptOp::StoreFIndexed + (entry.kind & 1), entry.kind, entry.reg, entry.indexRegister,
               slotOperand(entry));
        break;
    case GS_ScriptKind::FloatProperty:
    case GS_ScriptKind::IntProperty:
        m.emit(GS_ScriptOp::StoreObjF + (entry.kind & 1), entry.kind, entry.reg, 0, entry.value);
        break;
    case GS_ScriptKind::FloatResult:
    case GS_ScriptKind::IntResult:
        GS_STD::printf("WARNING: Can't store a Result Code\n");
        break;
    default:
        break;
    }
}

// Loads an operand into a new register; results already sit in theirs. Answers the load
// instruction (null when none was emitted).
GS_ScriptInstruction* load(Machine& m, GS_PreCodeEntry& entry)
{
    const std::int32_t at = m.InstructionPointer;
    switch (entry.kind) {
    case GS_ScriptKind::FloatVariable:
    case GS_ScriptKind::IntVariable:
        entry.reg = allocate(m, entry.kind & 1);
        GS_STD::printf("> %d: Loading float %s -> %d\n", at, variableName(entry), entry.reg);
        return m.emit(GS_ScriptOp::LoadF + (entry.kind & 1), entry.kind, entry.reg, 0, slotOperand(entry));
    case GS_ScriptKind::FloatElement:
    case GS_ScriptKind::IntElement:
        entry.reg = allocate(m, entry.kind & 1);
        GS_STD::printf(entry.kind == GS_ScriptKind::FloatElement ? "> %d: Loading float %s[] %d -> %d\n"
                                                                 : "> %d: Loading int %s[] %d -> %d\n",
                       at, variableName(entry), entry.indexRegister, entry.reg);
        return m.emit(GS_ScriptOp::LoadFIndexed + (entry.kind & 1), entry.kind, entry.reg, entry.indexRegister,
                      slotOperand(entry));
    case GS_ScriptKind::FloatArray:
    case GS_ScriptKind::IntArray: {
        entry.reg = allocate(m, true);
        const GS_ScriptOperand operand = slotOperand(entry);
        GS_STD::printf("> %d: Loading %d -> %d\n", at, operand.i, entry.reg);
        return m.emit(GS_ScriptOp::LoadConstI, entry.kind, entry.reg, 0, operand);
    }
    case GS_ScriptKind::FloatConstant:
        entry.reg = allocate(m, false);
        GS_STD::printf("> %d: Loading %.2f -> %d\n", at, entry.value.f, entry.reg);
        return m.emit(GS_ScriptOp::LoadConstF, entry.kind, entry.reg, 0, entry.value);
    case GS_ScriptKind::IntConstant:
        entry.reg = allocate(m, true);
        GS_STD::printf("> %d: Loading %d -> %d\n", at, entry.value.i, entry.reg);
        return m.emit(GS_ScriptOp::LoadConstI, entry.kind, entry.reg, 0, entry.value);
    case GS_ScriptKind::FloatProperty:
        entry.reg = allocate(m, false);
        GS_STD::printf("> %d: Loading Object -> f %d\n", at, entry.reg);
        return m.emit(GS_ScriptOp::LoadObjF, entry.kind, entry.reg, 0, entry.value);
    case GS_ScriptKind::IntProperty:
        entry.reg = allocate(m, true);
        GS_STD::printf("> %d: Loading Object -> i %d\n", at, entry.reg);
        return m.emit(GS_ScriptOp::LoadObjI, entry.kind, entry.reg, 0, entry.value);
    default:
        return nullptr;
    }
}

// Applies one prefix operator (its float row `prefix`) to a loaded operand: constants change
// at once, other values get the unary instruction on their register.
void applyPrefix(Machine& m, GS_PreCodeEntry& operand, GS_ScriptInstruction* loaded, std::uint8_t prefix)
{
    const std::int32_t base = floatRow(prefix);
    if (operand.kind == GS_ScriptKind::FloatConstant || operand.kind == GS_ScriptKind::IntConstant) {
        GS_ScriptOperand& value = operand.value;
        if (operand.kind == GS_ScriptKind::FloatConstant) {
            float& v = value.f;
            if (base == GS_ScriptOp::PreIncF) v += 1.0f;
            else if (base == GS_ScriptOp::PreDecF) v -= 1.0f;
            else if (base == GS_ScriptOp::NegF) v = -v;
            else if (base == GS_ScriptOp::NotF) v = v == 0.0f ? 1.0f : 0.0f;
            else if (base == GS_ScriptOp::ComplementF) v = static_cast<float>(~GS_MachineCompiler::toInt(v));
        } else {
            const std::uint32_t v = static_cast<std::uint32_t>(value.i);
            if (base == GS_ScriptOp::PreIncF) value.i = static_cast<std::int32_t>(v + 1u);
            else if (base == GS_ScriptOp::PreDecF) value.i = static_cast<std::int32_t>(v - 1u);
            else if (base == GS_ScriptOp::NegF) value.i = static_cast<std::int32_t>(0u - v);
            else if (base == GS_ScriptOp::NotF) value.i = v == 0u ? 1 : 0;
            else if (base == GS_ScriptOp::ComplementF) value.i = static_cast<std::int32_t>(~v);
        }
        if (loaded) loaded->operand = value;
        return;
    }
    const bool isValue = operand.kind <= GS_ScriptKind::IntElement || operand.kind == GS_ScriptKind::FloatProperty ||
                         operand.kind == GS_ScriptKind::IntProperty || operand.kind == GS_ScriptKind::FloatResult ||
                         operand.kind == GS_ScriptKind::IntResult;
    if (!isValue) {
        GS_STD::printf("WARNING: Prefixing non-Value Type in Line %d\n", m.lineNumber);
        return;
    }
    m.emit(base + typeClass(operand.kind), operand.kind, operand.reg, 0, {});
    if (row(static_cast<std::uint8_t>(base)).kind == GS_ScriptOpKind::Increment && assignable(operand.kind))
        storeBack(m, operand);
}

// Combines the line's operators level by level, from the tightest (5) to the loosest (12),
// each level left to right: an operator takes the next entry of a looser level as its right
// operand, and an assignment stores its result back.
void combineOperators(Machine& m, GS_PreCodeEntry* entries, std::int32_t start, std::int32_t last)
{
    for (std::int32_t p = 5; p <= 12; ++p) {
        std::int32_t i = start;
        while (i < last) {
            GS_PreCodeEntry& left = entries[i];
            if (precedence(left.opcode) != p) {
                ++i;
                continue;
            }
            std::int32_t j = i + 1;
            while (j <= last && precedence(entries[j].opcode) < p) ++j;
            if (j > last) {
                ++i;
                continue;
            }
            GS_PreCodeEntry& right = entries[j];
            const GS_ScriptOpcodeRow& op = row(left.opcode);
            if (holdsValue(left.kind)) {
                std::int32_t variant = typeClass(left.kind);
                if (op.twoOperand && typeClass(right.kind) != typeClass(left.kind)) {
                    GS_STD::printf("type cast!\n");
                    variant += 2;
                }
                GS_STD::printf("%d performing %d: %d -> %s -> %d: %d\n", m.InstructionPointer, i, left.reg,
                               ScriptOpcodeTable[op.opcode + variant].name, j, right.reg);
                m.emit(op.opcode + variant, left.kind, left.reg, right.reg, {});
            }
            if (op.kind == GS_ScriptOpKind::Store || op.kind == GS_ScriptOpKind::CompoundStore) storeBack(m, left);
            left.opcode = right.opcode;
            right.opcode = GS_ScriptOp::Done;
            left.indexRegister = right.indexRegister;
        }
    }
}

// Places the line's values where `results` asks (none: nowhere): the first result's register
// is the first free one of its type (`floatBase`, `intBase`); each argument marker's value is
// moved, converted when its type differs, into a register of the argument's type.
void placeResults(Machine& m, GS_PreCodeEntry* entries, std::int32_t start, std::int32_t last, GS_ScriptResult* results,
                  std::int32_t floatBase, std::int32_t intBase)
{
    if (results == nullptr) return;
    if (results[0].RegisterType == -1) {
        results[0].RegisterType = typeClass(entries[start].kind);
        GS_STD::printf("switched result->RegisterType to %d\n", results[0].RegisterType);
    }
    results[0].Register = results[0].RegisterType == 0 ? floatBase : intBase;
    std::int32_t k = 0;
    for (std::int32_t e = start; e <= last; ++e) {
        GS_PreCodeEntry& entry = entries[e];
        if (entry.opcode != GS_ScriptOp::ResultMarker && entry.opcode != GS_ScriptOp::ArgumentMarker) continue;
        GS_ScriptResult& result = results[k];
        const std::int32_t type = result.RegisterType;
        if (type < 0 || type > 3) continue;
        const bool targetInt = type != 0;
        const std::uint8_t r = allocate(m, targetInt);
        if (type == 2 && entry.kind != GS_ScriptKind::FloatArray) GS_STD::printf("WARNING: expected float[]\n");
        if (type == 3 && entry.kind != GS_ScriptKind::IntArray) GS_STD::printf("WARNING: expected int[]\n");
        const bool wholeArray = entry.kind == GS_ScriptKind::FloatArray || entry.kind == GS_ScriptKind::IntArray;
        if (wholeArray || typeClass(entry.kind) == (targetInt ? 1 : 0)) {
            if (entry.reg != r)
                m.emit(targetInt ? GS_ScriptOp::MoveFF + 1 : GS_ScriptOp::MoveFF, entry.kind, r, entry.reg, {});
        } else {
            // "f<-i" into a float target, "i<-f" into an int target.
            m.emit(targetInt ? GS_ScriptOp::MoveFF + 3 : GS_ScriptOp::MoveFF + 2, entry.kind, r, entry.reg, {});
        }
        if (entry.opcode == GS_ScriptOp::ArgumentMarker) {
            result.Register = r;
            GS_STD::printf("result[ %d ].Register = %d\n", k, r);
            if (results[k + 1].RegisterType != -2) ++k;
        }
    }
}

}  // namespace

void GS_MachineCompiler::writeLine(std::int32_t start, GS_ScriptResult* results)
{
    const std::int32_t last = PrePointer;
    if (start < 0 || start >= kPreCodeCapacity || last < start || last >= kPreCodeCapacity) {
        GS_STD::printf("ERROR: can't write Line %d from %d to %d\n", lineNumber, start, last);
        PrePointer = std::clamp(start, 0, kPreCodeCapacity - 1);
        return;
    }
    GS_STD::printf("Writing Line %d from %d to %d \t\t f_ix=%d, i_ix=%d\n", lineNumber, start, last, f_ix, i_ix);
    const std::int32_t floatBase = f_ix;
    const std::int32_t intBase = i_ix;
    GS_PreCodeEntry* const entries = PreCode;

    // Placeholders take their operand; result markers reserve one register of each type so
    // that the operands loaded below stay above the registers the results go to.
    for (std::int32_t e = last - 1; e >= start; --e) {
        GS_PreCodeEntry& entry = entries[e];
        if (entry.kind == GS_ScriptKind::Prefix) {
            const GS_PreCodeEntry& after = entries[e + 1];
            entry.kind = after.kind;
            entry.indexRegister = after.indexRegister;
            entry.reg = after.reg;
            entry.value = after.value;
            entry.spare = after.spare;
        }
        if (entry.opcode == GS_ScriptOp::Nop) entry.opcode = GS_ScriptOp::ResultMarker;
        if (precedence(entry.opcode) == 13) {
            ++f_ix;
            ++i_ix;
        }
    }

    // Loads, with the prefix operators that stand before each operand.
    for (std::int32_t e = start; e <= last; ++e) {
        GS_PreCodeEntry& entry = entries[e];
        const GS_ScriptOpcodeRow& op = row(entry.opcode);
        if (op.precedence == 4) continue;
        GS_ScriptInstruction* loaded = nullptr;
        if (op.kind == GS_ScriptOpKind::Store) {
            if (entry.kind == GS_ScriptKind::FloatVariable || entry.kind == GS_ScriptKind::FloatElement ||
                entry.kind == GS_ScriptKind::FloatProperty)
                entry.reg = allocate(*this, false);
            else if (entry.kind == GS_ScriptKind::IntVariable || entry.kind == GS_ScriptKind::IntElement ||
                     entry.kind == GS_ScriptKind::IntProperty)
                entry.reg = allocate(*this, true);
        } else if (op.kind == GS_ScriptOpKind::Value || op.kind == GS_ScriptOpKind::CompoundStore ||
                   op.kind == GS_ScriptOpKind::Increment) {
            loaded = load(*this, entry);
        } else {
            continue;
        }
        for (std::int32_t q = e - 1; q >= start && precedence(entries[q].opcode) == 4; --q) {
            GS_STD::printf("found Prefix\n");
            GS_STD::printf("Prefixing!\n");
            applyPrefix(*this, entry, loaded, entries[q].opcode);
            entries[q].reg = entry.reg;
        }
    }

    combineOperators(*this, entries, start, last);

    // Postfix increments: the expression already used a copy of the old value.
    for (std::int32_t e = start; e <= last; ++e) {
        GS_PreCodeEntry& entry = entries[e];
        if (precedence(entry.opcode) != 1) continue;
        if (assignable(entry.kind)) {
            emit(floatRow(entry.opcode) + typeClass(entry.kind), entry.kind, entry.reg, 0, {});
            storeBack(*this, entry);
        }
        entry.opcode = GS_ScriptOp::Done;
    }

    // Release the line's registers.
    f_ix = floatBase;
    i_ix = intBase;

    placeResults(*this, entries, start, last, results, floatBase, intBase);

    // Assignments the operator passes did not reach.
    for (std::int32_t e = start; e <= last; ++e) {
        GS_PreCodeEntry& entry = entries[e];
        const std::int32_t kind = row(entry.opcode).kind;
        if (kind != GS_ScriptOpKind::Store && kind != GS_ScriptOpKind::CompoundStore) continue;
        if (assignable(entry.kind)) storeBack(*this, entry);
        entry.opcode = GS_ScriptOp::Done;
    }

    // The pre-code pointer goes back to the line's first entry.
    PrePointer = start;
}
