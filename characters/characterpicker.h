#pragma once

#include "characterlist.h"

#include <QDialog>

class Prompter;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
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

    // Writes the whole list to chars.ini. False when the file could not be
    // written (the user has been told).
    bool SaveCharacterList();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupControls();
    void loadList();
    void lstNamesClick();
    void txtNameEnter();
    void cmdOKClick();
    void cmdCloseClick();
    // Asks to keep the names added in this opening; false when they could not
    // be saved and the dialog should stay open.
    bool offerToSave();
    void insertName();

    RichTextBox *m_editor;
    Style m_style;
    Prompter *m_prompter;
    CharacterList m_list;
    bool listChanged = false;
    // OK has put the name into the post in this opening.
    bool m_inserted = false;
    // Set while an entry is being added, so the list's own selection updates
    // do not overwrite the name box.
    bool m_adding = false;
    // The entry last selected; the list's selection comes back to it when the
    // user clears it.
    QListWidgetItem *m_selectedItem = nullptr;

    QLineEdit *txtName;
    QListWidget *lstNames;
    QPushButton *cmdOK;
    QPushButton *cmdClose;
};
