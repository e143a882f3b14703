#pragma once
// The product's editor open on a Vst3Rig in an EditorHarness: the skin's scripts copied into
// the harness's sandbox as installed, the instance's plug view made and attached to the
// harness's window.

#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

namespace gs::test {

// What openProductEditor made; closeProductEditor puts it away again.
struct ProductEditorRig {
    std::unique_ptr<Vst3Rig> rig;
    gs::vst3::IPlugView* plugView = nullptr;
    GS_VST3_ViewInterface* view = nullptr;  // the instance's editor interface

    // The published id of the parameter with this long name (-1 as an id when there is none).
    gs::vst3::ParamID idOf(const char* longName) const
    {
        return static_cast<gs::vst3::ParamID>(rig->publishedIndexOf(longName));
    }
};

// Copies `scripts` (file names in resources/Scripts) into the harness's Scripts folder, makes an
// instance and attaches its editor's plug view to `harness`; asserts that the view was made and
// attached (call it inside ASSERT_NO_FATAL_FAILURE).
inline void openProductEditor(EditorHarness& harness, std::initializer_list<const char*> scripts,
                              ProductEditorRig& editor)
{
    for (const char* script : scripts)
        std::filesystem::copy_file(std::string(GS_SOURCE_DIR) + "/resources/Scripts/" + script,
                                   harness.sandbox().scriptsFolder() / script,
                                   std::filesystem::copy_options::overwrite_existing);
    editor.rig = std::make_unique<Vst3Rig>();
    captureLog([&] { editor.plugView = editor.rig->controller()->createView("editor"); });
    ASSERT_NE(editor.plugView, nullptr);
    std::int32_t result = -1;
    const std::string log = harness.attachVST3(editor.plugView, &result);
    ASSERT_EQ(result, gs::vst3::kResultOk) << log;
    editor.view = editor.rig->processor().getView();
}

// Detaches the plug view from the harness, releases it and ends the instance.
inline void closeProductEditor(EditorHarness& harness, ProductEditorRig& editor)
{
    harness.removeVST3();
    captureLog([&] { editor.plugView->release(); });
    editor.rig.reset();  // the rig keeps its own log
}

}  // namespace gs::test
