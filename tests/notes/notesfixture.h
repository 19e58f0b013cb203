#pragma once

#include "richtextbox.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A temporary application folder and a temporary folder standing for drive A:,
// with helpers to lay out a note store and read it back.
struct NotesFixture {
    QTemporaryDir home;
    QTemporaryDir drive;

    NotesFixture()
    {
        qputenv("QUORVANE_HOME", QFile::encodeName(home.path()));
        qputenv("QUORVANE_DRIVE_A", QFile::encodeName(drive.path()));
    }
    ~NotesFixture()
    {
        qunsetenv("QUORVANE_HOME");
        qunsetenv("QUORVANE_DRIVE_A");
    }
    NotesFixture(const NotesFixture &) = delete;
    NotesFixture &operator=(const NotesFixture &) = delete;

    QString path(const QString &name) const { return home.filePath(name); }
    static QString noteName(int k) { return QStringLiteral("note%1.rtf").arg(k); }

    static QString bodyOf(const QString &name) { return name + QStringLiteral(" body\r\nsecond line"); }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    static QByteArray indexBytes(const QStringList &names)
    {
        QString text = TextFile::wholeNumber(names.size() - 1) + QStringLiteral("\r\n");
        for (const QString &name : names)
            text += name + QStringLiteral("\r\n");
        return TextFile::encode(text);
    }

    // A store in `folder` as the program writes it; each note's body is bodyOf(its name).
    static void seedIn(const QString &folder, const QStringList &names)
    {
        writeFile(folder + QStringLiteral("/notes.ini"), indexBytes(names));
        for (int k = 0; k < names.size(); ++k)
            writeFile(folder + QLatin1Char('/') + noteName(k), TextFile::encode(bodyOf(names.at(k))));
    }
    void seed(const QStringList &names) const { seedIn(home.path(), names); }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }
    QByteArray bytes(const QString &name) const { return readAll(path(name)); }

    // The text of a note file as the rich text box reads it.
    static QString textOf(const QString &path)
    {
        RichTextBox box;
        if (!box.loadFile(path))
            return QStringLiteral("<unreadable>");
        return box.text();
    }
    QString body(int k) const { return textOf(path(noteName(k))); }

    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    QStringList files() const { return filesIn(home.path()); }

    // Makes writes to `path` fail: a folder with something in it takes its place.
    static void blockWrites(const QString &path)
    {
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path + QStringLiteral("/blocked")));
    }
};

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Makes a file immutable (or not again), so that renaming it fails for real,
// even as root. False where the file system has no such flag.
inline bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Lifts the flag again at the end of a test, so the temporary folder can go.
struct Immutable {
    QString path;
    bool set = false;
    explicit Immutable(const QString &p)
        : path(p)
        , set(setImmutable(p, true))
    {
    }
    ~Immutable()
    {
        if (set)
            setImmutable(path, false);
    }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;
};
