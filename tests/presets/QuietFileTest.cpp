// A quiet file answers "unchanged" only when it certainly is: marked after enough quiet, the same
// file, size and modification time. A fresh write, an append, a replacement, a missing file and a
// time from the future all answer "maybe written".

#include "presets/GS_QuietFile.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& file, const std::string& text, std::ios::openmode mode = std::ios::trunc)
{
    std::ofstream out(file, std::ios::binary | mode);
    out << text;
}

// Moves the file's modification time by `shift` from now.
void stampFromNow(const fs::path& file, std::chrono::seconds shift)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() + shift);
}

class QuietFileTest : public ::testing::Test {
protected:
    fs::path folder = gs::test::makeTempDir("quiet");
    fs::path file = folder / "log";
};

TEST_F(QuietFileTest, AnswersUnchangedOnlyForAMarkTakenAfterTheQuiet)
{
    writeText(file, "frames");
    GS_Presets::QuietFile quiet(file.string());
    EXPECT_FALSE(quiet.unchangedSinceMark()) << "never marked";
    quiet.mark();
    EXPECT_FALSE(quiet.unchangedSinceMark()) << "written just now: a write of the same length could follow unseen";

    stampFromNow(file, std::chrono::hours(-1));
    quiet.mark();
    EXPECT_TRUE(quiet.unchangedSinceMark());
    EXPECT_TRUE(quiet.unchangedSinceMark()) << "asking changes nothing";

    writeText(file, "more", std::ios::app);
    EXPECT_FALSE(quiet.unchangedSinceMark()) << "appended";
    quiet.mark();
    EXPECT_FALSE(quiet.unchangedSinceMark()) << "the append is fresh";
}

TEST_F(QuietFileTest, AnyDoubtAnswersMaybeWritten)
{
    struct Case {
        const char* what;
        void (*change)(const fs::path& file);
    };
    const Case cases[] = {
        {"rewritten in place, same length", [](const fs::path& f) { writeText(f, "FRAMES"); }},
        {"stamped with another old time", [](const fs::path& f) { stampFromNow(f, std::chrono::hours(-2)); }},
        {"replaced by a rename", [](const fs::path& f) {
             writeText(f.string() + ".new", "frames");
             stampFromNow(f.string() + ".new", std::chrono::hours(-1));
             fs::rename(f.string() + ".new", f);
         }},
        {"removed", [](const fs::path& f) { fs::remove(f); }},
    };
    for (const Case& c : cases) {
        writeText(file, "frames");
        stampFromNow(file, std::chrono::hours(-1));
        GS_Presets::QuietFile quiet(file.string());
        quiet.mark();
        ASSERT_TRUE(quiet.unchangedSinceMark()) << c.what;
        c.change(file);
        EXPECT_FALSE(quiet.unchangedSinceMark()) << c.what;
    }

    // A replacement is followed: the next mark holds the file now at the path.
    writeText(file, "frames");
    stampFromNow(file, std::chrono::hours(-1));
    GS_Presets::QuietFile followed(file.string());
    followed.mark();
    fs::remove(file);
    writeText(file, "other frames");
    stampFromNow(file, std::chrono::hours(-1));
    followed.mark();
    EXPECT_TRUE(followed.unchangedSinceMark());

    GS_Presets::QuietFile missing((folder / "missing").string());
    missing.mark();
    EXPECT_FALSE(missing.unchangedSinceMark());
    GS_Presets::QuietFile unnamed("");
    unnamed.mark();
    EXPECT_FALSE(unnamed.unchangedSinceMark());

    // A modification time ahead of the clock says nothing about quiet.
    stampFromNow(file, std::chrono::hours(1));
    GS_Presets::QuietFile ahead(file.string());
    ahead.mark();
    EXPECT_FALSE(ahead.unchangedSinceMark());
}

}  // namespace
