/*
 * Turns pasted HTML into a post through DocumentBuilder in two stages. prepare() strips marker
 * characters from the input and inserts its own markers where quotes, <pre> blocks and inline code
 * open and close. It also collects one author per quote, which may be empty, and drops a quote's
 * title line and a code box's caption. read() parses the prepared text into HtmlModel's flat node
 * list, replays a block import over those nodes into blocks and style runs, and tells the builder
 * how many paragraph breaks are coming. It then maps the blocks to builder calls, with Marks
 * turning the markers into quote, code-block and code state. If parse() or import() refuses the
 * input, read() returns false before the builder is told anything.
 */
#include "htmlreader.h"

#include "documentbuilder.h"
#include "inertdocument.h"
#include "textformat.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <vector>

namespace {

// Short names for HtmlReader's marker characters, used by prepareHtml below.
constexpr char16_t QuoteOpens = HtmlReader::QuoteOpens;
constexpr char16_t QuoteCloses = HtmlReader::QuoteCloses;
constexpr char16_t PreOpens = HtmlReader::PreOpens;
constexpr char16_t PreCloses = HtmlReader::PreCloses;
constexpr char16_t CodeOpens = HtmlReader::CodeOpens;
constexpr char16_t CodeCloses = HtmlReader::CodeCloses;

// The text of a bit of HTML: tags dropped, references decoded (by Qt, with
// nothing left in it that could load a resource).
QString htmlText(QStringView html)
{
    // Tags are cut from each '<' through the next '>'; a '<' with no '>' after it ends the text
    // there, so "a <b" gives "a".
    QString stripped;
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] != u'<') {
            stripped += html[i];
            continue;
        }
        const qsizetype end = html.indexOf(u'>', i);
        if (end < 0)
            break;
        i = end;
    }
    // Without '&' there is no reference to decode, so the document round trip is skipped.
    if (!stripped.contains(u'&'))
        return stripped.simplified();
    // Any '<' is escaped before the text is read as HTML, so setHtml finds no tag in it.
    stripped.replace(u'<', QLatin1String("&lt;"));
    InertDocument document;
    document.setHtml(stripped);
    return document.toPlainText().simplified();
}

// A tag's attribute value, as written (quoted or not), undecoded: "class"
// or "data-username".
QString attribute(QStringView tag, QLatin1StringView name)
{
    // Each of the two names this function serves has one compiled pattern: the name must follow
    // white space, and the value is a double-quoted, single-quoted or bare run.
    static const QRegularExpression classValue(QStringLiteral("\\sclass\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s\"'>]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression usernameValue(
        QStringLiteral("\\sdata-username\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s\"'>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // A plain substring test turns most tags away before a pattern runs; any name other than
    // "class" is looked up as data-username.
    if (!tag.contains(name, Qt::CaseInsensitive))
        return {};
    const QRegularExpressionMatch match = (name == QLatin1StringView(QLatin1StringView("class")) ? classValue : usernameValue).match(tag);
    if (!match.hasMatch())
        return {};
    QStringView value = match.capturedView(1);
    // Surrounding quotes are cut, so class="quote x" gives quote x; references in the value stay
    // undecoded.
    if (value.startsWith(u'"') || value.startsWith(u'\''))
        value = value.mid(1, value.size() - 2);
    return value.toString();
}

// A tag's name, lower case: ASCII letters and digits, at most 16.
struct TagName {
    // Room for 16 name characters and a zero that stays in place, since tagAt stops at 16.
    char data[17] = {};
    qsizetype size = 0;

    bool isEmpty() const { return size == 0; }
    // Compares with a zero-terminated literal: equal only when every stored character matches and
    // the literal ends right there, so a name "li" does not equal u"link".
    bool operator==(const char16_t *other) const
    {
        qsizetype i = 0;
        for (; i < size; ++i)
            if (other[i] != char16_t(data[i]))
                return false;
        return other[i] == 0;
    }
    QString toString() const { return QString::fromLatin1(data, size); }
};

struct HtmlTag {
    qsizetype start = 0;
    qsizetype end = 0; // after '>'
    bool closing = false;
    TagName name;
};

// The tag at `at` ("<" there), or none (name empty) when it is no tag.
HtmlTag tagAt(QStringView html, qsizetype at)
{
    HtmlTag tag;
    tag.start = at;
    qsizetype i = at + 1;
    if (i < html.size() && html[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    const qsizetype name = i;
    // The name is ASCII letters and digits, at most 16; a longer name, or one followed by anything
    // but '>', '/' or white space, makes no tag: "<br/>" and "<li class=x>" are tags, "< b>" and
    // "<a-b>" are not.
    while (i < html.size() && i - name < 16 && html[i].isLetterOrNumber() && html[i].unicode() < 128)
        ++i;
    if (i == name || i >= html.size() || !(html[i] == u'>' || html[i] == u'/' || html[i].isSpace()))
        return {};
    // The tag ends at the first '>' after the name, even one inside a quoted attribute value.
    const qsizetype end = html.indexOf(u'>', i);
    if (end < 0)
        return {};
    // The name is stored lower-cased, so "<LI>" and "<li>" both compare equal with u"li".
    for (qsizetype k = name; k < i; ++k) {
        const char c = char(html[k].unicode());
        tag.name.data[tag.name.size++] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
    tag.end = end + 1;
    return tag;
}

// White space as a regular expression's \\s takes it.
bool isPatternSpace(QChar c)
{
    // Only these six ASCII characters; QChar::isSpace would also take no-break and other Unicode
    // spaces.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// `word` (lower case ASCII) at `at` in `text`, in any case.
bool wordAt(QStringView text, qsizetype at, const char *word)
{
    // Only ASCII upper case is folded, and every character of `word` must fit in `text` from `at`
    // on.
    for (qsizetype k = 0; word[k]; ++k, ++at) {
        if (at >= text.size())
            return false;
        char16_t c = text[at].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(word[k]))
            return false;
    }
    return true;
}

// Where the first "</NAME>" (white space allowed before the '>') starts in
// `text`, and in `end` where it ends; -1 when there is none.
qsizetype findCloser(QStringView text, const char *name, qsizetype *end)
{
    const qsizetype length = qsizetype(qstrlen(name));
    // Each '<' is tried in turn: it must begin "</" and the name, then optional white space and
    // '>': "</cite >" matches, "</citex>" does not, since the character after the name is neither
    // space nor '>'.
    for (qsizetype i = text.indexOf(u'<'); i >= 0; i = text.indexOf(u'<', i + 1)) {
        if (i + 1 >= text.size() || text[i + 1] != u'/' || !wordAt(text, i + 2, name))
            continue;
        qsizetype j = i + 2 + length;
        while (j < text.size() && isPatternSpace(text[j]))
            ++j;
        if (j < text.size() && text[j] == u'>') {
            *end = j + 1;
            return i;
        }
    }
    return -1;
}

// The length of a <br> (or <br/>) at the start of `text`, after white
// space; -1 when there is none.
qsizetype leadingBreak(QStringView text)
{
    // For " <br />" the result is 7: one leading space, "<br", a space, '/' and '>'; "<br
    // class=x>" gives -1, as no attributes are read.
    qsizetype i = 0;
    while (i < text.size() && isPatternSpace(text[i]))
        ++i;
    if (i >= text.size() || text[i] != u'<' || !wordAt(text, i + 1, "br"))
        return -1;
    i += 3;
    while (i < text.size() && isPatternSpace(text[i]))
        ++i;
    if (i < text.size() && text[i] == u'/')
        ++i;
    return i < text.size() && text[i] == u'>' ? i + 1 : -1;
}

// Marks quotes, <pre> and inline code (see above) and finds each quote's
// author, in the order the quotes open: "<cite>NAME wrote:</cite>" first in
// the quote (the writer's form, phpBB's, whose cite goes on with a link and a
// date), or Discourse's <aside class="quote" data-username="NAME"> around it
// (its title line, an avatar and "NAME:", goes). phpBB's "Code: Select all"
// above a code box goes. Lists are closed and opened
// again every few items: Qt's reader adds each <li> to one QTextList, whose
// add() touches every item already in it (n items cost n*n/2 steps); the
// parts read the same here, a list being a run of items of one kind, in
// linear time.
QString prepareHtml(QString html, QStringList *authors)
{
    constexpr int Chunk = 16;
    // Marker characters already in the input are removed first, so the only markers read() meets
    // are those inserted below; the any_of test saves a copy when there are none.
    if (std::any_of(html.cbegin(), html.cend(), [](QChar c) { return HtmlReader::isMarker(c); }))
        html.removeIf([](QChar c) { return HtmlReader::isMarker(c); });
    // Space at the end shows nothing, but Qt adds what follows a closing
    // </ol> or </ul> to the list's last item.
    qsizetype length = html.size();
    // Only ASCII space, tab, LF, CR and form feed are trimmed; a trailing no-break space stays.
    while (length > 0 && (html[length - 1] == u' ' || html[length - 1] == u'\t' || html[length - 1] == u'\n'
                          || html[length - 1] == u'\r' || html[length - 1] == u'\f'))
        --length;
    html.truncate(length);
    // One open <ul> or <ol>: its lower-case name, the items since it was last opened and its
    // opening tag as written, so a reopened part keeps the list's attributes.
    struct Open {
        QString name;
        int items = 0;
        QString tag; // as written, to open the list again
    };
    std::vector<Open> lists;
    // Depths of open blockquote, pre and code-like elements; a closing tag met at depth zero is
    // left as written and gets no marker.
    int quotes = 0;
    int pres = 0;
    int codes = 0;
    QString asideAuthor;
    QString out;
    out.reserve(html.size() + html.size() / 8);
    // The output is built lazily: `copied` is how far `html` has been copied into `out`, and a
    // stretch is left out by moving `copied` past it without copying.
    qsizetype copied = 0;
    const auto copyTo = [&](qsizetype to) {
        out += QStringView(html).mid(copied, to - copied);
        copied = to;
    };
    const qsizetype n = html.size();
    // Each '<' is visited in order; a branch that consumes more than one tag sets i one before the
    // next place to read, since the search resumes at i + 1.
    for (qsizetype i = html.indexOf(u'<'); i >= 0 && i < n; i = html.indexOf(u'<', i + 1)) {
        // A comment is stepped over whole, so tags inside it are not acted on; an unterminated
        // comment ends the scan, and the rest is copied unchanged.
        if (QStringView(html).mid(i, 4) == u"<!--") {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            if (end < 0)
                break;
            i = end + 2;
            continue;
        }
        const HtmlTag tag = tagAt(html, i);
        if (tag.name.isEmpty())
            continue;
        const TagName &name = tag.name;
        // Lists are kept as a stack; a closing </ul> or </ol> pops the innermost list whatever its
        // name, and a closer with no list open is ignored.
        if ((name == u"ul" || name == u"ol") && !tag.closing) {
            lists.push_back({name.toString(), 0, html.mid(i, tag.end - i)});
        } else if ((name == u"ul" || name == u"ol") && tag.closing) {
            if (!lists.empty())
                lists.pop_back();
        } else if (name == u"li" && !tag.closing && !lists.empty()) {
            Open &list = lists.back();
            // With Chunk 16, the 17th <li> of a list gets a closing tag and the list's opening tag
            // inserted before it and counts as the first of the new part, so the 33rd starts the
            // next part, and so on.
            if (++list.items > Chunk) {
                copyTo(i);
                out += QLatin1String("</") + list.name + QLatin1Char('>') + list.tag;
                list.items = 1;
            }
        } else if (name == u"aside" && !tag.closing) {
            // Only an aside whose class contains "quote" is handled; its data-username, tags
            // dropped and references decoded, waits for the next blockquote.
            if (!attribute(QStringView(html).mid(i, tag.end - i), QLatin1StringView("class")).contains(QLatin1String("quote")))
                continue;
            asideAuthor = htmlText(attribute(QStringView(html).mid(i, tag.end - i), QLatin1StringView("data-username")));
            // Its title: <div class="title">, with divs inside.
            qsizetype at = tag.end;
            while (at < n && html[at].isSpace())
                ++at;
            const HtmlTag title = at < n && html[at] == u'<' ? tagAt(html, at) : HtmlTag();
            // The title is skipped only when the first thing inside the aside is an opening <div>
            // whose class contains "title"; otherwise the aside is kept as written.
            if (title.name != u"div" || title.closing
                || !attribute(QStringView(html).mid(at, title.end - at), QLatin1StringView("class")).contains(QLatin1String("title")))
                continue;
            int depth = 1;
            qsizetype j = title.end;
            // Nested divs are counted to find the title's own closing tag; if the HTML ends first,
            // depth stays above zero and nothing is skipped.
            for (; depth > 0 && (j = html.indexOf(u'<', j)) >= 0;) {
                const HtmlTag inner = tagAt(html, j);
                if (inner.name == u"div")
                    depth += inner.closing ? -1 : 1;
                j = inner.name.isEmpty() ? j + 1 : inner.end;
            }
            if (depth > 0)
                continue;
            // The aside tag itself is kept, and everything from there through the title's closing
            // </div> is left out.
            copyTo(tag.end);
            copied = j;
            i = j - 1;
        } else if (name == u"div" && !tag.closing
                   && attribute(QStringView(html).mid(i, tag.end - i), QLatin1StringView("class")).contains(QLatin1String("codebox"))) {
            // phpBB's code box starts with a line "Code: Select all" of its own.
            qsizetype at = tag.end;
            while (at < n && html[at].isSpace())
                ++at;
            const HtmlTag caption = at < n && html[at] == u'<' ? tagAt(html, at) : HtmlTag();
            // Only a <p> standing first inside the code box, after white space, is taken for the
            // caption.
            if (caption.name != u"p" || caption.closing)
                continue;
            static const QRegularExpression closer(QStringLiteral("</p\\s*>"), QRegularExpression::CaseInsensitiveOption);
            // Its </p> must lie within 1024 characters and the caption on one line; the box tag is
            // kept and the caption paragraph, tags and all, is dropped.
            const QRegularExpressionMatch end = closer.match(QStringView(html).mid(caption.end, 1024));
            if (!end.hasMatch() || QStringView(html).mid(caption.end, end.capturedStart()).contains(u'\n'))
                continue;
            copyTo(tag.end);
            copied = caption.end + end.capturedEnd();
            i = copied - 1;
        } else if (name == u"aside" && tag.closing) {
            // Closing the aside forgets an author no blockquote took.
            asideAuthor.clear();
        } else if (name == u"blockquote" && !tag.closing) {
            // The quote-open marker goes right after the <blockquote> tag; the author comes from a
            // pending aside, unless a cite below gives one.
            ++quotes;
            copyTo(tag.end);
            out += QChar(QuoteOpens);
            QString author = std::exchange(asideAuthor, QString());
            // A cite first in it, perhaps inside a <div> or <p>.
            qsizetype at = tag.end;
            // Up to four opening <div> or <p> tags, with white space between, may stand between
            // the blockquote and its cite.
            for (int skipped = 0; skipped < 4; ++skipped) {
                while (at < n && html[at].isSpace())
                    ++at;
                const HtmlTag inner = at < n && html[at] == u'<' ? tagAt(html, at) : HtmlTag();
                if ((inner.name == u"div" || inner.name == u"p") && !inner.closing)
                    at = inner.end;
                else
                    break;
            }
            const HtmlTag cite = at < n && html[at] == u'<' ? tagAt(html, at) : HtmlTag();
            if (cite.name == u"cite" && !cite.closing) {
                // Looked for in a short piece, so that reading stays linear.
                qsizetype closerEnd = -1;
                const qsizetype closer = findCloser(QStringView(html).mid(cite.end, 4096), "cite", &closerEnd);
                // The cite names an author only when " wrote:" follows at least one character of
                // its text; a cite without that is left in the markup untouched.
                const QString cited = closer >= 0 ? htmlText(QStringView(html).mid(cite.end, closer)) : QString();
                const qsizetype wrote = cited.indexOf(QLatin1String(" wrote:"));
                if (wrote > 0) {
                    author = cited.left(wrote);
                    // The div and p tags before the cite are kept, while the cite and one <br>
                    // right after it are left out, and scanning resumes after them.
                    copyTo(at);
                    qsizetype after = cite.end + closerEnd;
                    if (const qsizetype br = leadingBreak(QStringView(html).mid(after, 256)); br >= 0)
                        after += br;
                    copied = after;
                    i = after - 1;
                }
            }
            // Exactly one entry is appended for each <blockquote> opened, empty when no author was
            // found, so Marks can pair the n-th quote-open marker with the n-th author.
            authors->append(author.trimmed());
        } else if (name == u"blockquote" && tag.closing && quotes > 0) {
            // Before the space that ends the quote's text, which Qt drops.
            --quotes;
            // The closing marker goes before the white space that precedes </blockquote>, but
            // never back into what is already copied.
            qsizetype at = i;
            while (at > copied && html[at - 1].isSpace())
                --at;
            copyTo(at);
            out += QChar(QuoteCloses);
        } else if (name == u"pre") {
            if (tag.closing && pres == 0)
                continue;
            pres += tag.closing ? -1 : 1;
            // An opening marker goes after the <pre> tag and a closing one before </pre>, so both
            // lie inside the element's text.
            copyTo(tag.closing ? i : tag.end);
            out += QChar(tag.closing ? PreCloses : PreOpens);
            if (!tag.closing)
                continue;
            // Qt adds the space after a <pre> (and the <div>s closed around
            // it, as GitHub and phpBB have them) to its last line.
            copyTo(tag.end);
            // After </pre>, spaces, tabs, LF and CR are dropped, and closing </div> tags that
            // follow are copied with the white space between them dropped too.
            for (qsizetype at = tag.end;;) {
                while (at < n && (html[at] == u' ' || html[at] == u'\t' || html[at] == u'\n' || html[at] == u'\r'))
                    ++at;
                copied = at;
                const HtmlTag after = at < n && html[at] == u'<' ? tagAt(html, at) : HtmlTag();
                if (after.name != u"div" || !after.closing)
                    break;
                copyTo(after.end);
                at = after.end;
            }
            i = copied - 1;
        } else if (name == u"code" || name == u"tt" || name == u"kbd" || name == u"samp") {
            // <code>, <tt>, <kbd> and <samp> share one depth, so "<code><kbd>x</kbd></code>" gets
            // two openers and two closers, and a closer of another of these names still balances
            // an opener.
            if (tag.closing && codes == 0)
                continue;
            codes += tag.closing ? -1 : 1;
            copyTo(tag.closing ? i : tag.end);
            out += QChar(tag.closing ? CodeCloses : CodeOpens);
        }
    }
    // When nothing was rewritten, the marker-stripped and trimmed input is returned without
    // copying it again.
    if (copied == 0)
        return html;
    copyTo(n);
    return out;
}


// ---- Qt's reading, modelled ----
//
// What follows gives, for the HTML it accepts, the blocks that Qt's
// setHtml() makes: the same tree of nodes (Qt's parser repairs nesting and
// drops lone spaces between blocks in its own way), the same blocks and the
// same folding of white space as its importer. Whatever it does not model
// makes it give up before anything is built.

enum class Element : quint8 {
    // The elements the model knows: an opening tag of any other name refuses the input, while a
    // closing tag of another name is ignored.
    Anonymous, A, B, Blockquote, Body, Br, Cite, Code, Div, Em, Font, H1, H2, H3, H4, H5, H6, Head, Html, I, Kbd, Li,
    Meta, Ol, P, Pre, S, Samp, Span, Strong, Style, Title, Tt, U, Ul
};

struct ElementKind {
    Element id = Element::Anonymous;
    bool block = false;
    bool hidden = false;
};

// The element of a tag name, in any case: one of those modelled, or none.
ElementKind elementNamed(QStringView name)
{
    struct Entry {
        const char *name;
        ElementKind kind;
    };
    // Block elements start blocks in import(); hidden ones (head, meta, style, title) give no
    // text, and text in them refuses the input unless it is white space or stands in style or
    // title.
    static const Entry entries[] = {
        {"a", {Element::A, false}},          {"b", {Element::B, false}},
        {"blockquote", {Element::Blockquote, true}},
        {"body", {Element::Body, true}},     {"head", {Element::Head, false, true}},
        {"html", {Element::Html, false}},    {"style", {Element::Style, false, true}},
        {"title", {Element::Title, false, true}},
        {"br", {Element::Br, false}},        {"cite", {Element::Cite, false}},
        {"code", {Element::Code, false}},    {"div", {Element::Div, true}},
        {"em", {Element::Em, false}},        {"font", {Element::Font, false}},
        {"h1", {Element::H1, true}},         {"h2", {Element::H2, true}},
        {"h3", {Element::H3, true}},         {"h4", {Element::H4, true}},
        {"h5", {Element::H5, true}},         {"h6", {Element::H6, true}},
        {"i", {Element::I, false}},          {"kbd", {Element::Kbd, false}},
        {"li", {Element::Li, true}},         {"meta", {Element::Meta, false, true}},
        {"ol", {Element::Ol, true}},         {"p", {Element::P, true}},
        {"pre", {Element::Pre, true}},       {"s", {Element::S, false}},
        {"samp", {Element::Samp, false}},    {"span", {Element::Span, false}},
        {"strong", {Element::Strong, false}}, {"tt", {Element::Tt, false}},
        {"u", {Element::U, false}},          {"ul", {Element::Ul, true}},
    };
    // No known name is longer than ten letters ("blockquote"), so longer names and non-ASCII ones
    // give none without a lookup.
    if (name.isEmpty() || name.size() > 10)
        return {};
    char lower[11] = {};
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 128)
            return {};
        lower[i] = c >= u'A' && c <= u'Z' ? char(c + (u'a' - u'A')) : char(c);
    }
    // The first two characters are compared before the whole string; for a one-letter name both
    // sides hold the terminating zero at index 1.
    for (const Entry &entry : entries)
        if (entry.name[0] == lower[0] && entry.name[1] == lower[1] && qstrcmp(entry.name, lower) == 0)
            return entry.kind;
    return {};
}

// How a node's white space is read: Normal folds a run to one space, Pre keeps spaces and lets a
// line end split the block, PreWrap does the same but refuses a CR.
enum class Spaces : quint8 { Normal, Pre, PreWrap };

// What of a character format the mapping reads.
struct CharStyle {
    // A CSS weight; map() takes 600 and above as bold.
    int weight = 400;
    bool italic = false;
    bool hasColour = false;
    quint32 colour = 0; // 0x00BBGGRR
    // Set inside <a>; map() passes href on as a link only when this is set.
    bool anchor = false;
    QString href;

    bool operator==(const CharStyle &) const = default;
};

// A colour as CSS or a color attribute gives it, in the forms whose reading
// is plain: #rgb, #rrggbb, rgb(r, g, b) and names.
std::optional<quint32> parseColour(QStringView value, bool css)
{
    value = value.trimmed();
    // A hash form must be three or six hex digits: "#fff" and "#ff0000" pass, "#ffff" and
    // "#ff00zz" do not.
    if (value.startsWith(u'#')) {
        if (value.size() != 4 && value.size() != 7)
            return std::nullopt;
        for (qsizetype i = 1; i < value.size(); ++i)
            if (!isxdigit(value[i].unicode() < 128 ? int(value[i].unicode()) : 0))
                return std::nullopt;
        const QColor c = QColor::fromString(value);
        if (!c.isValid())
            return std::nullopt;
        return TextFormat::toColourValue(c);
    }
    // rgb() is read only from CSS, and only as three plain integers up to 255: "rgb(255, 0, 0)"
    // passes, "rgb(100%,0,0)" and "rgb(1,2)" do not.
    if (css && value.startsWith(QLatin1String("rgb("), Qt::CaseInsensitive) && value.endsWith(u')')) {
        const QList<QStringView> parts = value.mid(4, value.size() - 5).split(u',');
        if (parts.size() != 3)
            return std::nullopt;
        int rgb[3];
        for (int i = 0; i < 3; ++i) {
            const QStringView part = parts[i].trimmed();
            if (part.isEmpty() || part.size() > 3)
                return std::nullopt;
            for (QChar c : part)
                if (c < u'0' || c > u'9')
                    return std::nullopt;
            rgb[i] = part.toInt();
            if (rgb[i] > 255)
                return std::nullopt;
        }
        return TextFormat::toColourValue(QColor(rgb[0], rgb[1], rgb[2]));
    }
    // Otherwise a name of up to 24 ASCII letters that QColor knows; "transparent" is refused.
    if (value.isEmpty() || value.size() > 24)
        return std::nullopt;
    for (QChar c : value)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return std::nullopt;
    if (value.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0 || !QColor::isValidColorName(value))
        return std::nullopt;
    return TextFormat::toColourValue(QColor::fromString(value));
}

struct Node {
    // Index of the parent in m_nodes; node 0 is the root, whose parent field is itself, 0.
    int parent = 0;
    Element id = Element::Anonymous;
    bool block = false;
    bool hidden = false;
    // Qt's own mark of a paragraph it wrote for an empty line.
    bool emptyParagraph = false;
    Spaces spaces = Spaces::Normal;
    // A list's own kind, from its style; none when it is the element's.
    TextFormat::ListKind listStyle = TextFormat::ListKind::None;
    // Index into m_styles; 0 is the default style made by the constructor.
    int style = 0;
    // Direct children the parser attached; closeNodes reads it for a <div>, and import() uses it
    // to skip an empty paragraph's nodes.
    int children = 0;
    // The root has depth 0; closeNodes climbs from one node towards another by comparing depths.
    int depth = 0;
    // The node's text, in the model's one buffer: nodes get text only while
    // they are the last, so each one's is a piece at the buffer's end.
    qsizetype textStart = 0;
    qsizetype textSize = 0;
};

// A block of Qt's document: its text and its runs, pieces of the model's
// buffers (only the last block grows).
struct QtBlock {
    // Half-open offsets into m_blockText and indexes into m_runs; a block's runs cover its text
    // from textStart on.
    qsizetype textStart = 0;
    qsizetype textEnd = 0;
    size_t runsStart = 0;
    size_t runsEnd = 0;
    TextFormat::ListKind list = TextFormat::ListKind::None;
    bool heading = false;
    // Set for blocks made under Pre white space; shapeOf then keeps the spaces after leading
    // markers.
    bool nonBreakable = false;
};

// Parses the prepared HTML into m_nodes, imports those nodes into m_blocks and m_runs, and maps
// the blocks to a DocumentBuilder; parse(), import(), then breaks() and map() each read what the
// step before left.
class HtmlModel
{
public:
    // Keeps a reference to `html`, which must outlive the model; the root node and style 0 are
    // made here, so indexes 0 are always valid.
    explicit HtmlModel(const QString &html)
        : m_src(html)
    {
        m_styles.push_back({});
        m_nodes.emplace_back();
    }

    // False when the input holds anything the model does not cover; nothing is to be built from it
    // then.
    bool parse();
    // False for non-space text directly inside a list before its first item, or a CR in pre-wrap
    // text.
    bool import();
    void map(const QStringList &authors, quint32 titleColour, DocumentBuilder *builder) const;
    // How many paragraph breaks map() gives the builder, line ends in the
    // text aside: a post over the line limit is refused before it is built.
    qsizetype breaks() const;

private:
    // How map() takes a block: skipped when it holds marks alone, its text
    // from `leading`, its last line break dropped.
    struct BlockShape {
        bool skipped = false;
        qsizetype leading = 0;
        qsizetype dropAt = -1;
    };
    QStringView textOf(const QtBlock &block) const;
    BlockShape shapeOf(const QtBlock &block) const;

    int newNode(int parent);
    void inherit(int index);
    int styleIndex(const CharStyle &style);
    bool openTag();
    bool closeTag();
    bool declaration();
    bool attributes(Node &node, CharStyle *style, bool *tagClosed);
    bool applyCss(QStringView css, Node &node, CharStyle *style, bool *setsColour);
    std::optional<QString> attributeValue();
    bool entity(QString *out);
    std::optional<QString> namedEntity(const QString &name);
    quint32 linkColour();

    // The import.
    bool closeNodes(int index);
    void appendBlock(const QtBlock &format);
    bool appendText(const Node &node, Spaces spaces);

    QStringView textOf(const Node &node) const { return QStringView(m_text).mid(node.textStart, node.textSize); }
    // Only the last node may grow, since its text must stay the tail of m_text.
    void appendToLast(QStringView text)
    {
        m_text += text;
        m_nodes.back().textSize += text.size();
    }

    const QString &m_src;
    // Read position in m_src, moved by parse() and by the tag, attribute and reference readers it
    // calls.
    qsizetype m_pos = 0;
    std::vector<Node> m_nodes;
    QString m_text;
    std::vector<CharStyle> m_styles;
    // Named references already resolved by probing, an empty value marking a name that resolves to
    // nothing; no probing is done past 64 entries.
    QHash<QString, QString> m_entities;
    std::optional<quint32> m_linkColour;

    std::vector<QtBlock> m_blocks;
    QString m_blockText;
    // Where each run of one style ends in m_blockText, and its style.
    std::vector<std::pair<qsizetype, int>> m_runs;
    // The import's white-space state: Preserve keeps the next space, Collapse lets one through and
    // then becomes Remove, Remove drops spaces until text comes.
    enum class Compress : quint8 { Preserve, Collapse, Remove } m_compress = Compress::Remove;
    // Whether the last block is still free for the next block element to take over instead of
    // making a new one.
    bool m_hasBlock = true;
    // Set when the elements closed before the current node included a block.
    bool m_blockTagClosed = false;
    int m_headingLevel = 0;
    // True from <body> until the next block element, which then merges into the open block even
    // when marked an empty paragraph.
    bool m_forceBlockMerging = false;
    // Qt's own HTML (its "qrichtext" mark) keeps all white space but line
    // ends, as its text edit would.
    bool m_textEditMode = false;
    // Qt's own style sheet: paragraphs and items keep their white space.
    bool m_preWrapSheet = false;
    bool m_framed = false;
    // An id attribute and an href seen in the same input make parse() refuse it.
    bool m_anchorNames = false;
    bool m_links = false;
    bool m_head = false;
    // Frame state: <html>, <head> and <body> each at most once, in that order, and nothing read
    // after the body closes.
    bool m_body = false;
    bool m_bodyClosed = false;
    // Kinds of the open <ul> and <ol>, innermost last; an <li> takes the last.
    std::vector<TextFormat::ListKind> m_lists;
};

int HtmlModel::styleIndex(const CharStyle &style)
{
    // Styles repeat in runs; the last few made are the ones met again.
    for (int i = int(m_styles.size()) - 1, seen = 0; i >= 0 && seen < 8; --i, ++seen)
        if (m_styles[size_t(i)] == style)
            return i;
    // Only the last eight styles are searched; a style met again further back is added once more,
    // which costs room but gives map() the same style.
    m_styles.push_back(style);
    return int(m_styles.size()) - 1;
}

// A text node made of one white space after a block is dropped (its node
// taken for the next), as is an empty one.
int HtmlModel::newNode(int parent)
{
    Node &last = m_nodes.back();
    bool reuse = false;
    // Only the last node can be reused, and only when it is a text node other than the root.
    if (m_nodes.size() > 1 && last.id == Element::Anonymous) {
        if (last.textSize == 0) {
            reuse = true;
        } else if (last.textSize == 1 && m_text[last.textStart].isSpace()) {
            // A lone white space is dropped when the nearest earlier node at its level, found by
            // climbing through inline ancestors, is a block or hidden element: a space right after
            // "</p>" goes, one after "</b>" stays.
            int sibling = int(m_nodes.size()) - 2;
            const auto isInline = [&](int i) { return !m_nodes[size_t(i)].block && !m_nodes[size_t(i)].hidden; };
            while (sibling && m_nodes[size_t(sibling)].parent != last.parent && isInline(sibling))
                sibling = m_nodes[size_t(sibling)].parent;
            reuse = !isInline(sibling);
        }
    }
    if (reuse) {
        // The last node's text is the tail of m_text, so truncating at its start removes exactly
        // that text.
        m_text.truncate(last.textStart);
        last.textSize = 0;
        last.id = Element::Anonymous;
        last.block = false;
        last.hidden = false;
        last.emptyParagraph = false;
        last.listStyle = TextFormat::ListKind::None;
    } else {
        m_nodes.emplace_back();
    }
    Node &node = m_nodes.back();
    node.parent = parent;
    node.textStart = m_text.size();
    // Depth follows the given parent; openTag may move the node to another parent and sets depth
    // again there.
    node.depth = m_nodes[size_t(parent)].depth + 1;
    return int(m_nodes.size()) - 1;
}

void HtmlModel::inherit(int index)
{
    Node &node = m_nodes[size_t(index)];
    const Node &parent = m_nodes[size_t(node.parent)];
    // Style and white-space mode pass from parent to child before the child's own tag changes
    // them; hidden spreads downward, so everything under <head> stays hidden.
    node.style = parent.style;
    node.spaces = parent.spaces;
    if (parent.hidden)
        node.hidden = true;
}

bool HtmlModel::parse()
{
    const qsizetype n = m_src.size();
    while (m_pos < n) {
        // Checked at each step, so the input is refused as soon as both an id and a link have been
        // seen.
        if (m_anchorNames && m_links)
            return false;
        const QChar c = m_src[m_pos];
        if (c == u'<') {
            ++m_pos;
            if (m_pos < n && m_src[m_pos] == u'!') {
                if (!declaration())
                    return false;
            } else if (m_pos < n && m_src[m_pos] == u'/') {
                if (!closeTag())
                    return false;
            } else if (!openTag()) {
                return false;
            }
        } else if (c == u'&') {
            // A reference after the body has closed or in a hidden element refuses the input, in
            // <style> and <title> too.
            if (m_bodyClosed || m_nodes.back().hidden)
                return false;
            ++m_pos;
            const qsizetype before = m_text.size();
            if (!entity(&m_text))
                return false;
            // The decoded characters went straight into m_text, so they are counted to the last
            // node, whose text is the buffer's tail.
            m_nodes.back().textSize += m_text.size() - before;
        } else {
            qsizetype end = m_pos;
            for (; end < n; ++end) {
                const char16_t k = m_src[end].unicode();
                if (k == u'<' || k == u'&')
                    break;
                // Qt's frame marks start blocks of their own in its document.
                if (k == 0xFDD0 || k == 0xFDD1)
                    return false;
            }
            const QStringView text = QStringView(m_src).mid(m_pos, end - m_pos);
            const Node &last = m_nodes.back();
            // White space may follow the body or stand in hidden elements; other text there
            // refuses the input, except in style and title, whose text closeTag checks.
            if ((m_bodyClosed || (last.hidden && last.id != Element::Style && last.id != Element::Title))
                && !text.trimmed().isEmpty())
                return false;
            appendToLast(text);
            m_pos = end;
        }
    }
    return !(m_anchorNames && m_links);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiLetterOrDigit(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

bool mayNotHaveChildren(Element id)
{
    return id == Element::Br || id == Element::Meta;
}

bool isSpace(QChar c)
{
    return c.isSpace() && c != QChar::ParagraphSeparator;
}

bool HtmlModel::openTag()
{
    const qsizetype n = m_src.size();
    // m_pos is just past '<'; the name must begin with an ASCII letter, so "<1>" refuses the
    // input.
    if (m_pos >= n || !isAsciiLetter(m_src[m_pos]))
        return false;
    const qsizetype nameStart = m_pos;
    while (m_pos < n && isAsciiLetterOrDigit(m_src[m_pos]))
        ++m_pos;
    if (m_pos >= n || !(m_src[m_pos] == u'>' || m_src[m_pos] == u'/' || isSpace(m_src[m_pos])))
        return false;
    const ElementKind kind = elementNamed(QStringView(m_src).mid(nameStart, m_pos - nameStart));
    if (kind.id == Element::Anonymous)
        return false;

    // p is the innermost open element: the nearest non-text node from the last one, since text
    // nodes hold no children.
    int p = int(m_nodes.size()) - 1;
    while (p && m_nodes[size_t(p)].id == Element::Anonymous)
        p = m_nodes[size_t(p)].parent;
    // The frame of a page only as pages have it: <html>, its <head>, then
    // its <body> and nothing after.
    if (m_bodyClosed)
        return false;
    if (kind.id == Element::Html || kind.id == Element::Head || kind.id == Element::Body) {
        const Element inside = m_nodes[size_t(p)].id;
        // <html> only as the first element and only once; <head> and <body> only at the top or
        // right inside <html>; none of the three once a body has opened, and no second <head>.
        if ((kind.id == Element::Html && (p != 0 || m_framed))
            || (kind.id != Element::Html && !(p == 0 || inside == Element::Html)) || m_body
            || (kind.id == Element::Head && m_head))
            return false;
        m_framed = m_framed || kind.id == Element::Html;
        m_head = m_head || kind.id == Element::Head;
        m_body = kind.id == Element::Body;
    }
    // A style sheet only where Qt writes its own: in the head, which holds
    // nothing but it, <meta> and <title>.
    if (kind.id == Element::Style && m_nodes[size_t(p)].id != Element::Head)
        return false;
    // Inside the head only meta, style and title may stand, and only as its direct children.
    for (int q = p; q; q = m_nodes[size_t(q)].parent)
        if (m_nodes[size_t(q)].id == Element::Head
            && (q != p || !(kind.id == Element::Meta || kind.id == Element::Style || kind.id == Element::Title)))
            return false;
    const int index = newNode(p);
    {
        Node &node = m_nodes[size_t(index)];
        node.id = kind.id;
        node.block = kind.block;
        node.hidden = kind.hidden;
    }
    // The parent, as Qt repairs it: a <p> closes the inline elements and the
    // <p> it is in; a <p> or an <li> does not nest in its own kind.
    {
        Node &node = m_nodes[size_t(index)];
        int parent = node.parent;
        // For "<p>a<b>x<p>y" the second <p> finds the first as its nearest block ancestor and, by
        // the same-kind rule below, becomes its sibling, the open <b> being closed with it.
        if (kind.id == Element::P) {
            int q = parent;
            while (q && !m_nodes[size_t(q)].block)
                q = m_nodes[size_t(q)].parent;
            parent = (!q || m_nodes[size_t(q)].id != Element::P) ? node.parent : q;
        }
        // An <li> straight inside another <li> becomes its sibling; an <li> in a list nested
        // inside an <li> keeps its parent.
        if (m_nodes[size_t(parent)].id == kind.id && (kind.id == Element::P || kind.id == Element::Li))
            parent = m_nodes[size_t(parent)].parent;
        // <br> and <meta> hold no children; a node given one as parent goes to its parent.
        while (mayNotHaveChildren(m_nodes[size_t(parent)].id))
            parent = m_nodes[size_t(parent)].parent;
        node.parent = parent;
        node.depth = m_nodes[size_t(parent)].depth + 1;
        ++m_nodes[size_t(parent)].children;
    }
    inherit(index);
    Node &node = m_nodes[size_t(index)];
    // The element's tag adjusts a copy of the inherited style; attributes may adjust it further
    // before it is stored.
    CharStyle style = m_styles[size_t(node.style)];
    switch (kind.id) {
    case Element::A:
        style.anchor = true;
        break;
    case Element::B:
    case Element::Strong:
        style.weight = 700;
        break;
    case Element::I:
    case Element::Em:
    case Element::Cite:
        style.italic = true;
        break;
    case Element::H1:
    case Element::H2:
    case Element::H3:
    case Element::H4:
    case Element::H5:
    case Element::H6:
        style.weight = 700;
        break;
    case Element::Pre:
        node.spaces = Spaces::Pre;
        break;
    case Element::P:
    case Element::Li:
        // Only once a known style sheet has been read (closeTag sets m_preWrapSheet) do paragraphs
        // and items keep their white space.
        if (m_preWrapSheet)
            node.spaces = Spaces::PreWrap;
        break;
    case Element::Br:
        // Its line separator is kept as white space in <pre> is.
        appendToLast(QStringView(u"\u2028"));
        // The br node is the last node, so the separator is its own text; Pre makes import() keep
        // it whatever the white-space state.
        node.spaces = Spaces::Pre;
        break;
    default:
        break;
    }
    bool tagClosed = false;
    if (!attributes(node, &style, &tagClosed))
        return false;
    // Only <br> and <meta> may end in "/>"; "<p/>" refuses the input.
    if (tagClosed && !mayNotHaveChildren(kind.id))
        return false;
    node.style = styleIndex(style);
    // A block that keeps white space drops the line end right after its tag.
    if ((node.spaces == Spaces::Pre || node.spaces == Spaces::PreWrap) && node.block && m_pos < n - 1
        && m_src[m_pos] == u'\n')
        ++m_pos;
    // An element that holds nothing gets an empty text node at its parent's level at once, so the
    // text after it is not its child.
    if (mayNotHaveChildren(kind.id) || tagClosed) {
        const int after = newNode(m_nodes[size_t(index)].parent);
        inherit(after);
    }
    return true;
}

// A comment or a declaration (<!DOCTYPE ...>): skipped, with the white
// space after it.
bool HtmlModel::declaration()
{
    const qsizetype n = m_src.size();
    ++m_pos; // the '!'
    // An unterminated comment runs to the end of the input.
    if (m_pos + 1 < n && m_src[m_pos] == u'-' && m_src[m_pos + 1] == u'-') {
        const qsizetype end = m_src.indexOf(QLatin1String("-->"), m_pos + 2);
        m_pos = end >= 0 ? end + 3 : n;
    } else {
        const qsizetype end = m_src.indexOf(u'>', m_pos);
        // prepare() reads tags inside it that Qt skips.
        if (end < 0 || QStringView(m_src).mid(m_pos, end - m_pos).contains(u'<'))
            return false;
        m_pos = end + 1;
    }
    const Spaces spaces = m_nodes.back().spaces;
    // White space after it is skipped in normal text; under pre, pre-wrap or the text-edit mode it
    // is kept.
    if (spaces != Spaces::Pre && spaces != Spaces::PreWrap && !m_textEditMode)
        while (m_pos < n && isSpace(m_src[m_pos]))
            ++m_pos;
    return true;
}

bool HtmlModel::closeTag()
{
    const qsizetype n = m_src.size();
    ++m_pos; // the '/'
    if (m_pos >= n || !isAsciiLetter(m_src[m_pos]))
        return false;
    const qsizetype nameStart = m_pos;
    while (m_pos < n && isAsciiLetterOrDigit(m_src[m_pos]))
        ++m_pos;
    const QStringView name = QStringView(m_src).mid(nameStart, m_pos - nameStart);
    // White space may stand between the name and '>', but attributes may not: "</p class=x>"
    // refuses the input.
    while (m_pos < n && isSpace(m_src[m_pos]))
        ++m_pos;
    if (m_pos >= n || m_src[m_pos] != u'>')
        return false;
    ++m_pos;
    const ElementKind kind = elementNamed(name);
    if (kind.id == Element::Anonymous)
        return true; // closes nothing Qt could have opened
    if (kind.id == Element::Style) {
        // Only the style sheet Qt writes is known.
        if (m_nodes.back().id != Element::Style)
            return false;
        // The trimmed sheet must equal one of the listed ones character for character.
        const QString sheet = textOf(m_nodes.back()).trimmed().toString();
        static const QStringList known = {
            QStringLiteral("p, li { white-space: pre-wrap; }"),
            QStringLiteral("p, li { white-space: pre-wrap; }\nhr { height: 1px; border-width: 0; }"),
            QStringLiteral("p, li { white-space: pre-wrap; }\nhr { height: 1px; border-width: 0; }\n"
                           "li.unchecked::marker { content: \"\\2610\"; }\nli.checked::marker { content: \"\\2612\"; }"),
        };
        if (!known.contains(sheet))
            return false;
        m_preWrapSheet = true;
    }
    int p = int(m_nodes.size()) - 1;
    // After <br>, the last node is the empty text node made for what follows; stepping back one
    // lets "</br>" find the <br> itself.
    if (p > 0 && m_nodes[size_t(p - 1)].id == kind.id && mayNotHaveChildren(kind.id))
        --p;
    // Climbs to the nearest open element of that name, closing everything inside it; a closer with
    // no such element open is ignored.
    while (p && m_nodes[size_t(p)].id != kind.id)
        p = m_nodes[size_t(p)].parent;
    if (!p)
        return true;
    // Closing the body (or the page around it) ends what is read.
    if (m_nodes[size_t(p)].id == Element::Body || m_nodes[size_t(p)].id == Element::Html)
        m_bodyClosed = true;
    const Node &closed = m_nodes[size_t(p)];
    // A line end just before the closing tag of a pre or pre-wrap block is dropped, so
    // "<pre>x\n</pre>" holds only x.
    if ((closed.spaces == Spaces::Pre || closed.spaces == Spaces::PreWrap) && closed.block
        && textOf(m_nodes.back()).endsWith(u'\n')) {
        m_text.chop(1);
        --m_nodes.back().textSize;
    }
    // Text after the closer belongs to the closed element's parent.
    const int after = newNode(m_nodes[size_t(p)].parent);
    inherit(after);
    return true;
}

// One attribute value after its '=': quoted (references decoded inside
// double quotes, as Qt does, not inside single ones) or bare.
std::optional<QString> HtmlModel::attributeValue()
{
    const qsizetype n = m_src.size();
    if (m_pos >= n)
        return std::nullopt;
    const QChar quote = m_src[m_pos];
    QString value;
    // In a double-quoted value such as "a&amp;b" the reference is decoded to a&b; a single-quoted
    // one keeps a&amp;b as written.
    if (quote == u'"' || quote == u'\'') {
        ++m_pos;
        const qsizetype end = m_src.indexOf(quote, m_pos);
        if (end < 0)
            return std::nullopt;
        const QStringView raw = QStringView(m_src).mid(m_pos, end - m_pos);
        // prepare() ends a tag at its first '>', Qt after the quotes.
        if (raw.contains(u'<') || raw.contains(u'>') || raw.contains(u'\\'))
            return std::nullopt;
        if (quote == u'\'' || !raw.contains(u'&')) {
            value = raw.toString();
            m_pos = end + 1;
        } else {
            while (m_pos < end) {
                // A reference that read past the closing quote would have swallowed it, so that
                // refuses the value.
                if (m_src[m_pos] == u'&') {
                    ++m_pos;
                    if (!entity(&value) || m_pos > end)
                        return std::nullopt;
                } else {
                    value += m_src[m_pos++];
                }
            }
            m_pos = end + 1;
        }
        return value;
    }
    while (m_pos < n) {
        const QChar c = m_src[m_pos];
        // A bare value ends at white space, '>' or "/>"; a '/' not followed by '>' belongs to the
        // value.
        if (isSpace(c) || c == u'>' || (c == u'/' && m_pos + 1 < n && m_src[m_pos + 1] == u'>'))
            break;
        if (c == u'<' || c == u'=' || c == u'"' || c == u'\'' || c == u'\\')
            return std::nullopt;
        if (c == u'&') {
            ++m_pos;
            if (!entity(&value))
                return std::nullopt;
        } else {
            value += c;
            ++m_pos;
        }
    }
    return value;
}

bool HtmlModel::attributes(Node &node, CharStyle *style, bool *tagClosed)
{
    const qsizetype n = m_src.size();
    QString css, href, colour;
    bool hasCss = false, hasHref = false, hasColour = false, qrichtext = false;
    QStringList seen;
    while (true) {
        while (m_pos < n && isSpace(m_src[m_pos]))
            ++m_pos;
        // Input that ends inside a tag is refused.
        if (m_pos >= n)
            return false;
        if (m_src[m_pos] == u'>') {
            ++m_pos;
            break;
        }
        if (m_src[m_pos] == u'/') {
            ++m_pos;
            while (m_pos < n && isSpace(m_src[m_pos]))
                ++m_pos;
            if (m_pos >= n || m_src[m_pos] != u'>')
                return false;
            ++m_pos;
            *tagClosed = true;
            break;
        }
        if (!isAsciiLetter(m_src[m_pos]))
            return false;
        const qsizetype keyStart = m_pos;
        while (m_pos < n && (isAsciiLetterOrDigit(m_src[m_pos]) || m_src[m_pos] == u'-' || m_src[m_pos] == u'_'))
            ++m_pos;
        const QString key = QStringView(m_src).mid(keyStart, m_pos - keyStart).toString().toLower();
        while (m_pos < n && isSpace(m_src[m_pos]))
            ++m_pos;
        // Every attribute needs a value: "<p hidden>" refuses the input.
        if (m_pos >= n || m_src[m_pos] != u'=')
            return false;
        ++m_pos;
        while (m_pos < n && isSpace(m_src[m_pos]))
            ++m_pos;
        const std::optional<QString> value = attributeValue();
        // Empty values and repeated names, case folded, refuse the input, so "<p Style=a style=b>"
        // fails.
        if (!value || value->isEmpty() || seen.contains(key))
            return false;
        seen.append(key);
        // style counts on any element, href only on <a> and color only on <font>; elsewhere the
        // last two fall to the refusing branch below.
        if (key == u"style") {
            css = *value;
            hasCss = true;
        } else if (key == u"href" && node.id == Element::A) {
            href = *value;
            hasHref = true;
        } else if (key == u"color" && node.id == Element::Font) {
            colour = *value;
            hasColour = true;
        } else if (key == u"id") {
            // Qt makes it an anchor's name, which drops the link from the
            // characters after the first that follows it.
            m_anchorNames = true;
        } else if (key == u"class") {
            // Qt's style sheet gives check boxes to items of these classes.
            if (node.id == Element::Li && (value->contains(QLatin1String("checked"), Qt::CaseInsensitive)))
                return false;
        } else if (node.id == Element::Meta && (key == u"name" || key == u"content")) {
            // Qt's own mark, name then content, puts it in its text edit's
            // mode; other names say nothing.
            if (key == u"name" && value->compare(QLatin1String("qrichtext"), Qt::CaseInsensitive) == 0) {
                // The text-edit mode needs name="qrichtext" before content="1" on a <meta>
                // directly in <head>; after the mark any other content refuses the input, and so
                // does a name that follows a content.
                qrichtext = true;
            } else if (key == u"content" && qrichtext) {
                if (*value != u"1" || m_nodes[size_t(node.parent)].id != Element::Head)
                    return false;
                m_textEditMode = true;
            } else if (key == u"name" && seen.contains(QStringLiteral("content"))) {
                return false;
            }
        } else if (node.id == Element::Meta && (key == u"charset" || key == u"http-equiv")) {
            // Says nothing about the text.
        } else if (node.id == Element::Style && key == u"type") {
            if (value->compare(QLatin1String("text/css"), Qt::CaseInsensitive) != 0)
                return false;
        } else if (key == u"type" || key == u"name" || key == u"href" || key == u"color" || key == u"bgcolor"
                   || key == u"src" || key == u"background") {
            // A list's kind, an anchor's name, or what the element at hand
            // should not have: Qt reads these.
            return false;
        }
        // Qt reads no other attribute in a way the mapping sees.
    }
    bool cssColour = false;
    // The style is read first; a color attribute meeting a style that mentions "color" anywhere,
    // background-color included, refuses the input.
    if (hasCss && !applyCss(css, node, style, &cssColour))
        return false;
    if (hasColour) {
        if (hasCss && css.contains(QLatin1String("color"), Qt::CaseInsensitive))
            return false;
        const std::optional<quint32> value = parseColour(colour, false);
        if (!value)
            return false;
        style->hasColour = true;
        style->colour = *value;
    }
    if (hasHref) {
        // A link's colour is the style sheet's: its own style comes first.
        style->href = href;
        m_links = true;
        // Unless the style attribute itself set a colour, the link colour replaces any colour
        // inherited from around the link.
        if (!(hasCss && cssColour)) {
            style->hasColour = true;
            style->colour = linkColour();
        }
    }
    return true;
}

// CSS properties that change how text looks (or where), not what the
// mapping reads from it; the prefixed ones Qt does not know.
bool looksOnly(const QString &property)
{
    // Properties map() does not read, so any value is taken; a property neither here nor handled
    // in applyCss refuses the input.
    static const QSet<QString> properties = {
        QStringLiteral("font-size"), QStringLiteral("font-variant"), QStringLiteral("font-variant-ligatures"),
        QStringLiteral("font-variant-caps"), QStringLiteral("font-variant-numeric"),
        QStringLiteral("font-variant-east-asian"), QStringLiteral("font-stretch"), QStringLiteral("letter-spacing"),
        QStringLiteral("word-spacing"), QStringLiteral("line-height"), QStringLiteral("text-indent"),
        QStringLiteral("text-align"), QStringLiteral("text-decoration"), QStringLiteral("text-decoration-line"),
        QStringLiteral("text-decoration-color"), QStringLiteral("text-decoration-style"),
        QStringLiteral("text-decoration-thickness"), QStringLiteral("text-transform"),
        QStringLiteral("text-underline-offset"), QStringLiteral("text-underline-position"),
        QStringLiteral("vertical-align"), QStringLiteral("background-color"), QStringLiteral("margin"),
        QStringLiteral("margin-top"), QStringLiteral("margin-bottom"), QStringLiteral("margin-left"),
        QStringLiteral("margin-right"), QStringLiteral("padding"), QStringLiteral("padding-top"),
        QStringLiteral("padding-bottom"), QStringLiteral("padding-left"), QStringLiteral("padding-right"),
        QStringLiteral("orphans"), QStringLiteral("widows"), QStringLiteral("caret-color"),
        QStringLiteral("box-sizing"), QStringLiteral("overflow-wrap"), QStringLiteral("word-break"),
        QStringLiteral("-qt-block-indent"), QStringLiteral("-qt-list-indent")};
    return properties.contains(property) || property.startsWith(QLatin1String("-webkit-"))
           || property.startsWith(QLatin1String("-moz-"));
}

// The declarations of a style attribute that change what the mapping reads
// (colour, weight, slant, white space), past those that change only looks.
bool HtmlModel::applyCss(QStringView css, Node &node, CharStyle *style, bool *setsColour)
{
    // Braces, comments and backslashes are refused outright, so escapes and nested rules never
    // need reading.
    if (css.contains(u'{') || css.contains(u'}') || css.contains(QLatin1String("/*")) || css.contains(u'\\'))
        return false;
    QList<QStringView> declarations;
    {
        QChar quote;
        qsizetype start = 0;
        // Declarations split at each ';' outside quotes, the end of the text counting as a last
        // split: "color:red;font-family:'a;b'" gives two.
        for (qsizetype i = 0; i <= css.size(); ++i) {
            if (i < css.size() && !quote.isNull()) {
                if (css[i] == quote)
                    quote = QChar();
                continue;
            }
            if (i < css.size() && (css[i] == u'"' || css[i] == u'\'')) {
                quote = css[i];
                continue;
            }
            if (i == css.size() || css[i] == u';') {
                declarations.append(css.mid(start, i - start));
                start = i + 1;
            }
        }
        if (!quote.isNull())
            return false;
    }
    QStringList properties;
    for (QStringView declaration : std::as_const(declarations)) {
        declaration = declaration.trimmed();
        if (declaration.isEmpty())
            continue;
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0)
            return false;
        const QString property = declaration.left(colon).trimmed().toString().toLower();
        QStringView value = declaration.mid(colon + 1).trimmed();
        // Browsers mark some declarations important; with one declaration of
        // each property and no style sheet that changes nothing.
        if (value.endsWith(QLatin1String("!important"), Qt::CaseInsensitive))
            value = value.chopped(10).trimmed();
        // Once "!important" is cut, any other '!' or a property given twice refuses the input.
        if (value.isEmpty() || value.contains(u'!') || properties.contains(property))
            return false;
        properties.append(property);
        const bool quoted = value.contains(u'"') || value.contains(u'\'');
        if (property == u"color") {
            const std::optional<quint32> colour = parseColour(value, true);
            if (!colour)
                return false;
            style->hasColour = true;
            style->colour = *colour;
            *setsColour = true;
        } else if (property == u"font-weight") {
            // Weights: "bold" 700, "normal" 400, or three digits from 100 to 900 in steps of 100;
            // "bolder" or "550" refuse the input.
            if (value.compare(QLatin1String("bold"), Qt::CaseInsensitive) == 0) {
                style->weight = 700;
            } else if (value.compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0) {
                style->weight = 400;
            } else {
                bool ok = false;
                const int weight = value.toInt(&ok);
                if (!ok || value.size() != 3 || weight < 100 || weight > 900 || weight % 100 != 0)
                    return false;
                style->weight = weight;
            }
        } else if (property == u"font-style") {
            if (value.compare(QLatin1String("italic"), Qt::CaseInsensitive) == 0
                || value.compare(QLatin1String("oblique"), Qt::CaseInsensitive) == 0)
                style->italic = true;
            else if (value.compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0)
                style->italic = false;
            else
                return false;
        } else if (property == u"white-space") {
            if (value.compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0)
                node.spaces = Spaces::Normal;
            else if (value.compare(QLatin1String("pre"), Qt::CaseInsensitive) == 0)
                node.spaces = Spaces::Pre;
            else if (value.compare(QLatin1String("pre-wrap"), Qt::CaseInsensitive) == 0)
                node.spaces = Spaces::PreWrap;
            else
                return false;
        } else if (property == u"-qt-paragraph-type") {
            // Only the value "empty" is taken; import() then treats the paragraph as the mark of
            // an empty line.
            if (value.compare(QLatin1String("empty"), Qt::CaseInsensitive) != 0)
                return false;
            node.emptyParagraph = true;
        } else if (property == u"list-style-type" && (node.id == Element::Ul || node.id == Element::Ol)) {
            // Any of the bullet styles gives a bullet list and any of the numbering styles a
            // numbered one; other values, such as none, refuse the input.
            static const QStringList bullets = {QStringLiteral("disc"), QStringLiteral("circle"),
                                                QStringLiteral("square")};
            static const QStringList numbers = {QStringLiteral("decimal"), QStringLiteral("lower-alpha"),
                                                QStringLiteral("upper-alpha"), QStringLiteral("lower-roman"),
                                                QStringLiteral("upper-roman")};
            const QString kind = value.toString().toLower();
            if (bullets.contains(kind))
                node.listStyle = TextFormat::ListKind::Bullet;
            else if (numbers.contains(kind))
                node.listStyle = TextFormat::ListKind::Numbered;
            else
                return false;
        } else if (property == u"background" || property.startsWith(QLatin1String("border"))) {
            // Looks only, unless it names an image to load.
            if (value.contains(QLatin1String("url"), Qt::CaseInsensitive) || quoted)
                return false;
        } else if (property == u"display") {
            // As the element is anyway.
            if (value.compare(node.block ? QLatin1String("block") : QLatin1String("inline"), Qt::CaseInsensitive) != 0)
                return false;
        } else if (property == u"float") {
            // Only "none" is taken for float; any other value refuses the input.
            if (value.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
                return false;
        } else if (property == u"font-family") {
            // Looks only.
        } else if (quoted) {
            return false;
        } else if (!looksOnly(property)) {
            return false;
        }
    }
    return true;
}

// The colour Qt gives links, from the palette it reads HTML with.
quint32 HtmlModel::linkColour()
{
    // Measured once by reading a sample link, then cached for the model's life.
    if (!m_linkColour) {
        InertDocument probe;
        probe.setHtml(QStringLiteral("<a href=\"x\">x</a>"));
        const QTextCharFormat format = probe.begin().begin().fragment().charFormat();
        m_linkColour = TextFormat::colour(format);
    }
    return *m_linkColour;
}

// A reference after '&', as Qt's parser reads it: up to 8 characters and a
// ';' (or the end of the text), else the '&' stands for itself.
bool HtmlModel::entity(QString *out)
{
    const qsizetype n = m_src.size();
    const qsizetype start = m_pos;
    qsizetype end = start;
    bool ended = false;
    bool error = false;
    while (end < n) {
        const QChar c = m_src[end];
        // The name runs to ';', at most nine characters; white space, or a tenth character, means
        // no reference, so in "AT&T rules" the '&' stays text.
        if (c.isSpace() || end - start >= 9) {
            error = true;
            break;
        }
        if (c == u';') {
            ended = true;
            break;
        }
        ++end;
    }
    if (error || end == start) {
        *out += u'&';
        // When the '&' stands for itself nothing after it is consumed, and parse() reads what
        // follows as text.
        return true;
    }
    const QString name = QStringView(m_src).mid(start, end - start).toString();
    std::optional<QString> resolved;
    if (name.startsWith(u'#')) {
        QStringView digits = QStringView(name).mid(1);
        int base = 10;
        // Both decimal "&#NNN;" and hex "&#xHH;" forms are read; "&#;" and "&#x;" keep the '&' as
        // text.
        if (!digits.isEmpty() && (digits[0] == u'x' || digits[0] == u'X')) {
            digits = digits.mid(1);
            base = 16;
        }
        if (digits.isEmpty()) {
            *out += u'&';
            return true;
        }
        // A numeric reference with a stray character, like "&#12a;", refuses the input.
        for (QChar c : digits)
            if (!(base == 16 ? isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0) : (c >= u'0' && c <= u'9')))
                return false;
        const uint code = digits.toUInt(nullptr, base);
        static const char16_t windows1252[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        char32_t c = code;
        // Code points 0x80 to 0x9F are looked up in the table instead of being taken as they are.
        if (code >= 0x80 && code < 0xA0)
            c = windows1252[code - 0x80];
        // Zero, code points past Unicode, lone surrogates and Qt's frame marks refuse the input.
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFDD0 || c == 0xFDD1)
            return false;
        resolved = QString::fromUcs4(&c, 1);
    } else {
        resolved = namedEntity(name);
        // Once the cache holds more than 64 names, a name not in it refuses the input instead of
        // being probed.
        if (!resolved && m_entities.size() > 64)
            return false;
    }
    if (resolved && !resolved->isEmpty()) {
        *out += *resolved;
        // The ';' is consumed when present; a reference cut off by the end of the input ends
        // there.
        m_pos = ended ? end + 1 : end;
        return true;
    }
    // A name with no character leaves the '&' as text, its name to be read as text too.
    if (resolved && resolved->isEmpty()) {
        *out += u'&';
        return true;
    }
    return false;
}

// A named reference, looked up in Qt's own table by reading it: the
// character, empty when Qt has no such name, nothing when it cannot tell.
std::optional<QString> HtmlModel::namedEntity(const QString &name)
{
    static const QHash<QString, QString> common = {
        {QStringLiteral("amp"), QStringLiteral("&")},       {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("nbsp"), QString(QChar::Nbsp)},     {QStringLiteral("apos"), QStringLiteral("'")},
    };
    if (const auto it = common.constFind(name); it != common.constEnd())
        return *it;
    // A name with anything but ASCII letters and digits counts as unknown without probing.
    for (QChar c : name)
        if (!isAsciiLetterOrDigit(c))
            return QString();
    if (const auto it = m_entities.constFind(name); it != m_entities.constEnd())
        return *it;
    if (m_entities.size() > 64)
        return std::nullopt;
    InertDocument probe;
    // Reading "x&NAME;x" in a <pre>: one character between the x's is the value, unchanged text
    // means an unknown name, and anything else, such as two characters, is refused as unclear.
    probe.setHtml(QLatin1String("<pre>x&") + name + QLatin1String(";x</pre>"));
    const QString text = probe.toPlainText();
    QString value;
    if (text.size() == 3 && text.front() == u'x' && text.back() == u'x')
        value = text.mid(1, 1);
    else if (text != QLatin1String("x&") + name + QLatin1String(";x"))
        return std::nullopt;
    m_entities.insert(name, value);
    return value;
}

// ---- the import ----

bool HtmlModel::closeNodes(int index)
{
    // Walks from the node before `index` up through its ancestors until the depth of `index`'s
    // parent, handling each element closed on the way; true when a block was among them.
    int closed = index - 1;
    const int endDepth = m_nodes[size_t(index)].depth - 1;
    int depth = m_nodes[size_t(closed)].depth;
    bool blockClosed = false;
    while (depth > endDepth) {
        const Node &node = m_nodes[size_t(closed)];
        switch (node.id) {
        case Element::Ol:
        case Element::Ul:
            // Ending a list drops its kind and counts as a block end.
            if (!m_lists.empty()) {
                m_lists.pop_back();
                blockClosed = true;
            }
            break;
        case Element::Br:
            // After a <br>, white space at the start of the next text is removed.
            m_compress = Compress::Remove;
            break;
        case Element::Div: {
            const QtBlock &current = m_blocks.back();
            const bool empty = current.textStart == current.textEnd;
            // Leaving a <div> ends a block only when it had children and the text so far does not
            // end in a line separator, and not while everything so far is one empty block.
            if (m_blocks.size() > 1 || !empty) {
                const QChar before = empty ? QChar::ParagraphSeparator : m_blockText.back();
                if (node.children > 0 && before != QChar::LineSeparator)
                    blockClosed = true;
            }
            break;
        }
        case Element::H1:
        case Element::H2:
        case Element::H3:
        case Element::H4:
        case Element::H5:
        case Element::H6:
            // The level is reset so text after the heading is no longer bold as heading text.
            m_headingLevel = 0;
            blockClosed = true;
            break;
        default:
            if (node.block)
                blockClosed = true;
            break;
        }
        closed = node.parent;
        --depth;
    }
    return blockClosed;
}

void HtmlModel::appendBlock(const QtBlock &format)
{
    // The new block starts empty at the current ends of m_blockText and m_runs, taking list,
    // heading and pre flags from `format`.
    QtBlock block;
    block.textStart = block.textEnd = m_blockText.size();
    block.runsStart = block.runsEnd = m_runs.size();
    block.list = format.list;
    block.heading = format.heading;
    block.nonBreakable = format.nonBreakable;
    m_blocks.push_back(std::move(block)); // `format` may be the last block: read before
}

bool HtmlModel::appendText(const Node &node, Spaces spaces)
{
    // Text under pre or pre-wrap keeps its first space, whatever state earlier text left.
    if (spaces == Spaces::Pre || spaces == Spaces::PreWrap)
        m_compress = Compress::Preserve;
    const QStringView text = textOf(node);
    if (text.isEmpty())
        return true;
    bool appended = false;
    QtBlock *block = &m_blocks.back();
    qsizetype from = m_blockText.size();
    // Turns the stretch added since `from` into a run: merged with the block's last run when the
    // style is the same, else a new run.
    const auto endRun = [&] {
        if (m_blockText.size() == from)
            return;
        block->textEnd = m_blockText.size();
        if (block->runsEnd > block->runsStart && m_runs.back().second == node.style)
            m_runs.back().first = m_blockText.size();
        else
            m_runs.emplace_back(m_blockText.size(), node.style);
        block->runsEnd = m_runs.size();
        appended = true;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar ch = text[i];
        // No-break spaces and paragraph separators are never folded; a paragraph separator always
        // starts a new block below.
        if (ch.isSpace() && ch != QChar::Nbsp && ch != QChar::ParagraphSeparator) {
            // In Collapse one space is let through and the state becomes Remove; in Remove every
            // space is skipped.
            if (m_compress == Compress::Collapse)
                m_compress = Compress::Remove;
            else if (m_compress == Compress::Remove)
                continue;
            // Pre keeps every space but CR; the text-edit mode also drops LF, so its line ends do
            // not split blocks.
            if (spaces == Spaces::Pre || m_textEditMode) {
                if (ch == u'\r' || (ch == u'\n' && m_textEditMode))
                    continue;
            } else if (spaces != Spaces::PreWrap) {
                // In Normal mode a kept space becomes ' ' and the ones after it are removed: "a
                // \n\t b" gives "a b".
                m_compress = Compress::Remove;
                ch = u' ';
            } else if (ch == u'\r') {
                return false; // Qt's cursor would start a block for it
            }
        } else {
            m_compress = Compress::Preserve;
            if (ch != QChar::ParagraphSeparator) {
                // A stretch without white space goes in at once.
                qsizetype j = i + 1;
                while (j < n && !text[j].isSpace())
                    ++j;
                m_blockText += text.mid(i, j - i);
                i = j - 1;
                continue;
            }
        }
        // A line end kept by Pre or pre-wrap, or a paragraph separator, closes the run and starts
        // a block with the same format.
        if (ch == u'\n' || ch == QChar::ParagraphSeparator) {
            endRun();
            appendBlock(*block);
            block = &m_blocks.back();
            from = m_blockText.size();
            if (spaces != Spaces::Pre && spaces != Spaces::PreWrap)
                m_compress = Compress::Remove;
            appended = true;
        } else {
            m_blockText += ch;
        }
    }
    endRun();
    // Any text or block added leaves no free block, so the next block element gets a new one.
    if (appended)
        m_hasBlock = false;
    return true;
}

bool HtmlModel::import()
{
    // Starts with one empty block that the first block element can take over.
    appendBlock({});
    m_hasBlock = true;
    m_compress = Compress::Remove;
    m_blockTagClosed = false;
    for (int index = 0; index < int(m_nodes.size()); ++index) {
        const Node &node = m_nodes[size_t(index)];
        const Spaces spaces = m_textEditMode ? Spaces::PreWrap : node.spaces;
        // A node whose parent is not the node before it means elements closed in between.
        if (index > 0 && node.parent != index - 1) {
            m_blockTagClosed = closeNodes(index);
            // After a block closed, an inline element finds no free block; text nodes are left
            // alone here, and an unused empty block has its format reset so it does not keep the
            // closed one's.
            if (m_blockTagClosed && !node.block && node.id != Element::Anonymous) {
                m_hasBlock = false;
            } else if (m_blockTagClosed && m_hasBlock) {
                // The empty block takes the next one's format, afresh.
                QtBlock &block = m_blocks.back();
                block.list = TextFormat::ListKind::None;
                block.heading = false;
                block.nonBreakable = false;
            }
        }
        // A hidden node still has its closes handled above, but gives no text and no block.
        if (node.hidden)
            continue;
        switch (node.id) {
        case Element::Body:
            m_compress = Compress::Remove;
            break;
        case Element::Ol:
        case Element::Ul:
            if (node.listStyle != TextFormat::ListKind::None)
                m_lists.push_back(node.listStyle);
            else
                m_lists.push_back(node.id == Element::Ul ? TextFormat::ListKind::Bullet : TextFormat::ListKind::Numbered);
            m_compress = Compress::Remove;
            // Text right inside a list, before its items, Qt reads its own way.
            if (!textOf(node).toString().simplified().isEmpty())
                return false;
            // A list makes no block itself; its items do.
            continue;
        case Element::H1:
        case Element::H2:
        case Element::H3:
        case Element::H4:
        case Element::H5:
        case Element::H6:
            // H1 gives 1 and H6 gives 6, by the order of the enum.
            m_headingLevel = int(node.id) - int(Element::H1) + 1;
            break;
        default:
            break;
        }
        // Text after a closed block, with no free block, starts a new one unless it is only white
        // space; a line separator from <br> counts as text.
        if (m_blockTagClosed && !m_hasBlock && !node.block && node.textSize > 0) {
            bool onlySpace = true;
            for (QChar c : textOf(node))
                if (!c.isSpace() || c == QChar::LineSeparator) {
                    onlySpace = false;
                    break;
                }
            if (!onlySpace) {
                appendBlock({});
                if (spaces != Spaces::Pre && spaces != Spaces::PreWrap)
                    m_compress = Compress::Remove;
                m_hasBlock = true;
            }
        }
        if (node.block) {
            // A block element takes the free block's format if there is one, then adds the heading
            // and pre flags.
            QtBlock format;
            if (m_hasBlock)
                format = m_blocks.back();
            if (m_headingLevel)
                format.heading = true;
            if (spaces == Spaces::Pre)
                format.nonBreakable = true;
            // Nothing read yet and still in the first block.
            const bool atStart = m_blocks.size() == 1 && m_blocks.back().textStart == m_blocks.back().textEnd;
            // A free block is taken over, not a new one made, except by an empty-paragraph mark,
            // which gets its own block unless right after <body> or as the first node with nothing
            // read yet.
            if ((m_hasBlock && (!node.emptyParagraph || m_forceBlockMerging))
                || (index == 1 && atStart && node.emptyParagraph)) {
                QtBlock &block = m_blocks.back();
                block.list = format.list;
                block.heading = format.heading;
                block.nonBreakable = format.nonBreakable;
            } else {
                appendBlock(format);
                if (spaces != Spaces::Pre && spaces != Spaces::PreWrap)
                    m_compress = Compress::Remove;
            }
            // An item takes the innermost list's kind; an <li> outside any list gets none.
            if (node.id == Element::Li && !m_lists.empty())
                m_blocks.back().list = m_lists.back();
            // Set by <body> and cleared by the next block element.
            m_forceBlockMerging = node.id == Element::Body;
            if (node.emptyParagraph) {
                // Its line break is Qt's own, not the text's.
                m_hasBlock = false;
                // The next `children` nodes are skipped, so their text is not imported.
                index += node.children;
                continue;
            }
            m_hasBlock = true;
            m_blockTagClosed = false;
        }
        if (!appendText(node, spaces))
            return false;
    }
    return true;
}

// ---- the mapping, as for Qt's document ----

QStringView HtmlModel::textOf(const QtBlock &block) const
{
    return QStringView(m_blockText).mid(block.textStart, block.textEnd - block.textStart);
}

HtmlModel::BlockShape HtmlModel::shapeOf(const QtBlock &block) const
{
    const QStringView blockText = textOf(block);
    BlockShape shape;
    // Marks set `marks`; object replacement characters never count as content, and white space
    // counts only before the first mark: a block of a quote-close mark and a space is skipped, a
    // block of one space is not.
    bool marks = false, empty = true;
    for (const QChar c : blockText) {
        if (HtmlReader::isMarker(c))
            marks = true;
        else if (c != QChar::ObjectReplacementCharacter && !(marks && c.isSpace()))
            empty = false;
    }
    // Marks alone: no paragraph of its own.
    shape.skipped = !blockText.isEmpty() && empty;
    while (shape.leading < blockText.size() && HtmlReader::isMarker(blockText[shape.leading]))
        ++shape.leading;
    // White space after the leading marks goes too, except in pre blocks, where it is kept.
    if (shape.leading > 0 && !block.nonBreakable)
        while (shape.leading < blockText.size() && blockText[shape.leading].isSpace())
            ++shape.leading;
    // A trailing line separator, as a closing <br> leaves, is dropped rather than turned into an
    // empty paragraph.
    shape.dropAt = blockText.endsWith(QChar::LineSeparator) ? blockText.size() - 1 : -1;
    return shape;
}

qsizetype HtmlModel::breaks() const
{
    qsizetype breaks = 0;
    bool first = true;
    // Counts as map() does: one break between kept blocks and one for each line separator past the
    // leading marks, except the dropped last one.
    for (const QtBlock &block : m_blocks) {
        const BlockShape shape = shapeOf(block);
        if (shape.skipped)
            continue;
        if (!first)
            ++breaks;
        first = false;
        if (block.runsEnd == block.runsStart)
            continue;
        const QStringView blockText = textOf(block);
        // Only text covered by runs is counted, as map() reads only runs.
        const qsizetype end = m_runs[block.runsEnd - 1].first - block.textStart;
        for (qsizetype i = shape.leading; i < end; ++i)
            if (blockText[i] == QChar::LineSeparator && i != shape.dropAt)
                ++breaks;
    }
    return breaks;
}

void HtmlModel::map(const QStringList &authors, quint32 titleColour, DocumentBuilder *builder) const
{
    bool first = true;
    // Marks carries quote, pre and code state across blocks; the n-th quote-open mark takes the
    // n-th author.
    HtmlReader::Marks opened(authors);
    for (const QtBlock &block : m_blocks) {
        if (builder->full())
            break;
        const QStringView blockText = textOf(block);
        const BlockShape shape = shapeOf(block);
        // A skipped block still has its marks applied, so the state stays in step.
        if (shape.skipped) {
            for (const QChar c : blockText)
                opened.take(c);
            continue;
        }
        const qsizetype leading = shape.leading;
        for (qsizetype i = 0; i < leading && HtmlReader::isMarker(blockText[i]); ++i)
            opened.take(blockText[i]);
        // Blocks are joined by breaks of the default style.
        if (!first)
            builder->paragraph({});
        builder->setBlock(opened.paragraph(block.list));
        const qsizetype dropAt = shape.dropAt;
        qsizetype runStart = 0;
        for (size_t r = block.runsStart; r < block.runsEnd; ++r) {
            const qsizetype runEnd = m_runs[r].first - block.textStart;
            const int styleIndex = m_runs[r].second;
            const CharStyle &format = m_styles[size_t(styleIndex)];
            // Only a colour equal to the title colour is kept; every other colour is dropped.
            const bool title = format.hasColour && format.colour == titleColour;
            const QString link = format.anchor ? format.href : QString();
            // The block's leading marks were taken already, so a run starting among them is read
            // from after them.
            const qsizetype from = std::max(runStart, leading);
            qsizetype start = from;
            // Each piece ends at a mark, at a line separator other than the dropped one, or at the
            // run's end, which i == runEnd stands for.
            for (qsizetype i = from; i <= runEnd; ++i) {
                const bool end = i == runEnd;
                const bool lineBreak = !end && blockText[i] == QChar::LineSeparator && i != dropAt;
                if (!end && !HtmlReader::isMarker(blockText[i]) && !lineBreak)
                    continue;
                const QStringView piece = blockText.mid(start, i - start);
                // Bold comes from a heading, the title colour or a weight of 600 or more; code
                // from the marks, so inline code starts with the piece after its mark.
                const DocumentBuilder::Style style{block.heading || title || format.weight >= 600, format.italic,
                                                   title ? titleColour : 0, opened.inCode(), link};
                const bool plain = std::none_of(piece.begin(), piece.end(), [](QChar c) {
                    return c == QChar::ObjectReplacementCharacter || c == QChar::Nbsp;
                });
                // A copy is made only when a character must go or change: the dropped separator
                // and object replacement characters are removed, no-break spaces become plain
                // ones.
                if ((dropAt >= start && dropAt < i) || !plain) {
                    QString run = piece.toString();
                    if (dropAt >= start && dropAt < i)
                        run.remove(dropAt - start, 1);
                    run.remove(QChar::ObjectReplacementCharacter);
                    run.replace(QChar::Nbsp, QLatin1Char(' '));
                    builder->text(run, style);
                } else {
                    builder->text(piece, style);
                }
                if (!end && HtmlReader::isMarker(blockText[i])) {
                    opened.take(blockText[i]);
                } else if (!end) {
                    // A line break starts a new paragraph in the run's style and computes its kind
                    // again, taking in marks met earlier in the line.
                    builder->paragraph(style);
                    builder->setBlock(opened.paragraph(block.list));
                }
                start = i + 1;
            }
            runStart = runEnd;
        }
        first = false;
    }
}

} // namespace

void HtmlReader::Marks::take(QChar mark)
{
    switch (mark.unicode()) {
    case QuoteOpens:
        // Authors are used in order, one per quote opened; quotes beyond the list get an empty
        // author.
        m_quotes.push_back(m_nextAuthor < m_authors.size() ? m_authors[m_nextAuthor] : QString());
        ++m_nextAuthor;
        break;
    case QuoteCloses:
        if (!m_quotes.empty())
            m_quotes.pop_back();
        break;
    case PreOpens:
        ++m_pres;
        break;
    case PreCloses:
        // Closers beyond the openers leave the counts at zero.
        m_pres = std::max(0, m_pres - 1);
        break;
    case CodeOpens:
        ++m_codes;
        break;
    case CodeCloses:
        m_codes = std::max(0, m_codes - 1);
        break;
    }
}

TextFormat::Paragraph HtmlReader::Marks::paragraph(TextFormat::ListKind list) const
{
    TextFormat::Paragraph kind;
    kind.list = list;
    // Nesting is capped at 32; the innermost quote's author names the paragraph.
    kind.quote = int(std::min<size_t>(m_quotes.size(), 32));
    if (!m_quotes.empty())
        kind.author = m_quotes.back();
    kind.code = m_pres > 0;
    return kind;
}

QString HtmlReader::prepare(QString html, QStringList *authors)
{
    return prepareHtml(std::move(html), authors);
}

bool HtmlReader::read(const QString &prepared, const QStringList &authors, quint32 titleColour,
                      DocumentBuilder *builder)
{
    // Qt reads only what lies between these comments when they are there
    // (a clipboard's HTML on Windows), its own old mark kept in front.
    QString fragment;
    // Without "<!--StartFragment-->" the whole prepared text is read.
    const qsizetype start = prepared.indexOf(QLatin1String("<!--StartFragment-->"));
    if (start >= 0) {
        static const QLatin1String qt3Header("<meta name=\"qrichtext\" content=\"1\" />");
        const qsizetype end = prepared.indexOf(QLatin1String("<!--EndFragment-->"));
        // Without an EndFragment after the start, the fragment runs to the end of the text.
        fragment = start < end ? prepared.mid(start, end - start) : prepared.mid(start);
        // The qrichtext mark is put in front when the text holds it anywhere, as the fragment may
        // have cut it off.
        if (prepared.contains(qt3Header))
            fragment.prepend(qt3Header);
    }
    HtmlModel model(start >= 0 ? fragment : prepared);
    // The model references `fragment` or `prepared`, both alive until read() returns.
    if (!model.parse() || !model.import())
        return false;
    // The break count reaches the builder before any text, so a post over the limit is refused
    // before it is built.
    builder->expectBreaks(model.breaks());
    model.map(authors, titleColour, builder);
    return true;
}
