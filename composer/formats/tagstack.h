#pragma once

#include "markupwriter.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// The inline tags of a nesting markup (BBCode, HTML), kept well nested: a tag
// that must close takes the tags opened after it along, and those open again.
// Tags that open together open in the order link, bold, title, italic, code:
// a link outside its formatting, code inside everything (its contents are
// never markup).
class TagStack
{
public:
    enum Tag { Link, Bold, Title, Italic, Code };

    // Opening and closing pieces of bold, title and italic, in that order.
    using Pieces = std::array<QString, 3>;
    TagStack(const Pieces &opening, const Pieces &closing);

    // A link's opening and closing pieces, made from its address; without
    // them links are not written. A style's link counts only outside code.
    using LinkPiece = std::function<QString(const QString &)>;
    void setLinkPieces(LinkPiece opening, LinkPiece closing);
    // Without code pieces, code is not a tag of this stack.
    void setCodePieces(const QString &opening, const QString &closing);

    // Closes and opens so that exactly the style's tags are open.
    void apply(const MarkupWriter::Style &style, QString *out);
    void closeAll(QString *out);

private:
    void close(QString *out);

    std::array<QString, 5> m_opening;
    std::array<QString, 5> m_closing;
    LinkPiece m_linkOpening;
    LinkPiece m_linkClosing;
    Tag m_open[5];
    int m_depth = 0;
    QString m_link; // the open link's address
};

// Helpers the tag writers share.
namespace TagMarkup {

// The address with what would break a tag's attribute or hide in it
// percent-encoded as UTF-8: white space, control and format characters
// (U+202E could disguise it), `"`, `<`, `>`, and the characters of `also`.
// Everything else, "%" included, stays: an address that is already encoded
// stays as it is.
QString encodedAddress(QStringView address, QStringView also = {});

// Appends `text` with &, < and > as entities.
void appendEscaped(QStringView text, QString *out);

// Quotes nest no deeper in markup: a deeper level reads as this one (boards
// cut nesting far sooner; this only bounds the work of a hostile file).
inline constexpr int MaxQuoteDepth = 64;

// How many of the open quotes (their authors, outermost first) stay open for
// a paragraph quoted `depth` deep by `author`: the innermost level is the
// author's. `depth` is at most MaxQuoteDepth.
qsizetype keptQuotes(const QStringList &open, int depth, const QString &author);

// The block a paragraph's line stands in, inside its quotes. A list item
// marked as code is an item: its code is written inline.
enum class Inner { None, Bullets, Numbers, Code };
inline Inner innerOf(const MarkupWriter::Block &block)
{
    return block.list == TextFormat::ListKind::Bullet     ? Inner::Bullets
           : block.list == TextFormat::ListKind::Numbered ? Inner::Numbers
           : block.code                                   ? Inner::Code
                                                          : Inner::None;
}

} // namespace TagMarkup
