#pragma once

#include "notejournal.h"
#include "textfile.h"

#include <QList>
#include <QString>
#include <QStringList>

// The note index (notes.ini) and the note files note0.rtf upward, in the
// application folder. Only the file work lives here: the notes window reads
// and writes note bodies through its rich text boxes.
class NoteStore
{
public:
    // lastNote has always been a 16-bit number: at most 32768 notes.
    static constexpr int MaxLastNote = 32767;

    using Problem = NoteProblem;
    // A note being deleted waits under its own name and this suffix until
    // the new index is written.
    static inline const QString DeletedSuffix = QStringLiteral(".deleted");

    // An index as read from its lines.
    struct Index {
        int lastNote = 0;
        QStringList names; // names.size() == lastNote + 1
        QString problem;   // empty when the lines agree with the count line
    };

    enum class NameCheck { Ok, Empty, NotStorable };

    struct DeleteResult {
        bool deleted = false; // the note is gone and the later ones renumbered
        bool changed = false; // the numbering on disk changed (also when stopped halfway)
        QList<Problem> problems;
        // Done, but with something left over: the message for the user.
        QString leftOver;
    };

    // An empty folder means the application folder, looked up at each use.
    explicit NoteStore(const QString &folder = QString());

    QString folder() const;
    QString indexPath() const;
    QString notePath(int k) const;
    bool indexExists() const;

    const QStringList &noteNames() const { return m_noteNames; }
    int lastNote() const { return m_lastNote; }
    int currentNote() const { return m_currentNote; }
    void setCurrentNote(int k) { m_currentNote = k; }
    bool isFull() const { return m_lastNote >= MaxLastNote; }
    // False after a load that could not read the index: it must not be replaced.
    bool indexWasRead() const { return m_indexRead; }

    // First use: the index with the one note "First Note".
    bool createIndex(QString *error) const;
    // Reads the index into noteNames and lastNote. Never writes; a damaged
    // index still gives at least one note, with the problem in `index.problem`.
    bool load(QString *error, QString *problem);
    // Rewrites the whole index from lastNote and noteNames.
    bool RefreshINI(QString *error) const;

    // Appends a note named `name` and rewrites the index; on failure nothing changes.
    bool add(const QString &name, QString *error);
    // Renames note k and rewrites the index; on failure nothing changes.
    bool rename(int k, const QString &name, QString *error);
    // Deletes note k's file and renumbers the later ones; all or nothing,
    // with a journal for a crash on the way. With `keepFile` the file is
    // kept under a new name (see keptName) instead of being removed.
    // Refused while another operation's journal is pending.
    DeleteResult remove(int k, bool keepFile = false);
    // Where Delete keeps a file it must not remove: "noteN.rtf.kept", with a
    // number added when that name is taken.
    QString keptName(int k) const;

    // Note files above lastNote that the index does not name are added as
    // recovered notes (renumbered to close gaps) and the index rewritten.
    // Returns the file names they had; nothing when the index was unreadable.
    QStringList adoptUnnamedFiles(QString *error);
    static QString recoveredName(const QString &fileName);

    // Delete's renumbering of note c out of 0..last, `missing` the numbers
    // whose files were absent before it began: how far it got (the number
    // that is free; c - 1 before the deleted note was set aside), and
    // whether the files match any point of it at all.
    int renumberingProgress(int c, int last, const QList<int> &missing, bool *explained) const;
    // Puts every file back under its number from `progress` down.
    QList<Problem> undoRenumbering(int c, int last, const QList<int> &missing, int progress) const;

    static NameCheck checkName(const QString &name);
    // The count line: blanks around a decimal number. False for anything else.
    static bool parseCount(const QString &line, qint64 *count);
    static Index parseIndex(const QStringList &lines);
    // The index's lines: each ends at CR LF alone.
    static TextFile::ReadResult readIndexLines(const QString &path);
    static QStringList indexLines(int lastNote, const QStringList &names);

private:
    QString m_folder;
    QStringList m_noteNames{QStringLiteral("First Note")};
    int m_lastNote = 0;
    int m_currentNote = 0;
    bool m_indexRead = true;
};
