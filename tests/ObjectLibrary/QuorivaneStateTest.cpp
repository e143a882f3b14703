// The product's state: what a fresh instance writes, and that a changed instance comes back
// exactly, model code included, through its own blob.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/runloop/ManualClock.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
namespace ManualClock = gs::plat::ManualClock;

// Splits on newlines; a trailing newline adds no empty last line, but blank lines in between are
// kept, and the section parsing below relies on them.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class QuorivaneStateTest : public testing::Test {
protected:
    void SetUp() override { ManualClock::install(); }
    void TearDown() override
    {
        // The engines are destroyed inside captureLog so their shutdown logging is collected, and
        // before the clock is uninstalled.
        captureLog([&] { engines.clear(); });
        ManualClock::uninstall();
    }

    // Each call appends a newly engaged engine that the vector owns; the returned reference stays
    // valid until TearDown because unique_ptr keeps the object in place when the vector grows.
    Quorivane_AudioMan& make()
    {
        captureLog([&] {
            engines.push_back(std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID));
            engines.back()->setHostName("TestHost");
            engines.back()->setPluginAPI("VST3");
            engines.back()->engage();
        });
        return *engines.back();
    }

    static std::string blob(Quorivane_AudioMan& engine)
    {
        std::string out;
        captureLog([&] {
            std::int32_t size = 0;
            const char* bytes = engine.getParaMan()->getStateInfo(&size, 0, nullptr);
            // The byte count comes from getStateInfo, so the string can hold bytes past an
            // embedded NUL and comparisons are byte-exact.
            out.assign(bytes, static_cast<std::size_t>(size));
        });
        return out;
    }

    static std::string code(Quorivane_AudioMan& engine)
    {
        // Reads the Params value as a C string, so the stored value must be NUL-terminated.
        return static_cast<const char*>(engine.getParameterValueComplex(engine.getParameterIndex("FDN", "Params")));
    }

    std::vector<std::unique_ptr<Quorivane_AudioMan>> engines;
};

TEST_F(QuorivaneStateTest, AFreshInstanceWritesItsProductSourcesAndVisibleReverbParameters)
{
    Quorivane_AudioMan& engine = make();
    // c_str() stops at the first NUL, so only the text part of the blob is parsed as lines.
    const std::string text = blob(engine).c_str();
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"#GS=Quorivane", "#Vers=10001", "#Endian=little"}));
    // A fresh instance writes no metadata block.
    EXPECT_EQ(text.find("/*@Meta"), std::string::npos);

    // Every source of the name table, "none" first, then the count of the second list.
    for (const char* line : {"#ms=none", "#ms=ModWhl", "#ms=PitchW", "#ms=CtrlA", "#ms=CtrlB", "#nv=0"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << text;
    }
    const auto fdn = std::find(lines.begin(), lines.end(), "#cm=FDN");
    ASSERT_NE(fdn, lines.end()) << text;
    // The FDN section runs from the line after its header up to the next empty line, or to the end
    // of the blob.
    const std::vector<std::string> section(fdn + 1, std::find(fdn + 1, lines.end(), ""));
    // Only six reverb entries are written, FB, Dry, Wet, Ord, Rnd and Params, so Mode, Matrix and
    // Freq must not appear.
    ASSERT_EQ(section.size(), 6u) << text;
    EXPECT_EQ(std::vector<std::string>(section.begin(), section.begin() + 5),
              (std::vector<std::string>{"FB=50.00", "Dry=100.00", "Wet=30.00", "Ord=0", "Rnd=0"}));
    // rfind at position 0 is a prefix test; the code after "=" is not compared here.
    EXPECT_EQ(section[5].rfind("Params=", 0), 0u);
}

TEST_F(QuorivaneStateTest, AChangedInstanceComesBackThroughItsBlob)
{
    Quorivane_AudioMan& source = make();
    captureLog([&] {
        source.setParameterValue(source.getParameterIndex("FDN", "FB"), false, 33.0f);
        source.setParameterValue(source.getParameterIndex("FDN", "Dry"), false, 80.0f);
        const char* model = "FTN2Y7-AB";
        source.setParameterValueComplex(source.getParameterIndex("FDN", "Params"), model,
                                        static_cast<std::int32_t>(std::strlen(model) + 1));
    });
    const std::string saved = blob(source);

    Quorivane_AudioMan& restored = make();
    captureLog([&] { restored.getParaMan()->setStateInfo(saved.c_str(), static_cast<std::int32_t>(saved.size()), 1); });
    EXPECT_EQ(restored.getParameterValue(restored.getParameterIndex("FDN", "FB"), false), 33.0f);
    EXPECT_EQ(restored.getParameterValue(restored.getParameterIndex("FDN", "Dry"), false), 80.0f);
    EXPECT_EQ(code(restored), code(source));
    // Saving the restored instance must reproduce the loaded bytes exactly, which proves load and
    // save round-trip.
    EXPECT_EQ(blob(restored), saved);
}

}  // namespace
