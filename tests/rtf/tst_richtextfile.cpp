/*
 * Drives RichTextFile::load and RichTextFile::save against real files in a temporary directory,
 * checking both what a successful load yields and the message a failed one gives. Load tests first
 * write their input bytes, then read them into a QTextDocument and compare DocumentDump's picture,
 * the plain text, or a document that a failure must leave as it was. Save tests build a document,
 * write it, and read back either the bytes or a reloaded document. The last test lowers the
 * process's file size limit so that a save fails part way, then checks that the earlier file is
 * unchanged and is the only one of its name.
 */
#include "documentdump.h"
#include "plaintext.h"
#include "richtextfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <csignal>
#include <sys/resource.h>

// Loading and saving files: RTF or plain text, and every way that can fail.
class TestRichTextFile : public QObject
{
    Q_OBJECT

private slots:
    void loadErrors_data();
    void loadErrors();
    void plainText_data();
    void plainText();
    void craftedFiles_data();
    void craftedFiles();
    void saveAndLoad();
    void saveErrors_data();
    void saveErrors();
    void failedSaveKeepsEarlierFile_data();
    void failedSaveKeepsEarlierFile();

private:
    // Created once per test object, so every row and test shares one folder; rows that reuse a
    // name such as "input" overwrite it.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

// Succeeds only if the file opens and every byte is written, so a short write fails the calling
// QVERIFY.
static bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

void TestRichTextFile::loadErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("untouched");

    // A folder named like an RTF file, so the load has to tell a folder from a file by more than
    // the name.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.rtf")));
    QFile big(path(QStringLiteral("big.rtf")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // One byte past 256 MB (268,435,457 bytes) is the smallest size that must be refused.
    QVERIFY(big.resize(256LL * 1024 * 1024 + 1)); // sparse: costs no disk
    big.close();
    // 5000 opening braces after the header nest groups well past the 1024 limit that the reason
    // names.
    QVERIFY(writeFile(path(QStringLiteral("deep.rtf")), "{\\rtf1 " + QByteArray(5000, '{')));

    // 2,000,000 LF bytes end 2,000,000 lines and leave an empty last one, giving 2,000,001 lines,
    // one over the limit.
    QVERIFY(writeFile(path(QStringLiteral("lines.txt")), QByteArray(2'000'000, '\n')));

    QTest::newRow("missing file") << "missing.rtf" << "No such file" << true;
    QTest::newRow("a folder") << "folder.rtf" << "folder" << true;
    QTest::newRow("larger than the program holds") << "big.rtf" << "larger than 256 MB" << true;
    QTest::newRow("groups nested too deep") << "deep.rtf" << "more than 1024 deep" << false;
    QTest::newRow("more lines than the program holds") << "lines.txt" << "more than 2000000 lines" << true;

    // Paragraph ends the line limit once did not count (a 12 MB file made 3,000,000 lines).
    QVERIFY(writeFile(path(QStringLiteral("u2029.txt")), QByteArray(2'000'000 * 3, 'x').replace("xxx", "\xE2\x80\xA9")));
    QByteArray u8232 = "{\\rtf1 ";
    for (int i = 0; i < 2'000'001; ++i)
        u8232 += "\\u8232?";
    QVERIFY(writeFile(path(QStringLiteral("u8232.rtf")), u8232 + '}'));
    // The U+2029 file is 6,000,000 'x' bytes with each "xxx" turned into the 3-byte UTF-8 form of
    // U+2029, which gives 2,000,000 separators and 2,000,001 lines. Rows marked false make no
    // claim about the document after an RTF failure, because the parse may already have changed
    // it.
    QTest::newRow("U+2029 lines in plain text") << "u2029.txt" << "more than 2000000 lines" << true;
    QTest::newRow("\\u8232 lines in RTF") << "u8232.rtf" << "more than 2000000 lines" << false;
}

void TestRichTextFile::loadErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFETCH(bool, untouched);

    QTextDocument document;
    document.setPlainText(QStringLiteral("keep me"));
    // Every row asks for RTF. The text rows still fail on the line limit, because bytes that do
    // not start with {\rtf are read as text (see plainText_data).
    const RichTextFile::Result result = RichTextFile::load(path(name), RichTextFile::Rtf, &document);
    QVERIFY(!result.ok);
    // QVERIFY2 prints the full message, so a wording change shows what the load now reports.
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    if (untouched)
        QCOMPARE(document.toPlainText(), QStringLiteral("keep me"));
}

void TestRichTextFile::plainText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected"); // the editor's Text, lines joined by \n

    QTest::newRow("UTF-8") << QByteArray("h\xc3\xa9llo w\xc3\xb6rld \xe2\x82\xac") << 1 << QString::fromUtf8("héllo wörld €");
    QTest::newRow("UTF-8 BOM dropped") << QByteArray("\xef\xbb\xbf" "a\xc3\xa9") << 1 << QString::fromUtf8("aé");
    // Neither byte forms valid UTF-8, so the whole file falls back to Windows-1252.
    QTest::newRow("Windows-1252 when not UTF-8") << QByteArray("caf\xe9 \x80") << 1 << QString::fromUtf8("café €");
    // The decision is made per sequence: valid UTF-8 runs decode as UTF-8 and only the stray byte
    // is read as Windows-1252.
    QTest::newRow("UTF-8 with a stray Windows-1252 byte keeps its sequences")
        << QByteArray("caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac \x96") << 1
        << QString::fromUtf8("café — 日本 –");
    // Each malformed sequence turns into one character per byte, while the valid 4-byte sequence
    // at the end still decodes.
    QTest::newRow("a cut, overlong or surrogate sequence is bytes of Windows-1252")
        << QByteArray("\xe6\x97 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xf0\x9f\x98\x80") << 1
        << QString::fromUtf8("æ— À¯ í\u00a0€ ô\u0090€€ 😀");
    // The explicit length keeps the embedded zero bytes that a C string would cut off; CR LF still
    // ends one line in UTF-16.
    QTest::newRow("UTF-16 LE with a BOM") << QByteArray("\xff\xfe" "a\0\xe9\0\r\0\n\0\x3d\xd8\x00\xde", 14) << 1
                                          << QString::fromUtf8("aé\n😀");
    QTest::newRow("UTF-16 BE with a BOM") << QByteArray("\xfe\xff" "\0a\x65\xe5\0\n\0b", 10) << 1
                                          << QString::fromUtf8("a日\nb");
    QTest::newRow("UTF-32 LE with a BOM") << QByteArray("\xff\xfe\0\0" "a\0\0\0\x00\xf6\x01\0", 12) << 1
                                          << QString::fromUtf8("a😀");
    QTest::newRow("UTF-32 BE with a BOM") << QByteArray("\0\0\xfe\xff" "\0\0\0a\0\0\x30\x00", 12) << 1
                                          << QString::fromUtf8("a\u3000");
    // The {\rtf test is made on the decoded text, so a BOM in front of it does not hide the RTF.
    QTest::newRow("RTF after a UTF-16 BOM") << QByteArray("\xff\xfe{\0\\\0r\0t\0f\0" "1\0 \0a\0}\0", 20) << 0 << "a";
    QTest::newRow("CR LF, LF and CR each end a line") << QByteArray("a\r\nb\nc\rd") << 1 << "a\nb\nc\nd";
    // The text after the final line end is an empty line, so a blank last line survives a load.
    QTest::newRow("a last line end gives an empty line") << QByteArray("a\r\n") << 1 << "a\n";
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nx\n\n") << 1 << "\n\nx\n\n";
    QTest::newRow("empty file") << QByteArray() << 1 << "";
    QTest::newRow("type 1 shows RTF as text") << QByteArray("{\\rtf1 \\b a}") << 1 << "{\\rtf1 \\b a}";
    QTest::newRow("type 0 without {\\rtf is text") << QByteArray("{\\rt \\b a}\r\nb") << 0 << "{\\rt \\b a}\nb";
    // Only type 0 with a {\rtf start is parsed; the dump then shows runs and break formats instead
    // of raw text.
    QTest::newRow("type 0 reads RTF") << QByteArray("{\\rtf1 \\b a\\par b}") << 0 << "[b|a]{b}\n[b|b]";
    QTest::newRow("RTF after a UTF-8 BOM") << QByteArray("\xef\xbb\xbf{\\rtf1 a}") << 0 << "a";
    // Detection looks only at the very start; one leading space makes the whole file text.
    QTest::newRow("leading blank is not RTF") << QByteArray(" {\\rtf1 a}") << 0 << " {\\rtf1 a}";
}

void TestRichTextFile::plainText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(QString, expected);

    const QString file = path(QStringLiteral("input"));
    QVERIFY(writeFile(file, bytes));
    QTextDocument document;
    const RichTextFile::Result result = RichTextFile::load(file, type, &document);
    QVERIFY2(result.ok, qPrintable(result.error));
    // DocumentDump is compared rather than toPlainText, so stray formatting on a plain-text load
    // would also fail the row.
    QCOMPARE(DocumentDump::dump(document), expected);
}

void TestRichTextFile::craftedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected"); // lines joined by \n

    // Each of these once made paragraphs the line limit never counted.
    QTest::newRow("\\u10, \\u13 and other controls are dropped, tab kept")
        << "control-characters.rtf" << "abcdefg\th";
    QTest::newRow("\\u8232 and \\u8233 are line breaks") << "line-separators.rtf" << "a\nb\nc";
    QTest::newRow("Qt's frame markers \\u-560 and \\u-559 are dropped") << "qt-frame-markers.rtf" << "abcde";
    QTest::newRow("separators as UTF-8 bytes in RTF") << "utf8-separators.rtf" << "a\nb\ncd";
    QTest::newRow("plain text: U+2029, U+2028, controls, U+FDD0") << "separators.txt" << "a\nb\ncdef\tg\n";
}

void TestRichTextFile::craftedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);

    QTextDocument document;
    const RichTextFile::Result result
        = RichTextFile::load(QStringLiteral(QUORVANE_TEST_DATA "/rtf/limits/") + file, RichTextFile::Rtf, &document);
    QVERIFY2(result.ok, qPrintable(result.error));
    // toPlainText joins lines with \n, so the expected string has no CR.
    QCOMPARE(document.toPlainText(), expected);
    // The editor's Text shows each line end as CR LF, and only those.
    QCOMPARE(PlainText::fromDocument(document), QString(expected).replace(u'\n', QLatin1String("\r\n")));
    // Each \n in the expected text must be a separate block, not a break inside one block, so the
    // line limit counts it as a paragraph.
    QCOMPARE(document.blockCount(), int(expected.count(u'\n')) + 1);
}

void TestRichTextFile::saveAndLoad()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // A bold first run with non-ASCII letters checks that formats and UTF-8 survive the RTF round
    // trip.
    cursor.insertText(QString::fromUtf8("héllo"), bold);
    cursor.insertBlock();
    // The two block inserts leave an empty paragraph between the two text lines, which becomes CR
    // LF CR LF in the file.
    cursor.insertBlock();
    cursor.insertText(QString::fromUtf8("wörld 中"));

    const QString text = path(QStringLiteral("saved.txt"));
    QVERIFY(RichTextFile::save(text, RichTextFile::PlainText, document).ok);
    QFile file(text);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Plain text is written as UTF-8 with no BOM and with CR LF between lines.
    QCOMPARE(file.readAll(), QByteArray("h\xc3\xa9llo\r\n\r\nw\xc3\xb6rld \xe4\xb8\xad"));

    const QString rtf = path(QStringLiteral("saved.rtf"));
    QVERIFY(RichTextFile::save(rtf, RichTextFile::Rtf, document).ok);
    QTextDocument loaded;
    QVERIFY(RichTextFile::load(rtf, RichTextFile::Rtf, &loaded).ok);
    QCOMPARE(DocumentDump::dump(loaded), DocumentDump::dump(document));
    QCOMPARE(PlainText::fromDocument(loaded), QString::fromUtf8("héllo\r\n\r\nwörld 中"));
}

void TestRichTextFile::saveErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");

    // mkpath also creates "inside", so "target" is a non-empty folder that a save may not replace.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("target/inside")));
    QTest::newRow("RTF onto a folder") << "target" << 0;
    QTest::newRow("text onto a folder") << "target" << 1;
    // The parent folder "missing" is never created, so the save must fail instead of making it.
    QTest::newRow("RTF into a missing folder") << "missing/file.rtf" << 0;
    QTest::newRow("text into a missing folder") << "missing/file.txt" << 1;
}

void TestRichTextFile::saveErrors()
{
    QFETCH(QString, name);
    QFETCH(int, type);

    QTextDocument document;
    document.setPlainText(QStringLiteral("text"));
    const RichTextFile::Result result = RichTextFile::save(path(name), type, document);
    QVERIFY(!result.ok);
    // Only that some reason is given is checked; the wording may differ between the RTF and text
    // writers.
    QVERIFY(!result.error.isEmpty());
}

void TestRichTextFile::failedSaveKeepsEarlierFile_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("RTF") << 0;
    QTest::newRow("plain text") << 1;
}

void TestRichTextFile::failedSaveKeepsEarlierFile()
{
    QFETCH(int, type);

    const QString file = path(QStringLiteral("earlier"));
    QVERIFY(writeFile(file, "earlier content"));
    QTextDocument document;
    // 400 KiB of text is well over the 64 KiB limit set below, so the write must stop part way.
    document.setPlainText(QString(400 * 1024, QLatin1Char('x')));

    // A file size limit makes the write fail part way, as a full disk would.
    rlimit old {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    // SIGXFSZ would kill the process by default when the limit is passed. Ignoring it makes the
    // write return an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const RichTextFile::Result result = RichTextFile::save(file, type, document);
    // The limit and the handler are restored before any QVERIFY, because a failing check returns
    // early and would leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!result.ok);
    QVERIFY2(!result.error.isEmpty(), "the reason is reported");
    QFile check(file);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("earlier content"));
    // A single "earlier*" file means that no partly written companion file is left beside the
    // earlier one.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("earlier*")}, QDir::Files).size(), 1);
}

QTEST_MAIN(TestRichTextFile)
#include "tst_richtextfile.moc"
