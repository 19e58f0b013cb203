#pragma once

#include "rtfwriter.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

class QTextDocument;

// Every converted post, kept as RTF in the folder "history" of the application
// folder, newest 50 only. Writing it never disturbs the conversion: a failure
// is told by the return value, or by writeFailed() for a background record.
class PostHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int Capacity = 50;

    struct Entry {
        QString path;
        QDateTime time;
    };

    struct Outcome {
        bool ok = false;
        QString what; // the failure, with the path
        QString reason;
        explicit operator bool() const { return ok; }
    };

    // `folder` defaults to the application folder's "history".
    explicit PostHistory(const QString &folder = QString(), QObject *parent = nullptr);
    // Waits for the records under way.
    ~PostHistory() override;

    QString folder() const { return m_folder; }

    // Stores `post` unless it equals the newest stored post; then trims to
    // Capacity.
    Outcome record(const QTextDocument &post, const QDateTime &now = QDateTime::currentDateTime());

    // The same, with only a snapshot of the post taken here: the RTF is made
    // and written on a worker thread, one record after the other. A failure
    // comes as writeFailed().
    void recordInBackground(const QTextDocument &post, const QDateTime &now = QDateTime::currentDateTime());
    // Waits for the background records and tells their failures before it
    // returns. False when one of them failed.
    bool waitForRecords();

    // Newest first.
    QList<Entry> entries() const;

    // The first line of a stored post's text, for the list.
    static QString firstLine(const QString &path);

signals:
    void writeFailed(const QString &what, const QString &reason);

private:
    Outcome store(const RtfWriter::Snapshot &post, const QDateTime &now) const;
    void deliver();

    QString m_folder;
    QThreadPool m_worker;
    QMutex m_failuresLock;
    QList<Outcome> m_failures; // found on the worker, not yet told
    // The post's snapshot kept between records: a record reads again only
    // what changed since the last one.
    KeptSnapshot m_post;
    bool m_allKept = true; // since the last waitForRecords()
};
