#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Settings the program has beyond QV.ini (whose six lines other copies of the
// program read): one "key=value" line each, UTF-8, in the application folder.
// Keys this build does not know are kept as they are.
namespace SettingsKey {
inline const QString OutputFormat = QStringLiteral("outputFormat");
inline const QString DiskFolder = QStringLiteral("diskFolder");
inline const QString SpellCheck = QStringLiteral("spellCheck");
inline const QString SpellLanguage = QStringLiteral("spellLanguage");
inline const QString LengthLimit = QStringLiteral("lengthLimit"); // characters; none when absent or 0
inline const QString StayOnTop = QStringLiteral("stayOnTop"); // "on" (the default) or "off"
} // namespace SettingsKey

class AppSettings
{
public:
    static const QString FileName;

    // The file in the application folder.
    AppSettings();
    explicit AppSettings(const QString &path);

    QString path() const { return m_path; }

    // A missing file reads as no settings and is no error.
    bool load(QString *error = nullptr);
    bool contains(const QString &key) const;
    QString value(const QString &key, const QString &fallback = {}) const;

    // Reads the file again (another window may have changed another key), sets
    // `key` and writes the file crash-safely. Nothing is written when the value
    // is already the stored one.
    bool setValue(const QString &key, const QString &value, QString *error = nullptr);

private:
    QString m_path;
    QList<QPair<QString, QString>> m_entries; // file order, unknown keys included
};
