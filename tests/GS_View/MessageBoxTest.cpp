// The editor's message boxes: the queue the tick serves one box at a time, the blocker pane,
// the three layouts with their buttons' commands, broken layouts, and the boxes of the
// editor and of the basic controls.
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/Controls/text/GS_View_InitPlugiStateMessageBox.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_Commands.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using GS_Commands::code;
using Style = GS_View_ModalMessageBoxStyle;
using Rect = std::array<float, 4>;

Rect rectOf(GS_ViewControl* control)
{
    if (control == nullptr) return {-1, -1, -1, -1};
    const GS_Rect& r = *control->getBounds();
    return {r.x, r.y, r.width, r.height};
}

// A box of any style that counts its deletion.
class CountedBox : public GS_View_PlainMessageBox {
public:
    CountedBox(GS_ViewMan* viewMan, const char* headline, const Style* style, int& deletions)
        : GS_View_PlainMessageBox(headline, "message", "OK", style, viewMan), deleted(deletions)
    {
    }
    ~CountedBox() override { ++deleted; }

private:
    int& deleted;
};

class MessageBoxes : public testing::Test {
protected:
    void SetUp() override
    {
        // The editor root holding the skin's main pane, 1200 × 600, white.
        captureLog([&] {
            GS_Rect bounds{0, 0, 1200, 600};
            GS_ViewControl* root = viewMan->createControl("Pane", &bounds);
            root->setName("editRootControl");
            viewMan->addControl(root, nullptr);
            GS_ViewControl* main = viewMan->createControl("Pane", &bounds);
            main->setName("MainPane");
            main->setColour(viewMan->findColour("white"), 0);
            main->setColour(nullptr, 1);
            root->addChildControl(main, 0xFFFFFFFFu, false);
            root->setVisible(true, 0xFFFFFFFFu, false);
        });
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }

    GS_ViewControl* control(const char* name)
    {
        return dynamic_cast<GS_ViewControl*>(findChildByName(viewMan->getRootControl(), name));
    }
    bool shown(const char* name)
    {
        GS_ViewControl* c = control(name);
        return c != nullptr && c->isVisible(true);
    }
    std::string tick()
    {
        return captureLog([&] { viewMan->timerTick(); });
    }
    std::string text(const char* name)
    {
        GS_ViewControl* c = control(name);
        const char* t = c != nullptr ? c->getLabelText() : nullptr;
        return t != nullptr ? t : "<none>";
    }
    // Presses the named button as a user would (its action code runs the command).
    std::string press(const char* name)
    {
        GS_ViewControl* button = control(name);
        EXPECT_NE(button, nullptr) << name;
        if (button == nullptr) return {};
        vec2 where{button->getBounds()->x + 2, button->getBounds()->y + 2};
        return captureLog([&] { button->mouseDown(&where, 0); });
    }
    std::int32_t count(const char* name)
    {
        std::int32_t n = 0;
        for (GS_Tree* t = viewMan->getRootControl(); t != nullptr;) {
            if (auto* c = dynamic_cast<GS_ViewControl*>(t); c != nullptr && std::string(c->getName()) == name) ++n;
            if (t->firstChild != nullptr) {
                t = t->firstChild;
                continue;
            }
            while (t != nullptr && t->nextSibling == nullptr) t = t->parent;
            if (t != nullptr) t = t->nextSibling;
        }
        return n;
    }

    // Boxes still queued or shown are deleted with the view manager in TearDown, after the
    // test's own frame is gone: their counter must outlive it.
    int deletions = 0;
    gs::test::FakeView view;
    std::unique_ptr<gs::test::HeadlessViewMan> viewMan = gs::test::makeHeadlessViewMan(&view, 1200, 600);
};

// The engine's warning: queued and shown in the same tick over the dimmed editor, centred,
// with its texts; OK hides it, the next tick deletes it and brings up the next box.
TEST_F(MessageBoxes, QueuedBoxesComeUpOneAtATime)
{
    viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Warning", &Style::oneButton, deletions));
    viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Second", &Style::oneButton, deletions));
    EXPECT_EQ(control("ModalMessageBlockerPane"), nullptr) << "made on first use";

    const std::string log = tick();
    EXPECT_EQ(log.find("Error!"), std::string::npos) << log;
    EXPECT_EQ(log.find("CONSISTENCY"), std::string::npos) << log;
    GS_ViewControl* blocker = control("ModalMessageBlockerPane");
    ASSERT_NE(blocker, nullptr);
    EXPECT_STREQ(blocker->getTypeName(), "Pane");
    EXPECT_EQ(blocker->getZLayer(), 40);
    EXPECT_EQ(blocker->getColour(0), viewMan->findColour("trans black"));
    EXPECT_EQ(rectOf(blocker), (Rect{0, 0, 1200, 600}));
    EXPECT_GE(viewMan->indexOfTopLevelControl(blocker), 0);
    EXPECT_TRUE(shown("ModalMessageBlockerPane"));
    EXPECT_EQ(rectOf(control("ModalMessageBoxPane")), (Rect{455, 190, 290, 220}));
    EXPECT_EQ(rectOf(control("ModalMessageConfirmButton")), (Rect{530, 370, 140, 30}));
    EXPECT_EQ(text("ModalMessageHeadlineLabel"), "Warning");
    EXPECT_EQ(text("ModalMessageMessageLabel"), "message");
    EXPECT_EQ(text("ModalMessageConfirmLabel"), "OK");
    EXPECT_EQ(control("ModalMessageAbortButton"), nullptr);

    // Pixels: the dimmed skin outside the box, the box and its headline bar over it.
    auto& surface = viewMan->surface();
    const gs::test::Pixel dimmed = gs::test::probe(surface, 100, 100);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(dimmed[c], 127, 1) << "white under trans black";
    EXPECT_PIXEL(surface, 460, 300, 0x40, 0x40, 0x40, 255);
    EXPECT_PIXEL(surface, 600, 195, 0xff, 0x88, 0x00, 255);

    // Another tick changes nothing while the box waits for its button.
    tick();
    EXPECT_EQ(text("ModalMessageHeadlineLabel"), "Warning");

    EXPECT_TRUE(contains(press("ModalMessageConfirmButton"), "onConfirmButtonClicked"));
    EXPECT_FALSE(shown("ModalMessageBlockerPane"));
    EXPECT_LT(viewMan->indexOfTopLevelControl(blocker), 0);
    EXPECT_EQ(deletions, 0) << "deleted by the next tick, not by its own button";
    tick();
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(shown("ModalMessageBlockerPane"));
    EXPECT_EQ(text("ModalMessageHeadlineLabel"), "Second");
    EXPECT_EQ(count("ModalMessageBoxPane"), 1) << "the first box's pane is gone";
    EXPECT_EQ(control("ModalMessageBlockerPane"), blocker) << "one blocker per view";

    captureLog([&] { viewMan->executeCommand(code("mmCC"), nullptr); });
    tick();
    EXPECT_EQ(deletions, 2);
    EXPECT_FALSE(shown("ModalMessageBlockerPane"));
}

// Each layout: the controls its style looks up, the labels' texts, and what each button runs.
// In the three-button layout the button labelled "Abort" disagrees and "No" aborts.
TEST_F(MessageBoxes, TheThreeLayoutsAndTheirButtons)
{
    struct Case {
        const Style* style;
        const char* button;
        const char* logged;
        std::vector<std::pair<const char*, const char*>> texts;  // label, text after init
        Rect box;
    };
    const Case cases[] = {
        {&Style::oneButton, "ModalMessageConfirmButton", "onConfirmButtonClicked", {{"ModalMessageConfirmLabel", "OK"}},
         {455, 190, 290, 220}},
        {&Style::twoButtons, "ModalMessageConfirmButton", "onConfirmButtonClicked",
         {{"ModalMessageConfirmLabel", "OK"}, {"ModalMessageAbortLabel", "Cancel"}}, {455, 190, 290, 220}},
        {&Style::twoButtons, "ModalMessageAbortButton", "onAbortButtonClicked", {}, {455, 190, 290, 220}},
        {&Style::threeButtons, "ModalMessageAbortButton", "onDisagreeButtonClicked",
         {{"ModalMessageAbortLabel", "Cancel"}, {"ModalMessageDisagreeLabel", "No"}}, {451, 187, 298, 226}},
        {&Style::threeButtons, "ModalMessageDisagreeButton", "onAbortButtonClicked", {}, {451, 187, 298, 226}},
        {&Style::threeButtons, "ModalMessageConfirmButton", "onConfirmButtonClicked", {}, {451, 187, 298, 226}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        SCOPED_TRACE(c.style->hasDisagreeButton ? 3 : c.style->hasAbortButton ? 2 : 1);
        viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Question", c.style, deletions));
        const std::string log = tick();
        EXPECT_EQ(log.find("Error!"), std::string::npos) << log;
        ASSERT_TRUE(shown("ModalMessageBoxPane"));
        EXPECT_EQ(rectOf(control("ModalMessageBoxPane")), c.box);
        EXPECT_EQ(control("ModalMessageAbortButton") != nullptr, c.style->hasAbortButton);
        EXPECT_EQ(control("ModalMessageDisagreeButton") != nullptr, c.style->hasDisagreeButton);
        for (const auto& [label, expected] : c.texts) EXPECT_EQ(text(label), expected) << label;
        for (const char* name : {"ModalMessageConfirmButton", "ModalMessageHeadlineLabel", "ModalMessageMessageLabel"})
            EXPECT_TRUE(shown(name)) << name;

        const int before = deletions;
        const std::string pressed = press(c.button);
        EXPECT_TRUE(contains(pressed, c.logged));
        EXPECT_FALSE(shown("ModalMessageBlockerPane"));
        tick();
        EXPECT_EQ(deletions, before + 1) << "finished after its button";
    }
}

// Buttons' commands with no box, or with a box already finished, do nothing.
TEST_F(MessageBoxes, CommandsWithoutABoxOnScreenDoNothing)
{
    for (const GS_Commands::Command command : {code("mmCC"), code("mmAC"), code("mmDC")})
        EXPECT_EQ(captureLog([&] { viewMan->executeCommand(command, nullptr); }), "") << command;

    viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Once", &Style::oneButton, deletions));
    tick();
    EXPECT_TRUE(contains(captureLog([&] { viewMan->executeCommand(code("mmCC"), nullptr); }), "onConfirmButtonClicked"));
    EXPECT_EQ(captureLog([&] { viewMan->executeCommand(code("mmCC"), nullptr); }), "") << "pressed twice";
}

// A layout that lacks a control: every missing name is logged, the box is dropped unshown and
// the next box still comes up.
TEST_F(MessageBoxes, ALayoutWithoutAControlDropsTheBox)
{
    std::string layout = Style::oneButton.layoutScript;
    const std::string messageLabel = "CONTROL type='Label' name='ModalMessageMessageLabel'";
    layout.replace(layout.find(messageLabel), messageLabel.size(), "CONTROL type='Label' name='SomethingElse'");
    const Style broken{true, false, layout.c_str()};
    viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Broken", &broken, deletions));
    viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Fine", &Style::oneButton, deletions));

    const std::string log = tick();
    for (const char* missing : {"ModalMessageMessageLabel", "ModalMessageAbortButton", "ModalMessageAbortLabel"})
        EXPECT_TRUE(contains(log, std::string("Error! GS_View_BaseModalMessageBox::init can't find ") + missing));
    EXPECT_EQ(log.find("can't find ModalMessageConfirmButton"), std::string::npos) << log;
    EXPECT_EQ(deletions, 1);
    EXPECT_FALSE(shown("ModalMessageBlockerPane"));
    tick();
    EXPECT_EQ(text("ModalMessageHeadlineLabel"), "Fine");
}

// Without a first child of the root control there is nowhere to dim: no blocker, the box is
// dropped with its lookups logged.
TEST(MessageBoxesWithoutSkin, NoBlockerPaneAndTheBoxIsDropped)
{
    int deletions = 0;
    gs::test::FakeView view;
    auto viewMan = gs::test::makeHeadlessViewMan(&view, 200, 100);
    EXPECT_EQ(viewMan->getModalMessageBlockerPane(), nullptr);
    GS_Rect bounds{0, 0, 200, 100};
    captureLog([&] { viewMan->addControl(viewMan->createControl("Pane", &bounds), nullptr); });
    EXPECT_EQ(viewMan->getModalMessageBlockerPane(), nullptr);
    viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Nowhere", &Style::oneButton, deletions));
    const std::string log = captureLog([&] { viewMan->timerTick(); });
    EXPECT_TRUE(contains(log, "can't find ModalMessageBoxPane"));
    EXPECT_EQ(deletions, 1);
    captureLog([&] { viewMan.reset(); });
}

// The blocker pane and the box's controls are the editor's own: a saved script holds none.
TEST_F(MessageBoxes, TheBoxIsNeverWrittenIntoAScript)
{
    viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Warning", &Style::threeButtons, deletions));
    tick();
    const std::filesystem::path path = gs::test::makeTempDir("boxscript") / "saved.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    captureLog([&] { viewMan->getRootControl()->outputTree(file); });
    std::fclose(file);
    std::stringstream saved;
    saved << std::ifstream(path).rdbuf();
    EXPECT_NE(saved.str().find("MainPane"), std::string::npos) << saved.str();
    EXPECT_EQ(saved.str().find("ModalMessage"), std::string::npos) << saved.str();
}

// A box shown after another replaces its pane rather than leaving it registered: the view's
// object count stays the same from box to box.
TEST_F(MessageBoxes, EachBoxReplacesThePaneOfTheLast)
{
    std::vector<std::int32_t> objects;
    for (int i = 0; i < 3; ++i) {
        viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Again", &Style::twoButtons, deletions));
        tick();
        objects.push_back(viewMan->getObjectHost()->count);
        captureLog([&] { viewMan->executeCommand(code("mmAC"), nullptr); });
        tick();
    }
    EXPECT_EQ(objects[1], objects[0]);
    EXPECT_EQ(objects[2], objects[0]);
    EXPECT_EQ(deletions, 3);
}

// The editor's boxes and the basic controls' init-preset question: texts, styles, handlers.
TEST_F(MessageBoxes, TheEditorsBoxes)
{
    const std::string longName(3000, 'w');
    GS_View_WavetableFileMissingMessageBox missing(viewMan.get(), longName.c_str());
    EXPECT_STREQ(missing.getHeadline(), "File Missing");
    EXPECT_EQ(std::string(missing.getMessage()),
              "Wavetable file '" + longName +
                  "' could not be found in preset or wavetable directory. Maybe it was moved or renamed.\nPlease "
                  "check wavetable settings.");
    GS_View_BaseLatencyEmergencyMessageBox latency(viewMan.get());
    EXPECT_STREQ(latency.getHeadline(), "Base Latency Reset");
    EXPECT_TRUE(std::string(latency.getMessage()).starts_with("'Base Latency' was reset"));
    GS_View_SimpleMessageBox simple(viewMan.get(), "Warning", "Disk full");
    EXPECT_STREQ(simple.getConfirmLabel(), "OK");
    EXPECT_STREQ(simple.getLayoutScript(), Style::oneButton.layoutScript);
    EXPECT_STREQ(simple.getAbortLabel(), "Cancel");
    EXPECT_STREQ(simple.getDisagreeLabel(), "No");
    // Disagreeing does not finish a plain box by itself.
    EXPECT_EQ(captureLog([&] { simple.onDisagreeButtonClicked(); }), "onDisagreeButtonClicked\n");
    EXPECT_FALSE(simple.isFinished());

    int inits = 0;
    viewMan->queueModalMessageBox(new GS_View_InitPlugiStateMessageBox(viewMan.get(), [&] { ++inits; }));
    tick();
    EXPECT_EQ(text("ModalMessageHeadlineLabel"), "Load Init Preset?");
    EXPECT_EQ(text("ModalMessageMessageLabel"), "Beware, current setting will be lost!");
    EXPECT_EQ(text("ModalMessageAbortLabel"), "Cancel");
    EXPECT_TRUE(shown("ModalMessageAbortButton"));
    EXPECT_EQ(press("ModalMessageAbortButton"), "onAbortButtonClicked\n");
    EXPECT_EQ(inits, 0);
    tick();

    viewMan->queueModalMessageBox(new GS_View_InitPlugiStateMessageBox(viewMan.get(), [&] { ++inits; }));
    tick();
    press("ModalMessageConfirmButton");
    EXPECT_EQ(inits, 1);
    EXPECT_FALSE(shown("ModalMessageBlockerPane"));
}

// The product's editor in the harness, which draws text as the host's window shows it, over a
// skin of one white pane that also names the colours of the three-button layout.
class MessageBoxText : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        startProduct();
        harness->sandbox().writeScript("Quorivane.txt",
                                       "COLOUR name='defaultBackground' rgba='d8d8d8ff'\n"
                                       "COLOUR name='defaultBorder' rgba='808080ff'\n"
                                       "COLOUR name='defaultText' rgba='101010ff'\n"
                                       "CONTROL type='Pane' name='Main' bounds='0 0 700 500' parent='root' "
                                       "layerMask='ffffffff'\n"
                                       "PROPERTY control='Main' name='colours' id='0' value='white'\n");
        harness->open(editorInterface.get(), *engine->getProcessDescription());
    }
    void TearDown() override { stopProduct(); }

    // One tick of the editor brings up the next box and draws it; the window shows it.
    void frame()
    {
        captureLog([&] {
            harness->viewMan()->timerTick();
            harness->displayIfNeeded();
        });
    }
    // Whether the pixel at (x, y) is text on `background`: any channel clearly apart.
    bool ink(float x, float y, std::uint32_t background) const
    {
        const std::uint32_t p = harness->probe(x, y);
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((background >> shift) & 0xff)) > 48)
                return true;
        return false;
    }
};

// Submit Code with no code tells the user why in a message wider than its label. Each layout
// wraps it: the lines it takes all lie within the label, and the drawn text reaches down into
// the last of them, where a cut message would stop at its first line's edge.
TEST_F(MessageBoxText, TheNoModelCodeMessageWrapsWholeInEveryLayout)
{
    GS_ViewMan* viewMan = harness->viewMan();
    captureLog([&] { viewMan->executeCommand(code("_pst"), nullptr); });
    GS_View_IModalMessageBox* told = viewMan->getFrontModalMessageBox();
    ASSERT_NE(told, nullptr);
    ASSERT_STREQ(told->getHeadline(), "No model code");
    const std::string message = told->getMessage();

    for (const Style* style : {&Style::oneButton, &Style::twoButtons, &Style::threeButtons}) {
        SCOPED_TRACE(style->hasDisagreeButton ? 3 : style->hasAbortButton ? 2 : 1);
        if (style != &Style::oneButton)
            viewMan->queueModalMessageBox(new GS_View_PlainMessageBox("No model code", message.c_str(), "OK", style, viewMan));
        frame();
        auto* label = dynamic_cast<GS_View_Label*>(harness->control("ModalMessageMessageLabel"));
        ASSERT_NE(label, nullptr);
        ASSERT_EQ(label->getLabelText(), message);
        EXPECT_TRUE(label->fitsTextToRect());

        const GS_Rect r = *label->getBounds();
        const float advance = std::floor(label->getFontSize() * 1.5f);
        const float used = label->getTextHeight() - 10;
        const auto lines = static_cast<int>(std::lround(used / advance));
        EXPECT_GE(lines, 2);
        EXPECT_LE(used, r.height - advance / 2) << "a line beyond the label's foot would be cut off";

        // The rows of the label that hold text, against the box beside the label.
        const std::uint32_t background = harness->probe(r.x - 4, r.y + 1);
        float first = -1, last = -1;
        for (float y = r.y + 0.5f; y < r.y + r.height; ++y)
            for (float x = r.x + 0.5f; x < r.x + r.width; ++x)
                if (ink(x, y, background)) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        ASSERT_GE(first, 0.0f) << "no text drawn";
        EXPECT_LT(first, r.y + advance);
        EXPECT_GE(last, r.y + advance * static_cast<float>(lines - 1)) << "the last line holds text";
        EXPECT_LT(last, r.y + advance * static_cast<float>(lines) + 2);

        captureLog([&] { viewMan->executeCommand(code("mmCC"), nullptr); });
    }
}

// A button's "ActionID" is eight hexadecimal digits at most; anything else keeps the code.
TEST_F(MessageBoxes, ButtonActionIdsFromScripts)
{
    GS_Rect bounds{0, 0, 20, 20};
    std::unique_ptr<GS_ViewControl> made(viewMan->createControl("Button On-Off", &bounds));
    auto* button = dynamic_cast<GS_View_Button*>(made.get());
    ASSERT_NE(button, nullptr);
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"6D6D4343", 0x6D6D4343u}, {"6d6d4443", 0x6D6D4443u}, {"1", 1u},
        {"123456789", 1u},  // nine digits: kept
        {"6D6D41XY", 1u},   {"", 1u},
    };
    for (const auto& [value, expected] : cases) {
        captureLog([&, value = value] { button->setProperty("ActionID", 0, value); });
        EXPECT_EQ(button->getActionID(), expected) << value;
    }
}

// The plain dialog hooks: the save-preset dialog remembers its value and tells the editor
// interface; delegates are owned; no safe size without a platform.
TEST_F(MessageBoxes, DialogHooks)
{
    captureLog([&] { viewMan->openSavePresetDialog("Presets", "Init", 64); });
    EXPECT_EQ(viewMan->getPresetDialogValue(), 64);
    EXPECT_FALSE(viewMan->getSafeViewSize().has_value());

    struct Delegate : GS_Dialog::Delegate {
        explicit Delegate(int& count) : deleted(count) {}
        ~Delegate() override { ++deleted; }
        int& deleted;
    };
    int delegates = 0;
    auto* first = new Delegate(delegates);
    EXPECT_EQ(viewMan->openDialog(first), first);
    viewMan->openDialog(new Delegate(delegates));
    EXPECT_EQ(delegates, 1);
    viewMan->closeDialog();
    EXPECT_EQ(delegates, 2);
    viewMan->openDialog(new Delegate(delegates));

    // Boxes still waiting and the delegate go with the editor.
    int boxes = 0;
    viewMan->queueModalMessageBox(new CountedBox(viewMan.get(), "Left", &Style::oneButton, boxes));
    viewMan->queueModalMessageBox(nullptr);
    captureLog([&] { viewMan.reset(); });
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(delegates, 3);
}

}  // namespace
