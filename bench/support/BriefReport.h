#pragma once
// The benchmarks' brief selection: the rows a demo shows, each with the figure that matters and
// the budget it is held to, one line per row. `--brief` runs only these rows (unless a filter is
// given) and prints them through BriefReporter; every other line a benchmark or the plug-in
// prints goes to standard error, so that the table stands alone on standard output.
// [main thread of the benchmark program]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace gs::bench {

struct BriefRow {
    std::string_view benchmark;  // the benchmark's name with its arguments, without what a run adds
                                 // ("/min_time:1.000", "/iterations:3", "/manual_time" ...)
    std::string_view counter;    // the counter that holds the figure; "" for CPU milliseconds per iteration
    double budget;               // the figure must not exceed it (or fall below it, with atLeast)
    std::string_view what;       // what the row measures, for a person
    std::string_view unit;       // the figure's unit ("floors", "x base", "ms" ...)
    bool atLeast = false;        // the budget is a floor, not a ceiling (a speed)
};

// The rows of a brief run, of every benchmark program: each program runs those it has.
std::span<const BriefRow> briefRows();

// A filter that selects exactly `rows`.
std::string briefFilter(std::span<const BriefRow> rows);

// Prints one line per brief row as its run is reported: what, figure and budget, marked "OVER"
// where the figure misses its budget. Runs that are no brief row print nothing.
class BriefReporter final : public benchmark::BenchmarkReporter {
public:
    BriefReporter(std::span<const BriefRow> rows, std::FILE* out) : rows_(rows), out_(out) {}

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // Rows over their budget so far.
    int overBudget() const { return over_; }

private:
    std::span<const BriefRow> rows_;
    std::FILE* out_;
    int over_ = 0;
};

}  // namespace gs::bench
