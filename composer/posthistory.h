#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class QTextDocument;

// Every converted post, kept as RTF in the folder "history" of the application
// folder, newest 50 only. Writing it never disturbs the conversion: failures
// are swallowed and reported by the return value alone.
class PostHistory
{
public:
    static constexpr int Capacity = 50;

    struct Entry {
        QString path;
        QDateTime time;
    };

    // `folder` defaults to the application folder's "history".
    explicit PostHistory(const QString &folder = QString());

    QString folder() const { return m_folder; }

    // Stores `post` unless it equals the newest stored post; then trims to
    // Capacity. Returns false when nothing could be written.
    bool record(const QTextDocument &post, const QDateTime &now = QDateTime::currentDateTime());

    // Newest first.
    QList<Entry> entries() const;

    // The first line of a stored post's text, for the list.
    static QString firstLine(const QString &path);

private:
    QString m_folder;
};
