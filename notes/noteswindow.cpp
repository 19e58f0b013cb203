#include "noteswindow.h"

NotesWindow::NotesWindow(Prompter *prompter, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(prompter);
    setObjectName(QStringLiteral("frmNotes"));
    setWindowTitle(QStringLiteral("Notes and Character Tracking"));
}

void NotesWindow::open()
{
    show();
}

void NotesWindow::promptPendingChanges()
{
}
