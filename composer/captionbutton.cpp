/*
 * Shrinks a push button's caption font until the style's size for the caption fits inside the
 * button. Resize and style-change events call fitCaption, which measures each candidate font
 * through neededSize.
 */
#include "captionbutton.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QStyleOptionButton>

QSize CaptionButton::neededSize(const QFont &font) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFontMetrics metrics(font);
    const QSize text = metrics.size(Qt::TextShowMnemonic, option.text);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
}

void CaptionButton::fitCaption()
{
    // The setFont call below can raise style and resize events that lead back here. The flag,
    // reset on return by the rollback guard, stops that recursion.
    if (m_fitting)
        return;
    QScopedValueRollback guard(m_fitting, true);
    // Start from the font the button would have by itself.
    QFont font = QApplication::font(this);
    // A font given in pixels reports a point size of -1, so 9 points is the starting size in that
    // case.
    qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    font.setPointSizeF(points);
    // The font shrinks in half-point steps and stops at 5: a button too small even at 5 points
    // keeps 5, and its caption still overflows.
    while (points > 5 && (neededSize(font).width() > width() || neededSize(font).height() > height())) {
        points -= 0.5;
        font.setPointSizeF(points);
    }
    if (font != this->font())
        setFont(font);
}

void CaptionButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    fitCaption();
}

void CaptionButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        fitCaption();
}
