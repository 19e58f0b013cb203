/*
 * Tests that MarkupConverter writes one QTextDocument three ways: as original tags, as BBCode and
 * as HTML. Each case is written in a short notation that build() turns into a document. elements()
 * compares the exact markup strings. elementsOnRenderers() and randomPostsShowTheirText() instead
 * send every output, in one batch per tool, through Parse::BBCode and html5lib, and compare what a
 * reader would see. Posts in a batch are joined with Separator, and a non-empty skip string makes
 * the test skip. The last two tests check that anchors with other schemes lose their link, and
 * that quote depth is capped.
 */
#include "documentbuilder.h"
#include "externaltool.h"
#include "markupconverter.h"
#include "markupformat.h"
#include "tagstack.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// build()'s [t] marker and every convert call use this same value, so title-coloured text in the
// document matches the colour the converter is given.
constexpr double Title = MarkupConverter::DefaultTitleColour;

// Builds a post from a notation, one line a paragraph. A line may start with
// "{...}" giving its kind: ">" a quote level each, "*" a bullet, "#" a
// numbered item, "$" a code block's line, "@NAME" the quote's author (to the
// "}"). In a line, [b] [i] [t] toggle bold, italic and the title colour, [k]
// inline code; "⟨ADDRESS⟩" starts a link and "⟨⟩" ends it.
void build(QTextDocument *doc, const QString &notation)
{
    // A single builder and a single style serve the whole notation, and the style is never reset
    // between lines. A [b] opened on one line stays on until it is toggled again, which the "bold
    // across a quote's edges" case relies on.
    DocumentBuilder builder(doc);
    DocumentBuilder::Style style;
    const QStringList lines = notation.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines[n];
        // The paragraph break is made before every line except the first, so n lines give n
        // paragraphs and no empty paragraph trails at the end.
        if (n > 0)
            builder.paragraph(style);
        // A fresh kind for each line means a line without "{...}" is a plain paragraph: no quote,
        // no list, not code.
        TextFormat::Paragraph kind;
        if (line.startsWith(u'{')) {
            // Marks run up to the first "}". For example, "{>>@Bob}inner" gives the marks
            // ">>@Bob", quote depth 2, author "Bob", and leaves "inner" as the text.
            const qsizetype end = line.indexOf(u'}');
            const QStringView marks = line.mid(1, end - 1);
            for (qsizetype i = 0; i < marks.size(); ++i) {
                const QChar c = marks[i];
                if (c == u'>')
                    ++kind.quote;
                else if (c == u'*')
                    kind.list = TextFormat::ListKind::Bullet;
                else if (c == u'#')
                    kind.list = TextFormat::ListKind::Numbered;
                else if (c == u'$')
                    kind.code = true;
                else if (c == u'@') {
                    // The author takes everything left in the marks, so characters such as ">" or
                    // "#" in a name stay in the name. The break stops them from being read as
                    // marks.
                    kind.author = marks.mid(i + 1).toString();
                    break;
                }
            }
            line = line.mid(end + 1);
        }
        // The block kind is set before any text is written, so the text lands in a block of that
        // kind.
        builder.setBlock(kind);
        QString run;
        // Writes the text gathered so far in the style that was current while it was typed. It
        // runs before each style change or link start, and the run may be empty, for example when
        // two markers are adjacent.
        auto flush = [&] {
            builder.text(run, style);
            run.clear();
        };
        for (qsizetype i = 0; i < line.size(); ++i) {
            // A marker is exactly three characters with a known letter. Any other bracket stays as
            // text, so "[x]" or "[url]" reaches the document literally. The i + 2 check keeps
            // line[i + 2] in range.
            if (line[i] == u'[' && i + 2 < line.size() && line[i + 2] == u']'
                && QStringView(u"bitk").contains(line[i + 1])) {
                flush();
                switch (line[i + 1].unicode()) {
                case u'b': style.bold = !style.bold; break;
                case u'i': style.italic = !style.italic; break;
                // A colour of 0 means no colour, so [t] switches between Title and none.
                case u't': style.colour = style.colour ? 0 : quint32(Title); break;
                case u'k': style.code = !style.code; break;
                }
                // Together with the loop's ++i, this moves past the letter and the closing "]".
                i += 2;
            } else if (line[i] == u'\u27E8') {
                flush();
                const qsizetype end = line.indexOf(u'\u27E9', i);
                style.link = line.mid(i + 1, end - i - 1).toString();
                // The loop's ++i then resumes right after the "⟩".
                i = end;
            } else {
                run += line[i];
            }
        }
        // Writes the rest of the line. The style carries over into the next line.
        flush();
    }
}

// Removes every white-space character, code included. Both the document's text and the rendered
// views pass through this before comparison, so only the order of visible characters matters.
QString squeezed(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

// Records of a batch are separated by this character, which no post holds.
const QChar Separator(0x1E);

// Parse::BBCode renders a batch of BBCode posts to HTML.
QStringList renderBBCode(const QStringList &posts, QString *skip)
{
    // Perl reads all of stdin at once (local $/), splits it on 0x1E with limit -1 so empty
    // trailing posts are kept, renders each post and joins the results with the same character.
    // UTF-8 is used both ways, so non-ASCII text survives the round trip.
    const QString script = u"use Parse::BBCode; my $p = Parse::BBCode->new({}); binmode STDIN, ':utf8';"
                           u" binmode STDOUT, ':utf8'; local $/; my @posts = split /\\x1e/, <STDIN>, -1;"
                           u" print join(\"\\x1e\", map { $p->render($_) } @posts);"_s;
    const QString html = ExternalTool::run({u"perl"_s, u"-e"_s, script}, u"libparse-bbcode-perl"_s, posts.join(Separator), skip);
    // When the tool cannot run, this returns an empty list and skip holds the reason, so callers
    // check skip before indexing. Otherwise there is one HTML string per post, in the same order.
    return skip->isEmpty() ? html.split(Separator) : QStringList();
}

// What a browser shows of each HTML post, parsed by html5lib as browsers
// parse: text with white space dropped (it is laid out, not kept), except in
// code, which must show exactly; {a HREF|...} for a link, {code|...} for code
// and code blocks, {quote AUTHOR|...} for a quote, {ul|...}, {ol|...} and
// {li|...} for lists. Parse::BBCode's quote and code boxes (a header with the
// author or "Code:", then a body) read the same as <blockquote> and <pre>.
QStringList shown(const QStringList &htmls, QString *skip)
{
    // walk() turns the parsed fragment into the brace notation. For a blockquote with a leading
    // cite, the author is the cite text without " wrote:". For Parse::BBCode's quote header div, a
    // trailing ":" is cut, and a bare "Quote" means no author. The code header's own text is
    // dropped. Code and pre keep their exact text, and HTML parsing turns "\r\n" into "\n", which
    // is why displays use "\n". One trailing newline of a pre is removed. Everything else is
    // squeezed.
    const QString script = uR"(
import sys, html5lib
def squeeze(s):
    return ''.join(c for c in (s or '') if not c.isspace())
def exact(node):
    return (node.text or '') + ''.join(exact(c) + (c.tail or '') for c in node)
def walk(node):
    out = ''
    children = list(node)
    if node.tag == 'blockquote':
        author = ''
        if children and children[0].tag == 'cite':
            author = exact(children[0])[:-len(' wrote:')]
            out += squeeze(children[0].tail)
            children = children[1:]
        else:
            out += squeeze(node.text)
        return '{quote ' + author + '|' + out + ''.join(walk(c) + squeeze(c.tail) for c in children) + '}'
    cls = node.get('class') or ''
    if cls == 'bbcode_quote_header':
        author = (node.text or '').strip()[:-1]
        if author == 'Quote':
            author = ''
        return '{quote ' + author + '|' + ''.join(walk(c) + squeeze(c.tail) for c in children) + '}'
    if cls == 'bbcode_code_header':
        return ''.join(walk(c) for c in children)
    if node.tag in ('code', 'pre') or cls == 'bbcode_code_body':
        text = exact(node)
        if node.tag == 'pre' and text.endswith('\n'):
            text = text[:-1]
        return '{code|' + text + '}'
    out = squeeze(node.text) + ''.join(walk(c) + squeeze(c.tail) for c in children)
    if node.tag == 'a':
        return '{a ' + node.get('href') + '|' + out + '}'
    if node.tag in ('ul', 'ol', 'li'):
        return '{' + node.tag + '|' + out + '}'
    return out
posts = sys.stdin.read().split('\x1e')
sys.stdout.write('\x1e'.join(walk(html5lib.parseFragment(p, namespaceHTMLElements=False)) for p in posts))
)"_s;
    const QString out = ExternalTool::run({u"/usr/bin/python3"_s, u"-c"_s, script}, u"python3-html5lib"_s, htmls.join(Separator), skip);
    // Same contract as renderBBCode: one view per input, in the same order, or an empty list with
    // skip set.
    return skip->isEmpty() ? out.split(Separator) : QStringList();
}

} // namespace

// QTest runs each private slot as a test function, and a slot ending in _data supplies the rows
// for the slot of the same name without that suffix.
class TestTagWriters : public QObject
{
    Q_OBJECT

private slots:
    void elements_data();
    void elements();
    void elementsOnRenderers();
    void unsafeAddressesAreNeverLinks_data();
    void unsafeAddressesAreNeverLinks();
    void randomPostsShowTheirText();
    void deepQuotesAreBounded();
};

// Each element and their mixes, in the three markups, and what a browser
// shows of the HTML and the original tags and Parse::BBCode of the BBCode
// when it differs (see shown()).
struct Case {
    // Used both as the QTest row name and in failure messages.
    const char *name;
    // document is build() notation. original, bbcode and html are the exact expected outputs.
    // display is the expected view of both the HTML and the original tags. bbDisplay is the view
    // of the rendered BBCode, left as a null QString when it equals display.
    QString document, original, bbcode, html, display, bbDisplay;
};

const QList<Case> &cases()
{
    // Built once, on the first call. Its order matters, because elementsOnRenderers() finds each
    // case's views by position.
    static const QList<Case> list = {
        {"link", u"see ⟨http://a.example/x⟩here⟨⟩ now"_s,
         u"see <A HREF=\"http://a.example/x\">here</A> now"_s,
         u"see [url=http://a.example/x]here[/url] now"_s,
         u"see <a href=\"http://a.example/x\">here</a> now"_s,
         u"see{a http://a.example/x|here}now"_s, QString()},
        {"link showing its address", u"⟨http://a.example/⟩http://a.example/⟨⟩"_s,
         u"<A HREF=\"http://a.example/\">http://a.example/</A>"_s,
         u"[url]http://a.example/[/url]"_s,
         u"<a href=\"http://a.example/\">http://a.example/</a>"_s,
         u"{a http://a.example/|http://a.example/}"_s, QString()},
        {"link showing its address in bold", u"[b]⟨http://a.example/⟩http://a.example/⟨⟩[b] x"_s,
         u"<A HREF=\"http://a.example/\"><B>http://a.example/</B></A> x"_s,
         u"[b][url]http://a.example/[/url][/b] x"_s,
         u"<a href=\"http://a.example/\"><strong>http://a.example/</strong></a> x"_s,
         u"{a http://a.example/|http://a.example/}x"_s, QString()},
        {"mail link", u"write ⟨mailto:me@a.example⟩me⟨⟩"_s,
         u"write <A HREF=\"mailto:me@a.example\">me</A>"_s,
         u"write [email=me@a.example]me[/email]"_s,
         u"write <a href=\"mailto:me@a.example\">me</a>"_s,
         u"write{a mailto:me@a.example|me}"_s, QString()},
        {"bold inside a link", u"⟨http://a.example/⟩a [b]bold[b] word⟨⟩"_s,
         u"<A HREF=\"http://a.example/\">a <B>bold</B> word</A>"_s,
         u"[url=http://a.example/]a [b]bold[/b] word[/url]"_s,
         u"<a href=\"http://a.example/\">a <strong>bold</strong> word</a>"_s,
         u"{a http://a.example/|aboldword}"_s, QString()},
        {"link inside bold", u"[b]bold ⟨http://a.example/⟩link⟨⟩ bold[b]"_s,
         u"<B>bold <A HREF=\"http://a.example/\">link</A> bold</B>"_s,
         u"[b]bold [url=http://a.example/]link[/url] bold[/b]"_s,
         u"<strong>bold <a href=\"http://a.example/\">link</a> bold</strong>"_s,
         u"bold{a http://a.example/|link}bold"_s, QString()},
        {"link and bold starting together", u"⟨http://a.example/⟩[b]bo[b]ld⟨⟩ x"_s,
         u"<A HREF=\"http://a.example/\"><B>bo</B>ld</A> x"_s,
         u"[url=http://a.example/][b]bo[/b]ld[/url] x"_s,
         u"<a href=\"http://a.example/\"><strong>bo</strong>ld</a> x"_s,
         u"{a http://a.example/|bold}x"_s, QString()},
        {"two links in a row", u"⟨http://a.example/⟩a⟨⟩⟨http://b.example/⟩b⟨⟩"_s,
         u"<A HREF=\"http://a.example/\">a</A><A HREF=\"http://b.example/\">b</A>"_s,
         u"[url=http://a.example/]a[/url][url=http://b.example/]b[/url]"_s,
         u"<a href=\"http://a.example/\">a</a><a href=\"http://b.example/\">b</a>"_s,
         u"{a http://a.example/|a}{a http://b.example/|b}"_s, QString()},
        {"address with quotes, brackets and hidden characters", u"⟨http://a.example/?q=\"x\"&b=[1]<2>\u00A0\u202Ey⟩t⟨⟩"_s,
         u"<A HREF=\"http://a.example/?q=%22x%22&amp;b=[1]%3C2%3E%C2%A0%E2%80%AEy\">t</A>"_s,
         u"[url=http://a.example/?q=%22x%22&b=%5B1%5D%3C2%3E%C2%A0%E2%80%AEy]t[/url]"_s,
         u"<a href=\"http://a.example/?q=%22x%22&amp;b=[1]%3C2%3E%C2%A0%E2%80%AEy\">t</a>"_s,
         u"{a http://a.example/?q=%22x%22&b=[1]%3C2%3E%C2%A0%E2%80%AEy|t}"_s, u"{a http://a.example/?q=%22x%22&b=%5B1%5D%3C2%3E%C2%A0%E2%80%AEy|t}"_s},
        {"address needing escapes shown as itself", u"⟨http://a.example/[x]⟩http://a.example/[x]⟨⟩"_s,
         u"<A HREF=\"http://a.example/[x]\">http://a.example/[x]</A>"_s,
         u"[url=http://a.example/%5Bx%5D]http://a.example/[[b][/b]x][/url]"_s,
         u"<a href=\"http://a.example/[x]\">http://a.example/[x]</a>"_s,
         u"{a http://a.example/[x]|http://a.example/[x]}"_s, u"{a http://a.example/%5Bx%5D|http://a.example/[x]}"_s},
        {"link text with typed tags", u"⟨http://a.example/⟩[url]x[/url] [quote]⟨⟩"_s,
         u"<A HREF=\"http://a.example/\">[url]x[/url] [quote]</A>"_s,
         u"[url=http://a.example/][[b][/b]url]x[[b][/b]/url] [[b][/b]quote][/url]"_s,
         u"<a href=\"http://a.example/\">[url]x[/url] [quote]</a>"_s,
         u"{a http://a.example/|[url]x[/url][quote]}"_s, QString()},
        {"inline code", u"run [k]make -j2[k] now"_s,
         u"run <CODE>make -j2</CODE> now"_s,
         u"run [code]make -j2[/code] now"_s,
         u"run <code>make -j2</code> now"_s,
         u"run{code|make -j2}now"_s, QString()},
        {"inline code holding tag characters", u"[k][/code] </code> <b>&amp; [u] \"q\"[k]"_s,
         u"<CODE>[/code] &lt;/code&gt; &lt;b&gt;&amp;amp; [u] \"q\"</CODE>"_s,
         u"[code][\u200B/code] </code> <b>&amp; [u] \"q\"[/code]"_s,
         u"<code>[/code] &lt;/code&gt; &lt;b&gt;&amp;amp; [u] &quot;q&quot;</code>"_s,
         u"{code|[/code] </code> <b>&amp; [u] \"q\"}"_s, u"{code|[\u200B/code] </code> <b>&amp; [u] \"q\"}"_s},
        {"inline code in bold", u"[b]x [k]y[k] z[b]"_s,
         u"<B>x <CODE>y</CODE> z</B>"_s,
         u"[b]x [/b][code]y[/code][b] z[/b]"_s,
         u"<strong>x <code>y</code> z</strong>"_s,
         u"x{code|y}z"_s, QString()},
        {"bold starting inside code", u"[k]a[b]b[k]c[b]"_s,
         u"<CODE>a</CODE><B><CODE>b</CODE>c</B>"_s,
         u"[code]ab[/code][b]c[/b]"_s,
         u"<code>a</code><strong><code>b</code>c</strong>"_s,
         u"{code|a}{code|b}c"_s, u"{code|ab}c"_s},
        {"link inside code", u"[k]⟨http://a.example/⟩co⟨⟩de[k]"_s,
         u"<CODE>code</CODE>"_s,
         u"[code]code[/code]"_s,
         u"<code>code</code>"_s,
         u"{code|code}"_s, QString()},
        {"code block", u"{$}int a = 1;\n{$}  if (a < 2) {\n{$}\treturn;\n{$}}"_s,
         u"<PRE>int a = 1;\r\n  if (a &lt; 2) {\r\n\treturn;\r\n}</PRE>"_s,
         u"[code]\r\nint a = 1;\r\n  if (a < 2) {\r\n\treturn;\r\n}\r\n[/code]"_s,
         u"<pre>int a = 1;\r\n  if (a &lt; 2) {\r\n\treturn;\r\n}</pre>"_s,
         u"{code|int a = 1;\n  if (a < 2) {\n\treturn;\n}}"_s, QString()},
        {"code block holding closers", u"{$}[/code] [/CODE] </pre> </PRE>\n{$}a & b <c>"_s,
         u"<PRE>[/code] [/CODE] &lt;/pre&gt; &lt;/PRE&gt;\r\na &amp; b &lt;c&gt;</PRE>"_s,
         u"[code]\r\n[\u200B/code] [\u200B/CODE] </pre> </PRE>\r\na & b <c>\r\n[/code]"_s,
         u"<pre>[/code] [/CODE] &lt;/pre&gt; &lt;/PRE&gt;\r\na &amp; b &lt;c&gt;</pre>"_s,
         u"{code|[/code] [/CODE] </pre> </PRE>\na & b <c>}"_s, u"{code|[\u200B/code] [\u200B/CODE] </pre> </PRE>\na & b <c>}"_s},
        {"code block with empty first and last lines", u"x\n{$}\n{$}mid\n{$}\ny"_s,
         u"x<br>\r\n<PRE>\r\n\r\nmid\r\n\r\n</PRE>\r\ny"_s,
         u"x\r\n[code]\r\n\r\nmid\r\n\r\n[/code]\r\ny"_s,
         u"x<pre>\r\n\r\nmid\r\n\r\n</pre><div>y</div>"_s,
         u"x{code|\nmid\n}y"_s, QString()},
        {"code block keeps no formatting", u"{$}[b]bold ⟨http://a.example/⟩link⟨⟩[b]"_s,
         u"<PRE>bold link</PRE>"_s,
         u"[code]\r\nbold link\r\n[/code]"_s,
         u"<pre>bold link</pre>"_s,
         u"{code|bold link}"_s, QString()},
        {"quote", u"a\n{>}q1\n{>}q2\nb"_s,
         u"a<br>\r\n<BLOCKQUOTE>q1<br>\r\nq2<br>\r\n</BLOCKQUOTE>b"_s,
         u"a\r\n[quote]\r\nq1\r\nq2\r\n[/quote]\r\nb"_s,
         u"a<blockquote>q1<br>\r\nq2</blockquote><div>b</div>"_s,
         u"a{quote |q1q2}b"_s, QString()},
        {"quote with an author", u"{>@Ann}hello\nafter"_s,
         u"<BLOCKQUOTE><CITE>Ann wrote:</CITE><br>\r\nhello<br>\r\n</BLOCKQUOTE>after"_s,
         u"[quote=\"Ann\"]\r\nhello\r\n[/quote]\r\nafter"_s,
         u"<blockquote><cite>Ann wrote:</cite><br>\r\nhello</blockquote><div>after</div>"_s,
         u"{quote Ann|hello}after"_s, QString()},
        {"nested quotes", u"{>@Ann}outer\n{>>@Bob}inner\n{>@Ann}outer again"_s,
         u"<BLOCKQUOTE><CITE>Ann wrote:</CITE><br>\r\nouter<br>\r\n<BLOCKQUOTE><CITE>Bob wrote:</CITE><br>\r\ninner<br>\r\n</BLOCKQUOTE>outer again</BLOCKQUOTE>"_s,
         u"[quote=\"Ann\"]\r\nouter\r\n[quote=\"Bob\"]\r\ninner\r\n[/quote]\r\nouter again\r\n[/quote]"_s,
         u"<blockquote><cite>Ann wrote:</cite><br>\r\nouter<blockquote><cite>Bob wrote:</cite><br>\r\ninner</blockquote><div>outer again</div></blockquote>"_s,
         u"{quote Ann|outer{quote Bob|inner}outeragain}"_s, QString()},
        {"a deeper quote first", u"{>>@Bob}inner\n{>}outer"_s,
         u"<BLOCKQUOTE><BLOCKQUOTE><CITE>Bob wrote:</CITE><br>\r\ninner<br>\r\n</BLOCKQUOTE>outer</BLOCKQUOTE>"_s,
         u"[quote]\r\n[quote=\"Bob\"]\r\ninner\r\n[/quote]\r\nouter\r\n[/quote]"_s,
         u"<blockquote><blockquote><cite>Bob wrote:</cite><br>\r\ninner</blockquote><div>outer</div></blockquote>"_s,
         u"{quote |{quote Bob|inner}outer}"_s, QString()},
        {"two quotes by different authors", u"{>@Ann}a\n{>@Bob}b"_s,
         u"<BLOCKQUOTE><CITE>Ann wrote:</CITE><br>\r\na<br>\r\n</BLOCKQUOTE><BLOCKQUOTE><CITE>Bob wrote:</CITE><br>\r\nb</BLOCKQUOTE>"_s,
         u"[quote=\"Ann\"]\r\na\r\n[/quote]\r\n[quote=\"Bob\"]\r\nb\r\n[/quote]"_s,
         u"<blockquote><cite>Ann wrote:</cite><br>\r\na</blockquote><blockquote><cite>Bob wrote:</cite><br>\r\nb</blockquote>"_s,
         u"{quote Ann|a}{quote Bob|b}"_s, QString()},
        {"author holding a quote mark and brackets", u"{>@A \"B\" [c]}text"_s,
         u"<BLOCKQUOTE><CITE>A \"B\" [c] wrote:</CITE><br>\r\ntext</BLOCKQUOTE>"_s,
         u"[quote]\r\n[b]A \"B\" [[b][/b]c] wrote:[/b]\r\ntext\r\n[/quote]"_s,
         u"<blockquote><cite>A &quot;B&quot; [c] wrote:</cite><br>\r\ntext</blockquote>"_s,
         u"{quote A \"B\" [c]|text}"_s, u"{quote |A\"B\"[c]wrote:text}"_s},
        {"author holding a backslash", u"{>@back\\slash}text"_s,
         u"<BLOCKQUOTE><CITE>back\\slash wrote:</CITE><br>\r\ntext</BLOCKQUOTE>"_s,
         u"[quote]\r\n[b]back\\slash wrote:[/b]\r\ntext\r\n[/quote]"_s,
         u"<blockquote><cite>back\\slash wrote:</cite><br>\r\ntext</blockquote>"_s,
         u"{quote back\\slash|text}"_s, u"{quote |back\\slashwrote:text}"_s},
        {"quote ending in an empty line", u"{>}a\n{>}\nb"_s,
         u"<BLOCKQUOTE>a<br>\r\n<br>\r\n</BLOCKQUOTE>b"_s,
         u"[quote]\r\na\r\n\r\n[/quote]\r\nb"_s,
         u"<blockquote>a<br>\r\n<br></blockquote><div>b</div>"_s,
         u"{quote |a}b"_s, QString()},
        {"numbered list", u"{#}one\n{#}two\n{#}three"_s,
         u"<OL>\r\n<LI>one</LI>\r\n<LI>two</LI>\r\n<LI>three</LI>\r\n</OL>\r\n"_s,
         u"[list=1]\r\n[*]one\r\n[*]two\r\n[*]three\r\n[/list]"_s,
         u"<ol><li>one</li><li>two</li><li>three</li></ol>"_s,
         u"{ol|{li|one}{li|two}{li|three}}"_s, QString()},
        {"numbered after bullets", u"{*}a\n{#}one\n{#}two\n{*}b"_s,
         u"<UL>\r\n<LI>a</LI>\r\n</UL>\r\n<OL>\r\n<LI>one</LI>\r\n<LI>two</LI>\r\n</OL>\r\n<UL>\r\n<LI>b</LI>\r\n</UL>\r\n"_s,
         u"[list]\r\n[*]a\r\n[/list]\r\n[list=1]\r\n[*]one\r\n[*]two\r\n[/list]\r\n[list]\r\n[*]b\r\n[/list]"_s,
         u"<ul><li>a</li></ul><ol><li>one</li><li>two</li></ol><ul><li>b</li></ul>"_s,
         u"{ul|{li|a}}{ol|{li|one}{li|two}}{ul|{li|b}}"_s, QString()},
        {"numbered list between lines", u"x\n{#}one\ny"_s,
         u"x<br>\r\n<OL>\r\n<LI>one</LI>\r\n</OL>\r\ny"_s,
         u"x\r\n[list=1]\r\n[*]one\r\n[/list]\r\ny"_s,
         u"x<ol><li>one</li></ol><div>y</div>"_s,
         u"x{ol|{li|one}}y"_s, QString()},
        {"quote holding a list", u"{>@Ann}intro\n{>*@Ann}a\n{>*@Ann}b\n{>#@Ann}one\nafter"_s,
         u"<BLOCKQUOTE><CITE>Ann wrote:</CITE><br>\r\nintro<br>\r\n<UL>\r\n<LI>a</LI>\r\n<LI>b</LI>\r\n</UL>\r\n<OL>\r\n<LI>one</LI>\r\n</OL>\r\n</BLOCKQUOTE>after"_s,
         u"[quote=\"Ann\"]\r\nintro\r\n[list]\r\n[*]a\r\n[*]b\r\n[/list]\r\n[list=1]\r\n[*]one\r\n[/list]\r\n[/quote]\r\nafter"_s,
         u"<blockquote><cite>Ann wrote:</cite><br>\r\nintro<ul><li>a</li><li>b</li></ul><ol><li>one</li></ol></blockquote><div>after</div>"_s,
         u"{quote Ann|intro{ul|{li|a}{li|b}}{ol|{li|one}}}after"_s, QString()},
        {"list item holding code and a link", u"{#}run [k]make[k] then ⟨http://a.example/⟩read⟨⟩\n{#}[b]bold [k]code[k][b]"_s,
         u"<OL>\r\n<LI>run <CODE>make</CODE> then <A HREF=\"http://a.example/\">read</A></LI>\r\n<LI><B>bold <CODE>code</CODE></B></LI>\r\n</OL>\r\n"_s,
         u"[list=1]\r\n[*]run [code]make[/code] then [url=http://a.example/]read[/url]\r\n[*][b]bold [/b][code]code[/code]\r\n[/list]"_s,
         u"<ol><li>run <code>make</code> then <a href=\"http://a.example/\">read</a></li><li><strong>bold <code>code</code></strong></li></ol>"_s,
         u"{ol|{li|run{code|make}then{a http://a.example/|read}}{li|bold{code|code}}}"_s, QString()},
        {"list item that is a code line", u"{*$}code item\n{*}plain item"_s,
         u"<UL>\r\n<LI><CODE>code item</CODE></LI>\r\n</UL>\r\n<UL>\r\n<LI>plain item</LI>\r\n</UL>\r\n"_s,
         u"[list]\r\n[*][code]code item[/code]\r\n[/list]\r\n[list]\r\n[*]plain item\r\n[/list]"_s,
         u"<ul><li><code>code item</code></li></ul><ul><li>plain item</li></ul>"_s,
         u"{ul|{li|{code|code item}}}{ul|{li|plainitem}}"_s, QString()},
        {"code block in a quote", u"{>}see\n{>$}x = 1\n{>}done"_s,
         u"<BLOCKQUOTE>see<br>\r\n<PRE>x = 1</PRE>\r\ndone</BLOCKQUOTE>"_s,
         u"[quote]\r\nsee\r\n[code]\r\nx = 1\r\n[/code]\r\ndone\r\n[/quote]"_s,
         u"<blockquote>see<pre>x = 1</pre><div>done</div></blockquote>"_s,
         u"{quote |see{code|x = 1}done}"_s, QString()},
        {"everything", u"[b][t]Name[t][b]\n{>@Ann}said ⟨http://a.example/⟩this⟨⟩\n{$}code()\n{#}one\n{*}[i]b[i]"_s,
         u"<B><FONT color=\"#0033FF\">Name</B></FONT><br>\r\n<BLOCKQUOTE><CITE>Ann wrote:</CITE><br>\r\nsaid <A HREF=\"http://a.example/\">this</A><br>\r\n</BLOCKQUOTE><PRE>code()</PRE>\r\n<OL>\r\n<LI>one</LI>\r\n</OL>\r\n<I><UL>\r\n<LI>b</I></LI>\r\n</UL>\r\n"_s,
         u"[b][color=#0033FF]Name[/color][/b]\r\n[quote=\"Ann\"]\r\nsaid [url=http://a.example/]this[/url]\r\n[/quote]\r\n[code]\r\ncode()\r\n[/code]\r\n[list=1]\r\n[*]one\r\n[/list]\r\n[list]\r\n[*][i]b[/i]\r\n[/list]"_s,
         u"<strong><span style=\"color:#0033FF\">Name</span></strong><blockquote><cite>Ann wrote:</cite><br>\r\nsaid <a href=\"http://a.example/\">this</a></blockquote><pre>code()</pre><ol><li>one</li></ol><ul><li><em>b</em></li></ul>"_s,
         u"Name{quote Ann|said{a http://a.example/|this}}{code|code()}{ol|{li|one}}{ul|{li|b}}"_s, QString()},
        {"mail link showing its address", u"⟨mailto:me@a.example⟩me@a.example⟨⟩"_s,
         u"<A HREF=\"mailto:me@a.example\">me@a.example</A>"_s,
         u"[email]me@a.example[/email]"_s,
         u"<a href=\"mailto:me@a.example\">me@a.example</a>"_s,
         u"{a mailto:me@a.example|me@a.example}"_s, QString()},
        {"bold across a quote's edges", u"[b]x\n{>}y\nz[b]"_s,
         u"<B>x<br>\r\n</B><BLOCKQUOTE><B>y<br>\r\n</B></BLOCKQUOTE><B>z</B>"_s,
         u"[b]x[/b]\r\n[quote]\r\n[b]y[/b]\r\n[/quote]\r\n[b]z[/b]"_s,
         u"<strong>x</strong><blockquote><strong>y</strong></blockquote><div><strong>z</strong></div>"_s,
         u"x{quote |y}z"_s, QString()},
    };
    return list;
}

void TestTagWriters::elements_data()
{
    // Only the exact-output columns are added; the display fields are used by
    // elementsOnRenderers() alone.
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("bbcode");
    QTest::addColumn<QString>("html");
    for (const Case &c : cases())
        QTest::newRow(c.name) << c.document << c.original << c.bbcode << c.html;
}

void TestTagWriters::elements()
{
    QFETCH(QString, document);
    // A fresh document for each row, so no format or block leaks between cases.
    QTextDocument doc;
    build(&doc, document);
    // QTEST compares the result with the row's column of that name.
    QTEST(MarkupConverter::convert(doc, Title, MarkupFormat::Original), "original");
    QTEST(MarkupConverter::convert(doc, Title, MarkupFormat::BBCode), "bbcode");
    QTEST(MarkupConverter::convert(doc, Title, MarkupFormat::Html), "html");
}

// The three markups as forums show them: Parse::BBCode for BBCode, html5lib
// (the browsers' parser) for HTML and the original tags. One batch for all
// cases: each renderer starts once.
void TestTagWriters::elementsOnRenderers()
{
    // bbcode holds one string per case. others holds the HTML and the original tags for each case,
    // interleaved. So case i's HTML view is views[2i], its original-tags view is views[2i + 1],
    // and its BBCode view is views[2N + i], where N is the number of cases.
    QStringList bbcode, others;
    for (const Case &c : cases()) {
        QTextDocument doc;
        build(&doc, c.document);
        bbcode << MarkupConverter::convert(doc, Title, MarkupFormat::BBCode);
        others << MarkupConverter::convert(doc, Title, MarkupFormat::Html)
               << MarkupConverter::convert(doc, Title, MarkupFormat::Original);
    }
    QString skip;
    // BBCode is rendered to HTML first, so that all HTML, rendered or written, goes through
    // html5lib in a single call.
    const QStringList bbHtml = renderBBCode(bbcode, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    const QStringList views = shown(others + bbHtml, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    // One view is expected for each input: two per case from others, one per case from bbHtml.
    QCOMPARE(views.size(), 3 * cases().size());
    for (qsizetype i = 0; i < cases().size(); ++i) {
        const Case &c = cases()[i];
        // isNull, not isEmpty, selects the fallback, so a case that expects an empty BBCode view
        // would need an empty non-null string.
        const QString bbDisplay = c.bbDisplay.isNull() ? c.display : c.bbDisplay;
        // The message carries all three views, so a single failure shows every format at once.
        const QString context = QLatin1String(c.name) + u": HTML "_s + views[2 * i] + u", original tags "_s
                                + views[2 * i + 1] + u", BBCode "_s + views[2 * cases().size() + i];
        QVERIFY2(views[2 * i] == c.display && views[2 * i + 1] == c.display
                     && views[2 * cases().size() + i] == bbDisplay,
                 qPrintable(context));
    }
}

void TestTagWriters::unsafeAddressesAreNeverLinks_data()
{
    QTest::addColumn<QString>("address");
    // If the mark is missing from the output, the address was not written anywhere, not even as
    // text.
    QTest::addColumn<QString>("mark"); // a part of the address no output may hold
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << u"alert"_s;
    QTest::newRow("javascript in capitals") << u"JaVaScRiPt:alert(1)"_s << u"alert"_s;
    // Leading white space and a tab inside the scheme must not let the address through.
    QTest::newRow("javascript after a space") << u" javascript:alert(1)"_s << u"alert"_s;
    QTest::newRow("javascript split by a tab") << u"java\tscript:alert(1)"_s << u"alert"_s;
    QTest::newRow("data") << u"data:text/html;base64,PHNjcmlwdD4="_s << u"base64"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s << u"passwd"_s;
    QTest::newRow("vbscript") << u"vbscript:msgbox"_s << u"msgbox"_s;
    // Addresses with an accepted scheme but containing a line end or a space must also drop their
    // link.
    QTest::newRow("http with a line end") << u"http://a.example/\nx"_s << u"a.example"_s;
    QTest::newRow("http with a space") << u"http://a.example/ x"_s << u"a.example"_s;
    QTest::newRow("scheme only") << u"https://"_s << u"https"_s;
}

// A document whose anchor has another scheme (as a pasted page or an RTF
// file could give it) converts to its text alone in every format.
void TestTagWriters::unsafeAddressesAreNeverLinks()
{
    QFETCH(QString, address);
    QTextDocument doc;
    // Built with a cursor rather than build(), so the anchor carries an anchor flag, an href and
    // underline directly, as an imported format would.
    QTextCursor cursor(&doc);
    cursor.insertText(u"before "_s);
    QTextCharFormat anchor;
    anchor.setAnchor(true);
    anchor.setAnchorHref(address);
    anchor.setFontUnderline(true);
    cursor.insertText(u"click"_s, anchor);
    // Reusing the anchor format with code added makes "code" a code run inside the same anchor.
    TextFormat::setCode(anchor, true);
    cursor.insertText(u"code"_s, anchor);
    // The default format ends the anchor before " after".
    cursor.insertText(u" after"_s, QTextCharFormat());
    QFETCH(QString, mark);
    // Every format must keep the link text and drop the address.
    for (MarkupFormat format : MarkupFormats::all()) {
        const QString markup = MarkupConverter::convert(doc, Title, format);
        QVERIFY2(markup.contains(u"click"_s) && !markup.contains(mark), qPrintable(markup));
    }
    // The exact outputs show that the underline is dropped too, and that the code run keeps its
    // code tags without a link.
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::Original), u"before click<CODE>code</CODE> after"_s);
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::BBCode), u"before click[code]code[/code] after"_s);
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::Html), u"before click<code>code</code> after"_s);
}

// Random posts of every element, full of the characters markups read as
// syntax: every renderer shows each character of the text, in order, and
// links only to the post's own addresses.
void TestTagWriters::randomPostsShowTheirText()
{
    // The fixed seed makes the same 400 posts every run, so a failure can be reproduced.
    QRandomGenerator random(24);
    // Holds the characters the three markups treat as syntax, letters that spell tag names, and
    // several kinds of space and direction characters. It has no "{" or "}", so removing brace
    // markers later cannot eat post text.
    const QString alphabet = u"aZ1 <>&\"'[]/=*#`\\;:%bcodeurlquotelist\u00A0\u3000\u202E\t"_s;
    // Odd posts leave out what the original tags read as markup in text.
    QString plain = alphabet;
    plain.remove(u'<').remove(u'&');
    // Addresses holding characters that must be encoded. The last one holds "]x[/url]", which
    // could close a BBCode url tag early.
    const QStringList addresses{u"http://a.example/"_s, u"https://b.example/x?a=1&b=[2]\"<3>"_s,
                                u"mailto:me@c.example"_s, u"http://d.example/]x[/url]"_s};
    QList<QTextDocument *> docs;
    QStringList texts, bbcode, html, original;
    QList<bool> typedMarkup;
    // Even-numbered posts draw from the full alphabet, odd-numbered ones from plain.
    for (int n = 0; n < 400; ++n) {
        QString notation;
        // Between 1 and 6 paragraphs, since the upper bound is exclusive.
        const int paragraphs = random.bounded(1, 7);
        for (int p = 0; p < paragraphs; ++p) {
            if (p > 0)
                notation += u'\n';
            QString kind;
            // In 40 of 100 paragraphs the quote depth is 1 or 2.
            kind += QString(random.bounded(100) < 40 ? random.bounded(1, 3) : 0, u'>');
            const int k = random.bounded(100);
            // Of 100 draws: 20 bullet, 20 numbered, 15 code line, 45 plain.
            kind += k < 20 ? u"*"_s : k < 40 ? u"#"_s : k < 55 ? u"$"_s : QString();
            // Only quoted paragraphs get an author, and 40 of 100 of those do.
            if (kind.startsWith(u'>') && random.bounded(100) < 40)
                kind += u"@Ann"_s;
            if (!kind.isEmpty())
                notation += u'{' + kind + u'}';
            const int length = random.bounded(0, 14);
            for (int i = 0; i < length; ++i) {
                // Of 100 draws: 6 give a style marker, 3 a link start, 2 a link end, and 89 a
                // character.
                const int r = random.bounded(100);
                if (r < 6)
                    notation += QStringView(u"[b][i][t][k]").mid(random.bounded(4) * 3, 3);
                else if (r < 9)
                    notation += u'\u27E8' + addresses[random.bounded(addresses.size())] + u'\u27E9';
                else if (r < 11)
                    notation += u"\u27E8\u27E9"_s;
                else
                    notation += (n % 2 ? plain : alphabet)[random.bounded((n % 2 ? plain : alphabet).size())];
            }
        }
        // Parented to the test object, which owns and deletes the documents.
        auto *doc = new QTextDocument(this);
        build(doc, notation);
        docs.append(doc);
        // The squeezed plain text of the post. Each view must equal it once markers and white
        // space are removed.
        texts << squeezed(doc->toPlainText());
        // The original tags copy typed text unescaped, so a typed "<" or "&"
        // outside code may read as markup there, as it always has.
        bool typed = false;
        // Only non-code text is checked, since code is escaped in every format.
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (TextFormat::isCodeBlock(block.blockFormat()))
                continue;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                typed = typed || (!TextFormat::isCode(fragment.charFormat())
                                  && (fragment.text().contains(u'<') || fragment.text().contains(u'&')));
            }
        }
        typedMarkup << typed;
        bbcode << MarkupConverter::convert(*doc, Title, MarkupFormat::BBCode);
        html << MarkupConverter::convert(*doc, Title, MarkupFormat::Html);
        original << MarkupConverter::convert(*doc, Title, MarkupFormat::Original);
    }
    QString skip;
    const QStringList bbHtml = renderBBCode(bbcode, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    const QStringList views = shown(html + original + bbHtml, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    // The views are laid out as all HTML views, then all original-tags views, then all BBCode
    // views, each block in post order.
    QCOMPARE(views.size(), 3 * texts.size());
    // Matches every opener of the view notation, such as "{a HREF|", "{quote AUTHOR|" or "{code|",
    // and every "}". Removing these leaves only the shown text, with quote authors left out, just
    // as the document's plain text leaves them out.
    static const QRegularExpression markers(u"\\{(a [^|]*|quote [^|]*|code|ul|ol|li)\\||\\}"_s);
    // Captures each link's href, to check it against the post's own addresses.
    static const QRegularExpression links(u"\\{a ([^|]*)\\|"_s);
    QStringList encoded;
    for (const QString &address : addresses) {
        QString e = address;
        // e.replace changes e itself, and C++17 evaluates the left operand of << first. So each
        // address adds two allowed forms: one with quote marks and angle brackets percent-encoded,
        // and a copy with "[" and "]" encoded as well.
        encoded << e.replace(u"\""_s, u"%22"_s).replace(u"<"_s, u"%3C"_s).replace(u">"_s, u"%3E"_s)
                << QString(e).replace(u"["_s, u"%5B"_s).replace(u"]"_s, u"%5D"_s);
    }
    const char *names[] = {"HTML", "original tags", "BBCode"};
    for (qsizetype n = 0; n < views.size(); ++n) {
        // post is the post's index within its block, and n / texts.size() picks the format name.
        const qsizetype post = n % texts.size();
        const QStringList &markups = n < texts.size() ? html : n < 2 * texts.size() ? original : bbcode;
        QString view = views[n];
        // Every link in every view must point to an allowed encoding of one of the four addresses;
        // any other href fails the test.
        for (auto it = links.globalMatch(view); it.hasNext();) {
            const QString href = it.next().captured(1);
            if (!encoded.contains(href))
                QFAIL(qPrintable(u"a link to "_s + href + u" in "_s + QLatin1String(names[n / texts.size()]) + u'\n'
                                 + markups[post]));
        }
        // Typed "<" or "&" may turn into markup in the original tags, so only the link check
        // applies to those posts.
        if (&markups == &original && typedMarkup[post])
            continue;
        // Squeezing after removing the markers also drops white space inside code, to match texts,
        // which were squeezed the same way.
        view = squeezed(view.remove(markers));
        // The zero-width space that keeps a typed [/code] in BBCode code.
        if (&markups == &bbcode)
            view.remove(QChar(0x200B));
        // The message shows the view, the expected text, the markup and the raw rendered view, to
        // locate where they diverge.
        if (view != texts[post])
            QFAIL(qPrintable(QLatin1String(names[n / texts.size()]) + u" shows\n"_s + view + u"\nof\n"_s + texts[post]
                             + u"\nmarkup:\n"_s + markups[post] + u"\nrendered:\n"_s + views[n]));
    }
}

// A file may claim any quote depth: the markup nests a bounded number of
// quotes, and every item and code line still stands in its block.
void TestTagWriters::deepQuotesAreBounded()
{
    QTextDocument doc;
    // Two numbered items followed by two code lines, so the quoting wraps both a list and a code
    // block.
    build(&doc, u"{#}a\n{#}b\n{$}c\n{$}d"_s);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Even blocks get 1,000,000 and odd blocks 2,000,000,000, both far beyond any cap, and
        // different between neighbouring blocks.
        TextFormat::setQuote(format, block.blockNumber() % 2 ? 2'000'000'000 : 1'000'000);
        QTextCursor(block).setBlockFormat(format);
    }
    // However large the depth, exactly MaxQuoteDepth quotes are opened, and no author is written.
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::BBCode).count(u"[quote]"_s), TagMarkup::MaxQuoteDepth);
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::Html).count(u"<blockquote>"_s), TagMarkup::MaxQuoteDepth);
    const QString original = MarkupConverter::convert(doc, Title, MarkupFormat::Original);
    QCOMPARE(original.count(u"<BLOCKQUOTE>"_s), TagMarkup::MaxQuoteDepth);
    // Both items are still written as list items inside the capped quotes.
    QCOMPARE(original.count(u"<LI>"_s), 2);
    // Both code lines are still written together in one PRE, joined by "\r\n".
    QVERIFY(original.contains(u"<PRE>c\r\nd</PRE>"_s));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TestTagWriters)
#include "tst_tagwriters.moc"
