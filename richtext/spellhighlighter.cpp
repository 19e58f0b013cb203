#include "spellhighlighter.h"

#include "richtextbox.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

// Idle lookups in slices this long, so typing never waits for them.
constexpr qint64 SliceMilliseconds = 8;
// Text beyond the view that is still looked at, so a word cut by the edge of
// the view is seen whole.
constexpr int Margin = SpellChecker::MaxWordLength + 1;

// One period of the wave, tiled along a mark: the wave Qt draws for a
// spell-check underline, so the marks look as they always did.
QPixmap wave(qreal maxRadius, const QPen &pen, QList<SpellHighlighter::Wave> *kept)
{
    const qreal radiusBase = qMax(qreal(1), maxRadius);
    // A few sizes of fonts at most: kept, and found without building a key.
    for (const SpellHighlighter::Wave &k : std::as_const(*kept))
        if (k.radius == radiusBase && k.width == pen.widthF())
            return k.pixmap;
    if (kept->size() >= 16)
        kept->removeFirst();
    QPixmap pixmap;
    const qreal halfPeriod = qMax(qreal(2), qreal(radiusBase * 1.61803399));
    const int width = qCeil(100 / (2 * halfPeriod)) * (2 * halfPeriod);
    const qreal radius = qFloor(radiusBase * 2) / 2.;
    QPainterPath path;
    qreal xs = 0;
    qreal ys = radius;
    while (xs < width) {
        xs += halfPeriod;
        ys = -ys;
        path.quadTo(xs - halfPeriod / 2, ys, xs, 0);
    }
    pixmap = QPixmap(width, int(radius * 2));
    pixmap.fill(Qt::transparent);
    {
        QPen wavePen = pen;
        wavePen.setCapStyle(Qt::SquareCap);
        const qreal maxPenWidth = .8 * radius;
        if (wavePen.widthF() > maxPenWidth)
            wavePen.setWidthF(maxPenWidth);
        QPainter painter(&pixmap);
        painter.setPen(wavePen);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, radius);
        painter.drawPath(path);
    }
    kept->append({radiusBase, pen.widthF(), pixmap});
    return pixmap;
}

// Calls `segment(line, from, to)` for each line a mark spans, with the mark's
// part of that line as offsets in its block.
template<typename Segment>
void forEachLine(const QTextBlock &block, int from, int to, Segment segment)
{
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return;
    for (int k = qMax(0, layout->lineForTextPosition(from).lineNumber()); k < layout->lineCount(); ++k) {
        const QTextLine line = layout->lineAt(k);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        if (lineStart >= to)
            break;
        const int a = qMax(from, lineStart);
        const int b = qMin(to, lineEnd);
        if (a < b)
            segment(line, a, b);
    }
}

bool hasRightToLeft(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const QChar::Direction d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO
               || d == QChar::DirRLI;
    });
}

// The left and right of the characters [a, b) of a line, whichever way they
// run. In a paragraph with right-to-left text each character is asked: the
// ends of a run of the other direction are not where its neighbours are.
std::pair<qreal, qreal> extent(const QTextLine &line, bool mixed, int a, int b)
{
    qreal left = std::numeric_limits<qreal>::max();
    qreal right = std::numeric_limits<qreal>::lowest();
    for (int k = a; k < b; k = mixed ? k + 1 : b) {
        int first = k;
        int last = mixed ? k : b - 1;
        const qreal x1 = line.cursorToX(&first, QTextLine::Leading);
        const qreal x2 = line.cursorToX(&last, QTextLine::Trailing);
        left = qMin(left, qMin(x1, x2));
        right = qMax(right, qMax(x1, x2));
    }
    return {left, right};
}

// The character format at `offset` of a block, from its format ranges.
QTextCharFormat formatAt(const QList<QTextLayout::FormatRange> &formats, const QTextBlock &block, int offset)
{
    const auto range = std::upper_bound(formats.cbegin(), formats.cend(), offset,
                                        [](int position, const QTextLayout::FormatRange &r) {
                                            return position < r.start + r.length;
                                        });
    return range != formats.cend() && range->start <= offset ? range->format : block.charFormat();
}

} // namespace

SpellHighlighter::SpellHighlighter(RichTextBox *editor, SpellChecker *checker)
    : QObject(editor)
    , m_editor(editor)
    , m_checker(checker)
{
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
    // The marks are positions in the document they were made for; another
    // document is painted whole, so they just go.
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_marks.clear();
    m_spans.clear();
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

SpellHighlighter *SpellHighlighter::of(const QTextEdit *editor)
{
    return editor->findChild<SpellHighlighter *>(QString(), Qt::FindDirectChildrenOnly);
}

QList<SpellChecker::Word> SpellHighlighter::marks() const
{
    return m_document == m_editor->document() ? m_marks : QList<SpellChecker::Word>();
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

    // Where the text changed, or follows a change, words are measured anew.
    for (auto it = m_spans.begin(); it != m_spans.end();)
        it = it->end >= from - 1 ? m_spans.erase(it) : std::next(it);

    // The marks move with the text. One the change touches goes: its words
    // are looked up again, and the editor repaints the text that changed.
    // A change that keeps the length (a format, a word replaced by one as
    // long) moves nothing, and what it touched is looked up again.
    if (removed == added || m_marks.isEmpty())
        return;
    const int delta = added - removed;
    const auto firstTouched = std::lower_bound(m_marks.begin(), m_marks.end(), from,
                                               [](const SpellChecker::Word &mark, int position) {
                                                   return mark.start + mark.length <= position;
                                               });
    auto kept = firstTouched;
    for (auto it = firstTouched; it != m_marks.end(); ++it) {
        if (it->start < from + removed)
            continue;
        *kept++ = {it->start + delta, it->length};
    }
    m_marks.erase(kept, m_marks.end());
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
                                 QList<SpellChecker::Word> *marks) const
{
    if (endInBlock <= startInBlock)
        return;
    // One character more on each side where the stretch does not end with
    // the paragraph: a word that runs past an end is cut and left alone, a
    // word that only touches it is whole.
    const int before = startInBlock > 0 ? 1 : 0;
    const int after = endInBlock < block.length() - 1 ? 1 : 0;
    const QString text = block.text().mid(startInBlock - before, endInBlock - startInBlock + before + after);
    const int start = block.position() + startInBlock - before;
    for (const SpellChecker::Word &word : SpellChecker::wordsToCheck(text)) {
        if (word.start < before || word.start + word.length > text.size() - after)
            continue;
        if (isCorrect(text.mid(word.start, word.length)))
            continue;
        marks->append({start + word.start, word.length});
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
    QList<SpellChecker::Word> fresh;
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
    const auto inside = [&](const SpellChecker::Word &mark) {
        return mark.start >= windowStart && mark.start + mark.length <= windowEnd;
    };
    const auto firstInside = std::lower_bound(m_marks.cbegin(), m_marks.cend(), windowStart,
                                              [](const SpellChecker::Word &mark, int position) {
                                                  return mark.start < position;
                                              });
    auto afterInside = firstInside;
    while (afterInside != m_marks.cend() && inside(*afterInside))
        ++afterInside;
    if (fresh.isEmpty() && firstInside == afterInside)
        return;
    QList<SpellChecker::Word> marks;
    marks.reserve(m_marks.size() - (afterInside - firstInside) + fresh.size());
    std::copy(m_marks.cbegin(), firstInside, std::back_inserter(marks));
    marks.append(fresh);
    std::copy(afterInside, m_marks.cend(), std::back_inserter(marks));
    setMarks(std::move(marks));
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
    QList<SpellChecker::Word> marks;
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
    setMarks(std::move(marks));
}

void SpellHighlighter::setMarks(QList<SpellChecker::Word> marks)
{
    // The marks already shown moved with the text; most keys leave them as
    // they are. Of the others only the old and the new places are repainted,
    // in the same paint as the editor's own repaint of the key.
    if (m_marks == marks)
        return;
    QWidget *viewport = m_editor->viewport();
    const auto repaint = [&](const SpellChecker::Word &mark) {
        const QRectF box = markRect(mark);
        if (!box.isEmpty())
            viewport->update(box.toAlignedRect().adjusted(-1, -1, 1, 1));
    };
    QList<SpellChecker::Word> changed;
    std::set_symmetric_difference(m_marks.cbegin(), m_marks.cend(), marks.cbegin(), marks.cend(),
                                  std::back_inserter(changed));
    m_marks = std::move(marks);
    for (const SpellChecker::Word &mark : std::as_const(changed))
        repaint(mark);
}

QPoint SpellHighlighter::scrollOffset() const
{
    // As the editor translates its painting.
    const QScrollBar *horizontal = m_editor->horizontalScrollBar();
    const int x = m_editor->isRightToLeft() ? horizontal->maximum() - horizontal->value() : horizontal->value();
    return {x, m_editor->verticalScrollBar()->value()};
}

QRectF SpellHighlighter::markRect(const SpellChecker::Word &mark) const
{
    QTextDocument *doc = m_editor->document();
    if (mark.start < 0 || mark.start + mark.length > doc->characterCount() - 1)
        return {};
    const QTextBlock block = doc->findBlock(mark.start);
    const int from = mark.start - block.position();
    const int to = qMin(from + mark.length, block.length() - 1);
    const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
    // The whole lines: cheaper to find than the word's ends, and a changed
    // word's lines are mostly repainted by the editor anyway.
    QRectF box;
    forEachLine(block, from, to, [&](const QTextLine &line, int, int) { box |= line.rect(); });
    return box.translated(origin - scrollOffset());
}

void SpellHighlighter::drawMarks(QPainter *painter, const QRect &exposed) const
{
    QTextDocument *doc = m_editor->document();
    if (m_marks.isEmpty() || doc != m_document)
        return;
    const QPoint offset = scrollOffset();
    const QRectF area = QRectF(exposed).translated(offset);
    const int end = doc->characterCount() - 1;
    const QAbstractTextDocumentLayout *layout = doc->documentLayout();
    // A selection is drawn over the marks, as over the text.
    const QTextCursor caret = m_editor->textCursor();
    const int selectedFrom = caret.selectionStart();
    const int selectedTo = caret.selectionEnd();

    painter->save();
    painter->translate(-offset);
    painter->setClipRect(area);
    // What a block and a font give every mark in them, found once.
    QTextBlock block;
    QRectF blockBox;
    QList<QTextLayout::FormatRange> formats;
    bool mixed = false;
    struct Style {
        QFont font;
        QPixmap pattern;
        int height;
    };
    QList<Style> styles; // by font, for the fonts of this paint

    for (const SpellChecker::Word &mark : m_marks) {
        if (mark.start + mark.length > end)
            break;
        if (!block.isValid() || !block.contains(mark.start)) {
            const QTextBlock next = doc->findBlock(mark.start);
            const QRectF nextBox = layout->blockBoundingRect(next);
            if (nextBox.bottom() < area.top())
                continue;
            if (nextBox.top() > area.bottom())
                break;
            block = next;
            blockBox = nextBox;
            formats = block.textFormats();
            mixed = hasRightToLeft(block.text());
        }
        const int from = mark.start - block.position();
        const int to = qMin(from + mark.length, block.length() - 1);
        const auto draw = [&](const QTextLine &line, int a, int b) {
            const int key = block.position() + a;
            const auto kept = m_spans.constFind(key);
            qreal x1 = 0;
            qreal x2 = 0;
            if (kept != m_spans.cend() && kept->end == block.position() + b && kept->lineStart == line.textStart()
                && kept->lineLength == line.textLength() && kept->lineX == line.x() && kept->lineWidth == line.width()
                && kept->natural == line.naturalTextWidth()) {
                x1 = kept->left;
                x2 = kept->right;
            } else {
                std::tie(x1, x2) = extent(line, mixed, a, b);
                if (m_spans.size() > 4096)
                    m_spans.clear();
                m_spans.insert(key, {block.position() + b, line.textStart(), line.textLength(), line.x(), line.width(),
                                     line.naturalTextWidth(), x1, x2});
            }
            const qreal baseline = blockBox.top() + line.y() + line.ascent()
                                   + (line.leadingIncluded() ? qMax(qreal(0), line.leading()) : 0);
            // Qt fills whole pixels over the word.
            const qreal left = blockBox.left() + x1;
            const int start = qFloor(left);
            const int stop = qCeil(left + (x2 - x1));
            if (start > area.right() || stop < area.left())
                return;
            // The font of the word's first character decides the wave, as it
            // does for a word in one format.
            const QFont font = formatAt(formats, block, from).font().resolve(doc->defaultFont());
            auto style = std::find_if(styles.cbegin(), styles.cend(), [&](const Style &w) { return w.font == font; });
            if (style == styles.cend()) {
                const QFontMetricsF metrics(font, m_editor->viewport());
                const QPen pen(Qt::red, metrics.lineWidth(), Qt::SolidLine, Qt::FlatCap);
                const qreal maxHeight = metrics.descent() - 1;
                const QPixmap pattern =
                    wave(qMin(qMax(metrics.underlinePos(), pen.widthF()), maxHeight / 2), pen, &m_waves);
                styles.append({font, pattern, qMax(0, qMin(pattern.height(), int(std::floor(maxHeight))))});
                style = styles.cend() - 1;
            }
            if (style->height == 0)
                return;
            const QPixmap &pattern = style->pattern;
            const int height = style->height;
            // Placed as Qt places it, whose rounding a fractional baseline shows.
            painter->save();
            painter->translate(0, baseline + 1);
            painter->setBrushOrigin(0, 0);
            painter->fillRect(start, 0, stop - start, height, pattern);
            painter->restore();
        };
        forEachLine(block, from, to, [&](const QTextLine &line, int a, int b) {
            const qreal top = blockBox.top() + line.y();
            if (top > area.bottom() || top + line.height() < area.top())
                return;
            // The selection is drawn over the mark, as over the text.
            const int selA = qMax(a, selectedFrom - block.position());
            const int selB = qMin(b, selectedTo - block.position());
            if (selA >= selB) {
                draw(line, a, b);
                return;
            }
            const auto [x1, x2] = extent(line, mixed, selA, selB);
            const QRectF selected(blockBox.left() + x1, top, x2 - x1, line.height());
            painter->save();
            painter->setClipRegion(QRegion(area.toAlignedRect()).subtracted(QRegion(selected.toAlignedRect())));
            draw(line, a, b);
            painter->restore();
        });
    }
    painter->restore();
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
