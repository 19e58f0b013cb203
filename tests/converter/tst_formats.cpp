/*
 * Tests MarkupConverter's BBCode, Markdown, HTML and original-tag output in two ways: on
 * hand-written documents with exact expected text, and on thousands of random posts that are
 * written out and then read back. A Post is a list of Paragraphs that holds one style byte per
 * character. randomPost makes a post, build turns it into a QTextDocument, and the converter
 * writes markup. A strict reader (readBBCode, readCmarkHtml or readHtml) then turns the markup, or
 * a renderer's HTML for it, back into Posts or Blocks to compare with what was built. Outside
 * renderers run through ExternalTool::run, which fills a skip reason when the tool cannot be used,
 * so the test is skipped rather than failed. Every random generator has a fixed seed, so each run
 * sees the same posts.
 */
#include "docbuilder.h"
#include "externaltool.h"
#include "markdownwriter.h"
#include "markupconverter.h"
#include "markupformat.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

using namespace Qt::StringLiterals;

namespace {

// The title colour passed to every convert call in these tests.
constexpr double Title = MarkupConverter::DefaultTitleColour;

// Per character: what the markup has to carry.
enum : quint8 { Bold = 1, Italic = 2, TitleColour = 4 };

// One line of a post. styles holds one entry per QChar of text, so the two must grow together.
// Equality compares the bullet flag, the text and every style byte.
struct Paragraph {
    bool bullet = false;
    QString text;
    std::vector<quint8> styles;
    bool operator==(const Paragraph &o) const
    {
        return bullet == o.bullet && text == o.text && styles == o.styles;
    }
};
using Post = QList<Paragraph>;

// Renders a post for failure messages. "* " or "| " marks a bullet or plain line, and each styled
// character is followed by its bits in braces. For example, a bold italic a is written a{3}.
QString describe(const Post &post)
{
    QString out;
    for (const Paragraph &p : post) {
        out += p.bullet ? u"* "_s : u"| "_s;
        for (qsizetype i = 0; i < p.text.size(); ++i) {
            out += p.text[i];
            const quint8 s = p.styles[size_t(i)];
            if (s)
                out += u'{' + QString::number(s) + u'}';
        }
        out += u'\n';
    }
    return out;
}

// A random post of the shapes converters get wrong: runs of bold, italic and
// title text that overlap and meet inside words, bullets first and last,
// empty items and lines, and the characters markups read as syntax.
Post randomPost(QRandomGenerator &random, const QString &alphabet)
{
    Post post;
    // From zero to seven paragraphs; zero gives the empty post.
    const int paragraphs = random.bounded(0, 8);
    // style is not reset between paragraphs, so a bold or italic run can carry on past a line
    // break.
    quint8 style = 0;
    for (int p = 0; p < paragraphs; ++p) {
        Paragraph paragraph;
        // About a third of the paragraphs are bullets, so lists open and close anywhere, including
        // first and last in the post.
        paragraph.bullet = random.bounded(100) < 35;
        // About 15% of paragraphs are empty, which gives empty items and empty lines. The rest
        // have 1 to 13 characters.
        const int length = random.bounded(100) < 15 ? 0 : random.bounded(1, 14);
        for (int i = 0; i < length; ++i) {
            // Before each character there is a 30% chance that one of the three style bits flips,
            // so runs start and end inside words and overlap one another.
            if (random.bounded(100) < 30)
                style ^= quint8(1 << random.bounded(3));
            paragraph.text += alphabet[random.bounded(int(alphabet.size()))];
            paragraph.styles.push_back(style);
        }
        post.append(paragraph);
    }
    return post;
}

// Writes the post into doc one character at a time, each with its own format. It then groups
// consecutive bullet paragraphs into one disc list.
void build(QTextDocument *doc, const Post &post, QRandomGenerator &random)
{
    doc->clear();
    QTextCursor cursor(doc);
    // Maps style bits onto a char format: Bold sets the weight, Italic sets italics, and
    // TitleColour sets the foreground through TextFormat::setColour.
    const auto format = [](quint8 style) {
        QTextCharFormat f;
        f.setFontWeight(style & Bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(style & Italic);
        if (style & TitleColour)
            TextFormat::setColour(f, DocBuilder::TitleColour);
        return f;
    };
    // A block is inserted only between paragraphs, so block p of the document is paragraph p. The
    // list pass below relies on this when it looks blocks up by number.
    for (qsizetype p = 0; p < post.size(); ++p) {
        if (p > 0) // the break carries a style of its own
            cursor.insertBlock(QTextBlockFormat(), format(quint8(random.bounded(8))));
        const Paragraph &paragraph = post[p];
        for (qsizetype i = 0; i < paragraph.text.size(); ++i)
            cursor.insertText(paragraph.text.mid(i, 1), format(paragraph.styles[size_t(i)]));
    }
    QTextList *list = nullptr;
    for (qsizetype p = 0; p < post.size(); ++p) {
        if (!post[p].bullet) {
            // A plain paragraph ends the current list, so the next bullet starts a separate list
            // rather than joining the earlier one.
            list = nullptr;
            continue;
        }
        const QTextBlock block = doc->findBlockByNumber(int(p));
        if (list) {
            list->add(block);
        } else {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            // The first bullet of a run creates the list; later bullets join it through add.
            list = QTextCursor(block).createList(lf);
        }
    }
}

// A post that is one empty paragraph, bulleted or not, is the empty post: the
// walk sees nothing in it.
Post withoutLoneEmptyParagraph(const Post &post)
{
    // Any other post comes back unchanged, including one with several empty paragraphs.
    return post.size() == 1 && post[0].text.isEmpty() ? Post() : post;
}

// ---- reading BBCode back, strictly ----------------------------------------------

// Fails on any tag that is not well nested, on a list tag inside inline tags,
// and on an item outside a list; gives the post the markup stands for.
bool readBBCode(const QString &markup, Post *post, QString *why)
{
    // Matches only the tags the converter writes: b, i, color, list and [*]. Any other bracketed
    // text, such as a typed [url], is read as ordinary characters.
    static const QRegularExpression tag(u"\\[(/?)(b|i|color(=#0033FF)?|list|\\*)\\]"_s);
    post->clear();
    // open is the stack of inline tags opened and not yet closed on the current line. inList says
    // whether the lines are items.
    QList<QString> open;
    bool inList = false;
    Paragraph current;
    qsizetype at = 0;
    // styleOf ORs the bits of every open tag. Any name other than b and i can only be color, so it
    // counts as TitleColour.
    const auto styleOf = [&] {
        quint8 s = 0;
        for (const QString &t : std::as_const(open))
            s |= t == u"b"_s ? Bold : t == u"i"_s ? Italic : TitleColour;
        return s;
    };
    // Empty markup is the empty post. Otherwise the markup splits on CRLF, so a trailing CRLF
    // gives a final empty line, which is read as an empty last paragraph.
    const QStringList lines = markup.isEmpty() ? QStringList() : markup.split(u"\r\n"_s);
    for (const QString &line : lines) {
        if (line.contains(u'\n') || line.contains(u'\r'))
            return *why = u"bare line feed"_s, false;
        // [list] and [/list] must stand alone on their lines with no inline tag open, and must
        // alternate. A [list] inside a list, or a [/list] outside one, fails.
        if (line == u"[list]"_s || line == u"[/list]"_s) {
            if (!open.isEmpty() || inList == (line == u"[list]"_s))
                return *why = u"list tag out of place: "_s + line, false;
            inList = line == u"[list]"_s;
            continue;
        }
        current = Paragraph();
        current.bullet = inList;
        at = 0;
        // Inside a list every line is an item, so it must start with [*], and the three characters
        // of that tag are skipped.
        if (inList) {
            if (!line.startsWith(u"[*]"_s))
                return *why = u"a list line without [*]: "_s + line, false;
            at = 3;
        }
        while (at < line.size()) {
            // The text up to the next tag takes the styles of the tags open at that point.
            const QRegularExpressionMatch m = tag.match(line, at);
            const qsizetype end = m.hasMatch() ? m.capturedStart() : line.size();
            for (qsizetype i = at; i < end; ++i) {
                current.text += line[i];
                current.styles.push_back(styleOf());
            }
            if (!m.hasMatch())
                break;
            const QString name = m.captured(2).startsWith(u"color"_s) ? u"color"_s : m.captured(2);
            if (name == u"list"_s || name == u"*"_s)
                return *why = u"list tag inside a line: "_s + line, false;
            // An opening tag that is already open fails, so [b] inside [b] is rejected. A closing
            // tag must match the innermost open tag.
            if (m.captured(1).isEmpty()) {
                if (open.contains(name))
                    return *why = u"tag opened twice: "_s + line, false;
                open.append(name);
            } else {
                if (open.isEmpty() || open.constLast() != name)
                    return *why = u"badly nested: "_s + line, false;
                open.removeLast();
            }
            at = m.capturedEnd();
        }
        // Every inline tag must close before its line ends. Formatting that crosses a line break
        // therefore has to be closed and reopened on each line.
        if (!open.isEmpty())
            return *why = u"tag left open at a line end: "_s + line, false;
        post->append(current);
    }
    // A list must be closed by the end of the markup.
    if (inList)
        return *why = u"list left open"_s, false;
    return true;
}

// ---- reading cmark's HTML back --------------------------------------------------

QString decodeEntities(QStringView text)
{
    // Replaces amp, lt, gt and quot and decimal references; &#32; gives a space. Any other entity
    // name gives ?.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i);
        const QStringView name = text.mid(i + 1, semi - i - 1);
        if (name == u"amp") out += u'&';
        else if (name == u"lt") out += u'<';
        else if (name == u"gt") out += u'>';
        else if (name == u"quot") out += u'"';
        else if (name.startsWith(u'#')) out += QChar(char16_t(name.mid(1).toInt()));
        else out += u'?';
        // i jumps to the semicolon, so the loop's ++i resumes just after the entity.
        i = semi;
    }
    return out;
}

// A Markdown block as it reads back: a paragraph's lines or a list's items.
struct Block {
    // list tells a <ul> from a paragraph. lines holds the list's items, or the paragraph's lines
    // as split at <br />.
    bool list = false;
    Post lines;
    bool operator==(const Block &o) const { return list == o.list && lines == o.lines; }
};

// Reads cmark's HTML for one post: only <p>, <ul>/<li>, <strong>, <em> and
// <br /> may appear; anything else means the Markdown said more than the post.
bool readCmarkHtml(const QString &html, QList<Block> *blocks, QString *why, bool allowLinks = false)
{
    // Each match is one of three things: a tag with its optional slash, attributes and
    // self-closing slash; a lone newline; or a run of text holding no < and no newline.
    static const QRegularExpression token(u"<(/?)([a-z]+)(?: [^>]*?)?( /)?>|\n|[^<\n]+"_s);
    blocks->clear();
    quint8 style = 0;
    Paragraph *line = nullptr;
    // afterBreak is set just after a <br />, where the renderer puts a newline. A newline anywhere
    // else inside a line is a soft break, which the writer must never cause.
    bool afterBreak = false;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2);
        const bool closing = !m.captured(1).isEmpty();
        if (m.captured() == u"\n"_s) {
            if (line && !afterBreak)
                return *why = u"a soft line break"_s, false;
            afterBreak = false;
            continue;
        }
        afterBreak = false;
        if (name.isEmpty()) {
            if (!line)
                return *why = u"text outside a block: "_s + m.captured(), false;
            const QString text = decodeEntities(m.captured());
            line->text += text;
            // Each decoded character takes the current emphasis, so styles stays exactly as long
            // as text.
            line->styles.insert(line->styles.end(), size_t(text.size()), style);
        } else if (name == u"p"_s && !closing) {
            // line is null after every </p>, so a <p> that follows a closed paragraph or a list
            // starts a new Block.
            if (blocks->isEmpty() || blocks->constLast().list || !line)
                blocks->append(Block());
            if (blocks->constLast().list) {
                // a paragraph inside an item: a loose list, which the writer never makes
                return *why = u"a paragraph inside a list"_s, false;
            }
            blocks->last().lines.append(Paragraph());
            line = &blocks->last().lines.last();
        } else if (name == u"p"_s) {
            line = nullptr;
        } else if (name == u"ul"_s && !closing) {
            blocks->append(Block{true, {}});
        } else if (name == u"li"_s && !closing) {
            // Each <li> adds a bulleted line to the last block, which the preceding <ul> made a
            // list.
            blocks->last().lines.append(Paragraph{true, {}, {}});
            line = &blocks->last().lines.last();
        } else if (name == u"li"_s || name == u"ul"_s) {
            line = nullptr;
        } else if (name == u"br"_s) {
            if (!line)
                return *why = u"a break outside a paragraph"_s, false;
            // A <br /> ends the current line and starts another in the same block, so hard breaks
            // split one paragraph into the post's separate lines.
            blocks->last().lines.append(Paragraph());
            line = &blocks->last().lines.last();
            afterBreak = true;
        } else if (name == u"a"_s && allowLinks) {
            continue; // an auto-link around typed text
        } else if (name == u"strong"_s || name == u"em"_s) {
            const quint8 bit = name == u"strong"_s ? Bold : Italic;
            // closing must agree with whether the bit is set, so opening <strong> inside <strong>,
            // or closing emphasis that is not open, fails. Emphasis then toggles on and off
            // cleanly.
            if (closing != bool(style & bit))
                return *why = u"emphasis nested in itself"_s, false;
            style ^= bit;
        } else {
            // Any other tag, such as a heading, a rule or code, means the Markdown said more than
            // the post did.
            return *why = u"unexpected <"_s + name + u'>', false;
        }
    }
    // Each <p> started its own block; paragraphs stay apart as the post's do.
    return true;
}

// What the post should read back as from Markdown: paragraphs of consecutive
// non-empty lines, lists of items; empty lines only separate; bold includes
// the title colour; emphasis as CommonMark can hold it.
QList<Block> markdownBlocks(const Post &post)
{
    QList<Block> blocks;
    // separated is true at the start and after each plain empty line. The next line then starts a
    // new block, and so does a switch between bullet and plain lines.
    bool separated = true;
    for (const Paragraph &p : post) {
        if (!p.bullet && p.text.isEmpty()) {
            separated = true;
            continue;
        }
        if (blocks.isEmpty() || separated || blocks.constLast().list != p.bullet)
            blocks.append(Block{p.bullet, {}});
        separated = false;
        Paragraph line = p;
        for (quint8 &s : line.styles)
            s = quint8(((s & (Bold | TitleColour)) ? Bold : 0) | (s & Italic));
        blocks.last().lines.append(line);
    }
    for (Block &block : blocks) {
        for (qsizetype i = 0; i < block.lines.size(); ++i) {
            Paragraph &line = block.lines[i];
            // The style bits are turned into MarkdownWriter's Strong and Italic bits, passed
            // through heldEmphasis, and turned back. The expectation is then whatever emphasis the
            // written line can carry.
            std::vector<quint8> emphasis;
            for (quint8 s : line.styles)
                emphasis.push_back(quint8(((s & Bold) ? MarkdownWriter::Strong : 0)
                                          | ((s & Italic) ? MarkdownWriter::Italic : 0)));
            // Lines of a paragraph but its last end in a hard break.
            emphasis = MarkdownWriter::heldEmphasis(line.text, emphasis, !block.list && i + 1 < block.lines.size());
            line.styles.clear();
            for (quint8 e : emphasis)
                line.styles.push_back(quint8(((e & MarkdownWriter::Strong) ? Bold : 0)
                                             | ((e & MarkdownWriter::Italic) ? Italic : 0)));
        }
    }
    return blocks;
}

// Prints each block under a LIST or PARA heading, followed by its lines in the Post form of
// describe.
QString describe(const QList<Block> &blocks)
{
    QString out;
    for (const Block &b : blocks)
        out += (b.list ? u"LIST\n"_s : u"PARA\n"_s) + describe(b.lines);
    return out;
}

// The post a document holds, as the random tests describe it.
Post postOf(const QTextDocument &doc)
{
    // Reads each block's fragments back into style bits with the rules randomPost's styles stand
    // for: weight of at least Bold, italics, and a brushed foreground of exactly #0033FF. Each
    // fragment's byte is repeated once per character.
    Post post;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Any block that belongs to a list counts as a bullet.
        Paragraph p{block.textList() != nullptr, block.text(), {}};
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            quint8 st = 0;
            if (f.fontWeight() >= QFont::Bold)
                st |= Bold;
            if (f.fontItalic())
                st |= Italic;
            if (f.foreground().style() != Qt::NoBrush && f.foreground().color() == QColor(0x00, 0x33, 0xFF))
                st |= TitleColour;
            p.styles.insert(p.styles.end(), size_t(it.fragment().length()), st);
        }
        post.append(p);
    }
    return post;
}

// ---- reading HTML back through Qt ------------------------------------------------

// Lines as a browser shows them: a <br> that ends a block makes no line.
Post readHtml(const QString &html)
{
    // Parses the HTML with Qt's reader. It reads each block's text and styles as postOf does, then
    // splits the block into lines at the U+2028 line separators that Qt makes from <br>.
    QTextDocument doc;
    doc.setHtml(html);
    Post post;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString text = block.text();
        std::vector<quint8> styles;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            quint8 s = 0;
            if (f.fontWeight() >= QFont::Bold)
                s |= Bold;
            if (f.fontItalic())
                s |= Italic;
            if (f.foreground().style() != Qt::NoBrush && f.foreground().color() == QColor(0x00, 0x33, 0xFF))
                s |= TitleColour;
            styles.insert(styles.end(), size_t(it.fragment().length()), s);
        }
        const bool bullet = block.textList() != nullptr;
        // A separator at the end of a block comes from a trailing <br>, which a browser shows as
        // no line, so it is dropped. A bullet holding nothing but a separator is kept for the next
        // check.
        if (text.endsWith(QChar::LineSeparator) && !(bullet && text.size() == 1)) {
            text.chop(1);
            styles.pop_back();
        }
        // That lone separator is an empty item, so it becomes one empty bulleted line rather than
        // two.
        if (bullet && text == QString(QChar::LineSeparator)) { // <li><br></li>
            text.clear();
            styles.clear();
        }
        // A document of one empty plain block is the empty post, which the converter writes as
        // nothing.
        if (doc.blockCount() == 1 && text.isEmpty() && !bullet)
            break; // an empty fragment
        qsizetype start = 0;
        // i runs up to text.size() inclusive, so the text after the last separator also becomes a
        // line. For example, "a", U+2028, "b" gives the two lines a and b.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != QChar::LineSeparator)
                continue;
            Paragraph p{bullet, text.mid(start, i - start), {}};
            // Qt reads every kind of white space as a space.
            for (QChar &c : p.text)
                if (c.isSpace())
                    c = u' ';
            // Text and styles share indexes, so the same start..i range gives the line its styles.
            p.styles.assign(styles.begin() + start, styles.begin() + i);
            post.append(p);
            start = i + 1;
        }
    }
    return post;
}

} // namespace

class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void hardCases_data();
    void hardCases();
    void markdownStyleChangeAnywhereInALine_data();
    void markdownStyleChangeAnywhereInALine();
    void originalIsTheDefault();
    void names();
    void bbcodeReadsBackStrictly();
    void markdownReadsBackOnRenderers_data();
    void markdownReadsBackOnRenderers();
    void markdownCasesOnRenderers_data();
    void markdownCasesOnRenderers();
    void bbcodeTypedTagsOnParseBBCode();
    void htmlSpacesInBrowsers();
    void htmlReadsBackThroughQt();
};

// Each row is a document in DocBuilder's notation, with the exact text each of the three formats
// must give. As the rows use it, [b], [i] and [t] toggle bold, italic and title colour, [*] starts
// a bullet line, and \n ends a line. A literal [ followed by [i][i] turns italics on and off at
// once, so the text after it reads as a typed tag.
void TestFormats::hardCases_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("bbcode");
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("html");

    const QString Span = u"<span style=\"color:#0033FF\">"_s;
    // An empty document gives empty text in every format.
    QTest::newRow("empty post") << QString() << QString() << QString() << QString();
    QTest::newRow("overlapping bold and italic")
        << u"[b]bold [i]both[b] italic"_s << u"[b]bold [i]both[/i][/b][i] italic[/i]"_s
        << u"**bold** ***both*** *italic*"_s << u"<strong>bold <em>both</em></strong><em> italic</em>"_s;
    QTest::newRow("title text inside bold")
        << u"[b]a [t]Name[t] b"_s << u"[b]a [color=#0033FF]Name[/color] b[/b]"_s << u"**a Name b**"_s
        << u"<strong>a "_s + Span + u"Name</span> b</strong>"_s;
    QTest::newRow("picker's name line")
        << u"[b][t]Name\n[b][t]text"_s << u"[b][color=#0033FF]Name[/color][/b]\r\ntext"_s
        << u"**Name**  \r\ntext"_s << u"<strong>"_s + Span + u"Name</span></strong><br>\r\ntext"_s;
    QTest::newRow("spaces inside a run at word edges")
        << u"a[b] bold [b]b"_s << u"a[b] bold [/b]b"_s << u"a **bold** b"_s << u"a<strong> bold </strong>b"_s;
    QTest::newRow("emphasis inside a word")
        << u"un[i]believ[i]able"_s << u"un[i]believ[/i]able"_s << u"un*believ*able"_s
        << u"un<em>believ</em>able"_s;
    QTest::newRow("bold and italic meeting inside a word")
        << u"[b]a[b][i]b"_s << u"[b]a[/b][i]b[/i]"_s << u"**a***b*"_s << u"<strong>a</strong><em>b</em>"_s;
    QTest::newRow("formatting across a line break")
        << u"[b]ab\ncd"_s << u"[b]ab[/b]\r\n[b]cd[/b]"_s << u"**ab**  \r\n**cd**"_s
        << u"<strong>ab</strong><br>\r\n<strong>cd</strong>"_s;
    QTest::newRow("list first and last in the post")
        << u"[*]A\n[*]B"_s << u"[list]\r\n[*]A\r\n[*]B\r\n[/list]"_s << u"- A\r\n- B"_s
        << u"<ul><li>A</li><li>B</li></ul>"_s;
    // Markdown switches the bullet from - to * so the renderer starts a second list instead of one
    // loose list; HTML keeps an empty <div> between the lists.
    QTest::newRow("two lists separated by one empty line")
        << u"[*]A\n\n[*]B"_s << u"[list]\r\n[*]A\r\n[/list]\r\n\r\n[list]\r\n[*]B\r\n[/list]"_s
        << u"- A\r\n\r\n* B"_s << u"<ul><li>A</li></ul><div><br></div><ul><li>B</li></ul>"_s;
    QTest::newRow("empty item")
        << u"[*]A\n[*]\n[*]B"_s << u"[list]\r\n[*]A\r\n[*]\r\n[*]B\r\n[/list]"_s << u"- A\r\n-\r\n- B"_s
        << u"<ul><li>A</li><li><br></li><li>B</li></ul>"_s;
    // Markdown needs an empty line after a list. Without it, the next line would continue the last
    // item as lazy text.
    QTest::newRow("line right after a list")
        << u"[*]A\nB"_s << u"[list]\r\n[*]A\r\n[/list]\r\nB"_s << u"- A\r\n\r\nB"_s << u"<ul><li>A</li></ul><div>B</div>"_s;
    QTest::newRow("text, an empty line, a list, an empty last line")
        << u"x\n\n[*]A\n"_s << u"x\r\n\r\n[list]\r\n[*]A\r\n[/list]\r\n"_s << u"x\r\n\r\n- A"_s
        << u"x<br>\r\n<br><ul><li>A</li></ul><div><br></div>"_s;
    QTest::newRow("formatting does not cross into a list")
        << u"[b]x\n[*]A[b]\n[*]B"_s << u"[b]x[/b]\r\n[list]\r\n[*][b]A[/b]\r\n[*]B\r\n[/list]"_s
        << u"**x**\r\n\r\n- **A**\r\n- B"_s << u"<strong>x</strong><ul><li><strong>A</strong></li><li>B</li></ul>"_s;
    // Characters that would open a Markdown block at a line start get a backslash there. BBCode
    // keeps them as they are, and HTML only writes > as &gt;. Each Markdown line but the last ends
    // in two spaces, which make a hard break.
    QTest::newRow("syntax at line starts")
        << u"* star\n# hash\n1. one\n> quote\n- dash\n---\n==\n_u_"_s
        << u"* star\r\n# hash\r\n1. one\r\n> quote\r\n- dash\r\n---\r\n==\r\n_u_"_s
        << u"\\* star  \r\n\\# hash  \r\n1\\. one  \r\n\\> quote  \r\n\\- dash  \r\n\\---  \r\n\\==  \r\n\\_u\\_"_s
        << u"* star<br>\r\n# hash<br>\r\n1. one<br>\r\n&gt; quote<br>\r\n- dash<br>\r\n---<br>\r\n==<br>\r\n_u_"_s;
    QTest::newRow("an item that would read as a rule")
        << u"[*]--\n[*]* x"_s << u"[list]\r\n[*]--\r\n[*]* x\r\n[/list]"_s << u"- \\--\r\n- \\* x"_s
        << u"<ul><li>--</li><li>* x</li></ul>"_s;
    // A backslash before a hard break is doubled in Markdown, because a single trailing backslash
    // would itself read as a break.
    QTest::newRow("a backslash and a star before a hard break")
        << u"a *\nb\\\nc"_s << u"a *\r\nb\\\r\nc"_s << u"a *  \r\nb\\\\  \r\nc"_s
        << u"a *<br>\r\nb\\<br>\r\nc"_s;
    QTest::newRow("1. at a line start") << u"1. first"_s << u"1. first"_s << u"1\\. first"_s << u"1. first"_s;
    QTest::newRow("what is not syntax keeps no backslash")
        << u"#tag, 2 * 3, snake_case, 3.14, a - b, x]y, <3, AT&T, C:\\dir"_s
        << u"#tag, 2 * 3, snake_case, 3.14, a - b, x]y, <3, AT&T, C:\\dir"_s
        << u"#tag, 2 * 3, snake_case, 3.14, a - b, x]y, <3, AT&T, C:\\dir"_s
        << u"#tag, 2 * 3, snake_case, 3.14, a - b, x]y, &lt;3, AT&amp;T, C:\\dir"_s;
    // A [ that starts tag-like text gets an empty [b][/b] after it in BBCode, so a forum cannot
    // read what follows as a tag.
    QTest::newRow("syntax characters inside words")
        << u"a*b_c#d[e ]f<g>h&amp;i\\*j`k\""_s << u"a*b_c#d[[b][/b]e ]f<g>h&amp;i\\*j`k\""_s
        << u"a\\*b_c#d\\[e ]f\\<g>h\\&amp;i\\\\\\*j\\`k\""_s
        << u"a*b_c#d[e ]f&lt;g&gt;h&amp;amp;i\\*j`k&quot;"_s;
    // Markdown writes spaces at a line's edges as &#32; so renderers keep them. HTML uses &nbsp;
    // wherever a browser would fold or drop a space.
    QTest::newRow("blanks at line edges and in a row")
        << u"  two  spaces "_s << u"  two  spaces "_s << u"&#32; two  spaces&#32;"_s
        << u"&nbsp;&nbsp;two &nbsp;spaces&nbsp;"_s;
    // Every typed tag shape, including [*] and tags with arguments, is broken up in BBCode and
    // escaped in Markdown. HTML shows the text as typed.
    QTest::newRow("typed tags")
        << u"x[[i][i]b]y[/b] [url=h]u[/url] [[i][i]*] [code][12] [x [color=red]r [quote name=a][e ]"_s
        << u"x[[b][/b]b]y[[b][/b]/b] [[b][/b]url=h]u[[b][/b]/url] [[b][/b]*] [[b][/b]code][12] [[b][/b]x [[b][/b]color=red]r [[b][/b]quote name=a][[b][/b]e ]"_s
        << u"x\\[b]y\\[/b] \\[url=h]u\\[/url] \\[\\*] \\[code]\\[12] \\[x \\[color=red]r \\[quote name=a]\\[e ]"_s
        << u"x[b]y[/b] [url=h]u[/url] [*] [code][12] [x [color=red]r [quote name=a][e ]"_s;
    QTest::newRow("a typed tag inside bold")
        << u"[b]a [[i][i]i] b[b]"_s << u"[b]a [[b][/b]i] b[/b]"_s << u"**a \\[i] b**"_s
        << u"<strong>a [i] b</strong>"_s;
    // In Markdown, U+3000 at a line's edge becomes &#12288;. In HTML, tabs go in white-space:pre
    // spans so browsers keep them.
    QTest::newRow("ideographic spaces and tabs")
        << u"\u3000\u65E5 a\tb\t\t\u3000"_s << u"\u3000\u65E5 a\tb\t\t\u3000"_s << u"&#12288;\u65E5 a\tb\t\t&#12288;"_s
        << u"\u3000\u65E5 a<span style=\"white-space:pre\">&#9;</span>b<span style=\"white-space:pre\">&#9;&#9;</span>\u3000"_s;
    // With punctuation at the emphasis edge between letters, Markdown writes the neighbouring
    // letters as character references so the ** can still open and close.
    QTest::newRow("punctuation at an emphasis edge")
        << u"a[b](b)[b]c"_s << u"a[b](b)[/b]c"_s << u"&#97;**(b)**&#99;"_s << u"a<strong>(b)</strong>c"_s;
    // For bold and italic overlapping inside a word, Markdown uses _ for the italic run around **
    // for the bold.
    QTest::newRow("bold and italic overlapping inside a word")
        << u"[b]a[i]b[b]c[i]"_s << u"[b]a[i]b[/i][/b][i]c[/i]"_s << u"**a**_**b**c_"_s
        << u"<strong>a<em>b</em></strong><em>c</em>"_s;
}

// One document is built and converted to all three formats, and each result is compared with its
// column.
void TestFormats::hardCases()
{
    QFETCH(QString, document);
    QTextDocument doc;
    DocBuilder::build(&doc, document);
    QFETCH(QString, bbcode);
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::BBCode), bbcode);
    QFETCH(QString, markdown);
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::Markdown), markdown);
    QFETCH(QString, html);
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::Html), html);
}

// The Markdown writer looks for changes of style several characters at a
// time: a change must be found wherever it falls in a long line.
void TestFormats::markdownStyleChangeAnywhereInALine_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("markdown");
    constexpr int Length = 24;
    // at runs from 1 to 23, so the change of style falls at every offset of a 24-character line.
    // For example, at 3 the document is xxx, then [b]ab cd[b], then 21 y's.
    for (int at = 1; at < Length; ++at) {
        const QString before(at, u'x'), after(Length - at, u'y');
        QTest::addRow("bold word at %d", at)
            << before + u"[b]ab cd[b]"_s + after << before + u"**ab cd**"_s + after;
        QTest::addRow("spaces inside bold at %d", at)
            << before + u"[b] ab [b]"_s + after << before + u" **ab** "_s + after;
        // Italic that runs to the line's end closes after the last y.
        QTest::addRow("italic to the end from %d", at) << before + u"[i]"_s + after << before + u'*' + after + u'*';
    }
}

void TestFormats::markdownStyleChangeAnywhereInALine()
{
    QFETCH(QString, document);
    QFETCH(QString, markdown);
    QTextDocument doc;
    DocBuilder::build(&doc, document);
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::Markdown), markdown);
}

void TestFormats::originalIsTheDefault()
{
    QTextDocument doc;
    DocBuilder::build(&doc, u"[b][t]Name\n[b][t]text [i]x\n[*]A"_s);
    // convert with no format must give the same text as MarkupFormat::Original.
    QCOMPARE(MarkupConverter::convert(doc, Title, MarkupFormat::Original), MarkupConverter::convert(doc, Title));
    // The original format writes upper-case tags, puts <br> before each CRLF, and closes tags
    // exactly as this string shows.
    QCOMPARE(MarkupConverter::convert(doc, Title),
             u"<B><FONT color=\"#0033FF\">Name<br>\r\n</B></FONT>text <I>x<br>\r\n<UL>\r\n<LI>A</I></LI>\r\n</UL>\r\n"_s);
}

void TestFormats::names()
{
    QStringList names, captions;
    for (MarkupFormat f : MarkupFormats::all()) {
        names << MarkupFormats::name(f);
        captions << MarkupFormats::caption(f);
        // Every format's name must map back to that format through fromName.
        QCOMPARE(MarkupFormats::fromName(MarkupFormats::name(f)), f);
    }
    QCOMPARE(names, QStringList({u"original"_s, u"bbcode"_s, u"markdown"_s, u"html"_s}));
    QCOMPARE(captions, QStringList({u"Original tags"_s, u"BBCode"_s, u"Markdown"_s, u"HTML"_s}));
    // fromName matches case-sensitively, so "Markdown" and the empty string give no format.
    QVERIFY(!MarkupFormats::fromName(u"Markdown"_s));
    QVERIFY(!MarkupFormats::fromName(QString()));
}

// Letters repeated to weight them, an accented letter, a digit, plain and ideographic spaces, and
// the characters that Markdown, BBCode and HTML read as syntax.
static const QString Alphabet = u"aaabZé1 \u3000  *_#[]<>&\\`.!-=+~()"_s;

void TestFormats::bbcodeReadsBackStrictly()
{
    QRandomGenerator random(12);
    QString noBrackets = Alphabet;
    // Without [, no typed text can form a tag, so every tag readBBCode meets came from the
    // converter.
    noBrackets.remove(u'[');
    for (int n = 0; n < 3000; ++n) {
        const Post post = randomPost(random, noBrackets);
        QTextDocument doc;
        build(&doc, post, random);
        const QString markup = MarkupConverter::convert(doc, Title, MarkupFormat::BBCode);
        Post back;
        QString why;
        // Any structural error fails with the reason, the post and the markup.
        if (!readBBCode(markup, &back, &why))
            QFAIL(qPrintable(why + u"\n"_s + describe(post) + markup));
        const Post expected = withoutLoneEmptyParagraph(post);
        // Apart from a lone empty paragraph, the read-back post must equal the built one, bullet
        // by bullet and style by style.
        if (back != expected)
            QFAIL(qPrintable(u"post:\n"_s + describe(post) + u"read back:\n"_s + describe(back) + markup));
    }
}

// The renderers forums run, as Debian packages them: each reads a batch of
// Markdown and prints its HTML.
void TestFormats::markdownReadsBackOnRenderers_data()
{
    // package is passed to ExternalTool::run with the command when each tool is started.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("package");
    QTest::addColumn<int>("count"); // of posts: the Python renderers are slow
    const QString python = u"/usr/bin/python3"_s;
    // --unsafe keeps raw HTML, such as the separator comments, in the output instead of replacing
    // it.
    QTest::newRow("cmark") << QStringList{u"cmark"_s, u"--unsafe"_s} << u"cmark"_s << 4000;
    // The autolink, strikethrough and table extensions are on, so tildes, pipes and typed URLs in
    // the text are tested against them.
    QTest::newRow("GitHub") << QStringList{u"cmark-gfm"_s, u"--unsafe"_s, u"-e"_s, u"autolink"_s, u"-e"_s,
                                           u"strikethrough"_s, u"-e"_s, u"table"_s}
                            << u"cmark-gfm"_s << 4000;
    QTest::newRow("markdown-it") << QStringList{python, u"-c"_s,
                                                u"import sys, markdown_it; sys.stdout.write(markdown_it.MarkdownIt("
                                                u"'commonmark').render(sys.stdin.read()))"_s}
                                 << u"python3-markdown-it"_s << 1000;
    QTest::newRow("commonmark.py") << QStringList{python, u"-c"_s,
                                                  u"import sys, commonmark; sys.stdout.write(commonmark.commonmark("
                                                  u"sys.stdin.read()))"_s}
                                   << u"python3-commonmark"_s << 1000;
}

void TestFormats::markdownReadsBackOnRenderers()
{
    QFETCH(QStringList, command);
    QFETCH(QString, package);
    QFETCH(int, count);
    QRandomGenerator random(7);
    QList<Post> posts;
    QString batch;
    // Symbols, CJK punctuation and emoji against emphasis; ~ and | for
    // GitHub's strike-through and tables.
    const QString alphabet = Alphabet + u"~|€→中。"_s;
    // One run for all posts: an HTML comment between them ends every block.
    for (int n = 0; n < count; ++n) {
        // posts and the batch grow in step, so posts[n] lines up with the nth piece after the
        // splits below.
        const Post post = randomPost(random, alphabet);
        QTextDocument doc;
        build(&doc, post, random);
        posts.append(post);
        batch += MarkupConverter::convert(doc, Title, MarkupFormat::Markdown);
        // The same separator marks where to split: the renderer passes the comment through, and
        // both the batch and the HTML are split on it below.
        batch += u"\r\n\r\n<!-- post -->\r\n\r\n"_s;
    }
    QString skip;
    const QString html = ExternalTool::run(command, package, batch, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    // Each comment in the output ends with a newline. The HTML therefore splits into one piece per
    // post, plus a last piece after the final comment, which gives the count of size + 1.
    const QStringList htmls = html.split(u"<!-- post -->\n"_s);
    QCOMPARE(htmls.size(), posts.size() + 1);
    // Splitting the batch on the same separator recovers each post's Markdown for failure
    // messages.
    const QStringList markups = batch.split(u"\r\n\r\n<!-- post -->\r\n\r\n"_s);

    for (qsizetype n = 0; n < posts.size(); ++n) {
        QList<Block> back;
        QString why;
        const QString context = u"\npost:\n"_s + describe(posts[n]) + u"markdown:\n"_s + markups[n]
                                + u"\nrendered:\n"_s + htmls[n];
        // Any tag or break the post could not have produced fails with its reason and the post,
        // its Markdown and the renderer's HTML.
        if (!readCmarkHtml(htmls[n], &back, &why))
            QFAIL(qPrintable(why + context));
        // cmark gives each paragraph its own <p>; the post's paragraphs are
        // the blocks between empty lines, so compare block by block.
        const QList<Block> expected = markdownBlocks(withoutLoneEmptyParagraph(posts[n]));
        if (back != expected)
            QFAIL(qPrintable(u"expected:\n"_s + describe(expected) + u"read back:\n"_s + describe(back) + context));

        // What Markdown cannot hold is only the emphasis of white space at a
        // stretch's edge, and of letters where bold and italic overlap
        // inside a word.
        Post sources;
        // sources keeps only the lines that markdownBlocks turns into block lines, so source walks
        // them in step with expected's lines.
        for (const Paragraph &p : withoutLoneEmptyParagraph(posts[n]))
            if (p.bullet || !p.text.isEmpty())
                sources.append(p);
        qsizetype source = 0;
        for (const Block &block : expected) {
            for (const Paragraph &line : block.lines) {
                const Paragraph &from = sources[source++];
                for (qsizetype i = 0; i < line.text.size(); ++i) {
                    const quint8 was = from.styles[size_t(i)];
                    const quint8 wanted = quint8(((was & (Bold | TitleColour)) ? Bold : 0) | (was & Italic));
                    // A character may read back with a different style only when it is white
                    // space.
                    if (line.styles[size_t(i)] == wanted || line.text[i].isSpace())
                        continue;
                    // Otherwise a difference is allowed only where bold and italic overlap, either
                    // in the wanted style or in the one read back. Any other lost emphasis fails.
                    if (wanted != (Bold | Italic) && line.styles[size_t(i)] != (Bold | Italic))
                        QFAIL(qPrintable(u"emphasis of '"_s + line.text[i] + u"' lost"_s + context));
                }
            }
        }
    }
}

void TestFormats::markdownCasesOnRenderers_data()
{
    QTest::addColumn<QString>("document");
    // Cases that stress emphasis at edges between punctuation or symbols and letters, extension
    // syntax, and link detection at line ends.
    QTest::newRow("punctuation in bold between letters") << u"a[b](b)[b]c"_s;
    QTest::newRow("CJK full stop in bold before a letter") << u"[b]\u4E2D\u6587\u3002[b]\u6B21"_s;
    QTest::newRow("euro sign in bold before a letter") << u"[b]\u20AC[b]b"_s;
    QTest::newRow("trade mark in italic before a letter") << u"[i]\u2122[i]k"_s;
    QTest::newRow("arrow in bold between letters") << u"a[b]\u2192[b]b"_s;
    QTest::newRow("emoji in bold before a letter") << u"[b]\U0001F600[b]x"_s;
    QTest::newRow("bold and italic overlapping in a word") << u"[b]a[i]b[b]c[i]"_s;
    QTest::newRow("tildes") << u"x ~~y~~ ~z~ a~b~c"_s;
    QTest::newRow("a table's rows") << u"a | b\n--|--\n|-|:-:|"_s;
    QTest::newRow("a < before a delimiter") << u"b<[i]@c>[i]"_s;
    QTest::newRow("a URL at a line's end") << u"see http://example.com\nnext"_s;
    QTest::newRow("www at a line's end") << u"www.example.com\n[b]next[b]"_s;
    QTest::newRow("bold URL") << u"[b]http://x.com[b] y"_s;
}

// The issue's cases on every renderer: the text reads as typed and keeps its
// emphasis (GitHub may link a typed URL).
void TestFormats::markdownCasesOnRenderers()
{
    QFETCH(QString, document);
    QTextDocument doc;
    DocBuilder::build(&doc, document);
    // The expectation comes from the document as DocBuilder built it, read through postOf, not
    // from the notation.
    const Post post = postOf(doc);
    const QString markdown = MarkupConverter::convert(doc, Title, MarkupFormat::Markdown);
    const QList<Block> expected = markdownBlocks(withoutLoneEmptyParagraph(post));
    QList<QStringList> commands;
    QStringList packages;
    const QString python = u"/usr/bin/python3"_s;
    commands << QStringList{u"cmark"_s} << QStringList{u"cmark-gfm"_s, u"-e"_s, u"autolink"_s, u"-e"_s,
                                                       u"strikethrough"_s, u"-e"_s, u"table"_s}
             << QStringList{python, u"-c"_s,
                            u"import sys, markdown_it; sys.stdout.write(markdown_it.MarkdownIt('commonmark')"
                            u".render(sys.stdin.read()))"_s}
             << QStringList{python, u"-c"_s,
                            u"import sys, commonmark; sys.stdout.write(commonmark.commonmark(sys.stdin.read()))"_s};
    packages << u"cmark"_s << u"cmark-gfm"_s << u"python3-markdown-it"_s << u"python3-commonmark"_s;
    // Each renderer in turn gets the same Markdown, and its HTML must read back to the same
    // blocks.
    for (qsizetype k = 0; k < commands.size(); ++k) {
        QString skip;
        const QString html = ExternalTool::run(commands[k], packages[k], markdown, &skip);
        // QSKIP ends the whole test function, so once one tool is missing, the renderers after it
        // are not tried either.
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QList<Block> back;
        QString why;
        const QString context = u"\nrenderer: "_s + packages[k] + u"\nmarkdown:\n"_s + markdown
                                + u"\nrendered:\n"_s + html;
        // Only cmark-gfm runs with the autolink extension here, so only its output may wrap a
        // typed URL in <a>.
        if (!readCmarkHtml(html, &back, &why, packages[k] == u"cmark-gfm"_s))
            QFAIL(qPrintable(why + context));
        if (back != expected)
            QFAIL(qPrintable(u"expected:\n"_s + describe(expected) + u"read back:\n"_s + describe(back) + context));
    }
}

// Parse::BBCode shows typed tags as the text they are.
void TestFormats::bbcodeTypedTagsOnParseBBCode()
{
    QRandomGenerator random(3);
    // Brackets, slashes and tag names, so random text keeps forming things like [b], [/url] or
    // [list], which the parser would treat as tags unless they are escaped.
    const QString alphabet = u"[[[]]]//bi*url=code list quote color=red x"_s;
    QString batch;
    QStringList texts;
    for (int n = 0; n < 2000; ++n) {
        Post post = randomPost(random, alphabet);
        for (Paragraph &p : post)
            p.bullet = false; // lines only: the text is what is compared
        QTextDocument doc;
        build(&doc, post, random);
        // The expected text is the post's characters with every space removed. Joining the lines
        // with spaces and the parser's own spacing then cannot affect the comparison.
        QString text;
        for (const Paragraph &p : withoutLoneEmptyParagraph(post))
            text += p.text;
        text.remove(u' ');
        texts << text;
        // One post a line for the parser.
        batch += MarkupConverter::convert(doc, Title, MarkupFormat::BBCode).replace(u"\r\n"_s, u" "_s) + u'\n';
    }
    QString skip;
    // Reads UTF-8 lines, renders each with a Parse::BBCode object built from an empty option hash,
    // and prints one HTML line per post.
    const QString script = u"use Parse::BBCode; my $p = Parse::BBCode->new({}); binmode STDIN, ':utf8';"
                           u" binmode STDOUT, ':utf8'; while (my $l = <STDIN>) { chomp $l; print $p->render($l), \"\\n\"; }"_s;
    const QString html = ExternalTool::run({u"perl"_s, u"-e"_s, script}, u"libparse-bbcode-perl"_s, batch, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    const QStringList lines = html.split(u'\n');
    // The last newline leaves one more empty piece after the split, which gives texts.size() + 1.
    QCOMPARE(lines.size(), texts.size() + 1);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    for (qsizetype n = 0; n < texts.size(); ++n) {
        // Stripping tags and decoding entities leaves the text a reader sees. It must equal the
        // typed text, so no typed tag turned into markup.
        QString shown = decodeEntities(QString(lines[n]).remove(tag));
        shown.remove(u' ');
        if (shown != texts[n])
            QFAIL(qPrintable(u"typed: "_s + texts[n] + u"\nshown: "_s + shown + u"\nhtml: "_s + lines[n]));
    }
}

// html5lib parses as browsers do; white space is then laid out by CSS's
// rules: outside white-space:pre, runs of spaces, tabs and line ends fold to
// one space and go at a line's edges; no other kind of space folds.
void TestFormats::htmlSpacesInBrowsers()
{
    // Lines that mix ideographic spaces, tabs, a no-break space and an em space, both at line
    // edges and in runs.
    const QStringList lines{u"\u3000\u3000\u65E5\u672C\u8A9E\u3000"_s, u"a\tb\t\tc\t"_s, u"\t x  y \u00A0"_s,
                            u"  \u2003 two\u3000 "_s};
    QString notation = lines.join(u'\n');
    QTextDocument doc;
    DocBuilder::build(&doc, notation);
    const QString html = MarkupConverter::convert(doc, Title, MarkupFormat::Html);
    // The script walks html5lib's tree, starting a new line at each <br> and marking characters
    // under a white-space:pre style. It then folds and strips the CSS white-space characters
    // outside pre and prints no-break spaces as spaces.
    const QString script = uR"(
import sys, re, html5lib
tree = html5lib.parseFragment(sys.stdin.read(), namespaceHTMLElements=False)
lines, current = [], []
def walk(node, pre):
    global current
    if node.text:
        current += [(c, pre) for c in node.text]
    for child in node:
        if child.tag == 'br':
            lines.append(current); current = []
        else:
            walk(child, pre or 'white-space:pre' in (child.get('style') or ''))
        if child.tail:
            current += [(c, pre) for c in child.tail]
walk(tree, False)
lines.append(current)
for line in lines:
    out = ''
    for c, pre in line:
        if not pre and c in ' \x09\x0a\x0d\x0c':
            if out.endswith(' '):
                continue
            c = ' '
        out += c
    out = out.strip(' ')
    sys.stdout.write(out.replace('\xa0', ' ') + '\x0a')
)"_s;
    QString skip;
    const QString shown = ExternalTool::run({u"/usr/bin/python3"_s, u"-c"_s, script}, u"python3-html5lib"_s, html, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    // Every line must show as typed, with U+00A0 counted as a space on both sides.
    QCOMPARE(shown, lines.join(u'\n').replace(QChar(0xA0), u' ') + u'\n');
}

void TestFormats::htmlReadsBackThroughQt()
{
    QRandomGenerator random(5);
    // Qt's reader drops and folds U+3000 next to other white space, which
    // browsers keep: the browsers' rules are checked with html5lib.
    QString alphabet = Alphabet;
    alphabet.remove(QChar(0x3000));
    for (int n = 0; n < 3000; ++n) {
        const Post post = randomPost(random, alphabet);
        QTextDocument doc;
        build(&doc, post, random);
        const QString markup = MarkupConverter::convert(doc, Title, MarkupFormat::Html);
        // The expected text turns every white-space character into a plain space, as readHtml
        // does.
        Post expected = withoutLoneEmptyParagraph(post);
        for (Paragraph &p : expected)
            for (QChar &c : p.text)
                if (c.isSpace())
                    c = u' ';
        // The HTML is read back through Qt's HTML reader and must match line by line and style by
        // style.
        const Post back = readHtml(markup);
        if (back != expected)
            QFAIL(qPrintable(u"post:\n"_s + describe(expected) + u"read back:\n"_s + describe(back) + markup));
    }
}

QTEST_MAIN(TestFormats)
#include "tst_formats.moc"
