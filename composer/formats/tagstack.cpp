/*
 * Keeps a markup's inline tags well nested as a writer's runs change style, and escapes text and
 * addresses for the tag writers. apply walks the open tags from the bottom and closes everything
 * above the first one no longer wanted. It then opens the missing ones in link, bold, title,
 * italic, code order. closeAll empties the stack at the end of the output.
 */
#include "tagstack.h"

// The pieces fill the bold, title and italic slots; the link and code slots start empty, so code
// stays off until setCodePieces. The starting values of m_open mean nothing: only its first
// m_depth entries are read.
TagStack::TagStack(const Pieces &opening, const Pieces &closing)
    : m_opening{QString(), opening[0], opening[1], opening[2], QString()}
    , m_closing{QString(), closing[0], closing[1], closing[2], QString()}
    , m_open{Bold, Bold, Bold, Bold, Bold}
{
}

void TagStack::setLinkPieces(LinkPiece opening, LinkPiece closing)
{
    m_linkOpening = std::move(opening);
    m_linkClosing = std::move(closing);
}

void TagStack::setCodePieces(const QString &opening, const QString &closing)
{
    m_opening[Code] = opening;
    m_closing[Code] = closing;
}

void TagStack::close(QString *out)
{
    const Tag tag = m_open[--m_depth];
    // A link's closer is made from the address it opened with, and that address is then cleared so
    // no stale one is left.
    if (tag == Link) {
        *out += m_linkClosing(m_link);
        m_link.clear();
    } else {
        *out += m_closing[tag];
    }
}

void TagStack::apply(const MarkupWriter::Style &style, QString *out)
{
    const bool code = style.code && !m_opening[Code].isEmpty();
    const bool link = !style.code && !style.link.isEmpty() && m_linkOpening;
    const bool wanted[5] = {link, style.bold, style.title, style.italic, code};
    // An open link stays only while its address is unchanged: a new address closes it and opens it
    // again.
    auto kept = [&](Tag tag) { return wanted[tag] && (tag != Link || style.link == m_link); };
    // Everything above the first unwanted tag closes with it.
    int keep = 0;
    while (keep < m_depth && kept(m_open[keep]))
        ++keep;
    bool open[5] = {};
    for (int i = 0; i < keep; ++i)
        open[m_open[i]] = true;
    // Code stays innermost: it closes for any tag that opens.
    if (keep > 0 && m_open[keep - 1] == Code) {
        for (Tag tag : {Link, Bold, Title, Italic})
            if (wanted[tag] && !open[tag]) {
                --keep;
                open[Code] = false;
                break;
            }
    }
    while (m_depth > keep)
        close(out);
    for (Tag tag : {Link, Bold, Title, Italic, Code}) {
        if (!wanted[tag] || open[tag])
            continue;
        if (tag == Link) {
            m_link = style.link;
            *out += m_linkOpening(m_link);
        } else {
            *out += m_opening[tag];
        }
        m_open[m_depth++] = tag;
    }
}

void TagStack::closeAll(QString *out)
{
    while (m_depth > 0)
        close(out);
}

namespace TagMarkup {

namespace {

bool hidden(char32_t c)
{
    if (c <= 0x20 || c == 0x7F)
        return true;
    if (c < 0x80)
        return false;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

} // namespace

QString encodedAddress(QStringView address, QStringView also)
{
    QString out;
    out.reserve(address.size());
    for (qsizetype i = 0; i < address.size();) {
        qsizetype length = 1;
        char32_t c = address[i].unicode();
        // A valid surrogate pair is read as one code point; an unpaired surrogate stays one unit
        // and counts as hidden.
        if (address[i].isHighSurrogate() && i + 1 < address.size() && address[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(address[i], address[i + 1]);
            length = 2;
        }
        const QStringView point = address.mid(i, length);
        // `also` is checked only for ASCII characters. Each UTF-8 byte becomes %XX in upper-case
        // hex, so a space gives %20.
        if (hidden(c) || c == u'"' || c == u'<' || c == u'>' || (c < 0x80 && also.contains(QChar(c)))) {
            for (const char byte : point.toUtf8())
                out += QLatin1Char('%') + QString::number(quint8(byte), 16).toUpper().rightJustified(2, u'0');
        } else {
            out += point;
        }
        i += length;
    }
    return out;
}

void appendEscaped(QStringView text, QString *out)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            *out += QLatin1String("&amp;");
            break;
        case u'<':
            *out += QLatin1String("&lt;");
            break;
        case u'>':
            *out += QLatin1String("&gt;");
            break;
        default:
            *out += c;
        }
    }
}

qsizetype keptQuotes(const QStringList &open, int depth, const QString &author)
{
    // A negative depth keeps nothing. Example: with open quotes A and B, depth 2 and author C,
    // keep is 2, but the innermost level is B's, so it drops to 1 and C's quote opens in its
    // place. With fewer open quotes than the depth, all of them stay.
    qsizetype keep = qMin(open.size(), qsizetype(qMax(depth, 0)));
    if (keep > 0 && keep == depth && open[keep - 1] != author)
        --keep;
    return keep;
}

} // namespace TagMarkup
