// The own HTML reader against Qt's document and its mapping: for whatever it
// takes, the same post, byte for byte in RTF.
#include "documentbuilder.h"
#include "htmlreader.h"
#include "markupconverter.h"
#include "markupformat.h"
#include "markupreader.h"
#include "postmodel.h"
#include "rtfwriter.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// The same colour is used for building, reading and describing, so title runs are recognised on
// both sides of each comparison.
constexpr quint32 TitleColour = 0x00FF3300; // #0033FF

// Serialises the document to RTF in an in-memory buffer; the bytes are a second, byte-exact check
// after the two descriptions agree.
QByteArray rtf(const QTextDocument &document)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RtfWriter(document).write(&buffer);
    return buffer.data();
}

// Reads `html` with the own reader only; false when it leaves it to Qt.
bool readOwn(const QString &html, QTextDocument *document)
{
    QStringList authors;
    // prepare returns the text that read() takes and fills authors, which read() needs together
    // with that same prepared text.
    const QString prepared = HtmlReader::prepare(html, &authors);
    // The builder writes straight into document; nothing here goes through Qt's HTML import.
    DocumentBuilder builder(document);
    return HtmlReader::read(prepared, authors, TitleColour, &builder);
}

// Both readers; the description of each on a mismatch.
void compareWithQt(const QString &html, bool own)
{
    QTextDocument mine;
    QTextDocument reference;
    // The take-or-leave decision must match own first; when both say leave, nothing else is
    // compared.
    QCOMPARE(readOwn(html, &mine), own);
    if (!own)
        return;
    // Qt's own reading with the same colour is the reference document.
    MarkupReader::readHtmlThroughQt(html, double(TitleColour), &reference);
    const QString described = PostModel::describe(PostModel::fromDocument(mine, TitleColour));
    const QString expected = PostModel::describe(PostModel::fromDocument(reference, TitleColour));
    // Descriptions are compared first because a mismatch there prints as readable text; the RTF
    // bytes must then agree as well.
    QCOMPARE(described, expected);
    QCOMPARE(rtf(mine), rtf(reference));
}

// A random post of every element the formats write: bold, italic, title
// colour, code, links, bullets, numbers, quotes with and without authors,
// code blocks, and text with spaces, tabs and characters HTML escapes.
PostModel::Post randomPost(QRandomGenerator &random)
{
    // Words include runs of spaces and tabs, text that HTML must escape, other Unicode characters,
    // and one character outside the BMP that takes two UTF-16 units.
    static const QStringList words = {u"word"_s, u"a"_s, u"  "_s, u" "_s, u"\t"_s, u"x&y"_s, u"<b>"_s,
                                      u"\"q\""_s, u"it's"_s, u"\u00A0"_s, u"caf\u00E9"_s, u"\u3000"_s,
                                      u"&amp;"_s, u"1 < 2"_s, u"-"_s, u"*"_s, u"\u2003"_s, u"\U0001F600"_s};
    // One address has a query with '&' and one has a space, so writers must escape both.
    static const QStringList links = {u"https://a.org/"_s, u"https://b.org/?a=1&b=2"_s, u"http://c.net/x y"_s};
    PostModel::Post post;
    // 1 to 12 paragraphs, since bounded(12) gives 0 to 11.
    const int paragraphs = 1 + int(random.bounded(12));
    for (int p = 0; p < paragraphs; ++p) {
        PostModel::Paragraph paragraph;
        // Of the ten kinds, 1 is a bullet, 2 a numbered item, 3 a code block, and the other seven
        // are plain paragraphs.
        const int kind = int(random.bounded(10));
        paragraph.bullet = kind == 1 || kind == 2;
        paragraph.numbered = kind == 2;
        paragraph.code = kind == 3;
        // About one paragraph in four is quoted, 1 to 3 levels deep, and half of those get an
        // author; one author holds '&' and quotes to escape.
        if (random.bounded(4) == 0) {
            paragraph.quote = 1 + int(random.bounded(3));
            if (random.bounded(2))
                paragraph.author = random.bounded(2) ? u"Ann"_s : u"B & \"C\""_s;
        }
        // 0 to 5 pieces, so a paragraph may be empty.
        const int pieces = int(random.bounded(6));
        bool linked = false;
        for (int i = 0; i < pieces; ++i) {
            const QString word = words[random.bounded(words.size())];
            // Any combination of the four low flag bits, with Code cleared inside code blocks.
            quint8 flags = quint8(random.bounded(16));
            if (paragraph.code)
                flags &= ~PostModel::Code;
            // One piece in five is linked. Once the first link appears, links is padded to the
            // text so far, as parse does for described posts.
            const QString link = random.bounded(5) == 0 ? links[random.bounded(links.size())] : QString();
            if (!link.isEmpty() && !linked) {
                paragraph.links.resize(paragraph.text.size());
                linked = true;
            }
            paragraph.text += word;
            // Flags and links grow per UTF-16 unit, so the two-unit word gets two entries in each.
            paragraph.flags.insert(paragraph.flags.end(), size_t(word.size()), flags);
            if (linked)
                paragraph.links.insert(paragraph.links.end(), size_t(word.size()), link);
        }
        post << paragraph;
    }
    return post;
}

// Random HTML of the pieces the reader models, badly nested and spaced.
QString randomSoup(QRandomGenerator &random)
{
    // Pieces mix block and inline tags, styles and attributes, the title colour, whitespace and
    // line separators, good and broken entities, comments, page structure and fragments as copied
    // from forum pages.
    static const QStringList pieces = {
        u"<p>"_s, u"</p>"_s, u"<div>"_s, u"</div>"_s, u"<br>"_s, u"<br/>"_s, u"<ul>"_s, u"</ul>"_s, u"<ol>"_s,
        u"</ol>"_s, u"<li>"_s, u"</li>"_s, u"<b>"_s, u"</b>"_s, u"<i>"_s, u"</i>"_s, u"<strong>"_s, u"</strong>"_s,
        u"<em>"_s, u"</em>"_s, u"<span style=\"color:#0033ff\">"_s, u"<span style=\"font-weight:600\">"_s,
        u"<span style=\"white-space:pre\">"_s, u"<span style=\"white-space:pre-wrap\">"_s, u"</span>"_s,
        u"<font color=\"#0033FF\">"_s, u"</font>"_s, u"<a href=\"https://a.org/\">"_s, u"</a>"_s, u"<a>"_s,
        u"<blockquote>"_s, u"</blockquote>"_s, u"<cite>Ann wrote:</cite>"_s, u"<cite>"_s, u"</cite>"_s,
        u"<pre>"_s, u"</pre>"_s, u"<code>"_s, u"</code>"_s, u"<h1>"_s, u"</h1>"_s, u"<h3>"_s, u"</h3>"_s,
        u"<p style=\"-qt-paragraph-type:empty\">"_s, u"<!-- c -->"_s, u"<meta charset=\"utf-8\">"_s,
        u"word"_s, u"a"_s, u" "_s, u"  "_s, u"\n"_s, u"\r\n"_s, u"\t"_s, u"&nbsp;"_s, u"&amp;"_s, u"&#9;"_s,
        u"&#10;"_s, u"&lt;"_s, u"\u2028"_s, u"\u2029"_s, u"\u3000"_s, u"&bogus;"_s, u"&"_s, u" wrote:"_s,
        u"<body>"_s, u"</body>"_s, u"<html>"_s, u"<head>"_s, u"</head>"_s, u"<h1 style=\"font-weight:400\">"_s,
        u"<span style=\"font-style:oblique; color:red\">"_s, u"<p style=\"white-space:pre\">"_s, u"<tt>"_s,
        u"</tt>"_s, u"<meta name=\"qrichtext\" content=\"1\">"_s, u"<style>p, li { white-space: pre-wrap; }</style>"_s,
        u"<LI>"_s, u"</UL>"_s, u"<br />"_s, u"</br>"_s, u"&#x2029;"_s, u"&#150;"_s, u"&ensp;"_s, u"\u00A0"_s,
        u"<!--StartFragment-->"_s, u"<!--EndFragment-->"_s, u"<a href=\"x\" style=\"color:#0033ff\">"_s,
        u"<ol style=\"list-style-type:disc\">"_s, u"<div class=\"codebox\"><p>Code: Select all</p>"_s,
        u"<blockquote><div><cite>Bo wrote:</cite>"_s, u"<p id=\"x\" align=\"right\">"_s};
    QString html;
    // 0 to 39 pieces are joined with no nesting rule, so the result may be empty or badly nested.
    const int count = int(random.bounded(40));
    for (int i = 0; i < count; ++i)
        html += pieces[random.bounded(pieces.size())];
    return html;
}

} // namespace

class TestHtmlReader : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQt_data();
    void sameAsQt();
    void randomPosts_data();
    void randomPosts();
    void tagSoup_data();
    void tagSoup();
    void pages_data();
    void pages();
    void leftToQt_data();
    void leftToQt();
    void lineLimitBeforeBuilding_data();
    void lineLimitBeforeBuilding();
};

void TestHtmlReader::sameAsQt_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("plain") << u"just text"_s;
    QTest::newRow("runs of white space") << u"  a \n\n b\t\tc  \r\n d  "_s;
    QTest::newRow("space around inline tags") << u"a <b> b </b> c<i>d</i> <em>e</em>f"_s;
    QTest::newRow("paragraphs, messy") << u"<p>a</p>  <p> b </p>\n\n<p>c\n</p> d"_s;
    // Each <p> opens while the one before is still open, and none is closed.
    QTest::newRow("unclosed paragraphs") << u"<p>one<p>two<p><b>three<p>four"_s;
    QTest::newRow("divs") << u"<div>a</div>c<div><b>x</b></div>y<div>a<br></div>z<div>q<br>r</div>"_s;
    QTest::newRow("line breaks") << u"a<br>b<br/>c<br />\n d<br><br>e<br>"_s;
    QTest::newRow("list, pretty") << u"<ul>\n  <li>a</li>\n  <li> b </li>\n</ul>\nafter"_s;
    QTest::newRow("list, unclosed items") << u"<ul><li>a<li>b<li><b>c</b></ul>d"_s;
    QTest::newRow("numbered in bullets") << u"<ul><li>a<ol><li>one</li><li>two</li></ol></li><li>b</li></ul>"_s;
    QTest::newRow("paragraphs in items") << u"<ol><li><p>a</p><p>b</p></li><li><p>c</p></li></ol>"_s;
    QTest::newRow("empty items") << u"<ul><li></li><li><br></li><li>x</li></ul>"_s;
    QTest::newRow("long list") << u"<ul>"_s + u"<li>item</li>\n"_s.repeated(40) + u"</ul>"_s;
    QTest::newRow("quote with author") << u"<blockquote><cite>Ann wrote:</cite><br>\r\none<br>\r\ntwo</blockquote>after"_s;
    QTest::newRow("quotes nested") << u"<blockquote>a<blockquote>b</blockquote>c</blockquote>d"_s;
    QTest::newRow("list in quote") << u"<blockquote><ul><li>a</li></ul></blockquote><p>b</p>"_s;
    QTest::newRow("quote in list") << u"<ul><li>a<blockquote>q</blockquote></li><li>b</li></ul>"_s;
    QTest::newRow("code block") << u"<p>x</p><pre>\nint a;\n\n  <b>b</b>;\n</pre>\n<p>y</p>"_s;
    QTest::newRow("code block, CR LF") << u"<pre>a\r\n  b\r\n\r\n</pre>c"_s;
    QTest::newRow("inline code") << u"a <code>x &lt; y</code> b <tt>t</tt><kbd>k</kbd><samp>s</samp>"_s;
    // Well-formed named and numeric entities sit next to malformed ones: no semicolon, an unknown
    // name, no name, no digits, and a bare '&'.
    QTest::newRow("entities") << u"&amp; &lt;&gt; &quot;&apos; &nbsp;x&nbsp; &#65;&#x42;&#X43; &#150; &euro;&hellip;"
                                 u"&copy; &bogus; &amp &; &#; a&b &ensp;|&emsp;"_s;
    // The input ends inside an entity that has no ';'.
    QTest::newRow("entity at the end") << u"a &amp"_s;
    QTest::newRow("headings") << u"<h1>Title</h1>text<h3><i>sub</i></h3><h6>small</h6>"_s;
    QTest::newRow("bold and italic by style")
        << u"<span style=\"font-weight:600\">a</span><span style=\"font-weight: bold\">b</span>"
           u"<b style=\"font-weight:normal\">c</b><span style=\"font-style:italic\">d</span>"
           u"<span style=\" font-weight:700; font-style:italic;\">e</span><strong>f</strong>"_s;
    QTest::newRow("colours") << u"<span style=\"color:#0033ff\">t</span><span style=\"color:#ff0000\">r</span>"
                                u"<font color=\"#0033FF\">f</font><font color=red>g</font>"
                                u"<span style=\"color: rgb(0, 51, 255)\">h</span>"_s;
    QTest::newRow("links") << u"<a href=\"https://a.org/?a=1&amp;b=2\">x</a> <a href='https://b.org/'>y</a>"
                              u"<a>z</a><a href=\"javascript:alert(1)\">j</a>"_s;
    QTest::newRow("tab spans") << u"a<span style=\"white-space:pre\">&#9;&#9;</span> b"_s;
    // Closers with nothing open to close.
    QTest::newRow("stray closers") << u"a</blockquote></pre></code></b></li>b"_s;
    QTest::newRow("inline around blocks") << u"<b>a<div>b</div>c</b>d"_s;
    QTest::newRow("upper case tags") << u"<P>a<BR>b</P><UL><LI>c</LI></UL>"_s;
    QTest::newRow("marks in the input") << u"a\uFDD2b\uFDD7c&#xFDD3;d"_s;
    QTest::newRow("paragraph separator") << u"a\u2029b\u2028c"_s;
    QTest::newRow("comments and a declaration")
        << u"<!DOCTYPE html>\n  <p>a<!-- <b>x</b> --> b</p><!-- c -->\n d<pre>e<!-- f -->  g</pre>h<!-- unclosed"_s;
    // The shape of Qt's own toHtml() output, including the paragraph marked empty and the pre-wrap
    // style sheet in the head.
    QTest::newRow("Qt's own HTML, trimmed")
        << u"<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\np, li { white-space: "
           u"pre-wrap; }\n</style></head><body>\n<p>a  b\tc\nd</p>\n<p style=\"-qt-paragraph-type:empty;\"><br /></p>"
           u"\n<ul>\n<li>x</li></ul>\n<pre>  y\n z</pre></body></html>"_s;
    QTest::newRow("browser paste, inline styles")
        << u"<meta charset='utf-8'><span style=\"color: rgb(31, 35, 40); font-family: -apple-system, &quot;Segoe "
           u"UI&quot;, sans-serif; font-size: 16px; font-style: normal; font-variant-ligatures: normal; font-weight: "
           u"400; letter-spacing: normal; orphans: 2; text-align: start; text-indent: 0px; text-transform: none; "
           u"widows: 2; word-spacing: 0px; -webkit-text-stroke-width: 0px; white-space: normal; background-color: "
           u"rgb(255, 255, 255); text-decoration-thickness: initial; display: inline !important; float: none;\">"
           u"Some </span><strong style=\"box-sizing: border-box; font-weight: 600;\">bold</strong><span> "
           u"and <a href=\"https://a.org/\" style=\"box-sizing: border-box; text-decoration: underline;\">a link"
           u"</a></span>"_s;
    QTest::newRow("attributes Qt reads no further")
        << u"<p class=\"a b\" title=\"t\" align=\"center\" dir=\"rtl\" onclick=\"f()\">a"
           u"<a href=\"https://a.org/\" rel=\"nofollow\" itemprop=\"url\" target=\"_blank\">b</a>"
           u"<span lang=\"de\" data-x=\"1\" aria-hidden=\"true\">c</span></p>"
           u"<ol start=\"3\"><li value=\"4\">d</li></ol><blockquote cite=\"https://b.org/\">e</blockquote>"_s;
    QTest::newRow("list kinds by style")
        << u"<ul style=\"list-style-type:decimal\"><li>a</li></ul><ol style=\"list-style-type: square\"><li>b"
           u"<ul><li>c</li></ul></li></ol><p style=\"background: rgb(1, 2, 3); border-left: 3px solid red\">d</p>"_s;
    QTest::newRow("fragment of a clipboard")
        << u"<html>\n<body>\n<b>x<!--StartFragment--><i>a</i> <a href=\"https://a.org/\" style=\"color: #0033ff\">b</a>"
           u"<!--EndFragment-->\n</body>\n</html>"_s;
    // A start marker with no end marker, inside a list that is never closed.
    QTest::newRow("fragment without its end") << u"<ul><li>x<!--StartFragment-->a</li><li>b"_s;
    QTest::newRow("link colours") << u"<a href=\"x\" style=\"color: rgb(26, 13, 171);\">a</a><a style=\"color:#0033ff\" "
                                    u"href=\"y\">b</a><a href=\"z\"><span style=\"color:#0033ff\">c</span></a>"_s;
    QTest::newRow("element names") << u"<b id=\"docs-internal-guid-1\">a<p id=\"p\">b</p></b>"_s;
    QTest::newRow("page") << u"<html>\n<body>\nx<b>a</b>\n</body>\n</html>\n"_s;
    QTest::newRow("browser paste")
        << u"<meta charset=\"utf-8\"><p dir=\"ltr\" style=\"margin-top:0pt\"><span style=\"font-size:11pt;"
           u"font-family:Arial; color:#000000\">Hello </span><span style=\"font-weight:700\">world</span></p>"_s;
}

void TestHtmlReader::sameAsQt()
{
    QFETCH(QString, html);
    // The own reader must take every row here.
    compareWithQt(html, true);
}

// Posts written by our writer and by Qt's toHtml(), read back.
void TestHtmlReader::randomPosts_data()
{
    QTest::addColumn<quint32>("seed");
    // Seeds 1 to 300 are fixed, so a failing row replays the same post.
    for (quint32 seed = 1; seed <= 300; ++seed)
        QTest::newRow(QByteArray::number(seed).constData()) << seed;
}

void TestHtmlReader::randomPosts()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QTextDocument post;
    // The post is built by the model and then written two ways, by MarkupConverter's HTML writer
    // and by Qt's toHtml(); the own reader must take both.
    PostModel::build(randomPost(random), TitleColour, &post);
    compareWithQt(MarkupConverter::convert(post, double(TitleColour), MarkupFormat::Html), true);
    compareWithQt(post.toHtml(), true);
}

void TestHtmlReader::tagSoup_data()
{
    QTest::addColumn<quint32>("seed");
    // HTMLREADER_SEED picks the first seed (0 when unset), and HTMLREADER_SOUPS picks the number
    // of seeds (500 when unset); with 1000 and 10, seeds 1000 to 1009 run.
    const quint32 first = quint32(qEnvironmentVariableIntValue("HTMLREADER_SEED"));
    const quint32 count = qEnvironmentVariableIsSet("HTMLREADER_SOUPS") ? quint32(qEnvironmentVariableIntValue("HTMLREADER_SOUPS")) : 500;
    for (quint32 seed = first; seed < first + count; ++seed)
        QTest::newRow(QByteArray::number(seed).constData()) << seed;
}

// Whatever of it the reader takes reads as through Qt.
void TestHtmlReader::tagSoup()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const QString html = randomSoup(random);
    QTextDocument mine;
    // Soup that the own reader leaves to Qt passes without a check; only soup it takes is
    // compared.
    if (!readOwn(html, &mine))
        return;
    QTextDocument reference;
    MarkupReader::readHtmlThroughQt(html, double(TitleColour), &reference);
    QCOMPARE(PostModel::describe(PostModel::fromDocument(mine, TitleColour)),
             PostModel::describe(PostModel::fromDocument(reference, TitleColour)));
    QCOMPARE(rtf(mine), rtf(reference));
}

// Forum pages as browsers copy them: what the reader takes of them reads as
// through Qt (a page it leaves to Qt reads as before anyway).
void TestHtmlReader::pages_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : {"discourse.html", "github.html", "phpbb.html", "stackoverflow.html", "webpage.html"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestHtmlReader::pages()
{
    QFETCH(QString, file);
    QFile data(QStringLiteral(QUORVANE_TEST_DATA "/markup/posts/") + file);
    QVERIFY(data.open(QIODevice::ReadOnly));
    // The stored pages are read as UTF-8.
    const QString html = QString::fromUtf8(data.readAll());
    QTextDocument mine;
    // A page left to Qt is only logged, since Qt reads it either way.
    if (!readOwn(html, &mine)) {
        qInfo("%s is left to Qt", qPrintable(file));
        return;
    }
    QTextDocument reference;
    MarkupReader::readHtmlThroughQt(html, double(TitleColour), &reference);
    // For pages, only the RTF bytes are compared.
    QCOMPARE(rtf(mine), rtf(reference));
}

void TestHtmlReader::leftToQt_data()
{
    QTest::addColumn<QString>("html");
    // Each row must make readOwn return false; nothing else is compared for these rows.
    QTest::newRow("table") << u"<table><tr><td>a</td></tr></table>"_s;
    QTest::newRow("image") << u"a<img src=\"x.png\">b"_s;
    QTest::newRow("list kind by attribute") << u"<ol type=\"disc\"><li>a</li></ol>"_s;
    QTest::newRow("background image") << u"<p style=\"background: url(x.png)\">a</p>"_s;
    QTest::newRow("anchor name") << u"<a name=\"x\">a</a>"_s;
    // An id alone is taken (see "element names"); with a link in the same element it is refused.
    QTest::newRow("element name and a link") << u"<p id=\"x\"><a href=\"https://a.org/\">ab</a></p>"_s;
    QTest::newRow("unknown tag") << u"<aside class=\"quote\">a</aside>"_s;
    QTest::newRow("style sheet") << u"<head><style>p { color: red }</style></head><p>a</p>"_s;
    QTest::newRow("Qt's style sheet out of the head")
        << u"<style type=\"text/css\">p, li { white-space: pre-wrap; }</style><p> a  b\nc </p>"_s;
    QTest::newRow("text in the head") << u"<html><head>a</head><body>b</body></html>"_s;
    QTest::newRow("text after the body") << u"<html><body>a</body>b</html>"_s;
    QTest::newRow("text after the page") << u"<html>\n<body>\nx<b>a</b>\n</html>\nt"_s;
    QTest::newRow("script") << u"<script>x</script>a"_s;
    QTest::newRow("unknown CSS") << u"<span style=\"display:none\">a</span>"_s;
    QTest::newRow("CSS given twice") << u"<span style=\"color:red !important; color:blue\">a</span>"_s;
    // A '<' that does not start a tag.
    QTest::newRow("lone angle bracket") << u"a < b"_s;
}

void TestHtmlReader::leftToQt()
{
    QFETCH(QString, html);
    compareWithQt(html, false);
}

QTEST_MAIN(TestHtmlReader)
#include "tst_htmlreader.moc"

// A post over the line limit is refused before it is built, and only such a
// post: the count ahead of the build gives the build's own answer, line for
// line at the limit.
void TestHtmlReader::lineLimitBeforeBuilding_data()
{
    QTest::addColumn<QString>("html");
    // n runs from 98 to 101 around the limit of 100, so each shape is tried just under, at and
    // just over it.
    for (const int n : {98, 99, 100, 101}) {
        const QString count = QString::number(n);
        // n breaks between two texts; the next row puts them at the end of the paragraph instead.
        QTest::newRow(qPrintable(u"br "_s + count)) << u"<p>a"_s + u"<br>"_s.repeated(n) + u"b</p>"_s;
        QTest::newRow(qPrintable(u"br at the end "_s + count)) << u"<p>a"_s + u"<br>"_s.repeated(n) + u"</p>"_s;
        // n + 1 paragraphs, for example 101 for n = 100.
        QTest::newRow(qPrintable(u"paragraphs "_s + count)) << u"<p>x</p>"_s.repeated(n + 1);
        // (n + 1) / 2 items of two lines each, by integer division: 49 items for n = 98 and 50 for
        // n = 99.
        QTest::newRow(qPrintable(u"items "_s + count)) << u"<ul>"_s + u"<li>x<br>y</li>"_s.repeated((n + 1) / 2) + u"</ul>"_s;
        QTest::newRow(qPrintable(u"quote "_s + count))
            << u"<blockquote><br>"_s + u"a<br>"_s.repeated(n) + u"</blockquote>"_s;
        QTest::newRow(qPrintable(u"pre "_s + count)) << u"<pre>"_s + u"a\n"_s.repeated(n) + u"</pre>"_s;
        // n + 1 quotes, each holding only a break.
        QTest::newRow(qPrintable(u"empty quotes "_s + count)) << u"<blockquote><br></blockquote>"_s.repeated(n + 1);
    }
}

void TestHtmlReader::lineLimitBeforeBuilding()
{
    QFETCH(QString, html);
    // full() is expected exactly when the unlimited document has at least Limit + 1 blocks; for
    // example, 101 blocks gives 100 >= 100.
    constexpr qsizetype Limit = 100;
    QStringList authors;
    const QString prepared = HtmlReader::prepare(html, &authors);
    QTextDocument whole;
    {
        DocumentBuilder builder(&whole);
        QVERIFY(HtmlReader::read(prepared, authors, TitleColour, &builder));
    }
    QTextDocument limited;
    DocumentBuilder builder(&limited, Limit);
    // read() still returns true with the limited builder; the refusal shows only in full().
    QVERIFY(HtmlReader::read(prepared, authors, TitleColour, &builder));
    QCOMPARE(builder.full(), whole.blockCount() - 1 >= Limit);
}
