// The benchmark programs' main: before any benchmark runs, HOME and the XDG folders point into
// a temporary home of the run's own (StartFolders), removed when the run ends, so that nothing
// a benchmark starts (an editor saving its preferences, an engine looking for its files, the
// log looking for its Desktop file) reads or writes the user's own folders.
//
// The benchmarks make engines, editors, models and scripts by the hundred, in their set-ups and
// in their timing loops, and each one logs its start-up lines again: a demo run's log held over
// 16,000 lines, nearly all of them copies, and whatever else a run had to say was lost among
// them. So the benchmark programs log each line the first time, count the lines that differ
// from an earlier one only in their numbers, and say the counts at the end as the framework's
// log-once lines do: "<line> repeated N times".
//
// With --brief, a program runs only the brief selection (bench/BriefReport.h) and prints one
// line per row on standard output; everything else goes to standard error.

#include "GlimmersetFrame/GS_STD.h"
#include "bench/support/BriefReport.h"
#include "bench/support/StartFolders.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

// The lines logged so far, by their text with every run of digits as one '#'.
struct LoggedLines {
    struct Line {
        std::string first;
        int repeats = 0;
    };
    std::mutex mutex;
    std::unordered_map<std::string, std::size_t> byKey;
    std::vector<Line> lines;  // in the order they were first logged
    // Each thread's line so far: kept here rather than in a thread_local, which the exit
    // destroys before the static destructors that still log.
    std::unordered_map<std::thread::id, std::string> partial;
};

// Never destroyed: static destructors log on the way out, also when a library ends the program
// with exit() (benchmark's --help) before main has given the log its own destination back.
LoggedLines& loggedLines()
{
    static LoggedLines* const logged = new LoggedLines;
    return *logged;
}

std::string keyOf(const std::string& line)
{
    std::string key;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(line[i])) == 0) {
            key += line[i];
        } else if (key.empty() || key.back() != '#') {
            key += '#';
        }
    }
    return key;
}

// The log's sink: a piece is a part of a line, its last piece ends in a line end; each thread
// logs its own lines.
void logFirstOfEachLine(const char* piece, std::size_t length)
{
    LoggedLines& logged = loggedLines();
    const std::lock_guard<std::mutex> lock(logged.mutex);
    std::string& partial = logged.partial[std::this_thread::get_id()];
    partial.append(piece, length);
    for (std::size_t end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
        const std::string line = partial.substr(0, end);
        partial.erase(0, end + 1);
        const auto [at, added] = logged.byKey.emplace(keyOf(line), logged.lines.size());
        if (!added) {
            ++logged.lines[at->second].repeats;
            continue;
        }
        logged.lines.push_back({line, 0});
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Says how often each line came again, and gives the log back its own destination, for what
// the program logs on its way out.
void endRepeats()
{
    GS_STD::drainLog();
    GS_STD::setLogSink(nullptr);
    LoggedLines& logged = loggedLines();
    const std::lock_guard<std::mutex> lock(logged.mutex);
    for (const LoggedLines::Line& line : logged.lines) {
        if (line.repeats > 0) std::fprintf(stderr, "%s repeated %d times\n", line.first.c_str(), line.repeats);
    }
    std::fflush(stderr);
}

// Takes "--brief" out of the arguments; with it, adds the brief selection's filter and a short
// minimum time where the caller gave none. `filter` keeps the added argument alive.
bool takeBrief(int& argc, char** argv, std::string& filter)
{
    bool brief = false, filtered = false, timed = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (i > 0 && argument == "--brief") {
            brief = true;
            continue;
        }
        filtered = filtered || argument.starts_with("--benchmark_filter");
        timed = timed || argument.starts_with("--benchmark_min_time");
        argv[kept++] = argv[i];
    }
    argc = kept;
    if (brief && !filtered) {
        filter = "--benchmark_filter=" + gs::bench::briefFilter(gs::bench::briefRows());
        argv[argc++] = filter.data();
    }
    // Rows that set no time of their own run briefly too.
    static char shortRuns[] = "--benchmark_min_time=0.05";
    if (brief && !timed) argv[argc++] = shortRuns;
    argv[argc] = nullptr;
    return brief;
}

}  // namespace

int main(int argc, char** argv)
{
    const gs::bench::StartFolders sandbox;
    GS_STD::setLogSink(&logFirstOfEachLine);
    // Two more places than argv has, for the brief run's arguments, and the terminator.
    std::vector<char*> arguments(argv, argv + argc);
    arguments.resize(static_cast<std::size_t>(argc) + 3, nullptr);
    std::string filter;
    const bool brief = takeBrief(argc, arguments.data(), filter);
    benchmark::Initialize(&argc, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(argc, arguments.data())) {
        endRepeats();
        return 1;
    }
    if (brief) {
        // The table keeps standard output; whatever else is printed there (by the plug-in, by
        // a library) joins the log on standard error.
        std::fflush(stdout);
        std::FILE* table = fdopen(dup(STDOUT_FILENO), "w");
        dup2(STDERR_FILENO, STDOUT_FILENO);
        gs::bench::BriefReporter reporter(gs::bench::briefRows(), table != nullptr ? table : stderr);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        if (table != nullptr) std::fclose(table);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    endRepeats();
    return 0;
}
