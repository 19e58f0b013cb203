#!/usr/bin/env bash
# End to end: the real program under a private X server, as a new user meets it.
# Usage: e2e.sh PATH-TO-QUORVANE
set -euo pipefail

APP=${1:?usage: e2e.sh PATH-TO-QUORVANE}
TITLE="Quorvane text changer"
TIMEOUT=15 # seconds for any one wait

# Re-run under a virtual X display of our own.
if [ -z "${QV_E2E_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" env QV_E2E_DISPLAY=1 bash "$0" "$@"
fi
# ctest runs the tests offscreen; this one needs the X server.
export QT_QPA_PLATFORM=xcb

WORK=$(mktemp -d)
export QUORVANE_HOME="$WORK/home"
mkdir -p "$QUORVANE_HOME"
APP_PID=""

cleanup() {
    if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
        kill "$APP_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

step() {
    echo "-- $*"
}

# wait_until DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + TIMEOUT))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
        sleep 0.05
    done
}

start_app() {
    "$APP" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    wait_until "the composer window" xdotool search --onlyvisible --name "^$TITLE\$"
    WINDOW=$(xdotool search --onlyvisible --name "^$TITLE\$" | head -n 1)
}

# expect_file PATH BYTES: the file holds exactly BYTES (printf escapes allowed).
expect_file() {
    printf "$2" >"$WORK/expected"
    cmp -s "$WORK/expected" "$1" || {
        echo "expected:" >&2; od -c "$WORK/expected" >&2
        echo "actual:" >&2; od -c "$1" >&2 || true
        fail "$1 differs"
    }
}

# click X Y: a left click at a point of the window (it sits at the screen's corner).
click() {
    xdotool mousemove --sync "$1" "$2" click 1
}

type_text() {
    xdotool type --delay 15 "$1"
}

# ctrl KEY: as a person types it, so that the key goes up while Ctrl is held.
ctrl() {
    xdotool keydown ctrl
    xdotool key "$1"
    xdotool keyup ctrl
}

press() {
    xdotool key "$1"
}

clipboard_is() {
    xclip -o -selection clipboard >"$WORK/clipboard" 2>/dev/null && cmp -s "$WORK/expected" "$WORK/clipboard"
}

# expect_clipboard BYTES: waits until the X clipboard holds exactly BYTES.
expect_clipboard() {
    printf "$1" >"$WORK/expected"
    local deadline=$((SECONDS + TIMEOUT))
    until clipboard_is; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "expected:" >&2; od -c "$WORK/expected" >&2
            echo "clipboard:" >&2; od -c "$WORK/clipboard" >&2 || true
            fail "clipboard differs"
        fi
        sleep 0.05
    done
}

right_click() {
    xdotool mousemove --sync "$1" "$2" click 3
}

# click_in WINDOW X Y: a left click at a point of another top-level window.
click_in() {
    xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}

# wait_for_window VARIABLE TITLE-PATTERN: waits for a visible window, keeps its id.
wait_for_window() {
    wait_until "the window $2" xdotool search --onlyvisible --name "$2"
    printf -v "$1" '%s' "$(xdotool search --onlyvisible --name "$2" | tail -n 1)"
}

# expect_note N TEXT: note N's text, as the program's own converter reads it.
expect_note() {
    printf "$2" >"$WORK/expected"
    "$(dirname "$APP")/quorvane-convert" --plain "$QUORVANE_HOME/note$1.rtf" >"$WORK/note" \
        || fail "note$1.rtf could not be read"
    cmp -s "$WORK/expected" "$WORK/note" || {
        echo "expected:" >&2; od -c "$WORK/expected" >&2
        echo "actual:" >&2; od -c "$WORK/note" >&2
        fail "note$1.rtf differs"
    }
}

close_notes() {
    WINDOW=$WINDOW_NOTES close_window
    wait_until "the notes window to close" bash -c "! xdotool search --onlyvisible --name '^Notes and Character Tracking\$'"
}

# close_window: the window manager's close request (WM_DELETE_WINDOW).
close_window() {
    perl -MX11::Protocol -e '
        my $x = X11::Protocol->new();
        my $win = $ARGV[0];
        my $event = $x->pack_event(name => "ClientMessage", window => $win,
            type => $x->atom("WM_PROTOCOLS"), format => 32,
            data => pack("L5", $x->atom("WM_DELETE_WINDOW"), 0, 0, 0, 0));
        $x->SendEvent($win, 0, 0, $event);
        $x->GetInputFocus();' "$WINDOW"
}

# expect_geometry X Y WIDTH HEIGHT: where the window stands (no window manager,
# so the outer size is the window's own).
expect_geometry() {
    local geometry
    geometry=$(xdotool getwindowgeometry "$WINDOW" | tr -s ' \n' ' ')
    case "$geometry" in
    *"Position: $1,$2 "*"Geometry: $3x$4"*) ;;
    *) fail "window geometry is '$geometry', expected $1,$2 $3x$4" ;;
    esac
}

app_ended() {
    ! kill -0 "$APP_PID" 2>/dev/null
}

expect_exit() {
    wait_until "the program to end" app_ended
    local status=0
    wait "$APP_PID" || status=$?
    APP_PID=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

DEFAULT_INI='[QV Prefs]\r\ntoCol=16724736\r\nmyCol=0\r\nCollapse=False\r\nClear=False\r\nAutosave=False\r\n'

step "first start: the window at the corner, the settings file created"
start_app
wait_until "QV.ini" test -f "$QUORVANE_HOME/QV.ini"
expect_file "$QUORVANE_HOME/QV.ini" "$DEFAULT_INI"
expect_geometry 0 0 416 409

step "type a post with a bold word and two bullet lines, then Ctrl+K"
click 100 100
type_text "Hello "
ctrl b
type_text "world"
ctrl b
press Return
ctrl u
type_text "one"
press Return
type_text "two"
ctrl k
expect_clipboard 'Hello <B>world</B><br>\r\n<UL>\r\n<LI>one</LI>\r\n<LI>two</LI>\r\n</UL>\r\n'

step "right-click the Title toggle, pick a new name, OK, save the list"
ctrl u      # Bullet up again
ctrl n      # a fresh post
right_click 44 200
wait_for_window picker "^Select Character\$"
type_text "Aelric"
press Return    # adds the name to the list
press Tab
press Tab
press Return    # OK, the focused button
wait_for_window prompt "^Save Entries\?\$"
press Return    # Yes
wait_until "chars.ini" test -s "$QUORVANE_HOME/chars.ini"
expect_file "$QUORVANE_HOME/chars.ini" 'Aelric\r\n'
type_text "says hi"
ctrl k
expect_clipboard '<B><FONT color="#0033FF">Aelric<br>\r\n</B></FONT>says hi'

step "the converted posts are kept; a stray Ctrl+N, then History restores the last one"
wait_until "the post history" test -n "$(ls "$QUORVANE_HOME/history" 2>/dev/null)"
[ "$(ls "$QUORVANE_HOME/history" | wc -l)" -eq 2 ] || fail "expected two kept posts"
ctrl n
ctrl k
expect_clipboard ''
right_click 100 100        # the editor's popup menu, opened on release
press Up                   # its last item, History...
press Return
wait_for_window history "^History\$"
press Down                 # from the newest entry (the empty post) to the one before
press Return               # Restore
ctrl k
expect_clipboard '<B><FONT color="#0033FF">Aelric<br>\r\n</B></FONT>says hi'

step "the Notes button opens the notes window; add a note and save it"
click 120 6
wait_for_window notes "^Notes and Character Tracking\$"
expect_file "$QUORVANE_HOME/notes.ini" '0\r\nFirst Note\r\n'
[ -s "$QUORVANE_HOME/note0.rtf" ] || fail "note0.rtf was not created"
click_in "$notes" 12 12    # Add
wait_for_window name "^Name\$"
type_text "Plot"
press Return
wait_until "the new note" test -s "$QUORVANE_HOME/note1.rtf"
expect_file "$QUORVANE_HOME/notes.ini" ' 1 \r\nFirst Note\r\nPlot\r\n'
expect_note 1 'Plot\r\nNew Note'
click_in "$notes" 300 200  # into the note's editor, after its text
press ctrl+End
type_text " twists"
click_in "$notes" 52 12    # Save
wait_for_window saved "^Saved\$"
press Return
expect_note 1 'Plot\r\nNew Note twists'
WINDOW_NOTES=$notes close_notes

step "closing the window ends the program"
close_window
expect_exit
expect_file "$QUORVANE_HOME/QV.ini" "$DEFAULT_INI"

echo "e2e: all steps passed"
