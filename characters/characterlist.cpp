/*
 * Keeps character names sorted by a case-insensitive QCollator and stores them through TextFile,
 * one per line. load replaces the list with the file's lines or creates an empty file, add inserts
 * at the sorted place, and save writes the names canStore accepts. A failed read sets
 * m_unreadable, which makes save refuse until a later load succeeds, so a file that could not be
 * read is not overwritten.
 */
#include "characterlist.h"

#include "appfolder.h"
#include "textfile.h"

#include <QCollator>

#include <algorithm>

QString CharacterList::defaultPath()
{
    return AppFolder::filePath(QStringLiteral("chars.ini"));
}

CharacterList::CharacterList(const QString &path)
    : m_path(path)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

bool CharacterList::lessThan(const QString &a, const QString &b) const
{
    return m_collator.compare(a, b) < 0;
}

int CharacterList::add(const QString &name)
{
    // After any equal names, so that re-reading a saved file keeps its order.
    const auto less = [this](const QString &a, const QString &b) { return lessThan(a, b); };
    // upper_bound puts a name after any equal ones: adding "bob" to ["Bob"] returns row 1.
    const auto it = std::upper_bound(m_names.cbegin(), m_names.cend(), name, less);
    const int row = int(it - m_names.cbegin());
    m_names.insert(row, name);
    return row;
}

CharacterList::LoadResult CharacterList::load()
{
    m_names.clear();
    m_unreadable = false;
    LoadResult result;
    // PathExists is false for a missing, hidden or non-file path, and all of them take the create
    // branch.
    if (!PathExists(QString(), m_path)) {
        result.created = true;
        result.ok = TextFile::writeLines(m_path, {}, &result.error);
        return result;
    }
    const TextFile::ReadResult read = TextFile::readLines(m_path);
    if (!read.ok) {
        m_unreadable = true;
        result.ok = false;
        result.error = read.error;
        return result;
    }
    // The same order as adding the lines one by one, in one pass.
    m_names = read.lines;
    // stable_sort keeps equal names in file order, the same result as add's upper_bound one line
    // at a time.
    std::stable_sort(m_names.begin(), m_names.end(),
                     [this](const QString &a, const QString &b) { return lessThan(a, b); });
    return result;
}

bool CharacterList::canStore(const QString &name)
{
    return !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'))
           && TextFile::canEncode(name);
}

CharacterList::SaveResult CharacterList::save() const
{
    SaveResult result;
    if (m_unreadable) {
        result.ok = false;
        result.error = QStringLiteral("The character list could not be read when it was opened, "
                                      "so it is left as it is.");
        return result;
    }
    QStringList lines;
    lines.reserve(m_names.size());
    // Skipped names stay in m_names; they are only left out of the file.
    for (const QString &name : m_names) {
        if (canStore(name))
            lines << name;
        else
            result.skipped << name;
    }
    result.ok = TextFile::writeLines(m_path, lines, &result.error);
    return result;
}
