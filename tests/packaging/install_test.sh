#!/usr/bin/env bash
# Installs the build into a temporary prefix, runs the installed binary (also
# after moving the prefix) and validates the desktop entry and AppStream file.
set -euo pipefail
build=$1 app_id=$2 built_binary=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
cd "$work/prefix"
window=$(find . -name libvolmira_window.so -path '*/volmira/*')
echo "installed: bin/volmira, ${window#./}"
for file in bin/volmira "$window" share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$app_id.svg; do
  [ -e "$file" ] || fail "$file is not installed"
done
for size in 16 32 48 64 128 256 512; do
  png=share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$png" ] || fail "$png is not installed"
  # Width and height are the big-endian words at offsets 16 and 20 of a PNG.
  dimensions=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dimensions" = "${size}x${size}" ] || fail "$png is $dimensions"
done

# A check from the installed binary reads the fixture as the build's binary does.
mkdir -p "$work/fixture/sub"
head -c 10000 /dev/zero > "$work/fixture/a"
printf 'x' > "$work/fixture/sub/b"
installed=$(bin/volmira --check "$work/fixture")
expected=$("$built_binary" --check "$work/fixture")
echo "installed --check: $installed"
[[ "$installed" =~ ^Scanned\ 4\ entries,\ [0-9]+\ allocated\ bytes,\ 0\ unreadable$ ]] || fail "unexpected check output"
[ "$installed" = "$expected" ] || fail "the build's binary printed: $expected"

# The window library is found relative to the executable after a move: without a
# display the window's own library answers, not the loader's failure.
mv "$work/prefix" "$work/moved"
set +e
window_answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/moved/bin/volmira")
status=$?
set -e
echo "moved prefix, no display: $window_answer"
[ $status -eq 1 ] && [[ "$window_answer" == "Volmira needs a display."* ]] || fail "window library not loaded from the moved prefix"
cd "$work/moved"

command -v desktop-file-validate > /dev/null || fail "desktop-file-validate not found (desktop-file-utils)"
command -v appstreamcli > /dev/null || fail "appstreamcli not found (appstream)"
desktop-file-validate share/applications/$app_id.desktop || fail "desktop-file-validate"
echo "desktop-file-validate: ok"
appstreamcli validate --no-net share/metainfo/$app_id.metainfo.xml || fail "appstreamcli validate"
echo "PASS"
