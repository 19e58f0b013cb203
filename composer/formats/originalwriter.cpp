#include "originalwriter.h"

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

// Bold, colour, italic, bullet, in this order, before the position's text.
void OriginalWriter::attributes(const Style &style, bool bulleted)
{
    toggle(style.bold, m_bold, QLatin1String("<B>"), QLatin1String("</B>"));
    toggle(style.title, m_font, m_fontOpen, QLatin1String("</FONT>"));
    toggle(style.italic, m_italic, QLatin1String("<I>"), QLatin1String("</I>"));
    if (bulleted && !m_list) {
        m_out += QLatin1String("<UL>\r\n<LI>");
        m_list = true;
    } else if (!bulleted && m_list) {
        m_out += QLatin1String("\r\n</UL>\r\n");
        m_list = false;
    }
}

void OriginalWriter::text(const Style &style, const Block &block, QStringView text)
{
    const bool bulleted = block.bulleted();
    attributes(style, bulleted);
    m_out += text;
}

// Both positions of a CR LF report the break's attributes; the second writes
// the break and the first nothing.
void OriginalWriter::lineBreak(const Style &style, const Block &block, const Block &next)
{
    const bool bulleted = block.bulleted();
    const bool nextBulleted = next.bulleted();
    attributes(style, bulleted);
    if (!m_list) {
        m_out += QLatin1String("<br>\r\n");
        return;
    }
    m_out += QLatin1String("</LI>");
    if (nextBulleted)
        m_out += QLatin1String("\r\n<LI>");
}

QString OriginalWriter::finish()
{
    // The fixed order B, FONT, I, list, whatever order they opened in.
    if (m_bold)
        m_out += QLatin1String("</B>");
    if (m_font)
        m_out += QLatin1String("</FONT>");
    if (m_italic)
        m_out += QLatin1String("</I>");
    if (m_list)
        m_out += QLatin1String("</LI>\r\n</UL>\r\n");
    return std::move(m_out);
}
