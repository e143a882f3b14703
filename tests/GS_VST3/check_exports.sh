#!/usr/bin/env bash
# The plug-in library exports the entries of every plug-in interface and nothing else, lies in
# the VST 3 bundle layout, and carries its own SQLite: no SQLite function is taken from the
# host's process.
#
# usage: check_exports.sh <library>
set -u
library="$1"
case "$library" in
    */Quorivane.vst3/Contents/x86_64-linux/Quorivane.so) ;;
    *) echo "FAILED: not in the bundle layout: $library"; exit 1 ;;
esac

allowed=" GlimmersetAUEntry GlimmersetAUFactory GlimmersetMDEntry GlimmersetMDFactory VSTPluginMain VSTPluginMain12001 GetPluginFactory bundleEntry bundleExit ModuleEntry ModuleExit "
required="GetPluginFactory ModuleEntry ModuleExit bundleEntry bundleExit"
exported="$(nm -D --defined-only --format=posix "$library" | awk '{print $1}')" || { echo "FAILED: nm"; exit 1; }

status=0
for symbol in $exported; do
    case "$allowed" in
        *" $symbol "*) ;;
        *) echo "FAILED: exported but not an entry: $symbol"; status=1 ;;
    esac
done
for symbol in $required; do
    if ! echo "$exported" | grep -qx "$symbol"; then
        echo "FAILED: missing entry: $symbol"
        status=1
    fi
done
shared_sqlite="$(nm -D --undefined-only --format=posix "$library" | awk '{print $1}' | grep '^sqlite3_')"
if [ -n "$shared_sqlite" ]; then
    echo "FAILED: SQLite taken from outside:" $shared_sqlite
    status=1
fi
[ $status -eq 0 ] && echo "PASSED: exports are" $exported
exit $status
