#!/usr/bin/env bash
# End to end under a window manager (openbox), as on a desktop: the windows'
# frames are on screen, and the disk wait of Pack and Go can be left.
# Usage: e2e_desktop.sh PATH-TO-QUORVANE
set -euo pipefail
export QV_E2E_SCREEN=1366x768x24
. "$(dirname "$0")/lib.sh"

# outer_geometry WINDOW: "X Y WIDTH HEIGHT" of the window with its frame,
# from the frame extents the window manager sets on it.
outer_geometry() {
    perl -MX11::Protocol -e '
        my $x = X11::Protocol->new();
        my $win = $ARGV[0];
        my ($value) = $x->GetProperty($win, $x->atom("_NET_FRAME_EXTENTS"), "AnyPropertyType", 0, 4, 0);
        exit 1 unless defined $value && length($value) == 16;
        my ($l, $r, $t, $b) = unpack("L4", $value);
        my (undef, undef, $cx, $cy) = $x->TranslateCoordinates($win, $x->root, 0, 0);
        my %g = $x->GetGeometry($win);
        printf "%d %d %d %d\n", $cx - $l, $cy - $t, $g{width} + $l + $r, $g{height} + $t + $b;' "$1"
}

is_inside() {
    local x y w h
    read -r x y w h < <(outer_geometry "$1") || return 1
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$2" ] && [ $((y + h)) -le "$3" ]
}

# expect_whole_on_screen WINDOW WIDTH HEIGHT: the frame comes to lie inside the
# screen (the program may correct the place once the frame is known).
expect_whole_on_screen() {
    wait_until_quiet is_inside "$@" \
        || fail "window $1 stands at $(outer_geometry "$1" || echo 'no frame'), not inside ${2}x$3"
}

# wait_until_quiet COMMAND...: like wait_until, but returns 1 on time-out.
wait_until_quiet() {
    local deadline=$((SECONDS + TIMEOUT))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

wm_running() {
    perl -MX11::Protocol -e '
        my $x = X11::Protocol->new();
        my ($value) = $x->GetProperty($x->root, $x->atom("_NET_SUPPORTING_WM_CHECK"), "AnyPropertyType", 0, 1, 0);
        exit(defined $value && length($value) == 4 ? 0 : 1);'
}

step "openbox manages the screen"
openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
trap 'kill "$WM_PID" 2>/dev/null || true; cleanup' EXIT
wait_until "openbox" wm_running

step "the composer's frame is at the top-left corner, with the outer size it always had"
# A drive A: folder without a disk in it.
export QUORVANE_DRIVE_A="$WORK/floppy"
start_app
outer_is() {
    [ "$(outer_geometry "$1")" = "$2" ]
}
if ! wait_until_quiet outer_is "$WINDOW" "0 0 416 409"; then
    fail "the composer stands at $(outer_geometry "$WINDOW" || echo 'no frame'), expected 0 0 416 409"
fi

open_picker() {
    xdotool mousemove --sync --window "$WINDOW" 44 200 click 3
    wait_for_window picker "^Select Character\$"
}
close_picker() {
    press Escape
    wait_until "the picker to close" bash -c "! xdotool search --onlyvisible --name '^Select Character\$'"
}

step "the character picker opens with its frame on screen"
open_picker
expect_whole_on_screen "$picker" 1366 768

step "moved off screen by the window manager just after it showed, it is fitted again"
xdotool windowmove "$picker" 1300 -100
sleep 1
expect_whole_on_screen "$picker" 1366 768

step "moved with its caption above the screen later, it is fitted again"
sleep 4
xdotool windowmove "$picker" 300 -150
sleep 1
expect_whole_on_screen "$picker" 1366 768
close_picker

step "opened a second time, the picker is whole on screen again"
open_picker
expect_whole_on_screen "$picker" 1366 768
close_picker

step "Pack and Go with no disk: Esc in the disk wait ends it, nothing changed"
click_in "$WINDOW" 120 6
wait_for_window notes "^Notes and Character Tracking\$"
expect_whole_on_screen "$notes" 1366 768
wait_until "the note store" test -s "$QUORVANE_HOME/notes.ini"
cp -a "$QUORVANE_HOME" "$WORK/before"
click_in "$notes" 96 12     # Pack: its popup opens
press Down
press Return                # Pack and Go
wait_for_window confirm "^Pack and Go!\$"
press alt+y
wait_for_window insert "^Insert Disk\$"
expect_whole_on_screen "$insert" 1366 768
press Escape
wait_until "the disk wait to end" bash -c "! xdotool search --onlyvisible --name '^Insert Disk\$'"
# Closing the notes window only works once no modal box is left.
WINDOW_NOTES=$notes close_notes
diff -r "$WORK/before" "$QUORVANE_HOME" >&2 || fail "the note store changed"
[ ! -e "$QUORVANE_DRIVE_A" ] || fail "the drive folder was created"

step "closing the composer ends the program"
close_window
expect_exit

step "at twice the scale the composer and the notes window still open whole on screen"
QT_SCALE_FACTOR=2 start_app
expect_whole_on_screen "$WINDOW" 1366 768
click_in "$WINDOW" 240 12   # Notes, in the screen's pixels
wait_for_window notes "^Notes and Character Tracking\$"
expect_whole_on_screen "$notes" 1366 768
close_window
expect_exit

echo "e2e_desktop: all steps passed"
