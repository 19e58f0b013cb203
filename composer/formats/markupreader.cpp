#include "markupreader.h"

#include "documentbuilder.h"
#include "htmlreader.h"
#include "inertdocument.h"
#include "tagreader.h"
#include "textfile.h"
#include "textformat.h"

#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QVariant>

#include <cmark.h>

#include <cmath>
#include <vector>

namespace {

quint32 colourValue(double titleColour)
{
    const double rounded = std::nearbyint(titleColour);
    if (!(rounded >= 0 && rounded <= 0xFFFFFF))
        return 0;
    return quint32(rounded);
}

bool isUnordered(const QTextList *list)
{
    const QTextListFormat::Style style = list->format().style();
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
           || style == QTextListFormat::ListSquare;
}

bool isMarker(QChar c)
{
    return HtmlReader::isMarker(c);
}

// Maps what Qt read from HTML to the editor's conventions: bold, italic, the
// title colour when it is exactly that colour, links, code and code blocks
// (<pre>), quotes, unordered lists as bullets and ordered ones as numbered;
// headings become bold lines; images and other objects have no text and go.
// A block that holds only marks is no paragraph.
void mapDocument(const QTextDocument &source, const QStringList &authors, quint32 titleColour,
                 DocumentBuilder *builder)
{
    bool first = true;
    HtmlReader::Marks opened(authors);
    for (QTextBlock block = source.begin(); block.isValid() && !builder->full(); block = block.next()) {
        const QString blockText = block.text();
        // A block of images or marks alone has no text to keep.
        bool marks = false, empty = true;
        for (const QChar c : blockText) {
            if (isMarker(c))
                marks = true;
            else if (c != QChar::ObjectReplacementCharacter && !(marks && c.isSpace()))
                empty = false;
        }
        if (!blockText.isEmpty() && empty) {
            for (const QChar c : blockText)
                opened.take(c);
            continue;
        }
        const QTextList *list = block.textList();
        const TextFormat::ListKind listKind = !list ? TextFormat::ListKind::None
                                              : isUnordered(list) ? TextFormat::ListKind::Bullet
                                                                  : TextFormat::ListKind::Numbered;
        const bool heading = block.blockFormat().headingLevel() > 0;
        // Marks before the first text decide the paragraph's kind; the space
        // after them is the space Qt drops at a block's start (not in <pre>).
        qsizetype leading = 0;
        while (leading < blockText.size() && isMarker(blockText[leading]))
            opened.take(blockText[leading++]);
        if (leading > 0 && !block.blockFormat().nonBreakableLines())
            while (leading < blockText.size() && blockText[leading].isSpace())
                ++leading;
        if (!first)
            builder->paragraph({});
        builder->setBlock(opened.paragraph(listKind));
        // HTML shows no empty line for a <br> that ends a block.
        qsizetype dropAt = -1;
        if (blockText.endsWith(QChar::LineSeparator))
            dropAt = blockText.size() - 1;
        qsizetype offset = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool title = format.hasProperty(QTextFormat::ForegroundBrush)
                               && TextFormat::colour(format) == titleColour;
            const QString link = format.isAnchor() ? format.anchorHref() : QString();
            QString text = fragment.text();
            const qsizetype from = std::max<qsizetype>(0, leading - offset);
            if (dropAt >= offset && dropAt < offset + text.size())
                text[dropAt - offset] = QChar::ObjectReplacementCharacter;
            offset += fragment.length();
            // Runs of one style between marks and line breaks.
            qsizetype start = from;
            for (qsizetype i = from; i <= text.size(); ++i) {
                const bool end = i == text.size();
                if (!end && !isMarker(text[i]) && text[i] != QChar::LineSeparator)
                    continue;
                QString run = text.mid(start, i - start);
                run.remove(QChar::ObjectReplacementCharacter);
                run.replace(QChar::Nbsp, QLatin1Char(' '));
                const DocumentBuilder::Style style{heading || title || TextFormat::isBold(format),
                                                   TextFormat::isItalic(format), title ? titleColour : 0,
                                                   opened.inCode(), link};
                builder->text(run, style);
                if (!end && isMarker(text[i])) {
                    opened.take(text[i]);
                } else if (!end) {
                    // A line break inside a paragraph keeps its kind.
                    builder->paragraph(style);
                    builder->setBlock(opened.paragraph(listKind));
                }
                start = i + 1;
            }
        }
        first = false;
    }
}

// Discourse's Markdown quotes with BBCode: [quote="NAME, post:1, topic:2"]
// and [/quote], each on a line of its own, around the quoted lines (outside
// code blocks). Those pairs become Markdown quotes, the name an author line.
QString discourseQuotes(const QString &markdown)
{
    if (!markdown.contains(QLatin1String("[/quote]"), Qt::CaseInsensitive))
        return markdown;
    static const QRegularExpression opener(QStringLiteral("^ {0,3}\\[quote(=[^\\]]*|\\s[^\\]]*)?\\]\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closer(QStringLiteral("^ {0,3}\\[/quote\\]\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = markdown.split(u'\n');
    // Which lines open and close a pair; a fence's lines are code.
    std::vector<char> role(size_t(lines.size()), 0); // 'o', 'c' or 0
    std::vector<qsizetype> open;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QStringView line = lines[k];
        const QStringView trimmed = line.trimmed();
        qsizetype run = 0;
        if (!trimmed.isEmpty() && (trimmed.front() == u'`' || trimmed.front() == u'~'))
            while (run < trimmed.size() && trimmed[run] == trimmed.front())
                ++run;
        if (fenceLength > 0) {
            if (run >= fenceLength && trimmed.front() == fenceChar && trimmed.mid(run).trimmed().isEmpty())
                fenceLength = 0;
            continue;
        }
        if (run >= 3) {
            fenceChar = trimmed.front();
            fenceLength = run;
            continue;
        }
        // As deep as a quote goes in the model: each level is a prefix on
        // every line inside it.
        if (line.size() < 256 && open.size() < 32 && opener.match(line).hasMatch()) {
            open.push_back(k);
        } else if (!open.empty() && closer.match(line).hasMatch()) {
            role[size_t(open.back())] = 'o';
            role[size_t(k)] = 'c';
            open.pop_back();
        }
    }
    if (std::find(role.begin(), role.end(), 'o') == role.end())
        return markdown;
    QString out;
    out.reserve(markdown.size() + markdown.size() / 4);
    int depth = 0;
    const auto prefix = [&] { return QString(QLatin1String("> ")).repeated(depth); };
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (role[size_t(k)] == 'o') {
            ++depth;
            const QStringView line = QStringView(lines[k]).trimmed();
            const QString name = TagReader::quoteAuthor(line.mid(6, line.size() - 7));
            if (!name.isEmpty()) {
                QString escaped;
                for (const QChar c : name) {
                    if (c.unicode() < 128 && c.isPunct())
                        escaped += u'\\';
                    escaped += c;
                }
                out += prefix() + QLatin1String("**") + escaped + QLatin1String(" wrote:**\n");
            }
            continue;
        }
        if (role[size_t(k)] == 'c') {
            --depth;
            // What follows is no lazy part of the quote.
            if (k + 1 < lines.size() && !lines[k + 1].trimmed().isEmpty())
                out += prefix().trimmed() + u'\n';
            continue;
        }
        out += (lines[k].trimmed().isEmpty() ? prefix().trimmed() : prefix()) + lines[k];
        if (k + 1 < lines.size())
            out += u'\n';
    }
    return out;
}

// Reads Markdown with cmark, the CommonMark reference parser (linear in its
// input), straight into the builder: bold and italic, links (inline,
// autolinks, references), code spans and code blocks, quotes (a quote whose
// first line is only strong text ending in " wrote:" names its author),
// bullet and numbered lists, headings as bold lines, a hard break as a line
// break, each line of raw HTML as a line of its own. Paragraphs of one kind
// stand apart by an empty line; a list or a quote next to a paragraph does
// not. A numbered list that does not start at 1 keeps its numbers as text.
// Images go.
class MarkdownMapper
{
public:
    MarkdownMapper(DocumentBuilder *builder)
        : m_builder(builder)
    {
    }

    void read(const QString &markdown)
    {
        const QByteArray utf8 = discourseQuotes(markdown).toUtf8();
        cmark_node *root = cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT);
        if (!root)
            return;
        cmark_iter *iter = cmark_iter_new(root);
        for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE && !m_builder->full();)
            visit(iter, cmark_iter_get_node(iter), event == CMARK_EVENT_ENTER);
        flush();
        cmark_iter_free(iter);
        cmark_node_free(root);
    }

private:
    struct Level {
        bool bullet = true;
        bool numbered = false; // a list from 1: the model numbers it
        int number = 1;
        QChar delimiter;
    };

    DocumentBuilder::Style style(bool code = false) const
    {
        return {m_strong > 0 || m_heading, m_emph > 0, 0, code, m_links.empty() ? QString() : m_links.back()};
    }

    TextFormat::Paragraph kind() const
    {
        TextFormat::Paragraph paragraph;
        if (!m_lists.empty() && (m_lists.back().bullet || m_lists.back().numbered))
            paragraph.list = m_lists.back().bullet ? TextFormat::ListKind::Bullet : TextFormat::ListKind::Numbered;
        paragraph.quote = int(std::min<size_t>(m_quotes.size(), 32));
        if (!m_quotes.empty())
            paragraph.author = m_quotes.back();
        paragraph.code = m_codeBlock;
        return paragraph;
    }

    void text(const char *utf8, bool code = false)
    {
        if (!utf8 || !*utf8)
            return;
        const DocumentBuilder::Style now = style(code);
        if (!m_pending.isEmpty()
            && (now.bold != m_pendingStyle.bold || now.italic != m_pendingStyle.italic
                || now.code != m_pendingStyle.code || now.link != m_pendingStyle.link))
            flush();
        m_pendingStyle = now;
        m_pending += QString::fromUtf8(utf8);
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_builder->text(m_pending, m_pendingStyle);
        m_pending.clear();
    }

    // A line break inside the current block.
    void lineBreak()
    {
        flush();
        m_builder->paragraph(style());
        m_builder->setBlock(kind());
    }

    // A block with text of its own starts a line, after an empty line when
    // it and the block before are of one kind outside any list.
    void startBlock()
    {
        flush();
        const bool inList = !m_lists.empty();
        const TextFormat::Paragraph now = kind();
        if (!m_first) {
            if (!inList && m_previousParagraph && m_previousKind == now) {
                m_builder->paragraph({});
                m_builder->setBlock(now);
            }
            m_builder->paragraph({});
        }
        m_builder->setBlock(now);
        if (inList && m_itemOpen && !m_itemHasBlock && !m_lists.back().bullet && !m_lists.back().numbered) {
            const Level &level = m_lists.back();
            m_builder->text(QString(QString::number(level.number) + level.delimiter + QLatin1Char(' ')), {});
        }
        m_itemHasBlock = true;
        m_first = false;
        m_previousParagraph = !inList;
        m_previousKind = now;
    }

    // Literal lines (code, raw HTML), without the line end after the last.
    void lines(const char *utf8, bool code)
    {
        QString literal = QString::fromUtf8(utf8 ? utf8 : "");
        if (literal.endsWith(QLatin1Char('\n')))
            literal.chop(1);
        qsizetype start = 0;
        for (qsizetype i = 0; i <= literal.size(); ++i) {
            if (i < literal.size() && literal[i] != u'\n')
                continue;
            if (start > 0)
                lineBreak();
            m_builder->text(QStringView(literal).mid(start, i - start), style(code));
            start = i + 1;
        }
    }

    // The author of a quote whose first line is only strong text ending in
    // " wrote:": that strong node and the break after it are markup, and so
    // is its paragraph when nothing else is in it.
    void findAuthor(cmark_node *quote)
    {
        static const QLatin1String wrote(" wrote:");
        cmark_node *paragraph = cmark_node_first_child(quote);
        if (!paragraph || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH)
            return;
        cmark_node *strong = cmark_node_first_child(paragraph);
        if (!strong || cmark_node_get_type(strong) != CMARK_NODE_STRONG)
            return;
        cmark_node *after = cmark_node_next(strong);
        if (after && cmark_node_get_type(after) != CMARK_NODE_SOFTBREAK
            && cmark_node_get_type(after) != CMARK_NODE_LINEBREAK)
            return;
        QString name;
        for (cmark_node *part = cmark_node_first_child(strong); part; part = cmark_node_next(part)) {
            if (cmark_node_get_type(part) != CMARK_NODE_TEXT)
                return;
            name += QString::fromUtf8(cmark_node_get_literal(part));
        }
        if (!name.endsWith(wrote) || name.size() == wrote.size())
            return;
        m_quotes.back() = name.chopped(wrote.size()).trimmed();
        if (!after || !cmark_node_next(after)) {
            m_skip = paragraph;
        } else {
            m_skip = strong;
            m_skipBreak = after;
        }
    }

    void visit(cmark_iter *iter, cmark_node *node, bool enter)
    {
        if (node == m_skip || node == m_skipBreak) {
            if (enter)
                cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            return;
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_LIST:
            if (enter) {
                // Two lists of one kind side by side (the writer changes the
                // bullet to say so) stand apart by an empty line, as the post
                // had them; lists of two kinds only when an empty line is
                // between them (cmark ends the list before on it).
                if (cmark_node *before = cmark_node_previous(node);
                    before && cmark_node_get_type(before) == CMARK_NODE_LIST && m_lists.empty() && !m_first
                    && (cmark_node_get_list_type(before) == cmark_node_get_list_type(node)
                        || cmark_node_get_end_column(before) == 0
                        || cmark_node_get_start_line(node) > cmark_node_get_end_line(before) + 1)) {
                    flush();
                    m_builder->paragraph({});
                    m_builder->setBlock(kind());
                }
                const bool bullet = cmark_node_get_list_type(node) == CMARK_BULLET_LIST;
                const QChar delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? u')' : u'.';
                const int start = cmark_node_get_list_start(node);
                m_lists.push_back({bullet, !bullet && start == 1, start, delimiter});
            } else {
                m_lists.pop_back();
            }
            break;
        case CMARK_NODE_ITEM:
            if (enter) {
                m_itemOpen = true;
                m_itemHasBlock = false;
            } else {
                // An empty item stays an item.
                if (!m_itemHasBlock)
                    startBlock();
                m_itemOpen = false;
                ++m_lists.back().number;
            }
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            if (enter) {
                flush();
                m_quotes.emplace_back();
                findAuthor(node);
            } else {
                flush();
                m_quotes.pop_back();
            }
            break;
        case CMARK_NODE_PARAGRAPH:
            if (enter)
                startBlock();
            break;
        case CMARK_NODE_HEADING:
            if (enter)
                startBlock();
            else
                flush();
            m_heading = enter;
            break;
        case CMARK_NODE_CODE_BLOCK:
            m_codeBlock = true;
            startBlock();
            lines(cmark_node_get_literal(node), true);
            m_codeBlock = false;
            break;
        case CMARK_NODE_HTML_BLOCK:
            startBlock();
            lines(cmark_node_get_literal(node), false);
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            startBlock();
            break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            text(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_CODE:
            text(cmark_node_get_literal(node), true);
            break;
        case CMARK_NODE_SOFTBREAK:
            text(" ");
            break;
        case CMARK_NODE_LINEBREAK:
            lineBreak();
            break;
        case CMARK_NODE_STRONG:
            m_strong += enter ? 1 : -1;
            break;
        case CMARK_NODE_EMPH:
            m_emph += enter ? 1 : -1;
            break;
        case CMARK_NODE_LINK:
            // Kept when safe; the builder drops any other address.
            if (enter)
                m_links.push_back(QString::fromUtf8(cmark_node_get_url(node)));
            else if (!m_links.empty())
                m_links.pop_back();
            break;
        case CMARK_NODE_IMAGE:
            if (enter)
                cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            break;
        default:
            break;
        }
    }

    DocumentBuilder *m_builder;
    std::vector<Level> m_lists;
    std::vector<QString> m_links;
    std::vector<QString> m_quotes;
    cmark_node *m_skip = nullptr;
    cmark_node *m_skipBreak = nullptr;
    QString m_pending;
    DocumentBuilder::Style m_pendingStyle;
    TextFormat::Paragraph m_previousKind;
    int m_strong = 0;
    int m_emph = 0;
    bool m_heading = false;
    bool m_codeBlock = false;
    bool m_itemOpen = false;
    bool m_itemHasBlock = false;
    bool m_first = true;
    bool m_previousParagraph = false;
};

// CR LF, LF, CR, U+2028 and U+2029, as the plain-text loader counts them.
qsizetype countLineEnds(QStringView text)
{
    qsizetype ends = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || TextFormat::readsAsLineEnd(c))
            ++ends;
        else if (c == u'\r' && !(i + 1 < n && text[i + 1] == u'\n'))
            ++ends;
    }
    return ends;
}

// ---- detection ----

// Markdown's code (fenced blocks and `spans`) and Windows paths hold what
// looks like markup and is not: they are blanked out before tags are looked
// for. `code` tells whether there was any Markdown code.
QString maskCodeAndPaths(QStringView markup, bool *code)
{
    QString text = markup.toString();
    *code = false;
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (text[i] != u'\n')
                text[i] = u' ';
    };
    // Fences: a line of three or more ` or ~ (after up to three spaces) up
    // to a line of only a longer or equal run of the same, or the end. Read
    // line by line: a regular expression run from each fence would check the
    // whole text each time.
    qsizetype fenceStart = -1;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    for (qsizetype lineStart = 0; lineStart <= text.size();) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        qsizetype at = lineStart;
        while (at < lineEnd && at - lineStart < 3 && text[at] == u' ')
            ++at;
        qsizetype run = at;
        const QChar c = at < lineEnd ? text[at] : QChar();
        if (c == u'`' || c == u'~')
            while (run < lineEnd && text[run] == c)
                ++run;
        const qsizetype length = run - at;
        if (fenceStart < 0) {
            if (length >= 3) {
                *code = true;
                fenceStart = lineStart;
                fenceChar = c;
                fenceLength = length;
            }
        } else if (c == fenceChar && length >= fenceLength
                   && QStringView(text).mid(run, lineEnd - run).trimmed().isEmpty()) {
            blank(fenceStart, lineEnd);
            fenceStart = -1;
        }
        lineStart = lineEnd + 1;
    }
    if (fenceStart >= 0)
        blank(fenceStart, text.size());
    // Spans: a run of backticks up to the next run of the same length,
    // within a paragraph. Runs without a partner are looked past in one go,
    // so a line of backticks stays linear.
    QHash<qsizetype, qsizetype> noPartnerFrom; // run length -> where none is left
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u'`') {
            ++i;
            continue;
        }
        qsizetype run = i;
        while (run < text.size() && text[run] == u'`')
            ++run;
        const qsizetype length = run - i;
        if (noPartnerFrom.value(length, text.size() + 1) <= run) {
            i = run;
            continue;
        }
        qsizetype j = run, close = -1;
        while (j < text.size()) {
            if (text[j] == u'\n' && j + 1 < text.size() && text[j + 1] == u'\n')
                break;
            if (text[j] != u'`') {
                ++j;
                continue;
            }
            qsizetype k = j;
            while (k < text.size() && text[k] == u'`')
                ++k;
            if (k - j == length) {
                close = j;
                break;
            }
            j = k;
        }
        if (close < 0) {
            if (j >= text.size())
                noPartnerFrom.insert(length, run);
            i = run;
            continue;
        }
        *code = true;
        blank(i, close + length);
        i = close + length;
    }
    // A path from its drive ("C:\", "\\server") to the last word with a
    // backslash on its line.
    static const QRegularExpression path(QStringLiteral("(^|[\\s\"'(=])([A-Za-z]:\\\\|\\\\\\\\\\w)[^\\n]*"),
                                         QRegularExpression::MultilineOption);
    for (auto it = path.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype from = m.capturedStart(2);
        const QStringView line = QStringView(text).mid(from, m.capturedEnd() - from);
        qsizetype to = line.lastIndexOf(u'\\');
        while (to < line.size() && !line[to].isSpace())
            ++to;
        blank(from, from + to);
    }
    return text;
}

// Tags of each kind, counted on the masked text.
struct TagCounts {
    int original = 0;
    int bbcode = 0;
    int html = 0;
    // BBCode tags that are [quote] or [/quote] on a line of its own, as
    // Discourse's Markdown has them.
    int quoteLines = 0;
};

// A "<" or "[" after a backslash is Markdown's escaped character, no tag.
bool escaped(QStringView text, qsizetype at)
{
    return at > 0 && text[at - 1] == u'\\';
}

// The original tags are upper case, of its four kinds: <B>, <I>, <FONT
// color=...>, <UL>/<LI> (its "<br>" is HTML's too and tells nothing).
// HTML is any other tag HTML has, in any case.
void countAngleTags(QStringView text, TagCounts *counts)
{
    static const QRegularExpression original(
        QStringLiteral("<(/?(B|I|UL|LI|FONT)>|FONT\\s+color\\s*=[^>\\n]{1,40}>)"));
    static const QRegularExpression html(
        QStringLiteral("<(/?(strong|em|b|i|u|s|span|div|p|a|ul|ol|li|table|tr|td|th|html|body|head|h[1-6]|img|"
                       "blockquote|pre|code|hr|br|sup|sub|small|big|font|strike|del|ins|mark|kbd)"
                       "(\\s[^<>\\n]{0,200})?/?)>"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = original.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!escaped(text, m.capturedStart()))
            ++counts->original;
    }
    for (auto it = html.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (escaped(text, m.capturedStart()) || m.captured() == u"<br>"
            || original.match(m.captured()).hasMatch())
            continue;
        ++counts->html;
    }
}

// BBCode counts only as pairs: a known tag opened and later closed.
void countBBCodePairs(QStringView text, TagCounts *counts)
{
    static const QRegularExpression tag(
        QStringLiteral("\\[(/?)(b|i|u|s|list|color|url|quote|code|img|size|font|center|email|spoiler|php|noparse|nobbc)"
                       "(=[^\\[\\]\\n]{1,80})?\\]"),
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, int> open;
    std::vector<bool> quoteOnItsLine;
    const auto aloneOnLine = [&](const QRegularExpressionMatch &m) {
        const qsizetype lineStart = text.lastIndexOf(u'\n', m.capturedStart()) + 1;
        qsizetype lineEnd = text.indexOf(u'\n', m.capturedEnd());
        if (lineEnd < 0)
            lineEnd = text.size();
        return text.mid(lineStart, m.capturedStart() - lineStart).trimmed().isEmpty()
               && text.mid(m.capturedEnd(), lineEnd - m.capturedEnd()).trimmed().isEmpty();
    };
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (escaped(text, m.capturedStart()))
            continue;
        const QString name = m.captured(2).toLower();
        if (m.capturedView(1).isEmpty()) {
            ++open[name];
            if (name == u"quote")
                quoteOnItsLine.push_back(aloneOnLine(m));
        } else if (open.value(name) > 0 && m.capturedView(3).isEmpty()) {
            --open[name];
            counts->bbcode += 2;
            if (name == u"quote") {
                if (quoteOnItsLine.back() && aloneOnLine(m))
                    counts->quoteLines += 2;
                quoteOnItsLine.pop_back();
            }
        }
    }
}

// Signs only Markdown gives: emphasis that CommonMark reads as such, links,
// block markers at a line's start, escapes and the writer's references.
bool hasMarkdownSigns(QStringView text)
{
    static const QRegularExpression signs(QStringLiteral(
        "(^|[\\s\\p{P}])(\\*\\*|__)(?=\\S)[^\\n]{0,200}?\\S\\2(?=$|[\\s\\p{P}])"
        "|(^|[\\s\\p{P}])([*_])(?=[^\\s*_])[^\\n]{0,200}?[^\\s*_\\\\]\\4(?=$|[\\s\\p{P}])"
        "|\\]\\([^)\\s]+\\)"
        "|^ {0,3}(#{1,6} \\S|[-*+] \\S|\\d{1,9}[.)] \\S|> )"
        "|\\\\[!-/:-@\\[-`{-~]"
        "|&#\\d{1,7};"),
        QRegularExpression::MultilineOption);
    return signs.match(text).hasMatch();
}

} // namespace

// Tags decide first: the kind with the most tags wins (ties in the order
// original tags, BBCode, HTML). Without tags, Markdown's signs or code make
// Markdown, and then HTML's entities alone make HTML. Anything else is plain
// text. Code and Windows paths are masked before anything is counted.
std::optional<MarkupFormat> MarkupReader::detect(QStringView markup)
{
    bool code = false;
    const QString text = maskCodeAndPaths(markup, &code);
    TagCounts counts;
    countAngleTags(text, &counts);
    countBBCodePairs(text, &counts);
    // Discourse's Markdown: its quotes alone are BBCode.
    if (counts.bbcode > 0 && counts.bbcode == counts.quoteLines && counts.original == 0 && counts.html == 0
        && (code || hasMarkdownSigns(text)))
        return MarkupFormat::Markdown;
    const int most = std::max({counts.original, counts.bbcode, counts.html});
    if (most > 0) {
        if (counts.original == most)
            return MarkupFormat::Original;
        if (counts.bbcode == most)
            return MarkupFormat::BBCode;
        return MarkupFormat::Html;
    }
    if (code || hasMarkdownSigns(text))
        return MarkupFormat::Markdown;
    static const QRegularExpression entity(QStringLiteral("&([a-zA-Z]{2,8}|#x[0-9a-fA-F]{1,6});"));
    if (entity.match(text).hasMatch())
        return MarkupFormat::Html;
    return std::nullopt;
}

MarkupReader::Result MarkupReader::read(const QString &markup, std::optional<MarkupFormat> format,
                                        double titleColour, QTextDocument *document)
{
    return read(markup, format, titleColour, document, HtmlPath::Own);
}

MarkupReader::Result MarkupReader::readHtmlThroughQt(const QString &markup, double titleColour,
                                                     QTextDocument *document)
{
    return read(markup, MarkupFormat::Html, titleColour, document, HtmlPath::Qt);
}

MarkupReader::Result MarkupReader::read(const QString &markup, std::optional<MarkupFormat> format,
                                        double titleColour, QTextDocument *document, HtmlPath html)
{
    Result result;
    // The limits of Open, before anything is built: the size, then the line
    // ends the text holds (a tag format makes more lines of its own, which
    // the builder counts as it goes).
    if (markup.size() > TextFile::MaxSize) {
        document->clear();
        result.error = QStringLiteral("The file is larger than %1 MB.").arg(TextFile::MaxSize / (1024 * 1024));
        return result;
    }
    const qsizetype ends = countLineEnds(markup);
    if (ends >= DocumentBuilder::DefaultMaxLines) {
        document->clear();
        result.error = QStringLiteral("The file has more than %1 lines.").arg(DocumentBuilder::DefaultMaxLines);
        return result;
    }
    const quint32 title = colourValue(titleColour);
    // The tag formats make lines of their own ("[*]", "<br>"), which the
    // builder counts as it builds. A text with tags enough to go over the
    // limit is read once without building, so it is refused at the cost of
    // reading alone.
    if ((format == MarkupFormat::Original || format == MarkupFormat::BBCode)
        && ends + markup.count(u'<') + markup.count(u'[') >= DocumentBuilder::DefaultMaxLines) {
        DocumentBuilder counter(DocumentBuilder::DefaultMaxLines);
        TagReader(*format == MarkupFormat::Original ? TagReader::Syntax::Original : TagReader::Syntax::BBCode, title)
            .read(markup, &counter);
        if (counter.full()) {
            document->clear();
            result.error = counter.error();
            return result;
        }
    }
    {
        DocumentBuilder builder(document);
        if (!format) {
            builder.text(markup, {});
        } else {
            switch (*format) {
            case MarkupFormat::Original:
                TagReader(TagReader::Syntax::Original, title).read(markup, &builder);
                break;
            case MarkupFormat::BBCode:
                TagReader(TagReader::Syntax::BBCode, title).read(markup, &builder);
                break;
            case MarkupFormat::Markdown:
                MarkdownMapper(&builder).read(markup);
                break;
            case MarkupFormat::Html: {
                QStringList authors;
                const QString prepared = HtmlReader::prepare(markup, &authors);
                if (html == HtmlPath::Own && HtmlReader::read(prepared, authors, title, &builder))
                    break;
                InertDocument source;
                source.setHtml(prepared);
                mapDocument(source, authors, title, &builder);
                break;
            }
            }
        }
        result.error = builder.error();
    }
    result.ok = result.error.isEmpty();
    return result;
}

QString MarkupReader::detectName()
{
    return QStringLiteral("detect");
}
