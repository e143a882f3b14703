#!/usr/bin/env bash
# The plug-in library exports the entries of every plug-in interface and nothing else, and
# lies in the VST 3 bundle layout.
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
[ $status -eq 0 ] && echo "PASSED: exports are" $exported
exit $status
