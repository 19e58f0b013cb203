#pragma once

#include <QString>
#include <QStringView>

// One writer per markup format. The converter walks the post once and hands
// each run of text and each paragraph break to the writer; what markup they
// become is the writer's alone. Readers of markup can mirror these calls.
//
// For a post of paragraphs P0..Pn the calls come in this order:
//   for each paragraph Pk: text() once per run of Pk (none for an empty
//   paragraph), then lineBreak() unless Pk is the last; finish() at the end.
// An empty post gives finish() only. Runs of one paragraph may share a style.
class MarkupWriter
{
public:
    // The attributes the markup knows. `title` is the title colour, whether
    // bold or not.
    struct Style {
        bool bold = false;
        bool title = false;
        bool italic = false;
    };

    virtual ~MarkupWriter() = default;

    // A run of characters with one style, in a paragraph whose bullet flag is
    // `bulleted`. The text holds no paragraph separator.
    virtual void text(const Style &style, bool bulleted, QStringView text) = 0;

    // The break that ends a paragraph. `style` is the break's own character
    // format (the one the editor keeps on the separator); `bulleted` is the
    // flag of the paragraph it ends, `nextBulleted` that of the next one.
    virtual void lineBreak(const Style &style, bool bulleted, bool nextBulleted) = 0;

    // Closes what is open and hands over the markup; called once.
    virtual QString finish() = 0;
};
