/*
 * Registers a QAccessible factory that overrides the roles of two kinds of widget. A ButtonLabel
 * gets a Button interface whose press action posts a synthetic left click. A plain top-level or
 * tool window gets a Window interface whose children are only its visible, non-window, non-menu
 * child widgets. For every other widget the factory returns null, so Qt's default interface
 * applies; ButtonLabel's constructor runs install, which registers the factory once.
 */
#include "accessibleroles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

namespace {

// A top-level window of the program. Qt lists hidden child widgets too; a
// hidden helper control is none of the user's business.
class WindowAccessible : public QAccessibleWidget
{
public:
    explicit WindowAccessible(QWidget *window)
        : QAccessibleWidget(window, QAccessible::Window)
    {
    }

    // childCount, child and indexOfChild rebuild the same filtered list, so their indexes agree
    // while visibility does not change between calls.
    int childCount() const override { return int(shownChildren().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = shownChildren();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index))
                                                     : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // A child whose object is not in the filtered list gives -1 from indexOf.
        return int(shownChildren().indexOf(qobject_cast<QWidget *>(child->object())));
    }

private:
    QList<QWidget *> shownChildren() const
    {
        QList<QWidget *> children;
        for (QObject *object : widget()->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            // isVisibleTo(widget()) keeps a child that is hidden only because its window is
            // hidden; separate windows and menus are left out.
            if (child && !child->isWindow() && !qobject_cast<QMenu *>(child) && child->isVisibleTo(widget()))
                children.append(child);
        }
        return children;
    }
};

class ButtonAccessible : public QAccessibleWidget
{
public:
    explicit ButtonAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Button)
    {
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &action) override
    {
        // Any action other than press is ignored.
        if (action != pressAction())
            return;
        // Posted: what the click opens may be modal.
        const QPointF centre = QRectF(widget()->rect()).center();
        // A press and then a release at the centre, queued in that order and delivered after
        // doAction returns, so a modal dialog the click opens does not block this call; the
        // release reports no buttons held.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(widget(), new QMouseEvent(type, centre, widget()->mapToGlobal(centre),
                                                                  Qt::LeftButton,
                                                                  type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                   : Qt::NoButton,
                                                                  Qt::NoModifier));
    }
};

QAccessibleInterface *factory(const QString &key, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Qt asks the factory once for each class name in the object's hierarchy; answering only for
    // the most derived name answers once per object.
    if (!widget || key != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // Checked first, so even a top-level ButtonLabel is a button.
    if (qobject_cast<ButtonLabel *>(widget))
        return new ButtonAccessible(widget);
    // Dialogs, menus and Qt's own popups have their roles already.
    if (widget->isWindow() && !qobject_cast<QDialog *>(widget) && !qobject_cast<QMenu *>(widget)
        && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Tool))
        return new WindowAccessible(widget);
    return nullptr;
}

} // namespace

namespace AccessibleRoles {

void install()
{
    // Without the flag, each call would register the factory again.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

} // namespace AccessibleRoles

ButtonLabel::ButtonLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    AccessibleRoles::install();
}
