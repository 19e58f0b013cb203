#!/usr/bin/env bash
# End to end: the real program under a private X server, as a new user meets it.
# Usage: e2e.sh PATH-TO-QUORVANE
set -euo pipefail
. "$(dirname "$0")/lib.sh"

DEFAULT_INI='[QV Prefs]\r\ntoCol=16724736\r\nmyCol=0\r\nCollapse=False\r\nClear=False\r\nAutosave=False\r\n'

step "first start: the window at the corner, the settings file created"
start_app
wait_until "QV.ini" test -f "$QUORVANE_HOME/QV.ini"
expect_file "$QUORVANE_HOME/QV.ini" "$DEFAULT_INI"
expect_geometry 0 0 416 409

step "type a post with a bold word and two bullet lines, then Ctrl+K"
click 100 100
wait_for_focus "$WINDOW"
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
wait_gone "$prompt" "$picker"
focus_window "$WINDOW"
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
open_menu editor_menu right_click 100 100 # the editor's popup menu, opened on release
press Up                   # its last item, History...
press Return
wait_for_window history "^History\$"
press Down                 # from the newest entry (the empty post) to the one before
press Return               # Restore
wait_gone "$history"
focus_window "$WINDOW"
ctrl k
expect_clipboard '<B><FONT color="#0033FF">Aelric<br>\r\n</B></FONT>says hi'

step "the Notes button opens the notes window; add a note and save it"
click 120 6
wait_for_window notes "^Notes and Character Tracking\$"
expect_file "$QUORVANE_HOME/notes.ini" '0\r\nFirst Note\r\n'
[ -s "$QUORVANE_HOME/note0.rtf" ] || fail "note0.rtf was not created"
[ "$(head -c 6 "$QUORVANE_HOME/note0.rtf")" = '{\rtf1' ] || fail "note0.rtf is not RTF"
click_in "$notes" 12 12    # Add
wait_for_window name "^Name\$"
type_text "Plot"
press Return
wait_gone "$name"
wait_until "the new note" test -s "$QUORVANE_HOME/note1.rtf"
expect_file "$QUORVANE_HOME/notes.ini" ' 1 \r\nFirst Note\r\nPlot\r\n'
expect_rtf "$QUORVANE_HOME/note1.rtf" 'Plot<br>\r\nNew Note'
click_in "$notes" 300 200  # into the note's editor, after its text
wait_for_focus "$notes"
press ctrl+End
type_text " twists"
click_in "$notes" 52 12    # Save
wait_for_window saved "^Saved\$"
press Return
wait_gone "$saved"
expect_note 1 'Plot\r\nNew Note twists'
expect_rtf "$QUORVANE_HOME/note1.rtf" 'Plot<br>\r\nNew Note twists'
WINDOW_NOTES=$notes close_notes

step "a note made elsewhere keeps its bold, italic, colour and bullets through an edit and Save"
cp "$(dirname "$0")/../data/notes/formatted-note.rtf" "$QUORVANE_HOME/note0.rtf"
click 120 6                # Notes, on the collapsed composer
wait_for_window notes "^Notes and Character Tracking\$"
click_in "$notes" 40 40    # the list's first entry: note 0
wait_for_focus "$notes"
click_in "$notes" 300 300  # into the note's editor
press ctrl+End
type_text " more"
click_in "$notes" 52 12    # Save
wait_for_window saved "^Saved\$"
press Return
wait_gone "$saved"
expect_rtf "$QUORVANE_HOME/note0.rtf" 'Plain <B>bold</B> <I>italic</I> <B><FONT color="#0033FF">Title</B></FONT> it\342\200\231s<br>\r\n<UL>\r\n<LI>first bullet</LI>\r\n<LI>second <I>bullet</I></LI>\r\n</UL>\r\nlast line more'
WINDOW_NOTES=$notes close_notes

step "closing the window ends the program"
close_window
expect_exit
expect_file "$QUORVANE_HOME/QV.ini" "$DEFAULT_INI"

echo "e2e: all steps passed"
