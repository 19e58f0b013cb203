/*
 * Helpers that keep a single-selection QListWidget from losing its selection, by mouse or
 * keyboard.
 */
#include "listbox.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QSignalBlocker>

namespace ListBox {

bool keepSelection(QListWidget *list, int row)
{
    if (!list->selectedItems().isEmpty() || row < 0 || row >= list->count())
        return false;
    // Blocked so the restore does not re-enter the caller's selection-changed handler.
    const QSignalBlocker quiet(list);
    list->setCurrentRow(row);
    return true;
}

bool selectCurrentOnArrow(QListWidget *list, const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;
    default:
        return false;
    }
    // Only plain arrows (keypad allowed) on an empty selection are taken; otherwise Qt moves as
    // usual.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !list->selectedItems().isEmpty())
        return false;
    const int row = list->currentRow() >= 0 ? list->currentRow() : 0;
    if (row >= list->count())
        return false;
    list->setCurrentRow(row);
    return true;
}

} // namespace ListBox
