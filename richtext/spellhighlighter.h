#pragma once

#include "spellchecker.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <optional>

class QPainter;
class QTextBlock;
class QTextDocument;
class QTextEdit;
class RichTextBox;

// Draws a red wavy line under the misspelled words an editor shows. The marks
// are kept here as document ranges and drawn over the text after the editor
// paints (RichTextBox::paintEvent), never part of the document, so the
// markup, the saved files, the undo history and change tracking do not see
// them. Qt's extra selections would draw every line they touch once more.
// Only the text in view is checked when it changes or scrolls, so a big post
// costs no more than a small one; the rest of the post is looked up while the
// program is idle, so scrolling finds it ready.
class SpellHighlighter : public QObject
{
    Q_OBJECT

public:
    SpellHighlighter(RichTextBox *editor, SpellChecker *checker);

    // The highlighter of `editor`, if it has one.
    static SpellHighlighter *of(const QTextEdit *editor);

    SpellChecker *checker() const { return m_checker; }

    // The misspelled word at a document position: its document start and length.
    std::optional<SpellChecker::Word> misspelledWordAt(int position) const;

    // The words marked in the shown document, in order.
    QList<SpellChecker::Word> marks() const;
    bool hasMarks() const { return !m_marks.isEmpty(); }
    // Draws the marks that meet `exposed` (viewport coordinates).
    void drawMarks(QPainter *painter, const QRect &exposed) const;

    // The wave drawn under a word, for one size of font.
    struct Wave {
        qreal radius;
        qreal width;
        QPixmap pixmap;
    };

    // True while words of the post wait to be looked up in idle time.
    bool hasPending() const { return m_idle.isActive() || m_update.isActive(); }

private:
    bool isCorrect(const QString &word) const;
    // Marks the misspelled words of `block` between the two offsets.
    void markWords(const QTextBlock &block, int startInBlock, int endInBlock,
                   QList<SpellChecker::Word> *marks) const;
    // Shows `marks` instead of the current ones, repainting only what changed.
    void setMarks(QList<SpellChecker::Word> marks);
    // The lines a mark is drawn on, in viewport coordinates; empty when out of the text.
    QRectF markRect(const SpellChecker::Word &mark) const;
    QPoint scrollOffset() const;
    void scheduleUpdate();
    void updateMarks();
    void noteChange(int from, int removed, int added);
    void updateAfterChange();
    void updateChangedText();
    void lookUpInIdleTime();
    void restartIdle(int from = 0);
    void followDocument();

    RichTextBox *m_editor;
    SpellChecker *m_checker;
    QPointer<QTextDocument> m_document; // the editor's, whose big changes start idle lookups
    // The marks in m_document, in order, moved with its text.
    QList<SpellChecker::Word> m_marks;
    mutable QList<Wave> m_waves;
    // Where the part of a mark on one line was drawn, by its document
    // position: measuring a word costs Qt a walk over its line, and a key
    // repaints the whole paragraph it changed. Good while the line holds the
    // same text and is laid out alike; a change before a part's end drops it.
    struct Span {
        int end;
        int lineStart;
        int lineLength;
        qreal lineX;
        qreal lineWidth;
        qreal natural;
        qreal left;
        qreal right;
    };
    mutable QHash<int, Span> m_spans;
    mutable QHash<QString, bool> m_known; // lookups in this language and word lists
    QTimer m_update;
    QTimer m_idle;
    int m_idlePosition = 0; // where the idle lookups go on
    // The text a small change touched since the last update, when it was one
    // change: only its words are looked up again, the other marks moved with
    // the text.
    int m_changedFrom = -1;
    int m_changedTo = -1;
    bool m_changeIsLocal = false;
};
