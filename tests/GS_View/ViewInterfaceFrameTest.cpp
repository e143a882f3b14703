#include "GS_View/GS_View_Interface.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ViewInterfaceFrame, WithoutEngineTheProviderAnswersNeutrallyAndSaysSo)
{
    GS_View_Interface view(nullptr);
    GS_IParameterProvider& provider = view;
    std::string out = gs::test::captureStdout([&] { EXPECT_EQ(provider.getNumParameters(), 0); });
    EXPECT_EQ(out, "GS_View_Interface::getNumParameters() failed...\n");
    out = gs::test::captureStdout([&] { EXPECT_EQ(provider.getNumParametersOfKind(1), 0); });
    EXPECT_EQ(out, "GS_View_Interface::getNumParameters() failed...\n");
    EXPECT_EQ(provider.getParamInfo(0, false), nullptr);
    EXPECT_EQ(provider.getNumModules(), 0);
    EXPECT_FALSE(provider.hasBypassParameter());
    EXPECT_EQ(provider.getParameterValue(3, false), 0.0f);
    EXPECT_EQ(view.getAudioMan(), nullptr);
    EXPECT_TRUE(view.isConnected());
    EXPECT_EQ(view.getPresetFlag(), 1);
    view.setPresetFlag(4);
    EXPECT_EQ(view.getPresetFlag(), 4);
    out = gs::test::captureStdout([&] {
        view.buildNativeConnections();
        view.removeNativeConnections();
    });
    EXPECT_EQ(out, "WTF 1?!?\nWTF 2?!?\n");

    // Parts not built yet say so once per process, then stay quiet.
    std::string log = gs::test::captureLog([&] {
        EXPECT_EQ(view.findParameter("FDN", "FB"), nullptr);
        EXPECT_EQ(view.findParameter("FDN", "Wet"), nullptr);
    });
    EXPECT_EQ(log, "not built yet: findParameter\n");
    char text[8] = "x";
    gs::test::captureLog([&] { view.getParameterValueText(0, nullptr, text, sizeof text); });
    EXPECT_STREQ(text, "");
}

}  // namespace
