#include "bench/BriefReport.h"

#include <array>
#include <cmath>

namespace gs::bench {

namespace {

// A brief run's rows: the reverb's speed and the budgets a user of the editor and the preset
// browser feels first. Together they take well under a minute on eight cores.
constexpr std::array kRows{
    BriefRow{"BM_DelayNetWorks_RealTime", "real_time_factor", 1, "reverb, one instance", "x real time", true},
};

// The segments a run adds to a registered name ("/min_time:1.000", "/iterations:300",
// "/manual_time" ...), which a row leaves out.
constexpr std::array<std::string_view, 6> kRunSegments{"min_time:", "iterations:", "repeats:", "threads:",
                                                       "manual_time", "real_time"};

std::string_view rowName(std::string_view name)
{
    for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
        const std::string_view segment = name.substr(slash + 1);
        for (std::string_view added : kRunSegments) {
            if (segment.starts_with(added)) return name.substr(0, slash);
        }
    }
    return name;
}

std::string escaped(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::span<const BriefRow> briefRows()
{
    return kRows;
}

std::string briefFilter(std::span<const BriefRow> rows)
{
    std::string filter;
    for (const BriefRow& row : rows) filter += (filter.empty() ? "^(" : "|") + escaped(row.benchmark);
    return filter.empty() ? filter : filter + ")(/(min_time|iterations|repeats|threads|manual_time|real_time)[^/]*)*$";
}

bool BriefReporter::ReportContext(const Context&)
{
    std::fprintf(out_, "  %-44s %12s   %s\n", "row", "figure", "budget");
    std::fflush(out_);
    return true;
}

void BriefReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration) continue;
        const std::string name = run.benchmark_name();
        for (const BriefRow& row : rows_) {
            if (rowName(name) != row.benchmark) continue;
            const std::string what(row.what);
            if (run.error_occurred) {
                std::fprintf(out_, "  %-44s %12s   %s\n", what.c_str(), "failed", run.error_message.c_str());
                ++over_;
                continue;
            }
            double figure = run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                            benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (!row.counter.empty()) {
                const auto counter = run.counters.find(std::string(row.counter));
                figure = counter == run.counters.end() ? NAN : counter->second.value;
            }
            const bool missed = std::isnan(figure) || (row.atLeast ? figure < row.budget : figure > row.budget);
            if (missed) ++over_;
            std::fprintf(out_, "  %-44s %12.3g   %s %g %s%s\n", what.c_str(), figure, row.atLeast ? ">=" : "<=",
                         row.budget, std::string(row.unit).c_str(), missed ? "   OVER" : "");
        }
    }
    std::fflush(out_);
}

void BriefReporter::Finalize()
{
    std::fflush(out_);
}

}  // namespace gs::bench
