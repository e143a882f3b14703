#pragma once
// The product engine with an editor interface in the test's process and the editor harness
// that embeds its editor as a host does, for the fixtures of the tests over the product's
// editor (which take these members as their own). What the engine logs while it starts and
// ends is captured.
//
// THREADS: the test's thread.

#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/appkit/Window.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/LogCapture.h"

#include <memory>

namespace gs::test {

class HarnessedProduct {
protected:
    // The harness over a screen of `backingScale` with the pointer at the screen's origin, the
    // engine and its editor interface. The editor is the test's to open, after its GUI Script.
    void startProduct(double backingScale = 1)
    {
        plat::appkit::setMouseLocation({0, 0});
        harness = std::make_unique<EditorHarness>(backingScale);
        captureLog([&] {
            engine = makeProductEngine();
            editorInterface = std::make_unique<InProcessView>(engine.get());
        });
    }
    // The editor closed as the embedder closes it, the view update mode (process-wide) read
    // afresh by the next editor, then the interface, the engine and the harness gone. Nothing is
    // left to stop when nothing was started.
    void stopProduct()
    {
        if (harness) harness->close();
        GS_Cocoa_ViewMan::resetViewUpdateModeForTesting();
        captureLog([&] {
            editorInterface.reset();
            engine.reset();
        });
        harness.reset();
    }

    std::unique_ptr<EditorHarness> harness;
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<InProcessView> editorInterface;
};

}  // namespace gs::test
