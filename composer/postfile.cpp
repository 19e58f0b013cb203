/*
 * Holds the post's origin (path, file type and consent to plain text) and ties each change of it
 * into a QTextDocument's undo history. changeWith opens an edit block, appends an OriginStep that
 * holds the old and new origins, runs the caller's edit inside the same block, and then applies
 * the new origin. Undoing or redoing that block later calls set() with the matching origin, which
 * emits changed().
 */
#include "postfile.h"

#include "textformat.h"

#include <QAbstractUndoItem>
#include <QFileInfo>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Lives in the document's undo history: undone and redone with the edit block
// it was appended in, and deleted with that history.
class OriginStep : public QAbstractUndoItem
{
public:
    OriginStep(PostFile *file, const PostFile::Origin &before, const PostFile::Origin &after)
        : m_file(file)
        , m_before(before)
        , m_after(after)
    {
    }
    void undo() override
    {
        if (m_file)
            m_file->set(m_before);
    }
    void redo() override
    {
        if (m_file)
            m_file->set(m_after);
    }

private:
    // Becomes null if the PostFile is destroyed before the document's history, and undo and redo
    // then do nothing.
    QPointer<PostFile> m_file;
    PostFile::Origin m_before;
    PostFile::Origin m_after;
};

} // namespace

void PostFile::set(const Origin &origin)
{
    m_origin = origin;
    emit changed();
}

void PostFile::changeWith(QTextDocument *document, const Origin &origin, const std::function<void()> &change)
{
    QTextCursor block(document);
    block.beginEditBlock();
    // Taken from m_origin before anything changes, and appended inside the block so that it is
    // undone with the edit; the document owns the item from here on.
    document->appendUndoItem(new OriginStep(this, m_origin, origin));
    change();
    // Once the block closes, set() applies the new origin, because appending the step does not run
    // its redo.
    block.endEditBlock();
    set(origin);
}

bool PostFile::hasFormatting(const QTextDocument &document, quint32 textColour)
{
    // Returns at the first block or fragment that plain text would lose; an empty document gives
    // false.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Lists, quotes and code blocks.
        if (TextFormat::paragraph(block) != TextFormat::Paragraph() || block.blockFormat().indent() > 0)
            return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (TextFormat::isBold(format) || TextFormat::isItalic(format) || TextFormat::isCode(format)
                || format.isAnchor() || format.fontUnderline() || format.fontStrikeOut())
                return true;
            // Only an explicit foreground brush counts, so text left at the default colour is not
            // formatting.
            if (format.hasProperty(QTextFormat::ForegroundBrush) && TextFormat::colour(format) != textColour)
                return true;
        }
    }
    return false;
}

QString PostFile::title(const QString &base, const QString &path, bool modified)
{
    if (path.isEmpty())
        return base;
    // For example, base "Editor", path "/a/post.rtf" and modified give "post.rtf* - Editor".
    return QStringLiteral("%1%2 - %3").arg(QFileInfo(path).fileName(), modified ? QStringLiteral("*") : QString(), base);
}
