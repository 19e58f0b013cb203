/*
 * An event filter on one widget that turns the popup keys into a call to the opener at a
 * keyboard-chosen anchor. It also swallows the keyboard context-menu event that would follow, so
 * only one menu opens.
 */
#include "popupkeys.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTextEdit>
#include <QWidget>

// Parented to the widget, so the filter is deleted along with it.
PopupKeys::PopupKeys(QWidget *widget, Opener open)
    : QObject(widget)
    , m_widget(widget)
    , m_open(std::move(open))
{
    widget->installEventFilter(this);
}

void PopupKeys::install(QWidget *widget, Opener open)
{
    new PopupKeys(widget, std::move(open));
}

bool PopupKeys::isPopupKey(int key, Qt::KeyboardModifiers modifiers)
{
    // A key pressed on the numeric keypad counts the same as the main one.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    return (key == Qt::Key_Menu && mods == Qt::NoModifier) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

QPoint PopupKeys::anchor(const QWidget *widget)
{
    if (const auto *text = qobject_cast<const QTextEdit *>(widget)) {
        const QRect caret = text->cursorRect();
        const QRect shown = text->viewport()->rect();
        // The point just below the caret is used while it is inside the viewport; otherwise the
        // menu goes to the viewport's centre.
        const QPoint below(caret.left(), caret.bottom() + 1);
        if (shown.contains(below))
            return text->viewport()->mapToGlobal(below);
        return text->viewport()->mapToGlobal(shown.center());
    }
    if (const auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        const QRect item = view->visualRect(view->currentIndex());
        // An invalid or scrolled-off current item falls back to the viewport centre.
        if (item.isValid() && view->viewport()->rect().intersects(item))
            return view->viewport()->mapToGlobal(item.bottomLeft());
        return view->viewport()->mapToGlobal(view->viewport()->rect().center());
    }
    // The widget's bottom-left corner, for widgets that are neither text panes nor item views.
    return widget->mapToGlobal(QPoint(0, widget->height()));
}

bool PopupKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (isPopupKey(key->key(), key->modifiers())) {
                m_open(anchor(m_widget));
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu
                   && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            // The key press was taken above; a second menu must not follow.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
