#include "instancelock.h"

#include <QDir>
#include <QFileInfo>

const QString InstanceLock::FileName = QStringLiteral("quorvane.lock");

InstanceLock::InstanceLock(const QString &folder)
    : m_folder(folder)
    , m_lock(QDir(folder).filePath(FileName))
{
    // Held for the whole run: only a dead holder makes the lock stale, never its age.
    m_lock.setStaleLockTime(0);
}

QString InstanceLock::lockPath() const
{
    return QDir(m_folder).filePath(FileName);
}

InstanceLock::Result InstanceLock::acquire()
{
    m_error.clear();
    if (m_lock.isLocked())
        return Result::Acquired;
    if (m_lock.tryLock(0))
        return Result::Acquired;
    // A lock file that names no process was left by a start that ended while
    // making it (or by a power cut): it could keep the folder locked for
    // ever. A live holder keeps its file locked by the system as well, so
    // the removal fails while one exists.
    if (m_lock.error() == QLockFile::LockFailedError && holder() == 0 && m_lock.removeStaleLockFile()
        && m_lock.tryLock(0))
        return Result::Acquired;
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        return Result::HeldElsewhere;
    case QLockFile::PermissionError:
        m_error = QStringLiteral("The folder cannot be written to.");
        break;
    default:
        m_error = QFileInfo(m_folder).isDir() ? QStringLiteral("The lock file could not be made.")
                                               : QStringLiteral("The folder does not exist.");
        break;
    }
    return Result::Failed;
}

qint64 InstanceLock::holder() const
{
    qint64 pid = 0;
    QString host;
    QString app;
    return m_lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}

QString InstanceLock::heldElsewhereMessage() const
{
    return QStringLiteral("Quorvane is already running with the data folder \"%1\".\r\n"
                          "Only one copy at a time can use a folder: this one closes without changing anything.")
        .arg(QDir::toNativeSeparators(m_folder));
}
