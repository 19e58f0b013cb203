#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QMutex>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

#include "rtfwriter.h"

#include <functional>
#include <memory>
#include <optional>

// Keeps the post being written, and the unsaved edits of the current note, in
// the folder "drafts" of the application folder, a short time after each
// change: a crash, a kill or a power cut loses at most the last seconds. A
// normal end writes them at once and marks them as left on purpose, so the
// next start takes them back without a question; drafts found without that
// mark mean that the last run did not end normally.
//
// The GUI thread only takes a snapshot of a changed document; the RTF is made
// and the files written, synced and replaced on one worker thread, in the
// order they were asked for, so typing waits neither on the writer nor on the
// disk.
//
// Files: post.rtf; note.rtf with note.ini (the note's number and name, so that
// edits never go back into another note). A draft that cannot be read, or a
// note's edits whose note is gone, are kept aside in the same folder under a
// new name, never deleted.
class DraftKeeper : public QObject
{
    Q_OBJECT

public:
    // At most this far behind the last change, in milliseconds.
    static constexpr int DefaultDelay = 2000;
    // Sooner when typing stops for this long: the GUI thread's share of a
    // write then falls in a pause rather than between two keys.
    static constexpr int PauseDelay = 300;
    static const QString FolderName;

    struct Problem {
        QString what; // with the path
        QString reason;
    };

    // What the last run left.
    struct Found {
        std::unique_ptr<QTextDocument> post;
        std::unique_ptr<QTextDocument> note;
        int noteNumber = -1;
        QString noteName;
        QList<Problem> problems; // drafts that could not be read, now kept aside
        bool endedNormally = false; // left by a normal end, not by a crash
        bool isEmpty() const { return !post && !note; }
    };

    // `folder` defaults to the application folder's "drafts".
    explicit DraftKeeper(const QString &folder = QString(), QObject *parent = nullptr);
    // Waits for the writes under way.
    ~DraftKeeper() override;

    QString folder() const { return m_folder; }
    QString postPath() const;
    QString notePath() const;
    QString noteIdentityPath() const;
    QString endMarkPath() const;

    int delay() const { return m_delay; }
    void setDelay(int milliseconds) { m_delay = milliseconds; }

    // At start, before start(): reads the drafts the last run left. Unreadable
    // ones are moved aside and listed in `problems`.
    Found collect();
    // The drafts collect() found go (once they are safe elsewhere).
    void discard();
    // The drafts found could not be put elsewhere: they are moved aside
    // under new names, never deleted. Lists what could not be moved.
    QList<Problem> keepAside();
    // The note's edits could not go back into their note (for `reason`): they
    // are moved aside. Returns the message that says where they are.
    Problem keepNoteAside(const QString &name, const QString &reason);
    // The question that offers the drafts found.
    static QString offerText(const Found &found);

    // From here on changes are kept; before it they are ignored, so that the
    // start-up (Clear, a restore) never touches the drafts found.
    void start();
    bool isStarted() const { return m_started; }

    // The post changed; `post` is read when the draft is written.
    void postChanged(QTextDocument *post);
    // Note `number`, named `name`, has unsaved edits held by `note`.
    void noteChanged(QTextDocument *note, int number, const QString &name);
    // The note has no unsaved edits any more (saved, dropped, another note loaded).
    void noteSettled();

    // Starts writing what is due now; the timer calls it.
    void flush();
    // Waits until every write asked for is on the disk and reported.
    void waitForWrites();
    // A normal end: a write under way finishes, then the drafts go and
    // nothing is kept after this.
    void finish();
    // A normal end that keeps the post and the note's edits for the next
    // start: what is due is written now and the drafts are marked as left on
    // purpose. False, with what failed and why, when they could not be kept.
    bool keepAtEnd(Problem *problem);

signals:
    // One draft file was written (for tests and benchmarks).
    void written(const QString &path);
    // A draft could not be written. Reported once until a write succeeds again.
    void writeFailed(const QString &what, const QString &reason);

private:
    struct Identity {
        int number = -1;
        QString name;
        bool operator==(const Identity &) const = default;
    };

    // What a job on the worker thread tells the GUI thread.
    struct Outcome {
        bool ok = true;
        QString path; // written, or named in the failure
        QString reason;
        bool identityLost = false; // note.ini may not say what m_identityOnDisk says
    };

    void schedule();
    void writePost();
    void writeNote();
    void run(std::function<Outcome()> job);
    void deliver();
    void report(const Outcome &outcome);
    bool ensureFolder(QString *error) const;
    // Why `path` (or the drafts folder itself) would reach outside the
    // application folder through a link; empty when it stays inside.
    QString outside(const QString &path) const;
    void failed(const QString &path, const QString &reason);
    void removeNoteDraft();
    // Moves `path` to "<stem>-<tag>-<time><suffix>" beside it; returns the new path.
    QString moveAside(const QString &path, const QString &tag, QString *error) const;

    QString m_folder;
    int m_delay = DefaultDelay;
    bool m_started = false;
    QTimer m_timer;
    QElapsedTimer m_unkept; // since the first change not yet written

    QPointer<QTextDocument> m_post;
    bool m_postDue = false;
    // Snapshots of the post and the note kept up to date, so that taking
    // one costs what changed, not the document's length.
    KeptSnapshot m_postShot;
    KeptSnapshot m_noteShot;

    QPointer<QTextDocument> m_note;
    Identity m_noteIdentity;
    bool m_noteDue = false;
    // What note.ini on disk says, when known.
    std::optional<Identity> m_identityOnDisk;

    bool m_failing = false;

    QThreadPool m_worker; // one thread: the files change in the order asked
    QMutex m_outcomesLock;
    QList<Outcome> m_outcomes; // done on the worker, not yet reported
    Problem m_lastFailure;
    QString m_lastFailurePath;
};
