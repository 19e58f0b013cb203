#include "documentbuilder.h"

#include "textformat.h"

#include <QTextDocument>
#include <QTextList>

namespace {

// QTextList::add marks every block already in the list as changed, so one
// list of n items costs n*n/2 steps. A run of bullets is built as
// consecutive lists of a few items each: it shows, converts and saves the
// same (any list is a bullet), in linear time, as the RTF reader does.
constexpr int ListChunk = 16;

QTextCharFormat charFormat(const DocumentBuilder::Style &style)
{
    QTextCharFormat format;
    if (style.bold)
        format.setFontWeight(QFont::Bold);
    if (style.italic)
        format.setFontItalic(true);
    if (style.colour != 0)
        TextFormat::setColour(format, style.colour);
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
        m_cursor.insertText(clean, charFormat(style));
    } else {
        m_cursor.insertText(text.toString(), charFormat(style));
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
    m_cursor.insertBlock(QTextBlockFormat(), charFormat(style));
    m_bulleted = false;
    m_empty = false;
}

void DocumentBuilder::setBulleted(bool bulleted)
{
    if (bulleted == m_bulleted || full())
        return;
    m_bulleted = bulleted;
    QTextBlock block = m_cursor.block();
    if (!bulleted) {
        if (QTextList *list = block.textList())
            list->remove(block);
        QTextBlockFormat format = m_cursor.blockFormat();
        format.setIndent(0);
        m_cursor.setBlockFormat(format);
        return;
    }
    const QTextBlock before = block.previous();
    if (m_list && m_listItems < ListChunk && before.isValid() && before.textList() == m_list) {
        m_list->add(block);
        ++m_listItems;
        return;
    }
    QTextListFormat format;
    format.setStyle(QTextListFormat::ListDisc);
    format.setIndent(1);
    m_list = m_cursor.createList(format);
    m_listItems = 1;
}
