/*
 * Keeps one running copy per data folder by holding a non-blocking flock on a lock file there.
 * acquire() first inspects the main file and then the spare, using a shared-lock probe to see
 * whether another process holds either one. It then tries to take an exclusive lock on each usable
 * file in order, and after each take it checks the other file again to catch a race. The open
 * descriptor in m_fd is the lock itself. The destructor closes it, and removes the file only if
 * the path still names the inode that was locked.
 */
#include "instancelock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const QString InstanceLock::FileName = QStringLiteral("quorvane.lock");
const QString InstanceLock::SpareFileName = QStringLiteral("quorvane.lock.2");

namespace {

// Turns an errno value into the system's own text, decoded from the local 8-bit encoding.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Gives the user-facing reason a lock path is not a regular file; links are tested first because
// callers use lstat results.
QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("It is a link.");
    if (S_ISDIR(mode))
        return QStringLiteral("It is a folder.");
    if (S_ISFIFO(mode))
        return QStringLiteral("It is a pipe (FIFO).");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("It is a device.");
    return QStringLiteral("It is not a regular file.");
}

// Opens an existing lock file without following a link or waiting on
// anything, and only when it is a regular file.
int openRegular(const QByteArray &path, int flags, QString *reason)
{
    // O_NOFOLLOW makes a link fail instead of being followed, and O_NONBLOCK keeps a FIFO or
    // device from blocking the open.
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *reason = systemReason(errno);
        return -1;
    }
    struct stat info {};
    // If fstat fails, info stays zeroed and kindOf falls through to "not a regular file".
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *reason = kindOf(info.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

InstanceLock::InstanceLock(const QString &folder)
    : m_folder(folder)
    , m_path(QDir(folder).filePath(FileName))
{
}

InstanceLock::~InstanceLock()
{
    // Nothing was acquired, or the lock was given back after a lost race.
    if (m_fd < 0)
        return;
    // The file goes only while it is still the one locked here.
    struct stat mine {};
    struct stat there {};
    const QByteArray path = QFile::encodeName(m_path);
    // Comparing device and inode keeps this copy from deleting a file that replaced the one it
    // locked.
    if (::fstat(m_fd, &mine) == 0 && ::lstat(path.constData(), &there) == 0 && mine.st_dev == there.st_dev
        && mine.st_ino == there.st_ino)
        ::unlink(path.constData());
    ::close(m_fd);
}

QString InstanceLock::lockPath() const
{
    return m_path;
}

InstanceLock::State InstanceLock::inspect(const QString &path, QString *reason) const
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat judges a link itself, not its target; a missing file is Free because take() will
    // create it.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno == ENOENT)
            return State::Free;
        *reason = systemReason(errno);
        return State::Unusable;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = kindOf(info.st_mode);
        return State::Unusable;
    }
    const int fd = openRegular(native, O_RDONLY, reason);
    if (fd < 0)
        return State::Unusable;
    // A shared lock is refused only while a running copy holds its own.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held ? State::Held : State::Free;
}

bool InstanceLock::take(const QString &path, QString *reason)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = openRegular(native, O_RDWR | O_CREAT, reason);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *reason = errno == EWOULDBLOCK ? QString() : systemReason(errno);
        ::close(fd);
        return false;
    }
    // Who holds it, for people and older copies; the system's lock is what
    // counts, so a full disk that takes no bytes does not undo it.
    const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                            + QSysInfo::machineHostName().toUtf8() + '\n'
                            + QCoreApplication::applicationName().toUtf8() + '\n';
    // The old contents are cleared before writing at offset 0, so a shorter pid leaves no stale
    // digits; a failed write is ignored.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, info.constData(), size_t(info.size()), 0);
    m_fd = fd;
    m_path = path;
    return true;
}

InstanceLock::Result InstanceLock::acquire()
{
    m_error.clear();
    m_notice.clear();
    // Repeated calls while holding the lock succeed without touching the files.
    if (m_fd >= 0)
        return Result::Acquired;
    if (!QFileInfo(m_folder).isDir()) {
        m_error = QStringLiteral("The folder does not exist.");
        return Result::Failed;
    }
    const QString candidates[] = {QDir(m_folder).filePath(FileName), QDir(m_folder).filePath(SpareFileName)};
    // A copy holding either file holds the folder.
    QString reasons[2];
    State states[2];
    // Every Held state is found before any take, so a copy holding only the spare still blocks
    // this one.
    for (int i = 0; i < 2; ++i) {
        states[i] = inspect(candidates[i], &reasons[i]);
        if (states[i] == State::Held) {
            m_path = candidates[i];
            return Result::HeldElsewhere;
        }
    }
    for (int i = 0; i < 2; ++i) {
        QString reason = reasons[i];
        if (states[i] != State::Unusable && take(candidates[i], &reason)) {
            // Another copy may have taken the other file meanwhile.
            QString ignored;
            // Two copies could each take a different file at once; the one that sees the other
            // held gives way.
            if (inspect(candidates[1 - i], &ignored) == State::Held) {
                ::close(m_fd);
                m_fd = -1;
                m_path = candidates[1 - i];
                return Result::HeldElsewhere;
            }
            // The notice is only set when the spare was used, so the main file's earlier reason
            // explains why.
            if (i == 1)
                m_notice = QStringLiteral("The lock file \"%1\" cannot be used (%2) Quorvane uses \"%3\" "
                                          "instead; remove \"%1\" to end this.")
                               .arg(QDir::toNativeSeparators(candidates[0]), reasons[0],
                                    QDir::toNativeSeparators(candidates[1]));
            return Result::Acquired;
        }
        // Empty means EWOULDBLOCK: another copy locked this file after inspect() saw it free.
        if (reason.isEmpty()) { // locked between the look and the take
            m_path = candidates[i];
            return Result::HeldElsewhere;
        }
        reasons[i] = reason;
        states[i] = State::Unusable;
    }
    // When both files fail for one reason, e.g. "Permission denied" twice, it appears once and
    // trimmed() drops the trailing space.
    m_error = QStringLiteral("%1 %2").arg(reasons[0], reasons[1] == reasons[0] ? QString() : reasons[1]).trimmed();
    return Result::Failed;
}

qint64 InstanceLock::holder() const
{
    QString reason;
    const int fd = openRegular(QFile::encodeName(m_path), O_RDONLY, &reason);
    if (fd < 0)
        return 0;
    // One byte short of the buffer keeps it zero-terminated; the pid is on the first line that
    // take() writes.
    char buffer[64] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    bool ok = false;
    // A first line such as "1234" gives 1234; text that does not parse, or a pid of zero or less,
    // gives 0.
    const qint64 pid = QByteArray(buffer, int(n)).split('\n').value(0).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

QString InstanceLock::heldElsewhereMessage() const
{
    return QStringLiteral("Quorvane is already running with the data folder \"%1\".\r\n"
                          "Only one copy at a time can use a folder: this one closes without changing anything.")
        .arg(QDir::toNativeSeparators(m_folder));
}

QString InstanceLock::failedMessage() const
{
    return QStringLiteral("Quorvane cannot lock its data folder \"%1\": %2\r\n"
                          "Without the lock another copy could write over its notes: this one closes without "
                          "changing anything.")
        .arg(QDir::toNativeSeparators(m_folder), m_error);
}
