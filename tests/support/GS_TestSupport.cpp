#include "tests/support/GS_TestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace gs::test {

namespace {

std::map<std::string, ChildScenario>& scenarios()
{
    static std::map<std::string, ChildScenario> table;
    return table;
}

std::filesystem::path& rootSlot()
{
    static std::filesystem::path root;
    return root;
}

}  // namespace

void setSandboxRoot(const std::filesystem::path& root) { rootSlot() = root; }

std::filesystem::path sandboxRoot() { return rootSlot(); }

std::filesystem::path makeTempDir(std::string_view hint)
{
    static std::atomic<int> counter{0};
    std::filesystem::path dir = sandboxRoot() / "tmp" / (std::string(hint) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
    return dir;
}

void writeFile(const std::filesystem::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool registerChildScenario(const char* name, ChildScenario function)
{
    scenarios()[name] = function;
    return true;
}

int runChildScenario(const std::string& name)
{
    auto found = scenarios().find(name);
    if (found == scenarios().end()) {
        std::fprintf(stderr, "unknown child scenario '%s'\n", name.c_str());
        return 99;
    }
    return found->second();
}

namespace {

// Starts `program` with `arguments` and the environment `envp`, its output captured in files of
// a fresh folder, and waits for it.
ChildResult spawnAndWait(const std::string& program, const std::vector<std::string>& arguments, char* const* envp)
{
    std::filesystem::path dir = makeTempDir("child");
    std::filesystem::path outPath = dir / "stdout.txt";
    std::filesystem::path errPath = dir / "stderr.txt";

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    ChildResult result;
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = std::string("posix_spawn failed: ") + std::strerror(spawned);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) break;
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace

ChildResult runChild(std::string_view name, const EnvOverrides& env)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // The sandbox variables are never inherited: the child builds its own sandbox
        // around whatever the overrides give it.
        std::string_view key = text.substr(0, text.find('='));
        bool dropped = key == "HOME" || key == "XDG_CONFIG_HOME" || key == "XDG_DATA_HOME" || key == "XDG_DATA_DIRS";
        for (const auto& [overrideKey, value] : env) dropped = dropped || key == overrideKey;
        if (!dropped) environment.emplace_back(text);
    }
    for (const auto& [key, value] : env) environment.push_back(key + "=" + value);

    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    return spawnAndWait(program, {"--gs-child=" + std::string(name)}, envp.data());
}

ChildResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    return spawnAndWait(program.string(), arguments, environ);
}

}  // namespace gs::test
