/*
 * Draws the composer's button pictures at run time on transparent pixmaps with QPainter. Lines and
 * letters take the palette's ButtonText colour through ink(), while the save and open pictures
 * fill with fixed colours. Each public function builds a new QIcon from one pixmap, so a caller
 * redraws by calling it again with the new palette. window() hands back the application's icon.
 */
#include "composericons.h"

#include "appicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ComposerIcons {

namespace {

QColor ink(const QPalette &palette)
{
    return palette.color(QPalette::ButtonText);
}

// The ground that makes `colour` stand out: black or white, whichever differs more.
QColor contrasting(const QColor &colour)
{
    // lightnessF runs from 0 to 1: above the midpoint (white is 1.0) the ground is black, and at
    // 0.5 or below it is white.
    return colour.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QPixmap blank(int size)
{
    // A new QPixmap holds undefined pixels; the transparent fill keeps everything outside the
    // drawing clear.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QFont letterFont(bool bold, bool italic)
{
    QFont font(QStringLiteral("Serif"));
    // A pixel size rather than points, so the letter stays 14 pixels tall on its 16-pixel square
    // whatever the screen's resolution.
    font.setPixelSize(14);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// A letter centred on a transparent square.
QIcon letter(QChar ch, const QColor &colour, bool bold, bool italic)
{
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setFont(letterFont(bold, italic));
    p.setPen(colour);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QString(ch));
    return QIcon(pixmap);
}

} // namespace

QColor titleInk()
{
    return QColor(0x00, 0x33, 0xFF);
}

QIcon bold(const QPalette &palette)
{
    return letter(QLatin1Char('B'), ink(palette), true, false);
}

QIcon title(const QPalette &)
{
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = letterFont(true, false);
    const QFontMetricsF metrics(font);
    const QString b = QStringLiteral("B");
    // This is the baseline origin. x centres the letter's advance, and y puts the middle of the
    // cap height at 8: with a cap height of 10, y is 13.
    const QPointF origin((16 - metrics.horizontalAdvance(b)) / 2, (16 + metrics.capHeight()) / 2);
    QPainterPath path;
    path.addText(origin, font, b);
    // A thin outline keeps the blue readable on a dark or highlighted ground.
    p.strokePath(path, QPen(contrasting(titleInk()), 1.5));
    // The fill comes after the stroke and covers the inner half of the 1.5-pixel outline, so only
    // the outer half shows.
    p.fillPath(path, titleInk());
    return QIcon(pixmap);
}

QIcon italic(const QPalette &palette)
{
    return letter(QLatin1Char('I'), ink(palette), true, true);
}

QIcon bullet(const QPalette &palette)
{
    QPixmap pixmap = blank(21);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 3; ++row) {
        // The rows sit at y 4, 10 and 16 on the 21-pixel square.
        const int y = 4 + row * 6;
        p.setPen(Qt::NoPen);
        p.setBrush(ink(palette));
        p.drawEllipse(QPointF(4, y + 0.5), 2, 2);
        p.setPen(QPen(ink(palette), 1.5));
        p.drawLine(QPointF(9, y + 0.5), QPointF(19, y + 0.5));
    }
    return QIcon(pixmap);
}

QIcon clear(const QPalette &palette)
{
    // An empty page with a folded corner: a new, blank post.
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    QPainterPath page;
    // Half-pixel coordinates put the one-pixel pen exactly on whole pixels, so the edges stay
    // sharp without antialiasing.
    page.moveTo(3.5, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(13.5, 5.5);
    page.lineTo(13.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.setPen(ink(palette));
    p.setBrush(contrasting(ink(palette)));
    p.drawPath(page);
    p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 5.5));
    p.drawLine(QPointF(9.5, 5.5), QPointF(13.5, 5.5));
    return QIcon(pixmap);
}

QIcon save(const QPalette &palette)
{
    // A floppy disk.
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setPen(ink(palette));
    p.setBrush(QColor(0x30, 0x50, 0x90));
    // With its one-pixel pen, drawRect(1, 1, 13, 13) covers pixels 1 to 14. The white shutter and
    // the grey label are drawn over that body.
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(0xD0, 0xD0, 0xD0));
    p.drawRect(3, 9, 9, 5);
    return QIcon(pixmap);
}

QIcon open(const QPalette &palette)
{
    // An open folder.
    QPixmap pixmap = blank(16);
    QPainter p(&pixmap);
    p.setPen(ink(palette));
    p.setBrush(QColor(0xE8, 0xC0, 0x40));
    p.drawRect(1, 4, 12, 10);
    p.drawRect(1, 2, 5, 2);
    p.setBrush(QColor(0xF8, 0xE0, 0x80));
    // The lighter, slanted front face is drawn over the back and tab drawn above.
    const QPointF front[] = {{3, 7}, {15, 7}, {13, 14}, {1, 14}};
    p.drawPolygon(front, 4);
    return QIcon(pixmap);
}

QIcon window()
{
    return AppIcon::icon();
}

} // namespace ComposerIcons
