// The platform's modal alerts answered by a test responder, the overwrite question built on
// them, the natural order of preset names, and the delegate-driven dialog.
#include "GS_View/GS_Cocoa_Alerts.h"
#include "GS_View/Host/GS_Cocoa_Dialog.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/DialogWidgets.h"
#include "platform/appkit/TextField.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::AlertResponderGuard;
using gs::test::captureLog;

// How the user answers: a button by index, a key, or closing the alert.
struct Answer {
    const char* name;
    std::function<ak::ModalResponse(const ak::Alert&)> respond;
};

Answer pressButton(std::size_t index)
{
    return {"button", [index](const ak::Alert& a) { return a.responseForButton(index).value_or(ak::kModalResponseAbort); }};
}
Answer pressKey(std::string_view key, const char* name)
{
    return {name, [key](const ak::Alert& a) { return a.responseForKey(key).value_or(ak::kModalResponseAbort); }};
}
Answer closeAlert()
{
    return {"closed", [](const ak::Alert&) { return ak::kModalResponseAbort; }};
}

const std::vector<std::string> kOverwriteTitles{"Overwrite", "Cancel", "Backup and Save"};

// --- alerts ---------------------------------------------------------------------------------------

// Which title each way of answering gives: buttons by position, Return the first button,
// Escape the one titled "Cancel", and no title for a closed alert or a response that names
// no button.
TEST(Alerts, TheAnswerIsTheTitleOfTheButtonPressed)
{
    struct Case {
        Answer answer;
        const char* expected;
    } cases[] = {
        {pressButton(0), "Overwrite"},
        {pressButton(1), "Cancel"},
        {pressButton(2), "Backup and Save"},
        {pressKey(ak::kReturnKey, "Return"), "Overwrite"},
        {pressKey(ak::kEscapeKey, "Escape"), "Cancel"},
        {closeAlert(), ""},
        {{"a response past the buttons", [](const ak::Alert&) { return ak::kAlertFirstButtonReturn + 3; }}, ""},
        {{"a response before the buttons", [](const ak::Alert&) { return ak::kAlertFirstButtonReturn - 1; }}, ""},
    };
    for (const Case& c : cases) {
        AlertResponderGuard responder(c.answer.respond);
        std::string answer;
        captureLog([&] { answer = runAlertWithButtons("Question", "Details", kOverwriteTitles, 0); });
        EXPECT_EQ(answer, c.expected) << c.answer.name;
        ASSERT_EQ(responder.seen.size(), 1u) << c.answer.name;
        EXPECT_EQ(responder.seen[0].message, "Question");
        EXPECT_EQ(responder.seen[0].informative, "Details");
        ASSERT_EQ(responder.seen[0].buttons.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(responder.seen[0].buttons[i].title, kOverwriteTitles[i]);
    }
}

TEST(Alerts, AnAlertClosedWithoutAButtonIsLogged)
{
    AlertResponderGuard responder(closeAlert().respond);
    EXPECT_EQ(captureLog([] { showAlertWithButtons("Gone", nullptr, {"A", "B"}, 0); }),
              "alert \"Gone\" closed without a button (response -1001)\n");
}

// The style number chooses the alert's look: 4 critical, 3 the default (warning) look, every
// other number informational.
TEST(Alerts, TheStyleNumberChoosesTheLook)
{
    const std::pair<std::int32_t, ak::AlertStyle> cases[] = {
        {4, ak::AlertStyle::critical},       {3, ak::AlertStyle::warning},
        {0, ak::AlertStyle::informational},  {1, ak::AlertStyle::informational},
        {2, ak::AlertStyle::informational},  {5, ak::AlertStyle::informational},
        {-1, ak::AlertStyle::informational},
    };
    for (const auto& [style, expected] : cases) {
        AlertResponderGuard responder(pressButton(0).respond);
        runAlertWithButtons("m", "i", {"OK"}, style);
        ASSERT_EQ(responder.seen.size(), 1u);
        EXPECT_EQ(responder.seen[0].style, expected) << style;
    }
}

// A list without titles would leave the answer nothing to index: "OK" stands in.
TEST(Alerts, AnEmptyListOfTitlesShowsOK)
{
    AlertResponderGuard responder(pressKey(ak::kReturnKey, "Return").respond);
    EXPECT_EQ(showAlertWithButtons("m", "i", {}, 4), "OK");
    ASSERT_EQ(responder.seen.size(), 1u);
    ASSERT_EQ(responder.seen[0].buttons.size(), 1u);
    EXPECT_EQ(responder.seen[0].buttons[0].title, "OK");
}

TEST(Alerts, ThePlainAlertHasOneOKButtonAndAnswersTheResponse)
{
    AlertResponderGuard responder(pressButton(0).respond);
    EXPECT_EQ(runAlert("Saved", "All is well."), ak::kAlertFirstButtonReturn);
    showAlert(nullptr, "only details");
    ASSERT_EQ(responder.seen.size(), 2u);
    ASSERT_EQ(responder.seen[0].buttons.size(), 1u);
    EXPECT_EQ(responder.seen[0].buttons[0].title, "OK");
    EXPECT_EQ(responder.seen[0].informative, "All is well.");
    EXPECT_EQ(responder.seen[1].message, "");
    EXPECT_EQ(responder.seen[1].informative, "only details");
}

// Nobody to ask (no responder installed): the alert is closed, so a question's careful answer
// (keep the file) is taken.
TEST(Alerts, WithoutAResponderEveryAlertIsClosed)
{
    const ak::AlertResponder previous = ak::setAlertResponder({});
    EXPECT_EQ(runAlert("m", "i"), ak::kModalResponseAbort);
    std::string answer = "unset";
    captureLog([&] { answer = runAlertWithButtons("m", "i", kOverwriteTitles, 0); });
    EXPECT_EQ(answer, "");
    ak::setAlertResponder(previous);
}

// --- the overwrite question -----------------------------------------------------------------------

struct OverwriteQuestion : testing::Test {
    void SetUp() override
    {
        captureLog([&] { viewMan = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, nullptr); });
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
    }
    std::unique_ptr<GS_Cocoa_ViewMan> viewMan;
};

TEST_F(OverwriteQuestion, EachAnswerGivesItsCode)
{
    const std::pair<Answer, std::int32_t> cases[] = {
        {pressButton(0), 2},
        {pressKey(ak::kReturnKey, "Return"), 2},
        {pressButton(2), 1},
        {pressButton(1), 0},
        {pressKey(ak::kEscapeKey, "Escape"), 0},
        {closeAlert(), 0},
    };
    for (const auto& [answer, expected] : cases) {
        AlertResponderGuard responder(answer.respond);
        std::int32_t code = -1;
        captureLog([&] { code = viewMan->confirmOverwrite("/nowhere/Hall.qvp"); });
        EXPECT_EQ(code, expected) << answer.name;
        ASSERT_EQ(responder.seen.size(), 1u);
        const auto& seen = responder.seen[0];
        EXPECT_EQ(seen.message, "File already exists");
        EXPECT_EQ(seen.informative,
                  "There is already a preset file with the same name. You can overwrite the existing file or create a "
                  "backup first.");
        EXPECT_EQ(seen.style, ak::AlertStyle::informational);
        ASSERT_EQ(seen.buttons.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(seen.buttons[i].title, kOverwriteTitles[i]);
    }
}

// --- natural order --------------------------------------------------------------------------------

TEST(NaturalOrder, NamesSortAsAPersonReadsThem)
{
    std::vector<std::string> names{"Hall 10", "Hall 2", "Hall 1", "hall 3", "Hall ０", "Room", "Hall 9"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareNatural(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"Hall ０", "Hall 1", "Hall 2", "hall 3", "Hall 9", "Hall 10", "Room"}));
}

// Pairs with the answer compareNatural(a, b) must give; every pair is also checked reversed.
TEST(NaturalOrder, PairsCompareByValueWidthAndCase)
{
    struct Case {
        const char* a;
        const char* b;
        std::int32_t expected;
        const char* why;
    } cases[] = {
        {"Preset 9", "Preset 10", -1, "digit runs compare by value"},
        {"Preset １０", "Preset 9", 1, "full-width digits count like ordinary ones"},
        {"Preset ２", "Preset 10", -1, "a full-width digit run is a number too"},
        {"Ｐｌａｔｅ", "plate", 1, "width and case are ignored until the bytes decide"},
        {"Plate", "plate", -1, "names differing only in case keep a fixed order"},
        {"Plate", "Plate", 0, "only equal names are equal"},
        {"", "a", -1, "the empty name comes first"},
        {nullptr, "", 0, "no name counts as the empty one"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareNatural(c.a, c.b), c.expected) << c.why;
        EXPECT_EQ(compareNatural(c.b, c.a), -c.expected) << c.why << " (reversed)";
    }
}

// --- the delegate dialog --------------------------------------------------------------------------

using Delegate = GS_Dialog::Impl::CocoaDelegate;

// A delegate dialog over a bare view manager whose host view is a plain view in a window.
struct DelegateDialog : testing::Test {
    void SetUp() override
    {
        captureLog([&] { viewMan = std::make_unique<GS_Cocoa_ViewMan>(nullptr, nullptr, nullptr, nullptr); });
        root = new ak::View({0, 0, 300, 200});
        window.contentView()->addSubview(root);
    }
    void TearDown() override
    {
        captureLog([&] {
            viewMan->beforeDelete();
            viewMan.reset();
        });
        root->release();
    }
    // A delegate whose handler records the results, opened through the view manager.
    Delegate* open()
    {
        auto* delegate = new Delegate(
            viewMan.get(), [this](const std::string& action, const Delegate::Values& values) { results.push_back({action, values}); },
            root, GS_Rect{0, 0, 300, 200});
        viewMan->openDialog(delegate);
        return delegate;
    }
    // A text field in the root reporting its text under `tag`.
    ak::TextField* field(Delegate* delegate, const char* tag, const char* text)
    {
        auto* f = new ak::TextField({10, 10, 100, 20});
        f->setStringValue(text);
        root->addSubview(f);
        f->release();
        EXPECT_TRUE(delegate->addControl({f, tag, true, "", false, [f] { return f->stringValue(); }}));
        return f;
    }
    // A push button in the root; an action button ends the dialog with `action`.
    ak::Button* button(Delegate* delegate, const char* action, bool isAction)
    {
        auto* b = new ak::Button({10, 40, 80, 20});
        b->setTitle(action);
        root->addSubview(b);
        b->release();
        EXPECT_TRUE(delegate->addControl({b, "", false, action, isAction, {}}));
        return b;
    }

    struct Result {
        std::string action;
        Delegate::Values values;
    };
    std::vector<Result> results;
    ak::Window window{{0, 0, 400, 300}, nullptr};
    ak::View* root = nullptr;
    std::unique_ptr<GS_Cocoa_ViewMan> viewMan;
};

TEST_F(DelegateDialog, AnActionControlEndsTheDialogWithTheValuesByTag)
{
    Delegate* delegate = open();
    field(delegate, "name", "Hall");
    field(delegate, "author", "Ann");
    ak::Button* apply = button(delegate, "apply", true);
    EXPECT_TRUE(viewMan->isNativeOverlayActive());

    const std::string log = captureLog([&] { apply->sendAction(); });
    EXPECT_EQ(log, "");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].action, "apply");
    EXPECT_EQ(results[0].values, (Delegate::Values{{"name", "Hall"}, {"author", "Ann"}}));
    // The dialog is gone before the handler hears of it.
    EXPECT_EQ(viewMan->getDialogDelegate(), nullptr);
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_FALSE(viewMan->isNativeOverlayActive());
}

TEST_F(DelegateDialog, DuplicateAndEmptyTagsAreLoggedAndTheLaterValueWins)
{
    Delegate* delegate = open();
    field(delegate, "name", "first");
    field(delegate, "name", "second");
    field(delegate, "", "untagged");
    ak::Button* apply = button(delegate, "apply", true);
    const std::string log = captureLog([&] { apply->sendAction(); });
    EXPECT_EQ(log,
              "ERROR(Dialog): tag 'name' is given in more than one control.\n"
              "ERROR(Dialog): empty tag in controls found. Make sure every contol has a unique tag.\n");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].values, (Delegate::Values{{"name", "second"}, {"", "untagged"}}));
}

// Presses that do not end the dialog: a control that is no action, a view that is not one of
// the dialog's controls, and a sender that is no view at all.
TEST_F(DelegateDialog, OtherSendersChangeNothing)
{
    Delegate* delegate = open();
    field(delegate, "name", "Hall");
    ak::Button* toggle = button(delegate, "toggle", false);
    toggle->sendAction();
    auto* stranger = new ak::View({0, 0, 1, 1});
    delegate->getController().handleAction(stranger);
    stranger->release();
    EXPECT_EQ(captureLog([&] { delegate->getController().handleAction(nullptr, "MenuItem"); }),
              "ERROR: unkown class MenuItem in CocoaDialogController::handleAction.\n");
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(viewMan->getDialogDelegate(), delegate);
    EXPECT_EQ(root->superview(), window.contentView());
}

TEST_F(DelegateDialog, AValueControlWithoutAReaderIsRefused)
{
    Delegate* delegate = open();
    auto* f = new ak::TextField({0, 0, 10, 10});
    EXPECT_EQ(captureLog([&] { EXPECT_FALSE(delegate->addControl({f, "name", true, "", false, {}})); }),
              "ERROR(Dialog): control 'name' reports a value but has no reader.\n");
    f->release();
    EXPECT_TRUE(delegate->getControls().empty());
}

// Closed by the view manager (the editor goes, another dialog opens): no result, the root
// view leaves the window, and a control someone still holds no longer reaches the dialog.
TEST_F(DelegateDialog, ClosingWithoutAnActionReportsNothing)
{
    Delegate* delegate = open();
    ak::Button* apply = button(delegate, "apply", true);
    apply->retain();
    viewMan->closeDialog();
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_FALSE(apply->sendAction());
    apply->release();
    EXPECT_TRUE(results.empty());
}

}  // namespace
