#pragma once

#include <QTextBrowser>
#include <QWidget>

// Shows the markup as a forum page would: a modeless, always-on-top window
// whose title gives the markup's length in characters.
class PreviewWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewWindow(QWidget *parent = nullptr);

    QTextBrowser *browser() const { return m_browser; }

public slots:
    void setMarkup(const QString &markup);

private:
    QTextBrowser *m_browser;
};
