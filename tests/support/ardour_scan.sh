#!/usr/bin/env bash
# A real host loads the plug-in: one of Debian's ardour plug-in scanners opens a copy of the
# module, instantiates it and must list the product. Where ardour is not installed its package
# is downloaded once into <cache> and unpacked there; the test is skipped (77) only when it
# cannot be downloaded. The scanner exits 0 even when loading fails, so its output decides:
# every pattern given (extended regular expressions) must be found in it.
#
# usage: ardour_scan.sh <scanner> <module file or bundle> <cache folder> <pattern>...
#   scanner: ardour-vst-scanner (VST 2) or ardour-vst3-scanner (VST 3)
set -u
scannerName="$1"
module="$2"
cache="$3"
shift 3

scanner="/usr/lib/ardour7/$scannerName"
libraries=/usr/lib/ardour7
if [ ! -x "$scanner" ]; then
    unpacked="$cache/ardour"
    scanner="$unpacked/usr/lib/ardour7/$scannerName"
    libraries="$unpacked/usr/lib/ardour7"
    if [ ! -x "$scanner" ]; then
        # Unpacked beside the final folder and moved into place, so that a scan running at
        # the same time never sees half a package.
        download="$(mktemp -d "$cache.download.XXXXXX" 2>/dev/null || { mkdir -p "$cache" && mktemp -d "$cache.download.XXXXXX"; })"
        if ! (cd "$download" && apt-get download ardour) >"$download/download.log" 2>&1; then
            echo "SKIPPED: the ardour package could not be downloaded:"
            cat "$download/download.log"
            rm -rf "$download"
            exit 77
        fi
        dpkg -x "$download"/ardour_*.deb "$download/root" || { echo "cannot unpack the ardour package"; exit 1; }
        mkdir -p "$cache"
        mv -T "$download/root" "$unpacked" 2>/dev/null || true
        rm -rf "$download"
        [ -x "$scanner" ] || { echo "no $scannerName in the ardour package"; exit 1; }
    fi
fi

# The scanner writes its cache and the plug-in its files under HOME and the XDG folders: all
# of them inside a folder of this run. The module must be older than the scanner's cache.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/plugins"
cp -r "$module" "$work/plugins/"
copy="$work/plugins/$(basename "$module")"
find "$copy" -exec touch -d '2 days ago' {} +

# A sanitized plug-in brings its runtime along when it is loaded. (Preloading the runtime
# into the scanner instead makes it start inside a locale call of the scanner's libraries,
# which leaves the locale lock broken and hangs the scanner.)
output="$(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$work/machine" \
    ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 LD_LIBRARY_PATH="$libraries" \
    timeout 300 "$scanner" -f -v "$copy" 2>&1)"
status=$?
echo "$output" | grep -E '^\[|Info |runtime error|ERROR' | head -40
echo "scanner exit status: $status"

# Scanning is a session without user action: the plug-in leaves the user's and the machine's
# data folders as it found them (the scanner keeps its own cache elsewhere).
written="$(find "$work/home/.local/share" "$work/machine" "$work/home/Desktop" -mindepth 1 2>/dev/null | head -5)"
if [ -n "$written" ]; then
    echo "FAILED: scanning wrote files:"
    echo "$written"
    exit 1
fi

for pattern in "$@"; do
    if ! echo "$output" | grep -qE -- "$pattern"; then
        echo "FAILED: the scanner's output lacks: $pattern"
        exit 1
    fi
done
echo "PASSED: the scanner lists the product"
exit 0
