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

#include <cstdint>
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

// The product's GUI Script as the source tree holds it.
std::filesystem::path productScriptPath();
std::string productScript();

// Writes `bytes` to a file `name` in a new folder of the sandbox and answers its path.
std::filesystem::path writeTempFile(const std::vector<std::uint8_t>& bytes, std::string_view name);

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

// A child scenario that runs beside the test: it reads lines the test writes to its standard
// input and writes lines the test reads from its standard output, so each side can wait for the
// other at a point of its choosing (one process holds a lock or an open database while the other
// looks). Closing the input (`finish`, or the destructor) tells the child to end; the destructor
// then waits for it.
class RunningChild {
public:
    RunningChild(std::string_view name, const EnvOverrides& env = {});
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // One line (without its line feed) of the child's output; empty when the child ended or
    // nothing came within `timeoutMs`.
    std::string readLine(int timeoutMs = 60000);
    void writeLine(std::string_view line);
    // Closes the child's input and waits for it to end (killing it after a minute).
    ChildResult finish();

private:
    int pid = -1;
    int input = -1;   // the child's standard input
    int output = -1;  // the child's standard output
    std::string buffered;
    std::filesystem::path errPath;
    ChildResult result;
};

// Inside a RunningChild's scenario: a line to the test, and the next line from it (empty at the
// end of the input).
void tellParent(std::string_view line);
std::string nextLineFromParent();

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
