/*
 * Tests the preferences store: how readNumber reads loose numeric text, whether formatNumber's
 * text for non-whole values reads back, the exact six-line CRLF bytes that save writes and apply
 * reads back, and the rule that ensureFile writes defaults only when nothing is at the path. Each
 * test that touches disk works in its own QTemporaryDir, so a file left by one row never reaches
 * the next. save and ensureFile report failure through their bool result and fill the error string
 * they are given. The tests hand that string to QVERIFY2, so a failing run prints the reason.
 */
#include "preferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Each data-driven slot is paired with a _data slot, which QTest runs first to build the rows.
class tst_Preferences : public QObject
{
    Q_OBJECT

private slots:
    void readNumber_data();
    void readNumber();
    void nonWholeTitleColourReadsBack_data();
    void nonWholeTitleColourReadsBack();
    void saveWritesSixLines_data();
    void saveWritesSixLines();
    void defaultFileOnlyWhenNoOrdinaryFile();
    void saveFailureGivesReason();
};

// The rows spell out the parser's rules. Blanks are skipped wherever they fall. Reading stops at
// the first character that cannot continue the number and keeps what came before: "12abc" gives 12
// and "1.2.3" gives 1.2. D works as an exponent letter like E, and &H and &O read hex and octal.
// Text with no leading number gives 0.
void tst_Preferences::readNumber_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("whole") << "16724736" << 16724736.0;
    QTest::newRow("blanks anywhere") << " 1 2\t3 " << 123.0;
    QTest::newRow("sign then blank") << "- 5" << -5.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    QTest::newRow("decimals") << "255.5" << 255.5;
    QTest::newRow("leading point") << ".25" << 0.25;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("exponent") << "1.5E3" << 1500.0;
    QTest::newRow("negative exponent") << "25e-1" << 2.5;
    QTest::newRow("D exponent") << "2D2" << 200.0;
    // An E with no digits after it ends the number before the E, so "2e" reads as 2 rather than
    // giving 0.
    QTest::newRow("exponent without digits stops") << "2e" << 2.0;
    QTest::newRow("stops at a letter") << "12abc" << 12.0;
    QTest::newRow("thousands separator stops") << "1,000" << 1.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    // &HFF3300 must give the same value as the "whole" row's decimal text, so both notations reach
    // one number.
    QTest::newRow("hex") << "&HFF3300" << 16724736.0;
    QTest::newRow("hex lower case, blanks") << "& h f f" << 255.0;
    QTest::newRow("hex stops at non-digit") << "&H1G" << 1.0;
    QTest::newRow("octal") << "&O17" << 15.0;
    QTest::newRow("octal stops at 8") << "&O78" << 7.0;
    // & followed by nothing, or by a letter other than H or O, gives 0; the digits after it are
    // not read.
    QTest::newRow("ampersand alone") << "&" << 0.0;
    QTest::newRow("ampersand other letter") << "&X12" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("currency sign") << "$5" << 0.0;
    // An exponent beyond the range of a double must give 0, not infinity.
    QTest::newRow("too large is not a number") << "1e999" << 0.0;
}

void tst_Preferences::readNumber()
{
    QFETCH(QString, value);
    QFETCH(double, expected);
    QCOMPARE(Preferences::readNumber(value), expected);
}

// These values have long or easily mis-rounded decimal forms. A third and a tenth have no exact
// decimal form, and 1.5e-7 needs an exponent or many zeros.
void tst_Preferences::nonWholeTitleColourReadsBack_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("tenth") << 0.1;
    QTest::newRow("third") << 1.0 / 3.0;
    QTest::newRow("small") << 1.5e-7;
    QTest::newRow("large with fraction") << 123456789.125;
    QTest::newRow("negative") << -2.75;
    // std::nextafter toward zero gives the largest double below 16724736. A writer that rounds to
    // a whole number, or to too few digits, writes text that reads back as 16724736, and the row
    // fails.
    QTest::newRow("almost whole") << std::nextafter(16724736.0, 0.0);
}

void tst_Preferences::nonWholeTitleColourReadsBack()
{
    QFETCH(double, value);
    const QString text = Preferences::formatNumber(value);
    // The text has to carry enough significant digits to tell this value from its neighbouring
    // doubles, or readNumber gives back a different value.
    QCOMPARE(Preferences::readNumber(text), value);
    // Shortest form: no padding digits beyond what the value needs.
    QVERIFY2(text.size() <= 24, qPrintable(text));
}

// Each row gives field values and the exact bytes save must write: the [QV Prefs] header, then
// toCol, myCol, Collapse, Clear and Autosave in that order, every line ending in CRLF, and
// booleans written as True or False.
void tst_Preferences::saveWritesSixLines_data()
{
    QTest::addColumn<std::optional<double>>("toCol");
    QTest::addColumn<int>("myCol");
    QTest::addColumn<bool>("collapse");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("autosave");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("defaults") << std::optional<double>(16724736) << 0 << false << false << false
                              << QByteArray("[QV Prefs]\r\ntoCol=16724736\r\nmyCol=0\r\nCollapse=False\r\n"
                                            "Clear=False\r\nAutosave=False\r\n");
    // An empty optional writes toCol with nothing after the equals sign.
    QTest::newRow("unset title colour") << std::optional<double>() << 255 << true << false << true
                                        << QByteArray("[QV Prefs]\r\ntoCol=\r\nmyCol=255\r\nCollapse=True\r\n"
                                                      "Clear=False\r\nAutosave=True\r\n");
    QTest::newRow("negative text colour") << std::optional<double>(0) << -5 << false << true << false
                                          << QByteArray("[QV Prefs]\r\ntoCol=0\r\nmyCol=-5\r\nCollapse=False\r\n"
                                                        "Clear=True\r\nAutosave=False\r\n");
    // 1e20 is a whole number, so it must be written as 21 plain digits; an exponent form would not
    // match these bytes.
    QTest::newRow("large whole title colour without exponent")
        << std::optional<double>(1e20) << 0 << false << false << false
        << QByteArray("[QV Prefs]\r\ntoCol=100000000000000000000\r\nmyCol=0\r\nCollapse=False\r\n"
                      "Clear=False\r\nAutosave=False\r\n");
    QTest::newRow("non-whole title colour") << std::optional<double>(255.5) << 0 << false << false << false
                                            << QByteArray("[QV Prefs]\r\ntoCol=255.5\r\nmyCol=0\r\nCollapse=False\r\n"
                                                          "Clear=False\r\nAutosave=False\r\n");
}

void tst_Preferences::saveWritesSixLines()
{
    QFETCH(std::optional<double>, toCol);
    QFETCH(int, myCol);
    QFETCH(bool, collapse);
    QFETCH(bool, clear);
    QFETCH(bool, autosave);
    QFETCH(QByteArray, expected);

    // The temporary directory is removed when it goes out of scope, so each row writes a fresh
    // QV.ini.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QV.ini"));
    Preferences prefs;
    prefs.toCol = toCol;
    prefs.myCol = myCol;
    prefs.collapse = collapse;
    prefs.clear = clear;
    prefs.autosave = autosave;
    QString error;
    QVERIFY2(prefs.save(path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);

    // What was written reads back to the same values.
    Preferences again;
    // Splitting on CRLF leaves an empty string after the last line ending, so apply receives that
    // empty line besides the six real ones.
    again.apply(QString::fromLatin1(expected).split(QStringLiteral("\r\n")));
    // value_or(0) treats an unset toCol as 0 on both sides, so the "unset title colour" row passes
    // whether apply leaves toCol empty or sets it to 0.
    QCOMPARE(again.toCol.value_or(0), toCol.value_or(0));
    QCOMPARE(again.myCol, myCol);
    QCOMPARE(again.collapse, collapse);
    QCOMPARE(again.clear, clear);
    QCOMPARE(again.autosave, autosave);
}

void tst_Preferences::defaultFileOnlyWhenNoOrdinaryFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QV.ini"));
    QString error;

    // An existing file, even an empty one, is left as it is.
    {
        // Opening WriteOnly creates a zero-length file. The scope closes it before ensureFile
        // runs.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(Preferences::ensureFile(path, &error));
    // A size still at 0 shows that ensureFile neither wrote defaults into the empty file nor
    // replaced it.
    QCOMPARE(QFileInfo(path).size(), 0);

    QVERIFY(QFile::remove(path));
    QVERIFY(Preferences::ensureFile(path, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // With the file gone, ensureFile must write the same bytes as the "defaults" row of
    // saveWritesSixLines.
    QCOMPARE(file.readAll(), QByteArray("[QV Prefs]\r\ntoCol=16724736\r\nmyCol=0\r\nCollapse=False\r\n"
                                        "Clear=False\r\nAutosave=False\r\n"));
}

// save must fail when the parent folder is missing, and ensureFile must fail when the path is a
// folder. Both must leave a non-empty reason.
void tst_Preferences::saveFailureGivesReason()
{
    QTemporaryDir dir;
    Preferences prefs;
    QString error;
    QVERIFY(!prefs.save(dir.filePath(QStringLiteral("missing/QV.ini")), &error));
    QVERIFY(!error.isEmpty());

    // A folder where the file should be: neither created nor overwritten.
    const QString folder = dir.filePath(QStringLiteral("QV.ini"));
    // mkpath makes QV.ini a folder with a child inside it, so the path is taken by something that
    // is not a file.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
    error.clear();
    QVERIFY(!Preferences::ensureFile(folder, &error));
    QVERIFY(!error.isEmpty());
    // The folder must still be a folder afterwards, so ensureFile neither replaced it nor removed
    // it.
    QVERIFY(QFileInfo(folder).isDir());
}

QTEST_GUILESS_MAIN(tst_Preferences)
#include "tst_preferences.moc"
