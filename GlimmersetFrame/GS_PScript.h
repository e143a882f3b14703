#pragma once
// The name layer between preset scripts and the engine: the name resolver (KeyWordMan and its
// form ParamKeyWords bound to the parameter manager), the property accessors through which the
// script machine reads and writes module and parameter values, the method accessor contract,
// and the compiler's block scope ExpScope.
//
// Scripts name things with dotted names: a module, then members ("FDN.Feedback",
// "FDN.Feedback.max", "Global.numModules"). A segment ending in "@" stands for an array whose
// subscript the machine hands over at run time ("Osc@.Cutoff" for Osc[i].Cutoff). Names are
// resolved once, when a block compiles; every access at run time resolves the subscripts and
// makes one call into the parameter manager.
//
// Log volume: GS_AnyParamProperty logs "Module '%s' has %d Params, %d is '%s'" on every access
// and family accessors log their subscripts ("ModuleIndex %d!" ...). A script that loops over
// Module@.Parameter@ can use up the log's 100001 messages of a process; the lines stay because
// they are how a preset's script is debugged.
//
// The resolve operations' "ERROR:" messages and "Couldn't find ParameterID" go to the
// framework's log like everything else.
//
// THREADS: the resolver, the accessors and the variable table are used only by the thread
// that reads a preset text (the host's main thread); nothing here takes a lock.

#include "GlimmersetFrame/GS_ScriptMachine.h"

#include <cstdint>

class GS_AudioMan;
class GS_AudioObject;
class GS_ParaMan;
struct GS_parameter;

// The script hooks of a module: a module that offers script members or methods derives from
// this interface as well as from GS_AudioObject. A module without it behaves as the module base
// does (no method accessor, no complex members). [preset reader's thread]
class GS_ScriptHooks {
public:
    // A method accessor for the member segments (the name's segments after the module's), or
    // null. `moduleIndex` is the module's index in the module table.
    virtual GS_AudioObjectMethod* createObjectMethod(const char (*segments)[32], std::int32_t count,
                                                     std::int32_t moduleIndex);
    // Sets a member of complex parameter `number` (within the module); true when it did.
    virtual bool setComplexMember(std::int32_t number, const char (*segments)[32], std::int32_t count, float value);
    // Reads a member of complex parameter `number` into `out`; false leaves `out` unchanged.
    virtual bool readComplexMember(std::int32_t number, const char (*segments)[32], std::int32_t count, float* out);
    // Calls a method of complex parameter `number` with three values; true when it did.
    virtual bool callComplexMethod(std::int32_t number, const char (*segments)[32], std::int32_t count, float a3,
                                   float a1, float a2);

protected:
    ~GS_ScriptHooks() = default;
};

// --- accessors ------------------------------------------------------------------------------

// Base of all accessors. The resolver keeps them in one list through `next`; deleting the
// head deletes the list.
class GSM_ObjectAccessor {
public:
    static constexpr std::int32_t kSegments = 8;

    GSM_ObjectAccessor();
    GSM_ObjectAccessor(const GSM_ObjectAccessor&) = delete;
    GSM_ObjectAccessor& operator=(const GSM_ObjectAccessor&) = delete;
    // Deletes the accessors after it (iteratively). [preset reader's thread]
    virtual ~GSM_ObjectAccessor();

    GSM_ObjectAccessor* next = nullptr;
    std::int16_t subscripts[kSegments] = {};          // written by the machine before every access
    std::int8_t subscriptRegisters[kSegments] = {};   // int register of segment k's subscript, -1 none
    std::int32_t integerResult = 0;                   // 1: the value is an int
    std::int32_t signatureCount = 1;                  // 1 for properties; methods: their count
};

// A readable and writable value. All operations run on the preset reader's thread.
class GSM_ObjectProperty : public GSM_ObjectAccessor {
public:
    // The current value; 0 when the subscripts address nothing.
    virtual std::int32_t getInt() = 0;
    virtual float getFloat() = 0;
    // setFloat((float)value).
    virtual void setInt(std::int32_t value) = 0;
    // Writes where the kind is writable; otherwise does nothing.
    virtual void setFloat(float value) = 0;
};

// Property kinds: the last segment of a parameter name (kind 0 when there is none).
namespace GS_ScriptPropertyKind {
enum : std::int32_t { Value = 0, Type = 1, Id = 2, Min = 3, Max = 4, ModuleId = 5, ModSource = 6 };
}  // namespace GS_ScriptPropertyKind

// "Global.numModules" (kind 0) and "Global.numParameters" (kind 1). Read-only.
class GS_GlobalProperty : public GSM_ObjectProperty {
public:
    GS_GlobalProperty(std::int32_t kind, GS_AudioMan* audioManager);
    std::int32_t getInt() override;
    float getFloat() override;
    void setInt(std::int32_t value) override;
    void setFloat(float value) override;

    std::int32_t kind = 0;
    GS_AudioMan* audioManager = nullptr;
};

// "X.active" (kind 0), "X.id" (1), "X.numParameters" (2) of a module set. Read-only.
class GS_AnyModuleProperty : public GSM_ObjectProperty {
public:
    // `moduleIndices` holds `moduleCount` entries; a single -1 means any module.
    GS_AnyModuleProperty(std::int32_t moduleCount, std::int32_t kind, const std::int32_t* moduleIndices,
                         GS_ParaMan* paraMan);
    std::int32_t getInt() override;
    float getFloat() override;
    void setInt(std::int32_t value) override;
    void setFloat(float value) override;
    // The module subscript 0 addresses, or null.
    virtual GS_AudioObject* resolveModule();

    std::int32_t moduleCount = 0;
    std::int32_t kind = 0;
    std::int32_t moduleIndices[kSegments] = {};
    GS_ParaMan* paraMan = nullptr;
};

// "X.Parameter@" and "X.Parameter@.<kind>": parameter s[1] (from 0) of module s[0].
class GS_AnyParamProperty : public GSM_ObjectProperty {
public:
    GS_AnyParamProperty(std::int32_t moduleCount, std::int32_t kind, const std::int32_t* moduleIndices,
                        GS_ParaMan* paraMan);
    std::int32_t getInt() override;
    float getFloat() override;
    void setInt(std::int32_t value) override;
    void setFloat(float value) override;
    // The record the subscripts address, or null; logs the module and the record.
    virtual GS_parameter* resolveParameter();

    std::int32_t moduleCount = 0;
    std::int32_t kind = 0;
    std::int32_t moduleIndices[kSegments] = {};
    GS_ParaMan* paraMan = nullptr;

private:
    GS_AudioObject* resolveModule();
};

// A family of parameter records in up to three dimensions (modules, first and second member
// numbers), or with `direct` the whole parameter table ("Global.Parameter@").
class GS_ParamProperty : public GSM_ObjectProperty {
public:
    explicit GS_ParamProperty(GS_ParaMan* paraMan);
    std::int32_t getInt() override;
    float getFloat() override;
    void setInt(std::int32_t value) override;
    void setFloat(float value) override;
    // The table index the subscripts address, or -1. Never outside the table, and for a
    // module family never outside the addressed module's own parameters.
    std::int32_t resolveIndex();

    std::int32_t moduleCount = 1;                  // 1 to 8
    std::int32_t firstCount = 0;
    std::int32_t firstStride = 0;                  // in records
    std::int32_t secondCount = 0;
    std::int32_t secondStride = 0;
    std::int32_t direct = 0;
    std::int32_t kind = 0;
    std::int32_t firstRecords[kSegments] = {};     // table index of the first member per module, -1 none
    std::int32_t moduleIndices[kSegments] = {};    // the modules of the set
    GS_ParaMan* paraMan = nullptr;
};

// A method of a module set, made by the first module's createObjectMethod. The machine writes
// the subscripts and the argument cells, then calls getInt or getFloat, which perform the
// method.
class GS_AudioObjectMethod : public GSM_ObjectAccessor {
public:
    static constexpr std::int32_t kMaxArguments = 15;

    // [preset reader's thread]
    virtual std::int32_t getInt(GS_MachineCompiler* machine) = 0;
    virtual float getFloat(GS_MachineCompiler* machine) = 0;

    std::int32_t moduleCount = 0;
    GS_AudioObject* modules[kSegments] = {};
    // The result letter ('F' or 'I'), then one per argument: 'F' float, 'I' int, 'f' / 'i' a
    // whole float or int array (passed as its slot number). signatureCount counts them.
    char signature[16] = {};
    // Argument k (k = 1 .. signatureCount - 1) in cell k - 1: float bits or an int.
    std::uint64_t argumentCells[kMaxArguments] = {};
};

// --- scopes -----------------------------------------------------------------------------------

// A block scope of the compiler. The machine owns the chain through `outer`.
class ExpScope {
public:
    ExpScope(ExpScope* outer, std::int32_t depth, GS_MachineCompiler* machine);
    ExpScope(const ExpScope&) = delete;
    ExpScope& operator=(const ExpScope&) = delete;
    // Does nothing (the machine deletes the chain). [preset reader's thread]
    virtual ~ExpScope();
    virtual bool isOpen();
    // depth + 1; true.
    virtual bool enter();
    // depth - 1; whether the depth before the call was greater than 1.
    virtual bool leave();
    virtual bool hasCount();

    ExpScope* outer = nullptr;
    std::int32_t depth = 0;
    GS_MachineCompiler* machine = nullptr;
    std::int32_t counter = 0;
    bool open = true;
};

// --- the resolver -----------------------------------------------------------------------------

class KeyWordMan {
public:
    static constexpr std::int32_t kSegments = 8;
    static constexpr std::int32_t kSegmentLength = 32;  // 31 characters and a terminator

    KeyWordMan();
    KeyWordMan(const KeyWordMan&) = delete;
    KeyWordMan& operator=(const KeyWordMan&) = delete;
    // Deletes the accessor list and the symbol chain. [preset reader's thread]
    virtual ~KeyWordMan();

    // A built-in row, or a row built in the scratch area for a script function (valid until
    // the next call), or null. [preset reader's thread]
    virtual const GS_ScriptBuiltinRow* findFunction(const char* name);
    // A property accessor (owned by the resolver) or null; none in the base.
    virtual GSM_ObjectProperty* findObject(const char* name);
    // A method accessor (owned by the resolver) or null; none in the base.
    virtual GS_AudioObjectMethod* findObjectMethod(const char* name);
    // Pushes at the head of the accessor list; the resolver owns it.
    virtual void addAccessor(GSM_ObjectAccessor* accessor);
    // Pushes at the head of the symbol chain; the resolver owns it.
    virtual void addSymbol(GS_Symbol* symbol);
    // Deletes every accessor and every symbol ("main" too) and clears the user value.
    virtual void clear();
    virtual std::int32_t getParsePosition() = 0;
    virtual void setParsePosition(std::int32_t position) = 0;
    virtual bool resolveReadable(const char* name, float& out) = 0;
    virtual bool resolveWritable(const char* name, float value) = 0;
    // False in the base.
    virtual bool resolveMethod(const char* name, float a1, float a2, float a3);
    virtual void setUserData(std::uintptr_t value);
    virtual std::uintptr_t getUserData();

    // Splits `name` at "." into segments (at most 8; an eighth dot and later ones restart the
    // eighth segment after a log line). Answers the segment count, or -1 for a null name or
    // a segment longer than 31 characters (refused with a log line). [preset reader's thread]
    std::int32_t splitName(const char* name);

    char segments[kSegments][kSegmentLength] = {};
    GSM_ObjectAccessor* accessors = nullptr;
    std::uintptr_t userData = 0;
    GS_Symbol* symbols = nullptr;
    GS_ScriptBuiltinRow scratchRow = {};
    std::int32_t segmentCount = 0;
};

// The resolver of one parameter manager: created with the manager, holding one symbol "main".
class ParamKeyWords : public KeyWordMan {
public:
    explicit ParamKeyWords(GS_ParaMan* paraMan);

    GSM_ObjectProperty* findObject(const char* name) override;
    GS_AudioObjectMethod* findObjectMethod(const char* name) override;
    std::int32_t getParsePosition() override;
    void setParsePosition(std::int32_t position) override;
    bool resolveReadable(const char* name, float& out) override;
    bool resolveWritable(const char* name, float value) override;
    bool resolveMethod(const char* name, float a1, float a2, float a3) override;

    GS_ParaMan* paraMan = nullptr;

private:
    std::int32_t findModuleSet(bool methods, std::int32_t* indices, bool& anyModule);
    GSM_ObjectProperty* findGlobal(std::int32_t count);
    GSM_ObjectProperty* findFamily(const char* name, std::int32_t count, const std::int32_t* indices,
                                   const char* first, const char* second, std::int32_t kind);
    std::int32_t findParameterOf(std::int32_t module, bool& refused);
};
