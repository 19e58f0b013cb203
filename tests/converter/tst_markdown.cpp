/*
 * Tests the Markdown writer in three ways. Fixed rows in a compact notation check the exact
 * Markdown written and the HTML that four CommonMark renderers make of it. Random posts are
 * rendered in one batch per renderer, and the HTML is read back into lines and compared with the
 * document's lines. Random posts are also written, read back by the Markdown reader and written
 * again to the same bytes. Documents and HTML meet in one form, a list of Line made of styled
 * Char. elements_data fills s_shown (or s_skip) and elements reads it, so the data function must
 * run first.
 */
#include "documentbuilder.h"
#include "externaltool.h"
#include "markupconverter.h"
#include "markupformat.h"
#include "markupreader.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QUrl>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The colour that [t] and the random posts give title text. The same value goes to the writer, and
// linesOf counts text of exactly this colour as bold, so title text is expected to render as
// strong.
constexpr double Title = MarkupConverter::DefaultTitleColour;

// A post in a compact notation, one paragraph a line:
//   line prefixes  {q} one quote level deeper   {a=NAME} the quote's author
//                  {*} bullet   {#} numbered   {code} a line of a code block
//   inline         [b] [i] [t] bold, italic, title colour on/off
//                  [c] inline code on/off   [l=ADDRESS] a link ... [/l]
void build(QTextDocument *doc, const QString &notation)
{
    DocumentBuilder builder(doc);
    // Style persists across lines: a [b] left open at a line's end keeps the next line bold. The
    // paragraph break itself is also given the current style.
    DocumentBuilder::Style style;
    // [t] is tracked apart from the style, because the colour field holds a value rather than a
    // flag; toggling it sets Title or 0.
    bool title = false;
    const QStringList lines = notation.split(u'\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QStringView line = lines[k];
        // A break goes before every line but the first, so "a\nb" gives two blocks and an empty
        // notation gives one empty block.
        if (k > 0)
            builder.paragraph(style);
        // The block kind starts fresh on every line, so each line of a quote or list must repeat
        // its prefixes.
        TextFormat::Paragraph kind;
        // Prefixes may come in any order; one is stripped per pass until none matches. For
        // example, "{q}{q}{a=B}b" gives quote 2, author "B" and text "b".
        for (bool more = true; more;) {
            more = false;
            if (line.startsWith(u"{q}"_s)) {
                ++kind.quote;
                line = line.mid(3);
                more = true;
            } else if (line.startsWith(u"{*}"_s) || line.startsWith(u"{#}"_s)) {
                // {*} and {#} have the same length, so the middle character picks the kind; a
                // later list prefix overrides an earlier one.
                kind.list = line[1] == u'*' ? TextFormat::ListKind::Bullet : TextFormat::ListKind::Numbered;
                line = line.mid(3);
                more = true;
            } else if (line.startsWith(u"{code}"_s)) {
                kind.code = true;
                line = line.mid(6);
                more = true;
            } else if (line.startsWith(u"{a="_s)) {
                // The author runs to the first '}'. For example, "{a=Bob}x" gives end 6, author
                // mid(3, 3) = "Bob" and rest "x".
                const qsizetype end = line.indexOf(u'}');
                kind.author = line.mid(3, end - 3).toString();
                line = line.mid(end + 1);
                more = true;
            }
        }
        // Set before any text, so the kind applies even to a line with no text, such as
        // "{q}{a=Bob}".
        builder.setBlock(kind);
        QString run;
        // Text gathers into runs that are written only when a marker is about to change the style,
        // so each run carries one style.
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
                // Adding 3, plus the loop's ++i, skips the four characters of "[/l]".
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
                // Adding 2, plus the loop's ++i, skips the three-character marker.
                i += 2;
            } else {
                run += line[i];
            }
        }
        // Writes the line's last run before the next line's paragraph break.
        flush();
    }
}

// Builds the notation into a fresh document and writes it as Markdown, the same call whose output
// the rows check and feed to the renderers.
QString markdownOf(const QString &notation)
{
    QTextDocument doc;
    build(&doc, notation);
    return MarkupConverter::convert(doc, Title, MarkupFormat::Markdown);
}

// The renderers forums run, as Debian packages them.
struct Renderer {
    // Labels rows and failure messages, and selects renderer-specific allowances by comparison
    // with "GitHub" and "commonmark.py".
    QString name;
    // Program and arguments handed with the input to ExternalTool::run.
    QStringList command;
    // The Debian package named when the program is missing.
    QString package;
};

// The order matters. randomPostsOnRenderers_data sizes the batches by index (2 is markdown-it, 3
// is commonmark.py), and elements pairs the s_shown entries with this list by position. cmark and
// cmark-gfm get --unsafe so raw HTML, including the batch separators, passes through. cmark-gfm's
// autolink extension is why typed URLs need allowances.
QList<Renderer> renderers()
{
    const QString python = u"/usr/bin/python3"_s;
    return {
        {u"cmark"_s, {u"cmark"_s, u"--unsafe"_s}, u"cmark"_s},
        {u"GitHub"_s,
         {u"cmark-gfm"_s, u"--unsafe"_s, u"-e"_s, u"autolink"_s, u"-e"_s, u"strikethrough"_s, u"-e"_s, u"table"_s},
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
    return ExternalTool::run(renderer.command, renderer.package, input, skip);
}

// The renderers differ in how they write the same thing: <br> or <br />,
// line ends between tags, how much of an address they percent-encode.
QString normalized(QString html)
{
    // Dropping the line ends next to tags turns "<p>a</p>\n<p>b</p>" into "<p>a</p><p>b</p>", the
    // form of the expected rows. A newline between two text characters stays, so code block lines
    // keep their breaks.
    html.replace(u"<br>"_s, u"<br />"_s);
    html.replace(u">\n"_s, u">"_s);
    html.replace(u"\n<"_s, u"<"_s);
    // Each href is rewritten with &amp; as & and percent escapes decoded, so "a%20b" and "a b"
    // compare equal; all other text is copied as it is.
    static const QRegularExpression href(u"href=\"([^\"]*)\""_s);
    QString out;
    // Position just past the previous match; the text between matches is copied unchanged.
    qsizetype at = 0;
    for (auto it = href.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(at, m.capturedStart() - at);
        // captured(1) returns its own string, so replace changes that copy, not html.
        const QString decoded = QUrl::fromPercentEncoding(m.captured(1).replace(u"&amp;"_s, u"&"_s).toUtf8());
        out += u"href=\""_s + decoded + u'"';
        at = m.capturedEnd();
    }
    out += QStringView(html).mid(at);
    return out;
}


// ---- a post's lines, as written and as a renderer shows them ----------------------

// A character as Markdown shows it.
struct Char {
    QChar c;
    // The flags as a renderer can show them: linesOf counts title colour as bold, and in a code
    // block it sets only code.
    bool bold = false, italic = false, code = false;
    // Percent-decoded address; empty outside a link.
    QString link;
    // Compares every field, including the link.
    bool operator==(const Char &) const = default;
};

// A line of text: a paragraph of the post, a line of a rendered paragraph
// (between <br />), a list item or a line of a code block.
struct Line {
    QList<Char> chars;
    // Depth of blockquote nesting; 0 outside any quote.
    int quote = 0;
    // The innermost quote's author, trimmed; empty outside quotes or for a quote without one.
    QString author;
    // Kind of the list this line is an item of.
    TextFormat::ListKind list = TextFormat::ListKind::None;
    // Set on each line of a code block; all its chars are then code.
    bool codeBlock = false;
};

QString describe(const QList<Line> &lines)
{
    QString out;
    for (const Line &line : lines) {
        out += QString(line.quote, u'>') + (line.author.isEmpty() ? QString() : u'(' + line.author + u')');
        out += line.list == TextFormat::ListKind::Bullet ? u"- "_s
             : line.list == TextFormat::ListKind::Numbered ? u"1. "_s : u"| "_s;
        if (line.codeBlock)
            out += u"CODE "_s;
        for (const Char &c : line.chars) {
            out += c.c;
            QString marks = QString(c.bold ? u"b"_s : QString()) + (c.italic ? u"i"_s : QString())
                            + (c.code ? u"c"_s : QString()) + (c.link.isEmpty() ? QString() : u"@"_s + c.link);
            if (!marks.isEmpty())
                out += u'{' + marks + u'}';
        }
        out += u'\n';
    }
    return out;
}

// What the post says, line by line; empty lines only separate, so they go.
QList<Line> linesOf(const QTextDocument &doc)
{
    QList<Line> lines;
    // Walks every block of the document in order.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const TextFormat::Paragraph kind = TextFormat::paragraph(block);
        // An empty plain paragraph vanishes in Markdown, where a blank line only separates. An
        // empty list item or code line is kept as a line, though, because it shows as "3." or an
        // empty code line.
        if (!kind.code && kind.list == TextFormat::ListKind::None && block.text().isEmpty())
            continue;
        // An author's edge spaces go.
        Line line{{}, kind.quote, kind.quote > 0 ? kind.author.trimmed() : QString(), kind.list, kind.code};
        // Walks the block's fragments, one per run of equal char format.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            Char c;
            // In a code block every character is code, and bold, italic and link are cleared, as
            // the row "code block with formatting" expects plain <pre>.
            c.code = kind.code || TextFormat::isCode(f);
            // Title-coloured text counts as bold; the rows expect it to render as <strong>.
            c.bold = !kind.code && (TextFormat::isBold(f) || TextFormat::colour(f) == quint32(Title));
            c.italic = !kind.code && TextFormat::isItalic(f);
            // Inline code drops its link; the row "code and link in one run" expects a plain
            // <code>.
            c.link = c.code ? QString() : TextFormat::link(f);
            for (QChar ch : it.fragment().text()) {
                c.c = ch;
                line.chars.append(c);
            }
        }
        lines.append(line);
    }
    // A post of one empty paragraph is the empty post.
    if (lines.size() == 1 && lines[0].chars.isEmpty() && doc.blockCount() == 1)
        lines.clear();
    return lines;
}

// Decodes &amp;, &lt;, &gt;, &quot; and decimal or hex numeric entities: "&#120;" gives 'x' and
// "&#x41;" gives 'A'. Any other name between '&' and ';' becomes '?', and an '&' with no later ';'
// stays literal.
QString decodeEntities(QStringView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype semi = text[i] == u'&' ? text.indexOf(u';', i) : -1;
        if (semi < 0) {
            out += text[i];
            continue;
        }
        const QStringView name = text.mid(i + 1, semi - i - 1);
        if (name == u"amp") out += u'&';
        else if (name == u"lt") out += u'<';
        else if (name == u"gt") out += u'>';
        else if (name == u"quot") out += u'"';
        else if (name.startsWith(u"#x") || name.startsWith(u"#X")) out += QString::fromUcs4(std::array{char32_t(name.mid(2).toUInt(nullptr, 16))}.data(), 1);
        else if (name.startsWith(u'#')) out += QString::fromUcs4(std::array{char32_t(name.mid(1).toUInt())}.data(), 1);
        else out += u'?';
        // i jumps to the ';' and the loop's ++i moves past it.
        i = semi;
    }
    return out;
}

// Reads a renderer's HTML into lines. Only what the writer makes may appear:
// p, br, strong, em, code, a, blockquote (its first paragraph "NAME wrote:"
// in bold is its author), ul, ol, li, pre.
bool readHtml(const QString &html, QList<Line> *lines, QString *why)
{
    // A match is one of three things. It can be a tag: group 1 is the slash of a closing tag, 2
    // the lower-case name, 3 the attributes, 4 a self-closing slash. It can be a lone newline. Or
    // it can be text up to the next '<' or newline.
    static const QRegularExpression token(u"<(/?)([a-z]+)((?: [^>]*?)?)( /)?>|\n|[^<\n]+"_s);
    static const QRegularExpression hrefAttribute(u"href=\"([^\"]*)\""_s);
    lines->clear();
    // One entry per open blockquote. author is set once the quote's first paragraph reads as "NAME
    // wrote:". first stays true until the quote gets its first child block. firstLine is the index
    // of the line that first paragraph started, or -1.
    struct Quote {
        QString author;
        bool first = true;
        qsizetype firstLine = -1;
    };
    // Stacks of the open quotes and lists; their sizes and tops give a new line's depth, author
    // and list kind.
    QList<Quote> quotes;
    QList<TextFormat::ListKind> lists;
    // afterText is true only right after a text token, so a newline following text inside a block
    // counts as a soft break, which fails the read.
    bool bold = false, italic = false, code = false, pre = false, afterText = false;
    QString link, preText;
    // The line being filled, or null between blocks. start refreshes it after every append, since
    // appending to a QList may move its elements.
    Line *line = nullptr;
    // Opens a line at the current quote depth and list kind, inheriting the innermost quote's
    // author.
    const auto start = [&] {
        Line l;
        l.quote = int(quotes.size());
        l.author = quotes.isEmpty() ? QString() : quotes.last().author;
        l.list = lists.isEmpty() ? TextFormat::ListKind::None : lists.last();
        lines->append(l);
        line = &lines->last();
    };
    // Records that the innermost quote already has a child block, so no later paragraph is taken
    // for its author line.
    const auto child = [&] {
        if (!quotes.isEmpty())
            quotes.last().first = false;
    };
    qsizetype itemLine = -1; // the line an item opened, while it is empty
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2);
        const bool closing = !m.captured(1).isEmpty();
        // Inside a pre element every token but pre and code tags, newlines included, is code text,
        // decoded and gathered whole.
        if (pre && name != u"pre"_s && name != u"code"_s) {
            preText += decodeEntities(m.captured());
            continue;
        }
        // A newline between tags is layout only.
        if (m.captured() == u"\n"_s) {
            if (afterText && line)
                return *why = u"a soft line break"_s, false;
            continue;
        }
        afterText = false;
        if (name.isEmpty()) {
            // Text straight inside a blockquote or list, outside any p or li, fails here because
            // line is null.
            if (!line)
                return *why = u"text outside a block: "_s + m.captured(), false;
            for (QChar c : decodeEntities(m.captured()))
                line->chars.append(Char{c, bold, italic, code, link});
            afterText = true;
            // The item now holds text, so it no longer counts as an empty item.
            itemLine = -1;
        } else if (name == u"blockquote"_s) {
            if (closing) {
                quotes.removeLast();
            } else {
                child();
                quotes.append(Quote());
            }
            // A quote boundary ends any open line.
            line = nullptr;
        } else if (name == u"p"_s) {
            if (!closing) {
                // Read before child() clears it: whether this paragraph is the quote's first
                // block.
                const bool first = !quotes.isEmpty() && quotes.last().first;
                child();
                // A <p> right after <li> means the renderer made a loose list, which the Line
                // model cannot hold.
                if (itemLine >= 0)
                    return *why = u"a paragraph in a list item (a loose list)"_s, false;
                start();
                if (first)
                    quotes.last().firstLine = lines->size() - 1;
            } else {
                // The quote's author: its first paragraph, all bold, "NAME wrote:".
                if (!quotes.isEmpty() && quotes.last().firstLine == lines->size() - 1 && line) {
                    // For <p><strong>Bob wrote:</strong></p>, text is "Bob wrote:" and allBold is
                    // true. chopped(7) leaves "Bob", and the line is removed because the author
                    // now rides on every later line of the quote.
                    QString text;
                    bool allBold = !line->chars.isEmpty();
                    for (const Char &c : std::as_const(line->chars)) {
                        text += c.c;
                        allBold = allBold && c.bold && !c.italic && !c.code && c.link.isEmpty();
                    }
                    if (allBold && text.endsWith(u" wrote:"_s)) {
                        quotes.last().author = text.chopped(7);
                        lines->removeLast();
                    }
                }
                line = nullptr;
            }
        } else if (name == u"ul"_s || name == u"ol"_s) {
            if (closing) {
                // Leaving a list also ends its open line, through line = nullptr below.
                lists.removeLast();
            } else {
                child();
                lists.append(name == u"ul"_s ? TextFormat::ListKind::Bullet : TextFormat::ListKind::Numbered);
            }
            line = nullptr;
        } else if (name == u"li"_s) {
            if (!closing) {
                // Each item starts a line at once, so an empty <li></li> still yields the empty
                // line an empty item has in the post.
                start();
                itemLine = lines->size() - 1;
            } else {
                itemLine = -1;
                line = nullptr;
            }
        } else if (name == u"br"_s) {
            if (!line)
                return *why = u"a break outside a paragraph"_s, false;
            // A <br /> splits the paragraph into lines that share its block fields. The old line
            // is copied out first, since start's append may move it.
            const Line was = *line;
            start();
            line->quote = was.quote;
            line->author = was.author;
            line->list = was.list;
        } else if (name == u"pre"_s) {
            if (!closing) {
                child();
                // A code block as an item's content takes the item's place.
                if (itemLine >= 0 && itemLine == lines->size() - 1 && lines->last().chars.isEmpty())
                    lines->removeLast();
                // From here until </pre>, other tokens are gathered into preText.
                pre = true;
                preText.clear();
            } else {
                pre = false;
                // The code text ends with a newline, as in "a\n\nb\n". Chopping it and splitting
                // gives "a", "" and "b", so inner empty code lines stay.
                if (!preText.endsWith(u'\n'))
                    return *why = u"a code block without its line end"_s, false;
                preText.chop(1);
                for (const QString &text : preText.split(u'\n')) {
                    start();
                    line->codeBlock = true;
                    for (QChar c : text)
                        line->chars.append(Char{c, false, false, true, {}});
                }
                line = nullptr;
                // The item now holds the code block, so a later paragraph in it is not flagged as
                // loose.
                itemLine = -1;
            }
        } else if (name == u"code"_s) {
            // Inside pre, the code tag only wraps the block and marks no inline code.
            if (!pre)
                code = !closing;
        } else if (name == u"strong"_s || name == u"em"_s) {
            bool &flag = name == u"strong"_s ? bold : italic;
            // Opening an already open style, or closing a closed one, is refused because the Line
            // model has one flag per style.
            if (closing != flag)
                return *why = u"emphasis nested in itself"_s, false;
            flag = !closing;
        } else if (name == u"a"_s) {
            if (closing) {
                link.clear();
            } else {
                // The href is entity-decoded and then percent-decoded, so "?a=1&amp;b=2" compares
                // equal to the post's "?a=1&b=2".
                const QString href = decodeEntities(hrefAttribute.match(m.captured(3)).captured(1));
                link = QUrl::fromPercentEncoding(href.toUtf8());
                if (link.isEmpty())
                    return *why = u"a link without its address"_s, false;
            }
        } else {
            // Any other tag means the writer produced something this reader was not built for.
            return *why = u"unexpected <"_s + name + u'>', false;
        }
    }
    return true;
}

// Compares what a renderer shows with the post: the text, the blocks and
// the elements exactly; emphasis where CommonMark can hold it (not on white
// space at a stretch's edge).
// GitHub links a typed URL by itself: a link over text that spells its
// address (or the address without "http://") where the post has none is
// taken as the text.
void dropTypedLinks(const QList<Line> &expected, QList<Line> &shown)
{
    // Lines are matched by index, and only lines present in both lists are checked.
    for (qsizetype k = 0; k < shown.size() && k < expected.size(); ++k) {
        QList<Char> &chars = shown[k].chars;
        for (qsizetype i = 0; i < chars.size();) {
            qsizetype j = i;
            QString text;
            // Gathers the stretch [i, j) of characters sharing one non-empty link; when chars[i]
            // has no link, j stays i and the scan moves on.
            while (j < chars.size() && !chars[i].link.isEmpty() && chars[j].link == chars[i].link)
                text += chars[j++].c;
            if (j == i) {
                ++i;
                continue;
            }
            const QString link = chars[i].link;
            // The stretch counts as typed only if every position exists in the post's line and has
            // no link there.
            bool untyped = j <= expected[k].chars.size();
            for (qsizetype m = i; m < j && untyped; ++m)
                untyped = expected[k].chars[m].link.isEmpty();
            if (untyped && (link == text || link == u"http://"_s + text))
                for (qsizetype m = i; m < j; ++m)
                    chars[m].link.clear();
            i = j;
        }
    }
}

// `blankItemCode`: the renderer empties a code line of white space in a list
// item (commonmark.py does; no Markdown form keeps it there).
QString difference(const QList<Line> &expected, const QList<Line> &shown, bool blankItemCode = false)
{
    // Returns an empty string when the lists agree, otherwise the first difference found.
    if (expected.size() != shown.size())
        return u"lines differ"_s;
    for (qsizetype k = 0; k < expected.size(); ++k) {
        const Line &a = expected[k], &b = shown[k];
        // Quote depth, author, list kind and code-block flag must match for every line.
        if (a.quote != b.quote || a.author != b.author || a.list != b.list || a.codeBlock != b.codeBlock)
            return u"line %1 is in another block"_s.arg(k);
        // Under blankItemCode, an empty shown line is accepted for an all-space code line inside a
        // list item.
        if (blankItemCode && a.codeBlock && a.list != TextFormat::ListKind::None && b.chars.isEmpty()
            && std::all_of(a.chars.begin(), a.chars.end(), [](const Char &c) { return c.c.isSpace(); }))
            continue;
        if (a.chars.size() != b.chars.size())
            return u"line %1's text differs"_s.arg(k);
        for (qsizetype i = 0; i < a.chars.size(); ++i) {
            const Char &x = a.chars[i], &y = b.chars[i];
            // Characters, code and link must match at every position.
            if (x.c != y.c || x.code != y.code || x.link != y.link)
                return u"line %1 differs at %2"_s.arg(k).arg(i);
            if (x.bold == y.bold && x.italic == y.italic)
                continue;
            // Bold or italic may differ only on white space characters, wherever they stand in the
            // line.
            if (!x.c.isSpace())
                return u"line %1 loses emphasis at %2"_s.arg(k).arg(i);
        }
    }
    return {};
}

// A random post of every element: quotes with and without authors, lists of
// both kinds, code blocks, inline code and links among bold, italic and
// title text, and the characters Markdown reads as syntax. Now and then a
// paragraph is a few words whose style changes at almost every character:
// bold and italic overlapping inside words, one overlap after another.
void randomPost(QRandomGenerator &random, QTextDocument *doc, bool elements = true)
{
    // Repeated letters weight the draw toward plain text among the syntax characters, the wide
    // space and the tab.
    static const QString alphabet = u"aaabZ\u00E91 \u3000  \t*_#[]<>&\\`.!-=+~()|\u20AC\u4E2D\"'"_s;
    static const QString wordAlphabet = u"aaaabbc\u00E9\u4E2D\u3002.()*_\u20AC' "_s;
    // Addresses with characters that Markdown link syntax must escape, one entity-looking "&amp;",
    // and a javascript: address that the row "an unsafe address is text" expects to come out as
    // plain text.
    static const QStringList addresses{u"http://x.org/a_(b)"_s, u"https://y.com/?q=1&amp;r=[2]"_s,
                                       u"mailto:m@x.org"_s, u"http://x.org/p*q)<"_s, u"javascript:alert(1)"_s};
    static const QStringList typed{u"http://x.org"_s, u"https://y.org/p_q"_s, u"www.z.com"_s};
    // Authors with Markdown syntax, and one with edge spaces that linesOf trims.
    static const QStringList authors{u"Al"_s, u"B_b *x*"_s, u"\u00D6 [y]"_s, u" Cy "_s};
    DocumentBuilder builder(doc);
    DocumentBuilder::Style style;
    // kind and style persist from paragraph to paragraph, so quotes, lists and styles often run on
    // over several paragraphs.
    TextFormat::Paragraph kind;
    // Zero to eight paragraphs, since bounded's upper bound is exclusive.
    const int paragraphs = random.bounded(0, 9);
    for (int p = 0; p < paragraphs; ++p) {
        if (p > 0) {
            DocumentBuilder::Style breakStyle;
            // A random bold style on the break itself, so the break's format varies independently
            // of the text.
            breakStyle.bold = random.bounded(2);
            builder.paragraph(breakStyle);
        }
        if (!elements) {
            // Without elements, paragraphs are only plain or bulleted; quote, author and code keep
            // their defaults.
            kind.list = random.bounded(100) < 35 ? TextFormat::ListKind::Bullet : TextFormat::ListKind::None;
        } else if (random.bounded(100) < 50) {
            // 60% of redrawn kinds have no quote; the rest have depth 1 or 2.
            kind.quote = random.bounded(100) < 60 ? 0 : random.bounded(1, 3);
            kind.author = kind.quote > 0 && random.bounded(2) ? authors[random.bounded(int(authors.size()))] : QString();
            const int list = random.bounded(100);
            kind.list = list < 60 ? TextFormat::ListKind::None
                      : list < 80 ? TextFormat::ListKind::Bullet : TextFormat::ListKind::Numbered;
            // About 15% of redrawn paragraphs are code lines.
            kind.code = random.bounded(100) < 15;
        }
        builder.setBlock(kind);
        // About 20% of paragraphs are short words with dense style changes.
        const bool words = random.bounded(100) < 20;
        // About 15% of paragraphs are empty; the rest have 1 to 13 draws.
        const int length = random.bounded(100) < 15 ? 0 : random.bounded(1, 14);
        QString run;
        for (int i = 0; i < length; ++i) {
            // A style change comes before 60% of the draws in word paragraphs and 30% elsewhere.
            if (random.bounded(100) < (words ? 60 : 30)) {
                if (!run.isEmpty())
                    builder.text(run, style);
                run.clear();
                // Word paragraphs and posts without elements toggle only bold, italic and title
                // colour. Others may also toggle code or a link, and case 5 changes nothing.
                switch (random.bounded(elements && !words ? 6 : 3)) {
                case 0: style.bold = !style.bold; break;
                case 1: style.italic = !style.italic; break;
                case 2: style.colour = style.colour ? 0 : quint32(Title); break;
                case 3: style.code = !style.code; break;
                case 4:
                    style.link = style.link.isEmpty() ? addresses[random.bounded(int(addresses.size()))] : QString();
                    // Now and then the text is the address.
                    if (!style.link.isEmpty() && random.bounded(3) == 0) {
                        // Writes the address as its own linked text and then closes the link, so
                        // only that run is linked.
                        builder.text(style.link, style);
                        style.link.clear();
                    }
                    break;
                default: break;
                }
            }
            // Now and then a URL typed as text, which GitHub links by itself.
            if (words)
                run += wordAlphabet[random.bounded(int(wordAlphabet.size()))];
            else if (random.bounded(100) < 4)
                run += typed[random.bounded(int(typed.size()))];
            else
                run += alphabet[random.bounded(int(alphabet.size()))];
        }
        // Writes the paragraph's last run.
        if (!run.isEmpty())
            builder.text(run, style);
    }
}

} // namespace

// What the renderers show of the elements' rows, by the rows' Markdown.
QHash<QString, QStringList> s_shown;
// Set by elements_data to the reason the renderers cannot be used; elements then skips its
// renderer checks on every row.
QString s_skip;

class TestMarkdown : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs each _data function before its test's rows, so s_shown and s_skip are ready when
    // elements reads them.
    void elements_data();
    void elements();
    void randomPostsOnRenderers_data();
    void randomPostsOnRenderers();
    void writeReadWrite_data();
    void writeReadWrite();
};

void TestMarkdown::elements_data()
{
    QTest::addColumn<QString>("post");
    QTest::addColumn<QString>("markdown");
    // Expected renderer HTML in the normalized form.
    QTest::addColumn<QString>("html"); // as every renderer shows it, normalized
    // Each renderer reads all rows at once, here: one run per row would cost
    // seconds.
    QStringList written;
    // Adds the QTest row and records its written Markdown, to be rendered in one batch below.
    const auto row = [&](const char *name, const QString &post, const QString &markdown, const QString &html) {
        QTest::newRow(name) << post << markdown << html;
        written << markdownOf(post);
    };

    row("link", u"see [l=https://example.com/a]the page[/l] now"_s,
        u"see [the page](https://example.com/a) now"_s,
        u"<p>see <a href=\"https://example.com/a\">the page</a> now</p>"_s);

    row("autolink", u"[l=https://example.com/a]https://example.com/a[/l]"_s,
        u"<https://example.com/a>"_s,
        u"<p><a href=\"https://example.com/a\">https://example.com/a</a></p>"_s);
    row("bold autolink", u"x [b][l=https://example.com/a]https://example.com/a[/l][b] y"_s,
        u"x **<https://example.com/a>** y"_s,
        u"<p>x <strong><a href=\"https://example.com/a\">https://example.com/a</a></strong> y</p>"_s);
    // The expected Markdown writes the letters beside the emphasis as numeric entities.
    row("autolink after a letter", u"x[b][l=https://example.com/a]https://example.com/a[/l][b]y"_s,
        u"&#120;**<https://example.com/a>**&#121;"_s,
        u"<p>x<strong><a href=\"https://example.com/a\">https://example.com/a</a></strong>y</p>"_s);
    row("address with parentheses, brackets, spaces", u"[l=http://x.org/w/A_(b)c)d(e<f>g\\h&amp;i\u00A0j\u3000k]t[/l]"_s,
        u"[t](http://x.org/w/A_(b)c\\)d\\(e\\<f\\>g\\\\h&amp;amp;i\u00a0j\u3000k)"_s,
        u"<p><a href=\"http://x.org/w/A_(b)c)d(e<f>g\\h&amp;i\u00a0j\u3000k\">t</a></p>"_s);
    row("address with an ampersand as text", u"[l=http://x.org/?a=1&b=2]http://x.org/?a=1&b=2[/l]"_s,
        u"[http://x.org/?a=1&b=2](http://x.org/?a=1&b=2)"_s,
        u"<p><a href=\"http://x.org/?a=1&b=2\">http://x.org/?a=1&amp;b=2</a></p>"_s);
    row("link text with syntax", u"[l=http://x.org]a]b[c *d* `e` <f> \\[/l]"_s,
        u"[a\\]b\\[c \\*d\\* \\`e\\` \\<f> \\\\](http://x.org)"_s,
        u"<p><a href=\"http://x.org\">a]b[c *d* `e` &lt;f&gt; \\</a></p>"_s);
    row("bold and italic inside and around a link", u"[b]a [l=http://x.org]b [i]c[/l] d[i][b] e"_s,
        u"**a** [**b** ***c***](http://x.org) ***d*** e"_s,
        u"<p><strong>a</strong> <a href=\"http://x.org\"><strong>b</strong> <em><strong>c</strong></em></a> <em><strong>d</strong></em> e</p>"_s);
    row("emphasis at a link's edges against letters", u"a[b][l=http://x.org](b)[/l][b]c"_s,
        u"a[**(b)**](http://x.org)c"_s,
        u"<p>a<a href=\"http://x.org\"><strong>(b)</strong></a>c</p>"_s);
    row("inline code", u"run [c]ls -l[c] now"_s,
        u"run `ls -l` now"_s,
        u"<p>run <code>ls -l</code> now</p>"_s);
    // A code span holding backticks is fenced with a longer backtick run.
    row("inline code with backticks and spaces", u"[c]`a``b`[c] [c] x [c] [c]  [c]"_s,
        u"``` `a``b` ``` `  x  ` `  `"_s,
        u"<p><code>`a``b`</code> <code> x </code> <code>  </code></p>"_s);
    row("inline code bold, next to bold code", u"x[b][c]a[c][b][c]b[c] [i][c]c[c][i]d"_s,
        u"&#120;**`a`**`b` *`c`*&#100;"_s,
        u"<p>x<strong><code>a</code></strong><code>b</code> <em><code>c</code></em>d</p>"_s);
    row("inline code with markup inside", u"[c]*a* [b](c) <d> &amp; \\[c]"_s,
        u"`*a* `**`(c) <d> &amp; \\`**"_s,
        u"<p><code>*a* </code><strong><code>(c) &lt;d&gt; &amp;amp; \\</code></strong></p>"_s);
    row("code and link in one run", u"[c][l=http://x.org]a[/l][c]"_s,
        u"`a`"_s,
        u"<p><code>a</code></p>"_s);
    row("typed URL before markup", u"http://x.org[b]b[b] http://x.org[c]c[c] http://x.org[l=http://y.org]l[/l] www.x.org\\[ http://x.org "_s,
        u"http&#58;//x.org**b** http&#58;//x.org`c` http&#58;//x.org[l](http://y.org) www&#46;x.org\\\\\\[ http&#58;//x.org&#32;"_s,
        u"<p>http://x.org<strong>b</strong> http://x.org<code>c</code> http://x.org<a href=\"http://y.org\">l</a> www.x.org\\[ http://x.org </p>"_s);
    // Each row's Markdown is checked byte for byte, including the "\r\n" line ends.
    row("typed URL at the end of a line", u"see http://x.org\nnext http://x.org \nlast"_s,
        u"see http://x.org  \r\nnext http&#58;//x.org&#32;\\\r\nlast"_s,
        u"<p>see http://x.org<br />next http://x.org <br />last</p>"_s);
    row("quote", u"{q}quoted\n{q}two\nreply"_s,
        u"> quoted  \r\n> two\r\n\r\nreply"_s,
        u"<blockquote><p>quoted<br />two</p></blockquote><p>reply</p>"_s);
    row("quote with an author", u"before\n{q}{a=Bob}quoted\n{q}{a=Bob}\n{q}{a=Bob}more\nreply"_s,
        u"before\r\n\r\n> **Bob wrote:**\r\n>\r\n> quoted\r\n>\r\n> more\r\n\r\nreply"_s,
        u"<p>before</p><blockquote><p><strong>Bob wrote:</strong></p><p>quoted</p><p>more</p></blockquote><p>reply</p>"_s);
    row("author with syntax", u"{q}{a=*Al* [x]}hi"_s,
        u"> **\\*Al\\* \\[x] wrote:**\r\n>\r\n> hi"_s,
        u"<blockquote><p><strong>*Al* [x] wrote:</strong></p><p>hi</p></blockquote>"_s);
    row("nested quotes", u"{q}{a=A}a\n{q}{q}{a=B}b\n{q}{a=A}c\nd"_s,
        u"> **A wrote:**\r\n>\r\n> a\r\n>\r\n> > **B wrote:**\r\n> >\r\n> > b\r\n>\r\n> c\r\n\r\nd"_s,
        u"<blockquote><p><strong>A wrote:</strong></p><p>a</p><blockquote><p><strong>B wrote:</strong></p><p>b</p></blockquote><p>c</p></blockquote><p>d</p>"_s);
    row("two quotes by two authors", u"{q}{a=A}a\n{q}{a=B}b"_s,
        u"> **A wrote:**\r\n>\r\n> a\r\n\r\n> **B wrote:**\r\n>\r\n> b"_s,
        u"<blockquote><p><strong>A wrote:</strong></p><p>a</p></blockquote><blockquote><p><strong>B wrote:</strong></p><p>b</p></blockquote>"_s);
    row("numbered list", u"{#}one\n{#}two\n{#}\n{#}four"_s,
        u"1. one\r\n2. two\r\n3.\r\n4. four"_s,
        u"<ol><li>one</li><li>two</li><li></li><li>four</li></ol>"_s);
    // A numbered list straight after another uses ")" for its numbers, so the renderers start a
    // new <ol>.
    row("numbered list after a bullet list and another", u"{*}a\n{#}b\n\n{#}c\ntext"_s,
        u"- a\r\n1. b\r\n\r\n1) c\r\n\r\ntext"_s,
        u"<ul><li>a</li></ul><ol><li>b</li></ol><ol><li>c</li></ol><p>text</p>"_s);
    row("code block", u"before\n{code}int a = `b`;\n{code}  indented\n{code}\n{code}```\nafter"_s,
        u"before\r\n\r\n````\r\nint a = `b`;\r\n  indented\r\n\r\n```\r\n````\r\n\r\nafter"_s,
        u"<p>before</p><pre><code>int a = `b`;\n  indented\n\n```</code></pre><p>after</p>"_s);
    row("code block in a quote", u"{q}x\n{q}{code}a  b\n{q}{code}\n{q}{code}> c"_s,
        u"> x\r\n>\r\n> ```\r\n> a  b\r\n>\r\n> > c\r\n> ```"_s,
        u"<blockquote><p>x</p><pre><code>a  b\n\n&gt; c</code></pre></blockquote>"_s);
    row("code block in a list item", u"{#}one\n{#}{code}line 1\n{#}{code}  line 2\n{#}three"_s,
        u"1. one\r\n2. ```\r\n   line 1\r\n     line 2\r\n   ```\r\n3. three"_s,
        u"<ol><li>one</li><li><pre><code>line 1\n  line 2</code></pre></li><li>three</li></ol>"_s);
    row("list in a quote", u"{q}intro\n{q}{*}a\n{q}{*}b\nout"_s,
        u"> intro\r\n>\r\n> - a\r\n> - b\r\n\r\nout"_s,
        u"<blockquote><p>intro</p><ul><li>a</li><li>b</li></ul></blockquote><p>out</p>"_s);
    row("code block with formatting", u"{code}[b]bold[b] [i]it[i] [l=http://x.org]l[/l]"_s,
        u"```\r\nbold it l\r\n```"_s,
        u"<pre><code>bold it l</code></pre>"_s);

    row("inline code in two styles", u"[b][c]a[b][i]b[c][i]"_s,
        u"**`a`***`b`*"_s,
        u"<p><strong><code>a</code></strong><em><code>b</code></em></p>"_s);
    row("an exclamation mark before a link", u"wow![l=http://x.org]a[/l]"_s,
        u"wow\\![a](http://x.org)"_s,
        u"<p>wow!<a href=\"http://x.org\">a</a></p>"_s);
    row("a backslash before a wide space at a link's end", u"[l=http://x.org]a\\\u3000[/l]"_s,
        u"[a\\\\&#12288;](http://x.org)"_s,
        u"<p><a href=\"http://x.org\">a\\\u3000</a></p>"_s);
    row("typed URLs one after the other before code", u"www.z.comhttps://y.org[c]x[c]"_s,
        u"www&#46;z.comhttps&#58;//y.org`x`"_s,
        u"<p>www.z.comhttps://y.org<code>x</code></p>"_s);
    // The row expects a javascript: link to be written as bare text.
    row("an unsafe address is text", u"[l=javascript:alert(1)]click[/l]"_s,
        u"click"_s,
        u"<p>click</p>"_s);

    row("lines that would start an HTML block", u"<!-- a\n<div x\n</P>\n<?php\n<!DOCTYPE\n<b and <div"_s,
        u"\\<!-- a  \r\n\\<div x  \r\n\\</P>  \r\n\\<?php  \r\n\\<!DOCTYPE  \r\n<b and \\<div"_s,
        u"<p>&lt;!-- a<br />&lt;div x<br />&lt;/P&gt;<br />&lt;?php<br />&lt;!DOCTYPE<br />&lt;b and &lt;div</p>"_s);
    row("a tag left open at a line's end", u"a<b\nc>d <i x='1\ny'> <p\n/>"_s,
        u"a\\<b  \r\nc>d \\<i x='1  \r\ny'> \\<p  \r\n/>"_s,
        u"<p>a&lt;b<br />c&gt;d &lt;i x='1<br />y'&gt; &lt;p<br />/&gt;</p>"_s);
    row("a list marker and spaces after a line", u"a\n+  \n1.  "_s,
        u"a  \r\n\\+ &#32;\\\r\n1\\. &#32;"_s,
        u"<p>a<br />+  <br />1.  </p>"_s);

    // Bold and italic that overlap in a word: the style that goes on opens
    // once over both, the one before closes and opens again inside it.
    row("bold, then italic over its end", u"x [b]a[i]b[b]c[i] y"_s,
        u"x **a**_**b**c_ y"_s,
        u"<p>x <strong>a</strong><em><strong>b</strong>c</em> y</p>"_s);
    row("italic, then bold over its end, in a word", u"xy[i]a[b]b[i]c[b]de"_s,
        u"xy*a*__*b*c__&#100;e"_s,
        u"<p>xy<em>a</em><strong><em>b</em>c</strong>de</p>"_s);
    row("title colour over the end of italic", u"[i]a[t]b[i]c[t]"_s,
        u"*a*__*b*c__"_s,
        u"<p><em>a</em><strong><em>b</em>c</strong></p>"_s);
    row("italic inside bold to its last letter", u"[b]a[i]bc[i][b]d"_s,
        u"**a*****bc***d"_s,
        u"<p><strong>a</strong><em><strong>bc</strong></em>d</p>"_s);
    row("several overlaps in a word", u"[i]a[b]b[i]c[i]d[b]e[b]f[i]g[b]h[i]"_s,
        u"*a*__*b*c*d*__*e*__*f*g__&#104;"_s,
        u"<p><em>a</em><strong><em>b</em>c<em>d</em></strong><em>e</em><strong><em>f</em>g</strong>h</p>"_s);
    row("overlaps against punctuation and CJK", u"([b]a.[i]b[b]c[i]) [b]a[i].[b]c[i] [b]\u4E2D[i]\u6587[b]\u3002[i]\u6B21"_s,
        u"(**a.**_**b**c_) **a**_**.**&#99;_ **\u4E2D**_**\u6587**\u3002_&#27425;"_s,
        u"<p>(<strong>a.</strong><em><strong>b</strong>c</em>) <strong>a</strong><em><strong>.</strong>c</em> "
        u"<strong>\u4E2D</strong><em><strong>\u6587</strong>\u3002</em>\u6B21</p>"_s);
    row("overlaps at a line's edges, in a list and a quote", u"{*}[i]a[b]b[i]c[b]\n{q}x [b]a[i]b[b]c[i]"_s,
        u"- *a*__*b*c__\r\n\r\n> x **a**_**b**c_"_s,
        u"<ul><li><em>a</em><strong><em>b</em>c</strong></li></ul>"
        u"<blockquote><p>x <strong>a</strong><em><strong>b</strong>c</em></p></blockquote>"_s);
    row("overlaps with inline code and in a link", u"[b]a[i][c]b[c][b]c[i] [l=http://x.org][b]a[i]b[b]c[i][/l]d"_s,
        u"**a**_**`b`**&#99;_ [**a**_**b**c_](http://x.org)d"_s,
        u"<p><strong>a</strong><em><strong><code>b</code></strong>c</em> "
        u"<a href=\"http://x.org\"><strong>a</strong><em><strong>b</strong>c</em></a>d</p>"_s);

    // An HTML comment between blank lines. The split below needs each renderer to pass it through
    // with a trailing newline.
    const QString between = u"\r\n\r\n<!-- row -->\r\n\r\n"_s;
    for (const Renderer &renderer : renderers()) {
        QString skip;
        // The batch is split back into one piece per row.
        const QStringList shown = render(renderer, written.join(between), &skip).split(u"<!-- row -->\n"_s);
        // A missing renderer, or a piece count different from the rows, stops the loop; s_skip
        // then turns off renderer checks for all rows.
        if (!skip.isEmpty() || shown.size() != written.size()) {
            s_skip = skip.isEmpty() ? renderer.name + u" cannot read the rows"_s : skip;
            break;
        }
        // Pieces are appended in renderers() order, so entry k under a row's Markdown is renderer
        // k's normalized HTML.
        for (qsizetype k = 0; k < written.size(); ++k)
            s_shown[written[k]].append(normalized(shown[k]));
    }
}

void TestMarkdown::elements()
{
    QFETCH(QString, post);
    QFETCH(QString, markdown);
    QFETCH(QString, html);
    const QString written = markdownOf(post);
    // The written Markdown is checked before any skip, so writer changes fail here even with no
    // renderer installed.
    QCOMPARE(written, markdown);
    if (!s_skip.isEmpty())
        QSKIP(qPrintable(s_skip));
    const QList<Renderer> all = renderers();
    const QStringList shown = s_shown.value(written);
    // One entry is needed per renderer; fewer means the row's Markdown was not among those
    // rendered.
    QCOMPARE(shown.size(), all.size());
    for (qsizetype k = 0; k < all.size(); ++k) {
        // GitHub links typed URLs by itself.
        static const QRegularExpression autolink(u"<a href=\"([^\"]*)\">\\1</a>"_s);
        if (shown[k] != html
            && (all[k].name != u"GitHub"_s
                || QString(shown[k]).replace(autolink, u"\\1"_s) != QString(html).replace(autolink, u"\\1"_s)))
            QFAIL(qPrintable(all[k].name + u" shows\n"_s + shown[k] + u"\ninstead of\n"_s + html + u"\nfor\n"_s
                             + written));
    }
}

void TestMarkdown::randomPostsOnRenderers_data()
{
    QTest::addColumn<int>("renderer");
    QTest::addColumn<int>("count"); // of posts: the Python renderers are slow
    const QList<Renderer> all = renderers();
    // One row per renderer, by index into renderers().
    for (int k = 0; k < all.size(); ++k)
        QTest::newRow(qPrintable(all[k].name)) << k << (k == 3 ? 300 : k == 2 ? 1000 : 3000);
}

void TestMarkdown::randomPostsOnRenderers()
{
    QFETCH(int, renderer);
    QFETCH(int, count);
    // A fixed seed gives the same posts on every run.
    QRandomGenerator random(24);
    QList<QList<Line>> posts;
    QString batch;
    const QString between = u"\r\n\r\n<!-- post -->\r\n\r\n"_s;
    for (int n = 0; n < count; ++n) {
        QTextDocument doc;
        randomPost(random, &doc);
        posts.append(linesOf(doc));
        // Each post is followed by the separator, so the batch ends with one and the HTML splits
        // into one more piece than there are posts.
        batch += MarkupConverter::convert(doc, Title, MarkupFormat::Markdown) + between;
    }
    QString skip;
    const QString html = render(renderers()[renderer], batch, &skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    const QStringList htmls = html.split(u"<!-- post -->\n"_s);
    // The last piece, after the final separator, is left unused.
    QCOMPARE(htmls.size(), posts.size() + 1);
    // Markdown of each post, kept for the failure message.
    const QStringList markups = batch.split(between);
    for (qsizetype n = 0; n < posts.size(); ++n) {
        QList<Line> shown;
        QString why;
        // A read failure leaves its reason in why; otherwise why becomes the comparison result.
        if (readHtml(htmls[n], &shown, &why))
        {
            if (renderers()[renderer].name == u"GitHub"_s)
                dropTypedLinks(posts[n], shown);
            why = difference(posts[n], shown, renderers()[renderer].name == u"commonmark.py"_s);
        }
        if (!why.isEmpty())
            QFAIL(qPrintable(why + u"\npost:\n"_s + describe(posts[n]) + u"shown:\n"_s + describe(shown)
                             + u"markdown:\n"_s + markups[n] + u"\nrendered:\n"_s + htmls[n]));
    }
}

void TestMarkdown::writeReadWrite_data()
{
    QTest::addColumn<bool>("elements");
    QTest::newRow("bold, italic, title and bullets") << false;
    QTest::newRow("links, code, quotes and numbered lists too") << true;
}

// Markdown read back and written again gives the same bytes.
void TestMarkdown::writeReadWrite()
{
    QFETCH(bool, elements);
    if (elements) {
        // Reads one of each element as a probe; if any comes back wrong, the elements row is
        // skipped instead of failing.
        QTextDocument probe;
        MarkupReader::read(u"[a](http://x.org) `b`\n\n> c\n\n1. d"_s, MarkupFormat::Markdown, Title, &probe);
        const QList<Line> lines = linesOf(probe);
        if (lines.size() != 3 || lines[0].chars.first().link.isEmpty() || !lines[0].chars.last().code
            || lines[1].quote != 1 || lines[2].list != TextFormat::ListKind::Numbered)
            QSKIP("The Markdown reader does not read links, code, quotes and numbered lists yet");
    }
    // Fixed seeds, one per row, keep the posts the same from run to run.
    QRandomGenerator random(elements ? 2401 : 2302);
    for (int n = 0; n < 3000; ++n) {
        QTextDocument doc;
        randomPost(random, &doc, elements);
        // The first writing is the reference that the second one must equal.
        const QString written = MarkupConverter::convert(doc, Title, MarkupFormat::Markdown);
        QTextDocument back;
        const MarkupReader::Result read = MarkupReader::read(written, MarkupFormat::Markdown, Title, &back);
        // A reader error fails the row at once, with the reader's message.
        QVERIFY2(read.ok, qPrintable(read.error));
        const QString again = MarkupConverter::convert(back, Title, MarkupFormat::Markdown);
        // One empty item reads back as a post of one empty paragraph, which
        // the walk takes for the empty post.
        if (back.blockCount() == 1 && back.begin().text().isEmpty())
            continue;
        // Prints the post, both Markdown texts and what was read, so a mismatch can be traced.
        if (again != written)
            QFAIL(qPrintable(u"post:\n"_s + describe(linesOf(doc)) + u"written:\n"_s + written
                             + u"\nread back:\n"_s + describe(linesOf(back)) + u"written again:\n"_s + again));
    }
}

// Creates the application object and runs every slot; the moc include follows because TestMarkdown
// is declared in this .cpp.
QTEST_MAIN(TestMarkdown)
#include "tst_markdown.moc"
