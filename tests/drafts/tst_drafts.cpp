#include "composerwindow.h"
#include "draftkeeper.h"
#include "markupconverter.h"
#include "noteswindow.h"
#include "notes/notesfixture.h"
#include "richtextbox.h"
#include "richtextfile.h"
#include "scriptedprompter.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr double TitleColour = 16724736;
const QString RestoreCaption = QStringLiteral("Restore drafts");

} // namespace

// The drafts through the real windows: a run that does not end (the window is
// dropped without closing, as a killed process leaves things) and the next start.
class tst_Drafts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void postComesBackAsOneUndoStep();
    void clearAndItsUndoReachTheDraft();
    void declinedPostGoesToTheHistory();
    void normalEndKeepsThePostAndTheNoteEdits_data();
    void normalEndKeepsThePostAndTheNoteEdits();
    void closeThatCannotKeepTheDraftsAsks();
    void closeWithAFailedNoteSaveEndsTheRun();
    void noteEditsComeBackIntoTheirNote();
    void noteEditsWhoseNoteIsGoneAreKeptAside();
    void unreadableDraftIsReportedAndKept();

private:
    // A composer after its load sequence, with `answers` for its questions.
    ComposerWindow *start(const QList<int> &answers = {});
    // The process ends without the window's closing handling.
    void kill() { m_window.reset(); }
    // Types into `box` as a user does, Ctrl shortcuts included.
    static void type(RichTextBox *box, const QString &text) { QTest::keyClicks(box, text); }
    static void ctrl(RichTextBox *box, Qt::Key key) { QTest::keyClick(box, key, Qt::ControlModifier); }
    QString markup() const { return MarkupConverter::convert(*m_window->editor()->document(), TitleColour); }
    QString draftMarkup() const
    {
        QTextDocument draft;
        if (!RichTextFile::load(m_window->drafts().postPath(), RichTextFile::Rtf, &draft).ok)
            return QStringLiteral("<unreadable>");
        return MarkupConverter::convert(draft, TitleColour);
    }
    QPushButton *notesSave() const { return m_window->notesWindow()->findChild<QPushButton *>(QStringLiteral("cmdSave")); }
    DraftKeeper &drafts() const { return m_window->drafts(); }
    QStringList shown(const QString &kind) const { return m_prompter.texts(kind); }

    std::unique_ptr<NotesFixture> m_fixture;
    ScriptedPrompter m_prompter;
    std::unique_ptr<ComposerWindow> m_window;
};

void tst_Drafts::init()
{
    m_fixture = std::make_unique<NotesFixture>();
    QVERIFY(m_fixture->home.isValid());
}

void tst_Drafts::cleanup()
{
    m_window.reset();
    m_fixture.reset();
}

ComposerWindow *tst_Drafts::start(const QList<int> &answers)
{
    m_window.reset();
    m_prompter = ScriptedPrompter();
    for (int answer : answers)
        m_prompter.answers.enqueue(answer);
    m_window = std::make_unique<ComposerWindow>(&m_prompter);
    m_window->drafts().setDelay(50);
    m_window->load();
    return m_window.get();
}

void tst_Drafts::postComesBackAsOneUndoStep()
{
    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    type(editor, QStringLiteral("Hello world"));
    QTRY_VERIFY(NotesFixture::textOf(drafts().postPath()) == QStringLiteral("Hello world"));
    // A change of formatting alone is kept too.
    editor->select(6, 5);
    ctrl(editor, Qt::Key_B);
    const QString typed = markup();
    QCOMPARE(typed, QStringLiteral("Hello <B>world</B>"));
    QTRY_COMPARE(draftMarkup(), typed);
    kill();

    w = start({Prompter::Yes});
    QCOMPARE(m_prompter.shown.size(), 1);
    const ScriptedPrompter::Shown question = m_prompter.shown.constFirst();
    QCOMPARE(question.caption, RestoreCaption);
    QCOMPARE(question.buttons, int(Prompter::YesNo));
    QCOMPARE(question.text, QStringLiteral("Quorvane did not end normally last time. It kept the post that was "
                                           "being written.\r\nRestore it? No puts it in the post history."));
    QCOMPARE(markup(), typed);
    QCOMPARE(w->focusWidget(), w->editor());

    // One undo step takes the whole restore back, and redo brings it again.
    w->editor()->undo();
    QCOMPARE(w->editor()->text(), QString());
    w->editor()->redo();
    QCOMPARE(markup(), typed);

    // Still kept: another kill now loses nothing either.
    kill();
    start({Prompter::Yes});
    QCOMPARE(markup(), typed);
}

void tst_Drafts::clearAndItsUndoReachTheDraft()
{
    // Clear shows another document, and its undo the old one again: the
    // draft follows both.
    ComposerWindow *w = start();
    RichTextBox *editor = w->editor();
    type(editor, QStringLiteral("Hello world"));
    QTRY_VERIFY(NotesFixture::textOf(drafts().postPath()) == QStringLiteral("Hello world"));
    ctrl(editor, Qt::Key_N);
    QTRY_VERIFY(!QFileInfo::exists(drafts().postPath()));
    ctrl(editor, Qt::Key_Z);
    QCOMPARE(editor->text(), QStringLiteral("Hello world"));
    QTRY_VERIFY(NotesFixture::textOf(drafts().postPath()) == QStringLiteral("Hello world"));
    type(editor, QStringLiteral("!"));
    QTRY_VERIFY(NotesFixture::textOf(drafts().postPath()) == QStringLiteral("Hello world!"));
}

void tst_Drafts::declinedPostGoesToTheHistory()
{
    start();
    type(m_window->editor(), QStringLiteral("Never mind"));
    QTRY_VERIFY(QFileInfo::exists(drafts().postPath()));
    kill();

    start({Prompter::No});
    QCOMPARE(m_prompter.count(QStringLiteral("message")), 1);
    QCOMPARE(m_window->editor()->text(), QString());
    QVERIFY(!QFileInfo::exists(m_fixture->path(QStringLiteral("drafts"))));
    const QString history = m_fixture->path(QStringLiteral("history"));
    const QStringList kept = QDir(history).entryList({QStringLiteral("*.rtf")});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(NotesFixture::textOf(history + QLatin1Char('/') + kept.constFirst()), QStringLiteral("Never mind"));
    kill();

    start();
    QVERIFY(m_prompter.shown.isEmpty());
}

void tst_Drafts::normalEndKeepsThePostAndTheNoteEdits_data()
{
    QTest::addColumn<int>("noteAnswer"); // to "Save?" at the close
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("editsPending"); // at the next start

    QTest::newRow("note not saved") << int(Prompter::No) << false << true;
    QTest::newRow("note saved") << int(Prompter::Yes) << false << false;
    QTest::newRow("note save fails: kept as a draft") << int(Prompter::Yes) << true << true;
}

// Closed as a user closes it: everything is back at the next start, no question.
void tst_Drafts::normalEndKeepsThePostAndTheNoteEdits()
{
    QFETCH(int, noteAnswer);
    QFETCH(bool, saveFails);
    QFETCH(bool, editsPending);

    m_fixture->seed({QStringLiteral("First Note"), QStringLiteral("Plot")});
    ComposerWindow *w = start();
    type(w->editor(), QStringLiteral("Typed, "));
    ctrl(w->editor(), Qt::Key_B);
    type(w->editor(), QStringLiteral("then closed"));
    const QString typed = markup();
    w->cmdNotesClick();
    w->notesWindow()->findChild<QListWidget *>(QStringLiteral("lstMain"))->setCurrentRow(1);
    RichTextBox *noteEditor = w->notesWindow()->editor();
    noteEditor->moveCursor(QTextCursor::End);
    type(noteEditor, QStringLiteral(" twists"));
    const QString edited = noteEditor->text();
    const QString noteFile = m_fixture->path(NotesFixture::noteName(1));
    if (saveFails) {
        // A folder in the note file's place: the save cannot replace it.
        QVERIFY(QFile::rename(noteFile, noteFile + QStringLiteral(".away")));
        QVERIFY(QDir().mkpath(noteFile + QStringLiteral("/in-the-way")));
    }
    m_prompter.answers.enqueue(noteAnswer);
    // Closed at once: nothing has been written by the timer yet.
    QVERIFY(w->close());
    // Asked once; "Saved" follows a save that worked.
    QCOMPARE(m_prompter.texts(QStringLiteral("message")).count(QStringLiteral("Warning text has changed\r\nSave?")), 1);
    QCOMPARE(m_prompter.count(QStringLiteral("error")), saveFails ? 1 : 0);
    kill();
    if (saveFails) {
        // The fault passes: a note file that cannot be read is never restored over.
        QVERIFY(QDir(noteFile).removeRecursively());
        QVERIFY(QFile::rename(noteFile + QStringLiteral(".away"), noteFile));
    }

    w = start();
    QCOMPARE(m_prompter.count(QStringLiteral("message")), 0);
    QCOMPARE(markup(), typed);
    QCOMPARE(w->focusWidget(), w->editor());
    NotesWindow *notes = w->notesWindow();
    QCOMPARE(notes != nullptr, editsPending);
    if (editsPending) {
        QVERIFY(notes->isVisible());
        QCOMPARE(notes->store().currentNote(), 1);
        QCOMPARE(notes->editor()->text(), edited);
        QVERIFY(notes->textChanged());
    } else {
        QCOMPARE(m_fixture->body(1), edited);
    }
    // Undo empties the editor again.
    w->editor()->undo();
    QCOMPARE(w->editor()->text(), QString());
    kill();

    // Taken back, kept again: a crash now asks, as after any crash.
    start({Prompter::Yes});
    QCOMPARE(m_prompter.count(QStringLiteral("message")), 1);
}

// A close that cannot keep the post asks; No keeps the program and the post.
void tst_Drafts::closeThatCannotKeepTheDraftsAsks()
{
    ComposerWindow *w = start();
    type(w->editor(), QStringLiteral("Precious"));
    // A file where the drafts folder goes: nothing can be written there.
    NotesFixture::writeFile(m_fixture->path(QStringLiteral("drafts")), QByteArray("in the way"));
    m_prompter.answers.enqueue(Prompter::No);
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    QCOMPARE(m_prompter.count(QStringLiteral("message")), 1);
    const ScriptedPrompter::Shown asked = m_prompter.shown.constLast();
    QVERIFY2(asked.text.contains(m_fixture->path(QStringLiteral("drafts"))), qPrintable(asked.text));
    QCOMPARE(asked.buttons, int(Prompter::YesNo));
    QCOMPARE(w->editor()->text(), QStringLiteral("Precious"));

    // Room again: the next close keeps it.
    QVERIFY(QFile::remove(m_fixture->path(QStringLiteral("drafts"))));
    QVERIFY(w->close());
    kill();
    start();
    QVERIFY(m_prompter.shown.isEmpty());
    QCOMPARE(m_window->editor()->text(), QStringLiteral("Precious"));
}

void tst_Drafts::noteEditsComeBackIntoTheirNote()
{
    m_fixture->seed({QStringLiteral("First Note"), QStringLiteral("Plot")});
    const QByteArray noteFile = m_fixture->bytes(NotesFixture::noteName(1));
    ComposerWindow *w = start();
    w->cmdNotesClick();
    NotesWindow *notes = w->notesWindow();
    notes->findChild<QListWidget *>(QStringLiteral("lstMain"))->setCurrentRow(1);
    RichTextBox *noteEditor = notes->editor();
    noteEditor->moveCursor(QTextCursor::End);
    type(noteEditor, QStringLiteral(" twists"));
    type(w->editor(), QStringLiteral("A post too"));
    QTRY_VERIFY(QFileInfo::exists(drafts().notePath()));
    QTRY_VERIFY(QFileInfo::exists(drafts().postPath()));
    kill();

    w = start({Prompter::Yes});
    QCOMPARE(m_prompter.texts(QStringLiteral("message")),
             QStringList{QStringLiteral("Quorvane did not end normally last time. It kept the post that was being "
                                        "written and unsaved edits of the note \"Plot\".\r\nRestore them? No "
                                        "puts them in the post history.")});
    QCOMPARE(w->editor()->text(), QStringLiteral("A post too"));
    notes = w->notesWindow();
    QVERIFY(notes && notes->isVisible());
    QCOMPARE(notes->store().currentNote(), 1);
    QCOMPARE(notes->editor()->text(), NotesFixture::bodyOf(QStringLiteral("Plot")) + QStringLiteral(" twists"));
    QVERIFY(notes->textChanged());
    QVERIFY(notesSave()->isEnabled());
    // Nothing goes into the note file but by Save.
    QCOMPARE(m_fixture->bytes(NotesFixture::noteName(1)), noteFile);

    notesSave()->click();
    QCOMPARE(m_fixture->body(1), NotesFixture::bodyOf(QStringLiteral("Plot")) + QStringLiteral(" twists"));
    QVERIFY(!notesSave()->isEnabled());
    // Saved: the note's draft goes, the post's stays.
    QVERIFY(!QFileInfo::exists(drafts().notePath()));
    QVERIFY(QFileInfo::exists(drafts().postPath()));
}

void tst_Drafts::noteEditsWhoseNoteIsGoneAreKeptAside()
{
    m_fixture->seed({QStringLiteral("First Note"), QStringLiteral("Plot")});
    ComposerWindow *w = start();
    w->cmdNotesClick();
    w->notesWindow()->findChild<QListWidget *>(QStringLiteral("lstMain"))->setCurrentRow(1);
    type(w->notesWindow()->editor(), QStringLiteral("edits of Plot "));
    QTRY_VERIFY(QFileInfo::exists(drafts().notePath()));
    const QByteArray edits = NotesFixture::readAll(drafts().notePath());
    kill();

    // Meanwhile note 1 became another note.
    m_fixture->seed({QStringLiteral("First Note"), QStringLiteral("Other")});
    const QByteArray other = m_fixture->bytes(NotesFixture::noteName(1));
    w = start({Prompter::Yes});
    QCOMPARE(m_prompter.count(QStringLiteral("message")), 1);
    const QStringList errors = shown(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(QStringLiteral("\"Plot\" could not be restored")), qPrintable(errors.constFirst()));
    QVERIFY2(errors.constFirst().contains(QStringLiteral("kept as")), qPrintable(errors.constFirst()));

    QCOMPARE(m_fixture->bytes(NotesFixture::noteName(1)), other);
    QVERIFY(!w->notesWindow()->textChanged());
    const QStringList aside = QDir(m_fixture->path(QStringLiteral("drafts")))
                                  .entryList({QStringLiteral("note-unrestored-*.rtf")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(NotesFixture::readAll(m_fixture->path(QStringLiteral("drafts/")) + aside.constFirst()), edits);
    kill();

    // Kept aside, not offered again.
    start();
    QVERIFY(m_prompter.shown.isEmpty());
}

void tst_Drafts::unreadableDraftIsReportedAndKept()
{
    const QString path = m_fixture->path(QStringLiteral("drafts/post.rtf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    NotesFixture::writeFile(path, QByteArray("not a draft"));

    start();
    // A message with the path and the reason; no question, as nothing can be restored.
    QCOMPARE(m_prompter.shown.size(), 1);
    const ScriptedPrompter::Shown report = m_prompter.shown.constFirst();
    QCOMPARE(report.kind, QStringLiteral("error"));
    QVERIFY2(report.text.contains(path) && report.text.contains(QStringLiteral("kept as")), qPrintable(report.text));
    QVERIFY(!report.detail.isEmpty());
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({QStringLiteral("post-unreadable-*.rtf")});
    QCOMPARE(aside.size(), 1);
    QCOMPARE(NotesFixture::readAll(QFileInfo(path).path() + QLatin1Char('/') + aside.constFirst()),
             QByteArray("not a draft"));
    // New typing is kept beside it.
    type(m_window->editor(), QStringLiteral("fresh"));
    QTRY_VERIFY(QFileInfo::exists(path));
}

// The run ends with the composer even when the note's Save fails: no process
// is left holding the notes window alone.
void tst_Drafts::closeWithAFailedNoteSaveEndsTheRun()
{
    m_fixture->seed({QStringLiteral("First Note")});
    ComposerWindow *w = start();
    w->cmdNotesClick();
    type(w->notesWindow()->editor(), QStringLiteral("edits "));
    QVERIFY(QFile::remove(m_fixture->path(NotesFixture::noteName(0))));
    QVERIFY(QDir().mkpath(m_fixture->path(NotesFixture::noteName(0) + QStringLiteral("/in-the-way"))));
    m_prompter.answers.enqueue(Prompter::Yes);

    QTimer::singleShot(0, w, &QWidget::close);
    // Should the run go on, this ends it with a code the test rejects.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!w->isVisible());
    QVERIFY(!w->notesWindow()->isVisible());
    QCOMPARE(m_prompter.count(QStringLiteral("error")), 1);
    QVERIFY(QFileInfo::exists(drafts().notePath()));
    QVERIFY(QFileInfo::exists(drafts().endMarkPath()));
}

QTEST_MAIN(tst_Drafts)
#include "tst_drafts.moc"
