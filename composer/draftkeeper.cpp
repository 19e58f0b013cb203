/*
 * Keeps crash-recovery copies of the post and of a note's unsaved edits as RTF files in one
 * folder, and at the next start reads back, removes or moves aside what the previous run left.
 * collect() runs before start(), and start() turns on the change handlers. After that,
 * postChanged() and noteChanged() arm a single-shot timer. flush() then takes snapshots on the GUI
 * thread and hands each write to a one-thread pool, whose Outcomes come back under a mutex and are
 * reported by deliver(). Every removal or move waits for queued writes first, so a late job cannot
 * bring a draft back; keepAtEnd() writes ended.ini last.
 */
#include "draftkeeper.h"

#include "appfolder.h"
#include "richtextfile.h"
#include "rtfreader.h"
#include "textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

// The default name of the drafts folder, placed under AppFolder when the constructor gets an empty
// folder.
const QString DraftKeeper::FolderName = QStringLiteral("drafts");

namespace {

// exists() follows links and is false for a broken one, so isSymLink() is checked too: a name held
// by a dangling link still counts as taken, for example when moveAside() looks for a free name.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Drafts are always RTF as this program writes it: anything else is not one.
bool readDraft(const QString &path, QTextDocument *document, QString *error)
{
    QByteArray data;
    if (!TextFile::readBytes(path, &data, error))
        return false;
    if (!data.startsWith("{\\rtf")) {
        *error = QStringLiteral("It is not an RTF file.");
        return false;
    }
    RtfReader reader;
    const RtfReader::Result result = reader.read(data, document);
    if (!result.ok) {
        *error = result.error;
        return false;
    }
    return true;
}

// Makes `kept` follow `document` when it followed another (a post opened or
// started afresh), and reads it whole. The post is told of at once on Open,
// so its first draft while typing reads only what changed; a note is told of
// at its first edit, a key, and is read whole at its first draft instead.
void follow(KeptSnapshot &kept, QTextDocument *document)
{
    if (kept.follow(document))
        kept.take();
}

// Runs on the GUI thread when a write is queued; only the returned snapshot is captured by the
// job, so the worker never reads the QTextDocument itself.
RtfWriter::Snapshot takeSnapshot(KeptSnapshot &kept, QTextDocument *document)
{
    follow(kept, document);
    return kept.take();
}

} // namespace

DraftKeeper::DraftKeeper(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? AppFolder::filePath(FolderName) : folder)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DraftKeeper::flush);
    // One thread keeps the files changing in the order the jobs were started; an expiry of -1
    // keeps that thread alive between writes instead of ending it when idle.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

DraftKeeper::~DraftKeeper()
{
    // Jobs capture `this`, so they must all end before the members they use go away.
    m_worker.waitForDone();
}

QString DraftKeeper::postPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("post.rtf"));
}

QString DraftKeeper::notePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("note.rtf"));
}

QString DraftKeeper::noteIdentityPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("note.ini"));
}

QString DraftKeeper::endMarkPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("ended.ini"));
}

// ---- start ------------------------------------------------------------------------

QString DraftKeeper::outside(const QString &path) const
{
    // Nothing there yet is inside: it is made as a plain folder.
    const QFileInfo folder(m_folder);
    if (!folder.exists() && !folder.isSymLink())
        return QString();
    // absolutePath() is the folder that holds the drafts folder: for ".../app/drafts" it is
    // ".../app". The drafts folder and `path` are both checked against it.
    const QString data = folder.absolutePath();
    QString problem = TextFile::outsideProblem(m_folder, data);
    if (problem.isEmpty() && path != m_folder)
        problem = TextFile::outsideProblem(path, data);
    return problem;
}

DraftKeeper::Found DraftKeeper::collect()
{
    // A write still under way could recreate or change a file while it is being read or moved.
    waitForWrites();
    Found found;
    // Drafts reached through a link to elsewhere are not ours to move or remove.
    if (const QString problem = outside(m_folder); !problem.isEmpty()) {
        found.problems.append({QStringLiteral("The drafts in \"%1\" are left alone.").arg(QDir::toNativeSeparators(m_folder)),
                               problem});
        return found;
    }
    // Moves an unreadable draft aside with the tag "unreadable" and records a problem either way.
    // It returns the new path, or an empty string when the file stayed where it was.
    auto keptAside = [this, &found](const QString &kind, const QString &path, const QString &reason) {
        QString moveError;
        const QString aside = moveAside(path, QStringLiteral("unreadable"), &moveError);
        if (aside.isEmpty()) {
            found.problems.append({QStringLiteral("Could not read the draft of %1 \"%2\"; it is left where it is.")
                                       .arg(kind, QDir::toNativeSeparators(path)),
                                   reason});
            return QString();
        }
        found.problems.append({QStringLiteral("Could not read the draft of %1 \"%2\"; it is kept as \"%3\".")
                                   .arg(kind, QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside)),
                               reason});
        return aside;
    };

    if (present(postPath())) {
        auto post = std::make_unique<QTextDocument>();
        QString error;
        if (!readDraft(postPath(), post.get(), &error))
            keptAside(QStringLiteral("the post"), postPath(), error);
        else if (post->isEmpty())
            QFile::remove(postPath()); // nothing in it to offer
        else
            found.post = std::move(post);
    }

    if (present(notePath())) {
        auto note = std::make_unique<QTextDocument>();
        QString error;
        Identity identity;
        // note.ini holds the number on its first line and the name on its second. For "12" and
        // "Shopping" the identity is {12, "Shopping"}. A first line of "x", fewer than two lines,
        // or a number below zero leaves the edits unowned and they are kept aside.
        const TextFile::ReadResult lines = TextFile::readLines(noteIdentityPath());
        bool numbered = false;
        if (lines.ok && lines.lines.size() >= 2)
            identity = {lines.lines.at(0).toInt(&numbered), lines.lines.at(1)};
        if (!lines.ok)
            error = QStringLiteral("Which note the edits belong to is not known: %1").arg(lines.error);
        else if (!numbered || identity.number < 0)
            error = QStringLiteral("Which note the edits belong to is not known: \"%1\" is damaged.")
                        .arg(QDir::toNativeSeparators(noteIdentityPath()));
        // The note's RTF is read only when its identity is known. Caching the identity means the
        // first write of the same note does not rewrite note.ini.
        if (error.isEmpty() && readDraft(notePath(), note.get(), &error)) {
            found.note = std::move(note);
            found.noteNumber = identity.number;
            found.noteName = identity.name;
            m_identityOnDisk = identity;
        } else {
            const QString aside = keptAside(QStringLiteral("a note's edits"), notePath(), error);
            // The number and name go with the edits they name.
            if (!aside.isEmpty() && present(noteIdentityPath())) {
                const QFileInfo info(aside);
                // The identity follows the moved edits: "note-unreadable-<time>.rtf" gets
                // "note-unreadable-<time>.ini" beside it.
                QFile::rename(noteIdentityPath(), info.dir().filePath(info.completeBaseName() + QStringLiteral(".ini")));
            }
        }
    } else if (present(noteIdentityPath())) {
        // The run ended between writing the number and the edits: no edits.
        QFile::remove(noteIdentityPath());
    }
    // The mark is removed here only when nothing was found. Otherwise it stays until start(),
    // discard() or keepAside() removes it.
    found.endedNormally = present(endMarkPath());
    if (found.isEmpty() && found.endedNormally)
        QFile::remove(endMarkPath());
    return found;
}

// The drafts folder is removed last, and only if it is empty, because rmdir() removes only empty
// folders. Nothing is touched when the folder reaches outside through a link.
void DraftKeeper::discard()
{
    waitForWrites();
    if (!outside(m_folder).isEmpty())
        return;
    QFile::remove(endMarkPath());
    QFile::remove(postPath());
    removeNoteDraft();
    QDir().rmdir(m_folder);
}

// Moves note.rtf aside with the tag "unrestored". When that fails, the message says where the
// edits stay and joins the reason with the move error.
DraftKeeper::Problem DraftKeeper::keepNoteAside(const QString &name, const QString &reason)
{
    waitForWrites();
    const QString what = QStringLiteral("The unsaved edits of the note \"%1\" could not be restored").arg(name);
    QString error;
    const QString aside = moveAside(notePath(), QStringLiteral("unrestored"), &error);
    if (aside.isEmpty())
        return {what + QStringLiteral("; they stay in \"%1\".").arg(QDir::toNativeSeparators(notePath())),
                reason + QLatin1Char(' ') + error};
    const QFileInfo info(aside);
    // note.ini goes with the moved edits, so nothing on disk now says which note is current and
    // the cached identity is dropped.
    QFile::rename(noteIdentityPath(), info.dir().filePath(info.completeBaseName() + QStringLiteral(".ini")));
    m_identityOnDisk.reset();
    return {what + QStringLiteral("; they are kept as \"%1\".").arg(QDir::toNativeSeparators(aside)), reason};
}

// The end mark goes first. Each draft present is then moved aside with the tag "declined", and a
// failed move of one file does not stop the other. Only the note's move takes note.ini along.
QList<DraftKeeper::Problem> DraftKeeper::keepAside()
{
    QList<Problem> problems;
    QFile::remove(endMarkPath());
    for (const QString &path : {postPath(), notePath()}) {
        if (!present(path))
            continue;
        QString error;
        const QString aside = moveAside(path, QStringLiteral("declined"), &error);
        if (aside.isEmpty()) {
            problems.append({QStringLiteral("Could not move the draft \"%1\" aside.").arg(QDir::toNativeSeparators(path)),
                             error});
        } else if (path == notePath()) {
            const QFileInfo info(aside);
            QFile::rename(noteIdentityPath(), info.dir().filePath(info.completeBaseName() + QStringLiteral(".ini")));
            m_identityOnDisk.reset();
        }
    }
    return problems;
}

QString DraftKeeper::offerText(const Found &found)
{
    QStringList kept;
    if (found.post)
        kept << QStringLiteral("the post that was being written");
    if (found.note)
        kept << QStringLiteral("unsaved edits of the note \"%1\"").arg(found.noteName);
    const bool one = kept.size() == 1 && found.post;
    return QStringLiteral("Quorvane did not end normally last time. It kept %1.\r\n"
                          "Restore %2? No puts %2 in the post history.")
        .arg(kept.join(QStringLiteral(" and ")), one ? QStringLiteral("it") : QStringLiteral("them"));
}

// Builds "<stem>-<tag>-<yyyyMMdd-HHmmss><suffix>", for example "post-declined-<time>.rtf", then
// "post-declined-<time>-2.rtf" when that name is taken within the same second. Taken names are
// skipped up to 999 tries, but the first failed rename ends the search with the file's error.
QString DraftKeeper::moveAside(const QString &path, const QString &tag, QString *error) const
{
    const QFileInfo info(path);
    const QString stem = info.completeBaseName() + QLatin1Char('-') + tag + QLatin1Char('-')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? QString(stem + suffix)
                                    : QString(stem + QLatin1Char('-') + QString::number(n) + suffix);
        const QString target = info.dir().filePath(name);
        if (present(target))
            continue;
        QFile file(path);
        if (file.rename(target))
            return target;
        if (error)
            *error = file.errorString();
        return QString();
    }
    if (error)
        *error = QStringLiteral("No free name beside it.");
    return QString();
}

// ---- while running ------------------------------------------------------------------

void DraftKeeper::start()
{
    // What was left is in the editors again: a crash from here on must ask.
    QFile::remove(endMarkPath());
    // Until this flag is set, postChanged(), noteChanged() and noteSettled() do nothing.
    m_started = true;
}

void DraftKeeper::schedule()
{
    // In the first pause, and never more than one delay after the first
    // change not yet kept: steady typing is kept too, with one write per delay.
    if (!m_unkept.isValid())
        m_unkept.start();
    // With the default delay of 2000 and a pause delay of 300: the first change at t=0 sets the
    // timer to 300. A key at t=1900 leaves 100, so the write comes at t=2000 at the latest. Each
    // call restarts the timer, so steady keys only push it back until `left` runs out.
    const qint64 left = qMax<qint64>(0, m_delay - m_unkept.elapsed());
    m_timer.start(int(qMin<qint64>(qMin(PauseDelay, m_delay), left)));
}

// m_post is a QPointer, so a document deleted before the timer fires reads as null in writePost()
// and nothing is written.
void DraftKeeper::postChanged(QTextDocument *post)
{
    if (!m_started)
        return;
    m_post = post;
    m_postDue = true;
    follow(m_postShot, post);
    schedule();
}

void DraftKeeper::noteChanged(QTextDocument *note, int number, const QString &name)
{
    if (!m_started)
        return;
    m_note = note;
    // The identity is taken at every change, so the next write names the note that holds the edits
    // at that moment.
    m_noteIdentity = {number, name};
    m_noteDue = true;
    schedule();
}

// Drops any pending note write. It also stops following the document, so the next note is read
// whole, and then removes the files.
void DraftKeeper::noteSettled()
{
    if (!m_started)
        return;
    m_note = nullptr;
    m_noteDue = false;
    m_noteShot.follow(nullptr);
    removeNoteDraft();
}

void DraftKeeper::removeNoteDraft()
{
    // After the writes under way: a note draft written later would stand for
    // edits that are settled.
    m_worker.waitForDone();
    if (!outside(m_folder).isEmpty())
        return;
    // The edits first: a lone number names nothing and is dropped at start.
    QFile::remove(notePath());
    QFile::remove(noteIdentityPath());
    // With the cache empty, the next writeNote() writes note.ini again before the edits.
    m_identityOnDisk.reset();
}

void DraftKeeper::flush()
{
    m_timer.stop();
    // Invalidating starts a new delay window at the next change. The post is queued before the
    // note.
    m_unkept.invalidate();
    if (m_postDue)
        writePost();
    if (m_noteDue)
        writeNote();
}

void DraftKeeper::waitForWrites()
{
    m_worker.waitForDone();
    // Reports the outcomes here rather than waiting for the queued deliver() calls. Those later
    // find an empty list and do nothing.
    deliver();
}

void DraftKeeper::finish()
{
    m_timer.stop();
    m_unkept.invalidate();
    // Cleared before waiting, so change calls made meanwhile are ignored and nothing new is
    // queued.
    m_started = false;
    m_post = nullptr;
    m_note = nullptr;
    m_postDue = m_noteDue = false;
    // A write under way ends first, or it would leave a draft behind.
    waitForWrites();
    if (!outside(m_folder).isEmpty())
        return;
    QFile::remove(endMarkPath());
    QFile::remove(postPath());
    removeNoteDraft();
    QDir().rmdir(m_folder);
}

void DraftKeeper::run(std::function<Outcome()> job)
{
    // The job runs on the worker; its outcome is queued back to the thread this object lives in.
    m_worker.start([this, job = std::move(job)] {
        const Outcome outcome = job();
        {
            QMutexLocker lock(&m_outcomesLock);
            m_outcomes.append(outcome);
        }
        QMetaObject::invokeMethod(this, &DraftKeeper::deliver, Qt::QueuedConnection);
    });
}

void DraftKeeper::deliver()
{
    QList<Outcome> outcomes;
    {
        QMutexLocker lock(&m_outcomesLock);
        // Swapping keeps the lock short; report() then runs without holding it.
        outcomes.swap(m_outcomes);
    }
    for (const Outcome &outcome : std::as_const(outcomes))
        report(outcome);
}

void DraftKeeper::report(const Outcome &outcome)
{
    if (outcome.identityLost)
        m_identityOnDisk.reset();
    if (!outcome.ok) {
        failed(outcome.path, outcome.reason);
        return;
    }
    // A successful removal job has an empty path: it neither emits written nor ends a run of
    // failures.
    if (outcome.path.isEmpty())
        return; // a removal
    // A success re-arms writeFailed, so the next failure is announced again.
    m_failing = false;
    emit written(outcome.path);
}


bool DraftKeeper::keepAtEnd(Problem *problem)
{
    m_timer.stop();
    bool postDue = m_postDue;
    bool noteDue = m_noteDue;
    {
        // The caller tells the user, with the choice of what to do.
        const QSignalBlocker quiet(this);
        // Writes under way end first; a draft whose last write failed is
        // written again now.
        m_lastFailure = Problem();
        // m_lastFailure was cleared just before this, so only failures of writes still under way
        // count. With signals blocked, failed() records them without emitting.
        waitForWrites();
        if (!m_lastFailure.what.isEmpty()) {
            // A failure at note.rtf rewrites only the note, and one at post.rtf only the post. A
            // failure at note.ini or at the folder rewrites both, because that path is neither
            // draft.
            postDue = m_postDue = m_postDue || (m_post && m_lastFailurePath != notePath());
            noteDue = m_noteDue = m_noteDue || (m_note && m_lastFailurePath != postPath());
            m_lastFailure = Problem();
        }
        if (m_postDue)
            writePost();
        if (m_noteDue)
            writeNote();
        waitForWrites();
    }
    if (!m_lastFailure.what.isEmpty()) {
        // The run goes on: what is not written stays due.
        m_postDue = m_postDue || postDue;
        m_noteDue = m_noteDue || noteDue;
        *problem = m_lastFailure;
        return false;
    }
    m_started = false;
    m_post = nullptr;
    m_note = nullptr;
    // No draft on disk: the end needs no mark, and the folder goes if it is empty.
    if (!present(postPath()) && !present(notePath())) {
        QFile::remove(endMarkPath());
        QDir().rmdir(m_folder);
        return true;
    }
    // Written last: the mark never stands for drafts that are not complete.
    QString error;
    if (!TextFile::writeLines(endMarkPath(), {QStringLiteral("ended")}, &error)) {
        // Without the mark, the drafts left would look like a crash at the next start, so keeping
        // resumes.
        m_started = true;
        *problem = {QStringLiteral("Could not mark the drafts in \"%1\" as kept.")
                        .arg(QDir::toNativeSeparators(m_folder)),
                    error};
        return false;
    }
    return true;
}

// Called on the worker thread inside jobs. mkpath() also returns true when the folder already
// exists.
bool DraftKeeper::ensureFolder(QString *error) const
{
    if (QDir().mkpath(m_folder))
        return true;
    *error = QFileInfo(m_folder).exists() ? QStringLiteral("Something that is not a folder is in the way.")
                                          : QStringLiteral("The folder could not be created.");
    return false;
}

// Every failure is recorded for keepAtEnd(), but writeFailed is emitted only for the first of a
// series.
void DraftKeeper::failed(const QString &path, const QString &reason)
{
    m_lastFailurePath = path;
    m_lastFailure = {QStringLiteral("Could not keep a draft in \"%1\".").arg(QDir::toNativeSeparators(path)),
                     reason};
    if (m_failing)
        return;
    m_failing = true;
    emit writeFailed(m_lastFailure.what, m_lastFailure.reason);
}

void DraftKeeper::writePost()
{
    // Cleared first: a change during the write sets it again and schedules another write.
    m_postDue = false;
    if (!m_post)
        return;
    if (const QString problem = outside(postPath()); !problem.isEmpty()) {
        failed(postPath(), problem);
        return;
    }
    // The removal goes through the worker too, so it lands after any write of the post queued
    // before it.
    if (m_post->isEmpty()) {
        // Nothing worth offering after a crash.
        run([path = postPath()] {
            if (present(path))
                QFile::remove(path);
            return Outcome{};
        });
        return;
    }
    run([this, path = postPath(), post = takeSnapshot(m_postShot, m_post)] {
        Outcome outcome;
        if (!ensureFolder(&outcome.reason))
            return Outcome{false, m_folder, outcome.reason};
        const RichTextFile::Result saved = RichTextFile::saveRtf(path, post);
        return Outcome{saved.ok, path, saved.error};
    });
}

void DraftKeeper::writeNote()
{
    m_noteDue = false;
    if (!m_note)
        return;
    for (const QString &path : {notePath(), noteIdentityPath()}) {
        if (const QString problem = outside(path); !problem.isEmpty()) {
            failed(path, problem);
            return;
        }
    }
    // Edits of another note must never stand under this note's number.
    const bool newIdentity = m_identityOnDisk != m_noteIdentity;
    const bool otherNumber = !m_identityOnDisk || m_identityOnDisk->number != m_noteIdentity.number;
    const QStringList identityLines{QString::number(m_noteIdentity.number), m_noteIdentity.name};
    // Told otherwise by the outcome when note.ini could not be written.
    m_identityOnDisk = m_noteIdentity;
    run([this, note = notePath(), identity = noteIdentityPath(), newIdentity, otherNumber, identityLines,
         edits = takeSnapshot(m_noteShot, m_note)] {
        Outcome outcome;
        if (!ensureFolder(&outcome.reason))
            return Outcome{false, m_folder, outcome.reason, newIdentity};
        if (newIdentity) {
            if (otherNumber)
                QFile::remove(note);
            if (!TextFile::writeLines(identity, identityLines, &outcome.reason))
                return Outcome{false, identity, outcome.reason, true};
        }
        const RichTextFile::Result saved = RichTextFile::saveRtf(note, edits);
        return Outcome{saved.ok, note, saved.error};
    });
}
