/*
 * Runs the Pack and Go and Unpack commands. Each resolves the drive folder through DiskFolder,
 * checks that every file to be copied exists, asks for confirmation and for a disk, and then
 * copies through copyAll. copyAll first calls finishInterrupted, which lets NoteJournal::recover
 * settle an interrupted copy and refuses while a journal remains, and only then hands the work to
 * NoteTransfer::run. Every question and error goes through the prompter; sizes are compared in
 * rounded kilobytes, with free space taken from the replaceable freeSpace function.
 */
#include "packandgo.h"

#include "appfolder.h"
#include "notestore.h"
#include "notetransfer.h"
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

QString inFolder(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// Messages that speak of drive A: name the folder standing for it.
QString whichFolder(const QString &drive)
{
    return QStringLiteral("Drive A: is the folder %1.").arg(QDir::toNativeSeparators(drive));
}

bool canList(const QString &path)
{
#ifdef Q_OS_UNIX
    // On Unix, opendir tests that the folder can really be listed, which needs read permission on
    // it; other systems fall back to isDir and isReadable.
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
#else
    return QFileInfo(path).isDir() && QFileInfo(path).isReadable();
#endif
}

} // namespace

PackAndGo::PackAndGo(Prompter *prompter, const QString &appFolder)
    : freeSpace([](const QString &path) { return QStorageInfo(path).bytesAvailable(); })
    , m_prompter(prompter)
    , m_appFolder(appFolder)
    , m_diskFolder(prompter, appFolder)
{
}

QString PackAndGo::defaultDrive()
{
    return QStringLiteral("/media/floppy0");
}

QString PackAndGo::driveA()
{
    const QString drive = qEnvironmentVariable("QUORVANE_DRIVE_A");
    // A non-empty environment value wins and is cleaned, so trailing slashes and ".." segments do
    // not affect later path comparisons.
    return drive.isEmpty() ? defaultDrive() : QDir::cleanPath(drive);
}

QString PackAndGo::appFolder() const
{
    // Looked up on each call when no folder was given, so a change of application folder takes
    // effect.
    return m_appFolder.isEmpty() ? AppFolder::path() : m_appFolder;
}

qint64 PackAndGo::kilobytes(qint64 bytes)
{
    // Rounds half to even; for example, 1536 bytes gives 1 KB with 512 over and an odd 1, so 2 KB,
    // while 2560 bytes stays at 2 KB and 1537 bytes gives 2 KB.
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
    // The path is made absolute and cleaned first, so forms like a trailing slash find the real
    // parent.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (::stat(QFile::encodeName(clean).constData(), &self) != 0)
        return false;
    // "/" has no parent to compare with, so it counts as a mount point once stat succeeds.
    if (clean == QLatin1String("/"))
        return true;
    const QString up = QFileInfo(clean).path();
    if (::stat(QFile::encodeName(up).constData(), &parent) != 0)
        return false;
    // A different device number from the parent means another file system is mounted at this path.
    return self.st_dev != parent.st_dev;
#else
    const QStorageInfo info(path);
    return info.isValid() && QDir::cleanPath(info.rootPath()) == QDir::cleanPath(path);
#endif
}

qint64 PackAndGo::ShowFileSize(const QString &filespec, bool bDrive) const
{
    const qint64 bytes = bDrive ? freeSpace(filespec) : QFileInfo(filespec).size();
    // A negative figure becomes 0 before rounding.
    return kilobytes(qMax<qint64>(0, bytes));
}

bool PackAndGo::diskTest(const QString &drive) const
{
    if (!QFileInfo(drive).isDir() || !canList(drive))
        return false;
    // An empty mount point must never receive a pack.
    if (drive == defaultDrive() && !isMountPoint(drive))
        return false;
    return true;
}

bool PackAndGo::waitForDisk(const QString &drive)
{
    // Re-tests after each Ok; any answer other than Ok ends the wait.
    while (!diskTest(drive)) {
        if (m_prompter->message(QStringLiteral("Please insert a floppy disk"), QStringLiteral("Insert Disk"),
                                Prompter::OkCancel, Prompter::Critical, whichFolder(drive))
            != Prompter::Ok)
            return false;
    }
    return true;
}

QStringList PackAndGo::transferNames(int lastNote) const
{
    // Builds the same list, in the same order, as NoteTransfer::names().
    QStringList names;
    names.reserve(lastNote + 2);
    names << IndexName;
    for (int i = 0; i <= lastNote; ++i)
        names << QLatin1String("note") + QString::number(i) + QLatin1String(".rtf");
    return names;
}

bool PackAndGo::copyAll(const char *operation, const QString &from, const QString &to, int lastNote)
{
    // What an earlier, interrupted copy left is put right first.
    if (!finishInterrupted())
        return false;
    QList<NoteProblem> problems;
    const bool ok = NoteTransfer::run(QLatin1String(operation), appFolder(), from, to, lastNote, &problems);
    // Every problem collected by the run is reported in order before its result is returned.
    for (const NoteProblem &problem : std::as_const(problems))
        m_prompter->reportError(problem.what, problem.reason);
    return ok;
}

bool PackAndGo::finishInterrupted()
{
    const NoteJournal::Recovery recovery = NoteJournal::recover(appFolder());
    for (const NoteProblem &problem : recovery.problems)
        m_prompter->reportError(problem.what, problem.reason);
    // The recovery notice is shown even when problems were reported.
    if (!recovery.notice.isEmpty())
        m_prompter->message(recovery.notice, QStringLiteral("Notes"), Prompter::OkOnly);
    if (!recovery.problems.isEmpty())
        return false;
    // A journal that survives recovery belongs to a copy it could not settle, here one to a disk
    // that is not present, so no new copy may start.
    if (NoteJournal::entryExists(NoteJournal::path(appFolder()))) {
        m_prompter->reportError(QStringLiteral("Could not copy the notes: an earlier copy to a disk that is not in "
                                               "the drive was interrupted."),
                                QStringLiteral("Insert that disk and open the notes again to finish it, or remove %1.")
                                    .arg(NoteJournal::path(appFolder())));
        return false;
    }
    return true;
}

PackAndGo::Outcome PackAndGo::pack(int lastNote)
{
    const QString drive = m_diskFolder.resolve(DiskFolder::ForWriting);
    if (drive.isEmpty())
        return Outcome::Cancelled;
    // Recorded as soon as a folder is resolved, even if the command is later cancelled.
    m_lastFolder = drive;
    const QString folder = appFolder();
    const QStringList names = transferNames(lastNote);
    qint64 required = 0;
    // Each file is rounded on its own before summing; for example, files of 1536, 512 and 100
    // bytes need 2 + 0 + 0 = 2 KB.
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

    if (!waitForDisk(drive))
        return Outcome::Cancelled;
    const qint64 free = ShowFileSize(drive, true);
    // Free space is read only after the disk test passes; free space equal to the requirement is
    // enough.
    if (free - required < 0) {
        m_prompter->message(QStringLiteral("You do not have enough space on your floppy.\r\nYou require ")
                                + QString::number(required) + QStringLiteral("Kbytes"),
                            QStringLiteral("Error"), Prompter::OkOnly, Prompter::Critical, whichFolder(drive));
        return Outcome::TooLittleRoom;
    }
    return copyAll("pack", folder, drive, lastNote) ? Outcome::Packed : Outcome::Failed;
}

PackAndGo::Outcome PackAndGo::unpack(int *lastNote)
{
    const QString drive = m_diskFolder.resolve(DiskFolder::ForReading);
    if (drive.isEmpty())
        return Outcome::Cancelled;
    m_lastFolder = drive;
    if (m_prompter->message(QStringLiteral("Please comfirm that you wish to unpack notes\r\n"
                                           "from the A: drive\r\n"
                                           "Please ensure disk is in drive"),
                            QStringLiteral("Unpack"), Prompter::OkCancel, Prompter::NoIcon, whichFolder(drive))
        != Prompter::Ok)
        return Outcome::Cancelled;

    if (!waitForDisk(drive))
        return Outcome::Cancelled;
    const QString diskIndex = inFolder(drive, IndexName);
    if (!PathExists(QString(), diskIndex)) {
        m_prompter->message(QStringLiteral("Sorry Floppy drive does not contain information"),
                            QStringLiteral("Error"), Prompter::OkOnly, Prompter::Critical, whichFolder(drive));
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
    if (!copyAll("unpack", drive, appFolder(), last))
        return Outcome::Failed;
    *lastNote = last;
    return Outcome::Unpacked;
}
