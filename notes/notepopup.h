#pragma once

#include <QWidget>

class Prompter;
class RichTextBox;

// "Note Popup": a snapshot of one note file, taken when it opens. Nothing in
// it is ever saved.
class NotePopup : public QWidget
{
    Q_OBJECT

public:
    NotePopup(const QString &notePath, Prompter *prompter, QWidget *parent = nullptr);

    RichTextBox *editor() const { return m_rtbmain; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RichTextBox *m_rtbmain;
};
