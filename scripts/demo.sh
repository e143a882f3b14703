#!/usr/bin/env bash
# Builds the release configuration with the benchmarks and runs the main job: the test host
# loads the plug-in through its VST 3 entry and renders audio through it (the given WAV file,
# or a generated test signal) into an output WAV, printing the model code, the latency and
# the speed; then the benchmarks run briefly.
#
# usage: scripts/demo.sh [input.wav [output.wav]]
set -euo pipefail
caller="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

absolute() {
    case "$1" in
        /*) echo "$1" ;;
        *) echo "$caller/$1" ;;
    esac
}
input="${1:-}"
[ -n "$input" ] && input="$(absolute "$input")"

scripts/install-deps.sh

build="${GS_BUILD_DIR:-build/release}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGS_BUILD_BENCH=ON -DGS_BUILD_TESTS=OFF "${launcher[@]}"
cmake --build "$build"

if [ -n "${2:-}" ]; then output="$(absolute "$2")"; else output="$build/quorivane-demo.wav"; fi
render=("$build/tools/vst3host/vst3host" --plugin "$build/Quorivane.vst3" --out "$output")
[ -n "$input" ] && render+=(--in "$input")
# The plug-in's own log goes to a file beside the output; it is shown when the render fails.
if ! "${render[@]}" 2>"$build/vst3host.log"; then
    cat "$build/vst3host.log" >&2
    exit 1
fi

"$build/bench/gs_bench" --benchmark_min_time=0.05
# The reverb's speed in one line: real-time factor of the shipped block process (noise,
# 64-frame blocks) and the kernel that ran.
"$build/bench/gs_bench" --benchmark_filter=BM_DelayNetWorks_RealTime 2>/dev/null | grep RealTime
