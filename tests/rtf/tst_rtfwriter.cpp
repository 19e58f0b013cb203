#include "documentdump.h"
#include "richtextfile.h"
#include "rtfreader.h"
#include "rtfwriter.h"
#include "textformat.h"

#include <QBuffer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

// Writing RTF, and reading back what was written.
class TestRtfWriter : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEverything();
    void producersRoundTrip_data();
    void producersRoundTrip();
    void fontSizes_data();
    void fontSizes();
    void defaultFontIsWritten();
    void output_data();
    void output();
    void failingDevice();
};

namespace {

const quint32 Title = 16724736;

struct Piece {
    QString text;
    QTextCharFormat format;
};

QTextCharFormat fmt(bool bold, bool italic, qint64 colour = -1, const QString &family = QString(), double size = 0)
{
    QTextCharFormat f;
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    if (colour >= 0)
        TextFormat::setColour(f, quint32(colour));
    if (!family.isEmpty())
        f.setFontFamilies({family});
    if (size > 0)
        f.setFontPointSize(size);
    return f;
}

QByteArray write(const QTextDocument &document)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RtfWriter writer(document);
    if (!writer.write(&buffer))
        qWarning() << writer.errorString();
    return buffer.data();
}

bool read(const QByteArray &rtf, QTextDocument *document)
{
    RtfReader reader;
    return reader.read(rtf, document).ok;
}

// What the text shows at one character: the program's attributes plus the
// font the document really uses there.
QString describe(const QTextDocument &document, const QTextCharFormat &f)
{
    const QStringList families = f.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? document.defaultFont().family() : families.first();
    const double size = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : document.defaultFont().pointSizeF();
    return QStringLiteral("%1%2 %3 %4 %5")
        .arg(TextFormat::isBold(f) ? QLatin1String("b") : QLatin1String("-"),
             TextFormat::isItalic(f) ? QLatin1String("i") : QLatin1String("-"))
        .arg(TextFormat::colour(f))
        .arg(family)
        .arg(size);
}

// Every character, every break and every bullet flag, as text to compare.
QStringList describe(const QTextDocument &document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out << QStringLiteral("block %1 bullet=%2").arg(block.blockNumber()).arg(TextFormat::isBulleted(block));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString attributes = describe(document, fragment.charFormat());
            for (const QChar c : fragment.text())
                out << QString(c) + QLatin1Char(' ') + attributes;
        }
        if (block.next().isValid())
            out << QStringLiteral("break ") + describe(document, TextFormat::separatorFormat(block));
    }
    return out;
}

void buildRichDocument(QTextDocument *document)
{
    document->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QTextCursor cursor(document);
    QTextListFormat listFormat;
    listFormat.setStyle(QTextListFormat::ListDisc);
    listFormat.setIndent(1);

    cursor.insertText(QStringLiteral("Title"), fmt(true, false, Title, QStringLiteral("Times New Roman"), 12));
    cursor.insertBlock(QTextBlockFormat(), fmt(true, false, Title, QStringLiteral("Times New Roman"), 12));
    cursor.insertText(QStringLiteral("plain "), QTextCharFormat());
    cursor.insertText(QStringLiteral("bold"), fmt(true, false));
    cursor.insertText(QStringLiteral(" italic"), fmt(false, true, -1, QStringLiteral("Arial"), 9.5));
    cursor.insertText(QStringLiteral(" red"), fmt(false, false, 0x0000FF));
    cursor.insertText(QStringLiteral(" black"), fmt(false, false, 0));
    cursor.insertText(QStringLiteral(" all"), fmt(true, true, 0x00FF00, QStringLiteral("Courier New"), 14.5));
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(QStringLiteral("tea"));
    QTextList *list = cursor.createList(listFormat);
    cursor.insertBlock(QTextBlockFormat(), fmt(false, true));
    cursor.insertText(QStringLiteral("cake {with} \\braces\\ and\ttab"), QTextCharFormat());
    list->add(cursor.block());
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    list->add(cursor.block()); // an empty bulleted line
    cursor.insertBlock(QTextBlockFormat(), fmt(false, false, 0x123456));
    cursor.insertText(QString::fromUtf8("é € “q” – — … nb\u00A0sp soft\u00ADhy nb\u2011hy 中文 😀 \u00FF"),
                      QTextCharFormat());
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat()); // empty line
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(QStringLiteral("solo"), fmt(false, true));
    cursor.createList(listFormat);
    cursor.insertBlock(QTextBlockFormat(), fmt(false, true));
    cursor.insertText(QStringLiteral("x"), fmt(false, false, -1, QString::fromUtf8("Font; {odd} \\ Ünï"), 7));
}

} // namespace

void TestRtfWriter::roundTripKeepsEverything()
{
    QTextDocument original;
    buildRichDocument(&original);
    const QByteArray rtf = write(original);

    QTextDocument loaded;
    QVERIFY(read(rtf, &loaded));
    QCOMPARE(describe(loaded), describe(original));
    QCOMPARE(DocumentDump::dump(loaded), DocumentDump::dump(original));
    // Saving what was loaded gives the same file.
    QCOMPARE(write(loaded), rtf);

    // Control characters are written, but read back they are no text.
    QTextDocument controls;
    controls.setPlainText(QString::fromUtf8("a\u0001b\u0081c\td"));
    QTextDocument reread;
    QVERIFY(read(write(controls), &reread));
    QCOMPARE(reread.toPlainText(), QStringLiteral("abc\td"));
}

void TestRtfWriter::producersRoundTrip_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : {"wordpad-handwritten.rtf", "richedit1-handwritten.rtf", "word-handwritten.rtf",
                             "textedit-handwritten.rtf", "libreoffice-post.rtf", "pandoc-post.rtf"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestRtfWriter::producersRoundTrip()
{
    QFETCH(QString, file);
    QTextDocument first;
    const RichTextFile::Result result =
        RichTextFile::load(QStringLiteral(QUORVANE_TEST_DATA "/rtf/") + file, RichTextFile::Rtf, &first);
    QVERIFY2(result.ok, qPrintable(result.error));
    QTextDocument second;
    QVERIFY(read(write(first), &second));
    QCOMPARE(describe(second), describe(first));
}

void TestRtfWriter::fontSizes_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<double>("loaded");

    QTest::newRow("whole points") << 11.0 << QByteArray("\\fs22\\cf0") << 11.0;
    QTest::newRow("half points") << 10.5 << QByteArray("\\fs21\\cf0") << 10.5;
    QTest::newRow("9.75 rounds up to 10") << 9.75 << QByteArray("\\fs20\\cf0") << 10.0;
    QTest::newRow("8.25 rounds up to 8.5") << 8.25 << QByteArray("\\fs17\\cf0") << 8.5;
    QTest::newRow("just below a half") << 9.7 << QByteArray("\\fs19\\cf0") << 9.5;
    QTest::newRow("tiny sizes keep 1 pt") << 0.1 << QByteArray("\\fs2\\cf0") << 1.0;
    QTest::newRow("huge sizes keep 1638 pt") << 5000.0 << QByteArray("\\fs3276\\cf0") << 1638.0;
}

void TestRtfWriter::fontSizes()
{
    QFETCH(double, size);
    QFETCH(QByteArray, written);
    QFETCH(double, loaded);

    QTextDocument document;
    QTextCursor(&document).insertText(QStringLiteral("a"), fmt(false, false, -1, QStringLiteral("Arial"), size));
    const QByteArray rtf = write(document);
    QVERIFY2(rtf.contains(written), rtf.constData());

    QTextDocument back;
    QVERIFY(read(rtf, &back));
    QCOMPARE(back.begin().begin().fragment().charFormat().fontPointSize(), loaded);
    // A size that was rounded once stays put.
    QCOMPARE(write(back), rtf);
}

void TestRtfWriter::defaultFontIsWritten()
{
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 9));
    QTextCursor(&document).insertText(QStringLiteral("plain"));
    const QByteArray rtf = write(document);
    QVERIFY2(rtf.contains("{\\f0\\fnil\\fcharset0 DejaVu Serif;}"), rtf.constData());
    QVERIFY2(rtf.contains("\\f0\\fs18\\"), rtf.constData());

    QTextDocument back; // another default font: the text must not change its looks
    back.setDefaultFont(QFont(QStringLiteral("DejaVu Sans Mono"), 20));
    QVERIFY(read(rtf, &back));
    QCOMPARE(describe(back), describe(document));
}

void TestRtfWriter::output_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bullet");
    QTest::addColumn<qint64>("colour");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("header") << "a" << false << qint64(-1) << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0");
    QTest::newRow("Windows-1252 as \\'hh") << QString::fromUtf8("é€") << false << qint64(-1) << QByteArray("\\'e9\\'80");
    QTest::newRow("others as \\uN?") << QString::fromUtf8("中") << false << qint64(-1) << QByteArray("\\u20013?");
    QTest::newRow("beyond 16 bits as a signed surrogate pair")
        << QString::fromUtf8("😀") << false << qint64(-1) << QByteArray("\\u-10179?\\u-8704?");
    QTest::newRow("braces and backslash escaped") << "{}\\" << false << qint64(-1) << QByteArray("\\{\\}\\\\");
    QTest::newRow("tab") << "a\tb" << false << qint64(-1) << QByteArray("a\\tab b");
    QTest::newRow("bullets the rich edit way")
        << "a" << true << qint64(-1)
        << QByteArray("\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li360 ");
    QTest::newRow("the bullet font") << "a" << true << qint64(-1) << QByteArray("{\\f1\\fnil\\fcharset2 Symbol;}");
    QTest::newRow("only the colours used") << "a" << false << qint64(0x0000FF)
                                           << QByteArray("{\\colortbl ;\\red255\\green0\\blue0;}");
    QTest::newRow("no colour is auto") << "a" << false << qint64(-1) << QByteArray("{\\colortbl ;}");
}

void TestRtfWriter::output()
{
    QFETCH(QString, text);
    QFETCH(bool, bullet);
    QFETCH(qint64, colour);
    QFETCH(QByteArray, expected);

    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(text, fmt(false, false, colour));
    if (bullet)
        cursor.createList(QTextListFormat::ListDisc);
    const QByteArray rtf = write(document);
    QVERIFY2(rtf.contains(expected), rtf.constData());
    for (const char c : rtf)
        QVERIFY2(uchar(c) < 0x80, "the writer writes 7-bit RTF");
}

namespace {
class FailingDevice : public QIODevice
{
protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64) override
    {
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
};
} // namespace

void TestRtfWriter::failingDevice()
{
    QTextDocument document;
    QTextCursor(&document).insertText(QStringLiteral("text"));
    FailingDevice device;
    device.open(QIODevice::WriteOnly);
    RtfWriter writer(document);
    QVERIFY(!writer.write(&device));
    QCOMPARE(writer.errorString(), QStringLiteral("No space left on device"));
}

QTEST_MAIN(TestRtfWriter)
#include "tst_rtfwriter.moc"
