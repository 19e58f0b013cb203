/*
 * Checks that RtfReader turns RTF bytes into a QTextDocument with the right text, bold, italic,
 * colour, fonts, line breaks and list membership. Each test has a `_data` function that QTest runs
 * first to fill the rows, then runs the test once per row. Results are compared through
 * DocumentDump::dump and DocumentDump::fonts, or through plain text. Whole producer files go
 * through RichTextFile::load. Inline snippets go through one shared static reader. The limit tests
 * build their own reader with small Limits. Broken or random input must only finish without
 * crashing, or fail with an error string.
 */
#include "documentdump.h"
#include "richtextfile.h"
#include "rtfreader.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

// Reading RTF as the program sees it: text, bold, italic, colour, fonts, bullets.
class TestRtfReader : public QObject
{
    Q_OBJECT

private slots:
    void producers_data();
    void producers();
    void controlWords_data();
    void controlWords();
    void codePages_data();
    void codePages();
    void doesNotCrash_data();
    void doesNotCrash();
    void depthLimit();
    void sizeLimits_data();
    void sizeLimits();
    void longListsStayBulleted_data();
    void longListsStayBulleted();

private:
    // Runs the shared reader on rtf, fills document, returns the reader's error text and stores
    // the success flag in *ok when ok is given.
    static QString read(const QByteArray &rtf, QTextDocument *document, bool *ok = nullptr);
};

QString TestRtfReader::read(const QByteArray &rtf, QTextDocument *document, bool *ok)
{
    // One reader for every row: nothing of one file may leak into the next.
    static RtfReader reader;
    // The result carries both a success flag and an error string, so callers can check either;
    // codePages and doesNotCrash ignore the string.
    const RtfReader::Result result = reader.read(rtf, document);
    if (ok)
        *ok = result.ok;
    // Returning the error lets QVERIFY2 print the reader's own message when a row fails.
    return result.error;
}

static QString dataFile(const QString &name)
{
    // QUORVANE_TEST_DATA must expand to a string literal, because it is joined to "/rtf/" by
    // literal concatenation at compile time.
    return QStringLiteral(QUORVANE_TEST_DATA "/rtf/") + name;
}

void TestRtfReader::producers_data()
{
    // The file column names a file under the rtf data directory, expected is the
    // DocumentDump::dump text, and fonts is the DocumentDump::fonts list of family and point size
    // entries joined by "; ".
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("fonts");

    const QString post = QStringLiteral("[b#0033FF|Welcome!] Today: [i|café], [#FF0000|red] – “quoted” € 中文 Привет");
    QTest::newRow("WordPad: \\pn bullets, \\'hh in a Cyrillic font, \\uN")
        << "wordpad-handwritten.rtf"
        << post + QStringLiteral("\n* tea\n* [b|cake]\nLine one\nline two\nEnd")
        << "Calibri 11; Times New Roman CYR 11";
    // The "{b#0033FF}" after the first line is the format of that line's paragraph mark, which the
    // reader puts on the break, as the "paragraph mark's format" row of controlWords shows.
    QTest::newRow("old rich edit control: explicit black first colour, \\par at line starts")
        << "richedit1-handwritten.rtf"
        << "[b#0033FF|Name]{b#0033FF}\nSome [i|text], then\n* item"
        << "Times New Roman 8.5";
    // Lines starting "#" are numbered list items and "*" bulleted ones. Table rows come out as
    // tab-separated lines, as in the table row of controlWords.
    QTest::newRow("Word: list tables, rsids, fields, footnote, header, table, picture with \\bin")
        << "word-handwritten.rtf"
        << post + QStringLiteral(" [#0000FF@https://example.com/|link]\n* tea\n* [b|cake]\n# first\n# second\nLine one\nline two\na1\tb1\na2\t[i|b2]\nEnd")
        << "Calibri 11; MS Gothic 11";
    QTest::newRow("TextEdit: flat font table, backslash line ends, \\uc0")
        << "textedit-handwritten.rtf"
        << post + QStringLiteral("\n* tea\n* [b|cake]\nLine one\nline two\nEnd")
        << "Helvetica-Bold 12; Helvetica 12; Helvetica-Oblique 12; PingFangSC-Regular 12";
    QTest::newRow("LibreOffice 7.4 from HTML: list table, \\listtext, table")
        << "libreoffice-post.rtf"
        << post + QStringLiteral("\n* tea\n* [b|cake]\n# first\n# second\nLine one\nline two\na1\tb1\na2\t[i|b2]\nEnd")
        << "Liberation Serif 12";
    // This producer's text has no red run and no colour on the greeting, so its expected dump
    // differs from post.
    QTest::newRow("pandoc 2.17: typed list markers, \\uN?")
        << "pandoc-post.rtf"
        << "[b|Welcome!] Today: [i|café], – “quoted” € 中文 Привет\n* tea\n* [b|cake]\n# first\n# second\nLine one\nline two\nEnd"
        << "Helvetica 12";
}

void TestRtfReader::producers()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QFETCH(QString, fonts);

    QTextDocument document;
    // Loading goes through RichTextFile::load rather than read(), so opening the file and choosing
    // the RTF format are covered as well.
    const RichTextFile::Result result = RichTextFile::load(dataFile(file), RichTextFile::Rtf, &document);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(DocumentDump::dump(document), expected);
    QCOMPARE(DocumentDump::fonts(document), fonts);
}

void TestRtfReader::controlWords_data()
{
    // Each row is inline RTF, the expected dump, and an optional font list.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("fonts"); // empty: not checked

    QTest::newRow("named specials")
        << QByteArray("{\\rtf1 \\bullet\\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\emspace\\enspace|}")
        << QString::fromUtf8("•—–‘’“”\u2003\u2002|") << QString();
    QTest::newRow("escaped symbols and nonbreaking characters")
        << QByteArray("{\\rtf1 a\\{b\\}c\\\\d\\~e\\-f\\_g}")
        << QString::fromUtf8("a{b}c\\d\u00A0e\u00ADf\u2011g") << QString();
    QTest::newRow("tab, as word and as byte") << QByteArray("{\\rtf1 a\\tab b\tc}") << "a\tb\tc" << QString();
    QTest::newRow("par, line, page and sect each end a line")
        << QByteArray("{\\rtf1 a\\par b\\line c\\page d\\sect e}") << "a\nb\nc\nd\ne" << QString();
    // A \par right before the closing brace adds no empty block. A second one in the next row
    // leaves exactly one empty line.
    QTest::newRow("the final paragraph mark adds no line") << QByteArray("{\\rtf1 ab\\par}") << "ab" << QString();
    QTest::newRow("two final marks leave one empty line") << QByteArray("{\\rtf1 ab\\par\\par }") << "ab\n" << QString();
    QTest::newRow("backslash before a line end is a paragraph") << QByteArray("{\\rtf1 a\\\r\nb\\\nc}") << "a\nb\nc" << QString();
    QTest::newRow("line ends in the text are not text") << QByteArray("{\\rtf1 a\r\nb\nc\rd}") << "abcd" << QString();
    QTest::newRow("\\u with its fallback skipped") << QByteArray("{\\rtf1\\uc1 \\u8364?x}") << "€x" << QString();
    QTest::newRow("\\uc2 skips two units") << QByteArray("{\\rtf1\\uc2 \\u8364\\'80\\'80x}") << "€x" << QString();
    QTest::newRow("\\uc0 skips nothing") << QByteArray("{\\rtf1\\uc0\\u8364 x}") << "€x" << QString();
    QTest::newRow("negative \\u above 32767") << QByteArray("{\\rtf1 \\u-3913?}") << QString(QChar(0xF0B7)) << QString();
    // -10179 + 65536 = 0xD83D and -8704 + 65536 = 0xDE00, a high and low surrogate that must join
    // into one character.
    QTest::newRow("surrogate pair as two \\u")
        << QByteArray("{\\rtf1 \\u-10179?\\u-8704?}") << QString::fromUtf8("😀") << QString();
    QTest::newRow("fallback skipping ends at a group edge") << QByteArray("{\\rtf1\\uc2 {\\u8364}x}") << "€x" << QString();
    QTest::newRow("\\uc belongs to its group") << QByteArray("{\\rtf1 {\\uc2 a}\\u8364?x}") << "a€x" << QString();
    // \tab is the single fallback unit here, so no tab reaches the text.
    QTest::newRow("a control word counts as one fallback unit") << QByteArray("{\\rtf1\\uc1 \\u8364\\tab x}") << "€x" << QString();
    QTest::newRow("bold and italic on, off and scoped")
        << QByteArray("{\\rtf1 \\b a\\b0 b\\i c\\i0 d{\\b\\i e}f\\b1 g}") << "[b|a]b[i|c]d[bi|e]f[b|g]" << QString();
    QTest::newRow("\\plain resets character formatting")
        << QByteArray("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\b\\i\\cf1 a\\plain b}") << "[bi#FF0000|a]b" << QString();
    // \cf0 picks the empty first table entry, which means automatic colour. \cf9 points past the
    // table's end and also falls back to automatic.
    QTest::newRow("colours: \\cf0 auto, missing index auto")
        << QByteArray("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green51\\blue255;}\\cf1 a\\cf0 b\\cf2 c\\cf9 d}")
        << "[#FF0000|a]b[#0033FF|c]d" << QString();
    // With no leading ";" the first entry has components, so index 0 is a real colour and not
    // automatic.
    QTest::newRow("a first colour entry with components is a colour")
        << QByteArray("{\\rtf1{\\colortbl\\red255\\green0\\blue0;}\\cf0 a}") << "[#FF0000|a]" << QString();
    // The \pn settings stay on the second paragraph, which has only a \pntext prefix, and end at
    // \pard. The \pntext content itself never shows as text.
    QTest::newRow("\\pn bullets last until \\pard")
        << QByteArray("{\\rtf1 \\pard{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}a\\par {\\pntext\\'B7\\tab}b\\par\\pard c}")
        << "* a\n* b\nc" << QString();
    QTest::newRow("numbered \\pn is a numbered list")
        << QByteArray("{\\rtf1 {\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}a\\par}") << "# a" << QString();
    QTest::newRow("\\ls list without tables; \\listtext is no text")
        << QByteArray("{\\rtf1 {\\listtext 1.\\tab}\\ls1\\ilvl0 a\\par\\pard b}") << "* a\nb" << QString();
    // Each \cell adds a tab between cells and each \row ends a line. An empty last cell leaves a
    // trailing tab ("c\t").
    QTest::newRow("table cells split by tabs, a line per row")
        << QByteArray("{\\rtf1\\trowd\\cellx1\\cellx2 a\\cell b\\cell\\row\\trowd\\cellx1\\cellx2 c\\cell\\cell\\row d}")
        << "a\tb\nc\t\nd" << QString();
    // Every listed destination is dropped with its whole group, \*-marked unknowns included. Only
    // "a" and "b" remain.
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1 a{\\*\\unknown x}{\\pict 0102}{\\object{\\*\\objdata 01}{\\result r}}{\\info{\\title t}}"
                      "{\\stylesheet{s;}}{\\header h}{\\footer f}{\\footnote n}{\\*\\bkmkstart k}{\\fldinst i}b}")
        << "ab" << QString();
    QTest::newRow("a field shows its result")
        << QByteArray("{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}") << "link" << QString();
    // After "\bin4 " the next four bytes "}{\p" are raw data. The "}" that follows closes the
    // \pict group, which leaves "ab".
    QTest::newRow("\\bin data is stepped over, braces and all")
        << QByteArray("{\\rtf1 a{\\pict\\bin4 }{\\p}b}") << "ab" << QString();
    // A marker followed by \tab turns into a list item only under a hanging indent (\li360 with
    // \fi-360). A bullet gives "*" and a number gives "#". Plain tabs, or \fi-360 without \li,
    // keep the text as it is.
    QTest::newRow("pandoc's typed markers under a hanging indent")
        << QByteArray("{\\rtf1{\\pard\\li360\\fi-360 \\bullet\\tx360\\tab tea\\par}{\\pard\\li360\\fi-360 12.\\tab one\\par}"
                      "{\\pard x\\tab y\\par}{\\pard\\fi-360 not a marker\\tab z\\par}}")
        << "* tea\n# one\nx\ty\nnot a marker\tz" << QString();
    QTest::newRow("the paragraph mark's format goes to the break")
        << QByteArray("{\\rtf1{\\colortbl;\\red0\\green51\\blue255;}\\b\\cf1 Name\\par\\b0\\cf0 text}")
        << "[b#0033FF|Name]{b#0033FF}\ntext" << QString();
    // The 40-letter word is dropped as unknown, and the space after it is its delimiter, so "a"
    // and "b" meet.
    QTest::newRow("control word longer than 32 letters is unknown")
        << QByteArray("{\\rtf1 a\\") + QByteArray(40, 'x') + QByteArray(" b}") << "ab" << QString();
    // \fs counts half-points: \fs19 is 9.5 pt and \fs24 is 12 pt. The fonts come out in the order
    // the text uses them.
    QTest::newRow("font size in half-points, font by \\f")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f1\\fs19 a\\f0\\fs24 b}") << "ab"
        << "Courier New 9.5; Arial 12";
    // Text before any \f takes the font that \deff names, here \f1.
    QTest::newRow("\\deff gives text without \\f its font")
        << QByteArray("{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}a}") << "a" << "Courier 12";
    // The oversized \fs value must not overflow. It is clamped, and 1638 pt is the largest size
    // kept.
    QTest::newRow("huge \\fs clamps to 1638 pt") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\fs99999999999999 a}") << "a"
                                                << "Arial 1638";
    // The \'hh bytes of a font name are decoded with that font's own charset. The nested \*\falt
    // group is not part of the name.
    QTest::newRow("font name in its charset, with \\'hh")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72 Gothic{\\*\\falt x};}}\\f0 a}") << "a"
        << QString::fromUtf8("ＭＳ Gothic 12");
    // \v hides text until \v0 or \plain. "c" and "e" are dropped, "f" comes back after \plain.
    QTest::newRow("hidden text is not read") << QByteArray("{\\rtf1 a{\\v hidden}b\\v c\\v0 d\\v e\\plain f}") << "abdf"
                                            << QString();
    // Bytes before the first "{" and after the outermost group closes are ignored.
    QTest::newRow("text outside the outermost group is ignored") << QByteArray("junk{\\rtf1 a}b}") << "a" << QString();
}

void TestRtfReader::controlWords()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QFETCH(QString, fonts);

    QTextDocument document;
    bool ok = false;
    const QString error = read(rtf, &document, &ok);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(DocumentDump::dump(document), expected);
    // An empty fonts column means the row checks only the dump.
    if (!fonts.isEmpty())
        QCOMPARE(DocumentDump::fonts(document), fonts);
}

void TestRtfReader::codePages_data()
{
    // Each row decodes \'hh escapes or raw 8-bit bytes through the code page chosen by \ansicpg,
    // \pc, \mac, a font's \fcharset or its \cpg.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("\\ansicpg1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}") << QString::fromUtf8("При");
    QTest::newRow("8-bit bytes in the text, \\ansicpg1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8}")
                                                           << QString::fromUtf8("При");
    // The same byte \'e9 gives a different letter under each font, so the code page has to follow
    // the current \f.
    QTest::newRow("font charset 204 in a 1252 file")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial CYR;}}\\f0\\'e9\\f1\\'e9}")
        << QString::fromUtf8("éй");
    QTest::newRow("Shift_JIS pairs in a charset 128 font")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 \\'92\\'86\\'95\\'b6}") << QString::fromUtf8("中文");
    // A lead byte from a \'hh escape pairs with the literal "A" that follows it, so a pending lead
    // byte must survive the switch from escape to plain text.
    QTest::newRow("Shift_JIS trail byte written as plain text")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}\\f0 \\'83A}") << QString::fromUtf8("ア");
    QTest::newRow("GBK in a charset 134 font")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0 \\'d6\\'d0\\'ce\\'c4}") << QString::fromUtf8("中文");
    QTest::newRow("Greek charset 161") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset161 Arial Greek;}}\\f0 \\'e1\\'e2}")
                                       << QString::fromUtf8("αβ");
    QTest::newRow("\\cpg of a font") << QByteArray("{\\rtf1{\\fonttbl{\\f0\\cpg1253 Greek;}}\\f0 \\'e1}") << QString::fromUtf8("α");
    QTest::newRow("\\pc is code page 437") << QByteArray("{\\rtf1\\pc \\'8e\\'99\\'b0}") << QString::fromUtf8("ÄÖ░");
    QTest::newRow("\\ansicpg850") << QByteArray("{\\rtf1\\ansi\\ansicpg850 \\'82\\'9b}") << QString::fromUtf8("éø");
    QTest::newRow("\\mac is Mac Roman") << QByteArray("{\\rtf1\\mac \\'8e\\'a5}") << QString::fromUtf8("é•");
    QTest::newRow("Windows-1252 specials") << QByteArray("{\\rtf1\\ansi \\'80\\'93\\'94\\'85}") << QString::fromUtf8("€“”…");
    // An unknown \ansicpg number falls back to Windows-1252 instead of failing.
    QTest::newRow("unknown code page reads as Windows-1252") << QByteArray("{\\rtf1\\ansi\\ansicpg99999 \\'e9}")
                                                            << QString::fromUtf8("é");
    // Charset 2 leaves the document's code page in use for that font.
    QTest::newRow("symbol charset keeps the document's code page")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'e9}") << QString::fromUtf8("é");
    // \'00, \'01 and the raw 0x02 byte are dropped, while \'09 becomes a tab.
    QTest::newRow("control bytes are not text") << QByteArray("{\\rtf1 a\\'00\\'01\x02\\'09b}") << "a\tb";
}

void TestRtfReader::codePages()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);

    QTextDocument document;
    bool ok = false;
    read(rtf, &document, &ok);
    QVERIFY(ok);
    // Only plain text is compared, since these rows test decoding and not formatting.
    QCOMPARE(document.toPlainText(), expected);
}

void TestRtfReader::doesNotCrash_data()
{
    QTest::addColumn<QByteArray>("rtf");
    // Rows with "?" must only finish reading; their success and text are not checked.
    QTest::addColumn<QString>("expected"); // plain text; "?" for anything

    QTest::newRow("empty group") << QByteArray("{\\rtf1}") << "";
    QTest::newRow("only the start") << QByteArray("{\\rtf") << "";
    QTest::newRow("missing closing braces") << QByteArray("{\\rtf1 {\\b a{\\i b") << "ab";
    QTest::newRow("extra closing braces") << QByteArray("{\\rtf1 a}}}b}") << "a";
    QTest::newRow("closing brace first") << QByteArray("}{\\rtf1 a}") << "a";
    QTest::newRow("truncated \\'h") << QByteArray("{\\rtf1 a\\'4") << "a";
    QTest::newRow("truncated \\'") << QByteArray("{\\rtf1 a\\'") << "a";
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << "a";
    QTest::newRow("non-hex \\'") << QByteArray("{\\rtf1 a\\'zzb}") << "azzb";
    // The \bin length reaches past the input's end and must not make the reader read beyond it.
    QTest::newRow("\\bin beyond the end") << QByteArray("{\\rtf1 a\\bin999999999999 xyz") << "a";
    QTest::newRow("\\bin negative") << QByteArray("{\\rtf1 a\\bin-5 b}") << "ab";
    QTest::newRow("\\u beyond 32 bits") << QByteArray("{\\rtf1 \\u99999999999999999999?a}") << QString(QChar(0xFFFD)) + QLatin1Char('a');
    QTest::newRow("\\u far below") << QByteArray("{\\rtf1 \\u-99999999999?a}") << QString(QChar(0xFFFD)) + QLatin1Char('a');
    QTest::newRow("\\uc huge") << QByteArray("{\\rtf1{\\uc99999999999 \\u8364 abc}x}") << "€x";
    QTest::newRow("\\uc negative") << QByteArray("{\\rtf1\\uc-4 \\u8364 x}") << "€x";
    QTest::newRow("font table never closed") << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial") << "";
    QTest::newRow("colour table without semicolon") << QByteArray("{\\rtf1{\\colortbl\\red9}\\cf0 a}") << "a";
    QTest::newRow("huge colour and font indexes") << QByteArray("{\\rtf1\\cf2147483647\\f-2147483648\\fs-5 a}") << "a";
    QTest::newRow("\\* alone and at the end") << QByteArray("{\\rtf1 a\\*") << "a";
    QTest::newRow("list override to a missing list") << QByteArray("{\\rtf1{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\\ls1 a}")
                                                     << "a";
    // 1000 \par marks give 999 newlines, because the last mark adds no line.
    QTest::newRow("many paragraphs marks, no text") << QByteArray("{\\rtf1 ") + QByteArray("\\par").repeated(1000) + "}"
                                                    << QString(999, QLatin1Char('\n'));
    // Each \row ends a line even with no cells, so two rows give two breaks before "a".
    QTest::newRow("table row without cells") << QByteArray("{\\rtf1\\row\\row a\\cell}") << "\n\na";

    // 64 KiB of bytes from a fixed seed, so every run feeds the same noise.
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator random(20240601);
    // The literal has 26 characters, and bounded(27) also reaches index 26, its terminating NUL,
    // so NUL bytes are mixed in too.
    for (char &c : noise)
        c = "{}\\'abu0123456789- \r\n*xyz;"[random.bounded(27)];
    QTest::newRow("RTF-like noise") << QByteArray("{\\rtf1 ") + noise << "?";

    // Inputs the fuzzer once found to crash or hang stay here.
    const QStringList found = QDir(QStringLiteral(QUORVANE_TEST_DATA "/rtf/crashes")).entryList({QStringLiteral("crash-*")}, QDir::Files);
    for (const QString &name : found) {
        QFile file(QStringLiteral(QUORVANE_TEST_DATA "/rtf/crashes/") + name);
        // A file that cannot be opened fails _data here instead of adding an empty row.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(QStringLiteral("fuzzer: ") + name)) << file.readAll() << "?";
    }
}

void TestRtfReader::doesNotCrash()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);

    QTextDocument document;
    bool ok = false;
    read(rtf, &document, &ok);
    // For "?" rows the result is not inspected: reaching this line without crashing or hanging is
    // the check.
    if (expected != QLatin1String("?")) {
        QVERIFY(ok);
        QCOMPARE(document.toPlainText(), expected);
    }
}

void TestRtfReader::depthLimit()
{
    // nested(d) opens exactly d groups, the outer "{\rtf1" plus d - 1 braces. nested(3) is "{\rtf1
    // {{a}}}".
    const auto nested = [](int depth) -> QByteArray {
        return QByteArray("{\\rtf1 ") + QByteArray(depth - 1, '{') + "a" + QByteArray(depth, '}');
    };
    QTextDocument document;
    bool ok = false;
    // At exactly MaxDepth groups the read still succeeds.
    QString error = read(nested(RtfReader::MaxDepth), &document, &ok);
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(document.toPlainText(), QStringLiteral("a"));

    // One group more must fail, with a message that contains "more than 1024 deep".
    error = read(nested(RtfReader::MaxDepth + 1), &document, &ok);
    QVERIFY(!ok);
    QVERIFY2(error.contains(QLatin1String("more than 1024 deep")), qPrintable(error));

    // Deep nesting inside a skipped destination is refused the same way.
    error = read(QByteArray("{\\rtf1 {\\*\\x ") + QByteArray(100000, '{'), &document, &ok);
    QVERIFY(!ok);
}

void TestRtfReader::sizeLimits_data()
{
    // Rows run against the limits set in sizeLimits(): 3 lines, 4 runs, 2 table entries.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("error"); // empty: loads
    QTest::addColumn<QString>("text");

    QTest::newRow("lines at the limit") << QByteArray("{\\rtf1 a\\par b\\par c}") << QString() << "a\nb\nc";
    QTest::newRow("\\u8232 lines count") << QByteArray("{\\rtf1 a\\u8232?b\\u8232?c\\u8232?d}") << "more than 3 lines" << QString();
    QTest::newRow("\\u8233 lines count") << QByteArray("{\\rtf1 a\\u8233?b\\u8233?c\\u8233?d}") << "more than 3 lines" << QString();
    QTest::newRow("\\u10 and \\u13 make no lines") << QByteArray("{\\rtf1 a\\u10?b\\u13?c\\u10?d\\u13?e}") << QString() << "abcde";
    // -560 and -559 are U+FDD0 and U+FDD1, Qt's frame begin and end markers. They add no lines,
    // and the plain text shows no trace of them.
    QTest::newRow("Qt's frame markers make no lines") << QByteArray("{\\rtf1 a\\u-560?b\\u-559?c\\u-560?d}") << QString() << "abcd";
    QTest::newRow("a line beyond it") << QByteArray("{\\rtf1 a\\par b\\par c\\par d}") << "more than 3 lines" << QString();
    QTest::newRow("lines beyond it, formatted and in a list")
        << QByteArray("{\\rtf1{\\*\\pn\\pnlvlblt}\\b a\\par\\pard\\pnlvlblt b\\line c\\u8232?d}") << "more than 3 lines"
        << QString();
    // Each change of bold starts a run. "a", "b", "c", "d" are four runs, which is allowed, and a
    // fifth fails.
    QTest::newRow("runs at the limit") << QByteArray("{\\rtf1 a\\b b\\b0 c\\b d}") << QString() << "abcd";
    QTest::newRow("a run beyond it") << QByteArray("{\\rtf1 a\\b b\\b0 c\\b d\\b0 e}") << "more than 4 times" << QString();
    // With tableEntries = 2 only \f0 and \f1 are stored. \f2 picks no font, and the text falls
    // back to the default without an error.
    QTest::newRow("fonts beyond the table limit take the default")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}{\\f2 C;}}\\f2 x}") << QString() << "x";
    // Only the first two colour entries are kept, so \cf3 is automatic, again without an error.
    QTest::newRow("colours beyond the table limit are auto")
        << QByteArray("{\\rtf1{\\colortbl;\\red1;\\red2;\\red3;}\\cf3 x}") << QString() << "x";
}

void TestRtfReader::sizeLimits()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, error);
    QFETCH(QString, text);

    // This reader has its own Limits, so the shared static reader used by other tests keeps its
    // default limits.
    RtfReader::Limits limits;
    limits.lines = 3;
    limits.runs = 4;
    limits.tableEntries = 2;
    RtfReader reader(limits);
    QTextDocument document;
    const RtfReader::Result result = reader.read(rtf, &document);
    if (error.isEmpty()) {
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(document.toPlainText(), text);
    } else {
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        // Refused while reading, before the lines were built.
        QVERIFY(document.isEmpty());
    }
}

void TestRtfReader::longListsStayBulleted_data()
{
    // head comes before the first item. item comes before each later item: empty for \pn, which
    // carries over until \pard, and a \listtext prefix for \ls.
    QTest::addColumn<QByteArray>("head"); // before the first item
    QTest::addColumn<QByteArray>("item"); // before each later item
    QTest::newRow("rich edit \\pn")
        << QByteArray("\\pard{\\*\\pn\\pnlvlblt\\pnf0{\\pntxtb\\'B7}}\\fi-360\\li360 ") << QByteArray();
    QTest::newRow("Word \\ls")
        << QByteArray("\\pard\\ls1 ") << QByteArray("{\\listtext\\'B7\\tab}");
}

void TestRtfReader::longListsStayBulleted()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, item);
    // Long enough to span the several lists a run of bullets is read into.
    constexpr int Items = 1000;
    // The document is a plain "before" paragraph, 1000 items, then a plain "after" paragraph after
    // \pard.
    QByteArray rtf = "{\\rtf1\\ansi before\\par " + head;
    for (int i = 0; i < Items; ++i)
        rtf += item + "item " + QByteArray::number(i) + "\\par\r\n";
    rtf += "\\pard after}";
    QTextDocument document;
    bool ok = false;
    // read() returns the error text, so an empty string means the read reported no error.
    QVERIFY2(read(rtf, &document, &ok).isEmpty(), "reads");
    QVERIFY(ok);
    // 1000 items plus "before" and "after" gives 1002 blocks. The empty final \pard group adds
    // none.
    QCOMPARE(document.blockCount(), Items + 2);
    QTextBlock block = document.begin();
    QVERIFY(!block.textList());
    for (int i = 0; i < Items; ++i) {
        block = block.next();
        QCOMPARE(block.text(), QStringLiteral("item %1").arg(i));
        // Each item only has to belong to some list, not the same list as its neighbours.
        QVERIFY2(block.textList(), qPrintable(block.text()));
    }
    // block is the last item here, so its next block is "after", which must not be in a list.
    QVERIFY(!block.next().textList());
}

QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
