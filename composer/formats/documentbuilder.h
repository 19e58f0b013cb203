#pragma once

#include <QStringView>
#include <QtGlobal>

class QTextDocument;
class QTextList;

// Builds a post in the editor's conventions, paragraph by paragraph: bold as
// a bold weight, colour as 0x00BBGGRR, a bullet as a disc list shared by
// consecutive bulleted paragraphs. The readers of markup write through it.
class DocumentBuilder
{
public:
    struct Style {
        bool bold = false;
        bool italic = false;
        // 0x00BBGGRR; none for black.
        quint32 colour = 0;
    };

    // Empties `document` and builds into it.
    explicit DocumentBuilder(QTextDocument *document);

    // Text in the current paragraph; line breaks inside it start paragraphs.
    void text(QStringView text, const Style &style);
    // Ends the current paragraph; `style` is the break's own format.
    void paragraph(const Style &style);
    void setBulleted(bool bulleted);

    bool isEmpty() const { return m_empty; }

private:
    void insert(QStringView text, const Style &style);

    QTextDocument *m_document;
    QTextList *m_list = nullptr;
    bool m_bulleted = false;
    bool m_empty = true;
};
