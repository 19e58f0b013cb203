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
    // The journal itself cannot be read or understood: the user chooses
    // whether to keep it or move it aside.
    bool damaged = false;
};

// Completes or undoes the operation a journal left behind. Does nothing
// without a journal, and leaves one whose disk folder is not there for a
// later start. A copy is acted on only in the folder it was made in: the
// data folder for Unpack; for Pack and Go the disk folder, when the disk
// there carries the journal's marker. Anything else is kept and reported.
Recovery recover(const QString &appFolder);

// What a journal still pending is about and how to finish it, for a
// message that refuses another operation meanwhile.
QString pendingDescription(const QString &appFolder);
// Gives up a pending journal: it is moved aside (notes.journal.abandoned),
// and nothing else is touched. Returns the name it was kept under.
bool abandon(const QString &appFolder, QString *keptAs, QString *error);
// Moves a damaged journal aside (notes.journal.damaged).
bool moveAside(const QString &appFolder, QString *keptAs, QString *error);

// The file Pack and Go writes on the disk before its first copy, naming the
// journal (by its identifier), the operation and the folder.
QString markerPath(const QString &diskFolder);
bool writeMarker(const QString &diskFolder, const Fields &journal, QString *error);
void removeMarker(const QString &diskFolder);
// A new identifier for a journal.
QString newId();

} // namespace NoteJournal
