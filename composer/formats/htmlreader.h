#pragma once

#include "textformat.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

class DocumentBuilder;

// Reads HTML into the builder in one pass, giving the post that Qt's
// setHtml() and the mapping of its document would give, without building
// Qt's document first. It models the elements, attributes and styles that
// forum posts, our own writer and Qt's pastes hold; anything else (tables,
// images, unknown tags or CSS, comments, scripts) it leaves to Qt's path.
class HtmlReader
{
public:
    // Qt's HTML reader keeps no trace of where a quote, a <pre> or a <code>
    // starts and ends that lasts through nesting, so the HTML is marked
    // first with characters that are never text (noncharacters, dropped
    // from the input): both readers carry them into the text in place.
    static constexpr char16_t QuoteOpens = 0xFDD2;
    static constexpr char16_t QuoteCloses = 0xFDD3;
    static constexpr char16_t PreOpens = 0xFDD4;
    static constexpr char16_t PreCloses = 0xFDD5;
    static constexpr char16_t CodeOpens = 0xFDD6;
    static constexpr char16_t CodeCloses = 0xFDD7;

    static bool isMarker(QChar c) { return c.unicode() >= QuoteOpens && c.unicode() <= CodeCloses; }

    // What the marks met so far in a read open: quotes with their authors,
    // <pre> and <code>.
    class Marks
    {
    public:
        explicit Marks(const QStringList &authors)
            : m_authors(authors)
        {
        }
        void take(QChar mark);
        // A paragraph of `list` kind inside what is open.
        TextFormat::Paragraph paragraph(TextFormat::ListKind list) const;
        bool inCode() const { return m_codes > 0; }

    private:
        const QStringList &m_authors;
        std::vector<QString> m_quotes;
        qsizetype m_nextAuthor = 0;
        int m_pres = 0;
        int m_codes = 0;
    };

    // The HTML with its marks in, and each quote's author in the order the
    // quotes open.
    static QString prepare(QString html, QStringList *authors);

    // Reads `prepared` (from prepare()) into `builder`. False when the HTML
    // holds something this reader does not model: then the builder has been
    // given nothing.
    static bool read(const QString &prepared, const QStringList &authors, quint32 titleColour,
                     DocumentBuilder *builder);
};
