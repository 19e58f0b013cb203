#!/usr/bin/env bash
# An installed copy: the tree under a temporary DESTDIR, its desktop entry and
# AppStream data validated, both binaries' --help and --version, and the data
# kept in the user's folder, never beside the binary.
# Usage: install.sh BUILD-DIR
set -euo pipefail

BUILD=${1:?usage: install.sh BUILD-DIR}
ID=org.quorvane.Quorvane
WORK=$(mktemp -d)
RO=""
cleanup() {
    [ -n "$RO" ] && umount "$RO" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix /usr >/dev/null
PREFIX="$WORK/root/usr"

echo "-- the installed tree"
for f in bin/quorvane bin/quorvane-convert \
    share/applications/$ID.desktop share/metainfo/$ID.metainfo.xml \
    share/icons/hicolor/scalable/apps/$ID.svg \
    share/icons/hicolor/48x48/apps/$ID.png share/icons/hicolor/128x128/apps/$ID.png \
    share/icons/hicolor/256x256/apps/$ID.png \
    share/man/man1/quorvane.1.gz share/man/man1/quorvane-convert.1.gz \
    share/doc/quorvane/copyright share/doc/quorvane/changelog.Debian.gz; do
    [ -s "$PREFIX/$f" ] || fail "$f is not installed"
done
[ -x "$PREFIX/bin/quorvane" ] && [ -x "$PREFIX/bin/quorvane-convert" ] || fail "binaries not executable"
for size in 48 128 256; do
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$ID.png"
    width=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
    height=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
    [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "the ${size}px icon is ${width}x${height}"
done

echo "-- validators"
desktop-file-validate "$PREFIX/share/applications/$ID.desktop"
appstreamcli validate --no-net "$PREFIX/share/metainfo/$ID.metainfo.xml"
grep -q "^Icon=$ID\$" "$PREFIX/share/applications/$ID.desktop" || fail "the desktop entry names another icon"
grep -q "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$PREFIX/share/metainfo/$ID.metainfo.xml" \
    || fail "the AppStream data launches another desktop entry"
for page in quorvane quorvane-convert; do
    command -v man >/dev/null || break
    MANWIDTH=80 man -l "$PREFIX/share/man/man1/$page.1.gz" 2>&1 >/dev/null | grep . && fail "$page.1 has warnings"
    true
done

echo "-- --help, --version and an unknown option, with no display"
for exe in quorvane quorvane-convert; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/$exe" --version) || fail "$exe --version failed"
    [ "$out" = "$exe 0.5" ] || fail "$exe --version printed '$out'"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/$exe" --help | grep -q "Usage:" \
        || fail "$exe --help printed no usage"
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/$exe" --no-such-option \
        >"$WORK/out" 2>"$WORK/err" || status=$?
    [ "$status" -eq 1 ] || fail "$exe with an unknown option exited with $status"
    grep -q "Usage:" "$WORK/err" || fail "$exe printed no usage to standard error"
    [ -s "$WORK/out" ] && fail "$exe wrote to standard output on a mistake"
    true
done

# start_installed HOME: the installed program, started and ended at once.
start_installed() {
    mkdir -p "$1"
    env -u QUORVANE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$1" \
        QT_QPA_PLATFORM=offscreen QUORVANE_QUIT_AFTER_SHOW=1 "$PREFIX/bin/quorvane" \
        || fail "the installed program failed to start"
}

expect_user_data() {
    [ -s "$1/.local/share/Quorvane/QV.ini" ] || fail "no QV.ini in the user's data folder"
    [ "$(ls "$PREFIX/bin")" = "$(printf 'quorvane\nquorvane-convert')" ] \
        || fail "files were written beside the binary: $(ls "$PREFIX/bin" | tr '\n' ' ')"
}

echo "-- an installed copy keeps its data in the user's folder"
start_installed "$WORK/home1"
expect_user_data "$WORK/home1"

if [ "$(id -u)" -eq 0 ]; then
    echo "-- the same from a read-only prefix"
    RO="$WORK/ro"
    mkdir -p "$RO"
    mount --bind "$WORK/root" "$RO"
    mount -o remount,bind,ro "$RO"
    PREFIX="$RO/usr"
    start_installed "$WORK/home2"
    expect_user_data "$WORK/home2"
else
    echo "-- skipped the read-only prefix: bind mounts need root"
fi

echo "install: all checks passed"
