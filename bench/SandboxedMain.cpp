// The benchmark programs' main: before any benchmark runs, HOME and the XDG folders point into
// a temporary home of the run's own (StartFolders), removed when the run ends, so that nothing
// a benchmark starts (an editor saving its preferences, an engine looking for its files, the
// log looking for its Desktop file) reads or writes the user's own folders.

#include "bench/StartFolders.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    const gs::bench::StartFolders sandbox;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
