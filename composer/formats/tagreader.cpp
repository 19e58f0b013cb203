#include "tagreader.h"

#include <QColor>
#include <QRegularExpression>

#include <optional>
#include <span>

namespace {

// A tag ends before the next opening bracket or line end, which keeps a line
// of brackets linear; a link's address or a quote's author may be long.
constexpr qsizetype MaxTagLength = 2048;
// Quotes nest no deeper than a reader can follow; deeper ones read as this.
constexpr int MaxQuoteLevel = 32;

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

// The value of an attribute as written: quoted with " or ', or up to the
// next space.
QString unquoted(QStringView text)
{
    text = text.trimmed();
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        return text.mid(1, text.size() - 2).toString();
    return text.toString();
}

// The few character references an address in an HTML-like tag holds.
QString decodeReferences(QString text)
{
    if (!text.contains(u'&'))
        return text;
    static const std::pair<const char *, const char *> references[] = {
        {"&quot;", "\""}, {"&#34;", "\""}, {"&#39;", "'"}, {"&apos;", "'"},
        {"&lt;", "<"},     {"&gt;", ">"},    {"&amp;", "&"}};
    for (const auto &[reference, character] : references)
        text.replace(QLatin1String(reference), QLatin1String(character), Qt::CaseInsensitive);
    return text;
}

} // namespace

// A BBCode quote's author from what follows "quote": ="NAME", =NAME,
// phpBB's ="NAME" post_id=.. time=.., MyBB's ='NAME' pid=.., Discourse's
// ="NAME, post:1, topic:2" and XenForo's ="NAME, post: 1, member: 2", SMF's
// author=NAME link=.. date=...
QString TagReader::quoteAuthor(QStringView rest)
{
    QString name;
    if (rest.startsWith(u'=')) {
        rest = rest.mid(1).trimmed();
        // Quoted up to the quote that ends the tag or comes before the next
        // attribute: the name may hold quotes of its own.
        static const QRegularExpression quoted(QStringLiteral("^([\"'])(.*?)\\1(?=\\s+[\\w-]+=|\\s*$)"));
        if (const QRegularExpressionMatch match = quoted.match(rest); match.hasMatch())
            name = match.captured(2);
        else if (!rest.isEmpty() && (rest.front() == u'"' || rest.front() == u'\''))
            name = rest.mid(1).toString();
        else
            name = rest.toString();
    } else {
        static const QRegularExpression author(QStringLiteral("(?:^|\\s)author=(.*?)(?=\\s(?:link|date)=|$)"),
                                               QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = author.match(rest);
        if (match.hasMatch())
            name = unquoted(match.capturedView(1));
    }
    static const QRegularExpression post(QStringLiteral(",\\s*post:\\s*\\d.*$"));
    name.remove(post);
    return name.trimmed();
}

namespace {

// A regular expression checks its whole subject first: only a short piece
// is handed to it, so that reading stays linear.
bool isBreakTag(QStringView text, qsizetype at, qsizetype *length)
{
    static const QRegularExpression br(QStringLiteral("^<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = br.match(text.mid(at, 64));
    if (!match.hasMatch())
        return false;
    *length = match.capturedLength();
    return true;
}

// Code as the original tags write it: a line break is "<br>" (with the line
// end after it) or a line end alone.
QString codeLines(QStringView body)
{
    QString lines;
    lines.reserve(body.size());
    for (qsizetype i = 0; i < body.size();) {
        qsizetype length = 0;
        if (body[i] == u'<' && isBreakTag(body, i, &length)) {
            lines += u'\n';
            i += length;
            if (i < body.size() && body[i] == u'\r')
                ++i;
            if (i < body.size() && body[i] == u'\n')
                ++i;
            continue;
        }
        lines += body[i++];
    }
    return lines;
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
    return {m_bold > 0 || title, m_italic > 0, colour, false, m_links.empty() ? QString() : m_links.back()};
}

TextFormat::Paragraph TagReader::kind() const
{
    TextFormat::Paragraph paragraph;
    if (m_itemParagraph) {
        const bool numbered = !m_listKinds.empty() && m_listKinds.back().numbering == '1';
        paragraph.list = numbered ? TextFormat::ListKind::Numbered : TextFormat::ListKind::Bullet;
    }
    paragraph.quote = int(std::min<size_t>(m_quotes.size(), MaxQuoteLevel));
    if (!m_quotes.empty())
        paragraph.author = m_quotes.back();
    paragraph.code = m_codeBlock;
    return paragraph;
}

TagReader::Parsed TagReader::parse(QStringView markup, qsizetype at) const
{
    const QChar close = m_syntax == Syntax::Original ? u'>' : u']';
    const qsizetype limit = std::min(markup.size(), at + MaxTagLength);
    // [quote="NAME"] and [url="ADDRESS"] end at '"]': a ']' inside the quotes
    // is the name's or the address's.
    if (m_syntax == Syntax::BBCode) {
        const QStringView tag = markup.mid(at + 1, limit - at - 1);
        for (const QLatin1String quoted : {QLatin1String("quote=\""), QLatin1String("url=\"")}) {
            if (!tag.startsWith(quoted, Qt::CaseInsensitive))
                continue;
            for (qsizetype i = quoted.size(); i + 1 < tag.size() && !isLineEnd(tag[i]); ++i) {
                if (tag[i] == u'"' && tag[i + 1] == u']') {
                    Parsed parsed = parseBody(tag.left(i + 1));
                    if (parsed.tag != Tag::None)
                        parsed.length = i + 3;
                    return parsed;
                }
            }
        }
    }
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
    // Lengths first: most tags are told apart without comparing letters.
    const auto is = [&]<size_t N>(const char (&word)[N]) {
        return name.size() == qsizetype(N - 1)
               && name.compare(QLatin1StringView(word, qsizetype(N - 1)), Qt::CaseInsensitive) == 0;
    };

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
        if (is("a")) {
            if (parsed.closing) {
                if (rest.trimmed().isEmpty())
                    parsed.tag = Tag::Link;
                return parsed;
            }
            static const QRegularExpression href(
                QStringLiteral("^\\s+href\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s\"'>]+)\\s*$"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = href.match(rest);
            if (match.hasMatch()) {
                parsed.tag = Tag::Link;
                parsed.value = decodeReferences(unquoted(match.capturedView(1))).trimmed();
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
        else if (is("ol")) {
            parsed.tag = Tag::List;
            parsed.numbering = '1';
        } else if (is("li"))
            parsed.tag = Tag::Item;
        else if (is("blockquote"))
            parsed.tag = Tag::Quote;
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
    if (is("url") || is("email")) {
        if (parsed.closing) {
            if (rest.isEmpty())
                parsed.tag = Tag::Link;
        } else if (rest.startsWith(u'=')) {
            parsed.tag = Tag::Link;
            parsed.value = unquoted(rest.mid(1));
            // [email=ADDRESS]: a mail address without its scheme.
            if (is("email") && !parsed.value.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                parsed.value.prepend(QLatin1String("mailto:"));
        }
        return parsed;
    }
    if (is("quote")) {
        if (!parsed.closing) {
            parsed.tag = Tag::Quote;
            parsed.value = quoteAuthor(rest);
        } else if (rest.isEmpty()) {
            parsed.tag = Tag::Quote;
        }
        return parsed;
    }
    // [list=1]: a numbered list. [list=a] and kin: read as bullets that keep
    // their letters or numerals as text.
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
    if (m_textEnd > m_textStart)
        emitText(m_markup.mid(m_textStart, m_textEnd - m_textStart), style());
    m_textStart = m_textEnd;
}

// Text in the current paragraph; each line end in it is a paragraph break.
void TagReader::emitText(QStringView text, const DocumentBuilder::Style &style)
{
    content();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i]))
            continue;
        m_builder->text(text.mid(start, i - start), style);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
        endOfLine();
        if (start < text.size())
            content();
    }
    m_builder->text(text.mid(start), style);
}

// Something goes into the current paragraph: make the break waiting for it.
void TagReader::content()
{
    if (m_pendingBreak) {
        m_builder->paragraph(m_breakStyle);
        m_itemParagraph = false;
    }
    m_builder->setBlock(kind());
    m_pendingBreak = false;
    m_softBreak = false;
    m_blockBreak = false;
    m_started = true;
    m_paragraphUsed = true;
}

void TagReader::endOfLine()
{
    if (m_pendingBreak)
        content();
    m_pendingBreak = true;
    m_breakStyle = style();
    m_softBreak = false;
    m_blockBreak = false;
    m_started = true;
}

void TagReader::startItem()
{
    if (m_pendingBreak)
        m_builder->paragraph(m_breakStyle);
    else if (m_started)
        m_builder->paragraph(style());
    m_itemParagraph = true;
    m_builder->setBlock(kind());
    m_pendingBreak = false;
    m_softBreak = false;
    m_blockBreak = false;
    m_started = true;
    m_paragraphUsed = false;
}

// A quote or code block starts or ends here: what follows starts a paragraph
// of its own, unless the current one holds nothing yet.
void TagReader::blockEdge()
{
    if (m_pendingBreak || !m_paragraphUsed)
        return;
    m_pendingBreak = true;
    m_breakStyle = style();
    m_softBreak = true;
}

// After a block's closer: the line end that follows is the break to the next
// paragraph; without one, the next text still starts a paragraph.
void TagReader::closeBlock(qsizetype after)
{
    blockEdge();
    if (m_pendingBreak && skipLineEnd(m_markup, after) != after)
        m_softBreak = false;
    m_blockBreak = m_pendingBreak;
}

qsizetype TagReader::skipLineEnd(QStringView markup, qsizetype at) const
{
    if (at < markup.size() && markup[at] == u'\r')
        ++at;
    if (at < markup.size() && markup[at] == u'\n')
        ++at;
    return at;
}

// The line end right before a block's closer is markup, whatever tags stand
// between it and the last line's end.
void TagReader::dropLineEndBeforeCloser()
{
    if (m_textEnd > m_textStart && m_markup[m_textEnd - 1] == u'\n') {
        --m_textEnd;
        if (m_textEnd > m_textStart && m_markup[m_textEnd - 1] == u'\r')
            --m_textEnd;
    } else if (m_textEnd > m_textStart && m_markup[m_textEnd - 1] == u'\r') {
        --m_textEnd;
    }
}

// Tags whose contents are text: BBCode's [code] (and [code=lang]) and [php]
// are code, [noparse] and [nobbc] text kept as written; the original tags'
// <CODE> and <PRE> are code. Only where the closer follows; else none.
TagReader::Literal TagReader::literal(QStringView markup, qsizetype at)
{
    const QChar open = m_syntax == Syntax::Original ? u'<' : u'[';
    const QChar close = m_syntax == Syntax::Original ? u'>' : u']';
    struct Name {
        const char *word;
        bool code;
        bool block;
    };
    static const Name bbcode[] = {{"code", true, false}, {"php", true, true}, {"noparse", false, false},
                                  {"nobbc", false, false}};
    static const Name original[] = {{"code", true, false}, {"pre", true, true}};
    const qsizetype limit = std::min(markup.size(), at + MaxTagLength);
    qsizetype end = at + 1;
    while (end < limit && markup[end] != close && markup[end] != open && !isLineEnd(markup[end]))
        ++end;
    if (end >= limit || markup[end] != close)
        return {};
    const QStringView body = markup.mid(at + 1, end - at - 1).trimmed();
    const auto names = m_syntax == Syntax::Original ? std::span<const Name>(original) : std::span<const Name>(bbcode);
    for (const Name &name : names) {
        const QLatin1String word(name.word);
        if (!body.startsWith(word, Qt::CaseInsensitive))
            continue;
        const QStringView rest = body.mid(word.size());
        if (!rest.isEmpty()
            && !(m_syntax == Syntax::BBCode && word == QLatin1String("code") && rest.startsWith(u'=')))
            continue;
        const QString closer = QString(open) + QLatin1Char('/') + word + close;
        for (const auto &[missing, from] : m_noCloser)
            if (missing.compare(closer, Qt::CaseInsensitive) == 0 && from <= end)
                return {};
        const qsizetype found = markup.indexOf(closer, end + 1, Qt::CaseInsensitive);
        if (found < 0) {
            m_noCloser.emplace_back(closer, end);
            return {};
        }
        return {found + closer.size(), end + 1, found, name.code, name.block};
    }
    return {};
}

// Code from a literal tag: a code block when it spans lines or is <PRE> or
// [php]; inline code otherwise (the writers write a block's tags on lines of
// their own, inline code within its line). The line end right after the opener and the
// one right before the closer are markup. Returns where reading goes on.
qsizetype TagReader::readCode(const Literal &literal)
{
    QString body = m_markup.mid(literal.bodyStart, literal.bodyEnd - literal.bodyStart).toString();
    if (m_syntax == Syntax::Original) {
        body = decodeReferences(codeLines(body));
    } else {
        // The writer breaks a typed closer with a zero-width space after its
        // bracket.
        body.replace(QString(QLatin1Char('[')) + QChar(0x200B), QString(QLatin1Char('[')));
    }
    const bool lines = body.contains(u'\n') || body.contains(u'\r');
    flushText();
    DocumentBuilder::Style code = style();
    code.code = true;
    if (!(literal.block || lines)) {
        emitText(body, code);
        return literal.end;
    }
    blockEdge();
    if (body.startsWith(QLatin1String("\r\n")))
        body.remove(0, 2);
    else if (body.startsWith(u'\n') || body.startsWith(u'\r'))
        body.remove(0, 1);
    if (body.endsWith(QLatin1String("\r\n")))
        body.chop(2);
    else if (body.endsWith(u'\n') || body.endsWith(u'\r'))
        body.chop(1);
    m_codeBlock = true;
    emitText(body, code);
    // A last empty line is the block's too.
    if (m_pendingBreak)
        content();
    m_codeBlock = false;
    closeBlock(literal.end);
    return skipLineEnd(m_markup, literal.end);
}

// BBCode's [url]ADDRESS[/url] and [email]ADDRESS[/email]: the address is
// the text. Where the closer is
// not on the same line, or the address holds a tag, the opener stays text.
qsizetype TagReader::bareLink(QStringView markup, qsizetype at)
{
    if (m_syntax != Syntax::BBCode || at + 1 >= markup.size())
        return at;
    if (const char16_t c = markup[at + 1].unicode() | 0x20; c != u'e' && c != u'u')
        return at;
    const bool mail = markup.mid(at).startsWith(QLatin1String("[email]"), Qt::CaseInsensitive);
    const QLatin1String opener(mail ? "[email]" : "[url]"), closer(mail ? "[/email]" : "[/url]");
    if (!markup.mid(at).startsWith(opener, Qt::CaseInsensitive))
        return at;
    const qsizetype from = at + opener.size();
    const qsizetype limit = std::min(markup.size(), from + MaxTagLength);
    qsizetype end = from;
    while (end < limit && markup[end] != u'[' && !isLineEnd(markup[end]))
        ++end;
    if (end >= limit || !markup.mid(end).startsWith(closer, Qt::CaseInsensitive))
        return at;
    m_textEnd = at;
    flushText();
    const QStringView address = markup.mid(from, end - from);
    DocumentBuilder::Style link = style();
    link.link = address.trimmed().toString();
    if (mail && !link.link.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        link.link.prepend(QLatin1String("mailto:"));
    emitText(address, link);
    return end + closer.size();
}

// A quote's author written inside it: the original tags' "<CITE>NAME
// wrote:</CITE>" right after <BLOCKQUOTE>, then a line break; BBCode's line
// "[b]NAME wrote:[/b]" right after a [quote] without a name, for a name that
// [quote="..."] cannot hold. Returns where reading goes on.
qsizetype TagReader::citation(QStringView markup, qsizetype at)
{
    static const QLatin1String wrote(" wrote:");
    if (m_syntax == Syntax::BBCode) {
        static const QLatin1String bold("[b]"), unbold(" wrote:[/b]");
        if (!m_quotes.back().isEmpty() || !markup.mid(at).startsWith(bold, Qt::CaseInsensitive))
            return at;
        qsizetype end = at + bold.size();
        while (end < markup.size() && end - at < MaxTagLength && !isLineEnd(markup[end]))
            ++end;
        const QStringView line = markup.mid(at + bold.size(), end - at - bold.size());
        if (!line.endsWith(unbold, Qt::CaseInsensitive) || (end < markup.size() && !isLineEnd(markup[end])))
            return at;
        QString name = line.chopped(unbold.size()).toString();
        name.replace(QLatin1String("[b][/b]"), QString(), Qt::CaseInsensitive);
        if (name.trimmed().isEmpty())
            return at;
        m_quotes.back() = name.trimmed();
        return skipLineEnd(markup, end);
    }
    static const QLatin1String opener("<cite>"), closer("</cite>");
    if (!markup.mid(at).startsWith(opener, Qt::CaseInsensitive))
        return at;
    const qsizetype from = at + opener.size();
    const qsizetype limit = std::min(markup.size(), from + MaxTagLength);
    qsizetype end = from;
    while (end < limit && markup[end] != u'<' && !isLineEnd(markup[end]))
        ++end;
    if (end >= limit || !markup.mid(end).startsWith(closer, Qt::CaseInsensitive))
        return at;
    const QStringView cited = markup.mid(from, end - from);
    if (!cited.endsWith(wrote) || cited.size() == wrote.size())
        return at;
    m_quotes.back() = decodeReferences(cited.chopped(wrote.size()).toString()).trimmed();
    qsizetype after = end + closer.size();
    qsizetype length = 0;
    if (after < markup.size() && markup[after] == u'<' && isBreakTag(markup, after, &length))
        after += length;
    return skipLineEnd(markup, after);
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
        if (const Literal found = literal(markup, i); found.end > i) {
            if (!found.code) {
                i = found.end; // stays text, tags and all
                continue;
            }
            m_textEnd = i;
            i = readCode(found);
            m_textStart = i;
            continue;
        }
        if (const qsizetype end = bareLink(markup, i); end > i) {
            i = m_textStart = end;
            continue;
        }
        const Parsed parsed = parse(markup, i);
        if (parsed.tag == Tag::None) {
            ++i;
            continue;
        }
        m_textEnd = i;
        const qsizetype after = i + parsed.length;
        qsizetype next = after;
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
        case Tag::Link:
            // An unsafe address keeps its text, plain (the builder drops it).
            used = !parsed.closing || !m_links.empty();
            if (used) {
                flushText();
                if (parsed.closing)
                    m_links.pop_back();
                else
                    m_links.push_back(parsed.value);
            }
            break;
        case Tag::Quote:
            used = !parsed.closing || !m_quotes.empty();
            if (!used)
                break;
            if (parsed.closing)
                dropLineEndBeforeCloser();
            flushText();
            // The line end after an inner block's closer only leads to this one.
            if (parsed.closing && m_blockBreak && m_textEnd == m_textStart)
                m_softBreak = true;
            blockEdge();
            if (parsed.closing) {
                m_quotes.pop_back();
                closeBlock(after);
            } else {
                m_quotes.push_back(parsed.value);
                next = citation(markup, skipLineEnd(markup, after));
            }
            eatLineEnd = parsed.closing;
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
            if (parsed.closing)
                dropLineEndBeforeCloser();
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
                m_blockBreak = m_pendingBreak;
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
                if (m_pendingBreak && !m_blockBreak)
                    content();
                m_pendingBreak = true;
                m_breakStyle = style();
                m_softBreak = true;
                m_started = true;
                eatLineEnd = true;
            } else {
                startItem();
                if (!m_listKinds.empty() && m_listKinds.back().numbering
                    && m_listKinds.back().numbering != '1')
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
        i = eatLineEnd ? skipLineEnd(markup, next) : next;
        m_textStart = i;
    }
    m_textEnd = markup.size();
    flushText();
    if (m_pendingBreak && !m_softBreak)
        content();
}
