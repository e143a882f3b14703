#pragma once
// What the pane tests share: a view manager with the editor root and the setup root, the
// "TestProbe" type, GUI Script text read below the setup root and shown outside edit mode, and
// lookups of what was read by name.
//
// THREADS: the test's thread, which is the editor's thread.

#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/GS_ViewControl.h"
#include "tests/GS_View/ScriptViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gs::test {

// `View` is the editor interface the controls see (a FakeView or a test's recording subclass).
template <class ViewMan = ScriptViewMan, class View = FakeView>
class PaneFixture : public testing::Test {
protected:
    // The view manager over `view`; the test adds its parameters first.
    void start()
    {
        viewMan = makeViewManOf<ViewMan>(&view, nullptr, nullptr);
        registerTestProbeType();
        captureLog([&] { viewMan->buildRoots(1200, 600); });
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    // Reads `script` below the setup root, shows the editor root and leaves edit mode; answers
    // the log of the reading.
    std::string load(const std::string& script)
    {
        return captureLog([&] {
            viewMan->parseScript(script.c_str(), static_cast<std::int32_t>(script.size()), true);
            forEachViewControl(viewMan->getRootControl(), [](GS_ViewControl* c) { c->setEditMode(false); });
            viewMan->getRootControl()->setVisible(true, kAllLayers, false);
        });
    }
    // Renames everything read so far, so that the next script's names find its own controls.
    void retire()
    {
        if (GS_ViewControl* first = viewMan->getSetupRoot()->firstChildControl())
            forEachViewControl(first, [&](GS_ViewControl* c) { c->setName(("old" + std::to_string(retired++)).c_str()); });
    }
    template <class T = GS_ViewControl>
    T* find(const char* name)
    {
        return dynamic_cast<T*>(findChildByName(viewMan->getRootControl(), name));
    }
    GS_View_Pane* pane(const char* name) { return find<GS_View_Pane>(name); }
    TestProbe* testProbe(const char* name) { return find<TestProbe>(name); }

    View view;
    std::unique_ptr<ViewMan> viewMan;
    int retired = 0;
};

}  // namespace gs::test
