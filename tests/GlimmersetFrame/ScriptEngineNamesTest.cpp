// Script names against an engaged product engine: dotted names resolved by ParamKeyWords and
// the accessors' reads and writes, with two test modules "Osc1" and "Osc2" beside "FDN".

#include "GlimmersetFrame/GS_PScript.h"

#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "tests/support/LogCapture.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "ScriptAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::intOperand;
using gs::test::ScriptMachineRig;

struct OscRow {
    const char* name;
    std::int32_t type;
    float minimum, maximum, defaultValue;
    std::uint32_t flags = 0;
};

// Osc1 has three taps in the middle of its list; Osc2 has two, at the end of its list, so a
// stride taken from Osc1 runs past Osc2's last parameter. Osc1's "Aim" names another
// parameter, which must be a float with the meta flag ("Cutoff").
const std::vector<OscRow> kOsc1 = {
    {"Cutoff", k_float, 0, 100, 10, 0x8}, {"Tap1", k_float, 0, 1, 0.1f}, {"Tap2", k_float, 0, 1, 0.2f},
    {"Tap3", k_float, 0, 1, 0.3f},   {"Env1 Atk", k_float, 0, 10, 1}, {"Env1 Rel", k_float, 0, 10, 2},
    {"Env2 Atk", k_float, 0, 10, 3}, {"Env2 Rel", k_float, 0, 10, 4}, {"Level", k_meter, 0, 1, 0},
    {"Table", k_complex, 0, 16, 0},  {"Shape", k_int, 0, 3, 2},        {"Aim", k_target, -1, 10000, -1},
};
const std::vector<OscRow> kOsc2 = {
    {"Cutoff", k_float, 0, 100, 20}, {"Level", k_meter, 0, 1, 0}, {"Tap1", k_float, 0, 1, 0.5f},
    {"Tap2", k_float, 0, 1, 0.6f},
};

// "mix"(float, int) of a module set: argument 1 times argument 2 plus the module subscript
// plus 100 per module of the set.
class MixMethod : public GS_AudioObjectMethod {
public:
    MixMethod()
    {
        signatureCount = 3;
        std::strcpy(signature, "FFI");
    }
    float getFloat(GS_MachineCompiler*) override
    {
        float x;
        const std::uint32_t bits = static_cast<std::uint32_t>(argumentCells[0]);
        std::memcpy(&x, &bits, sizeof x);
        return x * static_cast<float>(static_cast<std::int32_t>(argumentCells[1])) + subscripts[0] +
               100.0f * moduleCount;
    }
    std::int32_t getInt(GS_MachineCompiler* machine) override { return static_cast<std::int32_t>(getFloat(machine)); }
};

class OscModule : public GS_AudioObject, public GS_ScriptHooks {
public:
    OscModule(GS_AudioMan* engine, const char* moduleName, const std::vector<OscRow>& rows)
        : GS_AudioObject(engine, moduleName), records(rows.size()), values(rows.size())
    {
        parameterCount = static_cast<std::int32_t>(rows.size());
        for (std::size_t n = 0; n < rows.size(); ++n) {
            const OscRow& row = rows[n];
            initParamInfo(&records[n], row.name, row.name, row.type, "", row.minimum, row.maximum, row.defaultValue);
            records[n].flags |= row.flags;
            if (row.type == k_int) values[n].i = static_cast<std::int32_t>(row.defaultValue);
            else values[n].f = row.defaultValue;
        }
    }
    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return 0; }
    GS_parameter* getParameterInfo(std::int32_t n) override
    {
        return n >= 0 && n < parameterCount ? &records[static_cast<std::size_t>(n)] : nullptr;
    }
    void* getParameterValuePointer(std::int32_t n) override
    {
        if (n < 0 || n >= parameterCount) return nullptr;
        return records[static_cast<std::size_t>(n)].type == k_complex ? static_cast<void*>(table)
                                                                       : &values[static_cast<std::size_t>(n)];
    }

    GS_AudioObjectMethod* createObjectMethod(const char (*segments)[32], std::int32_t count, std::int32_t) override
    {
        return count == 1 && std::strcmp(segments[0], "mix") == 0 ? new MixMethod() : nullptr;
    }
    bool readComplexMember(std::int32_t, const char (*segments)[32], std::int32_t count, float* out) override
    {
        if (count != 3 || std::strcmp(segments[2], "size") != 0) return false;
        *out = 16.0f;
        return true;
    }
    bool setComplexMember(std::int32_t, const char (*segments)[32], std::int32_t count, float value) override
    {
        if (count != 3 || std::strcmp(segments[2], "gain") != 0) return false;
        gain = value;
        return true;
    }

    union Value {
        float f;
        std::int32_t i;
    };
    std::vector<GS_parameter> records;
    std::vector<Value> values;
    std::uint8_t table[16] = {};
    float gain = 0.0f;
};

class ScriptTestEngine : public Quorivane_AudioMan {
public:
    ScriptTestEngine() : Quorivane_AudioMan(kQuorivanePluginID) {}
    void createModules() override
    {
        Quorivane_AudioMan::createModules();
        addModule(new OscModule(this, "Osc1: Osc1", kOsc1));
        addModule(new OscModule(this, "Osc2: Osc2", kOsc2));
    }
};

class ScriptEngineNames : public testing::Test {
protected:
    void SetUp() override
    {
        captureLog([&] {
            engine = std::make_unique<ScriptTestEngine>();
            engine->setHostName("Test");
            engine->setPluginAPI("VST3");
            engine->engage();
        });
        paraMan = engine->getParaMan();
        ASSERT_NE(paraMan, nullptr);
        keyWords = std::make_unique<ParamKeyWords>(paraMan);
    }
    void TearDown() override
    {
        keyWords.reset();
        captureLog([&] { engine.reset(); });
    }

    GSM_ObjectProperty* find(const char* name)
    {
        GSM_ObjectProperty* property = nullptr;
        lastLog = captureLog([&] { property = keyWords->findObject(name); });
        return property;
    }
    std::int32_t index(const char* module, const char* parameter)
    {
        return paraMan->findParameterInModule(paraMan->findModule(module), parameter);
    }
    float value(const char* module, const char* parameter)
    {
        return paraMan->getParameterValue(index(module, parameter), false);
    }
    GS_parameter& record(std::int32_t i) { return paraMan->getParameterRecords()[i]; }
    void subscripts(GSM_ObjectAccessor* accessor, std::int16_t s0, std::int16_t s1 = 0, std::int16_t s2 = 0)
    {
        accessor->subscripts[0] = s0;
        accessor->subscripts[1] = s1;
        accessor->subscripts[2] = s2;
    }

    std::unique_ptr<ScriptTestEngine> engine;
    GS_ParaMan* paraMan = nullptr;
    std::unique_ptr<ParamKeyWords> keyWords;
    std::string lastLog;
};

// Guards each property kind of one parameter and whether it loads as an int.
TEST_F(ScriptEngineNames, PropertiesOfOneParameter)
{
    const std::int32_t feedback = index("FDN", "Feedback");
    ASSERT_GE(feedback, 0);
    const GS_parameter& fb = record(feedback);
    struct Case {
        const char* name;
        float expected;
        std::int32_t integerResult;
    };
    const Case cases[] = {
        {"FDN.Feedback", 50, 0},
        {"FDN.Feedback.max", 100, 0},
        {"FDN.Feedback.min", 0, 0},
        {"FDN.Feedback.id", static_cast<float>(fb.ParamID), 1},
        {"FDN.Feedback.type", 1, 1},
        {"FDN.Feedback.moduleID", static_cast<float>(fb.moduleID), 1},
        {"FDN.Feedback.modSource", 0, 1},
        {"FDN.Frequency_kHz", 20, 0},
        {"Osc1.Shape", 2, 1},
    };
    for (const Case& c : cases) {
        GSM_ObjectProperty* property = find(c.name);
        ASSERT_NE(property, nullptr) << c.name;
        EXPECT_EQ(property->getFloat(), c.expected) << c.name;
        EXPECT_EQ(property->integerResult, c.integerResult) << c.name;
    }
    EXPECT_EQ(fb.moduleID, paraMan->findModule("FDN"));
}

TEST_F(ScriptEngineNames, WritingAParameterSetsItAndMarksItMentioned)
{
    GSM_ObjectProperty* property = find("FDN.Feedback");
    ASSERT_NE(property, nullptr);
    GS_parameter& fb = record(index("FDN", "Feedback"));
    fb.flags |= GS_ParamFlags::stateMark;
    const std::string log = captureLog([&] { property->setFloat(75.0f); });
    EXPECT_EQ(log, "setting Parameter " + std::to_string(fb.ParamID) + " (Feedback) to 75.00\n");
    EXPECT_EQ(value("FDN", "Feedback"), 75.0f);
    EXPECT_EQ(fb.flags & GS_ParamFlags::stateMark, 0u);

    GSM_ObjectProperty* swing = find("Core.Swing");
    ASSERT_NE(swing, nullptr);
    captureLog([&] { swing->setFloat(25.0f); });
    EXPECT_EQ(value("Core", "Swing"), 25.0f);
}

// Guards the writes that must have no effect.
TEST_F(ScriptEngineNames, WritesThatDoNothing)
{
    struct Case {
        const char* name;
        const char* module;
        const char* parameter;
    };
    const Case cases[] = {
        {"FDN.Frequency_kHz", "FDN", "Frequency kHz"},   // flag 0x100
        {"FDN.Feedback.max", "FDN", "Feedback"},        // a property kind other than the value
        {"Osc1.Level", "Osc1", "Level"},                // a meter
    };
    for (const Case& c : cases) {
        GSM_ObjectProperty* property = find(c.name);
        ASSERT_NE(property, nullptr) << c.name;
        const float before = value(c.module, c.parameter);
        const std::string log = captureLog([&] { property->setFloat(3.0f); });
        EXPECT_EQ(value(c.module, c.parameter), before) << c.name;
        EXPECT_EQ(log, "") << c.name;
    }
    EXPECT_EQ(find("FDN.Frequency_kHz.max")->getFloat(), 20.0f);
}

TEST_F(ScriptEngineNames, TolerantNameFindsTheButton)
{
    GSM_ObjectProperty* button = find("FDN.Random_Model");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->integerResult, 1);
    EXPECT_EQ(button->getInt(), 0);
    const std::string log = captureLog([&] { button->setFloat(1.0f); });
    EXPECT_NE(log.find("GS_DelayNetWorks random Model"), std::string::npos) << log;
}

// A target parameter takes the index of a meta float, or -1 for none.
TEST_F(ScriptEngineNames, TargetParameterWrites)
{
    GSM_ObjectProperty* aim = find("Osc1.Aim");
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim->integerResult, 1);
    const std::int32_t cutoff = index("Osc1", "Cutoff");
    captureLog([&] { aim->setInt(cutoff); });
    EXPECT_EQ(aim->getInt(), cutoff);
    captureLog([&] { aim->setInt(index("Osc1", "Tap1")); });
    EXPECT_EQ(aim->getInt(), cutoff) << "not a meta float";
    captureLog([&] { aim->setInt(-1); });
    EXPECT_EQ(aim->getInt(), -1);
}

TEST_F(ScriptEngineNames, GlobalForms)
{
    GSM_ObjectProperty* modules = find("Global.numModules");
    GSM_ObjectProperty* parameters = find("Global.numParameters");
    ASSERT_TRUE(modules && parameters);
    EXPECT_EQ(modules->getInt(), engine->getNumModules());
    EXPECT_EQ(parameters->getInt(), engine->getNumParametersOfKind(0));
    EXPECT_EQ(modules->integerResult, 1);

    GSM_ObjectProperty* any = find("Global.Parameter@");
    ASSERT_NE(any, nullptr);
    const std::int32_t cutoff = index("Osc2", "Cutoff");
    subscripts(any, 0, static_cast<std::int16_t>(cutoff));
    EXPECT_EQ(any->getFloat(), 20.0f);
    subscripts(any, 0, static_cast<std::int16_t>(engine->getNumParametersOfKind(0)));
    EXPECT_EQ(any->getFloat(), 0.0f) << "past the table";
    GSM_ObjectProperty* ids = find("Global.Parameter@.id");
    ASSERT_NE(ids, nullptr);
    subscripts(ids, 0, static_cast<std::int16_t>(cutoff));
    EXPECT_EQ(ids->getInt(), cutoff);
    EXPECT_EQ(find("Global.Parameter@.value"), nullptr);
}

TEST_F(ScriptEngineNames, AnyModuleForms)
{
    GSM_ObjectProperty* id = find("Module@.Parameter@.id");
    ASSERT_NE(id, nullptr);
    subscripts(id, 0, 0);
    GS_AudioObject* first = engine->getModuleByInfoIndex(0);
    ASSERT_NE(first, nullptr);
    ASSERT_GT(first->countParameters(false), 0);
    std::string log = captureLog([&] { EXPECT_EQ(id->getInt(), first->getParameterBase()); });
    const std::string expected = std::string("Module '") + first->getName() + "' has " +
                                 std::to_string(first->countParameters(false)) + " Params, " +
                                 std::to_string(first->getParameterBase()) + " is '";
    EXPECT_EQ(log.rfind(expected, 0), 0u) << log;

    GSM_ObjectProperty* count = find("Module@.numParameters");
    ASSERT_NE(count, nullptr);
    const std::int32_t osc2 = paraMan->findModule("Osc2");
    subscripts(count, static_cast<std::int16_t>(osc2));
    EXPECT_EQ(count->getInt(), 4);
    subscripts(count, static_cast<std::int16_t>(engine->getNumModules()));
    log = captureLog([&] { EXPECT_EQ(count->getInt(), 0); });
    EXPECT_EQ(log, "NO MODULE FOUND! " + std::to_string(engine->getNumModules()) + "\n");

    EXPECT_EQ(find("Module@.Cutoff"), nullptr);
    EXPECT_EQ(find("Module@.Env@.Atk"), nullptr);
    EXPECT_EQ(lastLog, "found Object Array: Module@\nwoah, numStrings = 3\nCannot directly access parameters of Module[]/n\n");

    // Writes through Module@.Parameter@ skip meters.
    GSM_ObjectProperty* values = find("Module@.Parameter@");
    ASSERT_NE(values, nullptr);
    const std::int32_t level = index("Osc2", "Level");
    subscripts(values, static_cast<std::int16_t>(osc2), 1);
    captureLog([&] { values->setFloat(0.7f); });
    EXPECT_EQ(paraMan->getParameterValue(level, false), 0.0f);
    subscripts(values, static_cast<std::int16_t>(osc2), 0);
    captureLog([&] { values->setFloat(33.0f); });
    EXPECT_EQ(value("Osc2", "Cutoff"), 33.0f);
}

// Osc@ is the set Osc1, Osc2: subscripts 0 and 1 address Osc1, 2 Osc2, 3 nothing.
TEST_F(ScriptEngineNames, ModuleFamily)
{
    GSM_ObjectProperty* cutoff = find("Osc@.Cutoff");
    ASSERT_NE(cutoff, nullptr);
    EXPECT_NE(lastLog.find("found 1 x Cutoff, striding 0 [0 x 0], in 2 * Osc@\n"), std::string::npos) << lastLog;
    const float expected[] = {10, 10, 20, 0};
    for (std::int16_t s = 0; s < 4; ++s) {
        subscripts(cutoff, s);
        std::string log = captureLog([&] { EXPECT_EQ(cutoff->getFloat(), expected[s]) << s; });
        EXPECT_EQ(log, "ModuleIndex " + std::to_string(s - 1) + "!\n");
    }
    subscripts(cutoff, 3);
    captureLog([&] { cutoff->setFloat(50.0f); });
    EXPECT_EQ(value("Osc1", "Cutoff"), 10.0f);
    EXPECT_EQ(value("Osc2", "Cutoff"), 20.0f);
    subscripts(cutoff, 2);
    captureLog([&] { cutoff->setFloat(50.0f); });
    EXPECT_EQ(value("Osc2", "Cutoff"), 50.0f);
}

// Guards member numbering within a module and strides taken from the first module.
TEST_F(ScriptEngineNames, ParameterFamilies)
{
    struct Case {
        const char* name;
        std::int16_t s0, s1, s2;
        float expected;
    };
    const Case cases[] = {
        {"Osc1.Tap@", 0, 0, 0, 0.1f},     {"Osc1.Tap@", 0, 1, 0, 0.1f},  {"Osc1.Tap@", 0, 3, 0, 0.3f},
        {"Osc1.Tap@", 0, 4, 0, 0.0f},     {"Osc1.Env@.Rel", 0, 2, 0, 4}, {"Osc1.Env@.Atk", 0, 2, 0, 3},
        {"Osc1.Env1.Rel", 0, 0, 0, 2},    {"Osc@.Tap@", 2, 2, 0, 0.6f},
        {"Osc@.Tap@", 2, 3, 0, 0.0f},     // Osc1's stride runs past Osc2's last parameter
    };
    for (const Case& c : cases) {
        GSM_ObjectProperty* property = find(c.name);
        ASSERT_NE(property, nullptr) << c.name;
        subscripts(property, c.s0, c.s1, c.s2);
        captureLog([&] { EXPECT_FLOAT_EQ(property->getFloat(), c.expected) << c.name << " " << c.s1; });
    }
    GSM_ObjectProperty* pastModule = find("Osc@.Tap@");
    subscripts(pastModule, 2, 3);
    captureLog([&] { pastModule->setFloat(0.9f); });
    EXPECT_FLOAT_EQ(value("Osc2", "Tap2"), 0.6f);
    EXPECT_NE(find("Osc1.Env@.Atk"), nullptr);
    EXPECT_NE(lastLog.find("Osc1.Env@.Atk must be subparametized\n"), std::string::npos) << lastLog;
    EXPECT_EQ(find("Osc1.Nosuch"), nullptr);
    EXPECT_EQ(find("Osc1.Env.Atk"), nullptr);
    EXPECT_EQ(find("Osc3.Cutoff"), nullptr);
}

TEST_F(ScriptEngineNames, NamesThatResolveToNothing)
{
    EXPECT_EQ(find("FDN.a.b.c.d.e.f.g.h"), nullptr);
    const std::string eeeek = "Eeeek, more than 7 dots in an Object. That doesn't work here/n\n";
    EXPECT_EQ(lastLog.rfind(eeeek, 0), 0u) << lastLog;
    EXPECT_EQ(lastLog.find(eeeek, 1), std::string::npos) << "logged once";
    EXPECT_EQ(find("FDN"), nullptr);
    EXPECT_EQ(find("FDN.Feedback.x.y.z"), nullptr);
    EXPECT_EQ(find("Nosuch.Feedback"), nullptr);
    EXPECT_EQ(find("FDN.abcdefghijabcdefghijabcdefghijabc"), nullptr);
    EXPECT_EQ(find("Osc@.Parameter@.id.x"), nullptr);
    EXPECT_NE(lastLog.find("Cannot directly access parameters of Module[] or Parameter[]/n"), std::string::npos);
}

TEST_F(ScriptEngineNames, ResolveOperations)
{
    float out = -1;
    EXPECT_TRUE(keyWords->resolveReadable("FDN.NumParameters", out));
    EXPECT_EQ(out, 9.0f);
    EXPECT_TRUE(keyWords->resolveReadable("FDN.Feedback.max", out));
    EXPECT_EQ(out, 100.0f);
    EXPECT_TRUE(keyWords->resolveReadable("Osc1.Table.size", out));
    EXPECT_EQ(out, 16.0f);
    EXPECT_TRUE(keyWords->resolveReadable("Modulator.count", out));
    EXPECT_EQ(out, static_cast<float>(paraMan->getModulationSourceCount() - 1));
    EXPECT_FALSE(keyWords->resolveReadable("FDN.Parameter0", out));
    EXPECT_TRUE(keyWords->resolveReadable("Something.else", out));
    EXPECT_EQ(out, 1.0f);

    EXPECT_EQ(captureLog([&] {
                  EXPECT_FALSE(keyWords->resolveReadable("Modulator.Nosuch", out));
                  EXPECT_TRUE(keyWords->resolveWritable("FDN.Nosuch", 1.0f));
              }),
              "ERROR: No Modulator with that name: Nosuch\nERROR: Can't find writable Parameter Nosuch in Module FDN\n");

    GS_parameter& wet = record(index("FDN", "Wet"));
    wet.flags |= GS_ParamFlags::stateMark;
    captureLog([&] { EXPECT_TRUE(keyWords->resolveWritable("FDN.Wet", 80.0f)); });
    EXPECT_EQ(value("FDN", "Wet"), 80.0f);
    EXPECT_EQ(wet.flags & GS_ParamFlags::stateMark, 0u);

    captureLog([&] { EXPECT_TRUE(keyWords->resolveWritable("Osc1.Table.gain", 0.5f)); });
    EXPECT_EQ(static_cast<OscModule*>(engine->getModuleByInfoIndex(paraMan->findModule("Osc1")))->gain, 0.5f);
    EXPECT_EQ(captureLog([&] { EXPECT_FALSE(keyWords->resolveMethod("Osc1.Table.fill", 1, 2, 3)); }),
              "ERROR: No method for Osc1.Table.fill\nERROR: No method for Osc1.Table\n");
}

// A method call runs through the machine: subscripts from their register, arguments into the
// accessor's cells, the result into the first float register.
TEST_F(ScriptEngineNames, MethodCallThroughTheMachine)
{
    GS_AudioObjectMethod* method = nullptr;
    const std::string log = captureLog([&] { method = keyWords->findObjectMethod("Osc@.mix"); });
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->moduleCount, 2);
    EXPECT_NE(log.find("Adding to GS_AudioObjectMethod: 'Osc1: Osc1'\nAdding to GS_AudioObjectMethod: 'Osc2: Osc2'\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(keyWords->findObjectMethod("Osc@.nosuch"), nullptr);
    EXPECT_EQ(keyWords->findObjectMethod("FDN.mix"), nullptr) << "modules without script hooks have no methods";

    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    method->subscriptRegisters[0] = 7;
    m.intRegisters[7] = 2;
    m.floatRegisters[3] = 1.5f;
    m.intRegisters[4] = 4;
    GS_ScriptOperand operand{};
    operand.method = method;
    const std::int32_t first = rig.here();
    rig.op(GS_ScriptOp::CallObjF, 3, 4, operand);
    rig.endOfLine();
    const std::string runLog = captureLog([&] { rig.run(first); });
    EXPECT_EQ(runLog, "exectuting inst_objectFunc f: 3, i: 4, mode = 'F'\n");
    EXPECT_EQ(method->subscripts[0], 2);
    EXPECT_EQ(m.floatRegisters[3], 1.5f * 4 + 2 + 200);
}

// A property access from the machine: the subscript comes from its int register.
TEST_F(ScriptEngineNames, PropertyAccessThroughTheMachine)
{
    GSM_ObjectProperty* cutoff = find("Osc@.Cutoff");
    ASSERT_NE(cutoff, nullptr);
    cutoff->subscriptRegisters[0] = 5;
    ScriptMachineRig rig;
    GS_MachineCompiler& m = rig.m();
    GS_ScriptOperand operand{};
    operand.property = cutoff;
    const std::int32_t first = rig.here();
    rig.op(GS_ScriptOp::LoadConstI, 5, 0, intOperand(2 + 65536));  // only the low 16 bits count
    rig.op(GS_ScriptOp::LoadObjF, 0, 0, operand);
    rig.op(GS_ScriptOp::LoadConstF, 1, 0, gs::test::floatOperand(5.0f));
    rig.op(GS_ScriptOp::Add, 0, 1);
    rig.op(GS_ScriptOp::StoreObjF, 0, 0, operand);
    rig.endOfLine();
    captureLog([&] { rig.run(first); });
    EXPECT_EQ(m.floatRegisters[0], 25.0f);
    EXPECT_EQ(value("Osc2", "Cutoff"), 25.0f);
}

}  // namespace
