#!/usr/bin/env bash
# End to end: "quorvane FILE" opens the file in the composer, named in the
# title; a missing FILE gives a message naming it and an empty composer.
# Usage: e2e_openfile.sh PATH-TO-QUORVANE
set -euo pipefail
. "$(dirname "$0")/lib.sh"

# start_with FILE TITLE: the program with FILE, once its window shows TITLE.
start_with() {
    "$APP" "$1" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    wait_until "the composer window" xdotool search --onlyvisible --name "^$2\$"
    WINDOW=$(xdotool search --onlyvisible --name "^$2\$" | head -n 1)
}

step "An RTF file: its text, formatted, and its name in the title"
printf '{\\rtf1\\ansi plain {\\b bold}}' >"$WORK/post.rtf"
start_with "$WORK/post.rtf" "post.rtf - $TITLE"
click 100 100
ctrl k
expect_clipboard 'plain <B>bold</B>'
step "A change marks the title; Ctrl+S writes the file without a dialog"
press End
type_text " more"
wait_until "the changed mark" xdotool search --onlyvisible --name "^post.rtf\\* - $TITLE\$"
ctrl s
wait_until "the mark to go" xdotool search --onlyvisible --name "^post.rtf - $TITLE\$"
expect_rtf "$WORK/post.rtf" 'plain <B>bold more</B>'
close_window
expect_exit

# The message's text, which names the file, is checked in tst_editing.
step "A missing file: a message, then an empty composer"
# A fresh folder: the post the first run kept would come back otherwise.
export QUORVANE_HOME="$WORK/home2"
mkdir -p "$QUORVANE_HOME"
"$APP" "$WORK/missing.rtf" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for_window BOX '^Quorvane$'
press Return
wait_gone "$BOX"
WINDOW=$(xdotool search --onlyvisible --name "^$TITLE\$" | head -n 1)
[ -n "$WINDOW" ] || fail "no composer window titled '$TITLE'"
click 100 100
type_text "x"
ctrl k
expect_clipboard 'x'
close_window
expect_exit

step "Several files, as a file manager passes them: the first opens, a message names the rest"
"$APP" "$WORK/post.rtf" "$WORK/second.rtf" >"$WORK/app.log" 2>&1 &
APP_PID=$!
wait_for_window BOX '^Quorvane$'
press Return
wait_gone "$BOX"
wait_until "the first file in the composer" xdotool search --onlyvisible --name "^post.rtf - $TITLE\$"
WINDOW=$(xdotool search --onlyvisible --name "^post.rtf - $TITLE\$" | head -n 1)
close_window
expect_exit
echo "e2e_openfile: all steps passed"
