#!/usr/bin/env bash
# A user install as the README gives it, into a home of its own: `cmake --install <build>
# --prefix ~/.local --component user` with HOME at that home and no XDG variable set. The test
# host then loads the installed VST 3 bundle from ~/.vst3 in the same environment and draws
# the editor headless: it must find its real skin where the install put it
# (~/.local/share/nolt/Quorivane) and never show the installation-problem screen. The factory
# presets lie beside the skin, and nothing is installed into the user's own preset folder
# (~/.local/share/Audio/Presets), where the user's saves go.
#
# usage: user_install.sh <build folder> <vst3host program>
set -u
build="$1"
host="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home"
user=(env -u XDG_DATA_HOME -u XDG_DATA_DIRS -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home")
fail() {
    echo "FAILED: $1"
    tail -n 40 "$work/plugin.log" 2>/dev/null
    exit 1
}

"${user[@]}" cmake --install "$build" --prefix "$home/.local" --component user >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install --component user"; }
bundle="$home/.vst3/Quorivane.vst3"
[ -f "$bundle/Contents/x86_64-linux/Quorivane.so" ] || fail "no VST 3 bundle in ~/.vst3"
[ -f "$home/.local/share/nolt/Quorivane/Scripts/Quorivane.txt" ] || fail "no skin in ~/.local/share"
diff -r "$(dirname "$0")/../../resources/Presets/Factory" "$home/.local/share/nolt/Quorivane/Presets/Factory" \
    >/dev/null || fail "the factory presets are not beside the skin as in the repository"
[ ! -e "$home/.local/share/Audio" ] || fail "the install wrote into the user's own preset folder"

"${user[@]}" "$host" --plugin "$bundle" --snapshot "$work/editor" >"$work/summary.txt" 2>"$work/plugin.log" ||
    fail "the test host could not draw the editor"
# The bundle carries no skin of its own: a product skin drawn is the one in ~/.local/share.
[ ! -e "$bundle/Contents/Resources/Scripts/Quorivane.txt" ] || fail "the bundle carries a skin of its own"
if grep -q "Installation Issue" "$work/plugin.log"; then fail "the installation-problem screen"; fi
# The preset browser found the factory presets as the machine's ("Local").
if grep -q "createDomainFolder failed" "$work/plugin.log"; then fail "no folder of the factory presets"; fi
# The product's skin is 1200 x 600; the installation-problem screen is 600 x 400.
grep -q "size: *1200 x 600" "$work/summary.txt" || { cat "$work/summary.txt"; fail "not the product's skin"; }
echo "the editor opened with the skin of the user install"
