#!/usr/bin/env bash
# Builds the release configuration with the benchmarks and runs the main job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-deps.sh

build="${GS_BUILD_DIR:-build/release}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGS_BUILD_BENCH=ON -DGS_BUILD_TESTS=OFF "${launcher[@]}"
cmake --build "$build"
"$build/tools/gs_demo"
"$build/bench/gs_bench" --benchmark_min_time=0.05
