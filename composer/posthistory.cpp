/*
 * Keeps snapshots of the post as RTF files named post-<time>.rtf in one folder, whose names sort
 * newest first, and trims them to Capacity. record() snapshots and stores in one call.
 * recordInBackground() takes the snapshot on the calling thread and queues store() on a one-thread
 * pool, so the writes happen in call order. The worker queues its failures under m_failuresLock,
 * and deliver() hands them back on the object's thread, emitting writeFailed and clearing
 * m_allKept. waitForRecords() drains the pool and reports whether every record was kept.
 */
#include "posthistory.h"

#include "appfolder.h"
#include "richtextfile.h"
#include "rtfwriter.h"
#include "textfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Eight date digits, a dash, then nine digits of time with milliseconds, to match namePattern;
// being fixed-width, the names sort in time order.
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

QByteArray rtfOf(const RtfWriter::Snapshot &post)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    RtfWriter(post).write(&buffer); // a buffer takes every byte
    return data;
}

} // namespace

PostHistory::PostHistory(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? AppFolder::filePath(QStringLiteral("history")) : folder)
{
    // A single thread keeps the background records in call order, and a negative expiry keeps that
    // thread alive between records.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

PostHistory::~PostHistory()
{
    // The queued tasks capture this, so they must finish before the members are destroyed.
    m_worker.waitForDone();
}

QList<PostHistory::Entry> PostHistory::entries() const
{
    QList<Entry> result;
    const QDir dir(m_folder);
    // Reverse name order puts the newest first; the wildcard also admits other names, so each one
    // is checked against namePattern below.
    const QStringList names = dir.entryList({QStringLiteral("post-*.rtf")}, QDir::Files, QDir::Name | QDir::Reversed);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = namePattern().match(name);
        if (match.hasMatch())
            result.append({dir.filePath(name), QDateTime::fromString(match.captured(1), TimeFormat)});
    }
    return result;
}

PostHistory::Outcome PostHistory::record(const QTextDocument &post, const QDateTime &now)
{
    return store(RtfWriter::snapshot(post), now);
}

void PostHistory::recordInBackground(const QTextDocument &post, const QDateTime &now)
{
    // waitForRecords() speaks of this record and those after it.
    deliver();
    // Reset only after earlier failures have been told, so from here on it reflects this record
    // and the ones after it.
    m_allKept = true;
    m_post.follow(&post);
    // The snapshot is captured by value, so the worker never touches the QTextDocument.
    m_worker.start([this, shot = m_post.take(), now] {
        const Outcome outcome = store(shot, now);
        if (outcome.ok)
            return;
        {
            QMutexLocker lock(&m_failuresLock);
            m_failures.append(outcome);
        }
        // Queued so that deliver() runs on this object's thread, where writeFailed is emitted and
        // m_allKept is changed.
        QMetaObject::invokeMethod(this, &PostHistory::deliver, Qt::QueuedConnection);
    });
}

bool PostHistory::waitForRecords()
{
    m_worker.waitForDone();
    deliver();
    // Read and reset together, so a second call with no new failures returns true.
    const bool kept = m_allKept;
    m_allKept = true;
    return kept;
}

void PostHistory::deliver()
{
    QList<Outcome> failures;
    {
        QMutexLocker lock(&m_failuresLock);
        // Swapping under the lock keeps the emits outside it, so a slot that records again, and so
        // calls deliver(), does not block on the mutex.
        failures.swap(m_failures);
    }
    for (const Outcome &failure : std::as_const(failures)) {
        m_allKept = false;
        emit writeFailed(failure.what, failure.reason);
    }
}

// Runs on the worker thread for background records: it reads only m_folder.
PostHistory::Outcome PostHistory::store(const RtfWriter::Snapshot &post, const QDateTime &now) const
{
    Outcome outcome;
    // The RTF is built first because it is compared byte for byte with the newest stored file.
    const QByteArray rtf = rtfOf(post);
    if (!QDir().mkpath(m_folder)) {
        outcome.what = QStringLiteral("Could not keep the post in the history folder \"%1\".")
                           .arg(QDir::toNativeSeparators(m_folder));
        outcome.reason = QFileInfo(m_folder).exists() ? QStringLiteral("Something that is not a folder is in the way.")
                                                      : QStringLiteral("The folder could not be created.");
        return outcome;
    }
    const QList<Entry> before = entries();
    // The same post converted again is stored once.
    if (!before.isEmpty() && contents(before.constFirst().path) == rtf) {
        outcome.ok = true;
        return outcome;
    }

    // The newest name sorts first; a clock that went back or a second post in
    // the same millisecond moves on to the next free, later name.
    QDateTime time = now;
    // For example, with the newest file at 12:00:00.500 and now at 12:00:00.400, the new name uses
    // 12:00:00.501.
    if (!before.isEmpty() && before.constFirst().time >= time)
        time = before.constFirst().time.addMSecs(1);
    const QString path = QDir(m_folder).filePath(QStringLiteral("post-") + time.toString(TimeFormat)
                                                 + QStringLiteral(".rtf"));
    if (!TextFile::writeBytes(path, rtf, &outcome.reason)) {
        outcome.what = QStringLiteral("Could not keep the post in the history as \"%1\".")
                           .arg(QDir::toNativeSeparators(path));
        return outcome;
    }
    outcome.ok = true;
    const QList<Entry> after = entries();
    // Entries are newest first, so the indices from Capacity on are the oldest; with 51 files only
    // the 51st is removed.
    for (qsizetype i = Capacity; i < after.size(); ++i)
        QFile::remove(after.at(i).path);
    return outcome;
}

QString PostHistory::firstLine(const QString &path)
{
    QTextDocument doc;
    // A file that cannot be loaded as RTF gives an empty line rather than an error.
    if (!RichTextFile::load(path, RichTextFile::Rtf, &doc).ok)
        return QString();
    return doc.begin().text();
}
