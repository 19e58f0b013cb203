#include "markdownwriter.h"

#include <algorithm>

namespace {

// Character classes of CommonMark's emphasis rules, as cmark has them.
enum Kind : quint8 { Space, Punct, Other };

bool isSpace(char16_t c)
{
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x1680
           || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isAsciiPunct(char16_t c)
{
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// A space or tab at a line's edge, which CommonMark strips and the writer
// therefore writes as a character reference.
bool isEdgeBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// What a delimiter run next to position i sees there: the line's start counts
// as white space, and so does its end unless the backslash of a hard break
// follows; a blank at the line's edge is written "&#32;", whose "&" and ";"
// are punctuation.
Kind kindAt(QStringView text, qsizetype i, bool hardBreak)
{
    if (i >= text.size())
        return hardBreak ? Punct : Space;
    if (i < 0)
        return Space;
    const QChar c = text[i];
    if ((i == 0 || i == text.size() - 1) && isEdgeBlank(c))
        return Punct;
    if (isSpace(c.unicode()))
        return Space;
    if (isAsciiPunct(c.unicode()) || (c.unicode() > 127 && c.isPunct()))
        return Punct;
    return Other;
}

// A delimiter run between kinds `before` and `after`.
bool leftFlanking(Kind before, Kind after)
{
    return after != Space && (after != Punct || before != Other);
}

bool rightFlanking(Kind before, Kind after)
{
    return before != Space && (before != Punct || after != Other);
}

bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (!isEdgeBlank(c))
            return false;
    return true;
}

// A thematic break: three or more of one of - _ * and nothing but blanks.
bool isThematicBreak(QStringView line)
{
    const QChar mark = line.isEmpty() ? QChar() : line[0];
    if (mark != u'-' && mark != u'_' && mark != u'*')
        return false;
    int count = 0;
    for (QChar c : line) {
        if (c == mark)
            ++count;
        else if (!isEdgeBlank(c))
            return false;
    }
    return count >= 3;
}

// A setext underline: one of = or - repeated, then blanks.
bool isSetextUnderline(QStringView line)
{
    const QChar mark = line.isEmpty() ? QChar() : line[0];
    if (mark != u'=' && mark != u'-')
        return false;
    qsizetype i = 0;
    while (i < line.size() && line[i] == mark)
        ++i;
    return isBlank(line.mid(i));
}

// Whether the first character of a line must be escaped so that the line is
// not read as a block: a heading, quote, list item, break, underline or fence.
// `blockStart` is true where a block may begin; elsewhere the line continues
// a paragraph and only what can interrupt one counts.
bool startsBlock(QStringView line, bool blockStart)
{
    if (line.isEmpty())
        return false;
    const QChar first = line[0];
    const auto blankAt = [&](qsizetype i) { return i >= line.size() || isEdgeBlank(line[i]); };
    switch (first.unicode()) {
    case u'#': {
        qsizetype hashes = 0;
        while (hashes < line.size() && line[hashes] == u'#')
            ++hashes;
        return hashes <= 6 && blankAt(hashes);
    }
    case u'>':
        return true;
    case u'-':
    case u'+':
        if (blankAt(1) && (blockStart || !isBlank(line.mid(1))))
            return true;
        break;
    case u'~': {
        qsizetype tildes = 0;
        while (tildes < line.size() && line[tildes] == u'~')
            ++tildes;
        return tildes >= 3;
    }
    default:
        break;
    }
    if (isThematicBreak(line))
        return true;
    return !blockStart && isSetextUnderline(line);
}

// The length of an ordered list marker's digits ("12" of "12. x") when the
// line would start an ordered list, else 0.
qsizetype orderedMarker(QStringView line, bool blockStart)
{
    qsizetype digits = 0;
    while (digits < line.size() && digits < 10 && line[digits].isDigit() && line[digits].unicode() < 128)
        ++digits;
    if (digits == 0 || digits > 9 || digits >= line.size())
        return 0;
    if (line[digits] != u'.' && line[digits] != u')')
        return 0;
    if (digits + 1 < line.size() && !isEdgeBlank(line[digits + 1]))
        return 0;
    // Only a list starting at 1 with something in its item interrupts a paragraph.
    if (!blockStart && (line.left(digits).toInt() != 1 || isBlank(line.mid(digits + 1))))
        return 0;
    return digits;
}

// "&" followed by what CommonMark reads as an entity or character reference.
bool startsReference(QStringView rest)
{
    qsizetype i = 1;
    if (i < rest.size() && rest[i] == u'#') {
        ++i;
        const bool hex = i < rest.size() && (rest[i] == u'x' || rest[i] == u'X');
        if (hex)
            ++i;
        const qsizetype start = i;
        while (i < rest.size() && i - start < 8
               && rest[i].unicode() < 128
               && (rest[i].isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(rest[i]))))
            ++i;
        return i > start && i - start <= (hex ? 6 : 7) && i < rest.size() && rest[i] == u';';
    }
    const qsizetype start = i;
    while (i < rest.size() && i - start < 32 && rest[i].unicode() < 128 && rest[i].isLetterOrNumber())
        ++i;
    return i > start && rest[start].isLetter() && i < rest.size() && rest[i] == u';';
}

} // namespace

std::vector<quint8> MarkdownWriter::heldEmphasis(QStringView text, std::vector<quint8> emphasis, bool hardBreak)
{
    const qsizetype n = text.size();
    std::vector<quint8> &f = emphasis;
    f.resize(size_t(n), Plain);
    if (std::all_of(f.begin(), f.end(), [](quint8 e) { return e == Plain; }))
        return emphasis;
    // Classified once: the passes below look at each character several times.
    auto kinds = std::vector<Kind>(size_t(n));
    for (qsizetype i = 0; i < n; ++i)
        kinds[size_t(i)] = ::kindAt(text, i, hardBreak);
    const Kind end = hardBreak ? Punct : Space;
    const auto kindAt = [&](QStringView, qsizetype i) { return i < 0 ? Space : i >= n ? end : kinds[size_t(i)]; };
    const auto at = [&](qsizetype i) -> quint8 { return i >= 0 && i < n ? f[size_t(i)] : quint8(Plain); };

    bool changed = true;
    while (changed) {
        changed = false;
        // White space keeps a style only inside one stretch of it.
        for (qsizetype i = 0; i < n;) {
            if (!isSpace(text[i].unicode())) {
                ++i;
                continue;
            }
            qsizetype j = i;
            while (j < n && isSpace(text[j].unicode()))
                ++j;
            const quint8 left = at(i - 1), right = at(j);
            const quint8 style = left == right ? left : quint8(Plain);
            for (qsizetype k = i; k < j; ++k)
                f[size_t(k)] = style;
            i = j;
        }
        // A delimiter between a letter and punctuation opens or closes only on
        // the letter's side: the punctuation leaves the stretch.
        for (qsizetype b = 0; b <= n; ++b) {
            const quint8 before = at(b - 1), after = at(b);
            if (before == after)
                continue;
            const Kind kb = kindAt(text, b - 1), ka = kindAt(text, b);
            if (after != Plain && ka == Punct && kb == Other) {
                f[size_t(b)] = Plain;
                changed = true;
            } else if (before != Plain && kb == Punct && ka == Other) {
                f[size_t(b - 1)] = Plain;
                changed = true;
            }
        }
        if (changed)
            continue;
        // Delimiter runs of adjacent stretches merge ("**a***b*"); cmark will
        // not pair an opener and a closer when one of them can both open and
        // close and their lengths add up to a multiple of 3, unless the closer's
        // is one. Such a stretch takes the style of what follows it.
        for (qsizetype s = 0; s < n;) {
            qsizetype e = s;
            while (e < n && f[size_t(e)] == f[size_t(s)])
                ++e;
            const int d = f[size_t(s)];
            if (d != Plain) {
                const int opening = d + at(s - 1);
                const int closing = d + at(e);
                const bool openerCanClose = rightFlanking(kindAt(text, s - 1), kindAt(text, s));
                const bool closerCanOpen = leftFlanking(kindAt(text, e - 1), kindAt(text, e));
                if ((openerCanClose || closerCanOpen) && closing % 3 != 0 && (opening + closing) % 3 == 0) {
                    for (qsizetype k = s; k < e; ++k)
                        f[size_t(k)] = at(e);
                    changed = true;
                    // The stretch before now meets another style: look at it again.
                    if (s > 0) {
                        const quint8 before = f[size_t(--s)];
                        while (s > 0 && f[size_t(s - 1)] == before)
                            --s;
                    }
                    continue;
                }
            }
            s = e;
        }
    }
    return emphasis;
}

void MarkdownWriter::inlineMarkdown(QStringView line, const std::vector<quint8> &emphasis, bool blockStart,
                                    bool hardBreak, QChar marker, QString &out)
{
    const qsizetype n = line.size();
    const std::vector<quint8> f = heldEmphasis(line, emphasis, hardBreak);
    const auto kindAt = [&](QStringView text, qsizetype i) { return ::kindAt(text, i, hardBreak); };
    const auto at = [&](qsizetype i) -> quint8 { return i >= 0 && i < n ? f[size_t(i)] : quint8(Plain); };
    const auto delimiterAt = [&](qsizetype b) { return at(b - 1) != at(b); };
    // What a run of * or _ from a to r sees on each side.
    const auto before = [&](qsizetype a) { return delimiterAt(a) ? Punct : kindAt(line, a - 1); };
    const auto after = [&](qsizetype r) { return delimiterAt(r) ? Punct : kindAt(line, r); };

    // "- --" is a thematic break, not an item.
    const bool escapeFirst = !delimiterAt(0) && n > 0 && !isEdgeBlank(line[0])
                             && (startsBlock(line, blockStart)
                                 || (!marker.isNull() && isThematicBreak(QString(QString(marker) + u' ' + line))));
    const qsizetype ordered = delimiterAt(0) ? 0 : orderedMarker(line, blockStart);

    const auto stars = [&](int count) {
        for (int i = 0; i < count; ++i)
            out += u'*';
    };
    for (qsizetype b = 0; b <= n; ++b) {
        if (delimiterAt(b)) {
            stars(at(b - 1));
            stars(at(b));
        }
        if (b == n)
            break;
        const QChar c = line[b];
        bool escape = false;
        switch (c.unicode()) {
        case u'\\': {
            // It escapes what follows when that is punctuation: a delimiter, an
            // escaped character, the "&" of a reference, or the line's end
            // where a hard break may follow.
            const qsizetype next = b + 1;
            escape = next == n || delimiterAt(next) || isAsciiPunct(line[next].unicode())
                     || (next == n - 1 && isEdgeBlank(line[next]));
            break;
        }
        case u'*':
        case u'_': {
            qsizetype r = b;
            while (r < n && line[r] == c && (r == b || !delimiterAt(r)))
                ++r;
            const Kind kb = before(b), ka = after(r);
            const bool left = leftFlanking(kb, ka), right = rightFlanking(kb, ka);
            bool syntax;
            if (c == u'*')
                syntax = b == 0 || left || right;
            else
                syntax = (left && (!right || kb == Punct)) || (right && (!left || ka == Punct));
            if (syntax || (b == 0 && escapeFirst)) {
                for (qsizetype k = b; k < r; ++k) {
                    out += u'\\';
                    out += c;
                }
            } else {
                out += line.mid(b, r - b);
            }
            b = r - 1;
            continue;
        }
        case u'[':
        case u'`':
            escape = true;
            break;
        case u'<':
            escape = b + 1 < n && !delimiterAt(b + 1)
                     && ((line[b + 1].unicode() < 128 && line[b + 1].isLetter()) || line[b + 1] == u'/'
                         || line[b + 1] == u'!' || line[b + 1] == u'?');
            break;
        case u'&':
            escape = startsReference(line.mid(b));
            break;
        case u'.':
        case u')':
            escape = ordered > 0 && b == ordered;
            break;
        default:
            escape = b == 0 && escapeFirst;
            break;
        }
        if ((b == 0 || b == n - 1) && isEdgeBlank(c)) {
            out += QLatin1String(c == u' ' ? "&#32;" : "&#9;");
            continue;
        }
        if (escape)
            out += u'\\';
        out += c;
    }
}

void MarkdownWriter::text(const Style &style, bool bulleted, QStringView text)
{
    if (!m_inParagraph) {
        m_inParagraph = true;
        m_bulleted = bulleted;
    }
    m_line += text;
    const quint8 emphasis = quint8(((style.bold || style.title) ? Strong : Plain) | (style.italic ? Italic : Plain));
    m_emphasis.insert(m_emphasis.end(), size_t(text.size()), emphasis);
}

void MarkdownWriter::lineBreak(const Style &, bool bulleted, bool nextBulleted)
{
    if (!m_inParagraph)
        m_bulleted = bulleted;
    endParagraph();
    m_inParagraph = true;
    m_bulleted = nextBulleted;
}

void MarkdownWriter::endParagraph()
{
    if (m_bulleted) {
        flushPending(false);
        if (!m_inList) {
            // Only a change of bullet tells CommonMark that a new list begins.
            m_marker = m_listLast && m_marker == u'-' ? u'*' : u'-';
            if (m_started)
                m_out += QLatin1String("\r\n\r\n");
            m_inList = true;
        } else {
            m_out += QLatin1String("\r\n");
        }
        m_out += m_marker;
        if (!m_line.isEmpty()) {
            m_out += u' ';
            inlineMarkdown(m_line, m_emphasis, true, false, m_marker, m_out);
        }
        m_started = true;
    } else {
        if (m_inList) {
            m_inList = false;
            m_listLast = true;
        }
        if (m_line.isEmpty()) {
            flushPending(false);
        } else {
            // A line that continues a paragraph ends the one before it with a
            // hard break, which the one before has to know of.
            const bool continues = m_hasPending;
            flushPending(true);
            if (!continues && m_started)
                m_out += QLatin1String("\r\n\r\n");
            m_pending.swap(m_line);
            m_pendingEmphasis.swap(m_emphasis);
            m_pendingStart = !continues;
            m_hasPending = true;
            m_listLast = false;
            m_started = true;
        }
    }
    m_line.clear();
    m_emphasis.clear();
    m_inParagraph = false;
}

void MarkdownWriter::flushPending(bool hardBreak)
{
    if (!m_hasPending)
        return;
    inlineMarkdown(m_pending, m_pendingEmphasis, m_pendingStart, hardBreak, QChar(), m_out);
    if (hardBreak)
        m_out += QLatin1String("\\\r\n");
    m_hasPending = false;
}

QString MarkdownWriter::finish()
{
    if (m_inParagraph)
        endParagraph();
    flushPending(false);
    return std::move(m_out);
}
