#pragma once

#include <QWidget>

class QPushButton;
class RichTextBox;

// The startup window: the editor pane, the output pane and Convert & Copy.
class ComposerWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ComposerWindow(QWidget *parent = nullptr);

    RichTextBox *editor() const { return m_rtbMain; }
    RichTextBox *output() const { return m_rtbConvert; }
    double titleColour() const { return m_toCol; }

public slots:
    void convertAndCopy();

private:
    RichTextBox *m_rtbMain;
    RichTextBox *m_rtbConvert;
    QPushButton *m_cmdConvert;
    double m_toCol = 16724736;
};
