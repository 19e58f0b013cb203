#include "posthistory.h"

#include "appfolder.h"
#include "richtextfile.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

namespace {

const QString TimeFormat = QStringLiteral("yyyyMMdd-HHmmsszzz");

// Only names this class made are listed or deleted.
const QRegularExpression &namePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^post-(\\d{8}-\\d{9})\\.rtf$"));
    return pattern;
}

// Empty when the file cannot be read (then it never equals a post just written).
QByteArray contents(const QString &path)
{
    QByteArray data;
    return TextFile::readBytes(path, &data, nullptr) ? data : QByteArray();
}

} // namespace

PostHistory::PostHistory(const QString &folder)
    : m_folder(folder.isEmpty() ? AppFolder::filePath(QStringLiteral("history")) : folder)
{
}

QList<PostHistory::Entry> PostHistory::entries() const
{
    QList<Entry> result;
    const QDir dir(m_folder);
    const QStringList names = dir.entryList({QStringLiteral("post-*.rtf")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = namePattern().match(name);
        if (match.hasMatch())
            result.append({dir.filePath(name), QDateTime::fromString(match.captured(1), TimeFormat)});
    }
    return result;
}

bool PostHistory::record(const QTextDocument &post, const QDateTime &now)
{
    if (!QDir().mkpath(m_folder))
        return false;
    const QList<Entry> before = entries();

    // The newest name sorts first; a clock that went back or a second post in
    // the same millisecond moves on to the next free, later name.
    QDateTime time = now;
    if (!before.isEmpty() && before.constFirst().time >= time)
        time = before.constFirst().time.addMSecs(1);
    const QString path = QDir(m_folder).filePath(QStringLiteral("post-") + time.toString(TimeFormat)
                                                 + QStringLiteral(".rtf"));
    if (!RichTextFile::save(path, RichTextFile::Rtf, post).ok)
        return false;

    if (!before.isEmpty() && contents(before.constFirst().path) == contents(path)) {
        QFile::remove(path);
        return true;
    }
    const QList<Entry> after = entries();
    for (qsizetype i = Capacity; i < after.size(); ++i)
        QFile::remove(after.at(i).path);
    return true;
}

QString PostHistory::firstLine(const QString &path)
{
    QTextDocument doc;
    if (!RichTextFile::load(path, RichTextFile::Rtf, &doc).ok)
        return QString();
    return doc.begin().text();
}
