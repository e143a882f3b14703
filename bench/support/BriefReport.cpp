/*
 * Keeps the brief table's rows and turns them into a benchmark filter and a printed table.
 * briefFilter builds an anchored regular expression from the rows' names, so main selects only
 * those runs. BriefReporter matches each reported run to a row by its name, with the run's own
 * segments cut off, and prints the figure beside its budget. It counts every miss (a failure, a
 * missing counter, a figure past its budget) for overBudget.
 */
#include "bench/support/BriefReport.h"

#include <array>
#include <cmath>

namespace gs::bench {

namespace {

// A brief run's rows: the reverb's speed and the budgets a user of the editor, the preset
// browser and the sound sets feels first. Together they take well under a minute.
constexpr std::array kRows{
    BriefRow{"BM_DelayNetWorks_RealTime", "real_time_factor", 1, "reverb, 48 kHz in 64-frame blocks", "x real time", true},
    BriefRow{"BM_DelayNetWorks_ShippedVsReference", "shipped_over_reference", 0.43, "reverb block vs the plain process", "x plain"},
    BriefRow{"BM_Vst2Editor_IdleColdCaches", "floors", 0.05, "idle editor frame, cold caches", "floors"},
    BriefRow{"BM_Vst2Editor_Automated60Hz", "cpu_ms_per_s", 37, "editor following 60 Hz automation", "ms/s"},
    BriefRow{"BM_B7_EditorStartCold", "cpu_ms", 300, "editor start, cold", "ms"},
    BriefRow{"BM_PresetList_LoadPreset", "per_base", 1.5, "loading a factory preset", "x base"},
    BriefRow{"BM_PresetDatabase_TagQuery", "per_base", 2, "presets of a tag", "x bare read"},
    BriefRow{"BM_PresetDatabase_TextSearchOneForm", "per_base", 2, "text search, common term", "x bare read"},
    BriefRow{"BM_PresetDatabase_TextSearchRareTerm", "", 5, "text search, rare term", "ms"},
    BriefRow{"BM_PresetDatabase_FolderQuery", "", 5, "presets of a folder", "ms"},
    BriefRow{"BM_SoundSetPack", "vs_peer", 1.5, "packing a sound set", "x one close"},
    BriefRow{"BM_PresetEdit_PromisedArchive", "per_base", 2, "a promised \"Presets.zip\"", "x one close"},
    BriefRow{"BM_SoundSetVerify", "vs_peer", 2, "verifying a sound set", "x reading it"},
    BriefRow{"BM_SoundSetDragEvaluation", "vs_peer", 1.5, "a sound set dragged over the editor", "x listing"},
    BriefRow{"BM_BW2_SixteenThickCables", "floors", 40, "16 thick cables redrawn", "floors"},
};

// The segments a run adds to a registered name ("/min_time:1.000", "/iterations:300",
// "/manual_time" ...), which a row leaves out.
constexpr std::array<std::string_view, 6> kRunSegments{"min_time:", "iterations:", "repeats:", "threads:",
                                                       "manual_time", "real_time"};

// Cuts the name at the first slash whose following text starts with a run segment and keeps
// argument segments before it: "BM_X/64/iterations:3" gives "BM_X/64". A name with no such segment
// comes back whole.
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

// Puts a backslash before each regular-expression metacharacter, so "BM_A.B" becomes "BM_A\.B" and
// matches only itself.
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

// Joins the escaped names into one alternation that any number of run segments may follow. Rows A
// and B give "^(A|B)(/(min_time|...)[^/]*)*$", and the final anchor keeps A from selecting a
// longer name that begins with it. With no rows the filter stays empty.
std::string briefFilter(std::span<const BriefRow> rows)
{
    std::string filter;
    for (const BriefRow& row : rows) filter += (filter.empty() ? "^(" : "|") + escaped(row.benchmark);
    return filter.empty() ? filter : filter + ")(/(min_time|iterations|repeats|threads|manual_time|real_time)[^/]*)*$";
}

// Prints only the header, in the same columns as the rows, and answers true so the runs go ahead.
bool BriefReporter::ReportContext(const Context&)
{
    std::fprintf(out_, "  %-44s %12s   %s\n", "row", "figure", "budget");
    std::fflush(out_);
    return true;
}

void BriefReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // Only plain iteration runs are rows, so aggregates of repetitions print nothing.
        if (run.run_type != Run::RT_Iteration) continue;
        const std::string name = run.benchmark_name();
        for (const BriefRow& row : rows_) {
            if (rowName(name) != row.benchmark) continue;
            const std::string what(row.what);
            // A failed run prints its error in place of a figure and counts as over its budget.
            if (run.error_occurred) {
                std::fprintf(out_, "  %-44s %12s   %s\n", what.c_str(), "failed", run.error_message.c_str());
                ++over_;
                continue;
            }
            // CPU time per iteration, converted from the run's unit to milliseconds: 2,500,000 ns
            // gives 2.5e6 × 1e3 / 1e9 = 2.5 ms.
            double figure = run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                            benchmark::GetTimeUnitMultiplier(run.time_unit);
            // A row that names a counter takes that counter instead, and a counter the run never
            // set becomes NaN.
            if (!row.counter.empty()) {
                const auto counter = run.counters.find(std::string(row.counter));
                figure = counter == run.counters.end() ? NAN : counter->second.value;
            }
            // NaN always misses. Otherwise a floor misses below its budget and a ceiling misses
            // above it, so a figure equal to its budget passes: 0.8 against a floor of 1 is OVER.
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
