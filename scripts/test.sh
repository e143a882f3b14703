#!/usr/bin/env bash
# Set-up, sanitizer build and full test run on a fresh Debian 12 machine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# Each stage says how long it took ("stage asan build: 312 s"), when it ends and once more, all
# together, when the script ends (also after a failure), so that a slow stage shows.
timings=()
stage() {
    local name="$1"
    shift
    local started=$SECONDS status=0
    "$@" || status=$?
    timings+=("stage $name: $((SECONDS - started)) s")
    echo "${timings[-1]}"
    return "$status"
}
summary() {
    if [ "${#timings[@]}" -gt 0 ]; then
        printf '%s\n' "${timings[@]}"
    fi
}
trap summary EXIT

stage "dependencies" scripts/install-deps.sh

build="${GS_BUILD_DIR:-build/asan}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # Paths are hashed relative to the checkout, so a clone elsewhere on the same machine (a
    # CI run of what was just built) finds the product's objects already compiled. The test
    # units compile again there: they carry the checkout's path in a definition, which the
    # cache does not rewrite.
    export CCACHE_BASEDIR="$root"
    export CCACHE_NOHASHDIR=1
fi

# The sanitizer builds keep line tables only: reports still name file and line, and the build
# spends about a fifth less time writing debug information nobody reads here.
lines_only=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)

# ctest gets one slot of "cores" per processor, taken by every test that computes, and may start
# twice as many programs: those that mostly wait (tests/CMakeLists.txt, WAITS) run beside the
# others instead of holding a processor that has nothing to do.
cores="$(nproc)"
slots() {  # sets `slot_options` for the build folder $1 and writes its resource file there
    local spec
    spec="$(cd "$1" && pwd)/cores.json"
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "0", "slots": %d}]}]}\n' "$cores" >"$spec"
    slot_options=(--resource-spec-file "$spec" -j "$((2 * cores))")
}

stage "asan configure" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGS_SANITIZE=ON "${lines_only[@]}" "${launcher[@]}"
stage "asan build" cmake --build "$build"
slots "$build"
stage "asan tests" ctest --test-dir "$build" --output-on-failure "${slot_options[@]}"

# The race checks under ThreadSanitizer: only the programs that start threads of the plug-in's
# own and the cases marked for it (tests/CMakeLists.txt, label "threads") are built and run.
# Address-space randomisation is switched off for them: ThreadSanitizer cannot map its shadow
# memory on kernels that randomise with more bits than it expects.
tsan="${GS_TSAN_BUILD_DIR:-build/tsan}"
stage "tsan configure" cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGS_SANITIZE=thread "${lines_only[@]}" "${launcher[@]}"
stage "tsan build" cmake --build "$tsan" --target gs_threaded_tests
norandom=()
if setarch -R true >/dev/null 2>&1; then
    norandom=(setarch -R)
fi
rm -rf "$tsan/race-reports" && mkdir -p "$tsan/race-reports"
slots "$tsan"
if ! stage "tsan tests" "${norandom[@]}" ctest --test-dir "$tsan" -L threads --output-on-failure "${slot_options[@]}"; then
    cat "$tsan"/race-reports/race.* 2>/dev/null || true
    exit 1
fi

# The suite once more in the optimised build hosts load: the optimiser removes code the
# sanitizer build keeps, and that is where some faults only show. The editor's own unit tests
# (tests/GS_View) are left out here, which keeps a fresh clone's run on two cores within 45
# minutes: the editor code they run, the plug-in's editor tests in its hosts run in Release too.
# GS_RELEASE_SUITE=all runs them as well.
release="${GS_RELEASE_BUILD_DIR:-build/release-tests}"  # demo.sh keeps build/release for itself
editor_units=OFF
if [ "${GS_RELEASE_SUITE:-}" = all ]; then
    editor_units=ON
fi
stage "release configure" cmake -S . -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DGS_EDITOR_UNIT_TESTS="$editor_units" "${launcher[@]}"
stage "release build" cmake --build "$release"
slots "$release"
stage "release tests" ctest --test-dir "$release" --output-on-failure "${slot_options[@]}"
