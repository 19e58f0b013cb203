#include "documentbuilder.h"

#include "textformat.h"

#include <QTextDocument>
#include <QTextList>

namespace {

// A block joining a QTextList marks every block already in it as changed,
// so one list of n items costs n*n/2 steps. A run of bullets is built as
// consecutive lists of a few items each: it shows, converts and saves the
// same (any list is a bullet), in linear time, as the RTF reader does. A
// numbered list shows its numbers per QTextList, so its parts are longer:
// only a list of hundreds of items shows its numbers restart (the converter
// numbers across the parts). Each item of a long part costs as much as a
// whole paragraph many times over, so a post's first few thousand numbered
// items get them and the rest go in short parts: a post of numbered lists
// reads as fast as one of bullets.
constexpr int ListChunk = 16;
constexpr int NumberedChunk = 256;
constexpr int LongNumberedItems = 4096;

bool endsLine(char16_t c)
{
    return c == u'\r' || c == u'\n' || TextFormat::readsAsLineEnd(c);
}

} // namespace

DocumentBuilder::DocumentBuilder(QTextDocument *document, qsizetype maxLines)
    : m_document(document)
    , m_maxLines(maxLines)
{
    m_undo = m_document->isUndoRedoEnabled();
    m_document->setUndoRedoEnabled(false);
    m_document->clear();
    m_cursor = QTextCursor(m_document);
    m_cursor.beginEditBlock();
}

DocumentBuilder::DocumentBuilder(qsizetype maxLines)
    : m_document(nullptr)
    , m_maxLines(maxLines)
{
}

DocumentBuilder::~DocumentBuilder()
{
    if (!m_document)
        return;
    if (!full()) {
        commitParagraph();
        flush();
    }
    m_cursor.endEditBlock();
    if (full())
        m_document->clear();
    m_document->setUndoRedoEnabled(m_undo);
}

void DocumentBuilder::text(QStringView text, const Style &style)
{
    // Line ends of any kind (CR LF, LF, CR, U+2028, U+2029) end a paragraph.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size() && !full(); ++i) {
        const char16_t c = text[i].unicode();
        if (!endsLine(c))
            continue;
        insert(text.mid(start, i - start), style);
        paragraph(style);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    insert(text.mid(start), style);
}

const QTextCharFormat &DocumentBuilder::charFormat(const Style &style, bool codeBlock)
{
    if (style == m_lastStyle && codeBlock == m_lastCodeBlock)
        return m_lastFormat;
    QTextCharFormat format;
    if (style.bold && !codeBlock)
        format.setFontWeight(QFont::Bold);
    if (style.italic && !codeBlock)
        format.setFontItalic(true);
    if (style.colour != 0 && !codeBlock)
        TextFormat::setColour(format, style.colour);
    if (style.code || codeBlock)
        TextFormat::setCode(format, true);
    if (!style.link.isEmpty() && !codeBlock && TextFormat::isSafeLink(style.link))
        TextFormat::setLink(format, style.link);
    m_lastStyle = style;
    m_lastCodeBlock = codeBlock;
    m_lastFormat = format;
    return m_lastFormat;
}

void DocumentBuilder::insert(QStringView text, const Style &style)
{
    if (text.isEmpty() || full() || !m_document)
        return;
    // Characters that are no text, or that Qt would take for a paragraph
    // break the line count does not see, are dropped as Open drops them.
    const qsizetype was = m_text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!TextFormat::readsAsNothing(text[i].unicode()))
            continue;
        m_text += text.mid(start, i - start);
        start = i + 1;
    }
    m_text += text.mid(start);
    if (m_text.size() == was)
        return;
    const QTextCharFormat &format = charFormat(style, m_kind.code);
    if (!m_runs.empty() && m_runs.back().format == format)
        m_runs.back().end = m_text.size();
    else
        m_runs.push_back({m_text.size(), format});
    m_empty = false;
}

void DocumentBuilder::expectBreaks(qsizetype breaks)
{
    if (!full() && m_breaks + breaks >= m_maxLines)
        m_error = QStringLiteral("The file has more than %1 lines.").arg(m_maxLines);
}

void DocumentBuilder::paragraph(const Style &style)
{
    expectBreaks(1);
    if (full())
        return;
    ++m_breaks;
    if (!m_document)
        return;
    commitParagraph();
    // The separator keeps the style of the paragraph it ends.
    m_separator = charFormat(style, m_kind.code);
    m_kind = TextFormat::Paragraph();
    m_unlisted = false;
    m_empty = false;
}

void DocumentBuilder::setBulleted(bool bulleted)
{
    TextFormat::Paragraph kind = m_kind;
    kind.list = bulleted ? TextFormat::ListKind::Bullet : TextFormat::ListKind::None;
    setBlock(kind);
}

void DocumentBuilder::setBlock(const TextFormat::Paragraph &kind)
{
    if (kind == m_kind || full())
        return;
    if (kind.code && !m_kind.code && !m_runs.empty()) {
        // Text already in the paragraph becomes code too.
        m_runs.assign(1, Run{m_text.size(), charFormat(Style(), true)});
    }
    // A paragraph taken out of a list keeps an indent of its own, as
    // QTextList::remove leaves it.
    if (m_kind.list != TextFormat::ListKind::None && kind.list != m_kind.list)
        m_unlisted = true;
    m_kind = kind;
}

// Makes the current paragraph's block (the document's first block is there
// already) and gives it the paragraph's text.
void DocumentBuilder::commitParagraph()
{
    startBlock(!m_committedAny);
    m_committedAny = true;
    qsizetype from = 0;
    for (const Run &run : m_runs) {
        put(QStringView(m_text).mid(from, run.end - from), run.format);
        from = run.end;
    }
    m_text.truncate(0);
    m_runs.clear();
}

void DocumentBuilder::startBlock(bool first)
{
    const TextFormat::Paragraph &kind = m_kind;
    bool newList = false;
    int object = -1;
    if (kind.list != TextFormat::ListKind::None) {
        const bool numbered = kind.list == TextFormat::ListKind::Numbered;
        const int chunk = numbered && m_numberedItems < LongNumberedItems ? NumberedChunk : ListChunk;
        if (m_list && m_lastList == kind.list && m_listItems < chunk) {
            object = m_list->objectIndex();
            ++m_listItems;
        } else {
            newList = true;
        }
        if (numbered)
            ++m_numberedItems;
    }
    m_lastList = kind.list;
    if (object != m_lastObject || kind.quote != m_lastKind.quote || kind.author != m_lastKind.author
        || kind.code != m_lastKind.code || m_unlisted != m_lastUnlisted) {
        QTextBlockFormat format;
        TextFormat::setQuote(format, kind.quote, kind.author);
        TextFormat::setCodeBlock(format, kind.code);
        if (m_unlisted)
            format.setIndent(0);
        if (object >= 0)
            format.setObjectIndex(object);
        m_lastKind = kind;
        m_lastObject = object;
        m_lastUnlisted = m_unlisted;
        m_lastBlockFormat = format;
    }
    const QTextBlockFormat &format = m_lastBlockFormat;
    if (first) {
        if (format != m_blockFormat) {
            m_cursor.setBlockFormat(format);
            m_blockFormat = format;
        }
    } else if (!newList && format == m_blockFormat && (m_pending.isEmpty() || m_separator == m_pendingFormat)) {
        // Qt gives the blocks an insertText makes the block format of the
        // one it starts in, and the separators the text's format.
        if (m_pending.isEmpty())
            m_pendingFormat = m_separator;
        m_pending += QChar::ParagraphSeparator;
    } else {
        flush();
        m_cursor.insertBlock(format, m_separator);
        m_blockFormat = format;
    }
    if (newList) {
        flush();
        QTextListFormat list;
        list.setStyle(kind.list == TextFormat::ListKind::Numbered ? QTextListFormat::ListDecimal
                                                                  : QTextListFormat::ListDisc);
        list.setIndent(1);
        m_list = m_cursor.createList(list);
        m_listItems = 1;
        m_blockFormat = m_cursor.blockFormat();
    }
}

void DocumentBuilder::put(QStringView text, const QTextCharFormat &format)
{
    if (text.isEmpty())
        return;
    if (!m_pending.isEmpty() && format != m_pendingFormat)
        flush();
    if (m_pending.isEmpty())
        m_pendingFormat = format;
    m_pending += text;
}

void DocumentBuilder::flush()
{
    if (m_pending.isEmpty())
        return;
    m_cursor.insertText(m_pending, m_pendingFormat);
    m_pending.truncate(0);
}
