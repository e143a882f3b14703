#pragma once
// The script compiler of preset texts: GS_MachineCompiler::compileAndRun (declared with the
// machine in GS_ScriptMachine.h) compiles one "<? ... ?>" block in one pass into the machine's
// code array and runs it when the whole block compiled.
//
// Compile_Scope is one recursive routine that works in modes (a whole block, one statement, a
// parameter list, an index, a parenthesis, an array initializer, an argument list). Operands
// and operators of a statement collect in PreCode; the line writer turns them into
// instructions when the statement (or parenthesis, index, argument list) ends. Control flow,
// calls and function definitions are emitted by the compiler itself.
//
// Every failure is a negative code: Compile_Scope returns it through all levels at once,
// compileAndRun logs "Error in Line %d: Code %d" and runs nothing of the block. The codes below
// are the ones outside input most often meets; the full list is in the compiler's source.
//
// Limits that keep a preset from crashing or hanging its host: Compile_Scope nests at most
// kMaxNesting levels (parentheses, subscripts, argument lists, statement bodies), and fewer
// when the levels' frames would use more than the machine's kStackBudget; names are
// refused when longer than their fixed fields; a "}" without its "{" is refused; the code array
// and the register files are never written past (the line writer and the machine refuse).
//
// THREADS: compiling runs on the thread that reads the preset text and touches only its
// machine and the resolver.

#include <cstdint>

namespace GS_ScriptCompile {

// Compile_Scope's modes (5 is not used).
enum Mode : std::int32_t {
    Block = 0,
    Statement = 1,
    ParameterList = 2,
    Index = 3,
    Parenthesis = 4,
    Initializer = 6,
    ArgumentList = 7,
};

// Nesting levels of Compile_Scope; each runs on the native stack.
inline constexpr std::int32_t kMaxNesting = 256;

// A selection of the error codes.
inline constexpr std::int32_t kRedeclared = -3;             // a visible variable declared again
inline constexpr std::int32_t kDeclarationRefused = -15;    // "string", a name over 31 characters, no slot left
inline constexpr std::int32_t kTooManyEntries = -34;        // more than 128 entries in one statement
inline constexpr std::int32_t kUnmatchedClose = -38;        // "}" without "{", or inside an expression
inline constexpr std::int32_t kNoOperandForAssign = -42;    // "=" without a left operand
inline constexpr std::int32_t kInitializerTooLong = -53;    // more values than array elements
inline constexpr std::int32_t kEmptyParenthesis = -55;
inline constexpr std::int32_t kForIncrementTooLong = -60;   // over 64 characters, or unclosed
inline constexpr std::int32_t kBreakOutsideStatement = -62;
inline constexpr std::int32_t kUnknownFunction = -63;
inline constexpr std::int32_t kWrongArgumentCount = -67;
inline constexpr std::int32_t kUnknownObject = -68;
inline constexpr std::int32_t kSecondDefinition = -70;      // a definition while one is in progress in this block
inline constexpr std::int32_t kBadParameterList = -71;
inline constexpr std::int32_t kBreakOutsideLoop = -73;
inline constexpr std::int32_t kReturnOutsideFunction = -74;
inline constexpr std::int32_t kNestingTooDeep = -80;        // more than kMaxNesting levels, or the stack budget
inline constexpr std::int32_t kNameTooLong = -81;           // a name over 127 characters, a function name over 63

}  // namespace GS_ScriptCompile
