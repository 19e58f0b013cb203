#pragma once

#include <QString>

// One copy of the program per data folder: a lock file in the folder, locked
// by the system (flock) while the program runs. Two copies on one folder would
// write over each other's notes. Whether a lock is held is judged by what holds
// it: the system's lock goes with its process, so a file left by a killed copy,
// or naming a process number that was reused, is taken over. A lock file that
// cannot be used (a FIFO, a device, a folder, a link, a file that cannot be
// opened) is never opened for waiting: a second lock file beside it is used,
// and said so.
class InstanceLock
{
public:
    static const QString FileName;
    // Beside FileName, used when that one cannot be.
    static const QString SpareFileName;

    enum class Result {
        Acquired,
        HeldElsewhere, // another running copy holds the folder
        Failed,        // no lock could be made (a full or read-only folder): see errorString()
    };

    explicit InstanceLock(const QString &folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    QString folder() const { return m_folder; }
    // The lock file in use (or tried first).
    QString lockPath() const;

    // Never waits: a folder in use is reported at once. Released, and its file
    // removed, when the object goes.
    Result acquire();
    bool isLocked() const { return m_fd >= 0; }
    // The process id the lock file names, 0 when it names none.
    qint64 holder() const;
    QString errorString() const { return m_error; }
    // Said once to the user after an acquire() that had to work around a
    // lock file; empty otherwise.
    QString notice() const { return m_notice; }

    // What a second copy tells the user before it leaves.
    QString heldElsewhereMessage() const;
    // What a copy that could make no lock tells the user before it leaves.
    QString failedMessage() const;

private:
    enum class State { Free, Held, Unusable };
    State inspect(const QString &path, QString *reason) const;
    bool take(const QString &path, QString *reason);

    QString m_folder;
    QString m_path;
    int m_fd = -1;
    QString m_error;
    QString m_notice;
};
