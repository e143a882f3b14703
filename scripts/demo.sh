#!/usr/bin/env bash
# Builds the release configuration with the benchmarks and runs the main job: the test host
# loads the plug-in through its VST 3 entry and renders audio through it (the given WAV file,
# or a generated test signal) into an output WAV; then the benchmarks run briefly. Everything
# the plug-in logs goes to a log file, not the terminal; the render summary (model, latency,
# speed, settings, output and the log file's path) comes last, with the pictures of the
# plug-in's editor at 1x and 2x that the test host draws headless through the VST 3 view.
# By default the benchmarks run their brief selection, one line per row with its figure and
# its budget; --bench all runs every benchmark (scripts/bench.sh does that).
# With --editor and a display that answers, the test host then opens the editor in a window of
# its own through the VST 3 view, as a Linux host embeds it, until the window is closed.
#
# usage: scripts/demo.sh [--editor] [--bench brief|all|none] [--block FRAMES] [--tail SECONDS]
#                        [--set NAME=VALUE]... [input.wav [output.wav]]
#        scripts/demo.sh --list
#
#   --block FRAMES     render in blocks of FRAMES (1 to 8192; default 512)
#   --tail SECONDS     render SECONDS of silence after the input (0 to 600; default 4)
#   --set NAME=VALUE   set the parameter titled NAME to VALUE (a plain value) before the
#                      first block; may be given more than once
#   --list             print the plug-in's parameters (titles, ranges, defaults, units) and stop
#   --editor           at the end, open the editor in a window on $DISPLAY until it is closed;
#                      without a display that answers, say so and write only the pictures
#   --bench WHICH      brief (default): the brief selection of benchmarks, a line per row;
#                      all: every benchmark, with Google Benchmark's own tables; none: no benchmarks
set -euo pipefail
caller="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

usage() {
    cat >&2 <<'EOF'
usage: scripts/demo.sh [--editor] [--bench brief|all|none] [--block FRAMES] [--tail SECONDS]
                      [--set NAME=VALUE]... [input.wav [output.wav]]
       scripts/demo.sh --list
EOF
    exit 2
}
absolute() {
    case "$1" in
        /*) echo "$1" ;;
        *) echo "$caller/$1" ;;
    esac
}

# Options for the test host, checked by it; two file names at most.
host_options=()
files=()
list=0
editor_window=0
benchmarks=brief
while [ $# -gt 0 ]; do
    case "$1" in
        --bench)
            [ $# -ge 2 ] || { echo "demo.sh: $1 needs a value" >&2; usage; }
            case "$2" in brief|all|none) benchmarks="$2" ;; *) echo "demo.sh: --bench takes brief, all or none" >&2; usage ;; esac
            shift 2 ;;
        --block|--tail|--set)
            [ $# -ge 2 ] || { echo "demo.sh: $1 needs a value" >&2; usage; }
            host_options+=("$1" "$2")
            shift 2 ;;
        --list) list=1; shift ;;
        --editor) editor_window=1; shift ;;
        -h|--help) usage ;;
        --) shift; files+=("$@"); break ;;
        -*) echo "demo.sh: unknown option $1" >&2; usage ;;
        *) files+=("$1"); shift ;;
    esac
done
[ ${#files[@]} -le 2 ] || { echo "demo.sh: at most an input and an output file" >&2; usage; }
input="${files[0]:-}"
[ -n "$input" ] && input="$(absolute "$input")"

scripts/install-deps.sh

build="${GS_BUILD_DIR:-build/release}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGS_BUILD_BENCH=ON -DGS_BUILD_TESTS=OFF "${launcher[@]}"
cmake --build "$build"
build="$(cd "$build" && pwd)"

# Every program below runs in a home of its own under the build tree, never the user's: what
# the plug-in and the benchmarks look for or keep there (preferences, MIDI assignments, the
# log's Desktop file) stays in the build tree.
sandbox="$build/demo-home"
rm -rf "$sandbox"
mkdir -p "$sandbox/home" "$sandbox/share"
sandboxed() {
    HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/home/.local/share" XDG_CONFIG_HOME="$sandbox/home/.config" \
        XDG_CACHE_HOME="$sandbox/home/.cache" XDG_DATA_DIRS="$sandbox/share" "$@"
}
host=("$build/tools/vst3host/vst3host" --plugin "$build/Quorivane.vst3")
# The session's log: what the plug-in and the benchmarks print on standard error.
log="$build/demo.log"
: >"$log"

# The test host's own complaints among the plug-in's log lines, or the log's end.
complain() {
    grep -E '^((gs_)?vst3host: |FAIL )' "$log" >&2 || tail -n 20 "$log" >&2
}

if [ "$list" = 1 ]; then
    if ! sandboxed "${host[@]}" --list 2>>"$log"; then
        complain
        echo "demo.sh: the test host failed; the whole log is $log" >&2
        exit 1
    fi
    echo "log: $log"
    exit 0
fi

if [ -n "${files[1]:-}" ]; then output="$(absolute "${files[1]}")"; else output="$build/quorivane-demo.wav"; fi
render=("${host[@]}" --out "$output" "${host_options[@]}")
[ -n "$input" ] && render+=(--in "$input")
summary="$build/demo-summary.txt"
if ! sandboxed "${render[@]}" >"$summary" 2>>"$log"; then
    complain
    echo "demo.sh: the render failed; the whole log is $log" >&2
    exit 1
fi

# The editor's pictures: the plug-in finds its skin in a product folder of its own under the
# build tree, its factory bank and its home (preferences) there too, never the user's.
editor="$build/demo-editor"
rm -rf "$editor"
mkdir -p "$editor/home" "$editor/share/nolt/Quorivane" "$editor/share/Audio/Presets/nolt/Quorivane"
cp -R "$build/resources/." "$editor/share/nolt/Quorivane/"
# The factory bank where an install puts it, so that the browser opens on it.
cp -R "$root/resources/Presets/Factory" "$editor/share/Audio/Presets/nolt/Quorivane/"
pictures="$build/demo-editor-summary.txt"
if ! HOME="$editor/home" XDG_DATA_HOME="$editor/home/.local/share" XDG_CONFIG_HOME="$editor/home/.config" \
    XDG_DATA_DIRS="$editor/share" "${host[@]}" --snapshot "$build/quorivane-editor" >"$pictures" 2>>"$log"; then
    complain
    echo "demo.sh: the editor's pictures failed; the whole log is $log" >&2
    exit 1
fi

# The brief selection is one line per row; all of them adds gs_bench_x11, the editor shown in an
# X11 window through the presenter on a virtual X server of its own (rows reported as errors,
# with the reason, where Xvfb cannot start).
case "$benchmarks" in
    brief)
        echo "Benchmarks, a brief selection (scripts/bench.sh runs them all; their log goes to $log):"
        sandboxed "$build/bench/gs_bench" --brief 2>>"$log" ;;
    all)
        echo "Benchmarks, all of them (their log goes to $log):"
        sandboxed "$build/bench/gs_bench" --benchmark_min_time=0.05 2>>"$log"
        sandboxed "$build/bench/gs_bench_x11" --benchmark_min_time=0.05 2>>"$log" ;;
esac

echo
cat "$summary"
grep '^  editor' "$pictures"
echo "  log:        $log ($(wc -l <"$log") lines)"

[ "$editor_window" = 1 ] || exit 0
if [ -z "${DISPLAY:-}" ] || ! timeout 10 xdpyinfo >/dev/null 2>&1; then
    echo "demo.sh: no display answers (DISPLAY=${DISPLAY:-unset}): no editor window, only the pictures above"
    exit 0
fi
# The window host plays a Linux host: a top-level window, the VST 3 view attached to it as an
# X11 window with the host's run loop; 0 seconds: until the window is closed. Its sandbox is a
# home of its own, with the skin and fonts in its product folder and the factory bank.
echo
echo "Opening the editor in a window on $DISPLAY; close the window to finish."
if ! "$build/tools/vst3host/gs_vst3host" --sandbox "$build/demo-editor-window" --skin "$build/resources" \
    --presets "$root/resources/Presets/Factory" --x11 0 "$build/Quorivane.vst3" >>"$log" 2>&1; then
    complain
    echo "demo.sh: the editor window failed; the whole log is $log" >&2
    exit 1
fi
