/*
 * A proxy style that draws and measures menu item captions with each "& " doubled, so an ampersand
 * before a space shows as written instead of being read as a shortcut marker.
 */
#include "menustyle.h"

#include <QStyleOptionMenuItem>

QString MenuStyle::shownText(const QString &caption)
{
    QString text = caption;
    text.replace(QLatin1String("& "), QLatin1String("&& "));
    return text;
}

void MenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const
{
    if (element == CE_MenuItem) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            // The given option is const, so a copy carries the changed text.
            QStyleOptionMenuItem shown(*item);
            shown.text = shownText(item->text);
            QProxyStyle::drawControl(element, &shown, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                  const QWidget *widget) const
{
    if (type == CT_MenuItem) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            QStyleOptionMenuItem shown(*item);
            // Measuring the same text that is drawn keeps the item's size matched to its caption.
            shown.text = shownText(item->text);
            return QProxyStyle::sizeFromContents(type, &shown, size, widget);
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}
