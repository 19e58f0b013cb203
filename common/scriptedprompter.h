#pragma once

#include "prompter.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

// Answers from queues and records every question, for tests. With a queue empty
// a message gets its first button (OK or Yes), an input a cancel (a null
// string; a queued null string is a cancel too, a queued "" an empty answer), a file
// dialog a cancel and a colour dialog the current colour. A queued file choice
// with an empty path is a cancel: like the real dialog, it keeps the filter
// position it was given.
class ScriptedPrompter : public Prompter
{
public:
    struct Shown {
        QString kind; // "message", "input", "file", "colour", "folder", "error"
        QString text;
        QString caption;
        int buttons = OkOnly;
        int icon = NoIcon;
        int filterIndex = 0;
        QString detail; // the system's reason for "error", the informative line of "message"
        QString initial; // the text an "input" box opened with
    };

    int message(const QString &text, const QString &caption, Buttons buttons,
                Icon icon = NoIcon, const QString &detail = QString()) override;
    QString input(const QString &prompt, const QString &title, const QString &initial = QString()) override;
    FileChoice chooseFile(FileMode mode, const QString &filters, const QString &title,
                          int filterIndex) override;
    quint32 chooseColour(quint32 current) override;
    QString chooseFolder(const QString &title, const QString &startFolder) override;
    void error(const QString &text, const QString &detail) override;

    QList<Shown> shown;
    QQueue<int> answers;
    QQueue<QString> inputs;
    QQueue<FileChoice> files;
    QQueue<quint32> colours;
    QQueue<QString> folders; // a folder dialog's answers; empty cancels
    // When set, decides message answers before the queue is consulted
    // (for loops that ask until something changes).
    std::function<int(const Shown &)> onMessage;

    int count(const QString &kind) const;
    QStringList texts(const QString &kind = QString()) const;
};
