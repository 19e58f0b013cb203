/*
 * Checks that markup in four formats (original tags, BBCode, HTML and Markdown) reads into a
 * QTextDocument that turns back into the expected post model, and that what the converter writes
 * reads back again. The helpers in the anonymous namespace carry a post from the model into a
 * document, through MarkupConverter to markup, then through MarkupReader into a fresh document and
 * back to a Post, so both sides must use the same title colour. Almost every check compares
 * describe() strings rather than posts, so a failure prints readable text. Data-driven slots pair
 * markup with its expected describe() text, while the others test format detection, line and size
 * limits, linear cost on deep or huge input, and long lists read in parts.
 */
#include "markupconverter.h"
#include "markdownwriter.h"
#include "markupformat.h"
#include "markupreader.h"
#include "plaintext.h"
#include "postmodel.h"
#include "tagreader.h"

#include <QFile>
#include <array>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <tuple>

// Registers TagReader::Syntax with the meta-type system so QTest can hold it in a data column;
// countingAgreesWithBuilding_data adds such a column and QFETCH reads it back.
Q_DECLARE_METATYPE(TagReader::Syntax)

using namespace Qt::StringLiterals;

using namespace PostModel;

namespace {

// The one colour every helper and slot hands to both writing and reading: build, fromDocument and
// TagReader take it as quint32, while MarkupConverter and MarkupReader take it as a double. Title
// text is recognised only when both sides receive this same value.
constexpr quint32 TitleColour = 0x00FF3300; // #0033FF

// A random post: runs of bold, italic and title text that overlap, bullets
// first and last, empty items and lines, and the characters the formats read
// as syntax. Title text is bold, as the Title toggle makes it.
Post randomPost(QRandomGenerator &random, const QString &alphabet)
{
    Post post;
    // bounded(1, 9) excludes its upper end, so a post has 1 to 8 paragraphs.
    const int paragraphs = random.bounded(1, 9);
    for (int p = 0; p < paragraphs; ++p) {
        Paragraph paragraph;
        // About a third of paragraphs (35 in 100) are bullets, so runs of bullets, bullets first
        // and last, and bullets next to plain lines all occur.
        paragraph.bullet = random.bounded(100) < 35;
        // One paragraph in five is empty; the rest hold 1 to 13 characters, since bounded(1, 14)
        // stops short of 14.
        const int length = random.bounded(100) < 20 ? 0 : random.bounded(1, 14);
        // flags starts at zero for each paragraph and lives across its characters, so formatting
        // comes in runs that last until a later toggle ends them.
        quint8 flags = 0;
        for (int i = 0; i < length; ++i) {
            // With odds of 30 in 100 a character flips one of bits 0, 1 or 2, chosen at random. A
            // second flip of the same bit closes the run the first opened, and flips of different
            // bits make runs that overlap.
            if (random.bounded(100) < 30)
                flags ^= quint8(1 << random.bounded(3));
            paragraph.text += alphabet[random.bounded(int(alphabet.size()))];
            // Only the stored value gains Bold; flags itself stays as toggled, so once the Title
            // bit flips off, the following characters lose the forced bold too. Example: flags
            // holding just Title stores Title|Bold for that character.
            paragraph.flags.push_back(flags & Title ? quint8(flags | Bold) : flags);
        }
        post << paragraph;
    }
    return post;
}

// Writes a post as markup: build turns the model into a document with the title colour, then
// MarkupConverter renders that document in the chosen format. The document is local, so each call
// starts fresh.
QString write(const Post &post, MarkupFormat format)
{
    QTextDocument document;
    build(post, TitleColour, &document);
    return MarkupConverter::convert(document, double(TitleColour), format);
}

// The reverse of write: MarkupReader fills a fresh document from the markup, and fromDocument
// reads the post back out with the same title colour. The optional format is handed on unchanged;
// the plain-text rows and realPosts pass an empty one.
Post read(const QString &markup, std::optional<MarkupFormat> format)
{
    QTextDocument document;
    MarkupReader::read(markup, format, double(TitleColour), &document);
    return fromDocument(document, TitleColour);
}

// Every expectation in the slots is a describe() string, so the tests compare this rather than
// Post values.
QString readDescribed(const QString &markup, std::optional<MarkupFormat> format)
{
    return describe(read(markup, format));
}

// What Markdown holds of a post: title text is bold only; a run of empty
// lines between paragraphs is one paragraph break, and so is one between two
// lists; empty lines at the start and end of the post, next to a list, or in
// a list go (an empty item stays an item); the emphasis of each line is what CommonMark reads of it.
Post markdownHeld(Post post)
{
    // Markdown has no colour, so Title is cleared first; randomPost already set Bold wherever
    // Title was, so that text stays bold.
    for (Paragraph &paragraph : post)
        for (quint8 &flags : paragraph.flags)
            flags &= quint8(~Title);
    // Rebuilt paragraph by paragraph: bullets and non-empty paragraphs are copied as they are, and
    // only runs of empty plain paragraphs are reduced.
    Post held;
    for (qsizetype p = 0; p < post.size(); ++p) {
        const Paragraph &paragraph = post[p];
        // An empty bullet is an item and is copied below; only an empty paragraph without a bullet
        // starts a run that may collapse.
        if (!paragraph.bullet && paragraph.text.isEmpty()) {
            // afterText holds when the last paragraph kept so far is a non-empty plain line; at
            // the start of the post or right after a list it is false.
            const bool afterText = !held.isEmpty() && !held.last().bullet && !held.last().text.isEmpty();
            // next skips the whole run of empty plain paragraphs, so the run is judged once as a
            // unit.
            qsizetype next = p + 1;
            while (next < post.size() && !post[next].bullet && post[next].text.isEmpty())
                ++next;
            // beforeText holds when the run ends at a plain paragraph, which must have text
            // because the run swallowed every empty one; a bullet or the end of the post makes it
            // false.
            const bool beforeText = next < post.size() && !post[next].bullet;
            // Between two lists the writer starts the second with another bullet.
            const bool betweenLists = !held.isEmpty() && held.last().bullet && next < post.size() && post[next].bullet;
            // Example: [a, "", "", b] keeps one empty paragraph, giving [a, "", b]; [a, "", * c]
            // keeps none, giving [a, * c]; [* x, "", * y] keeps one between the two lists.
            if ((afterText && beforeText) || betweenLists)
                held << Paragraph();
            // Leaves p at the run's last paragraph, so the loop's ++p resumes at next.
            p = next - 1;
            continue;
        }
        held << paragraph;
    }
    // A document always has a paragraph.
    if (held.isEmpty())
        held << Paragraph();
    // Emphasis per line: a line ends in a hard break when a paragraph line
    // follows it directly.
    for (qsizetype p = 0; p < held.size(); ++p) {
        Paragraph &paragraph = held[p];
        // A hard break comes only between two non-empty plain lines that stay adjacent after the
        // collapse. Example: in [a, b] the line a has one; in [a, "", b] it has none, and a bullet
        // on either side removes it too.
        const bool hardBreak = !paragraph.bullet && p + 1 < held.size() && !held[p + 1].bullet
                               && !held[p + 1].text.isEmpty() && !paragraph.text.isEmpty();
        // heldEmphasis works in MarkdownWriter's own bits, so the model's Italic and Bold are
        // mapped to Italic and Strong going in and mapped back coming out.
        std::vector<quint8> emphasis;
        for (quint8 flags : paragraph.flags)
            emphasis.push_back(quint8((flags & Italic ? MarkdownWriter::Italic : 0)
                                      | (flags & Bold ? MarkdownWriter::Strong : 0)));
        // The emphasis the writer says CommonMark will read for this text; the loop below writes
        // it over the paragraph's flags one character at a time, up to the returned length.
        emphasis = MarkdownWriter::heldEmphasis(paragraph.text, emphasis, hardBreak);
        // Each stored flag is rebuilt from scratch, so afterwards it holds Italic and Bold only.
        for (size_t i = 0; i < emphasis.size(); ++i)
            paragraph.flags[i] = quint8((emphasis[i] & MarkdownWriter::Italic ? Italic : 0)
                                        | (emphasis[i] & MarkdownWriter::Strong ? Bold : 0));
    }
    return held;
}

} // namespace

// Each private slot is a QTest test function; a slot whose name ends in _data fills the table that
// the slot of the same name then runs once per row.
class TestMarkupReader : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void postsAsPasted_data();
    void postsAsPasted();
    void detection_data();
    void detection();
    void malformed_data();
    void malformed();
    void deepNestingAndLongLines();
    void refusesWhatOpenRefuses_data();
    void refusesWhatOpenRefuses();
    void tagLinesCountedWhileReading();
    void countingAgreesWithBuilding_data();
    void countingAgreesWithBuilding();
    void dropsWhatIsNoText_data();
    void dropsWhatIsNoText();
    void keepsWhatTheMarkupMeans_data();
    void keepsWhatTheMarkupMeans();
    void longListsBuildInChunks_data();
    void longListsBuildInChunks();
    void longFormattedPostsReadBack_data();
    void longFormattedPostsReadBack();
    void sameFormatIsAFixedPoint_data();
    void sameFormatIsAFixedPoint();
    void readsEachElement_data();
    void readsEachElement();
    void readsTheAgreedForms_data();
    void readsTheAgreedForms();
    void unsafeAddressesStayText_data();
    void unsafeAddressesStayText();
    void badInputShowsExactly_data();
    void badInputShowsExactly();
    void listPartsReadAsTheWholeList_data();
    void listPartsReadAsTheWholeList();
    void realPosts_data();
    void realPosts();
};

// Rows pair a format with the characters its random posts are drawn from.
void TestMarkupReader::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("alphabet");
    // The tag formats have no escape: their text never spells a tag, so the
    // letters here are none of b, i, l, u, c; every other syntax character is in.
    const QString tags = QStringLiteral("ax <>[]/=*\"#&;\\");
    // One set for HTML and Markdown, whose text may hold any syntax character; the space appears
    // twice, so it is drawn twice as often as any other character.
    const QString syntax = QStringLiteral("ax  *_#[]<>&;\\`-+.1!()~=|\"'");
    // The format travels as an int and is cast back to MarkupFormat in the test.
    QTest::newRow("original tags") << int(MarkupFormat::Original) << tags;
    QTest::newRow("BBCode") << int(MarkupFormat::BBCode) << tags;
    QTest::newRow("HTML") << int(MarkupFormat::Html) << syntax;
    QTest::newRow("Markdown") << int(MarkupFormat::Markdown) << syntax;
}

// For each format, 3000 random posts are written and read back, and the result must equal the post
// as the format can hold it: the adjusted post itself for the tag formats and HTML, and
// markdownHeld of it for Markdown.
void TestMarkupReader::roundTrip()
{
    QFETCH(int, format);
    QFETCH(QString, alphabet);
    const auto markupFormat = MarkupFormat(format);
    // The seed is fixed and offset by the format, so every run of a row sees the same posts and
    // each row sees different ones.
    QRandomGenerator random(20261216 + quint32(format));
    int checked = 0;
    for (int n = 0; n < 3000; ++n) {
        const Post post = randomPost(random, alphabet);
        const QString markup = write(post, markupFormat);
        // In BBCode a "[*]" that is part of the text reads back as a list item; posts whose text
        // spells it are skipped and not counted.
        if (markupFormat == MarkupFormat::BBCode && markup.contains(QLatin1String("[*]"))) {
            bool spelled = false;
            for (const Paragraph &paragraph : post)
                spelled = spelled || paragraph.text.contains(QLatin1String("[*]"));
            if (spelled)
                continue; // "[*]" in the text is an item
        }
        // The expected post is a copy, adjusted below for what the writers leave out.
        Post written = post;
        // A post of one empty paragraph writes nothing, bullet or not; the
        // original tags write an empty last paragraph's bullet only when the
        // one before it is bulleted too.
        if (written.size() == 1 && written[0].text.isEmpty())
            written[0].bullet = false;
        // Example: in [* a, * ""] the empty last item keeps its bullet because the one before is
        // bulleted; in [a, * ""] it loses it.
        if (markupFormat == MarkupFormat::Original && written.size() > 1 && written.last().text.isEmpty()
            && !written[written.size() - 2].bullet)
            written.last().bullet = false;
        // Markdown keeps less than the other formats, so its expectation goes through
        // markdownHeld.
        const Post expected = markupFormat == MarkupFormat::Markdown ? markdownHeld(written) : written;
        const QString got = readDescribed(markup, markupFormat);
        // The descriptions are compared twice: this silent check decides whether to print the post
        // and its markup before QCOMPARE fails with both descriptions.
        if (got != describe(expected)) {
            qWarning().noquote() << "post" << n << "\n" << describe(post) << "\nmarkup:\n" << markup;
            QCOMPARE(got, describe(expected));
        }
        ++checked;
    }
    // At least 2000 of the 3000 posts must be checked, so the BBCode skip cannot quietly empty the
    // test.
    QVERIFY(checked > 2000);
}

void TestMarkupReader::postsAsPasted_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("post"); // as describe() writes it

    const int original = int(MarkupFormat::Original), bbcode = int(MarkupFormat::BBCode),
              markdown = int(MarkupFormat::Markdown), html = int(MarkupFormat::Html);
    // In the expected text, {b|...}, {i|...} and {c|...} mark bold, italic and code, {bt|...} bold
    // title text and {@address|...} a link. A line starts with "* " for a bullet, "# " for a
    // numbered item, "> " for a quote, ">[name] " for a quote with its author and "| " for a code
    // block line, and each paragraph ends in a newline. Here a colour by name is dropped but its
    // word kept, and smilies stay as typed.
    QTest::newRow("phpBB post with a link, a quote and smilies")
        << bbcode
        << u"[quote=\"Ann\"]Nice [b]build[/b] :)[/quote]\r\nSee [url=https://example.org/a?b=1]the guide[/url] ;-)\r\n"
           "[LIST]\r\n[*][B]Step[/B] one\r\n[*]Step [I]two[/I]\r\n[/LIST]\r\n[COLOR=red]Warning[/COLOR]"_s
        << u">[Ann] Nice {b|build} :)\nSee {@https://example.org/a?b=1|the guide} ;-)\n"
           "* {b|Step} one\n* Step {i|two}\nWarning\n"_s;
    // The title colour written as a code reads as title text, [code] becomes inline code, and an
    // image tag stays as typed text.
    QTest::newRow("BBCode title colour by name and code blocks kept")
        << bbcode << u"[color=#0033ff]Kira[/color]\n[code]int *p;[/code] [img]http://x/y.png[/img]"_s
        << u"{bt|Kira}\n{c|int *p;} [img]http://x/y.png[/img]\n"_s;
    // Lower-case tags and bare line ends still read; "&nbsp;" and a lone "<" stay as text in this
    // format.
    QTest::newRow("original tags in lower case with bare line ends")
        << original
        << u"<b><font color=\"#0033FF\">Name</font></b><br>\nHello <i>there</i><br>\n<ul><li>one</li><li>two</li></ul>"
           "<a href=\"x\">link</a> &nbsp; 3 < 4"_s
        << u"{bt|Name}\nHello {i|there}\n* one\n* two\nlink &nbsp; 3 < 4\n"_s;
    // A heading becomes a bold line followed by an empty one, emphasis and a link are kept, and a
    // shortcode such as ":smile:" stays as typed.
    QTest::newRow("Markdown from Discourse")
        << markdown
        << u"# Patch notes\r\n\r\nThe **new** build is *fast* :smile:\r\n\r\n- one\r\n- **two**\r\n\r\n"
           "> quoted\r\n\r\n[link](https://example.org) and `code`"_s
        << u"{b|Patch notes}\n\nThe {b|new} build is {i|fast} :smile:\n* one\n* {b|two}\n> quoted\n{@https://example.org|link} and {c|code}\n"_s;
    // A list numbered from 1 becomes numbered items ("# "); the next row starts at 3 and stays
    // plain text that keeps its numbers.
    QTest::newRow("Markdown numbered list")
        << markdown << u"1. first\n2. second"_s << u"# first\n# second\n"_s;
    QTest::newRow("Markdown list from 3 keeps its numbers")
        << markdown << u"3. third\n4. fourth"_s << u"3. third\n4. fourth\n"_s;
    // Entities are decoded, size and face are dropped, and each table cell becomes a line. Only
    // the exact title colour marks title text: the span one digit off reads plain.
    QTest::newRow("HTML from a web page")
        << html
        << u"<p>Tom&nbsp;&amp;&nbsp;Jerry <strong>bold</strong> <em>it</em> <font size=\"7\" face=\"Arial\">big</font></p>"
           "<table><tr><td>a</td><td>b</td></tr></table><p><span style=\"color:#0033FF\">Title</span>"
           " <span style=\"color:#0033FE\">near</span></p><ol><li>x</li></ol>"_s
        << u"Tom & Jerry {b|bold} {i|it} big\na\nb\n\n{bt|Title} near\n# x\n"_s; // Qt ends a table with a line
}

void TestMarkupReader::postsAsPasted()
{
    QFETCH(int, format);
    QFETCH(QString, markup);
    QFETCH(QString, post);
    QCOMPARE(readDescribed(markup, MarkupFormat(format)), post);
}

// The expected value is the name MarkupFormats::name gives the detected format.
void TestMarkupReader::detection_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("format"); // empty: plain text
    QTest::newRow("original tags") << u"<B>a</B><br>\r\nb"_s << u"original"_s;
    QTest::newRow("original font tag") << u"<FONT color=\"#0033FF\">x</FONT>"_s << u"original"_s;
    QTest::newRow("original list with its lower-case break")
        << u"<B>x</B><br>\r\n<UL>\r\n<LI>A</LI>\r\n</UL>\r\n"_s << u"original"_s;
    QTest::newRow("BBCode") << u"[b]a[/b]"_s << u"bbcode"_s;
    QTest::newRow("BBCode in upper case") << u"[B]a[/B] [I]b[/I]"_s << u"bbcode"_s;
    QTest::newRow("BBCode link only") << u"see [url=http://x]x[/url]"_s << u"bbcode"_s;
    QTest::newRow("BBCode list") << u"[list]\r\n[*]a\r\n[*]b\r\n[/list]"_s << u"bbcode"_s;
    // HTML tag names inside BBCode are not enough to make the text HTML.
    QTest::newRow("BBCode that mentions an HTML tag") << u"[b]Use the <b> tag[/b], not <i>."_s << u"bbcode"_s;
    QTest::newRow("BBCode with a typed tag kept as text") << u"[[b][/b]b] is bold"_s << u"bbcode"_s;
    // A bracketed tag with no closing partner is not taken as BBCode.
    QTest::newRow("a bracketed word with no pair") << u"[b] alone, [i] too"_s << QString();
    QTest::newRow("HTML") << u"<p><strong>a</strong></p>"_s << u"html"_s;
    QTest::newRow("HTML as the writer gives it")
        << u"<strong>a</strong><br>\r\n<ul><li>b</li></ul><div>c</div>"_s << u"html"_s;
    QTest::newRow("HTML in lower-case old tags") << u"<b>bold</b> and <i>it</i>"_s << u"html"_s;
    QTest::newRow("HTML entities alone") << u"Tom &amp; Jerry &lt;3"_s << u"html"_s;
    QTest::newRow("Markdown bold") << u"a **b** c"_s << u"markdown"_s;
    QTest::newRow("Markdown list") << u"text\n\n- a\n- b"_s << u"markdown"_s;
    QTest::newRow("Markdown underscores") << u"an _emphasised_ word"_s << u"markdown"_s;
    QTest::newRow("Markdown numbered list") << u"1. one\n2. two"_s << u"markdown"_s;
    QTest::newRow("Markdown fence alone") << u"```\nx = 1\n```"_s << u"markdown"_s;
    QTest::newRow("Markdown heading") << u"# Title\n\ntext"_s << u"markdown"_s;
    QTest::newRow("Markdown link") << u"see [the page](http://x.org)"_s << u"markdown"_s;
    QTest::newRow("Markdown quote") << u"> quoted\n\nreply"_s << u"markdown"_s;
    // A [quote] block followed by Markdown reads as Markdown, but in the next row, with BBCode
    // inside the quote, the text reads as BBCode; a quote inside a line also means BBCode.
    QTest::newRow("Discourse's Markdown with a BBCode quote")
        << u"[quote=\"sam, post:1, topic:2\"]\nq\n[/quote]\n\n**reply**"_s << u"markdown"_s;
    QTest::newRow("BBCode quote with BBCode inside")
        << u"[quote=\"sam\"]\n[b]q[/b]\n[/quote]\n\n**reply**"_s << u"bbcode"_s;
    QTest::newRow("BBCode quote inside a line") << u"[quote]q[/quote] *reply*"_s << u"bbcode"_s;
    // Tags inside inline or fenced code do not count towards HTML or BBCode.
    QTest::newRow("inline code holding an HTML tag") << u"Wrap it in `<div>` and **go**"_s << u"markdown"_s;
    QTest::newRow("inline code holding BBCode") << u"write `a[i]` then `b[/i]`"_s << u"markdown"_s;
    QTest::newRow("fenced code holding HTML") << u"```\n<p>x</p>\n```\nok"_s << u"markdown"_s;
    QTest::newRow("Markdown with escaped tags") << u"a \\<b>x\\</b> \\[b]y\\[/b] *z*"_s << u"markdown"_s;
    QTest::newRow("Markdown with character references")
        << u"&#97;**(b)**&#99; and &#32;edge"_s << u"markdown"_s;
    // Backslashes, brackets, stars and underscores as they appear in paths, sums, names and
    // addresses are not enough for Markdown.
    QTest::newRow("Windows path") << u"C:\\temp\\[x]\\*.txt"_s << QString();
    QTest::newRow("Windows path in a sentence") << u"Saved to D:\\My Files\\_old_\\a.txt today"_s << QString();
    QTest::newRow("plain text") << u"Just words, 3 < 4 and [brackets]."_s << QString();
    QTest::newRow("arithmetic") << u"2*3*4 = 24, and 2 * 3 * 4 too"_s << QString();
    QTest::newRow("snake case and an address") << u"my_var_name, mail a_b@c.org"_s << QString();
    QTest::newRow("a link with underscores") << u"https://example.com/a_b_c?x=1"_s << QString();
    QTest::newRow("a heart and a smiley") << u"I <3 you :) [sic]"_s << QString();
    // Empty markup is plain text.
    QTest::newRow("empty") << QString() << QString();
    // Looked at line by line, once (a search from each fence took half a
    // minute for these 400 KB).
    QTest::newRow("many fences") << u"```\na\n```\n"_s.repeated(40000) << u"markdown"_s;
}

void TestMarkupReader::detection()
{
    QFETCH(QString, markup);
    QFETCH(QString, format);
    // detect returns an empty optional for plain text, which is compared as an empty name.
    const auto detected = MarkupReader::detect(markup);
    QCOMPARE(detected ? MarkupFormats::name(*detected) : QString(), format);
}

void TestMarkupReader::malformed_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("post");
    const int original = int(MarkupFormat::Original), bbcode = int(MarkupFormat::BBCode);
    // A tag left open runs to the end of the post: bold from "[b]" covers both letters, and italic
    // from "[i]" covers only the second.
    QTest::newRow("BBCode unclosed") << bbcode << u"[b]a[i]b"_s << u"{b|a}{bi|b}\n"_s;
    // A closer ends only its own format: "[/b]" stops bold while italic continues to "[/i]", so x
    // is both, y is italic and z is plain.
    QTest::newRow("BBCode mis-nested") << bbcode << u"[b][i]x[/b]y[/i]z"_s << u"{bi|x}{i|y}z\n"_s;
    QTest::newRow("BBCode stray closers stay") << bbcode << u"a[/b][/i][/color][/list]b"_s
                                               << u"a[/b][/i][/color][/list]b\n"_s;
    // An unfinished tag is kept as typed, and so is a colour tag whose value is no colour.
    QTest::newRow("BBCode tag cut short") << bbcode << u"a[b"_s << u"a[b\n"_s;
    QTest::newRow("BBCode bad colour stays") << bbcode << u"[color=notacolour]x[/color]"_s
                                             << u"[color=notacolour]x[/color]\n"_s;
    // A "[*]" outside any list still starts a bullet item.
    QTest::newRow("BBCode item outside a list") << bbcode << u"a[*]b"_s << u"a\n* b\n"_s;
    // "<LI>" without closers still makes one item each, and the unclosed list ends with the post.
    QTest::newRow("original unclosed list") << original << u"<UL><LI>a<LI>b"_s << u"* a\n* b\n"_s;
    QTest::newRow("original stray closers stay") << original << u"</B>a</FONT></UL>"_s << u"</B>a</FONT></UL>\n"_s;
    QTest::newRow("original tag cut short") << original << u"<B"_s << u"<B\n"_s;
    // Only a complete tag reads: of "<<B>>" the outer "<" stays text and the inner "<B>" makes the
    // last ">" bold.
    QTest::newRow("original brackets in text") << original << u"<<B>>"_s << u"<{b|>}\n"_s;
}

void TestMarkupReader::malformed()
{
    QFETCH(int, format);
    QFETCH(QString, markup);
    QFETCH(QString, post);
    QCOMPARE(readDescribed(markup, MarkupFormat(format)), post);
}

// Nesting is counted, not recursed; a tag is looked for within a short reach:
// both stay linear (a quadratic reader takes minutes here).
void TestMarkupReader::deepNestingAndLongLines()
{
    // 100,000 nested openers and as many closers read as a single bold run.
    const QString deep = u"[b]"_s.repeated(100000) + u"x"_s + u"[/b]"_s.repeated(100000);
    QCOMPARE(readDescribed(deep, MarkupFormat::BBCode), u"{b|x}\n"_s);
    // Openers with no closers at all still make x bold.
    const QString opens = u"[b]"_s.repeated(100000) + u"x"_s;
    QCOMPARE(readDescribed(opens, MarkupFormat::BBCode), u"{b|x}\n"_s);

    // A 10 MB line: of brackets for the tag formats and Markdown, of text
    // with entities for HTML (where "<" opens a tag).
    // Discourse's quotes nested as deep as a line count allows.
    const QString quotes = u"[quote]\n"_s.repeated(100000) + u"x\n"_s + u"[/quote]\n"_s.repeated(100000);
    const QString nested = readDescribed(quotes, MarkupFormat::Markdown);
    // Quote depth is capped at 32: the first 32 openers become quote levels, and each opener and
    // closer past them stays as text. Example: 100,000 openers give 32 levels and leave 99,968
    // "[quote]" in the text, with as many "[/quote]".
    QVERIFY(nested.startsWith(u">"_s.repeated(32) + u" [quote] [quote]"_s));
    QCOMPARE(nested.count(u"[quote]"_s), 100000 - 32);
    QCOMPARE(nested.count(u"[/quote]"_s), 100000 - 32);

    // 5,242,880 copies of two characters make one line of 10,485,760 characters with no line end;
    // each format must give back every character unchanged.
    const QString brackets = u"[<"_s.repeated(5 * 1024 * 1024);
    for (MarkupFormat format : {MarkupFormat::Original, MarkupFormat::BBCode, MarkupFormat::Markdown}) {
        QTextDocument document;
        MarkupReader::read(brackets, format, double(TitleColour), &document);
        QVERIFY2(document.toPlainText() == brackets, qPrintable(MarkupFormats::name(format)));
    }
    // Such a line is detected as no format.
    QVERIFY(!MarkupReader::detect(brackets));
    QTextDocument document;
    // 1,310,720 copies of an 8-character piece: each "&lt;" decodes to "<" and "[b]" stays text,
    // so each piece reads as the five characters a<[b].
    MarkupReader::read(u"a&lt;[b]"_s.repeated(1280 * 1024), MarkupFormat::Html, double(TitleColour), &document);
    QCOMPARE(document.toPlainText(), u"a<[b]"_s.repeated(1280 * 1024));
}

// The limits of Open: as many line ends as Open refuses are refused in every
// format, with Open's reason, and the document is left empty.
void TestMarkupReader::refusesWhatOpenRefuses_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("reason");
    const QString tooManyLines = u"The file has more than 2000000 lines."_s;
    // 2,097,152 empty lines are more lines than the limit the message names.
    QTest::newRow("empty lines") << u"\n"_s.repeated(2'097'152) << tooManyLines;
    QTest::newRow("CR LF lines") << u"a\r\n"_s.repeated(2'000'000) << tooManyLines;
    // U+2029 counts as a line end, so two million of them meet the same limit.
    QTest::newRow("paragraph separators") << QString(2'000'000, QChar::ParagraphSeparator) << tooManyLines;
    // One character more than 256 × 1024 × 1024 is refused for its size, with its own message.
    QTest::newRow("larger than a file may be") << QString(256 * 1024 * 1024 + 1, u'a')
                                               << u"The file is larger than 256 MB."_s;
}

void TestMarkupReader::refusesWhatOpenRefuses()
{
    QFETCH(QString, markup);
    QFETCH(QString, reason);
    // Refusal is checked with no format and with each of the four formats.
    for (const std::optional<MarkupFormat> format :
         {std::optional<MarkupFormat>(), std::optional(MarkupFormat::Original), std::optional(MarkupFormat::BBCode),
          std::optional(MarkupFormat::Markdown), std::optional(MarkupFormat::Html)}) {
        QTextDocument document;
        // The document starts out non-empty, so isEmpty below proves that a refused read clears
        // it.
        document.setPlainText(u"before"_s);
        const MarkupReader::Result result = MarkupReader::read(markup, format, double(TitleColour), &document);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, reason);
        QVERIFY(document.isEmpty());
    }
    QTextDocument document;
    // Well under the limit, 1000 line ends make 1001 paragraphs, because the text after the last
    // line end is a paragraph too.
    QVERIFY(MarkupReader::read(u"\n"_s.repeated(1000), std::nullopt, double(TitleColour), &document).ok);
    QCOMPARE(document.blockCount(), 1001);
}

// Lines the tags make ("<br>", "[*]") count as they are built: the reading
// stops at the limit.
void TestMarkupReader::tagLinesCountedWhileReading()
{
    // "<br>" and "[*]a" each make a line through the tag reader itself, with no line end in the
    // text.
    for (const auto &[syntax, line] : {std::pair(TagReader::Syntax::Original, u"<br>"_s),
                                       std::pair(TagReader::Syntax::BBCode, u"[*]a"_s)}) {
        QTextDocument document;
        {
            // A builder limited to 100 lines; the inner block ends it before the document is
            // counted.
            DocumentBuilder builder(&document, 100);
            TagReader(syntax, TitleColour).read(line.repeated(90), &builder);
            QVERIFY(!builder.full());
        }
        // 90 tag lines stay under the limit, and all of them reach the document.
        QVERIFY(document.blockCount() >= 90);
        DocumentBuilder builder(&document, 100);
        // A million copies pass the limit: the builder reports full with a message naming its
        // limit, and the document holds no more than 100 paragraphs.
        TagReader(syntax, TitleColour).read(line.repeated(1'000'000), &builder);
        QVERIFY(builder.full());
        QCOMPARE(builder.error(), u"The file has more than 100 lines."_s);
        QVERIFY(document.blockCount() <= 100);
    }
}

// A builder that only counts comes to the same answer as the one that
// builds, line for line at the limit, so a reading through it can refuse
// a post before it is built.
void TestMarkupReader::countingAgreesWithBuilding_data()
{
    QTest::addColumn<TagReader::Syntax>("syntax");
    QTest::addColumn<QString>("markup");
    // Each shape is a piece of markup in one of the two tag syntaxes that makes one or more lines
    // per copy.
    const QList<std::tuple<const char *, TagReader::Syntax, QString>> shapes = {
        {"<br>", TagReader::Syntax::Original, u"a<br>"_s},
        {"[*]", TagReader::Syntax::BBCode, u"[*]a"_s},
        {"[*] then text", TagReader::Syntax::BBCode, u"[*]a[/list]b[list]"_s},
        {"quotes", TagReader::Syntax::BBCode, u"[quote]a[/quote]"_s},
        {"code lines", TagReader::Syntax::BBCode, u"[code]a\nb[/code]"_s},
        {"empty lines and titles", TagReader::Syntax::Original, u"\n<t>a</t>"_s},
    };
    for (const auto &[name, syntax, piece] : shapes)
        for (const int n : {45, 49, 50, 51, 99, 100, 101})
            QTest::addRow("%s %d", name, n) << syntax << piece.repeated(n);
}

void TestMarkupReader::countingAgreesWithBuilding()
{
    QFETCH(TagReader::Syntax, syntax);
    QFETCH(QString, markup);
    constexpr qsizetype Limit = 100;
    QTextDocument document;
    // This builder writes into a document; the one below gets only the limit and no document, so
    // it just counts.
    DocumentBuilder builder(&document, Limit);
    TagReader(syntax, TitleColour).read(markup, &builder);
    DocumentBuilder counter(Limit);
    TagReader(syntax, TitleColour).read(markup, &counter);
    // Both must agree, for every row, on whether the limit was passed and on the message.
    QCOMPARE(counter.full(), builder.full());
    QCOMPARE(counter.error(), builder.error());
}

// What Open drops is dropped: control characters other than tab and Qt's
// frame markers; U+2028 and U+2029 end a line. None of them becomes a
// paragraph the line count does not see.
void TestMarkupReader::dropsWhatIsNoText_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("post");
    // Trace: 0x01 and 0x1b go, 0x7f stays, U+FDD0 and U+FDD1 go, the tab stays, and U+2028 and
    // U+2029 each end a line. That leaves the lines clean shows: ab, 0x7f, c, a tab and d, then e,
    // then f.
    const QString noText = u"a"_s + QChar(0x01) + u"b"_s + QChar(0x1b) + QChar(0x7f) + QChar(0xFDD0) + u"c"_s
                           + QChar(0xFDD1) + u"\td"_s + QChar(0x2028) + u"e"_s + QChar(0x2029) + u"f"_s;
    const QString clean = u"ab"_s + QChar(0x7f) + u"c\td\ne\nf\n"_s;
    // -1 stands for no format; the test passes an empty optional for it.
    QTest::newRow("plain text") << -1 << noText << clean;
    QTest::newRow("original tags") << int(MarkupFormat::Original) << noText << clean;
    QTest::newRow("BBCode") << int(MarkupFormat::BBCode) << noText << clean;
    QTest::newRow("Markdown") << int(MarkupFormat::Markdown) << noText << clean;
    // Inside a bold run, the dropped characters leave x and y joined in one bold run.
    QTest::newRow("original tags, inside bold") << int(MarkupFormat::Original) << u"<B>x"_s + QChar(0xFDD0) + u"y"_s + QChar(0x02) + u"</B>"_s
                                                << u"{b|xy}\n"_s;
}

void TestMarkupReader::dropsWhatIsNoText()
{
    QFETCH(int, format);
    QFETCH(QString, markup);
    QFETCH(QString, post);
    QCOMPARE(readDescribed(markup, format < 0 ? std::nullopt : std::optional(MarkupFormat(format))), post);
}

void TestMarkupReader::keepsWhatTheMarkupMeans_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("post");
    const int bbcode = int(MarkupFormat::BBCode), markdown = int(MarkupFormat::Markdown);
    // Inside [code], brackets are text: "[i]" and "[b]" stay, while the "[i]" after the block is a
    // tag again.
    QTest::newRow("BBCode code holds text, not tags")
        << bbcode << u"[code]a[i] = b[i] + [b];[/code] [i]x[/i]"_s << u"{c|a[i] = b[i] + [b];} {i|x}\n"_s;
    // A [PHP] block over lines, in capitals, becomes one code block line; the line ends next to
    // its tags make no lines of their own.
    QTest::newRow("BBCode PHP in capitals, over lines")
        << bbcode << u"[PHP]\r\n$a[i] = [b];\r\n[/PHP]\r\n[b]x[/b]"_s << u"| $a[i] = [b];\n{b|x}\n"_s;
    // These tags, and everything between them, come out exactly as typed, tags included.
    QTest::newRow("BBCode noparse and nobbc")
        << bbcode << u"[NOPARSE][b]x[/b][/noparse][nobbc][list][*]y[/NOBBC]"_s
        << u"[NOPARSE][b]x[/b][/noparse][nobbc][list][*]y[/NOBBC]\n"_s;
    QTest::newRow("BBCode code with a language")
        << bbcode << u"[code=cpp]v[i][/code]"_s << u"{c|v[i]}\n"_s;
    // Without a closing tag, [code] is no code: it stays text, and the tags after it are read.
    QTest::newRow("BBCode code never closed reads tags")
        << bbcode << u"[code][b]x[/b] [code]y"_s << u"[code]{b|x} [code]y\n"_s;
    QTest::newRow("BBCode numbered list")
        << bbcode << u"[list=1]\r\n[*]one\r\n[*]two\r\n[/list]\r\nafter"_s << u"# one\n# two\nafter\n"_s;
    // Lettered and roman lists become bullets with the letter or numeral written into each item:
    // a. and b., then I. to IV.
    QTest::newRow("BBCode lettered and roman lists")
        << bbcode << u"[list=a][*]x[*]y[/list][list=I][*]p[*]q[*]r[*]s[/list]"_s
        << u"* a. x\n* b. y\n* I. p\n* II. q\n* III. r\n* IV. s\n"_s;
    // A fenced block keeps its empty line as an empty code line; the blank lines around the fence
    // make none.
    QTest::newRow("Markdown fenced code keeps its lines")
        << markdown << u"text\n\n```\nint a;\n\nint b;\n```\n\nend"_s << u"text\n| int a;\n| \n| int b;\nend\n"_s;
    QTest::newRow("Markdown indented code keeps its lines")
        << markdown << u"    x = [1];\n    y = *p;"_s << u"| x = [1];\n| y = *p;\n"_s;
    // Two trailing spaces, a backslash and a plain line end each end a line once, and a
    // continuation line of an item becomes an item of its own.
    QTest::newRow("Markdown hard breaks are one line break")
        << markdown << u"a  \nb\\\nc\n- d  \n  e"_s << u"a\nb\nc\n* d\n* e\n"_s;
    // Different bullet characters with a blank line between them make two lists, kept apart by an
    // empty line.
    QTest::newRow("Markdown two lists stay two")
        << markdown << u"- a\r\n\r\n* b"_s << u"* a\n\n* b\n"_s;
    // An item with no text stays an item.
    QTest::newRow("Markdown empty item stays")
        << markdown << u"- a\n-\n- b"_s << u"* a\n* \n* b\n"_s;
}

// Code keeps its characters, breaks stay single, lists stay lists.
void TestMarkupReader::keepsWhatTheMarkupMeans()
{
    QFETCH(int, format);
    QFETCH(QString, markup);
    QFETCH(QString, post);
    QCOMPARE(readDescribed(markup, MarkupFormat(format)), post);
}

void TestMarkupReader::longListsBuildInChunks_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("markup");
    // 40,000 items in every row, the count the test checks.
    constexpr int Items = 40'000;
    QTest::newRow("BBCode") << int(MarkupFormat::BBCode) << u"[list]"_s + u"[*]a\r\n"_s.repeated(Items) + u"[/list]"_s;
    QTest::newRow("original tags") << int(MarkupFormat::Original)
                                   << u"<UL>\r\n"_s + u"<LI>a</LI>\r\n"_s.repeated(Items) + u"</UL>\r\n"_s;
    QTest::newRow("Markdown") << int(MarkupFormat::Markdown) << u"- a\n"_s.repeated(Items);
    QTest::newRow("HTML") << int(MarkupFormat::Html) << u"<ul>"_s + u"<li>a</li>"_s.repeated(Items) + u"</ul>"_s;
    QTest::newRow("HTML numbered") << int(MarkupFormat::Html)
                                   << u"<ol>"_s + u"<li>a</li>"_s.repeated(Items) + u"</ol>"_s;
    QTest::newRow("BBCode numbered")
        << int(MarkupFormat::BBCode) << u"[list=1]"_s + u"[*]a\r\n"_s.repeated(Items) + u"[/list]"_s;
    QTest::newRow("original tags numbered")
        << int(MarkupFormat::Original) << u"<OL>\r\n"_s + u"<LI>a</LI>\r\n"_s.repeated(Items) + u"</OL>\r\n"_s;
    QTest::newRow("Markdown numbered") << int(MarkupFormat::Markdown) << u"1. a\n"_s.repeated(Items);
}

// One list of n items costs Qt n*n/2 steps to build (minutes here): a long
// run of bullets is read as lists of a few items each, every item kept.
void TestMarkupReader::longListsBuildInChunks()
{
    QFETCH(int, format);
    QFETCH(QString, markup);
    QTextDocument document;
    QVERIFY(MarkupReader::read(markup, MarkupFormat(format), double(TitleColour), &document).ok);
    int bullets = 0;
    int longest = 0;
    // Empty blocks are skipped; every other block must be an item holding "a" inside a list.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().isEmpty())
            continue;
        QCOMPARE(block.text(), u"a"_s);
        QTextList *list = block.textList();
        QVERIFY(list);
        ++bullets;
        // longest is the size of the biggest QTextList found; meeting a list again through its
        // later items does not change it.
        longest = std::max(longest, list->count());
    }
    // Every item survives the split: 40,000 items at no more than 256 per list means at least 157
    // lists.
    QCOMPARE(bullets, 40'000);
    QVERIFY2(longest <= 256, qPrintable(u"a list of %1 items"_s.arg(longest)));
    // The editor numbers a list's items per part: the first part is long.
    if (TextFormat::listKind(document.begin()) == TextFormat::ListKind::Numbered)
        QCOMPARE(document.begin().textList()->count(), 256);
}

void TestMarkupReader::longFormattedPostsReadBack_data()
{
    QTest::addColumn<int>("format");
    for (MarkupFormat format : MarkupFormats::all())
        QTest::newRow(MarkupFormats::name(format).toLatin1().constData()) << int(format);
}

// A post long enough that its lists come in parts, whose paragraphs change
// format often, inside and across them: what each format writes of it reads
// back to the same post and the same bytes.
void TestMarkupReader::longFormattedPostsReadBack()
{
    QFETCH(int, format);
    const auto markupFormat = MarkupFormat(format);
    Post post;
    // 900 paragraphs in three bands of 300: bullets, then numbered items, then plain lines.
    for (int p = 0; p < 900; ++p) {
        Paragraph paragraph;
        paragraph.bullet = p < 600;
        paragraph.numbered = p >= 300 && p < 600;
        // After the lists, runs of lines, quotes and code blocks.
        paragraph.quote = p >= 600 && p % 6 == 1 ? 1 : 0;
        // In the last band p % 6 picks the kind: 1 is a quote, and 4 and 5 are code blocks.
        // Example: 601 is a quote, 604 and 605 are code.
        paragraph.code = p >= 600 && p % 6 >= 4;
        // The text is "item p w(p % 13) item p", formatted only in its middle word. Example: p =
        // 20 gives "item 20 w7 item 20".
        const QString plain = u"item %1 "_s.arg(p);
        const QString marked = u"w%1"_s.arg(p % 13);
        paragraph.text = plain + marked + plain;
        paragraph.flags.assign(size_t(paragraph.text.size()), 0);
        // The middle word's format cycles with p % 5 through none, Bold, Italic, Bold with Title,
        // and Code; a code block gets none. Example: p = 3 gives Bold|Title.
        const quint8 flags = paragraph.code ? 0 : std::array<quint8, 5>{0, Bold, Italic, quint8(Bold | Title), Code}[size_t(p % 5)];
        std::fill_n(paragraph.flags.begin() + plain.size(), marked.size(), flags);
        // Every seventh paragraph links its middle word to an address holding p, unless it is a
        // code block or the word is code. Example: 0 and 7 link; 14, where p % 5 is 4, does not.
        if (p % 7 == 0 && !paragraph.code && flags != Code) {
            paragraph.links.assign(size_t(paragraph.text.size()), QString());
            std::fill_n(paragraph.links.begin() + plain.size(), marked.size(), u"https://a.org/%1"_s.arg(p));
        }
        post << paragraph;
    }
    const QString markup = write(post, markupFormat);
    QTextDocument document;
    QVERIFY(MarkupReader::read(markup, markupFormat, double(TitleColour), &document).ok);
    // Markdown has no colour: title text is bold there.
    if (markupFormat == MarkupFormat::Markdown)
        for (Paragraph &paragraph : post)
            for (quint8 &flags : paragraph.flags)
                flags &= quint8(~Title);
    // Reading must give back the post, and writing the document that was read must then give the
    // same markup, character for character.
    QCOMPARE(describe(document, TitleColour), describe(post));
    QCOMPARE(MarkupConverter::convert(document, double(TitleColour), markupFormat), markup);
}

void TestMarkupReader::sameFormatIsAFixedPoint_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("alphabet");
    const QString tags = QStringLiteral("ax <>[]/=*\"#&;\\");
    QTest::newRow("original tags") << int(MarkupFormat::Original) << tags;
    QTest::newRow("BBCode") << int(MarkupFormat::BBCode) << tags;
}

// What one format writes reads back to a post that writes the same bytes:
// every line break keeps the format its markup gave it.
void TestMarkupReader::sameFormatIsAFixedPoint()
{
    QFETCH(int, format);
    QFETCH(QString, alphabet);
    const auto markupFormat = MarkupFormat(format);
    // One read and one write in the same format; a fixed point is markup m with again(m) == m.
    const auto again = [&](const QString &markup) {
        QTextDocument document;
        MarkupReader::read(markup, markupFormat, double(TitleColour), &document);
        return MarkupConverter::convert(document, double(TitleColour), markupFormat);
    };
    if (markupFormat == MarkupFormat::Original) {
        // Two fixed inputs first: empty lines before a bold line, and a line break inside bold,
        // must both come back unchanged.
        const QString moving = u"<br>\r\n<br>\r\n<B>;</B>"_s;
        QCOMPARE(again(moving), moving);
        const QString boldBreak = u"a<B><br>\r\n</B>b"_s;
        QCOMPARE(again(boldBreak), boldBreak);
    }
    // A seed offset by format and distinct from the one roundTrip uses.
    QRandomGenerator random(20261217 + quint32(format));
    for (int n = 0; n < 2000; ++n) {
        const Post post = randomPost(random, alphabet);
        const QString markup = write(post, markupFormat);
        // Markup holding "[*]" or "[list" as text reads back as tags, so those posts are skipped.
        if (markup.contains(QLatin1String("[*]")) || markup.contains(QLatin1String("[list")))
            continue; // typed tags read as tags
        const QString second = again(markup);
        if (second != markup) {
            qWarning().noquote() << "post" << n << "\n" << describe(post);
            QCOMPARE(second, markup);
        }
    }
}

// Each element in each format, alone and mixed with bold, italic, the title
// colour and bullets, read into the model.
void TestMarkupReader::readsEachElement_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("post");
    const int original = int(MarkupFormat::Original), bbcode = int(MarkupFormat::BBCode),
              markdown = int(MarkupFormat::Markdown), html = int(MarkupFormat::Html);

    // The address keeps "&" and its query as written.
    QTest::newRow("BBCode link") << bbcode << u"see [url=https://a.org/x?y=1&z]the page[/url]."_s
                                 << u"see {@https://a.org/x?y=1&z|the page}.\n"_s;
    // A quoted address works, and bold inside the link splits it into three runs that share the
    // address.
    QTest::newRow("BBCode quoted link, bold inside")
        << bbcode << u"[URL=\"http://a.org/\"]a [b]bold[/b] link[/URL]"_s
        << u"{@http://a.org/|a }{b@http://a.org/|bold}{@http://a.org/| link}\n"_s;
    QTest::newRow("BBCode bare link") << bbcode << u"[url]mailto:ann@a.org[/url]"_s
                                      << u"{@mailto:ann@a.org|mailto:ann@a.org}\n"_s;
    QTest::newRow("BBCode link in a title, in an item")
        << bbcode << u"[list][*][color=#0033FF][b][url=http://a.org]Kira[/url][/b][/color][/list]"_s
        << u"* {bt@http://a.org|Kira}\n"_s;
    QTest::newRow("BBCode quote over lines, then text")
        << bbcode << u"[quote]\r\none\r\n[i]two[/i]\r\n[/quote]\r\nafter"_s << u"> one\n> {i|two}\nafter\n"_s;
    // A quote inside a line splits it: the text before and after become lines of their own around
    // the quote.
    QTest::newRow("BBCode quote inside a line")
        << bbcode << u"before [quote=Ann]q[/quote] after"_s << u"before \n>[Ann] q\n after\n"_s;
    // The inner quote is two levels deep with its own author; the text after it returns to the
    // outer author.
    QTest::newRow("BBCode nested quotes")
        << bbcode << u"[quote=\"A\"][quote=\"B\"]inner[/quote]\r\nouter[/quote]"_s << u">>[B] inner\n>[A] outer\n"_s;
    QTest::newRow("BBCode code block keeps tags and spaces")
        << bbcode << u"[b]x[/b]\r\n[code]\r\nif (a[i] < 2)\r\n    [b]y[/b];\r\n[/code]\r\n[i]z[/i]"_s
        << u"{b|x}\n| if (a[i] < 2)\n|     [b]y[/b];\n{i|z}\n"_s;
    // Inline code inside bold carries both, shown as "bc".
    QTest::newRow("BBCode inline code in bold")
        << bbcode << u"[b]call [code]f(a[1])[/code] now[/b]"_s << u"{b|call }{bc|f(a[1])}{b| now}\n"_s;
    QTest::newRow("BBCode numbered list after bullets")
        << bbcode << u"[list][*]a[/list]\r\n[list=1][*][b]one[/b][*]two[/list]"_s << u"* a\n# {b|one}\n# two\n"_s;

    // The address's "&amp;" is decoded to "&".
    QTest::newRow("original link") << original << u"<B>go <A HREF=\"https://a.org/?a=1&amp;b=2\">here</A></B>"_s
                                   << u"{b|go }{b@https://a.org/?a=1&b=2|here}\n"_s;
    // The author is taken from the CITE line ending in " wrote:" and marks every line of that
    // quote.
    QTest::newRow("original quote with its author")
        << original << u"<BLOCKQUOTE><CITE>Ann wrote:</CITE><br>\r\none<br>\r\n<I>two</I></BLOCKQUOTE>\r\nafter"_s
        << u">[Ann] one\n>[Ann] {i|two}\nafter\n"_s;
    QTest::newRow("original code block and inline code")
        << original << u"<PRE>a <B> b\r\n  c</PRE>\r\nuse <CODE><I></CODE> here"_s
        << u"| a <B> b\n|   c\nuse {c|<I>} here\n"_s;
    QTest::newRow("original code block with <br> lines")
        << original << u"<PRE>one<br>\r\ntwo</PRE>"_s << u"| one\n| two\n"_s;
    QTest::newRow("original numbered list")
        << original << u"<OL>\r\n<LI>one</LI>\r\n<LI><B>two</B></LI>\r\n</OL>\r\nafter"_s
        << u"# one\n# {b|two}\nafter\n"_s;

    // Inline, autolink, mail autolink and reference links all become links; a bare mail address
    // gains the mailto: scheme.
    QTest::newRow("Markdown links of three kinds")
        << markdown << u"[page](https://a.org/p \"t\"), <https://a.org/>, <ann@a.org> and [ref][r]\n\n[r]: http://r.org/"_s
        << u"{@https://a.org/p|page}, {@https://a.org/|https://a.org/}, {@mailto:ann@a.org|ann@a.org} and "
           "{@http://r.org/|ref}\n"_s;
    QTest::newRow("Markdown bold link in an item")
        << markdown << u"- **[x](http://a.org)** y"_s << u"* {b@http://a.org|x} y\n"_s;
    QTest::newRow("Markdown quote with an author")
        << markdown << u"> **Ann wrote:**\n> one\\\n> *two*\n\nafter"_s << u">[Ann] one\n>[Ann] {i|two}\nafter\n"_s;
    QTest::newRow("Markdown nested quote")
        << markdown << u"> a\n>\n> > b"_s << u"> a\n>> b\n"_s;
    QTest::newRow("Markdown code span and fence")
        << markdown << u"use `` a`b `` and **`c`**\n\n```cpp\n*x* <b>\n\n  y\n```"_s
        << u"use {c|a`b} and {bc|c}\n| *x* <b>\n| \n|   y\n"_s;
    // Quote tags nest as quote levels, and the author is cut at the first comma; a [quote] never
    // closed stays text, joined to the line before it.
    QTest::newRow("Markdown with Discourse's nested quotes")
        << markdown << u"[quote=\"a_b*, post:1, topic:2\"]\nx\n[quote]\ny\n[/quote]\n[/quote]\nz\n[quote]w"_s
        << u">[a_b*] x\n>> y\nz [quote]w\n"_s;
    QTest::newRow("Markdown numbered list with bold")
        << markdown << u"1. **one**\n2. two\n\n- bullet"_s << u"# {b|one}\n# two\n\n* bullet\n"_s;

    QTest::newRow("HTML link, code and bold")
        << html << u"<p><b>see <a href=\"https://a.org/?a=1&amp;b=2\">this</a></b> and <code>x &lt; y</code></p>"_s
        << u"{b|see }{b@https://a.org/?a=1&b=2|this} and {c|x < y}\n"_s;
    QTest::newRow("HTML quote with a cite and nested quote")
        << html << u"<blockquote><cite>Ann wrote:</cite><br>\r\none<br>\r\n<blockquote>inner</blockquote>two</blockquote><p>after</p>"_s
        << u">[Ann] one\n>> inner\n>[Ann] two\nafter\n"_s;
    // In pre the empty line stays, and tags are dropped while their text and leading spaces
    // remain.
    QTest::newRow("HTML pre keeps its lines")
        << html << u"<p>x</p><pre>\nint a;\n\n  <b>b</b>;\n</pre><p>y</p>"_s << u"x\n| int a;\n| \n|   b;\ny\n"_s;
    QTest::newRow("HTML numbered and bulleted lists")
        << html << u"<ol><li><i>one</i></li><li>two</li></ol><ul><li>b</li></ul>"_s << u"# {i|one}\n# two\n* b\n"_s;
}

void TestMarkupReader::readsEachElement()
{
    QFETCH(int, format);
    QFETCH(QString, markup);
    QFETCH(QString, post);
    QCOMPARE(readDescribed(markup, MarkupFormat(format)), post);
}

// The forms every writer writes read back to the model they came from.
void TestMarkupReader::readsTheAgreedForms_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("post");
    const int original = int(MarkupFormat::Original), bbcode = int(MarkupFormat::BBCode),
              markdown = int(MarkupFormat::Markdown), html = int(MarkupFormat::Html);

    QTest::newRow("BBCode link") << bbcode << u"[url=https://a.org/]text[/url]"_s << u"{@https://a.org/|text}\n"_s;
    QTest::newRow("BBCode address as text") << bbcode << u"[url]https://a.org/[/url]"_s
                                            << u"{@https://a.org/|https://a.org/}\n"_s;
    QTest::newRow("BBCode quote") << bbcode << u"[quote]a\r\nb[/quote]\r\nc"_s << u"> a\n> b\nc\n"_s;
    QTest::newRow("BBCode quote with author") << bbcode << u"[quote=\"Ann Lee\"]a[/quote]"_s << u">[Ann Lee] a\n"_s;
    QTest::newRow("BBCode quote, author unquoted") << bbcode << u"[quote=Ann Lee]a[/quote]"_s << u">[Ann Lee] a\n"_s;
    // The author holds brackets and quotes, and the reader keeps them all.
    QTest::newRow("BBCode quote, author holding ] and \"")
        << bbcode << u"[quote=\"[A]nn \"B\"\"]a[/quote]"_s << u">[[A]nn \"B\"] a\n"_s;
    // Extra attributes after the author are dropped; the three rows after this give the author in
    // other forum syntaxes with the same result.
    QTest::newRow("BBCode quote, phpBB's author")
        << bbcode << u"[quote=\"Ann\" post_id=12 time=1700000000 user_id=3]a[/quote]"_s << u">[Ann] a\n"_s;
    QTest::newRow("BBCode quote, MyBB's author")
        << bbcode << u"[quote='Ann' pid='12' dateline='1700000000']a[/quote]"_s << u">[Ann] a\n"_s;
    QTest::newRow("BBCode quote, SMF's author")
        << bbcode << u"[quote author=Ann Lee link=msg=5 date=1700000000]a[/quote]"_s << u">[Ann Lee] a\n"_s;
    QTest::newRow("BBCode quote, XenForo's author")
        << bbcode << u"[QUOTE=\"Ann, post: 12, member: 3\"]a[/QUOTE]"_s << u">[Ann] a\n"_s;
    QTest::newRow("BBCode quote, Discourse's author")
        << bbcode << u"[quote=\"ann, post:1, topic:2\"]a[/quote]"_s << u">[ann] a\n"_s;
    QTest::newRow("BBCode code block") << bbcode << u"x\r\n[code]a\r\n  b[/code]\r\ny"_s << u"x\n| a\n|   b\ny\n"_s;
    QTest::newRow("BBCode inline code") << bbcode << u"a [code]x[/code] b"_s << u"a {c|x} b\n"_s;
    QTest::newRow("BBCode numbered list")
        << bbcode << u"[list=1]\r\n[*]one\r\n[*]two\r\n[/list]\r\nafter"_s << u"# one\n# two\nafter\n"_s;
    QTest::newRow("BBCode blocks on lines of their own")
        << bbcode
        << u"[quote=\"Ann\"]\r\na\r\n[list]\r\n[*]b\r\n[/list]\r\n[code]\r\nc\r\n\r\n[/code]\r\n[/quote]\r\nd"_s
        << u">[Ann] a\n>[Ann] * b\n>[Ann] | c\n>[Ann] | \nd\n"_s;
    QTest::newRow("BBCode quote ending the post, then an empty line")
        << bbcode << u"[quote]\r\n[quote]\r\na\r\n[/quote]\r\n[/quote]\r\n"_s << u">> a\n\n"_s;
    // The author is read from a bold "... wrote:" first line, with the tag typed inside it reduced
    // to its text.
    QTest::newRow("BBCode author that [quote=\"...\"] cannot hold")
        << bbcode << u"[quote]\r\n[b]A\"[[b][/b]x] wrote:[/b]\r\na\r\n[/quote]"_s << u">[A\"[x]] a\n"_s;
    QTest::newRow("BBCode mail links")
        << bbcode << u"[email]a@b.org[/email] [email=a@b.org]me[/email]"_s
        << u"{@mailto:a@b.org|a@b.org} {@mailto:a@b.org|me}\n"_s;
    // U+200B between "[" and "/code" keeps the closer from being a tag; reading drops it, leaving
    // "[/code]" as code.
    QTest::newRow("BBCode typed closer in code")
        << bbcode << u"[code]\r\n[\u200B/code]\r\n[/code]"_s << u"| [/code]\n"_s;

    QTest::newRow("Markdown link") << markdown << u"[text](https://a.org/)"_s << u"{@https://a.org/|text}\n"_s;
    QTest::newRow("Markdown autolink") << markdown << u"<https://a.org/>"_s << u"{@https://a.org/|https://a.org/}\n"_s;
    QTest::newRow("Markdown quote") << markdown << u"> a\\\n> b\n\nc"_s << u"> a\n> b\nc\n"_s;
    QTest::newRow("Markdown nested quote") << markdown << u"> > a"_s << u">> a\n"_s;
    QTest::newRow("Markdown quote with author")
        << markdown << u"> **Ann wrote:**\n> a"_s << u">[Ann] a\n"_s;
    // The blank quote line after the author line makes no line of its own.
    QTest::newRow("Markdown quote with author, an empty line after it")
        << markdown << u"> **Ann wrote:**\r\n>\r\n> a\\\r\n> b\r\n\r\nc"_s << u">[Ann] a\n>[Ann] b\nc\n"_s;
    QTest::newRow("Markdown quote with author, hard break")
        << markdown << u"> **Ann wrote:**\\\n> a"_s << u">[Ann] a\n"_s;
    QTest::newRow("Markdown inline code") << markdown << u"a `x` b"_s << u"a {c|x} b\n"_s;
    QTest::newRow("Markdown inline code with backticks")
        << markdown << u"a `` `x` `` b"_s << u"a {c|`x`} b\n"_s;
    // A four-backtick fence holds a three-backtick line as code.
    QTest::newRow("Markdown code block with a fence inside")
        << markdown << u"````\n```\na\n````"_s << u"| ```\n| a\n"_s;
    QTest::newRow("Markdown numbered list") << markdown << u"1. one\n2. two"_s << u"# one\n# two\n"_s;

    QTest::newRow("HTML link") << html << u"<a href=\"https://a.org/\">text</a>"_s << u"{@https://a.org/|text}\n"_s;
    QTest::newRow("HTML quote") << html << u"<blockquote>a<br>\r\nb</blockquote>c"_s << u"> a\n> b\nc\n"_s;
    QTest::newRow("HTML quote with author")
        << html << u"<blockquote><cite>Ann wrote:</cite><br>\r\na</blockquote>"_s << u">[Ann] a\n"_s;
    QTest::newRow("HTML code") << html << u"a <code>x</code> b"_s << u"a {c|x} b\n"_s;
    QTest::newRow("HTML code block") << html << u"<pre>a\r\n  b</pre>c"_s << u"| a\n|   b\nc\n"_s;
    QTest::newRow("HTML numbered list") << html << u"<ol><li>one</li><li>two</li></ol>"_s << u"# one\n# two\n"_s;

    QTest::newRow("original link") << original << u"<A HREF=\"https://a.org/\">text</A>"_s
                                   << u"{@https://a.org/|text}\n"_s;
    QTest::newRow("original quote") << original << u"<BLOCKQUOTE>a<br>\r\nb</BLOCKQUOTE>\r\nc"_s
                                    << u"> a\n> b\nc\n"_s;
    QTest::newRow("original quote with author")
        << original << u"<BLOCKQUOTE><CITE>Ann wrote:</CITE><br>\r\na</BLOCKQUOTE>"_s << u">[Ann] a\n"_s;
    QTest::newRow("original code") << original << u"a <CODE>x</CODE> b"_s << u"a {c|x} b\n"_s;
    QTest::newRow("original code block") << original << u"<PRE>a\r\n  b</PRE>\r\nc"_s << u"| a\n|   b\nc\n"_s;
    QTest::newRow("original numbered list")
        << original << u"<OL>\r\n<LI>one</LI>\r\n<LI>two</LI>\r\n</OL>\r\nc"_s << u"# one\n# two\nc\n"_s;
    // Entities in code are decoded, the code block stays inside the quote with its empty line, and
    // the closing tag makes no extra line.
    QTest::newRow("original quote's last break, escaped code")
        << original << u"<BLOCKQUOTE>a<br>\r\n<PRE>&lt;b&gt;\r\n\r\n</PRE>\r\n</BLOCKQUOTE>c <CODE>&amp;</CODE>"_s
        << u"> a\n> | <b>\n> | \nc {c|&}\n"_s;
    // A break before the closing tag leaves an empty line after the quote.
    QTest::newRow("original empty line after a quote")
        << original << u"<BLOCKQUOTE>a<br>\r\n</BLOCKQUOTE>"_s << u"> a\n\n"_s;
}

void TestMarkupReader::readsTheAgreedForms()
{
    QFETCH(int, format);
    QFETCH(QString, markup);
    QFETCH(QString, post);
    QCOMPARE(readDescribed(markup, MarkupFormat(format)), post);
}

// Only http, https and mailto make links: any other address keeps its
// text, plain, in every format.
void TestMarkupReader::unsafeAddressesStayText_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("post");
    const int original = int(MarkupFormat::Original), bbcode = int(MarkupFormat::BBCode),
              markdown = int(MarkupFormat::Markdown), html = int(MarkupFormat::Html);
    // A link whose scheme is not http, https or mailto keeps only its text.
    QTest::newRow("BBCode javascript") << bbcode << u"[url=javascript:alert(1)]x[/url]"_s << u"x\n"_s;
    QTest::newRow("BBCode data, bare") << bbcode << u"[url]data:text/html,hi[/url]"_s << u"data:text/html,hi\n"_s;
    QTest::newRow("BBCode file, quoted") << bbcode << u"[url=\"file:///etc/passwd\"]p[/url]"_s << u"p\n"_s;
    // An address holding a space is no link either.
    QTest::newRow("BBCode address with a space") << bbcode << u"[url=http://a.org/ b]x[/url]"_s << u"x\n"_s;
    QTest::newRow("Markdown javascript") << markdown << u"[x](javascript:alert(1))"_s << u"x\n"_s;
    QTest::newRow("Markdown relative") << markdown << u"[x](/local/path)"_s << u"x\n"_s;
    // An autolink with such a scheme keeps the address as plain text.
    QTest::newRow("Markdown file autolink") << markdown << u"<file:///etc/passwd>"_s << u"file:///etc/passwd\n"_s;
    QTest::newRow("HTML javascript") << html << u"<a href=\"javascript:alert(1)\">x</a>"_s << u"x\n"_s;
    QTest::newRow("HTML data") << html << u"<a href=\"data:text/html;base64,AAAA\">x</a>"_s << u"x\n"_s;
    // A leading space and capitals do not let the scheme through.
    QTest::newRow("HTML JavaScript in capitals with spaces")
        << html << u"<a href=\" JAVASCRIPT:x\">x</a>"_s << u"x\n"_s;
    QTest::newRow("original file") << original << u"<A HREF=\"file:///etc/passwd\">x</A>"_s << u"x\n"_s;
    QTest::newRow("original vbscript") << original << u"<A HREF='vbscript:x'>x</A>"_s << u"x\n"_s;
}

void TestMarkupReader::unsafeAddressesStayText()
{
    QFETCH(int, format);
    QFETCH(QString, markup);
    QFETCH(QString, post);
    QCOMPARE(readDescribed(markup, MarkupFormat(format)), post);
}

// A link in a code block, a quote in a list item, tags left open, code that
// holds every fence and tag character: read without a crash, the text as
// the markup shows it.
void TestMarkupReader::badInputShowsExactly_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("post");
    const int original = int(MarkupFormat::Original), bbcode = int(MarkupFormat::BBCode),
              markdown = int(MarkupFormat::Markdown), html = int(MarkupFormat::Html);
    // In C++ "\\\\" is two backslashes, so the code rows hold both a backslash pair and every
    // fence, tag and entity character.
    const QString every = u"`~[]<>*_#\\\\&;\"'"_s;
    QTest::newRow("BBCode link in a code block")
        << bbcode << u"[code]\r\n[url=http://a.org]x[/url]\r\n[/code]"_s << u"| [url=http://a.org]x[/url]\n"_s;
    QTest::newRow("BBCode quote in a list item")
        << bbcode << u"[list][*]a[quote]q[/quote][*]b[/list]"_s << u"* a\n> q\n* b\n"_s;
    // Tags left open at the end still apply: both the quote and the link cover x.
    QTest::newRow("BBCode unclosed link and quote")
        << bbcode << u"[quote=Ann][url=http://a.org]x"_s << u">[Ann] {@http://a.org|x}\n"_s;
    QTest::newRow("BBCode stray closers stay")
        << bbcode << u"a[/url][/quote][/code]b"_s << u"a[/url][/quote][/code]b\n"_s;
    QTest::newRow("BBCode code holding every character")
        << bbcode << u"[code]"_s + every + u"[/code]"_s << u"{c|"_s + every + u"}\n"_s;
    // A bare link with no closer stays as typed text.
    QTest::newRow("BBCode bare link left open") << bbcode << u"[url]http://a.org"_s << u"[url]http://a.org\n"_s;
    QTest::newRow("original link in a code block")
        << original << u"<PRE><A HREF=\"http://a.org\">x</A></PRE>"_s << u"| <A HREF=\"http://a.org\">x</A>\n"_s;
    QTest::newRow("original quote in a list item")
        << original << u"<UL>\r\n<LI><BLOCKQUOTE>q</BLOCKQUOTE></LI>\r\n</UL>\r\n"_s << u"> * q\n"_s;
    // An unclosed PRE is no code block: the tag stays text, and the bold after it is read.
    QTest::newRow("original unclosed pre stays") << original << u"<PRE>a <B>b"_s << u"<PRE>a {b|b}\n"_s;
    QTest::newRow("original code holding every character")
        << original << u"<CODE>"_s + every + u"</CODE>"_s << u"{c|"_s + every + u"}\n"_s;
    QTest::newRow("Markdown link in a code block")
        << markdown << u"    [x](http://a.org)"_s << u"| [x](http://a.org)\n"_s;
    // A quote inside an item reads as a quote holding the item.
    QTest::newRow("Markdown quote in a list item") << markdown << u"- > q\n- b"_s << u"> * q\n* b\n"_s;
    // A fence never closed runs to the end as code.
    QTest::newRow("Markdown unclosed fence") << markdown << u"```\na"_s << u"| a\n"_s;
    QTest::newRow("Markdown code holding every character")
        << markdown << u"```` \n"_s + every + u"\n````"_s << u"| "_s + every + u"\n"_s;
    QTest::newRow("HTML link in a pre")
        << html << u"<pre><a href=\"http://a.org\">x</a></pre>"_s << u"| x\n"_s;
    QTest::newRow("HTML quote in a list item")
        << html << u"<ul><li>a<blockquote>q</blockquote></li><li>b</li></ul>"_s << u"* a\n> q\n* b\n"_s;
    QTest::newRow("HTML unclosed quote and code")
        << html << u"<blockquote><code>x"_s << u"> {c|x}\n"_s;
    // In HTML, stray closers vanish, where the tag formats keep them as text.
    QTest::newRow("HTML stray closers") << html << u"a</blockquote></pre></code>b"_s << u"ab\n"_s;
    // The same characters as every, written as entities where HTML needs them.
    QTest::newRow("HTML code holding every character")
        << html << u"<pre>`~[]&lt;&gt;*_#\\\\&amp;;\"'</pre>"_s << u"| "_s + every + u"\n"_s;
    // U+FDD2 and U+FDD7 in the input are dropped.
    QTest::newRow("HTML with the marks this reader uses")
        << html << u"a"_s + QChar(0xFDD2) + u"b"_s + QChar(0xFDD7) << u"ab\n"_s;
}

void TestMarkupReader::badInputShowsExactly()
{
    QFETCH(int, format);
    QFETCH(QString, markup);
    QFETCH(QString, post);
    QCOMPARE(readDescribed(markup, MarkupFormat(format)), post);
}

// Long HTML lists are read in parts (see longListsBuildInChunks): the items,
// their kinds and what is around them are what Qt reads of the whole list.
void TestMarkupReader::listPartsReadAsTheWholeList_data()
{
    QTest::addColumn<QString>("markup");
    // Item counts from 1 to 50, on both sides of 16 and past 32.
    for (int items : {1, 15, 16, 17, 33, 50}) {
        QString ul, ol, nested, upper;
        for (int i = 0; i < items; ++i) {
            ul += u"<li>u%1</li>"_s.arg(i);
            ol += u"<li>o%1</li>"_s.arg(i);
            // Every seventh item, starting at the fourth, holds a nested numbered list of two
            // items.
            nested += i % 7 == 3 ? u"<li>n%1<ol><li>in</li><li>in2</li></ol></li>"_s.arg(i) : u"<li>n%1</li>"_s.arg(i);
            // Upper-case items with no closers, in a list that is itself never closed.
            upper += u"<LI>O%1"_s.arg(i);
        }
        QTest::addRow("%d items of each kind", items) << u"<p>a</p><ul>"_s + ul + u"</ul><ol>"_s + ol + u"</ol><p>b</p>"_s;
        QTest::addRow("%d items, nested lists", items) << u"<ul>"_s + nested + u"</ul>x"_s;
        QTest::addRow("%d items, upper case, not closed", items) << u"<OL type=\"1\">"_s + upper;
    }
}

void TestMarkupReader::listPartsReadAsTheWholeList()
{
    QFETCH(QString, markup);
    QTextDocument whole;
    // Qt reads the whole markup at once; the expected text is that document, marked with the same
    // "* " and "# " that describe() uses.
    whole.setHtml(markup);
    QString expected;
    for (QTextBlock block = whole.begin(); block.isValid(); block = block.next()) {
        if (block.textList())
            expected += QLatin1String(TextFormat::listKind(block) == TextFormat::ListKind::Numbered ? "# " : "* ");
        expected += block.text() + u'\n';
    }
    // The reader, which reads long lists in parts, must match that whole-list reading line for
    // line.
    QCOMPARE(readDescribed(markup, MarkupFormat::Html), expected);
}

// Posts as phpBB, Discourse, GitHub and Stack Overflow write them (their
// markup and the HTML their pages show) and a web page's HTML from the
// clipboard, detected and read as --from reads a file: links, quotes with
// their authors, code and numbered lists are kept, and the sites' own chrome
// (phpBB's "wrote:" line and "Select all", Discourse's avatar line) goes.
void TestMarkupReader::realPosts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("post");
    QTest::newRow("phpBB BBCode")
        << u"phpbb.txt"_s << u"bbcode"_s
        << u">[Ann] Does the {b|new build} fix it?\n"
           "Yes, see {@https://www.example.org/changelog|the changelog} or "
           "{@https://www.example.org/faq|https://www.example.org/faq}.\n"
           "| if (a < b) { run(); }\n|   return [b]x[/b];\n# Update\n# {bt|Restart}\n"_s;
    QTest::newRow("phpBB page")
        << u"phpbb.html"_s << u"html"_s
        << u">[Ann] Does the {b|new build} fix it?\nYes, see {@https://www.example.org/changelog|the changelog}.\n"
           "| if (a < b) { run(); }\n|   return [b]x[/b];\n# Update\n# Restart\n"_s;
    QTest::newRow("Discourse page")
        << u"discourse.html"_s << u"html"_s
        << u">[sam] Is there a way to export?\nYes: run {c|rake export} as described in "
           "{@https://forum.example.org/t/export/42|this topic}.\n| Export.run(dir: \"/tmp\")\n| puts \"done\"\n"
           "# Back up\n# Export\n"_s;
    QTest::newRow("Discourse Markdown")
        << u"discourse.md"_s << u"markdown"_s
        << u">[sam] Is there a way to {b|export}?\nYes: run {c|rake export} as described in "
           "{@https://forum.example.org/t/export/42|this topic}.\n| [quote]not a quote[/quote]\n# Back up\n# Export\n"_s;
    QTest::newRow("GitHub Markdown")
        << u"github.md"_s << u"markdown"_s
        << u"> The build fails on {c|arm64}.\nFixed in #12, see {@https://example.org/docs|the docs} or "
           "{@https://example.org/faq|https://example.org/faq}:\n| cmake -S . -B build\n| cmake --build build\n"
           "# Pull\n# Rebuild\n"_s;
    QTest::newRow("GitHub page")
        << u"github.html"_s << u"html"_s
        << u"> The build fails on {c|arm64}.\nFixed in {@https://github.com/o/r/pull/12|#12}, see "
           "{@https://example.org/docs|the docs}:\n| cmake -S . -B build\n| cmake --build build\n# Pull\n# Rebuild\n"_s;
    QTest::newRow("Stack Overflow Markdown")
        << u"stackoverflow.md"_s << u"markdown"_s
        << u"From {@https://en.cppreference.com/w/cpp/container/vector|cppreference}:\n"
           "> The elements are stored contiguously.\nSo use {c|v.data()}:\n| int* p = v.data();\n| *p = 1;\n"_s;
    QTest::newRow("Stack Overflow page")
        << u"stackoverflow.html"_s << u"html"_s
        << u"From {@https://en.cppreference.com/w/cpp/container/vector|cppreference}:\n"
           "> The elements are stored contiguously.\nSo use {c|v.data()}:\n| int* p = v.data();\n| *p = 1;\n"_s;
    QTest::newRow("web page from the clipboard")
        << u"webpage.html"_s << u"html"_s
        << u"{b|Install}\nDownload it from {@https://www.example.com/download|our site} or click here.\n"
           "> Simple and fast.\n| $ sudo apt install example\n"_s;
}

void TestMarkupReader::realPosts()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QString, post);
    // The path is the test data directory given at build time plus markup/posts/ and the row's
    // file name.
    QFile data(QStringLiteral(QUORVANE_TEST_DATA "/markup/posts/") + file);
    QVERIFY(data.open(QIODevice::ReadOnly));
    // PlainText::decode turns the file's bytes into text before anything is detected.
    const QString markup = PlainText::decode(data.readAll());
    // The format is detected and then used for reading, so a wrong detection fails at the first
    // compare, and the reading is checked as well.
    const auto detected = MarkupReader::detect(markup);
    QCOMPARE(detected ? MarkupFormats::name(*detected) : QString(), format);
    QCOMPARE(readDescribed(markup, detected), post);
}

// QTEST_MAIN supplies main, and the moc include builds the Q_OBJECT code for a class declared in
// this .cpp.
QTEST_MAIN(TestMarkupReader)
#include "tst_markupreader.moc"
