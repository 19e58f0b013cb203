#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Keeps windows whole on screen, whatever the screen's size and scale. Sizes
// and positions are outer ones: a window manager's frame is included.
namespace ScreenFit {

// The part of the window's screen that windows may use (panels left out).
QRect availableArea(const QWidget *window);

// Moves the window, frame included, inside the available area, and shrinks it
// only when it is larger than the area.
void fit(QWidget *window);

// From now on, every time the window is shown it is fitted, and fitted again
// once the window manager has put its frame around it (a busy machine may
// take seconds).
void keepOnScreen(QWidget *window);

// Puts the outer window at the top-left corner of the available area with the
// outer size `outer` (less when the area is smaller).
void placeAtCorner(QWidget *window, const QSize &outer);

// Where the outer top-left corner goes: frame-inclusive even before the
// window manager has said how large its frame is.
void moveFrameTo(QWidget *window, const QPoint &topLeft);

} // namespace ScreenFit
