// The control base's PROPERTY records: what outputProperties writes (prototype, listeners, the
// rows that differ from their defaults) and how setProperty applies a record read back.
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kFloatKinds[] = {1, 2};
constexpr GS_ViewControl_PortDescriptor kPorts[] = {{0, "Value", 2, kFloatKinds}};
constexpr GS_ViewControl_PortDescriptor kListeners[] = {{0, "Watch", 2, kFloatKinds}};
const FixedString32 kColours[] = {"Back", "Text"};
const FixedString32 kWaves[] = {"Sine", "Saw", "Square", ""};

// A control with one port, one listener slot, two colour slots and a row of every kind.
class ScriptProbe : public GS_ViewControl {
public:
    explicit ScriptProbe(GS_ViewMan* viewMan) : GS_ViewControl(viewMan, {0, 0, 10, 10})
    {
        initialize(0, 1, kPorts, 1, kListeners, 2, kColours, 0, nullptr, false);
    }
    const char* getTypeName() override { return "ScriptProbe"; }
    std::int32_t getProperties(GS_PropertyDescriptor* table) override
    {
        auto row = [&](std::int32_t i, std::int32_t kind, const char* name, void* member, float lo, float hi,
                       float def, float step, const FixedString32* names = nullptr, std::int32_t capacity = 0) {
            table[i] = GS_PropertyDescriptor{};
            table[i].kind = kind;
            std::strncpy(table[i].name, name, sizeof table[i].name - 1);
            table[i].member = member;
            table[i].minimum = lo;
            table[i].maximum = hi;
            table[i].defaultValue = def;
            table[i].step = step;
            table[i].enumerationNames = names;
            table[i].capacity = capacity;
        };
        row(0, 0, "Fine", &fine, 0, 1, 0.5f, 0.001f);
        row(1, 3, "Shadow", &shadow, 0, 1, 1, 1);
        row(2, 1, "Wave", &wave, 0, 2, 0, 1, kWaves);
        row(3, 1, "Count", &count, 0, 100, 3, 1);
        row(4, 2, "Caption", caption, 0, 0, 0, 0, nullptr, sizeof caption);
        return 5;
    }
    void propertyChanged(const char* name) override { changed.emplace_back(name); }

    float fine = 0.5f;
    bool shadow = true;
    std::int32_t wave = 0;
    std::int32_t count = 3;
    char caption[8] = "hi";
    std::vector<std::string> changed;
};

std::string outputOf(GS_ViewControl* control)
{
    std::FILE* file = std::tmpfile();
    control->outputProperties(file);
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

class ControlScriptTest : public gs::test::ViewFixture {
protected:
    ScriptProbe* probe(const char* name)
    {
        auto* p = new ScriptProbe(viewMan.get());
        p->setName(name);
        viewMan->addControl(p, nullptr);
        return p;
    }
};

TEST_F(ControlScriptTest, OutputWritesPrototypeListenersAndOnlyChangedRows)
{
    ScriptProbe* source = probe("Source");
    ScriptProbe* p = probe("Probe");
    EXPECT_EQ(outputOf(p), "\nPROPERTY control='Probe' name='Caption' id='0' value='hi'");  // text rows always

    p->setPrototype(source);
    p->setListener(0, source->getPortInstance(0));
    p->fine = 0.1234567f;
    p->shadow = false;
    p->wave = 2;
    p->count = 7;
    EXPECT_EQ(outputOf(p), "\nPROPERTY control='Probe' name='prototype' id='0' value='Source'"
                           "\nLISTENER control='Probe' port='Watch' listento='Source' extport='Value'"
                           "\nPROPERTY control='Probe' name='Fine' id='0' value='0.12346'"
                           "\nPROPERTY control='Probe' name='Shadow' id='0' value='NO'"
                           "\nPROPERTY control='Probe' name='Wave' id='0' value='Square'"
                           "\nPROPERTY control='Probe' name='Count' id='0' value='7'"
                           "\nPROPERTY control='Probe' name='Caption' id='0' value='hi'");
    p->setListener(0, nullptr);
}

TEST_F(ControlScriptTest, RecordsSetRowsAndSlotsAndTheRestReachesPropertyChanged)
{
    ScriptProbe* p = probe("Probe");
    p->setEditMode(false);
    struct Case {
        const char* why;
        const char* name;
        const char* value;
        std::int32_t wave;
        std::int32_t count;
        const char* changed;  // what reached propertyChanged, "" for nothing
    };
    const Case cases[] = {
        {"an enumeration by name", "Wave", "Saw", 1, 3, ""},
        {"an enumeration number out of range gives the default", "Wave", "7", 0, 3, ""},
        {"a number followed by a letter is -1, then the default", "Wave", "2x", 0, 3, ""},
        {"an enumeration number in range", "Wave", "2", 2, 3, ""},
        {"a plain integer", "Count", "42", 2, 42, ""},
        {"a float row goes on to propertyChanged", "Fine", "0.25", 2, 42, "Fine"},
        {"a name no row has", "Unknown", "1", 2, 42, "Unknown"},
        {"a prototype outside edit mode", "prototype", "Probe", 2, 42, "prototype"},
    };
    for (const Case& c : cases) {
        p->changed.clear();
        p->setProperty(c.name, 0, c.value);
        EXPECT_EQ(p->wave, c.wave) << c.why;
        EXPECT_EQ(p->count, c.count) << c.why;
        EXPECT_EQ(p->changed.empty() ? "" : p->changed.back(), std::string(c.changed)) << c.why;
    }
    EXPECT_EQ(p->fine, 0.25f);
    EXPECT_EQ(p->getPrototype(), nullptr);

    p->setProperty("Caption", 0, "a long caption");  // cut to the row's buffer
    EXPECT_STREQ(p->caption, "a long ");
    p->setProperty("Shadow", 0, "yes");  // only "YES" is true
    EXPECT_FALSE(p->shadow);

    p->setProperty("colours", 1, "red");
    EXPECT_EQ(p->getColour(1), viewMan->findColour("red"));
    p->setProperty("colours", 1, "no such colour");
    EXPECT_EQ(p->getColour(1), nullptr);
    p->setProperty("colours", 0, "blue");
    p->setProperty("colours", 0, "none");
    EXPECT_EQ(p->getColour(0), nullptr);
    p->setProperty("colours", 2, "red");  // beyond the slots: nothing
    p->changed.clear();
    p->setProperty("graphics", 0, "none");  // no graphic slots: nothing, not even propertyChanged
    EXPECT_TRUE(p->changed.empty());

    ScriptProbe* other = probe("Other");
    p->setEditMode(true);
    p->setProperty("prototype", 0, "Other");
    EXPECT_EQ(p->getPrototype(), other);
}

}  // namespace
