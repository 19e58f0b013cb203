#include "documentbuilder.h"

#include "textformat.h"

#include <QTextDocument>
#include <QTextList>

namespace {

// QTextList::add marks every block already in the list as changed, so one
// list of n items costs n*n/2 steps. A run of bullets is built as
// consecutive lists of a few items each: it shows, converts and saves the
// same (any list is a bullet), in linear time, as the RTF reader does. A
// numbered list shows its numbers per QTextList, so its parts are longer:
// only a list of hundreds of items shows its numbers restart (the converter
// numbers across the parts).
constexpr int ListChunk = 16;
constexpr int NumberedChunk = 256;

QTextCharFormat charFormat(const DocumentBuilder::Style &style, bool codeBlock)
{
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
    return format;
}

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

DocumentBuilder::~DocumentBuilder()
{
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

void DocumentBuilder::insert(QStringView text, const Style &style)
{
    if (text.isEmpty() || full())
        return;
    // Characters that are no text, or that Qt would take for a paragraph
    // break the line count does not see, are dropped as Open drops them.
    QString clean;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!TextFormat::readsAsNothing(text[i].unicode()))
            continue;
        clean += text.mid(start, i - start);
        start = i + 1;
    }
    if (start > 0) {
        clean += text.mid(start);
        if (clean.isEmpty())
            return;
        m_cursor.insertText(clean, charFormat(style, m_kind.code));
    } else {
        m_cursor.insertText(text.toString(), charFormat(style, m_kind.code));
    }
    m_empty = false;
}

void DocumentBuilder::paragraph(const Style &style)
{
    if (full())
        return;
    if (++m_breaks >= m_maxLines) {
        m_error = QStringLiteral("The file has more than %1 lines.").arg(m_maxLines);
        return;
    }
    // The separator keeps the style of the paragraph it ends.
    m_cursor.insertBlock(QTextBlockFormat(), charFormat(style, m_kind.code));
    m_kind = TextFormat::Paragraph();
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
    const TextFormat::Paragraph was = m_kind;
    m_kind = kind;
    if (kind.quote != was.quote || kind.author != was.author || kind.code != was.code) {
        QTextBlockFormat format = m_cursor.blockFormat();
        TextFormat::setQuote(format, kind.quote, kind.author);
        TextFormat::setCodeBlock(format, kind.code);
        m_cursor.setBlockFormat(format);
        if (kind.code && !was.code) {
            // Text already in the paragraph becomes code too.
            QTextCursor line = m_cursor;
            line.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat code;
            TextFormat::setCode(code, true);
            line.setCharFormat(code);
        }
    }
    if (kind.list == was.list)
        return;
    QTextBlock block = m_cursor.block();
    if (QTextList *list = block.textList()) {
        list->remove(block);
        QTextBlockFormat format = m_cursor.blockFormat();
        format.setIndent(0);
        m_cursor.setBlockFormat(format);
    }
    if (kind.list == TextFormat::ListKind::None)
        return;
    const bool numbered = kind.list == TextFormat::ListKind::Numbered;
    const QTextBlock before = block.previous();
    if (m_list && m_listItems < (numbered ? NumberedChunk : ListChunk) && before.isValid()
        && before.textList() == m_list && TextFormat::listKind(before) == kind.list) {
        m_list->add(block);
        ++m_listItems;
        return;
    }
    QTextListFormat format;
    format.setStyle(numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    format.setIndent(1);
    m_list = m_cursor.createList(format);
    m_listItems = 1;
}
