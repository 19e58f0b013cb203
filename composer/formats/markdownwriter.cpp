#include "markdownwriter.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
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

// What a delimiter run next to position i sees there: the line's edges count
// as white space (a hard break is trailing spaces); a blank at the line's
// edge is written "&#32;", whose "&" and ";" are punctuation.
Kind kindAt(QStringView text, qsizetype i, const std::vector<quint8> *refer = nullptr)
{
    if (i >= text.size())
        return Space;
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

// Whether a run of `c` (* or _) between kinds `before` and `after` can open,
// or close, emphasis under both readings of a Symbol: a run of _ inside a
// word does neither.
bool canOpen(char16_t c, Kind before, Kind after)
{
    const auto one = [c](Kind b, Kind a) {
        const bool right = b != Space && (b != Punct || a == Space || a == Punct);
        return c == u'*' || !right || b == Punct;
    };
    const auto as = [](Kind k, Kind symbol) { return k == Symbol ? symbol : k; };
    return leftFlanking(before, after) && one(as(before, Other), as(after, Other))
           && one(as(before, Punct), as(after, Punct));
}

bool canClose(char16_t c, Kind before, Kind after)
{
    const auto one = [c](Kind b, Kind a) {
        const bool left = a != Space && (a != Punct || b == Space || b == Punct);
        return c == u'*' || !left || a == Punct;
    };
    const auto as = [](Kind k, Kind symbol) { return k == Symbol ? symbol : k; };
    return rightFlanking(before, after) && one(as(before, Other), as(after, Other))
           && one(as(before, Punct), as(after, Punct));
}

// The delimiters written at one change of style, as runs of one character.
struct Delimiters {
    struct Run {
        char16_t c;
        quint8 count;
        bool closes, opens;
    };
    Run runs[3];
    int size = 0;

    // Emphasis `style` (its value is its number of delimiters) closing or
    // opening; the same character as the run before joins it.
    void add(char16_t c, int style, bool opens)
    {
        if (style == 0)
            return;
        if (size > 0 && runs[size - 1].c == c) {
            Run &r = runs[size - 1];
            r.count = quint8(r.count + style);
            r.closes = r.closes || !opens;
            r.opens = r.opens || opens;
            return;
        }
        runs[size++] = Run{c, quint8(style), !opens, opens};
    }
};

// The delimiters at each change of style of a line, in order. Every stretch
// is closed where it ends and opened with stars ("**a*****b***"), except
// where bold and italic overlap inside a word: a stretch in both styles
// (`overlaps`, their starts in order) between one style and the other, as in
// "abc" with "ab" bold and "bc" italic. One run of stars there
// ("**a*****b****c*") is paired wrongly by CommonMark's "multiple of 3"
// rule, and emphasis in Markdown nests. So the style that goes on opens once,
// with underscores, over the stretch in both and the one after it, and the
// style before closes and opens again inside it: "**a**_**b**c_". Runs of
// * and _ side by side are two runs, each against punctuation on one side.
// Where the style before was itself opened with underscores, it stays open
// instead, the other opens inside it with stars, closes with it and opens
// again: "_b*c*__*d*". No run that may close has an opener of its own
// character around it that it must not take (which commonmark.py's
// search for openers can lose).
class Changes
{
public:
    Changes(const std::vector<quint8> &f, const std::vector<qsizetype> &overlaps)
        : m_f(f)
        , m_overlaps(overlaps)
    {
    }

    Delimiters at(qsizetype b)
    {
        const qsizetype n = qsizetype(m_f.size());
        const int before = b > 0 ? m_f[size_t(b - 1)] : 0, after = b < n ? m_f[size_t(b)] : 0;
        Delimiters d;
        if (m_next < m_overlaps.size() && m_overlaps[m_next] == b) {
            ++m_next;
            const int goesOn = after & ~before;
            m_split = m_open == u'*';
            if (m_split) {
                d.add(u'*', before, false);
                d.add(u'_', goesOn, true);
                d.add(u'*', before, true);
            } else {
                d.add(u'*', goesOn, true);
            }
            m_inside = true;
        } else if (m_inside) {
            // `after` is the style that goes on.
            m_inside = false;
            if (m_split) {
                d.add(u'*', before & ~after, false);
                m_open = u'_';
            } else {
                d.add(u'*', after, false);
                d.add(u'_', before & ~after, false);
                d.add(u'*', after, true);
                m_open = u'*';
            }
        } else {
            d.add(m_open, before, false);
            d.add(u'*', after, true);
            m_open = u'*';
        }
        return d;
    }

private:
    const std::vector<quint8> &m_f;
    const std::vector<qsizetype> &m_overlaps;
    size_t m_next = 0;
    char16_t m_open = u'*'; // the character the open stretch opened with
    bool m_inside = false;  // in a stretch in both styles
    bool m_split = false;   // ... written as the style before closed and opened again
};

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

// Whether the line starts an HTML block, which needs no ">" on the line and
// interrupts a paragraph: "<!--", "<?", "<!DOCTYPE", "<![CDATA[", or a
// block-level tag's name after "<" or "</" ("<div x", "</p>").
bool startsHtmlBlock(QStringView line)
{
    if (line.size() < 2 || line[0] != u'<')
        return false;
    const QStringView rest = line.mid(1);
    if (rest[0] == u'?')
        return true;
    const auto asciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (rest[0] == u'!')
        return rest.mid(1).startsWith(u"--") || rest.mid(1).startsWith(u"[CDATA[")
               || (rest.size() > 1 && asciiLetter(rest[1]));
    const qsizetype from = rest[0] == u'/' ? 1 : 0;
    qsizetype to = from;
    while (to < rest.size() && (asciiLetter(rest[to]) || (to > from && rest[to] >= u'0' && rest[to] <= u'9')))
        ++to;
    if (to == from || !(to == rest.size() || isEdgeBlank(rest[to]) || rest[to] == u'>' || rest.mid(to).startsWith(u"/>")))
        return false;
    // CommonMark 0.30's and 0.31's names, and those whose block runs to
    // their end tag.
    static const QStringList names = QStringLiteral(
        "address article aside base basefont blockquote body caption center col colgroup dd "
        "details dialog dir div dl dt fieldset figcaption figure footer form frame frameset h1 h2 "
        "h3 h4 h5 h6 head header hr html iframe legend li link main menu menuitem nav noframes ol "
        "optgroup option p param search section source summary table tbody td tfoot th thead "
        "title tr track ul pre script style textarea").split(u' ');
    return names.contains(rest.mid(from, to - from).toString().toLower());
}

// Whether the first character of a line must be escaped so that the line is
// not read as a block: a heading, quote, list item, break, underline, fence
// or HTML.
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
    case u'<':
        return startsHtmlBlock(line);
    case u'-':
    case u'+':
        // An empty item does not interrupt a paragraph; a blank at the
        // line's end is a reference, which is not empty.
        if (blankAt(1) && (blockStart || !isBlank(line.mid(1)) || line.size() > 2))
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
    if (!blockStart
        && (line.left(digits).toInt() != 1 || (isBlank(line.mid(digits + 1)) && line.size() <= digits + 2)))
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

namespace {

// A link's address as a destination: backslashes and angle brackets are
// escaped, and parentheses unless they pair up (Wikipedia's addresses keep
// theirs); a "&" that would start an entity is written as one.
QString destination(QStringView address)
{
    const qsizetype n = address.size();
    std::vector<quint8> escape(size_t(n), 0);
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < n; ++i) {
        if (address[i] == u'(') {
            open.push_back(i);
        } else if (address[i] == u')') {
            if (open.empty())
                escape[size_t(i)] = 1;
            else
                open.pop_back();
        }
    }
    for (qsizetype i : open)
        escape[size_t(i)] = 1;
    QString out;
    out.reserve(n + 8);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = address[i];
        // cmark decodes an entity even after a backslash; all decode &amp;.
        if (c == u'&' && startsReference(address.mid(i))) {
            out += QLatin1String("&amp;");
            continue;
        }
        if (escape[size_t(i)] || c == u'\\' || c == u'<' || c == u'>')
            out += u'\\';
        out += c;
    }
    return out;
}

// Whether <address> shows the address as it is: autolinks take no escapes
// and decode entities, so none of what those touch may be in it.
bool autolinks(QStringView address)
{
    for (QChar c : address)
        if (c == u'<' || c == u'>' || c == u'&' || c == u'\\' || isSpace(c.unicode()))
            return false;
    return true;
}

// A code span: a run of backticks longer than any inside, padded with a
// space where the code starts or ends with a backtick, or starts and ends
// with a space (one of each is stripped then, unless the code is all
// spaces). Padding only then: markdown-it-py takes a wide space for a space
// and would strip none.
void codeSpan(QStringView code, QString &out)
{
    qsizetype longest = 0, run = 0;
    bool allSpaces = true;
    for (QChar c : code) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
        allSpaces = allSpaces && c == u' ';
    }
    const QString ticks(longest + 1, u'`');
    const bool pad = code.startsWith(u'`') || code.endsWith(u'`')
                     || (!allSpaces && code.startsWith(u' ') && code.endsWith(u' '));
    out += ticks;
    if (pad)
        out += u' ';
    out += code;
    if (pad)
        out += u' ';
    out += ticks;
}

// The longest run of backticks in any of the lines.
qsizetype longestTicks(const QStringList &lines)
{
    qsizetype longest = 0;
    for (const QString &line : lines) {
        qsizetype run = 0;
        for (QChar c : line) {
            run = c == u'`' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

bool isAsciiBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Where GitHub would link a typed URL by itself (scheme://, www.), the
// positions that stop its link from taking in markup that the writer puts
// into or after it: the ":" or the "." of "www.", written as a reference.
// `marks` per position: bit 0 markup before it, bit 1 the character itself
// not as typed. GitHub's link runs to white space or "<", then drops
// trailing "*_~" and the like, so delimiters just before white space do no
// harm.
std::vector<qsizetype> autolinkBreaks(QStringView text, const std::vector<quint8> &marks)
{
    std::vector<qsizetype> breaks;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 3 < n; ++i) {
        qsizetype start = -1, trigger = -1;
        if (text[i] == u':' && text[i + 1] == u'/' && text[i + 2] == u'/' && i > 0 && text[i - 1].isLetter()) {
            trigger = i;
            start = i;
            while (start > 0 && text[start - 1].isLetter() && text[start - 1].unicode() < 128)
                --start;
        } else if ((text[i] == u'w' || text[i] == u'W') && text.mid(i, 4).compare(QLatin1String("www."), Qt::CaseInsensitive) == 0) {
            trigger = i + 3;
            start = i;
        } else {
            continue;
        }
        qsizetype stop = trigger;
        while (stop < n && !isAsciiBlank(text[stop]) && text[stop] != u'<')
            ++stop;
        bool joins = stop < n && (marks[size_t(stop)] & 2);
        for (qsizetype k = start + 1; k < stop && !joins; ++k)
            joins = marks[size_t(k)] != 0;
        if (joins)
            breaks.push_back(trigger);
    }
    return breaks;
}

} // namespace

void MarkdownWriter::Line::clear()
{
    // Kept allocated for the next paragraph.
    text.truncate(0);
    emphasis.clear();
    segment.clear();
    segments.clear();
}

std::vector<quint8> MarkdownWriter::heldEmphasis(QStringView text, std::vector<quint8> emphasis, bool)
{
    std::vector<quint8> refer;
    std::vector<qsizetype> overlaps;
    holdEmphasis(text, emphasis, refer, overlaps);
    return emphasis;
}

// Where a delimiter run at a change of style would not open or close (a
// letter against punctuation, a symbol that 0.30 and 0.31 read apart, a run
// of _ inside a word), the letters or symbols beside it are written as
// character references, which read as their character but count as
// punctuation: "&#97;**(b)**&#99;". Runs of * and _ side by side see each
// other as punctuation: only a change written as one run needs a look.
void MarkdownWriter::markReferences(QStringView text, const std::vector<quint8> &f,
                                    const std::vector<qsizetype> &overlaps, std::vector<quint8> &refer)
{
    const qsizetype n = text.size();
    refer.assign(size_t(n), 0);
    const auto refers = [&](qsizetype i) {
        if (i < 0 || i >= n)
            return;
        const Kind k = kindAt(text, i);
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
        Changes changes(f, overlaps);
        for (qsizetype b = nextChange(f, 0); b <= n; b = nextChange(f, b + 1)) {
            const Delimiters d = changes.at(b);
            if (d.size != 1)
                continue;
            const Delimiters::Run &r = d.runs[0];
            const Kind kb = kindAt(text, b - 1, &refer), ka = kindAt(text, b, &refer);
            if ((!r.opens || canOpen(r.c, kb, ka)) && (!r.closes || canClose(r.c, kb, ka)))
                continue;
            // An opening run needs punctuation before it, a closing one after it.
            if (r.opens)
                add(b - 1);
            if (r.closes)
                add(b);
        }
    }
}

void MarkdownWriter::holdEmphasis(QStringView text, std::vector<quint8> &f, std::vector<quint8> &refer,
                                  std::vector<qsizetype> &overlaps)
{
    const qsizetype n = text.size();
    f.resize(size_t(n), Plain);
    refer.clear();
    overlaps.clear();
    // A line without emphasis needs no references: `refer` stays empty.
    if (std::all_of(f.begin(), f.end(), [](quint8 e) { return e == Plain; }))
        return;
    const auto at = [&](qsizetype i) -> quint8 { return i >= 0 && i < n ? f[size_t(i)] : quint8(Plain); };

    // White space keeps a style only inside one stretch of it. A stretch in
    // the style of both its neighbours keeps it anyway: only those at a
    // change of style are looked at.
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
    // Bold and italic overlap where a stretch in both stands between one
    // and the other.
    for (qsizetype s = nextChange(f, 0); s < n; s = nextChange(f, s + 1)) {
        if (f[size_t(s)] != (Strong | Italic))
            continue;
        const quint8 before = at(s - 1), after = at(std::min(nextChange(f, s + 1), n));
        if ((before == Strong && after == Italic) || (before == Italic && after == Strong))
            overlaps.push_back(s);
    }
    markReferences(text, f, overlaps, refer);
}

void MarkdownWriter::inlineMarkdown(Line &line, bool blockStart, QChar marker, QString &out)
{
    if (line.segments.isEmpty()) {
        inlineText(line.text, line.emphasis, blockStart, marker, false, {}, {}, out);
        return;
    }
    // Each element stands in the line as one "[" (punctuation, as its first
    // and last written characters are) with the emphasis around it: a code
    // span's or an autolink's own, none for a link, whose text carries its
    // emphasis inside the brackets.
    const qsizetype n = line.text.size();
    line.emphasis.resize(size_t(n), Plain);
    struct Piece {
        qsizetype from, to;
        quint32 segment;
        bool autolink;
    };
    QString text;
    std::vector<quint8> emphasis, placeholder;
    std::vector<Piece> pieces; // per placeholder, in order
    std::vector<qsizetype> pieceAt;
    for (qsizetype i = 0; i < n;) {
        const quint32 s = line.segment[size_t(i)];
        if (s == 0) {
            text += line.text[i];
            emphasis.push_back(line.emphasis[size_t(i)]);
            placeholder.push_back(0);
            pieceAt.push_back(-1);
            ++i;
            continue;
        }
        qsizetype j = i;
        bool uniform = true;
        while (j < n && line.segment[size_t(j)] == s) {
            uniform = uniform && line.emphasis[size_t(j)] == line.emphasis[size_t(i)];
            ++j;
        }
        const Segment &segment = line.segments[qsizetype(s - 1)];
        const bool autolink = segment.kind == Segment::Link && uniform
                              && QStringView(line.text).mid(i, j - i) == segment.address && autolinks(segment.address);
        text += u'[';
        emphasis.push_back(segment.kind == Segment::Code || autolink ? line.emphasis[size_t(i)] : quint8(Plain));
        placeholder.push_back(1);
        pieceAt.push_back(qsizetype(pieces.size()));
        pieces.push_back({i, j, s, autolink});
        i = j;
    }
    const auto element = [&](qsizetype b, QString &to) -> qsizetype {
        const Piece &piece = pieces[size_t(pieceAt[size_t(b)])];
        const Segment &segment = line.segments[qsizetype(piece.segment - 1)];
        if (segment.kind == Segment::Code) {
            // Code spans side by side that now have one emphasis are one span:
            // two would touch and read as one run of backticks.
            qsizetype last = b, end = piece.to;
            while (last + 1 < qsizetype(placeholder.size()) && placeholder[size_t(last + 1)]
                   && emphasis[size_t(last + 1)] == emphasis[size_t(b)]
                   && line.segments[qsizetype(pieces[size_t(pieceAt[size_t(last + 1)])].segment - 1)].kind
                          == Segment::Code) {
                ++last;
                end = pieces[size_t(pieceAt[size_t(last)])].to;
            }
            codeSpan(QStringView(line.text).mid(piece.from, end - piece.from), to);
            std::fill(line.emphasis.begin() + piece.from, line.emphasis.begin() + end, emphasis[size_t(b)]);
            return last - b + 1;
        }
        if (piece.autolink) {
            to += u'<';
            to += segment.address;
            to += u'>';
            std::fill(line.emphasis.begin() + piece.from, line.emphasis.begin() + piece.to, emphasis[size_t(b)]);
            return 1;
        }
        std::vector<quint8> inner(line.emphasis.begin() + piece.from, line.emphasis.begin() + piece.to);
        to += u'[';
        inlineText(QStringView(line.text).mid(piece.from, piece.to - piece.from), inner, false, QChar(), true, {},
                   {}, to);
        to += QLatin1String("](");
        to += destination(segment.address);
        to += u')';
        std::copy(inner.begin(), inner.end(), line.emphasis.begin() + piece.from);
        return 1;
    };
    inlineText(text, emphasis, blockStart, marker, false, placeholder, element, out);
}

void MarkdownWriter::inlineText(QStringView line, std::vector<quint8> &emphasis, bool blockStart, QChar marker,
                                bool inner, const std::vector<quint8> &placeholder,
                                const std::function<qsizetype(qsizetype, QString &)> &element, QString &out)
{
    const qsizetype n = line.size();
    std::vector<quint8> refer;
    std::vector<qsizetype> overlaps;
    holdEmphasis(line, emphasis, refer, overlaps);
    const std::vector<quint8> &f = emphasis;
    const bool elements = !placeholder.empty();
    const auto isElement = [&](qsizetype i) { return elements && placeholder[size_t(i)]; };
    const auto at = [&](qsizetype i) -> quint8 { return i >= 0 && i < n ? f[size_t(i)] : quint8(Plain); };
    const auto delimiterAt = [&](qsizetype b) { return at(b - 1) != at(b); };

    // "- --" is a thematic break, not an item.
    const bool escapeFirst = !inner && !delimiterAt(0) && n > 0 && !isEdgeBlank(line[0]) && !isElement(0)
                             && (startsBlock(line, blockStart)
                                 || (!marker.isNull() && isThematicBreakAfter(marker, line)));
    const qsizetype ordered = inner || delimiterAt(0) ? 0 : orderedMarker(line, blockStart);
    // A "<" with a ">" after it may start a tag or an auto-link, whatever
    // stands between ("<*@c>" with the star a delimiter is an e-mail link);
    // an element may write a ">", and a link's text is followed by its
    // address.
    qsizetype lastGreater = inner ? n : line.lastIndexOf(u'>');
    for (qsizetype i = n - 1; elements && i > lastGreater; --i)
        if (placeholder[size_t(i)])
            lastGreater = i;
    // A tag may go on over the line's end (the hard break is white space):
    // "<b" or "<i x='1" with the rest of the tag on the next line.
    qsizetype openTag = -1;
    if (!inner) {
        const qsizetype last = line.lastIndexOf(u'<');
        if (last > lastGreater) {
            static const QRegularExpression tagToTheEnd(QStringLiteral(
                "^<[A-Za-z][A-Za-z0-9-]*(?:[ \\t]+[A-Za-z_:][A-Za-z0-9_.:-]*"
                "(?:[ \\t]*=[ \\t]*(?:[^ \\t\"'=<>`]+|'[^']*|\"[^\"]*)?)?)*[ \\t]*$"));
            if (tagToTheEnd.match(line.mid(last)).hasMatch())
                openTag = last;
        }
    }
    // GitHub reads a line of dashes and pipes under another as a table.
    const bool tableDelimiterRow = line.contains(u'|') && line.contains(u'-')
                                   && std::all_of(line.begin(), line.end(), [](QChar c) {
                                          return c == u'|' || c == u'-' || c == u':' || isEdgeBlank(c);
                                      });
    // Typed URLs: written once to see where markup touches them, then again
    // with their links broken where it does.
    const bool urls = !inner && (line.contains(QLatin1String("://")) || line.contains(QLatin1String("www."), Qt::CaseInsensitive));
    std::vector<quint8> marks;
    std::vector<qsizetype> breaks;
    const qsizetype start = out.size();

    const auto write = [&] {
        const bool anyReference = !refer.empty() && std::any_of(refer.begin(), refer.end(), [](quint8 r) { return r != 0; });
        const auto mark = [&](qsizetype i, quint8 bit) {
            if (!marks.empty())
                marks[size_t(i)] |= bit;
        };
        Appender w(out);
        const auto stars = [&](int count) { w.put(QLatin1String("***", count)); };
        Changes changes(f, overlaps);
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
                while (r < limit && ordinary(chars[r]) && !(anyReference && refer[size_t(r)])
                       && !(inner && chars[r] == u']') && !(elements && chars[r] == u'!'))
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
                if (overlaps.empty()) {
                    stars(at(b - 1));
                    stars(at(b));
                } else {
                    const Delimiters d = changes.at(b);
                    for (int k = 0; k < d.size; ++k)
                        w.put(QLatin1String(d.runs[k].c == u'*' ? "******" : "______", d.runs[k].count));
                }
                mark(b, 1);
            }
            if (b == n)
                break;
            const QChar c = line[b];
            if (isElement(b)) {
                mark(b, 2);
                QString piece;
                const qsizetype used = element(b, piece);
                w.room(piece.size());
                w.put(QStringView(piece));
                b += used - 1;
                continue;
            }
            if (anyReference && refer[size_t(b)]) {
                mark(b, 2);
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
                         || (next == n - 1 && isSpace(line[next].unicode()));
                break;
            }
            case u'*':
            case u'_':
            case u'~': {
                qsizetype r = b;
                while (r < n && line[r] == c && (r == b || !delimiterAt(r)))
                    ++r;
                const Kind kb = delimiterAt(b) ? Punct : kindAt(line, b - 1, anyReference ? &refer : nullptr);
                const Kind ka = delimiterAt(r) ? Punct : kindAt(line, r, anyReference ? &refer : nullptr);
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
                        mark(k, 2);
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
            case u']':
                escape = inner;
                break;
            case u'!':
                // "![" starts an image.
                escape = b + 1 < n && isElement(b + 1);
                break;
            case u'<':
                escape = b < lastGreater || b == openTag || (b == 0 && escapeFirst);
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
                mark(b, 2);
                if (c == u' ' || c == u'\t') {
                    w.put(QLatin1String(c == u' ' ? "&#32;" : "&#9;"));
                } else {
                    w.put(QLatin1String("&#"));
                    w.put(QString::number(c.unicode()));
                    w.put(u';');
                }
                continue;
            }
            if (escape) {
                mark(b, 2);
                w.put(u'\\');
            }
            w.put(c);
        }
    };

    if (urls)
        marks.assign(size_t(n) + 1, 0);
    write();
    if (!urls)
        return;
    breaks = autolinkBreaks(line, marks);
    if (breaks.empty())
        return;
    // ":" and "." are punctuation either way: no emphasis changes.
    if (refer.empty())
        refer.assign(size_t(n), 0);
    for (qsizetype i : breaks)
        refer[size_t(i)] = 1;
    out.truncate(start);
    marks.clear();
    write();
}

void MarkdownWriter::text(const Style &style, const Block &block, QStringView text)
{
    if (!m_inParagraph) {
        m_inParagraph = true;
        m_block = block;
    }
    Line &line = m_line;
    const qsizetype before = line.text.size();
    line.text += text;
    const quint8 emphasis = block.code ? quint8(Plain)
                                       : quint8(((style.bold || style.title) ? Strong : Plain) | (style.italic ? Italic : Plain));
    line.emphasis.insert(line.emphasis.end(), size_t(text.size()), emphasis);
    if (block.code || (!style.code && style.link.isEmpty())) {
        if (!line.segment.empty())
            line.segment.insert(line.segment.end(), size_t(text.size()), 0);
        return;
    }
    if (line.segment.empty())
        line.segment.assign(size_t(before), 0);
    // A run continues the element before it: a code span of the same
    // emphasis, a link to the same address.
    const quint32 previous = before > 0 ? line.segment[size_t(before - 1)] : 0;
    quint32 id = 0;
    if (previous != 0) {
        const Segment &s = line.segments[qsizetype(previous - 1)];
        if (style.code ? s.kind == Segment::Code && line.emphasis[size_t(before - 1)] == emphasis
                       : s.kind == Segment::Link && s.address == style.link)
            id = previous;
    }
    if (id == 0) {
        line.segments.append(style.code ? Segment{Segment::Code, QString()} : Segment{Segment::Link, style.link});
        id = quint32(line.segments.size());
    }
    line.segment.insert(line.segment.end(), size_t(text.size()), id);
}

void MarkdownWriter::lineBreak(const Style &, const Block &block, const Block &next)
{
    if (!m_inParagraph)
        m_block = block;
    endParagraph();
    m_inParagraph = true;
    m_block = next;
}

QString MarkdownWriter::prefix(int depth) const
{
    QString p;
    for (int i = 0; i < depth; ++i)
        p += QLatin1String("> ");
    return p;
}

void MarkdownWriter::newLine()
{
    if (m_started)
        m_out += QLatin1String("\r\n");
    m_started = true;
}

// An empty line inside `depth` quotes: it ends the block before.
void MarkdownWriter::blankLine(int depth)
{
    if (!m_started)
        return;
    newLine();
    QString p = prefix(depth);
    p.chop(1);
    m_out += p;
}

// Opens the quotes a paragraph is in, closing those it is not in; only the
// innermost quote's author is known, outer ones match whatever is open.
void MarkdownWriter::enterQuote(int depth, const QString &name)
{
    depth = std::clamp(depth, 0, 32);
    // A name's edge spaces would stand outside the bold and hide it.
    const QString author = name.trimmed();
    const int open = int(m_quotes.size());
    int keep = std::min(open, depth);
    if (depth > 0 && depth <= open && m_quotes[size_t(depth - 1)] != author)
        keep = depth - 1;
    if (keep == open && depth == open)
        return;
    flushCode();
    blankLine(keep);
    m_quotes.resize(size_t(keep));
    m_last = Last::Nothing;
    m_gap = false;
    m_listBefore = false;
    while (int(m_quotes.size()) < depth) {
        const bool innermost = int(m_quotes.size()) == depth - 1;
        m_quotes.push_back(innermost ? author : QString());
        if (innermost && !author.isEmpty()) {
            // The name as one bold line, then an empty line in the quote.
            QString shown = author;
            for (QChar &c : shown)
                if (c.unicode() < 0x20 || TextFormat::readsAsLineEnd(c.unicode()))
                    c = u' ';
            Line line;
            line.text = shown + QLatin1String(" wrote:");
            line.emphasis.assign(size_t(line.text.size()), Strong);
            newLine();
            m_out += prefix(depth);
            inlineMarkdown(line, true, QChar(), m_out);
            m_last = Last::Paragraph;
            m_gap = true;
        }
    }
}

void MarkdownWriter::flushCode()
{
    if (m_code.isEmpty())
        return;
    const QString fence(std::max<qsizetype>(3, longestTicks(m_code) + 1), u'`');
    const int depth = int(m_quotes.size());
    QString indent;
    newLine();
    m_out += prefix(depth);
    if (m_codeBlock.bulleted()) {
        // The block is the content of a list item, indented to it.
        const QString marker = m_codeBlock.list == TextFormat::ListKind::Numbered
                                   ? QString::number(m_number) + m_delimiter
                                   : QString(m_marker);
        m_out += marker + u' ';
        indent = QString(marker.size() + 1, u' ');
    }
    m_out += fence;
    const QString p = prefix(depth);
    for (const QString &line : std::as_const(m_code)) {
        newLine();
        if (line.isEmpty()) {
            QString q = p;
            q.chop(1);
            m_out += q;
        } else {
            m_out += p + indent + line;
        }
    }
    newLine();
    m_out += p + indent + fence;
    m_code.clear();
}

void MarkdownWriter::endParagraph()
{
    const Block &block = m_block;
    const bool listed = block.bulleted();
    if (!block.code && !listed && m_line.text.isEmpty()) {
        // An empty line: a paragraph break, or nothing next to a block.
        m_gap = true;
        m_line.clear();
        m_inParagraph = false;
        return;
    }
    enterQuote(block.quote, block.author);

    const bool sameList = m_last == Last::List && m_listKind == block.list;
    if (block.code) {
        const bool continues = !m_code.isEmpty() && !m_gap && m_codeBlock.list == block.list;
        if (!continues) {
            flushCode();
            const bool item = listed && sameList && !m_gap;
            if (listed) {
                startItem(block, item);
            } else {
                if (m_last != Last::Nothing)
                    blankLine(int(m_quotes.size()));
                m_last = Last::Code;
                m_listBefore = false;
            }
            m_codeBlock = block;
        }
        m_code.append(m_line.text);
    } else {
        flushCode();
        const int depth = int(m_quotes.size());
        if (listed) {
            startItem(block, sameList && !m_gap);
            newLine();
            m_out += prefix(depth);
            const QString marker = block.list == TextFormat::ListKind::Numbered ? QString::number(m_number) + m_delimiter
                                                                                : QString(m_marker);
            m_out += marker;
            if (!m_line.text.isEmpty()) {
                m_out += u' ';
                inlineMarkdown(m_line, true, block.list == TextFormat::ListKind::Bullet ? m_marker : QChar(), m_out);
            }
        } else {
            const bool continues = m_last == Last::Paragraph && !m_gap;
            if (continues) {
                // A hard break ends the line before: markdown-it strips a
                // space before the two spaces even when it is a reference.
                m_out += m_spaceAtEnd ? QLatin1String("\\") : QLatin1String("  ");
            } else if (m_last != Last::Nothing) {
                blankLine(depth);
            }
            newLine();
            m_out += prefix(depth);
            inlineMarkdown(m_line, !continues, QChar(), m_out);
            m_spaceAtEnd = m_line.text.endsWith(u' ');
            m_last = Last::Paragraph;
            m_listBefore = false;
        }
    }
    m_gap = false;
    m_line.clear();
    m_inParagraph = false;
}

// Starts a list item: the next of the open list, or the first of a new one,
// whose marker differs from a list of its kind just before.
void MarkdownWriter::startItem(const Block &block, bool continues)
{
    if (continues) {
        ++m_number;
        return;
    }
    const bool sameKindBefore = (m_last == Last::List || m_listBefore) && m_listKind == block.list;
    // A list of the other kind right after a list starts by its marker
    // alone: an empty line there reads as an empty paragraph.
    const bool otherKindRightAfter = m_last == Last::List && !m_gap && m_listKind != block.list;
    if (m_last != Last::Nothing && !otherKindRightAfter)
        blankLine(int(m_quotes.size()));
    if (block.list == TextFormat::ListKind::Numbered)
        m_delimiter = sameKindBefore && m_delimiter == u'.' ? u')' : u'.';
    else
        m_marker = sameKindBefore && m_marker == u'-' ? u'*' : u'-';
    m_number = std::clamp(block.number, 1, 999999999);
    m_listKind = block.list;
    m_last = Last::List;
    m_listBefore = true;
}

QString MarkdownWriter::finish()
{
    if (m_inParagraph)
        endParagraph();
    flushCode();
    return std::move(m_out);
}
