// The one main of every test program. It builds the sandbox before anything can log:
// HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_DATA_DIRS point into a fresh temporary
// folder, which is removed when the tests finish. Started with --gs-child=<name>, the
// program runs that child scenario instead of the tests.
//
// Processes started by a test program (child scenarios, death tests) make their sandboxes
// inside the first program's, named by kParentVariable: whatever way a child ends (_exit, a
// trap, a signal), its folder goes when the first program removes its own.
//
// A program runs many tests in one process, so each test gets a sandbox of its own inside
// the program's, entered before the test starts and removed when it ends: what one test
// leaves in its home or machine folders never reaches the next one. State that lives for the
// whole process is still shared; a test that needs a fresh process says so with a child
// scenario.

#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace gs::test {
void setSandboxRoot(const std::filesystem::path& root);
int runChildScenario(const std::string& name);
}  // namespace gs::test

namespace {

constexpr const char* kParentVariable = "GS_TEST_SANDBOX_PARENT";

std::filesystem::path makeSandbox()
{
    const char* parent = std::getenv(kParentVariable);
    const std::filesystem::path folder =
        parent != nullptr && parent[0] == '/' ? std::filesystem::path(parent) : std::filesystem::temp_directory_path();
    std::string pattern = (folder / "gs-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return pattern;
}

// Points the user's and the machine's folders into `root`, keeping any the environment
// already names (a child scenario receives only the ones its parent chose).
void enterSandbox(const std::filesystem::path& root)
{
    if (std::getenv("HOME") == nullptr) {
        std::filesystem::create_directories(root / "home");
        setenv("HOME", (root / "home").c_str(), 1);
    }
    std::filesystem::path home = std::getenv("HOME");
    std::filesystem::create_directories(root / "machine");
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 0);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 0);
    setenv("XDG_DATA_DIRS", (root / "machine").c_str(), 0);
}

// Gives every test a fresh sandbox inside the program's own.
class SandboxPerTest : public testing::EmptyTestEventListener {
public:
    explicit SandboxPerTest(std::filesystem::path programRoot) : programRoot(std::move(programRoot)) {}

    void OnTestStart(const testing::TestInfo&) override
    {
        testRoot = programRoot / ("test-" + std::to_string(++count));
        std::filesystem::create_directories(testRoot);
        gs::test::setSandboxRoot(testRoot);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) unsetenv(name);
        enterSandbox(testRoot);
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        std::error_code ignored;
        std::filesystem::remove_all(testRoot, ignored);
        gs::test::setSandboxRoot(programRoot);
    }

private:
    std::filesystem::path programRoot;
    std::filesystem::path testRoot;
    int count = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string childScenario;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gs-child=", 11) == 0) childScenario = argv[i] + 11;
    }

    std::filesystem::path root = makeSandbox();
    gs::test::setSandboxRoot(root);

    if (!childScenario.empty()) {
        enterSandbox(root);
        int status = gs::test::runChildScenario(childScenario);
        std::fflush(stdout);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        return status;
    }

    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) unsetenv(name);
    enterSandbox(root);
    if (std::getenv(kParentVariable) == nullptr) setenv(kParentVariable, root.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::UnitTest::GetInstance()->listeners().Append(new SandboxPerTest(root));
    int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
