// The table of GS_View/Controls/README.md against installControlFactories: every installed
// control type has exactly one row, and every row names a class that its files declare and
// whose factory they define, and tests that exist and are built.

#include "GS_View/Controls/common/GS_ControlFactories.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kRoot = GS_SOURCE_DIR;

struct Row {
    std::string type;
    std::string className;
    std::vector<std::string> files;
    std::vector<std::string> tests;
};

std::vector<std::string> backticked(const std::string& cell)
{
    static const std::regex inBackticks("`([^`]+)`");
    std::vector<std::string> found;
    for (std::sregex_iterator i(cell.begin(), cell.end(), inBackticks), end; i != end; ++i) found.push_back((*i)[1]);
    return found;
}

// The table's rows: lines of four cells whose first cell is a quoted type name.
std::vector<Row> readmeRows()
{
    std::vector<Row> rows;
    std::istringstream lines(gs::test::readFile(kRoot / "GS_View/Controls/README.md"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        std::size_t from = 1;
        for (std::size_t bar; (bar = line.find(" |", from)) != std::string::npos; from = bar + 2)
            cells.push_back(line.substr(from, bar - from));
        if (cells.size() != 4) {
            ADD_FAILURE() << "not four cells: " << line;
            continue;
        }
        const std::vector<std::string> type = backticked(cells[0]);
        const std::vector<std::string> className = backticked(cells[1]);
        if (type.size() != 1 || className.size() != 1) {
            ADD_FAILURE() << "not one type and one class: " << line;
            continue;
        }
        rows.push_back({type[0], className[0], backticked(cells[2]), backticked(cells[3])});
    }
    return rows;
}

// Files are given from the folder of the README (tests from the tests' mirror of it), unless
// they start at the repository's root.
std::filesystem::path resolve(const std::string& path, const char* folder)
{
    if (path.rfind("GS_View/", 0) == 0 || path.rfind("tests/", 0) == 0) return kRoot / path;
    return kRoot / folder / path;
}

class ControlFactoriesReadme : public ::testing::Test {
protected:
    void SetUp() override
    {
        installControlFactories();
        rows = readmeRows();
        ASSERT_FALSE(rows.empty());
    }

    std::vector<Row> rows;
};

TEST_F(ControlFactoriesReadme, EveryInstalledTypeHasExactlyOneRow)
{
    std::map<std::string, int> rowsOfType;
    for (const Row& row : rows) ++rowsOfType[row.type];
    for (const auto& [type, count] : rowsOfType) EXPECT_EQ(count, 1) << type;

    // A standard type without an installed factory has no class to list.
    for (const auto& standard : GS_View_ControlsRegistrar::kStandardTypes) {
        const bool installed = GS_View_ControlsRegistrar::installedFactory(standard.name) != nullptr;
        EXPECT_EQ(rowsOfType.count(standard.name), installed ? 1u : 0u) << standard.name;
    }
    // Rows beyond the standard types (the setup root) are installed too.
    for (const Row& row : rows)
        EXPECT_NE(GS_View_ControlsRegistrar::installedFactory(row.type.c_str()), nullptr) << row.type;
}

TEST_F(ControlFactoriesReadme, EveryRowNamesAClassItsFilesDeclareAndDefine)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        ASSERT_FALSE(row.files.empty());
        const std::string unqualified = row.className.substr(row.className.rfind(':') + 1);
        const std::string outer = row.className.substr(0, row.className.find(':'));
        std::string headers, units;
        for (const std::string& file : row.files) {
            const std::filesystem::path path = resolve(file, "GS_View/Controls");
            ASSERT_TRUE(std::filesystem::is_regular_file(path)) << file;
            (path.extension() == ".h" ? headers : units) += gs::test::readFile(path);
        }
        EXPECT_TRUE(std::regex_search(headers, std::regex("(class|struct) " + unqualified + "\\b"))) << row.className;
        if (outer != unqualified) {
            EXPECT_TRUE(std::regex_search(headers, std::regex("(namespace|class|struct) " + outer + "\\b")))
                << row.className;
        }
        // The header is named after the class, or after the class's enclosing name.
        const std::string header = std::filesystem::path(row.files.front()).stem().string();
        EXPECT_TRUE(header == unqualified || header == outer) << row.files.front();
        EXPECT_TRUE(std::regex_search(units, std::regex("\\b" + unqualified + "::create"))) << row.className;
    }
}

TEST_F(ControlFactoriesReadme, EveryRowNamesTestsThatAreBuilt)
{
    const std::string testLists = gs::test::readFile(kRoot / "tests/GS_View/CMakeLists.txt");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        ASSERT_FALSE(row.tests.empty());
        for (const std::string& test : row.tests) {
            const std::filesystem::path path = resolve(test, "tests/GS_View/Controls");
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << test;
            const std::string listed =
                std::filesystem::relative(path, kRoot / "tests/GS_View").generic_string();
            EXPECT_NE(testLists.find(listed), std::string::npos) << listed << " is in no test program";
        }
    }
}

}  // namespace
