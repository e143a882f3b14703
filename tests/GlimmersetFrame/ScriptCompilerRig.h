#pragma once
// A script machine for compiler tests: compileAndRun on writable copies of script texts, with
// the test resolver of ScriptTestObjects.h.

#include "GlimmersetFrame/GS_PScript.h"
#include "GlimmersetFrame/GS_ScriptMachine.h"

#include "tests/support/LogCapture.h"
#include "tests/GlimmersetFrame/ScriptTestObjects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gs::test {

// One reading of a preset text: blocks compile into the same machine in turn.
struct CompilerRig {
    TestKeyWords keyWords;
    std::unique_ptr<GS_MachineCompiler> machine = std::make_unique<GS_MachineCompiler>(&keyWords);

    struct Outcome {
        std::int32_t consumed;
        std::string log;
    };

    // Compiles and runs one block (the text after "<?") starting at `line`.
    Outcome block(std::string text, std::int32_t line = 1, std::int32_t end = 0)
    {
        std::vector<char> writable(text.begin(), text.end());
        writable.push_back(0);
        Outcome outcome{};
        outcome.log = captureLog([&] { outcome.consumed = machine->compileAndRun(writable.data(), line, end); });
        EXPECT_EQ(std::string(writable.data()), text) << "the text must get every character back";
        return outcome;
    }

    const GS_ScriptVariable* variable(const char* name) const { return machine->findVariable(name); }
    float f(const char* name) const
    {
        const GS_ScriptVariable* v = variable(name);
        EXPECT_TRUE(v != nullptr && v->kind == 0) << name;
        return v && v->kind == 0 ? machine->floatVariables[v->slot] : -12345.0f;
    }
    std::int32_t i(const char* name) const
    {
        const GS_ScriptVariable* v = variable(name);
        EXPECT_TRUE(v != nullptr && v->kind == 1) << name;
        return v && v->kind == 1 ? machine->intVariables[v->slot] : -12345;
    }
    std::int32_t element(const char* name, std::int32_t k) const
    {
        const GS_ScriptVariable* v = variable(name);
        EXPECT_TRUE(v != nullptr && v->kind == 3) << name;
        return v && v->kind == 3 ? machine->intArrays[v->slot][k] : -12345;
    }
};

}  // namespace gs::test
