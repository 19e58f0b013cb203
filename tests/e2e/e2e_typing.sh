#!/usr/bin/env bash
# End to end: Enter and Backspace in formatted text, typed into the real program.
# Usage: e2e_typing.sh PATH-TO-QUORVANE
set -euo pipefail
. "$(dirname "$0")/lib.sh"

start_app
wait_until "QV.ini" test -f "$QUORVANE_HOME/QV.ini"
click 100 100

step "Title down: Enter first in an empty post"
click 44 200            # Title, left button
press Return
type_text "Name"
ctrl k
expect_clipboard '<B><FONT color="#0033FF"><br>\r\nName</B></FONT>'

step "Title down: a name, Enter twice, text keep bold and the title colour"
ctrl n                  # Clear gives the caret the text colour
# (alternate points: a pointer already in place keeps "mousemove --sync" waiting)
click 45 201            # Title up
click 44 200            # and down again: the title colour at the caret
type_text "Name"
press Return
press Return
type_text "text"
ctrl k
expect_clipboard '<B><FONT color="#0033FF">Name<br>\r\n<br>\r\ntext</B></FONT>'

step "Bullet down: Enter on an empty item makes an empty item"
click 45 201            # Title up again
ctrl n
ctrl u
type_text "A"
press Return
press Return
type_text "B"
ctrl k
expect_clipboard '<UL>\r\n<LI>A</LI>\r\n<LI></LI>\r\n<LI>B</LI>\r\n</UL>\r\n'

step "Bullet down: Backspace at the start of an item joins the lines"
ctrl n
type_text "A"
press Return
type_text "B"
press Home
press BackSpace
ctrl k
expect_clipboard '<UL>\r\n<LI>AB</LI>\r\n</UL>\r\n'

close_window
expect_exit
echo "e2e_typing: all steps passed"
