// Script names, scopes and property accessors: the resolver bound to the parameter manager,
// the accessors the machine calls at run time, and the machine's variable table.

#include "GlimmersetFrame/GS_PScript.h"

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_ParaManState.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_SharedValue.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

// Turns dotted script names such as "Filter.Cutoff", "B@.Parameter@.min" or "Global.numModules"
// into accessor objects over the parameter manager's record table and module list, which the
// script machine reads and writes through getInt, getFloat, setInt and setFloat once it has filled
// in their subscripts. KeyWordMan::splitName breaks a name into the shared `segments` buffer, and
// every resolve operation overwrites that buffer, so findModuleSet, findGlobal, findFamily and
// findParameterOf must run right after a split of the name they serve. Each accessor created is
// pushed onto one list owned by the keyword manager and freed by clear or its destructor. Script
// writes go through writeValue, which also marks the record as mentioned. The file also holds the
// machine's variable table: variables chained by name length, each bound to a storage slot of its
// kind.
constexpr const char* kPScriptSource = "GlimmersetFrame/GS_PScript";
constexpr int kLineArrayStorage = 9;
// The sample rate the preset reader passes with the values it sets.
constexpr float kReaderSampleRate = 44100.0f;

bool equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }


// The resolve operations' messages, formatted into a line of their own.
template <typename... Args>
void printOut(const char* format, const Args&... args)
{
    char line[512];
    GS_STD::sprintf(line, format, args...);
    GS_STD::printOut(line);
}

// Property names of the last segment of a parameter name; -1 for any other text.
std::int32_t propertyKind(const char* segment)
{
    // The kind returned is the name's position plus one, so "type" gives 1, "min" gives 3 and
    // "modSource" gives 6; the accessors compare these numbers with the GS_ScriptPropertyKind
    // constants.
    static const char* const names[] = {"type", "id", "min", "max", "moduleID", "modSource"};
    for (std::int32_t k = 0; k < 6; ++k)
        if (equal(segment, names[k])) return k + 1;
    return -1;
}

bool endsWithAt(const char* segment)
{
    // An empty segment is never an array name.
    const std::size_t length = std::strlen(segment);
    return length > 0 && segment[length - 1] == '@';
}

// The segment without its trailing "@".
void withoutAt(const char* segment, char (&out)[KeyWordMan::kSegmentLength])
{
    // Only one trailing '@' is removed, so "B@@" becomes "B@".
    GS_STD::sprintf(out, "%s", segment);
    const std::size_t length = std::strlen(out);
    if (length > 0 && out[length - 1] == '@') out[length - 1] = 0;
}

GS_AudioMan* engineOf(GS_ParaMan* paraMan) { return paraMan ? paraMan->audioManager : nullptr; }

GS_AudioObject* moduleAt(GS_ParaMan* paraMan, std::int32_t index)
{
    GS_AudioMan* engine = engineOf(paraMan);
    // Null for a missing manager or engine, and for any index outside 0 to getNumModules() - 1.
    if (!engine || index < 0 || index >= engine->getNumModules()) return nullptr;
    return engine->getModuleByInfoIndex(index);
}

// dynamic_cast yields null both for a null module and for a module that does not derive from
// GS_ScriptHooks, so callers only need to test the result.
GS_ScriptHooks* hooksOf(GS_AudioObject* module) { return dynamic_cast<GS_ScriptHooks*>(module); }

// The record at table index `index`, or null outside the table.
GS_parameter* recordAt(GS_ParaMan* paraMan, std::int32_t index)
{
    // The records form one contiguous array, so a table index is an offset from its first record.
    if (!paraMan || !paraMan->getParameterRecords() || index < 0 || index >= paraMan->getParameterCount())
        return nullptr;
    return paraMan->getParameterRecords() + index;
}

// The values the table gives for a property kind of a record.
std::int32_t recordInt(const GS_parameter& record, std::int32_t kind)
{
    switch (kind) {
    case GS_ScriptPropertyKind::Type: return kindOf(record);
    case GS_ScriptPropertyKind::Id: return record.ParamID;
    case GS_ScriptPropertyKind::ModuleId: return record.moduleID;
    case GS_ScriptPropertyKind::ModSource: {
        constexpr std::uint32_t kDefaults = GS_ParamFlags::markedSourceDefault | GS_ParamFlags::firstListedDefault;
        constexpr std::uint32_t kSelector = GS_ParamFlags::sourceSelector;
        // Masking with all three flags makes the test true only when sourceSelector is set and
        // both default flags are clear: sourceSelector together with markedSourceDefault yields 0.
        const bool selector = (record.flags & (kDefaults | kSelector)) == kSelector;
        return record.type == k_int && selector ? 1 : 0;
    }
    default: return 0;
    }
}

float recordFloat(GS_ParaMan* paraMan, const GS_parameter& record, std::int32_t kind)
{
    switch (kind) {
    // Value is read live through the manager, not from the record's stored fields.
    case GS_ScriptPropertyKind::Value: return paraMan->getParameterValue(record.ParamID, false);
    case GS_ScriptPropertyKind::Min: return record.minValue;
    case GS_ScriptPropertyKind::Max: return record.maxValue;
    // The integer kinds (type, id, module ID, mod source) are reported as floats here.
    default: return static_cast<float>(recordInt(record, kind));
    }
}

std::int32_t recordIntOfKind(GS_ParaMan* paraMan, const GS_parameter& record, std::int32_t kind)
{
    // Float-valued kinds are converted with the machine's own toInt, so integer reads and script
    // arithmetic use the same conversion.
    if (kind == GS_ScriptPropertyKind::Value || kind == GS_ScriptPropertyKind::Min || kind == GS_ScriptPropertyKind::Max)
        return GS_MachineCompiler::toInt(recordFloat(paraMan, record, kind));
    return recordInt(record, kind);
}

// Writes a value through the manager as the preset reader would, and marks the record as
// mentioned so that the reader's defaults pass does not undo the script's write.
void writeValue(GS_ParaMan* paraMan, GS_parameter& record, float value)
{
    gs::clearSharedBits(record.flags, kUnmentioned);
    paraMan->setParameter(record.ParamID, value, true, kReaderSampleRate);
}

bool isComplex(const GS_parameter& record) { return kindOf(record) == k_complex; }

}  // namespace

// --- module hooks: the base behaviour ---------------------------------------------------------

GS_AudioObjectMethod* GS_ScriptHooks::createObjectMethod(const char (*)[32], std::int32_t, std::int32_t)
{
    // Modules without script support of their own create no object methods, so findObjectMethod
    // returns null for them.
    return nullptr;
}
// Each base hook answers false, which resolveWritable and resolveMethod take as not handled and
// report with an error message.
bool GS_ScriptHooks::setComplexMember(std::int32_t, const char (*)[32], std::int32_t, float) { return false; }
bool GS_ScriptHooks::readComplexMember(std::int32_t, const char (*)[32], std::int32_t, float*) { return false; }
bool GS_ScriptHooks::callComplexMethod(std::int32_t, const char (*)[32], std::int32_t, float, float, float)
{
    return false;
}

// --- accessors ---------------------------------------------------------------------------------

GSM_ObjectAccessor::GSM_ObjectAccessor()
{
    std::fill(std::begin(subscriptRegisters), std::end(subscriptRegisters), static_cast<std::int8_t>(-1));
}

GSM_ObjectAccessor::~GSM_ObjectAccessor()
{
    // Iterative, so that a list of many thousands of accessors cannot exhaust the stack.
    GSM_ObjectAccessor* rest = next;
    next = nullptr;
    while (rest) {
        GSM_ObjectAccessor* after = rest->next;
        // Detaching each node before deleting it keeps that node's destructor from walking and
        // deleting the remaining nodes a second time.
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

GS_GlobalProperty::GS_GlobalProperty(std::int32_t propertyKind, GS_AudioMan* engine)
    : kind(propertyKind), audioManager(engine)
{
    // Both global counts are whole numbers, so this accessor is flagged as an integer result.
    integerResult = 1;
}

std::int32_t GS_GlobalProperty::getInt()
{
    if (!audioManager) return 0;
    // findGlobal passes 0 for "numModules" and 1 for "numParameters"; any nonzero kind asks the
    // engine for its parameters of kind 0.
    return kind == 0 ? audioManager->getNumModules() : audioManager->getNumParametersOfKind(0);
}
float GS_GlobalProperty::getFloat() { return static_cast<float>(getInt()); }
// Writes are ignored: the global counts are read-only.
void GS_GlobalProperty::setInt(std::int32_t) {}
void GS_GlobalProperty::setFloat(float) {}

namespace {

// Module subscript s[0] of a module set: the any-module set counts modules from 0; a list
// counts its members from 1, and 0 selects the first as well.
GS_AudioObject* moduleOfSet(GS_ParaMan* paraMan, std::int32_t count, const std::int32_t* indices,
                            std::int32_t subscript)
{
    // Traced: in the any-module set, subscript 3 is module 3. In a list of four members,
    // subscripts 0 and 1 both give indices[0], 4 gives indices[3], and 5 or a negative subscript
    // gives null.
    if (count == 1 && indices[0] == -1) return moduleAt(paraMan, subscript);
    if (subscript < 0 || subscript > count) return nullptr;
    return moduleAt(paraMan, indices[std::max(subscript - 1, 0)]);
}

}  // namespace

GS_AnyModuleProperty::GS_AnyModuleProperty(std::int32_t count, std::int32_t propertyKind,
                                           const std::int32_t* indices, GS_ParaMan* manager)
    : moduleCount(std::clamp(count, 0, kSegments)), kind(propertyKind), paraMan(manager)
{
    std::copy(indices, indices + moduleCount, moduleIndices);
    integerResult = 1;
}

GS_AudioObject* GS_AnyModuleProperty::resolveModule()
{
    // subscripts[0] picks the module as moduleOfSet describes.
    return moduleOfSet(paraMan, moduleCount, moduleIndices, subscripts[0]);
}

std::int32_t GS_AnyModuleProperty::getInt()
{
    GS_AudioObject* module = resolveModule();
    if (!module) {
        // A missing module reads as 0 after the message.
        GS_STD::printf("NO MODULE FOUND! %d\n", subscripts[0]);
        return 0;
    }
    switch (kind) {
    // The kinds follow the mapping in findObject: 0 for "active", 1 for "id", and anything else
    // for "numParameters".
    case 0: return module->isActive(-1) ? 1 : 0;
    case 1: return module->getModuleID();
    default: return module->countParameters(false);
    }
}
float GS_AnyModuleProperty::getFloat() { return static_cast<float>(getInt()); }
void GS_AnyModuleProperty::setInt(std::int32_t) {}
void GS_AnyModuleProperty::setFloat(float) {}

GS_AnyParamProperty::GS_AnyParamProperty(std::int32_t count, std::int32_t propertyKind, const std::int32_t* indices,
                                         GS_ParaMan* manager)
    : moduleCount(std::clamp(count, 0, kSegments)), kind(propertyKind), paraMan(manager)
{
    std::copy(indices, indices + moduleCount, moduleIndices);
    // Value, Min and Max are float results; every other kind is an integer.
    integerResult = (kind == GS_ScriptPropertyKind::Value || kind == GS_ScriptPropertyKind::Min || kind == GS_ScriptPropertyKind::Max) ? 0 : 1;
}

GS_AudioObject* GS_AnyParamProperty::resolveModule()
{
    return moduleOfSet(paraMan, moduleCount, moduleIndices, subscripts[0]);
}

GS_parameter* GS_AnyParamProperty::resolveParameter()
{
    GS_AudioObject* module = resolveModule();
    if (!module) return nullptr;
    // subscripts[1] counts from 0 within the module's own parameters. With a parameter base of 40
    // and 12 parameters, subscript 3 gives table record 43, while 12 or -1 gives null.
    const std::int32_t count = module->countParameters(false);
    const std::int32_t p = subscripts[1];
    if (p < 0 || p >= count) return nullptr;
    const std::int32_t index = module->getParameterBase() + p;
    GS_parameter* record = recordAt(paraMan, index);
    GS_STD::printf("Module '%s' has %d Params, %d is '%s'\n", module->getName(), count, index,
                   record ? record->longName : "");
    return record;
}

std::int32_t GS_AnyParamProperty::getInt()
{
    const GS_parameter* record = resolveParameter();
    // An unresolved subscript reads as 0.
    return record ? recordIntOfKind(paraMan, *record, kind) : 0;
}
float GS_AnyParamProperty::getFloat()
{
    const GS_parameter* record = resolveParameter();
    return record ? recordFloat(paraMan, *record, kind) : 0.0f;
}
// Integer writes go through setFloat, so they pass the same checks.
void GS_AnyParamProperty::setInt(std::int32_t value) { setFloat(static_cast<float>(value)); }
void GS_AnyParamProperty::setFloat(float value)
{
    // Only Value can be written; writes to min, max, type or the other kinds are dropped silently.
    if (kind != GS_ScriptPropertyKind::Value) return;
    GS_parameter* record = resolveParameter();
    // Meters, complex records and hidden or noSnapshot records are never written from this
    // accessor.
    if (!record || kindOf(*record) == k_meter || isComplex(*record)) return;
    if (record->flags & (GS_ParamFlags::hidden | GS_ParamFlags::noSnapshot)) return;
    writeValue(paraMan, *record, value);
}

GS_ParamProperty::GS_ParamProperty(GS_ParaMan* manager) : paraMan(manager)
{
    // -1 marks a slot with no first record and no module: resolveIndex rejects a negative first
    // record, and moduleAt rejects index -1.
    std::fill(std::begin(firstRecords), std::end(firstRecords), -1);
    std::fill(std::begin(moduleIndices), std::end(moduleIndices), -1);
}

std::int32_t GS_ParamProperty::resolveIndex()
{
    const std::int32_t total = paraMan ? paraMan->getParameterCount() : 0;
    // Direct mode is the "Global.Parameter@" table: subscripts[1] is a table index counted from
    // firstRecords[0]. With first record 0, subscript 5 gives record 5 if the table has more than
    // five records.
    if (direct) {
        const std::int32_t s = subscripts[1];
        if (s < 0 || s >= firstCount) return -1;
        const std::int32_t index = firstRecords[0] + s;
        return index >= 0 && index < total ? index : -1;
    }
    // A dimension with fewer than two members ignores its subscript and uses position 0. Otherwise
    // subscripts count from 1, and 0 or below selects the first: subscript 3 gives position 2.
    const auto pick = [](std::int32_t subscript, std::int32_t count, const char* message) {
        if (count < 2) return 0;
        GS_STD::printf(message, subscript - 1);
        return subscript <= 0 ? 0 : subscript - 1;
    };
    const std::int32_t i = pick(subscripts[0], moduleCount, "ModuleIndex %d!\n");
    const std::int32_t j = pick(subscripts[1], firstCount, "ParamIndex %d!\n");
    const std::int32_t k = pick(subscripts[2], secondCount, "SubParamIndex %d!\n");
    // A dimension of count 0 or 1 has the single position 0.
    if (i >= std::max(moduleCount, 1) || j >= std::max(firstCount, 1) || k >= std::max(secondCount, 1)) return -1;
    // firstRecords[i] is negative when module i lacks the family's first member.
    if (i >= kSegments || firstRecords[i] < 0) return -1;
    // The sum is formed in 64 bits so that a large subscript times the stride cannot overflow.
    // Traced: first record 100, j = 2 with stride 4, k = 1 with stride 1 gives 109.
    const std::int64_t index = static_cast<std::int64_t>(firstRecords[i]) +
                               static_cast<std::int64_t>(j) * firstStride + static_cast<std::int64_t>(k) * secondStride;
    if (index < 0 || index >= total) return -1;
    // The strides come from the set's first module: in another module they may run past
    // that module's own parameters, which then address nothing.
    if (GS_AudioObject* module = moduleAt(paraMan, moduleIndices[i])) {
        const std::int32_t base = module->getParameterBase();
        if (index < base || index >= base + module->countParameters(false)) return -1;
    }
    return static_cast<std::int32_t>(index);
}

std::int32_t GS_ParamProperty::getInt()
{
    // An index of -1 gives no record, so the read yields 0.
    const GS_parameter* record = recordAt(paraMan, resolveIndex());
    return record ? recordIntOfKind(paraMan, *record, kind) : 0;
}
float GS_ParamProperty::getFloat()
{
    const GS_parameter* record = recordAt(paraMan, resolveIndex());
    return record ? recordFloat(paraMan, *record, kind) : 0.0f;
}
void GS_ParamProperty::setInt(std::int32_t value) { setFloat(static_cast<float>(value)); }
void GS_ParamProperty::setFloat(float value)
{
    if (kind != GS_ScriptPropertyKind::Value) return;
    GS_parameter* record = recordAt(paraMan, resolveIndex());
    if (!record || kindOf(*record) == k_meter || isComplex(*record)) return;
    // For a target record, the value is clamped to the record's range before conversion. With min
    // -1 and max 500, a value of 600 becomes 500, and that record must be a float with the meta
    // flag or the write is dropped. A result of -1 skips the check.
    if (record->type == k_target) {
        // The value names another parameter, which must be a meta float; -1 means none.
        const float limited = value <= record->minValue ? record->minValue : std::min(value, record->maxValue);
        const std::int32_t target = GS_MachineCompiler::toInt(limited);
        if (target != -1) {
            const GS_parameter* aimed = recordAt(paraMan, target);
            if (!aimed || aimed->type != k_float || !(aimed->flags & GS_ParamFlags::meta)) return;
        }
    }
    constexpr std::uint32_t kNotScriptable =
        GS_ParamFlags::presetOnly | GS_ParamFlags::notInSnapshot | GS_ParamFlags::noSnapshot | GS_ParamFlags::hidden;
    // Any of these flags, or bit 0x10 of moreFlags, drops the write silently.
    if ((record->flags & kNotScriptable) || (record->moreFlags & 0x10u)) return;
    GS_STD::printf("setting Parameter %d (%s) to %.2f\n", record->ParamID, record->longName, value);
    writeValue(paraMan, *record, value);
}

// --- scopes ------------------------------------------------------------------------------------

ExpScope::ExpScope(ExpScope* outerScope, std::int32_t startDepth, GS_MachineCompiler* owner)
    : outer(outerScope), depth(startDepth), machine(owner)
{
}
ExpScope::~ExpScope() = default;
bool ExpScope::isOpen() { return open; }
bool ExpScope::enter()
{
    // enter always succeeds.
    ++depth;
    return true;
}
// Reports whether the depth was above 1 before the decrement: from depth 2 it returns true and
// leaves 1, and the next call returns false and leaves 0.
bool ExpScope::leave() { return depth-- > 1; }
bool ExpScope::hasCount() { return counter != 0; }

// --- KeyWordMan --------------------------------------------------------------------------------

KeyWordMan::KeyWordMan() = default;

KeyWordMan::~KeyWordMan()
{
    // Deleting the head accessor frees the whole list through the accessor destructor's loop.
    delete accessors;
    delete symbols;
}

const GS_ScriptBuiltinRow* KeyWordMan::findFunction(const char* name)
{
    if (!name) return nullptr;
    GS_STD::printf("searching function '%s'\n", name);
    // Builtins are searched before symbols, so a symbol can never hide a builtin of the same name.
    for (std::int32_t k = 0; k < kScriptBuiltinCount; ++k)
        if (equal(ScriptBuiltinTable[k].name, name)) return &ScriptBuiltinTable[k];
    for (GS_Symbol* symbol = symbols; symbol; symbol = symbol->next) {
        if (!equal(symbol->name, name)) continue;
        GS_STD::printf("found Symbol '%s'\n", name);
        // A symbol match is answered through the single scratchRow, so the row returned for one
        // symbol is overwritten by the next symbol lookup. The signature copy is cut to the row's
        // size and terminated.
        scratchRow = {};
        GS_STD::sprintf(scratchRow.name, "%s", symbol->name);
        std::memcpy(scratchRow.signature, symbol->signature, sizeof scratchRow.signature);
        scratchRow.signature[sizeof scratchRow.signature - 1] = 0;
        scratchRow.count = symbol->count;
        scratchRow.routine = GS_ScriptJSR;
        scratchRow.operand.symbol = symbol;
        return &scratchRow;
    }
    GS_STD::printf("Not found... returning NULL\n");
    return nullptr;
}

// The base manager resolves no objects or methods; ParamKeyWords defines its own versions.
GSM_ObjectProperty* KeyWordMan::findObject(const char*) { return nullptr; }
GS_AudioObjectMethod* KeyWordMan::findObjectMethod(const char*) { return nullptr; }

void KeyWordMan::addAccessor(GSM_ObjectAccessor* accessor)
{
    if (!accessor) return;
    // Accessors are pushed at the front; the list owns them from here on.
    accessor->next = accessors;
    accessors = accessor;
}

void KeyWordMan::addSymbol(GS_Symbol* symbol)
{
    if (!symbol) return;
    // Pushed at the front, so findFunction finds the most recently added symbol of a name first.
    symbol->next = symbols;
    symbols = symbol;
}

void KeyWordMan::clear()
{
    // Frees every accessor and symbol. Any accessor or symbol handed out earlier must not be used
    // after this call.
    delete accessors;
    accessors = nullptr;
    delete symbols;
    symbols = nullptr;
    userData = 0;
}

// The base manager handles no method calls.
bool KeyWordMan::resolveMethod(const char*, float, float, float) { return false; }
void KeyWordMan::setUserData(std::uintptr_t value) { userData = value; }
std::uintptr_t KeyWordMan::getUserData() { return userData; }

std::int32_t KeyWordMan::splitName(const char* name)
{
    // Clearing first makes every unused segment an empty string, which is what later comparisons
    // against segments[1] and segments[2] see.
    std::memset(segments, 0, sizeof segments);
    segmentCount = 0;
    if (!name) return -1;
    std::int32_t segment = 0;
    std::int32_t length = 0;
    for (const char* c = name; *c; ++c) {
        if (*c == '.') {
            // Beyond kSegments - 1 dots, each further dot clears the last segment and restarts it,
            // so that segment keeps only the text after the final dot.
            if (segment + 1 >= kSegments) {
                GS_STD::printf("Eeeek, more than 7 dots in an Object. That doesn't work here/n");
                std::memset(segments[kSegments - 1], 0, kSegmentLength);
            } else {
                ++segment;
            }
            length = 0;
            continue;
        }
        // Each segment holds at most kSegmentLength - 1 characters, which keeps room for its
        // terminator. A longer segment clears all segments and fails with -1.
        if (length >= kSegmentLength - 1) {
            GS_STD::printf("ERROR: name segment longer than %d characters in '%s'\n", kSegmentLength - 1, name);
            std::memset(segments, 0, sizeof segments);
            return -1;
        }
        segments[segment][length++] = *c;
    }
    // "A.B" gives 2; an empty name gives one empty segment, and consecutive dots give empty
    // segments between them.
    segmentCount = segment + 1;
    return segmentCount;
}

// --- ParamKeyWords -----------------------------------------------------------------------------

ParamKeyWords::ParamKeyWords(GS_ParaMan* manager) : paraMan(manager)
{
    // Every ParamKeyWords starts with a symbol named "main"; clear removes it along with the rest.
    auto* mainSymbol = new GS_Symbol();
    GS_STD::sprintf(mainSymbol->name, "%s", "main");
    addSymbol(mainSymbol);
}

// Without a manager the parse position reads as 0 and writes are ignored.
std::int32_t ParamKeyWords::getParsePosition() { return paraMan ? paraMan->getParsePosition() : 0; }
void ParamKeyWords::setParsePosition(std::int32_t position)
{
    if (paraMan) paraMan->setParsePosition(position);
}

// The module set named by segment 0: an array "B@" (members B1 ... B8, "Module@" the any-module
// set unless `methods`) or one module. Answers the member count (0 when nothing was found).
std::int32_t ParamKeyWords::findModuleSet(bool methods, std::int32_t* indices, bool& anyModule)
{
    anyModule = false;
    const char* s0 = segments[0];
    if (!endsWithAt(s0)) {
        // A name without '@' is one module; m < 0 means none was found.
        const std::int32_t m = paraMan->findModule(s0);
        if (m < 0) return 0;
        indices[0] = m;
        return 1;
    }
    GS_STD::printf("found Object Array: %s\n", s0);
    // Method lookups skip the any-module set, so for them "Module@" is searched as members
    // Module1, Module2 and so on.
    if (!methods && equal(s0, "Module@")) {
        anyModule = true;
        indices[0] = -1;
        return 1;
    }
    char base[kSegmentLength];
    withoutAt(s0, base);
    std::int32_t count = 0;
    // Members are collected until the first missing one: with B1 and B2 present and B3 absent the
    // count is 2, even if B4 exists. The loop stops at kSegments members, and a module index below
    // 1 counts as missing.
    for (std::int32_t k = 1; k <= kSegments; ++k) {
        char member[48];
        GS_STD::sprintf(member, "%s%d", base, k);
        const std::int32_t m = paraMan->findModule(member);
        if (m < 1) break;
        indices[count++] = m;
    }
    return count;
}

// "Global.numModules", "Global.numParameters" and "Global.Parameter@[.kind]".
GSM_ObjectProperty* ParamKeyWords::findGlobal(std::int32_t count)
{
    GSM_ObjectProperty* property = nullptr;
    const char* s1 = segments[1];
    // findObject sends only "numModules", "numParameters" and "Parameter@" here, so the else
    // branch serves "Parameter@".
    if (equal(s1, "numModules") || equal(s1, "numParameters")) {
        property = new GS_GlobalProperty(equal(s1, "numModules") ? 0 : 1, engineOf(paraMan));
    } else {
        std::int32_t kind = GS_ScriptPropertyKind::Value;
        if (count == 3) {
            kind = propertyKind(segments[2]);
            if (kind < 0) return nullptr;
        }
        // The table spans every record, starting at record 0 with stride 1, and is indexed through
        // subscripts[1] in resolveIndex's direct mode.
        auto* table = new GS_ParamProperty(paraMan);
        table->direct = 1;
        table->kind = kind;
        table->firstCount = paraMan->getParameterCount();
        table->firstStride = 1;
        table->firstRecords[0] = 0;
        const GS_parameter* first = recordAt(paraMan, 0);
        const bool intKind = kind != GS_ScriptPropertyKind::Value && kind != GS_ScriptPropertyKind::Min && kind != GS_ScriptPropertyKind::Max;
        const bool intRecord = first && (first->type == k_int || first->type == k_target);
        // Value always gives a float result. The integer kinds always give integers, and Min or
        // Max give integers only when the first table record is an int or target. For example,
        // "Global.Parameter@.min" is an integer when record 0 is an int.
        table->integerResult = (intKind || (kind != GS_ScriptPropertyKind::Value && intRecord)) ? 1 : 0;
        property = table;
    }
    // The accessor list owns the new property.
    addAccessor(property);
    return property;
}

// A parameter family (one-part name `first`, or the two-part name `first`, `second`) in the
// modules `indices`; `name` is the whole dotted name.
GSM_ObjectProperty* ParamKeyWords::findFamily(const char* name, std::int32_t count, const std::int32_t* indices,
                                              const char* first, const char* second, std::int32_t kind)
{
    const std::int32_t m0 = indices[0];
    std::int32_t firstCount = 0;
    std::int32_t firstStride = 0;
    std::int32_t secondCount = 0;
    std::int32_t secondStride = 0;
    std::int32_t firstIndex = -1;
    char firstName[128] = {};

    // Members numbered 1, 2, ... (a result below 1 is missing; at most 256): their count and
    // the stride from member 1 to member 2.
    const auto numbered = [&](auto&& nameOf, std::int32_t& stride) {
        std::int32_t found = 0;
        std::int32_t index1 = -1;
        stride = 0;
        for (std::int32_t k = 1; k <= 256; ++k) {
            char member[128];
            nameOf(member, k);
            const std::int32_t index = paraMan->findParameterInModule(m0, member);
            if (index < 1) break;
            if (k == 1) index1 = index;
            if (k == 2) stride = index - index1;
            ++found;
        }
        return found;
    };

    if (!second) {
        if (!endsWithAt(first)) {
            // A plain name is a family of one member.
            firstIndex = paraMan->findParameterInModule(m0, first);
            if (firstIndex < 0) return nullptr;
            firstCount = 1;
            GS_STD::sprintf(firstName, "%s", first);
        } else {
            GS_STD::printf("found Object Param Array: %s\n", first);
            char base[kSegmentLength];
            withoutAt(first, base);
            // "Osc@" probes "Osc1", "Osc2" and so on, and the first member "Osc1" anchors the
            // family.
            firstCount = numbered([&](char* out, std::int32_t k) { GS_STD::sprintf(out, 128, "%s%d", base, k); }, firstStride);
            GS_STD::sprintf(firstName, "%s1", base);
        }
    } else {
        GS_STD::printf("%s must be subparametized\n", name);
        char a[kSegmentLength];
        char c[kSegmentLength];
        withoutAt(first, a);
        withoutAt(second, c);
        const bool arrayA = endsWithAt(first);
        const bool arrayC = endsWithAt(second);
        if (arrayA && arrayC) {
            // With both parts arrays, the first dimension runs over "A<k> C1" and the second over
            // "A1 C<k>", each from its own probe.
            firstCount = numbered([&](char* out, std::int32_t k) { GS_STD::sprintf(out, 128, "%s%d %s1", a, k, c); }, firstStride);
            secondCount = numbered([&](char* out, std::int32_t k) { GS_STD::sprintf(out, 128, "%s1 %s%d", a, c, k); }, secondStride);
            GS_STD::sprintf(firstName, "%s1 %s1", a, c);
        } else if (arrayA) {
            firstCount = numbered([&](char* out, std::int32_t k) { GS_STD::sprintf(out, 128, "%s%d %s", a, k, c); }, firstStride);
            GS_STD::sprintf(firstName, "%s1 %s", a, c);
        } else if (arrayC) {
            // With only the second part an array, the first dimension has one member, and only if
            // "A C1" exists.
            GS_STD::sprintf(firstName, "%s %s1", a, c);
            firstCount = paraMan->findParameterInModule(m0, firstName) >= 0 ? 1 : 0;
            secondCount = numbered([&](char* out, std::int32_t k) { GS_STD::sprintf(out, 128, "%s %s%d", a, c, k); }, secondStride);
        } else {
            GS_STD::sprintf(firstName, "%s %s", a, c);
            firstCount = paraMan->findParameterInModule(m0, firstName) >= 0 ? 1 : 0;
        }
        if (firstCount == 0) return nullptr;
    }
    if (firstCount == 0) return nullptr;
    // Array families find their first record by the first member's name.
    if (firstIndex < 0) firstIndex = paraMan->findParameterInModule(m0, firstName);
    if (firstIndex < 0) return nullptr;

    GS_STD::printf("found %d x %s, striding %d [%d x %d], in %d * %s\n", firstCount, firstName, firstStride, secondCount,
                   secondStride, count, segments[0]);
    auto* family = new GS_ParamProperty(paraMan);
    family->moduleCount = count;
    family->firstCount = firstCount;
    family->firstStride = firstStride;
    family->secondCount = secondCount;
    family->secondStride = secondStride;
    family->kind = kind;
    // Each further module finds the family by the first member's name; a module without it gets
    // -1, which resolveIndex rejects. The strides are taken from the first module only.
    for (std::int32_t k = 0; k < count; ++k) {
        family->moduleIndices[k] = indices[k];
        family->firstRecords[k] = k == 0 ? firstIndex : paraMan->findParameterInModule(indices[k], firstName);
    }
    const GS_parameter* record = recordAt(paraMan, firstIndex);
    const bool intKind = kind == GS_ScriptPropertyKind::Type || kind == GS_ScriptPropertyKind::Id ||
                         kind == GS_ScriptPropertyKind::ModuleId || kind == GS_ScriptPropertyKind::ModSource;
    // Unlike findGlobal, Value is also an integer result here when the first record is an int or
    // target.
    family->integerResult = (intKind || (record && (record->type == k_int || record->type == k_target))) ? 1 : 0;
    addAccessor(family);
    return family;
}

GSM_ObjectProperty* ParamKeyWords::findObject(const char* name)
{
    const std::int32_t n = splitName(name);
    if (n < 0 || !paraMan) return nullptr;
    std::int32_t indices[kSegments] = {};
    bool anyModule = false;
    const std::int32_t count = findModuleSet(false, indices, anyModule);
    // "Global" is special only with a recognised second segment. Otherwise it is looked up as an
    // ordinary module, and if no module has that name the count is 0 and the result null.
    if (!endsWithAt(segments[0]) && equal(segments[0], "Global") && n >= 2 &&
        (equal(segments[1], "numModules") || equal(segments[1], "numParameters") || equal(segments[1], "Parameter@")))
        return findGlobal(n);
    if (count == 0) return nullptr;

    if (n == 4) GS_STD::printf("woah, numStrings == 4\n");
    else if (n != 2) GS_STD::printf("woah, numStrings = %d\n", n);

    const char* s1 = segments[1];
    // Two-segment module properties take the kinds GS_AnyModuleProperty::getInt switches on: 0 for
    // active, 1 for id, 2 for the parameter count.
    if (n == 2 && (equal(s1, "active") || equal(s1, "id") || equal(s1, "numParameters"))) {
        const std::int32_t kind = equal(s1, "active") ? 0 : equal(s1, "id") ? 1 : 2;
        auto* property = new GS_AnyModuleProperty(count, kind, indices, paraMan);
        addAccessor(property);
        return property;
    }
    if (equal(s1, "Parameter@")) {
        std::int32_t kind = GS_ScriptPropertyKind::Value;
        if (n == 3) {
            kind = propertyKind(segments[2]);
            if (kind < 0) return nullptr;
        } else if (n == 4) {
            GS_STD::printf("Cannot directly access parameters of Module[] or Parameter[]/n");
            return nullptr;
        } else if (n != 2) {
            return nullptr;
        }
        auto* property = new GS_AnyParamProperty(count, kind, indices, paraMan);
        addAccessor(property);
        return property;
    }
    // The any-module set supports only the properties above.
    if (anyModule) {
        if (n == 3 && propertyKind(segments[2]) < 0) GS_STD::printf("Cannot directly access parameters of Module[]/n");
        return nullptr;
    }
    if (n == 2) return findFamily(name, count, indices, s1, nullptr, GS_ScriptPropertyKind::Value);
    // With three segments, a property name as the last part ("Filter.Cutoff.max") gives a one-part
    // family of that kind; any other last part forms a two-part family ("Env.Attack@.Time") read
    // as Value.
    if (n == 3) {
        const std::int32_t kind = propertyKind(segments[2]);
        if (kind >= 0) return findFamily(name, count, indices, s1, nullptr, kind);
        return findFamily(name, count, indices, s1, segments[2], GS_ScriptPropertyKind::Value);
    }
    if (n == 4) {
        // Four segments are a two-part family followed by a property name; anything else resolves
        // to null.
        const std::int32_t kind = propertyKind(segments[3]);
        if (kind >= 0) return findFamily(name, count, indices, s1, segments[2], kind);
    }
    return nullptr;
}

GS_AudioObjectMethod* ParamKeyWords::findObjectMethod(const char* name)
{
    const std::int32_t n = splitName(name);
    if (n < 2 || !paraMan) return nullptr;
    std::int32_t indices[kSegments] = {};
    bool anyModule = false;
    const std::int32_t count = findModuleSet(true, indices, anyModule);
    if (count == 0) return nullptr;
    GS_ScriptHooks* hooks = hooksOf(moduleAt(paraMan, indices[0]));
    // The first module's hooks build the method from segments 1 onward, counted as n - 1 segments.
    // Every module of the set is then attached, and a module that cannot be found is stored as
    // null.
    GS_AudioObjectMethod* method = hooks ? hooks->createObjectMethod(segments + 1, n - 1, indices[0]) : nullptr;
    if (!method) return nullptr;
    for (std::int32_t k = 0; k < count; ++k) {
        GS_AudioObject* module = moduleAt(paraMan, indices[k]);
        GS_STD::printf("Adding to GS_AudioObjectMethod: '%s'\n", module ? module->getName() : "");
        method->modules[k] = module;
    }
    method->moduleCount = count;
    // As a subclass of GSM_ObjectAccessor, the method joins the accessor list, which owns it.
    addAccessor(method);
    return method;
}

// The parameter a resolve operation names in module `module` (segment 1): "Parameter<n>" is
// table index n; anything else a parameter of the module. -1 when not found; `refused` is
// set for "Parameter0".
std::int32_t ParamKeyWords::findParameterOf(std::int32_t module, bool& refused)
{
    refused = false;
    const char* s1 = segments[1];
    constexpr std::size_t prefix = sizeof("Parameter") - 1;
    // Traced: "Parameter12" gives table index 12 if the table has more than 12 records, and -1
    // otherwise. Trailing text after the digits is ignored, so "Parameter12x" also gives 12.
    // "Parameterx" and "Parameter-3" fall through to a lookup by name within the module.
    if (std::strncmp(s1, "Parameter", prefix) == 0 && s1[prefix] != 0) {
        const char* digits = s1 + prefix;
        std::int32_t n = 0;
        const auto [end, error] = std::from_chars(digits, digits + std::strlen(digits), n);
        if (error == std::errc() && end != digits) {
            if (n == 0) {
                refused = true;
                return -1;
            }
            // The numeric form addresses the whole table and is not checked against the module.
            if (n > 0) return n < paraMan->getParameterCount() ? n : -1;
        }
    }
    return paraMan->findParameterInModule(module, s1);
}

bool ParamKeyWords::resolveReadable(const char* name, float& out)
{
    const std::int32_t n = splitName(name);
    if (n < 0 || !paraMan) return false;
    const std::int32_t m = paraMan->findModule(segments[0]);
    if (m >= 0) {
        GS_AudioObject* module = moduleAt(paraMan, m);
        // "id" answers the module's index in the list, not getModuleID.
        if (equal(segments[1], "id")) {
            out = static_cast<float>(m);
            return true;
        }
        if (equal(segments[1], "NumParameters")) {
            out = module ? static_cast<float>(module->countParameters(false)) : 0.0f;
            return true;
        }
        bool refused = false;
        const std::int32_t p = findParameterOf(m, refused);
        if (refused) return false;
        // Index 0 is never read. A missing parameter prints a message and falls through to the
        // "Modulator" check and the default below.
        GS_parameter* record = p >= 1 ? recordAt(paraMan, p) : nullptr;
        if (!record) {
            printOut("Couldn't find ParameterID");
        } else {
            const std::int32_t type = kindOf(*record);
            GS_ScriptHooks* hooks = hooksOf(module);
            // Two segments read the value of a plain type. A complex record asks the hooks,
            // leaving out unchanged if they do not answer, and any other type reads 0; all three
            // cases report success.
            if (n == 2) {
                if (type == k_int || type == k_float || type == k_xy || type == k_target) {
                    out = paraMan->getParameterValue(p, false);
                } else if (type == k_complex) {
                    if (hooks) hooks->readComplexMember(static_cast<std::int32_t>(record->number), segments, n, &out);
                } else {
                    out = 0.0f;
                }
                return true;
            }
            const char* s2 = segments[2];
            if (equal(s2, "id")) {
                out = static_cast<float>(p);
                return true;
            }
            // "type" is answered directly only for non-complex records, so complex records pass
            // their third segment to the hooks instead.
            if (equal(s2, "type") && type != k_complex) {
                out = static_cast<float>(type);
                return true;
            }
            if (type == k_complex) {
                if (hooks && hooks->readComplexMember(static_cast<std::int32_t>(record->number), segments, n, &out))
                    return true;
            } else if (equal(s2, "min")) {
                out = record->minValue;
                return true;
            } else if (equal(s2, "max")) {
                out = record->maxValue;
                return true;
            } else if (equal(s2, "isModSource")) {
                constexpr std::uint32_t kSelector = GS_ParamFlags::sourceSelector;
                // This test masks only firstListedDefault and sourceSelector, unlike the ModSource
                // kind in recordInt, which also masks markedSourceDefault.
                out = (record->flags & (GS_ParamFlags::firstListedDefault | kSelector)) == kSelector ? 1.0f : 0.0f;
                return true;
            }
        }
    }
    if (equal(segments[0], "Modulator")) {
        const std::int32_t entries = paraMan->getModulationSourceCount();
        if (equal(segments[1], "count")) {
            // The count reported is one less than the entries, never below 0.
            out = static_cast<float>(std::max(entries - 1, 0));
            return true;
        }
        const GS_ModSourceName* names = paraMan->getModulationSourceNames();
        if (n == 2 && names) {
            for (std::int32_t k = 0; k < entries; ++k) {
                // Names are compared within the fixed size of each name field, and the match's
                // position is the answer.
                if (std::strncmp(names[k].name, segments[1], sizeof names[k].name) == 0) {
                    out = static_cast<float>(k);
                    return true;
                }
            }
        }
        printOut("ERROR: No Modulator with that name: %s\n", segments[1]);
        return false;
    }
    // Any other name reads as 1 and reports success.
    out = 1.0f;
    return true;
}

bool ParamKeyWords::resolveWritable(const char* name, float value)
{
    const std::int32_t n = splitName(name);
    if (n < 0 || !paraMan) return false;
    const std::int32_t m = paraMan->findModule(segments[0]);
    // An unknown module writes nothing but still reports success.
    if (m < 0) return true;
    bool refused = false;
    const std::int32_t p = findParameterOf(m, refused);
    if (refused) return false;
    // As in resolveReadable, index 0 is never written, and a missing parameter is reported but
    // counts as success.
    GS_parameter* record = p >= 1 ? recordAt(paraMan, p) : nullptr;
    if (!record) {
        printOut("ERROR: Can't find writable Parameter %s in Module %s\n", segments[1], segments[0]);
        return true;
    }
    const std::int32_t type = kindOf(*record);
    if (n == 2) {
        // Int records are first converted with the machine's toInt, so 2.7 is stored as whatever
        // toInt gives for it.
        if (type == k_int) value = static_cast<float>(GS_MachineCompiler::toInt(value));
        if (type == k_int || type == k_float || type == k_xy || type == k_target) {
            writeValue(paraMan, *record, value);
            return true;
        }
        printOut("ERROR: Can't write numerical value to  %s.%s\n", segments[0], segments[1]);
        return false;
    }
    GS_ScriptHooks* hooks = hooksOf(moduleAt(paraMan, m));
    // A complex member is written by the module's hook; on success only the mentioned mark is set
    // here, because the hook has already stored the value.
    if (type == k_complex && hooks &&
        hooks->setComplexMember(static_cast<std::int32_t>(record->number), segments, n, value)) {
        gs::clearSharedBits(record->flags, kUnmentioned);
        return true;
    }
    // An unhandled member write is reported but still returns true.
    printOut("ERROR: Can't write to %s.%s.%s\n", segments[0], segments[1], segments[2]);
    return true;
}

bool ParamKeyWords::resolveMethod(const char* name, float a1, float a2, float a3)
{
    const std::int32_t n = splitName(name);
    if (n < 3 || !paraMan) return false;
    const std::int32_t m = paraMan->findModule(segments[0]);
    if (m < 0) return false;
    // Methods are found by name only; the "Parameter<n>" form of findParameterOf is not accepted
    // here.
    const std::int32_t p = paraMan->findParameterInModule(m, segments[1]);
    GS_parameter* record = p >= 1 ? recordAt(paraMan, p) : nullptr;
    if (!record) {
        printOut("ERROR: Can't find method for %s in Module %s\n", segments[1], segments[0]);
        return false;
    }
    GS_ScriptHooks* hooks = hooksOf(moduleAt(paraMan, m));
    // The hook receives the arguments in the order a3, a1, a2.
    if (kindOf(*record) == k_complex && hooks &&
        hooks->callComplexMethod(static_cast<std::int32_t>(record->number), segments, n, a3, a1, a2)) {
        gs::clearSharedBits(record->flags, kUnmentioned);
        return true;
    }
    printOut("ERROR: No method for %s.%s.%s\n", segments[0], segments[1], segments[2]);
    printOut("ERROR: No method for %s.%s\n", segments[0], segments[1]);
    return false;
}

// --- the variable table -------------------------------------------------------------------------

GS_ScriptVariable* GS_MachineCompiler::findVariable(const char* name) const noexcept
{
    if (!name) return nullptr;
    const std::size_t length = std::strlen(name);
    // Names of 1 to 31 characters are kept in the chain for their length: "gain" lives in
    // variables[3].
    if (length == 0 || length > 31) return nullptr;
    for (GS_ScriptVariable* variable = variables[length - 1]; variable; variable = variable->next)
        if (std::strcmp(variable->name, name) == 0) return variable;
    return nullptr;
}

void GS_MachineCompiler::retireVariables(std::int32_t level) noexcept
{
    // Every variable at `level` is unlinked from its chain and pushed onto retiredVariables, not
    // freed. Unlinking through a pointer to the link keeps the order of the remaining variables.
    for (GS_ScriptVariable*& chain : variables) {
        GS_ScriptVariable** link = &chain;
        while (*link) {
            GS_ScriptVariable* variable = *link;
            if (variable->level == level) {
                *link = variable->next;
                variable->next = retiredVariables;
                retiredVariables = variable;
            } else {
                link = &variable->next;
            }
        }
    }
}

GS_ScriptVariable* GS_MachineCompiler::declareVariable(const char* name, std::int32_t type, std::int32_t count,
                                                       std::int32_t key)
{
    if (!name || !*name) return nullptr;
    const std::size_t length = std::strlen(name);
    if (length > 31) {
        GS_STD::printf("ERROR can't create variable %s: names have at most 31 characters\n", name);
        return nullptr;
    }
    // Length is at most 31 here, so the chain index runs from 0 to 30.
    const std::int32_t chain = static_cast<std::int32_t>(std::min<std::size_t>(length - 1, 31));
    // Kinds are 0 float, 1 int, 2 float array and 3 int array: type 1 with count 16 gives kind 3.
    const std::int32_t kind = count > 0 ? type + 2 : type;

    // Redeclaring with the same kind, count and key returns the existing variable; any difference
    // fails. This check runs before the type is validated.
    for (GS_ScriptVariable* variable = variables[chain]; variable; variable = variable->next) {
        if (std::strcmp(variable->name, name) != 0) continue;
        if (variable->kind == kind && variable->count == count && variable->key == key) return variable;
        GS_STD::printf("ERROR can't redeclare variable %s\n", name);
        return nullptr;
    }
    if (type < 0 || kind < 0 || kind >= 4) {
        GS_STD::printf("ERROR can't create variable %s of type %d\n", name, kind);
        return nullptr;
    }

    // Slots are handed out in order for each kind and never reused, so a kind that runs out stays
    // full.
    const std::int32_t slot = slotsUsed[kind];
    switch (kind) {
    case 0:
    case 1:
        if (slot >= kScalarSlots) {
            GS_STD::printf(kind == 0 ? "OUT OF MEMORY ERROR: can't create float %s\n"
                                     : "OUT OF MEMORY ERROR: can't create int %s\n",
                           name);
            return nullptr;
        }
        if (kind == 0) floatVariables[slot] = 0.0f;
        else intVariables[slot] = 0;
        break;
    default: {
        const bool isFloat = kind == 2;
        if (slot >= kArraySlots) {
            GS_STD::printf(isFloat ? "OUT OF MEMORY ERROR: can't create float array %s\n"
                                   : "OUT OF MEMORY ERROR: can't create int array %s\n",
                           name);
            return nullptr;
        }
        // Arrays longer than limits.arrayElements are refused before any memory is taken.
        if (count > limits.arrayElements) {
            GS_STD::printf(isFloat ? "OUT OF MEMORY ERROR: can't create float array %s[ %d ]\n"
                                   : "OUT OF MEMORY ERROR: can't create int array %s[ %d ]\n",
                           name, count);
            return nullptr;
        }
        // Both element types take 4 bytes, so count * 4 bytes covers either; the allocation is
        // recorded under this file's source name and tag.
        void* storage = GS_MemoryRecord::allocate(static_cast<std::uint64_t>(count) * 4u, kPScriptSource, kLineArrayStorage);
        if (!storage) {
            GS_STD::printf(isFloat ? "OUT OF MEMORY ERROR: can't create float array %s[ %d ]\n"
                                   : "OUT OF MEMORY ERROR: can't create int array %s[ %d ]\n",
                           name, count);
            return nullptr;
        }
        // The array is zeroed, so array elements start at 0 like scalars.
        std::memset(storage, 0, static_cast<std::size_t>(count) * 4u);
        if (isFloat) {
            floatArrays[slot] = static_cast<float*>(storage);
            floatArrayLengths[slot] = count;
        } else {
            intArrays[slot] = static_cast<std::int32_t*>(storage);
            intArrayLengths[slot] = count;
        }
        break;
    }
    }

    // The braces zero the record, so copying only the name's characters still leaves it
    // terminated. Level starts at 0, and the variable goes to the front of its chain.
    auto* variable = new GS_ScriptVariable{};
    std::memcpy(variable->name, name, length);
    variable->slot = slot;
    variable->kind = kind;
    variable->count = count;
    variable->key = key;
    variable->level = 0;
    variable->next = variables[chain];
    variables[chain] = variable;
    // The slot count advances only once the variable exists, so a failed declaration consumes no
    // slot.
    ++slotsUsed[kind];
    return variable;
}
