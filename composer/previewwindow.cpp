/*
 * Shows a tool window that renders the post's markup without loading anything: the browser has an
 * InertDocument and a loadResource that returns nothing, and its links are not followed. setMarkup
 * chooses a wrap mode, hands Markdown and HTML to Qt directly, and converts every other format
 * through nestedHtml. nestedHtml scans the markup once for the tags its writer uses and copies the
 * text between them. As it goes it rebuilds simple HTML, tracking bold, italic and a colour stack
 * in Formatting, along with list and item state, an open link and held-back line breaks.
 */
#include "previewwindow.h"

#include "inertdocument.h"
#include "textformat.h"

#include <QPalette>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

#include <optional>

namespace {

class InertBrowser : public QTextBrowser
{
public:
    explicit InertBrowser(QWidget *parent)
        : QTextBrowser(parent)
    {
        setDocument(new InertDocument(this));
    }
    // An empty variant for every resource means no image or stylesheet is ever fetched.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

// The formatting in force, written around each stretch of text on its own.
struct Formatting {
    bool bold = false;
    bool italic = false;
    QString colour; // six hex digits, or empty

    // Applied to each stretch separately rather than nested across tags, so tags that overlap in
    // the markup still give well-formed HTML; the colour sits innermost and bold outermost.
    QString wrap(const QString &text) const
    {
        QString out = text;
        if (!colour.isEmpty())
            out = QLatin1String("<font color=\"#") + colour + QLatin1String("\">") + out + QLatin1String("</font>");
        if (italic)
            out = QLatin1String("<i>") + out + QLatin1String("</i>");
        if (bold)
            out = QLatin1String("<b>") + out + QLatin1String("</b>");
        return out;
    }
};

} // namespace

PreviewWindow::PreviewWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_browser(new InertBrowser(this))
{
    setObjectName(QStringLiteral("frmPreview"));
    // Writing goes on in the editor while the preview follows it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_browser->setObjectName(QStringLiteral("rtbPreview"));
    m_browser->setAccessibleName(QStringLiteral("Preview"));
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    // The page stays white with black text whatever the application's palette.
    QPalette page = m_browser->palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, Qt::black);
    m_browser->setPalette(page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The window context means Escape closes the preview only while this window is active.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    resize(480, 360);
    // Also sets the first title, with 0 characters.
    setMarkup(QString());
}

void PreviewWindow::setMarkup(const QString &markup, MarkupFormat format)
{
    // Decided before the layout: a very long word lays out in quadratic time
    // unless it may wrap anywhere.
    m_browser->setWordWrapMode(TextFormat::hasLongWord(markup) ? QTextOption::WrapAnywhere
                                                               : QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (format == MarkupFormat::Markdown)
        m_browser->document()->setMarkdown(markup, QTextDocument::MarkdownDialectCommonMark);
    else if (format == MarkupFormat::Html)
        m_browser->setHtml(markup);
    else
        m_browser->setHtml(nestedHtml(markup, format));
    // The count is in UTF-16 units of the markup, tags included.
    setWindowTitle(QStringLiteral("Preview - %1 characters").arg(markup.size()));
}

namespace {

// The address of a link as the markup gives it, or empty when it is not one
// a forum would make a link of (nothing else is ever shown as a link).
QString safeAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    return TextFormat::isSafeLink(trimmed) ? trimmed : QString();
}

QString hrefOf(const QString &attributes)
{
    // Double-quoted, single-quoted or bare; only one of the three groups can match, so joining
    // them gives the value.
    static const QRegularExpression href(QStringLiteral("\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = href.match(attributes);
    if (!m.hasMatch())
        return QString();
    const QString value = m.captured(1) + m.captured(2) + m.captured(3);
    // The writers escape &, <, > and " in an attribute.
    static const QRegularExpression entity(QStringLiteral("&(amp|lt|gt|quot|apos|#[0-9]{1,7}|#x[0-9a-f]{1,6});"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString decoded;
    qsizetype at = 0;
    // For example "a&amp;b&#x41;" decodes to "a&bA"; entities outside the pattern, such as &nbsp;,
    // are left as written.
    for (auto it = entity.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch e = it.next();
        decoded += QStringView(value).mid(at, e.capturedStart() - at);
        const QString name = e.captured(1).toLower();
        char32_t c = 0;
        if (name == u"amp")
            c = '&';
        else if (name == u"lt")
            c = '<';
        else if (name == u"gt")
            c = '>';
        else if (name == u"quot")
            c = '"';
        else if (name == u"apos")
            c = '\'';
        else if (name.startsWith(u"#x"))
            c = name.mid(2).toUInt(nullptr, 16);
        else
            c = name.mid(1).toUInt();
        // A reference to zero or to a value above 0x10FFFF is dropped, with nothing put in its
        // place.
        if (c > 0 && c <= 0x10FFFF)
            decoded += QString::fromUcs4(&c, 1);
        at = e.capturedEnd();
    }
    decoded += QStringView(value).mid(at);
    return safeAddress(decoded);
}

// A BBCode quote's author: [quote="NAME"] or [quote=NAME].
QString quoteAuthor(QStringView value)
{
    // The captured group still holds the '=', which is removed here; [quote="someone"] gives
    // "someone", and an opening quote mark with no closing one keeps the rest.
    if (value.startsWith(u'='))
        value = value.mid(1);
    if (value.startsWith(u'"')) {
        value = value.mid(1);
        const qsizetype end = value.indexOf(u'"');
        if (end >= 0)
            value = value.left(end);
    }
    return value.trimmed().toString();
}

} // namespace

QString PreviewWindow::nestedHtml(const QString &markup, MarkupFormat format)
{
    const bool bbcode = format == MarkupFormat::BBCode;
    // The tags each markup's writer uses; anything else is text (and, in the
    // original tags, HTML of the user's own that the forum renders).
    static const QRegularExpression originalTag(
        QStringLiteral("<(/?)(b|i|font|ul|ol|li|br|a|blockquote|cite|code|pre)\\b([^>]*)>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bbcodeTag(
        QStringLiteral("\\[(/?)(b|i|color|list|\\*|url|email|quote|code)(=[^\\]]*)?\\]|\\r?\\n"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression colourDigits(QStringLiteral("#?([0-9a-f]{6})"),
                                                 QRegularExpression::CaseInsensitiveOption);

    QString out;
    Formatting formatting;
    // Closing a colour goes back to the one before it: in
    // [color=#ff0000][color=#0000ff]x[/color]y, the y is ff0000.
    QStringList colours; // FONT and [color] nest
    bool inList = false, inItem = false, itemHasText = false;
    QLatin1String listTag("ul");
    bool inLink = false, inPre = false;
    // Line ends seen but not yet written, held back so that a following list, quote or code-block
    // tag can drop the one that only lays the markup out.
    int pendingBreaks = 0;
    bool skipBreak = false;
    bool lineHasText = false, lastLineHadText = false;
    // HTML that stands for text of the line: the breaks before it go first.
    const auto inlineHtml = [&](const QString &html) {
        // Held-back breaks go out before any inline content, so a line's breaks always come before
        // its text.
        for (; pendingBreaks > 0; --pendingBreaks)
            out += QLatin1String("<br>");
        skipBreak = false;
        lineHasText = true;
        itemHasText = true;
        out += formatting.wrap(html);
    };
    const auto text = [&](QStringView whole) {
        // The original tags' line ends only lay the markup out (but in a
        // code block); a post's own text never holds one.
        QString piece = whole.toString();
        if (!bbcode) {
            piece.remove(QLatin1Char('\r'));
            if (!inPre)
                piece.remove(QLatin1Char('\n'));
        }
        if (piece.isEmpty())
            return;
        // BBCode text is plain and is escaped here; the other markup's text is already HTML and
        // goes through as it stands.
        inlineHtml(bbcode ? piece.toHtmlEscaped() : piece);
    };
    // A BBCode line end next to a list, quote or code block tag only lays
    // the markup out, unless it ends an empty line.
    const auto structure = [&] {
        // In "text\n[list]" the single break only ends the text's line and is dropped; in
        // "text\n\n[list]" lastLineHadText is false, so both breaks stay.
        if (pendingBreaks > 0 && lastLineHadText)
            --pendingBreaks;
        for (; pendingBreaks > 0; --pendingBreaks)
            out += QLatin1String("<br>");
        // The line end just after the tag is then swallowed by the line-end branch of the loop.
        skipBreak = true;
    };

    // An empty item shows as one: Qt drops an <li> with nothing in it.
    const auto closeItem = [&] {
        if (inItem)
            out += QLatin1String(itemHasText ? "</li>" : "<br></li>");
        inItem = false;
    };
    const auto closeLink = [&] {
        if (inLink)
            out += QLatin1String("</a>");
        inLink = false;
    };

    const QRegularExpression &tag = bbcode ? bbcodeTag : originalTag;
    qsizetype at = 0;
    // Each search resumes at `at`, which takeUntilCloser may have moved past a closer, so enclosed
    // text is never scanned for tags.
    for (QRegularExpressionMatch m = tag.match(markup); m.hasMatch(); m = tag.match(markup, at)) {
        text(QStringView(markup).mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        if (m.captured(2).isEmpty()) { // a BBCode line end
            if (skipBreak) {
                skipBreak = false;
            } else {
                ++pendingBreaks;
                lastLineHadText = lineHasText;
            }
            lineHasText = false;
            continue;
        }
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        // What stands between an opening tag and its closer, taken whole.
        const auto takeUntilCloser = [&](QStringView closer) -> std::optional<QString> {
            // The search ignores case, so [URL]x[/url] pairs; with no closer the tag is dropped
            // and the scan goes on right after it, so the rest still shows.
            const qsizetype end = markup.indexOf(closer, at, Qt::CaseInsensitive);
            if (end < 0)
                return std::nullopt;
            const QString content = markup.mid(at, end - at);
            at = end + closer.size();
            return content;
        };
        if (name == u"b") {
            // Not counted: in [b][b]x[/b]y the y is plain.
            formatting.bold = !closing;
        } else if (name == u"i") {
            formatting.italic = !closing;
        } else if (name == u"font" || name == u"color") {
            if (closing) {
                if (!colours.isEmpty())
                    colours.removeLast();
            } else {
                const QRegularExpressionMatch digits = colourDigits.match(m.captured(3));
                colours.append(digits.hasMatch() ? digits.captured(1) : QString());
            }
            // A colour that cannot be read pushes an empty entry, which shows no colour yet still
            // pairs with its closer.
            formatting.colour = colours.isEmpty() ? QString() : colours.constLast();
        } else if (name == u"br") {
            text(QString());
            out += QLatin1String("<br>");
        } else if (name == u"a") {
            // Shown as a link; the preview's links open nothing.
            closeLink();
            // A closing </a>, or an href that fails the link check, leaves the text that follows
            // unlinked.
            const QString href = closing ? QString() : hrefOf(m.captured(3));
            if (!href.isEmpty()) {
                out += QLatin1String("<a href=\"") + href.toHtmlEscaped() + QLatin1String("\">");
                inLink = true;
            }
        } else if (name == u"url" || name == u"email") {
            closeLink();
            if (closing)
                continue;
            const QString prefix = name == u"email" ? QStringLiteral("mailto:") : QString();
            if (!m.captured(3).isEmpty()) {
                // mid(1) drops the '=' of [url=...]; for [email=...] the address becomes a mailto:
                // link before the check.
                const QString href = safeAddress(prefix + m.captured(3).mid(1));
                if (!href.isEmpty()) {
                    out += QLatin1String("<a href=\"") + href.toHtmlEscaped() + QLatin1String("\">");
                    inLink = true;
                }
                // The link text that follows is ordinary text, and the closer ends the link
                // through closeLink().
                continue;
            }
            // [url]ADDRESS[/url]: the text is the address.
            const std::optional<QString> shown =
                takeUntilCloser(name == u"email" ? QStringView(u"[/email]") : QStringView(u"[/url]"));
            if (!shown)
                continue;
            const QString href = safeAddress(prefix + *shown);
            if (href.isEmpty()) {
                // A rejected address still shows, as escaped plain text.
                text(*shown);
                continue;
            }
            inlineHtml(QLatin1String("<a href=\"") + href.toHtmlEscaped() + QLatin1String("\">") + shown->toHtmlEscaped()
                       + QLatin1String("</a>"));
        } else if (name == u"blockquote" || name == u"quote") {
            if (bbcode)
                structure();
            // A link never stays open across the boundary of a quote.
            closeLink();
            if (closing) {
                // A break that only ends the quote's last line.
                if (out.endsWith(QLatin1String("<br>")))
                    out.chop(4);
                out += QLatin1String("</blockquote>");
                continue;
            }
            out += QLatin1String("<blockquote>");
            // Only BBCode carries an author inside the quote tag.
            const QString author = bbcode ? quoteAuthor(m.captured(3)) : QString();
            if (!author.isEmpty())
                out += QLatin1String("<cite>") + author.toHtmlEscaped() + QLatin1String(" wrote:</cite><br>");
        } else if (name == u"cite") {
            out += QLatin1String(closing ? "</cite>" : "<cite>");
        } else if (name == u"pre") {
            closeLink();
            out += QLatin1String(closing ? "</pre>" : "<pre>");
            // Inside pre, text() keeps the line ends of the HTML-like markup.
            inPre = !closing;
        } else if (name == u"code") {
            if (!bbcode) {
                text(QString());
                out += QLatin1String(closing ? "</code>" : "<code>");
                continue;
            }
            if (closing)
                continue;
            // BBCode's code is literal up to its closer; on lines of its own
            // it is a block.
            const std::optional<QString> content = takeUntilCloser(u"[/code]");
            if (!content)
                continue;
            QString code = *content;
            code.remove(QLatin1Char('\r'));
            // "[code]\nx\n[/code]" becomes a block showing x, while "[code]x[/code]" stays inline.
            if (code.startsWith(QLatin1Char('\n'))) {
                structure();
                code.remove(0, 1);
                if (code.endsWith(QLatin1Char('\n')))
                    code.chop(1);
                out += QLatin1String("<pre>") + code.toHtmlEscaped() + QLatin1String("</pre>");
                // The line end after [/code] only closes the block.
                skipBreak = true;
                lineHasText = false;
            } else {
                inlineHtml(QLatin1String("<code>") + code.toHtmlEscaped() + QLatin1String("</code>"));
            }
        } else if (name == u"ul" || name == u"ol" || name == u"list") {
            if (bbcode)
                structure();
            closeItem();
            // [list] with any "=..." value, such as [list=1], is ordered; [list] alone is
            // bulleted.
            const QLatin1String kind(name == u"ol" || (name == u"list" && !m.captured(3).isEmpty()) ? "ol" : "ul");
            // Lists do not nest: a second opener only closes the open item, and a closer with no
            // list open writes nothing.
            if (!closing && !inList) {
                listTag = kind;
                out += QLatin1Char('<') + listTag + QLatin1Char('>');
            } else if (closing && inList) {
                out += QLatin1String("</") + listTag + QLatin1Char('>');
            }
            inList = !closing;
        } else { // li, *
            if (bbcode)
                structure();
            closeItem();
            if (!closing) {
                // An item outside any list opens a bulleted one, which is closed at the next list
                // closer or at the end.
                if (!inList) {
                    listTag = QLatin1String("ul");
                    out += QLatin1String("<ul>");
                    inList = true;
                }
                out += QLatin1String("<li>");
                inItem = true;
                itemHasText = false;
            }
        }
    }
    // The text after the last tag, then any breaks still held back.
    text(QStringView(markup).mid(at));
    for (; pendingBreaks > 0; --pendingBreaks)
        out += QLatin1String("<br>");
    // Links, items and lists still open are closed so that the HTML stays balanced.
    closeLink();
    closeItem();
    if (inList)
        out += QLatin1String("</") + listTag + QLatin1Char('>');
    return out;
}
