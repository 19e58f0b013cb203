#pragma once

#include <QList>
#include <QMap>
#include <QString>

// A failed step: what failed, with the path, and the system's reason.
struct NoteProblem {
    QString what;
    QString reason;
};

// notes.journal in the application folder: written before the first change
// of an operation of many steps (Delete's renumbering, Pack and Go, Unpack)
// and removed after its last, so that a start after a crash can complete or
// undo it. Its lines are key=value, UTF-8.
namespace NoteJournal {

using Fields = QMap<QString, QString>;

QString path(const QString &appFolder);
bool write(const QString &appFolder, const Fields &fields, QString *error);
bool remove(const QString &appFolder, QString *error);

// Crash points for tests: with QUORVANE_CRASH_AFTER_STEP=operation:N in the
// environment, the process kills itself after step N of that operation.
void step(const char *operation);

// Sets of small numbers as "1,4-9".
QString ranges(const QList<int> &sorted);
QList<int> parseRanges(const QString &text, bool *ok);

// True when a directory entry of that name exists, links not followed.
bool entryExists(const QString &path);

struct Recovery {
    QString notice;              // what was completed or undone, for the user
    QList<NoteProblem> problems; // what could not be put right
};

// Completes or undoes the operation a journal left behind. Does nothing
// without a journal, and leaves one whose disk folder is not there for a
// later start.
Recovery recover(const QString &appFolder);

} // namespace NoteJournal
