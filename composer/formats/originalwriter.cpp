#include "originalwriter.h"

#include "tagstack.h"

namespace {

bool sameQuote(const MarkupWriter::Block &a, const MarkupWriter::Block &b)
{
    return qMin(a.quote, TagMarkup::MaxQuoteDepth) == qMin(b.quote, TagMarkup::MaxQuoteDepth) && a.author == b.author;
}

} // namespace

OriginalWriter::OriginalWriter(const QString &colourDigits)
    : m_fontOpen(QLatin1String("<FONT color=\"#") + colourDigits + QLatin1String("\">"))
{
}

void OriginalWriter::reserve(qsizetype characters)
{
    // Markup is the text plus tags; a third more covers typical posts.
    m_out.reserve(characters + characters / 3 + 16);
}

template<typename Opening>
void OriginalWriter::toggle(bool set, bool &open, const Opening &opening, QLatin1String closing)
{
    if (set && !open)
        m_out += opening;
    else if (!set && open)
        m_out += closing;
    open = set;
}

// Closes code, and the link with the tags opened inside it.
void OriginalWriter::closeInline()
{
    if (m_code)
        m_out += QLatin1String("</CODE>");
    m_code = false;
    if (m_link.isEmpty())
        return;
    if (m_bold && m_boldInLink)
        m_out += QLatin1String("</B>");
    if (m_font && m_fontInLink)
        m_out += QLatin1String("</FONT>");
    if (m_italic && m_italicInLink)
        m_out += QLatin1String("</I>");
    m_bold = m_bold && !m_boldInLink;
    m_font = m_font && !m_fontInLink;
    m_italic = m_italic && !m_italicInLink;
    m_boldInLink = m_fontInLink = m_italicInLink = false;
    m_out += QLatin1String("</A>");
    m_link.clear();
}

// In the fixed order B, FONT, I, whatever order they opened in.
void OriginalWriter::closeToggles()
{
    closeInline();
    if (m_bold)
        m_out += QLatin1String("</B>");
    if (m_font)
        m_out += QLatin1String("</FONT>");
    if (m_italic)
        m_out += QLatin1String("</I>");
    m_bold = m_font = m_italic = false;
}

void OriginalWriter::closeList()
{
    if (!m_list)
        return;
    m_out += QLatin1String(m_listKind == TextFormat::ListKind::Numbered ? "\r\n</OL>\r\n" : "\r\n</UL>\r\n");
    m_list = false;
    m_listKind = TextFormat::ListKind::None;
}

void OriginalWriter::closeCode()
{
    if (!m_codeBlock)
        return;
    if (m_lastCodeLineEmpty)
        m_out += QLatin1String("\r\n");
    m_out += QLatin1String("</PRE>");
    m_codeBlock = false;
}

// The blocks of the later elements around a paragraph: quotes outermost,
// then a list or a code block. A bullet list among plain lines keeps the
// original's own handling (see attributes()); whatever else changes closes
// the inline tags and the blocks it leaves first. Whether the paragraph is a
// code block's line.
bool OriginalWriter::enter(const Block &block)
{
    using TextFormat::ListKind;
    const bool codeBlock = block.code && !block.bulleted();
    const int depth = qMin(block.quote, TagMarkup::MaxQuoteDepth);
    const qsizetype keep = TagMarkup::keptQuotes(m_quotes, depth, block.author);
    const bool quotesChange = keep < m_quotes.size() || depth > m_quotes.size();
    // Each item of a new list has number 1 (only its first call counts:
    // every run and the break of a paragraph come here).
    const bool listChange = block.bulleted() && m_list
                            && (block.list != m_listKind || (block.number == 1 && m_newParagraph));
    m_newParagraph = false;
    const bool numbered = block.list == ListKind::Numbered || (m_list && m_listKind == ListKind::Numbered);
    if (!quotesChange && !listChange && codeBlock == m_codeBlock && !(numbered && block.list != m_listKind)) {
        m_inCodeLine = codeBlock;
        return codeBlock;
    }
    closeToggles();
    closeCode();
    closeList();
    while (m_quotes.size() > keep) {
        m_out += QLatin1String("</BLOCKQUOTE>");
        m_quotes.removeLast();
    }
    while (m_quotes.size() < depth) {
        const QString author = m_quotes.size() + 1 == depth ? block.author : QString();
        m_quotes.append(author);
        m_out += QLatin1String("<BLOCKQUOTE>");
        if (!author.isEmpty())
            m_out += QLatin1String("<CITE>") + author + QLatin1String(" wrote:</CITE><br>\r\n");
    }
    if (codeBlock) {
        m_out += QLatin1String("<PRE>");
        m_codeBlock = true;
        m_codeLines = 0;
        m_lastCodeLineEmpty = false;
    }
    m_inCodeLine = codeBlock;
    return codeBlock;
}

void OriginalWriter::openLink(const QString &address)
{
    m_out += QLatin1String("<A HREF=\"");
    TagMarkup::appendEscaped(TagMarkup::encodedAddress(address), &m_out);
    m_out += QLatin1String("\">");
    m_link = address;
}

// Bold, colour, italic, bullet, in this order, before the position's text;
// then a link or code. Code closes for any other tag; a link for a tag
// opened before it.
void OriginalWriter::attributes(const Style &style, const Block &block)
{
    const bool bulleted = block.bulleted();
    static const QString none;
    const QString &link = style.code ? none : style.link;
    const bool changes = style.bold != m_bold || style.title != m_font || style.italic != m_italic
                         || bulleted != m_list;
    if (m_code && (changes || link != m_link || !style.code)) {
        m_out += QLatin1String("</CODE>");
        m_code = false;
    }
    const bool outsideCloses = (m_bold && !style.bold && !m_boldInLink) || (m_font && !style.title && !m_fontInLink)
                               || (m_italic && !style.italic && !m_italicInLink);
    if (!m_link.isEmpty() && (link != m_link || outsideCloses || bulleted != m_list))
        closeInline();
    // A link that starts here opens before the tags that open with it
    // (inside the item, when one starts here too), so that a link with
    // formatting at its start stays one link.
    if (!link.isEmpty() && m_link.isEmpty() && bulleted == m_list)
        openLink(link);
    const bool inLink = !m_link.isEmpty();
    if (style.bold && !m_bold)
        m_boldInLink = inLink;
    if (style.title && !m_font)
        m_fontInLink = inLink;
    if (style.italic && !m_italic)
        m_italicInLink = inLink;
    toggle(style.bold, m_bold, QLatin1String("<B>"), QLatin1String("</B>"));
    toggle(style.title, m_font, m_fontOpen, QLatin1String("</FONT>"));
    toggle(style.italic, m_italic, QLatin1String("<I>"), QLatin1String("</I>"));
    if (bulleted && !m_list) {
        m_out += QLatin1String(block.list == TextFormat::ListKind::Numbered ? "<OL>\r\n<LI>" : "<UL>\r\n<LI>");
        m_list = true;
        m_listKind = block.list;
    } else if (!bulleted && m_list) {
        closeList();
    }
    if (!link.isEmpty() && m_link.isEmpty())
        openLink(link);
    if (style.code && !m_code) {
        m_out += QLatin1String("<CODE>");
        m_code = true;
    }
}

void OriginalWriter::text(const Style &style, const Block &block, QStringView text)
{
    if (enter(block)) {
        m_codeLine += text;
        return;
    }
    attributes(style, block);
    if (m_code)
        TagMarkup::appendEscaped(text, &m_out);
    else
        m_out += text;
}

void OriginalWriter::flushCodeLine()
{
    if (!m_inCodeLine)
        return;
    if (m_codeLines > 0 || m_codeLine.isEmpty())
        m_out += QLatin1String("\r\n");
    TagMarkup::appendEscaped(m_codeLine, &m_out);
    m_lastCodeLineEmpty = m_codeLine.isEmpty();
    ++m_codeLines;
    m_codeLine.clear();
    m_inCodeLine = false;
}

// Both positions of a CR LF report the break's attributes; the second writes
// the break and the first nothing.
void OriginalWriter::lineBreak(const Style &style, const Block &block, const Block &next)
{
    const bool codeLine = enter(block);
    m_newParagraph = true;
    if (codeLine) {
        flushCodeLine();
        // The block ends at the first paragraph that is none of its lines.
        if (!(next.code && !next.bulleted() && sameQuote(next, block))) {
            closeCode();
            m_out += QLatin1String("\r\n");
        }
        return;
    }
    Style plain = style;
    plain.link.clear();
    plain.code = false;
    attributes(plain, block);
    if (!m_list) {
        m_out += QLatin1String("<br>\r\n");
        return;
    }
    m_out += QLatin1String("</LI>");
    const bool sameList = next.list == block.list && next.number != 1 && sameQuote(next, block);
    if (sameList)
        m_out += QLatin1String("\r\n<LI>");
}

QString OriginalWriter::finish()
{
    closeToggles();
    if (m_list)
        m_out += QLatin1String(m_listKind == TextFormat::ListKind::Numbered ? "</LI>\r\n</OL>\r\n"
                                                                            : "</LI>\r\n</UL>\r\n");
    flushCodeLine();
    closeCode();
    for (qsizetype i = 0; i < m_quotes.size(); ++i)
        m_out += QLatin1String("</BLOCKQUOTE>");
    return std::move(m_out);
}
