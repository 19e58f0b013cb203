#pragma once

#include "textformat.h"

#include <QString>
#include <QStringView>
#include <QTextCursor>
#include <QtGlobal>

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
    };

    // Empties `document` and builds into it.
    explicit DocumentBuilder(QTextDocument *document, qsizetype maxLines = DefaultMaxLines);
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

    bool isEmpty() const { return m_empty; }
    // The post has more lines than allowed: nothing more is added, and the
    // document is emptied when the builder ends.
    bool full() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    static constexpr qsizetype DefaultMaxLines = 2'000'000;

private:
    void insert(QStringView text, const Style &style);

    QTextDocument *m_document;
    QTextCursor m_cursor;
    QTextList *m_list = nullptr;
    int m_listItems = 0;
    qsizetype m_maxLines;
    qsizetype m_breaks = 0;
    TextFormat::Paragraph m_kind;
    bool m_empty = true;
    bool m_undo = false;
    QString m_error;
};
