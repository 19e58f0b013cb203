#include "richtextbox.h"

#include "plaintext.h"
#include "richtextfile.h"
#include "spellhighlighter.h"
#include "textformat.h"

#include <QAbstractUndoItem>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QUrl>

#include <utility>

namespace {

using TextFormat::hasLongWord;
using TextFormat::LongWord;

int shiftMask(Qt::KeyboardModifiers modifiers)
{
    int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= RichTextBox::ShiftKey;
    if (modifiers & Qt::ControlModifier)
        mask |= RichTextBox::CtrlKey;
    if (modifiers & Qt::AltModifier)
        mask |= RichTextBox::AltKey;
    return mask;
}

int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return RichTextBox::LeftButton;
    case Qt::RightButton:
        return RichTextBox::RightButton;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// Line ends of inserted text become paragraph breaks, whatever their style.
QString normaliseBreaks(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result.replace(QChar::LineSeparator, QLatin1Char('\n'));
    result.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return result;
}

// Qt merges typing into the text inserted just before it, so one undo would
// take back the program's insertion with the user's typing. An undo item of
// another kind at the end of the insertion's edit block keeps them apart.
class UndoBarrier : public QAbstractUndoItem
{
public:
    void undo() override {}
    void redo() override {}
};

// Links show in the palette's link colour. The colour is the display's
// alone: the document keeps the text's own colour, which is the markup's.
class LinkHighlighter : public QSyntaxHighlighter
{
public:
    // Lives with its document, so that a document put aside keeps its own.
    LinkHighlighter(QTextDocument *document, QTextEdit *editor)
        : QSyntaxHighlighter(document)
        , m_editor(editor)
    {
    }

protected:
    void highlightBlock(const QString &) override
    {
        const QTextBlock block = currentBlock();
        std::optional<QTextCharFormat> shown;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (TextFormat::link(fragment.charFormat()).isEmpty())
                continue;
            if (!shown) {
                shown.emplace();
                shown->setForeground(m_editor->palette().color(QPalette::Link));
                shown->setFontUnderline(true);
            }
            setFormat(fragment.position() - block.position(), fragment.length(), *shown);
        }
    }

private:
    QTextEdit *m_editor;
};

enum FormatProperty { Bold, Italic, Colour };

bool sameProperty(const QTextCharFormat &a, const QTextCharFormat &b, int what)
{
    switch (what) {
    case Bold:
        return TextFormat::isBold(a) == TextFormat::isBold(b);
    case Italic:
        return TextFormat::isItalic(a) == TextFormat::isItalic(b);
    default:
        return TextFormat::colour(a) == TextFormat::colour(b);
    }
}

// Whether text in `have` already looks as merging `change` would make it. An
// unset weight or slant is the base font's; other properties must be set.
bool alreadyHas(const QTextCharFormat &have, const QTextCharFormat &change, const QFont &base)
{
    const QMap<int, QVariant> properties = change.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (have.hasProperty(it.key())) {
            if (have.property(it.key()) != it.value())
                return false;
        } else if (it.key() == QTextFormat::FontWeight) {
            if (it.value().toInt() != base.weight())
                return false;
        } else if (it.key() == QTextFormat::FontItalic) {
            if (it.value().toBool() != base.italic())
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

RichTextBox::RichTextBox(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    connectDocument();
}

void RichTextBox::connectDocument()
{
    connect(document(), &QTextDocument::contentsChange, this, &RichTextBox::onContentsChange);
    // A new step leaves nothing to redo, also no Clear undone before it.
    m_undoAdded = connect(document(), &QTextDocument::undoCommandAdded, this, [this] { dropShelved(&m_undone); });
    m_rawText = document()->toRawText();
    wrapLongWords(hasLongWord(m_rawText));
    showLinks();
}

void RichTextBox::showLinks()
{
    // The highlighter costs every change a pass over its paragraph: only a
    // document that has held a link gets one.
    QTextDocument *doc = document();
    if (m_links && m_links->document() == doc)
        return;
    for (QObject *child : doc->children()) {
        if (auto *own = dynamic_cast<LinkHighlighter *>(child)) {
            m_links = own;
            return;
        }
    }
    const QList<QTextFormat> formats = doc->allFormats();
    if (std::none_of(formats.cbegin(), formats.cend(),
                     [](const QTextFormat &f) { return f.isCharFormat() && f.toCharFormat().isAnchor(); }))
        return;
    m_links = new LinkHighlighter(doc, this);
}

void RichTextBox::onContentsChange(int from, int removed, int added)
{
    // Formatting changes arrive as equal removed/added counts too, also when
    // they are undone: only a change of the characters is a change of the text.
    const QTextDocument *doc = document();
    bool textChanged = false;
    // The raw text leaves out the last paragraph's end, which characterCount() counts.
    if (from < 0 || removed < 0 || added < 0 || from + removed > m_rawText.size()
        || m_rawText.size() - removed + added != doc->characterCount() - 1) {
        // Counts that do not add up: compare the whole text.
        QString now = doc->toRawText();
        textChanged = now != m_rawText;
        m_rawText = std::move(now);
        if (textChanged)
            wrapLongWords(hasLongWord(m_rawText));
    } else {
        QString inserted;
        if (added > 64) {
            inserted = doc->toRawText().mid(from, added);
        } else {
            inserted.resize(added);
            for (int i = 0; i < added; ++i)
                inserted[i] = doc->characterAt(from + i);
        }
        textChanged = removed != added || QStringView(m_rawText).mid(from, removed) != inserted;
        if (textChanged)
            m_rawText.replace(from, removed, inserted);
    }
    // Before Qt lays the change out: only the text around it can have made a
    // long word; the whole text is looked at when it was compared whole.
    if (textChanged && !m_longWords) {
        const qsizetype start = qMax<qsizetype>(0, from - LongWord);
        const qsizetype end = qMin<qsizetype>(m_rawText.size(), qsizetype(from) + added + LongWord);
        if (start < end && hasLongWord(QStringView(m_rawText).mid(start, end - start)))
            wrapLongWords(true);
    }
    // Those made through this class are formatting alone.
    if (textChanged && !m_formatOnly)
        emit changed();
}

void RichTextBox::wrapLongWords(bool anywhere)
{
    if (anywhere == m_longWords)
        return;
    if (anywhere)
        m_normalWrap = wordWrapMode();
    m_longWords = anywhere;
    setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : m_normalWrap);
}

// ---- positions ---------------------------------------------------------------

int RichTextBox::textLength() const
{
    const QTextDocument *doc = document();
    return doc->characterCount() - 1 + doc->blockCount() - 1;
}

QString RichTextBox::text() const
{
    return PlainText::fromDocument(*document());
}

void RichTextBox::setText(const QString &text)
{
    // Qt lays out an edited range at once, but a whole new document lazily, a
    // screenful first and the rest from the event loop. Without a page size
    // the layout skips the edit; giving the size back starts it over whole.
    // The caret leaves the document while it changes: carried along to the end
    // of the new text it would have all of it laid out to repaint it there.
    QTextDocument *doc = document();
    setTextCursor(QTextCursor());
    const QSizeF page = doc->pageSize();
    doc->setPageSize(QSizeF(0, 0));
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(normaliseBreaks(text));
    if (!text.isEmpty())
        doc->appendUndoItem(new UndoBarrier);
    cursor.endEditBlock();
    // A new text: its words alone decide, before it is laid out.
    wrapLongWords(hasLongWord(m_rawText));
    doc->setPageSize(page);
    setTextCursor(QTextCursor(doc));
    select(0, 0);
}

int RichTextBox::toDoc(int pos, bool roundUp) const
{
    const QTextDocument *doc = document();
    pos = qBound(0, pos, textLength());
    // Block b starts at model position block.position() + b.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (doc->findBlockByNumber(mid).position() + mid <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const int offset = pos - (block.position() + lo);
    const int length = block.length() - 1;
    if (offset <= length)
        return block.position() + offset;
    return block.position() + length + (roundUp ? 1 : 0);
}

int RichTextBox::toDocumentPosition(int pos) const
{
    return toDoc(pos, true);
}

int RichTextBox::fromDocumentPosition(int docPos) const
{
    const QTextBlock block = document()->findBlock(docPos);
    return docPos + (block.isValid() ? block.blockNumber() : document()->blockCount() - 1);
}

bool RichTextBox::programSelectionValid() const
{
    const QTextCursor c = textCursor();
    if (c.anchor() != m_selAnchorDoc || c.position() != m_selPositionDoc)
        return false;
    // Edits can bring the cursor back to the same document position with a
    // different number of breaks in front of it (Backspace at a line start,
    // then a letter): the remembered model positions must still lead there.
    const Range r = textRange(m_selStart, m_selLength);
    return r.from == c.anchor() && r.to == c.position();
}

int RichTextBox::selStart() const
{
    if (programSelectionValid())
        return qMin(m_selStart, textLength());
    return fromDocumentPosition(textCursor().selectionStart());
}

int RichTextBox::selLength() const
{
    if (programSelectionValid())
        return qMax(0, qMin(m_selStart + m_selLength, textLength()) - qMin(m_selStart, textLength()));
    const QTextCursor c = textCursor();
    return fromDocumentPosition(c.selectionEnd()) - fromDocumentPosition(c.selectionStart());
}

void RichTextBox::select(int start, int length)
{
    const int n = textLength();
    // The insertion format survives a collapse of the selection to its start,
    // not a move elsewhere.
    if (qBound(0, start, n) != selStart())
        m_pending = QTextCharFormat();
    m_selStart = qBound(0, start, n);
    m_selLength = qBound(0, length, n - m_selStart);
    const Range r = textRange(m_selStart, m_selLength);
    QTextCursor c = textCursor();
    if (c.anchor() != r.from || c.position() != r.to) {
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
    }
    if (!m_pending.isEmpty() && !c.hasSelection())
        c.mergeCharFormat(m_pending);
    setTextCursor(c);
    m_selAnchorDoc = c.anchor();
    m_selPositionDoc = c.position();
}

void RichTextBox::setSelStart(int start)
{
    select(start, 0);
}

void RichTextBox::setSelLength(int length)
{
    select(selStart(), length);
}

RichTextBox::Range RichTextBox::textRange(int start, int length) const
{
    const int end = start + length;
    Range r{toDoc(start, true), toDoc(end, false)};
    if (r.to < r.from)
        r.to = r.from;
    return r;
}

RichTextBox::Range RichTextBox::textRange() const
{
    return textRange(selStart(), selLength());
}

RichTextBox::Range RichTextBox::formatRange() const
{
    const int start = selStart();
    const int end = start + selLength();
    if (end == start) {
        const int p = toDoc(start, true);
        return Range{p, p};
    }
    return Range{toDoc(start, false), toDoc(end, true)};
}

// ---- text of the selection -----------------------------------------------------

QString RichTextBox::selText() const
{
    const Range r = textRange();
    if (r.from == r.to)
        return QString();
    QTextCursor c(document());
    c.setPosition(r.from);
    c.setPosition(r.to, QTextCursor::KeepAnchor);
    QString result = c.selectedText();
    result.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    return result;
}

void RichTextBox::setSelText(const QString &text)
{
    const Range r = textRange();
    QTextCursor c = textCursor();
    if (c.anchor() != r.from || c.position() != r.to) {
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
    }
    QTextCharFormat format = c.charFormat();
    if (c.hasSelection()) {
        // Replacing text takes the format of its first character.
        QTextCursor first(document());
        first.setPosition(r.from + 1);
        format = first.charFormat();
    }
    format.merge(m_pending);
    c.beginEditBlock();
    c.removeSelectedText();
    c.insertText(normaliseBreaks(text), format);
    if (!text.isEmpty())
        document()->appendUndoItem(new UndoBarrier);
    c.endEditBlock();
    setTextCursor(c);
    const int caret = fromDocumentPosition(c.position());
    select(caret, 0);
}

// ---- formatting ----------------------------------------------------------------

std::optional<QTextCharFormat> RichTextBox::uniformFormat(int what) const
{
    const Range r = formatRange();
    if (r.from == r.to)
        return textCursor().charFormat();

    std::optional<QTextCharFormat> first;
    auto check = [&](const QTextCharFormat &f) {
        if (!first) {
            first = f;
            return true;
        }
        return sameProperty(*first, f, what);
    };
    for (QTextBlock block = document()->findBlock(r.from); block.isValid() && block.position() < r.to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= r.from || fragment.position() >= r.to)
                continue;
            if (!check(fragment.charFormat()))
                return std::nullopt;
        }
        const int separator = block.position() + block.length() - 1;
        if (block.next().isValid() && separator >= r.from && separator < r.to
            && !check(TextFormat::separatorFormat(block)))
            return std::nullopt;
    }
    return first ? first : std::optional<QTextCharFormat>(textCursor().charFormat());
}

std::optional<bool> RichTextBox::selBold() const
{
    const auto f = uniformFormat(Bold);
    return f ? std::optional<bool>(TextFormat::isBold(*f)) : std::nullopt;
}

std::optional<bool> RichTextBox::selItalic() const
{
    const auto f = uniformFormat(Italic);
    return f ? std::optional<bool>(TextFormat::isItalic(*f)) : std::nullopt;
}

std::optional<quint32> RichTextBox::selColor() const
{
    const auto f = uniformFormat(Colour);
    return f ? std::optional<quint32>(TextFormat::colour(*f)) : std::nullopt;
}

namespace {

// One reading over the paragraphs of a selection: empty when they differ.
template<typename Test>
std::optional<bool> uniformOver(const QList<QTextBlock> &blocks, Test test)
{
    const bool first = test(blocks.constFirst());
    for (const QTextBlock &block : blocks)
        if (test(block) != first)
            return std::nullopt;
    return first;
}

} // namespace

std::optional<bool> RichTextBox::selBullet() const
{
    return uniformOver(selectedBlocks(),
                       [](const QTextBlock &b) { return TextFormat::listKind(b) == TextFormat::ListKind::Bullet; });
}

bool RichTextBox::rangeHas(int from, int to, const QTextCharFormat &format) const
{
    const QFont base = document()->defaultFont();
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= from || fragment.position() >= to)
                continue;
            if (!alreadyHas(fragment.charFormat(), format, base))
                return false;
        }
        const int separator = block.position() + block.length() - 1;
        if (block.next().isValid() && separator >= from && separator < to
            && !alreadyHas(TextFormat::separatorFormat(block), format, base))
            return false;
    }
    return true;
}

void RichTextBox::mergeFormat(const QTextCharFormat &format)
{
    m_pending.merge(format);
    const Range r = formatRange();
    QScopedValueRollback formatOnly(m_formatOnly, true);
    // A merge lays out again every paragraph it touches, changed or not: text
    // that already looks that way is left alone.
    if (r.from != r.to && !rangeHas(r.from, r.to, format)) {
        QTextCursor c(document());
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
        c.mergeCharFormat(format);
    }
    // The insertion point takes it too (typed text at a caret, or what
    // follows a later collapse of the selection).
    QTextCursor caret = textCursor();
    if (!caret.hasSelection()) {
        const int start = selStart();
        if (alreadyHas(caret.charFormat(), format, document()->defaultFont())) {
            ensureCursorVisible();
        } else {
            caret.mergeCharFormat(format);
            setTextCursor(caret);
        }
        m_selStart = start;
        m_selLength = 0;
        m_selAnchorDoc = caret.anchor();
        m_selPositionDoc = caret.position();
    }
}

void RichTextBox::setSelBold(bool on)
{
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeFormat(f);
}

void RichTextBox::setSelItalic(bool on)
{
    QTextCharFormat f;
    f.setFontItalic(on);
    mergeFormat(f);
}

void RichTextBox::setSelColor(quint32 colour)
{
    QTextCharFormat f;
    TextFormat::setColour(f, colour);
    mergeFormat(f);
}

void RichTextBox::setSelFontName(const QString &family)
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    mergeFormat(f);
}

void RichTextBox::setSelFontSize(double points)
{
    if (points <= 0)
        return;
    QTextCharFormat f;
    f.setFontPointSize(points);
    mergeFormat(f);
}

void RichTextBox::setSelBullet(bool on)
{
    setSelList(on ? TextFormat::ListKind::Bullet : TextFormat::ListKind::None);
}

QFont RichTextBox::baseFont() const
{
    return document()->defaultFont();
}

void RichTextBox::setBaseFont(const QFont &font)
{
    QScopedValueRollback formatOnly(m_formatOnly, true);
    document()->setDefaultFont(font);
    QTextCharFormat f;
    f.setFontFamilies({font.family()});
    f.setFontPointSize(font.pointSizeF());
    f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(font.italic());
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    c.mergeCharFormat(f);
    // An empty document has nothing to select: its first block carries the format.
    c.movePosition(QTextCursor::Start);
    c.mergeBlockCharFormat(f);
    // Qt 6.4 does not lay that block out again: the first paragraph would show
    // no lines (and take no selection) until the next full relayout.
    document()->markContentsDirty(0, document()->begin().length());
}

void RichTextBox::insertDocument(const QTextDocument &source)
{
    const Range range = textRange();
    QTextCursor c(document());
    c.beginEditBlock();
    c.setPosition(range.from);
    c.setPosition(range.to, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.insertFragment(QTextDocumentFragment(&source));
    c.endEditBlock();
    m_pending = QTextCharFormat();
    setTextCursor(c);
    ensureCursorVisible();
    showLinks();
}

void RichTextBox::replaceContent(const QTextDocument &source)
{
    QTextCursor c(document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    c.insertFragment(QTextDocumentFragment(&source));
    // An empty first paragraph brings no paragraph format along: the one
    // left in place is the old content's. Its bullet flag is the source's.
    const QTextBlock from = source.begin();
    const QTextBlock to = document()->begin();
    if (TextFormat::isBulleted(from) != TextFormat::isBulleted(to)) {
        if (QTextList *list = to.textList()) {
            list->remove(to);
            c.setPosition(to.position());
            QTextBlockFormat bf = c.blockFormat();
            bf.setIndent(0);
            c.setBlockFormat(bf);
        } else {
            const QTextBlock next = to.next();
            if (next.isValid() && next.textList() && from.next().textList() == from.textList()) {
                next.textList()->add(to);
            } else {
                c.setPosition(to.position());
                c.createList(from.textList()->format());
            }
        }
    }
    c.endEditBlock();
    select(0, 0);
    showLinks();
}

// ---- files ---------------------------------------------------------------------

bool RichTextBox::loadFile(const QString &path, int type, QString *error)
{
    auto *loaded = new QTextDocument(this);
    loaded->setDefaultFont(document()->defaultFont());
    const RichTextFile::Result result = RichTextFile::load(path, type, loaded);
    if (!result.ok) {
        delete loaded;
        if (error)
            *error = result.error;
        return false;
    }
    adopt(loaded);
    return true;
}

void RichTextBox::startEmpty()
{
    auto *empty = new QTextDocument(this);
    empty->setDefaultFont(document()->defaultFont());
    adopt(empty);
}

void RichTextBox::adopt(QTextDocument *replacement)
{
    // Qt deletes a document it made itself; ours we delete. A new start has no
    // history: what Undo or Redo could show goes too.
    const QPointer<QTextDocument> old = document();
    showDocument(replacement);
    if (old && old->parent() == this)
        delete old.data();
    dropShelved(&m_cleared);
    dropShelved(&m_undone);
    noteUndoState();
    select(0, 0);
    emit changed();
}

void RichTextBox::showDocument(QTextDocument *doc)
{
    // Extra selections, should any be set, are cursors into the old document
    // that Qt keeps across setDocument and reads at their next change: they
    // must go while that document exists. Qt deletes a document it made
    // itself in setDocument: then they go first. Otherwise they go after it,
    // when Qt looks for their areas in the new document, where there is
    // little to repaint, rather than laying out the old one's paragraphs
    // again to repaint a view that is repainted whole anyway.
    QTextDocument *old = document();
    if (old->parent() != this)
        setExtraSelections({});
    disconnect(old, &QTextDocument::contentsChange, this, &RichTextBox::onContentsChange);
    disconnect(m_undoAdded);
    setDocument(doc);
    if (!extraSelections().isEmpty())
        setExtraSelections({});
    connectDocument();
    m_pending = QTextCharFormat();
}

void RichTextBox::clearText(const QFont &base)
{
    QTextDocument *old = document();
    if (old->isEmpty()) {
        setText(QString());
        setBaseFont(base);
        return;
    }
    // Removing a long text costs Qt time for every fragment and paragraph,
    // and as much again in undo records: the old document is kept as it is.
    settleRedo();
    // Clear is a new step: nothing undone before it comes back.
    dropShelved(&m_undone);
    old->clearUndoRedoStacks(QTextDocument::RedoStack);
    const Shelved aside = shelve();
    auto *empty = new QTextDocument(this);
    empty->setUndoRedoEnabled(false);
    empty->setDefaultFont(old->defaultFont());
    empty->setDefaultTextOption(old->defaultTextOption());
    empty->setDocumentMargin(old->documentMargin());
    empty->setIndentWidth(old->indentWidth());
    empty->setUseDesignMetrics(old->useDesignMetrics());
    // What removing all the text leaves: the last paragraph's format and list.
    const QTextBlock last = old->lastBlock();
    QTextCursor c(empty);
    QTextBlockFormat paragraph = last.blockFormat();
    paragraph.clearProperty(QTextFormat::ObjectIndex);
    c.setBlockFormat(paragraph);
    c.setBlockCharFormat(last.charFormat());
    if (const QTextList *list = last.textList())
        c.createList(list->format());
    // Qt deletes a document it made itself when another takes its place.
    if (old->parent() != this)
        old->setParent(this);
    m_cleared.append(aside);
    showDocument(empty);
    setBaseFont(base);
    empty->setUndoRedoEnabled(true);
    // As a document whose text was removed.
    empty->setModified(true);
    noteUndoState();
    select(0, 0);
    emit changed();
}

RichTextBox::Shelved RichTextBox::shelve() const
{
    const QTextCursor c = textCursor();
    return {document(), c.anchor(), c.position()};
}

void RichTextBox::bringBack(const Shelved &shelved)
{
    QTextDocument *doc = shelved.document;
    showDocument(doc);
    QTextCursor c(doc);
    const int end = doc->characterCount() - 1;
    c.setPosition(qBound(0, shelved.anchor, end));
    c.setPosition(qBound(0, shelved.position, end), QTextCursor::KeepAnchor);
    setTextCursor(c);
    // The program's selection was the other document's.
    m_selAnchorDoc = -1;
    m_selPositionDoc = -1;
    ensureCursorVisible();
    noteUndoState();
    emit changed();
}

void RichTextBox::dropShelved(QList<Shelved> *shelf)
{
    const QList<Shelved> dropped = std::exchange(*shelf, {});
    for (const Shelved &shelved : dropped)
        delete shelved.document;
}

RichTextBox::UndoState RichTextBox::undoState() const
{
    const QTextDocument *doc = document();
    return {doc->revision(), doc->availableUndoSteps(), doc->isRedoAvailable()};
}

void RichTextBox::noteUndoState()
{
    m_undoState = undoState();
}

void RichTextBox::settleRedo()
{
    // Typing that Qt merged into its last step adds no step, but changes the revision.
    if (undoState() == m_undoState)
        return;
    dropShelved(&m_undone);
    noteUndoState();
}

void RichTextBox::undo()
{
    // Past the shown document's own steps, back to the one the latest Clear
    // put aside; the shown one waits for Redo.
    step(&QTextDocument::isUndoAvailable, &QTextEdit::undo, &m_cleared, &m_undone);
}

void RichTextBox::redo()
{
    // Clear again: the emptied document comes back as Undo left it.
    step(&QTextDocument::isRedoAvailable, &QTextEdit::redo, &m_undone, &m_cleared);
}

void RichTextBox::step(bool (QTextDocument::*ownStepLeft)() const, void (QTextEdit::*ownStep)(),
                       QList<Shelved> *from, QList<Shelved> *to)
{
    settleRedo();
    if ((document()->*ownStepLeft)() || from->isEmpty()) {
        (this->*ownStep)();
        noteUndoState();
        return;
    }
    const Shelved other = from->takeLast();
    to->append(shelve());
    bringBack(other);
}

bool RichTextBox::saveFile(const QString &path, int type, QString *error) const
{
    const RichTextFile::Result result = RichTextFile::save(path, type, *document());
    if (!result.ok && error)
        *error = result.error;
    return result.ok;
}

// ---- events --------------------------------------------------------------------

bool RichTextBox::typesText(const QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste))
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return (modifiers & ~Qt::ShiftModifier) == 0;
    default:
        break;
    }
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        // AltGr arrives as Ctrl+Alt on some systems and types a character.
        if ((modifiers & (Qt::ControlModifier | Qt::AltModifier)) != (Qt::ControlModifier | Qt::AltModifier))
            return false;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

template<typename Action>
void RichTextBox::reportingMoves(Action action)
{
    const QTextDocument *doc = document();
    const QTextCursor before = textCursor();
    const int revision = doc->revision();
    action();
    const QTextCursor after = textCursor();
    if (document() != doc || after.anchor() != before.anchor() || after.position() != before.position()
        || doc->revision() != revision)
        emit caretMoved();
}

void RichTextBox::keyPressEvent(QKeyEvent *event)
{
    emit keyDown(event->key(), shiftMask(event->modifiers()));
    // Keys the program binds for itself must not also edit the text here
    // (Qt deletes to the end of the line on Ctrl+K and the whole line on Ctrl+U).
    // Ctrl+E (end of line on X11) is the composer's Code.
    if (event == QKeySequence::DeleteEndOfLine || event == QKeySequence::DeleteCompleteLine
        || (event->key() == Qt::Key_E && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)) {
        event->accept();
        return;
    }
    // Tab types a tab; Ctrl+Tab and Ctrl+Shift+Tab leave the editor, as in
    // every Qt text field.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        QWidget::focusNextPrevChild(forward);
        return;
    }
    auto act = [this, event] {
        if (!isReadOnly() && editKeyPress(event)) {
            event->accept();
            ensureCursorVisible();
        } else {
            QTextEdit::keyPressEvent(event);
        }
        // What the program set for the insertion point applied to this key only.
        m_pending = QTextCharFormat();
    };
    // Undo and redo reach the documents Clear put aside; Ctrl+Y redoes as
    // Ctrl+Shift+Z does, where the platform binds only one.
    const bool undoKey = event->matches(QKeySequence::Undo);
    if (!isReadOnly()
        && (undoKey || event->matches(QKeySequence::Redo)
            || (event->key() == Qt::Key_Y && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier))) {
        event->accept();
        if (undoKey)
            undoByUser();
        else
            redoByUser();
        m_pending = QTextCharFormat();
        return;
    }
    if (!isReadOnly() && typesText(event)) {
        emit typingKey();
        leaveLinkEnds();
        keepCodePlain();
        act();
    } else {
        reportingMoves(act);
    }
}

bool RichTextBox::editKeyPress(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    QTextCursor c = textCursor();
    // Enter is one line break, nothing else. Qt's own ends a list on an empty
    // item and drops the insertion format on an empty paragraph; a soft line
    // break (Shift+Enter) would be one character standing for a CR LF pair.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (modifiers & ~Qt::ShiftModifier) == 0) {
        c.insertBlock(c.blockFormat(), c.charFormat());
        setTextCursor(c);
        return true;
    }
    // Backspace at a paragraph start deletes the line break in front of it, as
    // anywhere else; Qt's own takes a bullet or an indent off first.
    if (event->key() == Qt::Key_Backspace && (modifiers & ~Qt::ShiftModifier) == 0
        && !c.hasSelection() && c.atBlockStart() && c.block().previous().isValid()) {
        c.deletePreviousChar();
        setTextCursor(c);
        return true;
    }
    return false;
}

void RichTextBox::keyReleaseEvent(QKeyEvent *event)
{
    QTextEdit::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        emit keyUp(event->key(), shiftMask(event->modifiers()));
}

void RichTextBox::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    emit mouseDown(buttonCode(event->button()), shiftMask(event->modifiers()), p.x(), p.y());
    // Ctrl+click opens a link; a plain click edits it like any text.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        const QString href = openableLinkAt(p);
        if (!href.isEmpty()) {
            event->accept();
            openLink(href);
            return;
        }
    }
    if (event->button() != Qt::RightButton) {
        m_pending = QTextCharFormat();
        reportingMoves([this, event] { QTextEdit::mousePressEvent(event); });
    }
}

void RichTextBox::mouseMoveEvent(QMouseEvent *event)
{
    const bool onLink = (event->modifiers() & Qt::ControlModifier) && event->buttons() == Qt::NoButton
                        && !openableLinkAt(event->position().toPoint()).isEmpty();
    viewport()->setCursor(onLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
    reportingMoves([this, event] { QTextEdit::mouseMoveEvent(event); });
}

void RichTextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    reportingMoves([this, event] { QTextEdit::mouseDoubleClickEvent(event); });
}

void RichTextBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::RightButton)
        reportingMoves([this, event] { QTextEdit::mouseReleaseEvent(event); });
    const QPoint p = event->position().toPoint();
    emit mouseUp(buttonCode(event->button()), shiftMask(event->modifiers()), p.x(), p.y());
}

void RichTextBox::undoByUser()
{
    reportingMoves([this] { undo(); });
}

void RichTextBox::redoByUser()
{
    reportingMoves([this] { redo(); });
}

void RichTextBox::contextMenuEvent(QContextMenuEvent *event)
{
    // The windows show their own popup menus from the mouse signals.
    event->accept();
}

void RichTextBox::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // Spelling marks go over the text in one pass of their own.
    if (const SpellHighlighter *spelling = SpellHighlighter::of(this); spelling && spelling->hasMarks()) {
        QPainter painter(viewport());
        spelling->drawMarks(&painter, event->rect());
    }
}

bool RichTextBox::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void RichTextBox::insertFromMimeData(const QMimeData *source)
{
    // Pasted and dropped text comes in as plain text in the current format,
    // so foreign formatting (tables, images, fonts) never enters a post.
    if (!source->hasText())
        return;
    m_pending = QTextCharFormat();
    leaveLinkEnds();
    keepCodePlain();
    QTextCursor c = textCursor();
    c.insertText(normaliseBreaks(source->text()));
    setTextCursor(c);
    ensureCursorVisible();
}

// ---- links, quotes, code and numbered lists ---------------------------------------

QList<QTextBlock> RichTextBox::selectedBlocks() const
{
    const Range r = formatRange();
    QList<QTextBlock> blocks;
    for (QTextBlock b = document()->findBlock(r.from); b.isValid(); b = b.next()) {
        blocks << b;
        // The next paragraph counts only when the range reaches into it.
        if (b.position() + b.length() >= r.to)
            break;
    }
    return blocks;
}

void RichTextBox::setSelList(TextFormat::ListKind kind)
{
    using TextFormat::ListKind;
    const QList<QTextBlock> blocks = selectedBlocks();
    QScopedValueRollback formatOnly(m_formatOnly, true);
    QTextCursor c(document());
    c.beginEditBlock();
    // A paragraph joins the list of its kind just before it, if any.
    QTextList *list = nullptr;
    const QTextBlock before = blocks.constFirst().previous();
    if (kind != ListKind::None && before.isValid() && TextFormat::listKind(before) == kind)
        list = before.textList();
    for (const QTextBlock &b : blocks) {
        const ListKind has = TextFormat::listKind(b);
        if (has == kind)
            continue;
        if (QTextList *old = b.textList()) {
            old->remove(b);
            c.setPosition(b.position());
            QTextBlockFormat bf = c.blockFormat();
            bf.setIndent(0);
            c.setBlockFormat(bf);
        }
        if (kind == ListKind::None)
            continue;
        if (!list) {
            c.setPosition(b.position());
            QTextListFormat lf;
            lf.setStyle(kind == ListKind::Numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
            lf.setIndent(1);
            list = c.createList(lf);
        } else {
            list->add(b);
        }
    }
    c.endEditBlock();
}

std::optional<bool> RichTextBox::selNumbered() const
{
    return uniformOver(selectedBlocks(),
                       [](const QTextBlock &b) { return TextFormat::listKind(b) == TextFormat::ListKind::Numbered; });
}

void RichTextBox::setSelNumbered(bool on)
{
    setSelList(on ? TextFormat::ListKind::Numbered : TextFormat::ListKind::None);
}

std::optional<bool> RichTextBox::selQuote() const
{
    return uniformOver(selectedBlocks(),
                       [](const QTextBlock &b) { return TextFormat::quoteLevel(b.blockFormat()) > 0; });
}

void RichTextBox::setSelQuote(bool on)
{
    const QList<QTextBlock> blocks = selectedBlocks();
    QScopedValueRollback formatOnly(m_formatOnly, true);
    QTextCursor c(document());
    c.beginEditBlock();
    for (const QTextBlock &b : blocks) {
        QTextBlockFormat bf = b.blockFormat();
        const int level = TextFormat::quoteLevel(bf);
        if (on == (level > 0))
            continue;
        TextFormat::setQuote(bf, on ? 1 : 0);
        c.setPosition(b.position());
        c.setBlockFormat(bf);
    }
    c.endEditBlock();
}

std::optional<bool> RichTextBox::selCodeBlock() const
{
    return uniformOver(selectedBlocks(),
                       [](const QTextBlock &b) { return TextFormat::isCodeBlock(b.blockFormat()); });
}

template<typename Change>
void RichTextBox::reformat(QTextCursor &c, int from, int to, Change change)
{
    QList<std::pair<Range, QTextCharFormat>> pieces;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = qMax(from, fragment.position());
            const int end = qMin(to, fragment.position() + fragment.length());
            if (start < end)
                pieces.append({Range{start, end}, fragment.charFormat()});
        }
        const int separator = block.position() + block.length() - 1;
        if (block.next().isValid() && separator >= from && separator < to)
            pieces.append({Range{separator, separator + 1}, TextFormat::separatorFormat(block)});
    }
    for (auto &[range, format] : pieces) {
        change(format);
        c.setPosition(range.from);
        c.setPosition(range.to, QTextCursor::KeepAnchor);
        c.setCharFormat(format);
    }
}

void RichTextBox::setSelCodeBlock(bool on)
{
    const QList<QTextBlock> blocks = selectedBlocks();
    QScopedValueRollback formatOnly(m_formatOnly, true);
    QTextCursor c(document());
    c.beginEditBlock();
    for (const QTextBlock &b : blocks) {
        QTextBlockFormat bf = b.blockFormat();
        TextFormat::setCodeBlock(bf, on);
        c.setPosition(b.position());
        c.setBlockFormat(bf);
    }
    // A code block's lines are kept as they are: monospace, no bold or
    // italic, and no links (a forum shows none in code).
    const int from = blocks.constFirst().position();
    const int to = blocks.constLast().position() + blocks.constLast().length() - 1;
    reformat(c, from, to, [on](QTextCharFormat &f) {
        TextFormat::setCode(f, on);
        if (on) {
            f.clearProperty(QTextFormat::FontWeight);
            f.clearProperty(QTextFormat::FontItalic);
            TextFormat::clearLink(f);
        }
    });
    for (const QTextBlock &b : blocks) {
        // An empty line has nothing to format: what is typed there takes its
        // paragraph's own character format.
        if (b.length() == 1) {
            c.setPosition(b.position());
            QTextCharFormat f = c.blockCharFormat();
            TextFormat::setCode(f, on);
            c.setBlockCharFormat(f);
        }
    }
    c.endEditBlock();
    QTextCharFormat typed = textCursor().charFormat();
    TextFormat::setCode(typed, on);
    if (on) {
        typed.setFontWeight(QFont::Normal);
        typed.setFontItalic(false);
    }
    QTextCursor caret = textCursor();
    if (!caret.hasSelection()) {
        caret.setCharFormat(typed);
        setTextCursor(caret);
    }
}

std::optional<bool> RichTextBox::selCode() const
{
    const Range r = formatRange();
    if (r.from == r.to)
        return TextFormat::isCode(textCursor().charFormat());
    std::optional<bool> first;
    for (QTextBlock block = document()->findBlock(r.from); block.isValid() && block.position() < r.to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= r.from || fragment.position() >= r.to)
                continue;
            const bool code = TextFormat::isCode(fragment.charFormat());
            if (first && *first != code)
                return std::nullopt;
            first = code;
        }
    }
    return first.value_or(TextFormat::isCode(textCursor().charFormat()));
}

void RichTextBox::setSelCode(bool on)
{
    if (on) {
        QTextCharFormat f;
        TextFormat::setCode(f, true);
        mergeFormat(f);
        return;
    }
    const Range r = textRange();
    QScopedValueRollback formatOnly(m_formatOnly, true);
    QTextCursor c(document());
    c.beginEditBlock();
    reformat(c, r.from, r.to, [](QTextCharFormat &f) { TextFormat::setCode(f, false); });
    c.endEditBlock();
    QTextCursor caret = textCursor();
    if (!caret.hasSelection()) {
        QTextCharFormat f = caret.charFormat();
        TextFormat::setCode(f, false);
        caret.setCharFormat(f);
        setTextCursor(caret);
    }
}

void RichTextBox::toggleCode()
{
    const Range r = textRange();
    const QTextBlock block = document()->findBlock(r.from);
    const int lineEnd = block.position() + block.length() - 1;
    const bool inline_ = r.from < r.to && r.to <= lineEnd && (r.from > block.position() || r.to < lineEnd)
                         && !TextFormat::isCodeBlock(block.blockFormat());
    if (inline_) {
        setSelCode(selCode() != std::optional<bool>(true));
        return;
    }
    setSelCodeBlock(selCodeBlock() != std::optional<bool>(true));
}

RichTextBox::Range RichTextBox::linkRange(int docPos) const
{
    // The link a position belongs to: the character after it, else the one
    // before it (a caret at a link's end is still on it for editing).
    const QTextBlock block = document()->findBlock(docPos);
    if (!block.isValid())
        return {docPos, docPos};
    QList<QTextFragment> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments.append(it.fragment());
    auto hrefOf = [](const QTextFragment &f) {
        const QTextCharFormat format = f.charFormat();
        return format.isAnchor() ? format.anchorHref() : QString();
    };
    qsizetype at = -1;
    for (int probe : {docPos, docPos - 1}) {
        for (qsizetype i = 0; i < fragments.size() && at < 0; ++i) {
            const QTextFragment &f = fragments.at(i);
            if (probe >= f.position() && probe < f.position() + f.length() && !hrefOf(f).isEmpty())
                at = i;
        }
        if (at >= 0)
            break;
    }
    if (at < 0)
        return {docPos, docPos};
    // Fragments of the same address next to each other are one link.
    const QString href = hrefOf(fragments.at(at));
    qsizetype first = at, last = at;
    while (first > 0 && hrefOf(fragments.at(first - 1)) == href)
        --first;
    while (last + 1 < fragments.size() && hrefOf(fragments.at(last + 1)) == href)
        ++last;
    return {fragments.at(first).position(), fragments.at(last).position() + fragments.at(last).length()};
}

QString RichTextBox::selLink() const
{
    const Range r = textRange();
    const Range link = linkRange(r.from);
    if (link.from == link.to)
        return QString();
    QTextCursor c(document());
    c.setPosition(link.from + 1);
    return c.charFormat().anchorHref();
}

bool RichTextBox::setSelLink(const QString &address)
{
    if (!address.isEmpty() && !TextFormat::isSafeLink(address))
        return false;
    Range r = textRange();
    if (r.from == r.to)
        r = linkRange(r.from);
    QScopedValueRollback formatOnly(m_formatOnly, true);
    QTextCursor c(document());
    c.beginEditBlock();
    if (r.from == r.to) {
        if (address.isEmpty()) {
            c.endEditBlock();
            return true;
        }
        // Nothing to make a link of: the address is its own text.
        QTextCharFormat f = textCursor().charFormat();
        TextFormat::setLink(f, address);
        c.setPosition(r.from);
        m_formatOnly = false;
        c.insertText(address, f);
        document()->appendUndoItem(new UndoBarrier);
        r.to = r.from + int(address.size());
    } else {
        // Within each line: a break is never part of a link.
        reformat(c, r.from, r.to, [&address](QTextCharFormat &f) {
            TextFormat::clearLink(f);
            if (!address.isEmpty())
                TextFormat::setLink(f, address);
        });
        for (QTextBlock b = document()->findBlock(r.from); b.isValid() && b.position() < r.to; b = b.next()) {
            const int separator = b.position() + b.length() - 1;
            if (b.next().isValid() && separator >= r.from && separator < r.to) {
                c.setPosition(separator);
                c.setPosition(separator + 1, QTextCursor::KeepAnchor);
                QTextCharFormat f = TextFormat::separatorFormat(b);
                TextFormat::clearLink(f);
                c.setCharFormat(f);
            }
        }
    }
    c.endEditBlock();
    m_pending = QTextCharFormat();
    QTextCursor caret = textCursor();
    if (!caret.hasSelection()) {
        caret.setPosition(r.to);
        setTextCursor(caret);
    }
    showLinks();
    return true;
}

void RichTextBox::leaveLinkEnds()
{
    QTextCursor c = textCursor();
    if (c.hasSelection())
        return;
    QTextCharFormat f = c.charFormat();
    if (!f.isAnchor())
        return;
    // Inside a link both neighbours carry its address.
    const QString href = f.anchorHref();
    const QTextBlock block = c.block();
    const int pos = c.position();
    auto hrefAt = [this, &block](int p) {
        if (p < block.position() || p >= block.position() + block.length() - 1)
            return QString();
        QTextCursor probe(document());
        probe.setPosition(p + 1);
        const QTextCharFormat pf = probe.charFormat();
        return pf.isAnchor() ? pf.anchorHref() : QString();
    };
    if (hrefAt(pos - 1) == href && hrefAt(pos) == href)
        return;
    TextFormat::clearLink(f);
    c.setCharFormat(f);
    setTextCursor(c);
}

QString RichTextBox::openableLinkAt(const QPoint &viewportPos) const
{
    const QString href = anchorAt(viewportPos);
    return TextFormat::isSafeLink(href) ? href : QString();
}

bool RichTextBox::openLink(const QString &address)
{
    if (!TextFormat::isSafeLink(address))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto"))
        return false;
    return QDesktopServices::openUrl(url);
}

void RichTextBox::keepCodePlain()
{
    QTextCursor c = textCursor();
    if (!TextFormat::isCodeBlock(c.blockFormat()))
        return;
    QTextCharFormat f = c.charFormat();
    if (TextFormat::isCode(f) && !TextFormat::isBold(f) && !TextFormat::isItalic(f) && !f.isAnchor())
        return;
    TextFormat::setCode(f, true);
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    TextFormat::clearLink(f);
    if (c.hasSelection()) {
        // The typed text replaces the selection and takes its first character's format.
        QTextCursor first(document());
        first.setPosition(c.selectionStart());
        first.setPosition(c.selectionStart() + 1, QTextCursor::KeepAnchor);
        QScopedValueRollback formatOnly(m_formatOnly, true);
        first.setCharFormat(f);
        return;
    }
    c.setCharFormat(f);
    setTextCursor(c);
}
