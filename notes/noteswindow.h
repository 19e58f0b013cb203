#pragma once

#include "notestore.h"
#include "packandgo.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class NotePopup;
class Prompter;
class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTextDocument;
class RichTextBox;

// The single notes window "Notes and Character Tracking". It holds the store's
// state for the whole run; closing only hides it, and the next open() loads it
// again (index, list, current note, design font).
class NotesWindow : public QWidget
{
    Q_OBJECT

public:
    explicit NotesWindow(Prompter *prompter, QWidget *parent = nullptr);

    // The composer's Notes button: load the window if it is not loaded, show it.
    void open();
    // Before the program ends: ask about unsaved edits (Yes saves). The edits
    // stay in the editor whatever the answer, for the drafts to keep.
    void promptPendingChanges();
    // The program ends: the window goes without asking again.
    void endRun();

    bool isLoaded() const { return m_loaded; }
    bool textChanged() const { return m_textChanged; }
    const NoteStore &store() const { return m_store; }
    PackAndGo &packAndGo() { return m_packAndGo; }
    // The selected list entry, -1 for none.
    int listIndex() const;
    QList<NotePopup *> popups() const;

    // Shows note currentNote in the editor and its name in the title label.
    void LoadUp();

    RichTextBox *editor() const { return m_rtbMain; }
    // Unsaved edits kept from a run that did not end: loads the window (not
    // shown) on note `note`, which must still be named `name`, and puts `edits`
    // in its editor as unsaved edits, Save enabled. Nothing is written. False,
    // with the reason, when the note is not there or edits are pending.
    bool restoreEdits(int note, const QString &name, const QTextDocument &edits, QString *reason);

    // What the editor popup's "Paste markup" does: reads the clipboard's
    // markup into the editor it is given. Without it the item is disabled.
    void setPasteMarkup(std::function<void(RichTextBox *)> paste);

signals:
    // The current note has no unsaved edits any more: loaded, saved, or dropped
    // when the window closed.
    void editsSettled();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupControls();
    void setupListActions();
    void setupFontActions();
    void setupEditActions();
    void setupForumActions();
    void setupPackActions();

    void loadWindow();
    void fillList();
    // Completes or undoes what a crash interrupted, before the store is read.
    void finishInterrupted();
    // Before an operation that writes a journal: an earlier one still pending
    // is retried, and if it stays the user may abandon it. False to refuse.
    bool settlePendingJournal(const QString &operation);
    // Offers note files the index does not name as recovered notes.
    bool adoptUnnamedFiles();
    // After a failed operation: names and list read again from the files.
    void reloadNames();
    void unloadWindow();
    void createStore();
    // False when the user chose to save and the save failed.
    bool pendingChangesPrompt();
    bool save();
    void add();
    void renameNote();
    void deleteNote();
    void openPopup();
    void setEditorFont(const QString &family);
    void pack();
    void unpack();
    void listClicked();
    // The right button on the list: selects the entry under `pos` first.
    void listRightPress(const QPoint &pos);
    void selectEntry(int row);
    void noteChanged();
    // Refuses, with a message, a name the index cannot hold.
    bool acceptName(const QString &name);
    void reportProblems(const QList<NoteStore::Problem> &problems);
    void showPopupMenu(QMenu *menu);

    Prompter *m_prompter;
    NoteStore m_store;
    PackAndGo m_packAndGo;
    bool m_textChanged = false;
    bool m_loaded = false;
    bool m_selecting = false;
    // Why the current note's file could not be read; empty when it was read
    // (or is missing). Such a file is never written over.
    QString m_unreadable;

    QPushButton *m_cmdAdd;
    QPushButton *m_cmdSave;
    QPushButton *m_cmdPack;
    QLabel *m_lblName;
    QListWidget *m_lstMain;
    RichTextBox *m_rtbMain;
    RichTextBox *m_rtbtemp;

    QMenu *m_mnuList;
    QMenu *m_mnuFont;
    QMenu *m_mnuPackGo;
    QAction *m_actionRename = nullptr;
    QAction *m_actionDelete = nullptr;
    QAction *m_actionNew = nullptr;
    QAction *m_actionPasteMarkup = nullptr;
    std::function<void(RichTextBox *)> m_pasteMarkup;
    QList<QPointer<NotePopup>> m_popups;
};
