# Shared by the end-to-end scripts: a private X server, the program started in
# an empty QUORVANE_HOME, and helpers to type, click and check. Sourced.

APP=${1:?usage: $0 PATH-TO-QUORVANE}
TITLE="Quorvane text changer"
TIMEOUT=15 # seconds for any one wait

# Re-run under a virtual X display of our own (QV_E2E_SCREEN: its size).
if [ -z "${QV_E2E_DISPLAY:-}" ]; then
    # xvfb-run -a takes the first free number after -n, and scripts started
    # together would race for the same one: start the search at random.
    # -noreset: by default the server resets when its last client goes (the
    # program killed), and a program started then cannot connect.
    exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-noreset -screen 0 ${QV_E2E_SCREEN:-1024x768x24}" \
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
    # KEEP_E2E=PREFIX keeps the program's log and data folder for a look.
    if [ -n "${KEEP_E2E:-}" ]; then cp -r "$WORK" "$KEEP_E2E.$$"; fi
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

# click X Y: a left click at a point of the composer window ($WINDOW), relative
# to the window wherever it stands (without a window manager, its screen corner).
click() {
    xdotool mousemove --sync --window "$WINDOW" "$1" "$2" click 1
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

# right_click X Y: a right click at a point of the composer window, as click.
right_click() {
    xdotool mousemove --sync --window "$WINDOW" "$1" "$2" click 3
}

# click_in WINDOW X Y: a left click at a point of another top-level window,
# relative to that window.
click_in() {
    xdotool mousemove --sync --window "$1" "$2" "$3" click 1
}

# right_click_in WINDOW X Y: a right click at a point of a top-level window.
right_click_in() {
    xdotool mousemove --sync --window "$1" "$2" "$3" click 3
}

# Keys go to the window that has the X keyboard focus at the moment they are
# sent, not to the one the program is about to show or activate: a key sent
# before a dialog has the focus reaches the window behind it (and Qt drops it
# there while the dialog is modal). So typing waits for the focus first.

# focused_window: the id of the window with the keyboard focus (1 or empty
# when the focus follows the pointer).
focused_window() {
    xdotool getwindowfocus -f 2>/dev/null || true
}

has_focus() {
    [ "$(focused_window)" = "$1" ]
}

# wait_for_focus WINDOW: waits until WINDOW has the keyboard focus.
wait_for_focus() {
    wait_until "the keyboard focus in window $1" has_focus "$1"
}

# focus_window WINDOW: gives WINDOW the keyboard focus, as a window manager
# does when a dialog closes (without one the focus falls to the root window,
# and keys then go wherever the pointer happens to be).
focus_window() {
    local deadline=$((SECONDS + TIMEOUT))
    until has_focus "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "window $1 did not take the keyboard focus"
        xdotool windowfocus "$1" 2>/dev/null || true
        sleep 0.05
    done
}

is_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

is_modal() {
    xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL
}

# wait_gone WINDOW...: waits until each WINDOW is closed (unmapped or destroyed).
wait_gone() {
    local w
    for w in "$@"; do
        wait_until "window $w to close" bash -c "! xwininfo -id '$w' 2>/dev/null | grep -q 'Map State: IsViewable'"
    done
}

# wait_for_window VARIABLE TITLE-PATTERN: waits for a visible window and keeps
# its id; a modal one (a dialog or message box) is also waited for until it has
# the keyboard focus, so that keys typed next reach it.
wait_for_window() {
    wait_until "the window $2" xdotool search --onlyvisible --name "$2"
    local id
    id=$(xdotool search --onlyvisible --name "$2" | tail -n 1)
    printf -v "$1" '%s' "$id"
    if is_modal "$id"; then
        wait_for_focus "$id"
    fi
}

# popup_windows: the program's mapped pop-up menus, one id a line (override-
# redirect windows that are not tooltips).
popup_windows() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && continue
        echo "$w"
    done
}

new_popup() {
    local w
    for w in $(popup_windows); do
        case " $1 " in *" $w "*) ;; *) echo "$w"; return 0 ;; esac
    done
    return 1
}

# open_menu VARIABLE COMMAND...: runs COMMAND (a click that opens a pop-up menu,
# or a key that opens a submenu) and waits until a menu that was not open
# before is mapped; keeps its id. Keys pressed afterwards go to the menu.
open_menu() {
    local var=$1
    shift
    local before
    before=$(popup_windows | tr '\n' ' ')
    "$@"
    wait_until "a pop-up menu" new_popup "$before"
    printf -v "$var" '%s' "$(new_popup "$before")"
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

# expect_rtf PATH MARKUP: PATH is an RTF file (not plain text, which the
# program's loader would also take) and its forum markup is exactly MARKUP
# (printf escapes allowed): bold, italic, colour and bullets survive only in RTF.
expect_rtf() {
    [ "$(head -c 6 "$1")" = '{\rtf1' ] || {
        echo "begins with:" >&2; head -c 40 "$1" | od -c >&2
        fail "$1 is not RTF"
    }
    printf "$2" >"$WORK/expected"
    "$(dirname "$APP")/quorvane-convert" "$1" >"$WORK/markup" || fail "$1 could not be read"
    cmp -s "$WORK/expected" "$WORK/markup" || {
        echo "expected:" >&2; od -c "$WORK/expected" >&2
        echo "actual:" >&2; od -c "$WORK/markup" >&2
        fail "$1 differs"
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
    # A sanitizer's report is in the program's output.
    [ "$status" -eq 0 ] || { tail -n 80 "$WORK/app.log" >&2; fail "the program ended with status $status"; }
}

