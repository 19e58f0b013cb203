#pragma once

#include <QPushButton>

// A text button whose caption always fits its fixed size: when the style's
// margins leave too little room, the caption's font is made smaller.
class CaptionButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    // The size the style needs for the caption in `font`.
    QSize neededSize(const QFont &font) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitCaption();
    bool m_fitting = false;
};
