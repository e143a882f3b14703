// The node view over the elements of a layered graphic: rows and their clamping, folders that
// open and close, the eye with its paint modes, selection, dropping before, after and into
// folders (relinking the tree by hand), refused drops into a node's own subtree, renaming
// folders through the view manager's text input, and the rows drawn.

#include "GS_View/Controls/shapes/GS_View_StackElement.h"
#include "GS_View/Controls/shapes/GS_View_StackFolder.h"
#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"
#include "GS_View/Controls/shapes/GS_View_StackImage.h"
#include "GS_View/Controls/editor/GS_View_NodeView.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using GS_TreeListRows::k_TreeViewPaintMode_Deselect;
using GS_TreeListRows::k_TreeViewPaintMode_Hide;
using GS_TreeListRows::k_TreeViewPaintMode_Show;

// Records the nodes that told it of a change.
class StackListener : public iView_StackController {
public:
    void StackHasChanged(GS_ViewNode* node) override { changed.push_back(node); }
    std::vector<GS_ViewNode*> changed;
};

// The element tree "A, F(B, C), D" below a root folder, with an empty folder E after D when
// asked; names are set after the counter's.
struct StackTree {
    explicit StackTree(bool withEmptyFolder)
    {
        root = std::make_unique<GS_View_StackFolder>();
        root->setName("Root");
        auto add = [](GS_ViewNode* parent, GS_View_StackElement* e, const char* name) {
            e->setName(name);
            parent->addChild(e);
            return e;
        };
        a = add(root.get(), new GS_View_StackImage, "A");
        f = add(root.get(), new GS_View_StackFolder, "F");
        b = add(f, new GS_View_StackImage, "B");
        c = add(f, new GS_View_StackImage, "C");
        d = add(root.get(), new GS_View_StackImage, "D");
        if (withEmptyFolder) e = add(root.get(), new GS_View_StackFolder, "E");
    }
    void listenWith(iView_StackController* listener)
    {
        for (GS_ViewNode* n : {a, f, b, c, d, e})
            if (n != nullptr) n->setListener(listener);
    }
    GS_ViewNode* byName(const char* name) { return dynamic_cast<GS_ViewNode*>(root->findByName(name)); }
    std::unique_ptr<GS_View_StackFolder> root;
    GS_ViewNode *a = nullptr, *f = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
};

// The tree below `node` as "A,F(B,C),D", checking every link on the way.
std::string nodeShapeOf(GS_Tree* node)
{
    std::string out;
    GS_Tree* previous = nullptr;
    for (GS_Tree* t = node->firstChild; t != nullptr; previous = t, t = t->nextSibling) {
        if (t->parent != node) return "bad parent at " + std::string(t->getName());
        if (t->previousSibling != previous) return "bad previous at " + std::string(t->getName());
        if (!out.empty()) out += ",";
        out += t->getName();
        if (t->firstChild != nullptr) out += "(" + nodeShapeOf(t) + ")";
    }
    return out;
}

class NodeViewTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override { start(); }
    // A node view at (10, 20), 240 wide and `height` high: rows begin at y = 44, 40 high.
    GS_View_NodeView* nodeView(float height)
    {
        GS_Rect r{10, 20, 240, height};
        GS_View_NodeView* v = nullptr;
        captureLog([&] {
            v = dynamic_cast<GS_View_NodeView*>(viewMan->createControl("NodeView", &r));
            viewMan->getRootControl()->addChildControl(v, 0xFFFFFFFFu, false);
            v->setEditMode(false);
        });
        return v;
    }
    static float rowY(std::int32_t row, float within = 20) { return 44 + 40.0f * static_cast<float>(row) + within; }
    bool press(GS_View_NodeView* v, float x, float y, std::uint32_t modifiers = 0)
    {
        vec2 at{10 + x, y};
        bool taken = false;
        captureLog([&] { taken = v->mouseDown(&at, modifiers); });
        return taken;
    }
    void drag(GS_View_NodeView* v, float x, float y)
    {
        vec2 at{10 + x, y};
        captureLog([&] { v->mouseDrag(&at, 0); });
    }
    std::string release(GS_View_NodeView* v, float x, float y)
    {
        vec2 at{10 + x, y};
        return captureLog([&] { v->mouseUp(&at, 0); });
    }
    std::vector<std::string> rowTexts(GS_View_NodeView* v, std::size_t* triangles = nullptr)
    {
        auto context = std::make_unique<gs::test::RecordingContext>();
        context->setSize(1200, 600);
        captureLog([&] { v->draw(context.get()); });
        std::vector<std::string> texts;
        for (const auto& t : context->texts) texts.push_back(t.text);
        if (triangles != nullptr) *triangles = context->fills.size();
        return texts;
    }
};

// Rows: trunc(175 / 40) = 4 drawn in a 200-pixel view; the open folder shows "> 2" and a
// triangle; a press on the triangle closes it; without folder contents only the root's
// children are listed and no triangle is drawn.
TEST_F(NodeViewTest, RowsFollowTheOpenFolders)
{
    StackTree tree(false);
    GS_View_NodeView* v = nodeView(200);
    captureLog([&] { v->setRootNode(tree.root.get()); });
    std::size_t triangles = 0;
    EXPECT_EQ(rowTexts(v, &triangles), (std::vector<std::string>{"A", "F", "> 2", "B", "C", "Root"}));
    EXPECT_EQ(triangles, 1u);

    EXPECT_FALSE(press(v, 45, rowY(1))) << "the triangle zone: depth 0 * 32 + 40 + 10";
    EXPECT_TRUE(tree.f->isCollapsed());
    EXPECT_EQ(rowTexts(v), (std::vector<std::string>{"A", "F", "> 2", "D", "Root"}));

    captureLog([&] { tree.f->setCollapsed(false); });
    v->setShowFolderContents(false);
    EXPECT_EQ(rowTexts(v, &triangles), (std::vector<std::string>{"A", "F", "> 2", "D", "Root"}));
    EXPECT_EQ(triangles, 0u);
}

// With 6 items, an offset of 5 and 4 visible rows, the first lookup pulls the offset to 2; a
// lookup past the list finds nothing and says so.
TEST_F(NodeViewTest, LookupsClampTheOffset)
{
    StackTree tree(true);
    GS_View_NodeView* v = nodeView(200);
    captureLog([&] { v->setRootNode(tree.root.get()); });
    v->setScrollOffset(5);
    GS_ViewNode* first = nullptr;
    captureLog([&] { first = v->nodeAtRow(0, nullptr); });
    EXPECT_EQ(v->getScrollOffset(), 2);
    EXPECT_EQ(first, tree.b);
    captureLog([&] { tree.f->setCollapsed(true); });
    captureLog([&] { EXPECT_EQ(v->nodeAtRow(3, nullptr), tree.e); });
    EXPECT_EQ(v->getScrollOffset(), 0) << "4 rows left for 4 visible";

    v->placementBounds() = GS_Rect{10, 20, 240, 400};
    const std::string logged = captureLog([&] { EXPECT_EQ(v->nodeAtRow(7, nullptr), nullptr); });
    EXPECT_TRUE(contains(logged, "nthObject > numNodes 7 - 4")) << logged;
}

// The eye hides and shows, and a drag paints the same over further rows; Shift on a selected
// item deselects it and starts deselect painting; a plain press clears the other selections.
TEST_F(NodeViewTest, TheEyeAndSelectionPaint)
{
    StackTree tree(false);
    StackListener listener;
    tree.listenWith(&listener);
    GS_View_NodeView* v = nodeView(400);
    captureLog([&] { v->setRootNode(tree.root.get()); });

    EXPECT_TRUE(press(v, 20, rowY(0)));
    EXPECT_TRUE(tree.a->isHidden());
    EXPECT_EQ(v->getPaintMode(), k_TreeViewPaintMode_Hide);
    drag(v, 20, rowY(1));
    drag(v, 20, rowY(2));
    release(v, 20, rowY(2));
    EXPECT_TRUE(tree.f->isHidden());
    EXPECT_TRUE(tree.b->isHidden());
    EXPECT_FALSE(tree.c->isHidden());

    EXPECT_TRUE(press(v, 20, rowY(1)));
    EXPECT_EQ(v->getPaintMode(), k_TreeViewPaintMode_Show);
    drag(v, 20, rowY(2));
    release(v, 20, rowY(2));
    EXPECT_FALSE(tree.f->isHidden());
    EXPECT_FALSE(tree.b->isHidden());
    EXPECT_TRUE(tree.a->isHidden());

    press(v, 100, rowY(0));
    release(v, 100, rowY(0));
    press(v, 100, rowY(3), 1);  // Shift adds C
    release(v, 100, rowY(3));
    EXPECT_TRUE(tree.a->isSelected());
    EXPECT_TRUE(tree.c->isSelected());
    EXPECT_TRUE(press(v, 100, rowY(3), 1));
    EXPECT_FALSE(tree.c->isSelected());
    EXPECT_EQ(v->getPaintMode(), k_TreeViewPaintMode_Deselect);
    drag(v, 100, rowY(0));
    release(v, 100, rowY(0));
    EXPECT_FALSE(tree.a->isSelected()) << "deselect painting";

    press(v, 100, rowY(0));
    release(v, 100, rowY(0));
    press(v, 100, rowY(4));
    release(v, 100, rowY(4));
    EXPECT_FALSE(tree.a->isSelected()) << "a plain press clears the others";
    EXPECT_TRUE(tree.d->isSelected());
    EXPECT_FALSE(listener.changed.empty());
}

// Drops relink the tree by hand: before a row (upper half), after an image or into a folder
// (lower half), the folder's first child changing, moves between folders; a drop into the
// node's own subtree is refused. The moved node's listener is told.
TEST_F(NodeViewTest, DropsRelinkTheTree)
{
    struct Case {
        const char* why;
        const char* dragged;
        std::int32_t targetRow;  // rows: A0 F1 B2 C3 D4 E5
        bool lowerHalf;
        const char* shape;
        const char* line;
    };
    const Case cases[] = {
        {"D before A: the root's first child changes", "D", 0, false, "D,A,F(B,C),E", "inserting before A"},
        {"A after E (a folder, lower half): into the empty folder", "A", 5, true, "F(B,C),D,E(A)", "inserting into folder E"},
        {"A after D: behind an image", "A", 4, true, "F(B,C),D,A,E", "inserting after D"},
        {"A into F: the folder's first child", "A", 1, true, "F(A,B,C),D,E", "inserting into folder before B"},
        {"B before D: out of its folder, which gets a new first child", "B", 4, false, "A,F(C),B,D,E", "inserting before D"},
        {"C before B: the last child becomes the first", "C", 2, false, "A,F(C,B),D,E", "inserting before B"},
        {"E after D: where it was", "E", 4, true, "A,F(B,C),D,E", "inserting after D"},
        {"F onto its own child B: refused", "F", 2, false, "A,F(B,C),D,E", "Collision: on same!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StackTree tree(true);
        StackListener listener;
        tree.listenWith(&listener);
        GS_View_NodeView* v = nodeView(400);
        captureLog([&] { v->setRootNode(tree.root.get()); });
        GS_ViewNode* dragged = tree.byName(c.dragged);
        std::int32_t fromRow = 0;
        for (std::int32_t row = 0; row < 6; ++row) {
            GS_ViewNode* node = nullptr;
            captureLog([&] { node = v->nodeAtRow(row, nullptr); });
            if (node == dragged) fromRow = row;
        }
        ASSERT_TRUE(press(v, 100, rowY(fromRow)));
        const float y = rowY(c.targetRow, c.lowerHalf ? 30 : 10);
        drag(v, 100, y);
        listener.changed.clear();
        const std::string logged = release(v, 100, y);
        EXPECT_EQ(nodeShapeOf(tree.root.get()), c.shape);
        EXPECT_TRUE(contains(logged, c.line)) << logged;
        const bool refused = std::strcmp(c.shape, "A,F(B,C),D,E") == 0 && std::strcmp(c.dragged, "F") == 0;
        if (!refused) {
            ASSERT_FALSE(listener.changed.empty());
            EXPECT_EQ(listener.changed.back(), dragged);
        }
        captureLog([&] {
            v->detach();
            delete v;
        });
    }
}

// A double click on a folder opens a 32-byte rename input whose end renames it; images are not
// renamed, and a cancelled input renames nothing.
TEST_F(NodeViewTest, FoldersAreRenamedThroughTheTextInput)
{
    StackTree tree(false);
    GS_View_NodeView* v = nodeView(400);
    captureLog([&] { v->setRootNode(tree.root.get()); });
    vec2 onImage{110, rowY(0)};
    captureLog([&] { v->mouseDoubleClick(&onImage, 0); });
    EXPECT_EQ(viewMan->getTextInputTarget(), nullptr);

    vec2 onFolder{110, rowY(1)};
    captureLog([&] { v->mouseDoubleClick(&onFolder, 0); });
    ASSERT_EQ(viewMan->getTextInputTarget(), v);
    EXPECT_STREQ(v->getRenameBuffer(), "F");
    std::strcpy(const_cast<char*>(v->getRenameBuffer()), "Layers");
    captureLog([&] { viewMan->abortTextInput(false); });
    EXPECT_STREQ(tree.f->getName(), "Layers");

    captureLog([&] { v->mouseDoubleClick(&onFolder, 0); });
    std::strcpy(const_cast<char*>(v->getRenameBuffer()), "Nope");
    captureLog([&] { viewMan->abortTextInput(true); });
    EXPECT_STREQ(tree.f->getName(), "Layers");
}

// Missing eye and icon graphics are logged once per view, not on every paint, and take no
// room: the name moves left.
TEST_F(NodeViewTest, MissingGraphicsAreLoggedOnce)
{
    StackTree tree(false);
    GS_View_NodeView* v = nodeView(200);
    captureLog([&] { v->setRootNode(tree.root.get()); });
    auto context = std::make_unique<gs::test::RecordingContext>();
    context->setSize(1200, 600);
    std::string logged = captureLog([&] {
        v->draw(context.get());
        v->draw(context.get());
    });
    std::size_t eyes = 0;
    for (std::size_t at = logged.find("no eye"); at != std::string::npos; at = logged.find("no eye", at + 1)) ++eyes;
    EXPECT_EQ(eyes, 1u) << logged;
    ASSERT_FALSE(context->texts.empty());
    EXPECT_FLOAT_EQ(context->texts[0].rect.x, 10 + 1 + 1 + 10) << "row inset, content inset, name offset";
}

}  // namespace
