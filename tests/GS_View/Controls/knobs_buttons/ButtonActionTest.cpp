// Button actions: providers standing in for the table controls and the info display, the
// on-off button as the client, its "buttonAction" values, their records and the lifetimes of
// the pointers a button keeps.
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/GS_ButtonAction.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// Runs of actions, in the order they happened: "<provider>:<what>".
using RunLog = std::vector<std::string>;

// A control without actions, since it keeps the base getButtonActionProvider; it serves as the
// root and as "Plain".
class TestControl : public GS_ViewControl {
public:
    TestControl(GS_ViewMan* viewMan, const char* label) : GS_ViewControl(viewMan, {0, 0, 40, 20})
    {
        setName(label);
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "TestControl"; }
};

// Stands in for a table control: pages, and the two page actions named after its instance.
class TestTable : public GS_ViewControl, public View_AbstractButtonActionProvider {
public:
    // Each table adds two actions when built: "next Page" steps +1 and "previous Page" steps -1.
    TestTable(GS_ViewMan* viewMan, const char* label, RunLog* runs) : GS_ViewControl(viewMan, {0, 0, 80, 40}), log(runs)
    {
        setName(label);
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        addAction(new PageAction(this, "next Page", +1));
        addAction(new PageAction(this, "previous Page", -1));
    }
    const char* getTypeName() override { return "TestTable"; }
    // The provider name is the instance name, so a value such as "B->next Page" finds this table
    // by its name.
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    const char* getActionProviderName() override { return getName(); }
    const char* getActionProviderTypeName() override { return getTypeName(); }

    // Every page change is logged as "<name>:page <n>" in the shared log, so tests see which table
    // moved and in what order.
    void setPage(int p)
    {
        page = p;
        if (log != nullptr) log->push_back(std::string(getName()) + ":page " + std::to_string(p));
    }
    int getPage() const { return page; }

private:
    class PageAction : public View_ButtonAction {
    public:
        PageAction(TestTable* owner, const char* name, int step)
            : View_ButtonAction(owner, name, false), table(owner), delta(step)
        {
        }
        // Steps from the current page, so repeated presses add up; the client is not used.
        void execute(View_ButtonActionClient*) override { table->setPage(table->getPage() + delta); }

    private:
        TestTable* table;
        int delta;
    };

    RunLog* log;
    int page = 0;
};

// Stands in for the info display: its actions carry its type name.
class TestInfoDisplay : public GS_ViewControl, public View_AbstractButtonActionProvider {
public:
    // The name is set through setLabelName; the several-values test reads it back with getName to
    // build its value.
    TestInfoDisplay(GS_ViewMan* viewMan, RunLog* runs) : GS_ViewControl(viewMan, {0, 0, 200, 24}), log(runs)
    {
        setLabelName("InfoDisplay");
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        addAction(new InitAction(this, "init plugin state"));
        addAction(new InitAction(this, "init plugin state confirm"));
    }
    const char* getTypeName() override { return "InfoDisplay"; }
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    const char* getActionProviderName() override { return getName(); }
    const char* getActionProviderTypeName() override { return getTypeName(); }

private:
    class InitAction : public View_ButtonAction {
    public:
        InitAction(TestInfoDisplay* owner, const char* name) : View_ButtonAction(owner, name, true), display(owner) {}
        // Logs the action's full name and the name of the control that owns the client, such as
        // "InfoDisplay:init plugin state by Both".
        void execute(View_ButtonActionClient* client) override
        {
            display->log->push_back(std::string(getFullName()) + " by " + client->getOwnerControl()->getName());
        }

    private:
        TestInfoDisplay* display;
    };

    RunLog* log;
};

class ButtonActionTest : public gs::test::ViewFixture {
protected:
    // The root is registered with viewMan, and the two tables, the info display and Plain become
    // its children, so values can find them by name.
    void SetUp() override
    {
        ViewFixture::SetUp();
        root = new TestControl(viewMan.get(), "root");
        viewMan->addControl(root, nullptr);
        tableA = addChild(new TestTable(viewMan.get(), "A", &runs));
        tableB = addChild(new TestTable(viewMan.get(), "B", &runs));
        info = addChild(new TestInfoDisplay(viewMan.get(), &runs));
        plain = addChild(new TestControl(viewMan.get(), "Plain"));
    }
    template <class Control>
    Control* addChild(Control* control)
    {
        root->addChildControl(control, 0xFFFFFFFFu, false);
        return control;
    }
    GS_View_Button* addButton(const char* label)
    {
        GS_Rect rect{0, 0, 26, 12};
        // Made through the control registry; the static_cast takes for granted that "Button
        // On-Off" yields a GS_View_Button.
        auto* button = static_cast<GS_View_Button*>(viewMan->createControl("Button On-Off", &rect));
        button->setName(label);
        return addChild(button);
    }
    // A mouse-down at (5, 5) lies inside the 26 by 12 button and runs its attached actions.
    static void press(GS_View_Button* button)
    {
        vec2 where{5, 5};
        button->mouseDown(&where, 0);
    }
    static std::vector<std::string> fullNames(const View_ButtonActionClient& client)
    {
        std::vector<std::string> names;
        // Full names are listed in attachment order.
        for (View_ButtonAction* action : client.getAttachedButtonActions()) names.emplace_back(action->getFullName());
        return names;
    }
    static std::string recordsOf(View_ButtonActionClient& client)
    {
        // outputButtonActions writes to a FILE. After writing, ftell gives the length; the file is
        // then rewound and read back, and resize keeps only the bytes fread returned.
        std::FILE* file = std::tmpfile();
        client.outputButtonActions(file);
        std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        return text;
    }

    RunLog runs;
    GS_ViewControl* root = nullptr;
    TestTable* tableA = nullptr;
    TestTable* tableB = nullptr;
    TestInfoDisplay* info = nullptr;
    TestControl* plain = nullptr;
};

// Only B's action is attached, so two presses take B to page 2 and leave A at 0.
TEST_F(ButtonActionTest, AValueNamingOneOfTwoTablesPagesOnlyThatTable)
{
    GS_View_Button* button = addButton("Pager");
    const std::string log = captureLog([&] { button->setButtonActionProperty("B->next Page"); });
    EXPECT_EQ(log, "yo, action found\n");
    EXPECT_EQ(fullNames(*button), (std::vector<std::string>{"B:next Page"}));

    press(button);
    press(button);
    EXPECT_EQ(tableA->getPage(), 0);
    EXPECT_EQ(tableB->getPage(), 2);
}

TEST_F(ButtonActionTest, SeveralValuesRunEveryActionInTheOrderAttached)
{
    // Three values attach three actions, and one press runs them in that order: B, then A, then
    // the info display.
    GS_View_Button* button = addButton("Both");
    captureLog([&] {
        button->setButtonActionProperty("B->previous Page");
        button->setButtonActionProperty("A->next Page");
        button->setButtonActionProperty(std::string(info->getName()).append("->init plugin state").c_str());
    });
    press(button);
    EXPECT_EQ(runs, (RunLog{"B:page -1", "A:page 1", "InfoDisplay:init plugin state by Both"}));
}

TEST_F(ButtonActionTest, FullNamesStartWithTheTypeOrInstanceNameAndFollowARename)
{
    std::vector<View_ButtonAction*> offered;
    // getButtonActions appends, so two providers give four actions in provider order.
    info->getButtonActionProvider()->getButtonActions(offered);
    tableA->getButtonActionProvider()->getButtonActions(offered);  // appended, not replaced
    ASSERT_EQ(offered.size(), 4u);
    EXPECT_STREQ(offered[0]->getFullName(), "InfoDisplay:init plugin state");
    EXPECT_STREQ(offered[1]->getFullName(), "InfoDisplay:init plugin state confirm");
    EXPECT_STREQ(offered[2]->getFullName(), "A:next Page");
    EXPECT_STREQ(offered[3]->getFullName(), "A:previous Page");

    // After the renames, setName(getActionName()) rebuilds each full name. The table's prefix
    // follows its new name, while the info display's stays "InfoDisplay".
    info->setName("Status");
    tableA->setName("Presets");
    for (View_ButtonAction* action : offered) action->setName(action->getActionName());
    EXPECT_STREQ(offered[0]->getFullName(), "InfoDisplay:init plugin state");
    EXPECT_STREQ(offered[2]->getFullName(), "Presets:next Page");
}

// Values that attach nothing, and the one line each logs.
TEST_F(ButtonActionTest, ValuesThatAttachNothingSayWhy)
{
    // Each refusal logs exactly the line shown. An unknown control logs a line, while a known
    // control with no matching action logs nothing.
    const std::string noDelimiter = "View_ButtonActionClient::setButtonActionProperty no delimiter '->' found, will ignore: ";
    const struct {
        const char* value;
        std::string log;
        const char* why;
    } cases[] = {
        {"Bnext Page", noDelimiter + "Bnext Page\n", "no arrow"},
        {"B-", noDelimiter + "B-\n", "half an arrow"},
        {"", noDelimiter + "\n", "empty"},
        {"Nowhere->next Page", "Okay.. provider control with name Nowhere totally not found..\n", "unknown control"},
        {"Plain->next Page", "", "a control that offers no actions"},
        {"A->last Page", "", "an action name that matches nothing"},
        {"A->next page", "", "action names compare exactly"},
    };
    for (const auto& c : cases) {
        // A new button for each case, so no earlier case can leave actions attached to it.
        GS_View_Button* button = addButton("Refused");
        EXPECT_EQ(captureLog([&] { button->setButtonActionProperty(c.value); }), c.log) << c.why;
        EXPECT_TRUE(button->getAttachedButtonActions().empty()) << c.why;
    }
}

TEST_F(ButtonActionTest, EachPartOfAValueKeepsAtMostThirtyCharacters)
{
    // The name is exactly 30 characters; the provider part of the value has 33, is cut to its
    // first 30 and so finds this table.
    addChild(new TestTable(viewMan.get(), "TableWithAThirtyCharacterNameX", &runs));
    GS_View_Button* button = addButton("Long");
    captureLog([&] { button->setButtonActionProperty("TableWithAThirtyCharacterNameXYZ->next Page"); });
    EXPECT_EQ(fullNames(*button), (std::vector<std::string>{"TableWithAThirtyCharacterNameX:next Page"}));
}

TEST_F(ButtonActionTest, RecordsReadBackToTheSameActionsAndArrowsInNamesAreNotWritten)
{
    GS_View_Button* button = addButton("Pager");
    captureLog([&] {
        button->setButtonActionProperty("B->next Page");
        button->setButtonActionProperty("A->previous Page");
    });
    // One record per attached action, each after a newline, naming the button and the value as it
    // was set.
    const std::string records = recordsOf(*button);
    EXPECT_EQ(records, "\nPROPERTY control='Pager' name='buttonAction' id='0' value='B->next Page'"
                       "\nPROPERTY control='Pager' name='buttonAction' id='0' value='A->previous Page'");

    // Setting the same values on a second button attaches the same action pointers in the same
    // order.
    GS_View_Button* copy = addButton("Copy");
    captureLog([&] {
        copy->setButtonActionProperty("B->next Page");
        copy->setButtonActionProperty("A->previous Page");
    });
    EXPECT_EQ(copy->getAttachedButtonActions(), button->getAttachedButtonActions());

    // An arrow in the provider name is allowed when attaching directly. Writing the records then
    // emits nothing for that action and logs an error that names the provider and the action.
    auto* arrowTable = addChild(new TestTable(viewMan.get(), "Left->Right", &runs));
    std::vector<View_ButtonAction*> offered;
    arrowTable->getButtonActions(offered);
    GS_View_Button* odd = addButton("Odd");
    odd->addButtonAction(offered[0]);
    std::string written;
    const std::string log = captureLog([&] { written = recordsOf(*odd); });
    EXPECT_EQ(written, "");
    EXPECT_NE(log.find("ERROR! And the lord said: You shall not use \"->\" in your action or control names"),
              std::string::npos);
    EXPECT_NE(log.find("provider: Left->Right\nprovider: next Page\n"), std::string::npos);
}

// A provider may go before the buttons that hold its actions (a control deleted alone in the
// editor mode), and a button before the providers: neither keeps a pointer to the other.
TEST_F(ButtonActionTest, AProviderGoneBeforeItsButtonsLeavesThemItsActionsNoLonger)
{
    // The table has no parent and is owned by the unique_ptr; its two actions are attached on
    // either side of A's.
    auto loose = std::make_unique<TestTable>(viewMan.get(), "Loose", &runs);
    std::vector<View_ButtonAction*> offered;
    loose->getButtonActions(offered);
    GS_View_Button* button = addButton("Holder");
    button->addButtonAction(offered[0]);
    captureLog([&] { button->setButtonActionProperty("A->next Page"); });
    button->addButtonAction(offered[1]);
    ASSERT_EQ(button->getAttachedButtonActions().size(), 3u);

    // Destroying the provider drops its actions from the button, so a press runs A's alone.
    loose.reset();
    EXPECT_EQ(fullNames(*button), (std::vector<std::string>{"A:next Page"}));
    press(button);
    EXPECT_EQ(runs, (RunLog{"A:page 1"}));

    // The reverse order: a button holding the same action twice is destroyed first, and the
    // provider afterwards.
    auto lateTable = std::make_unique<TestTable>(viewMan.get(), "Late", &runs);
    {
        GS_Rect rect{0, 0, 26, 12};
        std::unique_ptr<GS_ViewControl> shortLived(viewMan->createControl("Button On-Off", &rect));
        auto* client = dynamic_cast<View_ButtonActionClient*>(shortLived.get());
        ASSERT_NE(client, nullptr);
        offered.clear();
        lateTable->getButtonActions(offered);
        client->addButtonAction(offered[0]);
        client->addButtonAction(offered[0]);
    }
    lateTable.reset();  // no client left to tell; AddressSanitizer watches the rest
}

}  // namespace
