#include "packandgo.h"

#include "appfolder.h"
#include "notestore.h"
#include "prompter.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

const QString IndexName = QStringLiteral("notes.ini");
const QString StagedSuffix = QStringLiteral(".part");

QString inFolder(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

bool canList(const QString &path)
{
#ifdef Q_OS_UNIX
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
#else
    return QFileInfo(path).isDir() && QFileInfo(path).isReadable();
#endif
}

// Replaces `to` with `from` in one step, as rename(2) does on POSIX.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = qt_error_string(errno);
    return false;
#else
    QFile::remove(to);
    QFile file(from);
    if (file.rename(to))
        return true;
    *error = file.errorString();
    return false;
#endif
}

// A plain copy: note files are small, and QFile::copy's temporary file per
// copy costs more than the copy itself across thousands of notes.
bool copyFile(const QString &from, const QString &to, QString *error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = source.errorString();
        return false;
    }
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = target.errorString();
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            *error = source.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (target.write(buffer, n) != n) {
            *error = target.errorString();
            return false;
        }
    }
    if (!target.flush()) {
        *error = target.errorString();
        return false;
    }
    target.close();
    if (target.error() != QFileDevice::NoError) {
        *error = target.errorString();
        return false;
    }
    return true;
}

} // namespace

PackAndGo::PackAndGo(Prompter *prompter, const QString &appFolder)
    : freeSpace([](const QString &path) { return QStorageInfo(path).bytesAvailable(); })
    , m_prompter(prompter)
    , m_appFolder(appFolder)
{
}

QString PackAndGo::defaultDrive()
{
    return QStringLiteral("/media/floppy0");
}

QString PackAndGo::driveA()
{
    const QString drive = qEnvironmentVariable("QUORVANE_DRIVE_A");
    return drive.isEmpty() ? defaultDrive() : QDir::cleanPath(drive);
}

QString PackAndGo::appFolder() const
{
    return m_appFolder.isEmpty() ? AppFolder::path() : m_appFolder;
}

qint64 PackAndGo::kilobytes(qint64 bytes)
{
    qint64 kb = bytes / 1024;
    const qint64 rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && kb % 2 != 0))
        ++kb;
    return kb;
}

bool PackAndGo::isMountPoint(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat self {};
    struct stat parent {};
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (::stat(QFile::encodeName(clean).constData(), &self) != 0)
        return false;
    if (clean == QLatin1String("/"))
        return true;
    const QString up = QFileInfo(clean).path();
    if (::stat(QFile::encodeName(up).constData(), &parent) != 0)
        return false;
    return self.st_dev != parent.st_dev;
#else
    const QStorageInfo info(path);
    return info.isValid() && QDir::cleanPath(info.rootPath()) == QDir::cleanPath(path);
#endif
}

qint64 PackAndGo::ShowFileSize(const QString &filespec, bool bDrive) const
{
    const qint64 bytes = bDrive ? freeSpace(filespec) : QFileInfo(filespec).size();
    return kilobytes(qMax<qint64>(0, bytes));
}

bool PackAndGo::diskTest() const
{
    const QString drive = driveA();
    if (!QFileInfo(drive).isDir() || !canList(drive))
        return false;
    // An empty mount point must never receive a pack.
    if (drive == defaultDrive() && !isMountPoint(drive))
        return false;
    return true;
}

void PackAndGo::waitForDisk()
{
    while (!diskTest())
        m_prompter->message(QStringLiteral("Please insert a floppy disk"), QStringLiteral("Insert Disk"),
                            Prompter::OkOnly, Prompter::Critical);
}

QStringList PackAndGo::transferNames(int lastNote) const
{
    QStringList names;
    names.reserve(lastNote + 2);
    names << IndexName;
    for (int i = 0; i <= lastNote; ++i)
        names << QLatin1String("note") + QString::number(i) + QLatin1String(".rtf");
    return names;
}

bool PackAndGo::copyAll(const QString &from, const QString &to, const QStringList &names)
{
    QStringList staged;
    staged.reserve(names.size());
    auto discard = [&staged] {
        for (const QString &path : std::as_const(staged))
            QFile::remove(path);
    };

    // Each copy lands beside its target first; targets are replaced only once
    // every copy is complete, so a failing medium never leaves half a store.
    for (const QString &name : names) {
        const QString source = inFolder(from, name);
        const QString part = inFolder(to, name) + StagedSuffix;
        QString error;
        if (!copyFile(source, part, &error)) {
            m_prompter->reportError(QStringLiteral("Could not copy %1 to %2.").arg(source, part), error);
            QFile::remove(part);
            discard();
            return false;
        }
        staged << part;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString error;
        const QString target = inFolder(to, names.at(i));
        if (!replaceFile(staged.at(i), target, &error)) {
            m_prompter->reportError(QStringLiteral("Could not replace %1.").arg(target), error);
            staged = staged.mid(i);
            discard();
            return false;
        }
    }
    return true;
}

PackAndGo::Outcome PackAndGo::pack(int lastNote)
{
    const QString folder = appFolder();
    const QStringList names = transferNames(lastNote);
    qint64 required = 0;
    for (const QString &name : names) {
        const QString path = inFolder(folder, name);
        if (!PathExists(QString(), path)) {
            m_prompter->reportError(QStringLiteral("Could not pack the notes: %1 is missing.").arg(path),
                                    QStringLiteral("Nothing was copied."));
            return Outcome::Failed;
        }
        required += ShowFileSize(path, false);
    }

    if (m_prompter->message(QStringLiteral("Are you sure that you wish to pack for transport?"),
                            QStringLiteral("Pack and Go!"), Prompter::YesNo)
        != Prompter::Yes)
        return Outcome::Cancelled;

    waitForDisk();
    const QString drive = driveA();
    const qint64 free = ShowFileSize(drive, true);
    if (free - required < 0) {
        m_prompter->message(QStringLiteral("You do not have enough space on your floppy.\r\nYou require ")
                                + QString::number(required) + QStringLiteral("Kbytes"),
                            QStringLiteral("Error"), Prompter::OkOnly, Prompter::Critical);
        return Outcome::TooLittleRoom;
    }
    return copyAll(folder, drive, names) ? Outcome::Packed : Outcome::Failed;
}

PackAndGo::Outcome PackAndGo::unpack(int *lastNote)
{
    if (m_prompter->message(QStringLiteral("Please comfirm that you wish to unpack notes\r\n"
                                           "from the A: drive\r\n"
                                           "Please ensure disk is in drive"),
                            QStringLiteral("Unpack"), Prompter::OkCancel)
        != Prompter::Ok)
        return Outcome::Cancelled;

    waitForDisk();
    const QString drive = driveA();
    const QString diskIndex = inFolder(drive, IndexName);
    if (!PathExists(QString(), diskIndex)) {
        m_prompter->message(QStringLiteral("Sorry Floppy drive does not contain information"),
                            QStringLiteral("Error"), Prompter::OkOnly, Prompter::Critical);
        return Outcome::NoIndex;
    }

    // Everything is checked on the disk before anything local is replaced.
    const TextFile::ReadResult read = NoteStore::readIndexLines(diskIndex);
    if (!read.ok) {
        m_prompter->reportError(QStringLiteral("Could not read the note index %1.").arg(diskIndex), read.error);
        return Outcome::Failed;
    }
    const int last = NoteStore::parseIndex(read.lines).lastNote;
    const QStringList names = transferNames(last);
    for (const QString &name : names) {
        const QString path = inFolder(drive, name);
        if (!PathExists(QString(), path)) {
            m_prompter->reportError(QStringLiteral("Could not unpack the notes: %1 is missing.").arg(path),
                                    QStringLiteral("Nothing was changed."));
            return Outcome::Failed;
        }
    }
    if (!copyAll(drive, appFolder(), names))
        return Outcome::Failed;
    *lastNote = last;
    return Outcome::Unpacked;
}
