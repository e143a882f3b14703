// The editor's value field ("EditMenus") on its own: what each attach operation shows, clicks,
// drags, the wheel and double clicks per mode, the menus it opens for itself and for the
// inspected control, the colour-component bar and strip, the shared colour copy, and letting go
// of a control that goes away.
#include "GS_View/Controls/editor/GS_View_EditMenus.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::HeadlessViewMan;
using EditField = GS_View_EditMenus;

constexpr std::int32_t kFieldFloatKinds[] = {1};
const GS_ViewControl_PortDescriptor kFieldPorts[] = {{0, "Amount", 1, kFieldFloatKinds}, {1, "Spare", 1, kFieldFloatKinds}};
const FixedString32 kFieldColourSlots[] = {"Fill", "Line"};
const FixedString32 kFieldGraphicSlots[] = {"Face"};
const FixedString32 kFieldShapes[] = {"round", "square", "star", ""};

// The control a field edits: two ports, two colour slots, one graphic slot, properties of every
// kind, named layers; it records what the field tells it.
class FieldTarget : public GS_ViewControl {
public:
    FieldTarget(GS_ViewMan* viewMan, std::int32_t portCount = 2) : GS_ViewControl(viewMan, {0, 0, 40, 40})
    {
        setName("Inspected");
        initialize(0, portCount, kFieldPorts, 0, nullptr, 2, kFieldColourSlots, 1, kFieldGraphicSlots, false);
    }
    const char* getTypeName() override { return "FieldTarget"; }
    std::int32_t getProperties(GS_PropertyDescriptor* table) override
    {
        table[0] = propertyRow(GS_PropertyKind::kFloat, "Gain", nullptr, &gain, 0, 10, 2.5f, 1);
        table[1] = propertyRow(GS_PropertyKind::kFloat, "Fine", nullptr, &fine, 0, 1, 0, 0.001f);
        table[2] = propertyRow(GS_PropertyKind::kBool, "Lit", nullptr, &lit, 0, 1, 0);
        table[3] = propertyRow(GS_PropertyKind::kInteger, "Shape", kFieldShapes, &shape, 0, 2, 0);
        table[4] = propertyRow(GS_PropertyKind::kString, "Title", nullptr, title, 0, sizeof title, 0);
        table[4].capacity = sizeof title;
        return 5;
    }
    void propertyChanged(const char* propertyName) override { changed.emplace_back(propertyName); }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        messages.push_back(message);
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    void updateInspector() override { ++inspectorUpdates; }
    void mouseWheel(std::int32_t steps, std::uint32_t) override { wheels.push_back(steps); }
    const char* getLayerName(std::int32_t layer) override
    {
        return layer >= 0 && layer < static_cast<std::int32_t>(layers.size()) ? layers[static_cast<std::size_t>(layer)].c_str()
                                                                               : nullptr;
    }
    std::int32_t getCurrentLayer() override { return currentLayer; }
    void setLayer(std::int32_t layer) override { currentLayer = layer; }
    bool got(GS_Message message) const { return std::find(messages.begin(), messages.end(), message) != messages.end(); }

    float gain = 3;
    float fine = 0.25f;
    bool lit = false;
    std::int32_t shape = 1;
    char title[16] = "Knob";
    std::vector<std::string> changed;
    std::vector<GS_Message> messages;
    std::vector<std::int32_t> wheels;
    std::int32_t inspectorUpdates = 0;
    std::vector<std::string> layers{"Osc", "Env"};
    std::int32_t currentLayer = 0;
};

class InspectorFieldTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewMan = gs::test::makeViewManOf<HeadlessViewMan>(&view, 1200, 600);
        viewMan->setAbsolutelyNoDrawing(true);
        GS_Rect rootRect{0, 0, 1200, 600};
        root = viewMan->createControl("Pane", &rootRect);
        root->setName("MainPane");
        viewMan->addControl(root, nullptr);
        inspected = new FieldTarget(viewMan.get());
        root->addChildControl(inspected, GS_ViewControl::kAllLayers, false);
        field = addField({0, 0, 100, 12});
    }
    void TearDown() override
    {
        GS_ViewControl::setEditModuleIndex(0);
        captureLog([&] { viewMan.reset(); });
    }
    EditField* addField(GS_Rect rect)
    {
        EditField* f = nullptr;
        captureLog([&] { f = static_cast<EditField*>(viewMan->createControl("EditMenus", &rect)); });
        root->addChildControl(f, GS_ViewControl::kAllLayers, false);
        f->setVisible(true, GS_ViewControl::kAllLayers, false);
        return f;
    }
    GS_PropertyDescriptor property(std::int32_t row, FieldTarget* of = nullptr)
    {
        GS_PropertyDescriptor table[GS_ViewControl::kMaxProperties];
        (of != nullptr ? of : inspected)->getProperties(table);
        return table[row];
    }
    std::string shown(EditField* f = nullptr)
    {
        char text[EditField::kShownTextBytes];
        const char* line = (f != nullptr ? f : field)->displayedText(text);
        return line != nullptr ? line : "(nothing)";
    }
    std::vector<std::string> titles(std::int32_t menu = -1) const
    {
        std::vector<std::string> out;
        for (const auto& e : viewMan->lastMenu)
            if (menu < 0 || e.menu == menu) out.push_back(e.title);
        return out;
    }
    GS_Colour* colour(const char* name, std::uint32_t rgba)
    {
        auto* c = new GS_Colour(viewMan.get(), name, rgba);
        viewMan->addColour(c);
        return c;
    }

    gs::test::FakeView view;
    std::unique_ptr<HeadlessViewMan> viewMan;
    GS_ViewControl* root = nullptr;
    FieldTarget* inspected = nullptr;
    EditField* field = nullptr;
};

// --- integers ----------------------------------------------------------------------------------------

const char kFieldThreeNames[][32] = {"two", "three", "four"};
const char kFieldOffOn[][32] = {"off", "on"};

// A click by range and names: a two-valued integer toggles even with names, named values open
// a menu with the current one under the pointer, plain numbers start a drag.
TEST_F(InspectorFieldTest, AClickOnAnIntegerDependsOnItsRangeAndNames)
{
    const struct {
        const char* why;
        std::int32_t first, last;
        const char (*names)[32];
        std::int32_t start;
        const char* choice;  // the entry chosen when a menu opens
        bool answer;
        std::int32_t after;
        bool menu;
    } cases[] = {
        {"0..1 with names toggles", 0, 1, kFieldOffOn, 0, nullptr, false, 1, false},
        {"0..1 without names toggles back", 0, 1, nullptr, 1, nullptr, false, 0, false},
        {"2..4 with three names: the second entry sets 3", 2, 4, kFieldThreeNames, 2, "three", true, 3, true},
        {"2..4 without names starts a drag", 2, 4, nullptr, 2, nullptr, true, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::int32_t member = c.start;
        inspected->messages.clear();
        field->editInteger(inspected, "Label", &member, c.names, c.first, c.last);
        EXPECT_EQ(field->getMenuMode(), EditField::k_EditmenuMode_Integer);
        viewMan->chooser = c.choice != nullptr ? HeadlessViewMan::choose(c.choice) : nullptr;
        const std::int32_t menus = viewMan->menusRun;
        vec2 at{5, 5};
        bool answer = false;
        captureLog([&] { answer = field->mouseDown(&at, 0); });
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(member, c.after);
        EXPECT_EQ(field->getValue(), c.after);
        EXPECT_EQ(viewMan->menusRun - menus, c.menu ? 1 : 0);
        if (c.menu) {
            EXPECT_EQ(titles(), (std::vector<std::string>{"two", "three", "four"}));
            EXPECT_EQ(viewMan->lastMenu[0].flags & 0x40000u, 0x40000u) << "the value at the start is checked";
            EXPECT_EQ(inspected->inspectorUpdates, 1);
        }
        EXPECT_EQ(inspected->got(GS_Message::kEditMenusValueApplied), c.start != c.after);
    }
}

// Drags add up until 5 pixels lie between anchor and pointer; the step jumps the anchor, so
// the rest of the move is dropped; values are clamped.
TEST_F(InspectorFieldTest, DraggingAnIntegerStepsEveryFivePixels)
{
    std::int32_t member = 5;
    field->editInteger(inspected, nullptr, &member, nullptr, 0, 16);
    vec2 at{10, 100};
    EXPECT_TRUE(field->mouseDown(&at, 0));
    const struct {
        float y;
        std::int32_t value;
    } moves[] = {{97, 5}, {93, 6}, {90, 6}, {88, 7}, {95, 6}, {-1000, 16}, {2000, 0}};
    for (const auto& m : moves) {
        vec2 to{10, m.y};
        captureLog([&] { field->mouseDrag(&to, 0); });
        EXPECT_EQ(member, m.value) << "to y " << m.y;
    }
    captureLog([&] { field->mouseWheel(40, 0); });
    EXPECT_EQ(member, 16);
    captureLog([&] { field->mouseWheel(-3, 0); });
    EXPECT_EQ(member, 13);
}

// What an integer shows: its name inside the table, its number outside it (a member changed
// elsewhere to a value the names do not cover reads no row past the table).
TEST_F(InspectorFieldTest, AnIntegerShowsItsNameOrItsNumber)
{
    std::int32_t member = 3;
    field->editInteger(inspected, nullptr, &member, kFieldThreeNames, 2, 4);
    EXPECT_EQ(shown(), "three");
    const struct {
        std::int32_t member;
        const char* text;
    } cases[] = {{4, "four"}, {2, "two"}, {5, "5"}, {-7, "-7"}, {1, "1"}};
    for (const auto& c : cases) {
        member = c.member;
        field->timer();
        EXPECT_EQ(shown(), c.text) << c.member;
    }
    field->editInteger(inspected, nullptr, &member, nullptr, 0, 16);
    member = 12;
    field->timer();
    EXPECT_EQ(shown(), "12");
}

// --- properties --------------------------------------------------------------------------------------

// Each property kind attaches in its own mode and shows its member in its own way.
TEST_F(InspectorFieldTest, PropertiesAttachByKind)
{
    const struct {
        std::int32_t row;
        std::int32_t mode;
        const char* text;
    } cases[] = {
        {0, EditField::k_EditmenuMode_Property, "3.00"},    // a step of 1: two decimals
        {1, EditField::k_EditmenuMode_Property, "0.2500"},  // a step below 0.01: four
        {2, EditField::k_EditmenuMode_Property, "NO"},
        {3, EditField::k_EditmenuMode_Integer, "square"},
        {4, EditField::k_EditmenuMode_Text, "Knob"},
    };
    // The field's label child shows the property's name.
    GS_Rect labelRect{0, 0, 60, 12};
    GS_ViewControl* label = nullptr;
    captureLog([&] { label = viewMan->createControl("Label", &labelRect); });
    field->addChildControl(label, GS_ViewControl::kAllLayers, false);
    for (const auto& c : cases) {
        field->editProperty(inspected, property(c.row));
        EXPECT_STREQ(field->getLabelText(), property(c.row).name);
        EXPECT_EQ(field->getMenuMode(), c.mode) << c.row;
        EXPECT_EQ(field->getReferenceControl(), inspected);
        EXPECT_EQ(shown(), c.text) << c.row;
    }
}

// The wheel on a float adds steps within the range and tells the control; a double click
// restores the default; a click flips a bool.
TEST_F(InspectorFieldTest, FloatAndBoolPropertiesChangeTheirMember)
{
    field->editProperty(inspected, property(0));
    captureLog([&] { field->mouseWheel(1, 0); });
    EXPECT_FLOAT_EQ(inspected->gain, 4);
    EXPECT_EQ(inspected->changed, std::vector<std::string>{"Gain"});
    EXPECT_TRUE(inspected->got(GS_Message::kEditMenusValueApplied));
    captureLog([&] { field->mouseWheel(100, 0); });
    EXPECT_FLOAT_EQ(inspected->gain, 10);
    captureLog([&] { field->mouseWheel(-100, 0); });
    EXPECT_FLOAT_EQ(inspected->gain, 0);
    vec2 at{5, 5};
    captureLog([&] { field->mouseDoubleClick(&at, 0); });
    EXPECT_FLOAT_EQ(inspected->gain, 2.5f);
    EXPECT_EQ(shown(), "2.50");

    field->editProperty(inspected, property(2));
    captureLog([&] { field->mouseDown(&at, 0); });
    EXPECT_TRUE(inspected->lit);
    EXPECT_EQ(shown(), "YES");
}

// --- text ----------------------------------------------------------------------------------------

// A double click opens the text input on the buffer; the field follows what was typed when the
// input closes, cut at 62 characters.
TEST_F(InspectorFieldTest, TextIsEditedInPlace)
{
    char buffer[100] = "first";
    field->editText(inspected, buffer, sizeof buffer, "Control");
    EXPECT_EQ(shown(), "first");
    vec2 at{5, 5};
    captureLog([&] { field->mouseDoubleClick(&at, 0); });
    EXPECT_TRUE(viewMan->fieldOpen);
    viewMan->fieldText = std::string(80, 'x');
    captureLog([&] { viewMan->onTextInputReturn(); });
    EXPECT_EQ(std::strlen(buffer), 80u) << "the buffer takes what its size allows";
    field->setEditState(field->getEditState() & ~GS_ViewControl::kEditModeBit);
    captureLog([&] { field->receiveMessage(viewMan.get(), GS_Message::kTextInputEnded, 1, nullptr); });
    EXPECT_EQ(shown(), std::string(62, 'x'));

    // Changed elsewhere: the next tick shows it.
    std::strcpy(buffer, "renamed");
    field->timer();
    EXPECT_EQ(shown(), "renamed");
}

// --- slots, ports, layers ---------------------------------------------------------------------------

// Labels and texts for what a slot or port holds, or why nothing can be shown.
TEST_F(InspectorFieldTest, SlotsAndPortsShowWhatTheyHold)
{
    GS_Colour* red = colour("red one", 0xff0000ffu);
    inspected->setColour(red, 1);
    const struct {
        const char* why;
        std::function<void()> attach;
        std::int32_t mode;
        const char* text;
    } cases[] = {
        {"a colour", [&] { field->editColourSlot(inspected, 1); }, EditField::k_EditmenuMode_ColourSlot, "red one"},
        {"no colour control", [&] { field->editColourSlot(nullptr, 0); }, EditField::k_EditmenuMode_ColourSlot, " . "},
        {"a slot past the end", [&] { field->editColourSlot(inspected, 9); }, EditField::k_EditmenuMode_ColourSlot, " . "},
        {"an empty graphic slot", [&] { field->editGraphicSlot(inspected, 0); }, EditField::k_EditmenuMode_GraphicSlot, " . "},
        {"an unconnected port", [&] { field->editParameterPort(inspected, 0); }, EditField::k_EditmenuMode_ParameterPort, " . "},
        {"a layer", [&] { field->editLayer(inspected, 1); }, EditField::k_EditmenuMode_Layer, "Env"},
        {"the current layer", [&] { field->editLayer(inspected, 0); }, EditField::k_EditmenuMode_Layer, "* Osc"},
    };
    for (const auto& c : cases) {
        c.attach();
        EXPECT_EQ(field->getMenuMode(), c.mode) << c.why;
        EXPECT_EQ(shown(), c.text) << c.why;
    }
    // A colour changed elsewhere shows at the next tick.
    field->editColourSlot(inspected, 1);
    GS_Colour* blue = colour("blue one", 0x0000ffffu);
    inspected->setColour(blue, 1);
    field->timer();
    EXPECT_EQ(shown(), "blue one");
    EXPECT_EQ(field->getReferencePointer(), blue);

    // A layer without a name draws nothing and says so once while it lasts.
    field->editLayer(inspected, 5);
    gs::test::SoftwareContext context;
    context.setSize(100, 12);
    const std::string log = captureLog([&] {
        field->draw(&context);
        field->draw(&context);
    });
    EXPECT_EQ(shown(), "(nothing)");
    EXPECT_TRUE(contains(log, "eeek, layername is NULL"));
    EXPECT_FALSE(contains(log, "repeated")) << "the run is still going";
    vec2 at{5, 5};
    field->editLayer(inspected, 1);
    captureLog([&] { field->mouseDown(&at, 0); });
    EXPECT_EQ(inspected->currentLayer, 1);
}

// The port's text: the module's short name and the parameter's long name, cut at 63.
TEST_F(InspectorFieldTest, APortShowsModuleAndParameterWithinTheBuffer)
{
    const std::string shortId(31, 'M');
    const std::string longName(59, 'p');
    const std::int32_t module = view.addModule(shortId.c_str());
    const std::int32_t p = view.addParameter(module, "P", longName.c_str(), 1, 0, 1, 0);
    captureLog([&] { inspected->connectParameterPort(0, &view.record(p)); });
    field->editParameterPort(inspected, 0);
    EXPECT_EQ(shown(), (shortId + ": " + longName).substr(0, 63));
}

// The colour slot's menu: "None", the submenus of built-in and default colours, then the
// script's colours with the slot's own checked; a choice reaches the inspected control.
TEST_F(InspectorFieldTest, TheColourSlotMenuOffersTheColours)
{
    GS_Colour* red = colour("red one", 0xff0000ffu);
    colour("defaultRim", 0x808080ffu);
    GS_Colour* blue = colour("blue one", 0x0000ffffu);
    inspected->setColour(red, 1);
    field->editColourSlot(inspected, 1);
    viewMan->chooser = HeadlessViewMan::choose("blue one");
    vec2 at{5, 5};
    captureLog([&] { field->mouseDown(&at, 0); });
    const std::vector<std::string> top = titles(0);
    ASSERT_GE(top.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + 4), (std::vector<std::string>{"None", "-", "Standard", "Default"}));
    EXPECT_NE(std::find(top.begin(), top.end(), "red one"), top.end());
    EXPECT_EQ(titles(2), std::vector<std::string>{"defaultRim"});
    for (const auto& e : viewMan->lastMenu) {
        if (e.title != "red one") continue;
        EXPECT_EQ(e.flags & 0x40000u, 0x40000u) << "the slot's colour is checked";
    }
    EXPECT_EQ(inspected->getColour(1), blue);
    EXPECT_EQ(inspected->inspectorUpdates, 1);
    EXPECT_EQ(shown(), "blue one") << "the field looks again at once";

    // Without the slot no menu opens.
    field->editColourSlot(inspected, 7);
    const std::int32_t menus = viewMan->menusRun;
    captureLog([&] { field->mouseDown(&at, 0); });
    EXPECT_EQ(viewMan->menusRun, menus);
}

// The graphic slot's menu pastes the copied graphic; without one the paste is not offered.
TEST_F(InspectorFieldTest, TheGraphicSlotMenuPastesTheCopiedGraphic)
{
    field->editGraphicSlot(inspected, 0);
    vec2 at{5, 5};
    viewMan->chooser = nullptr;
    captureLog([&] { field->mouseDown(&at, 0); });
    ASSERT_FALSE(viewMan->lastMenu.empty());
    EXPECT_EQ(viewMan->lastMenu[0].title, "Paste Copied");
    EXPECT_NE(viewMan->lastMenu[0].flags & 0x400000u, 0u) << "disabled";

    auto* face = new gs::test::PlainGraphic(viewMan.get(), 0);
    face->setName("Face Image");
    viewMan->addGraphic(face);
    viewMan->setCopiedGraphic(face);
    viewMan->chooser = HeadlessViewMan::choose("Paste Face Image");
    captureLog([&] { field->mouseDown(&at, 0); });
    EXPECT_EQ(inspected->getGraphic(0), face);
    EXPECT_EQ(shown(), "Face Image");
}

// The port's menu: the shared edit module's parameters the port takes (hidden ones left out,
// the connected one checked), and every module to choose from.
TEST_F(InspectorFieldTest, TheParameterMenuListsTheEditModule)
{
    const std::int32_t a = view.addModule("A");
    const std::int32_t b = view.addModule("B");
    std::strcpy(view.getModuleInfo(a)->displayName, "Alpha");
    std::strcpy(view.getModuleInfo(b)->displayName, "Beta");
    const std::int32_t gain = view.addParameter(a, "G", "Gain", 1, 0, 1, 0);
    view.addParameter(a, "H", "Hidden", 1, 0, 1, 0, 0x10000000u);
    view.addParameter(a, "T", "Text", 0x404, 0, 1, 0);
    const std::int32_t tone = view.addParameter(a, "To", "Tone", 1, 0, 1, 0);
    view.addParameter(b, "X", "Other", 1, 0, 1, 0);
    captureLog([&] { inspected->connectParameterPort(0, &view.record(gain)); });
    field->editParameterPort(inspected, 0);
    EXPECT_EQ(shown(), "A: Gain");
    viewMan->chooser = HeadlessViewMan::choose("Tone", 0);
    vec2 at{5, 5};
    const std::string log = captureLog([&] { field->mouseDown(&at, 0); });
    EXPECT_TRUE(contains(log, "index 0"));
    EXPECT_EQ(titles(0), (std::vector<std::string>{"Module: Alpha", "Gain", "Tone"}));
    EXPECT_EQ(titles(1), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(viewMan->lastMenu[1].flags & 0x40000u, 0x40000u) << "Alpha is the edit module";
    EXPECT_EQ(viewMan->lastMenu[3].flags & 0x40000u, 0x40000u) << "Gain is connected";
    EXPECT_EQ(inspected->getPortInstance(0)->ParamInfo, &view.record(tone));
    EXPECT_EQ(shown(), "A: Tone");

    // Choosing a module makes it the edit module for the next menu.
    viewMan->chooser = HeadlessViewMan::choose("Beta", 1);
    captureLog([&] { field->mouseDown(&at, 0); });
    EXPECT_EQ(GS_ViewControl::getEditModuleIndex(), 1);
    viewMan->chooser = nullptr;
    captureLog([&] { field->mouseDown(&at, 0); });
    EXPECT_EQ(titles(0), (std::vector<std::string>{"Module: Beta", "Other"}));
}

// --- colour components -------------------------------------------------------------------------------

// Reading and writing one component: bytes are rounded in and scaled back by 1/255, hue
// degrees are truncated; values are held to 0..maximum; HSV changes recompute the RGB.
TEST_F(InspectorFieldTest, ColourComponentsReadAndWriteBack)
{
    GS_Colour* c = colour("edited", 0xffffffffu);
    c->setRGBA(0.5f, 0.2f, 0.8f, 1);
    field->editColourComponent(inspected, c, EditField::kRed);
    EXPECT_EQ(field->getMenuMode(), EditField::k_EditmenuMode_ColourComponent);
    EXPECT_EQ(field->getValue(), 128);
    EXPECT_EQ(field->getMaximum(), 255);
    EXPECT_EQ(field->getColour(EditField::kText), viewMan->findColour("trans red"));
    captureLog([&] { field->mouseWheel(1, 0); });
    captureLog([&] { field->mouseWheel(-1, 0); });
    EXPECT_FLOAT_EQ(c->getRed(), 128.0f / 255.0f);
    EXPECT_EQ(inspected->wheels, (std::vector<std::int32_t>{0, 0})) << "the colour view republishes";
    captureLog([&] { field->mouseWheel(1000, 0); });
    EXPECT_EQ(field->getValue(), 255);
    EXPECT_FLOAT_EQ(c->getRed(), 1.0f);

    // One unit per pixel to the right.
    vec2 at{10, 5};
    EXPECT_TRUE(field->mouseDown(&at, 0));
    vec2 to{4, 5};
    captureLog([&] { field->mouseDrag(&to, 0); });
    EXPECT_EQ(field->getValue(), 249);

    c->hue = 359.7f;
    field->editColourComponent(inspected, c, EditField::kHue);
    EXPECT_EQ(field->getValue(), 359);
    EXPECT_EQ(field->getMaximum(), 360);
    c->setRGBA(1, 0, 0, 1);
    c->updateHSV();
    field->editColourComponent(inspected, c, EditField::kHue);
    captureLog([&] { field->mouseWheel(120, 0); });
    EXPECT_FLOAT_EQ(c->hue, 120);
    EXPECT_NEAR(c->getGreen(), 1.0f, 1e-6);
    EXPECT_NEAR(c->getRed(), 0.0f, 1e-6);

    // A colour changed elsewhere shows at the next tick.
    c->setRGBA(0, 0, 0.25f, 1);
    field->editColourComponent(inspected, c, EditField::kBlue);
    c->setRGBA(0, 0, 1, 1);
    field->timer();
    EXPECT_EQ(field->getValue(), 255);

    // A number outside the table is refused.
    const std::string log = captureLog([&] { field->editColourComponent(inspected, c, 8); });
    EXPECT_TRUE(contains(log, "colour component 8 refused"));
    EXPECT_EQ(field->getReferencePointer(), nullptr);
    captureLog([&] { field->mouseWheel(5, 0); });
    EXPECT_FLOAT_EQ(c->getBlue(), 1.0f);
}

// "copy" in one component field and "paste" in another, through the one copy of the process:
// "paste" is offered exactly when a copy was made.
TEST_F(InspectorFieldTest, ComponentFieldsShareOneCopiedColour)
{
    GS_Colour* from = colour("from", 0x11223344u);
    GS_Colour* to = colour("to", 0xffffffffu);
    field->editColourComponent(inspected, from, EditField::kGreen);
    EditField* other = addField({0, 20, 100, 12});
    other->editColourComponent(inspected, to, EditField::kAlpha);

    vec2 at{5, 5};
    viewMan->chooser = nullptr;
    captureLog([&] { other->mouseDown(&at, GS_Modifiers::kControl); });
    const std::vector<std::string> before = titles();
    EXPECT_EQ(std::find(before.begin(), before.end(), "paste") != before.end(), EditField::getCopiedColour().made);

    viewMan->chooser = HeadlessViewMan::choose("copy");
    const std::string copyLog = captureLog([&] { field->mouseDown(&at, GS_Modifiers::kControl); });
    EXPECT_TRUE(contains(copyLog, "copy"));
    EXPECT_TRUE(EditField::getCopiedColour().made);
    viewMan->chooser = HeadlessViewMan::choose("paste");
    captureLog([&] { other->mouseDown(&at, GS_Modifiers::kControl); });
    EXPECT_EQ(titles(), (std::vector<std::string>{"copy", "paste"}));
    EXPECT_FLOAT_EQ(to->getRed(), from->getRed());
    EXPECT_FLOAT_EQ(to->getGreen(), from->getGreen());
    EXPECT_FLOAT_EQ(to->getBlue(), from->getBlue());
    EXPECT_FLOAT_EQ(to->getAlpha(), from->getAlpha());
    EXPECT_FLOAT_EQ(to->value, std::max({to->getRed(), to->getGreen(), to->getBlue()})) << "HSV recomputed";
}

// The strip: 1-pixel columns across the inner rectangle with the component running from 0 to
// its span, a black 3-pixel marker with a white middle at the component; alpha and location
// draw a bar; a field without a colour draws neither.
TEST_F(InspectorFieldTest, TheComponentStripAndBar)
{
    GS_Colour* c = colour("edited", 0xffffffffu);
    c->setRGBA(0.5f, 0.2f, 0.8f, 1);
    field->setColour(nullptr, EditField::kBackground);
    field->setColour(nullptr, EditField::kBorder);
    field->editColourComponent(inspected, c, EditField::kRed);
    gs::test::SoftwareContext context;
    context.setSize(100, 12);
    gs::test::fillAll(context, {255, 255, 255, 255});
    field->draw(&context);
    // Inner rectangle (1, 1, 98, 10): column x shows red (x - 1) / 97.
    const struct {
        const char* why;
        int x;
        gs::test::Pixel pixel;
    } probes[] = {
        {"first column: no red", 1, {0, 51, 204, 255}},
        {"column 20", 21, {static_cast<int>(20.0f / 97.0f * 255.0f), 51, 204, 255}},
        {"last column: full red", 98, {255, 51, 204, 255}},
        {"marker, left black", 48, {0, 0, 0, 255}},
        {"marker, white middle", 49, {255, 255, 255, 255}},
        {"marker, right black", 50, {0, 0, 0, 255}},
        {"outside the inner rectangle", 99, {255, 255, 255, 255}},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.why);
        const gs::test::Pixel got = gs::test::probe(context, p.x, 5);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], p.pixel[k], 1) << k;
    }

    c->setRGBA(0.5f, 0.2f, 0.8f, 0.25f);
    field->editColourComponent(inspected, c, EditField::kAlpha);
    gs::test::fillAll(context, {255, 255, 255, 255});
    field->draw(&context);
    EXPECT_LT(gs::test::probe(context, 10, 5)[0], 200) << "inside the bar (24.5 pixels)";
    EXPECT_EQ(gs::test::probe(context, 40, 5)[0], 255) << "past the bar";

    field->editColourComponent(inspected, nullptr, EditField::kRed);
    gs::test::fillAll(context, {255, 255, 255, 255});
    field->draw(&context);
    for (int x = 0; x < 100; x += 7) EXPECT_EQ(gs::test::probe(context, x, 5), (gs::test::Pixel{255, 255, 255, 255})) << x;
}

// Painting allocates nothing in any mode, once the first paint has set the text up.
TEST_F(InspectorFieldTest, PaintingAllocatesNothing)
{
    GS_Colour* c = colour("painted", 0x336699ffu);
    std::int32_t member = 3;
    char buffer[32] = "some text";
    const struct {
        const char* why;
        std::function<void()> attach;
    } modes[] = {
        {"named integer", [&] { field->editInteger(inspected, nullptr, &member, kFieldThreeNames, 2, 4); }},
        {"plain integer", [&] { field->editInteger(inspected, nullptr, &member, nullptr, 0, 16); }},
        {"float property", [&] { field->editProperty(inspected, property(1)); }},
        {"text", [&] { field->editText(inspected, buffer, sizeof buffer, nullptr); }},
        {"layer", [&] { field->editLayer(inspected, 0); }},
        {"hue strip", [&] { field->editColourComponent(inspected, c, EditField::kHue); }},
        {"alpha bar", [&] { field->editColourComponent(inspected, c, EditField::kAlpha); }},
    };
    // The counter counts.
    gs::test::allocationCount.store(0);
    gs::test::countingAllocations.store(true);
    auto proof = std::make_unique<int>(1);
    gs::test::countingAllocations.store(false);
    ASSERT_GT(gs::test::allocationCount.load(), 0);

    gs::test::SoftwareContext context;
    context.setSize(100, 12);
    for (const auto& m : modes) {
        m.attach();
        field->draw(&context);
        gs::test::allocationCount.store(0);
        gs::test::countingAllocations.store(true);
        field->draw(&context);
        gs::test::countingAllocations.store(false);
        EXPECT_EQ(gs::test::allocationCount.load(), 0) << m.why;
    }
}

// --- its own edit menu and script records -----------------------------------------------------------

TEST_F(InspectorFieldTest, IterateIsToggledWrittenAndCopied)
{
    viewMan->chooser = HeadlessViewMan::choose("iterate");
    vec2 at{5, 5};
    captureLog([&] { field->buildEditMenu(&at, true); });
    EXPECT_EQ(titles(0).front(), field->getName());
    EXPECT_EQ(titles(0).back(), "iterate");
    EXPECT_TRUE(field->isIterate());
    EditField* copy = addField({0, 40, 100, 12});
    field->copySettingsTo(copy);
    EXPECT_TRUE(copy->isIterate());
    EditField* read = addField({0, 60, 100, 12});
    read->setProperty("iterate", 1, "no");
    EXPECT_TRUE(read->isIterate()) << "the key alone sets it";
}

// --- controls that go away ---------------------------------------------------------------------------

// A field lets go of a control that is disposed (message kControlGone) or destroyed; it keeps its mode,
// shows nothing of it and changes nothing.
TEST_F(InspectorFieldTest, AFieldForgetsAControlThatGoesAway)
{
    const struct {
        const char* why;
        bool destroy;
    } cases[] = {{"message kControlGone", false}, {"destroyed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto* gone = new FieldTarget(viewMan.get());
        root->addChildControl(gone, GS_ViewControl::kAllLayers, false);
        field->editProperty(gone, property(0, gone));
        EditField* integer = addField({0, 80, 100, 12});
        integer->editInteger(gone, nullptr, &gone->shape, nullptr, 0, 2);
        if (c.destroy) {
            gone->detach();  // a tree node deletes its later siblings with it
            captureLog([&] { delete gone; });
        } else {
            captureLog([&] {
                field->receiveMessage(gone, GS_Message::kControlGone, 0, nullptr);
                integer->receiveMessage(gone, GS_Message::kControlGone, 0, nullptr);
            });
        }
        for (EditField* f : {field, integer}) {
            EXPECT_EQ(f->getReferenceControl(), nullptr);
            captureLog([&] {
                f->mouseWheel(1, 0);
                f->timer();
            });
        }
        EXPECT_EQ(field->getMenuMode(), EditField::k_EditmenuMode_Property);
        EXPECT_EQ(shown(field), "(nothing)");
        if (!c.destroy) {
            EXPECT_FLOAT_EQ(gone->gain, 3) << "nothing changed";
            EXPECT_EQ(gone->shape, 1);
        }
    }
}

}  // namespace
