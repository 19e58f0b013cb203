#pragma once

#include "textformat.h"

#include <QString>
#include <QStringView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QtGlobal>

#include <vector>

class QTextDocument;
class QTextList;

// Builds a post in the editor's conventions, paragraph by paragraph: bold as
// a bold weight, colour as 0x00BBGGRR, a bullet as a disc list shared by
// consecutive bulleted paragraphs. The readers of markup write through it.
// It holds the same limits as Open: no more lines than a file may have (the
// build stops at the limit and leaves the document empty), and no character
// that is not text (controls other than tab, Qt's frame markers).
class DocumentBuilder
{
public:
    struct Style {
        bool bold = false;
        bool italic = false;
        // 0x00BBGGRR; none for black.
        quint32 colour = 0;
        bool code = false;
        // Kept only when TextFormat::isSafeLink holds; otherwise the text
        // is plain.
        QString link;

        bool operator==(const Style &) const = default;
    };

    // Empties `document` and builds into it.
    explicit DocumentBuilder(QTextDocument *document, qsizetype maxLines = DefaultMaxLines);
    // Builds nothing and only counts the lines, so that a reader run through
    // it tells whether its post would go over the limit, at the cost of
    // reading alone.
    explicit DocumentBuilder(qsizetype maxLines);
    ~DocumentBuilder();
    DocumentBuilder(const DocumentBuilder &) = delete;
    DocumentBuilder &operator=(const DocumentBuilder &) = delete;

    // Text in the current paragraph; line breaks inside it start paragraphs.
    void text(QStringView text, const Style &style);
    // Ends the current paragraph; `style` is the break's own format.
    void paragraph(const Style &style);
    void setBulleted(bool bulleted);
    // The kind of the current paragraph (a new paragraph starts plain).
    // Consecutive paragraphs of one list kind share a list; a code block's
    // text is code whatever its style says.
    void setBlock(const TextFormat::Paragraph &kind);

    // The reader knows the post will get at least `breaks` paragraph breaks:
    // over the limit, it is refused now rather than once it is built.
    void expectBreaks(qsizetype breaks);

    bool isEmpty() const { return m_empty; }
    // The post has more lines than allowed: nothing more is added, and the
    // document is emptied when the builder ends.
    bool full() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    static constexpr qsizetype DefaultMaxLines = 2'000'000;

private:
    // A run of the current paragraph's text in one format.
    struct Run {
        qsizetype end = 0;
        QTextCharFormat format;
    };

    void insert(QStringView text, const Style &style);
    const QTextCharFormat &charFormat(const Style &style, bool codeBlock);
    void commitParagraph();
    void startBlock(bool first);
    void put(QStringView text, const QTextCharFormat &format);
    void flush();

    QTextDocument *m_document;
    QTextCursor m_cursor;
    qsizetype m_maxLines;
    qsizetype m_breaks = 0;
    bool m_empty = true;
    bool m_undo = false;
    QString m_error;

    // The current paragraph is kept until it ends, so that its kind is
    // final when its block is made: a paragraph then costs one block
    // insertion, and runs of paragraphs alike go to the document in one
    // insertText.
    TextFormat::Paragraph m_kind;
    bool m_unlisted = false;
    QString m_text;
    std::vector<Run> m_runs;
    bool m_committedAny = false;
    // The format of the separator after the last paragraph made.
    QTextCharFormat m_separator;

    // Text and separators not yet given to the document: all in one char
    // format and one block format (that of the block the cursor is in).
    QString m_pending;
    QTextCharFormat m_pendingFormat;
    QTextBlockFormat m_blockFormat;

    // The list the last paragraph made went into, if any.
    QTextList *m_list = nullptr;
    TextFormat::ListKind m_lastList = TextFormat::ListKind::None;
    int m_listItems = 0;
    qsizetype m_numberedItems = 0;

    // Formats made last, reused while they repeat: Qt finds a format's
    // index by its hash, which a fresh format computes again.
    Style m_lastStyle;
    bool m_lastCodeBlock = false;
    QTextCharFormat m_lastFormat;
    TextFormat::Paragraph m_lastKind;
    int m_lastObject = -1;
    bool m_lastUnlisted = false;
    QTextBlockFormat m_lastBlockFormat;
};
