#pragma once

#include "textformat.h"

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
        // Inline code; inside a code block every run has it.
        bool code = false;
        // A link's address: only ever a safe one (TextFormat::isSafeLink);
        // empty for no link. Runs of one link follow each other.
        QString link;
    };

    // What kind of paragraph a run or break belongs to. Consecutive
    // paragraphs of the same list kind are one list (item `number` counts
    // from 1 within it); of the same quote level and author, one quote; with
    // `code`, one code block.
    struct Block {
        TextFormat::ListKind list = TextFormat::ListKind::None;
        int number = 0;
        int quote = 0;
        QString author;
        bool code = false;

        bool bulleted() const { return list != TextFormat::ListKind::None; }
    };

    virtual ~MarkupWriter() = default;

    // A run of characters with one style, in a paragraph of kind `block`.
    // The text holds no paragraph separator.
    virtual void text(const Style &style, const Block &block, QStringView text) = 0;

    // The break that ends a paragraph. `style` is the break's own character
    // format (the one the editor keeps on the separator); `block` is the kind
    // of the paragraph it ends, `next` that of the next one.
    virtual void lineBreak(const Style &style, const Block &block, const Block &next) = 0;

    // Closes what is open and hands over the markup; called once.
    virtual QString finish() = 0;
};
