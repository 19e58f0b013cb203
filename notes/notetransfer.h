#pragma once

#include "notejournal.h"

#include <QList>
#include <QString>
#include <QStringList>

// Pack and Go's and Unpack's copy: the note index and the note files 0 to
// lastNote, whole, from one folder to another, as one operation. Each copy
// lands beside its target as a .part file; once all are complete each target
// is set aside as .old and replaced; the old files go only when every new one
// is in place. The journal says how far it got, so a failure undoes it and a
// crash is completed or undone at the next start.
namespace NoteTransfer {

enum class Phase { Copy, Swap, Undo };

// notes.ini, note0.rtf, ..., note<lastNote>.rtf
QStringList names(int lastNote);

// `operation` names the journal's operation and the crash points ("pack", "unpack").
bool run(const QString &operation, const QString &appFolder, const QString &from, const QString &to,
         int lastNote, QList<NoteProblem> *problems);

// What recovery does with a journal of that phase. `fresh` holds the
// positions in names() whose targets did not exist before. Sets `completed`
// when the new files are in place, else the old ones are back.
bool recover(const QString &to, int lastNote, Phase phase, const QList<int> &fresh, bool *completed,
             QList<NoteProblem> *problems);

} // namespace NoteTransfer
