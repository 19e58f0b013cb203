#pragma once

#include <QToolButton>

#include <functional>

// A small picture button or toggle that also reports its mouse buttons
// (1 left, 2 right) and the shift mask (1 Shift, 2 Ctrl, 4 Alt). mouseUp comes
// after the button's own handling, so a toggle's value has already changed.
// A toggle that is down is drawn sunken on the palette's highlight, so its
// state shows at a glance in light and dark themes alike.
class PictureButton : public QToolButton
{
    Q_OBJECT

public:
    using Picture = std::function<QIcon(const QPalette &)>;

    explicit PictureButton(QWidget *parent = nullptr);

    // The picture is drawn for the button's palette, and again whenever the
    // palette changes.
    void setPicture(Picture picture);
    // The ground of a toggle that is down.
    static QColor downGround(const QPalette &palette);

signals:
    void mouseDown(int button, int shift);
    void mouseUp(int button, int shift);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Picture m_picture;
};
