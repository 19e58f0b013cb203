#pragma once

#include "documentbuilder.h"

#include <QString>
#include <QStringView>

#include <vector>

// Reads the two tag markups, the original tags and BBCode, which share their
// shape: inline tags that open and close bold, italic, a colour and a link,
// block tags for lists, quotes and code, and line ends. A tag it does not know, a closer with nothing open and
// a tag cut short stay in the text as they are written, so no character is
// lost. Nesting is counted, not matched, so mis-nested tags still close.
class TagReader
{
public:
    enum class Syntax { Original, BBCode };

    // `titleColour` is 0x00BBGGRR; a colour tag with exactly its digits gives
    // title text, bold in that colour.
    TagReader(Syntax syntax, quint32 titleColour);

    void read(QStringView markup, DocumentBuilder *builder);

    // A BBCode quote's author from what follows "quote" in its opening tag.
    static QString quoteAuthor(QStringView rest);

private:
    enum class Tag { None, Bold, Italic, Colour, List, Item, Break, Link, Quote };
    struct Parsed {
        Tag tag = Tag::None;
        bool closing = false;
        quint32 colour = 0;
        qsizetype length = 0;
        // An ordered list's numbering ('1', 'a', 'A', 'i', 'I'); 0 for bullets.
        char numbering = 0;
        // A link's address, a quote's author.
        QString value;
    };
    // Tags whose contents are text: code, or text kept as written.
    struct Literal {
        qsizetype end = 0; // after the closer; 0 for none
        qsizetype bodyStart = 0;
        qsizetype bodyEnd = 0;
        bool code = false;
        bool block = false; // <PRE>: always a code block
    };
    struct List {
        char numbering = 0;
        int next = 1;
    };

    Parsed parse(QStringView markup, qsizetype at) const;
    Parsed parseBody(QStringView body) const;
    DocumentBuilder::Style style() const;
    TextFormat::Paragraph kind() const;
    void flushText();
    void emitText(QStringView text, const DocumentBuilder::Style &style);
    void content();
    void startItem();
    void endOfLine();
    void blockEdge();
    void closeBlock(qsizetype after);
    qsizetype skipLineEnd(QStringView markup, qsizetype at) const;
    void dropLineEndBeforeCloser();
    Literal literal(QStringView markup, qsizetype at);
    qsizetype readCode(const Literal &literal);
    qsizetype bareLink(QStringView markup, qsizetype at);
    qsizetype citation(QStringView markup, qsizetype at);
    QString itemMarker();

    const Syntax m_syntax;
    const quint32 m_titleColour;
    DocumentBuilder *m_builder = nullptr;
    QStringView m_markup;
    qsizetype m_textStart = 0;
    qsizetype m_textEnd = 0;

    int m_bold = 0;
    int m_italic = 0;
    std::vector<quint32> m_colours;
    int m_lists = 0;
    std::vector<List> m_listKinds;
    // Open links, innermost last: an address, or empty for an unsafe one.
    std::vector<QString> m_links;
    // Open quotes, innermost last: each one's author.
    std::vector<QString> m_quotes;
    bool m_codeBlock = false;
    // The current paragraph is a list item (it starts with its item tag).
    bool m_itemParagraph = false;
    // The current paragraph holds something: a block tag starts a new one.
    bool m_paragraphUsed = false;
    // The BBCode tags whose contents are text, whose closer is known to be
    // missing from some point on: looking again would make the reading quadratic.
    std::vector<std::pair<QString, qsizetype>> m_noCloser;

    // A paragraph break asked for and not yet made: made by the next text,
    // break or item. `m_softBreak` is one the end of a list or of the post
    // drops (the original's closing </LI>, a line end before [/list]).
    bool m_pendingBreak = false;
    bool m_softBreak = false;
    // The pending break is the end of a quote or code block, which the
    // original's </LI> after it does not repeat.
    bool m_blockBreak = false;
    // The pending break's own format: the formatting in force at its markup.
    DocumentBuilder::Style m_breakStyle;
    // Whether the post has a paragraph with something in it or after it.
    bool m_started = false;
};
