#include "notestore.h"

#include "appfolder.h"
#include "textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace {

const QString FirstName = QStringLiteral("First Note");

QString moveFailed(const QString &from, const QString &to)
{
    return QStringLiteral("Could not rename the note file %1 to %2.").arg(from, to);
}

// The number of a note file's name ("note12.rtf"), -1 for any other name.
int noteNumber(const char *name)
{
    if (std::strncmp(name, "note", 4) != 0)
        return -1;
    const char *p = name + 4;
    if (*p == '0' && p[1] != '.')
        return -1; // no leading zeros: note05.rtf is not note 5's file
    qint64 n = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (++digits > 9)
            return -1;
    }
    if (digits == 0 || std::strcmp(p, ".rtf") != 0)
        return -1;
    return int(n);
}

// rename(2) itself: QFile::rename falls back to copying, which a crash could
// leave as two copies of one note.
bool renameFile(const QString &from, const QString &to, QString *reason)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *reason = qt_error_string(errno);
    return false;
}

} // namespace

NoteStore::NoteStore(const QString &folder)
    : m_folder(folder)
{
}

QString NoteStore::folder() const
{
    return m_folder.isEmpty() ? AppFolder::path() : m_folder;
}

QString NoteStore::indexPath() const
{
    return folder() + QLatin1String("/notes.ini");
}

QString NoteStore::notePath(int k) const
{
    return folder() + QLatin1String("/note") + QString::number(k) + QLatin1String(".rtf");
}

bool NoteStore::indexExists() const
{
    return PathExists(QString(), indexPath());
}

bool NoteStore::createIndex(QString *error) const
{
    // The first-use form of the count line has no blanks around it.
    return TextFile::writeLines(indexPath(), {QStringLiteral("0"), FirstName}, error);
}

bool NoteStore::parseCount(const QString &line, qint64 *count)
{
    bool ok = false;
    const qint64 value = line.trimmed().toLongLong(&ok, 10);
    if (ok)
        *count = value;
    return ok;
}

NoteStore::Index NoteStore::parseIndex(const QStringList &lines)
{
    Index index;
    const qint64 named = qMax<qint64>(0, lines.size() - 1);
    qint64 count = 0;
    if (lines.isEmpty() || !parseCount(lines.first(), &count)) {
        index.problem = QStringLiteral("Its first line is not a number of notes.");
        count = named - 1;
    } else if (count < 0) {
        index.problem = QStringLiteral("Its first line holds a negative number of notes.");
        count = named - 1;
    } else if (count + 1 > named) {
        index.problem = QStringLiteral("It announces %1 notes but names only %2.")
                            .arg(count + 1)
                            .arg(named);
        count = named - 1;
    }
    if (count > MaxLastNote) {
        if (index.problem.isEmpty())
            index.problem = QStringLiteral("It names more than %1 notes; the notes after the %1th are left out.")
                                .arg(MaxLastNote + 1);
        count = MaxLastNote;
    }
    index.lastNote = int(qMax<qint64>(0, count));
    index.names = lines.mid(1, index.lastNote + 1);
    if (index.names.isEmpty())
        index.names << FirstName;
    return index;
}

QStringList NoteStore::indexLines(int lastNote, const QStringList &names)
{
    QStringList lines;
    lines.reserve(lastNote + 2);
    lines << TextFile::wholeNumber(lastNote);
    lines << names.mid(0, lastNote + 1);
    return lines;
}

TextFile::ReadResult NoteStore::readIndexLines(const QString &path)
{
    TextFile::ReadResult result;
    QByteArray data;
    if (!TextFile::readBytes(path, &data, &result.error))
        return result;
    // Only CR LF ends a line of the index: a lone CR or LF is part of a name
    // (another program may have put it there) and is written back as it was.
    const QString text = TextFile::decode(data);
    result.lines = text.split(QLatin1String("\r\n"));
    // What follows the last CR LF is a line only when it holds something.
    if (result.lines.constLast().isEmpty())
        result.lines.removeLast();
    result.ok = true;
    return result;
}

bool NoteStore::load(QString *error, QString *problem)
{
    problem->clear();
    const TextFile::ReadResult read = readIndexLines(indexPath());
    m_indexRead = read.ok;
    if (!read.ok) {
        *error = read.error;
        m_lastNote = 0;
        m_noteNames = QStringList{FirstName};
        return false;
    }
    Index index = parseIndex(read.lines);
    m_lastNote = index.lastNote;
    m_noteNames = std::move(index.names);
    *problem = index.problem;
    return true;
}

bool NoteStore::RefreshINI(QString *error) const
{
    // An index that could not be read still holds the user's names: it is
    // never replaced by the stand-in that was shown instead.
    if (!m_indexRead) {
        *error = QStringLiteral("The note index could not be read when the notes were loaded, "
                                "so it is left as it is.");
        return false;
    }
    // A planted link must not carry the index out of the data folder.
    if (const QString outside = TextFile::outsideProblem(indexPath(), folder()); !outside.isEmpty()) {
        *error = outside;
        return false;
    }
    return TextFile::writeLines(indexPath(), indexLines(m_lastNote, m_noteNames), error);
}

NoteStore::NameCheck NoteStore::checkName(const QString &name)
{
    if (name.isEmpty())
        return NameCheck::Empty;
    // A line break would split the name over two index lines.
    if (name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'))
        || !TextFile::canEncode(name))
        return NameCheck::NotStorable;
    return NameCheck::Ok;
}

bool NoteStore::add(const QString &name, QString *error)
{
    if (isFull()) {
        *error = QStringLiteral("The note store is full.");
        return false;
    }
    ++m_lastNote;
    m_noteNames.append(name);
    if (RefreshINI(error))
        return true;
    --m_lastNote;
    m_noteNames.removeLast();
    return false;
}

bool NoteStore::rename(int k, const QString &name, QString *error)
{
    const QString old = m_noteNames.at(k);
    m_noteNames[k] = name;
    if (RefreshINI(error))
        return true;
    m_noteNames[k] = old;
    return false;
}

QString NoteStore::keptName(int k) const
{
    const QString base = notePath(k) + QLatin1String(".kept");
    QString name = base;
    for (int n = 2; NoteJournal::entryExists(name); ++n)
        name = base + QString::number(n);
    return name;
}

NoteStore::DeleteResult NoteStore::remove(int c, bool keepFile)
{
    DeleteResult result;
    const int last = m_lastNote;
    if (c < 0 || c > last || last <= 0)
        return result;
    QString error;
    if (!m_indexRead) {
        RefreshINI(&error);
        result.problems << Problem{QStringLiteral("Could not delete the note: the note index %1 is left as it is.")
                                       .arg(indexPath()),
                                   error};
        return result;
    }

    // One journal at a time: writing ours would lose what the pending one
    // knows about an operation still to be finished.
    if (NoteJournal::entryExists(NoteJournal::path(folder()))) {
        result.problems << Problem{QStringLiteral("Could not delete the note: an earlier operation is not finished."),
                                   NoteJournal::pendingDescription(folder())};
        return result;
    }

    QList<int> missing;
    for (int k = c; k <= last; ++k)
        if (!NoteJournal::entryExists(notePath(k)))
            missing << k;
    const QSet<int> gone(missing.cbegin(), missing.cend());
    const QString app = folder();
    const QString aside = notePath(c) + DeletedSuffix;
    QFile::remove(aside);

    // The journal comes first: a crash from here on is undone at the next start.
    NoteJournal::Fields fields;
    fields.insert(QStringLiteral("operation"), QStringLiteral("delete"));
    fields.insert(QStringLiteral("note"), QString::number(c));
    fields.insert(QStringLiteral("last"), QString::number(last));
    fields.insert(QStringLiteral("missing"), NoteJournal::ranges(missing));
    if (keepFile)
        fields.insert(QStringLiteral("keep"), QStringLiteral("1"));
    if (!NoteJournal::write(app, fields, &error)) {
        result.problems << Problem{QStringLiteral("Could not write the journal %1; the note was not deleted.")
                                       .arg(NoteJournal::path(app)),
                                   error};
        return result;
    }
    NoteJournal::step("delete");

    // Undoes everything up to `progress` and drops the journal once the files
    // are back; if they are not, the journal stays for the next start.
    auto undo = [&](int progress) {
        const QList<Problem> undone = undoRenumbering(c, last, missing, progress);
        result.problems << undone;
        if (!undone.isEmpty()) {
            result.changed = true;
            return;
        }
        if (!NoteJournal::remove(app, &error))
            result.problems << Problem{QStringLiteral("Could not remove the journal %1.").arg(NoteJournal::path(app)),
                                       error};
    };

    // The note's file is set aside rather than deleted until the new index
    // is written, so that a failure can put every note back.
    int progress = c - 1;
    if (!gone.contains(c)) {
        QString reason;
        if (!renameFile(notePath(c), aside, &reason)) {
            result.problems << Problem{QStringLiteral("Could not delete the note file %1.").arg(notePath(c)),
                                       reason};
            undo(progress);
            return result;
        }
        NoteJournal::step("delete");
    }
    progress = c;
    for (int k = c + 1; k <= last; ++k) {
        if (!gone.contains(k)) {
            QString reason;
            if (!renameFile(notePath(k), notePath(k - 1), &reason)) {
                result.problems << Problem{moveFailed(notePath(k), notePath(k - 1)) + QStringLiteral(" The note was not deleted."),
                                           reason};
                undo(progress);
                return result;
            }
            NoteJournal::step("delete");
        }
        progress = k;
    }

    const QStringList oldNames = m_noteNames;
    m_noteNames.removeAt(c);
    m_lastNote = last - 1;
    if (!RefreshINI(&error)) {
        result.problems << Problem{QStringLiteral("Could not write the note index %1; the note was not deleted.")
                                       .arg(indexPath()),
                                   error};
        m_noteNames = oldNames;
        m_lastNote = last;
        undo(progress);
        return result;
    }
    NoteJournal::step("delete");
    result.deleted = true;
    result.changed = true;
    // From here on the note is deleted whatever fails: what is left over is
    // said as such, never as a failed Delete.
    if (!gone.contains(c)) {
        QString reason;
        if (keepFile) {
            const QString kept = keptName(c);
            if (renameFile(aside, kept, &reason))
                result.leftOver = QStringLiteral("The note was deleted. Its file could not be read, so it is kept "
                                                 "as %1.")
                                      .arg(kept);
            else
                result.leftOver = QStringLiteral("The note was deleted. Its file could not be read, so it is kept "
                                                 "as %1 (%2).")
                                      .arg(aside, reason);
        } else if (::unlink(QFile::encodeName(aside).constData()) != 0 && errno != ENOENT) {
            result.leftOver = QStringLiteral("The note was deleted, but its old file %1 could not be removed (%2); "
                                             "you may remove it yourself.")
                                  .arg(aside, qt_error_string(errno));
        }
        NoteJournal::step("delete");
    }
    if (!NoteJournal::remove(app, &error)) {
        const QString journal = QStringLiteral("The note was deleted, but the journal %1 could not be removed (%2); "
                                               "the next start completes it.")
                                    .arg(NoteJournal::path(app), error);
        result.leftOver = result.leftOver.isEmpty() ? journal : result.leftOver + QLatin1Char(' ') + journal;
    }
    return result;
}

int NoteStore::renumberingProgress(int c, int last, const QList<int> &missing, bool *explained) const
{
    const QSet<int> gone(missing.cbegin(), missing.cend());
    auto before = [&](int p) { return p <= last && !gone.contains(p); };
    std::vector<char> now(size_t(last - c + 1));
    for (int p = c; p <= last; ++p)
        now[size_t(p - c)] = NoteJournal::entryExists(notePath(p));
    auto present = [&](int p) { return bool(now[size_t(p - c)]); };

    // suffix[p - c]: every number from p on still holds its own file.
    std::vector<char> suffix(size_t(last - c + 2), 1);
    for (int p = last; p >= c; --p)
        suffix[size_t(p - c)] = suffix[size_t(p - c + 1)] && present(p) == before(p);

    const bool aside = NoteJournal::entryExists(notePath(c) + DeletedSuffix);
    if (!gone.contains(c) && !aside) {
        *explained = suffix[0];
        return c - 1;
    }
    // Renumbered up to j: numbers below j hold the next note's file, j is
    // free, the numbers above j are untouched.
    bool prefix = true;
    for (int j = c; j <= last; ++j) {
        if (prefix && !present(j) && suffix[size_t(j - c + 1)]) {
            *explained = true;
            return j;
        }
        prefix = prefix && present(j) == before(j + 1);
    }
    *explained = false;
    return c - 1;
}

QList<NoteStore::Problem> NoteStore::undoRenumbering(int c, int last, const QList<int> &missing, int progress) const
{
    QList<Problem> problems;
    const QSet<int> gone(missing.cbegin(), missing.cend());
    for (int k = qMin(progress, last); k > c; --k) {
        if (gone.contains(k))
            continue;
        QString reason;
        if (!renameFile(notePath(k - 1), notePath(k), &reason)) {
            problems << Problem{moveFailed(notePath(k - 1), notePath(k)), reason};
            return problems;
        }
    }
    if (progress >= c && !gone.contains(c)) {
        QString reason;
        if (!renameFile(notePath(c) + DeletedSuffix, notePath(c), &reason))
            problems << Problem{moveFailed(notePath(c) + DeletedSuffix, notePath(c)), reason};
    }
    return problems;
}

QString NoteStore::recoveredName(const QString &fileName)
{
    return QStringLiteral("Recovered from ") + fileName;
}

QStringList NoteStore::adoptUnnamedFiles(QString *error)
{
    QStringList adopted;
    if (!m_indexRead)
        return adopted;
    // One pass over the folder, without a pattern engine: a store may hold
    // thousands of notes and this runs at every load.
    QList<int> numbers;
    if (DIR *dir = ::opendir(QFile::encodeName(folder()).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const int n = noteNumber(entry->d_name);
            if (n > m_lastNote && QFileInfo(notePath(n)).isFile())
                numbers << n;
        }
        ::closedir(dir);
    }
    if (numbers.isEmpty())
        return adopted;
    std::sort(numbers.begin(), numbers.end());

    const int oldLast = m_lastNote;
    const QStringList oldNames = m_noteNames;
    m_noteNames = m_noteNames.mid(0, m_lastNote + 1);
    for (const int n : std::as_const(numbers)) {
        if (isFull())
            break;
        const int k = m_lastNote + 1;
        // Gaps close: the file takes the next number, which nobody uses.
        if (n != k) {
            QString ignored; // the rest stay unnamed, and are offered again next time
            if (NoteJournal::entryExists(notePath(k)) || !renameFile(notePath(n), notePath(k), &ignored))
                break;
        }
        const QString fileName = QFileInfo(notePath(n)).fileName();
        adopted << fileName;
        m_noteNames.append(recoveredName(fileName));
        ++m_lastNote;
    }
    if (adopted.isEmpty())
        return adopted;
    if (!RefreshINI(error)) {
        // Still unnamed, still on disk: the next start offers them again.
        m_noteNames = oldNames;
        m_lastNote = oldLast;
    }
    return adopted;
}
