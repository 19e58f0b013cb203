#include "htmlwriter.h"

HtmlWriter::HtmlWriter(const QString &colourDigits)
    : m_tags({QStringLiteral("<strong>"),
              QLatin1String("<span style=\"color:#") + colourDigits + QLatin1String("\">"),
              QStringLiteral("<em>")},
             {QStringLiteral("</strong>"), QStringLiteral("</span>"), QStringLiteral("</em>")})
{
}

void HtmlWriter::beginParagraph(bool bulleted)
{
    if (bulleted) {
        if (!m_inList) {
            closeLines();
            m_out += QLatin1String("<ul>");
            m_inList = true;
        }
        m_out += QLatin1String("<li>");
    } else if (m_inList) {
        // Qt's reader breaks a line that follows a list at its second inline
        // tag unless a block holds it.
        m_out += QLatin1String("</ul><div>");
        m_inList = false;
        m_inDiv = true;
    } else if (m_started) {
        m_out += QLatin1String("<br>\r\n");
    }
    m_started = true;
    m_inParagraph = true;
    m_bulleted = bulleted;
    m_runs.clear();
    m_paragraphLength = 0;
}

// Ends the lines before a list or the end of the post.
void HtmlWriter::closeLines()
{
    if (m_started && m_lastLineEmpty)
        m_out += QLatin1String("<br>");
    if (m_inDiv)
        m_out += QLatin1String("</div>");
    m_inDiv = false;
}

void HtmlWriter::text(const Style &style, const Block &block, QStringView text)
{
    const bool bulleted = block.bulleted();
    if (!m_inParagraph)
        beginParagraph(bulleted);
    // The runs are slices of the document's text, alive until finish().
    m_runs.append({style, text});
    m_paragraphLength += text.size();
}

void HtmlWriter::endParagraph()
{
    qsizetype position = 0;
    QChar previous;
    for (const Run &run : std::as_const(m_runs)) {
        m_tags.apply(run.style, &m_out);
        previous = appendEscaped(run.text, previous, position, m_paragraphLength);
        position += run.text.size();
    }
    m_tags.closeAll(&m_out);
    if (m_bulleted)
        m_out += QLatin1String(m_paragraphLength == 0 ? "<br></li>" : "</li>");
    else
        m_lastLineEmpty = m_paragraphLength == 0;
    m_inParagraph = false;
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
    const bool bulleted = block.bulleted();
    const bool nextBulleted = next.bulleted();
    if (!m_inParagraph)
        beginParagraph(bulleted);
    endParagraph();
    beginParagraph(nextBulleted);
}

QString HtmlWriter::finish()
{
    if (m_inParagraph)
        endParagraph();
    if (m_inList)
        m_out += QLatin1String("</ul>");
    else
        closeLines();
    return std::move(m_out);
}
