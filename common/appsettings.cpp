/*
 * Reads and writes a small file of UTF-8 key=value lines, by default FileName in the application
 * folder, and keeps the entries as an ordered list. load replaces the entries with the file's.
 * setValue checks its input, reloads the file, changes or appends one entry and rewrites the whole
 * file, so other keys on disk survive. Lookups scan the entries in order.
 */
#include "appsettings.h"

#include "appfolder.h"
#include "textfile.h"

#include <QFileInfo>

const QString AppSettings::FileName = QStringLiteral("quorvane.conf");

AppSettings::AppSettings()
    : AppSettings(AppFolder::filePath(FileName))
{
}

AppSettings::AppSettings(const QString &path)
    : m_path(path)
{
}

bool AppSettings::load(QString *error)
{
    m_entries.clear();
    // A missing file counts as an empty, valid set.
    if (!QFileInfo::exists(m_path))
        return true;
    QByteArray data;
    QString reason;
    if (!TextFile::readBytes(m_path, &data, &reason, 1024 * 1024)) {
        if (error)
            *error = reason;
        return false;
    }
    const QStringList lines = TextFile::splitLines(QString::fromUtf8(data));
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq <= 0 skips lines with no '=' (-1) and lines that start with '=', which would have an
        // empty key.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Only the key is trimmed: " a = b" gives key "a" and value " b".
        const QString value = line.mid(eq + 1);
        bool replaced = false;
        // A repeated key overwrites the earlier value but keeps the first position, so every key
        // appears once.
        for (auto &entry : m_entries) {
            if (entry.first == key) {
                entry.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            m_entries.append({key, value});
    }
    return true;
}

bool AppSettings::contains(const QString &key) const
{
    for (const auto &entry : m_entries)
        if (entry.first == key)
            return true;
    return false;
}

QString AppSettings::value(const QString &key, const QString &fallback) const
{
    for (const auto &entry : m_entries)
        if (entry.first == key)
            return entry.second;
    return fallback;
}

bool AppSettings::setValue(const QString &key, const QString &value, QString *error)
{
    QString reason;
    const auto hasBreak = [](const QString &s) {
        return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
    };
    // A key containing '=' would split at the wrong place on reload, and a line break would start
    // a new entry.
    if (key.isEmpty() || key.contains(QLatin1Char('=')) || hasBreak(key) || hasBreak(value)) {
        if (error)
            *error = QStringLiteral("A setting cannot hold a line break.");
        return false;
    }
    if (!load(&reason)) {
        // Never replace a file that could not be read: it may hold other keys.
        if (error)
            *error = reason;
        return false;
    }
    bool found = false;
    for (auto &entry : m_entries) {
        if (entry.first != key)
            continue;
        // An unchanged value returns without rewriting the file.
        if (entry.second == value)
            return true;
        entry.second = value;
        found = true;
    }
    if (!found)
        m_entries.append({key, value});

    QByteArray data;
    for (const auto &entry : m_entries)
        data += entry.first.toUtf8() + '=' + entry.second.toUtf8() + '\n';
    if (!TextFile::writeBytes(m_path, data, &reason)) {
        if (error)
            *error = reason;
        // Reloading drops the unwritten change, so m_entries matches the file again.
        load();
        return false;
    }
    return true;
}
