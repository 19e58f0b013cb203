#include "bbcodewriter.h"

BBCodeWriter::BBCodeWriter(const QString &colourDigits)
    : m_tags({QStringLiteral("[b]"), QLatin1String("[color=#") + colourDigits + QLatin1Char(']'),
              QStringLiteral("[i]")},
             {QStringLiteral("[/b]"), QStringLiteral("[/color]"), QStringLiteral("[/i]")})
{
}

void BBCodeWriter::beginParagraph(bool bulleted)
{
    if (bulleted) {
        if (m_inList)
            m_out += QLatin1String("\r\n[*]");
        else
            m_out += QLatin1String(m_started ? "\r\n[list]\r\n[*]" : "[list]\r\n[*]");
        m_inList = true;
    } else if (m_inList) {
        m_out += QLatin1String("\r\n[/list]\r\n");
        m_inList = false;
    } else if (m_started) {
        m_out += QLatin1String("\r\n");
    }
    m_started = true;
    m_inParagraph = true;
}

void BBCodeWriter::text(const Style &style, bool bulleted, QStringView text)
{
    if (!m_inParagraph)
        beginParagraph(bulleted);
    m_tags.apply(style, &m_out);
    m_out += text;
}

void BBCodeWriter::lineBreak(const Style &, bool bulleted, bool nextBulleted)
{
    if (!m_inParagraph)
        beginParagraph(bulleted);
    m_tags.closeAll(&m_out);
    beginParagraph(nextBulleted);
}

QString BBCodeWriter::finish()
{
    m_tags.closeAll(&m_out);
    if (m_inList)
        m_out += QLatin1String("\r\n[/list]");
    return std::move(m_out);
}
