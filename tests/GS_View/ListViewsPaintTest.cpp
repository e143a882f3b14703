// The palette, the range slider, the node view and the tree graph paint without allocating:
// a second paint of the same state, counted (the first may load what a context keeps).

#include "GS_View/Controls/shapes/GS_View_StackFolder.h"
#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"
#include "GS_View/Controls/shapes/GS_View_StackImage.h"
#include "GS_View/Controls/editor/GS_View_NodeView.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Palette.h"
#include "GS_View/Controls/knobs_buttons/GS_View_RangeSlider.h"
#include "GS_View/Controls/editor/GS_View_TreeGraph.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using gs::test::captureLog;

// A client of both kinds with two entries, one of them on.
class PaintedClient : public GS_ViewControl, public iPaletteClient, public iRangeSliderClient {
public:
    PaintedClient(GS_ViewMan* viewMan, const GS_Rect& bounds) : GS_ViewControl(viewMan, bounds)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        for (int k = 0; k < 2; ++k) {
            // Two of the three entries are filled with codes 'A' and 'B' and matching labels; the
            // third stays zeroed by the `= {}` initializer of `entries`.
            entries[k].code = 'A' + k;
            std::strcpy(entries[k].label, k == 0 ? "A" : "B");
            entries[k].shown = true;
            entries[k].kind = 2;
        }
        // Only the second entry is on, so each paint draws one entry on and one off.
        entries[1].on = true;
    }
    ~PaintedClient() override
    {
        // Unhooks itself from whichever palette or range slider it is still connected to before
        // the control goes away.
        if (palette != nullptr) palette->connectClient(this, false);
        if (slider != nullptr) slider->connectClient(this, false);
    }
    const char* getTypeName() override { return "PaintedClient"; }
    GS_PaletteItem* getPalette() override { return entries; }
    void paletteCommand(std::int32_t, bool) override {}
    float getRangeMinimum() override { return 0; }
    float getRangeMaximum() override { return 1; }
    // The range reported runs from 0 to 1, with its start just above the minimum.
    float getRangeStart() override { return 0.01f; }
    void setRange(float, float) override {}
    GS_PaletteItem entries[3] = {};
};

class ListViewsPaintTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewMan = gs::test::makeViewManOf<gs::test::ScriptViewMan>(&view, nullptr, nullptr);
        // The roots are built at 1200 × 600, the same size as the context each repaint draws into.
        captureLog([&] { viewMan->buildRoots(1200, 600); });
        colour = new GS_Colour(viewMan.get(), "Painted", 0x804020FFu);
        viewMan->addColour(colour);
    }
    template <class T>
    T* place(const char* type, GS_Rect r)
    {
        T* control = nullptr;
        captureLog([&] {
            control = dynamic_cast<T*>(viewMan->createControl(type, &r));
            viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
            // Every colour slot of the new control gets the one test colour, so each part its
            // paint reads has a colour to use.
            for (std::int32_t slot = 0; slot < control->getNumColours(); ++slot) control->setColour(colour, slot);
        });
        return control;
    }
    // Allocations of the second of two paints of `control`.
    long allocationsOfRepaint(GS_ViewControl* control)
    {
        auto context = gs::test::makeContext(1200, 600);
        long counted = 0;
        captureLog([&] {
            control->draw(context.get());
            // The count is zeroed before counting is switched on, so only allocations made by the
            // second draw are added to it.
            gs::test::allocationCount.store(0);
            gs::test::countingAllocations.store(true);
            control->draw(context.get());
            // Counting is switched off before the count is read, so the read itself and the log
            // capture's own work stay out of the result.
            gs::test::countingAllocations.store(false);
            counted = gs::test::allocationCount.load();
        });
        return counted;
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    gs::test::FakeView view;
    std::unique_ptr<gs::test::ScriptViewMan> viewMan;
    GS_Colour* colour = nullptr;
};

TEST_F(ListViewsPaintTest, RepaintsAllocateNothing)
{
    GS_Rect clientRect{400, 400, 40, 40};
    auto* client = new PaintedClient(viewMan.get(), clientRect);
    // The client sits under the root control before the palette and slider connect to it.
    captureLog([&] { viewMan->getRootControl()->addChildControl(client, 0xFFFFFFFFu, false); });

    auto* palette = place<GS_View_Palette>("Palette", {10, 10, 24, 103});
    captureLog([&] { palette->connectClient(client, true); });
    EXPECT_EQ(allocationsOfRepaint(palette), 0);

    auto* slider = place<GS_View_RangeSlider>("RangeSlider", {50, 10, 24, 103});
    captureLog([&] { slider->connectClient(client, true); });
    EXPECT_EQ(allocationsOfRepaint(slider), 0);

    // A stack of two levels: an image directly under the root and another inside a folder, so the
    // node view has a nested child to paint.
    GS_View_StackFolder root;
    root.addChild(new GS_View_StackImage);
    auto* folder = new GS_View_StackFolder;
    root.addChild(folder);
    folder->addChild(new GS_View_StackImage);
    auto* nodes = place<GS_View_NodeView>("NodeView", {100, 10, 240, 240});
    // The node view is given a pointer to the stack-local root, which lives only until the end of
    // this test.
    captureLog([&] { nodes->setRootNode(&root); });
    EXPECT_EQ(allocationsOfRepaint(nodes), 0);

    auto* tree = place<GS_View_TreeGraph>("TreeGraph", {400, 10, 300, 300});
    // The tree graph shows the view manager's own control tree, which by now holds the client,
    // palette, slider, node view and the tree graph itself.
    captureLog([&] { tree->setRootControl(viewMan->getRootControl()); });
    EXPECT_EQ(allocationsOfRepaint(tree), 0);
    // Detaching the node root before `root` leaves scope keeps the node view from holding a
    // pointer to a destroyed stack when TearDown resets the view manager.
    captureLog([&] { nodes->setRootNode(nullptr); });
}

}  // namespace
