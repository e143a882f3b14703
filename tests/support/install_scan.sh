#!/usr/bin/env bash
# Installs a build into a temporary prefix, checks that the factory presets came along, and lets
# Debian's ardour scanners load the installed copies: the VST 3 bundle and the VST 2 library where
# Linux hosts look for them.
#
# usage: install_scan.sh <build folder> <source folder>
set -u
build="$1"
source="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAILED: cmake --install"; exit 1; }
bundle="$prefix/lib/vst3/Quorivane.vst3"
vst2="$prefix/lib/vst/Quorivane.so"
[ -f "$bundle/Contents/x86_64-linux/Quorivane.so" ] || { echo "FAILED: no installed VST 3 bundle"; exit 1; }
[ -f "$vst2" ] || { echo "FAILED: no installed VST 2 plug-in"; exit 1; }
# The factory bank where the editor reads the machine's presets, file for file.
diff -r "$source/resources/Presets/Factory" "$prefix/share/Audio/Presets/nolt/Quorivane/Factory" >/dev/null ||
    { echo "FAILED: the installed factory presets differ from the repository's"; exit 1; }
bash "$source/tests/support/ardour_scan.sh" ardour-vst3-scanner "$bundle" "$build/ardour-scanner" \
    "Found Plugin: Quorivane" || exit $?
bash "$source/tests/support/ardour_scan.sh" ardour-vst-scanner "$vst2" "$build/ardour-scanner-vst2" \
    "Found Plugin: '.{4}' Quorivane$" || exit $?
