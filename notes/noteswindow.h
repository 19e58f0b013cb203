#pragma once

#include <QWidget>

class Prompter;

// The single notes window "Notes and Character Tracking".
class NotesWindow : public QWidget
{
    Q_OBJECT

public:
    explicit NotesWindow(Prompter *prompter, QWidget *parent = nullptr);

    // The composer's Notes button: load the window if it is not loaded, show it.
    void open();
    // Before the program ends: ask about unsaved edits (Yes saves, No discards).
    void promptPendingChanges();
};
