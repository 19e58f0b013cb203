#pragma once

#include "markupwriter.h"

#include <QList>
#include <QString>

#include <vector>

// CommonMark, as Discourse, GitHub and Reddit read it: **bold**, *italic*,
// ***both***; the title colour has no Markdown form, so title text is bold.
//
// Lines: a single break is a hard break (a backslash at the line's end); an
// empty line ends a paragraph, and a run of empty lines is one paragraph
// break. A list is "- item" lines with a blank line before and after it; a
// list that follows another with only empty lines between uses "*" instead,
// which CommonMark reads as a new list.
//
// Emphasis: every formatted stretch is closed where it ends ("**a** *b*",
// "**a*****b***"), so no delimiter has to outlive a change of style. Its
// delimiters never touch white space inside it (the spaces move out), nor
// punctuation that a letter stands against outside it, since CommonMark
// would not read either as emphasis; such punctuation loses the emphasis.
// Where bold and italic overlap inside a word and CommonMark's "multiple of
// 3" rule would pair the delimiters wrongly, the overlap takes the style of
// what follows it.
//
// Escaping: a character gets a backslash only where CommonMark would read it
// as syntax in its place (a "*" that could open or close emphasis, "#" or "-"
// starting a line, "1." starting a line, "[", "<" before a tag, "&" before an
// entity...). Spaces that CommonMark strips at a line's edges are written as
// &#32; (tabs as &#9;).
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
    // emphasis per character: what the writer's output reads back as.
    // `hardBreak`: the line ends in a hard break.
    static std::vector<quint8> heldEmphasis(QStringView text, std::vector<quint8> emphasis,
                                            bool hardBreak = false);

private:
    void endParagraph();
    void flushPending(bool hardBreak);
    // Appends the line's Markdown to `out`. `marker`: the bullet of the item
    // the line is the content of.
    // `emphasis` becomes what heldEmphasis() gives for the line.
    static void inlineMarkdown(QStringView line, std::vector<quint8> &emphasis, bool blockStart,
                               bool hardBreak, QChar marker, QString &out);
    // `refer`: per character, whether it is written as a character reference.
    static void holdEmphasis(QStringView text, std::vector<quint8> &emphasis, bool hardBreak,
                             std::vector<quint8> &refer);
    static void markReferences(QStringView text, const std::vector<quint8> &emphasis, bool hardBreak,
                               std::vector<quint8> &refer);

    QString m_out;
    QString m_line; // the paragraph being written
    std::vector<quint8> m_emphasis;
    bool m_inParagraph = false;
    bool m_bulleted = false;
    bool m_started = false;   // a block has been written
    // The last line of an open Markdown paragraph, written once it is known
    // whether another line continues the paragraph.
    QString m_pending;
    std::vector<quint8> m_pendingEmphasis;
    bool m_pendingStart = false;
    bool m_hasPending = false;
    bool m_inList = false;
    bool m_listLast = false; // the last block written was a list
    QChar m_marker = u'-';
};
