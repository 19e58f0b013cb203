#!/usr/bin/env bash
# End to end: a post survives a SIGKILL as a draft, and a normal end; a second
# copy on the same folder leaves it alone.
# Usage: e2e_draft.sh PATH-TO-QUORVANE
set -euo pipefail
. "$(dirname "$0")/lib.sh"

DEFAULT_INI='[QV Prefs]\r\ntoCol=16724736\r\nmyCol=0\r\nCollapse=False\r\nClear=False\r\nAutosave=False\r\n'
DRAFT="$QUORVANE_HOME/drafts/post.rtf"
LOCK="$QUORVANE_HOME/quorvane.lock"

# Every file of the data folder with its checksum.
snapshot() {
    (cd "$QUORVANE_HOME" && find . -print0 | sort -z | xargs -0 -r sh -c \
        'for f; do if [ -f "$f" ]; then md5sum "$f"; else echo "$f"; fi; done' sh)
}

step "type a formatted post; a draft follows within seconds"
start_app
[ -f "$LOCK" ] || fail "no lock file while the program runs"
click 100 100
type_text "Hello "
ctrl b
type_text "world"
ctrl b
wait_until "the draft of the whole post" grep -q world "$DRAFT"

step "a second copy on the same folder says so and leaves without touching anything"
before=$(snapshot)
"$APP" >"$WORK/second.log" 2>&1 &
SECOND=$!
wait_until "the second copy's message" xdotool search --onlyvisible --pid "$SECOND" --name '^Quorvane$'
press Return
status=0
wait "$SECOND" || status=$?
[ "$status" -eq 1 ] || fail "the second copy ended with status $status, expected 1"
[ "$(snapshot)" = "$before" ] || fail "the second copy changed the data folder"
kill -0 "$APP_PID" || fail "the first copy did not survive the second"

step "SIGKILL; the next start takes the lock over and offers the draft; Yes restores it"
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
[ -f "$LOCK" ] || fail "the killed copy's lock file is gone"
[ -f "$DRAFT" ] || fail "the draft is gone"
start_app
wait_for_window offer "^Restore drafts\$"
press alt+y
wait_until "the question to close" bash -c "! xdotool search --onlyvisible --name '^Restore drafts\$'"
click 100 100
ctrl k
expect_clipboard 'Hello <B>world</B>'

step "closing normally keeps the post for the next start and removes the lock"
close_window
expect_exit
[ -f "$DRAFT" ] || fail "the post was not kept at a normal end"
[ ! -e "$LOCK" ] || fail "the lock file is still there after a normal end"
expect_file "$QUORVANE_HOME/QV.ini" "$DEFAULT_INI"

step "the next start asks nothing and has the post back"
start_app
sleep 1
if xdotool search --onlyvisible --name '^Restore drafts$' >/dev/null 2>&1; then
    fail "a question after a normal end"
fi
click 100 100
ctrl k
expect_clipboard 'Hello <B>world</B>'
close_window
expect_exit

echo "e2e_draft: all steps passed"
