// The node view's folder rename as a user does it in a host's window: a double click on the
// folder's row opens the platform's text field, typed keys fill it, Return renames the folder
// and Escape keeps the old name.

#include "GS_View/Controls/shapes/GS_View_StackFolder.h"
#include "GS_View/Controls/shapes/GS_View_StackGraphic.h"
#include "GS_View/Controls/shapes/GS_View_StackImage.h"
#include "GS_View/Controls/editor/GS_View_NodeView.h"
#include "GS_View/Host/GS_Cocoa_TextWidgets.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/HarnessedProduct.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace ak = gs::plat::appkit;
using gs::test::captureLog;
using gs::test::EditorHarness;

// A node view of 240 × 300 at (10, 20) on a plain pane: its rows begin 24 points below its top
// and are 40 high.
constexpr const char* kNodeViewScript =
    "CONTROL type='Pane' name='Main' bounds='0 0 400 360' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='NodeView' name='Nodes' bounds='10 20 240 300' parent='Main' layerMask='ffffffff'\n";

class NodeViewHosting : public testing::Test, protected gs::test::HarnessedProduct {
protected:
    void SetUp() override
    {
        startProduct(1);
        harness->sandbox().writeScript("Quorivane.txt", kNodeViewScript);
        harness->open(editorInterface.get(), *engine->getProcessDescription());
        captureLog([&] { harness->displayIfNeeded(); });

        root.setName("Root");
        image = new GS_View_StackImage;
        image->setName("A");
        root.addChild(image);
        folder = new GS_View_StackFolder;
        folder->setName("F");
        root.addChild(folder);
        auto* inside = new GS_View_StackImage;
        inside->setName("B");
        folder->addChild(inside);
    }
    void TearDown() override
    {
        if (auto* v = nodeView()) captureLog([&] { v->setRootNode(nullptr); });
        stopProduct();
    }
    GS_View_NodeView* nodeView() { return dynamic_cast<GS_View_NodeView*>(harness->control("Nodes")); }
    // The middle of row `row` of the node view, in editor points.
    static vec2 rowCentre(int row) { return {130, 44 + 40.0f * static_cast<float>(row) + 20}; }

    GS_View_StackFolder root;
    GS_ViewNode* image = nullptr;
    GS_ViewNode* folder = nullptr;
};

TEST_F(NodeViewHosting, AFolderIsRenamedThroughThePlatformTextField)
{
    GS_View_NodeView* v = nodeView();
    ASSERT_NE(v, nullptr);
    captureLog([&] { v->setRootNode(&root); });
    GS_Cocoa_ViewMan* viewMan = harness->viewMan();

    // An image's row opens no field.
    captureLog([&] { harness->doubleClick(rowCentre(0)); });
    EXPECT_EQ(viewMan->getTextField(), nullptr);

    const struct {
        const char* why;
        const char* typed;
        void (*end)(ak::Window&);
        const char* name;
    } cases[] = {
        {"Return renames", "Layers", [](ak::Window& w) { ak::pressReturn(w); }, "Layers"},
        {"Escape keeps the name", "Nope", [](ak::Window& w) { ak::pressEscape(w); }, "Layers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        captureLog([&] { harness->doubleClick(rowCentre(1)); });
        ASSERT_NE(viewMan->getTextField(), nullptr);
        EXPECT_EQ(viewMan->getTextField()->stringValue(), folder->getName());
        // The field holds what the 32-byte buffer can.
        EXPECT_EQ(viewMan->getTextField()->maxLength, 31);
        captureLog([&] {
            ak::typeText(*harness->window(), c.typed);
            c.end(*harness->window());
        });
        EXPECT_EQ(viewMan->getTextField(), nullptr);
        EXPECT_STREQ(folder->getName(), c.name);
    }
}

}  // namespace
