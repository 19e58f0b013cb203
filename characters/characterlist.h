#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

// The character names kept in chars.ini: one name per line, the list sorted
// without regard to case. Duplicates and empty names are ordinary entries.
class CharacterList
{
public:
    // chars.ini in the application folder.
    static QString defaultPath();

    explicit CharacterList(const QString &path = defaultPath());

    QString path() const { return m_path; }
    const QStringList &names() const { return m_names; }

    // Case-insensitive order in the user's language; equal names keep the
    // order in which they were added.
    bool lessThan(const QString &a, const QString &b) const;

    // Puts `name` at its sorted place and returns its row.
    int add(const QString &name);

    struct LoadResult {
        bool ok = true;
        bool created = false; // there was no file and an empty one was made
        QString error;        // the system's reason when !ok
    };
    // Replaces the names with the file's lines. A missing file is created
    // empty; on failure the list is empty.
    LoadResult load();

    struct SaveResult {
        bool ok = true;
        QString error;       // the system's reason when !ok
        QStringList skipped; // names the file cannot hold, left out
    };
    // Writes every name in list order, crash-safe. A name that would come back
    // different (a character outside Windows-1252, or a line break inside it)
    // is left out rather than damaged. A file the last load could not read
    // still holds the user's names: it is never replaced.
    SaveResult save() const;

    // True when `name` reads back unchanged from the file.
    static bool canStore(const QString &name);

private:
    QString m_path;
    QStringList m_names;
    QCollator m_collator;
    bool m_unreadable = false; // the file exists but the last load could not read it
};
