#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

// A real full file system for write-failure tests: a small tmpfs mounted on a
// temporary folder, then filled. Needs root (tests and CI run as root); tests
// skip with the reason from skipReason() otherwise.
class FullDisk
{
public:
    explicit FullDisk(int kilobytes = 64)
    {
        if (geteuid() != 0) {
            m_reason = QStringLiteral("mounting a tmpfs needs root");
            return;
        }
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
        const int rc = QProcess::execute(QStringLiteral("mount"),
                                         {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                          QStringLiteral("-o"),
                                          QStringLiteral("size=%1k").arg(kilobytes),
                                          QStringLiteral("tmpfs"), m_dir.path()});
        if (rc != 0) {
            m_reason = QStringLiteral("mount -t tmpfs failed (%1)").arg(rc);
            return;
        }
        m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString skipReason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Uses up every free byte, leaving what is already there intact.
    bool fill()
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) > 0) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) > 0) {
        }
        return true;
    }
    // Frees the space again.
    void empty() { QFile::remove(filePath(QStringLiteral(".filler"))); }

private:
    QTemporaryDir m_dir;
    QString m_reason;
    bool m_mounted = false;
};

// In a test: FullDisk disk; if (!disk.isMounted()) QSKIP(qPrintable(disk.skipReason()));
