#pragma once

#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QPointer>

class QSyntaxHighlighter;

#include "textformat.h"

#include <optional>

// The editing control every window uses. Positions follow the program's model:
// a line break is CR LF and takes two positions in text(), its length and
// selStart(); values past the end clamp. Character attributes of a break are
// those of the block separator; its bullet flag is that of the paragraph it ends.
class RichTextBox : public QTextEdit
{
    Q_OBJECT

public:
    // Whether `event` puts text into an editor that types Tab.
    static bool typesText(const QKeyEvent *event);

    // Shift masks of the key and mouse signals.
    enum ShiftMask { ShiftKey = 1, CtrlKey = 2, AltKey = 4 };
    enum MouseButton { LeftButton = 1, RightButton = 2 };

    explicit RichTextBox(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    int textLength() const;

    int selStart() const;
    int selLength() const;
    void setSelStart(int start);
    void setSelLength(int length);
    void select(int start, int length);

    QString selText() const;
    void setSelText(const QString &text);

    // Empty for a selection that mixes both states.
    std::optional<bool> selBold() const;
    std::optional<bool> selItalic() const;
    std::optional<bool> selBullet() const;
    std::optional<quint32> selColor() const;
    void setSelBold(bool on);
    void setSelItalic(bool on);
    void setSelBullet(bool on);
    void setSelColor(quint32 colour);
    void setSelFontName(const QString &family);
    void setSelFontSize(double points);

    // Links, quotes, code and numbered lists; each change is one undo step.
    // The address of the link at the caret or the selection's start, else empty.
    QString selLink() const;
    // Makes the selection a link to `address` (within each line); at a caret
    // in a link, gives that whole link the address; at a caret elsewhere,
    // inserts the address as its own link. An empty address removes the link.
    // False, changing nothing, for an address TextFormat::isSafeLink refuses.
    bool setSelLink(const QString &address);
    // Whether the selected paragraphs are quoted; empty when mixed.
    std::optional<bool> selQuote() const;
    // On quotes the paragraphs not yet quoted (level 1); off ends every level.
    void setSelQuote(bool on);
    std::optional<bool> selCodeBlock() const;
    void setSelCodeBlock(bool on);
    // Inline code on the selected characters, or the insertion point.
    std::optional<bool> selCode() const;
    void setSelCode(bool on);
    // The Code command: inline code on a selection within one line, a code
    // block on whole lines (or the caret's), off where all of it is already.
    void toggleCode();
    // Numbered paragraphs; a bulleted one becomes numbered and back
    // (selBullet() is true for bullet lists only).
    std::optional<bool> selNumbered() const;
    void setSelNumbered(bool on);
    // The link under a viewport point, if it is one Ctrl+click opens.
    QString openableLinkAt(const QPoint &viewportPos) const;
    // Opens a link through the desktop when its scheme is http, https or mailto.
    static bool openLink(const QString &address);

    // The base font: the document's default, applied to all of its text.
    QFont baseFont() const;
    void setBaseFont(const QFont &font);

    // Replaces the whole content with a copy of `source`, as one undo step.
    void replaceContent(const QTextDocument &source);
    // Puts a copy of `source` in place of the selection, or at the caret, as
    // one undo step; the caret ends after it.
    void insertDocument(const QTextDocument &source);

    // Starts over with an empty document in the same base font and no undo
    // history, as loading a file does: the old text goes at once, however long.
    void startEmpty();
    // Empties the box and gives it the base font `base`, as one undo step that
    // costs the same for any length of text: the shown document is put aside
    // whole, with its own undo history, and an empty one takes its place. What
    // removing the text would leave stays: the last paragraph's format.
    void clearText(const QFont &base);

    // Keeps a strip of `pixels` below the text for a status line of the caller's.
    void reserveBottom(int pixels) { setViewportMargins(0, 0, 0, pixels); }

    // Undo and Redo from a menu: reported by caretMoved() as the keys are.
    void undoByUser();
    void redoByUser();

public slots:
    // The editor's undo and redo, across the documents clearText() put aside:
    // once the shown document has nothing left to undo, the one cleared
    // before it comes back, and redo empties it again.
    void undo();
    void redo();

public:
    // type 0 = RTF, 1 = plain text. On failure the content stays as it was and
    // `error` says why.
    bool loadFile(const QString &path, int type = 0, QString *error = nullptr);
    bool saveFile(const QString &path, int type, QString *error = nullptr) const;

    // Conversions between the CR LF model and document positions. Inside a
    // break, toDocumentPosition() gives the separator for the CR and the next
    // block's start for the LF.
    int toDocumentPosition(int pos) const;
    int fromDocumentPosition(int docPos) const;

signals:
    // A change of the text (not of formatting alone), also by setText and loadFile.
    void changed();
    // Emitted before the key reaches the editor.
    void keyDown(int keyCode, int shift);
    // After keyDown, for a key that puts text in (a character, Enter, Tab
    // where it types, Paste), before it acts.
    void typingKey();
    // The user moved the caret or the selection without typing: a key that
    // types nothing, the mouse, or an undo or redo.
    void caretMoved();
    void keyUp(int keyCode, int shift);
    void mouseDown(int button, int shift, int x, int y);
    void mouseUp(int button, int shift, int x, int y);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    struct Range {
        int from = 0;
        int to = 0;
    };
    // A model position as a document position; inside a break the CR is the
    // separator and the LF is either the separator (round down) or the next
    // block's start (round up).
    int toDoc(int pos, bool roundUp) const;
    // The document range whose text the selection holds (half breaks dropped).
    Range textRange(int start, int length) const;
    Range textRange() const;
    // The document range formatting applies to (half breaks count whole).
    Range formatRange() const;
    bool programSelectionValid() const;
    std::optional<QTextCharFormat> uniformFormat(int what) const;
    // Whether every character and break in [from, to) already looks as
    // merging `format` would make it.
    bool rangeHas(int from, int to, const QTextCharFormat &format) const;
    void mergeFormat(const QTextCharFormat &format);
    // The paragraphs the selection touches, as setSelBullet() counts them.
    QList<QTextBlock> selectedBlocks() const;
    void setSelList(TextFormat::ListKind kind);
    // Applies `change` to the character format of every fragment in [from, to)
    // (for properties a merge cannot take away).
    template<typename Change>
    void reformat(QTextCursor &cursor, int from, int to, Change change);
    // The extent of the link around a document position, within its line.
    Range linkRange(int docPos) const;
    // Typed text joins a link only inside it, never at its ends.
    void leaveLinkEnds();
    // Typed text in a code block is code, whatever the toggles say.
    void keepCodePlain();
    // Links in the link colour, once the document has one.
    void showLinks();
    // Enter and Backspace as the CR LF model has them; false for other keys.
    bool editKeyPress(QKeyEvent *event);
    void connectDocument();
    void adopt(QTextDocument *replacement);
    // A document out of view that Undo or Redo can show again, with the
    // selection it had.
    struct Shelved {
        QTextDocument *document = nullptr;
        int anchor = 0;
        int position = 0;
    };
    // Shows `doc` instead of the shown document, which is neither changed
    // nor deleted; the caller keeps or deletes it.
    void showDocument(QTextDocument *doc);
    Shelved shelve() const;
    void bringBack(const Shelved &shelved);
    void dropShelved(QList<Shelved> *shelf);
    // Drops what Redo would show when the shown document changed since Undo,
    // Redo or Clear last left it, as Qt drops its redo steps for a new step.
    void settleRedo();
    // Undo or Redo: the shown document's own step while it has one left,
    // else the latest document on `from`, the shown one going onto `to`.
    void step(bool (QTextDocument::*ownStepLeft)() const, void (QTextEdit::*ownStep)(), QList<Shelved> *from,
              QList<Shelved> *to);
    struct UndoState;
    UndoState undoState() const;
    void noteUndoState();
    // Runs a user's action and reports a move of the caret or a change it made.
    template<typename Action>
    void reportingMoves(Action action);
    void onContentsChange(int from, int removed, int added);
    // Wraps anywhere while the text holds a very long word (see the .cpp).
    void wrapLongWords(bool anywhere);

    // The selection as the program last set it, in the CR LF model; it stands
    // while the widget's cursor is still where the program put it.
    int m_selStart = 0;
    int m_selLength = 0;
    int m_selAnchorDoc = -1;
    int m_selPositionDoc = -1;
    // Formatting given to the insertion point by the program, kept across a
    // collapse of the selection until the user types or clicks or the program
    // moves the caret elsewhere.
    QTextCharFormat m_pending;
    bool m_formatOnly = false;
    // The document's characters as of the last change, to tell a change of
    // the text from one of formatting alone.
    QString m_rawText;
    bool m_longWords = false;
    QPointer<QSyntaxHighlighter> m_links;
    // Documents clearText() put aside, the latest last, for Undo; and those an
    // Undo put aside again, for Redo. Children of the box.
    QList<Shelved> m_cleared;
    QList<Shelved> m_undone;
    // The shown document as Undo, Redo or Clear left it.
    struct UndoState {
        int revision = -1;
        int undoSteps = 0;
        bool redoAvailable = false;
        bool operator==(const UndoState &) const = default;
    } m_undoState;
    QMetaObject::Connection m_undoAdded;
    QTextOption::WrapMode m_normalWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
};
