/*
 * Checks RtfWriter by turning QTextDocuments into RTF bytes and reading them back with RtfReader.
 * Most checks compare describe() listings, which give every character's bold, italic, colour, font
 * family and size, each block's bullet flag and each break's format. The font family and size fall
 * back to the document's default font. Other tests look for exact byte sequences in the output,
 * such as font-size rounding, the default font, the header, escapes, the bullet encoding and the
 * colour table. One covers every Windows-1252 byte above 0x7F, and one checks that an error from
 * the output device reaches errorString().
 */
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
    void windows1252_data();
    void windows1252();
    void failingDevice();
};

namespace {

// A colour value passed as-is to TextFormat::setColour for the title run and its break.
const quint32 Title = 16724736;

struct Piece {
    QString text;
    QTextCharFormat format;
};

// Builds a character format that sets only what is asked for. Colour -1, an empty family or size 0
// leave that property unset, so the document default applies.
QTextCharFormat fmt(bool bold, bool italic, qint64 colour = -1, const QString &family = QString(), double size = 0)
{
    QTextCharFormat f;
    if (bold)
        f.setFontWeight(QFont::Bold);
    if (italic)
        f.setFontItalic(true);
    // The colour goes through TextFormat::setColour, so it is stored in that helper's encoding and
    // not as a QColor.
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
    // An in-memory device, so a test gets the exact bytes written.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RtfWriter writer(document);
    // On failure a warning is logged and whatever bytes reached the buffer are still returned, so
    // the caller's comparison fails visibly.
    if (!writer.write(&buffer))
        qWarning() << writer.errorString();
    return buffer.data();
}

bool read(const QByteArray &rtf, QTextDocument *document)
{
    // A new reader per call, so no state can carry over between the reads of one test.
    RtfReader reader;
    return reader.read(rtf, document).ok;
}

// What the text shows at one character: the program's attributes plus the
// font the document really uses there.
QString describe(const QTextDocument &document, const QTextCharFormat &f)
{
    const QStringList families = f.fontFamilies().toStringList();
    // A missing family or size is replaced by the document's default font. An explicit run and an
    // unset run with the same looks therefore describe alike, while a changed default shows up.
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
        // The bullet flag comes from TextFormat::isBulleted, so a list of any kind counts.
        out << QStringLiteral("block %1 bullet=%2").arg(block.blockNumber()).arg(TextFormat::isBulleted(block));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString attributes = describe(document, fragment.charFormat());
            for (const QChar c : fragment.text())
                out << QString(c) + QLatin1Char(' ') + attributes;
        }
        // Every block but the last is followed by a break line, described with the format
        // TextFormat::separatorFormat gives for that block.
        if (block.next().isValid())
            out << QStringLiteral("break ") + describe(document, TextFormat::separatorFormat(block));
    }
    return out;
}

void buildRichDocument(QTextDocument *document)
{
    // A fixed default font, so describe() does not depend on the platform's default font.
    document->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QTextCursor cursor(document);
    QTextListFormat listFormat;
    listFormat.setStyle(QTextListFormat::ListDisc);
    listFormat.setIndent(1);

    cursor.insertText(QStringLiteral("Title"), fmt(true, false, Title, QStringLiteral("Times New Roman"), 12));
    // The char format given to insertBlock belongs to the new block. Together with the break lines
    // in describe(), this covers a break that carries the title's bold, colour, family and size.
    cursor.insertBlock(QTextBlockFormat(), fmt(true, false, Title, QStringLiteral("Times New Roman"), 12));
    cursor.insertText(QStringLiteral("plain "), QTextCharFormat());
    cursor.insertText(QStringLiteral("bold"), fmt(true, false));
    cursor.insertText(QStringLiteral(" italic"), fmt(false, true, -1, QStringLiteral("Arial"), 9.5));
    cursor.insertText(QStringLiteral(" red"), fmt(false, false, 0x0000FF));
    cursor.insertText(QStringLiteral(" black"), fmt(false, false, 0));
    cursor.insertText(QStringLiteral(" all"), fmt(true, true, 0x00FF00, QStringLiteral("Courier New"), 14.5));
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(QStringLiteral("tea"));
    // createList turns the current block, "tea", into the first item. Later blocks join only
    // through list->add, since insertBlock is given an empty block format.
    QTextList *list = cursor.createList(listFormat);
    cursor.insertBlock(QTextBlockFormat(), fmt(false, true));
    cursor.insertText(QStringLiteral("cake {with} \\braces\\ and\ttab"), QTextCharFormat());
    list->add(cursor.block());
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // An empty bulleted line has no text, so its bullet must survive on its own.
    list->add(cursor.block()); // an empty bulleted line
    cursor.insertBlock(QTextBlockFormat(), fmt(false, false, 0x123456));
    // Covers Windows-1252 letters and punctuation, the no-break space, soft hyphen and
    // non-breaking hyphen, CJK, a character beyond 16 bits and ÿ.
    cursor.insertText(QString::fromUtf8("é € “q” – — … nb\u00A0sp soft\u00ADhy nb\u2011hy 中文 😀 \u00FF"),
                      QTextCharFormat());
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat()); // empty line
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(QStringLiteral("solo"), fmt(false, true));
    // A second list with a single item, separate from the first.
    cursor.createList(listFormat);
    cursor.insertBlock(QTextBlockFormat(), fmt(false, true));
    // The family name has a semicolon, braces, a backslash and non-ASCII letters, all of which
    // must be escaped in the font table and read back unchanged.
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
    // describe() covers per-character looks and break formats, and DocumentDump::dump covers what
    // the reader tests compare, so both must match.
    QCOMPARE(describe(loaded), describe(original));
    QCOMPARE(DocumentDump::dump(loaded), DocumentDump::dump(original));
    // Saving what was loaded gives the same file.
    QCOMPARE(write(loaded), rtf);

    // Control characters are written, but read back they are no text.
    QTextDocument controls;
    // U+0001 and U+001F are written, but the reader drops control characters other than tab, so
    // only "abc\td" comes back.
    controls.setPlainText(QString::fromUtf8("a\u0001b\u001Fc\td"));
    QTextDocument reread;
    QVERIFY(read(write(controls), &reread));
    QCOMPARE(reread.toPlainText(), QStringLiteral("abc\td"));
}

void TestRtfWriter::producersRoundTrip_data()
{
    QTest::addColumn<QString>("file");
    // The same six producer files as the reader's producers rows, now loaded, written, and read
    // again.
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
    // The first load is the reference, so this checks that writing keeps what the reader produced,
    // not what the original file held.
    QCOMPARE(describe(second), describe(first));
}

void TestRtfWriter::fontSizes_data()
{
    // size is the point size set, written is the expected \fs value in half-points, and loaded is
    // the size read back.
    QTest::addColumn<double>("size");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<double>("loaded");

    // The trailing "\cf0" pins the whole number, so "\fs22" cannot match as the prefix of a longer
    // value.
    QTest::newRow("whole points") << 11.0 << QByteArray("\\fs22\\cf0") << 11.0;
    QTest::newRow("half points") << 10.5 << QByteArray("\\fs21\\cf0") << 10.5;
    // 9.75 × 2 = 19.5, which rounds up to \fs20, or 10 pt.
    QTest::newRow("9.75 rounds up to 10") << 9.75 << QByteArray("\\fs20\\cf0") << 10.0;
    // 8.25 × 2 = 16.5, which rounds up to \fs17, or 8.5 pt.
    QTest::newRow("8.25 rounds up to 8.5") << 8.25 << QByteArray("\\fs17\\cf0") << 8.5;
    // 9.7 × 2 = 19.4, which rounds down to \fs19, or 9.5 pt.
    QTest::newRow("just below a half") << 9.7 << QByteArray("\\fs19\\cf0") << 9.5;
    // 0.1 pt would round to \fs0, so it is kept at \fs2, or 1 pt.
    QTest::newRow("tiny sizes keep 1 pt") << 0.1 << QByteArray("\\fs2\\cf0") << 1.0;
    // 5000 pt is clamped to \fs3276, the 1638 pt the reader also clamps to.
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
    // The size is read from the first fragment of the first block, which holds the single "a".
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
    // The default font becomes font 0 in the font table.
    QVERIFY2(rtf.contains("{\\f0\\fnil\\fcharset0 DejaVu Serif;}"), rtf.constData());
    // 9 pt is written as \fs18 together with \f0, so plain text carries the font explicitly.
    QVERIFY2(rtf.contains("\\f0\\fs18\\"), rtf.constData());

    QTextDocument back; // another default font: the text must not change its looks
    // describe() falls back to the document default for unset properties. The text only looks the
    // same if the reader gives it the written family and size explicitly.
    back.setDefaultFont(QFont(QStringLiteral("DejaVu Sans Mono"), 20));
    QVERIFY(read(rtf, &back));
    QCOMPARE(describe(back), describe(document));
}

void TestRtfWriter::output_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bullet");
    // colour -1 means no colour is set on the text.
    QTest::addColumn<qint64>("colour");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("header") << "a" << false << qint64(-1) << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0");
    QTest::newRow("Windows-1252 as \\'hh") << QString::fromUtf8("é€") << false << qint64(-1) << QByteArray("\\'e9\\'80");
    QTest::newRow("others as \\uN?") << QString::fromUtf8("中") << false << qint64(-1) << QByteArray("\\u20013?");
    QTest::newRow("beyond 16 bits as a signed surrogate pair")
        << QString::fromUtf8("😀") << false << qint64(-1) << QByteArray("\\u-10179?\\u-8704?");
    QTest::newRow("braces and backslash escaped") << "{}\\" << false << qint64(-1) << QByteArray("\\{\\}\\\\");
    QTest::newRow("tab") << "a\tb" << false << qint64(-1) << QByteArray("a\\tab b");
    // A bulleted paragraph gets a \pntext prefix for readers that do not know \pn, plus the \pn
    // group and a hanging indent of 360.
    QTest::newRow("bullets the rich edit way")
        << "a" << true << qint64(-1)
        << QByteArray("\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li360 ");
    // The bullet's \'B7 is drawn in font 1, which is written as Symbol with charset 2.
    QTest::newRow("the bullet font") << "a" << true << qint64(-1) << QByteArray("{\\f1\\fnil\\fcharset2 Symbol;}");
    // 0x0000FF set through TextFormat::setColour is written as \red255\green0\blue0. The table
    // lists the automatic entry and then only colours the text uses.
    QTest::newRow("only the colours used") << "a" << false << qint64(0x0000FF)
                                           << QByteArray("{\\colortbl ;\\red255\\green0\\blue0;}");
    // Text without a colour still gets a colour table, holding only the automatic first entry.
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

// Every character of Windows-1252 above 0x7F: written as its byte (the rich
// edit control's own escapes for the no-break space and the soft hyphen), read
// back as itself, and read as itself from other producers' \'hh and raw bytes.
// The five unassigned bytes have no character: those code points go as \uN?.
void TestRtfWriter::windows1252_data()
{
    // code is the character inserted, byte its Windows-1252 byte, and written the exact escape
    // expected between "a" and "b".
    QTest::addColumn<uint>("code");
    QTest::addColumn<int>("byte"); // -1: no Windows-1252 byte
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("0x80 euro sign") << 0x20ACu << 0x80 << QByteArray("\\'80");
    QTest::newRow("0x81 unassigned, U+0081") << 0x0081u << -1 << QByteArray("\\u129?");
    QTest::newRow("0x82 single low-9 quotation mark") << 0x201Au << 0x82 << QByteArray("\\'82");
    QTest::newRow("0x83 latin small letter f with hook") << 0x0192u << 0x83 << QByteArray("\\'83");
    QTest::newRow("0x84 double low-9 quotation mark") << 0x201Eu << 0x84 << QByteArray("\\'84");
    QTest::newRow("0x85 horizontal ellipsis") << 0x2026u << 0x85 << QByteArray("\\'85");
    QTest::newRow("0x86 dagger") << 0x2020u << 0x86 << QByteArray("\\'86");
    QTest::newRow("0x87 double dagger") << 0x2021u << 0x87 << QByteArray("\\'87");
    QTest::newRow("0x88 modifier letter circumflex accent") << 0x02C6u << 0x88 << QByteArray("\\'88");
    QTest::newRow("0x89 per mille sign") << 0x2030u << 0x89 << QByteArray("\\'89");
    QTest::newRow("0x8A latin capital letter s with caron") << 0x0160u << 0x8A << QByteArray("\\'8a");
    QTest::newRow("0x8B single left-pointing angle quotation mark") << 0x2039u << 0x8B << QByteArray("\\'8b");
    QTest::newRow("0x8C latin capital ligature oe") << 0x0152u << 0x8C << QByteArray("\\'8c");
    QTest::newRow("0x8D unassigned, U+008D") << 0x008Du << -1 << QByteArray("\\u141?");
    QTest::newRow("0x8E latin capital letter z with caron") << 0x017Du << 0x8E << QByteArray("\\'8e");
    QTest::newRow("0x8F unassigned, U+008F") << 0x008Fu << -1 << QByteArray("\\u143?");
    QTest::newRow("0x90 unassigned, U+0090") << 0x0090u << -1 << QByteArray("\\u144?");
    QTest::newRow("0x91 left single quotation mark") << 0x2018u << 0x91 << QByteArray("\\'91");
    QTest::newRow("0x92 right single quotation mark") << 0x2019u << 0x92 << QByteArray("\\'92");
    QTest::newRow("0x93 left double quotation mark") << 0x201Cu << 0x93 << QByteArray("\\'93");
    QTest::newRow("0x94 right double quotation mark") << 0x201Du << 0x94 << QByteArray("\\'94");
    QTest::newRow("0x95 bullet") << 0x2022u << 0x95 << QByteArray("\\'95");
    QTest::newRow("0x96 en dash") << 0x2013u << 0x96 << QByteArray("\\'96");
    QTest::newRow("0x97 em dash") << 0x2014u << 0x97 << QByteArray("\\'97");
    QTest::newRow("0x98 small tilde") << 0x02DCu << 0x98 << QByteArray("\\'98");
    QTest::newRow("0x99 trade mark sign") << 0x2122u << 0x99 << QByteArray("\\'99");
    QTest::newRow("0x9A latin small letter s with caron") << 0x0161u << 0x9A << QByteArray("\\'9a");
    QTest::newRow("0x9B single right-pointing angle quotation mark") << 0x203Au << 0x9B << QByteArray("\\'9b");
    QTest::newRow("0x9C latin small ligature oe") << 0x0153u << 0x9C << QByteArray("\\'9c");
    QTest::newRow("0x9D unassigned, U+009D") << 0x009Du << -1 << QByteArray("\\u157?");
    QTest::newRow("0x9E latin small letter z with caron") << 0x017Eu << 0x9E << QByteArray("\\'9e");
    QTest::newRow("0x9F latin capital letter y with diaeresis") << 0x0178u << 0x9F << QByteArray("\\'9f");
    QTest::newRow("0xA0 no-break space") << 0x00A0u << 0xA0 << QByteArray("\\~");
    QTest::newRow("0xA1 inverted exclamation mark") << 0x00A1u << 0xA1 << QByteArray("\\'a1");
    QTest::newRow("0xA2 cent sign") << 0x00A2u << 0xA2 << QByteArray("\\'a2");
    QTest::newRow("0xA3 pound sign") << 0x00A3u << 0xA3 << QByteArray("\\'a3");
    QTest::newRow("0xA4 currency sign") << 0x00A4u << 0xA4 << QByteArray("\\'a4");
    QTest::newRow("0xA5 yen sign") << 0x00A5u << 0xA5 << QByteArray("\\'a5");
    QTest::newRow("0xA6 broken bar") << 0x00A6u << 0xA6 << QByteArray("\\'a6");
    QTest::newRow("0xA7 section sign") << 0x00A7u << 0xA7 << QByteArray("\\'a7");
    QTest::newRow("0xA8 diaeresis") << 0x00A8u << 0xA8 << QByteArray("\\'a8");
    QTest::newRow("0xA9 copyright sign") << 0x00A9u << 0xA9 << QByteArray("\\'a9");
    QTest::newRow("0xAA feminine ordinal indicator") << 0x00AAu << 0xAA << QByteArray("\\'aa");
    QTest::newRow("0xAB left-pointing double angle quotation mark") << 0x00ABu << 0xAB << QByteArray("\\'ab");
    QTest::newRow("0xAC not sign") << 0x00ACu << 0xAC << QByteArray("\\'ac");
    QTest::newRow("0xAD soft hyphen") << 0x00ADu << 0xAD << QByteArray("\\-");
    QTest::newRow("0xAE registered sign") << 0x00AEu << 0xAE << QByteArray("\\'ae");
    QTest::newRow("0xAF macron") << 0x00AFu << 0xAF << QByteArray("\\'af");
    QTest::newRow("0xB0 degree sign") << 0x00B0u << 0xB0 << QByteArray("\\'b0");
    QTest::newRow("0xB1 plus-minus sign") << 0x00B1u << 0xB1 << QByteArray("\\'b1");
    QTest::newRow("0xB2 superscript two") << 0x00B2u << 0xB2 << QByteArray("\\'b2");
    QTest::newRow("0xB3 superscript three") << 0x00B3u << 0xB3 << QByteArray("\\'b3");
    QTest::newRow("0xB4 acute accent") << 0x00B4u << 0xB4 << QByteArray("\\'b4");
    QTest::newRow("0xB5 micro sign") << 0x00B5u << 0xB5 << QByteArray("\\'b5");
    QTest::newRow("0xB6 pilcrow sign") << 0x00B6u << 0xB6 << QByteArray("\\'b6");
    QTest::newRow("0xB7 middle dot") << 0x00B7u << 0xB7 << QByteArray("\\'b7");
    QTest::newRow("0xB8 cedilla") << 0x00B8u << 0xB8 << QByteArray("\\'b8");
    QTest::newRow("0xB9 superscript one") << 0x00B9u << 0xB9 << QByteArray("\\'b9");
    QTest::newRow("0xBA masculine ordinal indicator") << 0x00BAu << 0xBA << QByteArray("\\'ba");
    QTest::newRow("0xBB right-pointing double angle quotation mark") << 0x00BBu << 0xBB << QByteArray("\\'bb");
    QTest::newRow("0xBC vulgar fraction one quarter") << 0x00BCu << 0xBC << QByteArray("\\'bc");
    QTest::newRow("0xBD vulgar fraction one half") << 0x00BDu << 0xBD << QByteArray("\\'bd");
    QTest::newRow("0xBE vulgar fraction three quarters") << 0x00BEu << 0xBE << QByteArray("\\'be");
    QTest::newRow("0xBF inverted question mark") << 0x00BFu << 0xBF << QByteArray("\\'bf");
    QTest::newRow("0xC0 latin capital letter a with grave") << 0x00C0u << 0xC0 << QByteArray("\\'c0");
    QTest::newRow("0xC1 latin capital letter a with acute") << 0x00C1u << 0xC1 << QByteArray("\\'c1");
    QTest::newRow("0xC2 latin capital letter a with circumflex") << 0x00C2u << 0xC2 << QByteArray("\\'c2");
    QTest::newRow("0xC3 latin capital letter a with tilde") << 0x00C3u << 0xC3 << QByteArray("\\'c3");
    QTest::newRow("0xC4 latin capital letter a with diaeresis") << 0x00C4u << 0xC4 << QByteArray("\\'c4");
    QTest::newRow("0xC5 latin capital letter a with ring above") << 0x00C5u << 0xC5 << QByteArray("\\'c5");
    QTest::newRow("0xC6 latin capital letter ae") << 0x00C6u << 0xC6 << QByteArray("\\'c6");
    QTest::newRow("0xC7 latin capital letter c with cedilla") << 0x00C7u << 0xC7 << QByteArray("\\'c7");
    QTest::newRow("0xC8 latin capital letter e with grave") << 0x00C8u << 0xC8 << QByteArray("\\'c8");
    QTest::newRow("0xC9 latin capital letter e with acute") << 0x00C9u << 0xC9 << QByteArray("\\'c9");
    QTest::newRow("0xCA latin capital letter e with circumflex") << 0x00CAu << 0xCA << QByteArray("\\'ca");
    QTest::newRow("0xCB latin capital letter e with diaeresis") << 0x00CBu << 0xCB << QByteArray("\\'cb");
    QTest::newRow("0xCC latin capital letter i with grave") << 0x00CCu << 0xCC << QByteArray("\\'cc");
    QTest::newRow("0xCD latin capital letter i with acute") << 0x00CDu << 0xCD << QByteArray("\\'cd");
    QTest::newRow("0xCE latin capital letter i with circumflex") << 0x00CEu << 0xCE << QByteArray("\\'ce");
    QTest::newRow("0xCF latin capital letter i with diaeresis") << 0x00CFu << 0xCF << QByteArray("\\'cf");
    QTest::newRow("0xD0 latin capital letter eth") << 0x00D0u << 0xD0 << QByteArray("\\'d0");
    QTest::newRow("0xD1 latin capital letter n with tilde") << 0x00D1u << 0xD1 << QByteArray("\\'d1");
    QTest::newRow("0xD2 latin capital letter o with grave") << 0x00D2u << 0xD2 << QByteArray("\\'d2");
    QTest::newRow("0xD3 latin capital letter o with acute") << 0x00D3u << 0xD3 << QByteArray("\\'d3");
    QTest::newRow("0xD4 latin capital letter o with circumflex") << 0x00D4u << 0xD4 << QByteArray("\\'d4");
    QTest::newRow("0xD5 latin capital letter o with tilde") << 0x00D5u << 0xD5 << QByteArray("\\'d5");
    QTest::newRow("0xD6 latin capital letter o with diaeresis") << 0x00D6u << 0xD6 << QByteArray("\\'d6");
    QTest::newRow("0xD7 multiplication sign") << 0x00D7u << 0xD7 << QByteArray("\\'d7");
    QTest::newRow("0xD8 latin capital letter o with stroke") << 0x00D8u << 0xD8 << QByteArray("\\'d8");
    QTest::newRow("0xD9 latin capital letter u with grave") << 0x00D9u << 0xD9 << QByteArray("\\'d9");
    QTest::newRow("0xDA latin capital letter u with acute") << 0x00DAu << 0xDA << QByteArray("\\'da");
    QTest::newRow("0xDB latin capital letter u with circumflex") << 0x00DBu << 0xDB << QByteArray("\\'db");
    QTest::newRow("0xDC latin capital letter u with diaeresis") << 0x00DCu << 0xDC << QByteArray("\\'dc");
    QTest::newRow("0xDD latin capital letter y with acute") << 0x00DDu << 0xDD << QByteArray("\\'dd");
    QTest::newRow("0xDE latin capital letter thorn") << 0x00DEu << 0xDE << QByteArray("\\'de");
    QTest::newRow("0xDF latin small letter sharp s") << 0x00DFu << 0xDF << QByteArray("\\'df");
    QTest::newRow("0xE0 latin small letter a with grave") << 0x00E0u << 0xE0 << QByteArray("\\'e0");
    QTest::newRow("0xE1 latin small letter a with acute") << 0x00E1u << 0xE1 << QByteArray("\\'e1");
    QTest::newRow("0xE2 latin small letter a with circumflex") << 0x00E2u << 0xE2 << QByteArray("\\'e2");
    QTest::newRow("0xE3 latin small letter a with tilde") << 0x00E3u << 0xE3 << QByteArray("\\'e3");
    QTest::newRow("0xE4 latin small letter a with diaeresis") << 0x00E4u << 0xE4 << QByteArray("\\'e4");
    QTest::newRow("0xE5 latin small letter a with ring above") << 0x00E5u << 0xE5 << QByteArray("\\'e5");
    QTest::newRow("0xE6 latin small letter ae") << 0x00E6u << 0xE6 << QByteArray("\\'e6");
    QTest::newRow("0xE7 latin small letter c with cedilla") << 0x00E7u << 0xE7 << QByteArray("\\'e7");
    QTest::newRow("0xE8 latin small letter e with grave") << 0x00E8u << 0xE8 << QByteArray("\\'e8");
    QTest::newRow("0xE9 latin small letter e with acute") << 0x00E9u << 0xE9 << QByteArray("\\'e9");
    QTest::newRow("0xEA latin small letter e with circumflex") << 0x00EAu << 0xEA << QByteArray("\\'ea");
    QTest::newRow("0xEB latin small letter e with diaeresis") << 0x00EBu << 0xEB << QByteArray("\\'eb");
    QTest::newRow("0xEC latin small letter i with grave") << 0x00ECu << 0xEC << QByteArray("\\'ec");
    QTest::newRow("0xED latin small letter i with acute") << 0x00EDu << 0xED << QByteArray("\\'ed");
    QTest::newRow("0xEE latin small letter i with circumflex") << 0x00EEu << 0xEE << QByteArray("\\'ee");
    QTest::newRow("0xEF latin small letter i with diaeresis") << 0x00EFu << 0xEF << QByteArray("\\'ef");
    QTest::newRow("0xF0 latin small letter eth") << 0x00F0u << 0xF0 << QByteArray("\\'f0");
    QTest::newRow("0xF1 latin small letter n with tilde") << 0x00F1u << 0xF1 << QByteArray("\\'f1");
    QTest::newRow("0xF2 latin small letter o with grave") << 0x00F2u << 0xF2 << QByteArray("\\'f2");
    QTest::newRow("0xF3 latin small letter o with acute") << 0x00F3u << 0xF3 << QByteArray("\\'f3");
    QTest::newRow("0xF4 latin small letter o with circumflex") << 0x00F4u << 0xF4 << QByteArray("\\'f4");
    QTest::newRow("0xF5 latin small letter o with tilde") << 0x00F5u << 0xF5 << QByteArray("\\'f5");
    QTest::newRow("0xF6 latin small letter o with diaeresis") << 0x00F6u << 0xF6 << QByteArray("\\'f6");
    QTest::newRow("0xF7 division sign") << 0x00F7u << 0xF7 << QByteArray("\\'f7");
    QTest::newRow("0xF8 latin small letter o with stroke") << 0x00F8u << 0xF8 << QByteArray("\\'f8");
    QTest::newRow("0xF9 latin small letter u with grave") << 0x00F9u << 0xF9 << QByteArray("\\'f9");
    QTest::newRow("0xFA latin small letter u with acute") << 0x00FAu << 0xFA << QByteArray("\\'fa");
    QTest::newRow("0xFB latin small letter u with circumflex") << 0x00FBu << 0xFB << QByteArray("\\'fb");
    QTest::newRow("0xFC latin small letter u with diaeresis") << 0x00FCu << 0xFC << QByteArray("\\'fc");
    QTest::newRow("0xFD latin small letter y with acute") << 0x00FDu << 0xFD << QByteArray("\\'fd");
    QTest::newRow("0xFE latin small letter thorn") << 0x00FEu << 0xFE << QByteArray("\\'fe");
    QTest::newRow("0xFF latin small letter y with diaeresis") << 0x00FFu << 0xFF << QByteArray("\\'ff");
}

void TestRtfWriter::windows1252()
{
    QFETCH(uint, code);
    QFETCH(int, byte);
    QFETCH(QByteArray, written);

    // Every code in the table is below 0x10000, so one char16_t holds it.
    const QString text = QLatin1Char('a') + QChar(char16_t(code)) + QLatin1Char('b');
    QTextDocument document;
    QTextCursor(&document).insertText(text);
    const QByteArray rtf = write(document);
    QVERIFY2(rtf.contains(QByteArray("a" + written + "b")), rtf.constData());

    QTextDocument back;
    QVERIFY(read(rtf, &back));
    // toRawText keeps characters such as the no-break space, which toPlainText turns into an
    // ordinary space.
    QCOMPARE(back.toRawText(), text);

    // Unassigned bytes have no Windows-1252 form to read, so only the write and read-back checks
    // apply to them.
    if (byte < 0)
        return;
    const char hex[] = "0123456789abcdef";
    // The byte is spelled as two lowercase hex digits, high nibble first: 0xE9 gives "e9".
    const QByteArray escaped = QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0 a\\'") + hex[byte >> 4] + hex[byte & 0xF] + "b}";
    QTextDocument fromEscape;
    QVERIFY(read(escaped, &fromEscape));
    QCOMPARE(fromEscape.toRawText(), text);
    // The same byte written raw, unescaped, must decode to the same character.
    const QByteArray raw = QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0 a") + char(byte) + "b}";
    QTextDocument fromRaw;
    QVERIFY(read(raw, &fromRaw));
    QCOMPARE(fromRaw.toRawText(), text);
}

namespace {
// A device whose writes always fail with a fixed error text, standing for a full disk.
class FailingDevice : public QIODevice
{
protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Returning -1 signals a write error to QIODevice, and the error string is set first so the
    // writer can pass it on.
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
    // write() must return false as soon as the device refuses the bytes.
    QVERIFY(!writer.write(&device));
    // The writer's errorString() is the device's own message, unchanged.
    QCOMPARE(writer.errorString(), QStringLiteral("No space left on device"));
}

QTEST_MAIN(TestRtfWriter)
#include "tst_rtfwriter.moc"
