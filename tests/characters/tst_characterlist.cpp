/*
 * Tests CharacterList, the list of names kept in a file of CRLF-ended Windows-1252 lines: its
 * sorted order, reading a file and writing it back byte for byte, leaving out names the file
 * cannot hold, and reporting failed creation, loading and saving. Each test works in its own
 * QTemporaryDir and compares the file's bytes with the expected ones.
 */
#include "characterlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

class tst_CharacterList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sortedOrder_data();
    void sortedOrder();
    void readsLinesAsWritten_data();
    void readsLinesAsWritten();
    void namesTheFileCannotHoldAreLeftOut();
    void failedCreateAndSaveAreReported_data();
    void failedCreateAndSaveAreReported();
    void unreadableFileIsNeverReplaced();

private:
    static QByteArray readAll(const QString &path);
    static void writeAll(const QString &path, const QByteArray &bytes);
};

void tst_CharacterList::initTestCase()
{
    // Collation follows the user's language; pin one so rows are stable.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

QByteArray tst_CharacterList::readAll(const QString &path)
{
    QFile file(path);
    // A marker instead of an empty array, so a missing file cannot pass a comparison with an
    // expected empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

void tst_CharacterList::writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void tst_CharacterList::sortedOrder_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("case is ignored") << QStringList{u"carol"_qs, u"Bob"_qs, u"alice"_qs, u"Dave"_qs}
                                     << QStringList{u"alice"_qs, u"Bob"_qs, u"carol"_qs, u"Dave"_qs};
    QTest::newRow("equal names keep the order they came in")
        << QStringList{u"bob"_qs, u"Ann"_qs, u"BOB"_qs, u"Bob"_qs, u"bob"_qs}
        << QStringList{u"Ann"_qs, u"bob"_qs, u"BOB"_qs, u"Bob"_qs, u"bob"_qs};
    QTest::newRow("empty name first") << QStringList{u"Zed"_qs, QString(), u"Al"_qs, QString()}
                                      << QStringList{QString(), QString(), u"Al"_qs, u"Zed"_qs};
    QTest::newRow("prefix before longer name") << QStringList{u"Anna"_qs, u"Ann"_qs, u"Ann Lee"_qs}
                                               << QStringList{u"Ann"_qs, u"Ann Lee"_qs, u"Anna"_qs};
    // Émile lands between Edgar and Fred, which takes the pinned locale's collation, not a
    // comparison of code units; Zoë follows the plain Zoe.
    QTest::newRow("accented letter among its base letter")
        << QStringList{u"Fred"_qs, u"\u00C9mile"_qs, u"Edgar"_qs, u"Zo\u00EB"_qs, u"Zoe"_qs}
        << QStringList{u"Edgar"_qs, u"\u00C9mile"_qs, u"Fred"_qs, u"Zoe"_qs, u"Zo\u00EB"_qs};
}

// Adding one by one and loading a file in that order give the same list.
void tst_CharacterList::sortedOrder()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"chars.ini"_qs);
    CharacterList list(path);
    for (const QString &name : added)
        list.add(name);
    QCOMPARE(list.names(), expected);

    // The same names written as CRLF-ended Latin-1 lines must load into the same order, so sorting
    // on load matches sorting on add.
    QByteArray bytes;
    for (const QString &name : added)
        bytes += name.toLatin1() + "\r\n";
    writeAll(path, bytes);
    CharacterList loaded(path);
    QVERIFY(loaded.load().ok);
    QCOMPARE(loaded.names(), expected);
}

void tst_CharacterList::readsLinesAsWritten_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("saved");

    // Each row gives the file's bytes, the names loaded and the bytes a save writes back: names
    // come back sorted, every line ends in CRLF, and nothing is trimmed.
    QTest::newRow("empty file") << QByteArray() << QStringList() << QByteArray();
    QTest::newRow("one empty line") << QByteArray("\r\n") << QStringList{QString()}
                                    << QByteArray("\r\n");
    QTest::newRow("spaces are part of the name")
        << QByteArray("  Bob \r\nAnn\r\n") << QStringList{u"  Bob "_qs, u"Ann"_qs}
        << QByteArray("  Bob \r\nAnn\r\n");
    QTest::newRow("last line without its end")
        << QByteArray("Zoe\r\nAnn") << QStringList{u"Ann"_qs, u"Zoe"_qs}
        << QByteArray("Ann\r\nZoe\r\n");
    // A lone LF and a lone CR each end a line as CRLF does; the save writes CRLF throughout.
    QTest::newRow("lone LF and CR line ends")
        << QByteArray("Cy\nBo\rAl\r\n") << QStringList{u"Al"_qs, u"Bo"_qs, u"Cy"_qs}
        << QByteArray("Al\r\nBo\r\nCy\r\n");
    // Bytes are read and written as Windows-1252: 0x80 comes in as the euro sign and goes back out
    // as 0x80, so the file round-trips unchanged.
    QTest::newRow("Windows-1252 bytes")
        << QByteArray("Ren\xE9\r\nG\xFCnter \x80\r\n")
        << QStringList{u"G\u00FCnter \u20AC"_qs, u"Ren\u00E9"_qs}
        << QByteArray("G\xFCnter \x80\r\nRen\xE9\r\n");
}

void tst_CharacterList::readsLinesAsWritten()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, saved);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"chars.ini"_qs);
    writeAll(path, file);
    CharacterList list(path);
    const CharacterList::LoadResult loaded = list.load();
    QVERIFY(loaded.ok);
    // The file existed, so load must not report having created it.
    QVERIFY(!loaded.created);
    QCOMPARE(list.names(), names);

    const CharacterList::SaveResult result = list.save();
    QVERIFY(result.ok);
    // Every name loaded from a file can be written back, so nothing is skipped.
    QVERIFY(result.skipped.isEmpty());
    QCOMPARE(readAll(path), saved);
}

// Such a name would come back as something else, or as two names.
void tst_CharacterList::namesTheFileCannotHoldAreLeftOut()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"chars.ini"_qs);
    CharacterList list(path);
    QVERIFY(list.load().created);
    // Omega and the last characters of the second name are outside Windows-1252, and a name
    // holding LF or CR would split into two lines.
    const QStringList awkward{u"\u03A9mega"_qs, u"\u540D\u524D"_qs, u"Two\nlines"_qs,
                              u"Cr\rname"_qs};
    for (const QString &name : awkward)
        list.add(name);
    list.add(u"Ann"_qs);
    list.add(u"Zo\u00EB"_qs);

    const CharacterList::SaveResult result = list.save();
    QVERIFY(result.ok);
    // Compared as sets, so skipped must hold exactly the awkward names in any order.
    QCOMPARE(QSet<QString>(result.skipped.cbegin(), result.skipped.cend()),
             QSet<QString>(awkward.cbegin(), awkward.cend()));
    // Only Ann and Zoë are saved, Zoë as the single byte 0xEB.
    QCOMPARE(readAll(path), QByteArray("Ann\r\nZo\xEB\r\n"));
}

void tst_CharacterList::failedCreateAndSaveAreReported_data()
{
    QTest::addColumn<bool>("folderInTheWay");
    QTest::newRow("a folder where the file should be") << true;
    QTest::newRow("missing parent folder") << false;
}

void tst_CharacterList::failedCreateAndSaveAreReported()
{
    QFETCH(bool, folderInTheWay);

    QTemporaryDir dir;
    QString path = dir.filePath(u"chars.ini"_qs);
    // A folder named chars.ini makes creating the file fail; a path under a missing folder fails
    // the same way.
    if (folderInTheWay) {
        QVERIFY(QDir(dir.path()).mkpath(u"chars.ini/inside"_qs));
    } else {
        path = dir.filePath(u"gone/chars.ini"_qs);
    }
    CharacterList list(path);
    const CharacterList::LoadResult loaded = list.load();
    QVERIFY(!loaded.ok);
    // created reports that load tried to make the missing file, even though making it failed.
    QVERIFY(loaded.created);
    QVERIFY(!loaded.error.isEmpty());
    QVERIFY(list.names().isEmpty());

    list.add(u"Ann"_qs);
    const CharacterList::SaveResult saved = list.save();
    QVERIFY(!saved.ok);
    QVERIFY(!saved.error.isEmpty());
    // The failed save leaves the folder in the way and its contents alone, and makes no file under
    // the missing folder.
    if (folderInTheWay)
        QVERIFY(QFileInfo::exists(dir.filePath(u"chars.ini/inside"_qs)));
    else
        QVERIFY(!QFileInfo::exists(path));
}

void tst_CharacterList::unreadableFileIsNeverReplaced()
{
    // A file over the size limit still holds the user's names: a save after
    // the failed load must leave it alone (a FIFO is in tst_datafiles).
    QTemporaryDir dir;
    const QString path = dir.filePath(u"chars.ini"_qs);
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Seven bytes: the one line that survives when the file is later shrunk back to 7.
    QCOMPARE(big.write("Alice\r\n"), 7);
    QVERIFY(big.resize(257LL * 1024 * 1024)); // sparse: costs no disk
    big.close();

    CharacterList list(path);
    const CharacterList::LoadResult loaded = list.load();
    QVERIFY(!loaded.ok);
    QVERIFY(!loaded.created);
    QVERIFY2(loaded.error.contains(u"larger"_qs), qPrintable(loaded.error));
    list.add(u"Bob"_qs);
    const CharacterList::SaveResult saved = list.save();
    QVERIFY(!saved.ok);
    QVERIFY(!saved.error.isEmpty());
    // The refused save left the file at its full size, so none of its content was replaced.
    QCOMPARE(QFileInfo(path).size(), 257LL * 1024 * 1024);

    // Once the file can be read again, saving works as before.
    QVERIFY(QFile::resize(path, 7));
    QVERIFY(list.load().ok);
    // The reload replaced the list's names with the file's, so Bob, added before it, must be added
    // again; the file then holds each name once.
    list.add(u"Bob"_qs);
    QVERIFY(list.save().ok);
    QCOMPARE(readAll(path), QByteArray("Alice\r\nBob\r\n"));
}

QTEST_GUILESS_MAIN(tst_CharacterList)
#include "tst_characterlist.moc"
