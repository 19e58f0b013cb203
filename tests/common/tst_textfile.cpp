/*
 * Exercises the TextFile helpers end to end: line splitting, number printing, writing lines as one
 * byte per character with CR LF endings and reading them back, and saves that write a temporary
 * file in the target's folder and keep the old file on each failure tested here. The program's own
 * fsync replaces the library one so one test can make the flush fail on demand; that flag is set
 * only around the call under test so every other write syncs normally. Reads are checked against a
 * byte cap that counts what arrives, not the size the file system reports. The last test points
 * AppFolder at a temporary folder through QUORVANE_HOME and checks PathExists against a file and a
 * folder.
 */
#include "appfolder.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Set by a test: the next fsync fails with EIO, as on a dying disk.
bool failFsync = false;
}

// Interposed for this test program only: the saves under test call it.
extern "C" int fsync(int fd)
{
    // When the flag is set, fail as a disk error would, with errno EIO, whose standard message
    // "Input/output error" is what failedFsyncKeepsOldFile looks for.
    if (failFsync) {
        errno = EIO;
        return -1;
    }
    // Otherwise go straight to the kernel: calling fsync by name here would reach this same
    // function again.
    return int(::syscall(SYS_fsync, fd));
}

// Each slot is one QtTest case; a slot ending in _data feeds rows to the slot of the same name
// without it.
class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void splitLines_data();
    void splitLines();
    void wholeNumber_data();
    void wholeNumber();
    void writeLinesBytesAndReadBack();
    void failedWriteKeepsOldFile();
    void failedFsyncKeepsOldFile();
    void fileCutShortBeforeRenameKeepsOldFile();
    void readRefusesFoldersAndMissingFiles();
    void readCapCountsBytesNotReportedSize();
    void appFolderAndPathExists();
};

// CR LF, a lone LF and a lone CR each end a line, a final line end adds no empty line after it,
// and empty lines, blanks and quotes inside a line come through unchanged.
void TestTextFile::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty file has no lines") << QString() << QStringList();
    QTest::newRow("CR LF after every line") << u"a\r\nb\r\n"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("last line without an end") << u"a\r\nb"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("empty lines kept") << u"\r\n\r\nx\r\n"_s << QStringList{QString(), QString(), u"x"_s};
    QTest::newRow("LF and CR alone") << u"a\nb\rc"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("blanks kept") << u"  a , \"b\" \r\n"_s << QStringList{u"  a , \"b\" "_s};
}

void TestTextFile::splitLines()
{
    QFETCH(QString, text);
    QTEST(TextFile::splitLines(text), "lines");
}

// A number prints with one leading place for the sign and one trailing blank: 2 gives " 2 ", while
// -5 puts its minus in that place and gives "-5 ".
void TestTextFile::wholeNumber_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("printed");
    QTest::newRow("zero") << qint64(0) << u" 0 "_s;
    QTest::newRow("positive") << qint64(2) << u" 2 "_s;
    QTest::newRow("largest note number") << qint64(32767) << u" 32767 "_s;
    QTest::newRow("negative") << qint64(-5) << u"-5 "_s;
}

void TestTextFile::wholeNumber()
{
    QFETCH(qint64, value);
    QTEST(TextFile::wholeNumber(value), "printed");
}

void TestTextFile::writeLinesBytesAndReadBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"x.ini"_s);
    // The second line holds non-ASCII characters and the third is empty, so the round trip covers
    // both the encoding and an empty last line.
    const QStringList lines{u"[QV Prefs]"_s, u"Zoë € “q”"_s, QString()};
    QString error;
    QVERIFY2(TextFile::writeLines(path, lines, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each character is one byte and every line, the empty last one included, ends in CR LF: the
    // nine characters of the second line give nine bytes.
    QCOMPARE(file.readAll(), QByteArray("[QV Prefs]\r\nZo\xEB \x80 \x93q\x94\r\n\r\n"));
    const TextFile::ReadResult read = TextFile::readLines(path);
    QVERIFY(read.ok);
    QCOMPARE(read.lines, lines);

    QVERIFY(TextFile::canEncode(u"Zoë € “q”"_s));
    // Greek letters and a character beyond 16 bits have no byte in the file's encoding, so
    // canEncode refuses both.
    QVERIFY(!TextFile::canEncode(u"Ωμέγα"_s));
    QVERIFY(!TextFile::canEncode(u"a\U0001F600"_s));
}

void TestTextFile::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"keep.ini"_s);
    QString error;
    QVERIFY(TextFile::writeLines(path, {u"old"_s}, &error));
    // A missing parent folder and a folder in the way both fail, as root too.
    QVERIFY(!TextFile::writeLines(dir.filePath(u"no/such/file"_s), {u"x"_s}, &error));
    // The reason alone: callers put the path in front of it.
    QVERIFY2(error.contains(u"No such file or directory"_s) && !error.contains(dir.path()), qPrintable(error));
    // A folder standing where the file would go: the write must fail there too.
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
    error.clear();
    QVERIFY(!TextFile::writeLines(dir.filePath(u"folder"_s), {u"x"_s}, &error));
    QVERIFY(!error.isEmpty());
    // The earlier file still reads back, and it is the only file in the folder, so no temporary
    // file was left behind.
    QCOMPARE(TextFile::readLines(path).lines, QStringList{u"old"_s});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"keep.ini"_s});
}

void TestTextFile::failedFsyncKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"keep.ini"_s);
    QString error;
    QVERIFY(TextFile::writeLines(path, {u"old"_s}, &error));
    // Set only around this save so the first write above and every later one sync normally.
    failFsync = true;
    const bool saved = TextFile::writeLines(path, {u"new"_s}, &error);
    failFsync = false;
    QVERIFY(!saved);
    QVERIFY2(error.contains(u"Input/output error"_s), qPrintable(error));
    QCOMPARE(TextFile::readLines(path).lines, QStringList{u"old"_s});
    // Hidden entries are listed too, so a leftover temporary file is caught whatever its name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"keep.ini"_s});
}

void TestTextFile::fileCutShortBeforeRenameKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"keep.ini"_s);
    QString error;
    QVERIFY(TextFile::writeLines(path, {u"old"_s}, &error));
    // Another process (or a file system that lies) cuts the temporary file
    // short after every write succeeded.
    const QByteArray content(400 * 1024, 'x');
    // Counts the descriptors truncated; exactly one is expected, the temporary file the save has
    // open.
    int cut = 0;
    const bool saved = TextFile::save(
        path,
        [&](QIODevice *device, QString *) {
            if (device->write(content) != content.size())
                return false;
            // Each entry in /proc/self/fd links to what that descriptor has open; one inside the
            // test folder that is not the target itself is the save's temporary file.
            const QDir fds(u"/proc/self/fd"_s);
            for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
                const QString target = QFile::symLinkTarget(fds.filePath(fd));
                // Cutting it to 100 bytes after the 400 KiB write succeeded leaves only a size
                // check after writing to notice, and the error must name that 100.
                if (target.startsWith(dir.path() + u'/') && target != path && ::ftruncate(fd.toInt(), 100) == 0)
                    ++cut;
            }
            return true;
        },
        &error);
    QCOMPARE(cut, 1);
    QVERIFY(!saved);
    QVERIFY2(error.contains(u"100"_s), qPrintable(error));
    QCOMPARE(TextFile::readLines(path).lines, QStringList{u"old"_s});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"keep.ini"_s});
}

void TestTextFile::readCapCountsBytesNotReportedSize()
{
    // The kernel reports size 0 for this file, which holds far more.
    const QString maps = u"/proc/self/maps"_s;
    // The reported size is 0 although reading yields data, so a cap based on the reported size
    // would let any amount through.
    QCOMPARE(QFileInfo(maps).size(), 0);
    QByteArray data;
    QString error;
    // With the default cap the whole map is read.
    QVERIFY2(TextFile::readBytes(maps, &data, &error), qPrintable(error));
    QVERIFY(data.size() > 64);
    data.clear();
    // With a 64-byte cap the read fails once more than 64 bytes arrive, and the buffer stays empty
    // rather than holding a partial read.
    QVERIFY(!TextFile::readBytes(maps, &data, &error, 64));
    QVERIFY2(error.contains(u"larger"_s), qPrintable(error));
    QVERIFY(data.isEmpty());
}

// A folder and a missing path both fail with a message; the ok flag, not the lines, says whether a
// read worked.
void TestTextFile::readRefusesFoldersAndMissingFiles()
{
    QTemporaryDir dir;
    TextFile::ReadResult r = TextFile::readLines(dir.path());
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    r = TextFile::readLines(dir.filePath(u"missing"_s));
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());

    QFile big(dir.filePath(u"big"_s));
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(2048, 'x'));
    big.close();
    QByteArray data;
    QString error;
    // 2048 bytes against a 1024-byte cap are refused with the same "larger" message as the /proc
    // case.
    QVERIFY(!TextFile::readBytes(big.fileName(), &data, &error, 1024));
    QVERIFY(error.contains(u"larger"_s));
}

void TestTextFile::appFolderAndPathExists()
{
    QTemporaryDir dir;
    // AppFolder takes its folder from this variable; it is removed at the end so later tests do
    // not inherit it.
    qputenv("QUORVANE_HOME", dir.path().toLocal8Bit());
    QCOMPARE(AppFolder::path(), dir.path());
    QCOMPARE(AppFolder::filePath(u"QV.ini"_s), dir.path() + u"/QV.ini"_s);
    // PathExists is false before the file is written and true after, even for a file with no
    // lines.
    QVERIFY(!PathExists(QString(), AppFolder::filePath(u"QV.ini"_s)));
    QString error;
    QVERIFY(TextFile::writeLines(AppFolder::filePath(u"QV.ini"_s), {}, &error));
    QVERIFY(PathExists(QString(), AppFolder::filePath(u"QV.ini"_s)));
    // A folder with a file's name does not count as an existing path.
    QVERIFY(QDir(dir.path()).mkdir(u"notes.ini"_s));
    QVERIFY(!PathExists(QString(), AppFolder::filePath(u"notes.ini"_s)));
    qunsetenv("QUORVANE_HOME");
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
