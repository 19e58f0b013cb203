#pragma once

#include <QDialog>

class Prompter;
class RichTextBox;

// The modal "Select Character" dialog. It writes the chosen name straight into
// the composer's editor pane.
class CharacterPicker : public QDialog
{
    Q_OBJECT

public:
    // What the name line and the insertion point after it are given.
    struct Style {
        bool bold = false;        // the composer's Bold toggle
        bool italic = false;      // the composer's Italic toggle
        quint32 titleColour = 0;  // 0x00BBGGRR
        quint32 textColour = 0;
    };

    CharacterPicker(RichTextBox *editor, const Style &style, Prompter *prompter,
                    QWidget *owner = nullptr);
};
