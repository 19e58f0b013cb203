/*
 * Runs the converter executable as a child process on sample files and checks its exit code, its
 * exact standard output and part of its standard error. initTestCase writes the inputs into a
 * temporary folder held by the test object. run_data lists argument lists that use $DATA and $TMP
 * placeholders, and run swaps in real paths before starting the program. The folder lives as a
 * member so every row can use the same files.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The command-line converter, run as a user runs it.
class TestConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void run_data();
    void run();

private:
    // Deleted with its files when the test object goes away; every $TMP in the rows points here.
    QTemporaryDir m_dir;
};

// Turns C string literals into a QStringList so each row can write its arguments inline.
static QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

// red.rtf has one word in colour 1 of its table and one in colour 0. deep.rtf opens 2000 groups
// and never closes them, for the error row. folder is a directory given where a file is expected.
void TestConvert::initTestCase()
{
    // Each file goes under the temporary folder by its bare name, which is how the rows refer to
    // it through $TMP.
    const auto write = [this](const char *name, const QByteArray &data) {
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write("red.rtf", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1 red\\cf0  plain}");
    write("plain.txt", "a < b\nc\xc3\xa9 \xe4\xb8\xad");
    write("deep.rtf", "{\\rtf1 " + QByteArray(2000, '{'));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
}

void TestConvert::run_data()
{
    QTest::addColumn<QStringList>("arguments"); // $DATA and $TMP stand for the folders
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");       // exact standard output; "?" for the usage
    QTest::addColumn<QString>("err");           // part of standard error

    // Expected outputs end their lines with CR LF and are compared byte for byte, line endings
    // included.
    QTest::newRow("markup of a rich edit note")
        << list({"$DATA/richedit1-handwritten.rtf"}) << 0
        << QByteArray("<B><FONT color=\"#0033FF\">Name<br>\r\n</B></FONT>Some <I>text</I>, then<br>\r\n"
                      "<UL>\r\n<LI>item</LI>\r\n</UL>\r\n")
        << QString();
    // The same output with the option before and after the file shows that options and the file
    // may come in any order.
    QTest::newRow("another title colour") << list({"--title-colour", "255", "$TMP/red.rtf"}) << 0
                                          << QByteArray("<FONT color=\"#FF0000\">red</FONT> plain") << QString();
    QTest::newRow("options after the file") << list({"$TMP/red.rtf", "--title-colour", "255"}) << 0
                                            << QByteArray("<FONT color=\"#FF0000\">red</FONT> plain") << QString();
    // Without the option the coloured word prints plainly, so the font colour in the two rows
    // above comes from --title-colour alone.
    QTest::newRow("the default title colour is not red") << list({"$TMP/red.rtf"}) << 0 << QByteArray("red plain")
                                                         << QString();
    QTest::newRow("--plain gives the Text with CR LF")
        << list({"--plain", "$DATA/richedit1-handwritten.rtf"}) << 0 << QByteArray("Name\r\nSome text, then\r\nitem")
        << QString();
    QTest::newRow("a text file converts as Open shows it, in UTF-8")
        << list({"$TMP/plain.txt"}) << 0 << QByteArray("a < b<br>\r\nc\xc3\xa9 \xe4\xb8\xad") << QString();
    QTest::newRow("--help explains and succeeds") << list({"--help"}) << 0 << QByteArray("?") << QString();
    // Failure rows expect status 1, no standard output, and the given text somewhere in standard
    // error, usually the name of the offending file or option.
    QTest::newRow("no such file") << list({"$TMP/missing.rtf"}) << 1 << QByteArray() << "missing.rtf";
    QTest::newRow("a folder") << list({"$TMP/folder"}) << 1 << QByteArray() << "folder";
    QTest::newRow("an RTF error") << list({"$TMP/deep.rtf"}) << 1 << QByteArray() << "deep";
    QTest::newRow("no file") << QStringList() << 1 << QByteArray() << "no FILE";
    QTest::newRow("two files") << list({"$TMP/red.rtf", "$TMP/red.rtf"}) << 1 << QByteArray() << "one FILE";
    QTest::newRow("unknown option") << list({"--bogus", "$TMP/red.rtf"}) << 1 << QByteArray() << "--bogus";
    QTest::newRow("title colour without a number") << list({"$TMP/red.rtf", "--title-colour"}) << 1 << QByteArray()
                                                   << "needs a number";
    QTest::newRow("markdown of a rich edit note")
        << list({"--format", "markdown", "$DATA/richedit1-handwritten.rtf"}) << 0
        << QByteArray("**Name**  \r\nSome *text*, then\r\n\r\n- item") << QString();
    QTest::newRow("bbcode, format after the file")
        << list({"$DATA/richedit1-handwritten.rtf", "--format", "bbcode"}) << 0
        << QByteArray("[b][color=#0033FF]Name[/color][/b]\r\nSome [i]text[/i], then\r\n[list]\r\n[*]item\r\n[/list]")
        << QString();
    QTest::newRow("html escapes the text") << list({"--format", "html", "$TMP/plain.txt"}) << 0
                                           << QByteArray("a &lt; b<br>\r\nc\xc3\xa9 \xe4\xb8\xad") << QString();
    QTest::newRow("original named") << list({"--format", "original", "$TMP/red.rtf"}) << 0 << QByteArray("red plain")
                                    << QString();
    // An unknown format name and a missing one both end with the same list of the formats.
    QTest::newRow("unknown format lists the formats")
        << list({"--format", "textile", "$TMP/red.rtf"}) << 1 << QByteArray()
        << "unknown format \"textile\"; the formats are: original, bbcode, markdown, html.";
    QTest::newRow("format without a name") << list({"$TMP/red.rtf", "--format"}) << 1 << QByteArray()
                                           << "the formats are: original, bbcode, markdown, html.";
    QTest::newRow("title colour not a number") << list({"--title-colour", "blue", "$TMP/red.rtf"}) << 1
                                               << QByteArray() << "blue";
}

void TestConvert::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);

    // $DATA becomes the rtf folder under the build's test data path, and $TMP becomes the folder
    // written by initTestCase.
    for (QString &argument : arguments) {
        argument.replace(QLatin1String("$DATA"), QStringLiteral(QUORVANE_TEST_DATA "/rtf"));
        argument.replace(QLatin1String("$TMP"), m_dir.path());
    }
    QProcess process;
    process.start(QStringLiteral(QUORVANE_CONVERT), arguments);
    // A run taking over a minute fails the row instead of hanging the suite.
    QVERIFY(process.waitForFinished(60000));
    const QByteArray error = process.readAllStandardError();
    // A crash ends here as a CrashExit before the exit code is compared. A wrong code prints
    // standard error as the failure message.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status, error.constData());
    const QByteArray printed = process.readAllStandardOutput();
    // The usage is checked by its first line and by each format name with two spaces on both
    // sides, not byte for byte.
    if (out == "?") {
        QVERIFY2(printed.startsWith("Usage: quorvane-convert [--format FORMAT] [--title-colour N] [--plain] FILE"),
                 printed.constData());
        for (const char *format : {"original", "bbcode", "markdown", "html"})
            QVERIFY2(printed.contains(QByteArray(QByteArray("  ") + format + "  ")), format);
    } else
        QCOMPARE(printed, out);
    // An empty expected text is contained in any output, so success rows rely on the emptiness
    // check below.
    QVERIFY2(QString::fromLocal8Bit(error).contains(err), error.constData());
    if (status == 0)
        QVERIFY2(error.isEmpty(), error.constData()); // a success says nothing
}

QTEST_MAIN(TestConvert)
#include "tst_convert.moc"
