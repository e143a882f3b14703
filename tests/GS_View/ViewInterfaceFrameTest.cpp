#include "GS_View/GS_View_Interface.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestViewInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using gs::test::captureLog;

TEST(ViewInterfaceFrame, WithoutEngineTheProviderAnswersNeutrallyAndSaysSo)
{
    gs::test::TestViewInterface view(nullptr);
    GS_IParameterProvider& provider = view;
    std::string out = captureLog([&] { EXPECT_EQ(provider.getNumParameters(), 0); });
    EXPECT_EQ(out, "GS_View_Interface::getNumParameters() failed...\n");
    // Asked at every tick and paint, the interface says it once.
    out = captureLog([&] { EXPECT_EQ(provider.getNumParametersOfKind(1), 0); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(provider.getParamInfo(0, false), nullptr);
    EXPECT_EQ(provider.getNumModules(), 0);
    EXPECT_FALSE(provider.hasBypassParameter());
    EXPECT_EQ(provider.getParameterValue(3, false), 0.0f);
    EXPECT_EQ(view.getAudioMan(), nullptr);
    EXPECT_TRUE(view.isConnected());
    EXPECT_EQ(view.getPresetFlag(), 1);
    view.setPresetFlag(4);
    EXPECT_EQ(view.getPresetFlag(), 4);
    out = captureLog([&] {
        view.buildNativeConnections();
        view.removeNativeConnections();
    });
    EXPECT_EQ(out, "WTF 1?!?\nWTF 2?!?\n");

    // Without engine and without bindings lookups find nothing and values read "void".
    captureLog([&] { EXPECT_EQ(view.findParameter("FDN", "FB"), nullptr); });
    char text[8] = "x";
    view.getParameterValueText(0, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "void");
    EXPECT_FALSE(view.getFirstConnection(0));

    // Preset lists and modulation: nothing is made before their parts exist.
    EXPECT_STREQ(view.getPresetFileExtension(), "qvp");
    EXPECT_EQ(view.findModulePresetList("Presets"), nullptr);
    EXPECT_EQ(view.findModulePresetList(""), nullptr);
    view.deleteModulePresetLists();
    EXPECT_EQ(view.resetModulationCounter(), 0);
    EXPECT_EQ(view.getNumModulationSources(), 0);
    EXPECT_EQ(view.getModulatorList(), nullptr);
    view.onMidiLearnControllerChanged(7);  // no view manager bound: nothing to clear
}

}  // namespace
