/*
 * Checks each data-file writer and reader through its public entry point against hostile targets.
 * Writers are checked against a nearly full mounted disk and against paths that are no regular
 * file. Readers are checked against a FIFO and character device nodes. Rows are data-driven by the
 * Writer, Reader and Kind enums. write() dispatches one writer, and contents() and entries()
 * snapshot file bytes and folder listings before and after each write. This shows that a failure
 * leaves earlier data and the folder as they were.
 */
#include "characterlist.h"
#include "fulldisk.h"
#include "posthistory.h"
#include "preferences.h"
#include "richtextfile.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Every writer of a data file against a real full disk and against targets
// that are no regular file; every reader against files that cannot be read
// (a FIFO, a device). Each goes through TextFile's one write and read path.
class TestDataFiles : public QObject
{
    Q_OBJECT

public:
    // Q_ENUM registers these enums with the meta-object system, so QTest data columns can carry
    // them and QFETCH can read them back.
    enum Writer { Lines, Bytes, RtfSave, PlainSave, Prefs, Chars, History };
    Q_ENUM(Writer)
    enum Reader { ReadBytes, ReadLines, RtfLoad, PlainLoad, CharsLoad };
    Q_ENUM(Reader)
    enum Kind { Fifo, DeviceNode, LinkToDevice, Folder, DanglingLink };
    Q_ENUM(Kind)

private slots:
    void writersOnFullDisk_data();
    void writersOnFullDisk();
    void writersRefuseSpecialTargets_data();
    void writersRefuseSpecialTargets();
    void readersRefuseSpecialFiles_data();
    void readersRefuseSpecialFiles();
};

namespace {

// One shared document of 5000 'x' characters serves the RTF and plain saves and the history
// records. It is filled only on the first call, while it is still empty.
QTextDocument &post()
{
    static QTextDocument document;
    if (document.isEmpty())
        document.setPlainText(QString(5000, u'x'));
    return document;
}

// Runs one writer onto `path` (for History, the history folder).
bool write(TestDataFiles::Writer writer, const QString &path, QString *error)
{
    // Each case copies the writer's own error text into *error, so error must not be null, and
    // returns that writer's success flag.
    switch (writer) {
    case TestDataFiles::Lines:
        return TextFile::writeLines(path, QStringList(100, QString(48, u'n')), error);
    case TestDataFiles::Bytes:
        // 400 * 1024 = 409600 bytes.
        return TextFile::writeBytes(path, QByteArray(400 * 1024, 'b'), error);
    case TestDataFiles::RtfSave:
    case TestDataFiles::PlainSave: {
        const int type = writer == TestDataFiles::RtfSave ? RichTextFile::Rtf : RichTextFile::PlainText;
        const RichTextFile::Result result = RichTextFile::save(path, type, post());
        *error = result.error;
        return result.ok;
    }
    case TestDataFiles::Prefs: {
        Preferences prefs;
        prefs.toCol = 255;
        return prefs.save(path, error);
    }
    case TestDataFiles::Chars: {
        CharacterList list(path);
        // The list is filled with 500 names, "Character 0" through "Character 499".
        for (int i = 0; i < 500; ++i)
            list.add(u"Character %1"_s.arg(i));
        const CharacterList::SaveResult result = list.save();
        *error = result.error;
        return result.ok;
    }
    case TestDataFiles::History: {
        const PostHistory::Outcome outcome = PostHistory(path).record(post());
        *error = outcome.reason;
        return outcome.ok;
    }
    }
    // Reached only for a value outside the enum, which counts as a failure.
    return false;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // "<unreadable>" cannot be real file content, so before/after comparisons fail loudly if a
    // file vanishes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString &folder)
{
    // Hidden and System are included so dot-files and special nodes left behind by a writer also
    // appear. Sorting by name makes two listings comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

void TestDataFiles::writersOnFullDisk_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::newRow("text lines (QV.ini, notes.ini, chars.ini)") << Lines;
    QTest::newRow("bytes larger than any buffer") << Bytes;
    QTest::newRow("RTF save (notes, posts)") << RtfSave;
    QTest::newRow("plain-text save") << PlainSave;
    QTest::newRow("Save prefs (QV.ini)") << Prefs;
    QTest::newRow("character list (chars.ini)") << Chars;
    QTest::newRow("post history") << History;
}

void TestDataFiles::writersOnFullDisk()
{
    QFETCH(Writer, writer);
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));

    // A small earlier file (or post) that must come through unchanged.
    const QString target = disk.filePath(writer == History ? u"history"_s : u"target"_s);
    // The bytes that must survive are those of the target itself or, for History, the file of the
    // one post recorded just before.
    QString earlierFile = target;
    if (writer == History) {
        QTextDocument earlier;
        earlier.setPlainText(u"earlier"_s);
        QVERIFY(PostHistory(target).record(earlier));
        earlierFile = PostHistory(target).entries().constFirst().path;
    } else {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The write call returns the byte count, 9 for "earlier\r\n".
        QCOMPARE(file.write("earlier\r\n"), 9);
    }
    const QByteArray before = contents(earlierFile);
    const QStringList listing = entries(disk.path());
    const QStringList inside = writer == History ? entries(target) : QStringList();
    // Both snapshots are taken before filling, since the listing must match again once the disk is
    // emptied.
    QVERIFY(disk.fill());

    QString error;
    QVERIFY2(!write(writer, target, &error), "a write that did not reach the disk reports success");
    // The system's out-of-space message must reach the caller, which shows the failing write or
    // flush was checked rather than ignored.
    QVERIFY2(error.contains(u"No space left on device"_s), qPrintable(error));
    QCOMPARE(contents(earlierFile), before);
    // empty() removes what fill() added, so any remaining difference in the listing was left by
    // the failed writer.
    disk.empty();
    QCOMPARE(entries(disk.path()), listing);
    if (writer == History)
        QCOMPARE(entries(target), inside);
}

void TestDataFiles::writersRefuseSpecialTargets_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<Kind>("kind");
    // History is left out because its path is a folder rather than a file.
    const QList<QPair<Writer, const char *>> writers{
        {Lines, "text lines"}, {Bytes, "bytes"},  {RtfSave, "RTF save"},
        {PlainSave, "plain-text save"}, {Prefs, "QV.ini"}, {Chars, "chars.ini"}};
    const QList<QPair<Kind, const char *>> kinds{{Fifo, "a FIFO"},
                                                 {DeviceNode, "a device node"},
                                                 {LinkToDevice, "a link to a device node"},
                                                 {Folder, "a folder"},
                                                 {DanglingLink, "a link to nothing"}};
    // 6 writers times 5 kinds gives 30 rows.
    for (const auto &[writer, writerName] : writers) {
        for (const auto &[kind, kindName] : kinds)
            QTest::addRow("%s onto %s", writerName, kindName) << writer << kind;
    }
}

void TestDataFiles::writersRefuseSpecialTargets()
{
    QFETCH(Writer, writer);
    QFETCH(Kind, kind);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    const QByteArray native = QFile::encodeName(target);
    // Our own node like /dev/null's, so that a faulty writer replaces only it.
    const QByteArray device = QFile::encodeName(dir.filePath(u"null"_s));
    // Only character device nodes need root; the FIFO, folder and link rows run for any user.
    if ((kind == DeviceNode || kind == LinkToDevice) && geteuid() != 0)
        QSKIP("making a device node needs root");
    switch (kind) {
    case Fifo:
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        break;
    case DeviceNode:
        QCOMPARE(::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
        break;
    case LinkToDevice:
        QCOMPARE(::mknod(device.constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
        // The link points at a node inside the temporary folder, so a writer that follows it
        // reaches only that node.
        QCOMPARE(::symlink(device.constData(), native.constData()), 0);
        break;
    case Folder:
        QVERIFY(QDir(dir.path()).mkdir(u"target"_s));
        break;
    case DanglingLink:
        // The relative target "nowhere" resolves inside the temporary folder and is never created,
        // so the link dangles.
        QCOMPARE(::symlink("nowhere", native.constData()), 0);
        break;
    }
    // The listing is taken after the special target exists, so only entries the writer adds or
    // removes show up at the end.
    const QStringList listing = entries(dir.path());

    QString error;
    QVERIFY(!write(writer, target, &error));
    // The message must be specific: not empty, not the generic "Unknown error", and without the
    // full target path.
    QVERIFY2(!error.isEmpty() && !error.contains(target) && error != u"Unknown error"_s,
             qPrintable(error));

    struct stat info {};
    // lstat inspects the link itself rather than what it points to, so replacing a link with a
    // file is caught.
    QCOMPARE(::lstat(native.constData(), &info), 0);
    switch (kind) {
    case Fifo:
        QVERIFY(S_ISFIFO(info.st_mode));
        QVERIFY2(error.contains(u"FIFO"_s), qPrintable(error));
        break;
    case DeviceNode:
        QVERIFY(S_ISCHR(info.st_mode));
        QVERIFY2(error.contains(u"device"_s), qPrintable(error));
        break;
    case LinkToDevice:
        QVERIFY(S_ISLNK(info.st_mode));
        QCOMPARE(::lstat(device.constData(), &info), 0);
        QVERIFY2(S_ISCHR(info.st_mode), "the device node was replaced");
        QVERIFY2(error.contains(u"device"_s), qPrintable(error));
        break;
    case Folder:
        // For a folder only the type is checked; no wording of the error is required.
        QVERIFY(S_ISDIR(info.st_mode));
        break;
    case DanglingLink:
        QVERIFY(S_ISLNK(info.st_mode));
        // The writer did not create the link's target through the dangling link.
        QVERIFY(!QFileInfo::exists(dir.filePath(u"nowhere"_s)));
        QVERIFY2(error.contains(u"link"_s), qPrintable(error));
        break;
    }
    QCOMPARE(entries(dir.path()), listing);
}

void TestDataFiles::readersRefuseSpecialFiles_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("file"); // made for the row: "fifo", "zero" or "link" (to "zero")
    QTest::addColumn<QString>("reason");
    const QList<QPair<Reader, const char *>> readers{{ReadBytes, "bytes"},
                                                     {ReadLines, "text lines"},
                                                     {RtfLoad, "RTF open"},
                                                     {PlainLoad, "plain-text open"},
                                                     {CharsLoad, "chars.ini"}};
    // 5 readers times 3 files gives 15 rows. reason is the word the error text must contain.
    for (const auto &[reader, name] : readers) {
        QTest::addRow("%s of a FIFO", name) << reader << u"fifo"_s << u"FIFO"_s;
        QTest::addRow("%s of /dev/zero", name) << reader << u"zero"_s << u"device"_s;
        QTest::addRow("%s of a link to /dev/zero", name) << reader << u"link"_s << u"device"_s;
    }
}

void TestDataFiles::readersRefuseSpecialFiles()
{
    QFETCH(Reader, reader);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    const QByteArray zero = QFile::encodeName(dir.filePath(u"zero"_s));
    if (file == u"fifo"_s) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // A node of our own with /dev/zero's numbers: a faulty writer in a
        // reader's wake replaces only it.
        if (geteuid() != 0)
            QSKIP("making a device node needs root");
        // The zero node is made for both the "zero" and "link" rows; in the "zero" row it is the
        // path read.
        QCOMPARE(::mknod(zero.constData(), S_IFCHR | 0600, makedev(1, 5)), 0);
        if (file == u"link"_s)
            QCOMPARE(::symlink(zero.constData(), QFile::encodeName(path).constData()), 0);
    }

    // A reader that waits on the FIFO is let go after a while (its open
    // returns once a writer came and went), so the row fails instead of hanging.
    std::atomic<bool> done = false;
    std::atomic<bool> waited = false;
    // The rescue thread polls done up to 100 times at 50 ms, about 5 s. If a FIFO reader is still
    // blocked, it opens and closes the write end so the reader's open returns, and records this in
    // waited.
    std::thread rescue([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done && file == u"fifo"_s) {
            waited = true;
            // O_NONBLOCK keeps this open from blocking; it fails if no reader has the FIFO open,
            // and then there is nothing to close.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    // A reader that trusts size() reads /dev/zero until memory runs out: let
    // that end in this process, not on the machine.
    QFile statm(u"/proc/self/statm"_s);
    QVERIFY(statm.open(QIODevice::ReadOnly));
    // The first field of /proc/self/statm is the process's total size in pages.
    const qulonglong pages = statm.readLine().split(' ').value(0).toULongLong();
    rlimit old {};
    getrlimit(RLIMIT_AS, &old);
    rlimit capped = old;
    // The soft limit becomes the current size plus 1 GiB, never above the old soft limit. For
    // example, 50000 pages of 4096 bytes is 204800000 bytes, plus 1073741824 gives 1278541824.
    capped.rlim_cur = qMin<rlim_t>(old.rlim_cur, pages * qulonglong(sysconf(_SC_PAGESIZE)) + (1ULL << 30));
    setrlimit(RLIMIT_AS, &capped);

    bool ok = true;
    QString error;
    switch (reader) {
    case ReadBytes: {
        QByteArray data;
        ok = TextFile::readBytes(path, &data, &error);
        break;
    }
    case ReadLines: {
        const TextFile::ReadResult read = TextFile::readLines(path);
        ok = read.ok;
        error = read.error;
        break;
    }
    case RtfLoad:
    case PlainLoad: {
        QTextDocument document;
        const RichTextFile::Result result = RichTextFile::load(
            path, reader == RtfLoad ? RichTextFile::Rtf : RichTextFile::PlainText, &document);
        ok = result.ok;
        error = result.error;
        break;
    }
    case CharsLoad: {
        CharacterList list(path);
        const CharacterList::LoadResult result = list.load();
        ok = result.ok;
        error = result.error;
        // Nor does a later save replace what could not be read.
        list.add(u"Name"_s);
        // After a failed load, save must fail as well, so the special file stays in place.
        QVERIFY(!list.save().ok);
        break;
    }
    }
    // The rescue thread is stopped and the old limit restored before the assertions below, since a
    // failing QVERIFY returns from the function.
    done = true;
    rescue.join();
    setrlimit(RLIMIT_AS, &old);

    // waited is set only when the reader stayed blocked until the rescue thread let it go.
    QVERIFY2(!waited, "the reader waited on a FIFO");
    QVERIFY(!ok);
    QVERIFY2(error.contains(reason), qPrintable(error));
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
    // The path keeps its original type, whether FIFO, symbolic link or character device.
    QVERIFY(file == u"fifo"_s ? S_ISFIFO(info.st_mode) : file == u"link"_s ? S_ISLNK(info.st_mode) : S_ISCHR(info.st_mode));
    if (file != u"fifo"_s) {
        QCOMPARE(::lstat(zero.constData(), &info), 0);
        // The node behind the path or link is still a character device and was not swapped for a
        // regular file.
        QVERIFY2(S_ISCHR(info.st_mode), "the device node was replaced");
    }
}

QTEST_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
