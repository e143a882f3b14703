// The script compiler: one pass over a block's text, no tree. A statement is held as a flat
// list of PreCode entries (an operand and the operator after it) and written out by the line
// writer as soon as it ends; if, else, for, break, return, calls and function definitions
// are emitted here directly.

#include "GlimmersetFrame/GS_MachineCompiler.h"

#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptMachine.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

namespace Op = GS_ScriptOp;
namespace Kind = GS_ScriptKind;
namespace Compile = GS_ScriptCompile;

// Error codes of Compile_Scope; GS_MachineCompiler.h names the ones callers meet most.
enum : std::int32_t {
    // Every code is below zero. run() and each handler pass any negative value straight up, so it
    // ends every enclosing level unchanged.
    kDottedDeclaration = -1,
    kTypeNotAtStart = -2,
    kTypeWithoutBlank = -4,
    kBracketOutsideName = -6,
    kSecondDecimalPoint = -7,
    kSuffixWithoutPoint = -8,
    kNumberInObjectName = -9,
    kArraySizeBelowOne = -13,
    kConstWithoutType = -14,
    kCloseBracketOutsideIndex = -17,
    kParenthesisAfterOperand = -21,
    kWholeArrayOutsideArguments = -23,
    kCloseParenthesisOutside = -24,
    kPointOutsideName = -25,
    kSemicolonInsideExpression = -28,
    kIncrementNotAssignable = -29,
    kPlusWithoutOperand = -30,
    kNotAssignable = -31,
    kTimesWithoutOperand = -32,
    kDivideWithoutOperand = -33,
    kIntRegisters = -35,
    kFloatRegisters = -36,
    kOpenBraceInsideExpression = -37,
    kCommaOutsideList = -39,
    kCommaWithoutValue = -41,
    kStatementAfterIncrement = -45,
    kStatementNotAtStart = -46,
    kEndInsideConstruct = -50,
    kArraySizeNotClosed = -51,
    kBadAfterDeclaredName = -52,
    kNoParenthesisAfterKeyword = -56,
    kElseWithoutIf = -58,
    kNotAfterOperand = -59,
    kBreakWithoutSemicolon = -61,
    kBadSignatureLetter = -64,
    kNameCharacterParenthesis = -66,
    kReturnWithoutResult = -75,
};

// Control flow inside one Compile_Scope level: go on with the next character, or return the
// characters consumed. Errors are the negative codes.
enum : std::int32_t { kContinue = 0, kReturn = 1 };

// run() checks these before each character. advance() keeps PrePointer at or below kLastEntry.
constexpr std::int32_t kLastEntry = GS_MachineCompiler::kPreCodeEntries - 1;
constexpr std::int32_t kLastRegister = GS_MachineCompiler::kRegisters - 1;
constexpr std::int32_t kNameCapacity = 128;          // 127 characters and a terminator
// Longest function name onFunctionDefinition accepts. The name is copied into the symbol together
// with its terminator.
constexpr std::int32_t kFunctionNameLimit = 63;
// onParameter refuses once the symbol already counts this many letters. The result letter is
// counted as well, so a function takes at most 15 parameters.
constexpr std::int32_t kMaxParameters = 15;
// Most characters onFor scans after a for's condition, looking for the ")" that closes "for (",
// before it reports kForIncrementTooLong.
constexpr std::int32_t kForIncrementLimit = 64;
// Subscript registers of accessors are signed bytes (-1 for none).
constexpr std::int32_t kLastSubscriptRegister = 127;

// Source tag and line tags handed to the memory record for ArgumentTypeList. The allocation passes
// 402 directly.
constexpr const char* kMachineCompilerSource = "GlimmersetFrame/GS_MachineCompiler";
constexpr int kLineArgumentTypesRelease = 407;

// '_' and '$' count as letters, so either may start a name; digits may only follow.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameCharacter(char c) { return isLetter(c) || isDigit(c); }
// Kinds numbered up to IntElement, plus the two property kinds, count as assignable. For every
// other kind, the order of GS_ScriptKind decides.
bool isAssignable(std::uint8_t kind)
{
    return kind <= Kind::IntElement || kind == Kind::FloatProperty || kind == Kind::IntProperty;
}
// A character for "'%c'" in a log line: the terminator would cut the line.
char shown(char c) { return c != 0 ? c : ' '; }

// Zeroes every field, then sets the kind to Empty. This is needed because hasOperand tests for
// that kind rather than for zero.
void clearEntry(GS_PreCodeEntry& entry)
{
    entry = {};
    entry.kind = Kind::Empty;
}

// The int form of an operand, used here for branch offsets, line numbers, element indexes and
// constant loads.
GS_ScriptOperand operandOf(std::int32_t value)
{
    GS_ScriptOperand operand{};
    operand.i = value;
    return operand;
}

// The argument type list of a call: one record per argument and a closing -2 record, from
// the memory record for the duration of the call.
class ArgumentTypeList {
public:
    // Allocates arguments + 1 records. Each argument starts as type 0 at register 0, and the last
    // record is the -2 that firstArgumentRegisters stops at; 2 arguments give {0,0},{0,0},{-2,0}.
    explicit ArgumentTypeList(std::int32_t arguments)
        : records(static_cast<GS_ScriptResult*>(GS_MemoryRecord::allocate(
              static_cast<std::uint64_t>(arguments + 1) * sizeof(GS_ScriptResult), kMachineCompilerSource, 402)))
    {
        for (std::int32_t k = 0; k <= arguments; ++k) records[k] = {k < arguments ? 0 : -2, 0};
    }
    // Freed in the destructor, so onCall and onMethodCall release the list on every return,
    // including errors.
    ~ArgumentTypeList() { GS_MemoryRecord::release(records, kMachineCompilerSource, kLineArgumentTypesRelease); }
    ArgumentTypeList(const ArgumentTypeList&) = delete;
    ArgumentTypeList& operator=(const ArgumentTypeList&) = delete;

    GS_ScriptResult* records;
};

// The first register of each type among a call's placed arguments; the bases when the call
// has none of that type. Whole arrays travel in int registers.
void firstArgumentRegisters(const GS_ScriptResult* list, std::int32_t& floatRegister, std::int32_t& intRegister)
{
    bool floatFound = false;
    bool intFound = false;
    // Type 0 counts as float and every other type (1, 2 or 3) as int. Example:
    // {1,4},{0,2},{1,5},{-2} sets float 2 and int 4, and a missing type leaves the caller's base
    // untouched.
    for (const GS_ScriptResult* r = list; r->RegisterType != -2; ++r) {
        if (r->RegisterType == 0) {
            if (!floatFound) floatRegister = r->Register;
            floatFound = true;
        } else if (!intFound) {
            intRegister = r->Register;
            intFound = true;
        }
    }
}

// Ends the innermost block: its scope, and the variables declared in it.
void leaveBlock(GS_MachineCompiler& machine)
{
    // When leave() reports false, the innermost ExpScope object is deleted and its outer one
    // becomes current. Otherwise the object stays.
    if (machine.scope != nullptr && !machine.scope->leave()) {
        ExpScope* outer = machine.scope->outer;
        delete machine.scope;
        machine.scope = outer;
    }
    // Retired at the level being left, before the decrement, so every variable stamped with that
    // level by onDeclaration disappears with the block.
    machine.retireVariables(machine.scopeLevel);
    --machine.scopeLevel;
}

// What every level of one block's compile shares.
struct Compilation {
    // One Compilation is shared by all nested Compile_Scope calls of one compileAndRun. nesting
    // counts the live levels against kMaxNesting.
    GS_MachineCompiler& machine;
    // The text must be writable: onFor briefly turns the ")" of "for (" into ";" while it compiles
    // the increment.
    char* text;
    std::int32_t nesting = 0;
    std::int32_t baseLevel = 0;                    // scope level when the block began
    GS_ScriptResult* functionResults = nullptr;    // the result list of the body being compiled
};

// Declared ahead because ScopeCompiler::nested recurses into it for every parenthesis, index,
// argument list, initializer and statement body.
std::int32_t Compile_Scope(Compilation& compilation, std::int32_t mode, GS_ScriptResult* results);

// One level of Compile_Scope: its mode, its result list and the state of the statement it is
// reading.
class ScopeCompiler {
public:
    // Each level is its own object on the stack. The entry list, registers, read position and line
    // number stay on the shared machine, so a nested level hands its progress straight back.
    ScopeCompiler(Compilation& compilation, std::int32_t mode, GS_ScriptResult* results)
        : c(compilation), m(compilation.machine), text(compilation.text), mode(mode), results(results)
    {
    }

    std::int32_t run();

private:
    // A reference to the machine's one cursor. A nested level returns having moved it, and the
    // caller reads on from there.
    std::int32_t& pos() { return m.readPosition; }
    char at(std::int32_t offset = 0) const { return text[m.readPosition + offset]; }
    // The entry being filled. Handlers put an operand into it, and advance() closes it with an
    // operator.
    GS_PreCodeEntry& current() { return m.PreCode[m.PrePointer]; }
    bool hasOperand() { return current().kind != Kind::Empty; }
    // 0 while no ExpScope exists yet, that is before the first "{" of any compile.
    std::int32_t depth() const { return m.scope != nullptr ? m.scope->depth : 0; }
    std::int32_t line() const { return m.lineNumber; }

    // Nothing of a statement read yet (after "const" when `afterConst`).
    bool atStatementStart(bool afterConst = false)
    {
        // True only in Block or Statement mode, with no entry added since this level began, the
        // current entry empty, no prefix ++ or --, and no type read yet unless afterConst allows
        // the one left open by "const".
        return (mode == Compile::Block || mode == Compile::Statement) && m.PrePointer == start && !hasOperand() &&
               (!declaring || afterConst) && !prefixIncrement;
    }
    // 0 where a keyword statement (if, else, for, break, return) may begin, else the error.
    std::int32_t keywordPlacementError()
    {
        if (prefixIncrement) return kStatementAfterIncrement;
        return atStatementStart() ? 0 : kStatementNotAtStart;
    }
    // Clears everything a statement sets, after a ";" or a finished construct. lastIfRegister and
    // constructDone survive it.
    void resetStatement()
    {
        declaring = false;
        declarationType = -1;
        namesAllowed = false;
        prefixIncrement = false;
        initializerArray = nullptr;
    }

    std::int32_t step(char ch);
    std::int32_t endOfText();
    std::int32_t nested(std::int32_t nestedMode, GS_ScriptResult* nestedResults)
    {
        return Compile_Scope(c, nestedMode, nestedResults);
    }
    std::int32_t advance(std::uint8_t opcode);
    // Registers are narrowed to bytes, so callers keep them within 0..255. run() keeps them within
    // kLastRegister.
    GS_ScriptInstruction* emit(std::int32_t opcode, std::uint8_t kind, std::int32_t regA, std::int32_t regB,
                               GS_ScriptOperand operand)
    {
        return m.emit(opcode, kind, static_cast<std::uint8_t>(regA), static_cast<std::uint8_t>(regB), operand);
    }
    // Writes this level's entries and empties them: what follows starts from a clean entry.
    std::int32_t writeLine(GS_ScriptResult* list)
    {
        const std::int32_t last = m.PrePointer;
        // The machine turns entries start..PrePointer into instructions and records the registers
        // it chose in list. A failure is left in writeError, which is returned (0 means none).
        m.writeLine(start, list);
        for (std::int32_t k = start; k <= last; ++k) clearEntry(m.PreCode[k]);
        m.PrePointer = start;
        return m.writeError;
    }
    void finishConstruct();
    // Points the branch at `branchAt` behind what was compiled since, logs it with `trace`
    // ("%d ByteCodes to %d") and finishes the construct.
    void landBranch(std::int32_t branchAt, const char* trace);
    void openBlock();
    void closeBlock();
    void skipLineEnd();
    std::int32_t parenthesisAfter(std::int32_t at) const;
    bool dottedNameFollows() const;

    std::int32_t onLineBreak();
    std::int32_t onSlash();
    std::int32_t onName();
    std::int32_t onObjectName(char* name, std::int32_t length);
    std::int32_t onVariable(GS_ScriptVariable* variable);
    std::int32_t onDeclaration(const char* name);
    std::int32_t onParameter(GS_ScriptVariable* variable);
    std::int32_t onNumber();
    std::int32_t onBinary(std::uint8_t opcode, std::int32_t length, std::int32_t errorWithoutOperand);
    std::int32_t onCompoundAssign(std::uint8_t opcode);
    std::int32_t onIncrement(bool up);
    std::int32_t onAssign();
    std::int32_t onOpenParenthesis();
    std::int32_t onCloseParenthesis();
    std::int32_t onComma();
    std::int32_t onCloseBracket();
    std::int32_t onSemicolon();
    std::int32_t onOpenBrace();
    std::int32_t onCloseBrace();
    std::int32_t onQuestionMark();
    std::int32_t onInitializer();
    std::int32_t endInitializer();
    // The end of an argument list or an initializer: its line written when it has values, the
    // count kept, the closing character passed.
    std::int32_t closeList();
    std::int32_t strayInParameterList();
    std::int32_t nameTooLong(const char* name);

    // Calls, definitions and statements, emitted here rather than through the line writer.
    std::int32_t onCall(const char* name);
    std::int32_t onMethodCall(const char* name, const std::int8_t* segmentRegisters);
    std::int32_t onFunctionDefinition(const char* name, std::int32_t length);
    std::int32_t onIf();
    std::int32_t onElse();
    std::int32_t onFor();
    std::int32_t onBreak();
    std::int32_t onReturn();

    Compilation& c;
    GS_MachineCompiler& m;
    char* text;
    const std::int32_t mode;
    GS_ScriptResult* const results;

    std::int32_t start = 0;          // PrePointer at entry: this level's first entry
    std::int32_t startRead = 0;      // read position at entry
    std::int32_t entryDepth = 0;     // ExpScope depth at entry
    std::int32_t values = 0;         // values of an argument list, parenthesis or initializer

    // The statement being read.
    bool declaring = false;
    std::int32_t declarationType = -1;   // 0 float, 1 int, 18 string; -1 none yet ("const")
    bool namesAllowed = false;           // a "," may introduce the next declared name
    bool prefixIncrement = false;
    GS_ScriptVariable* initializerArray = nullptr;  // "=" after an array just declared

    std::int32_t lastIfRegister = -1;    // condition register of an if that "else" may follow
    bool constructDone = false;          // a statement body ended inside this statement
};

// In Block mode the level resets the entry list, both register counters and the function and loop
// state, so a block never inherits them. It then hands each character to step() until an error,
// the text's end or a handler's kReturn; the count of characters consumed is its success value.
std::int32_t ScopeCompiler::run()
{
    if (mode == Compile::Block) {
        m.PrePointer = 0;
        m.f_ix = 0;
        m.i_ix = 0;
        m.inFunction = false;
        m.inLoop = false;
        m.functionBeingDefined = nullptr;
    }
    // Cleared at each level's entry, so after nested() a caller reads the count its own nested
    // level left, not an older one.
    m.argumentCount = 0;
    entryDepth = depth();
    start = m.PrePointer;
    startRead = pos();
    // Block mode skips this test: it has just set PrePointer to 0.
    if (mode != Compile::Block && m.PrePointer > kLastEntry) return Compile::kTooManyEntries;
    for (;;) {
        // Checked before every character, because calls, indexes and parentheses handled since may
        // each have taken registers or entries.
        if (m.i_ix > kLastRegister) return kIntRegisters;
        if (m.f_ix > kLastRegister) return kFloatRegisters;
        if (m.PrePointer > kLastEntry) return Compile::kTooManyEntries;
        const char ch = at();
        if (ch == 0) return endOfText();
        const std::int32_t flow = step(ch);
        if (flow < 0) return flow;
        // Success is never negative, so callers test only flow < 0.
        if (flow == kReturn) return pos() - startRead;
    }
}

// The text ended (at its terminator or the caller's end position). A parenthesis, argument
// list or initializer cut off here produced no value.
std::int32_t ScopeCompiler::endOfText()
{
    // A list cut off here reports argumentCount 0. onOpenParenthesis and onIf then give
    // kEmptyParenthesis, and onCall gives kWrongArgumentCount unless it expects no arguments.
    if (mode == Compile::Parenthesis || mode == Compile::ArgumentList || mode == Compile::Initializer) m.argumentCount = 0;
    return pos() - startRead;
}

// Two-character operators are tested before their one-character forms by looking at at(1): "+="
// and "++" before "+", "<=" and "<<" before "<".
std::int32_t ScopeCompiler::step(char ch)
{
    switch (ch) {
    case ' ':
    case '\t':
        ++pos();
        return kContinue;
    case '\n':
    case '\r':
        return onLineBreak();
    case '/':
        return onSlash();
    case '*':
        if (at(1) == '=') return onCompoundAssign(Op::MulAssign);
        return onBinary(Op::Mul, 1, kTimesWithoutOperand);
    case '+':
        if (at(1) == '+') return onIncrement(true);
        if (at(1) == '=') return onCompoundAssign(Op::AddAssign);
        return onBinary(Op::Add, 1, kPlusWithoutOperand);
    case '-':
        if (at(1) == '-') return onIncrement(false);
        if (at(1) == '=') return onCompoundAssign(Op::SubAssign);
        // A "-" with nothing before it is negation. The entry becomes a Prefix entry carrying
        // NegF, and its operand is read into the next entry.
        if (!hasOperand()) {
            GS_STD::printf("Negative!\n");
            current().kind = Kind::Prefix;
            ++pos();
            return advance(Op::NegF);
        }
        // Minus, the comparisons, "!=", "==" and the shifts pass 0, so onBinary does not check for
        // a left operand.
        return onBinary(Op::Sub, 1, 0);
    case '!':
        if (at(1) == '=') return onBinary(Op::NotEqual, 2, 0);
        // "!" after an operand (and not part of "!=") is refused. Before one it is a Prefix entry
        // with NotF, like negation.
        if (hasOperand()) return kNotAfterOperand;
        GS_STD::printf("Not!\n");
        current().kind = Kind::Prefix;
        ++pos();
        return advance(Op::NotF);
    case '=':
        if (at(1) == '=') return onBinary(Op::Equal, 2, 0);
        return onAssign();
    case '<':
        if (at(1) == '<') return onBinary(Op::ShiftLeft, 2, 0);
        if (at(1) == '=') return onBinary(Op::LessEqual, 2, 0);
        return onBinary(Op::Less, 1, 0);
    case '>':
        if (at(1) == '>') return onBinary(Op::ShiftRight, 2, 0);
        if (at(1) == '=') return onBinary(Op::GreaterEqual, 2, 0);
        return onBinary(Op::Greater, 1, 0);
    case '(':
        return onOpenParenthesis();
    case ')':
        return onCloseParenthesis();
    case '[':
        return kBracketOutsideName;
    case ']':
        return onCloseBracket();
    case ',':
        return onComma();
    case ';':
        return onSemicolon();
    case '{':
        return onOpenBrace();
    case '}':
        return onCloseBrace();
    case '?':
        return onQuestionMark();
    case '.':
        if (isDigit(at(1))) return onNumber();
        return kPointOutsideName;
    case '"':
        // A quote is logged and skipped by itself. What follows it is read as ordinary text.
        GS_STD::printf("oh, a constant integer array");
        ++pos();
        return kContinue;
    case '\'':
        GS_STD::printf("oh, an integer constant");
        ++pos();
        return kContinue;
    default:
        break;
    }
    if (isLetter(ch)) return onName();
    if (isDigit(ch)) return onNumber();
    // Any other character is logged and skipped, and compilation goes on. A control character gets
    // an extra line giving its code.
    const auto code = static_cast<unsigned char>(ch);
    if (code < 32 || code == 127) GS_STD::printf("Ouch, read character %d on line %d\n", static_cast<int>(code), line());
    GS_STD::printf("ERROR: Unknown instruction in Line %d: '%c'\n", line(), ch);
    ++pos();
    return kContinue;
}

// "\n", "\r", "\n\r" and "\r\n" each end one line.
void ScopeCompiler::skipLineEnd()
{
    const char first = at();
    ++pos();
    const char second = at();
    // The second character is consumed only when it is the other kind, so "\n\r" ends one line
    // while "\n\n" ends two.
    if ((second == '\n' || second == '\r') && second != first) ++pos();
    ++m.lineNumber;
}

std::int32_t ScopeCompiler::onLineBreak()
{
    skipLineEnd();
    return kContinue;
}

std::int32_t ScopeCompiler::onSlash()
{
    // Runs up to the line break but not through it, so the next step() counts that line in
    // onLineBreak.
    if (at(1) == '/') {
        while (at() != 0 && at() != '\n' && at() != '\r') ++pos();
        return kContinue;
    }
    if (at(1) == '*') {
        // The "*" of the opening may close the comment too: "/*/" is a whole comment.
        ++pos();
        for (;;) {
            const char ch = at();
            // An unclosed comment runs to the end of the text. The terminator is left for run() to
            // see.
            if (ch == 0) return kContinue;
            if (ch == '*' && at(1) == '/') {
                pos() += 2;
                return kContinue;
            }
            if (ch == '\n' || ch == '\r') {
                // Line breaks inside a comment are still counted, so later error lines stay right.
                skipLineEnd();
            } else {
                ++pos();
            }
        }
    }
    // "/=" needs an assignable left side, like "+=". A plain "/" needs a left operand.
    if (at(1) == '=') return onCompoundAssign(Op::DivAssign);
    return onBinary(Op::Div, 1, kDivideWithoutOperand);
}

// The operator goes into the current entry and a new, empty entry follows.
std::int32_t ScopeCompiler::advance(std::uint8_t opcode)
{
    // Tested with >= so the entry opened after the increment still lies at or below kLastEntry.
    if (m.PrePointer >= kLastEntry) return Compile::kTooManyEntries;
    current().opcode = opcode;
    ++m.PrePointer;
    clearEntry(current());
    return kContinue;
}

// length is the operator's one or two characters, skipped before the operator closes the current
// entry.
std::int32_t ScopeCompiler::onBinary(std::uint8_t opcode, std::int32_t length, std::int32_t errorWithoutOperand)
{
    if (errorWithoutOperand != 0 && !hasOperand()) return errorWithoutOperand;
    pos() += length;
    return advance(opcode);
}

std::int32_t ScopeCompiler::onCompoundAssign(std::uint8_t opcode)
{
    // Tested on the current entry's kind, so "3 += x" gives kNotAssignable before anything is
    // consumed.
    if (!isAssignable(current().kind)) return kNotAssignable;
    pos() += 2;
    return advance(opcode);
}

std::int32_t ScopeCompiler::onIncrement(bool up)
{
    // Both characters are passed before deciding: with no operand yet, "++x" is a prefix;
    // otherwise it is "x++".
    pos() += 2;
    if (!hasOperand()) {
        GS_STD::printf(up ? "PreInc!\n" : "PreDec!\n");
        // This makes atStatementStart false, so a keyword after "++" gives
        // kStatementAfterIncrement and a type word gives kTypeNotAtStart.
        prefixIncrement = true;
        current().kind = Kind::Prefix;
        return advance(up ? Op::PreIncF : Op::PreDecF);
    }
    // Postfix: the operand is changed after the statement's value was computed from a copy.
    if (!isAssignable(current().kind)) return kIncrementNotAssignable;
    const GS_PreCodeEntry copy = current();
    const std::int32_t flow = advance(up ? Op::PostIncF : Op::PostDecF);
    if (flow < 0) return flow;
    // "x++" becomes two entries: x with PostIncF, then x again, closed by EndOfLine. onSemicolon
    // and onCloseBracket later turn that EndOfLine into a result marker.
    current() = copy;
    current().opcode = Op::EndOfLine;
    return kContinue;
}

std::int32_t ScopeCompiler::onAssign()
{
    GS_PreCodeEntry& entry = current();
    // "=" with nothing on its left.
    if (entry.kind == Kind::Empty) return Compile::kNoOperandForAssign;
    // Nop is set only by onDeclaration, so only "int a[3] = {...}" reaches the initializer. A
    // later "a = ..." on a whole array is refused as not assignable.
    if ((entry.kind == Kind::FloatArray || entry.kind == Kind::IntArray) && entry.opcode == Op::Nop && declaring) {
        // "=" after an array just declared: its initializer follows.
        initializerArray = entry.value.variable;
    } else if (!isAssignable(entry.kind)) {
        return kNotAssignable;
    }
    // Clearing namesAllowed means a "," after an initial value is refused: "int a = 1, b;" gives
    // kCommaOutsideList.
    declaring = false;
    namesAllowed = false;
    ++pos();
    return advance(Op::Assign);
}

// Reads digits with at most one point, and a trailing "f" only after a point. "2.5f" gives float
// 2.5, "7" int 7, "7f" kSuffixWithoutPoint, "1.2.3" kSecondDecimalPoint. The "f" is not passed to
// the parser.
std::int32_t ScopeCompiler::onNumber()
{
    const std::int32_t first = pos();
    std::int32_t p = first;
    bool point = false;
    for (;;) {
        const char ch = text[p];
        if (isDigit(ch)) {
            ++p;
        } else if (ch == '.') {
            if (point) return kSecondDecimalPoint;
            point = true;
            ++p;
        } else {
            break;
        }
    }
    const std::int32_t end = p;
    if (text[p] == 'f') {
        if (!point) return kSuffixWithoutPoint;
        ++p;
    }
    GS_PreCodeEntry& entry = current();
    clearEntry(entry);
    if (point) {
        float value = 0.0f;
        const auto parsed = std::from_chars(text + first, text + end, value);
        if (parsed.ec == std::errc::result_out_of_range) {
            // Beyond the float range: infinity when the whole part has a digit other than 0,
            // else too small, 0.
            bool large = false;
            // Example: "99…9.0" with too many digits becomes infinity, while "0.000…1" becomes 0,
            // since its whole part holds only zeros.
            for (std::int32_t k = first; k < end && text[k] != '.'; ++k) large = large || text[k] != '0';
            value = large ? HUGE_VALF : 0.0f;
        }
        entry.kind = Kind::FloatConstant;
        entry.value.f = value;
    } else {
        // Int constants wrap at 32 bits, like the machine's int arithmetic.
        std::uint32_t value = 0;
        // Example: "4294967297" becomes 1, and "3000000000" becomes -1294967296 as a signed int.
        for (std::int32_t k = first; k < end; ++k) value = value * 10u + static_cast<std::uint32_t>(text[k] - '0');
        entry.kind = Kind::IntConstant;
        entry.value.i = static_cast<std::int32_t>(value);
    }
    pos() = p;
    return kContinue;
}

// "(" at `at`, or one blank and "(": the index of the "(", else -1.
std::int32_t ScopeCompiler::parenthesisAfter(std::int32_t p) const
{
    if (text[p] == '(') return p;
    // Only a single blank is allowed: "f  (" with two blanks is not taken as a call or definition.
    if (text[p] == ' ' && text[p + 1] == '(') return p + 1;
    return -1;
}

// A "." follows the name just read, possibly after subscripts: an object name.
bool ScopeCompiler::dottedNameFollows() const
{
    std::int32_t p = m.readPosition;
    // Each subscript is skipped with its nesting counted, so "a[b[1]].x" counts as dotted. An
    // unclosed bracket means no.
    while (text[p] == '[') {
        std::int32_t open = 0;
        do {
            const char ch = text[p];
            if (ch == 0) return false;
            if (ch == '[') ++open;
            if (ch == ']') --open;
            ++p;
        } while (open > 0);
    }
    return text[p] == '.';
}

std::int32_t ScopeCompiler::nameTooLong(const char* name)
{
    GS_STD::printf("ERROR: name '%s...' longer than its limit in Line %d\n", name, line());
    return Compile::kNameTooLong;
}

std::int32_t ScopeCompiler::strayInParameterList()
{
    GS_STD::printf("parsing into Compile_FunctionArgs: '%c' '%c'\n", shown(at()), at() != 0 ? shown(at(1)) : ' ');
    return Compile::kBadParameterList;
}

std::int32_t ScopeCompiler::onName()
{
    char name[kNameCapacity];
    std::int32_t length = 0;
    // A name may have up to 127 characters. A 128th gives kNameTooLong and logs the first 127.
    while (isNameCharacter(at())) {
        if (length == kNameCapacity - 1) {
            name[length] = 0;
            return nameTooLong(name);
        }
        name[length++] = at();
        ++pos();
    }
    name[length] = 0;

    // An "else" belongs to the last if whose statement just ended; a statement that begins
    // with any other name comes in between.
    if (atStatementStart() && std::strcmp(name, "else") != 0) lastIfRegister = -1;

    // Dotted names are tested before type words and keywords, so they go to onObjectName whatever
    // their first segment is.
    if (dottedNameFollows()) {
        if (mode == Compile::ParameterList) return strayInParameterList();
        if (declaring) return kDottedDeclaration;
        return onObjectName(name, length);
    }

    std::int32_t type = -1;
    // The types become declarationType 0, 1 and 18. "const" marks declaring but leaves
    // declarationType at -1, so a type must still follow.
    if (std::strcmp(name, "float") == 0) type = 0;
    else if (std::strcmp(name, "int") == 0) type = 1;
    else if (std::strcmp(name, "string") == 0) type = 18;
    else if (std::strcmp(name, "const") == 0) type = -2;
    if (type != -1) {
        // "const" leaves the statement at its start for the type that follows.
        const bool onlyConst = declaring && declarationType < 0;
        // In a parameter list a type is allowed when none has been read, or only "const".
        // Elsewhere afterConst lets "const int" through, while "int int" gives kTypeNotAtStart.
        const bool atStart = mode == Compile::ParameterList ? !declaring || onlyConst : atStatementStart(onlyConst);
        if (!atStart) return kTypeNotAtStart;
        // A type word needs a blank or tab after it: "int\nx" is refused.
        if (at() != ' ' && at() != '\t') return kTypeWithoutBlank;
        declaring = true;
        if (type >= 0) declarationType = type;
        if (mode == Compile::ParameterList && m.functionBeingDefined != nullptr) {
            GS_STD::printf("found function Arg %d\n", m.functionBeingDefined->count);
        }
        return kContinue;
    }
    // In a parameter list every name must follow a type: "(a)" is refused.
    if (mode == Compile::ParameterList && !declaring) return strayInParameterList();

    // A known variable is checked before the keywords. Finding one while declaring means the name
    // is taken, by findVariable's rules.
    if (GS_ScriptVariable* variable = m.findVariable(name)) {
        if (declaring) return Compile::kRedeclared;
        return onVariable(variable);
    }

    if (std::strcmp(name, "return") == 0) return onReturn();
    if (std::strcmp(name, "else") == 0) return onElse();
    if (std::strcmp(name, "if") == 0) return onIf();
    if (std::strcmp(name, "for") == 0) return onFor();
    if (std::strcmp(name, "break") == 0) return onBreak();

    // A name followed by "(", or by one blank and "(", is a definition when a type came before it,
    // else a call. The cursor moves past the "(".
    const std::int32_t parenthesis = parenthesisAfter(pos());
    if (parenthesis >= 0) {
        pos() = parenthesis + 1;
        if (declaring) return onFunctionDefinition(name, length);
        return onCall(name);
    }
    // A single other character between a name and "(", such as a tab, is refused rather than
    // dropped.
    if (at() != 0 && at(1) == '(') return kNameCharacterParenthesis;

    // Only an unknown name after a type declares a variable.
    if (declaring) return onDeclaration(name);

    // A name that is nothing known: dropped, the next character is read as if it were absent.
    GS_STD::printf("WARNING: unknown name '%s' ignored in Line %d\n", name, line());
    return kContinue;
}

std::int32_t ScopeCompiler::onVariable(GS_ScriptVariable* variable)
{
    // Kinds 2 and up are arrays (2 float, others int). For scalars, 0 is float and others int.
    if (variable->kind >= 2) {
        if (at() == '[') {
            ++pos();
            // The index is asked for as an int at the next free int register. The entry keeps
            // whatever register the writer reports.
            GS_ScriptResult index[2] = {{1, m.i_ix}, {-2, 0}};
            const std::int32_t flow = nested(Compile::Index, index);
            if (flow < 0) return flow;
            GS_STD::printf("PrePointer after Arrayauswertung: %d, i_ix: %d r.Register: %d\n", m.PrePointer, m.i_ix,
                           index[0].Register);
            GS_PreCodeEntry& entry = current();
            clearEntry(entry);
            entry.kind = variable->kind == 2 ? Kind::FloatElement : Kind::IntElement;
            entry.value.variable = variable;
            entry.indexRegister = static_cast<std::uint8_t>(index[0].Register);
            return kContinue;
        }
        // A bare array name is only allowed as a call argument. The entry then names the whole
        // array.
        if (mode != Compile::ArgumentList) return kWholeArrayOutsideArguments;
        GS_PreCodeEntry& entry = current();
        clearEntry(entry);
        entry.kind = variable->kind == 2 ? Kind::FloatArray : Kind::IntArray;
        entry.value.variable = variable;
        return kContinue;
    }
    GS_PreCodeEntry& entry = current();
    clearEntry(entry);
    entry.kind = variable->kind == 0 ? Kind::FloatVariable : Kind::IntVariable;
    entry.value.variable = variable;
    return kContinue;
}

std::int32_t ScopeCompiler::onDeclaration(const char* name)
{
    // "const x" without a type.
    if (declarationType < 0) return kConstWithoutType;
    std::int32_t count = 0;
    if (at() == '[') {
        if (mode == Compile::ParameterList) return strayInParameterList();
        ++pos();
        while (at() == ' ' || at() == '\t') ++pos();
        // Reads up to eight digits, with blanks allowed around them. "a[ 16 ]" gives 16, "a[]"
        // gives 0 and so kArraySizeBelowOne, and "a[x]" gives kArraySizeNotClosed.
        for (std::int32_t digits = 0; digits < 8 && isDigit(at()); ++digits) {
            count = count * 10 + (at() - '0');
            ++pos();
        }
        while (at() == ' ' || at() == '\t') ++pos();
        if (at() != ']') return kArraySizeNotClosed;
        ++pos();
        if (count < 1) return kArraySizeBelowOne;
    }
    // The element count is 0 for a scalar. nullptr means declareVariable refused the name.
    GS_ScriptVariable* variable = m.declareVariable(name, declarationType, count, 0);
    if (variable == nullptr) return Compile::kDeclarationRefused;
    // Stamped with the current level, so leaveBlock's retireVariables removes it when that block
    // ends.
    variable->level = m.scopeLevel;
    if (mode == Compile::ParameterList) return onParameter(variable);

    GS_PreCodeEntry& entry = current();
    clearEntry(entry);
    if (count > 0) {
        entry.kind = variable->kind == 2 ? Kind::FloatArray : Kind::IntArray;
    } else {
        entry.kind = variable->kind == 0 ? Kind::FloatVariable : Kind::IntVariable;
    }
    entry.value.variable = variable;
    // The Nop opcode marks an entry just declared. onAssign checks it to recognise an array
    // initializer.
    entry.opcode = Op::Nop;
    namesAllowed = true;
    std::int32_t p = pos();
    // After the name comes at most one blank, then ",", "=" or ";". "int a b;" gives
    // kBadAfterDeclaredName.
    if (text[p] == ' ') ++p;
    if (text[p] != ',' && text[p] != '=' && text[p] != ';') return kBadAfterDeclaredName;
    pos() = p;
    return kContinue;
}

// Appends 'F' for a float variable and 'I' otherwise, keeps the variable, then passes ","
// (clearing the type for the next one) or ")" (ending the ParameterList level with kReturn).
std::int32_t ScopeCompiler::onParameter(GS_ScriptVariable* variable)
{
    GS_Symbol* symbol = m.functionBeingDefined;
    if (symbol == nullptr) return Compile::kBadParameterList;
    if (symbol->count > kMaxParameters) {
        GS_STD::printf("ERROR: more than %d parameters for '%s' in line %d\n", kMaxParameters, symbol->name, line());
        return Compile::kBadParameterList;
    }
    symbol->signature[symbol->count] = variable->kind == 0 ? 'F' : 'I';
    symbol->parameters[symbol->count] = variable;
    ++symbol->count;

    std::int32_t p = pos();
    if (text[p] == ' ') ++p;
    if (text[p] == ',') {
        pos() = p + 1;
        declaring = false;
        declarationType = -1;
        return kContinue;
    }
    if (text[p] == ')') {
        pos() = p + 1;
        GS_STD::printf("returning from Compile_Scope in line %d\n", line());
        return kReturn;
    }
    GS_STD::printf("ugh, strange end of FunctionArgs definition: '%c' '%c' in line %d\n", shown(text[p]),
                   text[p] != 0 ? shown(text[p + 1]) : ' ', line());
    return Compile::kBadParameterList;
}

// A dotted name, with its subscripts compiled and replaced by "@": a property, or a method
// when "(" follows.
std::int32_t ScopeCompiler::onObjectName(char* name, std::int32_t length)
{
    // Builds a lookup key from the dotted name. Each "[...]" is compiled in an Index level, its
    // register noted for its segment, and written as "@": "voice[i].gain" becomes "voice@.gain",
    // with segment 0 holding i's register.
    GS_STD::printf("Object detected\n");
    std::int8_t segmentRegisters[GSM_ObjectAccessor::kSegments];
    // -1 marks a segment without a subscript.
    for (std::int8_t& r : segmentRegisters) r = -1;
    std::int32_t segment = 0;
    for (;;) {
        const char ch = at();
        char add = 0;
        if (ch == '[') {
            ++pos();
            GS_ScriptResult index[2] = {{1, m.i_ix}, {-2, 0}};
            const std::int32_t flow = nested(Compile::Index, index);
            if (flow < 0) return flow;
            // Segment registers are stored as signed bytes, so anything above 127 is refused.
            if (index[0].Register > kLastSubscriptRegister) {
                GS_STD::printf("ERROR: subscript register %d out of range in Line %d\n", index[0].Register, line());
                return kIntRegisters;
            }
            // Subscripts past the last segment all land in its slot, each replacing the one
            // before.
            segmentRegisters[segment < GSM_ObjectAccessor::kSegments ? segment : GSM_ObjectAccessor::kSegments - 1] =
                static_cast<std::int8_t>(index[0].Register);
            add = '@';
        } else if (ch == '.') {
            ++pos();
            ++segment;
            // A digit right after a point, as in "a.2", is refused.
            if (isDigit(at())) return kNumberInObjectName;
            add = '.';
        } else if (isNameCharacter(ch)) {
            ++pos();
            add = ch;
        } else {
            break;
        }
        if (length == kNameCapacity - 1) {
            name[length] = 0;
            return nameTooLong(name);
        }
        name[length++] = add;
        name[length] = 0;
    }

    const std::int32_t parenthesis = parenthesisAfter(pos());
    if (parenthesis >= 0) {
        pos() = parenthesis + 1;
        return onMethodCall(name, segmentRegisters);
    }
    // The registers are written into the found property record itself, which the entry then points
    // to.
    GSM_ObjectProperty* property = m.keyWords != nullptr ? m.keyWords->findObject(name) : nullptr;
    if (property == nullptr) return Compile::kUnknownObject;
    for (std::int32_t k = 0; k < GSM_ObjectAccessor::kSegments; ++k) property->subscriptRegisters[k] = segmentRegisters[k];
    GS_PreCodeEntry& entry = current();
    clearEntry(entry);
    entry.kind = property->integerResult != 0 ? Kind::IntProperty : Kind::FloatProperty;
    entry.value.property = property;
    return kContinue;
}

std::int32_t ScopeCompiler::onOpenParenthesis()
{
    // A "(" right after an operand is refused. Calls and definitions are recognised by name before
    // they get here.
    if (hasOperand() || current().opcode >= Op::Nop) {
        GS_STD::printf("Parenthesis on ByteCodeType %d\n", static_cast<int>(current().kind));
        return kParenthesisAfterOperand;
    }
    GS_STD::printf("okay, going into Parens\n");
    ++pos();
    const std::int32_t startPointer = m.PrePointer;
    GS_STD::printf("Compile_Parenthesis startPointer: %d PrePointer: %d IP: %d\n", startPointer, m.PrePointer,
                   m.InstructionPointer);
    // Type -1 leaves the type to the writer. The entry is an IntResult when it reports 1, and a
    // FloatResult otherwise.
    GS_ScriptResult result[2] = {{-1, 0}, {-2, 0}};
    const std::int32_t flow = nested(Compile::Parenthesis, result);
    if (flow < 0) return flow;
    // "()", or a parenthesis cut off by the text's end, holds no value.
    if (m.argumentCount == 0) return Compile::kEmptyParenthesis;
    GS_STD::printf("Compile_Parenthesis after Write startPointer: %d PrePointer: %d IP: %d\n", startPointer,
                   m.PrePointer, m.InstructionPointer);
    GS_PreCodeEntry& entry = current();
    clearEntry(entry);
    entry.kind = result[0].RegisterType == 1 ? Kind::IntResult : Kind::FloatResult;
    entry.reg = static_cast<std::uint8_t>(result[0].Register);
    return kContinue;
}

std::int32_t ScopeCompiler::onCloseParenthesis()
{
    if (mode == Compile::ParameterList) return strayInParameterList();
    if (mode != Compile::Parenthesis && mode != Compile::ArgumentList) return kCloseParenthesisOutside;
    if (mode == Compile::ArgumentList) {
        if (!hasOperand()) {
            // "()" passes nothing; "(a, )" an argument without a value.
            if (m.PrePointer != start) {
                GS_STD::printf("ERROR: argument without a value in Line %d\n", line());
                return Compile::kWrongArgumentCount;
            }
        } else {
            current().opcode = Op::ArgumentMarker;
            GS_STD::printf("PreCode[ %d ].opcode = %d\n", m.PrePointer, static_cast<int>(Op::ArgumentMarker));
            ++values;
        }
    } else if (hasOperand() || m.PrePointer != start) {
        // Every entry whose opcode is at most Nop is marked ResultMarker and counted. closeList
        // writes the line only when something was counted.
        for (std::int32_t k = start; k <= m.PrePointer; ++k) {
            if (m.PreCode[k].opcode < Op::Nop + 1) {
                m.PreCode[k].opcode = Op::ResultMarker;
                GS_STD::printf("PreCode[ %d ].opcode = %d\n", k, static_cast<int>(Op::ResultMarker));
                ++values;
            }
        }
    }
    return closeList();
}

std::int32_t ScopeCompiler::onComma()
{
    if (mode == Compile::ArgumentList) {
        if (!hasOperand()) {
            GS_STD::printf("ERROR: argument without a value in Line %d\n", line());
            return Compile::kWrongArgumentCount;
        }
        ++pos();
        ++values;
        return advance(Op::ArgumentMarker);
    }
    // Each initializer value ends with a result marker. A whole array cannot be one.
    if (mode == Compile::Initializer) {
        const std::uint8_t kind = current().kind;
        if (kind == Kind::Empty || kind == Kind::FloatArray || kind == Kind::IntArray) return kCommaWithoutValue;
        ++pos();
        ++values;
        return advance(Op::ResultMarker);
    }
    if (mode == Compile::ParameterList) return strayInParameterList();
    // In a declaration, "," is allowed only right after a declared name: "int a, b;".
    if (declaring && namesAllowed) {
        // The next name of the same declaration.
        ++pos();
        namesAllowed = false;
        return kContinue;
    }
    return kCommaOutsideList;
}

std::int32_t ScopeCompiler::onCloseBracket()
{
    if (mode != Compile::Index) return kCloseBracketOutsideIndex;
    // An entry left with EndOfLine, the copy a postfix ++ or -- adds, becomes a result marker so
    // the index line yields a value.
    if (current().opcode == Op::EndOfLine) current().opcode = Op::ResultMarker;
    const std::int32_t error = writeLine(results);
    if (error != 0) return error;
    // The "]" is consumed after the write. kReturn hands control back to onVariable or
    // onObjectName.
    ++pos();
    return kReturn;
}

std::int32_t ScopeCompiler::onSemicolon()
{
    if (mode != Compile::Block && mode != Compile::Statement) {
        if (mode == Compile::ParameterList) return strayInParameterList();
        return kSemicolonInsideExpression;
    }
    if (current().opcode == Op::EndOfLine) current().opcode = Op::ResultMarker;
    // With no result list, a statement of a single entry has no operator to run and is dropped:
    // "x;" and ";" write nothing.
    if (results == nullptr && m.PrePointer == start) {
        GS_STD::printf("nothing to write in Line %d\n", line());
        clearEntry(current());
    } else {
        const std::int32_t error = writeLine(results);
        if (error != 0) return error;
        // A statement's value belongs in register 0 of its type (a function's result is taken
        // from there); calls and parentheses earlier in the statement may have moved the
        // writer's base above 0.
        if (results != nullptr && results[0].Register != 0 &&
            (results[0].RegisterType == 0 || results[0].RegisterType == 1)) {
            // MoveFF for a float result and the opcode after it for an int. A float value in
            // register 3 gives a move into register 0 from 3.
            if (emit(Op::MoveFF + results[0].RegisterType, Kind::Control, 0, results[0].Register, {}) == nullptr) {
                return m.writeError;
            }
            results[0].Register = 0;
        }
        // Every written statement ends with EndOfLine carrying its line number.
        if (emit(Op::EndOfLine, Kind::Control, 0, 0, operandOf(line())) == nullptr) return m.writeError;
    }
    // All registers are free again after each statement.
    m.f_ix = 0;
    m.i_ix = 0;
    resetStatement();
    ++pos();
    // A Statement level returns at ";" only at its own depth. Inside a brace block opened within
    // it, ";" just ends an inner statement.
    if (mode == Compile::Statement && depth() == entryDepth) {
        GS_STD::printf("returning from Compile_Scope after ; in line %d\n", line());
        return kReturn;
    }
    return kContinue;
}

void ScopeCompiler::openBlock()
{
    ++m.scopeLevel;
    // The first block of any compile creates the outermost ExpScope, and enter() is called on it
    // for each further block.
    if (m.scope == nullptr) m.scope = new ExpScope(nullptr, 0, &m);
    m.scope->enter();
}

void ScopeCompiler::closeBlock()
{
    leaveBlock(m);
    GS_STD::printf("closing scope... line %d\n", line());
}

std::int32_t ScopeCompiler::onOpenBrace()
{
    // "= {" after a declared array starts the initializer. Any other "{" opens a block, and only
    // at a statement's start.
    if (initializerArray != nullptr) return onInitializer();
    if (!atStatementStart()) return mode == Compile::ParameterList ? strayInParameterList() : kOpenBraceInsideExpression;
    ++pos();
    openBlock();
    GS_STD::printf("{ in line %d PrePointer %d\n", line(), m.PrePointer);
    return kContinue;
}

std::int32_t ScopeCompiler::onCloseBrace()
{
    if (mode == Compile::Initializer) return endInitializer();
    GS_STD::printf("} in line %d PrePointer %d\n", line(), m.PrePointer);
    if (!atStatementStart()) return mode == Compile::ParameterList ? strayInParameterList() : Compile::kUnmatchedClose;
    if (mode == Compile::Statement && depth() == entryDepth) {
        // The statement's own body (an if or for without braces) has ended; this "}" closes
        // an enclosing block, which reads it next.
        if (constructDone) return kReturn;
        GS_STD::printf("ERROR: '}' where a statement should be in Line %d\n", line());
        return Compile::kUnmatchedClose;
    }
    // Only blocks opened during this compileAndRun may be closed, since baseLevel is its level at
    // entry.
    if (m.scopeLevel <= c.baseLevel) {
        GS_STD::printf("ERROR: '}' without '{' in Line %d\n", line());
        return Compile::kUnmatchedClose;
    }
    ++pos();
    closeBlock();
    if (mode == Compile::Statement && depth() == entryDepth) {
        GS_STD::printf("returning from Compile_Scope in line %d\n", line());
        return kReturn;
    }
    return kContinue;
}

std::int32_t ScopeCompiler::onQuestionMark()
{
    if (at(1) != '>') {
        GS_STD::printf("Conditional Operator not yet implemented. Line %d\n", line());
        ++pos();
        return kContinue;
    }
    // "?>" ends the whole block in Block mode, consuming both characters. A lone "?" is logged and
    // skipped.
    if (mode == Compile::Block) {
        pos() += 2;
        GS_STD::printf("finished compile in Line %d\n", line());
        return kReturn;
    }
    // As with "}": a body without braces that ended lets the block's end be read above.
    if (mode == Compile::Statement && depth() == entryDepth && constructDone && atStatementStart()) return kReturn;
    return kEndInsideConstruct;
}

// "= {" after an array just declared: the values (converted to the element type) are stored
// into elements 0, 1, ...; the rest stay 0.
std::int32_t ScopeCompiler::onInitializer()
{
    GS_ScriptVariable* array = initializerArray;
    initializerArray = nullptr;
    ++pos();
    // Kind 2 has float elements, and every other array kind has int elements.
    const std::int32_t elementType = array->kind == 2 ? 0 : 1;
    // The values are taken as consecutive registers from the one the writer reports: value k is
    // stored from list[0].Register + k. Example: "int a[3] = {4, 5};" stores two registers into
    // a[0] and a[1].
    GS_ScriptResult list[2] = {{elementType, 0}, {-2, 0}};
    const std::int32_t flow = nested(Compile::Initializer, list);
    if (flow < 0) return flow;
    const std::int32_t count = m.argumentCount;
    // More values than elements are refused; fewer are allowed.
    if (count > array->count) {
        GS_STD::printf("NumArguments %d -> %s length %d\n", count, array->name, array->count);
        return Compile::kInitializerTooLong;
    }
    GS_STD::printf("Array init with %d arguments.... '%c' '%c'\n", count, shown(at()), at() != 0 ? shown(at(1)) : ' ');
    for (std::int32_t k = 0; k < count; ++k) {
        // One int register, the next free one, serves every element: it loads k, then the indexed
        // store uses it.
        const std::int32_t indexRegister = m.i_ix;
        if (indexRegister > kLastRegister) return kIntRegisters;
        if (emit(Op::LoadConstI, Kind::IntConstant, indexRegister, 0, operandOf(k)) == nullptr) return m.writeError;
        if (emit(elementType == 0 ? Op::StoreFIndexed : Op::StoreIIndexed,
                 elementType == 0 ? Kind::FloatElement : Kind::IntElement, list[0].Register + k, indexRegister,
                 operandOf(array->slot)) == nullptr) {
            return m.writeError;
        }
    }
    // The declaration is complete; only its ";" follows.
    for (std::int32_t k = start; k <= m.PrePointer; ++k) clearEntry(m.PreCode[k]);
    m.PrePointer = start;
    declaring = false;
    namesAllowed = false;
    return kContinue;
}

std::int32_t ScopeCompiler::endInitializer()
{
    if (hasOperand()) {
        current().opcode = Op::ResultMarker;
        ++values;
    }
    return closeList();
}

std::int32_t ScopeCompiler::closeList()
{
    // With no values nothing is written, and argumentCount becomes 0.
    if (values > 0) {
        const std::int32_t error = writeLine(results);
        if (error != 0) return error;
    }
    m.argumentCount = values;
    ++pos();
    return kReturn;
}

// After an if, else, for or function definition the next statement starts afresh.
void ScopeCompiler::finishConstruct()
{
    for (std::int32_t k = start; k <= m.PrePointer; ++k) clearEntry(m.PreCode[k]);
    m.PrePointer = start;
    m.f_ix = 0;
    m.i_ix = 0;
    resetStatement();
    // constructDone lets a Statement level whose braceless body has ended return at a "}" or "?>"
    // that belongs to the enclosing block.
    constructDone = true;
}

// --- calls ------------------------------------------------------------------------------------

std::int32_t ScopeCompiler::onCall(const char* name)
{
    // Only names the resolver knows can be called. There is no forward reference.
    const GS_ScriptBuiltinRow* found = m.keyWords != nullptr ? m.keyWords->findFunction(name) : nullptr;
    if (found == nullptr) return Compile::kUnknownFunction;
    // A script function's row lives in the resolver's scratch area, which the calls inside the
    // arguments overwrite.
    const GS_ScriptBuiltinRow row = *found;
    // count covers the result letter plus the arguments and must fit the signature. "FIF" (count
    // 3) means a float result from an int and a float argument.
    if (row.count < 1 || row.count > static_cast<std::int32_t>(sizeof row.signature)) return kBadSignatureLetter;
    const std::int32_t arguments = row.count - 1;
    ArgumentTypeList list(arguments);
    for (std::int32_t k = 0; k < arguments; ++k) {
        const char letter = row.signature[k + 1];
        if (letter == 'F') list.records[k].RegisterType = 0;
        else if (letter == 'I') list.records[k].RegisterType = 1;
        else return kBadSignatureLetter;
    }
    GS_STD::printf("found %d x gsm_AccTypeList\n", arguments);
    // The bases are taken before the arguments. A type with no argument keeps its base as the
    // register passed to the call.
    const std::int32_t floatBase = m.f_ix;
    const std::int32_t intBase = m.i_ix;
    const std::int32_t flow = nested(Compile::ArgumentList, list.records);
    if (flow < 0) return flow;
    GS_STD::printf("NumArguments: %d - f_ix: %d, i_ix:%d\n", m.argumentCount, m.f_ix, m.i_ix);
    if (m.argumentCount != arguments) return Compile::kWrongArgumentCount;
    std::int32_t floatRegister = floatBase;
    std::int32_t intRegister = intBase;
    firstArgumentRegisters(list.records, floatRegister, intRegister);

    std::int32_t resultRegister = 0;
    const bool intResult = row.signature[0] == 'I';
    // The result reuses the first argument register of its type and frees the ones above. A float
    // result with arguments in float 2 and 3 lands in 2, and f_ix becomes 3.
    if (intResult) {
        resultRegister = intRegister;
        m.i_ix = intRegister + 1;
    } else if (row.signature[0] == 'F') {
        resultRegister = floatRegister;
        m.f_ix = floatRegister + 1;
    } else {
        return kBadSignatureLetter;
    }
    GS_STD::printf("Creating %s f:%d, i:%d at code pos %d\n", name, floatRegister, intRegister, m.InstructionPointer);
    GS_STD::printf("result register: %d\n", resultRegister);
    // The call carries the first float and int argument registers as regA and regB. The handler is
    // set on the instruction afterwards.
    GS_ScriptInstruction* call = emit(intResult ? Op::CallI : Op::CallF, intResult ? Kind::IntCall : Kind::FloatCall,
                                      floatRegister, intRegister, row.operand);
    if (call == nullptr) return m.writeError;
    call->handler = row.routine;

    GS_PreCodeEntry& entry = current();
    clearEntry(entry);
    entry.kind = intResult ? Kind::IntResult : Kind::FloatResult;
    entry.reg = static_cast<std::uint8_t>(resultRegister);
    GS_STD::printf("after function -> read: '%c' next: '%c'\n", shown(at()), at() != 0 ? shown(at(1)) : ' ');
    return kContinue;
}

std::int32_t ScopeCompiler::onMethodCall(const char* name, const std::int8_t* segmentRegisters)
{
    GS_STD::printf("find '%s' for function\n", name);
    GS_AudioObjectMethod* method = m.keyWords != nullptr ? m.keyWords->findObjectMethod(name) : nullptr;
    if (method == nullptr) return Compile::kUnknownObject;
    for (std::int32_t k = 0; k < GSM_ObjectAccessor::kSegments; ++k) method->subscriptRegisters[k] = segmentRegisters[k];

    const std::int32_t count = method->signatureCount;
    const std::int32_t floatBase = m.f_ix;
    const std::int32_t intBase = m.i_ix;
    std::int32_t floatRegister = floatBase;
    std::int32_t intRegister = intBase;
    // A signature with only its result letter takes no arguments: blanks, then ")" must follow the
    // "(".
    if (count < 2) {
        while (at() == ' ') ++pos();
        if (at() != ')') return kNameCharacterParenthesis;
        ++pos();
    } else {
        if (count - 1 > GS_AudioObjectMethod::kMaxArguments) return kBadSignatureLetter;
        const std::int32_t arguments = count - 1;
        ArgumentTypeList list(arguments);
        for (std::int32_t k = 0; k < arguments; ++k) {
            switch (method->signature[k + 1]) {
            case 'F': list.records[k].RegisterType = 0; break;
            case 'I': list.records[k].RegisterType = 1; break;
            // Lowercase 'f' and 'i' ask the argument list for types 2 and 3, which
            // firstArgumentRegisters counts as int registers.
            case 'f': list.records[k].RegisterType = 2; break;
            case 'i': list.records[k].RegisterType = 3; break;
            default: return kBadSignatureLetter;
            }
        }
        GS_STD::printf("found %d x gsm_AccTypeList\n", arguments);
        const std::int32_t flow = nested(Compile::ArgumentList, list.records);
        if (flow < 0) return flow;
        if (m.argumentCount != arguments) return Compile::kWrongArgumentCount;
        firstArgumentRegisters(list.records, floatRegister, intRegister);
    }
    const char letter = method->signature[0];
    if (letter != 'F' && letter != 'I') return kBadSignatureLetter;
    const bool intResult = letter == 'I';
    GS_ScriptOperand operand{};
    operand.method = method;
    if (emit(intResult ? Op::CallObjI : Op::CallObjF, intResult ? Kind::IntMethod : Kind::FloatMethod, floatRegister,
             intRegister, operand) == nullptr) {
        return m.writeError;
    }
    // Only the result's register stays reserved.
    if (intResult) {
        // Example: an int result with arguments in float 1 and int 4 keeps int 4 reserved (i_ix 5)
        // and gives float registers back down to the base.
        m.f_ix = floatBase;
        m.i_ix = intRegister + 1;
    } else {
        m.f_ix = floatRegister + 1;
        m.i_ix = intBase;
    }
    GS_PreCodeEntry& entry = current();
    clearEntry(entry);
    entry.kind = intResult ? Kind::IntResult : Kind::FloatResult;
    entry.reg = static_cast<std::uint8_t>(intResult ? intRegister : floatRegister);
    return kContinue;
}

// --- function definitions ---------------------------------------------------------------------

std::int32_t ScopeCompiler::onFunctionDefinition(const char* name, std::int32_t length)
{
    // One definition at a time: a definition inside a function body gives kSecondDefinition.
    if (m.functionBeingDefined != nullptr) return Compile::kSecondDefinition;
    GS_STD::printf("entering Function definition for '%s'", name);
    if (declarationType < 0) return kConstWithoutType;
    if (length > kFunctionNameLimit) return nameTooLong(name);
    if (m.keyWords == nullptr) return Compile::kUnknownFunction;

    // Running code jumps over the body.
    const std::int32_t branchAt = m.InstructionPointer;
    // A Branch with a zero offset, patched once the body's length is known.
    if (emit(Op::Branch, Kind::Control, 0, 0, operandOf(0)) == nullptr) return m.writeError;

    auto* symbol = new GS_Symbol;
    std::memcpy(symbol->name, name, static_cast<std::size_t>(length) + 1);
    symbol->entry = m.InstructionPointer;
    // 'C' stands for the string type (18).
    symbol->signature[0] = declarationType == 1 ? 'I' : declarationType == 0 ? 'F' : 'C';
    symbol->count = 1;
    m.functionBeingDefined = symbol;

    openBlock();
    // Blanks and line breaks may come between "(" and the first parameter. Line breaks are
    // counted.
    while (at() == ' ' || at() == '\t' || at() == '\n' || at() == '\r') {
        if (at() == '\n' || at() == '\r') skipLineEnd();
        else ++pos();
    }
    GS_STD::printf("gonna Compile_FunctionArgs\n");
    std::int32_t flow = nested(Compile::ParameterList, nullptr);
    // A definition without parameters is refused. A ")" before any parameter goes to
    // strayInParameterList, and a level that ends without error but records none is turned into
    // the same error.
    if (flow >= 0 && symbol->count < 2) flow = strayInParameterList();
    if (flow < 0) {
        // Not handed to the resolver yet: nothing else owns it.
        m.functionBeingDefined = nullptr;
        delete symbol;
        return flow;
    }
    // The symbol's letters carry no terminator. This copy adds one for the log, and its first
    // letter also chooses the body's result type.
    char signature[sizeof symbol->signature + 1] = {};
    std::memcpy(signature, symbol->signature, static_cast<std::size_t>(symbol->count));
    GS_STD::printf("Okay, Symbol '%s' has %d Arguments: %s\n", symbol->name, symbol->count - 1, signature);
    m.keyWords->addSymbol(symbol);

    m.f_ix = 0;
    m.i_ix = 0;
    // inFunction lets onReturn accept "return" in the body.
    m.inFunction = true;
    // A "break" in the body must not jump out of the function into an enclosing loop.
    const bool enclosingLoop = m.inLoop;
    m.inLoop = false;
    // An int result for 'I', and a float one for 'F' and 'C'.
    GS_ScriptResult bodyResult[2] = {{signature[0] == 'I' ? 1 : 0, 0}, {-2, 0}};
    GS_ScriptResult* enclosingResults = c.functionResults;
    // Saved and restored, so a return nested anywhere in the body writes into this function's
    // result list.
    c.functionResults = bodyResult;
    flow = nested(Compile::Statement, bodyResult);
    c.functionResults = enclosingResults;
    m.inFunction = false;
    m.inLoop = enclosingLoop;
    if (flow < 0) {
        // The body is incomplete: later blocks must not call into it.
        symbol->count = 0;
        return flow;
    }
    closeBlock();
    const std::int32_t last = m.InstructionPointer - 1;
    // RTS is appended unless the body's last instruction already is one. last < entry means the
    // body emitted nothing.
    if (last < symbol->entry || m.code[last].opcode != Op::RTS) {
        if (emit(Op::RTS, Kind::Control, 0, 0, operandOf(0)) == nullptr) {
            symbol->count = 0;
            return m.writeError;
        }
    }
    // The offset counts from the Branch itself: a Branch at 10 with the body ending before 25 gets
    // 15 and lands just past the final RTS.
    m.code[branchAt].operand.i = m.InstructionPointer - branchAt;
    finishConstruct();
    return kContinue;
}

// --- statements ---------------------------------------------------------------------------------

std::int32_t ScopeCompiler::onIf()
{
    // Compiles the condition into an int register, emits BranchFalse, compiles one statement (or a
    // braced block), then loads 1 into the condition register. The branch lands after that load,
    // so "if (a) x; else y;" runs cond, BranchFalse, x, load 1, BranchTrue, y.
    if (const std::int32_t misplaced = keywordPlacementError()) return misplaced;
    const std::int32_t parenthesis = parenthesisAfter(pos());
    if (parenthesis < 0) return kNoParenthesisAfterKeyword;
    pos() = parenthesis + 1;
    GS_ScriptResult condition[2] = {{1, m.i_ix}, {-2, 0}};
    std::int32_t flow = nested(Compile::Parenthesis, condition);
    if (flow < 0) return flow;
    if (m.argumentCount == 0) return Compile::kEmptyParenthesis;
    const std::int32_t conditionRegister = condition[0].Register;
    const std::int32_t branchAt = m.InstructionPointer;
    if (emit(Op::BranchFalse, Kind::Control, conditionRegister, 0, operandOf(0)) == nullptr) return m.writeError;
    // The body is one nested Statement level. It returns after its ";", its closing "}", or a
    // return.
    flow = nested(Compile::Statement, results);
    if (flow < 0) return flow;
    // The condition register then says whether the statement ran, for an "else".
    if (emit(Op::LoadConstI, Kind::IntConstant, conditionRegister, 0, operandOf(1)) == nullptr) return m.writeError;
    landBranch(branchAt, "if not taken branches %d ByteCodes to to %d\n");
    // Kept for an "else". onName clears it when any other statement begins first.
    lastIfRegister = conditionRegister;
    return kContinue;
}

std::int32_t ScopeCompiler::onElse()
{
    if (const std::int32_t misplaced = keywordPlacementError()) return misplaced;
    if (lastIfRegister < 0) return kElseWithoutIf;
    const std::int32_t conditionRegister = lastIfRegister;
    // Cleared once used, so a second "else" gives kElseWithoutIf.
    lastIfRegister = -1;
    const std::int32_t branchAt = m.InstructionPointer;
    if (emit(Op::BranchTrue, Kind::Control, conditionRegister, 0, operandOf(0)) == nullptr) return m.writeError;
    const std::int32_t flow = nested(Compile::Statement, results);
    if (flow < 0) return flow;
    landBranch(branchAt, "if taken branches else %d ByteCodes to to %d\n");
    return kContinue;
}

void ScopeCompiler::landBranch(std::int32_t branchAt, const char* trace)
{
    const std::int32_t offset = m.InstructionPointer - branchAt;
    m.code[branchAt].operand.i = offset;
    GS_STD::printf(trace, offset, m.InstructionPointer);
    finishConstruct();
}

std::int32_t ScopeCompiler::onFor()
{
    // Emits, in order: init, condition at loopStart, BranchFalse to exit, body, increment, Branch
    // back to loopStart. The increment is skipped on the first pass and compiled after the body.
    if (const std::int32_t misplaced = keywordPlacementError()) return misplaced;
    const std::int32_t parenthesis = parenthesisAfter(pos());
    if (parenthesis < 0) return kNoParenthesisAfterKeyword;
    pos() = parenthesis + 1;
    const bool enclosingLoop = m.inLoop;
    m.inLoop = true;
    // The loop's own block, so variables declared in its init last only as long as the loop.
    openBlock();

    // The init statement runs up to its ";" and writes no value.
    std::int32_t flow = nested(Compile::Statement, nullptr);
    if (flow < 0) return flow;
    const std::int32_t loopStart = m.InstructionPointer;

    // An empty condition counts as true; the run guards stop a loop that never ends.
    std::int32_t conditionRegister = 0;
    std::int32_t p = pos();
    while (text[p] == ' ' || text[p] == '\t') ++p;
    // An empty condition loads 1 into the next free int register and ends that line.
    if (text[p] == ';') {
        pos() = p + 1;
        conditionRegister = m.i_ix;
        if (emit(Op::LoadConstI, Kind::IntConstant, conditionRegister, 0, operandOf(1)) == nullptr) return m.writeError;
        if (emit(Op::EndOfLine, Kind::Control, 0, 0, operandOf(line())) == nullptr) return m.writeError;
    } else {
        // The condition is asked for as an int at register 0, and the writer's register is used.
        GS_ScriptResult condition[2] = {{1, 0}, {-2, 0}};
        flow = nested(Compile::Statement, condition);
        if (flow < 0) return flow;
        conditionRegister = condition[0].Register;
    }
    const std::int32_t conditionBranch = m.InstructionPointer;
    if (emit(Op::BranchFalse, Kind::Control, conditionRegister, 0, operandOf(0)) == nullptr) return m.writeError;

    // The increment is compiled after the statement: find the ")" that closes "for (".
    const std::int32_t incrementStart = pos();
    const std::int32_t incrementLine = line();
    std::int32_t close = incrementStart;
    // Parentheses are counted from 1, so in "i = f(i))" the scan stops at the second ")".
    for (std::int32_t open = 1;; ++close) {
        const char ch = text[close];
        if (ch == 0 || close - incrementStart > kForIncrementLimit) {
            GS_STD::printf("ERROR: for increment longer than %d characters or unclosed in line %d\n",
                           kForIncrementLimit, line());
            return Compile::kForIncrementTooLong;
        }
        if (ch == '(') ++open;
        if (ch == ')' && --open == 0) break;
    }
    pos() = close + 1;
    GS_STD::printf("Starting FOR in line %d\n", line());
    flow = nested(Compile::Statement, results);
    if (flow < 0) return flow;
    GS_STD::printf("Finished FOR in line %d\n", line());

    const std::int32_t afterStatement = pos();
    const std::int32_t afterLine = line();
    pos() = incrementStart;
    m.lineNumber = incrementLine;
    // The ")" briefly becomes ";" so the nested Statement level ends there. It is put back before
    // the error check.
    text[close] = ';';
    flow = nested(Compile::Statement, nullptr);
    text[close] = ')';
    if (flow < 0) return flow;
    pos() = afterStatement;
    m.lineNumber = afterLine;

    const std::int32_t jumpAt = m.InstructionPointer;
    // A backward offset: a jump at 40 to loopStart 12 carries -28.
    if (emit(Op::Branch, Kind::Control, 0, 0, operandOf(loopStart - jumpAt)) == nullptr) return m.writeError;
    const std::int32_t exit = m.InstructionPointer;
    m.code[conditionBranch].operand.i = exit - conditionBranch;
    // Only breaks still marked Break are this loop's own. An inner for has already turned its
    // breaks into Control with their offsets.
    for (std::int32_t k = conditionBranch + 1; k < exit; ++k) {
        GS_ScriptInstruction& instruction = m.code[k];
        if (instruction.opcode == Op::Branch && instruction.kind == Kind::Break) {
            instruction.kind = Kind::Control;
            instruction.operand.i = exit - k;
        }
    }
    m.inLoop = enclosingLoop;
    closeBlock();
    finishConstruct();
    return kContinue;
}

std::int32_t ScopeCompiler::onBreak()
{
    // "break" is allowed only in a Statement level (a body) inside a loop, followed by at most one
    // blank and ";".
    if (const std::int32_t misplaced = keywordPlacementError()) return misplaced;
    if (mode != Compile::Statement) return Compile::kBreakOutsideStatement;
    if (!m.inLoop) return Compile::kBreakOutsideLoop;
    std::int32_t p = pos();
    if (text[p] == ' ') ++p;
    if (text[p] != ';') return kBreakWithoutSemicolon;
    // Resolved by the enclosing "for"; the ";" ends the statement as any ";" does.
    if (emit(Op::Branch, Kind::Break, 0, 0, operandOf(0)) == nullptr) return m.writeError;
    // The cursor is left on the ";" so onSemicolon ends the statement and resets registers as
    // usual.
    pos() = p;
    return kContinue;
}

std::int32_t ScopeCompiler::onReturn()
{
    // Checked before placement, so "return" outside a function gives kReturnOutsideFunction
    // wherever it stands.
    if (!m.inFunction) return Compile::kReturnOutsideFunction;
    if (const std::int32_t misplaced = keywordPlacementError()) return misplaced;
    if (results == nullptr) return kReturnWithoutResult;
    // The value is compiled into the function's result list, so onSemicolon moves it into register
    // 0 of the function's type before RTS.
    const std::int32_t flow = nested(Compile::Statement, c.functionResults != nullptr ? c.functionResults : results);
    if (flow < 0) return flow;
    if (emit(Op::RTS, Kind::Control, 0, 0, operandOf(0)) == nullptr) return m.writeError;
    finishConstruct();
    if (mode == Compile::Statement && depth() == entryDepth) {
        GS_STD::printf("returning from Compile_Scope after RETURN(); in line %d\n", line());
        return kReturn;
    }
    return kContinue;
}

std::int32_t Compile_Scope(Compilation& compilation, std::int32_t mode, GS_ScriptResult* results)
{
    // Two limits: a fixed count of levels, and the machine's own stack budget.
    if (compilation.nesting >= Compile::kMaxNesting) {
        GS_STD::printf("ERROR: nesting deeper than %d levels in Line %d\n", Compile::kMaxNesting,
                       compilation.machine.lineNumber);
        return Compile::kNestingTooDeep;
    }
    if (compilation.machine.stackBudgetSpent()) {
        GS_STD::printf("ERROR: nesting deeper than the compiler's stack allows (%d levels) in Line %d\n",
                       compilation.nesting, compilation.machine.lineNumber);
        return Compile::kNestingTooDeep;
    }
    ++compilation.nesting;
    // Each level keeps its own statement state, while the machine and Compilation are shared.
    ScopeCompiler level(compilation, mode, results);
    const std::int32_t result = level.run();
    --compilation.nesting;
    return result;
}

// One line per instruction of the block, as the machine will run it.
void logListing(const GS_MachineCompiler& machine, std::int32_t first, std::int32_t end)
{
    // Opcodes from Branch to BranchFalse are shown as offset and target: "12: name 5 (17)".
    // Opcodes at or above RowCount are shown as "?".
    for (std::int32_t index = first; index < end; ++index) {
        const GS_ScriptInstruction& instruction = machine.code[index];
        const std::int32_t opcode = instruction.opcode;
        const char* name = opcode < Op::RowCount ? ScriptOpcodeTable[opcode].name : "?";
        if (opcode >= Op::Branch && opcode <= Op::BranchFalse) {
            GS_STD::printf("%d:\t %s %d (%d)\n", index, name, instruction.operand.i, index + instruction.operand.i);
        } else if (opcode == Op::EndOfLine) {
            GS_STD::printf("%d:\t eol\n", index);
        } else {
            GS_STD::printf("%d:\t %d %s %d\n", index, static_cast<int>(instruction.regA), name,
                           static_cast<int>(instruction.regB));
        }
    }
}

}  // namespace

// Compiles text as one Block, puts back the cut character, closes blocks left open, and on success
// appends the block's end, logs its listing and runs it from the first new instruction. Returns
// how far reading got; on an error that is where it stopped.
std::int32_t GS_MachineCompiler::compileAndRun(char* text, std::int32_t line, std::int32_t endPosition)
{
    // A missing text returns 0 and compiles nothing.
    if (text == nullptr) {
        GS_STD::printf("ERROR: compileAndRun without a text\n");
        return 0;
    }
    const std::int32_t first = InstructionPointer;
    lineNumber = line;
    readPosition = 0;
    PrePointer = 0;
    writeError = 0;
    // Every entry starts Empty, not just those this block reaches.
    for (GS_PreCodeEntry& entry : PreCode) clearEntry(entry);

    // Only the characters before the end position are compiled; the text gets its character
    // back afterwards. An end at or behind the terminator changes nothing.
    char* cut = nullptr;
    char cutCharacter = 0;
    // Example: with "a=1;b=2;" and endPosition 4, only "a=1;" is compiled.
    if (endPosition > 0 && std::strlen(text) > static_cast<std::size_t>(endPosition)) {
        cut = text + endPosition;
        cutCharacter = *cut;
        *cut = 0;
    }
    const StackMark mark(*this);
    // baseLevel records the level at entry, so "}" cannot close blocks of an earlier call.
    Compilation compilation{*this, text, 0, scopeLevel, nullptr};
    const std::int32_t result = Compile_Scope(compilation, Compile::Block, nullptr);
    if (cut != nullptr) *cut = cutCharacter;
    // Blocks end with the script block that opened them (also when it failed): a brace
    // cannot span two blocks, and the variables inside it are gone.
    if (scopeLevel > compilation.baseLevel) {
        GS_STD::printf("NOTE: closing %d open blocks at the end of line %d\n", scopeLevel - compilation.baseLevel,
                       lineNumber);
        while (scopeLevel > compilation.baseLevel) leaveBlock(*this);
    }

    // A failed block is not run and gets no block end.
    if (result < 0) {
        GS_STD::printf("Error in Line %d: Code %d\n", lineNumber, result);
        return readPosition;
    }
    appendBlockEnd(lineNumber);
    logListing(*this, first, InstructionPointer);
    runBlock(first);
    return readPosition;
}
