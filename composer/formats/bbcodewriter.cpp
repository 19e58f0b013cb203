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

// A name boards read back as written inside [quote="..."]: no quote mark
// (phpBB reads \" as an escape, others end the name there), no bracket (some
// end the tag at the first "]") and no line end.
bool quotableName(QStringView name)
{
    for (const QChar c : name) {
        if (c == u'"' || c == u'[' || c == u']' || c == u'\\' || c.unicode() < 0x20 || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

// Boards take mail addresses in [email] (phpBB's [url] allows http, https
// and ftp; Parse::BBCode's too), without the scheme.
bool isMail(QStringView address)
{
    return address.startsWith(QLatin1StringView("mailto:"), Qt::CaseInsensitive);
}

QString mailAddress(QStringView address)
{
    return TagMarkup::encodedAddress(address.mid(7), u"[]");
}

bool sameLook(const MarkupWriter::Style &a, const MarkupWriter::Style &b)
{
    return a.bold == b.bold && a.title == b.title && a.italic == b.italic;
}

} // namespace

BBCodeWriter::BBCodeWriter(const QString &colourDigits)
    : m_tags({QStringLiteral("[b]"), QLatin1String("[color=#") + colourDigits + QLatin1Char(']'),
              QStringLiteral("[i]")},
             {QStringLiteral("[/b]"), QStringLiteral("[/color]"), QStringLiteral("[/i]")})
{
    m_tags.setLinkPieces(
        [](const QString &address) -> QString {
            if (isMail(address))
                return QLatin1String("[email=") + mailAddress(address) + QLatin1Char(']');
            return QLatin1String("[url=") + TagMarkup::encodedAddress(address, u"[]") + QLatin1Char(']');
        },
        [](const QString &address) -> QString {
            return isMail(address) ? QStringLiteral("[/email]") : QStringLiteral("[/url]");
        });
}

void BBCodeWriter::newLine()
{
    if (m_started)
        m_out += QLatin1String("\r\n");
    m_started = true;
}

void BBCodeWriter::closeInner()
{
    switch (m_inner) {
    case Inner::None:
        return;
    case Inner::Bullets:
    case Inner::Numbers:
        newLine();
        m_out += QLatin1String("[/list]");
        break;
    case Inner::Code:
        newLine();
        m_out += QLatin1String("[/code]");
        break;
    }
    m_inner = Inner::None;
}

// Closes and opens the blocks around the paragraph: quotes outermost, then
// a list or a code block. A list item's code is inline code.
void BBCodeWriter::enter(const Block &block)
{
    const Inner inner = TagMarkup::innerOf(block);
    const int depth = qMin(block.quote, TagMarkup::MaxQuoteDepth);
    const qsizetype keep = TagMarkup::keptQuotes(m_quotes, depth, block.author);
    const bool quotesChange = keep < m_quotes.size() || depth > m_quotes.size();
    const bool newList = block.bulleted() && block.number == 1;
    if (quotesChange || inner != m_inner || newList)
        closeInner();
    while (m_quotes.size() > keep) {
        newLine();
        m_out += QLatin1String("[/quote]");
        m_quotes.removeLast();
    }
    while (m_quotes.size() < depth) {
        const QString author = m_quotes.size() + 1 == depth ? block.author : QString();
        m_quotes.append(author);
        newLine();
        if (author.isEmpty() || !quotableName(author)) {
            m_out += QLatin1String("[quote]");
        } else {
            m_out += QLatin1String("[quote=\"") + author + QLatin1String("\"]");
        }
        if (!author.isEmpty() && !quotableName(author)) {
            const QString line = author + QLatin1String(" wrote:");
            newLine();
            m_out += QLatin1String("[b]");
            appendText(line, 0, line);
            m_out += QLatin1String("[/b]");
        }
    }
    if (inner == m_inner)
        return;
    m_inner = inner;
    switch (inner) {
    case Inner::None:
        return;
    case Inner::Bullets:
        newLine();
        m_out += QLatin1String("[list]");
        break;
    case Inner::Numbers:
        newLine();
        m_out += QLatin1String("[list=1]");
        break;
    case Inner::Code:
        newLine();
        m_out += QLatin1String("[code]");
        break;
    }
}

void BBCodeWriter::beginParagraph(const Block &block)
{
    enter(block);
    newLine();
    if (block.bulleted())
        m_out += QLatin1String("[*]");
    m_block = block;
    m_inParagraph = true;
}

void BBCodeWriter::text(const Style &style, const Block &block, QStringView text)
{
    if (!m_inParagraph)
        beginParagraph(block);
    m_runs.append({style, text});
}

// `position` is the text's place in `context`, the paragraph it stands in.
void BBCodeWriter::appendText(QStringView text, qsizetype position, QStringView context)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        m_out += text[i];
        if (text[i] == u'[' && looksLikeTag(context, position + i))
            m_out += QLatin1String("[b][/b]");
    }
}

void BBCodeWriter::appendCode(QStringView code)
{
    static constexpr QLatin1StringView closer("[/code]");
    qsizetype start = 0;
    for (qsizetype at = code.indexOf(closer, 0, Qt::CaseInsensitive); at >= 0;
         at = code.indexOf(closer, at + 1, Qt::CaseInsensitive)) {
        m_out += code.mid(start, at + 1 - start);
        m_out += QChar(0x200B);
        start = at + 1;
    }
    m_out += code.mid(start);
}

void BBCodeWriter::endParagraph()
{
    m_inParagraph = false;
    if (m_block.code && !m_block.bulleted()) {
        // A code block's line: its text only, as one piece so that a typed
        // closer split over runs is found.
        QString line;
        for (const Run &run : std::as_const(m_runs))
            line += run.text;
        appendCode(line);
        m_runs.clear();
        return;
    }
    bool brackets = false;
    for (const Run &run : std::as_const(m_runs))
        brackets = brackets || run.text.contains(u'[');
    m_paragraph.clear();
    if (brackets) {
        for (const Run &run : std::as_const(m_runs))
            m_paragraph += run.text;
    }
    qsizetype position = 0;
    for (qsizetype i = 0; i < m_runs.size();) {
        const Run &run = m_runs[i];
        if (run.style.code) {
            m_tags.closeAll(&m_out);
            QString code;
            for (; i < m_runs.size() && m_runs[i].style.code; ++i)
                code += m_runs[i].text;
            m_out += QLatin1String("[code]");
            appendCode(code);
            m_out += QLatin1String("[/code]");
            position += code.size();
            continue;
        }
        if (!run.style.link.isEmpty()) {
            // [url]ADDRESS[/url] when the link shows its address as it is.
            QString shown;
            bool oneLook = true;
            qsizetype end = i;
            for (; end < m_runs.size() && !m_runs[end].style.code && m_runs[end].style.link == run.style.link; ++end) {
                shown += m_runs[end].text;
                oneLook = oneLook && sameLook(m_runs[end].style, run.style);
            }
            const bool mail = isMail(run.style.link);
            const QString address = mail ? run.style.link.mid(7) : run.style.link;
            if (oneLook && shown == address && TagMarkup::encodedAddress(shown, u"[]") == shown) {
                Style outside = run.style;
                outside.link.clear();
                m_tags.apply(outside, &m_out);
                m_out += mail ? QLatin1String("[email]") + shown + QLatin1String("[/email]")
                              : QLatin1String("[url]") + shown + QLatin1String("[/url]");
                position += shown.size();
                i = end;
                continue;
            }
        }
        m_tags.apply(run.style, &m_out);
        if (brackets)
            appendText(run.text, position, m_paragraph);
        else
            m_out += run.text;
        position += run.text.size();
        ++i;
    }
    m_runs.clear();
    m_tags.closeAll(&m_out);
}

void BBCodeWriter::lineBreak(const Style &, const Block &block, const Block &next)
{
    if (!m_inParagraph)
        beginParagraph(block);
    endParagraph();
    beginParagraph(next);
}

QString BBCodeWriter::finish()
{
    if (m_inParagraph)
        endParagraph();
    closeInner();
    while (!m_quotes.isEmpty()) {
        newLine();
        m_out += QLatin1String("[/quote]");
        m_quotes.removeLast();
    }
    return std::move(m_out);
}
