#include "bbcodewriter.h"

namespace {

// Whether the "[" at `at` may start what a board takes for a tag: an
// optional "/" and a letter or "*". Parsers differ on what may follow (an
// attribute may run up to any later "]", even one of the writer's own tags),
// so nothing after that is relied on.
bool looksLikeTag(QStringView line, qsizetype at)
{
    qsizetype i = at + 1;
    if (i < line.size() && line[i] == u'/')
        ++i;
    return i < line.size() && (line[i].isLetter() || line[i] == u'*');
}

} // namespace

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

void BBCodeWriter::text(const Style &style, const Block &block, QStringView text)
{
    const bool bulleted = block.bulleted();
    if (!m_inParagraph)
        beginParagraph(bulleted);
    m_runs.append({style, text});
}

void BBCodeWriter::endParagraph()
{
    bool brackets = false;
    for (const Run &run : std::as_const(m_runs))
        brackets = brackets || run.text.contains(u'[');
    if (brackets) {
        m_paragraph.clear();
        for (const Run &run : std::as_const(m_runs))
            m_paragraph += run.text;
    }
    qsizetype position = 0;
    for (const Run &run : std::as_const(m_runs)) {
        m_tags.apply(run.style, &m_out);
        if (!brackets) {
            m_out += run.text;
            continue;
        }
        for (qsizetype i = 0; i < run.text.size(); ++i) {
            m_out += run.text[i];
            if (run.text[i] == u'[' && looksLikeTag(m_paragraph, position + i))
                m_out += QLatin1String("[b][/b]");
        }
        position += run.text.size();
    }
    m_runs.clear();
    m_tags.closeAll(&m_out);
    m_inParagraph = false;
}

void BBCodeWriter::lineBreak(const Style &, const Block &block, const Block &next)
{
    const bool bulleted = block.bulleted();
    const bool nextBulleted = next.bulleted();
    if (!m_inParagraph)
        beginParagraph(bulleted);
    endParagraph();
    beginParagraph(nextBulleted);
}

QString BBCodeWriter::finish()
{
    if (m_inParagraph)
        endParagraph();
    if (m_inList)
        m_out += QLatin1String("\r\n[/list]");
    return std::move(m_out);
}
