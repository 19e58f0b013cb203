#pragma once

class QKeyEvent;
class QListWidget;

// What a single-selection list box does that QListWidget does not.
namespace ListBox {

// The user can move the selection but not clear it (a click below the entries,
// Ctrl+click or Ctrl+Space on the selected entry). Call when the selection has
// changed: if nothing is selected, `row` is selected again without a second
// round of selection signals. True when it put the row back.
bool keepSelection(QListWidget *list, int row);

// The first arrow key on a list with nothing selected selects the entry that
// has the focus, rather than moving past it (a list of one entry could never
// be chosen by keyboard otherwise). True when the key was used so.
bool selectCurrentOnArrow(QListWidget *list, const QKeyEvent *event);

} // namespace ListBox
