#include "documentbuilder.h"
#include "markupconverter.h"
#include "markupformat.h"
#include "markupreader.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

constexpr double Title = MarkupConverter::DefaultTitleColour;

// A post in a compact notation, one paragraph a line:
//   line prefixes  {q} one quote level deeper   {a=NAME} the quote's author
//                  {*} bullet   {#} numbered   {code} a line of a code block
//   inline         [b] [i] [t] bold, italic, title colour on/off
//                  [c] inline code on/off   [l=ADDRESS] a link ... [/l]
void build(QTextDocument *doc, const QString &notation)
{
    DocumentBuilder builder(doc);
    DocumentBuilder::Style style;
    bool title = false;
    const QStringList lines = notation.split(u'\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QStringView line = lines[k];
        if (k > 0)
            builder.paragraph(style);
        TextFormat::Paragraph kind;
        for (bool more = true; more;) {
            more = false;
            if (line.startsWith(u"{q}"_s)) {
                ++kind.quote;
                line = line.mid(3);
                more = true;
            } else if (line.startsWith(u"{*}"_s) || line.startsWith(u"{#}"_s)) {
                kind.list = line[1] == u'*' ? TextFormat::ListKind::Bullet : TextFormat::ListKind::Numbered;
                line = line.mid(3);
                more = true;
            } else if (line.startsWith(u"{code}"_s)) {
                kind.code = true;
                line = line.mid(6);
                more = true;
            } else if (line.startsWith(u"{a="_s)) {
                const qsizetype end = line.indexOf(u'}');
                kind.author = line.mid(3, end - 3).toString();
                line = line.mid(end + 1);
                more = true;
            }
        }
        builder.setBlock(kind);
        QString run;
        const auto flush = [&] {
            if (!run.isEmpty())
                builder.text(run, style);
            run.clear();
        };
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QStringView rest = line.mid(i);
            if (rest.startsWith(u"[l="_s)) {
                flush();
                const qsizetype end = rest.indexOf(u']');
                style.link = rest.mid(3, end - 3).toString();
                i += end;
            } else if (rest.startsWith(u"[/l]"_s)) {
                flush();
                style.link.clear();
                i += 3;
            } else if (rest.size() >= 3 && rest[0] == u'[' && rest[2] == u']'
                       && QStringView(u"bitc").contains(rest[1])) {
                flush();
                switch (rest[1].unicode()) {
                case u'b': style.bold = !style.bold; break;
                case u'i': style.italic = !style.italic; break;
                case u't':
                    title = !title;
                    style.colour = title ? quint32(Title) : 0;
                    break;
                case u'c': style.code = !style.code; break;
                }
                i += 2;
            } else {
                run += line[i];
            }
        }
        flush();
    }
}

QString markdownOf(const QString &notation)
{
    QTextDocument doc;
    build(&doc, notation);
    return MarkupConverter::convert(doc, Title, MarkupFormat::Markdown);
}

// The renderers forums run, as Debian packages them.
struct Renderer {
    QString name;
    QStringList command;
    QString package;
};

QList<Renderer> renderers()
{
    const QString python = u"/usr/bin/python3"_s;
    return {
        {u"cmark"_s, {u"cmark"_s}, u"cmark"_s},
        {u"GitHub"_s,
         {u"cmark-gfm"_s, u"-e"_s, u"autolink"_s, u"-e"_s, u"strikethrough"_s, u"-e"_s, u"table"_s},
         u"cmark-gfm"_s},
        {u"markdown-it"_s,
         {python, u"-c"_s,
          u"import sys, markdown_it; sys.stdout.write(markdown_it.MarkdownIt('commonmark').render(sys.stdin.read()))"_s},
         u"python3-markdown-it"_s},
        {u"commonmark.py"_s,
         {python, u"-c"_s, u"import sys, commonmark; sys.stdout.write(commonmark.commonmark(sys.stdin.read()))"_s},
         u"python3-commonmark"_s},
    };
}

// Runs the renderer on `input`; empty with a reason to skip when it is missing.
QString render(const Renderer &renderer, const QString &input, QString *skip)
{
    const QString first = renderer.command.first();
    const QString program = first.startsWith(u'/') ? first : QStandardPaths::findExecutable(first);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        *skip = first + u" is not installed (Debian package "_s + renderer.package + u')';
        return {};
    }
    QProcess process;
    process.start(program, renderer.command.mid(1));
    if (!process.waitForStarted()) {
        *skip = first + u" does not start"_s;
        return {};
    }
    process.write(input.toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (process.exitCode() != 0) {
        *skip = renderer.package + u" is not usable: "_s + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The renderers differ in how they write the same thing: <br> or <br />,
// line ends between tags, how much of an address they percent-encode.
QString normalized(QString html)
{
    html.replace(u"<br>"_s, u"<br />"_s);
    html.replace(u">\n"_s, u">"_s);
    html.replace(u"\n<"_s, u"<"_s);
    static const QRegularExpression href(u"href=\"([^\"]*)\""_s);
    QString out;
    qsizetype at = 0;
    for (auto it = href.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(at, m.capturedStart() - at);
        const QString decoded = QUrl::fromPercentEncoding(m.captured(1).replace(u"&amp;"_s, u"&"_s).toUtf8());
        out += u"href=\""_s + decoded + u'"';
        at = m.capturedEnd();
    }
    out += QStringView(html).mid(at);
    return out;
}

} // namespace

class TestMarkdown : public QObject
{
    Q_OBJECT

private slots:
    void elements_data();
    void elements();
};

void TestMarkdown::elements_data()
{
    QTest::addColumn<QString>("post");
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html"); // as every renderer shows it, normalized

    QTest::newRow("link") << u"see [l=https://example.com/a]the page[/l] now"_s
                          << u"see [the page](https://example.com/a) now"_s
                          << u"<p>see <a href=\"https://example.com/a\">the page</a> now</p>"_s;

    QTest::newRow("autolink") << u"[l=https://example.com/a]https://example.com/a[/l]"_s
        << u"<https://example.com/a>"_s
        << u"<p><a href=\"https://example.com/a\">https://example.com/a</a></p>"_s;
    QTest::newRow("bold autolink") << u"x [b][l=https://example.com/a]https://example.com/a[/l][b] y"_s
        << u"x **<https://example.com/a>** y"_s
        << u"<p>x <strong><a href=\"https://example.com/a\">https://example.com/a</a></strong> y</p>"_s;
    QTest::newRow("autolink after a letter") << u"x[b][l=https://example.com/a]https://example.com/a[/l][b]y"_s
        << u"&#120;**<https://example.com/a>**&#121;"_s
        << u"<p>x<strong><a href=\"https://example.com/a\">https://example.com/a</a></strong>y</p>"_s;
    QTest::newRow("address with parentheses, brackets, spaces") << u"[l=http://x.org/w/A_(b)c)d(e<f>g\\h&amp;i\u00A0j\u3000k]t[/l]"_s
        << u"[t](http://x.org/w/A_(b)c\\)d\\(e\\<f\\>g\\\\h&amp;amp;i\u00a0j\u3000k)"_s
        << u"<p><a href=\"http://x.org/w/A_(b)c)d(e<f>g\\h&amp;i\u00a0j\u3000k\">t</a></p>"_s;
    QTest::newRow("address with an ampersand as text") << u"[l=http://x.org/?a=1&b=2]http://x.org/?a=1&b=2[/l]"_s
        << u"[http://x.org/?a=1&b=2](http://x.org/?a=1&b=2)"_s
        << u"<p><a href=\"http://x.org/?a=1&b=2\">http://x.org/?a=1&amp;b=2</a></p>"_s;
    QTest::newRow("link text with syntax") << u"[l=http://x.org]a]b[c *d* `e` <f> \\[/l]"_s
        << u"[a\\]b\\[c \\*d\\* \\`e\\` \\<f> \\\\](http://x.org)"_s
        << u"<p><a href=\"http://x.org\">a]b[c *d* `e` &lt;f&gt; \\</a></p>"_s;
    QTest::newRow("bold and italic inside and around a link") << u"[b]a [l=http://x.org]b [i]c[/l] d[i][b] e"_s
        << u"**a** [**b** ***c***](http://x.org) ***d*** e"_s
        << u"<p><strong>a</strong> <a href=\"http://x.org\"><strong>b</strong> <em><strong>c</strong></em></a> <em><strong>d</strong></em> e</p>"_s;
    QTest::newRow("emphasis at a link's edges against letters") << u"a[b][l=http://x.org](b)[/l][b]c"_s
        << u"a[**(b)**](http://x.org)c"_s
        << u"<p>a<a href=\"http://x.org\"><strong>(b)</strong></a>c</p>"_s;
    QTest::newRow("inline code") << u"run [c]ls -l[c] now"_s
        << u"run `ls -l` now"_s
        << u"<p>run <code>ls -l</code> now</p>"_s;
    QTest::newRow("inline code with backticks and spaces") << u"[c]`a``b`[c] [c] x [c] [c]  [c]"_s
        << u"``` `a``b` ``` `  x  ` `  `"_s
        << u"<p><code>`a``b`</code> <code> x </code> <code>  </code></p>"_s;
    QTest::newRow("inline code bold, next to bold code") << u"x[b][c]a[c][b][c]b[c] [i][c]c[c][i]d"_s
        << u"&#120;**`a`**`b` *`c`*&#100;"_s
        << u"<p>x<strong><code>a</code></strong><code>b</code> <em><code>c</code></em>d</p>"_s;
    QTest::newRow("inline code with markup inside") << u"[c]*a* [b](c) <d> &amp; \\[c]"_s
        << u"` *a*  `**`(c) <d> &amp; \\`**"_s
        << u"<p><code>*a* </code><strong><code>(c) &lt;d&gt; &amp;amp; \\</code></strong></p>"_s;
    QTest::newRow("code and link in one run") << u"[c][l=http://x.org]a[/l][c]"_s
        << u"`a`"_s
        << u"<p><code>a</code></p>"_s;
    QTest::newRow("typed URL before markup") << u"http://x.org[b]b[b] http://x.org[c]c[c] http://x.org[l=http://y.org]l[/l] www.x.org\\[ http://x.org "_s
        << u"http&#58;//x.org**b** http&#58;//x.org`c` http&#58;//x.org[l](http://y.org) www&#46;x.org\\\\\\[ http&#58;//x.org&#32;"_s
        << u"<p>http://x.org<strong>b</strong> http://x.org<code>c</code> http://x.org<a href=\"http://y.org\">l</a> www.x.org\\[ http://x.org </p>"_s;
    QTest::newRow("typed URL at the end of a line") << u"see http://x.org\nnext http://x.org \nlast"_s
        << u"see http://x.org  \r\nnext http&#58;//x.org&#32;\\\r\nlast"_s
        << u"<p>see http://x.org<br />next http://x.org <br />last</p>"_s;
    QTest::newRow("quote") << u"{q}quoted\n{q}two\nreply"_s
        << u"> quoted  \r\n> two\r\n\r\nreply"_s
        << u"<blockquote><p>quoted<br />two</p></blockquote><p>reply</p>"_s;
    QTest::newRow("quote with an author") << u"before\n{q}{a=Bob}quoted\n{q}{a=Bob}\n{q}{a=Bob}more\nreply"_s
        << u"before\r\n\r\n> **Bob wrote:**\r\n>\r\n> quoted\r\n>\r\n> more\r\n\r\nreply"_s
        << u"<p>before</p><blockquote><p><strong>Bob wrote:</strong></p><p>quoted</p><p>more</p></blockquote><p>reply</p>"_s;
    QTest::newRow("author with syntax") << u"{q}{a=*Al* [x]}hi"_s
        << u"> **\\*Al\\* \\[x] wrote:**\r\n>\r\n> hi"_s
        << u"<blockquote><p><strong>*Al* [x] wrote:</strong></p><p>hi</p></blockquote>"_s;
    QTest::newRow("nested quotes") << u"{q}{a=A}a\n{q}{q}{a=B}b\n{q}{a=A}c\nd"_s
        << u"> **A wrote:**\r\n>\r\n> a\r\n>\r\n> > **B wrote:**\r\n> >\r\n> > b\r\n>\r\n> c\r\n\r\nd"_s
        << u"<blockquote><p><strong>A wrote:</strong></p><p>a</p><blockquote><p><strong>B wrote:</strong></p><p>b</p></blockquote><p>c</p></blockquote><p>d</p>"_s;
    QTest::newRow("two quotes by two authors") << u"{q}{a=A}a\n{q}{a=B}b"_s
        << u"> **A wrote:**\r\n>\r\n> a\r\n\r\n> **B wrote:**\r\n>\r\n> b"_s
        << u"<blockquote><p><strong>A wrote:</strong></p><p>a</p></blockquote><blockquote><p><strong>B wrote:</strong></p><p>b</p></blockquote>"_s;
    QTest::newRow("numbered list") << u"{#}one\n{#}two\n{#}\n{#}four"_s
        << u"1. one\r\n2. two\r\n3.\r\n4. four"_s
        << u"<ol><li>one</li><li>two</li><li></li><li>four</li></ol>"_s;
    QTest::newRow("numbered list after a bullet list and another") << u"{*}a\n{#}b\n\n{#}c\ntext"_s
        << u"- a\r\n\r\n1. b\r\n\r\n1) c\r\n\r\ntext"_s
        << u"<ul><li>a</li></ul><ol><li>b</li></ol><ol><li>c</li></ol><p>text</p>"_s;
    QTest::newRow("code block") << u"before\n{code}int a = `b`;\n{code}  indented\n{code}\n{code}```\nafter"_s
        << u"before\r\n\r\n````\r\nint a = `b`;\r\n  indented\r\n\r\n```\r\n````\r\n\r\nafter"_s
        << u"<p>before</p><pre><code>int a = `b`;\n  indented\n\n```</code></pre><p>after</p>"_s;
    QTest::newRow("code block in a quote") << u"{q}x\n{q}{code}a  b\n{q}{code}\n{q}{code}> c"_s
        << u"> x\r\n>\r\n> ```\r\n> a  b\r\n>\r\n> > c\r\n> ```"_s
        << u"<blockquote><p>x</p><pre><code>a  b\n\n&gt; c</code></pre></blockquote>"_s;
    QTest::newRow("code block in a list item") << u"{#}one\n{#}{code}line 1\n{#}{code}  line 2\n{#}three"_s
        << u"1. one\r\n2. ```\r\n   line 1\r\n     line 2\r\n   ```\r\n3. three"_s
        << u"<ol><li>one</li><li><pre><code>line 1\n  line 2</code></pre></li><li>three</li></ol>"_s;
    QTest::newRow("list in a quote") << u"{q}intro\n{q}{*}a\n{q}{*}b\nout"_s
        << u"> intro\r\n>\r\n> - a\r\n> - b\r\n\r\nout"_s
        << u"<blockquote><p>intro</p><ul><li>a</li><li>b</li></ul></blockquote><p>out</p>"_s;
    QTest::newRow("code block with formatting") << u"{code}[b]bold[b] [i]it[i] [l=http://x.org]l[/l]"_s
        << u"```\r\nbold it l\r\n```"_s
        << u"<pre><code>bold it l</code></pre>"_s;
}

void TestMarkdown::elements()
{
    QFETCH(QString, post);
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    const QString written = markdownOf(post);
    QCOMPARE(written, markdown);
    for (const Renderer &renderer : renderers()) {
        QString skip;
        const QString shown = render(renderer, written, &skip);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        // GitHub links typed URLs by itself.
        static const QRegularExpression autolink(u"<a href=\"([^\"]*)\">\\1</a>"_s);
        if (normalized(shown) != html
            && (renderer.name != u"GitHub"_s
                || normalized(shown).replace(autolink, u"\\1"_s) != QString(html).replace(autolink, u"\\1"_s)))
            QFAIL(qPrintable(renderer.name + u" shows\n"_s + normalized(shown) + u"\ninstead of\n"_s + html
                             + u"\nfor\n"_s + written));
    }
}

QTEST_MAIN(TestMarkdown)
#include "tst_markdown.moc"
