/*
 * A tool button that reports each mouse press and release as mouseDown and mouseUp, each with a
 * numeric button code and a modifier mask. It rebuilds its icon from a palette-driven picture
 * function: setPicture stores the function and runs it once, and changeEvent runs it again on each
 * palette change. paintEvent passes every button that is not both checkable and checked to
 * QToolButton, and draws a checked toggle by hand on the colour from downGround.
 */
#include "picturebutton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <qdrawutil.h>

namespace {

// Left, right and middle give 1, 2 and 4; any other button, such as a back or forward button,
// still emits, with code 0.
int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

int shiftMask(Qt::KeyboardModifiers modifiers)
{
    // The bits add up, so Ctrl+Alt gives 2|4 = 6; Meta is not counted.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
           | (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace

PictureButton::PictureButton(QWidget *parent)
    : QToolButton(parent)
{
}

void PictureButton::mousePressEvent(QMouseEvent *event)
{
    // Emitted before the base handler runs, so a toggle's checked state is still the old one when
    // listeners hear this.
    emit mouseDown(buttonCode(event->button()), shiftMask(event->modifiers()));
    QToolButton::mousePressEvent(event);
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    QToolButton::mouseReleaseEvent(event);
    emit mouseUp(buttonCode(event->button()), shiftMask(event->modifiers()));
}

void PictureButton::setPicture(Picture picture)
{
    m_picture = std::move(picture);
    // An empty function keeps whatever icon the button already has.
    if (m_picture)
        setIcon(m_picture(palette()));
}

void PictureButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_picture)
        setIcon(m_picture(palette()));
}

QColor PictureButton::downGround(const QPalette &palette)
{
    // Half way from the button's own colour to the highlight: plainly
    // different from an up button, yet the picture keeps its contrast.
    const QColor button = palette.color(QPalette::Button);
    const QColor highlight = palette.color(QPalette::Highlight);
    // Each channel is an integer average, so red 240 and 48 give 144.
    return QColor((button.red() + highlight.red()) / 2, (button.green() + highlight.green()) / 2,
                  (button.blue() + highlight.blue()) / 2);
}

void PictureButton::paintEvent(QPaintEvent *event)
{
    if (!isCheckable() || !isChecked()) {
        QToolButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, downGround(palette()));
    // The fill covers the whole rect first, and the sunken panel then draws its 2-pixel frame over
    // the edges.
    qDrawShadePanel(&p, r, palette(), true, 2);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Inset by 3 so the focus frame sits inside the 2-pixel shaded panel.
        focus.rect = r.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
    // Pressed in: the picture sits one pixel lower and to the right.
    const QPixmap picture = icon().pixmap(iconSize(), devicePixelRatio(), isEnabled() ? QIcon::Normal : QIcon::Disabled,
                                          QIcon::On);
    // The device-independent size is used because on a 2x screen a 64-pixel pixmap is 32 wide; a
    // 40-wide button then puts it at x = (40-32)/2 + 1 = 5.
    const QSize shown = picture.deviceIndependentSize().toSize();
    p.drawPixmap(QPoint((width() - shown.width()) / 2 + 1, (height() - shown.height()) / 2 + 1), picture);
}
