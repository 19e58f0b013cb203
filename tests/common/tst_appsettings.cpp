/*
 * Tests AppSettings, which reads and rewrites a settings file of key=value lines. Loading a
 * missing file succeeds, gives defaults and creates nothing. Each setValue rewrites the file and
 * keeps keys it does not know. Two objects on one path do not lose each other's writes. A path
 * that cannot be read makes load and setValue fail without replacing it. Values with line breaks
 * and keys with '=' are refused.
 */
#include "appsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void missingFileIsEmpty();
    void setKeepsUnknownKeysAndOrder();
    void twoObjectsDoNotUndoEachOther();
    void unreadableFileIsNeverReplaced();
    void lineBreaksRefused();
};

// The "<missing>" marker differs from any expected content, so a comparison fails visibly instead
// of matching an empty file.
static QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TestAppSettings::missingFileIsEmpty()
{
    QTemporaryDir dir;
    AppSettings s(dir.filePath(u"q.conf"_s));
    QVERIFY(s.load());
    QCOMPARE(s.value(u"outputFormat"_s, u"original"_s), u"original"_s);
    QVERIFY(!QFile::exists(s.path()));
}

void TestAppSettings::setKeepsUnknownKeysAndOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"q.conf"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // "future=x=y" splits at the first '=' into key future and value "x=y". The rewritten file
    // drops "not a setting", which has no '=', and turns the CRLF ending into LF.
    f.write("future=x=y\r\nnot a setting\noutputFormat=bbcode\n");
    f.close();
    AppSettings s(path);
    QVERIFY(s.load());
    QCOMPARE(s.value(u"future"_s), u"x=y"_s);
    QVERIFY(s.setValue(u"outputFormat"_s, u"markdown"_s));
    QVERIFY(s.setValue(u"diskFolder"_s, u"/media/ü"_s));
    // The value is written as UTF-8, so ü becomes the two bytes C3 BC.
    QCOMPARE(contents(path), "future=x=y\noutputFormat=markdown\ndiskFolder=/media/\xC3\xBC\n");
}

void TestAppSettings::twoObjectsDoNotUndoEachOther()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"q.conf"_s);
    AppSettings a(path), b(path);
    QVERIFY(a.load() && b.load());
    QVERIFY(a.setValue(u"one"_s, u"1"_s));
    // b loaded before a wrote, so b must merge with the file on disk before writing; otherwise
    // "one=1" would be lost.
    QVERIFY(b.setValue(u"two"_s, u"2"_s));
    QCOMPARE(contents(path), "one=1\ntwo=2\n");
}

void TestAppSettings::unreadableFileIsNeverReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"q.conf"_s);
    // A folder at the settings path makes the file unreadable.
    QVERIFY(QDir(dir.path()).mkdir(u"q.conf"_s));
    AppSettings s(path);
    QString error;
    QVERIFY(!s.load(&error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!s.setValue(u"k"_s, u"v"_s, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(path).isDir());
}

void TestAppSettings::lineBreaksRefused()
{
    QTemporaryDir dir;
    AppSettings s(dir.filePath(u"q.conf"_s));
    QString error;
    QVERIFY(!s.setValue(u"k"_s, u"a\nb=c"_s, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!s.setValue(u"a=b"_s, u"c"_s));
    QVERIFY(!QFile::exists(s.path()));
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
