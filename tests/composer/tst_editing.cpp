// Editing through the real composer window: keys that type nothing, toggles
// that follow the caret.
#include "composerwindow.h"
#include "markupconverter.h"
#include "noteswindow.h"
#include "previewwindow.h"
#include "richtextbox.h"
#include "scriptedprompter.h"
#include "textfile.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTextBrowser>
#include <QMenu>
#include <QShortcut>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The title colour passed to MarkupConverter::convert and set on the title word by writePost.
// titleColourIsChosenAndWritten writes the same number as toCol in its starting QV.ini.
constexpr quint32 Title = 16724736;

// "Name" title, "plain bold ital", bullet "item"; CR LF positions:
// Name 0-3, plain 6-10, bold 12-15, ital 17-20, item 23-26.
const QString PostText = QStringLiteral("Name\r\nplain bold ital\r\nitem");

// A snapshot of the four format toggles, filled by toggles() in this member order.
struct Toggles {
    bool bold, title, italic, bullet;
};

} // namespace

class tst_Editing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysThatTypeNothingKeepThePost_data();
    void keysThatTypeNothingKeepThePost();
    void typingKeysStillFormat_data();
    void typingKeysStillFormat();
    void togglesFollowTheCaret_data();
    void togglesFollowTheCaret();
    void togglesFollowUndoAndSelections();

    void ctrlTabLeavesEditorsAndList();
    void accessKeysAreThereAndUnique();
    void redo_data();
    void redo();
    void focusAtStartAndAfterFileDialogs();
    void formatShowsAndFollows();
    void stayOnTopIsAChoiceKept();
    void titleColourIsChosenAndWritten();
    void liveCount_data();
    void liveCount();
    void openFile_data();
    void openFile();

private:
    ComposerWindow *start();
    void writePost();
    QString markup() const
    {
        // Every markup assertion converts the live editor document with the Title colour in the
        // Original format. After a recolour, the new colour is passed instead.
        return MarkupConverter::convert(*m_window->editor()->document(), Title, MarkupFormat::Original);
    }
    QAbstractButton *toggle(const char *name) const
    {
        // Unlike the desktop test's control(), this returns null for a missing name.
        return m_window->findChild<QAbstractButton *>(QLatin1String(name));
    }
    Toggles toggles() const
    {
        return {toggle("chkBold")->isChecked(), toggle("chkTo")->isChecked(), toggle("chkItalic")->isChecked(),
                toggle("chkBullet")->isChecked()};
    }
    void clickAt(int pos);

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ComposerWindow> m_window;
};

void tst_Editing::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check in init skips the test function that follows.
    QVERIFY(m_dir->isValid());
    // The variable is set before start() constructs the window, so the window uses the fresh
    // directory.
    qputenv("QUORVANE_HOME", m_dir->path().toLocal8Bit());
    m_prompter = ScriptedPrompter();
}

void tst_Editing::cleanup()
{
    m_window.reset();
    m_dir.reset();
}

ComposerWindow *tst_Editing::start()
{
    m_window = std::make_unique<ComposerWindow>(&m_prompter);
    m_window->load();
    // The post is written after load, so each test starts from PostText whatever load restored.
    writePost();
    return m_window.get();
}

void tst_Editing::writePost()
{
    RichTextBox *editor = m_window->editor();
    editor->setText(PostText);
    // Positions count CR LF as two characters, as the comment on PostText lays out: Name 0+4 gets
    // bold and the title colour, bold 12+4 gets bold, ital 17+4 italic, item 23+4 a bullet.
    editor->select(0, 4);
    editor->setSelBold(true);
    editor->setSelColor(Title);
    editor->select(12, 4);
    editor->setSelBold(true);
    editor->select(17, 4);
    editor->setSelItalic(true);
    editor->select(23, 4);
    editor->setSelBullet(true);
    // The caret goes back to the start with nothing selected, so tests begin from a known place.
    editor->select(0, 0);
}

// A click on the left half of the character at `pos`: the caret goes before it.
void tst_Editing::clickAt(int pos)
{
    RichTextBox *editor = m_window->editor();
    QTextCursor c(editor->document());
    c.setPosition(editor->toDocumentPosition(pos));
    const QRect r = editor->cursorRect(c);
    // One pixel right of the caret's left edge falls on the character's left half, so the click
    // puts the caret before it, at the vertical middle of the line.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(r.x() + 1, r.center().y()));
}

void tst_Editing::keysThatTypeNothingKeepThePost_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    // A table of keys with their modifiers, each stored in the data row as int.
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Right", Qt::Key_Right, {}},
        {"Left", Qt::Key_Left, {}},
        {"Up", Qt::Key_Up, {}},
        {"Down", Qt::Key_Down, {}},
        {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier},
        {"Home", Qt::Key_Home, {}},
        {"End", Qt::Key_End, {}},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
        {"Page Up", Qt::Key_PageUp, {}},
        {"Page Down", Qt::Key_PageDown, {}},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier},
        {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier},
        {"Alt alone", Qt::Key_Alt, Qt::AltModifier},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
        {"Ctrl+P", Qt::Key_P, Qt::ControlModifier},
        {"Ctrl+K", Qt::Key_K, Qt::ControlModifier},
        {"Escape", Qt::Key_Escape, {}},
        {"F2", Qt::Key_F2, {}},
        {"F12", Qt::Key_F12, {}},
        {"Insert", Qt::Key_Insert, {}},
    };
    // Each entry becomes one row, named after it.
    for (const auto &k : keys)
        QTest::newRow(k.name) << int(k.key) << int(k.modifiers);
}

// With every toggle up, each key at each kind of place: the post stays as it was.
void tst_Editing::keysThatTypeNothingKeepThePost()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    start();
    RichTextBox *editor = m_window->editor();
    const QString before = markup();
    // A sanity check that writePost produced the bold word, so the compare below means something.
    QVERIFY(before.contains(QLatin1String("<B>bold</B>")));

    const struct {
        int start, length;
    } places[] = {{14, 0}, {12, 4}, {2, 0}, {0, 4}, {19, 0}, {17, 4}, {25, 0}, {23, 4}, {0, 27}};
    for (const auto &place : places) {
        // All toggles are raised before each key, so a key that wrongly applied the toggles would
        // strip formats and change the markup.
        for (const char *name : {"chkBold", "chkTo", "chkItalic", "chkBullet"})
            toggle(name)->setChecked(false);
        editor->select(place.start, place.length);
        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Both the plain text and the markup must be unchanged after every key at every place.
        QCOMPARE(editor->text(), PostText);
        QVERIFY2(markup() == before, qPrintable(QStringLiteral("at %1+%2: %3").arg(place.start).arg(place.length).arg(markup())));
    }
}

void tst_Editing::typingKeysStillFormat_data()
{
    QTest::addColumn<QString>("typed"); // "enter", "tab", "paste" or characters
    QTest::addColumn<QString>("markup");

    // With the other formats removed by the test, the bold word replaced in plain leaves no tags
    // except the line breaks.
    QTest::newRow("a letter replaces the bold word in the toggles' plain")
        << QStringLiteral("x") << QStringLiteral("Name<br>\r\nplain x ital<br>\r\nitem");
    QTest::newRow("paste replaces it in plain")
        << QStringLiteral("paste") << QStringLiteral("Name<br>\r\nplain clip ital<br>\r\nitem");
    QTest::newRow("Tab replaces it in plain")
        << QStringLiteral("tab") << QStringLiteral("Name<br>\r\nplain \t ital<br>\r\nitem");
}

// A key that types still puts its text in the toggles' format over a selection.
void tst_Editing::typingKeysStillFormat()
{
    QFETCH(QString, typed);

    start();
    RichTextBox *editor = m_window->editor();
    // Title and bullet out of the way: only the bold word is at stake here.
    editor->select(0, 4);
    editor->setSelBold(false);
    editor->setSelColor(0);
    editor->select(23, 4);
    editor->setSelBullet(false);
    editor->select(17, 4);
    editor->setSelItalic(false);
    // The clipboard is filled before the selection is made, so the paste row inserts "clip".
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    // The bold word is selected and replaced by whichever kind of input the row names.
    editor->select(12, 4);
    if (typed == QLatin1String("paste"))
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    else if (typed == QLatin1String("tab"))
        QTest::keyClick(editor, Qt::Key_Tab);
    else
        QTest::keyClicks(editor, typed);
    // Compared against the row's markup column.
    QTEST(markup(), "markup");
}

void tst_Editing::togglesFollowTheCaret_data()
{
    QTest::addColumn<QString>("how"); // "click", or a key pressed with the caret at `from`
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("pos");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("title");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("bullet");
    QTest::addColumn<QString>("typedMarkup"); // the line after typing "x" there

    // typedMarkup is a fragment of the converted post after "x" is typed at the caret. It shows
    // that the format the toggles display is also the format used for typing.
    QTest::newRow("click inside the bold word") << "click" << 0 << 14 << true << false << false << false
                                                << "plain <B>boxld</B> <I>";
    QTest::newRow("click inside the title") << "click" << 0 << 3 << false << true << false << false
                                           << "<B><FONT color=\"#0033FF\">Namxe</B></FONT>";
    QTest::newRow("click inside the italic word") << "click" << 0 << 19 << false << false << true << false
                                                  << "plain <B>bold</B> <I>itxal</I>";
    QTest::newRow("click in the bullet item") << "click" << 0 << 25 << false << false << false << true
                                              << "<LI>itxem</LI>";
    QTest::newRow("click in plain text") << "click" << 14 << 8 << false << false << false << false
                                         << "plxain <B>bold</B> <I>";
    QTest::newRow("Right arrow into the bold word") << "right" << 12 << 13 << true << false << false << false
                                                    << "plain <B>bxold</B> <I>";
    // Left from 13 lands at 12, the start of the bold word. The format before the caret is plain,
    // so x goes in before <B>.
    QTest::newRow("Left arrow out of the bold word") << "left" << 13 << 12 << false << false << false << false
                                                     << "plain x<B>bold</B> <I>";
    QTest::newRow("End of the bullet item") << "end" << 23 << 27 << false << false << false << true
                                            << "<LI>itemx</LI>";
    // Nothing before the caret: the format of what follows, as word processors do.
    QTest::newRow("Home of the title line") << "home" << 3 << 0 << false << true << false << false
                                            << "<B><FONT color=\"#0033FF\">xName";
}

// The toggles show the format before the caret, and typing goes on in it.
void tst_Editing::togglesFollowTheCaret()
{
    QFETCH(QString, how);
    QFETCH(int, from);
    QFETCH(int, pos);
    QFETCH(QString, typedMarkup);

    start();
    RichTextBox *editor = m_window->editor();
    // The window is activated and the editor focused so that clicks and keys reach the editor.
    m_window->activateWindow();
    editor->setFocus();
    // A zero-length selection places the caret at `from`.
    editor->select(from, 0);
    if (how == QLatin1String("click"))
        clickAt(pos);
    else if (how == QLatin1String("right"))
        QTest::keyClick(editor, Qt::Key_Right);
    else if (how == QLatin1String("left"))
        QTest::keyClick(editor, Qt::Key_Left);
    else if (how == QLatin1String("end"))
        QTest::keyClick(editor, Qt::Key_End);
    else if (how == QLatin1String("home"))
        QTest::keyClick(editor, Qt::Key_Home);
    // The caret must be at `pos` before the toggles are judged.
    QCOMPARE(editor->selStart(), pos);

    const Toggles t = toggles();
    QTEST(t.bold, "bold");
    QTEST(t.title, "title");
    QTEST(t.italic, "italic");
    QTEST(t.bullet, "bullet");

    QTest::keyClicks(editor, QStringLiteral("x"));
    // The whole markup is printed on failure.
    QVERIFY2(markup().contains(typedMarkup), qPrintable(markup()));
}

void tst_Editing::togglesFollowUndoAndSelections()
{
    start();
    RichTextBox *editor = m_window->editor();

    // A uniform selection shows its format; a mixed one leaves the toggle alone.
    editor->select(12, 0);
    QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(toggles().bold);
    // Shift+End extends the selection to "bold ital", which is mixed, so Bold stays as it was and
    // Italic stays up.
    QTest::keyClick(editor, Qt::Key_End, Qt::ShiftModifier);
    QVERIFY(toggles().bold);
    QVERIFY(!toggles().italic);

    // A toggle pressed at the caret still decides what is typed next.
    editor->select(8, 0);
    QTest::keyClick(editor, Qt::Key_Right);
    QVERIFY(!toggles().italic);
    // Clicking Italic with no selection changes only what is typed next, as the y between "pla"
    // and "in" shows.
    QTest::mouseClick(toggle("chkItalic"), Qt::LeftButton);
    QTest::keyClicks(editor, QStringLiteral("y"));
    QVERIFY2(markup().contains(QLatin1String("pla<I>y</I>in")), qPrintable(markup()));

    // Undo from the menu puts the caret back in upright text: the toggle follows.
    QVERIFY(toggles().italic);
    m_window->mnuUndoClick();
    // QTRY because the undo and the toggles' update may come a moment after the menu call.
    QTRY_VERIFY(!markup().contains(QLatin1String("y")));
    QTRY_VERIFY(!toggles().italic);
}

// Tab types a tab in the post; Ctrl+Tab and Ctrl+Shift+Tab move on.
void tst_Editing::ctrlTabLeavesEditorsAndList()
{
    start();
    RichTextBox *editor = m_window->editor();
    m_window->activateWindow();
    editor->setFocus();
    // Focus changes are only real in the active window, so the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(QApplication::focusWidget(), editor);
    // Ctrl+Tab must move focus away without typing into the post.
    QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QApplication::focusWidget() != editor);
    QCOMPARE(editor->text(), PostText);
    // Shift+Backtab brings focus back to the editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), editor);
    // Ctrl+Shift+Backtab leaves the editor as well, again without typing.
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QApplication::focusWidget() != editor);
    QCOMPARE(editor->text(), PostText);
    // The output pane also lets go of focus on Ctrl+Tab.
    m_window->output()->setFocus();
    QTest::keyClick(m_window->output(), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QApplication::focusWidget() != m_window->output());
    editor->select(0, 0);
    editor->setFocus();
    // A plain Tab at position 0 types a tab character into the post.
    QTest::keyClick(editor, Qt::Key_Tab);
    QVERIFY(editor->text().startsWith(QLatin1Char('\t')));

    m_window->cmdNotesClick();
    NotesWindow *notes = m_window->notesWindow();
    QVERIFY(QTest::qWaitForWindowActive(notes));
    auto *list = notes->findChild<QListWidget *>(QStringLiteral("lstMain"));
    // The notes editor and the note list both have to pass focus on without changing the note's
    // text.
    for (QWidget *from : {static_cast<QWidget *>(notes->editor()), static_cast<QWidget *>(list)}) {
        const QString before = notes->editor()->text();
        from->setFocus();
        QCOMPARE(QApplication::focusWidget(), from);
        QTest::keyClick(from, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY2(QApplication::focusWidget() != from, qPrintable(from->objectName()));
        QCOMPARE(notes->editor()->text(), before);
    }
}

namespace {

// The letter after a single '&', or 0.
QChar mnemonic(const QString &text)
{
    // i + 1 < size ignores a trailing '&', which has no letter after it.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        // A letter after '&' is the key, lowercased so Alt+B and Alt+b count as one. "&&" is a
        // literal ampersand and both characters are skipped, so "&Convert && Copy" gives 'c' and
        // "A && B" gives none.
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toLower();
        ++i;
    }
    return QChar();
}

// Every button and every menu item of `window` has an access key, unique
// among the buttons of the window and within each menu.
void checkAccessKeys(QWidget *window)
{
    // One set for all buttons of the window, because their access keys share the whole window.
    QSet<QChar> keys;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        QChar key = mnemonic(button->text());
        QKeySequence shortcut = button->shortcut();
        // A toggle that acts on its own terms has a QShortcut named after it.
        if (auto *own = window->findChild<QShortcut *>(button->objectName()))
            shortcut = own->key();
        // A button whose text has no marked letter may instead have a single-key Alt+letter
        // shortcut. Alt+B, for example, gives 'b'.
        if (key.isNull() && shortcut.count() == 1 && shortcut[0].keyboardModifiers() == Qt::AltModifier)
            key = QChar(shortcut[0].key()).toLower();
        // A failing QVERIFY2 returns only from this helper, which is why the caller checks
        // currentTestFailed.
        QVERIFY2(!key.isNull(), qPrintable(window->objectName() + QLatin1Char('/') + button->objectName()));
        QVERIFY2(!keys.contains(key), qPrintable(button->objectName() + QStringLiteral(": Alt+") + key));
        keys.insert(key);
    }
    // Each menu has its own set, because a menu item's key only has to be unique within its menu.
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        if (menu->objectName() == QLatin1String("mnuSpelling"))
            continue; // languages, listed as the system has them
        QSet<QChar> inMenu;
        for (QAction *action : menu->actions()) {
            // Separators have no text and are not checked.
            if (action->isSeparator())
                continue;
            const QChar key = mnemonic(action->text());
            QVERIFY2(!key.isNull(), qPrintable(menu->objectName() + QLatin1Char('/') + action->text()));
            QVERIFY2(!inMenu.contains(key), qPrintable(menu->objectName() + QLatin1Char('/') + action->text()));
            inMenu.insert(key);
        }
    }
}

} // namespace

void tst_Editing::accessKeysAreThereAndUnique()
{
    start();
    checkAccessKeys(m_window.get());
    // Stops here if checkAccessKeys failed, because its failed checks returned only from the
    // helper.
    if (QTest::currentTestFailed())
        return;
    // Alt+B is the Bold toggle, as a click on it.
    RichTextBox *editor = m_window->editor();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    editor->setFocus();
    // Selects "plain", positions 6 to 10.
    editor->select(6, 5);
    QTest::keyClick(editor, Qt::Key_B, Qt::AltModifier);
    // A button's access key clicks it a moment later, as a pressed button looks.
    QTRY_VERIFY(toggle("chkBold")->isChecked());
    QVERIFY2(markup().contains(QLatin1String("<B>plain</B>")), qPrintable(markup()));
    // Alt+B typed nothing into the post.
    QCOMPARE(editor->text(), PostText);

    // The notes window is checked too, once opening it has created it.
    m_window->cmdNotesClick();
    checkAccessKeys(m_window->notesWindow());
}

void tst_Editing::redo_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+Y") << QStringLiteral("ctrl+y");
    QTest::newRow("Ctrl+Shift+Z") << QStringLiteral("ctrl+shift+z");
    QTest::newRow("menu") << QStringLiteral("menu");
}

// One step forward each time, from the keys or the editor menu.
void tst_Editing::redo()
{
    QFETCH(QString, how);
    start();
    RichTextBox *editor = m_window->editor();
    // The post is emptied and the undo history cleared, so the only steps are the ones below.
    editor->setText(QString());
    editor->document()->clearUndoRedoStacks();
    QTest::keyClicks(editor, QStringLiteral("one"));
    QApplication::clipboard()->setText(QStringLiteral(" two"));
    m_window->mnuPasteClick();
    QCOMPARE(editor->text(), QStringLiteral("one two"));
    // Two undos empty the editor, so typing "one" and the paste are one step each.
    editor->undo();
    editor->undo();
    QCOMPARE(editor->text(), QString());

    if (how == QLatin1String("ctrl+y"))
        QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    else if (how == QLatin1String("ctrl+shift+z"))
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    else
        m_window->findChild<QAction *>(QStringLiteral("mnuRedo"))->trigger();
    // A single redo brings back only the first step, "one".
    QCOMPARE(editor->text(), QStringLiteral("one"));
}

void tst_Editing::focusAtStartAndAfterFileDialogs()
{
    start();
    // Typing right after the start goes into the post.
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    // Keys typed right after the start go into the post, because the editor already has focus.
    QTRY_COMPARE(QApplication::focusWidget(), m_window->editor());

    // With the notes window in front, a closed file dialog gives the keys
    // back to the composer, which opened it.
    m_window->cmdNotesClick();
    QTRY_COMPARE(QApplication::activeWindow(), m_window->notesWindow());
    // The file dialog returns cancelled. Once it closes, the composer, which opened it, is active
    // again rather than the notes window.
    m_window->cmdSaveClick(); // cancelled
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
    QCOMPARE(QApplication::focusWidget(), m_window->editor());
}

void tst_Editing::formatShowsAndFollows()
{
    start();
    RichTextBox *editor = m_window->editor();
    auto *label = m_window->findChild<QLabel *>(QStringLiteral("lblFormat"));
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Original tags"));
    auto item = [this](const char *name) { return m_window->findChild<QAction *>(QLatin1String(name)); };

    editor->selectAll();
    // Bullet is turned off across the whole post before the text is replaced, so the new line is
    // not a list item.
    editor->setSelBullet(false);
    editor->setText(QStringLiteral("a bold"));
    editor->select(2, 4);
    editor->setSelBold(true);
    // Cleared after converting: the conversion of the post as it was converted follows.
    item("mnuClear2")->trigger();
    m_window->cmdConvertClick();
    QCOMPARE(editor->text(), QString());
    QCOMPARE(m_window->output()->text(), QStringLiteral("a <B>bold</B>"));
    // The preview is opened so that its update is checked when the format changes.
    m_window->mnuPreviewClick();

    // Switching the format converts the post as it was last converted, even though the editor is
    // now empty. The output pane, the clipboard and the preview all follow.
    item("mnuFormatmarkdown")->trigger();
    QCOMPARE(label->text(), QStringLiteral("Markdown"));
    QCOMPARE(m_window->output()->text(), QStringLiteral("a **bold**"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a **bold**"));
    auto *preview = m_window->findChild<PreviewWindow *>();
    QVERIFY(preview);
    QCOMPARE(preview->browser()->toPlainText(), QStringLiteral("a bold"));
    QTextCursor bold = preview->browser()->document()->find(QStringLiteral("bold"));
    // The preview shows "bold" in a bold weight, not with markup characters.
    QVERIFY(bold.charFormat().fontWeight() >= QFont::Bold);

    // An output pane cleared or typed into holds no conversion: nothing follows.
    QTest::keyClick(m_window->output(), Qt::Key_L, Qt::ControlModifier);
    QApplication::clipboard()->setText(QStringLiteral("other"));
    item("mnuFormatbbcode")->trigger();
    QCOMPARE(label->text(), QStringLiteral("BBCode"));
    QCOMPARE(m_window->output()->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("other"));
}

void tst_Editing::stayOnTopIsAChoiceKept()
{
    const QString conf = m_dir->filePath(QStringLiteral("quorvane.conf"));
    const QString ini = m_dir->filePath(QStringLiteral("QV.ini"));
    start();
    auto *item = m_window->findChild<QAction *>(QStringLiteral("mnuStayOnTop"));
    // Stay on top is checked by default, and the window has the hint.
    QVERIFY(item && item->isCheckable() && item->isChecked());
    QVERIFY(m_window->windowFlags() & Qt::WindowStaysOnTopHint);
    // The default is not written to quorvane.conf, but QV.ini exists after start.
    QVERIFY(!QFileInfo::exists(conf));
    QFile qv(ini);
    QVERIFY(qv.open(QIODevice::ReadOnly));
    const QByteArray settings = qv.readAll();
    qv.close();

    item->trigger();
    // In Qt, changing the window flags hides a shown window, so the next check shows the window
    // was shown again.
    QVERIFY(!(m_window->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(m_window->isVisible());
    QVERIFY(qv.open(QIODevice::ReadOnly));
    // The choice is not written to QV.ini.
    QCOMPARE(qv.readAll(), settings); // QV.ini keeps its six lines
    qv.close();

    // The window is destroyed and started again, and the choice is read back as off.
    m_window.reset();
    start();
    item = m_window->findChild<QAction *>(QStringLiteral("mnuStayOnTop"));
    QVERIFY(!item->isChecked());
    QVERIFY(!(m_window->windowFlags() & Qt::WindowStaysOnTopHint));
    item->trigger();
    QVERIFY(m_window->windowFlags() & Qt::WindowStaysOnTopHint);
    QFile file(conf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // After turning it on again, quorvane.conf holds exactly this line.
    QCOMPARE(file.readAll(), QByteArray("stayOnTop=on\n"));
}

void tst_Editing::titleColourIsChosenAndWritten()
{
    const QString ini = m_dir->filePath(QStringLiteral("QV.ini"));
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written with CR LF endings. The later byte-for-byte compare shows that only the toCol
        // value changes, with line order and endings kept.
        file.write("[QV Prefs]\r\ntoCol=16724736\r\nmyCol=0\r\nCollapse=False\r\nClear=True\r\nAutosave=False\r\n");
    }
    start();
    // The prompter answers the next colour prompt with 255.
    m_prompter.colours.enqueue(255);
    m_window->findChild<QAction *>(QStringLiteral("mnuTitleCol"))->trigger();
    QCOMPARE(m_prompter.count(QStringLiteral("colour")), 1);
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[QV Prefs]\r\ntoCol=255\r\nmyCol=0\r\nCollapse=False\r\nClear=True\r\n"
                                        "Autosave=False\r\n"));
    QCOMPARE(m_window->titleColour(), 255.0);
    // The title text has the new colour, and converts as a title.
    m_window->editor()->select(0, 4);
    // The title word now has the new colour.
    QCOMPARE(m_window->editor()->selColor(), std::optional<quint32>(255));
    const QString converted =
        MarkupConverter::convert(*m_window->editor()->document(), 255, MarkupFormat::Original);
    QVERIFY2(converted.startsWith(QLatin1String("<B><FONT color=\"#FF0000\">Name</B></FONT>")), qPrintable(converted));
    // The old title colour is gone from the converted post.
    QVERIFY(!converted.contains(QLatin1String("0033FF")));
}

void tst_Editing::liveCount_data()
{
    QTest::addColumn<QString>("post");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("overThree");

    // "hi " is 3 characters and the emoji 1 more, though it takes two UTF-16 units: 4 characters.
    QTest::newRow("an emoji is one character") << QStringLiteral("hi \U0001F600") << "4 characters, 2 words" << true;
    // "a<br>", then CR LF as one, then "b".
    QTest::newRow("a line break is one character") << QStringLiteral("a\r\nb") << "7 characters, 2 words" << true;
    // Empty gives 0, which is not over a limit of 3.
    QTest::newRow("empty") << QString() << "0 characters, 0 words" << false;
}

// The markup's length as a web form counts it, and the words, once typing pauses.
void tst_Editing::liveCount()
{
    QFETCH(QString, post);
    QFETCH(QString, shown);
    QFETCH(bool, overThree);
    start();
    auto *count = m_window->findChild<QLabel *>(QStringLiteral("lblCount"));
    QVERIFY(count && count->isVisible());
    m_window->editor()->selectAll();
    // The bullet is turned off first so the post converts without list tags, which would add to
    // the count.
    m_window->editor()->setSelBullet(false);
    m_window->editor()->setText(post);
    // QTRY because the count is only updated once typing pauses.
    QTRY_COMPARE(count->text(), shown);
    const QColor normal = count->palette().color(QPalette::WindowText);

    // A limit from the output pane's menu, kept in quorvane.conf; beyond it the count is red.
    m_prompter.inputs.enqueue(QStringLiteral("3"));
    m_window->findChild<QAction *>(QStringLiteral("mnuLengthLimit"))->trigger();
    QCOMPARE(count->text(), shown + QStringLiteral(" (limit 3)"));
    // The count turns red only when it is over the limit: 4 and 7 are over 3, 0 is not.
    QCOMPARE(count->palette().color(QPalette::WindowText) == QColor(Qt::red), overThree);
    QCOMPARE(count->palette().color(QPalette::WindowText) == normal, !overThree);
    QFile conf(m_dir->filePath(QStringLiteral("quorvane.conf")));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    // The limit goes to quorvane.conf as its only line.
    QCOMPARE(conf.readAll(), QByteArray("lengthLimit=3\n"));
}

void tst_Editing::openFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // in the editor afterwards; empty for a refusal, which keeps the post

    QTest::newRow("an RTF file opens formatted") << "rtf" << "plain bold";
    QTest::newRow("a text file opens as text") << "text" << "just text";
    QTest::newRow("robustness: a missing file") << "missing" << "";
    QTest::newRow("robustness: a folder") << "folder" << "";
    QTest::newRow("robustness: a FIFO never hangs") << "fifo" << "";
    QTest::newRow("robustness: an unreadable file") << "unreadable" << "";
    QTest::newRow("robustness: a file too large to read") << "large" << "";
}

// What quorvane FILE and Open do: the safe reader, a message naming the file
// it refuses, and the post it replaces one Undo away.
void tst_Editing::openFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    start();
    RichTextBox *editor = m_window->editor();
    // This post must either be replaced, with one undo bringing it back, or kept when the file is
    // refused.
    editor->setText(QStringLiteral("old post"));
    // One path per row. For the missing row nothing is created there.
    const QString path = m_dir->filePath(QStringLiteral("file-") + kind);
    if (kind == QLatin1String("rtf") || kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A minimal RTF with a bold group, or plain bytes for the text row.
        file.write(kind == QLatin1String("rtf") ? "{\\rtf1\\ansi plain {\\b bold}}" : "just text");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading blocks until a writer appears, so the open must refuse it
        // without waiting.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == QLatin1String("unreadable")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("secret");
        file.close();
        // All permission bits are cleared.
        QVERIFY(file.setPermissions({}));
    } else if (kind == QLatin1String("large")) {
        // Sparse: refused by its size before a byte is read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is one byte over TextFile::MaxSize.
        QVERIFY(file.resize(TextFile::MaxSize + 1));
    }

    // Root reads any file: the unreadable one is opened as another user would.
    const bool asNobody = kind == QLatin1String("unreadable") && ::geteuid() == 0;
    if (asNobody)
        QVERIFY(::seteuid(65534) == 0);
    const bool opened = m_window->openFile(path);
    if (asNobody)
        QVERIFY(::seteuid(0) == 0);
    // The open succeeds exactly when the row expects text in the editor.
    QCOMPARE(opened, !text.isEmpty());
    QCOMPARE(editor->text(), opened ? text : QStringLiteral("old post"));
    // The file's path is recorded only when it opens.
    QCOMPARE(m_window->file().path, opened ? path : QString());
    if (opened) {
        QCOMPARE(m_prompter.count(QStringLiteral("error")), 0);
        if (kind == QLatin1String("rtf"))
            QVERIFY2(markup().contains(QLatin1String("<B>bold</B>")), qPrintable(markup()));
        // One undo restores the previous post.
        editor->undo();
        QCOMPARE(editor->text(), QStringLiteral("old post"));
    } else {
        // Exactly one error prompt, whose text names the refused path and which carries a detail.
        QCOMPARE(m_prompter.count(QStringLiteral("error")), 1);
        QVERIFY2(m_prompter.shown.constLast().text.contains(path), qPrintable(m_prompter.shown.constLast().text));
        QVERIFY(!m_prompter.shown.constLast().detail.isEmpty());
    }
}

// QTEST_MAIN supplies the application and main(). The moc include is needed because the test class
// is declared in this .cpp file.
QTEST_MAIN(tst_Editing)
#include "tst_editing.moc"
