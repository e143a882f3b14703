#include "tests/support/XvfbDisplay.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace gs::test {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(15);
constexpr auto kStopLimit = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(10);

// The server's child-side end of the pipe it writes its display number into.
constexpr int kDisplayFd = 3;

bool connects(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

// Waits up to `limit` for the process to end; true when it did (and was reaped).
bool reaped(pid_t pid, std::chrono::steady_clock::duration limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace

XvfbDisplay::XvfbDisplay(const Options& options)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0",
                                          options.screen, "-nolisten", "tcp", "-noreset"};
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the copy, so the server keeps only this end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        failure_ = spawned == ENOENT ? std::string("Xvfb is not installed (Debian package xvfb)")
                                     : std::string("Xvfb could not be run: ") + std::strerror(spawned);
        return;
    }

    // The server writes its display number once it accepts connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    bool ended = false;
    while (number.find('\n') == std::string::npos && !ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wanted{fds[0], POLLIN, 0};
        const int ready = poll(&wanted, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got > 0) {
            number.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ended = true;
        }
    }
    close(fds[0]);
    const std::size_t end = number.find('\n');
    if (end == std::string::npos || end == 0) {
        kill(pid, SIGKILL);
        reaped(pid, kStopLimit);
        failure_ = ended ? "Xvfb ended before it took a display" : "Xvfb did not take a display in time";
        return;
    }
    pid_ = pid;
    name_ = std::string(":").append(number, 0, end);
    const auto connectDeadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!connects(name_)) {
        if (std::chrono::steady_clock::now() >= connectDeadline) {
            failure_ = "Xvfb took display " + name_ + " but refuses connections";
            stop();
            return;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

XvfbDisplay::~XvfbDisplay() { stop(); }

void XvfbDisplay::stop()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!reaped(pid_, kStopLimit)) {
        kill(pid_, SIGKILL);
        reaped(pid_, kStopLimit);
    }
    pid_ = -1;
    name_.clear();
}

}  // namespace gs::test
