#include "previewwindow.h"

#include "inertdocument.h"
#include "textformat.h"

#include <QPalette>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

class InertBrowser : public QTextBrowser
{
public:
    explicit InertBrowser(QWidget *parent)
        : QTextBrowser(parent)
    {
        setDocument(new InertDocument(this));
    }
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

// The formatting in force, written around each stretch of text on its own.
struct Formatting {
    bool bold = false;
    bool italic = false;
    QString colour; // six hex digits, or empty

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
    QPalette page = m_browser->palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, Qt::black);
    m_browser->setPalette(page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    resize(480, 360);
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
    setWindowTitle(QStringLiteral("Preview - %1 characters").arg(markup.size()));
}

QString PreviewWindow::nestedHtml(const QString &markup, MarkupFormat format)
{
    const bool bbcode = format == MarkupFormat::BBCode;
    // The tags each markup's writer uses; anything else is text (and, in the
    // original tags, HTML of the user's own that the forum renders).
    static const QRegularExpression originalTag(
        QStringLiteral("<(/?)(b|i|font|ul|li|br)\\b([^>]*)>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bbcodeTag(QStringLiteral("\\[(/?)(b|i|color|list|\\*)(=[^\\]]*)?\\]|\\r?\\n"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression colourDigits(QStringLiteral("#?([0-9a-f]{6})"),
                                                 QRegularExpression::CaseInsensitiveOption);

    QString out;
    Formatting formatting;
    QStringList colours; // FONT and [color] nest
    bool inList = false, inItem = false, itemHasText = false;
    int pendingBreaks = 0;
    bool skipBreak = false;
    bool lineHasText = false, lastLineHadText = false;
    const auto text = [&](QStringView whole) {
        // The original tags' line ends only lay the markup out; a post's own
        // text never holds one.
        QString piece = whole.toString();
        if (!bbcode)
            piece.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (piece.isEmpty())
            return;
        for (; pendingBreaks > 0; --pendingBreaks)
            out += QLatin1String("<br>");
        skipBreak = false;
        lineHasText = true;
        itemHasText = true;
        out += formatting.wrap(bbcode ? piece.toHtmlEscaped() : piece);
    };
    // A BBCode line end next to a list tag only lays the list out, unless it
    // ends an empty line.
    const auto structure = [&] {
        if (pendingBreaks > 0 && lastLineHadText)
            --pendingBreaks;
        for (; pendingBreaks > 0; --pendingBreaks)
            out += QLatin1String("<br>");
        skipBreak = true;
    };

    // An empty item shows as one: Qt drops an <li> with nothing in it.
    const auto closeItem = [&] {
        if (inItem)
            out += QLatin1String(itemHasText ? "</li>" : "<br></li>");
        inItem = false;
    };

    const QRegularExpression &tag = bbcode ? bbcodeTag : originalTag;
    qsizetype at = 0;
    for (auto it = tag.globalMatch(markup); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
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
        if (name == u"b") {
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
            formatting.colour = colours.isEmpty() ? QString() : colours.constLast();
        } else if (name == u"br") {
            text(QString());
            out += QLatin1String("<br>");
        } else if (name == u"ul" || name == u"list") {
            if (bbcode)
                structure();
            closeItem();
            if (!closing && !inList)
                out += QLatin1String("<ul>");
            else if (closing && inList)
                out += QLatin1String("</ul>");
            inList = !closing;
        } else { // li, *
            if (bbcode)
                structure();
            closeItem();
            if (!closing) {
                if (!inList) {
                    out += QLatin1String("<ul>");
                    inList = true;
                }
                out += QLatin1String("<li>");
                inItem = true;
                itemHasText = false;
            }
        }
    }
    text(QStringView(markup).mid(at));
    for (; pendingBreaks > 0; --pendingBreaks)
        out += QLatin1String("<br>");
    closeItem();
    if (inList)
        out += QLatin1String("</ul>");
    return out;
}
