#include "markupreader.h"

#include "documentbuilder.h"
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

// Qt's HTML reader adds each <li> to one QTextList, whose add() touches
// every item already in it: n items cost n*n/2 steps. A bullet list is
// closed and opened again every few items, which reads the same here (a
// bullet is a bullet) in linear time. Numbered lists stay whole: Qt 6.4
// cannot start a list at a number.
QString chunkBulletLists(const QString &html)
{
    constexpr int Chunk = 16;
    struct Open {
        bool bullet;
        int items;
        QString tag; // as written, to open the list again
    };
    std::vector<Open> lists;
    QString out;
    qsizetype copied = 0;
    const qsizetype n = html.size();
    for (qsizetype i = html.indexOf(u'<'); i >= 0 && i < n; i = html.indexOf(u'<', i + 1)) {
        if (QStringView(html).mid(i, 4) == u"<!--") {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            if (end < 0)
                break;
            i = end + 2;
            continue;
        }
        const bool closing = i + 1 < n && html[i + 1] == u'/';
        qsizetype name = i + (closing ? 2 : 1);
        qsizetype nameEnd = name;
        while (nameEnd < n && nameEnd - name < 3 && html[nameEnd].isLetter())
            ++nameEnd;
        if (nameEnd >= n || nameEnd - name != 2 || html[nameEnd].isLetterOrNumber())
            continue;
        const QStringView tag = QStringView(html).mid(name, 2);
        const bool ul = tag.compare(u"ul", Qt::CaseInsensitive) == 0;
        const bool ol = tag.compare(u"ol", Qt::CaseInsensitive) == 0;
        const bool li = tag.compare(u"li", Qt::CaseInsensitive) == 0;
        if ((ul || ol) && closing) {
            if (!lists.empty())
                lists.pop_back();
        } else if (ul || ol) {
            const qsizetype end = html.indexOf(u'>', nameEnd);
            if (end < 0)
                break;
            lists.push_back({ul, 0, html.mid(i, end - i + 1)});
        } else if (li && !closing && !lists.empty() && lists.back().bullet) {
            Open &list = lists.back();
            if (++list.items > Chunk) {
                out += QStringView(html).mid(copied, i - copied);
                out += QLatin1String("</ul>") + list.tag;
                copied = i;
                list.items = 1;
            }
        }
    }
    if (copied == 0)
        return html;
    out += QStringView(html).mid(copied);
    return out;
}

// Maps what Qt read from HTML to the editor's conventions: bold, italic, the
// title colour when it is exactly that colour, unordered lists as bullets;
// headings become bold lines, an ordered item keeps its number as text;
// images and other objects have no text and go.
void mapDocument(const QTextDocument &source, quint32 titleColour, DocumentBuilder *builder)
{
    bool first = true;
    for (QTextBlock block = source.begin(); block.isValid() && !builder->full(); block = block.next()) {
        // A block of images alone has no text to keep.
        if (!block.text().isEmpty() && block.text().count(QChar::ObjectReplacementCharacter) == block.text().size())
            continue;
        const QTextList *list = block.textList();
        const bool bulleted = list && isUnordered(list);
        const bool heading = block.blockFormat().headingLevel() > 0;
        if (!first)
            builder->paragraph({});
        builder->setBulleted(bulleted);
        if (list && !bulleted)
            builder->text(QString(list->itemText(block) + QLatin1Char(' ')), {});
        // HTML shows no empty line for a <br> that ends a block.
        const QString blockText = block.text();
        qsizetype dropAt = -1;
        if (blockText.endsWith(QChar::LineSeparator))
            dropAt = blockText.size() - 1;
        qsizetype offset = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool title = format.hasProperty(QTextFormat::ForegroundBrush)
                               && TextFormat::colour(format) == titleColour;
            const DocumentBuilder::Style style{heading || title || TextFormat::isBold(format),
                                               TextFormat::isItalic(format), title ? titleColour : 0};
            QString text = fragment.text();
            if (dropAt >= offset && dropAt < offset + text.size())
                text.remove(dropAt - offset, 1);
            offset += fragment.length();
            text.remove(QChar::ObjectReplacementCharacter);
            text.replace(QChar::Nbsp, QLatin1Char(' '));
            const bool wasBulleted = bulleted;
            // A line break inside an item stays in the item's paragraph flag.
            qsizetype start = 0;
            for (qsizetype i = 0; i <= text.size(); ++i) {
                if (i < text.size() && text[i] != QChar::LineSeparator)
                    continue;
                builder->text(QStringView(text).mid(start, i - start), style);
                if (i < text.size()) {
                    builder->paragraph(style);
                    builder->setBulleted(wasBulleted);
                }
                start = i + 1;
            }
        }
        first = false;
    }
}

// Reads Markdown with cmark, the CommonMark reference parser (linear in its
// input), straight into the builder: bold and italic, bullet lists, headings
// as bold lines, an ordered item's number kept as text, a hard break as a
// line break, each line of a code block or raw HTML as a line of its own.
// Paragraphs stand apart by an empty line; a list next to a paragraph does
// not. Links keep their text; images go.
class MarkdownMapper
{
public:
    MarkdownMapper(DocumentBuilder *builder)
        : m_builder(builder)
    {
    }

    void read(const QString &markdown)
    {
        const QByteArray utf8 = markdown.toUtf8();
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
        int number = 1;
        QChar delimiter;
    };

    DocumentBuilder::Style style() const { return {m_strong > 0 || m_heading, m_emph > 0, 0}; }

    void text(const char *utf8)
    {
        if (!utf8 || !*utf8)
            return;
        const DocumentBuilder::Style now = style();
        if (!m_pending.isEmpty()
            && (now.bold != m_pendingStyle.bold || now.italic != m_pendingStyle.italic))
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

    bool bulleted() const { return !m_lists.empty() && m_lists.back().bullet; }

    // A line break inside the current block.
    void lineBreak()
    {
        flush();
        m_builder->paragraph(style());
        m_builder->setBulleted(bulleted());
    }

    // A block with text of its own starts a line, after an empty line when
    // it and the block before are paragraphs outside any list.
    void startBlock()
    {
        flush();
        const bool inList = !m_lists.empty();
        if (!m_first) {
            if (!inList && m_previousParagraph)
                m_builder->paragraph({});
            m_builder->paragraph({});
        }
        m_builder->setBulleted(bulleted());
        if (inList && m_itemOpen && !m_itemHasBlock && !m_lists.back().bullet) {
            const Level &level = m_lists.back();
            m_builder->text(QString(QString::number(level.number) + level.delimiter + QLatin1Char(' ')), {});
        }
        m_itemHasBlock = true;
        m_first = false;
        m_previousParagraph = !inList;
    }

    // Literal lines (code, raw HTML), without the line end after the last.
    void lines(const char *utf8)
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
            m_builder->text(QStringView(literal).mid(start, i - start), {});
            start = i + 1;
        }
    }

    void visit(cmark_iter *iter, cmark_node *node, bool enter)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_LIST:
            if (enter) {
                // Two lists side by side (the writer changes the bullet to
                // say so) stand apart by an empty line, as the post had them.
                if (cmark_node *before = cmark_node_previous(node);
                    before && cmark_node_get_type(before) == CMARK_NODE_LIST && m_lists.empty() && !m_first) {
                    flush();
                    m_builder->paragraph({});
                    m_builder->setBulleted(false);
                }
                const bool bullet = cmark_node_get_list_type(node) == CMARK_BULLET_LIST;
                const QChar delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? u')' : u'.';
                m_lists.push_back({bullet, cmark_node_get_list_start(node), delimiter});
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
        case CMARK_NODE_HTML_BLOCK:
            startBlock();
            lines(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_THEMATIC_BREAK:
            startBlock();
            break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            text(cmark_node_get_literal(node));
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
    QString m_pending;
    DocumentBuilder::Style m_pendingStyle;
    int m_strong = 0;
    int m_emph = 0;
    bool m_heading = false;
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
    // Fences: a line of three or more ` or ~ up to a line of the same, or
    // the end.
    static const QRegularExpression fence(QStringLiteral("^ {0,3}(`{3,}|~{3,})[^\\n]*$"),
                                          QRegularExpression::MultilineOption);
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch open = fence.match(text, from);
        if (!open.hasMatch())
            break;
        *code = true;
        const QString marker = open.captured(1);
        qsizetype end = text.size();
        for (auto it = fence.globalMatch(text, open.capturedEnd()); it.hasNext();) {
            const QRegularExpressionMatch close = it.next();
            if (close.captured(1).startsWith(marker) && close.captured().trimmed() == close.captured(1)) {
                end = close.capturedEnd();
                break;
            }
        }
        blank(open.capturedStart(), end);
        from = end;
    }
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
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (escaped(text, m.capturedStart()))
            continue;
        const QString name = m.captured(2).toLower();
        if (m.capturedView(1).isEmpty()) {
            ++open[name];
        } else if (open.value(name) > 0 && m.capturedView(3).isEmpty()) {
            --open[name];
            counts->bbcode += 2;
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
    Result result;
    // The limits of Open, before anything is built: the size, then the line
    // ends the text holds (a tag format makes more lines of its own, which
    // the builder counts as it goes).
    if (markup.size() > TextFile::MaxSize) {
        document->clear();
        result.error = QStringLiteral("The file is larger than %1 MB.").arg(TextFile::MaxSize / (1024 * 1024));
        return result;
    }
    if (const qsizetype ends = countLineEnds(markup); ends >= DocumentBuilder::DefaultMaxLines) {
        document->clear();
        result.error = QStringLiteral("The file has more than %1 lines.").arg(DocumentBuilder::DefaultMaxLines);
        return result;
    }
    const quint32 title = colourValue(titleColour);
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
                InertDocument source;
                source.setHtml(chunkBulletLists(markup));
                mapDocument(source, title, &builder);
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
