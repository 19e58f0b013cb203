# Shared by the end-to-end scripts: a private X server, the program started in
# an empty QUORVANE_HOME, and helpers to type, click and check. Sourced.

APP=${1:?usage: $0 PATH-TO-QUORVANE}
TITLE="Quorvane text changer"
TIMEOUT=15 # seconds for any one wait

# Re-run under a virtual X display of our own (QV_E2E_SCREEN: its size).
if [ -z "${QV_E2E_DISPLAY:-}" ]; then
    # xvfb-run -a takes the first free number after -n, and scripts started
    # together would race for the same one: start the search at random.
    exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 ${QV_E2E_SCREEN:-1024x768x24}" \
        env QV_E2E_DISPLAY=1 bash "$0" "$@"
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

