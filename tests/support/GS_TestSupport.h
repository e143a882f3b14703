#pragma once
// Test sandbox and child-process helpers shared by every test program.
//
// Every test process starts in a fresh temporary folder: HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_DATA_DIRS point inside it before anything can log, so no test
// touches the real home, Desktop or machine folders.
//
// State that is settled once per process (the log destination and cap, exit reports,
// first-instance behaviour) is tested in child scenarios: a function registered with
// GS_CHILD_SCENARIO runs in a fresh process of the same test program, started by runChild.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gs::test {

// The sandbox folder of this process.
std::filesystem::path sandboxRoot();

// A new, empty folder inside the sandbox (unique per call).
std::filesystem::path makeTempDir(std::string_view hint = "dir");

void writeFile(const std::filesystem::path& path, std::string_view content);
std::string readFile(const std::filesystem::path& path);

struct ChildResult {
    int exitCode = -1;  // the exit status, or 128 + signal number when a signal ended it
    std::string out;    // what the child wrote to standard output
    std::string err;    // what the child wrote to standard error
};

using EnvOverrides = std::vector<std::pair<std::string, std::string>>;

// Runs the scenario `name` in a fresh process of this test program, with the given
// environment variables set on top of this process's environment. A child gets a sandbox
// of its own unless the overrides set HOME.
ChildResult runChild(std::string_view name, const EnvOverrides& env = {});

// Runs `program` with `arguments` in this process's environment (its sandbox included) and
// waits for it; standard input is empty.
ChildResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

using ChildScenario = int (*)();
bool registerChildScenario(const char* name, ChildScenario function);

}  // namespace gs::test

// Defines a child scenario; its return value is the child's exit status.
#define GS_CHILD_SCENARIO(name)                                                   \
    static int gsChildScenario_##name();                                          \
    [[maybe_unused]] static const bool gsChildScenarioRegistered_##name =         \
        gs::test::registerChildScenario(#name, &gsChildScenario_##name);          \
    static int gsChildScenario_##name()
