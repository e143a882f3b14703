// What the built plug-in does with the files around it during a host's session, in a fresh
// process each: a session with no user action leaves every folder as it found it, and
// hostile entries in each place the plug-in reads (a named pipe, a folder, an endless
// device, a symbolic link out, a huge sparse file) are refused at once, without blocking and
// without writing through them.

#include "tests/support/GS_TestSupport.h"

#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/PluginModule.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace gs::vst3;
using namespace gs::vst3host;

// Create, engage, render a second of an impulse's tail, destroy, unload. False after a line
// on standard error when a step fails.
bool playSession()
{
    PluginModule module(fs::path(GS_VST3_BUNDLE));
    if (!module.loaded()) {
        std::fprintf(stderr, "not loaded: %s\n", module.error().c_str());
        return false;
    }
    Owned<HostApplication> host(new HostApplication(u"Session host"));
    PluginInstance plugin(module.getFactory(), host->unknown());
    if (!plugin.ok() || !plugin.prepare(48000.0, 480, kRealtime)) {
        std::fprintf(stderr, "no instance: %s\n", plugin.error().c_str());
        return false;
    }
    std::vector<float> inLeft(480, 0.0f), inRight(480, 0.0f), outLeft(480), outRight(480);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    inLeft[0] = inRight[0] = 1.0f;
    for (int block = 0; block < 100; ++block) {
        if (plugin.process(inputs, 2, outputs, 2, 480) != kResultOk) return false;
        inLeft[0] = inRight[0] = 0.0f;
    }
    return true;
}

// Every entry below `root` with its kind, size and modification time: any write shows.
std::vector<std::string> listTree(const fs::path& root)
{
    std::vector<std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        entries.push_back(fs::relative(it->path(), root).string() + " mode " + std::to_string(info.st_mode) +
                          " size " + std::to_string(info.st_size) + " mtime " +
                          std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

GS_CHILD_SCENARIO(clean_session)
{
    // The home and the machine's folders as a newly installed product finds them.
    const fs::path root = gs::test::sandboxRoot();
    fs::create_directories(fs::path(std::getenv("XDG_CONFIG_HOME")));
    fs::create_directories(fs::path(std::getenv("XDG_DATA_HOME")));
    fs::create_directories(fs::path(std::getenv("HOME")) / "Desktop");
    const std::vector<std::string> before = listTree(root);
    if (!playSession()) return 2;
    // A second session in the same process, as a host's scan followed by its use.
    if (!playSession()) return 2;
    const std::vector<std::string> after = listTree(root);
    if (before == after) return 0;
    for (const std::string& entry : before) std::printf("before: %s\n", entry.c_str());
    for (const std::string& entry : after) std::printf("after:  %s\n", entry.c_str());
    return 1;
}

TEST(SessionFiles, ASessionWithoutUserActionWritesNothing)
{
    const gs::test::ChildResult child = gs::test::runChild("clean_session");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err.substr(0, 4000);
}

// The places the plug-in reads at creation, below a home and a machine folder.
struct Places {
    fs::path home;
    fs::path machine;
    std::vector<fs::path> files;
};

Places placesIn(const fs::path& root)
{
    Places places{root / "home", root / "machine", {}};
    const fs::path userSupport = places.home / ".local/share/nolt";
    const fs::path presets = places.machine / "Audio/Presets/nolt/Quorivane";
    places.files = {
        places.home / ".config/user-dirs.dirs",
        places.home / "Desktop/Quorivane.log",
        userSupport / "com.nolt.Quorivane.Preferences.txt",
        userSupport / "com.nolt.Quorivane.UIprefs.txt",
        userSupport / "com.nolt.Quorivane.midiassign.txt",
        places.machine / "nolt/com.nolt.Quorivane.publicparams.txt",
        presets / "default.qvp",
        presets / "MIDI Programs/program.qvp",
    };
    for (const fs::path& file : places.files) fs::create_directories(file.parent_path());
    return places;
}

// A session reads the product's resources and the user's small files: some kilobytes. A
// hostile entry read whole would be gigabytes.
constexpr std::uint64_t kSessionReadLimit = std::uint64_t{64} << 20;

// The bytes this process has passed through read() and its kin, over all its threads, as the
// kernel counts them ("rchar"); 0 when the count cannot be read.
std::uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

GS_CHILD_SCENARIO(hostile_session)
{
    // Bytes read, not time: a session reads its resources (some kilobytes), while swallowing a
    // 4 GiB file or an endless device reads gigabytes, whatever the machine's load. A pipe the
    // session waited on would hang it: the alarm ends such a child, long after any session.
    if (bytesReadSoFar() == 0) {
        std::fprintf(stderr, "the bytes read cannot be counted here (/proc/self/io)\n");
        return 4;
    }
    ::alarm(300);
    const std::uint64_t before = bytesReadSoFar();
    if (!playSession()) return 2;
    const std::uint64_t read = bytesReadSoFar() - before;
    ::alarm(0);
    if (read > kSessionReadLimit) {
        std::fprintf(stderr, "the session read %llu bytes\n", static_cast<unsigned long long>(read));
        return 3;
    }
    return 0;
}

TEST(SessionFiles, HostileEntriesInEveryPlaceReadAreRefusedPromptly)
{
    constexpr std::uintmax_t kHuge = std::uintmax_t{4} << 30;
    enum class Kind { Pipe, Folder, Device, LinkOut, Sparse };
    // Guards each way a path can hold something that is not a small regular file.
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"named pipe", Kind::Pipe},
        {"folder", Kind::Folder},
        {"endless device", Kind::Device},
        {"symbolic link to a file elsewhere", Kind::LinkOut},
        {"sparse file of 4 GiB", Kind::Sparse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = gs::test::makeTempDir("hostile");
        const Places places = placesIn(root);
        const fs::path outside = root / "outside.txt";
        const std::string outsideText = "V_PROPERTY name='Author' id='0' value='someone else'\n";
        gs::test::writeFile(outside, outsideText);
        for (const fs::path& file : places.files) {
            switch (c.kind) {
            case Kind::Pipe: ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); break;
            case Kind::Folder: fs::create_directory(file); break;
            case Kind::Device:
                // A real character device where the privilege allows it, a link to one elsewhere.
                if (::mknod(file.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) fs::create_symlink("/dev/zero", file);
                break;
            case Kind::LinkOut: fs::create_symlink(outside, file); break;
            case Kind::Sparse:
                gs::test::writeFile(file, "");
                fs::resize_file(file, kHuge);
                break;
            }
        }
        const gs::test::ChildResult child =
            gs::test::runChild("hostile_session", {{"HOME", places.home.string()},
                                                   {"XDG_CONFIG_HOME", (places.home / ".config").string()},
                                                   {"XDG_DATA_HOME", (places.home / ".local/share").string()},
                                                   {"XDG_DATA_DIRS", places.machine.string()}});
        EXPECT_EQ(child.exitCode, 0) << child.err.substr(0, 4000);
        // Nothing was written through a link or into a file that was there.
        EXPECT_EQ(gs::test::readFile(outside), outsideText);
        for (const fs::path& file : places.files) {
            std::error_code error;
            const fs::file_status status = fs::symlink_status(file, error);
            // The log file is the user's own log, appended to even when huge.
            if (c.kind == Kind::Sparse && file != places.files[1]) {
                EXPECT_EQ(fs::file_size(file, error), kHuge) << file;
            }
            if (c.kind == Kind::LinkOut) {
                EXPECT_TRUE(fs::is_symlink(status)) << file;
            }
            if (c.kind == Kind::Pipe) {
                EXPECT_TRUE(fs::is_fifo(status)) << file;
            }
        }
        // The default preset is refused by name, with the reason, in the log: standard error,
        // or behind the old end of a huge log file.
        std::string log = child.err;
        if (c.kind == Kind::Sparse) {
            std::ifstream in(places.files[1], std::ios::binary);
            in.seekg(static_cast<std::streamoff>(kHuge));
            log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        EXPECT_NE(log.find("ERROR: Could not load preset at '" + places.files[6].string() + "' - "), std::string::npos)
            << log.substr(0, 4000);
    }
}

}  // namespace
