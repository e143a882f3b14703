/*
 * Tests the base GUI object and the undo-record tree, plus the view manager's own start-up state
 * and teardown. Node is a bare named object; Listener records every message sent to it so a test
 * can check who answered, with what message, argument and data. Record writes each begin, end,
 * undo and redo call into a journal the test owns, and its end answer is chosen per object. Trees
 * are built with addChild and addSibling, and deleting a root deletes the whole tree.
 */
#include "GS_View/GS_GuiObject.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_Colour.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Node : GS_GuiObject {
    explicit Node(const char* n, GS_ViewMan* vm = nullptr) : GS_GuiObject(vm) { setName(n); }
};

// Records what it receives.
struct Listener : GS_GuiObject {
    Listener() : GS_GuiObject(nullptr) { setName("listener"); }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        got.push_back({sender, message, argument, data});
    }
    struct Call {
        GS_Object* sender;
        GS_Message message;
        std::int32_t argument;
        void* data;
    };
    std::vector<Call> got;
};

TEST(GuiObject, NewObjectCarriesGuiAndEditableBitsAndKeeps31Characters)
{
    Node n("");
    // Every new object starts with this flag set, which makes it editable and written to script.
    EXPECT_EQ(n.getObjectFlags(), 0x100400u);
    EXPECT_TRUE(n.isEditable());
    EXPECT_TRUE(n.isWrittenToScript());
    n.setName("0123456789012345678901234567890123456789");
    // Names are cut to 31 characters; a 40-character name keeps its first 31.
    EXPECT_STREQ(n.getName(), "0123456789012345678901234567890");
    // A null name is stored as the empty string rather than refused.
    n.setName(nullptr);
    EXPECT_STREQ(n.getName(), "");
}

TEST(GuiObject, ScriptOwnershipFollowsTheSubtreeButNotLaterSiblings)
{
    auto* root = new Node("root");
    auto* a = new Node("a");
    auto* b = new Node("b");
    auto* a1 = new Node("a1");
    auto* a2 = new Node("a2");
    root->addChild(a);
    root->addChild(b);
    a->addChild(a1);
    a->addChild(a2);
    // The change reaches a and every descendant of a, but not b, which follows a as a sibling, and
    // not the root.
    a->setScriptOwnership(false, true, false);
    for (GS_GuiObject* o : {static_cast<GS_GuiObject*>(a), static_cast<GS_GuiObject*>(a1), static_cast<GS_GuiObject*>(a2)}) {
        EXPECT_FALSE(o->isEditable()) << o->getName();
        EXPECT_FALSE(o->isWrittenToScript()) << o->getName();
        EXPECT_FALSE(o->isOutputEnabled()) << o->getName();
    }
    EXPECT_TRUE(b->isEditable());
    EXPECT_TRUE(b->isWrittenToScript());
    EXPECT_TRUE(root->isWrittenToScript());
    delete root;
}

TEST(GuiObject, FindChildByNameVisitsParentThenChildrenThenLaterSiblings)
{
    auto* root = new Node("root");
    auto* first = new Node("twin");
    auto* firstChild = new Node("x");
    auto* second = new Node("second");
    auto* secondChild = new Node("twin");
    root->addChild(first);
    root->addChild(second);
    first->addChild(firstChild);
    second->addChild(secondChild);
    // The root's own children are searched before any grandchild, so the first "twin" wins over
    // the second one further down.
    EXPECT_EQ(findChildByName(root, "twin"), first);
    EXPECT_EQ(findChildByName(second, "twin"), secondChild);
    EXPECT_EQ(findChildByName(root, "x"), firstChild);
    // Names match exactly, so the prefix "tw" finds nothing.
    EXPECT_EQ(findChildByName(root, "tw"), nullptr);
    EXPECT_EQ(findChildByName(root, "nothing"), nullptr);
    EXPECT_EQ(findChildByName(nullptr, "x"), nullptr);
    delete root;
}

TEST(GuiObject, Message33EchoesAndMessage12LogsItsFixedLine)
{
    Node n("n");
    Listener sender;
    int payload = 0;
    // An answer request echoes the message number in its argument back to the sender. The roles
    // swap: the argument becomes the message, the request's own number becomes the argument, and
    // the data pointer is passed on unchanged.
    n.receiveMessage(&sender, GS_Message::kAnswerRequest, messageNumber(GS_Message::kColourMenuOffer), &payload);
    ASSERT_EQ(sender.got.size(), 1u);
    EXPECT_EQ(sender.got[0].sender, &n);
    EXPECT_EQ(sender.got[0].message, GS_Message::kColourMenuOffer);
    EXPECT_EQ(sender.got[0].argument, messageNumber(GS_Message::kAnswerRequest));
    EXPECT_EQ(sender.got[0].data, &payload);

    // This message logs one fixed line whatever the sender or data.
    const std::string log = gs::test::captureLog([&] { n.receiveMessage(&sender, GS_Message::kNumberSections, 0, nullptr); });
    EXPECT_EQ(log, "ˆ‰¸÷ƒ‹ﬂﬂ$ß%&$?¸ˆ‰mnp¸ˆ‰¸ˆ¸‰ˆ¸‰ˆ(ˆ}{ˆ}{ˆ}¸ˆ\n");
    n.receiveMessage(&sender, GS_Message::kRackMemberReassigned, 0, nullptr);  // ignored
    EXPECT_EQ(sender.got.size(), 1u);
}

struct Record : GS_UndoObject {
    Record(const char* n, std::vector<std::string>& log, bool endAnswer = false)
        : GS_UndoObject(nullptr), journal(log), answer(endAnswer)
    {
        setName(n);
    }
    // Each override only writes to the journal; the order of the lines is what the test checks.
    void begin() override { journal.push_back(std::string("begin ") + getName()); }
    bool end() override
    {
        journal.push_back(std::string("end ") + getName());
        return answer;
    }
    void undo() override { journal.push_back(std::string("undo ") + getName()); }
    void redo() override { journal.push_back(std::string("redo ") + getName()); }
    std::vector<std::string>& journal;
    bool answer;
};

TEST(GuiObject, UndoTreeWalksRecordChildrenThenSiblingsUnlessSingle)
{
    std::vector<std::string> log;
    auto* head = new Record("head", log);
    // Only the child answers true from end, so a tree's end result depends on whether it reaches
    // this record.
    auto* child = new Record("child", log, true);
    auto* grandchild = new Record("grandchild", log);
    auto* sibling = new Record("sibling", log);
    head->addChild(child);
    child->addChild(grandchild);
    head->addSibling(sibling);

    // The begin walk goes depth first: head, then its children, then the grandchild, then head's
    // sibling.
    beginUndoTree(head, false);
    EXPECT_EQ(log, (std::vector<std::string>{"begin head", "begin child", "begin grandchild", "begin sibling"}));
    log.clear();
    // A true flag stops the walk at head's own subtree, so the sibling is never ended. The result
    // is true because the child answered true.
    EXPECT_TRUE(endUndoTree(head, true));
    EXPECT_EQ(log, (std::vector<std::string>{"end head", "end child", "end grandchild"}));
    log.clear();
    // The sibling ends alone and answers false.
    EXPECT_FALSE(endUndoTree(sibling, true));
    // The single walk undoes the subtree, so the grandchild comes last and head no longer counts
    // as done.
    undoTree(head, true);
    EXPECT_FALSE(head->isDone());
    EXPECT_EQ(log.back(), "undo grandchild");
    // Without the single flag the walk goes on to the sibling, so it is redone last.
    redoTree(head, false);
    EXPECT_TRUE(head->isDone());
    EXPECT_EQ(log.back(), "redo sibling");
    // Deleting head deletes its children and the sibling linked to it.
    delete head;
}

TEST(ViewManFrame, ConstructionRegistersInItsOwnHostAndTearsDown)
{
    // The instance count is read first because other tests in the process create view managers
    // too.
    const std::int32_t before = GS_ViewMan::getNumInstances();
    GS_ViewMan* vm = nullptr;
    gs::test::captureLog([&] { vm = new GS_ViewMan(nullptr, nullptr, nullptr); });
    EXPECT_EQ(GS_ViewMan::getNumInstances(), before + 1);
    EXPECT_STREQ(vm->getName(), "ViewMan");
    EXPECT_EQ(vm->typeMask, 0x200u);
    ASSERT_NE(vm->getObjectHost(), nullptr);
    EXPECT_STREQ(vm->getObjectHost()->name.c_str(), "ViewHost");
    // The view manager registers itself in the host it creates, so the count starts at 1.
    EXPECT_EQ(vm->getObjectHost()->count, 1);
    EXPECT_EQ(vm->getPendingScriptPosition(), -1);
    // Unique ids are handed out in sequence from 0, so the object made next receives 2.
    EXPECT_EQ(vm->nextUniqueId(), 0);
    EXPECT_EQ(vm->nextUniqueId(), 1);
    Node owned("owned", vm);
    EXPECT_EQ(owned.getUniqueId(), 2);

    // With no colours, a null name answers null; once colours exist it answers the first one
    // added.
    EXPECT_EQ(vm->findColour(nullptr), nullptr);
    auto* grey = new GS_Colour(vm, "grey", 0x7f7f7fffu);
    auto* red = new GS_Colour(vm, "red", 0xff0000ffu);
    vm->addColour(grey);
    vm->addColour(red);
    // Each colour joins the host, which brings the count from 1 to 3.
    EXPECT_EQ(vm->getObjectHost()->count, 3);
    EXPECT_EQ(vm->findColour(nullptr), grey);
    EXPECT_EQ(vm->findColour("red"), red);
    EXPECT_EQ(vm->findColour("blue"), nullptr);
    EXPECT_EQ(vm->findGraphic("Lock"), nullptr);

    // Flags and accessors start as a new editor has them.
    EXPECT_TRUE(vm->isEditorFlag1());
    EXPECT_TRUE(vm->isEditorFlag2());
    EXPECT_FALSE(vm->isEditorFlag3());
    EXPECT_FALSE(vm->isEditorFlag4());
    EXPECT_FALSE(vm->isEditorVisible());
    EXPECT_FALSE(vm->isNativeOverlayActive());
    vm->setNativeOverlayActive(true);
    EXPECT_TRUE(vm->isNativeOverlayActive());
    EXPECT_EQ(vm->getRecentParameter(3), nullptr);
    EXPECT_EQ(vm->getRootControl(), nullptr);
    vm->setEditorValue(17);
    EXPECT_EQ(vm->getEditorValue(), 17);
    const std::string longName(200, 'a');
    vm->setAuthorName(longName.c_str());
    // The author name is cut to 126 characters.
    EXPECT_EQ(std::string(vm->getAuthorName()).size(), 126u);
    vm->setAuthorName("");
    EXPECT_STREQ(vm->getAuthorName(), "");

    const std::string teardown = gs::test::captureLog([&] {
        // beforeDelete runs first, and the log is then checked for objects that outlived the
        // teardown.
        vm->beforeDelete();
        delete vm;
    });
    EXPECT_EQ(teardown.find("still alive"), std::string::npos) << teardown;
    EXPECT_EQ(GS_ViewMan::getNumInstances(), before);
}

}  // namespace
