// The shipped skin scripts keep the skin contract (resources/SKIN.md).
#include "GlimmersetFrame/GS_ScriptRecord.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Control {
    std::string type, parent;
    std::vector<float> bounds;
};

struct Skin {
    std::map<std::string, Control> controls;
    std::set<std::string> colours, graphics;
    std::vector<std::string> colourRefs, graphicRefs, parameterTargets;
    std::vector<std::string> shapeTargets;  // graphics that GR_PROPERTY records name
    std::vector<std::string> parameters;  // module/parameter
};

std::string attribute(GS_ScriptRecord& r, std::int32_t row)
{
    std::int32_t count = 0;
    const char* value = getScriptAttribute(r, row, &count);
    return value != nullptr ? value : "";
}

Skin readSkin(const std::string& file, Skin skin = {})
{
    const std::string text = gs::test::readFile(std::string(GS_SOURCE_DIR) + "/resources/Scripts/" + file);
    std::int32_t position = 0;
    const auto end = static_cast<std::int32_t>(text.size());
    while (position < end) {
        GS_ScriptRecord r{};
        readScriptRecord(position, text.c_str(), end, r);
        if (r.words[0] == nullptr || r.words[0][0] < 'A') continue;
        const std::string kind = r.words[0];
        if (kind == "CONTROL") {
            Control c{attribute(r, kAttrControlType), attribute(r, kAttrControlParent), {}};
            std::int32_t count = 0;
            getScriptAttribute(r, kAttrControlBounds, &count);
            c.bounds.assign(r.floats, r.floats + count);
            const std::string name = attribute(r, kAttrControlName);
            EXPECT_EQ(skin.controls.count(name), 0u) << "duplicate control " << name;
            skin.controls[name] = c;
        } else if (kind == "COLOUR") {
            skin.colours.insert(attribute(r, kAttrColourName));
        } else if (kind == "GRAPHIC") {
            skin.graphics.insert(attribute(r, kAttrGraphicName));
        } else if (kind == "PROPERTY") {
            const std::string name = attribute(r, kAttrPropertyName);
            if (name == "colours") skin.colourRefs.push_back(attribute(r, kAttrPropertyValue));
            if (name == "graphics") skin.graphicRefs.push_back(attribute(r, kAttrPropertyValue));
            skin.parameterTargets.push_back(attribute(r, kAttrPropertyControl));
        } else if (kind == "GR_PROPERTY") {
            if (attribute(r, kAttrGrPropertyName) == "colour") skin.colourRefs.push_back(attribute(r, kAttrGrPropertyValue));
            skin.shapeTargets.push_back(attribute(r, kAttrGrPropertyGraphic));
        } else if (kind == "PARAMETER") {
            skin.parameterTargets.push_back(attribute(r, kAttrParameterControl));
            skin.parameters.push_back(attribute(r, kAttrParameterModule) + "/" + attribute(r, kAttrParameterParameter));
        } else {
            ADD_FAILURE() << "unexpected record " << kind;
        }
    }
    return skin;
}

TEST(SkinScript, MainScriptKeepsTheContract)
{
    const Skin skin = readSkin("Quorivane.txt");
    ASSERT_EQ(skin.controls.count("MainPane"), 1u);
    const Control& main = skin.controls.at("MainPane");
    EXPECT_EQ(main.type, "Pane");
    EXPECT_EQ(main.parent, "root");
    EXPECT_EQ(main.bounds, (std::vector<float>{0, 0, 1200, 600}));
    for (const auto& [name, c] : skin.controls) {
        EXPECT_LE(name.size(), 31u) << name;
        EXPECT_EQ(name.find("->"), std::string::npos) << name;
        // Only the preset browser's pieces carry the names it looks them up by, which begin with "_".
        if (name[0] == '_') {
            std::string up = c.parent;
            while (up != "Presets" && skin.controls.count(up) != 0) up = skin.controls.at(up).parent;
            EXPECT_EQ(up, "Presets") << name;
        }
        EXPECT_NE(name.rfind("*i*", 0), 0u) << name;
        EXPECT_NE(name, "MidiLearnPane");
        ASSERT_EQ(c.bounds.size(), 4u) << name;
        for (float v : c.bounds) EXPECT_EQ(v, std::floor(v)) << name;
        if (name != "MainPane") {
            EXPECT_TRUE(skin.controls.count(c.parent)) << name << " parent " << c.parent;
        }
        if (c.parent == "MainPane") {
            EXPECT_LE(c.bounds[0] + c.bounds[2], 1200) << name;
            EXPECT_LE(c.bounds[1] + c.bounds[3], 600) << name;
        }
    }
    for (const std::string& c : skin.colours) EXPECT_NE(c.rfind("default", 0), 0u) << c;
    for (const std::string& c : skin.colourRefs) EXPECT_TRUE(skin.colours.count(c)) << c;
    for (const std::string& g : skin.graphicRefs) EXPECT_TRUE(skin.graphics.count(g)) << g;
    for (const std::string& t : skin.parameterTargets) EXPECT_TRUE(skin.controls.count(t)) << t;
    for (const std::string& g : skin.shapeTargets) EXPECT_TRUE(skin.graphics.count(g)) << g;
    for (const char* p : {"FDN/Params", "FDN/Rnd", "FDN/Ord", "main/#FDN"})
        EXPECT_EQ(std::count(skin.parameters.begin(), skin.parameters.end(), p), 1) << p;
    // Each knob's parameter is bound twice: to the knob, and to the value display below it,
    // which only shows it, beside the label of its unit.
    struct Knob {
        const char* prefix;
        const char* parameter;
    };
    for (const Knob& k : {Knob{"FB", "FDN/FB"}, Knob{"Dry", "FDN/Dry"}, Knob{"Wet", "FDN/Wet"}, Knob{"Freq", "FDN/Freq"},
                          Knob{"Out", "main/CcOp"}}) {
        EXPECT_EQ(std::count(skin.parameters.begin(), skin.parameters.end(), k.parameter), 2) << k.parameter;
        for (const auto& [suffix, type] : {std::pair{" Knob", "Knob"}, std::pair{" Value", "ValueDisplay"},
                                           std::pair{" Unit", "Label"}, std::pair{" Label", "Label"}}) {
            const std::string name = std::string(k.prefix) + suffix;
            ASSERT_EQ(skin.controls.count(name), 1u) << name;
            EXPECT_EQ(skin.controls.at(name).type, type) << name;
        }
    }
    for (const char* hidden : {"FDN/Mode", "FDN/Matrix"})
        EXPECT_EQ(std::count(skin.parameters.begin(), skin.parameters.end(), hidden), 0) << hidden;
    for (const char* name : {"Title", "Info", "Presets", "UndoButton", "RedoButton", "Undo Caption", "Redo Caption",
                             "Submit Code", "Model Code", "Skin Switch", "MIDI Button", "MIDI Caption"})
        EXPECT_EQ(skin.controls.count(name), 1u) << name;
    // The saver of the product's presets on the main pane, above the browser's left edge, with its
    // caption; the steps to the previous and the next preset beside it.
    for (const char* name : {"Preset Saver", "Save Caption", "Prev Preset", "Next Preset"}) {
        ASSERT_EQ(skin.controls.count(name), 1u) << name;
        EXPECT_EQ(skin.controls.at(name).parent, "MainPane") << name;
    }
    EXPECT_EQ(skin.controls.at("Preset Saver").type, "PresetSaver");
    const std::vector<float>& saver = skin.controls.at("Preset Saver").bounds;
    const std::vector<float>& browser = skin.controls.at("Presets").bounds;
    EXPECT_LE(saver[1] + saver[3], browser[1]);
    EXPECT_GE(saver[0], browser[0]);
    EXPECT_EQ(skin.controls.at("Save Caption").bounds, saver);
    // The MIDI assignment table, by the name the engine's messages use, in its overlay.
    ASSERT_EQ(skin.controls.count("MidiAssignMenu"), 1u);
    EXPECT_EQ(skin.controls.at("MidiAssignMenu").type, "MidiAssignMenu");
    EXPECT_EQ(skin.controls.at("MidiAssignMenu").parent, "MidiOVL");
    EXPECT_EQ(skin.controls.at("MidiOVL").parent, "MainPane");
}

TEST(SkinScript, PreferencesMenuLoadsIntoMainPane)
{
    Skin base = readSkin("Quorivane.txt");
    const Skin skin = readSkin("PreferencesMenu.txt", base);
    ASSERT_EQ(skin.controls.count("preferencesPane"), 1u);
    EXPECT_EQ(skin.controls.at("preferencesPane").parent, "MainPane");
    ASSERT_EQ(skin.controls.count("PreferencesMenu"), 1u);
    EXPECT_EQ(skin.controls.at("PreferencesMenu").type, "PreferencesMenu");
    EXPECT_EQ(skin.controls.at("PreferencesMenu").parent, "preferencesPane");
}

}  // namespace
