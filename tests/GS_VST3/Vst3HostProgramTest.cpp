// The test host program (tools/vst3host) as scripts/demo.sh runs it: --list prints the
// parameters --set takes with their ranges, --set, --block and --tail reach the render, and
// options a user mistypes are refused before anything renders.

#include "tests/support/GS_TestSupport.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/PluginModule.h"
#include "tools/vst3host/Wav.h"
#include "platform/graphics/ImageIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gs::vst3host;

gs::test::ChildResult host(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"--plugin", GS_VST3_BUNDLE});
    return gs::test::runProgram(GS_VST3HOST_PROGRAM, arguments);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::istringstream in(line);
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

// A short stereo impulse at 48 kHz, written where the host reads it.
std::filesystem::path impulseFile(std::size_t frames)
{
    Audio audio;
    audio.channels.assign(2, std::vector<float>(frames, 0.0f));
    audio.channels[0][0] = 0.8f;
    audio.channels[1][0] = 0.8f;
    const std::filesystem::path path = gs::test::makeTempDir("impulse") / "impulse.wav";
    EXPECT_EQ(writeWav(path, audio), "");
    return path;
}

double energyFrom(const Audio& audio, std::size_t first)
{
    double sum = 0.0;
    for (const std::vector<float>& channel : audio.channels) {
        for (std::size_t i = first; i < channel.size(); ++i) sum += static_cast<double>(channel[i]) * channel[i];
    }
    return sum;
}

// Every parameter the controller lists appears with its id, title, plain range and default;
// the 2080 MIDI controller proxies fold into one line; the columns name the units and flags.
TEST(Vst3HostProgram, ListPrintsEveryParameterWithItsRange)
{
    PluginModule module(std::filesystem::path(GS_VST3_BUNDLE));
    ASSERT_TRUE(module.loaded()) << module.error();
    const Owned<HostApplication> application(new HostApplication(u"Glimmerset test host"));
    PluginInstance plugin(module.getFactory(), application->unknown());
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    const std::vector<ListedParameter> parameters = plugin.parameters();
    ASSERT_GT(parameters.size(), 2080u);

    const gs::test::ChildResult listed = host({"--list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const std::vector<std::string> output = lines(listed.out);
    ASSERT_GE(output.size(), 2u);
    std::string heading = "Quorivane: ";
    heading += std::to_string(parameters.size());
    heading += " parameters (plain values, as --set takes them)";
    EXPECT_EQ(output[0], heading);
    EXPECT_EQ(words(output[1]), (std::vector<std::string>{"id", "title", "minimum", "maximum", "default", "units",
                                                          "steps", "flags"}));

    // The engine's own parameters, one line each: "<id> <title> <min> <max> <default> -".
    struct Expected {
        const char* title;
        const char* range;  // minimum, maximum, default, units as printed
    };
    const Expected expected[] = {
        {"Output", "0 200 100 -"},
        {"Feedback", "0 100 50 -"},
        {"Dry", "0 100 100 -"},
        {"Wet", "0 100 30 -"},
    };
    for (const Expected& e : expected) {
        bool found = false;
        for (const std::string& line : output) {
            const std::vector<std::string> w = words(line);
            if (w.size() < 6 || w[1] != e.title) continue;
            found = true;
            EXPECT_EQ(w[2] + " " + w[3] + " " + w[4] + " " + w[5], e.range) << line;
        }
        EXPECT_TRUE(found) << e.title << " missing from\n" << listed.out;
    }
    const std::string proxies = "200000-202079  CC 0, CH 1 .. CC 129, CH 16 (2080)";
    EXPECT_NE(listed.out.find(proxies), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("not automatable"), std::string::npos);
    bool program = false;
    for (const std::string& line : output) {
        program = program || (line.find("Program") != std::string::npos && line.find("program,") != std::string::npos);
    }
    EXPECT_TRUE(program) << listed.out;
    // Everything but the proxies prints on a line of its own.
    EXPECT_EQ(output.size(), 2 + parameters.size() - 2080 + 1);
}

// --set reaches the plug-in (no wet signal leaves no tail), --block sets the block size and
// --tail the silence rendered after the input.
TEST(Vst3HostProgram, SetBlockAndTailShapeTheRender)
{
    const std::filesystem::path input = impulseFile(4800);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::size_t frames;  // input and tail
        int ringing;         // whether the reverb rings after the dry impulse: 1, 0, or -1 unchecked
        const char* summary;
    };
    const Case cases[] = {
        {"defaults", {}, 4800 + 4 * 48000, 1, "(blocks of 512)"},
        {"block and tail", {"--block", "64", "--tail", "0.5"}, 4800 + 24000, 1, "(blocks of 64)"},
        {"odd block", {"--block", "333", "--tail", "0.25"}, 4800 + 12000, 1, "(blocks of 333)"},
        {"no tail", {"--tail", "0"}, 4800, -1, "0.10 s + 0.00 s tail"},
        {"dry only", {"--set", "Wet=0", "--set", "Dry=100", "--tail", "1"}, 4800 + 48000, 0,
         "setting:    Wet = 0.00"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path out = gs::test::makeTempDir("render") / "out.wav";
        std::vector<std::string> arguments{"--in", input.string(), "--out", out.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const gs::test::ChildResult result = host(arguments);
        ASSERT_EQ(result.exitCode, 0) << c.name << "\n" << result.err;
        EXPECT_NE(result.out.find(c.summary), std::string::npos) << c.name << "\n" << result.out;
        // Standard output holds the summary alone: whatever the plug-in prints goes to standard
        // error with its log.
        const std::vector<std::string> summary = lines(result.out);
        ASSERT_FALSE(summary.empty()) << c.name;
        EXPECT_EQ(summary[0].rfind("Quorivane through its VST 3 entry", 0), 0u) << c.name << "\n" << result.out;
        for (std::size_t i = 1; i < summary.size(); ++i) {
            EXPECT_EQ(summary[i].rfind("  ", 0), 0u) << c.name << ": " << summary[i];
        }
        const WavResult rendered = readWav(out);
        ASSERT_TRUE(rendered.ok) << c.name << ": " << rendered.error;
        EXPECT_EQ(rendered.audio.frames(), c.frames) << c.name;
        // Well after the impulse's dry sample, only the reverb sounds.
        const double wet = energyFrom(rendered.audio, 2400);
        if (c.ringing >= 0) {
            EXPECT_EQ(wet > 1e-6, c.ringing == 1) << c.name << ": " << wet;
        }
    }
}

// A mistyped option ends the job with a reason and no output file: usage errors with 2, a
// parameter the plug-in does not have or a value outside its range with 1.
TEST(Vst3HostProgram, RefusesBadOptionsBeforeRendering)
{
    const std::filesystem::path input = impulseFile(480);
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* reason;
    };
    const Case cases[] = {
        {{"--block", "0"}, 2, "--block needs a frame count"},
        {{"--block", "8193"}, 2, "--block needs a frame count"},
        {{"--block", "1e12"}, 2, "--block needs a frame count"},
        {{"--block", "64k"}, 2, "--block needs a frame count"},
        {{"--tail", "-1"}, 2, "--tail needs seconds"},
        {{"--tail", "nan"}, 2, "--tail needs seconds"},
        {{"--tail", "601"}, 2, "--tail needs seconds"},
        {{"--set", "Wet"}, 2, "--set needs"},
        {{"--set", "=3"}, 2, "--set needs"},
        {{"--set", "Wet=inf"}, 2, "--set needs"},
        {{"--set", "Wet=3dB"}, 2, "--set needs"},
        {{"--block"}, 2, "unknown or incomplete option"},
        {{"--frobnicate"}, 2, "unknown or incomplete option"},
        {{"--snapshot"}, 2, "unknown or incomplete option"},
        {{"--snapshot", ""}, 2, "--snapshot needs a path prefix"},
        {{"--set", "Reverb Size=3"}, 1, "no parameter \"Reverb Size\""},
        {{"--set", "wet=3"}, 1, "no parameter \"wet\""},
        {{"--set", "Wet=101"}, 1, "101 for \"Wet\" is outside 0 .. 100"},
        {{"--set", "Output=-0.5"}, 1, "-0.5 for \"Output\" is outside 0 .. 200"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path out = gs::test::makeTempDir("refused") / "out.wav";
        std::vector<std::string> arguments{"--in", input.string(), "--out", out.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const gs::test::ChildResult result = host(arguments);
        std::string name;
        for (const std::string& option : c.options) {
            name += option;
            name += ' ';
        }
        EXPECT_EQ(result.exitCode, c.exitCode) << name << "\n" << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << name << "\n" << result.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << name;
    }
}

// --snapshot: the editor drawn headless through the plug-in's view, one picture at 1x and one at
// 2x, both named in the report; a place that cannot take them fails with a reason and leaves
// nothing there.
TEST(Vst3HostProgram, SnapshotWritesTheEditorAtBothScales)
{
    const std::filesystem::path folder = gs::test::makeTempDir("snapshot");
    const std::string prefix = (folder / "editor").string();
    const gs::test::ChildResult result = host({"--snapshot", prefix});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string one = prefix + "-1x.png";
    const std::string two = prefix + "-2x.png";
    EXPECT_NE(result.out.find("  editor 1x:  " + one), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  editor 2x:  " + two), std::string::npos) << result.out;
    const auto small = gs::plat::imageio::decodePNG(one);
    const auto large = gs::plat::imageio::decodePNG(two);
    ASSERT_TRUE(small.has_value());
    ASSERT_TRUE(large.has_value());
    EXPECT_GT(small->width, 0);
    EXPECT_EQ(large->width, 2 * small->width);
    EXPECT_EQ(large->height, 2 * small->height);

    const std::filesystem::path missing = folder / "missing" / "editor";
    const gs::test::ChildResult refused = host({"--snapshot", missing.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("was not written"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

}  // namespace
