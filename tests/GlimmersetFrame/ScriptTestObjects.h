#pragma once
// Test objects for the script compiler: a resolver that knows a few objects and methods
// instead of an engine. Used by the compiler tests and the fuzz target (no GoogleTest here).
//
// Objects of the test resolver:
//   "Obj.f"       a float property (a cell the test reads and writes)
//   "Obj.i"       an int property
//   "Osc@.Cutoff" a float property whose value is 100 + the first subscript; writes record
//                 the subscript and the value
//   "Obj.sum"     a method "FFI": answers its float argument plus its int argument
//   "Obj.count"   a method "I" without arguments: answers 42
//   "Obj.size"    a method "Ifi": answers the two array slot numbers, 100 * first + second
//   "Obj.bad"     a method "FX" with a letter no call can pass
// Every other name goes to a resolver without an engine, which splits it and finds nothing.

#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_ScriptMachine.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace gs::test {

class CellProperty : public GSM_ObjectProperty {
public:
    CellProperty(float* cell, bool isInt) : cell(cell) { integerResult = isInt ? 1 : 0; }
    // Saturating, as the machine converts (a script can store any float in the cell).
    std::int32_t getInt() override { return GS_MachineCompiler::toInt(*cell); }
    float getFloat() override { return *cell; }
    void setInt(std::int32_t value) override { setFloat(static_cast<float>(value)); }
    void setFloat(float value) override { *cell = value; }

    float* cell;
};

struct SubscriptWrite {
    std::int32_t subscript;
    float value;
};

class FamilyProperty : public GSM_ObjectProperty {
public:
    explicit FamilyProperty(std::vector<SubscriptWrite>* writes) : writes(writes) {}
    std::int32_t getInt() override { return static_cast<std::int32_t>(getFloat()); }
    float getFloat() override { return 100.0f + subscripts[0]; }
    void setInt(std::int32_t value) override { setFloat(static_cast<float>(value)); }
    void setFloat(float value) override { writes->push_back({subscripts[0], value}); }

    std::vector<SubscriptWrite>* writes;
};

class TestMethod : public GS_AudioObjectMethod {
public:
    explicit TestMethod(const char* letters)
    {
        std::strncpy(signature, letters, sizeof signature);
        signatureCount = static_cast<std::int32_t>(std::strlen(letters));
    }
    std::int32_t getInt(GS_MachineCompiler*) override
    {
        if (std::strcmp(signature, "I") == 0) return 42;
        return static_cast<std::int32_t>(100 * argumentCells[0] + argumentCells[1]);
    }
    float getFloat(GS_MachineCompiler*) override
    {
        float value = 0.0f;
        std::memcpy(&value, &argumentCells[0], sizeof value);
        return value + static_cast<float>(static_cast<std::int32_t>(argumentCells[1]));
    }
};

class TestKeyWords : public KeyWordMan {
public:
    GSM_ObjectProperty* findObject(const char* name) override
    {
        GSM_ObjectProperty* property = nullptr;
        if (std::strcmp(name, "Obj.f") == 0) property = new CellProperty(&floatCell, false);
        else if (std::strcmp(name, "Obj.i") == 0) property = new CellProperty(&intCell, true);
        else if (std::strcmp(name, "Osc@.Cutoff") == 0) property = new FamilyProperty(&familyWrites);
        if (!property) return withoutEngine.findObject(name);
        addAccessor(property);
        return property;
    }
    GS_AudioObjectMethod* findObjectMethod(const char* name) override
    {
        const char* letters = nullptr;
        if (std::strcmp(name, "Obj.sum") == 0) letters = "FFI";
        else if (std::strcmp(name, "Obj.count") == 0) letters = "I";
        else if (std::strcmp(name, "Obj.size") == 0) letters = "Ifi";
        else if (std::strcmp(name, "Obj.bad") == 0) letters = "FX";
        if (!letters) return withoutEngine.findObjectMethod(name);
        auto* method = new TestMethod(letters);
        addAccessor(method);
        return method;
    }
    std::int32_t getParsePosition() override { return 0; }
    void setParsePosition(std::int32_t) override {}
    bool resolveReadable(const char*, float& out) override
    {
        out = 0.0f;
        return false;
    }
    bool resolveWritable(const char*, float) override { return false; }

    ParamKeyWords withoutEngine{nullptr};
    float floatCell = 0.0f;
    float intCell = 0.0f;
    std::vector<SubscriptWrite> familyWrites;
};

}  // namespace gs::test
