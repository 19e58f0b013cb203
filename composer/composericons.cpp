#include "composericons.h"

#include "appicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ComposerIcons {

namespace {

// A letter centred on a transparent or filled square.
QIcon letter(QChar ch, const QColor &ink, const QColor &ground, bool bold, bool italic)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(ground);
    QPainter p(&pixmap);
    QFont font(QStringLiteral("Serif"));
    font.setPixelSize(14);
    font.setBold(bold);
    font.setItalic(italic);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QString(ch));
    return QIcon(pixmap);
}

QPixmap blank(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QIcon bold()
{
    return letter(QLatin1Char('B'), Qt::black, Qt::transparent, true, false);
}

QIcon title()
{
    return letter(QLatin1Char('B'), QColor(0x00, 0x33, 0xFF), Qt::lightGray, true, false);
}

QIcon italic()
{
    return letter(QLatin1Char('I'), Qt::black, Qt::transparent, false, true);
}

QIcon bullet()
{
    QPixmap pixmap = blank(21);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 3; ++row) {
        const int y = 4 + row * 6;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(4, y + 0.5), 2, 2);
        p.setPen(QPen(Qt::darkGray, 1.5));
        p.drawLine(QPointF(9, y + 0.5), QPointF(19, y + 0.5));
    }
    return QIcon(pixmap);
}

QIcon clear()
{
    // An empty page with a folded corner: a new, blank post.
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(13.5, 5.5);
    page.lineTo(13.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 5.5));
    p.drawLine(QPointF(9.5, 5.5), QPointF(13.5, 5.5));
    return QIcon(pixmap);
}

QIcon save()
{
    // A floppy disk.
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(QColor(0x30, 0x50, 0x90));
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(0xD0, 0xD0, 0xD0));
    p.drawRect(3, 9, 9, 5);
    return QIcon(pixmap);
}

QIcon open()
{
    // An open folder.
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(QColor(0xE8, 0xC0, 0x40));
    p.drawRect(1, 4, 12, 10);
    p.drawRect(1, 2, 5, 2);
    p.setBrush(QColor(0xF8, 0xE0, 0x80));
    const QPointF front[] = {{3, 7}, {15, 7}, {13, 14}, {1, 14}};
    p.drawPolygon(front, 4);
    return QIcon(pixmap);
}

QIcon window()
{
    return AppIcon::icon();
}

} // namespace ComposerIcons
