#pragma once

#include "markupwriter.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

// CommonMark, as Discourse, GitHub and Reddit read it: **bold**, *italic*,
// ***both***; the title colour has no Markdown form, so title text is bold.
//
// Lines: a single break is a hard break: two spaces at the line's end, which
// every renderer reads, old ones too (after a space, which markdown-it would
// strip with them, a backslash); an empty line ends a paragraph, and a
// run of empty lines is one paragraph break. Lists ("- item", "1. item"),
// quotes ("> ", nested "> > ", an author as the first line "**NAME wrote:**")
// and code blocks (fenced with backticks) stand apart from what is around
// them by one empty line; empty lines next to them are gone. A list that
// follows another of its kind uses the other marker ("*" for "-", ")" for
// "."), which CommonMark reads as a new list. A code block in a list item is
// the item's content, indented to it.
//
// Inline: a link is [text](address), or <address> when the text is the
// address; inline code is a backtick span longer than any run inside it.
// Emphasis goes inside a link's brackets and around a code span.
//
// Emphasis: every formatted stretch is closed where it ends ("**a** *b*",
// "**a*****b***"), so no delimiter has to outlive a change of style. Its
// delimiters never touch white space inside it (the spaces move out). Where a
// delimiter run cannot open or close against a letter (punctuation or a
// symbol at the stretch's edge), the letter is written as a character
// reference. Where bold and italic overlap inside a word, the style that goes
// on opens once with underscores over both stretches, and the one before
// closes and opens again inside it ("**a**_**b**c_"): one run of stars
// there would be paired wrongly by CommonMark's "multiple of 3" rule.
//
// Escaping: a character gets a backslash only where CommonMark would read it
// as syntax in its place (a "*" that could open or close emphasis, "#" or "-"
// starting a line, "1." starting a line, "[", "<" before a tag, "&" before an
// entity...). Spaces that CommonMark strips at a line's edges are written as
// &#32; (tabs as &#9;). A typed URL that GitHub would link over markup the
// writer puts after it gets its ":" (or the "." of "www.") as a reference.
class MarkdownWriter : public MarkupWriter
{
public:
    // Per character: bit 0 italic, bit 1 bold.
    enum Emphasis : quint8 { Plain = 0, Italic = 1, Strong = 2 };

    MarkdownWriter() = default;

    void text(const Style &style, const Block &block, QStringView text) override;
    void lineBreak(const Style &style, const Block &block, const Block &next) override;
    QString finish() override;

    // The emphasis CommonMark can hold for one line of text with the given
    // emphasis per character: what the writer's output reads back as. A hard
    // break is trailing spaces, so `hardBreak` changes nothing; it is kept
    // for callers.
    static std::vector<quint8> heldEmphasis(QStringView text, std::vector<quint8> emphasis,
                                            bool hardBreak = false);

private:
    // An inline element over a stretch of a line.
    struct Segment {
        enum Kind : quint8 { Code, Link } kind;
        QString address;
    };
    // A line to write: its text, emphasis per character and, when it has
    // any inline elements, each character's segment (0: none, else index + 1).
    struct Line {
        QString text;
        std::vector<quint8> emphasis;
        std::vector<quint32> segment;
        QList<Segment> segments;
        void clear();
    };

    void endParagraph();
    void enterQuote(int depth, const QString &name);
    void flushCode();
    void startItem(const Block &block, bool continues);
    void newLine();
    void blankLine(int depth);
    QString prefix(int depth) const;

    // Appends the line's Markdown to `out`. `marker`: the bullet of the item
    // the line is the content of. `emphasis` becomes what CommonMark holds.
    static void inlineMarkdown(Line &line, bool blockStart, QChar marker, QString &out);
    // `inner`: link text, inside brackets; `segments`: the elements that
    // stand in the text as one "[" each, written by `element`.
    // `element` writes the element at a position and says how many
    // positions it took.
    static void inlineText(QStringView text, std::vector<quint8> &emphasis, bool blockStart, QChar marker,
                           bool inner, const std::vector<quint8> &placeholder,
                           const std::function<qsizetype(qsizetype, QString &)> &element, QString &out);
    // `refer`: per character, whether it is written as a character reference;
    // `overlaps`: where a stretch of bold italic starts that overlaps with
    // the stretches beside it (bold before, italic after, or the reverse).
    static void holdEmphasis(QStringView text, std::vector<quint8> &emphasis, std::vector<quint8> &refer,
                             std::vector<qsizetype> &overlaps);
    static void markReferences(QStringView text, const std::vector<quint8> &emphasis,
                               const std::vector<qsizetype> &overlaps, std::vector<quint8> &refer);

    enum class Last : quint8 { Nothing, Paragraph, List, Code };

    QString m_out;
    Line m_line; // the paragraph being written
    Block m_block;
    bool m_inParagraph = false;
    bool m_started = false; // a line has been written
    bool m_gap = false;     // empty lines since the last block
    bool m_spaceAtEnd = false; // the last line written ends in a space
    std::vector<QString> m_quotes; // the open quotes' authors, outermost first
    Last m_last = Last::Nothing;   // what the open quote (or the post) holds last
    TextFormat::ListKind m_listKind = TextFormat::ListKind::None;
    QChar m_marker = u'-';
    QChar m_delimiter = u'.';
    bool m_listBefore = false; // the block before the last gap was a list of this kind
    int m_number = 0;
    // A code block is written once its lines are known: the fence must be
    // longer than any run of backticks inside.
    QStringList m_code;
    Block m_codeBlock;
};
