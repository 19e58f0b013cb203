#pragma once

#include "diskfolder.h"

#include <QString>
#include <QStringList>

#include <functional>

class Prompter;

// Pack and Go and Unpack: whole-file copies of the note index and the note
// files between the application folder and the folder standing for drive A:.
// Questions and reports go through the prompter.
class PackAndGo
{
public:
    enum class Outcome { Cancelled, TooLittleRoom, NoIndex, Failed, Packed, Unpacked };

    // An empty folder means the application folder, looked up at each use.
    explicit PackAndGo(Prompter *prompter, const QString &appFolder = QString());

    // The folder named for drive A: without asking: QUORVANE_DRIVE_A, else the
    // floppy's mount point. The commands use diskFolder(), which also knows the
    // user's choice.
    static QString driveA();
    static QString defaultDrive();
    // Bytes to kilobytes, an exact half going to the even neighbour.
    static qint64 kilobytes(qint64 bytes);
    // True when `path` is where a file system is mounted.
    static bool isMountPoint(const QString &path);

    // Kilobytes: the free space of the drive folder `filespec` (bDrive), else
    // the size of the file `filespec`.
    qint64 ShowFileSize(const QString &filespec, bool bDrive) const;
    // True when the drive folder exists and can be listed (and, for the
    // default folder, has a medium mounted).
    bool diskTest(const QString &drive) const;
    // Asks for a disk until the disk test passes; false when the user cancels.
    bool waitForDisk(const QString &drive);

    DiskFolder &diskFolder() { return m_diskFolder; }
    // The folder the last command used.
    QString lastFolder() const { return m_lastFolder; }

    Outcome pack(int lastNote);
    // On Unpacked, `lastNote` holds the restored index's last note.
    Outcome unpack(int *lastNote);

    // Free bytes of a folder; replaceable so that tests can set the figure.
    std::function<qint64(const QString &)> freeSpace;

private:
    QString appFolder() const;
    QStringList transferNames(int lastNote) const;
    // Copies the note index and notes 0 to lastNote from one folder to the
    // other; all or nothing.
    bool copyAll(const char *operation, const QString &from, const QString &to, int lastNote);
    // Completes or undoes a copy a crash interrupted; false when one is
    // still pending or could not be put right.
    bool finishInterrupted();

    Prompter *m_prompter;
    QString m_appFolder;
    DiskFolder m_diskFolder;
    QString m_lastFolder;
};
