#pragma once

#include <QToolButton>

// A small picture button or toggle that also reports its mouse buttons
// (1 left, 2 right) and the shift mask (1 Shift, 2 Ctrl, 4 Alt). mouseUp comes
// after the button's own handling, so a toggle's value has already changed.
class PictureButton : public QToolButton
{
    Q_OBJECT

public:
    explicit PictureButton(QWidget *parent = nullptr);

signals:
    void mouseDown(int button, int shift);
    void mouseUp(int button, int shift);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
