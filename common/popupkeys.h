#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;

// The keyboard's way to a widget's popup menu: the Menu key and Shift+F10
// call `open` with the point where the menu belongs - below the caret of a
// text pane, below the current entry of a list, below the widget otherwise.
class PopupKeys : public QObject
{
public:
    using Opener = std::function<void(const QPoint &globalPos)>;

    static void install(QWidget *widget, Opener open);
    static bool isPopupKey(int key, Qt::KeyboardModifiers modifiers);
    // Where a popup opened from the keyboard goes, in global coordinates.
    static QPoint anchor(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PopupKeys(QWidget *widget, Opener open);

    QWidget *m_widget;
    Opener m_open;
};
