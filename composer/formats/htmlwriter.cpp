#include "htmlwriter.h"

HtmlWriter::HtmlWriter(const QString &colourDigits)
    : m_tags({QStringLiteral("<strong>"),
              QLatin1String("<span style=\"color:#") + colourDigits + QLatin1String("\">"),
              QStringLiteral("<em>")},
             {QStringLiteral("</strong>"), QStringLiteral("</span>"), QStringLiteral("</em>")})
{
    m_tags.setLinkPieces(
        [](const QString &address) -> QString {
            QString out = QStringLiteral("<a href=\"");
            TagMarkup::appendEscaped(TagMarkup::encodedAddress(address), &out);
            return out + QLatin1String("\">");
        },
        [](const QString &) -> QString { return QStringLiteral("</a>"); });
    m_tags.setCodePieces(QStringLiteral("<code>"), QStringLiteral("</code>"));
}

// Ends the run of lines before a block or the end of the one it stands in.
void HtmlWriter::closeLines()
{
    if (!m_inLines)
        return;
    if (m_lines > 0 && m_lastLineEmpty)
        m_out += QLatin1String("<br>");
    if (m_inDiv)
        m_out += QLatin1String("</div>");
    m_inDiv = false;
    m_inLines = false;
}

void HtmlWriter::closeInner()
{
    switch (m_inner) {
    case Inner::None:
        return;
    case Inner::Bullets:
        m_out += QLatin1String("</ul>");
        break;
    case Inner::Numbers:
        m_out += QLatin1String("</ol>");
        break;
    case Inner::Code:
        if (m_lastCodeLineEmpty)
            m_out += QLatin1String("\r\n");
        m_out += QLatin1String("</pre>");
        break;
    }
    m_inner = Inner::None;
    m_afterBlock = true;
}

// Closes and opens the blocks around the paragraph: quotes outermost, then
// a list or a code block. A list item's code is inline code.
void HtmlWriter::enter(const Block &block)
{
    const Inner inner = TagMarkup::innerOf(block);
    const int depth = qMin(block.quote, TagMarkup::MaxQuoteDepth);
    const qsizetype keep = TagMarkup::keptQuotes(m_quotes, depth, block.author);
    const bool quotesChange = keep < m_quotes.size() || depth > m_quotes.size();
    const bool newList = block.bulleted() && block.number == 1;
    if (quotesChange || inner != m_inner || newList)
        closeInner();
    if (quotesChange)
        closeLines();
    while (m_quotes.size() > keep) {
        m_out += QLatin1String("</blockquote>");
        m_quotes.removeLast();
        m_afterBlock = true;
    }
    while (m_quotes.size() < depth) {
        const QString author = m_quotes.size() + 1 == depth ? block.author : QString();
        m_quotes.append(author);
        m_out += QLatin1String("<blockquote>");
        m_afterBlock = false;
        if (!author.isEmpty()) {
            m_out += QLatin1String("<cite>");
            appendEscaped(author, QChar(), 0, author.size());
            m_out += QLatin1String(" wrote:</cite><br>\r\n");
            // The lines that follow share the cite's line block.
            m_inLines = true;
            m_lines = 0;
        }
    }
    if (inner == m_inner)
        return;
    m_inner = inner;
    if (inner != Inner::None)
        closeLines();
    switch (inner) {
    case Inner::None:
        break;
    case Inner::Bullets:
        m_out += QLatin1String("<ul>");
        break;
    case Inner::Numbers:
        m_out += QLatin1String("<ol>");
        break;
    case Inner::Code:
        m_out += QLatin1String("<pre>");
        m_codeLines = 0;
        break;
    }
}

void HtmlWriter::beginParagraph(const Block &block)
{
    enter(block);
    if (block.bulleted()) {
        m_out += QLatin1String("<li>");
    } else if (!block.code) {
        if (!m_inLines) {
            // Qt's reader breaks a line that follows a block at its second
            // inline tag unless a block holds it.
            if (m_afterBlock)
                m_out += QLatin1String("<div>");
            m_inDiv = m_afterBlock;
            m_inLines = true;
            m_lines = 0;
        }
        if (m_lines > 0)
            m_out += QLatin1String("<br>\r\n");
        ++m_lines;
    }
    m_inParagraph = true;
    m_block = block;
    m_runs.clear();
    m_paragraphLength = 0;
}

void HtmlWriter::text(const Style &style, const Block &block, QStringView text)
{
    if (!m_inParagraph)
        beginParagraph(block);
    // The runs are slices of the document's text, alive until finish().
    m_runs.append({style, text});
    m_paragraphLength += text.size();
}

void HtmlWriter::endParagraph()
{
    m_inParagraph = false;
    if (m_block.code && !m_block.bulleted()) {
        if (m_codeLines > 0 || m_paragraphLength == 0)
            m_out += QLatin1String("\r\n");
        for (const Run &run : std::as_const(m_runs))
            TagMarkup::appendEscaped(run.text, &m_out);
        ++m_codeLines;
        m_lastCodeLineEmpty = m_paragraphLength == 0;
        return;
    }
    qsizetype position = 0;
    QChar previous;
    for (const Run &run : std::as_const(m_runs)) {
        m_tags.apply(run.style, &m_out);
        previous = appendEscaped(run.text, previous, position, m_paragraphLength);
        position += run.text.size();
    }
    m_tags.closeAll(&m_out);
    if (m_block.bulleted())
        m_out += QLatin1String(m_paragraphLength == 0 ? "<br></li>" : "</li>");
    else
        m_lastLineEmpty = m_paragraphLength == 0;
}

// `previous` is the character before the run, nothing at the line's start;
// `first` is the run's position in its paragraph of `length` characters.
QChar HtmlWriter::appendEscaped(QStringView text, QChar previous, qsizetype first, qsizetype length)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&':
            m_out += QLatin1String("&amp;");
            break;
        case u'<':
            m_out += QLatin1String("&lt;");
            break;
        case u'>':
            m_out += QLatin1String("&gt;");
            break;
        case u'"':
            m_out += QLatin1String("&quot;");
            break;
        case u'\t': {
            // Only preserved white space keeps a tab's width; the tabs of a
            // row share one span.
            m_out += QLatin1String("<span style=\"white-space:pre\">");
            while (true) {
                m_out += QLatin1String("&#9;");
                if (i + 1 == text.size() || text[i + 1] != u'\t')
                    break;
                ++i;
            }
            m_out += QLatin1String("</span>");
            break;
        }
        case u' ':
            // HTML folds spaces at a line's edges and after white space; the
            // other kinds of space (U+3000, U+2003...) browsers never fold,
            // but Qt's reader folds a space after them.
            if (previous.isNull() || previous.isSpace() || first + i == length - 1)
                m_out += QLatin1String("&nbsp;");
            else
                m_out += c;
            break;
        default:
            m_out += c;
        }
        previous = c;
    }
    return previous;
}

void HtmlWriter::lineBreak(const Style &, const Block &block, const Block &next)
{
    if (!m_inParagraph)
        beginParagraph(block);
    endParagraph();
    beginParagraph(next);
}

QString HtmlWriter::finish()
{
    if (m_inParagraph)
        endParagraph();
    closeInner();
    closeLines();
    while (!m_quotes.isEmpty()) {
        m_out += QLatin1String("</blockquote>");
        m_quotes.removeLast();
    }
    return std::move(m_out);
}
