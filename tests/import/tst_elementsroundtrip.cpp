/*
 * Checks that posts survive being written to each markup format and read back. Each row describes
 * a post in a compact text form, and parse turns it into a PostModel::Post. write builds a
 * QTextDocument from a post and converts it to a format, and read parses markup of that format
 * back into a Post. writeReadWrite requires the read-back post to describe as the original, and a
 * second writing to repeat the first byte for byte.
 */
#include "markupconverter.h"
#include "markupformat.h"
#include "markupreader.h"
#include "postmodel.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace PostModel;

namespace {

// The same colour is given to building, converting and reading, so title runs are recognised at
// every step.
constexpr quint32 TitleColour = 0x00FF3300; // #0033FF

// The inverse of describe(): one line per paragraph, ">"s and "[author] ",
// "| ", "* " or "# ", then text with {flags@address|run} stretches.
Post parse(const QString &described)
{
    Post post;
    // Every line, an empty one too, becomes one paragraph.
    for (const QString &line : described.split(u'\n')) {
        Paragraph p;
        qsizetype i = 0;
        // Each leading '>' adds one quote level, so ">>" gives depth 2.
        while (i < line.size() && line[i] == u'>') {
            ++p.quote;
            ++i;
        }
        if (p.quote > 0) {
            // The author is the text between '[' and the first ']': for ">[Ann] she said" the
            // author is "Ann", i lands on the space at 6, and the text starts at 7.
            if (i < line.size() && line[i] == u'[') {
                const qsizetype close = line.indexOf(u']', i);
                p.author = line.mid(i + 1, close - i - 1);
                i = close + 1;
            }
            // Skipped without a check, so a quote line needs one character after its '>'s or its
            // author.
            ++i; // the space
        }
        // Code is checked before the list markers, so a line that is both must write "| " first.
        if (line.mid(i).startsWith(u"| ")) {
            p.code = true;
            i += 2;
        }
        if (line.mid(i).startsWith(u"* ") || line.mid(i).startsWith(u"# ")) {
            p.bullet = true;
            p.numbered = line[i] == u'#';
            i += 2;
        }
        // links stays empty until the first linked run. Then it is padded with default entries up
        // to the text so far, and from there on gets one entry per character, keeping it as long
        // as flags.
        bool linked = false;
        while (i < line.size()) {
            quint8 flags = 0;
            QString link;
            QString run;
            if (line[i] == u'{') {
                // The head ends at the first '|' and the run at the next '}', so neither the
                // address nor the text may hold those characters.
                const qsizetype bar = line.indexOf(u'|', i);
                const qsizetype close = line.indexOf(u'}', bar);
                QString head = line.mid(i + 1, bar - i - 1);
                const qsizetype at = head.indexOf(u'@');
                if (at >= 0) {
                    link = head.mid(at + 1);
                    head.truncate(at);
                }
                for (QChar c : head)
                    flags |= c == u'b' ? Bold : c == u'i' ? Italic : c == u't' ? quint8(Title | Bold) : c == u'c' ? Code : 0;
                run = line.mid(bar + 1, close - bar - 1);
                i = close + 1;
            } else {
                // Plain text runs up to the next '{' or to the end of the line.
                const qsizetype open = line.indexOf(u'{', i);
                const qsizetype end = open < 0 ? line.size() : open;
                run = line.mid(i, end - i);
                i = end;
            }
            // Every run in a code block carries Code, so code lines need no {c|...}.
            if (p.code)
                flags |= Code;
            if (!link.isEmpty() && !linked) {
                p.links.resize(size_t(p.text.size()));
                linked = true;
            }
            p.text += run;
            // One flag entry per UTF-16 unit of the run.
            p.flags.insert(p.flags.end(), size_t(run.size()), flags);
            if (linked)
                p.links.insert(p.links.end(), size_t(run.size()), link);
        }
        post << p;
    }
    return post;
}

// Builds the document with TitleColour and converts it, with the same colour given to the
// converter as a double.
QString write(const Post &post, MarkupFormat format)
{
    QTextDocument document;
    build(post, TitleColour, &document);
    return MarkupConverter::convert(document, double(TitleColour), format);
}

// The reader's result is not checked; a failed read shows up as a description that differs.
Post read(const QString &markup, MarkupFormat format)
{
    QTextDocument document;
    MarkupReader::read(markup, format, double(TitleColour), &document);
    return fromDocument(document, TitleColour);
}

} // namespace

class TestElementsRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void writeReadWrite_data();
    void writeReadWrite();
};

void TestElementsRoundTrip::writeReadWrite_data()
{
    QTest::addColumn<QString>("post");
    // Rows cover each element alone, elements combined and nested, and text that holds the
    // formats' own syntax, such as code containing every format's delimiters.
    const QList<std::pair<const char *, QString>> posts = {
        {"link", u"see {@https://example.com/a|the page} now"_s},
        {"link is its address", u"{@https://example.com/|https://example.com/}"_s},
        {"mailto", u"{@mailto:ann@example.com|write}"_s},
        {"address with syntax", u"{@https://example.com/a_(b)?q=1&r=x*~|odd} end"_s},
        {"bold link in bold", u"{b|bold-}{b@https://x.org/a_b|link}{b|-more}"_s},
        {"title link", u"{t@https://x.org/|Title}"_s},
        {"quote", u"> quoted\n> lines\nafter"_s},
        {"quote with author", u">[Ann] she said\n>[Ann] more\nreply"_s},
        {"two authors", u">[Ann] one\n>[Bob] two"_s},
        {"nested quote", u"> outer\n>> inner\n> outer again"_s},
        {"code block", u"before\n| int x = 1;\n|   return *p[0];\nafter"_s},
        {"code with every sign", u"| [/code] </pre> ``` ~~~ <b> [b] **x** _y_ &amp; \\n\n|\tindented"_s},
        {"inline code", u"use {c|a[b]*c*} here"_s},
        {"inline code with backticks", u"a {c|`x``} b"_s},
        {"numbered", u"# one\n# two\n# three"_s},
        {"numbered then bullets", u"# one\n# two\n* a\n* b"_s},
        {"bold in numbered", u"# {b|one} x\n# {i|two}"_s},
        {"title in quote", u"> {t|Title}\n> text"_s},
        {"code in quote", u"> | code line\n> | second"_s},
        {"list in quote", u"> * a\n> * b"_s},
        {"everything", u"{t|Post}\n{@https://example.com/|link} and {c|code}\n>[Ann] quoted {b|bold}\n| x < y\n# one\n# two\n* bullet\nend"_s},
    };
    for (const auto &[name, post] : posts)
        QTest::newRow(name) << post;
}

// Every format writes what it reads back to the same bytes, and all but
// Markdown (which has no colour) keep the whole post.
void TestElementsRoundTrip::writeReadWrite()
{
    QFETCH(QString, post);
    const Post original = parse(post);
    // Each format starts again from the same original post, so one format's losses never reach
    // another's check.
    for (MarkupFormat format : {MarkupFormat::Original, MarkupFormat::BBCode, MarkupFormat::Markdown, MarkupFormat::Html}) {
        const QString markup = write(original, format);
        const Post back = read(markup, format);
        const QString again = write(back, format);
        QString expected = describe(original);
        // Markdown loses the title colour, so a head such as "{bt" is expected as "{b"; any b and
        // i before the t are kept.
        if (format == MarkupFormat::Markdown)
            expected.replace(QRegularExpression(u"\\{(b?i?)t"_s), u"{\\1"_s);
        const QString got = describe(back);
        // Both markups are printed before the comparisons, because QCOMPARE stops the test at its
        // first mismatch.
        if (got != expected || again != markup)
            qWarning().noquote() << MarkupFormats::name(format) << "\nmarkup:\n" << markup << "\nagain:\n" << again;
        QCOMPARE(got, expected);
        QCOMPARE(again, markup);
    }
}

QTEST_MAIN(TestElementsRoundTrip)
#include "tst_elementsroundtrip.moc"
