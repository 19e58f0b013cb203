#include "notestore.h"

#include "appfolder.h"
#include "textfile.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString FirstName = QStringLiteral("First Note");

QString moveFailed(const QString &from, const QString &to)
{
    return QStringLiteral("Could not rename the note file %1 to %2.").arg(from, to);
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

NoteStore::DeleteResult NoteStore::remove(int c)
{
    DeleteResult result;
    const int last = m_lastNote;
    if (c < 0 || c > last || last <= 0)
        return result;

    // The note's file is set aside rather than deleted, so that a failure
    // further on can put every note back under its own name.
    const QString target = notePath(c);
    const QString aside = target + QLatin1String(".deleted");
    const bool hadFile = QFileInfo::exists(target);
    if (hadFile) {
        QFile::remove(aside);
        QFile file(target);
        if (!file.rename(aside)) {
            result.problems << Problem{QStringLiteral("Could not delete the note file %1.").arg(target),
                                       file.errorString()};
            return result;
        }
    }

    int k = c + 1;
    for (; k <= last; ++k) {
        QFile file(notePath(k));
        if (!file.rename(notePath(k - 1))) {
            result.problems << Problem{moveFailed(notePath(k), notePath(k - 1)), file.errorString()};
            break;
        }
    }

    const QStringList oldNames = m_noteNames;
    QString error;
    if (k <= last) {
        // Stopped with number k - 1 free: the deleted note takes it, so the
        // index can describe the files as they are and no note is lost.
        result.changed = k > c + 1;
        if (hadFile) {
            QFile file(aside);
            if (!file.rename(notePath(k - 1))) {
                result.problems << Problem{moveFailed(aside, notePath(k - 1)), file.errorString()};
                result.changed = true;
            }
        }
        if (!result.changed)
            return result;
        QStringList names = oldNames.mid(0, c);
        names << oldNames.mid(c + 1, k - 1 - c) << oldNames.at(c) << oldNames.mid(k);
        m_noteNames = names;
        if (!RefreshINI(&error))
            result.problems << Problem{QStringLiteral("Could not write the note index %1.").arg(indexPath()), error};
        return result;
    }

    m_noteNames.removeAt(c);
    m_lastNote = last - 1;
    if (!RefreshINI(&error)) {
        result.problems << Problem{QStringLiteral("Could not write the note index %1; the note was not deleted.")
                                       .arg(indexPath()),
                                   error};
        // The old index still names every note: put the files back to match it.
        for (int j = last; j > c; --j) {
            QFile file(notePath(j - 1));
            if (!file.rename(notePath(j)))
                result.problems << Problem{moveFailed(notePath(j - 1), notePath(j)), file.errorString()};
        }
        if (hadFile) {
            QFile file(aside);
            if (!file.rename(target))
                result.problems << Problem{moveFailed(aside, target), file.errorString()};
        }
        m_noteNames = oldNames;
        m_lastNote = last;
        return result;
    }
    result.deleted = true;
    result.changed = true;
    if (hadFile) {
        QFile file(aside);
        if (!file.remove())
            result.problems << Problem{QStringLiteral("Could not delete the note file %1.").arg(aside),
                                       file.errorString()};
    }
    return result;
}
