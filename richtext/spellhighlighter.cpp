#include "spellhighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace {

// Idle lookups in slices this long, so typing never waits for them.
constexpr qint64 SliceMilliseconds = 8;
// Text beyond the view that is still looked at, so a word cut by the edge of
// the view is seen whole.
constexpr int Margin = SpellChecker::MaxWordLength + 1;

bool sameMarks(const QList<QTextEdit::ExtraSelection> &a, const QList<QTextEdit::ExtraSelection> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype k = 0; k < a.size(); ++k)
        if (a.at(k).cursor.anchor() != b.at(k).cursor.anchor() || a.at(k).cursor.position() != b.at(k).cursor.position())
            return false;
    return true;
}

} // namespace

SpellHighlighter::SpellHighlighter(QTextEdit *editor, SpellChecker *checker)
    : QObject(editor)
    , m_editor(editor)
    , m_checker(checker)
{
    m_mark.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_mark.setUnderlineColor(Qt::red);
    m_update.setSingleShot(true);
    m_update.setInterval(0);
    connect(&m_update, &QTimer::timeout, this, &SpellHighlighter::updateMarks);
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &SpellHighlighter::lookUpInIdleTime);

    connect(checker, &SpellChecker::changed, this, [this] {
        m_known.clear();
        scheduleUpdate();
        restartIdle();
    });
    // textChanged also comes when the editor is given another document.
    connect(editor, &QTextEdit::textChanged, this, [this] {
        followDocument();
        updateAfterChange();
    });
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this, &SpellHighlighter::scheduleUpdate);
    connect(editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, &SpellHighlighter::scheduleUpdate);
    followDocument();
    scheduleUpdate();
}

void SpellHighlighter::followDocument()
{
    QTextDocument *doc = m_editor->document();
    if (doc == m_document)
        return;
    // The marks are cursors into the document they were made for: the editor
    // must let go of them while that document still exists, or its next
    // change of the marks reads a deleted document. Qt deletes a document the
    // editor made itself before this is heard of; RichTextBox::loadFile drops
    // the marks before it gives the editor another document.
    if (m_document) {
        dropMarks();
        disconnect(m_document, nullptr, this, nullptr);
    }
    m_document = doc;
    m_changeIsLocal = false;
    m_changedFrom = -1;
    // Typing is looked up as it comes into view; only a large change (a post
    // opened or pasted) is worth looking up ahead.
    connect(doc, &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        constexpr int Large = 4096;
        if (added >= Large)
            restartIdle(m_idle.isActive() ? qMin(from, m_idlePosition) : from);
        noteChange(from, removed, added);
    });
    restartIdle();
}

void SpellHighlighter::dropMarks()
{
    if (!m_editor->extraSelections().isEmpty())
        m_editor->setExtraSelections({});
}

SpellHighlighter *SpellHighlighter::of(const QTextEdit *editor)
{
    return editor->findChild<SpellHighlighter *>(QString(), Qt::FindDirectChildrenOnly);
}

bool SpellHighlighter::isCorrect(const QString &word) const
{
    const auto known = m_known.constFind(word);
    if (known != m_known.cend())
        return *known;
    const bool correct = m_checker->isCorrect(word);
    if (m_known.size() > 200000)
        m_known.clear();
    m_known.insert(word, correct);
    return correct;
}

void SpellHighlighter::scheduleUpdate()
{
    m_update.start();
}

void SpellHighlighter::noteChange(int from, int removed, int added)
{
    constexpr int Small = 4096;
    // One small change between updates; anything more is looked at whole.
    const bool first = m_changedFrom < 0;
    m_changeIsLocal = first && removed < Small && added < Small;
    m_changedFrom = from;
    m_changedTo = from + added;
}

void SpellHighlighter::updateAfterChange()
{
    // A key that did not move the view: its words are looked up at once, so
    // the marks change in the same repaint as the text. A scroll, a large
    // change or a pending update of the view looks at the whole view.
    const bool local = m_changeIsLocal && m_changedFrom >= 0 && !m_update.isActive();
    if (local)
        updateChangedText();
    else
        scheduleUpdate();
    m_changedFrom = m_changedTo = -1;
    m_changeIsLocal = false;
}

void SpellHighlighter::markWords(const QTextBlock &block, int startInBlock, int endInBlock,
                                 QList<QTextEdit::ExtraSelection> *marks) const
{
    if (endInBlock <= startInBlock)
        return;
    const QString text = block.text().mid(startInBlock, endInBlock - startInBlock);
    // A word cut by either end of the stretch is left alone; the paragraph's own ends cut nothing.
    const bool cutAtStart = startInBlock > 0;
    const bool cutAtEnd = endInBlock < block.length() - 1;
    const int start = block.position() + startInBlock;
    for (const SpellChecker::Word &word : SpellChecker::wordsToCheck(text)) {
        if ((cutAtStart && word.start == 0) || (cutAtEnd && word.start + word.length == text.size()))
            continue;
        if (isCorrect(text.mid(word.start, word.length)))
            continue;
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(block);
        mark.cursor.setPosition(start + word.start);
        mark.cursor.setPosition(start + word.start + word.length, QTextCursor::KeepAnchor);
        mark.format = m_mark;
        marks->append(mark);
    }
}

void SpellHighlighter::updateChangedText()
{
    if (!m_checker->isActive())
        return; // no marks are shown
    QTextDocument *doc = m_editor->document();
    const int last = qMax(0, doc->characterCount() - 1);
    const int from = qBound(0, m_changedFrom, last);
    const int to = qBound(from, m_changedTo, last);

    // The words within a word's length of the change, in the paragraphs it
    // touched; a word cut by that window is left as it is.
    QList<QTextEdit::ExtraSelection> fresh;
    int windowStart = -1;
    int windowEnd = -1;
    const QTextBlock lastBlock = doc->findBlock(to);
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        const int blockEnd = block.length() - 1;
        const int startInBlock = qMax(0, from - Margin - block.position());
        const int endInBlock = qMin(blockEnd, to + Margin - block.position());
        if (windowStart < 0)
            windowStart = block.position() + startInBlock;
        windowEnd = block.position() + endInBlock;
        markWords(block, startInBlock, endInBlock, &fresh);
        if (block == lastBlock)
            break;
    }

    // The other marks stay; those inside the window are replaced, in order.
    const QList<QTextEdit::ExtraSelection> shown = m_editor->extraSelections();
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(shown.size() + fresh.size());
    bool placed = false;
    bool changed = false;
    for (const QTextEdit::ExtraSelection &mark : shown) {
        const int a = mark.cursor.selectionStart();
        const int b = mark.cursor.selectionEnd();
        if (a == b || (a >= windowStart && b <= windowEnd)) {
            changed = true; // gone, or looked up again below
            continue;
        }
        if (!placed && a >= windowEnd) {
            marks.append(fresh);
            placed = true;
        }
        marks.append(mark);
    }
    if (!placed)
        marks.append(fresh);
    if (!changed && fresh.isEmpty())
        return;
    if (!sameMarks(shown, marks))
        m_editor->setExtraSelections(marks);
}

void SpellHighlighter::restartIdle(int from)
{
    m_idlePosition = from;
    if (m_checker->isActive())
        m_idle.start();
    else
        m_idle.stop();
}

void SpellHighlighter::updateMarks()
{
    QList<QTextEdit::ExtraSelection> marks;
    QTextDocument *doc = m_editor->document();
    if (m_checker->isActive() && !doc->isEmpty()) {
        // Only the part of the document in view, so a long post costs what a
        // short one does.
        const QAbstractTextDocumentLayout *layout = doc->documentLayout();
        const QRectF view = QRectF(m_editor->viewport()->rect())
                                .translated(m_editor->horizontalScrollBar()->value(),
                                            m_editor->verticalScrollBar()->value());
        // Usually the caret is in view: walk out from its paragraph, so that
        // no paragraph below the view is laid out before its time.
        QTextBlock first = m_editor->textCursor().block();
        const QRectF caretBox = layout->blockBoundingRect(first);
        if (caretBox.bottom() >= view.top() && caretBox.top() <= view.bottom()) {
            while (first.previous().isValid()
                   && layout->blockBoundingRect(first.previous()).bottom() >= view.top())
                first = first.previous();
        } else {
            int lo = 0;
            int hi = doc->blockCount() - 1;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (layout->blockBoundingRect(doc->findBlockByNumber(mid)).bottom() < view.top())
                    lo = mid + 1;
                else
                    hi = mid;
            }
            first = doc->findBlockByNumber(lo);
        }
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            const QRectF box = layout->blockBoundingRect(block);
            if (box.top() > view.bottom())
                break;
            const QTextLayout *lines = block.layout();
            int a = 0;
            int b = lines->lineCount();
            while (a < b) {
                const int mid = (a + b) / 2;
                const QTextLine line = lines->lineAt(mid);
                if (box.top() + line.y() + line.height() < view.top())
                    a = mid + 1;
                else
                    b = mid;
            }
            int from = block.length();
            int to = -1;
            for (int k = a; k < lines->lineCount(); ++k) {
                const QTextLine line = lines->lineAt(k);
                if (box.top() + line.y() > view.bottom())
                    break;
                from = qMin(from, line.xToCursor(view.left() - box.left()));
                to = qMax(to, line.xToCursor(view.right() - box.left()));
            }
            if (to < 0)
                continue;
            // Only the part of a long paragraph that is in view, with a margin
            // so that a word cut by the edge of the view is seen whole.
            markWords(block, qMax(0, from - Margin), qMin(block.length() - 1, to + Margin), &marks);
        }
    }
    // The marks already shown moved with the text; most keys leave them as
    // they are, and setting them again would repaint them.
    const QList<QTextEdit::ExtraSelection> shown = m_editor->extraSelections();
    if (!sameMarks(shown, marks))
        m_editor->setExtraSelections(marks);
}

void SpellHighlighter::lookUpInIdleTime()
{
    QTextDocument *doc = m_editor->document();
    if (!m_checker->isActive()) {
        m_idle.stop();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    // A long paragraph goes in pieces; a word cut at a piece's edge is looked
    // up again when it is in view.
    constexpr int Piece = 4096;
    QTextBlock block = doc->findBlock(m_idlePosition);
    while (block.isValid() && slice.elapsed() < SliceMilliseconds) {
        const int offset = qMax(0, m_idlePosition - block.position());
        const QString text = block.text().mid(offset, Piece);
        for (const SpellChecker::Word &word : SpellChecker::wordsToCheck(text))
            isCorrect(text.mid(word.start, word.length));
        m_idlePosition = block.position() + offset + Piece;
        if (m_idlePosition >= block.position() + block.length()) {
            block = block.next();
            if (block.isValid())
                m_idlePosition = block.position();
        }
    }
    if (!block.isValid())
        m_idle.stop();
}

std::optional<SpellChecker::Word> SpellHighlighter::misspelledWordAt(int position) const
{
    if (!m_checker->isActive())
        return std::nullopt;
    const QTextBlock block = m_editor->document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    // Words around the position only, however long the paragraph.
    const int offset = position - block.position();
    const int from = qMax(0, offset - Margin);
    const QString text = block.text().mid(from, 2 * Margin);
    for (const SpellChecker::Word &word : SpellChecker::wordsToCheck(text)) {
        if (offset - from < word.start || offset - from > word.start + word.length)
            continue;
        if (isCorrect(text.mid(word.start, word.length)))
            return std::nullopt;
        return SpellChecker::Word{block.position() + from + word.start, word.length};
    }
    return std::nullopt;
}
