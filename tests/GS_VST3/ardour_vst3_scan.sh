#!/usr/bin/env bash
# A real host loads the plug-in: Debian's ardour VST 3 scanner instantiates the bundle and
# must list the product. Where ardour is not installed its package is downloaded once into
# <cache> and unpacked there; the test is skipped (77) only when it cannot be downloaded.
#
# usage: ardour_vst3_scan.sh <bundle> <cache folder>
set -u
bundle="$1"
cache="$2"

scanner=/usr/lib/ardour7/ardour-vst3-scanner
libraries=/usr/lib/ardour7
if [ ! -x "$scanner" ]; then
    unpacked="$cache/ardour"
    scanner="$unpacked/usr/lib/ardour7/ardour-vst3-scanner"
    libraries="$unpacked/usr/lib/ardour7"
    if [ ! -x "$scanner" ]; then
        mkdir -p "$cache/download"
        rm -f "$cache"/download/ardour_*.deb
        if ! (cd "$cache/download" && apt-get download ardour) >"$cache/download.log" 2>&1; then
            echo "SKIPPED: the ardour package could not be downloaded (see $cache/download.log)"
            exit 77
        fi
        rm -rf "$unpacked"
        dpkg -x "$cache"/download/ardour_*.deb "$unpacked" || { echo "cannot unpack the ardour package"; exit 1; }
    fi
fi

# The scanner writes its cache and our plug-in its files under HOME and the XDG folders: all
# of them inside a folder of this run. The module must be older than the scanner's cache.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
cp -r "$bundle" "$work/"
copy="$work/$(basename "$bundle")"
find "$copy" -exec touch -d '2 days ago' {} +

# A sanitized plug-in brings its runtime along when it is loaded.
output="$(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$work/machine" \
    ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 LD_LIBRARY_PATH="$libraries" \
    timeout 300 "$scanner" -f -v "$copy" 2>&1)"
status=$?
echo "$output" | grep -E '^\[|runtime error|ERROR' | head -40
echo "scanner exit status: $status"

# The scanner exits 0 even when loading fails: its "Found Plugin" line decides.
if echo "$output" | grep -q "Found Plugin: Quorivane"; then
    echo "PASSED: the scanner lists Quorivane"
    exit 0
fi
echo "FAILED: the scanner did not list Quorivane"
exit 1
