#include "documentbuilder.h"

#include "textformat.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace {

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

QTextCursor endOf(QTextDocument *document)
{
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    return cursor;
}

} // namespace

DocumentBuilder::DocumentBuilder(QTextDocument *document)
    : m_document(document)
{
    m_document->clear();
}

void DocumentBuilder::text(QStringView text, const Style &style)
{
    // Line ends of any kind (CR LF, LF, CR, U+2028, U+2029) end a paragraph.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n' && c != 0x2028 && c != 0x2029)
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
    if (text.isEmpty())
        return;
    endOf(m_document).insertText(text.toString(), charFormat(style));
    m_empty = false;
}

void DocumentBuilder::paragraph(const Style &style)
{
    QTextCursor cursor = endOf(m_document);
    QTextBlockFormat plain;
    cursor.insertBlock(plain, charFormat(style));
    m_bulleted = false;
    m_empty = false;
}

void DocumentBuilder::setBulleted(bool bulleted)
{
    if (bulleted == m_bulleted)
        return;
    m_bulleted = bulleted;
    QTextBlock block = m_document->lastBlock();
    if (!bulleted) {
        if (QTextList *list = block.textList())
            list->remove(block);
        QTextCursor cursor = endOf(m_document);
        QTextBlockFormat format = cursor.blockFormat();
        format.setIndent(0);
        cursor.setBlockFormat(format);
        return;
    }
    const QTextBlock before = block.previous();
    if (m_list && before.isValid() && before.textList() == m_list) {
        m_list->add(block);
        return;
    }
    QTextListFormat format;
    format.setStyle(QTextListFormat::ListDisc);
    format.setIndent(1);
    m_list = endOf(m_document).createList(format);
}
