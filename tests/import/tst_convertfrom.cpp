/*
 * Runs the quorvane-convert program as a child process with --from and checks its exit code,
 * standard output and standard error. initTestCase writes the input files once into a temporary
 * folder. run_data gives each case its arguments, with $TMP marking that folder, and run puts in
 * the real path, starts the program and compares the results. realPostsAsReadHere reads each
 * stored real post in process through PlainText, MarkupReader and MarkupConverter. It then
 * requires the program's output for every format to match that in-process result exactly.
 */
#include "markupconverter.h"
#include "markupformat.h"
#include "markupreader.h"
#include "plaintext.h"

#include <QFile>
#include <QProcess>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// quorvane-convert --from, run as a user runs it.
class TestConvertFrom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void run_data();
    void run();
    void realPostsAsReadHere_data();
    void realPostsAsReadHere();

private:
    // Holds every input file of run; the folder and its files are removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void TestConvertFrom::initTestCase()
{
    // QVERIFY inside the lambda returns only from the lambda, so a file that fails to open fails
    // the test while the remaining files are still written.
    const auto write = [this](const char *name, const QByteArray &data) {
        QFile file(m_dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    write("post.txt", "[b]Hi[/b] [i]all[/i]\r\n[list]\r\n[*]one\r\n[*]two\r\n[/list]\r\nbye [spoiler]x[/spoiler]");
    write("latin1.txt", "caf\xe9 [b]x[/b]");
    // 2,097,152 newlines, more than the 2000000 lines the program accepts; the "as many lines as
    // Open refuses" row expects exit status 1 and that message for it.
    write("lines.txt", QByteArray(2'097'152, '\n'));
    // Notepad's "Unicode": UTF-16 LE with a BOM; and UTF-8 with one stray Windows-1252 byte.
    write("utf16.txt", QByteArray("\xff\xfe", 2) + QByteArray::fromRawData(reinterpret_cast<const char *>(u"[b]日本[/b] é"), 22));
    write("mixed.txt", "caf\xc3\xa9 \xe6\x97\xa5 \x96 [i]x[/i]");
    // The matching row expects the image to leave nothing behind in the BBCode output, only the
    // bold text and the decoded ampersand.
    write("page.html", "<p><strong>a</strong> &amp; <img src=\"http://example.org/x.png\"></p>");
}

void TestConvertFrom::run_data()
{
    // Each row is one expectation: status is the exit code, out the exact bytes on standard
    // output, and err a fragment that standard error must contain.
    QTest::addColumn<QStringList>("arguments"); // $TMP stands for the folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");

    // CR LF line ends in the input come through as CR LF, and the unknown [spoiler] tag stays as
    // text with its brackets escaped for Markdown.
    QTest::newRow("BBCode to Markdown")
        << QStringList{u"--from"_s, u"bbcode"_s, u"--format"_s, u"markdown"_s, u"$TMP/post.txt"_s} << 0
        << QByteArray("**Hi** *all*\r\n\r\n- one\r\n- two\r\n\r\nbye \\[spoiler]x\\[/spoiler]") << QString();
    // With no --format the output uses the uppercase tag style shown here, which the other rows
    // without --format also expect.
    QTest::newRow("detected BBCode to the original tags")
        << QStringList{u"--from"_s, u"detect"_s, u"$TMP/post.txt"_s} << 0
        << QByteArray("<B>Hi</B> <I>all</I><br>\r\n<UL>\r\n<LI>one</LI>\r\n<LI>two</LI>\r\n</UL>\r\nbye [spoiler]x[/spoiler]")
        << QString();
    // An empty [b][/b] pair splits each bracket of the unknown tag from its name, so the output
    // does not read back as a tag.
    QTest::newRow("BBCode back to itself, an unknown tag as text")
        << QStringList{u"--from"_s, u"bbcode"_s, u"--format"_s, u"bbcode"_s, u"$TMP/post.txt"_s} << 0
        << QByteArray("[b]Hi[/b] [i]all[/i]\r\n[list]\r\n[*]one\r\n[*]two\r\n[/list]\r\nbye [[b][/b]spoiler]x[[b][/b]/spoiler]")
        << QString();
    // Whatever the input encoding, out is compared byte for byte, so these three rows fix the
    // exact bytes the program writes for each character.
    QTest::newRow("Windows-1252 file")
        << QStringList{u"--from"_s, u"bbcode"_s, u"$TMP/latin1.txt"_s} << 0 << QByteArray("caf\xc3\xa9 <B>x</B>")
        << QString();
    QTest::newRow("UTF-16 file with a BOM")
        << QStringList{u"--from"_s, u"detect"_s, u"$TMP/utf16.txt"_s} << 0 << QByteArray("<B>\xe6\x97\xa5\xe6\x9c\xac</B> \xc3\xa9")
        << QString();
    QTest::newRow("UTF-8 file with a stray Windows-1252 byte")
        << QStringList{u"--from"_s, u"bbcode"_s, u"$TMP/mixed.txt"_s} << 0
        << QByteArray("caf\xc3\xa9 \xe6\x97\xa5 \xe2\x80\x93 <I>x</I>") << QString();
    QTest::newRow("HTML without loading the image")
        << QStringList{u"--from"_s, u"html"_s, u"--format"_s, u"bbcode"_s, u"$TMP/page.html"_s} << 0
        << QByteArray("[b]a[/b] & ") << QString();
    // An unknown --from name exits with 1, and the error lists the accepted names.
    QTest::newRow("unknown markup") << QStringList{u"--from"_s, u"textile"_s, u"$TMP/post.txt"_s} << 1 << QByteArray()
                                    << u"original, bbcode, markdown, html, detect"_s;
    QTest::newRow("no such file") << QStringList{u"--from"_s, u"detect"_s, u"$TMP/missing.txt"_s} << 1
                                  << QByteArray() << u"missing.txt"_s;
    QTest::newRow("as many lines as Open refuses")
        << QStringList{u"--from"_s, u"detect"_s, u"$TMP/lines.txt"_s} << 1 << QByteArray()
        << u"lines.txt: The file has more than 2000000 lines."_s;
    // Passing the folder itself instead of a file must fail with a load error.
    QTest::newRow("a folder") << QStringList{u"--from"_s, u"bbcode"_s, u"$TMP"_s} << 1 << QByteArray() << u"cannot load"_s;
}

void TestConvertFrom::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    // QFETCH gives a local copy, so replacing $TMP here changes only this run's arguments.
    for (QString &argument : arguments)
        argument.replace(u"$TMP"_s, m_dir.path());
    QProcess process;
    // QUORVANE_CONVERT names the program to run; a run that takes longer than a minute fails the
    // wait below.
    process.start(QStringLiteral(QUORVANE_CONVERT), arguments);
    QVERIFY(process.waitForFinished(60000));
    // Standard error is read once and used as the message of both checks, so a wrong exit code or
    // a missing fragment shows what the program printed.
    const QByteArray error = process.readAllStandardError();
    QVERIFY2(process.exitCode() == status, error.constData());
    QCOMPARE(process.readAllStandardOutput(), out);
    // Standard error is decoded with the local 8-bit codec and only has to contain err, not equal
    // it.
    QVERIFY2(QString::fromLocal8Bit(error).contains(err), error.constData());
}

// Real posts (see tst_markupreader's realPosts for what is kept of them)
// converted by --from as the reader and the converter do it in process, in
// every format.
void TestConvertFrom::realPostsAsReadHere_data()
{
    // Rows are file names of the stored posts in the test data folder, in both markup and HTML
    // form.
    QTest::addColumn<QString>("file");
    for (const char *file : {"phpbb.txt", "phpbb.html", "discourse.md", "discourse.html", "github.md", "github.html",
                             "stackoverflow.md", "stackoverflow.html", "webpage.html"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestConvertFrom::realPostsAsReadHere()
{
    QFETCH(QString, file);
    const QString path = QStringLiteral(QUORVANE_TEST_DATA "/markup/posts/") + file;
    QFile data(path);
    QVERIFY(data.open(QIODevice::ReadOnly));
    // The file is decoded and read with detected markup in this process, giving the one document
    // that every program run below is compared against.
    const QString markup = PlainText::decode(data.readAll());
    QTextDocument document;
    QVERIFY(MarkupReader::read(markup, MarkupReader::detect(markup), MarkupConverter::DefaultTitleColour, &document).ok);
    // For each format the program reads the same path with --from detect, and its UTF-8 output
    // must equal MarkupConverter's result for the in-process document.
    for (MarkupFormat format : MarkupFormats::all()) {
        QProcess process;
        process.start(QStringLiteral(QUORVANE_CONVERT),
                      {u"--from"_s, u"detect"_s, u"--format"_s, MarkupFormats::name(format), path});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()),
                 MarkupConverter::convert(document, MarkupConverter::DefaultTitleColour, format));
    }
}

QTEST_MAIN(TestConvertFrom)
#include "tst_convertfrom.moc"
