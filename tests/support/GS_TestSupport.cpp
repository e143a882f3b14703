/*
 * Test helpers built around a sandbox root that setSandboxRoot stores; temporary folders and files
 * go under it. A registry maps names to child scenarios, which runChildScenario runs for the
 * program's --gs-child option. runChild starts this same program as such a child and waits, with
 * its output captured in files. RunningChild talks to the child over pipes line by line, matched
 * on the child's side by tellParent and nextLineFromParent. finish then collects the child's
 * status and output. runProgram starts any program with this process's environment unchanged.
 */
#include "tests/support/GS_TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace gs::test {

namespace {

// A function-local static is built on first use, so registrations from static initializers in
// other files find it constructed.
std::map<std::string, ChildScenario>& scenarios()
{
    static std::map<std::string, ChildScenario> table;
    return table;
}

std::filesystem::path& rootSlot()
{
    // Stays empty until setSandboxRoot runs. With it empty, makeTempDir builds a relative
    // "tmp/..." path.
    static std::filesystem::path root;
    return root;
}

}  // namespace

void setSandboxRoot(const std::filesystem::path& root) { rootSlot() = root; }

std::filesystem::path sandboxRoot() { return rootSlot(); }

std::filesystem::path makeTempDir(std::string_view hint)
{
    // One counter is shared by all hints and never resets. Names stay distinct across tests in one
    // process, such as "child-1" and then "child-2".
    static std::atomic<int> counter{0};
    std::filesystem::path dir = sandboxRoot() / "tmp" / (std::string(hint) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
    return dir;
}

void writeFile(const std::filesystem::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The stream state is checked after the write, so a failed open or a failed write both throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path)
{
    // An unopenable file produces no characters, so the result is an empty string instead of an
    // exception.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path productScriptPath()
{
    return std::filesystem::path(GS_SOURCE_DIR) / "resources" / "Scripts" / "Quorivane.txt";
}

std::string productScript() { return readFile(productScriptPath()); }

std::filesystem::path writeTempFile(const std::vector<std::uint8_t>& bytes, std::string_view name)
{
    const std::filesystem::path path = makeTempDir("file") / name;
    writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return path;
}

bool registerChildScenario(const char* name, ChildScenario function)
{
    // operator[] replaces any earlier function under the same name. The constant true lets a
    // registration initialize a namespace-scope variable.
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

// The words as a null-ended array for exec, pointing into `words`.
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    // The pointers point into `words`, which must outlive them and must not be resized. The
    // trailing nullptr ends the array as exec expects.
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The exit status, or 128 + the signal that ended the process.
ChildResult statusOf(int status)
{
    ChildResult result;
    // A process ended by signal 9 reports 137.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

// Starts `program` with `arguments` and the environment `envp`, its output captured in files of
// a fresh folder, and waits for it.
ChildResult spawnAndWait(const std::string& program, const std::vector<std::string>& arguments, char* const* envp)
{
    std::filesystem::path dir = makeTempDir("child");
    std::filesystem::path outPath = dir / "stdout.txt";
    std::filesystem::path errPath = dir / "stderr.txt";

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointersTo(words);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files and input comes from /dev/null, so a child that reads stdin gets end of
    // file.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    ChildResult result;
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno; strerror below turns that
    // number into text.
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = std::string("posix_spawn failed: ") + std::strerror(spawned);
        return result;
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) break;
    }
    result.exitCode = statusOf(status).exitCode;
    // The files are read only after the child ended, so they hold all of its output.
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

}  // namespace

namespace {

// This process's environment for a child scenario: the sandbox variables are never inherited
// (the child builds its own sandbox around whatever the overrides give it).
std::vector<std::string> childEnvironment(const EnvOverrides& env)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // The sandbox variables are never inherited: the child builds its own sandbox
        // around whatever the overrides give it.
        std::string_view key = text.substr(0, text.find('='));
        bool dropped = key == "HOME" || key == "XDG_CONFIG_HOME" || key == "XDG_DATA_HOME" || key == "XDG_DATA_DIRS";
        // An overridden key is dropped here and added once below with its new value, so the child
        // never sees it twice.
        for (const auto& [overrideKey, value] : env) dropped = dropped || key == overrideKey;
        if (!dropped) environment.emplace_back(text);
    }
    for (const auto& [key, value] : env) environment.push_back(key + "=" + value);
    return environment;
}

std::string thisProgram()
{
    // The child runs this same test binary, whose main dispatches on --gs-child.
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

}  // namespace

ChildResult runChild(std::string_view name, const EnvOverrides& env)
{
    std::vector<std::string> environment = childEnvironment(env);
    std::vector<char*> envp = pointersTo(environment);
    return spawnAndWait(thisProgram(), {"--gs-child=" + std::string(name)}, envp.data());
}

RunningChild::RunningChild(std::string_view name, const EnvOverrides& env)
{
    errPath = makeTempDir("child") / "stderr.txt";
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 copies onto 0 and 1 do not
    // carry the flag, so only they survive exec.
    if (pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<std::string> environment = childEnvironment(env);
    std::vector<char*> envp = pointersTo(environment);
    std::vector<std::string> words{thisProgram(), "--gs-child=" + std::string(name)};
    std::vector<char*> argv = pointersTo(words);
    const int spawned = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends. The child then sees end of file once `input` closes, and
    // the parent sees it once the child exits.
    close(toChild[0]);
    close(fromChild[1]);
    input = toChild[1];
    output = fromChild[0];
    // pid -1 makes finish skip waiting. The pipes stay open and are closed by finish.
    if (spawned != 0) {
        pid = -1;
        result.err = std::string("posix_spawn failed: ") + std::strerror(spawned);
    }
}

RunningChild::~RunningChild()
{
    // Waits for and collects a child the test did not finish itself.
    finish();
}

std::string RunningChild::readLine(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Bytes after the first newline stay in `buffered` for the next call. A timeout, end of file
    // or read error returns an empty string, the same as an empty line.
    while (output >= 0) {
        const std::size_t end = buffered.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered.substr(0, end);
            buffered.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline covers the whole call, not each poll.
        if (left.count() <= 0) return {};
        pollfd waiting{output, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char chunk[256];
        const ssize_t count = read(output, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return {};
        buffered.append(chunk, static_cast<std::size_t>(count));
    }
    return {};
}

void RunningChild::writeLine(std::string_view line)
{
    // After finish, `input` is -1 and writes do nothing. The loop handles partial writes, and a
    // failed or zero-byte write drops the rest of the line.
    if (input < 0) return;
    std::string text(line);
    text += '\n';
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(input, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

ChildResult RunningChild::finish()
{
    // Closing input gives the child end of file on stdin, so nextLineFromParent returns an empty
    // line there.
    if (input >= 0) close(input);
    input = -1;
    if (pid > 0) {
        // A child that does not end within a minute of its input closing is killed, so that a
        // test fails instead of hanging.
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // Polls with WNOHANG every 2 ms until the child ends or the 60-second deadline passes.
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid || (ended < 0 && errno != EINTR)) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pid = -1;
        // pid and the descriptors are now -1, so a second finish returns this result unchanged.
        result = statusOf(status);
        result.err = readFile(errPath);
    }
    if (output >= 0) {
        char chunk[256];
        ssize_t count = 0;
        while ((count = read(output, chunk, sizeof chunk)) > 0) buffered.append(chunk, static_cast<std::size_t>(count));
        close(output);
        output = -1;
        result.out = buffered;
    }
    return result;
}

void tellParent(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // stdout is a pipe here and would otherwise be fully buffered, so the parent's poll would not
    // see the line.
    std::fflush(stdout);
}

std::string nextLineFromParent()
{
    std::string line;
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    return line;
}

ChildResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    // Unlike runChild, this passes the environment unchanged, sandbox variables included.
    return spawnAndWait(program.string(), arguments, environ);
}

}  // namespace gs::test
