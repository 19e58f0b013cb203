#pragma once

#include <QProxyStyle>

// Shows an ampersand that stands before a blank in a menu item's caption as
// itself ("Convert & Copy"), where Qt would take it for an access key and
// underline the blank.
class MenuStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;

    static QString shownText(const QString &caption);
};
