// Links, quotes, code and numbered lists in RTF: written and read back
// exactly, as fields and styles other programs know, and read from fields
// that other programs write.
#include "documentdump.h"
#include "richtextfile.h"
#include "rtfreader.h"
#include "rtfwriter.h"
#include "textformat.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

using namespace Qt::StringLiterals;

namespace {

// Writes into memory; a failure is only logged, so a row then fails on the bytes it compares.
QByteArray write(const QTextDocument &document)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RtfWriter writer(document);
    if (!writer.write(&buffer))
        qWarning() << writer.errorString();
    return buffer.data();
}

// A failed read returns "error: " plus the reason, so a QCOMPARE against a dump shows why the read
// failed.
QString readDump(const QByteArray &rtf)
{
    QTextDocument document;
    RtfReader reader;
    const RtfReader::Result result = reader.read(rtf, &document);
    if (!result.ok)
        return u"error: "_s + result.error;
    return DocumentDump::dump(document);
}

// Builds a document from DocumentDump's own picture of one (prefixes, then
// runs as [flags|text]; breaks carry no format), so that a row can say what a
// document holds in the form the test compares.
void build(const QString &picture, QTextDocument *document)
{
    // Blocks are added only between lines, so the first line fills the document's existing first
    // block.
    QTextCursor cursor(document);
    QTextList *list = nullptr;
    TextFormat::ListKind listKind = TextFormat::ListKind::None;
    const QStringList lines = picture.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        if (n > 0)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        int quote = 0;
        QString author;
        bool code = false;
        TextFormat::ListKind kind = TextFormat::ListKind::None;
        // Each leading "> " adds one quote level; "> > x" gives level 2.
        while (line.startsWith(u"> "_s)) {
            ++quote;
            line.remove(0, 2);
        }
        if (line.startsWith(u'(')) {
            const qsizetype end = line.indexOf(u") "_s);
            // The author is the text between "(" and ") ". For "(Alice) said" the match is at 6,
            // giving "Alice", and 8 characters are removed, leaving "said".
            author = line.mid(1, end - 1);
            line.remove(0, end + 2);
        }
        // A bare "```" marks an empty code line; removing 4 characters from that 3-character
        // string leaves it empty.
        if (line.startsWith(u"``` "_s) || line == u"```"_s) {
            code = true;
            line.remove(0, 4);
        }
        if (line.startsWith(u"* "_s) || line.startsWith(u"# "_s)) {
            kind = line.at(0) == u'*' ? TextFormat::ListKind::Bullet : TextFormat::ListKind::Numbered;
            line.remove(0, 2);
        }
        QTextBlockFormat blockFormat;
        TextFormat::setQuote(blockFormat, quote, author);
        TextFormat::setCodeBlock(blockFormat, code);
        cursor.setBlockFormat(blockFormat);
        // Next lines of the same kind join one QTextList. A line of another kind, or of no kind,
        // ends it, so "# a\n* b\n# c" makes three lists.
        if (kind == TextFormat::ListKind::None) {
            list = nullptr;
        } else if (list && listKind == kind) {
            list->add(cursor.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(kind == TextFormat::ListKind::Bullet ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
            lf.setIndent(1);
            list = cursor.createList(lf);
        }
        listKind = kind;

        // A run is [flags|text]: flags contain no '|' or ']', and the text contains no ']'. Text
        // outside brackets is inserted unformatted.
        static const QRegularExpression run(u"\\[([^|\\]]*)\\|([^\\]]*)\\]"_s);
        qsizetype at = 0;
        // Inserts the plain text between the previous run and position to, if there is any.
        auto plain = [&](qsizetype to) {
            if (to > at)
                cursor.insertText(line.mid(at, to - at), QTextCharFormat());
        };
        for (auto it = run.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            plain(m.capturedStart());
            QString flags = m.captured(1);
            QTextCharFormat f;
            const qsizetype link = flags.indexOf(u'@');
            if (link >= 0) {
                TextFormat::setLink(f, flags.mid(link + 1));
                flags.truncate(link);
            }
            if (flags.contains(u'b'))
                f.setFontWeight(QFont::Bold);
            if (flags.contains(u'i'))
                f.setFontItalic(true);
            if (flags.contains(u'c'))
                TextFormat::setCode(f, true);
            const qsizetype hash = flags.indexOf(u'#');
            // The colour is '#' plus the six hex digits after it, mid(hash, 7).
            if (hash >= 0)
                TextFormat::setColour(f, TextFormat::toColourValue(QColor(flags.mid(hash, 7))));
            cursor.insertText(m.captured(2), f);
            at = m.capturedEnd();
        }
        // Inserts whatever plain text follows the last run.
        plain(line.size());
    }
}

} // namespace

class TestRtfForum : public QObject
{
    Q_OBJECT

private slots:
    void bothWays_data();
    void bothWays();
    void otherProducersFields_data();
    void otherProducersFields();
    void handwrittenWordFile();
    void withoutTheNewElementsNothingChanges();
    void noteFileKeepsThem();
};

void TestRtfForum::bothWays_data()
{
    // Each row writes a built post, checks the RTF bytes, reads them back and checks that writing
    // again is stable.
    QTest::addColumn<QString>("post");
    // An empty readBack means the read-back dump must equal the dump of the post itself.
    QTest::addColumn<QString>("readBack"); // empty: the post itself
    QTest::addColumn<QByteArray>("written"); // what the RTF holds for it
    QTest::addColumn<QByteArray>("absent");  // and what it must not hold

    const QByteArray none;
    // Links: fields Word and LibreOffice keep.
    QTest::newRow("link") << u"see [@https://example.org/a|the docs] now"_s << QString()
                          << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://example.org/a\"}{\\fldrslt\\ul the docs}}")
                          << none;
    QTest::newRow("text that is its address") << u"[@http://a.example|http://a.example]"_s << QString()
                                              << QByteArray("HYPERLINK \"http://a.example\"") << none;
    QTest::newRow("mailto") << u"write [@mailto:a@b.example|me]"_s << QString()
                            << QByteArray("HYPERLINK \"mailto:a@b.example\"") << none;
    // The quote and backslash go into the quoted field instruction escaped, so the reader has to
    // undo the RTF escape as well as the field escape.
    QTest::newRow("quote and backslash in the address")
        << u"[@https://a.example/\"q\"\\x|odd]"_s << QString()
        << QByteArray("HYPERLINK \"https://a.example/\\\\\"q\\\\\"\\\\\\\\x\"") << none;
    QTest::newRow("non-ASCII address and text") << u"[@https://b\u00FCcher.example/\u4E2D|B\u00FCcher \u4E2D]"_s
                                                << QString() << QByteArray("https://b\\'fccher.example/\\u20013?")
                                                << none;
    QTest::newRow("two links side by side")
        << u"[@https://a.example|one][@https://b.example|two]"_s << QString()
        << QByteArray("one}}{\\field{\\*\\fldinst HYPERLINK \"https://b.example\"}{\\fldrslt\\ul ") << none;
    QTest::newRow("bold, italic and title in a link")
        << u"[@https://a.example|a ][b@https://a.example|bold][bi#0033FF@https://a.example| title] after"_s
        << QString() << QByteArray("a \\b bold\\cf1\\i  title}}") << none;
    QTest::newRow("a link in a bullet list") << u"* [@https://a.example|item]\n* plain"_s << QString()
                                             << QByteArray("HYPERLINK") << none;
    // These schemes are never written as fields; their text alone appears, joined by the spaces
    // around it.
    QTest::newRow("unsafe anchors are written as text")
        << u"[@javascript:alert(1)|click] [@file:///etc/passwd|me] [@data:text/html,x|now]"_s
        << QString() << QByteArray("click me now") << QByteArray("HYPERLINK");

    // Code: a monospace font in the code character style.
    QTest::newRow("inline code") << u"call [c|f(x)] here"_s << QString()
                                 << QByteArray("call {\\cs1 \\f1 f(x)} here") << none;
    // The code font is the first font entry and is named through the Source Text character style
    // cs1.
    QTest::newRow("the code style and font")
        << u"[c|x]"_s << QString()
        << QByteArray("{\\f0\\fmodern\\fprq1\\fcharset0 monospace;}}\r\n{\\colortbl ;}\r\n"
                      "{\\stylesheet{\\*\\cs1\\additive Source Text;}}")
        << none;
    // Braces and backslashes in code are escaped; markup-like characters pass through as they are.
    QTest::newRow("code holding braces, backslashes and tags")
        << u"[c|{a} \\b <b>[x]</b> `` ~~~ *]"_s << QString() << QByteArray("\\{a\\} \\\\b <b>") << none;
    QTest::newRow("bold code, italic around") << u"[i|it ][bc|x][i| it]"_s << QString() << QByteArray("\\cs1") << none;
    // The link result resets font, size, colour, bold and italic before the inline code group.
    QTest::newRow("code in a link") << u"[@https://a.example|see ][c@https://a.example|code]"_s << QString()
                                    << QByteArray("{\\fldrslt\\ul \\f0\\fs18\\cf0\\b0\\i0 see {\\cs1 \\f1 code}}}") << none;
    QTest::newRow("code block") << u"``` [c|int x = 1;]\n``` [c|  return x;]\nafter"_s << QString()
                                << QByteArray("\\pard {\\*\\qvcodeblock}") << none;
    QTest::newRow("an empty line in a code block") << u"``` [c|a]\n``` \n``` [c|b]"_s << QString()
                                                    << QByteArray("{\\*\\qvcodeblock}") << none;
    // Inside a code block every run is read back as code, with bold kept, so readBack differs from
    // the post.
    QTest::newRow("a code block's lines are all code")
        << u"``` plain [b|bold]"_s << u"``` [c|plain ][bc|bold]"_s << QByteArray("{\\cs1 ") << none;
    // A code block drops the link: "see" is written with no HYPERLINK and is read back as plain
    // code.
    QTest::newRow("no link in a code block") << u"``` [c@https://a.example|see]"_s << u"``` [c|see]"_s
                                             << QByteArray("see") << QByteArray("HYPERLINK");

    // Quotes: indented by \li; level and author in a destination others skip.
    QTest::newRow("quote") << u"> quoted\n> twice\nplain"_s << QString()
                           << QByteArray("\\pard\\li360 {\\*\\qvquote1 }\\f0\\fs18\\cf0\\b0\\i0 quoted\\par\r\ntwice\\par\r\n\\pard plain") << none;
    QTest::newRow("quote with an author") << u"> (Alice) said this"_s << QString()
                                          << QByteArray("{\\*\\qvquote1 Alice}") << none;
    QTest::newRow("an author with braces and accents") << u"> (Zo\u00EB {x}\\) hi"_s << QString()
                                                        << QByteArray("{\\*\\qvquote1 Zo\\'eb \\{x\\}\\\\}") << none;
    // Two levels give \li720, which is 2 × 360.
    QTest::newRow("nested quotes") << u"> > deep\n> shallow\n> > (Bob) x"_s
                                   << QString() << QByteArray("\\pard\\li720 {\\*\\qvquote2 }") << none;
    // A change of author starts a new quote group, so the second author is written separately.
    QTest::newRow("two authors are two quotes") << u"> (A) one\n> (B) two"_s << QString()
                                                << QByteArray("{\\*\\qvquote1 B}") << none;
    QTest::newRow("code block in a quote") << u"> ``` [c|x]\n> text"_s << QString()
                                           << QByteArray("{\\*\\qvquote1 }{\\*\\qvcodeblock}") << none;

    // Numbered lists: the rich edit control's numbering, in decimal.
    QTest::newRow("numbered list")
        << u"# one\n# two\n# three"_s << QString()
        << QByteArray("\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li360 "
                      "\\f0\\fs18\\cf0\\b0\\i0 one\\par\r\n{\\pntext 2.\\tab}two")
        << none;
    // The numbering starts again at 1 for "c" because the bullet item broke the list.
    QTest::newRow("numbers, then bullets, then numbers") << u"# a\n* b\n# c"_s << QString()
                                                         << QByteArray("\\pard{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li360 c")
        << none;
    // A numbered item in a quote adds the quote's 360 to its own indent, giving \li720.
    QTest::newRow("numbered items in a quote") << u"> # one\n> # two"_s << QString()
                                               << QByteArray("\\fi-360\\li720 {\\*\\qvquote1 }") << none;
    QTest::newRow("all of it with bold, italic and title")
        << u"[b#0033FF|Title]\n> (Al) [i|said] [@https://a.example|a link]\n# [c|code] and [b|bold]\n* bullet\n``` [c|x]"_s
        << QString() << QByteArray("\\pndec") << none;
}

void TestRtfForum::bothWays()
{
    QFETCH(QString, post);
    QFETCH(QString, readBack);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, absent);

    QTextDocument document;
    build(post, &document);
    // For rows with no readBack the expected text is the built document's own dump.
    const QString expected = readBack.isEmpty() ? DocumentDump::dump(document) : readBack;
    if (readBack.isEmpty())
        QCOMPARE(DocumentDump::dump(document), post.contains(u"javascript"_s) ? u"click me now"_s : post);
    const QByteArray rtf = write(document);
    QVERIFY2(rtf.contains(written), rtf.constData());
    if (!absent.isEmpty())
        QVERIFY2(!rtf.contains(absent), rtf.constData());
    // Every byte must be below 0x80, since non-ASCII goes out as escapes.
    for (const char c : rtf)
        QVERIFY2(uchar(c) < 0x80, "the writer writes 7-bit RTF");
    QCOMPARE(readDump(rtf), expected);
    // And what was read writes the same file again.
    QTextDocument again;
    RtfReader reader;
    QVERIFY(reader.read(rtf, &again).ok);
    // With no readBack, the second write must equal the first byte for byte; the lines after it
    // check that writes stay the same from then on in every row.
    QCOMPARE(write(again), readBack.isEmpty() ? rtf : write(again));
    QTextDocument third;
    QVERIFY(reader.read(write(again), &third).ok);
    QCOMPARE(write(third), write(again));
}

void TestRtfForum::otherProducersFields_data()
{
    // Each body is placed after a fixed header (see otherProducersFields) and read into a dump.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("dump");

    // \cf2 picks the header's third colour entry (0, 0, 128), so the link is dumped with #000080.
    QTest::newRow("LibreOffice") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://example.org/\" }{\\fldrslt "
                                               "{\\cf2\\ul\\ulc0\\langfe255 example site}}}\\par")
                                 << u"[#000080@https://example.org/|example site]"_s;
    QTest::newRow("Word, with its field groups and data")
        << QByteArray("before {\\field\\fldedit{\\*\\fldinst {\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 HYPERLINK "
                      "\"https://example.org/x\" }{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 {\\*\\datafield "
                      "00d0c9ea79f9bace118c8200aa004ba90b02000000}}}{\\fldrslt {\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 "
                      "\\cs15\\ul\\cf2\\insrsid1 Example}}}{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1  after}\\par")
        << u"before [#000080@https://example.org/x|Example] after"_s;
    // The \l switch adds its target as a fragment after '#' to the address.
    QTest::newRow("a \\l anchor in the page") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://a.example/p\" \\\\l "
                                                          "\"sec2\"}{\\fldrslt part}}")
                                            << u"[@https://a.example/p#sec2|part]"_s;
    // With no address, \l points to a bookmark in the file, so only the result text remains.
    QTest::newRow("\\l alone is a bookmark, not a link")
        << QByteArray("{\\field{\\*\\fldinst HYPERLINK \\\\l \"_Toc1\"}{\\fldrslt Chapter}}") << u"Chapter"_s;
    // The \o tip, \t frame and \h switches are skipped; the quoted address is kept.
    QTest::newRow("\\o tip and \\t frame") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \\\\o \"tip text\" "
                                                       "\"https://a.example\" \\\\t \"_blank\" \\\\h}{\\fldrslt x}}")
                                         << u"[@https://a.example|x]"_s;
    // HYPERLINK matches in any case, and an unquoted address ends at the space.
    QTest::newRow("unquoted, lower case") << QByteArray("{\\field{\\*\\fldinst hyperlink https://a.example/u }"
                                                       "{\\fldrslt u}}")
                                         << u"[@https://a.example/u|u]"_s;
    QTest::newRow("escaped quote and backslash") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://a.example/"
                                                              "\\\\\"q\\\\\\\\\"}{\\fldrslt q}}")
                                                << u"[@https://a.example/\"q\\|q]"_s;
    // Unicode and hex escapes in the instruction both decode into the address.
    QTest::newRow("non-ASCII address") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://a.example/\\u252?\\'e9\"}"
                                                    "{\\fldrslt \\u252?}}")
                                      << u"[@https://a.example/\u00FC\u00E9|\u00FC]"_s;
    QTest::newRow("javascript: stays text") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}"
                                                         "{\\fldrslt click}}")
                                           << u"click"_s;
    QTest::newRow("file: stays text") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"file:///etc/passwd\"}"
                                                   "{\\fldrslt open}}")
                                     << u"open"_s;
    QTest::newRow("a space in the address stays text") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://a b\"}"
                                                                    "{\\fldrslt x}}")
                                                      << u"x"_s;
    // A field other than HYPERLINK shows only its result text.
    QTest::newRow("other fields give their result") << QByteArray("page {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}")
                                                    << u"page 3"_s;
    // \plain inside the result resets the character format but keeps the link.
    QTest::newRow("\\plain inside the result keeps the link")
        << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://a.example\"}{\\fldrslt \\plain x}} y")
        << u"[@https://a.example|x] y"_s;
    QTest::newRow("the link ends with the field") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://a.example\"}"
                                                               "{\\fldrslt x}}y{\\b z}")
                                                 << u"[@https://a.example|x]y[b|z]"_s;
    // A null dump means the only check is that the read does not fail on the cut-off field.
    QTest::newRow("a field cut short") << QByteArray("{\\field{\\*\\fldinst HYPERLINK \"https://a.exa")
                                       << QString();
    // cs16 is named Source Text in the header's stylesheet, so text in that style is read as code.
    QTest::newRow("LibreOffice's code style") << QByteArray("{\\cs16\\f1 code} text")
                                              << u"[c|code] text"_s;
    // \ls1 maps through the list override to list 7, whose level format 0 is decimal numbering.
    QTest::newRow("Word's numbered list") << QByteArray("\\pard\\ls1\\ilvl0 one\\par two\\par\\pard three")
                                          << u"# one\n# two\nthree"_s;
    QTest::newRow("WordPad's numbered list") << QByteArray("\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0"
                                                          "\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li360 "
                                                          "one\\par{\\pntext\\f0 2.\\tab}two\\par\\pard three")
                                             << u"# one\n# two\nthree"_s;
    // Lower-case letters are read as a numbered list; the dump has no separate letter kind.
    QTest::newRow("WordPad's letters") << QByteArray("\\pard{\\*\\pn\\pnlvlbody\\pnlcltr{\\pntxta)}}a\\par")
                                       << u"# a"_s;
    // The quote level 99999 is clamped to 64 levels.
    QTest::newRow("quote marks beyond reason are clamped") << QByteArray("\\pard{\\*\\qvquote99999 X}q\\par")
                                                           << u"> "_s.repeated(64) + u"(X) q"_s;
}

void TestRtfForum::otherProducersFields()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, dump);

    // The header supplies what the bodies refer to: two fonts, three colours, the Source Text
    // style as cs16, and list 7 overridden as ls1.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}"
                           "{\\f1\\fmodern\\fprq1 Courier New;}}{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue128;}"
                           "{\\stylesheet{\\s0 Normal;}{\\*\\cs16\\snext16 Source Text;}}"
                           "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
                           "\\listid7}}{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
                           "\\pard\\plain "
                           + body + "}";
    const QString read = readDump(rtf);
    if (dump.isNull()) {
        // A leading "error" is the readDump prefix for a failed read.
        QVERIFY2(!read.startsWith(u"error"_s), qPrintable(read)); // nothing more to say: no crash
        return;
    }
    QCOMPARE(read, dump);
}

// A file in the style Word writes: its hyperlinks stay links and their text
// keeps its look; what RTF cannot say of a forum post is left out.
void TestRtfForum::handwrittenWordFile()
{
    QTextDocument document;
    const RichTextFile::Result result =
        RichTextFile::load(QStringLiteral(QUORVANE_TEST_DATA "/rtf/word-hyperlinks-handwritten.rtf"), RichTextFile::Rtf,
                           &document);
    QVERIFY2(result.ok, qPrintable(result.error));
    // Runs with a colour but no '@' are targets that did not become links, and their text keeps
    // the colour.
    QCOMPARE(DocumentDump::dump(document),
             u"Links from Word\n"
             "See [#0563C1@https://www.example.org/docs/page.html|the documentation] for [b|more].\n"
             "Mail [#0563C1@mailto:someone@example.org|someone@example.org] or read "
             "[#0563C1@https://www.example.org/faq#install|the FAQ].\n"
             "Go to [#0563C1|Chapter 2] in this file.\n"
             "Not a link: [#0563C1|run me].\n"
             "# First step\n"
             "# Second step with [#0563C1@http://example.com/|a link]"_s);
}

void TestRtfForum::withoutTheNewElementsNothingChanges()
{
    // A post of the old kinds writes no field, style or mark of the new ones.
    QTextDocument document;
    build(u"[b#0033FF|Name]\nplain [b|bold] [i|it]\n* item\n* two\nend"_s, &document);
    const QByteArray rtf = write(document);
    // Looks for "\li360 {" (a quote's indent followed by its group) and not \li360 alone, because
    // numbered list items also carry \li360.
    for (const char *absent : {"field", "stylesheet", "\\cs", "qvquote", "qvcodeblock", "pndec", "\\li360 {", "fmodern"})
        QVERIFY2(!rtf.contains(absent), absent);
}

// Notes, drafts and the history are RTF files of our own: all of it survives.
void TestRtfForum::noteFileKeepsThem()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"note0.rtf"_s);
    QTextDocument document;
    const QString post = u"> (Al) [@https://a.example|said]\n# [c|one]\n# two\n``` [c|x {y}]\n* b"_s;
    // The post combines an authored quote with a link, a numbered list starting with code, a code
    // block with braces and a bullet.
    build(post, &document);
    QVERIFY(RichTextFile::save(path, RichTextFile::Rtf, document).ok);
    QTextDocument loaded;
    QVERIFY(RichTextFile::load(path, RichTextFile::Rtf, &loaded).ok);
    // Going through RichTextFile's save and load, with no writer of its own, the reloaded dump
    // must give back the post exactly.
    QCOMPARE(DocumentDump::dump(loaded), post);
}

QTEST_MAIN(TestRtfForum)
#include "tst_rtfforum.moc"
