#pragma once
// The script machine of preset texts: instruction set, code and record layouts, and the
// machine object GS_MachineCompiler that compiles (GS_MachineCompiler.cpp), writes lines
// (GS_ScriptLineWriter.cpp), declares variables (GS_PScript.cpp) and runs
// (GS_ScriptMachine.cpp).
//
// A preset text may carry small programs between "<?" and "?>". One machine belongs to one
// reading of a text: every block of the text compiles into the same code array and runs on the
// same variables, and the reader deletes the machine when the text is done.
//
// Threaded code: every instruction record carries the routine that executes it (its handler).
// A handler executes the instruction at InstructionPointer and answers the index of the next
// instruction, or kEndChain to end the chain. A small trampoline (runChain) calls the next
// handler at once, so a chain costs one indirect call per instruction and never grows the
// native stack per instruction, whatever the optimiser does. A chain ends at "end of line",
// "RTS", a marker or a missing handler; the block driver counts chains (at most 100001 per
// block). A chain that never reaches an end of line (for(;;){}) is stopped by a second
// counter of backward branches kept per chain.
//
// Limits that keep outside input from crashing a host: integer division and remainder by
// zero give 0 (one log line per block); float-to-int conversions saturate (NaN gives 0);
// script-function calls nest at most kMaxCallDepth deep (fewer when kStackBudget is spent)
// and save their registers in a fixed save area inside the machine (a call that does not fit
// is refused); the code array refuses instructions once full (writeError = kErrorCodeFull);
// register numbers above 255 make the line writer refuse the line (writeError = -35 or -36).
//
// THREADS: a machine is used only by the thread that reads the preset text (the host's main
// thread); nothing here takes a lock. The "rand" generator is process-wide and unlocked.

#include <cstddef>
#include <cstdint>

class GS_MachineCompiler;
class KeyWordMan;
class ExpScope;
class GSM_ObjectProperty;
class GS_AudioObjectMethod;
class GS_Symbol;
struct GS_ScriptVariable;

// A handler: executes the instruction at machine.InstructionPointer and answers the index of
// the next instruction to run, or kEndChain when the chain ends there (InstructionPointer then
// still names the instruction that ended it). Built-in function routines have the same form.
// [preset reader's thread]
using GS_ScriptHandler = std::int32_t (*)(GS_MachineCompiler& machine);

// --- instruction set ----------------------------------------------------------------------

// Rows of ScriptOpcodeTable. Operators with a right operand come in four rows (left type,
// right type): float-float, int-int, float-int, int-float; the compiler adds 1 for an int
// left operand and 2 more when the right operand's type differs. Unary operators come in two
// rows, float then int.
namespace GS_ScriptOp {
enum : std::int32_t {
    EndOfLine = 0,      // "end of line": ends the chain; operand.value = source line
    Stop = 1,           // "stop": the last record of a block, written with a null handler
    Nop = 2,
    Jump = 3,           // "Jump"
    Branch = 4,         // "branch": operand.offset relative to its own index
    BranchTrue = 5,     // int register regA != 0
    BranchFalse = 6,    // int register regA == 0
    JSR = 7,
    RTS = 8,            // ends the chain; marks the end of a function body
    LoadF = 9,          // register regA := variable in slot operand.slot
    LoadI = 10,
    LoadFIndexed = 11,  // regA := element (int register regB) of array operand.slot
    LoadIIndexed = 12,
    LoadConstF = 13,    // regA := operand.f
    LoadConstI = 14,    // regA := operand.i
    LoadObjF = 15,      // regA := operand.property->getFloat() after the subscripts
    LoadObjI = 16,
    StoreF = 17,
    StoreI = 18,
    StoreFIndexed = 19,
    StoreIIndexed = 20,
    StoreObjF = 21,
    StoreObjI = 22,
    ResultMarker = 23,     // "ix->ix(result)": compiler marker, ends the chain if run
    ArgumentMarker = 24,   // "ix->ix(result(ix))"
    PreIncF = 25,          // "++f", "++i"
    PreDecF = 27,          // "--f", "--i"
    NegF = 29,             // "-f", "-i"
    NotF = 31,             // "!f", "!i"
    ComplementF = 33,      // "~f", "~i"
    ArrayAddressF = 35,    // "&f[0]->ix", "&i[0]->ix": never emitted
    MoveFF = 37,           // "f<-f", "i<-i", "f<-i", "i<-f": regA := regB
    Mul = 41,
    Div = 45,
    Mod = 49,
    Add = 53,
    Sub = 57,
    ShiftLeft = 61,
    ShiftRight = 65,
    Less = 69,
    LessEqual = 73,
    Greater = 77,
    GreaterEqual = 81,
    Equal = 85,
    NotEqual = 89,
    BitAnd = 93,
    BitXor = 97,
    BitOr = 101,
    LogicalAnd = 105,
    LogicalOr = 109,
    Conditional = 113,     // "f ? f": never emitted
    ConditionalElse = 117, // "f : f": never emitted
    PostIncF = 121,        // "f ++", "i ++"
    PostDecF = 123,        // "f --", "i --"
    Assign = 125,          // "f = f" ...: the moves of 37-40
    AddAssign = 129,
    SubAssign = 133,
    MulAssign = 137,
    DivAssign = 141,
    ModAssign = 145,
    AndAssign = 149,
    OrAssign = 153,
    XorAssign = 157,
    ShiftLeftAssign = 161,
    ShiftRightAssign = 165,
    CallF = 169,        // "f()": handler = the built-in's routine or the JSR routine
    CallI = 170,        // "i()"
    CallObjF = 171,     // "f callObj()": operand.method
    CallObjI = 172,     // "i callObj()"
    Done = 173,         // compiler marker for a consumed entry; never emitted
    RowCount = 174,
};
}  // namespace GS_ScriptOp

// Row kinds of ScriptOpcodeTable.
namespace GS_ScriptOpKind {
enum : std::int32_t {
    Control = 0,        // no operand is read
    Value = 1,          // the operand is read
    Store = 2,          // the operand only receives a value
    CompoundStore = 3,  // read, combine, store back
    Increment = 4,      // read, change, store back
};
}  // namespace GS_ScriptOpKind

// Operand kinds of instructions (listing and the compiler's fix-ups only) and of PreCode
// entries. Bit 0 is the type class (0 float, 1 int) for kinds 0 to 9 and 14 to 15.
namespace GS_ScriptKind {
enum : std::uint8_t {
    FloatVariable = 0,
    IntVariable = 1,
    FloatElement = 2,
    IntElement = 3,
    FloatArray = 4,      // a whole array; its value is its array slot number (an int)
    IntArray = 5,
    FloatConstant = 6,
    IntConstant = 7,
    FloatProperty = 8,
    IntProperty = 9,
    FloatMethod = 10,
    IntMethod = 11,
    FloatCall = 12,
    IntCall = 13,
    FloatResult = 14,    // already computed into its register
    IntResult = 15,
    Control = 16,        // end of line, jumps, branches, return
    Prefix = 17,         // placeholder of a prefix operator
    StringScalar = 18,   // declared "string": never valid as an operand
    StringArray = 20,
    Break = 25,          // instruction: a "break" branch not yet resolved; PreCode: empty entry
    Empty = 25,
};
}  // namespace GS_ScriptKind

// The 8-byte operand of an instruction or the value of a PreCode entry.
union GS_ScriptOperand {
    std::int32_t i;                   // int constant, variable or array slot, jump offset, line number
    float f;                          // float constant
    GSM_ObjectProperty* property;     // "Load Obj", "Store Obj"
    GS_AudioObjectMethod* method;     // "callObj()"
    GS_Symbol* symbol;                // "JSR" and script-function calls
    GS_ScriptVariable* variable;      // PreCode entries of kinds 0 to 5
    std::uint64_t bits;
};
static_assert(sizeof(GS_ScriptOperand) == 8);

// One compiled instruction.
struct GS_ScriptInstruction {
    std::uint8_t kind;      // GS_ScriptKind
    std::uint8_t regB;      // right operand, index register, first int argument register
    std::uint8_t regA;      // destination and left operand, first float argument register
    std::uint8_t opcode;    // a row of ScriptOpcodeTable
    GS_ScriptOperand operand;
    GS_ScriptHandler handler;
};
static_assert(sizeof(GS_ScriptInstruction) == 24);

// One row of ScriptOpcodeTable.
struct GS_ScriptOpcodeRow {
    std::int32_t opcode;        // equal to the row index; -1 ends the table
    std::int32_t kind;          // GS_ScriptOpKind
    std::int32_t twoOperand;    // 1: the right operand's type selects the variant
    std::int32_t precedence;    // 0 finished, 1 postfix, 2 control, 3 load/store/call, 4 prefix,
                                // 5 multiplicative, 6 additive, 7 shift, 8 comparison,
                                // 9 bitwise, 10 logical, 11 conditional, 12 assignment,
                                // 13 result markers
    GS_ScriptHandler handler;
    char name[32];
};
static_assert(sizeof(GS_ScriptOpcodeRow) == 56);

// 174 rows (opcode 0 to 173) and a closing row with opcode -1.
extern const GS_ScriptOpcodeRow ScriptOpcodeTable[GS_ScriptOp::RowCount + 1];

// One built-in function (and the resolver's scratch row for a script function).
struct GS_ScriptBuiltinRow {
    char name[32];
    char signature[16];          // result letter, then one per argument: 'F' float, 'I' int
    std::int32_t count;          // letters in the signature, the result included
    GS_ScriptHandler routine;    // the built-in's routine, or the JSR routine
    GS_ScriptOperand operand;    // 0 for built-ins; the GS_Symbol for a script function
};
static_assert(sizeof(GS_ScriptBuiltinRow) == 72);

// 17 rows ("abs" ... "paramTest") and a closing row named "!". All built-ins return a float:
// float arguments sit in consecutive float registers from regA, int arguments in consecutive
// int registers from regB, the result replaces float register regA.
inline constexpr std::int32_t kScriptBuiltinCount = 17;
extern const GS_ScriptBuiltinRow ScriptBuiltinTable[kScriptBuiltinCount + 1];

// The routine that script-function calls carry as their handler (also opcode 7's handler).
std::int32_t GS_ScriptJSR(GS_MachineCompiler& machine);

// The process-wide generator behind "rand" (also the reverb buttons' generator): one step of
// s += 0x3336A4C3; t = (t ^ 0x0008C52F) + s, answered as a float in [0, 1) made of the low 23
// bits of t. [preset reader's thread; unlocked]
float GS_ScriptRandomUnit() noexcept;
// The raw 32-bit word t of one step of the same generator. [unlocked]
std::uint32_t GS_ScriptRandomWord() noexcept;
// Back to s = t = 0, for tests. [test thread]
void GS_ScriptRandomReset() noexcept;

// --- compiler records -----------------------------------------------------------------------

// One entry of the compiler's line buffer: an operand and the operator that follows it.
struct GS_PreCodeEntry {
    std::uint8_t kind;           // GS_ScriptKind
    std::uint8_t indexRegister;  // int register of an array element's subscript (kinds 2, 3)
    std::uint8_t reg;            // the register that holds, or will hold, the operand's value
    std::uint8_t opcode;         // the operator that follows (a ScriptOpcodeTable row)
    GS_ScriptOperand value;      // constant, variable record or property accessor
    GS_ScriptOperand spare;      // carried along when an entry is copied
};
static_assert(sizeof(GS_PreCodeEntry) == 24);

// One requested result of a line (a list ends with RegisterType -2).
struct GS_ScriptResult {
    std::int32_t RegisterType;   // 0 float, 1 int, 2 whole float array, 3 whole int array,
                                 // -1 the type class of the first operand, -2 end of list
    std::int32_t Register;       // filled by the line writer
};
static_assert(sizeof(GS_ScriptResult) == 8);

// One script variable in the machine's variable table.
struct GS_ScriptVariable {
    char name[32];               // 1 to 31 characters, zero-padded
    std::int32_t slot;           // index into the storage of its kind
    std::int32_t kind;           // 0 float, 1 int, 2 float array, 3 int array
    std::int32_t count;          // element count of an array, 0 or less for a scalar
    std::int32_t key;            // compared on redeclaration (the compiler passes 0)
    std::int32_t level;          // scope level of the declaration (set by the compiler)
    GS_ScriptVariable* next;     // next record of the same chain
};
static_assert(sizeof(GS_ScriptVariable) == 64);

// A script function. Owned by the resolver's symbol chain; destroying one destroys the
// symbols after it.
class GS_Symbol {
public:
    GS_Symbol() = default;
    GS_Symbol(const GS_Symbol&) = delete;
    GS_Symbol& operator=(const GS_Symbol&) = delete;
    // Deletes the rest of the chain (iteratively: a chain of thousands of symbols must not
    // recurse). [preset reader's thread]
    virtual ~GS_Symbol();

    std::int32_t entry = 0;              // index of the function's first instruction
    char name[64] = {};                  // at most 63 characters
    std::int32_t count = 0;              // signature letters, the result included
    char signature[16] = {};             // result letter, then 'F', 'I' or 'C' per parameter
    GS_ScriptVariable* parameters[16] = {};  // position k (1..15): parameter of letter k
    GS_Symbol* next = nullptr;
};
static_assert(sizeof(GS_Symbol) == 232);

// --- the machine ----------------------------------------------------------------------------

class GS_MachineCompiler {
public:
    static constexpr std::int32_t kVariableChains = 32;
    static constexpr std::int32_t kScalarSlots = 256;
    static constexpr std::int32_t kArraySlots = 16;
    static constexpr std::int32_t kCodeCapacity = 32768;
    static constexpr std::int32_t kRegisters = 256;
    static constexpr std::int32_t kPreCodeEntries = 128;   // one statement: indexes 0 to 127
    static constexpr std::int32_t kPreCodeCapacity = 136;  // room for the entry that trips -34
    static constexpr std::int32_t kChainLimit = 100000;
    // Backward branches one chain may take before it is stopped (loops without an end of line).
    static constexpr std::int32_t kBackwardBranchLimit = 100000;
    // Nested script-function calls; each runs its chains on the native stack.
    static constexpr std::int32_t kMaxCallDepth = 256;
    // Elements one declared array may have; larger arrays would let a preset exhaust the
    // host's memory.
    static constexpr std::int32_t kMaxArrayElements = 1 << 20;

    // The run guards every machine of the process applies: chains per block, backward branches
    // per chain, elements per array. The defaults are the constants above; only a test harness
    // lowers them (a fuzzer, so that one input runs in milliseconds rather than up to the
    // product's limits). A machine takes the values current when it is made. Values below 1
    // give 1. [any thread; set it before the machines that should see it are made]
    struct RunLimits {
        std::int32_t chains = kChainLimit;
        std::int32_t backwardBranches = kBackwardBranchLimit;
        std::int32_t arrayElements = kMaxArrayElements;
    };
    static void setRunLimits(const RunLimits& limits) noexcept;
    static RunLimits runLimits() noexcept;
    // Native stack one compile and run (compileAndRun, runBlock) may use for the compiler's
    // nesting and the nested script-function calls: beyond it the compiler refuses the nesting
    // and a call returns at once, each with a log line. Frames differ many times between
    // builds (a sanitizer build's are far larger), so depth counts alone cannot keep a thread's
    // stack (8 MiB for a host's main thread, often 1 to 2 MiB for others) from overflowing.
    static constexpr std::uintptr_t kStackBudget = 1024 * 1024;
    // 32-bit words of the register save area of script-function calls.
    static constexpr std::int32_t kSaveAreaWords = 16384;
    // Two records at the end of the code array stay free for a block's "end of line" and "stop".
    static constexpr std::int32_t kBlockTrailer = 2;
    // writeError values (compile error codes the compiler returns).
    static constexpr std::int32_t kErrorIntRegisters = -35;
    static constexpr std::int32_t kErrorFloatRegisters = -36;
    static constexpr std::int32_t kErrorCodeFull = -40;
    // A chain ended (handler result).
    static constexpr std::int32_t kEndChain = -1;

    // A zeroed machine bound to `keyWords` (not owned) with a fresh global scope (depth 1).
    // Large (about 800 KB): always allocate it with new. [preset reader's thread]
    explicit GS_MachineCompiler(KeyWordMan* keyWords);
    // Deletes every remaining scope, every variable record and the arrays' storage.
    // [preset reader's thread]
    ~GS_MachineCompiler();
    GS_MachineCompiler(const GS_MachineCompiler&) = delete;
    GS_MachineCompiler& operator=(const GS_MachineCompiler&) = delete;

    // A machine is too large for the allocator's pools: a fresh one is mapped and faulted in
    // page by page, which costs far more than reading most preset texts. The block of the last
    // machine deleted is kept for the next one made (one per process, handed over by an atomic
    // exchange, so machines may be made and deleted on any thread); under AddressSanitizer the
    // kept block stays poisoned, so that a use after delete is still found. [any thread]
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    // --- compiler (GS_MachineCompiler.cpp) ---
    // Compiles one block (the characters after "<?") starting at source line `line`, up to
    // `endPosition` when it is not 0, and runs it when it compiled cleanly. Answers the
    // characters consumed including "?>". The text must be writable. [preset reader's thread]
    std::int32_t compileAndRun(char* text, std::int32_t line, std::int32_t endPosition);

    // --- line writer (GS_ScriptLineWriter.cpp) ---
    // Turns PreCode[start .. PrePointer] into instructions; places the requested results
    // (a list ended by RegisterType -2, or null). Afterwards PrePointer = start and f_ix/i_ix
    // are their values at entry plus the registers reserved for the results. A line that
    // would need a register above 255 or overflow the code array sets writeError.
    // [preset reader's thread]
    void writeLine(std::int32_t start, GS_ScriptResult* results);

    // --- variables (GS_PScript.cpp) ---
    // Declares a variable: type 0 float, 1 int (others refused); count > 0 makes an array of
    // that many elements. Answers the record (the existing one for an identical
    // redeclaration) or null after a log line. Names of 32 characters or more are refused.
    // [preset reader's thread]
    GS_ScriptVariable* declareVariable(const char* name, std::int32_t type, std::int32_t count, std::int32_t key);
    // The visible variable named `name`, or null. [preset reader's thread]
    GS_ScriptVariable* findVariable(const char* name) const noexcept;
    // Moves every visible variable declared at `level` to the retired chain (end of a block).
    // [preset reader's thread]
    void retireVariables(std::int32_t level) noexcept;

    // --- code and running (GS_ScriptMachine.cpp) ---
    // Appends one instruction at InstructionPointer with the table row's handler, or null
    // (writeError = kErrorCodeFull) when only the block trailer's room is left.
    // [preset reader's thread]
    GS_ScriptInstruction* emit(std::int32_t opcode, std::uint8_t kind, std::uint8_t regA, std::uint8_t regB,
                               GS_ScriptOperand operand);
    // Appends the block's "end of line" (operand: `line`) and its "stop" (no handler); the
    // room is always there. InstructionPointer is left at the "stop". [preset reader's thread]
    void appendBlockEnd(std::int32_t line);
    // Runs the instructions from `first` up to (not including) the "stop" at
    // InstructionPointer, then leaves InstructionPointer there. [preset reader's thread]
    void runBlock(std::int32_t first);
    // Runs one chain starting at InstructionPointer (whose handler must not be null).
    // [preset reader's thread]
    void runChain();
    // Writes the subscripts of an accessor (property or method) from its subscript registers.
    // [preset reader's thread]
    void applySubscripts(std::int16_t* subscripts, const std::int8_t* subscriptRegisters) noexcept;
    // A float-to-int conversion that truncates toward zero and saturates (NaN gives 0).
    static std::int32_t toInt(float value) noexcept;
    // Logs an integer division or remainder by zero, once per block.
    void noteDivisionByZero() noexcept;
    // Stops the run: the block driver and every running call stop at their next check.
    void stopRun() noexcept;
    // Whether the caller's frame lies more than kStackBudget below the stack mark of the
    // compile or run in progress (false when none is). [preset reader's thread]
    bool stackBudgetSpent() const noexcept;

    // Marks where a compile or run begins to use the native stack; an inner mark (runBlock
    // inside compileAndRun) keeps the outer one. [preset reader's thread]
    class StackMark {
    public:
        explicit StackMark(GS_MachineCompiler& machine) noexcept;
        ~StackMark();
        StackMark(const StackMark&) = delete;
        StackMark& operator=(const StackMark&) = delete;

    private:
        GS_MachineCompiler& machine;
        std::uintptr_t outer;
    };

    // --- runtime fields, in order ---
    KeyWordMan* keyWords = nullptr;                 // the name resolver; not owned
    ExpScope* scope = nullptr;                      // current scope; the chain is owned
    std::int32_t scopeLevel = 0;                    // the compiler's block nesting counter
    GS_ScriptVariable* variables[kVariableChains] = {};  // chain = min(name length - 1, 31)
    GS_ScriptVariable* retiredVariables = nullptr;
    float floatVariables[kScalarSlots] = {};
    std::int32_t intVariables[kScalarSlots] = {};
    float* floatArrays[kArraySlots] = {};           // GS_MemoryRecord storage
    std::int32_t* intArrays[kArraySlots] = {};
    std::int32_t floatArrayLengths[kArraySlots] = {};
    std::int32_t intArrayLengths[kArraySlots] = {};
    std::int32_t slotsUsed[4] = {};                 // float, int, float array, int array
    std::int32_t InstructionPointer = 0;            // compiling: next free record; running: current
    std::int32_t chainCounter = 0;
    GS_ScriptInstruction code[kCodeCapacity] = {};
    float floatRegisters[kRegisters] = {};
    std::int32_t intRegisters[kRegisters] = {};

    // --- compiler state ---
    std::int32_t f_ix = 0;                          // next free float register
    std::int32_t i_ix = 0;                          // next free int register
    GS_PreCodeEntry PreCode[kPreCodeCapacity] = {};
    std::int32_t PrePointer = 0;
    std::int32_t readPosition = 0;
    std::int32_t lineNumber = 0;
    bool inFunction = false;
    bool inLoop = false;
    std::int32_t argumentCount = 0;
    GS_Symbol* functionBeingDefined = nullptr;      // owned by the resolver once added
    std::int32_t writeError = 0;                    // 0, or the compile error a line ran into

    // --- run guards ---
    const RunLimits limits = runLimits();           // taken when the machine is made
    std::uintptr_t stackMark = 0;                   // 0 while no compile or run is in progress
    std::int32_t callDepth = 0;
    std::int32_t saveTop = 0;                       // used words of saveArea
    bool stopped = false;                           // a guard fired: stop at the next check
    bool divisionLogged = false;
    std::uint32_t saveArea[kSaveAreaWords] = {};
};
