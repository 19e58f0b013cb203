#include "markdownwriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Character classes of CommonMark's emphasis rules. CommonMark 0.30 (cmark)
// counts Unicode symbols (€ ™ → emoji) as letters, 0.31 (commonmark.js,
// markdown-it 14) as punctuation: a Symbol must work both ways.
enum Kind : quint8 { Space, Punct, Other, Symbol };

bool isWideSpace(char16_t c)
{
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

inline bool isSpace(char16_t c)
{
    if (c < 0xA0)
        return c == 32 || (c >= 9 && c <= 13 && c != 11);
    return isWideSpace(c);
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
Kind kindAt(QStringView text, qsizetype i, bool hardBreak, const std::vector<quint8> *refer = nullptr)
{
    if (i >= text.size())
        return hardBreak ? Punct : Space;
    if (i < 0)
        return Space;
    const QChar c = text[i];
    if ((i == 0 || i == text.size() - 1) && isSpace(c.unicode()))
        return Punct;
    if (refer && !refer->empty() && (*refer)[size_t(i)])
        return Punct; // "&#N;"
    if (isSpace(c.unicode()))
        return Space;
    if (c.unicode() < 128)
        return isAsciiPunct(c.unicode()) ? Punct : Other;
    if (c.isPunct())
        return Punct;
    if (c.isSymbol())
        return Symbol;
    // The halves of a pair: emoji and the other symbols beyond the BMP.
    if (c.isHighSurrogate() && i + 1 < text.size())
        return QChar::isSymbol(QChar::surrogateToUcs4(c, text[i + 1])) ? Symbol : Other;
    if (c.isLowSurrogate() && i > 0)
        return QChar::isSymbol(QChar::surrogateToUcs4(text[i - 1], c)) ? Symbol : Other;
    return Other;
}

// A delimiter run between kinds `before` and `after`, under both readings
// of a Symbol.
bool leftFlanking(Kind before, Kind after)
{
    const auto one = [](Kind b, Kind a) { return a != Space && (a != Punct || b == Space || b == Punct); };
    const auto as = [](Kind k, Kind symbol) { return k == Symbol ? symbol : k; };
    return one(as(before, Other), as(after, Other)) && one(as(before, Punct), as(after, Punct));
}

bool rightFlanking(Kind before, Kind after)
{
    const auto one = [](Kind b, Kind a) { return b != Space && (b != Punct || a == Space || a == Punct); };
    const auto as = [](Kind k, Kind symbol) { return k == Symbol ? symbol : k; };
    return one(as(before, Other), as(after, Other)) && one(as(before, Punct), as(after, Punct));
}

// Appends to a string through a pointer, in room made ahead: QString's
// append costs a call and checks per piece, and a line has many pieces.
class Appender
{
public:
    explicit Appender(QString &out)
        : m_out(out)
        , m_size(out.size())
    {
    }
    ~Appender() { m_out.resize(m_size); }
    Appender(const Appender &) = delete;
    Appender &operator=(const Appender &) = delete;

    // Room for `count` more characters.
    void room(qsizetype count)
    {
        if (m_size + count <= m_limit)
            return;
        // The string grows its capacity geometrically; the slack saves a
        // resize per piece.
        m_limit = m_size + count + 4096;
        m_out.resize(m_limit);
        m_data = m_out.data();
    }
    void put(QChar c) { m_data[m_size++] = c; }
    void put(QStringView text)
    {
        std::copy(text.begin(), text.end(), m_data + m_size);
        m_size += text.size();
    }
    void put(QLatin1String text)
    {
        for (char c : text)
            m_data[m_size++] = QLatin1Char(c);
    }

private:
    QString &m_out;
    QChar *m_data = nullptr;
    qsizetype m_size;
    qsizetype m_limit = -1;
};

// The first position from `b` on (0 to n, where n is the text's length) at
// which the emphasis changes, the text counting as plain outside itself; n + 1
// if there is none. Lines are long stretches of one style, so eight styles
// are compared at a time.
qsizetype nextChange(const std::vector<quint8> &f, qsizetype b)
{
    const qsizetype n = qsizetype(f.size());
    const quint8 *p = f.data();
    if (b == 0) {
        if (n > 0 && p[0] != 0)
            return 0;
        b = 1;
    }
    for (; b + 8 <= n; b += 8) {
        quint64 left, right;
        std::memcpy(&left, p + b - 1, sizeof left);
        std::memcpy(&right, p + b, sizeof right);
        if (left != right)
            break;
    }
    while (b < n && p[b - 1] == p[b])
        ++b;
    if (b < n)
        return b;
    return b == n && p[n - 1] != 0 ? n : n + 1;
}

// Whether the writer may copy the character as it is wherever it stands
// inside a line: none of \ * _ [ ` < & . ) which it may escape.
constexpr bool ordinary(char16_t c)
{
    constexpr char16_t First = u'&', Last = u'`';
    constexpr quint64 special = [] {
        quint64 mask = 0;
        for (char16_t s : u"\\*_[`<&.)")
            if (s != 0)
                mask |= quint64(1) << (s - First);
        return mask;
    }();
    return (c < First || c > Last || !((special >> (c - First)) & 1)) && c != u'~' && c != u'|';
}

// Whether the line ends in what GitHub links by itself (a URL or "www."):
// it takes in everything up to white space, a hard break's backslash too.
bool endsInAutoLink(QStringView line)
{
    qsizetype start = line.size();
    while (start > 0 && !isSpace(line[start - 1].unicode()) && line[start - 1] != u'<')
        --start;
    const QStringView word = line.mid(start);
    return word.contains(QLatin1String("://")) || word.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
           || word.contains(u'@');
}

bool isBlank(QStringView text)
{
    for (QChar c : text)
        if (!isEdgeBlank(c))
            return false;
    return true;
}

// Whether `marker`, a blank and `line` make a thematic break: three or more
// of the marker and nothing but blanks.
bool isThematicBreakAfter(QChar marker, QStringView line)
{
    int count = 1;
    for (QChar c : line) {
        if (c == marker)
            ++count;
        else if (!isEdgeBlank(c))
            return false;
    }
    return count >= 3;
}

// A thematic break: three or more of one of - _ * and nothing but blanks.
bool isThematicBreak(QStringView line)
{
    const QChar mark = line.isEmpty() ? QChar() : line[0];
    if (mark != u'-' && mark != u'_' && mark != u'*')
        return false;
    return isThematicBreakAfter(mark, line.mid(1));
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
    std::vector<quint8> refer;
    holdEmphasis(text, emphasis, hardBreak, refer);
    return emphasis;
}

// Where a delimiter run at a change of style would not open or close (a
// letter against punctuation, a symbol that 0.30 and 0.31 read apart), the
// letters or symbols beside it are written as character references, which
// read as their character but count as punctuation: "&#97;**(b)**&#99;".
void MarkdownWriter::markReferences(QStringView text, const std::vector<quint8> &f, bool hardBreak,
                                    std::vector<quint8> &refer)
{
    const qsizetype n = text.size();
    refer.assign(size_t(n), 0);
    const auto at = [&](qsizetype i) -> quint8 { return i >= 0 && i < n ? f[size_t(i)] : quint8(Plain); };
    const auto refers = [&](qsizetype i) {
        if (i < 0 || i >= n)
            return;
        const Kind k = kindAt(text, i, hardBreak);
        if (k != Other && k != Symbol)
            return;
        refer[size_t(i)] = 1;
        // Both halves of a pair: it is one reference.
        if (text[i].isLowSurrogate() && i > 0)
            refer[size_t(i - 1)] = 1;
        else if (text[i].isHighSurrogate() && i + 1 < n)
            refer[size_t(i + 1)] = 1;
    };
    // A reference inside a stretch changes what the run at its other edge
    // sees: look again until nothing changes.
    bool added = true;
    while (added) {
        added = false;
        const auto add = [&](qsizetype i) {
            if (i >= 0 && i < n && !refer[size_t(i)]) {
                refers(i);
                added = added || refer[size_t(i)];
            }
        };
        for (qsizetype b = nextChange(f, 0); b <= n; b = nextChange(f, b + 1)) {
            const quint8 before = at(b - 1), after = at(b);
            const Kind kb = kindAt(text, b - 1, hardBreak, &refer), ka = kindAt(text, b, hardBreak, &refer);
            if (before == Plain) {
                if (!leftFlanking(kb, ka))
                    add(b - 1);
            } else if (after == Plain) {
                if (!rightFlanking(kb, ka))
                    add(b);
            } else if (!leftFlanking(kb, ka) || !rightFlanking(kb, ka)) {
                // Runs of two stretches meet: they must close and open at once.
                add(b - 1);
                add(b);
            }
        }
    }
}

void MarkdownWriter::holdEmphasis(QStringView text, std::vector<quint8> &f, bool hardBreak,
                                  std::vector<quint8> &refer)
{
    const qsizetype n = text.size();
    f.resize(size_t(n), Plain);
    refer.clear();
    // A line without emphasis needs no references: `refer` stays empty.
    if (std::all_of(f.begin(), f.end(), [](quint8 e) { return e == Plain; }))
        return;
    const auto at = [&](qsizetype i) -> quint8 { return i >= 0 && i < n ? f[size_t(i)] : quint8(Plain); };

    bool changed = true;
    while (changed) {
        changed = false;
        // White space keeps a style only inside one stretch of it. A stretch
        // in the style of both its neighbours keeps it anyway: only those at
        // a change of style are looked at.
        const char16_t *chars = text.utf16();
        for (qsizetype b = nextChange(f, 0); b <= n; b = nextChange(f, b + 1)) {
            qsizetype i;
            if (b > 0 && isSpace(chars[b - 1]))
                i = b - 1;
            else if (b < n && isSpace(chars[b]))
                i = b;
            else
                continue;
            while (i > 0 && isSpace(chars[i - 1]))
                --i;
            qsizetype j = i + 1;
            while (j < n && isSpace(chars[j]))
                ++j;
            const quint8 left = at(i - 1), right = at(j);
            const quint8 style = left == right ? left : quint8(Plain);
            // Mostly one space: a loop, not a call.
            for (qsizetype k = i; k < j; ++k)
                f[size_t(k)] = style;
            b = j;
        }
        markReferences(text, f, hardBreak, refer);
        const auto kindAt = [&](QStringView, qsizetype i) { return ::kindAt(text, i, hardBreak, &refer); };
        // Delimiter runs of adjacent stretches merge ("**a***b*"); cmark will
        // not pair an opener and a closer when one of them can both open and
        // close and their lengths add up to a multiple of 3, unless the closer's
        // is one. Such a stretch takes the style of what follows it.
        for (qsizetype s = 0; s < n;) {
            const qsizetype e = std::min(nextChange(f, s + 1), n);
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
}

void MarkdownWriter::inlineMarkdown(QStringView line, std::vector<quint8> &emphasis, bool blockStart,
                                    bool hardBreak, QChar marker, QString &out)
{
    const qsizetype n = line.size();
    std::vector<quint8> refer;
    holdEmphasis(line, emphasis, hardBreak, refer);
    const std::vector<quint8> &f = emphasis;
    const bool anyReference = std::any_of(refer.begin(), refer.end(), [](quint8 r) { return r != 0; });
    const auto kindAt = [&](QStringView text, qsizetype i) {
        return ::kindAt(text, i, hardBreak, anyReference ? &refer : nullptr);
    };
    const auto at = [&](qsizetype i) -> quint8 { return i >= 0 && i < n ? f[size_t(i)] : quint8(Plain); };
    const auto delimiterAt = [&](qsizetype b) { return at(b - 1) != at(b); };
    // What a run of * or _ from a to r sees on each side.
    const auto before = [&](qsizetype a) { return delimiterAt(a) ? Punct : kindAt(line, a - 1); };
    const auto after = [&](qsizetype r) { return delimiterAt(r) ? Punct : kindAt(line, r); };

    // "- --" is a thematic break, not an item.
    const bool escapeFirst = !delimiterAt(0) && n > 0 && !isEdgeBlank(line[0])
                             && (startsBlock(line, blockStart)
                                 || (!marker.isNull() && isThematicBreakAfter(marker, line)));
    const qsizetype ordered = delimiterAt(0) ? 0 : orderedMarker(line, blockStart);
    // A "<" with a ">" after it may start a tag or an auto-link, whatever
    // stands between ("<*@c>" with the star a delimiter is an e-mail link).
    const qsizetype lastGreater = line.lastIndexOf(u'>');
    // GitHub reads a line of dashes and pipes under another as a table.
    const bool tableDelimiterRow = line.contains(u'|') && line.contains(u'-')
                                   && std::all_of(line.begin(), line.end(), [](QChar c) {
                                          return c == u'|' || c == u'-' || c == u':' || isEdgeBlank(c);
                                      });

    Appender w(out);
    const auto stars = [&](int count) { w.put(QLatin1String("***", count)); };
    const char16_t *chars = line.utf16();
    qsizetype change = 0; // the next change of style from b on
    for (qsizetype b = 0; b <= n; ++b) {
        // Inside the line, a stretch of ordinary characters in one style goes
        // out unchanged, as one piece.
        if (b > 0) {
            if (change < b)
                change = nextChange(f, b);
            const qsizetype limit = std::min(change, n - 1);
            qsizetype r = b;
            while (r < limit && ordinary(chars[r]) && !(anyReference && refer[size_t(r)]))
                ++r;
            if (r > b) {
                w.room(r - b);
                w.put(line.mid(b, r - b));
                b = r;
            }
        }
        // Two runs of stars and an escaped character, or a reference.
        w.room(12);
        if (delimiterAt(b)) {
            stars(at(b - 1));
            stars(at(b));
        }
        if (b == n)
            break;
        const QChar c = line[b];
        if (anyReference && refer[size_t(b)]) {
            char32_t code = c.unicode();
            if (c.isHighSurrogate() && b + 1 < n && line[b + 1].isLowSurrogate())
                code = QChar::surrogateToUcs4(c, line[++b]);
            w.room(12);
            w.put(QLatin1String("&#"));
            w.put(QString::number(quint32(code)));
            w.put(u';');
            continue;
        }
        bool escape = false;
        switch (c.unicode()) {
        case u'\\': {
            // It escapes what follows when that is punctuation: a delimiter, an
            // escaped character, the "&" of a reference, or the line's end
            // where a hard break may follow.
            const qsizetype next = b + 1;
            escape = next == n || delimiterAt(next) || isAsciiPunct(line[next].unicode())
                     || (anyReference && refer[size_t(next)])
                     || (next == n - 1 && isEdgeBlank(line[next]));
            break;
        }
        case u'*':
        case u'_':
        case u'~': {
            qsizetype r = b;
            while (r < n && line[r] == c && (r == b || !delimiterAt(r)))
                ++r;
            const Kind kb = before(b), ka = after(r);
            const bool left = leftFlanking(kb, ka), right = rightFlanking(kb, ka);
            bool syntax;
            // GitHub's strike-through runs of ~ flank as * do.
            if (c == u'*' || c == u'~')
                syntax = b == 0 || left || right;
            else
                syntax = (left && (!right || kb == Punct)) || (right && (!left || ka == Punct));
            w.room(2 * (r - b));
            if (syntax || (b == 0 && escapeFirst)) {
                for (qsizetype k = b; k < r; ++k) {
                    w.put(u'\\');
                    w.put(c);
                }
            } else {
                w.put(line.mid(b, r - b));
            }
            b = r - 1;
            continue;
        }
        case u'[':
        case u'`':
            escape = true;
            break;
        case u'<':
            escape = b < lastGreater;
            break;
        case u'|':
            escape = tableDelimiterRow;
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
        // Some renderers strip every kind of space at a line's edges.
        if ((b == 0 || b == n - 1) && isSpace(c.unicode())) {
            if (c == u' ' || c == u'\t') {
                w.put(QLatin1String(c == u' ' ? "&#32;" : "&#9;"));
            } else {
                w.put(QLatin1String("&#"));
                w.put(QString::number(c.unicode()));
                w.put(u';');
            }
            continue;
        }
        if (escape)
            w.put(u'\\');
        w.put(c);
    }
}

void MarkdownWriter::text(const Style &style, const Block &block, QStringView text)
{
    const bool bulleted = block.bulleted();
    if (!m_inParagraph) {
        m_inParagraph = true;
        m_bulleted = bulleted;
    }
    m_line += text;
    const quint8 emphasis = quint8(((style.bold || style.title) ? Strong : Plain) | (style.italic ? Italic : Plain));
    m_emphasis.insert(m_emphasis.end(), size_t(text.size()), emphasis);
}

void MarkdownWriter::lineBreak(const Style &, const Block &block, const Block &next)
{
    const bool bulleted = block.bulleted();
    const bool nextBulleted = next.bulleted();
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
    // Kept allocated for the next paragraph.
    m_line.truncate(0);
    m_emphasis.clear();
    m_inParagraph = false;
}

void MarkdownWriter::flushPending(bool hardBreak)
{
    if (!m_hasPending)
        return;
    // Two trailing spaces after a link: every renderer reads them as a
    // hard break, and GitHub's auto-link stops before them.
    const bool spaces = hardBreak && endsInAutoLink(m_pending);
    inlineMarkdown(m_pending, m_pendingEmphasis, m_pendingStart, hardBreak && !spaces, QChar(), m_out);
    if (spaces)
        m_out += QLatin1String("  \r\n");
    else if (hardBreak)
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
