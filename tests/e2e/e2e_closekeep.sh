#!/usr/bin/env bash
# End to end: a post and a note's unsaved edits survive a normal close, with
# the note's question asked once, and are back at the next start without one.
# Usage: e2e_closekeep.sh PATH-TO-QUORVANE
set -euo pipefail
. "$(dirname "$0")/lib.sh"

step "a formatted post and unsaved edits of a note"
start_app
click 100 100
type_text "Kept "
ctrl b
type_text "whole"
ctrl b
click 120 6                # Notes
wait_for_window notes "^Notes and Character Tracking\$"
wait_until "the first note" test -s "$QUORVANE_HOME/note0.rtf"
before=$(md5sum <"$QUORVANE_HOME/note0.rtf")
click_in "$notes" 300 200  # into the note's editor
wait_for_focus "$notes"
press ctrl+End
type_text " unsaved"

step "closing the composer asks about the note once; No keeps the edits unsaved"
focus_window "$WINDOW"
close_window
wait_for_window question "^Warning\$"
press alt+n
wait_gone "$question"
expect_exit
if [ -n "$(xdotool search --onlyvisible --name '^Warning$' 2>/dev/null)" ]; then
    fail "the question was asked again"
fi
[ "$(md5sum <"$QUORVANE_HOME/note0.rtf")" = "$before" ] || fail "the note file changed without Save"

step "the next start asks nothing; the post and the note's edits are back"
start_app
wait_for_window notes "^Notes and Character Tracking\$"
sleep 1
for caption in '^Restore drafts$' '^Warning$'; do
    if xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1; then
        fail "a question ($caption) after a normal end"
    fi
done
focus_window "$WINDOW"
click 100 100
ctrl k
expect_clipboard 'Kept <B>whole</B>'

step "Save in the notes window writes the kept edits"
focus_window "$notes"
click_in "$notes" 52 12    # Save
wait_for_window saved "^Saved\$"
press Return
wait_gone "$saved"
expect_note 0 'This is the first Note that comes with v0.5 of the Quorvane text changer.\r\nYou may change it if you wish.  The note will not be overwritten in future revisions unsaved'

step "closing again with nothing pending asks nothing"
focus_window "$WINDOW"
close_window
expect_exit

echo "e2e_closekeep: all steps passed"
