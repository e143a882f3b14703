// The folder tree of a preset list: paths and levels of attached and detached subtrees, the
// depth-first steps, visibility, row counts, the searches and the visiting order, the folder
// name order, and the rows' display names and full paths.
#include "GS_Files/GS_PresetFolder.h"

#include "tests/support/PresetListRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// R with A (A1, A2) and B; B2 is a child of B.
struct Tree {
    Tree()
    {
        a = root.addChild(std::make_unique<PresetFolder>("A"));
        a1 = a->addChild(std::make_unique<PresetFolder>("A1"));
        a2 = a->addChild(std::make_unique<PresetFolder>("A2"));
        b = root.addChild(std::make_unique<PresetFolder>("B"));
        b2 = b->addChild(std::make_unique<PresetFolder>("B2"));
    }
    static std::string nameOf(const PresetFolder* folder) { return folder != nullptr ? folder->getName() : "null"; }
    PresetRootFolder root{nullptr};
    PresetFolder *a, *a1, *a2, *b, *b2;
};

// Attached folders take their path and level from the parent; a detached subtree keeps level 0
// and no path until its top is attached.
TEST(PresetFolderTest, PathsAndLevelsFollowTheParent)
{
    Tree t;
    EXPECT_EQ(t.root.getDBPath(), "/");
    EXPECT_EQ(t.root.getLevel(), 0);
    EXPECT_TRUE(t.root.isExpanded());
    EXPECT_EQ(t.a->getDBPath(), "/A");
    EXPECT_EQ(t.a2->getDBPath(), "/A/A2");
    EXPECT_EQ(t.a2->getLevel(), 2);

    auto detached = std::make_unique<PresetFolder>("C");
    PresetFolder* c1 = detached->addChild(std::make_unique<PresetFolder>("C1"));
    EXPECT_EQ(c1->getLevel(), 0);
    EXPECT_EQ(c1->getDBPath(), "");
    t.b2->addChild(std::move(detached));
    EXPECT_EQ(c1->getDBPath(), "/B/B2/C/C1");
    EXPECT_EQ(c1->getLevel(), 4);
    EXPECT_EQ(c1->getAncestorAtLevel(1), t.b);
    EXPECT_EQ(c1->getAncestorAtLevel(0), &t.root);
}

// Depth-first steps: collapsed folders are entered only when asked; ends give null.
TEST(PresetFolderTest, StepsForwardAndBackward)
{
    Tree t;
    t.a->setExpanded(false);
    t.b->setExpanded(true);
    struct Case {
        const char* label;
        PresetFolder* from;
        bool forward;
        bool includeCollapsed;
        const char* expected;
    } cases[] = {
        {"collapsed A skips its children", t.a, true, false, "B"},
        {"collapsed A entered when asked", t.a, true, true, "A1"},
        {"last child climbs to the next top folder", t.a2, true, false, "B"},
        {"the last folder of the tree", t.b2, true, true, "null"},
        {"first child back to its parent", t.b2, false, false, "B"},
        {"first top folder", t.a, false, true, "null"},
        {"collapsed sibling before", t.b, false, false, "A"},
        {"collapsed sibling entered when asked", t.b, false, true, "A2"},
    };
    for (const Case& c : cases) {
        PresetFolder* got = c.forward ? c.from->getNextFolder(c.includeCollapsed) : c.from->getPreviousFolder(c.includeCollapsed);
        EXPECT_EQ(Tree::nameOf(got), c.expected) << c.label;
    }
}

// Visibility looks at the ancestors only; row counts follow the expanded flags unless all.
TEST(PresetFolderTest, VisibilityAndCounts)
{
    Tree t;
    t.root.setExpanded(false);
    EXPECT_TRUE(t.a->isVisible()) << "top folders show even under a collapsed root";
    t.a->setExpanded(false);
    t.a1->setExpanded(true);
    EXPECT_FALSE(t.a1->isVisible());
    EXPECT_EQ(t.root.countFolders(false), 2u) << "A and B, both collapsed";
    EXPECT_EQ(t.root.countFolders(true), 5u);
    t.a->setExpanded(true);
    EXPECT_EQ(t.root.countFolders(false), 4u);
    EXPECT_EQ(t.root.getFirstChild(), t.a);
    EXPECT_EQ(t.b2->getFirstChild(), nullptr) << "no children: none, not a crash";
    EXPECT_EQ(t.b2->getLastChild(), nullptr);
}

// A direct child wins over a deeper folder earlier in depth-first order; the folder asked is
// never the answer; the visitor sees R, B, A, A2, A1.
TEST(PresetFolderTest, SearchesAndTheVisitingOrder)
{
    PresetRootFolder root(nullptr);
    PresetFolder* a = root.addChild(std::make_unique<PresetFolder>("A"));
    PresetFolder* deep = a->addChild(std::make_unique<PresetFolder>("X"));
    PresetFolder* direct = root.addChild(std::make_unique<PresetFolder>("X"));
    EXPECT_EQ(root.find("X", false), direct);
    EXPECT_EQ(a->find("X", false), deep);
    EXPECT_EQ(root.find("X", true), nullptr) << "no file folder of that name";
    EXPECT_EQ(root.find("/", false), nullptr) << "the folder asked is not searched";
    EXPECT_EQ(root.findDBPathInPresets("/A/X", false), deep);
    EXPECT_EQ(root.findDBPathInPresets("/A/X/", false), nullptr) << "paths compare by component";

    Tree t;
    std::vector<std::string> seen;
    PresetFolder::visitAll(&t.root, [&](PresetFolder& folder) { seen.push_back(folder.getName()); });
    t.b->removeChild(t.b2);
    seen.clear();
    PresetFolder::visitAll(&t.root, [&](PresetFolder& folder) { seen.push_back(folder.getName()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"/", "B", "A", "A2", "A1"}));
}

// The name order: numbers by value, case and width ignored, never equal for different names.
// Database paths name one folder as paths compare: repeated slashes are one, a trailing slash
// and case count.
TEST(PresetFolderTest, DatabasePathsCompareAsPaths)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"/User/A", "/User/A", true},   {"/User//A", "/User/A", true}, {"//User/A", "/User///A", true},
        {"/User/A/", "/User/A", false}, {"/User/A", "/User/a", false}, {"/User/AB", "/User/A", false},
        {"", "", true},                 {"/", "//", true},             {"/User", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PresetFolder::sameDBPath(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(PresetFolder::sameDBPath(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(PresetFolderTest, TheFolderNameOrder)
{
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"Pad 2", "Pad 10", true},
        {"Pad 10", "Pad 2", false},
        {"apple", "Banana", true},
        {"Ｐad", "Pae", true},  // a full-width letter sorts as its plain form
    };
    for (const auto& c : cases) {
        const PresetFolder a(c.a), b(c.b);
        EXPECT_EQ(PresetFolder::lessByName(a, b), c.less) << c.a << " / " << c.b;
    }
    const PresetFolder lower("pad"), upper("Pad");
    EXPECT_NE(PresetFolder::lessByName(lower, upper), PresetFolder::lessByName(upper, lower)) << "never equal";

    PresetRootFolder root(nullptr);
    for (const char* name : {"Pad 10", "pad 2", "Bass"}) root.addChild(std::make_unique<PresetFolder>(name));
    root.sortChildren();
    std::vector<std::string> names;
    for (PresetFolder* child : root.getChildren()) names.push_back(child->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"Bass", "pad 2", "Pad 10"}));
}

// The display name by extension, byte for byte, and the full path with a dot inside the name.
TEST(PresetFolderTest, RowsShowTheirFormatAndKnowTheirFile)
{
    const struct {
        const char* name;
        const char* extension;
        const char* shown;
        const char* path;
    } cases[] = {
        {"Hall", ".qvp", "Hall", "/p/Hall.qvp"},
        {"Hall", ".fxp", "Hall (VST)", "/p/Hall.fxp"},
        {"Hall", ".aupreset", "Hall (AU)", "/p/Hall.aupreset"},
        {"Hall", ".vstpreset", "Hall (VST3)", "/p/Hall.vstpreset"},
        {"Hall", ".nksf", "Hall (NKS)", "/p/Hall.nksf"},
        {"Hall", ".nksfx", "Hall (NKSFX)", "/p/Hall.nksfx"},
        {"Hall", ".tfx", "Hall (TFX)", "/p/Hall.tfx"},
        {"Scale", ".tun", "Scale", "/p/Scale.tun"},
        {"Hall", ".QVP", "Hall.QVP", "/p/Hall.QVP"},
        {"Hall", "", "Hall", "/p/Hall"},
        {"v1.2 Hall", ".qvp", "v1.2 Hall", "/p/v1.2 Hall.qvp"},
    };
    for (const auto& c : cases) {
        const PresetListItem item = gs::test::makeRow(c.name, c.extension, "/p");
        EXPECT_EQ(item.getShownName(), c.shown) << c.name << c.extension;
        EXPECT_EQ(item.getFullPath(), c.path) << c.name << c.extension;
    }
}

// The base folder allows copies and the two folder operations; file folders add moves.
TEST(PresetFolderTest, DragOperations)
{
    PresetFolder plain("A");
    EXPECT_EQ(plain.getDragOperations(0), 52);
    PresetFSFolder files("B", "/nowhere");
    EXPECT_EQ(files.getDragOperations(0), 54);
}

}  // namespace
