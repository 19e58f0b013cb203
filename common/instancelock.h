#pragma once

#include <QLockFile>
#include <QString>

// One copy of the program per data folder: a lock file in the folder, held
// while the program runs. Two copies on one folder would write over each
// other's notes. A lock left by a copy that was killed (its process is gone)
// is taken over.
class InstanceLock
{
public:
    static const QString FileName;

    enum class Result {
        Acquired,
        HeldElsewhere, // another running copy holds the folder
        Failed,        // no lock could be made (a read-only folder, say): see errorString()
    };

    explicit InstanceLock(const QString &folder);
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    QString folder() const { return m_folder; }
    QString lockPath() const;

    // Never waits: a folder in use is reported at once. Released when the
    // object goes.
    Result acquire();
    bool isLocked() const { return m_lock.isLocked(); }
    // The process id the lock file names, 0 when it names none.
    qint64 holder() const;
    QString errorString() const { return m_error; }

    // What a second copy tells the user before it leaves.
    QString heldElsewhereMessage() const;

private:
    QString m_folder;
    QLockFile m_lock;
    QString m_error;
};
