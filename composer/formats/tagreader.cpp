#include "tagreader.h"

#include <QColor>
#include <QRegularExpression>

#include <optional>

namespace {

// A tag is short; looking no further keeps a line of brackets linear.
constexpr qsizetype MaxTagLength = 80;

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// "#RRGGBB" or "#RGB" or a colour name, as 0x00BBGGRR.
std::optional<quint32> colourValue(QStringView text)
{
    text = text.trimmed();
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.mid(1, text.size() - 2).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.front() == u'#') {
        const QStringView digits = text.mid(1);
        if (digits.size() != 6 && digits.size() != 3)
            return std::nullopt;
        for (QChar c : digits)
            if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
                return std::nullopt;
    } else {
        for (QChar c : text)
            if (!(c.unicode() < 128 && isalpha(c.toLatin1())))
                return std::nullopt;
    }
    const QColor colour = QColor::fromString(text);
    if (!colour.isValid())
        return std::nullopt;
    return quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
}

} // namespace

TagReader::TagReader(Syntax syntax, quint32 titleColour)
    : m_syntax(syntax)
    , m_titleColour(titleColour)
{
}

DocumentBuilder::Style TagReader::style() const
{
    const quint32 colour = m_colours.empty() ? 0 : m_colours.back();
    const bool title = !m_colours.empty() && colour == m_titleColour;
    return {m_bold > 0 || title, m_italic > 0, colour, false, {}};
}

TagReader::Parsed TagReader::parse(QStringView markup, qsizetype at) const
{
    const QChar close = m_syntax == Syntax::Original ? u'>' : u']';
    const qsizetype limit = std::min(markup.size(), at + MaxTagLength);
    for (qsizetype i = at + 1; i < limit; ++i) {
        const QChar c = markup[i];
        if (c == close) {
            Parsed parsed = parseBody(markup.mid(at + 1, i - at - 1));
            if (parsed.tag != Tag::None)
                parsed.length = i - at + 1;
            return parsed;
        }
        if (c == markup[at] || isLineEnd(c))
            break;
    }
    return {};
}

TagReader::Parsed TagReader::parseBody(QStringView body) const
{
    Parsed parsed;
    if (body.startsWith(u'/')) {
        parsed.closing = true;
        body = body.mid(1);
    }
    qsizetype nameEnd = 0;
    while (nameEnd < body.size() && (body[nameEnd].isLetter() || body[nameEnd] == u'*'))
        ++nameEnd;
    const QStringView name = body.left(nameEnd);
    QStringView rest = body.mid(nameEnd);
    const auto is = [&](const char *word) { return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };

    if (m_syntax == Syntax::Original) {
        if (is("br")) {
            const QStringView tail = rest.trimmed();
            if (!parsed.closing && (tail.isEmpty() || tail == u"/"))
                parsed.tag = Tag::Break;
            return parsed;
        }
        if (is("font")) {
            if (parsed.closing) {
                if (rest.trimmed().isEmpty())
                    parsed.tag = Tag::Colour;
                return parsed;
            }
            static const QRegularExpression attribute(
                QStringLiteral("^\\s+color\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s\"']+)\\s*$"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = attribute.match(rest);
            if (match.hasMatch())
                if (const auto colour = colourValue(match.capturedView(1))) {
                    parsed.tag = Tag::Colour;
                    parsed.colour = *colour;
                }
            return parsed;
        }
        if (!rest.trimmed().isEmpty())
            return parsed;
        if (is("b"))
            parsed.tag = Tag::Bold;
        else if (is("i"))
            parsed.tag = Tag::Italic;
        else if (is("ul"))
            parsed.tag = Tag::List;
        else if (is("li"))
            parsed.tag = Tag::Item;
        return parsed;
    }

    if (is("color")) {
        if (parsed.closing) {
            if (rest.isEmpty())
                parsed.tag = Tag::Colour;
        } else if (rest.startsWith(u'=')) {
            if (const auto colour = colourValue(rest.mid(1))) {
                parsed.tag = Tag::Colour;
                parsed.colour = *colour;
            }
        }
        return parsed;
    }
    // [list=1], [list=a] and kin: an ordered list, read as bullets that keep
    // their numbers as text.
    if (is("list") && !parsed.closing && rest.size() == 2 && rest[0] == u'=') {
        const char kind = rest[1].unicode() < 128 ? rest[1].toLatin1() : 0;
        if (kind == '1' || kind == 'a' || kind == 'A' || kind == 'i' || kind == 'I') {
            parsed.tag = Tag::List;
            parsed.numbering = kind;
        }
        return parsed;
    }
    if (!rest.isEmpty())
        return parsed;
    if (is("b"))
        parsed.tag = Tag::Bold;
    else if (is("i"))
        parsed.tag = Tag::Italic;
    else if (is("list") || is("ul"))
        parsed.tag = Tag::List;
    else if ((is("*") && !parsed.closing) || is("li"))
        parsed.tag = Tag::Item;
    return parsed;
}

// The text since the last tag goes to the current paragraph.
void TagReader::flushText()
{
    if (m_textEnd > m_textStart) {
        content();
        const QStringView text = m_markup.mid(m_textStart, m_textEnd - m_textStart);
        // Line ends inside the text: each one a paragraph break.
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!isLineEnd(text[i]))
                continue;
            m_builder->text(text.mid(start, i - start), style());
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
            endOfLine();
            if (start < text.size())
                content();
        }
        m_builder->text(text.mid(start), style());
    }
    m_textStart = m_textEnd;
}

// Something goes into the current paragraph: make the break waiting for it.
void TagReader::content()
{
    if (m_pendingBreak) {
        m_builder->paragraph(m_breakStyle);
        m_builder->setBulleted(false);
    }
    m_pendingBreak = false;
    m_softBreak = false;
    m_started = true;
}

void TagReader::endOfLine()
{
    if (m_pendingBreak)
        content();
    m_pendingBreak = true;
    m_breakStyle = style();
    m_softBreak = false;
    m_started = true;
}

void TagReader::startItem()
{
    if (m_pendingBreak)
        m_builder->paragraph(m_breakStyle);
    else if (m_started)
        m_builder->paragraph(style());
    m_builder->setBulleted(true);
    m_pendingBreak = false;
    m_softBreak = false;
    m_started = true;
}

qsizetype TagReader::skipLineEnd(QStringView markup, qsizetype at) const
{
    if (at < markup.size() && markup[at] == u'\r')
        ++at;
    if (at < markup.size() && markup[at] == u'\n')
        ++at;
    return at;
}

// BBCode's [code], [php], [noparse] and [nobbc] (any case, [code=lang] too)
// hold text, not tags: where one opens at `at` and its closer follows, the
// position after the closer; else `at`.
qsizetype TagReader::literalEnd(QStringView markup, qsizetype at)
{
    if (m_syntax != Syntax::BBCode)
        return at;
    static const char *const literal[] = {"code", "php", "noparse", "nobbc"};
    const qsizetype limit = std::min(markup.size(), at + MaxTagLength);
    qsizetype close = at + 1;
    while (close < limit && markup[close] != u']' && markup[close] != u'[' && !isLineEnd(markup[close]))
        ++close;
    if (close >= limit || markup[close] != u']')
        return at;
    const QStringView body = markup.mid(at + 1, close - at - 1);
    for (const char *name : literal) {
        const QLatin1String word(name);
        if (!body.startsWith(word, Qt::CaseInsensitive))
            continue;
        const QStringView rest = body.mid(word.size());
        if (!rest.isEmpty() && !(word == QLatin1String("code") && rest.startsWith(u'=')))
            continue;
        const QString closer = QLatin1String("[/") + word + QLatin1Char(']');
        for (const auto &[missing, from] : m_noCloser)
            if (missing == closer && from <= close)
                return at;
        const qsizetype found = markup.indexOf(closer, close + 1, Qt::CaseInsensitive);
        if (found < 0) {
            m_noCloser.emplace_back(closer, close);
            return at;
        }
        return found + closer.size();
    }
    return at;
}

// The text before an ordered item: its number, letter or roman numeral.
QString TagReader::itemMarker()
{
    List &list = m_listKinds.back();
    const int n = list.next++;
    QString marker;
    switch (list.numbering) {
    case 'a':
    case 'A': {
        for (int k = n; k > 0; k = (k - 1) / 26)
            marker.prepend(QChar(char16_t((list.numbering == 'a' ? u'a' : u'A') + (k - 1) % 26)));
        break;
    }
    case 'i':
    case 'I': {
        static const std::pair<int, const char *> numerals[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                                {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                                {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                                {1, "i"}};
        int rest = n;
        for (const auto &[value, letters] : numerals)
            for (; rest >= value; rest -= value)
                marker += QLatin1String(letters);
        if (list.numbering == 'I')
            marker = marker.toUpper();
        break;
    }
    default:
        marker = QString::number(n);
    }
    return marker + QLatin1String(". ");
}

void TagReader::read(QStringView markup, DocumentBuilder *builder)
{
    m_builder = builder;
    m_markup = markup;
    const QChar open = m_syntax == Syntax::Original ? u'<' : u'[';
    qsizetype i = 0;
    m_textStart = 0;
    while (i < markup.size() && !builder->full()) {
        if (markup[i] != open) {
            ++i;
            continue;
        }
        if (const qsizetype end = literalEnd(markup, i); end > i) {
            i = end; // stays text, tags and all
            continue;
        }
        const Parsed parsed = parse(markup, i);
        if (parsed.tag == Tag::None) {
            ++i;
            continue;
        }
        m_textEnd = i;
        const qsizetype after = i + parsed.length;
        bool used = true;
        bool eatLineEnd = false;
        switch (parsed.tag) {
        case Tag::Bold:
            used = !parsed.closing || m_bold > 0;
            if (used) {
                flushText();
                m_bold += parsed.closing ? -1 : 1;
            }
            break;
        case Tag::Italic:
            used = !parsed.closing || m_italic > 0;
            if (used) {
                flushText();
                m_italic += parsed.closing ? -1 : 1;
            }
            break;
        case Tag::Colour:
            used = !parsed.closing || !m_colours.empty();
            if (used) {
                flushText();
                if (parsed.closing)
                    m_colours.pop_back();
                else
                    m_colours.push_back(parsed.colour);
            }
            break;
        case Tag::Break:
            flushText();
            endOfLine();
            eatLineEnd = true;
            break;
        case Tag::List:
            used = !parsed.closing || m_lists > 0;
            if (!used)
                break;
            // The line end before a list's closer is markup, whatever tags
            // stand between it and the item's end.
            if (parsed.closing && m_textEnd > m_textStart && markup[m_textEnd - 1] == u'\n') {
                --m_textEnd;
                if (m_textEnd > m_textStart && markup[m_textEnd - 1] == u'\r')
                    --m_textEnd;
            }
            flushText();
            if (parsed.closing) {
                --m_lists;
                if (!m_listKinds.empty())
                    m_listKinds.pop_back();
                if (m_syntax == Syntax::Original) {
                    // The original ends its last item with </LI>, and the
                    // line after a list starts right after </UL>.
                    if (!m_pendingBreak && m_started)
                        m_breakStyle = style();
                    m_pendingBreak = m_pendingBreak || m_started;
                    m_softBreak = true;
                } else {
                    // BBCode's line end before [/list] is markup; the one
                    // after it is the break to the next paragraph.
                    const bool lineEnd = skipLineEnd(markup, after) != after;
                    if (!m_pendingBreak)
                        m_breakStyle = style();
                    m_pendingBreak = lineEnd || m_started;
                    m_softBreak = !lineEnd;
                }
                eatLineEnd = true;
            } else {
                ++m_lists;
                m_listKinds.push_back({parsed.numbering, 1});
                eatLineEnd = true;
            }
            break;
        case Tag::Item:
            flushText();
            if (parsed.closing) {
                // </LI> is the original's break inside a list.
                if (m_pendingBreak)
                    content();
                m_pendingBreak = true;
                m_breakStyle = style();
                m_softBreak = true;
                m_started = true;
                eatLineEnd = true;
            } else {
                startItem();
                if (!m_listKinds.empty() && m_listKinds.back().numbering)
                    m_builder->text(itemMarker(), style());
            }
            break;
        case Tag::None:
            break;
        }
        if (!used) {
            ++i;
            continue;
        }
        i = eatLineEnd ? skipLineEnd(markup, after) : after;
        m_textStart = i;
    }
    m_textEnd = markup.size();
    flushText();
    if (m_pendingBreak && !m_softBreak)
        content();
}
