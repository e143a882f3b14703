// Panes showing and hiding their children: which children a pane shows for its layers, and
// how much work showing a tree of nested panes costs (each control once, however deep).

#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using gs::test::kAllLayers;

// A leaf that counts how often it is asked to show or hide.
class VisibilityCounter : public GS_ViewControl {
public:
    VisibilityCounter(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "VisibilityCounter"; }
    void setVisible(bool show, std::uint32_t layers, bool withSiblings) override
    {
        ++calls;
        GS_ViewControl::setVisible(show, layers, withSiblings);
    }
    std::int64_t calls = 0;
};

using PaneVisibility = gs::test::ViewFixture;

// Which children a two-layer pane shows: those on its current layer, and only while the pane
// itself is shown; a child on both layers follows the pane on either.
TEST_F(PaneVisibility, ChildrenFollowThePaneAndItsCurrentLayer)
{
    struct Case {
        bool paneShown;
        std::int32_t layer;
        bool onFirst, onSecond, onBoth;
    };
    const Case cases[] = {
        {true, 0, true, false, true},
        {true, 1, false, true, true},
        {false, 0, false, false, false},
        {false, 1, false, false, false},
    };
    auto* pane = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
    viewMan->addControl(pane, nullptr);
    pane->addLayer("second");
    auto* first = new VisibilityCounter(viewMan.get(), {0, 0, 10, 10});
    auto* second = new VisibilityCounter(viewMan.get(), {0, 0, 10, 10});
    auto* both = new VisibilityCounter(viewMan.get(), {0, 0, 10, 10});
    pane->addChildControl(first, 0x1u, false);
    pane->addChildControl(second, 0x2u, false);
    pane->addChildControl(both, 0x3u, false);
    for (const Case& c : cases) {
        pane->setLayer(c.layer);
        pane->setVisible(c.paneShown, kAllLayers, false);
        EXPECT_EQ(first->isVisible(false), c.onFirst) << "shown " << c.paneShown << ", layer " << c.layer;
        EXPECT_EQ(second->isVisible(false), c.onSecond) << "shown " << c.paneShown << ", layer " << c.layer;
        EXPECT_EQ(both->isVisible(false), c.onBoth) << "shown " << c.paneShown << ", layer " << c.layer;
    }
}

// Showing or hiding the top of a chain of nested panes asks the leaf at the bottom once, and
// switching a layer of the top pane asks it at most twice (the old layer hidden, the new one
// shown). Each pane used to ask its children twice, so the leaf was asked 2^depth times and a
// skin of deeply nested panes never opened.
TEST_F(PaneVisibility, NestedPanesAskTheirLeafOnce)
{
    constexpr int kDepth = 20;
    auto* top = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
    viewMan->addControl(top, nullptr);
    top->addLayer("second");
    top->setLayer(0);
    GS_ViewControl* parent = top;
    for (int level = 1; level < kDepth; ++level) {
        auto* pane = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
        parent->addChildControl(pane, kAllLayers, false);
        parent = pane;
    }
    auto* leaf = new VisibilityCounter(viewMan.get(), {0, 0, 10, 10});
    parent->addChildControl(leaf, kAllLayers, false);

    struct Step {
        const char* what;
        void (*run)(GS_View_Pane&);
        std::int64_t mostCalls;
        bool leafShown;
    };
    const Step steps[] = {
        {"show", [](GS_View_Pane& p) { p.setVisible(true, kAllLayers, false); }, 1, true},
        {"hide", [](GS_View_Pane& p) { p.setVisible(false, kAllLayers, false); }, 1, false},
        {"show again", [](GS_View_Pane& p) { p.setVisible(true, kAllLayers, false); }, 1, true},
        {"switch to layer 2", [](GS_View_Pane& p) { p.setLayer(1); }, 2, true},
    };
    for (const Step& step : steps) {
        leaf->calls = 0;
        step.run(*top);
        EXPECT_LE(leaf->calls, step.mostCalls) << step.what;
        EXPECT_EQ(leaf->isVisible(false), step.leafShown) << step.what;
    }
}

}  // namespace
