#pragma once

#include "markupformat.h"

#include <QTextBrowser>
#include <QWidget>

// Shows the markup as a forum page would: a modeless, always-on-top window
// whose title gives the markup's length in characters. It opens without
// taking the focus from the editor, and Esc closes it.
class PreviewWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewWindow(QWidget *parent = nullptr);

    QTextBrowser *browser() const { return m_browser; }

    // The original tags and BBCode are read into well-nested HTML first, as a
    // browser or a board would take them, so crossing tags cannot break a list.
    static QString nestedHtml(const QString &markup, MarkupFormat format);

public slots:
    void setMarkup(const QString &markup, MarkupFormat format = MarkupFormat::Original);

private:
    QTextBrowser *m_browser;
};
