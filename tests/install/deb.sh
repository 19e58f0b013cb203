#!/usr/bin/env bash
# The Debian package for real: build it with cpack, install it with apt, check
# the menu entry, the icon and that the program starts, then remove it and
# check that nothing is left. Changes the machine, so ./test runs it only as
# root, and only when no other copy of the package is installed.
# Usage: deb.sh BUILD-DIR
set -euo pipefail

BUILD=$(cd "${1:?usage: deb.sh BUILD-DIR}" && pwd)
ID=org.quorvane.Quorvane
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "$(id -u)" -ne 0 ]; then
    echo "deb: skipped, installing a package needs root"
    exit 0
fi
if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -q "install ok installed"; then
    echo "deb: skipped, a quorvane package is already installed on this machine"
    exit 0
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"; dpkg-query -W quorvane >/dev/null 2>&1 && apt-get remove -y -qq quorvane >/dev/null 2>&1; true' EXIT

echo "-- cpack -G DEB"
(cd "$BUILD" && cpack -G DEB -B "$WORK" >/dev/null) || fail "cpack failed"
DEB=$(ls "$WORK"/quorvane_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$DEB" ] || fail "no .deb was made"
depends=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $depends"
case "$depends" in *libqt6widgets6*) ;; *) fail "the package does not depend on Qt's widgets library" ;; esac
recommends=$(dpkg-deb -f "$DEB" Recommends)
[ "$recommends" = "hunspell-en-us | hunspell-dictionary" ] || fail "the package recommends '$recommends', not a dictionary"

echo "-- lintian"
lintian --allow-root --tag-display-limit 0 "$DEB" >"$WORK/lintian.txt" 2>&1 || true
cat "$WORK/lintian.txt"
! grep -q '^E: ' "$WORK/lintian.txt" || fail "lintian reports errors"

echo "-- apt install ./$(basename "$DEB")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$DEB" >/dev/null || fail "apt could not install the package"
for f in /usr/bin/quorvane /usr/bin/quorvane-convert /usr/share/applications/$ID.desktop \
    /usr/share/metainfo/$ID.metainfo.xml /usr/share/icons/hicolor/scalable/apps/$ID.svg \
    /usr/share/icons/hicolor/256x256/apps/$ID.png; do
    [ -e "$f" ] || fail "$f is not installed"
done
for f in /usr/share/man/man1/quorvane.1.gz /usr/share/man/man1/quorvane-convert.1.gz \
    /usr/share/doc/quorvane/copyright /usr/share/doc/quorvane/changelog.Debian.gz; do
    [ -s "$f" ] || fail "$f is not installed"
done
gzip -t /usr/share/doc/quorvane/changelog.Debian.gz || fail "the changelog is not gzipped"
# Each data file has one entry in the manual page's FILES.
for name in QV.ini quorvane.conf notes.ini chars.ini history/ drafts/ quorvane.lock notes.journal; do
    n=$(zcat /usr/share/man/man1/quorvane.1.gz | grep -cE "^\.IR? \"?$(printf '%s' "$name" | sed 's/\./\\./g')( |\"|$)" || true)
    [ "$n" = 1 ] || fail "quorvane(1) lists $name $n times"
done
desktop-file-validate /usr/share/applications/$ID.desktop
version=$(dpkg-deb -f "$DEB" Version)
[ "$(quorvane --version)" = "quorvane ${version%-*}" ] || fail "the installed program gives another version than $version"
zcat /usr/share/doc/quorvane/changelog.Debian.gz | head -n 1 | grep -qF "quorvane ($version)" \
    || fail "the changelog does not name version $version"

HOME_DIR="$WORK/home"
mkdir -p "$HOME_DIR"
env -u QUORVANE_HOME -u XDG_DATA_HOME HOME="$HOME_DIR" QT_QPA_PLATFORM=offscreen \
    QUORVANE_QUIT_AFTER_SHOW=1 quorvane 2>/dev/null || fail "the installed program failed to start"
[ -s "$HOME_DIR/.local/share/Quorvane/QV.ini" ] || fail "the installed program kept no data in the user's folder"
[ "$(ls /usr/bin/QV.ini 2>/dev/null)" = "" ] || fail "the installed program wrote beside its binary"

echo "-- apt remove quorvane"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quorvane >/dev/null || fail "apt could not remove the package"
for f in /usr/bin/quorvane /usr/share/applications/$ID.desktop /usr/share/icons/hicolor/scalable/apps/$ID.svg; do
    [ ! -e "$f" ] || fail "$f is left after removal"
done
echo "deb: built, installed, started and removed"
